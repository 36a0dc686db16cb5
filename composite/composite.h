/*
** CKesComposite: the report definition and data engine. Every field,
** table slot, evaluation list, run-time value, the selection criteria and
** the export-command slots of the report live here; the other subsystems
** reach it through the document, which answers the composite as its
** CompositeHost. One composite exists per document for
** the life of the process; New and Open empty and refill it.
**
** Invariants: a field's position in the field list is its identity; the
** by-index cache, when present, mirrors the list exactly (it is dropped
** whenever a field is added or removed); the reading-order list links
** only items of the stores and is rebuilt after any change.
*/
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "composite/compile_request.h"
#include "composite/composite_host.h"
#include "composite/data_access.h"
#include "composite/dependents_sink.h"
#include "composite/export_commands.h"
#include "composite/field_dictionary.h"
#include "composite/field_name_index.h"
#include "composite/field_pool.h"
#include "composite/memo_text.h"
#include "model/field_record.h"
#include "composite/work_file.h"
#include "data/files/index_reader.h"
#include "data/xbase/composite_xbase.h"
#include "composite/composite_xbase_host.h"
#include "composite/xbase_data_access.h"
#include "composite/xbase_memo_text.h"
#include "expr/expr_engine.h"
#include "expr/criteria_stream.h"
#include "expr/eval_context.h"
#include "platform/file.h"
#include "platform/process.h"

class QWidget;

namespace kes {

struct TableSlot;
struct ValueHeader;
struct UserFunctionRecord;
struct LibraryHandle;
struct LibraryDirectoryNode;
struct ChartEntry;
struct CriteriaClause;
class CKesComposite;
class RecordSorter;
class SortWatch;
struct SortCallbacks;

// How a field deletion is told to the holders of field positions.
using FieldDeletedHook = void (*)(CKesComposite& composite, int deletedIndex);
// The abort callback of a fetch: true when the user cancelled.
using FetchAbortCallback = bool (*)(CKesComposite& composite);

// Whether a value counts as true by its type (a condition's result, a
// band line's condition field): a logical true, a non-zero number, a date
// or time that is not blank, a text that is not all blanks.
bool ValueCountsAsTrue(const uint8_t* value, uint32_t type);
// The report run's group and totals step (phase 1 before a record, 2
// after its total-related evaluations, 0 with a total to accumulate):
// 0 or a status that ends the fetch.
using GroupStepHook = int (*)(CompositeHost& host, FieldRecord* total, int phase);
// The line of the run status dialog.
using PassStatusHook = void (*)(CompositeHost& host, const char* text);
// A labelled line of the run status dialog (label: a string id; a null
// text clears the line).
using RunStatusLineHook = void (*)(CompositeHost& host, int label, const char* text);
// The record-count line of the status bar after the data were read: two
// labels (string ids) with their values and a prefix id (0 none).
using RunStatusTextHook = void (*)(CompositeHost& host, int label1, int label2, const char* value1,
                                   const char* value2, int prefixId);
// The charts: a chart is handed a field's index at a band; whether a
// chart's series use a field; a chart's title.
using ChartAccumulateHook = void (*)(CKesComposite& composite, ChartEntry& chart, int field);
using ChartUsesFieldHook = bool (*)(const ChartEntry& chart, int field);
using ChartTitleHook = std::string (*)(const ChartEntry& chart);
// The roles a field plays in a chart's series (bits, 0 when it plays
// none), and the emptying of a chart's collected points.
enum ChartFieldRole : uint32_t {
  kChartRoleValue = 0x01,
  kChartRoleSubValue = 0x02,
  kChartRoleLabel = 0x04,
  kChartRoleSort = 0x08,
  kChartRoleSubLabel = 0x10,
  kChartRoleSubSort = 0x20,
};
inline constexpr uint32_t kChartRoleLabelOrSort = kChartRoleLabel | kChartRoleSort | kChartRoleSubLabel | kChartRoleSubSort;
using ChartFieldRolesHook = uint32_t (*)(const ChartEntry& chart, int field);
using ChartResetHook = void (*)(ChartEntry& chart);
// One clause as a line of the readable selection (the selection dialogs
// install it).
using ConditionTextHook = void (*)(CKesComposite& composite, const CriteriaClause& clause,
                                   std::string& line);

// One entry of the evaluation order's change log: a field whose level
// code changed, with the code it had.
struct LevelCodeChange {
  FieldRecord* field = nullptr;
  uint8_t oldCode = 0;
};

// One node of a level's pre-processed totals.
struct LevelTotal {
  FieldRecord* field = nullptr;
  uint16_t size = 0;
};

// One entry of the totals pre-pass's level table (index 0 the report
// level, 1-8 the sort levels).
struct LevelEntry {
  FieldRecord* sortField = nullptr;
  uint16_t sortDirection = 0;
  uint16_t sortSize = 0;
  FieldRecord* groupField = nullptr;
  uint16_t groupDirection = 0;
  uint16_t groupSize = 0;
  uint8_t skipGroupKey = 0;
  std::vector<LevelTotal> totals;
  int32_t firstRecord = 0;
  int32_t recordSize = 0;
  int32_t reservedAt = -1;
};
inline constexpr int kLevelEntries = 9;

// The Text File dialog's record.
// The Xbase master table's settings as the Master Table dialog and the
// engine exchange them. keyType and allowedTypes are kKeyType* bits.
struct MasterTableSettings {
  // Set by validation: 0 none, 1 table, 2 alias, 4 index, 8 start, 16 end.
  int32_t errorField = 0;
  std::string tablePath;
  std::string alias;
  std::string indexPath;  // empty: record-number order
  std::string startText, endText;
  FieldRecord* startParam = nullptr;
  FieldRecord* endParam = nullptr;
  std::string tag;
  uint32_t keyType = 0;
  int32_t allowedTypes = 0;
};

// An Xbase relation as the relation editor hands it to the engine.
struct RelationSettings {
  FieldRecord* linkField = nullptr;
  std::string tablePath;
  int32_t matchLength = 0;   // 0: the whole key
  uint8_t relationType = 0;  // 0 exact lookup, 1 approximate, 2 scan
  std::string indexPath;     // empty: a record-number link
  std::string tag;
  int32_t keyIndexFlag = 0;  // 1: a key index built from keyExpression
  std::string keyExpression;
  uint8_t failureAction = 0;  // 0 blank, 1 skip, 2 terminate
  std::string alias;
  // Set on a failure: 1 table, 2 index, 4 link field or type, 8 match
  // length, 16 alias.
  int32_t errorField = 0;
  int32_t relationSlot = 0;
  XbaseFileSlot* editedSlot = nullptr;
};

struct TextFileSettings {
  std::string path;
  std::string alias;
  int errorControl = 0;  // 1 the path, 2 the alias is at fault
  int charset = 1;       // 1 ANSI, else OEM
};
// Entries of the sort-and-group level table (eight levels and the null).
inline constexpr int kSortGroupLevels = 9;

class CKesComposite : public EvalContext {
 private:
  // First of the members: built before and destroyed after all others.
  ExprEngine m_expr{this};
  KesCompositeCriteria m_selection{&m_expr, this};

 public:
  explicit CKesComposite(CompositeHost* host);
  ~CKesComposite();
  CKesComposite(const CKesComposite&) = delete;
  CKesComposite& operator=(const CKesComposite&) = delete;

  // What the composite asks of its document; null for a bare engine.
  CompositeHost* host() const { return m_pHost; }

  // The expression engine and the record selection, both over this
  // composite as their evaluation context.
  ExprEngine& expr() { return m_expr; }
  const ExprEngine& expr() const { return m_expr; }
  KesCompositeCriteria& criteria() { return m_selection; }
  const KesCompositeCriteria& criteria() const { return m_selection; }

  // ---- The expression engine's evaluation context (composite_context.cpp;
  // the field, value-size, mark and status members below answer the rest) ----
  TableSlot* tableSlot(int slot) const override;
  std::string tableFilePath(int slot) const override;
  long tableRecordNumber(int slot) const override;
  std::string tableAlias(int slot) const override;
  bool tableRecordDeleted(int slot) const override;
  bool tableScanning(int slot) const override;
  long tableRecordCount(int slot) const override;
  int tableWriteTime(int slot, int64_t* seconds) const override;
  std::string scopeValueText(bool isEnd) override;
  int LookupTableValue(const TableLookupCall& call, uint8_t* result) override;
  std::string defaultIndexExtension() const override;
  int masterSlot() const override { return m_masterSlot; }
  std::span<FieldRecord* const> levelLists() const override { return m_levelLists; }
  const std::vector<uint8_t>& criteriaStream() const override { return m_criteria; }
  void setCriteriaChanged(bool changed) override;
  CollationSettings collation() const override;
  void setCollation(const CollationSettings& settings) override;
  CompareSwitches compareSwitches() const override;
  bool wideText() const override { return m_wideText; }
  const LocaleSettings* locale() const override;
  const KesDocDateText* dateText() const override;
  const KesDocTimeText* timeText() const override;
  char decimalChar() const override;
  int logicalWidth() const override;
  bool userSqlReport() const override;
  ReportCounters counters() const override;
  bool fromLibrary(std::string* path) const override;
  std::string reportPath() const override;
  int ReportDisplayName(char* buffer, size_t size) override;
  int32_t* criteriaDateSlot() override;
  void* userLibraryDocument() override { return m_pHost ? m_pHost->userLibraryDocument() : nullptr; }
  int status() const override { return m_nStatus; }
  SqlDialect& sqlDialect() override;

  // ---- The master scope and scan groups as the dialogs show them
  // (xbase_scope_text.cpp) ----
  // The scope's start (isEnd false) or end as text: style 0 without a
  // placeholder for an open end, 1 a placeholder framed by '<' and '>',
  // any other framed by the bytes 0xAE and 0xAF.
  void FormatScopeValue(std::string& out, bool isEnd, int style) const;
  // A date key as MMDDYYYY, empty for an open end.
  std::string DateScopeText(bool isEnd) const;
  // A datetime key as the document's date and time texts, empty for an
  // open end.
  std::string DateTimeScopeText(bool isEnd) const;
  // Rounds microseconds to the second, carrying into minutes and hours.
  static void RoundTimeToSecond(int* hour, int* minute, int* second, uint32_t* microseconds);
  // The first '.' of text becomes the document's decimal character.
  void LocalizeDecimalPoint(std::string& text) const;
  // The key expression of an index file (and tag): 0 or a status.
  int ReadIndexExpression(std::string& expression, const std::string& indexName, const std::string& tag);
  bool HasNoScanGroups() const;
  bool HasScanGroup(int slot) const;
  // The alias and slot of every file with a scan sibling, in slot order;
  // the position of slot in them, or -1.
  int ListScanGroupFiles(int slot, std::vector<std::string>& aliases, std::vector<int>& slots) const;
  // The slot's open-group bit now (current) or as copied before the read.
  uint32_t ScanGroupBit(int slot, bool current) const;
  // The "Scan Table" choices of a band line whose scan file is slot (0:
  // none): " (None)" and the alias of every file with a scan sibling. The
  // entry to select, or -1 with no entries when there are no scan groups.
  int ScanTableChoices(int slot, std::vector<std::string>& entries) const;

  // ---- The Xbase master table's settings and scope as the Master Table
  // dialog edits them (xbase_master_settings.cpp). Get when the dialog opens,
  // CheckXbaseKey for each index or tag chosen, Validate on OK, then
  // Cancel or Apply. Codes are engine statuses; Validate's failures name
  // the input at fault in settings.errorField ----
  void GetMasterTableSettings(MasterTableSettings& settings);
  bool MasterTableSettingsChanged(const MasterTableSettings& settings) const;
  // The key types the index (and tag) admits into *admitted (bit 0x10: it
  // is descending); *needTag 1 when a tag must be picked first (result 0).
  int CheckXbaseKey(const std::string& indexPath, const std::string& tag, int32_t* admitted, int* needTag);
  int ValidateMasterTableSettings(MasterTableSettings& settings);
  void CancelMasterTableSettings();
  // Stores what Validate checked; true when anything changed.
  bool ApplyMasterTableSettings(const MasterTableSettings& settings);
  // The scope as entered (empty: none), kept for the dialogs and the
  // report file; SetScopeText also takes the live parameter position as
  // the one last read.
  void FreeScopeTexts();
  const std::string& GetScopeText(bool isEnd) const { return m_scopeTexts[isEnd ? 1 : 0]; }
  int SetScopeText(const std::string& text, bool isEnd);
  // A record bound: a decimal integer and nothing but blanks after it.
  static int64_t ParseScopeRecordNumber(const std::string& text, bool* bad);
  // A numeric key bound; empty: the lowest key (start) or the highest.
  double ParseScopeNumber(const std::string& text, bool* bad, bool isEnd) const;
  // A date and time bound; a date alone is midnight for a start and
  // 23:59:59 for an end. 0, or 1 when the text is no date.
  int ParseScopeDateTime(const std::string& text, int32_t* day, double* time, bool isStart);

  // ---- Changing an Xbase relation (xbase_relation_edit.cpp): the
  // editor reads relation n (GetJoinDefinition, 0 or 1 without it),
  // checks its alias (CheckJoinAlias), tries the edit (EditRelation: 0
  // and *fieldsLost, or a status naming the input in settings.errorField, the
  // relation unchanged), then commits (TestJoin: true when anything
  // changed) or gives the edit up (EndJoinTest) ----
  int GetJoinDefinition(RelationSettings& settings, int relation) const;
  int CheckJoinAlias(RelationSettings& settings) const;
  int EditRelation(RelationSettings& settings, int relation, bool* fieldsLost);
  bool TestJoin(RelationSettings& settings);
  void EndJoinTest();
  // A new relation: the same checks as an edit, then the related table
  // opened into a new slot and related. 0 (settings.editedSlot the new
  // slot, relationSlot its number) or a status naming the input in
  // settings.errorField; on a failure the report is as it was.
  int AddRelation(RelationSettings& settings);
  // Deleting relation n: PrepareRelationDelete marks what goes with it
  // (the related table's fields, what uses them, and the relations that
  // hang on them with their fields), *lost telling whether fields the
  // dependents dialog lists are among them; then DeleteRelation removes
  // it all, or ClearDependencyMarks gives the delete up.
  int PrepareRelationDelete(int relation, int* lost, int* slot);
  void DeleteRelation(int slot);
  // Gives every file of the slot's scan group the terminate-when-empty
  // flag when one has it; the group's last slot.
  int NormalizeScanGroup(int slot);
  // A scan group: the scan files under one parent, in the order the walk
  // reads them. ScanGroupOf answers the group of a scan file (empty for
  // any other); SetScanGroupOrder puts a group's members in the order
  // given (the same members) and gives them all, or none, the
  // terminate-when-empty flag: true when anything changed.
  std::vector<XbaseFileSlot*> ScanGroupOf(int slot) const;
  bool SetScanGroupOrder(const std::vector<XbaseFileSlot*>& order, bool terminateWhenEmpty);

  // ---- The Xbase query tree (xbase_query_tree.cpp): the compiled
  // selection as AND and OR groups over clauses, each clause with the step
  // of the record walk from which its fields are known, so that the walk
  // drops a master record the selection rejects before reading on. The
  // full record test still runs on what the tree lets through ----
  struct QueryNode {
    uint32_t kind = 0;           // 0 clause, 1 AND group, 2 OR group
    int32_t result = 0;          // 0 not decided, 1 true, -1 false
    int32_t next = -1;           // next member of the same group
    uint32_t clauseOffset = 0;   // the operator's place in the tree
    uint32_t level = 0xFFFF;     // step from which a clause is decided
    int32_t child = -1;          // a group's first member, a clause's leaf
  };
  struct QueryLeaf {
    uint32_t waiting = 0;        // field values still missing
    int32_t firstField = -1;     // -1 known, -2 never known early
    int32_t secondField = -1;
    int32_t thirdField = -1;     // a range's high bound given as a field
    int32_t node = -1;
    int32_t sourceSlot = -1;     // what made the clause decidable: a slot
    int32_t sourceField = -1;    // or a field
  };
  // 0 (also without a selection), 1 when memory failed (no tree then).
  int BuildQueryTree();
  int ComputeQueryLevels();
  // After a file's record (slot) or a field (field) is known: 1 true, -1
  // false, 0 not yet.
  int EvaluateQuery(int slot, int field = -1);
  void ClearQueryResults();
  void FreeQueryTree();
  bool HasQueryTree() const { return m_queryRoot >= 0; }
  const std::vector<QueryNode>& queryNodes() const { return m_queryNodes; }
  const std::vector<QueryLeaf>& queryLeaves() const { return m_queryLeaves; }

  // The reader of index files, with its settings.
  KesCompositeIndexReader& indexReader() { return m_indexReader; }
  // The site's data dictionary, applied to the fields of attached tables.
  FieldDictionary& fieldDictionary() { return m_fieldDictionary; }
  // The Xbase edition's data engine.
  KesCompositeXbase& xbase() { return m_xbase; }
  const KesCompositeXbase& xbase() const { return m_xbase; }
  // A table field of an Xbase lookup file read after the record's totals:
  // the file's link, else null. Such a field takes its place in the
  // evaluation order after its link, and the fetch reads its file there.
  const FieldRecord* DeferredLookupLink(const FieldRecord* field) const;

  // ---- Field registry ----
  FieldRecord* NewFieldRecord(int ignored = 0);
  // While the scope lives, new records are taken in blocks of many, and
  // the calculations made from text (CreateCalcFromText) are translated
  // into SQL when it ends, many to one describe of the data source: a
  // script's calculations.
  class BulkFields {
   public:
    explicit BulkFields(CKesComposite& c) : m_c(c), m_pool(c.m_fieldPool) { ++c.m_bulkFields; }
    ~BulkFields() { m_c.EndBulkFields(); }
    BulkFields(const BulkFields&) = delete;
    BulkFields& operator=(const BulkFields&) = delete;

   private:
    CKesComposite& m_c;
    FieldRecordPool::Bulk m_pool;
  };
  BulkFields BulkFieldRecords() { return BulkFields(*this); }
  FieldRecord* FieldByIndex(uint32_t index) const override;
  int IndexOfField(const FieldRecord* field) const override;
  // The fields of a name, from the name index (field_name_index.h).
  std::span<const NamedField> FieldsNamed(std::string_view name, std::vector<NamedField>& scratch) override;
  std::span<const NamedField> FieldsNamed(std::string_view name);
  void BuildFieldIndex();
  void FreeFieldIndex();
  bool HasFieldIndex() const { return m_cacheBuilt; }
  FieldRecord* CreateDuplicateField(FieldRecord* original);
  void RefreshDuplicateNames();
  void FreeFieldCode(FieldRecord* field);
  int CountMarkedFields() const;
  void ClearFieldMarks(bool workList);
  void ClearFieldMarksOnly() override;
  // Deletes every field with the delete mark; true when the evaluation
  // order still holds (a cycle found afterwards is reported).
  void DeleteMarkedFields();
  // Deletes one field: options 0x2 skips all renumbering, 0x4 skips the
  // renumbering of linkedField.
  void DeleteField(FieldRecord* field, uint32_t options = 0);
  static void AdjustIndex(int32_t& index, int deleted);
  FieldRecord* firstField() const override { return m_pFieldList; }
  int fieldCount() const override { return m_fieldCount; }
  uint64_t fieldListChanges() const override { return m_fieldListChanges; }
  // The fields stepped over by the look-ups that walk the list (a field's
  // position, a position's field while the list has no index, an item's
  // place in the reading order): the work a caller's look-ups cost, for
  // the tests that check it stays linear.
  uint64_t fieldListSteps() const { return m_fieldListSteps; }
  std::vector<FieldRecord*>& workFields() { return m_workFields; }

  FieldDeletedHook m_pfnFieldDeleted = nullptr;

  // ---- Relations and the master-table change (relations.cpp) ----
  // The relation at a position 1-99 of BuildRelationOrder, or null.
  TableSlot* GetRelation(int position) const;
  int FindRelationByAlias(std::string_view alias) const;
  // The one-line and the sentence description: 0, or 1 without such a
  // relation. In the Xbase edition the one-line form is that of its
  // relations list, and the position a number of GetFileInRelationOrder.
  int DescribeRelation(int position, std::string& out);
  int DescribeRelationSentence(int position, std::string& out);
  // A relation's line or description as a window shows it: each tab (the
  // one before the no-match rule, the scan group's) a blank, runs of
  // blanks one blank, none at the end.
  static std::string RelationTextOnScreen(std::string text);
  // The Xbase edition's relations, numbered 1, 2, ...: the files of the
  // scan-tree walk below the master, then the lookup files in the order
  // their links depend on each other, then any other related file; null
  // past the last or above 99.
  XbaseFileSlot* GetFileInRelationOrder(int n) const;
  // The Xbase edition's dependency walk over compiled code
  // (xbase_dependencies.cpp): the code length (end included), the result's
  // type and dependency bits, the level (the slot whose record makes the
  // value final, 254 the page or run position, 255 no file) and the last
  // total-level field; it marks the field (self reference, lookup call,
  // option bits) and the user function (lookup call). Answers whether the
  // field has a second code (a total's condition).
  bool AnalyzeExpressionDependencies(CodeSpan code, int* length, uint32_t* resultBits, uint8_t* level,
                                     int* lastField, FieldRecord* field, UserFunctionRecord* function);
  // A slot's position among the file slots, kFileSlots when it is empty.
  int SlotPosition(int slot) const;
  // The nearest scan file at or above a position (the master for a file
  // reached through lookups only); the master and a file of no resolved
  // relation level answer their level byte.
  int ScanAncestorOfSlot(int position) const;
  // As ScanAncestorOfSlot, but the earliest previous sibling of that scan
  // file that hangs on the same link field: where its scan group starts.
  int ScanGroupStartOfSlot(int position) const;
  // The index part of an Xbase relation's texts: the tag (8 characters)
  // of a tag index, else the index file's base name in upper case.
  std::string RelationIndexText(const XbaseFileSlot& slot) const;
  // The Xbase edition's long description of relation n: 0, or 1 without
  // such a relation.
  int DescribeRelationText(int n, std::string& out);
  static void AppendNameHead(std::string& text, const FieldRecord* field);
  // The file name of a path in upper case (the Xbase edition without a
  // table or index extension).
  static std::string UpperFileName(std::string_view path);
  // Replacing a table: Begin (0 or 3121), Change for each path tried (0 or
  // the attach error; a failure leaves the old table), then Finish (0 or
  // 3126) or Restore.
  int BeginMasterChange();
  int ChangeMasterTable(int slot, const char* path, const char* statement = nullptr,
                        int option1 = 0, int option2 = 0);
  int FinishMasterChange(bool commit, int* result);
  void RestoreMasterTable();
  void RecheckAfterMasterChange();
  void RemoveTableFields(int slot, bool all);
  void CloseTableSlot(int slot, bool all);
  // The columns of a table just attached or replaced stand off the
  // layout (the new-field mark) until they are placed.
  void MarkColumnsOffLayout(int slot);
  FieldRecord* FindMatchingField(const FieldRecord* like) const;
  struct MasterChange {
    int slot = -1;
    bool changing = false;
    bool copied = false;
    bool prepared = false;
    bool memoInUse = false;
    std::string oldPath, oldAlias;
    uint32_t queryWords[2] = {0, 0};
  };
  MasterChange m_change;
  // Set while a template's statement is set up: like a master-table
  // change, it keeps the dictionary's calculations for every table out.
  bool m_templateSetup = false;
  // Held above 0 while a change is under way: no recompiling meanwhile.
  int m_recompileHold = 0;

  // ---- Qualified names and outside programs (dict_handover.cpp) ----
  // "ALIAS.NAME" (Xbase "ALIAS->NAME"), the name alone without a table;
  // with m_fullTableNames the table's name stands for the alias.
  std::string QualifiedFieldName(const FieldRecord* field) const;
  bool m_fullTableNames = false;
  // The table's file name in upper case without identifier quotes.
  std::string TableFileName(const TableSlot& slot) const;
  bool CreateDictTempFile();
  void AddDictLine(std::string_view text);
  // The hand-over of a table's columns (hollisk) or a calculation
  // (travenel): 1 when written and the program started, else 0.
  int DumpTableFields(int slot, std::string_view xbaseText);
  int DumpCalcDefinition(FieldRecord* field);
  bool StartDictProgram(std::string_view name);
  // The outside viewers: false when there was nothing to show, or after a
  // message when the program does not start.
  bool ShowFieldInViewer(const FieldRecord* field);
  bool ShowTableLinksViewer(std::string_view first, std::string_view second);
  const std::string& dictFile() const { return m_dictFile; }
  // The drives the report's data lives on, bit 0 for A: none unless the
  // source works on files (tables with drive letters come from stored
  // reports; this system's own paths have none).
  uint32_t DataDriveMask();
  // The record feed of the report wizard bridge.
  int BeginRecordFeed();
  int NextFeedRecord();
  int EndRecordFeed();
  bool IsRecordFeedActive() const { return m_recordFeedActive; }

  // ---- Memo text (memo_text.cpp) ----
  // Fills the value window of a memo: consumed cells dropped and the rest
  // filled; -1 reads the text through from its beginning without copying
  // (codes and inserts take effect) and leaves it at its beginning.
  // 0, 1 (read error) or 3121 (no memory for an insert).
  int FillMemoWindow(FieldRecord* field, uint8_t* value, int32_t consumed, bool attributes);
  // The report run's memo windows, as cells with their attributes. Fill:
  // the window from the beginning of the text, 0 or non-zero once the
  // failure was shown. Move: the window on by consumed cells and the rest
  // filled, 0 or the status to show. A text without a source (no memo
  // source, no text file, no text in memory) is held whole by its window.
  int FillRunMemoWindow(FieldRecord* field, uint8_t* value);
  // Bytes per cell of a field's memo window: a character and its style
  // where the field wraps its text, else the character alone.
  static int MemoCellBytes(const FieldRecord& field) { return (field.format & 0xF0) == 0x40 ? 2 : 1; }
  // The truth of a field's value (the current one or the previous one)
  // for a band line's condition, by the field's type: a memo is true when
  // its text is not blank (its window is filled from the text's start).
  bool IsValueTrue(FieldRecord* field, const uint8_t* value);
  int MoveRunMemoWindow(FieldRecord* field, uint8_t* value, int32_t consumed);
  // The window a field's value prints through: a memo's value is its
  // window; a long text given a window for the run (textWindow) has it
  // read that value (the current or the previous one), and a memo placed
  // again has its own read the text of the memo's window it is given;
  // any other value is itself.
  uint8_t* MemoWindowOf(FieldRecord* field, const uint8_t* value);
  int RefreshPreviousMemoWindows();
  // Every memo window's insert ends; the previous values' windows go back
  // to the start of their texts.
  void ResetMemoValues();
  int GetNextMemoChar();
  // 0 when the collected code was taken, 1 when it prints as text.
  int ProcessEmbeddedCode();
  // 0 when the collected name became the insert, 1 when it prints as
  // text, 3121 without memory.
  int InsertFieldValue(int terminator);
  // Mode 1 empties the read cache.
  int MemoCache(int mode);
  // The engine's memo filler.
  static int FillMemoForEngine(EvalContext& context, FieldRecord* field, uint8_t* value, int32_t consumed);
  // Where memo texts are read. Setting a source installs FillMemoWindow
  // as the engine's memo filler; null takes it out again (a window then
  // holds its whole text).
  void SetMemoSource(MemoTextSource* source);
  MemoTextSource* memoSource() const { return m_memoSource; }
  // The memo files' texts are ANSI already.
  bool m_memoTextsAnsi = false;
  // The value formatting of inserts, installed by the document (the text,
  // at most room - 1 characters; its length). Without it an insert is
  // empty.
  size_t (*m_pfnFormatInsertValue)(CKesComposite& composite, FieldRecord* field, char* out,
                                   size_t room) = nullptr;
  const MemoReadCache& memoCache() const { return m_memoCache; }
  // The attributes the last code set.
  int32_t m_memoTypeface = 0, m_memoPointSize = 0;
  uint8_t m_memoStyle = 0;

  // ---- Export-command slots (export_commands.cpp) ----
  struct ExportCommandView {
    int index = -1;
    int32_t value = 0;
    ExportCommand* slot = nullptr;
    const char* source = nullptr;
    uint16_t dataLength = 0;
    const uint8_t* data = nullptr;
  };
  bool HasExportCommands() const;
  // Whether every slot a new command could take holds one.
  bool ExportCommandsFull() const;
  void FreeExportCommands();
  // The slot of the name (an existing one kept as it is), or -1.
  int AddExportCommand(std::string_view name, std::string_view source);
  bool FirstExportCommand(ExportCommandView* out, bool all);
  bool NextExportCommand(ExportCommandView* out, bool all);
  const char* GetExportCommandText(int index) const;
  ExportCommand* GetExportCommand(int index) const;
  void SelectExportCommand();
  ExportCommand* CurrentExportCommand() const;
  // 100 + the slot whose name is the text up to its first tab (the text
  // is cut there), or 0.
  int FindExportCommandType(std::string& text) const;
  bool GetExportCommandRan() const { return m_exportCommandRan; }
  int RenameInExportCommands(std::string_view oldName, std::string_view newName);
  // The operations behind the plug-in callbacks: 0 or 1001-1005.
  int SetExportCommandFieldTypes(int index, uint32_t bits);
  int SetExportCommandRunFlags(int index, uint32_t flags);
  int FirstPluginField(char* table, char* name, char* text, int* position);
  int NextPluginField(char* table, char* name, char* text, int* position);
  int SelectPluginField(int index, const char* table, const char* name, int kind, bool append);
  int SetExportCommandOutputFile(int index, const char* text);
  // fromFile: the command line was read from a report file.
  int SetExportCommandLine(int index, const char* text, int showMode, bool fromFile);
  int SetExportCommandData(int index, int length, const void* bytes);
  int GetExportCommandData(int index, uint16_t* length, const void** data) const;
  int SetExportCommandValue(int index, int value, int mode);
  int RunExportCommand(int index);
  int GetPluginFieldPrompt(const char* table, const char* name, int position, char* text, int size);
  const std::vector<PluginSelection>& pluginSelection() const { return m_pluginSelection; }
  // Empties the reading order (the items stay where they are).
  void ClearReadingOrder() { m_readingHead = m_readingTail = nullptr; }

  // ---- Automatic totals and name clashes (auto_totals.cpp) ----
  // A total of type 0-6 over target, reset at level; null (after telling
  // the user) when no field or no unique name can be made.
  FieldRecord* CreateAutoTotal(int type, int level, FieldRecord* target);
  // The table slot a field's values come from (a duplicate's original's);
  // 253 when it comes from no table (a calculation, a total, a parameter).
  int TableSlotOfField(const FieldRecord* field) const;
  // Qualifies, in every expression, the names of older fields that the
  // new fields (of the slot; -1: those just read) share.
  void QualifyClashingNames(int slot);
  // A report's own field (calculation, total, parameter) named like an
  // earlier field of its table slot (-1: every slot) takes the first free
  // name of the form NAME_2, NAME_3, ...
  void MakeFieldNamesUnique(int slot);
  // The document's hook: renumbers the positions the document holds.
  static void RenumberFieldRefs(CKesComposite& composite, int deletedIndex);

  // ---- User-function declarations (user_function_compile.cpp) ----
  // Reads a declaration "NAME(N_A, C_B)": 0 with the name (at most 20
  // characters), the argument count (1 without arguments) and the
  // argument kinds, and the report's field list replaced by one field per
  // argument until EndUserFunctionCompile; or an error 1-9 with its
  // position in the text (-1 for none). ownId is the function's own id,
  // or -1 to skip the checks of the name against other functions.
  int ParseUserFunctionDeclaration(std::string_view declaration, std::string* name, int* argCount,
                                   int* errorPosition, int ownId, std::vector<uint8_t>* argKinds);
  // Frees the argument fields and gives the report its field list back.
  void EndUserFunctionCompile();
  bool compilingUserFunction() const { return m_udfCompile.active; }
  // Compiles a function from its declaration and body text: its name,
  // argument kinds, result kind and code. 0 or the error with its
  // position: *declarationError tells a declaration's error (1-9) from
  // the body's compile error. A function that fails keeps no code.
  int CompileUserFunction(UserFunctionRecord* function, int mode, int* errorPosition,
                          bool* declarationError = nullptr);

  // ---- Compile requests (compile_requests.cpp) ----
  // A calculation's name: 0 when usable (the edited field's own name in
  // any case always is), 44 when it is no name (a letter, then letters,
  // digits or '_') or a logical word, 45 when another field has it.
  int ValidateCalculationName(std::string_view name, const FieldRecord* edited);
  // 1 when the field at the position is a join key of a table (slots
  // 1-99: a key of its join pairs, in the Xbase edition its relation's
  // key) and the field's expression reads a column of that table.
  int CreatesCircularJoin(const FieldRecord* field, int position);
  // 0 when a join key of slots 1-99 is a memo or depends on the page or
  // record number (in the Xbase edition also a logical key), else 1.
  int JoinKeysUsable();
  // 1 unless the text is a letter followed by letters, digits or '_'
  // (ASCII classes).
  static int IsInvalidName(std::string_view text);
  // Clears the dependency marks (0x10, 0x20) of every field and every
  // user function.
  void ClearDependencyMarks();
  // The column of the report's own statement (slot 252) of the field's
  // name: not a duplicate, not a calculation; null when there is none.
  FieldRecord* FindNamedStatementField(const FieldRecord* like) const;
  // The user's library opened for a series of writes (created when
  // missing) and closed again: OpenUdfLibraryFile's codes.
  int OpenUserFunctionLibrary() { return OpenUdfLibraryFile(true); }
  void CloseUserFunctionLibrary() { CloseUdfLibrary(); }

  // ---- Compile requests: trial, commit, cancel (compile_edit.cpp) ----
  // Compiles the request's text and installs it on trial, checking the
  // whole report: 0 with the request open and *dependants the number of
  // calculations (or user functions) the change makes invalid, or an
  // error code of the compile message table (the report as it was).
  int CompileExpression(CompileRequest* request, int* dependants);
  // Installs the open edit; library write failures are shown in boxes
  // owned by owner.
  void CommitExpressionEdit(QWidget* owner, CompileRequest* request);
  // Puts the edited item back as it was before CompileExpression.
  void CancelExpressionEdit(CompileRequest* request);
  // Compiles the request into a scratch item without touching the report
  // (the expression editor's Verify): 0 or the error.
  int PrepareUserFunctionEdit(CompileRequest* request);
  // Re-compiles a calculation's text or a total's condition: 0; 1 when it
  // no longer compiles or changes type; 25 when the stored text would pass
  // 2,048 bytes; 24 without memory. With store the text is stored trimmed
  // and padded by the growth reserve and the code is replaced; without,
  // the field is only checked and stays as it was.
  int CompileFieldExpression(FieldRecord* field, int store);
  int CompileFunctionExpression(UserFunctionRecord* function, int store);
  const ExpressionEdit& openEdit() const { return m_edit; }

  // ---- The master source of the SQL edition (master_source.cpp) ----
  // The report's source is its master table or its own statement. A
  // change is begun (the new source attached on trial, the old one's
  // fields kept aside), then committed or cancelled; meanwhile a copy of
  // the master slot is held.
  // Fills the request from the master slot, or from the report's own
  // statement when it has one.
  void DescribeMasterSource(MasterSourceRequest* request) const;
  // Whether the request names the current source (ignoring case).
  bool IsMasterSourceUnchanged(const MasterSourceRequest* request) const;
  // 0 (attached, or nothing changed) or an engine status: 3124 / 3113 an
  // unusable or taken alias (status 2), 3121 no memory, the parse's or
  // the attach's status (status 1, the report as it was).
  int BeginMasterSourceChange(MasterSourceRequest* request);
  void CancelMasterSourceChange();
  // Installs the begun change: whether the source changed.
  bool CommitMasterSourceChange(const MasterSourceRequest* request);
  // Puts the saved copy back into the slot (join pairs, relation flags,
  // key words, columns).
  void RestoreTableSlot(int slot, const TableSlot& saved);
  void DropPendingStatement();

  // ---- User-function libraries (udf_library.cpp) ----
  // The text of a library operation's error code, in the composite's
  // message buffer: the library layer's error text and the name of the
  // function being written or deleted stand in the texts that name them.
  const char* UserFunctionLibraryError(int code);
  // Opens the user's library, denying others writing: 0 (open), 1 not a
  // function library, 2 changed since last read (for writing only), 4
  // cannot be created, 5 cannot be opened, 8 access denied, 9 none (for
  // reading only), -1 any other failure. For writing a missing library is
  // created.
  int OpenUdfLibraryFile(bool forWriting);
  // Opens the system library read-only: 0, or 1 when it is missing, not
  // openable or no function library.
  int OpenSystemUdfLibrary();
  // Closes the open library; closing the user's library records its state
  // as the last one read.
  void CloseUdfLibrary();
  // Loads one entry of the open library as a new function: 0, or 1 when it
  // is damaged or does not compile (keep: it stays without code, 0).
  int LoadUserFunction(const LibraryDirectoryNode* entry, bool system, bool keep);
  // Reloads every function of both libraries when the user's library
  // changed since it was last read: 0, the error of opening it, or 3 when
  // an entry could not be read.
  int SyncUserFunctions();
  // Writes a function into the open user library under its name; a
  // previous name of another spelling is a rename. 0 or 1.
  int SaveUserFunction(UserFunctionRecord* function, const char* previousName);
  // Deletes the function's entry from the open user library: 0 or 1.
  int DeleteUserFunctionEntry(const UserFunctionRecord* function);
  // Appends one record (type, 16-bit length, data) to the entry being
  // written: 0 or 1.
  int WriteUdfRecord(int type, size_t length, const void* data);
  // The state of the user's library file when it was last read or written.
  struct UdfFileState {
    bool known = false;
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
    int64_t size = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const UdfFileState&) const = default;
  };
  UdfFileState m_udfLibraryTime;
  LibraryHandle* m_udfLibrary = nullptr;
  bool m_udfLibraryIsSystem = false;
  // The function named in the texts of codes 6 and 7.
  std::string m_udfErrorName;
  // Set by LoadUserFunction when the library itself could not be read.
  bool m_udfReadFailed = false;
  // Loads the entries of the open library in passes: 0, or 3 when the
  // user's library could not be read.
  int loadUdfLibraryEntries(bool system);

  // ---- The selection as clause records (criteria_clauses.cpp) ----
  // 0 without a stream, else one more than its connectors.
  int CountCriteriaClauses() const;
  // Fills count clauses from the stream: 1, or 0 without a stream, when
  // a clause does not start with a field or its values text would pass
  // the clause's room.
  int DescribeCriteria(int count, CriteriaClause* clauses);
  // 1 when the clause is valid (an empty value under "equal to" or "not
  // equal to" makes it a null test); else 0 with the code (24 and 25 are
  // warnings) and the offset of the token at fault in the values text
  // (-1 before the values are read).
  int TestCriteriaClause(CriteriaClause* clause, int* code, int* position);
  // 1 when every clause and the parentheses are valid; else 0 with the
  // code and the clause index (21, unbalanced, at 0).
  int TestCriteria(int count, CriteriaClause* clauses, int* code, int* index);
  // Replaces the stream by the clauses: 1, or 0 with code -1 without
  // memory; *changed when the stream differs from the old one.
  int BuildCriteriaStream(int count, const CriteriaClause* clauses, int* code, bool* changed);
  size_t CriteriaStreamLength(int count, const CriteriaClause* clauses);
  // The readable selection: "Include all records where " and the clause
  // lines, one blank between them.
  size_t GetCriteriaTextLength() override;
  void GetCriteriaText(char* buffer, size_t size) override;
  ConditionTextHook m_pfnConditionText = nullptr;

  // ---- Evaluation order (evaluation_order.cpp) ----
  // Rebuilds the evaluation lists; the first field of a cycle, or null.
  FieldRecord* OrderByDependency();
  void ReportEvalOrderError(FieldRecord* field);
  // After the lists are rebuilt: the first field the run needs that no
  // list could take (a cycle, or a total over a total with Automatic
  // accumulation), or null.
  FieldRecord* FirstUnorderedNeededField();
  int EvaluableState(const FieldRecord* f, int32_t level, bool anyLevel, int32_t key,
                     const FieldRecord** blocker) const;
  // The fields by position and what waits on each, shared by the lists of
  // one ordering.
  struct OrderingWork;
  FieldRecord* BuildEvaluationList(OrderingWork& work, int32_t level, bool anyLevel, int32_t key);
  bool IsAtOrBelowLevel(int32_t level, const FieldRecord* field) const;
  int LowestTotalLevel() const override;
  // Spreads the 0x10 marks to every dependent (0x20 when done): 0, or
  // 3126 when a join key would go and the caller refuses that.
  int MarkDependents(bool cascadeJoins, bool refuseJoinKeys);
  int MarkDependentsChecked() { return MarkDependents(false, true); }
  int MarkDependentsFrom(bool flag) { return MarkDependents(flag, !flag); }
  int MarkDependentsQuiet() override { return MarkDependents(false, false); }
  // The first calculated field or total, not a duplicate and without mark
  // 0x10 or 0x20, whose code reads field index (current or previous
  // value); null when none.
  FieldRecord* FindCalcUsingField(int index) const override;
  // The same for a table: a column of the slot read, or the table named.
  FieldRecord* FindCalcUsingTable(int slot) const;
  void ReplaceFieldRefInCode(int32_t from, int32_t to);
  // Fill the open dependents dialog: 0 when out of memory, else 1.
  int WarnRemoval(const char* eventText);
  // True when WarnRemoval would list a field or user function: a change
  // that removes nothing the report uses needs no warning.
  bool HasDependentsToList() const;
  // The titles of the charts that plot, label or sort by a field marked
  // for removal (0x20), in the report's chart order.
  std::vector<std::string> ChartsUsingMarkedFields() const;
  // A master change begun (BeginMasterSourceChange): marks for the
  // dependents list what the commit removes (the fields set aside without
  // a column of the same name and type, and all that depends on them);
  // true when the list names any of them.
  bool MarkMasterChangeLosses();
  int WarnMustEdit(const char* name, const FieldRecord* field, const UserFunctionRecord* function);
  // While set, the propagation logs every change of a level code.
  std::vector<LevelCodeChange>* m_levelChangeLog = nullptr;
  // The field whose name 3126 shows.
  FieldRecord* m_blockingField = nullptr;

  // ---- Table slots (table_slots.cpp) ----
  int NewTableSlot();
  void FreeTableSlot(int slot);
  int AttachTable(const char* text, int* slot, bool newSlot, const char* statement, int option1,
                  bool useDefaultDatabase, int option2, const char* alias);
  void RemoveSlotColumns(bool freeSlot);
  void MakeTableAlias(const std::string& path, std::string& alias);
  static void MakeIdentifier(std::string& text);
  bool ApplyDefaultDatabase(std::string& path);
  static void ReplaceExtension(std::string& path, std::string_view extension);
  static void DemoteDateTimeToDate(FieldRecord* field);
  // pairs: field positions, parent key first, ended by -1.
  int SetRelationLinks(int slot, int type, uint8_t kindBits, const int32_t* pairs);
  void RemoveRelationLinks(int slot);
  void MarkJoinKeyFields(bool on);
  void RelinkField(FieldRecord* oldField, FieldRecord* newField);
  void ComputeJoinLevels();
  // Occupied slots 1-99 by their join level, then slot number (255 ends).
  void BuildRelationOrder(uint8_t table[100]) const;
  int OpenTextFileTable(const std::string& path, const std::string& tableName);
  int ParseTextFileBlocks();
  int AddTextBlockField(const std::string& name, int32_t start, int32_t limit);
  void MarkAllTextBlockReferences();
  void MarkTextBlockReferences(FieldRecord* field);
  void CloseTextFile();
  bool textFileHasBlocks() const { return m_textHasBlocks; }

  // ---- The Text File dialog's changes (text_file_table.cpp) ----
  // Fills the dialog's record from the attached file (none: empty path and
  // alias, character set 1).
  void GetTextFileSettings(TextFileSettings& record) const;
  // The alias proposed for a text file: made from the file's name without
  // its extension, changed at its end until no table uses it.
  std::string TextFileAlias(const std::string& path);
  // Prepares attaching, replacing, renaming or detaching: 0 or a status
  // (3124, 3113 with error control 2; the open's status with 1); *lost
  // counts the fields the change would remove.
  int AttachTextFile(TextFileSettings& record, int* lost);
  // Commits the prepared change; MarkTextFileFields undoes it.
  void ApplyTextFileAlias(TextFileSettings& record);
  void MarkTextFileFields();
  // A memo field on the layout or needed.
  bool HasActiveMemoField() const;
  bool textFileOpen() const { return m_textFile.IsOpen(); }
  // The text file's character set as a report stores it (1 ANSI, else OEM).
  int textFileCharset() const { return m_textFileCharset; }
  void SetTextFileCharset(int charset) { m_textFileCharset = charset; }

  // ---- The edition's data layer ----
  void SetDataAccess(DataAccess* access) { m_pDataAccess = access; }
  DataAccess& dataAccess() { return m_pDataAccess ? *m_pDataAccess : m_noDataAccess; }
  const DataAccess& dataAccess() const { return m_pDataAccess ? *m_pDataAccess : m_noDataAccess; }

  // ---- The run's field lists (run_lists.cpp) ----
  // What is done for each record walks lists made once a pass, not the
  // whole field list. A calculation that is neither a total, a memo, a
  // duplicate nor computed by the data source changes its value only when
  // it is evaluated: from then it waits in the pending lists for the next
  // saving of the previous values and the next storing of the values
  // (between changes both would copy it onto itself). Every other field is
  // walked each record. Where values change in ways the lists do not
  // follow (a pass's buffers made, the pass's values cleared, a snapshot
  // put back), the next saving and storing walk the whole field list.
  void noteValueWritten(FieldRecord* field) {
    uint8_t& bits = field->runMarks.bits;
    if (!(bits & kRunTracked) || !m_runLists.valid) return;
    if (!(bits & kRunSavePending)) m_runLists.savePending.push_back(field);
    if (!(bits & kRunStorePending)) m_runLists.storePending.push_back(field);
    bits |= kRunSavePending | kRunStorePending;
  }
  void noteAllValuesWritten() { m_runLists.wholeSave = m_runLists.wholeStore = true; }
  // Changes whenever the lists are made again (the data engine's lists
  // of a table's fields follow it); never 0.
  uint64_t runListsStamp() const { return m_runListsStamp; }
  // The totals that are no duplicate, in list order.
  const std::vector<FieldRecord*>& runTotals() { return runLists().totals; }

  // ---- Run-time values (run_values.cpp) ----
  void SavePreviousValues();
  void RefreshPreprocessedPrevious();
  void ResetFieldForPass(FieldRecord* field);
  bool EvaluateFieldForLevel(FieldRecord* field);
  // Evaluates again the per-record calculations that read a page counter
  // (storeFirst: each saved as its previous value before): true when there
  // are none.
  bool EvaluatePrePassLists(bool storeFirst = true);
  void EvaluateWithSwappedValues();
  int EvaluateFieldForInsert(FieldRecord* field);
  // Hands a record-level field (every one) the charts plot to the charts;
  // each reads the record before the current one.
  void FeedChartsWithField(FieldRecord* field);
  void FeedChartsAllFields();
  bool HasFlaggedField() const;
  void ResetDefinitionLists();
  void ClearDataModel();
  // Runs a calculated field's code into its value: 0 or the
  // interpreter's result (the first failure sets 3081).
  int EvaluateCalcField(FieldRecord* field);
  int32_t m_firstEvalError = 0;
  FieldRecord* m_failingField = nullptr;
  // The memo field whose text could not be read (status 3169 of a memo):
  // its file is named in the message.
  const FieldRecord* m_unreadableMemo = nullptr;
  bool m_accumulateTotals = false;
  // The pass sorts or selects groups by pre-processed totals.
  bool m_sortedTotals = false;
  bool m_chartPassActive = false;
  // A record was current in this report pass (the group step may feed
  // the charts), and the charts' collection is held.
  bool m_runHasData = false;
  bool m_chartHold = false;
  bool m_preprocessedChanged = false;
  bool m_preprocessedPass = false;
  GroupStepHook m_pfnGroupStep = nullptr;
  PassStatusHook m_pfnPassStatus = nullptr;
  ChartAccumulateHook m_pfnChartAccumulate = nullptr;
  ChartUsesFieldHook m_pfnChartUsesField = nullptr;
  ChartTitleHook m_pfnChartTitle = nullptr;
  ChartFieldRolesHook m_pfnChartFieldRoles = nullptr;
  ChartResetHook m_pfnChartReset = nullptr;

  // ---- The chart pre-pass (chart_pass.cpp) ----
  // Charts in the title or a group header collect their points in a pass
  // over the records before anything prints: 0 or an engine status.
  int RunChartDataPass();
  // The needed and keep-previous marks of the fields the charts read:
  // those of title and group-header charts; those of group-footer,
  // summary and record-band charts, then the header charts'.
  void MarkHeaderChartFields();
  void MarkChartFields();
  // Empties the series of the title and group-header charts (of the
  // group-footer and summary charts).
  void ResetHeaderCharts();
  void ResetFooterCharts();
  // Set once a chart pre-pass has started.
  bool m_chartPassStarted = false;
  // The dependents dialog's lists, installed by the dialog side.
  DependentsSink m_dependents;

  // ---- Work files and record fetch (record_fetch.cpp) ----
  int OpenRecordFile(std::string* path, bool readOnly);
  int OpenRecordFileForRead(std::string* path) { return OpenRecordFile(path, true); }
  void ResetRecordRange(bool closeTotals);
  void ResetRecordRangeAll() { ResetRecordRange(true); }
  int OpenRunData(bool restart);
  void ResetFetchState();
  int FetchNextRecord(FetchAbortCallback abort);
  // The report run's record: the pass's first (first) or its next, the
  // run's abort polled on the way. 0, 3075 at the end of the records, or
  // an engine status. In the Xbase edition a scan group that found
  // nothing under the terminate rule ends the records when its file
  // hangs on the master, and a pass with records starts its title with
  // the scans as they start; a lookup that failed since the record
  // before is the record's status.
  int FetchRunRecord(bool first);
  // The status of a failure the run met outside a record fetch and must
  // still end with (a lookup of the last page's or the summary's
  // calculations); 0 when none.
  int PendingRunFailure() const;
  int FetchRecord(FetchAbortCallback abort, int previousStatus, uint32_t position);
  int FetchFromQuery(FetchAbortCallback abort, int previousStatus) {
    return FetchRecord(abort, previousStatus, 0);
  }
  int FetchByPosition(const uint8_t* position, int previousStatus);
  // The 4-byte words the work files keep per record (word 0 the position).
  int PositionWords();
  // The bytes of a work-file entry: the words, then the row's kept bytes.
  uint32_t PositionEntrySize();
  int FetchForSort(FetchAbortCallback abort, uint32_t position, int previousStatus) {
    return FetchRecord(abort, previousStatus, position);
  }
  void GetRecordPosition(uint32_t* out) const { *out = m_recordPosition; }
  int NextTotalsRange(int32_t* first, int32_t* count);
  void ReportEngineError(int code);
  // The work file a status of its own names (the components, totals,
  // totals index and record cache files); null for any other status.
  const WorkFile* workFileOfStatus(int code) const;
  void ShowPassStatus(int kind);
  void DeleteWorkFiles();
  // Closes the totals file and deletes it when this composite made it.
  void DeleteTotalsFile();
  // Reads one group record of the totals file: 0, 1 end of file, 2 read
  // failure, 3 the deepest level's record with its range to follow.
  // level 255 reads the level from the record; intoKeys also puts the
  // sort and group values into their fields; *indexRead gets the level.
  int ReadLevelRecord(int level, bool intoKeys = false, int* indexRead = nullptr);
  void CloseTotalsFile();
  bool componentsOpen() const { return m_components.IsOpen(); }

  // ---- The record cache of the page look-ahead (look_ahead_cache.cpp) ----
  // On while a run fits its pages by reading ahead (set by the run
  // preparation; a SQL run's result is then made to fetch its rows again).
  bool m_recordCacheOn = false;
  // Takes the snapshot of the read position before records are read
  // ahead: the engine's files and fields, the pass counters, the places
  // in the work files. 0, 3172 (taken already) or 3173 (the record cache
  // file cannot be made). The records the walk reads ahead are kept in
  // the record cache file when no sorted record file is read.
  int BeginRecordCache();
  // Puts all of it back; the next fetches deliver the records read ahead
  // once more. 0 or 3174 (no snapshot).
  int EndRecordCache();
  // Forgets what was read ahead and removes the record cache file.
  void CloseRecordCache();
  long recordsRead() const override { return m_recordsRead; }
  long recordsAccepted() const { return m_recordsSelected; }
  bool abortLatched() const { return m_abortLatched; }
  // The level table of the pre-processed totals and its deepest index.
  std::array<LevelEntry, kLevelEntries> m_levelTable{};
  int m_deepestLevel = 0;
  // The totals file (written by the pre-pass) and whether this run made
  // the totals file and index.
  WorkFile m_totalsFile;
  std::string m_totalsFilePath;
  bool m_createdTotalsFile = false, m_createdTotalsIndex = false;
  // The level whose records clear the record-fetched flag.
  int m_fetchResetLevel = 0;

  // ---- Record sort (record_sort.cpp, document/record_sort.h) ----
  // Sorts the selected records by the key fields (null-terminated; a
  // direction nonzero is ascending) into the sort work file, whose name
  // goes to *fileName: 0, or 1 on failure or abort.
  int StartRecordSort(FieldRecord* const* keys, const int32_t* directions, std::string* fileName);
  // The sort shared by the record sort and the group sort: levelCount
  // position words per record, the output a temporary file with the
  // extension prefix; 0 or 1.
  int SortRecords(FieldRecord* const* keys, const int32_t* directions, std::string* output,
                  const SortCallbacks& callbacks, int levelCount, std::string_view prefix,
                  int mergeStatus);
  int BuildSortRecord(uint8_t* record, uint32_t room);
  bool WriteSortPosition(WorkFile& output, const uint8_t* record);
  // The sort under way (null between sorts).
  RecordSorter* sorter() const { return m_sorter; }
  SortWatch* m_sortWatch = nullptr;
  RunStatusLineHook m_pfnRunStatusLine = nullptr;

  // ---- The report run's record counters (run_counters.cpp) ----
  // They go to the run status dialog's three lines: records read,
  // selected, group totals read. A label of 0 leaves a line's label, -1
  // hides the line; a null value leaves its value.
  using StatusDialogHook = int (*)(CompositeHost& host, int caption, int label1, int label2, int label3,
                                   const char* value1, const char* value2, const char* value3);
  StatusDialogHook m_pfnUpdateStatusDialog = nullptr;
  RunStatusTextHook m_pfnRunStatusText = nullptr;
  void ResetRunCounters();
  // The counters and their texts cleared, nothing shown: a run begins
  // its own counts.
  void ClearRunCounts();
  void ResetSelectedCount();
  // Counts a selected record; shown only while the read count is shown.
  void CountSelectedRecord();
  // The progress and abort callback of a pass for every record read
  // (shown every tenth): true when the run must stop.
  bool ShowRecordsRead();
  void ResetGroupTotalsRead();
  void CountGroupTotalRead();
  void HideGroupTotalsCount();
  void ShowRunCounts();
  // Shows the current read and selected counts at once.
  void RefreshRunCounts();
  // The run status dialog titled for the chart pre-pass, with the counts.
  void ShowChartingPass();
  // The counts as the run's preparation left them, on the status line
  // (with the "LIMITED " marker under a row limit). A run whose records
  // the preparation did not read shows its own counts once they are
  // known: ShowRunEndCounts, after its last record.
  void ShowFinalCounts();
  void ShowRunEndCounts();
  long runSelected() const { return m_runSelected; }
  const char* readText() const { return m_readText; }
  const char* selectedText() const { return m_selectedText; }
  const char* groupTotalsText() const { return m_groupTotalsText; }

  // ---- Definition checks before a run (definition_checks.cpp) ----
  // 0 or the engine status code of the first check that fails; with show
  // a failure is told in a warning box owned by owner. Nothing of the
  // definition is changed by a check.
  int ValidateDefinition(QWidget* owner, bool show, const uint8_t* criteria, uint16_t length);
  int ValidateForRun(QWidget* owner, bool show);
  // Fills the sort-and-group level table (kSortGroupLevels field pointers,
  // a null ending them, and their directions): 1 with the code in the
  // status word, 0 when the levels depend on totals but none remain, -1
  // when the data source sorts, -2 when the report sorts the records.
  int PrepareSortGroupLevels(FieldRecord** levels, int32_t* directions);
  // The same for a run: remembers whether the report sorts its records.
  int PrepareLevelsAndStart(FieldRecord** levels, int32_t* directions);
  int NeedsSortedPass();
  // Whether the run fetches records again by position: a needed
  // pre-processed total is read in a pass before the printing one, and a
  // report that sorts its records reads them in the sorted order.
  bool RunFetchesRowsAgain();
  bool HasPreProcessedTotals() const;
  bool IsRunningTotalRelated(int index) const;
  int CheckPreProcessedLevels() const;
  bool CheckPreProcessedCombination() const;
  // A calculated field made from a name and an expression text, compiled
  // against the field list (or, with useList, against the list given);
  // null when it cannot be made (*parseError, when given, then holds the
  // compile error's code, 0 for no memory). Unless ordered, the evaluation
  // order is left for the caller to build once it has made all its fields.
  FieldRecord* CreateCalcFromText(std::string_view name, std::string_view text, bool useList,
                                  FieldRecord* list, bool ordered = true, int* parseError = nullptr);
  // Whether a change of the field forces the data to be read again (then
  // the data-changed flag is set).
  bool FieldChangeNeedsResort(FieldRecord* field);
  // The last level set-up asked for the report's own sort; the data must
  // be read again before the next run (a sort level depending on totals
  // is m_sortedByTotals, below).
  bool m_levelsAskedSort = false;
  bool m_dataChanged = false;
  // The open result set was made before the data last changed: the next
  // run makes it anew rather than reading it again.
  bool m_resultOutOfDate = false;
  // ---- The sort of the totals file's group records (group_sort.cpp) ----
  // Sorts the group records by the level table's sort and group keys
  // into the totals index: 0, 3188, or a status of PrepareFieldsForRun.
  int SortGroupRecords();
  // After the totals pass: the fields of the printing passes marked again
  // and given their buffers. 0, or 1 when memory is short.
  int PrepareFieldsForPrinting();
  // The sorter's callbacks over the totals file.
  int sortPassBegin();
  int sortPassReadRecord();
  int sortPassBuildKey(uint8_t* record, uint32_t room);
  int sortPassWritePositions(WorkFile& output, const uint8_t* record);
  void sortPassEnd();
  void CompileLevelCalcFields(FieldRecord* first);
  void CompileSortPassCalcFields();
  // Marks needed what the needed totals and calculations read, until
  // nothing changes; MarkTotalledSources: true when it marked a source.
  // Marks asked for again with nothing else changed (validation,
  // preparation and printing each ask) are set as the computation left
  // them, without it.
  void RecomputeDependencies();
  bool MarkTotalledSources();
  uint64_t dependencyComputations() const { return m_dependencyComputations; }
  // What one computation of the dependencies started from and what it
  // left: each field's marks and what else of it the computation reads,
  // and what it reads of the list, its code, the evaluation lists, the
  // related files' links and the engine.
  struct DependencyRecord {
    struct Before {
      FieldRecord* field;
      uint32_t kind;
      int32_t keepPrevious, linkedField;
      FieldRecord* nextInOrder;
      uint8_t flags;
      bool sqlEmpty;
      bool operator==(const Before&) const = default;
    };
    struct After {
      uint32_t kind;
      int32_t keepPrevious;
    };
    struct Context {
      uint64_t listChanges = 0, codeChanges = 0;
      std::vector<FieldRecord*> levels;
      std::vector<std::pair<int32_t, int32_t>> links;
      FieldRecord* work = nullptr;
      uint32_t workKind = 0;
      bool alwaysEngine = false;
      bool operator==(const Context&) const = default;
    };
    bool valid = false;
    Context context;
    std::vector<Before> before;
    std::vector<After> after;
    uint32_t workKindAfter = 0;
    bool memoPrevious = false;
  };
  void takeDependencyContext(DependencyRecord::Context& context) const;
  std::array<DependencyRecord, 2> m_dependencyRecords;
  size_t m_nextDependencyRecord = 0;
  DependencyRecord::Context m_dependencyContext;
  std::vector<DependencyRecord::Before> m_dependencyBefore;
  uint64_t m_dependencyComputations = 0;
  std::array<int32_t, kLevelEntries> m_groupSortPositions{};
  long m_groupTotalsRead = 0;

  // ---- Run preparation (run_preparation.cpp) ----
  // 0 ready to run, 1 refused after a message.
  int PrepareRun();
  // Compiles the record selection for a run: 0, or 1 after its message.
  int CompileRunSelection();
  // 0, or the status that stops the run.
  int PrepareReportData();
  // The data pass over the prepared records (pre-processed totals) and the
  // needed marks of the printing pass: 0 or the status that stops the run.
  int RefreshReportData();
  // Brings joins, totals and the fields' needed bits up to date before a
  // run, an edit or a save; full marks everything a run may need.
  int RefreshRunState(int first, int full);
  void ClearNeededMarks();
  void MarkReferencedFields(int full);
  // A needed long text prints through the memo filler, whose inserts may
  // name any column of the current record: every table column is then
  // marked needed, for the statement to carry (the SQL edition's rows hold
  // only the columns it selects; the Xbase edition reads an insert's
  // column from the record its file stands on).
  void MarkColumnsForInserts();
  void MarkSortFieldsNeeded();
  // Fields printed outside the record band keep their previous value.
  void MarkFieldsInUse();
  void MarkCriteriaFieldsFor(bool full);
  // The Xbase edition's preparation: the needed marks, the selection and
  // the pre-passes (sort, pre-processed totals) before a run. 0 ready, 1
  // refused after a message.
  void RefreshXbaseRunState(int full);
  int PrepareXbaseSelection();
  int RunXbasePrePasses();
  // The sort of the last run and whether its sorted record file stands.
  struct RunSortCopy {
    std::array<int32_t, 8> fields{-1, -1, -1, -1, -1, -1, -1, -1};
    std::array<int16_t, 8> directions{1, 1, 1, 1, 1, 1, 1, 1};
    // The group fields lead the run's sort where the sort does not.
    std::array<int32_t, 8> groups{-1, -1, -1, -1, -1, -1, -1, -1};
    bool sorted = false;
    bool any() const { return fields[0] != -1 || groups[0] != -1; }
  };
  RunSortCopy m_savedRunSort;

  // ---- Group levels and the totals file's group records (level_table.cpp) ----
  // Finishes the fields of a level (0-7, 254 page, 255 report) with the
  // last record of the finished group in place: 0.
  int EvaluateLevelFields(int level);
  void SwapLevelValues(int from);
  void ClearGroupBreaks();
  bool IsSortField(int index) const;
  bool IsGroupField(int index) const;
  bool IsTotalledField(int index) const;
  bool HasDuplicates(int index) const;
  // Group records of the totals file: 0 or 3201 (writing), 0 or 3200
  // (loading at the report run's group breaks).
  int WriteLevelRecord(int level);
  int ReserveLevelSpace(int level);
  int WriteBrokenLevels();
  int LoadBrokenLevels();
  // The step after a record's group detection in a printing pass: the
  // group records of the broken levels are read back (groups sorted or
  // selected by totals take theirs with their record ranges). 0 or 3200.
  int AfterGroupStep();
  int BufferedValueSize(const FieldRecord* field) const;
  // -1 on the first call after the counter restarts, else the level-table
  // index serving the shallowest group level with a pending break (-1
  // when none).
  int FirstFlaggedLevelValue();
  void RestartBrokenLevelCounter() { m_brokenLevelCalls = 0; }
  // For each group level, the level-table index serving it (-1: its group
  // field is a pre-processed total).
  std::array<int32_t, 8> m_groupLevelMap{1, 2, 3, 4, 5, 6, 7, 8};
  // The last pass read all records.
  bool m_endOfData = false;
  // Groups are sorted, or selected, by pre-processed totals.
  bool m_sortedByTotals = false, m_selectedByTotals = false;

  // ---- The data pass of pre-processed totals (data_pass.cpp) ----
  // Computes the pre-processed totals into the totals file, or takes the
  // file of the last pass while nothing changed: 0 or an engine status;
  // *followUp when the group records must be sorted next.
  int RunDataPass(FetchAbortCallback abort, bool* followUp);
  // The data pass and, when it asks for one, the group sort; a success
  // clears the data-changed flag: 0 or an engine status.
  int RefreshData(FetchAbortCallback abort);
  // The data must be read again before the next run: setting it deletes
  // the work files the runs keep (the totals file, the components file,
  // the totals index).
  void SetDataChanged(bool changed);
  bool dataChanged() const { return m_dataChanged; }

  // ---- Reading order ----
  int32_t GetReadingKey(const LayoutItem* item) const;
  void BuildReadingOrder(bool withBackLinks);
  void InsertReadingOrder(LayoutItem* item);
  // Links item at the end of the reading order, whatever its place.
  void AppendReadingOrder(LayoutItem* item) { linkAfter(item, m_readingTail, true); }
  void UnlinkReadingOrder(LayoutItem* item);
  void RelinkReadingOrderBack();
  LayoutItem* readingHead() const { return m_readingHead; }
  LayoutItem* readingTail() const { return m_readingTail; }
  // Takes a reading order linked elsewhere (a layout built in memory).
  void SetReadingOrder(LayoutItem* head, LayoutItem* tail) {
    m_readingHead = head;
    m_readingTail = tail;
  }

  // ---- Value sizes and buffers ----
  int GetValueSize(const FieldRecord* field) const override;
  int GetValueBufferSize(const FieldRecord* field) const override;
  void ClearFieldValue(FieldRecord* field);
  void ClearPassValues();
  int PrepareFieldsForRun();
  void ReleasePassBuffers(int n);
  void FreeValueBuffers();
  bool HasValue(const FieldRecord* field, const uint8_t* value) const;
  int AllocMemoBuffers(FieldRecord* field);
  void FreeMemoBuffers(FieldRecord* field) override;
  // A needed long text column (or a duplicate of one) gets the window it
  // prints through; 0, or 1 without memory.
  int allocTextWindow(FieldRecord* field);
  bool printsLongText(FieldRecord* field);
  void StoreFieldValue(FieldRecord* field);
  uint32_t passMask() const { return m_passMask; }
  // The longest string of the expression engine.
  int longestString() const override { return m_longestString; }
  void setLongestString(int n) override { m_longestString = n; }
  bool keepPreviousForAll() const { return m_keepPreviousAll; }
  void setKeepPreviousForAll(bool on) {
    if (on != m_keepPreviousAll) noteAllValuesWritten();
    m_keepPreviousAll = on;
  }

  // ---- Status codes ----
  // Text of an engine status code, or null for the silent codes. A
  // formatted text stays valid until the next call.
  const char* GetEngineErrorText(int code);
  // The same; insert fills the default text (the failing table's alias).
  const char* GetEngineErrorText(int code, std::string_view insert);
  void ShowEngineMessage(int code) override;
  void ShowEngineMessageFor(QWidget* owner, int code);
  static bool IsReportableStatus(int code);
  // Stores a status unless one is already pending.
  void SetStatusOnce(int code) {
    if (m_nStatus == 0) m_nStatus = code;
  }
  // The message of an Xbase run's preparation that failed: the pending
  // status naming its file (a damaged index), else "Insufficient memory".
  // The status is taken.
  void ShowXbasePreparationFailure();

  // ---- Member groups (defaults as constructed) ----
  // Run passes and modes.
  int m_passMode = 0;
  int m_sqlState = 0;
  int m_runMode = 0;  // 0 idle, 1 totals pre-pass, 2 chart data pass, 3 report run
  // The chart data pass and the report run read the pre-pass's totals.
  bool printingPass() const { return m_runMode == 2 || m_runMode == 3; }
  // Collation settings.
  int m_dataCharMode = 0;
  int m_comparisons = 0;   // 0 approximate, 1 identical
  int m_compareCase = 1;   // 0 distinct, 1 combined
  int m_collationMode2 = 0;
  int m_sortCase = 1;      // 0 distinct, 1 combined
  uint8_t m_hardSpace = 183;
  // Selection criteria: the token stream.
  std::vector<uint8_t> m_criteria;
  bool m_criteriaByEngine = true;
  std::string m_connectText;
  // The command line's N switch: sent as the connection's SID.
  std::string m_szSID;
  // Record sort.
  uint32_t m_sortPoolSize = 524288;
  // Record range of a run.
  int32_t m_firstRecord = -1, m_lastRecord = -1;
  int32_t m_rangeWords[4] = {0, 0, 0, 0};
  int32_t m_rangeField1 = -1, m_rangeField2 = -1;
  int m_dictionaryMode = 64;
  // Level and pass lists.
  FieldRecord* m_prePass1 = nullptr;
  FieldRecord* m_prePass2 = nullptr;
  std::array<FieldRecord*, 10> m_levelLists{};  // 0-7 groups, 8 page, 9 report
  // Query library state.
  int m_useQeConnect = 0, m_alwaysKes = 0;
  // Field registry.
  int m_masterSlot = 0;
  // Table slots: slot 0 the master table.
  std::array<TableSlot*, 100> m_slots{};
  std::array<TableSlot*, 100> m_sqlSlots{};
  int m_tableCount = 0;
  // Long text and memo.
  int m_longCharLimit = 0, m_longCharWrap = 0, m_memoLimit = 30, m_memoWrap = 1;
  // Counters.
  int m_nStatus = 0;
  long m_recordsRead = 0, m_recordsSelected = 0;
  // Export commands.
  std::array<ExportCommand*, 32> m_exportCommands{};
  // SQL settings.
  int m_alwaysSelect = 0, m_alwaysLocalLog = 0, m_testJoin = 0, m_useDefaultDatabase = 0;
  long m_queryTimeout = 0;
  int m_asciiEditor = 1, m_charRaw = 0;
  long m_resultRowLimit = 0;
  // Set when the row limit changed, or the sort under a limit: the data
  // read under the old limit is read again, not reused.
  bool m_limitedResult = false;
  // Expression engine.
  bool m_memoInUse = false;
  // User functions.
  bool m_loadUserLibrary = true;
  // Inserts of formatted status texts: the longest match length of index
  // lookups (3114), the master table's record count (3220), the field
  // named by a failed deletion or statement parse (3126, 3240).
  int m_longestMatch = 0;
  unsigned long m_masterRecordCount = 0;
  std::string m_statusName;
  // Xbase edition: wide-text switch of the data engine.
  bool m_wideText = false;
  // Xbase edition: the scope texts as entered, the parameter positions
  // last read (start, end), and what a validation holds until its cancel
  // or apply: the index opened on trial, the links of the master slot, the
  // changed flag and whether a new master table was attached.
  std::string m_scopeTexts[2];
  int32_t m_scopeReadFields[2] = {-1, -1};
  struct MasterSettingsEdit {
    IndexFile* pendingIndex = nullptr;
    XbaseSlotLinks links;
    bool linksSaved = false;
    bool changed = false;
    bool masterChangePending = false;
  };
  MasterSettingsEdit m_masterEdit;
  // The query tree: its nodes and leaves, the root (-1 none), the level
  // being computed or asked, whether the scan tree has scan groups.
  std::vector<QueryNode> m_queryNodes;
  std::vector<QueryLeaf> m_queryLeaves;
  int32_t m_queryRoot = -1;
  uint32_t m_queryLevel = 0;
  bool m_queryFailed = false;
  bool m_queryScanGroups = false;
  // The criteria tree the query tree was built over: asked only while
  // it is still the record test's.
  const uint8_t* m_queryStream = nullptr;
  size_t m_queryStreamSize = 0;
  int32_t parseQueryNode(const uint8_t** p, const uint8_t* end, const uint8_t* base);
  int32_t queryFieldId(const uint8_t* token) const;
  bool markQueryField(int32_t field, int32_t sourceSlot, int32_t sourceField);
  void markQueryFile(int slot);
  void markQueryChain(int32_t chain);
  int evaluateQueryNode(int32_t node);
  // The relation edit tried and not yet committed or given up.
  struct RelationEdit {
    int slot = -1;
    bool changed = false;
    bool pathChanged = false;
    bool lentSlot = false;  // the slot holds a table slot lent for the change
  };
  RelationEdit m_relationEdit;
  // A related file's table slot for the change of its table (false: none
  // could be made), and its return.
  bool lendTableSlot(const XbaseFileSlot& file);
  void returnLentTableSlot();
  void ClosePendingIndex();

 private:
  // After a change of the list: appended when a field was added at its
  // tail, else the positions after the change (or all) are new.
  void invalidateFieldIndex(bool appended = false);
  void deleteWholeFieldList();
  void noteDeletedField(FieldRecord* field, int position, uint32_t options);
  void freeField(FieldRecord* field);
  void linkAfter(LayoutItem* item, LayoutItem* after, bool withBackLinks);
  void writeEmptyValue(FieldRecord* field, bool restartMemo);
  // The marks of a field in the run's lists.
  enum : uint8_t { kRunTracked = 0x1, kRunSavePending = 0x2, kRunStorePending = 0x4 };
  struct RunFieldLists {
    bool valid = false;
    bool wholeSave = true, wholeStore = true;
    // Walked each record: every field not tracked (saved) and those of
    // them that are no duplicate (stored); the memo fields. Walked as a
    // level ends: the fields whose previous values may be swapped in
    // (table columns, pre-processed totals and calculations) and the
    // duplicates that are no memo.
    std::vector<FieldRecord*> saved, stored, memos, levelSwapped, duplicates;
    // The totals that are no duplicate.
    std::vector<FieldRecord*> totals;
    // The fields of the per-record evaluation list that may act in each
    // evaluation stage, in its order, for the pass's replayed totals.
    std::array<std::vector<FieldRecord*>, 3> stages;
    bool stagesMade = false, stagesReplayed = false;
    // Tracked fields changed since the last saving or storing.
    std::vector<FieldRecord*> savePending, storePending;
  };
  RunFieldLists& runLists() {
    if (!m_runLists.valid) buildRunLists();
    return m_runLists;
  }
  void buildRunLists();
  void invalidateRunLists();
  void buildStageLists(bool replayedTotals);
  // The stage (0 to 2) in which a field of the per-record evaluation list
  // acts, -1 none.
  int evaluationStageOf(const FieldRecord* f, bool replayedTotals) const;
  // A column of a table: no calculation, total or parameter.
  static bool isTableColumn(const FieldRecord* f);
  // The values of the current record stored (before the next is read).
  void storeRecordValues(bool first);

 public:
  // The empty value of a type that is not a memo: the null number, a false
  // logical, the blank date with a null time, an empty text. False for a
  // memo, whose window each engine resets in its own way.
  static bool WriteEmptyPlainValue(uint8_t* value, uint32_t type);

 private:
  // Clause records.
  template <class Visit>
  int walkValues(const CriteriaClause& clause, Visit visit);
  size_t writeCriteriaStream(int count, const CriteriaClause* clauses, uint8_t* out);
  int describedClauses(std::vector<CriteriaClause>& clauses);
  int runningTotalWarning(const FieldRecord* field, int index) const;
  int totalFilterRule(const FieldRecord* field, int index) const;
  void appendDateText(std::string& out, int32_t day) const;
  void appendTimeText(std::string& out, double time) const;
  // Compile requests.
  ExpressionEdit m_edit;
  bool isJoinKeyField(const FieldRecord* field, int position) const;
  // Whether a join key's type may not move from oldType to newType (the
  // SQL edition: never; the Xbase edition asks the field's relations).
  bool linkTypeChangeRefused(int position, uint32_t oldType, uint32_t newType) const;
  int compileFieldRequest(CompileRequest* request, int* dependants);
  int checkFieldTrial(CompileRequest* request, uint32_t resultKind);
  int failFieldTrial(CompileRequest* request, int error, int position);
  void undoFieldTrial();
  void commitFieldEdit(QWidget* owner, CompileRequest* request);
  int compileFunctionRequest(CompileRequest* request, int* dependants);
  void undoFunctionTrial();
  void commitFunctionEdit(QWidget* owner, CompileRequest* request);
  void showLibraryError(QWidget* owner, int code);
  // Evaluation order.
  bool propagateLevels(const uint8_t relationOrder[100]);
  bool referencesResolvedForOrder(const FieldRecord* field, const std::vector<uint8_t>& code) const;
  bool dependentsList(const char* heading, const FieldRecord* skipField,
                      const UserFunctionRecord* skipFunction);
  bool listedAsDependent(const FieldRecord* f, const FieldRecord* skipField) const;
  // Table slots.
  void replaceFieldEverywhere(int32_t from, int32_t to);
  int textFileChar();
  void deleteTextFields();
  // Record fetch.
  int fetchFromWorkFiles(FetchAbortCallback abort);
  // The stored words of the record FetchByPosition fetches again.
  const uint8_t* m_fetchReference = nullptr;
  int evaluateStage(int stage);
  bool pollAbort();
  // Export commands.
  bool pluginFieldPasses(const FieldRecord* field) const;
  void buildPluginFields();
  int startExportProgram(const ExportCommand& command);
  std::vector<PluginField> m_pluginFields;
  std::vector<PluginSelection> m_pluginSelection;
  bool m_hasPluginFields = false;
  size_t m_pluginCursor = 0;
  uint32_t m_pluginFieldFilter = 0;
  bool m_pluginFilterChar = false;
  int m_exportIterator = 0;
  bool m_exportCommandRan = false;
  std::unique_ptr<Process> m_exportProcess;
  // Memo text: the window being filled and the filler's buffers.
  struct MemoFillContext {
    FieldRecord* field = nullptr;
    ValueHeader* header = nullptr;
    uint8_t* value = nullptr;
    MemoTextSource* source = nullptr;
    const uint8_t* memory = nullptr;
    int64_t memorySize = 0;
    int64_t fileStart = 0;
    int64_t limit = -1;
    int32_t key1 = 0, key2 = 0;
    int used = 0, capacity = 0;
    bool attributes = false, scanOnly = false, ansi = false, error = false;
  };
  bool memoByte(int64_t p, uint8_t* out);
  // Where a memo field's text is read: a block of the text-file table in
  // the attached file, any other memo through the edition's memo source.
  MemoTextSource* memoSourceOf(FieldRecord* field);
  bool hasMemoText(FieldRecord* field, const uint8_t* value);
  void installMemoFiller();
  void emitMemoCell(uint8_t c);
  int fillMemoCells();
  void restartMemoText(FieldRecord* field, ValueHeader* h);
  size_t formatInsertText(FieldRecord* field, char* out, size_t room);
  bool valueEndsWithHardSpace(const FieldRecord* field) const;
  MemoFillContext m_memoFill;
  MemoReadCache m_memoCache;
  MemoTextSource* m_memoSource = nullptr;
  char m_memoCode[256] = {};
  int m_memoCodeLength = 0;
  char m_memoName[260] = {};
  int m_memoNameLength = 0;
  int32_t m_memoCodeAt = 0, m_memoNameAt = 0, m_memoTerminatorAt = 0;
  char m_insertText[512] = {};
  // Outside programs and their hand-over file.
  bool startOutsideProgram(std::unique_ptr<Process>& process, std::string_view name,
                           const std::vector<std::string>& args);
  // A viewer the user asked for (what: its name in the message): false,
  // after a message naming the program and why, when it does not start.
  bool startViewer(std::unique_ptr<Process>& process, std::string_view name, std::string_view what,
                   const std::vector<std::string>& args);
  bool closeDictFile();
  std::string tableFileName(std::string_view path) const;
  std::string tablePathOf(int slot) const;
  // The Xbase edition's second hand-over: the file's index, for bristane.
  void dumpIndexDefinition(const XbaseFileSlot& file, std::string_view text);
  std::string m_dictFile, m_dictText;
  std::unique_ptr<Process> m_dictProcess, m_fieldViewerProcess, m_linksViewerProcess;
  bool m_recordFeedActive = false;
  // The Xbase edition's relation texts.
  struct XbaseLink;
  XbaseLink xbaseLinkOf(const XbaseFileSlot& s) const;
  int describeXbaseRelation(int n, std::string& out);
  // The checks of a relation made before anything changes: the link
  // field (a scan on a total, the match length), then the index and the
  // key types.
  int checkRelationLink(RelationSettings& settings);
  int checkRelationIndex(RelationSettings& settings);
  // After a relation was added, deleted or reordered: levels, the scan
  // tree, the evaluation order and the partial-key marks made anew.
  void relinkRelations();
  // The master-table change.
  void restoreOldTable();
  void backToOldTable(int slot);
  std::unique_ptr<TableSlot> m_savedMaster;
  bool recompileField(FieldRecord* field);

  // The lookup built-ins' request, reused from call to call.
  XbaseFileSlot m_lookupRequest;
  std::string m_lookupField;
  KesCompositeIndexReader m_indexReader;
  CompositeXbaseHost m_xbaseHost{*this};
  KesCompositeXbase m_xbase{m_xbaseHost, m_indexReader};
  XbaseDataAccess m_xbaseAccess{*this};
  XbaseMemoText m_xbaseMemoText{m_xbase, m_indexReader};
  FieldDictionary m_fieldDictionary{*this};
  DataAccess* m_pDataAccess = nullptr;
  DataAccess m_noDataAccess;
  // Attach and text-file table.
  int m_attachSlot = -1;
  CFile m_textFile;
  std::string m_textFilePath, m_textTableName;
  bool m_textHasBlocks = false;
  // The attached file's character set (1 ANSI, else OEM) and a pending
  // change: 0 a first file, 1 replaced or renamed, 2 detached.
  int m_textFileCharset = 1;
  int m_textChangeKind = 0;
  bool m_textAliasOnly = false;
  std::string m_savedTextAlias, m_savedTextPath;
  TextFileMemoText m_textFileMemo{m_textFile, m_textFileCharset};
  bool isTextFileField(const FieldRecord* f, uint8_t table) const;
  bool openTextFileForRead(const std::string& path);
  int openTextFileOf(const TextFileSettings& record);
  int countTextFileLosses(int* lost);
  FieldRecord* m_firstTextField = nullptr;
  std::vector<uint8_t> m_textBuffer;
  int64_t m_textBufferStart = 0;
  size_t m_textBufferFill = 0;
  int64_t m_textPosition = 0;
  // Fetch state.
  WorkFile m_components;       // being read
  WorkFile m_componentsOut;    // being written in run mode 1
  WorkFile m_totalsIndex;
  std::string* m_componentsPath = nullptr;
  int m_lastFetchStatus = 0;
  bool m_previousSkipped = false;
  bool m_abortLatched = false;
  uint32_t m_recordPosition = 0;
  bool m_recordFetched = false;
  int32_t m_rangeRemaining = 0;
  FetchAbortCallback m_abortCallback = nullptr;
  // The record cache file: the entries (as in the components file) of the
  // records the walk read ahead; those from m_cacheRead to m_cacheEnd are
  // still to be delivered again. While they are, the walk's own state
  // waits in the engine (m_walkPending); a status that ended the walk
  // while it read ahead is answered once they are delivered.
  WorkFile m_recordCache;
  std::string m_recordCachePath;
  int64_t m_cacheRead = 0, m_cacheEnd = 0;
  bool m_cacheWalked = false, m_walkPending = false;
  int m_cacheEndStatus = 0, m_cacheFailedSlot = -1;
  // What the snapshot keeps besides the engine's part.
  struct FetchSnapshot {
    long recordsRead = 0, recordsSelected = 0;
    uint32_t recordPosition = 0;
    int lastFetchStatus = 0, status = 0;
    bool recordFetched = false, previousSkipped = false, chartPassActive = false, walkPending = false;
    int64_t components = 0, totalsFile = 0, totalsIndex = 0, cacheRead = 0;
    int32_t rangeRemaining = 0;
  } m_fetchSnapshot;
  bool writePositionEntry(WorkFile& file);
  int fetchCachedRecord();
  int resumeWalk();
  int keepReadAhead(int result);
  void resetRecordCache();
  // The components file this pass made, and its name for deletion.
  bool m_componentsMade = false;
  std::string m_madeComponentsPath;
  RecordSorter* m_sorter = nullptr;
  long m_runSelected = 0;
  long m_readShown = 0, m_selectedPending = 0;
  bool m_countRefresh = false, m_abortLatch = false;
  bool m_runEndCountsPending = false;
  char m_readText[11] = "          ", m_selectedText[11] = "          ", m_groupTotalsText[11] = "          ";
  void showStatus(int label1, int label2, int label3, const char* v1, const char* v2, const char* v3);
  // Group records: the calls since the broken-level counter restarted,
  // and the end of the totals file while outer records are reserved.
  int m_brokenLevelCalls = 0;
  int64_t m_totalsEnd = 0;

  // The run preparation's share: the criteria's fields marked with the
  // dependencies; whether the document's sort differs from the last run's;
  // a message of the string table through the host.
  void RecomputeRunDependencies();
  bool RunSortChanged() const;
  void ShowRunMessage(uint32_t id);
  CompositeHost* m_pHost;
  std::unique_ptr<SqlDialect> m_sqlDialect;
  FieldRecord* m_pFieldList = nullptr;
  FieldRecord* m_pFieldTail = nullptr;
  int m_fieldCount = 0;
  // The list's changes, those of them that are no field appended at its
  // tail (reshapes), and the fields by name; the records' memory.
  uint64_t m_fieldListChanges = 0;
  uint64_t m_fieldListReshapes = 0;
  FieldNameIndex m_nameIndex;
  FieldRecordPool m_fieldPool;
  // Open bulk scopes, and the calculations made in them that wait for
  // their SQL translation.
  int m_bulkFields = 0;
  std::vector<FieldRecord*> m_bulkSqlPending;
  void EndBulkFields();
  mutable uint64_t m_fieldListSteps = 0;
  // The fields by position, from the head of the list: a field appended
  // at the tail keeps every position and is taken in at the first look-up
  // past the end (so a chain of calculations, each reading the one made
  // before it, finds each in one step); any other change empties it.
  // m_cacheBuilt: it holds every field of the list.
  mutable std::vector<FieldRecord*> m_fieldCache;
  mutable bool m_cacheBuilt = false;
  // Takes in the fields past the end of m_fieldCache; false without
  // memory for them.
  bool extendFieldIndex() const;
  RunFieldLists m_runLists;
  uint64_t m_runListsStamp = 1;
  std::vector<FieldRecord*> m_workFields;
  LayoutItem* m_readingHead = nullptr;
  LayoutItem* m_readingTail = nullptr;
  uint32_t m_passMask = 0;
  int m_longestString = 8000;
  bool m_keepPreviousAll = false;
  // The report's field list while a user function's arguments stand in
  // for it.
  struct {
    bool active = false;
    FieldRecord* head = nullptr;
    FieldRecord* tail = nullptr;
    int count = 0;
    bool indexed = false;
  } m_udfCompile;
  std::string m_messageText;
};

}  // namespace kes
