/*
** CKesComposite: the report definition and data engine. Every field,
** table slot, evaluation list, run-time value, the selection criteria and
** the export-command slots of the report live here; the other subsystems
** reach it through the document. One composite exists per document for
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
#include <string>
#include <vector>

#include "document/field_record.h"
#include "data/files/index_reader.h"
#include "data/xbase/composite_xbase.h"
#include "expr/composite_expr.h"
#include "expr/criteria_stream.h"

class QWidget;

namespace kes {

class CKesDoc;
struct TableSlot;
struct ExportCommand;
class CKesComposite;

// How a field deletion is told to the holders of field positions.
using FieldDeletedHook = void (*)(CKesComposite& composite, int deletedIndex);

class CKesComposite : public KesCompositeExpr,
                      public KesCompositeIndexReader,
                      public KesCompositeCriteria,
                      public KesCompositeXbase {
 public:
  explicit CKesComposite(CKesDoc* doc);
  ~CKesComposite();
  CKesComposite(const CKesComposite&) = delete;
  CKesComposite& operator=(const CKesComposite&) = delete;

  CKesDoc* doc() const { return m_pDoc; }

  // ---- Field registry ----
  FieldRecord* NewFieldRecord(int ignored = 0);
  FieldRecord* FieldByIndex(uint32_t index) const;
  int IndexOfField(const FieldRecord* field) const;
  void BuildFieldIndex();
  void FreeFieldIndex();
  bool HasFieldIndex() const { return m_cacheBuilt; }
  FieldRecord* CreateDuplicateField(FieldRecord* original);
  void RefreshDuplicateNames();
  void FreeFieldCode(FieldRecord* field);
  int CountMarkedFields() const;
  void ClearFieldMarks(bool workList);
  void ClearFieldMarksOnly();
  // Deletes every field with the delete mark; true when the evaluation
  // order still holds (a cycle found afterwards is reported).
  void DeleteMarkedFields();
  // Deletes one field: options 0x2 skips all renumbering, 0x4 skips the
  // renumbering of linkedField.
  void DeleteField(FieldRecord* field, uint32_t options = 0);
  static void AdjustIndex(int32_t& index, int deleted);
  FieldRecord* firstField() const { return m_pFieldList; }
  int fieldCount() const { return m_fieldCount; }
  std::vector<FieldRecord*>& workFields() { return m_workFields; }

  FieldDeletedHook m_pfnFieldDeleted = nullptr;
  // The document's hook: renumbers the positions the document holds.
  static void RenumberFieldRefs(CKesComposite& composite, int deletedIndex);

  // ---- Evaluation order ----
  // The first calculated field or total, not a duplicate and without mark
  // 0x10 or 0x20, whose code reads field index (current or previous
  // value); null when none.
  FieldRecord* FindCalcUsingField(int index) const;

  // ---- Reading order ----
  int32_t GetReadingKey(const LayoutItem* item) const;
  void BuildReadingOrder(bool withBackLinks);
  void InsertReadingOrder(LayoutItem* item);
  void UnlinkReadingOrder(LayoutItem* item);
  void RelinkReadingOrderBack();
  LayoutItem* readingHead() const { return m_readingHead; }
  LayoutItem* readingTail() const { return m_readingTail; }

  // ---- Value sizes and buffers ----
  int GetValueSize(const FieldRecord* field) const;
  int GetValueBufferSize(const FieldRecord* field) const;
  void ClearFieldValue(FieldRecord* field);
  void ClearPassValues();
  int PrepareFieldsForRun();
  void ReleasePassBuffers(int n);
  void FreeValueBuffers();
  bool HasValue(const FieldRecord* field, const uint8_t* value) const;
  int AllocMemoBuffers(FieldRecord* field);
  void FreeMemoBuffers(FieldRecord* field);
  void StoreFieldValue(FieldRecord* field);
  uint32_t passMask() const { return m_passMask; }
  // The longest string of the expression engine.
  int longestString() const { return m_longestString; }
  void setLongestString(int n) { m_longestString = n; }
  bool keepPreviousForAll() const { return m_keepPreviousAll; }
  void setKeepPreviousForAll(bool on) { m_keepPreviousAll = on; }

  // ---- Status codes ----
  // Text of an engine status code, or null for the silent codes. A
  // formatted text stays valid until the next call.
  const char* GetEngineErrorText(int code);
  // The same; insert fills the default text (the failing table's alias).
  const char* GetEngineErrorText(int code, std::string_view insert);
  void ShowEngineMessage(int code);
  void ShowEngineMessageFor(QWidget* owner, int code);
  static bool IsReportableStatus(int code);
  // Stores a status unless one is already pending.
  void SetStatusOnce(int code) {
    if (m_nStatus == 0) m_nStatus = code;
  }

  // ---- Member groups (defaults as constructed) ----
  // Run passes and modes.
  int m_passMode = 0;
  int m_sqlState = 0;
  int m_runMode = 0;  // 0 idle, 1 totals pre-pass, 2 chart data pass, 3 report run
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
  // Number comparison.
  int m_floatCompTolerance = 3;
  double m_numericTolerance = 0.0;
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
  int m_longCharLimit = 0, m_longCharWrap = 0, m_memoLimit = 0, m_memoWrap = 0;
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
  // Expression engine.
  int m_highestBuiltin = 137;
  bool m_memoInUse = false;
  bool m_clearing = false;
  // User functions.
  bool m_loadUserLibrary = true;
  // Date order letters and separator.
  char m_dateOrder[3] = {0, 0, 0};
  char m_dateSeparator = 0;
  // Inserts of formatted status texts: the longest match length of index
  // lookups (3114), the master table's record count (3220), the field
  // named by a failed deletion or statement parse (3126, 3240).
  int m_longestMatch = 0;
  unsigned long m_masterRecordCount = 0;
  std::string m_statusName;
  // Xbase edition: wide-text switch of the data engine.
  bool m_wideText = false;

 private:
  void invalidateFieldIndex();
  void linkAfter(LayoutItem* item, LayoutItem* after, bool withBackLinks);

  CKesDoc* m_pDoc;
  FieldRecord* m_pFieldList = nullptr;
  FieldRecord* m_pFieldTail = nullptr;
  int m_fieldCount = 0;
  std::vector<FieldRecord*> m_fieldCache;
  bool m_cacheBuilt = false;
  std::vector<FieldRecord*> m_workFields;
  LayoutItem* m_readingHead = nullptr;
  LayoutItem* m_readingTail = nullptr;
  uint32_t m_passMask = 0;
  int m_longestString = 8000;
  bool m_keepPreviousAll = false;
  std::string m_messageText;
};

}  // namespace kes
