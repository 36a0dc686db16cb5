// The run's record counters as the record sort reads the table: what the
// run status dialog's lines show, and the abort latch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "composite/run_abort.h"
#include "platform/edition.h"
#include "tests/document/dataflow_fixture.h"

using namespace kes;

namespace {

std::vector<std::string> g_status;

// One entry per dialog update: "label1,label2,label3|value1|value2|value3",
// a null value as "-".
int recordStatus(CompositeHost&, int, int l1, int l2, int l3, const char* v1, const char* v2, const char* v3) {
  auto text = [](const char* v) { return v ? "'" + std::string(v) + "'" : std::string("-"); };
  g_status.push_back(std::to_string(l1) + "," + std::to_string(l2) + "," + std::to_string(l3) + "|" + text(v1) +
                     "|" + text(v2) + "|" + text(v3));
  return 0;
}

struct RunCounters : test::DataflowFixture {
  int abortAt = -1;  // the poll that answers "cancelled" once
  void SetUp() override {
    DataflowFixture::SetUp();
    g_status.clear();
    c->m_pfnUpdateStatusDialog = recordStatus;
    setRunAbortPump([](void* self) { return static_cast<RunCounters*>(self)->abortAt-- == 0; }, this);
  }
  void TearDown() override {
    setRunAbortPump(nullptr, nullptr);
    c->m_pfnUpdateStatusDialog = nullptr;
    DataflowFixture::TearDown();
  }
  int sortRows(int n) {
    FieldRecord* t = column("T", 0, 8);
    for (int i = 0; i < n; ++i) table.rows.push_back({{0, std::to_string(100 - i), false}});
    prepare();
    FieldRecord* keys[] = {t, nullptr};
    int32_t directions[] = {1};
    EXPECT_EQ(c->OpenRunData(true), 0);
    std::string path;
    return c->StartRecordSort(keys, directions, &path);
  }
};

}  // namespace

TEST_F(RunCounters, TheReadCountShowsEveryTenthRecordAndTheSelectedCountLags) {
  ASSERT_EQ(sortRows(25), 0);
  EXPECT_EQ(g_status, (std::vector<std::string>{
                          "217,218,0|''|''|-",   // reset: labels with empty values
                          "0,0,0|'10'|-|-",      // "%10ld" without its leading blanks
                          "0,0,0|-|'9'|-",       // the tenth record is not yet counted as selected
                          "0,0,0|'20'|-|-",
                          "0,0,0|-|'19'|-",
                      }));
  EXPECT_STREQ(c->readText(), "        20");
  c->ShowRunCounts();
  EXPECT_EQ(g_status.back(), "217,218,0|'20'|'19'|-");

  // The final counts on the status line are whole: 25 read, 25 selected.
  std::vector<std::string> line;
  static std::vector<std::string>* out = &line;
  c->m_pfnRunStatusText = [](CompositeHost&, int l1, int l2, const char* v1, const char* v2, int) {
    out->push_back(std::to_string(l1) + "," + std::to_string(l2) + "|" + v1 + "|" + v2);
  };
  setEdition(Edition::Xbase);
  c->ShowFinalCounts();
  setEdition(Edition::Sql);
  c->m_pfnRunStatusText = nullptr;
  EXPECT_EQ(line, (std::vector<std::string>{"217,218|25|25"}));
}

TEST_F(RunCounters, ACancelStopsTheReadAndStaysUntilTheReset) {
  abortAt = 3;
  EXPECT_NE(sortRows(25), 0);
  EXPECT_EQ(abortAt, -1);  // polled no more once cancelled
  EXPECT_TRUE(c->ShowRecordsRead());
  EXPECT_TRUE(c->ShowRecordsRead());
  c->ResetRunCounters();
  EXPECT_FALSE(c->ShowRecordsRead());
}

TEST_F(RunCounters, GroupTotalsAndTheLimitedMarker) {
  c->ResetGroupTotalsRead();
  for (int i = 0; i < 12; ++i) c->CountGroupTotalRead();
  c->HideGroupTotalsCount();
  EXPECT_EQ(g_status, (std::vector<std::string>{"0,0,220|-|-|''", "0,0,0|-|-|'1'", "0,0,0|-|-|'2'", "0,0,0|-|-|'3'",
                                                "0,0,0|-|-|'4'", "0,0,0|-|-|'5'", "0,0,0|-|-|'6'", "0,0,0|-|-|'7'",
                                                "0,0,0|-|-|'8'", "0,0,0|-|-|'9'", "0,0,0|-|-|'10'", "0,0,0|-|-|'11'",
                                                "0,0,0|-|-|'12'", "0,0,-1|-|-|''"}));
  // The final counts go to the status line. Records the data source sorts:
  // only the marker, and only with a row limit.
  g_status.clear();
  c->m_pfnRunStatusText = [](CompositeHost&, int l1, int l2, const char* v1, const char* v2, int prefix) {
    auto text = [](const char* v) { return v ? "'" + std::string(v) + "'" : std::string("-"); };
    g_status.push_back("line " + std::to_string(l1) + "," + std::to_string(l2) + "|" + text(v1) + "|" + text(v2) +
                       "|" + std::to_string(prefix));
  };
  c->ShowFinalCounts();
  EXPECT_TRUE(g_status.empty());
  c->m_resultRowLimit = 100;
  c->ShowFinalCounts();
  EXPECT_EQ(g_status, (std::vector<std::string>{"line 0,0|-|-|743"}));
  c->m_pfnRunStatusText = nullptr;
}
