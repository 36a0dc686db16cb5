/*
** The parameter field sheet's pages: Name (10137), Value (25477),
** Presentation (25478), and as fourth page Validation (25479) or, with a
** value list, the value-list page (25480); and Select Value Field, which
** lists the fields of a dynamic list's table that have the parameter's
** type. Every page applies the sheet's OK rule after each change it
** handles.
*/
#include "dialogs/calc/parameter_sheet.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

#include "composite/composite.h"
#include "dialogs/calc/parameter_entry.h"
#include "dialogs/fields/link_key_fields.h"
#include "dialogs/fields/param_pictures.h"
#include "document/kes_doc.h"
#include "platform/ui/help.h"
#include "platform/ui/host.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/qt_host.h"
#include "resources/strings.h"

namespace kes {

namespace {

// A type's hint string is kStrTypeHintFirst plus the type's number, so the hint strings must stand
// in the order of kTypeNames: type 1, Numeric, reads string 2686.
constexpr uint32_t kStrNewParameter = 2607, kStrEditParameter = 2600, kStrListHint = 2695, kStrTypeHintFirst = 2685,
                   kStrDbfFilter = 206, kStrValidationTable = 3000;
constexpr int kHelpName = 1176, kHelpValue = 1177, kHelpPresentation = 1178, kHelpValidation = 1179,
              kHelpStaticList = 1180, kHelpDynamicList = 1181, kHelpSelectValueField = 1191;
constexpr const char* kIncorrectNumeric = "Incorrect Numeric value";

// Name page.
constexpr int kIdParamName = 1268, kIdParamCaption = 1273;
// Value page.
constexpr int kIdType = 1186, kIdDefault = 1015, kIdTypeHint = 1271, kIdTrue = 62, kIdFalse = 63,
              kIdCalendarButton = 1027, kIdTimePicker = 1283, kIdReplace = 1185, kIdPrompt = 1187,
              kIdDefineList = 1184, kIdStatic = 60, kIdDynamic = 61, kIdStaticText = 1303, kIdDynamicText = 1302,
              kIdValueCalendar = 1289;
// Presentation and Validation pages.
constexpr int kIdFormat = 1275, kIdEditButton = 1270, kIdInstructions = 1272, kIdValidation = 1015,
              kIdDeleteValidation = 1028, kIdErrorMessage = 1274;
// Value-list page.
constexpr int kIdListGroup = 1304, kIdItems = 1241, kIdMoveUp = 1027, kIdMoveDown = 1030, kIdSetDefault = 1029,
              kIdNewItem = 1033, kIdEditItem = 1270, kIdDeleteItem = 1028, kIdEditorGroup = 1279,
              kIdValueLabel = 1277, kIdItemValue = 1015, kIdDescriptionLabel = 1278, kIdItemDescription = 1016,
              kIdEditorOk = 1034, kIdEditorCancel = 1035, kIdItemCalendarButton = 1283, kIdSecondBitmap = 1284,
              kIdItemTime = 1286, kIdItemCalendar = 1289, kIdTableGroup = 1305, kIdTableButton = 1296,
              kIdClearTable = 1301, kIdValueFieldButton = 1300, kIdClearField = 1308, kIdTableEdit = 1017,
              kIdTableShown = 1019, kIdValueFieldShown = 1018, kIdTableText = 1306;

// These limits stand in the templates below. The default value's edit is the exception: its
// template says 30, but ParameterValuePage::refresh sets another limit for each type.
constexpr int kNameLimit = 30, kCaptionLimit = 100, kTextLimit = 256;

// ---- Templates ---------------------------------------------------------

constexpr ControlDecl kNameControls[] = {
    {-1, ControlKind::Static, "Name:"},
    {kIdParamName, ControlKind::Edit, "", 0, 0, kNameLimit},
    {-1, ControlKind::Static,
     "The maximum length for a Parameter field is 30 characters. Spaces and special symbols except for the "
     "underscore character (_) are not allowed. The first character cannot be a digit (0-9)."},
    {-1, ControlKind::Static, "Display Caption:"},
    {kIdParamCaption, ControlKind::Edit, "", 0, 0, kCaptionLimit},
    {-1, ControlKind::Static,
     "If a display caption is specified, it will be used in place of the field name when the report is run."},
};
// The default value has three forms on this page: an edit, an edit with calendar button and time
// picker, or the True/False pair. They are all declared here, and refresh shows the ones that suit
// the type and the list flag.
constexpr ControlDecl kValueControls[] = {
    {-1, ControlKind::Static, "Data Type:"},
    {kIdType, ControlKind::ComboDropList, ""},
    {-1, ControlKind::Static, "Default Value:", kCtlGroupStart},
    {kIdDefault, ControlKind::Edit, "", 0, 0, 30},
    {kIdCalendarButton, ControlKind::PushButton, "Calendar...", kCtlSameRow},
    {kIdTimePicker, ControlKind::DateTimePicker, "", kCtlTimeOnly | kCtlSameRow},
    {kIdTrue, ControlKind::RadioButton, "True", kCtlGroupStart},
    {kIdFalse, ControlKind::RadioButton, "False", kCtlSameRow},
    {kIdValueCalendar, ControlKind::MonthCalendar, "DateTime", kCtlHidden},
    {kIdTypeHint, ControlKind::Static, "", kCtlGroupStart},
    {kIdReplace, ControlKind::CheckBox, "Replace Default with Runtime Input Value"},
    {kIdPrompt, ControlKind::CheckBox, "Prompt at Runtime"},
    {kIdDefineList, ControlKind::CheckBox, "Define Validation List"},
    {kIdStatic, ControlKind::RadioButton, "Static", kCtlGroupStart},
    {kIdStaticText, ControlKind::Static, "Define a fixed list of available values.", kCtlSameRow},
    {kIdDynamic, ControlKind::RadioButton, "Dynamic"},
    {kIdDynamicText, ControlKind::Static, "Select database table to provide the list of available values.",
     kCtlSameRow},
};
// Control ids are only unique within a page: 1015 is the default value on the Value page, the
// expression on Validation and the item value on the value-list page. A handler must therefore
// work with the ids of its own page.
constexpr ControlDecl kPresentationControls[] = {
    {-1, ControlKind::Static, "Display Format:"},
    {kIdFormat, ControlKind::Edit, "", kCtlReadOnly},
    {kIdEditButton, ControlKind::PushButton, "Edit...", kCtlSameRow},
    {-1, ControlKind::Static,
     "Display Format controls how the Parameter's value will be displayed at runtime and on the report layout."},
    {-1, ControlKind::Static, "Optional Instructions:"},
    {kIdInstructions, ControlKind::MultiEdit, "", 0, 0, kTextLimit},
    {-1, ControlKind::Static,
     "Instructions will appear at Runtime when the Parameter field is selected. You may enter up to 256  "
     "characters. Press CTRL-ENTER to begin a new line within the instruction box."},
};
constexpr ControlDecl kValidationControls[] = {
    {-1, ControlKind::Static, "Optional Validation Expression:"},
    {kIdValidation, ControlKind::Edit, "", kCtlReadOnly},
    {kIdEditButton, ControlKind::PushButton, "Edit...", kCtlSameRow},
    {kIdDeleteValidation, ControlKind::PushButton, "Delete", kCtlSameRow},
    {-1, ControlKind::Static,
     "A validation expression limits the range of values that may be used at runtime for a Parameter's value."},
    {-1, ControlKind::Static, "Optional Error Message:"},
    {kIdErrorMessage, ControlKind::MultiEdit, "", 0, 0, kTextLimit},
    {-1, ControlKind::Static,
     "You may enter a custom error message up to 256 characters that will appear in place of the standard error "
     "if an invalid entry is made. Press CTRL+ENTER to begin a new line."},
};
// Two layouts share this page: the item list with its small editor for a static list, and the
// table and value field controls for a dynamic one. updateButtons shows one set and hides the
// other. The table controls, the calendars and the time picker start hidden.
constexpr ControlDecl kValueListControls[] = {
    {kIdListGroup, ControlKind::Static, "Parameter Value List:"},
    {kIdItems, ControlKind::ListView, ""},
    {kIdMoveUp, ControlKind::PushButton, "Move Up"},
    {kIdMoveDown, ControlKind::PushButton, "Move Down", kCtlSameRow},
    {kIdSetDefault, ControlKind::PushButton, "Set Default", kCtlSameRow},
    {kIdNewItem, ControlKind::PushButton, "New"},
    {kIdEditItem, ControlKind::PushButton, "Edit", kCtlSameRow},
    {kIdDeleteItem, ControlKind::PushButton, "Delete", kCtlSameRow},
    {kIdEditorGroup, ControlKind::Static, ""},
    {kIdValueLabel, ControlKind::Static, "Value:"},
    {kIdItemValue, ControlKind::Edit, "", 0, 0, 254},
    {kIdItemCalendarButton, ControlKind::PushButton, "Calendar...", kCtlSameRow | kCtlHidden},
    {kIdSecondBitmap, ControlKind::PushButton, "", kCtlSameRow | kCtlHidden},
    {kIdItemTime, ControlKind::DateTimePicker, "", kCtlTimeOnly | kCtlSameRow | kCtlHidden},
    {kIdItemCalendar, ControlKind::MonthCalendar, "DateTime", kCtlHidden},
    {kIdDescriptionLabel, ControlKind::Static, "Description:"},
    {kIdItemDescription, ControlKind::Edit, "", 0, 0, 254},
    {kIdEditorOk, ControlKind::PushButton, ""},
    {kIdEditorCancel, ControlKind::PushButton, "Cancel", kCtlSameRow},
    {kIdTableGroup, ControlKind::Static, "Select Validation Table:", kCtlHidden},
    {kIdTableEdit, ControlKind::Edit, "", kCtlHidden, 0, 260},
    {kIdTableShown, ControlKind::Edit, "", kCtlReadOnly | kCtlHidden, 0, 260},
    {kIdTableButton, ControlKind::PushButton, "Table...", kCtlSameRow | kCtlHidden},
    {kIdClearTable, ControlKind::PushButton, "Clear Table", kCtlSameRow | kCtlHidden},
    {kIdValueFieldShown, ControlKind::Edit, "", kCtlReadOnly | kCtlHidden},
    {kIdValueFieldButton, ControlKind::PushButton, "Value Field...", kCtlSameRow | kCtlHidden},
    {kIdClearField, ControlKind::PushButton, "Clear Field", kCtlSameRow | kCtlHidden},
    {kIdTableText, ControlKind::Static,
     "Use the Table button to select the DBF file that will be used to supply the validation list.  Then use the "
     "Value Field button to select the key field from that table.",
     kCtlHidden},
};

const DialogTemplate kNameTemplate{"", 10137, "Name", kNameControls, QSize(470, 300)};
const DialogTemplate kValueTemplate{"", 25477, "Value", kValueControls, QSize(470, 420)};
const DialogTemplate kPresentationTemplate{"", 25478, "Presentation", kPresentationControls, QSize(470, 330)};
// This template and the value-list template carry the same title, so the fourth tab keeps its name
// when one page takes the other's place.
const DialogTemplate kValidationTemplate{"", 25479, "Validation", kValidationControls, QSize(470, 330)};
const DialogTemplate kValueListTemplate{"", 25480, "Validation", kValueListControls, QSize(470, 460)};

// The position in this array is the type's number: refresh selects the combo row by m_state.type,
// and typeChanged stores the chosen row back as the type. Reordering the names would change what a
// choice means, and the type hints follow the same order.
constexpr const char* kTypeNames[] = {"Character", "Numeric", "Date", "DateTime", "Logical"};

// Only the first letter of the date order text counts: 'm' means month first, anything else puts
// the day first. Without a composite there is nothing to ask and month first is assumed.
bool monthFirstDates(CKesDoc& doc) {
  CKesComposite* c = doc.composite();
  if (!c) return true;
  char order[6] = {};
  c->expr().GetDateOrderText(order);
  return order[0] == 'm';
}

// A calendar day as the default edit takes it: m/d/yyyy or d/m/yyyy,
// without leading zeros.
std::string calendarDateText(const DialogDate& d, bool monthFirst) {
  // For 5 March 2024 this gives 3/5/2024 with the month first and 5/3/2024 otherwise.
  char text[32];
  std::snprintf(text, sizeof text, "%d/%d/%d", monthFirst ? d.month : d.day, monthFirst ? d.day : d.month, d.year);
  return text;
}

// A time picker's text: h:mm:ss AM or PM.
std::string pickerTimeText(const DialogDate& d) {
  // Hours 0 and 12 both leave a remainder of 0 and must read 12: 0:05:09 becomes 12:05:09 AM,
  // 12:05:09 becomes 12:05:09 PM and 13:05:09 becomes 1:05:09 PM.
  const int hour12 = d.hour % 12 == 0 ? 12 : d.hour % 12;
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d:%02d %s", hour12, d.minute, d.second, d.hour < 12 ? "AM" : "PM");
  return text;
}

// The value page holds a reference to its sheet, while the sheet holds the page as a member. That
// is why the page's methods that call the sheet are defined after both classes.
class ParameterSheet;

// Base of the five pages. They all hold a reference to one ParameterSheetState and write changes
// into it as they happen, so a page finds the others' current values there and nothing has to be
// passed on when the user switches tabs. The state must outlive the pages.
class ParameterPage : public PropertyPage {
 public:
  ParameterPage(const DialogTemplate& t, CKesDoc& doc, ParameterSheetState& state, int help)
      : PropertyPage(t), m_doc(doc), m_state(state), m_help(help) {}

  void onCommandHelp() override { showHelpTopic(m_doc.dialogs().HelpFile(), uint32_t(helpTopic())); }
  bool onHelpInfo(int) override {
    onCommandHelp();
    return true;
  }

 protected:
  // Virtual because the value-list page serves two kinds of list and picks its topic at the moment
  // help is asked for.
  virtual int helpTopic() const { return m_help; }
  // Sets OK from the shared state alone. Some pages have a stricter condition of their own and
  // must switch OK off after this call, because a later call would overrule them. A page that is
  // not in a sheet does nothing here.
  void applyOkRule() {
    if (sheet()) sheet()->enableOk(m_state.okAllowed());
  }
  // Writes a text into a control only when it differs (a write notifies).
  void putText(int id, const std::string& value) {
    // The comparison also ends a loop: a Change of the default value's edit leads to refresh,
    // which puts the same text back through this method.
    if (text(id) != value) setText(id, value);
  }
  QWidget* window() const { return dialogWindow(*this); }

  CKesDoc& m_doc;
  ParameterSheetState& m_state;
  int m_help;
};

class ParameterNamePage : public ParameterPage {
 public:
  ParameterNamePage(CKesDoc& doc, ParameterSheetState& state) : ParameterPage(kNameTemplate, doc, state, kHelpName) {}

  bool onInitDialog(intptr_t param) override {
    setText(kIdParamName, m_state.name);
    setText(kIdParamCaption, m_state.caption);
    applyOkRule();
    return PropertyPage::onInitDialog(param);
  }
  bool onSetActive() override {
    applyOkRule();
    return true;
  }
  void onCommand(int id, Notify code) override {
    if (code == Notify::Change && id == kIdParamName) {
      m_state.name = text(kIdParamName);
      applyOkRule();
    } else if (code == Notify::Change && id == kIdParamCaption) {
      m_state.caption = text(kIdParamCaption);
    } else {
      PropertyPage::onCommand(id, code);
    }
  }
  // This is the one page that overrides onApply, and it commits the state collected by all pages,
  // not just the name and caption. When the commit fails it returns false and m_pEditField stays
  // as it was. After a success m_pEditField names the committed field, which RunParameterSheet
  // reads once the sheet has closed.
  bool onApply() override {
    if (!commitParameterSheet(m_doc, window(), m_state)) return false;
    m_doc.m_pEditField = m_state.edited;
    return true;
  }
};

class ParameterValuePage : public ParameterPage {
 public:
  ParameterValuePage(CKesDoc& doc, ParameterSheetState& state, ParameterSheet& owner)
      : ParameterPage(kValueTemplate, doc, state, kHelpValue), m_owner(owner) {}

  bool onInitDialog(intptr_t param) override;
  bool onSetActive() override {
    // The value field was picked from the fields that match the parameter's type, so the type
    // stays locked as long as a value field is set.
    enable(kIdType, m_state.valueField.empty());
    refresh();
    return true;
  }
  // Refuses to leave the page while a numeric default is not a complete number. isNumericEntry
  // gives 0 for text that the Change handler cuts back at once and 2 for text that may stay.
  // Anything between is tolerated during typing but stopped here. With a validation list the check
  // is skipped, since the default then comes from the list's default item.
  bool onKillActive() override {
    if (!m_state.listFlag && m_state.type == kParamTypeNumeric && isNumericEntry(m_state.defaultText) != 2) {
      m_doc.messages().ShowErrorOwned(window(), kIncorrectNumeric);
      setFocus(kIdDefault);
      return false;
    }
    return true;
  }
  void onCommand(int id, Notify code) override;
  intptr_t onNotify(int id, const NotifyInfo& info) override;

 private:
  void refresh();
  void fillFromCalendar();
  void typeChanged();

  ParameterSheet& m_owner;
  // True while the page writes its own controls. The writes can raise notifications, and both
  // refresh and onCommand return at once while this is set, so a half-written page is never read
  // back into the state.
  bool m_writing = false;
};

// Shows the display format and the instructions. Unlike the pages that only fill the state, this
// one works on the FieldRecord itself, because the picture text is built from the record and the
// format dialogs change the record.
class ParameterPresentationPage : public ParameterPage {
 public:
  ParameterPresentationPage(CKesDoc& doc, ParameterSheetState& state)
      : ParameterPage(kPresentationTemplate, doc, state, kHelpPresentation) {}

  bool onInitDialog(intptr_t param) override {
    takeDynamicWidth();
    writeControls();
    return PropertyPage::onInitDialog(param);
  }
  bool onSetActive() override {
    takeDynamicWidth();
    writeControls();
    // A table without a value field is an unfinished dynamic list, so OK goes off. This has to
    // follow writeControls, whose applyOkRule would otherwise set OK again.
    if (!m_state.table.empty() && m_state.valueField.empty() && sheet()) sheet()->enableOk(false);
    return true;
  }
  void onCommand(int id, Notify code) override {
    if (id == kIdInstructions && code == Notify::Change) {
      m_state.instructions = text(kIdInstructions);
    } else if (id == kIdEditButton && code == Notify::Clicked) {
      editPicture();
    } else {
      PropertyPage::onCommand(id, code);
    }
  }

 private:
  // A dynamic list's value field sets the width of an edited field.
  void takeDynamicWidth() {
    // The list is the source for these three texts: they are emptied and taken again from the
    // dynamic item, and stay empty when the list holds only static items. Should there be several
    // dynamic items, the last one counts.
    m_state.table.clear();
    m_state.valueField.clear();
    m_state.widthText.clear();
    for (const ValueListItem& item : m_state.list)
      if (isDynamicItem(item)) {
        m_state.table = item.text3;
        m_state.valueField = item.text4;
        m_state.widthText = item.text5;
      }
    FieldRecord* f = m_state.edited;
    // With no field record yet there is nothing to build a picture from, and displayFormat keeps
    // the text it has.
    if (!f) return;
    if (!m_state.valueField.empty()) {
      // The width arrives as text, as the value field picker listed it: "25" becomes 25. An
      // unchanged width writes nothing, so merely opening the page does not mark the field as
      // touched.
      const int width = std::atoi(m_state.widthText.c_str());
      if (f->width != width) {
        f->width = width;
        // editedTouched concerns a field other than the one held in m_state.created. The
        // validation page sets it by the same rule.
        if (f != m_state.created) m_state.editedTouched = true;
      }
    }
    m_state.displayFormat.clear();
    m_doc.BuildFieldPictureText(f, m_state.displayFormat);
  }
  void writeControls() {
    putText(kIdFormat, m_state.displayFormat);
    putText(kIdInstructions, m_state.instructions);
    // The format dialogs need a record, and editPicture commits the definition to get one, so the
    // button waits for a name.
    enable(kIdEditButton, !m_state.name.empty());
    applyOkRule();
  }
  void editPicture() {
    // The definition is committed before a format dialog opens, so that m_state.edited exists and
    // carries the type now chosen on the Value page. If the commit fails no dialog opens and the
    // controls are just written again.
    if (commitParameterDefinition(m_doc, window(), m_state)) {
      FieldRecord* f = m_state.edited;
      m_doc.m_pEditField = f;
      int changed = 0;
      // Each type has its own format dialog. Logical has none and falls to the default, which
      // leaves changed at 0 and the format text as it is.
      switch (m_state.type) {
        case kParamTypeCharacter: changed = RunParamCharFormatDialog(m_doc, *f); break;
        case kParamTypeNumeric: changed = RunParamNumberFormatDialog(m_doc, *f); break;
        case kParamTypeDate: changed = RunParamDateFormatDialog(m_doc, *f); break;
        case kParamTypeDateTime: changed = RunParamDateTimeFormatDialog(m_doc, *f); break;
        default: break;
      }
      if (changed) {
        m_state.displayFormat.clear();
        m_doc.BuildFieldPictureText(f, m_state.displayFormat);
      }
    }
    writeControls();
  }
};

class ParameterValidationPage : public ParameterPage {
 public:
  ParameterValidationPage(CKesDoc& doc, ParameterSheetState& state)
      : ParameterPage(kValidationTemplate, doc, state, kHelpValidation) {}

  bool onInitDialog(intptr_t param) override {
    // A validation text on the field takes precedence over what the state already holds. Trailing
    // blanks are taken off the shown copy only: "X > 0  " is shown as "X > 0" while the record
    // keeps its text.
    if (m_state.edited && !m_state.edited->validationText.empty()) {
      m_state.validation = m_state.edited->validationText;
      while (!m_state.validation.empty() && m_state.validation.back() == ' ') m_state.validation.pop_back();
    }
    writeControls();
    return PropertyPage::onInitDialog(param);
  }
  bool onSetActive() override {
    applyOkRule();
    return true;
  }
  void onCommand(int id, Notify code) override {
    if (id == kIdErrorMessage && code == Notify::Change) {
      m_state.errorMessage = text(kIdErrorMessage);
    } else if (id == kIdEditButton && code == Notify::Clicked) {
      // The expression editor works through the state and leaves its result in the edited record,
      // so the text is fetched back from there. When it reports no success the state stays as it
      // was and the controls are only rewritten.
      if (editParameterValidation(m_doc, window(), m_state) && m_state.edited) {
        m_state.validation = m_state.edited->validationText;
        if (m_state.edited != m_state.created) m_state.editedTouched = true;
      }
      writeControls();
    } else if (id == kIdDeleteValidation && code == Notify::Clicked) {
      // The expression's text and its code are emptied together so that they cannot disagree. The
      // state's text and copyValidation are reset below even when there is no record yet.
      if (FieldRecord* f = m_state.edited) {
        f->validationText.clear();
        f->validationCode.clear();
        if (f != m_state.created) m_state.editedTouched = true;
      }
      m_state.validation.clear();
      m_state.copyValidation = false;
      writeControls();
    } else {
      PropertyPage::onCommand(id, code);
    }
  }

 private:
  void writeControls() {
    putText(kIdValidation, m_state.validation);
    putText(kIdErrorMessage, m_state.errorMessage);
  }
};

// Keeps m_state.list in one of two shapes: any number of static items, or a single dynamic item
// that names a table, a value field and a width. acceptEditor drops a dynamic list before it adds
// a static item, and setDynamicItem drops the static ones. With static items alone, row numbers
// and list positions are the same, which deleteItem, moveItem and Set Default rely on when they
// index the list by m_selection.
class ParameterValueListPage : public ParameterPage {
 public:
  ParameterValueListPage(CKesDoc& doc, ParameterSheetState& state)
      : ParameterPage(kValueListTemplate, doc, state, kHelpStaticList) {}

  bool onInitDialog(intptr_t param) override;
  bool onSetActive() override;
  // On leaving, the default item's value becomes the parameter's default. If no item is marked,
  // defaultText keeps its former value.
  bool onKillActive() override {
    for (const ValueListItem& item : m_state.list)
      if (isDefaultItem(item)) {
        m_state.defaultText = item.value;
        break;
      }
    return true;
  }
  void onCommand(int id, Notify code) override;
  intptr_t onNotify(int id, const NotifyInfo& info) override;

 protected:
  int helpTopic() const override {
    return m_state.listKind == 1 ? kHelpDynamicList : kHelpStaticList;
  }

 private:
  // Both parts are needed: unticking the validation list on the Value page clears listFlag but
  // leaves listKind at 1.
  bool dynamicShown() const { return m_state.listFlag && m_state.listKind == 1; }
  void fill();
  void select();
  void updateButtons();
  void openEditor(int mode);
  void acceptEditor();
  void closeEditor();
  void deleteItem();
  void moveItem(int by);
  void chooseTable();
  void chooseValueField();
  void clearTable();
  void clearField();
  void setDynamicItem();

  // The selected row, or -1 for none. It is tested against the present number of rows before use,
  // since the list can shrink while it is held.
  int m_selection = -1;
  int m_defaultIndex = -1;
  int m_editorMode = 0;  // 0 closed, 1 Edit, 2 New
};

// Owns all five pages as members, although only four are in the sheet at a time. The page left out
// keeps its members and can come back later. The state is held by reference and belongs to the
// caller.
class ParameterSheet : public PropertySheet {
 public:
  ParameterSheet(CKesDoc& doc, ParameterSheetState& state, std::string_view caption)
      : PropertySheet(caption, doc.dialogs().MainWindow()),
        m_state(state),
        m_name(doc, state),
        m_value(doc, state, *this),
        m_presentation(doc, state),
        m_validation(doc, state),
        m_valueList(doc, state) {
    setScriptName("Parameter Field");
    addPage(&m_name);
    addPage(&m_value);
    addPage(&m_presentation);
    // The changing page has to be added last: exchangeFourthPage removes the page at index 3 and
    // appends its replacement.
    addPage(fourthPage());
    hideApplyButton();
    enableOk(state.okAllowed());
  }
  // The list flag changed: the fourth page follows it.
  void exchangeFourthPage() {
    // The caller sets m_state.listFlag first, because fourthPage chooses by it. The new page lands
    // in the same place, since index 3 is the end of the sheet.
    if (pageCount() > 3) removePage(3);
    addPage(fourthPage());
  }

 private:
  PropertyPage* fourthPage() {
    return m_state.listFlag ? static_cast<PropertyPage*>(&m_valueList) : static_cast<PropertyPage*>(&m_validation);
  }

  ParameterSheetState& m_state;
  ParameterNamePage m_name;
  ParameterValuePage m_value;
  ParameterPresentationPage m_presentation;
  ParameterValidationPage m_validation;
  ParameterValueListPage m_valueList;
};

// ---- Value page -------------------------------------------------------------

bool ParameterValuePage::onInitDialog(intptr_t param) {
  resetContent(kIdType);
  for (const char* name : kTypeNames) addString(kIdType, name);
  enable(kIdType);
  show(kIdValueCalendar, false);
  show(kIdTimePicker, false);
  // Refreshed once for the state as loaded and again after the loop, because a dynamic item found
  // there changes listKind, which decides the Static/Dynamic choice and whether the two check
  // boxes below it are enabled.
  refresh();
  for (const ValueListItem& item : m_state.list) {
    if (isDynamicItem(item)) {
      m_state.listKind = 1;
      enable(kIdType, false);
      m_state.table = item.text3;
      m_state.valueField = item.text4;
      m_state.widthText = item.text5;
    }
  }
  refresh();
  return PropertyPage::onInitDialog(param);
}

// Writes the whole page from the state. Handlers change the state first and then call this, so the
// rules on what is visible, enabled and allowed stand in one place. A call that arrives during the
// writing returns at once.
void ParameterValuePage::refresh() {
  if (m_writing) return;
  m_writing = true;
  const bool list = m_state.listFlag != 0;
  const bool logical = !list && m_state.type == kParamTypeLogical;
  for (int id : {kIdStatic, kIdDynamic, kIdStaticText, kIdDynamicText}) {
    enable(id, list);
    show(id, list);
  }
  show(kIdTrue, logical);
  show(kIdFalse, logical);
  show(kIdDefault, !logical && !list);
  setText(kIdTypeHint, ParameterTypeHint(m_doc, list ? kStrListHint : kStrTypeHintFirst + uint32_t(m_state.type)));
  // A logical parameter has just two values and takes no validation list. typeChanged drops an
  // existing list flag to match.
  enable(kIdDefineList, m_state.type != kParamTypeLogical);
  // The limit applies to the stored text as well as to the edit: 254 characters for Character, 20
  // for Logical, 15 for the rest. A numeric text of 18 characters is cut to its first 15 in the
  // state itself a few lines below.
  const int limit = m_state.type == kParamTypeCharacter ? 254 : m_state.type == kParamTypeLogical ? 20 : 15;
  limitText(kIdDefault, limit);
  const bool dated = !list && (m_state.type == kParamTypeDate || m_state.type == kParamTypeDateTime);
  show(kIdCalendarButton, dated);
  show(kIdTimePicker, !list && m_state.type == kParamTypeDateTime);
  // The calendar is only ever hidden here. It opens on a click of its button, so a refresh for a
  // date type leaves an open calendar alone.
  if (!dated) show(kIdValueCalendar, false);

  setCurSel(kIdType, m_state.type);
  if (int(m_state.defaultText.size()) > limit) m_state.defaultText.resize(size_t(limit));
  putText(kIdDefault, m_state.defaultText);
  // The stored flag runs against the wording: 0 stands for True and 1 for False. The click handler
  // stores it the same way.
  checkRadioButton(kIdTrue, kIdFalse, m_state.logical ? kIdFalse : kIdTrue);
  checkButton(kIdDefineList, m_state.listFlag);
  checkButton(kIdReplace, m_state.replaceDefault);
  checkButton(kIdPrompt, m_state.promptAtRuntime);
  checkRadioButton(kIdStatic, kIdDynamic, m_state.listKind ? kIdDynamic : kIdStatic);
  // A dynamic list always prompts and never replaces its default.
  enable(kIdReplace, !(list && m_state.listKind == 1));
  enable(kIdPrompt, !(list && m_state.listKind == 1));
  // Cleared before the OK rule, once the last control has been written. From here on the page's
  // notifications count as user input again.
  m_writing = false;
  applyOkRule();
}

void ParameterValuePage::fillFromCalendar() {
  // The other types have no calendar form, so their default must not be overwritten with a date.
  if (m_state.type != kParamTypeDate && m_state.type != kParamTypeDateTime) return;
  DialogDate day = date(kIdValueCalendar);
  if (day.year == 0) {
    // A calendar that shows nothing yet stands on today.
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    // The C library counts years from 1900 and months from 0: tm_year 124 and tm_mon 2 stand for
    // March 2024.
    day.year = t.tm_year + 1900;
    day.month = t.tm_mon + 1;
    day.day = t.tm_mday;
  }
  m_state.defaultText = calendarDateText(day, monthFirstDates(m_doc));
  // The time is kept apart from the date: defaultText holds the day alone and timeText the time of
  // day.
  if (m_state.type == kParamTypeDateTime) m_state.timeText = pickerTimeText(date(kIdTimePicker));
  refresh();
}

void ParameterValuePage::typeChanged() {
  const int type = curSel(kIdType);
  // A combo without a selection gives -1. Choosing the present type again must not reach the lines
  // below, which would throw away the default and the list.
  if (type < 0 || type == m_state.type) return;
  m_state.type = type;
  // The default was entered in the old type's form and cannot be carried over, and the items of a
  // list in use go for the same reason.
  m_state.defaultText.clear();
  if (m_state.listFlag) m_state.list.clear();
  if (type == kParamTypeLogical && m_state.listFlag) {
    // The flag goes first, since the sheet picks its fourth page by it. The Validation page then
    // takes the place of the value list.
    m_state.listFlag = 0;
    m_owner.exchangeFourthPage();
  }
  refresh();
}

void ParameterValuePage::onCommand(int id, Notify code) {
  if (m_writing) return;
  if (id == kIdType && code == Notify::SelChange) {
    typeChanged();
  } else if (id == kIdDefault && code == Notify::Change) {
    std::string value = text(kIdDefault);
    // Input is checked as it is typed: when the text can no longer become a number, its last
    // character is dropped and the caret is set behind what is left. An empty edit is let through
    // so that the user can clear it. The flag around setText keeps this handler from running again
    // on its own write.
    if (m_state.type == kParamTypeNumeric && !value.empty() && isNumericEntry(value) == 0) {
      // The character just typed goes again.
      value.pop_back();
      m_writing = true;
      setText(kIdDefault, value);
      setSel(kIdDefault, int(value.size()), int(value.size()));
      m_writing = false;
    }
    m_state.defaultText = value;
    refresh();
  } else if (code == Notify::Clicked && (id == kIdTrue || id == kIdFalse)) {
    m_state.logical = id == kIdFalse ? 1 : 0;
  } else if (code == Notify::Clicked && id == kIdReplace) {
    m_state.replaceDefault = isChecked(kIdReplace) ? 1 : 0;
  } else if (code == Notify::Clicked && id == kIdPrompt) {
    m_state.promptAtRuntime = isChecked(kIdPrompt) ? 1 : 0;
  } else if (code == Notify::Clicked && id == kIdDefineList) {
    // The order matters: the flag, then the page that depends on it, then this page's controls.
    // listKind and the items are left alone.
    m_state.listFlag = isChecked(kIdDefineList) ? 1 : 0;
    m_owner.exchangeFourthPage();
    refresh();
  } else if (code == Notify::Clicked && id == kIdStatic) {
    m_state.listKind = 0;
    refresh();
  } else if (code == Notify::Clicked && id == kIdDynamic) {
    // These are the values a dynamic list requires. refresh disables both check boxes, so they
    // have to be set here. Going back to Static enables the boxes again but does not restore their
    // former values.
    m_state.listKind = 1;
    m_state.replaceDefault = 0;
    m_state.promptAtRuntime = 1;
    refresh();
  } else if (code == Notify::Clicked && id == kIdCalendarButton) {
    // An empty default is filled from the calendar's day, or today, before the calendar opens. A
    // default already entered stays until a day is picked.
    if (m_state.defaultText.empty()) fillFromCalendar();
    show(kIdValueCalendar, true);
  } else {
    PropertyPage::onCommand(id, code);
  }
}

intptr_t ParameterValuePage::onNotify(int id, const NotifyInfo& info) {
  if (id == kIdValueCalendar && info.code == NotifyCode::Select) {
    fillFromCalendar();
    show(kIdValueCalendar, false);
  } else if (id == kIdTimePicker && info.code == NotifyCode::DateChange) {
    // The picker's own display is already right, so the time goes straight into the state without
    // a refresh.
    m_state.timeText = pickerTimeText(date(kIdTimePicker));
  }
  return PropertyPage::onNotify(id, info);
}

// ---- Value-list page --------------------------------------------------------

bool ParameterValueListPage::onInitDialog(intptr_t param) {
  // Value and description share the width equally, counting at least 400: a list of 600 gives two
  // columns of 300, a narrower one two of 200.
  const int width = std::max(controlRect(kIdItems).width(), 400);
  insertColumn(kIdItems, 0, "Value", width / 2);
  insertColumn(kIdItems, 1, "Description", width / 2);
  m_defaultIndex = -1;
  // These document fields carry the choice to the Select Value Field dialog and would otherwise
  // still hold that of another parameter. If the list has a dynamic item, the loop at the end sets
  // the table path again.
  m_doc.valueListTablePath.clear();
  m_doc.valueListFieldName.clear();
  m_doc.valueListFieldWidth.clear();
  fill();
  // The first static item starts selected. A dynamic item has no row, so a list that begins with
  // one starts without a selection.
  m_selection = m_state.list.empty() || isDynamicItem(m_state.list.front()) ? -1 : 0;
  select();
  updateButtons();
  for (int id : {kIdItemCalendarButton, kIdSecondBitmap, kIdItemTime, kIdItemCalendar}) show(id, false);
  enable(kIdTableEdit);
  enable(kIdTableButton);
  // These are the settings for a page without a table. The loop below enables Clear Table for a
  // dynamic list, and onSetActive settles the buttons again from the state on each entry.
  enable(kIdClearTable, false);
  enable(kIdClearField, false);
  enable(kIdValueFieldButton, false);
  for (const ValueListItem& item : m_state.list)
    if (isDynamicItem(item)) {
      m_state.listKind = 1;
      m_state.widthText = item.text5;
      m_doc.valueListTablePath = item.text3;
      enable(kIdClearTable, true);
    }
  return PropertyPage::onInitDialog(param);
}

// Rebuilds the rows from m_state.list after each change to the items. A dynamic item gets no row;
// its texts go into the state and the table controls instead.
void ParameterValueListPage::fill() {
  deleteAllRows(kIdItems);
  // Rows are counted apart from list positions because dynamic items are skipped, and each row
  // carries its position as data. If a dynamic item stood before two static ones, rows 0 and 1
  // would carry 1 and 2.
  int row = 0;
  for (size_t i = 0; i < m_state.list.size(); ++i) {
    const ValueListItem& item = m_state.list[i];
    if (isDynamicItem(item)) {
      m_state.table = item.text3;
      m_state.valueField = item.text4;
      m_state.widthText = item.text5;
      putText(kIdTableEdit, item.text3);
      putText(kIdTableShown, item.text3);
      putText(kIdValueFieldShown, item.text4);
      continue;
    }
    // The default item's row is marked before its value, the others
    // carry a blank mark so the values line up.
    insertRow(kIdItems, row, item.value, intptr_t(i));
    setRowText(kIdItems, row, 1, item.description);
    setRowImage(kIdItems, row, isDefaultItem(item) ? kIconRowFine : kIconRowPlain);
    if (isDefaultItem(item)) m_defaultIndex = row;
    ++row;
  }
}

void ParameterValueListPage::select() {
  if (m_selection >= 0 && m_selection < rowCount(kIdItems)) setRowSelected(kIdItems, m_selection, true);
}

// Settles what is visible and enabled from the list kind, the editor mode and the selection.
// Whoever changes one of these calls it afterwards.
void ParameterValueListPage::updateButtons() {
  const int rows = rowCount(kIdItems);
  const bool closed = m_editorMode == 0;
  // While the editor is open the list and its buttons are off, because accepting an edit writes to
  // the selected row. With three rows and the editor closed, row 0 can only move down, row 1 both
  // ways and row 2 only up, since 2 < 3 - 1 fails.
  const bool canEdit = closed && m_selection >= 0 && m_selection < rows;
  const bool canUp = closed && m_selection >= 1;
  const bool canDown = closed && m_selection >= 0 && m_selection < rows - 1;
  const bool dynamic = dynamicShown();
  for (int id : {kIdTableGroup, kIdTableButton, kIdValueFieldButton, kIdClearTable, kIdClearField, kIdTableEdit,
                 kIdValueFieldShown, kIdTableText})
    show(id, dynamic);
  // The read-only table text is hidden here but never shown. Which of the two table edits a
  // dynamic list displays depends on its value field, and onSetActive and the choose and clear
  // methods decide that.
  if (!dynamic) show(kIdTableShown, false);
  for (int id : {kIdListGroup, kIdItems, kIdMoveUp, kIdMoveDown, kIdSetDefault, kIdNewItem, kIdEditItem,
                 kIdDeleteItem, kIdEditorGroup, kIdValueLabel, kIdItemValue, kIdDescriptionLabel,
                 kIdItemDescription, kIdEditorOk, kIdEditorCancel})
    show(id, !dynamic);
  if (dynamic)
    for (int id : {kIdItemCalendarButton, kIdSecondBitmap, kIdItemTime, kIdItemCalendar}) show(id, false);
  const bool selectedIsDefault = canEdit && size_t(m_selection) < m_state.list.size() &&
                                 isDefaultItem(m_state.list[size_t(rowData(kIdItems, m_selection))]);
  enable(kIdEditItem, canEdit);
  enable(kIdDeleteItem, canEdit);
  enable(kIdSetDefault, canEdit && !selectedIsDefault);
  enable(kIdNewItem, closed);
  enable(kIdItems, closed);
  enable(kIdMoveUp, canUp);
  enable(kIdMoveDown, canDown);
  for (int id : {kIdItemValue, kIdItemDescription, kIdEditorOk, kIdEditorCancel}) enable(id, !closed);
  // One button closes the editor in both modes: it reads Accept for a changed item, Add for a new
  // one, and is blank while the editor is closed.
  setText(kIdEditorOk, m_editorMode == 1 ? "Accept" : m_editorMode == 2 ? "Add" : "");
  applyOkRule();
  // A dynamic list needs its value field.
  if (dynamic && m_state.valueField.empty() && sheet()) sheet()->enableOk(false);
}

bool ParameterValueListPage::onSetActive() {
  // Another page may have emptied the list since the last visit, as a change of type on the Value
  // page does.
  if (m_state.list.empty()) m_selection = -1;
  fill();
  select();
  // The OK rule holds on entry too: a static list with items keeps OK.
  updateButtons();
  // There are three cases: no table yet, a table with its value field, and a table still waiting
  // for one. OK stays off for a dynamic list in the first and third. All this follows
  // updateButtons, which shows the editable table text for each dynamic list and would undo the
  // switch to the read-only one.
  if (m_state.table.empty()) {
    enable(kIdTableEdit, true);
    enable(kIdTableButton, true);
    enable(kIdClearTable, false);
    enable(kIdClearField, false);
    enable(kIdValueFieldButton, false);
    if (dynamicShown() && sheet()) sheet()->enableOk(false);
  } else if (!m_state.valueField.empty()) {
    enable(kIdClearField, true);
    enable(kIdClearTable, true);
    show(kIdTableEdit, false);
    if (dynamicShown()) show(kIdTableShown, true);
  } else if (dynamicShown()) {
    show(kIdTableEdit, true);
    show(kIdTableShown, false);
    enable(kIdClearTable, true);
    enable(kIdValueFieldButton, true);
    if (sheet()) sheet()->enableOk(false);
  }
  return true;
}

// Opens the item editor empty for mode 2 or with the selected item for mode 1. The date and time
// controls appear only for the types that use them.
void ParameterValueListPage::openEditor(int mode) {
  m_editorMode = mode;
  setText(kIdEditorGroup, mode == 2 ? "New List Item" : "Edit List Item");
  std::string value, description;
  const bool dated = m_state.type == kParamTypeDate || m_state.type == kParamTypeDateTime;
  if (mode == 1 && m_selection >= 0) {
    const ValueListItem& item = m_state.list[size_t(rowData(kIdItems, m_selection))];
    value = item.value;
    description = item.description;
    // Only the date part goes into the edit: "3/5/2024 1:05:09 PM" becomes "3/5/2024". For a
    // DateTime item acceptEditor appends the picker's time again, so leaving the old time in would
    // double it. A value without a blank is kept whole.
    if (dated) value = value.substr(0, value.find(' '));
  }
  setText(kIdItemValue, value);
  setText(kIdItemDescription, description);
  show(kIdItemCalendarButton, dated);
  show(kIdItemTime, m_state.type == kParamTypeDateTime);
  // Comes before setFocus because it enables the item edits, which are off while the editor is
  // closed.
  updateButtons();
  setFocus(kIdItemValue);
}

// Resets the editor but not the buttons, so both callers follow it with updateButtons. It also
// empties the edits, which is why acceptEditor reads them first.
void ParameterValueListPage::closeEditor() {
  setText(kIdEditorGroup, "");
  m_editorMode = 0;
  setText(kIdItemValue, "");
  setText(kIdItemDescription, "");
  for (int id : {kIdItemCalendarButton, kIdItemTime, kIdItemCalendar}) show(id, false);
}

void ParameterValueListPage::acceptEditor() {
  // A static item replaces a dynamic list.
  if (std::any_of(m_state.list.begin(), m_state.list.end(), isDynamicItem)) {
    m_state.list.clear();
    m_state.table.clear();
    m_state.valueField.clear();
    m_state.widthText.clear();
    for (int id : {kIdTableEdit, kIdTableShown, kIdValueFieldShown}) setText(id, "");
  }
  std::string value = text(kIdItemValue);
  const std::string description = text(kIdItemDescription);
  // A DateTime item is stored as one text, the date and time joined by a blank, which openEditor
  // splits again at the first blank.
  if (m_state.type == kParamTypeDateTime) value += " " + pickerTimeText(date(kIdItemTime));
  if (m_editorMode == 2) {
    ValueListItem item;
    item.value = value;
    item.description = description;
    // The first item of an empty list becomes the default by itself, so a list built up here
    // starts out with one.
    item.kind = m_state.list.empty() ? 1 : 0;
    m_state.list.push_back(item);
    m_selection = int(m_state.list.size()) - 1;
  } else if (m_selection >= 0) {
    ValueListItem& item = m_state.list[size_t(rowData(kIdItems, m_selection))];
    item.value = value;
    item.description = description;
  }
  closeEditor();
  fill();
  select();
  updateButtons();
}

void ParameterValueListPage::deleteItem() {
  if (m_selection < 0 || m_selection >= int(m_state.list.size())) return;
  const bool wasDefault = isDefaultItem(m_state.list[size_t(m_selection)]);
  m_state.list.erase(m_state.list.begin() + m_selection);
  // The selection stays at the same position and so moves on to the next item; after the last item
  // goes it steps back to the new last one, or to -1 when the list is empty. A removed default
  // hands its mark to the item now selected: with A, B, C and B as default, deleting B makes C the
  // default.
  if (m_selection >= int(m_state.list.size())) m_selection = int(m_state.list.size()) - 1;
  if (wasDefault && m_selection >= 0) m_state.list[size_t(m_selection)].kind = 1;
  fill();
  select();
  updateButtons();
}

void ParameterValueListPage::moveItem(int by) {
  const int to = m_selection + by;
  if (m_selection < 0 || to < 0 || to >= int(m_state.list.size())) return;
  // The default mark is part of the item and travels with it, so a move never changes which value
  // is the default.
  std::swap(m_state.list[size_t(m_selection)], m_state.list[size_t(to)]);
  m_selection = to;
  fill();
  select();
  updateButtons();
}

// Replaces the whole list with one dynamic item, which fill and the other pages read back from the
// same three texts. Callers must set valueField and widthText first. The path comes from the
// document's copy, which every change of the table keeps up to date.
void ParameterValueListPage::setDynamicItem() {
  m_state.list.clear();
  ValueListItem d;
  d.extended = 1;
  d.text3 = m_doc.valueListTablePath;
  d.text4 = m_state.valueField;
  d.text5 = m_state.widthText;
  m_state.list.push_back(d);
}

void ParameterValueListPage::chooseTable() {
  const bool chosen = m_doc.fileDialogs().PromptOpenFileName(window(), nullptr, m_doc.m_settings.lookupDir,
                                                             kStrDbfFilter, "DBF", kStrValidationTable,
                                                             kHelpValidation) != 0;
  if (chosen) {
    const std::string path = m_doc.fileDialogs().ChosenPath();
    // The value field and its width belong to the former table, so they go when a new one is
    // chosen. OK stays off until a field of the new table is picked. Cancelling the file dialog
    // changes nothing.
    m_state.widthText.clear();
    m_state.table = path;
    m_state.valueField.clear();
    setText(kIdTableEdit, path);
    setText(kIdTableShown, path);
    setText(kIdValueFieldShown, "");
    m_doc.valueListTablePath = path;
    show(kIdTableEdit, true);
    enable(kIdTableEdit, true);
    show(kIdTableShown, false);
    enable(kIdClearTable, true);
    enable(kIdValueFieldButton, true);
    enable(kIdClearField, false);
    if (sheet()) sheet()->enableOk(false);
  }
  setFocus(kIdTableEdit);
}

void ParameterValueListPage::clearTable() {
  m_state.widthText.clear();
  m_state.table.clear();
  m_state.valueField.clear();
  m_doc.valueListTablePath.clear();
  for (int id : {kIdTableEdit, kIdTableShown, kIdValueFieldShown}) setText(id, "");
  // The table was the list's one source of values, so the list goes with it and the page is back
  // at the state without a table.
  m_state.list.clear();
  show(kIdTableEdit, true);
  enable(kIdTableEdit, true);
  show(kIdTableShown, false);
  enable(kIdTableButton, true);
  enable(kIdClearTable, false);
  enable(kIdClearField, false);
  enable(kIdValueFieldButton, false);
  if (sheet()) sheet()->enableOk(false);
}

void ParameterValueListPage::chooseValueField() {
  std::string name, length;
  // Any result but 0 means that no field was picked, and everything stays as it was.
  if (RunSelectValueFieldDialog(m_doc, parameterTypeLetter(m_state.type), name, length) != 0) return;
  m_state.valueField = name;
  m_state.widthText = length;
  m_doc.valueListFieldName = name;
  m_doc.valueListFieldWidth = length;
  setText(kIdValueFieldShown, name);
  show(kIdTableEdit, false);
  show(kIdTableShown, true);
  enable(kIdClearField, true);
  enable(kIdValueFieldButton, false);
  // Called once the field name and width are in the state, since it copies them into the item.
  // From here on the list itself carries the choice.
  setDynamicItem();
  enable(kIdTableEdit, false);
  applyOkRule();
}

// Takes back the value field but keeps the table, so another field of it can be chosen. The list
// item is written again with the table path alone.
void ParameterValueListPage::clearField() {
  m_state.valueField.clear();
  m_state.widthText.clear();
  m_doc.valueListFieldName.clear();
  m_doc.valueListFieldWidth.clear();
  setText(kIdValueFieldShown, "");
  show(kIdTableEdit, true);
  show(kIdTableShown, false);
  enable(kIdClearField, false);
  enable(kIdValueFieldButton, true);
  enable(kIdTableButton, true);
  setDynamicItem();
  enable(kIdTableEdit, true);
  if (sheet()) sheet()->enableOk(false);
}

void ParameterValueListPage::onCommand(int id, Notify code) {
  // A path can also be typed. Each change goes to the state, the document's copy for the field
  // picker and the read-only edit, and the value field button is enabled only while there is a
  // path.
  if (id == kIdTableEdit && code == Notify::Change) {
    m_state.table = text(kIdTableEdit);
    m_doc.valueListTablePath = m_state.table;
    putText(kIdTableShown, m_state.table);
    enable(kIdValueFieldButton, !m_state.table.empty());
    return;
  }
  if (id == kIdItemValue && code == Notify::Change && m_state.type == kParamTypeNumeric) {
    std::string value = text(kIdItemValue);
    if (!value.empty() && isNumericEntry(value) == 0) {
      value.pop_back();
      setText(kIdItemValue, value);
      setSel(kIdItemValue, int(value.size()), int(value.size()));
    }
    return;
  }
  if (code != Notify::Clicked) {
    PropertyPage::onCommand(id, code);
    return;
  }
  switch (id) {
    case kIdNewItem: openEditor(2); break;
    case kIdEditItem:
      if (m_selection >= 0) openEditor(1);
      break;
    case kIdEditorOk: acceptEditor(); break;
    case kIdEditorCancel:
      closeEditor();
      updateButtons();
      break;
    case kIdDeleteItem: deleteItem(); break;
    case kIdMoveUp: moveItem(-1); break;
    case kIdMoveDown: moveItem(1); break;
    case kIdSetDefault:
      if (m_selection >= 0) {
        // All marks are cleared before one is set, so the list never ends up with two defaults.
        for (ValueListItem& item : m_state.list) item.kind = 0;
        m_state.list[size_t(m_selection)].kind = 1;
        fill();
        select();
        updateButtons();
      }
      break;
    case kIdItemCalendarButton: show(kIdItemCalendar, true); break;
    case kIdTableButton: chooseTable(); break;
    case kIdClearTable: clearTable(); break;
    case kIdValueFieldButton: chooseValueField(); break;
    case kIdClearField: clearField(); break;
    default: PropertyPage::onCommand(id, code); break;
  }
}

intptr_t ParameterValueListPage::onNotify(int id, const NotifyInfo& info) {
  // Only rows becoming selected count. While the editor is open the selection is held, because
  // acceptEditor writes to the row m_selection names.
  if (id == kIdItems && info.code == NotifyCode::ItemChanged && info.selected && m_editorMode == 0) {
    m_selection = info.item;
    updateButtons();
  } else if (id == kIdItemCalendar && info.code == NotifyCode::Select) {
    setText(kIdItemValue, calendarDateText(date(kIdItemCalendar), monthFirstDates(m_doc)));
    show(kIdItemCalendar, false);
  }
  return PropertyPage::onNotify(id, info);
}

// ---- Select Value Field -----------------------------------------------------

class SelectValueFieldDialog final : public Dialog {
 public:
  using C = InsertFieldControls;

  // Borrows the template of the Insert Database Field window and sets its own caption. The letter
  // is handed to the list's filling so that it offers fields of the parameter's type.
  SelectValueFieldDialog(CKesDoc& doc, char letter) : Dialog(kInsertDatabaseFieldTemplate), m_doc(doc), m_letter(letter) {}

  std::string m_name, m_length;

  bool onInitDialog(intptr_t) override {
    setCaption("Select Value Field");
    if (!FillDbfFieldPicker(m_doc, *this, m_doc.valueListTablePath, m_letter)) return false;
    m_rowCount = rowCount(C::kIdList);
    enable(C::kIdInsert, false);
    return true;
  }
  intptr_t onNotify(int id, const NotifyInfo& info) override {
    if (id != C::kIdList) return Dialog::onNotify(id, info);
    if (info.code == NotifyCode::ItemChanged) {
      if (info.selected) m_selected = info.item;
      else if (info.item == m_selected) m_selected = -1;
      enable(C::kIdInsert, m_selected >= 0);
    } else if (info.code == NotifyCode::DoubleClick && info.item >= 0) {
      // onOK takes the row from m_selected, so a double click on another row selects that row
      // first.
      if (info.item != m_selected) userSelectRow(C::kIdList, info.item);
      onOK();
    }
    return 0;
  }
  void onCommand(int id, Notify code) override {
    if (id == C::kIdHelp) {
      showHelpTopic(m_doc.dialogs().HelpFile(), kHelpSelectValueField);
      return;
    }
    Dialog::onCommand(id, code);
  }
  void onOK() override {
    // Without a selected row the dialog stays open.
    if (m_selected < 0) return;
    m_name = rowText(C::kIdList, m_selected, 0);
    m_length = rowText(C::kIdList, m_selected, 2);
    // 0 reports success here, unlike the parameter sheet, which ends with kIdOk.
    endDialog(0);
  }

 private:
  CKesDoc& m_doc;
  char m_letter;
  int m_selected = -1;
  int m_rowCount = 0;
};

}  // namespace

// Lists the fields of the table in doc.valueListTablePath, which the caller must have set. Returns
// 0 with the field's name and its length as text, or -1, in which case name and length are not
// written.
int RunSelectValueFieldDialog(CKesDoc& doc, char typeLetter, std::string& name, std::string& length) {
  SelectValueFieldDialog dlg(doc, typeLetter);
  doc.dialogs().BeginModalDialog();
  const int result = dlg.doModal(doc.dialogs().MainWindow());
  doc.dialogs().EndModalDialog();
  if (result != 0) return -1;
  name = dlg.m_name;
  length = dlg.m_length;
  doc.pickedFieldName = name;
  return 0;
}

// Returns 1 when the sheet was closed with OK and 0 when it was cancelled or there is no
// composite. A null field makes a new parameter. The state is declared before the sheet because
// the sheet and its pages refer to it until they are destroyed.
int RunParameterSheet(CKesDoc& doc, FieldRecord* field, bool copy) {
  if (!doc.composite()) return 0;
  ParameterSheetState state;
  LoadParameterSheetState(doc, state, field, copy);
  ParameterSheet sheet(doc, state, resourceString(field ? kStrEditParameter : kStrNewParameter));
  doc.dialogs().BeginModalDialog();
  const int result = sheet.doModal();
  doc.dialogs().EndModalDialog();
  if (result == kIdOk) {
    // A parameter made or renamed: an open Insert Field window lists it.
    const FieldRecord* made = doc.m_pEditField ? doc.m_pEditField : field;
    // The record the commit left in m_pEditField comes first, and the field passed in serves as
    // fallback. With neither, -1 is passed as the index.
    doc.dialogs().NotifyFieldList(made ? doc.composite()->IndexOfField(made) : -1);
    return 1;
  }
  // Cancelling takes more than dropping the state: the format and expression dialogs and the width
  // of a dynamic list may already have changed records while the sheet was open.
  UndoParameterSheet(doc, state);
  return 0;
}

}  // namespace kes
