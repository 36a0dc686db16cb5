/*
 * Gathers independent helpers: static text buffers, number conversion, path splitting, temporary
 * names and heap blocks that know their size. The path functions build on fileNamePart and
 * withoutExtension, and those that split return views into the caller's text. The heap functions
 * share a header in front of the pointer they hand out, so a block must come from them to be
 * resized, measured or freed by them. One countdown, shared with heapAllocationFails, can make a
 * chosen allocation fail.
 */
#include "platform/helpers.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <unistd.h>

#include "platform/edition.h"
#include "platform/tempfiles.h"

namespace kes {

namespace {
char g_textBuffers[2][kTextBufferSize];

void trace(const char*) {
  // Trace texts go to the debugger output only; nothing is shown.
}
}  // namespace

char* textBuffer(int buffer) { return g_textBuffers[buffer == 0 ? 0 : 1]; }

char* setTextBuffer1(std::string_view text) {
  char* b = textBuffer(1);
  // Clearing the whole buffer removes the rest of a longer earlier text and supplies the ending
  // zero. The text must not itself lie in buffer 1, as it would be wiped before the copy.
  std::memset(b, 0, kTextBufferSize);
  size_t n = text.size() < kTextBufferSize - 1 ? text.size() : kTextBufferSize - 1;
  if (n) std::memcpy(b, text.data(), n);
  return b;
}

// value counts units of the last decimal place: 1234 with 2 decimals gives "12.34".
int intToStr(uint16_t value, std::string& out, int decimals, char decimalChar) {
  if (decimals <= 0) {
    out = std::to_string(value);
    return int(out.size());
  }
  unsigned divisor = 1;
  for (int i = 0; i < decimals; ++i) divisor *= 10;
  std::string frac = std::to_string(value % divisor);
  // The remainder loses its leading zeros as a number: 1205 leaves 5, which must become "05" to
  // give "12.05".
  if (frac.size() < size_t(decimals)) frac.insert(0, size_t(decimals) - frac.size(), '0');
  out = std::to_string(value / divisor);
  out += decimalChar;
  out += frac;
  return int(out.size());
}

// The reverse of intToStr: "12.5" with 2 decimals gives 1250, both returned and stored in out. A
// negative result is a failure, -2 for too many decimals and -1 otherwise, and leaves out
// untouched. With decimals asked for, trailing zeros after the point are cut from the caller's own
// text.
int strToInt(std::string& text, int* out, int decimals, char decimalChar) {
  if (decimals != 0) {
    size_t dp = text.find(decimalChar);
    if (dp != std::string::npos) {
      while (text.size() > dp + 1 && text.back() == '0') text.pop_back();
      std::string_view after = std::string_view(text).substr(dp + 1);
      if (after.size() > size_t(decimals)) {
        trace("strToInt:  Too many decimal places.\n");
        return -2;
      }
      if (after.find(decimalChar) != std::string_view::npos) {
        trace("strToInt:  Too many decimal points.\n");
        return -1;
      }
    }
  }
  int acc = 0;
  int counter = 0;
  for (char c : text) {
    if (c == decimalChar) {
      counter = 1;
      continue;
    }
    if (c < '0' || c > '9') {
      trace("strToInt:  Invalid character in number.\n");
      return -1;
    }
    // Tested before the digit is taken in, so acc can reach 3276 * 10 + 9 = 32769 at most.
    if (acc >= 3277) {
      trace("strToInt:  Number is too big.  It should be less than 3277.00\n");
      return -1;
    }
    acc = acc * 10 + (c - '0');
    if (counter != 0) ++counter;
  }
  if (decimals >= 1) {
    // counter is one more than the digits seen after the point. For "12.5" it is 2, so with 2
    // decimals one step remains and 125 becomes 1250.
    int steps = counter != 0 ? decimals - (counter - 1) : decimals;
    for (int i = 0; i < steps; ++i) {
      if (acc >= 3277) {
        trace("strToInt:  Number is too big.  It should be less than 3277.00\n");
        return -1;
      }
      acc *= 10;
    }
  }
  *out = acc;
  return acc;
}

namespace {
bool isAsciiDigit(char ch) { return ch >= '0' && ch <= '9'; }
}  // namespace

// Takes an optional minus, digits, and a point only with digits after it; "+1", ".5", "5." and
// "1e3" are refused.
bool plainDecimal(std::string_view text, double& value) {
  const bool negative = !text.empty() && text[0] == '-';
  size_t i = negative ? 1 : 0;
  size_t digits = 0, decimals = 0;
  uint64_t mantissa = 0;
  auto digit = [&](char ch) {
    // Below 2^59, ten times the mantissa plus a digit still fits 64 bits. Beyond that it sticks at
    // all ones, which is above 2^53 and so forces the full conversion.
    if (mantissa < (uint64_t(1) << 59)) mantissa = mantissa * 10 + uint64_t(ch - '0');
    else mantissa = ~uint64_t(0);  // too many digits for the short way
  };
  while (i < text.size() && isAsciiDigit(text[i])) digit(text[i++]), ++digits;
  if (digits == 0) return false;
  if (i < text.size() && text[i] == '.') {
    if (++i == text.size()) return false;
    while (i < text.size() && isAsciiDigit(text[i])) digit(text[i++]), ++decimals;
  }
  if (i != text.size()) return false;
  // Digits that a double holds exactly over an exact power of ten: one
  // correctly rounded division gives the value a full conversion gives.
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (mantissa <= (uint64_t(1) << 53) && decimals < std::size(kPowers)) {
    double v = double(mantissa) / kPowers[decimals];
    value = negative ? -v : v;
    return true;
  }
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// size includes the ending zero, the result does not: "hello" into 4 bytes gives "hel" and 3.
size_t copyTextCut(char* out, size_t size, std::string_view text) {
  if (!out || size == 0) return 0;
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(out, text.data(), n);
  out[n] = 0;
  return n;
}

std::string_view fileNamePart(std::string_view path) {
  size_t sep = path.find_last_of("/\\");
  // A colon counts only when there is no slash, so "C:name" gives "name".
  if (sep == std::string_view::npos) sep = path.rfind(':');
  return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

std::string_view plainFontFamily(std::string_view face) {
  const size_t open = face.rfind(" [");
  if (open == std::string_view::npos || open == 0 || face.back() != ']') return face;
  return face.substr(0, open);
}

// Bit 0 stands for drive A, in either case: "c:" gives 4.
uint32_t driveMaskOfPath(std::string_view path) {
  if (path.size() < 2 || path[1] != ':') return 0;
  char letter = path[0];
  if (letter >= 'a' && letter <= 'z') return 1u << (letter - 'a');
  if (letter >= 'A' && letter <= 'Z') return 1u << (letter - 'A');
  return 0;
}

std::string_view folderPart(std::string_view path) {
  // The separator stays with the folder, so folder and name joined give the path back.
  return path.substr(0, path.size() - fileNamePart(path).size());
}

std::string_view withoutExtension(std::string_view path) {
  size_t nameStart = path.size() - fileNamePart(path).size();
  size_t dot = path.rfind('.');
  // A dot before the name belongs to a folder: "a.b/c" has no extension.
  return dot != std::string_view::npos && dot >= nameStart ? path.substr(0, dot) : path;
}

std::string_view extensionPart(std::string_view path) {
  size_t stem = withoutExtension(path).size();
  return stem == path.size() ? std::string_view() : path.substr(stem + 1);
}

// Returns 1 only when an extension was written. Replacing with an empty one strips the old
// extension and returns 0.
int setFileExtension(std::string& path, std::string_view extension, bool replace) {
  if ((!replace && extension.empty()) || path.empty()) return 0;
  size_t stem = withoutExtension(path).size();
  bool hasExt = stem < path.size();
  if (!replace && hasExt) return 0;
  path.resize(stem);
  if (extension.empty()) return 0;
  path += '.';
  path += extension;
  return 1;
}

std::string makeTempFileName(std::string_view extension) {
  char pid[32];
  // The process id keeps running processes apart; within one process, the same extension gives the
  // same name again.
  std::snprintf(pid, sizeof pid, "%x", unsigned(getpid()));
  std::string name = privateTempFolder();
  name += editionNames().product;
  name += pid;
  name += '.';
  name += extension;
  return name;
}

// A heap block carries its size in a header in front of the caller's part.
namespace {
// More than the size needs, so that the caller's part keeps the 16-byte alignment of a base that
// has it.
constexpr size_t kHeader = 16;
int g_failAfter = 0;
// Set to 3, the countdown lets two attempts pass, fails the third and then stays at 0, so later
// ones pass.
bool injectedFailure() { return g_failAfter > 0 && --g_failAfter == 0; }
inline size_t& blockSize(void* base) { return *static_cast<size_t*>(base); }
}  // namespace

void failHeapAllocationAfter(int n) { g_failAfter = n; }

bool heapAllocationFails() { return injectedFailure(); }

void* processHeapAlloc(unsigned /*flags*/, size_t size) {
  if (injectedFailure()) return nullptr;
  void* base = std::calloc(1, kHeader + size);
  if (!base) return nullptr;
  blockSize(base) = size;
  return static_cast<char*>(base) + kHeader;
}

void* processHeapReAlloc(void* block, size_t size) {
  if (!block) return processHeapAlloc(0, size);
  if (injectedFailure()) return nullptr;
  void* base = static_cast<char*>(block) - kHeader;
  // Read before realloc, which may move the block and release the old one.
  size_t old = blockSize(base);
  void* grown = std::realloc(base, kHeader + size);
  // On failure the old block is still valid and still the caller's to free.
  if (!grown) return nullptr;
  blockSize(grown) = size;
  // Only the added bytes are cleared, matching the zeroed memory that processHeapAlloc gives.
  if (size > old) std::memset(static_cast<char*>(grown) + kHeader + old, 0, size - old);
  return static_cast<char*>(grown) + kHeader;
}

int processHeapFree(void* block) {
  if (!block) return 0;
  std::free(static_cast<char*>(block) - kHeader);
  return 1;
}

size_t processHeapSize(const void* block) {
  if (!block) return 0;
  return *reinterpret_cast<const size_t*>(static_cast<const char*>(block) - kHeader);
}

}  // namespace kes
