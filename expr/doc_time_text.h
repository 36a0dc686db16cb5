/*
** KesDocTimeText: a time of day as text by the report's time settings
** (the WIN.INI [intl] values the document read): 12- or 24-hour clock,
** leading zero, seconds shown or not, the time separator and the AM and
** PM designators.
**
** A plain object over the locale record and the high bits of the
** time-format word of whoever owns them (the document); it keeps
** references to both and reads them at every call.
*/
#pragma once

#include <cstddef>
#include <cstdint>

#include "expr/locale_settings.h"

namespace kes {

class KesDocTimeText {
 public:
  KesDocTimeText(const LocaleSettings& locale, const uint32_t& formatHigh)
      : m_locale(locale), m_formatHigh(formatHigh) {}

  // The time-format word: the WIN.INI flags and the bits a stored report
  // may set (0x8000: the PM designator is accepted as typed).
  uint32_t TimeFormatWord() const { return m_locale.timeFlags | m_formatHigh; }
  const LocaleSettings& locale() const { return m_locale; }

  // Room a time text may take (designators have at most 7 characters).
  static constexpr size_t kTimeTextSize = 32;

  // Writes the time into out (kTimeTextSize bytes); with blank set, "*"
  // placeholders stand for the digits. A designator gets a blank before
  // it when spaceBeforeDesignator is set. The length.
  int FormatTimeText(int blank, int hour, int minute, int second, uint32_t microseconds, char* out,
                     int spaceBeforeDesignator) const;

 private:
  const LocaleSettings& m_locale;
  const uint32_t& m_formatHigh;
};

}  // namespace kes
