// The vertical geometry of the layout: band-line heights from the fonts
// of their items, every item placed on its band line, and the item sizes
// measured from their fonts.
#include <algorithm>
#include <span>
#include <vector>

#include "document/kes_doc.h"
#include "output/item_alignment.h"
#include "platform/buckets.h"

namespace kes {

namespace {

bool isGraphic(const LayoutItem* item) { return item->itemFlags & kItemAnyGraphic; }

// A graphic item's height in pixels: its stored height, or its rectangle's.
int graphicHeight(const LayoutItem* item) {
  return item->height > 0 ? item->height : item->bottom - item->top + 1;
}

}  // namespace

namespace {

// The largest font size of the items, in points.
int largestPointSize(std::span<const LayoutItem* const> items) {
  int largest = 0;
  for (const LayoutItem* it : items)
    if (!isGraphic(it)) largest = std::max(largest, int(it->pointSize));
  return largest;
}

}  // namespace

int CKesDoc::MinLineHeightForFonts(int line) const {
  std::vector<const LayoutItem*> items;
  for (const LayoutItem* it = m_pComposite ? m_pComposite->readingHead() : nullptr; it; it = it->nextInReading)
    if (it->bandLine == line) items.push_back(it);
  return lineHeightForFonts(line, largestPointSize(items));
}

int CKesDoc::lineHeightForFonts(int line, int largest) const {
  const BandLine& b = m_bandLines[size_t(line)];
  if (b.heightMode != 2) return largest;
  const int target = m_page.measureMode == 1 ? kLineHundredthsInch : kLineTenthsMm;
  return int(ConvertUnits(uint16_t(largest), target, kLineTwips720, m_page.landscape).value);
}

int CKesDoc::MeasureBandLine(int line, std::span<const LayoutItem* const> items, int* maxDescent, bool fitToLine) {
  BandLine& b = m_bandLines[size_t(line)];
  int height = 0;
  *maxDescent = 0;
  if (b.heightMode == 0) {
    for (const LayoutItem* it : items) {
      if (isGraphic(it)) continue;
      height = std::max(height, int(it->lineHeight));
      if (it->font) *maxDescent = std::max(*maxDescent, int(it->descent));
    }
  } else {
    const int start = b.pixelHeight ? b.pixelHeight : UnitsToPixels(b.height, b.heightMode);
    height = start;
    for (const LayoutItem* it : items) {
      if (isGraphic(it)) continue;
      height = std::max(height, int(it->lineHeight - it->descent));
      // An item left outside the line by an earlier change stretches it,
      // unless the items are to be fitted into the line instead.
      if (fitToLine || b.bottom == 0 || it->bottom == 0) continue;
      const int baseline = it->bottom - it->descent;
      if (baseline > b.bottom)
        height = std::max(height, it->bottom + (b.pixelHeight - b.bottom));
      else if (baseline < b.topRow())
        height = std::max(height, b.bottom - it->top);
    }
    if (height > start || height == 0)
      b.height = PixelsToUnits(b.heightMode, height ? height : ScreenDpiY() / 6);
    b.height = std::max(b.height, int32_t(lineHeightForFonts(line, largestPointSize(items))));
  }
  return height ? height : ScreenDpiY() / 6;
}

int CKesDoc::RecalcLinePositions(bool fitToLine, int lineToLeave) {
  CKesComposite* c = m_pComposite.get();
  LayoutItem* head = c ? c->readingHead() : nullptr;

  // On a Freeform line the cursor keeps its height above the line's bottom.
  const size_t cursorLine = size_t(std::clamp(m_cursor.line, 0, kBandLineRecords - 1));
  const BandLine& cursorBand = m_bandLines[cursorLine];
  const bool cursorFreeform = cursorBand.heightMode != 0 && cursorBand.kind != kBandEnd;
  const int cursorLift = cursorBand.bottom - m_cursor.y;

  // Each item's place as its offset above its line's bottom; the items of
  // each line, in reading order, for measuring the lines.
  std::vector<int> offsets;
  Buckets<const LayoutItem*, kBandLineRecords> byLine;
  byLine.fill([head](auto&& emit) {
    for (const LayoutItem* it = head; it; it = it->nextInReading) emit(it->bandLine, it);
  });
  for (LayoutItem* it = head; it; it = it->nextInReading) {
    BandLine& b = m_bandLines[it->bandLine];
    int offset = 0;
    if (!isGraphic(it)) {
      if (it->bottom != 0) offset = std::max(b.bottom - (it->bottom - it->descent), 0);
    } else if (it->bottom >= 0 || it->top < 0) {
      // A report just read has its items placed against lines not yet
      // measured (their bottoms 0): a graphic high on a tall line then lies
      // wholly above the layout's top, and keeps its offset all the same.
      if ((it->itemFlags & kItemLineOrBox) && b.heightMode == 0 && it->bottom - it->top + 1 == b.pixelHeight)
        it->height = -1;
      offset = std::max(b.bottom - it->top, 0);
    }
    offsets.push_back(offset);
  }

  int changed = 0;
  int previousBottom = -1;
  for (int i = 0; i < kBandLineRecords; ++i) {
    BandLine& b = m_bandLines[size_t(i)];
    int descent = 0;
    const int height = i > m_lastBandLine || b.kind == kBandEnd ? ScreenDpiY() / 6
                                                                 : MeasureBandLine(i, byLine.at(size_t(i)), &descent, fitToLine);
    if (height != b.pixelHeight || (b.heightMode == 0 && descent != b.bottom - b.baseline)) changed = 1;
    b.pixelHeight = height;
    b.bottom = previousBottom + height;
    b.baseline = b.bottom - descent;
    previousBottom = b.bottom;
  }
  m_cursor.y = cursorFreeform ? cursorBand.bottom - cursorLift : cursorBand.baseline;

  size_t n = 0;
  for (LayoutItem* it = head; it; it = it->nextInReading) {
    const BandLine& b = m_bandLines[it->bandLine];
    const int offset = offsets[n++];
    const bool automatic = b.heightMode == 0;
    const bool leave = !automatic && it->bandLine == lineToLeave;
    if (isGraphic(it)) {
      if (leave) continue;
      if (it->itemFlags & (kItemOle | kItemChart)) {
        const int h = graphicHeight(it);
        it->top = b.bottom - offset;
        it->bottom = it->top + h - 1;
      } else if (it->height == -1) {
        it->bottom = b.bottom;
        it->top = b.topRow();
        it->height = b.pixelHeight;
        it->column = 0;
      } else {
        const int h = graphicHeight(it);
        const bool horizontal = (it->itemFlags & kItemLine) && it->shape == LayoutItem::Shape::Box &&
                                !(static_cast<BoxItem*>(it)->borderFlags & 0x40);
        it->top = b.bottom - offset;
        it->bottom = horizontal ? it->top : it->top + h - 1;
        if (it->top < b.topRow()) {
          it->bottom += b.topRow() - it->top;
          it->top = b.topRow();
        }
      }
      ClampItemToPage(it);
      continue;
    }
    const int d = it->bottom != 0 ? it->descent : 0;
    if (automatic)
      it->bottom = b.baseline + d;
    else if (!leave)
      it->bottom = b.bottom - offset + d;
    it->top = it->bottom - it->lineHeight;
    if (fitToLine && !automatic) {
      const int baseline = it->bottom - it->descent;
      if (baseline > b.bottom) {
        it->bottom = b.bottom + it->descent;
        it->top = it->bottom - it->lineHeight;
      } else if (baseline < b.topRow()) {
        it->top = b.topRow();
        it->bottom = it->top + it->lineHeight;
      }
      if (m_snapTo) SnapItemToGrid(it);
    }
  }

  if (c) c->BuildReadingOrder(true);
  UpdateScrollBars();
  return changed;
}

int CKesDoc::LayoutEdgeX() const { return std::max(int(m_rowUnit), ColumnsToPixels(kLayoutColumns)); }

int CKesDoc::LayoutEdgeY() const { return kMaxBandLines * 100 * std::max(ScreenDpiY(), 1); }

int32_t CKesDoc::HeldX(int32_t v) const { return std::clamp(v, -LayoutEdgeX(), LayoutEdgeX()); }

int32_t CKesDoc::HeldY(int32_t v) const { return std::clamp(v, -LayoutEdgeY(), LayoutEdgeY()); }

void CKesDoc::RecalcItemMetrics(int reFont, int fromWidth, int fromColumn) {
  // A new font keeps each placed item's baseline where it was: the
  // descent read with a report, or of the old font, is not the new one's.
  std::vector<int> baselines;
  forEachTextAndField(m_pComposite.get(), textItems(),
                      [&](LayoutItem* it, bool) { baselines.push_back(it->bottom - it->descent); });
  AttachAllItemFonts(reFont != 0);
  size_t n = 0;
  forEachTextAndField(m_pComposite.get(), textItems(), [&](LayoutItem* it, bool) {
    const int baseline = baselines[n++];
    if (it->bottom != 0) it->bottom = baseline + it->descent;
  });
  if (m_output.m_FontTable.count()) {
    // Positions beyond the layout's columns are brought to its edge: an
    // item cannot stand further out, and the sums below stay small.
    const int edge = LayoutEdgeX();
    MeasuredText last;
    auto place = [&](LayoutItem* item, int widthColumns) {
      const ItemExtent e = MeasureItem(item, item->font, &last);
      const int width = e.width;
      item->left = std::clamp(item->left, -edge, edge);
      item->right = std::clamp(item->right, -edge, edge);
      switch (GetItemAttributeSlot(item)) {
        case 0:
          if (fromColumn) item->left = ColumnsToPixels(item->column);
          item->right = item->left + width;
          break;
        case 1:
          if (fromWidth)
            item->left = ColumnsToPixels(item->column) + ColumnsToPixels(widthColumns) / 2 - width / 2;
          else if (fromColumn)
            item->left = ColumnsToPixels(item->column) - width / 2;
          else if (item->left < 0)
            item->left = SnapToColumn(item->left + (item->right - item->left) / 2) - width / 2;
          item->left = std::max(item->left, 0);
          item->right = item->left + width;
          break;
        case 2:
          if (fromColumn)
            item->right = std::max(ColumnsToPixels(fromWidth ? item->column + widthColumns : item->column), width);
          item->left = item->right - width;
          if (item->left < 0) {
            item->left = 0;
            item->right = width;
          }
          break;
        default: break;
      }
      item->height = e.height;
    };
    forEachTextAndField(m_pComposite.get(), textItems(), [&](LayoutItem* it, bool field) {
      place(it, field ? static_cast<FieldRecord*>(it)->width : it->length);
    });
  }
  RecalcLinePositions(false, -1);
  RecalcLinePositions(false, -1);
  m_cursor.line = 0;
  m_cursor.x = 0;
  m_cursor.y = m_bandLines[0].baseline;
}

}  // namespace kes
