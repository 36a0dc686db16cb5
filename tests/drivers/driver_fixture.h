// Helpers for the tests that load output drivers: loading a built driver,
// the recording driver's log, a printer job record filled from a device
// context, PDF text read back with poppler's tools.
#pragma once

#include <gtest/gtest.h>

#include <QPainter>
#include <QProcess>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "output/driver_loading.h"
#include "output/kesdoc_output.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/metafile.h"
#include "platform/module.h"
#include "platform/process.h"
#include "tests/support/testsupport.h"

namespace kes::test {

inline std::string binaryPath(const std::string& file) { return std::string(KES_BINARY_DIR) + "/bin/" + file; }

// A built driver, loaded and linked to the process's handle table for one
// test, freed at its end.
class DriverModule {
 public:
  explicit DriverModule(const std::string& file) : handle_(loadModule(binaryPath(file))) {
    EXPECT_NE(handle_, nullptr) << lastModuleError();
    AttachDriverToProcess(handle_);
  }
  ~DriverModule() { freeModule(handle_); }
  DriverModule(const DriverModule&) = delete;
  DriverModule& operator=(const DriverModule&) = delete;
  ModuleHandle handle() const { return handle_; }
  template <class F>
  F symbol(const char* name) const {
    return reinterpret_cast<F>(moduleSymbol(handle_, name));
  }

 private:
  ModuleHandle handle_;
};

// The recording driver's log, and forcing its answers.
inline std::string recordingLog(const DriverModule& m) {
  auto fn = m.symbol<const char* (*)()>("kesRecordingLog");
  return fn ? fn() : "";
}
inline void resetRecording(const DriverModule& m) { m.symbol<void (*)()>("kesRecordingReset")(); }
inline void forceAnswer(const DriverModule& m, int ordinal, int32_t value) {
  m.symbol<void (*)(int, int32_t)>("kesRecordingAnswer")(ordinal, value);
}

// The three faces the tests print with.
inline void addTestFonts(KesDocOutput& doc) {
  doc.m_FontTable.clear();
  doc.m_FontTable.append({"DejaVu Sans"});
  doc.m_FontTable.append({"DejaVu Serif"});
  doc.m_FontTable.append({"DejaVu Sans Mono", 400, 700, 400, 0, 0x01});
}

// The printer fields of the job record, from a registered printer context,
// as the print job start fills them (a half-inch left margin, pitch 10,
// a 96-dpi screen, the hard space 183).
inline void setUpPrinterJob(KesDocOutput& doc, uint32_t printerDc, bool preview) {
  gdi::DeviceContext* dc = gdi::dcFromHandle(printerDc);
  ASSERT_NE(dc, nullptr);
  OutputJobRecord& j = *doc.m_pJobRecord;
  j.clear();
  j.set(kJobFillChar, 183);
  j.set(kJobFastPrint, 1);
  j.set(kJobOverPrint, 1);
  j.set(kJobMinMemory, 256);
  j.set(kJobStoredPages, 1);
  j.set(kJobStartFlag, 1);
  j.set(kJobScreenDpiX, 96);
  j.set(kJobScreenDpiY, 96);
  j.set(kJobPrinterDpiX, dc->dpiX());
  j.set(kJobPrinterDpiY, dc->dpiY());
  j.set(kJobPhysicalWidth, dc->physicalWidth());
  j.set(kJobPhysicalHeight, dc->physicalHeight());
  j.set(kJobPhysicalOffsetX, dc->physicalOffsetX());
  j.set(kJobPhysicalOffsetY, dc->physicalOffsetY());
  j.set(kJobTopOffset, dc->physicalOffsetY() * 720 / dc->dpiY());
  j.set(kJobPageHeight, (dc->physicalHeight() - dc->physicalOffsetY()) * 720 / dc->dpiY());
  j.set(kJobLeftMargin, std::max(0, 50 * dc->dpiX() / 100 - dc->physicalOffsetX()));
  j.set(kJobPitch, 10);
  j.setText(kJobLineDrawFace, 32, "Courier-LD");
  j.set(kJobPrinterDC, int32_t(printerDc));
  j.set(kJobFontTable, int32_t(doc.FontTableHandle()));
  j.set(kJobPrinterFontCount, int32_t(doc.m_FontTable.count()));
  j.set(kJobPreviewFlag, preview ? 1 : 0);
  j.set(kJobZoomState, kJobZoomFitWidth);
}

// The text driver's job as the export's set-up fills it, for an open
// output file (a handle id), and its page description: hard space 183,
// pitch 10, the document's fonts, the line-draw face, letter width and a
// half-inch left margin.
inline void setUpTextJob(KesDocOutput& doc, uint32_t fileId, uint8_t* pageDescription) {
  OutputJobRecord& j = *doc.m_pJobRecord;
  j.clear();
  j.set(kJobTextHardSpace, 183);
  j.set(kJobTextDriverHardSpace, 183);
  j.set(kJobTextExportType, 0);
  j.set(kJobTextFontCount, int32_t(doc.m_FontTable.count()));
  j.set(kJobTextPitch, 10);
  j.set(kJobTextFontTable, int32_t(doc.FontTableHandle()));
  j.setText(kJobTextLineDrawFace, kJobFaceNameSize, "Courier-LD");
  j.set(kJobTextOutputFile, int32_t(fileId));
  storeU32(pageDescription + 12, 2159);  // page width, tenths of a millimetre
  storeU32(pageDescription + 16, 50);    // left margin, hundredths of an inch
}

// The RTF driver's job as the export's set-up fills it for a 600-dpi
// letter printer with a physical offset of 25 pixels, half-inch margins,
// the hard space 183 and the document's fonts; the driver makes the file.
inline void setUpRtfJob(KesDocOutput& doc, const std::string& path) {
  OutputJobRecord& j = *doc.m_pJobRecord;
  j.clear();
  j.set(kJobRtfHardSpace, 183);
  j.set(kJobRtfLeftMargin, 50);
  j.set(kJobRtfRightMargin, 50);
  j.set(kJobRtfExportType, 5);
  j.setText(kJobRtfFileName, kJobRtfFileNameSize, path);
  j.setText(kJobRtfDefaultFace, kJobFaceNameSize, "DejaVu Sans");
  j.set(kJobRtfFontTable, int32_t(doc.FontTableHandle()));
  j.set(kJobRtfFontCount, int32_t(doc.m_FontTable.count()));
  j.set(kJobRtfDpiX, 600);
  j.set(kJobRtfDpiY, 600);
  j.set(kJobRtfPhysicalWidth, 5100);
  j.set(kJobRtfPhysicalHeight, 6600);
  j.set(kJobRtfPhysicalOffsetX, 25);
  j.set(kJobRtfPhysicalOffsetY, 25);
  j.set(kJobRtfLeftMarginPixels, 300 - 25);
  j.set(kJobRtfTopOffset, 25 * 720 / 600);
  j.set(kJobRtfPrintableHeight, (6600 - 25) * 720 / 600);
}

// The HTML driver's job: a 600-dpi printer, a half-inch left margin, the
// hard space 183, the document's fonts, the options and the report's name
// by their handle ids (0 for none); the driver makes the file.
inline void setUpHtmlJob(KesDocOutput& doc, const std::string& path, uint32_t optionsId, uint32_t nameId) {
  OutputJobRecord& j = *doc.m_pJobRecord;
  j.clear();
  j.set(kJobHtmlHardSpace, 183);
  j.set(kJobHtmlFontCount, int32_t(doc.m_FontTable.count()));
  j.set(kJobHtmlFontTable, int32_t(doc.FontTableHandle()));
  j.set(kJobHtmlDpiX, 600);
  j.set(kJobHtmlDpiY, 600);
  j.set(kJobHtmlLeftMargin, 50);
  j.set(kJobHtmlExportType, 8);
  j.setText(kJobHtmlFileName, kJobHtmlFileNameSize, path);
  j.set(kJobHtmlOptions, int32_t(optionsId));
  j.set(kJobHtmlReportName, int32_t(nameId));
}

// A picture table whose every entry paints one colour, counting its calls.
struct OneColourPictures : gdi::ImageTable {
  explicit OneColourPictures(QColor c) : colour(c) {}
  bool paintImage(int, QPainter& p, const QRectF& target, const QRect*) override {
    p.fillRect(target, colour);
    ++painted;
    return true;
  }
  QColor colour;
  int painted = 0;
};

// The text unrtf reads from an RTF file.
inline std::string rtfPlainText(const std::string& file) {
  QProcess p;
  p.start("unrtf", {"--text", "--nopict", QString::fromStdString(file)});
  EXPECT_TRUE(p.waitForFinished(test::kHangBoundMs));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  return p.readAllStandardOutput().toStdString();
}

// The DOM headless Chromium builds from an HTML file.
inline std::string chromiumDom(const std::string& file) {
  QProcess p;
  p.start("chromium", {"--headless", "--no-sandbox", "--disable-gpu", "--dump-dom",
                       QString::fromStdString("file://" + file)});
  EXPECT_TRUE(p.waitForFinished(test::kHangBoundMs));
  EXPECT_EQ(p.exitCode(), 0);
  return p.readAllStandardOutput().toStdString();
}

// Runs one of poppler's tools on a file and returns what it printed.
inline std::string popplerOutput(const std::string& tool, std::vector<std::string> args) {
  std::string out = scratchDir("poppler") + "/out.txt";
  args.push_back(out);
  Process p;
  EXPECT_TRUE(p.start(tool, args)) << p.error();
  EXPECT_TRUE(p.wait(test::kHangBoundMs));
  EXPECT_EQ(p.exitCode(), 0);
  return readFile(out);
}

// The text of a PDF in the order it was drawn, pages ended by form feeds.
inline std::string pdfText(const std::string& pdf) { return popplerOutput("pdftotext", {"-raw", pdf}); }

struct PdfWord {
  double xMin, yMin, xMax, yMax;
  std::string text;
};

// The words of a PDF with their boxes (points), page by page in order,
// from pdftotext's bounding-box listing.
inline std::vector<std::vector<PdfWord>> pdfWords(const std::string& pdf) {
  std::string html = popplerOutput("pdftotext", {"-bbox", pdf});
  auto number = [&](size_t tag, const char* name) {
    size_t at = html.find(name, tag);
    return at == std::string::npos ? 0.0 : std::strtod(html.c_str() + at + std::strlen(name), nullptr);
  };
  std::vector<std::vector<PdfWord>> pages;
  for (size_t at = 0; (at = html.find('<', at)) != std::string::npos; ++at) {
    if (html.compare(at, 6, "<page ") == 0) {
      pages.emplace_back();
    } else if (html.compare(at, 6, "<word ") == 0 && !pages.empty()) {
      size_t open = html.find('>', at), close = html.find("</word>", at);
      if (open == std::string::npos || close == std::string::npos) break;
      pages.back().push_back({number(at, "xMin=\""), number(at, "yMin=\""), number(at, "xMax=\""),
                              number(at, "yMax=\""), html.substr(open + 1, close - open - 1)});
    }
  }
  return pages;
}

// The width and height (points) of each page of a PDF, in order.
inline std::vector<std::pair<double, double>> pdfPageSizes(const std::string& pdf) {
  const std::string html = popplerOutput("pdftotext", {"-bbox", pdf});
  std::vector<std::pair<double, double>> sizes;
  for (size_t at = 0; (at = html.find("<page ", at)) != std::string::npos; ++at) {
    const size_t w = html.find("width=\"", at), h = html.find("height=\"", at);
    if (w == std::string::npos || h == std::string::npos) break;
    sizes.emplace_back(std::stod(html.substr(w + 7)), std::stod(html.substr(h + 8)));
  }
  return sizes;
}

// The loader's host for a test: driver errors kept, no imaging kit.
struct LoaderHost : DriverLoadingHost {
  void ShowDriverError(const std::string& text, const std::string&) override { errors.push_back(text); }
  KesDocOutput& DriverDocument() override { return *output; }
  bool ImagingKitLoaded() const override { return false; }
  int LoadImagingKit() override { return 0; }
  KesDocOutput* output = nullptr;
  std::vector<std::string> errors;
};

}  // namespace kes::test
