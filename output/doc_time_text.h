/*
** KesDocTimeText: a time of day as text by the report's time settings
** (the WIN.INI [intl] values the document read): 12- or 24-hour clock,
** leading zero, seconds shown or not, the time separator and the AM and
** PM designators.
**
** CKesDoc derives from this class; it is never made on its own.
*/
#pragma once

#include <cstddef>
#include <cstdint>

namespace kes {

class KesDocTimeText {
 public:
  // Room a time text may take (designators have at most 7 characters).
  static constexpr size_t kTimeTextSize = 32;

  // Writes the time into out (kTimeTextSize bytes); with blank set, "*"
  // placeholders stand for the digits. A designator gets a blank before
  // it when spaceBeforeDesignator is set. The length.
  int FormatTimeText(int blank, int hour, int minute, int second, uint32_t microseconds, char* out,
                     int spaceBeforeDesignator) const;
};

}  // namespace kes
