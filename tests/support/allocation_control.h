// What a test asks of the allocator that count_allocations.h puts in place
// of the global operator new: counting, and failing nothrow allocations.
// Any file of a test program may include this header; the replacement
// itself is included by one file only.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace kes::test {
inline std::atomic<bool> g_countAllocations{false};
inline std::atomic<int> g_allocations{0};
// The next this many nothrow allocations fail, as they do when memory is
// exhausted.
inline std::atomic<int> g_failNothrowAllocations{0};
inline void* countedAllocation(std::size_t n) {
  if (g_countAllocations) ++g_allocations;
  return std::malloc(n ? n : 1);
}
inline void* nothrowAllocation(std::size_t n) {
  if (g_failNothrowAllocations > 0) {
    --g_failNothrowAllocations;
    return nullptr;
  }
  return countedAllocation(n);
}
}  // namespace kes::test
