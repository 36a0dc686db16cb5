// The driver's capability profile, read right after a connect, and its
// accessors (see composite_sql.h and driver_profile.h).
#include "data/sql/driver_profile.h"

#include <cstring>
#include <vector>

#include "data/sql/composite_sql.h"
#include "document/kes_doc.h"
#include "platform/char_case.h"
#include "platform/helpers.h"
#include "platform/library_manager.h"
#include "platform/odbc_entries.h"
#include "platform/profile.h"
#include "reportfile/table_paths.h"

namespace kes {

namespace {

// One yes/no setting of the ini file. The default counts when the key is absent, and also when
// there is no ini file or section at all.
struct ProfileKey {
  const char* key;
  uint32_t bit;
  int defaultValue;
};

// Entries with default 1 are switched on for a source that no ini section describes; a section has
// to set them to 0 to turn them off.
constexpr ProfileKey kFlagKeys[] = {
    {"AlwaysQualifyColList", kProfileAlwaysQualifyColList, 0},
    {"AlwaysUseTableAlias", kProfileAlwaysUseTableAlias, 0},
    {"AlwaysQualifySortList", kProfileAlwaysQualifySortList, 0},
    {"AddWhereFalse", kProfileAddWhereFalse, 1},
    {"AlwaysEngineEval", kProfileAlwaysEngineEval, 0},
    {"QSwitch", kProfileQSwitch, 0},
    {"UseFileExt", kProfileUseFileExt, 1},
    {"DataSourceSupportsMaxRows", kProfileSupportsMaxRows, 1},
    {"DataSourceApprox", kProfileApprox, 1},
    {"DataSourceModifySelect", kProfileModifySelect, 1},
    {"DataSourceUsesDirPrefix", kProfileUsesDirPrefix, 0},
    {"DataSourceUsesDOSFile", kProfileUsesDosFile, 0},
    {"DataSourceLikeWithExpression", kProfileLikeWithExpression, 1},
    {"DBAnsi", kProfileDbAnsi, 1},
};

constexpr ProfileKey kOptionKeys[] = {
    {"SelectSortFields", kOptionSelectSortFields, 0},
    {"JetDBFilter", kOptionJetDbFilter, 0},
    {"PassExec", kOptionPassExec, 1},
    {"ListSystemTables", kOptionListSystemTables, 1},
    {"AlwaysPreFetch", kOptionAlwaysPreFetch, 0},
};

// These names are compared with the value of an entry in the ini file's Platforms section, not
// with the name the driver reports. Changing one here stops existing ini entries from giving their
// kind.
constexpr struct {
  const char* name;
  DbmsKind kind;
} kKindNames[] = {
    {"NetWare SQL", DbmsKind::NetWareSql}, {"dBASE", DbmsKind::DBase},
    {"SQL Server", DbmsKind::SqlServer},   {"Btrieve", DbmsKind::Btrieve},
    {"Oracle", DbmsKind::Oracle},          {"Paradox", DbmsKind::Paradox},
    {"Excel", DbmsKind::Excel},            {"Text", DbmsKind::Text},
    {"Access", DbmsKind::Access},          {"Progress", DbmsKind::Progress},
};

// File-dialog filters and extensions of the file-based kinds, in the
// order they are tested.
constexpr struct {
  DbmsKind kind;
  uint32_t filterId;
  const char* extension;
} kFileKinds[] = {
    {DbmsKind::Paradox, 1135, "DB"}, {DbmsKind::DBase, 206, "DBF"}, {DbmsKind::Btrieve, 291, "DDF"},
    {DbmsKind::Excel, 293, "XLS"},   {DbmsKind::Access, 292, "MDB"},
};
constexpr uint32_t kAllFilesFilterId = 294;

std::string iniText(const std::string& ini, const std::string& section, const char* key,
                    uint32_t size) {
  if (ini.empty() || section.empty()) return {};
  // size counts the characters without the terminator, hence the extra byte. The zero fill makes
  // the result an empty text if nothing is written.
  std::vector<char> buf(size + 1, 0);
  getPrivateProfileString(section.c_str(), key, "", buf.data(), size + 1, ini);
  return buf.data();
}

int iniInt(const std::string& ini, const std::string& section, const char* key, int defaultValue) {
  if (ini.empty() || section.empty()) return defaultValue;
  return getPrivateProfileInt(section.c_str(), key, defaultValue, ini);
}

// An element of a ":"-separated list equal to the value (any case).
bool inList(std::string_view list, std::string_view value) {
  size_t start = 0;
  for (;;) {
    size_t end = list.find(':', start);
    // Items are compared whole and untrimmed, so blanks around a ":" count as part of the name.
    // For the last item the length is npos, which takes the rest of the list.
    std::string_view item = list.substr(start, end == std::string_view::npos ? end : end - start);
    if (equalNoCase1252(item, value)) return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

// A text answer of SQLGetInfo with a buffer of size bytes; empty on error.
std::string infoText(void* dbc, SQLUSMALLINT info, int size) {
  // The driver is told size, terminator included, so at most size - 1 characters come back: 19 for
  // a size of 20. The extra zero byte ends the text in any case.
  std::vector<char> buf(size_t(size) + 1, 0);
  SQLSMALLINT len = 0;
  if (odbc::SQLGetInfo(static_cast<SQLHDBC>(dbc), info, buf.data(), SQLSMALLINT(size), &len) == SQL_ERROR)
    return {};
  return buf.data();
}

// The identifier quote and qualifier separator stop at their first blank.
std::string upToBlank(std::string text) { return text.substr(0, text.find(' ')); }

std::string odbcIni(const char* section, const char* key, int size, const char* file) {
  std::vector<char> buf(size_t(size) + 1, 0);
  odbc::SQLGetPrivateProfileString(section, key, "", buf.data(), size + 1, file);
  return buf.data();
}

// The driver library of a data source: odbc.ini names it by path, or by
// an installed driver whose odbcinst.ini section gives the path.
std::string driverFileOf(const char* source) {
  std::string driver = odbcIni(source, "Driver", 260, "odbc.ini");
  if (driver.empty()) return {};
  // If the Driver value is already a path, no odbcinst.ini section carries that name, the answer
  // is empty and the value itself is used.
  std::string path = odbcIni(driver.c_str(), "Driver", 260, "odbcinst.ini");
  return std::string(fileNamePart(path.empty() ? driver : path));
}

}  // namespace

DbmsKind DbmsKindOfName(std::string_view name) {
  for (const auto& k : kKindNames)
    if (equalNoCase1252(name, k.name)) return k.kind;
  return DbmsKind::None;
}

// Finds the ini section that describes a driver. The entries of Platforms are tried in file order
// and the first match wins, so a specific entry has to stand before a general one. The entry's key
// names the section and its value gives the kind. Without a match the section is empty and the
// kind None.
bool MatchPlatformSection(const std::string& iniPath, std::string_view dbmsName,
                          std::string_view dbmsVersion, std::string_view driverFile,
                          std::string* section, DbmsKind* kind) {
  section->clear();
  *kind = DbmsKind::None;
  if (iniPath.empty()) return false;
  std::vector<char> keys(2001, 0);
  // A null key asks for the names of all keys in the section, each ended by a zero byte and the
  // list by one more. The loop below steps from name to name until it meets the empty one.
  getPrivateProfileString("Platforms", nullptr, "", keys.data(), uint32_t(keys.size()), iniPath);
  for (const char* k = keys.data(); *k; k += std::strlen(k) + 1) {
    std::string key = k;
    std::string value = iniText(iniPath, "Platforms", k, 80);
    std::string dbms = iniText(iniPath, key, "DataSourceDBMS", 128);
    std::string version = iniText(iniPath, key, "DataSourceDBMSVersion", 128);
    std::string driver = iniText(iniPath, key, "DataSourceDriver", 128);
    bool match;
    // A section that names neither a DBMS nor a driver matches by its own key. Otherwise each
    // criterion it gives must hold and a missing one accepts anything: with only DataSourceDBMS
    // "Oracle:Oracle7", both names match, whatever the version and driver.
    if (dbms.empty() && driver.empty() && equalNoCase1252(key, dbmsName))
      match = true;
    else
      match = (!dbms.empty() || !version.empty() || !driver.empty()) &&
              (driver.empty() || inList(driver, driverFile)) &&
              (dbms.empty() || inList(dbms, dbmsName)) &&
              (version.empty() || inList(version, dbmsVersion));
    if (match) {
      *section = key.substr(0, 80);
      *kind = DbmsKindOfName(value);
      return true;
    }
  }
  return false;
}

// Bits are only added, never cleared, so what the caller has already learnt from the driver
// survives.
void ReadProfileKeys(const std::string& iniPath, const std::string& section, uint32_t* flags,
                     uint32_t* options) {
  int style = iniInt(iniPath, section, "DataSourceOuterJoinStyle", 0);
  // Other style values are not stored. The field then stays 0, and GetOuterJoinStyle falls back on
  // what the driver says about outer joins.
  if (style == 1 || style == 2) *flags |= uint32_t(style) << kProfileOuterJoinStyleShift;
  for (const ProfileKey& k : kFlagKeys)
    if (iniInt(iniPath, section, k.key, k.defaultValue)) *flags |= k.bit;
  for (const ProfileKey& k : kOptionKeys)
    if (iniInt(iniPath, section, k.key, k.defaultValue)) *options |= k.bit;
}

// Removes the quotes from a name of one or two parts. The text never grows, which the buffer form
// of UnquoteIdentifier relies on.
void UnquoteIdentifierText(std::string& text, char q) {
  if (q == 0 || text.empty()) return;
  if (text[0] == q) {
    size_t next = text.find(q, 1);
    // Handles a quoted first part: "a"."b" and "a".b both become a.b. The length test keeps the
    // look at the next character inside the text when the closing quote is the last one.
    if (next != std::string::npos && next + 1 < text.size() && text[next + 1] == '.') {
      std::string first = text.substr(1, next - 1), second = text.substr(next + 2);
      if (second.size() >= 2 && second.front() == q && second.back() == q)
        second = second.substr(1, second.size() - 2);
      text = first + "." + second;
      return;
    }
  }
  // Handles a quoted last part: owner."t" loses its final quote, then the first one left, giving
  // owner.t. A simple "t" gives t the same way. A name without a closing quote at its end stays as
  // it is.
  if (text.back() == q) {
    text.pop_back();
    size_t first = text.find(q);
    if (first != std::string::npos) text.erase(first, 1);
  }
}

// Fills the record in a fixed order: the driver's own answers first, then the ini section chosen
// by them, then the settings read from that section. Returns 0 when the connection can be used,
// and 1 without a connection or when the data source lacks a setting its driver needs.
int KesCompositeSql::ReadDriverProfile(ConnectionRecord* record) {
  if (!record || !record->odbcConnection) return 1;
  void* dbc = record->odbcConnection;
  SQLHDBC hdbc = static_cast<SQLHDBC>(dbc);
  SQLSMALLINT len = 0;
  record->dbmsName = infoText(dbc, SQL_DBMS_NAME, 32);
  record->dbmsVersion = infoText(dbc, SQL_DBMS_VER, 20);
  // These cut texts are what MatchPlatformSection compares, so a driver file name in the ini file
  // can match only if it has at most 19 characters.
  record->driverFile = infoText(dbc, SQL_DRIVER_NAME, 20);
  uint32_t flags = 0, options = 0;
  if (toUpperAscii(infoText(dbc, SQL_EXPRESSIONS_IN_ORDERBY, 2)) == "Y")
    flags |= kProfileExpressionsInOrderBy;
  // ODBC reports 0 when there is no limit or it is unknown, so a failed call is stored as 0 too.
  SQLUINTEGER literal = 0;
  if (odbc::SQLGetInfo(hdbc, SQL_MAX_CHAR_LITERAL_LEN, &literal, sizeof literal, &len) == SQL_ERROR)
    literal = 0;
  record->longestLiteral = int32_t(literal);
  SQLUSMALLINT ownerLength = 0;
  // A length of 0 means that the source has no owner names.
  if (odbc::SQLGetInfo(hdbc, SQL_MAX_OWNER_NAME_LEN, &ownerLength, sizeof ownerLength, &len) != SQL_ERROR &&
      ownerLength != 0)
    flags |= kProfileOwnerNames;
  std::string outer = toUpperAscii(infoText(dbc, SQL_OUTER_JOINS, 2));
  if (outer == "Y" || outer == "F" || outer == "P") flags |= kProfileOuterJoins;
  SQLUSMALLINT identifierCase = 0;
  // ODBC's values are 1 upper, 2 lower, 3 sensitive and 4 mixed. A failure or a value outside that
  // range counts as 4. Stored less one they fit the two bits that GetIdentifierCase reads back.
  if (odbc::SQLGetInfo(hdbc, SQL_IDENTIFIER_CASE, &identifierCase, sizeof identifierCase, &len) == SQL_ERROR ||
      identifierCase < 1 || identifierCase > 4)
    identifierCase = 4;
  flags |= uint32_t(identifierCase - 1) << kProfileIdentifierCaseShift;
  // A driver that cannot quote identifiers answers with a single blank, which becomes an empty
  // quote here.
  record->identifierQuote = upToBlank(infoText(dbc, SQL_IDENTIFIER_QUOTE_CHAR, 10));
  record->qualifierSeparator = upToBlank(infoText(dbc, SQL_QUALIFIER_NAME_SEPARATOR, 10));

  std::string ini = libraryManager().GetSqlIniPath();
  MatchPlatformSection(ini, record->dbmsName, record->dbmsVersion, record->driverFile,
                       &record->profileSection, &record->kind);
  // Without a matching section the DBMS name serves as the section name, so plain settings can be
  // given under it. The kind stays None in that case.
  std::string section = record->profileSection.empty() ? record->dbmsName : record->profileSection;
  ReadProfileKeys(ini, section, &flags, &options);
  record->profileFlags = flags;
  record->profileOptions = options;
  record->procedureVerb = iniText(ini, section, "DataSourceProcVerb", 20);
  record->utf8Text = iniInt(ini, section, "DataSourceUTF8", 0) != 0;
  record->infinityText = iniText(ini, section, "DataSourceInfinity", 20);
  record->typesByAffinity = iniInt(ini, section, "DataSourceAffinity", 0) != 0;
  record->storedValueTemplate = iniText(ini, section, "DataSourceStoredValue", 250);
  if (record->libraryConnection) qeSetInfinityText(record->libraryConnection, record->infinityText.c_str());

  // Text sources of the desktop drivers need the data-dictionary switch in
  // their odbc.ini section.
  const char* fileTypeKey = equalNoCaseAscii(record->driverFile, "SIMBA.DLL") ? "FileType"
                            : (equalNoCaseAscii(record->driverFile, "ODBCJT16.DLL") ||
                               equalNoCaseAscii(record->driverFile, "ODBCJT32.DLL"))
                                ? "FIL"
                                : nullptr;
  // The check is on unless the section sets ErrorOnMissingQEDDE to 0.
  if (fileTypeKey && iniInt(ini, section, "ErrorOnMissingQEDDE", 1)) {
    std::string fileType = record->sourceSettings.value(fileTypeKey).substr(0, 18);
    // The FIL setting is compared with its closing semicolon, the FileType setting without one.
    bool text = equalNoCaseAscii(fileType, std::strcmp(fileTypeKey, "FIL") == 0 ? "text;" : "text");
    if (text && profileIntFromText(record->sourceSettings.value("QEDATADICTEXTENSIONS").substr(0, 18)) != 1) {
      int answer = m_doc.messages().ShowMessageDialog(
          nullptr,
          "This data source's section of the Windows Registry should include a string value named "
          "QEDATADICTEXTENSIONS with data '1'.\n\nAdd Registry string?",
          m_doc.dialogs().ProgramTitle(), kMsgYesNoHelp);
      if (answer == kIdYes &&
          odbc::SQLWritePrivateProfileString(record->name.c_str(), "QEDATADICTEXTENSIONS", "1", "odbc.ini"))
        m_doc.messages().ShowMessageDialog(nullptr, "You can now connect by reselecting this data source",
                                           m_doc.dialogs().ProgramTitle(), kMsgInfo);
      // The connection is refused whatever the answer: even when the string has just been added,
      // the user has to select the source again. The description and current database below are
      // not set on this path.
      return 1;
    }
  }
  record->driverDescription = record->sourceSettings.description.substr(0, 79);
  record->currentDatabase.clear();
  // The database is asked for only on SQL Server and only with the setting on. If the driver does
  // not answer, the name stays empty.
  if (m_doc.m_settings.useDefaultDatabase && record->kind == DbmsKind::SqlServer) {
    char database[kDatabaseNameMax + 1] = {0};
    if (SQL_SUCCEEDED(odbc::SQLGetConnectOption(hdbc, SQL_CURRENT_QUALIFIER, database)))
      record->currentDatabase = database;
  }
  return 0;
}

// ---- Accessors of the current connection ----

namespace {
constexpr const char* kEmpty = "";
}

// Null means no current connection. The pointer leads into the connection's record, so it must not
// be kept once the record changes or goes away; the same holds for the other accessors here that
// return a pointer to its texts.
const char* KesCompositeSql::GetCurrentDataSourceName() const {
  return m_current ? m_current->name.c_str() : nullptr;
}

const char* KesCompositeSql::GetConnectionInfoText(int what) const {
  if (!m_current) return nullptr;
  switch (what) {
    case 1: return m_current->driverFile.c_str();
    case 2: return m_current->dbmsName.c_str();
    case 3: return m_current->dbmsVersion.c_str();
    default: return nullptr;
  }
}

std::string KesCompositeSql::DataSourceName(int index) const {
  // A negative index stands for the current connection, any other for an entry of the data source
  // list.
  if (index < 0) return m_current ? m_current->name : std::string();
  const DataSourceEntry* e = GetDataSourceEntry(index);
  return e ? e->name : std::string();
}

std::string KesCompositeSql::CurrentDatabaseName() const {
  return m_current ? m_current->currentDatabase : std::string();
}

void KesCompositeSql::QualifyDirPrefixPath(std::string& path) {
  if (m_current) qualifyCatalogPath(path, m_current->qualifierSeparator, m_current->identifierQuote);
}

uint32_t KesCompositeSql::DatabaseDriveMask() {
  char name[kDatabaseNameMax + 2] = {0};
  return GetDatabaseName(name, sizeof name) ? driveMaskOfPath(name) : 0;
}

// Without a connection the kind is None, so every test below answers false.
DbmsKind KesCompositeSql::CurrentKind() const { return m_current ? m_current->kind : DbmsKind::None; }
bool KesCompositeSql::IsDBaseSource() const { return CurrentKind() == DbmsKind::DBase; }
bool KesCompositeSql::IsParadoxSource() const { return CurrentKind() == DbmsKind::Paradox; }
bool KesCompositeSql::IsSqlServerSource() const { return CurrentKind() == DbmsKind::SqlServer; }
bool KesCompositeSql::IsNetWareSqlSource() const { return CurrentKind() == DbmsKind::NetWareSql; }
bool KesCompositeSql::IsBtrieveSource() const { return CurrentKind() == DbmsKind::Btrieve; }
bool KesCompositeSql::IsOracleSource() const { return CurrentKind() == DbmsKind::Oracle; }
bool KesCompositeSql::IsExcelSource() const { return CurrentKind() == DbmsKind::Excel; }
bool KesCompositeSql::IsAccessSource() const { return CurrentKind() == DbmsKind::Access; }
bool KesCompositeSql::UsesOdbcCatalog() const { return CurrentKind() == DbmsKind::Progress; }
bool KesCompositeSql::IsFileDataSource() const { return IsDBaseSource() || IsParadoxSource(); }

uint32_t KesCompositeSql::DataSourceFileFilterId() const {
  for (const auto& f : kFileKinds)
    if (CurrentKind() == f.kind) return f.filterId;
  // Kinds without an entry in the table, None included, get the filter for all files.
  return kAllFilesFilterId;
}

const char* KesCompositeSql::DataSourceFileExtension() const {
  for (const auto& f : kFileKinds)
    if (CurrentKind() == f.kind) return f.extension;
  return kEmpty;
}

const char* KesCompositeSql::GetDataSourceDriverText() const {
  return m_current ? m_current->driverDescription.c_str() : nullptr;
}

const char* KesCompositeSql::GetProfileSectionName() const {
  if (!m_current) return nullptr;
  // The same fallback as in ReadDriverProfile, so later look-ups go to the section the profile was
  // read from.
  return m_current->profileSection.empty() ? m_current->dbmsName.c_str()
                                           : m_current->profileSection.c_str();
}

int32_t KesCompositeSql::GetMaxCharLiteralLength() const {
  return m_current ? m_current->longestLiteral : 0;
}

void KesCompositeSql::GetDataSourceDBTerm(char* out, int size) const {
  std::string term;
  // Read from the ini file at each call, and only from a matched section: the DBMS name is no
  // substitute here. One byte of size is kept for the terminator.
  if (m_current && !m_current->profileSection.empty())
    term = iniText(libraryManager().GetSqlIniPath(), m_current->profileSection, "DataSourceDBTerm",
                   uint32_t(size > 0 ? size - 1 : 0));
  copyTextCut(out, size > 0 ? size_t(size) : 0, term);
}

int KesCompositeSql::GetJoinAcrossDir() const {
  if (!m_current || m_current->profileSection.empty()) return 0;
  return iniInt(libraryManager().GetSqlIniPath(), m_current->profileSection, "JoinAcrossDir", 0);
}

bool KesCompositeSql::HasFlag(uint32_t bit) const { return m_current && (m_current->profileFlags & bit); }
bool KesCompositeSql::HasOption(uint32_t bit) const {
  return m_current && (m_current->profileOptions & bit);
}

// A style of 1 or 2 from the ini file overrides the driver. Otherwise the result is 6 when the
// driver reported outer joins, and 7 when it did not or there is no connection.
int KesCompositeSql::GetOuterJoinStyle() const {
  if (!m_current) return 7;
  uint32_t style = (m_current->profileFlags & kProfileOuterJoinStyleMask) >> kProfileOuterJoinStyleShift;
  if (style == 1 || style == 2) return int(style);
  return HasFlag(kProfileOuterJoins) ? 6 : 7;
}

void KesCompositeSql::GetIdentifierQuote(char* out) const {
  // out must have room for 11 bytes. The quote was read with a size of 10, so it fits without
  // being cut.
  copyTextCut(out, 11, m_current ? m_current->identifierQuote : "");
}

std::string KesCompositeSql::GetIdentifierQuote() const {
  return m_current ? m_current->identifierQuote : std::string();
}

void KesCompositeSql::UnquoteIdentifier(char* out, const char* name) const {
  // A null name means that out holds the text and is changed in place. The work is done on a copy,
  // so name and out may be the same buffer; out needs room for the given text and its terminator.
  std::string text = name ? name : out;
  UnquoteIdentifier(text);
  std::memcpy(out, text.c_str(), text.size() + 1);  // never longer than the text given
}

void KesCompositeSql::UnquoteIdentifier(std::string& name) const {
  std::string q = GetIdentifierQuote();
  // Only the first character of the quote is used. An empty quote passes 0, which leaves the name
  // unchanged.
  UnquoteIdentifierText(name, q.empty() ? 0 : q[0]);
}

int KesCompositeSql::GetIdentifierCase() const {
  if (!m_current) return 0;
  // The stored value is ODBC's less one: upper case (0) gives 3, lower case (1) gives 2, and
  // sensitive and mixed both give 1.
  switch ((m_current->profileFlags >> kProfileIdentifierCaseShift) & 3) {
    case 0: return 3;
    case 1: return 2;
    default: return 1;
  }
}

const char* KesCompositeSql::GetDataSourceProcVerb() const {
  return m_current ? m_current->procedureVerb.c_str() : kEmpty;
}

bool KesCompositeSql::UsesFileTables() const {
  if (!m_current || !m_current->odbcConnection) return false;
  SQLUSMALLINT usage = 0;
  SQLSMALLINT len = 0;
  // Asked of the driver at each call, as the answer is not kept in the record. A failed call
  // counts as no.
  if (!SQL_SUCCEEDED(odbc::SQLGetInfo(static_cast<SQLHDBC>(m_current->odbcConnection), SQL_FILE_USAGE,
                                &usage, sizeof usage, &len)))
    return false;
  return usage == SQL_FILE_TABLE || usage == SQL_FILE_QUALIFIER;
}

// Tells whether another data source can stand in for the current one. The same name is enough;
// otherwise both must use the same driver file and, where the ini section names an identifying
// key, have the same value under it in odbc.ini.
bool KesCompositeSql::IsCompatibleDataSource(const char* name) const {
  if (!m_current || !name) return false;
  if (equalNoCase1252(name, m_current->name)) return true;
  std::string current = driverFileOf(m_current->name.c_str());
  std::string other = driverFileOf(name);
  // A source with no driver entry gives an empty name and is refused, even if the current one has
  // none either.
  if (other.empty() || !equalNoCase1252(other, current)) return false;
  std::string key = iniText(libraryManager().GetSqlIniPath(), GetProfileSectionName(),
                            "DataSourceDriverID", 29);
  // With no identifying key in the section, the same driver file is enough.
  if (key.empty()) return true;
  std::string mine = odbcIni(m_current->name.c_str(), key.c_str(), 31, "odbc.ini");
  // The current source has no value to compare, so two missing values do not count as equal.
  if (mine.empty()) return false;
  return equalNoCase1252(mine, odbcIni(name, key.c_str(), 31, "odbc.ini"));
}

}  // namespace kes
