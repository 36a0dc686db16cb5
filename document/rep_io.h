/*
** CKesRepIO: the report file reader and writer of the document, made once
** with the document. It maps the document's members to the records of a
** stored report, written through its record stream
** (reportfile/record_stream.h) into a report file or the document's
** report library; it holds the summary information written beside the
** records and the flags the save flows exchange with the document.
**
** It also asks the user, through the dialog layer's prompts, for what a
** stored report names but cannot be found: tables, text files, pictures,
** another data source. The path
** rules themselves are its TablePaths (reportfile/table_paths.h), whose
** links it fills with the document's folders and flags, the report being
** read, the data layer's answers (ReportReadSources), the document's
** data-source chooser and ResolveTablePath.
*/
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "reportfile/record_stream.h"
#include "reportfile/report_writer.h"
#include "reportfile/summary_info.h"
#include "reportfile/table_paths.h"

namespace kes {

class ByteReader;
class CKesComposite;
class CKesDoc;
class KesCompositeXbase;
class RecordSource;
class ReportReader;
class ReportWriter;
struct FieldRecord;
struct LayoutItem;
struct LibraryDirectoryNode;
struct LibraryHandle;

class CKesRepIO {
 public:
  explicit CKesRepIO(CKesDoc* doc);
  CKesRepIO(const CKesRepIO&) = delete;
  CKesRepIO& operator=(const CKesRepIO&) = delete;

  // Title "Untitled", the user as author, empty keywords, subject and
  // comments; the last author stays.
  void ResetSummaryInfo();
  // File > Properties: edits the summary information in the File
  // Properties dialog; true (and the document modified) on OK.
  bool EditProperties();

  // ---- Record stream ----
  // The file form is written while the stream has a stream file;
  // otherwise the library form goes to the document's report library at
  // its cursor.
  RecordStream& stream() { return m_stream; }

  // The end of a write (after the end record): in the library form the
  // library is flushed, and a failed or refused save shows message 1150
  // (overflow) or 735 with the library error, and frees the new chain so
  // that the entry keeps its old contents. A file-form record too long for
  // its length field shows message 65001. Returns the write's result.
  int WriteVerdict(int result, int32_t chain);

  // ---- Saving (reportfile/report_writer.h) ----
  // The report into a report file (the summary information and the
  // records), replacing the old file only when complete: 0 on success.
  int WriteToStorage(const std::string& path);
  // The report into the entry of the report library at libraryPath: 1 on
  // success, 0 on failure (the entry is as it was).
  int WriteToLibrary(const std::string& libraryPath, std::string_view entryName);
  // ---- Reading (reportfile/report_reader.h) ----
  // The report file's records into the document, then its summary
  // information: the reader's result (0 read, 4 not a report, -1 or 3
  // failed).
  int ReadFromStorage(const std::string& path);
  // The entry whose chain starts at firstSlot of the open report library
  // (ReportFiles::m_pReportLibrary): the same results.
  int ReadFromLibraryEntry(int32_t firstSlot);

  // ---- Reading tables, data sources and fields (rep_read_tables.cpp) ----
  // The reader's state for these records; reset at the start of each read.
  struct TableReadState {
    LayoutItem* currentItem = nullptr;   // what records 62 and 87 apply to
    FieldRecord* currentField = nullptr; // the same item when it is a field
    bool madeDatetime = false;           // the last data field became DATETIME
    std::string dataSourceName, storedMasterSource, substitute;
    bool substituteChosen = false, masterSourceSeen = false;
    std::string connectWithoutLogin, driverDescription, databaseName;
    std::string userSql;
    bool conditionPending = false;
    uint32_t conditionKind = 0;
    std::string conditionText;
    int32_t datetimeAnswer = -1;        // remembered for the read (-1 not asked)
    int32_t storedDatetimeAnswer = -1;  // record 118 (-1 none)
    bool olderGeneration = false;
    int32_t olderDateStyle = 0;   // an older report's date style, 0 to 3
    int32_t revision = 0, minorRevision = 0;  // of the file, for the positions' conversion
    std::string printerFontText;  // record 64, for the older reports' fonts
    // A table or index the report names could not be opened (or an index
    // lacks its tag, or a column the report needs is gone) in an
    // unattended run, and the read said which: it stopped on the report's
    // data, not on the report.
    bool dataFailureTold = false;
  };
  TableReadState m_tableRead;
  // The caller chose the data source to read the report from (kept by
  // the reset of a read).
  bool m_bKeepDataSource = false;
  // The entry being read is of an older-kind library (OEM texts).
  bool m_bOlderLibrary = false;
  void ResetTableReadState(bool keepDataSource);
  // Records of tables, data sources and fields: 0, or -1 (damaged: the
  // reader shows 726), -2 (the read ends after the record's own message),
  // 3 (out of memory).
  static bool IsTableOrFieldRecord(int handler, uint32_t type);
  int ReadTableOrFieldRecord(int handler, uint32_t type, const uint8_t* data, uint32_t length,
                             int revision, int minorRevision, bool fileForm, int32_t& masterKind,
                             char& quote, bool& masterOpened, bool& pathAsStored);
  FieldRecord* FindFieldForRecord(int32_t kind, std::string_view name, int slot, bool allowPlaceholders,
                                  int* datetimeAnswer);
  int AskConvertDatetime();
  void MarkFieldsOfSlot(int slot);
  std::string TableNameForMessage(int slot) const;
  int MergeDictionaryField(FieldRecord* field);
  void ReportTableProblem(const std::string& path, int code);
  // ---- Layout records and fix-ups of a read (rep_read_items.cpp,
  // fixup_after_load.cpp) ----
  // Settings read from a report that the document keeps nowhere else;
  // the next save writes them back.
  struct KeptSettings {
    ReportMailSettings mail;
  };
  KeptSettings m_kept;
  // The reader of the read under way (none between reads).
  ReportReader* m_reader = nullptr;
  // The format revision of the report last read (0.0: none read, as for
  // a new report).
  int32_t m_loadedRevision = 0, m_loadedMinorRevision = 0;
  // Finds a picture's file (path in, the found one out): 0 when the user
  // did not locate it and the picture is left out. *asked tells whether
  // the user located it.
  int LocatePictureFile(std::string& path, bool asStored, bool* asked = nullptr);
  // After the end record: stored ids to positions, strict compiles, the
  // warnings of what must be edited. 0, or the result that ends the read.
  int FixUpAfterLoad(int32_t printerMetric1, int32_t printerMetric2);
  // Xbase edition: the scope texts set again from the scope read (as the
  // dialogs show it): 0, or 1 when memory fails (both texts empty).
  int RebuildScopeTexts();
  // The list position of the first field read with that id, or -1.
  int FieldIndexOfStoredId(int32_t storedId) const;
  // Ties a duplicate or total to the field its stored id names: 0, or 1
  // when no field has it.
  int ResolveDuplicateOf(FieldRecord* field);
  // The composite's field-deleted callback while a report is read: links
  // already resolved follow the deletion.
  static void OnFieldDeleted(CKesComposite& composite, int deleted);
  // Warns (needed fields only) with the field's name, deletes the field
  // when asked: true when the user stopped the read.
  bool OfferStopReading(uint32_t messageId, FieldRecord* field, bool deleteField);
  // Compiles a calculation, validation or total condition left uncompiled
  // (what: the message that names it). 0 or the result that ends the read.
  int CompileLoaded(FieldRecord* field, int what, bool strict);
  int ResolveTotalTable(FieldRecord* total, bool strict, bool* deleted);

  // The data source a report file uses, from its first records (the open
  // report's own when its file is the one asked for): 1 and name set (with
  // the driver text and connect string when asked for), else 0.
  int PeekReportSource(const std::string& path, std::string& name, std::string* driver, std::string* connect);
  // The scan of a report's "Contents" for its data-source records: the
  // type of the record it stopped at (0xFFFF when a record is cut short).
  static uint32_t ScanForDataSource(const std::string& contents, std::string& name, std::string* connect,
                                    std::string* driver);
  // The data-source name of each entry of the list into its node: 0, or 1
  // with library error 256 when an entry has no header record.
  int FillEntryDataSources(LibraryHandle* library, LibraryDirectoryNode* first);

  // The written indexes of the document's fonts, set by the last save.
  std::vector<uint8_t> m_fontWrittenIndex;
  // The report file or library being written (settings slot 4 meanwhile).
  std::string m_writeTarget;
  // The DATETIME answer (record 118), set by the reader.
  uint16_t m_datetimeAnswer = 0;

  // ---- Records of band lines, sorting, page settings and criteria ----
  int PutBandSortRecords();
  int PutPageRecords();
  int PutCriteriaRecords();

  // ---- Table paths ----
  TablePaths& tablePaths() { return m_tablePaths; }
  // Lets the user locate a table: 0 chosen, 1 cancelled.
  int ResolveTablePath(TablePathTarget& target, int status, const char* message);
  // The attached text file that cannot be opened: 0 chosen, 1 cancelled.
  int LocateMissingFile(std::string& path, int status);
  // A picture file that cannot be opened: nonzero when another was chosen.
  int LocateMissingPicture(std::string& path);
  // 0 when the user chose another data source (try again), 1 otherwise.
  int OfferOtherDataSource();
  // [Defaults] ReadReportAlwaysUseSameDS: a report is read from the data
  // source it names, and no other is offered.
  bool AlwaysSameDataSource() const;

  // ---- Table records of the SQL edition (table_records.cpp) ----
  struct TableRecordData {
    uint8_t tableByte = 0, relationFlags = 0, fileNumber = 0xFF;
    int32_t kind = -1;
    std::string keyName, path, alias;
  };
  // A further key pair of the join being read (from a pair record).
  struct JoinPairRecord {
    int32_t kind = 0;
    uint8_t fileNumber = 0;
    std::string name;     // key field of the table joined to
    std::string ownName;  // key field of this table
  };
  // Decodes a table record's data: 0, or 1 when it is short or a string
  // runs past its end.
  static int DecodeTableRecord(const uint8_t* data, size_t length, bool libraryForm, bool newerFamily,
                               int revision, TableRecordData* out);
  // Opens the record's table in a new slot with its join: 0, or the
  // result of EndRead.
  int ReadTableRecord(const uint8_t* record, size_t length, std::string& path, int options, char quote,
                      bool newerFamily);
  void FreeJoinPairList();
  FieldRecord* CreatePlaceholderField(int32_t kind, std::string_view name, int slot, bool ownKey);
  bool RequoteIdentifier(std::string& name, char storedQuote);
  int SlotOfFileNumber(int fileNumber) const;
  FieldRecord* FindFieldForRecord(int slot, int32_t kind, std::string_view name);
  int EndRead(int result);
  // Lets the user locate a related table that cannot be found (the path
  // and the slot's data-source index set): 0 chosen, 1 cancelled.
  int ReselectTable(std::string& path, int32_t* dataSource);
  std::vector<JoinPairRecord> m_joinPairList;
  // The read under way: its form, the file's format revision, the key
  // named by the preceding key record, the slot last read.
  bool m_libraryForm = false;
  int m_formatRevision = 7;
  int32_t m_keyKind = 0;
  std::string m_keyName;
  int m_currentSlot = -1;

  // ---- The Xbase edition's data records (rep_xbase_records.cpp) ----
  // Writers, in the order the report writer calls them: 0, or 1 when a
  // record could not be written.
  int WriteMasterTableRecords();
  int WriteMasterIndexRecord();
  int WriteScopeRecords(bool low);
  int WriteRelationRecords(int slot, uint32_t typeFlag);
  // The related slots in the order of the relation tree (a slot after the
  // slot of its link field); slots without a relation are left out.
  std::vector<int> XbaseRelationOrder() const;
  // What one Xbase record leaves for the next while a report is read.
  struct XbaseReadState {
    bool masterRead = false;      // a master table record came
    bool reportFolder = true;     // try the report's folder first (off after 52)
    bool keyTypeMatches = false;  // record 3's key type fits the index found
    bool masterNtx = false;
    std::string masterTag;
    int32_t matchLength = -1;     // pending for the next relation (-1 none)
    bool keyIndex = false;
    std::string keyExpression;
    int32_t scopeLowId = -1, scopeHighId = -1;  // stored ids of the scope fields
    std::array<int16_t, 256> slotOfStored{};    // stored slot number -> slot
    // Relations whose calculated link field was not read yet: the slot and
    // the field's stored kind; the field is looked for when the read ends.
    std::vector<std::pair<int, uint32_t>> pendingCalculatedLinks;
    // The SQL edition's master state, for the records both read alike.
    int32_t masterKind = -1;
    char quote = 0;
    bool masterOpened = false, pathAsStored = true;
  };
  XbaseReadState m_xbaseRead;
  // Whether the last read stopped on a table or index it named with the
  // reason.
  bool DataFailureTold() const { return m_tableRead.dataFailureTold; }
  // The slot a table saved from storedSlot was opened into by this read
  // (-1 none yet).
  int XbaseSlotOfStored(int storedSlot) const;
  void ResetXbaseReadState();
  // One record of the Xbase edition's table, master and relation
  // handlers: the results of ReadTableOrFieldRecord, and 4 for an index
  // record before any master record.
  int ReadXbaseRecord(int handler, uint32_t type, const uint8_t* data, uint32_t length, bool fileForm,
                      int revision);
  int ReadRelationRecord(ByteReader& in, bool fileForm, int revision, bool tag, bool wideFlags);
  // Points the relations at calculated link fields read after them.
  void ResolveCalculatedLinks();
  // The field of that name (any case) and kind among a slot's fields (any
  // slot for a calculated one), duplicates skipped; none: null.
  FieldRecord* FindFieldInFile(uint32_t kind, std::string_view name, int slot);
  bool MasterKeyTypeMatches(char stored) const;
  // A saved tag missing from its index: says so and lets the user choose
  // another; true with the chosen tag in tag.
  bool chooseMissingTag(const std::string& indexPath, std::string& tag);
  // After the records: the scope fields placed, the relation tree rebuilt
  // and checked. 0, or -1 when the relations do not form a tree.
  int FinishXbaseRead();
  // The file dialog for a table or index the search did not find: 0 with
  // the chosen path (empty: none), 1 cancelled.
  int LocateMissingXbaseFile(std::string& path, bool isTable, bool isMaster, int code);
  // What the prompts show and start in: the status bar's prompt with a
  // path's file name, the default data folder.
  void showPrompt(const std::string& path);
  std::string defaultDataDir();
  // The report being read (its folder is searched for tables).
  std::string m_readPath;

  CKesDoc* m_pDoc;
  SummaryInformation m_summary;
  bool m_bSameAsLoad = false;
  bool m_bSaved = false;
  int m_flagA = 0, m_flagB = 1;
  uint8_t m_hardSpace = 183;

 private:
  KesCompositeXbase& engine() const;
  int openStoredMasterTable(std::string path);
  int readMasterIndex(ByteReader& in);
  int readXbaseMasterRecord(uint32_t type, ByteReader& in, bool fileForm, int revision);
  int readXbaseScopeRecord(uint32_t type, ByteReader& in);
  int readXbaseTableRecord(uint32_t type, ByteReader& in, bool fileForm, int revision);
  std::string XbaseSearchCandidate(int step, const std::string& stored, bool isIndex);
  // Tries the candidates of the missing-file search from firstStep until
  // tryOpen answers 0: 0 found (path set), 1 the user chose none, -2 the
  // read ends (told).
  int SearchXbaseFile(std::string& path, int firstStep, bool isIndex, bool isMaster,
                      const std::function<int(const std::string&)>& tryOpen);
  // "Cannot open file: PATH (REASON)": the system's reason when the file
  // is not there, else the engine's word for status code.
  void reportUnusableFile(const std::string& path, int code);
  std::vector<uint8_t> m_xbaseRecord;
  // One read of the records from their source, through the reader.
  int readRecords(RecordSource& source);

  // The writer and the host answering it, made on the first save.
  struct WriterParts;
  struct WriterPartsDeleter {
    void operator()(WriterParts* parts) const;
  };
  ReportWriter& writer();
  std::unique_ptr<WriterParts, WriterPartsDeleter> m_writerParts;
  RecordStream m_stream;
  TablePaths m_tablePaths;
  uint8_t m_workBuffer[1024] = {};
};

// The user name the program runs for (the author of new reports).
std::string currentUserName();

}  // namespace kes
