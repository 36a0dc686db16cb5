/*
** The "Edit Multiple Totals" sheet's pages: Total Fields (10106), Type
** (10105), Target Field (10108), Reset (10109), Accumulation (10110),
** Processing (10111) and Condition (10128), all writing into one
** MultiTotalChanges at every click; and "Selected Total Changes"
** (10112), which shows the plan and stores it.
*/
#include "dialogs/calc/multi_total_sheet.h"

#include <algorithm>
#include <string>

#include "composite/composite.h"
#include "dialogs/calc/calculation_list.h"
#include "dialogs/calc/expression_editor.h"
#include "dialogs/calc/total_sheet.h"
#include "dialogs/fields/field_list_ctrl.h"
#include "dialogs/fields/select_field.h"
#include "document/kes_doc.h"
#include "resources/message_format.h"
#include "model/field_record.h"
#include "platform/ui/help.h"
#include "platform/ui/host.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/qt_host.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr uint32_t kStrCaption = 7057, kStrSelectTarget = 2678;
constexpr int kHelpSelectTarget = 1169, kHelpChanges = 1161;

// Some numbers recur for different controls, such as 1028 for Remove and for Delete, or 1015 for
// the target name and the condition. Each page looks up its own controls, so they must be unique
// within one template, not across the pages.
constexpr int kIdAvailable = 1245, kIdSelected = 1246, kIdAdd = 1269, kIdRemove = 1028, kIdDescription = 1236;
// Present on every page but Total Fields; MultiTotalPage tests for it before filling the list.
constexpr int kIdSelectedNames = 1257;
// The first radio of each radio page. The handlers turn an id into an index by subtracting 60, so
// the radios must be numbered without gaps.
constexpr int kIdNoChange = 60;
constexpr int kIdTargetName = 1015, kIdChooseTarget = 1027;
constexpr int kIdConditionNoChange = 1184, kIdCondition = 1015, kIdEditCondition = 1270, kIdDeleteCondition = 1028;
constexpr int kIdChanges = 1241, kIdStatus = 1016;
constexpr size_t kConditionLimit = 512;

// ---- Templates ---------------------------------------------------------

constexpr QRect radioRect(int row) { return QRect(16, 30 + 24 * row, 200, 22); }
constexpr QRect kNamesLabelRect(240, 8, 220, 18), kNamesRect(240, 28, 220, 270);

constexpr ControlDecl kTotalFieldsControls[] = {
    {-1, ControlKind::Static, "Available Totals:", 0, 0, 0, QRect(8, 8, 180, 18)},
    {kIdAvailable, ControlKind::ListView, "", 0, 0, 0, QRect(8, 28, 180, 200)},
    {kIdAdd, ControlKind::PushButton, "Add ->", 0, 0, 0, QRect(196, 80, 84, 26)},
    {kIdRemove, ControlKind::PushButton, " <-Remove", 0, 0, 0, QRect(196, 116, 84, 26)},
    {-1, ControlKind::Static, "Selected Totals:", 0, 0, 0, QRect(288, 8, 180, 18)},
    {kIdSelected, ControlKind::ListView, "", 0, 0, 0, QRect(288, 28, 180, 200)},
    {kIdDescription, ControlKind::MultiEdit, "", kCtlReadOnly, 0, 0, QRect(8, 238, 460, 60)},
};
// The order is part of the logic: storeType takes the index less 1 as the total type, which also
// picks the entry in kTypeAbbreviations.
constexpr ControlDecl kTypeControls[] = {
    {-1, ControlKind::GroupBox, "Type", 0, 0, 0, QRect(8, 8, 220, 290)},
    {60, ControlKind::RadioButton, "No Change", kCtlGroupStart, 0, 0, radioRect(0)},
    {61, ControlKind::RadioButton, "Count", 0, 0, 0, radioRect(1)},
    {62, ControlKind::RadioButton, "Sum", 0, 0, 0, radioRect(2)},
    {63, ControlKind::RadioButton, "Average", 0, 0, 0, radioRect(3)},
    {64, ControlKind::RadioButton, "Minimum", 0, 0, 0, radioRect(4)},
    {65, ControlKind::RadioButton, "Maximum", 0, 0, 0, radioRect(5)},
    {66, ControlKind::RadioButton, "Std. Deviation", 0, 0, 0, radioRect(6)},
    {67, ControlKind::RadioButton, "Variance", 0, 0, 0, radioRect(7)},
    {-1, ControlKind::Static, "Selected Totals", kCtlGroupStart, 0, 0, kNamesLabelRect},
    {kIdSelectedNames, ControlKind::ListBox, "", 0, 0, 0, kNamesRect},
};
constexpr ControlDecl kTargetControls[] = {
    {-1, ControlKind::GroupBox, "Target Field", 0, 0, 0, QRect(8, 8, 220, 290)},
    {60, ControlKind::RadioButton, "No Change", kCtlGroupStart, 0, 0, radioRect(0)},
    {61, ControlKind::RadioButton, "Total Selected Field", 0, 0, 0, radioRect(1)},
    {kIdTargetName, ControlKind::Edit, "", kCtlReadOnly | kCtlGroupStart, 0, 0, QRect(34, 84, 150, 24)},
    {kIdChooseTarget, ControlKind::PushButton, "...", 0, 0, 0, QRect(188, 84, 30, 24)},
    {-1, ControlKind::Static, "Selected Totals", 0, 0, 0, kNamesLabelRect},
    {kIdSelectedNames, ControlKind::ListBox, "", 0, 0, 0, kNamesRect},
};
// Group 1 has to stay at 63, the id from which RadioChoicePage has the group captions filled in,
// and storeReset counts the groups from there.
constexpr ControlDecl kResetControls[] = {
    {-1, ControlKind::GroupBox, "Reset", 0, 0, 0, QRect(8, 8, 220, 290)},
    {60, ControlKind::RadioButton, "No Change", kCtlGroupStart, 0, 0, radioRect(0)},
    {61, ControlKind::RadioButton, "Grand Total", 0, 0, 0, radioRect(1)},
    {62, ControlKind::RadioButton, "PageTotal", 0, 0, 0, radioRect(2)},
    {63, ControlKind::RadioButton, "Group 1", 0, 0, 0, radioRect(3)},
    {64, ControlKind::RadioButton, "Group 2", 0, 0, 0, radioRect(4)},
    {65, ControlKind::RadioButton, "Group 3", 0, 0, 0, radioRect(5)},
    {66, ControlKind::RadioButton, "Group 4", 0, 0, 0, radioRect(6)},
    {67, ControlKind::RadioButton, "Group 5", 0, 0, 0, radioRect(7)},
    {68, ControlKind::RadioButton, "Group 6", 0, 0, 0, radioRect(8)},
    {69, ControlKind::RadioButton, "Group 7", 0, 0, 0, radioRect(9)},
    {70, ControlKind::RadioButton, "Group 8", 0, 0, 0, radioRect(10)},
    {-1, ControlKind::Static, "Selected Totals", kCtlGroupStart, 0, 0, kNamesLabelRect},
    {kIdSelectedNames, ControlKind::ListBox, "", 0, 0, 0, kNamesRect},
};
// Shares the group radios 63 to 70 with the Reset page, but 61 and 62 mean other levels here, and
// 71 follows the groups. That is why it has a store function of its own.
constexpr ControlDecl kAccumulationControls[] = {
    {-1, ControlKind::GroupBox, "Accumulate", 0, 0, 0, QRect(8, 8, 220, 320)},
    {60, ControlKind::RadioButton, "No Change", kCtlGroupStart, 0, 0, radioRect(0)},
    {61, ControlKind::RadioButton, "Automatic", 0, 0, 0, radioRect(1)},
    {62, ControlKind::RadioButton, "Every Composite", 0, 0, 0, radioRect(2)},
    {63, ControlKind::RadioButton, "Group 1", 0, 0, 0, radioRect(3)},
    {64, ControlKind::RadioButton, "Group 2", 0, 0, 0, radioRect(4)},
    {65, ControlKind::RadioButton, "Group 3", 0, 0, 0, radioRect(5)},
    {66, ControlKind::RadioButton, "Group 4", 0, 0, 0, radioRect(6)},
    {67, ControlKind::RadioButton, "Group 5", 0, 0, 0, radioRect(7)},
    {68, ControlKind::RadioButton, "Group 6", 0, 0, 0, radioRect(8)},
    {69, ControlKind::RadioButton, "Group 7", 0, 0, 0, radioRect(9)},
    {70, ControlKind::RadioButton, "Group 8", 0, 0, 0, radioRect(10)},
    {71, ControlKind::RadioButton, "Once per Page", 0, 0, 0, radioRect(11)},
    {-1, ControlKind::Static, "Selected Totals", kCtlGroupStart, 0, 0, kNamesLabelRect},
    {kIdSelectedNames, ControlKind::ListBox, "", 0, 0, 0, kNamesRect},
};
constexpr ControlDecl kProcessingControls[] = {
    {-1, ControlKind::GroupBox, "Processing", 0, 0, 0, QRect(8, 8, 220, 290)},
    {60, ControlKind::RadioButton, "No Change", kCtlGroupStart, 0, 0, radioRect(0)},
    {61, ControlKind::RadioButton, "Running", 0, 0, 0, radioRect(1)},
    {62, ControlKind::RadioButton, "Pre-processed", 0, 0, 0, radioRect(2)},
    {-1, ControlKind::Static, "Selected Totals", kCtlGroupStart, 0, 0, kNamesLabelRect},
    {kIdSelectedNames, ControlKind::ListBox, "", 0, 0, 0, kNamesRect},
};
constexpr ControlDecl kConditionControls[] = {
    {kIdConditionNoChange, ControlKind::CheckBox, "No Change", 0, 0, 0, QRect(8, 8, 200, 22)},
    {-1, ControlKind::Static, "Condition:", 0, 0, 0, QRect(8, 36, 200, 18)},
    {kIdCondition, ControlKind::MultiEdit, "", kCtlReadOnly, 0, 0, QRect(8, 56, 220, 180)},
    {kIdEditCondition, ControlKind::PushButton, "Edit...", 0, 0, 0, QRect(8, 244, 90, 26)},
    {kIdDeleteCondition, ControlKind::PushButton, "Delete", 0, 0, 0, QRect(106, 244, 90, 26)},
    {-1, ControlKind::Static, "Selected Totals", 0, 0, 0, kNamesLabelRect},
    {kIdSelectedNames, ControlKind::ListBox, "", 0, 0, 0, kNamesRect},
};

const DialogTemplate kTotalFieldsTemplate{"", 10106, "Total Fields", kTotalFieldsControls, QSize(476, 306)};
const DialogTemplate kTypeTemplate{"", 10105, "Type", kTypeControls, QSize(476, 306)};
const DialogTemplate kTargetTemplate{"", 10108, "Target Field", kTargetControls, QSize(476, 306)};
const DialogTemplate kResetTemplate{"", 10109, "Reset", kResetControls, QSize(476, 336)};
// Taller than the Type page because the twelfth radio ends at 30 + 24 * 11 + 22 = 316, below that
// page's 306.
const DialogTemplate kAccumulationTemplate{"", 10110, "Accumulation", kAccumulationControls, QSize(476, 336)};
const DialogTemplate kProcessingTemplate{"", 10111, "Processing", kProcessingControls, QSize(476, 306)};
const DialogTemplate kConditionTemplate{"", 10128, "Condition", kConditionControls, QSize(476, 306)};

constexpr ControlDecl kChangesControls[] = {
    {kIdChanges, ControlKind::ListView, "", 0, 0, 0, QRect(8, 8, 600, 220)},
    {-1, ControlKind::Static, "Comment:", 0, 0, 0, QRect(8, 240, 70, 20)},
    {kIdStatus, ControlKind::Edit, "", kCtlReadOnly, 0, 0, QRect(80, 238, 528, 24)},
    {kIdOk, ControlKind::DefPushButton, "OK", 0, 0, 0, QRect(344, 274, 84, 26)},
    {kIdCancel, ControlKind::PushButton, "Cancel", 0, 0, 0, QRect(434, 274, 84, 26)},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", 0, 0, 0, QRect(524, 274, 84, 26)},
};
const DialogTemplate kChangesTemplate{"", 10112, "Selected Total Changes", kChangesControls, QSize(616, 308)};
const DialogTemplateRegistration kChangesRegistration(kChangesTemplate);

// ---- Row texts -------------------------------------------------------------

constexpr const char* kTypeAbbreviations[] = {"Cnt", "Sum", "Avg", "Min", "Max", "StDv", "Var"};
// Indexed by the state CheckChange returns, so the order has to follow the values of the fine,
// warned and refused states.
constexpr int kStateImages[] = {kIconRowFine, kIconRowWarning, kIconRowRefused};

// The named levels are tested first; what is left counts as a group, stored from 0 and shown from
// 1, so code 2 reads "Grp. 3".
std::string resetAbbreviation(int code) {
  if (code == kLevelGrand) return "Grand";
  if (code == kLevelPage) return "Page";
  return formatMessageText("Grp. %d", {long(code + 1)});
}

// Knows other named levels than the reset column, so the two functions are not interchangeable.
// The group codes read the same in both.
std::string accumulationAbbreviation(int code) {
  if (code == kLevelAutomatic) return "Automatic";
  if (code == kLevelEveryRecord) return "Composite";
  if (code == kLevelPage) return "Page";
  return formatMessageText("Grp. %d", {long(code + 1)});
}

// Cuts spaces at the end only; other white space and leading spaces stay. A text of nothing but
// spaces becomes empty.
std::string trimmedCondition(const std::string& text) {
  std::string out = text;
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Tells the eight group codes, 0 to 7, from the other levels, so that CheckChange compares real
// group numbers with the number of groups in use.
bool isGroupCode(int code) { return code >= 0 && code < 8; }

// ---- Pages -------------------------------------------------------------------

// The sheet's OK: a total picked, and a field picked when the Target page
// asks for one.
bool multiSheetOkAllowed(const MultiTotalChanges& m) {
  return !m.selected.empty() && !(m.pickTarget && m.target < 0);
}

// What the sheet's pages have in common: a reference to the one MultiTotalChanges they all write
// into, the list of picked names, the help topic and the state of the sheet's OK button. Because
// the plan is shared and not copied, a choice made on one page is seen by the others at once.
class MultiTotalPage : public PropertyPage {
 public:
  MultiTotalPage(const DialogTemplate& t, CKesDoc& doc, MultiTotalChanges& changes, int help)
      : PropertyPage(t), m_doc(doc), m_changes(changes), m_help(help) {}

  // Refilled at each activation, since the selection may have changed on the Total Fields page in
  // the meantime. OK is judged again for the same reason.
  bool onSetActive() override {
    // The picked totals' names.
    if (hasControl(kIdSelectedNames)) {
      resetContent(kIdSelectedNames);
      CKesComposite* c = m_doc.composite();
      // The selection holds field positions, not records; a position that yields no field is
      // passed over.
      for (int position : m_changes.selected)
        if (const FieldRecord* f = c ? c->FieldByIndex(uint32_t(position)) : nullptr) addString(kIdSelectedNames, f->name);
    }
    updateOk();
    return true;
  }
  void onCommandHelp() override { showHelpTopic(m_doc.dialogs().HelpFile(), uint32_t(m_help)); }
  bool onHelpInfo(int) override {
    onCommandHelp();
    return true;
  }

 protected:
  void updateOk() {
    // Each handler that changes the plan calls this, as OK depends on the selection and the target
    // together. A page without a sheet has no button to set.
    if (sheet()) sheet()->enableOk(multiSheetOkAllowed(m_changes));
  }

  CKesDoc& m_doc;
  MultiTotalChanges& m_changes;
  int m_help;
};

// Two lists between which totals move. The right-hand list is the master while the page is shown,
// and its positions are copied into the plan after every move and again when the page is left.
class TotalFieldsPage : public MultiTotalPage {
 public:
  TotalFieldsPage(CKesDoc& doc, MultiTotalChanges& changes) : MultiTotalPage(kTotalFieldsTemplate, doc, changes, 1154) {}

  bool onInitDialog(intptr_t param) override {
    m_available.Init(*this, kIdAvailable, m_doc, totalListFilter, -1, 3);
    // The filter refuses every field, so the list starts empty and grows through AddField alone.
    m_selected.Init(*this, kIdSelected, m_doc, [](const FieldRecord&) { return false; }, -1, 3);
    for (int position : m_changes.selected) {
      // Totals already picked are taken out of the available list, so that none appears on both
      // sides.
      m_available.RemoveField(position);
      m_selected.AddField(position);
    }
    describe();
    PropertyPage::onInitDialog(param);
    setFocus(kIdAvailable);
    return false;
  }
  // The sheet's OK calls this as well for the active page, so the plan is current before it is
  // shown.
  bool onKillActive() override {
    m_changes.selected = m_selected.shownFields();
    return true;
  }
  void onCommand(int id, Notify code) override {
    if (code == Notify::Clicked && (id == kIdAdd || id == kIdRemove)) {
      FieldListCtrl& from = id == kIdAdd ? m_available : m_selected;
      FieldListCtrl& to = id == kIdAdd ? m_selected : m_available;
      const int position = from.currentField();
      // Added to the other list only after it really left the first. With nothing highlighted the
      // position is negative and both lists stay as they are.
      if (position >= 0 && from.RemoveField(position)) to.AddField(position);
      // Copied before updateOk, which reads the plan and not the list: removing the last total has
      // to disable OK.
      m_changes.selected = m_selected.shownFields();
      describe();
      updateOk();
      setFocus(kIdAvailable);
      return;
    }
    PropertyPage::onCommand(id, code);
  }
  intptr_t onNotify(int id, const NotifyInfo& info) override {
    // The chosen totals keep the order they were chosen in: only the
    // available ones sort by a heading.
    if (info.code == NotifyCode::ColumnClick) {
      if (id == kIdAvailable) m_available.OnColumnClickNotify(info.subItem);
      return 0;
    }
    if (info.code != NotifyCode::ItemChanged || !info.selected) return PropertyPage::onNotify(id, info);
    // The description follows the available list; a selection among the picked totals is recorded
    // by its list but leaves the pane alone.
    if (id == kIdAvailable && m_available.SelectItemFromNotify(info.item)) describe();
    else if (id == kIdSelected) m_selected.SelectItemFromNotify(info.item);
    return 0;
  }

 private:
  // The highlighted available total's description, its condition, and
  // its colour when the band colours are on.
  void describe() {
    CKesComposite* c = m_doc.composite();
    const int position = m_available.currentField();
    // No composite or nothing highlighted gives a null field, which empties the pane and takes its
    // colour away.
    const FieldRecord* f = c && position >= 0 ? c->FieldByIndex(uint32_t(position)) : nullptr;
    setText(kIdDescription, f ? FieldExpressionText(m_doc, *f) : std::string());
    const bool coloured = f && m_doc.m_settings.bandColoursTotals;
    setControlColours(kIdDescription, coloured ? TotalPaneColour(*f) : kNoControlColour);
  }

  FieldListCtrl m_available, m_selected;
};

// A page of radios from 60 ("No Change" first), each click stored at once.
class RadioChoicePage : public MultiTotalPage {
 public:
  using Store = void (*)(MultiTotalChanges&, int radioIndex);
  // The store function is what sets one radio page apart from another. It gets the index from 0
  // and translates it into the plan's code.
  RadioChoicePage(const DialogTemplate& t, CKesDoc& doc, MultiTotalChanges& changes, int help, int radios,
                  bool groupCaptions, Store store)
      : MultiTotalPage(t, doc, changes, help), m_radios(radios), m_groupCaptions(groupCaptions), m_store(store) {}

  bool onInitDialog(intptr_t param) override {
    if (m_groupCaptions) CaptionGroupRadios(m_doc, *this, 63);
    // Checks the radio without calling the store function, so building the page does not write to
    // the plan.
    checkRadioButton(60, 60 + m_radios - 1, kIdNoChange);
    return PropertyPage::onInitDialog(param);
  }
  void onCommand(int id, Notify code) override {
    // The range comes from the page's own count: with 8 radios the ids 60 to 67 are taken, and
    // other clicks go to the base class.
    if (code == Notify::Clicked && id >= 60 && id < 60 + m_radios) {
      m_store(m_changes, id - 60);
      updateOk();
      return;
    }
    PropertyPage::onCommand(id, code);
  }

 private:
  int m_radios;
  bool m_groupCaptions;
  Store m_store;
};

// "No Change" gives -1, which PlanTotalChange reads as keeping the total's own type. "Sum" is
// radio 62, index 2, and is stored as 1.
void storeType(MultiTotalChanges& m, int index) { m.type = index - 1; }
// Index 0 is "No Change", 1 and 2 are named levels, and 3 to 10 become the group codes 0 to 7:
// "Group 4" is radio 66, index 6, code 3.
void storeReset(MultiTotalChanges& m, int index) {
  m.reset = index == 0 ? -1 : index == 1 ? int(kLevelGrand) : index == 2 ? int(kLevelPage) : index - 3;
}
// The groups are again 3 to 10. Index 11, "Once per Page", must be caught before the subtraction,
// which would make it 8, one past the last group code.
void storeAccumulation(MultiTotalChanges& m, int index) {
  m.accumulation = index == 0    ? -1
                   : index == 1  ? int(kLevelAutomatic)
                   : index == 2  ? int(kLevelEveryRecord)
                   : index == 11 ? int(kLevelPage)
                                 : index - 3;
}
// -1 keeps the total's own setting, 0 is running and 1 is pre-processed, the value CheckChange
// tests for.
void storeProcessing(MultiTotalChanges& m, int index) { m.processing = index - 1; }

// Choosing "Total Selected Field" and choosing the field are two steps. Between them the plan has
// pickTarget set and no target, and the sheet's OK stays disabled.
class TargetFieldPage : public MultiTotalPage {
 public:
  TargetFieldPage(CKesDoc& doc, MultiTotalChanges& changes) : MultiTotalPage(kTargetTemplate, doc, changes, 1156) {}

  bool onInitDialog(intptr_t param) override {
    checkRadioButton(60, 61, kIdNoChange);
    showChoice();
    return PropertyPage::onInitDialog(param);
  }
  void onCommand(int id, Notify code) override {
    if (code == Notify::Clicked && (id == 60 || id == 61)) {
      m_changes.pickTarget = id == 61;
      // Going back to "No Change" drops the picked field; otherwise PlanTotalChange would still
      // use it, as it looks at the target and not at pickTarget.
      if (!m_changes.pickTarget) {
        m_changes.target = -1;
        m_changes.targetName.clear();
      }
      showChoice();
      return;
    }
    if (code == Notify::Clicked && id == kIdChooseTarget) return chooseTarget();
    PropertyPage::onCommand(id, code);
  }

 private:
  // Brings the page in line with the plan after each change: the name, the two controls that
  // matter while a target is asked for, and the sheet's OK.
  void showChoice() {
    setText(kIdTargetName, m_changes.targetName);
    enable(kIdTargetName, m_changes.pickTarget);
    enable(kIdChooseTarget, m_changes.pickTarget);
    updateOk();
  }
  void chooseTarget() {
    CKesComposite* c = m_doc.composite();
    if (!c) return;
    // What depends on a picked total cannot be its target.
    c->ClearDependencyMarks();
    for (int position : m_changes.selected)
      if (FieldRecord* f = c->FieldByIndex(uint32_t(position))) f->kind |= kKindWorkMark;
    c->MarkDependents(false, false);
    SelectFieldDialog dlg(m_doc);
    dlg.m_caption = std::string(resourceString(kStrSelectTarget));
    dlg.m_helpTopic = kHelpSelectTarget;
    dlg.m_initialField = m_changes.target;
    const MultiTotalChanges& changes = m_changes;
    const CKesComposite& composite = *c;
    // The filter is handed a record while the selection holds positions, hence the lookup. The
    // references stay valid because the dialog is finished before this method returns.
    dlg.m_filter = [&changes, &composite](const FieldRecord& f) {
      return multiTargetFilter(changes, composite.IndexOfField(&f), f);
    };
    const int chosen = dlg.DoModal(dialogWindow(*this));
    // Cleared before the result is looked at, so the marks do not outlive a cancelled choice
    // either.
    c->ClearDependencyMarks();
    const FieldRecord* f = chosen >= 0 ? c->FieldByIndex(uint32_t(chosen)) : nullptr;
    // On Cancel an earlier target stays in the plan.
    if (!f) return;
    m_changes.target = chosen;
    m_changes.targetName = f->name;
    showChoice();
  }
};

class MultiConditionPage : public MultiTotalPage {
 public:
  MultiConditionPage(CKesDoc& doc, MultiTotalChanges& changes) : MultiTotalPage(kConditionTemplate, doc, changes, 1160) {}

  bool onInitDialog(intptr_t param) override {
    // Must come before showCondition, which reads the box to decide whether the condition is kept.
    checkButton(kIdConditionNoChange, 1);
    showCondition();
    return PropertyPage::onInitDialog(param);
  }
  void onCommand(int id, Notify code) override {
    if (code != Notify::Clicked) return PropertyPage::onCommand(id, code);
    if (id == kIdConditionNoChange) {
      showCondition();
    } else if (id == kIdEditCondition) {
      editCondition();
    } else if (id == kIdDeleteCondition) {
      m_changes.condition.clear();
      showCondition();
    } else {
      PropertyPage::onCommand(id, code);
    }
  }

 private:
  // Not just a display: while "No Change" is checked it also empties the planned condition, so
  // checking the box discards a text entered before. Unchecking it starts from an empty condition.
  void showCondition() {
    const bool noChange = isChecked(kIdConditionNoChange) != 0;
    if (noChange) m_changes.condition.clear();
    setText(kIdCondition, m_changes.condition);
    enable(kIdCondition, !noChange);
    enable(kIdEditCondition, !noChange);
    enable(kIdDeleteCondition, !noChange && !m_changes.condition.empty());
  }
  void editCondition() {
    std::string buffer = m_changes.condition;
    // The expression editor works on slots of the document, so their values are kept here and put
    // back afterwards, whatever the result.
    std::string* outerText = m_doc.m_pszConditionText;
    FieldRecord* outerField = m_doc.m_pEditField;
    // The editor gets a local copy, so a cancelled edit leaves the plan's condition untouched.
    m_doc.m_pszConditionText = &buffer;
    m_doc.m_pEditField = nullptr;
    const int result = RunExpressionEditor(m_doc, kEditTotalCondition);
    // Has to happen before returning: the buffer is local, and the document would be left pointing
    // at a dead string.
    m_doc.m_pszConditionText = outerText;
    m_doc.m_pEditField = outerField;
    if (result > 0) {
      // Cut to 512 bytes before it enters the plan.
      if (buffer.size() > kConditionLimit) buffer.resize(kConditionLimit);
      m_changes.condition = buffer;
      showCondition();
    }
  }
};

// Holds the seven pages and leads from them to the plan. The pages only fill in MultiTotalChanges;
// pressing OK opens SelectedTotalChangesDialog, which works out the result for each total, shows
// it and commits it. The report's totals are not changed before that second OK.
class MultiTotalSheet : public PropertySheet {
 public:
  MultiTotalSheet(CKesDoc& doc, MultiTotalChanges& changes)
      : PropertySheet(resourceString(kStrCaption), doc.dialogs().MainWindow()),
        m_doc(doc),
        m_changes(changes),
        m_fields(doc, changes),
        m_type(kTypeTemplate, doc, changes, 1155, 8, false, storeType),
        m_target(doc, changes),
        m_reset(kResetTemplate, doc, changes, 1157, 11, true, storeReset),
        m_accumulation(kAccumulationTemplate, doc, changes, 1158, 12, true, storeAccumulation),
        m_processing(kProcessingTemplate, doc, changes, 1159, 3, false, storeProcessing),
        m_condition(doc, changes) {
    // The order here is the order in which the pages are added, with the choice of totals first.
    for (PropertyPage* p : std::initializer_list<PropertyPage*>{&m_fields, &m_type, &m_target, &m_reset,
                                                                &m_accumulation, &m_processing, &m_condition})
      addPage(p);
    hideApplyButton();
    // Nothing is picked when the sheet opens; the pages enable OK once the plan allows it.
    enableOk(false);
  }

  // The plan is shown first; the sheet closes only when it is confirmed.
  bool onOkPressed() override {
    PropertyPage* active = activePage();
    // Lets the active page store its state first, since pressing OK does not by itself leave the
    // page. A page that refuses keeps the sheet open.
    if (active && !active->onKillActive()) return false;
    SelectedTotalChangesDialog dlg(m_doc, m_changes);
    // Cancel in the plan gives false, and the user is back in the sheet with the choices intact.
    return dlg.doModal(active ? dialogWindow(*active) : m_doc.dialogs().MainWindow()) == kIdOk;
  }

 private:
  CKesDoc& m_doc;
  MultiTotalChanges& m_changes;
  // The pages are members because addPage is given their addresses; they live as long as the
  // sheet. They are declared after the plan reference they are built from.
  TotalFieldsPage m_fields;
  RadioChoicePage m_type;
  TargetFieldPage m_target;
  RadioChoicePage m_reset;
  RadioChoicePage m_accumulation;
  RadioChoicePage m_processing;
  MultiConditionPage m_condition;
};

}  // namespace

// ---- The plan ------------------------------------------------------------------

PlannedTotal PlanTotalChange(const CKesDoc& doc, const MultiTotalChanges& m, FieldRecord* total) {
  PlannedTotal p;
  p.total = total;
  const CKesComposite* c = doc.composite();
  // Without a composite or a total the plan carries the total pointer and its default values.
  if (!c || !total) return p;
  // From here on each setting follows one rule: a value from the sheet wins, and a negative one
  // means the total's own is kept. With type 1 and reset -1 for a total that resets at group code
  // 2, the plan has type 1 and reset 2.
  p.target = c->FieldByIndex(uint32_t(m.target >= 0 ? m.target : total->linkedField));
  p.type = m.type >= 0 ? m.type : total->totalType;
  p.reset = m.reset >= 0 ? m.reset : total->resetLevel;
  p.accumulation = m.accumulation >= 0 ? m.accumulation : total->accumulation;
  // The total keeps this as a flag bit, which is turned into the 0 or 1 that the sheet uses.
  p.processing = m.processing >= 0 ? m.processing : (total->flags & kFlagPreprocessed) ? 1 : 0;
  // An empty condition in the plan stands for no change, so the total's own text is taken.
  // Trailing spaces go in both cases.
  p.condition = trimmedCondition(m.condition.empty() ? total->conditionText : m.condition);
  return p;
}

bool multiTargetFilter(const MultiTotalChanges& m, int position, const FieldRecord& f) {
  // Refuses duplicates, page number and memo fields, fields marked as deleted and those with a
  // doubtful relation.
  if (f.isDuplicate() || (f.kind & (kKindDeleteMark | kKindPageNo | kKindMemo)) || (f.options & kOptDoubtfulRelation))
    return false;
  // A total that is itself being changed cannot be the target, or it could end up totalling
  // itself.
  return std::find(m.selected.begin(), m.selected.end(), position) == m.selected.end();
}

// ---- Selected Total Changes -------------------------------------------------------

SelectedTotalChangesDialog::SelectedTotalChangesDialog(CKesDoc& doc, const MultiTotalChanges& changes)
    : Dialog(kChangesTemplate), m_doc(doc), m_changes(changes) {}

// Judges one planned total and reports a state for the icon and a status number for the text. It
// changes nothing, so it runs once to fill the list and again before each commit.
int SelectedTotalChangesDialog::CheckChange(const CKesDoc& doc, const PlannedTotal& p, int* status) {
  int s = -1;
  int state = kChangeFine;
  // Count, minimum and maximum take a target of whatever type. The others calculate with the
  // values and need a numeric or logical field, so a missing target is refused for them.
  const bool anyTarget = p.type == kTotalCount || p.type == kTotalMinimum || p.type == kTotalMaximum;
  const bool arithmetic = p.target && (p.target->type() == kKindNumeric || p.target->type() == kKindLogical);
  if (!anyTarget && !arithmetic) {
    s = 0;
    state = kChangeRefused;
  } else {
    // Counts the groups in use up to the first empty slot. With two groups the result is 2, so
    // group codes 0 and 1 are assigned and code 2, shown as "Grp. 3", is not.
    int levels = 0;
    while (levels < 8 && doc.m_groups[size_t(levels)].field >= 0) ++levels;
    // The group and page checks concern pre-processed totals; a running total at an unassigned
    // level passes as fine.
    if (p.processing == 1) {
      if (isGroupCode(p.reset) && p.reset >= levels) s = 1;
      // A later finding replaces an earlier one, so with both levels unassigned the accumulation
      // is reported. The page check comes last because it refuses where the others warn.
      if (isGroupCode(p.accumulation) && p.accumulation >= levels) s = 2;
      if (p.reset == kLevelPage) {
        s = 3;
        state = kChangeRefused;
      }
    }
    if (state != kChangeRefused) state = (s == 1 || s == 2) ? kChangeWarned : kChangeFine;
  }
  if (status) *status = s;
  return state;
}

// The numbers are those set in CheckChange; -1, meaning no finding, falls to the default.
const char* SelectedTotalChangesDialog::StatusText(int status) {
  switch (status) {
    case 0: return "Target type inconsistant with total type";
    case 1: return "Pre-processed total resets at unassigned group level";
    case 2: return "Pre-processed total accumulated at unassigned group level";
    case 3: return "Pre-processed total cannot be a page total";
    default: return "OK";
  }
}

bool SelectedTotalChangesDialog::onInitDialog(intptr_t) {
  m_doc.dialogs().CenterDialog(*this);
  // At least 100, so that the columns keep some width even if the control is very narrow.
  const int w = std::max(controlRect(kIdChanges).width(), 100);
  static constexpr const char* kHeadings[] = {"Total", "Target", "Type", "Reset", "Accum", "Prcs", "Condition"};
  // Percentages of the list's width that add up to 100: at 600 pixels the columns are 108, 108,
  // 48, 60, 72, 48 and 156 wide.
  static constexpr int kPercents[] = {18, 18, 8, 10, 12, 8, 26};
  for (int i = 0; i < 7; ++i) insertColumn(kIdChanges, i, kHeadings[i], w * kPercents[i] / 100);
  CKesComposite* c = m_doc.composite();
  m_rows.clear();
  for (int position : m_changes.selected) {
    FieldRecord* total = c ? c->FieldByIndex(uint32_t(position)) : nullptr;
    // Skipped before either the list or m_rows grows, so the two stay in step.
    if (!total) continue;
    PlannedTotal p = PlanTotalChange(m_doc, m_changes, total);
    int status = -1;
    const int state = CheckChange(m_doc, p, &status);
    // The status number travels as the row's data, and MakeCurrent later turns it into the comment
    // text.
    const int row = insertRow(kIdChanges, rowCount(kIdChanges), total->name, status);
    setRowImage(kIdChanges, row, kStateImages[state]);
    setRowText(kIdChanges, row, 1, p.target ? std::string_view(p.target->name) : std::string_view());
    // A type outside the table is shown with its first entry instead of reading past the end.
    setRowText(kIdChanges, row, 2, kTypeAbbreviations[p.type >= 0 && p.type <= kTotalVariance ? p.type : 0]);
    setRowText(kIdChanges, row, 3, resetAbbreviation(p.reset));
    setRowText(kIdChanges, row, 4, accumulationAbbreviation(p.accumulation));
    setRowText(kIdChanges, row, 5, p.processing ? "Prep." : "Run.");
    setRowText(kIdChanges, row, 6, p.condition);
    // The plan is kept as shown, and onOK commits these values without working them out again.
    // Moved last, since the row texts above still read it.
    m_rows.push_back(std::move(p));
  }
  MakeCurrent(m_rows.empty() ? -1 : 0);
  setFocus(kIdChanges);
  return false;
}

// Keeps exactly one row highlighted: the others are deselected first, then the given row is
// selected and its status shown. A negative row, used for an empty list, clears the status.
void SelectedTotalChangesDialog::MakeCurrent(int row) {
  for (int r = nextSelectedRow(kIdChanges); r >= 0; r = nextSelectedRow(kIdChanges, r))
    if (r != row) setRowSelected(kIdChanges, r, false);
  m_currentRow = row;
  if (row < 0) {
    setText(kIdStatus, "");
    return;
  }
  setRowSelected(kIdChanges, row, true);
  setText(kIdStatus, StatusText(int(rowData(kIdChanges, row))));
}

intptr_t SelectedTotalChangesDialog::onNotify(int id, const NotifyInfo& info) {
  // A change counts when the row became selected, a click even if it already was. The range test
  // drops clicks on the empty area below the rows, and deselections go to the base class.
  if (id == kIdChanges && (info.code == NotifyCode::ItemChanged || info.code == NotifyCode::Click) &&
      info.item >= 0 && info.item < rowCount(kIdChanges) && (info.selected || info.code == NotifyCode::Click)) {
    MakeCurrent(info.item);
    return 0;
  }
  return Dialog::onNotify(id, info);
}

void SelectedTotalChangesDialog::onCommand(int id, Notify code) {
  if (id == kIdDialogHelp && code == Notify::Clicked) {
    onHelpInfo(0);
    return;
  }
  Dialog::onCommand(id, code);
}

bool SelectedTotalChangesDialog::onHelpInfo(int) {
  showHelpTopic(m_doc.dialogs().HelpFile(), kHelpChanges);
  return true;
}

void SelectedTotalChangesDialog::onOK() {
  CKesComposite* c = m_doc.composite();
  QWidget* owner = dialogWindow(*this);
  for (const PlannedTotal& p : m_rows) {
    // Refused rows are passed over without a message, as their icon and comment have shown the
    // reason. Rows with a warning are committed.
    if (!c || CheckChange(m_doc, p, nullptr) == kChangeRefused) continue;
    TotalSettings s;
    // Name and comment are not part of the sheet, so they are copied from the total to survive the
    // commit.
    s.name = p.total->name;
    s.comment = p.total->comment;
    s.type = p.type;
    s.target = p.target;
    s.resetCode = p.reset;
    s.accumulationCode = p.accumulation;
    s.preprocessed = p.processing;
    s.condition = p.condition;
    // A refused commit has shown why and keeps its total; the next row
    // follows.
    c->ClearDependencyMarks();
    // A fresh undo record for each row, so one total's commit does not mix with the next one's.
    TotalCommitUndo undo;
    CommitTotal(m_doc, owner, 0, p.total, s, undo);
  }
  // Ends with kIdOk even if some rows were left out, which also closes the sheet below.
  endDialog(kIdOk);
}

// ---- Entry -----------------------------------------------------------------------------

int RunMultiTotalSheet(CKesDoc& doc) {
  // Without a composite there are no totals to list, and 0 is returned as for Cancel.
  if (!doc.composite()) return 0;
  // Declared before the sheet, whose pages hold references to it, and so destroyed after it.
  MultiTotalChanges changes;
  MultiTotalSheet sheet(doc, changes);
  sheet.setScriptName("Edit Multiple Totals");
  // Brackets the whole run, including the plan dialog that the sheet's OK opens; the two calls
  // have to stay paired.
  doc.dialogs().BeginModalDialog();
  const int result = sheet.doModal();
  doc.dialogs().EndModalDialog();
  return result == kIdOk ? 1 : 0;
}

}  // namespace kes
