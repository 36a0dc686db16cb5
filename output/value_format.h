/*
** Field values as text: numbers by the field's numeric format (General,
** Exponential, Fixed, Percent, Currency, Comma) with the locale's
** separators, currency text and negative-currency style; character, memo
** and logical values cut to the field's width (by characters, or by the
** output font's character widths through driver ordinals 1, 3 and 4);
** dates, datetimes and times by their format words.
**
** In band output (call type 0) the text is preceded by the escapes that
** place it and set its font and colour: ESC 1 x (left aligned), ESC 5
** (right) or ESC 6 (centred) when a position is given, then the font and
** colour escapes (16 bytes). The space kept in front of the text is
** exactly what is written there, and nothing is written in front of an
** empty text. A byte 27 of a text value is written twice.
**
** A null value (the null bit of its status, as the readers and the
** evaluations leave it) prints nothing. Overflow marks come from the
** value itself: an infinite number, an invalid date or time.
**
** Numbers are written by the built-ins' own number texts, never by the C
** library's formats. An exponent always has exactly two digits.
**
** The formatter keeps only references to the settings it reads, and its
** work texts keep their room between calls: formatting a value allocates
** nothing once each work text has grown to its largest.
*/
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "expr/doc_date_text.h"
#include "expr/doc_time_text.h"
#include "expr/locale_settings.h"
#include "model/field_record.h"
#include "output/kesdoc_output.h"
#include "platform/codepage.h"

namespace kes {

// Room for the text of one item: the prefix and closing escapes (at most
// 56 bytes) and 254 characters, each a kept letter's bytes or a doubled
// byte 27, and for a wrapped line a font change (8 bytes) before each.
inline constexpr int kMaxValueChars = 254;
inline constexpr size_t kItemTextSize = 64 + size_t(kMaxValueChars) * (kLongestCp1252Char + 8);

// Call types of FormatFieldValue.
enum FormatCall : int { kFormatBand = 0, kFormatExport = 2, kFormatCounted = 3 };

// Numeric format word bits besides the code.
inline constexpr uint32_t kNumSuppressZero = 0x0200;
// Character, memo and logical alignment (bits 4-7).
inline constexpr uint32_t kTextAlignMask = 0x00F0;
inline constexpr uint32_t kTextWrapped = 0x0040;

// Horizontal alignment of a formatted value.
enum class ValueAlign : uint8_t { Left, Centre, Right };

// What formatting reads besides the field and its value.
struct ValueFormatSettings {
  std::string trueText = "T";
  std::string falseText = "F";
  uint8_t fill = ' ';        // the report's fill character, printed as a blank
  bool landscape = false;    // the page settings' orientation flag
  int outputType = 0;        // the page settings' output type
};

// The field's own time form: hour by the 24-hour and leading-zero flags,
// minutes, seconds with the seconds flag, " am"/" pm" unless 24-hour; the
// null form with asterisks. Writes into out (at least 32 bytes); the length.
int FormatTimeOfDay(bool null, int hour, int minute, int second, uint32_t flags, char* out);

// The state bits of the value a band shows (the field's previous value or
// its current one): a long text's window answers for the text it reads.
uint8_t ShownValueState(const FieldRecord& field, const uint8_t* shown);

class KesValueFormat {
 public:
  KesValueFormat(const LocaleSettings& locale, const KesDocDateText& dates, const KesDocTimeText& times,
                 KesDocOutput& output, const ValueFormatSettings& settings);

  // Formats the value (null: the field's current value) into out
  // (kItemTextSize bytes). x is the position of a band-output value (-1:
  // none). With a suffix and call type 0 the trailing part of a number
  // goes there instead of into the text. The length, prefix included (0
  // for an empty text).
  int FormatFieldValue(FieldRecord* field, uint8_t* out, const uint8_t* value, int x, int callType,
                       std::string* suffix);

  // Writes the prefix of a band-output value: the position or group
  // escape (none when x is -1) and the item's font and colour escapes.
  // The number of bytes written.
  int WriteValuePrefix(const FieldRecord* field, uint8_t* out, int x, ValueAlign align);

  // The length of the widest text a date or datetime field produces;
  // text, when given, receives that text.
  int WidestDateText(FieldRecord* field, std::string* text = nullptr);

  // The alignment of a field's value by its type and format word.
  static ValueAlign FieldValueAlign(const FieldRecord* field);
  const ValueFormatSettings& settings() const { return m_settings; }

 private:
  // Each writes the bare text into m_text (and the trailing part of a
  // number into m_back); the alignment escapes come after.
  bool formatNumber(const FieldRecord* field, const uint8_t* value);
  void formatDatePart(const FieldRecord* field, const uint8_t* value);
  void formatTimePart(const FieldRecord* field, const uint8_t* value);
  bool formatText(FieldRecord* field, const uint8_t* value, int callType);
  int measuredLength(const FieldRecord* field, const uint8_t* text, int length);

  const LocaleSettings& m_locale;
  const KesDocDateText& m_dates;
  const KesDocTimeText& m_times;
  KesDocOutput& m_output;
  const ValueFormatSettings& m_settings;
  std::string m_text;   // the value's text
  std::string m_front;  // what goes in front of a number
  std::string m_back;   // its trailing part
  std::string m_date;   // the date part
};

}  // namespace kes
