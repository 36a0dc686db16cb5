// The number Format page of the field Properties sheet.
#include "dialogs/fields/field_pages.h"
#include "dialogs/fields/format_tables.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr int kHelpNumber = 1022;
constexpr uint32_t kStrMaxDecimals = 623, kStrInvalidDigits = 637;
// The low four bits of the format word hold the style code, and these masks pick bits above it.
// The page never edits the alignment bits, so ApplyToSelection has to copy them when it rebuilds
// the word.
constexpr uint32_t kLeadingZeros = 0x100, kZeroSuppressed = 0x200, kNumberAlignBits = 0xF000;
constexpr int kZerosGroup = 206, kSampleGroup = 209;

constexpr ControlDecl kNumberControls[] = {
    {-1, ControlKind::Static, "Field:"},
    {kIdFieldLabel, ControlKind::Static, "", kCtlSameRow},
    {-1, ControlKind::Static, "&Integers:"},
    {NumberFormatPage::kIdIntegers, ControlKind::Edit, "", kCtlNumber},
    {NumberFormatPage::kIdIntArrows, ControlKind::UpDown},
    {-1, ControlKind::Static, "&Decimals:"},
    {NumberFormatPage::kIdDecimals, ControlKind::Edit, "", kCtlNumber},
    {NumberFormatPage::kIdDecArrows, ControlKind::UpDown},
    {NumberFormatPage::kIdStyle, ControlKind::ListBox},
    {kZerosGroup, ControlKind::GroupBox, "Zeros"},
    {NumberFormatPage::kIdShowZero, ControlKind::ThreeState, "&Show Zero", 0, kZerosGroup},
    {NumberFormatPage::kIdLeadingZeros, ControlKind::ThreeState, "&Leading Zeros", 0, kZerosGroup},
    {kSampleGroup, ControlKind::GroupBox, "Sample"},
    {NumberFormatPage::kIdSample, ControlKind::Static, "", 0, kSampleGroup},
};
const DialogTemplate kNumberTemplate{{}, 10024, "Format", kNumberControls};

// A decimals value counts only when decimalsRead says the edit held a number. A mixed style (-1)
// never passes, because it differs from kStyleFixed.
bool leadingZerosAllowed(int style, bool decimalsRead, long decimals) {
  return style == kStyleFixed && decimalsRead && decimals == 0;
}

}  // namespace

NumberFormatPage::NumberFormatPage(CKesDoc& doc, std::string_view label, int* startPage)
    : ReportPropertyPage(doc, label, kNumberTemplate, 0, startPage, kHelpNumber) {
  LoadFromSelection();
}

// Compares every later field with the first one found. XOR leaves the bits that differ: 0x102
// against 0x002 gives 0x100, so the leading zeros setting is mixed while the style, 2 in both, is
// not. Items that are not fields are skipped.
void NumberFormatPage::LoadFromSelection() {
  const FieldRecord* first = nullptr;
  bool leadingMixed = false, zeroMixed = false, styleMixed = false;
  m_sizeMixed = false;
  forEachSelectedItem(m_doc, [&](LayoutItem& i) {
    if (!(i.itemFlags & kItemField)) return;
    const auto& f = static_cast<const FieldRecord&>(i);
    if (!first) {
      first = &f;
      return;
    }
    leadingMixed |= ((f.format ^ first->format) & kLeadingZeros) != 0;
    zeroMixed |= ((f.format ^ first->format) & kZeroSuppressed) != 0;
    styleMixed |= ((f.format ^ first->format) & 0xF) != 0;
    m_sizeMixed |= f.width != first->width || f.decimals != first->decimals;
  });
  if (!first) return;
  // -1 stands for a mixed value here and in the two sizes below. It selects no list entry, and
  // ApplyToSelection then leaves that part of each field alone.
  m_style = styleMixed ? -1 : numberStyleIndex(first->format & 0xF);
  m_decimals = m_sizeMixed ? -1 : first->decimals;
  // The width counts integers and decimals together: a width of 10 with 2 decimals shows as 8
  // integers.
  m_integers = m_sizeMixed ? -1 : first->width - first->decimals;
  // 2 is the indeterminate state of the box. This test reads m_style, so the style has to be
  // worked out first.
  m_leadingZeros = leadingMixed ? 2
                   : (first->format & kLeadingZeros) && first->decimals == 0 && m_style == kStyleFixed ? 1
                                                                                                     : 0;
  // The stored bit has the opposite sense to the box: a set kZeroSuppressed means Show Zero is
  // unchecked.
  m_showZero = zeroMixed ? 2 : (first->format & kZeroSuppressed) ? 0 : 1;
}

void NumberFormatPage::ShowSample(int integers, int decimals) {
  setText(kIdSample, numberSample(m_doc, curSel(kIdStyle), integers, decimals));
}

bool NumberFormatPage::onInitDialog(intptr_t param) {
  ReportPropertyPage::onInitDialog(param);
  // Filling the edits can send Change notifications. While this is set, onCommand hands them to
  // the base class, so loading neither redraws the sample nor marks the page modified.
  m_loading = true;
  if (!m_sizeMixed) {
    setInt(kIdIntegers, m_integers);
    setInt(kIdDecimals, m_decimals);
  }
  // Entries go in table order, so a list index is also an index into numberStyleTable.
  // ApplyToSelection relies on that, and the selection below can only be set once the entries
  // exist.
  for (const NumberStyle& s : numberStyleTable) addString(kIdStyle, resourceString(s.nameId));
  setCurSel(kIdStyle, m_style);
  checkButton(kIdLeadingZeros, m_leadingZeros);
  checkButton(kIdShowZero, m_showZero);
  enable(kIdLeadingZeros, leadingZerosAllowed(m_style, !m_sizeMixed, m_decimals));
  // The arrows serve only for their direction. Their position goes back to 0 after each step, so
  // the range does not run out.
  for (int id : {kIdIntArrows, kIdDecArrows}) {
    setRange(id, -100, 100);
    setPos(id, 0);
  }
  if (!m_sizeMixed) ShowSample(m_integers, m_decimals);
  m_loading = false;
  setPageModified(false);
  return true;
}

// After the user changed a number or the style: Leading Zeros follows
// what the format allows, the sample is redrawn.
void NumberFormatPage::refreshAfterEdit(bool editChange) {
  bool intOk = false, decOk = false;
  const long integers = intValue(kIdIntegers, &intOk);
  const long decimals = intValue(kIdDecimals, &decOk);
  // Typing a number while the styles are mixed settles on Fixed for the whole selection. A change
  // in the style list already has a selection and passes false.
  if (editChange && curSel(kIdStyle) < 0) setCurSel(kIdStyle, kStyleFixed);
  m_style = curSel(kIdStyle);
  const bool allowed = leadingZerosAllowed(m_style, decOk, decimals);
  // If decimals comes back as 0 from an edit that could not be read and the style is Fixed, the
  // box is only disabled below. Its check survives until a real number is typed.
  if (!allowed && (decimals != 0 || m_style != kStyleFixed)) {
    checkButton(kIdLeadingZeros, 0);
    m_leadingZeros = 0;
  }
  enable(kIdLeadingZeros, allowed);
  if (intOk && decOk) ShowSample(int(integers), int(decimals));
  else setText(kIdSample, "");
  setPageModified();
}

void NumberFormatPage::onCommand(int id, Notify code) {
  if (m_loading || !isCreated()) return ReportPropertyPage::onCommand(id, code);
  if ((id == kIdIntegers || id == kIdDecimals) && code == Notify::Change) {
    refreshAfterEdit(true);
  } else if (id == kIdStyle && code == Notify::SelChange) {
    // An empty list selection means the style is still mixed, so there is nothing to refresh.
    if (curSel(kIdStyle) >= 0) refreshAfterEdit(false);
  } else if ((id == kIdLeadingZeros || id == kIdShowZero) && code == Notify::Clicked) {
    int& state = id == kIdLeadingZeros ? m_leadingZeros : m_showZero;
    // A click turns 1 into 0, and 0 or 2 into 1. Once clicked, a box therefore never returns to
    // indeterminate, and its state goes to every selected field.
    state = state == 1 ? 0 : 1;
    checkButton(id, state);
    setPageModified();
  } else {
    ReportPropertyPage::onCommand(id, code);
  }
}

// Moves one edit by a single step per notification, whatever the size of the delta: -3 still
// subtracts 1. The new pair is written only if isValidNumberFormat accepts it, otherwise both
// edits keep their text.
intptr_t NumberFormatPage::onNotify(int id, const NotifyInfo& info) {
  if ((id != kIdIntArrows && id != kIdDecArrows) || info.code != NotifyCode::DeltaPos)
    return ReportPropertyPage::onNotify(id, info);
  const int edit = id == kIdIntArrows ? kIdIntegers : kIdDecimals;
  long integers = intValue(kIdIntegers), decimals = intValue(kIdDecimals);
  (id == kIdIntArrows ? integers : decimals) += info.delta < 0 ? -1 : 1;
  setFocus(edit);
  if (isValidNumberFormat(int(integers), int(decimals))) {
    setInt(kIdIntegers, integers);
    setInt(kIdDecimals, decimals);
  }
  setPos(id, 0);
  setSel(edit, 0, 0);
  if (curSel(kIdStyle) < 0) setCurSel(kIdStyle, kStyleFixed);
  setPageModified();
  return 0;
}

// Checks the edits and copies the controls into the members that ApplyToSelection writes.
// Returning false keeps the page active, and the members still hold their earlier values then.
bool NumberFormatPage::onKillActive() {
  const bool intEmpty = text(kIdIntegers).find_first_not_of(' ') == std::string::npos;
  const bool decEmpty = text(kIdDecimals).find_first_not_of(' ') == std::string::npos;
  // Mixed sizes left empty change nothing.
  if (m_sizeMixed && intEmpty && decEmpty) {
    // With both at -1, ApplyToSelection skips the size and each field keeps its own width and
    // decimals.
    m_integers = m_decimals = -1;
  } else {
    bool intOk = false, decOk = false;
    const long integers = intValue(kIdIntegers, &intOk);
    const long decimals = intValue(kIdDecimals, &decOk);
    // Too many decimals get a message of their own, so this test comes before the general one. 16
    // stops here, while 15 goes on to isValidNumberFormat.
    if (decOk && decimals >= 16) {
      m_doc.messages().ShowMessageId(kStrMaxDecimals);
      setFocus(kIdDecimals);
      return false;
    }
    if (!intOk || !decOk || !isValidNumberFormat(int(integers), int(decimals))) {
      m_doc.messages().ShowMessageId(kStrInvalidDigits);
      setFocus(kIdIntegers);
      return false;
    }
    m_integers = int(integers), m_decimals = int(decimals);
  }
  m_style = curSel(kIdStyle);
  m_leadingZeros = isChecked(kIdLeadingZeros);
  m_showZero = isChecked(kIdShowZero);
  return true;
}

void NumberFormatPage::ApplyToSelection() {
  // A page that was never shown has no controls to read, so it applies the members as
  // LoadFromSelection left them.
  if (isCreated() && !onKillActive()) return;
  CKesComposite* c = m_doc.composite();
  forEachSelectedItem(m_doc, [&](LayoutItem& i) {
    if (!(i.itemFlags & kItemField)) return;
    auto& f = static_cast<FieldRecord&>(i);
    // 8 integers and 2 decimals give a width of 10. This comes before the format word because
    // leadingPossible below reads the new decimals.
    if (m_integers >= 0 && m_decimals >= 0) {
      f.width = m_integers + m_decimals;
      f.decimals = uint8_t(m_decimals);
    }
    const uint32_t style = m_style >= 0 && m_style < int(numberStyleTable.size())
                               ? numberStyleTable[size_t(m_style)].code
                               : (f.format & 0xF);
    // The word starts with only the style and alignment bits, so each zero flag is set again only
    // when its test below passes.
    uint32_t word = style | (f.format & kNumberAlignBits);
    // Leading zeros exist only for Fixed with no decimals; an
    // indeterminate box keeps each field's own.
    const bool leadingPossible = style == numberStyleTable[kStyleFixed].code && f.decimals == 0;
    const bool leading = m_leadingZeros == 2 ? (f.format & kLeadingZeros) != 0 : m_leadingZeros == 1;
    if (leading && leadingPossible) word |= kLeadingZeros;
    const bool suppressed = m_showZero == 2 ? (f.format & kZeroSuppressed) != 0 : m_showZero == 0;
    if (suppressed) word |= kZeroSuppressed;
    // Has to be taken before f.format is overwritten, since it compares the old bit with the new
    // state. A field that was already suppressed does not count.
    const bool suppressionSet = suppressed && !(f.format & kZeroSuppressed);
    f.format = word;
    // The width is asked for after the new format is stored. The length is a single byte, so 300
    // characters would be stored as 255.
    i.length = uint8_t(std::min(m_doc.GetFieldWidthChars(&f), 255));
    // A zero that no longer prints changes what totals other than Sum see.
    if (suppressionSet && !f.isDuplicate() && c) {
      // A total names its source by position in the composite's field list, so the position of f
      // is counted first and then compared with each total's linkedField.
      int index = 0;
      for (FieldRecord* g = c->firstField(); g; g = g->nextInList, ++index)
        if (g == &f) break;
      for (FieldRecord* t = c->firstField(); t; t = t->nextInList)
        if (t->isTotal() && !t->isDuplicate() && t->linkedField == index && t->totalType != kTotalSum)
          c->FieldChangeNeedsResort(t);
    }
    m_doc.FitItemToText(&i);
  });
}

}  // namespace kes
