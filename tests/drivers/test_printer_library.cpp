// The printer library: the scripted page sequence to a PDF (read back with
// pdftotext) and to stored preview pages played back onto images; its
// measures; runs cut inside an escape.
#include <gtest/gtest.h>

#include <QImage>
#include <cstring>
#include <memory>
#include <set>

#include "output/page_cursor.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/metafile.h"
#include "platform/handles.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/drivers/page_script.h"

using namespace kes;
using namespace kes::test;

namespace {

struct PrinterLibraryTest : ::testing::Test {
  void SetUp() override {
    ensureApp();
    addTestFonts(doc);
    doc.m_hOutputDriver = kespd.handle();
  }
  // A printer context on the default (PDF) printer, registered.
  uint32_t newPrinter() {
    gdi::PrinterSettings s;
    s.paperSize = 9;
    auto dc = gdi::DeviceContext::forPrinter("", s);
    EXPECT_NE(dc, nullptr);
    return gdi::registerDC(std::move(dc));
  }
  int32_t job(size_t offset) const { return doc.m_pJobRecord->get(offset); }
  // A printing job begun on a new printer context, its document going to
  // a PDF file; the file's path.
  std::string printToPdf(const std::string& name) {
    uint32_t printer = newPrinter();
    setUpPrinterJob(doc, printer, false);
    beginDoc();
    std::string pdf = scratchDir(name) + "/" + name + ".pdf";
    EXPECT_GT(gdi::dcFromHandle(printer)->startDoc(name, pdf), 0);
    return pdf;
  }
  void beginDoc() {
    uint8_t scratch[64] = {}, title[260] = {};
    EXPECT_NE(doc.CallDriver<kOrdBeginDoc>(static_cast<void*>(scratch), static_cast<void*>(title),
                                           static_cast<const void*>(nullptr), 0).result,
              0);
  }

  DriverModule kespd{"libkespd.so"};
  KesDocOutput doc;
};

const PdfWord* word(const std::vector<PdfWord>& words, const std::string& text) {
  for (const PdfWord& w : words)
    if (w.text == text) return &w;
  return nullptr;
}

// Dark pixels of an image inside a rectangle.
int inkIn(const QImage& img, QRect r) {
  r = r.intersected(img.rect());
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += qGray(img.pixel(x, y)) < 128;
  return n;
}

}  // namespace

TEST_F(PrinterLibraryTest, PrintsTheScriptToAPdfWithTheRunsInOrderAndPlace) {
  std::string pdf = printToPdf("report");
  uint32_t printer = uint32_t(job(kJobPrinterDC));
  runScript(doc, [&](bool) { EXPECT_GT(doc.CallDriver<kOrdEject>(1).result, 0); });
  EXPECT_EQ(doc.m_RunState, kRunGoOn);
  EXPECT_EQ(doc.CallDriver<kOrdEndDoc>(0).result, 1);
  EXPECT_EQ(gdi::dcFromHandle(printer), nullptr);  // the library deleted the context
  EXPECT_EQ(job(kJobPrinterDC), 0);
  EXPECT_EQ(doc.CallDriver<kOrdEndDoc>(0).result, 1);  // a second end does no harm

  EXPECT_EQ(pdfText(pdf), "Quarterly Report\nRegion North 1,234.50\nCentred Title\n\fPage Two\nTotal 99\n\f");
  auto pages = pdfWords(pdf);
  ASSERT_EQ(pages.size(), 2u);
  // Half-inch margin: x 192 is 2.5 in, the right block ends at 6.5 in, the
  // centred block is centred on 3.5 in (72 points to the inch).
  const PdfWord* north = word(pages[0], "North");
  const PdfWord* amount = word(pages[0], "1,234.50");
  const PdfWord* centred = word(pages[0], "Centred");
  const PdfWord* title = word(pages[0], "Title");
  const PdfWord* total = word(pages[1], "99");
  ASSERT_TRUE(north && amount && centred && title && total);
  EXPECT_NEAR(north->xMin, 180, 1.5);
  EXPECT_NEAR(amount->xMax, 468, 1.5);
  EXPECT_NEAR(total->xMax, 468, 1.5);
  EXPECT_NEAR((centred->xMin + title->xMax) / 2, 252, 1.5);
  EXPECT_LT(word(pages[0], "Quarterly")->yMax, north->yMin);
  EXPECT_LT(north->yMax, centred->yMax);

  // The three faces, bold and italic where the runs asked for them.
  std::string bytes = readFile(pdf);
  std::set<std::string> faces;
  for (size_t at = 0; (at = bytes.find("/BaseFont /", at)) != std::string::npos;) {
    at += 11;
    std::string face = bytes.substr(at, bytes.find_first_of(" \r\n/>", at) - at);
    // A subset's name starts with its six-letter tag.
    if (face.size() > 7 && face[6] == '+') face.erase(0, 7);
    faces.insert(face);
  }
  for (const char* face : {"DejaVuSans", "DejaVuSerif-Bold", "DejaVuSansMono-Oblique"})
    EXPECT_EQ(faces.count(face), 1u) << face;
}

TEST_F(PrinterLibraryTest, StoresPreviewPagesAndPlaysThemBackAtEachZoom) {
  uint32_t printer = newPrinter();
  setUpPrinterJob(doc, printer, true);
  beginDoc();
  ScriptBox box = runScript(doc, [&](bool last) {
    EXPECT_EQ(doc.CallDriver<kOrdPageComplete>().result, 1);
    EXPECT_EQ(job(kJobDriverBusy), 0);
    if (!last) {
      EXPECT_EQ(doc.CallDriver<kOrdNextPage>(0u, 0).result, 1);
      EXPECT_EQ(job(kJobDriverBusy), 1);
    }
  });
  EXPECT_EQ(job(kJobStoredPages), 2);
  EXPECT_EQ(job(kJobPreviewPage), 1);

  // The whole page in a window a quarter of the printer's size.
  int32_t physW = job(kJobPhysicalWidth), physH = job(kJobPhysicalHeight);
  QImage img(physW / 4, physH / 4, QImage::Format_RGB32);
  uint32_t window = gdi::registerDC(gdi::DeviceContext::forImage(&img));
  doc.m_pJobRecord->set(kJobPreviewDC, int32_t(window));
  doc.m_pJobRecord->set(kJobPageRectRight, img.width());
  doc.m_pJobRecord->set(kJobPageRectBottom, img.height());
  auto play = [&](int page, const int32_t* update = nullptr) {
    img.fill(Qt::white);
    doc.m_pJobRecord->set(kJobPreviewPage, page);
    EXPECT_EQ(doc.CallDriver<kOrdPlayPage>(update).result, 1);
    gdi::dcFromHandle(window)->finish();
    return img.copy();
  };
  // The box's left side, in the window a quarter of the printer's pixels.
  int sheetX = job(kJobLeftMargin) + job(kJobPhysicalOffsetX), sheetY = job(kJobPhysicalOffsetY);
  // (Inside by a pixel, clear of the rounding at its edges.)
  QRect side = QRect((sheetX + box.left) / 4, (sheetY + box.top) / 4, box.thickness / 4, (box.bottom - box.top) / 4)
                   .adjusted(1, 1, -1, -1);
  QImage first = play(0), second = play(1);
  EXPECT_GT(inkIn(first, side), side.width() * side.height() * 3 / 4);
  EXPECT_EQ(inkIn(second, side), 0);
  EXPECT_GT(inkIn(second, img.rect()), 0);
  EXPECT_NE(first, second);

  // Only the update rectangle is painted.
  int32_t above[4] = {0, 0, img.width(), side.top() - 1};
  EXPECT_EQ(inkIn(play(0, above), side), 0);

  // Fit to width at twice the window, scrolled: the side moves with it.
  doc.m_pJobRecord->set(kJobZoomLevel, 1);
  setJobZoomState(doc.JobData(), kJobZoomFitWidth, {img.height() * 2, img.width() * 2, 100, 20});
  QImage zoomed = play(0);
  QRect moved(2 * side.left() - 100, 2 * side.top() - 20, 2 * side.width(), 2 * side.height());
  EXPECT_GT(inkIn(zoomed, moved), moved.width() * moved.height() * 3 / 4);

  // Print Current Page: the page shown goes to the printer.
  std::string pdf = scratchDir("page") + "/page.pdf";
  doc.m_pJobRecord->set(kJobPreviewFlag, 0);
  ASSERT_GT(gdi::dcFromHandle(printer)->startDoc("page", pdf), 0);
  EXPECT_EQ(doc.CallDriver<kOrdPlayPage>(static_cast<const int32_t*>(nullptr)).result, 1);
  gdi::dcFromHandle(printer)->endPage();
  gdi::dcFromHandle(printer)->endDoc();
  EXPECT_EQ(pdfText(pdf), "Quarterly Report\nRegion North 1,234.50\nCentred Title\n\f");

  doc.CallDriver<kOrdEndDoc>(0);
  gdi::deleteDC(window);
}

TEST_F(PrinterLibraryTest, PagesOnlyLaidOutAreNotStored) {
  uint32_t printer = newPrinter();
  setUpPrinterJob(doc, printer, true);
  beginDoc();
  auto run = scriptRuns()[3];
  // Page before the starting page: laid out with print 0, then shown no more.
  doc.CallDriver<kOrdNewPage>(240, 0);
  doc.CallDriver<kOrdBeginLine>(120, 0);
  doc.CallDriver<kOrdStoreRun>(run.data(), int32_t(run.size()));
  doc.CallDriver<kOrdEndLine>(0, 0);
  doc.CallDriver<kOrdPageComplete>();
  EXPECT_EQ(job(kJobStoredPages), 1);
  // The first printed page takes the first slot.
  doc.CallDriver<kOrdNewPage>(240, 1);
  emitLine(doc, run);
  doc.CallDriver<kOrdPageComplete>();
  EXPECT_EQ(job(kJobPreviewPage), 0);
  EXPECT_EQ(job(kJobStoredPages), 1);
  doc.CallDriver<kOrdEndDoc>(0);
  EXPECT_EQ(gdi::dcFromHandle(printer), nullptr);
}

TEST_F(PrinterLibraryTest, MeasuresFontsWidthsRunsAndThePage) {
  uint32_t printer = newPrinter();
  setUpPrinterJob(doc, printer, false);
  beginDoc();
  // Line heights and widths grow with the size.
  int32_t h12 = doc.CallDriver<kOrdLineHeight>(0, 0, 120, 0).result;
  int32_t h24 = doc.CallDriver<kOrdLineHeight>(0, 0, 240, 0).result;
  EXPECT_GT(h12, 120);
  EXPECT_NEAR(h24, 2 * h12, 2);
  int32_t wide = doc.CallDriver<kOrdCharWidth>(int32_t('W'), 0, 0, 120).result;
  int32_t narrow = doc.CallDriver<kOrdCharWidth>(int32_t('i'), 0, 0, 120).result;
  EXPECT_GT(wide, 2 * narrow);
  EXPECT_NEAR(doc.CallDriver<kOrdCharWidth>(int32_t('W'), 0, 0, 240).result, 2 * wide, 1);
  // A 12-point mono face sets ten characters to the inch: the widths of
  // ordinal 3 and the inch of ordinal 4 agree.
  int32_t ten = 10 * doc.CallDriver<kOrdCharWidth>(int32_t('m'), 2, 0, 120).result;
  EXPECT_NEAR(ten, doc.CallDriver<kOrdMeasureWidth>(100).result, 10);
  EXPECT_EQ(doc.CallDriver<kOrdMeasureWidth>(100).result, 1440);

  // A run measures by its tallest font: height low, depth high.
  auto runs = scriptRuns();
  uint32_t big = uint32_t(doc.CallDriver<kOrdMeasureRun>(runs[0].data(), int32_t(runs[0].size()), 0).result);
  uint32_t small = uint32_t(doc.CallDriver<kOrdMeasureRun>(runs[4].data(), int32_t(runs[4].size()), 0).result);
  EXPECT_GT(big & 0xFFFF, small & 0xFFFF);
  EXPECT_GT(big >> 16, 0u);
  EXPECT_LT((big >> 16), (big & 0xFFFF));
  EXPECT_EQ(doc.CallDriver<kOrdMeasureRun>(runs[0].data(), 0, 0).result, 0);

  // Italic is mapped away for a face without it; an unknown font fails.
  storeU32(doc.m_FontTable.entry(1) + kFontItalicWeight, 0);
  int32_t style = kStyleBold | kStyleItalic;
  EXPECT_EQ(doc.CallDriver<kOrdSelectFont>(1, &style).result, 1);
  EXPECT_EQ(style, kStyleBold);
  EXPECT_EQ(doc.CallDriver<kOrdSelectFont>(7, &style).result, 0);

  // Position and space left, in 1/720 inch from the printable top.
  doc.CallDriver<kOrdNewPage>(720, 1);
  int32_t topOffset = job(kJobTopOffset);
  EXPECT_EQ(doc.CallDriver<kOrdCurrentY>().result, 720 - topOffset);
  doc.CallDriver<kOrdSkip>(120, 1);
  EXPECT_EQ(doc.CallDriver<kOrdCurrentY>().result, 840 - topOffset);
  EXPECT_EQ(job(kJobCurrentY), 840 - topOffset);
  EXPECT_EQ(doc.CallDriver<kOrdSpaceLeft>(720).result,
            job(kJobPageHeight) - std::max(720, topOffset) - (840 - topOffset));
  doc.CallDriver<kOrdSkip>(100000, 1);
  EXPECT_EQ(doc.CallDriver<kOrdSpaceLeft>(720).result, 0);
  doc.CallDriver<kOrdEndDoc>(0);
}

TEST_F(PrinterLibraryTest, DrawsARunCutInsideAnEscapeUpToTheEscape) {
  std::string pdf = printToPdf("cut");
  // The run's buffer ends exactly where its length does, three bytes into
  // an eight-byte font escape.
  auto whole = RunBuilder().esc(1, 0).esc(3, 0, 0, 240).text("Hello").esc(3, 1, 0, 240).bytes();
  size_t length = whole.size() - 5;
  std::unique_ptr<uint8_t[]> run(new uint8_t[length]);
  std::memcpy(run.get(), whole.data(), length);
  EXPECT_GT(doc.CallDriver<kOrdMeasureRun>(run.get(), int32_t(length), 0).result, 0);
  doc.CallDriver<kOrdNewPage>(240, 1);
  doc.CallDriver<kOrdBeginLine>(240, 1);
  EXPECT_EQ(doc.CallDriver<kOrdStoreRun>(run.get(), int32_t(length)).result, 1);
  run.reset();  // stored: the library keeps its own copy
  doc.CallDriver<kOrdEndLine>(60, 1);
  doc.CallDriver<kOrdEject>(1);
  doc.CallDriver<kOrdEndDoc>(0);
  EXPECT_EQ(pdfText(pdf), "Hello\n\f");
}

namespace {

// The picture table as the library sees it: every entry a black square.
struct BlackImages : gdi::ImageTable {
  bool paintImage(int index, QPainter& p, const QRectF& target, const QRect* source) override {
    calls.push_back({index, source ? *source : QRect()});
    p.fillRect(target, Qt::black);
    return true;
  }
  std::vector<std::pair<int, QRect>> calls;
};

struct BlackItem : gdi::ItemPainter {
  bool paintItem(QPainter& p, const QRectF& target, uint32_t aspect) override {
    this->aspect = aspect;
    p.fillRect(target, Qt::black);
    return true;
  }
  uint32_t aspect = 0;
};

}  // namespace

TEST_F(PrinterLibraryTest, PlacesPicturesObjectsAndChartsByTheirBottomEdge) {
  BlackImages images;
  BlackItem item;
  uint32_t imagesId = handleTable().add<gdi::ImageTable>(&images);
  uint32_t itemId = handleTable().add<gdi::ItemPainter>(&item);
  auto chart = std::make_unique<gdi::Metafile>();
  chart->frame = QRect(0, 0, 100, 100);
  {
    auto rec = gdi::recordMetafile(*chart, 600, 600);
    rec->painter()->fillRect(0, 0, 100, 50, Qt::black);  // the top half
    rec->finish();
  }
  uint32_t chartId = gdi::registerMetafile(std::move(chart));
  uint8_t imaging[kImagingRecordSize] = {};
  storeU32(imaging + kImagingTableSlot, imagesId);
  EXPECT_EQ(kespd.symbol<ImagingFn>(kImagingEntry)(imaging), 1);

  uint32_t printer = newPrinter();
  setUpPrinterJob(doc, printer, true);
  beginDoc();
  doc.CallDriver<kOrdNewPage>(0, 1);
  int32_t dpi = job(kJobPrinterDpiY);
  // Each an inch wide and half an inch high, its bottom two inches down;
  // x one, three and five inches from the margin (screen pixels at 96).
  auto place = [&](uint8_t* r, size_t x, size_t y, size_t w, size_t h, int left) {
    storeU16(r + x, uint16_t(left));
    storeU16(r + y, uint16_t(2 * dpi));
    storeU16(r + w, 96);
    storeU16(r + h, 48);
  };
  uint8_t picture[kPictureRecordSize] = {}, ole[kOleRecordSize] = {}, chartRecord[kChartRecordSize] = {};
  storeU32(picture + kPicIndex, 4);
  storeU32(picture + kPicSourceRight, 30);
  storeU32(picture + kPicSourceBottom, 20);
  place(picture, kPicX, kPicY, kPicWidth, kPicHeight, 96);
  storeU32(ole + kOleItem, itemId);
  storeU32(ole + kOleAspect, 1);
  place(ole, kOleX, kOleY, kOleWidth, kOleHeight, 288);
  storeU32(chartRecord + kChartMetafile, chartId);
  place(chartRecord, kChartX, kChartY, kChartWidth, kChartHeight, 480);
  EXPECT_EQ(doc.CallDriver<kOrdPicture>(picture).result, 1);
  EXPECT_EQ(doc.CallDriver<kOrdOleObject>(ole).result, 1);
  EXPECT_EQ(doc.CallDriver<kOrdChart>(chartRecord).result, 1);
  doc.CallDriver<kOrdPageComplete>();

  QImage img(job(kJobPhysicalWidth) / 4, job(kJobPhysicalHeight) / 4, QImage::Format_RGB32);
  img.fill(Qt::white);
  uint32_t window = gdi::registerDC(gdi::DeviceContext::forImage(&img));
  doc.m_pJobRecord->set(kJobPreviewDC, int32_t(window));
  doc.m_pJobRecord->set(kJobPageRectRight, img.width());
  doc.m_pJobRecord->set(kJobPageRectBottom, img.height());
  EXPECT_EQ(doc.CallDriver<kOrdPlayPage>(static_cast<const int32_t*>(nullptr)).result, 1);
  gdi::dcFromHandle(window)->finish();
  // In the window: a quarter of the printer's pixels; inches of dpi / 4.
  int inch = dpi / 4, left = (job(kJobLeftMargin) + job(kJobPhysicalOffsetX)) / 4;
  int top = (job(kJobPhysicalOffsetY) + 2 * dpi) / 4 - inch / 2;
  auto area = [&](int fromInches) { return QRect(left + fromInches * inch + 2, top + 2, inch - 4, inch / 2 - 4); };
  EXPECT_EQ(inkIn(img, area(1)), area(1).width() * area(1).height());
  EXPECT_EQ(inkIn(img, area(3)), area(3).width() * area(3).height());
  QRect chartTop = area(5).adjusted(0, 0, 0, -inch / 4), chartBottom = area(5).adjusted(0, inch / 4, 0, 0);
  EXPECT_EQ(inkIn(img, chartTop), chartTop.width() * chartTop.height());
  EXPECT_EQ(inkIn(img, chartBottom), 0);
  EXPECT_EQ(inkIn(img, QRect(left, top - inch, 7 * inch, inch - 2)), 0);  // nothing above them
  ASSERT_EQ(images.calls.size(), 1u);  // drawn into the stored page once
  EXPECT_EQ(images.calls[0].first, 4);
  EXPECT_EQ(images.calls[0].second, QRect(0, 0, 30, 20));
  EXPECT_EQ(item.aspect, 1u);

  doc.CallDriver<kOrdEndDoc>(0);
  gdi::deleteDC(window);
  gdi::deleteMetafile(chartId);
  handleTable().remove(imagesId);
  handleTable().remove(itemId);
}

TEST_F(PrinterLibraryTest, SpreadsAJustifiedBlockOverItsWidth) {
  std::string pdf = printToPdf("justified");
  // Two inches in measuring units, as ordinal 4 gives them.
  int32_t width = doc.CallDriver<kOrdMeasureWidth>(200).result;
  auto run = RunBuilder().esc(1, 0).esc(3, 0, 0, 200).esc(4, width).text("one two three").bare(4).text("!").bytes();
  doc.CallDriver<kOrdNewPage>(240, 1);
  emitLine(doc, run);
  doc.CallDriver<kOrdEject>(1);
  doc.CallDriver<kOrdEndDoc>(0);
  auto pages = pdfWords(pdf);
  ASSERT_EQ(pages.size(), 1u);
  const PdfWord* one = word(pages[0], "one");
  const PdfWord* three = word(pages[0], "three!");
  ASSERT_TRUE(one && three);
  EXPECT_NEAR(one->xMin, 36, 1.5);  // the margin
  // "three" ends at the block's right edge; the "!" after the block.
  EXPECT_GT(three->xMax, 36 + 144);
  EXPECT_LT(three->xMax, 36 + 144 + 10);
}
