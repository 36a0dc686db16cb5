// The record loop allocates nothing per record: a run over three times
// the records makes as many allocations; so does a record export of
// every field type.
#include <gtest/gtest.h>

#include <cstring>

#include "output/record_job.h"
#include "tests/output/sales_report.h"
#include "tests/support/count_allocations.h"

using namespace kes;
using namespace kes::test;

namespace {

// Every record's story wraps over several lines of a narrow field, with an
// item beside it and one held down below it.
struct WrappedStories : MemoryReport {
  uint8_t storyValue[96] = {};

  WrappedStories() {
    setLines({kBandPageHeader, kBandRecord, kBandRecord, kBandPageFooter});
    text(0, 0, "Stories");
    field(1, 0, 0, kTextWrapped, 6, storyValue);
    text(1, 200, "Beside");
    text(2, 0, "Below");
    text(3, 0, "Foot");
  }
  int FetchRow() override {
    const int status = MemoryReport::FetchRow();
    if (status != 0) return status;
    static const char* const stories[] = {"alpha beta gamma delta", "a well-known fact, told again",
                                          "one\r\ntwo\r\nthree"};
    std::memset(storyValue, 0, sizeof storyValue);
    std::strcpy(reinterpret_cast<char*>(storyValue), stories[row % 3]);
    return 0;
  }
};

template <class Report>
int allocationsOfARun(int rows) {
  DriverModule discard("libkesdiscard.so");
  Report report;
  report.rows(rows);
  RunParts parts(report, report.engine());
  KesDocOutput& output = parts.output;
  KesReportRun& run = parts.run;
  output.m_hOutputDriver = discard.handle();
  startCounting();
  run.RunReport();
  g_countAllocations = false;
  EXPECT_EQ(output.m_RunState, kRunGoOn);
  EXPECT_EQ(run.m_recordsProcessed, rows);
  EXPECT_GT(run.m_reportPage, 10);
  return g_allocations;
}

// A record driver that takes every value and keeps nothing.
struct DiscardingRecordSink final : RecordExportSink {
  int64_t values = 0;
  void BeginRecord() override {}
  int32_t PutField(const LayoutItem&, const char* value, const char*, int32_t, bool) override {
    values += value != nullptr;
    return kRecStatusRecord;
  }
  void ShowWriteError() override {}
};

// The sales report exported line by line of its record band as CSV: the
// allocations of the whole run.
int allocationsOfARecordExport(int rows) {
  SalesReport report;
  report.rows(rows);
  RunParts parts(report, report.engine());
  DiscardingRecordSink sink;
  RecordExportSettings settings;
  settings.type = 6;
  settings.band = kBandRecord;
  startCounting();
  const int result = parts.run.ExportRecords(sink, settings);
  g_countAllocations = false;
  EXPECT_EQ(result, 1);
  EXPECT_EQ(parts.run.m_recordsProcessed, rows);
  EXPECT_GE(sink.values, int64_t(rows) * 8);
  return g_allocations;
}

}  // namespace

TEST(RunAllocation, RecordExportAllocatesNothingPerRecord) {
  const int fewer = allocationsOfARecordExport(1000);
  EXPECT_EQ(allocationsOfARecordExport(3000), fewer);
}

TEST(RunAllocation, NothingIsAllocatedPerRecord) {
  const int fewer = allocationsOfARun<SalesReport>(1000);
  EXPECT_GT(fewer, 0);  // the first page sets up the work texts and runs
  EXPECT_EQ(allocationsOfARun<SalesReport>(3000), fewer);
}

TEST(RunAllocation, WordWrapAllocatesNothingPerRecord) {
  const int fewer = allocationsOfARun<WrappedStories>(1000);
  EXPECT_EQ(allocationsOfARun<WrappedStories>(3000), fewer);
}
