// The scripted page sequence the page drivers are tested with, called
// through the document's calling seam as the run calls them: two pages,
// three fonts, a right-aligned and a centred block, a box and a line.
//
// Page 1 (top margin 240/720 inch):
//   "Quarterly Report" (font 0, hard space between the words)
//   "Region" at x 0, "North" at x 192, "1,234.50" right-aligned to x 576
//   "Centred Title" centred on x 288 (font 2, italic, maroon), boxed
//   a horizontal line under the first line
// Page 2: "Page Two" at x 0, "Total 99" right-aligned to x 576.
// x positions are screen pixels at 96 dpi.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "output/escapes.h"
#include "output/kesdoc_output.h"
#include "platform/bytes.h"

namespace kes::test {

class RunBuilder {
 public:
  RunBuilder& esc(int code, int a1, int a2 = -1, int a3 = -1) {
    uint8_t buf[8];
    uint8_t* end = EscapeSequence(buf, code, a1, a2, a3);
    bytes_.insert(bytes_.end(), buf, end);
    return *this;
  }
  RunBuilder& bare(int code) {
    bytes_.push_back(kEsc);
    bytes_.push_back(uint8_t(code));
    return *this;
  }
  RunBuilder& text(std::string_view t) {
    bytes_.insert(bytes_.end(), t.begin(), t.end());
    return *this;
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

inline std::vector<std::vector<uint8_t>> scriptRuns() {
  return {
      RunBuilder().esc(1, 0).esc(3, 0, 0, 240).esc(12, 0, 0, 0).text("Quarterly\xB7Report").bytes(),
      RunBuilder()
          .esc(1, 0).esc(3, 1, 1, 200).text("Region")
          .esc(1, 192).esc(3, 1, 0, 200).text("North")
          .bare(5).esc(3, 2, 0, 200).text("1,234.50").esc(8, 576)
          .bytes(),
      RunBuilder().bare(6).esc(3, 2, 2, 200).esc(12, 128, 0, 0).text("Centred Title").esc(7, 288, 0).bytes(),
      RunBuilder().esc(1, 0).esc(3, 0, 0, 240).text("Page Two").bytes(),
      RunBuilder().bare(5).esc(3, 1, 0, 200).text("Total 99").esc(8, 576).bytes(),
  };
}

// One output line as the line placement emits it: measured, begun,
// stored, ended.
inline void emitLine(KesDocOutput& doc, const std::vector<uint8_t>& run) {
  int32_t len = int32_t(run.size());
  DriverCall m = doc.CallDriver<kOrdMeasureRun>(run.data(), len, 0);
  int32_t height = m.present ? int32_t(uint32_t(m.result) & 0xFFFF) : 120;
  int32_t depth = m.present ? int32_t(uint32_t(m.result) >> 16) : 0;
  doc.CallDriverOrEndRun<kOrdBeginLine>(kRunDriverRefused, height ? height : 120, 1);
  doc.CallDriverOrEndRun<kOrdStoreRun>(kRunFailed, run.data(), len);
  doc.CallDriver<kOrdEndLine>(depth, 1);
}

// A line or box record in device pixels of the job's printer.
inline std::vector<uint8_t> lineBoxRecord(int left, int right, int top, int bottom, int thickness, int sides) {
  std::vector<uint8_t> r(kLineBoxRecordSize, 0);
  storeU16(&r[kLbLeft], uint16_t(left));
  storeU16(&r[kLbRight], uint16_t(right));
  storeU16(&r[kLbTop], uint16_t(top));
  storeU16(&r[kLbBottom], uint16_t(bottom));
  storeU16(&r[kLbThickness], uint16_t(thickness));
  storeU16(&r[kLbFillPattern], 255);
  storeU16(&r[kLbSides], uint16_t(sides));
  storeU32(&r[kLbFillColour], kNoFillColour);
  storeU32(&r[kLbFillColourMapped], kNoFillColour);
  storeU16(&r[kLbPenAlignment], 0x10);
  return r;
}

// Where the box went: device pixels, x from the left margin.
struct ScriptBox {
  int left = 0, right = 0, top = 0, bottom = 0, thickness = 0;
};

// The whole sequence between begin and end of the document; endPage(last)
// ends each page the way the destination wants it. The printer's
// resolution is the printer job's, or the one given (an export job keeps
// it elsewhere).
inline ScriptBox runScript(KesDocOutput& doc, const std::function<void(bool last)>& endPage, int32_t dpi = 0) {
  auto runs = scriptRuns();
  int32_t dpiY = dpi ? dpi : doc.m_pJobRecord->get(kJobPrinterDpiY);
  int32_t dpiX = dpi ? dpi : doc.m_pJobRecord->get(kJobPrinterDpiX);
  auto device = [&](int32_t twips) { return dpiY > 0 ? twips * dpiY / 720 : twips; };

  doc.CallDriverOrEndRun<kOrdNewPage>(kRunDriverRefused, 240, 1);
  emitLine(doc, runs[0]);
  DriverCall under = doc.CallDriver<kOrdCurrentY>();
  // A rule a hundredth of an inch thick, a box with sides of a fiftieth.
  auto rule = lineBoxRecord(0, 576 * dpiX / 96, device(under.result), device(under.result), dpiX / 100, kStyleLine);
  doc.CallDriverOrEndRun<kOrdLine>(kRunFailed, rule.data());
  doc.CallDriver<kOrdEndBand>(5, 1);
  emitLine(doc, runs[1]);
  DriverCall top = doc.CallDriver<kOrdCurrentY>();
  emitLine(doc, runs[2]);
  DriverCall bottom = doc.CallDriver<kOrdCurrentY>();
  ScriptBox placed{96 * dpiX / 96, 480 * dpiX / 96, device(top.result), device(bottom.result), dpiX / 50};
  auto box = lineBoxRecord(placed.left, placed.right, placed.top, placed.bottom, placed.thickness,
                           kSideLeft | kSideRight | kSideTop | kSideBottom);
  doc.CallDriverOrEndRun<kOrdBox>(kRunFailed, box.data());
  doc.CallDriver<kOrdEndBand>(60, 1);
  endPage(false);

  doc.CallDriverOrEndRun<kOrdNewPage>(kRunDriverRefused, 240, 1);
  emitLine(doc, runs[3]);
  doc.CallDriver<kOrdEndBand>(60, 1);
  emitLine(doc, runs[4]);
  doc.CallDriver<kOrdEndBand>(110, 1);
  endPage(true);
  return placed;
}

}  // namespace kes::test
