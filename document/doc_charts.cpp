/*
** The document's chart operations a report read calls. No chart server
** is part of this system yet, so charts stay undrawn and their entries
** carry no chart object whose series could name fields.
*/
#include "document/kes_doc.h"
#include "model/band_line.h"

namespace kes {

int CKesDoc::LoadChartServer() { return 0; }

int CKesDoc::RefreshChartFieldRefs() {
  // Only a chart object holds series; an entry without one has no field
  // reference left unresolved.
  for (const auto& entry : m_charts)
    if (entry->chart) return 0;
  return 1;
}

int CKesDoc::ChartBandKind(const ChartEntry& chart) const { return m_bandLines[chart.bandLine].kind; }

// A chart in the title or a group header collects its points before the
// run.
bool CKesDoc::HasHeaderCharts() const {
  for (const auto& chart : m_charts) {
    const int kind = ChartBandKind(*chart);
    if (kind == kBandTitle || isGroupHeaderKind(kind)) return true;
  }
  return false;
}

}  // namespace kes
