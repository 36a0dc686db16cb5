/*
 * Turns the calls of a page-printing run into an RTF file. beginDoc reads the page geometry and
 * writes the header; then each printed line, from beginLine through storeRun to endLine, becomes
 * one paragraph of exact height whose tab stops place its text. Lines, boxes and images become
 * shapes that wait in shapes_ until the next paragraph carries them, or until eject or endDoc
 * makes an empty one for them. Vertical distance is never written as it happens: it is worked out
 * from lastBottom_, the bottom of the last paragraph written, when the next one comes.
 */
#include "drivers/rtf_driver.h"

#include <QBuffer>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "drivers/aligned_run.h"
#include "drivers/append_format.h"
#include "output/driver_api.h"
#include "output/escapes.h"
#include "output/font_table.h"
#include "output/job_record.h"
#include "output/kesdoc_output.h"
#include "output/page_cursor.h"
#include "platform/bytes.h"
#include "platform/codepage.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/metafile.h"
#include "platform/handles.h"

namespace kes {

namespace {

constexpr int32_t kDefaultPageHeight = 7920;  // eleven inches, 1/720 inch
// Positions down the page are in 1/720 inch, so a plain doubling turns them into twips.
constexpr int32_t kTwipsPerInch = 1440;
constexpr int32_t kEmuPerInch = 914400;

// Text as the engine keeps it, as RTF: the specials escaped, Windows-1252
// bytes above 127 as hex escapes, a letter beyond the code page as its
// Unicode escape (two for one beyond 16 bits) followed by a "?" for
// readers without Unicode, written as a hex escape (some readers lose the
// rest of a group after a plain one), control characters left out.
void appendEscaped(std::string& out, const uint8_t* text, size_t length, uint8_t hardSpace) {
  static const char kHex[] = "0123456789abcdef";
  const std::string_view s(reinterpret_cast<const char*>(text), length);
  for (size_t at = 0; at < s.size();) {
    const size_t from = at;
    const char32_t u = decodeCp1252Char(s, at);
    if (at - from > 1) {
      auto unit = [&out](uint32_t v) { appendf(out, "\\u%d\\'3f", int(int16_t(uint16_t(v)))); };
      if (u > 0xFFFF) {
        unit(0xD800 + ((u - 0x10000) >> 10));
        unit(0xDC00 + ((u - 0x10000) & 0x3FF));
      } else {
        unit(u);
      }
      continue;
    }
    const uint8_t c = text[from];
    // Tested before the other cases, so the hard space may be any byte value; 0 turns it off, as
    // for font names.
    if (hardSpace && c == hardSpace) {
      out += "\\~";
    } else if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += char(c);
    } else if (c >= 0x80) {
      out += "\\'";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else if (c >= 0x20) {
      out += char(c);
    }
  }
}

// A standard colour of the table (0x00BBGGRR) as red, green, blue.
int red(uint32_t c) { return int(c & 0xFF); }
int green(uint32_t c) { return int((c >> 8) & 0xFF); }
int blue(uint32_t c) { return int((c >> 16) & 0xFF); }

}  // namespace

FontMeasure& RtfDriver::fonts(const uint8_t* job) {
  fonts_.setTable(uint32_t(jobInt(job, kJobRtfFontTable)));
  return fonts_;
}

// Fills g_, all paper sizes and margins in twips, from a job record in mixed units: device pixels,
// 1/720 inch and 1/100 inch. It must run before writeHeader, which prints these values, and before
// any shape is placed.
void RtfDriver::readGeometry(const uint8_t* job) {
  Geometry g;
  const int32_t dx = jobInt(job, kJobRtfDpiX), dy = jobInt(job, kJobRtfDpiY);
  g.dpiX = dx > 0 ? dx : 600;
  g.dpiY = dy > 0 ? dy : g.dpiX;
  g.screenX = gdi::screenDpiX() > 0 ? gdi::screenDpiX() : 96;
  g.screenY = gdi::screenDpiY() > 0 ? gdi::screenDpiY() : 96;
  const bool landscape = jobInt(job, kJobRtfLandscape) == 1;
  // For example 5100 pixels at 600 dpi are 12240 twips, 8.5 inches.
  auto toTwips = [](int32_t device, double dpi) { return int32_t(std::lround(device * kTwipsPerInch / dpi)); };
  const int32_t pw = jobInt(job, kJobRtfPhysicalWidth), ph = jobInt(job, kJobRtfPhysicalHeight);
  g.paperW = pw > 0 ? toTwips(pw, g.dpiX) : (landscape ? 15840 : 12240);
  g.paperH = ph > 0 ? toTwips(ph, g.dpiY) : (landscape ? 12240 : 15840);
  const int32_t leftPixels = std::max(0, jobInt(job, kJobRtfLeftMarginPixels));
  const int32_t offsetX = std::max(0, jobInt(job, kJobRtfPhysicalOffsetX));
  // The pixel margin plus the unprintable edge wins when it is above 0; otherwise the margin in
  // 1/100 inch counts, where 50 gives 720 twips.
  g.marginL = leftPixels + offsetX > 0 ? toTwips(leftPixels + offsetX, g.dpiX)
                                       : std::max(0, jobInt(job, kJobRtfLeftMargin)) * kTwipsPerInch / 100;
  g.marginT = std::max(0, jobInt(job, kJobRtfTopOffset)) * 2;
  // The right margin as set, kept inside the paper with an inch of text.
  g.marginR = std::clamp(jobInt(job, kJobRtfRightMargin) * kTwipsPerInch / 100, 0,
                         std::max(0, g.paperW - g.marginL - kTwipsPerInch));
  // The bottom margin is what the printable height leaves over: paper 15840, top margin 360 and a
  // printable height of 7500 give 15840 - 360 - 15000 = 480.
  const int32_t printable = jobInt(job, kJobRtfPrintableHeight);
  g.marginB = printable > 0 ? std::max(0, g.paperH - g.marginT - printable * 2)
                            : std::max(0, jobInt(job, kJobRtfBottomMargin)) * kTwipsPerInch / 100;
  g_ = g;
}

// Font numbers are the indexes of the job's font table, so a run's font id can go straight into
// \f.
void RtfDriver::writeHeader(const uint8_t* job) {
  out_ = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0\\deflang1033\n{\\fonttbl";
  const FontTable* table = handleTable().get<FontTable>(uint32_t(jobInt(job, kJobRtfFontTable)));
  fontCount_ = table ? int(table->count()) : 0;
  for (int i = 0; i < fontCount_; ++i) {
    const uint8_t* e = table->entry(size_t(i));
    const std::string_view face = fontEntryFace(e);
    // Fixed pitch (LOGFONT pitch 1) is the modern family.
    appendf(out_, "{\\f%d\\f%s\\fcharset%d\\fprq%d ", i, (e[kFontLfPitchAndFamily] & 3) == 1 ? "modern" : "nil",
            e[kFontLfCharSet], (e[kFontLfPitchAndFamily] & 3) == 1 ? 1 : 2);
    appendEscaped(out_, reinterpret_cast<const uint8_t*>(face.data()), face.size(), 0);
    out_ += ";}";
  }
  // \deff0 needs a font 0 even without a table. With fontCount_ at 1, appendCharFormat sends any
  // higher id to it.
  if (fontCount_ == 0) {
    const uint8_t* f = job + kJobRtfDefaultFace;
    size_t n = 0;
    while (n < kJobFaceNameSize && f[n]) ++n;
    out_ += "{\\f0\\fnil\\fcharset0 ";
    if (n)
      appendEscaped(out_, f, n, 0);
    else
      out_ += "Courier New";
    out_ += ";}";
    fontCount_ = 1;
  }
  // The lone semicolon is the empty entry 0, the automatic colour, so the standard colours start
  // at 1.
  out_ += "}\n{\\colortbl;";
  for (uint32_t c : kStandardColours) appendf(out_, "\\red%d\\green%d\\blue%d;", red(c), green(c), blue(c));
  out_ += "}\n";
  appendf(out_, "\\paperw%d\\paperh%d\\margl%d\\margr%d\\margt%d\\margb%d%s\\sectd\\sbknone\n", g_.paperW, g_.paperH,
          g_.marginL, g_.marginR, g_.marginT, g_.marginB, jobInt(job, kJobRtfLandscape) == 1 ? "\\landscape" : "");
}

// Closes any open line, so storeRun ignores runs until beginLine opens a printed one.
int32_t RtfDriver::preCall(uint8_t* job) {
  linePrint_ = false;
  fonts(job);
  return 1;
}

int32_t RtfDriver::beginDoc(uint8_t* job) {
  pageBreak_ = pageHasText_ = linePrint_ = false;
  shapes_.clear();
  shapeId_ = 0;
  lastBottom_ = 0;
  hardSpace_ = uint8_t(jobInt(job, kJobRtfHardSpace));
  fonts(job);
  readGeometry(job);
  // A nonzero answer from open is returned negated, and nothing has been written then; 0 means the
  // document is open.
  if (const int32_t text = file_.open(job, kJobRtfOutputFile, kJobRtfFileName, kJobRtfFileNameSize)) return -text;
  writeHeader(job);
  write(job);
  PageCursor::setPosition(job, 0);
  return 0;
}

void RtfDriver::write(uint8_t* job) {
  file_.write(job, out_);
  out_.clear();
}

// Waiting shapes need a paragraph of their own before the brace that ends the document.
int32_t RtfDriver::endDoc(uint8_t* job, int32_t) {
  flushShapes();
  out_ += "}\n";
  write(job);
  return file_.close(job) ? 1 : 0;
}

// Writes nothing: the page break comes from eject. Resetting lastBottom_ makes the first
// paragraph's space count from position 0 of the new page.
int32_t RtfDriver::newPage(uint8_t* job, int32_t topMargin) {
  PageCursor::newPage(job, topMargin, jobInt(job, kJobRtfTopOffset));
  lastBottom_ = 0;
  return 1;
}

int32_t RtfDriver::beginLine(uint8_t* job, int32_t height, int32_t print) {
  // An RTF export's line comes with its whole height: its descent is in it.
  lineTop_ = PageCursor::position(job);
  // The cursor stays where it is until endLine, so a line that is not printed still takes up its
  // height.
  lineBottom_ = lineTop_ + std::max(0, height);
  linePrint_ = print != 0;
  content_.clear();
  tabs_.clear();
  openBlock_ = -1;
  lineUsed_ = false;
  curFont_ = 0;
  curStyle_ = 0;
  curSize_ = 240;
  curColour_ = 1;
  return 1;
}

// At 96 dpi one pixel is 15 twips, so x 48 becomes 720.
int32_t RtfDriver::screenToTwipsX(int32_t x) const { return int32_t(std::lround(x * kTwipsPerInch / g_.screenX)); }

// Picks the standard colour with the smallest squared distance over red, green and blue; of two
// equally near ones the earlier stays.
int RtfDriver::colourIndex(uint8_t r, uint8_t g, uint8_t b) const {
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < 16; ++i) {
    const uint32_t c = kStandardColours[i];
    const long dr = red(c) - r, dg = green(c) - g, db = blue(c) - b;
    const long d = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || d < bestDistance) best = i, bestDistance = d;
  }
  return best + 1;  // entry 0 of the table is the automatic colour
}

// \plain switches every character attribute off, so styles need no off codes, but font, size and
// colour must all be written again. The size is divided by 5 to get half points: 120 gives \fs24,
// 12 points. The closing space ends the last control word and is not text.
void RtfDriver::appendCharFormat() {
  appendf(content_, "\\plain\\f%d\\fs%d%s%s%s%s\\cf%d ", curFont_ < fontCount_ ? curFont_ : 0,
          std::max(2, curSize_ / 5), (curStyle_ & kStyleBold) ? "\\b" : "", (curStyle_ & kStyleItalic) ? "\\i" : "",
          (curStyle_ & kStyleUnderline) ? "\\ul" : "", (curStyle_ & kStyleStrikeOut) ? "\\strike" : "", curColour_);
}

// The run's parts into the paragraph's text and tab stops.
class RtfDriver::LineSink : public AlignedRunSink {
 public:
  explicit LineSink(RtfDriver& d) : d_(d) {}
  void moveTo(int x) override {
    // Text at the margin needs no stop.
    if (x == 0 && !d_.lineUsed_) return;
    // Each stop goes with one \tab in the text, and the reader matches the two by position along
    // the line.
    d_.tabs_.push_back({d_.screenToTwipsX(x), 'l'});
    d_.content_ += "\\tab ";
    d_.lineUsed_ = true;
  }
  void blockBegin(char kind) override {
    // Where a right or centred block is anchored is known only at its end, so the stop is entered
    // with -1 and found again by index; a pointer would not survive the vector growing.
    d_.openBlock_ = int(d_.tabs_.size());
    d_.tabs_.push_back({-1, kind});
    d_.content_ += "\\tab ";
    d_.lineUsed_ = true;
  }
  void blockEnd(int x) override {
    if (d_.openBlock_ >= 0) d_.tabs_[size_t(d_.openBlock_)].twips = d_.screenToTwipsX(x);
    d_.openBlock_ = -1;
  }
  void font(int id, int style, int size) override {
    d_.curFont_ = id;
    d_.curStyle_ = style;
    d_.curSize_ = size > 0 ? size : 240;
    d_.appendCharFormat();
  }
  void colour(uint8_t r, uint8_t g, uint8_t b) override {
    d_.curColour_ = d_.colourIndex(r, g, b);
    appendf(d_.content_, "\\cf%d ", d_.curColour_);
  }
  // An empty text does not count as use, so a following move to x 0 still adds no stop.
  void text(const uint8_t* t, size_t n) override {
    appendEscaped(d_.content_, t, n, d_.hardSpace_);
    d_.lineUsed_ = d_.lineUsed_ || n > 0;
  }

 private:
  RtfDriver& d_;
};

// A run outside a printed line, or an empty one, is dropped and still answers 1.
int32_t RtfDriver::storeRun(uint8_t*, const uint8_t* run, int32_t length) {
  if (!linePrint_ || !run || length <= 0) return 1;
  LineSink sink(*this);
  walkAlignedRun(run, size_t(length), sink);
  return 1;
}

void RtfDriver::writeParagraph(int32_t heightTwips) {
  // The space above is whatever lies between the last written paragraph and this line: lastBottom_
  // 300 and lineTop_ 420 give \sb240.
  const int32_t gap = std::max(0, lineTop_ - lastBottom_) * 2;
  out_ += "\\pard\\plain";
  // The break belongs to the first paragraph after it, so an eject at the very end of the document
  // adds no blank page.
  if (pageBreak_) out_ += "\\pagebb";
  pageBreak_ = false;
  // A negative \sl is an exact line height. Without it a tall font would stretch the line and push
  // everything below it out of place.
  appendf(out_, "\\sb%d\\sa0\\sl-%d\\slmult0", gap, std::max(2, heightTwips));
  // Stops in order of position; a block never closed has none.
  std::sort(tabs_.begin(), tabs_.end(), [](const TabStop& a, const TabStop& b) { return a.twips < b.twips; });
  // Starting at -1 lets a stop at 0 through; equal positions are written once. The sort
  // invalidates the index in openBlock_, so the line's runs must all be in by now.
  int32_t last = -1;
  for (const TabStop& s : tabs_) {
    if (s.twips < 0 || s.twips == last) continue;
    last = s.twips;
    appendf(out_, "%s\\tx%d", s.kind == 'r' ? "\\tqr" : s.kind == 'c' ? "\\tqc" : "", s.twips);
  }
  out_ += ' ';
  // The shapes go in ahead of the text, which ties them to the page this paragraph falls on.
  out_ += shapes_;
  shapes_.clear();
  out_ += content_;
  out_ += "\\par\n";
  pageHasText_ = true;
}

int32_t RtfDriver::endLine(uint8_t* job, int32_t) {
  if (linePrint_) {
    writeParagraph((lineBottom_ - lineTop_) * 2);
    lastBottom_ = lineBottom_;
    write(job);
  }
  // An unprinted line moves the cursor but not lastBottom_, so its height turns up as space above
  // the next paragraph, just as a skip does.
  PageCursor::setPosition(job, lineBottom_);
  linePrint_ = false;
  return file_.failed() ? 0 : 1;
}

int32_t RtfDriver::skip(uint8_t* job, int32_t distance) {
  PageCursor::skip(job, distance);
  return 1;
}

int32_t RtfDriver::spaceLeft(uint8_t* job, int32_t bottomMargin) {
  const int32_t height = jobInt(job, kJobRtfPrintableHeight);
  return PageCursor::spaceLeft(job, bottomMargin, height > 0 ? height : kDefaultPageHeight,
                               jobInt(job, kJobRtfTopOffset));
}

void RtfDriver::flushShapes() {
  if (shapes_.empty()) return;
  // Shapes with no line after them on their page: an empty paragraph holds them.
  const int32_t top = lineTop_;
  // Top equal to lastBottom_ gives a space of 0. The paragraph is 2 twips high, one unit of 1/720
  // inch, which the increment of lastBottom_ below accounts for.
  lineTop_ = lastBottom_;
  content_.clear();
  tabs_.clear();
  writeParagraph(2);
  lineTop_ = top;
  ++lastBottom_;
}

int32_t RtfDriver::eject(uint8_t* job, int32_t print) {
  if (print) {
    flushShapes();
    // Only a page that got a paragraph asks for a break, so empty pages leave no trace. Without
    // print the waiting shapes are dropped and a break already due stays due.
    if (pageHasText_) pageBreak_ = true;
    pageHasText_ = false;
    write(job);
  } else {
    shapes_.clear();
  }
  lastBottom_ = 0;
  return file_.failed() ? -1 : 1;
}

// Adds one shape in twips: x counts from the left margin, y from the top of the page. The running
// number is also the stacking order, so a later shape covers an earlier one, and text does not
// flow around any of them.
void RtfDriver::appendShape(int type, int32_t left, int32_t top, int32_t right, int32_t bottom,
                            const std::string& props) {
  ++shapeId_;
  appendf(shapes_,
          "{\\shp{\\*\\shpinst\\shpleft%d\\shptop%d\\shpright%d\\shpbottom%d\\shpfhdr0\\shpbxmargin\\shpbxignore"
          "\\shpbypage\\shpbyignore\\shpwr3\\shpwrk0\\shpfblwtxt0\\shpz%d\\shplid%d",
          left, top, right, bottom, shapeId_, 1024 + shapeId_);
  appendf(shapes_, "{\\sp{\\sn shapeType}{\\sv %d}}", type);
  shapes_ += props;
  shapes_ += "}}";
}

int32_t RtfDriver::lineOrBox(uint8_t* job, const uint8_t* rec, bool box) {
  if (!rec) return 0;
  auto twX = [&](int v) { return int32_t(std::lround(v * kTwipsPerInch / g_.dpiX)); };
  // Only y adds its margin, to match the two origins in appendShape. At 600 dpi with a top margin
  // of 360, y 300 becomes 360 + 720 = 1080.
  auto twY = [&](int v) { return g_.marginT + int32_t(std::lround(v * kTwipsPerInch / g_.dpiY)); };
  int left = loadU16(rec + kLbLeft), right = loadU16(rec + kLbRight);
  int top = loadU16(rec + kLbTop), bottom = loadU16(rec + kLbBottom);
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  const int t = std::max<int>(1, loadU16(rec + kLbThickness));
  const int sides = loadU16(rec + kLbSides);
  const int penStyle = loadU16(rec + kLbLineStyle);
  const uint32_t lineColour = loadU32(rec + kLbLineColourMapped) & 0xFFFFFF;
  const uint32_t fill = loadU32(rec + kLbFillColourMapped);
  // All shapes of this call build their properties in the one scratch_ string, so each must go to
  // appendShape before the next is begun.
  std::string& props = scratch_;
  auto lineProps = [&] {
    appendf(props, "{\\sp{\\sn lineColor}{\\sv %u}}{\\sp{\\sn lineWidth}{\\sv %d}}", lineColour,
            int(std::lround(t * kEmuPerInch / g_.dpiY)));
    if (penStyle > 0 && penStyle < 5) appendf(props, "{\\sp{\\sn lineDashing}{\\sv %d}}", penStyle);
  };
  auto line = [&](int x1, int y1, int x2, int y2) {
    props = "{\\sp{\\sn fFilled}{\\sv 0}}";
    lineProps();
    appendShape(20, twX(x1), twY(y1), twX(x2), twY(y2), props);
  };
  // The pen is centred on its path, so paths move inwards by half the thickness: at thickness 4
  // and bottom 100 the path runs at 98 and covers 96 to 100.
  const int mid = t / 2;
  if (!box) {
    // A record at least as wide as high, and not marked vertical, is drawn along its bottom edge;
    // any other along its right edge.
    if (!(sides & kStyleVerticalLine) && right - left >= bottom - top)
      line(left, bottom - mid, right, bottom - mid);
    else
      line(right - mid, top, right - mid, bottom);
  } else {
    const int all = kSideLeft | kSideRight | kSideTop | kSideBottom;
    const bool filled = (fill & kNoFillColour) == 0;
    // One rectangle does for a fill, for four sides or for both. With some sides missing it
    // carries the fill alone, without an outline.
    if (filled || (sides & all) == all) {
      props.clear();
      if (filled)
        appendf(props, "{\\sp{\\sn fFilled}{\\sv 1}}{\\sp{\\sn fillColor}{\\sv %u}}", fill & 0xFFFFFF);
      else
        props += "{\\sp{\\sn fFilled}{\\sv 0}}";
      if ((sides & all) == all)
        lineProps();
      else
        props += "{\\sp{\\sn fLine}{\\sv 0}}";
      // The last pixel is counted in: left 100 and right 199 make 100 pixels, 240 twips at 600
      // dpi.
      appendShape(1, twX(left), twY(top), twX(right + 1), twY(bottom + 1), props);
    }
    // Drawn after the fill, so the sides get higher stacking numbers and are not covered by it.
    if ((sides & all) != all) {
      if (sides & kSideTop) line(left, top + mid, right, top + mid);
      if (sides & kSideBottom) line(left, bottom - mid, right, bottom - mid);
      if (sides & kSideLeft) line(left + mid, top, left + mid, bottom);
      if (sides & kSideRight) line(right - mid, top, right - mid, bottom);
    }
  }
  (void)job;
  return 1;
}

// Takes x, width and height in screen pixels but bottom in printer pixels, and builds the picture
// upwards from it. With a top margin of 360, bottom 600 at 600 dpi lies at 1800 twips, and height
// 96 at 96 dpi puts the top at 360.
void RtfDriver::appendImage(const QImage& image, int x, int bottom, int width, int height) {
  if (image.isNull() || width <= 0 || height <= 0) return;
  png_.clear();
  QBuffer buffer(&png_);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return;
  const int32_t left = screenToTwipsX(x);
  const int32_t bottomTw = g_.marginT + int32_t(std::lround(bottom * kTwipsPerInch / g_.dpiY));
  const int32_t w = screenToTwipsX(width), h = int32_t(std::lround(height * kTwipsPerInch / g_.screenY));
  std::string& props = scratch_;
  props.clear();
  // picw and pich are the pixels of the stored image, the goal values its size on paper in twips.
  appendf(props, "{\\sp{\\sn pib}{\\sv {\\pict\\pngblip\\picw%d\\pich%d\\picwgoal%d\\pichgoal%d\n", image.width(),
          image.height(), w, h);
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < png_.size(); ++i) {
    const uint8_t c = uint8_t(png_[i]);
    props += kHex[c >> 4];
    props += kHex[c & 15];
    if (i % 64 == 63) props += '\n';
  }
  // Closes the picture, the value and the property.
  props += "}}}";
  appendShape(75, left, bottomTw - h, left + w, bottomTw, props);
}

int32_t RtfDriver::picture(uint8_t*, const uint8_t* rec) {
  if (!rec) return 0;
  // The table comes from takeImagingRecord; before that call, or once the handle no longer
  // resolves, pictures are left out and the answer is still 1.
  auto* table = handleTable().get<gdi::ImageTable>(imageTable_);
  if (!table) return 1;
  const int x = loadU16(rec + kPicX), y = loadU16(rec + kPicY), w = loadU16(rec + kPicWidth),
            h = loadU16(rec + kPicHeight);
  if (w <= 0 || h <= 0) return 1;
  // The record's right and bottom lie one past the last pixel, while QRect's corners are
  // inclusive: 0 to 16 is 16 pixels wide. An empty source is passed on as null.
  const QRect source(QPoint(int32_t(loadU32(rec + kPicSourceLeft)), int32_t(loadU32(rec + kPicSourceTop))),
                     QPoint(int32_t(loadU32(rec + kPicSourceRight)) - 1, int32_t(loadU32(rec + kPicSourceBottom)) - 1));
  const int32_t index = int32_t(loadU32(rec + kPicIndex));
  // Twice the screen size: sharp enough on paper, small in the file.
  QImage image(2 * w, 2 * h, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  {
    // The painter lives in its own block because it must be finished with the image before
    // appendImage saves it.
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!table->paintImage(index, p, QRectF(0, 0, 2 * w, 2 * h), source.isValid() ? &source : nullptr)) return 1;
  }
  appendImage(image, x, y, w, h);
  return 1;
}

int32_t RtfDriver::oleObject(uint8_t*, const uint8_t* rec) {
  if (!rec) return 0;
  auto* item = handleTable().get<gdi::ItemPainter>(loadU32(rec + kOleItem));
  const int w = loadU16(rec + kOleWidth), h = loadU16(rec + kOleHeight);
  if (!item || w <= 0 || h <= 0) return 1;
  QImage image(2 * w, 2 * h, QImage::Format_ARGB32);
  // A new QImage has undefined pixels. White makes the object opaque, where picture keeps
  // unpainted parts transparent.
  image.fill(Qt::white);
  {
    QPainter p(&image);
    item->paintItem(p, QRectF(0, 0, 2 * w, 2 * h), loadU32(rec + kOleAspect));
  }
  appendImage(image, loadU16(rec + kOleX), loadU16(rec + kOleY), w, h);
  return 1;
}

int32_t RtfDriver::chart(uint8_t*, const uint8_t* rec) {
  if (!rec) return 0;
  gdi::Metafile* mf = gdi::metafileFromHandle(loadU32(rec + kChartMetafile));
  const int w = loadU16(rec + kChartWidth), h = loadU16(rec + kChartHeight);
  if (!mf || w <= 0 || h <= 0) return 1;
  QImage image(2 * w, 2 * h, QImage::Format_ARGB32);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    gdi::playMetafile(p, *mf, QRectF(0, 0, 2 * w, 2 * h));
  }
  appendImage(image, loadU16(rec + kChartX), loadU16(rec + kChartY), w, h);
  return 1;
}

// Keeps just the handle, which picture looks up at each call; a null record sets it to 0.
int32_t RtfDriver::takeImagingRecord(const uint8_t* record) {
  imageTable_ = record ? loadU32(record + kImagingTableSlot) : 0;
  return 1;
}

}  // namespace kes
