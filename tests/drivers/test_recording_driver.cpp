// The recording driver that later tests of the run read: its log lines,
// its run notation and the answers a test forces.
#include <gtest/gtest.h>

#include "tests/drivers/driver_fixture.h"
#include "tests/drivers/page_script.h"

using namespace kes;
using namespace kes::test;

TEST(RecordingDriver, LogsEveryCallWithItsArgumentsAndKeepsThePosition) {
  DriverModule rec("libkesrecord.so");
  KesDocOutput doc;
  doc.m_hOutputDriver = rec.handle();
  resetRecording(rec);
  // The two ESC bytes after the letter a come back as a single <ESC> in the log.
  auto run = RunBuilder().esc(1, 120).esc(3, 2, 1, 200).esc(4, 300).text("a\x1B\x1B").bare(4).bytes();
  run.push_back(kEsc);  // cut at the end
  doc.CallDriver<kOrdNewPage>(240, 1);
  doc.CallDriver<kOrdBeginLine>(120, 1);
  doc.CallDriver<kOrdStoreRun>(run.data(), int32_t(run.size()));
  doc.CallDriver<kOrdEndLine>(30, 1);
  // Page start, line advance and line end add up: 240 + 120 + 30 = 390; storing the run does not
  // move the position.
  EXPECT_EQ(doc.CallDriver<kOrdCurrentY>().result, 390);
  auto box = lineBoxRecord(1, 2, 3, 4, 5, 0x0F);
  doc.CallDriver<kOrdBox>(box.data());
  doc.CallDriver<kOrdPlayPage>(static_cast<const int32_t*>(nullptr));
  EXPECT_EQ(recordingLog(rec),
            "12(240,1)\n5(120,1)\n14(\"<1:120><3:2,1,200><4:300>a<ESC><4><cut>\",22)\n6(30,1)\n22()\n"
            "19(1,2,3,4,t5,fill255,sides15,style0,000000,000000,ff000000,000000,000000,ff000000,align16)\n"
            "24(0)\n");

  forceAnswer(rec, kOrdStoreRun, 0);
  // Ordinal 0 stands for the version entry, which is called by its symbol and not through
  // CallDriver.
  forceAnswer(rec, 0, 7);
  EXPECT_EQ(doc.CallDriver<kOrdStoreRun>(run.data(), 2).result, 0);
  EXPECT_EQ(rec.symbol<ApiVersionFn>(kApiVersionEntry)(), 7);
  // The reset drops the forced answers along with the log, so storing a run answers 1 again below.
  resetRecording(rec);
  EXPECT_EQ(recordingLog(rec), "");
  EXPECT_EQ(doc.CallDriver<kOrdStoreRun>(run.data(), 2).result, 1);
}
