#include "platform/codepage.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/char_case.h"

namespace kes {

namespace {

// 0x80-0x9F of Windows-1252; 0 marks the five undefined positions.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// 0x80-0xFF of code page 437.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// 0x80-0xFF of code page 850.
constexpr char16_t kCp850High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0};

// 0x80-0xFF of code page 852.
constexpr char16_t kCp852High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x016F, 0x0107, 0x00E7,
    0x0142, 0x00EB, 0x0150, 0x0151, 0x00EE, 0x0179, 0x00C4, 0x0106,
    0x00C9, 0x0139, 0x013A, 0x00F4, 0x00F6, 0x013D, 0x013E, 0x015A,
    0x015B, 0x00D6, 0x00DC, 0x0164, 0x0165, 0x0141, 0x00D7, 0x010D,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x0104, 0x0105, 0x017D, 0x017E,
    0x0118, 0x0119, 0x00AC, 0x017A, 0x010C, 0x015F, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x011A,
    0x015E, 0x2563, 0x2551, 0x2557, 0x255D, 0x017B, 0x017C, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x0102, 0x0103,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x0111, 0x0110, 0x010E, 0x00CB, 0x010F, 0x0147, 0x00CD, 0x00CE,
    0x011B, 0x2518, 0x250C, 0x2588, 0x2584, 0x0162, 0x016E, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x0143, 0x0144, 0x0148, 0x0160, 0x0161,
    0x0154, 0x00DA, 0x0155, 0x0170, 0x00FD, 0x00DD, 0x0163, 0x00B4,
    0x00AD, 0x02DD, 0x02DB, 0x02C7, 0x02D8, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x02D9, 0x0171, 0x0158, 0x0159, 0x25A0, 0x00A0};

// 0x80-0xFF of code page 866.
constexpr char16_t kCp866High[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0};

// Best fit for the 437 characters that 1252 lacks.
char bestFit(char16_t u) {
  switch (u) {
    case 0x2502: case 0x2551: return '|';
    case 0x2500: case 0x2550: return '-';
    case 0x2591: case 0x2592: case 0x2593: case 0x2588: case 0x2584:
    case 0x258C: case 0x2590: case 0x2580: case 0x25A0: return '#';
    case 0x20A7: return 'P';
    case 0x2310: return char(0xAC);
    case 0x03B1: return 'a';
    case 0x0393: return 'G';
    case 0x03C0: return 'p';
    case 0x03A3: return 'S';
    case 0x03C3: return 's';
    case 0x03C4: return 't';
    case 0x03A6: return 'F';
    case 0x0398: return 'T';
    case 0x03A9: return 'O';
    case 0x03B4: return 'd';
    case 0x221E: return '8';
    case 0x03C6: return 'f';
    case 0x03B5: return 'e';
    case 0x2229: return 'n';
    case 0x2261: case 0x2265: case 0x2264: case 0x2248: return '=';
    case 0x2320: case 0x2321: return '|';
    case 0x2219: return char(0xB7);
    case 0x221A: return 'v';
    case 0x207F: return 'n';
    default:
      if (u >= 0x2500 && u <= 0x257F) return '+';
      return '?';
  }
}

struct Tables {
  std::array<unsigned char, 256> oemToAnsi{};
  std::array<unsigned char, 256> ansiToOem{};
  Tables() {
    for (int c = 0; c < 256; ++c) oemToAnsi[c] = ansiToOem[c] = static_cast<unsigned char>(c);
    for (int c = 0; c < 128; ++c) ansiToOem[128 + c] = '?';
    for (int c = 0x80; c < 0x100; ++c) {
      char16_t u = kCp437High[c - 0x80];
      unsigned char a = unicodeToCp1252(u);
      oemToAnsi[c] = a ? a : static_cast<unsigned char>(bestFit(u));
      if (a && a >= 0x80) ansiToOem[a] = static_cast<unsigned char>(c);
    }
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

void appendUtf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out += char(u);
  } else if (u < 0x800) {
    out += char(0xC0 | (u >> 6));
    out += char(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    out += char(0xE0 | (u >> 12));
    out += char(0x80 | ((u >> 6) & 0x3F));
    out += char(0x80 | (u & 0x3F));
  } else {
    out += char(0xF0 | (u >> 18));
    out += char(0x80 | ((u >> 12) & 0x3F));
    out += char(0x80 | ((u >> 6) & 0x3F));
    out += char(0x80 | (u & 0x3F));
  }
}

}  // namespace

char32_t cp1252ToUnicode(unsigned char c) {
  if (c >= 0x80 && c < 0xA0) {
    char16_t u = kCp1252High[c - 0x80];
    return u ? u : c;
  }
  return c;
}

unsigned char unicodeToCp1252(char32_t u) {
  if (u < 0x80 || (u >= 0xA0 && u < 0x100)) return static_cast<unsigned char>(u);
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] == u && u != 0) return static_cast<unsigned char>(0x80 + i);
  if (u >= 0x80 && u < 0xA0 && kCp1252High[u - 0x80] == 0) return static_cast<unsigned char>(u);
  return 0;
}

namespace {

// The digits of an escape: 32 bytes that no case mapping, trimming or
// hard space touches, in rising order so that escapes order as their
// code points.
constexpr unsigned char kEscapeDigits[32] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB,
                                             0xAC, 0xAD, 0xAE, 0xAF, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6,
                                             0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xD7, 0xF7};
constexpr unsigned char kEscapeShort = 0x81, kEscapeHigh = 0x8F, kEscapeLong = 0x9D;

int escapeDigit(unsigned char c) {
  if (c >= 0xA1 && c <= 0xB6) return c - 0xA1;
  if (c >= 0xB8 && c <= 0xBF) return c - 0xA2;
  if (c == 0xD7) return 30;
  if (c == 0xF7) return 31;
  return -1;
}

size_t writeDigits(char* out, uint32_t value, int count) {
  for (int i = count - 1; i >= 0; --i, value >>= 5) out[i] = char(kEscapeDigits[value & 31]);
  return size_t(count);
}

}  // namespace

size_t encodeCp1252Char(char32_t u, char* out) {
  const unsigned char b = u == 0 ? 0 : unicodeToCp1252(u);
  if ((b || u == 0) && b != kEscapeShort && b != kEscapeHigh && b != kEscapeLong) {
    out[0] = char(b);
    return 1;
  }
  if (u < 0x8000) {
    out[0] = char(kEscapeShort);
    return 1 + writeDigits(out + 1, u, 3);
  }
  if (u < 0x10000) {
    out[0] = char(kEscapeHigh);
    return 1 + writeDigits(out + 1, u - 0x8000, 3);
  }
  out[0] = char(kEscapeLong);
  return 1 + writeDigits(out + 1, u, 5);
}

char32_t decodeCp1252Char(std::string_view s, size_t& at) {
  const unsigned char c = static_cast<unsigned char>(s[at]);
  const int digits = c == kEscapeLong ? 5 : c == kEscapeShort || c == kEscapeHigh ? 3 : 0;
  if (digits && at + size_t(digits) < s.size()) {
    uint32_t value = 0;
    int i = 1;
    for (; i <= digits; ++i) {
      const int d = escapeDigit(static_cast<unsigned char>(s[at + size_t(i)]));
      if (d < 0) break;
      value = (value << 5) | uint32_t(d);
    }
    if (i > digits && value <= 0x10FFFF) {
      at += size_t(digits) + 1;
      return c == kEscapeHigh ? value + 0x8000 : value;
    }
  }
  ++at;
  return cp1252ToUnicode(c);
}

size_t cp1252BytesOfChars(std::string_view s, size_t chars) {
  size_t at = 0;
  for (size_t n = 0; n < chars && at < s.size(); ++n) decodeCp1252Char(s, at);
  return at;
}

size_t cp1252CutLength(std::string_view s, size_t max) {
  if (max >= s.size()) return s.size();
  size_t at = 0;
  while (at < max) {
    size_t next = at;
    decodeCp1252Char(s, next);
    if (next > max) break;
    at = next;
  }
  return at;
}

size_t cp1252CharBytes(std::string_view s, size_t at) {
  if (at >= s.size()) return 0;
  size_t next = at;
  decodeCp1252Char(s, next);
  return next - at;
}

size_t cp1252CharCount(std::string_view s) {
  size_t n = 0;
  for (size_t at = 0; at < s.size(); ++n) decodeCp1252Char(s, at);
  return n;
}

char32_t upperCodePoint(char32_t u) { return QChar::toUpper(u); }
char32_t lowerCodePoint(char32_t u) { return QChar::toLower(u); }
bool isLetterCodePoint(char32_t u) { return QChar::isLetter(u); }
bool isLowerCodePoint(char32_t u) { return QChar::isLower(u); }
bool isUpperCodePoint(char32_t u) { return QChar::isUpper(u); }

size_t caseCp1252Char(std::string_view s, size_t& at, bool upper, char* out) {
  const size_t from = at;
  const char32_t u = decodeCp1252Char(s, at);
  if (at - from == 1) {
    out[0] = upper ? upper1252(s[from]) : lower1252(s[from]);
    return 1;
  }
  return encodeCp1252Char(upper ? upperCodePoint(u) : lowerCodePoint(u), out);
}

std::string cp1252ToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 4);
  for (size_t i = 0; i < s.size();) appendUtf8(out, decodeCp1252Char(s, i));
  return out;
}

namespace {

constexpr char32_t kReplacementChar = 0xFFFD;

// One character of UTF-8 at s[i]: its code point and length. A broken
// sequence gives U+FFFD for its longest start that a valid sequence could
// have (at least one byte): the second byte's range rules out overlong
// forms (C0, C1, E0 80-9F, F0 80-8F), surrogates (ED A0-BF) and codes
// past U+10FFFF (F4 90-BF, F5-FF).
char32_t readUtf8(const char* s, size_t n, size_t i, size_t* length) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  *length = 1;
  if (c < 0x80) return c;
  size_t len;
  unsigned char low = 0x80, high = 0xBF;
  char32_t u;
  if (c >= 0xC2 && c <= 0xDF) { len = 2; u = c & 0x1F; }
  else if (c >= 0xE0 && c <= 0xEF) {
    len = 3; u = c & 0x0F;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4; u = c & 0x07;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return kReplacementChar;
  }
  for (size_t k = 1; k < len; ++k) {
    if (i + k >= n) return kReplacementChar;
    const unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if (cc < low || cc > high) return kReplacementChar;
    low = 0x80;
    high = 0xBF;
    u = (u << 6) | (cc & 0x3F);
    *length = k + 1;
  }
  return u;
}

}  // namespace

size_t utf8ToCp1252InPlace(char* s, size_t n) {
  // Every sequence read gives one byte, so the text never grows and each
  // byte is written only after its sequence has been read.
  size_t i = 0;
  while (i < n && static_cast<unsigned char>(s[i]) < 0x80) ++i;  // plain ASCII stays
  size_t w = i;
  while (i < n) {
    size_t len = 1;
    const char32_t u = readUtf8(s, n, i, &len);
    i += len;
    unsigned char b = u == 0 ? 0 : unicodeToCp1252(u);
    s[w++] = (b || u == 0) ? char(b) : '?';
  }
  return w;
}

size_t utf8ToCp1252Into(std::string_view in, char* out, size_t room, bool* cut) {
  size_t w = 0, i = 0;
  char one[kLongestCp1252Char];
  while (i < in.size()) {
    size_t len = 1;
    const char32_t u = readUtf8(in.data(), in.size(), i, &len);
    const size_t bytes = encodeCp1252Char(u, one);
    if (w + bytes + 1 > room) break;
    std::memcpy(out + w, one, bytes);
    w += bytes;
    i += len;
  }
  if (cut) *cut = i < in.size();
  if (room) out[w] = 0;
  return w;
}

std::string utf8ToCp1252(std::string_view s) {
  // A byte of broken UTF-8 takes the four bytes of U+FFFD.
  std::string out(s.size() * 4 + 1, '\0');
  out.resize(utf8ToCp1252Into(s, out.data(), out.size()));
  return out;
}

QString toQString(std::string_view s) {
  QString out;
  out.reserve(qsizetype(s.size()));
  for (size_t i = 0; i < s.size();) {
    const char32_t u = decodeCp1252Char(s, i);
    if (u < 0x10000) out.append(QChar(char16_t(u)));
    else out.append(QString::fromUcs4(&u, 1));
  }
  return out;
}

std::string fromQString(const QString& s) {
  std::string out;
  out.reserve(size_t(s.size()));
  char one[kLongestCp1252Char];
  for (qsizetype i = 0; i < s.size(); ++i) {
    char32_t u = s.at(i).unicode();
    if (QChar::isHighSurrogate(u) && i + 1 < s.size() && s.at(i + 1).isLowSurrogate())
      u = QChar::surrogateToUcs4(char16_t(u), s.at(++i).unicode());
    else if (QChar::isSurrogate(u))
      u = '?';
    out.append(one, encodeCp1252Char(u, one));
  }
  return out;
}

unsigned char oemToAnsiChar(unsigned char c) { return tables().oemToAnsi[c]; }
unsigned char ansiToOemChar(unsigned char c) { return tables().ansiToOem[c]; }

void oemToAnsi(char* text, size_t length) {
  const auto& t = tables().oemToAnsi;
  for (size_t i = 0; i < length; ++i) text[i] = char(t[static_cast<unsigned char>(text[i])]);
}
void ansiToOem(char* text, size_t length) {
  const auto& t = tables().ansiToOem;
  for (size_t i = 0; i < length; ++i) text[i] = char(t[static_cast<unsigned char>(text[i])]);
}
void oemToAnsi(std::string& text) { oemToAnsi(text.data(), text.size()); }
void ansiToOem(std::string& text) { ansiToOem(text.data(), text.size()); }

namespace {

const char16_t* dosHighHalf(uint16_t codePage) {
  switch (codePage) {
    case 850: return kCp850High;
    case 852: return kCp852High;
    case 866: return kCp866High;
    default: return kCp437High;
  }
}

}  // namespace

size_t dosToCp1252Into(uint16_t codePage, std::string_view in, char* out, size_t room, bool* cut) {
  const char16_t* high = dosHighHalf(codePage);
  size_t w = 0, i = 0;
  char one[kLongestCp1252Char];
  for (; i < in.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(in[i]);
    const size_t bytes = c < 0x80 ? (one[0] = char(c), 1) : encodeCp1252Char(high[c - 0x80], one);
    if (w + bytes + 1 > room) break;
    std::memcpy(out + w, one, bytes);
    w += bytes;
  }
  if (cut) *cut = i < in.size();
  if (room) out[w] = 0;
  return w;
}

std::string dosToCp1252(uint16_t codePage, std::string_view in) {
  std::string out(in.size() * kLongestCp1252Char + 1, '\0');
  out.resize(dosToCp1252Into(codePage, in, out.data(), out.size()));
  return out;
}

size_t cp1252ToDosInto(uint16_t codePage, std::string_view in, char* out, size_t room) {
  const char16_t* high = dosHighHalf(codePage);
  size_t w = 0;
  for (size_t at = 0; at < in.size() && w + 1 < room;) {
    const char32_t u = decodeCp1252Char(in, at);
    char c = '?';
    if (u < 0x80) {
      c = char(u);
    } else {
      for (int b = 0; b < 128; ++b)
        if (high[b] == u) {
          c = char(0x80 + b);
          break;
        }
    }
    out[w++] = c;
  }
  if (room) out[w] = 0;
  return w;
}

// The DOS marks of dBASE and FoxPro headers by the code page they name;
// the others (437 and the pages without a table here) read as 437.
uint16_t dosCodePageOfMark(unsigned char mark) {
  switch (mark) {
    case 0x02: case 0x0A: case 0x0E: case 0x10: case 0x12: case 0x14: case 0x16:
    case 0x1A: case 0x1D: case 0x25: case 0x37:
      return 850;
    case 0x1F: case 0x22: case 0x23: case 0x40: case 0x64:
      return 852;
    case 0x26: case 0x65:
      return 866;
    default:
      return 437;
  }
}

// "DB850WE0" names code page 850; a page without a table here reads as 437.
uint16_t dosCodePageOfDriverName(std::string_view name) {
  if (name.size() < 5) return 437;
  const std::string_view digits = name.substr(2, 3);
  for (uint16_t page : {uint16_t(850), uint16_t(852), uint16_t(866)})
    if (digits == std::to_string(page)) return page;
  return 437;
}

namespace {

// Code-page marks of dBASE and FoxPro table headers that name a Windows
// code page: 1252 (0x03, 0x57-0x59), the CJK and Thai pages (0x4D-0x50,
// 0x78-0x7C), 1255 and 1256 (0x7D, 0x7E), 1250, 1251, 1254, 1253 and 1257
// (0xC8-0xCC). The other marks name DOS and Macintosh code pages.
constexpr unsigned char kWindowsMarks[] = {0x03, 0x4D, 0x4E, 0x4F, 0x50, 0x57, 0x58, 0x59, 0x78, 0x79,
                                           0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC};

}  // namespace

TableTextMark tableTextOfMark(unsigned char mark) {
  if (mark == 0) return TableTextMark::None;
  for (unsigned char m : kWindowsMarks)
    if (m == mark) return TableTextMark::Windows;
  return TableTextMark::Oem;
}

// Driver names are "DB", the code page and the country ("DB437US0",
// "DB850WE0") for the DOS sets and "DBWIN" and the country ("DBWINUS0",
// "DBWINWE0") for the Windows ones.
TableTextMark tableTextOfDriverName(std::string_view name) {
  name = name.substr(0, std::min(name.size(), name.find('\0')));
  if (name.size() < 5 || !equalNoCaseAscii(name.substr(0, 2), "DB")) return TableTextMark::None;
  if (equalNoCaseAscii(name.substr(0, 5), "DBWIN")) return TableTextMark::Windows;
  return name[2] >= '0' && name[2] <= '9' ? TableTextMark::Oem : TableTextMark::None;
}

}  // namespace kes
