/*
** The value model shared by the engine: how numbers, dates, times,
** datetimes, logicals and texts sit in a field's value buffer, and the
** markers of missing values. A number without a value is the most
** negative finite double (the null number); +infinity marks an invalid
** number. A date is a 32-bit day number counted from 1 March 1600, the
** blank date is 0x80000001; a time is microseconds since midnight in a
** double, the blank time is the null number. Date, time and datetime
** values take 12 bytes: the day number, then the time.
**
** The value stack's element tags live here too, so that every file that
** reads or writes stack elements or compiled literals agrees on them.
*/
#pragma once

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/bytes.h"

namespace kes {

inline constexpr double kNullNumber = -DBL_MAX;
inline constexpr double kLargestNumber = DBL_MAX;
inline constexpr int32_t kBlankDate = int32_t(0x80000001u);
// What a date text that is no date reads as.
inline constexpr int32_t kMaxDateMarker = 0x7FFFFFFF;
// Day 0 is Wednesday 1 March 1600; the last valid day is 31 December 2999.
inline constexpr int32_t kLastDayNumber = 511279;
// Day numbers read as unsigned from here up are negative days or date
// patterns, never valid days.
inline constexpr uint32_t kPatternThreshold = 0x800001FEu;
inline constexpr double kMicrosecondsPerDay = 86400000000.0;

inline bool isNullNumber(double d) { return d == kNullNumber; }
inline bool isInvalidNumber(double d) { return std::isinf(d) && d > 0; }
inline bool isValidDay(int32_t day) { return day >= 0 && day <= kLastDayNumber; }

// Unaligned reads and writes of values inside byte buffers.
inline double loadDouble(const uint8_t* p) {
  double d;
  std::memcpy(&d, p, sizeof d);
  return d;
}
inline void storeDouble(uint8_t* p, double d) { std::memcpy(p, &d, sizeof d); }
inline int32_t loadDay(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void storeDay(uint8_t* p, int32_t day) { std::memcpy(p, &day, sizeof day); }
inline uint32_t loadWord(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void storeWord(uint8_t* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }

// The bytes that hold a value: a text's characters and its NUL (its
// buffer has room for as many of the widest letters, mostly unused), any
// other value its whole size. Values are copied and saved by these.
inline size_t heldValueBytes(const uint8_t* v, bool text, size_t size) {
  // A short buffer is moved whole, sooner than searched for its end.
  if (!text || size <= 128) return size;
  const void* end = std::memchr(v, 0, size);
  return end ? size_t(static_cast<const uint8_t*>(end) - v) + 1 : size;
}
inline void copyHeldValue(uint8_t* to, const uint8_t* from, bool text, size_t size) {
  copyBytes(to, from, heldValueBytes(from, text, size));
}

// Size of a date, time or datetime value.
inline constexpr int kDateValueSize = 12;

// Tag byte that ends every value-stack element.
enum ValueTag : uint8_t {
  kTagNumber = 1,
  kTagString = 4,
  kTagFieldRef = 5,
  kTagEmptyArg = 6,
  kTagDate = 7,
  kTagTable = 8,
  kTagReserved = 9,     // 4-byte payload; nothing makes it
  kTagPrevious = 19,    // reference to a field's previous value
  kTagEmptyMemo = 20,
  kTagQuery = 21,
  kTagDateTime = 22,
  kTagTime = 23,
  // One-byte constants: the word lists of the date-part words.
  kTagDatePart = 24,
  kTagTimePart = 25,
  kTagTimeFormat = 27,
};

}  // namespace kes
