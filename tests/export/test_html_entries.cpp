// The HTML export's table entries of the record band: runs of texts and
// fields, pictures and objects written as image files of the export's
// format under their own names, record columns, the background image.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include "document/kes_export.h"
#include "export/html_entries.h"
#include "output/run_graphics.h"
#include "platform/gdi/imaging_kit.h"
#include "platform/gdi/metafile.h"
#include "platform/output_file.h"
#include "tests/document/doc_run_fixture.h"

using namespace kes;
using namespace kes::test;

namespace {

struct HtmlEntries : DocRun {
  std::string dir;
  CKesExport* e = nullptr;
  PictureItem* logo = nullptr;
  CKesCntrItem* object = nullptr;

  void SetUp() override {
    DocRun::SetUp();
    dir = scratchDir("html_entries");
    e = doc.exportSettings();
    e->FileOfType(kExportTypeHtml) = dir + "/sales.htm";
    e->m_html.imageDirectory = "images";
    e->m_html.imageFormat = "GIF";
    e->m_html.Apply();
    // The record line after its three fields: two texts that join, a
    // zoomed picture, a text after it, an object.
    text(2, 400, "Net");
    text(2, 440, "Sum");
    // Blue in its top-left 120 x 80, red elsewhere.
    QImage logoImage(240, 160, QImage::Format_RGB32);
    logoImage.fill(Qt::red);
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 120; ++x) logoImage.setPixel(x, y, qRgb(0, 0, 255));
    ASSERT_TRUE(logoImage.save(QString::fromStdString(dir + "/logo.bmp")));
    logo = picture(dir + "/logo.bmp", 2, 500);
    readAtBaseline(logo, 80);
    text(2, 640, "Tail");
    object = redObject(2, 700, 4);
    readAtBaseline(&object->item, 16);
    // Texts that need no position of their own, but for "Net": the
    // trimmed "Sum" after it joins its run.
    for (auto& t : texts)
      if (t->bandLine == 2 && t->text != "Net") t->itemFlags = 0;
  }
  // A graphic is read by its top, a text by its baseline: a graphic whose
  // top is the line's baseline is read between the texts left and right
  // of it.
  void readAtBaseline(LayoutItem* item, int height) {
    c->UnlinkReadingOrder(item);
    item->top = 2 * 20 + 16;
    item->bottom = item->top + height - 1;
    c->InsertReadingOrder(item);
  }
  int dev(int x) {
    RunSettings s;
    doc.FillRunSettings(s);
    return ColumnsToDeviceX(s.units, x);
  }
  // The entries, their image files written with the page, which is then
  // committed as a complete export commits it.
  TableEntryList build(int expectedCount) {
    TableEntryList list;
    int count = -1;
    OutputFile page;
    EXPECT_TRUE(page.Create(e->FileOfType(kExportTypeHtml)));
    EXPECT_EQ(BuildHtmlRecordEntries(doc, list, count, page), expectedCount);
    EXPECT_FALSE(page.failed()) << page.problem();
    EXPECT_TRUE(page.Commit()) << page.problem();
    EXPECT_EQ(count, expectedCount);
    EXPECT_EQ(int(list.size()), expectedCount);
    return list;
  }
};

}  // namespace

// One column: each untrimmed field its own entry; a positioned text and
// the trimmed one after it one entry reaching the second's right edge
// (both sides converted before they are subtracted); the picture closes the run and is written as
// "logo Zoom 120 x 80.GIF"; the object as "Object N.GIF"; paths relative
// to the page.
TEST_F(HtmlEntries, RunsFieldsPicturesAndObjectsOfTheRecordBand) {
  TableEntryList list = build(7);
  ASSERT_EQ(list.size(), 7u);
  struct Row {
    const char* text;
    int x, width, anchor, alignment;
    std::string image;
  } rows[] = {
      {"NAME", dev(0), dev(100), dev(0), 1, ""},
      {"AMOUNT", dev(120), dev(200) - dev(120), dev(200), 3, ""},
      {"DOUBLED", dev(240), dev(320) - dev(240), dev(320), 3, ""},
      {"Net", dev(400), dev(470) - dev(400), dev(400), 1, ""},
      {"", dev(500), dev(619) - dev(500), dev(500), 1, "images/logo Zoom 120 x 80.GIF"},
      {"Tail", dev(640), dev(680) - dev(640), dev(640), 1, ""},
      {"", dev(700), dev(740) - dev(700), dev(700), 1, "images/Object " + std::to_string(object->itemNumber) + ".GIF"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    const CTableEntry& en = *list[i];
    EXPECT_EQ(en.Text(), rows[i].text);
    EXPECT_EQ(en.Column(), rows[i].x);
    EXPECT_EQ(en.Width(), rows[i].width);
    EXPECT_EQ(en.Anchor(), rows[i].anchor);
    EXPECT_EQ(en.Alignment(), rows[i].alignment);
    EXPECT_EQ(en.BandLine(), 2);
    EXPECT_EQ(en.ImagePath(), rows[i].image);
    EXPECT_EQ(en.Colour(), "#000000");
  }
  // The joined width is not the mixed-unit one.
  EXPECT_NE(list[3]->Width(), dev(470 - dev(400)));

  QImageReader picture(QString::fromStdString(dir + "/images/logo Zoom 120 x 80.GIF"));
  EXPECT_EQ(picture.format(), "gif");
  const QImage written = picture.read();
  EXPECT_EQ(written.size(), QSize(120, 80));
  // Zoom scales the whole picture to the frame.
  EXPECT_EQ(QColor(written.pixel(20, 20)), QColor(Qt::blue));
  EXPECT_EQ(QColor(written.pixel(100, 70)), QColor(Qt::red));
  QImageReader objectFile(QString::fromStdString(dir + "/" + rows[6].image));
  EXPECT_EQ(objectFile.format(), "gif");
  // As the object's Save As Picture draws it.
  EXPECT_EQ(objectFile.read().size(), QSize(object->item.right - object->item.left, object->item.bottom - object->item.top));
}

// Crop and stretch name their mode; a picture named by a field gets an
// entry but no file (each record shows its own); so does a picture whose
// own file is gone (the driver draws it as any other).
TEST_F(HtmlEntries, PictureModesFieldPicturesAndUnreadablePictures) {
  struct Case {
    uint16_t fit;
    int32_t field;
    const char* path;
    std::string image;
  } cases[] = {
      {1, -1, "/logo.bmp", "images/logo Crop 120 x 80.GIF"},
      {2, -1, "/logo.bmp", "images/logo Stretch 120 x 80.GIF"},
      {0, 0, "/logo.bmp", ""},
      {0, -1, "/missing.png", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.image);
    logo->fitMode = k.fit;
    logo->fieldIndex = k.field;
    logo->path = dir + k.path;
    logo->pictureIndex = -1;
    TableEntryList list = build(7);
    EXPECT_EQ(list[4]->ImagePath(), k.image);
    if (!k.image.empty() && k.fit != 0) {
      const QImage written(QString::fromStdString(dir + "/" + k.image));
      EXPECT_EQ(written.size(), QSize(120, 80));
      // Crop keeps the picture's top-left 120 x 80; stretch scales it all.
      EXPECT_EQ(QColor(written.pixel(100, 70)), QColor(k.fit == 1 ? Qt::blue : Qt::red));
    }
  }
  logo->fieldIndex = -1;
  // A stored image type that would lead out of the image folder gives way
  // to the default.
  e->m_html.imageFormat = "/..";
  logo->fitMode = 0;
  logo->path = dir + "/logo.bmp";
  logo->pictureIndex = -1;
  EXPECT_EQ(build(7)[4]->ImagePath(), "images/logo Zoom 120 x 80.JPG");
}

// Three record columns: every run three entries, a record width apart,
// each cut at its column's right edge; each position is the layout's,
// moved by its column, converted once.
TEST_F(HtmlEntries, ThreeRecordColumns) {
  PageRecordSettings& pr = doc.reportFiles().m_pageRecord;
  pr.recordColumnsLess1 = 2;
  ASSERT_EQ(doc.m_page.measureMode, 1);
  pr.recordWidth = 720;  // 7.2 inches
  int columns = 0, step = 0;
  HtmlRecordColumns(doc, columns, step);
  ASSERT_EQ(columns, 3);
  ASSERT_EQ(step, 5184);  // 1/720 inch
  const int layoutStep = 720;  // the same in layout pixels, 100 to the inch
  TableEntryList one;
  {
    pr.recordColumnsLess1 = 0;
    one = build(7);
    pr.recordColumnsLess1 = 2;
  }
  // The runs' left and right edges on the layout (as the one-column test
  // lists them).
  const int edges[7][2] = {{0, 100}, {120, 200}, {240, 320}, {400, 470}, {500, 619}, {640, 680}, {700, 740}};
  TableEntryList list = build(21);
  for (size_t run = 0; run < 7; ++run)
    for (int column = 1; column <= 3; ++column) {
      SCOPED_TRACE(run * 10 + size_t(column));
      const CTableEntry& en = *list[run * 3 + size_t(column - 1)];
      const int offset = (column - 1) * layoutStep;
      const int x = dev(edges[run][0] + offset);
      EXPECT_EQ(en.Column(), x);
      EXPECT_EQ(en.Width(), std::clamp(dev(column * layoutStep) - x, 0, dev(edges[run][1] + offset) - x));
      EXPECT_EQ(en.Text(), one[run]->Text());
    }
  // The object (700 to 740) passes the first column's right edge (720).
  EXPECT_EQ(list[18]->Width(), dev(720) - dev(700));
  EXPECT_LT(list[18]->Width(), one[6]->Width());
  // A right-aligned field anchors at its right edge in its own column.
  EXPECT_EQ(list[3 + 2]->Anchor(), dev(200 + 2 * layoutStep));
  // Label columns (Down order) count when above 1.
  pr.recordColumnsLess1 = 0;
  pr.labelColumns = 2;
  build(14);
}

// The background image: of another format it is converted into the image
// folder; of the image format it stays where it is; the page refers to it
// relative to itself.
TEST_F(HtmlEntries, BackgroundImageConvertedWhenOfAnotherFormat) {
  QImage back(16, 16, QImage::Format_RGB32);
  back.fill(Qt::yellow);
  ASSERT_TRUE(back.save(QString::fromStdString(dir + "/back.png")));
  ASSERT_TRUE(imaging::savePicture(back, dir + "/plain.gif"));
  struct Case {
    const char* file;
    int32_t kind;
    const char* relative;
  } cases[] = {{"/back.png", 0, "images/back.GIF"}, {"/plain.gif", 0, "plain.gif"}, {"/back.png", 1, ""}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file);
    e->m_html.backgroundKind = k.kind;
    e->m_html.backgroundImage = dir + k.file;
    e->m_html.Apply();
    build(7);
    EXPECT_EQ(e->m_html.backgroundRelativePath, k.relative);
  }
  QImageReader converted(QString::fromStdString(dir + "/images/back.GIF"));
  EXPECT_EQ(converted.format(), "gif");
  EXPECT_EQ(QColor(converted.read().pixel(8, 8)), QColor(Qt::yellow));
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dir + "/images/plain.GIF")));
}

// An HTML export's run takes the page, the image folder and the picture
// type of the options; a type that would lead out of the folder gives way
// to the default. Other runs take none.
TEST_F(HtmlEntries, TheRunTakesTheImageFolderAndType) {
  doc.m_bExportRun = true;
  e->m_exportType = kExportTypeHtml;
  RunSettings s;
  doc.FillRunSettings(s);
  EXPECT_EQ(s.htmlPage, dir + "/sales.htm");
  EXPECT_EQ(s.htmlImageDir, dir + "/images");
  EXPECT_EQ(s.htmlImageType, "GIF");
  e->m_html.imageFormat = "../x";
  RunSettings odd;
  doc.FillRunSettings(odd);
  EXPECT_EQ(odd.htmlImageType, "JPG");
  e->m_exportType = kExportTypeRtf;
  RunSettings rtf;
  doc.FillRunSettings(rtf);
  EXPECT_EQ(rtf.htmlImageDir, "");
  doc.m_bExportRun = false;
}
