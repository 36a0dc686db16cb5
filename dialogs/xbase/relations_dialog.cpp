#include "dialogs/xbase/relations_dialog.h"

#include "composite/composite.h"
#include "dialogs/xbase/build_index_dialog.h"
#include "dialogs/xbase/container_table_dialog.h"
#include "dialogs/xbase/index_tag_dialog.h"
#include "dialogs/xbase/master_table_dialog.h"
#include "dialogs/xbase/relation_editor.h"
#include "dialogs/xbase/xbase_dialog_common.h"
#include "document/kes_doc.h"
#include "platform/ui/dialog.h"

namespace kes {

namespace {

enum : int { kRlList = 200, kRlDelete = 201, kRlNew = 202, kRlEdit = 203, kRlGroup = 204, kRlDescription = 205 };
constexpr uint32_t kHelpRelations = 1029;

constexpr ControlDecl kRelationsControls[] = {
    {-1, ControlKind::Static, "&Relations:", 0, 0, 0, QRect(10, 8, 200, 18)},
    {kRlList, ControlKind::ListBox, "", 0, 0, 0, QRect(10, 28, 400, 150)},
    {kIdCancel, ControlKind::DefPushButton, "&Close", 0, 0, 0, QRect(422, 28, 88, 26)},
    {kRlNew, ControlKind::PushButton, "&New...", kCtlDisabled, 0, 0, QRect(422, 60, 88, 26)},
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
    return true;
  }

  void onCommand(int id, Notify code) override {
    if (id == kRlList && code == Notify::SelChange) {
      ShowRelationDescription(m_doc, *this, curSel(kRlList) + 1);
      return;
    }
    if (id == kRlList && code == Notify::DoubleClick) {
      RunRelationEditor(m_doc, *this);
      return;
    }
    if (id == kIdDialogHelp && code == Notify::Clicked) {
      m_doc.dialogs().ShowDialogHelp(*this, kHelpRelations);
      return;
    }
    Dialog::onCommand(id, code);
  }
  void onCancel() override { endDialog(0); }

 private:
  CKesDoc& m_doc;
};

}  // namespace

void ShowRelationDescription(CKesDoc& doc, Dialog& list, int relation) {
  std::string text;
  if (relation < 1 || !doc.composite() || doc.composite()->DescribeRelationText(relation, text) != 0) text.clear();
  list.setText(kRlDescription, text);
}

int RunRelationsDialog(CKesDoc& doc) {
  RelationsDialog dlg(doc);
  doc.dialogs().BeginModalDialog();
  const int result = dlg.doModal(doc.dialogs().MainWindow());
  doc.dialogs().EndModalDialog();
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
  links.joinCount = [](CKesDoc& d) { return FillRelationList(d, nullptr); };
}

}  // namespace kes
