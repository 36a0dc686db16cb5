/*
** The RTF export driver: writes the report's pages as a Rich Text Format
** document in code page 1252 that a word processor lays out as the report
** prints.
**
** Each output line becomes one paragraph of exact height, spaced from the
** line above by the distance the run moved down; the line's runs become
** the paragraph's text with tab stops: a position (ESC 1) a left stop, a
** right-aligned block a right stop at its end, a centred block a centred
** stop at its centre. Fonts are the document's font table (the font ids
** of the runs index it), colours the sixteen standard colours (a colour of
** a run takes the nearest). A page the run ejects ends with a page break;
** lines only laid out are left out. The run moving back up the page (a
** page printed in columns) cannot be followed in a text flow: such lines
** follow the ones above them.
**
** Lines, boxes, pictures, embedded objects and charts become drawing
** shapes placed on the page (pictures, objects and charts as PNG), anchored
** to the next paragraph of their page.
**
** The page: paper size and left margin from the printer values of the job
** (the page is measured against the report's printer), the top margin the
** printer's top offset, so the run's positions, which count from the top
** of the printable area, are the paragraphs' positions.
**
** The file: the one the program opened, when the job holds its handle;
** else the driver creates the job's RTF file name itself at the start of
** the document, keeps its handle in the job and closes it at the end.
** Buffers are kept between lines.
*/
#pragma once

#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drivers/export_file.h"
#include "drivers/font_measure.h"

namespace kes {

class RtfDriver {
 public:
  int32_t preCall(uint8_t* job);
  int32_t beginDoc(uint8_t* job);
  // result: the run's (negative: it failed); the file is the program's to keep or not.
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
  struct TabStop {
    int32_t twips;
    char kind;  // 'l', 'r', 'c'
  };
  struct Geometry {
    double dpiX = 600, dpiY = 600, screenX = 96, screenY = 96;
    int32_t paperW = 0, paperH = 0, marginL = 0, marginR = 0, marginT = 0, marginB = 0;
  };
  void readGeometry(const uint8_t* job);
  void writeHeader(const uint8_t* job);
  void appendText(const uint8_t* text, size_t length);
  void appendCharFormat();
  int colourIndex(uint8_t r, uint8_t g, uint8_t b) const;
  int32_t screenToTwipsX(int32_t x) const;
  // A shape placed on the page: twips, left from the margin, top from the page.
  void appendShape(int type, int32_t left, int32_t top, int32_t right, int32_t bottom, const std::string& props);
  // An image placed as a picture shape; rect in screen pixels from the
  // margin, bottom in printer pixels.
  void appendImage(const QImage& image, int x, int bottom, int width, int height);
  void writeParagraph(int32_t heightTwips);
  void flushShapes();
  void write(uint8_t* job);

  FontMeasure fonts_;
  Geometry g_;
  uint8_t hardSpace_ = 0;
  int fontCount_ = 0;
  uint32_t imageTable_ = 0;
  ExportFile file_;
  bool pageBreak_ = false;        // the next paragraph starts a page
  bool pageHasText_ = false;
  int shapeId_ = 0;

  // The open line.
  bool linePrint_ = false;
  int32_t lineTop_ = 0, lineBottom_ = 0, lastBottom_ = 0;
  int curFont_ = 0, curStyle_ = 0, curSize_ = 240, curColour_ = 1;
  std::string content_;
  std::vector<TabStop> tabs_;
  int openBlock_ = -1;            // the tab stop of an open aligned block
  bool lineUsed_ = false;         // text or a tab is on the line
  std::string shapes_;            // shapes waiting for a paragraph
  std::string out_;
  std::string scratch_;
  QByteArray png_;
};

}  // namespace kes
