/*
** The document's font table as the output driver reads it: an array of
** 95-byte entries, one per printer face, sorted by face name. The entry
** layout is shared with the drivers and fixed:
**
**   0  regular weight (400, or 0 when the face has no regular style)
**   4  bold weight (700, or the weight of its heaviest variant)
**   8  italic weight (non-zero allows italic)
**  12  LOGFONT of the face's first variant (60 bytes); the face name
**      (32 bytes, zero-terminated) therefore lies at 40, the pitch and
**      family byte at 39 and the character set at 35
**  72  number of listed point sizes (0-19), 73 flags (0x01 printer
**      device font, 0x02 TrueType), 75 the listed sizes (19 bytes)
**
** The table crosses to drivers by a handle id (class FontTable).
*/
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kes {

inline constexpr size_t kFontEntrySize = 95;

enum FontEntryField : uint8_t {
  kFontRegularWeight = 0,
  kFontBoldWeight = 4,
  kFontItalicWeight = 8,
  kFontLogFont = 12,
  kFontLfHeight = 12,
  kFontLfWeight = 28,
  kFontLfCharSet = 35,
  kFontLfPitchAndFamily = 39,
  kFontFaceName = 40,
  kFontSizeCount = 72,
  kFontFlags = 73,
  kFontSizes = 75,
};

inline constexpr uint8_t kFontDeviceFlag = 0x01;
inline constexpr uint8_t kFontTrueTypeFlag = 0x02;
inline constexpr size_t kFontFaceSize = 32;
inline constexpr size_t kFontMaxSizes = 19;

// Style bits of items and escapes.
inline constexpr int kStyleBold = 0x01;
inline constexpr int kStyleItalic = 0x02;
inline constexpr int kStyleUnderline = 0x04;
inline constexpr int kStyleStrikeOut = 0x08;

// What one entry holds, for building it.
struct FontEntryValues {
  std::string_view face;
  int32_t regularWeight = 400;
  int32_t boldWeight = 700;
  int32_t italicWeight = 400;
  uint8_t charSet = 0;
  uint8_t pitchAndFamily = 0;
  uint8_t flags = kFontTrueTypeFlag;
};

class FontTable {
 public:
  size_t count() const { return bytes_.size() / kFontEntrySize; }
  const uint8_t* entry(size_t index) const {
    return index < count() ? bytes_.data() + index * kFontEntrySize : nullptr;
  }
  uint8_t* entry(size_t index) { return index < count() ? bytes_.data() + index * kFontEntrySize : nullptr; }
  // Appends a zeroed entry filled with the values; returns its index.
  size_t append(const FontEntryValues& v);
  void clear() { bytes_.clear(); }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Reading an entry (entry may be null: empty face, zero weights).
std::string_view fontEntryFace(const uint8_t* entry);
int32_t fontEntryWeight(const uint8_t* entry, FontEntryField which);

// The printer's line-draw face: text in it is in the OEM character set.
inline constexpr std::string_view kLineDrawFace = "Courier-LD";
bool isLineDrawFace(const uint8_t* entry);

// Font types of the printer's enumeration.
enum : uint8_t { kRasterFontType = 0x01, kDeviceFontType = 0x02, kTrueTypeFontType = 0x04 };

// One variant (weight and slant) of a printer face as enumerated.
struct PrinterFontVariant {
  int32_t height = 0;           // cell height in printer pixels
  int32_t internalLeading = 0;
  int32_t weight = 400;
  bool italic = false;
  uint8_t charSet = 0;
  uint8_t outPrecision = 0, clipPrecision = 0, quality = 0;
  uint8_t pitchAndFamily = 0;
};

// A face family of the printer as enumerated: a face may come more than
// once (one family per character set). The variants of a face are those
// of every family of that name, in order.
struct PrinterFontFamily {
  std::string face;
  uint8_t fontType = kTrueTypeFontType;
  std::vector<PrinterFontVariant> variants;
};

// Fills the table with one entry per face of the families (screen raster
// faces skipped), weights, flags and listed raster point sizes from their
// variants, then sorts it by face. verticalResolution is the printer's
// pixels per inch.
void BuildFontTable(FontTable& table, const std::vector<PrinterFontFamily>& families, int verticalResolution);
// Shell sort of the entries by face name, compared without case.
void SortFontTable(FontTable& table);
// Index of the entry with the face (compared without case), or -1.
int FindFontIndex(const FontTable& table, std::string_view face);
// Index of the first printer device font, 0 when none.
int FindFirstDeviceFont(const FontTable& table);
// The size (1/720 inch) nearest to size that the entry offers: any size
// for a face listing no sizes, else the nearest listed point size (a tie
// goes to the smaller). Without entries, or for size 0, defaultSize (120
// when that is 0).
int NearestFontSize(const FontTable& table, int index, int size, int defaultSize);

// The chevron mark of a field in the character set of a font: the OEM
// codes 0xAE and 0xAF for an OEM entry (character set 255) and for the
// line-draw face of character set 2, else the ANSI codes 0xAB and 0xBB
// (also for an index outside the table).
int FieldLineDrawCode(const FontTable& fonts, int fontIndex, bool left);

}  // namespace kes
