// Lines and boxes drawn with the layout's tools: arming and leaving a
// tool, a new line or box over a client rectangle (the view's scroll
// added), and the line a drag of the line tool gives, with its undo entry.
#include <algorithm>
#include <cstdlib>
#include <new>

#include "document/kes_doc.h"
#include "document/undo_list.h"

namespace kes {

namespace {

// The least sizes of a drawn line (its length) and a box.
constexpr int kMinDrawn = 10;

}  // namespace

// An exact diagonal, say 30 by 30, counts as vertical.
bool CKesDoc::dragIsHorizontal(int x1, int y1, int x2, int y2) { return std::abs(y1 - y2) < std::abs(x1 - x2); }

// Clears the selection of items and band lines before arming the tool. The mode then stays set
// until CreateLineBox succeeds or EndLineBoxTool is called.
void CKesDoc::BeginLineBoxTool(bool line) {
  DeselectAllItems();
  m_selection.bandLines = 0;
  for (int i = 0; i < kMaxBandLines; ++i) m_bandLines[size_t(i)].flags &= uint8_t(~0x04);
  m_toolMode = line ? kToolLine : kToolBox;
  UpdateViewsWithHint(103);
  UpdateViewsWithHint(108);
}

void CKesDoc::EndLineBoxTool() { m_toolMode = 0; }

// Takes client coordinates with the corners in any order and answers a pointer the document keeps
// owning through m_boxes. Null means memory ran out, before any item was added. It pushes no undo
// entry; DrawLineFromDrag does that for its lines.
BoxItem* CKesDoc::CreateLineBox(int left, int top, int right, int bottom, uint32_t kind) {
  std::unique_ptr<BoxItem> owned;
  try {
    owned = std::make_unique<BoxItem>();
    // Room is reserved now so that the push_back below needs no allocation and cannot fail halfway
    // through.
    m_boxes.reserve(m_boxes.size() + 1);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  BoxItem* b = owned.get();
  b->lineWidth = 1;
  b->pattern = 255;
  b->lineStyle = 0;
  b->lineColour = 0;
  b->fillColour = 0;
  b->shadeBackground = 255;
  b->alignment = 0x10;
  if (kind & kItemLine) {
    m_lineStyleWord = uint16_t(m_lineStyleWord | 0x80);
    b->borderFlags = m_lineStyleWord;
  } else {
    b->borderFlags = 0x0F;
  }
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // Both edges belong to the item, hence the -1: a box from 100 to 103 is widened to 109, ten
  // pixels. A line is lengthened only along its own direction, which bit 0x40 gives (set for
  // vertical).
  if (kind & kItemLine) {
    if (b->borderFlags & 0x40) bottom = std::max(bottom, top + kMinDrawn - 1);
    else right = std::max(right, left + kMinDrawn - 1);
  } else {
    right = std::max(right, left + kMinDrawn - 1);
    bottom = std::max(bottom, top + kMinDrawn - 1);
  }
  // From here on the coordinates are layout positions, with the scroll added; BandLineAtY is asked
  // with these.
  const int sx = m_cursor.scrollX, sy = m_cursor.scrollY;
  b->left = left + sx;
  b->right = right + sx;
  b->top = top + sy;
  b->bottom = bottom + sy;
  b->bandLine = uint8_t(std::clamp(BandLineAtY(b->top), 0, kMaxBandLines - 1));
  // Counts both edge rows: top 20 and bottom 29 give 10, and a horizontal line with equal top and
  // bottom gives 1.
  b->height = std::max(1, b->bottom - b->top + 1);
  b->itemFlags = kind | kItemUntrimmed;
  m_boxes.push_back(std::move(owned));
  SetModifiedFlag(true);
  if (CKesComposite* c = composite()) c->BuildReadingOrder(true);
  const int last = m_lastBandLine;
  ExtendBandLines(kBandRecord, std::clamp(BandLineAtY(b->bottom), 0, kMaxBandLines - 1));
  // When the last band line has moved, the views get a general hint; otherwise just the new item's
  // rectangle, widened by 2 pixels on each side, is repainted.
  if (m_lastBandLine != last) {
    UpdateViewsWithHint(103);
  } else {
    CKesDocView::Rect r = ToScrolledRect(b);
    r.left -= 2, r.top -= 2, r.right += 2, r.bottom += 2;
    UpdateViewsWithRect(106, r);
  }
  m_cursor.current = b;
  m_cursor.line = b->bandLine;
  // The tool is good for one item and must be armed again for the next.
  m_toolMode = 0;
  CheckNewPageLineObjects(0);
  return b;
}

// Sets or clears bit 0x40 of m_lineStyleWord before calling CreateLineBox, which copies the word
// into the item and reads the direction from it.
BoxItem* CKesDoc::DrawLineFromDrag(int x1, int y1, int x2, int y2) {
  int left, top, right, bottom;
  const int x = std::min(x1, x2);
  // A drag of at most 2 pixels each way counts as a click and gives a line one inch long: at 96
  // pixels per inch, x 50 runs to 145.
  if (std::abs(x1 - x2) <= 2 && std::abs(y1 - y2) <= 2) {
    left = x, right = x + m_pixelsPerInchX - 1, top = bottom = y1;
    m_lineStyleWord = uint16_t(m_lineStyleWord & ~0x40);
  } else if (dragIsHorizontal(x1, y1, x2, y2)) {
    // A horizontal line stays on the row where the drag began; the end's y is ignored.
    left = x, right = x + std::abs(x1 - x2), top = bottom = y1;
    m_lineStyleWord = uint16_t(m_lineStyleWord & ~0x40);
  } else {
    left = right = x1;
    top = std::min(y1, y2), bottom = std::max(y1, y2);
    // A line started on a band line's last row begins on the next line.
    const int line = std::clamp(BandLineAtY(top + m_cursor.scrollY), 0, kMaxBandLines - 2);
    // Band bottoms are layout positions and top is a client one, so the scroll is taken off:
    // bottom 200 with scroll 50 matches top 150, which becomes 151.
    if (bandLine(line).bottom - m_cursor.scrollY == top) top = bandLine(line).bottom + 1 - m_cursor.scrollY;
    bottom = std::max(bottom, top);
    m_lineStyleWord = uint16_t(m_lineStyleWord | 0x40);
  }
  BoxItem* b = CreateLineBox(left, top, right, bottom, kItemLine);
  if (!b) return nullptr;
  // Read back from the item, because CreateLineBox may have lengthened the line and has added the
  // scroll.
  std::vector<UndoPositionRecord> record{{b, b->bandLine, b->left, b->top, b->right, b->bottom}};
  PushUndoEntry({kUndoInsertLine, 1, 0, std::move(record)});
  return b;
}

}  // namespace kes

namespace kes {

namespace {

// The shape test is what makes the cast to BoxItem valid; the flags alone are not relied on.
template <typename Visit>
void forOtherSelected(CKesDoc& d, const BoxItem* edited, uint32_t kind, Visit visit) {
  if (CKesComposite* c = d.composite())
    for (LayoutItem* i = c->readingHead(); i; i = i->nextInReading)
      if (i != edited && (i->itemFlags & kItemSelected) && (i->itemFlags & kind) && i->shape == LayoutItem::Shape::Box)
        visit(*static_cast<BoxItem*>(i));
}

void invalidateBox(CKesDoc& d, const BoxItem& b) { d.InvalidateItemArea(&b); }

bool isHorizontalLine(const BoxItem& b) { return b.right - b.left > b.bottom - b.top; }

}  // namespace

void CKesDoc::ApplyBoxToSelection(const BoxItem* box) {
  if (!box) return;
  forOtherSelected(*this, box, kItemBox, [&](BoxItem& b) {
    b.lineWidth = box->lineWidth;
    b.pattern = box->pattern;
    b.lineColour = box->lineColour;
    b.shadeBackground = box->shadeBackground;
    b.fillColour = box->fillColour;
    invalidateBox(*this, b);
  });
}

// Each line is invalidated before and after, since a new width changes the area it covers.
void CKesDoc::ApplyLineToSelection(const BoxItem* line) {
  if (!line) return;
  forOtherSelected(*this, line, kItemLine, [&](BoxItem& b) {
    invalidateBox(*this, b);
    b.lineWidth = line->lineWidth;
    // The height of a horizontal line is its thickness; that of a vertical one is its length and
    // must stay.
    if (isHorizontalLine(b)) b.height = line->lineWidth;
    b.lineColour = line->lineColour;
    invalidateBox(*this, b);
  });
}

void CKesDoc::InvalidateItemArea(const LayoutItem* item) {
  CKesDocView::Rect r = ToScrolledRect(item);
  GetItemInvalidRect(item, r, true);
  UpdateViewsWithRect(106, r);
}

int CKesDoc::EditLineBoxProperties() {
  CKesComposite* c = composite();
  if (!c) return 0;
  BoxItem* target = nullptr;
  for (LayoutItem* i = c->readingHead(); i && !target; i = i->nextInReading)
    if ((i->itemFlags & kItemSelected) && (i->itemFlags & kItemLineOrBox) && i->shape == LayoutItem::Shape::Box)
      target = static_cast<BoxItem*>(i);
  // With no line or box selected, the first one in reading order is edited instead.
  for (LayoutItem* i = c->readingHead(); i && !target; i = i->nextInReading)
    if ((i->itemFlags & kItemLineOrBox) && i->shape == LayoutItem::Shape::Box) target = static_cast<BoxItem*>(i);
  if (!target || !m_lineBoxDialog) return 0;
  const bool line = (target->itemFlags & kItemLine) != 0;
  if (m_lineBoxDialog(*this, *target, line) != kIdOk) return 0;
  SetModifiedFlag(true);
  invalidateBox(*this, *target);
  if (m_selection.boxes > 1) ApplyBoxToSelection(target);
  else if (m_selection.lines > 1) ApplyLineToSelection(target);
  return 1;
}

}  // namespace kes
