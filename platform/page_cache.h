// A bounded cache of fixed-size pages of one file, direct-mapped by page
// number: slot i holds at most one page, with the page's file offset and
// one word its owner keeps with it (a key count, a length read). It is
// made once for a known file length and a byte limit and allocates nothing
// afterwards; whether a slot already taken is replaced is the owner's
// choice.
#pragma once

#include <cstdint>
#include <memory>

namespace kes {

class PageCache {
 public:
  // Room for every page of a file of this length, within mostBytes.
  // False (and no cache) when not even one page fits or memory is short.
  bool Make(int64_t fileLength, int32_t pageSize, int64_t mostBytes);
  void Drop() { *this = PageCache(); }
  // Every slot empty again; the memory stays.
  void Clear();

  bool IsOn() const { return m_slots != 0; }
  int32_t PageSize() const { return m_pageSize; }
  uint32_t SlotOf(int64_t offset) const { return uint32_t(offset / m_pageSize) & (m_slots - 1); }
  bool Holds(uint32_t slot, int64_t offset) const { return m_entries[slot].offset == offset; }
  bool IsFree(uint32_t slot) const { return m_entries[slot].offset < 0; }
  uint8_t* Page(uint32_t slot) const { return m_bytes.get() + size_t(slot) * size_t(m_pageSize); }
  int32_t Word(uint32_t slot) const { return m_entries[slot].word; }
  // The slot holds the page at offset, whose bytes are in Page(slot).
  void Keep(uint32_t slot, int64_t offset, int32_t word) { m_entries[slot] = {offset, word}; }
  void Forget(uint32_t slot) { m_entries[slot] = {}; }

 private:
  struct Entry {
    int64_t offset = -1;
    int32_t word = 0;
  };
  std::unique_ptr<uint8_t[]> m_bytes;
  std::unique_ptr<Entry[]> m_entries;
  uint32_t m_slots = 0;  // a power of two, or 0 for no cache
  int32_t m_pageSize = 0;
};

}  // namespace kes
