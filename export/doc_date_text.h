/*
** KesDocDateText: the document's dates as text, by the report's date
** pictures (the long and the short picture of the locale settings). A
** picture is walked letter run by letter run: D day, M month, Y year in
** either case; text in single or double quotes is copied without the
** quotes; any other character is copied as it stands.
**
** CKesDoc derives from this class; it is never made on its own.
*/
#pragma once

#include <cstddef>

namespace kes {

class KesDocDateText {
 public:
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
};

}  // namespace kes
