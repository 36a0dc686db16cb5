/*
** The report run's record counters while the composite reads its data:
** records read, records selected and group totals read, shown in the run
** status dialog's three lines. The read count is shown every tenth
** record; the selected count only when the read count is, so it lags
** behind until the final counts take in the rest. Each read polls the
** run's abort callback; once it answered stop, the latch keeps the
** answer until the counters are reset.
*/
#include <algorithm>
#include <cstdio>

#include "composite/composite.h"
#include "expr/app_expr.h"
#include "composite/run_abort.h"
#include "platform/edition.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr int kLabelRead = 217, kLabelSelected = 218, kLabelGroupTotals = 220;
constexpr int kStrLimited = 743;
constexpr int kStrChartingPass = 355;
constexpr int kHideLine = -1;
constexpr char kBlankCount[] = "          ";

// A count in the ten places of its text; one past ten digits shows as
// the largest that fits.
void formatCount(char (&text)[11], long n) {
  constexpr long kLargest = 9'999'999'999;
  std::snprintf(text, sizeof text, "%10ld", std::clamp(n, 0L, kLargest));
}

// The text without the blanks "%10ld" puts in front.
const char* shown(const char* text) { return skipBlanks(nullptr, text); }

}  // namespace

void CKesComposite::showStatus(int label1, int label2, int label3, const char* v1, const char* v2, const char* v3) {
  if (m_pfnUpdateStatusDialog && m_pHost) m_pfnUpdateStatusDialog(*m_pHost, 0, label1, label2, label3, v1, v2, v3);
}

void CKesComposite::ResetRunCounters() {
  ClearRunCounts();
  showStatus(kLabelRead, kLabelSelected, 0, "", "", nullptr);
}

void CKesComposite::ClearRunCounts() {
  m_abortLatch = false;
  m_groupTotalsRead = m_readShown = m_runSelected = m_selectedPending = 0;
  m_countRefresh = false;
  std::snprintf(m_readText, sizeof m_readText, "%s", kBlankCount);
  std::snprintf(m_selectedText, sizeof m_selectedText, "%s", kBlankCount);
  std::snprintf(m_groupTotalsText, sizeof m_groupTotalsText, "%s", kBlankCount);
}

void CKesComposite::ResetSelectedCount() {
  m_abortLatch = false;
  m_readShown = 0;
  std::snprintf(m_readText, sizeof m_readText, "%s", kBlankCount);
  showStatus(0, 0, 0, "", nullptr, nullptr);
}

void CKesComposite::CountSelectedRecord() {
  if (!m_countRefresh) {
    ++m_selectedPending;
    return;
  }
  m_runSelected += m_selectedPending;
  m_selectedPending = 0;
  formatCount(m_selectedText, m_runSelected);
  showStatus(0, 0, 0, nullptr, shown(m_selectedText), nullptr);
}

void CKesComposite::RefreshRunCounts() {
  const bool refresh = m_countRefresh;
  m_countRefresh = true;
  m_readShown = m_recordsRead;
  formatCount(m_readText, m_readShown);
  showStatus(0, 0, 0, shown(m_readText), nullptr, nullptr);
  CountSelectedRecord();
  m_countRefresh = refresh;
}

bool CKesComposite::ShowRecordsRead() {
  if (m_countRefresh || m_recordsRead - m_readShown > 9) RefreshRunCounts();
  if (m_abortLatch) return true;
  m_abortLatch = pollRunAbort() != 0;
  return m_abortLatch;
}

void CKesComposite::ResetGroupTotalsRead() {
  m_abortLatch = false;
  m_groupTotalsRead = 0;
  std::snprintf(m_groupTotalsText, sizeof m_groupTotalsText, "%s", kBlankCount);
  showStatus(0, 0, kLabelGroupTotals, nullptr, nullptr, "");
}

void CKesComposite::CountGroupTotalRead() {
  formatCount(m_groupTotalsText, ++m_groupTotalsRead);
  showStatus(0, 0, 0, nullptr, nullptr, shown(m_groupTotalsText));
}

// The line's value goes with its label: the dialog keeps a value it is
// not given.
void CKesComposite::HideGroupTotalsCount() { showStatus(0, 0, kHideLine, nullptr, nullptr, ""); }

void CKesComposite::ShowRunCounts() {
  showStatus(kLabelRead, kLabelSelected, 0, shown(m_readText), shown(m_selectedText), nullptr);
}

void CKesComposite::ShowChartingPass() {
  if (m_pfnUpdateStatusDialog && m_pHost)
    m_pfnUpdateStatusDialog(*m_pHost, kStrChartingPass, kLabelRead, kLabelSelected, 0, shown(m_readText),
                            shown(m_selectedText), nullptr);
}

void CKesComposite::ShowFinalCounts() {
  if (!m_pfnRunStatusText || !m_pHost) return;
  // The counts as the read ended: the display refreshes every tenth record
  // and counts a selected record at the next refresh, so the last records
  // read and selected are taken in here.
  if (m_recordsRead > m_readShown) {
    m_readShown = m_recordsRead;
    formatCount(m_readText, m_readShown);
  }
  if (m_selectedPending) {
    m_runSelected += m_selectedPending;
    m_selectedPending = 0;
    formatCount(m_selectedText, m_runSelected);
  }
  // Records the preparation did not read are read by the run: their
  // counts follow when it has read the last.
  const int prefix = !isXbase() && m_resultRowLimit != 0 ? kStrLimited : 0;
  m_runEndCountsPending = m_readShown == 0;
  if (m_runEndCountsPending) {
    if (prefix) m_pfnRunStatusText(*m_pHost, 0, 0, nullptr, nullptr, prefix);
    return;
  }
  m_pfnRunStatusText(*m_pHost, kLabelRead, kLabelSelected, shown(m_readText), shown(m_selectedText), prefix);
}

void CKesComposite::ShowRunEndCounts() {
  if (!m_runEndCountsPending || !m_pfnRunStatusText || !m_pHost) return;
  m_runEndCountsPending = false;
  formatCount(m_readText, m_recordsRead);
  formatCount(m_selectedText, m_recordsSelected);
  const int prefix = !isXbase() && m_resultRowLimit != 0 ? kStrLimited : 0;
  m_pfnRunStatusText(*m_pHost, kLabelRead, kLabelSelected, shown(m_readText), shown(m_selectedText), prefix);
}

}  // namespace kes
