// Placing an item on a report's layout for the tests and benchmarks that
// build a layout by hand: on a band line 20 pixels high, width columns of
// 10 pixels from left, at 10 points, linked into the reading order.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "composite/composite.h"
#include "document/kes_doc.h"
#include "model/layout_item.h"

namespace kes::test {

// The document's band lines, one of each kind given, then the end.
inline void setBandLines(CKesDoc& doc, const std::vector<uint8_t>& kinds) {
  int i = 0;
  for (uint8_t k : kinds) {
    doc.ClearBandLine(i);
    doc.bandLine(i++).kind = k;
  }
  doc.ClearBandLine(i);
  doc.bandLine(i).kind = kBandEnd;
  doc.RecountBandLines();
}
inline void setBandLines(CKesDoc& doc, std::initializer_list<uint8_t> kinds) {
  setBandLines(doc, std::vector<uint8_t>(kinds));
}

inline PrinterFontFamily viewFace(const std::string& face) {
  PrinterFontFamily f{face, kTrueTypeFontType, {}};
  PrinterFontVariant v;
  v.weight = 400;
  f.variants.push_back(v);
  return f;
}

// A loaded report's screen layout: real screen fonts of one face at 10
// points, pitch 10 and ten rows per inch on a 96-dpi layout 60 columns
// wide, snapping on.
inline void setScreenLayout(CKesDoc& doc) {
  doc.m_docFonts.printerFonts = [] { return PrinterFonts{true, 300, 300, {viewFace("DejaVu Sans")}}; };
  doc.m_settings.faceName = "DejaVu Sans";
  doc.m_settings.defaultPoints = 100;
  doc.ResetFontTable(false);
  doc.m_pixelsPerInchX = 96;
  doc.m_nPitch = 10;
  doc.m_nLinesPerInch = 10;
  doc.m_snapTo = 1;
  doc.m_rowUnit = uint16_t(doc.ColumnsToPixels(kLayoutColumns));
  doc.m_printableWidth = 60;
  doc.m_settings.showGrid = 1;
  doc.m_settings.fieldNames = 0;
  doc.m_bReportLoaded = true;
}

inline void placeOnLine(CKesComposite& c, LayoutItem* item, int line, int left, int width) {
  item->bandLine = uint8_t(line);
  item->top = line * 20;
  item->bottom = line * 20 + 16;
  item->left = left;
  item->right = left + 10 * width;
  item->pointSize = 100;
  c.InsertReadingOrder(item);
}

}  // namespace kes::test
