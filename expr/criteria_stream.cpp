#include "expr/criteria_stream.h"

#include <cstring>

#include "platform/bytes.h"

namespace kes {

size_t CriteriaTokenLength(const uint8_t* token, size_t remaining, int refWidth) {
  if (remaining == 0) return 0;
  size_t n;
  switch (token[0]) {
    case kCriteriaFieldRef: n = 1 + size_t(refWidth); break;
    case '"':
    case '&': {
      const void* nul = std::memchr(token + 1, 0, remaining - 1);
      if (!nul) return 0;
      n = size_t(static_cast<const uint8_t*>(nul) - token) + 1;
      break;
    }
    case '#':
    case '1': n = 9; break;
    case '$': n = 5; break;
    case '%': n = 2; break;
    case '0': n = 13; break;
    default: n = 1; break;
  }
  return n <= remaining ? n : 0;
}

size_t KesCompositeCriteria::CriteriaConvertedLength(const uint8_t* stream, size_t length, int widen) {
  if (!stream) return 0;
  int from = widen ? 2 : 4;
  size_t out = 0;
  for (size_t at = 0; at < length;) {
    size_t n = CriteriaTokenLength(stream + at, length - at, from);
    if (n == 0) return out + (length - at);
    out += stream[at] == kCriteriaFieldRef ? size_t(widen ? 5 : 3) : n;
    at += n;
  }
  return out;
}

int KesCompositeCriteria::ConvertCriteriaRefs(const uint8_t* source, size_t length, uint8_t* target,
                                              size_t capacity, int widen) {
  if (!source) return 1;
  int from = widen ? 2 : 4;
  size_t out = 0;
  for (size_t at = 0; at < length;) {
    size_t n = CriteriaTokenLength(source + at, length - at, from);
    if (n == 0) return 1;
    if (source[at] == kCriteriaFieldRef) {
      if (capacity - out < size_t(widen ? 5 : 3)) return 1;
      target[out++] = kCriteriaFieldRef;
      if (widen) {
        storeU32(target + out, loadU16(source + at + 1));
        out += 4;
      } else {
        storeU16(target + out, uint16_t(loadU32(source + at + 1)));
        out += 2;
      }
    } else {
      if (capacity - out < n) return 1;
      std::memcpy(target + out, source + at, n);
      out += n;
    }
    at += n;
  }
  return 0;
}

}  // namespace kes
