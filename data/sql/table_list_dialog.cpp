/*
** The table list of the current data source ("ListTables"; for a
** user-SQL report the editor of the report's statement) and the dialog
** shown when a source lists no table ("NoTables").
**
** One run is a TableListRequest: what the caller asks, and the work state
** the routines below share (qualifier, table, directory, system tables
** shown or met). The catalogue's table entries, the owners and the
** databases are kept by the connection layer until a data source is
** selected (all three) or the database changes (tables and owners), so
** the next run over the same source lists without reading the catalogue.
** Every end of the table dialog goes through EndTableListDialog.
*/
#include "data/sql/table_list_dialog.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <cstring>

#include "data/sql/composite_sql.h"
#include "document/kes_doc.h"
#include "platform/char_case.h"
#include "platform/codepage.h"
#include "platform/helpers.h"
#include "platform/ui/host.h"
#include "platform/ui/qt_host.h"

namespace kes {

namespace {

// The two groups share numbers: 203 is the statement box in one dialog and the database text in
// the other. An id has its meaning only inside its own dialog, so a handler must not test for one
// of the other group.
enum : int {
  kTlIdTables = 200,
  kTlIdStatementBox = 202,
  kTlIdStatement = 203,
  kTlIdDatabases = 204,
  kTlIdOwners = 205,
  kTlIdDatabasesLabel = 206,
  kTlIdOwnersLabel = 207,
  kTlIdCopy = 208,
  kTlIdPaste = 209,
  kTlIdNoMaster = 210,
  // "NoTables"
  kTlIdNoTablesSource = 202,
  kTlIdNoTablesDatabase = 203,
  kTlIdNoTablesDriver = 204,
  kTlIdNoTablesIcon = 205,
  kTlIdNoTablesConfigure = 200,
  kTlIdNoTablesConnect = 201,
};

constexpr uint32_t kHelpTableList = 1044;
constexpr uint32_t kHelpStatement = 1075;
constexpr uint32_t kHelpNoTables = 1079;
// Buffers that receive a database name are declared one longer, 32 bytes, to hold the terminating
// zero.
constexpr size_t kTlQualifierMax = 31;
constexpr size_t kTlTableNameMax = 127;

// The whole template: the statement's group box beside the list reaches
// the right edge; the owners and databases combos lie below the buttons.
// The dialog is cut to the part a run uses (see layout()).
constexpr int kTlWholeWidth = 616;
constexpr int kTlWholeHeight = 372;
// The whole size follows from these positions: the group box ends at 12 + 592 = 604 and the
// databases combo at 336 + 24 = 360, and a margin of 12 makes 616 by 372. Whoever moves a control
// has to check both constants and layout().
constexpr ControlDecl kTableListControls[] = {
    {kTlIdTables, ControlKind::ListBox, "", 0, 0, 0, QRect(12, 12, 280, 180)},
    {kTlIdStatementBox, ControlKind::GroupBox, "SQL Statement", 0, 0, 0, QRect(12, 8, 592, 210)},
    {kTlIdStatement, ControlKind::MultiEdit, "", kCtlWantReturn, kTlIdStatementBox, 10239,
     QRect(22, 28, 572, 180)},
    {kTlIdNoMaster, ControlKind::CheckBox, "Create &Report without Master Table", 0, 0, 0, QRect(12, 198, 280, 20)},
    {kIdOk, ControlKind::DefPushButton, "OK", 0, 0, 0, QRect(12, 226, 88, 26)},
    {kIdCancel, ControlKind::PushButton, "Cancel", 0, 0, 0, QRect(108, 226, 88, 26)},
    {kTlIdCopy, ControlKind::PushButton, "&Copy", 0, 0, 0, QRect(204, 226, 88, 26)},
    {kTlIdPaste, ControlKind::PushButton, "&Paste", 0, 0, 0, QRect(300, 226, 88, 26)},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", 0, 0, 0, QRect(396, 226, 88, 26)},
    {kTlIdOwnersLabel, ControlKind::Static, "&Owners:", 0, 0, 0, QRect(12, 264, 280, 18)},
    {kTlIdOwners, ControlKind::ComboDropList, "", 0, 0, 0, QRect(12, 284, 280, 24)},
    {kTlIdDatabasesLabel, ControlKind::Static, "&Databases:", kCtlHidden, 0, 0, QRect(12, 316, 280, 18)},
    {kTlIdDatabases, ControlKind::ComboDropList, "", kCtlHidden, 0, 0, QRect(12, 336, 280, 24)},
};
const DialogTemplate kTableListTemplate{"ListTables", 0, "SQL Select", kTableListControls,
                                        QSize(kTlWholeWidth, kTlWholeHeight)};
const DialogTemplateRegistration kTableListRegistration(kTableListTemplate);

constexpr ControlDecl kNoTablesControls[] = {
    {kTlIdNoTablesIcon, ControlKind::Static, "", 0, 0, 0, QRect(12, 14, 32, 32)},
    {-1, ControlKind::Static, "No table names were found for this Data Source", 0, 0, 0,
     QRect(56, 20, 330, 18)},
    {-1, ControlKind::Static, "Data Source:", 0, 0, 0, QRect(56, 56, 130, 18)},
    {kTlIdNoTablesSource, ControlKind::Static, "", 0, 0, 0, QRect(190, 56, 200, 18)},
    {-1, ControlKind::Static, "Database Driver:", 0, 0, 0, QRect(56, 78, 130, 18)},
    {kTlIdNoTablesDriver, ControlKind::Static, "", 0, 0, 0, QRect(190, 78, 200, 18)},
    {-1, ControlKind::Static, "Database/Directory:", 0, 0, 0, QRect(56, 100, 130, 18)},
    {kTlIdNoTablesDatabase, ControlKind::Static, "", 0, 0, 0, QRect(190, 100, 200, 18)},
    {kIdCancel, ControlKind::DefPushButton, "Cancel", 0, 0, 0, QRect(12, 136, 88, 26)},
    {kTlIdNoTablesConfigure, ControlKind::PushButton, "&Configure...", 0, 0, 0, QRect(108, 136, 88, 26)},
    {kTlIdNoTablesConnect, ControlKind::PushButton, "Co&nnect...", 0, 0, 0, QRect(204, 136, 88, 26)},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", 0, 0, 0, QRect(300, 136, 88, 26)},
};
const DialogTemplate kNoTablesTemplate{"NoTables", 0, "", kNoTablesControls, QSize(400, 174)};
const DialogTemplateRegistration kNoTablesRegistration(kNoTablesTemplate);

std::string tlCutText(std::string_view text, size_t most) { return std::string(text.substr(0, most)); }

void tlTrimTrailingBlanks(std::string& text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
}

// Has the fields of NoTables but no Connect button, so Help takes that place at 204. The ids are
// the same, which lets one dialog class fill both templates.
constexpr ControlDecl kNoSourceTablesControls[] = {
    {kTlIdNoTablesIcon, ControlKind::Static, "", 0, 0, 0, QRect(12, 14, 32, 32)},
    {-1, ControlKind::Static, "No table names were found for this Data Source", 0, 0, 0,
     QRect(56, 20, 330, 18)},
    {-1, ControlKind::Static, "Data Source:", 0, 0, 0, QRect(56, 56, 130, 18)},
    {kTlIdNoTablesSource, ControlKind::Static, "", 0, 0, 0, QRect(190, 56, 200, 18)},
    {-1, ControlKind::Static, "Database Driver:", 0, 0, 0, QRect(56, 78, 130, 18)},
    {kTlIdNoTablesDriver, ControlKind::Static, "", 0, 0, 0, QRect(190, 78, 200, 18)},
    {-1, ControlKind::Static, "Database/Directory:", 0, 0, 0, QRect(56, 100, 130, 18)},
    {kTlIdNoTablesDatabase, ControlKind::Static, "", 0, 0, 0, QRect(190, 100, 200, 18)},
    {kIdCancel, ControlKind::DefPushButton, "Cancel", 0, 0, 0, QRect(12, 136, 88, 26)},
    {kTlIdNoTablesConfigure, ControlKind::PushButton, "&Configure...", 0, 0, 0, QRect(108, 136, 88, 26)},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", 0, 0, 0, QRect(204, 136, 88, 26)},
};
const DialogTemplate kNoSourceTablesTemplate{"NoDSTables", 0, "", kNoSourceTablesControls, QSize(400, 174)};
const DialogTemplateRegistration kNoSourceTablesRegistration(kNoSourceTablesTemplate);

// "NoTables" for the current source, or "NoDSTables" for a named one
// (the database and driver are the current connection's in both).
class NoTablesDialog : public Dialog {
 public:
  explicit NoTablesDialog(KesCompositeSql& sql) : Dialog(kNoTablesTemplate), m_sql(sql) {}
  NoTablesDialog(KesCompositeSql& sql, std::string sourceName)
      : Dialog(kNoSourceTablesTemplate), m_sql(sql), m_named(true), m_sourceName(std::move(sourceName)) {}

  bool onInitDialog(intptr_t) override {
    CKesDoc& doc = m_sql.doc();
    doc.dialogs().CenterDialog(*this);
    setCaption(doc.messages().MessageCaption());
    // A named source need not be the current one. With neither a name nor a connection the field
    // stays empty.
    const char* source = m_named ? m_sourceName.c_str() : m_sql.CurrentConnection() ? m_sql.GetCurrentDataSourceName() : "";
    setText(kTlIdNoTablesSource, source ? source : "");
    char database[261] = {0};
    if (!m_sql.GetDatabaseName(database, sizeof database)) database[0] = 0;
    // A name of more than 25 characters is abbreviated. The short form has at most 40 characters,
    // so it fits back into database; if AbbreviatePath fails, the full name is shown.
    if (std::strlen(database) > 25) {
      char shortened[41] = {0};
      if (CKesDoc::AbbreviatePath(database, shortened, sizeof shortened)) std::strcpy(database, shortened);
    }
    setText(kTlIdNoTablesDatabase, database);
    char driver[256] = {0};
    m_sql.GetDriverDescription(driver, sizeof driver);
    setText(kTlIdNoTablesDriver, driver);
    setIcon(kTlIdNoTablesIcon, kIconExclamation);
    return true;
  }
  void onPaint() override { m_sql.doc().dialogs().DrawDialogIcon(*this, kTlIdNoTablesIcon, kIconExclamation); }
  void onCommand(int id, Notify code) override {
    // The button's id becomes the result of RunModal, which RunNoTablesDialog and
    // RunNoSourceTablesDialog compare to decide what to do next.
    if (code == Notify::Clicked && (id == kTlIdNoTablesConfigure || id == kTlIdNoTablesConnect)) endDialog(id);
    else if (code == Notify::Clicked && id == kIdDialogHelp) m_sql.doc().dialogs().ShowDialogHelp(*this, kHelpNoTables);
    else Dialog::onCommand(id, code);
  }
  // Neither template has an OK button; the run ends through Cancel, Configure or Connect.
  void onOK() override {}
  void onCancel() override { endDialog(kIdCancel); }

 private:
  KesCompositeSql& m_sql;
  bool m_named = false;
  std::string m_sourceName;
};

class TableListDialog : public Dialog {
 public:
  TableListDialog(KesCompositeSql& sql, KesCompositeSql::TableListRequest& request)
      : Dialog(kTableListTemplate), m_sql(sql), m_r(request) {}

  // The order matters: the work state is cleared, the stored table name split, the database
  // settled, the tables listed, the owners taken from that list, and only then the layout made,
  // which needs m_ownerState. Each return before layout() comes after a call that has already
  // ended the dialog.
  bool onInitDialog(intptr_t) override {
    m_r.savedDataSource.reset();
    m_r.directoryName.reset();
    m_r.qualifierName.clear();
    m_sqlServer = m_sql.IsSqlServerSource();
    if (!m_r.userSql) {
      m_r.tableName.clear();
      m_r.systemTablesShown = false;
      setCaption(m_r.listMode <= 2 ? "Master Table" : "Related Table");
    }
    // A directory name that is present but empty differs from none at all: SplitTableName handles
    // folders only while there is a value.
    if (m_sql.GetJoinAcrossDir()) m_r.directoryName = std::string();
    if (!m_r.userSql) {
      show(kTlIdStatementBox, false);
      show(kTlIdStatement, false);
      show(kTlIdNoMaster, m_r.listMode == 1 && m_r.noMasterOption);
      enable(kIdOk, false);
      enable(kTlIdOwners, true);
      // Fills the owner, qualifier and table parts that the steps below read. On SQL Server a
      // stored sales.dbo.orders makes initDatabaseChoice switch to sales before any table is
      // listed.
      m_sql.SplitTableName(m_r.table);
    }
    if (m_sqlServer && !initDatabaseChoice()) return false;
    if (!m_r.userSql) {
      for (;;) {
        const int listed = m_sql.FillTableList(*this, kTlIdTables, true);
        // FillTableList gives 1 for a filled list, 2 for no tables and 0 for a failure. An SQL
        // Server database without tables is accepted, because the user can still pick another
        // database in this dialog.
        if (listed == 1 || (listed == 2 && m_sqlServer)) break;
        if (listed == 2 && (m_sql.IsDBaseSource() || m_sql.IsParadoxSource()) && m_sql.doc().m_bUseCommonDlg) {
          m_sql.EndTableListDialog(*this, 2);
          return false;
        }
        if (listed == 2) {
          // Nonzero means that the table dialog has been ended there. With 0 the list is tried
          // again, and since the current source may have changed, its kind is asked anew.
          if (m_sql.RunNoTablesDialog(*this) != 0) return false;
          m_sqlServer = m_sql.IsSqlServerSource();
          continue;
        }
        m_sql.EndTableListDialog(*this, 0);
        return false;
      }
      if (!m_r.ownerTablePart.empty() && findString(kTlIdTables, -1, m_r.ownerTablePart) >= 0) enable(kIdOk);
      // The owners are read out of the list just filled, so at this point it has to hold the
      // owner.table form; that is why the call above passes true.
      if (applyOwners() == 0) {
        m_sql.EndTableListDialog(*this, 0);
        return false;
      }
    }
    layout();
    if (m_r.userSql) setFocus(kTlIdStatement);
    else setFocus(kTlIdTables);
    return false;
  }

  void onCommand(int id, Notify code) override {
    if (id == kTlIdOwners && code == Notify::SelChange) ownerChosen();
    else if (id == kTlIdDatabases && code == Notify::SelChange) databaseChosen();
    else if (id == kTlIdTables && code == Notify::SelChange) enable(kIdOk);
    else if (id == kTlIdTables && code == Notify::DoubleClick) onOK();
    else if (id == kTlIdNoMaster && code == Notify::Clicked) noMasterToggled();
    else if (id == kTlIdCopy && code == Notify::Clicked) copyStatement();
    else if (id == kTlIdPaste && code == Notify::Clicked) pasteStatement();
    else if (id == kIdDialogHelp && code == Notify::Clicked)
      m_sql.doc().dialogs().ShowDialogHelp(*this, m_r.userSql ? kHelpStatement : kHelpTableList);
    else Dialog::onCommand(id, code);
  }

  // Hands back the statement in statement mode and the qualified table name in table mode. The
  // request has to be complete before finishOk, since EndTableListDialog clears the parts the name
  // is made of.
  void onOK() override {
    if (m_r.userSql) {
      const std::string statement = text(kTlIdStatement, kUserStatementBuffer - 1);
      if (IsEmptyStatement(statement)) {
        m_sql.doc().messages().ShowErrorOwned(dialogWindow(*this), "Empty statement");
        setFocus(kTlIdStatement);
        return;
      }
      m_r.statement = statement;
      m_r.table.clear();
      finishOk();
      return;
    }
    if (isVisible(kTlIdNoMaster) && isChecked(kTlIdNoMaster)) {
      m_r.statement.clear();
      finishOk();
      return;
    }
    const int selected = curSel(kTlIdTables);
    if (selected < 0) return;
    // Under these two conditions index 0 is the entry for the system tables, and choosing it
    // refills the list and keeps the dialog open. Otherwise index 0 is an ordinary table.
    if (!m_r.systemTablesShown && m_r.systemTablesFound && selected == 0) {
      showSystemTables();
      return;
    }
    m_r.table = itemText(kTlIdTables, selected);
    // An entry of the form owner.table sets both parts here. A bare name leaves m_ownerName alone,
    // which in a list of one owner is the owner it was filtered by.
    m_sql.SplitTableName(m_r.table);
    // Index 0 is either the entry for all owners or a sole owner whose name applyOwners has
    // already stored, so only a higher index names an owner picked from several.
    if (m_sql.m_ownerState != 0 && curSel(kTlIdOwners) > 0) m_sql.m_ownerName = itemText(kTlIdOwners, curSel(kTlIdOwners));
    m_r.table = ChosenTableText(m_sqlServer, m_sql.IsOracleSource(), m_r.qualifierName, m_sql.m_ownerName,
                                m_r.tableName);
    m_r.statement.clear();
    m_sql.m_ownerState = 0;
    finishOk();
  }

  void onCancel() override {
    // Cancelling puts the connection back to the database noted at the start. The server is asked
    // where it stands now, and the switch is made only if that differs.
    if (m_sqlServer && !m_r.openingDatabase.empty()) {
      char current[kTlQualifierMax + 1] = {0};
      if (m_sql.ProbeStatement(current, sizeof current) == 0 && m_r.openingDatabase != current)
        changeDatabase(m_r.openingDatabase);
    }
    m_sql.EndTableListDialog(*this, 0);
  }

 private:
  void finishOk() {
    // RunTableListDialog looked the index up before the dialog ran, but the user may have
    // connected to another source since. It is therefore looked up again unless the caller asked
    // for a certain source.
    if (m_r.requestedDataSource.empty())
      m_sql.FindDataSourceIndex(m_sql.GetCurrentDataSourceName(), &m_r.dataSourceIndex);
    m_sql.EndTableListDialog(*this, kIdOk);
  }

  // The owner list built and applied: the list refilled with the bare
  // names of one owner when the list is not of every owner; 0 when that
  // refill failed.
  int applyOwners() {
    const int state = m_sql.FillOwnerList(*this, kTlIdOwners, kTlIdTables);
    m_sql.m_ownerState = state;
    // A sole owner leaves nothing to choose, so the combo is disabled and the owner put in force.
    // The refill at the end then lists dbo.orders as orders.
    if (state == 1) {
      enable(kTlIdOwners, false);
      m_sql.m_ownerName = itemText(kTlIdOwners, 0);
      m_sql.m_allOwners = false;
    } else if (state == 2) {
      enable(kTlIdOwners, true);
      // The owner chosen before is looked up as a whole name, so another owner whose name merely
      // begins the same is not selected.
      const int at = !m_sql.m_allOwners && !m_sql.m_ownerName.empty()
                         ? findStringExact(kTlIdOwners, -1, m_sql.m_ownerName)
                         : -1;
      setCurSel(kTlIdOwners, at < 0 ? 0 : at);
    } else {
      enable(kTlIdOwners, false);
    }
    // The list still shows owner.table here, so with one owner in force it is refilled with bare
    // names.
    if (!m_sql.m_allOwners) return m_sql.FillTableList(*this, kTlIdTables, false) == 0 ? 0 : 1;
    return 1;
  }

  // Brings the connection, the request's qualifier and the database combo into agreement. On false
  // the dialog has already been ended, so the caller only returns.
  bool initDatabaseChoice() {
    char current[kTlQualifierMax + 1] = {0};
    if (m_sql.ProbeStatement(current, sizeof current) != 0) {
      m_sql.EndTableListDialog(*this, 0);
      return false;
    }
    m_r.openingDatabase = current;
    if (m_r.qualifierName.empty()) {
      m_r.qualifierName = m_r.openingDatabase;
    } else if (m_r.qualifierName != m_r.openingDatabase) {
      // A successful switch also makes the stored database the one that Cancel returns to. With
      // sales stored and master in use, both names end as sales, or both as master when the switch
      // fails.
      if (changeDatabase(m_r.qualifierName)) m_r.openingDatabase = m_r.qualifierName;
      else m_r.qualifierName = m_r.openingDatabase;
    }
    if (m_sql.FillDatabaseList(*this, kTlIdDatabases) != 0) {
      m_sql.EndTableListDialog(*this, 0);
      return false;
    }
    return true;
  }

  // Returns false before any cache or owner setting is touched, so after a failed switch the lists
  // still match the old database.
  bool changeDatabase(const std::string& name) {
    selectString(kTlIdDatabases, -1, name);
    if (m_sql.SetCurrentDatabase(name.c_str()) != 0) return false;
    m_sql.ReplaceConnectDatabase(name.c_str());
    // Tables and owners belong to the old database and must be read again, while the list of
    // databases belongs to the source and stays. The owner filter goes as well, since the new
    // database may not have that owner.
    m_sql.DropTableListCaches(false);
    m_sql.m_ownerName.clear();
    m_sql.m_allOwners = true;
    return true;
  }

  void ownerChosen() {
    const int at = curSel(kTlIdOwners);
    if (at < 0) return;
    // The combo is enabled for a choice only with two or more owners, and then its first entry
    // stands for all of them.
    if (at == 0) {
      m_sql.m_allOwners = true;
    } else {
      m_sql.m_allOwners = false;
      m_sql.m_ownerName = itemText(kTlIdOwners, at);
    }
    // OK is off while the list is rebuilt; FillTableList turns it on again when it has filled the
    // list.
    enable(kIdOk, false);
    if (m_sql.FillTableList(*this, kTlIdTables, m_sql.m_allOwners) == 0) {
      m_sql.EndTableListDialog(*this, 0);
      return;
    }
    setFocus(kTlIdTables);
  }

  void databaseChosen() {
    const int at = curSel(kTlIdDatabases);
    if (at < 0) return;
    const std::string previous = m_r.qualifierName;
    m_r.qualifierName = tlCutText(itemText(kTlIdDatabases, at), kTlQualifierMax);
    char current[kTlQualifierMax + 1] = {0};
    // Nothing is left to do if the server already uses the chosen database, for example when the
    // same entry was picked again.
    if (m_sql.ProbeStatement(current, sizeof current) != 0 || m_r.qualifierName == current) return;
    const std::string before = current;
    if (!changeDatabase(m_r.qualifierName)) {
      m_r.qualifierName = before;
      selectString(kTlIdDatabases, -1, before);
      return;
    }
    // The server's own answer replaces the text taken from the combo, so the qualifier put before
    // a table name is spelled as the server spells it.
    if (m_sql.ProbeStatement(current, sizeof current) == 0) m_r.qualifierName = current;
    // Statement mode has no table or owner list to refill; the switch itself is all it needs.
    if (m_r.userSql) return;
    enable(kTlIdOwners, true);
    m_r.systemTablesShown = false;
    enable(kIdOk, false);
    // A database without tables is no failure: FillTableList returns 2, no owners are found,
    // applyOwners returns 1, and the list stays empty with OK disabled.
    if (m_sql.FillTableList(*this, kTlIdTables, true) == 0 || applyOwners() == 0) {
      m_sql.SetCurrentDatabase(before.c_str());
      m_r.qualifierName = before;
      selectString(kTlIdDatabases, -1, before);
    }
    (void)previous;
    setFocus(kTlIdTables);
  }

  void showSystemTables() {
    enable(kIdOk, false);
    m_r.systemTablesShown = true;
    m_sql.m_ownerName.clear();
    m_sql.m_allOwners = true;
    // The cached owners are those of the user tables, and FillOwnerList would hand them out again.
    // Without the cache it collects the owners from the system tables now listed. The table cache
    // stays, since it holds entries of both kinds.
    m_sql.m_ownerListCache.reset();
    if (m_sql.FillTableList(*this, kTlIdTables, true) == 0 || applyOwners() == 0) m_sql.EndTableListDialog(*this, 0);
  }

  void noMasterToggled() {
    if (isChecked(kTlIdNoMaster)) {
      enable(kIdOk, true);
      enable(kTlIdTables, false);
    } else {
      enable(kTlIdTables, true);
      // With no table selected OK has nothing to return and goes off again; with one selected it
      // stays on.
      if (curSel(kTlIdTables) < 0) enable(kIdOk, false);
    }
  }

  void copyStatement() {
    // The whole statement is marked and copied, whatever part was selected before.
    setSel(kTlIdStatement, 0, -1);
    if (QClipboard* clip = QGuiApplication::clipboard()) clip->setText(toQString(text(kTlIdStatement)));
  }
  void pasteStatement() {
    // Only the selected part is replaced, so the text around it remains.
    if (QClipboard* clip = QGuiApplication::clipboard()) replaceSel(kTlIdStatement, fromQString(clip->text()));
  }

  // Table mode lists, statement mode edits: the controls of the other
  // mode are hidden and the dialog is cut to what is left, 12 pixels
  // beyond its lowest and rightmost control; a SQL Server source shows
  // its databases in both modes.
  void layout() {
    const bool statementMode = m_r.userSql;
    const QRect cancel = controlRect(kIdCancel);
    const QRect owners = controlRect(kTlIdOwners);
    // QRect::right() and bottom() name the last pixel inside, hence the + 1. With the template's
    // positions the width is 291 + 1 + 12 = 304 and the height 251 + 1 + 12 = 264.
    int width = owners.right() + 1 + 12;
    int height = cancel.bottom() + 1 + 12;
    show(kTlIdCopy, statementMode);
    show(kTlIdPaste, statementMode);
    show(kTlIdDatabases, m_sqlServer);
    show(kTlIdDatabasesLabel, m_sqlServer);
    if (statementMode) {
      if (!m_r.statement.empty()) setText(kTlIdStatement, m_r.statement);
      show(kTlIdTables, false);
      show(kTlIdOwners, false);
      show(kTlIdOwnersLabel, false);
      show(kTlIdNoMaster, false);
      if (m_sqlServer) {
        // The owners are hidden in this mode, so the databases move up into their place, and the
        // height follows the moved combo: 307 + 1 + 12 = 320.
        setControlRect(kTlIdDatabasesLabel, controlRect(kTlIdOwnersLabel));
        setControlRect(kTlIdDatabases, owners);
        height = owners.bottom() + 1 + 12;
      }
      show(kTlIdStatementBox, true);
      show(kTlIdStatement, true);
      limitText(kTlIdStatement, int(kUserStatementBuffer));
      enable(kIdOk, true);
      width = kTlWholeWidth;
    } else {
      // Copy and Paste are hidden in this mode. Help moves from 396, which lies outside a dialog
      // 304 wide, to Copy's place at 204.
      setControlRect(kIdDialogHelp, controlRect(kTlIdCopy));
      // Set by applyOwners, which is why layout() has to run after it.
      const bool hasOwners = m_sql.m_ownerState != 0;
      show(kTlIdOwners, hasOwners || m_sqlServer);
      show(kTlIdOwnersLabel, hasOwners || m_sqlServer);
      if (m_sqlServer) height = kTlWholeHeight;
      else if (hasOwners) height = owners.bottom() + 1 + 12;
    }
    // The size is set first, because centring depends on it.
    moveWindow(QRect(windowRect().topLeft(), QSize(width, height)));
    m_sql.doc().dialogs().CenterDialog(*this);
  }

  KesCompositeSql& m_sql;
  // Refers to the caller's object, which must outlive the dialog; what is written here is what the
  // caller reads after the run.
  KesCompositeSql::TableListRequest& m_r;
  // Taken once when the dialog opens and again after NoTables, since only there can the user move
  // to a source of another kind.
  bool m_sqlServer = false;
};

}  // namespace

// An entry is owner, separator, name, separator, type, or just name, separator, type without an
// owner. With / as the separator, dbo/orders/TABLE becomes dbo.orders in the form for all owners,
// and orders when dbo alone is asked for. The input is not changed, so one cache serves every
// filter.
std::vector<std::string> FilterTableEntries(const std::vector<std::string>& entries,
                                            const TableEntryFilter& filter,
                                            const std::function<bool(const char*)>& isSystemType,
                                            bool* systemFound) {
  std::vector<std::string> kept;
  bool system = false;
  for (const std::string& entry : entries) {
    // The type is what follows the last separator. An entry without a separator has no type and is
    // skipped.
    const size_t typeAt = entry.rfind(kCatalogueSeparator);
    if (typeAt == std::string::npos) continue;
    const bool isSystem = isSystemType(entry.c_str() + typeAt + 1);
    // Noted before the entry can be filtered out, so the caller learns of system tables even while
    // only user tables are listed.
    if (isSystem) system = true;
    if (isSystem != filter.systemTablesShown) continue;
    std::string text = entry.substr(0, typeAt);
    tlTrimTrailingBlanks(text);
    const size_t ownerAt = text.find(kCatalogueSeparator);
    // Without a separator ownerAt is npos, and ownerAt + 1 wraps to 0, which cannot be the size of
    // a text that is not empty. The second test therefore rejects only an owner with nothing after
    // it.
    if (text.empty() || ownerAt + 1 == text.size()) continue;  // no name
    // An entry without an owner is kept in the one-owner form too, whichever owner is asked for.
    if (filter.allOwnersForm || ownerAt == std::string::npos) {
      if (ownerAt != std::string::npos) text[ownerAt] = '.';
      if (ownerAt == 0) text.erase(0, 1);  // an empty owner
      kept.push_back(std::move(text));
    } else if (std::string_view(text).substr(0, ownerAt) == filter.ownerName) {
      kept.push_back(text.substr(ownerAt + 1));
    }
  }
  if (systemFound) *systemFound = system;
  return kept;
}

// Gives each owner once, in the order of first appearance: dbo.items, dbo.orders and ann.log give
// dbo and ann. Names that differ only in case count as different owners, and entries without a
// point are passed over.
std::vector<std::string> OwnersOfEntries(const std::vector<std::string>& entries) {
  std::vector<std::string> owners;
  for (const std::string& entry : entries) {
    const size_t point = entry.find('.');
    if (point == std::string::npos) continue;
    std::string owner = entry.substr(0, point);
    if (std::find(owners.begin(), owners.end(), owner) == owners.end()) owners.push_back(std::move(owner));
  }
  return owners;
}

std::string ChosenTableText(bool sqlServer, bool oracle, std::string_view qualifier, std::string_view owner,
                            std::string_view table) {
  std::string out;
  // The owner's place is kept even when it is empty: sales, no owner and orders give
  // sales..orders, which SQL Server reads as the default owner's table.
  if (sqlServer && !qualifier.empty()) {
    out.append(qualifier).append(".").append(owner).append(".").append(table);
  } else if (!owner.empty() && !(oracle && equalNoCase1252(owner, "PUBLIC"))) {
    // An owner dbo and a table orders give dbo.orders. What belongs to Oracle's PUBLIC is reached
    // by its bare name, so that owner goes to the branch below, however it is capitalised.
    out.append(owner).append(".").append(table);
  } else {
    out.append(table);
  }
  return out;
}

bool IsEmptyStatement(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 1 && u <= 20;
  });
}

// ---- KesCompositeSql: the table list's routines ----

void KesCompositeSql::DropTableListCaches(bool databasesToo) {
  // m_ownerCount can stay as it is, because FillOwnerList reads it only while the owner cache
  // exists or right after counting anew.
  m_tableListCache.reset();
  m_ownerListCache.reset();
  if (databasesToo) m_databaseListCache.reset();
}

void KesCompositeSql::SplitTableName(std::string_view text) {
  // Without a running request nothing is split, and m_ownerName stays unchanged as well.
  TableListRequest* r = m_tableRequest;
  if (!r) return;
  auto withDirectory = [&](std::string_view name) {
    std::string out = r->directoryName ? *r->directoryName : std::string();
    // The folder and the name joined by this system's separator.
    if (!out.empty() && out.back() != '/' && out.back() != '\\') out.push_back('/');
    return out.append(name);
  };
  r->ownerTablePart = std::string(text);
  if (SupportsOwnerNames() || IsSqlServerSource()) {
    const size_t first = text.find('.');
    const size_t last = text.rfind('.');
    // Two different points mean three parts. In sales.dbo.orders they stand at 5 and 9, which
    // gives sales, dbo and orders, with dbo.orders as ownerTablePart, the form used in the list of
    // all owners.
    if (first != std::string_view::npos && first != last) {
      r->tableName = tlCutText(text.substr(last + 1), kTlTableNameMax);
      m_ownerName = std::string(text.substr(first + 1, last - first - 1));
      r->qualifierName = tlCutText(text.substr(0, first), kTlQualifierMax);
      r->ownerTablePart = std::string(text.substr(first + 1));
      return;
    }
    if (first != std::string_view::npos) {
      r->tableName = tlCutText(text.substr(first + 1), kTlTableNameMax);
      m_ownerName = std::string(text.substr(0, first));
    } else {
      // No point means no owner in the text, so m_ownerName and the qualifier keep what was set
      // earlier.
      r->tableName = tlCutText(GetJoinAcrossDir() && r->directoryName ? withDirectory(text) : std::string(text),
                             kTlTableNameMax);
    }
  } else if (GetJoinAcrossDir() && r->directoryName && r->directoryName->size() > 1) {
    r->tableName = tlCutText(withDirectory(text), kTlTableNameMax);
  } else {
    if (r->directoryName) {
      // The folder is what stands before the file name. In /data/orders.dbf the name takes 10 of
      // 16 characters, so nameAt is 6 and the folder, less its separator, is /data. The table name
      // below still takes the whole text.
      const size_t nameAt = text.size() - fileNamePart(text).size();
      if (nameAt > 0) {
        std::string directory(text.substr(0, nameAt - 1));
        const std::string quote = GetIdentifierQuote();
        // A folder wrapped in the source's quote character is stored bare. This is done only for a
        // quote of exactly one character that stands at both ends.
        if (quote.size() == 1 && directory.size() >= 2 && directory.front() == quote[0] &&
            directory.back() == quote[0])
          directory = directory.substr(1, directory.size() - 2);
        r->directoryName = tlCutText(directory, kTlTableNameMax);
      }
    }
    r->tableName = tlCutText(text, kTlTableNameMax);
  }
}

// Returns 1 with the list filled, 2 when no table was found, 0 on failure or without a running
// request. The catalogue is read into m_tableListCache once; later calls for another owner or for
// the system tables only filter it again.
int KesCompositeSql::FillTableList(Dialog& dlg, int listId, bool allOwnersForm) {
  TableListRequest* r = m_tableRequest;
  if (!r) return 0;
  dlg.resetContent(listId);
  m_doc.dialogs().SetWaitCursor(true);
  // A Progress source's catalogue is read, and its types judged, through
  // ODBC directly.
  m_odbcCatalog = UsesOdbcCatalog();
  if (!m_tableListCache) {
    if (ListTables(nullptr) != 0) {
      m_doc.dialogs().SetWaitCursor(false);
      m_odbcCatalog = false;
      return 0;
    }
    char database[kDatabaseNameMax + 1] = {0};
    if (!GetDatabaseName(database, sizeof database)) database[0] = 0;
    const bool jetFilter = HasOption(kOptionJetDbFilter);
    std::vector<std::string> entries;
    int fetched;
    while ((fetched = FetchNextRow()) == 0) {
      if (jetFilter) {
        const char* qualifier = ColumnText(1, 1, kCatalogueSeparator);
        // A row without a qualifier is compared as an empty text, so it passes only if the
        // database name is empty too.
        if (!equalNoCase1252(qualifier ? qualifier : "", database)) continue;
      }
      // Columns 2 to 4 of an ODBC catalogue row are the owner, the name and the type. Joined, they
      // make the entry that FilterTableEntries takes apart.
      const char* row = ColumnText(2, 4, kCatalogueSeparator);
      if (!row) continue;
      if (*row == kCatalogueSeparator) ++row;  // an empty owner leaves no separator
      entries.emplace_back(row);
    }
    // This has to come before m_odbcCatalog is cleared, since EndStatement finds the ODBC
    // statement only while the flag is set.
    EndStatement();
    m_doc.dialogs().SetWaitCursor(false);
    // Any end other than 1 is a broken read. The entries read so far are dropped and not cached,
    // or later runs would show a partial list as the whole one.
    if (fetched != 1) {
      m_odbcCatalog = false;
      m_doc.messages().ShowErrorOwned(dialogWindow(dlg), "Cannot fetch table names");
      return 0;
    }
    // An empty result is not cached, so the next call reads the catalogue again, as the loop in
    // onInitDialog needs after the source was configured or changed.
    if (entries.empty()) {
      m_odbcCatalog = false;
      return 2;
    }
    m_tableListCache = std::move(entries);
  } else {
    m_doc.dialogs().SetWaitCursor(false);
  }
  bool systemFound = false;
  std::vector<std::string> kept = FilterTableEntries(
      *m_tableListCache, TableEntryFilter{r->systemTablesShown, allOwnersForm, m_ownerName},
      [this](const char* type) { return IsSystemTableType(type); }, &systemFound);
  m_odbcCatalog = false;
  r->systemTablesFound = systemFound;
  // Names that differ only in case count as equal and keep the catalogue's order.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const std::string& a, const std::string& b) { return compareNoCase(a, b) < 0; });
  for (const std::string& entry : kept) dlg.insertString(listId, -1, entry);
  const int at = r->table.empty() ? -1 : dlg.findString(listId, -1, fileNamePart(r->table));
  dlg.setCurSel(listId, at < 0 ? 0 : at);
  dlg.enable(kIdOk, true);
  // Put in after the sorting, so that it stands at index 0, where onOK looks for it.
  if (!r->systemTablesShown && r->systemTablesFound) dlg.insertString(listId, 0, kSystemTablesEntry);
  return 1;
}

// Returns 0 for no owners, 1 for one and 2 for more. The cache is asked first, because the list
// box may by then hold bare names, from which no owner can be read.
int KesCompositeSql::FillOwnerList(Dialog& dlg, int comboId, int listId) {
  dlg.resetContent(comboId);
  if (m_ownerListCache) {
    if (m_ownerCount > 1) dlg.addString(comboId, kAllOwnersEntry);
    for (const std::string& owner : *m_ownerListCache) dlg.addString(comboId, owner);
    dlg.setCurSel(comboId, 0);
    return m_ownerCount < 2 ? 1 : 2;
  }
  if (!SupportsOwnerNames()) return 0;
  std::vector<std::string> entries;
  for (int i = 0, n = dlg.count(listId); i < n; ++i) entries.push_back(dlg.itemText(listId, i));
  std::vector<std::string> owners = OwnersOfEntries(entries);
  // Counted now, because owners is moved into the cache below.
  m_ownerCount = int(owners.size());
  if (owners.empty()) return 0;
  for (const std::string& owner : owners) dlg.addString(comboId, owner);
  m_ownerListCache = std::move(owners);
  // Only several owners get the entry for all of them. A sole owner is therefore at index 0, where
  // applyOwners reads its name.
  if (m_ownerCount > 1) dlg.insertString(comboId, 0, kAllOwnersEntry);
  if (m_ownerName.empty() || dlg.findString(comboId, -1, m_ownerName) < 0) {
    dlg.setCurSel(comboId, 0);
    m_ownerName.clear();
  }
  return m_ownerCount == 1 ? 1 : 2;
}

// Returns 0 on success and 1 on failure, the opposite sense to FillTableList, where 0 is the
// failure.
int KesCompositeSql::FillDatabaseList(Dialog& dlg, int comboId) {
  TableListRequest* r = m_tableRequest;
  dlg.resetContent(comboId);
  auto selectQualifier = [&] {
    if (r && !r->qualifierName.empty()) dlg.selectString(comboId, -1, r->qualifierName);
  };
  if (m_databaseListCache) {
    for (const std::string& name : *m_databaseListCache) dlg.addString(comboId, name);
    selectQualifier();
    return 0;
  }
  const char* statement = DatabaseListStatement();
  if (!statement || !*statement) {
    m_doc.messages().ShowErrorOwned(dialogWindow(dlg), "Cannot find SELECT statement for database list");
    return 1;
  }
  m_doc.dialogs().SetWaitCursor(true);
  if (ExecuteStatement(statement, nullptr, 0) != 0) {
    EndStatement();
    m_doc.dialogs().SetWaitCursor(false);
    return 1;
  }
  std::vector<std::string> names;
  int fetched;
  while ((fetched = FetchNextRow()) == 0) {
    const char* text = ColumnText(1, 1, kCatalogueSeparator);
    // Copied at once, because the text lies in a buffer that the next ColumnText overwrites.
    std::string name = text ? text : "";
    tlTrimTrailingBlanks(name);
    dlg.addString(comboId, name);
    names.push_back(std::move(name));
  }
  EndStatement();
  m_doc.dialogs().SetWaitCursor(false);
  // A read that broke off reaches neither the cache nor a success result, although the combo
  // already holds the names that came before.
  if (fetched != 1) {
    m_doc.messages().ShowErrorOwned(dialogWindow(dlg), "Cannot fetch database names");
    return 1;
  }
  if (names.empty()) {
    m_doc.messages().ShowErrorOwned(dialogWindow(dlg), "No database names found");
    return 1;
  }
  // The selection has to wait until the names are in the combo; with no qualifier none is selected
  // here.
  selectQualifier();
  m_databaseListCache = std::move(names);
  return 0;
}

// Clears the work fields, returns to the saved source and closes the dialog with the result. A
// caller has to take what it needs from the request first: onOK composes the table name before it
// gets here, since the qualifier is cleared.
void KesCompositeSql::EndTableListDialog(Dialog& dlg, int result) {
  if (TableListRequest* r = m_tableRequest) {
    // The owners of system tables are no list for the next run, which
    // starts with the user tables.
    if (r->systemTablesShown) m_ownerListCache.reset();
    r->qualifierName.clear();
    r->tableName.clear();
    r->directoryName.reset();
    if (r->savedDataSource) {
      // A saved empty name means that no source was selected before, which is restored by passing
      // null. Without a saved value the current source stays.
      SelectDataSource(r->savedDataSource->empty() ? nullptr : r->savedDataSource->c_str());
      r->savedDataSource.reset();
    }
  }
  const std::string editJoin(kEditJoinSource);
  DisconnectDataSource(editJoin.c_str());
  dlg.endDialog(result);
}

// Returns 0 when the caller should list the tables again, and 1 when the table dialog has already
// been ended here, so that the caller must only return.
int KesCompositeSql::RunNoTablesDialog(Dialog& tableDialog) {
  NoTablesDialog dlg(*this);
  const int choice = RunModal(dlg, 0);
  // Kept as a copy, because dropCurrent first deselects the source and then still needs its name
  // to disconnect it.
  const std::string name = GetCurrentDataSourceName() ? GetCurrentDataSourceName() : "";
  auto dropCurrent = [&] {
    SelectDataSource(nullptr);
    if (!name.empty()) DisconnectDataSource(name.c_str());
  };
  if (choice == kTlIdNoTablesConfigure) {
    if (ConfigureDataSource(name.c_str())) {
      // The open connection was made with the old settings, so it is dropped and made anew. If
      // that fails, the table dialog ends with the Configure button's id as its result.
      dropCurrent();
      if (m_doc.ConnectMasterDataSource(name)) {
        SelectDataSource(name.c_str());
        return 0;
      }
      EndTableListDialog(tableDialog, kTlIdNoTablesConfigure);
      return 1;
    }
    m_doc.messages().ShowErrorOwnedFormat(dialogWindow(tableDialog), "Unable to find or load the setup DLL for %s", name);
    dropCurrent();
    EndTableListDialog(tableDialog, kTlIdNoTablesConfigure);
    return 1;
  }
  if (choice == kTlIdNoTablesConnect) {
    // With 0 the loop in onInitDialog goes on and lists whichever source is current now.
    if (m_doc.ChooseDataSource(1) == 0) return 0;
    SelectDataSource(nullptr);
    EndTableListDialog(tableDialog, kTlIdNoTablesConnect);
    return 1;
  }
  dropCurrent();
  EndTableListDialog(tableDialog, kIdCancel);
  return 1;
}

int KesCompositeSql::RunNoSourceTablesDialog(const std::string& name) {
  // Returns 0 only when the source was configured, and 1 for a failure or another button. Unlike
  // RunNoTablesDialog it neither drops nor selects a connection itself; that is left to the
  // caller.
  NoTablesDialog dlg(*this, name);
  if (RunModal(dlg, 0) != kTlIdNoTablesConfigure) return 1;
  if (ConfigureDataSource(name.c_str())) return 0;
  m_doc.messages().ShowErrorOwnedFormat(m_doc.dialogs().MainWindow(), "Unable to find or load the setup DLL for %s", name);
  return 1;
}

int KesCompositeSql::RunTableListDialog(TableListRequest& request) {
  // Null when there is no current source; an empty name is then looked up instead.
  const char* current = GetCurrentDataSourceName();
  const std::string source = request.requestedDataSource.empty() ? std::string(current ? current : "")
                                                                  : request.requestedDataSource;
  FindDataSourceIndex(source.c_str(), &request.dataSourceIndex);
  // The request of an outer run is kept and put back, so a run started inside another leaves it in
  // force. The member has to be set before a dialog opens, because without it FillTableList
  // returns 0 and SplitTableName does nothing.
  TableListRequest* outer = m_tableRequest;
  m_tableRequest = &request;
  int result = 0;
  // A source whose tables are files in folders lists another source's or
  // folder's tables too.
  if (GetJoinAcrossDir() && !request.userSql) {
    std::unique_ptr<Dialog> dlg = MakeSourceTableListDialog(request);
    result = RunModal(*dlg, 0);
  } else {
    // A user-SQL run comes here even for a source made of files in folders, as it edits a
    // statement and lists no tables.
    TableListDialog dlg(*this, request);
    result = RunModal(dlg, 0);
  }
  m_tableRequest = outer;
  return result;
}

}  // namespace kes
