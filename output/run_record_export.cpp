/*
** The record export run: the report's data loop with the same group
** breaks and totals as a printed run, but instead of pages each printing
** of one chosen band becomes a record of the record driver (DBF,
** worksheet, CSV, SDF), the field items of its shown lines the record's
** values (a band of several lines is still one record a record).
**
** Values reach the driver as texts: CSV and SDF as the report formats
** them (numbers Fixed and dates in the locale's short form unless the
** settings keep the fields' own formats, memos gathered in full); DBF
** and worksheets in the plain form the drivers convert themselves (see
** output/record_job.h). A word-wrapped text goes whole to every type,
** not as the first line the band prints. A memo or wrapped text holds at
** most the longest text the program holds (8,000 characters, in any
** script, as ksq reads a column): a longer one is cut, and the run says
** so once, naming the first field it cut. The texts are built in buffers
** kept for the whole run, so records allocate nothing.
*/
#include <charconv>
#include <cstdio>
#include <cstring>

#include "composite/composite.h"
#include "composite/run_abort.h"
#include "expr/app_expr.h"
#include "expr/expr_engine.h"
#include "expr/value_model.h"
#include "model/value_header.h"
#include "output/report_run.h"
#include "platform/codepage.h"
#include "resources/message_format.h"

namespace kes {

namespace {

constexpr uint8_t kValueStateMask = 0x07;
// The characters of a memo or wrapped text an export writes: as many as
// any text the program holds.
constexpr size_t kTextLimit = size_t(kLongestString);
constexpr std::string_view kTextCut = "Field '%s' holds at most %d characters: longer texts were cut";

bool isTextDataType(int type) { return type == 6 || type == 7; }
bool isWorksheetType(int type) { return type >= 2 && type <= 4; }

}  // namespace

int KesReportRun::ExportRecords(RecordExportSink& sink, const RecordExportSettings& settings) {
  m_sink = &sink;
  m_export = settings;
  m_exportStopped = false;
  m_textCutField.clear();
  m_groups = m_host.groupRun();
  if (m_groups) m_groups->setPageSide(this);
  m_out.m_jobResult = 0;
  m_fetchStatus = 0;
  m_recordsProcessed = 0;
  m_outputProduced = 0;
  m_out.EndRun(kRunGoOn);
  int result = BeginReportRun() == 0 ? 1 : 0;
  if (result) {
    // The run mode of a report, without measuring bands: a record driver
    // has no fonts or lines, and records no pages to fit.
    m_runMode = 0;
    PrepareGraphicItems();
    m_pageNo = 9999;
    m_pageFooterHeight = 0;
    m_recordFitHeight = 0;
    m_wrappedOnRecord = false;
    result = exportPass();
  }
  if (m_groups) m_groups->setPageSide(nullptr);
  m_groups = nullptr;
  m_sink = nullptr;
  forgetBandItems();
  if (!result) return 0;
  if (runAbortRequested() && m_out.RunGoesOn()) {
    m_out.EndRun(kRunCancelled);
    return 0;
  }
  EndRunOnPendingFailure();
  if (!m_textCutField.empty())
    m_host.ShowRunWarning(formatMessageText(kTextCut, {m_textCutField, int(kTextLimit)}));
  if (m_out.RunGoesOn() && !m_outputProduced && !m_exportStopped) {
    m_host.ShowRunMessage(kStrNoRecordsFound, -1);
    return 0;
  }
  return m_out.RunGoesOn() ? 1 : 0;
}

int KesReportRun::exportPass() {
  m_copyNo = 1;
  m_reportPage = 1;
  m_currentRepetition = 1;
  m_bandPrinting = 0;
  m_breakKind = 0;
  m_recordPrinted = false;
  m_breakDuringFooters = false;
  m_pageEmpty = true;
  m_noRecords = 0;
  m_stop = false;
  if (int status = m_host.StartPass(1, false)) {
    ReportEngineError(status);
    m_out.EndRun(kRunFailed);
    return 0;
  }
  ClearGroupItemMarks(-1);
  if (m_groups) m_groups->ResetRunGroupState();
  PostRunProgress(1);
  PostProgress(0);

  const int band = m_export.band;
  const bool header = isGroupHeaderKind(band);
  const bool footer = isGroupFooterKind(band);
  int fetch = m_settings.hasMasterTable ? m_c.FetchRunRecord(true) : kStatusNoMoreRecords;
  m_fetchStatus = fetch;
  if (fetch == 0) {
    if (!m_host.PrepareExportFile()) {
      m_out.EndRun(kRunFailed);
      return 0;
    }
    SavePreviousValues();
    if (band == kBandTitle && firstLineOfKind(kBandTitle) >= 0 && exportBandLines(kBandTitle) != 0) return 1;
    if (header && exportBandLines(band) != 0) return 1;
    if (m_exportStopped) return 1;
  }

  while (fetch == 0 && m_out.RunGoesOn()) {
    if (m_recordsProcessed > 0) {
      fetch = m_c.FetchRunRecord(false);
      m_fetchStatus = fetch;
      if (fetch != 0) break;
    }
    if (m_groups && m_groups->groupBroke()) {
      for (int g = m_groups->levelsInUse() - 1; g >= 0; --g) {
        if (!m_groups->levelBroke(g)) continue;
        if (footer && band == kBandGroupFooter1 + g && exportBandLines(band) != 0) return 1;
        ClearGroupItemMarks(g);
      }
      for (int g = 0; g < m_groups->levelsInUse(); ++g)
        if (m_groups->levelBroke(g) && header && band == kBandGroupHeader1 + g && exportBandLines(band) != 0)
          return 1;
    }
    if (m_exportStopped) return 1;
    m_recordHeightUsed = 0;
    if (band == kBandRecord && exportBandLines(kBandRecord) != 0) return 1;
    if (m_exportStopped) return 1;
    ++m_recordsProcessed;
    if (m_groups) m_groups->ClearRecordBits();
    SavePreviousValues();
    PostProgress(0);
  }
  if (!m_out.RunGoesOn()) return 0;
  if (fetch != kStatusNoMoreRecords) {
    ReportEngineError(fetch);
    m_out.EndRun(kRunFailed);
    return 0;
  }
  if (m_recordsProcessed == 0) return 1;
  PostProgress(1);
  m_headerSwapRequest = m_newPageRequest = false;
  m_swappedFooterHeight = 0;
  if (m_groups) {
    if (int s = m_groups->FinishAllTotals()) ReportEngineError(s);
    for (int g = 0; g < m_groups->levelsInUse(); ++g)
      if (m_groups->host().groupSettings(g) & kGroupResetPage) m_resetPageRequest = true;
    if (footer) {
      for (int g = m_groups->levelsInUse() - 1; g >= 0; --g) {
        if (band == kBandGroupFooter1 + g && exportBandLines(band) != 0) return 1;
        ClearGroupItemMarks(g);
      }
    }
  }
  if (band == kBandSummary) exportBandLines(kBandSummary);
  return 1;
}

int KesReportRun::exportBandLines(int kind) {
  const int first = firstLineOfKind(kind);
  if (first < 0) return m_out.m_RunState == kRunGoOn ? 0 : m_out.m_RunState;
  const int last = std::min(m_host.lastBandLine(), kMaxBandLines - 1);
  int end = first;
  for (; end <= last && m_host.bandLine(end).kind == kind; ++end) m_linePrints[end] = IsBandLineShown(end);
  eachItemOfKind(kind, [&](LayoutItem* it) {
    it->outputState = (it->outputState & kOutGroupMark) | (m_linePrints[it->bandLine] ? 0u : uint32_t(kOutFinished));
    it->wrapPos = 0;
    return true;
  });
  reopenKind(kind);
  m_bandPrinting = kind;
  // One printing of the band is one record: the fields of its shown lines
  // together (by line), or every field of the report once.
  bool begun = false;
  for (int line = first; line < end && m_out.RunGoesOn() && !m_exportStopped; ++line) {
    if (!m_linePrints[line]) continue;
    if (!begun || m_export.perLine) {
      if (!begun) m_sink->BeginRecord();
      begun = true;
      if (exportRecordBand(line, kind, true) < 0) {
        m_out.EndRun(kRunFailed);
        break;
      }
    }
    // The line's items are done; a Print Once field stays marked.
    eachItemOfLine(line, [](LayoutItem* it) {
      it->outputState |= kOutFinished;
      return true;
    });
  }
  m_bandPrinting = 0;
  return m_out.RunGoesOn() ? 0 : m_out.m_RunState;
}

int KesReportRun::exportRecordBand(int line, int kind, bool withState) {
  RecordExportSink& sink = *m_sink;
  int count = 0;
  for (LayoutItem* it = readingOrder(); it; it = it->nextInReading) {
    if (m_export.perLine) {
      if (m_host.bandLine(it->bandLine).kind != kind || it->bandLine < line) continue;
      if (it->bandLine > line) break;
    }
    if (!(it->itemFlags & kItemField) || it->shape != LayoutItem::Shape::Field) continue;
    if (IsRepeatedGroupItem(it, true)) continue;
    auto* f = static_cast<FieldRecord*>(it);
    const uint8_t* value = GetFieldValueForBand(f, kind);
    const uint8_t raw = value ? uint8_t(ShownValueState(*f, value) & kValueStateMask) : uint8_t(1);
    const int32_t state = isWorksheetType(m_export.type) && raw == 2 ? 2 : raw ? 1 : 0;
    const char* text = exportValueText(f, const_cast<uint8_t*>(value), state);
    if (!text) return -1;
    const int32_t status = sink.PutField(*it, text, f->name.c_str(), state, withState);
    ++count;
    m_outputProduced = 1;
    if (status == RecordExportSink::kRecordStop) {
      m_exportStopped = true;
      return count;
    }
    if (status == RecordExportSink::kRecordError) {
      sink.ShowWriteError();
      m_out.EndRun(kRunFailed);
      return count;
    }
  }
  return count;
}

const char* KesReportRun::exportValueText(FieldRecord* f, const uint8_t* value, int32_t state) {
  if (!value || state != 0) return "";
  const uint32_t type = f->type();
  // A text the band wraps prints whole, and is handed whole to every
  // record type (a fixed-width file or a DBF column still cuts it to its
  // column, between characters).
  const bool wrappedText = type == 0 && IsWrappedField(f);
  if ((wrappedText && f->printsAsMemo()) || ((type & kKindMemo) && isTextDataType(m_export.type))) {
    // Through the field's window, as a band reads it.
    if (!collectMemoText(f, m_c.MemoWindowOf(f, value))) return nullptr;
    return m_exportText.c_str();
  }
  if (wrappedText) {
    m_exportText.assign(reinterpret_cast<const char*>(value), size_t(WrappedTextLength(f, value)));
    keepTextLimit(*f, false);
    return m_exportText.c_str();
  }
  if (!isTextDataType(m_export.type)) {
    if (type & kKindMemo) return "";
    if (type == 0) {
      const int n = m_format.FormatFieldValue(f, m_item, value, -1, kFormatExport, nullptr);
      m_exportText.assign(reinterpret_cast<const char*>(m_item), size_t(std::max(n, 0)));
      return m_exportText.c_str();
    }
    return plainValueText(f, value);
  }
  // Numbers Fixed, dates in the locale's short form and times in its
  // time form, for this call only.
  const uint32_t format = f->format, format2 = f->format2;
  if ((type & kKindNumeric) && !m_export.keepNumberFormats) f->format = (f->format & ~kNumCodeMask) | kNumFixed;
  if ((type & (kKindDate | kKindDateTime | kKindTime)) && !m_export.keepDateFormats) {
    if (type & (kKindDate | kKindDateTime)) f->format = (f->format & ~kDateCodeMask) | kDateCodeShortPicture;
    if (type & (kKindTime | kKindDateTime)) f->format2 = (f->format2 & ~(kTimeOwnFlags | kTimeByLocale)) | kTimeByLocale;
  }
  const int n = m_format.FormatFieldValue(f, m_item, value, -1, kFormatExport, nullptr);
  f->format = format;
  f->format2 = format2;
  m_exportText.assign(reinterpret_cast<const char*>(m_item), size_t(std::max(n, 0)));
  return m_exportText.c_str();
}

const char* KesReportRun::plainValueText(const FieldRecord* f, const uint8_t* value) {
  char* out = m_plain;
  const uint32_t type = f->type();
  if (type & kKindLogical) {
    out[0] = value[0] ? 'T' : 'F';
    out[1] = 0;
    return out;
  }
  if (type & kKindNumeric) {
    const double x = loadDouble(value);
    if (KesAppExpr::IsNullNumber(x)) return "";
    auto r = std::to_chars(out, out + sizeof m_plain - 1, x);
    *r.ptr = 0;
    return out;
  }
  out[0] = 0;
  size_t at = 0;
  if (type & (kKindDate | kKindDateTime)) {
    const int32_t day = loadDay(value);
    if (day == kBlankDate) return "";
    DateRecord d;
    KesAppExpr::DayNumberToDate(day, &d);
    at = size_t(std::snprintf(out, sizeof m_plain, "%04d%02d%02d", d.year % 10000, d.month, d.day));
  }
  if (type & (kKindTime | kKindDateTime)) {
    const double t = loadDouble(value + 4);
    if (KesAppExpr::IsNullNumber(t) || KesAppExpr::IsPositiveInfinity(t)) return (type & kKindTime) ? "" : out;
    TimeRecord tr;
    KesAppExpr::SplitTimeValue(t, &tr);
    std::snprintf(out + at, sizeof m_plain - at, "%02d%02d%02d", tr.hour, tr.minute, tr.second);
  }
  return out;
}

bool KesReportRun::collectMemoText(FieldRecord* f, uint8_t* value) {
  m_exportText.clear();
  if (m_c.FillRunMemoWindow(f, value) != 0) return false;
  // The window's cells as its fill made them: a character and its style
  // leave room for one cell fewer, and a full window is no end of text.
  const int cell = CKesComposite::MemoCellBytes(*f);
  const int cells = cell == 2 ? kMemoCells - 1 : kMemoCells;
  auto memoByte = [cell](const uint8_t* window, int i) { return window[cell * i]; };
  // Window after window until the text ends or holds more than the
  // limit's characters; a kept letter's bytes may run on into the next
  // window.
  const size_t most = (kTextLimit + 1) * kLongestCp1252Char;
  bool ended = false;
  while (!ended && m_exportText.size() < most) {
    int i = 0;
    for (; i < cells; ++i) {
      const uint8_t ch = memoByte(value, i);
      if (ch == 0) break;
      m_exportText += char(ch);
    }
    ended = i < cells;
    if (ended) break;
    if (int status = m_c.MoveRunMemoWindow(f, value, cells)) {
      ReportEngineError(status);
      return false;
    }
    ended = memoByte(value, 0) == 0;
  }
  keepTextLimit(*f, !ended);
  return true;
}

void KesReportRun::keepTextLimit(const FieldRecord& f, bool more) {
  const size_t kept = cp1252BytesOfChars(m_exportText, kTextLimit);
  if (kept == m_exportText.size() && !more) return;
  m_exportText.resize(kept);
  if (m_textCutField.empty()) m_textCutField = f.name;
}

}  // namespace kes
