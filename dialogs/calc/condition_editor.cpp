/*
** The condition editor (templates DQEdit and DQEdit_UK, the same dialog
** for month-first and day-first documents): one clause of the record
** selection, its connector, parentheses, field, operator and what the
** field is compared to.
**
** The operators offered follow the field's type class; the value controls
** shown follow the operator (a single value, a range or a list; a single
** value and each bound of a range may be another field). OK writes
** the values into the working clause's value text in the literal syntax
** the composite's clause check reads, and keeps the clause only when that
** check accepts it. The dialog is collapsed to its first rows while no
** field or operator is chosen and for the null tests.
**
** The calendar is one month calendar control, hidden until a calendar
** button places it below itself; it serves the date edit that asked last.
*/
#include <QWidget>
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "composite/composite.h"
#include "dialogs/calc/condition_text.h"
#include "dialogs/calc/record_selection.h"
#include "dialogs/fields/select_field.h"
#include "document/kes_doc.h"
#include "expr/criteria_stream.h"
#include "expr/expr_engine.h"
#include "model/field_record.h"
#include "model/table_slot.h"
#include "platform/char_case.h"
#include "platform/edition.h"
#include "platform/ui/dialog.h"
#include "platform/ui/help.h"
#include "platform/ui/qt_host.h"
#include "resources/strings.h"

namespace kes {

namespace {

// Besides naming the controls, these ids are how kValueAreas, kBounds and the handlers refer to
// them, so a new control of the compared-to area also has to go into kComparedToIds or it will not
// be hidden when the operator changes.
constexpr int kIdPrompt = 200, kIdConnector = 201, kIdOpening = 202, kIdField = 1260, kIdChooseField = 1259,
              kIdOperator = 204, kIdClosing = 206, kIdComparedTo = 1092, kIdFieldLabel = 1094,
              kIdOtherField = 1282, kIdChooseOther = 1284, kIdOr = 1159, kIdValueLabel = 1093,
              kIdValue = 1079, kIdTrue = 1080, kIdFalse = 1081, kIdDate = 1301, kIdDateCalendar = 1293,
              kIdFromLabel = 1157, kIdToLabel = 1158, kIdFrom = 1016, kIdTo = 1015, kIdFromDate = 1298,
              kIdFromCalendar = 1297, kIdToDate = 1300, kIdToCalendar = 1299, kIdFromTime = 1288,
              kIdToTime = 1290, kIdDateTime = 1292, kIdList = 1100, kIdAdd = 1027, kIdEdit = 1028,
              kIdDelete = 1029, kIdMonthCalendar = 1400;
// Each bound of a range takes a field as well as a value: its one-line
// field list and choose button, after an "OR".
constexpr int kIdFromField = 1285, kIdChooseFrom = 1286, kIdFromOr = 1287, kIdToField = 1294,
              kIdChooseTo = 1295, kIdToOr = 1296;

constexpr int kHelpTopic = 1045;
constexpr int kValueLimit = 52;
// The limits passed to text() when StoreCondition reads the controls. The parenthesis limit equals
// the 20 characters that the two parenthesis edits take in kControls.
constexpr size_t kValueReadLimit = 53, kDateReadLimit = 99, kParenthesisLimit = 20;

// Several controls share one place: the value edit, the True button and the date edit all start at
// (336, 152), and the list at y 184 lies over the TO row at y 182. They can coexist because
// ConditionOperatorChosen hides the whole area before it shows the controls of one kValueAreas
// row.
constexpr ControlDecl kControls[] = {
    {kIdPrompt, ControlKind::Static, "", 0, 0, 0, QRect(10, 8, 480, 18)},
    {-1, ControlKind::Static, "&Comparison:", 0, 0, 0, QRect(330, 32, 130, 18)},
    {kIdConnector, ControlKind::ComboDropList, "", 0, 0, 0, QRect(10, 52, 60, 24)},
    {-1, ControlKind::Static, "(", 0, 0, 0, QRect(78, 55, 8, 18)},
    {kIdOpening, ControlKind::Edit, "", 0, 0, 20, QRect(88, 52, 40, 24)},
    {kIdField, ControlKind::ListBox, "", 0, 0, 0, QRect(136, 52, 156, 24)},
    {kIdChooseField, ControlKind::PushButton, "...", 0, 0, 0, QRect(296, 52, 28, 24)},
    {kIdOperator, ControlKind::ComboDropList, "", 0, 0, 0, QRect(330, 52, 130, 24)},
    {kIdClosing, ControlKind::Edit, "", 0, 0, 20, QRect(464, 52, 30, 24)},
    {-1, ControlKind::Static, ")", 0, 0, 0, QRect(498, 55, 8, 18)},
    {kIdOk, ControlKind::DefPushButton, "OK", 0, 0, 0, QRect(284, 88, 84, 26)},
    {kIdCancel, ControlKind::PushButton, "Cancel", 0, 0, 0, QRect(374, 88, 84, 26)},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", 0, 0, 0, QRect(464, 88, 84, 26)},
    {kIdComparedTo, ControlKind::Static, "Compared to:", 0, 0, 0, QRect(10, 128, 200, 18)},
    {kIdFieldLabel, ControlKind::Static, "Field", 0, 0, 0, QRect(10, 155, 44, 18)},
    {kIdOtherField, ControlKind::ListBox, "", 0, 0, 0, QRect(58, 152, 156, 24)},
    {kIdChooseOther, ControlKind::PushButton, "...", 0, 0, 0, QRect(218, 152, 28, 24)},
    {kIdOr, ControlKind::Static, "OR", 0, 0, 0, QRect(256, 155, 26, 18)},
    {kIdValueLabel, ControlKind::Static, "Value", 0, 0, 0, QRect(288, 155, 44, 18)},
    {kIdValue, ControlKind::Edit, "", 0, 0, kValueLimit, QRect(336, 152, 164, 24)},
    {kIdTrue, ControlKind::RadioButton, "True", kCtlGroupStart, 0, 0, QRect(336, 152, 60, 24)},
    {kIdFalse, ControlKind::RadioButton, "False", 0, 0, 0, QRect(400, 152, 60, 24)},
    {kIdDate, ControlKind::Edit, "", 0, 0, 0, QRect(336, 152, 132, 24)},
    {kIdDateCalendar, ControlKind::PushButton, "\xBB", 0, 0, 0, QRect(472, 152, 28, 24)},
    {kIdDateTime, ControlKind::DateTimePicker, "", kCtlTimeOnly, 0, 0, QRect(336, 182, 132, 24)},
    {kIdFromLabel, ControlKind::Static, "FROM", 0, 0, 0, QRect(10, 155, 44, 18)},
    {kIdFrom, ControlKind::Edit, "", 0, 0, kValueLimit, QRect(58, 152, 188, 24)},
    {kIdFromDate, ControlKind::Edit, "", 0, 0, 0, QRect(58, 152, 132, 24)},
    {kIdFromCalendar, ControlKind::PushButton, "\xBB", 0, 0, 0, QRect(194, 152, 28, 24)},
    {kIdFromTime, ControlKind::DateTimePicker, "", kCtlTimeOnly, 0, 0, QRect(228, 152, 120, 24)},
    {kIdFromOr, ControlKind::Static, "OR", 0, 0, 0, QRect(356, 155, 26, 18)},
    {kIdFromField, ControlKind::ListBox, "", 0, 0, 0, QRect(384, 152, 132, 24)},
    {kIdChooseFrom, ControlKind::PushButton, "...", 0, 0, 0, QRect(520, 152, 28, 24)},
    {kIdToLabel, ControlKind::Static, "TO", 0, 0, 0, QRect(10, 185, 44, 18)},
    {kIdTo, ControlKind::Edit, "", 0, 0, kValueLimit, QRect(58, 182, 188, 24)},
    {kIdToDate, ControlKind::Edit, "", 0, 0, 0, QRect(58, 182, 132, 24)},
    {kIdToCalendar, ControlKind::PushButton, "\xBB", 0, 0, 0, QRect(194, 182, 28, 24)},
    {kIdToTime, ControlKind::DateTimePicker, "", kCtlTimeOnly, 0, 0, QRect(228, 182, 120, 24)},
    {kIdToOr, ControlKind::Static, "OR", 0, 0, 0, QRect(356, 185, 26, 18)},
    {kIdToField, ControlKind::ListBox, "", 0, 0, 0, QRect(384, 182, 132, 24)},
    {kIdChooseTo, ControlKind::PushButton, "...", 0, 0, 0, QRect(520, 182, 28, 24)},
    {kIdList, ControlKind::ListBox, "", 0, 0, 0, QRect(58, 184, 290, 92)},
    {kIdAdd, ControlKind::PushButton, "Add", 0, 0, 0, QRect(360, 184, 84, 26)},
    {kIdEdit, ControlKind::PushButton, "Edit", 0, 0, 0, QRect(360, 216, 84, 26)},
    {kIdDelete, ControlKind::PushButton, "Delete", 0, 0, 0, QRect(360, 248, 84, 26)},
    // The calendar pop-up: last, so that it lies over the other controls.
    {kIdMonthCalendar, ControlKind::MonthCalendar, "", kCtlHidden, 0, 0, QRect(0, 0, 175, 155)},
};
// The height must leave room for the lowest control, the Delete button, which ends at 248 + 26 =
// 274. It is also the size used when the window reports an empty rectangle on opening.
constexpr QSize kFullSize(560, 290);
// The two templates differ in name alone. The order of a date's parts comes from m_monthFirst at
// run time, not from the controls.
const DialogTemplate kTemplateMonthFirst{"DQEdit", 0, "", kControls, kFullSize};
const DialogTemplate kTemplateDayFirst{"DQEdit_UK", 0, "", kControls, kFullSize};
const DialogTemplateRegistration kRegistrationMonthFirst(kTemplateMonthFirst);
const DialogTemplateRegistration kRegistrationDayFirst(kTemplateDayFirst);

// Every control of the compared-to area.
constexpr int kComparedToIds[] = {
    kIdComparedTo, kIdFieldLabel, kIdOtherField, kIdChooseOther, kIdOr, kIdValueLabel, kIdValue,
    kIdTrue, kIdFalse, kIdDate, kIdDateCalendar, kIdDateTime, kIdFromLabel, kIdFrom, kIdFromDate,
    kIdFromCalendar, kIdFromTime, kIdToLabel, kIdTo, kIdToDate, kIdToCalendar, kIdToTime, kIdList,
    kIdAdd, kIdEdit, kIdDelete, kIdMonthCalendar, kIdFromField, kIdChooseFrom, kIdFromOr, kIdToField,
    kIdChooseTo, kIdToOr,
};

// The controls of each bound of a range: its field list and button, its
// value edit, date edit and time picker.
struct RangeBound {
  // The edit serves numeric and text bounds, the date edit serves date and date-time ones, and the
  // time picker belongs to date-time bounds alone.
  int field, choose, edit, date, time;
};
// The order matters: StoreCondition writes the bounds in this order with a comma between them, and
// loadConditionValues gives the first item to the first entry and the second item to the second.
constexpr RangeBound kBounds[2] = {{kIdFromField, kIdChooseFrom, kIdFrom, kIdFromDate, kIdFromTime},
                                   {kIdToField, kIdChooseTo, kIdTo, kIdToDate, kIdToTime}};

// The bound a control belongs to, or null.
const RangeBound* boundOf(int id) {
  // The labels and calendar buttons are not compared, so they give null. The callers that
  // dereference the result at once pass choose buttons or time pickers, which are in the table.
  for (const RangeBound& b : kBounds)
    if (id == b.field || id == b.choose || id == b.edit || id == b.date || id == b.time) return &b;
  return nullptr;
}

using TC = ConditionTypeClass;

// The operators each type class offers, by edition.
struct OperatorSet {
  TC typeClass;
  // A set that fills all 14 places has no closing zero, as the SQL set for characters shows, so a
  // reader must stop at the end of the array as well as at a zero.
  std::array<uint8_t, 14> sql, xbase;  // zero-ended
};
// The numbers are the operator codes kept in the clause, and their order is the order in the combo
// box. Every Xbase set stops at 10, so a clause with operator 11 to 14 finds no match there and
// FillOperatorCombo resets its operator to 0.
constexpr OperatorSet kOperatorSets[] = {
    {TC::Logical, {1, 2}, {1, 2}},
    {TC::Numeric, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    {TC::Date, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    {TC::DateTime, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    {TC::Time, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    {TC::Memo, {1, 2, 9, 10, 11, 12}, {1, 2, 9, 10}},
    {TC::Character, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
};

// The value controls: time fields take the character ones.
enum class ValueClass { Logical, Date, DateTime, Numeric, Text };
// A range has exactly two bounds, and StoreCondition refuses a list with fewer than two items.
enum class Shape { Single, Range, List };

// Time, memo and character fields all fall to the default and share the plain edits. Code that
// must write or read times differently tests the type class again.
ValueClass valueClassOf(TC t) {
  switch (t) {
    case TC::Logical: return ValueClass::Logical;
    case TC::Date: return ValueClass::Date;
    case TC::DateTime: return ValueClass::DateTime;
    case TC::Numeric: return ValueClass::Numeric;
    default: return ValueClass::Text;
  }
}

// Everything that is neither a range nor a list counts as single, including operator 0 and the
// null tests. Code that shows or stores a value therefore asks isNullTest before it relies on the
// shape.
Shape shapeOf(int op) {
  if (op == kCritInRange || op == kCritNotInRange) return Shape::Range;
  if (op == kCritInList || op == kCritNotInList) return Shape::List;
  return Shape::Single;
}

bool isNullTest(int op) { return op == kCritIsNull || op == kCritIsNotNull; }

// The controls and the prompt of each value class and shape.
struct ValueArea {
  ValueClass valueClass;
  Shape shape;
  uint32_t prompt;
  // Zero leaves the focus where it is.
  int focus;
  // The longest row, the date-time range, has 14 ids, so zeros remain at the end, and the loop
  // that shows the controls skips them.
  std::array<int, 16> ids;  // zero-ended
};
// There is one row for each value class and shape in use; logical fields have the single one
// alone. The list rows borrow the controls of the lower bound as the entry box for a new item,
// which is why the FROM edit, date edit and time picker appear there without their label.
constexpr ValueArea kValueAreas[] = {
    {ValueClass::Logical, Shape::Single, 2654, kIdTrue,
     {kIdFieldLabel, kIdOtherField, kIdChooseOther, kIdOr, kIdValueLabel, kIdTrue, kIdFalse}},
    {ValueClass::Date, Shape::Single, 2657, 0,
     {kIdFieldLabel, kIdOtherField, kIdChooseOther, kIdOr, kIdValueLabel, kIdDate, kIdDateCalendar}},
    {ValueClass::DateTime, Shape::Single, 2660, 0,
     {kIdFieldLabel, kIdOtherField, kIdChooseOther, kIdOr, kIdValueLabel, kIdDate, kIdDateCalendar,
      kIdDateTime}},
    {ValueClass::Numeric, Shape::Single, 2663, kIdValue,
     {kIdFieldLabel, kIdOtherField, kIdChooseOther, kIdOr, kIdValueLabel, kIdValue}},
    {ValueClass::Text, Shape::Single, 2666, kIdValue,
     {kIdFieldLabel, kIdOtherField, kIdChooseOther, kIdOr, kIdValueLabel, kIdValue}},
    {ValueClass::Date, Shape::Range, 2655, 0,
     {kIdFromLabel, kIdToLabel, kIdFromField, kIdChooseFrom, kIdFromOr, kIdToField, kIdChooseTo, kIdToOr, kIdFromDate, kIdFromCalendar, kIdToDate, kIdToCalendar}},
    {ValueClass::DateTime, Shape::Range, 2658, 0,
     {kIdFromLabel, kIdToLabel, kIdFromField, kIdChooseFrom, kIdFromOr, kIdToField, kIdChooseTo, kIdToOr, kIdFromDate, kIdFromCalendar, kIdToDate, kIdToCalendar, kIdFromTime, kIdToTime}},
    {ValueClass::Numeric, Shape::Range, 2661, 0, {kIdFromLabel, kIdToLabel, kIdFromField, kIdChooseFrom, kIdFromOr, kIdToField, kIdChooseTo, kIdToOr, kIdFrom, kIdTo}},
    {ValueClass::Text, Shape::Range, 2664, 0, {kIdFromLabel, kIdToLabel, kIdFromField, kIdChooseFrom, kIdFromOr, kIdToField, kIdChooseTo, kIdToOr, kIdFrom, kIdTo}},
    {ValueClass::Date, Shape::List, 2656, 0, {kIdFromDate, kIdFromCalendar, kIdList, kIdAdd, kIdEdit, kIdDelete}},
    {ValueClass::DateTime, Shape::List, 2659, 0,
     {kIdFromDate, kIdFromCalendar, kIdFromTime, kIdList, kIdAdd, kIdEdit, kIdDelete}},
    {ValueClass::Numeric, Shape::List, 2662, 0, {kIdFrom, kIdList, kIdAdd, kIdEdit, kIdDelete}},
    {ValueClass::Text, Shape::List, 2665, 0, {kIdFrom, kIdList, kIdAdd, kIdEdit, kIdDelete}},
};

// The value edit's prompt by the condition field's type class.
uint32_t valuePromptOf(const FieldRecord* f) {
  // With no field chosen the prompt is the same as for a numeric field.
  if (!f) return 242;
  switch (conditionTypeClass(*f)) {
    case TC::Numeric: return 242;
    case TC::Logical: return 249;
    case TC::Date: return 243;
    case TC::DateTime: return 820;
    case TC::Time: return 819;
    default: return 244;
  }
}

constexpr uint32_t kStrAnd = 118, kStrOr = 223, kStrSelectConnector = 238, kStrParentheses = 239,
                   kStrSelectField = 240, kStrSelectOperator = 241, kStrListPrompt = 2667,
                   kStrSelectFieldName = 2676, kStrNoField = 631, kStrOnlyLeft = 760, kStrOnlyRight = 761,
                   kStrTwoItems = 919, kStrBadCharacter = 788, kStrBadLogical = 789, kStrTooLong = 927;

std::string str(uint32_t id) { return std::string(resourceString(id)); }

// A time as hour:minute:second and AM or PM, the hour on the twelve-hour
// clock, no leading zeros.
std::string twelveHourText(const DialogDate& t) {
  // Hour 0 gives 12, so midnight reads "12:0:0AM", and 13:05:09 reads "1:5:9PM". No blank stands
  // before the mark, which leaves the blank between date and time as the one where a date-time
  // item is split.
  int hour = t.hour % 12;
  if (hour == 0) hour = 12;
  return std::to_string(hour) + ":" + std::to_string(t.minute) + ":" + std::to_string(t.second) +
         (t.hour < 12 ? "AM" : "PM");
}

// Reads "h:m:s" with an optional afternoon mark ("p" or "P" anywhere after
// the numbers); 12 AM is hour 0 and 12 PM hour 12.
DialogDate parseTimeText(std::string_view text) {
  // Parts that are missing stay 0, so "7" reads as 7:00:00. Only the time members are set here;
  // the date members keep their defaults.
  DialogDate t;
  int parts[3] = {0, 0, 0};
  size_t at = 0;
  for (int k = 0; k < 3 && at < text.size(); ++k) {
    while (at < text.size() && text[at] == ' ') ++at;
    // The value is capped at 99 after every digit, so a long run of digits cannot overflow: "1234"
    // goes 1, 12, 99, 99.
    int v = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') v = std::min(v * 10 + (text[at++] - '0'), 99);
    parts[k] = v;
    // Without a colon the numbers end here, and the search for the morning or afternoon mark
    // starts from this position.
    if (at < text.size() && text[at] == ':') ++at;
    else break;
  }
  // Afternoon wins when both letters occur. With no mark the hour is taken on the 24-hour clock,
  // so "13:5:9" stays 13:05:09 while "1:5:9PM" becomes the same time through the addition of 12.
  bool afternoon = text.find_first_of("pP", at) != std::string_view::npos;
  bool morning = !afternoon && text.find_first_of("aA", at) != std::string_view::npos;
  int hour = parts[0];
  if (afternoon && hour < 12) hour += 12;
  if (morning && hour == 12) hour = 0;
  // Out-of-range parts are pulled to the nearest valid value rather than refused: "30:75:10" gives
  // 23:59:10.
  t.hour = std::min(hour, 23);
  t.minute = std::min(parts[1], 59);
  t.second = std::min(parts[2], 59);
  return t;
}

// The items of a values text: each between braces ({...}) or between the
// text's own quote character; a numeric text splits at every comma.
std::vector<std::string> bracedItems(std::string_view text) {
  // Whatever stands outside the braces is skipped, commas included: "{1/2/2024},{3/4/2024}" gives
  // "1/2/2024" and "3/4/2024". A text without an opening brace gives no items.
  std::vector<std::string> out;
  for (size_t at = 0;;) {
    size_t open = text.find('{', at);
    if (open == std::string_view::npos) break;
    size_t close = text.find('}', open + 1);
    // An unclosed brace takes the rest of the text as its item. The next position then lies past
    // the end, which ends the loop.
    if (close == std::string_view::npos) close = text.size();
    out.emplace_back(text.substr(open + 1, close - open - 1));
    at = close + 1;
    if (at >= text.size()) break;
  }
  return out;
}

// Each item of a text list by its own quote character: the editor quotes
// every item for itself, so one list may mix '...' and "..." items.
std::vector<std::string> quotedItems(std::string_view text) {
  // A comma inside quotes belongs to the item: "a,b",'c' gives a,b and c. The quotes themselves
  // are dropped.
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && (text[at] == ',' || text[at] == ' ')) ++at;
    if (at >= text.size()) break;
    const char open = text[at];
    const char close = open == '[' ? ']' : open;
    // An item without a quote runs up to the next comma and keeps its trailing blanks. The
    // position is left on the comma, which the skip at the top of the loop passes over.
    if (open != '"' && open != '\'' && open != '[') {
      size_t comma = text.find(',', at);
      if (comma == std::string_view::npos) comma = text.size();
      out.emplace_back(text.substr(at, comma - at));
      at = comma;
      continue;
    }
    size_t end = text.find(close, at + 1);
    // A missing closing quote makes the rest of the text the last item.
    if (end == std::string_view::npos) end = text.size();
    out.emplace_back(text.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return out;
}

std::vector<std::string> commaItems(std::string_view text) {
  // Unlike the quoted reader this one keeps empty items and blanks: "1,,2" gives "1", "" and "2",
  // and a trailing comma adds an empty last item. An empty text gives no items at all.
  std::vector<std::string> out;
  if (text.empty()) return out;
  for (size_t at = 0;;) {
    size_t comma = text.find(',', at);
    out.emplace_back(text.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  return out;
}

// The two bounds of a range's values text: split at the first comma
// outside a quoted text, braces and brackets, each without outer blanks.
std::vector<std::string> rangeItems(std::string_view text) {
  std::vector<std::string> out;
  // Holds the character that ends the current quoted or bracketed stretch, or 0 outside one. While
  // it is set, commas and other opening characters are plain text.
  char close = 0;
  size_t start = 0;
  for (size_t i = 0; i < text.size() && out.empty(); ++i) {
    const char ch = text[i];
    if (close) {
      if (ch == close) close = 0;
    } else if (ch == '"' || ch == '\'') {
      close = ch;
    } else if (ch == '{' || ch == '[') {
      close = ch == '{' ? '}' : ']';
    } else if (ch == ',') {
      // The loop ends once the first bound is stored, so later commas stay in the second one:
      // "a,b","c" splits after the closing quote of "a,b".
      out.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // At least one item comes back, even for an empty text, and two when a separating comma was
  // found.
  out.emplace_back(text.substr(start));
  for (std::string& item : out) {
    // An item made of blanks alone becomes empty: the first search finds nothing and erases
    // everything, and the second then gives npos, which plus one is 0.
    item.erase(0, item.find_first_not_of(' '));
    item.erase(item.find_last_not_of(' ') + 1);
  }
  return out;
}

// Edits one clause in the caller's state. onInitDialog spreads the working clause over the
// controls, the field and operator handlers decide which controls show, and StoreCondition gathers
// them again on OK. The clause's field and comparedTo follow the choices while the dialog is open;
// its operator, connector, parentheses and value text change only when StoreCondition succeeds.
class ConditionEditorDialog : public Dialog {
 public:
  // The composite must exist, since the constructor dereferences it; RunConditionEditor checks
  // that first. The state is held by reference and has to outlive the dialog.
  ConditionEditorDialog(CKesDoc& doc, RecordSelectionState& state, bool monthFirst)
      : Dialog(monthFirst ? kTemplateMonthFirst : kTemplateDayFirst),
        m_doc(doc),
        m_c(*doc.composite()),
        m_state(state),
        m_clause(state.working) {}

  bool onInitDialog(intptr_t top) override;
  void onCommand(int id, Notify code) override;
  intptr_t onNotify(int id, const NotifyInfo& info) override;
  bool onHelpInfo(int) override {
    showHelpTopic(m_doc.dialogs().HelpFile(), kHelpTopic);
    return true;
  }
  // A refused condition leaves the dialog open, with the message already shown by StoreCondition.
  void onOK() override {
    if (StoreCondition()) endDialog(1);
  }
  void onCancel() override { endDialog(0); }

 private:
  void ConditionFieldChosen(const FieldRecord* f);
  void FillOperatorCombo();
  void ConditionOperatorChosen();
  bool StoreCondition();
  void loadConditionValues();
  void addDateListItem();
  // The document's own status prompt is emptied at the same time, if the document has a callback
  // for it.
  void ShowEditorPrompt(uint32_t id) {
    setText(kIdPrompt, resourceString(id));
    if (m_doc.m_setStatusPrompt) m_doc.m_setStatusPrompt(std::string());
  }
  void ShowValuePrompt() { ShowEditorPrompt(valuePromptOf(m_state.conditionField)); }

  void collapse(bool collapsed);
  void emptyValues();
  void setOneLineField(int id, const FieldRecord* f);
  void chooseComparedTo();
  void emptyComparedTo();
  void chooseBoundField(const RangeBound& b);
  void emptyBoundField(const RangeBound& b);
  // A compared-to field's name as the values text writes it.
  std::string fieldValueText(const FieldRecord& other) const;
  // The field a values item names, or -1 for a value.
  int fieldOfItem(const std::string& item);
  void putDateItem(std::string_view item, int dateId, int timeId, bool withTime);
  bool isDateTimeField() const {
    return m_state.conditionField && conditionTypeClass(*m_state.conditionField) == TC::DateTime;
  }
  void openCalendar(int buttonId);
  void writeDay(const DialogDate& day);
  // A date text re-written in the document's order, without leading zeros.
  std::string reorderDate(std::string_view text) const;
  std::string dateText(int year, int month, int day) const;
  bool quoted(std::string_view text, std::string& out);
  QWidget* window() const { return dialogWindow(*this); }
  // Returns false so that StoreCondition can report and leave in one statement. A focus of 0
  // leaves the focus alone.
  bool error(uint32_t id, int focus = 0) {
    m_doc.messages().ShowErrorOwned(window(), resourceString(id));
    if (focus) setFocus(focus);
    return false;
  }

  CKesDoc& m_doc;
  CKesComposite& m_c;
  RecordSelectionState& m_state;
  CriteriaClause& m_clause;
  bool m_monthFirst = true;
  char m_separator = '/';
  // The window's expanded rectangle, settled once in onInitDialog. collapse works out both heights
  // from it, and openCalendar uses its height as the lower limit for the calendar.
  QRect m_fullRect;
  int m_collapsedHeight = 0;
  bool m_collapsed = false;
  // Stays 0 until a calendar button is pressed, and writeDay does nothing while it is 0.
  int m_calendarFor = 0;  // the date edit the calendar serves
  // While this is set, emptyComparedTo and emptyBoundField return at once, so text the dialog
  // itself puts into an edit cannot remove a field as if the user had typed it.
  bool m_loading = false;  // values being put into the controls
};

// ---- Opening ----

bool ConditionEditorDialog::onInitDialog(intptr_t top) {
  ExprEngine& x = m_c.expr();
  // The date order and separator read below are valid only after this call.
  x.LoadDateOrder();
  // Day-first means an order starting with "d" or with "yd". Everything else counts as
  // month-first, so "mdy" and "ymd" both do. RunConditionEditor picks the template with the same
  // test, and the two have to agree.
  m_monthFirst = x.m_dateOrder[0] != 'd' && !(x.m_dateOrder[0] == 'y' && x.m_dateOrder[1] == 'd');
  m_separator = x.m_dateSeparator ? x.m_dateSeparator : '/';

  QRect r = windowRect();
  if (r.isEmpty()) r = QRect(r.topLeft(), kFullSize);
  moveWindow(r);
  m_doc.dialogs().CenterDialog(*this);
  r = windowRect().isEmpty() ? r : windowRect();
  // A negative top, or an owner that is missing or hidden, leaves the dialog centred. Otherwise
  // only its vertical position follows the caller.
  if (top >= 0 && owner() && owner()->isVisible()) r.moveTop(int(top));
  m_fullRect = r;
  // The collapsed window ends 12 pixels below the Help button. By the template's figures the
  // button's last row is 88 + 26 - 1 = 113, so the height is 126, just short of the "Compared to:"
  // label at 128.
  m_collapsedHeight = controlRect(kIdDialogHelp).bottom() + 1 + 12;
  moveWindow(r);

  setCaption(resourceString(uint32_t(m_state.captionId)));
  limitText(kIdValue, kValueLimit);
  addString(kIdConnector, resourceString(kStrAnd));
  addString(kIdConnector, resourceString(kStrOr));

  // Operator 0 marks a clause not filled in yet, so its field index is not looked at in that case.
  m_state.conditionField =
      m_clause.op && m_clause.field >= 0 ? m_c.FieldByIndex(uint32_t(m_clause.field)) : nullptr;
  m_state.comparedToField = nullptr;
  setOneLineField(kIdField, m_state.conditionField);
  ShowEditorPrompt(m_state.current > 0 ? kStrSelectConnector : kStrSelectField);

  for (int id : kComparedToIds) show(id, false);
  // Row 1 is OR, stored as connector 2; any other value, and a new clause, selects AND in row 0.
  // Where no connector is allowed the combo box is disabled and StoreCondition writes 0.
  if (m_state.connectorAllowed) setCurSel(kIdConnector, m_clause.op == 0 || m_clause.connector != 2 ? 0 : 1);
  else enable(kIdConnector, false);

  if (m_clause.op) {
    // The clause keeps the parentheses as counts: an opening of 2 is shown as "((", and
    // StoreCondition counts the characters back.
    setText(kIdOpening, std::string(m_clause.opening, '('));
    setText(kIdClosing, std::string(m_clause.closing, ')'));
    // Must be set before the combo box is filled, because FillOperatorCombo selects the row
    // matching this code and resets it to 0 when the field's class does not offer it.
    m_state.op = m_clause.op;
    FillOperatorCombo();
    // A range's bounds may hold fields: its values text names them.
    if (!isNullTest(m_clause.op) && (m_clause.comparedTo == -2 || shapeOf(m_clause.op) == Shape::Range))
      loadConditionValues();
    // Without a usable field the dialog waits collapsed, with OK disabled, until
    // ConditionFieldChosen runs.
    if (m_clause.field == -1 || !m_state.conditionField) {
      collapse(true);
      enable(kIdOk, false);
    } else {
      // The stored values have to be loaded by now: for a date-time range this call hides the time
      // picker of each bound whose field list is filled.
      ConditionOperatorChosen();
      enable(kIdOk, true);
    }
  } else {
    collapse(true);
    m_state.op = 0;
    FillOperatorCombo();
    // The value -2 says that the clause is compared to a value and not to a field; a field is
    // given by its index, 0 or more.
    m_clause.comparedTo = -2;
    setText(kIdValue, "");
    enable(kIdOk, false);
  }
  // The focus where the prompt points: the connector, else the field.
  setFocus(m_state.connectorAllowed ? kIdConnector : kIdChooseField);
  return false;
}

void ConditionEditorDialog::collapse(bool collapsed) {
  m_collapsed = collapsed;
  // Starts from the full rectangle and not from the current one, so collapsing twice gives the
  // same height.
  QRect r = m_fullRect;
  if (collapsed) r.setHeight(m_collapsedHeight);
  moveWindow(r);
  // The calendar may reach up into the rows that stay visible, so it has to be hidden explicitly.
  if (collapsed) show(kIdMonthCalendar, false);
}

void ConditionEditorDialog::setOneLineField(int id, const FieldRecord* f) {
  // These list boxes hold one row or none. A count above 0 is how the rest of the dialog knows
  // that a field is chosen, and the row's item data is the field index that StoreCondition reads.
  // A null field just empties the box.
  resetContent(id);
  if (!f) return;
  int row = addString(id, f->name);
  setItemData(id, row, m_c.IndexOfField(f));
  setCurSel(id, row);
}

void ConditionEditorDialog::emptyValues() {
  m_loading = true;
  // The compared-to field list of a single value is not emptied here; the handler of the field
  // button does that itself. The time pickers and the True and False buttons keep their state.
  for (int id : {kIdValue, kIdFrom, kIdTo, kIdDate, kIdFromDate, kIdToDate}) setText(id, "");
  resetContent(kIdList);
  for (const RangeBound& b : kBounds) resetContent(b.field);
  m_loading = false;
}

// ---- The field and the operator ----

void ConditionEditorDialog::ConditionFieldChosen(const FieldRecord* f) {
  const FieldRecord* previous = m_state.conditionField;
  m_state.conditionField = f;
  m_clause.field = m_c.IndexOfField(f);
  // Values entered so far survive a change to another field of the same type class. For another
  // class they would be in the wrong form, so they are dropped together with the compared-to
  // field.
  if (!previous || conditionTypeClass(*previous) != conditionTypeClass(*f)) {
    emptyValues();
    m_clause.comparedTo = -2;
  }
  // Keeps the chosen operator if the new class offers it, or else sets it to 0, and the branch
  // below then collapses the dialog and asks for an operator.
  FillOperatorCombo();
  if (!m_state.op) {
    collapse(true);
    ShowEditorPrompt(kStrSelectOperator);
  } else {
    ConditionOperatorChosen();
  }
  enable(kIdOk, m_state.op != 0);
}

void ConditionEditorDialog::FillOperatorCombo() {
  resetContent(kIdOperator);
  const FieldRecord* f = m_state.conditionField;
  enable(kIdOperator, f != nullptr);
  if (!f) {
    m_state.op = 0;
    return;
  }
  const TC t = conditionTypeClass(*f);
  int selected = -1;
  for (const OperatorSet& s : kOperatorSets) {
    if (s.typeClass != t) continue;
    // Reads the set of the running edition, in table order.
    for (uint8_t op : isXbase() ? s.xbase : s.sql) {
      if (!op) break;
      // The operator names have consecutive string ids: code 1 is string 250 and code 14 is string
      // 263.
      std::string text = str(249u + op);
      int row = addString(kIdOperator, text);
      // The code travels as item data, so ConditionOperatorChosen does not depend on which row an
      // operator has landed in.
      setItemData(kIdOperator, row, op);
      if (op == m_state.op) selected = row;
    }
  }
  // An operator outside the set is forgotten, and the selection of -1 leaves the combo box without
  // a choice.
  if (selected < 0) m_state.op = 0;
  setCurSel(kIdOperator, selected);
}

void ConditionEditorDialog::ConditionOperatorChosen() {
  int row = curSel(kIdOperator);
  // The combo box is the source here: the state's operator is overwritten from the selected row,
  // with 0 for no selection.
  m_state.op = row >= 0 ? int(itemData(kIdOperator, row)) : 0;
  collapse(true);
  enable(kIdOk, true);
  const FieldRecord* f = m_state.conditionField;
  // A null test needs nothing to compare to, so it ends here with the dialog collapsed and OK
  // enabled.
  if (!f || !m_state.op || isNullTest(m_state.op)) return;
  collapse(false);
  // The areas of different operators overlap on the screen, so everything goes first and one row
  // of kValueAreas comes back.
  for (int id : kComparedToIds) show(id, false);
  show(kIdComparedTo, true);
  const ValueClass vc = valueClassOf(conditionTypeClass(*f));
  const Shape shape = shapeOf(m_state.op);
  for (const ValueArea& a : kValueAreas) {
    if (a.valueClass != vc || a.shape != shape) continue;
    for (int id : a.ids)
      if (id) show(id, true);
    // The focus first: the value edit's own prompt gives way to the area's.
    if (a.focus) setFocus(a.focus);
    ShowEditorPrompt(a.prompt);
  }
  // A bound given as a field has no time of its own.
  if (shape == Shape::Range && vc == ValueClass::DateTime)
    for (const RangeBound& b : kBounds) show(b.time, count(b.field) == 0);
  // Brings back a compared-to field when both the stored and the chosen operator take a single
  // operand, so moving from one comparison to another keeps the field. For a date-time field the
  // date text and time picker give way, as the other field supplies both.
  if (shape == Shape::Single && shapeOf(m_clause.op) == Shape::Single && m_clause.comparedTo >= 0) {
    if (const FieldRecord* other = m_c.FieldByIndex(uint32_t(m_clause.comparedTo))) {
      setOneLineField(kIdOtherField, other);
      m_state.comparedToField = other;
      if (vc == ValueClass::DateTime) {
        m_loading = true;
        setText(kIdDate, "");
        m_loading = false;
        show(kIdDateTime, false);
      }
    }
  }
}

// ---- The compared-to field or value ----

void ConditionEditorDialog::chooseComparedTo() {
  SelectFieldRequest request;
  request.title = str(kStrSelectFieldName);
  // The filter reads the state while the selection dialog runs, so it offers fields according to
  // the condition field and operator chosen at this moment.
  request.filter = [this](const FieldRecord& f) { return compareFieldFilter(m_c, m_state, f); };
  int position = RunSelectFieldDialog(m_doc, request, window());
  if (position < 0) return;
  const FieldRecord* other = m_c.FieldByIndex(uint32_t(position));
  if (!other) return;
  setOneLineField(kIdOtherField, other);
  m_state.comparedToField = other;
  // The list box, the state's comparedToField and this index describe the same choice and are
  // changed together; emptyComparedTo undoes all three.
  m_clause.comparedTo = position;
  m_loading = true;
  setText(kIdDate, "");
  setText(kIdValue, "");
  m_loading = false;
  show(kIdDateTime, false);
}

void ConditionEditorDialog::emptyComparedTo() {
  // Called for every typed character that leaves text in the edit, so it returns quickly when
  // there is no field to remove or when the dialog is filling the controls itself.
  if (m_loading || count(kIdOtherField) == 0) return;
  resetContent(kIdOtherField);
  m_state.comparedToField = nullptr;
  m_clause.comparedTo = -2;
  // The time picker was hidden when the field was chosen. It comes back for a single date-time
  // value only, since it is not part of the range and list areas.
  if (m_state.conditionField && conditionTypeClass(*m_state.conditionField) == TC::DateTime &&
      shapeOf(m_state.op) == Shape::Single)
    show(kIdDateTime, true);
}

void ConditionEditorDialog::chooseBoundField(const RangeBound& b) {
  SelectFieldRequest request;
  request.title = str(kStrSelectFieldName);
  request.filter = [this](const FieldRecord& f) { return compareFieldFilter(m_c, m_state, f); };
  int position = RunSelectFieldDialog(m_doc, request, window());
  const FieldRecord* other = position >= 0 ? m_c.FieldByIndex(uint32_t(position)) : nullptr;
  if (!other) return;
  // Unlike a single compared-to field, a bound's field is recorded nowhere but in this one-row
  // list. StoreCondition writes its name into the value text, and fieldOfItem finds it again on
  // loading.
  setOneLineField(b.field, other);
  m_loading = true;
  setText(b.edit, "");
  setText(b.date, "");
  m_loading = false;
  show(b.time, false);
}

void ConditionEditorDialog::emptyBoundField(const RangeBound& b) {
  if (m_loading || count(b.field) == 0) return;
  resetContent(b.field);
  // In a list the lower bound's picker serves the entry box, so this restores it for ranges alone.
  if (isDateTimeField() && shapeOf(m_state.op) == Shape::Range) show(b.time, true);
}

std::string ConditionEditorDialog::fieldValueText(const FieldRecord& other) const {
  // Qualified by its table's alias when another field has the same name.
  std::string out;
  // A slot of 100 or more is not looked up, and the name then stays unqualified.
  const TableSlot* t = other.tableSlot < 100 ? m_c.tableSlot(other.tableSlot) : nullptr;
  bool shared = false;
  // Names are compared without regard to case, and the fields marked as duplicates are left out of
  // the search.
  for (const FieldRecord* g = m_c.firstField(); g && !shared; g = g->nextInList)
    shared = g != &other && !g->isDuplicate() && compareNoCase(g->name, other.name) == 0;
  // With several tables and a shared name ID, a field of table alias ORDERS gets the prefix
  // "ORDERS." in the SQL edition and "ORDERS->" in the Xbase one. The alias is written as it
  // stands; only the field name goes through EscapeName.
  if (m_c.m_tableCount > 1 && shared && t) out += std::string(t->alias) + (isXbase() ? "->" : ".");
  std::string escaped;
  ExprEngine::EscapeName(other.name, escaped);
  return out + escaped;
}

int ConditionEditorDialog::fieldOfItem(const std::string& item) {
  // A brace, quote, bracket, sign, point or digit in front marks a literal, so such items are
  // answered without running the clause check.
  if (item.empty() || std::strchr("{\"'[-+.0123456789", item.front())) return -1;
  // The clause check reads the name as the stored clause is read.
  CriteriaClause probe;
  // A throwaway clause with the same field and a plain equality, so that the check reads the item
  // as a single operand and the working clause stays untouched. Its verdict is ignored; what
  // counts is whether it has left a field index in comparedTo.
  probe.field = m_clause.field;
  probe.op = kCritEqual;
  std::strncpy(probe.values, item.c_str(), sizeof probe.values - 1);
  int code = 0, position = -1;
  m_c.TestCriteriaClause(&probe, &code, &position);
  return probe.comparedTo >= 0 ? probe.comparedTo : -1;
}

// ---- Calendar ----

std::string ConditionEditorDialog::dateText(int year, int month, int day) const {
  // The year comes last in both orders: 5 March 2024 with a slash is "3/5/2024" month-first and
  // "5/3/2024" day-first.
  const int first = m_monthFirst ? month : day, second = m_monthFirst ? day : month;
  return std::to_string(first) + m_separator + std::to_string(second) + m_separator + std::to_string(year);
}

void ConditionEditorDialog::openCalendar(int buttonId) {
  m_calendarFor = buttonId == kIdDateCalendar ? kIdDate : buttonId == kIdFromCalendar ? kIdFromDate : kIdToDate;
  QRect button = controlRect(buttonId);
  // The calendar ends where the button begins. By the template's figures the TO button at x 194
  // puts it at x 19 and y 206; its last row would be 360, past the height of 290, so it moves
  // above the button to y 27.
  QRect cal(QPoint(button.left() - 175, button.bottom() + 1), QSize(175, 155));
  if (cal.left() < 0) cal.moveLeft(0);
  // Below the button it would pass the dialog's lower edge and lose its
  // last weeks: it opens above the button then.
  if (cal.bottom() >= m_fullRect.height()) cal.moveBottom(button.top() - 1);
  // The buttons at y 152 need this: a calendar 155 high that ends at 151 would start at -3.
  if (cal.top() < 0) cal.moveTop(0);
  setControlRect(kIdMonthCalendar, cal);
  show(kIdMonthCalendar, true);
}

void ConditionEditorDialog::writeDay(const DialogDate& day) {
  if (!m_calendarFor) return;
  // A day chosen on the calendar replaces a compared-to field.
  emptyComparedTo();
  if (const RangeBound* b = boundOf(m_calendarFor)) emptyBoundField(*b);
  // Set only after the two calls above, since both return without doing anything while it is set.
  m_loading = true;
  setText(m_calendarFor, dateText(day.year, day.month, day.day));
  m_loading = false;
  show(kIdMonthCalendar, false);
  // The single date edit has a time beside it for date-time fields, and that picker has to be
  // visible once a day is set.
  if (m_calendarFor == kIdDate && m_state.conditionField &&
      conditionTypeClass(*m_state.conditionField) == TC::DateTime)
    show(kIdDateTime, true);
}

std::string ConditionEditorDialog::reorderDate(std::string_view text) const {
  // The stored date is in the document's order already: its parts are
  // only re-written without leading zeros.
  std::string out;
  size_t at = 0;
  // At most three parts are taken: "05/03/2024" becomes "5/3/2024".
  for (int part = 0; part < 3 && at <= text.size(); ++part) {
    size_t end = text.find(m_separator, at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view p = text.substr(at, end - at);
    while (!p.empty() && p.front() == ' ') p.remove_prefix(1);
    while (!p.empty() && p.back() == ' ') p.remove_suffix(1);
    bool number = !p.empty() && std::all_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; });
    // The separator goes in even when the part itself is empty, so the remaining parts keep their
    // positions.
    if (part) out += m_separator;
    // A zero part keeps one digit, so "00" becomes "0".
    if (number) {
      while (p.size() > 1 && p.front() == '0') p.remove_prefix(1);
      out += p;
    } else if (!p.empty()) {
      out += p.front();
    }
    if (end == text.size()) break;
    at = end + 1;
  }
  return out;
}

// ---- The value list ----

void ConditionEditorDialog::addDateListItem() {
  // Serves both the Add button and loadConditionValues, so typed and stored items get the same
  // form, such as "3/5/2024 1:5:9PM". The braces are left off in the list and added by
  // StoreCondition.
  std::string item = text(kIdFromDate, kDateReadLimit);
  if (item.empty()) return;
  // The condition field is dereferenced unchecked; both callers have made sure that one is chosen.
  if (conditionTypeClass(*m_state.conditionField) == TC::DateTime) item += " " + twelveHourText(date(kIdFromTime));
  addString(kIdList, item);
}

// ---- Commands ----

void ConditionEditorDialog::onCommand(int id, Notify code) {
  const bool clicked = code == Notify::Clicked;
  if (code == Notify::SetFocus) {
    switch (id) {
      case kIdConnector: return ShowEditorPrompt(kStrSelectConnector);
      case kIdOpening: case kIdClosing: return ShowEditorPrompt(kStrParentheses);
      case kIdOperator: return ShowEditorPrompt(kStrSelectOperator);
      case kIdList: return ShowEditorPrompt(kStrListPrompt);
      case kIdValue: return ShowValuePrompt();
      default: return;
    }
  }
  // An edit that has become empty does not count as a typed value, so clearing one leaves a chosen
  // field in place.
  if (code == Notify::Change) {
    // A value typed (into the value edit or a date edit) replaces a
    // compared-to field chosen before.
    if ((id == kIdValue || id == kIdDate) && !text(id).empty()) emptyComparedTo();
    // So does a bound typed for a bound's field.
    const RangeBound* b = boundOf(id);
    if (b && (id == b->edit || id == b->date) && !text(id).empty()) emptyBoundField(*b);
    return;
  }
  const bool isDate = m_state.conditionField && (conditionTypeClass(*m_state.conditionField) == TC::Date ||
                                                 conditionTypeClass(*m_state.conditionField) == TC::DateTime);
  switch (id) {
    case kIdChooseField:
      if (clicked) {
        SelectFieldRequest request;
        request.title = str(kStrSelectFieldName);
        request.filter = fieldFilterDefault;
        int position = RunSelectFieldDialog(m_doc, request, window());
        if (const FieldRecord* f = position >= 0 ? m_c.FieldByIndex(uint32_t(position)) : nullptr) {
          // A filled list here would make StoreCondition compare to the old field. If the new
          // field is of the same type class, ConditionOperatorChosen puts the compared-to field
          // back from the clause's index; for another class that index is reset and the list stays
          // empty.
          resetContent(kIdOtherField);
          setOneLineField(kIdField, f);
          ConditionFieldChosen(f);
        }
      }
      return;
    case kIdOperator:
      if (code == Notify::SelChange) ConditionOperatorChosen();
      return;
    case kIdChooseOther:
      if (clicked) chooseComparedTo();
      return;
    case kIdChooseFrom: case kIdChooseTo:
      // Both ids are members of kBounds, so boundOf cannot give null here.
      if (clicked) chooseBoundField(*boundOf(id));
      return;
    case kIdTrue: case kIdFalse:
      if (clicked) emptyComparedTo();
      return;
    case kIdDateCalendar: case kIdFromCalendar: case kIdToCalendar:
      if (clicked) openCalendar(id);
      return;
    case kIdAdd:
      if (!clicked) return;
      if (isDate) return addDateListItem();
      if (!text(kIdFrom).empty()) addString(kIdList, text(kIdFrom, kValueReadLimit));
      setText(kIdFrom, "");
      setFocus(kIdFrom);
      return;
    case kIdEdit: {
      int row = curSel(kIdList);
      if (!clicked || row < 0) return;
      std::string item = itemText(kIdList, row);
      if (isDate) {
        // A date without a time has no blank; the npos then makes substr take the whole item, and
        // the time picker is left as it is.
        size_t blank = item.find(' ');
        setText(kIdFromDate, reorderDate(std::string_view(item).substr(0, blank)));
        if (blank != std::string::npos) setDate(kIdFromTime, parseTimeText(std::string_view(item).substr(blank + 1)));
        return;
      }
      setText(kIdFrom, item);
      deleteString(kIdList, row);
      setFocus(kIdFrom);
      return;
    }
    case kIdDelete:
      if (clicked && curSel(kIdList) >= 0) deleteString(kIdList, curSel(kIdList));
      return;
    case kIdDialogHelp:
      if (clicked) showHelpTopic(m_doc.dialogs().HelpFile(), kHelpTopic);
      return;
    default: Dialog::onCommand(id, code);
  }
}

intptr_t ConditionEditorDialog::onNotify(int id, const NotifyInfo& info) {
  if (id == kIdMonthCalendar && info.code == NotifyCode::Select) writeDay(date(kIdMonthCalendar));
  // A time set by hand replaces a compared-to field too.
  if ((id == kIdDateTime || id == kIdFromTime || id == kIdToTime) && info.code == NotifyCode::DateChange) {
    emptyComparedTo();
    // The FROM picker also serves as entry box for lists, so the shape is tested before a bound's
    // field is removed.
    if (id != kIdDateTime && shapeOf(m_state.op) == Shape::Range) emptyBoundField(*boundOf(id));
  }
  return 0;
}

// ---- Storing ----

// A text value between double quotes, or single ones when it holds a
// double quote; false when it holds both.
bool ConditionEditorDialog::quoted(std::string_view text, std::string& out) {
  // The result is appended, which lets the caller build a list in one string, and nothing is
  // appended on failure. The text it's becomes "it's", and say "hi" becomes 'say "hi"'.
  const bool dq = text.find('"') != std::string_view::npos, sq = text.find('\'') != std::string_view::npos;
  if (dq && sq) return false;
  const char q = dq ? '\'' : '"';
  out += q;
  out += text;
  out += q;
  return true;
}

bool ConditionEditorDialog::StoreCondition() {
  const FieldRecord* f = m_state.conditionField;
  if (!f) return error(kStrNoField);
  std::string open = text(kIdOpening, kParenthesisLimit);
  std::string close = text(kIdClosing, kParenthesisLimit);
  // Anything but the one parenthesis character is refused, blanks included, because only the
  // number of characters is stored.
  if (open.find_first_not_of('(') != std::string::npos) return error(kStrOnlyLeft, kIdOpening);
  if (close.find_first_not_of(')') != std::string::npos) return error(kStrOnlyRight, kIdClosing);

  // All changes go into a copy, so a refusal at any later step, including one by the clause check,
  // leaves the operator and value text of the working clause as they were.
  CriteriaClause clause = m_clause;
  clause.opening = uint8_t(open.size());
  clause.closing = uint8_t(close.size());
  clause.field = m_c.IndexOfField(f);
  // Stored as 0 for no connector, 1 for AND and 2 for OR; a combo box without a selection counts
  // as AND.
  clause.connector = !m_state.connectorAllowed ? 0 : curSel(kIdConnector) == 1 ? 2 : 1;
  clause.op = uint8_t(m_state.op);

  const TC tc = conditionTypeClass(*f);
  const ValueClass vc = valueClassOf(tc);
  const Shape shape = shapeOf(m_state.op);
  auto read = [this](int id) { return text(id, kValueReadLimit); };
  auto readDate = [this](int id) { return text(id, kDateReadLimit); };
  // A time field's value is a literal time in braces, as typed or braced here.
  auto timeItem = [](const std::string& t) { return !t.empty() && t.front() == '{' ? t : "{" + t + "}"; };
  auto textItem = [&](const std::string& t, std::string& out) {
    if (tc == TC::Time) {
      out += timeItem(t);
      return true;
    }
    return quoted(t, out);
  };

  std::string values;
  // Set back to "no field" first; the branch for a chosen field below is the one place here that
  // gives it an index.
  clause.comparedTo = -2;
  if (isNullTest(m_state.op)) {
    // nothing to compare to
  } else if (shape == Shape::Single && count(kIdOtherField) > 0) {
    int position = int(itemData(kIdOtherField, 0));
    const FieldRecord* other = m_c.FieldByIndex(uint32_t(position));
    if (other) {
      // The clause carries a compared-to field twice: by name in the value text and by index in
      // comparedTo.
      values = fieldValueText(*other);
      clause.comparedTo = position;
    }
  } else if (shape == Shape::Single) {
    switch (vc) {
      case ValueClass::Logical:
        if (isChecked(kIdTrue)) values = "true";
        else if (isChecked(kIdFalse)) values = "false";
        else return error(kStrBadLogical);
        break;
      // An empty date edit gives "{}", which loadConditionValues recognises and shows as an empty
      // edit again.
      case ValueClass::Date: values = "{" + readDate(kIdDate) + "}"; break;
      case ValueClass::DateTime:
        values = "{" + readDate(kIdDate) + " " + twelveHourText(date(kIdDateTime)) + "}";
        break;
      // Taken as typed, without a check for digits here; the clause check further down decides.
      case ValueClass::Numeric: values = read(kIdValue); break;
      case ValueClass::Text:
        if (!textItem(read(kIdValue), values)) return error(kStrBadCharacter, kIdValue);
        break;
    }
  } else if (shape == Shape::Range) {
    // Each bound: its field when one is chosen, else its value.
    for (const RangeBound& b : kBounds) {
      // Adds the comma before the second bound only, by comparing the address with the start of
      // the table.
      if (&b != kBounds) values += ',';
      const FieldRecord* other = count(b.field) > 0 ? m_c.FieldByIndex(uint32_t(itemData(b.field, 0))) : nullptr;
      // A bound's field goes in by name and leaves comparedTo alone, so a range can mix a field
      // and a value, as in a bound from {3/5/2024} to a date field.
      if (other) {
        values += fieldValueText(*other);
        continue;
      }
      switch (vc) {
        case ValueClass::Date: values += "{" + readDate(b.date) + "}"; break;
        case ValueClass::DateTime: values += "{" + readDate(b.date) + " " + twelveHourText(date(b.time)) + "}"; break;
        case ValueClass::Numeric: values += read(b.edit); break;
        default:
          if (!textItem(read(b.edit), values)) return error(kStrBadCharacter, b.edit);
          break;
      }
    }
  } else {
    const int n = count(kIdList);
    // Counts rows and not different values, so the same value entered twice passes.
    if (n < 2) return error(kStrTwoItems);
    for (int i = 0; i < n; ++i) {
      if (i) values += ',';
      const std::string item = itemText(kIdList, i);
      if (vc == ValueClass::Date || vc == ValueClass::DateTime) values += "{" + item + "}";
      else if (vc == ValueClass::Numeric) values += item;
      else if (!textItem(item, values)) return error(kStrBadCharacter);
    }
  }
  // The value text has room for 1,325 characters: a longer one is refused
  // whole rather than cut.
  if (values.size() >= kCriteriaValuesSize) return error(kStrTooLong);
  // The size test above leaves at least one byte over, and the zeros written behind the text end
  // it. loadConditionValues relies on that when it reads the array as a plain string.
  std::memcpy(clause.values, values.data(), values.size());
  std::memset(clause.values + values.size(), 0, kCriteriaValuesSize - values.size());

  int code = 0, position = -1;
  if (!m_c.TestCriteriaClause(&clause, &code, &position)) {
    // Codes 24 and 25 are warnings: the message is shown and the clause is kept all the same. Any
    // other code keeps the dialog open.
    if (code != 24 && code != 25) {
      m_doc.messages().ShowErrorOwned(window(), CriteriaErrorMessage(code));
      setFocus(kIdValue);
      return false;
    }
    m_doc.messages().ShowWarningOwned(window(), CriteriaErrorMessage(code));
  }
  m_clause = clause;
  return true;
}

// ---- Stored values back into the controls ----

void ConditionEditorDialog::loadConditionValues() {
  const FieldRecord* f = m_state.conditionField;
  if (!f) return;
  emptyValues();
  // Must follow emptyValues, which clears the flag when it finishes. Every way out below has to
  // clear it again, or typed values would no longer replace a chosen field.
  m_loading = true;
  const std::string_view v = m_clause.values;
  const TC tc = conditionTypeClass(*f);
  const ValueClass vc = valueClassOf(tc);
  // Taken from the stored clause and not from the state, since the value text was written for that
  // operator.
  const Shape shape = shapeOf(m_clause.op);
  if (shape == Shape::Range && vc != ValueClass::Logical) {
    // Each bound is a field or a value of the field's class.
    std::vector<std::string> items = rangeItems(v);
    // A text with no separating comma fills the lower bound and leaves the upper one empty.
    for (size_t k = 0; k < items.size() && k < 2; ++k) {
      const RangeBound& b = kBounds[k];
      const std::string& item = items[k];
      // Tried before any reading as a value, because a field's name could stand in a range of any
      // type class.
      if (const int position = fieldOfItem(item); position >= 0) {
        setOneLineField(b.field, m_c.FieldByIndex(uint32_t(position)));
        continue;
      }
      if (vc == ValueClass::Date || vc == ValueClass::DateTime) {
        if (item != "{}")
          for (const std::string& d : bracedItems(item)) putDateItem(d, b.date, b.time, vc == ValueClass::DateTime);
      } else if (vc == ValueClass::Numeric) {
        setText(b.edit, item);
      } else {
        // Times are written between braces and other texts between quotes, matching what textItem
        // in StoreCondition produces.
        std::vector<std::string> texts = tc == TC::Time ? bracedItems(item) : quotedItems(item);
        if (!texts.empty()) setText(b.edit, texts[0]);
      }
    }
    m_loading = false;
    return;
  }
  switch (vc) {
    case ValueClass::Logical:
      // Any text other than "true", in whatever case, selects False.
      checkRadioButton(kIdTrue, kIdFalse, compareNoCase(std::string(v), "true") == 0 ? kIdTrue : kIdFalse);
      break;
    case ValueClass::Date: case ValueClass::DateTime: {
      if (v == "{}") break;
      const bool withTime = vc == ValueClass::DateTime;
      std::vector<std::string> items = bracedItems(v);
      if (shape == Shape::Single && !items.empty()) putDateItem(items[0], kIdDate, kIdDateTime, withTime);
      if (shape == Shape::List) {
        for (const std::string& item : items) {
          // The entry controls serve as a passage: each item is put into the date edit and time
          // picker and then read back into the list, which gives it the same form as an item added
          // by hand. The date edit is emptied afterwards.
          putDateItem(item, kIdFromDate, kIdFromTime, withTime);
          addDateListItem();
        }
        setText(kIdFromDate, "");
      }
      break;
    }
    case ValueClass::Numeric: {
      if (shape == Shape::Single) {
        setText(kIdValue, v);
        break;
      }
      // Ranges have returned above, so what is not a single value here is a list.
      for (const std::string& item : commaItems(v)) addString(kIdList, item);
      break;
    }
    case ValueClass::Text: {
      // A time field's values are literal times in braces, shown as typed.
      std::vector<std::string> items = tc == TC::Time ? bracedItems(v) : quotedItems(v);
      if (items.empty()) break;
      if (shape == Shape::Single) setText(kIdValue, items[0]);
      else
        for (const std::string& item : items) addString(kIdList, item);
      break;
    }
  }
  m_loading = false;
}

void ConditionEditorDialog::putDateItem(std::string_view item, int dateId, int timeId, bool withTime) {
  // Splits at the first blank, so "03/05/2024 1:5:9PM" gives the date "3/5/2024" and the time
  // 13:05:09. Without a blank the whole item is the date and the picker keeps its time.
  size_t blank = item.find(' ');
  setText(dateId, reorderDate(item.substr(0, blank)));
  if (withTime && blank != std::string_view::npos) setDate(timeId, parseTimeText(item.substr(blank + 1)));
}

}  // namespace

ConditionTypeClass conditionTypeClass(const FieldRecord& f) {
  // The kinds are bits and the first match wins, so the order of the tests decides for a field
  // with several of them: one marked both date and numeric is a date. A field with none of these
  // bits is treated as character.
  if (f.kind & kKindLogical) return TC::Logical;
  if (f.kind & kKindDate) return TC::Date;
  if (f.kind & kKindNumeric) return TC::Numeric;
  if (f.kind & kKindDateTime) return TC::DateTime;
  if (f.kind & kKindTime) return TC::Time;
  if (f.kind & kKindMemo) return TC::Memo;
  return TC::Character;
}

bool CanFilterOnField(const CKesComposite& c, const FieldRecord& f, int lowestTotalLevel) {
  // Fields that neither are totals nor depend on one can be used in any selection.
  if (!(f.kind & kKindOnTotal) && !f.isTotal()) return true;
  // A negative level means that no total may be used at all.
  if (lowestTotalLevel < 0 || !(f.flags & kFlagPreprocessed)) return false;
  const FieldRecord* t = &f;
  // Follows the links from a dependent field to the total behind it. The step count is bounded by
  // the number of fields, so links that form a circle end the search instead of hanging it.
  for (int guard = 0; t && !t->isTotal() && guard <= c.fieldCount(); ++guard)
    t = t->linkedField >= 0 ? c.FieldByIndex(uint32_t(t->linkedField)) : nullptr;
  // The total must reset at exactly the given level; one at any other level is refused, as is a
  // chain that ends without reaching a total.
  return t && t->isTotal() && int(t->resetLevel) == lowestTotalLevel;
}

bool compareFieldFilter(const CKesComposite& c, const RecordSelectionState& state, const FieldRecord& f) {
  const FieldRecord* condition = state.conditionField;
  // A field cannot be compared to itself, and duplicates, record numbers, page numbers and memo
  // fields are not offered.
  if (&f == condition || f.isDuplicate() || (f.kind & (kKindRecno | kKindPageNo)) || f.isMemo()) return false;
  if (f.options & (kOptDoubtfulRelation | kOptCallsQuery)) return false;
  if (!CanFilterOnField(c, f, state.lowestTotalLevel)) return false;
  if (!condition) return false;
  const TC mine = conditionTypeClass(f), theirs = conditionTypeClass(*condition);
  if (mine == theirs) return true;
  const int op = state.op;
  // The one mixed pairing: a memo may be compared to a character field, for the equality and
  // "like" operators and their opposites. The reverse does not hold.
  return theirs == TC::Memo && mine == TC::Character &&
         (op == kCritEqual || op == kCritNotEqual || op == kCritLike || op == kCritNotLike);
}

int RunConditionEditor(CKesDoc& doc, RecordSelectionState& state, QWidget* owner, int top) {
  if (!doc.composite()) return 0;
  ExprEngine& x = doc.composite()->expr();
  // Needed before the dialog exists, because the constructor chooses its template by the date
  // order.
  x.LoadDateOrder();
  const bool monthFirst = x.m_dateOrder[0] != 'd' && !(x.m_dateOrder[0] == 'y' && x.m_dateOrder[1] == 'd');
  ConditionEditorDialog dlg(doc, state, monthFirst);
  // The top position reaches onInitDialog as its argument; a negative one leaves the dialog
  // centred.
  int result = dlg.doModal(owner, top);
  // These pointers matter only while the dialog runs, so the caller's state does not keep them.
  // The field and comparison remain in the working clause as indexes.
  state.conditionField = state.comparedToField = nullptr;
  return result == 1 ? 1 : 0;
}

}  // namespace kes
