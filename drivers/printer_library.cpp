/*
 * Prints report pages or records them for preview, depending on the preview flag in the job. Runs
 * of a line are only stored as they arrive; endLine lays them out and draws them, because their
 * place depends on the descent, known only then. Output goes to a PDF writer, to the printer's
 * painter or, in preview, to a QPicture per page that playPage later scales into the window. The
 * cursor, flags and device handles live in the job, while the open line, the recording and the
 * font slots live in the object, so beginDoc must come first to clear them.
 */
#include "drivers/printer_library.h"

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "output/driver_api.h"
#include "output/escapes.h"
#include "output/font_table.h"
#include "output/job_record.h"
#include "output/page_cursor.h"
#include "platform/bytes.h"
#include "platform/codepage.h"
#include "platform/gdi/box_fill.h"
#include "platform/gdi/font.h"
#include "platform/gdi/metafile.h"
#include "platform/handles.h"

namespace kes {

namespace {

// Sizes count 720 to the inch, the unit of the line positions too, so both turn into pixels as
// value * dpi / 720.
constexpr int32_t kDefaultSize = 120;   // 12 points
constexpr int32_t kMeasureUnitsPerInch = 1440;

// Red sits in the lowest byte: 0x0000FF gives (255, 0, 0), pure red.
QColor colourOf(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }
// A set bit in the top byte means there is no colour to paint; 0x00FFFFFF is therefore a real
// white, not an absent one.
bool noColour(uint32_t c) { return (c & 0xFF000000) != 0; }

// Looked up from the job's handle at each call; the result can be null, which font() allows for.
const FontTable* fontTableOf(const uint8_t* job) {
  return handleTable().get<FontTable>(uint32_t(jobInt(job, kJobFontTable)));
}

}  // namespace

// Places and draws the runs of one line on the page.
class PrinterLibrary::Drawer : public RunMeasure {
 public:
  // Baseline and bottom come in printer pixels. The painter may be null when there is a PDF
  // writer; draw() then fetches one only if a font needs it.
  Drawer(PrinterLibrary& lib, const uint8_t* job, QPainter* painter, gdi::PdfWriter* pdf, double baseline,
         double bottom)
      : lib_(lib), job_(job), painter_(painter), pdf_(pdf), g_(lib.geometry(job)), baseline_(baseline),
        bottom_(bottom), fill_(uint8_t(jobInt(job, kJobFillChar))) {}

  // Takes the same route as draw(), since a width from the other font engine would leave gaps or
  // overlaps between pieces.
  double textWidth(const RunStyle& s, const uint8_t* text, size_t length) override {
    FontSlot& f = slot(s);
    // The PDF writer places glyph by glyph at their advances: measured the same way.
    if (pdf_ && pdfFace(f) >= 0) {
      // The view points into a buffer shared through the library and holds only until the next
      // toWide call.
      const std::u16string_view w = toWide(text, length);
      return pdf_->advance(f.face, f.pixels, w.data(), w.size());
    }
    return f.metrics->horizontalAdvance(toText(text, length));
  }
  // The margin is already in printer pixels, while x is in screen pixels: at 600 and 96 dpi, x =
  // 48 lands 300 pixels right of the margin.
  double positionX(int x) override { return g_.leftMargin + x * g_.printerDpiX / g_.screenDpiX; }
  double blockWidth(int width) override { return width * g_.printerDpiX / kMeasureUnitsPerInch; }
  void draw(const RunPiece& p) override {
    FontSlot& f = slot(p.style);
    // A style with its own baseline is placed upwards from the line's bottom, in screen pixels: 8
    // at 96 dpi is 50 pixels up on a 600 dpi printer. Other pieces sit on the common baseline.
    double y = p.style.hasBaseline ? bottom_ - p.style.baseline * g_.printerDpiY / g_.screenDpiY : baseline_;
    if (pdf_ && drawToPdf(f, p, y)) return;
    // Reached when the writer has no face for this font. The painter is kept for the later pieces
    // of the line; the cast is needed because target() may start a recording, though not here, as
    // a writer exists only outside preview.
    if (!painter_ && pdf_) painter_ = lib_.target(const_cast<uint8_t*>(job_));
    if (!painter_) return;
    painter_->setFont(f.qfont);
    painter_->setPen(QColor(p.style.red, p.style.green, p.style.blue));
    painter_->drawText(QPointF(p.x, y), toText(p.text, p.length));
  }

 private:
  // A missing size becomes the default and a negative font becomes font 0. Size 120 at 600 dpi
  // gives 100 pixels. The reference is to a reusable slot, so don't hold it across another lookup.
  FontSlot& slot(const RunStyle& s) {
    int32_t size = s.size > 0 ? s.size : kDefaultSize;
    return lib_.font(job_, s.font < 0 ? 0 : s.font, s.styleBits, int32_t(std::lround(size * g_.printerDpiY / 720)));
  }
  // The face of a slot's font in the PDF writer, added at its first use.
  int pdfFace(FontSlot& f) {
    // The face number belongs to one writer, so a slot last used with another writer asks again.
    // Callers check pdf_ first, because it is dereferenced here.
    if (f.writer != pdf_) {
      f.writer = pdf_;
      f.face = pdf_->face(f.qfont);
    }
    return f.face;
  }
  // The text of a piece in UTF-16, the fill character a blank; an escape
  // (a character 1252 lacks) its character, one outside the BMP as its
  // pair of surrogates.
  std::u16string_view toWide(const uint8_t* text, size_t length) {
    std::u16string& w = lib_.wide_;
    w.clear();
    const std::string_view s(reinterpret_cast<const char*>(text), length);
    for (size_t i = 0; i < length;) {
      const uint8_t c = text[i];
      // A fill character of 0 means none is set, so zero bytes are not turned into blanks.
      if (fill_ && c == fill_) {
        w.push_back(u' ');
        ++i;
        continue;
      }
      // The decoder moves i past the character or the whole escape, which is why this branch has
      // no increment of its own.
      const char32_t u = decodeCp1252Char(s, i);
      if (u < 0x10000) {
        w.push_back(char16_t(u));
      } else {
        // U+1F600, for example, is stored as D83D followed by DE00.
        w.push_back(QChar::highSurrogate(u));
        w.push_back(QChar::lowSurrogate(u));
      }
    }
    return w;
  }
  // The text of a piece: the template fill character stands for a blank.
  QString toText(const uint8_t* text, size_t length) {
    // Reuses one buffer of the library for each piece, so the caller's bytes stay unchanged when
    // fill characters are replaced.
    std::string& t = lib_.text_;
    t.assign(reinterpret_cast<const char*>(text), length);
    if (fill_)
      for (char& c : t)
        if (uint8_t(c) == fill_) c = ' ';
    return toQString(t);
  }

  // The piece through the PDF writer: glyphs of the face at the slot's
  // size, underline and strike-out as the painter draws them. False when
  // the writer has no face for the font.
  bool drawToPdf(FontSlot& f, const RunPiece& p, double y) {
    // Nothing has been drawn at this point, so draw() can repeat the whole piece with the painter.
    if (pdfFace(f) < 0) return false;
    const QRgb colour = qRgb(p.style.red, p.style.green, p.style.blue);
    const std::u16string_view w = toWide(p.text, p.length);
    pdf_->text(f.face, f.pixels, p.x, y, w.data(), w.size(), colour);
    // The writer's text call gets no underline or strike-out, so they are added as rectangles
    // centred on the font's positions: with y 1000, underline position 10 and thickness 4, the bar
    // runs from 1008 to 1012.
    if (f.qfont.underline() || f.qfont.strikeOut()) {
      const double width = pdf_->advance(f.face, f.pixels, w.data(), w.size());
      const double thick = f.metrics->lineWidth();
      if (f.qfont.underline()) pdf_->fillRect(p.x, y + f.metrics->underlinePos() - thick / 2, width, thick, colour);
      if (f.qfont.strikeOut()) pdf_->fillRect(p.x, y - f.metrics->strikeOutPos() - thick / 2, width, thick, colour);
    }
    return true;
  }

  PrinterLibrary& lib_;
  const uint8_t* job_;
  QPainter* painter_;
  gdi::PdfWriter* pdf_;
  Geometry g_;
  double baseline_, bottom_;
  uint8_t fill_;
};

// Fills in for values that are zero or negative: 600 dpi across, the same down as across, the
// system's screen resolution, and no margin. The scaling elsewhere divides by these resolutions,
// so it should take them from here, not from the job.
PrinterLibrary::Geometry PrinterLibrary::geometry(const uint8_t* job) const {
  Geometry g;
  int32_t px = jobInt(job, kJobPrinterDpiX), py = jobInt(job, kJobPrinterDpiY);
  int32_t sx = jobInt(job, kJobScreenDpiX), sy = jobInt(job, kJobScreenDpiY);
  g.printerDpiX = px > 0 ? px : 600;
  g.printerDpiY = py > 0 ? py : g.printerDpiX;
  g.screenDpiX = sx > 0 ? sx : gdi::screenDpiX();
  g.screenDpiY = sy > 0 ? sy : gdi::screenDpiY();
  g.leftMargin = std::max(0, jobInt(job, kJobLeftMargin));
  return g;
}

// Finds or builds the font for an id, the low four style bits and a pixel height of at least 1.
// The font table is not part of the key, so beginDoc and endDoc empty the slots to keep one job's
// fonts out of the next.
PrinterLibrary::FontSlot& PrinterLibrary::font(const uint8_t* job, int32_t fontId, int32_t style, int32_t pixels) {
  style &= 0x0F;
  pixels = std::max(1, pixels);
  for (FontSlot& s : fonts_)
    if (s.metrics && s.font == fontId && s.style == style && s.pixels == pixels) return s;
  // Slots are replaced in turn, whether recently used or not; a reference returned earlier may
  // then show a different font.
  FontSlot& s = fonts_[nextFontSlot_];
  nextFontSlot_ = (nextFontSlot_ + 1) % fonts_.size();
  const FontTable* table = fontTableOf(job);
  const gdi::LogicalFont lf = FontMeasure::logicalFont(table ? table->entry(size_t(fontId)) : nullptr, style, pixels);
  s.font = fontId;
  s.style = style;
  s.pixels = pixels;
  s.qfont = gdi::makeFont(lf);
  s.metrics = std::make_unique<QFontMetricsF>(s.qfont);
  // The slot may have held another font, whose face number must not be reused.
  s.writer = nullptr;
  s.face = -1;
  return s;
}

// One measurer serves each job that calls, so the job's font table is set before each use.
FontMeasure& PrinterLibrary::measure(const uint8_t* job) {
  measure_.setTable(uint32_t(jobInt(job, kJobFontTable)));
  return measure_;
}

int32_t PrinterLibrary::selectFont(uint8_t* job, int32_t fontId, int32_t* style) {
  return measure(job).selectFont(fontId, style);
}

int32_t PrinterLibrary::lineHeight(uint8_t* job, int32_t fontId, int32_t attribute, int32_t size) {
  return measure(job).lineHeight(fontId, attribute, size);
}

int32_t PrinterLibrary::charWidth(uint8_t* job, int32_t ch, int32_t fontId, int32_t style, int32_t size) {
  return measure(job).charWidth(ch, fontId, style, size);
}

int32_t PrinterLibrary::measureWidth(int32_t width) { return FontMeasure::measureWidth(width); }

int32_t PrinterLibrary::measureRun(uint8_t* job, const uint8_t* run, int32_t length) {
  return measure(job).measureRun(run, length);
}

// Records at the printer's resolution and physical page size, so playPage can scale the page to
// any zoom without laying it out again.
void PrinterLibrary::startRecording(uint8_t* job) {
  recording_ = std::make_unique<QPicture>();
  Geometry g = geometry(job);
  recordingDc_ = gdi::DeviceContext::forPicture(recording_.get(), int(g.printerDpiX), int(g.printerDpiY),
                                                jobInt(job, kJobPhysicalWidth), jobInt(job, kJobPhysicalHeight));
}

// Closes the recording and keeps it only if something on the page was marked as printed; otherwise
// the picture is discarded. The return value tells whether a page was added.
bool PrinterLibrary::completePage() {
  bool stored = false;
  if (recording_) {
    // The painter has to end before the picture is moved into the page list, or the recording
    // would be incomplete.
    recordingDc_->finish();
    recordingDc_.reset();
    if (pagePrinted_) {
      pages_.push_back(std::move(recording_));
      stored = true;
    }
    recording_.reset();
  }
  pagePrinted_ = false;
  return stored;
}

// Gives null in preview, which sends the drawing to the recording's painter instead.
gdi::PdfWriter* PrinterLibrary::pdfWriter(const uint8_t* job) {
  if (jobInt(job, kJobPreviewFlag)) return nullptr;
  gdi::DeviceContext* dc = gdi::dcFromHandle(uint32_t(jobInt(job, kJobPrinterDC)));
  return dc ? dc->pdfWriter() : nullptr;
}

// In preview the first drawing starts the recording if newPage has not. For a printer the result
// is null when the job has no device context.
QPainter* PrinterLibrary::target(uint8_t* job) {
  if (jobInt(job, kJobPreviewFlag)) {
    if (!recording_) startRecording(job);
    return recordingDc_->painter();
  }
  gdi::DeviceContext* dc = gdi::dcFromHandle(uint32_t(jobInt(job, kJobPrinterDC)));
  return dc ? dc->painter() : nullptr;
}

int32_t PrinterLibrary::beginDoc(uint8_t* job) {
  // The recording's painter ends before its picture goes.
  recordingDc_.reset();
  pages_.clear();
  recording_.reset();
  pagePrinted_ = false;
  linePrint_ = false;
  lineRuns_.clear();
  for (FontSlot& s : fonts_) s = FontSlot{};
  if (jobInt(job, kJobPreviewFlag)) {
    // The count includes the page still being made, so it starts at 1 with no page stored;
    // nextPage keeps the same rule.
    setJobInt(job, kJobStoredPages, 1);
    setJobInt(job, kJobPreviewPage, 0);
  }
  PageCursor::setPosition(job, 0);
  return 1;
}

// A print of 0 leaves an earlier mark alone. Recording starts at once in preview, so a page marked
// as printed is stored even if nothing is drawn on it.
int32_t PrinterLibrary::newPage(uint8_t* job, int32_t topMargin, int32_t print) {
  PageCursor::newPage(job, topMargin, jobInt(job, kJobTopOffset));
  if (print) pagePrinted_ = true;
  if (jobInt(job, kJobPreviewFlag) && !recording_) startRecording(job);
  return 1;
}

// A line with print 0 still takes up space through the cursor, but its runs are dropped by
// storeRun.
int32_t PrinterLibrary::beginLine(uint8_t* job, int32_t height, int32_t print) {
  baseline_ = PageCursor::beginLine(job, height);
  linePrint_ = print != 0;
  if (print) pagePrinted_ = true;
  lineRuns_.clear();
  return 1;
}

// Copies the run, so the caller's buffer is not needed until endLine. Runs outside a printing
// line, null or empty ones are skipped and still answer 1.
int32_t PrinterLibrary::storeRun(uint8_t*, const uint8_t* run, int32_t length) {
  if (!linePrint_ || !run || length <= 0) return 1;
  // The length is kept in two bytes before the data, so one run holds at most 65535 bytes. Runs of
  // 3 and 5 bytes take 5 + 7 = 12 bytes, the second starting at offset 5.
  uint16_t n = uint16_t(std::min<int32_t>(length, 0xFFFF));
  size_t at = lineRuns_.size();
  lineRuns_.resize(at + 2 + n);
  storeU16(lineRuns_.data() + at, n);
  std::memcpy(lineRuns_.data() + at + 2, run, n);
  return 1;
}

void PrinterLibrary::drawLine(uint8_t* job, int32_t descent) {
  if (lineRuns_.empty()) return;
  gdi::PdfWriter* pdf = pdfWriter(job);
  // With a writer the painter is left out on purpose, so it is fetched only for fonts the writer
  // lacks.
  QPainter* painter = pdf ? nullptr : target(job);
  if (!pdf && !painter) return;
  Geometry g = geometry(job);
  // A baseline of 1440 with descent 36 becomes 1200 and 1230 pixels at 600 dpi.
  Drawer drawer(*this, job, painter, pdf, baseline_ * g.printerDpiY / 720, (baseline_ + descent) * g.printerDpiY / 720);
  for (size_t at = 0; at + 2 <= lineRuns_.size();) {
    uint16_t n = loadU16(lineRuns_.data() + at);
    layout_.layout(lineRuns_.data() + at + 2, n, drawer);
    at += 2 + size_t(n);
  }
}

// The cursor moves past the line whether or not it was drawn. Clearing the flag makes storeRun
// ignore runs until the next beginLine.
int32_t PrinterLibrary::endLine(uint8_t* job, int32_t descent, int32_t) {
  if (linePrint_) drawLine(job, descent);
  PageCursor::endLine(job, baseline_, descent);
  lineRuns_.clear();
  linePrint_ = false;
  return 1;
}

int32_t PrinterLibrary::skip(uint8_t* job, int32_t distance) {
  PageCursor::skip(job, distance);
  return 1;
}

int32_t PrinterLibrary::spaceLeft(uint8_t* job, int32_t bottomMargin) {
  return PageCursor::spaceLeft(job, bottomMargin, jobInt(job, kJobPageHeight), jobInt(job, kJobTopOffset));
}

int32_t PrinterLibrary::currentY(uint8_t* job) { return PageCursor::position(job); }

// Preview pages end through completePage, so there is nothing to do for them here. A page with no
// printed content is not ended unless the caller asks with print, which avoids blank sheets; -3
// reports a cancel and -1 a lost device context.
int32_t PrinterLibrary::eject(uint8_t* job, int32_t print) {
  if (jobInt(job, kJobPreviewFlag)) return 1;
  bool printed = pagePrinted_;
  pagePrinted_ = false;
  if (jobInt(job, kJobAbort)) return -3;   // cancelled by the user
  if (!print && !printed) return 1;
  gdi::DeviceContext* dc = gdi::dcFromHandle(uint32_t(jobInt(job, kJobPrinterDC)));
  return dc ? dc->endPage() : -1;
}

int32_t PrinterLibrary::endDoc(uint8_t* job, int32_t result) {
  // The recording's painter ends before its picture goes.
  recordingDc_.reset();
  pages_.clear();
  recording_.reset();
  lineRuns_.clear();
  for (FontSlot& s : fonts_) s = FontSlot{};
  uint32_t id = uint32_t(jobInt(job, kJobPrinterDC));
  if (gdi::DeviceContext* dc = gdi::dcFromHandle(id)) {
    if (dc->inDocument()) {
      // A negative result or a cancel discards the document instead of finishing it.
      if (result < 0 || jobInt(job, kJobAbort))
        dc->abortDoc();
      else
        dc->endDoc();
    }
    gdi::deleteDC(id);
  }
  // The context has just been deleted, so its handle must not stay in the job.
  setJobInt(job, kJobPrinterDC, 0);
  return 1;
}

// Ends the last page and shows it: with three pages stored the zero-based index becomes 2. If the
// page was empty the page shown stays as it was.
int32_t PrinterLibrary::pageComplete(uint8_t* job) {
  if (completePage()) setJobInt(job, kJobPreviewPage, int32_t(pages_.size()) - 1);
  setJobInt(job, kJobDriverBusy, 0);
  return 1;
}

// A negative run state changes nothing. Otherwise the finished page is stored and the count covers
// the one about to begin: 2 after the first page.
int32_t PrinterLibrary::nextPage(uint8_t* job, int32_t runState) {
  if (runState < 0) return 1;
  completePage();
  setJobInt(job, kJobStoredPages, int32_t(pages_.size()) + 1);
  setJobInt(job, kJobDriverBusy, 1);
  return 1;
}

// An index with no stored page counts as done and answers 1; 0 means there was no painter or no
// usable page width.
int32_t PrinterLibrary::playPage(uint8_t* job, const int32_t* update) {
  int32_t index = jobInt(job, kJobPreviewPage);
  if (index < 0 || size_t(index) >= pages_.size()) return 1;
  const QPicture& page = *pages_[size_t(index)];
  if (!jobInt(job, kJobPreviewFlag)) {
    // Printing the page shown: onto the printer as it was recorded.
    gdi::DeviceContext* dc = gdi::dcFromHandle(uint32_t(jobInt(job, kJobPrinterDC)));
    QPainter* p = dc ? dc->painter() : nullptr;
    if (!p) return 0;
    gdi::playPicture(*p, page);
    return 1;
  }
  gdi::DeviceContext* dc = gdi::dcFromHandle(uint32_t(jobInt(job, kJobPreviewDC)));
  QPainter* p = dc ? dc->painter() : nullptr;
  double physWidth = jobInt(job, kJobPhysicalWidth);
  if (!p || physWidth <= 0) return 0;
  Geometry g = geometry(job);
  double scale, originX, originY;
  // Zoom level 0 fits the page to its rectangle: 510 pixels for a physical width of 5100 gives
  // scale 0.1. Other levels take the width from the zoom state and shift the page back by the
  // scroll position.
  if (jobInt(job, kJobZoomLevel) == 0) {
    scale = (jobInt(job, kJobPageRectRight) - jobInt(job, kJobPageRectLeft)) / physWidth;
    originX = jobInt(job, kJobPageRectLeft);
    originY = jobInt(job, kJobPageRectTop);
  } else {
    ZoomState z = jobZoomState(job, jobCurrentZoomState(job));
    scale = z.width / physWidth;
    originX = -z.scrollX;
    originY = -z.scrollY;
  }
  // Corrects for unequal resolutions: on a 600 by 300 dpi printer with a square screen, the
  // vertical scale is twice the horizontal one.
  double scaleY = scale * (g.printerDpiX / g.printerDpiY) * (g.screenDpiY / g.screenDpiX);
  p->save();
  // The update rectangle is left, top, right, bottom in window pixels, so it is clipped before the
  // translation and scaling below.
  if (update)
    p->setClipRect(QRect(update[0], update[1], update[2] - update[0], update[3] - update[1]), Qt::IntersectClip);
  // Order matters: the origin is in window pixels and goes before the scale, the physical offset
  // is in printer pixels and goes after it.
  p->translate(originX, originY);
  p->scale(scale, scaleY);
  p->translate(jobInt(job, kJobPhysicalOffsetX), jobInt(job, kJobPhysicalOffsetY));
  // Rules scaled below a pixel are drawn whole, not shaded away (text
  // keeps its own smoothing).
  p->setRenderHint(QPainter::Antialiasing, false);
  gdi::playPicture(*p, page);
  p->restore();
  return 1;
}

int32_t PrinterLibrary::lineOrBox(uint8_t* job, const uint8_t* rec, bool box) {
  // Rules and plain fills go through the PDF writer when there is one;
  // pattern fills through the painter.
  gdi::PdfWriter* pdf = pdfWriter(job);
  QPainter* p = pdf ? nullptr : target(job);
  if (!p && !pdf) return 1;
  double margin = geometry(job).leftMargin;
  // These coordinates are already in printer pixels, unlike those given to deviceRect, so only the
  // margin is added.
  int left = int(margin) + loadU16(rec + kLbLeft), right = int(margin) + loadU16(rec + kLbRight);
  int top = loadU16(rec + kLbTop), bottom = loadU16(rec + kLbBottom);
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  int t = std::max<int>(1, loadU16(rec + kLbThickness));
  int bits = loadU16(rec + kLbSides);
  int penStyle = loadU16(rec + kLbLineStyle);
  QColor line = colourOf(loadU32(rec + kLbLineColourMapped));
  uint32_t pattern = loadU32(rec + kLbPatternColourMapped), fill = loadU32(rec + kLbFillColourMapped);
  // Both edges belong to the shape: from 100 to 199 is 100 pixels.
  int width = right - left + 1, height = bottom - top + 1;

  if (p) {
    p->save();
    p->setRenderHint(QPainter::Antialiasing, false);
  }
  auto fillRect = [&](int x, int y, int w, int h, const QColor& colour) {
    if (pdf)
      pdf->fillRect(x, y, w, h, colour.rgb());
    else
      p->fillRect(x, y, w, h, colour);
  };
  // The preview plays its pages scaled down, where a fill less than a
  // pixel high shows nothing (a thin pen only a shade): there a solid
  // rule also gets a cosmetic line along its middle, one pixel at any
  // scale and inside the rule at the printer's.
  const bool preview = p && jobInt(job, kJobPreviewFlag);
  auto band = [&](int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return;
    // Only a thickness of 1 with style 1 to 4 uses a styled pen; anything thicker is filled solid
    // whatever its style.
    if (t == 1 && penStyle > 0 && penStyle < 5) {
      // A thin styled line: a pen of the style along the band.
      int x2 = w >= h ? x + w - 1 : x, y2 = w >= h ? y : y + h - 1;
      if (pdf) {
        pdf->line(x, y, x2, y2, line.rgb(), penStyle);
      } else {
        p->setPen(QPen(line, 0, gdi::penStyleOf(penStyle)));
        p->drawLine(x, y, x2, y2);
      }
    } else {
      fillRect(x, y, w, h, line);
      if (!preview) return;
      p->setPen(QPen(line, 0));
      if (w >= h) p->drawLine(QPointF(x, y + h / 2.0), QPointF(x + w - 1, y + h / 2.0));
      else p->drawLine(QPointF(x + w / 2.0, y), QPointF(x + w / 2.0, y + h - 1));
    }
  };
  if (!box) {
    // A level rule lies on the bottom edge: bottom 200 and thickness 4 cover rows 197 to 200.
    if (!(bits & kStyleVerticalLine) && width >= height) {
      band(left, bottom - t + 1, width, t);
    } else {
      int align = loadU16(rec + kLbPenAlignment);
      // With left 100 and thickness 5, alignment 0x20 covers 98 to 102, 0x30 covers 96 to 100, and
      // others cover 100 to 104.
      int x = align == 0x20 ? left - t / 2 : align == 0x30 ? left - t + 1 : left;
      band(x, top, t, height);
    }
    if (p) p->restore();
    return 1;
  }
  // Sides inside the rectangle: top, left, right, bottom; then the inside.
  int x = left, y = top, w = width, h = height;
  // Each side drawn shrinks the rectangle, so sides don't overlap and the rest is the inside: 100
  // by 50 with four sides of 2 leaves 96 by 46.
  if (bits & kSideTop) { band(x, y, w, t); y += t; h -= t; }
  if (bits & kSideLeft) { band(x, y, t, h); x += t; w -= t; }
  if (bits & kSideRight) { band(x + w - t, y, t, h); w -= t; }
  if (bits & kSideBottom) { band(x, y + h - t, w, t); h -= t; }
  const int code = loadU16(rec + kLbFillPattern);
  if (w > 0 && h > 0) {
    const QColor back = colourOf(fill);
    const bool shade = code >= 100 && code <= 105;
    // A plain background goes through fillRect, which the PDF writer draws
    // itself; hatches and shades need a painter.
    if ((code == 255 || code < 100) && !noColour(fill)) fillRect(x, y, w, h, back);
    // Codes below 6 and from 100 to 105 need a pattern; 6 to 99 and 255 get at most the plain
    // background, and other codes leave the inside empty.
    if (code < 6 || shade) {
      if (!p) {
        // With a writer no painter was fetched above; it is saved here so that the restore at the
        // end matches.
        p = target(job);
        if (p) {
          p->save();
          p->setRenderHint(QPainter::Antialiasing, false);
        }
      }
      if (p)
        gdi::fillBoxInterior(*p, QRect(x, y, w, h), code, colourOf(pattern),
                             shade && !noColour(fill) ? &back : nullptr);
    }
  }
  if (p) p->restore();
  return 1;
}

// The given y is the bottom edge in printer pixels, while x and the sizes are in screen pixels. A
// height of 96 at 96 dpi is 600 on a 600 dpi printer, so y 1000 puts the top at 400.
QRectF PrinterLibrary::deviceRect(const uint8_t* job, int x, int y, int width, int height) const {
  Geometry g = geometry(job);
  double w = width * g.printerDpiX / g.screenDpiX, h = height * g.printerDpiY / g.screenDpiY;
  return QRectF(g.leftMargin + x * g.printerDpiX / g.screenDpiX, y - h, w, h);
}

// Draws nothing until takeImagingRecord has supplied the image table's handle.
int32_t PrinterLibrary::picture(uint8_t* job, const uint8_t* rec) {
  auto* table = handleTable().get<gdi::ImageTable>(imageTable_);
  if (!table) return 1;
  QRectF r = deviceRect(job, loadU16(rec + kPicX), loadU16(rec + kPicY), loadU16(rec + kPicWidth),
                        loadU16(rec + kPicHeight));
  // The record's right and bottom are exclusive but QRect's corners are inclusive, hence the -1: 0
  // to 100 is 100 wide. Four zeros give an invalid rectangle, and no source is passed on.
  QRect source(QPoint(int32_t(loadU32(rec + kPicSourceLeft)), int32_t(loadU32(rec + kPicSourceTop))),
               QPoint(int32_t(loadU32(rec + kPicSourceRight)) - 1, int32_t(loadU32(rec + kPicSourceBottom)) - 1));
  const int32_t index = int32_t(loadU32(rec + kPicIndex));
  if (gdi::PdfWriter* pdf = pdfWriter(job)) {
    // If the table has no image to hand to the writer, the painter route below is tried instead.
    if (const QImage* image = table->imageAt(index)) {
      pdf->image(*image, r, source.isValid() ? &source : nullptr);
      return 1;
    }
  }
  QPainter* p = target(job);
  if (!p) return 1;
  table->paintImage(int32_t(loadU32(rec + kPicIndex)), *p, r, source.isValid() ? &source : nullptr);
  return 1;
}

int32_t PrinterLibrary::oleObject(uint8_t* job, const uint8_t* rec) {
  auto* item = handleTable().get<gdi::ItemPainter>(loadU32(rec + kOleItem));
  // The item is checked first, so an unknown one does not start a recording in preview.
  QPainter* p = item ? target(job) : nullptr;
  if (!p) return 1;
  QRectF r = deviceRect(job, loadU16(rec + kOleX), loadU16(rec + kOleY), loadU16(rec + kOleWidth),
                        loadU16(rec + kOleHeight));
  item->paintItem(*p, r, loadU32(rec + kOleAspect));
  return 1;
}

int32_t PrinterLibrary::chart(uint8_t* job, const uint8_t* rec) {
  gdi::Metafile* mf = gdi::metafileFromHandle(loadU32(rec + kChartMetafile));
  QPainter* p = mf ? target(job) : nullptr;
  if (!p) return 1;
  QRectF r = deviceRect(job, loadU16(rec + kChartX), loadU16(rec + kChartY), loadU16(rec + kChartWidth),
                        loadU16(rec + kChartHeight));
  gdi::playMetafile(*p, *mf, r);
  return 1;
}

// Keeps only the handle, which picture() looks up each time; a null record clears it and so stops
// pictures.
int32_t PrinterLibrary::takeImagingRecord(const uint8_t* record) {
  imageTable_ = record ? loadU32(record + kImagingTableSlot) : 0;
  return 1;
}

}  // namespace kes
