/*
** The system's own reader of xBase index files: dBASE III NDX, Clipper
** NTX, FoxBASE IDX (plain and compact), FoxPro CDX, dBASE IV MDX, NSX, wdx
** list files with their NDX-format work files, and kesx key indexes. It
** never writes an index.
**
** KesCompositeIndexReader is one reader; the composite owns one, so
** callers write composite.indexReader().OpenIndex(...). It owns the reader
** state (status, open-index slots, the shared work page, the current index
** and its path of levels) and its three settings (table open mode, ANSI
** data flag, case-blind key comparison), which the composite sets.
**
** Invariants:
** - Every number read from a file (page address, key count, key length,
**   entry size, record width, compression counts) is checked before it is
**   used; a value out of range is status 2 and result 1, never a read
**   outside a page or the file.
** - The whole keys of a page read from the file stand in their writer's
**   order (PageKeysInOrder); a page out of order is status 2.
** - A tree is at most 32 levels deep; a deeper path (or a cycle of pages)
**   is status 2.
** - Memory is bounded: all open indexes together allocate at most 20 page
**   buffers and one last-key buffer per level; a level without a buffer of
**   its own reads through the shared work page and reloads its page before
**   each use. Seeks and steps allocate nothing else.
** - Beside those buffers, each index prepared for a run keeps the pages it
**   has read and checked in a page cache (at most kIndexCachePages pages,
**   and kIndexCacheBytes over the indexes prepared together), so repeated
**   and nearby seeks read no file. The cache is made when the buffers are
**   prepared and dropped when they are freed or the index is closed; a
**   page that fails its checks is never kept.
** - The reader runs on one thread and serves one index at a time; each
**   index keeps its own position, so callers may interleave indexes.
*/
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "platform/file.h"
#include "platform/page_cache.h"

namespace kes {

enum IndexKind : uint32_t {
  IndexKindNdx = 0,
  IndexKindNtx = 1,
  IndexKindIdx = 2,
  IndexKindMdx = 3,
  IndexKindKesx = 4,
  IndexKindCompactIdx = 5,
  IndexKindCdx = 6,
  IndexKindWdxTag = 7,
  IndexKindNsx = 8,
};

// indexStatus codes.
enum : int {
  IndexStatusOk = 0,
  IndexStatusNoMemory = 1,
  IndexStatusInvalid = 2,
  IndexStatusReadError = 3,
  IndexStatusNoSlot = 4,
  IndexStatusNoIndex = 6,
  IndexStatusCannotOpen = 7,
  IndexStatusNoTag = 9,
  IndexStatusBlockSize = 10,
};

// Results of the seeks and steps.
enum : int {
  IndexOnKey = 0,
  IndexError = 1,
  IndexNothing = 7,
  IndexOnOtherKey = 8,
  IndexPastLast = 9,
  IndexBeforeFirst = 11,
};

inline constexpr int kIndexLevels = 32;
inline constexpr int kOpenIndexSlots = 100;
inline constexpr int kIndexBufferBudget = 20;
// The page cache of one index, and of all the indexes prepared together.
inline constexpr int kIndexCachePages = 4096;
inline constexpr int64_t kIndexCacheBytes = int64_t(16) << 20;
inline constexpr int kIndexMaxKeyLength = 250;
// A key buffer that holds any key of any kind with its terminator, and the
// 8-byte double of a numeric key.
inline constexpr int kIndexKeyBufferSize = 264;
// Default open flags for tables and index files: read, share deny none.
inline constexpr uint32_t kTableOpenModeDefault = 0x40;

// One level of the path from the root to the current key.
struct IndexLevel {
  uint32_t page = 0;        // address of the loaded page, in the kind's unit
  bool loaded = false;      // a page has been loaded at this level
  int32_t keyCount = 0;
  int32_t position = 0;     // 1-based; 0 before the first entry
  uint8_t* pageBuffer = nullptr;  // own buffer, or null for the work page
  const uint8_t* cachedView = nullptr;  // the page in the page cache, if there
  uint8_t* lastKey = nullptr;     // last decoded NSX leaf key
  uint32_t cachedPage = 0;
  int32_t cachedPosition = -1;
};

// One open index, or one open tag of a compound index.
struct IndexFile {
  uint32_t kind = IndexKindNdx;
  int32_t pageSize = 512;
  CFile file;
  int32_t keyLength = 0;
  int32_t itemSize = 0;     // entry size; NTX: decimals
  uint32_t keyType = 0;     // low byte the type letter; kesx: type code above
  uint32_t rootPage = 0;
  IndexLevel levels[kIndexLevels];
  int32_t savedLevel = 0;
  int32_t slotNumber = -1;
  int32_t bufferBudget = 0;
  int32_t tagLocator = 0;
  int32_t descending = 0;
  int32_t nullableKey = 0;
  int64_t fileLength = 0;   // pages must lie inside it
  PageCache cache;  // pages read and checked, with their key counts
  // The index's table is marked as ANSI text: its character keys are
  // taken as they stand, as with the reader's ANSI data flag; otherwise
  // they are converted from the OEM code page as they are read. The owner
  // sets it after the open.
  int32_t ansiKeys = 0;
  // The index's table is text of a code page, DOS or Windows
  // (platform/codepage_tables.h): its character keys are taken as they
  // stand, and a search value is given in that page's bytes (as the table
  // stores them), so both sides of a comparison keep every character. 0
  // otherwise; the owner sets it after the open.
  uint16_t dosCodePage = 0;
  // MDX: the weights of the order its table's language driver sorts text
  // keys in; null for character-code order.
  const uint8_t* collation = nullptr;
};

// A tag of a compound or list file.
struct IndexTagEntry {
  IndexTagEntry* next = nullptr;
  int32_t tagLocator = 0;
  std::string name;
};

class KesCompositeIndexReader {
 public:
  KesCompositeIndexReader() = default;
  ~KesCompositeIndexReader();
  KesCompositeIndexReader(const KesCompositeIndexReader&) = delete;
  KesCompositeIndexReader& operator=(const KesCompositeIndexReader&) = delete;

  // Settings, set by the owner before indexes are opened.
  uint32_t tableOpenMode = kTableOpenModeDefault;
  int32_t ansiData = 0;          // 0: tag names and character keys are OEM
  int32_t keyCompareNoCase = 0;  // A-Z compare equal to a-z

  int32_t indexStatus = IndexStatusOk;

  // Opening, tags, headers, closing. 0 on success, else 1 and indexStatus.
  int OpenIndex(const std::string& path, IndexFile** index, int ignored,
                const std::string& tagName);
  int ListIndexTags(const std::string& path, IndexTagEntry** list);
  void FreeIndexTagList();
  void ClearTagList();
  int lkliop(const std::string& path, IndexFile** index, const std::string& tagName,
             bool listMode);
  int CloseIndex(IndexFile* index);
  int ReadIndexHeader(IndexFile* index, char* keyTypeLetter, std::string* expression,
                      int* expressionLength, int* keyLength, int* unique, int* descending);
  // Whether the header says the index holds an entry for every record of
  // its table: neither unique nor filtered (a FOR condition, an NTX index
  // of part of the table). 0, or 1 and indexStatus.
  int ReadIndexCoverage(IndexFile* index, int* everyRecord);

  // Keys.
  int EncodeSearchKey(uint8_t* key, const IndexFile* index, uint32_t kind, int* inexact);
  int DecodeIndexKey(uint8_t* key, const IndexFile* index, uint32_t kind);
  static int BuildBcdKey(double value, uint8_t* key);
  static void BcdKeyToDouble(const uint8_t* key, double* value);
  static int CompareBcdKeys(const uint8_t* a, const uint8_t* b);
  int CompareIndexKeys(const uint8_t* pageKey, const uint8_t* searchKey, int length,
                       char type);
  static void ReverseKeyBytes(uint8_t* buffer, int length);
  static void ComplementKeyBytes(uint8_t* buffer);

  // Buffers, seeks and steps. The search value is keyLength bytes of text,
  // or for a numeric key (a type other than 'C'; for kesx a type code
  // other than 1) an 8-byte double. The out key buffer holds at least
  // max(keyLength + 1, 8) bytes (kIndexKeyBufferSize always does).
  int PrepareIndexBuffers(std::span<IndexFile* const> indexes, bool stopAtNull);
  void FreeIndexKeyBuffers(std::span<IndexFile* const> indexes, bool stopAtNull);
  int SeekIndexKey(IndexFile* index, const char* value, uint32_t* record);
  int SeekIndexValue(IndexFile* index, const char* value, uint32_t* record, int length);
  int IndexSkipNext(IndexFile* index, char* key, uint32_t* record);
  int IndexSkipPrevious(IndexFile* index, char* key, uint32_t* record);
  int IndexCurrentKey(IndexFile* index, char* key, uint32_t* record);
  // The entries of the whole index, counted page by page without reading
  // a key; the count stops once it passes limit. The index's position is
  // lost (its next use is a seek). 0, or 1 and indexStatus (a damaged
  // tree: a page reached twice, a tree too deep).
  int CountIndexEntries(IndexFile* index, uint64_t limit, uint64_t* count);
  // Whether the keys the seeks and steps give back for the index are
  // 8-byte doubles (else keyLength bytes of text).
  static bool KeysAreDoubles(const IndexFile* index);

  IndexTagEntry* tagList = nullptr;
  int32_t tagCount = 0;

 protected:
  // Where the FoxPro compact leaf decoder stands between two entries.
  struct CompactLeafResume {
    int entry = 0;     // offset of the next entry word
    int keyBytes = 0;  // offset of the lowest key byte taken so far
    int next = 0;      // the position the state continues with; 0 = none
  };

  // The index's character keys are OEM text, converted as they are read.
  bool oemKeys(const IndexFile* index) const { return !ansiData && !index->ansiKeys && !index->dosCodePage; }
  int SelectIndex(IndexFile* index, bool noLoad);
  int LoadIndexPage(uint32_t page, bool reset, bool borrow);
  int PageKeyCount(const uint8_t* page) const;
  bool IsLeafPage(const uint8_t* page) const;
  uint32_t EntryChildPage(const uint8_t* page, int position) const;
  void EntryKey(const uint8_t* page, int position, uint8_t* key, uint32_t* record);
  bool DecodeCompactLeafKeys(const uint8_t* page, int keyLength, char type, uint8_t* key,
                             uint32_t* record, int target, CompactLeafResume* resume,
                             bool convertOem);
  bool CompactLeafKeyStep(const uint8_t* page, uint8_t* key, uint32_t* record, int target,
                          CompactLeafResume* resume);
  bool CompactLeafKeyAt(const uint8_t* page, uint8_t* key, uint32_t* record, int target);
  // Whether a FoxPro compact leaf of keyLength-byte keys of the type
  // letter is sound as a whole (checked once, when the page is read). The
  // bytes a key leaves out are blanks for text keys ('C'), zeros for
  // binary keys, and a later key may keep them as its own.
  static bool CompactLeafSound(const uint8_t* page, int keyLength, char type);
  bool DecodeNsxLeafKey(const uint8_t* page, int keyLength, char type, uint8_t* key,
                        uint32_t* record, int target);
  bool NsxLeafKeyAt(const uint8_t* page, uint8_t* key, uint32_t* record, int target);
  bool ParentSeparatorKey(uint8_t* key);
  int SearchIndexTree(uint32_t page, const uint8_t* key, uint32_t* record, int length,
                      int inexact);
  int IndexNextKey(char* key, uint32_t* record);
  int IndexPreviousKey(char* key, uint32_t* record);
  bool FindAncestorWithNext(int* level, uint32_t* page);
  int DescendToLastKey(uint32_t page, char* key, uint32_t* record);
  int ReadKeyAt(int position, char* key, uint32_t* record);
  bool ReadTagDirectory(CFile& file, int64_t root, int keyLength, int64_t fileLength);
  bool SelectTag(const std::string& tagName, int32_t* locator);
  IndexTagEntry* FindTagByName(const std::string& tagName);

 private:
  bool ReadHeaderBlock(IndexFile* index, uint8_t (&h)[1024]);
  bool ValidatePage(const uint8_t* page, int count) const;
  bool PageKeysInOrder(const uint8_t* page, int count) const;
  int BeginStep(IndexFile* index);
  int IndexSkip(IndexFile* index, char* key, uint32_t* record, bool forward);
  bool DescendOneLevel();
  const uint8_t* LevelPage(int level) const;
  const uint8_t* KeptPage(int level) const;
  void FreeLevelBuffers(IndexFile* index);
  bool PushTag(std::string name, int32_t locator);
  bool SearchValueIsDouble(const IndexFile* index) const;
  bool KeyDecodesToDouble(const IndexFile* index) const;
  int Damaged();

  std::array<uint8_t, 1024> workPage{};
  IndexFile* currentIndex = nullptr;
  IndexLevel* levels = nullptr;
  int32_t currentLevel = 0;
  uint32_t currentKind = IndexKindNdx;
  std::array<int32_t, kOpenIndexSlots> openIndexSlots{};
  bool isListFile = false;
  bool wideMdxTags = false;
  uint32_t openingKind = IndexKindNdx;  // the kind lkliop is reading
  std::string indexPath;

  // Key scratch of the seeks and steps (one operation at a time).
  uint8_t searchKey[kIndexKeyBufferSize] = {};
  uint8_t pageKey[kIndexKeyBufferSize] = {};
  uint8_t stepKey[kIndexKeyBufferSize] = {};
};

}  // namespace kes
