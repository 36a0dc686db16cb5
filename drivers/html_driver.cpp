/*
 * Turns the calls of a report run into one HTML file of absolutely positioned boxes, with image
 * files beside it. beginDoc comes first: it opens the file, reads the job's resolutions, margin
 * and options, and writes the head. For a printed line, beginLine, storeRun and endLine gather
 * markup in line_ and pass it to page_; rules, boxes and images go straight into page_. flushPage
 * wraps page_ in a sized div and writes it, on a printing eject or at the end. Image files wait in
 * images_ until endDoc commits or discards them, and picture needs the table handle that
 * takeImagingRecord keeps.
 */
#include "drivers/html_driver.h"

#include <QPainter>
#include <algorithm>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "drivers/aligned_run.h"
#include "drivers/append_format.h"
#include "output/driver_api.h"
#include "output/font_table.h"
#include "output/html_paths.h"
#include "output/job_record.h"
#include "output/table_entry.h"
#include "model/band_line.h"
#include "output/page_cursor.h"
#include "platform/bytes.h"
#include "platform/codepage.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/imaging_kit.h"
#include "platform/gdi/metafile.h"
#include "platform/handles.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "reportfile/report_writer.h"

namespace kes {

namespace {

constexpr int32_t kDefaultPageHeight = 7920;  // eleven inches, 1/720 inch
constexpr size_t kPageWidthField = 12;        // page description: tenths of a millimetre

// Text as the engine keeps it, for HTML text and attributes: markup
// characters as entities, every character beyond ASCII as its character
// reference (so no reader's guess at the page's code page matters), the
// hard space non-breaking, control characters left out.
void appendHtml(std::string& out, const char* text, size_t length, uint8_t hardSpace) {
  const std::string_view s(text, length);
  for (size_t at = 0; at < s.size();) {
    const size_t from = at;
    // Moves at past the character, so at - from below is its length in bytes.
    const char32_t u = decodeCp1252Char(s, at);
    const uint8_t c = uint8_t(text[from]);
    // Tested ahead of the character references, so a hard space beyond ASCII still becomes a
    // non-breaking one. The length test keeps the first byte of a longer character from being
    // taken for it, and a hardSpace of 0 turns the test off.
    if (at - from == 1 && hardSpace && c == hardSpace)
      out += "&nbsp;";
    else if (u == '<')
      out += "&lt;";
    else if (u == '>')
      out += "&gt;";
    else if (u == '&')
      out += "&amp;";
    else if (u == '"')
      out += "&quot;";
    else if (u == '\'')
      out += "&#39;";
    else if (u >= 0x80)
      appendf(out, "&#%u;", unsigned(u));
    else if (u >= 0x20)
      out += char(u);
  }
}
// For names and paths, which have no hard space of the report's to look for.
void appendHtml(std::string& out, std::string_view text) { appendHtml(out, text.data(), text.size(), 0); }

// The placeholders the run puts into the text of an HTML export for the
// images that come through their own ordinals.
bool isImagePlaceholder(const uint8_t* text, size_t length) {
  // The text must be a placeholder from end to end; one with other words around it is printed as
  // text. The size test goes with the ten characters of the opening and the two of the ending:
  // something must stand between them.
  const std::string_view t(reinterpret_cast<const char*>(text), length);
  return t == "<img src=image>" || t == "<img src=ole>" ||
         (t.rfind("<IMG SRC=\"", 0) == 0 && t.size() > 12 && t.substr(t.size() - 2) == "\">" &&
          t.find("Chart ") != std::string_view::npos);
}

// A colour of a record (0x00BBGGRR) as "#RRGGBB".
void appendColour(std::string& out, uint32_t c) {
  // Red is the low byte, so the order turns round: 0x00FF8040 gives "#4080FF".
  appendf(out, "#%02X%02X%02X", unsigned(c & 0xFF), unsigned((c >> 8) & 0xFF), unsigned((c >> 16) & 0xFF));
}

}  // namespace

// Binds the measurer to the job's font table on each call. beginDoc calls it for that effect
// alone, so that openFont finds its faces in this job's table.
FontMeasure& HtmlDriver::fonts(const uint8_t* job) {
  fonts_.setTable(uint32_t(jobInt(job, kJobHtmlFontTable)));
  return fonts_;
}

// Leaves the head in out_ for beginDoc to write. The title is the report's name when the job holds
// one, else the last part of the output path: "/tmp/list.html" gives "list.html".
void HtmlDriver::writeHead(const uint8_t* job) {
  out_ = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"windows-1252\">\n<title>";
  if (const auto* name = handleTable().get<std::string>(uint32_t(jobInt(job, kJobHtmlReportName)))) {
    appendHtml(out_, *name);
  } else {
    const std::string& p = file_.path();
    const size_t slash = p.find_last_of("/\\");
    appendHtml(out_, std::string_view(p).substr(slash == std::string::npos ? 0 : slash + 1));
  }
  // The page div is the origin for its absolutely placed children, and white-space:pre keeps runs
  // of blanks and stops wrapping. The text ends inside the body's style attribute, which stays
  // open for the background and is closed after it; without options the attribute is empty.
  out_ +=
      "</title>\n<style>\n"
      ".pg{position:relative;margin:0 auto 16px auto;overflow:hidden}\n"
      ".pg span.t{position:absolute;white-space:pre}\n"
      ".pg div.r,.pg img{position:absolute}\n"
      "</style>\n</head>\n<body style=\"";
  const auto* options = handleTable().get<HtmlExportOptions>(uint32_t(jobInt(job, kJobHtmlOptions)));
  border_ = 0;
  if (options) {
    border_ = std::clamp(options->borderInEffect, 0, 100);
    if (options->backgroundKind == 0 && !options->backgroundImagePath.empty()) {
      if (!options->backgroundRelativePath.empty()) relative_ = options->backgroundRelativePath;
      else HtmlPathHelper::MakeRelativePath(file_.path(), options->backgroundImagePath, relative_);
      // A CSS string inside an attribute: its quotes and backslashes escaped.
      scratch_.clear();
      // The two escapings must come in this order, since a browser undoes the HTML one first and
      // then reads the CSS string: a"b becomes a\"b here and a\&quot;b in the page.
      for (char c : relative_) {
        if (c == '"' || c == '\\') scratch_ += '\\';
        scratch_ += c;
      }
      out_ += "background-image:url(&quot;";
      appendHtml(out_, scratch_);
      out_ += "&quot;)";
    } else {
      // Each part is held to 0..255 so that it fills exactly two hex digits; 300 would otherwise
      // print as 12C and spoil the colour.
      appendf(out_, "background-color:#%02X%02X%02X", unsigned(std::clamp(options->backgroundRed, 0, 255)),
              unsigned(std::clamp(options->backgroundGreen, 0, 255)),
              unsigned(std::clamp(options->backgroundBlue, 0, 255)));
    }
  }
  out_ += "\">\n";
}

// Answers 0 when the document is begun, or the negative of the code the file's open gave; in that
// case nothing below has been set up.
int32_t HtmlDriver::beginDoc(uint8_t* job, const uint8_t* pageDescription) {
  images_.clear();
  imageProblem_.clear();
  if (const int32_t text = file_.open(job, kJobHtmlOutputFile, kJobHtmlFileName, kJobHtmlFileNameSize)) return -text;
  fonts(job);
  hardSpace_ = uint8_t(jobInt(job, kJobHtmlHardSpace));
  screenDpiX_ = gdi::screenDpiX() > 0 ? gdi::screenDpiX() : 96;
  screenDpiY_ = gdi::screenDpiY() > 0 ? gdi::screenDpiY() : 96;
  dpiX_ = jobInt(job, kJobHtmlDpiX) > 0 ? jobInt(job, kJobHtmlDpiX) : 600;
  dpiY_ = jobInt(job, kJobHtmlDpiY) > 0 ? jobInt(job, kJobHtmlDpiY) : dpiX_;
  // The margin counts hundredths of an inch, at 96 CSS pixels to the inch: 50 gives 48 pixels.
  // Values outside 0..1000 are brought to the nearer end.
  marginPx_ = std::clamp(jobInt(job, kJobHtmlLeftMargin), 0, 1000) * 96.0 / 100.0;
  const int32_t width = pageDescription ? int32_t(loadU32(pageDescription + kPageWidthField)) : 0;
  // 254 tenths of a millimetre make an inch, so a width of 2159 gives 816 pixels. A missing,
  // non-positive or implausibly large width falls back to that same 816.
  pageWidthPx_ = width > 0 && width < 100000 ? width * 96.0 / 254.0 : 816;
  // The images' folder: the options' (from the page's folder when
  // relative), else one named after the page beside it.
  const auto* options = handleTable().get<HtmlExportOptions>(uint32_t(jobInt(job, kJobHtmlOptions)));
  const std::string& page = file_.path();
  imageDir_ = HtmlPathHelper::ImageDirectoryFor(options ? options->imageDirectory : std::string(), page);
  imageType_ = HtmlPathHelper::ImageType(options ? options->imageFormat : std::string());
  takeEntries(job);
  // Goes into the image names, so pages with different hashes can share an image folder without
  // taking each other's names.
  pathHash_ = hashChartPath(page);
  charts_ = pictures_ = 0;
  pageOpen_ = linePrint_ = false;
  page_.clear();
  writeHead(job);
  file_.write(job, out_);
  out_.clear();
  PageCursor::setPosition(job, 0);
  return 0;
}

// Does nothing while the page has no printed line, rule, box or image, so an untouched page leaves
// no empty div.
void HtmlDriver::flushPage(uint8_t* job) {
  if (!pageOpen_) return;
  // Absolutely placed children give their parent no height, and the page's style hides what
  // overflows. The height therefore comes from pageBottomPx_, which whatever adds to page_ must
  // raise: a lowest edge at 500 gives 516.
  appendf(out_, "<div class=\"pg\" style=\"width:%.0fpx;height:%.0fpx", pageWidthPx_, pageBottomPx_ + 16);
  if (border_ > 0) appendf(out_, ";border:%dpx solid #000000", border_);
  out_ += "\">\n";
  out_ += page_;
  out_ += "</div>\n";
  file_.write(job, out_);
  out_.clear();
  page_.clear();
  pageOpen_ = false;
  pageBottomPx_ = 0;
}

// Answers 1 for a document written whole and 0 for a failed one. The page is closed before the
// images are settled, because the result of the close decides whether they may replace the old
// files.
int32_t HtmlDriver::endDoc(uint8_t* job, int32_t result) {
  flushPage(job);
  file_.write(job, std::string_view("</body>\n</html>\n").data(), 16);
  const bool closed = file_.close(job);
  // The images replace theirs only after a run that went through, with
  // the page written whole.
  for (std::unique_ptr<OutputFile>& image : images_) {
    // Looked at afresh for each image: once a commit fails, imageProblem_ is set and the images
    // after it are discarded, while those already committed stay.
    if (result < 0 || !imageProblem_.empty() || !closed) image->Discard();
    else if (!image->Commit()) imageFailed(image->target(), image->reason());
  }
  images_.clear();
  if (!imageProblem_.empty()) {
    char* name = reinterpret_cast<char*>(job + kJobHtmlFileName);
    // Zeroing the field and copying one byte less than its size keeps the name terminated; a
    // longer message is cut.
    std::memset(name, 0, kJobHtmlFileNameSize);
    std::strncpy(name, imageProblem_.c_str(), kJobHtmlFileNameSize - 1);
    imageProblem_.clear();
    return 0;
  }
  return closed ? 1 : 0;
}

// Moves the cursor alone. The finished page's markup leaves through eject, not here.
int32_t HtmlDriver::newPage(uint8_t* job, int32_t topMargin) {
  PageCursor::newPage(job, topMargin, 0);
  return 1;
}

// Sets the line's state back to its defaults, so no font, colour or open box carries over from the
// line before. print of 0 marks a line that is only measured: its runs are ignored, but the cursor
// still moves.
int32_t HtmlDriver::beginLine(uint8_t* job, int32_t height, int32_t print) {
  lineTop_ = PageCursor::position(job);
  baseline_ = PageCursor::beginLine(job, height);
  linePrint_ = print != 0;
  line_.clear();
  boxOpen_ = fontOpen_ = false;
  blockStart_ = std::string::npos;
  font_ = style_ = 0;
  size_ = 200;
  red_ = green_ = blue_ = 0;
  penX_ = 0;
  return 1;
}

void HtmlDriver::openBox(const char* transform) {
  // The distance from the line's top to its baseline, a quarter more: 120 units of 1/720 inch are
  // 16 pixels and give a line height of 20. The floor of 1 covers a line without height.
  const double lineHeight = std::max(1.0, pxY(baseline_ - lineTop_) * 1.25);
  appendf(line_, "<span class=\"t\" style=\"left:%.1fpx;top:%.1fpx;line-height:%.1fpx%s\">", pxX(penX_),
          pxY(lineTop_), lineHeight, transform);
  boxOpen_ = true;
}

// Writes the state that font() and colour() left behind. It must come inside an open box, which
// text() sees to.
void HtmlDriver::openFont() {
  const std::string_view face = fonts_.face(font_);
  line_ += "<span style=\"font-family:&quot;";
  appendHtml(line_, face.empty() ? std::string_view("serif") : face);
  appendf(line_, "&quot;;font-size:%.1fpt", size_ / 10.0);
  if (style_ & kStyleBold) line_ += ";font-weight:bold";
  if (style_ & kStyleItalic) line_ += ";font-style:italic";
  if (style_ & (kStyleUnderline | kStyleStrikeOut))
    appendf(line_, ";text-decoration:%s%s", (style_ & kStyleUnderline) ? "underline " : "",
            (style_ & kStyleStrikeOut) ? "line-through" : "");
  appendf(line_, ";color:#%02X%02X%02X\">", red_, green_, blue_);
  fontOpen_ = true;
}

void HtmlDriver::closeFont() {
  if (fontOpen_) line_ += "</span>";
  fontOpen_ = false;
}

// The font span lies inside the box's span, so it is closed first. With nothing open the call
// writes nothing.
void HtmlDriver::closeBox() {
  closeFont();
  if (boxOpen_) line_ += "</span>";
  boxOpen_ = false;
}

// Needs an open block, that is, blockStart_ holding a position in line_. If the block began at
// byte 40 and line_ now has 90, the last 50 bytes are lifted out, the opening is written at 40
// with penX_ as its x, and the 50 follow it.
void HtmlDriver::placeBlock(const char* transform) {
  // Before the copy, so that the closing of the font travels with the block's text.
  closeFont();
  // The opening goes in front of the block's text, now that its x is known.
  scratch_.assign(line_, blockStart_, std::string::npos);
  line_.resize(blockStart_);
  blockStart_ = std::string::npos;
  openBox(transform);
  line_ += scratch_;
  line_ += "</span>";
  boxOpen_ = false;
}

// The run's parts into positioned text boxes.
class HtmlDriver::LineSink : public AlignedRunSink {
 public:
  explicit LineSink(HtmlDriver& d) : d_(d) {}
  void moveTo(int x) override {
    if (d_.blockStart_ != std::string::npos) return;  // inside a block the block places the text
    d_.closeBox();
    d_.penX_ = x;
  }
  void blockBegin(char kind) override {
    if (d_.blockStart_ != std::string::npos) return;
    // A box still open would otherwise enclose the block, whose position would then count from
    // that box instead of the page.
    d_.closeBox();
    d_.blockStart_ = d_.line_.size();
    d_.blockKind_ = kind;
    d_.boxOpen_ = true;  // its opening is written when its x is known
  }
  void blockEnd(int x) override {
    if (d_.blockStart_ == std::string::npos) return;
    d_.penX_ = x;
    // The shift is a share of the box's own width, which the browser knows, so the text needs no
    // measuring here. At x 300, a box 80 wide runs from 220 to 300 when right-aligned and from 260
    // to 340 when centred.
    d_.placeBlock(d_.blockKind_ == 'r' ? ";transform:translateX(-100%)" : ";transform:translateX(-50%)");
  }
  void font(int id, int style, int size) override {
    // Only the old span is closed; the next text opens the new one. A font and a colour change in
    // a row thus give one span, and a change with no text after it gives none.
    d_.closeFont();
    d_.font_ = id;
    d_.style_ = style;
    d_.size_ = size > 0 ? size : 200;
  }
  void colour(uint8_t r, uint8_t g, uint8_t b) override {
    d_.closeFont();
    d_.red_ = r, d_.green_ = g, d_.blue_ = b;
  }
  void text(const uint8_t* t, size_t n) override {
    // Leaves before a box is opened, so a placeholder brings no empty span into the page.
    if (n == 0 || isImagePlaceholder(t, n)) return;
    // Inside a block boxOpen_ is already true, so the text goes in bare and placeBlock puts the
    // opening before it later.
    if (!d_.boxOpen_) d_.openBox("");
    if (!d_.fontOpen_) d_.openFont();
    appendHtml(d_.line_, reinterpret_cast<const char*>(t), n, d_.hardSpace_);
  }

 private:
  HtmlDriver& d_;
};

int32_t HtmlDriver::storeRun(uint8_t*, const uint8_t* run, int32_t length) {
  // Runs of a line that is only laid out count as taken, so the caller sees success.
  if (!linePrint_ || !run || length <= 0) return 1;
  LineSink sink(*this);
  walkAlignedRun(run, size_t(length), sink);
  return 1;
}

int32_t HtmlDriver::endLine(uint8_t* job, int32_t descent) {
  if (linePrint_) {
    // Must precede closeBox: the open block has boxOpen_ set but no opening written yet, and
    // closeBox alone would leave a stray closing tag.
    if (blockStart_ != std::string::npos) placeBlock("");  // a block never closed: left text
    closeBox();
    if (!line_.empty()) {
      page_ += line_;
      page_ += '\n';
    }
    // Holds for a printed line without text too: it opens the page and adds to its height.
    pageOpen_ = true;
    pageBottomPx_ = std::max(pageBottomPx_, pxY(baseline_ + descent));
  }
  // Runs for unprinted lines as well, since the cursor must move past them.
  PageCursor::endLine(job, baseline_, descent);
  linePrint_ = false;
  return 1;
}

int32_t HtmlDriver::skip(uint8_t* job, int32_t distance) {
  PageCursor::skip(job, distance);
  return 1;
}

int32_t HtmlDriver::spaceLeft(uint8_t* job, int32_t bottomMargin) {
  return PageCursor::spaceLeft(job, bottomMargin, kDefaultPageHeight, 0);
}

// A page ejected without print is dropped with its height. flushPage does not look at the result
// of its writes, so a failed file shows here, as -1.
int32_t HtmlDriver::eject(uint8_t* job, int32_t print) {
  if (print)
    flushPage(job);
  else
    page_.clear(), pageOpen_ = false, pageBottomPx_ = 0;
  return file_.failed() ? -1 : 1;
}

int32_t HtmlDriver::lineOrBox(uint8_t*, const uint8_t* rec, bool box) {
  if (!rec) return 0;
  int left = loadU16(rec + kLbLeft), right = loadU16(rec + kLbRight);
  int top = loadU16(rec + kLbTop), bottom = loadU16(rec + kLbBottom);
  // The record's corners may come in either order; the sizes below need left and top to be the
  // smaller.
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  const double sx = 96.0 / dpiX_, sy = 96.0 / dpiY_;
  const double t = std::max(1.0, loadU16(rec + kLbThickness) * sy);
  // Bits: for a box the edges to draw, for a line whether it is forced to be vertical.
  const int sides = loadU16(rec + kLbSides);
  const int penStyle = loadU16(rec + kLbLineStyle);
  const char* kind = penStyle == 1 ? "dashed" : penStyle >= 2 && penStyle <= 4 ? "dotted" : "solid";
  const uint32_t colour = loadU32(rec + kLbLineColourMapped);
  const uint32_t fill = loadU32(rec + kLbFillColourMapped);
  // Both end dots belong to the figure, hence the + 1: from 100 to 699 at 600 dots per inch is 600
  // dots, or 96 pixels.
  const double x = marginPx_ + left * sx, y = top * sy, w = (right - left + 1) * sx, h = (bottom - top + 1) * sy;
  // Adds to the style attribute that the div's opening leaves unfinished, so it is called after
  // that opening and before the closing quote.
  auto edge = [&](const char* side) {
    appendf(page_, ";border-%s:%.1fpx %s ", side, t, kind);
    appendColour(page_, colour);
  };
  // A line is a div without height or width whose single border is the stroke. Taking t from its
  // place puts the stroke's far side on the record's edge: y 10, h 5 and t 2 draw from 13 to 15.
  if (!box) {
    // A line along its longer side, at the record's bottom or right edge.
    if (!(sides & kStyleVerticalLine) && w >= h)
      appendf(page_, "<div class=\"r\" style=\"left:%.1fpx;top:%.1fpx;width:%.1fpx;height:0", x, y + h - t, w);
    else
      appendf(page_, "<div class=\"r\" style=\"left:%.1fpx;top:%.1fpx;width:0;height:%.1fpx", x + w - t, y, h);
    // The test must agree with the one that chose the div, or the border would lie across the
    // line.
    edge(!(sides & kStyleVerticalLine) && w >= h ? "top" : "left");
  } else {
    // border-box keeps the edges inside w by h, so a thick frame does not outgrow the record's
    // rectangle.
    appendf(page_, "<div class=\"r\" style=\"box-sizing:border-box;left:%.1fpx;top:%.1fpx;width:%.1fpx;height:%.1fpx",
            x, y, w, h);
    if (sides & kSideLeft) edge("left");
    if (sides & kSideRight) edge("right");
    if (sides & kSideTop) edge("top");
    if (sides & kSideBottom) edge("bottom");
    if ((fill & kNoFillColour) == 0) {
      page_ += ";background:";
      appendColour(page_, fill);
    }
  }
  page_ += "\"></div>\n";
  pageOpen_ = true;
  pageBottomPx_ = std::max(pageBottomPx_, y + h);
  return 1;
}

void HtmlDriver::takeEntries(const uint8_t* job) {
  entryImages_.clear();
  const auto* entries = handleTable().get<TableEntryList>(uint32_t(jobInt(job, kJobHtmlColumns)));
  if (!entries) return;
  // An entry names the file that stands for its picture once the page is
  // written (the export writes it with the page); an entry without one is
  // drawn as any other picture.
  const size_t count = std::min(entries->size(), size_t(std::max(jobInt(job, kJobHtmlColumnCount), 0)));
  for (size_t i = 0; i < count; ++i) {
    const CTableEntry* e = (*entries)[i].get();
    if (!e || e->ImagePathLength() == 0) continue;
    entryImages_.push_back({e->BandLine(), e->Column(), e->ImagePath()});
  }
}

// The first entry that matches wins. The pointer leads into entryImages_ and holds until
// takeEntries fills it again.
const std::string* HtmlDriver::entryImage(const uint8_t* job, int x) const {
  if (jobInt(job, kJobHtmlBandKind) != kBandRecord) return nullptr;
  const int line = jobInt(job, kJobHtmlBandLine);
  for (const EntryImage& e : entryImages_)
    if (e.bandLine == line && e.x == x) return &e.relative;
  return nullptr;
}

void HtmlDriver::imageFailed(const std::string& path, std::string_view reason) {
  // Keeps the first problem, since the job's file name has room to report one.
  if (imageProblem_.empty()) imageProblem_ = fileProblem(path, reason);
}

bool HtmlDriver::writeImage(const QImage& image, const std::string& path) {
  auto out = std::make_unique<OutputFile>();
  if (std::string problem = imaging::writePictureOutput(image, path, {}, *out); !problem.empty()) {
    if (imageProblem_.empty()) imageProblem_ = std::move(problem);
    return false;
  }
  // Kept open until endDoc, which alone decides whether the file takes its final name.
  images_.push_back(std::move(out));
  return true;
}

bool HtmlDriver::placeImage(const QImage& image, const char* name, int x, int bottom, int width, int height) {
  HtmlPathHelper::EnsureDirectory(imageDir_);
  HtmlPathHelper::FileExists(imageDir_, name, imagePath_);
  // An image that cannot be written leaves its place empty; the document
  // fails at its end.
  if (!writeImage(image, imagePath_)) return true;
  HtmlPathHelper::MakeRelativePath(file_.path(), imagePath_, relative_);
  placeFile(relative_, x, bottom, width, height);
  return true;
}

void HtmlDriver::placeFile(const std::string& relative, int x, int bottom, int width, int height) {
  // Sizes count screen dots while bottom counts dots of the job's vertical resolution, so each has
  // its own scale. With bottom 1200 at 600 per inch and height 48 at 96 per inch, the image ends
  // at 192 pixels and starts at 144.
  const double w = width * 96.0 / screenDpiX_, h = height * 96.0 / screenDpiY_;
  const double top = bottom * 96.0 / dpiY_ - h;
  page_ += "<img src=\"";
  appendHtml(page_, relative);
  appendf(page_, "\" alt=\"\" style=\"left:%.1fpx;top:%.1fpx;width:%.1fpx;height:%.1fpx\">\n", pxX(x), top, w, h);
  pageOpen_ = true;
  pageBottomPx_ = std::max(pageBottomPx_, top + h);
}

int32_t HtmlDriver::picture(uint8_t* job, const uint8_t* rec) {
  if (!rec) return 0;
  // A file already there is placed without painting, and takes no number from pictures_.
  if (const std::string* file = entryImage(job, loadU16(rec + kPicX))) {
    placeFile(*file, loadU16(rec + kPicX), loadU16(rec + kPicY), loadU16(rec + kPicWidth), loadU16(rec + kPicHeight));
    return 1;
  }
  auto* table = handleTable().get<gdi::ImageTable>(imageTable_);
  const int w = loadU16(rec + kPicWidth), h = loadU16(rec + kPicHeight);
  if (!table || w <= 0 || h <= 0) return 1;
  // The record's right and bottom lie one past the area, while a QRect made from two points
  // includes both, hence the - 1. An empty area, such as one of zeros, makes the rectangle
  // invalid, and the painter is then given no source.
  const QRect source(QPoint(int32_t(loadU32(rec + kPicSourceLeft)), int32_t(loadU32(rec + kPicSourceTop))),
                     QPoint(int32_t(loadU32(rec + kPicSourceRight)) - 1, int32_t(loadU32(rec + kPicSourceBottom)) - 1));
  QImage image(w, h, QImage::Format_ARGB32);
  // A new QImage holds undefined pixels. Clear ones let the page's background show where the
  // picture paints nothing; objects and charts start from white instead.
  image.fill(Qt::transparent);
  {
    // The inner block ends the painter before the image is written; Qt wants painting finished
    // before the image is used elsewhere.
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!table->paintImage(int32_t(loadU32(rec + kPicIndex)), p, QRectF(0, 0, w, h),
                           source.isValid() ? &source : nullptr))
      return 1;
  }
  char name[48];
  // Pictures and objects draw on one counter, so an object after "Picture ... 1" is "Object ...
  // 2". The number is taken after painting succeeded.
  std::snprintf(name, sizeof name, "Picture %08x %d.%.8s", pathHash_, ++pictures_, imageType_.c_str());
  return placeImage(image, name, loadU16(rec + kPicX), loadU16(rec + kPicY), w, h) ? 1 : 0;
}

int32_t HtmlDriver::oleObject(uint8_t* job, const uint8_t* rec) {
  if (!rec) return 0;
  if (const std::string* file = entryImage(job, loadU16(rec + kOleX))) {
    placeFile(*file, loadU16(rec + kOleX), loadU16(rec + kOleY), loadU16(rec + kOleWidth), loadU16(rec + kOleHeight));
    return 1;
  }
  auto* item = handleTable().get<gdi::ItemPainter>(loadU32(rec + kOleItem));
  const int w = loadU16(rec + kOleWidth), h = loadU16(rec + kOleHeight);
  if (!item || w <= 0 || h <= 0) return 1;
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    item->paintItem(p, QRectF(0, 0, w, h), loadU32(rec + kOleAspect));
  }
  char name[48];
  std::snprintf(name, sizeof name, "Object %08x %d.%.8s", pathHash_, ++pictures_, imageType_.c_str());
  return placeImage(image, name, loadU16(rec + kOleX), loadU16(rec + kOleY), w, h) ? 1 : 0;
}

int32_t HtmlDriver::chart(uint8_t*, const uint8_t* rec) {
  if (!rec) return 0;
  gdi::Metafile* mf = gdi::metafileFromHandle(loadU32(rec + kChartMetafile));
  const int w = loadU16(rec + kChartWidth), h = loadU16(rec + kChartHeight);
  // The chart's number counts every chart the run sent, drawn or not.
  ++charts_;
  if (!mf || w <= 0 || h <= 0) return 1;
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    gdi::playMetafile(p, *mf, QRectF(0, 0, w, h));
  }
  // With the second of three charts undrawn, the files are numbered 1 and 3.
  char name[48];
  std::snprintf(name, sizeof name, "Chart %08x %d.%.8s", pathHash_, charts_, imageType_.c_str());
  return placeImage(image, name, loadU16(rec + kChartX), loadU16(rec + kChartY), w, h) ? 1 : 0;
}

int32_t HtmlDriver::takeImagingRecord(const uint8_t* record) {
  // Keeps the handle alone; picture looks the table up each time. Without a record it becomes 0.
  imageTable_ = record ? loadU32(record + kImagingTableSlot) : 0;
  return 1;
}

}  // namespace kes
