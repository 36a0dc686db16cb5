// The Width and Comment pages of the field Properties sheet.
#include <algorithm>
#include <string>

#include "dialogs/fields/field_pages.h"
#include "model/band_line.h"
#include "model/field_record.h"
#include "platform/helpers.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr int kHelpWidth = 1006, kHelpComment = 1085;
constexpr uint32_t kStrInches = 150, kStrCentimetres = 151, kStrHintInches = 829, kStrHintCentimetres = 830;
constexpr uint32_t kStrInvalidWidth = 625;
constexpr int kMaxChars = kMaxFieldWidth;
// Applied twice: as the typing limit of the edit and as a cut when the comment is stored.
constexpr size_t kCommentLimit = 100;

constexpr ControlDecl kWidthControls[] = {
    {-1, ControlKind::Static, "Field:"},
    {kIdFieldLabel, ControlKind::Static, "", kCtlSameRow},
    {WidthPage::kIdMeasure, ControlKind::RadioButton, "&Inches", kCtlGroupStart},
    {WidthPage::kIdChars, ControlKind::RadioButton, "&Characters"},
    {-1, ControlKind::Static, "&Width:"},
    {WidthPage::kIdWidth, ControlKind::Edit},
    {WidthPage::kIdArrows, ControlKind::UpDown},
    {WidthPage::kIdHint, ControlKind::Static, "Enter a value from 0.1 to 25.4 inches or 1 to 254 characters."},
};
const DialogTemplate kWidthTemplate{{}, 10019, "Width", kWidthControls};

constexpr ControlDecl kCommentControls[] = {
    {-1, ControlKind::Static, "Field:"},
    {kIdFieldLabel, ControlKind::Static, "", kCtlSameRow},
    {-1, ControlKind::Static, "Comment:"},
    {CommentPage::kIdComment, ControlKind::MultiEdit, "", kCtlWantReturn},
    {CommentPage::kIdDictionaryNote, ControlKind::Static,
     "Comments for fields in tables are specified by using a \"report dictionary\".  Select Help for more "
     "information.",
     kCtlHidden},
};
const DialogTemplate kCommentTemplate{{}, 10046, "Comment", kCommentControls};

int docUnit(const CKesDoc& doc) { return doc.m_page.measureMode == 1 ? kUnitHundredthsInch : kUnitTenthsMm; }

// The target unit comes before the source unit in this call. At a pitch of 10, 250 hundredths of
// an inch are 25 characters. The cap keeps the 16-bit cast from wrapping.
int toChars(int value, int unit) { return int(ConvertUnitsAtPitch(uint16_t(std::min(value, 65535)), kUnitChars, unit, 10, false).value); }

// At most five characters of an edit, leading blanks skipped, read as
// hundredths; -1 when it is no number.
int readMeasure(const Dialog& dlg, int id, char decimal) {
  // The limit of five applies before the blanks are removed, so leading blanks use it up: a blank
  // followed by 12.34 is read as 12.3, which gives 1230.
  std::string text = dlg.text(id, 5);
  text.erase(0, text.find_first_not_of(' ') == std::string::npos ? text.size() : text.find_first_not_of(' '));
  int value = 0;
  return strToInt(text, &value, 2, decimal) < 0 ? -1 : value;
}

// A field's comment holder: a duplicate's is the field it repeats (null
// when that is gone).
FieldRecord* commentOwner(CKesDoc& doc, FieldRecord* f) {
  if (!f->isDuplicate()) return f;
  return f->linkedField >= 0 && doc.composite() ? doc.composite()->FieldByIndex(uint32_t(f->linkedField)) : nullptr;
}

bool commentEditable(const FieldRecord* f) { return f->isCalculated() || f->isTotal(); }

}  // namespace

// ---- Width ----------------------------------------------------------------

WidthPage::WidthPage(CKesDoc& doc, std::string_view label, int* startPage)
    : ReportPropertyPage(doc, label, kWidthTemplate, 0, startPage, kHelpWidth) {
  LoadFromSelection();
}

bool WidthPage::inInches() const { return m_doc.m_page.measureMode == 1; }

// Brings each selected field to one comparable number: the document's unit for a field sized by
// measure, characters for the others. m_unit becomes 0 when all are measured, 1 when none is and 2
// for a mixture.
void WidthPage::LoadFromSelection() {
  const int unit = docUnit(m_doc);
  int count = 0, measured = 0, first = 0;
  bool different = false;
  forEachSelectedItem(m_doc, [&](LayoutItem& i) {
    if (!(i.itemFlags & kItemField)) return;
    auto& f = static_cast<FieldRecord&>(i);
    int v = f.width;
    if (f.options & (kOptSizedInches | kOptSizedMm)) {
      int stored = kUnitHundredthsInch;
      // A fixed width is stored in the unit its option flag names, which may differ from the
      // document's current unit. It is converted below before being compared.
      if (f.fixedWidth) {
        v = f.fixedWidth;
        stored = (f.options & kOptSizedInches) ? kUnitHundredthsInch : kUnitTenthsMm;
      } else {
        // Marked as measured but without a stored measure: the character width stands in, so 25
        // characters become 250 hundredths of an inch.
        v = int(ConvertUnitsAtPitch(uint16_t(f.width), kUnitHundredthsInch, kUnitChars, 10, false).value);
      }
      v = int(ConvertUnitsAtPitch(uint16_t(std::clamp(v, 0, 65535)), unit, stored, 10, false).value);
      ++measured;
    }
    // Equal numbers can still come from different units, such as 25 characters and 0.25 inch. The
    // m_unit test below catches that case.
    if (count++ == 0) first = v;
    else if (v != first) different = true;
  });
  m_unit = measured == count ? 0 : measured == 0 ? 1 : 2;
  // Widths of mixed units are mixed widths: nothing to write back.
  if (different || m_unit == 2 || count == 0) {
    m_widthText.clear();
    // 0 means no width to write; ApplyToSelection then leaves the fields' sizes as they are.
    m_widthValue = 0;
  } else {
    // A measure carries two implied decimals, so 250 shows as 2.50 with the document's decimal
    // character. A character count shows as it is.
    intToStr(uint16_t(first), m_widthText, m_unit == 0 ? 2 : 0, m_doc.numericEdits().DecimalChar());
    m_widthValue = first;
  }
  m_charsMode = m_unit == 1;
}

bool WidthPage::onInitDialog(intptr_t param) {
  ReportPropertyPage::onInitDialog(param);
  setText(kIdMeasure, resourceString(inInches() ? kStrInches : kStrCentimetres));
  setText(kIdHint, resourceString(inInches() ? kStrHintInches : kStrHintCentimetres));
  // With mixed units neither button is checked, and m_charsMode is false, so a typed width is read
  // as a measure until Characters is clicked.
  if (m_unit == 0) checkRadioButton(kIdMeasure, kIdChars, kIdMeasure);
  if (m_unit == 1) checkRadioButton(kIdMeasure, kIdChars, kIdChars);
  setText(kIdWidth, m_widthText);
  setRange(kIdArrows, -100, 100);
  setPos(kIdArrows, 0);
  setPageModified(false);
  return true;
}

void WidthPage::ConvertToCharacters() {
  // Clicking the button of the current mode must not convert again, as the text is already in
  // characters. The mode is therefore tested first and changed last. Text that is no number, or is
  // zero, stays as typed.
  if (!m_charsMode) {
    const int v = readMeasure(*this, kIdWidth, m_doc.numericEdits().DecimalChar());
    if (v > 0) setInt(kIdWidth, toChars(v, docUnit(m_doc)), false);
  }
  setFocus(kIdWidth);
  setSel(kIdWidth, 0, -1);
  setPageModified();
  m_charsMode = true;
}

// The reverse of ConvertToCharacters: 25 characters become 250 hundredths of an inch and show as
// 2.50.
void WidthPage::ConvertToMeasure() {
  if (m_charsMode) {
    bool ok = false;
    const long chars = intValue(kIdWidth, &ok, false);
    if (ok && chars > 0) {
      std::string text;
      const auto v = ConvertUnitsAtPitch(uint16_t(std::min(chars, 65535L)), docUnit(m_doc), kUnitChars, 10, false);
      intToStr(uint16_t(v.value), text, 2, m_doc.numericEdits().DecimalChar());
      setText(kIdWidth, text);
    }
  }
  setFocus(kIdWidth);
  setSel(kIdWidth, 0, -1);
  setPageModified();
  m_charsMode = false;
}

void WidthPage::onCommand(int id, Notify code) {
  if (id == kIdChars && code == Notify::Clicked) ConvertToCharacters();
  else if (id == kIdMeasure && code == Notify::Clicked) ConvertToMeasure();
  else if (id == kIdWidth && code == Notify::Change && isCreated()) setPageModified();
  else ReportPropertyPage::onCommand(id, code);
}

intptr_t WidthPage::onNotify(int id, const NotifyInfo& info) {
  if (id != kIdArrows || info.code != NotifyCode::DeltaPos) return ReportPropertyPage::onNotify(id, info);
  setFocus(kIdWidth);
  const int direction = info.delta < 0 ? kSpinDown : kSpinUp;
  if (isChecked(kIdChars)) {
    m_doc.numericEdits().SpinEditByOne(*this, kIdWidth, 1, kMaxChars, direction);
  } else {
    const char decimal = m_doc.numericEdits().DecimalChar();
    int v = readMeasure(*this, kIdWidth, decimal);
    if (v > 0) {
      // A step is 10 hundredths, a tenth of an inch or of a centimetre: 2.50 goes to 2.60. A
      // result of zero or less, or one that comes to 255 characters or more, leaves the edit
      // unchanged.
      v += direction == kSpinDown ? -10 : 10;
      if (v > 0 && toChars(v, docUnit(m_doc)) < 255) {
        std::string text;
        intToStr(uint16_t(v), text, 2, decimal);
        setText(kIdWidth, text);
      }
    }
  }
  setSel(kIdWidth, 0, 0);
  setPos(kIdArrows, 0);
  setPageModified();
  return 0;
}

// Runs when the page is left and again before applying. It sets m_widthValue in the unit of the
// current mode; on a bad entry it shows the message and keeps the last accepted value.
bool WidthPage::CheckWidth() {
  m_widthText = text(kIdWidth);
  // A blank width is valid and means leave the widths alone, which is how mixed widths pass
  // through untouched.
  if (m_widthText.find_first_not_of(' ') == std::string::npos) {
    m_widthValue = 0;
    return true;
  }
  bool accepted = false;
  if (m_charsMode) {
    bool ok = false;
    const long v = intValue(kIdWidth, &ok, false);
    accepted = ok && v >= 1 && v <= kMaxChars;
    if (accepted) m_widthValue = int(v);
  } else {
    const int v = readMeasure(*this, kIdWidth, m_doc.numericEdits().DecimalChar());
    // A measure is judged by the characters it comes to, so both modes share one limit: 0.10 inch
    // is 10 hundredths and gives 1 character. An unreadable entry (-1) counts as 0 and is refused.
    const int chars = v >= 0 ? toChars(v, docUnit(m_doc)) : 0;
    accepted = v >= 0 && chars >= 1 && chars <= kMaxChars;
    if (accepted) m_widthValue = v;
  }
  if (!accepted) {
    m_doc.messages().ShowMessageId(kStrInvalidWidth);
    setFocus(kIdWidth);
  }
  return accepted;
}

bool WidthPage::onKillActive() { return CheckWidth(); }

void WidthPage::ApplyToSelection() {
  if (isCreated() && !CheckWidth()) return;
  const int unit = docUnit(m_doc);
  forEachSelectedItem(m_doc, [&](LayoutItem& i) {
    if (m_widthValue == 0 || !(i.itemFlags & kItemField)) return;
    auto& f = static_cast<FieldRecord&>(i);
    // Both unit flags go first, so a field ends up with one of them or, in characters mode, with
    // none. LoadFromSelection ignores fixedWidth when neither is set.
    f.options &= ~uint32_t(kOptSizedInches | kOptSizedMm);
    if (m_charsMode) {
      i.length = uint8_t(m_widthValue);
      f.width = m_widthValue;
    } else {
      f.fixedWidth = m_widthValue;
      f.options |= unit == kUnitHundredthsInch ? kOptSizedInches : kOptSizedMm;
      // The character width is kept in step with the measure, since the field holds both.
      f.width = toChars(m_widthValue, unit);
    }
  });
  // A second pass, after every width is set. It also covers selected items that are not fields and
  // runs even when no width was written.
  forEachSelectedItem(m_doc, [&](LayoutItem& i) { m_doc.FitItemToText(&i); });
}

// ---- Comment ----------------------------------------------------------------

CommentPage::CommentPage(CKesDoc& doc, std::string_view label, int* startPage)
    : ReportPropertyPage(doc, label, kCommentTemplate, 3, startPage, kHelpComment) {
  LoadFromSelection();
}

// Duplicates are followed to the field they repeat, so a duplicate shows and edits that field's
// comment. A single field that is neither calculated nor a total makes the page read-only for the
// whole selection.
void CommentPage::LoadFromSelection() {
  m_comment.clear();
  bool any = false, mixed = false, editable = true;
  forEachSelectedItem(m_doc, [&](LayoutItem& i) {
    if (!(i.itemFlags & kItemField)) return;
    FieldRecord* f = commentOwner(m_doc, &static_cast<FieldRecord&>(i));
    if (!f) return;
    if (!commentEditable(f)) editable = false;
    if (!any) m_comment = f->comment;
    else if (f->comment != m_comment) mixed = true;
    any = true;
  });
  // Different comments show as none; the page writes only a typed one.
  if (mixed) m_comment.clear();
  m_readOnly = !editable || !any;
  m_edited = false;
}

bool CommentPage::onInitDialog(intptr_t param) {
  ReportPropertyPage::onInitDialog(param);
  // Setting the text can send a Change notification. Without this guard it could count as typing,
  // and the loaded comment would be written to every selected field.
  m_loading = true;
  setText(kIdComment, m_comment);
  m_loading = false;
  if (m_readOnly) enable(kIdComment, false);
  show(kIdDictionaryNote, false);
  limitText(kIdComment, int(kCommentLimit));
  setPageModified(false);
  return true;
}

void CommentPage::onCommand(int id, Notify code) {
  if (id == kIdComment && code == Notify::Change && !m_loading && isCreated()) {
    // The text is copied at each change, so ApplyToSelection needs no control and m_edited alone
    // tells whether there is something to write.
    m_comment = text(kIdComment);
    m_edited = true;
    setPageModified();
    return;
  }
  ReportPropertyPage::onCommand(id, code);
}

void CommentPage::ApplyToSelection() {
  if (!m_edited || m_readOnly) return;
  forEachSelectedItem(m_doc, [&](LayoutItem& i) {
    if (!(i.itemFlags & kItemField)) return;
    FieldRecord* f = commentOwner(m_doc, &static_cast<FieldRecord&>(i));
    if (f && commentEditable(f)) f->comment = m_comment.substr(0, kCommentLimit);
  });
}

}  // namespace kes
