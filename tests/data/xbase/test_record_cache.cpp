// The record cache of the page look-ahead over the sample relations (a
// lookup and two scans of the orders): after records are read ahead and
// the snapshot is put back, every field, previous value and total state,
// the slots' records and RECNO are as before, and the next fetches deliver
// the records that follow, read again from the record cache file, then
// the walk reads on where it stopped.
#include <cstring>

#include "tests/data/xbase/relation_fixture.h"
#include "tests/support/allocation_control.h"

using namespace kes;
using namespace kes::test;

namespace {

struct RecordCache : Related {
  // The run's files and the cache's copies, as the run preparation makes them.
  void prepareRun(bool cache) {
    c->FreeValueBuffers();
    ASSERT_EQ(prepare(), 0);
    c->ResetFetchState();
    if (cache) {
      for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
        if (!f->isDuplicate()) ASSERT_EQ(x().AllocFieldCache(f), 0);
      for (int slot = 0; slot < kFileSlots; ++slot)
        if (x().fileSlot(slot)) ASSERT_EQ(x().AllocFileCache(slot), 0);
    }
    c->m_runMode = 3;
  }
  void start(bool cache) {
    relateSample();
    prepareRun(cache);
  }
  void TearDown() override {
    x().ReleaseRunBuffers();
    c->CloseRecordCache();
  }

  // Every value and previous value, the totals' state and null marks, the
  // slots' records and read states, and RECNO's count.
  std::string state() {
    std::string s;
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList) {
      const size_t n = size_t(c->GetValueSize(f));
      if (f->value) s.append(reinterpret_cast<const char*>(f->value), n);
      if (f->previousValue) s.append(reinterpret_cast<const char*>(f->previousValue), n);
      s += std::to_string(f->totalCount) + "," + std::to_string(f->totalSum) + "," +
           std::to_string(f->valueStatus) + "," + std::to_string(f->previousStatus) + ";";
    }
    for (int i = 0; i < kFileSlots; ++i)
      if (const XbaseFileSlot* f = x().fileSlot(i))
        s += std::to_string(f->currentRecord) + "/" + std::to_string(f->readState) + ";";
    return s + std::to_string(c->recordsRead());
  }

  // The sample values of every record the run's fetch delivers; after the
  // records listed in aheadAfter, reads ahead that many records first.
  std::vector<std::string> run(const std::vector<std::pair<int, int>>& aheadAfter) {
    std::vector<std::string> out;
    for (int i = 0; i < 20; ++i) {
      const int s = c->FetchRunRecord(i == 0);
      if (s != 0) {
        out.push_back("end " + std::to_string(s));
        break;
      }
      out.push_back(sampleValues());
      for (auto [record, count] : aheadAfter) {
        if (record != i + 1) continue;
        const std::string before = state();
        EXPECT_EQ(c->BeginRecordCache(), 0);
        for (int k = 0; k < count; ++k) c->FetchRunRecord(false);
        EXPECT_NE(state(), before);
        EXPECT_EQ(c->EndRecordCache(), 0);
        EXPECT_EQ(state(), before) << "after record " << record;
      }
    }
    return out;
  }
};

}  // namespace

TEST_F(RecordCache, ReadingAheadAndBackChangesNothingTheRunSees) {
  start(false);
  const std::vector<std::string> plain = run({});
  ASSERT_EQ(plain.size(), 6u);
  EXPECT_EQ(plain.back(), "end 3075");
  x().ReleaseRunBuffers();
  // Three records ahead after the first (through the scans' groups), two
  // after the second (while the first look-ahead's records are delivered
  // again), and past the end after the fourth.
  prepareRun(true);
  EXPECT_EQ(run({{1, 3}, {2, 2}, {4, 5}}), plain);
}

TEST_F(RecordCache, SnapshotTakenTwiceOrEndedUntakenIsRefused) {
  start(true);
  ASSERT_EQ(c->FetchRunRecord(true), 0);
  const std::string before = state();
  EXPECT_EQ(c->EndRecordCache(), 3174);
  EXPECT_EQ(state(), before);
  EXPECT_EQ(c->BeginRecordCache(), 0);
  EXPECT_EQ(c->BeginRecordCache(), 3172);
  EXPECT_EQ(c->EndRecordCache(), 0);
  EXPECT_EQ(c->EndRecordCache(), 3174);
}

// A file whose link is calculated is read again after the look-ahead.
TEST_F(RecordCache, CalculatedLinkFileIsReadAgain) {
  start(true);
  ASSERT_EQ(c->FetchRunRecord(true), 0);
  XbaseFileSlot* s = x().fileSlot(cust);
  s->readState |= kReadLinkCalculated;
  ASSERT_EQ(c->BeginRecordCache(), 0);
  s->fileFlags &= ~kFileReread;
  c->FetchRunRecord(false);
  s->fileFlags &= ~kFileReread;
  ASSERT_EQ(c->EndRecordCache(), 0);
  EXPECT_TRUE(s->fileFlags & kFileReread);
}

// The copies are made with the run: taking and restoring a snapshot
// allocates nothing once the record cache file is made; a copy that cannot
// be made is refused.
TEST_F(RecordCache, SnapshotAllocatesNothingAndACopyWithoutMemoryIsRefused) {
  start(true);
  ASSERT_EQ(c->FetchRunRecord(true), 0);
  ASSERT_EQ(c->BeginRecordCache(), 0);
  ASSERT_EQ(c->EndRecordCache(), 0);
  startCounting();
  const int begin = c->BeginRecordCache();
  const int end = c->EndRecordCache();
  g_countAllocations = false;
  EXPECT_EQ(begin, 0);
  EXPECT_EQ(end, 0);
  EXPECT_EQ(g_allocations, 0);
  FieldRecord* name = field("NAME");
  ASSERT_TRUE(name && name->value);
  g_failNothrowAllocations = 1;
  EXPECT_EQ(x().AllocFieldCache(name), 1);
  g_failNothrowAllocations = 0;
}
