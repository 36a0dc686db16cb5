/*
** The document's chart operations a report read calls. No chart server
** is part of this system yet, so charts stay undrawn and their entries
** carry no chart object whose series could name fields.
*/
#include "document/kes_doc.h"

namespace kes {

int CKesDoc::LoadChartServer() { return 0; }

int CKesDoc::RefreshChartFieldRefs() {
  // Only a chart object holds series; an entry without one has no field
  // reference left unresolved.
  for (const auto& entry : m_charts)
    if (entry->chart) return 0;
  return 1;
}

}  // namespace kes
