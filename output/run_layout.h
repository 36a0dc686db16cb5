/*
** Placing the text of one run: a driver hands the run and its measures
** (how wide a piece of text is, how an escape's x becomes its own unit),
** and receives every piece of text with its position and style. Left text
** starts at the last ESC 1 position or where the previous text ended; a
** right-aligned block (ESC 5 ... ESC 8 x) ends at x, a centred block
** (ESC 6 ... ESC 7 x) is centred on x, a justified block (ESC 4 w ... ESC 4)
** is spread over its width by widening its blanks. Text after a block
** goes on where the block ended. A block the run does not close is placed
** as left text.
**
** The pieces of an open block wait in a buffer the layout keeps between
** runs, so a driver that keeps one layout does not allocate per line.
*/
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kes {

struct RunStyle {
  int font = -1;          // font id, -1 before the run selects one
  int styleBits = 0;      // 0x01 bold, 0x02 italic, 0x04 underline, 0x08 strikeout
  int size = 0;           // 1/720 inch
  uint8_t red = 0, green = 0, blue = 0;
  bool hasBaseline = false;
  int baseline = 0;       // ESC 10 offset
};

struct RunPiece {
  const uint8_t* text = nullptr;
  size_t length = 0;
  RunStyle style;
  double x = 0;           // where the piece starts, in the driver's unit
  double width = 0;
};

class RunMeasure {
 public:
  virtual ~RunMeasure() = default;
  virtual double textWidth(const RunStyle& style, const uint8_t* text, size_t length) = 0;
  // An escape's x (ESC 1, 7, 8) in the driver's unit.
  virtual double positionX(int x) = 0;
  // A justified block's width (ESC 4) in the driver's unit.
  virtual double blockWidth(int width) = 0;
  virtual void draw(const RunPiece& piece) = 0;
};

class TextRunLayout {
 public:
  // Lays out the run and draws it; a run may start with a style carried
  // over from an earlier run of the same line.
  void layout(const uint8_t* run, size_t length, RunMeasure& measure, RunStyle start = {});

 private:
  enum class Block { None, Right, Centre, Justify };
  void openBlock(Block kind, RunMeasure& m);
  void closeBlock(double anchor, RunMeasure& m);
  void flushAsLeft(RunMeasure& m);

  std::vector<RunPiece> pieces_;
  Block block_ = Block::None;
  double pen_ = 0;
  double blockWidth_ = 0;
};

}  // namespace kes
