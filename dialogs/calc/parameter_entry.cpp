/*
 * Turns what the user enters for each prompted parameter into a compiled constant. onInitDialog
 * swaps every prompted field's value pointer for a buffer of the dialog, and the destructor swaps
 * it back. From then on selectCurrent picks m_field and showEntryControls loads its computed value
 * into the controls its type needs. Events mark the entry in m_edited, and accept reads the
 * controls, builds the constant, compiles and commits it, validates it and moves to the next
 * parameter. onOK takes the last entry and validates the whole set before it closes. While the
 * code itself writes to controls, m_filling keeps the resulting notifications from being taken for
 * user input.
 */
#include "dialogs/calc/parameter_entry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dialogs/calc/compile_errors.h"
#include "dialogs/calc/lookup_value_dialog.h"
#include "composite/compile_request.h"
#include "composite/composite.h"
#include "document/kes_doc.h"
#include "document/parameters.h"
#include "output/value_format.h"
#include "platform/char_case.h"
#include "platform/ui/host.h"
#include "resources/strings.h"

namespace kes {

namespace {

using D = ParameterEntryDialog;

constexpr uint32_t kStrTrue = 157, kStrFalse = 158, kStrInvalidDateValue = 906;
constexpr const char* kIncorrectNumeric = "Incorrect Numeric value";
constexpr uint32_t kStrHintCharacter = 2685, kStrHintNumeric = 2686, kStrHintDate = 2687,
                   kStrHintDateTime = 2688, kStrHintLogical = 2689, kStrHintValueList = 2692;

// The controls for all entry modes are declared together; showEntryControls shows the ones the
// current parameter needs. The month calendar starts hidden and appears only when its button is
// clicked.
constexpr ControlDecl kControls[] = {
    {-1, ControlKind::GroupBox, "Select the Parameter to modify"},
    {D::kIdParameters, ControlKind::ListView, "", 0, -1},
    {D::kIdCaption, ControlKind::Static, ""},
    {D::kIdInstructions, ControlKind::MultiEdit, "", kCtlReadOnly},
    {D::kIdEntry, ControlKind::Edit, "", 0, 0, 254},
    {D::kIdCalendarButton, ControlKind::PushButton, "...", kCtlSameRow},
    {D::kIdTime, ControlKind::DateTimePicker, "", kCtlSameRow | kCtlTimeOnly},
    {D::kIdTrue, ControlKind::RadioButton, "True", kCtlGroupStart},
    {D::kIdFalse, ControlKind::RadioButton, "False", kCtlSameRow},
    {D::kIdValueList, ControlKind::ListView, ""},
    {D::kIdLookup, ControlKind::PushButton, "Lookup", kCtlSameRow},
    {D::kIdCalendar, ControlKind::MonthCalendar, "DateTime", kCtlHidden},
    {D::kIdHint, ControlKind::Static, ""},
    {D::kIdAccept, ControlKind::DefPushButton, "&Accept"},
    {kIdOk, ControlKind::PushButton, "OK", kCtlSameRow},
    {kIdCancel, ControlKind::PushButton, "Cancel", kCtlSameRow},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", kCtlSameRow},
};
const DialogTemplate kTemplate{"", 10138, "Parameter Value Entry Screen", kControls};
const DialogTemplateRegistration kRegistration(kTemplate);

void trimRight(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

// Our own text: a number wider than any picture cannot be shown.
constexpr const char* kNumberTooWide = "The number has more digits than a parameter's value shows (%d at most).";

// The digits a number typed as text shows with the decimals it was typed
// with: its integer digits (one at least) and its decimals.
int digitsOfEntry(std::string_view text, int decimals) {
  // For "-007.50" with 2 decimals the sign is skipped, "007" is cut out, its two leading zeros are
  // dropped, and 1 + 2 gives 3 digits.
  const size_t start = text.find_first_not_of("+-");
  const size_t point = std::min(text.find('.'), text.size());
  // No digit before the point still counts as one integer digit, the zero that is shown there:
  // "-.5" with 1 decimal gives 2.
  if (start == std::string_view::npos || start >= point) return 1 + decimals;
  std::string_view integers = text.substr(start, point - start);
  const size_t first = integers.find_first_not_of('0');
  return std::max<int>(first == std::string_view::npos ? 1 : int(integers.size() - first), 1) + decimals;
}

// The decimals of a number typed as text: the characters after its point
// (none when it begins with the point).
int decimalsOfEntry(std::string_view text) {
  // "12.345" has its point at index 2 and 6 characters, so 6 - 2 - 1 gives 3; "12." gives 0.
  const size_t point = text.find('.');
  return point == std::string_view::npos || point == 0 ? 0 : int(text.size() - point - 1);
}

}  // namespace

// Any type without a case of its own, kKindTime among them, is entered as plain text.
int ParameterEntryModeOf(const FieldRecord& field) {
  switch (field.type()) {
    case kKindLogical: return kEntryLogical;
    case kKindDate: return kEntryDate;
    case kKindDateTime: return kEntryDateTime;
    case kKindNumeric: return kEntryNumeric;
    default: return kEntryCharacter;
  }
}

std::string FormatParameterValue(CKesDoc& doc, FieldRecord& field, const uint8_t* value) {
  if (!value) return {};
  switch (field.type()) {
    case kKindNumeric:
    case kKindLogical:
    case kKindDate:
    case kKindDateTime:
    case kKindTime: {
      ValueFormatSettings settings;
      settings.trueText = doc.m_settings.trueText;
      settings.falseText = doc.m_settings.falseText;
      KesValueFormat format(doc.m_settings.locale, doc.m_dateText, doc.m_timeText, doc.output(), settings);
      uint8_t out[kItemTextSize];
      const int n = format.FormatFieldValue(&field, out, value, -1, kFormatCounted, nullptr);
      // A negative count from the formatter becomes an empty text; cast to size_t unclamped it
      // would ask for a huge string.
      return std::string(reinterpret_cast<const char*>(out), size_t(std::max(n, 0)));
    }
    default: {
      // A text keeps its blanks as the report's hard space: shown, they
      // are blanks again.
      std::string text(reinterpret_cast<const char*>(value), strnlen(reinterpret_cast<const char*>(value), kMaxValueChars));
      if (CKesComposite* c = doc.composite()) c->expr().HardSpacesToBlanks(text.data());
      return text;
    }
  }
}

// Only a string holding "%s" gets a date form; the others come back unchanged. The short date
// "dd.MM.yyyy" is read run by run as DD, a point, MM, a point and YYYY, which gives "DD.MM.YYYY".
std::string ParameterTypeHint(const CKesDoc& doc, uint32_t stringId) {
  std::string hint(resourceString(stringId));
  const size_t at = hint.find("%s");
  if (at == std::string::npos) return hint;
  // The short date picture as the form a user types: each letter run in
  // capitals, a year of fewer than four letters as YY, quoted texts bare.
  const std::string& picture = doc.m_settings.locale.shortDate;
  std::string form;
  for (size_t i = 0; i < picture.size();) {
    const char ch = picture[i];
    if (ch == '\'' || ch == '"') {
      // A quote that is not closed takes the rest of the picture as its text: close becomes the
      // picture's size, and the loop ends after it.
      const size_t close = std::min(picture.find(ch, i + 1), picture.size());
      form += picture.substr(i + 1, close - i - 1);
      i = close + 1;
      continue;
    }
    // A run is made of identical characters, case included; the letter is put in capitals only
    // after the run has been measured.
    size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == ch) ++run;
    const char letter = upper1252(ch);
    if (letter == 'Y') form += run >= 4 ? "YYYY" : "YY";
    else if (letter == 'M' || letter == 'D') form += std::string(run, letter);
    else form += picture.substr(i, run);
    i += run;
  }
  return hint.replace(at, 2, form.empty() ? std::string("M/D/YY") : form);
}

// The whole text must equal one of the words, case ignored; anything else, an empty text included,
// reads as False.
bool IsTrueText(std::string_view text) {
  for (const char* t : {"t", "true", ".t.", "on", "yes"})
    if (equalNoCaseAscii(text, t)) return true;
  return false;
}

// The first character that breaks the rule ends the scan with 0, so "1-" and "1.2.3" give 0. "-",
// "." and the empty text give 1, and "-1.5" gives 2. Typing tolerates 1 because the number may
// still be completed, while accept insists on 2.
int isNumericEntry(std::string_view text) {
  bool digit = false, point = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '+' || ch == '-') {
      if (i != 0) return 0;
    } else if (ch == '.') {
      if (point) return 0;
      point = true;
    } else if (ch >= '0' && ch <= '9') {
      digit = true;
    } else {
      return 0;
    }
  }
  return digit ? 2 : 1;
}

// "{3/4/2024 2:05:09 PM}" loses its braces and splits at the first blank into the date "3/4/2024"
// and the rest "2:05:09 PM". The colons then give 2, 5 and 9, and the marker turns the hour into
// 14.
DateTimeEntry SplitDateTimeText(std::string_view text) {
  std::string t;
  for (char ch : text)
    if (ch != '{' && ch != '}') t += ch;
  DateTimeEntry e;
  const size_t blank = t.find(' ');
  e.date = t.substr(0, blank);
  // Without a blank the whole text is the date and the time stays at 0:00:00.
  if (blank == std::string::npos) return e;
  const std::string rest = t.substr(blank + 1);
  // Reads leading digits and stops at the first other character, so the minute can be read from
  // "05:09 PM" without cutting the text at the second colon.
  auto number = [](std::string_view s) {
    int n = 0;
    for (char ch : s) {
      if (ch < '0' || ch > '9') break;
      n = n * 10 + (ch - '0');
    }
    return n;
  };
  const size_t c1 = rest.find(':');
  const size_t c2 = c1 == std::string::npos ? std::string::npos : rest.find(':', c1 + 1);
  e.hour = number(rest.substr(0, c1));
  if (c1 != std::string::npos) e.minute = number(std::string_view(rest).substr(c1 + 1));
  if (c2 != std::string::npos) e.second = number(std::string_view(rest).substr(c2 + 1, 2));
  const std::string marker = rest.size() >= 2 ? rest.substr(rest.size() - 2) : rest;
  if (equalNoCaseAscii(marker, "PM")) {
    // 12 PM is noon and stays 12; 2 PM becomes 14.
    if (e.hour != 12) e.hour += 12;
  } else if (e.hour == 12) {
    e.hour = 0;
  }
  return e;
}

ParameterEntryDialog::ParameterEntryDialog(CKesDoc& doc) : Dialog(kTemplate), m_doc(doc) {}

// Maps a position in the prompt sequence to the composite's field through the index kept in
// m_prompted. A position outside the sequence gives null, which selectCurrent relies on when there
// is no prompted parameter.
FieldRecord* ParameterEntryDialog::fieldAt(int position) const {
  if (position < 0 || size_t(position) >= m_prompted.size()) return nullptr;
  return m_doc.composite()->FieldByIndex(uint32_t(m_prompted[size_t(position)]));
}

ParameterEntryDialog::~ParameterEntryDialog() {
  // m_values is freed after this body has run, so a field that kept the dialog's pointer would be
  // left pointing to freed memory. The loop goes by m_ownValues, which holds one saved pointer for
  // each swapped field in the order of m_prompted.
  for (size_t i = 0; i < m_ownValues.size(); ++i)
    if (FieldRecord* f = fieldAt(int(i))) f->value = m_ownValues[i];
}

// Runs the parameter's code into its value buffer and gives the text.
std::string ParameterEntryDialog::currentValueText(FieldRecord& field) {
  CKesComposite& c = *m_doc.composite();
  uint32_t null = 0;
  uint8_t* value = field.value;
  if (!value) return {};
  // All buffers are made with the same size, so the first one's size holds for any field.
  // field.value must already point into m_values here, since that many bytes are cleared.
  const size_t size = m_values.empty() ? 0 : m_values.front().size();
  // Cleared first, so that a shorter result is not followed by the tail of the value before it.
  std::fill(value, value + size, 0);
  if (!field.code.empty()) {
    // A result length of 0 sets no limit of its own; in either case the limit stays within
    // kMaxValueChars.
    const int limit = field.resultLength() ? std::min(field.resultLength(), kMaxValueChars) : kMaxValueChars;
    if (c.expr().RunCompiledExpression(field.code.data(), value, limit, &null, nullptr) != 0)
      std::fill(value, value + size, 0);
  }
  std::string text = FormatParameterValue(m_doc, field, value);
  trimRight(text);
  return text;
}

void ParameterEntryDialog::fitColumns() {
  // The columns take 40 and 60 percent of their list's width as laid out,
  // less its frame: no scroll bar for the columns alone.
  constexpr int kFrame = 8;
  for (int id : {int(kIdParameters), int(kIdValueList)}) {
    DialogControl* list = control(id);
    const int width = controlRect(id).width() - kFrame;
    if (!list || list->columns.size() < 2 || width <= 0) continue;
    // Both divisions round down, so the columns cannot add up to more than the width: 203 gives 81
    // and 121.
    list->columns[0].width = width * 40 / 100;
    list->columns[1].width = width * 60 / 100;
    redrawControl(id);
  }
}

void ParameterEntryDialog::onActivate(bool active) {
  // The window as shown, its texts in place, lays the lists out anew.
  if (!active || m_columnsFitted) return;
  // Set once per opening, so later activations leave the column widths alone.
  m_columnsFitted = true;
  fitColumns();
}

bool ParameterEntryDialog::onInitDialog(intptr_t) {
  CKesComposite& c = *m_doc.composite();
  m_columnsFitted = false;
  insertColumn(kIdParameters, 0, "Name", 40);
  insertColumn(kIdParameters, 1, "Current Value", 60);
  insertColumn(kIdValueList, 0, "Value", 40);
  insertColumn(kIdValueList, 1, "Description", 60);
  fitColumns();
  m_prompted = CollectPromptedParameters(c);
  // The fields hold raw pointers into these buffers from the next loop on, so the buffers must not
  // be resized while the screen is open.
  m_values.assign(m_prompted.size(), std::vector<uint8_t>(4 * kItemTextSize, 0));
  for (int i = 0; i < int(m_prompted.size()); ++i) {
    FieldRecord& f = *fieldAt(i);
    // Pushed in the order of m_prompted; the destructor pairs saved pointers with fields by this
    // position.
    m_ownValues.push_back(f.value);
    f.value = m_values[size_t(i)].data();
  }
  for (int i = 0; i < int(m_prompted.size()); ++i) {
    FieldRecord& f = *fieldAt(i);
    // The flag marks entries taken during this opening only; onOK uses it to decide whether the
    // data must be read again.
    f.paramFlags &= uint8_t(~kParamEnteredNow);
    // Each prompt starts from the designed default that the first entry
    // set aside.
    if (!f.defaultText.empty()) {
      f.expressionText = f.defaultText;
      f.code = f.defaultCode;
      f.lengthLow = f.defaultLengthLow;
      f.decimals = f.defaultDecimals;
    }
    // The test of m_result limits the report to the first such parameter.
    if (!f.validationText.empty() && f.validationCode.empty() && m_result == 0) {
      // Nothing can check this parameter's values: say which and stop.
      ValidateParameter(m_doc, nullptr, f);
      m_result = 1;
    }
    if (f.valueList) {
      // The first entry with a nonzero kind is the preselected one, and entry 0 serves when none
      // is marked. accept writes the same mark when an entry replaces the default.
      f.listIndex = 0;
      for (size_t k = 0; k < f.valueList->size(); ++k)
        if ((*f.valueList)[k].kind) {
          f.listIndex = int32_t(k);
          break;
        }
    }
  }
  // Ends with 1 before any parameter is shown; the destructor still gives the fields their own
  // buffers back.
  if (m_result) {
    endDialog(m_result);
    return false;
  }
  m_current = 0;
  fillParameterList();
  m_edited = false;
  selectCurrent();
  setEntryFocus();
  // The first parameter's value is taken as an entry once, so that a
  // default its validation refuses is reported at once.
  m_edited = true;
  accept();
  // accept moves on to the second parameter when the first one's value passes, so the screen goes
  // back to the first. Clearing m_edited below keeps OK from taking the untouched default once
  // more.
  m_current = 0;
  selectCurrent();
  m_edited = false;
  setEntryFocus();
  return false;
}

// Runs the code of every parameter again, so the rows show values computed after the last accepted
// entry. With m_filling set, onNotify ignores events from the rebuilding; a click event let
// through there would call accept.
void ParameterEntryDialog::fillParameterList() {
  m_filling = true;
  deleteAllRows(kIdParameters);
  for (int i = 0; i < int(m_prompted.size()); ++i) {
    FieldRecord& f = *fieldAt(i);
    const int row = insertRow(kIdParameters, i, f.prompt.empty() ? f.name : f.prompt);
    setRowText(kIdParameters, row, 1, currentValueText(f));
  }
  m_filling = false;
}

// Makes m_field follow m_current, and a position out of range falls back to the first parameter.
// m_edited is left as it is, so callers that switch parameters clear it themselves where needed.
void ParameterEntryDialog::selectCurrent() {
  if (m_current < 0 || m_current >= int(m_prompted.size())) m_current = 0;
  m_field = fieldAt(m_current);
  if (!m_field) return;
  m_filling = true;
  for (int r = 0; r < rowCount(kIdParameters); ++r) setRowSelected(kIdParameters, r, r == m_current);
  setText(kIdInstructions, m_field->paramText1);
  setText(kIdCaption, m_field->prompt.empty() ? m_field->name : m_field->prompt);
  m_filling = false;
  showEntryControls();
}

bool ParameterEntryDialog::hasDynamicEntry() const {
  return std::any_of(m_list.begin(), m_list.end(), [](const ValueListItem& v) { return v.extended != 0; });
}

// Loads the controls from the parameter's computed value, so text typed but not yet accepted is
// lost here.
void ParameterEntryDialog::showEntryControls() {
  FieldRecord& f = *m_field;
  m_entry = currentValueText(f);
  m_mode = ParameterEntryModeOf(f);
  if (m_mode == kEntryLogical) m_logical = IsTrueText(m_entry) ? 0 : 1;
  if (m_mode == kEntryDateTime) {
    const DateTimeEntry e = SplitDateTimeText(m_entry);
    m_entry = e.date;
    // The picker needs a full date, but only its time is read back in readControls; the day given
    // here has no effect on the entry.
    setDate(kIdTime, DialogDate{2000, 1, 1, e.hour, e.minute, e.second});
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", e.hour, e.minute, e.second);
    m_timeText = time;
  }
  const bool listed = (f.options2 & kOpt2ValueList) && f.valueList;
  // m_list is a working copy. The field's own list changes only in accept, and only when the entry
  // replaces the default.
  m_list = listed ? *f.valueList : std::vector<ValueListItem>();
  const bool dynamic = listed && hasDynamicEntry();
  if (listed) fillValueList();
  uint32_t hint = kStrHintCharacter;
  switch (m_mode) {
    case kEntryLogical: hint = kStrHintLogical; break;
    case kEntryDate: hint = kStrHintDate; break;
    case kEntryDateTime: hint = kStrHintDateTime; break;
    case kEntryNumeric: hint = kStrHintNumeric; break;
    default: break;
  }
  if (listed) hint = kStrHintValueList;
  const bool dated = !listed && (m_mode == kEntryDate || m_mode == kEntryDateTime);
  // A fixed list hides the edit line and shows rows. A list with an extended entry does the
  // reverse: its rows stay hidden, and the edit line appears with the Lookup button.
  show(kIdEntry, (!listed && m_mode != kEntryLogical) || dynamic);
  show(kIdCalendarButton, dated);
  show(kIdTime, !listed && m_mode == kEntryDateTime);
  show(kIdTrue, !listed && m_mode == kEntryLogical);
  show(kIdFalse, !listed && m_mode == kEntryLogical);
  show(kIdValueList, listed && !dynamic);
  show(kIdLookup, dynamic);
  show(kIdCalendar, false);
  // Without this guard, a Change notification from setText would run the typing handler and mark
  // the loaded value as edited.
  m_filling = true;
  setText(kIdHint, ParameterTypeHint(m_doc, hint));
  setText(kIdEntry, m_entry);
  checkRadioButton(kIdTrue, kIdFalse, m_logical == 0 ? kIdTrue : kIdFalse);
  setSel(kIdEntry, 0, -1);
  m_filling = false;
}

void ParameterEntryDialog::fillValueList() {
  m_chosen = m_field->listIndex;
  m_filling = true;
  deleteAllRows(kIdValueList);
  for (size_t k = 0; k < m_list.size(); ++k) {
    const ValueListItem& item = m_list[k];
    if (item.extended) {
      // An extended entry gets no row and takes over the choice. accept then keeps the text of the
      // edit line and does not replace it with a listed value.
      m_chosen = int(k);
      continue;
    }
    // The row's data is the entry's index; the chosen entry is marked
    // before its value (the others carry a blank mark).
    const int row = insertRow(kIdValueList, rowCount(kIdValueList), item.value, intptr_t(k));
    setRowText(kIdValueList, row, 1, item.description);
    setRowImage(kIdValueList, row, int(k) == m_chosen ? kIconRowChosen : kIconRowNotChosen);
    setRowSelected(kIdValueList, row, int(k) == m_chosen);
  }
  m_filling = false;
}

void ParameterEntryDialog::setEntryFocus() {
  setFocus(m_mode == kEntryLogical ? kIdTrue : kIdEntry);
}

void ParameterEntryDialog::readControls() {
  m_entry = text(kIdEntry);
  m_logical = isChecked(kIdTrue) ? 0 : 1;
  const DialogDate t = date(kIdTime);
  char time[16];
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  m_timeText = time;
}

// Checks that can refuse the entry come before the field's expression is replaced, so a refusal
// leaves the old expression in force. The steps are reading the controls, checking a number,
// setting the default aside, building the constant, compiling, committing and validating.
bool ParameterEntryDialog::accept() {
  if (!m_field) return true;
  // With nothing edited, Accept only steps to the next parameter and stays on the last one.
  if (!m_edited) {
    if (m_current + 1 < int(m_prompted.size())) ++m_current;
    selectCurrent();
    return true;
  }
  FieldRecord& f = *m_field;
  CKesComposite& c = *m_doc.composite();
  readControls();
  // With this flag the entry becomes the parameter's new default and marks the document as
  // modified. Without it the entry lasts until the next opening, when onInitDialog puts the
  // default back.
  const bool replace = f.paramFlags & kParamReplaceDefault;
  if ((f.options2 & kOpt2ValueList) && f.valueList && m_chosen >= 0 && size_t(m_chosen) < m_list.size()) {
    // A fixed list entry overrides whatever readControls took from the hidden edit line.
    if (!m_list[size_t(m_chosen)].extended) m_entry = m_list[size_t(m_chosen)].value;
    if (replace) {
      for (size_t k = 0; k < m_list.size(); ++k) m_list[k].kind = int(k) == m_chosen ? 1 : 0;
      *f.valueList = m_list;
    }
  }
  if (m_mode == kEntryNumeric) {
    trimRight(m_entry);
    // A sign or a point alone is no number: said as the Value page says it.
    if (isNumericEntry(m_entry) != 2) {
      m_doc.messages().ShowErrorOwned(nullptr, kIncorrectNumeric);
      setEntryFocus();
      return false;
    }
    if (digitsOfEntry(m_entry, decimalsOfEntry(m_entry)) > kMaxNumberDigits) {
      m_doc.messages().ShowErrorOwnedFormat(nullptr, kNumberTooWide, kMaxNumberDigits);
      setEntryFocus();
      return false;
    }
  }
  // Done only while no default is set aside; otherwise a second entry would store the first one as
  // the default.
  if (!replace && f.defaultText.empty()) {
    f.defaultText = f.expressionText;
    f.defaultCode = f.code;
    f.defaultLengthLow = f.lengthLow;
    f.defaultDecimals = f.decimals;
  }
  // The constant: a character value between the delimiters it does not
  // hold, so that any text can be entered.
  std::string constant;
  const uint8_t oldLength = f.lengthLow;
  switch (m_mode) {
    case kEntryCharacter: {
      std::string_view d = ConstantDelimiters(m_entry);
      if (d.empty()) d = "''";
      constant = std::string(1, d[0]) + m_entry + d[1];
      // The length counts the delimiters too: Abc becomes 'Abc' and gives 5. It is capped at 255
      // because the field is one byte wide.
      f.lengthLow = uint8_t(std::min<size_t>(constant.size(), 255));
      break;
    }
    case kEntryDate:
      f.lengthLow = uint8_t(std::min<size_t>(m_entry.size(), 255));
      constant = "{" + m_entry + "}";
      break;
    // The time comes from the picker as two-digit parts, as in {3/4/2024 14:05:09}.
    case kEntryDateTime: constant = "{" + m_entry + " " + m_timeText + "}"; break;
    case kEntryLogical: constant = std::string(resourceString(m_logical == 0 ? kStrTrue : kStrFalse)); break;
    default: constant = m_entry; break;
  }
  CompileRequest request;
  request.kind = kCompileParameter;
  request.name = f.name;
  request.text = constant;
  request.field = &f;
  int dependants = 0;
  if (const int error = c.CompileExpression(&request, &dependants)) {
    // lengthLow was changed before compiling, so a refused constant must put the old length back.
    f.lengthLow = oldLength;
    // A date that is none (an impossible day, letters) is named as one.
    if (m_mode == kEntryDate || m_mode == kEntryDateTime)
      m_doc.messages().ShowErrorOwned(nullptr, std::string(resourceString(kStrInvalidDateValue)) + ": " + m_entry);
    else
      ShowCompileError(m_doc, nullptr, error, request.errorPosition, request.culprit.c_str());
    setEntryFocus();
    return false;
  }
  // Read before the commit, so that the earlier state can be restored if the commit marks the
  // document. An entry made just for a run then leaves the modified flag as it was.
  const bool wasModified = m_doc.IsModified();
  c.CommitExpressionEdit(nullptr, &request);
  f.expressionText = constant;
  if (!replace) m_doc.SetModifiedFlag(wasModified);
  if (m_mode == kEntryNumeric) {
    // The value shows with the decimals it was typed with, and the
    // picture widens to hold every digit of it.
    f.decimals = uint8_t(decimalsOfEntry(m_entry));
    // The width only grows: 12.50 needs 4 digits, so a width of 6 stays 6 and a width of 3 becomes
    // 4.
    f.width = std::max(f.width, digitsOfEntry(m_entry, f.decimals));
  }
  m_entry = currentValueText(f);
  f.paramFlags |= kParamEnteredNow;
  // The entry is taken: OK must not take the shown value text again (a
  // number shown with fewer decimals than typed would change).
  m_edited = false;
  // The value is already committed at this point. One that its validation refuses stays current
  // but accept still returns true; the loop in onOK is what keeps the screen from closing with it.
  const bool valid = ValidateParameter(m_doc, nullptr, f);
  if (replace) m_doc.SetModifiedFlag(true);
  fillParameterList();
  if (valid && m_current + 1 < int(m_prompted.size())) ++m_current;
  selectCurrent();
  return true;
}

void ParameterEntryDialog::chooseListEntry(int row) {
  if (row < 0 || row >= rowCount(kIdValueList)) return;
  m_chosen = int(rowData(kIdValueList, row));
  // Stored before the refill, because fillValueList takes m_chosen from listIndex again.
  m_field->listIndex = m_chosen;
  fillValueList();
  m_edited = true;
}

// 4 March 2024 is written as 3/4/2024 when the date order begins with the month and as 4/3/2024
// otherwise, so that the compiler reads back the day that was picked.
void ParameterEntryDialog::pickDate(const DialogDate& d) {
  if (m_mode == kEntryDateTime) readControls();
  char order[8] = {};
  m_doc.composite()->expr().GetDateOrderText(order);
  char text[32];
  if (upper1252(order[0]) == 'M')
    std::snprintf(text, sizeof text, "%d/%d/%d", d.month, d.day, d.year);
  else
    std::snprintf(text, sizeof text, "%d/%d/%d", d.day, d.month, d.year);
  setText(kIdEntry, text);
  m_entry = text;
  m_edited = true;
}

// The lookup dialog over the dynamic list's table; a value chosen there
// (or the last one, when it was left) becomes the entry.
void ParameterEntryDialog::onLookup() {
  // Indexed by the entry mode, so the letters must keep the order of ParameterEntryMode.
  static constexpr char kTypeLetters[] = {'C', 'N', 'D', 'T', 'L'};
  const char type = m_mode >= 0 && m_mode < int(sizeof kTypeLetters) ? kTypeLetters[m_mode] : 'Z';
  // A negative m_chosen turns into a huge size_t and fails this test too.
  if (m_field && (m_field->options2 & kOpt2ValueList) && size_t(m_chosen) < m_list.size()) {
    const ValueListItem& item = m_list[size_t(m_chosen)];
    m_doc.valueListTablePath = item.text3;
    m_doc.valueListFieldName = item.text4;
    m_doc.valueListFieldWidth = item.text5;
  }
  if (RunLookupValueDialog(m_doc, type, m_doc.valueListTablePath, m_doc.valueListFieldName, {}) < 0) return;
  std::string value = m_doc.lookupResultText;
  trimRight(value);
  // A table keeps a number right-aligned in its column: the blanks before
  // it are no part of the value (a text keeps its own).
  if (type != 'C') value.erase(0, std::min(value.find_first_not_of(' '), value.size()));
  setText(kIdEntry, value);
  m_entry = value;
  m_edited = true;
}

void ParameterEntryDialog::onCommand(int id, Notify code) {
  switch (id) {
    case kIdAccept:
      if (code == Notify::Clicked) accept();
      return;
    case kIdEntry: {
      if (code != Notify::Change || m_filling) return;
      readControls();
      if (m_field && (m_field->options2 & kOpt2ValueList) && size_t(m_chosen) < m_list.size() &&
          !m_list[size_t(m_chosen)].extended)
        m_list[size_t(m_chosen)].value = m_entry;
      // The character that breaks the number is taken off the end again: "12a" goes back to "12".
      // A lone sign or point gives 1 and stays, as the start of a number.
      if (m_mode == kEntryNumeric && !m_entry.empty() && isNumericEntry(m_entry) == 0) {
        m_entry.pop_back();
        m_filling = true;
        setText(kIdEntry, m_entry);
        setSel(kIdEntry, int(m_entry.size()), int(m_entry.size()));
        m_filling = false;
      }
      m_edited = true;
      return;
    }
    case kIdTrue:
    case kIdFalse:
      if (code != Notify::Clicked || m_filling) return;
      readControls();
      m_edited = true;
      return;
    case kIdCalendarButton:
      if (code == Notify::Clicked) show(kIdCalendar, true);
      return;
    case kIdLookup:
      if (code == Notify::Clicked) onLookup();
      return;
    default:
      Dialog::onCommand(id, code);
  }
}

intptr_t ParameterEntryDialog::onNotify(int id, const NotifyInfo& info) {
  if (m_filling) return 0;
  if (id == kIdParameters) {
    if (info.code == NotifyCode::Click) {
      // The entry is taken before the switch because selectCurrent reloads the controls. accept
      // may move m_current on its own; the clicked row then overrides that.
      accept();
      if (info.item >= 0 && info.item < int(m_prompted.size())) {
        m_current = info.item;
        m_edited = false;
      }
      selectCurrent();
    } else if (info.code == NotifyCode::DoubleClick && info.item >= 0) {
      m_current = info.item;
      m_edited = false;
      selectCurrent();
    }
  } else if (id == kIdValueList && info.code == NotifyCode::Click) {
    chooseListEntry(info.item);
  } else if (id == kIdCalendar && info.code == NotifyCode::Select) {
    pickDate(date(kIdCalendar));
    show(kIdCalendar, false);
  } else if (id == kIdTime && info.code == NotifyCode::DateChange) {
    readControls();
    m_edited = true;
  }
  return 0;
}

void ParameterEntryDialog::onOK() {
  // A refused entry keeps the screen open: the run must not go on with
  // the value the parameter had.
  if (!accept()) return;
  CKesComposite& c = *m_doc.composite();
  // Covers parameters the user did not visit and values that accept committed although their
  // validation refused them. The first refused one becomes current and the screen stays open.
  for (int i = 0; i < int(m_prompted.size()); ++i) {
    FieldRecord& f = *fieldAt(i);
    if (!ValidateParameter(m_doc, nullptr, f)) {
      m_current = i;
      selectCurrent();
      return;
    }
    // Parameters ahead of a refused one have already been through these two steps when the loop
    // stops, and they go through them again at the next OK.
    if ((f.paramFlags & kParamEnteredNow) && ParameterAffectsData(c, f)) m_doc.DropPendingTempFile();
    if (!f.sqlText.empty()) f.sqlText = ParameterSqlText(c, f);
  }
  endDialog(0);
}

// Entries already taken by accept stay committed in their fields; closing restores only the value
// buffers.
void ParameterEntryDialog::onCancel() { endDialog(-1); }

int RunParameterEntry(CKesDoc& doc) {
  // Without a composite there is nothing to ask, and the answer is the same 0 as for OK.
  if (!doc.composite()) return 0;
  ParameterEntryDialog dlg(doc);
  return dlg.doModal(nullptr);
}

}  // namespace kes
