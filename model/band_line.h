/*
** Band lines: a report's layout is a vertical sequence of lines, each of
** one band kind, kept by the document in one table of 257 records in band
** order. Lines 0-255 are usable; record 256 always has kind 255 so that a
** scan meets an end marker.
*/
#pragma once

#include <cstdint>

namespace kes {

enum BandKind : uint8_t {
  kBandTitle = 5,
  kBandPageHeader = 10,
  kBandGroupHeader1 = 20,   // 20..27: group headers of levels 1..8
  kBandRecord = 60,
  kBandGroupFooter1 = 70,   // 70..77: group footers of levels 1..8
  kBandSummary = 110,
  kBandPageFooter = 120,
  kBandEnd = 255,
};

inline bool isGroupHeaderKind(int k) { return k >= 20 && k <= 27; }
inline bool isGroupFooterKind(int k) { return k >= 70 && k <= 77; }

// A band line's flag while it is selected in the band-name pane.
inline constexpr uint8_t kBandLineSelected = 0x04;

struct BandLine {
  uint8_t kind = kBandEnd;
  int32_t conditionField = -1;
  uint8_t flags = 0;        // 0x04 selected in the band-name pane, 0x10 editor flag
  uint8_t options = 0;
  uint8_t editorByte = 0;
  uint8_t heightMode = 0;   // 0 Automatic, 1 Freeform in 1/720 inch, 2 Freeform in the report's measure
  int32_t height = 0;       // stored height, in the unit of the height mode
  // Layout geometry, recomputed from the items' fonts: the height in
  // pixels, the baseline and the last pixel row of the line. Stored item
  // positions are offsets above the bottom.
  int32_t pixelHeight = 0, baseline = 0, bottom = 0;
  // The line's first pixel row.
  int32_t topRow() const { return bottom - pixelHeight + 1; }
};

// A band line taken out of the table (cut, copied or deleted) with the
// table position it had then.
struct HeldBandLine {
  BandLine line;
  int32_t former = 0;
};

inline constexpr int kBandLineRecords = 257;
inline constexpr int kMaxBandLines = 256;

// Unit conversions. Both answer the value and, where the conversion ends
// in a division, its remainder.
struct UnitResult {
  uint32_t value;
  uint32_t remainder;
};

enum PitchUnit { kUnitChars = 0, kUnitHundredthsInch = 1, kUnitTenthsMm = 2 };
enum LineUnit {
  kLineHundredthsInch = 0,
  kLineLines = 1,
  kLineTenthsMm = 2,
  kLineTwips720 = 10,
};
enum PaperUnit { kPaperLetter = 3, kPaperLegal = 4, kPaperExecutive = 5, kPaperA4 = 6 };

UnitResult ConvertUnitsAtPitch(uint16_t value, int target, int source, int pitch, bool height);
UnitResult ConvertUnits(uint16_t value, int target, int source, bool width);

}  // namespace kes
