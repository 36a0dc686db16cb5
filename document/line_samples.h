/*
** What the line and box dialogs and the owner-drawn samples share: the
** controls the samples read (the thickness, colour, pattern, pattern
** colour and style lists), the thickness table with each thickness's
** sample inset, and the entry heights. The drawing itself is CKesDoc's
** (document/colour_samples.cpp).
*/
#pragma once

#include <cstdint>

namespace kes {

enum : int {
  kIdThicknessList = 200,
  kIdBorderColourList = 201,
  kIdSideLeft = 202,
  kIdSideRight = 203,
  kIdSideTop = 204,
  kIdSideBottom = 205,
  kIdPatternList = 206,
  kIdForegroundList = 207,
  kIdBackgroundList = 208,
  kIdLineStyleList = 209,
};

struct ThicknessEntry {
  int thickness;  // pixels
  int inset;      // the sample bar's inset from the entry's top and bottom
};
inline constexpr ThicknessEntry thicknessTable[5] = {{1, -7}, {2, -6}, {4, -5}, {6, -4}, {8, -3}};

// The box pattern each entry of the pattern list stands for: none, the
// six hatch styles, the six shades.
inline constexpr int patternOfEntry[13] = {255, 3, 4, 5, 2, 0, 1, 100, 101, 102, 103, 104, 105};

inline constexpr int kSampleEntryHeight = 14;

}  // namespace kes
