/*
** A run as the drivers that place text by stops see it (RTF tab stops,
** HTML boxes): positions, aligned blocks opened and closed at their x,
** font and colour changes, and text, in the order of the run. Justified
** blocks and baseline offsets give their text as it comes. A run cut
** inside an escape ends there.
*/
#pragma once

#include <cstddef>
#include <cstdint>

#include "output/escapes.h"

namespace kes {

class AlignedRunSink {
 public:
  virtual ~AlignedRunSink() = default;
  virtual void moveTo(int x) = 0;
  // kind 'r': a right-aligned block, 'c': a centred one.
  virtual void blockBegin(char kind) = 0;
  // Where the open block ends (right) or is centred.
  virtual void blockEnd(int x) = 0;
  virtual void font(int id, int style, int size) = 0;
  virtual void colour(uint8_t red, uint8_t green, uint8_t blue) = 0;
  virtual void text(const uint8_t* text, size_t length) = 0;
};

inline void walkAlignedRun(const uint8_t* run, size_t length, AlignedRunSink& sink) {
  TextRunReader reader(run, length);
  RunToken t;
  while (reader.next(t)) {
    if (t.kind == RunToken::Text) {
      sink.text(t.text, t.length);
      continue;
    }
    switch (t.code) {
      case kEscMoveTo: sink.moveTo(t.args[0]); break;
      case kEscRightBegin: sink.blockBegin('r'); break;
      case kEscCentreBegin: sink.blockBegin('c'); break;
      case kEscRightEnd:
      case kEscCentreEnd: sink.blockEnd(t.args[0]); break;
      case kEscFont: sink.font(t.args[0], t.args[1], t.args[2]); break;
      case kEscColour: sink.colour(uint8_t(t.args[0]), uint8_t(t.args[1]), uint8_t(t.args[2])); break;
      default: break;
    }
  }
}

}  // namespace kes
