#include "output/font_table.h"

#include <cstring>

#include "platform/bytes.h"

namespace kes {

size_t FontTable::append(const FontEntrySpec& spec) {
  size_t index = count();
  bytes_.resize(bytes_.size() + kFontEntrySize, 0);
  uint8_t* e = entry(index);
  storeU32(e + kFontRegularWeight, uint32_t(spec.regularWeight));
  storeU32(e + kFontBoldWeight, uint32_t(spec.boldWeight));
  storeU32(e + kFontItalicWeight, uint32_t(spec.italicWeight));
  storeU32(e + kFontLfWeight, 400);
  e[kFontLfCharSet] = spec.charSet;
  e[kFontLfPitchAndFamily] = spec.pitchAndFamily;
  std::memcpy(e + kFontFaceName, spec.face.data(), std::min(spec.face.size(), kFontFaceSize - 1));
  e[kFontFlags] = spec.flags;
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

}  // namespace kes
