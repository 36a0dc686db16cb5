/*
** Label stocks: the named page geometries of keslabels.ini's [Labels]
** section. A value is ten comma-separated fields: description, kind
** letter (U, L, A, P, M), label height and width, labels across and down,
** top-and-bottom margin, left-and-right margin (a Pin stock's form
** width), horizontal and vertical pitch. Sizes are inches in the file,
** millimetres for A4, and are kept in hundredths of an inch (hundredths
** of a centimetre for A4). A field that breaks the rules makes the whole
** stock unreadable; nothing is half read.
*/
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kes {

enum LabelKind : uint8_t { kLabelUser = 0, kLabelLetter = 1, kLabelA4 = 2, kLabelPin = 3, kLabelMini = 4 };

inline constexpr size_t kLabelNameMax = 15;
inline constexpr size_t kLabelDescriptionMax = 25;
// The longest value read of a stock.
inline constexpr size_t kLabelValueMax = 74;

struct LabelStock {
  std::string name;          // at most 15 characters
  std::string description;   // at most 25 characters
  uint8_t kind = kLabelUser;
  uint16_t labelHeight = 0, labelWidth = 0;
  int16_t across = 1, down = 1;
  uint16_t topBottomMargin = 0, leftRightMargin = 0;
  uint16_t horizontalPitch = 0, verticalPitch = 0;
};

// Parses one [Labels] value: true when every field is good.
bool ParseLabelStock(std::string_view name, std::string_view value, LabelStock& out);

}  // namespace kes
