/*
** Text runs: byte strings of Windows-1252 text with escape sequences that
** set position, alignment, font and colour. An escape is ESC (27), a code
** byte and 16-bit little-endian arguments; a 27 that belongs to the text
** is written twice. The writers build escapes with EscapeSequence; the
** drivers read runs with TextRunReader, which never reads past the run's
** length: an escape cut short by the end of the run ends the run there.
*/
#pragma once

#include <cstddef>
#include <cstdint>

namespace kes {

inline constexpr uint8_t kEsc = 27;

enum EscapeCode : uint8_t {
  kEscMoveTo = 1,        // x: the following text starts at x
  kEscFont = 3,          // font id, style bits, size
  kEscJustify = 4,       // width (opening form) or nothing (closing form)
  kEscRightBegin = 5,    // right-aligned block begins
  kEscCentreBegin = 6,   // centred block begins
  kEscCentreEnd = 7,     // x, second value: the centred block is centred on x
  kEscRightEnd = 8,      // x: the right-aligned block ends at x
  kEscBaseline = 10,     // offset of the following text's baseline
  kEscColour = 12,       // red, green, blue
};

struct EscapeInfo {
  uint8_t code;
  uint8_t arguments;     // the justified block's closing form has none
  const char* meaning;
};

inline constexpr EscapeInfo kEscapeCodes[] = {
    {kEscMoveTo, 1, "move to x"},
    {kEscFont, 3, "select font"},
    {kEscJustify, 1, "justified block"},
    {kEscRightBegin, 0, "right-aligned block begins"},
    {kEscCentreBegin, 0, "centred block begins"},
    {kEscCentreEnd, 2, "centred block ends"},
    {kEscRightEnd, 1, "right-aligned block ends"},
    {kEscBaseline, 1, "baseline offset"},
    {kEscColour, 3, "text colour"},
};

// Writes ESC, the code and the first argument; the second only when it is
// not -1, the third only when the second was written and it is not -1.
// Returns the position after the last byte written (4, 6 or 8 bytes on).
uint8_t* EscapeSequence(uint8_t* out, int code, int arg1, int arg2, int arg3);

struct RunToken {
  enum Kind : uint8_t { Text, Escape };
  Kind kind = Text;
  uint8_t code = 0;
  uint8_t argumentCount = 0;
  uint16_t args[3] = {0, 0, 0};
  // Text: the bytes (a doubled ESC gives one byte 27).
  const uint8_t* text = nullptr;
  size_t length = 0;
};

class TextRunReader {
 public:
  TextRunReader(const uint8_t* run, size_t length) : run_(run), length_(run ? length : 0) {}
  // The next token; false at the end of the run or at an escape the run
  // cuts short (truncated() then says so).
  bool next(RunToken& token);
  bool truncated() const { return truncated_; }

 private:
  const uint8_t* run_;
  size_t length_;
  size_t pos_ = 0;
  bool justifyOpen_ = false;
  bool truncated_ = false;
};

}  // namespace kes
