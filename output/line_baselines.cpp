/*
** A band line of set height places each text by its own baseline: the
** run carries ESC 10 with the baseline's height above the line's bottom,
** so items of different fonts and heights keep their places on the
** layout. A word-wrapped field on such a line prints its lines one below
** the other within the line, each with its own offset, as long as they
** end above the line's bottom; the rest of its text is cut.
*/
#include <algorithm>
#include <cstdint>

#include "output/escapes.h"
#include "output/report_run.h"

namespace kes {

namespace {

// The distance from one wrapped line of an item to the next, in layout
// pixels: the height of its screen font's line (at least one, so that a
// text always reaches the line's bottom).
int64_t wrapSpacing(const LayoutItem* item) {
  return std::max<int64_t>(item->lineHeight > 0 ? item->lineHeight : int64_t(item->bottom) - item->top + 1, 1);
}

}  // namespace

bool KesReportRun::AppendBaselineOffset(const LayoutItem* item, int wrappedLines) {
  const BandLine& b = m_host.bandLine(item->bandLine);
  if (b.heightMode == 0) return true;
  const int64_t offset = int64_t(b.bottom) + item->descent - item->bottom - wrappedLines * wrapSpacing(item);
  if (offset < 0) return true;
  return appendEscape(kEscBaseline, LayoutToScreenY(m_settings.units, int(std::min<int64_t>(offset, 0xFFFF))), -1, -1);
}

bool KesReportRun::WrappedTextFits(LayoutItem* item, int wrappedLines, int* continuing) {
  const BandLine& b = m_host.bandLine(item->bandLine);
  if (b.heightMode == 0) return false;
  if (item->bottom + (wrappedLines + 1) * wrapSpacing(item) <= b.bottom) return true;
  item->outputState |= kOutHandled;
  if (*continuing > 0) --*continuing;
  return false;
}

}  // namespace kes
