// The output job record's layout.
#include <gtest/gtest.h>

#include "output/job_record.h"

using namespace kes;

TEST(OutputJobRecord, FieldsInOrderInsideTheRecord) {
  // The printer library's table: in order, apart, inside the 578 bytes.
  size_t end = 0;
  // Gaps between fields are allowed, overlaps are not: a field of 4 bytes at 129 moves end to 133,
  // the lowest offset the next may have.
  for (const JobFieldInfo& f : kPrinterJobFields) {
    EXPECT_GE(f.offset, end) << f.name;
    end = size_t(f.offset) + f.width;
  }
  EXPECT_LE(end, kJobRecordSize);
  EXPECT_EQ(OutputJobRecord::size(), 578u);
  EXPECT_EQ(sizeof(OutputJobRecord), 578u);
}

TEST(OutputJobRecord, StoresLittleEndianFieldsTextsAndZoomStates) {
  OutputJobRecord j;
  j.set(kJobStoredPages, 0x01020304);
  EXPECT_EQ(j.data()[129], 4);
  EXPECT_EQ(j.data()[132], 1);
  EXPECT_EQ(j.get(kJobStoredPages), 0x01020304);
  j.set(kJobCurrentY, -5);
  EXPECT_EQ(j.get(kJobCurrentY), -5);

  j.setText(kJobLineDrawFace, 32, "Courier-LD");
  EXPECT_EQ(j.text(kJobLineDrawFace, 32), "Courier-LD");
  // Of 40 characters 31 are kept, as the last of the 32 bytes ends the text.
  j.setText(kJobLineDrawFace, 32, std::string(40, 'x'));
  EXPECT_EQ(j.text(kJobLineDrawFace, 32), std::string(31, 'x'));
  EXPECT_EQ(j.data()[129], 4);  // the next field untouched

  // The state is four 32-bit values in a row from offset 297, so the last, -4, is found 12 bytes
  // in.
  setJobZoomState(j.data(), kJobZoomThird, {700, 500, -16, -4});
  ZoomState z = jobZoomState(j.data(), kJobZoomThird);
  EXPECT_EQ(z.width, 500);
  EXPECT_EQ(z.scrollX, -16);
  EXPECT_EQ(jobInt(j.data(), 297 + 12), -4);
  EXPECT_EQ(jobCurrentZoomState(j.data()), size_t(kJobZoomFitWidth));  // none named yet
  j.set(kJobZoomState, kJobZoomThird);
  EXPECT_EQ(jobCurrentZoomState(j.data()), size_t(kJobZoomThird));
  // 300 lies inside the third state but is not the start of one, so the fit-width state is used.
  j.set(kJobZoomState, 300);
  EXPECT_EQ(jobCurrentZoomState(j.data()), size_t(kJobZoomFitWidth));
}
