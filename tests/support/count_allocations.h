// Counts global allocations while a test asks (g_countAllocations) and
// fails nothrow allocations on request (tests/support/allocation_control.h).
// It replaces the global operator new and delete, so one source file of a
// test program includes it, and only one.
#pragma once

#include "tests/support/allocation_control.h"

void* operator new(std::size_t n) {
  if (void* p = kes::test::countedAllocation(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  if (void* p = kes::test::countedAllocation(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return kes::test::nothrowAllocation(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return kes::test::nothrowAllocation(n); }
void operator delete(void* p) noexcept { kes::test::countedFree(p); }
void operator delete[](void* p) noexcept { kes::test::countedFree(p); }
void operator delete(void* p, std::size_t) noexcept { kes::test::countedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { kes::test::countedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { kes::test::countedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { kes::test::countedFree(p); }
