/*
** Index keys: a search value turned into the key form of an index, a key
** read from a page turned back into the caller's form, and the comparison
** of two keys by kind and type.
**
** The caller's forms: character keys are keyLength bytes of text; numbers
** and dates are 8-byte doubles (dates as Julian day numbers, 1 January
** 1900 = 2415021). A double that does not fit a 32-bit key is clamped,
** never converted out of range.
*/
#include <charconv>
#include <cmath>
#include <cstring>

#include "data/files/index_reader.h"
#include "expr/collation.h"
#include "platform/bytes.h"

namespace kes {

namespace {

constexpr double kJulianBase = 2305508.0;  // offsets of the kesx day count:
constexpr int32_t kKesxDayOffset = 109877;  // 0 is 31 December 1900

double loadDouble(const uint8_t* p) {
  uint64_t bits = loadU64(p);
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

void storeDouble(uint8_t* p, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  storeU64(p, bits);
}

// trunc(v) as a 32-bit integer; NaN gives 0, values beyond the range the
// nearest end.
int32_t truncToInt32(double v) {
  if (std::isnan(v)) return 0;
  double t = std::trunc(v);
  if (t <= -2147483648.0) return INT32_MIN;
  if (t >= 2147483647.0) return INT32_MAX;
  return int32_t(t);
}

int compareDoubles(double a, double b) { return a < b ? -1 : a > b ? 1 : 0; }

bool hasFoxKeyForm(uint32_t kind) {
  return kind == IndexKindIdx || kind == IndexKindCompactIdx || kind == IndexKindCdx ||
         kind == IndexKindNsx;
}

}  // namespace

void KesCompositeIndexReader::ReverseKeyBytes(uint8_t* buffer, int length) {
  for (int i = 0, j = length - 1; i < j; ++i, --j) std::swap(buffer[i], buffer[j]);
}

void KesCompositeIndexReader::ComplementKeyBytes(uint8_t* buffer) {
  for (int i = 0; i < 8; ++i) buffer[i] = uint8_t(~buffer[i]);
}

int KesCompositeIndexReader::EncodeSearchKey(uint8_t* key, const IndexFile* index,
                                             uint32_t kind, int* inexact) {
  *inexact = 0;
  char t = char(index->keyType & 0xFF);
  int kl = index->keyLength;
  if (kind == IndexKindNtx) {
    // Negative numbers: '-' becomes ',' and each digit d the character
    // 92 - d, so that they sort below the positive ones and in reverse.
    if (t == 'N' && key[0] == '-') {
      key[0] = ',';
      for (int i = 1; i < kl; ++i)
        if (key[i] >= '0' && key[i] <= '9') key[i] = uint8_t(92 - key[i]);
    }
  } else if (kind == IndexKindKesx) {
    uint8_t code = uint8_t(index->keyType >> 8);
    double v = loadDouble(key);
    if (code == 2) {
      int32_t days = 0;
      if (v != 0.0) {
        double d = std::trunc(v - kJulianBase) - kKesxDayOffset;
        days = truncToInt32(d);
      }
      storeU32(key, uint32_t(days));
    } else if (code == 3) {
      storeU32(key, v == 0.0 ? 0x80000000u : uint32_t(truncToInt32(v)));
    }
  } else if (hasFoxKeyForm(kind) && t != 'C') {
    double v = loadDouble(key);
    if (kl == 4) {
      if (std::isnan(v) || v < -2147483647.0) {
        std::memset(key, 0, 4);
      } else if (v > 2147483647.0) {
        std::memset(key, 0xFF, 4);
        *inexact = 1;
      } else {
        int32_t i = int32_t(std::trunc(v));
        *inexact = double(i) != v;
        uint32_t u = uint32_t(i);
        key[0] = uint8_t(u >> 24);
        key[1] = uint8_t(u >> 16);
        key[2] = uint8_t(u >> 8);
        key[3] = uint8_t(u);
        key[0] ^= 0x80;
      }
    } else if (kl == 8) {
      ReverseKeyBytes(key, 8);  // the double big-endian
      if (key[0] & 0x80)
        ComplementKeyBytes(key);
      else
        key[0] |= 0x80;
    }
  }
  return 0;
}

int KesCompositeIndexReader::DecodeIndexKey(uint8_t* key, const IndexFile* index,
                                            uint32_t kind) {
  char t = char(index->keyType & 0xFF);
  int kl = index->keyLength;
  if (kind == IndexKindNtx) {
    if (t == 'N') {
      if (key[0] > ',') return 0;
      if (key[0] < ',') return 1;
      key[0] = '-';
      for (int i = 1; i < kl; ++i)
        if (key[i] >= '#' && key[i] <= ',') key[i] = uint8_t(92 - key[i]);
    }
  } else if (kind == IndexKindKesx) {
    uint8_t code = uint8_t(index->keyType >> 8);
    int32_t i = int32_t(loadU32(key));
    if (code == 2)
      storeDouble(key, i == 0 ? 0.0 : double(i) + kKesxDayOffset + kJulianBase);
    else if (code == 3)
      storeDouble(key, double(i));
  } else if (hasFoxKeyForm(kind) && t != 'C') {
    if (kl == 4) {
      key[0] ^= 0x80;
      ReverseKeyBytes(key, 4);
      storeDouble(key, double(int32_t(loadU32(key))));
    } else if (kl == 8) {
      if (key[0] & 0x80)
        key[0] &= 0x7F;
      else
        ComplementKeyBytes(key);
      ReverseKeyBytes(key, 8);
    }
  }
  return 0;
}

int KesCompositeIndexReader::BuildBcdKey(double value, uint8_t* key) {
  if (value == 0.0) {
    key[0] = 0xFF;
    key[1] = 0x03;
    std::memset(key + 2, 0x99, 10);
    return 0;
  }
  std::memset(key, 0, 12);
  if (!std::isfinite(value)) return 1;
  // d.dddddddddddddde+x: sign, one digit, the point, 14 digits, exponent.
  char text[40];
  auto res = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 14);
  if (res.ec != std::errc()) return 1;
  *res.ptr = '\0';
  const char* p = text;
  bool negative = *p == '-';
  if (negative) ++p;
  char digits[16];
  digits[0] = p[0];
  std::memcpy(digits + 1, p + 2, 14);
  digits[15] = '0';
  const char* e = std::strchr(p, 'e');
  if (!e) return 1;
  ++e;
  if (*e == '+') ++e;
  int exponent = 0;
  std::from_chars(e, res.ptr, exponent);
  if (exponent < -309 || exponent + 309 > 1023) return 1;
  for (int i = 0; i < 8; ++i)
    key[2 + i] = uint8_t(((digits[2 * i] - '0') << 4) | (digits[2 * i + 1] - '0'));
  uint16_t header = uint16_t(exponent + 309) | (negative ? 0x8000 : 0);
  storeU16(key, header);
  return 0;
}

void KesCompositeIndexReader::BcdKeyToDouble(const uint8_t* key, double* value) {
  uint16_t header = loadU16(key);
  // The largest exponent marks the key BuildBcdKey writes for 0, which
  // read as digits would be far beyond any double.
  if ((header & 0x3FF) == 0x3FF) {
    *value = 0.0;
    return;
  }
  bool negative = header & 0x8000;
  int exponent = int(header & 0x3FF) - 309;
  char text[40];
  char* p = text;
  if (negative) *p++ = '-';
  for (int i = 0; i < 16; ++i) {
    uint8_t nibble = (i & 1) ? (key[2 + i / 2] & 0x0F) : (key[2 + i / 2] >> 4);
    *p++ = char('0' + nibble);
    if (i == 0) *p++ = '.';
  }
  *p++ = 'e';
  p = std::to_chars(p, text + sizeof text, exponent).ptr;
  double d = 0.0;
  auto res = std::from_chars(text, p, d, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range)
    d = exponent > 0 ? HUGE_VAL : 0.0, d = negative ? -d : d;
  else if (res.ec != std::errc())
    d = 0.0;
  *value = d;
}

int KesCompositeIndexReader::CompareBcdKeys(const uint8_t* a, const uint8_t* b) {
  bool negA = a[1] & 0x80, negB = b[1] & 0x80;
  if (negA != negB) return negA ? -2 : 2;
  int expA = loadU16(a) & 0x3FF, expB = loadU16(b) & 0x3FF;
  if (expA != expB) return negA ? expB - expA : expA - expB;
  for (int i = 2; i < 12; ++i)
    if (a[i] != b[i]) return negA ? int(b[i]) - int(a[i]) : int(a[i]) - int(b[i]);
  return 0;
}

int KesCompositeIndexReader::CompareIndexKeys(const uint8_t* pageKey, const uint8_t* searchKey,
                                              int length, char type) {
  const IndexFile* ix = currentIndex;
  uint32_t kind = currentKind;
  auto text = [&] {
    const char* a = reinterpret_cast<const char*>(pageKey);
    const char* b = reinterpret_cast<const char*>(searchKey);
    if (ix->collation) return compareWeightedKeys(a, b, length, ix->collation, keyCompareNoCase);
    return KeyCompareHook(a, b, length, 0, keyCompareNoCase);
  };
  int r;
  if (kind == IndexKindKesx) {
    uint8_t code = uint8_t(ix->keyType >> 8);
    if (code == 1)
      r = text();
    else if (code == 5)
      r = compareDoubles(loadDouble(pageKey), loadDouble(searchKey));
    else {
      int32_t p = int32_t(loadU32(pageKey)), s = int32_t(loadU32(searchKey));
      r = p < s ? -1 : p > s ? 1 : 0;
    }
  } else if (kind == IndexKindMdx && type == 'N') {
    r = CompareBcdKeys(pageKey, searchKey);
  } else if ((kind == IndexKindNdx || kind == IndexKindMdx) && type != 'C') {
    r = compareDoubles(loadDouble(pageKey), loadDouble(searchKey));
  } else if (type == 'C') {
    r = text();
  } else {
    r = compareBytes(pageKey, searchKey, size_t(length > 0 ? length : 0));
  }
  if ((kind == IndexKindNtx || kind == IndexKindMdx) && ix->descending) r = -r;
  return r;
}

// A search value of these indexes is an 8-byte double whatever the
// compare length: a shorter copy would cut the double.
bool KesCompositeIndexReader::SearchValueIsDouble(const IndexFile* index) const {
  char t = char(index->keyType & 0xFF);
  switch (currentKind) {
    case IndexKindNdx:
    case IndexKindMdx: return t != 'C';
    case IndexKindKesx: return uint8_t(index->keyType >> 8) != 1;
    case IndexKindIdx:
    case IndexKindCompactIdx:
    case IndexKindCdx:
    case IndexKindNsx: return t != 'C';
    default: return false;
  }
}

// Whether a key read from a page comes back as an 8-byte double.
bool KesCompositeIndexReader::KeyDecodesToDouble(const IndexFile* index) const { return KeysAreDoubles(index); }

bool KesCompositeIndexReader::KeysAreDoubles(const IndexFile* index) {
  char t = char(index->keyType & 0xFF);
  switch (index->kind == IndexKindWdxTag ? uint32_t(IndexKindNdx) : index->kind) {
    case IndexKindNdx: return t != 'C';
    case IndexKindMdx: return t != 'C';
    case IndexKindKesx: return uint8_t(index->keyType >> 8) != 1;
    case IndexKindIdx:
    case IndexKindCompactIdx:
    case IndexKindCdx:
    case IndexKindNsx: return t != 'C' && (index->keyLength == 4 || index->keyLength == 8);
    default: return false;
  }
}

}  // namespace kes
