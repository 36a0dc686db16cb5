/*
** A PDF file written page by page: text, filled rectangles, thin styled
** lines and images, in device units of a given resolution with the origin
** at the top-left corner of the sheet; and, for a paint engine, any path
** filled or stroked, clipped, with alpha, patterns and gradients.
**
** Each page's content is kept in one buffer that is reused for every page
** (its capacity stays). Ended pages are gathered, their content one after
** another in that buffer, and handed a batch at a time to a worker thread
** that deflates each page whole while the next pages are drawn; a batch's
** streams and page objects are written when the next batch is handed over
** or the document is finished. The first page of a document is deflated
** and written at once, and a document ending within its first batch is
** deflated without a thread. The file holds nothing of a page after that.
** Images are written once, at their first use, and referenced by every
** later use of the same picture part.
**
** Page content is compact: the graphics state (colours, alpha, line
** style, font and size) is tracked and an operator is written only when
** its value changes; text stays in one text object until something else
** is drawn, each run placed by a move relative to the one before. A
** paint engine's clip is a saved graphics state around what it clips,
** ended before anything drawn without it.
**
** Text: the glyphs of a face are named by their ids in the font file
** (Identity-H over a CIDFontType2), one character to one glyph through the
** face's character map, as the unshaped, unkerned Latin text of a report
** lays out. Advances come from the font's own metrics (unhinted, as the
** program measures). A character whose glyph an earlier one took (every
** character the face has no glyph for shows the missing glyph) gets a
** code of its own past the face's glyph ids, mapped to that glyph, so
** that each code stands for one character. At the end each face is
** embedded as a TrueType subset keeping the glyph ids, with a ToUnicode
** map from each code to its character so the text can be read back;
** its descriptor's box is the embedded font's own (its head table). A face
** without TrueType outlines (CFF or Type 1) is embedded as a TrueType font
** made from its outlines.
**
** Failures: a write that fails marks the writer failed and keeps the
** system's error; finish() then answers false and the caller discards
** the file.
*/
#pragma once

#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QRawFont>
#include <QTransform>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QGradient;
struct libdeflate_compressor;

namespace kes::gdi {

class PageDeflater;

class PdfWriter {
 public:
  PdfWriter();
  ~PdfWriter();
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  // Opens the file for a document of sheets widthPt x heightPt points,
  // drawn in units of dpiX x dpiY dots per inch.
  bool open(const std::string& path, double widthPt, double heightPt, int dpiX, int dpiY,
            const std::string& title);
  // Ends the open page (a page is opened by the first drawing, or here
  // when none was drawn on).
  bool endPage();
  // Writes fonts, the page tree and the cross-reference table; closes the file.
  bool finish();
  // Closes the file without finishing it.
  void close();
  bool failed() const { return failed_; }
  // The system's error of the first failure (errno), 0 when none is known.
  int error() const { return error_; }
  int pages() const { return int(pageObjects_.size()); }

  // The face of a font (family, weight, style; the size is given with
  // each text), added at its first use; -1 when the font has no outlines.
  int face(const QFont& font);
  // Text with its baseline starting at (x, y), pixelSize device units high.
  void text(int face, double pixelSize, double x, double y, const char16_t* text, size_t length, QRgb colour);
  // The advance of text in device units at pixelSize.
  double advance(int face, double pixelSize, const char16_t* text, size_t length);
  void fillRect(double x, double y, double width, double height, QRgb colour);
  // A one-dot line along a horizontal or vertical band; dash 0 solid,
  // 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot.
  void line(double x1, double y1, double x2, double y2, QRgb colour, int dash);
  // The part source of an image (its whole when null) into target.
  void image(const QImage& image, const QRectF& target, const QRect* source);

  // Drawing for a paint engine, in device units. Colours carry their alpha.

  // What follows is drawn inside every path of paths (device units, each
  // with its fill rule) until another clip is asked for; id names the set,
  // so that asking again for the clip that holds writes nothing. Id 0: no
  // clip.
  void clip(uint64_t id, const std::vector<QPainterPath>& paths);
  // A fill: a colour, or a pattern made below (0: the colour) with an
  // alpha for the whole.
  struct Fill {
    QRgb colour = 0xFF000000u;
    uint32_t pattern = 0;
    int alpha = 255;
  };
  struct Stroke {
    QRgb colour = 0xFF000000u;
    double width = 0;   // 0: the thinnest line the device shows
    int cap = 0;        // 0 butt, 1 round, 2 square
    int join = 0;       // 0 miter, 1 round, 2 bevel
    double miterLimit = 10;
    std::vector<double> dashes;   // lengths in device units; empty: solid
    double dashOffset = 0;
  };
  // Fills a path by its own fill rule.
  void fillPath(const QPainterPath& path, const Fill& fill);
  void strokePath(const QPainterPath& path, const Stroke& stroke);
  // Patterns to fill with. Cells: the set pixels of a small mask painted
  // in colour, one cell of the mask mapped to the device by cellToDevice,
  // repeated. Image: the picture repeated, its pixels mapped by
  // pixelToDevice. Gradient: a linear or radial gradient (padded at its
  // ends) in coordinates mapped by toDevice; 0 for any other kind.
  uint32_t cellPattern(const QImage& mask, QRgb colour, const QTransform& cellToDevice);
  uint32_t imagePattern(const QImage& tile, const QTransform& pixelToDevice);
  uint32_t gradientPattern(const QGradient& gradient, const QTransform& toDevice);
  // An image into the parallelogram the unit square maps to (its top row
  // at y 0), at an alpha for the whole.
  void image(const QImage& image, const QTransform& unitToDevice, int alpha);
  // Text whose text space (x right, y up, pixelSize units to the em) maps
  // to the device by toDevice, stretched horizontally by stretch.
  void text(int face, double pixelSize, const QTransform& toDevice, const char16_t* text, size_t length,
            QRgb colour, double stretch);

 private:
  struct Face;
  // The graphics state of the content written so far, as a reader keeps it.
  struct State {
    QRgb fill = 0, stroke = 0;   // red, green, blue
    uint32_t fillPattern = 0;
    int fillAlpha = 255, strokeAlpha = 255;
    int64_t width = 1000;        // thousandths of a unit
    int cap = 0, join = 0;
    int64_t miter = 10000;
    std::string dash = "[] 0";
    int font = -1;
    int64_t size = 0;
    int64_t stretch = 100000;
  };
  void beginPage();
  uint32_t reserveObject();
  void startObject(uint32_t id);
  void write(const char* data, size_t length);
  // A write failed: the first errno is kept.
  void fail();
  void write(const std::string& s) { write(s.data(), s.size()); }
  void writeStream(uint32_t id, const std::string& dict, const char* data, size_t length, bool deflate);
  void writeStreamObject(uint32_t id, const std::string& dict, const char* data, size_t length, bool deflated);
  void writePageObject(uint32_t page, uint32_t contents);
  // The ended pages of the batch: deflated and written here, or handed to
  // the worker; and the pages the worker deflated, written.
  void writeBatch();
  void handOverBatch();
  void writePendingPages();
  uint32_t writeImage(const QImage& image);
  uint32_t imageObject(const QImage& image, const QRect& part);
  void writeFace(Face& f);
  void writePattern(uint32_t id, const std::string& dict, const std::string& content);
  uint32_t tilingPattern(QSize size, const std::string& resources, const QTransform& toDevice,
                         const std::string& content);
  std::string matrixText(const QTransform& toDevice) const;

  // Content: state changes written only when they change anything.
  void setFill(QRgb colour);
  void setStroke(QRgb colour);
  void setAlpha(int fill, int stroke);
  void setFillPattern(uint32_t pattern);
  void setLine(double width, int cap, int join, double miter, const std::string& dash);
  void setFont(int face, double size, double stretch);
  void beginText();
  void endText();
  // Drawing without the engine's clip.
  void unclipped();
  void save();
  void restore();
  void pathOps(const QPainterPath& path);
  void glyphs(Face& f, const char16_t* text, size_t length);
  void num(double v);
  void op(const char* s);

  std::FILE* file_ = nullptr;
  std::unique_ptr<char[]> fileBuffer_;
  uint64_t offset_ = 0;
  bool failed_ = false;
  int error_ = 0;
  double width_ = 0, height_ = 0, scaleX_ = 1, scaleY_ = 1;
  std::vector<uint64_t> objectOffsets_;   // index: object number - 1
  uint32_t pagesId_ = 0, resourcesId_ = 0, infoId_ = 0;
  std::vector<uint32_t> pageObjects_;
  bool pageOpen_ = false;
  std::string content_;    // the open page's content stream
  std::string pageText_;   // the page object, written again for each page
  // One compressor for every stream; its output buffer only grows.
  libdeflate_compressor* zip_ = nullptr;
  std::unique_ptr<char[]> deflated_;
  size_t deflatedSize_ = 0;
  // Pages deflated beside the drawing of the next ones: the end of each
  // ended page's content in content_, the objects (contents, page) of those
  // pages, and of the batch in flight.
  std::unique_ptr<PageDeflater> pageDeflater_;
  std::vector<size_t> pageEnds_;
  std::vector<std::pair<uint32_t, uint32_t>> batchObjects_, pendingObjects_;
  State state_;
  std::vector<State> saved_;
  bool inText_ = false;
  // The start of the text line in device thousandths, when the text
  // matrix is the plain one of device units (a relative move reaches the
  // next run).
  bool plainLine_ = false;
  int64_t lineX_ = 0, lineY_ = 0;
  uint64_t clip_ = 0;   // the engine's clip in force, 0 none
  std::vector<QPainterPath> clipPaths_;
  std::vector<std::unique_ptr<Face>> faces_;
  std::unordered_map<std::string, int> faceIndex_;
  struct ImageKey {
    qint64 key;
    int x, y, w, h;
    bool operator==(const ImageKey& o) const {
      return key == o.key && x == o.x && y == o.y && w == o.w && h == o.h;
    }
  };
  struct ImageKeyHash {
    size_t operator()(const ImageKey& k) const {
      return std::hash<qint64>()(k.key) ^ (size_t(k.x) * 31 + size_t(k.y) * 131 + size_t(k.w) * 17 + size_t(k.h));
    }
  };
  std::unordered_map<ImageKey, uint32_t, ImageKeyHash> images_;   // image -> object
  std::map<int, uint32_t> alphaStates_;             // fill alpha * 256 + stroke alpha -> object
  std::map<std::string, uint32_t> patterns_;        // pattern dictionary and content -> object
  std::string title_;
};

}  // namespace kes::gdi
