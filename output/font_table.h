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

// The chevron mark of a field in the character set of a font: the OEM
// codes 0xAE and 0xAF for an OEM entry (character set 255) and for the
// line-draw face of character set 2, else the ANSI codes 0xAB and 0xBB
// (also for an index outside the table).
int FieldLineDrawCode(const FontTable& fonts, int fontIndex, bool left);

}  // namespace kes
