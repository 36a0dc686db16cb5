// Resizing selected items by their handles: the side handles of
// character, numeric and memo fields (the field's width in characters
// follows), the corners and sides of boxes, pictures, charts and OLE
// objects, and the two ends of a line; each resize that changes the item
// is a Resize undo entry. The outline follows the pointer snapped to
// columns and rows, is never smaller than the least size, and scrolls the
// view at the window's edges; the release stores it.
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

#include "document/item_fonts.h"
#include "document/kes_doc.h"
#include "document/undo_list.h"
#include "layout/layout_views.h"
#include "model/field_record.h"
#include "output/item_alignment.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"

namespace kes {

namespace {

enum : int { kHandleLeft = 1, kHandleRight = 2, kHandleTop = 4, kHandleBottom = 8 };
constexpr int kMinObject = 10;    // pictures, charts, OLE objects and boxes: 10 x 10
constexpr int kMinLineSpan = 9;   // a line: right - left (bottom - top) at least 9

bool near3(int px, int py, int hx, int hy) { return std::abs(px - hx) <= 3 && std::abs(py - hy) <= 3; }

// The handle code of a point on a client rectangle: the corners, then
// the sides, each later match replacing an earlier one.
int handleAt(const CKesDocView::Rect& r, int x, int y, bool corners, bool sides) {
  int code = 0;
  const int midX = r.left + (r.right - r.left) / 2, midY = r.top + (r.bottom - r.top) / 2;
  if (corners) {
    if (near3(x, y, r.left, r.top)) code = kHandleLeft | kHandleTop;
    if (near3(x, y, r.right + 1, r.top)) code = kHandleRight | kHandleTop;
    if (near3(x, y, r.left, r.bottom + 1)) code = kHandleLeft | kHandleBottom;
    if (near3(x, y, r.right + 1, r.bottom + 1)) code = kHandleRight | kHandleBottom;
  }
  // On a low item the squares overlap and the side wins: with top 100 and bottom 104 the left
  // middle is at 102, so a press at y 101 on the left edge gives kHandleLeft, not the corner.
  if (sides) {
    if (near3(x, y, r.left, midY)) code = kHandleLeft;
    if (near3(x, y, r.right + 1, midY)) code = kHandleRight;
    if (near3(x, y, midX, r.top)) code = kHandleTop;
    if (near3(x, y, midX, r.bottom + 1)) code = kHandleBottom;
  }
  return code;
}

Qt::CursorShape sizingCursor(int handle) {
  switch (handle) {
    case kHandleLeft:
    case kHandleRight: return Qt::SizeHorCursor;
    case kHandleTop:
    case kHandleBottom: return Qt::SizeVerCursor;
    case kHandleLeft | kHandleTop:
    case kHandleRight | kHandleBottom: return Qt::SizeFDiagCursor;
    default: return Qt::SizeBDiagCursor;
  }
}

bool isLine(const LayoutItem* i) { return (i->itemFlags & kItemLine) && i->shape == LayoutItem::Shape::Box; }
bool isVerticalLine(const LayoutItem* i) {
  return isLine(i) && (static_cast<const BoxItem*>(i)->borderFlags & 0x40) != 0;
}

}  // namespace

// Returns the code of the handle under a point, 0 for none, and says through mode which kind of
// resize it would start. mode may be set even when the result is 0, and may stay unset, so callers
// have to check the code first.
int CKesView::ResizeHandleOf(const LayoutItem* item, int x, int y, uint16_t* mode) const {
  CKesDocView::Rect r = m_doc->ToScrolledRect(item);
  if (item->itemFlags & kItemLineOrBox) {
    CKesDoc::GetItemInvalidRect(item, r, false);
    *mode = kModeLineBoxSizing;
    if (!isLine(item)) return handleAt(r, x, y, true, true);
    // A line has handles at its two ends alone. Without the vertical flag the longer direction
    // decides, and the mask drops the middle handles across the line.
    const bool vertical = isVerticalLine(item) || item->right - item->left < item->bottom - item->top;
    const int code = handleAt(r, x, y, false, true);
    return vertical ? code & (kHandleTop | kHandleBottom) : code & (kHandleLeft | kHandleRight);
  }
  if (item->itemFlags & (kItemPicture | kItemChart | kItemOle)) {
    bool sides = (item->itemFlags & kItemChart) != 0;
    if ((item->itemFlags & kItemPicture) && item->shape == LayoutItem::Shape::Picture)
      sides = static_cast<const PictureItem*>(item)->fitMode != 0;
    // An object that keeps its shape has corners only.
    if (item->itemFlags & kItemOle)
      if (const CKesCntrItem* o = m_doc->FindClientItemFor(*item)) sides = o->scaling != 0;
    *mode = kModeObjectSizing;
    return handleAt(r, x, y, true, sides);
  }
  if (!CKesDoc::HasWidthHandles(item)) return 0;
  // The side handles of a field: the right one wins where both meet.
  *mode = kModeSideResize;
  const int mid = r.top + (r.bottom - r.top) / 2;
  if (near3(x, y, r.right + 1, mid)) return kHandleRight;
  if (near3(x, y, r.left, mid)) return kHandleLeft;
  return 0;
}

// Looks for a handle under the pointer among the selected items, from the tail of the reading
// order, so that of two overlapping items the one whose handles are drawn later answers. Without
// start it just sets the cursor; with start it also fills m_resize and the mode, from which
// TrackResize, PaintResizeOutline and EndResize work.
bool CKesView::HitSelectedHandles(int x, int y, bool start) {
  if (!m_doc || m_doc->m_selection.total <= 0) return false;
  CKesComposite* c = m_doc->composite();
  for (LayoutItem* i = c ? c->readingTail() : nullptr; i; i = i->prevInReading) {
    if (!(i->itemFlags & kItemSelected)) continue;
    uint16_t mode = 0;
    const int handle = ResizeHandleOf(i, x, y, &mode);
    if (!handle) continue;
    setCursor(sizingCursor(handle));
    if (!start) return true;
    SelectForDrag(i);
    const CKesDocView::Rect r = m_doc->ToScrolledRect(i);
    m_resize = {};
    m_resize.item = i;
    m_resize.handle = handle;
    // The outline is kept in client pixels, while before keeps layout positions for undo;
    // EndResize adds the scroll to turn the one into the other.
    m_resize.left = r.left, m_resize.top = r.top, m_resize.right = r.right, m_resize.bottom = r.bottom;
    m_resize.before = {i, i->bandLine, i->left, i->top, i->right, i->bottom};
    modeWord() = mode;
    m_move.scrollX = m_doc->m_cursor.scrollX, m_move.scrollY = m_doc->m_cursor.scrollY;
    m_move.dx = m_move.dy = 0;
    m_move.reference = m_move.lowest = m_move.leftmost = m_move.rightmost = i;
    UpdateResizeOutline();
    return true;
  }
  return false;
}

void CKesView::UpdateResizeOutline() {
  // The outline may be drawn at right + 1 and bottom + 1, hence the larger area. This has to run
  // before the edges change and again after, or the old outline would stay on screen.
  update(QRect(QPoint(m_resize.left, m_resize.top), QPoint(m_resize.right + 1, m_resize.bottom + 1)).adjusted(-2, -2, 2, 2));
}

void CKesView::PaintResizeOutline(QPainter& p) {
  if (!(mode() & (kModeObjectSizing | kModeLineBoxSizing | kModeSideResize)) || !m_resize.item) return;
  const ResizeState& r = m_resize;
  p.save();
  gdi::setNotXorMode(p, true);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Qt::black, 1, Qt::DotLine));
  if (mode() & kModeSideResize) {
    p.drawPolygon(QPolygon({QPoint(r.left, r.top + 1), QPoint(r.right + 1, r.top + 1), QPoint(r.right + 1, r.bottom),
                            QPoint(r.left, r.bottom)}));
  } else if ((mode() & kModeLineBoxSizing) && isLine(r.item)) {
    // A line's outline is the line itself, one pixel wide.
    p.setPen(QPen(Qt::black, 1, Qt::SolidLine));
    if (isVerticalLine(r.item) || r.right - r.left < r.bottom - r.top) p.drawLine(r.left, r.top, r.left, r.bottom);
    else p.drawLine(r.left, r.top, r.right, r.top);
  } else if (mode() & kModeLineBoxSizing) {
    // A box's edges clockwise from the top-left: dotted where the box has
    // that side, dash-dot where it has none.
    const uint16_t sides =
        r.item->shape == LayoutItem::Shape::Box ? static_cast<const BoxItem*>(r.item)->borderFlags : uint16_t(0x0F);
    const QPoint tl(r.left, r.top), tr(r.right + 1, r.top), br(r.right + 1, r.bottom + 1), bl(r.left, r.bottom + 1);
    const struct {
      QPoint from, to;
      uint16_t side;
    } edges[] = {{tl, tr, 0x04}, {tr, br, 0x02}, {br, bl, 0x08}, {bl, tl, 0x01}};
    for (const auto& e : edges) {
      p.setPen(QPen(Qt::black, 1, (sides & e.side) ? Qt::DotLine : Qt::DashDotLine));
      p.drawLine(e.from, e.to);
    }
  } else {
    p.drawPolygon(QPolygon({QPoint(r.left, r.top), QPoint(r.right + 1, r.top), QPoint(r.right + 1, r.bottom + 1),
                            QPoint(r.left, r.bottom + 1)}));
  }
  p.restore();
}

bool CKesView::CanScrollTowards(int x, int y) const {
  const CKesDoc& d = *m_doc;
  // m_rowUnit serves as the layout's width in pixels. Scrolling right ends where that width meets
  // the window's edge: 1000 in a window of 600 allows a scroll of up to 400. The clamp below keeps
  // the band line index from going negative.
  const int width = int(d.m_rowUnit);
  const int height = d.bandLine(std::clamp(d.lastBandLine(), 0, kMaxBandLines - 1)).bottom;
  return (x < 0 && d.m_cursor.scrollX > 0) || (x >= m_clientWidth - 1 && d.m_cursor.scrollX < width - m_clientWidth) ||
         (y < 0 && d.m_cursor.scrollY > 0) || (y >= m_clientHeight && d.m_cursor.scrollY < height - m_clientHeight);
}

// Follows the pointer during a resize. New edges are worked out in copies and stored in m_resize
// when they pass the size test, so a refused step leaves the last good outline. The item itself
// keeps its rectangle until EndResize.
void CKesView::TrackResize(int x, int y, bool shift) {
  if (!m_resize.item) return;
  CKesDoc& d = *m_doc;
  ResizeState& s = m_resize;
  UpdateResizeOutline();
  const int oldW = s.right - s.left, oldH = s.bottom - s.top;
  const int line = std::clamp(d.BandLineFromY(y + d.m_cursor.scrollY), 0, kMaxBandLines - 1);
  const bool automatic = d.bandLine(line).heightMode == 0;
  int l = s.left, t = s.top, r = s.right, b = s.bottom;
  const int h = s.handle;
  const uint16_t m = mode();
  if (m & kModeSideResize) {
    (h == kHandleLeft ? l : r) = d.SnapXToColumn(x, 0, m_mouseAlt);
    if (r - l >= 1) s.left = l, s.right = r;
  } else {
    const bool corner = (h & (kHandleLeft | kHandleRight)) && (h & (kHandleTop | kHandleBottom));
    if (corner) {
      // dx and dy are the pointer's distance from the handle, which for right and bottom lies one
      // pixel outside the edge.
      const int dx = x - ((h & kHandleLeft) ? l : r + 1), dy = y - ((h & kHandleTop) ? t : b + 1);
      if (shift) {
        // The corner stays on a diagonal through its start.
        const bool byX = std::abs(dx) < std::abs(dy);
        // The smaller of the two movements sets both edges, so width and height change by the same
        // number of pixels, not in proportion: 100 by 50 can become 105 by 55. These edges are not
        // snapped.
        const int dd = byX ? dx : dy;
        switch (h) {
          case kHandleLeft | kHandleTop: l += dd, t += dd; break;
          case kHandleRight | kHandleBottom: r += dd, b += dd; break;
          // On this diagonal x and y run against each other, so one sign is turned: dx 5 and dy -8
          // move right by 5 and top by -5, and both sizes grow by 5.
          case kHandleRight | kHandleTop: r += byX ? dx : -dy, t += byX ? -dx : dy; break;
          default: l += byX ? dx : -dy, b += byX ? -dx : dy; break;
        }
      } else {
        if (h & kHandleLeft) l = d.SnapXToColumn(l + dx, 0, m_mouseAlt);
        else r = d.SnapXToColumn(r + dx, 0, m_mouseAlt);
        if (h & kHandleTop) t = d.SnapYToRow(line, t + dy, 2, m_mouseAlt);
        else b = d.SnapYToRow(line, b + dy, automatic ? 4 : 0, m_mouseAlt);
      }
    } else {
      if (h == kHandleLeft) l = d.SnapXToColumn(x, 0, m_mouseAlt);
      if (h == kHandleRight) r = d.SnapXToColumn(x, 0, m_mouseAlt);
      if (h == kHandleTop) t = d.SnapYToRow(line, y, 2, m_mouseAlt);
      if (h == kHandleBottom) b = d.SnapYToRow(line, y, automatic ? 4 : 0, m_mouseAlt);
    }
    if (m & kModeObjectSizing) {
      // Below 10 by 10 the whole step is dropped, both edges of a corner together.
      if (r - l + 1 >= kMinObject && b - t + 1 >= kMinObject) s.left = l, s.top = t, s.right = r, s.bottom = b;
    } else if (r >= l && b >= t) {
      s.left = l, s.top = t, s.right = r, s.bottom = b;
      EnforceLineBoxMinimum();
    }
  }
  if (x < 0 || x >= m_clientWidth - 1 || y < 0 || y >= m_clientHeight) {
    if (CanScrollTowards(x, y)) {
      UpdateResizeOutline();
      DragAutoScroll(x, y, false);
      return;
    }
    // Held inside an unscrolled window with its former size.
    if (d.m_cursor.scrollX == 0 && s.left < 0) s.left = 0, s.right = oldW;
    if (d.m_cursor.scrollY == 0 && s.top < 0) s.top = 0, s.bottom = oldH;
  }
  UpdateResizeOutline();
  if ((h & kHandleTop) || ((m & kModeLineBoxSizing) && (h & kHandleBottom))) MoveCursorToY(y);
}

// Widens an outline that is too short: left 20 and right 25 become 20 and 29 with a right handle,
// 16 and 25 otherwise, so the edge opposite the dragged one stays. A line is held to the minimum
// along its length alone, a box in both directions.
void CKesView::EnforceLineBoxMinimum() {
  ResizeState& s = m_resize;
  const LayoutItem* i = s.item;
  const bool line = isLine(i);
  // Without the flag, orientation comes from the stored item, which does not change during the
  // drag, so a line cannot turn over halfway.
  const bool vertical = line && (isVerticalLine(i) || i->right - i->left < i->bottom - i->top);
  if (!line || !vertical) {
    if (s.right - s.left < kMinLineSpan) {
      if (s.handle & kHandleRight) s.right = s.left + kMinLineSpan;
      else s.left = s.right - kMinLineSpan;
    }
  }
  if (!line || vertical) {
    if (s.bottom - s.top < kMinLineSpan) {
      if (s.handle & kHandleBottom) s.bottom = s.top + kMinLineSpan;
      else s.top = s.bottom - kMinLineSpan;
    }
  }
}

// Scrolls the layout by at most one step in each direction towards a pointer at or past the
// window's edge, then moves the outline the opposite way. The limits match CanScrollTowards, so
// the scroll stops at the layout's ends.
void CKesView::AutoScrollResize(int x, int y, int stepX, int stepY) {
  CKesDoc& d = *m_doc;
  CKesDoc::LayoutCursor& c = d.m_cursor;
  const int oldX = c.scrollX, oldY = c.scrollY;
  const int width = int(d.m_rowUnit);
  const int height = d.bandLine(std::clamp(d.lastBandLine(), 0, kMaxBandLines - 1)).bottom;
  if (c.scrollX != 0 && x < 0) {
    c.scrollX = std::max(0, c.scrollX - stepX);
  } else if (x >= m_clientWidth - 1 && c.scrollX < width - m_clientWidth && !m_bScrollPause) {
    c.scrollX = std::min(c.scrollX + stepX, width - m_clientWidth);
    StartScrollPause(100);
  }
  if (y >= m_clientHeight && c.scrollY < height - m_clientHeight && !m_bScrollPause) {
    c.scrollY = std::min(c.scrollY + stepY, height - m_clientHeight);
    StartScrollPause(100);
  } else if (c.scrollY != 0 && y < 0 && !m_bScrollPause) {
    c.scrollY = std::max(0, c.scrollY - stepY);
    StartScrollPause(100);
  }
  // The outline keeps its place in the layout.
  const int dx = oldX - c.scrollX, dy = oldY - c.scrollY;
  if (!dx && !dy) return;
  // A scroll from 100 to 120 makes dx -20, so an edge at 300 goes to 280 and still marks the same
  // layout position.
  m_resize.left += dx, m_resize.right += dx, m_resize.top += dy, m_resize.bottom += dy;
  d.UpdateViewsWithHint(103);
  if (dx) d.UpdateViewsWithHint(101);
  if (dy) {
    d.UpdateViewsWithHint(108);
    if (d.m_settings.showLeftRuler || d.m_settings.showRightRuler) d.UpdateViewsWithHint(102);
  }
  UpdateScrollBars();
}

int CKesView::CharWidth(char character, uint32_t font) const {
  // Font 0 stands for the default font, and the stock font steps in when the font cannot be had.
  // With neither, the width is 0 and the result 1, so ApplyItemWidth can divide by it.
  const ScreenFont* s = m_doc->m_docFonts.Get(font ? font : m_doc->m_docFonts.defaultFont);
  if (!s) s = m_doc->m_docFonts.Get(m_doc->m_docFonts.StockFont());
  const double w = s ? gdi::textWidth(s->font, std::string_view(&character, 1)) : 0;
  // A character of no width counts one pixel.
  return std::max(1, int(w + 0.5));
}

// Gives a field the width in characters that fits the outline from left to right, in layout
// positions: a first count from the character width, then a search on measured samples, then the
// box fitted to the result. keepRight pins the right edge, for a drag of the left handle. Other
// items are left as they are.
void CKesView::ApplyItemWidth(LayoutItem* item, int left, int right, bool keepRight) {
  if (!(item->itemFlags & kItemField) || item->shape != LayoutItem::Shape::Field) return;
  CKesDoc& d = *m_doc;
  auto* f = static_cast<FieldRecord*>(item);
  const int w = right - left + 1;
  const bool numeric = (f->type() & kKindNumeric) != 0;
  const bool inMeasure = !numeric && (f->options & (kOptSizedInches | kOptSizedMm));
  int width;
  if (numeric) {
    // With w 80, figures 8 wide and 2 decimals this gives 10 - 2 = 8 digits and a width of 10. A
    // field with decimals may go down to 0 here, one without keeps 1; the total stops at 20.
    int digits = w / CharWidth('9', item->font) - f->decimals;
    if (digits < 1) digits = f->decimals ? 0 : 1;
    width = std::min(digits + f->decimals, 20);
  } else {
    const int n = w / CharWidth(f->isMemo() ? 'm' : 'x', item->font);
    width = std::clamp(n, 1, 254);
    if (inMeasure) {
      // A field sized in a measure keeps its size in fixedWidth, at least 10 and at most the limit
      // for the report's measure mode.
      int wrap = std::min(d.PixelsToMeasureX(w), d.m_page.measureMode == 1 ? 2540 : 6451);
      if (wrap <= 9) wrap = 10;
      f->fixedWidth = wrap;
    }
  }
  if (!inMeasure) {
    // The estimate counts every character as wide as a figure (a letter);
    // the sample the layout shows (separators, signs, picture letters)
    // decides: the widest whose box stays inside the outline, so that the
    // box ends where the outline did and an undone resize finds the width
    // it had.
    const int least = numeric ? std::max<int>(f->decimals, 1) : 1, most = numeric ? 20 : 254;
    auto sample = [&](int chars) {
      // Each try writes f->width, and the last one may be a refused count; that is why f->width is
      // set again after the search.
      f->width = chars;
      return d.MeasureItem(item, item->font).width;
    };
    int have = sample(width);
    // Goes down until the box is narrower than w: at 8 pixels a character and w 80, a width of 10
    // measures 80 and is refused, 9 measures 72 and stays. The loop below then tries 10, finds it
    // too wide and stops.
    while (width > least && have >= w) {
      const int less = sample(width - 1);
      if (less >= have) break;  // a sample that does not follow the count
      --width, have = less;
    }
    while (width < most) {
      const int more = sample(width + 1);
      if (more >= w || more <= have) break;
      ++width, have = more;
    }
  }
  f->width = width;
  item->length = uint8_t(width);
  item->left = left, item->right = right;
  d.FitItemToText(item);
  // The edge not dragged stays where it was, whatever the alignment.
  const int fitted = item->right - item->left;
  // With an outline from 100 to 179 and a fitted span of 72, keepRight gives 107 to 179, otherwise
  // 100 to 172.
  if (keepRight) item->right = right, item->left = right - fitted;
  else item->left = left, item->right = left + fitted;
  d.ClampItemX(item, fitted);
  d.SetModifiedFlag(true);
}

// Serves undo and redo alike: it saves the present rectangle on the stack toRedo chooses, before
// anything moves, and then puts the recorded one back, so the step can be taken back again. The
// first record is all that is used.
void CKesView::RestoreResize(const std::vector<UndoPositionRecord>& records, bool toRedo) {
  if (!m_doc || records.empty() || !records.front().item) return;
  CKesDoc& d = *m_doc;
  const UndoPositionRecord& r = records.front();
  LayoutItem* item = r.item;
  d.DeselectAllItems();
  std::vector<UndoPositionRecord> now{{item, item->bandLine, item->left, item->top, item->right, item->bottom}};
  if (d.m_pUndoStack)
    d.m_pUndoStack->Push(toRedo ? d.m_pUndoStack->redo : d.m_pUndoStack->undo, {kUndoResize, 1, 0, std::move(now)});
  d.SetItemSelected(item, true);
  if (item->itemFlags & kItemAnyGraphic) {
    ApplyObjectRect(item, r.left, r.top, r.right, r.bottom);
    item->bandLine = uint8_t(std::clamp(r.bandLine, 0, kMaxBandLines - 1));
    item->height = std::max(1, item->bottom - item->top + 1);
    if (CKesComposite* c = d.composite()) c->BuildReadingOrder(true);
    d.SetModifiedFlag(true);
  } else {
    item->left = r.left, item->top = r.top, item->right = r.right, item->bottom = r.bottom;
    // The width in characters is not in the record and is found again from the edges: 100 to 172
    // gives w 73, where 9 characters of 8 pixels fit and 10 do not.
    ApplyItemWidth(item, r.left, r.right, false);
  }
  modeWord() &= uint16_t(~kModeSideResize);
  d.m_cursor.line = item->bandLine;
  d.m_cursor.x = d.GetItemAnchorX(item);
  SyncCursor(0);
  if (m_layoutFrame) m_layoutFrame->ShowItemPrompt(item, true);
  d.UpdateViewsWithHint(103);
}

// The outline becomes the item's rectangle. A picture is fitted anew to
// it, with an even width and height (a zoomed one only when its top moved
// or both its sizes changed): its size is stored in the report's measure.
void CKesView::StoreResizedRect(LayoutItem* item, int sx, int sy) {
  const ResizeState& s = m_resize;
  CKesDoc& d = *m_doc;
  const int left = s.left + sx, top = s.top + sy, right = s.right + sx, bottom = s.bottom + sy;
  if ((item->itemFlags & kItemPicture) && item->shape == LayoutItem::Shape::Picture) {
    auto* p = static_cast<PictureItem*>(item);
    const bool topMoved = top != item->top;
    const bool bothSizes = right - left != item->right - item->left && bottom - top != item->bottom - item->top;
    if (p->fitMode == 0 && !topMoved && !bothSizes) return;
    // An odd side loses a pixel.
    const int width = std::max((right - left + 1) & ~1, 2), height = std::max((bottom - top + 1) & ~1, 2);
    // Without its picture loaded it takes the frame as it is.
    if (d.FitPictureToFrame(*p, left, top, width, height) != 0) {
      // An outline 101 wide comes here as 100, so left 20 gives right 119, the last pixel inside.
      item->left = left, item->top = top, item->right = left + width - 1, item->bottom = top + height - 1;
      d.StorePictureSize(*p);
    }
    d.SetModifiedFlag(true);
    return;
  }
  ApplyObjectRect(item, left, top, right, bottom);
}

// Sets an item's rectangle in layout positions and brings what depends on it into line: a
// picture's crop and stored size, a chart's size in the report's measure, an object's scaling.
// StoreResizedRect and RestoreResize both end up here for boxes, lines, charts and objects.
void CKesView::ApplyObjectRect(LayoutItem* item, int left, int top, int right, int bottom) {
  CKesDoc& d = *m_doc;
  const bool changed = left != item->left || top != item->top || right != item->right || bottom != item->bottom;
  if ((item->itemFlags & kItemPicture) && item->shape == LayoutItem::Shape::Picture) {
    // The crop follows the frame; the frame is the one given.
    auto* p = static_cast<PictureItem*>(item);
    d.FitPictureToFrame(*p, left, top, right - left + 1, bottom - top + 1);
    item->left = left, item->top = top, item->right = right, item->bottom = bottom;
    d.StorePictureSize(*p);
    return;
  }
  item->left = left, item->top = top, item->right = right, item->bottom = bottom;
  // A chart also keeps its size in the report's measure.
  if ((item->itemFlags & kItemChart) && changed) {
    auto* chart = static_cast<ChartEntry*>(item);
    // An inch in pixels is the column width times m_nPitch; the floor of 1 keeps the divisions
    // below from dividing by zero.
    const int inchX = std::max(d.ColumnWidthPixels() * std::max(d.m_nPitch, 1), 1);
    const int inchY = std::max(d.LineHeightPixels() * std::max<int>(d.m_nLinesPerInch, 1), 1);
    // Hundredths of an inch, cut down: 200 pixels at 96 to the inch give 208.
    uint32_t w = uint32_t(std::max(0, right - left) * 100 / inchX), h = uint32_t(std::max(0, bottom - top) * 100 / inchY);
    if (d.m_page.measureMode != 1) {
      w = ConvertUnits(uint16_t(w), kLineTenthsMm, kLineHundredthsInch, false).value;
      h = ConvertUnits(uint16_t(h), kLineTenthsMm, kLineHundredthsInch, false).value;
    }
    chart->chartWidth = int32_t(w), chart->chartHeight = int32_t(h);
  }
  // An object takes the rectangle's size by its scaling mode.
  if ((item->itemFlags & kItemOle) && changed)
    if (CKesCntrItem* o = d.FindClientItemFor(*item)) {
      d.SetItemRect(*o, left, top, right, bottom);
      d.ApplyScaling(*o, right - left, bottom - top);
    }
}

// Ends a resize: stores the outline in the item, records undo, rebuilds the reading order and
// resets the shared state. Returns false, changing nothing, when no resize is running.
bool CKesView::EndResize() {
  LayoutItem* item = m_resize.item;
  const uint16_t m = mode();
  if (!item || !(m & (kModeObjectSizing | kModeLineBoxSizing | kModeSideResize))) return false;
  CKesDoc& d = *m_doc;
  ResizeState& s = m_resize;
  UpdateResizeOutline();
  unsetCursor();
  const int sx = d.m_cursor.scrollX, sy = d.m_cursor.scrollY;
  if (m & kModeSideResize) {
    d.PushUndoEntry({kUndoResize, 1, 0, std::vector<UndoPositionRecord>{s.before}});
    ApplyItemWidth(item, s.left + sx, s.right + sx, s.handle == kHandleLeft);
  } else {
    if ((m & kModeLineBoxSizing) && sx != 0 && (s.handle & kHandleRight) && s.right >= m_clientWidth) {
      const int w = s.right - s.left;
      // A right edge past a scrolled window is drawn back to its last pixel and the outline moves
      // left with its span: 550 to 610 in a window of 600 becomes 539 to 599.
      s.right = m_clientWidth - 1;
      s.left = std::min(s.left, s.right - w);
    }
    StoreResizedRect(item, sx, sy);
    item->height = std::max(1, item->bottom - item->top + 1);
    const bool anchoredAtBottom = (item->itemFlags & kItemChart) && static_cast<ChartEntry*>(item)->anchor != 0;
    // The line is looked up from the stored edges; a chart with an anchor belongs to the line at
    // its bottom, other items to the one at their top.
    item->bandLine = uint8_t(std::clamp(d.BandLineAtY(anchoredAtBottom ? item->bottom : item->top), 0, kMaxBandLines - 1));
    const UndoPositionRecord& b = s.before;
    // Compared after fitting, so a drag that ends where it began leaves no undo entry.
    if (b.left != item->left || b.top != item->top || b.right != item->right || b.bottom != item->bottom)
      d.PushUndoEntry({kUndoResize, 1, 0, std::vector<UndoPositionRecord>{b}});
    d.SetModifiedFlag(true);
  }
  if (CKesComposite* c = d.composite()) c->BuildReadingOrder(true);
  if (!(m & kModeSideResize))
    d.ExtendBandLines(kBandRecord, std::clamp(d.BandLineAtY(item->bottom), 0, kMaxBandLines - 1));
  // The mode is cleared here; the tests that follow use the copy in m.
  modeWord() = 0;
  d.m_cursor.line = item->bandLine;
  d.m_cursor.x = d.GetItemAnchorX(item);
  if (m & kModeLineBoxSizing) d.m_cursor.y = item->bottom;
  if (m & kModeObjectSizing) d.m_cursor.y = item->top;
  // s refers into m_resize, so it is cleared after its last use.
  m_resize = {};
  m_move.reference = m_move.lowest = m_move.leftmost = m_move.rightmost = nullptr;
  SyncCursor(0);
  RefreshAllPanes();
  if (m_layoutFrame) m_layoutFrame->ShowItemPrompt(item, true);
  if (m & kModeLineBoxSizing) d.CheckNewPageLineObjects(0);
  return true;
}

}  // namespace kes
