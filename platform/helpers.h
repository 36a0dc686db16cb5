/*
** Program-wide helpers: the two text buffers, scaled decimal
** numbers, path cutting, temporary names and the zero-filling heap.
**
** The text buffers are the only state here. A text stays valid until the
** next fill of the same buffer; a caller that needs two texts at once
** loads them into buffers 0 and 1.
*/
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kes {

inline constexpr size_t kTextBufferSize = 256;

// The text buffer itself (0 or 1).
char* textBuffer(int buffer);
// Copies a text into buffer 1 (cut to fit) and returns the buffer.
char* setTextBuffer1(std::string_view text);
// Copies text into a caller's buffer of size bytes, cut to size - 1 and
// NUL-terminated; returns the length copied (0 and nothing written for a
// null buffer or size 0).
size_t copyTextCut(char* out, size_t size, std::string_view text);

// The numbers of a text that starts "yyyy-mm-dd" (digits and hyphens
// only); false for any other text.
inline bool splitIsoDate(std::string_view text, int& year, int& month, int& day) {
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return false;
  auto digit = [&](size_t i) { return unsigned(text[i] - '0'); };
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (digit(i) > 9) return false;
  year = int(digit(0) * 1000 + digit(1) * 100 + digit(2) * 10 + digit(3));
  month = int(digit(5) * 10 + digit(6));
  day = int(digit(8) * 10 + digit(9));
  return true;
}

// A plain decimal text: an optional minus, digits, and either a point
// with digits or no point; false for any other text (value untouched).
// Its value is the nearest double, as a full conversion gives it, read
// the short way for up to 15 or 16 digits.
bool plainDecimal(std::string_view text, double& value);

// Scaled numbers: an unsigned 16-bit value holding a decimal quantity
// times 10^decimals.
int intToStr(uint16_t value, std::string& out, int decimals, char decimalChar);
// Parses text into a scaled value: returns it (0 or more) and stores it in
// *out, or returns -1 (malformed, too big) or -2 (too many decimals) and
// leaves *out alone. Trailing zeros of the fraction are removed from the
// caller's text first.
int strToInt(std::string& text, int* out, int decimals, char decimalChar);

// Path cutting, one rule for every path the program cuts, whichever
// separator it was written with: the file name starts after the last '/'
// or '\'; in a path with neither, after its last ':' (a drive colon:
// "C:REPORT.KSQ" names REPORT.KSQ on drive C:, and "C:" alone is a
// folder); else the whole path is the name. The folder is what stands
// before the name, its separator or colon included. The extension is what
// follows the last '.' of the name; a point in a folder name is never one.
std::string_view fileNamePart(std::string_view path);
std::string_view folderPart(std::string_view path);
// The extension without its point; empty when the name has no point.
std::string_view extensionPart(std::string_view path);
// The drive bit of a path that begins with a letter and ':' (bit 0 for
// A); 0 for any other path, so for every path of this system.
uint32_t driveMaskOfPath(std::string_view path);
// The path without the name's extension and its point.
std::string_view withoutExtension(std::string_view path);
// Writes, keeps or removes the extension of the file-name part; 1 when an
// extension was written.
int setFileExtension(std::string& path, std::string_view extension, bool replace);
// The process's fixed temporary name for an extension: the product code,
// the process id in lower-case hex, "." and the extension, in the
// process's private temporary folder.
std::string makeTempFileName(std::string_view extension);

// A font family without the foundry the font database adds to a family
// that several foundries offer ("Nimbus Sans [urw]" is "Nimbus Sans"):
// the name other programs know the family by.
std::string_view plainFontFamily(std::string_view face);

// Zero-filled heap blocks that know their size.
void* processHeapAlloc(unsigned flags, size_t size);
void* processHeapReAlloc(void* block, size_t size);
int processHeapFree(void* block);
size_t processHeapSize(const void* block);
// Tests: the n-th heap allocation from now fails (0: none fails).
void failHeapAllocationAfter(int n);
// Counts one allocation against that setting: true when this is the one
// to fail. Code that allocates through the C++ library asks it first, so
// the tests reach its out-of-memory paths too.
bool heapAllocationFails();

}  // namespace kes
