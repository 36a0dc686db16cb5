/*
** The one case-compare family, in two variants named by what they fold:
**
** - ASCII (…Ascii): the letters A-Z and a-z only. For ini sections and
**   keys, file names and extensions, registry names and command-line or
**   key words: names the program writes itself or that come from the file
**   system, where an accented letter is never the same name in two cases.
** - Windows-1252 (…1252, and compareNoCase): the system's lower- and
**   upper-casing of 1252 text. ASCII letters, the accented letters of
**   0xC0-0xDE / 0xE0-0xFE (not the multiplication and division signs 0xD7
**   and 0xF7, not sharp s 0xDF) and the four pairs 0x8A/0x9A, 0x8C/0x9C,
**   0x8E/0x9E, 0x9F/0xFF. For engine strings and names read from report
**   files and tables; every engine comparison, the text normalisation and
**   the sort definition file fold through these tables.
**
** Each variant maps a character, copies a text mapped, tests two texts for
** equality and orders two texts. The orderings read a text as a C string
** would: a NUL inside a view ends it. The character classes the engine
** uses stand here too.
**
** The 1252 comparisons take a letter kept as an escape (platform/codepage.h)
** as one character and fold it by Unicode's simple case folding, so that
** "Жук" equals "жук"; a text of 1252 characters only compares a byte at a
** time, as it always did.
*/
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kes {

namespace detail {
constexpr std::array<uint8_t, 256> makeLowerTable() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) t[size_t(c)] = uint8_t(c);
  for (int c = 'A'; c <= 'Z'; ++c) t[size_t(c)] = uint8_t(c + 32);
  for (int c = 0xC0; c <= 0xDE; ++c)
    if (c != 0xD7) t[size_t(c)] = uint8_t(c + 32);
  t[0x8A] = 0x9A;
  t[0x8C] = 0x9C;
  t[0x8E] = 0x9E;
  t[0x9F] = 0xFF;
  return t;
}
constexpr std::array<uint8_t, 256> makeUpperTable() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) t[size_t(c)] = uint8_t(c);
  for (int c = 'a'; c <= 'z'; ++c) t[size_t(c)] = uint8_t(c - 32);
  for (int c = 0xE0; c <= 0xFE; ++c)
    if (c != 0xF7) t[size_t(c)] = uint8_t(c - 32);
  t[0x9A] = 0x8A;
  t[0x9C] = 0x8C;
  t[0x9E] = 0x8E;
  t[0xFF] = 0x9F;
  return t;
}
inline constexpr std::array<uint8_t, 256> kLowerTable = makeLowerTable();
inline constexpr std::array<uint8_t, 256> kUpperTable = makeUpperTable();

// A copy of a text with each character mapped.
template <typename Map>
std::string mapText(std::string_view s, Map map) {
  std::string out(s);
  for (char& c : out) c = char(map(uint8_t(c)));
  return out;
}

// Equal length and equal folded characters (a NUL is a character here).
template <typename Fold>
bool equalFolded(std::string_view a, std::string_view b, Fold fold) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(uint8_t(a[i])) != fold(uint8_t(b[i]))) return false;
  return true;
}

// Position-based order of two folded texts: 0 when equal, else -(i + 1)
// or i + 1, i being the first differing position; NUL ends a text.
template <typename Fold>
int compareFolded(std::string_view a, std::string_view b, Fold fold) {
  for (size_t i = 0;; ++i) {
    uint8_t c1 = i < a.size() ? fold(uint8_t(a[i])) : 0;
    uint8_t c2 = i < b.size() ? fold(uint8_t(b[i])) : 0;
    if (c1 != c2) return c1 < c2 ? -int(i + 1) : int(i + 1);
    if (c1 == 0) return 0;
  }
}

// The bytes that may start a character whose folded form has another
// length or lies outside the system's table: the leads of a kept letter's
// escape and the micro sign (folded to Greek mu).
inline bool foldsApart(uint8_t c) { return c == 0x81 || c == 0x8F || c == 0x9D || c == 0xB5; }
// The comparisons below from byte at on, where the texts before it are
// equal single bytes and either holds a byte foldsApart names there: each
// character folded whole (foldCp1252Char, platform/codepage.cpp). The
// order gives the position of the first difference in characters.
int compareFoldedFrom(std::string_view a, std::string_view b, size_t at);
bool equalFoldedFrom(std::string_view a, std::string_view b, size_t at);
}  // namespace detail

// ---- ASCII ----
inline uint8_t lowerAscii(uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c + 32) : c; }
inline uint8_t upperAscii(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c; }
inline char lowerAscii(char c) { return char(lowerAscii(uint8_t(c))); }
inline char upperAscii(char c) { return char(upperAscii(uint8_t(c))); }

inline std::string toUpperAscii(std::string_view s) {
  return detail::mapText(s, [](uint8_t c) { return upperAscii(c); });
}
inline std::string toLowerAscii(std::string_view s) {
  return detail::mapText(s, [](uint8_t c) { return lowerAscii(c); });
}
inline bool equalNoCaseAscii(std::string_view a, std::string_view b) {
  return detail::equalFolded(a, b, [](uint8_t c) { return lowerAscii(c); });
}
inline int compareNoCaseAscii(std::string_view a, std::string_view b) {
  return detail::compareFolded(a, b, [](uint8_t c) { return lowerAscii(c); });
}

// ---- Windows-1252 ----
inline uint8_t lower1252(uint8_t c) { return detail::kLowerTable[c]; }
inline uint8_t upper1252(uint8_t c) { return detail::kUpperTable[c]; }
inline char lower1252(char c) { return char(detail::kLowerTable[uint8_t(c)]); }
inline char upper1252(char c) { return char(detail::kUpperTable[uint8_t(c)]); }
inline bool isLowerLetter(uint8_t c) { return detail::kUpperTable[c] != c; }
inline bool isUpperLetter(uint8_t c) { return detail::kLowerTable[c] != c; }

inline std::string toUpper1252(std::string_view s) {
  return detail::mapText(s, [](uint8_t c) { return upper1252(c); });
}
inline std::string toLower1252(std::string_view s) {
  return detail::mapText(s, [](uint8_t c) { return lower1252(c); });
}
// Equal but for case (a NUL is a character here).
inline bool equalNoCase1252(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const uint8_t x = uint8_t(a[i]), y = uint8_t(b[i]);
    if (detail::foldsApart(x) || detail::foldsApart(y)) return detail::equalFoldedFrom(a, b, i);
    if (lower1252(x) != lower1252(y)) return false;
  }
  // What is left of the longer text is characters the other lacks.
  return a.size() == b.size();
}
// The engine's case-blind order (the default sort routine of the
// collation hooks): 0 when equal, else -(i + 1) or i + 1 at the first
// difference i (in characters); "ab" against "abc" is -3.
inline int compareNoCase(std::string_view a, std::string_view b) {
  for (size_t i = 0;; ++i) {
    const uint8_t x = i < a.size() ? uint8_t(a[i]) : 0, y = i < b.size() ? uint8_t(b[i]) : 0;
    if (detail::foldsApart(x) || detail::foldsApart(y)) return detail::compareFoldedFrom(a, b, i);
    const uint8_t c1 = lower1252(x), c2 = lower1252(y);
    if (c1 != c2) return c1 < c2 ? -int(i + 1) : int(i + 1);
    if (c1 == 0) return 0;
  }
}

// ---- Character classes ----
// The C library's white space in the "C" locale, whatever locale is set.
inline bool isWhiteSpace(uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool isWhiteSpace(char c) { return isWhiteSpace(uint8_t(c)); }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace kes
