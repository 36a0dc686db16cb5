/*
** The selection-criteria token stream: stepping through its tokens and
** changing the width of its field references between the memory form
** (32-bit field positions) and the form of library entries (16-bit).
**
** A token is one lead byte and, for the operand kinds, a payload: a field
** reference (lead 32), a text or memo text (34, 38; zero-ended), a number
** or time (35, 49; a double), a date (36; 32 bits), a logical (37; one
** byte), a datetime (48; 32 bits and a double). Every other byte is a
** token of its own. Streams read from files are not trusted: a token that
** runs past the stream's end is reported, never read beyond.
*/
#pragma once

#include <cstddef>
#include <cstdint>

namespace kes {

inline constexpr uint8_t kCriteriaFieldRef = 32;

// The length of the token at the start of a stream of `remaining` bytes
// whose field references are refWidth (4 or 2) bytes wide; 0 when the
// token runs past the end.
size_t CriteriaTokenLength(const uint8_t* token, size_t remaining, int refWidth = 4);

// The composite's stream helpers (a base of CKesComposite).
class KesCompositeCriteria {
 public:
  // The stream's length after its references are narrowed from 4 to 2
  // bytes (widen 0) or widened from 2 to 4 bytes (widen 1); a token cut
  // off by the end is counted as it stands.
  static size_t CriteriaConvertedLength(const uint8_t* stream, size_t length, int widen);
  // Copies the stream with its references narrowed (the low 16 bits kept)
  // or widened (zero-extended): 0, or 1 when the source is null, a token
  // is cut off by the end, or the target is too small.
  static int ConvertCriteriaRefs(const uint8_t* source, size_t length, uint8_t* target,
                                 size_t capacity, int widen);
};

}  // namespace kes
