/*
** Device contexts: one drawing surface of any kind behind one interface,
** as the output drivers and painting code of the program expect it. A
** context wraps a Qt paint device (an image, a widget's paint event, a
** printer or PDF file, a QPicture recording) and its QPainter, and knows
** the device's resolution and, for printers, the sheet's physical size
** and the offset of the printable area.
**
** Coordinates are device units with the origin at the top-left corner of
** the printable area, as on a printer device context; for every other
** kind the printable area is the whole surface.
**
** Print jobs: startDoc begins a document on a printer or PDF context
** (other kinds accept it and do nothing); the first drawing after
** startDoc or endPage opens the next page by itself, so startPage is only
** needed to emit a page with nothing on it. endDoc finishes the file or
** print job; abortDoc drops it (a PDF being written is removed).
**
** A document printed to a PDF file is written by the program's own PDF
** writer: a driver draws text, rules, boxes and pictures through
** pdfWriter() itself, and anything else through painter(), as on a
** printer; what is painted goes into the page as paths, text and images
** where it is drawn, in the order it is drawn. usePainterPdf(true) before
** startDoc leaves the file to Qt's PDF engine instead.
** A PDF context is no printer: it asks the print system nothing (Qt's
** engine writes it through QPdfWriter).
**
** A context that crosses into a driver record is named by a 32-bit id of
** the process's handle table (registerDC); deleteDC removes and deletes
** it, and an id that was deleted finds nothing.
*/
#pragma once

#include <QPageLayout>
#include <QPainter>
#include <cstdint>
#include <memory>
#include <string>

class QImage;
class QPagedPaintDevice;
class QPdfWriter;
class QPicture;
class QPrinter;
class QWidget;

namespace kes {
class OutputFile;
}

namespace kes::gdi {

class PdfPaintDevice;
class PdfWriter;

enum class DcKind { Screen, Image, Picture, Printer, Pdf };

// Sheet settings a printer context is created with (the public part of a
// printer's device settings that this platform can honour).
struct PrinterSettings {
  int paperSize = 9;          // 1 Letter, 5 Legal, 7 Executive, 9 A4, 256 user-defined
  int paperLength = 0;        // user-defined size, tenths of a millimetre
  int paperWidth = 0;
  int orientation = 1;        // 1 portrait, 2 landscape
  int copies = 1;
  bool collate = false;
  int resolution = 600;       // dots per inch, both directions
};

class DeviceContext {
 public:
  virtual ~DeviceContext();
  DeviceContext(const DeviceContext&) = delete;
  DeviceContext& operator=(const DeviceContext&) = delete;

  DcKind kind() const { return kind_; }
  int dpiX() const { return dpiX_; }
  int dpiY() const { return dpiY_; }
  // The whole sheet and the printable area's offset, device units.
  int physicalWidth() const { return physWidth_; }
  int physicalHeight() const { return physHeight_; }
  int physicalOffsetX() const { return offsetX_; }
  int physicalOffsetY() const { return offsetY_; }

  // The painter of the surface, begun on first use; null when the surface
  // cannot be painted now (a window outside its paint event, a printer
  // context before startDoc or after a failed page).
  QPainter* painter();
  // Ends painting: an image holds its pixels, a recording is complete.
  void finish();

  int startDoc(const std::string& docName, const std::string& outputFile);
  int startPage();
  // Spooler-style results: positive on success, negative on failure.
  int endPage();
  int endDoc();
  int abortDoc();
  bool inDocument() const { return inDoc_; }
  bool pageOpen() const { return pageOpen_; }
  int pagesEnded() const { return pagesEnded_; }

  // The writer of a document printed to a PDF file by the program's own
  // writer (null otherwise, and when the document goes to Qt's engine).
  PdfWriter* pdfWriter();
  // Qt's PDF engine for the next documents printed to a file (the
  // program's own writer when false, the default).
  void usePainterPdf(bool on) { painterPdf_ = on; }
  // The output file whose temporary this context writes (the caller
  // commits or discards it): a write that fails is reported to it with
  // the system's reason.
  void reportFailuresTo(std::shared_ptr<OutputFile> file) { output_ = std::move(file); }

  // Factories.
  // An image; the resolution is the image's dots per metre (96 when unset).
  static std::unique_ptr<DeviceContext> forImage(QImage* image);
  // The painter of a paint event (or any active painter) at a resolution.
  static std::unique_ptr<DeviceContext> forPainter(QPainter* painter, int dpiX, int dpiY);
  // A window outside its paint event: metrics only, painter() is null.
  static std::unique_ptr<DeviceContext> forWindow(QWidget* window);
  // A recording into a picture, in the units and sheet geometry of a
  // device whose metrics it takes over (a metafile made for a printer).
  static std::unique_ptr<DeviceContext> forPicture(QPicture* picture, const DeviceContext& like);
  static std::unique_ptr<DeviceContext> forPicture(QPicture* picture, int dpiX, int dpiY, int width,
                                                   int height);
  // A printer by name (empty: the default printer, see
  // defaultPrinterOrPdf); null when the named printer is unknown. The PDF
  // printer's is a PDF context without a file.
  static std::unique_ptr<DeviceContext> forPrinter(const std::string& printerName,
                                                   const PrinterSettings& settings);
  // A PDF file, whatever the output file given to startDoc (without a
  // path: the file startDoc names).
  static std::unique_ptr<DeviceContext> forPdf(const std::string& path, const PrinterSettings& settings);

 private:
  explicit DeviceContext(DcKind kind);
  void measurePage(const QPageLayout& layout, int resolution, bool fullPage);
  // The device Qt's engine paints a document on: the printer, or for a
  // PDF context a PDF writer made for the document's file.
  QPagedPaintDevice* pagedDevice();
  bool openPage();
  // The painter of the writer's paint device, begun at its first use.
  QPainter* writerPainter();
  void endWriterPainter();
  void failOutput(int error);

  DcKind kind_;
  QPaintDevice* device_ = nullptr;
  std::unique_ptr<QPrinter> printer_;
  std::unique_ptr<QPdfWriter> qtPdf_;  // Qt's engine on a PDF context's file
  std::string docName_;
  QPageLayout pdfLayout_;  // a PDF context's sheet
  std::unique_ptr<QPainter> ownPainter_;
  QPainter* external_ = nullptr;
  int dpiX_ = 96, dpiY_ = 96;
  int physWidth_ = 0, physHeight_ = 0, offsetX_ = 0, offsetY_ = 0;
  std::string pdfPath_;      // fixed output of a PDF context
  std::string outputFile_;   // output of the running document
  bool inDoc_ = false;
  bool pageOpen_ = false;
  int pagesEnded_ = 0;
  int pagesStarted_ = 0;
  bool painterPdf_ = false;
  std::unique_ptr<PdfWriter> writer_;
  std::unique_ptr<PdfPaintDevice> pdfDevice_;
  std::shared_ptr<OutputFile> output_;
};

// Handles for driver records.
uint32_t registerDC(std::unique_ptr<DeviceContext> dc);
DeviceContext* dcFromHandle(uint32_t id);
// Removes and deletes the context; false when the id names none.
bool deleteDC(uint32_t id);

// The screen's logical resolution (96 without a display).
int screenDpiX();
int screenDpiY();

// Printers known to the system.
std::vector<std::string> printerNames();

// One paper a printer offers: its Windows paper code, name (at most 63
// characters) and size in tenths of a millimetre, portrait.
struct PrinterPaper {
  int code = 0;
  std::string name;
  int length = 0;
  int width = 0;
};
// The papers of a printer (empty name: the default printer); empty when
// the printer is unknown or reports none.
std::vector<PrinterPaper> printerPapers(const std::string& printerName);
std::string defaultPrinterName();
bool printerExists(const std::string& name);

// Outline drawing that a second pass erases (NOT XOR of pen and screen).
void setNotXorMode(QPainter& painter, bool on);

}  // namespace kes::gdi
