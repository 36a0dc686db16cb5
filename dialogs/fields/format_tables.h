/*
** The number styles, date formats and time formats the format pages and
** the parameter picture dialogs offer, each one table in list order, and
** the samples the pages show of them.
*/
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kes {

class CKesDoc;
struct FieldRecord;

struct NumberStyle {
  uint32_t nameId;
  uint32_t code;
};
inline constexpr std::array<NumberStyle, 6> numberStyleTable = {{
    {60, 5}, {56, 1}, {57, 6}, {58, 7}, {55, 2}, {59, 4},
}};
inline constexpr int kStyleFixed = 0;
inline constexpr int kStyleScientific = 1;

// The list position of a style code; 0 (Fixed) for a code not listed.
int numberStyleIndex(uint32_t code);
// Integers 0 or more, decimals 0 to 15, at most 20 digits, not both 0.
bool isValidNumberFormat(int integers, int decimals);
struct NumberRanges {
  int intLow, intHigh, decLow, decHigh;
};
// Integers 1 to 1 for Scientific, 0 to 20 else; decimals 0 to 15.
NumberRanges NumberStyleRanges(int position);
// The picture of a number format (style list position, -1 as Fixed);
// empty when the numbers are no valid format.
std::string numberSample(CKesDoc& doc, int style, int integers, int decimals);

struct DateFormatEntry {
  std::string_view text;  // empty: the string numbered textId
  uint32_t textId;
  uint32_t code;
};
inline constexpr std::array<DateFormatEntry, 24> dateFormatTable = {{
    {"dd-mmm-yy", 0, 0x0001},   {"dd-mmm-yyyy", 0, 0x0011},  {"dd-mmm", 0, 0x0004},
    {"mmm-yy", 0, 0x0005},      {"mmm-yyyy", 0, 0x0015},     {"mmmm d, yyyy", 0, 0x0016},
    {"d mmmm yyyy", 0, 0x0017}, {"mmmm yyyy", 0, 0x0018},    {"mmmm d", 0, 0x0009},
    {"d mmmm", 0, 0x000A},      {"mm/dd/yy", 0, 0x1000},     {"mm/dd/yyyy", 0, 0x1010},
    {"dd/mm/yy", 0, 0x2000},    {"dd/mm/yyyy", 0, 0x2010},   {"dd.mm.yy", 0, 0x3000},
    {"dd.mm.yyyy", 0, 0x3010},  {"yy-mm-dd", 0, 0x4000},     {"yyyy-mm-dd", 0, 0x4010},
    {"mm/dd", 0, 0x5000},       {"dd/mm", 0, 0x6000},        {"dd.mm", 0, 0x7000},
    {"mm-dd", 0, 0x8000},       {{}, 89, 0x9000},            {{}, 90, 0xA000},
}};
// The alignment bits a date field keeps in its format word.
inline constexpr uint32_t kDateAlignBits = 0xF00;
// The position of a date code, bits 8 to 11 ignored; -1 when none matches
// (the pages show no entry; the dialogs take 0).
int dateFormatIndex(uint32_t code);
std::string dateFormatText(int position);
// Writes the date code of a list position into the field's format word;
// its alignment bits stay.
void writeDateCode(FieldRecord& field, int position);

inline constexpr std::array<uint32_t, 9> timeFormatTable = {2, 6, 3, 7, 0, 4, 1, 5, 0x8000};
inline constexpr int kTimeRegional = 8;
inline constexpr uint32_t kTimeCodeBits = 0x8007;
// The position of a time code; 8 (Regional Setting) when not listed.
int timeFormatIndex(uint32_t code);
// The list text of a time position: its picture, or "Regional Setting".
std::string timeFormatText(CKesDoc& doc, int position);

// Samples: a date code on a date, a time code on 8:15:30. Empty for a
// position out of range.
std::string dateSample(CKesDoc& doc, int position, int year, int month, int day);
std::string timeSample(CKesDoc& doc, int position);
// Today's date, local or in universal time.
void todayDate(bool universal, int& year, int& month, int& day);

}  // namespace kes
