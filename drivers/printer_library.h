/*
** The printer library: turns the run's page ordinals into printed pages,
** a PDF file or stored preview pages.
**
** Destination, read from the job record at each call: while the preview
** flag is set every page is recorded into a picture (QPicture) in printer
** units and kept; ordinal 24 plays the current stored page onto the
** preview's device context at the zoom the record describes, or onto the
** printer when the preview prints its current page. Otherwise the pages go
** to the printer device context of the record, which the program opened
** on a printer (CUPS) or on a PDF file (printing to a file).
**
** Geometry: positions down the page are 1/720 inch from the top of the
** printable area; x positions in text runs are screen pixels from the
** left margin; line, box and picture records are in device pixels. Fonts
** are the entries of the document's font table, sized in 1/720 inch.
**
** Measuring: line heights and run heights are 1/720 inch; character and
** block widths are 1/1440 inch (the measuring unit of ordinals 3 and 4).
**
** A line's runs are kept from ordinal 14 and drawn at ordinal 6, when the
** line's descent is known (a baseline offset counts up from the line's
** bottom). Buffers are kept between lines and pages.
**
** A document printed to a PDF file by the device context's own writer is
** drawn through the writer: text by glyphs, rules, boxes and pictures
** directly; what the writer does not draw (pattern fills, embedded
** objects, charts) through the context's painter, as on any device, which
** puts it into the page as PDF paths and text.
*/
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QPicture>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "drivers/font_measure.h"
#include "output/run_layout.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"
#include "platform/gdi/pdf_writer.h"

namespace kes {

class PrinterLibrary {
 public:
  int32_t selectFont(uint8_t* job, int32_t fontId, int32_t* style);
  int32_t lineHeight(uint8_t* job, int32_t fontId, int32_t attribute, int32_t size);
  int32_t charWidth(uint8_t* job, int32_t ch, int32_t fontId, int32_t style, int32_t size);
  int32_t measureWidth(int32_t width);
  int32_t beginLine(uint8_t* job, int32_t height, int32_t print);
  int32_t endLine(uint8_t* job, int32_t descent, int32_t print);
  int32_t eject(uint8_t* job, int32_t print);
  int32_t measureRun(uint8_t* job, const uint8_t* run, int32_t length);
  int32_t beginDoc(uint8_t* job);
  int32_t spaceLeft(uint8_t* job, int32_t bottomMargin);
  int32_t endDoc(uint8_t* job, int32_t result);
  int32_t newPage(uint8_t* job, int32_t topMargin, int32_t print);
  int32_t skip(uint8_t* job, int32_t distance);
  int32_t storeRun(uint8_t* job, const uint8_t* run, int32_t length);
  int32_t pageComplete(uint8_t* job);
  int32_t lineOrBox(uint8_t* job, const uint8_t* record, bool box);
  int32_t picture(uint8_t* job, const uint8_t* record);
  int32_t oleObject(uint8_t* job, const uint8_t* record);
  int32_t chart(uint8_t* job, const uint8_t* record);
  int32_t currentY(uint8_t* job);
  int32_t playPage(uint8_t* job, const int32_t* update);
  int32_t nextPage(uint8_t* job, int32_t runState);
  int32_t takeImagingRecord(const uint8_t* record);

 private:
  struct Geometry {
    double printerDpiX, printerDpiY, screenDpiX, screenDpiY, leftMargin;
  };
  struct FontSlot {
    int32_t font = -1, style = 0, pixels = 0;
    QFont qfont;
    std::unique_ptr<QFontMetricsF> metrics;
    // The face of the font in the PDF writer it was last drawn with.
    gdi::PdfWriter* writer = nullptr;
    int face = -1;
  };
  class Drawer;

  Geometry geometry(const uint8_t* job) const;
  // The measures of the job's fonts (ordinals 1, 2, 3, 8).
  FontMeasure& measure(const uint8_t* job);
  // The font of an entry of the job's font table at a pixel size.
  FontSlot& font(const uint8_t* job, int32_t fontId, int32_t style, int32_t pixels);
  QPainter* target(uint8_t* job);
  // The printer context's PDF writer when printing to a PDF file through it.
  gdi::PdfWriter* pdfWriter(const uint8_t* job);
  void startRecording(uint8_t* job);
  bool completePage();
  QRectF deviceRect(const uint8_t* job, int x, int y, int width, int height) const;
  void drawLine(uint8_t* job, int32_t descent);

  // Stored preview pages and the page being recorded.
  std::vector<std::unique_ptr<QPicture>> pages_;
  std::unique_ptr<QPicture> recording_;
  std::unique_ptr<gdi::DeviceContext> recordingDc_;
  bool pagePrinted_ = false;
  // The open line.
  int32_t baseline_ = 0;
  bool linePrint_ = false;
  std::vector<uint8_t> lineRuns_;   // each run: 16-bit length, bytes
  uint32_t imageTable_ = 0;
  std::array<FontSlot, 16> fonts_;
  FontMeasure measure_;
  size_t nextFontSlot_ = 0;
  TextRunLayout layout_;
  std::string text_;
  std::u16string wide_;
};

}  // namespace kes
