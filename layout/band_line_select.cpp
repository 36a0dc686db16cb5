// The band-name pane's selection of whole band lines: by a drag in the
// pane or from the keyboard (Shift+Space, then the cursor keys). A line
// selected selects every object standing on it; clearing the lines keeps
// the objects' selection.
#include <QSplitter>

#include <algorithm>

#include "layout/band_view.h"
#include "layout/layout_views.h"
#include "platform/library_manager.h"
#include "platform/profile.h"

namespace kes {


CBandView::CBandView(QWidget* parent) : QWidget(parent) {
  setObjectName("bandPane");
  m_storedWidth = getPrivateProfileInt("Save List", "BandWidth", 80, libraryManager().iniPath());
  // 0 is kept as it is: OnUpdate reopens the pane only when the remembered width is above 0.
  if (m_storedWidth < 0) m_storedWidth = 0;
}

void CBandView::SaveWidth(int width) {
  writeProfileInt(libraryManager().iniPath(), "Save List", "BandWidth", width);
}

// 0 collapses the column while no report stands in it; the width the
// pane had is kept, and the next report's update gives it back.
void CBandView::SetPaneWidth(int width) {
  auto* split = qobject_cast<QSplitter*>(parentWidget());
  const int index = split ? split->indexOf(this) : -1;
  // Outside a splitter, or in one without a neighbour to trade width with, nothing is resized; a
  // positive width is only remembered, for OnUpdate to use when a report opens.
  if (index < 0 || width < 0 || split->count() < 2) {
    if (width > 0) m_storedWidth = width;
    return;
  }
  QList<int> sizes = split->sizes();
  const int other = index == 0 ? 1 : 0;
  // The present width is remembered before the new one, so collapsing with 0 keeps it, while a
  // positive width replaces it.
  if (sizes[index] > 0) m_storedWidth = sizes[index];
  if (width > 0) m_storedWidth = width;
  // The neighbour takes up the difference: with 80 and 720, a width of 100 leaves it 700. It stops
  // at 0 when the pane asks for more than both have.
  sizes[other] = std::max(0, sizes[other] + sizes[index] - width);
  sizes[index] = width;
  split->setSizes(sizes);
}

void CBandView::Refresh() {
  if (m_doc) m_doc->UpdateViewsWithHint(kBandPaneHint);
  update();
}

bool CBandView::SelectLine(int line, bool select) {
  CKesDoc& d = *m_doc;
  BandLine& b = d.bandLine(line);
  bool changed = ((b.flags & kBandLineSelected) != 0) != select;
  if (select) b.flags |= kBandLineSelected;
  else b.flags &= uint8_t(~kBandLineSelected);
  // The walk stops at the first item past the line, so it relies on the reading list running in
  // ascending band-line order.
  for (LayoutItem* i = d.composite()->readingHead(); i && i->bandLine <= line; i = i->nextInReading) {
    if (i->bandLine != line) continue;
    if (d.SetItemSelected(i, select)) {
      changed = true;
      if (m_view) m_view->InvalidateItem(i);
    }
  }
  if (changed && m_view) m_view->InvalidateBandLine(line);
  return changed;
}

bool CBandView::BeginLineSelection(int, int y, bool clearFirst) {
  CKesDoc& d = *m_doc;
  int line = d.BandLineFromY(y + d.m_cursor.scrollY);
  line = std::clamp(line, 0, d.lastBandLine());
  // The cursor moves to the clicked line even when that is the end line and the method then
  // returns false without selecting.
  d.m_cursor.line = line;
  d.m_cursor.y = d.bandLine(line).bottom;
  if (d.bandLine(line).kind == kBandEnd) return false;
  if (clearFirst) {
    if (m_view) m_view->DeselectAll();
    else d.DeselectAllItems();
    ClearLineSelection();
  }
  SelectLine(line, true);
  modeWord() = kModeBandSelectMouse;
  Refresh();
  m_anchor = m_movingEnd = line;
  return true;
}

void CBandView::ExtendLineSelection(int line) {
  if (line == m_movingEnd) return;
  if (m_view) m_view->ScrollLineIntoView(line, nullptr);
  const int from = std::min({m_anchor, m_movingEnd < 0 ? m_anchor : m_movingEnd, line});
  const int to = std::max({m_anchor, m_movingEnd < 0 ? m_anchor : m_movingEnd, line});
  const int low = std::min(m_anchor, line), high = std::max(m_anchor, line);
  for (int i = from; i <= to && i <= m_doc->lastBandLine(); ++i) SelectLine(i, i >= low && i <= high);
  Refresh();
  m_movingEnd = line;
}

void CBandView::EndLineSelection() {
  m_movingEnd = -1;
  modeWord() = 0;
  // The count also returns the cursor to the anchor line, so it comes before SyncCursor.
  CountSelectedLines();
  if (m_view) {
    m_view->SyncCursor(1);
    if (LayoutFrame* f = m_view->frame()) f->UpdateFormatBar();
  }
  UpdateSelectionMode();
}

int CBandView::CountSelectedLines() {
  CKesDoc& d = *m_doc;
  int n = 0;
  for (int i = 0; i <= d.lastBandLine(); ++i)
    if (d.bandLine(i).flags & kBandLineSelected) ++n;
  d.m_selection.bandLines = n;
  if (n > 0) {
    const int anchor = std::clamp(m_anchor, 0, d.lastBandLine());
    d.m_cursor.line = anchor;
    d.m_cursor.y = d.bandLine(anchor).bottom;
    if (m_view) m_view->ScrollLineIntoView(anchor, nullptr);
  }
  return n;
}

void CBandView::EnterLineSelection(bool clearFirst) {
  CKesDoc& d = *m_doc;
  // The cursor may stand below the last band line, hence the clamp to the table's limit here and
  // the move up to the last line further down.
  if (d.bandLine(std::clamp(d.m_cursor.line, 0, kMaxBandLines)).kind == kBandEnd) return;
  modeWord() = kModeBandSelectKeys;
  // The caret stays hidden while lines are marked.
  if (m_view) m_view->HideCaret();
  if (d.m_cursor.line > d.lastBandLine()) {
    if (m_view) {
      m_view->GoToBandLine(d.lastBandLine());
    } else {
      d.m_cursor.line = d.lastBandLine();
      d.m_cursor.y = d.bandLine(d.lastBandLine()).baseline;
    }
  }
  if (clearFirst) {
    if (m_view) m_view->DeselectAll();
    else d.DeselectAllItems();
    ClearLineSelection();
  }
  d.m_selection.bandLines = 1;
  SelectLine(d.m_cursor.line, true);
  Refresh();
  m_anchor = m_movingEnd = d.m_cursor.line;
  if (m_view)
    if (LayoutFrame* f = m_view->frame()) f->ShowSimpleText("Mark lines with cursor keys. Press Enter when done");
}

// Only the mode ends here: the marked lines and their objects stay selected. A non-zero keepMode
// leaves the mode word alone as well and just brings the format bar and the count up to date.
void CBandView::LeaveBandSelection(int keepMode) {
  if (!m_doc) return;
  if (!keepMode) {
    modeWord() = 0;
    if (m_view) m_view->SyncCursor(1);
    Refresh();
  }
  if (m_view)
    if (LayoutFrame* f = m_view->frame()) f->UpdateFormatBar();
  CountSelectedLines();
}

bool CBandView::ClearLineSelection() {
  const bool any = m_doc->ClearBandLineSelection();
  if (any) Refresh();
  UpdateSelectionMode();
  return any;
}

}  // namespace kes
