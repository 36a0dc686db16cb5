// The record loop allocates nothing per record: a run over three times
// the records makes as many allocations.
#include <gtest/gtest.h>

#include "tests/output/sales_report.h"
#include "tests/support/count_allocations.h"

using namespace kes;
using namespace kes::test;

namespace {

int allocationsOfARun(int rows) {
  DriverModule discard("libkesdiscard.so");
  SalesReport report;
  report.rows(rows);
  RunParts parts(report);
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

}  // namespace

TEST(RunAllocation, NothingIsAllocatedPerRecord) {
  const int fewer = allocationsOfARun(1000);
  EXPECT_GT(fewer, 0);  // the first page sets up the work texts and runs
  EXPECT_EQ(allocationsOfARun(3000), fewer);
}
