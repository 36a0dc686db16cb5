/*
** The system's own writer of dBASE III NDX index files, and the rebuild of
** an NDX index from its table (RebuildNdxIndex).
**
** The file: a 512-byte header (root page, page count, key length, keys per
** page, key type 0 character / 1 numeric, item size, unique flag, key
** expression), then 512-byte pages. A page holds its key count and items
** of the item size: left child, record number, key. Leaves have record
** numbers and no children; an interior page of n keys has n + 1 children,
** its last child alone after the keys, and each key is the largest key
** below its child. Numeric and date keys are 8-byte doubles (dates as the
** Julian day). Equal keys stand in record order.
**
** A rebuild never touches the index file until the new index is whole: the
** keys are read from the table, sorted in bounded memory (runs spilled to
** files in the private temporary folder and merged), written as a tree
** into a file with a unique name beside the index, and that file then
** takes the index's name by a rename. A cancel or a failure at any step
** leaves the old index as it was and no file behind.
*/
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace kes {

inline constexpr int kNdxPageSize = 512;
// The longest character key the writer makes (four keys still fit a page).
inline constexpr int kNdxMaxKeyLength = 100;
// Sort memory of a rebuild by default: keys and their order.
inline constexpr size_t kNdxSortMemory = size_t(32) << 20;

// Result codes of the writer and the rebuild; a failing table operation
// returns its own code.
enum : int {
  NdxOk = 0,
  NdxCannotOpen = -104,   // the new index or the index cannot be opened
  NdxWriteFailed = -105,  // a write failed, or the new index cannot take the name
  NdxCloseFailed = -128,  // closing a file failed
  NdxCancelled = -144,    // the user cancelled
};

struct NdxHeader {
  uint32_t rootPage = 1;
  uint32_t pageCount = 2;  // pages of the file, the header included
  int keyLength = 0;
  int keysPerPage = 0;
  int keyType = 0;  // 0 character, 1 numeric or date (doubles)
  int itemSize = 0;
  bool unique = false;
  std::string expression;

  bool numeric() const { return keyType != 0; }
};

// The header of a new index: numeric keys are 8 bytes whatever length is
// given. False when the key length or the expression cannot be stored.
bool MakeNdxHeader(std::string_view expression, int keyLength, bool numeric, NdxHeader* out);
void StoreNdxHeader(const NdxHeader& header, uint8_t page[kNdxPageSize]);
// False when the header is not one this writer could have written.
bool LoadNdxHeader(const uint8_t page[kNdxPageSize], NdxHeader* out);

// The table an index is built from.
class NdxKeySource {
 public:
  virtual ~NdxKeySource() = default;
  // The table's record count, asked again before every record.
  virtual uint32_t RecordCount() = 0;
  // Loads record n (1-based): 0, or the failure's code.
  virtual int ReadRecord(uint32_t n) = 0;
  // The key of the loaded record: keyLength bytes into text for a
  // character key, the value into number for a numeric one. 0 or a code.
  virtual int BuildKey(char* text, double* number) = 0;
};

// Called with (n, count) before record n; true cancels the rebuild.
using NdxProgressStep = std::function<bool(uint32_t n, uint32_t count)>;

// Sorts fixed-size entries (a key in byte order, then the record number
// big-endian, so equal keys keep record order) in a memory budget: a full
// buffer is sorted and spilled as a run to an unlinked file of the private
// temporary folder; the runs are merged as they are read back.
class NdxKeySorter {
 public:
  NdxKeySorter(int keyLength, size_t memoryBudget);
  ~NdxKeySorter();
  NdxKeySorter(const NdxKeySorter&) = delete;
  NdxKeySorter& operator=(const NdxKeySorter&) = delete;

  bool ok() const { return m_ok; }
  // key: keyLength bytes in byte order. False when a run cannot be spilled.
  bool Add(const uint8_t* key, uint32_t record);
  // Ends the adding; then Next gives the entries in order: key and record,
  // false at the end or on a read failure (failed() tells which).
  bool Finish();
  bool Next(const uint8_t** key, uint32_t* record);
  bool failed() const { return !m_ok; }
  size_t runCount() const { return m_runs.size(); }

 private:
  struct Run;
  bool SortBuffer();
  bool Spill();
  bool FillRun(Run& run);
  bool RunLess(size_t a, size_t b) const;
  void HeapDown(size_t at);

  int m_keyLength;
  size_t m_entrySize;
  size_t m_capacity = 0;  // entries the buffer holds
  size_t m_count = 0;
  std::unique_ptr<uint8_t[]> m_buffer;
  std::unique_ptr<uint32_t[]> m_order;
  size_t m_next = 0;  // in-memory reading
  std::vector<std::unique_ptr<Run>> m_runs;
  std::vector<size_t> m_heap;
  std::vector<uint8_t> m_last;  // the merged entry handed out last
  bool m_ok = true;
  bool m_finished = false;
};

// Writes an NDX file of sorted entries, page by page as they come: one
// page per tree level is held in memory.
class NdxTreeWriter {
 public:
  // fd is a file open for writing at its start; the header is written by
  // Finish. Keys are given in the sorter's byte order (numeric keys as
  // NdxSortableDouble gives them).
  NdxTreeWriter(int fd, const NdxHeader& header);
  ~NdxTreeWriter();
  NdxTreeWriter(const NdxTreeWriter&) = delete;
  NdxTreeWriter& operator=(const NdxTreeWriter&) = delete;

  bool Add(const uint8_t* key, uint32_t record);
  // Writes the last pages and the header. False on a write failure.
  bool Finish();
  const NdxHeader& header() const { return m_header; }

 private:
  struct Level;
  bool WritePage(const uint8_t* page, uint32_t* number);
  bool FlushBuffer();
  bool FlushLeaf(bool root);
  bool PushChild(size_t level, const uint8_t* key, uint32_t child);
  struct Node;
  bool EmitNode(size_t level, Node& node, bool root);
  void StoreKey(uint8_t* at, const uint8_t* sortKey) const;

  int m_fd;
  NdxHeader m_header;
  int m_fits;
  std::vector<uint8_t> m_leaf;
  int m_leafCount = 0;
  std::vector<uint8_t> m_leafLast;
  uint32_t m_leaves = 0;
  std::vector<std::unique_ptr<Level>> m_levels;
  std::vector<uint8_t> m_buffer;  // pages not yet written, from m_bufferFirst
  uint32_t m_bufferFirst = 1;
  uint32_t m_nextPage = 1;
  bool m_ok = true;
};

// An 8-byte form of a double whose byte order is the numbers' order, and
// back.
void NdxSortableDouble(double value, uint8_t out[8]);
double NdxDoubleFromSortable(const uint8_t in[8]);

// An NDX index file, open, with its header.
class NdxIndex {
 public:
  // Writes a new index: the header and an empty root. 0, -104 or -105.
  int Create(const std::string& path, std::string_view expression, int keyLength, bool numeric);
  // Opens an index and reads its header: 0 or -104.
  int Open(const std::string& path);
  void Close();
  bool IsOpen() const { return m_file.IsOpen(); }
  const NdxHeader& header() const { return m_header; }
  const std::string& path() const { return m_path; }

  // Rebuilds the index from its table: the keys of records 1 to the
  // count (asked again before each), the progress step called before
  // each. 0; -144 on a cancel; -104, -105, -128; or the code of a failing
  // table operation. The index file changes only when 0 is returned.
  int RebuildNdxIndex(NdxKeySource& table, const NdxProgressStep& progress = {},
                      size_t sortMemory = kNdxSortMemory);

 private:
  CFile m_file;
  std::string m_path;
  NdxHeader m_header;
};

}  // namespace kes
