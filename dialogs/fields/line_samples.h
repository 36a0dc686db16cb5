/*
** What the line and box dialogs and the owner-drawn samples share: the
** controls the samples read (the thickness, colour, pattern, pattern
** colour and style lists), the thickness table with each thickness's
** sample inset, the entry heights, and the owner drawing of the colour
** lists' entries and of the samples (colour_samples.cpp).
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

class Dialog;
struct DrawItemInfo;

// Owner-drawn entries of colour lists (their entries carry colour
// indexes) and the thickness, style and pattern samples of the line and
// box dialogs, which read the dialog's lists.
int MeasureColorItem();
void DrawColorItem(DrawItemInfo& draw, bool withNone);
void DrawColorItemFocus(DrawItemInfo& draw);
void DrawSampleFocus(DrawItemInfo& draw);
void DrawThicknessSample(const Dialog& dlg, DrawItemInfo& draw);
void DrawLineStyleSample(const Dialog& dlg, DrawItemInfo& draw);
void DrawPatternSample(const Dialog& dlg, DrawItemInfo& draw);
void SetBoxSideFlag(const Dialog& dlg, int checkBox, uint16_t bit, uint16_t& flags);

}  // namespace kes
