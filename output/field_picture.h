/*
** Field pictures: the sample text that stands for a field on the layout
** and in a test-pattern run, built from the field's type, width, decimals
** and format words by the report's settings: nines with the decimal and
** thousands separators for numbers ("xE+xx" when exponential), the
** currency text and the negative style of the locale, letters for dates
** and times, a row of x (m for memos, ? for logicals) for text with its
** alignment mark in front.
**
** KesDocPictures is a plain object over what the pictures read besides
** the field: the locale record, the document's time flags word, the
** report's fill character and the printer's font table (a blank shows as
** the fill character, or as 250 in the line-draw face). The document
** makes one whenever it needs a picture, so every picture follows the
** settings of that moment.
**
** The date layouts by date format code are one table (ComposeDateText);
** the value formatting of the report run composes its dates with it too.
*/
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "expr/locale_settings.h"
#include "model/field_record.h"
#include "output/font_table.h"

namespace kes {

// Format codes of a numeric field (the low four bits of its format word).
enum NumericFormatCode : uint32_t {
  kNumExponential = 1,
  kNumGeneral = 2,
  kNumPercent = 4,
  kNumFixed = 5,
  kNumCurrency = 6,
  kNumComma = 7,
};
inline constexpr uint32_t kNumCodeMask = 0x000F;
inline constexpr uint32_t kNumLeadingZeros = 0x0100;   // with Fixed only

// Date and datetime format words: the code, the four-digit year, the
// alignment (0x200 centred, 0x300 right, else left).
inline constexpr uint32_t kDateCodeMask = 0xF00F;
inline constexpr uint32_t kDateFourDigitYear = 0x00F0;
inline constexpr uint32_t kDateAlignMask = 0x0F00;
inline constexpr uint32_t kDateCodeLongPicture = 0x9000;   // the locale's long date
inline constexpr uint32_t kDateCodeShortPicture = 0xA000;  // the locale's short date

// Second format word of times and datetimes: the field's own time flags,
// the parts a datetime shows, the locale's time form.
inline constexpr uint32_t kTimeSeconds = 0x1;
inline constexpr uint32_t kTime24Hour = 0x2;
inline constexpr uint32_t kTimeLeadingZero = 0x4;
inline constexpr uint32_t kTimeOwnFlags = 0x7;
inline constexpr uint32_t kShowDatePart = 0x10;
inline constexpr uint32_t kShowTimePart = 0x20;
inline constexpr uint32_t kTimeByLocale = 0x8000;

// Joins the month, day and year texts by the layout of a date format code
// (bits 4 to 11 ignored) into out; the length. A code without a layout
// (0, 2, 3 and any code not in the table) leaves out as it is and gives 0.
int ComposeDateText(std::string_view month, std::string_view day, std::string_view year,
                    std::string& out, uint32_t code);

// Inserts the thousands separator every three digits left of the decimal
// separator (of the end of the text when it has none); what stands before
// the first digit (a sign, a parenthesis, a currency) is passed over.
void insertThousands(std::string& text, char decimal, char thousand);

class KesDocPictures {
 public:
  KesDocPictures(const LocaleSettings& locale, uint32_t timeFlags, uint8_t fill, const FontTable& fonts)
      : m_locale(locale), m_timeFlags(timeFlags), m_fill(fill), m_fonts(fonts) {}

  // Writes the field's picture into out and returns its length. With a
  // suffix the trailing part of a number (the "%", a currency text after
  // the number, the closing parenthesis or trailing minus of the negative
  // style) goes there instead, so that digits line up. A time or datetime
  // field takes the picture's length as its width; a datetime that shows
  // neither part is set to show both.
  int BuildFieldPicture(FieldRecord& field, std::string& out, std::string* suffix) const;
  int BuildFieldPictureText(FieldRecord& field, std::string& out) const {
    return BuildFieldPicture(field, out, nullptr);
  }

  // "9" x (width - decimals), then the decimal separator and "9" x decimals.
  std::string BuildNumericPicture(int width, int decimals) const;
  // The picture of a date format word, of the field's own time flags, of
  // the locale's time form; blanks shown in the font entry's way.
  int BuildDatePictureText(uint32_t format, std::string& out, int fontIndex) const;
  int BuildTimePictureText(uint32_t flags, std::string& out, int fontIndex) const;
  int BuildIntlTimePictureText(std::string& out, int fontIndex) const;

  // The character that shows a blank in a picture: 250 in the line-draw
  // face, else the report's fill character.
  uint8_t GetTemplateFillChar(int fontIndex) const;
  // Appends c, a blank becoming that character.
  void AppendTemplateChar(std::string& text, char c, int fontIndex) const;

 private:
  void numericPicture(const FieldRecord& field, std::string& out, std::string* suffix) const;
  void textPicture(const FieldRecord& field, std::string& out) const;

  const LocaleSettings& m_locale;
  uint32_t m_timeFlags;
  uint8_t m_fill;
  const FontTable& m_fonts;
};

}  // namespace kes
