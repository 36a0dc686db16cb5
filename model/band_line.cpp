// Unit conversions of the band-line table (see band_line.h).
#include "model/band_line.h"

#include <algorithm>

namespace kes {

namespace {

// Page size of one paper in three units. The Lines and Rest pairs are the quotient and remainder
// of (hundredths of an inch * 6 + 50) / 100, so they must change together with the inch figures:
// A4's width gives 830 * 6 + 50 = 5030, hence 50 and 30.
struct Paper {
  uint32_t widthInch, heightInch;  // hundredths of an inch
  uint32_t widthMm, heightMm;      // tenths of a millimetre
  uint32_t widthLines, widthRest, heightLines, heightRest;
};

constexpr Paper kPapers[4] = {
    {850, 1100, 2159, 2794, 51, 50, 66, 50},  // Letter
    {850, 1400, 2159, 3556, 51, 50, 84, 50},  // Legal
    {725, 1050, 1840, 2670, 44, 0, 63, 50},   // Executive
    {830, 1170, 2100, 2970, 50, 30, 70, 70},  // A4
};

// Codes 3 to 6 index the table in its row order; other codes give null, which callers use as the
// test for a paper code.
const Paper* paper(int code) { return code >= 3 && code <= 6 ? &kPapers[code - 3] : nullptr; }

}  // namespace

// The last flag picks the height here, but the width in ConvertUnits.
UnitResult ConvertUnitsAtPitch(uint16_t value, int target, int source, int pitch, bool height) {
  uint32_t v = value;
  if (target == source) return {v, 0};
  // Characters per hundred inches; a pitch of 0 counts as 10.
  uint32_t P = uint32_t(pitch == 0 ? 10 : pitch) * 100;
  uint32_t g = (v * 3937 + 5000) / 10000;
  // Adding half the divisor rounds to nearest, so the remainder includes that half: 850 at pitch
  // 10 gives 855000 / 10000, 85 with remainder 5000.
  if (target == 0 && source == 1) return {(P * v + 5000) / 10000, (P * v + 5000) % 10000};
  if (target == 0 && source == 2) return {P * g / 10000, P * g % 10000};
  if (target == 1 && source == 0) return {(v * 10000 + P / 2) / P, (v * 10000 + P / 2) % P};
  if (target == 1 && source == 2) return {g, 0};
  if (target == 1 && paper(source)) {
    const Paper* p = paper(source);
    return {height ? p->heightInch : p->widthInch, 0};
  }
  if (target == 2 && source == 0) {
    // Rounds to whole hundredths of an inch first, then truncates: 80 characters at pitch 10 give
    // 800, then 2032.
    uint32_t inch = (v * 10000 + P / 2) / P;
    return {inch * 10000 / 3937, inch * 10000 % 3937};
  }
  if (target == 2 && source == 1) return {(v * 10000 + 1968) / 3937, (v * 10000 + 1968) % 3937};
  if (target == 2 && paper(source)) {
    const Paper* p = paper(source);
    return {height ? p->heightMm : p->widthMm, 0};
  }
  return {v, 0};
}

UnitResult ConvertUnits(uint16_t value, int target, int source, bool width) {
  uint32_t v = value;
  if (target == source) return {v, 0};
  uint32_t g = (v * 3937 + 5000) / 10000;
  // Six lines to the inch, rounded: 66 lines give 6603 / 6 = 1100.
  uint32_t m = (v * 100 + 3) / 6;
  // A paper target ignores the value and answers that paper's size in hundredths of an inch.
  if (paper(target)) {
    const Paper* p = paper(target);
    return {width ? p->widthInch : p->heightInch, 0};
  }
  switch (target) {
    case 0:
      if (source == 1) return {std::min<uint32_t>(m, 65535), (v * 100 + 3) % 6};
      if (source == 2) return {g, 0};
      if (paper(source)) return {width ? paper(source)->widthInch : paper(source)->heightInch, 0};
      if (source == 10) return {(v * 10 + 36) / 72, (v * 10 + 36) % 72};
      break;
    case 1:
      if (source == 0) return {(v * 6 + 50) / 100, (v * 6 + 50) % 100};
      if (source == 2) return {(g * 6 + 50) / 100, (g * 6 + 50) % 100};
      if (const Paper* p = paper(source))
        return width ? UnitResult{p->widthLines, p->widthRest} : UnitResult{p->heightLines, p->heightRest};
      break;
    case 2:
      if (source == 0) return {(v * 10000 + 1968) / 3937, (v * 10000 + 1968) % 3937};
      if (source == 1) return {m * 10000 / 3937, m * 10000 % 3937};
      if (paper(source)) return {width ? paper(source)->widthMm : paper(source)->heightMm, 0};
      if (source == 10) {
        uint32_t n = (v * 10 / 72) * 10000 + 1968;
        return {n / 3937, n % 3937};
      }
      break;
    case 10:
      // The value is capped at 16 bits, but the remainder is that of the uncapped division.
      if (source == 0) return {std::min<uint32_t>(v * 72 / 10, 65535), (v * 72) % 10};
      if (source == 2) return {std::min<uint32_t>(g * 72 / 10, 65535), (g * 72) % 10};
      break;
    default: break;
  }
  // Pairs without a rule, such as lines to 1/720 inch, return the value unchanged.
  return {v, 0};
}

}  // namespace kes
