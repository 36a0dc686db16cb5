#include "output/group_totals.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string_view>

#include "expr/collation.h"
#include "expr/eval_context.h"
#include "expr/value_model.h"
#include "platform/edition.h"
#include "platform/number_text.h"

namespace kes {

namespace {

constexpr uint8_t kBrokenBit = kLevelBroke;
constexpr uint32_t kSkipZeroAttribute = 0x200;

bool isBlankDay(int32_t day) {
  return day == int32_t(0x80000000u) || day == kMaxDateMarker || day == kBlankDate;
}

constexpr uint8_t kNoBreakSpace = 0xA0;

std::string_view textOf(const uint8_t* v, size_t limit) {
  const char* p = reinterpret_cast<const char*>(v);
  return std::string_view(p, strnlen(p, limit));
}

// A group's text without the characters at its end that print as nothing
// or as a blank: control characters (which the SQL edition's reader
// drops), the blank, the hard space (which the sort keys of both editions
// take for a blank) and the no-break space. A value and the same value with
// such an end are one group, with one heading, in both editions.
std::string_view withoutBlankEnd(std::string_view text, uint8_t hardSpace) {
  while (!text.empty()) {
    const uint8_t c = uint8_t(text.back());
    if (c > ' ' && c != hardSpace && c != kNoBreakSpace) break;
    text.remove_suffix(1);
  }
  return text;
}

// The source value as a number: logicals 0 or 1, dates and the day of a
// datetime as day numbers, a time as its time.
double sourceNumber(const FieldRecord* f, const uint8_t* v) {
  switch (f->type()) {
    case kKindNumeric: return loadDouble(v);
    case kKindLogical: return v[0] ? 1.0 : 0.0;
    case kKindDate:
    case kKindDateTime: return double(loadDay(v));
    case kKindTime: return loadDouble(v + 4);
    default: return 0.0;
  }
}

// The bytes a value of the type needs in a total (a text: its NUL).
int valueBytes(uint32_t type) {
  switch (type) {
    case kKindNumeric: return 8;
    case kKindLogical: return 2;
    case kKindDate:
    case kKindDateTime:
    case kKindTime: return kDateValueSize;
    default: return 1;
  }
}

}  // namespace

// ---- Values ----

bool GroupTotals::IsNullValue(const FieldRecord* field, const uint8_t* v) {
  if (!v) return true;
  switch (field->type()) {
    case kKindNumeric: {
      double d = loadDouble(v);
      return isNullNumber(d) || isInvalidNumber(d);
    }
    case kKindDate: return isBlankDay(loadDay(v));
    case kKindDateTime: return isBlankDay(loadDay(v)) && isNullNumber(loadDouble(v + 4));
    case kKindTime: return isNullNumber(loadDouble(v + 4));
    case kKindLogical: return false;
    default:
      for (const uint8_t* p = v; *p; ++p)
        if (*p != ' ') return false;
      return true;
  }
}

std::string GroupTotals::KeptFieldValue(const FieldRecord* field, const uint8_t* v, size_t size) {
  const char* p = reinterpret_cast<const char*>(v);
  switch (field->type()) {
    case kKindNumeric: return std::string(p, 8);
    case kKindDate: return std::string(p, 4);
    case kKindDateTime:
    case kKindTime: return std::string(p, size_t(kDateValueSize));
    default: return std::string(textOf(v, size));
  }
}

// ---- Breaks ----

int GroupTotals::countLevels() {
  int n = 0;
  while (n < 8 && m_host.groupField(n) != -1) ++n;
  return m_levels = n;
}

int GroupTotals::DetectGroupBreaks() {
  EvalContext& ctx = m_host.context();
  CollationSettings col = ctx.collation();
  const bool sqlTexts = !isXbase();
  m_firstBroken = -1;
  std::copy(std::begin(m_begun), std::end(m_begun), m_begunBefore);
  for (int g = 0; g < m_levels; ++g) {
    if (m_host.runMode() == 1 && !m_host.hasLevelValue(g)) continue;
    const FieldRecord* f = ctx.FieldByIndex(uint32_t(m_host.groupField(g)));
    if (!f || !f->value) continue;
    const uint8_t* v = f->value;
    if (!m_savedAny[g]) {
      m_firstBroken = g;
      break;
    }
    const uint8_t* s = reinterpret_cast<const uint8_t*>(m_saved[size_t(g)].data());
    bool differs;
    switch (f->type()) {
      case kKindNumeric: {
        double a = loadDouble(v), b = loadDouble(s);
        differs = a < b || a > b;
        break;
      }
      case kKindDate: differs = loadDay(v) != loadDay(s); break;
      case kKindDateTime:
        differs = loadDay(v) != loadDay(s) || loadDouble(v + 4) != loadDouble(s + 4);
        break;
      case kKindTime: differs = loadDouble(v + 4) != loadDouble(s + 4); break;
      default: {
        // Whole values: texts long as they are never merge.
        std::string_view now = textOf(v, size_t(std::max(ctx.GetValueSize(f), 1))), before = m_saved[size_t(g)];
        // Texts break as their sort key orders them, their blank ends not
        // counted; in the SQL edition a null is apart from every value (the
        // empty text too).
        if (f->type() == 0) {
          if (sqlTexts && f->isNull() != m_savedNull[g]) {
            differs = true;
            break;
          }
          now = withoutBlankEnd(now, col.hardSpace);
          before = withoutBlankEnd(before, col.hardSpace);
        }
        differs = matchAt(now, before, std::max(now.size(), before.size()), col.comparisons, col.compareCase) != 0;
        break;
      }
    }
    if (differs) {
      m_firstBroken = g;
      break;
    }
  }
  if (m_firstBroken < 0) return 0;
  const bool printing = m_pages && m_host.runMode() == 3;
  for (int g = m_firstBroken; g < m_levels; ++g) {
    m_host.groupRuntime(g) = kBrokenBit;
    ++m_begun[g];
    if (printing) m_pages->NoteBrokenLevel(g, m_host.groupSettings(g));
    if (const FieldRecord* f = ctx.FieldByIndex(uint32_t(m_host.groupField(g))); f && f->value) {
      m_saved[size_t(g)] = KeptFieldValue(f, f->value, size_t(std::max(ctx.GetValueSize(f), 1)));
      m_savedAny[g] = true;
      m_savedNull[g] = f->isNull();
    }
  }
  return 1;
}

void GroupTotals::ResetGroupFlags(int markBroken) {
  if (m_host.groupField(0) == -1) return;
  for (std::string& s : m_saved) s.clear();
  std::fill(std::begin(m_savedAny), std::end(m_savedAny), false);
  std::fill(std::begin(m_savedNull), std::end(m_savedNull), false);
  for (int g = 0; g < m_levels; ++g) {
    uint8_t& runtime = m_host.groupRuntime(g);
    runtime = markBroken ? uint8_t(runtime | kBrokenBit) : uint8_t(runtime & ~0x7);
  }
}

void GroupTotals::ResetRunGroupState() {
  countLevels();
  std::fill(std::begin(m_begun), std::end(m_begun), 0);
  std::fill(std::begin(m_begunBefore), std::end(m_begunBefore), 0);
  ResetGroupFlags(0);
  ResetTotalFields();
}

int GroupTotals::GroupStep(FieldRecord* total, int mode) {
  if (mode == 0) {
    if (total) AccumulateTotal(total);
    return 0;
  }
  if (mode == 2) return m_pages && m_host.runMode() == 3 ? m_pages->AfterRecordStep() : 0;
  if (mode != 1) return 0;
  if (m_pages) m_pages->ClearBreakRequests();
  // A record read while the report prints (not one read ahead) starts its
  // own list of page totals to count in.
  if (m_pages) m_pagePending.clear();
  bool broke = DetectGroupBreaks();
  m_groupBroke = broke && m_host.recordsProcessed();
  if (m_groupBroke) {
    for (int g = m_levels - 1; g >= 0; --g) {
      if (!(m_host.groupRuntime(g) & kBrokenBit)) continue;
      if (int s = m_host.EvaluateLevelFields(g)) return s;
    }
  }
  FeedChartsAtDepths(true);
  if (broke) {
    bool replay = m_host.runMode() == 3;
    eachTotal([&](FieldRecord* f) {
      if (f->resetLevel >= m_levels || (replay && f->isPreprocessedTotal())) return;
      if (m_host.groupRuntime(f->resetLevel) & kBrokenBit) ResetTotal(f);
    });
  }
  // Also without a break: the first record reads the report's own totals.
  return m_host.AfterGroupStep();
}

template <class F>
void GroupTotals::eachTotal(F&& f) {
  if (const std::vector<FieldRecord*>* totals = m_host.totalFields()) {
    for (FieldRecord* t : *totals) f(t);
    return;
  }
  for (FieldRecord* t = m_host.context().firstField(); t; t = t->nextInList)
    if (t->isTotal() && !t->isDuplicate()) f(t);
}

void GroupTotals::ResetLevelTotals(uint8_t resetLevel) {
  eachTotal([&](FieldRecord* f) {
    if (f->resetLevel == resetLevel) ResetTotal(f);
  });
}

void GroupTotals::ResetReportTotals() {
  EvalContext& ctx = m_host.context();
  eachTotal([&](FieldRecord* f) {
    if (f->resetLevel != kLevelPage) return;
    ResetTotal(f);
    if (f->previousValue && f->value) {
      const int size = ctx.GetValueSize(f);
      if (size > 0) std::memcpy(f->previousValue, f->value, size_t(size));
      f->previousStatus = f->valueStatus;
    }
  });
}

void GroupTotals::PlacePageRecord() {
  m_placing = true;
  for (FieldRecord* t : m_pagePending) AccumulateTotal(t);
  m_placing = false;
  m_pagePending.clear();
}

void GroupTotals::SaveBreakState(BreakState* state) {
  state->saved = m_saved;
  std::copy(std::begin(m_savedAny), std::end(m_savedAny), state->savedAny);
  std::copy(std::begin(m_savedNull), std::end(m_savedNull), state->savedNull);
  for (int g = 0; g < 8; ++g) state->runtime[g] = g < m_levels ? m_host.groupRuntime(g) : 0;
  state->groupBroke = m_groupBroke;
  state->firstBroken = m_firstBroken;
  std::copy(std::begin(m_begun), std::end(m_begun), state->begun);
  std::copy(std::begin(m_begunBefore), std::end(m_begunBefore), state->begunBefore);
}

void GroupTotals::RestoreBreakState(const BreakState& state) {
  m_saved = state.saved;
  std::copy(std::begin(state.savedAny), std::end(state.savedAny), m_savedAny);
  std::copy(std::begin(state.savedNull), std::end(state.savedNull), m_savedNull);
  for (int g = 0; g < m_levels; ++g) m_host.groupRuntime(g) = state.runtime[g];
  m_groupBroke = state.groupBroke;
  m_firstBroken = state.firstBroken;
  std::copy(std::begin(state.begun), std::end(state.begun), m_begun);
  std::copy(std::begin(state.begunBefore), std::end(state.begunBefore), m_begunBefore);
}

void GroupTotals::ClearRecordBits() {
  for (int g = 0; g < m_levels; ++g) m_host.groupRuntime(g) &= uint8_t(~0x7);
}

// ---- Charts ----

void GroupTotals::FeedChartsAtDepths(bool brokenOnly) {
  if (!m_host.chartsHaveData()) return;
  // The record before this one (at the end, the last) with the breaks it
  // ends on, before the totals of the groups it ends: a sub-category's
  // points come before the point they belong to.
  if (m_host.recordsProcessed()) m_host.FeedChartsAllFields();
  constexpr int kEveryRecord = 8;
  FieldRecord* first = m_host.context().firstField();
  // Depth -1, the report's and the page's totals, goes only at the end.
  for (int depth = kEveryRecord; depth >= -1; --depth) {
    // The levels that broke before this record: the first broken and deeper.
    if (brokenOnly && depth < kEveryRecord && (m_firstBroken < 0 || depth < m_firstBroken || depth >= m_levels))
      continue;
    int index = 0;
    for (FieldRecord* f = first; f; f = f->nextInList, ++index) {
      if (!(f->options & kOptFeedsChart) || f->chartLevel != depth) continue;
      if (f->isTotal()) FeedChartsForTotal(f, index);
      else if (f->kind & kKindOnTotal) m_host.FeedCharts(index);
    }
  }
}

void GroupTotals::FeedChartsForTotal(const FieldRecord* total, int index) {
  const int mode = m_host.runMode();
  if (!(total->options & kOptFeedsChart) || (mode != 2 && mode != 3)) return;
  if (!m_host.chartsHaveData() || m_host.chartsHeld()) return;
  m_host.FeedCharts(index);
}

int GroupTotals::FinishAllTotals() {
  // No record follows: the footers show the last one's groups.
  std::copy(std::begin(m_begun), std::end(m_begun), m_begunBefore);
  countLevels();
  ResetGroupFlags(1);
  for (int g = m_levels - 1; g >= 0; --g)
    if (int s = m_host.EvaluateLevelFields(g)) return s;
  if (int s = m_host.EvaluateLevelFields(kLevelPage)) return s;
  return m_host.EvaluateLevelFields(kLevelGrand);
}

// ---- Totals ----

void GroupTotals::ResetTotal(FieldRecord* t) {
  t->totalCount = 0;
  t->totalSum = t->totalRest = t->totalSpread = 0.0;
  t->totalFigures = FigureSpread();
  t->valueStatus &= uint8_t(~0x7);
  EvalContext& ctx = m_host.context();
  uint8_t* v = t->value;
  const FieldRecord* source = ctx.FieldByIndex(uint32_t(t->linkedField));
  bool ranked = t->totalType == kTotalMinimum || t->totalType == kTotalMaximum;
  uint32_t type = ranked && source ? source->type() : kKindNumeric;
  if (!v || ctx.GetValueSize(t) < valueBytes(type)) return;
  if (!ranked) {
    storeDouble(v, 0.0);
    return;
  }
  switch (type) {
    case kKindNumeric: storeDouble(v, kNullNumber); break;
    case kKindLogical: v[0] = t->totalType == kTotalMinimum ? 1 : 0; break;
    case kKindDate: storeDay(v, kBlankDate); break;
    case kKindDateTime:
    case kKindTime:
      storeDay(v, kBlankDate);
      storeDouble(v + 4, kNullNumber);
      break;
    default: v[0] = 0; break;
  }
}

void GroupTotals::ResetTotalFields() {
  eachTotal([&](FieldRecord* f) { ResetTotal(f); });
}

void GroupTotals::AccumulateTotal(FieldRecord* t) {
  EvalContext& ctx = m_host.context();
  const FieldRecord* source = ctx.FieldByIndex(uint32_t(t->linkedField));
  uint8_t* tv = t->value;
  if (!source || !source->value || !tv) return;
  bool ranked = t->totalType == kTotalMinimum || t->totalType == kTotalMaximum;
  if (ctx.GetValueSize(t) < valueBytes(ranked ? source->type() : kKindNumeric)) return;
  int mode = m_host.runMode();
  if ((mode == 2 || mode == 3) && t->isPreprocessedTotal()) return;
  // A page total waits for its record's place on a page (a total counted
  // once a page takes the page's figure when the page ends).
  if (m_pageTotalsByPlacement && !m_placing && m_pages && mode == 3 && t->resetLevel == kLevelPage &&
      t->accumulation != kLevelPage) {
    if (std::find(m_pagePending.begin(), m_pagePending.end(), t) == m_pagePending.end()) m_pagePending.push_back(t);
    return;
  }
  const uint8_t* sv = source->value;
  if (t->accumulation < 8 && !(m_host.groupRuntime(t->accumulation) & kBrokenBit)) return;
  // A null source (its status's null bits: a SQL NULL, a null-flagged
  // column, a null evaluation) is skipped as a blank one is, by every kind.
  uint32_t type = source->type();
  if (type == kKindMemo || (source->valueStatus & 0x7) || IsNullValue(source, sv)) return;
  double x = sourceNumber(source, sv);
  bool skippedZero = type == kKindNumeric && (source->format & kSkipZeroAttribute) && x == 0.0;
  bool minimum = t->totalType == kTotalMinimum;
  switch (t->totalType) {
    case kTotalCount:
      if (!skippedZero) storeDouble(tv, loadDouble(tv) + 1.0);
      break;
    // A sum keeps the sum of the figures as stored, the double nearest
    // it its value and the part that double cannot hold in totalRest; an
    // average keeps the same sum and shows it over its count, so that it
    // is the sum beside it over the count to its last digit.
    case kTotalSum: {
      double sum = loadDouble(tv);
      AddFigureAsStored(x, sum, t->totalRest);
      storeDouble(tv, sum);
      break;
    }
    case kTotalAverage:
      if (skippedZero) break;
      AddFigureAsStored(x, t->totalSum, t->totalRest);
      ++t->totalCount;
      storeDouble(tv, KeptSumOverCount(t->totalSum, t->totalRest, t->totalCount));
      break;
    case kTotalStdDev:
    case kTotalVariance: {
      if (skippedZero) break;
      AddFigureAsStored(x, t->totalSum, t->totalRest);
      // The spread of the values as read, so that a deviation rounds as
      // the figures it comes from read (see FigureSpread).
      t->totalFigures.Add(x, t->totalCount == 0);
      ++t->totalCount;
      const double variance = t->totalFigures.Variance(t->totalCount);
      t->totalSpread = variance * t->totalCount;
      storeDouble(tv, t->totalType == kTotalVariance ? variance : t->totalFigures.Deviation(t->totalCount));
      break;
    }
    case kTotalMinimum:
    case kTotalMaximum: {
      // Positive when the new value should replace the total's.
      auto better = [minimum](double a, double b) { return minimum ? a < b : a > b; };
      switch (type) {
        case kKindNumeric:
          if (skippedZero) break;
          if (isNullNumber(loadDouble(tv)) || better(x, loadDouble(tv))) storeDouble(tv, x);
          break;
        case kKindLogical:
          if (minimum ? sv[0] == 0 : sv[0] != 0) tv[0] = sv[0] ? 1 : 0;
          break;
        case kKindDate:
          if (loadDay(tv) == kBlankDate || better(loadDay(sv), loadDay(tv))) storeDay(tv, loadDay(sv));
          break;
        case kKindDateTime: {
          int32_t day = loadDay(sv), have = loadDay(tv);
          bool take = have == kBlankDate || better(day, have) ||
                      (day == have && better(loadDouble(sv + 4), loadDouble(tv + 4)));
          if (take) std::memcpy(tv, sv, size_t(kDateValueSize));
          break;
        }
        case kKindTime:
          if (isNullNumber(loadDouble(tv + 4)) || better(loadDouble(sv + 4), loadDouble(tv + 4)))
            std::memcpy(tv, sv, size_t(kDateValueSize));
          break;
        default: {
          // Within both buffers: a total may be wider than its target.
          int size = std::min(ctx.GetValueSize(t), ctx.GetValueSize(source));
          if (size <= 0) break;
          CollationSettings col = ctx.collation();
          std::string_view have = textOf(tv, size_t(size));
          std::string_view value = textOf(sv, size_t(size - 1));
          int c = collateCompare(value, have, col.comparisons, col.compareCase);
          if (have.empty() || (minimum ? c < 0 : c > 0)) {
            std::memcpy(tv, value.data(), value.size());
            tv[value.size()] = 0;
          }
          break;
        }
      }
      break;
    }
    default: break;
  }
}

}  // namespace kes
