/*
 * Measures text with a small ring of prepared fonts. Heights and character widths resolve a font
 * id through the document's table, ask for the slot matching entry, style and pixel height, and
 * read its metrics or cached widths. Character widths use twice the pixels that heights do, so one
 * font can fill two slots.
 */
#include "drivers/font_measure.h"

#include <algorithm>
#include <cmath>

#include "output/driver_api.h"
#include "output/escapes.h"
#include "output/font_table.h"
#include "platform/handles.h"

namespace kes {

namespace {
constexpr int32_t kDefaultSize = 120;  // 12 points
constexpr int32_t kMeasureUnitsPerInch = 1440;
}  // namespace

const FontTable* FontMeasure::table() const { return handleTable().get<FontTable>(tableId_); }

std::string_view FontMeasure::face(int32_t fontId) const {
  const FontTable* t = table();
  const uint8_t* entry = t && fontId >= 0 ? t->entry(size_t(fontId)) : nullptr;
  return entry ? fontEntryFace(entry) : std::string_view();
}

// Without a table the answer is 1 and the style stays as given; with one, an id it lacks gives 0.
int32_t FontMeasure::selectFont(int32_t fontId, int32_t* style) const {
  const FontTable* t = table();
  if (!t) return 1;
  const uint8_t* entry = fontId >= 0 ? t->entry(size_t(fontId)) : nullptr;
  if (!entry) return 0;
  if (style && fontEntryWeight(entry, kFontItalicWeight) == 0) *style &= ~kStyleItalic;
  return 1;
}

gdi::LogicalFont FontMeasure::logicalFont(const uint8_t* entry, int32_t style, int32_t pixels) {
  gdi::LogicalFont lf;
  lf.face = std::string(fontEntryFace(entry));
  // A negative height, as in GDI, asks for the em height rather than the cell height.
  lf.height = -pixels;
  const int32_t bold = fontEntryWeight(entry, kFontBoldWeight);
  lf.weight = (style & kStyleBold) ? (bold > 0 ? bold : 700) : 400;
  lf.italic = (style & kStyleItalic) && (!entry || fontEntryWeight(entry, kFontItalicWeight) != 0);
  lf.underline = style & kStyleUnderline;
  lf.strikeOut = style & kStyleStrikeOut;
  return lf;
}

FontMeasure::Slot& FontMeasure::slot(int32_t fontId, int32_t style, int32_t pixels) {
  style &= 0x0F;
  // At least one pixel, so the key can't match an unused slot, whose pixels are 0 and whose widths
  // aren't set yet.
  pixels = std::max(1, pixels);
  // A slot is the font of a table entry: one made before the job had its
  // table (the default face) is not the entry's.
  const FontTable* t = table();
  const uint8_t* entry = t && fontId >= 0 ? t->entry(size_t(fontId)) : nullptr;
  for (Slot& s : slots_)
    if (s.font == fontId && s.entry == entry && s.style == style && s.pixels == pixels) return s;
  // Slots are overwritten in turn, so a returned reference holds only until a later call reuses
  // its place.
  Slot& s = slots_[next_];
  next_ = (next_ + 1) % slots_.size();
  const gdi::LogicalFont lf = logicalFont(entry, style, pixels);
  s.entry = entry;
  s.font = fontId;
  s.style = style;
  s.pixels = pixels;
  s.qfont = gdi::makeFont(lf);
  s.metrics = gdi::textMetrics(s.qfont);
  s.widths.fill(-1);
  s.keptWidths.clear();
  return s;
}

int32_t FontMeasure::lineHeight(int32_t fontId, int32_t style, int32_t size) {
  const gdi::TextMetrics& m = slot(fontId, style, size > 0 ? size : kDefaultSize).metrics;
  return m.height + m.externalLeading;
}

int32_t FontMeasure::charWidth(int32_t ch, int32_t fontId, int32_t style, int32_t size) {
  // At 1440 pixels to the inch, twice the 1/720-inch size.
  Slot& s = slot(fontId, style, 2 * (size > 0 ? size : kDefaultSize));
  if (ch >= kCodePointChar) {
    const char32_t u = char32_t(ch - kCodePointChar);
    auto found = s.keptWidths.find(u);
    if (found == s.keptWidths.end())
      found = s.keptWidths.emplace(u, float(std::lround(gdi::codePointWidth(s.qfont, u)))).first;
    return int32_t(found->second);
  }
  float& w = s.widths[uint8_t(ch)];
  if (w < 0) w = float(std::lround(gdi::charWidth(s.qfont, uint8_t(ch))));
  return int32_t(w);
}

int32_t FontMeasure::measureWidth(int32_t hundredths) {
  // Adding 50 rounds to the nearest unit: 4 hundredths give 5760 + 50 = 5810, so 58. The 64-bit
  // product avoids overflow from about 1.49 million hundredths.
  return int32_t((int64_t(hundredths) * kMeasureUnitsPerInch + 50) / 100);
}

int32_t FontMeasure::measureRun(const uint8_t* run, int32_t length) {
  int32_t fontId = 0, style = 0, size = kDefaultSize, height = 0, depth = 0;
  bool selected = false, text = false;
  auto account = [&] {
    const gdi::TextMetrics& m = slot(fontId, style, size).metrics;
    height = std::max(height, m.ascent + m.externalLeading);
    depth = std::max(depth, m.descent);
  };
  TextRunReader reader(run, length > 0 ? size_t(length) : 0);
  RunToken t;
  while (reader.next(t)) {
    if (t.kind == RunToken::Escape && t.code == kEscFont) {
      fontId = t.args[0];
      style = t.args[1];
      size = t.args[2] > 0 ? t.args[2] : kDefaultSize;
      selected = true;
    } else if (t.kind == RunToken::Text) {
      account();
      text = true;
    }
  }
  // A run with font changes but no text takes the height of its last font; one with neither gives
  // 0.
  if (!text && selected) account();
  // Height and depth are each the largest found, perhaps from different fonts: 105 above and 30
  // below pack to 30 * 65536 + 105 = 1966185. The cap keeps the height out of the depth's bits.
  return int32_t((uint32_t(std::min(depth, 0xFFFF)) << 16) | uint32_t(std::min(height, 0xFFFF)));
}

}  // namespace kes
