// The record drivers allocate nothing per record: an export of three
// times the records makes as many allocations, memo included.
#include <gtest/gtest.h>

#include "tests/drivers/record_driver_fixture.h"
#include "tests/support/count_allocations.h"

using namespace kes;
using namespace kes::test;

namespace {

int allocationsOfAnExport(const char* library, const char* file, int records) {
  RecordDriverRun run(library);
  run.job.setFile(scratchDir("alloc") + "/" + file);
  run.job.setText(1, "", true, true, false);
  std::vector<FakeField> fields = {{"NAME", 'C', 20}, {"CITY", 'C', 15}, {"AMOUNT", 'N', 12, 2}, {"COUNT", 'N', 6},
                                   {"DUE", 'D', 10},  {"PAID", 'L', 1},  {"NOTES", 'M', 10},    {"CODE", 'C', 4}};
  std::string memo(3000, 'm');
  const std::vector<const char*> values = {"M\xFCller, \"Hans\"", "Berlin", "1234.50", "42", "20261231", "T",
                                           memo.c_str(), "A\r\nB"};
  startCounting();
  EXPECT_EQ(run.begin(fields), 1);
  for (int i = 0; i < records; ++i) EXPECT_TRUE(run.record(fields, values));
  EXPECT_EQ(run.end(), 1);
  g_countAllocations = false;
  return g_allocations;
}

TEST(RecordDriverAllocation, NothingIsAllocatedPerRecord) {
  const struct {
    const char* library;
    const char* file;
  } drivers[] = {{"libkescsvx.so", "a.csv"}, {"libkesdbfx.so", "a.dbf"}, {"libkeswksx.so", "a.xls"}};
  for (const auto& d : drivers) {
    SCOPED_TRACE(d.library);
    const int fewer = allocationsOfAnExport(d.library, d.file, 1000);
    EXPECT_EQ(allocationsOfAnExport(d.library, d.file, 3000), fewer);
  }
}

}  // namespace
