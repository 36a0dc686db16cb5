/*
** The code pages of table texts. A dBASE or FoxPro table names the code
** page of its texts by a mark (header byte 29) or, in a dBASE 7 table, a
** language driver name; its field values, memos and index keys are read
** through that page into the engine's Windows-1252 text, where a
** character 1252 lacks is kept as its escape (platform/codepage.h), and
** the engine's texts are written back in the page's bytes where a table's
** own bytes are compared (index keys) or written (exports).
**
** Read here: the DOS pages (437, 737, 850, 852, 857, 860, 861, 863, 865,
** 866), the Windows pages (874, 1250-1257, and the double-byte 932, 936,
** 949 and 950 through the C library's converter) and the Macintosh pages
** (10000, 10006, 10007, 10029). 1252 is the engine's own text: read as
** stored but for the bytes it leaves undefined. A byte a page read here
** leaves undefined (or a byte of a double-byte page that starts no
** character) is kept as the private-use character U+F700 + the byte, and
** written back as that byte, so a text read from a table goes back to
** the table's very bytes; in 1252 too, where such a byte would otherwise
** be taken for the lead of an escape. A page named but
** not read here (Kamenicky 895, Mazovia 620) or a mark that names no page
** is never guessed: its ASCII reads as stored, every byte above 127 as
** the replacement mark U+FFFD.
*/
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kes {

// The base of the characters that keep the bytes a page leaves undefined.
inline constexpr char32_t kUndefinedByteBase = 0xF700;

// The code page a table's code-page mark names; 0 for the mark 0 (none),
// kUnknownCodePage for a mark that names no code page.
inline constexpr uint16_t kUnknownCodePage = 1;
uint16_t codePageOfMark(unsigned char mark);
// The code page a dBASE 7 language driver name names: "DB850WE0" 850,
// "DBWINUS0" and "DBWINWE0" 1252; 0 for a name that names none.
uint16_t codePageOfDriverName(std::string_view name);
// Whether the code page's text can be read (and written) here.
bool canReadCodePage(uint16_t codePage);
// A Windows code page (874, 932-950, 1250-1258), as against DOS and
// Macintosh pages.
bool isWindowsCodePage(uint16_t codePage);

// A table's text in its code page into Windows-1252 with escapes: into
// out, at most room - 1 bytes and a NUL, cut before a character that does
// not fit (cut set then): the length written. Or whole.
size_t tableTextToCp1252Into(uint16_t codePage, std::string_view in, char* out, size_t room, bool* cut = nullptr);
std::string tableTextToCp1252(uint16_t codePage, std::string_view in);
// Back: Windows-1252 text with escapes into the bytes of the code page (as
// a table of that page stores it: every text read from the page comes back
// as its bytes), a character the page lacks as '?'; at
// most room - 1 bytes and a NUL, a character never cut. The length
// written.
size_t cp1252ToTableTextInto(uint16_t codePage, std::string_view in, char* out, size_t room);

// The characters of bytes 0x80-0xFF of a single-byte code page; null for
// a page without a table here.
const char16_t* highHalfOfCodePage(uint16_t codePage);

// Code points into one code page's bytes, text after text: a single-byte
// page by its table (turned round on the first letter above ASCII), a
// double-byte page through the C library's converter, opened once.
class CodePageEncoder {
 public:
  explicit CodePageEncoder(uint16_t codePage);
  ~CodePageEncoder();
  CodePageEncoder(const CodePageEncoder&) = delete;
  CodePageEncoder& operator=(const CodePageEncoder&) = delete;

  uint16_t codePage() const { return m_page; }
  // Whether the page's text can be written here.
  bool ok() const;
  // The most bytes one character takes: 2 on a double-byte page, else 1.
  size_t maxCharBytes() const;
  // The page's bytes of u at out (room for 2): their count, 0 when the
  // page lacks the character.
  size_t encode(char32_t u, char* out);

 private:
  struct Pairs;
  uint16_t m_page;
  const char16_t* m_high = nullptr;
  std::unique_ptr<Pairs> m_pairs;
  // The high half turned round: code point and byte, by code point.
  std::vector<std::pair<char16_t, uint8_t>> m_bytes;
};

}  // namespace kes
