// The layout cursor's keys: column and pixel steps left and right (a step
// that scrolls the view keeps the cursor's layout x), rows and band lines
// up and down, ten lines at a time, and Tab through the items in reading
// order. Keys at an edge only beep.
#include <algorithm>

#include "document/kes_doc.h"
#include "layout/layout_views.h"
#include "output/item_alignment.h"
#include "platform/ui/host.h"

namespace kes {

namespace {


// Alt reverses the snap setting for one key press: with snapping on, plain keys step by columns
// and Alt by pixels; with it off, the other way round.
bool columnSteps(const CKesDoc& d, bool alt) { return (d.m_snapTo != 0) != alt; }

// Band-line selection by keys steps whole used lines only.
bool selectingLines(const CKesView& v) { return (v.mode() & kModeBandSelectKeys) != 0; }

}  // namespace

void CKesView::CursorLeft(bool alt, bool ctrl) {
  CKesDoc& d = *m_doc;
  int& x = d.m_cursor.x;
  if (x <= 0) return dialogHost().beep();
  // At least 1, because the column width is a divisor below.
  const int cw = std::max(d.ColumnsToPixels(1), 1);
  int step = (columnSteps(d, alt) ? cw : 1) * (ctrl ? 5 : 1);
  // From between columns the step only reaches the next column edge, even with Ctrl: with 8-pixel
  // columns, x 21 goes to 16, and only then do five-column steps begin.
  if (columnSteps(d, alt) && x % cw) step = x % cw;
  step = std::min(step, x);
  int& origin = d.m_cursor.scrollX;
  const int old = origin;
  if (x - step < origin) origin = std::max(0, origin - step);
  // x and scrollX are both layout pixels. With x 100, origin 100 and step 8, the origin becomes 92
  // and x stays 100, so the cursor moves 8 pixels within the window instead.
  x = x - step + (old - origin);
  AfterHorizontalStep(old);
}

void CKesView::CursorRight(bool alt, bool ctrl) {
  CKesDoc& d = *m_doc;
  int& x = d.m_cursor.x;
  const int width = int(d.m_rowUnit);
  if (uint16_t(x) >= uint16_t(width)) return dialogHost().beep();
  const int cw = std::max(d.ColumnsToPixels(1), 1);
  int step = (columnSteps(d, alt) ? cw : 1) * (ctrl ? 5 : 1);
  if (columnSteps(d, alt) && x % cw) step = cw - x % cw;
  step = std::max(0, std::min(step, width - x));
  int& origin = d.m_cursor.scrollX;
  const int old = origin;
  // The origin stops where the layout's right edge meets the window's, or at 0 if the layout is
  // narrower. With width 1000, a client width of 402, origin 596 and step 8, it stops at 600; x
  // then takes the 4 pixels the scroll did not use.
  if (x + step - origin > m_clientWidth - 2) origin = std::max(0, std::min(origin + step, width - (m_clientWidth - 2)));
  x = x + step + (old - origin);
  AfterHorizontalStep(old);
}

void CKesView::CursorHome() {
  CKesDoc& d = *m_doc;
  const int old = d.m_cursor.scrollX;
  d.m_cursor.scrollX = 0;
  d.m_cursor.x = 0;
  AfterHorizontalStep(old);
}

void CKesView::CursorEnd() {
  CKesDoc& d = *m_doc;
  CKesDoc::LayoutCursor& c = d.m_cursor;
  // Just past the right edge of the line's last object (reading order
  // walks the lines in turn), on the nearest column.
  int x = 0;
  if (CKesComposite* comp = d.composite())
    for (const LayoutItem* i = comp->readingHead(); i && i->bandLine <= c.line; i = i->nextInReading)
      if (i->bandLine == c.line) x = std::max(x, i->right + 1);
  // A line without objects leaves x at 0, so End goes to the left edge there.
  if (x) x = d.SnapToColumn(x);
  int origin = 0;
  if (x > m_clientWidth - 2) {
    origin = d.SnapToColumn(x - m_clientWidth + 2);
    // Snapping may round the origin down and leave the cursor outside. For x 504 and a client
    // width of 407 the origin is 99; snapped to 96 it shows only up to 501, and one more 8-pixel
    // column brings 504 into view.
    if (origin) origin += d.ColumnsToPixels(1);
  }
  const int old = c.scrollX;
  c.scrollX = origin;
  c.x = x;
  AfterHorizontalStep(old);
}

// Callers save scrollX before changing it and pass it here, so the costly refresh runs only when
// the view really scrolled.
void CKesView::AfterHorizontalStep(int oldOrigin) {
  if (m_doc->m_cursor.scrollX != oldOrigin) RefreshLayoutAndRulers();
  SyncCursor(1);
}

void CKesView::CursorUp(bool alt) {
  CKesDoc& d = *m_doc;
  CKesDoc::LayoutCursor& c = d.m_cursor;
  c.line = std::clamp(c.line, 0, kLastLayoutLine);
  const BandLine& b = d.bandLine(c.line);
  const int rh = std::max(d.LineHeightPixels(), 1);
  const bool rows = columnSteps(d, alt);
  const int step = rows ? rh : 1;
  // In a line with a height mode the cursor climbs inside the line while it stays below the top
  // edge. With top 40 and 16-pixel rows, y 60 may still step, but y 56 would land on 40 and goes
  // to the line above.
  if (b.heightMode != 0 && !selectingLines(*this) && b.bottom - b.pixelHeight < c.y - step) {
    c.y = rows ? RowBaseline(d, c.line, c.y - step) : c.y - 1;
  } else {
    if (c.line == 0) return dialogHost().beep();
    --c.line;
    c.y = d.bandLine(c.line).baseline;
  }
  ScrollLineIntoView(c.line, nullptr);
  m_doc->UpdateViewsWithHint(108);
  SyncCursor(1);
}

void CKesView::CursorDown(bool alt) {
  CKesDoc& d = *m_doc;
  CKesDoc::LayoutCursor& c = d.m_cursor;
  c.line = std::clamp(c.line, 0, kLastLayoutLine);
  const BandLine& b = d.bandLine(c.line);
  // At least 1, since the row step divides y further down.
  const int rh = std::max(d.LineHeightPixels(), 1);
  const bool rows = columnSteps(d, alt);
  const int step = rows ? rh : 1;
  const int limit = selectingLines(*this) ? d.lastBandLine() : kLastLayoutLine;
  bool enter = b.heightMode == 0 || selectingLines(*this);
  if (!enter) {
    if (c.y + step > b.bottom) {
      // A step that would overshoot stops on the bottom edge first; only the next press enters the
      // following line.
      if (c.y < b.bottom) c.y = b.bottom;
      else enter = true;
    } else {
      // Moves to the next multiple of the step before snapping: y 35 with 16-pixel rows gives 48.
      c.y = rows ? RowBaseline(d, c.line, c.y + step - c.y % step) : c.y + 1;
    }
  }
  if (enter) {
    if (c.line >= limit) return dialogHost().beep();
    ++c.line;
    const BandLine& next = d.bandLine(c.line);
    const int top = next.bottom - next.pixelHeight;
    // A line with a height mode is entered one step below its top, so the keys can then walk down
    // through it.
    c.y = next.heightMode == 0 ? next.baseline : rows ? top + rh : top + 1;
  }
  ScrollLineIntoView(c.line, nullptr);
  m_doc->UpdateViewsWithHint(108);
  SyncCursor(1);
}

void CKesView::CursorPageDown() {
  CKesDoc& d = *m_doc;
  CKesDoc::LayoutCursor& c = d.m_cursor;
  const int limit = selectingLines(*this) ? d.lastBandLine() : kLastLayoutLine;
  if (c.line >= limit) return dialogHost().beep();
  c.line = std::min(std::max(c.line, 0) + 10, limit);
  const BandLine& b = d.bandLine(c.line);
  const int old = c.scrollY, height = d.bandLine(255).bottom;
  // A target below the window is scrolled to put its bottom at mid-window, unless the layout ends
  // too soon. With a client height of 400 and a layout height of 2000, bottom 1000 scrolls to 800,
  // while bottom 1700 scrolls to the last position, 1600.
  if (b.bottom > c.scrollY + m_clientHeight)
    c.scrollY = b.bottom < height - m_clientHeight ? b.bottom - m_clientHeight / 2 : std::max(0, height - m_clientHeight);
  c.y = b.baseline;
  AfterPageStep(old);
}

void CKesView::CursorPageUp() {
  CKesDoc& d = *m_doc;
  CKesDoc::LayoutCursor& c = d.m_cursor;
  // On the first line with the view still scrolled down, the key does not beep but goes on to
  // bring the top into view.
  if (c.line <= 0 && c.scrollY == 0) return dialogHost().beep();
  c.line = std::clamp(c.line - 10, 0, kLastLayoutLine);
  const BandLine& b = d.bandLine(c.line);
  const int old = c.scrollY;
  if (b.bottom - b.pixelHeight < c.scrollY) {
    if (c.line == 0) c.scrollY = 0;
    else c.scrollY = b.bottom > m_clientHeight ? b.bottom - m_clientHeight / 2 : 0;
  }
  c.y = b.heightMode != 0 ? b.bottom - b.pixelHeight + d.LineHeightPixels() : b.baseline;
  AfterPageStep(old);
}

void CKesView::CursorTop() {
  CKesDoc& d = *m_doc;
  CKesDoc::LayoutCursor& c = d.m_cursor;
  const int oldX = c.scrollX, oldY = c.scrollY;
  c.line = 0;
  c.x = 0;
  c.scrollX = c.scrollY = 0;
  const BandLine& b = d.bandLine(0);
  c.y = b.heightMode != 0 ? b.bottom - b.pixelHeight + d.LineHeightPixels() : b.baseline;
  // AfterPageStep compares only the vertical origin, so a horizontal change needs its own refresh
  // here.
  if (oldX != 0) RefreshLayoutAndRulers();
  AfterPageStep(oldY);
}

void CKesView::GoToBandLine(int line) {
  CKesDoc& d = *m_doc;
  CKesDoc::LayoutCursor& c = d.m_cursor;
  const int oldX = c.scrollX, oldY = c.scrollY;
  c.scrollX = 0;
  c.x = 0;
  c.line = std::clamp(line, 0, kLastLayoutLine);
  const BandLine& b = d.bandLine(c.line);
  c.y = b.baseline;
  // The line stands at the bottom of the window.
  c.scrollY = std::max(0, b.bottom - m_clientHeight - 1);
  if (oldX != 0) RefreshAllPanes();
  AfterPageStep(oldY);
}

// Takes the scrollY saved before the move. A scrolled view is redrawn whole; otherwise the views
// only get a hint about the moved cursor.
void CKesView::AfterPageStep(int oldOrigin) {
  if (m_doc->m_cursor.scrollY != oldOrigin) RefreshAllPanes();
  else m_doc->UpdateViewsWithHint(108);
  SyncCursor(1);
}

void CKesView::StepCurrentItem(bool forward) {
  CKesDoc& d = *m_doc;
  CKesComposite* c = d.composite();
  LayoutItem* head = c ? c->readingHead() : nullptr;
  LayoutItem* tail = c ? c->readingTail() : nullptr;
  if (!head) return dialogHost().beep();
  CKesDoc::LayoutCursor& cur = d.m_cursor;
  LayoutItem* item = nullptr;
  // With a current item the reading links decide and the cursor position is ignored; past either
  // end the search wraps round.
  if (cur.current) {
    item = forward ? cur.current->nextInReading : cur.current->prevInReading;
    if (!item) item = forward ? head : tail;
  } else if (forward) {
    // Without a current item, the first one right of the cursor on its line, and not wholly above
    // it, or on a later line is taken.
    for (LayoutItem* i = head; i && !item; i = i->nextInReading)
      if (i->bandLine > cur.line || (i->bandLine == cur.line && i->bottom >= cur.y && i->left > cur.x)) item = i;
    if (!item) item = head;
  } else {
    for (LayoutItem* i = tail; i && !item; i = i->prevInReading)
      if (i->bandLine < cur.line || (i->bandLine == cur.line && i->bottom <= cur.y && i->left < cur.x)) item = i;
    if (!item) item = tail;
  }
  cur.line = item->bandLine;
  if (!(item->itemFlags & kItemAnyGraphic)) ScrollLineIntoView(item->bandLine, item);
  cur.x = d.GetItemAnchorX(item);
  const bool freeform = d.bandLine(item->bandLine).heightMode != 0;
  cur.y = freeform && (item->itemFlags & kItemAnyGraphic) ? item->top + d.LineHeightPixels()
                                                          : item->bottom - item->descent;
  cur.current = item;
  const int w = m_clientWidth - 2;
  if (cur.x < cur.scrollX || cur.x > cur.scrollX + w) {
    // An anchor within the first window width scrolls fully left. Otherwise slot 2 puts the anchor
    // at the right edge and other slots at the left: with w 400 and x 650, the origin is 250 or
    // 650.
    cur.scrollX = cur.x < w ? 0 : GetItemAttributeSlot(item) == 2 ? cur.x - w : cur.x;
    RefreshLayoutAndRulers();
  }
  UpdateCaret();
  d.UpdateViewsWithHint(108);
  // The status bar describes the object stepped to.
  if (m_layoutFrame) m_layoutFrame->ShowItemPrompt(item, false);
}

// The snapped row may lie below the line, so the result is capped at the line's bottom.
int RowBaseline(const CKesDoc& doc, int line, int y) {
  return std::min(doc.SnapBaselineToRow(line, y), doc.bandLine(line).bottom);
}

void CKesView::MoveCursorToPoint(int x, int y, bool deselect, bool anyPoint) {
  CKesDoc& d = *m_doc;
  if (!anyPoint && !clientRect().contains(x, y)) return;
  CKesDoc::LayoutCursor& c = d.m_cursor;
  // x and y arrive in window pixels. A point left of the window counts as its left edge, before
  // the scroll origin is added.
  c.x = std::max(x, 0) + c.scrollX;
  // Alt with the click suspends the snap, as it does for drags.
  if (d.m_snapTo && !m_mouseAlt) c.x = d.SnapToColumn(c.x);
  c.line = std::clamp(d.BandLineFromY(y + c.scrollY), 0, kLastLayoutLine);
  const BandLine& b = d.bandLine(c.line);
  c.y = b.heightMode != 0 ? RowBaseline(d, c.line, y + c.scrollY) : b.baseline;
  ScrollLineIntoView(c.line, nullptr);
  if (deselect) {
    DeselectAll();
    ClearLineSelection();
  }
  SyncCursor(1);
  d.UpdateViewsWithHint(108);
}

}  // namespace kes
