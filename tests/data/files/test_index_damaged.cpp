// Damaged index files: numbers read from the file that point outside a
// page or the file, trees deeper than the path, truncated and garbage
// files. Each gives a status, never a read out of bounds.
#include <gtest/gtest.h>

#include <random>

#include "tests/data/files/reader_harness.h"

namespace kes::test {
namespace {

using ixw::KeyEntry;

std::vector<KeyEntry> keys(int n) {
  std::vector<KeyEntry> e;
  for (int i = 0; i < n; ++i) {
    char k[16];
    std::snprintf(k, sizeof k, "K%03d", i);
    e.push_back({k, uint32_t(i + 1)});
  }
  return e;
}

// Seeks and walks an index both ways; answers the first error status, or
// 0 when every operation went through.
int exercise(OpenedIndex& o) {
  const char* probes[] = {"K000", "K005", "K017", "ZZZZ", ""};
  for (const char* p : probes) {
    uint32_t rec;
    if (o.reader.SeekIndexValue(o.index, p, &rec, int(std::strlen(p))) == 1) return o.reader.indexStatus;
    o.current();
  }
  o.seekText("");
  for (int i = 0; i < 200; ++i)
    if (Step s = o.next(); s.result != 0) {
      if (s.result == 1) return o.reader.indexStatus;
      break;
    }
  for (int i = 0; i < 200; ++i)
    if (Step s = o.previous(); s.result != 0) {
      if (s.result == 1) return o.reader.indexStatus;
      break;
    }
  return 0;
}

TEST(IndexDamaged, PageAddressesOutsideTheFile) {
  std::string ndx = ixw::ndxFile(keys(20), {4, false, false, "K", {3}});
  std::string path = writeScratch("d.ndx", ndx);
  // The root page past the end of the file, and on the header.
  for (uint32_t root : {1000u, 0u}) {
    std::string bad = ndx;
    ixw::put32(bad, 0, root);
    writeFile(path, bad);
    OpenedIndex o(path);
    ASSERT_EQ(o.openResult, 0);
    EXPECT_EQ(o.seekText("K005"), 1);
    EXPECT_EQ(o.reader.indexStatus, IndexStatusInvalid);
  }
}

TEST(IndexDamaged, TreeDeeperThanThirtyTwoLevels) {
  // An interior page whose first child is itself.
  std::string ndx = ixw::ndxFile(keys(20), {4, false, false, "K", {3}});
  uint32_t root = uint8_t(ndx[0]) | (uint8_t(ndx[1]) << 8);
  std::string bad = ndx;
  ixw::put32(bad, root * 512 + 4, root);
  OpenedIndex o(writeScratch("loop.ndx", bad));
  ASSERT_EQ(o.openResult, 0);
  EXPECT_EQ(o.seekText("K000"), 1);
  EXPECT_EQ(o.reader.indexStatus, IndexStatusInvalid);

  // The same in a compact tree: the root's first child is the root.
  ixw::FoxSpec f;
  f.keyLength = 4;
  f.tree.keysPerPage = 3;
  std::string cdx = ixw::cdxFile({{"T", keys(30), f}});
  const size_t tagHeader = 1024;
  uint32_t cdxRoot = 0;
  for (int i = 0; i < 4; ++i) cdxRoot |= uint32_t(uint8_t(cdx[tagHeader + size_t(i)])) << (8 * i);
  ixw::put32be(cdx, cdxRoot + 12 + 4 + 4, cdxRoot);
  OpenedIndex c(writeScratch("loop.cdx", cdx), "T", 'C');
  ASSERT_EQ(c.openResult, 0);
  EXPECT_EQ(c.seekText("K000"), 1);
  EXPECT_EQ(c.reader.indexStatus, IndexStatusInvalid);
}

TEST(IndexDamaged, CountsAndSizesOutOfRangeInEveryKind) {
  ixw::FoxSpec f;
  f.keyLength = 4;
  f.tree.keysPerPage = 3;
  struct Case {
    const char* name;
    const char* fileName;
    std::string file, tag;
    char type;
    size_t page;   // offset of a page to spoil
    size_t field;  // offset in it
    uint16_t value;
  };
  auto firstPage = [](size_t headerBytes) { return headerBytes; };
  std::vector<Case> cases = {
      {"ndx count", "t.ndx", ixw::ndxFile(keys(20), {4, false, false, "K", {3}}), "", 0, firstPage(512), 0, 500},
      {"ntx count", "t.ntx", ixw::ntxFile(keys(20), {4, 0, false, "K", {3}}), "", 0, firstPage(1024), 0, 600},
      {"ntx offset", "t.ntx", ixw::ntxFile(keys(20), {4, 0, false, "K", {3}}), "", 0, firstPage(1024), 2, 1020},
      {"idx count", "t.idx", ixw::idxFile(keys(20), f), "", 'C', firstPage(512), 2, 300},
      {"compact count", "c.idx", ixw::compactIdxFile(keys(20), f), "", 'C', firstPage(1024), 2, 300},
      {"compact entry bytes", "c.idx", ixw::compactIdxFile(keys(20), f), "", 'C', firstPage(1024), 23, 0x2000},
      {"compact duplicate bits", "c.idx", ixw::compactIdxFile(keys(20), f), "", 'C', firstPage(1024), 20, 0x2820},
      {"mdx count", "t.mdx", ixw::mdxFile({{"T", keys(20), f, 'C'}}), "T", 0, 3072, 0, 200},
      {"kesx count", "t.kesx", ixw::kesxFile(keys(20), {4, 1, false, "K", {3}}), "", 0, 1024, 0, 0xFF01},
      {"nsx width", "t.nsx", ixw::nsxFile({{"T", keys(20), f, 'C'}}), "T", 0, 2048, 0, 0x0902},
      {"nsx entry length", "t.nsx", ixw::nsxFile({{"T", keys(20), f, 'C'}}), "T", 0, 2048, 10, 0xFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bad = c.file;
    ASSERT_LT(c.page + c.field + 2, bad.size());
    ixw::put16(bad, c.page + c.field, c.value);
    OpenedIndex o(writeScratch(c.fileName, bad), c.tag, c.type);
    ASSERT_EQ(o.openResult, 0) << o.reader.indexStatus;
    EXPECT_EQ(exercise(o), IndexStatusInvalid);
  }
}

// A compact leaf keeps its keys in ascending order: one whose keys stand
// out of order (a key's stored byte changed) is damaged, in a CDX tag as
// in a compact IDX; the same keys in order walk whole.
TEST(IndexDamaged, CompactLeafKeysOutOfOrder) {
  ixw::FoxSpec f;
  f.keyLength = 4;
  std::vector<KeyEntry> swapped = keys(20);
  std::swap(swapped[7].key, swapped[12].key);
  for (bool cdx : {true, false}) {
    SCOPED_TRACE(cdx ? "cdx" : "compact idx");
    for (bool inOrder : {true, false}) {
      const std::vector<KeyEntry> entries = inOrder ? keys(20) : swapped;
      const std::string bytes = cdx ? ixw::cdxFile({{"T", entries, f}}) : ixw::compactIdxFile(entries, f);
      OpenedIndex o(writeScratch(cdx ? "order.cdx" : "order.idx", bytes), cdx ? "T" : "", 'C');
      ASSERT_EQ(o.openResult, 0);
      EXPECT_EQ(exercise(o), inOrder ? 0 : IndexStatusInvalid);
    }
  }
}

// A compact leaf of binary keys (a numeric tag) leaves out a key's trailing
// zero bytes, and the next key may keep them as its own: 8160 stores
// C0 C0 and 8160.5 keeps those and a zero, then stores 80. Such a leaf in
// order is sound and walks whole (taking the left-out bytes for blanks put
// it out of order).
TEST(IndexDamaged, CompactLeafOfBinaryKeysKeepingLeftOutBytesIsSound) {
  ixw::FoxSpec f;
  f.keyLength = 8;
  f.type = 'N';
  std::vector<KeyEntry> entries;
  for (int i = 0; i < 200; ++i) entries.push_back({ixw::foxDoubleKey(8100 + i * 0.5), uint32_t(i + 1)});
  OpenedIndex o(writeScratch("binary.cdx", ixw::cdxFile({{"N", entries, f}})), "N", 'N');
  ASSERT_EQ(o.openResult, 0);
  uint32_t record = 0;
  EXPECT_EQ(o.seekNumber(8160.5, &record), IndexOnKey) << o.reader.indexStatus;
  EXPECT_EQ(record, 122u);
  std::vector<double> walked;
  ASSERT_EQ(o.seekNumber(0), IndexOnOtherKey);
  for (Step s = o.current(); s.result == IndexOnKey; s = o.next()) walked.push_back(s.number);
  EXPECT_EQ(o.reader.indexStatus, IndexStatusOk);
  ASSERT_EQ(walked.size(), entries.size());
  for (size_t i = 0; i < walked.size(); ++i) EXPECT_EQ(walked[i], 8100 + double(i) * 0.5);
}

TEST(IndexDamaged, TruncatedAndGarbageFilesGiveAStatus) {
  ixw::FoxSpec f;
  f.keyLength = 4;
  f.tree.keysPerPage = 4;
  const auto k = keys(40);
  std::string wdxDir = scratchDir("wdx");
  struct Kind {
    std::string name, tag;
    std::string bytes;
    char type;
  } kinds[] = {
      {"t.ndx", "", ixw::ndxFile(k, {4, false, false, "K", {4}}), 0},
      {"t.ntx", "", ixw::ntxFile(k, {4, 0, false, "K", {4}}), 0},
      {"t.idx", "", ixw::idxFile(k, f), 'C'},
      {"c.idx", "", ixw::compactIdxFile(k, f), 'C'},
      {"t.cdx", "T", ixw::cdxFile({{"T", k, f}, {"U", k, f}}, {1}), 'C'},
      {"t.mdx", "T", ixw::mdxFile({{"T", k, f, 'C'}}), 0},
      {"t.nsx", "T", ixw::nsxFile({{"T", k, f, 'C'}}), 0},
      {"t.kesx", "", ixw::kesxFile(k, {4, 1, false, "K", {4}}), 0},
  };
  std::mt19937 rng(7);
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    // Cut at every 97th byte.
    for (size_t cut = 0; cut < kind.bytes.size(); cut += 97) {
      OpenedIndex o(writeScratch(kind.name, kind.bytes.substr(0, cut)), kind.tag, kind.type);
      if (o.openResult == 0) {
        int status = exercise(o);
        EXPECT_TRUE(status == 0 || status == IndexStatusInvalid || status == IndexStatusReadError) << status;
      } else {
        EXPECT_NE(o.reader.indexStatus, IndexStatusOk);
      }
    }
    // Random bytes over the whole file, then over single pages.
    for (int round = 0; round < 40; ++round) {
      std::string bad = kind.bytes;
      size_t from = round < 10 ? 0 : rng() % bad.size();
      size_t count = round < 10 ? bad.size() : 1 + rng() % 64;
      for (size_t i = from; i < std::min(bad.size(), from + count); ++i) bad[i] = char(rng());
      OpenedIndex o(writeScratch(kind.name, bad), kind.tag, kind.type);
      if (o.openResult == 0) exercise(o);
    }
  }
}

// Every key (without its trailing blanks) and record from the first key
// on; the status that stopped the walk (0 at its end).
int walkAll(OpenedIndex& o, std::vector<std::pair<std::string, uint32_t>>& out) {
  out.clear();
  Step s;
  s.result = o.seekText("");
  if (s.result == 1) return o.reader.indexStatus;
  for (s = o.current(); s.result == IndexOnKey && out.size() < 1000; s = o.next()) {
    while (!s.key.empty() && s.key.back() == ' ') s.key.pop_back();
    out.emplace_back(s.key, s.record);
  }
  return s.result == 1 ? o.reader.indexStatus : 0;
}

// Indexes of other writers (tests/fixtures/index) and a CDX, damaged in
// seeded ways: cut short, the key length of the header changed, the root
// or a child pointer sent past the end of the file. Each either fails as
// an invalid index (never as a read error: the file is there to read) or
// reads every key as the sound file does.
TEST(IndexDamaged, SeededDamageIsAnInvalidIndexOrHarmless) {
  ixw::FoxSpec f;
  f.keyLength = 4;
  f.tree.keysPerPage = 5;
  struct Kind {
    std::string name, bytes, tag;
    char type;
  } const kinds[] = {
      {"tdbf3_name.ndx", readFile(std::string(KES_FIXTURES) + "/index/tdbf3_name.ndx"), "", 0},
      {"tdbf4.mdx", readFile(std::string(KES_FIXTURES) + "/index/tdbf4.mdx"), "NAME", 0},
      {"pyidx_name.idx", readFile(std::string(KES_FIXTURES) + "/index/pyidx_name.idx"), "", 'C'},
      {"t.cdx", ixw::cdxFile({{"T", keys(40), f}}), "T", 'C'},
  };
  std::mt19937 random(85);
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    ASSERT_FALSE(kind.bytes.empty());
    std::vector<std::pair<std::string, uint32_t>> good, seen;
    size_t header = 0, root = 0, child = 0;
    {
      OpenedIndex o(writeScratch(kind.name, kind.bytes), kind.tag, kind.type);
      ASSERT_EQ(o.openResult, 0);
      ASSERT_EQ(walkAll(o, good), 0);
      ASSERT_GT(good.size(), 20u);
      const bool pages = o.index->kind == IndexKindNdx || o.index->kind == IndexKindMdx;
      header = o.index->kind == IndexKindMdx ? size_t(o.index->tagLocator) * 512
               : o.index->kind == IndexKindCdx ? size_t(o.index->tagLocator)
                                               : 0;
      root = pages ? size_t(o.index->rootPage) * 512 : size_t(o.index->rootPage);
      // The first child pointer of the root (an inner page in each).
      child = o.index->kind == IndexKindNdx   ? root + 4
              : o.index->kind == IndexKindMdx ? root + 8
              : o.index->kind == IndexKindIdx ? root + 12 + size_t(o.index->keyLength)
                                              : root + 12 + size_t(o.index->keyLength) + 4;
    }
    const bool bigEndianChild = kind.name != "tdbf3_name.ndx" && kind.name != "tdbf4.mdx";
    std::vector<std::pair<std::string, std::string>> damaged;
    for (int i = 0; i < 4; ++i) {
      const size_t at = random() % kind.bytes.size();
      damaged.emplace_back("cut at " + std::to_string(at), kind.bytes.substr(0, at));
    }
    for (int i = 0; i < 4; ++i) {
      std::string b = kind.bytes;
      const uint16_t v = uint16_t(random() % 600);
      ixw::put16(b, header + 12, v);
      damaged.emplace_back("key length " + std::to_string(v), b);
    }
    for (int i = 0; i < 4; ++i) {
      // Past the end: in pages or bytes, as the kind counts.
      const uint32_t past = uint32_t(kind.bytes.size() + 512 * (1 + random() % 1000));
      std::string b = kind.bytes;
      const bool pages = kind.name != "pyidx_name.idx" && kind.name != "t.cdx";
      const uint32_t v = pages ? past / 512 : past;
      if (i % 2 == 0) {
        ixw::put32(b, header, v);
      } else if (bigEndianChild) {
        ixw::put32be(b, child, v);
      } else {
        ixw::put32(b, child, v);
      }
      damaged.emplace_back((i % 2 == 0 ? "root " : "child ") + std::to_string(v), b);
    }
    for (const auto& [what, bytes] : damaged) {
      SCOPED_TRACE(what);
      OpenedIndex o(writeScratch(kind.name, bytes), kind.tag, kind.type);
      if (o.openResult != 0) {
        EXPECT_EQ(o.reader.indexStatus, IndexStatusInvalid);
        continue;
      }
      const int status = walkAll(o, seen);
      // A record number outside the table is a damaged index to the run
      // that reads it.
      const bool outside = std::any_of(seen.begin(), seen.end(), [&](const auto& k) {
        return k.second == 0 || k.second > good.size();
      });
      if (status != 0) EXPECT_EQ(status, IndexStatusInvalid);
      else if (!outside) EXPECT_EQ(seen, good);
    }
  }
}

}  // namespace
}  // namespace kes::test
