// The band-name pane as a window: its painting (band colours, names on
// each band's last line, separators, the "?" of conditional lines, the
// selected lines, the cursor's row, the triangles of Freeform lines) and
// its mouse, which starts and ends line selections, edge drags and Create
// Band. Pane y 0 is the layout view's first row: a top ruler shifts it.
#include <QMouseEvent>
#include <QPainter>
#include <QSplitter>
#include <algorithm>

#include "layout/band_view.h"
#include "layout/layout_views.h"
#include "platform/codepage.h"
#include "platform/edition.h"

namespace kes {

namespace {

constexpr int kMarkerStrip = 12;
// The pane takes no new press while any of these modes runs, and tracks
// the mouse only in one of the mouse modes.
constexpr uint16_t kNoPressModes = 0x9327;

// A run of band kinds sharing one colour; both ends are inclusive, so {22, 28} covers seven kinds.
struct BandColour {
  int first, last;
  QRgb colour;
};
constexpr BandColour kBandColours[] = {
    {5, 5, qRgb(255, 176, 176)},     {10, 10, qRgb(208, 128, 128)},  {20, 20, qRgb(255, 176, 128)},
    {21, 21, qRgb(208, 208, 0)},     {22, 28, qRgb(255, 255, 0)},    {60, 60, qRgb(224, 240, 208)},
    {70, 70, qRgb(128, 160, 128)},   {71, 71, qRgb(128, 208, 128)},  {72, 78, qRgb(208, 255, 208)},
    {110, 110, qRgb(255, 208, 255)}, {120, 120, qRgb(208, 208, 255)},
};

// A kind that falls in none of the ranges, 30 for instance, is painted gray.
QColor bandColour(int kind) {
  for (const BandColour& b : kBandColours)
    if (kind >= b.first && kind <= b.last) return QColor(b.colour);
  return QColor(Qt::gray);
}

}  // namespace

CBandView::~CBandView() {
  if (m_doc) m_doc->RemoveView(this);
}

void CBandView::AttachDocument(CKesDoc* doc) {
  // The pane leaves the previous document's view list first, so that it is not registered with two
  // documents; a null doc just detaches it.
  if (m_doc) m_doc->RemoveView(this);
  m_doc = doc;
  if (m_doc) m_doc->AddView(this, CKesDoc::kBandPane);
}

int CBandView::NamesWidth() const {
  if (!m_doc) return 0;
  const CKesDoc& d = *m_doc;
  int widest = 0;
  // Measures only the last line of each band, the one on which DrawBandNames writes the name. The
  // comparison reads record i + 1, so the loop also stops short of the table's end.
  for (int i = 0; i <= d.lastBandLine() && i + 1 < kBandLineRecords; ++i)
    if (d.bandLine(i + 1).kind != d.bandLine(i).kind)
      widest = std::max(widest, fontMetrics().horizontalAdvance(toQString(d.GetBandLineName(d.bandLine(i).kind))));
  // The name starts a pixel in and ends before the markers' strip.
  return widest ? widest + 1 + kMarkerStrip + 2 : 0;
}

void CBandView::OnUpdate(CKesDocView*, int hint) {
  // While no report is open the pane is collapsed; once one is, it takes
  // back its remembered width from the pane beside it, and grows to show
  // its band names whole when they grew (the user may narrow it again).
  if (auto* split = qobject_cast<QSplitter*>(parentWidget())) {
    QList<int> sizes = split->sizes();
    const int index = split->indexOf(this);
    const bool open = m_doc && m_doc->m_bReportLoaded;
    if (index >= 0 && sizes.size() > 1) {
      const int other = index == 0 ? 1 : 0;
      const int names = open ? NamesWidth() : 0;
      // m_namesWidth is the widest the names have been while a report is open. An open pane widens
      // only when they pass that mark, so a user's narrowing holds until a longer name appears;
      // closing the report resets it.
      if (!open) m_namesWidth = 0;
      int wanted = sizes[index];
      if (open && sizes[index] == 0 && m_storedWidth > 0) wanted = std::max(m_storedWidth, names);
      else if (open && sizes[index] > 0 && names > m_namesWidth) wanted = std::max(sizes[index], names);
      if (open) m_namesWidth = std::max(m_namesWidth, names);
      if (open && wanted != sizes[index]) {
        // What the pane gains the neighbour loses: when the pane goes from 60 to 90, a neighbour
        // at 700 drops to 670.
        sizes[other] = std::max(0, sizes[other] - (wanted - sizes[index]));
        sizes[index] = wanted;
        split->setSizes(sizes);
      } else if (!open && sizes[index] > 0) {
        // Remembered before the size is zeroed, since the reopening above reads m_storedWidth.
        m_storedWidth = sizes[index];
        sizes[other] += sizes[index];
        sizes[index] = 0;
        split->setSizes(sizes);
      }
    }
  }
  if (hint == kBandPaneHint) update();
}

int CBandView::GetRulerOffset() const {
  QWidget* ruler = m_view ? m_view->topRuler() : nullptr;
  return ruler && ruler->isVisible() ? ruler->height() : 0;
}

bool CBandView::reportReady() const {
  return m_doc && m_doc->m_bReportLoaded && !m_doc->m_busy && !m_doc->m_bPreviewOpen;
}

void CBandView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!m_doc || !m_doc->m_bReportLoaded) {
    p.fillRect(rect(), palette().color(QPalette::Base));
    return;
  }
  p.fillRect(rect(), QColor(Qt::lightGray));
  const int offset = GetRulerOffset();
  // From here on y 0 is the layout view's first row, the origin that both drawing methods and the
  // mouse handlers count from.
  p.translate(0, offset);
  DrawBandNames(p);
  DrawResizeMarkers(p);
}

void CBandView::DrawBandNames(QPainter& p) {
  CKesDoc& d = *m_doc;
  const int offset = GetRulerOffset();
  // The widget's edges in the shifted coordinates: with a ruler 20 high and a pane 300 high they
  // run from -20 to 280.
  const int left = 0, clientTop = -offset, right = width() - 1, clientBottom = height() - offset;
  const int scroll = d.m_cursor.scrollY;
  const QPen grey(QColor(85, 85, 85)), dottedWhite(Qt::white, 1, Qt::DotLine);
  // Lines store their bottom edge and their height in unscrolled pixels; a line with bottom 120
  // and height 20, scrolled by 30, shows from 70 to 90.
  auto topOf = [&](const BandLine& b) { return b.bottom - b.pixelHeight - scroll; };
  auto bottomOf = [&](const BandLine& b) { return b.bottom - scroll; };

  // Band colours, one rectangle per line.
  for (int i = 0; i < kBandLineRecords; ++i) {
    const BandLine& b = d.bandLine(i);
    int top = topOf(b);
    const int bottom = bottomOf(b);
    // Ending the loop here relies on the table's lines lying in order down the layout.
    if (top > clientBottom) break;
    // Under a ruler the colours start at 0, so a partly scrolled line does not paint over the
    // strip beside the ruler.
    if (offset && top < 0) top = 0;
    if (top >= bottom) continue;
    p.fillRect(QRect(QPoint(left, top), QPoint(right - kMarkerStrip, bottom)),
               d.m_settings.bandColours ? bandColour(b.kind) : QColor(Qt::lightGray));
  }
  if (offset) {
    p.setPen(Qt::black);
    p.drawLine(left, -1, right, -1);
  }
  p.setPen(Qt::white);
  p.drawLine(right - 11, clientTop, right - 11, clientBottom);
  p.setPen(grey);
  p.drawLine(right - 12, clientTop, right - 12, clientBottom + 1);

  // The selected lines, else the cursor's line (one row of a Freeform
  // line).
  const QColor highlight = palette().color(QPalette::Highlight);
  for (int i = 0; i < kBandLineRecords; ++i) {
    const BandLine& b = d.bandLine(i);
    int top = std::max(topOf(b), clientTop);
    const int bottom = bottomOf(b);
    if (topOf(b) > clientBottom) break;
    if (top >= bottom) continue;
    if (b.flags & kBandLineSelected) {
      p.fillRect(QRect(QPoint(left, top), QPoint(right - kMarkerStrip, bottom)), highlight);
    } else if (i == d.m_cursor.line) {
      // A Freeform line can be taller than one text row, so only the row ending at the cursor's y
      // is marked, LineHeightPixels high.
      if (b.heightMode != 0) {
        const int row = d.m_cursor.y - scroll;
        top = std::max(row - d.LineHeightPixels(), clientTop);
        p.fillRect(QRect(QPoint(left, top), QPoint(right - kMarkerStrip, row)), QColor(Qt::gray));
      } else {
        p.fillRect(QRect(QPoint(left, top), QPoint(right - kMarkerStrip, bottom)), QColor(Qt::gray));
      }
    }
  }

  // Separators, marks and names.
  p.setFont(font());
  for (int i = 0; i <= d.lastBandLine(); ++i) {
    const BandLine& b = d.bandLine(i);
    const BandLine& next = d.bandLine(i + 1);
    const int top = topOf(b), bottom = bottomOf(b), baseline = b.baseline - scroll;
    const QRect textRect(QPoint(left, std::max(top, clientTop)),
                         QPoint(right - 11, std::min(bottom, clientBottom)));
    const bool conditional = b.conditionField != -1 || (b.flags & kLineNoRecords) || (isXbase() && b.options != 0);
    if (conditional) {
      p.save();
      // Clipped to the marker strip and to the line's own height, so that the mark does not spill
      // onto a short line's neighbours.
      p.setClipRect(QRect(QPoint(right - 12, top), QPoint(right, bottom)));
      p.setPen(Qt::black);
      p.drawText(right - 10, b.heightMode != 0 ? baseline - 5 : baseline, "?");
      p.restore();
    }
    // The band goes on in the next line: only the dotted baseline is drawn, and the name waits for
    // the band's last line.
    if (next.kind == b.kind) {
      if (baseline > clientTop) {
        p.setPen(dottedWhite);
        p.drawLine(left, baseline, right - 12, baseline);
      }
      continue;
    }
    const int y = topOf(next);
    if (y > clientTop) {
      p.setPen(Qt::black);
      p.drawLine(left, y, right, y);
      p.setPen(Qt::white);
      p.drawLine(left, y + 1, right, y + 1);
    }
    p.save();
    p.setClipRect(textRect);
    p.setPen((b.flags & kBandLineSelected) ? palette().color(QPalette::HighlightedText) : QColor(Qt::black));
    p.drawText(left + 1, baseline, toQString(d.GetBandLineName(b.kind)));
    p.restore();
  }
}

// Draws a solid triangle from a 10-pixel base at y: four more rows of 8, 6, 4 and 2 pixels follow
// it, below the base when down is true and above it otherwise.
void CBandView::DrawMarker(QPainter& p, int y, bool down) {
  const int r = width() - 1;
  p.drawLine(r - 9, y, r, y);
  for (int k = 0; k < 4; ++k) {
    const int dy = down ? k + 1 : -(k + 1);
    p.drawLine(r - 8 + k, y + dy, r - 1 - k, y + dy);
  }
}

void CBandView::DrawResizeMarkers(QPainter& p) {
  CKesDoc& d = *m_doc;
  p.setPen(QColor(0, 0, 255));
  for (int i = 0; i <= d.lastBandLine(); ++i) {
    const BandLine& b = d.bandLine(i);
    if (b.heightMode == 0 || b.kind == kBandEnd) continue;
    const int bottom = b.bottom - d.m_cursor.scrollY, top = bottom - b.pixelHeight;
    // Both triangles start one pixel inside the line and point into it, so those of adjoining
    // lines stay apart.
    DrawMarker(p, top + 1, true);
    DrawMarker(p, bottom - 1, false);
  }
}

// ---- Mouse ----

void CBandView::mousePressEvent(QMouseEvent* e) {
  const int x = e->position().toPoint().x(), y = e->position().toPoint().y() - GetRulerOffset();
  if (e->button() == Qt::RightButton) {
    if (reportReady() && !m_leftTracking && m_view && !m_view->editingInPlace() && !(modeWord() & kNoPressModes))
      m_view->TrackBandLineContextMenu(*this, x, y);
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  if (!reportReady() || m_leftTracking || (modeWord() & kNoPressModes)) return;
  if (m_view && m_view->editingInPlace()) return;
  // Set before an edge drag or a line selection starts, because the move and release handlers act
  // on either only while it is set.
  m_leftTracking = true;
  if (modeWord() & kModeKeyboardMove) {
    if (m_view) m_view->EndMoveItems();
  }
  if (modeWord() & kModeBandSelectKeys) LeaveBandSelection(0);
  // Edges are tried first because they lie inside a line: otherwise a press on one would begin a
  // line selection.
  if (BeginLineResize(x, y)) return;
  BeginLineSelection(x, y, !(e->modifiers() & Qt::ControlModifier));
}

void CBandView::mouseMoveEvent(QMouseEvent* e) {
  const int x = e->position().toPoint().x(), y = e->position().toPoint().y() - GetRulerOffset();
  if (m_doc && m_doc->m_bReportLoaded) {
    // During an edge drag the cursor shape follows the dragged edge rather than the position, as
    // the mouse may run ahead of the edge.
    const int edge = (modeWord() & kModeLineHeightDrag) ? (m_topEdge ? 1 : 2) : HitTestLineEdge(x, y);
    setCursor(edge ? Qt::SizeVerCursor : Qt::ArrowCursor);
  }
  if (!reportReady() || !m_leftTracking || (m_view && m_view->editingInPlace())) return;
  const uint16_t mode = modeWord();
  if ((mode & kModeModalDialog) || !(mode & kMouseModes)) return;
  if (mode & kModeBandSelectMouse) {
    // Over the ruler the selection stays as it was; below the last line the clamp keeps it at that
    // line.
    if (y < 0) return;
    const int line = std::clamp(m_doc->BandLineFromY(y + m_doc->m_cursor.scrollY), 0, m_doc->lastBandLine());
    ExtendLineSelection(line);
  } else if (mode & kModeLineHeightDrag) {
    TrackLineResize(x, y);
  }
}

void CBandView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const uint16_t mode = modeWord();
  // The mask includes 0x0040, the keyboard selection of lines, so a release does not end that
  // mode.
  if (reportReady() && m_leftTracking && !(m_view && m_view->editingInPlace()) && !(mode & 0x8050)) {
    if (mode & kModeBandSelectMouse) EndLineSelection();
    else if (mode & kModeLineHeightDrag) EndLineResize();
  }
  // Cleared on each left release, even when nothing was ended; left set, it would make further
  // presses be ignored.
  m_leftTracking = false;
  if (m_view) m_view->setFocus();
}

void CBandView::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !reportReady()) return;
  // The double click does not set m_leftTracking, so the release that follows it ends no selection
  // or drag.
  CreateBandLines();
  if (m_view) m_view->setFocus();
}

}  // namespace kes
