/*
 * Writes and reads the escape sequences of text runs. EscapeSequence puts one escape into the
 * caller's buffer, while TextRunReader::next walks a run once from front to back, handing out text
 * stretches and escapes until the run ends or cuts an escape short.
 */
#include "output/escapes.h"

#include "platform/bytes.h"

namespace kes {

uint8_t* EscapeSequence(uint8_t* out, int code, int arg1, int arg2, int arg3) {
  out[0] = kEsc;
  out[1] = uint8_t(code);
  storeU16(out + 2, uint16_t(arg1));
  uint8_t* p = out + 4;
  // Compared as 16 bits, so 65535 counts as absent just as -1 does.
  if (uint16_t(arg2) != 0xFFFF) {
    storeU16(p, uint16_t(arg2));
    p += 2;
    if (uint16_t(arg3) != 0xFFFF) {
      storeU16(p, uint16_t(arg3));
      p += 2;
    }
  }
  return p;
}

namespace {

int argumentsOf(uint8_t code) {
  for (const EscapeInfo& e : kEscapeCodes)
    if (e.code == code) return e.arguments;
  return 0;  // an unknown code is read as a bare two-byte escape
}

}  // namespace

bool TextRunReader::next(RunToken& t) {
  if (pos_ >= length_) return false;
  t = RunToken{};
  if (run_[pos_] != kEsc) {
    size_t end = pos_;
    while (end < length_ && run_[end] != kEsc) ++end;
    // Text tokens point into the run instead of copying it, so the run must outlive them.
    t.kind = RunToken::Text;
    t.text = run_ + pos_;
    t.length = end - pos_;
    pos_ = end;
    return true;
  }
  if (pos_ + 1 >= length_) {
    truncated_ = true;
    pos_ = length_;
    return false;
  }
  uint8_t code = run_[pos_ + 1];
  if (code == kEsc) {  // a 27 of the text, doubled
    t.kind = RunToken::Text;
    t.text = run_ + pos_ + 1;
    t.length = 1;
    pos_ += 2;
    return true;
  }
  int n = argumentsOf(code);
  if (code == kEscJustify) {
    // The opening form carries the width, the closing form nothing.
    n = justifyOpen_ ? 0 : 1;
  }
  if (pos_ + 2 + size_t(n) * 2 > length_) {
    truncated_ = true;
    pos_ = length_;
    return false;
  }
  // Flipped only after the length check, so a justify escape cut short leaves the state as it was.
  if (code == kEscJustify) justifyOpen_ = !justifyOpen_;
  t.kind = RunToken::Escape;
  t.code = code;
  t.argumentCount = uint8_t(n);
  for (int i = 0; i < n; ++i) t.args[i] = loadU16(run_ + pos_ + 2 + 2 * size_t(i));
  pos_ += 2 + size_t(n) * 2;
  return true;
}

}  // namespace kes
