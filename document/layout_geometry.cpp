// The layout's column and row grid: conversions between layout pixels and
// stored units, snapping to columns and rows, and the measuring, placing
// and clamping of item rectangles.
#include <algorithm>

#include "document/field_layout_text.h"
#include "document/kes_doc.h"
#include "output/item_alignment.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"

namespace kes {

namespace {

// a * b / c rounded to nearest, halves away from zero for a positive c, with a 64-bit product; a
// zero divisor gives -1. For example 720 * 1 / 96 is 7.5 and gives 8, and -7.5 gives -8.
int mulDiv(int64_t a, int64_t b, int64_t c) {
  if (c == 0) return -1;
  const int64_t p = a * b;
  return int((p >= 0 ? p + c / 2 : p - c / 2) / c);
}

}  // namespace

int CKesDoc::ScreenDpiY() const { return gdi::screenDpiY(); }

// Rounded up to whole pixels: 96 pixels per inch at pitch 10 give 10, not 9.6. A pitch that is not
// positive counts as 10.
int CKesDoc::ColumnWidthPixels() const {
  const int pitch = m_nPitch > 0 ? m_nPitch : 10;
  return (m_pixelsPerInchX + pitch - 1) / pitch;
}

// The inch as the column grid draws it, which can exceed the screen's: 10 columns of 10 pixels
// make 100 where the screen has 96.
int CKesDoc::LayoutInchX() const { return ColumnWidthPixels() * (m_nPitch > 0 ? m_nPitch : 10); }

// The column here is rounded to nearest, unlike ColumnWidthPixels: at 96 pixels per inch and pitch
// 15 it is 6 pixels against 7. pixels must not be negative, as the division is unsigned.
int CKesDoc::PixelsToColumns(int pixels, int* remainder) const {
  const unsigned pitch = unsigned(m_nPitch > 0 ? m_nPitch : 10);
  const unsigned cn = std::max((unsigned(m_pixelsPerInchX) + pitch / 2) / pitch, 1u);
  if (remainder) *remainder = int(unsigned(pixels) % cn);
  return int(unsigned(pixels) / cn);
}

// An exact half stays with the left column: with 10-pixel columns 15 gives 10 and 16 gives 20.
int CKesDoc::SnapToColumn(int x) const {
  const int cw = std::max(ColumnWidthPixels(), 1);
  const int k = x / cw, r = x % cw;
  return (2 * r > cw ? k + 1 : k) * cw;
}

int CKesDoc::LineHeightPixels() const {
  const int rows = m_nLinesPerInch > 0 ? m_nLinesPerInch : 10;
  return (ScreenDpiY() + rows / 2) / rows;
}

// With 16-pixel rows 17 becomes 32 and 32 stays; with snapping off v passes through unchanged.
int CKesDoc::RoundUpToRow(int v) const {
  const int rh = LineHeightPixels();
  if (!m_snapTo || rh <= 0 || v % rh == 0) return v;
  return rh * (v / rh + 1);
}

// Stretches true screen pixels to the wider column grid: at 96 pixels per inch and pitch 10, 48
// becomes 50.
int CKesDoc::ScaleToColumnGrid(int n) const {
  const int pitch = m_nPitch > 0 ? m_nPitch : 10;
  return mulDiv(ColumnWidthPixels() * pitch, n, m_pixelsPerInchX);
}

int CKesDoc::PixelsToDecipoints(int p) const { return mulDiv(720, p, ScreenDpiY()); }

// Hundredths of an inch, cut down rather than rounded (50 pixels at 96 per inch give 52), then
// tenths of a millimetre unless measureMode is 1. ConvertUnits takes the target unit before the
// source unit.
int CKesDoc::PixelsToMeasureY(int p) const {
  const int dpi = std::max(ScreenDpiY(), 1);
  uint32_t h = uint32_t(p) * 100 / uint32_t(dpi);
  if (m_page.measureMode != 1) h = ConvertUnits(uint16_t(h), kLineTenthsMm, kLineHundredthsInch, m_page.landscape).value;
  return int(uint16_t(h));
}

int CKesDoc::PixelsToMeasureX(int p) const {
  const uint32_t lpx = uint32_t(std::max(m_pixelsPerInchX, 1));
  const uint32_t pitch = uint32_t(m_nPitch > 0 ? m_nPitch : 10);
  const uint32_t inch = std::max(uint32_t(ColumnWidthPixels()) * pitch, 1u);
  // Takes the column grid's stretch back out, rounding up, before converting: with a 100-pixel
  // layout inch and 96 screen pixels, 50 becomes 48, which is 50 hundredths.
  const uint32_t t = (uint32_t(p) * lpx + inch - 1) / inch;
  uint32_t h = t * 100 / lpx;
  if (m_page.measureMode != 1)
    h = ConvertUnitsAtPitch(uint16_t(h), kUnitTenthsMm, kUnitHundredthsInch, 0, m_page.landscape != 0).value;
  return int(uint16_t(h));
}

int CKesDoc::HundredthsToPixelsX(int n) const { return mulDiv(n, m_pixelsPerInchX, 100); }

// Mode 1 goes to the column's left edge, 3 to the next column even from an exact edge, and other
// modes to the nearer one. The scroll offset is added first and taken off last, so that the grid
// stays fixed to the layout and not to the window.
int CKesDoc::SnapXToColumn(int x, int mode, bool altHeld) const {
  if (!m_snapTo || altHeld) return x;
  const int cw = std::max(ColumnWidthPixels(), 1);
  const int d = x + m_cursor.scrollX;
  const int k = d / cw;
  int snapped;
  if (mode == 1) snapped = k * cw;
  else if (mode == 3) snapped = (k + 1) * cw;
  else snapped = 2 * (d - k * cw) > cw ? (k + 1) * cw : k * cw;
  return snapped - m_cursor.scrollX;
}

// Rows end on their last pixel, so the results are top + n * rh - 1. With top 100 and 16-pixel
// rows, y 120 lies between 115 and 131: mode 2 gives 115, mode 4 gives 131, and other modes the
// nearer, 115.
int CKesDoc::SnapYToRow(int line, int y, int mode, bool altHeld) const {
  if (!m_snapTo || altHeld) return y;
  const BandLine& b = m_bandLines[size_t(std::clamp(line, 0, kBandLineRecords - 1))];
  const int top = b.bottom - b.pixelHeight + 1 - m_cursor.scrollY;
  // A line with heightMode 0 has no inner rows to snap to, only its top and bottom edges.
  if (b.heightMode == 0) return mode == 2 ? top : b.bottom - m_cursor.scrollY;
  const int rh = std::max(LineHeightPixels(), 1);
  const int d = y < top ? 1 : y - top;
  const int k = d / rh;
  // In the first row the upper stop is the line's own top, as one pixel less would fall in the
  // line above.
  const int up = k == 0 ? top : top + k * rh - 1;
  const int down = top + (k + 1) * rh - 1;
  if (mode == 2) return up;
  if (mode == 4) return down;
  return d - k * rh <= (k + 1) * rh - d ? up : down;
}

int CKesDoc::PixelsToUnits(int kind, int p) const {
  if (!m_snapTo) return kind == 2 ? PixelsToMeasureY(p) : PixelsToDecipoints(p);
  // The inch is rounded up to whole rows like the distance, so rows come out even: at 96 pixels
  // per inch and 10 lines per inch a row is 10 pixels and the inch 100, and 20 pixels give 20
  // hundredths.
  const int h = mulDiv(RoundUpToRow(p), 100, RoundUpToRow(ScreenDpiY()));
  if (kind == 1) return int(ConvertUnits(uint16_t(h), kLineTwips720, kLineHundredthsInch, m_page.landscape).value);
  if (m_page.measureMode != 1)
    return int(ConvertUnits(uint16_t(h), kLineTenthsMm, kLineHundredthsInch, m_page.landscape).value);
  return h;
}

// The way back from PixelsToUnits with the same row-rounded inch, rounding to nearest. Kind 1
// counts 720 to the inch: 75 on a 96-pixel inch gives 10. Only the low 16 bits of v are used.
int CKesDoc::UnitsToPixels(int v, int kind) const {
  uint32_t value = uint16_t(v);
  const uint32_t inch = uint32_t(RoundUpToRow(ScreenDpiY()));
  if (kind == 1) return int((value * inch + 360) / 720);
  if (m_page.measureMode != 1)
    value = ConvertUnits(uint16_t(value), kLineHundredthsInch, kLineTenthsMm, m_page.landscape).value;
  return int((inch * value + 50) / 100);
}

// ---- Items ----

int CKesDoc::GetItemAnchorX(const LayoutItem* item) const {
  switch (GetItemAttributeSlot(item)) {
    case 0: return item->left;
    case 1: return item->left + (item->right - item->left) / 2;
    case 2: return item->right;
    default: return 0;
  }
}

// The column in which the item's anchor falls, counted from the layout's left edge.
int CKesDoc::ItemWidthColumns(const LayoutItem* item) const {
  return GetItemAnchorX(item) / std::max(ColumnWidthPixels(), 1);
}

// Puts the item's left edge, centre or right edge on the column, by its slot, and keeps its width.
// Only slot 0 is held back from lying beyond m_rowUnit, the layout's width in pixels.
void CKesDoc::PlaceItemAtColumn(LayoutItem* item, int column) const {
  int d = ColumnsToPixels(column);
  const int w = item->right - item->left;
  switch (GetItemAttributeSlot(item)) {
    case 0:
      if (d > int(m_rowUnit)) d = int(m_rowUnit) - ColumnWidthPixels();
      item->left = d;
      break;
    case 1: item->left = d - w / 2; break;
    case 2: item->left = d - w; break;
    default: break;
  }
  item->right = item->left + w;
  // A wide centred or right-aligned item can reach past the left edge; it is moved back whole,
  // which takes its anchor off the column.
  if (item->left < 0) {
    item->left = 0;
    item->right = w;
  }
}

int CKesDoc::SnapBaselineToRow(int line, int y) const {
  const BandLine& b = m_bandLines[size_t(line)];
  const int rh = LineHeightPixels();
  if (rh <= 0) return b.bottom;
  // s starts one pixel above the line, so s + rh is a row's last pixel. For bottom 47, height 48
  // and 16-pixel rows, y 20 gives 31, and y 15 stays at 15 because the first match wins.
  for (int s = b.bottom - b.pixelHeight; s <= b.bottom; s += rh)
    if (s <= y && y <= s + rh) return s + rh;
  return b.bottom;
}

void CKesDoc::SnapItemToGrid(LayoutItem* item) const {
  const int w = item->right - item->left;
  int anchor = std::max(item->left, 0);
  const int slot = GetItemAttributeSlot(item);
  if (slot == 1) anchor += w / 2;
  if (slot == 2) anchor = item->right;
  PlaceItemAtColumn(item, anchor / std::max(ColumnWidthPixels(), 1));
  if (m_bandLines[item->bandLine].heightMode != 0) {
    const int height = item->bottom - item->top;
    // The baseline, not the box, goes on the row: the descent is taken off before snapping and
    // added back, and top follows so that the height is kept.
    item->bottom = SnapBaselineToRow(item->bandLine, item->bottom - item->descent) + item->descent;
    item->top = item->bottom - height;
  }
}

// Moves the item without resizing it; height counts both edge rows, hence the - 1 when bottom is
// rebuilt. An item taller than the layout is held at top 0 and runs past the end.
void CKesDoc::ClampItemToPage(LayoutItem* item) const {
  const int height = item->bottom - item->top + 1;
  const int overshoot = item->bottom - m_bandLines[255].bottom;
  if (overshoot > 0) {
    item->top = std::max(0, item->top - overshoot);
    item->bottom = item->top + height - 1;
  } else if (item->top < 0) {
    item->top = 0;
    item->bottom = height - 1;
  }
}

void CKesDoc::ClampItemX(LayoutItem* item, int width) const {
  const int layoutWidth = int(m_rowUnit);
  if (item->right > layoutWidth) {
    item->left = std::max(0, item->left - (item->right - layoutWidth));
    item->right = item->left + width;
  } else if (item->left < 0) {
    item->right -= item->left;
    item->left = 0;
  }
}

// Resizes around the anchor that the slot names, then clamps sideways. A centred item from 10 to
// 50 with a new width of 30 becomes 15 to 45. The bottom stays put and top is derived from it.
int CKesDoc::FitItemToText(LayoutItem* item) {
  const ItemExtent e = MeasureItem(item, item->font);
  switch (GetItemAttributeSlot(item)) {
    case 0: item->right = item->left + e.width; break;
    case 1:
      item->left = item->left + (item->right - item->left) / 2 - e.width / 2;
      item->right = item->left + e.width;
      break;
    case 2: item->left = item->right - e.width; break;
    default: break;
  }
  ClampItemX(item, e.width);
  item->height = e.height;
  item->descent = e.descent;
  item->length = uint8_t(e.length);
  item->top = item->bottom - e.height;
  return item->top;
}

// Null starts at the head of the reading order, so a caller can walk on by passing back each
// result; items on lines of other kinds are skipped.
LayoutItem* CKesDoc::NextBandItem(const LayoutItem* item) const {
  LayoutItem* next = item ? item->nextInReading : (m_pComposite ? m_pComposite->readingHead() : nullptr);
  for (; next; next = next->nextInReading) {
    const int kind = m_bandLines[next->bandLine].kind;
    if (kind == kBandTitle || kind == kBandPageHeader || isGroupHeaderKind(kind) || kind == kBandRecord ||
        isGroupFooterKind(kind) || kind == kBandSummary || kind == kBandPageFooter)
      return next;
  }
  return nullptr;
}

// Graphics keep their own box, fields and texts are measured in the font. last remembers one text,
// font and width, sparing a new measurement when both are unchanged; a negative width in it counts
// as nothing remembered.
CKesDoc::ItemExtent CKesDoc::MeasureItem(LayoutItem* item, uint32_t font, MeasuredText* last) {
  ItemExtent e;
  if (item->itemFlags & kItemAnyGraphic) {
    e.width = item->right - item->left + 1;
    e.height = item->bottom - item->top + 1;
    return e;
  }
  const ScreenFont* s = m_docFonts.Get(font ? font : m_docFonts.defaultFont);
  if (!s) s = m_docFonts.Get(m_docFonts.StockFont());
  if (!s) {
    // No font to measure with: one column on one row.
    e.width = ColumnWidthPixels();
    e.height = LineHeightPixels();
    return e;
  }
  e.height = s->metrics.height + s->metrics.externalLeading;
  e.descent = s->metrics.descent;
  std::string buffer;
  std::string_view text;
  if (item->itemFlags & kItemField) {
    auto* f = static_cast<FieldRecord*>(item);
    const bool character = !(f->type() & (kKindNumeric | kKindDate | kKindDateTime | kKindTime));
    if (!character || !(f->options & (kOptSizedInches | kOptSizedMm))) {
      // Measured by the text the layout paints.
      e.length = BuildFieldLayoutText(*this, f, buffer);
      text = buffer;
    } else {
      // A field sized in a measure is as wide as that measure, whatever
      // its placeholder.
      e.length = BuildFieldFillText(f, true, char(Pictures().GetTemplateFillChar(item->typeface)), buffer);
      const int unit = (f->options & kOptSizedMm) ? kUnitTenthsMm : kUnitHundredthsInch;
      uint32_t w = uint32_t(f->fixedWidth);
      // Without a fixed width the character count is converted at the layout's pitch.
      if (w == 0) w = ConvertUnitsAtPitch(uint16_t(f->width), unit, kUnitChars, m_nPitch, false).value;
      if (unit == kUnitTenthsMm) w = ConvertUnits(uint16_t(w), kLineHundredthsInch, kLineTenthsMm, false).value;
      // Column width times pitch is the layout inch, and w is in hundredths: 200 at 10-pixel
      // columns and pitch 10 gives 200 pixels.
      e.width = int(uint16_t(uint32_t(ColumnWidthPixels()) * w * uint32_t(m_nPitch) / 100));
      return e;
    }
  } else {
    auto* t = static_cast<TextItem*>(item);
    e.length = item->length;
    text = t->shownText();
  }
  double width;
  if (last && last->width >= 0 && last->text == text && last->font == s->font) {
    width = last->width;
  } else {
    width = gdi::textWidth(s->font, text);
    if (last) {
      last->font = s->font;
      last->text = text;
      last->width = width;
    }
  }
  // A date takes the room of the widest date it prints (the longest month
  // name), where that is wider than its picture, so that the item after it
  // stands clear of every date.
  if ((item->itemFlags & kItemField) && (static_cast<FieldRecord*>(item)->type() & (kKindDate | kKindDateTime))) {
    std::string widest;
    WidestPrintedDate(static_cast<FieldRecord*>(item), &widest);
    if (!widest.empty()) width = std::max(width, gdi::textWidth(s->font, widest));
  }
  // A text that cannot be measured counts one column.
  e.width = width >= 0 && width < 65536 ? int(width + 0.5) : ColumnWidthPixels();
  return e;
}

}  // namespace kes
