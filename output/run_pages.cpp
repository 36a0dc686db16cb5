/*
** The report run's pages: how much room is left, where a page ends, the
** page bottom (page footer, eject or preview) and the next page's top
** (page header, repeated group headers), the title and summary pages, the
** pad to a fixed record height, Down-order columns (each column one
** repetition of the page) and the measuring of bands before they print.
** All vertical amounts are in 1/720 inch.
*/
#include <algorithm>

#include "composite/composite.h"
#include "output/job_record.h"
#include "output/report_run.h"

namespace kes {

namespace {

bool keepsHeight(int kind) {
  return kind == kBandTitle || kind == kBandPageHeader || kind == kBandSummary || kind == kBandPageFooter;
}

}  // namespace

// ---- Room on the page ----

int KesReportRun::WouldOverflowPage(int needed, int reserve) {
  if (m_pageEmpty || noMargins()) return 0;
  DriverCall left = m_out.CallDriver<kOrdSpaceLeft>(m_settings.bottomMargin);
  if (!left.present) return 0;
  return left.result < needed + reserve ? 1 : 0;
}

int KesReportRun::RecordFitsOnPage() {
  if (recordsAcross() && m_bufferedLines > 0) return 0;
  return WouldOverflowPage(m_recordFitHeight, m_pageFooterHeight);
}

int KesReportRun::RecordCopiesFitHeight(int copies) {
  const int single = m_recordFitHeight;
  if (copies <= 1 || single <= 0 || recordsAcross()) return single;
  // The copies together: each but the last with its band's whole height,
  // padded to the record's fixed height where it has one (labels).
  int64_t each = std::max(MeasureBand(kBandRecord, 1), 0);
  if (const int fixed = m_settings.fixedRecordHeight; fixed > 0 && each > 0) each = (each + fixed - 1) / fixed * fixed;
  const int64_t together = int64_t(copies - 1) * each + single;
  // The room a page has below its header: this page's room left and what
  // it used since its header.
  const int32_t used = jobInt(m_out.JobData(), kJobCurrentY) - m_headerBottom;
  const int64_t room = int64_t(SpaceLeftOnPage(m_pageFooterHeight)) + std::max(used, 0);
  return together <= room ? int(together) : single;
}

int KesReportRun::SpaceLeftOnPage(int reserve) {
  DriverCall left = m_out.CallDriver<kOrdSpaceLeft>(m_settings.bottomMargin);
  if (!left.present) return 0;
  return std::max(left.result - reserve, 0);
}

// ---- Page ends ----

void KesReportRun::EvaluateForPhase(int pageNo) {
  m_pageNo = pageNo;
  m_host.EvaluatePageFields(pageNo);
}

void KesReportRun::AdvancePageCounters(int resetPageNumber) {
  if (pageRepeatMode() && !lastRepetition()) {
    ++m_currentRepetition;
  } else {
    m_currentRepetition = 1;
    ++m_reportPage;
    // The page ended: its totals start again for the records of the new
    // one, and a header repeated on it may be repeated on the next.
    if (m_groups) {
      m_groups->ResetReportTotals();
      for (int g = 0; g < m_groups->levelsInUse(); ++g)
        m_groups->host().groupRuntime(g) &= uint8_t(~kLevelHeaderRepeated);
    }
    m_placedOnPage = 0;
    m_pageLevelDone = false;
    EvaluateForPhase(resetPageNumber ? 1 : m_pageNo + 1);
    if (!m_settings.preview) PostProgress(1);
  }
  m_pageEmpty = true;
  m_newPageLinePending = false;
  ClearGroupItemMarks(-1);
}

void KesReportRun::PlaceRecord() {
  if (m_recordPlaced) return;
  m_recordPlaced = true;
  ++m_placedOnPage;
  if (m_groups) m_groups->PlacePageRecord();
}

void KesReportRun::ClosePageTotals() {
  if (m_pageLevelDone || !m_groups) return;
  m_pageLevelDone = true;
  if (m_placedOnPage > 0) {
    if (const int s = m_groups->host().EvaluateLevelFields(kLevelPage)) ReportEngineError(s);
  }
}

void KesReportRun::TurnPage(int bottom) {
  if (!m_out.RunGoesOn()) return;
  // Started lines and boxes are drawn to the page bottom.
  if (bottom && m_pendingLines) OutputLinesAndBoxesAt(0, -1, 0, 0);
  if (bottom && lastRepetition()) ClosePageTotals();
  if (bottom && m_footerSwap) {
    // A swapped group footer stands in for the page footer.
    m_footerSwap = false;
    return;
  }
  const int print = printable() ? 1 : 0;
  const int32_t currentY = jobInt(m_out.JobData(), kJobCurrentY);
  if (!bottom) {
    // A page the title began, or a later column of the page, goes on.
    if (!m_pageOpen &&
        m_out.CallDriverOrEndRun<kOrdNewPage>(kRunDriverRefused, noMargins() ? 0 : m_settings.topMargin, print)
                .present &&
        !m_out.RunGoesOn())
      return;
    m_pageOpen = true;
    if (m_currentRepetition <= 1 && printable()) m_host.UpdateRunProgress(m_reportPage);
    if (m_currentRepetition <= 1) {
      const bool swapPending = m_headerSwapRequest && !m_headerSwapState && !m_breakDuringFooters &&
                               !isGroupHeaderKind(m_bandPrinting);
      // A later column that the headers themselves begin (swapped headers
      // taller than the first column's room) starts at the page's top.
      m_headerBottom = jobInt(m_out.JobData(), kJobCurrentY);
      if (swapPending)
        RunGroupHeaderPass(m_fetchStatus == 0 ? kSwappedPageTop : 1);
      else
        PrintBand(kBandPageHeader, 0);
      m_headerBottom = jobInt(m_out.JobData(), kJobCurrentY);
      // Lines and boxes cut by the page end go on below the header.
      if (m_pendingLines && m_out.RunGoesOn()) OutputLinesAndBoxesAt(0, -1, 0xFFFF, 0);
    } else if (m_headerBottom != currentY) {
      m_out.CallDriverOrEndRun<kOrdSkip>(kRunDriverRefused, m_headerBottom - currentY, print);
    }
    m_breakKind = 0;
  } else {
    const int footer = MeasureBand(kBandPageFooter, 1);
    if (footer > 0 &&
        m_out.CallDriverOrEndRun<kOrdSkip>(kRunDriverRefused, noMargins() ? 0 : SpaceLeftOnPage(footer), print)
                .present &&
        !m_out.RunGoesOn())
      return;
    if (pageRepeatMode() && m_fetchStatus != 0 && RecordFitsOnPage()) m_currentRepetition = m_settings.pageRepeat;
    if (lastRepetition()) PrintBand(kBandPageFooter, 0);
  }
  m_footerSwap = false;
}

int KesReportRun::EndPage(int, int final) {
  if (!m_out.RunGoesOn()) return 1;
  const int print = printable() ? 1 : 0;
  if (pageRepeatMode() && !lastRepetition() && (m_fetchStatus == 0 || !final)) {
    // The next column starts at the top of the same page.
    const int32_t y = jobInt(m_out.JobData(), kJobCurrentY);
    m_out.CallDriverOrEndRun<kOrdSkip>(kRunDriverRefused, -y, print);
    return m_out.RunGoesOn() ? 0 : 1;
  }
  m_pageOpen = false;
  if (m_settings.preview) {
    m_host.WaitForPage(final || (m_runMode == 0 && m_reportPage >= m_settings.endPage));
    return 0;
  }
  if (m_out.m_jobResult >= 0 && !noMargins() && m_out.DriverEntry(kOrdEject)) {
    m_out.m_jobResult = m_out.CallDriver<kOrdEject>(m_runMode == 1 || m_runMode == 2 ? 1 : print).result;
    if (m_out.m_jobResult < 0 && m_out.m_jobResult != kRunCancelled) m_out.EndRun(kRunFailed);
  }
  return 0;
}

int KesReportRun::BreakPage(int resetPageNumber) { return breakPage(resetPageNumber, false); }

int KesReportRun::BreakPageForExport(int resetPageNumber) { return breakPage(resetPageNumber, true); }

int KesReportRun::breakPage(int resetPageNumber, bool forExport) {
  if (m_pageEmpty) return m_out.RunGoesOn() ? 1 : 0;
  // A row of records across is not left behind on the page.
  if (m_bufferedLines > 0 && EmitBufferedLines(0) == 0) return 0;
  TurnPage(1);
  if (EndPage(1, 0) != 0 || (m_reportPage >= m_settings.endPage && lastRepetition())) return 0;
  if (!m_out.RunGoesOn()) return 0;
  AdvancePageCounters(resetPageNumber);
  if (forExport && m_newPageRequest) return m_out.RunGoesOn() ? 1 : 0;
  TurnPage(0);
  if ((m_fetchStatus == 0 || m_breakDuringFooters) && RunGroupHeaderPass(2) != 0) return 0;
  return m_out.RunGoesOn() ? 1 : 0;
}

// ---- Title, summary and record pads ----

int KesReportRun::PrintTitleBand() {
  if (m_host.lastBandLine() < 0 || m_host.bandLine(0).kind != kBandTitle || !m_out.DriverEntry(kOrdNewPage))
    return 0;
  const int print = printable() ? 1 : 0;
  if (m_out.CallDriverOrEndRun<kOrdNewPage>(kRunDriverRefused, noMargins() ? 0 : m_settings.topMargin, print)
          .result == 0)
    return 1;
  // The title begins the first page; the page header follows it there.
  m_pageOpen = true;
  m_pageEmpty = true;
  const int r = PrintBand(kBandTitle, 0);
  if (m_resetPageRequest) EvaluateForPhase(1);
  return r;
}

int KesReportRun::PrintSummaryBand() {
  const int h = MeasureBand(kBandSummary, 1);
  m_breakDuringFooters = true;
  if (h != 0) {
    if (h > 0 && WouldOverflowPage(h, m_settings.headersInSummary ? m_pageFooterHeight : 0) &&
        StartSummaryPage(kBandSummary, 1) != 0)
      return 1;
    if (PrintBand(kBandSummary, 0) != 0) return 1;
  }
  if (h == 0 || m_settings.headersInSummary) {
    // The report's last page bottom ends the page's columns: its page
    // footer prints though the last column is not full.
    makeLastRepetition();
    TurnPage(1);
  }
  return 0;
}

int KesReportRun::StartSummaryPage(int kind, int asSummary) {
  makeLastRepetition();
  const bool summary = kind == kBandSummary;
  if (summary && (asSummary || m_settings.headersInSummary)) TurnPage(1);
  if (EndPage(1, 0) != 0 || m_reportPage >= m_settings.endPage) return 1;
  AdvancePageCounters(0);
  if (summary && m_settings.headersInSummary) {
    TurnPage(0);
  } else {
    const int print = printable() ? 1 : 0;
    if (m_out.CallDriverOrEndRun<kOrdNewPage>(kRunDriverRefused, noMargins() ? 0 : m_settings.topMargin, print)
                .present &&
        !m_out.RunGoesOn())
      return 1;
    m_pageOpen = true;
  }
  return m_out.RunGoesOn() ? 0 : 1;
}

int KesReportRun::PadRecordHeight() {
  const int32_t fixed = m_settings.fixedRecordHeight, used = m_recordHeightUsed;
  if (fixed > 0 && used > 0 && used != fixed && m_out.DriverEntry(kOrdSkip)) {
    int32_t distance = used > fixed ? fixed - used % fixed : fixed - used;
    distance = std::min(distance, SpaceLeftOnPage(m_pageFooterHeight));
    if (m_out.CallDriverOrEndRun<kOrdSkip>(kRunDriverRefused, distance, printable() ? 1 : 0).result == 0) return 0;
  }
  m_recordHeightUsed = 0;
  return 1;
}

// ---- Measuring ----

bool KesReportRun::HasItemOfKind(int line) const {
  return !eachItemOfLine(line, [](const LayoutItem*) { return false; });
}

bool KesReportRun::BandHasFlaggedLine(int kind, int includeHidden) {
  for (int i = 0; i <= m_host.lastBandLine() && i < kMaxBandLines; ++i) {
    const BandLine& b = m_host.bandLine(i);
    if (b.kind == kind && (b.flags & kLineNewPage) && (includeHidden || IsBandLineShown(i))) return true;
  }
  return false;
}

int KesReportRun::BandLineHeight(int line) {
  int h = ExplicitLineHeight(line, 0);
  if (h) return h;
  eachItemOfLine(line, [&](const LayoutItem* it) {
    if (it->itemFlags & kItemAnyGraphic) return true;
    DriverCall r = m_out.CallDriver<kOrdLineHeight>(int32_t(it->typeface), int32_t(it->style), int32_t(it->pointSize),
                                                    int32_t(m_settings.storedMeasureFlag));
    if (r.present) h = std::max(h, int(r.result));
    return true;
  });
  return h ? h : defaultLineHeight();
}

int KesReportRun::SumBandLineHeights(int kind, int stopAtNewPage, int countOnly) {
  int sum = 0;
  for (int i = 0; i <= m_host.lastBandLine() && i < kMaxBandLines; ++i) {
    const BandLine& b = m_host.bandLine(i);
    if (b.kind != kind) continue;
    if (stopAtNewPage && (b.flags & kLineNewPage)) return sum ? sum : -1;
    sum += countOnly ? 1 : BandLineHeight(i);
  }
  return sum;
}

int KesReportRun::MeasureRunLine(int line, int countEmpty, int kind) {
  const bool keeps = keepsHeight(kind) || !m_settings.compressLines;
  bool holdsItems = false, prints = false, holdsText = false;
  int fontHeight = 0;
  bool refused = false;
  eachItemOfLine(line, [&](LayoutItem* it) {
    holdsItems = true;
    if (it->itemFlags & kItemAnyGraphic) {
      prints = true;
      return true;
    }
    holdsText = true;
    DriverCall r = m_out.CallDriver<kOrdLineHeight>(int32_t(it->typeface), int32_t(it->style), int32_t(it->pointSize),
                                                    int32_t(m_settings.storedMeasureFlag));
    int itemHeight = r.present ? int(r.result) : 0;
    if ((it->itemFlags & kItemField) && it->shape == LayoutItem::Shape::Field) {
      auto* f = static_cast<FieldRecord*>(it);
      const uint8_t* bandValue = GetFieldValueForBand(f, kind);
      const uint8_t state = ShownValueState(*f, bandValue);
      const uint8_t* value = m_c.MemoWindowOf(f, bandValue);
      if (value && (state & 7) == 0 && f->printsAsMemo() &&
          m_c.FillRunMemoWindow(f, const_cast<uint8_t*>(value)) != 0) {
        m_out.EndRun(kRunDriverRefused);
        refused = true;
        return false;
      }
      // A wrapped field is as tall as its first line's run (height plus
      // descent); its wrap position is left as the band will find it.
      if (value && (state & 7) == 0 && IsWrappedField(it)) {
        const int32_t savedPos = f->wrapPos;
        f->wrapPos = 0;
        const int n = WrapFieldLine(m_item, f, nullptr, kind, WrappedTextLength(f, value), line, nullptr, 0);
        f->wrapPos = savedPos;
        if (n > 0) {
          const uint32_t m = uint32_t(
              m_out.CallDriver<kOrdMeasureRun>(m_item, int32_t(n), int32_t(!m_settings.storedMeasureFlag)).result);
          itemHeight = int(m & 0xFFFF) + int(m >> 16);
          prints = true;
        }
      } else if (!prints && !keeps && value) {
        // Bands are measured between lines: the line builder's work room is free.
        if (m_format.FormatFieldValue(f, m_item, value, it->left, kFormatBand, &m_suffix) > 0) prints = true;
        m_suffix.clear();
      }
      fontHeight = std::max(fontHeight, itemHeight);
      if (keeps) prints = true;
      return true;
    }
    fontHeight = std::max(fontHeight, itemHeight);
    if (prints || keeps) {
      prints = true;
      return true;
    }
    const std::string& text = static_cast<TextItem*>(it)->text;
    const uint8_t fill = m_out.m_pJobRecord ? uint8_t(m_out.m_pJobRecord->get(kJobFillChar)) : ' ';
    size_t end = text.size();
    while (end > 0 && uint8_t(text[end - 1]) == fill) --end;
    if ((it->style & 0x0C) || end > 0) prints = true;
    return true;
  });
  if (refused) return 0;
  if ((!holdsItems && !countEmpty) || (holdsItems && !prints && !keeps)) return 0;
  return ExplicitLineHeight(line, holdsText && fontHeight ? fontHeight : defaultLineHeight());
}

int KesReportRun::MeasureBand(int kind, int mode) {
  // A record band with a wrapped field that must stay together is
  // measured by laying it out without output.
  if (kind == kBandRecord && !m_settings.breakRecordAcrossPages && m_wrappedOnRecord &&
      !BandHasFlaggedLine(kBandRecord, 0)) {
    const int space = SpaceLeftOnPage(m_pageFooterHeight);
    if (space > 0) {
      m_measuredSum = m_trailingBlank = 0;
      PrintBand(kBandRecord, space);
      return m_measuredSum - m_trailingBlank;
    }
  }
  const int last = std::min(m_host.lastBandLine(), kMaxBandLines - 1);
  int first = -1, end = -1;
  for (int i = 0; i <= last; ++i)
    if (m_host.bandLine(i).kind == kind) {
      if (first < 0) first = i;
      end = i;
    }
  if (first < 0) return 0;
  // Only the first shown line of a record band that may break across
  // pages must fit.
  if (kind == kBandRecord && mode == 0 && m_settings.breakRecordAcrossPages) {
    for (int i = first; i <= end; ++i)
      if (m_host.bandLine(i).kind == kind && IsBandLineShown(i)) {
        end = i;
        break;
      }
  }
  int sum = 0;
  bool newPage = false;
  for (int i = end; i >= first; --i) {
    const BandLine& b = m_host.bandLine(i);
    if (b.kind != kind || !IsBandLineShown(i, mode < 0)) continue;
    if (b.flags & kLineNewPage) {
      sum = 0;
      newPage = true;
      continue;
    }
    sum += MeasureRunLine(i, mode != 0 ? 1 : sum != 0, kind);
  }
  return sum == 0 && newPage ? -1 : sum;
}

int KesReportRun::SumBandHeight(int kind, int shownOnly) {
  int sum = 0;
  for (int i = std::min(m_host.lastBandLine(), kMaxBandLines - 1); i >= 0; --i) {
    const BandLine& b = m_host.bandLine(i);
    if (b.flags & kLineNewPage) continue;
    if (b.kind != kind) {
      if (sum) break;
      continue;
    }
    if (shownOnly && !IsBandLineShown(i)) continue;
    if (HasItemOfKind(i)) break;
    sum += ExplicitLineHeight(i, defaultLineHeight());
  }
  return sum;
}

int KesReportRun::FirstShownLineOfKind(int kind, int shownOnly) {
  for (int i = 0; i <= m_host.lastBandLine() && i < kMaxBandLines; ++i)
    if (m_host.bandLine(i).kind == kind && (!shownOnly || IsBandLineShown(i))) return i;
  return 0;
}

// ---- The line tests of band output ----

bool KesReportRun::HasShownFollowingLine(int line, int kind) {
  for (int i = std::max(line, 0); i <= m_host.lastBandLine() && i < kMaxBandLines; ++i) {
    const BandLine& b = m_host.bandLine(i);
    if (b.kind != kind || !m_linePrints[i]) continue;
    if ((b.flags & kLineNewPage) || MeasureRunLine(i, 1, kind) > 0) return true;
  }
  return false;
}

bool KesReportRun::FooterBlocksPage(int line, int kind) {
  if (!isGroupFooterKind(kind) || !m_groups) return false;
  const uint8_t settings = m_groups->host().groupSettings(kind - kBandGroupFooter1);
  return (settings & (kGroupResetPage | kGroupSwapHeader)) && !HasShownFollowingLine(line, kind);
}

bool KesReportRun::HasPendingFooter(int kind) {
  if (m_swappedFooterHeight != 0 || !m_groups || !isGroupFooterKind(kind)) return false;
  // Footers print deepest first: the outer levels' footers are still to come.
  for (int g = kind - kBandGroupFooter1 - 1; g >= 0; --g)
    if (g < m_groups->levelsInUse() && m_groups->levelBroke(g) && MeasureBand(kBandGroupFooter1 + g, 1) > 0)
      return true;
  return false;
}

}  // namespace kes
