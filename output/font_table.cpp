/*
 * Keeps the printer's fonts as fixed-size byte records and answers lookups by face, device flag
 * and size. BuildFontTable first appends a blank entry for each printable family, then folds the
 * family's variants into its weights, flags and sizes, and sorts by face name last. Sorting moves
 * whole entries, so an index is good only until the table is built or sorted again.
 */
#include "output/font_table.h"

#include <algorithm>
#include <cstring>

#include "platform/bytes.h"
#include "platform/char_case.h"
#include "platform/helpers.h"

namespace kes {

size_t FontTable::append(const FontEntryValues& v) {
  size_t index = count();
  bytes_.resize(bytes_.size() + kFontEntrySize, 0);
  // Fetched after the resize, which can move the bytes; entry pointers taken before an append must
  // not be used after it.
  uint8_t* e = entry(index);
  storeU32(e + kFontRegularWeight, uint32_t(v.regularWeight));
  storeU32(e + kFontBoldWeight, uint32_t(v.boldWeight));
  storeU32(e + kFontItalicWeight, uint32_t(v.italicWeight));
  storeU32(e + kFontLfWeight, 400);
  e[kFontLfCharSet] = v.charSet;
  e[kFontLfPitchAndFamily] = v.pitchAndFamily;
  // Copies at most kFontFaceSize - 1 bytes over the zeros of the new entry, so a longer name is
  // cut and still ends in a zero.
  std::memcpy(e + kFontFaceName, v.face.data(), std::min(v.face.size(), kFontFaceSize - 1));
  e[kFontFlags] = v.flags;
  return index;
}

std::string_view fontEntryFace(const uint8_t* entry) {
  if (!entry) return {};
  const char* p = reinterpret_cast<const char*>(entry + kFontFaceName);
  return std::string_view(p, strnlen(p, kFontFaceSize));
}

int32_t fontEntryWeight(const uint8_t* entry, FontEntryField which) {
  return entry ? int32_t(loadU32(entry + which)) : 0;
}

bool isLineDrawFace(const uint8_t* entry) { return entry && fontEntryFace(entry) == kLineDrawFace; }

int FieldLineDrawCode(const FontTable& fonts, int fontIndex, bool left) {
  const uint8_t* e = fontIndex >= 0 ? fonts.entry(size_t(fontIndex)) : nullptr;
  if (e) {
    uint8_t charSet = e[kFontLfCharSet];
    // Character set 2 counts only together with the line-draw face. No entry, or a negative index,
    // takes the second pair of codes.
    if (charSet == 255 || (charSet == 2 && isLineDrawFace(e))) return left ? 0xAE : 0xAF;
  }
  return left ? 0xAB : 0xBB;
}

namespace {

bool entryHasSize(const uint8_t* e, uint8_t points) {
  const int n = std::min<int>(e[kFontSizeCount], int(kFontMaxSizes));
  for (int i = 0; i < n; ++i)
    if (e[kFontSizes + i] == points) return true;
  return false;
}

// One variant of the face of entry e; false stops the face's enumeration.
bool addFaceVariant(uint8_t* e, const PrinterFontVariant& v, uint8_t fontType, bool first, int resolution) {
  // Only a face's first variant resets the entry and sets the default weights of 700 for bold and
  // 400 for italic; later ones add to it.
  if (first) {
    storeU32(e + kFontBoldWeight, 700);
    storeU32(e + kFontItalicWeight, 400);
    e[kFontFlags] = 0;
    e[kFontSizeCount] = 0;
    storeU32(e + kFontLfHeight, uint32_t(v.height));
    std::memset(e + kFontLogFont + 4, 0, 12);  // width, escapement, orientation
    storeU32(e + kFontLfWeight, 400);
    std::memset(e + kFontLogFont + 20, 0, 4);  // italic, underline, strikeout, character set
    e[kFontLogFont + 24] = v.outPrecision;
    e[kFontLogFont + 25] = v.clipPrecision;
    e[kFontLogFont + 26] = v.quality;
    e[kFontLfPitchAndFamily] = v.pitchAndFamily;
    if (fontType & kDeviceFontType) e[kFontFlags] |= kFontDeviceFlag;
    if (fontType & kTrueTypeFontType) e[kFontFlags] |= kFontTrueTypeFlag;
  }
  // Character height without its leading, in points: height 46, leading 4 and resolution 300 give
  // 42 * 72 / 300 = 10.
  const int points = resolution > 0 ? (v.height - v.internalLeading) * 72 / resolution : 0;
  if (fontType & kRasterFontType) {
    const uint8_t low = uint8_t(points);
    if (first || !entryHasSize(e, low)) {
      // A full size list ends the face, so the weights of this and later variants are not taken
      // in.
      if (e[kFontSizeCount] >= kFontMaxSizes) return false;
      e[kFontSizes + e[kFontSizeCount]] = low;
      ++e[kFontSizeCount];
    }
  }
  // 500 is stored as 400, and a weight below 400 changes neither the regular nor the bold one. An
  // italic variant of 700 sets both the bold and the italic weight.
  if (v.weight == 400 || v.weight == 500) storeU32(e + kFontRegularWeight, 400);
  if (v.weight > 500) storeU32(e + kFontBoldWeight, uint32_t(v.weight));
  if (v.italic) storeU32(e + kFontItalicWeight, uint32_t(v.weight));
  return true;
}

}  // namespace

void BuildFontTable(FontTable& table, const std::vector<PrinterFontFamily>& families, int verticalResolution) {
  table.clear();
  for (const PrinterFontFamily& f : families) {
    // Screen raster faces cannot print.
    if ((f.fontType & kRasterFontType) && !(f.fontType & kDeviceFontType)) continue;
    // Families that share a plain name get one entry, the first one's face naming it.
    if (FindFontIndex(table, f.face) >= 0) continue;
    table.append(FontEntryValues{f.face, 0, 0, 0, 0, 0, 0});
  }
  for (size_t i = 0; i < table.count(); ++i) {
    uint8_t* e = table.entry(i);
    const std::string face(fontEntryFace(e));
    bool first = true, goOn = true;
    for (const PrinterFontFamily& f : families) {
      if (!equalNoCaseAscii(f.face, face)) continue;
      for (const PrinterFontVariant& v : f.variants) {
        if (!(goOn = addFaceVariant(e, v, f.fontType, first, verticalResolution))) break;
        first = false;
      }
      if (!goOn) break;
    }
  }
  if (table.count()) SortFontTable(table);
}

// A Shell sort with halving gaps, 2 and then 1 for five entries. The counters are signed because j
// drops below zero to end the inner loop.
void SortFontTable(FontTable& table) {
  const long n = long(table.count());
  uint8_t held[kFontEntrySize];
  auto faceAt = [&](long i) { return fontEntryFace(table.entry(size_t(i))); };
  for (long gap = n / 2; gap > 0; gap /= 2) {
    for (long i = gap; i < n; ++i) {
      for (long j = i - gap; j >= 0 && compareNoCaseAscii(faceAt(j), faceAt(j + gap)) > 0; j -= gap) {
        std::memcpy(held, table.entry(size_t(j)), kFontEntrySize);
        std::memcpy(table.entry(size_t(j)), table.entry(size_t(j + gap)), kFontEntrySize);
        std::memcpy(table.entry(size_t(j + gap)), held, kFontEntrySize);
      }
    }
  }
}

int FindFontIndex(const FontTable& table, std::string_view face) {
  const std::string_view family = plainFontFamily(face);
  for (size_t i = 0; i < table.count(); ++i)
    if (equalNoCaseAscii(plainFontFamily(fontEntryFace(table.entry(i))), family)) return int(i);
  return -1;
}

int FindFirstDeviceFont(const FontTable& table) {
  for (size_t i = 0; i < table.count(); ++i)
    if (table.entry(i)[kFontFlags] & kFontDeviceFlag) return int(i);
  // Also the answer when no entry is a device font or the table is empty, so check the count
  // before using it as an index.
  return 0;
}

int NearestFontSize(const FontTable& table, int index, int size, int defaultSize) {
  const uint8_t* e = index >= 0 ? table.entry(size_t(index)) : nullptr;
  if (table.count() == 0 || size == 0) return defaultSize ? defaultSize : 120;
  if (!e) return size;
  const int n = std::min<int>(e[kFontSizeCount], int(kFontMaxSizes));
  // An entry without listed sizes takes the wanted size as it is.
  if (n == 0) return size;
  // Sizes come in tenths of a point and the tenths are dropped: 105 matches a listed 10 and gives
  // 100.
  const int points = size / 10;
  int below = -1, above = -1;
  for (int i = 0; i < n; ++i) {
    const int s = e[kFontSizes + i];
    if (s == points) return s * 10;
    if (s < points && s > below) below = s;
    if (s > points && (above < 0 || s < above)) above = s;
  }
  // With at least one size listed and no exact match, below or above is set, so neither return can
  // pass on -1.
  if (below < 0) return above * 10;
  if (above < 0) return below * 10;
  // A tie goes to the smaller size: 110 between 10 and 12 gives 100.
  return (points - below <= above - points ? below : above) * 10;
}

}  // namespace kes
