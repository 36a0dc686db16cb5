// The run's items by band line and by band kind (see report_run.h): a
// report whose bands hold many items prints a band in the time of its own
// items, not of the whole layout's.
#include "output/report_run.h"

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
  b.valid = true;
}

KesReportRun::KindCursor KesReportRun::firstOfKind(int /*kind*/) const {
  KindCursor c;
  if (!m_bandItems.valid) c.item = readingOrder();
  return c;
}

LayoutItem* KesReportRun::nextOfKind(KindCursor& c, int kind) const {
  if (m_bandItems.valid) {
    const std::span<LayoutItem* const> items = kind >= 0 ? m_bandItems.byKind.at(size_t(kind)) : std::span<LayoutItem* const>();
    return c.at < items.size() ? items[c.at++] : nullptr;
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
