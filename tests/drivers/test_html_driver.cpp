// The HTML export driver: the scripted pages as an HTML page with its
// image files, read back by headless Chromium, and the files it cannot
// write.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <memory>
#include <regex>

#include "output/html_paths.h"
#include "output/job_record.h"
#include "output/table_entry.h"
#include "model/band_line.h"
#include "platform/gdi/metafile.h"
#include "platform/handles.h"
#include "reportfile/report_writer.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/drivers/page_script.h"

using namespace kes;
using namespace kes::test;

namespace {

struct HtmlDriverTest : ::testing::Test {
  void SetUp() override {
    ensureApp();
    addTestFonts(doc);
    doc.m_hOutputDriver = driver.handle();
    dir = scratchDir("html");
    path = dir + "/report.htm";
    options.tableBorder = 1;
    options.borderWidth = 2;
    options.backgroundColour = 0xC0C0C0;
    options.imageDirectory = "images";
    options.Apply();
    optionsId = handleTable().add(&options);
    nameId = handleTable().add(&reportName);
    setUpHtmlJob(doc, path, optionsId, nameId);
    storeU32(pageDescription + 12, 2159);
  }
  void TearDown() override {
    handleTable().remove(optionsId);
    handleTable().remove(nameId);
  }
  int32_t begin() {
    char device[] = "printer", driverName[] = "driver";
    return doc.CallDriver<kOrdBeginDoc>(static_cast<void*>(pageDescription), static_cast<void*>(device),
                                        static_cast<const void*>(driverName), 0)
        .result;
  }
  void eject() { EXPECT_EQ(doc.CallDriver<kOrdEject>(1).result, 1); }
  // Hands the driver a picture table; its id in the handle table.
  uint32_t handPictures(gdi::ImageTable& pictures) {
    const uint32_t id = handleTable().add<gdi::ImageTable>(&pictures);
    uint8_t imaging[kImagingRecordSize] = {};
    storeU32(imaging + kImagingTableSlot, id);
    EXPECT_EQ(driver.symbol<ImagingFn>(kImagingEntry)(imaging), 1);
    return id;
  }

  DriverModule driver{"libkeshtml.so"};
  KesDocOutput doc;
  HtmlExportOptions options;
  std::string reportName = "Sales & Returns";
  uint32_t optionsId = 0, nameId = 0;
  std::string dir, path;
  uint8_t pageDescription[28] = {};
};

long htmlMatches(const std::string& text, const char* pattern) {
  const std::regex re(pattern);
  return std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator());
}

}  // namespace

TEST_F(HtmlDriverTest, WritesThePagesTheirTextAndImagesForABrowser) {
  // Charts are written in the picture type of the options.
  options.imageFormat = "BMP";
  OneColourPictures pictures(Qt::blue);
  const uint32_t picturesId = handPictures(pictures);
  auto chart = std::make_unique<gdi::Metafile>();
  chart->frame = QRect(0, 0, 100, 100);
  {
    auto rec = gdi::recordMetafile(*chart, 96, 96);
    rec->painter()->fillRect(0, 0, 100, 50, Qt::green);
    rec->finish();
  }
  const uint32_t chartId = gdi::registerMetafile(std::move(chart));

  ASSERT_EQ(begin(), 0);
  runScript(
      doc,
      [&](bool last) {
    if (last) {
      // The run's placeholders give way to the images; a text that looks
      // like markup stays text.
      emitLine(doc, RunBuilder().esc(1, 0).text("M\xFCller <b>&amp;</b>").esc(1, 192).text("<img src=image>").bytes());
      uint8_t picture[kPictureRecordSize] = {};
      storeU16(picture + kPicX, 192);
      storeU16(picture + kPicY, 2400);
      storeU16(picture + kPicWidth, 40);
      storeU16(picture + kPicHeight, 20);
      EXPECT_EQ(doc.CallDriver<kOrdPicture>(static_cast<const uint8_t*>(picture)).result, 1);
      uint8_t record[kChartRecordSize] = {};
      storeU16(record + kChartX, 300);
      storeU16(record + kChartY, 3000);
      storeU16(record + kChartWidth, 60);
      storeU16(record + kChartHeight, 30);
      storeU32(record + kChartMetafile, chartId);
      EXPECT_EQ(doc.CallDriver<kOrdChart>(static_cast<const uint8_t*>(record)).result, 1);
    }
    eject();
      },
      600);
  EXPECT_EQ(doc.CallDriver<kOrdEndDoc>(0).result, 1);
  EXPECT_EQ(doc.m_pJobRecord->get(kJobHtmlOutputFile), 0);
  handleTable().remove(picturesId);
  gdi::deleteMetafile(chartId);

  const std::string html = readFile(path);
  EXPECT_NE(html.find("<meta charset=\"windows-1252\">"), std::string::npos);
  EXPECT_NE(html.find("<title>Sales &amp; Returns</title>"), std::string::npos);
  EXPECT_NE(html.find("background-color:#C0C0C0"), std::string::npos);
  EXPECT_EQ(html.find("<img src=image>"), std::string::npos);
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  // Every box is closed once: aligned blocks included.
  EXPECT_EQ(htmlMatches(html, "<span"), htmlMatches(html, "</span>"));
  // The rule six inches long under the first line, the box with its four
  // sides an inch right of the half-inch margin.
  EXPECT_EQ(htmlMatches(html, "<div class=\"r\" style=\"left:48.0px;top:[0-9.]+px;width:576.2px;height:0;border-top:"), 1);
  EXPECT_EQ(htmlMatches(html, "<div class=\"r\" style=\"box-sizing:border-box;left:144.0px;[^\"]*border-left:[^\"]*"
                              "border-right:[^\"]*border-top:[^\"]*border-bottom:"),
            1);
  // Two pages, each with the options' border.
  std::smatch m;
  EXPECT_EQ(htmlMatches(html, "class=\"pg\"[^>]*border:2px"), 2);
  // The chart's file under the name the run gives it, in the options'
  // picture type; the picture beside it in the same type.
  char chartName[48];
  std::snprintf(chartName, sizeof chartName, "Chart %08x 1.BMP", hashChartPath(path));
  QImageReader chartFile(QString::fromStdString(dir + "/images/" + chartName));
  EXPECT_EQ(chartFile.format(), "bmp");
  const QImage chartImage = chartFile.read();
  ASSERT_FALSE(chartImage.isNull()) << chartName;
  EXPECT_EQ(chartImage.size(), QSize(60, 30));
  EXPECT_EQ(chartImage.pixelColor(5, 5), QColor(Qt::green));
  EXPECT_NE(html.find(std::string("src=\"images/") + chartName + "\""), std::string::npos);
  ASSERT_TRUE(std::regex_search(html, m, std::regex("src=\"(images/Picture [0-9a-f]{8} 1\\.BMP)\"")));
  QImageReader pictureFile(QString::fromStdString(dir + "/" + m[1].str()));
  EXPECT_EQ(pictureFile.format(), "bmp");
  EXPECT_FALSE(pictureFile.read().isNull());

  // The browser reads every text, the character set and the images' paths.
  const std::string dom = chromiumDom(path);
  for (const char* text : {"Quarterly", "Region", "North", "1,234.50", "Centred Title", "Page Two", "Total 99",
                           "Müller &lt;b&gt;&amp;amp;&lt;/b&gt;"})
    EXPECT_NE(dom.find(text), std::string::npos) << text;
  EXPECT_EQ(htmlMatches(dom, "<img src=\"images/"), 2);
}

// The record band's entries, read while the document begins, name the
// image files the export writes with the page: a picture of the record
// band at an entry's line and x refers to its file; one whose entry names
// no file, or a picture of another band, is drawn and written as any
// other.
TEST_F(HtmlDriverTest, RecordPicturesReferToTheFilesTheirEntriesName) {
  OneColourPictures pictures(Qt::blue);
  const uint32_t picturesId = handPictures(pictures);
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir + "/images")));
  TableEntryList entries;
  for (auto [x, file] : {std::pair{192, "images/logo Zoom 40 x 20.GIF"}, std::pair{300, ""}}) {
    entries.push_back(std::make_unique<CTableEntry>());
    entries.back()->SetBandLine(2);
    entries.back()->SetColumn(x);
    entries.back()->SetImagePath(file);
  }
  const uint32_t entriesId = handleTable().add(&entries);
  doc.m_pJobRecord->set(kJobHtmlColumns, int32_t(entriesId));
  doc.m_pJobRecord->set(kJobHtmlColumnCount, 2);
  ASSERT_EQ(begin(), 0);
  handleTable().remove(entriesId);
  entries.clear();

  auto place = [&](int kind, int x) {
    doc.m_pJobRecord->set(kJobHtmlBandKind, kind);
    doc.m_pJobRecord->set(kJobHtmlBandLine, 2);
    uint8_t picture[kPictureRecordSize] = {};
    storeU16(picture + kPicX, uint16_t(x));
    storeU16(picture + kPicY, 2400);
    storeU16(picture + kPicWidth, 40);
    storeU16(picture + kPicHeight, 20);
    EXPECT_EQ(doc.CallDriver<kOrdPicture>(static_cast<const uint8_t*>(picture)).result, 1);
  };
  place(kBandRecord, 192);
  place(kBandRecord, 300);
  place(kBandTitle, 192);
  eject();
  EXPECT_EQ(doc.CallDriver<kOrdEndDoc>(0).result, 1);
  handleTable().remove(picturesId);
  const std::string html = readFile(path);
  EXPECT_EQ(htmlMatches(html, "<img src=\"images/logo Zoom 40 x 20\\.GIF\""), 1) << html;
  EXPECT_EQ(htmlMatches(html, "<img src=\"images/Picture [0-9a-f]{8} [12]\\.JPG\""), 2);
}

TEST_F(HtmlDriverTest, RefusesAPageItCannotCreateAndAnImageItCannotWrite) {
  // A missing folder, a folder, no name: text 620 ends the export.
  for (const std::string& bad : {dir + "/missing/x.htm", dir, std::string()}) {
    doc.m_pJobRecord->setText(kJobHtmlFileName, kJobHtmlFileNameSize, bad);
    EXPECT_EQ(begin(), -620) << bad;
    EXPECT_EQ(doc.m_pJobRecord->get(kJobHtmlOutputFile), 0);
  }
  // A file where the image folder should be: the picture leaves its place
  // empty, and the document's end fails naming the picture and the reason
  // where the page's name stood.
  doc.m_pJobRecord->setText(kJobHtmlFileName, kJobHtmlFileNameSize, path);
  QFile blocker(QString::fromStdString(dir + "/images"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  OneColourPictures pictures(Qt::blue);
  const uint32_t picturesId = handleTable().add<gdi::ImageTable>(&pictures);
  uint8_t imaging[kImagingRecordSize] = {};
  storeU32(imaging + kImagingTableSlot, picturesId);
  driver.symbol<ImagingFn>(kImagingEntry)(imaging);
  ASSERT_EQ(begin(), 0);
  doc.CallDriver<kOrdNewPage>(0, 1);
  emitLine(doc, RunBuilder().esc(1, 0).text("Kept").bytes());
  uint8_t picture[kPictureRecordSize] = {};
  storeU16(picture + kPicWidth, 40);
  storeU16(picture + kPicHeight, 20);
  EXPECT_EQ(doc.CallDriver<kOrdPicture>(static_cast<const uint8_t*>(picture)).result, 1);
  EXPECT_EQ(doc.CallDriver<kOrdPicture>(static_cast<const uint8_t*>(nullptr)).result, 0);
  eject();
  EXPECT_EQ(doc.CallDriver<kOrdEndDoc>(0).result, 0);
  handleTable().remove(picturesId);
  const std::string named(doc.m_pJobRecord->text(kJobHtmlFileName, kJobHtmlFileNameSize));
  EXPECT_TRUE(std::regex_match(named, std::regex(".*/images/Picture [0-9a-f]{8} 1\\.JPG \\(Not a directory\\)")))
      << named;
  EXPECT_NE(readFile(path).find("Kept"), std::string::npos);
  EXPECT_EQ(readFile(path).find("<img"), std::string::npos);
}
