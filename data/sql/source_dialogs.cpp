/*
** The dialogs through which a user reaches a data source: the list of
** sources not yet connected ("DSlist") and the list of open connections
** ("CurConnect"); the table list is in table_list_dialog.cpp. Configure
** opens the platform's data-source administrator (odbc_admin.cpp) and
** the list comes back with a source added there selected.
*/
#include <cstring>

#include "data/sql/composite_sql.h"
#include "data/sql/odbc_admin.h"
#include "document/kes_doc.h"

namespace kes {

namespace {

// Configure and Add share 201, which works because each belongs to a different dialog; a new id
// must be unique only within its own template.
enum : int {
  kIdSourceLabel = 103,
  kIdList = 200,
  kIdConfigure = 201,
  kIdAdd = 201,
  kIdDisconnect = 202,
};

// Configure starts disabled; onInitDialog enables it once ManageDataSources reports that it can be
// used.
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

constexpr uint32_t kHelpSourceList = 1083;
constexpr uint32_t kHelpConnections = 1074;

// Ends with 0 when a source was connected (in select mode also made
// current), 1 when connecting failed or the library did not start, 2 on
// Cancel.
class DataSourceListDialog : public Dialog {
 public:
  explicit DataSourceListDialog(KesCompositeSql& sql) : Dialog(kSourceListTemplate), m_sql(sql) {}

  bool onInitDialog(intptr_t param) override {
    // The low 16 bits of the parameter carry the mode; nonzero means the chosen source also
    // becomes the current one.
    m_selectMode = (param & 0xFFFF) != 0;
    // StartQueryLibrary comes before each walk with NextDataSourceName, here and in configure,
    // which calls it once for either of its two walks.
    if (!m_sql.StartQueryLibrary()) {
      m_sql.doc().messages().ShowErrorToFrame("db access: error getting data source list");
      m_sql.m_chosenDataSourceName.clear();
      endDialog(1);
      return false;
    }
    m_sql.doc().dialogs().CenterDialog(*this);
    if (m_sql.m_compatibleSourcesOnly) setCaption("Available Data Source Connections");
    fill();
    setCurSel(kIdList, 0);
    // With one source listed in select mode there is nothing to choose: it is connected at once
    // and the dialog ends from within its own initialization, without waiting for OK.
    if (count(kIdList) == 1 && m_selectMode) {
      const std::string name = itemText(kIdList, 0);
      m_sql.doc().dialogs().SetWaitCursor(true);
      const int connected = m_sql.ConnectDataSource(name.c_str(), 1, 1, nullptr);
      m_sql.doc().dialogs().SetWaitCursor(false);
      if (connected == 1) {
        m_sql.SelectDataSource(name.c_str());
        endDialog(0);
      } else {
        endDialog(1);
      }
      return false;
    }
    enable(kIdConfigure, m_sql.ManageDataSources(0, nullptr) != 0);
    return true;
  }

  void onCommand(int id, Notify code) override {
    if (id == kIdList && code == Notify::DoubleClick) onOK();
    else if (id == kIdConfigure && code == Notify::Clicked) configure();
    else if (id == kIdDialogHelp && code == Notify::Clicked) m_sql.doc().dialogs().ShowDialogHelp(*this, kHelpSourceList);
    else Dialog::onCommand(id, code);
  }

  // Leaves the name in m_chosenDataSourceName for the caller, which add and
  // ChooseCompatibleDataSource read after a result of 0. A failed connection clears it, so a name
  // is not left over from an attempt that did not succeed. Without a selected row the dialog stays
  // open.
  void onOK() override {
    const int selected = curSel(kIdList);
    if (selected < 0) return;
    m_sql.m_chosenDataSourceName = itemText(kIdList, selected).substr(0, kSourceNameMax);
    m_sql.doc().dialogs().SetWaitCursor(true);
    const int connected = m_sql.ConnectDataSource(m_sql.m_chosenDataSourceName.c_str(), 1, 1, nullptr);
    m_sql.doc().dialogs().SetWaitCursor(false);
    if (connected != 1) {
      m_sql.m_chosenDataSourceName.clear();
      endDialog(1);
      return;
    }
    if (m_selectMode) m_sql.SelectDataSource(m_sql.m_chosenDataSourceName.c_str());
    endDialog(0);
  }

  void onCancel() override {
    m_sql.m_chosenDataSourceName.clear();
    endDialog(2);
  }

 private:
  // The names the list shows: compatible ones, else those not connected.
  bool listed(const char* name) const {
    return m_sql.m_compatibleSourcesOnly ? m_sql.IsCompatibleDataSource(name) : !m_sql.IsDataSourceConnected(name);
  }
  void fill() {
    resetContent(kIdList);
    // Counts every source the library names, listed or not: with three sources, one of them
    // connected, the count is 3 while two rows appear. The connections dialog compares this count
    // with its open connections to decide about Add.
    m_sql.m_dataSourceCount = 0;
    while (const char* name = m_sql.NextDataSourceName()) {
      ++m_sql.m_dataSourceCount;
      if (listed(name)) addString(kIdList, name);
    }
  }
  // The administrator, then the list again with a source it added
  // selected (else the one selected before).
  void configure() {
    setFocus(kIdOk);
    setDefaultButton(kIdOk);
    m_sql.ManageDataSources(1, owner());
    const int before = curSel(kIdList);
    std::string select = before >= 0 ? itemText(kIdList, before) : std::string();
    if (!m_sql.StartQueryLibrary()) return;
    bool added = false;
    // Looks for a new source while the list box still holds the old names; fill would wipe out the
    // difference. The first new name wins.
    while (const char* name = m_sql.NextDataSourceName()) {
      if (!added && listed(name) && findStringExact(kIdList, -1, name) < 0) {
        select = name;
        added = true;
      }
    }
    // The walk above has used up the names, so the library is started again before fill reads
    // them.
    if (!m_sql.StartQueryLibrary()) return;
    fill();
    const int at = select.empty() ? -1 : findStringExact(kIdList, -1, select);
    setCurSel(kIdList, at < 0 ? 0 : at);
  }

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
    // Must run before inUse is asked below, since that reads the marks set here.
    markUse();
    const char* current = m_sql.GetCurrentDataSourceName();
    const int at = current && *current ? findStringExact(kIdList, -1, current) : -1;
    setCurSel(kIdList, at < 0 ? 0 : at);
    // While any connection is current, Disconnect starts disabled, whichever row is selected; a
    // later change of selection tests the new row itself.
    enable(kIdDisconnect, !m_sql.CurrentConnection() && !inUse(curSel(kIdList)));
    // In select mode Add comes first only when there is little to select from: with one connection
    // out of three sources it becomes the default, with two out of three it does not.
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
    } else if (id == kIdDialogHelp && code == Notify::Clicked) {
      m_sql.doc().dialogs().ShowDialogHelp(*this, kHelpConnections);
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
  // Marks the connections whose sources the report's table slots refer to. Old marks are cleared
  // first, because they live in the connection records and outlast the dialog. Empty slots and
  // slots with a negative source index are passed over.
  void markUse() {
    m_sql.ClearConnectionUseMarks();
    const CKesComposite* c = m_sql.doc().composite();
    if (!c) return;
    for (const auto& slot : c->m_slots) {
      if (!slot || slot->dataSource < 0) continue;
      if (const DataSourceEntry* e = m_sql.GetDataSourceEntry(slot->dataSource)) m_sql.MarkConnectionInUse(e->name.c_str());
    }
  }
  bool inUse(int index) const { return index >= 0 && m_sql.IsConnectionInUse(itemText(kIdList, index).c_str()); }
  void add() {
    // Mode 0 connects the new source without making it current. Any other result than 0 means
    // nothing was connected, so list and buttons stay as they are.
    if (m_sql.RunDataSourceListDialog(0, nullptr) != 0) return;
    fill();
    selectString(kIdList, -1, m_sql.m_chosenDataSourceName);
    enable(kIdDisconnect, true);
    // disconnect may have turned this button off when the list ran empty.
    if (m_selectMode) enable(kIdOk, true);
    if (m_sql.ConnectionCount() >= m_sql.m_dataSourceCount) enable(kIdAdd, false);
    setFocus(kIdOk);
  }
  void disconnect() {
    const int selected = curSel(kIdList);
    if (selected < 0) return;
    // The row goes only if the connection was really closed. The buttons are then set for row 0,
    // which is selected next.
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

}  // namespace

// count may be null. Otherwise it gets the total of sources from the dialog's fill, also after
// Cancel; if the library did not start, it is the value from before.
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

int KesCompositeSql::ManageDataSources(int run, QWidget* owner) {
  if (run) RunOdbcAdministrator(m_doc, owner);
  return 1;
}

int KesCompositeSql::ChooseCompatibleDataSource(QWidget* owner, int selectMode, std::string* name,
                                                std::string* description, int descriptionSize) {
  // listed and the dialog's caption read this flag, so it holds just for the modal run and is
  // taken back before the early return.
  m_compatibleSourcesOnly = true;
  DataSourceListDialog dlg(*this);
  m_doc.dialogs().BeginModalDialog();
  const int result = dlg.doModal(owner, selectMode);
  m_doc.dialogs().EndModalDialog();
  m_compatibleSourcesOnly = false;
  if (result != 0) return result;
  *name = m_chosenDataSourceName.substr(0, kSourceNameMax);
  const bool wasConnected = IsDataSourceConnected(name->c_str());
  // The call is told of one byte less than there is, so the text ends in a zero: a size of 260
  // makes 260 bytes and passes 259. A size of 0 still makes one byte and yields an empty text.
  std::vector<char> text(size_t(std::max(descriptionSize, 1)), '\0');
  const int read = DataSourceDescription(name->c_str(), text.data(), std::max(descriptionSize - 1, 0), 1);
  *description = text.data();
  if (!wasConnected) DisconnectDataSource(name->c_str());
  // A description that cannot be read gives 1, the same answer as a failed connection; name has
  // been filled by then.
  return read == 1 ? 0 : 1;
}

void KesCompositeSql::ClearConnectionUseMarks() {
  for (ConnectionRecord* r : m_connections)
    if (r) r->inUse = false;
}

void KesCompositeSql::MarkConnectionInUse(const char* name) {
  // A name without a connection record is ignored here and counts as not in use below.
  if (ConnectionRecord* r = FindConnection(name)) r->inUse = true;
}

bool KesCompositeSql::IsConnectionInUse(const char* name) const {
  const ConnectionRecord* r = FindConnection(name);
  return r && r->inUse;
}

}  // namespace kes
