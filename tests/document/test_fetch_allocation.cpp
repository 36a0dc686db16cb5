// Fetching, evaluating and testing a record is on every record's path:
// none of it may allocate. Global allocation is counted while a test asks.
#include <gtest/gtest.h>

#include "tests/support/count_allocations.h"
#include "tests/document/dataflow_fixture.h"

using namespace kes;
using kes::test::g_allocations;
using kes::test::Criteria;

namespace {
struct FetchAllocation : kes::test::DataflowFixture {};
}  // namespace

TEST_F(FetchAllocation, RecordsAreFetchedTestedAndWrittenWithoutAllocating) {
  FieldRecord* amount = column("AMOUNT", kKindNumeric);
  FieldRecord* name = column("NAME", 0, 12);
  calc("TWICE", "AMOUNT * 2");
  calc("TAGGED", "NAME + '-' + NAME");
  // Amounts run from 1 to 200, so the range 10 to 150 leaves rows outside it at both ends. Jones
  // stands on rows 3, 6, 9 and so on and Smith on the rest, so the pattern and the list each have
  // names to match.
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
  ASSERT_EQ(c->criteria().CompileCriteria(), 0);
  prepare();
  c->m_runMode = 1;
  std::string path;
  ASSERT_EQ(c->OpenRecordFile(&path, false), 0);
  ASSERT_EQ(c->OpenRunData(true), 0);
  // Runs before counting starts, so the one-time set-up of the first fetch is not held against the
  // later ones.
  ASSERT_EQ(c->FetchNextRecord(nullptr), 0);  // makes the components file
  g_allocations = 0;
  kes::test::g_countAllocations = true;
  // Starts at 1 for the record already fetched above.
  int status = 0, accepted = 1;
  while ((status = c->FetchNextRecord(nullptr)) == 0) ++accepted;
  // Stops before the checks, since reading the file back allocates.
  kes::test::g_countAllocations = false;
  EXPECT_EQ(status, 3075);
  EXPECT_EQ(g_allocations, 0);
  EXPECT_EQ(accepted, c->recordsAccepted());
  // Four bytes stand in the file for each accepted record, the first one included.
  EXPECT_EQ(kes::test::readFile(path).size(), size_t(4 * accepted));
}
