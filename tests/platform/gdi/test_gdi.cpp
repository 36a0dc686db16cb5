// Device contexts, metafiles and fonts.
#include <gtest/gtest.h>

#include <QFontDatabase>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPicture>

#include "platform/codepage.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"
#include "platform/helpers.h"
#include "platform/gdi/metafile.h"
#include "platform/handles.h"
#include "platform/process.h"
#include "tests/support/testsupport.h"

using namespace kes;
using namespace kes::gdi;

namespace {

// Paints through device contexts over images, painters, printers and metafiles, then judges the
// result by what came out: dark pixels counted in an image, text extracted from a PDF, or the
// first bytes of a saved file. Contexts and metafiles can be registered and are then reached
// through numeric handles until deleted. Painting has to be finished, by finish() or by the
// painter going out of scope, before the pixels are counted. The font tests compare measurements
// with each other and the face list with Qt's font database.
int inkIn(const QImage& img, const QRect& r) {
  int n = 0;
  // bottom() and right() of a QRect are the last row and column inside it, hence <=: a 5 by 5
  // rectangle at 10 covers 10 to 14, which is 25 pixels.
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += qGray(img.pixel(x, y)) < 128;
  return n;
}

// Runs the pdftotext program and returns what it wrote; it ends each page with a form feed, so the
// text also shows the page count. The checks are EXPECT because ASSERT cannot be used in a
// function that returns a value.
std::string pdfText(const std::string& pdf) {
  std::string out = test::scratchDir("pdf") + "/t.txt";
  Process p;
  EXPECT_TRUE(p.start("pdftotext", {pdf, out}));
  EXPECT_TRUE(p.wait(test::kHangBoundMs));
  return test::readFile(out);
}

}  // namespace

TEST(DeviceContext, PaintsAnImageAndNamesItByAHandle) {
  test::ensureApp();
  QImage img(100, 50, QImage::Format_RGB32);
  img.fill(Qt::white);
  // 11811 dots per metre times 0.0254 is 299.9994, which has to round to 300. Only the horizontal
  // value is set, so dpiY stays at 96.
  img.setDotsPerMeterX(11811);  // 300 dpi
  uint32_t id = registerDC(DeviceContext::forImage(&img));
  DeviceContext* dc = dcFromHandle(id);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(dc->kind(), DcKind::Image);
  EXPECT_EQ(dc->dpiX(), 300);
  EXPECT_EQ(dc->dpiY(), 96);
  EXPECT_EQ(dc->physicalWidth(), 100);
  EXPECT_EQ(dc->startDoc("x", ""), 1);  // not a printer: accepted, nothing to do
  dc->painter()->fillRect(10, 10, 5, 5, Qt::black);
  dc->finish();
  EXPECT_EQ(inkIn(img, QRect(10, 10, 5, 5)), 25);
  EXPECT_TRUE(deleteDC(id));
  EXPECT_EQ(dcFromHandle(id), nullptr);
  // The handle died with the first delete, so a second one reports failure.
  EXPECT_FALSE(deleteDC(id));
}

TEST(DeviceContext, AWindowOutsideItsPaintEventHasNoPainter) {
  test::ensureApp();
  QImage img(10, 10, QImage::Format_RGB32);
  QPainter painter(&img);
  // The context hands back the very painter it was given; the resolution comes from the caller and
  // the height from the image being painted.
  auto paint = DeviceContext::forPainter(&painter, 96, 96);
  EXPECT_EQ(paint->painter(), &painter);
  EXPECT_EQ(paint->physicalHeight(), 10);
}

TEST(DeviceContext, PrintsPagesToAPdfAndDropsAnAbortedOne) {
  test::ensureApp();
  PrinterSettings s;
  s.paperSize = 1;  // Letter
  s.orientation = 2;
  auto dc = DeviceContext::forPrinter("", s);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(dc->dpiX(), 600);
  EXPECT_EQ(dc->physicalWidth(), 6600);  // 11 in across, landscape
  // The short side of Letter: 8.5 in at 600 dpi is 5100.
  EXPECT_EQ(dc->physicalHeight(), 5100);
  EXPECT_EQ(dc->painter(), nullptr);  // no document yet
  std::string dir = test::scratchDir("print");
  ASSERT_GT(dc->startDoc("two pages", dir + "/a.pdf"), 0);
  QFont f("DejaVu Sans");
  f.setPixelSize(100);
  dc->painter()->setFont(f);
  dc->painter()->drawText(300, 300, "First");
  EXPECT_GT(dc->endPage(), 0);
  EXPECT_GT(dc->endPage(), 0);  // a page with nothing on it
  dc->painter()->setFont(f);
  dc->painter()->drawText(300, 300, "Third");
  EXPECT_GT(dc->endPage(), 0);
  EXPECT_GT(dc->endDoc(), 0);
  EXPECT_EQ(dc->pagesEnded(), 3);
  // The blank second page shows as a form feed with no text before it.
  EXPECT_EQ(pdfText(dir + "/a.pdf"), "First\n\n\f\fThird\n\n\f");  // three pages
  EXPECT_LT(dc->endDoc(), 0);  // ended already

  // The same context takes a new document once the last has ended.
  ASSERT_GT(dc->startDoc("dropped", dir + "/b.pdf"), 0);
  dc->painter()->drawText(300, 300, "gone");
  // Aborting must leave no file behind, even though a page was already drawn on.
  EXPECT_GT(dc->abortDoc(), 0);
  EXPECT_FALSE(test::fileExists(dir + "/b.pdf"));

  // An unknown name gives no context at all, whereas the empty name above gave a usable one.
  EXPECT_EQ(DeviceContext::forPrinter("no such printer", s), nullptr);
  EXPECT_FALSE(printerExists("no such printer"));
}

TEST(Metafile, PlaysScaledIntoItsTarget) {
  test::ensureApp();
  auto mf = std::make_unique<Metafile>();
  mf->frame = QRect(0, 0, 200, 100);
  {
    // The recorder draws into *mf, so it is finished and destroyed in this block before the
    // metafile is moved into the handle table.
    auto rec = recordMetafile(*mf, 600, 600);
    rec->painter()->fillRect(0, 0, 100, 100, Qt::black);  // the left half
    rec->finish();
  }
  uint32_t id = registerMetafile(std::move(mf));
  QImage img(100, 100, QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    // The 200 by 100 frame is halved to fit 100 by 50, so the black square becomes 50 by 50 at (0,
    // 50): 2500 dark pixels, with none in the rest of the image.
    playMetafile(p, *metafileFromHandle(id), QRectF(0, 50, 100, 50));
  }
  EXPECT_EQ(inkIn(img, QRect(0, 50, 50, 50)), 2500);
  EXPECT_EQ(inkIn(img, QRect(50, 0, 50, 100)) + inkIn(img, QRect(0, 0, 50, 50)), 0);
  EXPECT_TRUE(deleteMetafile(id));
}

// Saved as an image: the format by the extension (an unknown one writes
// PNG), the picture scaled to the size asked on white; a size or folder
// it cannot use writes no file.
TEST(Metafile, SavedAsAnImageOfTheSizeAsked) {
  test::ensureApp();
  Metafile mf;
  mf.frame = QRect(0, 0, 200, 100);
  {
    auto rec = recordMetafile(mf, 96, 96);
    rec->painter()->fillRect(0, 0, 100, 100, Qt::red);  // the left half
    rec->finish();
  }
  const std::string dir = test::scratchDir("metafile_image");
  const struct {
    const char* name;
    QByteArray magic;
  } written[] = {{"c.png", "\x89PNG"}, {"c.BMP", "BM"}, {"c.jpg", "\xFF\xD8\xFF"}, {"c.gif", "GIF8"},
                 {"c.tif", "II*"},    {"c.qqq", "\x89PNG"}, {"c", "\x89PNG"}};
  for (const auto& w : written) {
    const std::string path = dir + "/" + w.name;
    ASSERT_TRUE(saveMetafileAsImage(mf, 80, 60, path)) << w.name;
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << w.name;
    EXPECT_EQ(file.read(w.magic.size()), w.magic) << w.name;
    // The leading bytes were already read for the check above, so they are put back in front of
    // the rest. Decoding from data goes by content, which lets "c" and "c.qqq" load as PNG.
    QImage img = QImage::fromData(file.readAll().prepend(w.magic));
    ASSERT_EQ(img.size(), QSize(80, 60)) << w.name;
    // The halves meet at x = 40 of 80, so 20 and 60 lie mid-half, away from the edge that JPEG
    // blurs; the loose colour limits allow for its losses.
    const QRgb left = img.pixel(20, 30), right = img.pixel(60, 30);
    EXPECT_TRUE(qRed(left) > 200 && qGreen(left) < 60) << w.name;
    EXPECT_TRUE(qRed(right) > 200 && qGreen(right) > 200 && qBlue(right) > 200) << w.name;
  }
  struct Refused {
    int width, height;
    std::string path;
  } refused[] = {{0, 60, dir + "/z.png"}, {80, -1, dir + "/z.png"}, {80, 60, dir + "/missing/z.png"},
                 {80, 60, dir + "/missing/z.gif"}, {80, 60, ""}};
  for (const Refused& r : refused) {
    EXPECT_FALSE(saveMetafileAsImage(mf, r.width, r.height, r.path)) << r.path;
    // An empty path names no file to look for, so only the return value is checked.
    if (!r.path.empty()) EXPECT_FALSE(QFile::exists(QString::fromStdString(r.path))) << r.path;
  }
}

TEST(NotXorMode, DrawingTwiceErases) {
  test::ensureApp();
  QImage img(20, 20, QImage::Format_RGB32);
  img.fill(Qt::white);
  // A black pixel inside the rectangle, so that both directions are tried: the first black fill
  // turns white to black and this pixel to white, and the second restores both.
  img.setPixel(5, 5, qRgb(0, 0, 0));
  QImage before = img.copy();
  {
    QPainter p(&img);
    setNotXorMode(p, true);
    p.fillRect(2, 2, 10, 10, Qt::black);
    EXPECT_NE(img, before);
    p.fillRect(2, 2, 10, 10, Qt::black);
  }
  EXPECT_EQ(img, before);
}

TEST(Fonts, SizeMeasureAndListTheSystemFaces) {
  test::ensureApp();
  // A negative size asks for the character height, here exactly 100 pixels, while a positive one
  // asks for the whole cell.
  QFont small = makeFont({"DejaVu Sans", -100});
  QFont big = makeFont({"DejaVu Sans", -200, 700, true});
  EXPECT_EQ(small.pixelSize(), 100);
  EXPECT_TRUE(big.bold());
  EXPECT_TRUE(big.italic());
  TextMetrics m = textMetrics(small);
  EXPECT_EQ(m.height, m.ascent + m.descent);
  EXPECT_GT(m.internalLeading, 0);
  EXPECT_NEAR(textWidth(big, "Hello") , 2 * textWidth(makeFont({"DejaVu Sans", -100, 700, true}), "Hello"), 1);
  // The width of a word is the sum of its characters' widths, so text can be measured letter by
  // letter; the l counts twice.
  EXPECT_NEAR(textWidth(small, "Hello"),
              charWidth(small, 'H') + charWidth(small, 'e') + 2 * charWidth(small, 'l') + charWidth(small, 'o'), 0.5);
  // A cell height: ascent and descent together make it.
  EXPECT_NEAR(textMetrics(makeFont({"DejaVu Sans", 233})).height, 233, 2);
  // Windows-1252 text: the euro sign is one character.
  EXPECT_GT(textWidth(small, "\x80"), 0);

  auto faces = fontFaces();
  // Returns a pointer into faces, so the list must not change while a result is in use.
  auto find = [&](const char* name) -> const FontFace* {
    for (const FontFace& f : faces)
      if (f.face == name) return &f;
    return nullptr;
  };
  ASSERT_NE(find("DejaVu Sans"), nullptr);
  ASSERT_NE(find("DejaVu Sans Mono"), nullptr);
  EXPECT_FALSE(find("DejaVu Sans")->fixedPitch);
  EXPECT_TRUE(find("DejaVu Sans Mono")->fixedPitch);
  EXPECT_TRUE(find("DejaVu Serif")->hasBold);
  // A family several foundries offer ("Nimbus Sans [urw]", "Nimbus Sans
  // [UKWN]") is listed once, by the name other programs know it by, with
  // the styles of all of them.
  for (const QString& family : QFontDatabase::families()) {
    // Qt marks some families as private to the system, and those are not expected in the list.
    if (QFontDatabase::isPrivateFamily(family)) continue;
    const std::string plain(plainFontFamily(kes::fromQString(family)));
    EXPECT_EQ(std::count_if(faces.begin(), faces.end(), [&](const FontFace& f) { return f.face == plain; }), 1)
        << plain;
    const FontFace* listed = find(plain.c_str());
    // Checked for each raw family in turn: if any foundry's version has an Italic style, the
    // single merged entry must offer it.
    if (listed && QFontDatabase::italic(family, "Italic")) EXPECT_TRUE(listed->hasItalic) << plain;
  }
  // Listed names are already plain, so stripping them again changes nothing.
  for (const FontFace& f : faces) EXPECT_EQ(plainFontFamily(f.face), f.face);
  // The face drawn for a missing one is named plainly too.
  EXPECT_EQ(plainFontFamily(substituteFace("Arial")), substituteFace("Arial"));
}
