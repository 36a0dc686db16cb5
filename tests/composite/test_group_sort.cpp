#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "document/kes_doc.h"
#include "tests/document/dataflow_fixture.h"

using namespace kes;

namespace {

// Groups of regions and customers ordered by their sums, descending: a
// totals file written as the totals pass writes it, sorted into the
// totals index and read back through it as the printing passes read it.
struct GroupSort : kes::test::SalesFixture {
  void SetUp() override {
    SalesFixture::SetUp();
    ASSERT_EQ(c->OrderByDependency(), nullptr);
    // Level 1: the region, sorted on its sum; level 2 (the deepest): the
    // customer, sorted on its sum; both sums descending.
    level(1, regionSum, region);
    level(2, customerSum, customer);
    c->m_deepestLevel = 2;
    c->m_sortedTotals = true;
  }
  void level(int index, FieldRecord* total, FieldRecord* group) {
    LevelEntry& e = c->m_levelTable[size_t(index)];
    e.sortField = total;
    e.sortDirection = 0;
    e.sortSize = uint16_t(c->GetValueSize(total));
    e.groupField = group;
    e.groupDirection = 1;
    e.groupSize = uint16_t(c->GetValueSize(group));
    e.totals.push_back({total, e.sortSize});
  }
  std::string regionRecord(const char* name, double total) {
    std::string text(size_t(c->GetValueSize(region)), '\0');
    std::memcpy(text.data(), name, std::strlen(name));
    return "\x01" + kes::test::numberBytes(total) + '\0' + text + '\0' + kes::test::numberBytes(total) + '\0';
  }
  static std::string customerRecord(double id, double total, uint32_t first) {
    return "\x02" + kes::test::numberBytes(total) + '\0' + kes::test::numberBytes(id) + '\0' + kes::test::numberBytes(total) + '\0' + kes::test::wordBytes(first) + kes::test::wordBytes(1);
  }
  // Writes the totals file; returns the offsets of its group records.
  std::vector<uint32_t> write(const std::vector<std::string>& records) {
    std::vector<uint32_t> at;
    std::string bytes;
    for (const std::string& r : records) {
      at.push_back(uint32_t(bytes.size()));
      bytes += r;
    }
    EXPECT_TRUE(c->m_totalsFile.Create("TOT", &c->m_totalsFilePath));
    c->m_createdTotalsFile = true;
    EXPECT_TRUE(c->m_totalsFile.Write(bytes.data(), bytes.size()));
    EXPECT_TRUE(c->m_totalsFile.Flush());
    return at;
  }
  // The first record of each group, in the order the printing passes get them.
  std::vector<int32_t> replay() {
    std::string none;
    EXPECT_EQ(c->OpenRecordFile(&none, true), 0);
    EXPECT_TRUE(c->m_totalsFile.Rewind());
    std::vector<int32_t> firsts;
    int32_t first = 0, count = 0;
    int r;
    while ((r = c->NextTotalsRange(&first, &count)) == 0 && firsts.size() < 20) firsts.push_back(first);
    EXPECT_EQ(r, 3075);
    return firsts;
  }
};

}  // namespace

// The index holds, per sorted group, the positions of its level records
// from the first level that differs from the group before; each entry is
// read on its own, so a region's customers follow their region.
TEST_F(GroupSort, GroupsComeInTheOrderOfTheirTotals) {
  std::vector<uint32_t> at = write({std::string("\0", 1),  // report level
                                    regionRecord("A", 3), customerRecord(1, 1, 0), customerRecord(2, 2, 10),
                                    regionRecord("B", 10), customerRecord(3, 4, 20), customerRecord(4, 6, 30)});
  ASSERT_EQ(c->SortGroupRecords(), 0);
  ASSERT_FALSE(doc.m_totalsIndexFile.empty());
  // The report level's record comes first: no position was current.
  EXPECT_EQ(kes::test::readFile(doc.m_totalsIndexFile),
            kes::test::wordBytes(at[0]) + kes::test::wordBytes(at[4]) + kes::test::wordBytes(at[6]) + kes::test::wordBytes(at[5]) + kes::test::wordBytes(at[1]) + kes::test::wordBytes(at[3]) + kes::test::wordBytes(at[2]));
  EXPECT_EQ(replay(), (std::vector<int32_t>{30, 20, 10, 0}));
}

// Equal totals keep the order of the group values; ties between equal
// keys keep the file order.
TEST_F(GroupSort, EqualTotalsFallBackOnTheGroupValues) {
  write({std::string("\0", 1), regionRecord("B", 5), customerRecord(7, 2, 0), customerRecord(3, 2, 10),
         regionRecord("A", 5), customerRecord(9, 1, 20)});
  ASSERT_EQ(c->SortGroupRecords(), 0);
  EXPECT_EQ(replay(), (std::vector<int32_t>{20, 10, 0}));
}

// An empty totals file sorts to an empty index; a file that ends inside a
// group's records cannot be sorted (3188) and leaves no index.
TEST_F(GroupSort, EmptyAndCutFiles) {
  write({});
  ASSERT_EQ(c->SortGroupRecords(), 0);
  EXPECT_EQ(kes::test::readFile(doc.m_totalsIndexFile), "");
  for (int32_t p : c->m_groupSortPositions) EXPECT_EQ(p, -1);
  c->DeleteWorkFiles();

  std::string cut = customerRecord(1, 1, 0);
  cut.resize(cut.size() - 3);
  write({std::string("\0", 1), regionRecord("A", 3), cut});
  EXPECT_EQ(c->SortGroupRecords(), 3188);
  EXPECT_TRUE(doc.m_totalsIndexFile.empty());
}
