#include <algorithm>
#include <utility>
#include <vector>

#include "composite/composite.h"

namespace kes {

int32_t CKesComposite::GetReadingKey(const LayoutItem* item) const {
  int32_t row;
  if (item->itemFlags & kItemGraphicNotChart) {
    row = item->top;
  } else if (item->itemFlags & kItemChart) {
    const auto* chart = static_cast<const ChartEntry*>(item);
    row = chart->anchor == 0 ? item->top : item->bottom;
  } else {
    row = (item->bottom != 0 ? item->bottom : item->top) - item->descent;
  }
  uint16_t unit = m_pHost ? m_pHost->rowUnit() : 0;
  return int32_t(uint32_t(row) * unit + uint32_t(item->left));
}

// Links item after `after` (at the head when null).
void CKesComposite::linkAfter(LayoutItem* item, LayoutItem* after, bool withBackLinks) {
  LayoutItem* next = after ? after->nextInReading : m_readingHead;
  item->nextInReading = next;
  if (after) after->nextInReading = item;
  else m_readingHead = item;
  if (!next) m_readingTail = item;
  if (withBackLinks) {
    item->prevInReading = after;
    if (next) next->prevInReading = item;
  }
}

// Each item goes after every item whose key is not greater, in the order
// of the lists: a stable sort by key, so that a layout of many items is
// ordered at once rather than item by item.
void CKesComposite::BuildReadingOrder(bool withBackLinks) {
  m_readingHead = m_readingTail = nullptr;
  std::vector<std::pair<int32_t, LayoutItem*>> order;
  auto place = [&](LayoutItem* item) {
    if (!(item->itemFlags & kItemDeletedOrCut)) order.emplace_back(GetReadingKey(item), item);
  };
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList)
    if (!(f->flags & kFlagNewField)) place(f);
  if (m_pHost)
    m_pHost->ForEachLayoutItem(
        [](void* context, LayoutItem* item) { (*static_cast<decltype(place)*>(context))(item); }, &place);
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  LayoutItem* after = nullptr;
  for (const auto& entry : order) {
    linkAfter(entry.second, after, withBackLinks);
    after = entry.second;
  }
}

void CKesComposite::InsertReadingOrder(LayoutItem* item) {
  int32_t key = GetReadingKey(item);
  LayoutItem* after = nullptr;
  for (LayoutItem* it = m_readingHead; it && GetReadingKey(it) <= key; it = it->nextInReading) after = it;
  linkAfter(item, after, true);
}

void CKesComposite::UnlinkReadingOrder(LayoutItem* item) {
  // Find the predecessor by walking: back links may be stale.
  LayoutItem* prev = nullptr;
  LayoutItem* it = m_readingHead;
  while (it && it != item) {
    prev = it;
    it = it->nextInReading;
    ++m_fieldListSteps;
  }
  if (!it) return;
  LayoutItem* next = item->nextInReading;
  if (prev) prev->nextInReading = next;
  else m_readingHead = next;
  if (next) next->prevInReading = prev;
  else m_readingTail = prev;
  item->nextInReading = item->prevInReading = nullptr;
}

void CKesComposite::RelinkReadingOrderBack() {
  LayoutItem* prev = nullptr;
  for (LayoutItem* it = m_readingHead; it; it = it->nextInReading) {
    it->prevInReading = prev;
    prev = it;
  }
}

}  // namespace kes
