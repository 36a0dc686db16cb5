/*
 * Paints the inch scales along the edges of the layout, shows the cursor's place as a grey mark
 * and opens the spacing settings on a double click or right press. CreateBar has to run first, as
 * it fixes the side and the document; without a document nothing is drawn. Each paint passes
 * through Draw to the horizontal or vertical scale, which is worked out afresh from the document's
 * pitch, line height, bands and scroll position. The view's OpenRulerSettings runs the dialog and
 * tells the other views what changed.
 */
#include "layout/ruler_bar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "dialogs/fields/ruler_pages.h"
#include "document/kes_doc.h"
#include "layout/layout_views.h"
#include "platform/codepage.h"
#include "platform/helpers.h"
#include "resources/strings.h"

namespace kes {

namespace {

const QColor kRulerFace(192, 192, 192);
const QColor kRulerMarkGrey(128, 128, 128);
const QColor kRulerEdgeGrey(85, 85, 85);

// The bars' small variable-pitch font.
QFont rulerFont() {
  QFont f;
  f.setPixelSize(11);
  return f;
}

// An inch number as the bar prints it: one character below 10, two from
// there on.
QString inchLabel(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", n);
  return QString::fromLatin1(text, n < 10 ? 1 : 2);
}

// Text whose top-left corner is at (x, y), clipped to the client area.
void textAt(QPainter& p, int x, int y, const QString& s) {
  // Qt draws text from its baseline, hence the ascent added here and the descent taken off in
  // textAbove.
  p.drawText(x, y + p.fontMetrics().ascent(), s);
}
// Text whose bottom edge is at y.
void textAbove(QPainter& p, int x, int y, const QString& s) {
  p.drawText(x, y - p.fontMetrics().descent(), s);
}

// A tick: a black line and its white companion beside it (one pixel right
// or lower) for the raised look.
void tick(QPainter& p, QPoint a, QPoint b, bool horizontal, int clientEnd) {
  // The flag horizontal means the bar, whose ticks are upright. The pen is left white, or black
  // when the companion would reach clientEnd, so callers set it again before drawing text.
  p.setPen(Qt::black);
  p.drawLine(a, b);
  const QPoint step = horizontal ? QPoint(1, 0) : QPoint(0, 1);
  const int next = horizontal ? a.x() + 1 : a.y() + 1;
  if (next >= clientEnd) return;
  p.setPen(Qt::white);
  p.drawLine(a + step, b + step);
}

}  // namespace

CRulerBar::CRulerBar(QWidget* parent) : QWidget(parent) {}

// The first side found wins, in the order top, bottom, left, right. A style naming no side returns
// false before any member is changed.
bool CRulerBar::CreateBar(QWidget* parent, CKesDoc* doc, uint32_t style) {
  style &= ~uint32_t(0x0F00);
  int id = 0;
  const char* name = nullptr;
  if (style & kRulerAlignTop) id = kIdTopRuler, name = "topRuler";
  else if (style & kRulerAlignBottom) id = kIdBottomRuler, name = "bottomRuler";
  else if (style & kRulerAlignLeft) id = kIdLeftRuler, name = "leftRuler";
  else if (style & kRulerAlignRight) id = kIdRightRuler, name = "rightRuler";
  else return false;
  m_style = style;
  m_doc = doc;
  m_id = id;
  setObjectName(name);
  // Qt hides a widget when its parent changes, so the bar has to be shown again after this.
  if (parent && parentWidget() != parent) setParent(parent);
  if (horizontal()) {
    setFixedHeight(kRulerBarHeight);
    setMinimumWidth(kRulerBarWidth);
  } else {
    setFixedWidth(kRulerBarWidth);
    setMinimumHeight(kRulerBarHeight);
  }
  return true;
}

// isHidden looks at the neighbouring bar itself, so a parent that is not on screen does not change
// the offset.
int CRulerBar::LeftOffset() const {
  return m_first && !m_first->isHidden() ? m_first->width() : 0;
}

// A hidden bar only remembers the place, and its next paint shows it. A negative x means no mark.
void CRulerBar::SetMark(int x) {
  if (x == m_mark) return;
  if (isHidden()) {
    m_mark = x;
    return;
  }
  // Both places are painted at once, so the mark keeps up with the cursor.
  QRegion dirty = MarkArea();
  // MarkArea reads m_mark, so the old area must be taken before this assignment and the new one
  // after it.
  m_mark = x;
  dirty += MarkArea();
  if (!dirty.isEmpty()) repaint(dirty);
}

QRect CRulerBar::MarkArea() const {
  if (m_mark < 0) return {};
  const int m = m_mark + (horizontal() ? LeftOffset() : 0);
  // The corners are inclusive. A mark at 40 with offset 20 gives m = 60 and columns 58 to 63,
  // which covers the drawn bar at 59 to 61 with a margin.
  return QRect(QPoint(m - 2, 2), QPoint(m + 3, 19));
}

// Queues the repaint through update, unlike SetMark, which paints at once.
void CRulerBar::InvalidateMark() {
  const QRect area = MarkArea();
  if (!area.isEmpty()) update(area);
}

void CRulerBar::OpenSpacingSettings() {
  if (m_view) m_view->OpenRulerSettings(1);
}

int CKesView::OpenRulerSettings(int page) {
  if (!m_doc) return 0;
  CKesDoc& d = *m_doc;
  // Kept from before the dialog, which works on the document itself, to tell afterwards what
  // changed.
  const int pitch = d.m_nPitch, lines = d.m_nLinesPerInch;
  if (!RunRulerSettings(d, page, &propertiesStartPage)) {
    SyncCursor(0);
    return 0;
  }
  d.RefreshPageMetrics();
  // A new pitch moves the column boundaries, so the cursor is snapped to a column again.
  d.m_cursor.x = d.SnapToColumn(d.m_cursor.x);
  SyncCursor(0);
  m_cachedX = -1;
  // Accepting the dialog with both values unchanged still returns 1, but the report is not marked
  // modified and no hint is sent.
  if (pitch == d.m_nPitch && lines == d.m_nLinesPerInch) return 1;
  d.SetModifiedFlag(true);
  if (d.m_settings.showGrid) d.UpdateViewsWithHint(107);
  if (pitch != d.m_nPitch) d.UpdateViewsWithHint(101);
  if (lines != d.m_nLinesPerInch) d.UpdateViewsWithHint(102);
  return 1;
}

void CRulerBar::paintEvent(QPaintEvent* event) {
  if (event->rect().isEmpty()) return;
  QPainter p(this);
  Draw(p, event->rect());
}

void CRulerBar::mouseDoubleClickEvent(QMouseEvent* event) {
  QWidget::mouseDoubleClickEvent(event);
  OpenSpacingSettings();
}

void CRulerBar::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  if (event->button() == Qt::RightButton) OpenSpacingSettings();
}

void CRulerBar::Draw(QPainter& p, const QRect& area) {
  if (area.isEmpty() || !m_doc) return;
  p.setFont(rulerFont());
  p.setBackgroundMode(Qt::TransparentMode);
  if (m_style & kRulerAlignTop) DrawHorizontalRuler(p, area, true);
  else if (m_style & kRulerAlignBottom) DrawHorizontalRuler(p, area, false);
  else if (m_style & kRulerAlignLeft) DrawVerticalRuler(p, area, true);
  else if (m_style & kRulerAlignRight) DrawVerticalRuler(p, area, false);
}

// The column scale. Each tick stands on a column boundary of the layout
// below: the first is the first column at or right of the scroll origin,
// so ticks and columns agree at any horizontal offset.
void CRulerBar::DrawHorizontalRuler(QPainter& p, const QRect& area, bool top) {
  const CKesDoc& d = *m_doc;
  const int offset = LeftOffset();
  const int left = 0, topY = 0, right = width() - 1, bottom = height() - 1;
  const QRect client(QPoint(left, topY), QPoint(right, bottom));
  p.fillRect(client, kRulerFace);
  p.setPen(Qt::black);
  // The black edge lies on the side where the ticks stand: the bottom of a top ruler, the top of a
  // bottom one.
  const int edge = top ? bottom : topY;
  p.drawLine(left, edge, right, edge);
  p.drawLine(std::max(offset - 1, left), topY, std::max(offset - 1, left), bottom);
  p.setPen(Qt::white);
  const int far = top ? topY : bottom;
  p.drawLine(left, far, right, far);

  // At least 1, since it divides below and is also the loop's step; zero would never end the loop.
  const int w = std::max(d.ColumnsToPixels(1), 1);
  const int s = std::max(d.m_cursor.scrollX, 0);
  const int pitch = d.m_nPitch > 0 ? d.m_nPitch : 10;
  // Rounds up to the first column not left of the scroll origin. With w = 8 and s = 20, column is
  // 27 / 8 = 3 and x is offset + 24 - 20, four pixels into the scale.
  int column = (s + w - 1) / w;
  int x = offset + column * w - s;
  p.setClipRect(client);
  // Long ticks run from the label's side to the scale's edge.
  const int longFrom = top ? topY + 5 : topY, longTo = top ? bottom : bottom - 5;
  const int inchFrom = top ? topY + 5 : topY + 1;
  for (; x <= area.right(); x += w, ++column) {
    // Tested first, so the right end of the printable width shows its own mark even where an inch
    // number would fall.
    if (column == d.m_printableWidth) {
      tick(p, QPoint(x, longFrom), QPoint(x, longTo), true, right);
      p.setPen(Qt::white);
      textAt(p, x + 2, topY + 4, toQString(resourceString(kStrRulerRightMark)));
      p.setPen(Qt::black);
    } else if (column % pitch != 0) {
      // The half inch gets the longer tick: at pitch 10 that is column 5, 15 and so on. An odd
      // pitch has no middle column and gets short ticks only.
      const int length = pitch % 2 == 0 && column % pitch == pitch / 2 ? 7 : 3;
      if (top) tick(p, QPoint(x, bottom - length), QPoint(x, bottom), true, right);
      else tick(p, QPoint(x, topY + 1), QPoint(x, topY + length), true, right);
    } else {
      const int n = column / pitch;
      p.setPen(Qt::black);
      textAt(p, x + 2, topY + 4, inchLabel(n));
      if (n != 0) tick(p, QPoint(x, inchFrom), QPoint(x, longTo), true, right);
    }
  }
  // Drawn after the scale so that the mark lies over ticks and numbers.
  if (m_mark >= 0) {
    const int m = m_mark + offset;
    p.fillRect(QRect(QPoint(m - 1, bottom - 18), QPoint(m + 1, bottom - 4)), kRulerMarkGrey);
  }
  p.setClipping(false);
}

// The row scale, restarting at 0 at the top of every band.
void CRulerBar::DrawVerticalRuler(QPainter& p, const QRect& area, bool leftSide) {
  const CKesDoc& d = *m_doc;
  // The clamp keeps every bandLine index below within the records.
  const int last = std::clamp(d.lastBandLine(), 0, kBandLineRecords - 1);
  if (d.bandLine(0).kind == kBandEnd && last == 0) return;  // no band lines
  const int left = 0, topY = 0, right = width() - 1, bottom = height() - 1;
  const QRect client(QPoint(left, topY), QPoint(right, bottom));
  p.fillRect(QRect(QPoint(left, 0), QPoint(right, bottom + 1)), kRulerFace);
  const int outer = leftSide ? left : right, inner = leftSide ? right : left;
  p.setPen(kRulerEdgeGrey);
  p.drawLine(outer, topY, outer, bottom + 1);
  p.setPen(Qt::white);
  p.drawLine(leftSide ? left + 1 : right - 1, topY, leftSide ? left + 1 : right - 1, bottom + 1);
  p.setPen(Qt::black);
  p.drawLine(inner, topY, inner, bottom + 1);

  // The bands' tops in order, closed by the last line's bottom.
  std::vector<int> starts;
  starts.reserve(24);
  // A band starts where the kind differs from the line before; its top is that line's bottom less
  // its height. The first band's start at 0 is not listed.
  for (int i = 1; i <= last; ++i)
    if (d.bandLine(i).kind != d.bandLine(i - 1).kind)
      starts.push_back(d.bandLine(i).bottom - d.bandLine(i).pixelHeight);
  const int end = d.bandLine(last).bottom;
  starts.push_back(end);

  const int h = std::max(d.LineHeightPixels(), 1);
  const int q = d.m_nLinesPerInch > 0 ? d.m_nLinesPerInch : 10;
  const int scroll = std::max(d.m_cursor.scrollY, 0);
  const int labelX = leftSide ? left + 4 : left + 7;
  p.setClipRect(client);
  auto label = [&](int y, const QString& s, bool above) {
    p.setPen(Qt::black);
    if (above) textAbove(p, labelX, y - 1, s);
    else textAt(p, labelX, y + 1, s);
  };
  // Bands from bandTop to the next start; rows at bandTop + k * h.
  int bandTop = 0;
  // With starts 60 and 100, where 100 is the end, the passes cover 0 to 60 and 60 to 100; the last
  // one, at 100, draws only the closing line and stops.
  for (size_t b = 0; b <= starts.size(); ++b) {
    const int next = b < starts.size() ? starts[b] : end + 1;
    if (bandTop - scroll > area.bottom()) break;
    if (bandTop > 0) {
      // A band's first pixel: its separator and its 0.
      const int y = bandTop - scroll;
      if (bandTop >= scroll) {
        const int from = leftSide ? left : left + 1, to = leftSide ? right : right;
        tick(p, QPoint(from, y), QPoint(to, y), false, bottom + 1);
        if (bandTop != end) label(y, "0", false);
      }
    }
    if (bandTop >= end) break;
    // Later bands have had their row 0 drawn as the separator above, so they go on from row 1; the
    // first band draws its 0 in the loop.
    const int firstRow = bandTop > 0 ? 1 : 0;
    // Skips rows scrolled off the top. With scroll 70, bandTop 20 and h 16, k is 65 / 16 = 4, the
    // row at 84, drawn at y 14. For a band starting below the scroll position the quotient falls
    // short and firstRow holds.
    int k = std::max(firstRow, (scroll - bandTop + h - 1) / h);
    for (; bandTop + k * h < next; ++k) {
      const int y = bandTop + k * h - scroll;
      if (y > area.bottom()) break;
      if (k % q != 0) {
        const int length = q % 2 == 0 && k % q == q / 2 ? 7 : 3;
        if (leftSide) tick(p, QPoint(right - length, y), QPoint(right, y), false, bottom + 1);
        else tick(p, QPoint(left + 1, y), QPoint(left + length, y), false, bottom + 1);
      } else if (k == 0) {
        if (bandTop + k * h != end) label(y, "0", false);
      } else {
        // Inch numbers stand above their line, while a band's 0 stands below its top.
        label(y, inchLabel(k / q), true);
        if (leftSide) tick(p, QPoint(left + 5, y), QPoint(right, y), false, bottom + 1);
        else tick(p, QPoint(left + 1, y), QPoint(right - 5, y), false, bottom + 1);
      }
    }
    bandTop = next;
  }
  p.setClipping(false);
}

}  // namespace kes
