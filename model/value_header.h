/*
** The header in front of every memo value window. A memo (or a long text
** kept as a memo) is read through a window of two-byte cells, a byte of
** text each, room for 255 characters of the widest bytes; the header
** keeps where the text stands and what the window filler needs between
** calls.
*/
#pragma once

#include <cstdint>

#include "platform/codepage.h"

namespace kes {

struct FieldRecord;

struct ValueHeader {
  FieldRecord* insertField = nullptr;
  uint32_t* workBuffer = nullptr;  // an attribute word for each cell of the window
  int32_t previousOffset = 0;      // to the previous value's window in the block, 0 none
  int32_t insertPosition = 0;
  uint8_t flags = 0;               // 0x1 fresh, 0x8 copying an insert, 0x10 kept on reset
  uint8_t fillState = 0;
  int32_t typeface = 0;
  uint8_t style = 0;
  int32_t pointSize = 0;
  int32_t start = -1;
  int32_t position = -1;
  int32_t limit = -1;
  int32_t fillerState[7] = {};
  // A text held in memory that the window reads instead of a memo source
  // (a long text column's value): its bytes, at most textSize of them.
  const uint8_t* text = nullptr;
  int32_t textSize = 0;
  // The value whose text the window of a memo placed again reads.
  const uint8_t* shows = nullptr;
};

// A kept letter takes several cells, so that a window holds 255 of the
// longest: a wrapped line of up to 254 characters stays inside it.
inline constexpr int kMemoCells = 255 * int(kLongestCp1252Char);
inline constexpr int kMemoWindowBytes = kMemoCells * 2;
// One header and its window, rounded so that a second pair stays aligned.
inline constexpr int kMemoPairBytes = int((sizeof(ValueHeader) + kMemoWindowBytes + 15) / 16 * 16);

inline ValueHeader* headerOf(uint8_t* value) { return reinterpret_cast<ValueHeader*>(value) - 1; }
inline const ValueHeader* headerOf(const uint8_t* value) {
  return reinterpret_cast<const ValueHeader*>(value) - 1;
}

// Copies the header and keeps the target's own work buffer and offset.
inline void CopyValueHeader(const uint8_t* from, uint8_t* to) {
  ValueHeader* t = headerOf(to);
  uint32_t* work = t->workBuffer;
  int32_t offset = t->previousOffset;
  *t = *headerOf(from);
  t->workBuffer = work;
  t->previousOffset = offset;
}

}  // namespace kes
