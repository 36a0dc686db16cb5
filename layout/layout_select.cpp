// Hit testing of layout items, toggling their selection with the
// document's counts, and repainting an item with its handles.
#include <algorithm>

#include "document/kes_doc.h"
#include "layout/item_edits.h"
#include "layout/layout_views.h"
#include "output/item_alignment.h"

namespace kes {

namespace {

// All four edges count as inside, so a rectangle whose left equals its right still takes a hit one
// pixel wide.
bool contains(const CKesDocView::Rect& r, int x, int y) {
  return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

}  // namespace

// Points outside the widened rectangle fail first. A line is then hit anywhere, a box only near
// its edges, so that items inside it can still be clicked. With lineWidth 4 the inset is 5: a box
// from 100 to 200 becomes 105 to 195 and takes x up to 111 or from 189.
bool CKesView::HitItemFrame(const LayoutItem* item, int x, int y) const {
  CKesDocView::Rect r = m_doc->ToScrolledRect(item);
  CKesDoc::GetItemInvalidRect(item, r, false);
  if (!contains(r, x, y)) return false;
  if (!(item->itemFlags & kItemBox) || item->shape != LayoutItem::Shape::Box) return true;
  const int inset = static_cast<const BoxItem*>(item)->lineWidth / 2 + 3;
  r.left += inset, r.top += inset, r.right -= inset, r.bottom -= inset;
  return x - r.left <= 6 || r.right - x <= 6 || y - r.top <= 6 || r.bottom - y <= 6;
}

CKesDocView::Rect ItemHitArea(const CKesDoc& doc, const LayoutItem* item, bool widened) {
  CKesDocView::Rect r = doc.ToScrolledRect(item);
  if (widened) CKesDoc::GetItemInvalidRect(item, r, false);
  // An item that is no graphic is cut to the rows of its band line. The band line holds layout
  // positions, so scrollY is taken off to match the scrolled rectangle.
  if (!(item->itemFlags & kItemAnyGraphic)) {
    const BandLine& b = doc.bandLine(item->bandLine);
    r.top = std::max(r.top, b.topRow() - doc.m_cursor.scrollY);
    r.bottom = std::min(r.bottom, b.bottom - doc.m_cursor.scrollY);
  }
  return r;
}

bool CKesView::ItemHitByPoint(const LayoutItem* item, int x, int y) const {
  if (item->itemFlags & kItemLineOrBox) return HitItemFrame(item, x, y);
  CKesDocView::Rect r = ItemHitArea(*m_doc, item, false);
  int dx = 0, dy = 0;
  // Pictures, OLE items and charts get 4 pixels of margin all round; others get it at the sides
  // only, which keeps them from taking clicks in the rows above and below.
  if (item->itemFlags & (kItemPicture | kItemOle | kItemChart)) dx = dy = 4;
  else dx = GetItemAttributeSlot(item) == 2 ? 3 : 1;
  r.left -= dx, r.right += dx, r.top -= dy, r.bottom += dy;
  return contains(r, x, y);
}

LayoutItem* CKesView::HitTestItem(int x, int y) const {
  if (!m_doc || !m_doc->composite()) return nullptr;
  // Where items overlap, the current one keeps the hit even if another comes later in reading
  // order.
  LayoutItem* current = m_doc->m_cursor.current;
  if (current && !(current->itemFlags & kItemDeletedOrCut) && ItemHitByPoint(current, x, y)) return current;
  for (LayoutItem* i = m_doc->composite()->readingTail(); i; i = i->prevInReading)
    if (ItemHitByPoint(i, x, y)) return i;
  return nullptr;
}

void CKesView::InvalidateItem(const LayoutItem* item) {
  CKesDocView::Rect r = m_doc->ToScrolledRect(item);
  CKesDoc::GetItemInvalidRect(item, r, true);
  m_doc->UpdateViewsWithRect(106, r);
}

bool CKesView::DeselectAll() {
  if (!m_doc) return false;
  // The repaint comes before the deselection, because the selected flag is what finds the items to
  // repaint.
  if (CKesComposite* c = m_doc->composite())
    for (LayoutItem* i = c->readingHead(); i; i = i->nextInReading)
      if (i->itemFlags & kItemSelected) InvalidateItem(i);
  return m_doc->DeselectAllItems();
}

void CKesView::ClearLineSelection() {
  if (!m_doc) return;
  if (auto* pane = dynamic_cast<CBandView*>(m_doc->view(CKesDoc::kBandPane))) pane->ClearLineSelection();
  else if (m_doc->ClearBandLineSelection()) m_doc->UpdateViewsWithHint(kBandPaneHint);
}

// Returns 0 and changes nothing when no item is under the point.
int CKesView::ToggleItemSelection(int x, int y, bool exclusive) {
  LayoutItem* item = HitTestItem(x, y);
  if (!item) return 0;
  // Clearing first means the toggle below finds the item unselected, so an exclusive click leaves
  // it selected.
  if (exclusive) {
    DeselectAll();
    ClearLineSelection();
  }
  m_doc->SetItemSelected(item, !(item->itemFlags & kItemSelected));
  ScrollLineIntoView(item->bandLine, item);
  m_doc->m_cursor.x = m_doc->GetItemAnchorX(item);
  m_doc->m_cursor.line = item->bandLine;
  m_doc->m_cursor.y = item->bottom - item->descent;
  m_doc->m_cursor.current = item;
  // The item's rectangle depends on the scroll origin, so it is repainted only after the line was
  // scrolled into view.
  InvalidateItem(item);
  setFocus();
  SyncCursor(0);
  return 1;
}

// Moves the cursor to the item's baseline, as with bottom 120 and descent 4 to y 116. Selection,
// focus and repainting are left to the caller.
void CKesView::MakeItemCurrent(LayoutItem* item) {
  m_doc->m_cursor.line = item->bandLine;
  m_doc->m_cursor.y = item->bottom - item->descent;
  ScrollLineIntoView(item->bandLine, item);
  m_doc->m_cursor.x = m_doc->GetItemAnchorX(item);
  m_doc->m_cursor.current = item;
}

}  // namespace kes
