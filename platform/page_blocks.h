/*
** Memory for a long run of objects, taken from the system in large pages
** where it gives them.
**
** A first write to a page the program has not touched before costs a
** fault into the system, and in a virtual machine that fault may cost
** more than the work the program then does on the page: a hundred
** thousand field records, 4 KiB page by page, spent more time in those
** faults than in being made. A large page (2 MiB) costs one fault. Where
** the system keeps large pages for the memory that asks for them, or
** gives none, the memory is made of ordinary pages and works the same.
*/
#pragma once

#include <cstddef>
#include <future>

namespace kes {

// The size of a large page: the block size that takePageBlock serves
// best.
inline constexpr size_t kLargePage = size_t(2) << 20;

// bytes of zeroed memory aligned to a large page, in whole large pages
// (bytes rounded up); null when the system has no memory for it.
void* takePageBlock(size_t bytes);
// Gives back memory takePageBlock took, with the size asked for.
void givePageBlock(void* at, size_t bytes);

// Blocks of one size for a long run of them: each block taken starts the
// next one on a helper thread, which takes it and writes to each of its
// pages, so that the system's first-touch cost is paid there while the
// caller fills the block it has. Where no thread can start, the block is
// taken on the caller's thread. The block made ahead and not taken goes
// back when the source goes.
class PageBlockSource {
 public:
  explicit PageBlockSource(size_t bytes) : m_bytes(bytes) {}
  PageBlockSource(const PageBlockSource&) = delete;
  PageBlockSource& operator=(const PageBlockSource&) = delete;
  ~PageBlockSource();

  // A zeroed block of the source's size (see takePageBlock), or null.
  void* Take();

 private:
  size_t m_bytes;
  std::future<void*> m_ahead;
};

}  // namespace kes
