/*
** The checks a report's definition passes before it runs, and the table
** of sort and group levels that the run sorts by. The checks read the
** sort fields, the group levels, the totals' pre-processed flag, reset
** and accumulation levels and the selection criteria; each answers an
** engine status code and leaves the definition as it was. The level
** table is built in the caller's arrays: kSortGroupLevels field pointers
** (a null ends them) and a direction beside each.
**
** Also here: a calculated field made directly from a name and a text,
** and the test of whether a changed field forces the data to be read
** again.
**
** "Total-related" below means a total or a field that depends on one; a
** pre-processed one carries flag 0x10 (a calculation gets it when all the
** totals it reads are pre-processed).
*/
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "composite/composite.h"
#include "platform/edition.h"

namespace kes {

namespace {

bool totalRelated(const FieldRecord* f) { return f->isTotal() || (f->kind & kKindOnTotal); }
bool preprocessed(const FieldRecord* f) { return f->flags & kFlagPreprocessed; }

// The position of a level's sort or group field, or -1 when the list has
// ended before it (the first -1 ends each list).
template <class List, class Get>
int32_t listEntry(const List& list, int level, Get get) {
  for (int i = 0; i <= level && i < int(list.size()); ++i) {
    int32_t n = get(list[size_t(i)]);
    if (n == -1) return -1;
    if (i == level) return n;
  }
  return -1;
}

// The document's sort and group tables over the composite's fields.
struct SortGroupView {
  const CKesComposite& c;
  const CompositeHost* doc;

  FieldRecord* field(int32_t n) const { return n < 0 ? nullptr : c.FieldByIndex(uint32_t(n)); }
  int32_t sortIndex(int s) const {
    return doc ? listEntry(doc->sortGroupTables().sortFields, s, [](int32_t n) { return n; }) : -1;
  }
  int32_t groupIndex(int g) const {
    return doc ? listEntry(doc->sortGroupTables().groups, g, [](const GroupLevelEntry& e) { return e.field; }) : -1;
  }
  FieldRecord* groupField(int level) const {
    if (level < 0 || level > 7) return nullptr;
    return field(groupIndex(level));
  }
  // A calculation followed along linkedField to the first total.
  const FieldRecord* totalOf(const FieldRecord* f) const {
    for (int guard = 0; f && !f->isTotal() && guard <= c.fieldCount(); ++guard)
      f = field(f->linkedField);
    return f && f->isTotal() ? f : nullptr;
  }
};

// A group prints whole only over records that come sorted by its field:
// when the group fields are not the first sort fields in their order, the
// run sorts by the group fields first (each in its sort direction when it
// is sorted on, else ascending), then by the other sort fields. Group
// fields that stand for totals keep the sort as it is. True when the
// table changed.
bool leadWithGroups(const SortGroupView& v, FieldRecord** levels, int32_t* directions, int& n) {
  int groups = 0;
  bool leading = true;
  for (int g = 0; g < 8; ++g) {
    const FieldRecord* gf = v.groupField(g);
    if (!gf) break;
    if (totalRelated(gf)) return false;
    if (g >= n || levels[g] != gf) leading = false;
    ++groups;
  }
  if (leading) return false;
  FieldRecord* sorted[kSortGroupLevels] = {};
  int32_t sortedDirections[kSortGroupLevels] = {};
  std::copy(levels, levels + n, sorted);
  std::copy(directions, directions + n, sortedDirections);
  const int sortCount = n;
  n = 0;
  auto add = [&](FieldRecord* f, int32_t direction) {
    if (n >= kSortGroupLevels - 1 || std::find(levels, levels + n, f) != levels + n) return;
    levels[n] = f;
    directions[n++] = direction;
  };
  for (int g = 0; g < groups; ++g) {
    FieldRecord* gf = v.groupField(g);
    const int at = int(std::find(sorted, sorted + sortCount, gf) - sorted);
    add(gf, at < sortCount ? sortedDirections[at] : 1);
  }
  for (int i = 0; i < sortCount; ++i) add(sorted[i], sortedDirections[i]);
  std::fill(levels + n, levels + kSortGroupLevels, nullptr);
  std::fill(directions + n, directions + kSortGroupLevels, 0);
  return true;
}

}  // namespace

bool CKesComposite::HasPreProcessedTotals() const {
  for (const FieldRecord* f = m_pFieldList; f; f = f->nextInList)
    if (!f->isDuplicate() && preprocessed(f)) return true;
  return false;
}

bool CKesComposite::IsRunningTotalRelated(int index) const {
  const FieldRecord* f = index < 0 ? nullptr : FieldByIndex(uint32_t(index));
  if (!f || !totalRelated(f) || !HasPreProcessedTotals()) return false;
  return !preprocessed(f);
}

int CKesComposite::CheckPreProcessedLevels() const {
  SortGroupView v{*this, m_pHost};
  for (const FieldRecord* f = m_pFieldList; f; f = f->nextInList) {
    if (f->isDuplicate() || !f->isPreprocessedTotal()) continue;
    for (uint8_t level : {f->accumulation, f->resetLevel}) {
      if (level > 7) continue;
      const FieldRecord* g = v.groupField(level);
      if (!g) return 3191;
      if (totalRelated(g) && preprocessed(g)) return 3194;
    }
  }
  return 0;
}

bool CKesComposite::CheckPreProcessedCombination() const {
  SortGroupView v{*this, m_pHost};
  for (const FieldRecord* p = m_pFieldList; p; p = p->nextInList) {
    if (p->isDuplicate() || !p->isPreprocessedTotal() || !(p->kind & kKindOnTotal)) continue;
    const FieldRecord* q = v.field(p->linkedField);
    if (!q) continue;
    bool valueList = q->isCalculated() && (q->options2 & kOpt2ValueList);
    const FieldRecord* t = v.totalOf(q);
    if (!t || !t->isPreprocessedTotal()) continue;
    int a = t->resetLevel == kLevelGrand ? 0 : t->resetLevel + 1;
    if (p->accumulation == kLevelAutomatic) {
      if (valueList) return true;
      continue;
    }
    int b = p->accumulation == kLevelGrand ? 0 : p->accumulation == kLevelEveryRecord ? 9 : p->accumulation + 1;
    if (a < b) return true;
  }
  return false;
}

int CKesComposite::PrepareSortGroupLevels(FieldRecord** levels, int32_t* directions) {
  SortGroupView v{*this, m_pHost};
  std::fill(levels, levels + kSortGroupLevels, nullptr);
  std::fill(directions, directions + kSortGroupLevels, 0);
  m_sortedByTotals = false;
  auto fail = [this](int code) {
    m_nStatus = code;
    return 1;
  };
  for (int s = 0; s < 8; ++s) {
    const FieldRecord* f = v.field(v.sortIndex(s));
    if (f && totalRelated(f) && !preprocessed(f)) return fail(3198);
  }
  for (int g = 0; g < 8; ++g) {
    const FieldRecord* f = v.groupField(g);
    if (f && totalRelated(f) && !preprocessed(f)) return fail(3199);
  }

  // One entry per sort field; a total-related one stands for the group
  // field of its total's reset level.
  int n = 0;
  bool onTotals = false;
  for (int s = 0; s < 8 && v.sortIndex(s) != -1; ++s) {
    FieldRecord* f = v.field(v.sortIndex(s));
    if (!f) continue;
    if (!totalRelated(f)) {
      levels[n] = f;
      directions[n++] = m_pHost->sortGroupTables().sortDirections[size_t(s)];
      continue;
    }
    onTotals = true;
    if (f->options & 0x2) return fail(3192);
    const FieldRecord* t = v.totalOf(f);
    if (FieldRecord* g = t && t->resetLevel <= 7 ? v.groupField(t->resetLevel) : nullptr) {
      levels[n] = g;
      directions[n++] = 1;
    }
  }

  int firstAppended = kSortGroupLevels;
  if (onTotals) {
    m_sortedByTotals = true;
    if (n == 0) return 0;
    int kept = 0;
    for (int i = 0; i < n; ++i) {
      if (std::find(levels, levels + kept, levels[i]) != levels + kept) continue;
      levels[kept] = levels[i];
      directions[kept++] = directions[i];
    }
    std::fill(levels + kept, levels + n, nullptr);
    std::fill(directions + kept, directions + n, 0);
    n = kept;
    // The group fields must follow in level order; those not sorted on are
    // appended (a pre-processed total-related one needs no sort).
    firstAppended = n;
    int last = -1;
    for (int g = 0; g < 8; ++g) {
      FieldRecord* gf = v.groupField(g);
      if (!gf) continue;
      int at = int(std::find(levels, levels + n, gf) - levels);
      if (at == n) {
        if (totalRelated(gf) && preprocessed(gf)) continue;
        // Eight levels at most: a group that finds no room cannot be
        // kept in step with the sort.
        if (n == kSortGroupLevels - 1) return fail(3190);
        levels[n] = gf;
        directions[n++] = 1;
      } else if (at < last) {
        return fail(3190);
      }
      last = at;
    }
  } else if (leadWithGroups(v, levels, directions, n)) {
    firstAppended = 0;
  }

  if (isXbase()) {
    for (int i = firstAppended; i < n; ++i) levels[i]->kind |= kKindNeeded;
    return -1;
  }
  for (int i = 0; i < n; ++i) {
    const FieldRecord* f = levels[i];
    if (f->isCalculated() && !(f->options & kOptCallsSqlExp) && f->sqlText.empty()) return -2;
  }
  DataAccess& data = dataAccess();
  if (n > 0 && (!data.CanSort() || data.WantsLocalSort())) return -2;
  for (int i = 0; i < n; ++i)
    if (levels[i]->type() == 0 && !data.SortsTextAsEngine()) return -2;
  return -1;
}

int CKesComposite::PrepareLevelsAndStart(FieldRecord** levels, int32_t* directions) {
  int result = PrepareSortGroupLevels(levels, directions);
  m_levelsAskedSort = result == -2;
  if (m_levelsAskedSort) ShowPassStatus(0);
  return result;
}

bool CKesComposite::RunFetchesRowsAgain() {
  // The page look-ahead's records are fetched again once it is done.
  if (m_recordCacheOn) return true;
  for (const FieldRecord* f = m_pFieldList; f; f = f->nextInList)
    if (f->isNeeded() && (f->flags & kFlagPreprocessed)) return true;
  FieldRecord* levels[kSortGroupLevels + 1] = {};
  int32_t directions[kSortGroupLevels + 1] = {};
  return PrepareSortGroupLevels(levels, directions) == -2;
}

int CKesComposite::NeedsSortedPass() {
  FieldRecord* levels[kSortGroupLevels];
  int32_t directions[kSortGroupLevels];
  int result = PrepareSortGroupLevels(levels, directions);
  if (result == 1) return 0;
  return result == -2 || m_sortedByTotals ? 1 : 0;
}

int CKesComposite::ValidateDefinition(QWidget* owner, bool show, const uint8_t* criteria,
                                      uint16_t length) {
  int code = 0;
  if (HasPreProcessedTotals() && m_selection.CriteriaNeedsScan(criteria, length)) {
    code = 3195;
  } else if (m_selection.CriteriaUsesLowerTotalLevel(criteria, length)) {
    code = 3196;
  } else if (CheckPreProcessedCombination()) {
    code = 3197;
  } else {
    FieldRecord* levels[kSortGroupLevels];
    int32_t directions[kSortGroupLevels];
    code = PrepareSortGroupLevels(levels, directions) == 1 ? m_nStatus : CheckPreProcessedLevels();
  }
  if (show && code && m_pHost) {
    const char* text = GetEngineErrorText(code);
    if (text && *text) m_pHost->ShowWarning(owner, text);
  }
  return code;
}

int CKesComposite::ValidateForRun(QWidget* owner, bool show) {
  size_t length = std::min<size_t>(m_criteria.size(), 0xFFFF);
  return ValidateDefinition(owner, show, m_criteria.data(), uint16_t(length));
}

// ---- Calculations from text ----

FieldRecord* CKesComposite::CreateCalcFromText(std::string_view name, std::string_view text,
                                               bool useList, FieldRecord* list, bool ordered, int* parseError) {
  if (parseError) *parseError = 0;
  // With useList the code is compiled and checked against the list given:
  // it stands in for the field list while this object lives.
  struct ListSwap {
    CKesComposite& c;
    bool on;
    FieldRecord* head = nullptr;
    int count = 0;
    bool indexed = false;
    ListSwap(CKesComposite& composite, bool use, FieldRecord* given) : c(composite), on(use) {
      if (!on) return;
      head = c.m_pFieldList;
      count = c.m_fieldCount;
      indexed = c.m_cacheBuilt;
      c.invalidateFieldIndex();
      c.m_pFieldList = given;
      c.m_fieldCount = 0;
      for (FieldRecord* f = given; f; f = f->nextInList) ++c.m_fieldCount;
    }
    ~ListSwap() {
      if (!on) return;
      c.m_pFieldList = head;
      c.m_fieldCount = count;
      // The field list is back: nothing indexed of the list given holds.
      c.invalidateFieldIndex();
      if (indexed) c.BuildFieldIndex();
    }
  };

  // The compile finds the result type on a field of its own: the new
  // field is made only once the compile is known to succeed.
  FieldRecord probe;
  probe.kind = kKindCalculated | kKindNotColumn;
  int position = 0, length = 0, resultKind = 0, linked = -1;
  uint8_t slot = 0;
  int error;
  {
    ListSwap swap(*this, useList, list);
    error = m_expr.ParseExpression(text, &position, &length, &resultKind, &slot, &linked, &probe,
                                   nullptr, 1);
  }
  if (error && !useList) {
    if (parseError) *parseError = error;
    return nullptr;
  }

  std::string expression, fieldName;
  std::vector<uint8_t> code;
  try {
    size_t room = text.size() + size_t(std::max(0, m_expr.nameGrowthReserve)) +
                  size_t(std::max(0, m_expr.functionGrowthReserve));
    expression.assign(text);
    expression.resize(room, ' ');
    fieldName.assign(name);
    if (!error) code.assign(m_expr.compileBuffer(), m_expr.compileBuffer() + length);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  FieldRecord* f = NewFieldRecord();
  if (!f) return nullptr;
  f->expressionText = std::move(expression);
  f->name = std::move(fieldName);
  if (error) {
    f->tableSlot = 0;
    f->kind = kKindCalculated | kKindNotColumn;
    return f;
  }
  f->code = std::move(code);
  // The type checker reads the field's type for its format.
  f->kind = uint32_t(resultKind) | kKindCalculated | kKindNotColumn | kKindNeeded;
  {
    ListSwap swap(*this, useList, list);
    m_expr.CheckExpressionTypes(f->code.data(), f);
  }
  ComputeJoinLevels();
  if (useList || !ordered) f->tableSlot = slot;
  else OrderByDependency();
  if (!isXbase()) {
    // In a bulk scope the translation waits for the scope's end.
    if (m_bulkFields > 0 && !useList) {
      try {
        m_bulkSqlPending.push_back(f);
        return f;
      } catch (const std::bad_alloc&) {
      }
    }
    ListSwap swap(*this, useList, list);
    dataAccess().TranslateCalcToSql(*f);
  }
  return f;
}

// ---- Changes that force the data to be read again ----

bool CKesComposite::FieldChangeNeedsResort(FieldRecord* field) {
  m_expr.refreshRunState();
  ClearFieldMarks(false);
  if (!field) return false;
  field->kind |= kKindWorkMark;
  MarkDependentsQuiet();
  bool resort = false;
  if (field->isNeeded() && m_pHost) {
    SortGroupView v{*this, m_pHost};
    int i = 0;
    for (const FieldRecord* f = m_pFieldList; f && !resort; f = f->nextInList, ++i) {
      if (!(f->kind & (kKindWorkMark | kKindDeleteMark)) || f->isDuplicate()) continue;
      bool sorted = false;
      for (int s = 0; s < 8 && !sorted; ++s) sorted = v.sortIndex(s) == i;
      for (int g = 0; g < 8 && !sorted; ++g) sorted = v.groupIndex(g) == i;
      resort = f->isPreprocessedTotal() || sorted ||
               KesCompositeCriteria::CountCriteriaRefs(m_criteria.data(), m_criteria.size(), i);
    }
  }
  ClearFieldMarks(false);
  if (resort) SetDataChanged(true);
  return resort;
}

}  // namespace kes
