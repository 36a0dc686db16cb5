/*
** A time of day as text by the report's time settings (see
** doc_time_text.h).
*/
#include "expr/doc_time_text.h"

#include <cstdio>


namespace kes {

namespace {
// Bits of the time flags word.
constexpr uint32_t kTimeSeconds = 0x1, kTime24Hour = 0x2, kTimeLeadingZero = 0x4;
}  // namespace

// Builds the text left to right, n counting what is written so far: hour and minute, then seconds
// and designator as the format word asks. The microseconds are ignored.
int KesDocTimeText::FormatTimeText(int blank, int hour, int minute, int second, uint32_t,
                                   char* out, int spaceBeforeDesignator) const {
  const LocaleSettings& locale = m_locale;
  uint32_t word = TimeFormatWord();
  bool clock24 = word & kTime24Hour, leadingZero = word & kTimeLeadingZero;
  bool seconds = word & kTimeSeconds;
  char separator = locale.timeSeparator;
  int n;
  // The placeholder text ignores spaceBeforeDesignator: on a 12-hour clock it takes a blank and
  // the AM text.
  if (blank) {
    n = std::snprintf(out, kTimeTextSize, "%s%c**", leadingZero ? "**" : "*", separator);
    if (seconds) n += std::snprintf(out + n, kTimeTextSize - size_t(n), "%c**", separator);
    if (!clock24) n += std::snprintf(out + n, kTimeTextSize - size_t(n), " %.7s", locale.am.c_str());
    return n;
  }
  int shown = hour;
  // Hour 0 shows as 12 and 13 as 1, while 12 stays.
  if (!clock24) shown = hour == 0 ? 12 : hour > 12 ? hour - 12 : hour;
  // Without a leading zero, %2d pads with a blank, so 9:05 still takes five characters.
  n = std::snprintf(out, kTimeTextSize, leadingZero ? "%02d%c%02d" : "%2d%c%02d", shown % 100,
                    separator, minute % 100);
  if (seconds) n += std::snprintf(out + n, kTimeTextSize - size_t(n), "%c%02d", separator, second % 100);
  if (!clock24) {
    // Tests hour, not shown, which no longer tells 1 from 13.
    const std::string& designator = hour >= 12 ? locale.pm : locale.am;
    n += std::snprintf(out + n, kTimeTextSize - size_t(n), "%s%.7s", spaceBeforeDesignator ? " " : "",
                       designator.c_str());
  }
  return n;
}

}  // namespace kes
