// A scan group whose second scan finds nothing under the terminate rule
// fails with 3076. The report run reads that as the end of its records when
// the failing file hangs on the master, and as a failure when it lies
// deeper. Sibling scans deliver their records one after the other (the
// other scans blank), so the order with a line but no note fails after
// its line was delivered.
#include "tests/data/xbase/relation_fixture.h"

using namespace kes;
using namespace kes::test;

namespace {

struct RunEnd : Related {
  // ORD (slot 0) and three keyed tables: every order has a MID row, a line
  // (FIRST) and, except A0002, a note (SECOND).
  int mid = -1, first = -1, second = -1;
  std::string midIndex, firstIndex, secondIndex;

  void makeSlots() {
    ixw::DbfLayout ordLayout{0x03, {{"ORDNO", 'C', 5}, {"CUSTNO", 'N', 6}}};
    std::vector<std::string> ords;
    for (const char* k : {"A0001", "A0002", "A0003"})
      ords.push_back(ixw::recordBytes(false, {ixw::charValue(k, 5), ixw::numberValue(1, 6, 0)}));
    ASSERT_EQ(open(table("ord.dbf", ordLayout, ords), &ord, "ORD"), 0);
    const std::string f = keyedTable("first", {{"A0001", "x1"}, {"A0002", "z"}, {"A0003", "y1"}}, &firstIndex);
    const std::string s = keyedTable("second", {{"A0001", "n0"}, {"A0003", "n2"}}, &secondIndex);
    const std::string m = keyedTable("mid", {{"A0001", "m1"}, {"A0002", "m2"}, {"A0003", "m3"}}, &midIndex);
    ASSERT_EQ(open(f, &first, "FIRST"), 0);
    ASSERT_EQ(open(s, &second, "SECOND"), 0);
    ASSERT_EQ(open(m, &mid, "MID"), 0);
    ASSERT_EQ(first, 1);
  }

  // The statuses the run's fetch answers, up to the first that is not 0.
  std::vector<int> runStatuses() {
    std::vector<int> out;
    if (prepare() != 0) return {-1};
    c->m_runMode = 3;
    for (int i = 0; i < 10; ++i) {
      out.push_back(c->FetchRunRecord(i == 0));
      if (out.back() != 0) break;
    }
    x().ReleaseRunBuffers();
    return out;
  }
};

}  // namespace

TEST_F(RunEnd, ScanFailureOnTheMastersScanEndsTheRecords) {
  makeSlots();
  // FIRST and SECOND scan ORD: A0001 gives its line and its note, A0002
  // its line, then its missing note ends the records.
  ASSERT_EQ(relate(first, ord, "ORDNO", firstIndex, 2, kRelNoMatchSkip), 0);
  ASSERT_EQ(relate(second, ord, "ORDNO", secondIndex, 2, kRelNoMatchMask), 0);
  ASSERT_EQ(x().fileSlot(first)->relationLevel, 1);
  EXPECT_EQ(runStatuses(), (std::vector<int>{0, 0, 0, kStatusNoMoreRecords}));
}

TEST_F(RunEnd, ScanFailureBelowTheFirstLevelStopsTheRunWithItsStatus) {
  makeSlots();
  // MID scans ORD; FIRST and SECOND scan MID: the first related slot is at
  // level 2.
  ASSERT_EQ(relate(mid, ord, "ORDNO", midIndex, 2, kRelNoMatchSkip), 0);
  ASSERT_EQ(relate(first, mid, "ORDNO", firstIndex, 2, kRelNoMatchSkip), 0);
  ASSERT_EQ(relate(second, mid, "ORDNO", secondIndex, 2, kRelNoMatchMask), 0);
  ASSERT_EQ(x().fileSlot(first)->relationLevel, 2);
  EXPECT_EQ(runStatuses(), (std::vector<int>{0, 0, 0, 3076}));
}

TEST_F(RunEnd, ScanFailureEndsTheRecordsWhateverTheFirstSlotHolds) {
  makeSlots();
  // Slot 1 stays open without a relation; MID and SECOND scan ORD.
  ASSERT_EQ(relate(mid, ord, "ORDNO", midIndex, 2, kRelNoMatchSkip), 0);
  ASSERT_EQ(relate(second, ord, "ORDNO", secondIndex, 2, kRelNoMatchMask), 0);
  EXPECT_EQ(runStatuses(), (std::vector<int>{0, 0, 0, kStatusNoMoreRecords}));
}
