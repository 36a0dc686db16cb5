/*
 * Moves the totals of one reset level to another level as a single step. The dialog offers the
 * same ten levels twice; onOK gathers the totals that match the first choice, passes them through
 * CheckResetChange, and writes to the records only after the whole list has passed. The composite
 * is then put back in dependency order and validated before the dialog closes. CheckResetChange is
 * also open to other callers, who can test one total with it without running the dialog.
 */
#include "dialogs/calc/edit_reset_dialog.h"

#include <string>
#include <vector>

#include "composite/composite.h"
#include "dialogs/calc/total_sheet.h"
#include "document/kes_doc.h"
#include "resources/message_format.h"
#include "model/field_record.h"
#include "platform/ui/dialog.h"
#include "platform/ui/help.h"
#include "platform/ui/qt_host.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr uint32_t kStrResetInconsistent = 657, kStrPageControlsLines = 680;
// A radio button's id is its column's first id plus the choice: 0 is the grand total, 1 the page
// total, 2 to 9 the groups. Id 64 is choice 4, "Group 3". Adding a level means changing kLevels
// and both columns of the template together.
constexpr int kIdFromFirst = 60, kIdToFirst = 70, kLevels = 10;
constexpr int kHelpEditReset = 1087;

constexpr ControlDecl kControls[] = {
    {-1, ControlKind::GroupBox, "Change From:", 0, 0, 0, QRect(8, 8, 170, 290)},
    {60, ControlKind::RadioButton, "Grand total", kCtlGroupStart, 0, 0, QRect(18, 30, 150, 22)},
    {61, ControlKind::RadioButton, "Page total", 0, 0, 0, QRect(18, 56, 150, 22)},
    {62, ControlKind::RadioButton, "Group 1", 0, 0, 0, QRect(18, 82, 150, 22)},
    {63, ControlKind::RadioButton, "Group 2", 0, 0, 0, QRect(18, 108, 150, 22)},
    {64, ControlKind::RadioButton, "Group 3", 0, 0, 0, QRect(18, 134, 150, 22)},
    {65, ControlKind::RadioButton, "Group 4", 0, 0, 0, QRect(18, 160, 150, 22)},
    {66, ControlKind::RadioButton, "Group 5", 0, 0, 0, QRect(18, 186, 150, 22)},
    {67, ControlKind::RadioButton, "Group 6", 0, 0, 0, QRect(18, 212, 150, 22)},
    {68, ControlKind::RadioButton, "Group 7", 0, 0, 0, QRect(18, 238, 150, 22)},
    {69, ControlKind::RadioButton, "Group 8", 0, 0, 0, QRect(18, 264, 150, 22)},
    {-1, ControlKind::GroupBox, "Change To:", 0, 0, 0, QRect(188, 8, 170, 290)},
    {70, ControlKind::RadioButton, "Grand total", kCtlGroupStart, 0, 0, QRect(198, 30, 150, 22)},
    {71, ControlKind::RadioButton, "Page total", 0, 0, 0, QRect(198, 56, 150, 22)},
    {72, ControlKind::RadioButton, "Group 1", 0, 0, 0, QRect(198, 82, 150, 22)},
    {73, ControlKind::RadioButton, "Group 2", 0, 0, 0, QRect(198, 108, 150, 22)},
    {74, ControlKind::RadioButton, "Group 3", 0, 0, 0, QRect(198, 134, 150, 22)},
    {75, ControlKind::RadioButton, "Group 4", 0, 0, 0, QRect(198, 160, 150, 22)},
    {76, ControlKind::RadioButton, "Group 5", 0, 0, 0, QRect(198, 186, 150, 22)},
    {77, ControlKind::RadioButton, "Group 6", 0, 0, 0, QRect(198, 212, 150, 22)},
    {78, ControlKind::RadioButton, "Group 7", 0, 0, 0, QRect(198, 238, 150, 22)},
    {79, ControlKind::RadioButton, "Group 8", 0, 0, 0, QRect(198, 264, 150, 22)},
    {kIdOk, ControlKind::DefPushButton, "OK", kCtlGroupStart, 0, 0, QRect(368, 14, 80, 26)},
    {kIdCancel, ControlKind::PushButton, "Cancel", 0, 0, 0, QRect(368, 46, 80, 26)},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", 0, 0, 0, QRect(368, 78, 80, 26)},
};
const DialogTemplate kTemplate{"", 10126, "Edit Reset", kControls, QSize(458, 308)};
const DialogTemplateRegistration kRegistration(kTemplate);

// "%s: %s" with the total's name.
void refuse(CKesDoc& doc, QWidget* owner, const FieldRecord& total, std::string_view text) {
  doc.messages().ShowErrorOwned(owner, formatMessageText("%s: %s", {total.name.str(), text}));
}

class EditResetDialog : public Dialog {
 public:
  explicit EditResetDialog(CKesDoc& doc) : Dialog(kTemplate), m_doc(doc) {}

  bool onInitDialog(intptr_t param) override {
    // The group buttons come after Grand total and Page total, hence the + 2 below: level 3
    // relabels buttons 65 and 75 with its field's name. A level without a field keeps the
    // template's "Group 4".
    for (int level = 0; level < 8; ++level) {
      const int field = m_doc.m_groups[size_t(level)].field;
      // The sign is tested before the cast, because -1 as uint32_t would become the index
      // 4294967295.
      const FieldRecord* f = field >= 0 ? m_doc.composite()->FieldByIndex(uint32_t(field)) : nullptr;
      if (!f) continue;
      setText(kIdFromFirst + 2 + level, f->name);
      setText(kIdToFirst + 2 + level, f->name);
    }
    checkRadioButton(kIdFromFirst, kIdFromFirst + kLevels - 1, kIdFromFirst);
    checkRadioButton(kIdToFirst, kIdToFirst + kLevels - 1, kIdToFirst);
    return Dialog::onInitDialog(param);
  }
  void onCommand(int id, Notify code) override {
    if (id == kIdDialogHelp && code == Notify::Clicked) onHelpInfo(0);
    else Dialog::onCommand(id, code);
  }
  bool onHelpInfo(int) override {
    showHelpTopic(m_doc.dialogs().HelpFile(), kHelpEditReset);
    return true;
  }
  void onOK() override {
    CKesComposite* c = m_doc.composite();
    // A button choice is a position in the column; it has to go through ResetCodeOfChoice before
    // it can be compared with resetLevel or stored there.
    const int from = ResetCodeOfChoice(checkedOf(kIdFromFirst));
    const int to = ResetCodeOfChoice(checkedOf(kIdToFirst));
    std::vector<FieldRecord*> moving;
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList) {
      if (!f->isTotal() || f->isDuplicate() || f->resetLevel != from) continue;
      // The message has already been shown by the check. Up to here only pointers have been
      // collected, so leaving now needs no undo.
      if (CheckResetChange(m_doc, dialogWindow(*this), f, to)) return;
      moving.push_back(f);
    }
    // Writing waits for this second pass: a change made in the first would leave some totals moved
    // if a later one were refused.
    for (FieldRecord* f : moving) {
      f->resetLevel = uint8_t(to);
      c->FieldChangeNeedsResort(f);
    }
    // A field returned here is reported as an evaluation order error, but the new levels stay and
    // the dialog still closes with OK.
    if (FieldRecord* cycle = c->OrderByDependency()) c->ReportEvalOrderError(cycle);
    m_doc.SetModifiedFlag();
    c->ValidateForRun(dialogWindow(*this), true);
    endDialog(kIdOk);
  }

 private:
  // Gives the choice, not the id, and falls back to 0, the grand total, if no button is checked.
  int checkedOf(int first) const {
    for (int i = 0; i < kLevels; ++i)
      if (isChecked(first + i)) return i;
    return 0;
  }
  CKesDoc& m_doc;
};

}  // namespace

// The tests run in order and the first refusal ends them, so at most one message appears per call.
// A total whose linked field can't be found is accepted, as there is nothing to compare the level
// with.
int CheckResetChange(CKesDoc& doc, QWidget* owner, FieldRecord* total, int resetCode) {
  CKesComposite* c = doc.composite();
  const FieldRecord* target = c ? c->FieldByIndex(uint32_t(total->linkedField)) : nullptr;
  if (!target) return 0;
  if (resetCode == kLevelPage && doc.IsGroupField(c->IndexOfField(total))) {
    refuse(doc, owner, *total, resourceString(kStrPageControlsLines));
    return 1;
  }
  // The level is tested against the field being totalled, not the total itself, and that field's
  // name goes into the message.
  if (!c->IsAtOrBelowLevel(resetCode, target)) {
    refuse(doc, owner, *total, formatMessageText(resourceString(kStrResetInconsistent), {target->name.str()}));
    return 1;
  }
  // Preprocessed totals skip the filter test at any level; counts and sums skip it only at the
  // grand total. Other total types go on to it even there.
  if ((total->flags & kFlagPreprocessed) ||
      (resetCode == kLevelGrand && (total->totalType == kTotalCount || total->totalType == kTotalSum)))
    return 0;
  const std::vector<uint8_t>& stream = c->criteriaStream();
  const std::string_view text = c->criteria().CheckTotalFilterChange(total, stream.data(), stream.size());
  if (text.empty()) return 0;
  refuse(doc, owner, *total, text);
  return 1;
}

int RunEditResetDialog(CKesDoc& doc, QWidget* owner) {
  // The dialog's handlers use the composite without testing it, so the dialog must not open
  // without one.
  if (!doc.composite()) return 0;
  EditResetDialog dlg(doc);
  doc.dialogs().BeginModalDialog();
  const int result = dlg.doModal(owner ? owner : doc.dialogs().MainWindow());
  doc.dialogs().EndModalDialog();
  return result == kIdOk ? 1 : 0;
}

}  // namespace kes
