// The rubber band: a left-button drag on empty layout. Without a tool it
// is a marquee; its release toggles the selection of the items it meets,
// walking from the last in reading order and stopping at the first item
// that holds the whole marquee (a click stops at the item clicked). With
// the line, box or chart tool armed the band snaps to columns and rows and
// its release places the new object. The band paints over the layout in
// not-XOR mode while it runs and is gone with the next repaint after it.
#include <QPainter>
#include <algorithm>

#include "dialogs/charts/chart_entries.h"
#include "dialogs/fields/select_field.h"
#include "document/kes_doc.h"
#include "document/layout_cursors.h"
#include "document/undo_list.h"
#include "layout/item_edits.h"
#include "layout/layout_views.h"
#include "layout/line_box_tool.h"
#include "layout/picture_items.h"
#include "platform/gdi/dc.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr uint32_t kStrChartPrompt = 341;

bool isBox(const LayoutItem* i) { return (i->itemFlags & kItemBox) != 0; }

// Both rectangles include their right and bottom pixels, so sharing a single edge pixel is enough
// to meet.
bool meets(const CKesDocView::Rect& a, const QRect& b) {
  return a.left <= b.right() && b.left() <= a.right && a.top <= b.bottom() && b.top() <= a.bottom;
}

// Equality counts as holding: an item exactly as large as the marquee still holds it.
bool holds(const CKesDocView::Rect& a, const QRect& b) {
  return a.left <= b.left() && b.right() <= a.right && a.top <= b.top() && b.bottom() <= a.bottom;
}

}  // namespace

void CKesView::BeginLineBoxTool(bool line) {
  BeginPlacementTool(line ? CKesDoc::kToolLine : CKesDoc::kToolBox);
}

// Arms a placement tool: nothing selected, the tool cursor and its prompt.
void CKesView::BeginPlacementTool(uint32_t tool) {
  if (!m_doc) return;
  DeselectAll();
  // A chart is armed through the box branch. The mode is stored after these calls because they are
  // not told about the chart, and the release needs to tell the two apart.
  if (tool == CKesDoc::kToolPicture || tool == CKesDoc::kToolFieldPicture)
    BeginPictureTool(*m_doc, tool == CKesDoc::kToolFieldPicture);
  else
    kes::BeginLineBoxTool(*m_doc, tool == CKesDoc::kToolLine);
  m_doc->m_toolMode = tool;
  m_caret = QRect();
  update();
  setCursor(tool == CKesDoc::kToolBox                                                ? layoutCursor(*m_doc, LayoutCursor::Box)
            : tool == CKesDoc::kToolLine                                             ? layoutCursor(*m_doc, LayoutCursor::Line)
            : tool == CKesDoc::kToolPicture || tool == CKesDoc::kToolFieldPicture ? layoutCursor(*m_doc, LayoutCursor::Image)
                                                                                     : QCursor(Qt::CrossCursor));
  // Without a layout frame the tool is armed all the same; only the prompt is left out.
  if (!m_layoutFrame) return;
  if (tool == CKesDoc::kToolChart) m_layoutFrame->ShowSimpleText(resourceString(kStrChartPrompt).data());
  else if (tool == CKesDoc::kToolPicture || tool == CKesDoc::kToolFieldPicture)
    m_layoutFrame->ShowSimpleText("Outline area for picture.  Release button when done.");
  else
    m_layoutFrame->ShowSimpleText(tool == CKesDoc::kToolLine ? "Draw line.  Release button when done."
                                                             : "Draw box.  Release button when done.");
}

void CKesView::CancelTool() {
  if (!m_doc || !m_doc->m_toolMode) return;
  kes::EndLineBoxTool(*m_doc);
  unsetCursor();
  if (m_layoutFrame) m_layoutFrame->ShowItemPrompt(m_doc->m_cursor.current, true);
}

// Returns 1 once a band is running. A press outside the client area starts none, returns 0 and
// disarms any tool.
int CKesView::BeginRubberBand(int x, int y, bool exclusive) {
  if (!m_doc) return 0;
  CKesDoc& d = *m_doc;
  if (!clientRect().contains(x, y)) {
    CancelTool();
    return 0;
  }
  // The band selection is left first because the next line replaces the whole mode word, its flag
  // included.
  if (modeWord() & kModeBandSelectKeys) LeaveBandSelection();
  modeWord() = kModeRubberBand;
  if (exclusive) {
    DeselectAll();
    ClearLineSelection();
  }
  // The unsnapped press is kept apart from the start, since TrackRubberBand judges up or down by
  // where the button really went down.
  const int px = x, py = y;
  // Only a line snaps its start here. For the other tools the start stays at the raw pixel and
  // each move snaps the edges of the band instead.
  if (d.m_toolMode == CKesDoc::kToolLine) {
    x = d.SnapXToColumn(x, 0, m_mouseAlt);
    // BandLineAtY is given a layout y, hence the added scroll origin, while SnapYToRow takes the
    // view y. The clamp keeps the result usable as a line index.
    m_rubber.line = std::clamp(d.BandLineAtY(y + d.m_cursor.scrollY), 0, kMaxBandLines - 1);
    y = d.SnapYToRow(m_rubber.line, y, d.bandLine(m_rubber.line).heightMode != 0 ? 0 : 4, m_mouseAlt);
  }
  // A new band is one pixel each way: a press at 50, 80 gives 50 to 51 and 80 to 81.
  // PaintRubberBand draws nothing at that size.
  m_rubber.left = x, m_rubber.top = y, m_rubber.right = x + 1, m_rubber.bottom = y + 1;
  m_rubber.start = m_rubber.end = QPoint(x, y);
  m_rubber.press = QPoint(px, py);
  return 1;
}

// Rebuilds the band from its start on every move, so nothing accumulates and the pointer may cross
// the start: with the start at 100 and x at 60 the band runs from 60 to 100. A marquee stays exact
// to the pixel; the rest is for tools.
void CKesView::TrackRubberBand(int x, int y) {
  CKesDoc& d = *m_doc;
  RubberState& r = m_rubber;
  r.left = std::min(r.start.x(), x), r.right = std::max(r.start.x(), x);
  r.top = std::min(r.start.y(), y), r.bottom = std::max(r.start.y(), y);
  if (!d.m_toolMode) return;
  // A negative coordinate is off the layout only while the view stands at its origin. Once
  // scrolled, it is a valid point left of or above the window.
  if (d.m_cursor.scrollX == 0 && r.left < 0) r.left = 0;
  if (d.m_cursor.scrollY == 0 && r.top < 0) r.top = 0;
  r.left = d.SnapXToColumn(r.left, 0, m_mouseAlt);
  r.right = d.SnapXToColumn(r.right, 0, m_mouseAlt);
  const int sy = d.m_cursor.scrollY;
  // Also records the band line it used in r.line, so the last call decides: the bottom edge for a
  // box, the pointer for a line.
  auto snapY = [&](int v, int automaticMode) {
    const int line = std::clamp(d.BandLineAtY(v + sy), 0, kMaxBandLines - 1);
    r.line = line;
    return d.SnapYToRow(line, v, d.bandLine(line).heightMode != 0 ? 0 : automaticMode, m_mouseAlt);
  };
  r.top = snapY(r.top, 2);
  r.bottom = snapY(r.bottom, 4);
  if (d.m_toolMode == CKesDoc::kToolLine) {
    // Up or down from where the button went down: a click on a line's
    // upper part is no upward drag.
    const bool down = dragIsHorizontal(r.start.x(), r.start.y(), x, y) || y >= r.press.y();
    // A line keeps its own end point because the sorted edges no longer tell which diagonal was
    // drawn.
    r.end = QPoint(d.SnapXToColumn(x, 0, m_mouseAlt), snapY(y, down ? 4 : 2));
  }
}

// Covers the rectangle and the line together, as a snapped line end need not lie inside the band.
// The margin is wider at the right and bottom, where the outline is drawn one pixel further out.
// Call it before and after changing the band, so that both the old and the new place repaint.
void CKesView::UpdateRubberArea() {
  const QRect band = rubberRect().normalized().united(QRect(m_rubber.start, m_rubber.end).normalized());
  update(band.adjusted(-2, -2, 3, 3));
}

void CKesView::DrawRubberBand(int y) {
  UpdateRubberArea();
  if (y != 0) MoveCursorToY(y);
}

// Depends on the mode flag alone, so clearing the mode word is what makes the band vanish at the
// next repaint. The painter is saved and restored to keep not-XOR drawing away from whatever is
// painted later.
void CKesView::PaintRubberBand(QPainter& p) {
  if (!(mode() & kModeRubberBand) || !m_doc) return;
  p.save();
  gdi::setNotXorMode(p, true);
  p.setBrush(Qt::NoBrush);
  if (m_doc->m_toolMode == CKesDoc::kToolLine) {
    p.setPen(QPen(Qt::black, 1, Qt::SolidLine));
    p.drawLine(m_rubber.start, m_rubber.end);
  } else {
    const RubberState& r = m_rubber;
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (!(w >= -1 && w <= 1 && h >= -1 && h <= 1)) {
      p.setPen(QPen(Qt::black, 1, Qt::DotLine));
      p.drawPolygon(QPolygon({QPoint(r.left, r.top), QPoint(r.right + 1, r.top), QPoint(r.right + 1, r.bottom + 1),
                              QPoint(r.left, r.bottom + 1)}));
    }
  }
  p.restore();
}

void CKesView::OnRubberBandMove(int x, int y) {
  UpdateRubberArea();
  TrackRubberBand(x, y);
  DrawRubberBand(y);
  // These bounds match those in AutoScrollRubberBand, where the right side also begins one pixel
  // early, at m_clientWidth - 1.
  if (x < 0 || x >= m_clientWidth - 1 || y < 0 || y >= m_clientHeight) DragAutoScroll(x, y, false);
}

// True when the marquee lies within a box and the release is not on its frame. Such a box is
// passed over, so that items inside it can be picked without toggling the box around them.
bool CKesView::MarqueeInsideBox(const LayoutItem* item, int x, int y) const {
  if (!isBox(item)) return false;
  return holds(m_doc->ToScrolledRect(item), rubberRect()) && !HitItemFrame(item, x, y);
}

// Applies only to a click, and only while some graphic is already selected. It then ends the walk
// at this graphic, even a box, which would otherwise let the walk go on to items beneath.
bool CKesView::ClickStopsAtGraphic(const LayoutItem* item) const {
  if (!(item->itemFlags & (kItemBox | kItemPicture | kItemOle | kItemChart))) return false;
  const CKesDoc::SelectionCounts& s = m_doc->m_selection;
  if (s.boxes + s.pictures + s.charts + s.oleItems <= 0) return false;
  return m_rubber.right - m_rubber.left <= 1 && m_rubber.bottom - m_rubber.top < 2;
}

bool CKesView::EndRubberBand(int x, int y) {
  CKesDoc& d = *m_doc;
  RubberState& r = m_rubber;
  UpdateRubberArea();
  // Snapping can bring two edges together, so an empty band gets one pixel of extent: left and
  // right both at 120 become 120 to 121, top and bottom both at 60 become 59 to 60.
  if (r.right == r.left) r.right += 1;
  if (r.bottom == r.top) r.top -= 1;
  // The tool is copied because the field picture branch clears m_toolMode before the branches are
  // done.
  if (const uint32_t tool = d.m_toolMode) {
    d.UpdateViewsWithHint(108);
    // Cleared before anything is created, so a repaint while the field dialog is open no longer
    // draws the band.
    modeWord() = 0;
    if (tool == CKesDoc::kToolLine) {
      DrawLineFromDrag(d, r.start.x(), r.start.y(), r.end.x(), r.end.y());
    } else if (tool == CKesDoc::kToolBox) {
      // The undo record takes the edges stored in the new box, not those of the band. When no box
      // is made, nothing is pushed.
      if (BoxItem* b = CreateLineBox(d, r.left, r.top, r.right, r.bottom, kItemBox)) {
        std::vector<UndoPositionRecord> record{{b, b->bandLine, b->left, b->top, b->right, b->bottom}};
        d.PushUndoEntry({kUndoInsertBox, 1, 0, std::move(record)});
      }
    } else if (tool == CKesDoc::kToolPicture) {
      const CKesDocView::Rect drawn{r.left, r.top, r.right, r.bottom};
      InsertPicture(d, false, &drawn);
    } else if (tool == CKesDoc::kToolFieldPicture) {
      // The area is copied before the dialog runs. Cancelling the dialog inserts nothing, but the
      // tool still ends below.
      const CKesDocView::Rect drawn{r.left, r.top, r.right, r.bottom};
      d.m_toolMode = 0;
      if (RunQuickFieldDialog(d, this)) InsertFieldPicture(d, &drawn, d.pickedField);
    } else if (tool == CKesDoc::kToolChart) {
      kes::EndLineBoxTool(d);
      // InsertChart is given layout coordinates, with the scroll origin added, whereas the box and
      // picture calls get the band in view coordinates.
      if (InsertChart(d, 0, r.left + d.m_cursor.scrollX, r.top + d.m_cursor.scrollY, r.right + d.m_cursor.scrollX,
                      r.bottom + d.m_cursor.scrollY) &&
          !d.m_charts.empty())
        d.PushUndoEntry({kUndoInsert, 1, 0, std::vector<LayoutItem*>{d.m_charts.back().get()}, {}});
    }
    kes::EndLineBoxTool(d);
    unsetCursor();
    setFocus();
    if (m_layoutFrame) {
      m_layoutFrame->UpdateFormatBar();
      m_layoutFrame->ShowItemPrompt(d.m_cursor.current, true);
    }
    SyncCursor(0);
    return true;
  }
  // A click (the band never grew past its first pixels) finds what lies
  // under the pixel clicked, not under its neighbours below and right:
  // at a band line's edge that is an item of the other line.
  QRect marquee = rubberRect();
  if (marquee.width() <= 2 && marquee.height() <= 2) marquee = QRect(r.start, QSize(1, 1));
  LayoutItem* last = nullptr;
  CKesComposite* c = d.composite();
  // Each item met is toggled, so a marquee over a mixed selection inverts it. As the walk runs
  // backwards, last ends as the toggled item earliest in reading order.
  for (LayoutItem* i = c ? c->readingTail() : nullptr; i; i = i->prevInReading) {
    const CKesDocView::Rect area = ItemHitArea(d, i, true);
    if (!meets(area, marquee)) continue;
    bool stop = false;
    if (!MarqueeInsideBox(i, x, y)) {
      // Asked before the toggle, so the answer rests on the selection as it stood before this item
      // changed.
      stop = ClickStopsAtGraphic(i);
      d.SetItemSelected(i, !(i->itemFlags & kItemSelected));
      InvalidateItem(i);
      last = i;
    }
    // A box that holds the marquee does not end the walk, since the items lying in it come later;
    // any other item that holds it does.
    if (stop || (holds(area, marquee) && !isBox(i))) break;
  }
  if (last) {
    MakeItemCurrent(last);
    // If the toggle deselected that item, there is no current item afterwards.
    if (!(last->itemFlags & kItemSelected)) d.m_cursor.current = nullptr;
  }
  setFocus();
  modeWord() = 0;
  if (m_layoutFrame) m_layoutFrame->UpdateFormatBar();
  if (last) SyncCursor(0);
  else UpdateScrollBars();
  d.UpdateViewsWithHint(108);
  return last != nullptr;
}

void CKesView::AutoScrollRubberBand(int x, int y, int stepX, int stepY) {
  CKesDoc& d = *m_doc;
  CKesDoc::LayoutCursor& c = d.m_cursor;
  RubberState& r = m_rubber;
  int scrolledX = 0, scrolledY = 0;
  // Each step is cut to what is left to scroll: with stepX 30 and scrollX 12 the view moves by 12
  // and stops at 0.
  if (x < 0 && c.scrollX > 0) {
    scrolledX = -std::min(stepX, c.scrollX);
  } else if (x >= m_clientWidth - 1) {
    const int limit = std::max(0, int(d.m_rowUnit) - m_clientWidth);
    if (c.scrollX < limit) scrolledX = std::min(stepX, limit - c.scrollX);
  }
  const int height = d.bandLine(std::clamp(d.lastBandLine(), 0, kMaxBandLines - 1)).bottom;
  if (y < 0 && c.scrollY > 0) {
    scrolledY = -std::min(stepY, c.scrollY);
  } else if (y >= m_clientHeight) {
    const int limit = std::max(0, height - m_clientHeight);
    if (c.scrollY < limit) scrolledY = std::min(stepY, limit - c.scrollY);
  }
  if (!scrolledX && !scrolledY) return;
  UpdateRubberArea();
  c.scrollX += scrolledX, c.scrollY += scrolledY;
  // The band's start keeps its layout point; the edge at the pointer
  // stays at the pointer.
  r.start -= QPoint(scrolledX, scrolledY);
  // The press moves along with the start, or the up or down test in TrackRubberBand would compare
  // against a different layout point.
  r.press -= QPoint(scrolledX, scrolledY);
  // Example: scrolling left by 20 gives scrolledX -20, so the start at 200 and the right edge both
  // move 20 to the right, while the left edge stays under the pointer.
  if (scrolledX < 0) r.right -= scrolledX;
  if (scrolledX > 0) r.left -= scrolledX;
  if (scrolledY < 0) r.bottom -= scrolledY;
  if (scrolledY > 0) r.top -= scrolledY;
  d.UpdateViewsWithHint(103);
  if (scrolledX && (d.m_settings.showTopRuler || d.m_settings.showBottomRuler)) d.UpdateViewsWithHint(101);
  if (scrolledY) {
    d.UpdateViewsWithHint(108);
    if (d.m_settings.showLeftRuler || d.m_settings.showRightRuler) d.UpdateViewsWithHint(102);
  }
  UpdateScrollBars();
  UpdateRubberArea();
}

}  // namespace kes

namespace kes {

namespace {

constexpr uint32_t kCmdInsertLine = 30440, kCmdInsertBox = 30450, kCmdInsertChart = 30470;

}  // namespace

void CKesView::AddToolCommands() {
  CommandTarget& m = m_commandMap;
  m.onCommand(kCmdInsertLine, [this] { BeginLineBoxTool(true); });
  m.onCommand(kCmdInsertBox, [this] { BeginLineBoxTool(false); });
  m.onCommand(kCmdInsertChart, [this] { BeginPlacementTool(CKesDoc::kToolChart); });
  // Requiring a mode of 0 keeps a tool from being armed during a running band or any other mode.
  for (uint32_t id : {kCmdInsertLine, kCmdInsertBox, kCmdInsertChart})
    m.onUpdate(id, [this](CommandUpdate& u) { u.enable(reportOpen() && !m_inPlaceEditor && mode() == 0); });
}

}  // namespace kes
