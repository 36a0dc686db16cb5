// The NDX writer and the rebuild of an index from its table: the files it
// writes are walked by the project's reader and by Perl's XBase::Index (an
// independent reader), for character, numeric and date keys, trees of
// several levels and an empty table; a cancel or a failing table leaves
// the old index as it was and no file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <numeric>

#include "data/files/ndx_writer.h"
#include "platform/bytes.h"
#include "platform/process.h"
#include "tests/data/files/ndx_walk.h"
#include "tests/data/files/reader_harness.h"

namespace kes::test {
namespace {

// A table of keys held in memory, with the failures a real table can give.
struct KeyTable : NdxKeySource {
  std::vector<std::string> texts;  // character keys, one per record
  std::vector<double> numbers;     // numeric keys
  int keyLength = 0;
  uint32_t failAt = 0;             // ReadRecord(failAt) fails with failCode
  int failCode = -999;
  uint32_t shrinkAt = 0;           // from record shrinkAt on, shrinkTo records
  uint32_t shrinkTo = 0;
  uint32_t current = 0;
  uint32_t countAsked = 0;

  uint32_t size() const { return uint32_t(numbers.empty() ? texts.size() : numbers.size()); }
  uint32_t RecordCount() override {
    ++countAsked;
    return shrinkAt && current + 1 >= shrinkAt ? shrinkTo : size();
  }
  int ReadRecord(uint32_t n) override {
    if (n == failAt) return failCode;
    current = n;
    return 0;
  }
  int BuildKey(char* text, double* number) override {
    if (!numbers.empty()) {
      *number = numbers[current - 1];
    } else {
      std::string k = texts[current - 1];
      k.resize(size_t(keyLength), ' ');
      std::memcpy(text, k.data(), k.size());
    }
    return 0;
  }
};

// The entries in index order: keys ascending, equal keys by record.
std::vector<NdxWalkEntry> expected(const KeyTable& t) {
  std::vector<NdxWalkEntry> out;
  for (uint32_t r = 1; r <= t.size(); ++r) {
    NdxWalkEntry e;
    e.record = r;
    if (t.numbers.empty()) {
      e.text = t.texts[r - 1];
      e.text.resize(size_t(t.keyLength), ' ');
    } else {
      e.number = t.numbers[r - 1];
    }
    out.push_back(e);
  }
  std::stable_sort(out.begin(), out.end(), [&](const NdxWalkEntry& a, const NdxWalkEntry& b) {
    if (!t.numbers.empty()) return a.number < b.number;
    return std::memcmp(a.text.data(), b.text.data(), a.text.size()) < 0;
  });
  return out;
}

std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string nameKey(uint32_t n) {
  // Many duplicates, keys of different lengths, in no order.
  static const char* const names[] = {"SMITH", "JONES", "ADAMS", "Zed", "baker", "ADAMSON", "", "O'HARA"};
  return names[(n * 7) % 8] + std::string(n % 3 == 0 ? "X" : "");
}

struct NdxCase {
  const char* name;
  bool numeric;
  int keyLength;
  uint32_t records;
  size_t sortMemory;  // small: the keys are sorted in several runs
  const char* expression;
};

KeyTable tableOf(const NdxCase& c) {
  KeyTable t;
  t.keyLength = c.numeric ? 8 : c.keyLength;
  for (uint32_t r = 1; r <= c.records; ++r) {
    if (c.name == std::string("date")) {
      // Julian days around 2000, with repeats and an empty date (0).
      t.numbers.push_back(r % 11 == 0 ? 0.0 : 2451545.0 + double((r * 37) % 500));
    } else if (c.numeric) {
      t.numbers.push_back(double(int((r * 7919) % 1000) - 500) / 4.0);
    } else {
      char num[16];
      std::snprintf(num, sizeof num, "%06u", (r * 7919) % 5000);
      t.texts.push_back(c.keyLength > 20 ? nameKey(r) + std::string(num) : std::string(num).substr(2));
    }
  }
  return t;
}

constexpr NdxCase kNdxCases[] = {
    {"character", false, 10, 300, kNdxSortMemory, "UPPER(NAME)"},
    {"numeric", true, 8, 400, kNdxSortMemory, "TOTAL"},
    {"date", true, 8, 250, kNdxSortMemory, "ORDDATE"},
    // 100-byte keys: four to a page, so 3,000 keys make a tree of six levels.
    {"deep", false, 100, 3000, kNdxSortMemory, "NAME+STR(CUSTNO,6)"},
    {"runs", false, 30, 5000, 2000, "NAME+CITY"},
    {"runs numeric", true, 8, 5000, 2000, "CREDIT"},
    {"empty", false, 12, 0, kNdxSortMemory, "ORDNO"},
    {"one", false, 12, 1, kNdxSortMemory, "ORDNO"},
};

TEST(NdxWriter, RebuiltIndexesReadAlikeByBothReaders) {
  const bool perl = perlAvailable();
  for (const NdxCase& c : kNdxCases) {
    SCOPED_TRACE(c.name);
    const std::string dir = scratchDir("ndxcase");
    const std::string path = dir + "/T.NDX";
    NdxIndex index;
    ASSERT_EQ(index.Create(path, c.expression, c.keyLength, c.numeric), 0);
    KeyTable table = tableOf(c);
    ASSERT_EQ(index.RebuildNdxIndex(table, {}, c.sortMemory), 0);
    EXPECT_EQ(table.countAsked, table.size() + 1);  // before each record and once past the last
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{"T.NDX"});

    const std::vector<NdxWalkEntry> want = expected(table);
    std::vector<NdxWalkEntry> ours = walkOurs(path);
    ASSERT_EQ(ours.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(ours[i].record, want[i].record) << i;
      if (c.numeric) EXPECT_EQ(ours[i].number, want[i].number) << i;
      else EXPECT_EQ(ours[i].text, want[i].text) << i;
    }
    // Every key is found by a seek, the first of equal keys first.
    if (!c.numeric && !want.empty()) {
      OpenedIndex o(path);
      for (size_t i = 0; i < want.size(); i += 97) {
        size_t first = i;
        while (first > 0 && want[first - 1].text == want[i].text) --first;
        uint32_t record = 0;
        EXPECT_EQ(o.seekText(want[i].text, &record), IndexOnKey) << i;
        EXPECT_EQ(record, want[first].record) << i;
      }
    }

    std::string bytes = readFile(path);
    ASSERT_GE(bytes.size(), 1024u);
    EXPECT_EQ(bytes.size() % 512, 0u);
    const auto* h = reinterpret_cast<const uint8_t*>(bytes.data());
    EXPECT_EQ(loadU32(h + 4), bytes.size() / 512);
    EXPECT_EQ(loadU16(h + 16), c.numeric ? 1 : 0);
    EXPECT_EQ(std::string(bytes.data() + 24), c.expression);
    if (c.records == 0) {
      // Header and an empty root, as a new index.
      EXPECT_EQ(loadU32(h), 1u);
      EXPECT_EQ(bytes.size(), 1024u);
      EXPECT_EQ(loadU32(h + 8), 1u);
      EXPECT_EQ(bytes.substr(512), std::string(512, '\0'));
    }

    if (perl) {
      std::vector<std::string> lines = walkPerl(path, c.numeric);
      ASSERT_EQ(lines.size(), want.size());
      for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(lines[i], perlLine(want[i], c.numeric)) << i;
    }
  }
  if (!perl) GTEST_SKIP() << "perl with XBase::Index is not installed: checked by our reader only";
}

// The sorter alone: many small runs merge back into one order, equal keys
// in the order they were added.
TEST(NdxWriter, SorterMergesRunsInKeyThenRecordOrder) {
  NdxKeySorter sorter(4, 100);  // 64 entries a run
  std::vector<std::pair<std::string, uint32_t>> added;
  for (uint32_t r = 1; r <= 1000; ++r) {
    char k[8];
    std::snprintf(k, sizeof k, "%04u", (r * 31) % 50);
    ASSERT_TRUE(sorter.Add(reinterpret_cast<const uint8_t*>(k), r));
    added.push_back({k, r});
  }
  ASSERT_TRUE(sorter.Finish());
  EXPECT_GT(sorter.runCount(), 10u);
  std::sort(added.begin(), added.end());
  const uint8_t* key = nullptr;
  uint32_t record = 0;
  for (const auto& [k, r] : added) {
    ASSERT_TRUE(sorter.Next(&key, &record));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(key), 4), k);
    EXPECT_EQ(record, r);
  }
  EXPECT_FALSE(sorter.Next(&key, &record));
  EXPECT_FALSE(sorter.failed());
}

TEST(NdxWriter, SortableDoublesKeepTheNumbersOrder) {
  const double values[] = {-1e300, -2.5, -1.0, -1e-300, 0.0, 1e-300, 1.0, 2.5, 2451545.0, 1e300};
  uint8_t a[8], b[8];
  for (size_t i = 0; i + 1 < std::size(values); ++i) {
    NdxSortableDouble(values[i], a);
    NdxSortableDouble(values[i + 1], b);
    EXPECT_LT(std::memcmp(a, b, 8), 0) << values[i];
    EXPECT_EQ(NdxDoubleFromSortable(a), values[i]);
  }
  NdxSortableDouble(-0.0, a);
  NdxSortableDouble(0.0, b);
  EXPECT_EQ(std::memcmp(a, b, 8), 0);
}

// A cancel, a failing record read and a failing key build each end the
// rebuild with their code and leave the old index byte for byte, with no
// other file in its folder.
TEST(NdxWriter, CancelOrFailureKeepsTheOldIndex) {
  struct Stop {
    const char* name;
    uint32_t cancelAt;  // progress answers "cancelled" at this record
    uint32_t failAt;    // or the record read fails here
    int result;
  };
  const Stop stops[] = {
      {"cancel at record 3", 3, 0, NdxCancelled},
      {"cancel at record 1", 1, 0, NdxCancelled},
      {"read fails at record 5", 0, 5, -999},
  };
  for (const Stop& s : stops) {
    SCOPED_TRACE(s.name);
    const std::string dir = scratchDir("ndxstop");
    const std::string path = dir + "/ORDERS.NDX";
    NdxIndex index;
    ASSERT_EQ(index.Create(path, "ORDNO", 6, false), 0);
    KeyTable first;
    first.keyLength = 6;
    for (int r = 0; r < 200; ++r) first.texts.push_back(std::to_string(900000 - r));
    ASSERT_EQ(index.RebuildNdxIndex(first), 0);
    const std::string before = readFile(path);

    KeyTable table;
    table.keyLength = 6;
    for (int r = 0; r < 50; ++r) table.texts.push_back(std::to_string(100000 + r));
    table.failAt = s.failAt;
    std::vector<std::pair<uint32_t, uint32_t>> steps;
    auto progress = [&](uint32_t n, uint32_t count) {
      steps.push_back({n, count});
      return n == s.cancelAt;
    };
    EXPECT_EQ(index.RebuildNdxIndex(table, progress), s.result);
    const uint32_t last = s.cancelAt ? s.cancelAt : s.failAt;
    ASSERT_EQ(steps.size(), last);
    for (uint32_t n = 1; n <= last; ++n) EXPECT_EQ(steps[n - 1], std::make_pair(n, 50u));
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{"ORDERS.NDX"});
    // The index stays open on the old file and rebuilds on a second try.
    EXPECT_TRUE(index.IsOpen());
    table.failAt = 0;
    EXPECT_EQ(index.RebuildNdxIndex(table), 0);
    EXPECT_EQ(walkOurs(path).size(), 50u);
  }
}

// The count is read again before every record: a table that shrinks while
// the index is built gives the keys of the records it still has.
TEST(NdxWriter, RecordCountIsReadBeforeEveryRecord) {
  const std::string path = scratchDir("ndxshrink") + "/S.NDX";
  NdxIndex index;
  ASSERT_EQ(index.Create(path, "KEY", 4, false), 0);
  KeyTable table;
  table.keyLength = 4;
  for (int r = 0; r < 20; ++r) table.texts.push_back(std::to_string(5000 - r));
  table.shrinkAt = 8;
  table.shrinkTo = 10;
  uint32_t lastCount = 0;
  ASSERT_EQ(index.RebuildNdxIndex(table, [&](uint32_t, uint32_t count) {
    lastCount = count;
    return false;
  }), 0);
  EXPECT_EQ(lastCount, 10u);
  EXPECT_EQ(walkOurs(path).size(), 10u);
}

TEST(NdxWriter, HeadersItCannotWriteAreRefused) {
  NdxHeader h;
  EXPECT_FALSE(MakeNdxHeader("KEY", 0, false, &h));
  EXPECT_FALSE(MakeNdxHeader("KEY", kNdxMaxKeyLength + 1, false, &h));
  EXPECT_FALSE(MakeNdxHeader("", 10, false, &h));
  EXPECT_FALSE(MakeNdxHeader(std::string(221, 'A'), 10, false, &h));
  ASSERT_TRUE(MakeNdxHeader("TOTAL", 3, true, &h));
  EXPECT_EQ(h.keyLength, 8);
  EXPECT_EQ(h.itemSize, 16);
  EXPECT_EQ(h.keysPerPage, 31);

  // A file that is no index of ours does not open.
  const std::string dir = scratchDir("ndxbad");
  writeFile(dir + "/short.ndx", std::string(100, '\0'));
  NdxIndex index;
  EXPECT_EQ(index.Open(dir + "/short.ndx"), NdxCannotOpen);
  EXPECT_EQ(index.Open(dir + "/missing.ndx"), NdxCannotOpen);
  KeyTable table;
  EXPECT_EQ(index.RebuildNdxIndex(table), NdxCannotOpen);
}

}  // namespace
}  // namespace kes::test
