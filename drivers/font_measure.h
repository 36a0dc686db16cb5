/*
** Font measures for the page export drivers that lay text out with the
** report's own faces (RTF, HTML): line heights and run heights in 1/720
** inch, character and block widths in 1/1440 inch, as the printer library
** answers them, so a report exported lays out as it prints.
**
** Fonts are the entries of the document's font table (a handle id in the
** job record), made at 720 pixels to the inch. A few are kept, so the
** measures of a run do not make a font each time.
*/
#pragma once

#include <QFont>
#include <array>
#include <cstdint>
#include <unordered_map>

#include "platform/gdi/font.h"

namespace kes {

class FontTable;

class FontMeasure {
 public:
  // The table is looked up again at each call: the job may change it.
  void setTable(uint32_t tableId) { tableId_ = tableId; }
  int32_t lineHeight(int32_t fontId, int32_t style, int32_t size);
  // ch as ordinal 3 takes it (output/driver_api.h): a byte or a code point.
  int32_t charWidth(int32_t ch, int32_t fontId, int32_t style, int32_t size);
  // Height above the baseline | depth below it << 16, over the run's fonts.
  int32_t measureRun(const uint8_t* run, int32_t length);
  static int32_t measureWidth(int32_t hundredthsOfInch);
  // The face name of a font table entry; empty when there is none.
  std::string_view face(int32_t fontId) const;
  // A face without an italic variant prints upright: clears the bit.
  int32_t selectFont(int32_t fontId, int32_t* style) const;
  // The font of a font table entry (none: the default face) in a style,
  // pixels high.
  static gdi::LogicalFont logicalFont(const uint8_t* entry, int32_t style, int32_t pixels);

 private:
  struct Slot {
    int32_t font = -1, style = 0, pixels = 0;
    const uint8_t* entry = nullptr;  // the table entry it was made from
    QFont qfont;
    gdi::TextMetrics metrics;
    std::array<float, 256> widths;
    // Letters beyond Windows-1252 by their code points.
    std::unordered_map<char32_t, float> keptWidths;
  };
  const FontTable* table() const;
  Slot& slot(int32_t fontId, int32_t style, int32_t pixels);

  uint32_t tableId_ = 0;
  std::array<Slot, 8> slots_;
  size_t next_ = 0;
};

}  // namespace kes
