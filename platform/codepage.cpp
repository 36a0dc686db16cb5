#include "platform/codepage.h"

#include <algorithm>
#include <array>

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

std::string cp1252ToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 4);
  for (unsigned char c : s) appendUtf8(out, cp1252ToUnicode(c));
  return out;
}

size_t utf8ToCp1252InPlace(char* s, size_t n) {
  // Every sequence read gives one byte, so the text never grows and each
  // byte is written only after its sequence has been read.
  size_t i = 0;
  while (i < n && static_cast<unsigned char>(s[i]) < 0x80) ++i;  // plain ASCII stays
  size_t w = i;
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t u;
    size_t len;
    if (c < 0x80) { u = c; len = 1; }
    else if ((c & 0xE0) == 0xC0) { u = c & 0x1F; len = 2; }
    else if ((c & 0xF0) == 0xE0) { u = c & 0x0F; len = 3; }
    else if ((c & 0xF8) == 0xF0) { u = c & 0x07; len = 4; }
    else { s[w++] = '?'; ++i; continue; }
    if (i + len > n) { s[w++] = '?'; break; }
    bool good = true;
    for (size_t k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) { good = false; break; }
      u = (u << 6) | (cc & 0x3F);
    }
    if (!good) { s[w++] = '?'; ++i; continue; }
    i += len;
    unsigned char b = u == 0 ? 0 : unicodeToCp1252(u);
    s[w++] = (b || u == 0) ? char(b) : '?';
  }
  return w;
}

std::string utf8ToCp1252(std::string_view s) {
  std::string out(s);
  out.resize(utf8ToCp1252InPlace(out.data(), out.size()));
  return out;
}

QString toQString(std::string_view s) {
  QString out;
  out.reserve(qsizetype(s.size()));
  for (unsigned char c : s) out.append(QChar(char16_t(cp1252ToUnicode(c))));
  return out;
}

std::string fromQString(const QString& s) {
  std::string out;
  out.reserve(size_t(s.size()));
  for (QChar ch : s) {
    if (ch.isLowSurrogate()) continue;  // its high half already gave '?'
    char16_t u = ch.unicode();
    unsigned char b = u == 0 ? 0 : unicodeToCp1252(u);
    out += (b || u == 0) ? char(b) : '?';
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
