/*
** The dialogs through which a user reaches a data source and a table: the
** list of sources not yet connected ("DSlist"), the list of open
** connections ("CurConnect") and the table list of the current source
** ("ListTables", an editor of the statement for a user-SQL report).
** This platform has no ODBC administrator to open from "DSlist", so its
** Configure button stays disabled.
*/
#include <cstring>

#include "data/sql/composite_sql.h"
#include "document/kes_doc.h"

namespace kes {

namespace {

enum : int {
  kIdSourceLabel = 103,
  kIdList = 200,
  kIdConfigure = 201,
  kIdAdd = 201,
  kIdDisconnect = 202,
  kIdStatementBox = 202,
  kIdStatement = 203,
  kIdNoMaster = 210,
};

constexpr ControlDecl kSourceListControls[] = {
    {kIdSourceLabel, ControlKind::Static, "&Select a Data Source:"},
    {kIdList, ControlKind::ListBox, "", kCtlSort},
    {kIdOk, ControlKind::DefPushButton, "OK"},
    {kIdCancel, ControlKind::PushButton, "Cancel", kCtlSameRow},
    {kIdConfigure, ControlKind::PushButton, "&Configure...", kCtlSameRow | kCtlDisabled},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", kCtlSameRow},
};
const DialogTemplate kSourceListTemplate{"DSlist", 0, "Data Source Connections", kSourceListControls};
const DialogTemplateRegistration kSourceListRegistration(kSourceListTemplate);

constexpr ControlDecl kConnectionsControls[] = {
    {kIdList, ControlKind::ListBox, ""},
    {kIdOk, ControlKind::DefPushButton, "&Select"},
    {kIdCancel, ControlKind::PushButton, "Cancel", kCtlSameRow},
    {kIdAdd, ControlKind::PushButton, "&Add...", kCtlSameRow},
    {kIdDisconnect, ControlKind::PushButton, "&Disconnect", kCtlSameRow},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", kCtlSameRow},
};
const DialogTemplate kConnectionsTemplate{"CurConnect", 0, "Connected Data Sources", kConnectionsControls};
const DialogTemplateRegistration kConnectionsRegistration(kConnectionsTemplate);

constexpr ControlDecl kTableListControls[] = {
    {kIdList, ControlKind::ListBox, "", kCtlSort},
    {kIdStatementBox, ControlKind::GroupBox, "SQL Statement"},
    {kIdStatement, ControlKind::MultiEdit, "", 0, kIdStatementBox, 10239},
    {kIdNoMaster, ControlKind::CheckBox, "Create &Report without Master Table"},
    {kIdOk, ControlKind::DefPushButton, "OK"},
    {kIdCancel, ControlKind::PushButton, "Cancel", kCtlSameRow},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", kCtlSameRow},
};
const DialogTemplate kTableListTemplate{"ListTables", 0, "SQL Select", kTableListControls};
const DialogTemplateRegistration kTableListRegistration(kTableListTemplate);

// Ends with 0 when a source was connected (in select mode also made
// current), 1 when connecting failed, 2 on Cancel.
class DataSourceListDialog : public Dialog {
 public:
  explicit DataSourceListDialog(KesCompositeSql& sql) : Dialog(kSourceListTemplate), m_sql(sql) {}

  bool onInitDialog(intptr_t param) override {
    m_selectMode = (param & 0xFFFF) != 0;
    if (!m_sql.StartQueryLibrary()) {
      m_sql.doc().messages().ShowErrorToFrame("db access: error getting data source list");
      endDialog(0);
      return false;
    }
    m_sql.m_dataSourceCount = 0;
    while (const char* name = m_sql.NextDataSourceName()) {
      ++m_sql.m_dataSourceCount;
      if (!m_sql.IsDataSourceConnected(name)) addString(kIdList, name);
    }
    setCurSel(kIdList, 0);
    if (count(kIdList) == 1 && m_selectMode) {
      const std::string name = itemText(kIdList, 0);
      m_sql.doc().dialogs().SetWaitCursor(true);
      if (m_sql.ConnectDataSource(name.c_str(), 1, 1, nullptr) == 1) {
        m_sql.doc().dialogs().SetWaitCursor(false);
        m_sql.SelectDataSource(name.c_str());
        endDialog(0);
      } else {
        endDialog(1);
      }
    }
    return true;
  }

  void onCommand(int id, Notify code) override {
    if (id == kIdList && code == Notify::DoubleClick) onOK();
    else Dialog::onCommand(id, code);
  }

  void onOK() override {
    const int selected = curSel(kIdList);
    if (selected < 0) return;
    m_sql.m_chosenDataSourceName = itemText(kIdList, selected).substr(0, kSourceNameMax);
    m_sql.doc().dialogs().SetWaitCursor(true);
    if (m_sql.ConnectDataSource(m_sql.m_chosenDataSourceName.c_str(), 1, 1, nullptr) != 1) {
      m_sql.m_chosenDataSourceName.clear();
      endDialog(1);
      return;
    }
    m_sql.doc().dialogs().SetWaitCursor(false);
    if (m_selectMode) m_sql.SelectDataSource(m_sql.m_chosenDataSourceName.c_str());
    endDialog(0);
  }

  void onCancel() override {
    m_sql.m_chosenDataSourceName.clear();
    endDialog(2);
  }

 private:
  KesCompositeSql& m_sql;
  bool m_selectMode = false;
};

// Ends with 0 after Select (or Close), 2 on Cancel.
class CurrentConnectionsDialog : public Dialog {
 public:
  explicit CurrentConnectionsDialog(KesCompositeSql& sql) : Dialog(kConnectionsTemplate), m_sql(sql) {}

  bool onInitDialog(intptr_t param) override {
    m_sql.m_dataSourceCount = m_sql.CountDataSources();
    m_selectMode = (param & 0xFFFF) != 0;
    setText(kIdOk, m_selectMode ? "&Select" : "&Close");
    if (!fill()) {
      m_sql.doc().messages().ShowErrorToFrame("db access: error getting connected data source list");
      endDialog(0);
      return false;
    }
    const char* current = m_sql.GetCurrentDataSourceName();
    const int at = current && *current ? findStringExact(kIdList, -1, current) : -1;
    setCurSel(kIdList, at < 0 ? 0 : at);
    enable(kIdDisconnect, !m_sql.CurrentConnection() && !inUse(curSel(kIdList)));
    if (!m_selectMode || (m_sql.ConnectionCount() < 2 && m_sql.ConnectionCount() < m_sql.m_dataSourceCount)) {
      setDefaultButton(kIdAdd);
      setFocus(kIdAdd);
    } else if (m_sql.CurrentConnection()) {
      setDefaultButton(kIdOk);
      setFocus(kIdOk);
    } else {
      setFocus(kIdList);
    }
    enable(kIdAdd, m_sql.ConnectionCount() < m_sql.m_dataSourceCount);
    return false;
  }

  void onCommand(int id, Notify code) override {
    if (id == kIdList && code == Notify::SelChange) {
      enable(kIdDisconnect, !isCurrent(curSel(kIdList)) && !inUse(curSel(kIdList)));
    } else if (id == kIdList && code == Notify::DoubleClick) {
      if (m_selectMode) onOK();
    } else if (id == kIdAdd && code == Notify::Clicked) {
      add();
    } else if (id == kIdDisconnect && code == Notify::Clicked) {
      disconnect();
    } else {
      Dialog::onCommand(id, code);
    }
  }

  void onOK() override {
    const int selected = curSel(kIdList);
    if (m_selectMode && selected >= 0) m_sql.SelectDataSource(itemText(kIdList, selected).c_str());
    endDialog(0);
  }

 private:
  bool fill() {
    resetContent(kIdList);
    if (!m_sql.BeginConnectionWalk()) return false;
    while (const char* name = m_sql.NextConnectionName()) addString(kIdList, name);
    return true;
  }
  bool isCurrent(int index) const {
    const char* current = m_sql.GetCurrentDataSourceName();
    return index >= 0 && m_sql.CurrentConnection() && current && itemText(kIdList, index) == current;
  }
  // A connection that a table of the report reads through.
  bool inUse(int index) const {
    if (index < 0) return false;
    const std::string name = itemText(kIdList, index);
    const CKesComposite* c = m_sql.doc().composite();
    if (!c) return false;
    for (const auto& slot : c->m_slots) {
      if (!slot || slot->dataSource < 0) continue;
      const DataSourceEntry* e = m_sql.GetDataSourceEntry(slot->dataSource);
      if (e && e->name == name) return true;
    }
    return false;
  }
  void add() {
    if (m_sql.RunDataSourceListDialog(0, nullptr) != 0) return;
    fill();
    selectString(kIdList, -1, m_sql.m_chosenDataSourceName);
    enable(kIdDisconnect, true);
    if (m_selectMode) enable(kIdOk, true);
    if (m_sql.ConnectionCount() >= m_sql.m_dataSourceCount) enable(kIdAdd, false);
    setFocus(kIdOk);
  }
  void disconnect() {
    const int selected = curSel(kIdList);
    if (selected < 0) return;
    if (m_sql.DisconnectDataSource(itemText(kIdList, selected).c_str())) deleteString(kIdList, selected);
    setCurSel(kIdList, 0);
    enable(kIdAdd, true);
    if (count(kIdList) > 0) {
      enable(kIdDisconnect, !isCurrent(0) && !inUse(0));
    } else {
      if (m_selectMode) enable(kIdOk, false);
      enable(kIdDisconnect, false);
    }
  }

  KesCompositeSql& m_sql;
  bool m_selectMode = false;
};

// The tables (and views) of the current source, without its system
// tables; for a user-SQL report the statement instead.
class TableListDialog : public Dialog {
 public:
  TableListDialog(KesCompositeSql& sql, KesCompositeSql::TableListRequest& request)
      : Dialog(kTableListTemplate), m_sql(sql), m_request(request) {}

  bool onInitDialog(intptr_t) override {
    const bool userSql = m_request.userSql;
    show(kIdList, !userSql);
    show(kIdStatementBox, userSql);
    show(kIdStatement, userSql);
    show(kIdNoMaster, !userSql && m_request.listMode == 1 && m_request.noMasterOption);
    if (userSql) {
      setText(kIdStatement, m_request.statement);
      setFocus(kIdStatement);
      return false;
    }
    if (m_sql.ListTables(nullptr) != 0) {
      endDialog(kIdCancel);
      return false;
    }
    while (m_sql.FetchNextRow() == 0) {
      const char* row = m_sql.ColumnText(2, 4, '|');
      if (!row) continue;
      // owner|name|type, or name|type where the owner is empty.
      const std::string text(row);
      const size_t typeAt = text.rfind('|');
      if (typeAt == std::string::npos) continue;
      const size_t nameAt = text.rfind('|', typeAt - 1);
      const std::string name = text.substr(nameAt == std::string::npos || typeAt == 0 ? 0 : nameAt + 1,
                                           typeAt - (nameAt == std::string::npos ? 0 : nameAt + 1));
      if (name.empty() || m_sql.IsSystemTableType(text.c_str() + typeAt + 1)) continue;
      addString(kIdList, name);
    }
    m_sql.EndStatement();
    if (count(kIdList) == 0) {
      m_sql.doc().messages().ShowErrorToFrame("No table names were found for this Data Source");
      endDialog(kIdCancel);
      return false;
    }
    const int at = m_request.table.empty() ? -1 : findStringExact(kIdList, -1, m_request.table);
    setCurSel(kIdList, at < 0 ? 0 : at);
    setFocus(kIdList);
    return false;
  }

  void onCommand(int id, Notify code) override {
    if (id == kIdList && code == Notify::DoubleClick) onOK();
    else Dialog::onCommand(id, code);
  }

  void onOK() override {
    if (m_request.userSql) {
      const std::string statement = text(kIdStatement);
      if (statement.find_first_not_of(" \t\r\n") == std::string::npos) {
        setFocus(kIdStatement);
        return;
      }
      m_request.statement = statement;
      m_request.table.clear();
    } else if (isVisible(kIdNoMaster) && isChecked(kIdNoMaster)) {
      m_request.table.clear();
      m_request.statement.clear();
    } else {
      const int selected = curSel(kIdList);
      if (selected < 0) return;
      m_request.table = itemText(kIdList, selected);
      m_request.statement.clear();
    }
    m_sql.FindDataSourceIndex(m_sql.GetCurrentDataSourceName(), &m_request.dataSourceIndex);
    endDialog(kIdOk);
  }

 private:
  KesCompositeSql& m_sql;
  KesCompositeSql::TableListRequest& m_request;
};

}  // namespace

int KesCompositeSql::RunDataSourceListDialog(int selectMode, int* count) {
  DataSourceListDialog dlg(*this);
  const int result = RunModal(dlg, selectMode);
  if (count) *count = m_dataSourceCount;
  return result;
}

int KesCompositeSql::RunCurrentConnectionsDialog(int selectMode) {
  CurrentConnectionsDialog dlg(*this);
  return RunModal(dlg, selectMode);
}

int KesCompositeSql::RunTableListDialog(TableListRequest& request) {
  TableListDialog dlg(*this, request);
  return RunModal(dlg, 0);
}

}  // namespace kes
