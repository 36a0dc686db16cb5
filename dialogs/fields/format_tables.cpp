/*
 * Translates between the format codes kept in fields and the list positions shown to the user, and
 * builds sample texts for them. The index functions search the header's tables for a code, while
 * the text and sample functions look a position up and format it. Most of the formatting is left
 * to the document's own picture, date and time code, so samples follow the same rules. The text
 * and sample functions for dates and times answer a position outside the table with an empty
 * string, but writeDateCode indexes directly and needs a valid one.
 */
#include "dialogs/fields/format_tables.h"

#include <cstdio>
#include <ctime>

#include "document/kes_doc.h"
#include "expr/app_expr.h"
#include "output/field_picture.h"
#include "output/value_format.h"
#include "resources/strings.h"

namespace kes {

int numberStyleIndex(uint32_t code) {
  for (size_t i = 0; i < numberStyleTable.size(); ++i)
    if (numberStyleTable[i].code == code) return int(i);
  return kStyleFixed;
}

bool isValidNumberFormat(int integers, int decimals) {
  // The digit limit is on the sum: 18 and 2 pass with 20 digits, 19 and 2 fail with 21.
  return integers >= 0 && decimals >= 0 && decimals <= 15 && integers + decimals <= 20 &&
         integers + decimals > 0;
}

NumberRanges NumberStyleRanges(int position) {
  if (position == kStyleScientific) return {1, 1, 0, 15};
  return {0, 20, 0, 15};
}

std::string numberSample(CKesDoc& doc, int style, int integers, int decimals) {
  if (!isValidNumberFormat(integers, decimals)) return {};
  // A temporary numeric field carries the format, so the sample comes from the same routine that
  // builds a field's picture.
  FieldRecord sample;
  sample.kind = kKindNumeric;
  sample.width = integers + decimals;
  sample.decimals = uint8_t(decimals);
  sample.format = numberStyleTable[size_t(style < 0 || style >= int(numberStyleTable.size()) ? kStyleFixed : style)].code;
  std::string text;
  doc.BuildFieldPictureText(&sample, text);
  return text;
}

void writeDateCode(FieldRecord& field, int position) {
  // With position 5 (code 0x0016), a format of 0x0311 becomes 0x0316: the 0x300 stays and the rest
  // is replaced.
  field.format = (dateFormatTable[size_t(position)].code & ~kDateAlignBits) | (field.format & kDateAlignBits);
}

int dateFormatIndex(uint32_t code) {
  code &= ~kDateAlignBits;
  // Bits above the low 16 are ignored as well, so 0x0316 is compared as 0x0016 and gives position
  // 5.
  for (size_t i = 0; i < dateFormatTable.size(); ++i)
    if ((dateFormatTable[i].code & ~kDateAlignBits) == (code & 0xFFFF)) return int(i);
  return -1;
}

std::string dateFormatText(int position) {
  if (position < 0 || size_t(position) >= dateFormatTable.size()) return {};
  const DateFormatEntry& e = dateFormatTable[size_t(position)];
  return std::string(e.textId ? resourceString(e.textId) : e.text);
}

int timeFormatIndex(uint32_t code) {
  for (size_t i = 0; i < timeFormatTable.size(); ++i)
    if (timeFormatTable[i] == code) return int(i);
  return kTimeRegional;
}

std::string timeFormatText(CKesDoc& doc, int position) {
  if (position < 0 || size_t(position) >= timeFormatTable.size()) return {};
  if (position == kTimeRegional) return std::string(resourceString(2159));
  std::string out;
  doc.Pictures().BuildTimePictureText(timeFormatTable[size_t(position)], out, -1);
  return out;
}

std::string dateSample(CKesDoc& doc, int position, int year, int month, int day) {
  if (position < 0 || size_t(position) >= dateFormatTable.size()) return {};
  const uint32_t code = dateFormatTable[size_t(position)].code;
  if (code == 0x9000 || code == 0xA000) {
    char buffer[KesDocDateText::kDateTextSize] = {};
    doc.m_dateText.FormatDate(month, day, year, code == 0x9000, buffer);
    return buffer;
  }
  // Removes the year-length bits, leaving the layout: 0x1010 becomes 0x1000. Layouts 6 to 10 take
  // the full month name and an unpadded day, 0x1000 to 0x8000 take two-digit numbers, and the
  // others take the short month name.
  const uint32_t m = code & ~0xFF0u;
  char dayText[8], yearText[8], monthText[8];
  std::string monthName;
  if (m >= 6 && m <= 10) {
    std::snprintf(dayText, sizeof dayText, "%d", day);
    monthName = std::string(KesAppExpr::MonthName(month));
  } else if (m >= 0x1000 && m <= 0x8000) {
    std::snprintf(dayText, sizeof dayText, "%02d", day);
    std::snprintf(monthText, sizeof monthText, "%02d", month);
    monthName = monthText;
  } else {
    std::snprintf(dayText, sizeof dayText, "%02d", day);
    monthName = std::string(KesAppExpr::ShortMonthName(month));
  }
  // Code 0x0011 shows 2005 as "2005", code 0x0001 shows it as "05".
  if (code & 0xF0) std::snprintf(yearText, sizeof yearText, "%04d", year);
  else std::snprintf(yearText, sizeof yearText, "%02d", year % 100);
  std::string out;
  ComposeDateText(monthName, dayText, yearText, out, m);
  return out;
}

std::string timeSample(CKesDoc& doc, int position) {
  if (position < 0 || size_t(position) >= timeFormatTable.size()) return {};
  char buffer[KesDocTimeText::kTimeTextSize] = {};
  if (position == kTimeRegional) doc.m_timeText.FormatTimeText(0, 8, 15, 30, 0, buffer, 1);
  else FormatTimeOfDay(false, 8, 15, 30, timeFormatTable[size_t(position)], buffer);
  // The printed form pads a one-digit hour to the field's width.
  std::string text(buffer);
  // A text of blanks alone is left as it is; passing npos on as the count would erase it.
  text.erase(0, text.find_first_not_of(' ') == std::string::npos ? 0 : text.find_first_not_of(' '));
  return text;
}

void todayDate(bool universal, int& year, int& month, int& day) {
  if (!universal) {
    DateRecord d;
    KesAppExpr::GetToday(&d);
    year = d.year, month = d.month, day = d.day;
    return;
  }
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  gmtime_r(&now, &t);
  // tm_year counts from 1900 and tm_mon from 0.
  year = t.tm_year + 1900, month = t.tm_mon + 1, day = t.tm_mday;
}

}  // namespace kes
