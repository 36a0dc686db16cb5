/*
** The document's fonts: the printer's faces as the font table, the
** default face and size, and the screen fonts of the layout items. Screen
** fonts cross to the items as handle ids; items with the same face index,
** style bits and size share one. The document owns only the two default
** fonts (the ownership bits); every other screen font is deleted either
** all at once or when no item uses it any more.
*/
#pragma once

#include <QFont>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/layout_item.h"
#include "output/font_table.h"
#include "platform/gdi/font.h"

namespace kes {

// What the current printer offers: its resolution and its faces.
struct PrinterFonts {
  bool present = false;  // a printer context could be made
  int dpiX = 0, dpiY = 0;
  std::vector<PrinterFontFamily> families;
};

// A screen font and its metrics in screen pixels.
struct ScreenFont {
  gdi::LogicalFont logical;
  QFont font;
  gdi::TextMetrics metrics;
};

// Ownership bits of the default fonts.
enum : uint8_t { kOwnsDefaultFont = 0x04, kOwnsUnderlinedFont = 0x08 };

struct DocFonts {
  DocFonts();
  ~DocFonts();
  DocFonts(const DocFonts&) = delete;
  DocFonts& operator=(const DocFonts&) = delete;

  // A new screen font: its id, or 0 when it cannot be made.
  uint32_t Create(const gdi::LogicalFont& lf);
  void Delete(uint32_t id);
  const ScreenFont* Get(uint32_t id) const;
  // The stock variable-pitch font every item falls back to (never deleted).
  uint32_t StockFont();
  size_t LiveCount() const { return m_fonts.size(); }

  int16_t printerDpiX = 0, printerDpiY = 0;
  int16_t defaultSize = 120;       // 1/720 inch
  int16_t defaultLineHeight = 0, defaultDescent = 0;
  uint32_t defaultFont = 0, underlinedFont = 0;
  uint8_t ownership = 0;
  // Reads the current printer's faces (tests script them).
  std::function<PrinterFonts()> printerFonts;
  // Whether a screen font may be made now (tests refuse some).
  std::function<bool(const gdi::LogicalFont&)> canCreate;

 private:
  std::unordered_map<uint32_t, std::unique_ptr<ScreenFont>> m_fonts;
  uint32_t m_stock = 0;
};

// f(item, isField) for every field of the composite c, then every text
// item of the list from texts.
template <class Composite, class F>
void forEachTextAndField(Composite* c, TextItem* texts, F&& f) {
  for (auto* r = c ? c->firstField() : nullptr; r; r = r->nextInList) f(static_cast<LayoutItem*>(r), true);
  for (TextItem* t = texts; t; t = t->nextInList) f(static_cast<LayoutItem*>(t), false);
}

// The faces the system offers for a printer context: outline faces as
// TrueType, bitmap faces as screen raster faces (which do not print).
std::vector<PrinterFontFamily> SystemPrinterFamilies();

}  // namespace kes
