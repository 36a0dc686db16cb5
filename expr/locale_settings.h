/*
** LocaleSettings: the WIN.INI [intl] values the program reads at start-up
** (the document owns the record; dates, times and numbers are written by
** them). Plain values; the defaults are those of a machine without the
** section.
*/
#pragma once

#include <cstdint>
#include <string>

namespace kes {

// WIN.INI [intl] values.
struct LocaleSettings {
  uint8_t measure = 1;          // 0 metric, 1 U.S.
  std::string shortDate = "M/D/Y";
  std::string longDate = "MMMM d, yyyy";
  std::string am = "am";
  std::string pm = "pm";
  char timeSeparator = ':';
  uint8_t timeFlags = 1 | 4;    // bit 0 always, 2 = 24-hour, 4 = leading zero
  uint8_t negCurrency = 0;
  char decimal = '.';
  char thousand = ',';
  bool currencyBefore = true;   // iCurrency 0 or 2
  std::string currency = "$";   // with its blank when iCurrency is 2 or 3
  uint8_t currencyLength = 1;
};

}  // namespace kes
