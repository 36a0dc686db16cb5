/*
** The total field sheet's pages: Name (10116), Target/Type (10117), Reset
** (10119), and outside Auto Total Accumulation (10120), Processing
** (10121) and Condition (10122). Every page shows the summary (1017),
** rebuilt after each change, and applies one OK rule: a name and a
** target (or Auto Total), or an Auto Total over several fields.
*/
#include "dialogs/calc/total_sheet.h"

#include <string>

#include "composite/composite.h"
#include "dialogs/calc/expression_editor.h"
#include "dialogs/fields/select_field.h"
#include "resources/message_format.h"
#include "model/band_line.h"
#include "model/field_record.h"
#include "platform/edition.h"
#include "platform/ui/help.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/qt_host.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr uint32_t kStrNewTotal = 82, kStrEditTotal = 83, kStrAutoTotal = 2677, kStrAutoTotalName = 614,
                   kStrSelectTarget = 2678, kStrProcessingNote = 2696;
constexpr int kHelpSelectTarget = 1169;

constexpr int kIdSummary = 1017;
constexpr int kIdName = 1268, kIdComment = 1016;
constexpr int kIdTarget = 1015, kIdTargetText = 1236, kIdChooseTarget = 1027;
// Radios are numbered from here on the pages that have them, so a choice is the id minus this: 63
// on the Target/Type page is 3, Minimum.
constexpr int kIdFirstRadio = 60;
constexpr int kIdProcessingNote = 1298;
// The group box that frames a page's radio buttons.
constexpr int kIdOptionBox = -2;
// Shares 1015 with kIdTarget, and can do so because the two controls are on different pages.
constexpr int kIdCondition = 1015, kIdEditCondition = 1270, kIdDeleteCondition = 1028;
constexpr int kNameLimit = 30, kCommentLimit = 100;

// Indexed by the total's type, so the order must match the type constants and radios 60 to 66 of
// the Target/Type page.
constexpr const char* kTypeSummary[] = {"Count", "Sum", "Average", "Minimum", "Maximum", "Std Deviation", "Variance"};

// ---- Templates ---------------------------------------------------------

constexpr ControlDecl kNameControls[] = {
    {-1, ControlKind::Static, "Total Field Name:"},
    {kIdName, ControlKind::Edit, "", 0, 0, kNameLimit},
    {-1, ControlKind::Static, "Comment:"},
    {kIdComment, ControlKind::Edit, "", 0, 0, kCommentLimit},
    {-1, ControlKind::Static, "Expression:"},
    {kIdSummary, ControlKind::MultiEdit, "", kCtlReadOnly},
};
constexpr ControlDecl kTargetControls[] = {
    {-1, ControlKind::Static, "Target Field:"},
    {kIdTarget, ControlKind::Edit, "", kCtlReadOnly},
    {kIdChooseTarget, ControlKind::PushButton, "...", kCtlSameRow},
    {kIdTargetText, ControlKind::Static, ""},
    {kIdOptionBox, ControlKind::GroupBox, "Type"},
    {60, ControlKind::RadioButton, "Count", kCtlGroupStart, kIdOptionBox},
    {61, ControlKind::RadioButton, "Sum", 0, kIdOptionBox},
    {62, ControlKind::RadioButton, "Average", 0, kIdOptionBox},
    {63, ControlKind::RadioButton, "Minimum", 0, kIdOptionBox},
    {64, ControlKind::RadioButton, "Maximum", 0, kIdOptionBox},
    {65, ControlKind::RadioButton, "Std. Deviation", 0, kIdOptionBox},
    {66, ControlKind::RadioButton, "Variance", 0, kIdOptionBox},
    {-1, ControlKind::Static, "Expression:", kCtlGroupStart},
    {kIdSummary, ControlKind::MultiEdit, "", kCtlReadOnly},
};
// Radio order is the reset choice: 0 grand total, 1 page, 2 to 9 the groups. ResetCodeOfChoice and
// ResetChoiceOfCode rely on it.
constexpr ControlDecl kResetControls[] = {
    {kIdOptionBox, ControlKind::GroupBox, "Reset"},
    {60, ControlKind::RadioButton, "Grand Total", kCtlGroupStart, kIdOptionBox},
    {61, ControlKind::RadioButton, "PageTotal", 0, kIdOptionBox},
    {62, ControlKind::RadioButton, "Group 1", 0, kIdOptionBox},
    {63, ControlKind::RadioButton, "Group 2", 0, kIdOptionBox},
    {64, ControlKind::RadioButton, "Group 3", 0, kIdOptionBox},
    {65, ControlKind::RadioButton, "Group 4", 0, kIdOptionBox},
    {66, ControlKind::RadioButton, "Group 5", 0, kIdOptionBox},
    {67, ControlKind::RadioButton, "Group 6", 0, kIdOptionBox},
    {68, ControlKind::RadioButton, "Group 7", 0, kIdOptionBox},
    {69, ControlKind::RadioButton, "Group 8", 0, kIdOptionBox},
    {-1, ControlKind::Static, "Expression:", kCtlGroupStart},
    {kIdSummary, ControlKind::MultiEdit, "", kCtlReadOnly},
};
// Radio order is the accumulation choice: 0 automatic, 1 every composite, 2 to 9 the groups, 10
// once per page. The groups sit at the same numbers as on the Reset page, so both pages caption
// them from 62.
constexpr ControlDecl kAccumulationControls[] = {
    {kIdOptionBox, ControlKind::GroupBox, "Accumulate"},
    {60, ControlKind::RadioButton, "Automatic", kCtlGroupStart, kIdOptionBox},
    {61, ControlKind::RadioButton, "Every Composite", 0, kIdOptionBox},
    {62, ControlKind::RadioButton, "Group 1", 0, kIdOptionBox},
    {63, ControlKind::RadioButton, "Group 2", 0, kIdOptionBox},
    {64, ControlKind::RadioButton, "Group 3", 0, kIdOptionBox},
    {65, ControlKind::RadioButton, "Group 4", 0, kIdOptionBox},
    {66, ControlKind::RadioButton, "Group 5", 0, kIdOptionBox},
    {67, ControlKind::RadioButton, "Group 6", 0, kIdOptionBox},
    {68, ControlKind::RadioButton, "Group 7", 0, kIdOptionBox},
    {69, ControlKind::RadioButton, "Group 8", 0, kIdOptionBox},
    {70, ControlKind::RadioButton, "Once per Page", 0, kIdOptionBox},
    {-1, ControlKind::Static, "Expression:", kCtlGroupStart},
    {kIdSummary, ControlKind::MultiEdit, "", kCtlReadOnly},
};
constexpr ControlDecl kProcessingControls[] = {
    {kIdOptionBox, ControlKind::GroupBox, "Processing"},
    {60, ControlKind::RadioButton, "Running", kCtlGroupStart, kIdOptionBox},
    {61, ControlKind::RadioButton, "Pre-processed", 0, kIdOptionBox},
    {kIdProcessingNote, ControlKind::Static, "", kCtlGroupStart},
    {-1, ControlKind::Static, "Expression:"},
    {kIdSummary, ControlKind::MultiEdit, "", kCtlReadOnly},
};
// The condition box is read-only; its text changes through the expression editor or the Delete
// button.
constexpr ControlDecl kConditionControls[] = {
    {-1, ControlKind::Static, "Condition:"},
    {kIdCondition, ControlKind::MultiEdit, "", kCtlReadOnly},
    {kIdEditCondition, ControlKind::PushButton, "Edit..."},
    {kIdDeleteCondition, ControlKind::PushButton, "Delete", kCtlSameRow},
    {-1, ControlKind::Static, "Expression:"},
    {kIdSummary, ControlKind::MultiEdit, "", kCtlReadOnly},
};

const DialogTemplate kNameTemplate{"", 10116, "Name", kNameControls, QSize(470, 250)};
const DialogTemplate kTargetTemplate{"", 10117, "Target/Type", kTargetControls, QSize(470, 330)};
const DialogTemplate kResetTemplate{"", 10119, "Reset", kResetControls, QSize(470, 360)};
const DialogTemplate kAccumulationTemplate{"", 10120, "Accumulation", kAccumulationControls, QSize(470, 390)};
const DialogTemplate kProcessingTemplate{"", 10121, "Processing", kProcessingControls, QSize(470, 250)};
const DialogTemplate kConditionTemplate{"", 10122, "Condition", kConditionControls, QSize(470, 250)};

// ---- Pages ---------------------------------------------------------------

bool isNumericOrLogical(const FieldRecord* f) { return f && (f->type() == kKindNumeric || f->type() == kKindLogical); }

// The rule every page applies to the sheet's OK.
bool totalSheetOkAllowed(const TotalEditState& s) {
  // With several Auto Total fields the name is preset and its box disabled, so nothing is left to
  // ask for. Otherwise a name is needed, and a target too unless this is an Auto Total, whose
  // targets CommitTotal takes from the selection. A new total named "T1" without a target keeps OK
  // disabled.
  return s.autoCount > 1 || (!s.name.empty() && (s.target || s.autoTotal));
}

// Base of the sheet's pages, which share one TotalEditState by reference. A page writes a change
// into that state at once, and the document's total is not touched until TotalNamePage::onApply
// commits the whole state. The state must therefore outlive the pages.
class TotalPage : public PropertyPage {
 public:
  TotalPage(const DialogTemplate& t, CKesDoc& doc, TotalEditState& state, int help)
      : PropertyPage(t), m_doc(doc), m_state(state), m_help(help) {}

  // Choices made on other pages while this one was hidden have changed the shared state, so the
  // summary is rebuilt each time the page comes up.
  bool onSetActive() override {
    refresh();
    return true;
  }
  void onCommandHelp() override { showHelpTopic(m_doc.dialogs().HelpFile(), uint32_t(m_help)); }
  bool onHelpInfo(int) override {
    onCommandHelp();
    return true;
  }

 protected:
  // The summary and the OK rule after a change.
  void refresh() {
    m_state.summary = TotalSummaryText(m_state);
    setText(kIdSummary, m_state.summary);
    // The OK button belongs to the sheet, so it is left alone while the page has none.
    if (sheet()) sheet()->enableOk(totalSheetOkAllowed(m_state));
  }
  // The radio of a run from 60 that is checked, -1 when none.
  int checkedRadio(int count) const {
    for (int i = 0; i < count; ++i)
      if (isChecked(kIdFirstRadio + i)) return i;
    return -1;
  }

  CKesDoc& m_doc;
  TotalEditState& m_state;
  int m_help;
};

// Besides the name and comment, this page carries the OK and Cancel work for the whole sheet:
// onApply stores the total from the state all pages filled, and onReset takes back what opening an
// Auto Total used up.
class TotalNamePage : public TotalPage {
 public:
  TotalNamePage(CKesDoc& doc, TotalEditState& state)
      : TotalPage(kNameTemplate, doc, state, state.autoTotal ? 1162 : 1147) {}

  bool onInitDialog(intptr_t param) override {
    setText(kIdName, m_state.name);
    setText(kIdComment, m_state.comment);
    // Several totals cannot share one typed name. The first takes the preset name and CommitTotal
    // numbers the others.
    if (m_state.autoCount > 1) {
      enable(kIdName, false);
      enable(kIdComment, false);
    }
    refresh();
    return PropertyPage::onInitDialog(param);
  }
  void onCommand(int id, Notify code) override {
    if (code == Notify::Change && id == kIdName) {
      m_state.name = text(kIdName);
      refresh();
    } else if (code == Notify::Change && id == kIdComment) {
      // No refresh here, because neither the summary nor the OK rule uses the comment.
      m_state.comment = text(kIdComment);
    } else {
      PropertyPage::onCommand(id, code);
    }
  }
  // Copies the shared state into a TotalSettings, turning page choices into level codes, and
  // succeeds only if CommitTotal returns 1. When that refuses, it has already shown its message
  // for the checks it makes itself, with this sheet as owner.
  bool onApply() override {
    CKesComposite* c = m_doc.composite();
    if (c) c->ClearDependencyMarks();
    TotalSettings s;
    s.name = m_state.name;
    s.comment = m_state.comment;
    s.type = m_state.type;
    // An Auto Total passes no target, even when a single selected field is shown in the summary:
    // CommitTotal walks the selection and finds one target per total.
    s.target = m_state.autoTotal ? nullptr : m_state.target;
    s.resetCode = ResetCodeOfChoice(m_state.resetChoice);
    s.accumulationCode = AccumulationCodeOfChoice(m_state.accumulationChoice);
    s.preprocessed = m_state.preprocessed;
    s.condition = m_state.condition;
    return CommitTotal(m_doc, window(), m_state.autoCount, m_state.edited, s, m_state.undo) == 1;
  }
  void onReset() override {
    // Opening an Auto Total has already drawn a number for the preset name, so Cancel must put the
    // saved counters back. An ordinary total has drawn none.
    if (m_state.autoTotal) UndoTotalCommit(m_doc, m_state.undo);
    if (CKesComposite* c = m_doc.composite()) c->ClearDependencyMarks();
  }

 private:
  QWidget* window() const { return dialogWindow(*this); }
};

// Chooses the target and the type, which limit each other: the target decides which type radios
// are enabled, and the type decides which fields totalTargetFilter lets into the list.
class TotalTargetPage : public TotalPage {
 public:
  TotalTargetPage(CKesDoc& doc, TotalEditState& state) : TotalPage(kTargetTemplate, doc, state, 1148) {}

  bool onInitDialog(intptr_t param) override {
    // The targets of an Auto Total are the selected layout fields, so the target controls are
    // disabled while the type can still be chosen.
    if (m_state.autoTotal) {
      enable(kIdTarget, false);
      enable(kIdTargetText, false);
      enable(kIdChooseTarget, false);
    }
    checkRadioButton(60, 66, kIdFirstRadio + m_state.type);
    showTarget();
    return PropertyPage::onInitDialog(param);
  }
  void onCommand(int id, Notify code) override {
    if (id >= 60 && id <= 66 && code == Notify::Clicked) {
      m_state.type = id - kIdFirstRadio;
      refresh();
    } else if (id == kIdChooseTarget && code == Notify::Clicked) {
      chooseTarget();
    } else {
      PropertyPage::onCommand(id, code);
    }
  }

 private:
  void showTarget() {
    const FieldRecord* t = m_state.target;
    setText(kIdTarget, t ? t->name : std::string());
    std::string description;
    // The document's prompt text hook takes precedence when one is set; otherwise the document
    // describes the field itself.
    if (t) description = m_doc.m_getPromptText ? m_doc.m_getPromptText(t) : m_doc.DescribeField(t, false);
    setText(kIdTargetText, description);
    // Sum, Average, Std. Deviation and Variance need a numeric or logical target. Count, Minimum
    // and Maximum stay available for a date or a text, and with no target yet all seven are
    // offered.
    const bool arithmetic = !t || isNumericOrLogical(t);
    for (int id : {61, 62, 65, 66}) enable(id, arithmetic);
    refresh();
  }
  void chooseTarget() {
    SelectFieldRequest request;
    request.title = std::string(resourceString(kStrSelectTarget));
    request.helpContext = kHelpSelectTarget;
    const CKesDoc& doc = m_doc;
    const TotalEditState& state = m_state;
    // Captures references to the document and the sheet's state, both of which outlive the modal
    // call below. The type is read as each field is tested.
    request.filter = [&doc, &state](const FieldRecord& f) { return totalTargetFilter(doc, state, f); };
    const int chosen = RunSelectFieldDialog(m_doc, request, dialogWindow(*this));
    // A negative result leaves the earlier target as it was.
    if (chosen < 0 || !m_doc.composite()) return;
    m_state.target = m_doc.composite()->FieldByIndex(uint32_t(chosen));
    // The position is kept in step with the pointer, -1 standing for no target.
    m_state.targetPosition = m_state.target ? chosen : -1;
    showTarget();
  }
};

class TotalResetPage : public TotalPage {
 public:
  TotalResetPage(CKesDoc& doc, TotalEditState& state) : TotalPage(kResetTemplate, doc, state, 1150) {}

  bool onInitDialog(intptr_t param) override {
    // Group radios start at 62 here, after Grand Total and PageTotal. Levels without a group field
    // keep the template's caption.
    CaptionGroupRadios(m_doc, *this, 62);
    checkRadioButton(60, 69, kIdFirstRadio + m_state.resetChoice);
    refresh();
    return PropertyPage::onInitDialog(param);
  }
  void onCommand(int id, Notify code) override {
    if (id >= 60 && id <= 69 && code == Notify::Clicked) {
      m_state.resetChoice = id - kIdFirstRadio;
      refresh();
    } else {
      PropertyPage::onCommand(id, code);
    }
  }
};

class TotalAccumulationPage : public TotalPage {
 public:
  TotalAccumulationPage(CKesDoc& doc, TotalEditState& state) : TotalPage(kAccumulationTemplate, doc, state, 1151) {}

  bool onInitDialog(intptr_t param) override {
    // Automatic is not offered: the program decides it itself.
    show(60, false);
    CaptionGroupRadios(m_doc, *this, 62);
    checkRadioButton(60, 70, kIdFirstRadio + m_state.accumulationChoice);
    refresh();
    return PropertyPage::onInitDialog(param);
  }
  void onCommand(int id, Notify code) override {
    if (id >= 60 && id <= 70 && code == Notify::Clicked) {
      // Once per Page is radio 70 and so becomes choice 10 by the same subtraction as the others.
      m_state.accumulationChoice = id - kIdFirstRadio;
      refresh();
    } else {
      PropertyPage::onCommand(id, code);
    }
  }
};

class TotalProcessingPage : public TotalPage {
 public:
  TotalProcessingPage(CKesDoc& doc, TotalEditState& state) : TotalPage(kProcessingTemplate, doc, state, 1152) {}

  bool onInitDialog(intptr_t param) override {
    setText(kIdProcessingNote, resourceString(kStrProcessingNote));
    return PropertyPage::onInitDialog(param);
  }
  // Decided at each activation and not in onInitDialog, because the accumulation and reset choices
  // belong to other pages and may have changed since the last visit.
  bool onSetActive() override {
    // A page reset or once-per-page accumulation cannot be pre-processed.
    const bool runningOnly = m_state.accumulationChoice == 10 || m_state.resetChoice == 1;
    // The stored value is corrected as well as the radio, since the summary and onApply read the
    // state. Choice 10 is once per page, choice 1 the page reset.
    if (runningOnly) m_state.preprocessed = 0;
    enable(61, !runningOnly);
    checkRadioButton(60, 61, kIdFirstRadio + m_state.preprocessed);
    // Called last so that the summary is built from the corrected value.
    return TotalPage::onSetActive();
  }
  void onCommand(int id, Notify code) override {
    if ((id == 60 || id == 61) && code == Notify::Clicked) {
      m_state.preprocessed = id - kIdFirstRadio;
      refresh();
    } else {
      PropertyPage::onCommand(id, code);
    }
  }
};

class TotalConditionPage : public TotalPage {
 public:
  TotalConditionPage(CKesDoc& doc, TotalEditState& state) : TotalPage(kConditionTemplate, doc, state, 1153) {}

  bool onInitDialog(intptr_t param) override {
    setText(kIdCondition, m_state.condition);
    refresh();
    // The base runs first so that the focus set below is the one that stays; false then reports
    // that the page placed the focus itself.
    PropertyPage::onInitDialog(param);
    setFocus(kIdEditCondition);
    return false;
  }
  void onCommand(int id, Notify code) override {
    if (id == kIdEditCondition && code == Notify::Clicked) {
      editCondition();
    } else if (id == kIdDeleteCondition && code == Notify::Clicked) {
      // The summary follows at the next change.
      m_state.condition.clear();
      setText(kIdCondition, m_state.condition);
    } else {
      PropertyPage::onCommand(id, code);
    }
  }

 private:
  // The editor exchanges its text through a pointer in the document, so it is lent a local copy.
  // Cancelling leaves m_state.condition untouched because the copy is dropped.
  void editCondition() {
    std::string buffer = m_state.condition;
    // The two document fields are saved and put back whatever the result: an outer editor may be
    // using them, and a pointer to the local buffer must not survive this call.
    std::string* outerText = m_doc.m_pszConditionText;
    FieldRecord* outerField = m_doc.m_pEditField;
    m_doc.m_pszConditionText = &buffer;
    m_doc.m_pEditField = m_state.edited;
    const int result = RunExpressionEditor(m_doc, kEditTotalCondition);
    m_doc.m_pszConditionText = outerText;
    m_doc.m_pEditField = outerField;
    if (result > 0) {
      m_state.condition = buffer;
      setText(kIdCondition, m_state.condition);
      refresh();
    }
  }
};

// Owns all six pages as members, so the pointers given to addPage stay valid as long as the sheet
// does. All are constructed even for an Auto Total, which adds just the first three.
class TotalFieldSheet : public PropertySheet {
 public:
  TotalFieldSheet(CKesDoc& doc, TotalEditState& state, std::string_view caption)
      : PropertySheet(caption, doc.dialogs().MainWindow()),
        m_name(doc, state),
        m_target(doc, state),
        m_reset(doc, state),
        m_accumulation(doc, state),
        m_processing(doc, state),
        m_condition(doc, state) {
    setScriptName("Total Field");
    addPage(&m_name);
    addPage(&m_target);
    addPage(&m_reset);
    // An Auto Total still commits the accumulation, processing and condition held in the state; it
    // just offers no page to change them.
    if (!state.autoTotal) {
      addPage(&m_accumulation);
      addPage(&m_processing);
      addPage(&m_condition);
    }
    hideApplyButton();
    // Sets the button for the starting state; from then on the pages update it through refresh.
    enableOk(totalSheetOkAllowed(state));
  }

 private:
  TotalNamePage m_name;
  TotalTargetPage m_target;
  TotalResetPage m_reset;
  TotalAccumulationPage m_accumulation;
  TotalProcessingPage m_processing;
  TotalConditionPage m_condition;
};

}  // namespace

// Captions eight radios in a row, the one with id first standing for group 1. A group on field
// Region at level 0 gives "Region (Group 1)"; a level without a field, or a document without a
// composite, leaves the caption alone.
void CaptionGroupRadios(const CKesDoc& doc, Dialog& page, int first) {
  const CKesComposite* c = doc.composite();
  for (int level = 0; level < 8; ++level) {
    const int field = doc.m_groups[size_t(level)].field;
    const FieldRecord* f = field >= 0 && c ? c->FieldByIndex(uint32_t(field)) : nullptr;
    if (f) page.setText(first + level, formatMessageText("%s (Group %d)", {f->name.str(), level + 1}));
  }
}

// Turns a Reset page choice into the level code a total stores. Group codes count from 0, so
// choice 4, Group 3, becomes 2.
int ResetCodeOfChoice(int choice) {
  if (choice == 0) return kLevelGrand;
  if (choice == 1) return kLevelPage;
  return choice - 2;
}

// Inverse of ResetCodeOfChoice: code 2 gives choice 4. A code that is neither a known constant nor
// 0 to 7 falls back to Grand Total, so a radio can be checked in any case.
int ResetChoiceOfCode(int code) {
  if (code == kLevelGrand) return 0;
  if (code == kLevelPage) return 1;
  return code >= 0 && code < 8 ? code + 2 : 0;
}

int AccumulationCodeOfChoice(int choice) {
  if (choice == 0) return kLevelAutomatic;
  if (choice == 1) return kLevelEveryRecord;
  // Must be tested before the subtraction below, which would turn 10 into 8, one past the last
  // group code.
  if (choice == 10) return kLevelPage;
  return choice - 2;
}

// Inverse of AccumulationCodeOfChoice: code 7 gives choice 9, Group 8. An unknown code falls back
// to 1, Every Composite, and not to the hidden Automatic.
int AccumulationChoiceOfCode(int code) {
  if (code == kLevelAutomatic) return 0;
  if (code == kLevelEveryRecord) return 1;
  if (code == kLevelPage) return 10;
  return code >= 0 && code < 8 ? code + 2 : 1;
}

// Builds the text shown on every page, for example "T1: Sum(Amount, Grand, Every, Running)".
// Without a target it is empty, as for an Auto Total over several fields. A condition adds a
// marker inside the brackets and its full text on a second line.
std::string TotalSummaryText(const TotalEditState& s) {
  if (!s.target) return {};
  // Valid for choices 2 to 9 alone; the callers below handle 0, 1 and 10 before they use it.
  auto level = [&](int choice) -> const std::string& { return s.groupCaptions[size_t(choice - 2)]; };
  std::string out = s.name + ": ";
  out += kTypeSummary[s.type >= 0 && s.type <= kTotalVariance ? s.type : 0];
  out += "(" + s.target->name + ", ";
  out += s.resetChoice == 0 ? "Grand" : s.resetChoice == 1 ? std::string("Page") : level(s.resetChoice);
  out += ", ";
  const int a = s.accumulationChoice;
  out += a == 0 ? "Automatic" : a == 1 ? "Every" : a == 10 ? std::string("Page") : level(a);
  out += ", ";
  out += s.preprocessed ? "Preprocessed" : "Running";
  if (!s.condition.empty()) out += ", Condition";
  out += ")";
  if (!s.condition.empty()) out += "\r\nCondition: " + s.condition;
  return out;
}

// Says whether a field may be offered as target. Duplicates, fields marked deleted, page numbers,
// memos and fields with a doubtful relation are refused for any type; the type then decides
// whether the field must be numeric or logical.
bool totalTargetFilter(const CKesDoc&, const TotalEditState& state, const FieldRecord& f) {
  if (f.isDuplicate() || (f.kind & (kKindDeleteMark | kKindPageNo | kKindMemo)) || (f.options & kOptDoubtfulRelation))
    return false;
  // A total cannot be its own target.
  if (&f == state.edited) return false;
  const bool anyType = state.type == kTotalCount || state.type == kTotalMinimum || state.type == kTotalMaximum;
  return anyType || isNumericOrLogical(&f);
}

// Prepares the shared state and runs the sheet, returning 1 for OK and 0 otherwise. The starting
// values come from the edited total, else from the model, else from the state's defaults with
// defaultTarget as target.
int RunTotalFieldSheet(CKesDoc& doc, FieldRecord* edit, FieldRecord* model, FieldRecord* defaultTarget,
                       bool autoTotal) {
  CKesComposite* c = doc.composite();
  if (!c) return 0;
  TotalEditState state;
  state.autoTotal = autoTotal;
  std::string caption(resourceString(kStrNewTotal));
  if (autoTotal) {
    state.autoCount = doc.CountSelectedItems();
    if (state.autoCount) {
      caption = std::string(resourceString(kStrAutoTotal));
      // The counters must be copied before NextAutoTotalNumber draws a number for the name, or
      // cancelling could not give that number back.
      state.undo.countersCopied = true;
      state.undo.counters = doc.autoTotalNumbers();
      state.name = formatMessageText(resourceString(kStrAutoTotalName), {long(doc.NextAutoTotalNumber())});
    }
  }
  if (edit) {
    state.name = edit->name;
    caption = std::string(resourceString(kStrEditTotal));
    // An edited total serves as its own model and replaces any model passed in.
    model = edit;
  }
  state.edited = edit;
  state.target = defaultTarget;
  if (model) {
    state.comment = model->comment;
    state.target = c->FieldByIndex(uint32_t(model->linkedField));
    // A type beyond Variance has no radio and no summary text, so it is taken as Count.
    state.type = model->totalType <= kTotalVariance ? int(model->totalType) : int(kTotalCount);
    state.resetChoice = ResetChoiceOfCode(model->resetLevel);
    state.accumulationChoice = AccumulationChoiceOfCode(model->accumulation);
    state.preprocessed = (model->flags & kFlagPreprocessed) ? 1 : 0;
    state.condition = model->conditionText;
    while (!state.condition.empty() && state.condition.back() == ' ') state.condition.pop_back();
  } else if (autoTotal && state.autoCount == 1) {
    LayoutItem* item = doc.NextSelectedItem(nullptr);
    // With a single selected field its name can be shown in the target box and the summary. With
    // several the target stays empty.
    if (item && item->shape == LayoutItem::Shape::Field) state.target = static_cast<FieldRecord*>(item);
  }
  // A duplicate is replaced by the field it links to, matching totalTargetFilter, which offers no
  // duplicates.
  if (state.target && state.target->isDuplicate()) state.target = c->FieldByIndex(uint32_t(state.target->linkedField));
  state.targetPosition = state.target ? c->IndexOfField(state.target) : -1;
  for (int level = 0; level < 8; ++level) {
    const int field = doc.m_groups[size_t(level)].field;
    const FieldRecord* f = field >= 0 ? c->FieldByIndex(uint32_t(field)) : nullptr;
    // Level 2 without a group field reads "Group 3". The captions are copied once, as the groups
    // are not edited from this sheet.
    state.groupCaptions[size_t(level)] = f ? f->name : "Group " + std::to_string(level + 1);
  }
  // Earlier marks are cleared before the edited total and its dependents are marked, so that no
  // others remain. The Name page clears them again on OK and on Cancel.
  c->ClearDependencyMarks();
  if (edit) {
    edit->kind |= kKindWorkMark;
    c->MarkDependents(false, false);
  }

  TotalFieldSheet sheet(doc, state, caption);
  doc.dialogs().BeginModalDialog();
  const int result = sheet.doModal();
  doc.dialogs().EndModalDialog();
  return result == kIdOk ? 1 : 0;
}

// True when CommitTotal can make a total for each selected item: all must be layout fields, none a
// memo or page number, with enough automatic numbers left. One selected label is enough to refuse.
bool CanAutoTotal(CKesDoc& doc) {
  const int count = doc.CountSelectedItems();
  if (count < 1) return false;
  for (LayoutItem* item = doc.NextSelectedItem(nullptr); item; item = doc.NextSelectedItem(item)) {
    if (!(item->itemFlags & kItemField) || item->shape != LayoutItem::Shape::Field) return false;
    const FieldRecord* f = static_cast<const FieldRecord*>(item);
    if (f->kind & (kKindMemo | kKindPageNo)) return false;
  }
  // The last band line must still be unused, because openAutoTotalLine inserts a line for the new
  // totals and fails when the table is full.
  return doc.CanAllocateAutoTotalNumbers(count) && doc.bandLine(kMaxBandLines - 1).kind == kBandEnd;
}

// Passes no field at all: name, count and targets come from the layout selection.
int OnAutoTotal(CKesDoc& doc) { return RunTotalFieldSheet(doc, nullptr, nullptr, nullptr, true); }

}  // namespace kes
