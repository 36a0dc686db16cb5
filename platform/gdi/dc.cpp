/*
 * Puts windows, images, recordings, printers and PDF files behind one context that hands out a
 * QPainter and runs print jobs. A factory fixes the kind, the resolution and the sheet, and
 * painter() begins painting on first use. startDoc chooses between two routes: a document with an
 * output file goes to writer_ unless Qt's engine was asked for, and the others are painted by
 * ownPainter_ on pagedDevice(). The page and end calls branch on writer_ in the same way. Printer
 * listings and handle helpers follow the class.
 */
#include "platform/gdi/dc.h"

#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPicture>
#include <QPrinter>
#include <QPrinterInfo>
#include <QWidget>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include "platform/codepage.h"
#include "platform/gdi/devmode.h"
#include "platform/gdi/owned.h"
#include "platform/gdi/pdf_paint.h"
#include "platform/gdi/pdf_writer.h"
#include "platform/handles.h"
#include "platform/output_file.h"

namespace kes::gdi {

DeviceContext::DeviceContext(DcKind kind) : kind_(kind) {}

// Without an output file registered through reportFailuresTo the error is dropped, and the caller
// has just the negative result.
void DeviceContext::failOutput(int error) {
  if (output_) output_->Fail(error);
}

// pdfDevice_ is declared after ownPainter_ and so is destroyed before it. Ending the painter here
// keeps it from outliving the device it paints on.
DeviceContext::~DeviceContext() {
  if (ownPainter_ && ownPainter_->isActive()) ownPainter_->end();
}

QPainter* DeviceContext::painter() {
  if (external_) return external_;
  switch (kind_) {
    case DcKind::Screen:
      return nullptr;
    case DcKind::Printer:
    case DcKind::Pdf:
      // On the writer route no page is opened here: openPage() serves Qt's devices, while writer_
      // takes its page ends from endPage().
      if (writer_ && inDoc_) return writerPainter();
      if (!inDoc_ || !openPage()) return nullptr;
      return ownPainter_.get();
    case DcKind::Image:
    case DcKind::Picture:
      if (!ownPainter_) ownPainter_ = std::make_unique<QPainter>();
      // After finish() the painter is inactive and a new drawing begins it again, with pen, font
      // and transform back at Qt's defaults.
      if (!ownPainter_->isActive() && !ownPainter_->begin(device_)) return nullptr;
      return ownPainter_.get();
  }
  return nullptr;
}

// Printer and PDF painters are left running, because they span the whole document and end in
// endDoc or abortDoc.
void DeviceContext::finish() {
  if ((kind_ == DcKind::Image || kind_ == DcKind::Picture) && ownPainter_ && ownPainter_->isActive())
    ownPainter_->end();
}

bool DeviceContext::openPage() {
  // Repeated calls within one page do nothing, so painter() can come through here for each
  // drawing.
  if (pageOpen_) return true;
  // The first page of a document comes with begin; later ones are asked for.
  if (pagesStarted_ > 0 && !pagedDevice()->newPage()) return false;
  // The state changes after newPage() has succeeded. On a failure pageOpen_ stays false, painter()
  // gives null, and the next call tries again.
  ++pagesStarted_;
  pageOpen_ = true;
  return true;
}

// Gives 1 on success and -1 when a document is already running or the output cannot be begun.
// inDoc_ is set last, so a failed start leaves the context outside a document.
int DeviceContext::startDoc(const std::string& docName, const std::string& outputFile) {
  if (kind_ != DcKind::Printer && kind_ != DcKind::Pdf) return 1;
  if (inDoc_) return -1;
  docName_ = docName;
  // A path fixed by forPdf wins over the caller's file. A PDF context made without one takes the
  // caller's.
  outputFile_ = kind_ == DcKind::Pdf && !pdfPath_.empty() ? pdfPath_ : outputFile;
  // A QPdfWriter is bound to the file it was made with, so the previous document's must go before
  // pagedDevice() makes one for this file.
  qtPdf_.reset();
  if (kind_ == DcKind::Pdf) {
    if (outputFile_.empty()) return -1;
  } else if (!outputFile_.empty()) {
    printer_->setDocName(toQString(docName));
    printer_->setOutputFormat(QPrinter::PdfFormat);
    printer_->setOutputFileName(QString::fromLocal8Bit(outputFile_.c_str()));
  } else if (printer_->outputFormat() == QPrinter::PdfFormat) {
    // A system without printers and no file to print to: nowhere to go.
    return -1;
  } else {
    printer_->setDocName(toQString(docName));
  }
  pageOpen_ = false;
  pagesStarted_ = 0;
  pagesEnded_ = 0;
  if (!outputFile_.empty() && !painterPdf_) {
    // The writer takes the sheet in points of 1/72 inch, about 595 by 842 for portrait A4, along
    // with the resolution that the drawing units use.
    QRect sheet = (printer_ ? printer_->pageLayout() : pdfLayout_).fullRectPoints();
    writer_ = std::make_unique<PdfWriter>();
    if (!writer_->open(outputFile_, sheet.width(), sheet.height(), dpiX_, dpiY_, docName)) {
      // The error is read before the reset, which destroys the writer that holds it.
      failOutput(writer_->error());
      writer_.reset();
      return -1;
    }
    inDoc_ = true;
    return 1;
  }
  if (!ownPainter_) ownPainter_ = std::make_unique<QPainter>();
  // QPainter reports failure as a bare false. Clearing errno first keeps an older, unrelated error
  // from being reported as the reason.
  errno = 0;
  if (!ownPainter_->begin(pagedDevice())) {
    if (!outputFile_.empty()) failOutput(errno);
    return -1;
  }
  inDoc_ = true;
  pageOpen_ = false;
  pagesStarted_ = 0;
  pagesEnded_ = 0;
  return 1;
}

// For a PDF context the QPdfWriter is made on demand, so outputFile_ and docName_ must already be
// set. The result is null for a context that has neither a printer nor an output file.
QPagedPaintDevice* DeviceContext::pagedDevice() {
  if (printer_) return printer_.get();
  if (!qtPdf_ && kind_ == DcKind::Pdf && !outputFile_.empty()) {
    qtPdf_ = std::make_unique<QPdfWriter>(QString::fromLocal8Bit(outputFile_.c_str()));
    // The same resolution as the context's metrics, so that positions computed from dpiX() land
    // where they should on the sheet.
    qtPdf_->setResolution(dpiX_);
    qtPdf_->setPageLayout(pdfLayout_);
    qtPdf_->setTitle(toQString(docName_));
  }
  return qtPdf_.get();
}

int DeviceContext::startPage() {
  if (kind_ != DcKind::Printer && kind_ != DcKind::Pdf) return 1;
  return inDoc_ && openPage() ? 1 : -1;
}

int DeviceContext::endPage() {
  if (kind_ != DcKind::Printer && kind_ != DcKind::Pdf) return 1;
  if (writer_) {
    if (!inDoc_) return -1;
    // pageOpen_ is left alone on this route. Clearing it would make a later startPage call
    // newPage() on Qt's device, on which no painter was begun. The page is counted even when
    // writing it fails.
    ++pagesEnded_;
    if (writer_->endPage()) return 1;
    failOutput(writer_->error());
    return -1;
  }
  // Opening the page here makes an undrawn page count: two endPage calls in a row add an empty
  // sheet.
  if (!inDoc_ || !openPage()) return -1;
  pageOpen_ = false;
  ++pagesEnded_;
  return 1;
}

PdfWriter* DeviceContext::pdfWriter() { return writer_ && inDoc_ ? writer_.get() : nullptr; }

// One painter serves the whole document and is not begun again for each page. The device gets the
// full sheet size in the context's units.
QPainter* DeviceContext::writerPainter() {
  if (!pdfDevice_) pdfDevice_ = std::make_unique<PdfPaintDevice>(*writer_, physWidth_, physHeight_, dpiX_, dpiY_);
  if (!ownPainter_) ownPainter_ = std::make_unique<QPainter>();
  if (!ownPainter_->isActive() && !ownPainter_->begin(pdfDevice_.get())) return nullptr;
  return ownPainter_.get();
}

void DeviceContext::endWriterPainter() {
  // The painter must end while its device still exists, and callers run this before they finish or
  // drop writer_, which the device refers to.
  if (ownPainter_ && ownPainter_->isActive()) ownPainter_->end();
  pdfDevice_.reset();
}

int DeviceContext::endDoc() {
  if (kind_ != DcKind::Printer && kind_ != DcKind::Pdf) return 1;
  if (!inDoc_) return -1;
  // Cleared before the result is known, so a document that fails to finish still leaves the
  // context ready for another startDoc.
  inDoc_ = false;
  pageOpen_ = false;
  if (writer_) {
    endWriterPainter();
    bool ok = writer_->finish();
    if (!ok) failOutput(writer_->error());
    writer_.reset();
    // A failed finish leaves no partial file behind. The writer is destroyed first, after its
    // error was passed on.
    if (!ok) std::remove(outputFile_.c_str());
    return ok ? 1 : -1;
  }
  errno = 0;
  if (ownPainter_->end()) return 1;
  if (!outputFile_.empty()) failOutput(errno);
  return -1;
}

int DeviceContext::abortDoc() {
  if (kind_ != DcKind::Printer && kind_ != DcKind::Pdf) return 1;
  if (!inDoc_) return -1;
  inDoc_ = false;
  pageOpen_ = false;
  if (writer_) {
    endWriterPainter();
    // Dropped without finish(), since the file is removed in the next step.
    writer_.reset();
    std::remove(outputFile_.c_str());
    return 1;
  }
  // No printer_ means a PDF context on Qt's engine, and a printer in PDF format also writes a
  // file. The others have a print job to cancel.
  bool isFile = !printer_ || printer_->outputFormat() == QPrinter::PdfFormat;
  // The abort comes before the painter's end, because ending normally would complete the job.
  if (!isFile) printer_->abort();
  if (ownPainter_->isActive()) ownPainter_->end();
  if (isFile && !outputFile_.empty()) std::remove(outputFile_.c_str());
  return 1;
}

namespace {

// An inch is 0.0254 metres: 11811 dots per metre give 299.9994, rounded to 300.
int dpiOfImage(int dotsPerMeter) {
  return dotsPerMeter > 0 ? int(std::lround(dotsPerMeter * 0.0254)) : 96;
}

// The sheet of the settings: a standard size by its code, or the
// user-defined length and width.
QPageSize pageSizeOf(const PrinterSettings& s) {
  // Tenths of a millimetre become millimetres, so a width of 2100 and a length of 2970 make a 210
  // by 297 sheet. If either is missing, the code lookup below decides.
  if (s.paperSize == 256 && s.paperLength > 0 && s.paperWidth > 0)
    return QPageSize(QSizeF(s.paperWidth / 10.0, s.paperLength / 10.0), QPageSize::Millimeter);
  QPageSize::PageSizeId id = QPageSize::id(s.paperSize);
  // Qt answers Custom for a code it does not know, and A4 stands in.
  if (id == QPageSize::Custom) id = QPageSize::A4;
  return QPageSize(id);
}

// Missing or non-positive values fall back to 600 dots per inch and one copy. A real printer keeps
// its margins, which measurePage later turns into the offset.
void applySettings(QPrinter& printer, const PrinterSettings& s, bool file) {
  printer.setResolution(s.resolution > 0 ? s.resolution : 600);
  printer.setPageSize(pageSizeOf(s));
  printer.setPageOrientation(s.orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
  printer.setCopyCount(s.copies > 0 ? s.copies : 1);
  printer.setCollateCopies(s.collate);
  if (file) {
    // A file has no unprintable border.
    printer.setFullPage(true);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
  }
}

}  // namespace

// Works out the sheet and the printable corner in device pixels. A 12-point left margin at 600
// dots per inch gives an offset of 12 * 600 / 72 = 100. With fullPage the offsets are zero.
void DeviceContext::measurePage(const QPageLayout& layout, int res, bool fullPage) {
  dpiX_ = dpiY_ = res;
  QRect full = layout.fullRectPixels(res);
  QRect paint = fullPage ? full : layout.paintRectPixels(res);
  physWidth_ = full.width();
  physHeight_ = full.height();
  offsetX_ = paint.left() - full.left();
  offsetY_ = paint.top() - full.top();
}

std::unique_ptr<DeviceContext> DeviceContext::forImage(QImage* image) {
  std::unique_ptr<DeviceContext> dc(new DeviceContext(DcKind::Image));
  // The image stays the caller's and must outlive the painting, up to finish() or the context's
  // destruction.
  dc->device_ = image;
  dc->dpiX_ = dpiOfImage(image->dotsPerMeterX());
  dc->dpiY_ = dpiOfImage(image->dotsPerMeterY());
  dc->physWidth_ = image->width();
  dc->physHeight_ = image->height();
  return dc;
}

std::unique_ptr<DeviceContext> DeviceContext::forPainter(QPainter* painter, int dpiX, int dpiY) {
  std::unique_ptr<DeviceContext> dc(new DeviceContext(DcKind::Screen));
  // The painter is borrowed: painter() returns it as it is, and neither finish() nor the
  // destructor ends it.
  dc->external_ = painter;
  dc->device_ = painter->device();
  dc->dpiX_ = dpiX;
  dc->dpiY_ = dpiY;
  if (dc->device_) {
    dc->physWidth_ = dc->device_->width();
    dc->physHeight_ = dc->device_->height();
  }
  return dc;
}

std::unique_ptr<DeviceContext> DeviceContext::forWindow(QWidget* window) {
  std::unique_ptr<DeviceContext> dc(new DeviceContext(DcKind::Screen));
  dc->device_ = window;
  dc->dpiX_ = window->logicalDpiX();
  dc->dpiY_ = window->logicalDpiY();
  // The size is taken once, so a later resize of the window does not show in this context.
  dc->physWidth_ = window->width();
  dc->physHeight_ = window->height();
  return dc;
}

std::unique_ptr<DeviceContext> DeviceContext::forPicture(QPicture* picture, const DeviceContext& like) {
  // A recording has no sheet of its own, so the size and resolution come from the model device,
  // and the offsets are copied separately because the other overload leaves them zero.
  auto dc = forPicture(picture, like.dpiX(), like.dpiY(), like.physicalWidth(), like.physicalHeight());
  dc->offsetX_ = like.physicalOffsetX();
  dc->offsetY_ = like.physicalOffsetY();
  return dc;
}

std::unique_ptr<DeviceContext> DeviceContext::forPicture(QPicture* picture, int dpiX, int dpiY, int width,
                                                         int height) {
  std::unique_ptr<DeviceContext> dc(new DeviceContext(DcKind::Picture));
  dc->device_ = picture;
  dc->dpiX_ = dpiX;
  dc->dpiY_ = dpiY;
  dc->physWidth_ = width;
  dc->physHeight_ = height;
  return dc;
}

std::unique_ptr<DeviceContext> DeviceContext::forPrinter(const std::string& printerName,
                                                         const PrinterSettings& settings) {
  const std::string name = printerName.empty() ? defaultPrinterOrPdf() : printerName;
  // Settled before the print system is asked. The empty path lets startDoc name the file.
  if (name == kPdfPrinterName) return forPdf({}, settings);
  QPrinterInfo info = QPrinterInfo::printerInfo(toQString(name));
  if (info.isNull()) return nullptr;
  std::unique_ptr<DeviceContext> dc(new DeviceContext(DcKind::Printer));
  dc->printer_ = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
  // Qt falls back to PDF output when it has no native printing for the printer. Such a context is
  // laid out as a file, without margins.
  const bool file = dc->printer_->outputFormat() == QPrinter::PdfFormat;
  applySettings(*dc->printer_, settings, file);
  dc->device_ = dc->printer_.get();
  // Measured from what the printer reports after the settings were applied, as it may use the
  // nearest resolution it supports instead of the one requested.
  dc->measurePage(dc->printer_->pageLayout(), dc->printer_->resolution(), dc->printer_->fullPage());
  return dc;
}

std::unique_ptr<DeviceContext> DeviceContext::forPdf(const std::string& path, const PrinterSettings& settings) {
  std::unique_ptr<DeviceContext> dc(new DeviceContext(DcKind::Pdf));
  // A file has no unprintable border.
  dc->pdfLayout_ = QPageLayout(pageSizeOf(settings), settings.orientation == 2 ? QPageLayout::Landscape
                                                                                : QPageLayout::Portrait,
                               QMarginsF(0, 0, 0, 0));
  dc->pdfPath_ = path;
  dc->measurePage(dc->pdfLayout_, settings.resolution > 0 ? settings.resolution : 600, true);
  return dc;
}

uint32_t registerDC(std::unique_ptr<DeviceContext> dc) { return registerOwned(std::move(dc)); }
DeviceContext* dcFromHandle(uint32_t id) { return handleTable().get<DeviceContext>(id); }
bool deleteDC(uint32_t id) { return deleteOwned<DeviceContext>(id); }

std::vector<PrinterPaper> printerPapers(const std::string& printerName) {
  QPrinterInfo info = printerName.empty() ? QPrinterInfo::defaultPrinter()
                                          : QPrinterInfo::printerInfo(toQString(printerName));
  std::vector<PrinterPaper> papers;
  if (info.isNull()) return papers;
  for (const QPageSize& size : info.supportedPageSizes()) {
    QSizeF mm = size.size(QPageSize::Millimeter);
    PrinterPaper p;
    p.code = size.windowsId();
    p.name = fromQString(size.name()).substr(0, 63);
    // The longer side becomes the length whatever way round the size is reported: 210 by 297
    // millimetres gives length 2970 and width 2100.
    p.length = int(std::lround(std::max(mm.width(), mm.height()) * 10));
    p.width = int(std::lround(std::min(mm.width(), mm.height()) * 10));
    papers.push_back(std::move(p));
  }
  return papers;
}

// The program's own PDF printer is not added here. printerAvailable recognises it by name.
std::vector<std::string> printerNames() {
  std::vector<std::string> names;
  for (const QString& n : QPrinterInfo::availablePrinterNames()) names.push_back(fromQString(n));
  return names;
}

std::string defaultPrinterName() { return fromQString(QPrinterInfo::defaultPrinterName()); }

// An empty name is no printer here, although forPrinter and printerPapers read it as the default.
bool printerExists(const std::string& name) {
  return !name.empty() && !QPrinterInfo::printerInfo(toQString(name)).isNull();
}

// With a black pen (0x00) on white (0xFF) the first pass gives 0x00, and the second gives NOT
// (0x00 XOR 0x00) = 0xFF, the old pixel. Switching off sets plain source-over, not the mode that
// was active before.
void setNotXorMode(QPainter& painter, bool on) {
  painter.setCompositionMode(on ? QPainter::RasterOp_NotSourceXorDestination
                                : QPainter::CompositionMode_SourceOver);
}

}  // namespace kes::gdi
