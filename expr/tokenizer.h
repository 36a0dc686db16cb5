/*
** Token codes and token values of the tokenizer. The tokenizer itself is
** a set of operations of the composite (ExprEngine, tokenizer.cpp):
** one call returns the next token of a normalised expression text and
** fills a byte-packed value with the token's literal or with the field,
** table or function its name stands for. Names are resolved while
** tokenizing, so the parser never sees an unresolved name.
**
** Token values are laid out ready to be copied into compiled code:
**   number    byte decimals indicator, 8-byte double           (size 9)
**   string    32-bit length + 1, the characters, NUL             (length + 5)
**   date      32-bit day number                                 (4)
**   datetime  32-bit day number, 8-byte double time              (12)
**   time      one byte left alone, 8-byte double time            (9)
**   field     32-bit field position, -1 ambiguous               (4)
**   table     32-bit table slot                                 (4)
**   function  32-bit built-in slot, or the negated user-function id (4)
**   date-part 32-bit parse class, 32-bit argument kind, 32-bit value (12)
*/
#pragma once

#include <cstdint>
#include <cstring>

namespace kes {

enum TokenCode : int {
  kTokPlus = 1,
  kTokMinus = 2,
  kTokDivide = 3,
  kTokMultiply = 4,
  kTokPower = 5,
  kTokPercent = 6,
  kTokOpen = 7,
  kTokClose = 8,
  kTokComma = 9,
  kTokStart = 10,       // pushed first by the parser, never returned
  kTokEnd = 11,
  kTokError = 12,
  kTokNumber = 13,
  kTokFunction = 14,
  kTokField = 15,
  kTokTable = 16,
  kTokEqual = 17,
  kTokNotEqual = 18,
  kTokLessEqual = 19,
  kTokGreaterEqual = 20,
  kTokLess = 21,
  kTokGreater = 22,
  kTokAnd = 23,
  kTokOr = 24,
  kTokNot = 25,
  kTokTrue = 26,
  kTokFalse = 27,
  kTokContains = 30,
  kTokString = 31,
  kTokDate = 33,
  kTokAmbiguous = 36,
  kTokDateTime = 39,
  kTokTime = 40,
  kTokDatePart = 41,
};

// Parse classes of the date-part words.
enum : int { kWordDatePart = 42, kWordTimePart = 43, kWordTimeFormat = 45 };

// Room a token value needs beyond the longest string literal.
inline constexpr size_t kTokenValueExtra = 5;

inline int32_t tokenInt(const uint8_t* value, int index = 0) {
  int32_t v;
  std::memcpy(&v, value + 4 * index, 4);
  return v;
}
inline double tokenNumber(const uint8_t* value) {
  double d;
  std::memcpy(&d, value + 1, 8);
  return d;
}
inline double tokenDateTimeTime(const uint8_t* value) {
  double d;
  std::memcpy(&d, value + 4, 8);
  return d;
}
inline double tokenTime(const uint8_t* value) { return tokenNumber(value); }
inline uint32_t tokenStringLength(const uint8_t* value) {
  uint32_t n;
  std::memcpy(&n, value, 4);
  return n ? n - 1 : 0;
}
inline const char* tokenString(const uint8_t* value) {
  return reinterpret_cast<const char*>(value + 4);
}

}  // namespace kes
