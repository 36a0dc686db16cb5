// The Alignment, Text and Export pages of the Properties sheets.
#include <algorithm>

#include "dialogs/fields/field_pages.h"
#include "dialogs/fields/item_alignment.h"
#include "platform/codepage.h"
#include "resources/strings.h"

namespace kes {

namespace {

// Sets alignment, word wrap and trim on the selected layout items, replaces the text of selected
// text items, and switches the mark that keeps angle brackets in HTML export. The three pages fill
// their members from the selection in the constructor, so the values are there before a window is.
// onInitDialog then copies them to the controls, onCommand follows the user's changes, and
// ApplyToSelection writes the result to the items. A mixed setting is held as 2, or as -1 for the
// alignment radio, so that it can't be taken for a choice.
constexpr int kHelpAlignment = 1002, kHelpText = 1059, kHelpExport = 1018;
constexpr uint32_t kStrRight = 828, kStrCentre = 827, kStrJustified = 44;
constexpr uint32_t kItemRetainBrackets = kItemDisplayOption;  // 0x800
constexpr int kAlignGroup = 210, kTrimGroup = 211, kOldTextGroup = 212, kHtmlGroup = 213;

// The three alignment ids must stay consecutive, as the position is computed as id minus kIdLeft
// (201 gives 1). The captions of the second and third radio are replaced by setRadioTexts where
// word wrap is allowed.
constexpr ControlDecl kAlignmentControls[] = {
    {-1, ControlKind::Static, "Field:"},
    {kIdFieldLabel, ControlKind::Static, "", kCtlSameRow},
    {kAlignGroup, ControlKind::GroupBox, "Alignment"},
    {AlignmentPage::kIdLeft, ControlKind::RadioButton, "&Left", kCtlGroupStart, kAlignGroup},
    {AlignmentPage::kIdCentre, ControlKind::RadioButton, "&Center", 0, kAlignGroup},
    {AlignmentPage::kIdRight, ControlKind::RadioButton, "&Right", 0, kAlignGroup},
    {AlignmentPage::kIdWordWrap, ControlKind::ThreeState, "&Word Wrap"},
    {kTrimGroup, ControlKind::GroupBox, "Trim"},
    {AlignmentPage::kIdAtField, ControlKind::RadioButton, "Print at &Field Position", kCtlGroupStart, kTrimGroup},
    {AlignmentPage::kIdAfterPrevious, ControlKind::RadioButton, "Print at &End of Previous Field", 0, kTrimGroup},
};
const DialogTemplate kAlignmentTemplate{{}, 10018, "Alignment", kAlignmentControls};

constexpr ControlDecl kTextControls[] = {
    {-1, ControlKind::Static, "Field:"},
    {kIdFieldLabel, ControlKind::Static, "", kCtlSameRow},
    {kOldTextGroup, ControlKind::GroupBox, "Old Text"},
    {TextItemPage::kIdOldText, ControlKind::Static, "", 0, kOldTextGroup},
    {-1, ControlKind::Static, "&New Text:"},
    {TextItemPage::kIdNewText, ControlKind::Edit},
    {-1, ControlKind::Static, "To edit text directly on the report layout, select the text field and press F2."},
};
const DialogTemplate kTextTemplate{{}, 10045, "Text", kTextControls};

constexpr ControlDecl kExportControls[] = {
    {-1, ControlKind::Static, "Field:"},
    {kIdFieldLabel, ControlKind::Static, "", kCtlSameRow},
    {kHtmlGroup, ControlKind::GroupBox, "HTML Options"},
    {FieldExportPage::kIdRetain, ControlKind::ThreeState,
     "&Retain left \"<\" and right \">\" angle bracket characters when exporting this field.", 0, kHtmlGroup},
    {-1, ControlKind::Static, "Specify this option only if you intend the field to be an HTML tag."},
};
const DialogTemplate kExportTemplate{{}, 10056, "Export", kExportControls};

// The alignment code an item counts with, and whether it is a field of
// numbers, dates or times, or a word-wrapped character field.
struct AlignmentCount {
  // 1 counts as left and 3 as right; LoadFromSelection puts other values in a third group, read as
  // centre, or as justified when the fields are wrapped.
  uint32_t code = 0;
  bool nonCharacter = false;
  bool wrapped = false;
};
// The alignment nibble sits at bits 12-15 for numbers, 8-11 for dates and times and 4-7 for
// character fields. A character nibble of 4 means word wrap and sends the reader on to bits 8-11:
// 0x030 is code 3 unwrapped, 0x340 is code 3 wrapped.
AlignmentCount countOf(const FieldRecord& f) {
  AlignmentCount a;
  if (f.type() & kKindNumeric) {
    a.code = (f.format >> 12) & 0xF, a.nonCharacter = true;
  } else if (f.type() & (kKindDate | kKindDateTime | kKindTime)) {
    a.code = (f.format >> 8) & 0xF, a.nonCharacter = true;
  } else if (((f.format >> 4) & 0xF) == 4) {
    a.code = (f.format >> 8) & 0xF, a.wrapped = true;
  } else {
    a.code = (f.format >> 4) & 0xF;
  }
  return a;
}

}  // namespace

// ---- Alignment ------------------------------------------------------------------

AlignmentPage::AlignmentPage(CKesDoc& doc, std::string_view label, int* startPage)
    : ReportPropertyPage(doc, label, kAlignmentTemplate, 1, startPage, kHelpAlignment) {
  LoadFromSelection();
}

void AlignmentPage::LoadFromSelection() {
  int items = 0, trimmed = 0, lefts = 0, others = 0, rights = 0, wrapped = 0;
  bool nonCharacter = false;
  const TextItem* text = nullptr;
  forEachSelectedItem(m_doc, [&](LayoutItem& i) {
    // The walk can't be stopped from here, so once a text item is found the later calls do nothing
    // and that item alone decides alignment and trim.
    if (text) return;
    ++items;
    if (!(i.itemFlags & kItemUntrimmed)) ++trimmed;
    if (i.isText()) {
      text = static_cast<const TextItem*>(&i);
      return;
    }
    if (!(i.itemFlags & kItemField)) return;
    const AlignmentCount a = countOf(static_cast<const FieldRecord&>(i));
    nonCharacter |= a.nonCharacter;
    wrapped += a.wrapped ? 1 : 0;
    (a.code == 1 ? lefts : a.code == 3 ? rights : others)++;
  });
  if (text) {
    m_trim = (text->itemFlags & kItemUntrimmed) ? 0 : 1;
    const int nibble = text->textFlags >> 4;
    // Nibbles 1 to 3 become radios 0 to 2, so textFlags 0x20 selects the centre radio; another
    // value selects none.
    m_position = nibble >= 1 && nibble <= 3 ? nibble - 1 : -1;
    m_wordWrap = 0, m_wrapAllowed = false;
    return;
  }
  const int fields = lefts + others + rights;
  const auto plain = [&] { return lefts == fields ? 0 : others == fields ? 1 : rights == fields ? 2 : -1; };
  m_wrapAllowed = !nonCharacter;
  if (nonCharacter) {
    m_wordWrap = 0;
    m_position = plain();
  } else {
    m_wordWrap = wrapped == fields ? 1 : wrapped > 0 ? 2 : 0;
    // With wrap on, the radios read Left, Right, Justified, so code 3 moves to radio 1 and the
    // third group to radio 2.
    if (m_wordWrap == 1) m_position = lefts == fields ? 0 : others == fields ? 2 : rights == fields ? 1 : -1;
    else m_position = m_wordWrap == 2 ? -1 : plain();
  }
  // With no field the counts are all zero and equal, which would look like a uniform left.
  if (fields == 0) m_position = -1;
  m_trim = trimmed == items ? 1 : trimmed == 0 ? 0 : 2;
}

// Runs after the wrap box is set, since the captions depend on its state. The checked radio stays
// where it is: position 1 reads Center without wrap and Right with it.
void AlignmentPage::setRadioTexts() {
  if (!m_wrapAllowed) return;
  const bool on = isChecked(kIdWordWrap) == 1;
  setText(kIdCentre, resourceString(on ? kStrRight : kStrCentre));
  setText(kIdRight, resourceString(on ? kStrJustified : kStrRight));
}

bool AlignmentPage::onInitDialog(intptr_t param) {
  ReportPropertyPage::onInitDialog(param);
  checkButton(kIdWordWrap, m_wordWrap);
  if (m_position >= 0) checkRadioButton(kIdLeft, kIdRight, kIdLeft + m_position);
  if (m_trim != 2) checkRadioButton(kIdAtField, kIdAfterPrevious, m_trim == 0 ? kIdAtField : kIdAfterPrevious);
  if (m_wrapAllowed) setRadioTexts();
  else enable(kIdWordWrap, false);
  setPageModified(false);
  return true;
}

void AlignmentPage::readControls() {
  m_wordWrap = isChecked(kIdWordWrap);
  m_position = -1;
  for (int id = kIdLeft; id <= kIdRight; ++id)
    if (isChecked(id)) m_position = id - kIdLeft;
  m_trim = isChecked(kIdAtField) ? 0 : isChecked(kIdAfterPrevious) ? 1 : 2;
}

void AlignmentPage::onCommand(int id, Notify code) {
  if (code != Notify::Clicked) return ReportPropertyPage::onCommand(id, code);
  if (id == kIdWordWrap) {
    // The page steps the three-state box itself: mixed and off both go to on, on goes to off, and
    // mixed can't be reached again by clicking.
    checkButton(kIdWordWrap, m_wordWrap == 1 ? 0 : 1);
    m_wordWrap = isChecked(kIdWordWrap);
    setRadioTexts();
    // Without a chosen radio the position would stay -1, and ApplyToSelection would then leave out
    // the wrap the user has just set.
    if (!isChecked(kIdLeft) && !isChecked(kIdCentre) && !isChecked(kIdRight))
      checkRadioButton(kIdLeft, kIdRight, kIdLeft);
  } else if (!(id >= kIdLeft && id <= kIdRight) && id != kIdAtField && id != kIdAfterPrevious) {
    return ReportPropertyPage::onCommand(id, code);
  }
  readControls();
  setPageModified();
}

void AlignmentPage::ApplyToSelection() {
  // A page that was never opened has no controls to read and applies the values loaded by the
  // constructor.
  if (isCreated()) readControls();
  // A mixed alignment or word wrap stays as each item has it; the trim
  // setting applies all the same.
  if (m_position >= 0 && m_wordWrap != 2) ApplyAlignmentToSelection(m_doc, m_position, m_wordWrap == 1, m_position, m_trim);
  else if (m_trim != 2) SetTrimOnSelection(m_doc, m_trim == 1);
}

// ---- Text -------------------------------------------------------------------------

TextItemPage::TextItemPage(CKesDoc& doc, std::string_view label, int* startPage)
    : ReportPropertyPage(doc, label, kTextTemplate, 0, startPage, kHelpText) {
  LoadFromSelection();
}

// With several text items selected, the last one walked supplies the text and the fill character.
// Blanks are stored as the typeface's fill character, so they are turned back here for editing and
// turned into it again on apply.
void TextItemPage::LoadFromSelection() {
  forEachSelectedItem(m_doc, [&](LayoutItem& i) {
    if (!i.isText()) return;
    const auto& t = static_cast<const TextItem&>(i);
    m_newText = t.text;
    m_fill = char(m_doc.Pictures().GetTemplateFillChar(t.typeface));
    std::replace(m_newText.begin(), m_newText.end(), m_fill, ' ');
  });
}

bool TextItemPage::onInitDialog(intptr_t param) {
  ReportPropertyPage::onInitDialog(param);
  // Filling the edit may send Change, which onCommand would take for typing and mark the page
  // modified.
  m_loading = true;
  limitText(kIdNewText, int(kMaxTextItemChars));
  setText(kIdNewText, m_newText.substr(0, cp1252BytesOfChars(m_newText, kMaxTextItemChars)));
  setText(kIdOldText, m_newText);
  setFocus(kIdNewText);
  setSel(kIdNewText, int(text(kIdNewText).size()), -1);
  m_loading = false;
  setPageModified(false);
  return false;
}

void TextItemPage::onCommand(int id, Notify code) {
  if (id == kIdNewText && code == Notify::Change && !m_loading && isCreated()) {
    m_newText = text(kIdNewText);
    if (!m_newText.empty()) setPageModified();
    return;
  }
  ReportPropertyPage::onCommand(id, code);
}

void TextItemPage::ApplyToSelection() {
  CKesComposite* c = m_doc.composite();
  // Cut by characters, not bytes, before the count is stored in t.length, which is a single byte.
  std::string stored = m_newText.substr(0, cp1252BytesOfChars(m_newText, kMaxTextItemChars));
  std::replace(stored.begin(), stored.end(), ' ', m_fill);
  bool deleted = false;
  forEachSelectedItem(m_doc, [&](LayoutItem& i) {
    if (!i.isText()) return;
    auto& t = static_cast<TextItem&>(i);
    if (stored.empty()) {
      // An emptied text takes its item off the layout.
      m_doc.SetItemSelected(&t, false);
      // Links to the item are dropped before DeleteTextItem, or the reading order and
      // m_pCurrentItem would still point at it afterwards.
      if (c) c->UnlinkReadingOrder(&t);
      if (m_doc.m_pCurrentItem == &t) m_doc.m_pCurrentItem = nullptr;
      m_doc.m_textItems.DeleteTextItem(&t);
      deleted = true;
      return;
    }
    if (stored == t.text) return;
    t.text = stored;
    t.length = uint8_t(cp1252CharCount(stored));
    m_doc.FitItemToText(&t);
  });
  if (deleted) {
    m_doc.m_pCurrentItem = nullptr;
    m_doc.RecalcLinePositions(false, -1);
  }
  m_doc.SetModifiedFlag(true);
}

// ---- Export ------------------------------------------------------------------------

FieldExportPage::FieldExportPage(CKesDoc& doc, std::string_view label, int* startPage)
    : ReportPropertyPage(doc, label, kExportTemplate, 0, startPage, kHelpExport) {
  LoadFromSelection();
}

void FieldExportPage::LoadFromSelection() {
  int marked = 0, items = 0;
  forEachSelectedItem(m_doc, [&](LayoutItem& i) {
    ++items;
    if (i.itemFlags & kItemRetainBrackets) ++marked;
  });
  // Tested in this order, an empty selection gives 0 and not 1, although marked equals items there
  // too.
  m_retain = marked == 0 ? 0 : marked == items ? 1 : 2;
}

bool FieldExportPage::onInitDialog(intptr_t param) {
  ReportPropertyPage::onInitDialog(param);
  checkButton(kIdRetain, m_retain);
  setPageModified(false);
  return true;
}

void FieldExportPage::onCommand(int id, Notify code) {
  if (id == kIdRetain && code == Notify::Clicked) {
    m_retain = m_retain == 1 ? 0 : 1;
    checkButton(kIdRetain, m_retain);
    return;
  }
  ReportPropertyPage::onCommand(id, code);
}

// A mixed mark (2) matches neither branch, so each item keeps its own bit.
void FieldExportPage::ApplyToSelection() {
  forEachSelectedItem(m_doc, [&](LayoutItem& i) {
    if (m_retain == 0) i.itemFlags &= ~kItemRetainBrackets;
    else if (m_retain == 1) i.itemFlags |= kItemRetainBrackets;
  });
  m_doc.SetModifiedFlag(true);
}

}  // namespace kes
