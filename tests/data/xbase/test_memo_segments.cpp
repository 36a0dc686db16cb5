// Memo block headers and the walk over a memo's segments in FoxPro and
// dBASE IV memo files.
#include "tests/data/xbase/xbase_fixture.h"

using namespace kes;
using namespace kes::test;

namespace {

struct Segments : XbaseTables {
  int slot = -1;
  // Opens a table whose memo file holds the given bytes.
  void openWithMemo(uint8_t version, const char* extension, const std::string& memo) {
    std::string path = table("t.dbf", {version, {{"NOTES", 'M', 10}}});
    write(std::string("t") + extension, memo);
    ASSERT_EQ(open(path, &slot), 0);
    c->xbase().SetMemoSlot(slot);
  }
};

// A dBASE IV segment header: next block (0xFFFF none) and the length
// counting the header.
std::string dbase4Segment(uint16_t next, uint32_t textLength, size_t blockSize) {
  std::string b(8, '\0');
  ixw::put16(b, 0, next);
  ixw::put32(b, 4, textLength + 8);
  b += std::string(textLength, 'x');
  b.resize((b.size() + blockSize - 1) / blockSize * blockSize, '\0');
  return b;
}

}  // namespace

TEST_F(Segments, FoxProLengthComesFromTheHeader) {
  ixw::MemoFile m = ixw::fptFile({std::string(300, 'a')}, 64);
  openWithMemo(0xF5, ".fpt", m.bytes);
  int64_t next = -1, end = 0;
  int64_t start = int64_t(m.blocks[0]) * 64;
  ASSERT_EQ(c->xbase().ReadMemoSegmentHeader(start, &next, &end), 0);
  EXPECT_EQ(next, 0);
  EXPECT_EQ(end - (start + 8), 300);

  MemoSegmentState s;
  s.memoStart = start;
  ASSERT_EQ(c->xbase().StartMemoSegments(&s, 0), 0);
  EXPECT_EQ(s.currentLength, 300);
  EXPECT_EQ(c->xbase().AdvanceMemoSegment(&s, 299), 0);
  EXPECT_EQ(c->xbase().AdvanceMemoSegment(&s, 300), 1);  // exactly 300 characters
}

TEST_F(Segments, Dbase4HeaderWithoutNextSegment) {
  std::string memo(64, '\0');
  ixw::put16(memo, 20, 64);
  memo += dbase4Segment(0xFFFF, 256, 64);
  openWithMemo(0x8B, ".dbt", memo);
  ASSERT_EQ(c->xbase().fileSlot(slot)->memoBlockSize, 64);
  int64_t next = -1, end = 0;
  ASSERT_EQ(c->xbase().ReadMemoSegmentHeader(64, &next, &end), 0);
  EXPECT_EQ(next, 0);
  EXPECT_EQ(end - 72, 256);  // 0x0108 less the header
  EXPECT_EQ(c->xbase().ReadMemoSegmentHeader(int64_t(memo.size()) - 4, &next, &end), 1);  // cut header
}

// Three chained segments of 20, 30 and 10 characters at blocks 1, 3, 5.
TEST_F(Segments, WalkForwardOneStepBackAndRestart) {
  std::string memo(64, '\0');
  ixw::put16(memo, 20, 64);
  memo += dbase4Segment(3, 20, 64) + std::string(64, '\0') + dbase4Segment(5, 30, 64) +
          std::string(64, '\0') + dbase4Segment(0xFFFF, 10, 64);
  openWithMemo(0x8B, ".dbt", memo);
  MemoSegmentState s;
  s.memoStart = 64;
  ASSERT_EQ(c->xbase().StartMemoSegments(&s, 0), 0);
  EXPECT_EQ(s.current, 64);
  EXPECT_EQ(s.currentLength, 20);
  EXPECT_EQ(s.next, 192);

  ASSERT_EQ(c->xbase().AdvanceMemoSegment(&s, 25), 0);
  EXPECT_EQ(s.current, 192);
  EXPECT_EQ(s.currentLogical, 20);
  EXPECT_EQ(s.currentLength, 30);
  EXPECT_EQ(s.previous, 64);

  ASSERT_EQ(c->xbase().AdvanceMemoSegment(&s, 55), 0);
  EXPECT_EQ(s.current, 320);
  EXPECT_EQ(s.currentLogical, 50);
  EXPECT_EQ(s.previous, 192);

  MemoSegmentState before = s;
  EXPECT_EQ(c->xbase().AdvanceMemoSegment(&s, 60), 1);  // past the text: unchanged
  EXPECT_EQ(s.current, before.current);
  EXPECT_EQ(s.previous, before.previous);

  // One step back comes from memory ...
  ASSERT_EQ(c->xbase().SeekMemoSegment(&s, 30), 0);
  EXPECT_EQ(s.current, 192);
  EXPECT_EQ(s.currentLogical, 20);
  EXPECT_EQ(s.next, 320);
  EXPECT_EQ(s.previous, 0);
  // ... further back starts again from the first segment.
  ASSERT_EQ(c->xbase().SeekMemoSegment(&s, 5), 0);
  EXPECT_EQ(s.current, 64);
  EXPECT_EQ(s.currentLogical, 0);
  ASSERT_EQ(c->xbase().AdvanceMemoSegment(&s, 59), 0);
  EXPECT_EQ(s.current, 320);
}

TEST_F(Segments, DamagedChainsEnd) {
  // A segment whose next block is itself, with no text: the walk stops.
  std::string memo(64, '\0');
  ixw::put16(memo, 20, 64);
  memo += dbase4Segment(1, 0, 64);
  openWithMemo(0x8B, ".dbt", memo);
  MemoSegmentState s;
  s.memoStart = 64;
  EXPECT_EQ(c->xbase().StartMemoSegments(&s, 10), KesCompositeXbase::kMemoChainDamaged);

  // A length beyond the file is a memo cut short: its header fails, as
  // does a next block outside the file.
  c->xbase().CloseFileSlot(slot, true);
  memo.resize(64);
  std::string seg(8, '\0');
  ixw::put16(seg, 0, 40);
  ixw::put32(seg, 4, 1000);
  memo += seg + std::string(24, 'y');
  openWithMemo(0x8B, ".dbt", memo);
  int64_t next = 0, end = 0;
  EXPECT_EQ(c->xbase().ReadMemoSegmentHeader(64, &next, &end), 1);
  s = MemoSegmentState();
  s.memoStart = 64;
  EXPECT_EQ(c->xbase().StartMemoSegments(&s, 30), 1);
  c->xbase().CloseFileSlot(slot, true);
  memo.resize(64);
  ixw::put32(seg, 4, 8 + 24);
  memo += seg + std::string(24, 'y');
  openWithMemo(0x8B, ".dbt", memo);
  ASSERT_EQ(c->xbase().ReadMemoSegmentHeader(64, &next, &end), 0);
  EXPECT_EQ(end, int64_t(memo.size()));
  EXPECT_EQ(next, 40 * 64);
  s = MemoSegmentState();
  s.memoStart = 64;
  EXPECT_EQ(c->xbase().StartMemoSegments(&s, 30), KesCompositeXbase::kMemoChainDamaged);
  EXPECT_EQ(c->xbase().ReadMemoSegmentHeader(-1, &next, &end), 1);
}
