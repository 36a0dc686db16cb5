// Moving the selected items: with the mouse (a press on an item, the drag,
// the release) or with the keyboard (Move Fields, the cursor keys, Enter).
// A move keeps the items' places from its start; its end re-assigns each
// item's band line and pushes one Move entry when any rectangle changed.
// Steps snap to columns and rows unless snapping is off or Alt is held;
// the keyboard's vertical steps take text items a band line at a time.
#include <QMouseEvent>
#include <algorithm>

#include "charts/kes_chart.h"
#include "document/kes_doc.h"
#include "document/layout_cursors.h"
#include "document/undo_list.h"
#include "layout/item_edits.h"
#include "layout/layout_views.h"
#include "output/item_alignment.h"
#include "resources/strings.h"

namespace kes {

namespace {

// Carries a move through three phases that share m_move. BeginMoveItems sets the mode word, copies
// the selected items' places and notes the extreme items. TrackMove or MoveKey then has the
// MoveSelection methods write a pending step into dx and dy, which ApplyPendingMove adds to the
// items and clears. EndMoveItems settles band lines, undo, reading order and cursor. The noted
// items are plain pointers into the document, nulled when the move ends, so an item must not be
// deleted in between. CentreSelection borrows the same machinery for a single step.
constexpr uint32_t kStrMove = 101, kStrKeyMovePrompt = 102, kStrMousePrompt = 103, kStrCopy = 303;
// A step waits while one of these modes runs (the drag applies it).
constexpr uint16_t kDeferredModes = kModeMouseMove | kModeObjectSizing | kModeLineBoxSizing | kModeSideResize;

bool isGraphic(const LayoutItem* i) { return (i->itemFlags & kItemAnyGraphic) != 0; }
// A text's baseline lies its descent above the bottom edge (bottom 220, descent 4 gives 216); a
// graphic counts by the bottom edge itself.
int baselineOf(const LayoutItem* i) { return isGraphic(i) ? i->bottom : i->bottom - i->descent; }

template <typename Visit>
void forSelected(CKesDoc& d, Visit visit) {
  // The next link is read after the visit, so a visitor may change an item's rectangle or band
  // line but must not relink or delete the item.
  if (CKesComposite* c = d.composite())
    for (LayoutItem* i = c->readingHead(); i; i = i->nextInReading)
      if (i->itemFlags & kItemSelected) visit(i);
}

}  // namespace

bool CKesView::SelectionIsRowAligned() const {
  // An empty selection counts as aligned. The line is looked up from the item's present bottom and
  // not from its stored bandLine, so the same question can be asked again after a drag, before the
  // band lines are reassigned.
  bool aligned = true;
  forSelected(*m_doc, [&](const LayoutItem* i) {
    if (isGraphic(i) || m_doc->bandLine(m_doc->BandLineFromY(i->bottom)).heightMode != 0) aligned = false;
  });
  return aligned;
}

void CKesView::SelectForDrag(LayoutItem* item) {
  // A press on an item that is already selected keeps the whole selection, so that a group can be
  // dragged by any of its members.
  if (item->itemFlags & kItemSelected) return;
  DeselectAll();
  m_doc->SetItemSelected(item, true);
  InvalidateItem(item);
}

// Finds the items that steer and limit a step: the reference (smallest bottom) is the one that
// gets snapped, the other three stop the group at the edges. The comparisons are strict, so on a
// tie the first in reading order stays. All four are null when nothing is selected. The start
// records are left alone, which lets MoveKey call this after each step.
void CKesView::NoteExtremesOnly() {
  MoveState& m = m_move;
  m.reference = m.lowest = m.leftmost = m.rightmost = nullptr;
  forSelected(*m_doc, [&](LayoutItem* i) {
    if (!m.reference || i->bottom < m.reference->bottom) m.reference = i;
    if (!m.lowest || i->bottom > m.lowest->bottom) m.lowest = i;
    if (!m.leftmost || i->left < m.leftmost->left) m.leftmost = i;
    if (!m.rightmost || i->right > m.rightmost->right) m.rightmost = i;
  });
}

// Besides the extremes this takes the start places that EndMoveItems compares with, restores from
// and hands to the undo list. It may run only at the start of a move; later it would overwrite
// those places.
void CKesView::NoteExtremeItems() {
  NoteExtremesOnly();
  m_move.records.clear();
  // A negative total would turn into a huge size_t, hence the lower limit of 0.
  m_move.records.reserve(size_t(std::max(m_doc->m_selection.total, 0)));
  forSelected(*m_doc, [&](LayoutItem* i) {
    m_move.records.push_back({i, i->bandLine, i->left, i->top, i->right, i->bottom});
  });
}

// Returns 1 when the press or command was taken, 0 when there is nothing to move. With the mouse,
// coordinates are in the window; the keyboard passes zeros, and the grab offsets computed from
// them are not used by the key steps.
int CKesView::BeginMoveItems(bool mouse, int x, int y, bool duplicate) {
  if (!m_doc || !reportOpen()) return 0;
  LayoutItem* hit = nullptr;
  // The handles of selected items are tried before the items, since a handle lies on or near its
  // item and would otherwise start a plain move. No move state is set up on this path.
  if (mouse && clientRect().contains(x, y) && HitSelectedHandles(x, y, true)) {
    ClearLineSelection();
    return 1;
  }
  if (mouse) {
    if (!clientRect().contains(x, y) || !(hit = HitTestItem(x, y))) return 0;
  } else if (m_doc->m_selection.total <= 0 || m_inPlaceEditor) {
    return 0;
  }
  m_caret = QRect();
  update();
  if (mouse) {
    // A press on an object leaves the band lines: only the objects move.
    ClearLineSelection();
    SelectForDrag(hit);
    m_move.lastX = x, m_move.lastY = y;
    // The mode has to stand before the first step: TrackMove does nothing without it, and the step
    // methods read it to decide whether to apply a step at once or leave it pending.
    modeWord() = kModeMouseMove;
    setCursor(layoutCursor(*m_doc, LayoutCursor::Move));
    if (m_layoutFrame) m_layoutFrame->ShowSimpleText(resourceString(kStrMousePrompt).data());
  } else {
    modeWord() = kModeKeyboardMove;
    if (m_layoutFrame) {
      const std::string format(resourceString(kStrKeyMovePrompt));
      const std::string word(resourceString(duplicate ? kStrCopy : kStrMove));
      char text[160];
      std::snprintf(text, sizeof text, format.c_str(), word.c_str());
      m_layoutFrame->ShowSimpleText(text);
    }
  }
  CKesDoc::LayoutCursor& c = m_doc->m_cursor;
  // ApplyPendingMove compares these with the cursor's scroll origin to learn whether the view has
  // scrolled since the last step.
  m_move.scrollX = c.scrollX, m_move.scrollY = c.scrollY;
  m_move.dx = m_move.dy = 0;
  m_move.duplicating = duplicate;
  m_move.rowAligned = SelectionIsRowAligned();
  // Alt held with the mouse moves by pixels; the keys set their own.
  m_move.alt = mouse && m_mouseAlt;
  // The copies of fields and texts take the sources' places in the
  // selection and are what moves.
  m_move.copies.clear();
  if (duplicate) m_doc->DuplicateSelectedItems(true, 0, &m_move.copies);
  // This comes after the duplication so that the records and extremes name the copies, not their
  // sources.
  NoteExtremeItems();
  if (!m_move.reference) {
    modeWord() = 0;
    return 0;
  }
  const LayoutItem* ref = m_move.reference;
  m_move.startLeft = ref->left, m_move.startTop = ref->top;
  // The pointer's distance from the reference's top left corner is kept for the whole drag, so the
  // item does not jump to the pointer. With left 300, scrollX 100 and a press at x 215, the item
  // begins at 200 in the window and grabX is 15.
  m_move.grabX = x - (ref->left - c.scrollX);
  m_move.grabY = y - (ref->top - c.scrollY);
  if (m_doc->m_selection.total == 1) MoveCursorToItem(ref);
  // The press position equals lastX and lastY, so this first call yields no step; it only brings
  // in the edge check and Alt state of an ordinary drag.
  if (mouse) TrackMove(x, y);
  return 1;
}

int CKesView::MoveStepX(int x) {
  // Without horizontal movement there is no step, or a purely vertical drag would pull an item
  // standing between two columns sideways onto one.
  if (x == m_move.lastX) return 0;
  const LayoutItem* ref = m_move.reference;
  const int sx = m_doc->m_cursor.scrollX, w = ref->right - ref->left;
  int offset = 0;
  // The point brought to a column depends on the item's slot: its middle for 1, its right edge for
  // 2, otherwise its left edge. For a width of 80 in slot 1 the offset is 40; if the wanted anchor
  // 155 snaps to 160 and the item now begins at 100, the step is 160 - 40 - 100 = 20.
  switch (GetItemAttributeSlot(ref)) {
    case 1: offset = w / 2; break;
    case 2: offset = w; break;
    default: break;
  }
  const int anchor = m_doc->SnapXToColumn(x - m_move.grabX + offset, 0, m_move.alt);
  return anchor - offset - (ref->left - sx);
}

int CKesView::MoveStepY(int y) {
  if (y == m_move.lastY) return 0;
  const LayoutItem* ref = m_move.reference;
  const CKesDoc& d = *m_doc;
  const int sy = d.m_cursor.scrollY, h = ref->bottom - ref->top;
  // The wanted top edge in window coordinates, as are top and what SnapYToRow takes and returns;
  // only the band line lookup needs the scroll origin added back.
  const int v = y - m_move.grabY;
  const int top = ref->top - sy;
  if (!d.m_snapTo || m_move.alt) return v - top;
  const int line = std::clamp(d.BandLineFromY(v + sy), 0, kLastLayoutLine);
  const BandLine& b = d.bandLine(line);
  const bool automatic = b.heightMode == 0;
  if (!isGraphic(ref)) {
    const int above = h - ref->descent;  // from the top to the baseline
    // On an Automatic line a text can stand only on the line's own baseline. With height 20,
    // descent 4, baseline 216 and scroll 100, the new top is 216 - 100 - 16 = 100.
    if (automatic) return (b.baseline - sy - above) - top;
    return d.SnapYToRow(line, v + above, 0, false) - above - top;
  }
  int mode = 0;
  // A line item that is wider than high is snapped with another mode than the other graphics; on
  // lines that are not Automatic all graphics use mode 0.
  if (automatic) mode = ((ref->itemFlags & kItemLine) && ref->right - ref->left > h) ? 4 : 2;
  return d.SnapYToRow(line, v, mode, false) - top;
}

// Turns a pointer position into one step. Mouse mode is among the deferred modes, so the
// MoveSelection calls only limit the step and store it, and the single ApplyPendingMove below
// moves the items both ways at once.
void CKesView::TrackMove(int x, int y) {
  if (!m_move.reference || !(mode() & kModeMouseMove)) return;
  m_move.alt = m_mouseAlt;
  const int dx = MoveStepX(x), dy = MoveStepY(y);
  if (dx < 0) MoveSelectionLeft(-dx, false);
  else if (dx > 0) MoveSelectionRight(dx, false);
  // Snapping can ask for a step against the pointer's direction, which would make the item jump
  // back and forth; a vertical step is taken only when the pointer moved the same way.
  if (dy < 0 && y < m_move.lastY) MoveSelectionUp(-dy);
  else if (dy > 0 && y > m_move.lastY && y >= 0) MoveSelectionDown(dy);
  m_move.lastX = x, m_move.lastY = y;
  ApplyPendingMove(false);
  if (x < 0 || x >= m_clientWidth - 1 || y < 0 || y >= m_clientHeight) DragAutoScroll(x, y, false);
}

// A key's step across: a pixel without snapping or with Alt, else a
// column, the first step of items between columns only to the boundary;
// Ctrl takes five such steps.
int CKesView::KeyStep(bool right) const {
  const CKesDoc& d = *m_doc;
  // Here the steps are pixels: one for a plain or Alt key, five for Ctrl without snapping.
  if (!d.m_snapTo || m_move.alt) return m_move.keySteps;
  const int column = d.ColumnsToPixels(1);
  const int s = StepToColumnBoundary(d, m_move.leftmost, right);
  // Ctrl multiplies only a full column. With columns of 10 pixels and a boundary 3 pixels away,
  // Ctrl+Left first moves 3 and the next press 50.
  return s != column ? s : column * m_move.keySteps;
}

void CKesView::MoveSelectionLeft(int step, bool scroll) {
  if (!m_move.leftmost) return;
  CKesDoc& d = *m_doc;
  const int b = m_move.leftmost->left;
  // A key's step is worked out here and replaces the caller's value; the drag's already snapped
  // step is used as given.
  if (keyboardMove()) step = KeyStep(false);
  // The leftmost item stops at 0 and the others keep their distance from it: at left 3 a step of 8
  // becomes 3.
  step = std::min(step, b);
  int& origin = d.m_cursor.scrollX;
  if (b > 0) {
    if (scroll && b - step < origin) origin = std::max(0, origin - step);
    m_move.dx = -step;
    if (!(mode() & kDeferredModes)) ApplyPendingMove(false);
  } else if (scroll && origin > 0) {
    origin = 0;
    RefreshLayoutAndRulers();
  }
}

void CKesView::MoveSelectionRight(int step, bool scroll) {
  if (!m_move.rightmost) return;
  CKesDoc& d = *m_doc;
  const int r = m_move.rightmost->right, width = int(d.m_rowUnit);
  // The rightmost item may not pass m_rowUnit, which serves as the layout's width in pixels here.
  if (r >= width) return;
  if (keyboardMove()) step = KeyStep(true);
  step = std::min(step, width - r);
  if (scroll && r + step - d.m_cursor.scrollX > m_clientWidth) {
    // At the window's edge the view scrolls a column and the items
    // creep a pixel; the pause keeps a held key from racing ahead.
    if (m_bScrollPause) return;
    ScrollHorizontal(1, 0);
    step = 1;
    StartScrollPause(10);
  }
  m_move.dx = step;
  if (!(mode() & kDeferredModes)) ApplyPendingMove(false);
}

int CKesView::GraphicRowStep(const LayoutItem* item, bool up) const {
  const CKesDoc& d = *m_doc;
  const int sy = d.m_cursor.scrollY, top = item->top - sy;
  // The probe lies one pixel beyond the top edge, so that a graphic standing exactly on a row
  // finds the next row and not its own. The result is at least 1, which keeps a key press from
  // having no effect.
  const int probe = up ? item->top - 1 : item->top + 1;
  const int line = std::clamp(d.BandLineFromY(probe), 0, kLastLayoutLine);
  const int target = d.SnapYToRow(line, probe - sy, up ? 2 : 4, false);
  return std::max(1, up ? top - target : target - top);
}

void CKesView::MoveSelectionUp(int step) {
  const LayoutItem* ref = m_move.reference;
  if (!ref) return;
  CKesDoc& d = *m_doc;
  if (keyboardMove()) {
    if (ref->bandLine == 0) return;
    if (!d.m_snapTo || m_move.alt) step = 1;
    else if (isGraphic(ref)) step = GraphicRowStep(ref, true);
    else step = d.bandLine(ref->bandLine).pixelHeight;
  }
  const int p = isGraphic(ref) ? ref->top : baselineOf(ref);
  step = std::min(step, p);
  // While a scroll pause runs, steps are dropped, not queued, so a held key or a drag at the edge
  // cannot outrun the view.
  if (p <= 0 || m_bScrollPause || step <= 0) return;
  int& origin = d.m_cursor.scrollY;
  if (p - step < origin) {
    origin = std::max(0, origin - step);
    StartScrollPause(100);
  }
  m_move.dy = -step;
  if (!(mode() & kDeferredModes)) ApplyPendingMove(false);
}

void CKesView::MoveSelectionDown(int step) {
  const LayoutItem* ref = m_move.reference;
  if (!ref || !m_move.lowest) return;
  CKesDoc& d = *m_doc;
  const int lastLine = std::clamp(d.lastBandLine(), 0, kLastLayoutLine);
  if (keyboardMove()) {
    // A snapped text stops on the last existing band line. Graphics and pixel steps are held back
    // here only by the layout's highest line number, and below by the bottom of the last line.
    if (ref->bandLine >= kLastLayoutLine || (!isGraphic(ref) && d.m_snapTo && !m_move.alt && ref->bandLine >= lastLine))
      return;
    if (!d.m_snapTo || m_move.alt) step = 1;
    else if (isGraphic(ref)) step = GraphicRowStep(ref, false);
    else step = d.bandLine(std::min(ref->bandLine + 1, kLastLayoutLine)).pixelHeight;
  }
  const int height = d.bandLine(lastLine).bottom;
  // The reference sets the step but the lowest item limits it: with the last line ending at 600
  // and the lowest item at 590, a step of 16 becomes 10.
  step = std::min(step, height - m_move.lowest->bottom);
  if (step <= 0 || m_bScrollPause) return;
  int& origin = d.m_cursor.scrollY;
  if (m_move.lowest->bottom + step - origin > m_clientHeight) {
    // The upper limit keeps the last line at the window's bottom; it is 0 when the whole layout
    // fits in the window.
    origin = std::clamp(origin + step, 0, std::max(0, height - m_clientHeight));
    StartScrollPause(100);
  }
  m_move.dy = step;
  if (!(mode() & kDeferredModes)) ApplyPendingMove(false);
}

void CKesView::MoveSelectionHome() {
  if (!m_move.leftmost) return;
  m_move.dx = -m_move.leftmost->left;
  // The scroll origin is set before the step is applied, so that ApplyPendingMove sees the change
  // and updates the whole view and the scroll bars.
  m_doc->m_cursor.scrollX = 0;
  ApplyPendingMove(false);
}

void CKesView::MoveSelectionEnd() {
  if (!m_move.leftmost || !m_move.rightmost) return;
  CKesDoc& d = *m_doc;
  const int a = d.ColumnsToPixels(std::max(d.m_printableWidth, 0));
  // A selection wider than the printable width cannot be fitted and stays. Otherwise its right
  // edge goes to that width, which may also mean a move to the left: from 700 with a width of 640,
  // dx is -60.
  if (m_move.rightmost->right - m_move.leftmost->left > a) return;
  m_move.dx = a - m_move.rightmost->right;
  d.m_cursor.scrollX = std::max(0, a - m_clientWidth);
  ApplyPendingMove(false);
}

bool CKesView::MovesByBandLines(const LayoutItem* item) const {
  return keyboardMove() && m_doc->m_snapTo && !m_move.alt && !isGraphic(item);
}

void CKesView::MoveItemBy(LayoutItem* item, int dx, int dy) {
  item->left += dx, item->right += dx;
  // A text in a snapped keyboard move goes to the next or previous band line whatever the size of
  // dy, keeping its height and resting on that line's bottom. Other items move by pixels and keep
  // their old bandLine until AssignMovedBandLines runs.
  if (dy && MovesByBandLines(item)) {
    const int line = std::clamp(int(item->bandLine) + (dy < 0 ? -1 : 1), 0, std::clamp(m_doc->lastBandLine(), 0, kLastLayoutLine));
    const int h = item->bottom - item->top;
    item->bandLine = uint8_t(line);
    item->bottom = m_doc->bandLine(line).bottom;
    item->top = item->bottom - h;
  } else {
    item->top += dy, item->bottom += dy;
  }
}

void CKesView::ApplyPendingMove(bool all) {
  CKesDoc& d = *m_doc;
  CKesDoc::LayoutCursor& c = d.m_cursor;
  const bool scrolledX = c.scrollX != m_move.scrollX, scrolledY = c.scrollY != m_move.scrollY;
  // The flag all lets a caller apply a step outside the two move modes, as CentreSelection does.
  if ((m_move.dx || m_move.dy) && (all || (mode() & (kModeMouseMove | kModeKeyboardMove)))) {
    const bool scrolled = scrolledX || scrolledY;
    auto move = [&](LayoutItem* i) {
      // The item is invalidated before and after the change, to clear the old place and paint the
      // new one. After a scroll the view updates further down take over, since every place in the
      // window has shifted.
      if (!scrolled) InvalidateItem(i);
      MoveItemBy(i, m_move.dx, m_move.dy);
      if (!scrolled) InvalidateItem(i);
    };
    if (d.m_selection.total == 1 && m_move.reference) move(m_move.reference);
    else forSelected(d, move);
    if (d.m_selection.total == 1 && m_move.reference) {
      MoveCursorToItem(m_move.reference);
      c.x = d.GetItemAnchorX(m_move.reference);
    }
    d.SetModifiedFlag(true);
  }
  // A scroll is followed up even when no item moved, because the step methods may change the
  // origin on their own.
  if (scrolledX || scrolledY) {
    d.UpdateViewsWithHint(103);
    if (scrolledY) {
      d.UpdateViewsWithHint(108);
      if (d.m_settings.showLeftRuler || d.m_settings.showRightRuler) d.UpdateViewsWithHint(102);
    }
    if (scrolledX && (d.m_settings.showTopRuler || d.m_settings.showBottomRuler)) d.UpdateViewsWithHint(101);
    UpdateScrollBars();
  }
  // Clearing the step makes a repeated call harmless, such as the one with which EndMoveItems
  // begins its work.
  m_move.dx = m_move.dy = 0;
  m_move.scrollX = c.scrollX, m_move.scrollY = c.scrollY;
}

// Each moved item takes the band line it now stands on: all by one shift
// when the move began and ends with text items on Automatic lines, else
// each by its own baseline (a graphic by its top, a chart by its anchor).
void CKesView::AssignMovedBandLines() {
  CKesDoc& d = *m_doc;
  int shift = 0;
  bool common = false;
  if (m_move.rowAligned && SelectionIsRowAligned() && m_move.reference) {
    const LayoutItem* ref = m_move.reference;
    shift = d.BandLineFromY(ref->bottom - (ref->bottom - ref->top) / 2) - ref->bandLine;
    common = true;
  }
  forSelected(d, [&](LayoutItem* i) {
    CKesDocView::Rect r = d.ToScrolledRect(i);
    const int widen = isGraphic(i) ? 4 : 1;
    d.UpdateViewsWithRect(106, {std::max(0, r.left - widen), std::max(0, r.top - widen), r.right + widen,
                                r.bottom + widen});
    int line;
    if (common) {
      line = i->bandLine + shift;
      if (line < 0) line += 1;
    } else if (isGraphic(i)) {
      line = d.BandLineFromY(i->top);
    } else {
      line = d.BandLineFromY(baselineOf(i));
    }
    // The limit comes before the narrowing: a negative line number would wrap round to a high one
    // in uint8_t.
    i->bandLine = uint8_t(std::clamp(line, 0, kLastLayoutLine));
  });
}

// Ends whatever drag is running: a resize is handed to EndResize, a move is finished here. Without
// one of these modes nothing happens beyond the pointer's reset, so a second call does no harm.
void CKesView::EndMoveItems() {
  if (!m_doc) return;
  CKesDoc& d = *m_doc;
  const uint16_t m = mode();
  if (!(m & kModeKeyboardMove)) unsetCursor();
  if (m & (kModeLineBoxSizing | kModeObjectSizing | kModeSideResize)) {
    if (!EndResize()) modeWord() = 0;
    return;
  }
  if (!(m & (kModeMouseMove | kModeKeyboardMove))) return;
  // A step may still be pending; it has to be in the rectangles before the band lines are read
  // from them.
  ApplyPendingMove(false);
  AssignMovedBandLines();
  // A chart may not stand on a page header or page footer: the items go
  // back where they were, as the chart editor refuses that place.
  std::vector<LayoutItem*> moved;
  for (const UndoPositionRecord& r : m_move.records) moved.push_back(r.item);
  // This check needs the new band lines. Once the places are restored, the comparison below finds
  // no change and no undo entry is made, and refused copies are removed as a duplicate that did
  // not move.
  if (ChartEntry* refused = d.ChartOnPageBand(moved)) {
    for (const UndoPositionRecord& r : m_move.records) {
      LayoutItem* i = r.item;
      InvalidateItem(i);
      i->left = r.left, i->top = r.top, i->right = r.right, i->bottom = r.bottom;
      i->bandLine = uint8_t(r.bandLine);
    }
    d.ShowChartError(kChartOnPageBand, refused);
  }
  bool changed = false;
  for (const UndoPositionRecord& r : m_move.records) {
    const LayoutItem* i = r.item;
    // Only rectangles are compared; a band line that changed by itself makes no undo entry.
    if (i->left != r.left || i->top != r.top || i->right != r.right || i->bottom != r.bottom) changed = true;
  }
  if (changed) {
    // The places the items left are painted anew: a move onto another band
    // line is settled here, after the drag's own repaints.
    for (const UndoPositionRecord& r : m_move.records) {
      LayoutItem* i = r.item;
      const int left = i->left, top = i->top, right = i->right, bottom = i->bottom;
      // The old rectangle is put back just long enough for InvalidateItem to mark it, then the new
      // one returns.
      i->left = r.left, i->top = r.top, i->right = r.right, i->bottom = r.bottom;
      InvalidateItem(i);
      i->left = left, i->top = top, i->right = right, i->bottom = bottom;
    }
    // A duplicate's copies go with the move when it is taken back.
    const int32_t count = int32_t(m_move.records.size());
    std::vector<LayoutItem*> copies;
    if (m_move.duplicating) copies = m_move.copies;
    // The records are moved into the entry, so the count is taken beforehand and nothing below may
    // read them.
    d.PushUndoEntry({kUndoMove, count, 0, std::move(m_move.records), {}, std::move(copies)});
  }
  m_move.records = {};
  m_move.copies = {};
  if (m_move.duplicating && m_move.reference && m_move.reference->left == m_move.startLeft &&
      m_move.reference->top == m_move.startTop) {
    // A duplicate left where it started is no duplicate: the copies go.
    m_move.duplicating = false;
    // The copies are what is selected now, so deleting the selected items removes them and leaves
    // their sources. The counts are then zeroed except for the selected band lines, and the
    // current item is dropped as it may be one of those deleted.
    d.zapDelete(kItemSelected);
    d.m_selection = {0, 0, 0, 0, 0, 0, d.m_selection.bandLines};
    modeWord() = 0;
    d.m_cursor.current = nullptr;
    m_move.reference = m_move.lowest = m_move.leftmost = m_move.rightmost = nullptr;
    d.UpdateViewsWithHint(103);
    finishMove();
    return;
  }
  m_move.duplicating = false;
  bool onNewPage = false;
  int lowest = 0;
  forSelected(d, [&](const LayoutItem* i) {
    if (d.bandLine(i->bandLine).flags & kLineNewPage) onNewPage = true;
    lowest = std::max(lowest, int(i->bandLine));
  });
  if (onNewPage) d.CheckNewPageLineObjects(0);
  const int lastBefore = d.lastBandLine();
  // An item dropped below the last band line gets lines to stand on, of the same kind as that last
  // line. This precedes the recalculation so that the new lines are given positions too.
  if (lowest > lastBefore) d.ExtendBandLines(d.bandLine(lastBefore).kind, lowest);
  const int positions = d.RecalcLinePositions(false, -1);
  // The items' order may have changed with their places, and forSelected walks this very order.
  if (CKesComposite* c = d.composite()) c->BuildReadingOrder(true);
  modeWord() = 0;
  if (positions || (d.lastBandLine() != lastBefore && d.m_settings.showGrid)) d.UpdateViewsWithHint(103);
  else forSelected(d, [&](const LayoutItem* i) { InvalidateItem(i); });
  if (d.m_selection.total == 1 && m_move.reference) MakeItemCurrent(m_move.reference);
  else d.m_cursor.current = nullptr;
  m_move.reference = m_move.lowest = m_move.leftmost = m_move.rightmost = nullptr;
  finishMove();
}

// Last step of both endings of a move. It reads the cursor's current item for the prompt, so the
// callers set or clear that first; null brings back the report's prompt.
void CKesView::finishMove() {
  CKesDoc& d = *m_doc;
  if (m_layoutFrame) {
    m_layoutFrame->UpdateFormatBar();
    m_layoutFrame->ShowItemPrompt(d.m_cursor.current, true);
  }
  d.UpdateViewsWithHint(108);
  if (d.m_settings.showLeftRuler || d.m_settings.showRightRuler) d.UpdateViewsWithHint(102);
  SyncCursor(0);
}

void CKesView::CentreSelection() {
  if (!m_doc) return;
  CKesDoc& d = *m_doc;
  LayoutItem* first = nullptr;
  if (CKesComposite* c = d.composite())
    for (LayoutItem* i = c->readingHead(); i && !first; i = i->nextInReading)
      if (i->itemFlags & kItemSelected) first = i;
  const int a = d.ColumnsToPixels(std::max(d.m_printableWidth, 0));
  // An object as wide as the printable width or wider is left as it is, alignment included.
  if (!first || first->right - first->left >= a) return;
  d.SetItemAlignment(first, 1);
  NoteExtremeItems();
  // With a printable width of 600 and an object 100 wide at left 40, the step is 250 - 40 = 210.
  m_move.dx = (a - (first->right - first->left)) / 2 - first->left;
  m_move.dy = 0;
  // Matching origins tell ApplyPendingMove that nothing has scrolled; values left from an earlier
  // move would set off a needless update.
  m_move.scrollX = d.m_cursor.scrollX, m_move.scrollY = d.m_cursor.scrollY;
  ApplyPendingMove(true);
  m_move.records.clear();
  m_move.reference = m_move.lowest = m_move.leftmost = m_move.rightmost = nullptr;
  // During a running mode the reading order is left for that mode's end to rebuild.
  if (mode() == 0)
    if (CKesComposite* c = d.composite()) c->BuildReadingOrder(true);
  d.m_cursor.x = d.GetItemAnchorX(first);
  SyncCursor(0);
}

void CKesView::MoveCursorToY(int y) {
  CKesDoc& d = *m_doc;
  CKesDoc::LayoutCursor& c = d.m_cursor;
  const int line = std::clamp(d.BandLineFromY(y + c.scrollY), 0, kLastLayoutLine);
  // An Automatic line has one baseline, so moving within it changes nothing; on other lines the
  // cursor's y is worked out anew each time.
  if (line == c.line && d.bandLine(line).heightMode == 0) return;
  c.line = line;
  c.y = RowBaseline(d, line, y + c.scrollY);
  d.UpdateViewsWithHint(108);
}

// Sets the cursor's line and y from the item's fields alone and keeps no pointer to it, which
// allows MoveCursorToDragRect to pass a local one.
void CKesView::MoveCursorToItem(const LayoutItem* item) {
  CKesDoc& d = *m_doc;
  CKesDoc::LayoutCursor& c = d.m_cursor;
  const int y = isGraphic(item) ? item->top : baselineOf(item);
  const int line = std::clamp(d.BandLineFromY(y), 0, kLastLayoutLine);
  const bool freeform = d.bandLine(line).heightMode != 0;
  if (line == c.line && !freeform) return;
  c.line = line;
  // On a line that is not Automatic, a graphic puts the cursor one line height below its top edge.
  c.y = freeform && isGraphic(item) ? item->top + d.LineHeightPixels() : baselineOf(item);
  d.UpdateViewsWithHint(108);
}

}  // namespace kes

namespace kes {

namespace {

constexpr uint32_t kCmdEnter = 20046, kCmdCentre = 20044, kCmdInsertSpace = 20032,
                   kCmdDeleteSpace = 20033;

// The cursor keys of a keyboard move: each steps the selection one
// column or band line (Alt: one pixel).
enum class MoveKeyStep { Up, Down, Left, Right, Home, End };
struct MoveKeyRow {
  uint32_t command;
  MoveKeyStep step;
  bool alt;
  int steps = 1;  // Ctrl+Left and Ctrl+Right: five columns
};
constexpr MoveKeyRow kMoveKeys[] = {
    {20000, MoveKeyStep::Up, false},       {20104, MoveKeyStep::Up, true},     {20001, MoveKeyStep::Down, false},
    {20108, MoveKeyStep::Down, true},      {20006, MoveKeyStep::Left, false},  {20112, MoveKeyStep::Left, true},
    {20008, MoveKeyStep::Left, false, 5},  {20007, MoveKeyStep::Right, false}, {20116, MoveKeyStep::Right, true},
    {20009, MoveKeyStep::Right, false, 5}, {20004, MoveKeyStep::Home, false},  {20005, MoveKeyStep::End, false},
};

}  // namespace

// Runs one key of a keyboard move; an unknown command falls through without effect. Alt and the
// step count are set for this one step and put back afterwards, so they do not leak into the next
// key.
void CKesView::MoveKey(uint32_t id) {
  for (const MoveKeyRow& k : kMoveKeys) {
    if (k.command != id) continue;
    m_move.alt = k.alt;
    m_move.keySteps = k.steps;
    // In a keyboard move this is only a starting value: the step methods replace it with their
    // own.
    const int column = m_doc->ColumnsToPixels(1);
    switch (k.step) {
      case MoveKeyStep::Up: MoveSelectionUp(column); break;
      case MoveKeyStep::Down: MoveSelectionDown(column); break;
      case MoveKeyStep::Left: MoveSelectionLeft(column, true); break;
      case MoveKeyStep::Right: MoveSelectionRight(column, true); break;
      case MoveKeyStep::Home: MoveSelectionHome(); break;
      case MoveKeyStep::End: MoveSelectionEnd(); break;
    }
    m_move.alt = false;
    m_move.keySteps = 1;
    // The selection's extremes may have changed places.
    NoteExtremesOnly();
    return;
  }
}

void CKesView::AddMoveCommands() {
  CommandTarget& m = m_commandMap;
  m.onCommand(kCmdMoveFields, [this] { BeginMoveItems(false, 0, 0, false); });
  m.onCommand(kCmdDuplicateFields, [this] { BeginMoveItems(false, 0, 0, true); });
  m.onCommand(kCmdEnter, [this] {
    if (modeWord() & kModeKeyboardMove) EndMoveItems();
  });
  // Ctrl+F7 centres one object; with more (or none) it beeps.
  m.onCommand(kCmdCentre, [this] {
    if (m_doc->m_selection.total != 1) return m_doc->dialogs().DefaultBeep();
    CentreSelection();
  });
  m.onCommand(kCmdInsertSpace, [this] {
    if (ShiftItemsAtCursor(*m_doc, true)) update();
  });
  m.onCommand(kCmdDeleteSpace, [this] {
    if (ShiftItemsAtCursor(*m_doc, false)) update();
  });
}

}  // namespace kes
