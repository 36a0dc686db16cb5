// Lines and boxes drawn with the layout's tools: arming and leaving a
// tool, a new line or box over a client rectangle (the view's scroll
// added), and the line a drag of the line tool gives, with its undo entry.
#include "layout/line_box_tool.h"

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

// The comparison is strict, so an exact diagonal counts as vertical: 20 across and 20 down gives
// false, 21 across and 20 down gives true.
bool dragIsHorizontal(int x1, int y1, int x2, int y2) { return std::abs(y1 - y2) < std::abs(x1 - x2); }

void BeginLineBoxTool(CKesDoc& doc, bool line) {
  doc.DeselectAllItems();
  doc.ClearBandLineSelection();
  doc.m_toolMode = line ? CKesDoc::kToolLine : CKesDoc::kToolBox;
  doc.UpdateViewsWithHint(103);
  doc.UpdateViewsWithHint(108);
}

// Resets the mode alone: no hint is sent and the selection stays as it is.
void EndLineBoxTool(CKesDoc& doc) { doc.m_toolMode = 0; }

BoxItem* CreateLineBox(CKesDoc& doc, int left, int top, int right, int bottom, uint32_t kind) {
  std::unique_ptr<BoxItem> owned;
  // Both allocations come before the new item's other effects on the document, so running out of
  // memory returns null with nothing half added, and the push_back below already has its room.
  try {
    owned = std::make_unique<BoxItem>();
    doc.m_boxes.reserve(doc.m_boxes.size() + 1);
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
  // A line copies the document's whole style word, so the caller must have set bit 0x40 for a
  // vertical line, or cleared it for a horizontal one, before this call.
  if (kind & kItemLine) {
    doc.m_lineStyleWord = uint16_t(doc.m_lineStyleWord | 0x80);
    b->borderFlags = doc.m_lineStyleWord;
  } else {
    b->borderFlags = 0x0F;
  }
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // The corners are in order by now, so the minimum moves just the far edge, and a line grows
  // along its own direction: a horizontal one from 50 to 52 becomes 50 to 59, ten pixels with both
  // ends counted.
  if (kind & kItemLine) {
    if (b->borderFlags & 0x40) bottom = std::max(bottom, top + kMinDrawn - 1);
    else right = std::max(right, left + kMinDrawn - 1);
  } else {
    right = std::max(right, left + kMinDrawn - 1);
    bottom = std::max(bottom, top + kMinDrawn - 1);
  }
  const int sx = doc.m_cursor.scrollX, sy = doc.m_cursor.scrollY;
  b->left = left + sx;
  b->right = right + sx;
  b->top = top + sy;
  b->bottom = bottom + sy;
  b->bandLine = uint8_t(std::clamp(doc.BandLineAtY(b->top), 0, kMaxBandLines - 1));
  b->height = std::max(1, b->bottom - b->top + 1);
  b->itemFlags = kind | kItemUntrimmed;
  doc.m_boxes.push_back(std::move(owned));
  doc.SetModifiedFlag(true);
  if (CKesComposite* c = doc.composite()) c->BuildReadingOrder(true);
  const int last = doc.lastBandLine();
  doc.ExtendBandLines(kBandRecord, std::clamp(doc.BandLineAtY(b->bottom), 0, kMaxBandLines - 1));
  if (doc.lastBandLine() != last) {
    doc.UpdateViewsWithHint(103);
  } else {
    CKesDocView::Rect r = doc.ToScrolledRect(b);
    r.left -= 2, r.top -= 2, r.right += 2, r.bottom += 2;
    doc.UpdateViewsWithRect(106, r);
  }
  doc.m_cursor.current = b;
  doc.m_cursor.line = b->bandLine;
  // Creating the item also leaves the tool, so each arming gives one drawing.
  doc.m_toolMode = 0;
  doc.CheckNewPageLineObjects(0);
  return b;
}

BoxItem* DrawLineFromDrag(CKesDoc& doc, int x1, int y1, int x2, int y2) {
  int left, top, right, bottom;
  const int x = std::min(x1, x2);
  // Two pixels of slip on both axes still count as a click. At 96 pixels an inch, a click at x 100
  // gives 100 to 195.
  if (std::abs(x1 - x2) <= 2 && std::abs(y1 - y2) <= 2) {
    left = x, right = x + doc.LayoutInchX() - 1, top = bottom = y1;
    doc.m_lineStyleWord = uint16_t(doc.m_lineStyleWord & ~0x40);
  } else if (dragIsHorizontal(x1, y1, x2, y2)) {
    left = x, right = x + std::abs(x1 - x2), top = bottom = y1;
    doc.m_lineStyleWord = uint16_t(doc.m_lineStyleWord & ~0x40);
  } else {
    left = right = x1;
    top = std::min(y1, y2), bottom = std::max(y1, y2);
    // A line started on a band line's last row begins on the next line.
    const int line = std::clamp(doc.BandLineAtY(top + doc.m_cursor.scrollY), 0, kMaxBandLines - 2);
    // With no scroll and a band line whose bottom is 119, a top of 119 becomes 120.
    if (doc.bandLine(line).bottom - doc.m_cursor.scrollY == top) top = doc.bandLine(line).bottom + 1 - doc.m_cursor.scrollY;
    bottom = std::max(bottom, top);
    doc.m_lineStyleWord = uint16_t(doc.m_lineStyleWord | 0x40);
  }
  BoxItem* b = CreateLineBox(doc, left, top, right, bottom, kItemLine);
  if (!b) return nullptr;
  // The record is taken from the finished item, so it holds the coordinates with the scroll and
  // the least length applied, not those of the drag.
  std::vector<UndoPositionRecord> record{{b, b->bandLine, b->left, b->top, b->right, b->bottom}};
  doc.PushUndoEntry({kUndoInsertLine, 1, 0, std::move(record)});
  return b;
}

}  // namespace kes
