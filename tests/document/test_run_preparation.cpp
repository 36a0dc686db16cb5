// Getting a report ready to run: the selection's compile failures, the
// needed and previous-value marks, the reuse of the open result set and
// of the sorted record file by an unchanged second run, and the chart
// pre-pass.
#include <gtest/gtest.h>

#include <algorithm>

#include "document/kes_doc.h"
#include "expr/value_model.h"
#include "model/layout_item.h"
#include "composite/run_abort.h"
#include "platform/edition.h"
#include "resources/strings.h"
#include "tests/document/dataflow_fixture.h"

using namespace kes;
using kes::test::Criteria;

namespace {

// The memory table seen as a result set that is opened and closed; as
// the SQL edition's, opening it gives the needed fields their buffers.
struct ResultSet : DataAccess {
  test::MemoryTable& rows;
  int opened = 0, closed = 0;
  bool open = false;
  explicit ResultSet(test::MemoryTable& t) : rows(t) {}
  int OpenResultSet() override {
    ++opened;
    open = true;
    CKesComposite& c = *rows.composite;
    c.OpenRunData(true);
    if (c.PrepareFieldsForRun()) return 3121;
    c.BuildFieldIndex();
    return 0;
  }
  void CloseResultSet() override {
    ++closed;
    open = false;
  }
  bool ResultSetOpen() const override { return open; }
  int FetchNextRow() override { return rows.FetchNextRow(); }
  int FetchRowAt(uint32_t position) override { return rows.FetchRowAt(position); }
  void ConvertRowValues() override { rows.ConvertRowValues(); }
  int RestartQuery() override { return rows.RestartQuery(); }
};

struct RunPreparation : test::SalesFixture {
  std::unique_ptr<ResultSet> results;
  void SetUp() override {
    SalesFixture::SetUp();
    results = std::make_unique<ResultSet>(table);
    c->SetDataAccess(results.get());
    const uint8_t kinds[] = {kBandRecord, kBandGroupFooter1, kBandEnd};
    for (int i = 0; i < 3; ++i) {
      doc.ClearBandLine(i);
      doc.bandLine(i).kind = kinds[i];
    }
    doc.RecountBandLines();
    // The totals are plain running totals here.
    regionSum->flags = customerSum->flags = kFlagTotal;
    for (auto [r, cu, a] : {std::tuple{"B", 2.0, 30.0}, {"A", 1.0, 1.0}, {"C", 3.0, 5.0}, {"A", 1.0, 2.0}})
      table.rows.push_back({{0, r, false}, {cu, "", false}, {a, "", false}});
  }
  void TearDown() override {
    doc.m_sortFields.fill(-1);
    doc.m_sortDirections.fill(1);
    doc.m_componentsFile.clear();
    c->SetDataAccess(&table);
    SalesFixture::TearDown();
  }
};

}  // namespace

TEST_F(RunPreparation, SelectionThatCannotCompileRefusesTheRun) {
  struct Case {
    const char* name;
    std::vector<uint8_t> criteria;
    std::string text;
  };
  // A clause after a closing parenthesis is malformed; 40 nested clauses
  // are too many for the compiler's stack.
  std::vector<uint8_t> deep;
  for (int i = 0; i < 40; ++i) deep.push_back(kCritOpen);
  Criteria tooDeep;
  tooDeep.bytes = deep;
  tooDeep.clause(c->IndexOfField(amount), kCritEqual, [](Criteria& q) { q.number(1); });
  for (int i = 0; i < 40; ++i) tooDeep.op(kCritClose);
  tooDeep.end();
  const Case cases[] = {
      {"malformed",
       Criteria().op(kCritClose).clause(c->IndexOfField(amount), kCritEqual, [](Criteria& q) { q.number(1); }).end().bytes,
       "Fatal error. Save your report, and exit the program"},
      {"too complex", tooDeep.bytes, "Filter is too complex.  Simplify and try again"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    messages.clear();
    c->m_criteria = k.criteria;
    EXPECT_EQ(doc.PrepareRun(), 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], k.text);
    EXPECT_EQ(results->opened, 0);
  }
  c->m_criteria.clear();
}

// The first run opens the result set and sorts; the same run again opens
// and sorts nothing; a changed direction sorts again over the open set.
TEST_F(RunPreparation, SecondUnchangedRunReusesTheResultSetAndTheSort) {
  doc.m_sortFields[0] = c->IndexOfField(region);
  ASSERT_EQ(doc.PrepareRun(), 0);
  EXPECT_EQ(results->opened, 1);
  EXPECT_TRUE(messages.empty()) << messages[0];
  const int firstFetches = table.fetches;
  EXPECT_GE(firstFetches, 4);
  EXPECT_FALSE(doc.m_componentsFile.empty());

  ASSERT_EQ(doc.PrepareRun(), 0);
  EXPECT_EQ(results->opened, 1);
  EXPECT_EQ(results->closed, 0);
  EXPECT_EQ(table.fetches, firstFetches);

  doc.m_sortDirections[0] = 0;
  ASSERT_EQ(doc.PrepareRun(), 0);
  EXPECT_EQ(results->opened, 1);
  EXPECT_GE(table.fetches, firstFetches + 4);
}

// A field on a group footer gets a buffer for its previous value; a total
// whose source is nowhere on the layout still makes the source needed.
TEST_F(RunPreparation, MarksOfTheFieldsARunCarries) {
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList) f->flags |= kFlagNewField;
  customer->flags &= uint8_t(~kFlagNewField);
  customer->bandLine = 1;
  regionSum->flags &= uint8_t(~kFlagNewField);
  regionSum->bandLine = 0;
  ASSERT_EQ(doc.PrepareRun(), 0);
  EXPECT_TRUE(customer->isNeeded());
  EXPECT_NE(customer->previousValue, nullptr);
  EXPECT_TRUE(regionSum->isNeeded());
  EXPECT_EQ(regionSum->previousValue, nullptr);
  EXPECT_TRUE(amount->isNeeded());
  EXPECT_FALSE(region->isNeeded());
  EXPECT_FALSE(customerSum->isNeeded());
}

// ---- The chart pre-pass ----

namespace {

// What a chart was handed: the field, its value as a chart reads it then
// (the previous record's, where the field keeps one), the run mode and
// the feeding flag.
struct Fed {
  int field;
  double value;
  int mode;
  bool feeding;
};
std::vector<Fed> g_fed;
std::vector<int> g_resetLines;
std::vector<std::string> g_status;
bool g_keptPrevious = true;
// Chart on band line 1 (a group header) or 0 (the title): plots AMOUNT
// labelled by REGION. Any other chart plots CUSTOMER labelled by REGSUM.
int g_region = -1, g_customer = -1, g_amount = -1, g_regionSum = -1;

struct ChartPrePass : RunPreparation {
  void SetUp() override {
    RunPreparation::SetUp();
    g_fed.clear();
    g_resetLines.clear();
    g_status.clear();
    g_keptPrevious = true;
    const uint8_t kinds[] = {kBandTitle, kBandGroupHeader1, kBandRecord, kBandGroupFooter1, kBandSummary, kBandEnd};
    for (int i = 0; i < 6; ++i) {
      doc.ClearBandLine(i);
      doc.bandLine(i).kind = kinds[i];
    }
    doc.RecountBandLines();
    g_region = c->IndexOfField(region);
    g_customer = c->IndexOfField(customer);
    g_amount = c->IndexOfField(amount);
    g_regionSum = c->IndexOfField(regionSum);
    amount->options |= kOptFeedsChart;
    doc.m_groups[0].field = g_region;
    doc.m_sortFields[0] = g_region;
    c->m_pfnChartFieldRoles = [](const ChartEntry& chart, int f) -> uint32_t {
      if (chart.bandLine <= 1) return f == g_amount ? kChartRoleValue : f == g_region ? kChartRoleLabel : 0u;
      return f == g_customer ? kChartRoleValue : f == g_regionSum ? kChartRoleLabel : 0u;
    };
    c->m_pfnChartAccumulate = [](CKesComposite& cc, ChartEntry&, int f) {
      const FieldRecord* field = cc.FieldByIndex(uint32_t(f));
      const uint8_t* shown = field->previousValue ? field->previousValue : field->value;
      g_fed.push_back({f, loadDouble(shown), cc.m_runMode, cc.m_chartPassActive});
      if (!cc.FieldByIndex(uint32_t(g_region))->previousValue || !field->previousValue) g_keptPrevious = false;
    };
    c->m_pfnChartReset = [](ChartEntry& chart) { g_resetLines.push_back(chart.bandLine); };
    c->m_pfnUpdateStatusDialog = [](CompositeHost&, int caption, int l1, int l2, int l3, const char* v1, const char* v2,
                                    const char* v3) {
      auto text = [](const char* v) { return v ? "'" + std::string(v) + "'" : std::string("-"); };
      g_status.push_back(std::to_string(caption) + ":" + std::to_string(l1) + "," + std::to_string(l2) + "," +
                         std::to_string(l3) + "|" + text(v1) + "|" + text(v2) + "|" + text(v3));
      return 0;
    };
  }
  void TearDown() override {
    setRunAbortPump(nullptr, nullptr);
    setEdition(Edition::Sql);
    c->m_pfnChartFieldRoles = nullptr;
    c->m_pfnChartAccumulate = nullptr;
    c->m_pfnChartReset = nullptr;
    c->m_pfnUpdateStatusDialog = nullptr;
    doc.m_charts.clear();
    for (GroupLevelEntry& g : doc.m_groups) g = GroupLevelEntry();
    RunPreparation::TearDown();
  }
  void chartsOn(std::initializer_list<int> lines) {
    doc.m_charts.clear();
    for (int line : lines) {
      doc.m_charts.push_back(std::make_unique<ChartEntry>());
      doc.m_charts.back()->bandLine = uint8_t(line);
    }
  }
  // The values the charts were handed.
  std::vector<double> fedValues() const {
    std::vector<double> v;
    for (const Fed& f : g_fed) v.push_back(f.value);
    return v;
  }
};

}  // namespace

// Only a chart in the title or a group header makes the preparation read
// the records once more; every preparation ends in the report run's mode
// with the feeding flag down.
TEST_F(ChartPrePass, OnlyTitleAndHeaderChartsReadTheRecordsBeforeTheRun) {
  struct Case {
    const char* name;
    std::initializer_list<int> lines;
    int reads;
    bool fed;
  };
  const Case cases[] = {
      {"record band, group footer and summary", {2, 3, 4}, 0, false},
      {"group header", {1}, 4, true},
      {"title", {0}, 4, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Without charts first: the second preparation reuses the sorted
    // records, so what it reads is the chart pass's.
    chartsOn({});
    ASSERT_EQ(doc.PrepareRun(), 0);
    chartsOn(k.lines);
    g_fed.clear();
    const int before = table.fetches;
    ASSERT_EQ(doc.PrepareRun(), 0);
    EXPECT_EQ(table.fetches - before, k.reads);
    EXPECT_EQ(!g_fed.empty(), k.fed);
    EXPECT_EQ(c->m_runMode, 3);
    EXPECT_FALSE(c->m_chartPassActive);
    EXPECT_EQ(doc.HasHeaderCharts(), k.fed);
  }
}

// A group-header chart is handed every record's value once, in the sorted
// order, each when the next record has come (the last at the end of the
// records), always in the chart pass with the feeding flag up; its label
// and its value fields keep their previous values. The status dialog is titled for the pass and shows its counts.
TEST_F(ChartPrePass, HeaderChartIsFedEveryRecordInTheChartPass) {
  chartsOn({1});
  ASSERT_EQ(doc.PrepareRun(), 0);
  EXPECT_EQ(fedValues(), (std::vector<double>{1, 2, 30, 5}));
  for (const Fed& f : g_fed) {
    EXPECT_EQ(f.field, g_amount);
    EXPECT_EQ(f.mode, 2);
    EXPECT_TRUE(f.feeding);
  }
  EXPECT_TRUE(g_keptPrevious);
  const auto pass = std::find_if(g_status.begin(), g_status.end(), [](const std::string& s) { return s.rfind("355:", 0) == 0; });
  ASSERT_NE(pass, g_status.end());
  EXPECT_EQ(std::vector<std::string>(pass + 1, g_status.end()),
            (std::vector<std::string>{"0:217,218,0|''|''|-", "0:0,0,0|'4'|-|-", "0:0,0,0|-|'4'|-"}));
  EXPECT_EQ(resourceString(355), "Charting Pass");
}

// A pass cancelled while it reads answers the cancel in both editions, so
// the run stops.
TEST_F(ChartPrePass, CancelledPassAnswersByEdition) {
  chartsOn({1});
  ASSERT_EQ(doc.PrepareRun(), 0);
  for (auto [edition, status] : {std::pair{Edition::Sql, 3074}, {Edition::Xbase, 3074}}) {
    SCOPED_TRACE(status);
    setEdition(edition);
    setRunAbortPump([](void*) { return true; }, nullptr);
    g_fed.clear();
    EXPECT_EQ(c->RunChartDataPass(), status);
    EXPECT_TRUE(fedValues().size() < 2u);
    EXPECT_EQ(c->m_runMode, 3);
    EXPECT_FALSE(c->m_chartPassActive);
  }
}

// The run needs what the footer charts read: the plotted value keeps its
// previous record's value for the break, a total used as the label does
// not; a field printed in a group footer still has its previous-value
// buffer after the pass. Header and footer charts have their series
// emptied when the marks are made again; a record-band chart collects
// nothing to empty.
TEST_F(ChartPrePass, FooterFieldsAreReadyForTheRunAfterThePass) {
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList) f->flags |= kFlagNewField;
  customerSum->flags &= uint8_t(~kFlagNewField);
  customerSum->bandLine = 3;
  chartsOn({0, 1, 2, 3, 4});
  ASSERT_EQ(doc.PrepareRun(), 0);
  EXPECT_TRUE(customer->isNeeded());
  EXPECT_EQ(customer->keepPrevious, 1);
  EXPECT_TRUE(regionSum->isNeeded());
  EXPECT_EQ(regionSum->keepPrevious, 0);
  EXPECT_NE(customerSum->previousValue, nullptr);
  EXPECT_EQ(g_resetLines, (std::vector<int>{0, 1, 3, 4, 3, 4}));
}
