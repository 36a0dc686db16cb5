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
**   record_cache.cpp   the per-file record of the record cache
**   container.cpp      the lookups in an open database container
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
#include <string>

#include "data/files/index_reader.h"
#include "data/xbase/file_slot.h"
#include "data/xbase/xbase_host.h"

namespace kes {

struct FieldRecord;

inline constexpr int kFileSlots = 100;
inline constexpr uint32_t kScopeEndAll = 0x7FFFFFFF;
// Table slot of the fields of the result table (stored with the master).
inline constexpr int kResultTableSlot = 252;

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
  int AllocateFileSlot();
  void FreeFileSlot(int slot);
  void CloseFileSlot(int slot, bool free);
  void AbandonFileOpen(bool isNew);
  void ResetScope();
  int ReleaseFileHandle();
  int ReopenTableFile(int slot);
  int OpenMemoFile(int slot);
  int ReleaseFileHandles(int n);
  void ReopenIndexFiles();
  static bool IsVisualFoxProVersion(uint8_t version) { return version == 0x30; }
  static bool MemoFileExists(const std::string& path, const char* extension);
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

  // ======== Record bytes and field values (field_values.cpp) ========
  // Reads length bytes of the slot's current record into buffer.
  int lmfrdata(int slot, uint8_t* buffer, uint32_t length);
  void lmfrdflds(int slot);
  void StoreFileFieldValues(int tableSlot);
  void StoreChainFieldValues(int32_t chain);
  static int IsValidNumberText(const char* text);

  // ======== Memo segments (memo_segments.cpp) ========
  // The slot whose memo file the segment routines read.
  void SetMemoSlot(int slot) { m_memoSlot = slot; }
  int ReadMemoSegmentHeader(int64_t position, int64_t* next, int64_t* end);
  int StartMemoSegments(MemoSegmentState* state, int64_t logical);
  int AdvanceMemoSegment(MemoSegmentState* state, int64_t logical);
  int SeekMemoSegment(MemoSegmentState* state, int64_t logical);

  // ======== Record cache of the look-ahead (record_cache.cpp) ========
  int AllocFileCache(int slot);
  void FreeFileCache(int slot);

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
  int m_currentSlot = -1;
  FieldRecord* m_firstSlotField = nullptr;
  int m_openFiles = 0;
  int m_openFileLimit = 55 - 16;
  int32_t m_useCounter = 1;
  int m_failedSlot = -1;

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

  // ---- Evaluation chains and read state ----
  int32_t m_masterChain = -1;
  int32_t m_recordChain = -1;
  // Set while the values stored come from the blank record of a file in
  // a scan group of several files.
  bool m_blankGroup = false;
  XbaseAbortCallback m_abortCallback = nullptr;
  void* m_abortContext = nullptr;
  bool m_abortFlag = false;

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
  int loadRecord(int slot);
  void loadField(FieldRecord* f, XbaseFileSlot* s, const uint8_t* bytes);
  void setMemoPointer(FieldRecord* f, XbaseFileSlot* s, const uint8_t* bytes);
  void storeSlotValues(int slot, XbaseFileSlot* s);
  void pollAbort();
  void setEmpty(FieldRecord* f);

  XbaseHost& m_host;
  KesCompositeIndexReader& m_indexReader;
  int m_memoSlot = -1;
};

}  // namespace kes
