// Counts global allocations while a test asks (g_countAllocations). It
// replaces the global operator new and delete, so one source file of a
// test program includes it, and only one.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace kes::test {
inline std::atomic<bool> g_countAllocations{false};
inline std::atomic<int> g_allocations{0};
inline void* countedAllocation(std::size_t n) {
  if (g_countAllocations) ++g_allocations;
  return std::malloc(n ? n : 1);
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
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
