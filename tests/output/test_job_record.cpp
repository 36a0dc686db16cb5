// The output job record's layout.
#include <gtest/gtest.h>

#include <utility>

#include "output/job_record.h"

using namespace kes;

TEST(OutputJobRecord, HasEveryFieldAtItsOffset) {
  // The offsets the drivers rely on, as the record's table gives them.
  const std::pair<size_t, size_t> fields[] = {
      {kJobFillChar, 0},          {kJobAbort, 4},              {kJobFastPrint, 8},
      {kJobOverPrint, 12},        {kJobDriverBusy, 16},        {kJobPause, 20},
      {kJobCourierIndex, 24},     {kJobCourierNewIndex, 28},   {kJobPreviewPage, 44},
      {kJobRunToEnd, 52},         {kJobFirstShownPage, 56},    {kJobPrintQuality, 60},
      {kJobPrinterYResolution, 64}, {kJobResourceInstance, 80}, {kJobScreenDpiX, 84},
      {kJobScreenDpiY, 88},       {kJobLeftMargin, 92},        {kJobLineDrawFace, 96},
      {kJobStoredPages, 129},     {kJobReserved133, 133},      {kJobMinMemory, 137},
      {kJobPrinterFontCount, 141}, {kJobPageHeight, 145},      {kJobPhysicalOffsetX, 153},
      {kJobPhysicalOffsetY, 157}, {kJobPreviewDC, 161},        {kJobPreviewFlag, 165},
      {kJobPreviewPrintableLeft, 169}, {kJobPageRectLeft, 173}, {kJobPageRectTop, 177},
      {kJobPageRectRight, 181},   {kJobPageRectBottom, 185},   {kJobPreviewOffsetX, 189},
      {kJobPreviewWindow, 193},   {kJobPrinterDpiX, 197},      {kJobPrinterDpiY, 201},
      {kJobPrinterDC, 205},       {kJobFontTable, 209},        {kJobPhysicalWidth, 213},
      {kJobPhysicalHeight, 217},  {kJobStartFlag, 237},        {kJobPageWait, 241},
      {kJobZoomLevel, 245},       {kJobPitch, 249},            {kJobTopOffset, 253},
      {kJobPreviewBackground, 257}, {kJobCurrentY, 261},       {kJobZoomDouble, 265},
      {kJobZoomFitWidth, 281},    {kJobZoomThird, 297},        {kJobZoomState, 313},
      {kJobPreviewBandKind, 321}, {kJobPreviewBandColour, 325}, {kJobRtfBandKind, 8},
      {kJobRtfPreviousBandKind, 404}, {kJobHtmlBandKind, 56},  {kJobHtmlPreviousBandKind, 396},
      {kJobHtmlBandLine, 450},    {kJobTextHardSpace, 0},      {kJobTextDriverHardSpace, 4},
      {kJobTextExportType, 8},    {kJobTextFontCount, 12},     {kJobTextPitch, 16},
      {kJobTextFontTable, 64},    {kJobTextCrOncePerBand, 68}, {kJobTextLineDrawFace, 80},
  };
  for (const auto& [field, offset] : fields) EXPECT_EQ(field, offset);

  // The printer library's table: in order, apart, inside the 578 bytes.
  size_t end = 0;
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
  j.setText(kJobLineDrawFace, 32, std::string(40, 'x'));
  EXPECT_EQ(j.text(kJobLineDrawFace, 32), std::string(31, 'x'));
  EXPECT_EQ(j.data()[129], 4);  // the next field untouched

  setJobZoomState(j.data(), kJobZoomThird, {700, 500, -16, -4});
  ZoomState z = jobZoomState(j.data(), kJobZoomThird);
  EXPECT_EQ(z.width, 500);
  EXPECT_EQ(z.scrollX, -16);
  EXPECT_EQ(jobInt(j.data(), 297 + 12), -4);
  EXPECT_EQ(jobCurrentZoomState(j.data()), size_t(kJobZoomFitWidth));  // none named yet
  j.set(kJobZoomState, kJobZoomThird);
  EXPECT_EQ(jobCurrentZoomState(j.data()), size_t(kJobZoomThird));
  j.set(kJobZoomState, 300);
  EXPECT_EQ(jobCurrentZoomState(j.data()), size_t(kJobZoomFitWidth));
}
