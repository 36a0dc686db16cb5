/*
** Case mapping of Windows-1252 characters, as the system's character
** lower- and upper-casing does it: ASCII letters, the accented letters of
** 0xC0-0xFE (not the multiplication and division signs, not sharp s) and
** the four letter pairs of 0x8A-0x9F. Every engine comparison, the text
** normalisation and the sort definition file fold through these tables.
** The character classes the engine uses stand here too.
*/
#pragma once

#include <array>
#include <cstdint>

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
}  // namespace detail

inline uint8_t lowerChar(uint8_t c) { return detail::kLowerTable[c]; }
inline uint8_t upperChar(uint8_t c) { return detail::kUpperTable[c]; }
inline char lowerChar(char c) { return char(detail::kLowerTable[uint8_t(c)]); }
inline char upperChar(char c) { return char(detail::kUpperTable[uint8_t(c)]); }
inline bool isLowerLetter(uint8_t c) { return detail::kUpperTable[c] != c; }
inline bool isUpperLetter(uint8_t c) { return detail::kLowerTable[c] != c; }
// The C library's white space in the "C" locale, whatever locale is set.
inline bool isWhiteSpace(uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool isWhiteSpace(char c) { return isWhiteSpace(uint8_t(c)); }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace kes
