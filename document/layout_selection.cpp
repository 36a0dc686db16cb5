// The selection of layout items as the document counts it, the screen
// area an item's painting touches, and the layout's colours.
#include <QGuiApplication>
#include <QPalette>
#include <algorithm>

#include "document/kes_doc.h"

namespace kes {

namespace {

// Item selection is a flag on the item plus running counts in m_selection, and SetItemSelected
// changes both together, picking the kind counter by the first matching flag in a fixed order.
// Band lines carry a selection flag of their own, which can be passed on to the items standing on
// them. The other functions change no selection: they work out areas to repaint, scrolled
// positions and packed colours.
int32_t* kindCount(CKesDoc::SelectionCounts& c, uint32_t flags) {
  if (flags & kItemBox) return &c.boxes;
  if (flags & kItemLine) return &c.lines;
  if (flags & kItemPicture) return &c.pictures;
  if (flags & kItemChart) return &c.charts;
  if (flags & kItemOle) return &c.oleItems;
  return nullptr;
}

// Red goes in the lowest byte: red 0x12, green 0x34, blue 0x56 give 0x563412.
uint32_t colorRef(const QColor& c) { return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16; }

}  // namespace

// Returns false and leaves the counts alone when the item already has that state, so a repeated
// call does not count it twice.
bool CKesDoc::SetItemSelected(LayoutItem* item, bool selected) {
  if (((item->itemFlags & kItemSelected) != 0) == selected) return false;
  const int step = selected ? 1 : -1;
  item->itemFlags ^= kItemSelected;
  m_selection.total += step;
  // An item with none of the five kind flags moves only the total.
  if (int32_t* kind = kindCount(m_selection, item->itemFlags)) *kind += step;
  return true;
}

bool CKesDoc::DeselectAllItems() {
  bool any = false;
  if (CKesComposite* c = composite())
    for (LayoutItem* i = c->readingHead(); i; i = i->nextInReading) any |= SetItemSelected(i, false);
  // Band lines are a separate selection, so their count is carried over the reset that zeroes the
  // item counts.
  const int32_t bandLines = m_selection.bandLines;
  m_selection = {};
  m_selection.bandLines = bandLines;
  return any;
}

bool CKesDoc::ClearBandLineSelection() {
  bool any = false;
  for (int i = 0; i < kMaxBandLines; ++i) {
    BandLine& b = m_bandLines[size_t(i)];
    any |= (b.flags & kBandLineSelected) != 0;
    b.flags &= uint8_t(~kBandLineSelected);
  }
  m_selection.bandLines = 0;
  return any;
}

void CKesDoc::SelectItemsOnSelectedLines() {
  if (CKesComposite* c = composite())
    for (LayoutItem* i = c->readingHead(); i; i = i->nextInReading)
      if (m_bandLines[i->bandLine].flags & kBandLineSelected) SetItemSelected(i, true);
}

bool CKesDoc::HasWidthHandles(const LayoutItem* item) {
  if (!(item->itemFlags & kItemField) || item->shape != LayoutItem::Shape::Field) return false;
  const auto* f = static_cast<const FieldRecord*>(item);
  return !(f->type() & (kKindLogical | kKindDate | kKindDateTime | kKindTime));
}

void CKesDoc::GetItemInvalidRect(const LayoutItem* item, CKesDocView::Rect& r, bool withHandles) {
  auto widen = [&r](int dx, int dy) {
    r.left -= dx, r.right += dx, r.top -= dy, r.bottom += dy;
  };
  if ((item->itemFlags & kItemLine) && item->shape == LayoutItem::Shape::Box) {
    const auto* line = static_cast<const BoxItem*>(item);
    // Half the thickness shifts the area and also pads it, by at least 4 pixels. A horizontal line
    // of thickness 10 at row 100 has h = 5 and b = 5: it moves up 4 to row 96, then grows to
    // 91..101.
    const int t = line->lineWidth, h = t / 2, b = std::max(4, h);
    const bool horizontal = item->right - item->left > item->bottom - item->top;
    if (horizontal) {
      if (t > 1) r.top -= h - 1, r.bottom -= h - 1;
      widen(withHandles ? b : 0, b);
    } else {
      if (t > 1 && line->alignment == 0x10) r.left += h, r.right += h;
      if (t > 1 && line->alignment == 0x30) r.left -= h - 1, r.right -= h - 1;
      widen(b, withHandles ? b : 0);
    }
    return;
  }
  if (withHandles && HasWidthHandles(item)) widen(4, 1);
  else if (withHandles && (item->itemFlags & kItemAnyGraphic)) widen(4, 4);
  else widen(1, 1);
}

CKesDocView::Rect CKesDoc::ToScrolledRect(const LayoutItem* item) const {
  return {item->left - m_cursor.scrollX, item->top - m_cursor.scrollY, item->right - m_cursor.scrollX,
          item->bottom - m_cursor.scrollY};
}

uint32_t CKesDoc::ColorOfIndex(int index) {
  const QPalette palette = QGuiApplication::palette();
  if (index == 0) return colorRef(palette.color(QPalette::WindowText));
  if (index == 15 || index == 255) return colorRef(palette.color(QPalette::Base));
  // An index beyond the table is held to its ends: 40 reads entry 15 of the table, not the
  // palette's Base colour.
  return kStandardColours[std::clamp(index, 0, 15)];
}

}  // namespace kes
