#include "composite/field_pool.h"

#include <algorithm>
#include <cstddef>
#include <new>


#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KES_POOL_POISONS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(KES_POOL_POISONS)
#define KES_POOL_POISONS 1
#endif
#ifdef KES_POOL_POISONS
#include <sanitizer/asan_interface.h>
#endif

namespace kes {

namespace {
constexpr size_t kFirstBlock = 16;
constexpr size_t kLargestBlock = 1024;

void poison([[maybe_unused]] void* at, [[maybe_unused]] size_t size) {
#ifdef KES_POOL_POISONS
  ASAN_POISON_MEMORY_REGION(at, size);
#endif
}

void unpoison([[maybe_unused]] void* at, [[maybe_unused]] size_t size) {
#ifdef KES_POOL_POISONS
  ASAN_UNPOISON_MEMORY_REGION(at, size);
#endif
}
}  // namespace

FieldRecordPool::~FieldRecordPool() {
  // The blocks go back to the heap readable, as they came.
  for (size_t i = 0; i < m_blocks.size(); ++i) unpoison(m_blocks[i].get(), m_blockSizes[i] * sizeof(Room));
}

FieldRecordPool::Room* FieldRecordPool::TakeRoom() {
  if (!m_free.empty()) {
    Room* room = m_free.back();
    m_free.pop_back();
    return room;
  }
  if (m_bulk == 0) {
    Room* room = new (std::nothrow) Room;
    if (room) room->inBlock = false;
    return room;
  }
  if (m_left == 0) {
    const size_t size = m_blockSizes.empty() ? kFirstBlock : std::min(m_blockSizes.back() * 2, kLargestBlock);
    std::unique_ptr<Room[]> block(new (std::nothrow) Room[size]);
    if (!block) return nullptr;
    // Room on the free list for every room of the blocks: a deletion
    // never allocates.
    try {
      m_free.reserve(m_rooms + size);
      m_blockSizes.reserve(m_blocks.size() + 1);
      m_blocks.push_back(std::move(block));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    m_blockSizes.push_back(size);
    m_rooms += size;
    m_next = m_blocks.back().get();
    m_left = size;
    for (size_t i = 0; i < size; ++i) m_next[i].inBlock = true;
    poison(m_next, size * sizeof(Room));
  }
  --m_left;
  return m_next++;
}

FieldRecord* FieldRecordPool::New() {
  Room* room = TakeRoom();
  if (!room) return nullptr;
  unpoison(room, sizeof(Room));
  return new (room->bytes) FieldRecord;
}

void FieldRecordPool::Delete(FieldRecord* field) {
  if (!field) return;
  Room* room = reinterpret_cast<Room*>(reinterpret_cast<unsigned char*>(field) - offsetof(Room, bytes));
  field->~FieldRecord();
  if (!room->inBlock) {
    delete room;
    return;
  }
  poison(room, sizeof(Room));
  m_free.push_back(room);
}

}  // namespace kes
