/*
** The data pass of pre-processed totals: before anything is printed, one
** pass over all records computes the totals whose group value must be
** known before the group prints (or sorts or selects groups), and writes
** one group record per finished group into the totals file. The pass
** also writes the components file the printing passes replay.
**
** The level table (index 0 the report level, 1-8 the sort levels) and
** the group-to-level map are built at every pass. The totals file and the
** components file stay between runs while neither the set of
** pre-processed totals nor the data changed: a later pass then reads no
** record. A pass that ends before the end of the data leaves neither file
** behind, so the next run reads the data again.
*/
#include <cstdio>

#include "composite/composite.h"

namespace kes {

namespace {

constexpr char kTotalsExtension[] = "TOT";

bool dependsOnTotal(const FieldRecord* f) { return f->isTotal() || (f->kind & kKindOnTotal); }

// Whether the criteria refer to a pre-processed total or to a field that
// depends on one.
struct CriteriaScan {
  const CKesComposite* composite;
  bool found;
};
int32_t findPreprocessed(int32_t reference, void* context) {
  auto* scan = static_cast<CriteriaScan*>(context);
  const FieldRecord* f = scan->composite->FieldByIndex(uint32_t(reference));
  for (int guard = scan->composite->fieldCount(); f && guard-- > 0 && !f->isTotal();) {
    if (!(f->kind & kKindOnTotal)) break;
    f = scan->composite->FieldByIndex(uint32_t(f->linkedField));
  }
  if (f && f->isPreprocessedTotal()) scan->found = true;
  return reference;
}

}  // namespace

void CKesComposite::SetDataChanged(bool changed) {
  m_dataChanged = changed;
  if (!changed) return;
  DeleteWorkFiles();
  m_resultOutOfDate = true;
}

int CKesComposite::RunDataPass(FetchAbortCallback abort, bool* followUp) {
  *followUp = false;
  CloseTotalsFile();
  CompositeHost* doc = m_pHost;
  if (!doc) return 0;
  const SortGroupTables tables = doc->sortGroupTables();
  std::vector<uint8_t> criteria = m_criteria;
  CriteriaScan scan{this, false};
  KesCompositeCriteria::WalkCriteriaRefs(criteria.data(), criteria.size(), findPreprocessed, &scan);
  m_selectedByTotals = scan.found;
  if (tables.sortFields[0] == -1) m_sortedByTotals = false;
  m_sortedTotals = m_sortedByTotals || m_selectedByTotals;
  auto groupField = [&](int level) { return FieldByIndex(uint32_t(tables.groups[size_t(level)].field)); };

  // The level table: the sort levels, each with the group of the total
  // it sorts on.
  for (LevelEntry& e : m_levelTable) e = LevelEntry();
  int used = 0;
  if (m_sortedByTotals) {
    for (int s = 0; s < 8 && tables.sortFields[size_t(s)] != -1; ++s) {
      LevelEntry& e = m_levelTable[size_t(s) + 1];
      used = s + 1;
      e.sortField = FieldByIndex(uint32_t(tables.sortFields[size_t(s)]));
      e.sortDirection = uint16_t(tables.sortDirections[size_t(s)]);
      const FieldRecord* t = e.sortField;
      if (!t || !(t->isTotal() || ((t->kind & kKindOnTotal) && !(t->options & 0x2)))) continue;
      for (int guard = m_fieldCount; t && !t->isTotal() && guard-- > 0;) t = FieldByIndex(uint32_t(t->linkedField));
      FieldRecord* group = t && t->resetLevel < 8 ? groupField(t->resetLevel) : nullptr;
      bool hasNext = s + 1 < 8 && tables.sortFields[size_t(s) + 1] != -1;
      if (group) {
        e.groupField = group;
        e.groupDirection = 1;
        if (hasNext && FieldByIndex(uint32_t(tables.sortFields[size_t(s) + 1])) == group)
          e.groupDirection = uint16_t(tables.sortDirections[size_t(s) + 1]);
        else
          e.skipGroupKey = 1;
      } else {
        e.skipGroupKey = 1;
      }
    }
    for (int i = 1; i < used; ++i)
      if (m_levelTable[size_t(i) + 1].groupField != m_levelTable[size_t(i)].groupField)
        m_levelTable[size_t(i)].skipGroupKey = 0;
    if (used) m_levelTable[size_t(used)].skipGroupKey = 0;
  }

  // The group-to-level map; its indexes never decrease.
  int lastIndex = 0;
  for (int g = 0; g < 8; ++g) {
    m_groupLevelMap[size_t(g)] = g + 1;
    if (!m_sortedByTotals) continue;
    FieldRecord* f = groupField(g);
    if (tables.groups[size_t(g)].field == -1 || !f) {
      m_groupLevelMap[size_t(g)] = -1;
      continue;
    }
    int index = -1;
    for (int i = 1; i <= used && index < 0; ++i) {
      const LevelEntry& e = m_levelTable[size_t(i)];
      if ((e.groupField ? e.groupField : e.sortField) == f) index = i;
    }
    if (index < 0) index = f->isPreprocessedTotal() ? -1 : (used < 8 ? ++used : -1);
    m_groupLevelMap[size_t(g)] = index;
    if (index < 0) continue;
    if (index < lastIndex) return 3190;
    lastIndex = index;
  }

  // Only the pre-processed totals and what they need are evaluated.
  m_runMode = 1;
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) {
    if (f->isDuplicate() || !f->isPreprocessedTotal()) f->kind &= ~uint32_t(kKindNeeded);
    if (f->isDuplicate() && (f->options & 0x10)) {
      f->options &= ~uint32_t(0x10);
      m_preprocessedChanged = true;
    }
  }
  bool anyTotals = false;
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) {
    if (f->isDuplicate() || !f->isPreprocessedTotal() || !f->isNeeded()) {
      if (!f->isDuplicate() && (f->options & 0x10)) {
        f->options &= ~uint32_t(0x10);
        m_preprocessedChanged = true;
      }
      continue;
    }
    if (!(f->options & 0x10)) m_preprocessedChanged = true;
    f->options |= 0x10;
    f->keepPrevious = 1;
    anyTotals = true;
    if (f->accumulation < 8) {
      FieldRecord* g = groupField(f->accumulation);
      if (tables.groups[f->accumulation].field == -1 || !g) return 3191;
      if (g->isPreprocessedTotal()) return 3194;
    }
    int index = 0;
    if (f->resetLevel != kLevelGrand) {
      if (f->resetLevel >= 8) return 3191;
      FieldRecord* g = groupField(f->resetLevel);
      index = m_groupLevelMap[f->resetLevel];
      if (tables.groups[f->resetLevel].field == -1 || !g || index < 0) return 3191;
      if (g->isPreprocessedTotal()) return 3194;
    }
    m_levelTable[size_t(index)].totals.push_back({f, 0});
  }

  if (!anyTotals) {
    // Records sorted by the groups alone keep their sorted file.
    if (!dataAccess().CanPreFetch() && tables.sortFields[0] == -1 && tables.groups[0].field == -1)
      doc->componentsFile().clear();
    return 0;
  }

  // The sort and group values the group records carry.
  int lastOnTotal = 0, lastGroup = 0;
  for (int i = 1; i < kLevelEntries; ++i) {
    LevelEntry& e = m_levelTable[size_t(i)];
    for (FieldRecord* f : {e.sortField, e.groupField}) {
      if (!f) continue;
      f->kind |= kKindNeeded;
      f->keepPrevious = 1;
    }
    if (e.sortField && (e.sortField->options & 0x2) && dependsOnTotal(e.sortField)) lastOnTotal = i;
    if (e.groupField) lastGroup = i;
  }
  if (lastOnTotal && lastOnTotal < lastGroup) return 3192;
  for (int g = 0; g < 8 && tables.groups[size_t(g)].field != -1; ++g)
    if (FieldRecord* f = groupField(g)) f->kind |= kKindNeeded;
  if (m_criteriaByEngine && !m_criteria.empty()) m_selection.MarkCriteriaFields(m_criteria.data(), m_criteria.size());
  RecomputeDependencies();
  FreeValueBuffers();
  if (PrepareFieldsForRun()) return 3121;
  BuildFieldIndex();

  // Record sizes; the deepest level carries the ranges.
  m_deepestLevel = 0;
  int shallowest = -1;
  for (int i = 0; i < kLevelEntries; ++i) {
    LevelEntry& e = m_levelTable[size_t(i)];
    if (!e.totals.empty() || e.groupField) m_deepestLevel = i;
    if (!e.totals.empty() && shallowest < 0) shallowest = i;
  }
  m_fetchResetLevel = shallowest > 0 ? shallowest - 1 : 0;
  for (int i = 0; i < kLevelEntries; ++i) {
    LevelEntry& e = m_levelTable[size_t(i)];
    e.sortSize = uint16_t(BufferedValueSize(e.sortField));
    e.groupSize = uint16_t(BufferedValueSize(e.groupField));
    e.recordSize = 1 + (e.sortSize ? e.sortSize + 1 : 0) + (e.groupSize ? e.groupSize + 1 : 0);
    if (i == m_deepestLevel && m_sortedTotals) e.recordSize += 8;
    for (LevelTotal& t : e.totals) {
      t.size = uint16_t(BufferedValueSize(t.field));
      e.recordSize += t.size + 1;
    }
  }

  // Nothing changed since the last pass: its totals file serves again.
  if (!m_preprocessedChanged && !m_dataChanged && !m_limitedResult && !m_totalsFilePath.empty()) {
    if (!m_totalsFile.Open(m_totalsFilePath, false)) {
      DeleteTotalsFile();
      CloseTotalsFile();
      return 3185;
    }
    return PrepareFieldsForPrinting() ? 3121 : 0;
  }

  // The pass. The data is opened before the new totals file, which
  // opening the data would rewind.
  ShowPassStatus(2);
  int status = OpenRunData(true);
  m_limitedResult = false;
  DeleteTotalsFile();
  if (!m_totalsFile.Create(kTotalsExtension, &m_totalsFilePath)) {
    DeleteTotalsFile();
    CloseTotalsFile();
    return 3193;
  }
  m_createdTotalsFile = true;
  doc->totalsIndexFile().clear();
  for (int i = 0; i < m_deepestLevel; ++i) {
    if (ReserveLevelSpace(i)) {
      DeleteTotalsFile();
      CloseTotalsFile();
      return 3193;
    }
  }
  m_levelTable[size_t(m_deepestLevel)].reservedAt = -1;
  m_levelTable[size_t(m_deepestLevel)].firstRecord = 0;
  m_totalsEnd = m_totalsFile.Tell();
  doc->ResetRunGroups();
  RestartBrokenLevelCounter();
  m_endOfData = false;
  m_accumulateTotals = true;

  if (status == 0) status = OpenRecordFileForRead(&doc->componentsFile());
  while (status == 0) {
    status = FetchNextRecord(abort);
    if (status) break;
    status = WriteBrokenLevels();
    if (status) break;
    ClearGroupBreaks();
  }
  if (status != 3075) {
    // The next run reads the data again.
    if (!m_madeComponentsPath.empty() && m_madeComponentsPath == doc->componentsFile()) {
      m_componentsOut.Close();
      m_components.Close();
      std::remove(m_madeComponentsPath.c_str());
      m_madeComponentsPath.clear();
    }
    doc->componentsFile().clear();
  }
  ResetRecordRange(status != 3075);
  m_endOfData = status == 3075;
  if (m_endOfData) {
    status = doc->FinishRunGroups();
    if (status == 0) status = WriteBrokenLevels();
    if (status == 0 && !m_totalsFile.Flush()) status = 3201;
  }
  m_accumulateTotals = false;
  if (status) DeleteTotalsFile();

  OpenRunData(false);
  FreeValueBuffers();
  if (status) return status;
  if (m_sortedByTotals) {
    *followUp = true;
    return 0;
  }
  return PrepareFieldsForPrinting() ? 3121 : 0;
}

}  // namespace kes
