// The Xbase engine's walk as the composite's rows (see xbase_data_access.h).
#include "composite/xbase_data_access.h"

#include <cstring>

#include "composite/composite.h"
#include "model/table_slot.h"
#include "platform/bytes.h"
#include "platform/helpers.h"

namespace kes {

KesCompositeXbase& XbaseDataAccess::engine() const { return m_composite.xbase(); }

int XbaseDataAccess::FetchNextRow() {
  int status = engine().mfrdnext(nullptr, nullptr, 0);
  // The list is saved just for a row that was fetched; at the end or on an error it still names
  // the last one.
  if (status == 0) engine().SaveRecordNumbers(m_list.data());
  return status == 3075 ? 1 : status;
}

int XbaseDataAccess::FetchRowAtReference(const uint8_t* reference) {
  const int words = engine().RecordNumberWords();
  // Word 0 of the reference is skipped as the position. With three record numbers, they lie at
  // bytes 4, 8 and 12, and the master's kept bytes start at 16.
  for (int k = 0; k < words; ++k) m_list[size_t(k)] = loadU32(reference + 4 * (k + 1));
  if (words > 0 && engine().fileSlot(0)) engine().TakeKeptMasterRecord(m_list[0], reference + 4 * (words + 1));
  int status = engine().ReadRecordCombination(m_list.data(), 0);
  return status == 3075 ? 1 : status;
}

int XbaseDataAccess::RestartQuery() { return engine().PrepareFilesForRun(true) ? 3121 : 0; }

int XbaseDataAccess::PositionWords() const { return 1 + engine().RecordNumberWords(); }

uint32_t XbaseDataAccess::PositionWord(int word) const {
  // Word 1 is the first record number, m_list[0]; word 0 and words past kFileSlots answer 0.
  return word >= 1 && word <= kFileSlots ? m_list[size_t(word - 1)] : 0;
}

uint32_t XbaseDataAccess::KeptRowBytes() const {
  static_assert(kKeptRecordMax <= kKeptRowMax);
  return engine().KeptRecordLength();
}

void XbaseDataAccess::KeepRow(uint8_t* out) const { engine().KeepMasterRecord(out); }

int XbaseDataAccess::OpenTableSlot(int slot, const char* statement, int, int, bool) {
  // Tables open by path here, so a call that brings a statement is refused.
  if (statement || slot < 0 || slot >= kFileSlots || slot >= int(m_composite.m_slots.size())) return 1;
  TableSlot* t = m_composite.m_slots[size_t(slot)];
  if (!t) return 1;
  KesCompositeXbase& x = engine();
  const bool isNew = !x.fileSlot(slot);
  int n = slot;
  m_openProblem.clear();
  if (const int status = x.mfopen(t->path, &n, isNew, t->alias[0] ? t->alias : nullptr); status != 0) {
    // The system's reason when the table file did not open, else the
    // engine's word for what was wrong with it.
    if (x.m_tableOpenError) {
      m_openProblem = std::strerror(x.m_tableOpenError);
    } else if (const char* text = m_composite.GetEngineErrorText(status)) {
      m_openProblem = text;
      if (status == 3093) m_openProblem += " " + std::string(fileNamePart(t->path));
    }
    return 1;
  }
  // The engine may answer with another slot number. Both sides must use the same one, so that
  // table is closed again and the call fails.
  if (n != slot) {
    x.CloseFileSlot(n, true);
    return 1;
  }
  // Counted afresh from the field list at each successful open, so a repeated open does not add to
  // the old count. A slot with no fields ends with null and 0.
  t->firstField = nullptr;
  t->fieldCount = 0;
  for (FieldRecord* f = m_composite.firstField(); f; f = f->nextInList) {
    if (f->fileSlot != slot) continue;
    if (!t->firstField) t->firstField = f;
    ++t->fieldCount;
  }
  return 0;
}

}  // namespace kes
