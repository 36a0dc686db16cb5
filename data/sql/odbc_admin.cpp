// The data-source administrator (see odbc_admin.h).
#include "data/sql/odbc_admin.h"

#include <algorithm>
#include <cstring>

#include "data/sql/composite_sql.h"
#include "document/kes_doc.h"
#include "platform/char_case.h"
#include "platform/odbc_entries.h"
#include "platform/ui/dialog.h"
#include "platform/ui/host.h"

namespace kes {

namespace {

constexpr const char* kAdminOdbcIni = "odbc.ini";
constexpr const char* kAdminOdbcInstIni = "odbcinst.ini";
constexpr const char* kAdminSourcesSection = "ODBC Data Sources";
constexpr uint32_t kHelpAdministrator = 1083;

enum : int {
  kAdminIdSources = 200,
  kAdminIdDrivers = 201,
  kAdminIdAdd = 202,
  kAdminIdConfigure = 203,
  kAdminIdRemove = 204,
  // the setup of one source
  kAdminIdName = 210,
  kAdminIdDriver = 211,
  kAdminIdKeys = 212,
};

constexpr ControlDecl kAdminControls[] = {
    {-1, ControlKind::Static, "User Data Sources:", 0, 0, 0, QRect(12, 10, 280, 18)},
    {kAdminIdSources, ControlKind::ListView, "", 0, 0, 0, QRect(12, 30, 280, 150)},
    {-1, ControlKind::Static, "Installed Drivers:", 0, 0, 0, QRect(12, 190, 280, 18)},
    {kAdminIdDrivers, ControlKind::ListBox, "", 0, 0, 0, QRect(12, 210, 280, 78)},
    {kAdminIdAdd, ControlKind::PushButton, "&Add...", 0, 0, 0, QRect(304, 30, 88, 26)},
    {kAdminIdConfigure, ControlKind::PushButton, "&Configure...", kCtlDisabled, 0, 0, QRect(304, 62, 88, 26)},
    {kAdminIdRemove, ControlKind::PushButton, "&Remove", kCtlDisabled, 0, 0, QRect(304, 94, 88, 26)},
    {kIdOk, ControlKind::DefPushButton, "Close", 0, 0, 0, QRect(304, 210, 88, 26)},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", 0, 0, 0, QRect(304, 242, 88, 26)},
};
const DialogTemplate kAdminTemplate{"ODBCAdmin", 0, "Data Source Administrator", kAdminControls, QSize(404, 300)};
const DialogTemplateRegistration kAdminRegistration(kAdminTemplate);

constexpr ControlDecl kSetupControls[] = {
    {-1, ControlKind::Static, "Data Source Name:"},
    {kAdminIdName, ControlKind::Edit, "", 0, 0, int(kSourceNameMax)},
    {-1, ControlKind::Static, "Driver:"},
    {kAdminIdDriver, ControlKind::ComboDropList, ""},
    {-1, ControlKind::Static, "Keys, one key=value a line (Database=...):"},
    {kAdminIdKeys, ControlKind::MultiEdit, "", kCtlWantReturn, 0, 4000},
    {kIdOk, ControlKind::DefPushButton, "OK"},
    {kIdCancel, ControlKind::PushButton, "Cancel", kCtlSameRow},
};
const DialogTemplate kSetupTemplate{"ODBCSetup", 0, "Data Source Setup", kSetupControls};
const DialogTemplateRegistration kSetupRegistration(kSetupTemplate);

// Reads and writes go to the user's odbc.ini; the mode before is restored.
class UserConfigMode {
 public:
  // The installer's mode is a setting outside this object, so it is saved first and put back by
  // the destructor on every way out of the scope. Nested objects work too, as they unwind in
  // reverse order.
  UserConfigMode() {
    odbc::SQLGetConfigMode(&m_mode);
    odbc::SQLSetConfigMode(ODBC_USER_DSN);
  }
  ~UserConfigMode() { odbc::SQLSetConfigMode(m_mode); }
  UserConfigMode(const UserConfigMode&) = delete;
  UserConfigMode& operator=(const UserConfigMode&) = delete;

 private:
  // The value restored if SQLGetConfigMode does not fill it in.
  UWORD m_mode = ODBC_BOTH_DSN;
};

// NUL-separated names, ended by an empty one.
std::vector<std::string> adminSplitNulList(const char* buffer, size_t size) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < size && buffer[at]) {
    // The bound keeps the scan inside the buffer even when the last name has no NUL. "A\0BC\0\0"
    // gives "A" at 0 and "BC" at 2, then stops at the empty name at 5.
    const size_t length = strnlen(buffer + at, size - at);
    out.emplace_back(buffer + at, length);
    at += length + 1;
  }
  return out;
}

// A missing key and an empty value both come back as an empty string, and a value too long for the
// buffer is cut.
std::string adminProfileValue(const std::string& section, const std::string& key, const char* file) {
  char buffer[1024] = {0};
  odbc::SQLGetPrivateProfileString(section.c_str(), key.c_str(), "", buffer, sizeof buffer, file);
  return buffer;
}

std::vector<std::string> adminProfileKeys(const std::string& section, const char* file) {
  std::vector<char> buffer(16384, '\0');
  // A null key asks for the names of the section's keys instead of a value. The size passed is one
  // less than the buffer's, so its last zero byte stays as an end mark.
  const int n = odbc::SQLGetPrivateProfileString(section.c_str(), nullptr, "", buffer.data(), int(buffer.size()) - 1, file);
  return n > 0 ? adminSplitNulList(buffer.data(), buffer.size()) : std::vector<std::string>{};
}

// The test for text that becomes a section name or key in an ini file, where brackets would read
// as a section header. Spaces inside a name pass the tests made here; spaces at either end do not.
bool adminPlainIniWord(std::string_view text) {
  return !text.empty() && IsPlainDataSourceName(text) && text.find_first_of("[]") == std::string_view::npos &&
         text.front() != ' ' && text.back() != ' ';
}

// The carriage return is trimmed at the end only: text split at "\n" still carries it there when
// the lines end in "\r\n".
std::string adminTrimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return std::string(s);
}

// The setup of one source: a new one (no name) or an existing one.
class DataSourceSetupDialog : public Dialog {
 public:
  DataSourceSetupDialog(CKesDoc& doc, std::string_view name) : Dialog(kSetupTemplate), m_doc(doc), m_name(name) {}

  bool onInitDialog(intptr_t) override {
    for (const std::string& driver : InstalledOdbcDrivers()) addString(kAdminIdDriver, driver);
    if (m_name.empty()) {
      setCurSel(kAdminIdDriver, 0);
      setText(kAdminIdKeys, "Database=");
      setFocus(kAdminIdName);
      return false;
    }
    setCaption("Data Source Setup: " + m_name);
    setText(kAdminIdName, m_name);
    // The name is what WriteUserDataSource writes under, so a changed one would create a second
    // source and leave the first in place.
    enable(kAdminIdName, false);
    std::string driver;
    {
      UserConfigMode mode;
      driver = adminProfileValue(kAdminSourcesSection, m_name, kAdminOdbcIni);
      // A source whose line in the sources list gives no driver may still name one in its own
      // section.
      if (driver.empty()) driver = adminProfileValue(m_name, "Driver", kAdminOdbcIni);
    }
    // A driver that is not in the list falls back to the first entry.
    if (selectString(kAdminIdDriver, -1, driver) < 0) setCurSel(kAdminIdDriver, 0);
    setText(kAdminIdKeys, OdbcKeyLines(UserDataSourceKeys(m_name)));
    setFocus(kAdminIdKeys);
    return false;
  }

  // problem is the gate through all the steps: each check runs only while it is empty, so the
  // first message found is the one shown. The dialog then stays open with the user's text as
  // typed.
  void onOK() override {
    const std::string name = adminTrimmed(text(kAdminIdName));
    const int at = curSel(kAdminIdDriver);
    std::vector<OdbcKey> keys;
    std::string problem = ParseOdbcKeyLines(text(kAdminIdKeys), &keys);
    if (problem.empty() && at < 0) problem = "Choose a driver for the data source";
    // Only a new source is checked against the existing ones, since a configured one would always
    // find itself. Case is ignored: with "Sales" present, "SALES" is refused.
    if (problem.empty() && m_name.empty()) {
      for (const OdbcKey& source : UserDataSources())
        if (equalNoCase1252(source.key, name)) problem = "A data source named " + name + " exists already";
    }
    if (problem.empty()) problem = WriteUserDataSource(name, at < 0 ? "" : itemText(kAdminIdDriver, at), keys);
    if (!problem.empty()) {
      m_doc.messages().ShowErrorOwned(nullptr, problem);
      return;
    }
    // Set only after a successful write; the administrator uses it to select the new row.
    m_saved = name;
    endDialog(kIdOk);
  }

  const std::string& saved() const { return m_saved; }

 private:
  CKesDoc& m_doc;
  std::string m_name;
  std::string m_saved;
};

// Lists the user's sources and starts their setup or removal. The rows are not patched after a
// change but read again from odbc.ini by fillSources, so they show what was really written. The
// selected row decides which source Configure and Remove work on.
class OdbcAdministratorDialog : public Dialog {
 public:
  explicit OdbcAdministratorDialog(CKesDoc& doc) : Dialog(kAdminTemplate), m_doc(doc) {}

  bool onInitDialog(intptr_t) override {
    insertColumn(kAdminIdSources, 0, "Name", 150);
    insertColumn(kAdminIdSources, 1, "Driver", 150);
    for (const std::string& driver : InstalledOdbcDrivers()) addString(kAdminIdDrivers, driver);
    // A source cannot be saved without an installed driver, so with none there is nothing to add.
    enable(kAdminIdAdd, count(kAdminIdDrivers) > 0);
    fillSources("");
    return true;
  }

  void onCommand(int id, Notify code) override {
    if (code != Notify::Clicked) return Dialog::onCommand(id, code);
    if (id == kAdminIdAdd) {
      DataSourceSetupDialog setup(m_doc, "");
      if (setup.doModal(nullptr) == kIdOk) fillSources(setup.saved());
    } else if (id == kAdminIdConfigure) {
      const std::string name = selectedSource();
      DataSourceSetupDialog setup(m_doc, name);
      // The name is tested before the dialog opens, because an empty one would turn the setup into
      // that of a new source.
      if (!name.empty() && setup.doModal(nullptr) == kIdOk) fillSources(name);
    } else if (id == kAdminIdRemove) {
      removeSelected();
    } else if (id == kIdDialogHelp) {
      m_doc.dialogs().ShowDialogHelp(*this, kHelpAdministrator);
    } else {
      Dialog::onCommand(id, code);
    }
  }

  intptr_t onNotify(int id, const NotifyInfo& info) override {
    if (id == kAdminIdSources && info.code == NotifyCode::ItemChanged) enableSourceButtons();
    // Takes the same path as the Configure button, so a double click with no row selected opens
    // nothing.
    if (id == kAdminIdSources && info.code == NotifyCode::DoubleClick) onCommand(kAdminIdConfigure, Notify::Clicked);
    return Dialog::onNotify(id, info);
  }

  // Each change is written as it is made, so there is nothing to undo and closing the window
  // counts as OK.
  void onCancel() override { endDialog(kIdOk); }

 private:
  std::string selectedSource() const {
    const int row = nextSelectedRow(kAdminIdSources);
    return row < 0 ? std::string() : rowText(kAdminIdSources, row, 0);
  }
  void enableSourceButtons() {
    const bool chosen = nextSelectedRow(kAdminIdSources) >= 0;
    enable(kAdminIdConfigure, chosen);
    enable(kAdminIdRemove, chosen);
  }
  // Rebuilds the list and selects the row whose name equals select exactly; an empty string
  // selects none.
  void fillSources(const std::string& select) {
    deleteAllRows(kAdminIdSources);
    int row = 0;
    for (const OdbcKey& source : UserDataSources()) {
      insertRow(kAdminIdSources, row, source.key);
      setRowText(kAdminIdSources, row, 1, source.value);
      if (source.key == select) setRowSelected(kAdminIdSources, row, true);
      ++row;
    }
    // Called directly, so the buttons are right even when no row was selected and no change of
    // selection is reported.
    enableSourceButtons();
  }
  void removeSelected() {
    const std::string name = selectedSource();
    if (name.empty()) return;
    const std::string question = "Remove the data source " + name + "?";
    if (dialogHost().systemMessageBox(nullptr, question, m_doc.dialogs().ProgramTitle(),
                                      kMbYesNo | kMbIconQuestion) != kIdYes)
      return;
    // The list is filled again even after a failure, because the section and the line in the
    // sources list are removed separately and one of them may be gone.
    if (!RemoveUserDataSource(name)) m_doc.messages().ShowErrorOwned(nullptr, "Cannot remove the data source " + name);
    fillSources("");
  }

  CKesDoc& m_doc;
};

}  // namespace

std::vector<std::string> InstalledOdbcDrivers() {
  std::vector<char> buffer(16384, '\0');
  WORD used = 0;
  if (!odbc::SQLGetInstalledDrivers(buffer.data(), WORD(buffer.size() - 1), &used)) return {};
  std::vector<std::string> drivers = adminSplitNulList(buffer.data(), buffer.size());
  // The "ODBC" section of odbcinst.ini holds settings of the driver manager and is not a driver.
  drivers.erase(std::remove(drivers.begin(), drivers.end(), std::string("ODBC")), drivers.end());
  return drivers;
}

bool IsOdbcDriverInstalled(std::string_view driver) {
  if (!adminPlainIniWord(driver)) return false;
  const std::vector<std::string> drivers = InstalledOdbcDrivers();
  // The match is exact, case included, unlike the comparisons of keys and source names elsewhere
  // here.
  return std::find(drivers.begin(), drivers.end(), driver) != drivers.end();
}

bool OdbcDriverHasSetup(std::string_view driver) {
  // The Setup key is read only for an installed driver, so an unknown or malformed name gives
  // false without that lookup.
  return IsOdbcDriverInstalled(driver) && !adminProfileValue(std::string(driver), "Setup", kAdminOdbcInstIni).empty();
}

std::string OdbcDriverLibrary(std::string_view driver) {
  if (driver.empty()) return {};
  for (const char* key : {"Driver64", "Driver"})
    if (std::string library = adminProfileValue(std::string(driver), key, kAdminOdbcInstIni); !library.empty())
      return library;
  return {};
}

std::vector<OdbcKey> UserDataSources() {
  UserConfigMode mode;
  std::vector<OdbcKey> sources;
  for (const std::string& name : adminProfileKeys(kAdminSourcesSection, kAdminOdbcIni))
    sources.push_back({name, adminProfileValue(kAdminSourcesSection, name, kAdminOdbcIni)});
  return sources;
}

std::vector<OdbcKey> UserDataSourceKeys(std::string_view name) {
  UserConfigMode mode;
  std::vector<OdbcKey> keys;
  const std::string section(name);
  // Driver is left out for two reasons. ParseOdbcKeyLines refuses it, so showing it in the setup
  // would make even unchanged text fail on OK. And WriteUserDataSource removes old keys that are
  // not given again, which must not hit the driver just written.
  for (const std::string& key : adminProfileKeys(section, kAdminOdbcIni))
    if (!equalNoCase1252(key, "Driver")) keys.push_back({key, adminProfileValue(section, key, kAdminOdbcIni)});
  return keys;
}

// Collects into a local list and moves it to keys only at the end, so an error leaves the caller's
// list untouched. "Database=a\r\n\r\nServer = b" gives Database with "a" and Server with "b"; the
// blank line is skipped but counted.
std::string ParseOdbcKeyLines(std::string_view text, std::vector<OdbcKey>* keys) {
  std::vector<OdbcKey> out;
  int line = 0;
  while (!text.empty()) {
    // Blank lines count too, so the number in a message matches the line the user sees in the
    // text.
    ++line;
    const size_t end = text.find('\n');
    const std::string row = adminTrimmed(text.substr(0, end));
    // The last line has no "\n", and the text must then be emptied by hand: npos + 1 wraps to 0,
    // which would take the same text again without end.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (row.empty()) continue;
    // Only the first equals sign divides the line, so a value may contain more: "Options=a=b"
    // gives the key Options and the value "a=b".
    const size_t equals = row.find('=');
    const std::string key = equals == std::string::npos ? row : adminTrimmed(row.substr(0, equals));
    const std::string value = equals == std::string::npos ? std::string() : adminTrimmed(row.substr(equals + 1));
    const std::string where = "Line " + std::to_string(line) + ": ";
    if (equals == std::string::npos || !adminPlainIniWord(key))
      return where + "a key is written key=value, the key without [ ] { } ;";
    if (equalNoCase1252(key, "Driver")) return where + "the driver is chosen in the Driver list";
    // Case is ignored, so "Server" and "SERVER" count as the same key.
    for (const OdbcKey& k : out)
      if (equalNoCase1252(k.key, key)) return where + "the key " + key + " is given twice";
    out.push_back({key, value});
  }
  *keys = std::move(out);
  return {};
}

// Writes the form ParseOdbcKeyLines reads, with the "\r\n" line ends it trims away.
std::string OdbcKeyLines(const std::vector<OdbcKey>& keys) {
  std::string text;
  for (const OdbcKey& k : keys) text += k.key + "=" + k.value + "\r\n";
  return text;
}

// All checks come before the first write. After that a failure stops the remaining writes, but
// those already made stay.
std::string WriteUserDataSource(std::string_view name, std::string_view driver, const std::vector<OdbcKey>& keys) {
  if (name.empty()) return "Enter a name for the data source";
  if (!adminPlainIniWord(name) || name.size() > kSourceNameMax)
    return "A data source name has at most 32 characters, without [ ] { } = ;";
  if (!IsOdbcDriverInstalled(driver)) return "The driver " + std::string(driver) + " is not installed";
  // Checked here as well as in the parser, since callers can pass keys that never went through it.
  // A line break in a value would start a new line in the file.
  for (const OdbcKey& k : keys)
    if (!adminPlainIniWord(k.key) || equalNoCase1252(k.key, "Driver") || k.value.find('\n') != std::string::npos)
      return "The key " + k.key + " cannot be written";
  const std::string source(name), driverName(driver);
  // The old keys are read before the section is written, so the comparison below does not depend
  // on what that write leaves of them.
  const std::vector<OdbcKey> before = UserDataSourceKeys(name);
  UserConfigMode mode;
  bool done = odbc::SQLWriteDSNToIni(source.c_str(), driverName.c_str()) &&
              odbc::SQLWritePrivateProfileString(kAdminSourcesSection, source.c_str(), driverName.c_str(), kAdminOdbcIni);
  for (const OdbcKey& old : before) {
    const bool kept = std::any_of(keys.begin(), keys.end(), [&](const OdbcKey& k) { return equalNoCase1252(k.key, old.key); });
    // A null value deletes the key. With Database and Server before and only Database now, Server
    // is removed; a key that differs only in case counts as kept.
    if (done && !kept) done = odbc::SQLWritePrivateProfileString(source.c_str(), old.key.c_str(), nullptr, kAdminOdbcIni);
  }
  for (const OdbcKey& k : keys)
    if (done) done = odbc::SQLWritePrivateProfileString(source.c_str(), k.key.c_str(), k.value.c_str(), kAdminOdbcIni);
  return done ? std::string() : "Cannot write the data source " + source;
}

bool RemoveUserDataSource(std::string_view name) {
  if (!adminPlainIniWord(name)) return false;
  UserConfigMode mode;
  const std::string source(name);
  // The installer removes the section; its line under "ODBC Data Sources"
  // goes here.
  const bool section = odbc::SQLRemoveDSNFromIni(source.c_str());
  // Tried even when the section could not be removed, so one failure does not block the other
  // step; the result is true only when both worked.
  const bool line = odbc::SQLWritePrivateProfileString(kAdminSourcesSection, source.c_str(), nullptr, kAdminOdbcIni);
  return section && line;
}

void RunOdbcAdministrator(CKesDoc& doc, QWidget* owner) {
  OdbcAdministratorDialog dlg(doc);
  dlg.doModal(owner);
}

// An empty name opens the setup of a new source. False means that nothing was confirmed as saved,
// including a cancel after a failed write.
bool RunDataSourceSetup(CKesDoc& doc, QWidget* owner, std::string_view name) {
  DataSourceSetupDialog dlg(doc, name);
  return dlg.doModal(owner) == kIdOk;
}

}  // namespace kes
