/*
** KesAppExpr: the operations of the application object that the
** expression language relies on: day numbers and calendar dates, time
** values, the fixed-width date texts, the number markers and a few text
** helpers. All of them are static and keep no state: callers write
** KesAppExpr::DayNumberToDate.
**
** Day numbers count from Wednesday 1 March 1600 (day 0) to 31 December
** 2999 (day 511279). The converters work in a March-based year, so the
** leap day is the last day of its year. Conversions answer 0 for success
** and 1 for invalid input and never show a message.
**
** A year of one or two digits as typed (50) is a year of the current
** century; a year written with three or four digits, as tables store every
** year (0050), is that year itself, and one that no day number holds is
** no date.
**
** Only GetToday, GetTimeNow and the century given to two-digit years read
** the clock; tests may fix it with SetClockForTesting.
*/
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace kes {

struct DateRecord {
  int32_t year = 0;     // full year, a two-digit year, or an offset from 1600
  uint8_t month = 0;    // 1-12 (254, 255: wildcards)
  uint8_t day = 0;      // 1-31 (254, 255: wildcards)
  uint8_t weekday = 0;  // 0 Sunday; filled by DayNumberToDate only
};

struct TimeRecord {
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  uint32_t microsecond = 0;
};

// What CheckDateText and CheckCriteriaDateText answer.
enum CheckDateResult { kDateStored = -1, kDateUnreadable = 0, kDateInvalid = 1 };

class KesAppExpr {
 public:
  // ---- Day numbers and calendar dates ----
  static void DayNumberToDate(int32_t day, DateRecord* out);
  static int DateToDayNumber(const DateRecord& in, int32_t* day);
  // A date whose year is a full year as stored (a table's, a data
  // source's): no two-digit rule, so 0050-06-15 is no date, not 2050.
  static int StoredDateToDayNumber(const DateRecord& in, int32_t* day);
  static int ValidateDate(DateRecord* rec);
  // Elapsed years, months and days from one date to the next; days never
  // come out negative (as many months are borrowed as needed).
  static void DateDifference(int32_t from, int32_t to, int32_t* years, uint8_t* months,
                             uint8_t* days);
  // Length of a calendar month (1-12) of a full year.
  static int MonthLength(int32_t year, int month);
  static bool IsLeapYear(int32_t year);

  // ---- Times ----
  static double TimeToMicroseconds(const TimeRecord& t);
  static void SplitTimeValue(double t, TimeRecord* out);
  static void SplitSeconds(double x, uint32_t* hours, uint32_t* minutes, uint32_t* seconds,
                           int mode);

  // ---- Clock ----
  static void GetToday(DateRecord* out);
  static void GetTimeNow(uint8_t* hour, uint8_t* minute, uint8_t* second);
  static int CurrentYear();
  // Tests: a fixed clock (null: the machine's).
  static void SetClockForTesting(time_t (*clock)());

  // ---- Fixed-width date texts ----
  static int ParseDigitsField(const char* text, int width, int32_t* value, bool wildcards);
  // The year field of a fixed-width date text: as ParseDigitsField, and
  // invalid when it holds three or four digits of a year below 100
  // (written in full, such a year is that year, which no day holds).
  static int ParseYearField(const char* text, int width, int32_t* value, bool wildcards);
  static int ParseMdyText(const char* text, int32_t* day);
  // Converts an eight-place MMDDYYYY text into *criteriaDate (kDateStored)
  // or answers kDateInvalid; the text of kDateInvalid is string 1390.
  static CheckDateResult CheckDateText(const char* text, int32_t* criteriaDate);

  // ---- Names from the string table ----
  static std::string_view DayName(int weekday);
  static std::string_view MonthName(int month);
  static std::string_view ShortMonthName(int month);

  // ---- Number markers ----
  static bool IsNullNumber(double d);
  static void GetNullNumber(double* out);
  static double PositiveInfinity();
  static bool IsPositiveInfinity(double d);
  static bool isNegativeInfinity(double d);

  // ---- Text helpers ----
  static size_t TrimRightChar(char* text, char c);
  static size_t StripTrailingChar(char* text, char c) { return TrimRightChar(text, c); }
  // The caller's buffer holds n + 1 bytes.
  static void PadRight(char* text, char fill, size_t n);
  static void PadRight(std::string& text, char fill, size_t n);
  static void MoveBytes(void* destination, const void* source, size_t n);
  // First character that is not white space (the C library's set).
  static const char* SkipWhiteSpace(const char* text);
  static char* SkipWhiteSpace(char* text);
};

// Free twins of the application's helpers.
const char* skipBlanks(const void* object, const char* text);
// The last '.' after the last backslash or slash, else the end of the path.
const char* fileExtensionOf(const char* path);

}  // namespace kes
