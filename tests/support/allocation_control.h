// What a test asks of the allocator that count_allocations.h puts in place
// of the global operator new: counting (how many blocks, and the most bytes
// live at once since counting began; blocks made before that and freed
// meanwhile count against it alike in every measure), and failing nothrow
// allocations. Any file of a test program may include this header; the
// replacement itself is included by one file only.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace kes::test {
inline std::atomic<bool> g_countAllocations{false};
inline std::atomic<int> g_allocations{0};
inline std::atomic<long long> g_liveBytes{0}, g_peakBytes{0};
// The next this many nothrow allocations fail, as they do when memory is
// exhausted.
inline std::atomic<int> g_failNothrowAllocations{0};
inline void startCounting() {
  g_allocations = 0;
  g_liveBytes = 0;
  g_peakBytes = 0;
  g_countAllocations = true;
}
inline void* countedAllocation(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (g_countAllocations && p) {
    ++g_allocations;
    long long live = g_liveBytes += (long long)malloc_usable_size(p);
    if (live > g_peakBytes) g_peakBytes = live;
  }
  return p;
}
inline void* nothrowAllocation(std::size_t n) {
  if (g_failNothrowAllocations > 0) {
    --g_failNothrowAllocations;
    return nullptr;
  }
  return countedAllocation(n);
}
inline void countedFree(void* p) {
  if (g_countAllocations && p) g_liveBytes -= (long long)malloc_usable_size(p);
  std::free(p);
}
}  // namespace kes::test
