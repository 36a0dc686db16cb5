/*
** Evaluation order: from the references in compiled code, targets and
** tables alone, which fields can be evaluated in which evaluation list
** (two pre-pass lists, one per group level, the page and report lists)
** and in which order; a field whose references can never be satisfied is
** part of a cycle. The same walks answer the opposite question when
** something is deleted or changed: which fields depend on it.
**
** Marks: kind 0x10 is "resolved" while the lists are built and "to
** spread" while dependents are marked (0x20 when spread); both are
** cleared before the routines return, except the dependents' marks,
** which live until the caller clears or deletes the marked fields.
*/
#include <algorithm>
#include <functional>
#include <queue>
#include <unordered_map>
#include <vector>
#include <string>

#include "composite/composite.h"
#include "data/xbase/composite_xbase.h"
#include "platform/edition.h"
#include "model/table_slot.h"
#include "expr/collation.h"
#include "expr/opcodes.h"
#include "expr/user_function.h"
#include "expr/value_model.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr std::string_view kEvalOrderText = "must be edited.  Unable to determine evaluation order";
constexpr uint32_t kDerivedBits = 0xC41;  // previous, depends on a total, RECNO, PAGENO
constexpr uint32_t kDuplicateKindMask = 0x32FCD;
constexpr uint32_t kUserFunctionDeleteMark = 0x20;
constexpr uint32_t kStringRemoval = 1353, kStringMustEdit = 1355, kStringChartsNote = 1650;

bool resolved(const FieldRecord* f) { return f && (f->kind & kKindWorkMark); }

std::span<const uint8_t> codeOf(const FieldRecord* f) {
  return f->isTotal() ? std::span<const uint8_t>(f->conditionCode) : std::span<const uint8_t>(f->code);
}

// The position of a table in the relation order: 0 the master, 1-99 the
// related tables, 255 none.
uint8_t relationPosition(const uint8_t order[100], uint8_t slot) {
  if (slot == 0) return 0;
  if (slot >= 100) return 255;
  for (int i = 1; i < 100; ++i)
    if (order[i] == slot) return uint8_t(i);
  return 255;
}

// Replaces the first "%s" of a text by an argument, with no formatting.
std::string insertArgument(std::string_view text, std::string_view argument) {
  size_t at = text.find("%s");
  if (at == std::string_view::npos) return std::string(text);
  std::string out(text.substr(0, at));
  out += argument;
  out += text.substr(at + 2);
  return out;
}

}  // namespace

// ---- Searches over compiled code ----

FieldRecord* CKesComposite::FindCalcUsingField(int index) const {
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) {
    if (f->isDuplicate() || (f->kind & (kKindWorkMark | kKindDeleteMark))) continue;
    if (!f->isTotal() && !f->isCalculated()) continue;
    bool reads = forEachInstruction(codeOf(f), [index](const uint8_t* p) {
      return (*p == kOpField || *p == kOpPreviousField) && int32_t(loadWord(p + 1)) == index;
    });
    if (reads) return f;
  }
  return nullptr;
}

FieldRecord* CKesComposite::FindCalcUsingTable(int slot) const {
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) {
    if (f->isDuplicate() || (f->kind & (kKindWorkMark | kKindDeleteMark))) continue;
    if (!f->isTotal() && !f->isCalculated()) continue;
    bool reads = forEachInstruction(codeOf(f), [&](const uint8_t* p) {
      if (*p == kOpTable) return int32_t(loadWord(p + 1)) == slot;
      if (*p != kOpField && *p != kOpPreviousField) return false;
      const FieldRecord* g = FieldByIndex(loadWord(p + 1));
      return g && !g->isCalculated() && g->tableSlot == slot;
    });
    if (reads) return f;
  }
  return nullptr;
}

void CKesComposite::ReplaceFieldRefInCode(int32_t from, int32_t to) {
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) {
    if (f->isDuplicate() || (!f->isTotal() && !f->isCalculated())) continue;
    FieldCode& code = f->isTotal() ? f->conditionCode : f->code;
    forEachInstruction(code, [&](const uint8_t* p) {
      if ((*p == kOpField || *p == kOpPreviousField) && int32_t(loadWord(p + 1)) == from)
        storeWord(code.writableData() + (p - code.data()) + 1, uint32_t(to));
      return false;
    });
  }
}

// ---- Levels ----

bool CKesComposite::IsAtOrBelowLevel(int32_t level, const FieldRecord* field) const {
  auto signedLevel = [](int v) { return v == 255 ? -2 : v == 254 ? -1 : v; };
  if (!(field->kind & kKindOnTotal) && !field->isTotal()) return true;
  const FieldRecord* t = field;
  for (int guard = 0; t && !t->isTotal() && guard <= m_fieldCount; ++guard)
    t = FieldByIndex(uint32_t(t->linkedField));
  if (!t) return true;
  return signedLevel(t->resetLevel) >= signedLevel(level);
}

int CKesComposite::LowestTotalLevel() const {
  int lowest = -1;
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) {
    if (f->isDuplicate() || !f->isPreprocessedTotal()) continue;
    if (f->resetLevel == 255) return 255;
    if (lowest == -1 || f->resetLevel < lowest) lowest = f->resetLevel;
  }
  return lowest;
}

// ---- The ordering ----

// One pass of the level propagation; true when anything changed.
bool CKesComposite::propagateLevels(const uint8_t relationOrder[100]) {
  bool changed = false;
  // The code walk's level code, lead field and dependency bits.
  struct Walk {
    uint32_t bits = 0;
    uint8_t level = 0;
    int lead = -1;
  };
  auto walk = [this](FieldRecord* f, const std::vector<uint8_t>& code, Walk* out) {
    uint32_t typeWord = 0;
    out->level = f->tableSlot;
    if (isXbase())
      AnalyzeExpressionDependencies(code, nullptr, &typeWord, &out->level, &out->lead, f, nullptr);
    else if (m_expr.ResultWalk(code, nullptr, &typeWord, &out->level, &out->lead, f, nullptr, 0) != 0)
      return false;
    out->bits = typeWord & kDerivedBits;
    return true;
  };
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) {
    if (f->tableSlot == kSlotExcluded) continue;
    uint32_t needed = f->kind & kKindNeeded;
    f->kind &= ~uint32_t(kKindNeeded);
    uint8_t oldSlot = f->tableSlot;
    uint32_t oldKind = f->kind, oldOptions = f->options;
    uint8_t oldFlags = f->flags;
    int32_t oldLinked = f->linkedField;
    if (f->isDuplicate()) {
      if (const FieldRecord* o = FieldByIndex(uint32_t(f->linkedField)); o && o != f) {
        if (o->tableSlot != kSlotExcluded) f->tableSlot = o->tableSlot;
        f->kind = (o->kind & kDuplicateKindMask) | kKindDuplicate;
      }
    } else if (f->isTotal()) {
      f->kind &= ~kDerivedBits;
      if (const FieldRecord* target = FieldByIndex(uint32_t(f->linkedField))) {
        if (target->isTotal()) f->kind |= kKindOnTotal;
        f->kind |= target->kind & kDerivedBits;
        uint8_t code = target->tableSlot;
        f->tableSlot = (code == kSlotReportLevel || code == kSlotResultTable) ? uint8_t(kSlotPageLevel)
                       : code == kSlotExcluded ? uint8_t(m_masterSlot)
                                               : code;
      }
      Walk w;
      if (!f->conditionCode.empty() && walk(f, f->conditionCode, &w)) {
        f->tableSlot = w.level;
        f->kind |= w.bits;
      }
    } else if (f->isCalculated()) {
      Walk w;
      if (!f->code.empty()) {
        if (walk(f, f->code, &w)) {
          f->linkedField = w.lead;
          f->tableSlot = w.level;
          f->kind = (f->kind & ~kDerivedBits) | w.bits;
        }
      } else {
        f->kind &= ~uint32_t(kKindOnTotal);
      }
    }
    f->kind |= needed;
    if (f->tableSlot != oldSlot && m_levelChangeLog) m_levelChangeLog->push_back({f, oldSlot});
    if (f->tableSlot != oldSlot || (f->kind & ~uint32_t(kKindNeeded)) != oldKind || f->flags != oldFlags ||
        f->options != oldOptions || f->linkedField != oldLinked ||
        relationPosition(relationOrder, oldSlot) != relationPosition(relationOrder, f->tableSlot))
      changed = true;
  }
  // The fields of related files take their marks from their links.
  if (isXbase())
    for (int slot = 1; slot < kFileSlots; ++slot) changed = m_xbase.PassLinkMarks(slot) || changed;
  return changed;
}

const FieldRecord* CKesComposite::DeferredLookupLink(const FieldRecord* field) const {
  if (!isXbase() || field->isTotal() || (field->kind & (kKindNotColumn | kKindDuplicate | kKindCalculated)))
    return nullptr;
  return m_xbase.DeferredLookupLink(field->fileSlot);
}

namespace {

// The level a field is ordered at.
int effectiveLevel(const FieldRecord* f) {
  if (f->isTotal() || (f->kind & kKindOnTotal) || f->tableSlot < 100) return kSlotPageLevel;
  return f->tableSlot;
}

}  // namespace

// Whether a field can be evaluated now in the list being built: 0 never
// (in this list), 1 now, 2 not before *blocker is resolved. Resolving fields
// only ever turns a field ready, never back, so a waiting field needs a new
// look only when its blocker is resolved.
int CKesComposite::EvaluableState(const FieldRecord* f, int32_t level, bool anyLevel, int32_t key,
                                  const FieldRecord** blocker) const {
  auto waitOn = [&](const FieldRecord* b) {
    *blocker = b;
    return b ? 2 : 0;
  };
  auto firstTotalFrom = [&](const FieldRecord* t) {
    for (int guard = 0; t && !t->isTotal() && guard <= m_fieldCount; ++guard)
      t = FieldByIndex(uint32_t(t->linkedField));
    return t;
  };
  if (f->tableSlot == kSlotExcluded || resolved(f)) return 0;
  if (!anyLevel) {
    int e = effectiveLevel(f);
    if (level == -2 && e != kSlotPageLevel && e != kSlotResultTable) return 0;
    if (level == -1 && e != kSlotReportLevel) return 0;
  }
  if (f->isDuplicate()) {
    const FieldRecord* original = FieldByIndex(uint32_t(f->linkedField));
    return resolved(original) ? 1 : waitOn(original);
  }
  if (f->isTotal()) {
    if (const FieldRecord* b = m_expr.FirstUnresolvedReference(f)) return waitOn(b);
    const FieldRecord* target = FieldByIndex(uint32_t(f->linkedField));
    if (!resolved(target)) return waitOn(target);
    if (!(f->kind & kKindOnTotal)) return 1;
    if (f->accumulation == kLevelEveryRecord && level == -2) return 1;
    if (!anyLevel || f->accumulation != key) return 0;
    const FieldRecord* t = firstTotalFrom(target);
    return resolved(t) ? 1 : waitOn(t);
  }
  if (const FieldRecord* link = DeferredLookupLink(f)) return resolved(link) ? 1 : waitOn(link);
  if (!f->isCalculated()) return 0;
  if (anyLevel && (f->kind & kKindOnTotal)) {
    const FieldRecord* lead = FieldByIndex(uint32_t(f->linkedField));
    if (lead && (lead->kind & kKindOnTotal)) {
      const FieldRecord* t = firstTotalFrom(FieldByIndex(uint32_t(lead->linkedField)));
      if (!t || t->resetLevel != key) return 0;
    }
  }
  if (f->code.empty()) return 0;
  return waitOn(m_expr.FirstUnresolvedReference(f)) == 2 ? 2 : 1;
}

struct CKesComposite::OrderingWork {
  std::vector<FieldRecord*> byPosition;
  // The positions of the fields no list has taken yet (nor ever takes: a
  // field kept out of the report), in list order; each list looks at these
  // alone, and leaves out the ones it took.
  std::vector<uint32_t> open;
  // Made once a field first waits for another: the fields' positions, and
  // per field the positions of the fields waiting for it (each list leaves
  // them empty, their room kept for the next).
  std::unordered_map<const FieldRecord*, uint32_t> position;
  std::vector<std::vector<uint32_t>> waiting;
  bool waited = false;

  // The queue of the fields waiting for blocker, or null when blocker is
  // no field of the list.
  std::vector<uint32_t>* waitingFor(const FieldRecord* blocker) {
    if (waiting.empty()) {
      position.reserve(byPosition.size());
      for (uint32_t at = 0; at < byPosition.size(); ++at) position.emplace(byPosition[at], at);
      waiting.resize(byPosition.size());
    }
    const auto b = position.find(blocker);
    if (b == position.end()) return nullptr;
    waited = true;
    return &waiting[b->second];
  }
};

// Builds one evaluation list: repeatedly the first field in list order that
// can be evaluated, a field the record selection uses before any other,
// each marked resolved as it is taken. Waiting fields queue on the field
// that blocks them, so each field is looked at once per blocker resolved
// instead of the whole list being rescanned for every field placed.
FieldRecord* CKesComposite::BuildEvaluationList(OrderingWork& work, int32_t level, bool anyLevel, int32_t key) {
  const std::vector<FieldRecord*>& byPosition = work.byPosition;
  using MinHeap = std::priority_queue<uint32_t, std::vector<uint32_t>, std::greater<>>;
  MinHeap criteriaReady, ready;
  auto look = [&](uint32_t at) {
    const FieldRecord* blocker = nullptr;
    switch (EvaluableState(byPosition[at], level, anyLevel, key, &blocker)) {
      case 1:
        (byPosition[at]->options & kOptUsedByCriteria ? criteriaReady : ready).push(at);
        break;
      case 2:
        if (std::vector<uint32_t>* queue = work.waitingFor(blocker)) queue->push_back(at);
        break;
      default:
        break;
    }
  };
  for (uint32_t at : work.open) look(at);

  FieldRecord* head = nullptr;
  FieldRecord** tail = &head;
  while (!criteriaReady.empty() || !ready.empty()) {
    MinHeap& from = criteriaReady.empty() ? ready : criteriaReady;
    uint32_t at = from.top();
    from.pop();
    FieldRecord* f = byPosition[at];
    f->kind |= kKindWorkMark;
    f->nextInOrder = nullptr;
    *tail = f;
    tail = &f->nextInOrder;
    if (work.waiting.empty()) continue;
    // A field waits only on one not yet resolved, never on this one: the
    // queue is read by position while others grow.
    std::vector<uint32_t>& queue = work.waiting[at];
    for (size_t k = 0; k < queue.size(); ++k) look(queue[k]);
    queue.clear();
  }
  // Fields still waiting wait in no later list.
  if (work.waited)
    for (std::vector<uint32_t>& w : work.waiting) w.clear();
  work.waited = false;
  if (head)
    std::erase_if(work.open, [&](uint32_t at) { return resolved(byPosition[at]); });
  return head;
}

FieldRecord* CKesComposite::OrderByDependency() {
  invalidateRunLists();
  bool builtIndex = !m_cacheBuilt;
  if (builtIndex) BuildFieldIndex();
  uint8_t order[100];
  BuildRelationOrder(order);
  // A fixed point: each pass can only carry bits and codes further along
  // the references; the guard stops a definition that never settles.
  for (int pass = 0; pass <= 2 * m_fieldCount + 2; ++pass)
    if (!propagateLevels(order)) break;

  int i = 0;
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList, ++i) {
    f->kind &= ~uint32_t(kKindWorkMark);
    f->nextInOrder = nullptr;
    if (m_selection.CountCriteriaRefs(m_criteria.data(), m_criteria.size(), i)) f->options |= kOptUsedByCriteria;
    else f->options &= ~uint32_t(kOptUsedByCriteria);
    bool dataField = !(f->kind & kKindNotColumn);
    if (f->tableSlot == kSlotExcluded || (dataField && f->tableSlot == kSlotResultTable) ||
        (!f->isDuplicate() && dataField && !DeferredLookupLink(f)))
      f->kind |= kKindWorkMark;
  }
  OrderingWork work;
  work.byPosition.reserve(size_t(m_fieldCount));
  work.open.reserve(size_t(m_fieldCount));
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) {
    if (f->tableSlot != kSlotExcluded && !resolved(f)) work.open.push_back(uint32_t(work.byPosition.size()));
    work.byPosition.push_back(f);
  }
  m_prePass1 = BuildEvaluationList(work, -1, false, 0);
  m_prePass2 = BuildEvaluationList(work, -2, false, 0);
  for (int level = 7; level >= 0; --level) m_levelLists[size_t(level)] = BuildEvaluationList(work, 0, true, level);
  m_levelLists[8] = BuildEvaluationList(work, 0, true, kSlotPageLevel);
  m_levelLists[9] = BuildEvaluationList(work, 0, true, kSlotReportLevel);

  FieldRecord* cycle = nullptr;
  FieldRecord** tail = &cycle;
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) {
    bool open = (f->kind & kKindNotColumn) && !resolved(f) && f->tableSlot != kSlotExcluded &&
                !(f->isCalculated() && !f->isTotal() && f->code.empty());
    if (open) {
      *tail = f;
      tail = &f->nextInOrder;
    }
    f->kind &= ~uint32_t(kKindWorkMark);
  }
  if (builtIndex) FreeFieldIndex();
  return cycle;
}

FieldRecord* CKesComposite::FirstUnorderedNeededField() {
  int guard = m_fieldCount + 1;
  for (FieldRecord* f = OrderByDependency(); f && guard-- > 0; f = f->nextInOrder)
    if (f->isNeeded()) return f;
  return nullptr;
}

void CKesComposite::ReportEvalOrderError(FieldRecord* field) {
  if (!field || !m_pHost) return;
  const char* word = (field->kind & kKindCalculated) ? "Calculation" : field->isTotal() ? "Total" : "Field";
  std::string text = std::string(word) + " '" + field->name + "' " + std::string(kEvalOrderText);
  m_pHost->ShowError(m_pHost->MainWindow(), text);
}

// ---- Dependents ----

int CKesComposite::MarkDependents(bool cascadeJoins, bool refuseJoinKeys) {
  auto mark = [](FieldRecord* f) {
    if (f && !(f->kind & (kKindWorkMark | kKindDeleteMark))) f->kind |= kKindWorkMark;
  };
  for (bool found = true; found;) {
    found = false;
    int i = 0;
    for (FieldRecord* f = m_pFieldList; f; f = f->nextInList, ++i) {
      if (!(f->kind & kKindWorkMark)) continue;
      found = true;
      f->kind = (f->kind & ~uint32_t(kKindWorkMark)) | kKindDeleteMark;
      if (f->kind & kKindJoinKey) {
        if (cascadeJoins) {
          for (int s = 1; s < int(m_slots.size()); ++s) {
            TableSlot* t = m_slots[size_t(s)];
            if (!t) continue;
            bool keyed = forEachJoinPair(*t, [i](JoinPair& p) { return p.parentKey == i; });
            if (!keyed) continue;
            while (FieldRecord* user = FindCalcUsingTable(s)) user->kind |= kKindWorkMark;
            for (FieldRecord* g = m_pFieldList; g; g = g->nextInList)
              if (g->tableSlot == s) mark(g);
          }
        } else if (refuseJoinKeys) {
          m_blockingField = f;
          m_statusName = f->name;
          ClearFieldMarksOnly();
          return 3126;
        }
      }
      for (FieldRecord* g = m_pFieldList; g; g = g->nextInList)
        if ((g->isDuplicate() || g->isTotal()) && g->linkedField == i) mark(g);
      while (FieldRecord* user = FindCalcUsingField(i)) user->kind |= kKindWorkMark;
    }
  }
  return 0;
}

// The dependents dialog's lines: heading, the affected fields and user
// functions sorted by name, and the charts that use an affected field.
// A marked field the dependents list names: one the report uses (or any,
// while a memo is in use).
bool CKesComposite::listedAsDependent(const FieldRecord* f, const FieldRecord* skipField) const {
  if (f == skipField || f->isDuplicate() || !(f->kind & kKindDeleteMark)) return false;
  return (f->kind & 0x8080) || m_memoInUse;
}

bool CKesComposite::HasDependentsToList() const {
  for (const FieldRecord* f = m_pFieldList; f; f = f->nextInList)
    if (listedAsDependent(f, nullptr)) return true;
  for (const UserFunctionRecord* u = m_expr.userFunctions(); u; u = u->next)
    if (u->typeWord & kUserFunctionDeleteMark) return true;
  return !ChartsUsingMarkedFields().empty();
}

std::vector<std::string> CKesComposite::ChartsUsingMarkedFields() const {
  std::vector<std::string> titles;
  if (!m_pHost || !m_pfnChartUsesField) return titles;
  for (const auto& chart : m_pHost->charts()) {
    bool uses = false;
    int i = 0;
    for (const FieldRecord* f = m_pFieldList; f && !uses; f = f->nextInList, ++i)
      uses = (f->kind & kKindDeleteMark) && m_pfnChartUsesField(*chart, i);
    if (uses) titles.push_back(m_pfnChartTitle ? m_pfnChartTitle(*chart) : std::string());
  }
  return titles;
}

bool CKesComposite::dependentsList(const char* heading, const FieldRecord* skipField,
                                   const UserFunctionRecord* skipFunction) {
  struct Entry {
    std::string name;
    const char* kind;
    bool call;
  };
  std::vector<Entry> entries;
  bool chartsAffected = false;
  try {
    // The charts are asked themselves: a field's charted mark is set only
    // by a run's check of the charts, and only on the plotted values.
    const std::vector<std::string> charts = ChartsUsingMarkedFields();
    chartsAffected = !charts.empty();
    auto addField = [&](const FieldRecord* f) {
      if (!listedAsDependent(f, skipField)) return;
      bool calc = f->isCalculated(), total = f->isTotal();
      entries.push_back({f->name, calc ? "Calculation" : total ? "Total" : "Data", calc || total});
      if (f->options & kOptFeedsChart) chartsAffected = true;
    };
    // The calculations a user function's edit invalidates are marked in
    // the field list too.
    for (const FieldRecord* f = m_pFieldList; f; f = f->nextInList) addField(f);
    for (const UserFunctionRecord* u = m_expr.userFunctions(); u; u = u->next)
      if ((u->typeWord & kUserFunctionDeleteMark) && u != skipFunction)
        entries.push_back({u->name, "User Function", true});
    // Shell sort with gaps n/2, n/4 ... 1 in the program's collation.
    for (size_t gap = entries.size() / 2; gap > 0; gap /= 2) {
      for (size_t k = gap; k < entries.size(); ++k) {
        for (size_t j = k; j >= gap; j -= gap) {
          if (StringCompareHook(entries[j - gap].name, entries[j].name, m_comparisons, m_compareCase) <= 0)
            break;
          std::swap(entries[j - gap], entries[j]);
        }
      }
    }
    std::string message = heading;
    if (chartsAffected) message += resourceString(kStringChartsNote);
    if (m_dependents.setMessageText) m_dependents.setMessageText(message);
    if (m_dependents.addDependentField)
      for (const Entry& e : entries)
        m_dependents.addDependentField(e.name + (e.call ? "()" : "") + " / " + e.kind);
    if (m_dependents.addDependentChart)
      for (const std::string& title : charts) m_dependents.addDependentChart(title);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

int CKesComposite::WarnRemoval(const char* eventText) {
  std::string heading = insertArgument(resourceString(kStringRemoval), eventText ? eventText : "");
  return dependentsList(heading.c_str(), nullptr, nullptr) ? 1 : 0;
}

int CKesComposite::WarnMustEdit(const char* name, const FieldRecord* field,
                                const UserFunctionRecord* function) {
  std::string heading = insertArgument(resourceString(kStringMustEdit), name ? name : "");
  return dependentsList(heading.c_str(), field, function) ? 1 : 0;
}

}  // namespace kes
