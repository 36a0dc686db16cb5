/*
** Automatic total names ("Total" and five digits) and the selected layout
** items an automatic total is made over. The counters keep the lowest and
** the highest number in use and the next candidate: numbers below the
** lowest in use are handed out first, then those above the highest.
*/
#include "composite/composite.h"
#include "document/kes_doc.h"

namespace kes {

namespace {
constexpr int32_t kLastAutoTotalNumber = 99999;
}

void CKesDoc::setAutoTotalNumbers(const AutoTotalNumbers& n) {
  m_autoTotalLowest = n.lowest;
  m_autoTotalHighest = n.highest;
  m_autoTotalCandidate = n.candidate;
}

int32_t CKesDoc::NextAutoTotalNumber() {
  int32_t used = 0;
  if (m_autoTotalHighest == 0) {
    used = m_autoTotalCandidate;
    m_autoTotalLowest = m_autoTotalHighest = used;
  } else if (m_autoTotalCandidate < m_autoTotalLowest) {
    used = m_autoTotalCandidate;
  } else {
    if (m_autoTotalHighest >= kLastAutoTotalNumber) return 0;
    used = ++m_autoTotalHighest;
  }
  m_autoTotalCandidate = used + 1;
  return used;
}

bool CKesDoc::CanAllocateAutoTotalNumbers(int count) {
  const AutoTotalNumbers saved = autoTotalNumbers();
  bool free = true;
  for (int i = 0; i < count && free; ++i) free = NextAutoTotalNumber() != 0;
  setAutoTotalNumbers(saved);
  return free;
}

int CKesDoc::CountSelectedItems() const {
  int count = 0;
  if (const CKesComposite* c = composite())
    for (const LayoutItem* item = c->readingHead(); item; item = item->nextInReading)
      if (item->itemFlags & kItemSelected) ++count;
  return count;
}

LayoutItem* CKesDoc::NextSelectedItem(const LayoutItem* item) const {
  const CKesComposite* c = composite();
  if (!c) return nullptr;
  LayoutItem* next = item ? item->nextInReading : c->readingHead();
  while (next && !(next->itemFlags & kItemSelected)) next = next->nextInReading;
  return next;
}

FieldRecord* CKesDoc::SingleSelectedField() const {
  if (CountSelectedItems() != 1) return nullptr;
  LayoutItem* item = NextSelectedItem(nullptr);
  if (!item || !(item->itemFlags & kItemField) || (item->itemFlags & kItemAnyGraphic) ||
      item->shape != LayoutItem::Shape::Field)
    return nullptr;
  FieldRecord* field = static_cast<FieldRecord*>(item);
  if (field->isDuplicate()) field = composite()->FieldByIndex(uint32_t(field->linkedField));
  return field;
}

}  // namespace kes
