// The memory of field records: while a bulk scope lives (a script's
// calculations) new records come from blocks of many, and a deleted
// record's room goes to the next new record; outside a scope each record
// is one block of the heap, so that running out of memory still refuses
// the one record asked for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "composite/composite.h"
#include "tests/support/allocation_control.h"

using namespace kes;

TEST(FieldRecords, ABulkScopeTakesThemInBlocksAndRoomIsReused) {
  CKesComposite c(nullptr);
  constexpr int kRecords = 1000;
  // n new records, the heap's blocks counted.
  auto make = [&](int n) {
    std::vector<FieldRecord*> made;
    made.reserve(size_t(n));
    kes::test::startCounting();
    for (int i = 0; i < n; ++i) made.push_back(c.NewFieldRecord());
    kes::test::g_countAllocations = false;
    return made;
  };
  const std::vector<FieldRecord*> single = make(kRecords);
  EXPECT_GE(kes::test::g_allocations, kRecords);
  // Enough for the blocks to pass from the heap to large pages.
  constexpr int kBulk = 6000;
  std::vector<FieldRecord*> bulk;
  {
    auto scope = c.BulkFieldRecords();
    bulk = make(kBulk);
  }
  EXPECT_LT(kes::test::g_allocations, kBulk / 20);
  EXPECT_EQ(c.fieldCount(), kRecords + kBulk);
  for (int i = 0; i < kBulk; ++i) bulk[size_t(i)]->name = "F" + std::to_string(i);
  EXPECT_EQ(bulk.back()->name, "F" + std::to_string(kBulk - 1));

  // The rooms of deleted records in blocks serve new ones, the first
  // blocks' and the last's.
  for (int i = 0; i < 5; ++i) {
    c.DeleteField(bulk[size_t(i)], 0x2);
    c.DeleteField(bulk[size_t(kBulk - 1 - i)], 0x2);
    c.DeleteField(single[size_t(i)], 0x2);
    c.DeleteField(single[size_t(kRecords - 1 - i)], 0x2);
  }
  EXPECT_EQ(make(10).size(), 10u);
  EXPECT_EQ(kes::test::g_allocations, 0);

  // Out of memory outside a scope: no record, the list as it was.
  kes::test::g_failNothrowAllocations = 1;
  EXPECT_EQ(c.NewFieldRecord(), nullptr);
  kes::test::g_failNothrowAllocations = 0;
  EXPECT_EQ(c.fieldCount(), kRecords + kBulk - 10);
}
