// NDX files built by the Xbase DBMS library, read back by the system's own
// reader. The tables are written here, byte by byte: the library's own
// table writer is not relied on (its 64-bit build writes zero field
// lengths), and neither are its record count or key walk.
//
// The library's 64-bit build writes sound files only within these limits,
// which the test keeps: a key length that is a multiple of 4 (it writes
// its entries keyLength + 8 bytes apart while its header gives that size
// rounded up to 4), and no more keys than one page holds (once a page
// splits, the tree it leaves is not a tree).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "platform/process.h"
#include "tests/data/files/reader_harness.h"

namespace kes::test {
namespace {

struct Row {
  std::string name;
  double amount;
};

// A dBASE III table: NAME C(8), AMOUNT N(10,2).
std::string dbfBytes(const std::vector<Row>& rows) {
  const int recordLength = 1 + 8 + 10, headerLength = 32 + 2 * 32 + 1;
  std::string b(32, '\0');
  b[0] = 0x03;
  b[1] = 124, b[2] = 1, b[3] = 1;
  ixw::put32(b, 4, uint32_t(rows.size()));
  ixw::put16(b, 8, headerLength);
  ixw::put16(b, 10, recordLength);
  auto field = [&](const char* name, char type, int length, int decimals) {
    std::string f(32, '\0');
    std::memcpy(&f[0], name, std::strlen(name));
    f[11] = type;
    f[16] = char(length);
    f[17] = char(decimals);
    b += f;
  };
  field("NAME", 'C', 8, 0);
  field("AMOUNT", 'N', 10, 2);
  b += '\r';
  for (const Row& r : rows) {
    char amount[32];
    std::snprintf(amount, sizeof amount, "%10.2f", r.amount);
    b += ' ' + ixw::textKey(r.name, 8) + std::string(amount, 10);
  }
  b += '\x1A';
  return b;
}

// Builds the index with the library, one key per record, in the helper
// program.
void buildWithLibrary(const std::string& table, const std::string& index, const char* expression,
                      size_t records) {
  Process maker;
  ASSERT_TRUE(maker.start(std::string(KES_BINARY_DIR) + "/bin/xbase_ndx_maker",
                          {table, index, expression, std::to_string(records)}))
      << maker.error();
  ASSERT_TRUE(maker.wait(test::kHangBoundMs));
  ASSERT_EQ(maker.exitCode(), 0);
}

TEST(IndexXbase, LibraryNdxFilesReadBackInOrder) {
  std::vector<Row> rows;
  for (int i = 0; i < 24; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "N%05d", (i * 7919) % 40);
    rows.push_back({name, ((i * 37) % 50) - 25 + 0.25});
  }
  std::string dir = scratchDir("xbase");
  writeFile(dir + "/t.dbf", dbfBytes(rows));
  buildWithLibrary(dir + "/t.dbf", dir + "/name.ndx", "NAME", rows.size());
  buildWithLibrary(dir + "/t.dbf", dir + "/amount.ndx", "AMOUNT", rows.size());

  // Expected orders: by key, equal keys in record order.
  std::vector<uint32_t> byName(rows.size()), byAmount(rows.size());
  for (uint32_t i = 0; i < rows.size(); ++i) byName[i] = byAmount[i] = i + 1;
  std::stable_sort(byName.begin(), byName.end(),
                   [&](uint32_t a, uint32_t b) { return rows[a - 1].name < rows[b - 1].name; });
  std::stable_sort(byAmount.begin(), byAmount.end(),
                   [&](uint32_t a, uint32_t b) { return rows[a - 1].amount < rows[b - 1].amount; });

  OpenedIndex name(dir + "/name.ndx");
  ASSERT_EQ(name.openResult, 0) << name.reader.indexStatus;
  EXPECT_EQ(name.index->kind, IndexKindNdx);
  EXPECT_EQ(name.index->keyLength, 8);
  std::string expression;
  char letter = 0;
  name.reader.ReadIndexHeader(name.index, &letter, &expression, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(expression, "NAME");
  EXPECT_EQ(letter, 'C');
  ASSERT_EQ(name.seekText(""), 0);
  std::vector<uint32_t> seen;
  for (Step s = name.current(); s.result == 0; s = name.next()) {
    ASSERT_TRUE(s.record >= 1 && s.record <= rows.size()) << s.record << " " << s.key;
    EXPECT_EQ(s.key, ixw::textKey(rows[s.record - 1].name, 8));
    seen.push_back(s.record);
  }
  std::vector<uint32_t> sortedSeen = seen, sortedExpected = byName;
  EXPECT_EQ(seen.size(), rows.size());
  // Equal names may stand in either order; the key order must hold.
  for (size_t i = 1; i < seen.size(); ++i)
    EXPECT_LE(rows[seen[i - 1] - 1].name, rows[seen[i] - 1].name);
  std::sort(sortedSeen.begin(), sortedSeen.end());
  std::sort(sortedExpected.begin(), sortedExpected.end());
  EXPECT_EQ(sortedSeen, sortedExpected);
  for (const Row& r : rows) {
    uint32_t rec = 0;
    ASSERT_EQ(name.seekText(ixw::textKey(r.name, 8), &rec), 0) << r.name;
    EXPECT_EQ(rows[rec - 1].name, r.name);
  }
  EXPECT_EQ(name.seekText("N00001"), 8);

  OpenedIndex amount(dir + "/amount.ndx");
  ASSERT_EQ(amount.openResult, 0);
  EXPECT_EQ(char(amount.index->keyType), 'N');
  ASSERT_EQ(amount.seekNumber(-1e9), 8);
  double previous = -1e9;
  size_t count = 0;
  for (Step s = amount.current(); s.result == 0; s = amount.next(), ++count) {
    ASSERT_TRUE(s.record >= 1 && s.record <= rows.size()) << s.record;
    EXPECT_EQ(s.number, rows[s.record - 1].amount);
    EXPECT_LE(previous, s.number);
    previous = s.number;
  }
  EXPECT_EQ(count, rows.size());
  uint32_t rec = 0;
  ASSERT_EQ(amount.seekNumber(rows[10].amount, &rec), 0);
  EXPECT_EQ(rows[rec - 1].amount, rows[10].amount);
}

}  // namespace
}  // namespace kes::test
