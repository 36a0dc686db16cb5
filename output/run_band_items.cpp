// The run's items by band line and by band kind (see report_run.h): a
// report whose bands hold many items prints a band in the time of its own
// items, not of the whole layout's.
#include "output/report_run.h"

namespace kes {

// Counted by line and by kind, then placed: both lists keep the reading
// order.
void KesReportRun::indexBandItems() {
  BandItems& b = m_bandItems;
  b.lineAt.fill(0);
  b.kindAt.fill(0);
  for (LayoutItem* it = readingOrder(); it; it = it->nextInReading) {
    ++b.lineAt[size_t(it->bandLine) + 1];
    ++b.kindAt[size_t(m_host.bandLine(it->bandLine).kind) + 1];
  }
  for (size_t i = 1; i < b.lineAt.size(); ++i) b.lineAt[i] += b.lineAt[i - 1];
  for (size_t i = 1; i < b.kindAt.size(); ++i) b.kindAt[i] += b.kindAt[i - 1];
  b.byLine.resize(b.lineAt.back());
  b.byKind.resize(b.kindAt.back());
  auto lineNext = b.lineAt;
  auto kindNext = b.kindAt;
  for (LayoutItem* it = readingOrder(); it; it = it->nextInReading) {
    b.byLine[lineNext[it->bandLine]++] = it;
    b.byKind[kindNext[m_host.bandLine(it->bandLine).kind]++] = it;
  }
  b.valid = true;
}

KesReportRun::KindCursor KesReportRun::firstOfKind(int kind) const {
  KindCursor c;
  if (m_bandItems.valid) c.at = kind >= 0 && kind <= 255 ? m_bandItems.kindAt[size_t(kind)] : m_bandItems.kindAt.back();
  else c.item = readingOrder();
  return c;
}

LayoutItem* KesReportRun::nextOfKind(KindCursor& c, int kind) const {
  if (m_bandItems.valid) {
    const uint32_t end = kind >= 0 && kind <= 255 ? m_bandItems.kindAt[size_t(kind) + 1] : 0;
    return c.at < end ? m_bandItems.byKind[c.at++] : nullptr;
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
