// Memo block headers and the walk over a memo's segments.
//
// A memo of a FoxPro or dBASE IV memo file starts with an 8-byte block
// header; its text follows the header. FoxPro memos are one segment;
// dBASE IV memos may chain further segments, each with a header naming the
// next block. The walk keeps the current and the previous segment, so a
// reader can ask for any logical position of the text: forward by
// following the chain, one segment back from memory, further back by
// starting again.
//
// Segment texts never reach past the end of the memo file, and a chain is
// followed at most as many steps as the file has blocks, so a damaged
// chain ends the walk instead of looping.
#include <cstdio>

#include "data/xbase/composite_xbase.h"
#include "platform/bytes.h"

namespace kes {

namespace {
constexpr int64_t kSegmentHeader = 8;
}

int KesCompositeXbase::ReadMemoSegmentHeader(int64_t position, int64_t* next, int64_t* end) {
  XbaseFileSlot* s = fileSlot(m_memoSlot);
  if (!s || position < 0) return 1;
  if (!s->memoFile.IsOpen() && OpenMemoFile(m_memoSlot) != 0) return 1;
  if (!s->memoFile.Seek(position)) {
    std::fprintf(stderr, "CFileException seeking in mfgetmch(), cause is %i\n", int(s->memoFile.cause()));
    return 1;
  }
  uint8_t h[kSegmentHeader];
  if (s->memoFile.Read(h, sizeof h) != kSegmentHeader) return 1;
  s->memoStamp = m_useCounter;
  int64_t length;
  if (s->fileFlags & kFileMemoFoxPro) {
    *next = 0;
    length = loadU32be(h + 4);
  } else {
    uint16_t block = loadU16(h);
    *next = block == 0xFFFF ? 0 : int64_t(block) * s->memoBlockSize;
    uint32_t stored = loadU32(h + 4);  // counts the header too
    length = stored > kSegmentHeader ? stored - kSegmentHeader : 0;
  }
  // A text that runs past the file's end was cut.
  const int64_t text = position + kSegmentHeader;
  if (text + length > s->memoFileLength) return 1;
  *end = text + length;
  return 0;
}

int KesCompositeXbase::StartMemoSegments(MemoSegmentState* state, int64_t logical) {
  int64_t next = 0, end = 0;
  if (ReadMemoSegmentHeader(state->memoStart, &next, &end)) return 1;
  state->current = state->memoStart;
  state->currentLength = end - (state->memoStart + kSegmentHeader);
  state->currentLogical = 0;
  state->previous = state->previousLength = state->previousLogical = 0;
  state->next = next;
  return AdvanceMemoSegment(state, logical);
}

int KesCompositeXbase::AdvanceMemoSegment(MemoSegmentState* state, int64_t logical) {
  const XbaseFileSlot* s = fileSlot(m_memoSlot);
  if (!s) return 1;
  int64_t steps = s->memoFileLength / (s->memoBlockSize > 0 ? s->memoBlockSize : kSegmentHeader) + 1;
  MemoSegmentState w = *state;
  while (logical >= w.currentLogical + w.currentLength && w.next != 0) {
    if (--steps < 0) return kMemoChainDamaged;
    int64_t next = 0, end = 0;
    if (ReadMemoSegmentHeader(w.next, &next, &end)) return kMemoChainDamaged;
    w.previous = w.current;
    w.previousLength = w.currentLength;
    w.previousLogical = w.currentLogical;
    w.current = w.next;
    w.currentLogical = w.previousLogical + w.previousLength;
    w.currentLength = end - (w.current + kSegmentHeader);
    w.next = next;
  }
  if (logical < w.currentLogical || logical >= w.currentLogical + w.currentLength) return 1;
  *state = w;
  return 0;
}

int KesCompositeXbase::SeekMemoSegment(MemoSegmentState* state, int64_t logical) {
  if (state->previous != 0 && logical >= state->previousLogical &&
      logical < state->previousLogical + state->previousLength) {
    state->next = state->current;
    state->current = state->previous;
    state->currentLength = state->previousLength;
    state->currentLogical = state->previousLogical;
    state->previous = state->previousLength = state->previousLogical = 0;
    return 0;
  }
  return StartMemoSegments(state, logical);
}

}  // namespace kes
