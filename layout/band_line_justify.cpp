/*
** Band Line Justify: each selected band line's items shift together so
** that the line's content starts at the left edge, is centred or ends at
** the right edge of the width the line prints in (one record's width for
** record lines printed several across, else the printable width).
*/
#include <algorithm>

#include "dialogs/fields/justify_dialog.h"
#include "layout/band_view.h"
#include "layout/layout_views.h"
#include "resources/strings.h"

namespace kes {

namespace {
constexpr uint32_t kStrFieldsWontFit = 744;
constexpr int kJustifyHelpTopic = 1042;

// Tests the field flag before the cast, as only then is the item a FieldRecord. The format's bits
// 4 to 7 must hold 4, as in 0x40.
bool wordWrapped(const LayoutItem* item) {
  if (!(item->itemFlags & kItemField)) return false;
  const auto* f = static_cast<const FieldRecord*>(item);
  return f->type() == 0 && ((f->format >> 4) & 0xF) == 4;
}
}  // namespace

bool CBandView::CanJustifyBandLines() const {
  if (!m_doc || !m_doc->m_bReportLoaded || (m_view && m_view->editingInPlace())) return false;
  for (int i = 0; i <= m_doc->lastBandLine(); ++i)
    if (m_doc->bandLine(i).flags & kBandLineSelected) return true;
  return false;
}

int CBandView::BandLineLeftEdge(int line) const {
  CKesComposite* c = m_doc ? m_doc->composite() : nullptr;
  if (!c) return 0;
  const bool automatic = m_doc->bandLine(line).heightMode == 0;
  int left = automatic ? 0 : int(m_doc->m_rowUnit);
  for (LayoutItem* i = c->readingHead(); i; i = i->nextInReading) {
    if (i->bandLine != line) continue;
    // In an automatic line the first item in reading order gives the edge, so the search can stop
    // there.
    if (automatic) return i->left;
    left = std::min(left, i->left);
  }
  return left;
}

// The rightmost edge of the line's items, or 0 when it has none.
int CBandView::BandLineRightEdge(int line) const {
  CKesComposite* c = m_doc ? m_doc->composite() : nullptr;
  int right = 0;
  for (LayoutItem* i = c ? c->readingHead() : nullptr; i; i = i->nextInReading)
    if (i->bandLine == line) right = std::max(right, i->right);
  return right;
}

// Moves all items of the line by the same distance. The first item is held back until the others
// are done, because the alignment is set on it alone, and only if no later item is untrimmed or
// word-wrapped. An empty line is left as it is.
void CBandView::ShiftBandLine(int line, int distance, int position) {
  CKesComposite* c = m_doc ? m_doc->composite() : nullptr;
  if (!c) return;
  LayoutItem* first = nullptr;
  bool oneRun = true;
  for (LayoutItem* i = c->readingHead(); i; i = i->nextInReading) {
    if (i->bandLine != line) continue;
    if (!first) {
      first = i;
      continue;
    }
    i->left += distance;
    i->right += distance;
    // The width is passed along, so that an item held back at a border keeps its size.
    m_doc->ClampItemX(i, i->right - i->left);
    if ((i->itemFlags & kItemUntrimmed) || wordWrapped(i)) oneRun = false;
  }
  if (!first) return;
  if (oneRun) m_doc->SetItemAlignment(first, position);
  first->left += distance;
  first->right += distance;
  m_doc->ClampItemX(first, first->right - first->left);
}

void CBandView::JustifyBandLines() {
  if (!m_doc || !m_doc->m_bReportLoaded) return;
  CKesDoc& d = *m_doc;
  // Centred is preset for the dialog; afterwards 0 means left, 1 centred and 2 right.
  d.justifyPosition = 1;
  d.m_justifyHelpTopic = kJustifyHelpTopic;
  const int last = d.lastBandLine();
  auto selected = [&d](int i) { return (d.bandLine(i).flags & kBandLineSelected) != 0; };
  bool any = false;
  for (int i = 0; i <= last && !any; ++i) any = selected(i);
  if (!any || RunJustifyDialog(d, 0) != 1) return;

  const int position = std::clamp(d.justifyPosition, 0, 2);
  // Records printed several across: a record line has one record's width.
  const PageRecordSettings& pr = d.reportFiles().m_pageRecord;
  // From 720ths of an inch to pixels: a record 1800 wide (2.5 inches), with 8 pixels a column and
  // pitch 10, gives 1800 * 8 * 10 / 720 = 200. Multiplied in 64 bits, since the product can
  // outgrow an int before the division.
  const int recordWidth = int(int64_t(d.PageMeasureTo720(d.RecordColumnWidth())) * d.ColumnWidthPixels() *
                              std::max(d.m_nPitch, 1) / 720);
  const int pageWidth = d.ColumnsToPixels(d.m_printableWidth);
  bool warned = false;
  for (int line = 0; line <= last; ++line) {
    if (!selected(line)) continue;
    const int b = BandLineLeftEdge(line);
    if (position == 0) {
      ShiftBandLine(line, -b, 0);
    } else {
      const int c = BandLineRightEdge(line);
      const int w = pr.recordColumnsLess1 != 0 && d.bandLine(line).kind == kBandRecord ? recordWidth : pageWidth;
      // A line wider than its room is left where it is and the others still move; the warning
      // comes once, however many lines are too wide.
      if (w < c - b) {
        if (!warned) d.messages().ShowWarning(resourceString(kStrFieldsWontFit));
        warned = true;
        continue;
      }
      // With width 600 and content from 40 to 240, centring shifts by (600 + 40 - 240) / 2 - 40 =
      // 160, so it stands from 200 to 400; right alignment shifts by 360, to end at 600. An odd
      // width is first rounded up to even.
      ShiftBandLine(line, position == 1 ? (w + w % 2 + b - c) / 2 - b : w - c, position);
    }
    d.UpdateViewsWithHint(103);
  }
  d.SetModifiedFlag(true);
  if (m_view && m_view->frame()) m_view->frame()->UpdateFormatBar();
}

}  // namespace kes
