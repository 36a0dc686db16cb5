/*
** The value model shared by the engine: how numbers, dates, times,
** datetimes, logicals and texts sit in a field's value buffer, and the
** markers of missing values. A number without a value is the most
** negative finite double (the null number); +infinity marks an invalid
** number. A date is a 32-bit day number counted from 1 March 1600, the
** blank date is 0x80000001; a time is microseconds since midnight in a
** double, the blank time is the null number. Date, time and datetime
** values take 12 bytes: the day number, then the time.
*/
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kes {

inline constexpr double kNullNumber = -DBL_MAX;
inline constexpr int32_t kBlankDate = int32_t(0x80000001u);
inline constexpr int32_t kMaxDateMarker = 0x7FFFFFFF;

inline bool isNullNumber(double d) { return d == kNullNumber; }
inline bool isInvalidNumber(double d) { return std::isinf(d) && d > 0; }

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

// Size of a date, time or datetime value.
inline constexpr int kDateValueSize = 12;

}  // namespace kes
