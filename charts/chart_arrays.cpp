/*
** The arrays a chart draws from: the points of the current group sorted
** by their keys, duplicates merged by the kind of total plotted, a
** sub-category's points spread into sets, several series interleaved
** into one matrix, and the labels formatted. The working records keep
** their room from one drawing to the next.
*/
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "charts/chart_host.h"
#include "charts/kes_chart.h"
#include "expr/value_model.h"
#include "model/band_line.h"
#include "model/field_record.h"

namespace kes {

namespace {

int32_t load32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

template <class T>
int sign(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// The label of a number: the null number reads "0", minus infinity "NA",
// plus infinity "ERR", anything else in its shortest form with all its 15
// digits (a customer number of seven digits reads whole, not 1.23457e+06).
std::string numberLabel(double d) {
  if (isNullNumber(d)) return "0";
  if (d == -std::numeric_limits<double>::infinity()) return "NA";
  if (d == std::numeric_limits<double>::infinity()) return "ERR";
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", d);
  return text;
}

uint32_t totalKindOf(const FieldRecord* f) { return f && f->isTotal() ? f->totalType : kNotATotal; }

}  // namespace

void PointArrays::reset(int32_t n, int32_t type, uint32_t kind, const std::string* store) {
  const size_t size = size_t(std::max(n, 0));
  sortType = type;
  texts = store;
  count = n;
  totalKind = kind;
  keys.assign(size, ChartPointValue{});
  labels.resize(size);
  for (std::string& l : labels) l.clear();
  values.assign(size, 0.0);
  sums.assign(size, 0.0);
  spreads.assign(size, 0.0);
  counts.assign(size, 0);
  subRecords.assign(size, -1);
}

// ---- Labels and current values ----

std::string ChartList::labelOf(const ChartPointValue& v, int type, const std::string& texts, int field) const {
  if (type == 0) return v.text + v.length <= texts.size() ? texts.substr(v.text, v.length) : std::string();
  if (type == 1) return numberLabel(loadDouble(v.raw));
  // Only a field of the kept form formats it: the kept bytes are no text.
  FieldRecord* f = m_pHost->ChartField(field);
  return f && ChartFieldTypeCode(*f) == type ? m_pHost->ChartFormatValue(*f, v.raw) : std::string();
}

std::string ChartList::GetLabel(const ChartListItem& point, int labelType, bool sub) const {
  return labelOf(point.label, labelType, sub ? m_subPoints.texts : m_points.texts, sub ? m_subLabelField : m_labelField);
}

// A field's value as the chart's band prints it: a footer's or the
// summary's the one saved at the break, the record band's the current one.
const uint8_t* ChartList::bandValue(const FieldRecord& f) const {
  return f.value ? m_pHost->ChartFieldValueForBand(f, m_pChart->m_bandKind) : nullptr;
}

std::string ChartList::GetFieldLabel(int field) const {
  FieldRecord* f = m_pHost->ChartField(field);
  const uint8_t* value = f ? bandValue(*f) : nullptr;
  if (!value) return std::string();
  switch (ChartFieldTypeCode(*f)) {
    case 0: {
      const char* text = reinterpret_cast<const char*>(value);
      return std::string(text, strnlen(text, size_t(std::max(m_pHost->ChartFieldValueSize(*f), 0))));
    }
    case 1:
      return numericValue(*f) ? numberLabel(loadDouble(value)) : std::string();
    default:
      return m_pHost->ChartFormatValue(*f, value);
  }
}

double ChartList::GetFieldValue(int field) const {
  const FieldRecord* f = m_pHost->ChartField(field);
  const uint8_t* value = f && numericValue(*f) ? bandValue(*f) : nullptr;
  return value ? loadDouble(value) : 0.0;
}

// ---- Counting, filling, sorting, merging ----

int ChartList::CountCurrentGroup(int chartLevel) const {
  const std::vector<ChartListItem>& points = m_points.points;
  size_t i = m_cursor;
  if (i >= points.size()) return 1;
  // The group's points end with the one fed where its level broke.
  int count = 1;
  while (points[i].breakLevel >= chartLevel) {
    if (++i >= points.size()) break;
    ++count;
  }
  return count;
}

int ChartList::compareKeys(const PointArrays& r, const ChartPointValue& a, const ChartPointValue& b) const {
  switch (r.sortType) {
    case 0: {
      const std::string& t = *r.texts;
      auto text = [&](const ChartPointValue& v) {
        return v.text + v.length <= t.size() ? std::string_view(t).substr(v.text, v.length) : std::string_view();
      };
      return m_pHost->ChartCompareText(text(a), text(b));
    }
    case 1:
      return sign(loadDouble(a.raw), loadDouble(b.raw));
    case 4:
      return sign(loadDouble(a.raw + 4), loadDouble(b.raw + 4));
    case 3: {
      const int day = sign(load32(a.raw), load32(b.raw));
      return day ? day : sign(loadDouble(a.raw + 4), loadDouble(b.raw + 4));
    }
    default:
      return sign(load32(a.raw), load32(b.raw));
  }
}

void ChartList::fillArrays(PointArrays& r, const ChartPointStore& store, size_t first, bool sub) {
  if (r.count <= 0) return;
  // The main record notes which sub-record (by its point's place in the
  // group) each of its points takes.
  const bool subRecords = !sub && HasSubCategory();
  if (first >= store.points.size()) {
    // No point collected (a record-band chart, or a footer's total of its
    // own level): the values the band prints; none when it has no value.
    r.values[0] = GetFieldValue(sub ? m_subValueField : m_valueField);
    if (isNullNumber(r.values[0])) {
      r.values[0] = 0;
      r.count = 0;
      return;
    }
    r.labels[0] = GetFieldLabel(sub ? m_subLabelField : m_labelField);
    if (subRecords) r.subRecords[0] = 0;
    return;
  }
  size_t used = 0, kept = 0;
  for (; used < size_t(r.count) && first + used < store.points.size(); ++used) {
    const ChartListItem& p = store.points[first + used];
    // A point without a value is left out, and only it.
    if (p.missing) continue;
    r.labels[kept] = GetLabel(p, sub ? m_subLabelType : m_labelType, sub);
    r.values[kept] = p.value;
    r.sums[kept] = p.sum;
    r.spreads[kept] = p.spread;
    r.counts[kept] = p.count;
    r.keys[kept] = p.sort;
    if (subRecords) r.subRecords[kept] = int32_t(used);
    ++kept;
  }
  r.count = int32_t(kept);
  if (!sub) m_cursor = first + used;
}

void ChartList::sortArrays(PointArrays& r, bool ascending) {
  const int n = r.count;
  if (n < 2) return;
  auto swapAt = [&r](size_t a, size_t b) {
    std::swap(r.keys[a], r.keys[b]);
    std::swap(r.labels[a], r.labels[b]);
    std::swap(r.values[a], r.values[b]);
    std::swap(r.sums[a], r.sums[b]);
    std::swap(r.spreads[a], r.spreads[b]);
    std::swap(r.counts[a], r.counts[b]);
    std::swap(r.subRecords[a], r.subRecords[b]);
  };
  for (int gap = n / 2; gap > 0; gap /= 2)
    for (int i = gap; i < n; ++i)
      for (int j = i - gap; j >= 0; j -= gap) {
        const int c = compareKeys(r, r.keys[size_t(j)], r.keys[size_t(j + gap)]);
        if (ascending ? c <= 0 : c >= 0) break;
        swapAt(size_t(j), size_t(j + gap));
      }
}

void ChartList::combineDuplicates(PointArrays& r, bool sub) {
  sortArrays(r, sub ? m_subAscending : m_ascending);
  if (!(sub ? m_pChart->m_combineSubDuplicates : m_pChart->m_combineDuplicates) || r.count < 2) return;
  const size_t n = size_t(r.count);
  size_t out = 0;
  for (size_t f = 0; f < n;) {
    size_t m = f;
    while (m + 1 < n && compareKeys(r, r.keys[f], r.keys[m + 1]) == 0) ++m;
    if (m > f) {
      double sums = 0, total = 0, low = r.values[f], high = r.values[f];
      // The merged mean and spread, each point's folded in by its count
      // (pairwise, so that large values with a small spread keep it).
      double mean = 0, spread = 0;
      int64_t counts = 0;
      for (size_t k = f; k <= m; ++k) {
        sums += r.sums[k];
        if (r.counts[k] > 0) {
          const double n = double(counts), nk = double(r.counts[k]);
          const double delta = r.sums[k] / nk - mean;
          mean += delta * nk / (n + nk);
          spread += r.spreads[k] + delta * delta * n * nk / (n + nk);
        }
        counts += r.counts[k];
        total += r.values[k];
        low = std::min(low, r.values[k]);
        high = std::max(high, r.values[k]);
      }
      double merged = total;
      switch (r.totalKind) {
        case kTotalAverage:
          merged = counts ? sums / double(counts) : 0.0;
          break;
        case kTotalMinimum:
          merged = low;
          break;
        case kTotalMaximum:
          merged = high;
          break;
        case kTotalStdDev:
        case kTotalVariance: {
          const double variance = counts ? spread / double(counts) : 0.0;
          merged = r.totalKind == kTotalVariance ? variance : (variance > 0 ? std::sqrt(variance) : 0.0);
          break;
        }
        default:
          break;
      }
      r.values[f] = merged;
      r.sums[f] = sums;
      r.spreads[f] = spread;
      r.counts[f] = int32_t(counts);
      // One sub-record holds the sub-points of every merged point, in order.
      if (!sub && r.subRecords[f] >= 0) {
        PointArrays& into = m_subArrays[size_t(r.subRecords[f])];
        for (size_t k = f + 1; k <= m; ++k) {
          if (r.subRecords[k] < 0) continue;
          PointArrays& from = m_subArrays[size_t(r.subRecords[k])];
          const size_t add = size_t(std::max(from.count, 0));
          into.keys.insert(into.keys.end(), from.keys.begin(), from.keys.begin() + add);
          into.labels.insert(into.labels.end(), from.labels.begin(), from.labels.begin() + add);
          into.values.insert(into.values.end(), from.values.begin(), from.values.begin() + add);
          into.sums.insert(into.sums.end(), from.sums.begin(), from.sums.begin() + add);
          into.spreads.insert(into.spreads.end(), from.spreads.begin(), from.spreads.begin() + add);
          into.counts.insert(into.counts.end(), from.counts.begin(), from.counts.begin() + add);
          into.subRecords.insert(into.subRecords.end(), add, -1);
          into.count = std::max(into.count, 0) + int32_t(add);
          from.count = -1;
        }
      }
    }
    if (out != f) {
      r.keys[out] = r.keys[f];
      r.labels[out] = std::move(r.labels[f]);
      r.values[out] = r.values[f];
      r.sums[out] = r.sums[f];
      r.spreads[out] = r.spreads[f];
      r.counts[out] = r.counts[f];
      r.subRecords[out] = r.subRecords[f];
    }
    ++out;
    f = m + 1;
  }
  r.count = int32_t(out);
}

bool ChartList::sameKeys(const PointArrays& a, const PointArrays& b) const {
  if (a.count != b.count) return false;
  for (size_t i = 0; i < size_t(std::max(a.count, 0)); ++i)
    if (compareKeys(a, a.keys[i], b.keys[i]) != 0) return false;
  return true;
}

bool ChartList::findKey(const PointArrays& r, const ChartPointValue& key) const {
  for (size_t i = 0; i < size_t(std::max(r.count, 0)); ++i) {
    const int c = compareKeys(r, r.keys[i], key);
    if (c == 0) return true;
    if (m_subAscending ? c > 0 : c < 0) return false;
  }
  return false;
}

// ---- A series' drawing lists ----

void ChartList::seekGroup(int32_t group) {
  const std::vector<ChartListItem>& points = m_points.points;
  const auto first = std::lower_bound(points.begin(), points.end(), group,
                                      [](const ChartListItem& p, int32_t g) { return p.group < g; });
  m_cursor = first != points.end() && first->group == group ? size_t(first - points.begin()) : points.size();
}

bool ChartList::MakeList(ChartArrays& out, bool previousGroup) {
  out.clear();
  const CKesChart& chart = *m_pChart;
  const int L = chart.m_groupLevel;
  // A header chart draws the group the run is printing, however often its
  // header prints: the group of the record whose values the header shows.
  // A title chart draws the whole report.
  if (chart.InHeaderOrTitle())
    seekGroup(L > 0 ? std::max(m_pHost->ChartGroupsBegun(L - 1, previousGroup) - 1, 0) : 0);
  int n = CountCurrentGroup(L);
  const FieldRecord* vf = m_pHost->ChartField(m_valueField);
  if (isGroupHeaderKind(chart.m_bandKind) && vf &&
      ((vf->isTotal() && vf->resetLevel < L) || (!vf->isTotal() && (vf->kind & kKindOnTotal) && vf->chartLevel < L)))
    n = 1;
  const bool sub = HasSubCategory();
  bool ok = true;
  bool allEqual = true;
  bool usedPending = false;
  if (sub) {
    const uint32_t subKind = totalKindOf(m_pHost->ChartField(m_subValueField));
    if (m_subArrays.size() < size_t(n)) m_subArrays.resize(size_t(n));
    for (int j = 0; j < n; ++j) m_subArrays[size_t(j)].count = -1;
    size_t i = m_cursor;
    for (int j = 0; j < n; ++j) {
      const bool hasPoint = i < m_points.points.size();
      if (!hasPoint && n > 1) {
        ok = false;
        break;
      }
      size_t first = m_pendingSubs, count = m_subPoints.points.size() - m_pendingSubs;
      if (hasPoint) {
        first = m_points.points[i].firstSub;
        count = m_points.points[i].subCount;
        ++i;
      } else {
        usedPending = true;
      }
      PointArrays& r = m_subArrays[size_t(j)];
      r.reset(int32_t(count), m_subSortType, subKind, &m_subPoints.texts);
      fillArrays(r, m_subPoints, first, true);
      combineDuplicates(r, true);
      if (r.count != m_subArrays[0].count) allEqual = false;
    }
  }
  if (ok) {
    m_arrays.reset(n, m_sortType, totalKindOf(vf), &m_points.texts);
    fillArrays(m_arrays, m_points, m_cursor, false);
    combineDuplicates(m_arrays, false);
    n = m_arrays.count;
  }

  if (ok && sub) {
    // The sets: the distinct sub-category keys, in the order first met.
    int S = 0;
    bool same = allEqual;
    const PointArrays* first = n > 0 && m_arrays.subRecords[0] >= 0 ? &m_subArrays[size_t(m_arrays.subRecords[0])] : nullptr;
    for (int l = 1; same && l < n; ++l) {
      const int32_t k = m_arrays.subRecords[size_t(l)];
      same = first && k >= 0 && sameKeys(*first, m_subArrays[size_t(k)]);
    }
    if (same && first) {
      S = std::max(first->count, 0);
    } else {
      int64_t sets = 0;
      for (int l = 0; l < n; ++l) {
        const int32_t k = m_arrays.subRecords[size_t(l)];
        if (k < 0 || m_subArrays[size_t(k)].count <= 0) continue;
        const PointArrays& r = m_subArrays[size_t(k)];
        sets += r.count;
        for (int m = 0; l > 0 && m < r.count; ++m)
          for (int e = 0; e < l; ++e) {
            const int32_t ke = m_arrays.subRecords[size_t(e)];
            if (ke >= 0 && findKey(m_subArrays[size_t(ke)], r.keys[size_t(m)])) {
              --sets;
              break;
            }
          }
      }
      S = int(std::max<int64_t>(sets, 0));
    }
    out.values.assign(size_t(n) * size_t(S), 0.0);
    out.setLabels.assign(size_t(S), std::string());
    m_keyMap.assign(size_t(n) * size_t(S), ChartPointValue{});
    std::vector<char> used(size_t(n) * size_t(S), 0);
    PointArrays keysOf;  // the comparison of the sub-category keys
    keysOf.sortType = m_subSortType;
    keysOf.texts = &m_subPoints.texts;
    int nextFree = 0;
    for (int l = 0; l < n; ++l) {
      const int32_t k = m_arrays.subRecords[size_t(l)];
      if (k < 0) continue;
      const PointArrays& r = m_subArrays[size_t(k)];
      for (int m = 0; m < r.count; ++m) {
        int column = -1;
        for (int e = 0; e < l && column < 0; ++e)
          for (int c = 0; c < S; ++c) {
            const size_t at = size_t(e) * size_t(S) + size_t(c);
            if (used[at] && compareKeys(keysOf, m_keyMap[at], r.keys[size_t(m)]) == 0) {
              column = c;
              break;
            }
          }
        if (column < 0) {
          if (nextFree >= S) continue;  // never past the matrix
          column = nextFree++;
          const std::string& label = r.labels[size_t(m)];
          out.setLabels[size_t(column)] = label.empty() ? " " : label;
        }
        const size_t at = size_t(l) * size_t(S) + size_t(column);
        out.values[at] = r.values[size_t(m)];
        m_keyMap[at] = r.keys[size_t(m)];
        used[at] = 1;
      }
    }
    // Sets no key took are left out.
    if (nextFree < S) {
      for (int l = 0; l < n; ++l)
        for (int c = 0; c < nextFree; ++c)
          out.values[size_t(l) * size_t(nextFree) + size_t(c)] = out.values[size_t(l) * size_t(S) + size_t(c)];
      out.values.resize(size_t(n) * size_t(nextFree));
      out.setLabels.resize(size_t(nextFree));
      S = nextFree;
    }
    out.sets = S;
    out.setFields.assign(size_t(S), m_subValueField);
  } else if (ok) {
    out.values.assign(m_arrays.values.begin(), m_arrays.values.begin() + std::max(n, 0));
    out.sets = 1;
    out.setFields.assign(1, m_valueField);
  }
  if (ok) {
    out.points = n;
    out.pointLabels.assign(m_arrays.labels.begin(), m_arrays.labels.begin() + std::max(n, 0));
  } else {
    out.clear();
  }
  if (usedPending) {
    m_subPoints.points.resize(m_pendingSubs);
  }
  // Every point drawn: the stores of a footer or summary chart start
  // again, keeping their room. A header or title chart keeps its points
  // (collected before the run) for a header repeated on a later page and
  // for the run's next pass.
  if (chart.InFooterOrSummary() && m_cursor >= m_points.points.size()) {
    m_points.clear();
    m_cursor = 0;
    if (m_pendingSubs == m_subPoints.points.size()) {
      m_subPoints.clear();
      m_pendingSubs = 0;
    }
  }
  return ok;
}

// ---- A chart's drawing arrays ----

int CKesChart::SeriesPointCount(int n) const {
  const ChartList* s = n >= 0 ? SeriesAt(n) : nullptr;
  return s ? s->CountCurrentGroup(m_groupLevel) : 0;
}

bool CKesChart::MakeArrays(ChartArrays& out, bool previousGroup) {
  out.clear();
  if (!m_pSeries) return false;
  if (!m_pSeries->m_pNext) return m_pSeries->MakeList(out, previousGroup);
  bool ok = m_pSeries->MakeList(out, previousGroup);
  ChartArrays later;
  std::vector<ChartArrays> lists;
  for (ChartList* s = m_pSeries->m_pNext; s; s = s->m_pNext) {
    ok = s->MakeList(later, previousGroup) && ok;
    lists.push_back(std::move(later));
  }
  const int count = SeriesCount();
  for (int j = 1; j < count; ++j) ReleaseSeriesData(j);
  if (!ok) return false;
  // Point major: value(point i, series j) at i × count + j. The matrix is
  // as long as the first series; a shorter series leaves its cells 0.
  const size_t P = size_t(out.points);
  std::vector<double> matrix(P * size_t(count), 0.0);
  for (size_t i = 0; i < P; ++i) {
    if (i < out.values.size()) matrix[i * size_t(count)] = out.values[i];
    for (size_t j = 1; j < size_t(count); ++j) {
      const ChartArrays& l = lists[j - 1];
      if (i < size_t(l.points) && i < l.values.size()) matrix[i * size_t(count) + j] = l.values[i];
    }
  }
  out.values = std::move(matrix);
  out.sets = count;
  out.setLabels.clear();
  out.setFields.clear();
  for (const ChartList* s = m_pSeries; s; s = s->m_pNext) {
    const FieldRecord* f = m_pHost->ChartField(s->m_valueField);
    out.setLabels.push_back(f ? f->name : std::string());
    out.setFields.push_back(s->m_valueField);
  }
  return true;
}

}  // namespace kes
