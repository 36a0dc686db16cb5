// The Master Table dialog (see join_dialogs.h).
#include <filesystem>

#include "composite/compile_request.h"
#include "composite/composite.h"
#include "data/sql/composite_sql.h"
#include "data/sql/join_dialogs.h"
#include "document/kes_doc.h"
#include "model/field_record.h"
#include "model/table_slot.h"
#include "platform/ui/dialog.h"
#include "platform/ui/qt_host.h"

namespace kes {

namespace {

enum : int { kMtName = 200, kMtAlias = 201, kMtTable = 214, kMtClear = 226 };
constexpr uint32_t kHelpMasterTable = 1003, kHelpTableFile = 1044;
constexpr uint32_t kMasterTableTitle = 67;

constexpr ControlDecl kMasterControls[] = {
    {400, ControlKind::GroupBox, "Master Table", 0, 0, 0, QRect(10, 6, 246, 104)},
    {kMtName, ControlKind::Static, "", 0, 400, 0, QRect(20, 28, 226, 18)},
    {-1, ControlKind::Static, "&Alias:", 0, 400, 0, QRect(20, 64, 50, 18)},
    {kMtAlias, ControlKind::Edit, "", kCtlDisabled, 400, 8, QRect(76, 62, 110, 22)},
    {kIdOk, ControlKind::DefPushButton, "OK", 0, 0, 0, QRect(266, 10, 84, 26)},
    {kIdCancel, ControlKind::PushButton, "Cancel", 0, 0, 0, QRect(266, 40, 84, 26)},
    {kMtTable, ControlKind::PushButton, "&Table...", kCtlDisabled, 0, 0, QRect(266, 70, 84, 26)},
    {kMtClear, ControlKind::PushButton, "&Clear", kCtlDisabled, 0, 0, QRect(266, 100, 84, 26)},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", 0, 0, 0, QRect(266, 130, 84, 26)},
};
const DialogTemplate kMasterTemplate{"Database", 0, "Master Table", kMasterControls, QSize(360, 166)};
const DialogTemplateRegistration kMasterRegistration(kMasterTemplate);

// The change of the master source the dialog (or a user-SQL report's
// statement choice without it) makes.
class MasterTableChange {
 public:
  explicit MasterTableChange(KesCompositeSql& sql) : m_sql(sql), m_doc(sql.doc()), m_c(*sql.doc().composite()) {
    m_c.DescribeMasterSource(&m_request);
    m_oldAlias = m_request.alias;
    m_sourceIndex = m_c.m_slots[0] ? m_c.m_slots[0]->dataSource : 0;
  }

  MasterSourceRequest& request() { return m_request; }
  // dBASE and Paradox tables are chosen as files when the settings ask.
  bool fileRoute() const { return ChoosesTableFiles(m_sql); }

  // The table list (or the open-file dialog): true when a table or a
  // statement was chosen.
  bool chooseTable() {
    if (fileRoute()) {
      std::string folder;
      m_doc.fileDialogs().GetReportFolder(folder);
      if (m_doc.fileDialogs().PromptOpenFileName(nullptr, m_request.path.c_str(), folder, m_sql.DataSourceFileFilterId(),
                                   m_sql.DataSourceFileExtension(), kMasterTableTitle, kHelpTableFile) != kIdOk)
        return false;
      m_request.path = m_doc.fileDialogs().ChosenPath();
      m_sourceIndex = m_c.m_slots[0] ? m_c.m_slots[0]->dataSource : 0;
      return !m_request.path.empty();
    }
    KesCompositeSql::TableListRequest list;
    list.table = m_request.path;
    list.statement = m_request.statement;
    list.listMode = 2;
    list.userSql = m_doc.m_bUserSqlReport;
    if (m_sql.RunTableListDialog(list) != kIdOk) return false;
    if (list.statement.empty() && list.table.empty()) return false;
    m_request.path = list.table.substr(0, 260);
    m_request.statement = list.statement;
    m_sourceIndex = list.dataSourceIndex;
    return true;
  }

  std::string proposedAlias() const {
    std::string alias;
    if (!m_request.path.empty()) m_c.MakeTableAlias(m_request.path, alias);
    return alias;
  }

  // The file route's path made whole: false when the file system does
  // not know it.
  bool resolvePath() {
    if (!fileRoute() || m_request.path.empty()) return true;
    std::error_code error;
    const std::filesystem::path full = std::filesystem::canonical(m_request.path, error);
    if (error) return false;
    m_request.path = full.string();
    return true;
  }

  // Tries the change: 0 done, else the engine status (shown over owner)
  // or -1 when the user kept the fields that would go.
  int apply(const std::string& typedAlias, QWidget* owner) {
    m_request.alias = typedAlias.substr(0, 8);
    if (m_request.alias.empty() && !m_request.path.empty()) m_request.alias = AliasFromFileName(m_request.path);
    m_request.status = 0;
    // The value buffers of the last run belong to the fields as they
    // stand; the change may replace those fields. The fields in use are
    // marked as a run marks them.
    m_c.FreeValueBuffers();
    m_doc.RefreshRunState(0, 0);
    if (const int status = m_c.BeginMasterSourceChange(&m_request)) {
      m_c.ShowEngineMessageFor(owner, status);
      return status;
    }
    // The warning names what goes; fields the report does not use go
    // without one.
    if (m_request.status != 0 && m_c.MarkMasterChangeLosses() &&
        !(m_doc.m_reportDialogs.dependentsDialog && m_doc.m_reportDialogs.dependentsDialog(m_doc, 4) >= 1)) {
      m_c.CancelMasterSourceChange();
      return -1;
    }
    m_c.ClearDependencyMarks();
    if (m_c.CommitMasterSourceChange(&m_request)) {
      m_doc.DropPendingTempFile();
      m_c.DumpTableFields(0, {});
    }
    if (m_c.m_slots[0]) m_c.m_slots[0]->dataSource = m_sourceIndex;
    m_doc.RefreshAfterMasterChange(m_oldAlias, m_request.alias);
    return 0;
  }

  // Whether a field of the master table keys a join (then its table
  // cannot be cleared away).
  bool masterFieldsAreJoinKeys() {
    for (FieldRecord* f = m_c.firstField(); f; f = f->nextInList) {
      if (f->tableSlot == 0) f->kind |= kKindWorkMark;
      else f->kind &= ~uint32_t(kKindWorkMark);
    }
    const bool keys = m_c.MarkDependentsChecked() == 3126;
    m_c.ClearDependencyMarks();
    return keys;
  }

 private:
  KesCompositeSql& m_sql;
  CKesDoc& m_doc;
  CKesComposite& m_c;
  MasterSourceRequest m_request;
  std::string m_oldAlias;
  int m_sourceIndex = 0;
};

class MasterTableDialog : public Dialog {
 public:
  explicit MasterTableDialog(KesCompositeSql& sql) : Dialog(kMasterTemplate), m_sql(sql), m_change(sql) {}

  bool onInitDialog(intptr_t) override {
    m_sql.doc().dialogs().CenterDialog(*this);
    enable(kMtTable);
    const MasterSourceRequest& r = m_change.request();
    if (!r.path.empty()) {
      setText(kMtName, m_sql.doc().fileDialogs().DisplayFileName(r.path.c_str()));
      setText(kMtAlias, r.alias);
      enableFields(true);
    } else {
      enableFields(false);
    }
    return true;
  }

  void onCommand(int id, Notify code) override {
    if (code != Notify::Clicked) return Dialog::onCommand(id, code);
    if (id == kMtTable) return chooseTable();
    if (id == kMtClear) {
      m_change.request().path.clear();
      m_change.request().alias.clear();
      enableFields(false);
      return;
    }
    if (id == kIdDialogHelp) return m_sql.doc().dialogs().ShowDialogHelp(*this, kHelpMasterTable);
    Dialog::onCommand(id, code);
  }

  void onOK() override {
    if (!m_change.resolvePath()) {
      m_sql.doc().messages().ShowErrorOwned(dialogWindow(*this), "Invalid master table pathname");
      setFocus(kMtName);
      return;
    }
    std::string alias = text(kMtAlias);
    if (alias.empty() && !m_change.request().path.empty()) setText(kMtAlias, AliasFromFileName(m_change.request().path));
    const int status = m_change.apply(alias, dialogWindow(*this));
    if (status == -1) return setFocus(kIdOk);
    if (status != 0) {
      const int at = m_change.request().status;
      return setFocus(at == 1 ? kMtTable : at == 2 ? kMtAlias : kIdDialogHelp);
    }
    endDialog(kIdOk);
  }
  void onCancel() override { endDialog(0); }

 private:
  void chooseTable() {
    if (m_sql.doc().m_setStatusPrompt) m_sql.doc().m_setStatusPrompt(m_change.request().path);
    if (m_change.chooseTable()) {
      const std::string& path = m_change.request().path;
      setText(kMtName, m_change.fileRoute() ? m_sql.doc().fileDialogs().DisplayFileName(path.c_str()) : path.c_str());
      setText(kMtAlias, m_change.proposedAlias());
      setSel(kMtAlias, 0, -1);
      enableFields(true);
      setFocus(kMtAlias);
    }
    setDefaultButton(kIdOk);
    if (m_sql.doc().m_setStatusPrompt) m_sql.doc().m_setStatusPrompt({});
  }
  void enableFields(bool on) {
    if (!on) {
      setText(kMtName, "");
      setText(kMtAlias, "");
    }
    enable(kMtName, on);
    enable(kMtAlias, on);
    enable(kMtClear, on && !m_change.masterFieldsAreJoinKeys());
    if (!on) setFocus(kIdOk);
  }

  KesCompositeSql& m_sql;
  MasterTableChange m_change;
};

}  // namespace

int RunMasterTableDialog(KesCompositeSql& sql) {
  CKesDoc& doc = sql.doc();
  if (doc.m_bUserSqlReport) {
    // A user-SQL report's statement is chosen in the table list alone,
    // again after each failure, until it is taken or the user cancels.
    MasterTableChange change(sql);
    for (;;) {
      if (!change.chooseTable()) return 0;
      if (change.apply(change.request().alias, doc.dialogs().MainWindow()) == 0) return 1;
    }
  }
  MasterTableDialog dlg(sql);
  doc.dialogs().BeginModalDialog();
  const int result = dlg.doModal(doc.dialogs().MainWindow());
  doc.dialogs().EndModalDialog();
  return result == kIdOk ? 1 : 0;
}

}  // namespace kes
