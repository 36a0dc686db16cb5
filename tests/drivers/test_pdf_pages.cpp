// A page of every item kind printed to a PDF file twice, through Qt's PDF
// engine and through the printer context's own PDF writer: poppler reads
// the same text, the same embedded faces and nearly the same pixels from
// both. Also what the writer alone answers for: a picture written once
// for all its uses, charts, pattern fills and embedded objects drawn as
// paths and text (no picture of the page), text outside ASCII read back,
// and a failed or cancelled document leaving no file.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "platform/gdi/dc.h"
#include "platform/gdi/picture_table.h"
#include "platform/gdi/pdf_writer.h"
#include "platform/handles.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/drivers/page_script.h"

using namespace kes;
using namespace kes::test;

namespace {

// A small colour picture with a gradient and a frame, as a PNG file.
std::string writePicture(const std::string& dir) {
  QImage img(40, 24, QImage::Format_RGB32);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      img.setPixel(x, y, qRgb(x * 6, 255 - y * 10, (x + y) * 4));
  for (int x = 0; x < img.width(); ++x) img.setPixel(x, 0, qRgb(0, 0, 0));
  std::string path = dir + "/picture.png";
  EXPECT_TRUE(img.save(QString::fromStdString(path), "PNG"));
  return path;
}

// A chart as the chart server draws one: a shaded background, bars, an
// axis, a title, labels and an axis title read upwards, a translucent area.
std::unique_ptr<gdi::Metafile> chartPicture() {
  auto chart = std::make_unique<gdi::Metafile>();
  chart->frame = QRect(0, 0, 400, 200);
  auto rec = gdi::recordMetafile(*chart, 96, 96);
  QPainter& p = *rec->painter();
  QLinearGradient back(0, 0, 0, 1);
  back.setCoordinateMode(QGradient::ObjectBoundingMode);
  back.setColorAt(0, QColor(255, 255, 255));
  back.setColorAt(1, QColor(200, 210, 230));
  p.setPen(Qt::NoPen);
  p.setBrush(back);
  p.drawRoundedRect(QRectF(2, 2, 396, 196), 6, 6);
  p.setClipRect(QRect(40, 30, 350, 140));
  const int heights[] = {90, 130, 60, 110};
  for (int i = 0; i < 4; ++i) p.fillRect(QRectF(60 + i * 80, 170 - heights[i], 40, heights[i]), QColor(20, 40, 120));
  p.setBrush(QColor(200, 40, 40, 110));
  p.drawPolygon(QPolygonF({QPointF(40, 170), QPointF(160, 80), QPointF(300, 120), QPointF(390, 60), QPointF(390, 170)}));
  p.setClipping(false);
  p.setPen(QPen(QColor(80, 80, 80), 1.5));
  p.drawLine(40, 170, 390, 170);
  QFont title("DejaVu Sans");
  title.setPixelSize(18);
  title.setBold(true);
  p.setFont(title);
  p.setPen(QColor(60, 60, 70));
  p.drawText(QRectF(0, 4, 400, 24), Qt::AlignCenter, "Sales by region");
  QFont labels("DejaVu Sans");
  labels.setPixelSize(11);
  p.setFont(labels);
  p.drawText(QPointF(62, 186), "North");
  p.drawText(QPointF(142, 186), "South");
  p.translate(20, 140);
  p.rotate(-90);
  p.drawText(QPointF(0, 0), "Amount");
  rec->finish();
  return chart;
}

// An embedded object's presentation: an ellipse in a frame.
struct FramedEllipse : gdi::ItemPainter {
  bool paintItem(QPainter& p, const QRectF& target, uint32_t) override {
    p.save();
    p.setPen(QPen(Qt::darkRed, target.height() / 20));
    p.setBrush(QColor(250, 200, 120));
    p.drawEllipse(target.adjusted(target.width() / 10, target.height() / 10, -target.width() / 10,
                                  -target.height() / 10));
    p.setBrush(Qt::NoBrush);
    p.drawRect(target);
    p.restore();
    return true;
  }
};

struct EveryKind {
  KesDocOutput doc;
  DriverModule kespd{"libkespd.so"};
  PictureTable pictures;
  FramedEllipse object;
  int32_t job(size_t offset) const { return doc.m_pJobRecord->get(offset); }

  // Prints two pages of every item kind into pdf; the driver's answer to
  // the end of the document.
  int32_t print(const std::string& pdf, bool painterPdf, bool cancel = false) {
    ensureApp();
    addTestFonts(doc);
    doc.m_hOutputDriver = kespd.handle();
    const int picture = pictures.LoadPicture(writePicture(scratchDir("every_kind_picture")));
    EXPECT_GE(picture, 0);
    const uint32_t chart = gdi::registerMetafile(chartPicture());
    const uint32_t objectId = handleTable().add<gdi::ItemPainter>(&object);
    uint8_t imaging[kImagingRecordSize] = {};
    storeU32(imaging + kImagingTableSlot, pictures.handleId());
    EXPECT_EQ(kespd.symbol<ImagingFn>(kImagingEntry)(imaging), 1);
    gdi::PrinterSettings s;
    s.paperSize = 9;
    auto dc = gdi::DeviceContext::forPrinter("", s);
    EXPECT_NE(dc, nullptr);
    dc->usePainterPdf(painterPdf);
    const uint32_t printer = gdi::registerDC(std::move(dc));
    setUpPrinterJob(doc, printer, false);
    uint8_t scratch[64] = {}, title[260] = {};
    EXPECT_NE(doc.CallDriver<kOrdBeginDoc>(static_cast<void*>(scratch), static_cast<void*>(title),
                                           static_cast<const void*>(nullptr), 0).result,
              0);
    EXPECT_GT(gdi::dcFromHandle(printer)->startDoc("every kind", pdf), 0);
    const int32_t dpi = job(kJobPrinterDpiX);
    for (int page = 1; page <= 2; ++page) {
      doc.CallDriverOrEndRun<kOrdNewPage>(kRunDriverRefused, 240, 1);
      emitLine(doc, RunBuilder().esc(1, 0).esc(3, 0, 1, 240).text("Every item kind, page ").text(page == 1 ? "1" : "2")
                        .bytes());
      emitLine(doc, RunBuilder()
                        .esc(1, 0).esc(3, 1, 0, 200).text("Region")
                        .esc(1, 120).esc(3, 1, 2, 200).text("North\xB7West")
                        .bare(5).esc(3, 2, 0, 160).text("1,234.50").esc(8, 480)
                        .bare(5).esc(3, 0, 1, 160).text("-17.25").esc(8, 600)
                        .bytes());
      emitLine(doc, RunBuilder()
                        .esc(1, 0).esc(3, 2, 0, 100).text("Date 14.12.2026")
                        .esc(1, 200).esc(3, 0, 4, 100).text("underlined")
                        .esc(1, 320).esc(12, 0, 0, 160).esc(3, 1, 8, 140).text("struck out")
                        .bytes());
      emitLine(doc, RunBuilder().bare(6).esc(3, 1, 3, 300).esc(12, 128, 0, 0).text("Caf\xE9 \x80 99%").esc(7, 300, 0)
                        .bytes());
      DriverCall y = doc.CallDriver<kOrdCurrentY>();
      const int top = y.result * dpi / 720;
      auto rule = lineBoxRecord(0, 6 * dpi, top + 20, top + 20, dpi / 100, kStyleLine);
      doc.CallDriverOrEndRun<kOrdLine>(kRunFailed, rule.data());
      auto dashed = lineBoxRecord(0, 6 * dpi, top + 80, top + 80, 1, kStyleLine);
      storeU16(&dashed[kLbLineStyle], 1);
      doc.CallDriverOrEndRun<kOrdLine>(kRunFailed, dashed.data());
      auto box = lineBoxRecord(dpi / 2, 3 * dpi, top + dpi / 4, top + dpi, dpi / 50,
                               kSideLeft | kSideRight | kSideTop | kSideBottom);
      storeU32(&box[kLbLineColourMapped], 0x00800000);   // blue sides
      storeU32(&box[kLbFillColourMapped], 0x00C0E0FF);   // a light fill
      doc.CallDriverOrEndRun<kOrdBox>(kRunFailed, box.data());
      uint8_t pic[kPictureRecordSize] = {};
      storeU32(pic + kPicIndex, uint32_t(picture));
      storeU16(pic + kPicX, 360);
      storeU16(pic + kPicY, uint16_t(top + dpi));
      storeU16(pic + kPicWidth, 160);
      storeU16(pic + kPicHeight, 96);
      EXPECT_EQ(doc.CallDriver<kOrdPicture>(pic).result, 1);
      // A cross hatch over a light fill, and a shade.
      auto hatch = lineBoxRecord(28 * dpi / 5, 13 * dpi / 2, top + dpi / 4, top + dpi, dpi / 100,
                                 kSideLeft | kSideRight | kSideTop | kSideBottom);
      storeU16(&hatch[kLbFillPattern], 4);
      storeU32(&hatch[kLbPatternColourMapped], 0x00206000);
      storeU32(&hatch[kLbFillColourMapped], 0x00E0FFE0);
      doc.CallDriverOrEndRun<kOrdBox>(kRunFailed, hatch.data());
      auto shade = lineBoxRecord(67 * dpi / 10, 15 * dpi / 2, top + dpi / 4, top + dpi, 0, 0);
      storeU16(&shade[kLbFillPattern], 102);
      storeU32(&shade[kLbPatternColourMapped], 0x00000080);
      storeU32(&shade[kLbFillColourMapped], 0x0080FFFF);
      doc.CallDriverOrEndRun<kOrdBox>(kRunFailed, shade.data());
      // The chart four inches across and two down (screen pixels), an
      // embedded object beside it; their bottom edges 3.5 inches below.
      uint8_t chartRecord[kChartRecordSize] = {}, ole[kOleRecordSize] = {};
      auto place = [&](uint8_t* r, size_t x, size_t y, size_t w, size_t h, int left, int width, int height) {
        storeU16(r + x, uint16_t(left));
        storeU16(r + y, uint16_t(top + 7 * dpi / 2));
        storeU16(r + w, uint16_t(width));
        storeU16(r + h, uint16_t(height));
      };
      storeU32(chartRecord + kChartMetafile, chart);
      place(chartRecord, kChartX, kChartY, kChartWidth, kChartHeight, 0, 384, 192);
      EXPECT_EQ(doc.CallDriver<kOrdChart>(chartRecord).result, 1);
      storeU32(ole + kOleItem, objectId);
      place(ole, kOleX, kOleY, kOleWidth, kOleHeight, 420, 144, 96);
      EXPECT_EQ(doc.CallDriver<kOrdOleObject>(ole).result, 1);
      doc.CallDriver<kOrdSkip>(4 * 720, 0);
      emitLine(doc, RunBuilder().esc(1, 0).esc(3, 2, 1, 120).text("Total 1,217.25 after the picture").bytes());
      if (cancel) doc.m_pJobRecord->set(kJobAbort, 1);
      EXPECT_EQ(doc.CallDriver<kOrdEject>(1).result, cancel ? -3 : 1);
      if (cancel) break;
    }
    const int32_t ended = doc.CallDriver<kOrdEndDoc>(cancel ? -3 : 0).result;
    gdi::deleteMetafile(chart);
    handleTable().remove(objectId);
    return ended;
  }
};

// What one of poppler's tools prints on its standard output.
std::string toolOutput(const QString& tool, const QStringList& args) {
  QProcess p;
  p.start(tool, args);
  EXPECT_TRUE(p.waitForFinished(test::kHangBoundMs)) << tool.toStdString();
  EXPECT_EQ(p.exitCode(), 0) << tool.toStdString();
  return p.readAllStandardOutput().toStdString();
}
QString q(const std::string& s) { return QString::fromStdString(s); }

// pdffonts' rows: face without the subset tag, type, encoding, embedded,
// unicode map.
std::multiset<std::string> fontRows(const std::string& pdf) {
  std::istringstream in(toolOutput("pdffonts", {q(pdf)}));
  std::multiset<std::string> rows;
  std::string line;
  for (int n = 0; std::getline(in, line); ++n) {
    if (n < 2) continue;
    std::istringstream f(line);
    std::string name, type1, type2, encoding, emb, sub, uni;
    f >> name >> type1 >> type2 >> encoding >> emb >> sub >> uni;
    if (name.size() > 7 && name[6] == '+') name = name.substr(7);
    rows.insert(name + " " + type1 + " " + type2 + " " + encoding + " " + emb + " " + uni);
  }
  return rows;
}

// The pages of a PDF rendered in grey at 100 dpi.
std::vector<QImage> renderPages(const std::string& pdf, const std::string& prefix) {
  toolOutput("pdftoppm", {"-r", "100", "-gray", q(pdf), q(prefix)});
  std::vector<QImage> pages;
  for (int n = 1;; ++n) {
    QImage img(QString::fromStdString(prefix + "-" + std::to_string(n) + ".pgm"));
    if (img.isNull()) break;
    pages.push_back(img);
  }
  return pages;
}

// Pixels whose grey levels differ by more than half the scale.
int differingPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return a.width() * a.height();
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 128;
  return n;
}

int inkPixels(const QImage& a) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += qGray(a.pixel(x, y)) < 192;
  return n;
}

TEST(PdfPages, TheWriterPrintsThePagesQtsEngineDoes) {
  const std::string dir = scratchDir("pdf_pages");
  const std::string oldPdf = dir + "/painter.pdf", newPdf = dir + "/writer.pdf";
  {
    EveryKind k;
    EXPECT_EQ(k.print(oldPdf, true), 1);
  }
  {
    EveryKind k;
    EXPECT_EQ(k.print(newPdf, false), 1);
  }
  // The writer made the file, not Qt's engine.
  EXPECT_EQ(readFile(newPdf).find("/Producer (Qt"), std::string::npos);
  const std::string oldText = toolOutput("pdftotext", {"-layout", q(oldPdf), "-"});
  EXPECT_NE(oldText.find("Caf\xC3\xA9 \xE2\x82\xAC 99%"), std::string::npos) << oldText;
  EXPECT_EQ(toolOutput("pdftotext", {"-layout", q(newPdf), "-"}), oldText);
  const auto faces = fontRows(oldPdf);
  EXPECT_GE(faces.size(), 5u);   // three faces, with bold and italic variants
  EXPECT_EQ(fontRows(newPdf), faces);
  auto pageSize = [](const std::string& pdf) {
    std::string info = toolOutput("pdfinfo", {q(pdf)});
    size_t at = info.find("Page size:");
    return at == std::string::npos ? std::string() : info.substr(at, info.find('\n', at) - at);
  };
  EXPECT_NE(pageSize(oldPdf), "");
  EXPECT_EQ(pageSize(newPdf), pageSize(oldPdf));

  auto oldPages = renderPages(oldPdf, dir + "/painter"), newPages = renderPages(newPdf, dir + "/writer");
  ASSERT_EQ(oldPages.size(), 2u);
  ASSERT_EQ(newPages.size(), 2u);
  for (size_t p = 0; p < 2; ++p) {
    // Qt's engine embeds outlines it approximated again, the writer the
    // font's own: glyph edges shade a little differently, nothing more.
    const int ink = inkPixels(oldPages[p]);
    EXPECT_GT(ink, 20000) << "page " << p + 1;
    EXPECT_LE(differingPixels(oldPages[p], newPages[p]), ink * 3 / 100) << "page " << p + 1;
  }
  // The chart's title and labels are text.
  const std::string newText = toolOutput("pdftotext", {q(newPdf), "-"});
  for (const char* words : {"Sales by region", "North", "South"})
    EXPECT_NE(newText.find(words), std::string::npos) << words;
  // The picture is in the file once, for both pages; the chart, the fills
  // and the object are no pictures.
  const std::string bytes = readFile(newPdf);
  size_t images = 0;
  for (size_t at = 0; (at = bytes.find("/Subtype /Image", at)) != std::string::npos; ++at) ++images;
  EXPECT_EQ(images, 1u);
}

TEST(PdfPages, ACancelledOrFailedDocumentLeavesNoFile) {
  const std::string dir = scratchDir("pdf_cancel");
  {
    EveryKind k;
    EXPECT_EQ(k.print(dir + "/cancelled.pdf", false, true), 1);
  }
  EXPECT_FALSE(QFile::exists(QString::fromStdString(dir + "/cancelled.pdf")));
  gdi::PrinterSettings s;
  auto dc = gdi::DeviceContext::forPdf(dir + "/no such folder/x.pdf", s);
  EXPECT_LT(dc->startDoc("x", ""), 0);
  EXPECT_FALSE(dc->inDocument());
}

}  // namespace
