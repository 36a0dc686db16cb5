/*
** The page look-ahead of the Xbase edition. After a record, when nothing
** else ends the page, the run asks whether the record together with the
** footers of the groups that close after it still fits: it first tries
** all footers at once, and when they do not fit it reads the next records
** until one of them prints or groups break, sums the footers of the
** levels that broke (all of them at the end of the data) and asks the
** page-fit test. Everything the reading changes is put back: the break
** state here, the read position, the fields and the totals through the
** host's record cache. While it reads, the group step tells the page side
** nothing.
*/
#include <algorithm>

#include "composite/composite.h"
#include "output/report_run.h"

namespace kes {

namespace {

constexpr int kBandTrailingShown = 1;

}  // namespace

int KesReportRun::FetchLookAheadRecord() {
  const int status = m_c.FetchRunRecord(false);
  if (status == 0 && m_endOfData == 0) return 0;
  if (m_endOfData != 0) return -1;
  if (status == kStatusNoMoreRecords) {
    m_endOfData = 1;
    return 1;
  }
  ReportEngineError(status);
  m_lookAheadShown = status;
  m_endOfData = -1;
  return -1;
}

int KesReportRun::LookAheadFooterSum(bool allLevels) {
  int sum = 0;
  for (int g = m_groups->levelsInUse() - 1; g >= 0; --g) {
    if (!allLevels && !m_groups->levelBroke(g)) continue;
    if (m_groups->host().groupSettings(g) & kGroupSwapFooter) return -1;
    const int h = MeasureBand(kBandGroupFooter1 + g, 1);
    if (h < 0) return -1;
    sum += h;
  }
  return sum;
}

int KesReportRun::LookAheadFitsPage() {
  if (!m_groups || m_pageEmpty || !m_host.RecordCacheOn() || m_recordFitHeight <= 0 || m_headerKeepHeight > 0)
    return 0;
  const int levels = m_groups->levelsInUse();
  // A footer kept apart from what precedes it ends the sums.
  auto keptApart = [this](int g) {
    return (m_groups->host().groupSettings(g) & kGroupSwapFooter) || BandHasFlaggedLine(kBandGroupFooter1 + g, 0);
  };
  // Every copy of the record stays with it.
  const int copies = std::clamp(GetRecordCopies(m_host.CopiesField()), 1, 999);
  int need = SumBandHeight(kBandRecord, kBandTrailingShown) + copies * m_recordFitHeight;
  if (m_groups->groupBroke()) {
    for (int g = levels - 1; g >= 0; --g) {
      if (!m_groups->levelBroke(g)) continue;
      if (keptApart(g)) break;
      need += std::max(MeasureBand(kBandGroupFooter1 + g, 1), 0);
    }
  }
  // Quick test: every footer after the record still fits.
  int all = 0;
  bool measured = true;
  for (int g = levels - 1; g >= 0 && measured; --g) {
    if (keptApart(g)) measured = false;
    else all += std::max(MeasureBand(kBandGroupFooter1 + g, 1), 0);
  }
  if (measured && !WouldOverflowPage(all + need, m_pageFooterHeight)) return 0;

  m_groups->SaveBreakState(&m_lookAheadBreaks);
  if (const int s = m_host.BeginRecordCache()) {
    ReportEngineError(s);
    return 0;
  }
  m_groups->setPageSide(nullptr);
  int answer = 0;
  m_endOfData = 0;
  while (m_endOfData == 0) {
    m_groups->ClearRecordBits();
    const int r = FetchLookAheadRecord();
    if (r < 0) break;
    if (r == 1 || m_groups->groupBroke()) {
      const int sum = LookAheadFooterSum(r == 1);
      if (sum > 0) answer = WouldOverflowPage(sum + need, m_pageFooterHeight);
      if (sum != 0 || r == 1) break;
    }
    // A record that prints ends the look-ahead; one that prints nothing is
    // passed over.
    if ((recordsAcross() ? m_recordFitHeight : MeasureBand(kBandRecord, 0)) > 0) break;
  }
  m_groups->setPageSide(this);
  m_groups->RestoreBreakState(m_lookAheadBreaks);
  if (const int s = m_host.EndRecordCache()) {
    ReportEngineError(s);
    return 0;
  }
  m_lookAheadAnswer = answer;
  return answer;
}

}  // namespace kes
