/*
 * Walks a run token by token and hands the driver its text with positions. Text outside a block is
 * drawn at once at the pen, which then moves on by the text's width. Text inside a block is
 * measured but held back, because its start depends on the total width, known only when the
 * closing escape arrives. Closing or abandoning a block draws the held pieces, empties the buffer
 * and leaves the pen at their end.
 */
#include "output/run_layout.h"

#include "output/escapes.h"

namespace kes {

void TextRunLayout::flushAsLeft(RunMeasure& m) {
  for (RunPiece& p : pieces_) {
    p.x = pen_;
    m.draw(p);
    pen_ += p.width;
  }
  pieces_.clear();
  block_ = Block::None;
}

void TextRunLayout::openBlock(Block kind, RunMeasure& m) {
  // Blocks do not nest: one still open is placed as left text before the new one starts.
  if (block_ != Block::None) flushAsLeft(m);
  block_ = kind;
}

void TextRunLayout::closeBlock(double anchor, RunMeasure& m) {
  double total = 0;
  for (const RunPiece& p : pieces_) total += p.width;
  if (block_ == Block::Justify) {
    size_t blanks = 0;
    for (const RunPiece& p : pieces_)
      for (size_t i = 0; i < p.length; ++i) blanks += p.text[i] == ' ';
    double extra = blockWidth_ - total;
    // With a width of 100, text of 80 and 4 blanks, each blank gains 5. Text wider than the block
    // gets 0 and runs over; it is not squeezed.
    double perBlank = extra > 0 && blanks > 0 ? extra / double(blanks) : 0;
    double x = pen_;
    for (const RunPiece& p : pieces_) {
      // Each word with the blank after it, the blank widened.
      size_t i = 0;
      while (i < p.length) {
        size_t j = i;
        while (j < p.length && p.text[j] != ' ') ++j;
        // Taking the blank in keeps every segment at least one byte long, so the loop advances and
        // the last-byte test below stays in bounds.
        if (j < p.length) ++j;
        RunPiece seg = p;
        seg.text = p.text + i;
        seg.length = j - i;
        seg.width = j - i == p.length ? p.width : m.textWidth(p.style, seg.text, seg.length);
        seg.x = x;
        m.draw(seg);
        x += seg.width + (seg.text[seg.length - 1] == ' ' ? perBlank : 0);
        i = j;
      }
    }
    pen_ = x;
  } else {
    // Centred on 100, a total of 40 starts at 80 and ends at 120.
    double x = block_ == Block::Right ? anchor - total : anchor - total / 2;
    for (RunPiece& p : pieces_) {
      p.x = x;
      m.draw(p);
      x += p.width;
    }
    pen_ = x;
  }
  pieces_.clear();
  block_ = Block::None;
}

void TextRunLayout::layout(const uint8_t* run, size_t length, RunMeasure& m, RunStyle style) {
  pieces_.clear();
  block_ = Block::None;
  pen_ = 0;
  TextRunReader reader(run, length);
  RunToken t;
  while (reader.next(t)) {
    if (t.kind == RunToken::Text) {
      RunPiece p;
      p.text = t.text;
      p.length = t.length;
      // The piece keeps its own copy, so later font or colour escapes do not alter text already
      // waiting.
      p.style = style;
      p.width = m.textWidth(style, t.text, t.length);
      if (block_ == Block::None) {
        p.x = pen_;
        m.draw(p);
        pen_ += p.width;
      } else {
        pieces_.push_back(p);
      }
      continue;
    }
    switch (t.code) {
      case kEscMoveTo:
        // Must come before the pen moves, since the waiting text belongs at the old position.
        if (block_ != Block::None) flushAsLeft(m);
        pen_ = m.positionX(t.args[0]);
        break;
      case kEscFont:
        style.font = t.args[0];
        style.styleBits = t.args[1];
        style.size = t.args[2];
        break;
      case kEscColour:
        style.red = uint8_t(t.args[0]);
        style.green = uint8_t(t.args[1]);
        style.blue = uint8_t(t.args[2]);
        break;
      case kEscBaseline:
        style.hasBaseline = true;
        style.baseline = int16_t(t.args[0]);
        break;
      case kEscRightBegin:
        openBlock(Block::Right, m);
        break;
      case kEscCentreBegin:
        openBlock(Block::Centre, m);
        break;
      case kEscJustify:
        if (t.argumentCount == 1) {
          openBlock(Block::Justify, m);
          blockWidth_ = m.blockWidth(t.args[0]);
        } else if (block_ == Block::Justify) {
          closeBlock(0, m);
        }
        break;
      case kEscRightEnd:
        if (block_ == Block::Right) closeBlock(m.positionX(t.args[0]), m);
        break;
      case kEscCentreEnd:
        if (block_ == Block::Centre) closeBlock(m.positionX(t.args[0]), m);
        break;
      default:
        break;  // codes a driver does not know are passed over
    }
  }
  if (block_ != Block::None) flushAsLeft(m);
}

}  // namespace kes
