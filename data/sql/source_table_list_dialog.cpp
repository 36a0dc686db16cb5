/*
** The table list of a source whose tables are files in folders
** ("ListDSTables"): besides the requested source's tables it lists those
** of another source on the same driver ("Data Source...") or of any
** folder ("Directory..."). Those are read through a pseudo-connection on
** the current connection's driver, current only while the list is read;
** the source current before is made current again afterwards and the
** pseudo-connection closed, while the names read through it stay listed.
*/
#include <cstring>
#include <memory>

#include "data/sql/composite_sql.h"
#include "data/sql/table_list_dialog.h"
#include "document/kes_doc.h"
#include "platform/helpers.h"
#include "platform/paths.h"
#include "platform/ui/host.h"
#include "platform/ui/qt_host.h"

namespace kes {

namespace {

enum : int {
  kDsIdTables = 200,
  kDsIdNoMaster = 210,
  kDsIdDataSource = 211,
  kDsIdDirectory = 212,
  kDsIdLabelKind = 214,
  kDsIdLabelText = 215,
};

constexpr uint32_t kDsHelpTableList = 1044;
constexpr int kDsDescriptionSize = 260;
constexpr char kNoTablesInFolder[] = "No table names found in the specified directory, %s";

constexpr ControlDecl kDsControls[] = {
    {-1, ControlKind::Static, "&Tables:", 0, 0, 0, QRect(12, 8, 280, 18)},
    {kDsIdTables, ControlKind::ListBox, "", 0, 0, 0, QRect(12, 28, 280, 176)},
    {kDsIdLabelKind, ControlKind::Static, "Data Source:", 0, 0, 0, QRect(12, 212, 90, 18)},
    {kDsIdLabelText, ControlKind::Static, "", 0, 0, 0, QRect(104, 212, 188, 18)},
    {kDsIdNoMaster, ControlKind::CheckBox, "&Create Report without Master Table", 0, 0, 0, QRect(12, 236, 280, 20)},
    {kIdOk, ControlKind::DefPushButton, "OK", 0, 0, 0, QRect(304, 28, 110, 26)},
    {kIdCancel, ControlKind::PushButton, "Cancel", 0, 0, 0, QRect(304, 60, 110, 26)},
    {kDsIdDataSource, ControlKind::PushButton, "Data &Source...", 0, 0, 0, QRect(304, 100, 110, 26)},
    {kDsIdDirectory, ControlKind::PushButton, "&Directory...", 0, 0, 0, QRect(304, 132, 110, 26)},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", 0, 0, 0, QRect(304, 172, 110, 26)},
};
const DialogTemplate kDsTemplate{"ListDSTables", 0, "Master Table", kDsControls, QSize(426, 266)};
const DialogTemplateRegistration kDsRegistration(kDsTemplate);

// Lets the user pick a table and writes the answer into the caller's request m_r. FillTableList
// reads from the source that is current, so a list from elsewhere is got by making a
// pseudo-connection current for the time of the reading. m_shownSource takes the name of the
// source behind the list, not that of the pseudo-connection, because onOK looks up the returned
// index by it.
class SourceTableListDialog : public Dialog {
 public:
  SourceTableListDialog(KesCompositeSql& sql, KesCompositeSql::TableListRequest& request)
      : Dialog(kDsTemplate), m_sql(sql), m_r(request) {}

  bool onInitDialog(intptr_t) override {
    m_sql.doc().dialogs().CenterDialog(*this);
    m_r.savedDataSource.reset();
    m_r.qualifierName.clear();
    m_r.tableName.clear();
    // directoryName is optional: it gets an empty string, not no value, because it is dereferenced
    // for storedFolder below.
    m_r.directoryName = std::string();
    m_r.systemTablesShown = false;
    setCaption(m_r.listMode <= 2 ? "Master Table" : "Related Table");
    m_sql.SplitTableName(m_r.table);
    enable(kIdOk, false);
    show(kDsIdNoMaster, m_r.listMode == 1 && m_r.noMasterOption);

    const std::string current = currentName();
    const std::string requested = m_r.requestedDataSource.empty() ? current : m_r.requestedDataSource;
    // A folder stored with the table matters only when it differs from the one the current source
    // describes.
    const bool storedFolder = !m_r.directoryName->empty() && *m_r.directoryName != description(current);
    // Three starts: another source was requested, the table came from a folder of its own, or the
    // current source is listed directly. The first two set savedDataSource after the
    // pseudo-connection has opened, and restoreSaved uses it to go back.
    if (requested != current) {
      // Another source on the same driver: read through "KES EDIT JOIN".
      char described[kDsDescriptionSize + 1] = {0};
      if (!m_sql.DataSourceDescription(requested.c_str(), described, sizeof described, 0) ||
          !openPseudo(described, kEditJoinSource))
        return end(0);
      showLabel(2, requested);
      m_r.savedDataSource = current;
      m_sql.SelectDataSource(std::string(kEditJoinSource).c_str());
    } else if (storedFolder) {
      // The folder the report's table came from.
      if (!openPseudo(*m_r.directoryName, kEditJoinSource)) return end(0);
      m_r.savedDataSource = current;
      m_sql.SelectDataSource(std::string(kEditJoinSource).c_str());
      char folder[kDsDescriptionSize + 1] = {0};
      if (!m_sql.GetDatabaseName(folder, sizeof folder)) return end(0);
      m_r.directoryName = std::string(folder);
      showLabel(1, folder);
    } else {
      showLabel(2, current);
    }
    m_shownSource = requested;

    for (;;) {
      // FillTableList answers 1 when tables were listed, 2 when there are none, and 0 on failure.
      // Case 1 leaves the loop, failure ends the dialog, and 2 either goes round again after a
      // change of source or settings, or gives up.
      const int listed = m_sql.FillTableList(*this, kDsIdTables, true);
      if (listed == 1) {
        restoreSaved();
        break;
      }
      // No tables in the stored folder: the user is told and the current source is listed instead.
      // restoreSaved has cleared savedDataSource, so if this second list is empty too, the next
      // case handles it.
      if (listed == 2 && storedFolder && m_r.savedDataSource) {
        m_sql.doc().messages().ShowErrorOwnedFormat(dialogWindow(*this), kNoTablesInFolder, *m_r.directoryName);
        restoreSaved();
        showLabel(2, current);
        m_r.directoryName = description(current);
        m_sql.DropTableListCaches(false);
        continue;
      }
      if (listed == 2) {
        if (m_sql.RunNoSourceTablesDialog(requested) != 0) {
          if (requested != current) restoreSaved();
          return end(0);
        }
        if (requested != current) {
          // The source's settings may have changed, so the pseudo-connection is closed, the known
          // entry forgotten and the description read anew before the connection is opened again.
          restoreSaved();
          m_sql.ForgetDataSourceEntry(requested.c_str());
          char described[kDsDescriptionSize + 1] = {0};
          if (!m_sql.DataSourceDescription(requested.c_str(), described, sizeof described, 0) ||
              !openPseudo(described, kEditJoinSource))
            return end(0);
          m_r.savedDataSource = current;
          m_sql.SelectDataSource(std::string(kEditJoinSource).c_str());
          showLabel(2, requested);
        } else {
          // The configured source is connected again.
          m_sql.SelectDataSource(nullptr);
          m_sql.DisconnectDataSource(requested.c_str());
          if (!m_sql.doc().ConnectMasterDataSource(requested)) return end(0);
          m_sql.SelectDataSource(requested.c_str());
          m_r.requestedDataSource = requested;
          m_r.directoryName = description(requested);
          showLabel(2, requested);
        }
        m_sql.DropTableListCaches(true);
        continue;
      }
      if (requested != current) restoreSaved();
      return end(0);
    }
    setFocus(kDsIdTables);
    return false;
  }

  void onCommand(int id, Notify code) override {
    if (id == kDsIdTables && code == Notify::SelChange) enable(kIdOk);
    else if (id == kDsIdTables && code == Notify::DoubleClick) onOK();
    else if (id == kDsIdNoMaster && code == Notify::Clicked) noMasterToggled();
    else if (id == kDsIdDataSource && code == Notify::Clicked) chooseDataSource();
    else if (id == kDsIdDirectory && code == Notify::Clicked) chooseDirectory();
    else if (id == kIdDialogHelp && code == Notify::Clicked) m_sql.doc().dialogs().ShowDialogHelp(*this, kDsHelpTableList);
    else Dialog::onCommand(id, code);
  }

  void onOK() override {
    // Without a master table no row is read, so m_r.table keeps what it held. The visibility test
    // keeps a hidden check box from counting.
    if (isVisible(kDsIdNoMaster) && isChecked(kDsIdNoMaster)) {
      m_r.statement.clear();
      end(kIdOk);
      return;
    }
    const int selected = curSel(kDsIdTables);
    if (selected < 0) return;
    // The entry for system tables is no table: choosing it fills the list again, for all owners,
    // and leaves the dialog open. systemTablesShown is set so that the entry is treated this way
    // only once.
    if (!m_r.systemTablesShown && m_r.systemTablesFound && itemText(kDsIdTables, selected) == kSystemTablesEntry) {
      enable(kIdOk, false);
      m_r.systemTablesShown = true;
      m_sql.m_ownerName.clear();
      m_sql.m_allOwners = true;
      m_sql.m_ownerListCache.reset();
      if (m_sql.FillTableList(*this, kDsIdTables, true) == 0) end(0);
      return;
    }
    // The folder, when one is known, goes in front of the name.
    m_sql.SplitTableName(itemText(kDsIdTables, selected));
    m_r.table = m_r.tableName;
    m_r.statement.clear();
    // An index set by chooseDataSource or chooseDirectory is kept; it is looked up here when it is
    // still 0 or the shown source is the current one.
    if (m_r.dataSourceIndex == 0 || m_shownSource == currentName())
      m_sql.FindDataSourceIndex(m_shownSource.c_str(), &m_r.dataSourceIndex);
    end(kIdOk);
  }

  void onCancel() override { end(0); }

 private:
  std::string currentName() const {
    const char* name = m_sql.GetCurrentDataSourceName();
    return name ? name : "";
  }
  std::string description(const std::string& source) {
    char described[kDsDescriptionSize + 1] = {0};
    if (source.empty() || !m_sql.DataSourceDescription(source.c_str(), described, sizeof described, 1)) return {};
    return described;
  }
  bool openPseudo(const std::string& database, std::string_view name) {
    ConnectionRecord* made = nullptr;
    // The copy gives the name a closing zero, which a string_view does not promise.
    return m_sql.OpenPseudoConnection(database.c_str(), std::string(name).c_str(), &made) != 0;
  }
  // Makes the earlier source current before closing the pseudo-connection, so that the connection
  // closed is not the current one. An empty saved name means no source was current and is restored
  // as null.
  void restoreSaved() {
    if (m_r.savedDataSource) {
      m_sql.SelectDataSource(m_r.savedDataSource->empty() ? nullptr : m_r.savedDataSource->c_str());
      m_r.savedDataSource.reset();
    }
    m_sql.DisconnectDataSource(std::string(kEditJoinSource).c_str());
  }
  // Returns false so that onInitDialog can end the dialog and leave in one statement.
  bool end(int result) {
    m_sql.EndTableListDialog(*this, result);
    return false;
  }

  // Kind 1 a folder (a long one shortened), kind 2 a source's name.
  void showLabel(int kind, const std::string& text) {
    std::string shown = text;
    // A folder of more than 25 characters is shortened to at most 40; if that fails, the full text
    // is shown. A bare drive such as "C:" gets a backslash.
    if (kind == 1) {
      if (shown.size() > 25) {
        char shortened[41] = {0};
        if (CKesDoc::AbbreviatePath(shown, shortened, sizeof shortened)) shown = shortened;
      } else if (shown.size() == 2 && shown[1] == ':') {
        shown += '\\';
      }
    }
    setText(kDsIdLabelKind, kind == 1 ? "Directory:" : "Data Source:");
    setText(kDsIdLabelText, shown);
    show(kDsIdLabelKind);
    show(kDsIdLabelText);
  }

  void noMasterToggled() {
    const bool on = isChecked(kDsIdNoMaster);
    enable(kDsIdTables, !on);
    enable(kIdOk, on || curSel(kDsIdTables) >= 0);
  }

  // Reads the list through "KES SET JOIN" on a database or folder: the
  // fill's result; the source current before is current again after it.
  int listThroughSetJoin(const std::string& database, int kind, const std::string& label, bool* opened) {
    *opened = openPseudo(database, kSetJoinSource);
    if (!*opened) return 0;
    const std::string remembered = currentName();
    m_sql.SelectDataSource(std::string(kSetJoinSource).c_str());
    showLabel(kind, label);
    // The rows outlast the connection they were read through. Caches are dropped before the fill
    // so that it reads the new place, and after it so that a later fill of another source does not
    // reuse them. The former source is current again before the disconnect.
    m_sql.DropTableListCaches(false);
    const int listed = m_sql.FillTableList(*this, kDsIdTables, false);
    m_sql.SelectDataSource(remembered.empty() ? nullptr : remembered.c_str());
    m_sql.DisconnectDataSource(std::string(kSetJoinSource).c_str());
    m_sql.DropTableListCaches(false);
    return listed;
  }

  void chooseDataSource() {
    std::string name, described;
    const int chosen = m_sql.ChooseCompatibleDataSource(dialogWindow(*this), 0, &name, &described, kDsDescriptionSize);
    // 1 means the source could not be connected or described, which ends this dialog as well; 2 is
    // Cancel and changes nothing.
    if (chosen == 1) {
      end(0);
      return;
    }
    if (chosen != 0) return;
    for (;;) {
      bool opened = false;
      const int listed = listThroughSetJoin(described, 2, name, &opened);
      if (!opened) {
        end(0);
        return;
      }
      if (listed == 1) break;
      if (listed == 0) return;
      // No tables: the chosen source may be configured and read again;
      // declined, the source shown before is listed again.
      if (m_sql.RunNoSourceTablesDialog(name) != 0) {
        showLabel(2, m_shownSource);
        m_sql.DropTableListCaches(false);
        if (m_sql.FillTableList(*this, kDsIdTables, false) == 0) end(0);
        return;
      }
      m_sql.DisconnectDataSource(name.c_str());
      m_sql.ForgetDataSourceEntry(name.c_str());
      char again[kDsDescriptionSize + 1] = {0};
      if (!m_sql.DataSourceDescription(name.c_str(), again, sizeof again, 0)) {
        end(0);
        return;
      }
      described = again;
    }
    // Set only once tables were found, because the declined case above still needs the source
    // shown before.
    m_shownSource = name;
    m_sql.FindDataSourceIndex(name.c_str(), &m_r.dataSourceIndex);
    m_r.directoryName = described;
    setFocus(kDsIdTables);
  }

  void chooseDirectory() {
    std::string start = m_r.directoryName ? *m_r.directoryName : std::string();
    if (start.empty()) start = description(m_shownSource);
    if (start.empty()) start = m_sql.doc().DefaultDataDirPath();
    FolderRequest request;
    request.title = m_r.listMode <= 2 ? "Master Table Directory" : "Related Table Directory";
    request.initialDir = start;
    if (!dialogHost().runFolderDialog(request, dialogWindow(*this)) || request.path.empty()) return;
    std::string folder = request.path;
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::string preselect;
    // A file may be picked in place of a folder: "/data/sales/orders.dbf" lists "/data/sales" and
    // preselects "orders". The extension goes last, since the full file name's length is needed to
    // cut the folder.
    if (pathExists(folder) && !isDirectory(folder)) {
      preselect = std::string(fileNamePart(folder));
      folder.resize(folder.size() - preselect.size());
      if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      preselect = std::string(withoutExtension(preselect));
    }
    bool opened = false;
    const int listed = listThroughSetJoin(folder, 1, folder, &opened);
    if (!opened || listed == 0) {
      end(0);
      return;
    }
    m_r.directoryName = folder;
    if (listed == 2) {
      m_sql.doc().messages().ShowErrorOwnedFormat(dialogWindow(*this), kNoTablesInFolder, folder);
      enable(kIdOk, false);
      return;
    }
    // Without a picked file, or when its name is not found in the list, the first row is selected,
    // so OK can be enabled at once.
    const int at = preselect.empty() ? -1 : findString(kDsIdTables, -1, preselect);
    setCurSel(kDsIdTables, at < 0 ? 0 : at);
    enable(kIdOk);
    // A folder is not a source of its own, so the index returned is that of the requested or
    // current source, while directoryName holds the folder.
    m_shownSource = m_r.requestedDataSource.empty() ? currentName() : m_r.requestedDataSource;
    m_sql.FindDataSourceIndex(m_shownSource.c_str(), &m_r.dataSourceIndex);
  }

  KesCompositeSql& m_sql;
  KesCompositeSql::TableListRequest& m_r;
  // The source whose tables the list shows (the index returned names it).
  std::string m_shownSource;
};

}  // namespace

// The dialog keeps a reference to request, so the request must outlive it.
std::unique_ptr<Dialog> KesCompositeSql::MakeSourceTableListDialog(TableListRequest& request) {
  return std::make_unique<SourceTableListDialog>(*this, request);
}

}  // namespace kes
