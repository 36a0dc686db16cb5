/*
** The report run's page output (see report_run.h).
*/
#include "output/report_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "expr/app_expr.h"
#include "expr/value_model.h"
#include "output/escapes.h"
#include "output/html_paths.h"
#include "output/item_alignment.h"
#include "output/job_record.h"
#include "composite/composite.h"
#include "composite/run_abort.h"
#include "platform/char_case.h"
#include "platform/edition.h"

namespace kes {

namespace {

constexpr int kMaxRunLength = 65534;
constexpr int kSparePerSegment = 12;
constexpr int kUnlimitedPasses = 30000;
constexpr int kItemsBetweenPolls = 256;  // items of one line taken between two abort polls

bool isPageFrameKind(int kind) {
  return kind == kBandTitle || kind == kBandPageHeader || kind == kBandSummary || kind == kBandPageFooter;
}

}  // namespace

void ShiftRunColumns(uint8_t* run, size_t length, int delta) {
  bool justifyOpen = false;
  for (size_t i = 0; i < length; ++i) {
    if (run[i] != kEsc) continue;
    if (i + 1 >= length) break;
    const uint8_t code = run[++i];
    if (code == kEsc) continue;  // a doubled 27 is text
    size_t skip = 0;
    switch (code) {
      case kEscMoveTo:
      case kEscRightEnd:
        if (i + 2 < length) {
          uint16_t x = uint16_t(run[i + 1] | run[i + 2] << 8);
          x = uint16_t(x + delta);
          run[i + 1] = uint8_t(x);
          run[i + 2] = uint8_t(x >> 8);
        }
        skip = 2;
        break;
      case kEscFont:
      case kEscColour: skip = 6; break;
      case kEscCentreEnd: skip = 4; break;
      case kEscBaseline: skip = 2; break;
      case kEscJustify:
        skip = justifyOpen ? 0 : 2;
        justifyOpen = !justifyOpen;
        break;
      default: break;
    }
    i += skip;
  }
}

KesReportRun::KesReportRun(KesDocOutput& output, ReportRunHost& host, CKesComposite& composite,
                           KesValueFormat& format, const KesDocPictures& pictures)
    : m_out(output), m_host(host), m_c(composite), m_format(format), m_pictures(pictures) {
  m_suffix.reserve(64);
  m_work.reserve(kItemTextSize);
}

// ---- The composite's answers ----

LayoutItem* KesReportRun::readingOrder() const { return m_c.readingHead(); }

bool KesReportRun::IsConditionTrue(int field, int kind) {
  FieldRecord* f = m_c.FieldByIndex(uint32_t(field));
  if (!f || !f->value) return true;
  return m_c.IsValueTrue(f, kind < 0 ? f->value : GetFieldValueForBand(f, kind));
}

void KesReportRun::SavePreviousValues() { m_c.SavePreviousValues(); }

void KesReportRun::EndRunOnPendingFailure() {
  if (!m_out.RunGoesOn()) return;
  if (const int status = m_c.PendingRunFailure()) {
    ReportEngineError(status);
    m_out.EndRun(kRunFailed);
  }
}

void KesReportRun::ReportEngineError(int status) {
  if (status != kStatusNoMoreRecords) m_c.ReportEngineError(status);
}

KesReportRun::~KesReportRun() {
  for (TextRunBuffer& b : m_runs) delete[] b.bytes;
  FreeLineBuffer();
}

// ---- Text runs ----

bool KesReportRun::appendRun(const uint8_t* bytes, size_t length) {
  TextRunBuffer& r = run();
  if (r.length + int(length) > kMaxRunLength) return true;  // a run stops before 65,535 bytes
  const int need = r.length + int(length) + int(m_suffix.size()) + kSparePerSegment;
  if (need > r.capacity) {
    auto* grown = new (std::nothrow) uint8_t[size_t(need)]();
    if (!grown) {
      m_host.ShowRunMessage(kStrNoMemory, -1);
      m_out.EndRun(kRunDriverRefused);
      return false;
    }
    if (r.length) std::memcpy(grown, r.bytes, size_t(r.length));
    delete[] r.bytes;
    r.bytes = grown;
    r.capacity = need;
  }
  std::memcpy(r.bytes + r.length, bytes, length);
  r.length += int(length);
  return true;
}

bool KesReportRun::appendEscape(int code, int a1, int a2, int a3) {
  uint8_t e[8];
  uint8_t* end = EscapeSequence(e, code, a1, a2, a3);
  return appendRun(e, size_t(end - e));
}

void KesReportRun::closeAlignGroup() {
  if (m_group == kEscRightBegin)
    appendEscape(kEscRightEnd, m_groupX, -1, -1);
  else if (m_group == kEscCentreBegin)
    appendEscape(kEscCentreEnd, m_groupX + m_groupWidth / 2, 0, -1);
  m_group = 0;
}

// ---- Band lines ----

int KesReportRun::firstLineOfKind(int kind) const {
  for (int i = 0; i <= m_host.lastBandLine() && i < kMaxBandLines; ++i)
    if (m_host.bandLine(i).kind == kind) return i;
  return -1;
}

bool KesReportRun::IsBandLineShown(int line, bool currentValues) {
  if (m_runMode == 1) return true;
  const BandLine& b = m_host.bandLine(line);
  if (bool(b.flags & kLineNoRecords) != bool(m_noRecords)) return false;
  // The byte after the flags names the scan file a line is tied to.
  if (isXbase() && b.options != 0 && !m_c.ScanGroupBit(b.options, currentValues || UsesCurrentScanState(b.kind)))
    return false;
  if (b.conditionField < 0) return true;
  return IsConditionTrue(b.conditionField, currentValues ? -1 : b.kind) != bool(b.flags & kLineInverted);
}

int KesReportRun::ExplicitLineHeight(int line, int fallback) const {
  const BandLine& b = m_host.bandLine(line);
  switch (b.heightMode) {
    case 1: return b.height;
    case 2: {
      const int unit = m_settings.metric ? kLineTenthsMm : kLineHundredthsInch;
      return std::max<int>(1, int(ConvertUnits(uint16_t(b.height), kLineTwips720, unit, false).value));
    }
    default: return fallback;
  }
}

bool KesReportRun::LineHasWrappedField(int line) const {
  return !eachItemOfLine(line, [](const LayoutItem* it) {
    return !((it->itemFlags & kItemField) && it->shape == LayoutItem::Shape::Field &&
             ((static_cast<const FieldRecord*>(it)->format >> 4) & 0xF) == (kTextWrapped >> 4));
  });
}

bool KesReportRun::PageFooterFollowsRecord() const {
  return m_bandPrinting == kBandRecord || isGroupHeaderKind(m_bandPrinting) || m_recordPrinted ||
         (m_breakKind != 0 && !isGroupFooterKind(m_breakKind));
}

bool KesReportRun::UsesCurrentScanState(int kind) const {
  if (kind == kBandRecord) return true;
  if (kind == kBandPageFooter && PageFooterFollowsRecord()) return true;
  return (isGroupHeaderKind(kind) || kind == kBandPageHeader) && !m_breakDuringFooters && kind != m_repeatKind;
}

const uint8_t* KesReportRun::GetFieldValueForBand(const FieldRecord* field, int kind) const {
  if (!field->previousValue || kind == kBandTitle || kind == kBandRecord) return field->value;
  // A page total holds the records placed on the page so far, whichever
  // record was read last.
  if ((kind == kBandPageFooter || kind == kBandPageHeader) && field->isTotal() && field->resetLevel == kLevelPage)
    return field->value;
  if (kind == kBandPageFooter) return PageFooterFollowsRecord() ? field->value : field->previousValue;
  if (isGroupHeaderKind(kind) || kind == kBandPageHeader)
    return m_breakDuringFooters ? field->previousValue : field->value;
  return field->previousValue;
}

// ---- Band line text ----

LayoutItem* KesReportRun::nextLineItem(KindCursor& from, int line, int kind, int* held) {
  // The item taken last is done: it may hold back the ones after it.
  if (m_lineItemTaken) noteHolder(m_lineItemTaken);
  m_lineItemTaken = nullptr;
  while (LayoutItem* it = nextOfKind(from, kind)) {
    if (it->bandLine > line) return nullptr;
    if ((it->outputState & kOutContinues) ||
        (!(it->outputState & (kOutFinished | kOutHandled)) && !IsItemHeldBelow(it, kind, held)))
      return m_lineItemTaken = it;
  }
  return nullptr;
}

int KesReportRun::testPatternText(FieldRecord* field) {
  // Numbers of the Currency and Comma formats show their picture; any
  // other field a row of one letter as wide as the field.
  const uint32_t code = field->format & kNumCodeMask;
  m_work.clear();
  if (field->type() == kKindNumeric && (code == kNumCurrency || code == kNumComma)) {
    m_pictures.BuildFieldPicture(*field, m_work, nullptr);
  } else {
    const int n = m_settings.pageRepeat ? m_currentRepetition - 1 : m_recordsInRow;
    m_work.assign(size_t(std::clamp(field->width, 0, kMaxValueChars)), char('A' + n % 26));
  }
  return int(m_work.size());
}

int KesReportRun::chartTag(int x) {
  ++m_chartCounter;
  char name[64];
  const std::string& folder = m_settings.htmlImageDir;
  std::snprintf(name, sizeof name, "Chart %08x %d.%s", hashChartPath(m_settings.htmlPage), m_chartCounter,
                m_settings.htmlImageType.empty() ? "png" : m_settings.htmlImageType.c_str());
  m_work = "<IMG SRC=\"";
  if (!folder.empty()) {
    m_work += folder;
    if (folder.back() != '\\' && folder.back() != '/') m_work += folder.find('/') != std::string::npos ? '/' : '\\';
  }
  m_work += name;
  m_work += "\">";
  return appendEscape(kEscMoveTo, x, -1, -1) ? 0 : -1;
}

int KesReportRun::BuildItemText(int measureLimit, int line, int kind, int* held, int* continuing, int* height) {
  *height = 0;
  run().length = 0;
  m_segments = 0;
  m_group = 0;
  m_curFont = m_curStyle = m_curSize = -1;
  m_curColour = 255;
  m_suffix.clear();
  int mode = 1;
  bool prevEmptyField = false, prevWrapped = false, lineOrBoxMet = false;
  const bool testPattern = m_runMode == 1;
  const uint8_t fill = m_out.m_pJobRecord ? uint8_t(m_out.m_pJobRecord->get(kJobFillChar)) : ' ';
  // The record column the line prints in (1/720 inch): added to each
  // item's edges as they are converted.
  int columnOffset = 0;
  if (m_settings.pageRepeat && (kind == kBandRecord || isGroupHeaderKind(kind) || isGroupFooterKind(kind) ||
                                kind == kBandSummary))
    columnOffset = (m_currentRepetition - 1) * m_settings.columnWidth;
  else if (kind == kBandRecord && recordsAcross())
    columnOffset = m_settings.columnWidth * m_recordsInRow;
  const RunUnits& units = m_settings.units;
  auto pageX = [&](int edge) { return ItemDeviceX(units, edge, columnOffset); };
  // Text that goes on below the band's last line stands on no line of the
  // band: the height of whatever line follows the band is not its own.
  const bool ofBand = m_host.bandLine(line).kind == kind;
  const bool lineSetHeight = ofBand && m_host.bandLine(line).heightMode != 0;
  auto lineHeight = [&](int fallback) { return ofBand ? ExplicitLineHeight(line, fallback) : fallback; };
  int prevDescent = 0;
  int wrappedLines = 0;  // lines of the item taken again printed on this line
  KindCursor cursor = firstOfKind(kind);
  collectHolders(line, kind);
  for (int taken = 1;; ++taken) {
    LayoutItem* item = nextLineItem(cursor, line, kind, held);
    if (!item) break;
    // A line of many items can be cancelled while it is built.
    if (taken % kItemsBetweenPolls == 0 && pollRunAbort()) {
      if (m_out.RunGoesOn()) m_out.EndRun(kRunCancelled);
      return -1;
    }
    const bool field = item->itemFlags & kItemField;
    const bool graphic = item->itemFlags & kItemAnyGraphic;
    const int x = pageX(item->left);
    const bool wrapped = !testPattern && IsWrappedField(item);
    const bool contiguous = !(item->itemFlags & kItemUntrimmed) && m_segments > 0 && !testPattern && !graphic &&
                            (!lineSetHeight || item->descent == prevDescent) && !prevWrapped && !wrapped;
    bool wrapContinues = false;
    if (!contiguous && m_segments > 0 && m_group) closeAlignGroup();
    if (m_segments > 0 && !m_suffix.empty())
      if (!appendRun(reinterpret_cast<const uint8_t*>(m_suffix.data()), m_suffix.size())) return -1;
    m_suffix.clear();

    const uint8_t* bytes = m_item;
    int length = 0;
    bool textValue = false;  // literal text, for the mode and the blank rule
    if (graphic) {
      const bool queue = !measureLimit && (!m_settings.exporting || m_settings.exportType == kExportHtml ||
                                           m_settings.exportType == kExportViewer) &&
                         printable();
      bool placeholder = false;
      if (queue) {
        item->outputState |= kOutPending;
        const bool html = m_settings.exporting && m_settings.exportType == kExportHtml;
        if (item->itemFlags & kItemPicture) {
          ++m_pendingPictures;
          if (lineSetHeight) *height = std::max(*height, lineHeight(0));
          if (html) m_work = "<img src=image>", placeholder = true;
        } else if (item->itemFlags & kItemOle) {
          ++m_pendingOle;
          *height = std::max(*height, lineHeight(0));
          if (html) m_work = "<img src=ole>", placeholder = true;
        } else if (item->itemFlags & kItemChart) {
          ++m_pendingCharts;
          *height = std::max(*height, lineHeight(0));
          if (html) {
            if (chartTag(x) < 0) return -1;
            placeholder = true;
          }
        } else {
          // A box started earlier, or one already sent with the row's first record, is counted.
          const bool started = item->shape == LayoutItem::Shape::Box && static_cast<BoxItem*>(item)->startY != 0;
          if (item->shape == LayoutItem::Shape::Box && !started && !(recordsAcross() && m_recordsInRow > 0))
            ++m_pendingLines;
          lineOrBoxMet = true;
        }
        if (placeholder && !(item->itemFlags & kItemChart) && !appendEscape(kEscMoveTo, x, -1, -1)) return -1;
      } else if ((item->itemFlags & (kItemPicture | kItemOle)) && lineSetHeight) {
        *height = std::max(*height, lineHeight(0));
      } else {
        lineOrBoxMet = lineOrBoxMet || (item->itemFlags & kItemLineOrBox);
      }
      item->outputState |= kOutHandled;
      if (item->outputState & kOutHeld) {
        item->outputState &= ~kOutHeld;
        if (*held > 0) --*held;
      }
      if (!placeholder) continue;
      bytes = reinterpret_cast<const uint8_t*>(m_work.data());
      length = int(m_work.size());
    } else if (field && !testPattern) {
      auto* f = static_cast<FieldRecord*>(item);
      const uint8_t* bandValue = GetFieldValueForBand(f, kind);
      const uint8_t state = ShownValueState(*f, bandValue);
      const uint8_t* value = m_c.MemoWindowOf(f, bandValue);
      if ((state & 7) == 0 && f->printsAsMemo() && !(item->outputState & kOutContinues) && value) {
        if (m_c.FillRunMemoWindow(f, const_cast<uint8_t*>(value)) != 0) {
          m_out.EndRun(kRunDriverRefused);
          return -1;
        }
      }
      if ((state & 7) == 0 && wrapped && !IsRepeatedGroupItem(item, !measureLimit)) {
        if (!(item->outputState & kOutContinues)) {
          ++*continuing;
          item->wrapPos = 0;
        }
        if (!AppendBaselineOffset(item, wrappedLines)) return -1;
        length = WrapFieldLine(m_item, f, continuing, kind, WrappedTextLength(f, value), line, held, 0);
        m_curFont = -1;
        m_curColour = 255;
        wrapContinues = (item->outputState & (kOutContinues | kOutHandled)) == kOutContinues;
      } else {
        if (!AppendBaselineOffset(item, 0)) return -1;
        length = IsRepeatedGroupItem(item, !measureLimit) ? 0
                                           : m_format.FormatFieldValue(f, m_item, value, contiguous ? -1 : x,
                                                                       kFormatBand, &m_suffix);
        m_curFont = f->typeface;
        m_curSize = f->pointSize;
        m_curColour = f->colour;
        m_curStyle = -1;
        if (length > 0 && !contiguous && m_item[0] == kEsc &&
            (m_item[1] == kEscRightBegin || m_item[1] == kEscCentreBegin)) {
          m_group = m_item[1];
          m_groupX = m_group == kEscRightBegin ? pageX(item->right) : x;
          m_groupWidth = pageX(item->right) - x;
        } else if (length > 0 && contiguous && m_group) {
          if (m_group == kEscRightBegin)
            m_groupX = pageX(item->right);
          else
            m_groupWidth = pageX(item->right) - m_groupX;
        }
        if (length == 0 && !contiguous) {
          if (!appendEscape(kEscMoveTo, x, -1, -1) || !appendEscape(kEscFont, f->typeface, 0, f->pointSize))
            return -1;
          m_curStyle = 0;
          ++m_segments;
        }
      }
    } else {
      // Literal text, or a field of the test pattern shown as text.
      if (!AppendBaselineOffset(item, 0)) return -1;
      if (!contiguous) {
        const int align = GetItemAttributeSlot(item);
        if (align == kAlignCentre) {
          m_group = kEscCentreBegin;
          m_groupX = x;
          m_groupWidth = pageX(item->right) - x;
          if (!appendEscape(kEscCentreBegin, 0, -1, -1)) return -1;
          run().length -= 2;  // the opening escape has no argument
        } else if (align == kAlignRight) {
          m_group = kEscRightBegin;
          m_groupX = pageX(item->right);
          if (!appendEscape(kEscRightBegin, 0, -1, -1)) return -1;
          run().length -= 2;
        } else if (!appendEscape(kEscMoveTo, x, -1, -1)) {
          return -1;
        }
      } else if (m_group == kEscRightBegin) {
        m_groupX = pageX(item->right);
      } else if (m_group == kEscCentreBegin) {
        m_groupWidth = pageX(item->right) - m_groupX;
      }
      const int style = item->style & 0x0F;
      if (item->typeface != m_curFont || style != m_curStyle || item->pointSize != m_curSize) {
        int32_t mapped = style;
        m_out.CallDriver<kOrdSelectFont>(item->typeface, &mapped);
        if (!appendEscape(kEscFont, item->typeface, mapped, item->pointSize)) return -1;
        m_curFont = item->typeface;
        m_curStyle = style;
        m_curSize = item->pointSize;
      }
      if (item->colour != m_curColour) {
        const uint32_t c = m_out.ColourOfTable(item->colour);
        if (!appendEscape(kEscColour, int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF))) return -1;
        m_curColour = item->colour;
      }
      std::string_view text;
      if (field) {
        testPatternText(static_cast<FieldRecord*>(item));
        text = m_work;
      } else {
        text = static_cast<TextItem*>(item)->text;
        textValue = true;
      }
      // The text with each byte 27 doubled, at most 254 characters.
      length = 0;
      const size_t cut = cp1252BytesOfChars(text, size_t(kMaxValueChars));
      for (size_t i = 0; i < cut; ++i) {
        m_item[length++] = uint8_t(text[i]);
        if (uint8_t(text[i]) == kEsc) m_item[length++] = kEsc;
      }
      bytes = m_item;
    }

    // A separating blank after an empty field disappears.
    const bool dropBlank = textValue && contiguous && length <= 1 && prevEmptyField &&
                           (length == 0 || m_item[0] == fill);
    if (length > 0 && !dropBlank) {
      if (!appendRun(bytes, size_t(length))) return -1;
      ++m_segments;
      *height = std::max(*height, lineHeight(0));
    }
    prevEmptyField = field && !testPattern && length == 0;
    int counted = length;
    if (textValue && !(item->style & 0x0C)) {
      while (counted > 0 && bytes[counted - 1] == fill) --counted;
    }
    mode = counted != 0 || mode == 2 ? 2 : 0;
    if (item->outputState & kOutHeld) {
      item->outputState &= ~kOutHeld;
      if (*held > 0) --*held;
    }
    if (!wrapContinues) item->outputState |= kOutHandled;
    prevDescent = item->descent;
    prevWrapped = wrapped;
    // Wrapped lines share a band line of set height while they fit in it.
    if (wrapContinues && WrappedTextFits(item, wrappedLines, continuing)) {
      takeAgain(cursor, item);
      ++wrappedLines;
    } else {
      wrappedLines = 0;
    }
  }
  if (m_segments > 0 && m_group) closeAlignGroup();
  if (m_segments > 0 && !m_suffix.empty()) {
    if (!appendRun(reinterpret_cast<const uint8_t*>(m_suffix.data()), m_suffix.size())) return -1;
    m_suffix.clear();
  }
  if (lineOrBoxMet && (m_segments == 0 || mode == 0) && *height == 0) {
    *height = lineHeight(120);
    mode = 2;
  } else if (m_pendingPictures || m_pendingCharts || m_pendingOle) {
    if (*height == 0) *height = lineHeight(120);
    mode = 2;
  }
  return mode;
}

// ---- Line placement ----

int KesReportRun::PlaceTextRun(uint8_t* run, int length, int measureLimit, int kind, int* pendingBlank,
                               int slot, int mode, int height, int line) {
  (void)slot;
  const bool savedBreakFlag = m_breakDuringFooters;
  int descent = 0;
  const bool present = m_out.DriverEntry(kOrdBeginLine) && m_out.DriverEntry(kOrdEndLine) &&
                       m_out.DriverEntry(kOrdMeasureRun) && m_out.DriverEntry(kOrdSkip);
  if (m_out.RunGoesOn() && present && !(mode == 1 && m_pageEmpty && m_breakKind != 0 && !isPageFrameKind(kind))) {
    const bool acrossLine = kind == kBandRecord && recordsAcross() && m_cells;
    // The page a record's last New Page Line ended goes before this line
    // (before a new row's first line, where records lie across).
    if (m_newPageLinePending && !measureLimit && !isPageFrameKind(kind) &&
        (!acrossLine || (m_recordsInRow == 0 && m_bufferedLines == 0)) && !BreakForNewPageLine(kind, false))
      return 1;
    // A line across keeps only a height given to it; the row's texts are
    // measured together when the row is emitted.
    const int given = height;
    if ((!acrossLine || measureLimit) && height == 0 && mode == 2 && run) {
      int32_t r = m_out.CallDriver<kOrdMeasureRun>(run, int32_t(length), int32_t(!m_settings.storedMeasureFlag))
                      .result;
      height = int16_t(r & 0xFFFF);
      descent = std::max(int(int16_t(uint32_t(r) >> 16)), 0);
    }
    if (height == 0) height = defaultLineHeight();
    if (measureLimit) {
      m_measuredSum += height + descent;
      if (mode == 0 || mode == 1)
        m_trailingBlank += height + descent;
      else
        m_trailingBlank = 0;
      return !m_pageEmpty && mode == 2 && m_measuredSum > measureLimit ? 1 : 0;
    }
    // A swapped group footer stands in for the page footer.
    const int reserve = m_footerSwap ? 0 : m_pageFooterHeight;
    if (m_runMode == 0 && !isPageFrameKind(kind) && WouldOverflowPage(height + descent, reserve)) {
      if (mode == 0 || mode == 1) return m_out.m_RunState;  // no break for a blank line
      m_breakDuringFooters = isGroupFooterKind(kind);
      m_breakKind = kind;
      const int repetition = m_currentRepetition;
      if (BreakPage(0) == 0) return 1;
      m_breakDuringFooters = savedBreakFlag;
      // The line was laid out for the column it did not fit in.
      if (pageRepeatMode() && run)
        ShiftRunColumns(run, size_t(length),
                        ItemDeviceX(m_settings.units, 0, (m_currentRepetition - 1) * m_settings.columnWidth) -
                            ItemDeviceX(m_settings.units, 0, (repetition - 1) * m_settings.columnWidth));
    }
    // A title or summary taller than the room left goes on over the next
    // page instead of running past this one's bottom.
    if (m_runMode == 0 && (kind == kBandTitle || kind == kBandSummary) &&
        WouldOverflowPage(height + descent, summaryReserve(kind)) && StartSummaryPage(kind, 0) != 0)
      return 1;
    if (kind == kBandRecord) PlaceRecord();
    const int print = printable() ? 1 : 0;
    uint8_t* job = m_out.JobData();
    if (m_settings.exporting && m_settings.exportType == kExportRtf && jobInt(job, kJobRtfBandKind) != kind) {
      setJobInt(job, kJobRtfPreviousBandKind, jobInt(job, kJobRtfBandKind));
      setJobInt(job, kJobRtfBandKind, kind);
    } else if (m_settings.exporting && m_settings.exportType == kExportHtml) {
      setJobInt(job, kJobHtmlPreviousBandKind, jobInt(job, kJobHtmlBandKind));
      setJobInt(job, kJobHtmlBandKind, kind);
      setJobInt(job, kJobHtmlBandLine, line);
    }
    if (acrossLine) {
      // The line waits in the row buffer until the row is full.
      if (slot >= m_stride && !GrowRowLines(slot + 1)) return 1;
      RowCell& c = cell(slot, rowColumn());
      c.height = uint16_t(std::max(int(c.height), std::min(given, 0xFFFF)));
      if (run && length > 0) {
        const int need = std::min(int(c.length) + length, kMaxRunLength);
        if (need > c.capacity) {
          auto* grown = new (std::nothrow) uint8_t[size_t(need)];
          if (!grown) {
            m_out.EndRun(kRunDriverRefused);
            return 1;
          }
          if (c.length) std::memcpy(grown, c.text, c.length);
          delete[] c.text;
          c.text = grown;
          c.capacity = need;
        }
        const int take = need - c.length;
        std::memcpy(c.text + c.length, run, size_t(take));
        c.length = uint16_t(need);
      }
      m_bufferedLines = std::max(m_bufferedLines, slot + 1);
      *pendingBlank = 0;
    } else if (mode == 2) {
      if (m_settings.exporting && m_settings.exportType == kExportRtf) height += descent;
      if (m_out.CallDriver<kOrdBeginLine>(height, print).result == 0) {
        // A refused line begin ends the run, and is told once.
        if (m_out.RunGoesOn()) m_host.ShowRunText(kNoMemoryForPrint);
        m_out.EndRun(kRunDriverRefused);
        return 1;
      }
      if (print && run && !OutputTextRun(run, length)) return 1;
      m_out.CallDriver<kOrdEndLine>(int32_t(uint16_t(descent)), print);
      if (kind == kBandRecord) m_recordHeightUsed += height + descent;
      *pendingBlank = 0;
    } else if (!(mode == 3 && kind == kBandRecord && m_pageEmpty)) {
      *pendingBlank += height;
      if (m_out.CallDriver<kOrdSkip>(height, print).result == 0) return 0;
      if (kind == kBandRecord) m_recordHeightUsed += height;
    }
    if (print) m_outputProduced = 1;
    if (kind != kBandPageHeader) m_pageEmpty = false;
  }
  if (pollRunAbort() && m_out.RunGoesOn()) m_out.EndRun(kRunCancelled);
  return m_out.m_RunState;
}

// ---- Band output ----

bool KesReportRun::printsAfter(int line, int end) const {
  for (int i = line + 1; i < end && i < kMaxBandLines; ++i)
    if (m_linePrints[i]) return true;
  return false;
}

bool KesReportRun::BreakForNewPageLine(int kind, bool inRow) {
  m_newPageLinePending = false;
  // The page ends with the record printed last: its page footer shows
  // that record (the row's own while a row of records goes on), the next
  // page's header the footers' record where footers or the summary come
  // first.
  const bool footers = m_breakDuringFooters;
  const int breakKind = m_breakKind, printing = m_bandPrinting;
  // A row emitted after the record at hand was read (at a group break, at
  // the end of the records) is the records before it: the page's bottom
  // and the next page's top show those, as after footers.
  const bool rowAtHand = inRow && m_rowAtHand;
  m_breakDuringFooters = isGroupFooterKind(kind) || kind == kBandSummary || (inRow && !rowAtHand);
  m_breakKind = m_bandPrinting = rowAtHand ? kBandRecord : 0;
  makeLastRepetition();
  const bool goesOn = BreakPage(0) != 0;
  m_breakDuringFooters = footers;
  m_breakKind = breakKind;
  m_bandPrinting = printing;
  return goesOn;
}

int KesReportRun::PrintBand(int kind, int measureLimit) {
  if (m_depth + 1 >= kBandDepth) return 1;
  ++m_depth;
  const int r = printBand(kind, measureLimit);
  --m_depth;
  return r;
}

int KesReportRun::recordFitHeight() {
  // The record band's height less its trailing lines without items.
  return SumBandLineHeights(kBandRecord, 0, 0) - (recordsAcross() ? 0 : SumBandHeight(kBandRecord, 0));
}

int KesReportRun::printBand(int kind, int measureLimit) {
  const int first = firstLineOfKind(kind);
  if (first < 0) return 0;
  const int last = std::min(m_host.lastBandLine(), kMaxBandLines - 1);
  int lines = 0;
  for (int i = first; i <= last && m_host.bandLine(i).kind == kind; ++i) ++lines;
  const bool acrossBand = kind == kBandRecord && recordsAcross() && m_cells;
  const uint8_t levelSettings = !m_groups                 ? 0
                                : isGroupHeaderKind(kind) ? m_groups->host().groupSettings(kind - kBandGroupHeader1)
                                : isGroupFooterKind(kind) ? m_groups->host().groupSettings(kind - kBandGroupFooter1)
                                                          : 0;
  const bool swapped = (isGroupHeaderKind(kind) && (levelSettings & kGroupSwapHeader)) ||
                       (isGroupFooterKind(kind) && (levelSettings & kGroupSwapFooter));
  const int allowed =
      kind == kBandPageHeader || kind == kBandPageFooter || swapped ? lines : kUnlimitedPasses;

  // The height of the band's trailing printing lines without items.
  bool shown[kMaxBandLines] = {};
  bool hasItem[kMaxBandLines] = {};
  if (m_bandItems.valid) {
    for (int i = 0; i < kMaxBandLines; ++i) hasItem[i] = !m_bandItems.byLine.empty(size_t(i));
  } else {
    for (LayoutItem* it = readingOrder(); it; it = it->nextInReading) hasItem[it->bandLine] = true;
  }
  for (int i = first; i < first + lines; ++i) m_linePrints[i] = shown[i] = IsBandLineShown(i);
  int trailing = 0;
  for (int i = first + lines - 1; i >= first; --i) {
    if (m_host.bandLine(i).flags & kLineNewPage) continue;
    if (!shown[i]) {
      if (trailing) break;
      continue;
    }
    if (hasItem[i]) break;
    trailing += ExplicitLineHeight(i, defaultLineHeight());
  }

  if (m_settings.preview) {
    int colour = !m_settings.bandColours ? 2
                 : !m_settings.pageRepeat ? 1
                 : m_settings.pageRepeat > 2 ? 2
                 : m_currentRepetition == 0 ? 3
                                            : 4;
    m_out.m_pJobRecord->set(kJobPreviewBandKind, kind);
    m_out.m_pJobRecord->set(kJobPreviewBandColour, colour);
  }
  // A band printed while another one's line waits to output its pictures,
  // charts and OLE objects (the page footer and header of the page break
  // that line made) leaves that band's counts of them as they were.
  struct KeptCounts {
    int &pictures, &charts, &ole;
    const int saved[3];
    ~KeptCounts() { pictures = saved[0], charts = saved[1], ole = saved[2]; }
  } kept{m_pendingPictures, m_pendingCharts, m_pendingOle, {m_pendingPictures, m_pendingCharts, m_pendingOle}};
  m_pendingPictures = m_pendingCharts = m_pendingOle = 0;
  eachItemOfKind(kind, [&](LayoutItem* it) {
    it->outputState = (it->outputState & kOutGroupMark) | (shown[it->bandLine] ? 0u : uint32_t(kOutFinished));
    it->holdCount = 0;
    return true;
  });
  reopenKind(kind);

  int pos = first, iteration = 0, slot = 0, held = 0, continuing = 0, pendingBlank = 0, placed = 0;
  int newPageLinesPassed = 0;  // by the record being placed in a row across
  int emptyIndex = 0;
  int emptyLines[kMaxBandLines];
  int emptyCount = 0;
  for (int i = first; i < first + lines; ++i)
    if (shown[i] && !hasItem[i]) emptyLines[emptyCount++] = i;
  // Text that still continues or waits prints on below the band's lines.
  while (m_out.RunGoesOn() && iteration < allowed && (pos <= last || continuing || held) &&
         (m_host.bandLine(pos).kind == kind || continuing || held)) {
    const BandLine& b = m_host.bandLine(pos);
    const bool ofBand = b.kind == kind;
    if (ofBand && !shown[pos]) {
      ++iteration;
      ++pos;
      continue;
    }
    // A New Page Line waits while text above it still continues, unless
    // the footer's level starts a new page anyway.
    const bool newPageLine = ofBand && (b.flags & kLineNewPage);
    const bool hold = newPageLine && (continuing || held) && !swapped && !FooterBlocksPage(pos + 1, kind);
    if (newPageLine && !continuing && !held && !(kind == kBandRecord && m_settings.fixedRecordHeight > 0)) {
      if (m_runMode == 1) return 1;
      if (measureLimit || swapped || kind == kBandPageHeader || kind == kBandPageFooter) {
        // The line prints nothing and breaks nothing.
      } else if (kind == kBandTitle || kind == kBandSummary) {
        const bool afterSummary = pos > 0 && m_host.bandLine(pos - 1).kind == kBandSummary;
        m_breakKind = kind;
        if (StartSummaryPage(kind, afterSummary ? 0 : 1) != 0) return 1;
      } else if (acrossBand && placed == 0) {
        // A New Page Line before the record's lines: a row begins a new
        // page (none on a page that holds nothing yet); the row's other
        // records follow on it.
        if (m_recordsInRow == 0 && m_bufferedLines == 0 && !BreakForNewPageLine(kind, false)) return 1;
      } else if (acrossBand) {
        // The row's page ends at this line once the row is out: the line
        // waits in the row as a page break, the record's lines after it
        // below it. The records beside it meet their own New Page Line
        // after as many lines as their wrapped texts take: the row breaks
        // once, below the longest.
        slot = RowPageBreak(slot, ++newPageLinesPassed);
        if (slot < 0) return 1;
      } else if (kind == kBandRecord && !printsAfter(pos, first + lines)) {
        // The record's last printing line: the page ends before whatever
        // prints next, and not at all after the report's last record.
        m_newPageLinePending = true;
      } else if (!FooterBlocksPage(pos + 1, kind)) {
        const bool follows = isGroupFooterKind(kind) && (HasShownFollowingLine(pos + 1, kind) || HasPendingFooter(kind));
        if (!(isGroupFooterKind(kind) && m_fetchStatus != 0 && !follows)) {
          if (kind != m_repeatKind) m_bandPrinting = kind;
          m_breakKind = kind;
          m_breakDuringFooters = (kind == m_repeatKind && m_repeatKind != 0) || follows;
          makeLastRepetition();
          const bool goesOn = BreakPage(0) != 0;
          m_breakDuringFooters = false;
          m_bandPrinting = 0;
          if (!goesOn) return 1;
        }
      }
      ++iteration;
      ++pos;
      continue;
    }
    // A page end that waits for this line (a New Page Line before it), or
    // a title or summary line past the page's room, turns the page before
    // the line is built: the line shows the new page's number.
    if (!measureLimit && ofBand && m_runMode == 0 && m_out.RunGoesOn()) {
      if (m_newPageLinePending && !isPageFrameKind(kind) &&
          (!acrossBand || (m_recordsInRow == 0 && m_bufferedLines == 0)) && !BreakForNewPageLine(kind, false))
        return 1;
      if (kind == kBandTitle || kind == kBandSummary) {
        const int h = MeasureRunLine(pos, 1, kind);
        if (h > 0 && WouldOverflowPage(h, summaryReserve(kind)) && StartSummaryPage(kind, 0) != 0) return 1;
      }
      // A record's later line past the page's room: its fields (a page
      // number, a group field printed once a page) take the new page.
      if (kind == kBandRecord && !acrossBand && !m_pageEmpty) {
        const int h = MeasureRunLine(pos, 0, kind);
        if (h > 0 && WouldOverflowPage(h, m_footerSwap ? 0 : m_pageFooterHeight)) {
          m_breakKind = kind;
          if (BreakPage(0) == 0) return 1;
        }
      }
    }
    int height = 0;
    const int lineStart = measureLimit ? 0 : m_out.CallDriver<kOrdCurrentY>().result;
    const int mode = BuildItemText(measureLimit, pos, kind, &held, &continuing, &height);
    if (mode < 0) break;
    const bool compress = m_settings.compressLines && !isPageFrameKind(kind) && mode == 0 &&
                          !(height && (m_pendingPictures || m_pendingCharts || m_pendingOle));
    if (!compress) {
      if (acrossBand && !measureLimit && (slot = RowSlotFor(slot, newPageLinesPassed)) < 0) return 1;
      if (mode == 1 && height == 0 && emptyIndex < emptyCount)
        height = ExplicitLineHeight(emptyLines[emptyIndex++], 0);
      const int r = PlaceTextRun(run().length ? run().bytes : nullptr, run().length, measureLimit, kind, &pendingBlank,
                                 slot++, mode, height, pos);
      ++placed;
      if (r != 0) return 1;
    }
    if (!measureLimit && !acrossBand) OutputGraphicsAt(kind, pos, lineStart);
    // What the line handled is finished: only items up to it were taken.
    eachOpenItemUpTo(kind, pos, [](LayoutItem* it) {
      if (it->outputState & kOutHandled)
        it->outputState = (it->outputState & (kOutPending | kOutGroupMark)) | kOutFinished;
    });
    ++iteration;
    if (!hold) pos = std::min(pos + 1, kMaxBandLines - 1);
  }
  if (measureLimit) return m_out.m_RunState;

  if (acrossBand && placed > 0) {
    // The row is emitted when it holds as many records as go across.
    if (++m_recordsInRow >= m_settings.across) {
      // The row's last record is the record at hand.
      m_rowAtHand = true;
      const int emitted = EmitBufferedLines(0);
      m_rowAtHand = false;
      if (emitted == 0) return 1;
    }
    if (placed > 0 && m_out.DriverEntry(kOrdEndBand) &&
        m_out.CallDriver<kOrdEndBand>(kind, printable() ? 1 : 0).result == 0)
      m_out.EndRun(kRunDriverRefused);
    return m_out.m_RunState;
  }
  if (m_settings.fixedRecordHeight == 0 && trailing > pendingBlank && (!m_pageEmpty || isPageFrameKind(kind)) &&
      m_out.RunGoesOn() &&
      iteration < allowed) {
    DriverCall left = m_out.CallDriver<kOrdSpaceLeft>(m_settings.bottomMargin);
    int space = left.present ? left.result - (kind == kBandPageFooter ? 0 : m_pageFooterHeight) : 0;
    if (space > 0 &&
        m_out.CallDriver<kOrdSkip>(std::min(space, trailing - pendingBlank), printable() ? 1 : 0).result == 0)
      m_out.EndRun(kRunDriverRefused);
  }
  if (placed > 0 && m_out.DriverEntry(kOrdEndBand) &&
      m_out.CallDriver<kOrdEndBand>(kind, printable() ? 1 : 0).result == 0)
    m_out.EndRun(kRunDriverRefused);
  return m_out.m_RunState;
}

// ---- Runs ----

int KesReportRun::GetRecordCopies(const FieldRecord* copiesField) const {
  if (!copiesField || !copiesField->value) return m_settings.recordCopies;
  const double v = loadDouble(copiesField->value);
  if (KesAppExpr::IsNullNumber(v) || !(v >= 2.0)) return 1;
  return v >= 2147483647.0 ? 2147483647 : int(std::floor(v));
}

int KesReportRun::BeginReportRun() {
  if (AllocateAcrossBuffer() != 0) return 1;
  for (LayoutItem* it = readingOrder(); it; it = it->nextInReading) it->outputState = 0;
  m_groupMarksSet = false;
  indexBandItems();
  return 0;
}

// ---- The row of records laid across ----

int KesReportRun::AllocateAcrossBuffer() {
  FreeLineBuffer();
  int lines = 0;
  for (int i = 0; i <= m_host.lastBandLine() && i < kMaxBandLines; ++i) lines += m_host.bandLine(i).kind == kBandRecord;
  if (!recordsAcross() || lines == 0) return 0;
  m_cells = new (std::nothrow) RowCell[size_t(m_settings.across) * size_t(lines)];
  if (!m_cells) {
    m_host.ShowRunMessage(kStrNoMemoryAcross, m_settings.across);
    return 1;
  }
  m_stride = lines;
  FreeLineBuffers();
  return 0;
}

bool KesReportRun::GrowRowLines(int lines) {
  // A record's wrapped text takes more lines than its band has: each
  // column's lines move to the taller buffer, which stays for later rows.
  lines = std::max(lines, m_stride * 2);
  auto* grown = new (std::nothrow) RowCell[size_t(m_settings.across) * size_t(lines)];
  if (!grown) {
    m_host.ShowRunMessage(kStrNoMemoryAcross, m_settings.across);
    m_out.EndRun(kRunDriverRefused);
    return false;
  }
  for (int c = 0; c < m_settings.across; ++c)
    for (int line = 0; line < m_stride; ++line) grown[line + lines * c] = cell(line, c);
  delete[] m_cells;
  m_cells = grown;
  m_stride = lines;
  return true;
}

bool KesReportRun::OpenRowLines(int line, int by, int column) {
  if (by <= 0 || column <= 0 || line >= m_bufferedLines) return true;
  const int lines = m_bufferedLines + by;
  if (lines > m_stride && !GrowRowLines(lines)) return false;
  // From the bottom up: each cell's place below is empty by then.
  for (int c = 0; c < column; ++c)
    for (int l = m_bufferedLines - 1; l >= line; --l) std::swap(cell(l, c), cell(l + by, c));
  m_bufferedLines = lines;
  return true;
}

int KesReportRun::RowPageBreak(int slot, int nth) {
  int at = -1;
  for (int l = 0, seen = 0; l < m_bufferedLines && at < 0; ++l)
    if ((cell(l, 0).flags & kCellPageBreak) && ++seen == nth) at = l;
  if (at >= 0 && slot <= at) return at + 1;
  if (at >= 0) {
    // The record's lines reach past the row's break: the lines of the
    // records before it, from the break on, move down below them.
    if (!OpenRowLines(at, slot - at, rowColumn())) return -1;
  } else {
    // A break the records before did not have comes below their lines.
    slot = std::max(slot, m_bufferedLines);
    if (slot >= m_stride && !GrowRowLines(slot + 1)) return -1;
  }
  cell(slot, 0).flags |= kCellHandedOver | kCellPageBreak;
  m_bufferedLines = std::max(m_bufferedLines, slot + 1);
  return slot + 1;
}

int KesReportRun::RowSlotFor(int slot, int passed) {
  while (slot < m_bufferedLines && (cell(slot, 0).flags & kCellPageBreak)) {
    int ordinal = 0;
    for (int l = 0; l <= slot; ++l) ordinal += (cell(l, 0).flags & kCellPageBreak) != 0;
    if (ordinal <= passed || rowColumn() == 0) {
      ++slot;
      continue;
    }
    // A later break of the row stands where this record's text goes on:
    // it moves down below the line.
    if (!OpenRowLines(slot, 1, rowColumn())) return -1;
    return slot;
  }
  return slot;
}

void KesReportRun::FreeLineBuffers() {
  // The cells keep their room for the next row.
  if (m_cells)
    for (int i = 0; i < m_stride * m_settings.across; ++i) {
      m_cells[i].length = 0;
      m_cells[i].height = 0;
      m_cells[i].flags = 0;
    }
  m_bufferedLines = 0;
  m_recordsInRow = 0;
}

void KesReportRun::FreeLineBuffer() {
  if (m_cells)
    for (int i = 0; i < m_stride * m_settings.across; ++i) delete[] m_cells[i].text;
  delete[] m_cells;
  m_cells = nullptr;
  m_stride = 0;
  m_bufferedLines = 0;
  m_recordsInRow = 0;
}

int32_t KesReportRun::MeasureBufferedLine(const uint8_t* extra, int extraLength, int line, int minimum) {
  if (cell(line, 0).flags & kCellHandedOver) return defaultLineHeight();
  const int columns = std::clamp(m_recordsInRow, 1, m_settings.across);
  int given = 0;
  for (int c = 0; c < columns; ++c) given = std::max(given, int(cell(line, c).height));
  if (minimum || given) return std::max(minimum, given);
  int height = 0, descent = 0;
  bool measured = false;
  auto measure = [&](const uint8_t* run, int length) {
    DriverCall r = m_out.CallDriver<kOrdMeasureRun>(run, int32_t(length), int32_t(!m_settings.storedMeasureFlag));
    if (!r.present) return;
    measured = true;
    height = std::max(height, int(int16_t(r.result & 0xFFFF)));
    descent = std::max(descent, int(int16_t(uint32_t(r.result) >> 16)));
  };
  for (int c = 0; c < columns; ++c)
    if (cell(line, c).length) measure(cell(line, c).text, cell(line, c).length);
  if (extra) measure(extra, extraLength);
  if (!measured) return defaultLineHeight();
  return (height & 0xFFFF) | int32_t(uint32_t(descent) << 16);
}

int KesReportRun::OutputTextRun(const uint8_t* run, int length) {
  if (!m_out.DriverEntry(kOrdStoreRun) || !run) return 1;
  if (m_out.CallDriver<kOrdStoreRun>(run, int32_t(length)).result != 0) return 1;
  if (m_out.RunGoesOn()) m_host.ShowRunText(kNoMemoryForPrint);
  m_out.EndRun(kRunFailed);
  return 0;
}

int KesReportRun::OutputLineTexts(int line) {
  RowCell& head = cell(line, 0);
  if (!m_out.DriverEntry(kOrdStoreRun) || !printable() || (head.flags & kCellHandedOver)) return 1;
  const int columns = std::clamp(m_recordsInRow, 1, m_settings.across);
  for (int c = 0; c < columns; ++c) {
    const RowCell& cl = cell(line, c);
    if (m_out.CallDriver<kOrdStoreRun>(cl.length ? cl.text : nullptr, int32_t(cl.length)).result == 0) {
      if (m_out.RunGoesOn()) m_host.ShowRunText(kNoMemoryForPrint);
      m_out.EndRun(kRunFailed);
      return 0;
    }
  }
  head.flags |= kCellHandedOver;
  return 1;
}

int KesReportRun::EmitBufferedLines(int first) {
  if (!m_cells) return 1;
  if (!m_out.DriverEntry(kOrdBeginLine) || !m_out.DriverEntry(kOrdEndLine) || !m_out.DriverEntry(kOrdCurrentY))
    return 0;
  const int firstShown = firstLineOfKind(kBandRecord);
  const int lines = m_bufferedLines;
  m_bufferedLines = 0;  // a page break below does not emit the row again
  int result = 1;
  for (int line = first; line < lines && result; ++line) {
    RowCell& head = cell(line, 0);
    if (head.flags & kCellHandedOver) {
      // A New Page Line: the row's lines below it go on the next page,
      // and so does whatever prints after the row.
      if (head.flags & kCellPageBreak) m_newPageLinePending = true;
      continue;
    }
    if (m_newPageLinePending && !BreakForNewPageLine(kBandRecord, true)) {
      result = 0;
      break;
    }
    const int32_t measured = MeasureBufferedLine(nullptr, 0, line, 0);
    const int height = int16_t(measured & 0xFFFF), descent = int16_t(uint32_t(measured) >> 16);
    // A row that grew past the page's room (wrapped text) goes on over the
    // next page, as a New Page Line would send it.
    if (m_runMode == 0 && line > first && WouldOverflowPage(height + descent, m_footerSwap ? 0 : m_pageFooterHeight) &&
        !BreakForNewPageLine(kBandRecord, true)) {
      result = 0;
      break;
    }
    const int print = printable() ? 1 : 0;
    const int lineStart = m_out.CallDriver<kOrdCurrentY>().result;
    if (m_out.CallDriver<kOrdBeginLine>(height, print).result == 0) {
      if (m_out.RunGoesOn()) m_host.ShowRunText(kNoMemoryForPrint);
      m_out.EndRun(kRunDriverRefused);
      result = 0;
      break;
    }
    OutputLineTexts(line);
    m_recordHeightUsed += height + descent;
    m_out.CallDriver<kOrdEndLine>(int32_t(uint16_t(descent)), print);
    if (print) m_outputProduced = 1;
    m_pageEmpty = false;
    // The line's graphics, charts included.
    OutputGraphicsAt(kBandRecord, firstShown + line, lineStart);
  }
  FreeLineBuffers();
  return result;
}

int KesReportRun::PrepareRunMode(int mode) {
  m_runMode = mode;
  PrepareGraphicItems();
  if (mode == 2) return 0;
  m_pageNo = 9999;
  m_pageFooterHeight = SumBandLineHeights(kBandPageFooter, 0, 0);
  // Down order: swapped footers print at the page's bottom below the
  // first column, which leaves them the room they take there.
  if (pageRepeatMode() && m_groups) {
    int outer = -1, inner = -1;
    for (int g = 0; g < 8 && m_groups->host().groupField(g) != -1; ++g)
      if (m_groups->host().groupSettings(g) & kGroupSwapFooter) {
        if (outer < 0) outer = g;
        inner = g;
      }
    int swapped = 0;
    for (int g = outer; g <= inner && outer >= 0; ++g)
      swapped += std::max(SumBandLineHeights(kBandGroupFooter1 + g, 1, 0), 0);
    m_pageFooterHeight = std::max(m_pageFooterHeight, swapped);
  }
  m_recordFitHeight = recordFitHeight();
  m_wrappedOnRecord = false;
  for (int i = 0; i <= m_host.lastBandLine() && i < kMaxBandLines; ++i)
    if (m_host.bandLine(i).kind == kBandRecord && LineHasWrappedField(i)) m_wrappedOnRecord = true;
  return 0;
}

void KesReportRun::GenerateReportPass(int restartQuery) {
  const FieldRecord* copiesField = m_host.CopiesField();
  m_out.EndRun(kRunGoOn);
  for (int c = 1; c <= std::max<int>(m_settings.copies, 1); ++c) {
    m_copyNo = c;
    if (!m_out.RunGoesOn() || (c > 1 && !m_outputProduced)) break;
    int status = m_host.StartPass(c, c > 1 || restartQuery);
    if (status != 0) {
      ReportEngineError(status);
      m_out.EndRun(kRunFailed);
      return;
    }
    m_reportPage = 1;
    m_currentRepetition = 1;
    EvaluateForPhase(1);
    m_noRecords = 0;
    m_lookAheadShown = 0;
    m_titleWhenEmpty = 0;
    m_emptyTitleLaidOut = false;
    m_recordsProcessed = 0;
    m_recordsDigest = 0;
    m_digestRecords = m_host.DigestsRecords();
    m_recordPlaced = false;
    m_placedOnPage = 0;
    m_pageLevelDone = false;
    m_stop = false;
    m_pageEmpty = true;
    m_pageOpen = false;
    m_recordPrinted = false;
    m_breakKind = 0;
    m_bandPrinting = 0;
    // The summary of the copy before ended its page as footers do: the
    // next copy's first page header shows its own first record.
    m_breakDuringFooters = false;
    m_newPageLinePending = false;
    for (int i = 0; i <= m_host.lastBandLine() && m_host.bandLine(i).kind == kBandTitle; ++i)
      if (m_host.bandLine(i).flags & kLineNoRecords) ++m_titleWhenEmpty;
    ClearGroupItemMarks(-1);
    if (m_groups) m_groups->ResetRunGroupState();
    PostRunProgress(c);
    PostProgress(0);

    int fetch = m_settings.hasMasterTable ? m_c.FetchRunRecord(true) : 0;
    m_fetchStatus = fetch;
    // A burst run starts its first file at the first record, and a new
    // one where a group of the burst level begins; it has no title.
    bool newBurstFile = m_burst != nullptr, firstBurstFile = m_burst != nullptr;
    if (fetch == 0 && m_burst) {
      // The files begin in the loop.
    } else if (fetch == 0) {
      if (!m_host.PrepareExportFile()) {
        m_out.EndRun(kRunFailed);
        return;
      }
      SavePreviousValues();
      if (PrintTitleBand() != 0) {
        if (m_reportPage >= m_settings.endPage) continue;
        return;
      }
      TurnPage(0);
      if (!m_headerSwapRequest && RunGroupHeaderPass(0) != 0) return;
      if (!m_out.RunGoesOn()) return;
    } else {
      // A fetch that failed before the first record is a run that failed,
      // not an empty report (a cancellation is told by the run's end).
      if (fetch != kStatusNoMoreRecords && fetch != kStatusCancelledFetch) {
        ReportEngineError(fetch);
        m_out.EndRun(kRunFailed);
        return;
      }
      m_noRecords = 1;
      if (m_titleWhenEmpty && !m_burst) {
        PrintTitleBand();
        if (m_outputProduced) EndPage(0, 1);
        else m_emptyTitleLaidOut = !printable() && m_out.RunGoesOn();
      }
    }

    const int32_t savedEnd = m_settings.endPage;
    bool endPass = false;
    while (fetch == 0) {
      if (newBurstFile) {
        if (StartBurstFile(firstBurstFile) == 0) {
          endPass = true;
          break;
        }
        newBurstFile = firstBurstFile = false;
      }
      if (m_recordsProcessed > 0 && m_settings.hasMasterTable) {
        fetch = m_c.FetchRunRecord(false);
        m_fetchStatus = fetch;
      }
      if (fetch != 0 || !m_out.RunGoesOn()) {
        // A failure met while reading ahead was shown then.
        if (m_out.RunGoesOn() && fetch != m_lookAheadShown) ReportEngineError(fetch);
        if (fetch != kStatusNoMoreRecords || !m_out.RunGoesOn()) {
          if (m_out.RunGoesOn()) m_out.EndRun(kRunFailed);
          endPass = true;
        }
        break;
      }
      // The record read is on no page yet; the footers and headers of the
      // levels that broke.
      m_recordPlaced = false;
      if (PrintAfterGroupBreak(&newBurstFile) != 0) {
        if (m_out.RunGoesOn() && m_reportPage >= m_settings.endPage) {
          m_stop = true;
          break;
        }
        endPass = true;
        break;
      }
      const int n = GetRecordCopies(copiesField);
      m_recordHeightUsed = 0;
      // A record that starts a new burst file is printed into that file.
      for (int k = 0; k < n && m_out.RunGoesOn() && !newBurstFile; ++k) {
        // The record is kept together on a page.
        // The look-ahead's page end goes before the record's first copy;
        // its other copies follow it where there is room.
        const bool firstOfAll = k == 0 && m_recordsProcessed == 0 && m_settings.hasMasterTable;
        if (!firstOfAll && m_recordsInRow == 0 &&
            ((k == 0 && m_forcedBreak) || (m_recordFitHeight > 0 && RecordFitsOnPage()) ||
             (k == 0 && n > 1 && m_recordFitHeight > 0 &&
              WouldOverflowPage(RecordCopiesFitHeight(n), m_pageFooterHeight))) &&
            !BreakPage(0)) {
          if (m_out.RunGoesOn() && m_reportPage >= m_settings.endPage) {
            m_stop = true;
            break;
          }
          endPass = true;
          break;
        }
        if (m_burst) m_burst->SetBurstRecipient();
        if (!m_settings.suppressRecordLines && PrintBand(kBandRecord, 0) != 0 && m_out.RunGoesOn() &&
            m_reportPage >= m_settings.endPage) {
          m_stop = true;
          break;
        }
        m_recordPrinted = true;
        if (!PadRecordHeight()) break;
      }
      // A record that printed no line is on the page at hand. A record
      // held back for a new burst file keeps its breaks until it prints
      // there: the file's top (swapped headers too) begins its groups.
      if (!newBurstFile) PlaceRecord();
      if (m_groups && !newBurstFile) m_groups->ClearRecordBits();
      if (endPass) break;
      if (!m_settings.hasMasterTable) {
        ++m_recordsProcessed;
        break;
      }
      if (m_stop || !m_out.RunGoesOn()) {
        if (m_stop) ++m_recordsProcessed;
        break;
      }
      ++m_recordsProcessed;
      if (m_digestRecords) AddRecordDigest();
      m_recordPrinted = false;
      SavePreviousValues();
      if (!m_settings.preview) PostProgress(0);
    }
    m_settings.endPage = savedEnd;
    if (endPass) return;
    if (m_out.RunGoesOn() && !m_stop && m_recordsProcessed > 0) {
      if (!m_settings.preview) PostProgress(1);
      if (m_bufferedLines > 0 && EmitBufferedLines(0) == 0) return;
      m_headerSwapRequest = m_newPageRequest = false;
      m_swappedFooterHeight = 0;
      if (m_groups) {
        if (int s = m_groups->FinishAllTotals()) ReportEngineError(s);
        // The last page's figures are taken: its bottom takes them no more.
        m_pageLevelDone = true;
        // The last footers: swapped ones go to the page bottom.
        for (int g = 0; g < m_groups->levelsInUse(); ++g) {
          const uint8_t settings = m_groups->host().groupSettings(g);
          if (settings & kGroupSwapFooter) {
            const int h = SumBandLineHeights(kBandGroupFooter1 + g, 1, 0);
            if (h > 0) m_swappedFooterHeight += h;
          }
          if (settings & kGroupResetPage) m_resetPageRequest = true;
          if (settings & kGroupEndsFooterScan) break;
        }
        m_groups->AccumulateAllLevels();
      }
      if (PrintGroupFooters() != 0 || PrintSummaryBand() != 0) {
        if (m_reportPage >= m_settings.endPage) continue;
        return;
      }
      EndPage(0, 1);
    }
    if (m_digestRecords) m_host.NoteRecordsDigest(m_recordsDigest);
  }
}

void KesReportRun::AddRecordDigest() {
  // FNV-1a over the record's table values (their null marks, their bytes).
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  };
  for (const FieldRecord* f = m_c.firstField(); f; f = f->nextInList) {
    if (!f->value || f->isCalculated() || f->isTotal() || f->isDuplicate() || !f->isNeeded()) continue;
    const uint8_t status = uint8_t(f->valueStatus & 7u);
    mix(&status, 1);
    switch (f->type()) {
      case kKindNumeric: mix(f->value, 8); break;
      case kKindLogical: mix(f->value, 1); break;
      case kKindDate: mix(f->value, 4); break;
      case kKindDateTime:
      case kKindTime: mix(f->value, size_t(kDateValueSize)); break;
      case kKindMemo: break;
      default:
        mix(f->value, strnlen(reinterpret_cast<const char*>(f->value), size_t(std::max(m_c.GetValueSize(f), 1))));
        break;
    }
  }
  m_recordsDigest += h;
}

int KesReportRun::StartBurstFile(bool first) {
  // The page the last group ended on belongs to the file in progress.
  if (!first && m_pageOpen) {
    TurnPage(1);
    if (EndPage(1, 0) != 0) return 0;
    AdvancePageCounters(1);
  }
  if (!m_burst->NextBurstFile(first) || !m_host.PrepareExportFile()) {
    if (m_out.RunGoesOn()) m_out.EndRun(kRunFailed);
    return 0;
  }
  // The file's page fields take its own page count, and so do the
  // calculations that read it (LASTPAGE(), which another run evaluates
  // once), in the current values and in the previous ones the footers
  // show.
  for (FieldRecord* f = m_c.firstField(); f; f = f->nextInList) {
    if (!(f->options2 & kOpt2CallsLastPage) || !f->isNeeded() || !f->value || !f->isCalculated() || f->isTotal())
      continue;
    m_c.EvaluateCalcField(f);
    if (!f->previousValue) continue;
    f->swapWithPrevious();
    m_c.EvaluateCalcField(f);
    f->swapWithPrevious();
  }
  EvaluateForPhase(m_pageNo);
  SavePreviousValues();
  TurnPage(0);
  if (!m_headerSwapRequest && RunGroupHeaderPass(0) != 0) return 0;
  if (!m_out.RunGoesOn()) return 0;
  if (!first) {
    // The record that opened the group, held back at the break, with
    // its copies: each copy that does not fit goes on the next page.
    m_burst->SetBurstRecipient();
    const int copies = GetRecordCopies(m_host.CopiesField());
    m_recordHeightUsed = 0;
    for (int k = 0; k < copies && m_out.RunGoesOn(); ++k) {
      if (k > 0 && m_recordsInRow == 0 && m_recordFitHeight > 0 && RecordFitsOnPage() && !BreakPage(0)) return 0;
      if (!m_settings.suppressRecordLines && m_host.lastBandLine() >= 0 && PrintBand(kBandRecord, 0) != 0) return 0;
      m_recordPrinted = true;
      if (!PadRecordHeight()) return 0;
    }
    PlaceRecord();
    if (m_groups) m_groups->ClearRecordBits();
    // The next record is read at once: a page that the footers it breaks
    // end shows this record at its bottom, as after any printed record.
    m_recordPrinted = false;
  }
  return m_out.RunGoesOn() ? 1 : 0;
}

void KesReportRun::RunReport() {
  m_groups = m_host.groupRun();
  if (m_groups) {
    m_groups->setPageSide(this);
    m_groups->setPageTotalsByPlacement(true);
  }
  m_out.m_jobResult = 0;
  m_fetchStatus = 0;
  const bool begun = BeginReportRun() == 0;
  if (begun) {
    m_out.EndRun(kRunGoOn);
    m_outputProduced = 0;
    PrepareRunMode(0);
    GenerateReportPass(0);
    FreeLineBuffer();
  }
  forgetBandItems();
  if (m_groups) {
    m_groups->setPageSide(nullptr);
    m_groups->setPageTotalsByPlacement(false);
  }
  m_groups = nullptr;
  if (!begun) return;
  // A request to end the program that met the fetch before its first
  // record is a cancelled run, not an empty one.
  if (runAbortRequested() && m_out.RunGoesOn()) m_out.EndRun(kRunCancelled);
  EndRunOnPendingFailure();
  const bool tooLarge = m_out.RunGoesOn() && !m_outputProduced && m_reportPage < m_settings.startPage &&
                        m_settings.startPage != kNoEndingPage;
  if (m_recordsProcessed == 0 && m_out.RunGoesOn() && !m_outputProduced && !m_emptyTitleLaidOut) {
    m_foundNothing = true;
    m_host.ShowRunMessage(kStrNoRecordsFound, -1);
    return;
  }
  if (tooLarge && !m_settings.exporting) {
    m_host.ShowRunMessage(kStrStartingPageTooLarge, -1);
    // A print of a range past the report's end printed nothing: it failed,
    // and the file it would write is left as it was.
    if (!m_settings.preview) m_out.EndRun(kRunFailed);
  }
}

void KesReportRun::RunTestPattern() {
  PrepareRunMode(1);
  m_reportPage = 1;
  m_out.EndRun(kRunGoOn);
  m_recordsProcessed = 0;
  m_fetchStatus = 0;
  m_out.m_jobResult = 0;
  m_pageOpen = false;
  const int repetitions = pageRepeatMode() ? m_settings.pageRepeat : 1;
  for (int r = 1; r <= repetitions && m_out.RunGoesOn(); ++r) {
    m_currentRepetition = r;
    TurnPage(0);
    while (m_out.RunGoesOn() && m_recordFitHeight > 0) {
      if (PrintBand(kBandRecord, 0) != 0 || !PadRecordHeight()) break;
      if (RecordFitsOnPage()) break;
    }
    TurnPage(1);
    if (m_out.RunGoesOn()) EndPage(0, 1);
  }
}

}  // namespace kes
