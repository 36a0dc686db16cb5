/*
** The HTML export driver: writes the report's pages as one HTML page in
** the Windows-1252 character set, each report page a box of the page's
** width, its texts, lines, boxes, pictures and charts placed in it where
** the report prints them.
**
** Text: each position of a run (ESC 1) starts a text box at its x; a
** right-aligned block is a box that ends at its x, a centred block one
** centred on its x; fonts (the document's font table), sizes, styles and
** colours are the box's style. Text is escaped for HTML and the report's
** hard space is a non-breaking one. The placeholders the run puts into
** the text for pictures, objects and charts are left out: those come
** through their own ordinals and are placed as images.
**
** Images: pictures, embedded objects and charts are written in the
** picture type of the export's options (GIF, JPG, BMP or the type typed)
** into the image directory of the options (a folder named after
** the page, beside it, when none is set), made when missing; a chart's
** file is "Chart %08x %d.TYPE", the name the run gives its image (the hash
** of the page's path and the chart's number in the document). Images are
** referred to relative to the page. Each image file is written whole
** into a temporary beside it and replaces the file of its name at the
** end of a run that went through (a failed run leaves the old images as
** they were); a name that is not a file takes no image. An image that
** cannot be written leaves its place empty and fails the document: its
** end answers 0 with the image and the system's reason in the job's file
** name ("IMAGE (REASON)"). A picture or object of the record band for which
** the job's entries name an image file already written (the entry of its
** band line and x) refers to that file instead; the entries are read
** when the document begins.
**
** The options: background colour or image (the converted image the
** export's start names, else the options' own), and the border of the
** pages.
**
** A page is built in a buffer and written when it ends; lines only laid
** out are left out. Buffers are kept between lines and pages.
*/
#pragma once

#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/export_file.h"
#include "drivers/font_measure.h"
#include "platform/output_file.h"

namespace kes {

class HtmlDriver {
 public:
  int32_t beginDoc(uint8_t* job, const uint8_t* pageDescription);
  // result: the run's; negative (the run failed) discards the images.
  int32_t endDoc(uint8_t* job, int32_t result = 0);
  int32_t newPage(uint8_t* job, int32_t topMargin);
  int32_t beginLine(uint8_t* job, int32_t height, int32_t print);
  int32_t storeRun(uint8_t* job, const uint8_t* run, int32_t length);
  int32_t endLine(uint8_t* job, int32_t descent);
  int32_t skip(uint8_t* job, int32_t distance);
  int32_t spaceLeft(uint8_t* job, int32_t bottomMargin);
  int32_t eject(uint8_t* job, int32_t print);
  int32_t lineOrBox(uint8_t* job, const uint8_t* record, bool box);
  int32_t picture(uint8_t* job, const uint8_t* record);
  int32_t oleObject(uint8_t* job, const uint8_t* record);
  int32_t chart(uint8_t* job, const uint8_t* record);
  int32_t takeImagingRecord(const uint8_t* record);
  FontMeasure& fonts(const uint8_t* job);

 private:
  class LineSink;
  void writeHead(const uint8_t* job);
  void flushPage(uint8_t* job);
  void openBox(const char* transform);
  void closeBox();
  // Writes the opening of the open aligned block before its text.
  void placeBlock(const char* transform);
  void openFont();
  void closeFont();
  double pxX(double screenX) const { return marginPx_ + screenX * 96.0 / screenDpiX_; }
  double pxY(double twips720) const { return twips720 * 96.0 / 720.0; }
  // Writes the image as the named file in the image directory and places it
  // on the page: x and size in screen pixels, bottom in printer pixels.
  bool placeImage(const QImage& image, const char* name, int x, int bottom, int width, int height);
  // Places an image file by its path relative to the page.
  void placeFile(const std::string& relative, int x, int bottom, int width, int height);
  // The image file an entry names for a graphic of the record band at x
  // on the line being output; null when there is none.
  const std::string* entryImage(const uint8_t* job, int x) const;
  void takeEntries(const uint8_t* job);

  // Writes an image file's temporary; false (with the problem kept)
  // when it cannot be written.
  bool writeImage(const QImage& image, const std::string& path);
  void imageFailed(const std::string& path, std::string_view reason);

  ExportFile file_;
  // The image files written so far, replacing theirs at the end; the
  // first that failed, as "IMAGE (REASON)".
  std::vector<std::unique_ptr<OutputFile>> images_;
  std::string imageProblem_;
  FontMeasure fonts_;
  uint8_t hardSpace_ = 0;
  uint32_t imageTable_ = 0;
  double screenDpiX_ = 96, screenDpiY_ = 96, dpiX_ = 600, dpiY_ = 600;
  double marginPx_ = 0, pageWidthPx_ = 816;
  std::string imageDir_;
  std::string imageType_;  // the images' picture type
  uint32_t pathHash_ = 0;
  int charts_ = 0, pictures_ = 0;
  int border_ = 0;

  // The page and the open line.
  bool pageOpen_ = false;
  double pageBottomPx_ = 0;
  bool linePrint_ = false;
  int32_t lineTop_ = 0, baseline_ = 0;
  int font_ = 0, style_ = 0, size_ = 200;
  uint8_t red_ = 0, green_ = 0, blue_ = 0;
  double penX_ = 0;
  bool boxOpen_ = false, fontOpen_ = false;
  size_t blockStart_ = std::string::npos;
  char blockKind_ = 0;
  std::string line_, page_, out_, scratch_, imagePath_, relative_;
  struct EntryImage {
    int bandLine, x;
    std::string relative;
  };
  std::vector<EntryImage> entryImages_;
};

}  // namespace kes
