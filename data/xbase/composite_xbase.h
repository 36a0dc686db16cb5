/*
** KesCompositeXbase: the Xbase edition's data engine. The composite owns
** one, so callers write composite.xbase().mfopen(...). It owns the file
** slots and what they hold; it reaches the report's fields, the run's
** status and the document's container state only through its XbaseHost,
** and opens and closes indexes with the index reader it is given (whose
** table open mode and ANSI flag it uses for tables too).
**
**   table_open.cpp     file slots, opening a table with its memo file,
**                      the table's field descriptors as report fields,
**                      closing and freeing, the handle budget
**   field_values.cpp   record bytes into the fields' values, the stored
**                      values of a file, number texts
**   memo_segments.cpp  memo block headers and the walk over a memo's
**                      segments
**   record_cache.cpp   the record cache of the page look-ahead: the
**                      snapshot of fields and files and its restoring
**   container.cpp      the lookups in an open database container
**   key_forms.cpp      Julian day numbers and the text keys of NTX indexes
**   relations.cpp      relations, relation levels, the scan tree and its
**                      walk, the marks spread across relations
**   related_lookup.cpp the search of a related file by its link value and
**                      the steps through a scan group
**   record_walk.cpp    the record walk that delivers one combination of
**                      records per call, the record-number lists
**   run_files.cpp      run preparation, the master's scope and rewind,
**                      the release of the run's buffers
**
** The engine answers status codes (3073 and up; 0 success); the first
** failure of a read stays in the host's status with the slot that
** failed. Open files are counted against the open-file limit; when it is
** reached the most recently used table or memo file is closed and opened
** again on its next use.
*/
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/files/index_reader.h"
#include "data/xbase/file_slot.h"
#include "data/xbase/index_entry_check.h"
#include "data/xbase/record_cache.h"
#include "data/xbase/xbase_host.h"
#include "platform/buckets.h"

namespace kes {

struct FieldRecord;

inline constexpr int kFileSlots = 100;
inline constexpr uint32_t kScopeEndAll = 0x7FFFFFFF;
// Table slot of the fields of the result table (stored with the master).
inline constexpr int kResultTableSlot = 252;
// Julian day number of day 0 of the date type (1 March 1600).
inline constexpr double kJulianDayZero = 2305508.0;
// The walk's stack of slots: deeper than any tree of 100 slots.
inline constexpr int kWalkDepth = 104;
// Bits of a record-number list entry above the 29-bit record number.
inline constexpr uint32_t kEntryRecordMask = 0x1FFFFFFF;
inline constexpr uint32_t kEntryGroupStart = 0x20000000;
inline constexpr uint32_t kEntryGroupOpen = 0x40000000;
inline constexpr uint32_t kEntryDeleted = 0x80000000;
// The longest master record kept beside its entry in the work files.
inline constexpr uint32_t kKeptRecordMax = 1024;

// Key data types of a master index's scope.
enum : uint32_t {
  kKeyTypeCharacter = 0x01,
  kKeyTypeDate = 0x02,
  kKeyTypeNumeric = 0x04,
  kKeyTypeDateTime = 0x08,
  kKeyTypeDescending = 0x10,
};

// Where a memo's segments stand while it is read: the current segment's
// header position, its text length and the logical offset of its first
// character; the same of the segment before it (position 0: none); the
// next segment's header position (0: none).
struct MemoSegmentState {
  int64_t memoStart = 0;
  int64_t current = 0;
  int64_t currentLength = 0;
  int64_t currentLogical = 0;
  int64_t previous = 0;
  int64_t previousLength = 0;
  int64_t previousLogical = 0;
  int64_t next = 0;
};

using XbaseAbortCallback = bool (*)(void* context);

inline constexpr uint32_t kLookupValueCap = 254;
inline constexpr size_t kLookupResultSize = 513;

// One table a lookup keeps open between lookups, with the key and value
// of its last lookup. Value kinds: 8 binary double (B), 1 number text (F,
// N), 2 four-byte integer (I), 4 currency (Y), 0 kept as text.
struct LookupCacheEntry {
  LookupCacheEntry* next = nullptr;
  std::string tablePath, indexPath, fieldName, tagName;  // upper case
  IndexFile* index = nullptr;
  CFile tableFile;
  uint32_t valueKind = 0;
  uint32_t valueCap = kLookupValueCap;
  uint32_t fieldLength = 0;  // 0 while the field is unknown
  uint32_t fieldOffset = 0;  // the deleted mark is at 0
  uint32_t headerLength = 0;
  uint16_t recordLength = 0;
  uint32_t keyLength = 0;
  uint8_t lastKey[kIndexMaxKeyLength + 1] = {};
  bool hasLastKey = false;
  // The whole value read (at most the cap), a text in the engine's form
  // (through the table's code page), and its terminator.
  uint8_t lastValue[kLookupValueSize] = {};
  uint16_t codePage = 437;  // the table's text
  uint32_t recordCount = 0;  // the table's, as its header says
  uint32_t lastValueLength = 0;
  uint32_t useStamp = 0;
  // The check of the index's entries against their records, when their
  // keys can be told, and the record an entry names, read whole.
  std::unique_ptr<IndexEntryCheck> check;
  std::vector<uint8_t> record;
};

class KesCompositeXbase {
 public:
  KesCompositeXbase(XbaseHost& host, KesCompositeIndexReader& indexReader)
      : m_host(host), m_indexReader(indexReader) {}
  ~KesCompositeXbase();
  KesCompositeXbase(const KesCompositeXbase&) = delete;
  KesCompositeXbase& operator=(const KesCompositeXbase&) = delete;

  // Copies the start-up settings the engine reads ([Defaults]
  // CharFldWidthSize, IndExt, IgnoreU, AllowW, [Special] KXBHANDLES) and
  // the display width of logical fields.
  void CopyXbaseSettings(const XbaseSettings& settings);

  // ======== File slots and table opening (table_open.cpp) ========
  int mfopen(const std::string& path, int* slot, bool isNew, const char* alias);
  // The first free slot, or preferred when that one is free; -1 none.
  int AllocateFileSlot(int preferred = -1);
  void FreeFileSlot(int slot);
  void CloseFileSlot(int slot, bool free);
  void AbandonFileOpen(bool isNew);
  void ResetScope();
  int ReleaseFileHandle();
  int ReopenTableFile(int slot);
  int OpenMemoFile(int slot);
  int ReleaseFileHandles(int n);
  void ReopenIndexFiles();
  // 0x31 marks a table with an autoincrement field, 0x32 one with a
  // Varchar, Varbinary or Blob field.
  static bool IsVisualFoxProVersion(uint8_t version) { return version >= 0x30 && version <= 0x32; }
  static bool MemoFileExists(const std::string& path, const char* extension);
  // The memo file a slot's table uses, by the kind its open found (.FPT,
  // .SMT, .DBV or .DBT) and as it is spelt on disk; empty when the table
  // has no memo file open.
  std::string MemoFilePath(int slot) const;
  // Appends the files the engine reads: each slot's table, memo file and
  // index file, and the tables and indexes lookups have read.
  void ListFilesRead(std::vector<std::string>& out) const;
  // Deletes the fields of a slot (all of them, or those that are neither
  // duplicates nor calculated) together with every field that depends on
  // them, so that no calculation is left reading a field that is gone.
  void RemoveSlotFields(int slot, bool all);
  // Marks what RemoveSlotFields deletes (mark 0x20), so that a caller can
  // list it in the dependents dialog first, then delete or clear the marks.
  void MarkSlotFields(int slot, bool all);
  // Turns every mark 0x10 into 0x20 and spreads it to the duplicates, totals
  // and calculations that use a marked field. A marked link field of a
  // relation either takes the linked files' fields and users along
  // (followRelations) or, with reportLink, stops the marking: every mark is
  // cleared, the field is kept as the failing one and the answer is 3126.
  int PropagateFieldMarks(bool followRelations, bool reportLink);
  XbaseFileSlot* fileSlot(int slot) const {
    return slot >= 0 && slot < kFileSlots ? m_fileSlots[size_t(slot)] : nullptr;
  }
  // The slots up to the last one in use, in slot order (the unused among
  // them are null): the walk's per-record loops step over these, not over
  // all kFileSlots, so a report of one table does one step per record.
  struct SlotRange {
    XbaseFileSlot* const* first;
    XbaseFileSlot* const* last;
    XbaseFileSlot* const* begin() const { return first; }
    XbaseFileSlot* const* end() const { return last; }
  };
  SlotRange usedSlots() const { return {m_fileSlots.data(), m_fileSlots.data() + m_slotEnd}; }

  // ======== Record bytes and field values (field_values.cpp) ========
  // Reads length bytes of the slot's current record into buffer.
  int lmfrdata(int slot, uint8_t* buffer, uint32_t length);
  // The master's current record kept beside its entry in a work file, so
  // that a pass fetching records again in another order (a sort) reads no
  // table. The bytes kept (0: the record is too long to keep); the current
  // record into out, all zero when it is not in the buffer; and kept bytes
  // handed back as the master's record entry is fetched again (a first
  // byte 0 hands nothing back: the table is read).
  uint32_t KeptRecordLength() const;
  void KeepMasterRecord(uint8_t* out) const;
  void TakeKeptMasterRecord(uint32_t entry, const uint8_t* bytes);
  void lmfrdflds(int slot);
  // The fields of the pass of every open file, from the record each one
  // stands on, storing nothing first: a memo's insert of a field the run
  // does not carry reads the records the walk holds.
  void LoadPassValues();
  void StoreFileFieldValues(int tableSlot);
  // The fields each file slot's records are read into and the file fields
  // each table slot stores, in list order, for the host's stamp; null
  // when the host keeps no stamp.
  struct SlotFieldLists {
    uint64_t stamp = 0;
    Buckets<FieldRecord*, kFileSlots> read;
    Buckets<FieldRecord*, 256> stored;
  };
  const SlotFieldLists* slotFieldLists();
  void StoreChainFieldValues(int32_t chain);
  static int IsValidNumberText(const char* text);

  // ======== Memo segments (memo_segments.cpp) ========
  // The slot whose memo file the segment routines read.
  void SetMemoSlot(int slot) { m_memoSlot = slot; }
  // A segment's header: 0, or 1 when it cannot be read or its text runs
  // past the file's end.
  int ReadMemoSegmentHeader(int64_t position, int64_t* next, int64_t* end);
  // 0 at the segment that holds the position, 1 when the text ends before
  // it, kMemoChainDamaged when a segment of the chain cannot be read or
  // the chain does not end.
  static constexpr int kMemoChainDamaged = 2;
  int StartMemoSegments(MemoSegmentState* state, int64_t logical);
  int AdvanceMemoSegment(MemoSegmentState* state, int64_t logical);
  int SeekMemoSegment(MemoSegmentState* state, int64_t logical);

  // ======== Record cache of the look-ahead (record_cache.cpp) ========
  // The run's copies: one per field with its own value (0, or 1 when
  // memory is short), one per file slot.
  int AllocFieldCache(FieldRecord* field);
  void FreeFieldCaches();
  int AllocFileCache(int slot);
  void FreeFileCache(int slot);
  // Takes the snapshot of every slot's read state and current record, of
  // every field's values, total state and null marks, and of the pass
  // counters: 0, or 3172 when one is taken already. EndRecordCache puts
  // it all back: 0, or 3174 without a snapshot.
  int BeginRecordCache();
  int EndRecordCache();
  bool recordCacheTaken() const { return m_snapshotTaken; }
  // The walk's own slot words, kept while the records it read ahead are
  // delivered again, and put back before it reads on.
  void SaveWalkState();
  void RestoreWalkState();

  // ======== Key forms (key_forms.cpp) ========
  // YYYYMMDD (8 characters) as a Julian day number; 1 when no valid date.
  static int KeyTextToJulian(const char* text, double* result);
  // The YYYYMMDD text of a Julian day number (text holds 9 bytes).
  static int JulianToKeyText(double julian, char* text);
  static double DateTimeToJulian(int32_t day, double time);
  static void JulianToDateTime(double julian, int32_t* day, double* time);
  // The NTX text key of a number of width and decimals (text holds
  // width + 1 bytes); 1 when the number does not fit. The null number is 0.
  static int FormatTextKey(int width, int decimals, double value, char* text);
  // The NTX text key of a number (kind 4) or of a day number (any other
  // kind; the blank date is eight blanks).
  static int FormatLookupKey(int width, int decimals, uint32_t kind, const uint8_t* value,
                             char* text);
  // True when the number text a is greater than b.
  static bool CompareNumberTexts(const char* a, const char* b);
  // The key types (kKeyType* bits) an index of that kind, key length and
  // key type letter admits as a scope.
  static uint32_t AdmittedKeyTypes(uint32_t kind, int keyLength, char letter);
  // An entered scope number as the text key of an NTX numeric key of width
  // and decimals; 1 when it is no number or does not fit.
  static int FormatNumericScopeText(int width, int decimals, std::string& text);

  // ======== Relations and the scan tree (relations.cpp) ========
  int DefineRelation(int childSlot, int32_t linkField, const std::string& indexName, int kind,
                     uint8_t flags, int openOption, const std::string& tagName);
  void RestoreRelation(int slot, const std::string& indexName, uint8_t flags, uint32_t state);
  // The key index of a linked table: closed before it is built, opened
  // again afterwards and the link fitted to it by DefineRelation's rules
  // (0 or a status; a slot that fails keeps no index open).
  void CloseLinkIndex(int slot);
  int PrepareLinkKeyFromIndex(int slot);
  // The slot's key index made anew, empty, under its name by the alias
  // (link_key_index.cpp): false when the table cannot be opened or the
  // expression makes no key; the slot's index name is set either way.
  bool CreateLinkKeyIndexFile(int slot);
  void RemoveRelation(int slot);
  int ComputeRelationLevels();
  void BuildRelationTree();
  XbaseFileSlot* ScanParentOf(int slot) const;
  XbaseFileSlot* NextScanChild(XbaseFileSlot* previous, XbaseFileSlot* parent);
  void BeginRelationWalk() { m_walkDepth = -1; }
  XbaseFileSlot* NextRelationNode();
  XbaseFileSlot* FindRelationNode(int level);
  bool IsScanRelation(int slot) const;
  bool HasMatchLength(int slot) const;
  void MarkPartialKeyFiles();
  // The slot of the file a field belongs to; -1 for a field of no file.
  int LinkFieldSlot(const FieldRecord* field) const;
  // Gives the fields of a related file the marks they take from its link:
  // PREVIOUS, and "depends on a total" with the total the link waits for.
  // True when a field changed.
  bool PassLinkMarks(int slot);
  // The link of a lookup file read after the record's totals (its link is
  // a total or depends on one); null when the file is read by the walk.
  const FieldRecord* DeferredLookupLink(int slot) const;
  // Reads a deferred lookup file once per combination, after its link got
  // its value: 0 or the status that ends the fetch (3073 when no record
  // matches and the rule is not blank).
  int ReadDeferredLookup(int slot);
  // The nearest scan file or the master at or above a slot.
  int ScanAncestor(int slot) const;
  bool IsFieldValueFinal(const FieldRecord* field) const;

  // ======== Related-record lookup (related_lookup.cpp) ========
  int ReadRelatedRecord(int slot);
  int NextIndexRecord(int slot, bool sameKey);
  int NextRelatedRecord(int slot) { return NextIndexRecord(slot, true); }
  int FormatSlotTextKey(int slot, const FieldRecord* field, char* text) const;

  // ======== The record walk (record_walk.cpp) ========
  int ReadFileRecord(int slot);
  int mfrdnext(XbaseAbortCallback abort, void* context, int previousStatus);
  int ReadNextSelected(XbaseAbortCallback abort, void* context);
  // The 4-byte entries of the current combination, one per slot in use.
  int RecordNumberWords() const { return m_fileSlotCount; }
  void SaveRecordNumbers(uint32_t* list) const;
  void SaveRecordNumbersForSort(uint32_t* list) const { SaveRecordNumbers(list); }
  int ReadRecordCombination(const uint32_t* list, int previousStatus);
  void MarkRecordRejected();
  void RestoreFileScanFlags();
  void ClearScanLookupFailures();
  bool IsScanGroupStart(int slot) const;
  // The four lines of a link failure (3073, 3076, 3082): the status text,
  // the link field, the related file and the link's data as displayed.
  std::string LinkFailureText(const char* statusText, const std::string& data) const;
  const FieldRecord* FailedLinkField() const;
  // The file a pending status of the engine names: the table of a record
  // that could not be read (3079), the table or index of a lookup that
  // failed; empty when the status names none.
  std::string FailedFile(int status) const;
  // Why that file could not be read, when the system said (a table whose
  // read failed: "Input/output error"); empty otherwise, also for a table
  // shorter than its header says.
  std::string FailedReason(int status) const;
  // A new record fetch: no status is pending.
  void ForgetFailedFile() { m_failedFile.clear(); }
  // The status of the run's first lookup whose table or index could not
  // be opened or read (0 when none failed). It stays until the next run is
  // prepared, so that a lookup evaluated outside a record fetch (a
  // calculation of the first record's pre-pass, a page's calculation)
  // fails the run as one inside it does.
  int PendingLookupFailure() const { return m_lookupFailure; }
  void ClearLookupFailure() {
    m_lookupFailure = 0;
    m_lookupFailureFile.clear();
  }

  // ======== Run preparation and scope (run_files.cpp) ========
  int OpenXbaseRunFiles(const std::string& path, bool quiet, bool reuseSlot);
  int PrepareFilesForRun(bool position);
  void ResetFileReadState();
  int RewindMasterFile();
  int OpenMasterIndex(const std::string& name, int openOption, const std::string& tag);
  int AllocateScopeKeys();
  // Stores a scope bound: for record order the record number, else the
  // value as the master's key.
  void BuildScopeKey(const FieldRecord* field, bool isLow);
  // A date (datetime) bound as the master's key: YYYYMMDD text for text
  // keys, else the Julian day number; the blank date opens that end.
  void SetDateScopeKey(bool isEnd, int32_t day);
  void SetDateTimeScopeKey(bool isEnd, int32_t day, double time);
  void ReleaseRunBuffers();
  long recordsRead() const { return m_recordsRead; }
  long recordsSelected() const { return m_recordsSelected; }

  // ======== Lookups of other tables (lookup_cache.cpp) ========
  // A relative name (no ':', '\\' or '/') is taken from the master's folder.
  std::string CompleteLookupPath(const std::string& path) const;
  void CompleteLookupPaths(XbaseFileSlot& request) const;
  // One field of the first acceptable record of request's table whose
  // key in request's index is key: kind 0 a text, 4 a number (8-byte
  // double), 512 a date (day number, then its time for a datetime). 0 and
  // the value in result (8 bytes for a number, else the text and its
  // terminator; kLookupResultSize bytes), or 1. A key not found is an
  // answer; a table or index that cannot be opened or read also sets the
  // run's status, naming the file (FailedFile).

  int LookupFieldValue(const XbaseFileSlot& request, const std::string& fieldName, uint32_t kind,
                       const uint8_t* key, uint8_t* result);
  int AddLookupCacheEntry(const FieldRecord* field);
  int AddLookupCacheEntry();
  int FreeLookupCache();
  LookupCacheEntry* lookupCache() const { return m_lookupCache; }
  static bool OpenFileNoCase(CFile& file, const std::string& path, unsigned mode);

  // ======== Database container lookups (container.cpp) ========
  // The path of the container's table of that name (case ignored), or
  // false with an empty path.
  bool LookupDbcTablePath(const std::string& name, std::string* path);
  // The long name of a table's field, or an empty name.
  void ContainerFieldName(const std::string& tablePath, const std::string& physicalName,
                          std::string* name);

  // ---- Slots and files ----
  std::array<XbaseFileSlot*, kFileSlots> m_fileSlots{};
  int m_fileSlotCount = 0;
  // One past the highest slot in use (0 when none is).
  int m_slotEnd = 0;
  int m_currentSlot = -1;
  FieldRecord* m_firstSlotField = nullptr;
  // The report's field count when the open began: the fields after it
  // are the open's own (the table's and the dictionary's calculations).
  int m_fieldsBeforeOpen = 0;
  int m_openFiles = 0;
  int m_openFileLimit = 55 - 16;
  int32_t m_useCounter = 1;
  int m_failedSlot = -1;
  // The file of a lookup's failure and its status (FailedFile).
  std::string m_failedFile;
  int m_failedFileStatus = 0;
  // The run's first failed lookup (PendingLookupFailure) and its file.
  int m_lookupFailure = 0;
  std::string m_lookupFailureFile;
  // The system's errno when the last mfopen failed because the table file
  // did not open (EISDIR for a folder); 0 otherwise.
  int m_tableOpenError = 0;

  // ---- Settings copied at start-up ----
  int m_charFieldWidthSize = 1;
  std::string m_indexExt;
  int m_ignoreU = 0;
  int m_allowW = 1;
  int m_logicalWidth = 1;

  // ---- Scope of the master file ----
  uint32_t m_scopeStart = 1;
  uint32_t m_scopeEnd = kScopeEndAll;
  char m_masterKeyType = 0;
  int m_masterKeyLength = 0;
  std::string m_scopeLowKey, m_scopeHighKey;
  // The fields whose values bound the scope (positions; -1 none).
  int32_t m_scopeLowField = -1, m_scopeHighField = -1;

  // ---- Evaluation chains and read state ----
  // A chain is what a sibling group processes, in order, once its record
  // is read: a calculation (field >= 0) is evaluated, a lookup file
  // (slot >= 0) is read for its link's value. A calculation a lookup's
  // link needs comes before that lookup, a lookup whose columns a link
  // reads before that link. A first sibling's evaluationChain, and the
  // two below, number a chain of m_chains (-1: none); the steps of chain
  // n are m_chainSteps[m_chains[n].first .. m_chains[n].second).
  struct ChainStep {
    int32_t field = -1;
    int32_t slot = -1;
  };
  std::vector<ChainStep> m_chainSteps;
  std::vector<std::pair<uint32_t, uint32_t>> m_chains;
  int32_t m_masterChain = -1;
  int32_t m_recordChain = -1;
  // Builds every group's chain from the relations and the fields' codes.
  // Lookups whose link waits for the record's totals stay out of them.
  void BuildEvaluationChains();
  // Set while the values stored come from the blank record of a file in
  // a scan group of several files.
  bool m_blankGroup = false;
  XbaseAbortCallback m_abortCallback = nullptr;
  void* m_abortContext = nullptr;
  bool m_abortFlag = false;
  // Counts the combinations delivered, never reset: a deferred lookup is
  // read once for each.
  uint32_t m_combinationSerial = 0;

  // ---- The record walk ----
  bool m_readDeleted = false;      // deleted records are delivered
  bool m_readUndeleted = true;     // records not deleted are delivered
  bool m_softenFields = true;      // SoftenDBFields
  bool m_blankThroughFieldsOnly = true;  // BlankThruDBFieldsOnly
  XbaseFileSlot* m_currentNode = nullptr;
  bool m_walkStarted = false;
  long m_recordsRead = 0;
  long m_recordsSelected = 0;
  // Combinations the query tree rejected before they were complete, and
  // related records read (each search of a related file by its link).
  long m_recordsDroppedEarly = 0;
  long m_relatedReads = 0;
  // The lookup files in the order their links depend on each other.
  std::array<int8_t, kFileSlots> m_lookupOrder{};
  int m_lookupCount = 0;
  std::array<XbaseFileSlot*, kWalkDepth> m_walkStack{};
  int m_walkDepth = -1;
  // The shared record buffer: the longest record of all slots.
  uint32_t m_sharedRecordSize = 0;

  // ---- The record cache of the look-ahead ----
  std::vector<FieldCacheRecord> m_fieldCaches;
  bool m_snapshotTaken = false;
  SlotFieldLists m_slotFields;
  long m_savedRecordsRead = 0, m_savedRecordsSelected = 0;

  // ---- The check of index entries against their records ----
  // One for each slot whose index a run walks or searches and whose keys
  // can be told, made as the run is prepared.
  std::array<std::unique_ptr<IndexEntryCheck>, kFileSlots> m_entryChecks;
  // The indexes (path and tag) whose entries a run has counted.
  std::vector<std::string> m_countedIndexes;

  // ---- Lookups of other tables ----
  LookupCacheEntry* m_lookupCache = nullptr;
  // The tables and indexes lookups have read (the cache goes at a run's
  // end; these stay, the latest kLookupFilesKept of them).
  static constexpr size_t kLookupFilesKept = 100;
  std::vector<std::string> m_lookupFiles;
  void noteLookupFile(const std::string& path);
  uint32_t m_lookupCounter = 0;

  // ---- Tables whose code page cannot be read, each told once ----
  std::vector<std::string> m_unreadablePagesTold;
  void tellUnreadableCodePage(const std::string& path, uint8_t mark);
  // Set when a lookup finds no cache: the run's failure, shown as fatal 35.
  int m_lookupStatus = 0;

 private:
  int openTable(const std::string& path, int* slot, bool isNew, const char* alias);
  int readFieldDescriptors(int slot, bool dbase7, bool visualFoxPro);
  int typeField(FieldRecord* f, XbaseFileSlot* s, bool dbase7, bool visualFoxPro);
  int openSlotMemo(int slot);
  void deleteTableField(FieldRecord* f, uint32_t options);
  bool budgetFull();
  void closeTableFile(XbaseFileSlot* s);
  void closeMemoFile(XbaseFileSlot* s);
  bool readTable(XbaseFileSlot* s, int64_t position, uint8_t* out, uint32_t count);
  bool readTableBlocks(XbaseFileSlot* s, int64_t position, uint8_t* out, uint32_t count);
  int loadRecord(int slot);
  // count: the bytes the value takes (a Varchar's own length).
  void loadField(FieldRecord* f, XbaseFileSlot* s, const uint8_t* bytes, uint32_t count);
  void loadSlotFields(int slot, XbaseFileSlot* s);
  void setMemoPointer(FieldRecord* f, XbaseFileSlot* s, const uint8_t* bytes);
  void storeSlotValues(int slot, XbaseFileSlot* s);
  void pollAbort();
  void SaveFieldCache(FieldCacheRecord& record);
  void RestoreFieldCache(FieldCacheRecord& record);
  void SaveFileCache(int slot);
  void RestoreFileCache(int slot);
  void setEmpty(FieldRecord* f);
  int mapIndexOpenError() const;
  static constexpr int kLinkIndexNotOpened = -1;
  int openLinkIndex(XbaseFileSlot* s, const FieldRecord* link, const std::string& indexName, int openOption,
                    const std::string& tagName);
  int fillLookupEntry(LookupCacheEntry* e, const XbaseFileSlot& request, const std::string& fieldName,
                      uint32_t kind);
  int indexFailure(int slot);
  // Whether the entry of the slot's index may be used: the record it names
  // has the entry's key (the record loaded in the slot, or read for the
  // check) and, for an entry whose record the walk takes (named), no entry
  // named it since the walk began. 0, or 3107 for the slot's index.
  int checkEntry(int slot, const char* key, uint32_t record, bool named);
  // A search of the slot's index that found nothing (result of the seek):
  // the entries it stood between hold their records' keys, and the index
  // holds an entry for each record. 0, or the status of the run's end.
  int checkMissedSeek(int slot, int result);
  // Whether an index that missed a key holds as many entries as its table
  // has records, where its header says it holds one for each (neither
  // unique nor filtered): an index of a smaller or larger copy of the
  // table misses keys the table has. Counted once per index (by name) in
  // a run, only when a search misses. 0, or 1 with the index reader's
  // status saying why (IndexStatusInvalid: a stale or damaged index).
  int checkIndexCoversTable(IndexFile* index, const std::string& name, uint32_t records);
  // A lookup's table or index failed: the status, unless one is pending,
  // naming the file. Answers 1, the lookup's failure.
  int lookupFailure(int status, const std::string& file);
  bool buildLinkKey(int slot, XbaseFileSlot* s, const FieldRecord* link, bool* same, bool soften);
  // The report's text comparison of two keys over length bytes (a NUL
  // ends either): negative, 0 or positive.
  int compareKeyTexts(const void* a, const void* b, size_t length) const;
  // The file whose blank record a link carries to its lookup: the link's
  // own file, or for a calculation or total the file it belongs to unless
  // only a table's own fields carry it; -1 for none.
  int BlankParentSlot(const FieldRecord* link) const;
  int readChain(XbaseFileSlot* node);
  int readLookup(XbaseFileSlot* lookup);
  // Puts into the chain being built what the value of the field at that
  // position needs, then the field itself when it is a calculation (marks:
  // per field position and per slot, 1 while placing, 2 placed).
  void chainField(int32_t position, const XbaseFileSlot* group, std::vector<uint8_t>& fieldMarks,
                  std::array<uint8_t, kFileSlots>& slotMarks);
  void chainLookup(XbaseFileSlot* lookup, const XbaseFileSlot* group, std::vector<uint8_t>& fieldMarks,
                   std::array<uint8_t, kFileSlots>& slotMarks);
  int startGroup(XbaseFileSlot* node);
  int nextMasterRecord(XbaseFileSlot* master);
  void blankNode(XbaseFileSlot* node);
  bool scopeEnds(const uint8_t* key) const;
  void orderLookups();

  XbaseHost& m_host;
  KesCompositeIndexReader& m_indexReader;
  int m_memoSlot = -1;
};

}  // namespace kes
