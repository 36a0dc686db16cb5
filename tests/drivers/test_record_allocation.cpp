// The record drivers allocate nothing per record: an export of three
// times the records makes as many allocations, memo included.
#include <gtest/gtest.h>

#include "tests/drivers/driver_fixture.h"
#include "tests/drivers/page_script.h"
#include "tests/drivers/record_driver_fixture.h"
#include "tests/support/count_allocations.h"

using namespace kes;
using namespace kes::test;

namespace {

// Runs one whole export of the given number of records and returns the allocations counted from
// its begin to its end. Opening and closing the export are counted too, so the number is only
// useful compared with another run of the same driver.
int allocationsOfAnExport(const char* library, const char* file, int records) {
  RecordDriverRun run(library);
  run.job.setFile(scratchDir("alloc") + "/" + file);
  run.job.setText(1, "", true, true, false);
  std::vector<FakeField> fields = {{"NAME", 'C', 20}, {"CITY", 'C', 15}, {"AMOUNT", 'N', 12, 2}, {"COUNT", 'N', 6},
                                   {"DUE", 'D', 10},  {"PAID", 'L', 1},  {"NOTES", 'M', 10},    {"CODE", 'C', 4}};
  // The list of values keeps a pointer into this string, so it has to live unchanged until the
  // last record is written.
  std::string memo(3000, 'm');
  const std::vector<const char*> values = {"M\xFCller, \"Hans\"", "Berlin", "1234.50", "42", "20261231", "T",
                                           memo.c_str(), "A\r\nB"};
  // Counting starts once the job, fields and values are built, which keeps the test's own strings
  // and vectors out of the number.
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
    // One allocation per record would make the second count 2000 higher; what an export allocates
    // once is in both counts and cancels out.
    const int fewer = allocationsOfAnExport(d.library, d.file, 1000);
    EXPECT_EQ(allocationsOfAnExport(d.library, d.file, 3000), fewer);
  }
}

}  // namespace

namespace {

// Lines of three fields in pages of fifty through a page export driver.
int allocationsOfPageExport(const char* library, bool rtf, int lines) {
  DriverModule driver(library);
  KesDocOutput doc;
  addTestFonts(doc);
  doc.m_hOutputDriver = driver.handle();
  const std::string path = scratchDir("alloc_pages") + (rtf ? "/a.rtf" : "/a.htm");
  if (rtf)
    setUpRtfJob(doc, path);
  else
    setUpHtmlJob(doc, path, 0, 0);
  // Built once before counting and replayed for each line, so the loop makes no vectors of its
  // own.
  const std::vector<uint8_t> run = RunBuilder()
                                       .esc(1, 0).esc(3, 0, 0, 200).text("M\xFCller, Hans")
                                       .esc(1, 192).esc(12, 128, 0, 0).text("Berlin")
                                       .bare(5).esc(3, 1, 1, 200).text("1,234.50").esc(8, 576)
                                       .bytes();
  uint8_t page[28] = {};
  char device[] = "printer", driverName[] = "driver";
  startCounting();
  EXPECT_EQ(doc.CallDriver<kOrdBeginDoc>(static_cast<void*>(page), static_cast<void*>(device),
                                         static_cast<const void*>(driverName), 0)
                .result,
            0);
  for (int i = 0; i < lines; ++i) {
    if (i % 50 == 0) {
      if (i) doc.CallDriver<kOrdEject>(1);
      doc.CallDriver<kOrdNewPage>(240, 1);
    }
    doc.CallDriver<kOrdBeginLine>(160, 1);
    doc.CallDriver<kOrdStoreRun>(run.data(), int32_t(run.size()));
    doc.CallDriver<kOrdEndLine>(40, 1);
  }
  // The loop ejects a page only when another follows, so the last one is still open here.
  doc.CallDriver<kOrdEject>(1);
  EXPECT_EQ(doc.CallDriver<kOrdEndDoc>(0).result, 1);
  g_countAllocations = false;
  return g_allocations;
}

TEST(PageDriverAllocation, NothingIsAllocatedPerLine) {
  ensureApp();
  const struct {
    const char* library;
    bool rtf;
  } drivers[] = {{"libkesrtfx.so", true}, {"libkeshtml.so", false}};
  for (const auto& d : drivers) {
    SCOPED_TRACE(d.library);
    allocationsOfPageExport(d.library, d.rtf, 10);  // what the process does once (font caches)
    const int fewer = allocationsOfPageExport(d.library, d.rtf, 1000);
    // 3000 lines fill 60 pages against 20 for 1000, so an allocation per page would break the
    // equality too.
    EXPECT_EQ(allocationsOfPageExport(d.library, d.rtf, 3000), fewer);
  }
}

}  // namespace
