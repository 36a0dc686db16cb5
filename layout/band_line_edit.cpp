// The band-name pane's band-line operations: creating lines, toggling the
// selected lines' heights, the format bar's line-height state and the edge
// drag of a Freeform line.
#include <QCursor>
#include <algorithm>

#include "document/undo_list.h"
#include "layout/band_view.h"
#include "layout/layout_views.h"

namespace kes {

namespace {

constexpr int kCreateBandTemplate = 10129;
constexpr uint32_t kStrTooManyLines = 725;
// The last entry of the table is kept as an end mark and not used for a line; finding it other
// than kBandEnd means the table is full.
constexpr int kLastEntry = kMaxBandLines - 1;
// The rows inside a Freeform line's edge that take an edge drag.
constexpr int kEdgeZone = 4;

bool isGraphicItem(const LayoutItem* i) { return i->itemFlags & kItemAnyGraphic; }

}  // namespace

// Gives a reference, so callers can assign the mode through it. Without a view the pane keeps a
// mode word of its own.
uint16_t& CBandView::modeWord() { return m_view ? m_view->modeWord() : m_ownModeWord; }

// After the table changed: positions, modified, the format bar, every pane.
void CBandView::afterLinesChanged() {
  m_doc->RecalcLinePositions(false, -1);
  m_doc->SetModifiedFlag(true);
  m_doc->RefreshAllPanes();
  UpdateSelectionMode();
  update();
}

// Refuses with a beep when the table is full or the cursor is on its last entry. The dialog
// answers through the document's fields (kind, count, properties wanted) and returns only the
// position. Returns true once lines were added, even if the property sheet that may follow is
// cancelled.
bool CBandView::CreateBandLines() {
  CKesDoc& d = *m_doc;
  if (d.bandLine(kLastEntry).kind != kBandEnd || d.m_cursor.line >= kLastEntry) {
    d.dialogs().DefaultBeep();
    return false;
  }
  // Set to -1 before the dialog: a kind still negative afterwards is how a cancelled or absent
  // dialog is recognised.
  d.m_chosenBandKind = -1;
  d.m_bandLinesToCreate = 1;
  d.m_bandLinePropertiesAfter = false;
  int position = d.m_bandLineDialogs.chooseBand ? d.m_bandLineDialogs.chooseBand(d, kCreateBandTemplate) : 0;
  if (d.m_chosenBandKind < 0) return false;
  const uint8_t kind = uint8_t(d.m_chosenBandKind);
  const int count = d.m_bandLinesToCreate;
  const bool empty = d.bandLine(0).kind == kBandEnd;
  // At most 255 lines are in use; the dialog asks for up to 999.
  const int used = empty ? 0 : d.lastBandLine() + 1;
  // With 255 usable entries and 250 in use, 5 more lines fit and 6 bring the message. Checked
  // before anything is changed, so a refusal leaves the table and the undo list alone.
  if (count > kLastEntry - used) {
    d.messages().ShowMessageId(kStrTooManyLines);
    return false;
  }
  if (count <= 0) return false;
  // A position beyond the table asks for the place to be looked up by the band's kind.
  if (position >= kMaxBandLines && !d.FindBandLinePosition(kind, &position, true)) return false;
  if (empty) position = 0;
  // The upper limit is used, not used - 1, so that a line can be added right after the last one.
  position = std::clamp(position, 0, used);
  // Pushed after the position is final and before the first insertion, one entry for the whole
  // batch.
  d.PushUndoEntry({kUndoInsertLines, count, 0, UndoInsertedLines{position}});
  const bool properties = d.m_bandLinePropertiesAfter;
  // The old selection goes first, so that the property sheet gets the new lines alone.
  if (properties) ClearLineSelection();
  for (int k = 0; k < count; ++k) {
    // In an empty table the lines fill entries 0, 1, 2 and so on. Otherwise each is inserted at
    // the same position and pushes the one before it down, which makes no difference as they are
    // alike. The empty flag is fixed before the loop; testing again after the first line would
    // switch methods midway.
    const int at = empty ? k : position;
    if (!empty) d.InsertBandLine(at);
    d.bandLine(at).kind = kind;
    d.ClearBandLine(at);
    if (properties) {
      // Marked after ClearBandLine, so that clearing cannot undo it. The flag and the count in
      // m_selection must change together, since some methods go by one and some by the other.
      d.bandLine(at).flags |= kBandLineSelected;
      ++d.m_selection.bandLines;
    }
    d.RecountBandLines();
  }
  afterLinesChanged();
  if (properties) {
    EditSelectedLineProperties();
    d.m_bandLinePropertiesAfter = false;
  }
  return true;
}

bool CBandView::InsertBandLineAtCursor() {
  CKesDoc& d = *m_doc;
  const int line = d.m_cursor.line;
  if (d.bandLine(kLastEntry).kind != kBandEnd || line >= kLastEntry) {
    d.dialogs().DefaultBeep();
    return false;
  }
  const bool empty = d.bandLine(0).kind == kBandEnd;
  // This kind is used only when the table has to grow to the cursor: the last line's kind is
  // carried on, or a record line begins an empty table.
  const uint8_t kind = empty ? uint8_t(kBandRecord) : d.bandLine(d.lastBandLine()).kind;
  d.PushUndoEntry({kUndoInsertLines, 1, 0, UndoInsertedLines{line}});
  if (empty || line > d.lastBandLine()) {
    d.ExtendBandLines(kind, line);
    d.bandLine(line).kind = kind;
    d.ClearBandLine(line);
  } else {
    d.InsertBandLine(line);
    d.ClearBandLine(line);
  }
  d.RecountBandLines();
  afterLinesChanged();
  return true;
}

void CBandView::EditSelectedLineProperties() {
  CKesDoc& d = *m_doc;
  if (d.m_selection.bandLines <= 0) return;
  const int first = FirstSelectedLine();
  d.m_currentBandLine = first;
  if (!d.m_bandLineDialogs.bandLineSheet || d.m_bandLineDialogs.bandLineSheet(d) != 1) return;
  // A fixed line takes the height typed, not rounded to rows; measuring
  // the lines grows it only where its items need more room (its top row
  // known from that height, so that the items are measured against it).
  for (int i = first; i <= d.lastBandLine(); ++i) {
    BandLine& b = d.bandLine(i);
    // Automatic lines are skipped, as they have no typed height to convert.
    if (!(b.flags & kBandLineSelected) || b.heightMode == 0) continue;
    b.pixelHeight = d.UnitsToPixels(b.height, b.heightMode);
  }
  d.RecalcLinePositions(false, first);
  // Comes after the recalculation, because it finds the line under each graphic from the new
  // positions.
  ExtendLinesUnderGraphics();
  d.RefreshAllPanes();
  UpdateSelectionMode();
}

// Counts the modes from the lines' flags but returns the count kept in m_selection. Every mode
// other than 0 counts as freeform, and either pointer may be null.
int CBandView::CountSelectedLinesByMode(int* automatic, int* freeform) const {
  int a = 0, f = 0;
  for (int i = 0; i <= m_doc->lastBandLine(); ++i) {
    const BandLine& b = m_doc->bandLine(i);
    if (!(b.flags & kBandLineSelected)) continue;
    (b.heightMode == 0 ? a : f) += 1;
  }
  if (automatic) *automatic = a;
  if (freeform) *freeform = f;
  return m_doc->m_selection.bandLines;
}

int CBandView::FirstSelectedLine() const {
  for (int i = 0; i <= m_doc->lastBandLine(); ++i)
    if (m_doc->bandLine(i).flags & kBandLineSelected) return i;
  return 0;
}

int CBandView::TallestItemOnLine(int line) const {
  int tallest = 0;
  const bool last = line == m_doc->lastBandLine();
  for (LayoutItem* i = m_doc->composite()->readingHead(); i; i = i->nextInReading) {
    // A graphic adds to the height only on the last line; on the others it is passed over.
    if (i->bandLine != line || (isGraphicItem(i) && !last)) continue;
    // Top and bottom are both part of the item, hence the 1: from 10 to 25 is 16 pixels.
    tallest = std::max(tallest, i->bottom - i->top + 1);
  }
  return tallest ? m_doc->RoundUpToRow(tallest) : 0;
}

// Works as a toggle: when all selected lines are automatic they become freeform at the height of
// their tallest item; a mixed or wholly freeform selection becomes automatic.
void CBandView::SetSelectedLineHeights() {
  CKesDoc& d = *m_doc;
  int automatic = 0;
  // Counted once before the loop, since the loop changes the very modes the decision rests on.
  const int selected = CountSelectedLinesByMode(&automatic, nullptr);
  if (selected <= 0) return;
  for (int i = 0; i <= d.lastBandLine(); ++i) {
    BandLine& b = d.bandLine(i);
    if (!(b.flags & kBandLineSelected)) continue;
    if (automatic == selected) {
      int h = TallestItemOnLine(i);
      // A line without items gets a sixth of an inch, rounded up to a row: 16 pixels at 96 dots
      // per inch, before rounding.
      if (h == 0) h = d.RoundUpToRow(d.ScreenDpiY() / 6);
      b.heightMode = 2;
      b.height = d.PixelsToUnits(2, h);
      b.pixelHeight = 0;
    } else {
      b.heightMode = 0;
    }
    d.SetModifiedFlag(true);
  }
  d.RecalcLinePositions(false, FirstSelectedLine());
  d.RefreshAllPanes();
  UpdateSelectionMode();
  const BandLine& c = d.bandLine(std::clamp(d.m_cursor.line, 0, kLastEntry));
  // The line under the cursor may have moved or changed its mode, so the cursor's baseline is
  // taken anew: by row in a freeform line, from the line itself in an automatic one.
  d.m_cursor.y = c.heightMode != 0 ? RowBaseline(d, d.m_cursor.line, c.topRow()) : c.baseline;
  if (m_view) m_view->SyncCursor(0);
  update();
}

void CBandView::UpdateSelectionMode() {
  int automatic = 0, freeform = 0;
  const int selected = CountSelectedLinesByMode(&automatic, &freeform);
  // 0 when all selected lines are automatic, 1 when all are freeform, 2 for a mixture or no
  // selection.
  m_lineHeightState = selected > 0 && selected == automatic ? 0 : selected > 0 && selected == freeform ? 1 : 2;
}

// Stores a height for the line, raised where an item needs more. Dragging the top edge is limited
// by the line's first item in reading order, dragging the bottom edge by its last.
void CBandView::SetLineHeightKeepingItems(bool always, int line, int pixels, bool topEdge) {
  CKesDoc& d = *m_doc;
  BandLine& b = d.bandLine(line);
  const bool last = line == d.lastBandLine();
  const LayoutItem* limit = nullptr;
  for (LayoutItem* i = d.composite()->readingHead(); i; i = i->nextInReading) {
    if (i->bandLine != line || (isGraphicItem(i) && !last)) continue;
    if (topEdge && !limit) limit = i;
    if (!topEdge) limit = i;
  }
  int least = 0;
  // With the line's bottom at 100 and the item's top at 80, the top edge leaves at least 20. With
  // the top row at 50 and an item ending at 90 with descent 3, the bottom edge leaves at least 38,
  // so the descent does not count.
  if (limit) least = topEdge ? b.bottom - limit->top : limit->bottom - limit->descent - b.topRow() + 1;
  const int height = std::max(pixels, least);
  // Without always or snapping, a height that already has room is not written back, which keeps
  // the stored value from being rounded through pixels.
  if (always || d.m_snapTo || height != pixels) b.height = d.PixelsToUnits(b.heightMode, height);
}

// Adds lines where a box or other graphic reaches below the last one, in the kind of that last
// line.
void CBandView::ExtendLinesUnderGraphics() {
  CKesDoc& d = *m_doc;
  if (d.m_boxes.empty()) return;
  const uint8_t kind = d.bandLine(0).kind == kBandEnd ? uint8_t(kBandRecord) : d.bandLine(d.lastBandLine()).kind;
  for (LayoutItem* i = d.composite()->readingHead(); i; i = i->nextInReading) {
    if (!isGraphicItem(i)) continue;
    const int line = d.BandLineFromY(i->bottom);
    if (line < kMaxBandLines && line > d.lastBandLine()) d.ExtendBandLines(kind, line);
  }
}

// ---- Edge drag ----

int CBandView::HitTestLineEdge(int x, int y) {
  // Reset first, so that a miss does not leave the line of an earlier hit. The result is 0 for no
  // edge, 1 for a top edge and 2 for a bottom edge.
  m_edgeLine = -1;
  if (!rect().contains(x, y) && !(rect().width() == 0 && x == 0)) return 0;
  CKesDoc& d = *m_doc;
  const int scroll = d.m_cursor.scrollY;
  for (int i = 0; i <= d.lastBandLine(); ++i) {
    const BandLine& b = d.bandLine(i);
    if (b.heightMode == 0 || b.kind == kBandEnd) continue;
    // With bottom 100, height 40 and no scrolling the line covers 61 to 100: y from 62 to 64 takes
    // the top edge and 97 to 99 the bottom one. The outermost rows take neither, and in a very low
    // line the top edge wins.
    const int top = b.bottom - b.pixelHeight - scroll + 1;
    const int bottom = b.bottom - scroll;
    if (y > top && y < top + kEdgeZone) {
      m_edgeLine = i;
      return 1;
    }
    if (y > bottom - kEdgeZone && y < bottom) {
      m_edgeLine = i;
      return 2;
    }
  }
  return 0;
}

bool CBandView::BeginLineResize(int x, int y) {
  const int hit = HitTestLineEdge(x, y);
  if (!hit) return false;
  modeWord() = kModeLineHeightDrag;
  m_topEdge = hit == 1;
  // No guide yet, so the call below sees a new position and draws the first one.
  m_guideY = -1;
  TrackLineResize(x, y);
  return true;
}

void CBandView::TrackLineResize(int x, int y) {
  // Outside the pane the drag scrolls and the guide keeps its last place.
  if (m_view && (y < 0 || y >= m_view->clientHeight())) {
    AutoScrollEdgeDrag(x, y);
    return;
  }
  if (y == m_guideY) return;
  m_guideY = y;
  m_justScrolled = false;
  if (m_view) m_view->SetGuideLine(y);
}

void CBandView::AutoScrollEdgeDrag(int, int y) {
  if (!m_view) return;
  CKesDoc& d = *m_doc;
  const int step = 2 * (d.ScreenDpiY() / 6);
  const int height = m_view->clientHeight();
  const int bottom = d.bandLine(kLastEntry).bottom;
  int& scroll = d.m_cursor.scrollY;
  const int before = scroll;
  // Two sixths of an inch at a time, 32 pixels at 96 dots per inch, held between 0 and the last
  // table entry's bottom less the pane's height.
  if (y < 0 && scroll != 0) scroll = std::max(scroll - step, 0);
  else if (y >= height && height + scroll < bottom) scroll = std::min(scroll + step, bottom - height);
  if (scroll == before) return;
  d.RefreshAllPanes();
  m_justScrolled = true;
}

// Ends the drag and applies it. The mode and the guide line are cleared before anything can
// return, so a drag that never had a position leaves no state behind.
void CBandView::EndLineResize() {
  CKesDoc& d = *m_doc;
  modeWord() = 0;
  if (m_view) m_view->SetGuideLine(-1);
  if (m_edgeLine < 0 || m_guideY < 0) {
    m_guideY = -1;
    return;
  }
  BandLine& b = d.bandLine(m_edgeLine);
  const int g = m_guideY + d.m_cursor.scrollY;
  // The guide is in pane coordinates and the lines in document ones, hence the scroll added above.
  // For a line with bottom 100 and height 40, the top edge dropped at 50 gives 50, the bottom edge
  // dropped at 120 gives 60. Dragging past the opposite edge gives a negative height, and the line
  // stays as it was.
  const int height = m_topEdge ? b.bottom - g : g - (b.bottom - b.pixelHeight);
  m_guideY = -1;
  if (height >= 0) {
    SetLineHeightKeepingItems(true, m_edgeLine, height, m_topEdge);
    // Cleared only after the call above, which still measures against the line's old extent.
    b.pixelHeight = 0;
    d.RecalcLinePositions(false, m_topEdge ? -1 : m_edgeLine);
    d.SetModifiedFlag(true);
    ExtendLinesUnderGraphics();
  }
  d.UpdateViewsWithHint(103);
  d.UpdateViewsWithHint(108);
  update();
}

}  // namespace kes
