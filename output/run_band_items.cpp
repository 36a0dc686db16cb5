// The run's items by band line and by band kind (see report_run.h): a
// report whose bands hold many items prints a band in the time of its own
// items, not of the whole layout's.
#include "output/report_run.h"

#include <algorithm>

namespace kes {

// Both lists keep the reading order.
void KesReportRun::indexBandItems() {
  BandItems& b = m_bandItems;
  b.byLine.fill([this](auto&& emit) {
    for (LayoutItem* it = readingOrder(); it; it = it->nextInReading) emit(it->bandLine, it);
  });
  b.byKind.fill([this](auto&& emit) {
    for (LayoutItem* it = readingOrder(); it; it = it->nextInReading) emit(m_host.bandLine(it->bandLine).kind, it);
  });
  for (size_t kind = 0; kind < b.inLineOrder.size(); ++kind) {
    const std::span<LayoutItem* const> items = b.byKind.at(kind);
    b.inLineOrder[kind] = std::is_sorted(items.begin(), items.end(), [](const LayoutItem* x, const LayoutItem* y) {
      return x->bandLine < y->bandLine;
    });
  }
  b.openFrom.fill(0);
  b.valid = true;
}

size_t KesReportRun::openFromOfKind(int kind) {
  if (!walksOpenItems(kind)) return 0;
  const std::span<LayoutItem* const> items = m_bandItems.byKind.at(size_t(kind));
  uint32_t& from = m_bandItems.openFrom[size_t(kind)];
  while (from < items.size() && (items[from]->outputState & kOutFinished)) ++from;
  return from;
}

KesReportRun::KindCursor KesReportRun::firstOfKind(int kind) {
  KindCursor c;
  if (!m_bandItems.valid) c.item = readingOrder();
  else c.at = openFromOfKind(kind);
  return c;
}

LayoutItem* KesReportRun::nextOfKind(KindCursor& c, int kind) const {
  if (m_bandItems.valid) {
    const std::span<LayoutItem* const> items = kind >= 0 ? m_bandItems.byKind.at(size_t(kind)) : std::span<LayoutItem* const>();
    if (c.at >= items.size()) return nullptr;
    ++m_bandItemSteps;
    return items[c.at++];
  }
  for (LayoutItem* it = c.item; it; it = it->nextInReading) {
    if (m_host.bandLine(it->bandLine).kind != kind) continue;
    c.item = it->nextInReading;
    return it;
  }
  c.item = nullptr;
  return nullptr;
}

}  // namespace kes
