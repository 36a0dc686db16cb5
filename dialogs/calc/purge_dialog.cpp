/*
 * Runs the modal purge dialog and deletes the marked fields once the user confirms. The composite
 * reports which kinds can be purged, and that bit mask decides which boxes are enabled. On OK the
 * boxes are folded back into a mask, the matching fields are marked in the composite, and the
 * dependents dialog runs over those marks. Its answer either clears the marks or lets the purge go
 * ahead, so marks must not outlive a declined run.
 */
#include "dialogs/calc/purge_dialog.h"

#include "composite/composite.h"
#include "composite/purge.h"
#include "dialogs/calc/dependents_dialog.h"
#include "dialogs/calc/parameter_list.h"
#include "document/kes_doc.h"
#include "platform/ui/dialog.h"
#include "platform/ui/help.h"

namespace kes {

namespace {

constexpr int kIdCalculations = 200, kIdTotals = 201, kIdParameters = 202;
constexpr int kHelpPurge = 1026;

constexpr ControlDecl kControls[] = {
    {kIdCalculations, ControlKind::CheckBox, "Purge Unused &Calculated Fields", 0, 0, 0, QRect(12, 12, 250, 22)},
    {kIdTotals, ControlKind::CheckBox, "Purge Unused &Total Fields", 0, 0, 0, QRect(12, 40, 250, 22)},
    {kIdParameters, ControlKind::CheckBox, "Purge Unused &Parameter Fields", 0, 0, 0, QRect(12, 68, 250, 22)},
    {kIdOk, ControlKind::DefPushButton, "OK", kCtlGroupStart, 0, 0, QRect(276, 10, 80, 26)},
    {kIdCancel, ControlKind::PushButton, "Cancel", 0, 0, 0, QRect(276, 42, 80, 26)},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", 0, 0, 0, QRect(276, 74, 80, 26)},
};
const DialogTemplate kTemplate{"DPURGE", 0, "Purge Calculations", kControls, QSize(366, 108)};
const DialogTemplateRegistration kRegistration(kTemplate);

// Ties a check box to its kind bit, so enabling the boxes and collecting them on OK work from one
// table.
struct Box {
  int id;
  int kind;
};
constexpr Box kBoxes[] = {{kIdCalculations, kPurgeCalculations}, {kIdTotals, kPurgeTotals}, {kIdParameters, kPurgeParameters}};

class PurgeDialog : public Dialog {
 public:
  explicit PurgeDialog(CKesDoc& doc) : Dialog(kTemplate), m_doc(doc) {}

  bool onInitDialog(intptr_t param) override {
    const int present = GetPurgeableKinds(*m_doc.composite());
    for (const Box& b : kBoxes) enable(b.id, (present & b.kind) != 0);
    checkButton(kIdCalculations, 0);
    checkButton(kIdTotals, 0);
    return Dialog::onInitDialog(param);
  }
  void onCommand(int id, Notify code) override {
    if (id == kIdDialogHelp && code == Notify::Clicked) onHelpInfo(0);
    else Dialog::onCommand(id, code);
  }
  bool onHelpInfo(int) override {
    showHelpTopic(m_doc.dialogs().HelpFile(), kHelpPurge);
    return true;
  }
  void onOK() override {
    int kinds = 0;
    for (const Box& b : kBoxes)
      if (isEnabled(b.id) && isChecked(b.id)) kinds |= b.kind;
    // Nothing chosen ends the dialog with 0, so the caller sees no purge and the document is not
    // flagged as modified.
    if (!kinds) {
      endDialog(0);
      return;
    }
    CKesComposite& c = *m_doc.composite();
    MarkUnusedForPurge(c, kinds);
    m_doc.m_pDependentsSubject = nullptr;
    m_doc.m_pDependentsFunction = nullptr;
    // Declining here takes the marks off again but leaves this dialog open, so another choice of
    // boxes can be tried.
    if (RunDependentsDialog(m_doc, kDependentsPurge) < 1) {
      ClearPurgeMarks(c);
      return;
    }
    m_doc.dialogs().SetWaitCursor(true);
    PurgeMarkedFields(c);
    // The parameters left are asked for in their order, without gaps.
    CompactPromptOrders(m_doc);
    m_doc.dialogs().SetWaitCursor(false);
    m_doc.SetModifiedFlag();
    // The field list is told only after the deletion and the renumbering, so it never refreshes
    // from a half-purged composite.
    m_doc.dialogs().NotifyFieldList(-1);
    endDialog(kIdOk);
  }

 private:
  CKesDoc& m_doc;
};

}  // namespace

int RunPurgeDialog(CKesDoc& doc, QWidget* owner) {
  if (!doc.composite()) return 0;
  PurgeDialog dlg(doc);
  doc.dialogs().BeginModalDialog();
  const int result = dlg.doModal(owner ? owner : doc.dialogs().MainWindow());
  doc.dialogs().EndModalDialog();
  return result == kIdOk ? 1 : 0;
}

}  // namespace kes
