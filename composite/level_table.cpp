/*
** Group levels and the totals file's group records. A level is finished
** when its group ends, with the last record of that group in place (the
** previous values are swapped in for the fields that need it). The totals
** pre-pass writes one group record per finished group; the printing
** passes read them back at their own breaks through ReadLevelRecord.
**
** A group record: the level-table index (1 byte); the sort value and the
** group value when the level has them; every pre-processed total of the
** level; each value followed by its status byte (low three bits); on the
** deepest level, when groups are sorted or selected by totals, the
** group's first record index and record count (32-bit each). Values take
** their full size, except a text on the deepest level: a 16-bit length
** (text + NUL) and that many bytes. All numbers are little-endian.
**
** Invariant: the records of the outer levels lie in the space reserved
** for them when their group began, so in file order an outer group's
** record comes before the records of its inner groups.
*/
#include <algorithm>
#include <cstring>
#include <utility>

#include "composite/composite.h"
#include "model/value_header.h"
#include "platform/bytes.h"

namespace kes {

// ---- Questions the dialogs ask before a field changes ----

bool CKesComposite::IsSortField(int index) const {
  if (!m_pHost) return false;
  for (int32_t f : m_pHost->sortGroupTables().sortFields) {
    if (f == -1) break;
    if (f == index) return true;
  }
  return false;
}

bool CKesComposite::IsGroupField(int index) const {
  if (!m_pHost) return false;
  for (const GroupLevelEntry& g : m_pHost->sortGroupTables().groups) {
    if (g.field == -1) break;
    if (g.field == index) return true;
  }
  return false;
}

bool CKesComposite::IsTotalledField(int index) const {
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList)
    if (f->isTotal() && f->linkedField == index) return true;
  return false;
}

bool CKesComposite::HasDuplicates(int index) const {
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList)
    if (f->isDuplicate() && f->linkedField == index) return true;
  return false;
}

int CKesComposite::BufferedValueSize(const FieldRecord* field) const {
  return field && field->value ? GetValueSize(field) : 0;
}

// ---- Finishing a level ----

void CKesComposite::ClearGroupBreaks() {
  if (!m_pHost) return;
  for (GroupLevelEntry& g : m_pHost->sortGroupTables().groups) {
    if (g.field == -1) break;
    g.runtime &= uint8_t(~0x1);
  }
}

void CKesComposite::SwapLevelValues(int from) {
  bool replayedTotals = printingPass() && m_sortedTotals;
  // Whether a total resets at a group level at or below from.
  auto resetsBelow = [from](const FieldRecord* total) {
    return total && total->resetLevel < 8 && total->resetLevel >= from;
  };
  auto takes = [&](const FieldRecord* f) {
    if (!f->isNeeded() || !f->previousValue || f->isDuplicate()) return false;
    if (isTableColumn(f)) return true;
    if (!replayedTotals) return false;
    if (f->isPreprocessedTotal()) return resetsBelow(f);
    if (f->isCalculated() && (f->flags & kFlagPreprocessed)) {
      const FieldRecord* t = f;
      for (int guard = m_fieldCount; t && !t->isTotal() && guard-- > 0;)
        t = FieldByIndex(uint32_t(t->linkedField));
      return t && t->isTotal() && resetsBelow(t);
    }
    return false;
  };
  auto swap = [](FieldRecord* f) { f->swapWithPrevious(); };
  RunFieldLists& lists = runLists();
  for (FieldRecord* f : lists.levelSwapped)
    if (takes(f)) swap(f);
  int guard = m_fieldCount + 1;
  for (FieldRecord* f = m_prePass2; f && guard-- > 0; f = f->nextInOrder) {
    if (!f->isNeeded() || !f->isCalculated() || f->isTotal() || f->isDuplicate()) continue;
    if ((f->kind & kKindOnTotal) || !f->previousValue || takes(f)) continue;
    swap(f);
  }
  // Duplicates show the buffers of the fields they repeat.
  for (FieldRecord* f : lists.duplicates) {
    if (!f->value) continue;
    FieldRecord* o = FieldByIndex(uint32_t(f->linkedField));
    if (!o || o == f) continue;
    f->value = o->value;
    if (f->previousValue) f->previousValue = o->previousValue;
  }
}

int CKesComposite::EvaluateLevelFields(int level) {
  int shallowest = 8;
  if (m_pHost) {
    for (int g = 0; g < 8 && m_pHost->sortGroupTables().groups[size_t(g)].field != -1; ++g) {
      if (m_pHost->sortGroupTables().groups[size_t(g)].runtime & 0x1) {
        shallowest = g;
        break;
      }
    }
  }
  SwapLevelValues(shallowest);
  size_t list = level == kLevelGrand ? 9 : level == kLevelPage ? 8 : size_t(level);
  FieldRecord* first = list < m_levelLists.size() ? m_levelLists[list] : nullptr;
  bool page = level == kLevelPage;
  bool replayedTotals = printingPass() && m_sortedTotals;
  auto keepValue = [this](FieldRecord* f) {
    if (f->isMemo()) {
      CopyValueHeader(f->value, f->previousValue);
    } else {
      copyHeldValue(f->previousValue, f->value, f->type() == 0, size_t(GetValueSize(f)));
    }
    f->previousStatus = uint8_t(f->valueStatus & 0x7);
  };
  int guard = m_fieldCount + 1;
  for (FieldRecord* f = first; f && guard-- > 0; f = f->nextInOrder) {
    if (f->isDuplicate() || !f->isNeeded() || !f->value) continue;
    if (f->isTotal()) {
      // A total in a level's list reads a total and counts once per group
      // (or page) of the level: it takes the finished group's value now.
      if (m_accumulateTotals && m_pfnGroupStep && m_pHost && EvaluateFieldForLevel(f)) {
        if (int s = m_pfnGroupStep(*m_pHost, f, 0)) {
          SwapLevelValues(shallowest);
          return s;
        }
      }
      // At a page's end only a page total keeps its previous value: one
      // that counts the page totals shows the pages ended so far.
      if ((page && f->resetLevel == kLevelPage) || !f->previousValue ||
          (f->isPreprocessedTotal() && replayedTotals))
        continue;
      keepValue(f);
    } else if (f->isCalculated()) {
      EvaluateCalcField(f);
      if (!page && f->previousValue) keepValue(f);
    }
  }
  SwapLevelValues(shallowest);
  return 0;
}

// ---- Writing group records ----

int CKesComposite::FirstFlaggedLevelValue() {
  if (m_brokenLevelCalls++ == 0 || !m_pHost) return -1;
  for (int g = 0; g < 8 && m_pHost->sortGroupTables().groups[size_t(g)].field != -1; ++g)
    if (m_pHost->sortGroupTables().groups[size_t(g)].runtime & 0x1) return m_groupLevelMap[size_t(g)];
  return -1;
}

int CKesComposite::ReserveLevelSpace(int level) {
  LevelEntry& e = m_levelTable[size_t(level)];
  if (e.recordSize <= 0) return 0;
  e.reservedAt = int32_t(m_totalsFile.Tell());
  static constexpr uint8_t zeros[256] = {};
  for (int32_t left = e.recordSize; left > 0;) {
    size_t n = std::min<size_t>(size_t(left), sizeof zeros);
    if (!m_totalsFile.Write(zeros, n)) return 3201;
    left -= int32_t(n);
  }
  return 0;
}

int CKesComposite::WriteLevelRecord(int level) {
  LevelEntry& e = m_levelTable[size_t(level)];
  bool deepest = level == m_deepestLevel;
  bool ok = true;
  // A field's value of the finished group (its previous value) and the
  // value's status byte.
  auto put = [&](const FieldRecord* f, uint16_t size) {
    const uint8_t* v = f ? (f->previousValue ? f->previousValue : f->value) : nullptr;
    uint8_t status = f ? uint8_t((f->previousValue ? f->previousStatus : f->valueStatus) & 0x7) : 0;
    if (deepest && f && f->type() == 0) {
      uint16_t length = 0;
      if (v && size) length = uint16_t(strnlen(reinterpret_cast<const char*>(v), size_t(size) - 1) + 1);
      uint8_t word[2];
      storeU16(word, length);
      ok = ok && m_totalsFile.Write(word, 2) && (length == 0 || m_totalsFile.Write(v, length));
    } else if (size) {
      if (v) {
        ok = ok && m_totalsFile.Write(v, size);
      } else {
        static constexpr uint8_t zeros[256] = {};
        for (uint16_t left = size; ok && left > 0;) {
          uint16_t n = std::min<uint16_t>(left, uint16_t(sizeof zeros));
          ok = m_totalsFile.Write(zeros, n);
          left = uint16_t(left - n);
        }
      }
    }
    ok = ok && m_totalsFile.Write(&status, 1);
  };
  uint8_t index = uint8_t(level);
  ok = m_totalsFile.Write(&index, 1);
  if (e.sortSize) put(e.sortField, e.sortSize);
  if (e.groupSize) put(e.groupField, e.groupSize);
  for (const LevelTotal& t : e.totals) put(t.field, t.size);
  if (deepest && m_sortedTotals) {
    int32_t count = int32_t(m_recordsSelected) - e.firstRecord - (m_endOfData ? 0 : 1);
    uint8_t range[8];
    storeU32(range, uint32_t(e.firstRecord));
    storeU32(range + 4, uint32_t(count));
    ok = ok && m_totalsFile.Write(range, sizeof range);
    e.firstRecord = int32_t(m_recordsSelected) - 1;
  }
  return ok ? 0 : 3201;
}

int CKesComposite::WriteBrokenLevels() {
  int first = 0;
  if (!m_endOfData) {
    first = FirstFlaggedLevelValue();
    if (first < 0) return 0;
  }
  for (int level = m_deepestLevel; level >= first; --level) {
    LevelEntry& e = m_levelTable[size_t(level)];
    if (e.reservedAt == -1) {
      if (int s = WriteLevelRecord(level)) return s;
      m_totalsEnd = m_totalsFile.Tell();
    } else if (e.recordSize > 0) {
      if (!m_totalsFile.Seek(e.reservedAt)) return 3201;
      if (int s = WriteLevelRecord(level)) return s;
    }
  }
  if (m_endOfData) return 0;
  if (!m_totalsFile.Seek(m_totalsEnd)) return 3201;
  for (int level = first; level < m_deepestLevel; ++level)
    if (int s = ReserveLevelSpace(level)) return s;
  m_totalsEnd = m_totalsFile.Tell();
  return 0;
}

// ---- Loading group records at the report run's breaks ----

int CKesComposite::LoadBrokenLevels() {
  if (m_runMode == 1 || !m_totalsFile.IsOpen()) return 0;
  int first = 0;
  if (m_totalsFile.Tell() == 0) {
    // The pass's first group records: this call is the first of the pass,
    // so the next break is read, not taken for the first record's.
    m_brokenLevelCalls = 1;
  } else {
    first = FirstFlaggedLevelValue();
  }
  if (first < 0) return 0;
  for (int level = first; level <= m_deepestLevel; ++level) {
    int r = ReadLevelRecord(level);
    if (r == 1 || r == 2) return 3200;
  }
  // The calculations over pre-processed totals see their new values.
  auto evaluate = [this](FieldRecord* head) {
    int guard = m_fieldCount + 1;
    for (FieldRecord* f = head; f && guard-- > 0; f = f->nextInOrder) {
      if (!f->isNeeded() || !f->isCalculated() || f->isTotal() || f->isDuplicate()) continue;
      if ((f->flags & kFlagPreprocessed) && !(f->options & 0x2)) EvaluateCalcField(f);
    }
  };
  evaluate(m_prePass2);
  for (int level = 7; level >= 0; --level) evaluate(m_levelLists[size_t(level)]);
  evaluate(m_levelLists[9]);
  return 0;
}

int CKesComposite::AfterGroupStep() { return m_sortedTotals ? 0 : LoadBrokenLevels(); }

}  // namespace kes
