// The query library's start and stop, connections and the two tables,
// odbc.ini look-ups and the "DB access: " messages (see composite_sql.h).

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "data/sql/composite_sql.h"
#include "data/sql/odbc_admin.h"
#include "data/sql/login_dialog.h"
#include "document/kes_doc.h"
#include "platform/char_case.h"
#include "platform/file.h"
#include "platform/helpers.h"
#include "platform/library_manager.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/odbc_entries.h"
#include "platform/profile.h"
#include "platform/ui/host.h"

namespace kes {

namespace {

// Set by the first successful start of the library, cleared by its stop;
// one per process, as the library is.
bool g_libraryStarted = false;

// ShowDbAccessText compares a text's length with this prefix to see whether any message followed
// it.
constexpr std::string_view kDbAccess = "DB access: ";
constexpr std::string_view kNoDbMessage = "Database error (no message from database)";
// Bare names, not paths: the ODBC installer library finds the files itself, and for odbc.ini its
// config mode decides between the user's and the system's.
constexpr const char* kOdbcIni = "odbc.ini";
constexpr const char* kOdbcInstIni = "odbcinst.ini";
constexpr const char* kSourcesSection = "ODBC Data Sources";

// Counts bytes and leaves no mark where the text was cut; a shorter text comes back whole.
std::string cut(std::string_view text, size_t max) { return std::string(text.substr(0, max)); }

// The driver's first message of the handles given: "SQLSTATE text", at
// most 511 characters.
std::string odbcErrorText(void* env, void* dbc, void* stmt) {
  SQLCHAR state[6] = {0}, text[512] = {0};
  SQLINTEGER native = 0;
  SQLSMALLINT len = 0;
  // SQLError goes by the most specific handle that is not null: the statement, then the
  // connection, then the environment. It also takes the message off that handle, so asking again
  // gives the next one.
  SQLRETURN r = odbc::SQLError(static_cast<SQLHENV>(env), static_cast<SQLHDBC>(dbc),
                         static_cast<SQLHSTMT>(stmt), state, &native, text, sizeof text, &len);
  // An empty result means "no message", which the callers show as kNoDbMessage.
  if (!SQL_SUCCEEDED(r) || text[0] == 0) return {};
  return cut(std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(text), 511);
}

// The installer's first message, "the installer failed" without one.
std::string installerErrorText() {
  DWORD code = 0;
  char text[SQL_MAX_MESSAGE_LENGTH] = {0};
  WORD len = 0;
  if (odbc::SQLInstallerError(1, &code, text, sizeof text, &len) != SQL_SUCCESS || text[0] == 0)
    return "the ODBC installer failed";
  return text;
}

std::string odbcIniValue(const char* section, const char* key, int size, const char* file) {
  // One byte more than the installer is told of, all zero, so the text stays terminated even when
  // the value fills the buffer.
  std::string buf(size_t(size) + 1, '\0');
  int n = odbc::SQLGetPrivateProfileString(section, key, "", buf.data(), size, file);
  // The count only tells whether anything was read; the length is measured up to the first zero
  // byte. A missing key and an empty one both give "".
  buf.resize(n > 0 ? std::strlen(buf.c_str()) : 0);
  return buf;
}

// Null and "" differ: null empties the slot, while "" stores an empty text that still counts as
// set. ConnectDataSource, for one, takes its SID branch whenever m_sid is set.
void setText(std::unique_ptr<std::string>& slot, const char* text) {
  slot = text ? std::make_unique<std::string>(text) : nullptr;
}

// The text the driver manager is given for a connect string: the source's
// settings, read once, go in it, so that neither the driver manager nor the
// driver looks the source up in odbc.ini again (a lookup reads the whole
// file, and a driver makes a dozen). named: whether they went in.
std::string sentConnectString(const std::string& text, const DataSourceSettings& settings, bool* named = nullptr) {
  // When the settings cannot go in, the text is sent as it was and the driver manager looks the
  // source up itself. The caller needs named to know whether the DSN must be put back in the
  // completed string.
  std::string sent;
  const bool replaced = DriverConnectString(text, settings, &sent);
  if (named) *named = replaced;
  return replaced ? sent : text;
}

// The library file the driver manager loads for the text it is given,
// found as unixODBC finds it: a DRIVER attribute names a driver of
// odbcinst.ini, or else the library itself; a DSN names a source whose
// Driver key is the library when it is a path, else a driver of
// odbcinst.ini.
std::string driverLibraryFor(const std::string& sent, const DataSourceSettings& settings) {
  if (const std::string driver = NamedDriver(sent); !driver.empty()) {
    const std::string library = OdbcDriverLibrary(driver);
    // A name odbcinst.ini does not know is taken for the library itself, such as
    // "DRIVER=/opt/x.so".
    return library.empty() ? driver : library;
  }
  const std::string driver = settings.value("Driver");
  // An empty result means the library is unknown, and ConnectFilesRefused then has nothing to
  // check.
  return driver.empty() || driver.front() == '/' ? driver : OdbcDriverLibrary(driver);
}

// The database file the text's DATABASE attribute (else the source's
// Database key) names, braces taken off; empty when none.
std::string databaseNamedBy(const std::string& sent, const DataSourceSettings& settings) {
  std::string rest = sent;
  while (!rest.empty()) {
    const std::string attribute = SplitConnectAttribute(rest);
    // The first DATABASE attribute decides, even when its value is empty; the source's own key
    // counts only when the text has no such attribute. Keys are compared in upper case, so a
    // "Database" key that sentConnectString put in is found here.
    if (ConnectAttributeKey(attribute) != "DATABASE") continue;
    std::string value = attribute.substr(attribute.find('=') + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    while (!value.empty() && value.back() == ' ') value.pop_back();
    if (value.size() >= 2 && value.front() == '{' && value.back() == '}') value = value.substr(1, value.size() - 2);
    return value;
  }
  return settings.value("Database");
}

}  // namespace

namespace {

// The expression engine asks the installed data layer to describe an
// SQLEXP text as the calculation's result column.
int describeSqlExpression(EvalContext& context, FieldRecord* field, const char* text, int showErrors) {
  // The context must be a CKesComposite, as the static cast does not check it. The data layer is
  // checked: one of another class gives null, and the answer is 0.
  auto* sql = dynamic_cast<KesCompositeSql*>(&static_cast<CKesComposite&>(context).dataAccess());
  return sql ? sql->DescribeSqlExpression(text, field, 1, showErrors != 0) : 0;
}

}  // namespace

// Leaves callbacks holding this object in the document and in the expression engine. The document
// is kept by reference and written to again by the destructor, so it has to outlive this object.
KesCompositeSql::KesCompositeSql(CKesDoc& doc, CKesComposite& composite)
    : m_doc(doc), m_composite(composite) {
  m_composite.expr().m_pfnDescribeSqlExpression = describeSqlExpression;
  // The document stops the library when it agrees to close with the
  // program.
  m_doc.m_stopQueryLibrary = [this] { StopQueryLibrary(); };
  m_doc.m_sqlCommands = {[this] { ShowSqlStatement(); }, [this] { RunLimitResult(); }};
}

KesCompositeSql::~KesCompositeSql() {
  // The document's callbacks go first, so that it cannot call into an object half taken down.
  m_doc.m_stopQueryLibrary = nullptr;
  m_doc.m_sqlCommands = {};
  if (m_enumeration) qeEndSQL(m_enumeration);
  for (ConnectionRecord*& r : m_connections) {
    if (!r) continue;
    // Statements end before the connection they belong to is closed, and the record is deleted
    // last since it holds all the handles. Results are not looked at: there is no report from
    // here.
    if (r->libraryStatement) qeEndSQL(r->libraryStatement);
    if (r->odbcStatement) odbc::SQLFreeHandle(SQL_HANDLE_STMT, static_cast<SQLHSTMT>(r->odbcStatement));
    if (r->libraryConnection) qeDisconnect(r->libraryConnection);
    delete r;
    r = nullptr;
  }
  ClearDataSourceEntries();
}

void KesCompositeSql::ShowDbError(std::string_view text) { m_doc.messages().ShowErrorToFrame(text); }

// ---- The library ----

bool KesCompositeSql::InitQueryLibrary() {
  // The flag belongs to the process, so a second object finds the library started by the first and
  // does not start it twice.
  if (g_libraryStarted) return true;
  // The driver manager reads the data sources' set-up files with no care
  // for what they are: one that is there and is no regular file (a FIFO,
  // a device) is refused before the manager starts. Looked at, not
  // opened.
  const OdbcSettingsFiles setUp = odbcSettingsFiles();
  for (const std::string* file : {&setUp.user, &setUp.system, &setUp.drivers}) {
    struct stat st {};
    // stat follows links, so a link to a regular file passes. A path that is empty or cannot be
    // looked at is skipped, as a set-up file may well be absent.
    if (file->empty() || ::stat(file->c_str(), &st) != 0 || S_ISREG(st.st_mode)) continue;
    ShowDbError(std::string(kDbAccess) + "the settings file " + *file + " cannot be read: it is not a file");
    return false;
  }
  if (qeLibInit() != 0) {
    ReportLibraryError(nullptr, 0, nullptr);
    return false;
  }
  // Set only after success, so a failed start is tried again by the next call.
  g_libraryStarted = true;
  return true;
}

// Returns 1 with the enumeration of sources open in m_enumeration, or 0 with it cleared after a
// message. An enumeration left from an earlier call is ended first, or its statement would be lost
// when the member is overwritten.
int KesCompositeSql::StartQueryLibrary() {
  if (!InitQueryLibrary()) return 0;
  if (m_enumeration) qeEndSQL(m_enumeration);
  m_enumeration = qeSources(1);
  if (qeErr() != 0 || m_enumeration == 0) {
    ReportLibraryError(nullptr, 0, nullptr);
    m_enumeration = 0;
    return 0;
  }
  return 1;
}

// Ends the statement, closes the connections one by one, then stops the library. A connection that
// will not close breaks this off: it and those after it stay in the table and the library stays
// started, so the call can be made again.
void KesCompositeSql::StopQueryLibrary() {
  EndStatement();
  for (ConnectionRecord* r : m_connections) {
    if (!r) continue;
    ClearDataSourceEntries();
    if (qeDisconnect(r->libraryConnection) != 0) {
      ReportLibraryError(nullptr, 0, nullptr);
      return;
    }
    // Compared before the removal, because RemoveConnectionRecord deletes the record. It only
    // empties the slot and moves nothing, so the walk over the table goes on undisturbed.
    if (r == m_current) m_current = nullptr;
    RemoveConnectionRecord(r);
    --m_connectionCount;
  }
  m_current = nullptr;
  m_enumeration = 0;  // the library ends every statement
  if (qeLibTerm() != 0) ReportLibraryError(nullptr, 0, nullptr);
  // Cleared even when qeLibTerm reports an error, so the next InitQueryLibrary starts the library
  // anew.
  g_libraryStarted = false;
  // The session is over: a login or database name kept for a connect that
  // never came goes with it.
  FreeSessionTexts();
}

// ---- Connecting ----

int KesCompositeSql::AttemptConnect(ConnectionRecord& record, const std::string& text, int prompt,
                                    int dialog, int completion, int reportErrors,
                                    bool quietFailure) {
  // Gives 1 for connected, 0 for failed and -1 for an attempt the user cancelled or the library
  // refused; ConnectDataSource asks for a login only after 0. Either the library connects by
  // itself, or the driver manager does and the library is handed the open connection.
  bool named = false;
  const std::string sent = sentConnectString(text, record.sourceSettings, &named);
  if (m_doc.m_settings.useQeConnect) {
    // The caller's text is kept, not the one sent, so the record goes on naming its source rather
    // than a driver and its settings.
    record.connectString = cut(text, kConnectStringMax);
    std::string string = sent;
    // A negative dialog adds nothing; otherwise "DSN=a" with dialog 2 is sent as "DSN=a;DLG=2",
    // with no second ";" when the text already ends in one.
    if (dialog >= 0) {
      while (!string.empty() && string.back() == ' ') string.pop_back();
      if (string.empty() || string.back() != ';') string += ';';
      string += "DLG=" + std::to_string(dialog);
    }
    record.libraryConnection = qeConnect(string.c_str());
    // Read once into status, as the tests below all have to judge the same result.
    int status = qeErr();
    if (status == 0) return 1;
    // A cancelled login or a refusal is no failure to tell the user about, and quietFailure holds
    // back the message of a first try that will be repeated.
    if (reportErrors && !quietFailure && status != kQeLoginCancelled && status != kQeRefused)
      ReportLibraryError(nullptr, 0, &record);
    return status == kQeRefused || (status == kQeLoginCancelled && prompt) ? -1 : 0;
  }
  SQLHDBC dbc = SQL_NULL_HDBC;
  // The environment handle is the library's own, so the library must be started before this is
  // called.
  if (!SQL_SUCCEEDED(odbc::SQLAllocConnect(static_cast<SQLHENV>(qeGetODBCHenv()), &dbc))) return 0;
  SQLCHAR out[1024] = {0};
  SQLSMALLINT outLength = 0;
  SQLRETURN r = odbc::SQLDriverConnect(dbc, nullptr, (SQLCHAR*)sent.c_str(), SQLSMALLINT(sent.size()), out,
                                 sizeof out, &outLength,
                                 completion ? SQL_DRIVER_COMPLETE : SQL_DRIVER_NOPROMPT);
  if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO) {
    // The message is read from dbc and has to be fetched before the handle is freed. SQL_NO_DATA
    // is how the driver manager says the user cancelled.
    if (reportErrors && !quietFailure && r != SQL_NO_DATA) ReportConnectError(nullptr, 0, dbc, record.name);
    odbc::SQLFreeConnect(dbc);
    return r == SQL_NO_DATA ? -1 : 0;
  }
  // The completed string names the source again, as a connection by its
  // name gives it.
  const std::string completed = reinterpret_cast<char*>(out);
  // "DRIVER={SQLite3};UID=u" is kept as "DSN=Sales;UID=u" when the settings had replaced the name;
  // otherwise the completed string is kept as it came.
  record.connectString = cut(named ? WithDataSourceName(completed, NamedDataSource(text)) : completed,
                             kConnectStringMax);
  record.odbcConnection = dbc;
  // From here the library works on a connection it did not open itself.
  record.libraryConnection = qeSetODBCHdbc(dbc);
  if (qeErr() != 0) {
    // The library did not take the connection, so it is closed here. ODBC wants the disconnect
    // before the free, and the record's pointer is cleared so that it does not keep a freed
    // handle.
    odbc::SQLDisconnect(dbc);
    odbc::SQLFreeConnect(dbc);
    record.odbcConnection = nullptr;
    if (reportErrors) ReportLibraryError(nullptr, 0, &record);
    return 0;
  }
  return 1;
}

// True means the connect must not be tried. With report false the answer is the same, only without
// a message.
bool KesCompositeSql::ConnectFilesRefused(const std::string& sent, const ConnectionRecord& record, bool report) {
  // A name without a folder is the system loader's to search for, and a
  // file that is not there the driver manager's to report.
  const std::string library = driverLibraryFor(sent, record.sourceSettings);
  // Both conditions must hold before the library is examined: "libx.so" is passed over for want of
  // a "/", and "/opt/x.so" when it does not exist.
  const std::string problem = library.find('/') == std::string::npos || !pathExists(library)
                                  ? std::string()
                                  : sharedLibraryProblem(library);
  if (!problem.empty()) {
    if (report)
      ShowDbError(std::string(kDbAccess) + record.name + ": Cannot load the ODBC driver " + library + ": " + problem);
    return true;
  }
  // A database file that is there and is no regular file (a FIFO, a
  // device) would hold the driver in its open or its reads for ever.
  const std::string database = databaseNamedBy(sent, record.sourceSettings);
  struct stat st {};
  // A name without "/" may be a database on a server and is not looked at. "/tmp/q" is refused
  // when it is a FIFO, a device or a folder, and passes when it is a regular file or absent.
  if (database.find('/') == std::string::npos || ::stat(database.c_str(), &st) != 0 || S_ISREG(st.st_mode))
    return false;
  if (report)
    ShowDbError(std::string(kDbAccess) + record.name + ": Cannot open the database " + database + ": " +
                fileReadProblem(database));
  return true;
}

// Begin and End have to stay paired around doModal, so a new early return between them would leave
// the document in its modal state. The frame window owns the dialog when there is one, else the
// main window.
int KesCompositeSql::RunModal(Dialog& dlg, intptr_t param) {
  m_doc.dialogs().BeginModalDialog();
  QWidget* owner = m_doc.dialogs().GetFrameWindowHandle() ? m_doc.dialogs().GetFrameWindowHandle()
                                                           : m_doc.dialogs().MainWindow();
  int result = dlg.doModal(owner, param);
  m_doc.dialogs().EndModalDialog();
  return result;
}

// The two outputs are written only on OK; after a cancel they keep what the caller had in them.
bool KesCompositeSql::AskLogin(const std::string& name, std::string* user, std::string* password) {
  LoginDialog dlg(name);
  if (RunModal(dlg) != kIdOk) return false;
  *user = dlg.userName;
  *password = dlg.password;
  return true;
}

// Gives 1 when the source is connected, whether now or before, 0 on failure, and -1 when the name
// is refused or the user cancels. The text is built first, then the files it leads to are checked,
// then the connect is tried, and only a connection that works enters the table.
int KesCompositeSql::ConnectDataSource(const char* name, int prompt, int reportErrors,
                                       const char* connectString) {
  // An unattended run asks nobody for a login: a failure shows the
  // driver's message instead.
  if (m_doc.m_bGSwitch) prompt = 0;
  bool named = name && *name;
  // Null and "" both mean the source "Default", and for these no earlier connection is looked up.
  std::string effective = named ? name : "Default";
  // Only a plain name enters a connect string (see connect_strings.h);
  // another is refused, saying so.
  if (!IsPlainDataSourceName(effective)) {
    if (reportErrors) ShowDbError("Not a data source name: '" + effective + "' (a name holds no ';', '=', '{' or '}')");
    return -1;
  }
  std::string attributes = m_extraAttributes ? *m_extraAttributes : std::string();
  ConnectionRecord* older = nullptr;
  if (named) {
    if (ConnectionRecord* r = FindConnection(name)) {
      // The same attributes mean the connection can be used again. With others a new one is made
      // first, and the older one is closed only once the new one works.
      if (r->libraryConnection && r->extraAttributes == attributes) return 1;
      older = r;
    }
  }
  if (!InitQueryLibrary()) return 0;
  // The unique_ptr frees the record on each early return below, until the table takes it over.
  auto record = std::make_unique<ConnectionRecord>();
  record->name = cut(effective, kSourceNameMax);

  std::string text = "DSN=" + effective;
  // Start values for a stored string or a SID: no DLG attribute, and the driver may complete the
  // text. Without a prompt, 0 and 0 also keep the driver manager from asking.
  int dialog = -1, completion = 1;
  if (connectString) {
    // A stored string replaces the "DSN=" text altogether, so the source it names counts, and only
    // the attributes CutStoredAttributes lets through remain.
    text = CutStoredAttributes(connectString);
  } else if (m_sid) {
    text += ";SID=" + *m_sid;
  } else if (!prompt) {
    dialog = 0;
    completion = 0;
  } else {
    dialog = 2;
  }
  // The report script's login, used by this connect only.
  if (!connectString) {
    std::string user = m_scriptUser ? *m_scriptUser : "", pwd = m_scriptPassword ? *m_scriptPassword : "";
    // A login that is not plain is left out without a word; "a;b" as a user name would otherwise
    // start a new attribute.
    if (!user.empty() && IsPlainConnectValue(user)) text += ";UID=" + user;
    if (!pwd.empty() && IsPlainConnectValue(pwd)) text += ";PWD=" + pwd;
  }
  // Dropped even when a stored string made them unnecessary. The returns further up leave them in
  // place for a later connect.
  m_scriptUser.reset();
  m_scriptPassword.reset();
  // The attributes go in before the option's text, and each call sees to the ";" between:
  // "DSN=Sales" with "UID=u" and ";X=1" gives "DSN=Sales;UID=u;X=1".
  AppendConnectAttributes(text, attributes);
  if (m_optionE) AppendConnectAttributes(text, *m_optionE);
  text = cut(text, kConnectStringMax);
  // Looked up by the name in the finished text, since a stored string may name another source than
  // the one asked for.
  record->sourceSettings = ReadDataSourceSettings(NamedDataSource(text));
  // Comes before any attempt, because the attempt itself loads the library and opens the database.
  if (ConnectFilesRefused(sentConnectString(text, record->sourceSettings), *record, reportErrors)) return 0;

  // An interactive attempt that fails asks for a login (the drivers here
  // show no dialog of their own) and tries once more.
  int result = AttemptConnect(*record, text, prompt, dialog, completion, reportErrors, prompt != 0);
  // Only a plain failure leads to the login dialog. After -1 the user has already cancelled or the
  // library has refused, and asking again would be of no use.
  if (result == 0 && prompt) {
    std::string user, password;
    if (!AskLogin(effective, &user, &password)) return -1;
    std::string retry = text;
    // The retry starts from the first text, so the checks made on its files still hold; only the
    // login is added.
    if (!user.empty() && IsPlainConnectValue(user)) AppendConnectAttributes(retry, "UID=" + user);
    if (!password.empty() && IsPlainConnectValue(password))
      AppendConnectAttributes(retry, "PWD=" + password);
    result = AttemptConnect(*record, cut(retry, kConnectStringMax), prompt, dialog, completion,
                            reportErrors, false);
  }
  if (result != 1) return result;

  // When the library connected by itself, its ODBC handle has to be fetched; in the other case
  // AttemptConnect has already stored it.
  if (m_doc.m_settings.useQeConnect) record->odbcConnection = qeGetODBCHdbc(record->libraryConnection);
  record->odbcEnvironment = qeGetODBCHenv();
  record->extraAttributes = cut(attributes, kConnectStringMax);
  if (ReadDriverProfile(record.get()) != 0) {
    // The record frees no handles when it is deleted, so the connection is closed by hand before
    // the unique_ptr lets it go.
    qeDisconnect(record->libraryConnection);
    return 0;
  }
  // The older connection goes before the new one enters the table: DisconnectDataSource looks it
  // up by name, and both records bear the same name.
  if (older) {
    m_current = nullptr;
    DisconnectDataSource(older->name.c_str());
  }
  // The plain pointer is needed after release(), because AddConnectionRecord returns nothing and
  // takes the record only when a slot is free.
  ConnectionRecord* stored = record.get();
  AddConnectionRecord(record.release());
  if (FindConnection(stored->name.c_str()) == nullptr) {
    // The table was full: the connection is not kept.
    qeDisconnect(stored->libraryConnection);
    delete stored;
    return 0;
  }
  ++m_connectionCount;
  return 1;
}

// Opens a second connection like the current one but to another database, and files it under
// pseudoName. It needs a current connection, whose text and driver profile section it starts from.
int KesCompositeSql::OpenPseudoConnection(const char* database, const char* pseudoName,
                                          ConnectionRecord** out) {
  if (!m_current) return 0;
  // Holds at most 30 characters and the closing zero; it stays empty when the current connection
  // has no profile section or there is no ini file.
  char term[31] = {0};
  std::string section = m_current->profileSection;
  if (!section.empty()) {
    std::string ini = libraryManager().GetSqlIniPath();
    if (!ini.empty())
      getPrivateProfileString(section.c_str(), "DataSourceDBTerm", "", term, sizeof term, ini);
  }
  std::string text = PseudoConnectString(m_current->connectString, term, database ? database : "");
  if (!InitQueryLibrary()) return 0;
  auto record = std::make_unique<ConnectionRecord>();
  record->name = cut(pseudoName ? pseudoName : "", kSourceNameMax);
  record->sourceSettings = ReadDataSourceSettings(NamedDataSource(text));
  record->sourceSettings.description.clear();  // the pseudo name has none
  const std::string sent = sentConnectString(text, record->sourceSettings);
  if (ConnectFilesRefused(sent, *record, true)) return 0;
  // Connects through the library whatever useQeConnect says, so the ODBC handle is fetched from
  // the library below.
  record->libraryConnection = qeConnect(sent.c_str());
  if (qeErr() != 0) {
    if (qeErr() != kQeLoginCancelled && qeErr() != kQeRefused)
      ReportLibraryError(nullptr, 0, record.get());
    return 0;
  }
  record->connectString = cut(text, kConnectStringMax);
  record->odbcConnection = qeGetODBCHdbc(record->libraryConnection);
  record->odbcEnvironment = qeGetODBCHenv();
  // The result is not looked at: unlike in ConnectDataSource, a profile that cannot be read does
  // not undo the connection.
  ReadDriverProfile(record.get());
  ConnectionRecord* stored = record.release();
  AddConnectionRecord(stored);
  // Looked for by pointer, not by name, as another record may bear the same name. When it is
  // missing the table was full, and the record is still this method's to delete.
  if (std::find(m_connections.begin(), m_connections.end(), stored) == m_connections.end()) {
    qeDisconnect(stored->libraryConnection);
    delete stored;
    return 0;
  }
  // Written only on success, so after a 0 the caller's pointer is unchanged. The table goes on
  // owning the record.
  if (out) *out = stored;
  ++m_connectionCount;
  return 1;
}

// The name may lie inside the record being closed, as when ConnectDataSource passes older->name,
// so it must not be read after RemoveConnectionRecord has deleted that record.
int KesCompositeSql::DisconnectDataSource(const char* name) {
  if (!name) return 0;
  ConnectionRecord* r = FindConnection(name);
  if (!r) return 0;
  // Forgotten first, and so gone even when the disconnect then fails; the database name is simply
  // asked for again later.
  ForgetDataSourceEntry(name);
  if (qeDisconnect(r->libraryConnection) != 0) {
    ReportLibraryError(nullptr, 0, nullptr);
    return 0;
  }
  if (r == m_current) m_current = nullptr;
  RemoveConnectionRecord(r);
  --m_connectionCount;
  return 1;
}

// ---- Table of connections ----

void KesCompositeSql::AddConnectionRecord(ConnectionRecord* record) {
  // Takes the first empty slot and with it the ownership. With no slot free it only shows the
  // message, and the record stays the caller's to close and delete.
  for (ConnectionRecord*& slot : m_connections)
    if (!slot) {
      slot = record;
      return;
    }
  ShowDbError("Program error: too many connections");
}

// Deletes the record and empties its slot, but neither disconnects nor changes m_connectionCount;
// the callers do both around it. A record that is not in the table is left alone.
void KesCompositeSql::RemoveConnectionRecord(ConnectionRecord* record) {
  // A closed connection's statements are gone with it.
  if (record == m_resultConnection) {
    m_resultStatement = 0;
    m_resultConnection = nullptr;
  }
  for (ConnectionRecord*& slot : m_connections)
    if (slot == record) {
      delete slot;
      slot = nullptr;
      return;
    }
  ShowDbError("Program error: data source pointer not found");
}

// Names are compared exactly, case included, and the first slot that fits wins.
ConnectionRecord* KesCompositeSql::FindConnection(const char* name) const {
  if (!name) return nullptr;
  for (ConnectionRecord* r : m_connections)
    if (r && r->name == name) return r;
  return nullptr;
}

// The position is one member of the object, so two walks cannot run at the same time.
int KesCompositeSql::BeginConnectionWalk() {
  m_walk = 0;
  return 1;
}

const char* KesCompositeSql::NextConnectionName() {
  while (m_walk < kMaxConnections && !m_connections[size_t(m_walk)]) ++m_walk;
  // The end is reached when no used slot is left. The pointer returned below lies in the record
  // and is good only until that connection is removed.
  if (m_walk >= kMaxConnections) return nullptr;
  return m_connections[size_t(m_walk++)]->name.c_str();
}

bool KesCompositeSql::IsDataSourceConnected(const char* name) const {
  ConnectionRecord* r = FindConnection(name);
  return r && r->libraryConnection;
}

// Null attributes count as none, matching the empty text a record keeps when nothing extra was
// set.
bool KesCompositeSql::IsConnectedWithAttributes(const char* name, const char* attributes) const {
  ConnectionRecord* r = FindConnection(name);
  return r && r->libraryConnection && r->extraAttributes == (attributes ? attributes : "");
}

// The caches and the owner choice are reset before the test for the current source, so choosing
// the same source again still clears them.
void KesCompositeSql::SelectDataSource(const char* name) {
  // The table list's names belong to one source.
  DropTableListCaches(true);
  m_allOwners = true;
  m_ownerName.clear();
  if (name && m_current && m_current->name == name) return;
  if (!name) {
    m_current = nullptr;
    return;
  }
  if (ConnectionRecord* r = FindConnection(name)) m_current = r;
  // Known sources need no second entry, and the two join names never get one from here.
  if (FindDataSourceEntry(name) || name == kEditJoinSource || name == kSetJoinSource) return;
  auto entry = new DataSourceEntry;
  entry->name = cut(name, kSourceNameMax);
  char database[kDatabaseNameMax + 1] = {0};
  // Asks the current connection, which is why m_current is set before. Without an answer the entry
  // is kept with an empty database name.
  if (GetDatabaseName(database, sizeof database)) entry->databaseName = database;
  AddDataSourceEntry(entry);
}

// ---- Table of data sources ----

void KesCompositeSql::AddDataSourceEntry(DataSourceEntry* entry) {
  // Owns the entry from the call on: it is stored or, with the table full, deleted. Unlike with
  // AddConnectionRecord, the caller must not use it afterwards.
  for (DataSourceEntry*& slot : m_sources)
    if (!slot) {
      slot = entry;
      return;
    }
  ShowDbError("Program error: too many connections");
  delete entry;
}

// Null stands both for a position outside the table and for an empty slot within it.
DataSourceEntry* KesCompositeSql::GetDataSourceEntry(int position) const {
  return position >= 0 && position < kMaxDataSources ? m_sources[size_t(position)] : nullptr;
}

// An empty position gives two empty texts, and a negative size is treated as 0.
void KesCompositeSql::GetDataSourceInfo(int position, char* name, int nameSize, char* database,
                                        int databaseSize) const {
  DataSourceEntry* e = GetDataSourceEntry(position);
  copyTextCut(name, nameSize > 0 ? size_t(nameSize) : 0, e ? e->name : "");
  copyTextCut(database, databaseSize > 0 ? size_t(databaseSize) : 0, e ? e->databaseName : "");
}

DataSourceEntry* KesCompositeSql::FindDataSourceEntry(const char* name) const {
  if (!name) return nullptr;
  for (DataSourceEntry* e : m_sources)
    if (e && e->name == name) return e;
  return nullptr;
}

// Position 0 is given for an unknown name as well as for a match in the first slot.
void KesCompositeSql::FindDataSourceIndex(const char* name, int* position) const {
  *position = 0;
  if (!name) return;
  for (int i = 0; i < kMaxDataSources; ++i)
    if (m_sources[size_t(i)] && m_sources[size_t(i)]->name == name) {
      *position = i;
      return;
    }
}

// Goes through the whole table without stopping, so entries that share the name all go.
void KesCompositeSql::ForgetDataSourceEntry(const char* name) {
  for (DataSourceEntry*& e : m_sources)
    if (e && name && e->name == name) {
      delete e;
      e = nullptr;
    }
}

void KesCompositeSql::ClearDataSourceEntries() {
  for (DataSourceEntry*& e : m_sources) {
    delete e;
    e = nullptr;
  }
}

// Answers from the table of sources when it can. Otherwise it asks the driver, connecting for that
// purpose without prompt or message when the source is not connected yet.
int KesCompositeSql::DataSourceDescription(const char* name, char* buffer, int size,
                                           int keepConnected) {
  if (DataSourceEntry* e = FindDataSourceEntry(name)) {
    copyTextCut(buffer, size > 0 ? size_t(size) : 0, e->databaseName);
    return 1;
  }
  bool connectedHere = false;
  if (!IsDataSourceConnected(name)) {
    if (ConnectDataSource(name, 0, 0, nullptr) != 1) return 0;
    connectedHere = true;
  }
  ConnectionRecord* r = FindConnection(name);
  char database[kDatabaseNameMax + 1] = {0};
  SQLSMALLINT len = 0;
  if (!r || !SQL_SUCCEEDED(odbc::SQLGetInfo(static_cast<SQLHDBC>(r->odbcConnection), SQL_DATABASE_NAME,
                                      database, sizeof database, &len)))
    return 0;
  copyTextCut(buffer, size > 0 ? size_t(size) : 0, database);
  auto entry = new DataSourceEntry;
  entry->name = cut(name, kSourceNameMax);
  entry->databaseName = database;
  AddDataSourceEntry(entry);
  // Closing also forgets the entry just added, so the name is remembered only while the connection
  // stays open. A connection that was there before is left alone.
  if (connectedHere && !keepConnected) DisconnectDataSource(name);
  return 1;
}

bool KesCompositeSql::GetDatabaseName(char* buffer, int size) {
  if (!m_current || !m_current->odbcConnection || !buffer || size <= 0) return false;
  SQLSMALLINT len = 0;
  // The length goes to the driver as a signed 16-bit number, so 40000 is passed as 32767;
  // unclamped it would turn negative.
  return SQL_SUCCEEDED(odbc::SQLGetInfo(static_cast<SQLHDBC>(m_current->odbcConnection),
                                  SQL_DATABASE_NAME, buffer, SQLSMALLINT(std::min(size, 0x7fff)),
                                  &len));
}

// ---- Connect strings ----

const char* KesCompositeSql::GetConnectString() const {
  // Never null. The pointer lies in the current record and is good only until that text changes or
  // the connection is removed.
  return m_current ? m_current->connectString.c_str() : "";
}

int KesCompositeSql::GetConnectStringWithoutLogin(char* out, int size) const {
  // Without a current connection an empty text is copied, so out does not keep old contents.
  std::string text = m_current ? ConnectStringWithoutLogin(m_current->connectString) : "";
  return int(copyTextCut(out, size > 0 ? size_t(size) : 0, text));
}

// Changes only the text kept in the record, on which later pseudo connections are built; no call
// goes to the driver. A text without "DATABASE=" stays as it is.
void KesCompositeSql::ReplaceConnectDatabase(const char* name) {
  if (!m_current) return;
  m_current->connectString =
      cut(ReplaceDatabaseAttribute(m_current->connectString, name ? name : ""), kConnectStringMax);
}

// ---- odbc.ini ----

int KesCompositeSql::EnsureDataSourceDefined(const char* name, const char* attributes,
                                             const char* driver) {
  // The answer 1 means "go on": the source is defined, too little is known to create it, or the
  // user declined. Only a creation that was refused or failed gives 0.
  if (!name || !odbcIniValue(kSourcesSection, name, 255, kOdbcIni).empty()) return 1;
  if (!attributes || !*attributes || !driver || !*driver) return 1;
  std::string text = "Datasource '" + std::string(name) + "' does not exist. Would you like to create it?";
  if (dialogHost().systemMessageBox(m_doc.dialogs().MainWindow(), text, m_doc.dialogs().ProgramTitle(),
                                    kMbOkCancel | kMbIconExclamation) != kIdOk)
    return 1;
  // Only a plain name with an installed driver and the database is written.
  std::string driverName(driver);
  const std::string cannot = "Cannot create the data source '" + std::string(name) + "': ";
  if (!IsPlainDataSourceName(name)) {
    ShowDbError(cannot + "a name holds no ';', '=', '{' or '}'");
    return 0;
  }
  // The driver's name serves as a section name of odbcinst.ini, hence no brackets in it. It counts
  // as installed when that section has a Driver key.
  if (!IsPlainDataSourceName(driverName) || driverName.find_first_of("[]") != std::string::npos ||
      odbcIniValue(driverName.c_str(), "Driver", 255, kOdbcInstIni).empty()) {
    ShowDbError(cannot + "its driver '" + driverName + "' is not installed");
    return 0;
  }
  std::string database;
  // CutStoredAttributes leaves nothing without "=", so the search for it below succeeds. Of
  // several DATABASE attributes the last one counts.
  std::string rest = CutStoredAttributes(attributes);
  while (!rest.empty()) {
    std::string attr = SplitConnectAttribute(rest);
    if (ConnectAttributeKey(attr) == "DATABASE") database = attr.substr(attr.find('=') + 1);
  }
  // The config mode is shared by the whole process, so it is read here and put back after the
  // writes, whether they worked or not. ODBC_BOTH_DSN is the value to restore should the reading
  // fail.
  UWORD mode = ODBC_BOTH_DSN;
  odbc::SQLGetConfigMode(&mode);
  odbc::SQLSetConfigMode(ODBC_USER_DSN);
  // The installer writes the source's section; its line under "ODBC Data
  // Sources" is written here.
  bool done = odbc::SQLWriteDSNToIni(name, driverName.c_str()) &&
              odbc::SQLWritePrivateProfileString(kSourcesSection, name, driverName.c_str(), kOdbcIni) &&
              (database.empty() || odbc::SQLWritePrivateProfileString(name, "Database", database.c_str(), kOdbcIni));
  odbc::SQLSetConfigMode(mode);
  if (!done) ShowDbError(cannot + installerErrorText());
  return done ? 1 : 0;
}

// A source with no line of its own falls back on the default driver of odbcinst.ini, and the
// set-up then opens for "Default" instead of the name given. With no driver to be found, or one
// not installed, the answer is 0.
int KesCompositeSql::ConfigureDataSource(const char* name) {
  if (!name) return 0;
  std::string source = name;
  std::string driver = odbcIniValue(kSourcesSection, name, 255, kOdbcIni);
  if (driver.empty()) {
    driver = odbcIniValue("Default", "Driver", 255, kOdbcInstIni);
    if (driver.empty()) return 0;
    source = "Default";
  }
  if (!IsOdbcDriverInstalled(driver)) return 0;
  // A driver without a setup library of its own is set up in the
  // platform's administrator.
  if (!OdbcDriverHasSetup(driver)) {
    RunDataSourceSetup(m_doc, nullptr, source);
    return 1;
  }
  // The installer expects a list of texts that each end in a zero byte, with one more zero to
  // close the list: "DSN=Sales", zero, zero.
  std::string list = "DSN=" + source;
  list.push_back('\0');
  list.push_back('\0');
  return odbc::SQLConfigDataSource(nullptr, ODBC_CONFIG_DSN, driver.c_str(), list.c_str());
}

// Gives the current source's line of the sources section, else the default driver. The buffer is
// written either way, and 0 tells that it was left empty.
int KesCompositeSql::GetDriverDescription(char* buffer, int size) {
  if (!m_current) return 0;
  std::string text = odbcIniValue(kSourcesSection, m_current->name.c_str(), 255, kOdbcIni);
  if (text.empty()) text = odbcIniValue("Default", "Driver", 255, kOdbcInstIni);
  copyTextCut(buffer, size > 0 ? size_t(size) : 0, text);
  return text.empty() ? 0 : 1;
}

// ---- Errors ----

void KesCompositeSql::ReportLibraryError(char* buffer, int size, ConnectionRecord* record) {
  // With a buffer the text goes there, without the source's name, and nothing is shown. Without
  // one it goes to the frame, led by the name when a record is given.
  if (buffer) {
    copyTextCut(buffer, size > 0 ? size_t(size) : 0, std::string(kDbAccess) + qeErrMsg());
    return;
  }
  std::string text(kDbAccess);
  if (record) text += record->name + ": ";
  text += qeErrMsg();
  ShowDbAccessText(std::move(text), record != nullptr);
}

void KesCompositeSql::ShowDbAccessText(std::string text, bool named) {
  text = cut(text, named ? 645 : 611);
  // A text no longer than the prefix carries no message, and the standing one is shown in its
  // place.
  ShowDbError(text.size() == kDbAccess.size() ? kNoDbMessage : std::string_view(text));
}

// The bits of handles choose what is asked: 4 the environment, 2 the connection, 1 the statement.
// With 3 both of the latter are passed and the statement's message is the one read. Without a
// current connection there is no message; a buffer then gets the bare prefix.
void KesCompositeSql::handleODBCerr(char* buffer, int size, int handles) {
  ConnectionRecord* r = m_current;
  std::string message =
      r ? odbcErrorText((handles & 4) ? r->odbcEnvironment : nullptr,
                        (handles & 2) ? r->odbcConnection : nullptr,
                        (handles & 1) ? r->odbcStatement : nullptr)
        : std::string();
  std::string text = std::string(kDbAccess) + message;
  if (buffer)
    copyTextCut(buffer, size > 0 ? size_t(size) : 0, text);
  else
    ShowDbError(message.empty() ? kNoDbMessage : std::string_view(text));
}

// Takes the raw ODBC handle because AttemptConnect calls it before the record holds one, and while
// m_current may still be another connection.
void KesCompositeSql::ReportConnectError(char* buffer, int size, void* odbcConnection, std::string_view source) {
  std::string message = odbcErrorText(nullptr, odbcConnection, nullptr);
  std::string text(kDbAccess);
  if (!source.empty()) text.append(source).append(": ");
  text += message;
  if (buffer)
    copyTextCut(buffer, size > 0 ? size_t(size) : 0, text);
  else
    ShowDbError(message.empty() ? kNoDbMessage : std::string_view(text));
}

// Gives 0 without an open connection too, so the caller cannot tell that from a driver's answer of
// 0.
long KesCompositeSql::GetOdbcInfoLong(int infoType) const {
  if (!m_current || !m_current->libraryConnection) return 0;
  return qeGetODBCInfoLong(m_current->libraryConnection, infoType);
}

// ---- Connection settings ----

void KesCompositeSql::SetStartupSid(const char* sid) { setText(m_sid, sid); }
void KesCompositeSql::SetStartupOptionE(const char* text) { setText(m_optionE, text); }
// Leaves the text of SetStartupOptionE in place, so it still goes into later connects.
void KesCompositeSql::ClearStartupConnectOptions() {
  m_sid.reset();
  m_odbcCatalog = false;
}
// Stays set from one connect to the next, and ConnectDataSource compares it with a connection's
// own attributes to decide whether that can be used again.
void KesCompositeSql::SetExtraAttributes(const char* text) { setText(m_extraAttributes, text); }
void KesCompositeSql::SetDatabaseName(const char* name) { setText(m_databaseName, name); }
void KesCompositeSql::SetScriptDataSource(const char* text) { setText(m_scriptSource, text); }
void KesCompositeSql::SetScriptUserName(const char* text) { setText(m_scriptUser, text); }
void KesCompositeSql::SetScriptPassword(const char* text) { setText(m_scriptPassword, text); }
// Null means that no source was set, which differs from a source set to "". The pointer is good
// until the next SetScriptDataSource.
const char* KesCompositeSql::GetScriptDataSource() const {
  return m_scriptSource ? m_scriptSource->c_str() : nullptr;
}
// The script's data source and the extra attributes are not part of this and outlast a stop of the
// library.
void KesCompositeSql::FreeSessionTexts() {
  m_scriptPassword.reset();
  m_scriptUser.reset();
  m_databaseName.reset();
}

}  // namespace kes
