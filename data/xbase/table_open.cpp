// File slots, opening a table with its memo file, the table's fields, and
// the handle budget.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "data/files/memo_reader.h"
#include "data/xbase/composite_xbase.h"
#include "data/xbase/doc_xbase.h"
#include "data/files/plain_table.h"
#include "data/xbase/record_cache.h"
#include "model/field_record.h"
#include "platform/helpers.h"
#include "platform/bytes.h"
#include "platform/char_case.h"
#include "platform/codepage.h"
#include "platform/codepage_tables.h"
#include "platform/paths.h"
#include "resources/message_format.h"
#include "resources/strings.h"

namespace kes {

namespace {

// In a dBASE 7 table these bytes lie between the 32-byte header and the first field descriptor, so
// the descriptors start at offset 68 instead of 32. The first 32 of them hold the driver name that
// helps to choose the code page.
constexpr uint32_t kDbase7Extra = 36;
constexpr int kNoField = -1;  // typeField: the descriptor makes no field
// The hexadecimal digits of a Varbinary value kept at most (its first 127
// bytes): what a text field holds.
constexpr uint32_t kVarbinaryDigits = 254;

// Memo kinds: the file flag, the file's extension.
struct MemoKindEntry {
  uint32_t flag;
  const char* extension;
};
// The order matters: memoExtension takes the first entry whose flag is set, and the entry with
// flag 0 matches everything, so it must stay last.
constexpr MemoKindEntry kMemoKinds[] = {
    {kFileMemoFoxPro, ".FPT"},
    {kFileMemoSmt, ".SMT"},
    {kFileMemoDbv, ".DBV"},
    {kFileMemoDbase4, ".DBT"},
    {0, ".DBT"},
};

const char* memoExtension(uint32_t fileFlags) {
  for (const MemoKindEntry& k : kMemoKinds)
    if (k.flag == 0 || (fileFlags & k.flag)) return k.extension;
  return ".DBT";
}

std::string withExtension(const std::string& path, const char* extension) {
  return std::string(withoutExtension(path)) + extension;
}

// Opens path, or a file of the same name in another case beside it.
bool openNoCase(CFile& file, const std::string& path, unsigned mode) {
  if (file.Open(path, mode)) return true;
  std::string folder(folderPart(path));
  std::string found = findFileNoCase(folder.empty() ? "." : folder, fileNamePart(path));
  return !found.empty() && file.Open(found, mode);
}

// True only when all count bytes were read. A failed seek or read is printed to stderr; a file
// that merely ends too early gives false without a message.
bool readAt(CFile& file, int64_t position, uint8_t* out, uint32_t count, const char* routine) {
  if (!file.Seek(position)) {
    std::fprintf(stderr, "CFileException in %s, cause is %i\n", routine, int(file.cause()));
    return false;
  }
  int64_t n = file.Read(out, count);
  if (n < 0) std::fprintf(stderr, "CFileException in %s, cause is %i\n", routine, int(file.cause()));
  return n == int64_t(count);
}

}  // namespace

KesCompositeXbase::~KesCompositeXbase() {
  // The host may have gone: only the slots' own memory, the lookup cache
  // and the indexes (the reader outlives the engine) are released here.
  FreeLookupCache();
  for (XbaseFileSlot*& s : m_fileSlots) {
    if (!s) continue;
    if (s->index) m_indexReader.CloseIndex(s->index);
    delete s->recordCache;
    delete s;
    s = nullptr;
  }
}

bool KesCompositeXbase::OpenFileNoCase(CFile& file, const std::string& path, unsigned mode) {
  return openNoCase(file, path, mode);
}

void KesCompositeXbase::CopyXbaseSettings(const XbaseSettings& v) {
  m_charFieldWidthSize = v.charFieldWidthSize;
  m_indexExt = v.indexExt;
  m_ignoreU = v.ignoreU;
  m_allowW = v.allowW;
  // Sixteen of the handles asked for are left to the rest of the program. With the default of 55
  // the engine may hold 39 files open, tables, memo files and indexes counted together in
  // m_openFiles.
  m_openFileLimit = v.fileHandles - 16;
  m_logicalWidth = v.logicalWidth;
  m_softenFields = v.softenFields != 0;
  m_blankThroughFieldsOnly = v.blankThroughFieldsOnly != 0;
}

// ---- Slots ----

int KesCompositeXbase::AllocateFileSlot(int preferred) {
  // A preferred slot counts only when it is above 0, in range and empty; the loop then starts on
  // it and returns at once. Otherwise the lowest empty slot is taken, and -1 means none is left or
  // memory is short.
  const bool free = preferred > 0 && preferred < kFileSlots && !m_fileSlots[size_t(preferred)];
  for (int i = free ? preferred : 0; i < kFileSlots; ++i) {
    if (m_fileSlots[size_t(i)]) continue;
    XbaseFileSlot* s = new (std::nothrow) XbaseFileSlot;
    if (!s) return -1;
    m_fileSlots[size_t(i)] = s;
    s->number = i;
    ++m_fileSlotCount;
    // m_slotEnd stays one past the highest slot in use. FreeFileSlot lowers it again over the
    // empty slots at the end.
    m_slotEnd = std::max(m_slotEnd, i + 1);
    return i;
  }
  return -1;
}

// The slot's index must be closed before this: CloseFileSlot does so, and a slot just made by
// mfopen has not been given one. The table and memo files may still be open and are closed here.
void KesCompositeXbase::FreeFileSlot(int slot) {
  XbaseFileSlot* s = fileSlot(slot);
  if (!s) return;
  s->keyBuffer.reset();
  FreeFileCache(slot);
  closeTableFile(s);
  closeMemoFile(s);
  delete s;
  m_fileSlots[size_t(slot)] = nullptr;
  --m_fileSlotCount;
  while (m_slotEnd > 0 && !m_fileSlots[size_t(m_slotEnd - 1)]) --m_slotEnd;
}

// The test for an open file keeps m_openFiles exact however often this is called. The path stays
// in the slot, so ReopenTableFile can open the table again; the buffers are forgotten because they
// describe the closed file.
void KesCompositeXbase::closeTableFile(XbaseFileSlot* s) {
  if (!s->tableFile.IsOpen()) return;
  s->tableFile.Close();
  s->forgetBuffers();
  --m_openFiles;
}

void KesCompositeXbase::closeMemoFile(XbaseFileSlot* s) {
  if (!s->memoFile.IsOpen()) return;
  s->memoFile.Close();
  --m_openFiles;
}

// Only slot 0, the master table, has a scope. Its index pointer is set to null here, which keeps
// CloseFileSlot from closing and counting down the same index a second time.
void KesCompositeXbase::ResetScope() {
  if (XbaseFileSlot* m = fileSlot(0)) {
    if (m->index) {
      m_indexReader.CloseIndex(m->index);
      m->index = nullptr;
      --m_openFiles;
    }
    m->indexName.clear();
  }
  m_scopeLowKey.clear();
  m_scopeHighKey.clear();
  m_masterKeyType = 0;
  m_masterKeyLength = 0;
  m_scopeStart = 1;
  m_scopeEnd = kScopeEndAll;
}

// With free set, the slot goes and so do all its fields. Without it the emptied slot stays
// allocated, so that mfopen can open another table in it with isNew false, and its duplicates and
// calculations are not marked directly.
void KesCompositeXbase::CloseFileSlot(int slot, bool free) {
  XbaseFileSlot* s = fileSlot(slot);
  if (!s) return;
  if (slot == 0) ResetScope();
  closeTableFile(s);
  closeMemoFile(s);
  if (s->index) {
    m_indexReader.CloseIndex(s->index);
    s->index = nullptr;
    --m_openFiles;
  }
  s->indexName.clear();
  s->path.clear();
  if (free) FreeFileSlot(slot);
  RemoveSlotFields(slot, free);
}

// Deletes a field of a table with the value buffers a run gave it.
void KesCompositeXbase::deleteTableField(FieldRecord* f, uint32_t options) {
  // A duplicate's buffers are not freed through it; only its pointers are cleared. Memo buffers go
  // back through the host, the others to the process heap.
  if (!f->isDuplicate()) {
    if (f->isMemo()) {
      m_host.FreeMemoBuffers(f);
    } else {
      processHeapFree(f->value);
      processHeapFree(f->previousValue);
    }
  }
  // Cleared before the host deletes the field, so that no pointer to freed memory is left in the
  // record it receives.
  f->value = f->previousValue = nullptr;
  m_host.DeleteField(f, options);
}

// Even with all false, a duplicate or calculation can end up marked: the propagation reaches it
// when it depends on one of the fields marked here.
void KesCompositeXbase::MarkSlotFields(int slot, bool all) {
  for (FieldRecord* f = m_host.firstField(); f; f = f->nextInList)
    if (f->fileSlot == slot && (all || !(f->kind & (kKindDuplicate | kKindCalculated))))
      f->kind |= kKindWorkMark;
  PropagateFieldMarks(false, false);
}

void KesCompositeXbase::RemoveSlotFields(int slot, bool all) {
  // All marking is finished before the first deletion, because links between fields are positions
  // in the list and a deletion would shift them.
  MarkSlotFields(slot, all);
  FieldRecord* f = m_host.firstField();
  while (f) {
    FieldRecord* next = f->nextInList;
    if (f->kind & kKindDeleteMark) deleteTableField(f, 0);
    f = next;
  }
}

// Spreads removal from the marked fields to all that depend on them. kKindWorkMark means still to
// be followed, kKindDeleteMark followed and doomed. Returns 0, or 3126 when a relation stands in
// the way and the caller asked to be told.
int KesCompositeXbase::PropagateFieldMarks(bool followRelations, bool reportLink) {
  auto mark = [](FieldRecord* f) {
    if (!(f->kind & (kKindWorkMark | kKindDeleteMark))) f->kind |= kKindWorkMark;
  };
  // Passes repeat because a dependent may stand earlier in the list. If field 3 is used by
  // calculation 5, and that by calculation 2, the first pass follows 3 and 5, the second follows
  // 2, and the third finds no work mark and ends.
  for (bool found = true; found;) {
    found = false;
    int i = 0;
    for (FieldRecord* f = m_host.firstField(); f; f = f->nextInList, ++i) {
      if (!(f->kind & kKindWorkMark)) continue;
      found = true;
      f->kind = (f->kind & ~uint32_t(kKindWorkMark)) | kKindDeleteMark;
      // Slot 0 is left out, since it is the master and no field links to it. A slot is affected
      // when its linkField is the position of the doomed field.
      for (int s = 1; s < kFileSlots; ++s) {
        XbaseFileSlot* linked = fileSlot(s);
        if (!linked || linked->linkField != i) continue;
        // Following relations dooms the linked table's own fields and the calculations that read
        // its columns. The search skips marked fields, so marking each result moves it on to the
        // next.
        if (followRelations) {
          while (FieldRecord* user = m_host.FindCalcUsingTable(s)) user->kind |= kKindWorkMark;
          for (FieldRecord* g = m_host.firstField(); g; g = g->nextInList)
            if (g->fileSlot == s) mark(g);
        } else if (reportLink) {
          // The marks are taken off again before giving up, so that a refused removal leaves no
          // field half marked.
          m_host.ClearFieldMarksOnly();
          m_host.SetBlockingField(f);
          return 3126;
        }
      }
      // Duplicates and totals name their source by position, so i must still be the true position
      // here. Calculations are found by the host, one at a time, until none that reads the field
      // is left unmarked.
      for (FieldRecord* g = m_host.firstField(); g; g = g->nextInList)
        if ((g->isDuplicate() || g->isTotal()) && g->linkedField == i) mark(g);
      while (FieldRecord* user = m_host.FindCalcUsingField(i)) user->kind |= kKindWorkMark;
    }
  }
  return 0;
}

// Undoes a failed mfopen. A new slot is freed; a slot that existed before stays allocated with its
// files closed.
void KesCompositeXbase::AbandonFileOpen(bool isNew) {
  int slot = m_currentSlot;
  if (XbaseFileSlot* s = fileSlot(slot)) {
    closeTableFile(s);
    closeMemoFile(s);
  }
  // The fields made for this open stand at the end of the list.
  FieldRecord* f = m_firstSlotField;
  // Renumbering is skipped with option 0x2: these fields were appended last, so no earlier field
  // changes its position.
  while (f) {
    FieldRecord* next = f->nextInList;
    if (f->fileSlot == slot) deleteTableField(f, 0x2);
    f = next;
  }
  // The calculations the data dictionary added for the table go too.
  f = m_host.firstField();
  // Steps over the fields that existed before the open, so that dictionary calculations belonging
  // to other tables are kept.
  for (int i = 0; f && i < m_fieldsBeforeOpen; ++i) f = f->nextInList;
  while (f) {
    FieldRecord* next = f->nextInList;
    if (f->isCalculated() && (f->options2 & kOpt2TableCalc)) deleteTableField(f, 0x2);
    f = next;
  }
  m_firstSlotField = nullptr;
  if (isNew) FreeFileSlot(slot);
}

// ---- Opening ----

bool KesCompositeXbase::budgetFull() { return m_openFiles >= m_openFileLimit && ReleaseFileHandle() != 0; }

// A table whose code page cannot be read is read all the same, its
// letters above 127 as replacement marks: the user is told, once a table.
void KesCompositeXbase::tellUnreadableCodePage(const std::string& path, uint8_t mark) {
  // Paths are compared in upper case, so the same table named in another case does not bring the
  // notice twice.
  const std::string name = toUpperAscii(path);
  if (std::find(m_unreadablePagesTold.begin(), m_unreadablePagesTold.end(), name) != m_unreadablePagesTold.end())
    return;
  m_unreadablePagesTold.push_back(name);
  m_host.ShowNotice(formatMessageText(resourceString(kStrUnreadableCodePage), {path, unsigned(mark)}));
}

int KesCompositeXbase::mfopen(const std::string& path, int* slot, bool isNew, const char* alias) {
  m_tableOpenError = 0;
  int usable = std::min(m_openFileLimit - 1, kFileSlots);
  // A slot being opened again is already in m_fileSlotCount and must not count against itself.
  // With 38 usable slots all taken, opening one of them again counts 37 and passes, while a new
  // table gets 3094.
  int inUse = m_fileSlotCount - (!isNew && fileSlot(*slot) ? 1 : 0);
  // budgetFull is more than a test: at the limit it closes a file to make room and answers true
  // only when that did not work.
  if (inUse >= usable || budgetFull()) return 3094;
  int n = *slot;
  if (isNew) {
    n = AllocateFileSlot();
    if (n < 0) return 3121;
    *slot = n;
  } else if (!fileSlot(n)) {
    return 3091;
  }
  // These three values are what AbandonFileOpen needs to undo the open, so they must be set before
  // openTable can fail.
  m_currentSlot = n;
  m_firstSlotField = nullptr;
  m_fieldsBeforeOpen = m_host.fieldCount();
  int status = openTable(path, slot, isNew, alias);
  if (status != 0) AbandonFileOpen(isNew);
  return status;
}

// May return an error with files open and fields already made; mfopen then clears up through
// AbandonFileOpen.
int KesCompositeXbase::openTable(const std::string& givenPath, int* slotOut, bool, const char* alias) {
  const int n = *slotOut;
  XbaseFileSlot* s = fileSlot(n);
  KesDocXbase* doc = m_host.documentState();
  std::string path = givenPath;

  // A table of an open database container.
  const bool container = doc && doc->m_containerMode;
  s->containerName.clear();
  if (container) {
    // While a report file is read, the table is known by its name in the container and the path is
    // looked up from it. Otherwise the path is given, and the name is found from it if the
    // container has one.
    if (doc->m_readingReportFile) {
      s->containerName = doc->m_containerTableName.substr(0, 128);
      if (!LookupDbcTablePath(s->containerName, &path)) return 3091;
    } else if (const char* name = doc->DbcTableNameOfPath(path)) {
      s->containerName = std::string(name).substr(0, 128);
    }
  }
  s->path = path;
  if (n == 0 && doc) doc->m_masterFilePath = path;

  // A slot opened again starts from closed files.
  closeTableFile(s);
  closeMemoFile(s);
  if (!s->tableFile.Open(path, m_indexReader.tableOpenMode)) {
    m_tableOpenError = s->tableFile.error();
    return 3091;
  }
  // The stamp is what ReleaseFileHandle compares. The open file is counted at once, so that every
  // later error return is balanced by closeTableFile.
  s->tableStamp = m_useCounter++;
  ++m_openFiles;
  s->forgetBuffers();

  uint8_t h[32];
  if (!readAt(s->tableFile, 0, h, sizeof h, "mfopen")) return 3090;
  // The header's lengths and count must fit the file: a record inside the
  // count is then always whole.
  XbaseHeader header;
  if (int r = CheckXbaseHeader(h, s->tableFile.GetLength(), &header); r != 0) return r;
  if (int r = SettleXbaseHeaderLength(s->tableFile, s->tableFile.GetLength(), &header); r != 0) return r;
  const uint8_t version = header.version;
  const bool dbase7 = header.dbase7;
  // The slot may have held another table before. openSlotMemo only adds a memo flag, so an old one
  // would choose the wrong extension.
  s->fileFlags &= ~uint32_t(kFileMemoKinds);
  s->version = version;
  s->headerLength = header.headerLength;
  s->recordCount = header.recordCount;
  s->recordLength = header.recordLength;
  const bool visualFoxPro = IsVisualFoxProVersion(version);

  uint8_t extra[kDbase7Extra] = {};
  if (dbase7 && !readAt(s->tableFile, 32, extra, kDbase7Extra, "mfopen")) return 3090;
  const std::string_view driverName(reinterpret_cast<const char*>(extra), 32);
  const uint16_t page = XbaseTextCodePage(header, driverName, visualFoxPro, m_indexReader.ansiData);
  s->codePage = page;
  s->ansiText = page == 1252;
  if (!canReadCodePage(page)) tellUnreadableCodePage(path, header.codePageMark);

  int status = readFieldDescriptors(n, dbase7, visualFoxPro);
  if (status != 0) return status;

  // The master's alias is made from its path and the alias passed in is ignored. Another slot
  // keeps the alias it has when none is given. The zero at index 8 is needed because strncpy adds
  // none to a name of eight or more characters.
  if (n == 0) {
    std::string made;
    m_host.MakeTableAlias(path, made);
    std::strncpy(s->alias, made.c_str(), 8);
    s->alias[8] = 0;
  } else if (alias) {
    std::strncpy(s->alias, alias, 8);
    s->alias[8] = 0;
  }
  if (m_firstSlotField) m_firstSlotField = m_host.ApplyFieldDictionary(n, m_firstSlotField, path, s->alias);
  // Reached both when no descriptor made a field and when the dictionary hid them all.
  if (!m_firstSlotField) return 3098;

  // Asked after the dictionary was applied, so a memo file is required only if a memo field is
  // left on this slot.
  bool hasMemo = false;
  for (FieldRecord* f = m_firstSlotField; f; f = f->nextInList)
    if (f->fileSlot == n && f->isMemo()) hasMemo = true;
  if (hasMemo && (status = openSlotMemo(n)) != 0) return status;

  // The record buffer and the read window, reused for every record.
  s->record.reset(new (std::nothrow) uint8_t[s->recordLength + 1]);
  // The window holds at least two whole records. A record length of 4000 gives 65536 bytes, one of
  // 40000 gives 80000.
  s->windowSize = std::max<uint32_t>(65536, 2 * s->recordLength);
  s->window.reset(new (std::nothrow) uint8_t[s->windowSize]);
  if (s->nullFlagsLength) s->nullFlags.reset(new (std::nothrow) uint8_t[s->nullFlagsLength]());
  if (!s->record || !s->window || (s->nullFlagsLength && !s->nullFlags)) return 3121;
  s->forgetBuffers();
  return 0;
}

int KesCompositeXbase::readFieldDescriptors(int n, bool dbase7, bool visualFoxPro) {
  XbaseFileSlot* s = fileSlot(n);
  const KesDocXbase* doc = m_host.documentState();
  const uint32_t nameLength = dbase7 ? 32 : 11;
  s->nullFlagsLength = 0;
  s->nullFlagsOffset = 0;

  // The descriptors, read at once: they run to the end marker or to the
  // header's end (the header lies inside the file, checked by the caller).
  const uint32_t first = dbase7 ? 32 + kDbase7Extra : 32;
  std::vector<uint8_t> area(s->headerLength - first);
  if (!readAt(s->tableFile, first, area.data(), uint32_t(area.size()), "mfopen")) return 3090;
  // A setting of 2 forces 16-bit character lengths and 1 forbids them; with any other value the
  // default index extension NTX decides.
  bool twoByteChars = m_charFieldWidthSize == 2 ||
                      (m_charFieldWidthSize != 1 && equalNoCaseAscii(m_indexExt, "NTX"));
  std::vector<XbaseDescriptor> descriptors;
  if (int r = ScanXbaseDescriptors(area, dbase7, twoByteChars, s->recordLength, &descriptors); r != 0)
    return r;

  uint16_t nullNumber = 0;
  for (const XbaseDescriptor& x : descriptors) {
    const uint8_t* d = area.data() + x.at;
    const char type = x.type;
    const uint32_t length = x.length;
    const uint8_t decimals = x.decimals;
    // The bits of the null-flag field go to the fields in their order: a
    // Varchar or Varbinary field's length bit, then a nullable field's
    // null bit.
    uint16_t nullFlag = 0, varLengthFlag = 0;
    // Numbers start at 1, so 0 means the field has no such bit. If a nullable Varchar comes first,
    // it gets length bit 1 and null bit 2, and the next nullable field gets 3. The count runs
    // before the skip below, because descriptors that make no field still use up their bits.
    if (visualFoxPro && (type == 'V' || type == 'Q')) varLengthFlag = ++nullNumber;
    if (visualFoxPro && (d[18] & 0x02)) nullFlag = ++nullNumber;
    const uint32_t fieldOffset = x.offset;
    if (type == 'G' || type == 'P' || (type == 'B' && !visualFoxPro)) continue;

    FieldRecord* f = m_host.NewFieldRecord();
    if (!f) return 3121;
    f->tableSlot = uint8_t(n);
    f->fileSlot = n;
    std::string fieldName;
    if (doc && doc->m_containerMode) {
      // The name need not end in a zero byte when it fills its area, hence strnlen. In a container
      // this stored name is only the key to the field's name there.
      std::string physical(reinterpret_cast<const char*>(d), strnlen(reinterpret_cast<const char*>(d), nameLength));
      ContainerFieldName(s->path, physical, &fieldName);
      if (fieldName.empty()) fieldName = "DUMMY";
    } else {
      fieldName = x.name;
    }
    while (!fieldName.empty() && fieldName.back() == ' ') fieldName.pop_back();
    fieldName = tableTextToCp1252(s->codePage, fieldName);
    f->name = std::move(fieldName);
    f->typeLetter = type;
    f->recordOffset = fieldOffset;
    f->storedLength = length;
    f->storedDecimals = decimals;
    f->nullFlag = nullFlag;
    f->varLengthFlag = varLengthFlag;
    f->width = int32_t(length);
    f->decimals = 0;
    f->kind = kKindNeeded;

    int r = typeField(f, s, dbase7, visualFoxPro);
    if (r != 0) {
      // The field is still the last in the list, so nothing needs renumbering. kNoField only drops
      // this descriptor; any other code fails the whole open.
      m_host.DeleteField(f, 0x2);
      if (r != kNoField) return r;
      continue;
    }
    if (!m_firstSlotField) m_firstSlotField = f;
  }
  // typeField took the place of the null flags from a descriptor. They must lie inside the record,
  // or reading them would run past its buffer.
  if (s->nullFlagsLength && s->nullFlagsOffset + s->nullFlagsLength > s->recordLength) return 3090;
  return 0;
}

// The type rules: the field's kind, display width, decimals and formats.
// 0, kNoField when the descriptor makes no field, or 3092.
int KesCompositeXbase::typeField(FieldRecord* f, XbaseFileSlot* s, bool dbase7, bool visualFoxPro) {
  const XbaseTextWidths widths = m_host.textWidths();
  const uint32_t length = f->storedLength;
  switch (f->typeLetter) {
    case 'V':
    case 'Q':
      if (!visualFoxPro) break;
      [[fallthrough]];
    case 'C': {
      // A Varchar holds its text; a Varbinary its bytes, shown as
      // hexadecimal digits, two a byte.
      const uint32_t shown = f->typeLetter == 'Q' ? std::min(2 * length, kVarbinaryDigits) : length;
      f->format = kFormatCharacter;
      f->columnWidth = int32_t(shown);
      // Text of another code page keeps the characters 1252 lacks as
      // escapes, and a 1252 table its undefined bytes: room for them.
      f->textBytes = 4;
      // The display width is cut to the limit, either wrapped as long text or kept on one line,
      // while columnWidth keeps the full width.
      if (int(shown) > widths.longCharLimit) {
        if (widths.longCharWrap) f->format = kFormatLongText;
        m_host.SetFieldWidth(f, widths.longCharLimit, !widths.longCharWrap);
      } else {
        m_host.SetFieldWidth(f, int(shown), true);
      }
      return 0;
    }
    case 'B':
      if (!visualFoxPro) return kNoField;
      [[fallthrough]];
    case 'N':
    case 'F':
    case 'Y': {
      f->kind |= kKindNumeric;
      f->format = f->typeLetter == 'Y' ? kFormatNumeric2 : kFormatNumeric;
      int decimals = f->storedDecimals;
      // 'B' and 'Y' are 8-byte binaries: their length says nothing of digits.
      bool binary = f->typeLetter == 'B' || f->typeLetter == 'Y';
      // The decimal point takes one place of the stored length. Length 10 with 2 decimals gives
      // width 9, 7 digits and a final width of 9; length 3 with 5 decimals gives -3 digits and
      // 3092.
      int width = binary ? 20 : decimals ? int(length) - 1 : int(length);
      int digits = width - decimals;
      if (digits < 0) return 3092;
      digits = std::min(digits, 20);
      if (f->typeLetter == 'Y') decimals = 2;
      // Digits and decimals together stay within 20, and the digits come first: length 30 with 2
      // decimals is cut to 20 digits and no decimals.
      decimals = std::min(decimals, 20 - digits);
      f->decimals = uint8_t(decimals);
      f->width = digits + decimals;
      return 0;
    }
    case 'I':
    case '+':
      f->kind |= kKindNumeric;
      f->format = kFormatNumeric;
      f->width = 6;
      if (dbase7 && f->typeLetter == 'I') f->typeLetter = '+';
      return 0;
    case 'O':
      if (!dbase7) break;
      f->kind |= kKindNumeric;
      f->format = 0x3001;
      f->width = 8;
      f->decimals = 6;
      return 0;
    case 'D':
      f->kind |= kKindDate;
      f->format = kFormatDate;
      return 0;
    case 'T':
      f->kind |= kKindDateTime;
      f->format = kFormatDate;
      f->format2 = kFormat2DateTime;
      return 0;
    case 'L':
      f->kind |= kKindLogical;
      f->format = kFormatCharacter;
      f->width = m_logicalWidth;
      return 0;
    case 'M':
      f->kind |= kKindMemo;
      f->format = widths.memoWrap ? kFormatLongText : kFormatCharacter;
      m_host.SetFieldWidth(f, widths.memoLimit, !widths.memoWrap);
      return 0;
    case '0':
      if (!visualFoxPro) break;
      // This descriptor only tells where the null and length bits lie in the record; it makes no
      // field of its own.
      s->nullFlagsOffset = f->recordOffset;
      s->nullFlagsLength = length;
      return kNoField;
    default:
      break;
  }
  // An unknown type is skipped in a dBASE 7 table or when the settings say so; otherwise it fails
  // the open.
  return m_ignoreU || dbase7 ? kNoField : 3092;
}

// The memo kind by the table's version byte, then the memo file and its
// block size.
int KesCompositeXbase::openSlotMemo(int n) {
  XbaseFileSlot* s = fileSlot(n);
  const uint8_t version = s->version;
  const bool visualFoxPro = IsVisualFoxProVersion(version);
  uint32_t kind = 0;
  if (version == 0xF5 || visualFoxPro) {
    kind = kFileMemoFoxPro;
  } else {
    // The mask drops bits 4 to 6, so 0xCB is treated as 0x8B. 0xF5 would become 0x85 and be taken
    // for .SMT, which is why it is tested before.
    switch (version & 0x8F) {
      case 0x03: kind = kFileMemoDbv; break;
      case 0x83: kind = 0; break;  // blocks of 512, whatever the header holds
      case 0x8B: kind = kFileMemoDbase4; break;
      case 0x85: kind = kFileMemoSmt; break;
      default:
        // The version byte names no memo kind, so the files beside the table decide. If none of
        // the three exists, kind stays 0 and a .DBT is tried.
        for (uint32_t probe : {kFileMemoFoxPro, kFileMemoSmt, kFileMemoDbv}) {
          if (MemoFileExists(s->path, memoExtension(probe))) {
            kind = probe;
            break;
          }
        }
        break;
    }
  }
  // The file closed to make room may be the table just opened, as it carries a new stamp. Its
  // header and descriptors have been read by now, and ReopenTableFile can open it again.
  if (budgetFull()) return 3094;

  const unsigned mode = m_indexReader.tableOpenMode;
  if (!openNoCase(s->memoFile, withExtension(s->path, memoExtension(kind)), mode)) {
    // A missing .DBT or .SMT may be replaced by an .FPT of the same name; kind changes with it, so
    // that the block size is read from the right place.
    if (kind == kFileMemoDbv || visualFoxPro || kind == kFileMemoFoxPro) return 3093;
    if (!openNoCase(s->memoFile, withExtension(s->path, ".FPT"), mode)) return 3093;
    kind = kFileMemoFoxPro;
  }
  s->fileFlags |= kind;
  s->memoStamp = m_useCounter++;
  ++m_openFiles;

  uint8_t b[2];
  switch (kind) {
    case kFileMemoFoxPro:
      if (!readAt(s->memoFile, 6, b, 2, "mfopen")) return 3093;
      // The .FPT size is big-endian, those of .DBT and .SMT are little-endian: the bytes 00 40
      // mean 64 here.
      s->memoBlockSize = loadU16be(b);
      break;
    case kFileMemoDbase4:
      if (!readAt(s->memoFile, 20, b, 2, "mfopen")) return 3093;
      s->memoBlockSize = loadU16(b);
      break;
    case kFileMemoSmt:
      if (!readAt(s->memoFile, 4, b, 2, "mfopen")) return 3093;
      s->memoBlockSize = loadU16(b);
      break;
    case kFileMemoDbv:
      if (!readAt(s->memoFile, 0, b, 1, "mfopen") || b[0] != 0xDC) return 3093;
      s->memoBlockSize = 0;
      break;
    default:
      s->memoBlockSize = 512;
      break;
  }
  // A .DBT beside a table not marked dBASE III may be in the dBASE IV form
  // all the same, with blocks of the size its header gives.
  uint8_t header[kDbtHeaderBytes];
  // If the header cannot be read whole, the open still succeeds and the blocks stay at 512.
  if (kind == 0 && !isDbase3MemoVersion(version) &&
      readAt(s->memoFile, 0, header, kDbtHeaderBytes, "mfopen")) {
    if (uint16_t size = dbase4BlockSizeOfDbt(header)) {
      s->fileFlags |= kFileMemoDbase4;
      s->memoBlockSize = size;
    }
  }
  s->memoFileLength = s->memoFile.GetLength();
  return s->memoFileLength < 0 ? 3093 : 0;
}

std::string KesCompositeXbase::MemoFilePath(int slot) const {
  const XbaseFileSlot* s = fileSlot(slot);
  // A memo file closed to free a handle is still known by its flag. A plain .DBT of kind 0 sets no
  // flag, so it is reported only while open.
  if (!s || s->path.empty() || (!s->memoFile.IsOpen() && !(s->fileFlags & kFileMemoKinds))) return {};
  std::string p = withExtension(s->path, memoExtension(s->fileFlags));
  std::error_code ec;
  if (std::filesystem::is_regular_file(p, ec)) return p;
  std::string folder(folderPart(p));
  std::string found = findFileNoCase(folder.empty() ? "." : folder, fileNamePart(p));
  return found.empty() ? p : found;
}

void KesCompositeXbase::ListFilesRead(std::vector<std::string>& out) const {
  for (int n = 0; n < m_slotEnd; ++n) {
    const XbaseFileSlot* s = fileSlot(n);
    if (!s || s->path.empty()) continue;
    out.push_back(s->path);
    if (std::string memo = MemoFilePath(n); !memo.empty()) out.push_back(std::move(memo));
    if (!s->indexName.empty() && !s->isRecordNumberLink()) out.push_back(s->indexName);
  }
  out.insert(out.end(), m_lookupFiles.begin(), m_lookupFiles.end());
}

bool KesCompositeXbase::MemoFileExists(const std::string& path, const char* extension) {
  std::string p = withExtension(path, extension);
  std::error_code ec;
  if (std::filesystem::is_regular_file(p, ec)) return true;
  std::string folder(folderPart(p));
  return !findFileNoCase(folder.empty() ? "." : folder, fileNamePart(p)).empty();
}

// ---- Handle budget ----

int KesCompositeXbase::ReleaseFileHandle() {
  // Returns 0 when a file was closed, 1 when the settings forbid it, and 3080 when no table or
  // memo file is open. Indexes are not considered here.
  if (!m_allowW) return 1;
  XbaseFileSlot* best = nullptr;
  bool bestIsMemo = false;
  int32_t bestStamp = 0;
  for (XbaseFileSlot* s : m_fileSlots) {
    if (!s) continue;
    bool memo;
    if (s->tableFile.IsOpen())
      memo = s->memoFile.IsOpen() && s->tableStamp <= s->memoStamp;
    else if (s->memoFile.IsOpen())
      memo = true;
    else
      continue;
    int32_t stamp = memo ? s->memoStamp : s->tableStamp;
    // The highest stamp wins, so the newest file is closed, not the oldest. With table stamp 5 and
    // memo stamp 6 in one slot and table stamp 9 in another, the table with 9 goes.
    if (!best || stamp > bestStamp) {
      best = s;
      bestIsMemo = memo;
      bestStamp = stamp;
    }
  }
  if (!best) {
    m_host.SetStatusOnce(3080);
    return 3080;
  }
  if (bestIsMemo)
    closeMemoFile(best);
  else
    closeTableFile(best);
  return 0;
}

int KesCompositeXbase::ReopenTableFile(int slot) {
  XbaseFileSlot* s = fileSlot(slot);
  if (!s) return 1;
  if (s->tableFile.IsOpen()) return 0;
  if (budgetFull()) return 1;
  if (!s->tableFile.Open(s->path, m_indexReader.tableOpenMode)) {
    m_host.SetStatusOnce(3080);
    return 3080;
  }
  // The header is not read again: record count, lengths and fields stay as openTable found them,
  // and only the buffered data is dropped.
  s->forgetBuffers();
  s->tableStamp = m_useCounter++;
  ++m_openFiles;
  return 0;
}

int KesCompositeXbase::OpenMemoFile(int slot) {
  XbaseFileSlot* s = fileSlot(slot);
  if (!s) return 1;
  if (s->memoFile.IsOpen()) return 0;
  if (budgetFull()) return 1;
  // The extension comes from the flags openSlotMemo settled, including a change to .FPT, so the
  // block size found then still fits this file.
  if (!openNoCase(s->memoFile, withExtension(s->path, memoExtension(s->fileFlags)), m_indexReader.tableOpenMode)) {
    m_host.SetStatusOnce(3080);
    return 3080;
  }
  s->memoStamp = m_useCounter++;
  ++m_openFiles;
  return 0;
}

int KesCompositeXbase::ReleaseFileHandles(int n) {
  // The sign of n sets the order. A positive n closes tables and memo files first, a negative one
  // indexes first: -3 with two indexes open closes both and then one other file.
  int wanted = n < 0 ? -n : n;
  if (!m_allowW || m_openFiles < wanted) return 1;
  int freed = 0;
  auto releaseFiles = [&] {
    while (freed < wanted && ReleaseFileHandle() == 0) ++freed;
  };
  auto closeIndexes = [&] {
    for (XbaseFileSlot* s : m_fileSlots) {
      if (freed >= wanted) return;
      if (!s || !s->index) continue;
      m_indexReader.CloseIndex(s->index);
      // indexName is kept, which lets ReopenIndexFiles open the index again later.
      s->index = nullptr;
      --m_openFiles;
      ++freed;
    }
  };
  if (n > 0) {
    releaseFiles();
    closeIndexes();
  } else {
    closeIndexes();
    releaseFiles();
  }
  return 0;
}

void KesCompositeXbase::ReopenIndexFiles() {
  for (int i = 0; i < kFileSlots; ++i) {
    XbaseFileSlot* s = m_fileSlots[size_t(i)];
    if (!s || s->index || s->indexName.empty() || s->isRecordNumberLink()) continue;
    if (m_openFiles >= m_openFileLimit) ReleaseFileHandle();
    IndexFile* ix = nullptr;
    // An index that does not open is passed over without an error; its slot keeps a null index and
    // is tried again at the next call.
    if (m_indexReader.OpenIndex(s->indexName, &ix, 0, s->tagName) != 0 || !ix) continue;
    if (s->ansiText) ix->ansiKeys = 1;
  ix->dosCodePage = s->keyCodePage();
    s->index = ix;
    ++m_openFiles;
    // The key type follows the field that links to the table: N for numeric, D for date or date
    // and time, otherwise C. The master uses its own key type, with A turned into D, and 0 leaves
    // the type the reader set.
    char type = 'C';
    if (i == 0) {
      type = m_masterKeyType == 'A' ? 'D' : m_masterKeyType;
    } else if (const FieldRecord* link = m_host.FieldByIndex(uint32_t(s->linkField))) {
      if (link->type() == kKindNumeric) type = 'N';
      else if (link->type() & (kKindDate | kKindDateTime)) type = 'D';
    }
    if (type) ix->keyType = uint8_t(type);
  }
}

}  // namespace kes
