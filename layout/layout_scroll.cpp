// Scrolling of the layout view: the scroll origins live in the document's
// layout cursor, the scroll bars mirror them (the vertical one in tens of
// pixels), and every scroll repaints through the document's hints. The
// grid dots are painted here too.
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "document/kes_doc.h"
#include "layout/layout_views.h"
#include "platform/gdi/dc.h"

namespace kes {

// Copies the scroll origins into the bars and never the other way. Signals are blocked meanwhile,
// so that setting a value is not taken for scrolling by the user.
void CKesView::UpdateScrollBars() {
  if (!m_doc) return;
  const QSignalBlocker hb(m_hbar), vb(m_vbar);
  if (m_hbar->isVisible() || m_doc->m_settings.scrollHorizontal) {
    // A client wider than the layout leaves an empty range.
    m_hbar->setRange(0, std::max(0, int(m_doc->m_rowUnit) - m_clientWidth));
    m_hbar->setPageStep(std::max(1, m_clientWidth));
    m_hbar->setValue(m_doc->m_cursor.scrollX);
  }
  if (m_vbar->isVisible() || m_doc->m_settings.scrollVertical) {
    const int last = std::clamp(m_doc->lastBandLine(), 0, kBandLineRecords - 1);
    // In tens of pixels: a layout ending at 2345 gives a range up to 234, and an origin of 457
    // shows as 45.
    m_vbar->setRange(0, std::max(0, m_doc->bandLine(last).bottom / 10));
    m_vbar->setPageStep(std::max(1, m_clientHeight / 10));
    m_vbar->setValue(m_doc->m_cursor.scrollY / 10);
  }
}

// Turns a slider action into the scroll code that ScrollVertical and ScrollHorizontal share: 0 and
// 1 step, 2 and 3 page, 4 goes to the thumb, 6 and 7 to the ends.
void CKesView::OnScrollBarAction(bool vertical, int action) {
  QScrollBar* bar = vertical ? m_vbar : m_hbar;
  // Nothing scrolls under a text edited in place, a run or a preview; the
  // bar goes back to where the layout stands.
  if (!reportOpen() || m_doc->m_busy || m_doc->m_bPreviewOpen || m_inPlaceEditor) {
    UpdateScrollBars();
    return;
  }
  int code = -1;
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: code = 0; break;
    case QAbstractSlider::SliderSingleStepAdd: code = 1; break;
    case QAbstractSlider::SliderPageStepSub: code = 2; break;
    case QAbstractSlider::SliderPageStepAdd: code = 3; break;
    case QAbstractSlider::SliderToMinimum: code = 6; break;
    case QAbstractSlider::SliderToMaximum: code = 7; break;
    case QAbstractSlider::SliderMove:
      // Tracking is off: the position counts when the thumb is released.
      code = bar->isSliderDown() ? 5 : 4;
      break;
    default: break;
  }
  // A thumb still held down gives 5 and is dropped here, together with actions that have no code.
  if (code < 0 || code == 5) return;
  if (modeWord() & kModeBandSelectKeys) LeaveBandSelection();
  // A format-bar box that had the focus gives it back to the layout.
  if (modeWord() & (kModeTypefaceFocus | kModePointSizeFocus)) setFocus();
  const int thumb = bar->sliderPosition();
  if (vertical) ScrollVertical(code, thumb);
  else ScrollHorizontal(code, thumb);
  // The scroll may have been cut short or refused, so the bar is set to the origin really reached.
  UpdateScrollBars();
}

void CKesView::ScrollVertical(int code, int thumb) {
  if (!m_doc || m_doc->m_busy) return;
  CKesDoc& d = *m_doc;
  // A step is a sixth of an inch, 16 pixels at 96 dpi, and a page is ten steps.
  const int step = gdi::screenDpiY() / 6, page = 10 * step;
  const int max = d.bandLine(255).bottom - m_clientHeight;
  int pos = d.m_cursor.scrollY;
  const int old = pos;
  switch (code) {
    case 0:
      if (pos != 0) pos = pos < step ? 0 : pos - step;
      break;
    case 1:
      // The last step is shortened to land on the limit: at 990 of 1000 a step of 16 moves only
      // 10.
      if (pos < max) pos += std::min(step, max - pos);
      break;
    case 2:
      if (pos != 0) pos = d.lastBandLine() != 0 && page < pos ? pos - page : 0;
      break;
    case 3:
      if (pos < max) pos = std::min(max, pos + page);
      break;
    case 4: pos = thumb * 10; break;
    case 6: pos = 0; break;
    case 7: pos = max; break;
    default: return;
  }
  // An unchanged origin costs no repaint and leaves the cursor alone.
  if (pos == old) return;
  d.m_cursor.scrollY = pos;
  RefreshAllPanes();
  SyncCursor(0);
}

void CKesView::ScrollHorizontal(int code, int thumb) {
  if (!m_doc || m_doc->m_busy) return;
  CKesDoc& d = *m_doc;
  const int step = d.ColumnsToPixels(1), page = 20 * step;
  // Horizontal scrolling counts in columns: one for a step, twenty for a page, with the limit
  // passed through SnapToColumn as well.
  const int max = d.SnapToColumn(int(d.m_rowUnit) - m_clientWidth);
  int pos = d.m_cursor.scrollX;
  const int old = pos;
  switch (code) {
    case 0:
      if (pos != 0) pos = pos < step ? 0 : pos - step;
      break;
    case 1:
      if (pos < max) pos += std::min(step, max - pos);
      break;
    case 2:
      if (pos != 0) pos = page < pos ? pos - page : 0;
      break;
    case 3:
      if (pos < max) pos = std::min(max, pos + page);
      break;
    // The horizontal bar counts in single pixels, so the thumb is taken as it is, without the
    // factor of ten used vertically.
    case 4: pos = std::min(thumb, max); break;
    case 6: pos = 0; break;
    case 7: pos = max; break;
    default: return;
  }
  if (pos == old) return;
  d.m_cursor.scrollX = pos;
  RefreshLayoutAndRulers();
  SyncCursor(0);
}

// Scrolls no further than needed to show an item or line. Graphics are ignored.
void CKesView::ScrollLineIntoView(int line, const LayoutItem* item) {
  if (!m_doc || (item && (item->itemFlags & kItemAnyGraphic))) return;
  CKesDoc& d = *m_doc;
  const BandLine& b = d.bandLine(std::clamp(line, 0, kBandLineRecords - 1));
  int height, bottom;
  // The height to show is that of the item, or one text row ending at the cursor on a line with a
  // height mode, or else the whole line.
  if (item) {
    height = item->bottom - item->top, bottom = item->bottom;
  } else if (b.heightMode != 0) {
    height = d.LineHeightPixels(), bottom = d.m_cursor.y;
  } else {
    height = b.pixelHeight, bottom = b.bottom;
  }
  const int top = bottom - height;
  int& origin = d.m_cursor.scrollY;
  const int old = origin;
  // Something at least as tall as the window is not pulled to its top while its bottom edge is in
  // view, as that would jump away from the part being shown. In the other branch a bottom of 760
  // in a window of 400 sets the origin to 360.
  if (top < origin && (height < m_clientHeight || bottom < origin || bottom > origin + m_clientHeight))
    origin = std::max(0, origin - (origin - top));
  else if (bottom > m_clientHeight + origin)
    origin = bottom - m_clientHeight;
  if (origin != old) RefreshAllPanes();
}

// Returns 1 only if the view moved. With a client width of 802, w is 800; from origin 0 an x of
// 1000 gives origin 200 when right-aligned and 1000 otherwise. An x below w goes back to origin 0.
int CKesView::ScrollXIntoView(int x, bool rightAlign) {
  if (!m_doc) return 0;
  int& origin = m_doc->m_cursor.scrollX;
  const int w = m_clientWidth - 2;
  if (x >= origin && x <= origin + w) return 0;
  const int old = origin;
  origin = x < w ? 0 : rightAlign ? x - w : x;
  if (origin == old) return 0;
  RefreshLayoutAndRulers();
  return 1;
}

// For horizontal moves only: the top and bottom rulers shift with the layout, the side rulers do
// not.
void CKesView::RefreshLayoutAndRulers() {
  if (!m_doc) return;
  m_doc->UpdateViewsWithHint(103);
  if (m_doc->m_settings.showTopRuler || m_doc->m_settings.showBottomRuler) m_doc->UpdateViewsWithHint(101);
}

void CKesView::InvalidateBandLine(int i) {
  if (!m_doc) return;
  i = std::clamp(i, 0, kBandLineRecords - 2);
  const int j = i > 254 ? i : i + 1;
  const BandLine& a = m_doc->bandLine(i);
  const BandLine& b = m_doc->bandLine(j);
  const int sy = m_doc->m_cursor.scrollY;
  // Runs from just under the top of the line to the bottom of the next one. With a bottom of 120,
  // a height of 20, the next bottom at 140 and scrollY 50, that is 51 to 90.
  m_doc->UpdateViewsWithRect(106, {0, a.bottom - a.pixelHeight + 1 - sy, m_clientWidth, b.bottom - sy});
}

// Widens the caller's rectangle by one pixel to the left, and the caller sees that change.
void CKesView::DrawGridDots(QPainter& p, QRect& update) {
  const CKesDoc& d = *m_doc;
  // At least 1, since both values are loop steps and c is also a divisor.
  const int c = std::max(d.ColumnsToPixels(1), 1), r = std::max(d.LineHeightPixels(), 1);
  const int sx = d.m_cursor.scrollX, sy = d.m_cursor.scrollY;
  update.setLeft(update.left() - 1);
  p.setPen(palette().color(QPalette::WindowText));
  const int from = std::max(0, update.left()) + sx;
  const int last = std::clamp(d.lastBandLine(), 0, kMaxBandLines - 1);
  // Starts at the first column beyond the left edge, counted in layout pixels: with c 8, sx 20 and
  // from 20 this is layout x 24, drawn at 4.
  for (int x = (from / c + 1) * c - sx; x <= update.right(); x += c) {
    if (x < update.left()) continue;
    for (int i = 0; i <= last; ++i) {
      const BandLine& b = d.bandLine(i);
      const bool freeform = b.heightMode != 0;
      const int y = (freeform ? b.bottom - b.pixelHeight : b.baseline) - sy;
      // Lines are taken from top to bottom, so the first one below the area ends this column.
      if (y > update.bottom()) break;
      const int bottom = b.bottom - sy;
      if (bottom < 0 || bottom < update.top()) continue;
      if (!freeform) {
        p.drawPoint(x, y);
        continue;
      }
      // Rows are counted from the top of the line, not from the update area, so a partial repaint
      // puts its dots in the same places as a full one.
      for (int dy = y; dy <= bottom && dy <= update.bottom(); dy += r)
        if (dy >= update.top()) p.drawPoint(x, dy);
    }
  }
}

}  // namespace kes
