#include "platform/page_blocks.h"

#include <sys/mman.h>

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

}  // namespace kes
