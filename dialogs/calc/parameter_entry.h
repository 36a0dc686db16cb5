/*
** The parameter value entry screen (template 10138): before a run the
** user enters a value for every prompted parameter. Each entry is turned
** into a constant of the parameter's type, compiled as the parameter's
** expression and checked by its validation; OK checks them all and makes
** the run read its data again where a value changes it.
**
** The answer: 0 OK, -1 Cancel, 1 a parameter cannot be checked (the
** screen said which and closed at once).
*/
#pragma once

#include <string>
#include <vector>

#include "model/field_record.h"
#include "platform/ui/dialog.h"

namespace kes {

class CKesDoc;

// The entry modes, by the parameter's data type.
enum ParameterEntryMode : int {
  kEntryCharacter = 0,
  kEntryNumeric = 1,
  kEntryDate = 2,
  kEntryDateTime = 3,
  kEntryLogical = 4,
};
int ParameterEntryModeOf(const FieldRecord& field);

// The text of the parameter's current value, from its value buffer: the
// formatted value (its display format applies) for a number, logical,
// date, date and time or time; the text itself, its hard spaces shown as
// blanks, for any other type.
std::string FormatParameterValue(CKesDoc& doc, FieldRecord& field, const uint8_t* value);

// A date-and-time value text ("{" and "}" dropped): the date before the
// first blank, and the time of day of the rest in 24 hours.
struct DateTimeEntry {
  std::string date;
  int hour = 0, minute = 0, second = 0;
};
DateTimeEntry SplitDateTimeText(std::string_view text);

// Whether a logical value text reads as True.
bool IsTrueText(std::string_view text);

// The hint of a parameter type (strings 2685 and on): a date's names the
// form the program's short date setting shows and reads, as M/D/YY.
std::string ParameterTypeHint(const CKesDoc& doc, uint32_t stringId);

// The numeric text rule: 0 a character breaks it, 1 it holds no digit
// yet, 2 a complete number.
int isNumericEntry(std::string_view text);

class ParameterEntryDialog : public Dialog {
 public:
  enum : int {
    kIdTrue = 60,
    kIdFalse = 61,
    kIdEntry = 1015,
    kIdInstructions = 1016,
    kIdCalendarButton = 1027,
    kIdParameters = 1241,
    kIdValueList = 1242,
    kIdCaption = 1268,
    kIdAccept = 1280,
    kIdHint = 1281,
    kIdTime = 1283,
    kIdLookup = 1284,
    kIdCalendar = 1290,
  };
  explicit ParameterEntryDialog(CKesDoc& doc);
  ~ParameterEntryDialog() override;

  bool onInitDialog(intptr_t param) override;
  void onCommand(int id, Notify code) override;
  intptr_t onNotify(int id, const NotifyInfo& info) override;
  void onOK() override;
  void onCancel() override;
  void onActivate(bool active) override;

  int current() const { return m_current; }
  int mode() const { return m_mode; }

 private:
  FieldRecord* fieldAt(int position) const;
  void fitColumns();
  void fillParameterList();
  void selectCurrent();
  void showEntryControls();
  void fillValueList();
  void setEntryFocus();
  void readControls();
  // Takes the entry: false when it was refused (the parameter keeps its
  // value and stays current).
  bool accept();
  void chooseListEntry(int row);
  void pickDate(const DialogDate& date);
  void onLookup();
  bool hasDynamicEntry() const;
  std::string currentValueText(FieldRecord& field);

  CKesDoc& m_doc;
  std::vector<int> m_prompted;
  int m_current = 0;
  FieldRecord* m_field = nullptr;
  int m_mode = kEntryCharacter;
  std::string m_entry;
  int m_logical = 0;  // 0 True, 1 False
  std::string m_timeText;
  std::vector<ValueListItem> m_list;
  int m_chosen = 0;
  bool m_edited = false;
  bool m_filling = false;
  bool m_columnsFitted = false;
  int m_result = 0;
  // While the screen is open each prompted parameter's value lives in a
  // buffer of the screen wide enough for any entry; the field's own
  // buffer comes back when it closes and the run computes it again.
  std::vector<std::vector<uint8_t>> m_values;
  std::vector<uint8_t*> m_ownValues;
};

// Runs the screen for the document's prompted parameters.
int RunParameterEntry(CKesDoc& doc);

}  // namespace kes
