/*
** FieldRecordPool: the memory of the composite's field records.
**
** A record is large, and a script may make a hundred thousand of them one
** after another: taken one at a time from the heap, among the small blocks
** each compile frees, they made the heap's search the largest cost of
** reading the script. While a bulk scope is open (Bulk), new records come
** from blocks of many (each block twice the last, up to a limit); outside
** one, each is a block of its own, as any heap object. A deleted record's
** room in a block is kept for the next new record, in or out of a scope.
** The records' own texts and code live on the heap either way.
**
** Once the blocks reach a large page, each further block is one large
** page of its own (page_blocks.h): a hundred thousand records faulted in
** 4 KiB page by page cost more than making them, so that a large script
** took longer a record than a small one whose blocks the heap had
** touched before. Each large-page block is made ready on a helper thread
** while the one before it fills.
**
** Every record the pool made is deleted through it, before the pool goes.
** In a sanitizer build the room of a deleted record is poisoned, so a use
** after its deletion is still reported.
*/
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "model/field_record.h"
#include "platform/page_blocks.h"

namespace kes {

class FieldRecordPool {
 public:
  FieldRecordPool() = default;
  FieldRecordPool(const FieldRecordPool&) = delete;
  FieldRecordPool& operator=(const FieldRecordPool&) = delete;
  ~FieldRecordPool();

  // New records come from blocks while one of these lives.
  class Bulk {
   public:
    explicit Bulk(FieldRecordPool& pool) : m_pool(pool) { ++m_pool.m_bulk; }
    ~Bulk() { --m_pool.m_bulk; }
    Bulk(const Bulk&) = delete;
    Bulk& operator=(const Bulk&) = delete;

   private:
    FieldRecordPool& m_pool;
  };

  // A new record, or null when memory is exhausted.
  FieldRecord* New();
  // Destroys a record New made.
  void Delete(FieldRecord* field);

 private:
  // A record's room: whether it lies in a block, then the record.
  struct Room {
    bool inBlock = false;
    alignas(FieldRecord) unsigned char bytes[sizeof(FieldRecord)];
  };
  Room* TakeRoom();

  struct Block {
    Room* rooms;
    size_t size;
    bool paged;  // a large page (page_blocks.h), else from the heap
  };
  std::vector<Block> m_blocks;
  std::vector<Room*> m_free;
  Room* m_next = nullptr;
  size_t m_left = 0;
  size_t m_rooms = 0;
  int m_bulk = 0;
  // The large-page blocks, each made ready while the one before fills;
  // made with the first of them.
  std::optional<PageBlockSource> m_pages;
};

}  // namespace kes
