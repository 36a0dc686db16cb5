#include "output/font_table.h"

#include <cstring>

#include "platform/bytes.h"

namespace kes {

size_t FontTable::append(const FontEntryValues& v) {
  size_t index = count();
  bytes_.resize(bytes_.size() + kFontEntrySize, 0);
  uint8_t* e = entry(index);
  storeU32(e + kFontRegularWeight, uint32_t(v.regularWeight));
  storeU32(e + kFontBoldWeight, uint32_t(v.boldWeight));
  storeU32(e + kFontItalicWeight, uint32_t(v.italicWeight));
  storeU32(e + kFontLfWeight, 400);
  e[kFontLfCharSet] = v.charSet;
  e[kFontLfPitchAndFamily] = v.pitchAndFamily;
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
    if (charSet == 255 || (charSet == 2 && isLineDrawFace(e))) return left ? 0xAE : 0xAF;
  }
  return left ? 0xAB : 0xBB;
}

}  // namespace kes
