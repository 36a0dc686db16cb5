// The query library's reader of stored dates and times (see ksqlib.h): a
// text in any form SQLite's date functions read, or a Julian day number,
// turned into the library's date, time and timestamp texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ksqlib {

// A moment as a stored value gives it: days since 1 January 1970 on the
// Gregorian calendar carried back, and microseconds into that day; dated
// false for a time of day alone.
struct StoredMoment {
  int64_t days = 0;
  int64_t micros = 0;
  bool dated = false;
};

// The moment a text holds; false when it holds none.
bool ReadStoredMoment(std::string_view text, StoredMoment& out);
// The moment of a Julian day number; false outside the days SQLite reads
// (0 to 5373484.5, the end excluded).
bool JulianDayMoment(double julianDay, StoredMoment& out);

// Room for the longest text of a moment and its NUL.
inline constexpr size_t kMomentTextRoom = 27;
// The kinds of text a moment is written as.
enum class MomentForm { Date, Time, Timestamp };
// Writes the moment's text of the form into out (kMomentTextRoom bytes):
// a date "yyyy-mm-dd" ("0000-00-00" for a time alone), a time "0000-00-00
// hh:mm:ss.ffffff", a timestamp "yyyy-mm-dd hh:mm:ss.ffffff" (its date
// "0000-00-00" for a time alone). Answers the length; 0, an empty text,
// for a moment whose year is outside 1 to 9999 (of any form).
size_t WriteMomentText(const StoredMoment& moment, MomentForm form, char* out);

}  // namespace ksqlib
