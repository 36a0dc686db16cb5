/*
 * Sizes and allocates the cache's slots up front; a failed Make leaves no cache, since the old one
 * is dropped first.
 */
#include "platform/page_cache.h"

#include <algorithm>
#include <bit>
#include <new>

namespace kes {

bool PageCache::Make(int64_t fileLength, int32_t pageSize, int64_t mostBytes) {
  Drop();
  if (pageSize <= 0 || fileLength < 0) return false;
  const int64_t most = mostBytes / pageSize;
  if (most < 1) return false;
  const uint64_t pages = uint64_t(fileLength / pageSize) + 1;
  // A power of two, since SlotOf masks with slots - 1: 5 pages with room for 6 give min(8, 4) = 4.
  const uint64_t slots = std::min(std::bit_ceil(pages), std::bit_floor(uint64_t(most)));
  m_bytes.reset(new (std::nothrow) uint8_t[size_t(slots) * size_t(pageSize)]);
  m_entries.reset(new (std::nothrow) Entry[size_t(slots)]);
  if (!m_bytes || !m_entries) {
    Drop();
    return false;
  }
  m_slots = uint32_t(slots);
  m_pageSize = pageSize;
  return true;
}

void PageCache::Clear() {
  // Offset -1 marks a slot free; page bytes stay stale.
  std::fill_n(m_entries.get(), m_slots, Entry());
}

}  // namespace kes
