/*
** DataAccess: what the data model asks of the edition's data layer: the
** rows of the current statement, the opening of a table into a slot, the
** data source's profile switches and the pieces of SQL text it owns. The
** SQL edition's layer (over ODBC) and the Xbase data engine each derive
** from it and install themselves on the composite (SetDataAccess); until
** one is installed the composite uses this base, which answers as a
** report without a data source does: no rows, no tables, no profile.
**
** Row fetches answer 0 (a row was fetched), 1 (no more rows), -1 (the
** layer has reported an error itself) or an engine status (3073 and up),
** which the fetch passes on; any other non-zero answer reads as the end
** of the rows. A row position is the number the layer fetches a row again
** by: rows fetched in sequence are numbered 1, 2, 3 in a pass. A layer
** may keep more than the position (PositionWords): the work files then
** keep that many 4-byte words per row, word 0 the position, and the row
** is fetched again from all of them (FetchRowAtReference). A layer may
** also keep bytes of the row itself after the words (KeptRowBytes), so
** that fetching it again in another order reads nothing from the data.
*/
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kes {

struct FieldRecord;
class ReportDataSources;
class ReportReadSources;
class NewReportSources;
class CKesComposite;

class DataAccess {
 public:
  virtual ~DataAccess() = default;

  // ---- Rows of the current statement ----
  // Opens the run's rows before the first pass: 0 or an engine status
  // (1 when the statement did not run; the data layer has said why).
  virtual int OpenResultSet() { return 0; }
  virtual int FetchNextRow() { return 1; }
  virtual int FetchRowAt(uint32_t position) {
    (void)position;
    return 1;
  }
  // The row whose PositionWords() little-endian words, then its kept
  // bytes, are at reference.
  virtual int FetchRowAtReference(const uint8_t* reference);
  // Converts the fetched row into the value buffers of the bound fields.
  virtual void ConvertRowValues() {}
  // Gives the fields the pass marks their values from the current row
  // again, outside the fetch (a memo's insert of a field the run does not
  // carry); by default the bound fields are converted as the fetch does.
  virtual void ConvertCurrentRow() { ConvertRowValues(); }
  // Whether the field is a table column whose data source keeps it as a
  // long text: such a text prints through the memo filler as a memo does.
  virtual bool IsLongTextField(const FieldRecord& field) const {
    (void)field;
    return false;
  }
  // Marks the fields the pass needs, executes the statement again and
  // binds its columns; 0 or an engine status.
  virtual int RestartQuery() { return 0; }
  virtual void MarkQueryFields() {}
  // The 4-byte words a fetched row is found again by (the Xbase edition's
  // engine may keep several); word 0 is the row position.
  virtual int PositionWords() const { return 1; }
  virtual uint32_t PositionWord(int word) const {
    (void)word;
    return 0;
  }
  // The bytes of the fetched row kept after its words (at most
  // kKeptRowMax; 0 none), and the current row's into out.
  static constexpr uint32_t kKeptRowMax = 1024;
  virtual uint32_t KeptRowBytes() const { return 0; }
  virtual void KeepRow(uint8_t* out) const { (void)out; }
  // Whether rows are fetched by position from the first one on.
  virtual bool UsesPositionedFetch() const { return false; }
  virtual bool ResultSetOpen() const { return false; }
  // Whether the open result still reads its own rows: another statement
  // on its connection may have ended its statement since.
  virtual bool ResultSetIntact() const { return ResultSetOpen(); }
  // Whether the open result's rows can be fetched again by position.
  virtual bool ResultScrollable() const { return true; }
  virtual void CloseResultSet() {}
  // Whether the result bindings of columns are kept when fields go.
  virtual bool KeepsResultBindings() const { return false; }
  virtual void ReleaseBindBuffer(FieldRecord* field) { (void)field; }

  // The report definition was emptied: what the layer kept of it (the
  // report's own statement) goes.
  virtual void DefinitionEmptied() {}

  // ---- Tables ----
  // Opens the slot's path (a table, a stored query or a statement) and
  // creates its column fields from the slot's firstField on; non-zero on
  // any failure. With kOpenMissingQuietly in option1 a table the data
  // source does not have fails without a message: the caller asks for
  // another.
  static constexpr int kOpenMissingQuietly = 0x100;
  virtual int OpenTableSlot(int slot, const char* statement, int option1, int option2,
                            bool useDefaultDatabase) {
    (void)slot, (void)statement, (void)option1, (void)option2, (void)useDefaultDatabase;
    return 1;
  }
  // Why the last OpenTableSlot failed, in words (the system's reason for
  // a file that did not open, or what was wrong with it); empty when not
  // known.
  virtual std::string TableOpenProblem() const { return {}; }
  virtual bool IsBtrieveSource() const { return false; }
  // The current data source reads files (a table is a file path).
  virtual bool IsFileDataSource() const { return false; }
  // The name of a data source of the table (-1: the current one); empty
  // when there is none.
  virtual std::string DataSourceName(int index) const {
    (void)index;
    return {};
  }
  // What the report definition listing tells of the connection: 1 the
  // driver file, 2 the DBMS name, 3 its version of the current
  // connection; the report's SELECT statement as built for the listing;
  // the database type name of a field's column. Empty when unknown.
  virtual std::string ConnectionInfoText(int what) const {
    (void)what;
    return {};
  }
  virtual std::string ListingStatement() { return {}; }
  virtual std::string ColumnTypeName(const FieldRecord& field) {
    (void)field;
    return {};
  }
  virtual bool IsSqlServerSource() const { return false; }
  virtual bool SupportsOwnerNames() const { return false; }
  // The identifier quote of the connection (empty: none).
  virtual std::string GetIdentifierQuote() const { return {}; }
  virtual std::string CurrentDatabaseName() const { return {}; }
  virtual void UnquoteIdentifier(std::string& name) const { (void)name; }
  // The data-source answers the report writer asks (none: the write
  // stops at its data-source records).
  virtual ReportDataSources* reportDataSources() { return nullptr; }
  // The connection answers the report reader asks (none: the stored
  // tables are opened on what the layer serves, nothing is connected).
  virtual ReportReadSources* reportReadSources() { return nullptr; }
  // The connection answers the new-report flow asks (none: there are no
  // data sources; a master table is a file).
  virtual NewReportSources* newReportSources() { return nullptr; }
  // The driver works on files, and the drive bit of its database (0
  // without a drive letter).
  virtual bool UsesFileTables() const { return false; }
  virtual uint32_t DatabaseDriveMask() { return 0; }
  // Adjusts a path for data sources that use a directory prefix.
  virtual void QualifyDirPrefixPath(std::string& path) { (void)path; }
  // The data dictionary applied to the fields of a table just attached
  // (the Xbase edition applies it where it opens the table).
  virtual void ApplyFieldDictionary(int slot) { (void)slot; }

  // ---- The report's own statement and its replacement ----
  // The statement's whole text; null when the report has none.
  virtual const std::string* ReportStatement() const { return nullptr; }
  // The SQL the master slot is opened with: the statement from its body
  // on, to the end of its text; empty when there is none.
  virtual std::string_view ReportStatementBody() const { return {}; }
  // Parses text and keeps it as the statement that is to replace the
  // report's own: 0, or the parse's engine status (shown; nothing kept).
  virtual int SetPendingStatement(std::string_view text) {
    (void)text;
    return 3091;
  }
  // The kept statement's result name and the SQL its slot is opened with
  // (valid while it is kept); false when none is kept.
  virtual bool PendingStatement(std::string* resultName, const char** body) const {
    (void)resultName, (void)body;
    return false;
  }
  // The kept statement becomes the report's own, or is dropped.
  virtual void CommitPendingStatement() {}
  virtual void DropPendingStatement() {}

  // ---- Profile switches of the connection ----
  virtual bool CanModifySelect() const { return false; }
  virtual bool LikeWithExpression() const { return false; }
  virtual bool IsNetWareSqlSource() const { return false; }
  virtual bool HasQSwitch() const { return false; }
  // What the server's own text operations give (SqlDialect's questions).
  virtual bool LikeIgnoresCase() const { return true; }
  virtual bool LowerAsEngine() const { return false; }
  virtual bool OrdersTextByCode() const { return false; }
  virtual bool TextsBeyond1252() const { return false; }
  // Whether the data source sorts the rows itself, asks the report to
  // sort them all the same, and fetches all rows before the report reads
  // them.
  virtual bool CanSort() const { return false; }
  virtual bool WantsLocalSort() const { return false; }
  // Whether the data source orders texts as the engine sorts them (its
  // case, collation and code page): a text sort key it does not is sorted
  // by the engine.
  virtual bool SortsTextAsEngine() const { return true; }
  virtual bool CanPreFetch() const { return false; }

  // ---- SQL text ----
  // The field's column name as SQL text, qualified and quoted; without a
  // connection the alias and the name each in double quotes (a quote
  // inside doubled).
  virtual std::string QualifiedColumnName(CKesComposite& composite, const FieldRecord& field,
                                          bool sqlForm);
  // The two texts around a column in the lower-case function; false with
  // two empty texts when none is known.
  virtual bool GetLowerCaseWrapper(std::string* before, std::string* after) const {
    before->clear();
    after->clear();
    return false;
  }
  // 0 when the field's compiled expression translates to SQL text.
  virtual int TranslateCalcToSql(const FieldRecord& field) {
    (void)field;
    return 1;
  }
  // Many calculations at once, each as TranslateCalcToSql does it.
  virtual void TranslateCalcsToSql(std::span<FieldRecord* const> fields) {
    for (FieldRecord* f : fields) TranslateCalcToSql(*f);
  }
  // Every calculation of the evaluation order translated into SQL and
  // kept on its field (a layer without SQL keeps none).
  virtual void TranslateAllCalculationsToSql() {}
  // SQL literals of a date, a datetime and a time, by the platform's
  // templates (the defaults of the SQL settings file here).
  virtual std::string FormatSqlDateLiteral(int32_t day);
  virtual std::string FormatSqlDateTimeLiteral(int32_t day, double time);
  virtual std::string FormatSqlTimeLiteral(double time);
};

// Appends text to out between two quote characters q, a q inside
// doubled: one SQL identifier in double quotes by default.
void AppendQuotedIdentifier(std::string& out, std::string_view text, char q = '"');

}  // namespace kes
