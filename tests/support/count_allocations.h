// Counts global allocations while a test asks (g_countAllocations): how
// many, and the most bytes live at once since counting began (blocks
// freed meanwhile that were made before count against it alike in every
// measure). It replaces the global operator new and delete, so one source
// file of a test program includes it, and only one.
#pragma once

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace kes::test {
inline std::atomic<bool> g_countAllocations{false};
inline std::atomic<int> g_allocations{0};
inline std::atomic<long long> g_liveBytes{0}, g_peakBytes{0};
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
inline void countedFree(void* p) {
  if (g_countAllocations && p) g_liveBytes -= (long long)malloc_usable_size(p);
  std::free(p);
}
}  // namespace kes::test

void* operator new(std::size_t n) {
  if (void* p = kes::test::countedAllocation(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  if (void* p = kes::test::countedAllocation(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return kes::test::countedAllocation(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return kes::test::countedAllocation(n); }
void operator delete(void* p) noexcept { kes::test::countedFree(p); }
void operator delete[](void* p) noexcept { kes::test::countedFree(p); }
void operator delete(void* p, std::size_t) noexcept { kes::test::countedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { kes::test::countedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { kes::test::countedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { kes::test::countedFree(p); }
