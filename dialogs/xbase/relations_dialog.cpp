/*
 * Runs the modal list of the report's relations and keeps its rows, description label and buttons
 * in step with the composite. List rows count from 0 and relations from 1, so a row goes out as
 * row + 1 and a position comes back as position - 1. Delete and Group change the relations, then
 * fill the list again, select a row, rewrite the description and set the buttons. The last
 * function hooks this dialog and its sister dialogs into the document's links, through which they
 * are started.
 */
#include "dialogs/xbase/relations_dialog.h"

#include "composite/composite.h"
#include "dialogs/xbase/build_index_dialog.h"
#include "dialogs/xbase/container_table_dialog.h"
#include "dialogs/xbase/index_tag_dialog.h"
#include "dialogs/xbase/master_table_dialog.h"
#include "dialogs/xbase/relation_editor.h"
#include "dialogs/xbase/scan_group_dialog.h"
#include "dialogs/xbase/xbase_dialog_common.h"
#include "document/kes_doc.h"
#include "platform/ui/dialog.h"
#include "platform/ui/qt_host.h"

namespace kes {

namespace {

enum : int { kRlList = 200, kRlDelete = 201, kRlNew = 202, kRlEdit = 203, kRlGroup = 204, kRlDescription = 205 };
constexpr uint32_t kHelpRelations = 1029;

// There is no OK button: Close carries the cancel id, so it ends the dialog through onCancel with
// 0. Edit, Delete and Group start disabled until enableButtons has looked at the selection and the
// report.
constexpr ControlDecl kRelationsControls[] = {
    {-1, ControlKind::Static, "&Relations:", 0, 0, 0, QRect(10, 8, 200, 18)},
    {kRlList, ControlKind::ListBox, "", 0, 0, 0, QRect(10, 28, 400, 150)},
    {kIdCancel, ControlKind::DefPushButton, "&Close", 0, 0, 0, QRect(422, 28, 88, 26)},
    {kRlNew, ControlKind::PushButton, "&New...", 0, 0, 0, QRect(422, 60, 88, 26)},
    {kRlEdit, ControlKind::PushButton, "&Edit...", kCtlDisabled, 0, 0, QRect(422, 92, 88, 26)},
    {kRlDelete, ControlKind::PushButton, "&Delete", kCtlDisabled, 0, 0, QRect(422, 124, 88, 26)},
    {kRlGroup, ControlKind::PushButton, "&Group...", kCtlDisabled, 0, 0, QRect(422, 156, 88, 26)},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", 0, 0, 0, QRect(422, 188, 88, 26)},
    {400, ControlKind::GroupBox, "Description", 0, 0, 0, QRect(10, 220, 500, 110)},
    {kRlDescription, ControlKind::Static, "", 0, 400, 0, QRect(20, 240, 480, 84)},
};
// Not registered by name: the SQL edition's Joins list has the same
// template name, and each edition runs its own class.
const DialogTemplate kRelationsTemplate{"DRel", 0, "Relations", kRelationsControls, QSize(520, 340)};

class RelationsDialog : public Dialog {
 public:
  explicit RelationsDialog(CKesDoc& doc) : Dialog(kRelationsTemplate), m_doc(doc) {}

  bool onInitDialog(intptr_t) override {
    m_doc.dialogs().CenterDialog(*this);
    if (FillRelationList(m_doc, this, kRlList) > 0) {
      ShowRelationDescription(m_doc, *this, 1);
      setCurSel(kRlList, 0);
    }
    enableButtons();
    if (count(kRlList) == 0) setFocus(kRlNew);
    // False exactly when the list is empty and the focus has just been put on New.
    return count(kRlList) > 0;
  }

  void onCommand(int id, Notify code) override {
    if (id == kRlList && code == Notify::SelChange) {
      ShowRelationDescription(m_doc, *this, curSel(kRlList) + 1);
      enableButtons();
      return;
    }
    if (id == kRlList && code == Notify::DoubleClick) return edit();
    if (code != Notify::Clicked) return Dialog::onCommand(id, code);
    switch (id) {
      case kRlNew:
        RunNewRelationEditor(m_doc, *this);
        return enableButtons();
      case kRlEdit: return edit();
      case kRlDelete: return deleteRelation();
      case kRlGroup: return group();
      case kIdDialogHelp: return m_doc.dialogs().ShowDialogHelp(*this, kHelpRelations);
      default: return Dialog::onCommand(id, code);
    }
  }
  void onCancel() override { endDialog(0); }

 private:
  // New while the report has its master table; Edit and Delete for the
  // selected relation; Group while a relation scans.
  void enableButtons() {
    const bool selected = curSel(kRlList) >= 0;
    // Slot 0 holds the master table; without it a new relation has nothing to start from.
    enable(kRlNew, m_doc.composite() && m_doc.composite()->xbase().fileSlot(0));
    enable(kRlEdit, selected);
    enable(kRlDelete, selected);
    enable(kRlGroup, HasScanRelation(m_doc));
  }

  void edit() {
    RunRelationEditor(m_doc, *this);
    enableButtons();
  }

  // The selected relation, after the question, with the fields only it
  // needed and the relations hanging on them.
  void deleteRelation() {
    // Takes the focus off the Delete button, which enableButtons disables when the last relation
    // goes.
    setFocus(kRlList);
    const int row = curSel(kRlList);
    CKesComposite* c = m_doc.composite();
    if (row < 0 || !c) return;
    int lost = 0, slot = -1;
    // The last run's value buffers belong to fields that may go.
    c->FreeValueBuffers();
    m_doc.BeforeTableChange();
    // Fills in lost, which chooses the question below, and slot, the file slot to delete, which is
    // not the same number as the row. A status other than 0 is shown as a message and nothing is
    // deleted.
    if (const int status = c->PrepareRelationDelete(row + 1, &lost, &slot)) {
      c->ShowEngineMessageFor(dialogWindow(*this), status);
      return;
    }
    // With nothing lost a plain Yes/No question is enough. Otherwise the dependents dialog asks,
    // and a result below 1 counts as no; so does a link that is not installed, so fields are never
    // dropped unasked.
    const auto& dependents = m_doc.m_reportDialogs.dependentsDialog;
    const bool confirmed =
        lost == 0 ? m_doc.messages().ShowMessageDialog(dialogWindow(*this), "Delete relation?", "Delete Relation",
                                                       kMsgYesNo) == kIdYes
                  : (dependents && dependents(m_doc, 3) >= 1);
    if (!confirmed) {
      // The relation stays, so the marks set for the question must not outlive it.
      c->ClearDependencyMarks();
      return;
    }
    // A copy, taken before DeleteRelation empties the slot, because the refresh at the end still
    // needs the name.
    const std::string alias = c->xbase().fileSlot(slot)->alias;
    // The current item may be one of the fields that go with the relation, so the pointer is
    // cleared before the delete.
    m_doc.m_pCurrentItem = nullptr;
    c->DeleteRelation(slot);
    const int left = FillRelationList(m_doc, this, kRlList);
    // Keeps the row where it was, or takes the last one left. Deleting row 1 of 4 selects row 1
    // again, now the following relation; deleting row 3 of 4 leaves 3 rows and selects min(3, 2) =
    // 2.
    if (left > 0) setCurSel(kRlList, std::min(row, left - 1));
    // With no relation left, 0 is passed, which empties the description.
    ShowRelationDescription(m_doc, *this, left > 0 ? curSel(kRlList) + 1 : 0);
    enableButtons();
    if (left == 0) setFocus(kRlNew);
    m_doc.DropPendingTempFile();
    m_doc.RefreshAfterMasterChange(alias, {});
  }

  // The scan groups; the list follows a new scan order.
  void group() {
    const int row = curSel(kRlList);
    const XbaseFileSlot* s = row >= 0 && m_doc.composite() ? m_doc.composite()->GetFileInRelationOrder(row + 1) : nullptr;
    // The alias is remembered instead of the row, since a new scan order can move the relation to
    // another row.
    const std::string alias = s ? s->alias : "";
    if (RunScanGroupDialog(m_doc, *this, alias.c_str()) == 1) {
      m_doc.DropPendingTempFile();
      FillRelationList(m_doc, this, kRlList);
      // Finds the relation's new place: position 3 becomes row 2. With nothing selected before, or
      // an alias no longer found, the first row is selected.
      const int position = alias.empty() ? 1 : m_doc.composite()->FindRelationByAlias(alias);
      setCurSel(kRlList, position > 0 ? position - 1 : 0);
      ShowRelationDescription(m_doc, *this, curSel(kRlList) + 1);
    }
    enableButtons();
    setFocus(kRlList);
  }

  CKesDoc& m_doc;
};

}  // namespace

void ShowRelationDescription(CKesDoc& doc, Dialog& list, int relation) {
  std::string text;
  // A failed description may have left part of its text, so it is cleared and the label shows
  // nothing.
  if (relation < 1 || !doc.composite() || doc.composite()->DescribeRelationText(relation, text) != 0) text.clear();
  list.setText(kRlDescription, CKesComposite::RelationTextOnScreen(std::move(text)));
}

int RunRelationsDialog(CKesDoc& doc) {
  RelationsDialog dlg(doc);
  doc.dialogs().BeginModalDialog();
  const int result = dlg.doModal(doc.dialogs().MainWindow());
  doc.dialogs().EndModalDialog();
  // A negative result from the modal run is reported as 0, the same as an ordinary close.
  return result < 0 ? 0 : result;
}

void InstallXbaseDialogs(CKesDoc& doc) {
  ReportDialogLinks& links = doc.m_reportDialogs;
  links.containerTable = RunContainerTableDialog;
  links.indexTag = RunIndexTagDialog;
  links.indexBuildWindow = [](CKesDoc& d, const std::string& alias, const std::string& tablePath) {
    return CBuildIndexDlg::Open(d, nullptr, alias, tablePath);
  };
  links.masterTable = RunXbaseMasterTableDialog;
  links.joins = RunRelationsDialog;
  // Counted afresh at each call with no list to fill, so the number follows the report without
  // being kept anywhere.
  links.joinCount = [](CKesDoc& d) { return FillRelationList(d, nullptr); };
}

}  // namespace kes
