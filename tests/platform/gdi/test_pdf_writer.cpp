// The PDF writer read back: compact page text, the boxes of its embedded
// fonts, and what a painter draws on its paint device (paths, patterns,
// gradients, clips, text, pictures) against Qt's own raster painting.
#include <gtest/gtest.h>
#include <zlib.h>

#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gdi/pdf_paint.h"
#include "platform/gdi/pdf_writer.h"
#include "tests/support/testsupport.h"

using namespace kes;
using namespace kes::gdi;

namespace pdf_writer_test {

// What one of poppler's tools prints on its standard output.
std::string tool(const QString& name, const QStringList& args) {
  QProcess p;
  p.start(name, args);
  EXPECT_TRUE(p.waitForFinished(test::kHangBoundMs)) << name.toStdString();
  EXPECT_EQ(p.exitCode(), 0) << name.toStdString();
  return p.readAllStandardOutput().toStdString();
}
QString q(const std::string& s) { return QString::fromStdString(s); }

// The stream of object id in the file as stored.
std::string storedStream(const std::string& pdf, int id) {
  const size_t at = pdf.find("\n" + std::to_string(id) + " 0 obj\n");
  EXPECT_NE(at, std::string::npos) << id;
  if (at == std::string::npos) return {};
  const size_t dict = pdf.find("<<", at), start = pdf.find("stream\n", at) + 7;
  std::smatch m;
  const std::string head = pdf.substr(dict, start - dict);
  EXPECT_TRUE(std::regex_search(head, m, std::regex(R"(/Length (\d+))")));
  return pdf.substr(start, std::stoul(m[1]));
}

// The stream of object id in the file, inflated.
std::string streamOf(const std::string& pdf, int id) {
  const std::string stored = storedStream(pdf, id);
  std::string out(1 << 22, '\0');
  uLongf n = uLongf(out.size());
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(stored.data()),
                       uLong(stored.size())),
            Z_OK);
  out.resize(n);
  return out;
}

// The contents stream ids of the pages, in order.
std::vector<int> pageContentIds(const std::string& pdf) {
  std::vector<int> ids;
  const std::regex page(R"(/Type /Page /Parent \d+ 0 R .*?/Contents (\d+) 0 R)");
  for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), page); it != std::sregex_iterator(); ++it)
    ids.push_back(std::stoi((*it)[1]));
  return ids;
}

// The contents streams of the pages, in order.
std::vector<std::string> pageContents(const std::string& pdf) {
  std::vector<std::string> pages;
  for (int id : pageContentIds(pdf)) pages.push_back(streamOf(pdf, id));
  return pages;
}

size_t count(const std::string& text, const std::string& word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// The box of a font file's head table in thousandths of the em, read from
// its table directory.
std::vector<int> headBox(const std::string& font) {
  auto u16 = [&](size_t at) { return at + 2 <= font.size() ? (uint8_t(font[at]) << 8) | uint8_t(font[at + 1]) : 0; };
  auto u32 = [&](size_t at) { return (uint32_t(u16(at)) << 16) | uint32_t(u16(at + 2)); };
  for (size_t i = 0, n = size_t(u16(4)); i < n; ++i) {
    const size_t entry = 12 + 16 * i;
    if (font.compare(entry, 4, "head") != 0) continue;
    const size_t head = u32(entry + 8);
    const double em = u16(head + 18);
    std::vector<int> box;
    for (size_t k = 0; k < 4; ++k) box.push_back(int(std::lround(int16_t(u16(head + 36 + 2 * k)) * 1000 / em)));
    return box;
  }
  return {};
}

}  // namespace pdf_writer_test

using namespace pdf_writer_test;

// A page of a listing: lines of runs in two fonts, a colour changed once.
// The page is one text object; each run moves from the one before; fonts
// and colours are set where they change, not for every run.
TEST(PdfWriter, APageOfRunsIsOneTextObjectOfRelativeMoves) {
  test::ensureApp();
  const std::string pdf = test::scratchDir("pdf_runs") + "/runs.pdf";
  PdfWriter w;
  ASSERT_TRUE(w.open(pdf, 612, 792, 600, 600, "runs"));
  QFont plain("DejaVu Sans"), bold("DejaVu Sans");
  bold.setBold(true);
  const int regular = w.face(plain), heavy = w.face(bold);
  ASSERT_GE(regular, 0);
  ASSERT_GE(heavy, 0);
  std::vector<std::string> expected;
  for (int line = 0; line < 30; ++line) {
    const double y = 400 + line * 140;
    const std::string number = std::to_string(10000 + line), amount = std::to_string(line * 37) + ".50";
    const std::u16string a(number.begin(), number.end()), b = u"North City", c(amount.begin(), amount.end());
    // Every tenth line is a total in bold; from line 20 the amounts are red.
    const int face = line % 10 == 9 ? heavy : regular;
    w.text(face, 100, 300, y, a.data(), a.size(), qRgb(0, 0, 0));
    w.text(face, 100, 1100, y, b.data(), b.size(), qRgb(0, 0, 0));
    w.text(face, 100, 2600, y, c.data(), c.size(), line >= 20 ? qRgb(200, 0, 0) : qRgb(0, 0, 0));
    expected.push_back(number + " North City " + amount);
  }
  ASSERT_TRUE(w.endPage());
  ASSERT_TRUE(w.finish());

  const auto pages = pageContents(test::readFile(pdf));
  ASSERT_EQ(pages.size(), 1u);
  const std::string& content = pages[0];
  EXPECT_EQ(count(content, "BT\n"), 1u) << content;
  EXPECT_EQ(count(content, " Tm\n"), 1u);
  EXPECT_EQ(count(content, " Td\n"), 89u);
  // Regular, then bold and back at lines 9, 19 and 29.
  EXPECT_EQ(count(content, " Tf\n"), 6u);
  // Red for the amounts of lines 20-29, black again for the lines after.
  EXPECT_EQ(count(content, " rg\n"), 19u);
  std::istringstream text(tool("pdftotext", {"-layout", q(pdf), "-"}));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) {
    std::istringstream words(line);
    std::string word, joined;
    while (words >> word) joined += (joined.empty() ? "" : " ") + word;
    if (!joined.empty()) lines.push_back(joined);
  }
  EXPECT_EQ(lines, expected);
}

// Pages of a listing (numbers, names and amounts in columns, a rule under
// each tenth line) are deflated smaller than zlib's fastest level makes
// them, and inflate to the page as drawn.
TEST(PdfWriter, PageStreamsAreSmallerThanZlibsFastestLevel) {
  test::ensureApp();
  const std::string pdf = test::scratchDir("pdf_deflate") + "/listing.pdf";
  PdfWriter w;
  ASSERT_TRUE(w.open(pdf, 612, 792, 600, 600, "listing"));
  const int face = w.face(QFont("DejaVu Sans"));
  ASSERT_GE(face, 0);
  const char* const cities[] = {"North City 04", "Coast City 11", "East City 07", "Central City 02"};
  uint32_t seed = 7;
  for (int page = 0; page < 3; ++page) {
    for (int line = 0; line < 60; ++line) {
      seed = seed * 1103515245u + 12345u;
      const double y = 400 + line * 100;
      const std::string number = std::to_string(10000000 + page * 60 + line),
                        amount = std::to_string((seed >> 8) % 1000000 / 100) + "." + std::to_string(10 + seed % 90);
      const std::u16string a(number.begin(), number.end()), c(amount.begin(), amount.end());
      const std::string city = cities[(seed >> 4) % 4];
      const std::u16string b(city.begin(), city.end());
      w.text(face, 100, 300, y, a.data(), a.size(), qRgb(0, 0, 0));
      w.text(face, 100, 1100, y, b.data(), b.size(), qRgb(0, 0, 0));
      w.text(face, 100, 2600, y, c.data(), c.size(), qRgb(0, 0, 0));
      if (line % 10 == 9) w.fillRect(300, y + 30, 3000, 4, qRgb(0, 0, 0));
    }
    ASSERT_TRUE(w.endPage());
  }
  ASSERT_TRUE(w.finish());

  const std::string file = test::readFile(pdf);
  const std::vector<int> ids = pageContentIds(file);
  ASSERT_EQ(ids.size(), 3u);
  for (int id : ids) {
    const std::string content = streamOf(file, id);
    EXPECT_EQ(count(content, "BT\n"), 6u) << content;
    std::string zlibs(compressBound(uLong(content.size())), '\0');
    uLongf n = uLongf(zlibs.size());
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(zlibs.data()), &n, reinterpret_cast<const Bytef*>(content.data()),
                        uLong(content.size()), 1),
              Z_OK);
    EXPECT_LT(storedStream(file, id).size(), n) << id;
  }
}

// The descriptor's box is the embedded font's head box: the face's own for
// a TrueType face (read here from the font file), the glyphs' for a face
// embedded as a font made from its outlines (a Type 1 face has no head).
// Pages after the first are deflated in batches on another thread while
// the next ones are drawn: each page keeps its own content in order,
// pictures written meanwhile land between pages without disturbing them,
// and a file closed with pages in flight leaves the writer fit for the
// next document.
TEST(PdfWriter, PagesDeflatedBesideTheNextOnesKeepTheirContentAndOrder) {
  test::ensureApp();
  const std::string dir = test::scratchDir("pdf_pages_in_flight");
  PdfWriter w;
  QImage picture(8, 8, QImage::Format_RGB32);
  auto drawPage = [&](int face, int page) {
    const std::string text = "Page " + std::to_string(page);
    const std::u16string t(text.begin(), text.end());
    w.text(face, 12, 72, 72, t.data(), t.size(), qRgb(0, 0, 0));
    if (page % 7 == 0) {
      picture.fill(qRgb(page * 5, 30, 30));
      w.image(picture, QRectF(72, 100, 50, 50), nullptr);
    }
    return w.endPage();
  };

  ASSERT_TRUE(w.open(dir + "/dropped.pdf", 612, 792, 72, 72, "dropped"));
  int face = w.face(QFont("DejaVu Sans"));
  ASSERT_GE(face, 0);
  for (int page = 1; page <= 40; ++page) ASSERT_TRUE(drawPage(face, page));
  w.close();

  const int pages = 45;
  const std::string pdf = dir + "/pages.pdf";
  ASSERT_TRUE(w.open(pdf, 612, 792, 72, 72, "pages"));
  face = w.face(QFont("DejaVu Sans"));
  for (int page = 1; page <= pages; ++page) ASSERT_TRUE(drawPage(face, page));
  ASSERT_TRUE(w.finish());

  const std::string file = test::readFile(pdf);
  const std::vector<std::string> contents = pageContents(file);
  ASSERT_EQ(contents.size(), size_t(pages));
  std::string expected;
  for (int page = 1; page <= pages; ++page) {
    EXPECT_EQ(count(contents[size_t(page - 1)], " Do Q\n"), page % 7 ? 0u : 1u) << page;
    expected += "Page " + std::to_string(page) + "\n\n\f";
  }
  EXPECT_EQ(tool("pdftotext", {q(pdf), "-"}), expected);
  EXPECT_TRUE(std::regex_search(tool("pdfinfo", {q(pdf)}), std::regex(R"(\nPages:\s+45\n)")));
}

TEST(PdfWriter, AFontsBoxIsItsHeadTables) {
  test::ensureApp();
  const std::string dir = test::scratchDir("pdf_box"), pdf = dir + "/box.pdf";
  PdfWriter w;
  ASSERT_TRUE(w.open(pdf, 612, 792, 600, 600, "boxes"));
  const std::u16string sample = u"Boxed gly\u00E9ph [Qj]";
  struct Face {
    const char* family;
    bool trueType;
  };
  std::vector<Face> faces = {{"DejaVu Sans", true}};
  // The system's Type 1 faces, where it has one.
  if (QRawFont::fromFont(QFont("Nimbus Sans")).familyName() == "Nimbus Sans" &&
      QRawFont::fromFont(QFont("Nimbus Sans")).fontTable("head").isEmpty())
    faces.push_back({"Nimbus Sans", false});
  double y = 600;
  for (const Face& f : faces) {
    const int face = w.face(QFont(f.family));
    ASSERT_GE(face, 0) << f.family;
    w.text(face, 100, 300, y, sample.data(), sample.size(), qRgb(0, 0, 0));
    y += 200;
  }
  ASSERT_TRUE(w.finish());

  const std::string bytes = test::readFile(pdf);
  const std::regex descriptor(
      R"(/FontName /[A-Z]{6}\+(\S+) .*?/FontBBox \[(-?\d+) (-?\d+) (-?\d+) (-?\d+)\].*?/FontFile2 (\d+) 0 R)");
  size_t seen = 0;
  for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), descriptor); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    const std::vector<int> box = {std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5])};
    const std::vector<int> embedded = headBox(streamOf(bytes, std::stoi(m[6])));
    SCOPED_TRACE(m[1].str());
    EXPECT_EQ(box, embedded);
    // A box around the glyphs: below the baseline and above the caps.
    EXPECT_LT(box[0], box[2]);
    EXPECT_LT(box[1], -100);
    EXPECT_GT(box[3], 700);
    if (m[1] == "DejaVuSans") {
      EXPECT_EQ(box, headBox(test::readFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")));
    }
    ++seen;
  }
  EXPECT_EQ(seen, faces.size());
}

// Characters a face has no glyph for (Chinese, Hebrew, Arabic, Armenian,
// an emoji beyond the BMP, a combining accent) and two characters that
// share a glyph in the face, in a TrueType face and in one embedded as a
// font made from its outlines (a Type 1 face, where the system has one):
// each reads back as itself, in the order written; the page shows the
// missing glyph for each character the face lacks and every other letter
// as itself, the letters after them too: poppler draws it as it draws the
// same lines with an unassigned code point (U+0378) for each character the
// face lacks, which no face has a glyph for.
TEST(PdfWriter, EachCharacterReadsBackAsItselfWhereGlyphsAreShared) {
  test::ensureApp();
  const std::string dir = test::scratchDir("pdf_shared_glyphs");
  std::vector<const char*> families = {"DejaVu Sans Mono"};
  if (QRawFont::fromFont(QFont("Nimbus Sans")).familyName() == "Nimbus Sans" &&
      QRawFont::fromFont(QFont("Nimbus Sans")).fontTable("glyf").isEmpty())
    families.push_back("Nimbus Sans");
  // A Hebrew and an Arabic letter stand alone: pdftotext writes a run of
  // right-to-left letters in its reading order, between embedding marks.
  const std::u16string lines[] = {u"a\u4E2D\u6587b \u05E9 c", u"\u0645 \U0001F600x",
                                  u"e\u0301 \u4E2D\u00C5\u212B", u"\u0535\u0580\u0587\u0561\u0576 \u0544\u0531",
                                  u"ABCDEFGHIJKLMNOPQRSTUVWXYZ M1 K1 Y \u0416\u0449"};
  for (const char* family : families) {
    SCOPED_TRACE(family);
    const QFont font(family);
    const QRawFont raw = QRawFont::fromFont(font);
    ASSERT_EQ(raw.familyName(), family);
    // The lines as written, and with U+0378 for each character the face
    // lacks; the test needs three such at least.
    std::vector<std::u16string> written, lacking;
    int missing = 0;
    for (const std::u16string& line : lines) {
      written.push_back(line);
      std::u16string l;
      for (size_t i = 0; i < line.size(); ++i) {
        const bool pair = QChar::isHighSurrogate(line[i]);
        const QString c = QString::fromStdU16String(line.substr(i, pair ? 2 : 1));
        quint32 id = 0;
        int n = 1;
        const bool has = raw.glyphIndexesForChars(c.constData(), int(c.size()), &id, &n) && n == 1 && id != 0;
        l += has ? c.toStdU16String() : u"\u0378";
        missing += !has;
        i += pair;
      }
      lacking.push_back(l);
    }
    ASSERT_GE(missing, 3);
    std::string expected;
    for (const std::u16string& line : lines) expected += QString::fromStdU16String(line).toStdString() + "\n";
    auto write = [&](const std::string& name, const std::vector<std::u16string>& text) {
      const std::string pdf = dir + "/" + name + ".pdf";
      PdfWriter w;
      EXPECT_TRUE(w.open(pdf, 612, 792, 600, 600, "shared"));
      const int face = w.face(font);
      EXPECT_GE(face, 0);
      double y = 400;
      for (const std::u16string& line : text) {
        w.text(face, 100, 300, y, line.data(), line.size(), qRgb(0, 0, 0));
        y += 200;
      }
      EXPECT_TRUE(w.endPage());
      EXPECT_TRUE(w.finish());
      tool("pdftoppm", {"-r", "100", "-gray", "-singlefile", q(pdf), q(dir + "/" + name)});
      return pdf;
    };
    QString read = QString::fromStdString(tool("pdftotext", {"-raw", q(write("written", written)), "-"}));
    read.remove(QRegularExpression("[\u202A-\u202E]"));
    EXPECT_EQ(read.toStdString(), expected + "\f");
    write("lacking", lacking);
    const QImage page(q(dir + "/written.pgm")), reference(q(dir + "/lacking.pgm"));
    ASSERT_FALSE(reference.isNull());
    ASSERT_EQ(page.size(), reference.size());
    // The Armenian line, whose baseline is at 1000 of 600 to the inch,
    // shows its missing glyphs: there is ink above that baseline.
    int differing = 0, boxes = 0;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x) {
        differing += page.pixel(x, y) != reference.pixel(x, y);
        boxes += y > 1000 / 6 - 12 && y < 1000 / 6 && qGray(reference.pixel(x, y)) < 224;
      }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(boxes, 50);
  }
}

namespace pdf_writer_test {

// A drawing of what charts, fills and objects paint: gradient and alpha
// fills, a hatch, a clip, thick dashed and thin strokes, curves, a
// picture, text across and rotated.
void paintScene(QPainter& p) {
  QLinearGradient shade(0, 0, 1, 0);
  shade.setCoordinateMode(QGradient::ObjectBoundingMode);
  shade.setColorAt(0, QColor(40, 80, 200));
  shade.setColorAt(0.5, QColor(250, 250, 250));
  shade.setColorAt(1, QColor(200, 40, 40));
  p.setPen(Qt::NoPen);
  p.setBrush(shade);
  p.drawRect(QRectF(20, 20, 360, 60));
  p.fillRect(QRectF(20, 100, 160, 80), QBrush(QColor(0, 100, 0), Qt::DiagCrossPattern));
  p.setBrush(QColor(200, 0, 0, 128));
  p.drawEllipse(QRectF(120, 110, 120, 90));
  p.save();
  p.setClipRect(QRectF(260, 100, 60, 100));
  p.setBrush(QColor(30, 30, 30));
  p.drawEllipse(QRectF(230, 100, 120, 100));
  p.restore();
  QPen dashed(QColor(0, 0, 160), 6, Qt::DashLine, Qt::FlatCap);
  p.setPen(dashed);
  p.drawLine(QPointF(20, 230), QPointF(380, 230));
  p.setPen(QPen(Qt::black, 0));
  QPainterPath wave(QPointF(20, 280));
  wave.cubicTo(QPointF(120, 220), QPointF(220, 340), QPointF(380, 260));
  p.setBrush(Qt::NoBrush);
  p.drawPath(wave);
  QImage picture(20, 10, QImage::Format_RGB32);
  picture.fill(QColor(250, 180, 0));
  p.drawImage(QRectF(320, 300, 60, 30), picture);
  QFont font("DejaVu Sans");
  font.setPixelSize(24);
  p.setFont(font);
  p.setPen(QColor(20, 20, 20));
  p.drawText(QPointF(30, 330), "Painted title");
  p.save();
  p.translate(395, 290);
  p.rotate(-90);
  p.drawText(QPointF(0, 0), "Up");
  p.restore();
}

}  // namespace pdf_writer_test

TEST(PdfPaintDevice, PaintsAsQtsRasterPainterDoes) {
  test::ensureApp();
  const std::string dir = test::scratchDir("pdf_paint"), pdf = dir + "/scene.pdf";
  // A 400 x 360 page at 150 dots per inch: the writer's cells of Qt's
  // patterns are the raster's pixels.
  const int width = 400, height = 360, dpi = 150;
  PdfWriter w;
  ASSERT_TRUE(w.open(pdf, width * 72.0 / dpi, height * 72.0 / dpi, dpi, dpi, "scene"));
  {
    PdfPaintDevice device(w, width, height, dpi, dpi);
    QPainter p(&device);
    paintScene(p);
  }
  ASSERT_TRUE(w.finish());
  QImage raster(width, height, QImage::Format_RGB32);
  raster.fill(Qt::white);
  raster.setDotsPerMeterX(int(dpi / 0.0254 + 0.5));
  raster.setDotsPerMeterY(int(dpi / 0.0254 + 0.5));
  {
    QPainter p(&raster);
    paintScene(p);
  }
  // Edges unsmoothed, as the raster painter draws them.
  tool("pdftoppm", {"-r", QString::number(dpi), "-aa", "no", "-aaVector", "no", "-png", "-singlefile", q(pdf),
                    q(dir + "/scene")});
  const QImage drawn = QImage(q(dir + "/scene.png")).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(drawn.size(), raster.size());
  // Colours within a tenth of the scale, but for edges and glyphs.
  int differing = 0, ink = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const QRgb a = drawn.pixel(x, y), b = raster.pixel(x, y);
      ink += qGray(b) < 240;
      differing += std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                             std::abs(qBlue(a) - qBlue(b))}) > 26;
    }
  EXPECT_GT(ink, 30000);
  EXPECT_LT(differing, ink / 25) << "of " << ink;
  // The text is text; the picture is the only image, at its own size.
  const std::string text = tool("pdftotext", {q(pdf), "-"});
  EXPECT_NE(text.find("Painted title"), std::string::npos) << text;
  EXPECT_NE(text.find("Up"), std::string::npos) << text;
  std::istringstream images(tool("pdfimages", {"-list", q(pdf)}));
  std::vector<std::string> rows;
  for (std::string line; std::getline(images, line);) rows.push_back(line);
  ASSERT_EQ(rows.size(), 3u);
  std::istringstream row(rows[2]);
  std::string page, num, type, w2, h2;
  row >> page >> num >> type >> w2 >> h2;
  EXPECT_EQ(type + " " + w2 + "x" + h2, "image 20x10");
}
