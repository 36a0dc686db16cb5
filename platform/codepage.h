/*
** Character sets. Engine strings are Windows-1252 byte strings; Unicode
** appears only at the Qt boundary. Older reports and Xbase tables may hold
** text in the OEM character set (code page 437), converted here as the
** system's OEM/ANSI translation does, with a best-fit character where the
** target set has no exact one. The code pages a table names are read in
** platform/codepage_tables.h.
*/
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kes {

// Windows-1252 <-> UTF-8. A character 1252 lacks is kept as an escape:
// one of the bytes 1252 leaves undefined (0x81, 0x8F, 0x9D) followed by
// three or five digit bytes (0xA1-0xBF without 0xB7, 0xD7, 0xF7) that
// carry its code point. Distinct characters stay distinct, equal ones
// equal, escapes order as their code points, and no blank trimming or
// hard space touches them; the way back to Unicode gives the character
// again. Broken UTF-8 (a stray or cut sequence, an overlong form, a
// surrogate, a code past U+10FFFF) reads as U+FFFD, one for each longest
// start of a sequence that could have been valid, as Python reads it;
// never as another character.
inline constexpr size_t kLongestCp1252Char = 6;
// Whether the byte may lead an escape (0x81, 0x8F or 0x9D).
inline bool isEscapeLead(unsigned char c) { return c == 0x81 || c == 0x8F || c == 0x9D; }
// The 1252 bytes of one code point (1, 4 or 6), written at out.
size_t encodeCp1252Char(char32_t u, char* out);
// The code point of the character at s[at], at moved past it.
char32_t decodeCp1252Char(std::string_view s, size_t& at);
// The longest start of s of at most max bytes that splits no escape.
size_t cp1252CutLength(std::string_view s, size_t max);
// The bytes of the first chars characters of s: an escape is one
// character of several bytes.
size_t cp1252BytesOfChars(std::string_view s, size_t chars);
std::string cp1252ToUtf8(std::string_view s);
std::string utf8ToCp1252(std::string_view s);

// ---- Characters of engine text ----
// A kept character is one character whatever its bytes: every count,
// cut, step and case of engine text goes through these.
// The bytes of the character at s[at] (0 at the end).
size_t cp1252CharBytes(std::string_view s, size_t at);
// Where the character that holds the byte s[i] starts: i itself unless
// that byte is a digit of an escape.
size_t cp1252CharStart(std::string_view s, size_t i);
// The characters of s.
size_t cp1252CharCount(std::string_view s);
// Upper and lower case of a code point by Unicode's simple case rules.
char32_t upperCodePoint(char32_t u);
char32_t lowerCodePoint(char32_t u);
// Unicode's simple case folding of a code point (CaseFolding.txt, the
// statuses C and S): the form in which texts compare without case.
char32_t foldCodePoint(char32_t u);
// Unicode's letter classes of a code point.
bool isLetterCodePoint(char32_t u);
bool isLowerCodePoint(char32_t u);
bool isUpperCodePoint(char32_t u);
// The character at s[at] in upper (or lower) case, written at out (at
// most kLongestCp1252Char bytes), at moved past it: a 1252 letter by the
// system's table (platform/char_case.h), a kept letter by Unicode's rules
// (its case may be a 1252 letter, or the other way round), and so the
// two 1252 letters whose capital is a kept letter (µ and ƒ). The bytes
// written.
size_t caseCp1252Char(std::string_view s, size_t& at, bool upper, char* out);
// Every character of s so.
std::string caseCp1252Text(std::string_view s, bool upper);
// The character at s[at] case-folded, written at out (at most
// kLongestCp1252Char bytes), at moved past it: the bytes written. A 1252
// letter folds as the system's table lowers it, any other character by
// foldCodePoint, so a kept letter may fold to a 1252 letter (the Kelvin
// sign to k) and the micro sign to Greek mu. compareNoCase and
// equalNoCase1252 (platform/char_case.h) compare these forms.
size_t foldCp1252Char(std::string_view s, size_t& at, char* out);
// How a data source's server lowers the texts it compares without case:
// the ASCII letters alone, or every letter as lowerCodePoint does.
enum class ServerLowering : uint8_t { Ascii, Unicode };
// Whether every text compares with text (equal, or alike by a pattern)
// without case the same when the engine folds both (foldCp1252Char) as
// when such a server lowers both: for each of its characters, the
// characters that fold alike are those that lower alike. Not so for "k"
// (the Kelvin sign folds to it, and lowers to it only on a server that
// lowers every letter) or "s" (the long s folds to it, lowers to itself),
// nor for σ beside ς. beyond1252: the other texts may hold letters
// Windows-1252 lacks; else they hold 1252 characters alone.
bool foldsAsServerLowers(std::string_view text, ServerLowering lowering, bool beyond1252);
// Whether every text orders against an ASCII text without case the same
// way folded as lowered so: no character of it lies between the folded
// and the lowered form of another character.
bool ordersAsServerLowers(std::string_view text, ServerLowering lowering, bool beyond1252);
// Into out, at most room - 1 bytes and a NUL, cut before a character that
// does not fit (cut set then): the length written.
size_t utf8ToCp1252Into(std::string_view in, char* out, size_t room, bool* cut = nullptr);
// A text file's bytes as engine text: UTF-8 (read through the escapes)
// when it begins with UTF-8's byte-order mark, which is dropped, or when
// its bytes are valid UTF-8 and hold a character above ASCII; any other
// file is Windows-1252, a byte 1252 leaves undefined read as its
// private-use character (never as the lead of an escape).
std::string textFileToCp1252(std::string_view bytes);
// Whether the bytes are UTF-8 without a fault.
bool isValidUtf8(std::string_view bytes);
// The bytes of a UTF-8 text cut at a byte count, without the start of a
// character the cut left unfinished at its end.
size_t utf8CutLength(std::string_view bytes);
// In place, allocating nothing, for names: a character 1252 lacks
// becomes '?'. The new length, never more than the old.
size_t utf8ToCp1252InPlace(char* text, size_t length);
// Through the escapes both ways: the Qt boundary.
QString toQString(std::string_view cp1252);
std::string fromQString(const QString& s);

// Unicode code point of one Windows-1252 byte (undefined bytes map to
// themselves, as the system's conversion does).
char32_t cp1252ToUnicode(unsigned char c);
// The five bytes Windows-1252 leaves undefined: 0x81, 0x8D, 0x8F, 0x90
// and 0x9D. Three of them lead the escapes, so a table's, a script's or a
// file's byte of these is read as its private-use character
// (platform/codepage_tables.h), never as it stands.
inline bool isUndefinedCp1252Byte(unsigned char c) {
  constexpr uint32_t kUndefined = 1u << 0 | 1u << 0xC | 1u << 0xE | 1u << 0xF | 1u << 0x1C;
  return unsigned(c - 0x81) < 0x1D && (kUndefined >> (c - 0x81) & 1);
}
// Windows-1252 byte of a code point, or 0 when there is none.
unsigned char unicodeToCp1252(char32_t u);

// OEM (437) <-> ANSI (1252) in place, byte for byte, with a best fit
// where the target lacks a character (report files and names).
void oemToAnsi(char* text, size_t length);
void ansiToOem(char* text, size_t length);
void oemToAnsi(std::string& text);
void ansiToOem(std::string& text);
unsigned char oemToAnsiChar(unsigned char c);
unsigned char ansiToOemChar(unsigned char c);

}  // namespace kes
