#include "platform/page_blocks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace kes {

static size_t wholeLargePages(size_t bytes) { return (bytes + kLargePage - 1) / kLargePage * kLargePage; }

void* takePageBlock(size_t bytes) {
  if (bytes == 0) return nullptr;
  bytes = wholeLargePages(bytes);
  // Mapped a large page longer, then cut to the aligned part.
  const size_t mapped = bytes + kLargePage;
  void* at = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) return nullptr;
  const uintptr_t start = uintptr_t(at), aligned = (start + kLargePage - 1) / kLargePage * kLargePage;
  if (aligned > start) munmap(at, aligned - start);
  const uintptr_t end = start + mapped;
  if (end > aligned + bytes) munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void*>(aligned);
}

void givePageBlock(void* at, size_t bytes) {
  if (at && bytes) munmap(at, wholeLargePages(bytes));
}

namespace {
// A block with every page of it in place: a zero written to each page (it
// holds zeros already) makes the system give the page now.
void* touchedPageBlock(size_t bytes) {
  auto* at = static_cast<volatile unsigned char*>(takePageBlock(bytes));
  if (!at) return nullptr;
  const size_t page = size_t(sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096);
  for (size_t i = 0; i < bytes; i += page) at[i] = 0;
  return const_cast<unsigned char*>(at);
}
}  // namespace

PageBlockSource::~PageBlockSource() {
  if (m_ahead.valid()) givePageBlock(m_ahead.get(), m_bytes);
}

void* PageBlockSource::Take() {
  void* block = m_ahead.valid() ? m_ahead.get() : nullptr;
  if (!block) block = takePageBlock(m_bytes);
  try {
    m_ahead = std::async(std::launch::async, touchedPageBlock, m_bytes);
  } catch (const std::exception&) {
    // No thread: the next block is taken when it is asked for.
  }
  return block;
}

}  // namespace kes
