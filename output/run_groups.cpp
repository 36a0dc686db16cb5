/*
** The report run's group bands: after a break the footers of the broken
** levels print deepest first and their headers outermost first; the
** requests of the broken levels (Reset Page, Swap Footer, Swap Header)
** are kept for the page ends; Repeat Header prints a level's header
** again under each new page header; page-level totals end where a page
** will end. The breaks and totals themselves are GroupTotals'.
*/
#include <algorithm>

#include "expr/eval_context.h"
#include "output/report_run.h"

namespace kes {

// ---- Told by the group step ----

void KesReportRun::ClearBreakRequests() {
  m_resetPageRequest = m_newPageRequest = m_footerSwap = false;
  m_headerSwapState = m_headerSwapRequest = m_forcedBreak = false;
  m_headerKeepHeight = m_swappedFooterHeight = 0;
}

void KesReportRun::NoteBrokenLevel(int level, uint8_t settings) {
  // Page requests matter only where there are pages.
  if (m_settings.exporting && m_settings.exportType != 0 && m_settings.exportType != kExportRtf &&
      m_settings.exportType != kExportViewer)
    return;
  if (settings & (kGroupResetPage | kGroupSwapFooter | kGroupSwapHeader)) m_newPageRequest = true;
  if (settings & kGroupSwapFooter) {
    const int h = SumBandLineHeights(kBandGroupFooter1 + level, 1, 0);
    if (h > 0) m_swappedFooterHeight += h;
  }
  if (settings & kGroupSwapHeader) m_headerSwapRequest = true;
  if (settings & kGroupResetPage) m_resetPageRequest = true;
}

int KesReportRun::HeadersFitWithRecord(int* newPageLine) {
  *newPageLine = 0;
  int footers = 0;
  for (int g = 0; g < m_groups->levelsInUse(); ++g) {
    if (!m_groups->levelBroke(g)) continue;
    if (!(m_groups->host().groupSettings(g) & kGroupSwapHeader)) {
      if (BandHasFlaggedLine(kBandGroupHeader1 + g, 0)) return *newPageLine = 1;
      m_headerKeepHeight += std::max(MeasureBand(kBandGroupHeader1 + g, -1), 0);
    }
    if (m_recordsProcessed > 0 && m_swappedFooterHeight == 0) {
      if (BandHasFlaggedLine(kBandGroupFooter1 + g, 0)) return *newPageLine = 1;
      footers += std::max(MeasureBand(kBandGroupFooter1 + g, 1), 0);
    }
  }
  // The headers stay with the record's copies where those stay together.
  const int record = RecordCopiesFitHeight(GetRecordCopies(m_host.CopiesField()));
  return WouldOverflowPage(footers + m_headerKeepHeight + record, m_pageFooterHeight);
}

int KesReportRun::AfterRecordStep() {
  if (!m_groups) return 0;
  int keepFailed = 0, newPageLine = 0;
  const int type = m_settings.exportType;
  if (m_settings.exporting && type != 0 && type != kExportRtf && type != kExportHtml && type != kExportViewer) {
    if (!recordsAcross()) m_recordFitHeight = 0;
  } else {
    if (!recordsAcross()) m_recordFitHeight = m_settings.suppressRecordLines ? 0 : MeasureBand(kBandRecord, 0);
    keepFailed = HeadersFitWithRecord(&newPageLine);
  }
  (void)newPageLine;
  // The run reads ahead where nothing else ends the page: a record whose
  // group's footers would not fit after it starts the next page. (Where
  // the page ends, its totals close then, whatever asked for the end.)
  const bool ends = m_recordFitHeight < 0 || keepFailed || m_newPageRequest || m_swappedFooterHeight ||
                    m_newPageLinePending;
  if (!ends && LookAheadFitsPage() != 0) m_forcedBreak = true;
  return 0;
}

// ---- Footers and headers ----

int KesReportRun::PrintAfterGroupBreak(bool* newBurstFile) {
  if (!m_groups) return 0;
  const bool broke = m_groups->groupBroke();
  const bool burst = m_burst && newBurstFile;
  if (broke) {
    if (recordsAcross() && m_bufferedLines > 0) {
      bool bands = false;
      for (int g = 0; g < m_groups->levelsInUse() && !bands; ++g)
        bands = m_groups->levelBroke(g) && (SumBandLineHeights(kBandGroupHeader1 + g, 0, 1) > 0 ||
                                            SumBandLineHeights(kBandGroupFooter1 + g, 0, 1) > 0);
      if (bands && (EmitBufferedLines(0) == 0 || !PadRecordHeight())) return 1;
    }
    if ((burst ? PrintGroupFootersForExport() : PrintGroupFooters()) != 0) return 1;
    // The headers of a group that starts a new file go into that file.
    if (burst && breakStartsBurstFile()) {
      *newBurstFile = true;
      // The file's last page ends here, its footer showing the group that
      // ended: the values the record that opened the new group replaces.
      if (m_pageOpen && !m_pageEmpty) {
        makeLastRepetition();
        TurnPage(1);
        if (EndPage(1, 0) != 0 || !m_out.RunGoesOn()) return 1;
        AdvancePageCounters(1);
      }
      return 0;
    }
  }
  if (m_recordsProcessed > 0 && !m_newPageRequest && m_headerKeepHeight > 0 &&
      WouldOverflowPage(m_headerKeepHeight + RecordCopiesFitHeight(GetRecordCopies(m_host.CopiesField())),
                        m_pageFooterHeight) &&
      !BreakPage(0))
    return 1;
  if (broke && !m_headerSwapRequest && RunGroupHeaderPass(1) != 0) return 1;
  return 0;
}

bool KesReportRun::breakStartsBurstFile() {
  if (!m_burst || !m_groups) return false;
  int outermost = 0;
  while (outermost < m_groups->levelsInUse() && !m_groups->levelBroke(outermost)) ++outermost;
  return m_burst->BurstBreaks(outermost);
}

int KesReportRun::PrintGroupFooters() { return printGroupFooters(false); }

int KesReportRun::PrintGroupFootersForExport() { return printGroupFooters(true); }

int KesReportRun::printGroupFooters(bool forExport) {
  if (!m_groups) return 0;
  // Whether a swapped footer stands at this page's bottom already: a page
  // that ends before the next one keeps its page footer otherwise.
  bool swappedOnPage = m_footerSwap;
  for (int g = m_groups->levelsInUse() - 1; g >= 0; --g) {
    if (!m_groups->levelBroke(g)) continue;
    const uint8_t settings = m_groups->host().groupSettings(g);
    if (settings & kGroupSwapFooter) m_footerSwap = true;
    const int kind = kBandGroupFooter1 + g;
    const int h = MeasureBand(kind, 1);
    if (h != 0) {
      bool turned = false;
      const int atLeast = m_footerSwap ? h : MeasureBand(kind, 0);
      if (atLeast != 0 && h > 0 && WouldOverflowPage(h, m_footerSwap ? 0 : m_pageFooterHeight)) {
        m_breakDuringFooters = true;
        // Swapped footers still to print (this one, or an outer one after
        // it) stand at the next page's bottom too.
        const bool swapping = m_footerSwap || swappedOnPage;
        if (pageRepeatMode() && m_footerSwap) m_currentRepetition = m_settings.pageRepeat;
        m_footerSwap = swappedOnPage;
        // The page the footers go on to is a page of the same file, begun
        // as any page is (its page header, the headers it repeats).
        if (!breakPage(0, false)) return 1;
        swappedOnPage = false;
        m_breakDuringFooters = false;
        m_footerSwap = (settings & kGroupSwapFooter) || (swapping && SwappedFootersHeight(g) > 0);
        turned = true;
      }
      // A swapped footer ends its group's page at the bottom: a New Page
      // Line the group's last record ended with breaks nothing more.
      if (m_footerSwap) m_newPageLinePending = false;
      if (m_footerSwap && (m_swappedFooterHeight > 0 || turned)) {
        // The swapped footers end at the bottom of the page, of the next
        // page too where the records left no room for them.
        // Measured now, with the lines their conditions show.
        const int swapped = SwappedFootersHeight(g);
        int reserve = swapped > 0 ? swapped : m_swappedFooterHeight;
        // Where they do not all fit, this one stands at the bottom and the
        // rest go to the next page's.
        if (reserve > SpaceLeftOnPage(0)) reserve = h;
        if (m_out.CallDriverOrEndRun<kOrdSkip>(kRunDriverRefused, SpaceLeftOnPage(reserve),
                                               printable() ? 1 : 0)
                .present &&
            !m_out.RunGoesOn())
          return 1;
        m_swappedFooterHeight = 0;
      }
      const bool columnFooter = pageRepeatMode() && m_footerSwap;
      if (columnFooter) m_currentRepetition = 1;
      const int r = PrintBand(kind, 0);
      if (columnFooter) m_currentRepetition = m_settings.pageRepeat;
      if (r != 0) return 1;
      if (settings & kGroupSwapFooter) swappedOnPage = true;
    }
    ClearGroupItemMarks(g);
  }
  if (m_fetchStatus == 0 && m_newPageRequest) {
    // A group that starts a page starts a new page, not the next of its
    // Down-order columns.
    makeLastRepetition();
    // Only a page that begins a new burst file is left without its top:
    // the new file's start prints it.
    if (!breakPage(m_resetPageRequest ? 1 : 0, forExport && breakStartsBurstFile())) return 1;
  }
  return 0;
}

int KesReportRun::SwappedFootersHeight(int fromLevel) {
  // The footers of the broken levels from this one out to the outermost
  // swapped one print at the bottom, each up to its first New Page Line:
  // a footer between two swapped ones stands between them.
  int outermost = -1;
  for (int g = fromLevel; g >= 0; --g)
    if (m_groups->levelBroke(g) && (m_groups->host().groupSettings(g) & kGroupSwapFooter)) outermost = g;
  int sum = 0;
  for (int g = fromLevel; g >= outermost && outermost >= 0; --g) {
    if (!m_groups->levelBroke(g)) continue;
    const int kind = kBandGroupFooter1 + g;
    for (int i = 0; i <= m_host.lastBandLine() && i < kMaxBandLines; ++i) {
      const BandLine& b = m_host.bandLine(i);
      if (b.kind != kind || !IsBandLineShown(i)) continue;
      if (b.flags & kLineNewPage) break;
      sum += MeasureRunLine(i, 1, kind);
    }
  }
  return sum;
}

bool KesReportRun::AnyHeaderInProgress(int level) {
  for (int g = 0; g <= level; ++g)
    if (m_groups->host().groupRuntime(g) & kLevelHeaderPrinting) return true;
  return false;
}

bool KesReportRun::levelRepeatsHeader(int level) {
  const uint8_t settings = m_groups->host().groupSettings(level);
  const uint8_t runtime = m_groups->host().groupRuntime(level);
  if (!(settings & kGroupRepeatHeader) || (settings & kGroupSwapHeader) || (runtime & kLevelHeaderRepeated))
    return false;
  // A level that broke prints its header where its group begins: at this
  // page's top, or (the header kept with its group's first record) on
  // the page before. Only footers that go on to a new page bring back
  // the header of the group they close.
  // (A page that ends inside the group's first record, between its copies
  // or its lines, ends after the group began.)
  if ((runtime & kLevelBroke) && !m_breakDuringFooters && !m_recordPlaced) return false;
  return !AnyHeaderInProgress(level);
}

int KesReportRun::RunGroupHeaderPass(int which) {
  if (!m_groups) return 0;
  for (int g = 0; g < m_groups->levelsInUse(); ++g) {
    const bool broke = m_groups->levelBroke(g);
    // At a page top the swapped headers stand in for the page header:
    // the outer levels that repeat theirs come first, in level order.
    const bool repeats = (which == 2 || (which == kSwappedPageTop && !broke)) && levelRepeatsHeader(g);
    const bool chosen = which == 0 || ((which == 1 || which == kSwappedPageTop) && broke) || repeats;
    if (!chosen) continue;
    const int kind = kBandGroupHeader1 + g;
    const int h = MeasureBand(kind, 1);
    uint8_t& runtime = m_groups->host().groupRuntime(g);
    if (repeats) {
      runtime |= kLevelHeaderRepeated;
      if (m_breakDuringFooters) m_repeatKind = kind;
    } else if ((g > 0 || m_recordsProcessed > 0) && h > 0 && !m_headerSwapRequest &&
               WouldOverflowPage(h, m_pageFooterHeight) && !BreakPage(0)) {
      return 1;
    }
    // A header that breaks the page is not repeated inside itself.
    if (!(runtime & kLevelHeaderPrinting)) {
      runtime |= kLevelHeaderPrinting;
      const int r = PrintBand(kind, 0);
      m_groups->host().groupRuntime(g) &= uint8_t(~kLevelHeaderPrinting);
      if (r != 0) return 1;
    }
    if (repeats)
      m_repeatKind = 0;
    else
      m_headerSwapState = m_headerSwapRequest;
  }
  return 0;
}

// ---- Print Once ----

int KesReportRun::GroupLevelOfField(const FieldRecord* field) {
  if (!m_groups) return 0;
  EvalContext& ctx = m_groups->host().context();
  int index = field->isDuplicate() ? field->linkedField : ctx.IndexOfField(field);
  for (int g = 0; g < m_groups->levelsInUse(); ++g)
    if (index >= 0 && m_groups->host().groupField(g) == index) return g + 1;
  return 0;
}

bool KesReportRun::IsRepeatedGroupItem(LayoutItem* item, bool mark) {
  if (!m_groups || m_runMode == 1) return false;
  bool any = false;
  for (int g = 0; g < m_groups->levelsInUse() && !any; ++g)
    any = m_groups->host().groupSettings(g) & kGroupPrintOnce;
  if (!any) return false;
  const int level = GroupLevelOfField(static_cast<FieldRecord*>(item));
  if (level == 0 || !(m_groups->host().groupSettings(level - 1) & kGroupPrintOnce)) return false;
  if (item->outputState & kOutGroupMark) return true;
  if (mark) {
    item->outputState |= kOutGroupMark;
    m_groupMarksSet = true;
  }
  return false;
}

void KesReportRun::ClearGroupItemMarks(int level) {
  if (!m_groups || !m_groupMarksSet) return;
  for (LayoutItem* it = readingOrder(); it; it = it->nextInReading) {
    if (!(it->outputState & kOutGroupMark)) continue;
    const int itemLevel = GroupLevelOfField(static_cast<FieldRecord*>(it));
    if (level == -1 || itemLevel == level + 1) it->outputState &= ~kOutGroupMark;
  }
}

}  // namespace kes
