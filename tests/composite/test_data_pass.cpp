#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "dialogs/report/install_report_dialogs.h"
#include "document/kes_doc.h"
#include "tests/document/dataflow_fixture.h"

using namespace kes;
using kes::test::Criteria;
using kes::test::numberBytes;
using kes::test::wordBytes;

namespace {

bool exists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0;
}


// Rows of region, customer and amount; a sum of the amounts per region
// and per customer, both pre-processed.
struct DataPass : kes::test::SalesFixture {
  void TearDown() override {
    for (GroupLevelEntry& g : doc.m_groups) g = GroupLevelEntry();
    doc.m_sortFields.fill(-1);
    doc.m_componentsFile.clear();
    c->m_sortedByTotals = false;
    SalesFixture::TearDown();
  }
  void rows(std::initializer_list<std::tuple<const char*, double, double>> list) {
    for (auto& [r, cu, a] : list) table.rows.push_back({{0, r, false}, {cu, "", false}, {a, "", false}});
  }
  void groups(std::initializer_list<FieldRecord*> fields) {
    int g = 0;
    for (FieldRecord* f : fields) doc.m_groups[size_t(g++)].field = c->IndexOfField(f);
  }
  int pass(FetchAbortCallback abort = nullptr) {
    bool followUp = false;
    int s = c->RunDataPass(abort, &followUp);
    lastFollowUp = followUp;
    return s;
  }
  // Regions grouped and ordered by their sums, descending; the data to be
  // read again.
  void regionsBySumDescending() {
    groups({region});
    customerSum->flags = kFlagTotal;
    doc.m_sortFields[0] = c->IndexOfField(regionSum);
    doc.m_sortDirections[0] = 0;
    c->m_sortedByTotals = true;
    prepare();
    c->SetDataChanged(true);
  }
  std::string totalsBytes() { return kes::test::readFile(c->m_totalsFilePath); }
  bool lastFollowUp = false;
};

}  // namespace

// The totals file of whole passes. One group level sorted by its totals:
// one record per group, the sort value, the region (one character: 2 + 2
// + 1 bytes), the total, and the group's range of accepted records (the
// rejected row is not counted; the last group has its full count). Two
// nested groups: each region's record in front of its customers'.
TEST_F(DataPass, TotalsFileOfWholePasses) {
  rows({{"A", 1, 10}, {"A", 1, 20}, {"A", 2, 7}, {"B", 3, 5}, {"C", 4, 1}, {"C", 4, 2}});
  auto deepest = [&](double total, const char* r, uint32_t first, uint32_t count) {
    return "\x01" + numberBytes(total) + '\0' + wordBytes(2, 2) + std::string(r, 1) + '\0' + '\0' + numberBytes(total) + '\0' +
           wordBytes(first, 4) + wordBytes(count, 4);
  };
  auto plain = [&](int level, double total) { return char(level) + numberBytes(total) + '\0'; };
  struct Case {
    const char* name;
    bool sortedByRegion, nested;
    std::string bytes;
    bool followUp;
  };
  const Case cases[] = {
      {"one level sorted by its totals", true, false,
       std::string("\0", 1) + deepest(17, "A", 0, 2) + deepest(5, "B", 2, 1) + deepest(3, "C", 3, 2), true},
      {"nested", false, true,
       std::string("\0", 1) + plain(1, 17) + plain(2, 10) + plain(2, 7) + plain(1, 5) + plain(2, 5) + plain(1, 3) +
           plain(2, 3),
       false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    if (k.nested) groups({region, customer});
    else groups({region});
    customerSum->flags = k.nested ? uint8_t(kFlagTotal | kFlagPreprocessed) : kFlagTotal;
    doc.m_sortFields[0] = k.sortedByRegion ? c->IndexOfField(regionSum) : -1;
    c->m_sortedByTotals = k.sortedByRegion;
    // AMOUNT <> 20
    c->m_criteria = Criteria().clause(c->IndexOfField(amount), kCritNotEqual, [](Criteria& q) { q.number(20); }).end().bytes;
    ASSERT_EQ(c->criteria().CompileCriteria(), 0);
    prepare();
    c->SetDataChanged(true);
    c->SetDataChanged(false);
    EXPECT_EQ(pass(), 0);
    EXPECT_EQ(lastFollowUp, k.followUp);
    EXPECT_EQ(totalsBytes(), k.bytes);
    EXPECT_FALSE(doc.m_componentsFile.empty());
    c->criteria().FreeCriteriaTree();
    c->m_criteria.clear();
    for (GroupLevelEntry& g : doc.m_groups) g = GroupLevelEntry();
  }
}

// Definitions the pass refuses, each with its status.
TEST_F(DataPass, DefinitionsThePassRefuses) {
  rows({{"A", 1, 10}});
  FieldRecord* twice = calc("TWICE", "REGSUM * 2");
  struct Case {
    const char* name;
    std::function<void()> define;
    int status;
  };
  const Case cases[] = {
      {"total resets at a level without a group field", [&] { groups({region}); }, 3191},
      {"group field is a pre-processed total",
       [&] {
         groups({regionSum, customer});
         customerSum->flags = kFlagTotal;
       },
       3194},
      {"group levels map to decreasing sort levels",
       [&] {
         groups({region, customer});
         doc.m_sortFields[0] = c->IndexOfField(customerSum);
         doc.m_sortFields[1] = c->IndexOfField(region);
         c->m_sortedByTotals = true;
       },
       3190},
      {"sort on a total-dependent field above the last grouped level",
       [&] {
         groups({region, customer});
         twice->options |= 0x2;
         doc.m_sortFields[0] = c->IndexOfField(twice);
         doc.m_sortFields[1] = c->IndexOfField(regionSum);
         c->m_sortedByTotals = true;
       },
       3192},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    prepare();
    k.define();
    EXPECT_EQ(pass(), k.status);
    for (GroupLevelEntry& g : doc.m_groups) g = GroupLevelEntry();
    doc.m_sortFields.fill(-1);
    c->m_sortedByTotals = false;
    customerSum->flags = kFlagTotal | kFlagPreprocessed;
    twice->options &= ~uint32_t(0x2);
    c->FreeValueBuffers();
  }
}

// While nothing changed, a second pass reads no row and takes the totals
// file of the first; once the data changed, the work files are gone and
// the next pass reads the rows again.
TEST_F(DataPass, SecondPassReusesTheTotalsFileUntilTheDataChanged) {
  rows({{"A", 1, 10}, {"B", 2, 20}});
  groups({region, customer});
  prepare();
  ASSERT_EQ(pass(), 0);
  std::string totals = c->m_totalsFilePath, components = doc.m_componentsFile;
  std::string bytes = totalsBytes();
  c->m_preprocessedChanged = false;  // as a successful refresh leaves it
  int fetches = table.fetches;
  ASSERT_EQ(pass(), 0);
  EXPECT_EQ(table.fetches, fetches);
  EXPECT_EQ(c->m_totalsFilePath, totals);
  EXPECT_EQ(doc.m_componentsFile, components);
  EXPECT_TRUE(c->m_totalsFile.IsOpen());
  EXPECT_EQ(totalsBytes(), bytes);

  c->SetDataChanged(true);
  EXPECT_FALSE(exists(totals));
  EXPECT_FALSE(exists(components));
  EXPECT_TRUE(doc.m_componentsFile.empty());
  ASSERT_EQ(pass(), 0);
  EXPECT_GT(table.fetches, fetches);
  EXPECT_EQ(totalsBytes(), bytes);
  c->SetDataChanged(false);
}

// An aborted pass forgets its components file and its totals file: the
// next pass reads the rows again.
TEST_F(DataPass, AbortedPassLeavesNoWorkFiles) {
  rows({{"A", 1, 10}, {"A", 1, 20}, {"B", 2, 5}});
  groups({region, customer});
  prepare();
  static int polls;
  polls = 0;
  FetchAbortCallback abortSecond = [](CKesComposite&) { return ++polls >= 4; };
  EXPECT_EQ(pass(abortSecond), 3074);
  EXPECT_TRUE(doc.m_componentsFile.empty());
  EXPECT_TRUE(c->m_totalsFilePath.empty());
  EXPECT_FALSE(c->m_totalsFile.IsOpen());
  c->m_preprocessedChanged = false;
  int fetches = table.fetches;
  ASSERT_EQ(pass(), 0);
  EXPECT_EQ(table.fetches - fetches, 4);  // three rows and the end
  EXPECT_FALSE(doc.m_componentsFile.empty());
}

// Closing the report deletes the totals file a run kept.
TEST_F(DataPass, ClosingTheReportDeletesTheKeptTotalsFile) {
  std::string totals;
  {
    auto other = std::make_unique<CKesDoc>();
    ASSERT_TRUE(other->CreateReportObjects());
    CKesComposite* o = other->composite();
    ASSERT_TRUE(o->m_totalsFile.Create("TOT", &o->m_totalsFilePath));
    o->m_createdTotalsFile = true;
    totals = o->m_totalsFilePath;
    ASSERT_TRUE(exists(totals));
  }
  EXPECT_FALSE(exists(totals));
}

// A refresh of a report whose regions are ordered by their sums,
// descending: the pass totals the regions, the group sort orders them, and
// the printing pass gets each region's records in that order; a second
// refresh without change reads no row.
TEST_F(DataPass, RefreshOrdersTheGroupsByTheirTotals) {
  rows({{"A", 1, 1}, {"A", 1, 2}, {"B", 2, 30}, {"B", 2, 7}, {"B", 2, 1}, {"C", 3, 5}});
  regionsBySumDescending();
  ASSERT_EQ(c->RefreshData(nullptr), 0);
  EXPECT_FALSE(c->dataChanged());
  ASSERT_FALSE(doc.m_totalsIndexFile.empty());
  auto replay = [&] {
    std::string components = doc.m_componentsFile;
    EXPECT_EQ(c->OpenRecordFile(&components, true), 0);
    EXPECT_TRUE(c->m_totalsFile.Rewind());
    std::vector<std::pair<int32_t, int32_t>> ranges;
    int32_t first = 0, count = 0;
    while (c->NextTotalsRange(&first, &count) == 0 && ranges.size() < 10) ranges.emplace_back(first, count);
    c->ResetRecordRange(false);
    return ranges;
  };
  const std::vector<std::pair<int32_t, int32_t>> byTotals{{2, 3}, {5, 1}, {0, 2}};  // B 38, C 5, A 3
  EXPECT_EQ(replay(), byTotals);
  // The next run marks its fields again and refreshes: nothing is read.
  c->FreeValueBuffers();
  prepare();
  int fetches = table.fetches;
  ASSERT_EQ(c->RefreshData(nullptr), 0);
  EXPECT_EQ(table.fetches, fetches);
  EXPECT_EQ(replay(), byTotals);
}

// The printing pass replays the sorted records, and its group step loads
// each region's pre-processed sum at the group's break, before the group's
// first record is printed; a group of one record is followed at once by
// the next break.
TEST_F(DataPass, PrintingPassHasEachGroupsTotalBeforeItsRecords) {
  rows({{"B", 2, 30}, {"A", 1, 1}, {"B", 2, 7}, {"C", 3, 5}, {"C", 3, 2}});
  groups({region});
  customerSum->flags = kFlagTotal;
  doc.m_sortFields[0] = c->IndexOfField(region);
  prepare();
  c->SetDataChanged(true);
  c->SetDataChanged(false);
  ASSERT_EQ(c->OpenRunData(true), 0);
  FieldRecord* keys[] = {region, nullptr};
  int32_t directions[] = {1};
  ASSERT_EQ(c->StartRecordSort(keys, directions, &doc.m_componentsFile), 0);
  ASSERT_EQ(c->RefreshData(nullptr), 0);

  // The run marks its fields again and gives them fresh buffers.
  c->FreeValueBuffers();
  prepare();
  c->m_runMode = 3;
  c->m_accumulateTotals = true;
  std::string components = doc.m_componentsFile;
  ASSERT_EQ(c->OpenRecordFileForRead(&components), 0);
  ASSERT_TRUE(c->m_totalsFile.Rewind());
  c->RestartBrokenLevelCounter();
  doc.groupRun().totals().ResetRunGroupState();
  std::vector<std::pair<std::string, double>> printed;
  for (int s; (s = c->FetchNextRecord(nullptr)) == 0 && printed.size() < 10;) {
    c->ClearGroupBreaks();
    printed.emplace_back(reinterpret_cast<const char*>(region->value), loadDouble(regionSum->value));
  }
  c->m_accumulateTotals = false;
  c->m_runMode = 0;
  EXPECT_EQ(printed, (std::vector<std::pair<std::string, double>>{{"A", 1}, {"B", 37}, {"B", 37}, {"C", 7}, {"C", 7}}));
}

// Through the document's own wiring the run status dialog names the pass
// under way: "Totaling" while the totals pass reads the rows, "Sorting
// Totals" once the groups are sorted; the count of group totals read goes
// from its line when the group sort ends.
TEST_F(DataPass, TheRunStatusDialogNamesEachPass) {
  InstallReportDialogs(doc);
  rows({{"A", 1, 1}, {"B", 2, 30}, {"C", 3, 5}});
  regionsBySumDescending();
  std::vector<std::string> captions;
  table.onRow = [&](uint32_t) {
    Dialog* d = host->modeless("#10013");
    captions.push_back(d ? d->caption() : "no dialog");
  };
  ASSERT_EQ(c->RefreshData(nullptr), 0);
  EXPECT_EQ(captions, (std::vector<std::string>{"Totaling", "Totaling", "Totaling"}));
  Dialog* d = host->modeless("#10013");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->caption(), "Sorting Totals");
  EXPECT_EQ(d->text(202), "");  // the group totals line is hidden
  EXPECT_EQ(d->text(205), "");
  doc.CloseStatusDialog();
}
