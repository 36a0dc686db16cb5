/*
** KesDocDateText: the document's dates as text, by the report's date
** pictures (the long and the short picture of the locale settings). A
** picture is walked letter run by letter run: D day, M month, Y year in
** either case; text in single or double quotes is copied without the
** quotes; any other character is copied as it stands.
**
** A plain object over the locale record of whoever owns it (the
** document); it keeps a reference to that record and reads it at every
** call, so later changes of the settings are seen.
*/
#pragma once

#include <cstddef>

#include "expr/locale_settings.h"

namespace kes {

class KesDocDateText {
 public:
  explicit KesDocDateText(const LocaleSettings& locale) : m_locale(locale) {}

  // Room a date text may take: a picture of 80 characters, each run of
  // three letters a name of up to nine characters.
  static constexpr size_t kDateTextSize = 256;

  // Writes the date (month 255: a null date, "*" in every part) into out
  // (kDateTextSize bytes) by the long or the short picture; years have
  // four digits when forced or written with four letters. The length.
  int FormatDateByPicture(int month, int day, int year, bool longPicture, char* out,
                          bool fourDigitYears) const;
  // The same without forcing four-digit years.
  int FormatDate(int month, int day, int year, bool longPicture, char* out) const;

 private:
  const LocaleSettings& m_locale;
};

}  // namespace kes
