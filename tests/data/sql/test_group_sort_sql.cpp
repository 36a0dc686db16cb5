// The sort of the totals file's group records over the SQL edition: the
// rows come from SQLite through ODBC, the data pass writes the group
// records, the group sort keys and orders them into the totals index.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "composite/record_sort.h"
#include "composite/work_file.h"
#include "tests/data/sql/sql_report_fixture.h"
#include "tests/document/layout_placing.h"
#include "tests/document/text_run.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

// Regions with the sum of their amounts, grouped by the region, the
// groups ordered by that sum and then by the region, both descending; each
// group footer prints "Group" and the group's count of rows.
struct GroupSortSql : test::SqlRunReport {
  void report(const std::vector<std::pair<std::string, double>>& rows) {
    run("drop table if exists regions");
    run("create table regions (region varchar(20), amount double)");
    for (const auto& [name, amount] : rows)
      run("insert into regions values ('" + name + "', " + std::to_string(amount) + ")");
    c->expr().StartExpressionEngine();
    ASSERT_EQ(attach("regions"), 0);
    FieldRecord* amount = field("amount");
    FieldRecord* group = field("region");
    ASSERT_TRUE(group && amount);
    doc.m_groups[0].field = c->IndexOfField(group);
    FieldRecord* sum = c->CreateAutoTotal(kTotalSum, 0, amount);
    sum->flags |= kFlagPreprocessed;
    doc.m_sortFields[0] = c->IndexOfField(sum);
    doc.m_sortFields[1] = c->IndexOfField(group);
    doc.m_sortDirections[0] = doc.m_sortDirections[1] = 0;
    doc.m_rowUnit = 10000;
    test::setBandLines(doc, {kBandRecord, kBandGroupFooter1});
    TextItem* label = doc.NewTextItem(6);
    label->itemFlags = kItemUntrimmed;
    label->textFlags = 0x10;
    label->text = "Group";
    test::placeOnLine(*c, label, 1, 0, 5);
    FieldRecord* count = c->CreateAutoTotal(kTotalCount, 0, amount);
    count->flags &= uint8_t(~kFlagNewField);
    count->itemFlags |= kItemField | kItemUntrimmed;
    count->format = kNumGeneral | 0x3000;
    count->width = 4;
    test::placeOnLine(*c, count, 1, 80, 4);
    ASSERT_EQ(c->OrderByDependency(), nullptr);
  }
  // The report's group footers, printed.
  std::vector<std::string> groups() {
    std::string text;
    EXPECT_EQ(test::runReportToText(doc, test::scratchDir("groupsort") + "/groups.txt", text, true), kRunGoOn);
    c->ClearReadingOrder();
    std::vector<std::string> out;
    for (const std::string& line : test::wordsByLine(text))
      if (line.rfind("Group", 0) == 0) out.push_back(line);
    return out;
  }
};

// Groups with the same sum keep the order of their regions, descending.
TEST_F(GroupSortSql, GroupsInTheOrderOfTheirTotals) {
  report({{"north", 5}, {"south", 1}, {"south", 2}, {"west", 9}, {"east", 1}, {"east", 1}, {"east", 1},
          {"wales", 3}});
  if (HasFatalFailure()) return;
  EXPECT_EQ(groups(), (std::vector<std::string>{"Group 1", "Group 1", "Group 1", "Group 2", "Group 3"}));
  EXPECT_TRUE(host.messages().empty()) << host.messages()[0].text;
}

// The index holds the positions of each sorted group from the first level
// that differs from the group before: the report level's once, then one
// per group.
TEST_F(GroupSortSql, IndexWritesFromTheFirstLevelThatDiffers) {
  report({{"north", 5}, {"south", 1}, {"south", 2}, {"west", 9}});
  if (HasFatalFailure()) return;
  ASSERT_EQ(doc.PrepareRun(), 0);
  ASSERT_FALSE(doc.m_totalsIndexFile.empty());
  EXPECT_EQ(std::filesystem::file_size(doc.m_totalsIndexFile), 4u * (1 + 3));
}

// A calculation only the printing pass prints (the amount doubled, on the
// group footer) is left alone by the totals' pass before it, which gives
// it no value buffer; the printing pass prints it.
TEST_F(GroupSortSql, APrintedCalculationWaitsForThePrintingPass) {
  report({{"north", 5}, {"south", 1}, {"south", 2}});
  if (HasFatalFailure()) return;
  FieldRecord* twice = c->CreateCalcFromText("TWICE", "AMOUNT * 2", false, nullptr);
  ASSERT_NE(twice, nullptr);
  twice->flags &= uint8_t(~kFlagNewField);
  twice->itemFlags |= kItemField | kItemUntrimmed;
  twice->format = kNumGeneral | 0x3000;
  twice->width = 4;
  test::placeOnLine(*c, twice, 1, 40, 4);
  ASSERT_EQ(c->OrderByDependency(), nullptr);
  EXPECT_EQ(groups(), (std::vector<std::string>{"Group 10 1", "Group 4 2"}));
  EXPECT_TRUE(host.messages().empty()) << host.messages()[0].text;
}

// No rows: the run prints no group and says so.
TEST_F(GroupSortSql, NoRowsPrintNoGroup) {
  report({});
  if (HasFatalFailure()) return;
  EXPECT_EQ(groups(), std::vector<std::string>{});
  ASSERT_EQ(host.messages().size(), 1u);
  EXPECT_EQ(host.messages()[0].text, "No records found");
}

// A totals file that ends inside a group record reads as 3200 and stops
// the sort; an index that cannot be written (3202) stops it too, and
// leaves no index behind.
TEST_F(GroupSortSql, CutTotalsFileAndUnwritableIndex) {
  report({{"north", 5}, {"south", 1}, {"west", 9}});
  if (HasFatalFailure()) return;
  ASSERT_EQ(doc.PrepareRun(), 0);
  const std::string totals = c->m_totalsFilePath;
  ASSERT_FALSE(totals.empty());
  // The file read afresh from disk.
  auto reopen = [&] {
    c->m_totalsFile.Close();
    return c->m_totalsFile.Open(totals, true);
  };
  ASSERT_TRUE(reopen());

  struct FailIndex : SortWatch {
    std::string path;
    void fileCreated(int run, WorkFile& file, const std::string& name) override {
      if (run != -1) return;
      path = name;
      file.FailAfterForTesting(0);
    }
  } failIndex;
  c->m_sortWatch = &failIndex;
  c->FreeValueBuffers();
  EXPECT_EQ(c->SortGroupRecords(), 3188);
  c->m_sortWatch = nullptr;
  ASSERT_FALSE(failIndex.path.empty());
  EXPECT_FALSE(std::filesystem::exists(failIndex.path));
  WorkFile index;
  std::string indexPath;
  ASSERT_TRUE(index.Create("TST", &indexPath));
  index.FailAfterForTesting(0);
  uint8_t record[16] = {16};
  c->m_groupSortPositions.fill(-1);
  EXPECT_EQ(c->sortPassWritePositions(index, record), 3202);

  const auto size = std::filesystem::file_size(totals);
  std::filesystem::resize_file(totals, size - 3);
  ASSERT_TRUE(reopen());
  c->FreeValueBuffers();
  EXPECT_EQ(c->SortGroupRecords(), 3188);
  ASSERT_TRUE(reopen());
  c->FreeValueBuffers();
  ASSERT_EQ(c->sortPassBegin(), 0);
  std::vector<int> statuses;
  for (int s = 0; statuses.size() < 5 && (statuses.empty() || s == 0);) statuses.push_back(s = c->sortPassReadRecord());
  c->sortPassEnd();
  EXPECT_EQ(statuses, (std::vector<int>{0, 0, 3200}));
}

}  // namespace
