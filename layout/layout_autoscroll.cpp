// Auto-scrolling while the mouse drags on the layout: once the pointer
// leaves the client area, a nested event loop takes one scrolling step of
// the running drag per pass (a zero-interval timer) until the pointer
// comes back with the button held (the drag's own mouse moves take over)
// or the button is released anywhere (the drag ends as a release inside
// the window would end it). Every other event is dispatched as usual.
#include <QCoreApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>

#include "document/kes_doc.h"
#include "layout/layout_views.h"
#include "platform/gdi/dc.h"

namespace kes {

struct CKesView::AutoScrollState {
  QEventLoop* loop = nullptr;
  QTimer* timer = nullptr;
  int x = 0, y = 0, stepX = 0, stepY = 0;
};

int CKesView::GridDensity() const {
  const CKesDoc& d = *m_doc;
  const int cw = std::max(d.ColumnsToPixels(1), 1), rh = std::max(d.LineHeightPixels(), 1);
  const int sy = d.m_cursor.scrollY;
  const int last = std::clamp(d.lastBandLine(), 0, kMaxBandLines - 1);
  long long rows = 0;
  for (int i = 0; i <= last; ++i) {
    const BandLine& b = d.bandLine(i);
    if (b.bottom - sy > m_clientHeight) break;
    if (b.bottom < sy) continue;
    rows += b.heightMode != 0 ? b.pixelHeight / rh : 1;
  }
  return int(std::max<long long>(1, rows * (m_clientWidth / cw) / 400));
}

int CKesView::AutoScrollSpeed(int step) const {
  return m_doc->m_settings.showGrid ? step * GridDensity() : step;
}

void CKesView::AutoScrollMove(int x, int y, int stepX, int stepY) {
  if (!m_move.leftmost || !m_move.rightmost || !m_move.lowest) return;
  CKesDoc& d = *m_doc;
  CKesDoc::LayoutCursor& c = d.m_cursor;
  if (x < 0) {
    const int s = std::min(stepX, m_move.leftmost->left);
    c.scrollX -= std::min(c.scrollX, s);
    m_move.dx = -s;
  } else if (x >= m_clientWidth - 1) {
    const int width = int(d.m_rowUnit);
    const int s = std::max(0, std::min(stepX, width - m_move.rightmost->right));
    c.scrollX = std::max(c.scrollX, std::min(c.scrollX + s, std::max(0, width - m_clientWidth)));
    m_move.dx = s;
  }
  if (y < 0) {
    const int s = std::min(stepY, m_move.reference->top);
    c.scrollY -= std::min(c.scrollY, s);
    m_move.dy = -s;
  } else if (y >= m_clientHeight) {
    const int height = d.bandLine(std::clamp(d.lastBandLine(), 0, kMaxBandLines - 1)).bottom;
    const int s = std::max(0, std::min(stepY, height - m_move.lowest->bottom));
    c.scrollY = std::max(c.scrollY, std::min(c.scrollY + s, std::max(0, d.bandLine(255).bottom - m_clientHeight)));
    m_move.dy = s;
  }
  ApplyPendingMove(false);
}

bool CKesView::AutoScrollStep(int x, int y, int stepX, int stepY) {
  switch (mode() & kMouseModes) {
    case kModeMouseMove: AutoScrollMove(x, y, stepX, stepY); return true;
    case kModeRubberBand: AutoScrollRubberBand(x, y, stepX, stepY); return true;
    case kModeObjectSizing:
    case kModeLineBoxSizing:
    case kModeSideResize: AutoScrollResize(x, y, stepX, stepY); return true;
    default: return false;
  }
}

void CKesView::DragAutoScroll(int x, int y, bool stepAtOnce) {
  if (m_autoScroll || !m_doc) return;
  AutoScrollState s;
  s.x = x, s.y = y;
  s.stepX = AutoScrollSpeed(m_doc->ColumnsToPixels(2));
  s.stepY = 2 * (gdi::screenDpiY() / 6);
  if (stepAtOnce && !AutoScrollStep(x, y, s.stepX, s.stepY)) return;
  QEventLoop loop;
  QTimer timer;
  s.loop = &loop, s.timer = &timer;
  timer.setInterval(0);
  connect(&timer, &QTimer::timeout, this, [this, &s] {
    if (!AutoScrollStep(s.x, s.y, s.stepX, s.stepY)) LeaveAutoScroll();
  });
  m_autoScroll = &s;
  timer.start();
  loop.exec();
  m_autoScroll = nullptr;
}

void CKesView::LeaveAutoScroll() {
  if (!m_autoScroll) return;
  m_autoScroll->timer->stop();
  m_autoScroll->loop->quit();
  m_autoScroll = nullptr;
}

bool CKesView::AutoScrollMouse(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (event->type() == QEvent::MouseButtonRelease) {
    // The release ends the drag through the ordinary release handling,
    // wherever it happened.
    if (event->button() == Qt::LeftButton) LeaveAutoScroll();
    return false;
  }
  if (event->type() != QEvent::MouseMove) return false;
  if (clientRect().contains(p)) {
    LeaveAutoScroll();
    if (event->buttons() & Qt::LeftButton) {
      // Back in the window: the drag's own mouse moves take this one
      // once the loop is left.
      if (mode() & (kModeObjectSizing | kModeLineBoxSizing | kModeSideResize)) m_doc->UpdateViewsWithHint(103);
      QCoreApplication::postEvent(this, event->clone());
      return true;
    }
    FinishMouseDrag(p);
    return true;
  }
  m_autoScroll->x = p.x(), m_autoScroll->y = p.y();
  AutoScrollStep(p.x(), p.y(), m_autoScroll->stepX, m_autoScroll->stepY);
  return true;
}

}  // namespace kes
