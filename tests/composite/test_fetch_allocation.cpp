// Fetching, evaluating and testing a record is on every record's path:
// none of it may allocate. Global allocation is counted while a test asks.
#include <gtest/gtest.h>

#include <vector>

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
  ASSERT_EQ(c->FetchNextRecord(nullptr), 0);  // makes the components file
  g_allocations = 0;
  kes::test::g_countAllocations = true;
  int status = 0, accepted = 1;
  while ((status = c->FetchNextRecord(nullptr)) == 0) ++accepted;
  kes::test::g_countAllocations = false;
  EXPECT_EQ(status, 3075);
  EXPECT_EQ(g_allocations, 0);
  EXPECT_EQ(accepted, c->recordsAccepted());
  EXPECT_EQ(kes::test::readFile(path).size(), size_t(4 * accepted));
}

// The record sort holds its pool while it builds runs and one record slot
// and one file buffer per merged run while it merges: the most bytes it
// has at once are the same for 10,000 records as for 200,000.
TEST_F(FetchAllocation, RecordSortMemoryDoesNotGrowWithTheRecords) {
  FieldRecord* n = column("N", kKindNumeric);
  prepare();
  // Fourteen keys make records of 138 bytes: both tables spill more than
  // twenty runs from the smallest pool, so both merges hold twenty.
  std::vector<FieldRecord*> keys(14, n);
  keys.push_back(nullptr);
  std::vector<int32_t> directions(14, 1);
  c->m_sortPoolSize = 1;
  // The merge's line in the run status dialog (a count of more digits for
  // more runs) is not the sort's memory.
  c->m_pfnPassStatus = nullptr;
  c->m_pfnRunStatusLine = nullptr;
  auto peakFor = [&](int rows) {
    table.rows.clear();
    for (int i = 0; i < rows; ++i) table.rows.push_back({{double((i * 7919) % rows), "", false}});
    EXPECT_EQ(c->OpenRunData(true), 0);
    std::string path;
    kes::test::startCounting();
    int result = c->StartRecordSort(keys.data(), directions.data(), &path);
    kes::test::g_countAllocations = false;
    EXPECT_EQ(result, 0);
    EXPECT_EQ(kes::test::readFile(path).size(), size_t(4 * rows));
    return kes::test::g_peakBytes.load();
  };
  peakFor(100);  // the first sort of the process makes its temporary folder
  long long small = peakFor(10000), large = peakFor(200000);
  EXPECT_GT(small, 65536);
  EXPECT_EQ(small, large);
}

// A memo window is refilled without allocating: the text, its codes and
// its inserts are read into the window's own buffers.
TEST_F(FetchAllocation, MemoWindowsFillWithoutAllocating) {
  struct InMemory : MemoTextSource {
    std::string text;
    const uint8_t* TextInMemory(const FieldRecord&, int64_t, int64_t, int64_t* size) override {
      *size = int64_t(text.size());
      return reinterpret_cast<const uint8_t*>(text.data());
    }
    int ReadAt(const FieldRecord&, int64_t, int64_t, uint8_t*, int) override { return -1; }
  } source;
  for (int i = 0; i < 200; ++i) source.text += "Dear \\NAME\\, <B>bold<N> text\r\nmore <<x\r\n\r\n";
  FieldRecord* name = column("NAME", 0, 12);
  uint8_t nameValue[16] = "Smith";
  FieldRecord* memo = c->NewFieldRecord();
  memo->name = "NOTES";
  memo->kind = kKindMemo;
  memo->format = 0x40;
  std::vector<uint8_t> block(sizeof(ValueHeader) + kMemoWindowBytes + 2);
  std::vector<uint32_t> work(kMemoCells);
  ValueHeader* h = new (block.data()) ValueHeader();
  h->workBuffer = work.data();
  h->start = h->position = 0;
  h->limit = int32_t(source.text.size());
  memo->value = block.data() + sizeof(ValueHeader);
  name->value = nameValue;
  name->kind |= kKindNeeded;
  c->SetMemoSource(&source);
  ASSERT_EQ(c->FillMemoWindow(memo, memo->value, -1, true), 0);
  ASSERT_EQ(c->FillMemoWindow(memo, memo->value, 0, true), 0);
  g_allocations = 0;
  kes::test::g_countAllocations = true;
  size_t printed = 0;
  for (int round = 0; round < 1000 && memo->value[0]; ++round) {
    printed += 100;
    c->FillMemoWindow(memo, memo->value, 100, true);
  }
  kes::test::g_countAllocations = false;
  EXPECT_EQ(g_allocations, 0);
  EXPECT_GT(printed, 5000u);
  c->SetMemoSource(nullptr);
  memo->value = nullptr;
  name->value = nullptr;
}
