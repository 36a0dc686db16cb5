/*
 * Converts between layout pixels and the text of a size edit, going through hundredths of an inch
 * and, for a metric report, tenths of a millimetre.
 */
#include "dialogs/fields/size_edits.h"

#include <algorithm>
#include <cstdint>

#include "document/kes_doc.h"
#include "model/band_line.h"
#include "platform/helpers.h"

namespace kes {

namespace {

bool metricMeasure(const CKesDoc& doc) { return doc.m_page.measureMode != 1; }

}  // namespace

// 96 pixels at 96 per inch give 100, shown as 1.00, or 254 and 2.54 in metric. Negative pixels
// count as 0.
std::string SizeEditText(CKesDoc& doc, int pixels, int perInch) {
  uint32_t v = uint32_t(std::max(pixels, 0)) * 100 / uint32_t(std::max(perInch, 1));
  if (metricMeasure(doc))
    v = ConvertUnits(uint16_t(std::min<uint32_t>(v, 0xFFFF)), kLineTenthsMm, kLineHundredthsInch, false).value;
  std::string out;
  intToStr(uint16_t(std::min<uint32_t>(v, 0xFFFF)), out, 2, doc.numericEdits().DecimalChar());
  return out;
}

int SizeEditHundredths(CKesDoc& doc, const std::string& text) {
  std::string typed = text;
  int value = 0;
  if (strToInt(typed, &value, 2, doc.numericEdits().DecimalChar()) < 0) return -1;
  if (metricMeasure(doc) && value > 0)
    value = int(ConvertUnits(uint16_t(std::min(value, 0xFFFF)), kLineHundredthsInch, kLineTenthsMm, false).value);
  return value;
}

}  // namespace kes
