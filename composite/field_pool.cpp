/*
 * Hands out uninitialised rooms and builds or destroys the records in them. New takes a room
 * through TakeRoom, which tries the free list, then a single heap allocation when no bulk scope is
 * open, then the unused tail of the newest block. Delete steps back from the record to its room,
 * whose inBlock flag decides between the heap and the free list. Block memory is released only by
 * the destructor.
 */
#include "composite/field_pool.h"

#include <cstddef>
#include <new>

#include "platform/page_blocks.h"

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
constexpr size_t kLargestHeapBlock = 1024;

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
  // The blocks go back readable, as they came.
  for (const Block& b : m_blocks) {
    unpoison(b.rooms, b.size * sizeof(Room));
    if (b.paged) givePageBlock(b.rooms, b.size * sizeof(Room));
    else ::operator delete(b.rooms);
  }
}

static_assert(alignof(FieldRecord) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__ && alignof(FieldRecord) <= 4096);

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
    // Heap blocks, each twice the last, up to the largest; then large
    // pages.
    const size_t last = m_blocks.empty() ? 0 : m_blocks.back().size;
    const bool paged = last >= kLargestHeapBlock;
    // Sizes run 16, 32, 64 and so on to 1024; with the 1024-room block last, the next one is
    // paged.
    const size_t size = paged ? kLargePage / sizeof(Room) : last ? last * 2 : kFirstBlock;
    // Room on the free list for every room of the blocks: a deletion
    // never allocates.
    try {
      m_free.reserve(m_rooms + size);
      // Reserved before the block is taken, so the push_back below cannot throw and leak it.
      m_blocks.reserve(m_blocks.size() + 1);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    if (paged && !m_pages) m_pages.emplace(size * sizeof(Room));
    void* bytes = paged ? m_pages->Take() : ::operator new(size * sizeof(Room), std::nothrow);
    // Nothing has been recorded yet, so a later call tries the same size again.
    if (!bytes) return nullptr;
    Room* rooms = static_cast<Room*>(bytes);
    for (size_t i = 0; i < size; ++i) (new (rooms + i) Room)->inBlock = true;
    m_blocks.push_back({rooms, size, paged});
    m_rooms += size;
    m_next = rooms;
    m_left = size;
    // Must follow the loop above, which writes each room's flag.
    poison(m_next, size * sizeof(Room));
  }
  --m_left;
  return m_next++;
}

FieldRecord* FieldRecordPool::New() {
  Room* room = TakeRoom();
  if (!room) return nullptr;
  unpoison(room, sizeof(Room));
  // Constructs over the bytes alone, so inBlock survives each reuse of the room.
  return new (room->bytes) FieldRecord;
}

void FieldRecordPool::Delete(FieldRecord* field) {
  if (!field) return;
  Room* room = reinterpret_cast<Room*>(reinterpret_cast<unsigned char*>(field) - offsetof(Room, bytes));
  field->~FieldRecord();
  // The flag lies outside the destroyed record, but has to be read before the room is poisoned.
  if (!room->inBlock) {
    delete room;
    return;
  }
  poison(room, sizeof(Room));
  m_free.push_back(room);
}

}  // namespace kes
