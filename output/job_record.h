/*
** The output job record: the 578-byte block the program shares with the
** output driver. It is the first argument of nearly every driver call; the
** program fills it before the driver begins a document and the driver
** keeps some fields current while pages are built (the vertical position
** above all). Little-endian, byte-packed, fields 32-bit unless the table
** says otherwise; read and written through loadU32/storeU32 only.
**
** Handles in the record (device contexts, windows, the font table, output
** files) are 32-bit ids of the process's handle table. The zoom-state
** "pointer" at 313 holds the offset of the current state inside this
** record (265, 281 or 297).
**
** One block serves the printer library and the page export drivers; an
** export fills it for its driver, and several offsets then mean other
** things (the export tables below).
*/
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/bytes.h"

namespace kes {

inline constexpr size_t kJobRecordSize = 578;

// Fields for the printer library.
enum JobField : uint16_t {
  kJobFillChar = 0,            // template fill character (low byte)
  kJobAbort = 4,               // Cancel in the progress or preview dialog
  kJobFastPrint = 8,
  kJobOverPrint = 12,
  kJobDriverBusy = 16,         // preview does not paint while set
  kJobPause = 20,
  kJobCourierIndex = 24,
  kJobCourierNewIndex = 28,
  kJobPreviewPage = 44,        // current stored-page index (0-based)
  kJobRunToEnd = 52,
  kJobFirstShownPage = 56,
  kJobPrintQuality = 60,
  kJobPrinterYResolution = 64,
  kJobResourceInstance = 80,
  kJobScreenDpiX = 84,
  kJobScreenDpiY = 88,
  kJobLeftMargin = 92,         // device units
  kJobLineDrawFace = 96,       // 32 bytes, "Courier-LD"
  kJobStoredPages = 129,
  kJobReserved133 = 133,
  kJobMinMemory = 137,
  kJobPrinterFontCount = 141,
  kJobPageHeight = 145,        // 1/720 inch below the top offset
  kJobPhysicalOffsetX = 153,
  kJobPhysicalOffsetY = 157,
  kJobPreviewDC = 161,
  kJobPreviewFlag = 165,
  kJobPreviewPrintableLeft = 169,   // preview pixels, window coordinates
  kJobPageRectLeft = 173,
  kJobPageRectTop = 177,
  kJobPageRectRight = 181,
  kJobPageRectBottom = 185,
  kJobPreviewOffsetX = 189,    // physical left offset in preview pixels
  kJobPreviewWindow = 193,
  kJobPrinterDpiX = 197,
  kJobPrinterDpiY = 201,
  kJobPrinterDC = 205,
  kJobFontTable = 209,
  kJobPhysicalWidth = 213,
  kJobPhysicalHeight = 217,
  kJobStartFlag = 237,         // 1 at job start
  kJobPageWait = 241,
  kJobZoomLevel = 245,         // 0 whole page, 1 fit width, 2 twice the width
  kJobPitch = 249,
  kJobTopOffset = 253,         // 1/720 inch
  kJobPreviewBackground = 257,
  kJobCurrentY = 261,          // 1/720 inch, kept by the driver
  kJobZoomDouble = 265,        // three 16-byte zoom states
  kJobZoomFitWidth = 281,
  kJobZoomThird = 297,
  kJobZoomState = 313,         // offset of the current zoom state
  kJobPreviewBandKind = 321,
  kJobPreviewBandColour = 325,
};

// Fields the page engine writes for export drivers.
enum JobExportField : uint16_t {
  kJobRtfBandKind = 8,
  kJobRtfPreviousBandKind = 404,
  kJobHtmlBandKind = 56,
  kJobHtmlPreviousBandKind = 396,
  kJobHtmlBandLine = 450,
};

// The text export's job as its driver sees it.
enum JobTextField : uint16_t {
  kJobTextHardSpace = 0,       // the report's hard-space character
  kJobTextDriverHardSpace = 4, // the same, or 250 with the DOS character set
  kJobTextExportType = 8,
  kJobTextFontCount = 12,
  kJobTextPitch = 16,
  kJobTextFontTable = 64,
  kJobTextCrOncePerBand = 68,  // 2 when set
  kJobTextLineDrawFace = 80,   // 32 bytes
  kJobTextOutputFile = 112,    // handle id of the open output file (a QFile)
};

// The RTF export's job as its driver sees it. Margins are hundredths of an
// inch; printer values are device units of the report's printer.
enum JobRtfField : uint16_t {
  kJobRtfHardSpace = 4,
  kJobRtfLeftMargin = 16,
  kJobRtfCourierIndex = 20,
  kJobRtfCourierNewIndex = 24,
  kJobRtfDefaultFace = 48,       // 32 bytes
  kJobRtfDefaultSize = 81,       // 16-bit, points
  kJobRtfExportType = 83,
  kJobRtfFileName = 87,          // 260 bytes
  kJobRtfFieldList = 348,
  kJobRtfTextItems = 352,
  kJobRtfOutputFile = 356,       // handle id of the open output file (a QFile), 0 before it opens
  kJobRtfLeftMarginPixels = 376, // printer pixels, less the physical left offset
  kJobRtfRightMargin = 380,
  kJobRtfFontCount = 400,
  kJobRtfLandscape = 408,
  kJobRtfPrintableHeight = 420,  // 1/720 inch
  kJobRtfPhysicalOffsetX = 428,
  kJobRtfPhysicalOffsetY = 432,
  kJobRtfPrinterDC = 460,
  kJobRtfDpiX = 464,
  kJobRtfDpiY = 468,
  kJobRtfFontTable = 476,
  kJobRtfPhysicalWidth = 480,
  kJobRtfPhysicalHeight = 484,
  kJobRtfTopMargin = 498,
  kJobRtfPitch = 502,
  kJobRtfBottomMargin = 506,
  kJobRtfTopOffset = 510,        // 1/720 inch
};
inline constexpr size_t kJobRtfFileNameSize = 260;

// The HTML export's job as its driver sees it (the band kind and line
// the run keeps current are kJobHtmlBandKind and kJobHtmlBandLine).
enum JobHtmlField : uint16_t {
  kJobHtmlHardSpace = 4,
  kJobHtmlFontCount = 16,
  kJobHtmlDpiX = 28,
  kJobHtmlDpiY = 32,
  kJobHtmlFontTable = 40,
  kJobHtmlLeftMargin = 64,       // hundredths of an inch
  kJobHtmlDefaultFace = 68,      // 32 bytes
  kJobHtmlDefaultSize = 101,     // 16-bit, points
  kJobHtmlExportType = 103,
  kJobHtmlFileName = 107,        // 260 bytes
  kJobHtmlFieldList = 368,
  kJobHtmlTextItems = 372,
  kJobHtmlRightMargin = 384,
  kJobHtmlLandscape = 400,
  kJobHtmlTopMargin = 418,
  kJobHtmlBottomMargin = 422,
  kJobHtmlRepeats = 426,
  kJobHtmlRepeatStep = 430,
  kJobHtmlReportName = 434,      // handle id of the report's name (a std::string)
  kJobHtmlColumnCount = 442,
  kJobHtmlColumns = 446,         // handle id of the record band's entries (a TableEntryList) while the document begins
  kJobHtmlOptions = 454,         // handle id of the export's HtmlExportOptions
  kJobHtmlOutputFile = 458,      // handle id of the open output file (a QFile), 0 before it opens
};
inline constexpr size_t kJobHtmlFileNameSize = 260;
inline constexpr size_t kJobFaceNameSize = 32;

struct JobFieldInfo {
  const char* name;
  uint16_t offset;
  uint16_t width;  // bytes
};

// The printer library's fields, in offset order.
inline constexpr JobFieldInfo kPrinterJobFields[] = {
    {"fill character", kJobFillChar, 4},          {"abort flag", kJobAbort, 4},
    {"FastPrint", kJobFastPrint, 4},              {"OverPrint", kJobOverPrint, 4},
    {"driver busy", kJobDriverBusy, 4},           {"pause", kJobPause, 4},
    {"Courier index", kJobCourierIndex, 4},       {"Courier New index", kJobCourierNewIndex, 4},
    {"preview page", kJobPreviewPage, 4},         {"run to end", kJobRunToEnd, 4},
    {"first shown page", kJobFirstShownPage, 4},  {"print quality", kJobPrintQuality, 4},
    {"printer y resolution", kJobPrinterYResolution, 4},
    {"resource instance", kJobResourceInstance, 4},
    {"screen dpi x", kJobScreenDpiX, 4},          {"screen dpi y", kJobScreenDpiY, 4},
    {"left margin", kJobLeftMargin, 4},           {"line-draw face", kJobLineDrawFace, 32},
    {"stored pages", kJobStoredPages, 4},         {"reserved 133", kJobReserved133, 4},
    {"minimum memory", kJobMinMemory, 4},         {"printer fonts", kJobPrinterFontCount, 4},
    {"page height", kJobPageHeight, 4},           {"physical offset x", kJobPhysicalOffsetX, 4},
    {"physical offset y", kJobPhysicalOffsetY, 4},
    {"preview dc", kJobPreviewDC, 4},             {"preview flag", kJobPreviewFlag, 4},
    {"preview printable left", kJobPreviewPrintableLeft, 4},
    {"page rect left", kJobPageRectLeft, 4},      {"page rect top", kJobPageRectTop, 4},
    {"page rect right", kJobPageRectRight, 4},    {"page rect bottom", kJobPageRectBottom, 4},
    {"preview offset x", kJobPreviewOffsetX, 4},  {"preview window", kJobPreviewWindow, 4},
    {"printer dpi x", kJobPrinterDpiX, 4},        {"printer dpi y", kJobPrinterDpiY, 4},
    {"printer dc", kJobPrinterDC, 4},             {"font table", kJobFontTable, 4},
    {"physical width", kJobPhysicalWidth, 4},     {"physical height", kJobPhysicalHeight, 4},
    {"job start flag", kJobStartFlag, 4},         {"page wait", kJobPageWait, 4},
    {"zoom level", kJobZoomLevel, 4},             {"pitch", kJobPitch, 4},
    {"top offset", kJobTopOffset, 4},             {"preview background", kJobPreviewBackground, 4},
    {"current y", kJobCurrentY, 4},               {"zoom double", kJobZoomDouble, 16},
    {"zoom fit width", kJobZoomFitWidth, 16},     {"zoom third", kJobZoomThird, 16},
    {"zoom state", kJobZoomState, 4},             {"preview band kind", kJobPreviewBandKind, 4},
    {"preview band colour", kJobPreviewBandColour, 4},
};

// Raw access, for code that sees the record as bytes (the drivers).
inline int32_t jobInt(const uint8_t* job, size_t offset) { return int32_t(loadU32(job + offset)); }
inline void setJobInt(uint8_t* job, size_t offset, int32_t value) { storeU32(job + offset, uint32_t(value)); }

// One zoom state: four 32-bit values in screen pixels.
struct ZoomState {
  int32_t height = 0;
  int32_t width = 0;
  int32_t scrollX = 0;
  int32_t scrollY = 0;
};
ZoomState jobZoomState(const uint8_t* job, size_t stateOffset);
void setJobZoomState(uint8_t* job, size_t stateOffset, const ZoomState& state);
// The state the zoom-state field names; the fit-width state when the field
// names none of the three.
size_t jobCurrentZoomState(const uint8_t* job);

class OutputJobRecord {
 public:
  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }
  static constexpr size_t size() { return kJobRecordSize; }

  int32_t get(size_t offset) const { return jobInt(bytes_.data(), offset); }
  void set(size_t offset, int32_t value) { setJobInt(bytes_.data(), offset, value); }
  // A zero-terminated text in a field of the given width (cut to fit).
  void setText(size_t offset, size_t width, std::string_view text);
  std::string_view text(size_t offset, size_t width) const;
  void clear() { bytes_.fill(0); }

 private:
  std::array<uint8_t, kJobRecordSize> bytes_{};
};

}  // namespace kes
