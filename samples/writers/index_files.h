/*
** Writer of index files of every kind and of memo files, built from a key
** list after the layouts the reader follows. The sample generator writes
** the demo's indexes with it, and the reader's tests check the reader
** against its files: it is written apart from the reader (its own key
** encodings, its own tree building), so such a test checks two readings of
** the layouts against each other.
**
** Keys are given in key form (exactly keyLength bytes) and in the order
** they stand in the file: ascending, or for descending NTX and MDX indexes
** descending. TreeOptions.keysPerPage makes small pages, so that a few keys
** give a tree of several levels.
*/
#pragma once

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kes::ixw {

struct KeyEntry {
  std::string key;  // key form, keyLength bytes
  uint32_t record = 0;
};

struct TreeOptions {
  int keysPerPage = 0;  // 0: as many as fit
};

// ---------------------------------------------------------------- bytes

inline void put16(std::string& b, size_t at, uint16_t v) {
  b[at] = char(v & 0xFF);
  b[at + 1] = char(v >> 8);
}
inline void put32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}
inline void put32be(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
}
inline void put16be(std::string& b, size_t at, uint16_t v) {
  b[at] = char(v >> 8);
  b[at + 1] = char(v & 0xFF);
}
inline void putText(std::string& b, size_t at, std::string_view s) {
  if (!s.empty()) std::memcpy(&b[at], s.data(), s.size());
}
inline void need(bool ok, const char* what) {
  if (!ok) throw std::logic_error(what);
}

// ---------------------------------------------------------------- key forms

// A text key padded to its length.
inline std::string textKey(std::string_view s, int keyLength, char pad = ' ') {
  std::string k(s.substr(0, size_t(keyLength)));
  k.resize(size_t(keyLength), pad);
  return k;
}

inline std::string leDouble(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  std::string k(8, '\0');
  for (int i = 0; i < 8; ++i) k[i] = char((bits >> (8 * i)) & 0xFF);
  return k;
}

inline std::string le32(int32_t v) {
  std::string k(4, '\0');
  put32(k, 0, uint32_t(v));
  return k;
}

// FoxPro integer key: big-endian, top bit inverted.
inline std::string foxIntKey(int32_t v) {
  std::string k(4, '\0');
  put32be(k, 0, uint32_t(v) ^ 0x80000000u);
  return k;
}

// FoxPro double key: big-endian; negative numbers complemented, positive
// ones with the sign bit set.
inline std::string foxDoubleKey(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  bits = (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63);
  std::string k(8, '\0');
  for (int i = 0; i < 8; ++i) k[i] = char((bits >> (56 - 8 * i)) & 0xFF);
  return k;
}

// Clipper numeric key: the number in its width with leading zeros; a
// negative number as '-' and zero-filled digits, then ',' for '-' and
// 92 - d for each digit d.
inline std::string ntxNumberKey(double v, int width, int decimals) {
  char digits[64];
  auto end = std::to_chars(digits, digits + sizeof digits, std::fabs(v),
                           std::chars_format::fixed, decimals).ptr;
  std::string text(digits, end);
  int room = v < 0 ? width - 1 : width;
  if (int(text.size()) < room) text.insert(0, size_t(room - int(text.size())), '0');
  if (v < 0) {
    for (char& c : text)
      if (c >= '0' && c <= '9') c = char(92 - c);
    text.insert(0, 1, ',');
  }
  return text;
}

// dBASE IV numeric key: exponent + 309 and sign in a little-endian header,
// then the 16 mantissa digits packed two to a byte.
inline std::string mdxNumberKey(double v) {
  std::string k(12, '\0');
  if (v == 0.0) {
    k[0] = char(0xFF), k[1] = 0x03;
    std::fill(k.begin() + 2, k.end(), char(0x99));
    return k;
  }
  int e = int(std::floor(std::log10(std::fabs(v))));
  char digits[32];
  std::snprintf(digits, sizeof digits, "%.0f", std::fabs(v) * std::pow(10.0, 15 - e));
  if (std::strlen(digits) > 16) {  // rounding carried into one more digit
    ++e;
    std::snprintf(digits, sizeof digits, "%.0f", std::fabs(v) * std::pow(10.0, 15 - e));
  }
  for (int i = 0; i < 8; ++i) k[2 + i] = char(((digits[2 * i] - '0') << 4) | (digits[2 * i + 1] - '0'));
  put16(k, 0, uint16_t((e + 309) | (v < 0 ? 0x8000 : 0)));
  return k;
}

// kesx date key: the day count from 31 December 1900 (Julian 2415385).
inline std::string kesxDateKey(double julian) {
  return le32(julian == 0.0 ? 0 : int32_t(julian) - 2415385);
}

// ---------------------------------------------------------------- trees

namespace detail {

inline int capacity(int fits, const TreeOptions& o) {
  int n = o.keysPerPage > 0 ? std::min(fits, o.keysPerPage) : fits;
  need(n >= 1, "page holds no key");
  return n;
}

// The pages of a B+ tree (keys only in the leaves, interior keys the
// largest key of their child) as groups of entries, bottom-up.
struct Node {
  bool leaf = true;
  std::vector<KeyEntry> keys;       // leaf keys, or child maxima
  std::vector<uint32_t> children;   // page addresses (interior)
  uint32_t address = 0;
  KeyEntry last;                    // the largest key below
};

}  // namespace detail

// A B+ tree laid out by a callback that writes one node and returns its
// address. leafFits / interiorFits: keys per page (interior: keys with a
// child each; extraChild: interior pages have one more child than keys).
template <class WriteNode>
uint32_t buildBPlusTree(const std::vector<KeyEntry>& entries, int leafFits, int interiorFits,
                        bool extraChild, WriteNode write) {
  std::vector<detail::Node> level;
  size_t i = 0;
  do {
    detail::Node n;
    for (int k = 0; k < leafFits && i < entries.size(); ++k) n.keys.push_back(entries[i++]);
    if (!n.keys.empty()) n.last = n.keys.back();
    n.address = write(n);
    level.push_back(std::move(n));
  } while (i < entries.size());
  const size_t perPage = size_t(interiorFits + (extraChild ? 1 : 0));
  // Children shared evenly, so that no interior page is left with a single
  // child (and, with one key fewer than children, no key at all).
  need(!extraChild || perPage >= 3, "interior pages need room for two keys");
  while (level.size() > 1) {
    std::vector<detail::Node> up;
    const size_t parents = (level.size() + perPage - 1) / perPage;
    for (size_t c = 0, p = 0; c < level.size(); ++p) {
      detail::Node n;
      n.leaf = false;
      size_t take = level.size() / parents + (p < level.size() % parents ? 1 : 0);
      for (size_t k = 0; k < take; ++k, ++c) {
        n.children.push_back(level[c].address);
        n.keys.push_back(level[c].last);
      }
      n.last = n.keys.back();
      if (extraChild) n.keys.pop_back();  // the last child has no key
      n.address = write(n);
      up.push_back(std::move(n));
    }
    level = std::move(up);
  }
  return level[0].address;
}

// A B-tree with data keys in the interior pages (NTX, NSX): a node of m
// keys has m + 1 children. The callback gets the node's keys, its child
// addresses (empty for a leaf) and the index of its first key in entries.
template <class WriteNode>
uint32_t buildBTree(const std::vector<KeyEntry>& entries, size_t lo, size_t hi, int fits,
                    WriteNode& write) {
  size_t n = hi - lo;
  if (n <= size_t(fits)) {
    std::vector<KeyEntry> keys(entries.begin() + long(lo), entries.begin() + long(hi));
    return write(keys, std::vector<uint32_t>{}, lo);
  }
  size_t children = std::min(size_t(fits) + 1, std::max<size_t>(2, (n + fits) / (fits + 1)));
  size_t separators = children - 1;
  size_t rest = n - separators;
  std::vector<uint32_t> childAddresses;
  std::vector<KeyEntry> keys;
  size_t at = lo;
  for (size_t c = 0; c < children; ++c) {
    size_t size = rest / children + (c < rest % children ? 1 : 0);
    childAddresses.push_back(buildBTree(entries, at, at + size, fits, write));
    at += size;
    if (c + 1 < children) keys.push_back(entries[at++]);
  }
  return write(keys, childAddresses, size_t(-1));
}

// ---------------------------------------------------------------- NDX

struct NdxSpec {
  int keyLength = 10;
  bool numeric = false;
  bool unique = false;
  std::string expression = "KEY";
  TreeOptions tree;
};

inline std::string ndxFile(const std::vector<KeyEntry>& entries, const NdxSpec& s) {
  const int item = (s.keyLength + 8 + 3) / 4 * 4;
  const int fits = detail::capacity((512 - 8) / item, s.tree);
  std::string file(512, '\0');
  auto write = [&](const detail::Node& n) {
    std::string p(512, '\0');
    put32(p, 0, uint32_t(n.keys.size()));
    for (size_t a = 0; a < n.keys.size(); ++a) {
      size_t at = 4 + a * size_t(item);
      if (!n.leaf) put32(p, at, n.children[a]);
      put32(p, at + 4, n.leaf ? n.keys[a].record : 0);
      need(int(n.keys[a].key.size()) == s.keyLength, "key length");
      putText(p, at + 8, n.keys[a].key);
    }
    if (!n.leaf) put32(p, 4 + n.keys.size() * size_t(item), n.children.back());
    uint32_t page = uint32_t(file.size() / 512);
    file += p;
    return page;
  };
  uint32_t root = buildBPlusTree(entries, fits, fits, true, write);
  put32(file, 0, root);
  put32(file, 4, uint32_t(file.size() / 512));
  put16(file, 12, uint16_t(s.keyLength));
  put16(file, 14, uint16_t(fits));
  put16(file, 16, s.numeric ? 1 : 0);
  put16(file, 18, uint16_t(item));
  file[23] = s.unique ? 1 : 0;
  putText(file, 24, s.expression);
  return file;
}

// ---------------------------------------------------------------- NTX

struct NtxSpec {
  int keyLength = 10;
  int decimals = 0;
  bool descending = false;
  std::string expression = "KEY";
  TreeOptions tree;
  bool unique = false;
  std::string condition = "";  // a FOR condition (Clipper 5.3)
};

inline std::string ntxFile(const std::vector<KeyEntry>& entries, const NtxSpec& s) {
  const int item = s.keyLength + 8;
  const int fits = detail::capacity((1024 - 2) / (item + 2) - 1, s.tree);
  std::vector<std::string> pages;
  auto write = [&](const std::vector<KeyEntry>& keys, const std::vector<uint32_t>& children,
                   size_t) {
    std::string p(1024, '\0');
    put16(p, 0, uint16_t(keys.size()));
    // Offsets of fits + 1 item slots, then the slots.
    size_t first = 2 + 2 * size_t(fits + 1);
    for (int a = 0; a <= fits; ++a) put16(p, 2 + 2 * size_t(a), uint16_t(first + size_t(a) * item));
    for (size_t a = 0; a <= keys.size(); ++a) {
      size_t at = first + a * size_t(item);
      if (!children.empty()) put32(p, at, children[a]);
      if (a < keys.size()) {
        put32(p, at + 4, keys[a].record);
        need(int(keys[a].key.size()) == s.keyLength, "key length");
        putText(p, at + 8, keys[a].key);
      }
    }
    pages.push_back(p);
    return uint32_t(pages.size() * 1024);
  };
  uint32_t root = buildBTree(entries, 0, entries.size(), fits, write);
  std::string file(1024, '\0');
  put16(file, 0, 6);
  put16(file, 2, 1);
  put32(file, 4, root);
  put16(file, 12, uint16_t(item));
  put16(file, 14, uint16_t(s.keyLength));
  put16(file, 16, uint16_t(s.decimals));
  put16(file, 18, uint16_t(fits));
  put16(file, 20, uint16_t(fits / 2));
  putText(file, 22, s.expression);
  file[278] = char(s.unique ? 1 : 0);
  put16(file, 280, s.descending ? 1 : 0);
  putText(file, 282, s.condition);
  for (auto& p : pages) file += p;
  return file;
}

// ---------------------------------------------------------------- FoxPro

struct FoxSpec {
  int keyLength = 10;
  char type = 'C';  // 'C' text keys (blank fill), anything else binary (NUL fill)
  bool descending = false;
  bool unique = false;
  std::string expression = "KEY";
  TreeOptions tree;
  bool filtered = false;  // the header says a FOR clause chose the entries (IDX, CDX, MDX)
};

namespace detail {

inline int bitsFor(uint32_t v) {
  int b = 1;
  while (b < 32 && (v >> b)) ++b;
  return b;
}

// Pages of a compact tree appended to file (each 512 bytes); returns the
// root's offset.
inline uint32_t compactTree(std::string& file, const std::vector<KeyEntry>& entries,
                            const FoxSpec& s, bool rootMarked = true) {
  const int kl = s.keyLength;
  const char fill = s.type == 'C' ? ' ' : '\0';
  uint32_t maxRecord = 1;
  for (auto& e : entries) maxRecord = std::max(maxRecord, e.record);
  const int countBits = bitsFor(uint32_t(kl));
  int recordBits = std::max(bitsFor(maxRecord), 8);
  while ((recordBits + 2 * countBits) % 8) ++recordBits;
  need(recordBits <= 32, "record bits");
  const int bytesPerEntry = (recordBits + 2 * countBits) / 8;
  // Interior pages take at least two children, or the tree would not end.
  const int interiorFits = std::max(2, capacity((512 - 12) / (kl + 8), s.tree));

  std::vector<Node> level;
  std::vector<size_t> pageAt;  // offsets in file of the pages of this level
  // Leaves: as many keys as fit, each stored without its common beginning
  // with the key before and its trailing fill bytes.
  size_t i = 0;
  do {
    Node n;
    std::string keyBytes;  // stored bytes, first key's highest
    std::vector<uint64_t> words;
    std::string prev;
    while (i < entries.size()) {
      if (s.tree.keysPerPage > 0 && int(n.keys.size()) >= s.tree.keysPerPage) break;
      const std::string& k = entries[i].key;
      need(int(k.size()) == kl, "key length");
      int trailing = 0;
      while (trailing < kl && k[size_t(kl - 1 - trailing)] == fill) ++trailing;
      int dup = 0;
      if (!prev.empty())
        while (dup < kl - trailing && k[size_t(dup)] == prev[size_t(dup)]) ++dup;
      int stored = kl - trailing - dup;
      int used = 24 + int(words.size() + 1) * bytesPerEntry + int(keyBytes.size()) + stored + 4;
      if (used > 512) break;
      uint64_t w = uint64_t(entries[i].record) | (uint64_t(dup) << recordBits) |
                   (uint64_t(trailing) << (recordBits + countBits));
      words.push_back(w);
      keyBytes += k.substr(size_t(dup), size_t(stored));
      n.keys.push_back(entries[i]);
      prev = k;
      ++i;
    }
    need(!n.keys.empty() || entries.empty(), "leaf holds no key");
    std::string p(512, '\0');
    p[0] = 2;
    put16(p, 2, uint16_t(n.keys.size()));
    put32(p, 4, 0xFFFFFFFFu);
    put32(p, 8, 0xFFFFFFFFu);
    put16(p, 12, uint16_t(512 - 24 - int(words.size()) * bytesPerEntry - int(keyBytes.size())));
    put32(p, 14, recordBits == 32 ? 0xFFFFFFFFu : (1u << recordBits) - 1);
    p[18] = char((1 << countBits) - 1);
    p[19] = char((1 << countBits) - 1);
    p[20] = char(recordBits);
    p[21] = char(countBits);
    p[22] = char(countBits);
    p[23] = char(bytesPerEntry);
    for (size_t a = 0; a < words.size(); ++a)
      for (int b = 0; b < bytesPerEntry; ++b)
        p[24 + a * size_t(bytesPerEntry) + size_t(b)] = char((words[a] >> (8 * b)) & 0xFF);
    // The key bytes go down from the end of the page, in entry order.
    size_t end = 512;
    size_t from = 0;
    for (size_t a = 0; a < n.keys.size(); ++a) {
      const std::string& k = n.keys[a].key;
      int trailing = 0;
      while (trailing < kl && k[size_t(kl - 1 - trailing)] == fill) ++trailing;
      int dup = 0;
      if (a > 0)
        while (dup < kl - trailing && k[size_t(dup)] == n.keys[a - 1].key[size_t(dup)]) ++dup;
      size_t stored = size_t(kl - trailing - dup);
      end -= stored;
      std::memcpy(&p[end], keyBytes.data() + from, stored);
      from += stored;
    }
    if (!n.keys.empty()) n.last = n.keys.back();
    n.address = uint32_t(file.size());
    pageAt.push_back(file.size());
    file += p;
    level.push_back(std::move(n));
  } while (i < entries.size());
  auto link = [&](const std::vector<Node>& lv, const std::vector<size_t>& at) {
    for (size_t k = 0; k < lv.size(); ++k) {
      put32(file, at[k] + 4, k > 0 ? lv[k - 1].address : 0xFFFFFFFFu);
      put32(file, at[k] + 8, k + 1 < lv.size() ? lv[k + 1].address : 0xFFFFFFFFu);
    }
  };
  link(level, pageAt);
  while (level.size() > 1) {
    std::vector<Node> up;
    std::vector<size_t> upAt;
    for (size_t c = 0; c < level.size();) {
      Node n;
      n.leaf = false;
      size_t take = std::min(size_t(interiorFits), level.size() - c);
      std::string p(512, '\0');
      put16(p, 2, uint16_t(take));
      for (size_t k = 0; k < take; ++k, ++c) {
        size_t at = 12 + k * size_t(kl + 8);
        putText(p, at, level[c].last.key);
        put32be(p, at + size_t(kl), level[c].last.record);
        put32be(p, at + size_t(kl) + 4, level[c].address);
        n.last = level[c].last;
      }
      n.address = uint32_t(file.size());
      upAt.push_back(file.size());
      file += p;
      up.push_back(std::move(n));
    }
    link(up, upAt);
    level = std::move(up);
    pageAt = std::move(upAt);
  }
  if (rootMarked) file[pageAt[0]] = char(file[pageAt[0]] | 1);
  return level[0].address;
}

}  // namespace detail

// A plain IDX: uncompressed FoxBASE pages.
inline std::string idxFile(const std::vector<KeyEntry>& entries, const FoxSpec& s) {
  const int kl = s.keyLength;
  const int fits = detail::capacity((512 - 12) / (kl + 4), s.tree);
  std::string file(512, '\0');
  auto write = [&](const detail::Node& n) {
    std::string p(512, '\0');
    p[0] = n.leaf ? 2 : 0;
    put16(p, 2, uint16_t(n.keys.size()));
    put32(p, 4, 0xFFFFFFFFu);
    put32(p, 8, 0xFFFFFFFFu);
    for (size_t a = 0; a < n.keys.size(); ++a) {
      size_t at = 12 + a * size_t(kl + 4);
      need(int(n.keys[a].key.size()) == kl, "key length");
      putText(p, at, n.keys[a].key);
      put32be(p, at + size_t(kl), n.leaf ? n.keys[a].record : n.children[a]);
    }
    uint32_t at = uint32_t(file.size());
    file += p;
    return at;
  };
  uint32_t root = buildBPlusTree(entries, fits, fits, false, write);
  file[root] = char(file[root] | 1);
  put32(file, 0, root);
  put32(file, 8, uint32_t(file.size()));
  put16(file, 12, uint16_t(kl));
  file[14] = char((s.unique ? 1 : 0) | (s.filtered ? 8 : 0));
  putText(file, 16, s.expression);
  return file;
}

inline std::string compactIdxFile(const std::vector<KeyEntry>& entries, const FoxSpec& s) {
  std::string file(1024, '\0');
  uint32_t root = detail::compactTree(file, entries, s);
  put32(file, 0, root);
  put32(file, 8, uint32_t(file.size()));
  put16(file, 12, uint16_t(s.keyLength));
  file[14] = char(0x20 | (s.unique ? 1 : 0) | (s.filtered ? 8 : 0));
  putText(file, 512, s.expression);
  return file;
}

struct TagSpec {
  std::string name;
  std::vector<KeyEntry> entries;
  FoxSpec fox;          // CDX; also key length, descending, expression for the others
  char type = 'C';      // MDX key type letter; NSX: 'C', 'N', 'D', 'L'
  int recordWidth = 4;  // NSX leaves
};

// A CDX: the tag directory (a compact tree of the tag names, whose record
// numbers are the tag header offsets), then each tag's header and tree.
inline std::string cdxFile(const std::vector<TagSpec>& tags, TreeOptions directory = {}) {
  std::string file(1024, '\0');
  std::vector<KeyEntry> names;
  for (auto& t : tags) {
    size_t header = file.size();
    file.append(1024, '\0');
    uint32_t root = detail::compactTree(file, t.entries, t.fox);
    put32(file, header, root);
    put16(file, header + 12, uint16_t(t.fox.keyLength));
    file[header + 14] = char(0x60 | (t.fox.unique ? 1 : 0) | (t.fox.filtered ? 8 : 0));
    file[header + 502] = char(t.fox.descending ? 1 : 0);
    putText(file, header + 512, t.fox.expression);
    names.push_back({textKey(t.name, 10), uint32_t(header)});
  }
  std::sort(names.begin(), names.end(),
            [](const KeyEntry& a, const KeyEntry& b) { return a.key < b.key; });
  FoxSpec dir;
  dir.keyLength = 10;
  dir.tree = directory;
  uint32_t root = detail::compactTree(file, names, dir);
  put32(file, 0, root);
  put32(file, 8, uint32_t(file.size()));
  put16(file, 12, 10);
  file[14] = char(0xE0);
  return file;
}

// ---------------------------------------------------------------- MDX

// An MDX: the file header and tag table, then per tag a header block and
// its pages (1024 bytes at block x 512, so every block number is even).
// The headers hold what dBASE IV files hold: block size 2 (in 512-byte
// blocks) and 1024 as the block adder, the production flag, a table of 48
// entries of 32 bytes at 544 (the wide form: 43 bytes at 555, version 3), the
// tags in use, the file's block count, and per tag its key format and type.
inline std::string mdxFile(const std::vector<TagSpec>& tags, bool wideTable = false,
                           std::string_view tableName = {}) {
  const size_t tableAt = wideTable ? 555 : 544, entrySize = wideTable ? 43 : 32;
  const size_t maxTags = 48;
  std::string file(((tableAt + maxTags * entrySize) + 1023) / 1024 * 1024, '\0');
  std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  const char date[3] = {char(today.tm_year), char(today.tm_mon + 1), char(today.tm_mday)};
  file[0] = char(wideTable ? 3 : 2);
  putText(file, 1, std::string_view(date, 3));
  putText(file, 4, tableName.substr(0, 15));
  put16(file, 20, 2);
  put16(file, 22, 1024);
  file[24] = 1;  // production index of its table
  file[25] = char(maxTags);
  file[26] = char(entrySize);
  put16(file, 28, uint16_t(tags.size()));
  putText(file, 44, std::string_view(date, 3));  // last update
  file[529] = 1;
  for (size_t n = 0; n < tags.size(); ++n) {
    const TagSpec& t = tags[n];
    const int kl = t.fox.keyLength;
    const int item = (kl + 4 + 3) / 4 * 4;
    const int fits = detail::capacity((1024 - 12) / item, t.fox.tree);
    uint32_t headerBlock = uint32_t(file.size() / 512);
    file.append(1024, '\0');
    auto write = [&](const detail::Node& node) {
      std::string p(1024, '\0');
      put32(p, 0, uint32_t(node.keys.size()));
      for (size_t a = 0; a < node.keys.size(); ++a) {
        size_t at = 8 + a * size_t(item);
        put32(p, at, node.leaf ? node.keys[a].record : node.children[a]);
        need(int(node.keys[a].key.size()) == kl, "key length");
        putText(p, at + 4, node.keys[a].key);
      }
      if (!node.leaf) put32(p, 8 + node.keys.size() * size_t(item), node.children.back());
      uint32_t block = uint32_t(file.size() / 512);
      file += p;
      return block;
    };
    uint32_t root = buildBPlusTree(t.entries, fits, fits, true, write);
    size_t h = size_t(headerBlock) * 512;
    const bool text = t.type == 'C';
    put32(file, h, root);
    put32(file, h + 4, uint32_t(file.size() / 512) - headerBlock);
    file[h + 8] = char((text ? 0x10 : 0) | (t.fox.descending ? 0x08 : 0) | (t.fox.unique ? 0x40 : 0));
    file[h + 9] = t.type;
    put16(file, h + 12, uint16_t(kl));
    put16(file, h + 14, uint16_t(fits));
    put16(file, h + 16, t.type == 'D' ? 1 : 0);
    put16(file, h + 18, uint16_t(item));
    put16(file, h + 20, 2);
    file[h + 23] = t.fox.unique ? 1 : 0;
    putText(file, h + 24, t.fox.expression);
    file[h + 245] = t.fox.filtered ? 1 : 0;  // a FOR clause
    file[h + 246] = 1;  // a key expression is present
    // The entry: block, name, key format, the three links of a tag-name
    // tree (left 0, as other writers leave them), a reserved 2, key type.
    const size_t e = tableAt + n * entrySize, nameWidth = wideTable ? 33 : 11;
    put32(file, e, headerBlock);
    putText(file, e + 4, t.name.substr(0, nameWidth - 1));
    file[e + 4 + nameWidth] = 0x10;
    file[e + 8 + nameWidth] = 2;
    file[e + 9 + nameWidth] = t.type;
  }
  put32(file, 32, uint32_t(file.size() / 512));
  return file;
}

// ---------------------------------------------------------------- NSX

namespace detail {

// The stored form of key bytes: 0xFF as FF 01, a run of four or more equal
// bytes as FF n c.
inline std::string nsxStored(std::string_view bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size();) {
    size_t run = 1;
    while (i + run < bytes.size() && bytes[i + run] == bytes[i] && run < 255) ++run;
    if (run >= 4) {
      out += char(0xFF);
      out += char(run);
      out += bytes[i];
      i += run;
    } else if (uint8_t(bytes[i]) == 0xFF) {
      out += char(0xFF);
      out += char(1);
      ++i;
    } else {
      out += bytes[i++];
    }
  }
  return out;
}

inline uint16_t nsxTypeCode(char t) {
  switch (t) {
    case 'N': return 0x08;
    case 'D': return 0x20;
    case 'L': return 0x80;
    default: return 0x400;
  }
}

}  // namespace detail

inline std::string nsxFile(const std::vector<TagSpec>& tags) {
  std::string file(1024, '\0');
  file[2] = char(tags.size());
  for (size_t n = 0; n < tags.size(); ++n) {
    const TagSpec& t = tags[n];
    const int kl = t.fox.keyLength, w = t.recordWidth;
    const char fill = t.type == 'C' ? ' ' : '\0';
    const int interiorFits = detail::capacity((1024 - 8) / (4 + kl + 4), t.fox.tree);
    size_t header = file.size();
    file.append(1024, '\0');
    std::vector<size_t> pageAt;
    auto write = [&](const std::vector<KeyEntry>& keys, const std::vector<uint32_t>& children,
                     size_t first) {
      std::string p(1024, '\0');
      put16(p, 2, uint16_t(keys.size()));
      if (children.empty()) {
        p[0] = 2;
        p[1] = char(w);
        size_t at = 6;
        for (size_t a = 0; a < keys.size(); ++a) {
          const std::string& k = keys[a].key;
          need(int(k.size()) == kl, "key length");
          // The key before in index order: the one before in entries.
          std::string prev = first + a > 0 ? t.entries[first + a - 1].key : std::string();
          std::string e;
          for (int b = 0; b < w; ++b) e += char((keys[a].record >> (8 * b)) & 0xFF);
          if (k == prev) {
            e += char(w + 1);
          } else {
            int trailing = 0;
            while (trailing < kl && k[size_t(kl - 1 - trailing)] == fill) ++trailing;
            int dup = 0;
            if (!prev.empty())
              while (dup < kl - trailing && k[size_t(dup)] == prev[size_t(dup)]) ++dup;
            std::string stored = detail::nsxStored(k.substr(size_t(dup), size_t(kl - trailing - dup)));
            need(w + 2 + stored.size() <= 255, "entry too long");
            e += char(w + 2 + int(stored.size()));
            e += char(dup);
            e += stored;
          }
          need(at + e.size() <= 1024, "leaf overflow");
          putText(p, at, e);
          at += e.size();
        }
      } else {
        const int s = 4 + kl + 4;
        put32(p, 4, children[0]);
        for (size_t a = 0; a < keys.size(); ++a) {
          size_t at = 8 + a * size_t(s);
          put32(p, at, children[a + 1]);
          put32(p, at + 4, keys[a].record);
          putText(p, at + 8, keys[a].key);
        }
        p[1] = 4;
      }
      uint32_t at = uint32_t(file.size());
      pageAt.push_back(file.size());
      file += p;
      return at;
    };
    // Leaves get as many keys as fit when their entries are at their
    // longest; a smaller page size is asked with keysPerPage.
    int leafFits = detail::capacity((1024 - 6) / (w + 2 + 2 * kl), t.fox.tree);
    uint32_t root = buildBTree(t.entries, 0, t.entries.size(), std::min(leafFits, interiorFits),
                               write);
    if (file[root] == 0) file[root] = 1;  // an interior root
    put32(file, header + 2, root);
    put16(file, header + 6, detail::nsxTypeCode(t.type));
    put16(file, header + 8, uint16_t(kl));
    file[header + 10] = char(t.fox.unique ? 1 : 0);
    put16(file, header + 12, t.fox.descending ? 1 : 0);
    putText(file, header + 14, t.fox.expression);
    size_t e = 14 + n * 16;
    putText(file, e, t.name.substr(0, 11));
    put32(file, e + 12, uint32_t(header));
  }
  return file;
}

// ---------------------------------------------------------------- kesx

struct KesxSpec {
  int keyLength = 10;
  int typeCode = 1;  // 1 text, 2 date, 3 integer, 5 double
  bool unique = false;
  std::string expression = "KEY";
  TreeOptions tree;
};

// Keys are given with their record numbers; the file stores record - 1.
inline std::string kesxFile(const std::vector<KeyEntry>& entries, const KesxSpec& s) {
  const int item = s.keyLength + 8;
  const int fits = detail::capacity(std::min(255, (1024 - 6) / item), s.tree);
  std::vector<std::string> pages;
  auto write = [&](const detail::Node& n) {
    std::string p(1024, '\0');
    p[0] = n.leaf ? 1 : 0;
    p[1] = char(n.keys.size());
    for (size_t a = 0; a < n.keys.size(); ++a) {
      size_t at = 2 + a * size_t(item);
      if (!n.leaf) put32(p, at, n.children[a]);
      put32(p, at + 4, n.leaf ? n.keys[a].record - 1 : 0);
      need(int(n.keys[a].key.size()) == s.keyLength, "key length");
      putText(p, at + 8, n.keys[a].key);
    }
    if (!n.leaf) put32(p, 2 + n.keys.size() * size_t(item), n.children.back());
    pages.push_back(p);
    return uint32_t(pages.size() - 1);
  };
  uint32_t root = buildBPlusTree(entries, fits, fits, true, write);
  std::string file(1024, '\0');
  put16(file, 0, 0x20DA);
  put32(file, 2, root);
  put16(file, 52, uint16_t(s.keyLength));
  put16(file, 56, uint16_t(item));
  put16(file, 60, uint16_t((s.expression.size() + 2) & ~size_t(1)));
  file[64] = char(s.typeCode);
  file[65] = char(s.unique ? 1 : 0);
  putText(file, 112, s.expression);
  for (auto& p : pages) file += p;
  return file;
}

// ---------------------------------------------------------------- wdx

// The list file; tag n lives in baseName + ".W%02d" beside it (write those
// with ndxFile).
inline std::string wdxListFile(const std::string& baseName, const std::vector<std::string>& tags) {
  std::string file(14, '\0');
  file[0] = 0x33;
  file[3] = char(tags.size());
  putText(file, 4, textKey(baseName, 8));
  for (auto& t : tags) {
    std::string e(10, '\0');
    putText(e, 0, t.substr(0, 9));
    file += e;
  }
  return file;
}

inline std::string wdxWorkName(const std::string& baseName, int n) {
  char suffix[8];
  std::snprintf(suffix, sizeof suffix, ".W%02d", n);
  return baseName + suffix;
}

// ---------------------------------------------------------------- memo files

struct MemoFile {
  std::string bytes;
  std::vector<uint32_t> blocks;  // block number of each memo
};

// dBASE III: a 512-byte header, each memo's bytes and two 0x1A from the
// start of its block.
inline MemoFile dbt3File(const std::vector<std::string>& memos) {
  MemoFile m;
  m.bytes.assign(512, '\0');
  for (auto& text : memos) {
    m.blocks.push_back(uint32_t(m.bytes.size() / 512));
    std::string b = text + "\x1A\x1A";
    b.resize((b.size() + 511) / 512 * 512, '\0');
    m.bytes += b;
  }
  put32(m.bytes, 0, uint32_t(m.bytes.size() / 512));
  return m;
}

// dBASE IV: each memo in a block that starts FF FF 08 00 and the length of
// data and header.
inline MemoFile dbt4File(const std::vector<std::string>& memos, uint16_t blockSize = 512) {
  MemoFile m;
  m.bytes.assign(blockSize < 512 ? 512 : blockSize, '\0');
  for (auto& text : memos) {
    m.blocks.push_back(uint32_t(m.bytes.size() / blockSize));
    std::string b(8, '\0');
    put16(b, 0, 0xFFFF);
    put16(b, 2, 8);
    put32(b, 4, uint32_t(text.size() + 8));
    b += text;
    b.resize((b.size() + blockSize - 1) / blockSize * blockSize, '\0');
    m.bytes += b;
  }
  put32(m.bytes, 0, uint32_t(m.bytes.size() / blockSize));
  put16(m.bytes, 20, blockSize);
  return m;
}

// FoxPro: a 512-byte header with the block size at 6 (big-endian), each
// memo in a block that starts with its type (1, text) and length.
inline MemoFile fptFile(const std::vector<std::string>& memos, uint16_t blockSize = 64) {
  MemoFile m;
  m.bytes.assign(512, '\0');
  for (auto& text : memos) {
    m.blocks.push_back(uint32_t(m.bytes.size() / blockSize));
    std::string b(8, '\0');
    put32be(b, 0, 1);
    put32be(b, 4, uint32_t(text.size()));
    b += text;
    b.resize((b.size() + blockSize - 1) / blockSize * blockSize, '\0');
    m.bytes += b;
  }
  put32be(m.bytes, 0, uint32_t(m.bytes.size() / blockSize));
  put16be(m.bytes, 6, blockSize);
  return m;
}

}  // namespace kes::ixw
