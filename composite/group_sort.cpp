/*
** The sort of the totals file's group records: when groups are ordered by
** their pre-processed totals, the record sorter reads the group records
** back (one sort record per deepest-level group, holding the file
** positions of its level entries, level 0 first), keys them on the level
** table's sort and group fields, and writes the totals index: for each
** sorted group the positions of its level entries from the first level
** that differs from the group before. The printing passes read one group
** record per index entry (NextTotalsRange).
**
** m_groupSortPositions holds the positions of the level entries last read
** while records are fetched, and of the entries last written to the index
** while the sorted records are written; the two uses never overlap.
*/
#include <cstring>

#include "composite/composite.h"
#include "composite/record_sort.h"
#include "model/table_slot.h"
#include "platform/bytes.h"

namespace kes {

namespace {

// Pass statuses: "Sorting Totals" before the group sort, "Merging Totals"
// while its runs merge.
constexpr int kSortingTotalsStatus = 1;
constexpr int kMergingTotalsStatus = 4;

const SortCallbacks kGroupSortCallbacks = {
    [](CKesComposite& c) { return c.sortPassBegin(); },
    [](CKesComposite& c) { c.sortPassEnd(); },
    [](CKesComposite& c) { return c.sortPassReadRecord(); },
    [](CKesComposite& c, uint8_t* record, uint32_t room) { return c.sortPassBuildKey(record, room); },
    [](CKesComposite& c, WorkFile& output, const uint8_t* record) {
      return c.sortPassWritePositions(output, record) == 0;
    },
};

}  // namespace

int CKesComposite::sortPassBegin() {
  ResetGroupTotalsRead();
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) f->kind &= ~uint32_t(kKindNeeded);
  for (LevelEntry& e : m_levelTable) {
    if (e.sortField) e.sortField->kind |= kKindNeeded;
    if (e.groupField) e.groupField->kind |= kKindNeeded;
  }
  m_groupSortPositions.fill(0);
  RecomputeDependencies();
  FreeValueBuffers();
  if (PrepareFieldsForRun() != 0) return 1;
  BuildFieldIndex();
  CompileLevelCalcFields(m_prePass1);
  return 0;
}

int CKesComposite::sortPassReadRecord() {
  bool started = false;
  for (;;) {
    int64_t at = m_totalsFile.Tell();
    int index = -1;
    int r = ReadLevelRecord(255, true, &index);
    if (r == 1) {
      if (started) return 3200;
      m_groupSortPositions.fill(-1);
      return 3075;
    }
    if (r == 2) return 3200;
    started = true;
    m_groupSortPositions[size_t(index)] = int32_t(at);
    if (index == m_deepestLevel) break;
  }
  // The deepest entry's record range, which the sort does not use.
  uint8_t range[8];
  if (m_totalsFile.Read(range, sizeof range) != int64_t(sizeof range)) return 3200;
  CompileSortPassCalcFields();
  CountGroupTotalRead();
  return 0;
}

int CKesComposite::sortPassBuildKey(uint8_t* record, uint32_t room) {
  auto position = [this](int k) { return k < kLevelEntries ? m_groupSortPositions[size_t(k)] : 0; };
  return m_sorter && m_sorter->BuildRecord(record, room, position) ? 0 : 1;
}

int CKesComposite::sortPassWritePositions(WorkFile& output, const uint8_t* record) {
  int levels = std::min(m_deepestLevel + 1, kLevelEntries);
  int from = 0;
  while (from < levels && int32_t(loadU32(record + 8 + 4 * from)) == m_groupSortPositions[size_t(from)]) ++from;
  for (int k = from; k < levels; ++k) {
    if (!output.Write(record + 8 + 4 * k, 4)) return 3202;
    m_groupSortPositions[size_t(k)] = int32_t(loadU32(record + 8 + 4 * k));
  }
  return 0;
}

void CKesComposite::sortPassEnd() {
  FreeValueBuffers();
  m_groupTotalsRead = 0;
  HideGroupTotalsCount();
}

void CKesComposite::CompileLevelCalcFields(FieldRecord* first) {
  for (FieldRecord* f = first; f; f = f->nextInOrder) {
    if (!f->isNeeded() || !(f->kind & kKindCalculated) || f->isDuplicate()) continue;
    if ((f->valueStatus & 0x02) || (f->options & 0x2)) continue;
    EvaluateCalcField(f);
  }
}

void CKesComposite::CompileSortPassCalcFields() {
  if (TableSlot* master = m_slots[size_t(m_masterSlot)]; master && master->keyField >= 0)
    CompileLevelCalcFields(FieldByIndex(uint32_t(master->keyField)));
  CompileLevelCalcFields(m_prePass2);
  for (int level = 7; level >= 0; --level) CompileLevelCalcFields(m_levelLists[size_t(level)]);
  CompileLevelCalcFields(m_levelLists[9]);
}

int CKesComposite::SortGroupRecords() {
  bool accumulating = m_accumulateTotals;
  m_accumulateTotals = false;
  // The keys: each level's sort field, then its group field unless that
  // key is skipped; the list ends after the last group key.
  std::array<FieldRecord*, 2 * kLevelEntries + 1> keys{};
  std::array<int32_t, 2 * kLevelEntries + 1> directions{};
  int count = 0, end = 0;
  for (int i = 1; i <= m_deepestLevel && i < kLevelEntries; ++i) {
    const LevelEntry& e = m_levelTable[size_t(i)];
    if (e.sortField) {
      keys[size_t(count)] = e.sortField;
      directions[size_t(count++)] = e.sortDirection;
    }
    if (e.groupField && !e.skipGroupKey) {
      keys[size_t(count)] = e.groupField;
      directions[size_t(count++)] = e.groupDirection;
      end = count;
    }
  }
  keys[size_t(end)] = nullptr;
  int result = 0;
  if (end == 0) {
    m_totalsFile.Rewind();
  } else {
    m_totalsFile.Rewind();
    std::string index;
    if (SortRecords(keys.data(), directions.data(), &index, kGroupSortCallbacks, m_deepestLevel + 1, "GF#",
                    kMergingTotalsStatus) != 0) {
      result = 3188;
    } else {
      if (m_pHost) m_pHost->totalsIndexFile() = index;
      m_createdTotalsIndex = true;
    }
  }
  m_accumulateTotals = accumulating;
  if (result) return result;
  return PrepareFieldsForPrinting();
}

int CKesComposite::PrepareFieldsForPrinting() {
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) {
    f->kind &= ~uint32_t(kKindNeeded);
    f->keepPrevious = 0;
  }
  dataAccess().MarkQueryFields();
  // The printing passes evaluate what the report uses: those fields get
  // their buffers here (the data pass marked only what it evaluates).
  if (m_pHost) {
    m_pHost->RefreshRunState(1, 0);
    m_pHost->MarkFieldsInUse();
  }
  FreeValueBuffers();
  return PrepareFieldsForRun();
}

int CKesComposite::RefreshData(FetchAbortCallback abort) {
  bool followUp = false;
  int result = RunDataPass(abort, &followUp);
  if (result == 0 && followUp) {
    ShowPassStatus(kSortingTotalsStatus);
    result = SortGroupRecords();
  }
  if (result == 0) {
    m_dataChanged = false;
    m_preprocessedChanged = false;
  }
  return result;
}

// What a computation of the dependencies reads besides the fields' own
// marks.
void CKesComposite::takeDependencyContext(DependencyRecord::Context& context) const {
  context.listChanges = m_fieldListChanges;
  context.codeChanges = FieldCode::changes();
  const std::span<FieldRecord* const> levels = levelLists();
  context.levels.assign(levels.begin(), levels.end());
  context.links.clear();
  for (const XbaseFileSlot* s : m_xbase.usedSlots())
    if (s) context.links.emplace_back(s->number, s->linkField);
  context.work = m_expr.workCalculation;
  context.workKind = context.work ? context.work->kind : 0;
  context.alwaysEngine = m_expr.alwaysEngineEval;
}

// The needed marks as the dependencies ask: the link fields the Xbase
// engine finds related files by, the source of every needed total, and
// what the needed calculations read, until nothing changes.
void CKesComposite::RecomputeDependencies() {
  using Record = DependencyRecord;
  // The marks as they stand, and all else the computation reads.
  Record::Context& context = m_dependencyContext;
  takeDependencyContext(context);
  std::vector<Record::Before>& before = m_dependencyBefore;
  before.clear();
  bool recorded = true;
  try {
    before.reserve(size_t(m_fieldCount));
    m_expr.eachField([&](FieldRecord* f) {
      before.push_back({f, f->kind, f->keepPrevious, f->linkedField, f->nextInOrder, f->flags, f->sqlText.empty()});
    });
  } catch (const std::bad_alloc&) {
    recorded = false;
  }
  for (Record& r : m_dependencyRecords) {
    if (!recorded || !r.valid || !(r.context == context) || r.before != before) continue;
    for (size_t i = 0; i < r.before.size(); ++i) {
      r.before[i].field->kind = r.after[i].kind;
      r.before[i].field->keepPrevious = r.after[i].keepPrevious;
    }
    if (context.work) context.work->kind = r.workKindAfter;
    m_expr.memoPrevious = r.memoPrevious;
    return;
  }

  ++m_dependencyComputations;
  for (const XbaseFileSlot* s : m_xbase.usedSlots())
    if (s && s->number > 0 && s->linkField >= 0)
      if (FieldRecord* f = FieldByIndex(uint32_t(s->linkField))) f->kind |= kKindNeeded;
  for (int round = 0; round <= m_fieldCount + 1; ++round) {
    bool marked = MarkTotalledSources();
    int changed = 0;
    m_expr.UpdateCalculationPasses(&changed, 1);
    if (!changed && !marked) break;
  }
  if (!recorded) return;

  // Kept in the older of the two records: a run asks for two sets of
  // marks in turn (the sort's and the whole run's).
  Record& r = m_dependencyRecords[m_nextDependencyRecord];
  m_nextDependencyRecord = (m_nextDependencyRecord + 1) % m_dependencyRecords.size();
  r.valid = false;
  try {
    r.after.clear();
    r.after.reserve(before.size());
  } catch (const std::bad_alloc&) {
    return;
  }
  for (const Record::Before& b : before) r.after.push_back({b.field->kind, b.field->keepPrevious});
  std::swap(r.context, context);
  r.before.swap(before);
  r.workKindAfter = r.context.work ? r.context.work->kind : 0;
  r.memoPrevious = m_expr.memoPrevious;
  r.valid = true;
}

bool CKesComposite::MarkTotalledSources() {
  bool changed = false;
  m_expr.eachField([&](const FieldRecord* t) {
    if (!t->isTotal() || t->isDuplicate() || !t->isNeeded()) return;
    FieldRecord* source = FieldByIndex(uint32_t(t->linkedField));
    if (source && !source->isNeeded()) {
      source->kind |= kKindNeeded;
      changed = true;
    }
  });
  return changed;
}

}  // namespace kes
