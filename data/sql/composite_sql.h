/*
** KesCompositeSql: the SQL edition's data access over the query library
** (outside/ksqlib) and ODBC. It implements the composite's DataAccess and
** owns, for the life of the program, the table of open connections (100
** ConnectionRecords, one of them current) and the table of known data
** sources (100 DataSourceEntry, a TableSlot keeps a position in it), the
** connection settings (start-up SID, extra attributes, the report
** script's source, user name and password, the stored database name) and
** each connection's driver profile.
**
**   connections.cpp     starting and stopping the library, connecting
**                       (with the login dialog on a failed interactive
**                       connect), the two tables, odbc.ini look-ups and
**                       the "DB access: " messages
**   connect_strings.cpp connect-string texts: plain names, stored
**                       attributes, the string without login, the
**                       database replaced
**   driver_profile.cpp  the driver's capability profile and its accessors
**   sql_translate.cpp   calculations translated to SQL by the platform's
**                       templates (the template tables it owns)
**   select_builder.cpp  join levels' use, the fields a statement must
**                       deliver, the FROM order, table and column names,
**                       the report's SELECT and the one-column describe
**   result_set.cpp      the report's result set: opened with the row limit
**                       and query timeout, restarted per pass, fetched,
**                       closed; the test statement
**   user_sql.cpp        the report's own statement: set, confirmed when it
**                       was stored, refused unattended unless one SELECT
**
** Invariants: a record in the connection table has a library connection;
** the current connection, when set, is a record of the table. Names and
** texts kept in fixed widths are cut to them, never overrun. Everything
** runs on the user-interface thread.
*/
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/sql/connect_strings.h"
#include "data/sql/driver_profile.h"
#include "data/sql/sql_text.h"
#include "data/sql/user_statement.h"
#include "composite/data_access.h"
#include "composite/new_report_sources.h"
#include "composite/report_read_sources.h"
#include "reportfile/report_writer.h"
#include "outside/ksqlib/ksqlib.h"

class QWidget;

namespace kes {

class CKesDoc;
class CKesComposite;
struct SelectBuilder;
class Dialog;
struct TableSlot;
struct FieldRecord;
struct DeclaredFigures;

inline constexpr int kMaxConnections = 100;
inline constexpr int kMaxDataSources = 100;

// One open connection. Texts are cut to the widths of the record (the
// width less one character).
struct ConnectionRecord {
  std::string name;              // 32
  std::string dbmsName;          // 32
  std::string dbmsVersion;       // 20
  std::string profileSection;    // 80
  std::string driverFile;        // 20
  std::string currentDatabase;   // 260
  std::string connectString;     // 255
  std::string extraAttributes;   // 255
  std::string procedureVerb;     // 20
  std::string driverDescription; // 80
  // The source's settings in the ODBC set-up, read once as the connection
  // is made (see connect_strings.h).
  DataSourceSettings sourceSettings;
  QeHandle libraryConnection = 0;
  QeHandle libraryStatement = 0;
  void* odbcConnection = nullptr;
  void* odbcEnvironment = nullptr;
  void* odbcStatement = nullptr;
  uint32_t profileFlags = 0;
  uint32_t profileOptions = 0;
  int32_t longestLiteral = 0;
  std::string identifierQuote;      // 10
  std::string qualifierSeparator;   // 10
  DbmsKind kind = DbmsKind::None;
  // The driver delivers text in UTF-8 (the platform's DataSourceUTF8):
  // fetched texts are turned into Windows-1252 as they land.
  bool utf8Text = false;
  // The source's own text for an infinity (DataSourceInfinity): where
  // set, any other word in a number column is a text the source keeps
  // there, which reads as 0.
  std::string infinityText;
  // The source keeps any value in any column, and a column's kind follows
  // its declared type by the source's affinity rule (DataSourceAffinity).
  bool typesByAffinity = false;
  // The select-list form of a column of numbers or dates whose values the
  // run reads as stored (DataSourceStoredValue, "%1" the column): a
  // REAL's every digit where the driver's text holds 15. Empty: the
  // column itself.
  std::string storedValueTemplate;
  bool inUse = false;
};

// A timestamp text cut into its parts.
struct TimestampParts {
  int32_t year = 0;
  uint8_t month = 0, day = 0, unused = 0, hour = 0, minute = 0, second = 0;
  int32_t fraction = 0;  // the digits after the point, as a number
};

struct DataSourceEntry {
  std::string name;          // 32
  std::string databaseName;  // 260
};

// Widths of the record's texts (characters kept).
inline constexpr size_t kSourceNameMax = 32;
inline constexpr size_t kConnectStringMax = 255;
inline constexpr size_t kDatabaseNameMax = 260;

// Option of a field read from a scrollable result (by row number).
inline constexpr uint32_t kOptScrollableResult = 0x2000;

// Where a report's own statement comes from: typed by the user now, or
// stored in a report file or a query definition (shown before it runs).
enum class StatementOrigin : uint8_t { Typed, Stored };

// The pseudo data sources of the table lists.
inline constexpr std::string_view kEditJoinSource = "KES EDIT JOIN";
inline constexpr std::string_view kSetJoinSource = "KES SET JOIN";

// A fetch's library status as a fetch result: 0 a row (also with a
// warning), 1 the end, -1 an error to report.
int MapFetchStatus(int status);

// Width and decimals of a decimal or money column of precision p and
// scale s: at most 19 wide, at most 15 decimals.
void NumericColumnWidth(int precision, int scale, int* width, int* decimals);
// Width of a character column the driver reports w wide (long text: the
// memo settings; wider than LongCharLimit: that limit), and whether it is
// fixed (not word-wrapped).
void CharacterColumnWidth(int columnWidth, bool longText, int longCharLimit, int longCharWrap,
                          int memoLimit, int memoWrap, int* width, bool* fixed);

// A fetched character text cleaned into out (out may be the text): CR LF
// and LF CR count as one line feed, a tab is a blank, other control
// characters go; with asciiEditor a single line feed between two
// characters is a blank (not after the code <R>, which keeps it) and runs
// of two or more stay, without it a soft break (0x8D or 0xEC) before a
// line feed goes. Cut to size - 1; the length written, and in used (when
// given) how much of the text went in.
size_t ConvertCharacterText(const char* in, size_t length, char* out, size_t size, bool asciiEditor,
                            size_t* used = nullptr);

enum class LiteralKind : uint8_t { Date, Time, DateTime };
// Fetch indicators of a bound column.
inline constexpr int32_t kFetchNull = -2;
inline constexpr int32_t kFetchCut = -1;
// A date, time or datetime literal by the platform's template: %yyyy,
// %yy, %mm, %dd; %h, %m, %s (any case); another "%" stays as it is.
std::string ExpandLiteralTemplate(std::string_view text, LiteralKind kind, int year, int month,
                                  int day, int hour, int minute, int second);
// The name of a DBMS type code in the family's table; none when absent.
const char* ColumnTypeNameOf(DbmsKind kind, int code);

// The translation tables of one data source: a template per operator
// (by opcode) and per built-in function (by slot), and which ODBC scalar
// functions the driver has. A template text is a block of its own, so a
// failed allocation is seen and nothing half-loaded is used.
inline constexpr int kOperatorTemplates = 45;
inline constexpr int kFunctionTemplates = 138;
// What the server makes of texts beside the engine, asked once per source
// with one statement: whether its LIKE ignores case ('a' LIKE 'A'), whether
// its UPPER and LOWER templates map every character of the program's code
// page as the engine's UPPER and LOWER do, and whether it orders texts by
// character code ('B' < 'a', 'a-c' < 'ab', 'a' < 'a '). A source that cannot
// be asked keeps the answers that send it nothing of the kind.
struct ServerTextRules {
  bool likeIgnoresCase = true;
  bool upperAsEngine = false;
  bool lowerAsEngine = false;
  bool codeOrder = false;
};

struct SqlTemplateTables {
  std::array<std::unique_ptr<char[]>, kOperatorTemplates> operators;
  std::array<std::unique_ptr<char[]>, kFunctionTemplates> functions;
  std::array<bool, 50> odbcSupported{};
  ServerTextRules textRules;
  std::string loadedFor;  // the source they were loaded for (43 at most)
  bool memoryFailed = false;
};
// The settings key of an operator template (null: none) and of a
// built-in's template (null: the built-in is never translated).
const char* OperatorTemplateKey(int opcode);
const char* FunctionTemplateKey(int slot);

// The end of a FROM order.
inline constexpr int kFromOrderEnd = -1;

class KesCompositeSql : public DataAccess {
 public:
  KesCompositeSql(CKesDoc& doc, CKesComposite& composite);
  ~KesCompositeSql() override;
  KesCompositeSql(const KesCompositeSql&) = delete;
  KesCompositeSql& operator=(const KesCompositeSql&) = delete;

  // ---- The library and connections ----
  int StartQueryLibrary();
  void StopQueryLibrary();
  // 1 connected, 0 failed, -1 cancelled or refused without a message.
  int ConnectDataSource(const char* name, int prompt, int reportErrors, const char* connectString);
  int OpenPseudoConnection(const char* database, const char* pseudoName, ConnectionRecord** out);
  int DisconnectDataSource(const char* name);

  // ---- Table of connections ----
  void AddConnectionRecord(ConnectionRecord* record);
  void RemoveConnectionRecord(ConnectionRecord* record);
  ConnectionRecord* FindConnection(const char* name) const;
  int32_t ConnectionCount() const { return m_connectionCount; }
  int BeginConnectionWalk();
  const char* NextConnectionName();
  bool IsDataSourceConnected(const char* name) const;
  bool IsConnectedWithAttributes(const char* name, const char* attributes) const;
  ConnectionRecord* CurrentConnection() const { return m_current; }
  // The part of the data-source selection this layer needs now: makes the
  // named connection current and registers the source (never a pseudo
  // source); no name clears the current connection.
  void SelectDataSource(const char* name);

  // ---- Enumeration and catalogue ----
  // The next name of the enumeration StartQueryLibrary opened; none at
  // its end.
  const char* NextDataSourceName();
  int CountDataSources();
  // Opens the catalogue of the current source (owner none or empty: every
  // owner); 0 open, 1 failed (message shown). Rows: qualifier, owner,
  // table name, table type.
  int ListTables(const char* owner);
  // Whether the catalogue answers and names no table, view or synonym of
  // that name (quoted or not, with or without its owner).
  bool CatalogueLacksTable(std::string name);
  bool IsSystemTableType(const char* typeText) const;

  // ---- The data-source and table dialogs (source_dialogs.cpp) ----
  // "DSlist": 0 a source connected (select mode: made current), 1 the
  // connect failed, 2 cancelled; count gets the sources enumerated.
  int RunDataSourceListDialog(int selectMode, int* count);
  // "CurConnect": 0 after Select or Close, 2 cancelled.
  int RunCurrentConnectionsDialog(int selectMode);
  // The data-source administrator (odbc_admin.cpp): 1 when there is one;
  // with run it is shown, owned by the window.
  int ManageDataSources(int run, QWidget* owner);
  // "DSlist" of the sources compatible with the current one: its result;
  // on 0 the chosen name and its description (0 read, 1 not).
  int ChooseCompatibleDataSource(QWidget* owner, int selectMode, std::string* name, std::string* description,
                                 int descriptionSize);
  bool m_compatibleSourcesOnly = false;
  // A connection that a table of the report reads through.
  void ClearConnectionUseMarks();
  void MarkConnectionInUse(const char* name);
  bool IsConnectionInUse(const char* name) const;
  struct TableListRequest {
    std::string table;      // in: preselected; out: the chosen table, empty for none
    std::string statement;  // a user-SQL report's statement, in and out
    int listMode = 1;       // 1 new report's master, 2 master, 3 and 4 related table
    bool noMasterOption = false;
    bool userSql = false;
    std::string requestedDataSource;  // the source whose tables are wanted; empty: the current one
    int dataSourceIndex = 0;          // out: its place in the data-source table
    // The work state of one run.
    std::string qualifierName;                 // 31 at most
    std::string tableName;                     // 127 at most
    std::optional<std::string> directoryName;  // file sources that join across folders
    std::string ownerTablePart;                // owner, point, table (or the whole text)
    bool systemTablesShown = false;
    bool systemTablesFound = false;
    std::optional<std::string> savedDataSource;
    std::string openingDatabase;
  };
  // "ListTables" over the current source (table_list_dialog.cpp): kIdOk
  // when a table, no table or a statement was chosen; 0 cancelled or
  // failed; 2, 200 or 201 when "NoTables" ended it.
  int RunTableListDialog(TableListRequest& request);
  // Every end of a table dialog: the source current before it is current
  // again, the join pseudo-connection closed, the dialog ended.
  void EndTableListDialog(Dialog& dlg, int result);
  // "NoTables": 0 when the list is to be read again, else the table
  // dialog has been ended.
  int RunNoTablesDialog(Dialog& tableDialog);
  // "NoDSTables" for a named source: 0 when it was configured (its list
  // is to be read again), else 1.
  int RunNoSourceTablesDialog(const std::string& name);
  // "ListDSTables" over a request (source_table_list_dialog.cpp).
  std::unique_ptr<Dialog> MakeSourceTableListDialog(TableListRequest& request);
  // Cuts a table's text into the run's qualifier, owner (ownerName),
  // table and directory.
  void SplitTableName(std::string_view text);
  // 0 failed (the dialog's caller ends it), 1 listed, 2 no table at all.
  int FillTableList(Dialog& dlg, int listId, bool allOwnersForm);
  // 0 no owner, 1 one owner, 2 several.
  int FillOwnerList(Dialog& dlg, int comboId, int listId);
  // 0 listed, 1 failed (reported).
  int FillDatabaseList(Dialog& dlg, int comboId);
  // Drops the cached table and owner names, with the databases too when
  // the source changes.
  void DropTableListCaches(bool databasesToo);
  std::string m_ownerName;      // the owner whose tables are listed
  bool m_allOwners = true;      // every owner's tables, as owner.table
  int m_ownerCount = 0;         // distinct owners of the last owner-list build
  int m_ownerState = 0;         // the owner list as last applied: 0 none, 1 one, 2 several
  // The catalogue's answers kept until the source or database changes:
  // table entries (owner, 1, name, 1, type), owners, databases.
  std::optional<std::vector<std::string>> m_tableListCache, m_ownerListCache, m_databaseListCache;
  TableListRequest* m_tableRequest = nullptr;  // while a table dialog runs
  CKesDoc& doc() const { return m_doc; }
  std::string m_chosenDataSourceName;
  int m_dataSourceCount = 0;

  // ---- Table of data sources ----
  void AddDataSourceEntry(DataSourceEntry* entry);
  DataSourceEntry* GetDataSourceEntry(int position) const;
  void GetDataSourceInfo(int position, char* name, int nameSize, char* database,
                         int databaseSize) const;
  DataSourceEntry* FindDataSourceEntry(const char* name) const;
  void FindDataSourceIndex(const char* name, int* position) const;
  void ForgetDataSourceEntry(const char* name);
  void ClearDataSourceEntries();
  int DataSourceDescription(const char* name, char* buffer, int size, int keepConnected);
  bool GetDatabaseName(char* buffer, int size);

  // ---- Connect strings ----
  const char* GetConnectString() const;
  int GetConnectStringWithoutLogin(char* out, int size) const;
  void ReplaceConnectDatabase(const char* name);

  // ---- odbc.ini ----
  int EnsureDataSourceDefined(const char* name, const char* attributes, const char* driver);
  int ConfigureDataSource(const char* name);
  int GetDriverDescription(char* buffer, int size);

  // ---- Errors ----
  void ReportLibraryError(char* buffer, int size, ConnectionRecord* record);
  // A "DB access: " text shown as ReportLibraryError shows the library's.
  void ShowDbAccessText(std::string text, bool named);
  void handleODBCerr(char* buffer, int size, int handles);
  void ReportConnectError(char* buffer, int size, void* odbcConnection, std::string_view source = {});
  long GetOdbcInfoLong(int infoType) const;

  // ---- Connection settings ----
  void SetStartupSid(const char* sid);
  void SetStartupOptionE(const char* text);
  void ClearStartupConnectOptions();
  void SetExtraAttributes(const char* text);
  void SetDatabaseName(const char* name);
  void SetScriptDataSource(const char* text);
  void SetScriptUserName(const char* text);
  void SetScriptPassword(const char* text);
  const char* GetScriptDataSource() const;
  void FreeSessionTexts();

  // ---- Statements on the current connection ----
  // 0 done, 1 failed; with an error buffer the "DB access: " text goes
  // there instead of being shown.
  void EndStatement();
  int ExecuteStatement(const char* sql, char* errorBuffer, int size);
  void RestartStatement();
  // 0 a row, 1 no more rows, -1 error.
  int FetchNextRow() override;
  int FetchRowAt(uint32_t position) override;
  int EnableRandomFetch();
  int FetchRandomRow(int row);
  // Columns first to last joined by the separator (the catalogue's three
  // columns through ODBC); none after an error.
  const char* ColumnText(int firstColumn, int lastColumn, char separator);
  int GetColumnCount();
  // The library's type 1-8, 9 logical, 10 money, -1 unreadable; 0 after
  // an error.
  int GetColumnType(int column);
  int GetColumnDbType(int column);
  bool IsLongTextColumn(int column);
  bool IsLongTextField(const FieldRecord& field) const override;
  // A DBMS type code of long text (memo) columns.
  bool isLongTextType(int dbType) const;
  int GetColumnName(char* buffer, int size, int column);
  int GetColumnWidth(int column);
  int GetColumnPrecision(int column);
  int GetColumnScale(int column);
  bool IsDateOnlyColumn(int column);
  bool IsTimeOnlyColumn(int column);
  int BindColumn(int column, void* buffer, int size, int* length);
  // As BindColumn, the buffer taking the value in the library's form
  // given (kQeAs..., ksqlib.h) whatever the driver describes the column as.
  int BindColumnAs(int column, void* buffer, int size, int* length, int form);
  int ApplyMaxRows(int rows);
  void SetQueryTimeout(int seconds);
  int ProbeStatement(char* buffer, int size);
  int SetCurrentDatabase(const char* name);
  int UseStoredDatabase();
  const char* DatabaseListStatement() const;
  // Cuts "yyyy-mm-dd hh:mm:ss.ffffff" apart in place.
  static void ParseTimestampText(char* text, TimestampParts* out);
  // The catalogue read through ODBC directly instead of the library.
  void SetOdbcCatalog(bool on) { m_odbcCatalog = on; }

  // ---- Tables into slots ----
  // Describes the slot's table (no statement) or the statement and
  // creates a field per readable column; 0 done, 1 failed.
  int OpenTableSlot(int slot, const char* statement, int option1, int option2,
                    bool useDefaultDatabase) override;
  // Runs a statement whose one column is an SQL expression: mode 1 sets
  // the field's type from it, any other mode checks that they agree; 0
  // done, 1 failed or disagreeing.
  int DescribeExpressionResult(const char* statement, FieldRecord* field, int mode, bool showErrors);
  // The same over a statement of a column for each field: 0 with each
  // field's answer (0 or 1) in answers, 1 when the statement did not run
  // or has another number of columns.
  int DescribeExpressionResults(const char* statement, std::span<FieldRecord* const> fields, int mode,
                                bool showErrors, std::vector<int>* answers);
  // One column of the statement just executed into its field.
  int DescribeResultColumn(int column, FieldRecord* field, int mode);
  // The table's name without folder, quotes or (for DOS files) extension.
  void BareTableName(const char* path, char* out, int size) const;
  // 1 when the connection uses the database or was switched to it.
  int SwitchDatabase(const char* name);
  // Switches to the database named before the first "." of a table path;
  // a path without "." changes nothing (1).
  int SwitchToDatabaseOf(const char* path);

  // ---- Row values ----
  // Binds the open result's columns: the leading (sort-key) columns to
  // one scratch buffer, then each table's fields of the pass, then the
  // SQL-expression fields, in the order the column list is written; a
  // fetch buffer per field (taken anew with allocate). 0 or 1.
  int BindResultColumns(bool allocate, int leadingCount);
  // Converts the fetched row into every bound field.
  void ConvertRowValues() override;
  void ReleaseBindBuffer(FieldRecord* field) override;
  // A fetched column into the field's value: numbers to doubles, date and
  // time texts to day numbers and times, texts cleaned; indicator -2 null
  // (the empty value, marked null), -1 a text cut to the buffer.
  // A text of a UTF-8 source is converted in the buffer first.
  void ConvertRowValue(FieldRecord& field, char* buffer, int32_t indicator);
  // The type name of a field's column ("code %d" when the family's table
  // has none; empty for duplicates, memos and fields that are no column).
  const std::string& GetColumnTypeName(const FieldRecord& field);
  // A fetched character value cleaned in place (unless charRaw) and
  // converted from OEM when the source's DBAnsi is clear.
  void ConvertFetchedText(char* text, size_t length, size_t size, bool charRaw,
                          bool asciiEditor) const;
  std::string FormatSqlDateLiteral(int32_t day) override;
  std::string FormatSqlDateTimeLiteral(int32_t day, double time) override;
  std::string FormatSqlTimeLiteral(double time) override;

  // ---- The report's result set (result_set.cpp) ----
  // Builds and executes the run statement and binds its columns: 0, 1
  // (not executed; messages shown) or 3121 (no memory for the run's
  // fields). Scrollable (its rows logged) only when a pre-processed total
  // or the report's own sort needs rows again by number.
  int OpenResultSet() override;
  // Applies the row limit and the query timeout (back to 0 afterwards),
  // executes and binds with new fetch buffers: 0 or 1.
  int ExecuteReportStatement(const char* text, char* errorBuffer, int errorSize, int sortKeyCount,
                             bool scrollable);
  // Before a further pass: a scrollable result is read again from its
  // first row, any other executes again; then bound to the fields' buffers.
  int RestartQuery() override;
  int FetchResultRow() { return FetchNextRow(); }
  int FetchResultRowAt(uint32_t row) { return FetchRowAt(row); }
  // Ends the statement and sets the driver's row limit back to 0.
  void EndResultStatement();
  void CloseResultSet() override;
  bool ResultSetOpen() const override { return m_resultOpen; }
  bool ResultSetIntact() const override { return m_resultOpen && resultStatementLive(); }
  bool ResultScrollable() const override { return m_scrollable; }
  // The row limit of Limit Result (0 none), kept by the composite.
  void SetMaxRows(long rows);
  long GetMaxRows() const;
  // Runs a statement once and ends it: 0 or 1.
  int TestStatement(const char* text, char* errorBuffer, int errorSize);

  // ---- The report's own statement (user_sql.cpp) ----
  // Parses and stores the statement and opens its result as slot 0: 0 or
  // an engine status (shown). keepSlot: slot 0 stays on failure; reuse:
  // the definition and slot 0 are kept. A stored statement is shown in
  // full and runs only after Run (once per opened report); an unattended
  // run (X switch, report script) takes only one SELECT.
  int SetUserSqlStatement(bool keepSlot, bool reuse, const char* text, bool quiet,
                          StatementOrigin origin = StatementOrigin::Typed);
  bool HasUserStatement() const { return m_reportStatement != nullptr; }
  // Whether this stored statement was confirmed to run (Run in its dialog).
  bool IsStatementConfirmed(const std::string& text) const {
    return m_confirmedStatement && *m_confirmedStatement == text;
  }
  // A statement the user has just typed for the report runs without
  // being shown again.
  void ConfirmStatement(const std::string& text) { m_confirmedStatement = std::make_unique<std::string>(text); }
  // The statement and its confirmation go with the definition.
  void DefinitionEmptied() override;
  // The SQL sent to the driver: the statement from its body on.
  std::string_view UserStatementBody() const;

  // ---- A statement replacing the report's own (pending_statement.cpp) ----
  const std::string* ReportStatement() const override { return m_reportStatement.get(); }
  std::string_view ReportStatementBody() const override { return UserStatementBody(); }
  int SetPendingStatement(std::string_view text) override;
  bool PendingStatement(std::string* resultName, const char** body) const override;
  void CommitPendingStatement() override;
  void DropPendingStatement() override;

  // ---- The driver profile ----
  int ReadDriverProfile(ConnectionRecord* record);
  // Accessors of the current connection's profile: 0, false or none
  // without a current connection unless said otherwise.
  const char* GetCurrentDataSourceName() const;
  // 1 driver file, 2 DBMS name, 3 DBMS version.
  const char* GetConnectionInfoText(int what) const;
  bool IsDBaseSource() const;
  bool IsParadoxSource() const;
  bool IsSqlServerSource() const override;
  bool IsNetWareSqlSource() const override;
  bool IsBtrieveSource() const override;
  bool IsOracleSource() const;
  bool IsExcelSource() const;
  bool IsAccessSource() const;
  bool UsesOdbcCatalog() const;
  bool IsFileDataSource() const override;
  uint32_t DataSourceFileFilterId() const;
  const char* DataSourceFileExtension() const;
  const char* GetDataSourceDriverText() const;
  const char* GetProfileSectionName() const;
  int32_t GetMaxCharLiteralLength() const;
  void GetDataSourceDBTerm(char* out, int size) const;
  int GetJoinAcrossDir() const;
  bool SupportsMaxRows() const { return HasFlag(kProfileSupportsMaxRows); }
  bool IsApproxDataSource() const { return HasFlag(kProfileApprox); }
  bool CanModifySelect() const override { return HasFlag(kProfileModifySelect); }
  bool UsesDirPrefix() const { return HasFlag(kProfileUsesDirPrefix); }
  bool UsesDosFileNames() const { return HasFlag(kProfileUsesDosFile); }
  bool LikeWithExpression() const override { return HasFlag(kProfileLikeWithExpression); }
  // The current source's answers (sql_translate.cpp), asked with its
  // templates the first time they are needed.
  const ServerTextRules& TextRules();
  bool LikeIgnoresCase() const override { return const_cast<KesCompositeSql*>(this)->TextRules().likeIgnoresCase; }
  bool LowerAsEngine() const override { return const_cast<KesCompositeSql*>(this)->TextRules().lowerAsEngine; }
  bool OrdersTextByCode() const override { return const_cast<KesCompositeSql*>(this)->TextRules().codeOrder; }
  bool TextsBeyond1252() const override { return utf8Text(); }
  bool SortsTextAsEngine() const override;
  bool ExpressionsInOrderBy() const { return HasFlag(kProfileExpressionsInOrderBy); }
  bool SupportsOwnerNames() const override { return HasFlag(kProfileOwnerNames); }
  bool AlwaysQualifyColList() const { return HasFlag(kProfileAlwaysQualifyColList); }
  bool AlwaysUseTableAlias() const { return HasFlag(kProfileAlwaysUseTableAlias); }
  bool AlwaysQualifySortList() const { return HasFlag(kProfileAlwaysQualifySortList); }
  bool AddWhereFalse() const { return HasFlag(kProfileAddWhereFalse); }
  bool UseFileExt() const { return HasFlag(kProfileUseFileExt); }
  bool AlwaysEngineEval() const { return HasFlag(kProfileAlwaysEngineEval); }
  bool QSwitch() const { return HasFlag(kProfileQSwitch); }
  bool HasQSwitch() const override { return QSwitch(); }
  bool SelectSortFields() const { return HasOption(kOptionSelectSortFields); }
  bool PassExec() const { return HasOption(kOptionPassExec); }
  bool AlwaysPreFetch() const { return HasOption(kOptionAlwaysPreFetch); }
  bool CanPreFetch() const override { return AlwaysPreFetch(); }
  // The name of the data source at a position of the data-source table,
  // or of the current one (-1); empty when there is none.
  std::string DataSourceName(int index) const override;
  std::string ConnectionInfoText(int what) const override {
    const char* text = GetConnectionInfoText(what);
    return text ? text : "";
  }
  std::string ListingStatement() override {
    BuildSelectStatement(2);
    return m_statement;
  }
  std::string ColumnTypeName(const FieldRecord& field) override { return GetColumnTypeName(field); }
  // The current connection's database (kept when the default database is
  // used); empty without a connection.
  std::string CurrentDatabaseName() const override;
  // A path in the quoted catalog form when the current connection
  // separates catalog and table with a backslash and quotes names.
  void QualifyDirPrefixPath(std::string& path) override;
  // The data dictionary: the settings and calculations of a newly
  // attached table's fields (the master's with the calculations for every
  // table).
  void ApplyFieldDictionary(int slot) override;
  // 6 or 7 (outer joins or none) unless the platform gives style 1 or 2;
  // 7 without a current connection.
  int GetOuterJoinStyle() const;
  void GetIdentifierQuote(char* out) const;
  std::string GetIdentifierQuote() const override;
  // out receives name (when given) without its identifier quotes; it
  // must hold the name.
  void UnquoteIdentifier(char* out, const char* name) const;
  void UnquoteIdentifier(std::string& name) const override;
  // 3 upper case, 2 lower case, 1 sensitive or mixed.
  int GetIdentifierCase() const;
  const char* GetDataSourceProcVerb() const;
  bool UsesFileTables() const override;
  bool IsCompatibleDataSource(const char* name) const;
  // The report writer's data-source answers (data/sql/report_data_sources.cpp).
  ReportDataSources* reportDataSources() override;
  // The report reader's connection requests (data/sql/report_read_sources.cpp).
  ReportReadSources* reportReadSources() override;
  NewReportSources* newReportSources() override;

  // ---- Translation of calculations to SQL (sql_translate.cpp) ----
  // 0 translated, 1 not. With store the text becomes the field's SQL
  // translation; otherwise it goes to *out when out is given.
  int TranslateCalcToSql(const uint8_t* code, size_t size, FieldRecord* field, int store,
                         std::string* out);
  // The data layer's form: translates and stores.
  int TranslateCalcToSql(const FieldRecord& field) override;
  void TranslateCalcsToSql(std::span<FieldRecord* const> fields) override;
  void TranslateAllCalculationsToSql() override;
  // The SQL text of compiled code, not yet described: 0, or 1 when the
  // code gives none that may be sent.
  int TranslateCalcText(const uint8_t* code, size_t size, std::string* text);
  // The first load in the process whose template copies fail says
  // nothing, every later one warns; tests start that count again.
  void LoadTranslationTables();
  ServerTextRules ProbeTextRules();
  static void ResetTemplateMemoryWarningForTesting() { s_templateMemoryWarned = false; }
  // 0 with the LOWER template split at its placeholder, 1 (both empty)
  // when the source has none.
  int GetLowerTemplateParts(std::string* before, std::string* after);
  bool GetLowerCaseWrapper(std::string* before, std::string* after) const override;
  void FreeSqlTemplates();
  const char* GetDateFormatTemplate() const;
  const char* GetDatetimeFormatTemplate() const;
  const char* GetTimeFormatTemplate() const;
  // The byte-code walk alone: 0 with the SQL text, 1 when the code
  // cannot be translated by the loaded templates.
  int TranslateCode(const uint8_t* code, size_t size, std::string* text);
  SqlTemplateTables& templateTables() { return m_templates; }

  // ---- SELECT generation (select_builder.cpp) ----
  // Builds the report's statement (mode 0 the run, 2 the report definition
  // listing, 3 the Show SQL dialog) or the join test (mode 1, into the
  // test text): the number of sort-key columns at the head of the column
  // list (0 also when none is built). A name the driver cannot be sent
  // leaves the text empty and sets nameRefused().
  int BuildSelectStatement(int mode);
  void MarkQueryFields() override;
  // The FROM order of the last build: slots, ended by kFromOrderEnd.
  void OrderTablesForFrom();
  const std::array<int, 101>& fromOrder() const { return m_fromOrder; }
  // The slot's table name as written in SQL (before quoting): its full
  // form, or with shortForm the name its columns are known by.
  std::string TableNameForSql(int slot, bool shortForm) const;
  bool TableNeedsAlias(int slot) const;
  bool ShortNameClashes(int slot) const;
  // The name that qualifies a slot's columns, as SQL text.
  std::string TableReference(int slot);
  // A field's column as SQL text, qualified by the slot's reference when
  // a slot (0-99) is given, quoted for the driver.
  std::string QualifiedColumnName(const FieldRecord& field, int slot);
  std::string QualifiedColumnName(CKesComposite& composite, const FieldRecord& field,
                                  bool sqlForm) override;
  // Selects an expression from the report's tables into the test text
  // and lets the driver describe it: 0, or 1 when it cannot.
  int DescribeSqlExpression(const char* expression, FieldRecord* field, int mode, bool showErrors);
  // The statement that selects the columns (expressions separated by
  // commas) from the report's tables, into the test text, with the
  // connection switched to the master table's database where the source
  // needs it: false when a name cannot be sent to the driver.
  bool PrepareDescribeStatement(std::string_view columns);
  const std::string& statementText() const { return m_statement; }
  const std::string& testStatementText() const { return m_testStatement; }
  bool engineFilter() const { return m_engineFilter; }
  bool nameRefused() const { return m_nameRefused; }
  // Every field is delivered (the read-all switch of a run).
  void SetReadAllFields(bool on) { m_readAllFields = on; }
  bool CanSort() const override { return m_current != nullptr; }
  bool WantsLocalSort() const override;
  // The drive bit of the database the driver names (0 without one).
  uint32_t DatabaseDriveMask() override;
  // The Value Lists dialog over the report's fields; OK stores each list
  // that changed as its field's value list.
  void RunValueLists();
  // The distinct non-null values of a data field's column in order, each
  // handed to take as text until it answers false: 0, or 1 when the
  // column cannot be read.
  int ReadColumnValues(const FieldRecord& field, const std::function<bool(const char*)>& take);

 private:
  // select_builder.cpp
  void AppendColumnList(SelectBuilder& b);
  void AppendSortKeyColumns(SelectBuilder& b);
  void AppendTableColumns(SelectBuilder& b);
  void AppendExpressionColumns(SelectBuilder& b);
  void AppendRunColumn(SelectBuilder& b, const FieldRecord& field, const std::string& column);
  void AppendFromClause(SelectBuilder& b);
  void AppendJoinPairs(SelectBuilder& b, int joined);
  void AppendWhereClause(SelectBuilder& b);
  void AppendApproximateJoin(SelectBuilder& b, int joined);
  void AppendExactJoin(SelectBuilder& b, int joined);
  void AppendOrderBy(SelectBuilder& b);
  // The name quoted into out; a name that cannot be written is noted.
  void AppendName(std::string& out, std::string_view name, bool qualified);
  void AppendTablePieces(std::string& out, int slot, bool alias);
  void AppendAlias(std::string& out, int slot);
  int SlotOfField(const FieldRecord& field) const;
  std::unique_ptr<char[]> LookupTemplate(const char* key);
  char IdentifierQuoteChar() const;

  // Starts the query library once per process: false (reported) when it
  // cannot start.
  bool InitQueryLibrary();
  // One attempt of step 7 or 8 of a connect: 1, 0 or -1 as the connect.
  int AttemptConnect(ConnectionRecord& record, const std::string& text, int prompt, int dialog,
                     int completion, int reportErrors, bool quietFailure);
  // Whether the driver library the driver manager would load for the text
  // it is given is there but cannot be loaded without harm (cut short, no
  // library, a FIFO or a device), or the database file the text names is
  // there and is no regular file: then nothing is connected, and the
  // message naming the file is shown when report is set.
  bool ConnectFilesRefused(const std::string& sent, const ConnectionRecord& record, bool report);
  bool AskLogin(const std::string& name, std::string* user, std::string* password);
  // Runs a dialog of this layer over the frame: the button it ended with.
  int RunModal(Dialog& dlg, intptr_t param = 0);
  // Database > Show SQL: the statement built for the dialog (mode 3)
  // shown in it, nothing when it is empty. Database > Limit Result: the
  // row-limit dialog; a changed limit sets the limited-result flag.
  void ShowSqlStatement();
  void RunLimitResult();
  void ShowDbError(std::string_view text);
  DbmsKind CurrentKind() const;
  std::string LiteralTemplate(const char* (KesCompositeSql::*which)() const);
  int BindOneField(FieldRecord* f, int column, bool allocate);
  int ExecuteDescribeStatement(const char* statement, bool* warnDelay);
  // Asks to run a stored statement (Run or Cancel), or in an unattended
  // run checks that it is one SELECT: true when it may run.
  bool MayRunStoredStatement(const std::string& text, std::string_view body);
  void FreeFetchBuffers();
  int CreateSlotFields(int slot, TableSlot& t, bool userStatement);
  void ApplyDeclaredFigures(int slot, std::string name);
  struct StorageCounts {
    int numbers = 0;         // integers and reals
    int numericTexts = 0;    // texts that read wholly as a number ('2.5', '1e2')
    int texts = 0;           // every text, those above included
  };
  std::vector<StorageCounts> SampleStorageClasses(const std::string& from, const std::vector<std::string>& columns);
  std::vector<FieldRecord*> ColumnsHoldingNumbers(
      const std::string& from, const std::vector<std::pair<FieldRecord*, const DeclaredFigures*>>& columns);
  void ApplyStatementFigures(int slot, const char* statement);
  // A result column whose decimals its values give: at most six, those
  // of the first rows of select (column: its number there), with room for
  // their integer digits.
  struct ValueDecimals {
    FieldRecord* field;
    int column;
    int decimals = 0, integers = 1;
    bool seen = false;
  };
  void TakeValueDecimals(const std::string& select, std::vector<ValueDecimals>& columns);
  QeHandle CurrentStatement() const;
  int FetchStatus(int status);
  int ColumnValue(int (*call)(QeHandle, int), int column);
  bool HasFlag(uint32_t bit) const;
  bool HasOption(uint32_t bit) const;
  bool utf8Text() const { return m_current && m_current->utf8Text; }

  CKesDoc& m_doc;
  CKesComposite& m_composite;
  std::array<ConnectionRecord*, kMaxConnections> m_connections{};
  std::array<DataSourceEntry*, kMaxDataSources> m_sources{};
  ConnectionRecord* m_current = nullptr;
  int32_t m_connectionCount = 0;
  int32_t m_walk = 0;
  QeHandle m_enumeration = 0;
  bool m_odbcCatalog = false;
  char m_sourceName[kSourceNameMax + 1] = {0};
  std::string m_columnText;
  std::string m_typeName;
  struct BoundField {
    FieldRecord* field;
    int32_t indicator;
    uint32_t textRoom;  // the room of a text in the field's value, taken at binding
  };
  // What the conversion of a row asks of the source and the settings,
  // taken once a row.
  struct RowTraits {
    bool utf8, oem, charRaw, asciiEditor, fileSource;
  };
  RowTraits rowTraits() const;
  RowTraits m_rowTraits{};  // of the open result, taken at binding
  size_t textRoom(const FieldRecord& field) const;
  void convertRowValue(FieldRecord& field, char* buffer, int32_t indicator, size_t room,
                       const RowTraits& traits);
  void convertDateTimeText(FieldRecord& field, const char* buffer);
  void convertTextValue(FieldRecord& field, char* buffer, int32_t indicator, size_t room,
                        const RowTraits& traits);
  std::vector<BoundField> m_bound;
  // The first field of the open result whose text was cut to its value
  // (empty: none), and the characters it holds; said once a result, when
  // its rows end (or it closes first).
  std::string m_cutField;
  size_t m_cutRoom = 0;
  bool m_cutReported = false;
  void reportCutText();
  // The result set.
  bool m_resultOpen = false, m_runSetup = false, m_newDefinition = false, m_scrollable = false;
  // The next row fetched in sequence is the first again (a restarted
  // scrollable result).
  bool m_rewound = false;
  // The open result's statement, its connection and the text it ran. One
  // statement is open on a connection: any other executed there (a table
  // list, a describe, a join's test) ends it, and the handle is cleared.
  QeHandle m_resultStatement = 0;
  const ConnectionRecord* m_resultConnection = nullptr;
  std::string m_resultText;
  bool resultStatementLive() const;
  // Executes the result's text with the row limit, the query timeout and
  // the fetch options, and takes its statement as the result's: 0 or 1.
  int runResultStatement(const char* text, char* errorBuffer, int errorSize, bool scrollable);
  int m_sortKeyCount = 0;
  // The report's own statement, where its body begins, the stored text
  // confirmed since the report was opened; and what the next open of a
  // statement into slot 0 takes (REPORTVIEW names, no delay warning).
  std::unique_ptr<std::string> m_reportStatement;
  size_t m_statementBody = 0;
  std::unique_ptr<std::string> m_confirmedStatement;
  const std::vector<std::string>* m_openColumnNames = nullptr;
  // The statement that is to replace the report's own, and its parse.
  std::unique_ptr<std::string> m_pendingStatement;
  ParsedStatement m_pendingParse;
  bool m_openQuietly = false;
  char m_scratch[2] = {0, 0};
  int32_t m_scratchIndicator = 0;
  SqlTemplateTables m_templates;
  std::string m_statement, m_testStatement;
  std::array<int, 101> m_fromOrder{kFromOrderEnd};
  bool m_engineFilter = true;
  bool m_nameRefused = false;
  bool m_readAllFields = false;
  static inline bool s_templateMemoryWarned = false;
  std::unique_ptr<std::string> m_sid, m_optionE, m_extraAttributes, m_databaseName,
      m_scriptSource, m_scriptUser, m_scriptPassword;
  std::unique_ptr<ReportDataSources> m_reportSources;
  std::unique_ptr<ReportReadSources> m_readSources;
  std::unique_ptr<NewReportSources> m_newSources;
};

}  // namespace kes
