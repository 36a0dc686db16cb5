/*
** A PDF file written page by page: text, filled rectangles, thin styled
** lines and images, in device units of a given resolution with the origin
** at the top-left corner of the sheet.
**
** Each page's content is kept in one buffer that is reused for every page
** (its capacity stays), deflated into a second reused buffer and written
** straight to the file when the page ends; the file holds nothing of a
** page after that but its page object. Images are written once, at their
** first use, and referenced by every later use of the same picture part.
**
** Text: the glyphs of a face are named by their ids in the font file
** (Identity-H over a CIDFontType2), one character to one glyph through the
** face's character map, as the unshaped, unkerned Latin text of a report
** lays out. Advances come from the font's own metrics (unhinted, as the
** program measures). At the end each face is embedded as a TrueType subset
** keeping the glyph ids, with a ToUnicode map so the text can be read back.
** A face without TrueType outlines (CFF or Type 1) is embedded as a
** TrueType font made from its outlines.
**
** Failures: a write that fails marks the writer failed and keeps the
** system's error; finish() then answers false and the caller discards
** the file.
*/
#pragma once

#include <QFont>
#include <QImage>
#include <QRawFont>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kes::gdi {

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
  // each text), added at its first use.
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

 private:
  struct Face;
  void beginPage();
  uint32_t reserveObject();
  void startObject(uint32_t id);
  void write(const char* data, size_t length);
  // A write failed: the first errno is kept.
  void fail();
  void write(const std::string& s) { write(s.data(), s.size()); }
  void writeStream(uint32_t id, const std::string& dict, const char* data, size_t length, bool deflate);
  uint32_t writeImage(const QImage& image);
  void writeFace(Face& f);
  void setFill(QRgb colour);
  void num(double v);
  void op(const char* s);

  std::FILE* file_ = nullptr;
  std::vector<char> fileBuffer_;
  uint64_t offset_ = 0;
  bool failed_ = false;
  int error_ = 0;
  double width_ = 0, height_ = 0, scaleX_ = 1, scaleY_ = 1;
  std::vector<uint64_t> objectOffsets_;   // index: object number - 1
  uint32_t pagesId_ = 0, resourcesId_ = 0, infoId_ = 0;
  std::vector<uint32_t> pageObjects_;
  bool pageOpen_ = false;
  std::string content_;    // the open page's content stream
  std::string deflated_;   // reused output of the compressor
  QRgb fillColour_ = 0;
  bool fillSet_ = false;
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
  std::string title_;
};

}  // namespace kes::gdi
