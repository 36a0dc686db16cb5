#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "document/kes_doc.h"
#include "tests/document/dataflow_fixture.h"

using namespace kes;

namespace {

// Group records written by hand-driven breaks: region (group 1) and
// customer (group 2), a sum resetting at each, kept with their previous
// values as the totals pre-pass keeps them.
struct LevelRecords : kes::test::SalesFixture {
  void SetUp() override {
    SalesFixture::SetUp();
    region->keepPrevious = customer->keepPrevious = 1;
    regionSum->keepPrevious = customerSum->keepPrevious = 1;
    prepare();
    doc.m_groups[0].field = c->IndexOfField(region);
    doc.m_groups[1].field = c->IndexOfField(customer);
  }
  void TearDown() override {
    doc.m_groups[0].field = doc.m_groups[1].field = -1;
    SalesFixture::TearDown();
  }
  void level(int index, std::vector<FieldRecord*> totals, FieldRecord* groupField = nullptr) {
    LevelEntry& e = c->m_levelTable[size_t(index)];
    e.groupField = groupField;
    e.groupSize = uint16_t(c->BufferedValueSize(groupField));
    e.recordSize = 1 + (e.groupSize ? e.groupSize + 1 : 0);
    for (FieldRecord* t : totals) {
      e.totals.push_back({t, uint16_t(c->BufferedValueSize(t))});
      e.recordSize += c->BufferedValueSize(t) + 1;
    }
  }
  // A fresh totals file with space reserved for the levels above the
  // deepest, as a pass starts.
  void start(int deepest) {
    c->m_deepestLevel = deepest;
    ASSERT_TRUE(c->m_totalsFile.Create("TOT", &c->m_totalsFilePath));
    c->m_createdTotalsFile = true;
    for (int i = 0; i < deepest; ++i) ASSERT_EQ(c->ReserveLevelSpace(i), 0);
    c->m_levelTable[size_t(deepest)].reservedAt = -1;
    c->m_levelTable[size_t(deepest)].firstRecord = 0;
    c->m_endOfData = false;
    c->RestartBrokenLevelCounter();
    for (int g = 0; g < 2; ++g) doc.m_groups[size_t(g)].runtime = 1;
    EXPECT_EQ(c->WriteBrokenLevels(), 0);  // the first record ends no group
    c->ClearGroupBreaks();
  }
  // The last values of the finished groups, and the levels that broke
  // before the current record (0 none, 1 customer, 2 region and customer).
  int brk(double regionTotal, double customerTotal, int broken, long accepted = 0) {
    storeDouble(regionSum->previousValue, regionTotal);
    storeDouble(customerSum->previousValue, customerTotal);
    if (broken >= 2) doc.m_groups[0].runtime = 1;
    if (broken >= 1) doc.m_groups[1].runtime = 1;
    c->m_recordsSelected = accepted;
    int s = c->WriteBrokenLevels();
    c->ClearGroupBreaks();
    return s;
  }
  std::string bytes() {
    c->m_totalsFile.Flush();
    return kes::test::readFile(c->m_totalsFilePath);
  }
};

}  // namespace

// Nested groups: the region's record lies in the space reserved when the
// region began, in front of its customers' records; the report level's
// record comes first of all. The one reader reads them back in that order.
TEST_F(LevelRecords, OuterGroupRecordPrecedesItsInnerGroups) {
  level(0, {});
  level(1, {regionSum});
  level(2, {customerSum});
  c->m_groupLevelMap = {1, 2, 3, 4, 5, 6, 7, 8};
  start(2);
  ASSERT_EQ(brk(0, 5, 1), 0);   // customer 1 of region A ends
  ASSERT_EQ(brk(12, 7, 2), 0);  // customer 2 and region A end
  c->m_endOfData = true;
  ASSERT_EQ(brk(3, 3, 0), 0);   // the last customer and region B end
  std::string s = std::string("\0", 1) +             // report level
                  "\x01" + kes::test::numberBytes(12) + '\0' +      // region A (reserved)
                  "\x02" + kes::test::numberBytes(5) + '\0' +       // customer 1
                  "\x02" + kes::test::numberBytes(7) + '\0' +       // customer 2
                  "\x01" + kes::test::numberBytes(3) + '\0' +       // region B (reserved)
                  "\x02" + kes::test::numberBytes(3) + '\0';        // customer 3
  EXPECT_EQ(bytes(), s);

  ASSERT_TRUE(c->m_totalsFile.Rewind());
  std::vector<std::pair<double, double>> read;
  for (int r; (r = c->ReadLevelRecord(255)) != 1;) {
    ASSERT_EQ(r, 0);
    read.emplace_back(loadDouble(regionSum->value), loadDouble(customerSum->value));
  }
  const double n = kNullNumber;
  EXPECT_EQ(read, (std::vector<std::pair<double, double>>{{n, n}, {12, n}, {12, 5}, {12, 7}, {3, 7}, {3, 3}}));
}

// On the deepest level a text takes its length word, its bytes with the
// NUL and its status byte (a one-character value: 2 + 2 + 1); with groups
// sorted by totals the range follows: the records accepted in the group,
// one less while the next group's first record is already counted, and
// the full count after the end of the data.
TEST_F(LevelRecords, DeepestTextByLengthAndTheGroupRanges) {
  level(0, {});
  level(1, {regionSum}, region);
  c->m_groupLevelMap = {1, -1, 3, 4, 5, 6, 7, 8};
  c->m_sortedTotals = true;
  start(1);
  std::memcpy(region->previousValue, "A", 2);
  ASSERT_EQ(brk(30, 0, 2, 4), 0);  // three records in region A, the fourth begins B
  std::memcpy(region->previousValue, "B", 2);
  region->previousStatus = 0x2;
  c->m_endOfData = true;
  ASSERT_EQ(brk(20, 0, 0, 5), 0);  // region B holds the last two
  c->m_sortedTotals = false;
  std::string s = std::string("\0", 1) +
                  "\x01" + kes::test::wordBytes(2, 2) + std::string("A\0", 2) + '\0' + kes::test::numberBytes(30) + '\0' + kes::test::wordBytes(0, 4) +
                  kes::test::wordBytes(3, 4) +
                  "\x01" + kes::test::wordBytes(2, 2) + std::string("B\0", 2) + '\x02' + kes::test::numberBytes(20) + '\0' + kes::test::wordBytes(3, 4) +
                  kes::test::wordBytes(2, 4);
  EXPECT_EQ(bytes(), s);
}

// A write that fails becomes 3201; a record cut short reads as 3200 when
// the report run loads the broken levels.
TEST_F(LevelRecords, FailedWritesAndShortRecords) {
  level(0, {});
  level(1, {regionSum});
  level(2, {customerSum});
  start(2);
  c->m_totalsFile.FailAfterForTesting(0);
  EXPECT_EQ(brk(1, 1, 1), 3201);

  std::string path = c->m_totalsFilePath;
  c->m_totalsFile.Close();
  std::string whole = std::string("\0", 1) + "\x01" + kes::test::numberBytes(1) + '\0' + "\x02" + kes::test::numberBytes(2) + '\0';
  c->m_runMode = 3;
  for (size_t cut : {whole.size(), whole.size() - 1, size_t(12)}) {
    kes::test::writeFile(path, whole.substr(0, cut));
    ASSERT_TRUE(c->m_totalsFile.Open(path, true));
    EXPECT_EQ(c->LoadBrokenLevels(), cut == whole.size() ? 0 : 3200) << cut;
    c->m_totalsFile.Close();
  }
  EXPECT_EQ(loadDouble(regionSum->value), 1.0);
  c->m_runMode = 0;
}

// A level is finished with the last record of its group in place: a
// calculation of the level reads the previous customer and keeps its
// result as its previous value, except on the page level; the buffers
// are back in place afterwards.
TEST_F(LevelRecords, LevelFieldsSeeTheFinishedGroup) {
  FieldRecord* last = calc("LASTCUST", "CUSTOMER * 10");
  last->keepPrevious = 1;
  c->FreeValueBuffers();
  prepare();
  struct Case {
    int level;
    double previous;  // LASTCUST's previous value afterwards
  };
  for (Case k : {Case{1, 10.0}, Case{kLevelPage, -1.0}}) {
    c->m_prePass2 = nullptr;
    c->m_levelLists.fill(nullptr);
    c->m_levelLists[k.level == kLevelPage ? 8 : size_t(k.level)] = last;
    last->nextInOrder = nullptr;
    storeDouble(customer->value, 2.0);
    storeDouble(customer->previousValue, 1.0);
    storeDouble(last->previousValue, -1.0);
    doc.m_groups[1].runtime = 1;
    EXPECT_EQ(c->EvaluateLevelFields(k.level), 0);
    EXPECT_EQ(loadDouble(last->value), 10.0) << k.level;
    EXPECT_EQ(loadDouble(last->previousValue), k.previous) << k.level;
    EXPECT_EQ(loadDouble(customer->value), 2.0);
    EXPECT_EQ(loadDouble(customer->previousValue), 1.0);
  }
  c->m_levelLists.fill(nullptr);
}
