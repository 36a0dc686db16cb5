/*
 * Builds NDX index files bottom-up from sorted keys and swaps a rebuilt index in for the old one.
 * RebuildNdxIndex takes each record's key from the NdxKeySource, gives it a form whose bytes
 * compare in key order and adds it to an NdxKeySorter. After the sorter's Finish, Next hands the
 * entries in order to an NdxTreeWriter, which fills leaves and passes each full page's number and
 * largest key up to the level above. The header goes in last, because the root and the page count
 * are known only then. Sorter and writer each keep an m_ok flag that stays false after a failure.
 */
#include "data/files/ndx_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/bytes.h"
#include "platform/paths.h"
#include "platform/tempfiles.h"

namespace kes {

namespace {

constexpr size_t kExpressionAt = 24;
constexpr size_t kExpressionMax = 220;  // the header's room before its reserve
constexpr size_t kWriteBufferPages = 128;
constexpr size_t kRunReadBytes = size_t(64) << 10;

// pwrite may take fewer bytes than asked, so the rest is offered again from where it stopped. A
// signal only repeats the call, and a write of 0 bytes counts as a failure so that the loop cannot
// run forever.
bool writeAll(int fd, const uint8_t* bytes, size_t count, int64_t at) {
  while (count > 0) {
    ssize_t w = pwrite(fd, bytes, count, off_t(at));
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) return false;
    bytes += w;
    at += w;
    count -= size_t(w);
  }
  return true;
}

// Reads up to count bytes at an offset: the number read, or -1.
int64_t readSome(int fd, uint8_t* bytes, size_t count, int64_t at) {
  size_t done = 0;
  while (done < count) {
    ssize_t r = pread(fd, bytes + done, count - done, off_t(at + int64_t(done)));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // The end of the file gives a short count rather than -1; the caller compares it with what it
    // asked for.
    if (r == 0) break;
    done += size_t(r);
  }
  return int64_t(done);
}

}  // namespace

// ---------------------------------------------------------------- header

bool MakeNdxHeader(std::string_view expression, int keyLength, bool numeric, NdxHeader* out) {
  if (numeric) keyLength = 8;
  if (keyLength < 1 || keyLength > kNdxMaxKeyLength || expression.empty() ||
      expression.size() > kExpressionMax || expression.find('\0') != std::string_view::npos)
    return false;
  // Filled apart from *out, which stays untouched when the result is false.
  NdxHeader h;
  h.keyLength = keyLength;
  h.keyType = numeric ? 1 : 0;
  // The item is two 4-byte numbers and the key, rounded up to a multiple of 4. A key length of 10
  // gives 20 bytes.
  h.itemSize = (keyLength + 8 + 3) / 4 * 4;
  // The 8 bytes set aside are the page's key count and the last child of an interior page. Items
  // of 20 bytes give 504 / 20 = 25 keys; numeric items of 16 bytes give 31.
  h.keysPerPage = (kNdxPageSize - 8) / h.itemSize;
  h.expression.assign(expression);
  *out = std::move(h);
  return true;
}

void StoreNdxHeader(const NdxHeader& header, uint8_t page[kNdxPageSize]) {
  // The zeros also end the expression, which LoadNdxHeader reads up to the first zero byte.
  std::memset(page, 0, kNdxPageSize);
  storeU32(page, header.rootPage);
  storeU32(page + 4, header.pageCount);
  storeU32(page + 8, 1);
  storeU16(page + 12, uint16_t(header.keyLength));
  storeU16(page + 14, uint16_t(header.keysPerPage));
  storeU16(page + 16, uint16_t(header.keyType));
  storeU16(page + 18, uint16_t(header.itemSize));
  page[23] = header.unique ? 1 : 0;
  std::memcpy(page + kExpressionAt, header.expression.data(),
              std::min(header.expression.size(), kExpressionMax));
}

bool LoadNdxHeader(const uint8_t page[kNdxPageSize], NdxHeader* out) {
  NdxHeader h;
  h.rootPage = loadU32(page);
  h.pageCount = loadU32(page + 4);
  h.keyLength = loadU16(page + 12);
  h.keysPerPage = loadU16(page + 14);
  h.keyType = loadU16(page + 16) ? 1 : 0;
  h.itemSize = loadU16(page + 18);
  h.unique = page[23] != 0;
  const char* text = reinterpret_cast<const char*>(page + kExpressionAt);
  h.expression.assign(text, strnlen(text, kNdxPageSize - kExpressionAt));
  while (!h.expression.empty() && h.expression.back() == ' ') h.expression.pop_back();
  NdxHeader made;
  // MakeNdxHeader serves as the check of the loaded values. It forces numeric keys to 8 bytes, so
  // the comparison of lengths refuses a numeric header with any other length. An expression of
  // blanks alone is empty by now and is refused too.
  if (!MakeNdxHeader(h.expression, h.keyLength, h.numeric(), &made) || made.keyLength != h.keyLength)
    return false;
  // The item size and page capacity follow from the key length: what the
  // tree writer computes for itself.
  h.itemSize = made.itemSize;
  h.keysPerPage = made.keysPerPage;
  *out = std::move(h);
  return true;
}

// ---------------------------------------------------------------- doubles

void NdxSortableDouble(double value, uint8_t out[8]) {
  if (value == 0.0) value = 0.0;  // -0 sorts as 0
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  // Negative numbers have all bits inverted, so that larger magnitudes sort lower; the others only
  // get the top bit set. The results begin 3F FF for -2.0, 40 0F for -1.0 and BF F0 for 1.0, which
  // is the numbers' order.
  bits = (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63);
  for (int i = 0; i < 8; ++i) out[i] = uint8_t(bits >> (56 - 8 * i));
}

double NdxDoubleFromSortable(const uint8_t in[8]) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = (bits << 8) | in[i];
  // A set top bit marks a number that was not negative; only that bit is cleared, while the rest
  // are inverted back.
  bits = (bits >> 63) ? bits & ~(uint64_t(1) << 63) : ~bits;
  double value;
  std::memcpy(&value, &bits, 8);
  return value;
}

// ---------------------------------------------------------------- sorter

struct NdxKeySorter::Run {
  int fd = -1;
  int64_t size = 0;      // bytes in the file
  int64_t readAt = 0;    // next byte to read
  std::unique_ptr<uint8_t[]> buffer;
  size_t bufferSize = 0;
  size_t have = 0, at = 0;  // bytes in the buffer, the current entry's offset
  // Spill has already removed the file's name, so closing the descriptor also frees its disk
  // space.
  ~Run() {
    if (fd >= 0) close(fd);
  }
};

// The budget is divided by the entry plus its 4-byte place in the order. With 8-byte keys that is
// 16 bytes, so 32 MB hold 2,097,152 entries. At least 64 entries are held however small the
// budget, and a failed allocation shows in ok() instead of throwing.
NdxKeySorter::NdxKeySorter(int keyLength, size_t memoryBudget)
    : m_keyLength(keyLength), m_entrySize(size_t(keyLength) + 4) {
  // Each entry costs its bytes and its place in the order.
  m_capacity = std::max<size_t>(64, memoryBudget / (m_entrySize + sizeof(uint32_t)));
  m_buffer.reset(new (std::nothrow) uint8_t[m_capacity * m_entrySize]);
  m_order.reset(new (std::nothrow) uint32_t[m_capacity]);
  m_ok = m_buffer && m_order;
}

NdxKeySorter::~NdxKeySorter() = default;

bool NdxKeySorter::Add(const uint8_t* key, uint32_t record) {
  if (!m_ok || m_finished) return false;
  // Spills only when one more entry needs the room, so a set that exactly fills the buffer is
  // still sorted in memory without a run.
  if (m_count == m_capacity && !Spill()) return m_ok = false;
  uint8_t* e = m_buffer.get() + m_count * m_entrySize;
  std::memcpy(e, key, size_t(m_keyLength));
  // The high byte goes first so that one memcmp over the whole entry settles ties: record 255 ends
  // in 00 FF and sorts before record 258, ending in 01 02.
  e[m_keyLength] = uint8_t(record >> 24);
  e[m_keyLength + 1] = uint8_t(record >> 16);
  e[m_keyLength + 2] = uint8_t(record >> 8);
  e[m_keyLength + 3] = uint8_t(record);
  ++m_count;
  return true;
}

bool NdxKeySorter::SortBuffer() {
  for (size_t i = 0; i < m_count; ++i) m_order[i] = uint32_t(i);
  const uint8_t* base = m_buffer.get();
  const size_t size = m_entrySize;
  // Only the 4-byte indexes are moved; the entries stay in place and are reached through m_order.
  // The record number is part of the comparison, so equal keys need no stable sort.
  std::sort(m_order.get(), m_order.get() + m_count, [base, size](uint32_t a, uint32_t b) {
    return std::memcmp(base + size_t(a) * size, base + size_t(b) * size, size) < 0;
  });
  return true;
}

bool NdxKeySorter::Spill() {
  SortBuffer();
  std::string name = createTempFile("ndxrun", "tmp");
  if (name.empty()) return false;
  auto run = std::make_unique<Run>();
  run->fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
  // Unlinked at once: the run lives as long as its descriptor.
  unlink(name.c_str());
  if (run->fd < 0) return false;
  // Written through the order in chunks of whole entries.
  const size_t chunkEntries = std::max<size_t>(1, kRunReadBytes / m_entrySize);
  std::vector<uint8_t> chunk(chunkEntries * m_entrySize);
  for (size_t i = 0; i < m_count;) {
    size_t n = std::min(chunkEntries, m_count - i);
    for (size_t k = 0; k < n; ++k)
      std::memcpy(chunk.data() + k * m_entrySize, m_buffer.get() + size_t(m_order[i + k]) * m_entrySize,
                  m_entrySize);
    if (!writeAll(run->fd, chunk.data(), n * m_entrySize, run->size)) return false;
    run->size += int64_t(n * m_entrySize);
    i += n;
  }
  // The run joins the list only when fully written; on the earlier returns its destructor closes
  // the descriptor.
  m_runs.push_back(std::move(run));
  m_count = 0;
  return true;
}

bool NdxKeySorter::Finish() {
  if (!m_ok || m_finished) return m_ok;
  m_finished = true;
  if (m_runs.empty()) {
    SortBuffer();
    m_next = 0;
    return true;
  }
  // Once there is a run, Next reads from runs alone, so the entries still in the buffer must
  // become the last run.
  if (m_count > 0 && !Spill()) return m_ok = false;
  // The sort buffer is given back to the runs' read buffers.
  const size_t budget = m_capacity * m_entrySize;
  m_buffer.reset();
  m_order.reset();
  // Rounded down to whole entries, and never below one, so that no entry is split between two
  // refills. A budget of 25,165,824 bytes over 3 runs of 12-byte entries gives 8,388,600 bytes
  // each.
  const size_t perRun = std::max(m_entrySize, budget / m_runs.size() / m_entrySize * m_entrySize);
  for (auto& run : m_runs) {
    run->bufferSize = size_t(std::min<int64_t>(int64_t(perRun), run->size));
    run->buffer.reset(new (std::nothrow) uint8_t[run->bufferSize]);
    if (!run->buffer || !FillRun(*run)) return m_ok = false;
  }
  m_heap.clear();
  for (size_t i = 0; i < m_runs.size(); ++i)
    if (m_runs[i]->have > 0) m_heap.push_back(i);
  // Sifting down from the last slot to the first makes a heap with the run of the least current
  // entry at slot 0.
  for (size_t i = m_heap.size(); i-- > 0;) HeapDown(i);
  return true;
}

// Loads the run's next stretch. True with have at 0 means the run is used up; false means a read
// failure. Since the size is known, a short read is a failure as well.
bool NdxKeySorter::FillRun(Run& run) {
  run.at = 0;
  run.have = 0;
  const int64_t left = run.size - run.readAt;
  if (left <= 0) return true;
  const size_t want = size_t(std::min<int64_t>(left, int64_t(run.bufferSize)));
  int64_t got = readSome(run.fd, run.buffer.get(), want, run.readAt);
  if (got != int64_t(want) || want % m_entrySize != 0) return false;
  run.readAt += got;
  run.have = want;
  return true;
}

// Both runs must have a current entry in their buffers, which holds for those in m_heap: a run is
// taken out as soon as it is used up.
bool NdxKeySorter::RunLess(size_t a, size_t b) const {
  const Run& x = *m_runs[a];
  const Run& y = *m_runs[b];
  return std::memcmp(x.buffer.get() + x.at, y.buffer.get() + y.at, m_entrySize) < 0;
}

// Moves the run at this slot down past smaller children until neither child is less. The children
// of slot i are 2i + 1 and 2i + 2.
void NdxKeySorter::HeapDown(size_t at) {
  const size_t n = m_heap.size();
  for (;;) {
    size_t least = at, l = 2 * at + 1, r = l + 1;
    if (l < n && RunLess(m_heap[l], m_heap[least])) least = l;
    if (r < n && RunLess(m_heap[r], m_heap[least])) least = r;
    if (least == at) return;
    std::swap(m_heap[at], m_heap[least]);
    at = least;
  }
}

// The key points into the sort buffer or, when merging, into m_last, which the next call
// overwrites; a caller that needs it longer must copy it.
bool NdxKeySorter::Next(const uint8_t** key, uint32_t* record) {
  if (!m_ok || !m_finished) return false;
  const uint8_t* e = nullptr;
  if (m_runs.empty()) {
    if (m_next >= m_count) return false;
    e = m_buffer.get() + size_t(m_order[m_next++]) * m_entrySize;
  } else {
    if (m_heap.empty()) return false;
    Run& top = *m_runs[m_heap[0]];
    e = top.buffer.get() + top.at;
    // Copy out before stepping: the buffer may be refilled.
    if (m_last.size() != m_entrySize) m_last.resize(m_entrySize);
    std::memcpy(m_last.data(), e, m_entrySize);
    e = m_last.data();
    top.at += m_entrySize;
    if (top.at >= top.have) {
      if (!FillRun(top)) return m_ok = false;
      if (top.have == 0) {
        // The used-up run gives its slot to the last one in the heap. If it was the only run, the
        // heap becomes empty and the next call returns false.
        m_heap[0] = m_heap.back();
        m_heap.pop_back();
      }
    }
    // Needed in both cases: the top run has moved on to a larger entry, or another run has taken
    // its place.
    if (!m_heap.empty()) HeapDown(0);
  }
  *key = e;
  *record = (uint32_t(e[m_keyLength]) << 24) | (uint32_t(e[m_keyLength + 1]) << 16) |
            (uint32_t(e[m_keyLength + 2]) << 8) | uint32_t(e[m_keyLength + 3]);
  return true;
}

// ---------------------------------------------------------------- tree

// The node being filled on one interior level, and the full node before
// it, held back so that the last node of the level never ends with a
// single child (an interior page needs one key).
struct NdxTreeWriter::Node {
  std::vector<uint32_t> children;
  std::vector<uint8_t> keys;  // the largest key below each child
  // Counts children, not keys; the page written from the node has one key fewer.
  int count = 0;
};

struct NdxTreeWriter::Level {
  Node current, held;
  bool hasHeld = false;
  // Nodes of this level already written, by which Finish tells whether the current node is the
  // level's only one.
  uint32_t emitted = 0;
  Level(size_t fits, size_t keyLength) {
    for (Node* n : {&current, &held}) {
      n->children.resize(fits + 1);
      n->keys.resize((fits + 1) * keyLength);
    }
  }
};

NdxTreeWriter::NdxTreeWriter(int fd, const NdxHeader& header)
    : m_fd(fd), m_header(header), m_fits(header.keysPerPage) {
  m_leaf.assign(kNdxPageSize, 0);
  m_leafLast.assign(size_t(header.keyLength), 0);
  m_buffer.reserve(kWriteBufferPages * kNdxPageSize);
}

NdxTreeWriter::~NdxTreeWriter() = default;

// Turns the sorter's form back into what the file stores: the ordinary bits of the double for a
// numeric key, the same bytes for a character key.
void NdxTreeWriter::StoreKey(uint8_t* at, const uint8_t* sortKey) const {
  if (m_header.numeric()) {
    double v = NdxDoubleFromSortable(sortKey);
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    storeU64(at, bits);
  } else {
    std::memcpy(at, sortKey, size_t(m_header.keyLength));
  }
}

bool NdxTreeWriter::WritePage(const uint8_t* page, uint32_t* number) {
  if (!m_ok) return false;
  // Stops before the page number can wrap round to 0, the header's place.
  if (m_nextPage == UINT32_MAX) return m_ok = false;
  *number = m_nextPage++;
  m_buffer.insert(m_buffer.end(), page, page + kNdxPageSize);
  if (m_buffer.size() >= kWriteBufferPages * kNdxPageSize) return FlushBuffer();
  return true;
}

bool NdxTreeWriter::FlushBuffer() {
  if (!m_buffer.empty()) {
    // A page's number times 512 is its offset, so page 1 lands at byte 512 and the first 512 bytes
    // stay free for the header.
    if (!writeAll(m_fd, m_buffer.data(), m_buffer.size(), int64_t(m_bufferFirst) * kNdxPageSize))
      return m_ok = false;
    m_bufferFirst += uint32_t(m_buffer.size() / kNdxPageSize);
    m_buffer.clear();
  }
  return m_ok;
}

bool NdxTreeWriter::FlushLeaf(bool root) {
  storeU32(m_leaf.data(), uint32_t(m_leafCount));
  uint32_t page = 0;
  if (!WritePage(m_leaf.data(), &page)) return false;
  m_leafCount = 0;
  // Clearing the page leaves the left child of each item 0, as Add does not write it.
  std::memset(m_leaf.data(), 0, kNdxPageSize);
  ++m_leaves;
  if (root) {
    m_header.rootPage = page;
    return true;
  }
  // Entries come in order, so the last key added is the largest in the leaf. It goes up with the
  // page number.
  return PushChild(0, m_leafLast.data(), page);
}

bool NdxTreeWriter::Add(const uint8_t* key, uint32_t record) {
  if (!m_ok) return false;
  // A full leaf is written only when another entry arrives. Finish therefore finds at least one
  // entry waiting once any leaf has been written.
  if (m_leafCount == m_fits && !FlushLeaf(false)) return false;
  // The items begin after the 4-byte key count: with 20-byte items the third starts at byte 44,
  // its record number at 48 and its key at 52.
  uint8_t* at = m_leaf.data() + 4 + size_t(m_leafCount) * size_t(m_header.itemSize);
  storeU32(at + 4, record);
  StoreKey(at + 8, key);
  std::memcpy(m_leafLast.data(), key, m_leafLast.size());
  ++m_leafCount;
  return true;
}

bool NdxTreeWriter::PushChild(size_t level, const uint8_t* key, uint32_t child) {
  const size_t kl = size_t(m_header.keyLength);
  if (level == m_levels.size()) m_levels.push_back(std::make_unique<Level>(size_t(m_fits), kl));
  // The reference stays good although EmitNode may add a level: m_levels holds pointers, and the
  // Level objects do not move when it grows.
  Level& l = *m_levels[level];
  // The full node is not written yet but takes the held place, and the node held before it goes
  // out. The swap lets both keep their allocated vectors.
  if (l.current.count == m_fits + 1) {
    if (l.hasHeld && !EmitNode(level, l.held, false)) return false;
    std::swap(l.held, l.current);
    l.hasHeld = true;
    l.current.count = 0;
  }
  Node& n = l.current;
  n.children[size_t(n.count)] = child;
  std::memcpy(n.keys.data() + size_t(n.count) * kl, key, kl);
  ++n.count;
  return true;
}

bool NdxTreeWriter::EmitNode(size_t level, Node& node, bool root) {
  const size_t kl = size_t(m_header.keyLength);
  const size_t item = size_t(m_header.itemSize);
  uint8_t page[kNdxPageSize] = {};
  const int keys = node.count - 1;
  storeU32(page, uint32_t(keys));
  for (int a = 0; a < node.count; ++a) {
    uint8_t* at = page + 4 + size_t(a) * item;
    storeU32(at, node.children[size_t(a)]);
    // The last child's key is not stored in this page but passed to the level above. A node of 3
    // children writes 2 keys here and sends the third up.
    if (a < keys) StoreKey(at + 8, node.keys.data() + size_t(a) * kl);
  }
  uint32_t number = 0;
  if (!WritePage(page, &number)) return false;
  ++m_levels[level]->emitted;
  if (root) {
    m_header.rootPage = number;
    return true;
  }
  return PushChild(level + 1, node.keys.data() + size_t(node.count - 1) * kl, number);
}

bool NdxTreeWriter::Finish() {
  if (!m_ok) return false;
  // One leaf only (an empty table too): it is the root.
  if (m_leaves == 0) {
    if (!FlushLeaf(true)) return false;
  } else if (m_leafCount > 0 && !FlushLeaf(false)) {
    return false;
  }
  const size_t kl = size_t(m_header.keyLength);
  // The size is read anew on each pass, because emitting nodes can add the level above.
  for (size_t level = 0; level < m_levels.size(); ++level) {
    Level& l = *m_levels[level];
    // With room for 25 keys a node takes 26 children, so 27 leaves leave 26 held and 1 current;
    // the move makes them 25 and 2. The lone child goes to slot 1 first, since slot 0 is then
    // overwritten.
    if (l.hasHeld && l.current.count == 1) {
      // Move the held node's last child over: both keep at least two.
      Node& h = l.held;
      Node& c = l.current;
      c.children[1] = c.children[0];
      std::memcpy(c.keys.data() + kl, c.keys.data(), kl);
      c.children[0] = h.children[size_t(h.count - 1)];
      std::memcpy(c.keys.data(), h.keys.data() + size_t(h.count - 1) * kl, kl);
      c.count = 2;
      --h.count;
    }
    // Settled before anything is written, because emitting changes the very values it tests. A
    // level with a single node holds the root, and the loop ends there.
    const bool alone = !l.hasHeld && l.emitted == 0;
    // The held node comes before the current one in key order, so it must go up first.
    if (l.hasHeld && !EmitNode(level, l.held, false)) return false;
    l.hasHeld = false;
    if (!EmitNode(level, l.current, alone)) return false;
    if (alone) break;
  }
  if (!FlushBuffer()) return false;
  // Page numbers start at 1, so the next free number equals the count of pages with the header
  // included.
  m_header.pageCount = m_nextPage;
  uint8_t page[kNdxPageSize];
  StoreNdxHeader(m_header, page);
  if (!writeAll(m_fd, page, kNdxPageSize, 0)) return m_ok = false;
  return true;
}

// ---------------------------------------------------------------- index

int NdxIndex::Create(const std::string& path, std::string_view expression, int keyLength,
                     bool numeric) {
  Close();
  NdxHeader h;
  if (!MakeNdxHeader(expression, keyLength, numeric, &h)) return NdxWriteFailed;
  // The header's defaults name page 1 as the root and 2 pages in all; the second page, all zeros,
  // is a leaf with no keys.
  uint8_t file[2 * kNdxPageSize] = {};
  StoreNdxHeader(h, file);
  if (!writeWholeFile(path, std::string_view(reinterpret_cast<const char*>(file), sizeof file)))
    return NdxWriteFailed;
  return Open(path);
}

int NdxIndex::Open(const std::string& path) {
  Close();
  uint8_t page[kNdxPageSize];
  if (!m_file.Open(path, CFile::modeRead | CFile::shareDenyNone)) return NdxCannotOpen;
  // A short read and a header that fails its checks both end as NdxCannotOpen, with the file
  // closed again.
  if (m_file.ReadAt(0, page, kNdxPageSize) != kNdxPageSize || !LoadNdxHeader(page, &m_header)) {
    Close();
    return NdxCannotOpen;
  }
  m_path = path;
  return NdxOk;
}

void NdxIndex::Close() {
  m_file.Close();
  // m_path keeps its value; only the file and the header are reset.
  m_header = {};
}

int NdxIndex::RebuildNdxIndex(NdxKeySource& table, const NdxProgressStep& progress,
                              size_t sortMemory) {
  if (!m_file.IsOpen()) return NdxCannotOpen;
  // A copy, so that m_header goes on describing the old index. Key type, expression and unique
  // flag carry over.
  NdxHeader header = m_header;
  header.rootPage = 1;
  header.pageCount = 2;
  const int kl = header.keyLength;

  NdxKeySorter sorter(kl, sortMemory);
  if (!sorter.ok()) return NdxWriteFailed;
  // The buffer is not blanked again between records, so BuildKey has to fill all the key's bytes
  // each time.
  std::vector<char> text(size_t(kl) + 1, ' ');
  std::vector<uint8_t> key(size_t(kl), 0);
  for (uint32_t n = 1;; ++n) {
    const uint32_t count = table.RecordCount();
    if (n > count) break;
    // Up to the creation of the new file a return needs no cleanup: the sorter's destructor closes
    // its runs.
    if (progress && progress(n, count)) return NdxCancelled;
    if (int rc = table.ReadRecord(n)) return rc;
    double number = 0.0;
    if (int rc = table.BuildKey(text.data(), &number)) return rc;
    if (header.numeric()) NdxSortableDouble(number, key.data());
    else std::memcpy(key.data(), text.data(), size_t(kl));
    if (!sorter.Add(key.data(), n)) return NdxWriteFailed;
  }
  if (!sorter.Finish()) return NdxWriteFailed;

  // The new index is written beside the old one under a unique name and
  // takes its name only when whole.
  std::string temp;
  int fd = createFileBeside(m_path, &temp);
  if (fd < 0) return NdxCannotOpen;
  NdxTreeWriter writer(fd, header);
  const uint8_t* k = nullptr;
  uint32_t record = 0;
  bool ok = true;
  while (ok && sorter.Next(&k, &record)) ok = writer.Add(k, record);
  // Next gives false at the end and on a read failure alike. Without the failed() test a broken
  // merge would be finished as a shorter index.
  ok = ok && !sorter.failed() && writer.Finish();
  if (!ok) {
    close(fd);
    unlink(temp.c_str());
    return NdxWriteFailed;
  }
  // An error of an earlier write may be reported only at closing, so the result is checked before
  // the old index is replaced.
  if (close(fd) != 0) {
    unlink(temp.c_str());
    return NdxCloseFailed;
  }
  if (rename(temp.c_str(), m_path.c_str()) != 0) {
    unlink(temp.c_str());
    return NdxWriteFailed;
  }
  const std::string path = m_path;
  // After the rename m_file still refers to the old file, so the index is opened again to reach
  // the new one and its header.
  return Open(path);
}

}  // namespace kes
