// Fetching, evaluating and testing a record is on every record's path:
// none of it may allocate. Global allocation is counted while a test asks.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/document/dataflow_fixture.h"

namespace {
std::atomic<bool> g_counting{false};
std::atomic<int> g_allocations{0};
void* counted(std::size_t n) {
  if (g_counting) ++g_allocations;
  return std::malloc(n ? n : 1);
}
}  // namespace

void* operator new(std::size_t n) {
  if (void* p = counted(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  if (void* p = counted(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

using namespace kes;
using kes::test::Criteria;

namespace {
struct FetchAllocation : kes::test::DataflowFixture {};
}  // namespace

TEST_F(FetchAllocation, RecordsAreFetchedTestedAndWrittenWithoutAllocating) {
  FieldRecord* amount = column("AMOUNT", kKindNumeric);
  FieldRecord* name = column("NAME", 0, 12);
  calc("TWICE", "AMOUNT * 2");
  calc("TAGGED", "NAME + '-' + NAME");
  for (int i = 1; i <= 200; ++i)
    table.rows.push_back({{double(i), "", i % 7 == 0}, {0, i % 3 ? "Smith" : "Jones", false}});
  int a = c->IndexOfField(amount), n = c->IndexOfField(name);
  c->m_criteria = Criteria()
                      .clause(a, kCritInRange, [](Criteria& k) { k.number(10).number(150); })
                      .op(kCritAnd)
                      .clause(n, kCritLike, [](Criteria& k) { k.text("Sm*"); })
                      .op(kCritOr)
                      .clause(n, kCritInList, [](Criteria& k) { k.text("Brown").text("Jones"); })
                      .end()
                      .bytes;
  ASSERT_EQ(c->CompileCriteria(), 0);
  prepare();
  c->m_runMode = 1;
  std::string path;
  ASSERT_EQ(c->OpenRecordFile(&path, false), 0);
  ASSERT_EQ(c->OpenRunData(true), 0);
  ASSERT_EQ(c->FetchNextRecord(nullptr), 0);  // makes the components file
  g_allocations = 0;
  g_counting = true;
  int status = 0, accepted = 1;
  while ((status = c->FetchNextRecord(nullptr)) == 0) ++accepted;
  g_counting = false;
  EXPECT_EQ(status, 3075);
  EXPECT_EQ(g_allocations, 0);
  EXPECT_EQ(accepted, c->recordsAccepted());
  EXPECT_EQ(kes::test::readFile(path).size(), size_t(4 * accepted));
}
