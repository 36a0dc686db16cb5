// Moving items by whole columns: the step from an item's anchor to the
// next column boundary, and Alt+Insert / Alt+Delete, which shift the items
// right of the layout cursor on its row by one such step (a Move undo
// entry); the places of moved items as a Move entry.
#include "layout/item_edits.h"

#include <algorithm>

#include "composite/composite.h"
#include "document/kes_doc.h"

namespace kes {

namespace {

int baselineOf(const LayoutItem* item) {
  return (item->itemFlags & kItemAnyGraphic) ? item->bottom : item->bottom - item->descent;
}

}  // namespace

int StepToColumnBoundary(const CKesDoc& doc, const LayoutItem* item, bool right) {
  if (!doc.m_snapTo) return 1;
  const int cw = std::max(doc.ColumnWidthPixels(), 1);
  const int r = doc.GetItemAnchorX(item) % cw;
  const int step = right ? cw - r : r;
  return step == 0 ? cw : step;
}

// The items a shift at the cursor moves: on the cursor's band line, right
// of the cursor x (a left shift takes those starting at it too), and
// meeting the cursor's row.
template <typename Visit>
static void forItemsAtCursor(const CKesDoc& d, bool right, Visit visit) {
  const CKesComposite* c = d.composite();
  if (!c) return;
  const CKesDoc::LayoutCursor& cur = d.m_cursor;
  const int line = std::clamp(cur.line, 0, kMaxBandLines - 1);
  const BandLine& b = d.bandLine(line);
  const bool automatic = b.heightMode == 0;
  const int rowTop = automatic ? b.bottom - b.pixelHeight : cur.y - d.LineHeightPixels();
  const int from = right ? cur.x : cur.x - 1;
  for (LayoutItem* i = c->readingHead(); i; i = i->nextInReading) {
    if (i->bandLine != line || i->left <= from) continue;
    const bool lineOrBox = (i->itemFlags & kItemLineOrBox) != 0;
    if (!(i->top < cur.y || (lineOrBox && (automatic || i->top == cur.y)))) continue;
    if (baselineOf(i) <= rowTop) continue;
    visit(i);
  }
}

UndoPositionRecord PlaceOf(LayoutItem* item) {
  return {item, item->bandLine, item->left, item->top, item->right, item->bottom};
}

bool PushMovedPlaces(CKesDoc& doc, const std::vector<UndoPositionRecord>& before) {
  std::vector<UndoPositionRecord> moved;
  for (const UndoPositionRecord& r : before) {
    const LayoutItem* i = r.item;
    if (i && (i->bandLine != r.bandLine || i->left != r.left || i->top != r.top || i->right != r.right ||
              i->bottom != r.bottom))
      moved.push_back(r);
  }
  if (moved.empty()) return false;
  const int32_t count = int32_t(moved.size());
  return doc.PushUndoEntry({kUndoMove, count, 0, std::move(moved), {}});
}

bool CanInsertSpace(const CKesDoc& doc) {
  bool fits = true;
  forItemsAtCursor(doc, true, [&](const LayoutItem* i) {
    if (i->right + StepToColumnBoundary(doc, i, true) >= int(doc.m_rowUnit)) fits = false;
  });
  return fits;
}

bool ShiftItemsAtCursor(CKesDoc& doc, bool right) {
  const int line = std::clamp(doc.m_cursor.line, 0, kMaxBandLines - 1);
  if (!doc.m_bReportLoaded || (doc.bandLine(line).flags & kLineNewPage)) return false;
  if (right && !CanInsertSpace(doc)) return false;
  bool moved = false;
  CKesDocView::Rect touched{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
  std::vector<UndoPositionRecord> before;
  forItemsAtCursor(doc, right, [&](LayoutItem* i) {
    int step = StepToColumnBoundary(doc, i, right);
    if (!right) step = -std::min(step, i->left);
    if (step == 0) return;
    before.push_back(PlaceOf(i));
    CKesDocView::Rect r = doc.ToScrolledRect(i);
    doc.GetItemInvalidRect(i, r, true);
    i->left += step, i->right += step;
    touched.left = std::min(touched.left, std::min(r.left, r.left + step));
    touched.right = std::max(touched.right, std::max(r.right, r.right + step));
    touched.top = std::min(touched.top, r.top);
    touched.bottom = std::max(touched.bottom, r.bottom);
    moved = true;
  });
  doc.m_cursor.current = nullptr;
  if (!moved) return false;
  PushMovedPlaces(doc, before);
  doc.UpdateViewsWithRect(106, touched);
  doc.SetModifiedFlag(true);
  return true;
}

}  // namespace kes
