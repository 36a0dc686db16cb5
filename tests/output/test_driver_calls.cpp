// The document's calling seam and the font and colour escapes of items.
#include <gtest/gtest.h>

#include <vector>

#include "output/kesdoc_output.h"
#include "tests/drivers/driver_fixture.h"

using namespace kes;
using namespace kes::test;

TEST(DriverCalls, LookEachOrdinalUpAtEachUseAndSkipAMissingOne) {
  DriverModule rec("libkesrecord.so"), text("libkestxtx.so");
  KesDocOutput doc;
  resetRecording(rec);

  // No driver in the slot: nothing is called, nothing fails.
  DriverCall none = doc.CallDriverOrEndRun<kOrdBeginLine>(kRunDriverRefused, 120, 1);
  EXPECT_FALSE(none.present);
  EXPECT_EQ(doc.m_RunState, kRunGoOn);

  doc.m_hOutputDriver = rec.handle();
  DriverCall r = doc.CallDriver<kOrdBeginLine>(120, 1);
  EXPECT_TRUE(r.present);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(doc.CallDriver<kOrdPalette>(-1).result, 1);  // the one without the job record

  // A driver swapped into the slot is called at once; one without the
  // entry skips the operation.
  doc.m_hOutputDriver = text.handle();
  std::vector<uint8_t> box(kLineBoxRecordSize, 0);
  EXPECT_FALSE(doc.CallDriverOrEndRun<kOrdBox>(kRunFailed, box.data()).present);
  EXPECT_EQ(doc.m_RunState, kRunGoOn);
  doc.m_hOutputDriver = rec.handle();
  EXPECT_TRUE(doc.CallDriver<kOrdBox>(box.data()).present);
  EXPECT_EQ(recordingLog(rec).substr(0, 23), "5(120,1)\n17(-1)\n19(0,0,");
}

TEST(DriverCalls, ARefusedCallEndsTheRunThroughTheRunState) {
  DriverModule rec("libkesrecord.so");
  KesDocOutput doc;
  doc.m_hOutputDriver = rec.handle();
  resetRecording(rec);
  uint8_t run[] = {'x'};
  EXPECT_EQ(doc.CallDriverOrEndRun<kOrdStoreRun>(kRunFailed, run, 1).result, 1);
  EXPECT_TRUE(doc.RunGoesOn());
  forceAnswer(rec, kOrdStoreRun, 0);
  EXPECT_EQ(doc.CallDriverOrEndRun<kOrdStoreRun>(kRunFailed, run, 1).result, 0);
  EXPECT_EQ(doc.m_RunState, kRunFailed);
  doc.m_RunState = kRunGoOn;
  forceAnswer(rec, kOrdNewPage, 0);
  doc.CallDriverOrEndRun<kOrdNewPage>(kRunDriverRefused, 0, 1);
  EXPECT_EQ(doc.m_RunState, kRunDriverRefused);
}

TEST(FontAndColourEscapes, WriteTheFontAsTheDriverMapsItAndTheColour) {
  DriverModule rec("libkesrecord.so");
  KesDocOutput doc;
  doc.m_hOutputDriver = rec.handle();
  resetRecording(rec);
  uint8_t out[20] = {};
  // Font 2, bold and underline (the high nibble is not style), 14 points,
  // colour 12 (blue).
  EXPECT_EQ(doc.FontAndColourEscapes({2, 0x35, 140, 12}, out), 16);
  const uint8_t expected[16] = {27, 3, 2, 0, 5, 0, 140, 0, 27, 12, 0, 0, 0, 0, 255, 0};
  EXPECT_EQ(std::vector<uint8_t>(out, out + 16), std::vector<uint8_t>(expected, expected + 16));
  EXPECT_EQ(recordingLog(rec), "1(2,5)\n");

  // The printer library drops italic for a face that has none.
  DriverModule kespd("libkespd.so");
  addTestFonts(doc);
  storeU32(doc.m_FontTable.entry(0) + kFontItalicWeight, 0);
  doc.m_pJobRecord->set(kJobFontTable, int32_t(doc.FontTableHandle()));
  doc.m_hOutputDriver = kespd.handle();
  doc.FontAndColourEscapes({0, 0x03, 100, 1}, out);
  EXPECT_EQ(out[4], kStyleBold);
  EXPECT_EQ(std::vector<uint8_t>(out + 10, out + 16), (std::vector<uint8_t>{128, 0, 0, 0, 0, 0}));
  // Without ordinal 1 the style goes as the item has it.
  doc.m_hOutputDriver = nullptr;
  doc.FontAndColourEscapes({0, 0x03, 100, 15}, out);
  EXPECT_EQ(out[4], 0x03);
  EXPECT_EQ(std::vector<uint8_t>(out + 10, out + 16), (std::vector<uint8_t>{255, 0, 255, 0, 255, 0}));
}
