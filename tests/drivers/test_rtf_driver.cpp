// The RTF export driver: the scripted pages as an RTF file read back by
// unrtf and by its own codes, pictures as PNG shapes, and the files it
// cannot create.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <regex>
#include <vector>

#include "output/job_record.h"
#include "platform/gdi/metafile.h"
#include "platform/handles.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/drivers/page_script.h"

using namespace kes;
using namespace kes::test;

namespace {

struct RtfDriverTest : ::testing::Test {
  void SetUp() override {
    ensureApp();
    addTestFonts(doc);
    doc.m_hOutputDriver = driver.handle();
    path = scratchDir("rtf") + "/report.rtf";
    setUpRtfJob(doc, path);
  }

  // Ordinal 9 as the set-up calls it: the call before the printer, then
  // the document's begin.
  int32_t begin() {
    uint8_t work[64] = {};
    char title[260] = {};
    EXPECT_NE(doc.CallDriver<kOrdBeginDoc>(static_cast<void*>(work), static_cast<void*>(title),
                                           static_cast<const void*>(nullptr), 0)
                  .result,
              0);
    uint8_t pageDescription[28] = {};
    char device[] = "printer", driverName[] = "driver";
    return doc.CallDriver<kOrdBeginDoc>(static_cast<void*>(pageDescription), static_cast<void*>(device),
                                        static_cast<const void*>(driverName), 0)
        .result;
  }
  std::string finish() {
    EXPECT_EQ(doc.CallDriver<kOrdEndDoc>(0).result, 1);
    return readFile(path);
  }
  void eject() { EXPECT_EQ(doc.CallDriver<kOrdEject>(1).result, 1); }
  int32_t twipsX(int screenX) const { return int32_t(std::lround(screenX * 1440.0 / gdi::screenDpiX())); }

  DriverModule driver{"libkesrtfx.so"};
  KesDocOutput doc;
  std::string path;
};

size_t countOf(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = 0; (at = s.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

}  // namespace

TEST_F(RtfDriverTest, WritesTheScriptAsParagraphsWithTabStopsFontsAndPageBreaks) {
  ASSERT_EQ(begin(), 0);
  const ScriptBox box = runScript(doc, [&](bool) { eject(); }, 600);
  EXPECT_EQ(doc.m_RunState, kRunGoOn);
  const std::string rtf = finish();
  // The job's handle of the file the driver made is cleared with the file.
  EXPECT_EQ(doc.m_pJobRecord->get(kJobRtfOutputFile), 0);

  const std::string text = rtfPlainText(path);
  for (const char* word : {"Quarterly", "Report", "Region", "North", "1,234.50", "Centred Title", "Page Two", "Total 99"})
    EXPECT_NE(text.find(word), std::string::npos) << word << " in\n" << text;
  // Region, North and the figure on one line; the second page after the first.
  EXPECT_TRUE(std::regex_search(text, std::regex("Region\\s+North\\s+1,234.50"))) << text;
  EXPECT_LT(text.find("Centred Title"), text.find("Page Two"));

  EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1252", 0), 0u);
  EXPECT_NE(rtf.find("{\\f0\\fnil\\fcharset0\\fprq2 DejaVu Sans;}"), std::string::npos) << rtf.substr(0, 300);
  EXPECT_NE(rtf.find("\\fmodern"), std::string::npos);
  // Paper and margins from the printer: 8.5 x 11 in, left 300 pixels, top 25.
  EXPECT_NE(rtf.find("\\paperw12240\\paperh15840\\margl720\\margr720\\margt60\\margb0"), std::string::npos);
  // North at a left stop, the figure at a right stop ending at x 576, the
  // title at a centred stop on 288.
  EXPECT_NE(rtf.find("\\tx" + std::to_string(twipsX(192)) + "\\tqr\\tx" + std::to_string(twipsX(576))),
            std::string::npos);
  EXPECT_NE(rtf.find("\\tqc\\tx" + std::to_string(twipsX(288))), std::string::npos);
  // The hard space unbreakable, the title italic in maroon (colour 2).
  EXPECT_NE(rtf.find("Quarterly\\~Report"), std::string::npos);
  EXPECT_NE(rtf.find("\\tab \\plain\\f2\\fs40\\i\\cf1 \\cf2 Centred Title"), std::string::npos);
  // The first line 240/720 inch below the page top, less the top offset.
  EXPECT_NE(rtf.find("\\pard\\plain\\sb" + std::to_string((240 - 30) * 2)), std::string::npos);
  EXPECT_EQ(countOf(rtf, "\\pagebb"), 1u);
  // The rule and the box as shapes, the box's sides a rectangle.
  EXPECT_EQ(countOf(rtf, "{\\sv 20}"), 1u);
  EXPECT_EQ(countOf(rtf, "{\\sv 1}}"), 1u);
  // The box from an inch to five inches right of the margin (600 dpi).
  EXPECT_NE(rtf.find("\\shpleft1440\\shptop" + std::to_string(60 + std::lround(box.top * 2.4)) + "\\shpright" +
                     std::to_string((480 * 600 / 96 + 1) * 1440 / 600)),
            std::string::npos);
  EXPECT_EQ(rtf.substr(rtf.size() - 2), "}\n");
}

TEST_F(RtfDriverTest, EscapesTheTextAndLeavesOutLinesOnlyLaidOut) {
  ASSERT_EQ(begin(), 0);
  doc.CallDriver<kOrdNewPage>(0, 0);
  doc.CallDriver<kOrdBeginLine>(120, 0);
  auto hidden = RunBuilder().esc(1, 0).text("Hidden").bytes();
  doc.CallDriver<kOrdStoreRun>(hidden.data(), int32_t(hidden.size()));
  doc.CallDriver<kOrdEndLine>(0, 0);
  EXPECT_EQ(doc.CallDriver<kOrdEject>(0).result, 1);
  doc.CallDriver<kOrdNewPage>(0, 1);
  emitLine(doc, RunBuilder().esc(1, 0).text("M\xFCller {x} a\\b \x80 5").bytes());
  // A run cut inside an escape keeps what came before it.
  auto whole = RunBuilder().esc(1, 0).text("Cut").esc(12, 1, 2, 3).bytes();
  emitLine(doc, std::vector<uint8_t>(whole.begin(), whole.end() - 3));
  eject();
  const std::string rtf = finish();
  EXPECT_EQ(rtf.find("Hidden"), std::string::npos);
  EXPECT_EQ(countOf(rtf, "\\pagebb"), 0u);
  EXPECT_NE(rtf.find("M\\'fcller \\{x\\} a\\\\b \\'80 5"), std::string::npos);
  const std::string text = rtfPlainText(path);
  // unrtf writes Latin-1.
  EXPECT_NE(text.find("M\xFCller {x} a\\b "), std::string::npos) << text;
  EXPECT_NE(text.find("Cut"), std::string::npos);
}

TEST_F(RtfDriverTest, PlacesPicturesAsPngShapesOnThePage) {
  OneColourPictures pictures(Qt::red);
  const uint32_t picturesId = handleTable().add<gdi::ImageTable>(&pictures);
  uint8_t imaging[kImagingRecordSize] = {};
  storeU32(imaging + kImagingTableSlot, picturesId);
  EXPECT_EQ(driver.symbol<ImagingFn>(kImagingEntry)(imaging), 1);
  ASSERT_EQ(begin(), 0);
  doc.CallDriver<kOrdNewPage>(0, 1);
  emitLine(doc, RunBuilder().esc(1, 0).text("Logo").bytes());
  // 48 x 24 screen pixels, the bottom an inch down, an inch from the margin.
  uint8_t rec[kPictureRecordSize] = {};
  storeU16(rec + kPicX, uint16_t(gdi::screenDpiX()));
  storeU16(rec + kPicY, 600);
  storeU16(rec + kPicWidth, 48);
  storeU16(rec + kPicHeight, 24);
  EXPECT_EQ(doc.CallDriver<kOrdPicture>(static_cast<const uint8_t*>(rec)).result, 1);
  eject();
  const std::string rtf = finish();
  handleTable().remove(picturesId);
  EXPECT_EQ(pictures.painted, 1);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(rtf, m, std::regex("\\\\shpleft(\\d+)\\\\shptop(\\d+)\\\\shpright(\\d+)\\\\shpbottom(\\d+)")));
  EXPECT_EQ(std::stoi(m[1]), 1440);
  EXPECT_EQ(std::stoi(m[4]), 60 + 1440);
  EXPECT_EQ(std::stoi(m[3]) - std::stoi(m[1]), twipsX(48));
  // The picture's bytes decode as a red PNG of twice the screen size.
  ASSERT_TRUE(std::regex_search(rtf, m, std::regex("\\\\pngblip[^\\n]*\\n([0-9a-f\\n]+)\\}")));
  std::string hex = m[1];
  hex.erase(std::remove(hex.begin(), hex.end(), '\n'), hex.end());
  QImage image;
  ASSERT_TRUE(image.loadFromData(QByteArray::fromHex(QByteArray::fromStdString(hex)), "PNG"));
  EXPECT_EQ(image.size(), QSize(96, 48));
  EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::red));
}

TEST_F(RtfDriverTest, WritesIntoAFileTheProgramOpenedAndRefusesOneItCannotCreate) {
  // A file the program opened is written and left open to the program.
  QFile own(QString::fromStdString(path));
  ASSERT_TRUE(own.open(QIODevice::WriteOnly | QIODevice::Truncate));
  const uint32_t ownId = handleTable().add(&own);
  doc.m_pJobRecord->set(kJobRtfOutputFile, int32_t(ownId));
  doc.m_pJobRecord->setText(kJobRtfFileName, kJobRtfFileNameSize, scratchDir("rtf-unused") + "/not.rtf");
  ASSERT_EQ(begin(), 0);
  doc.CallDriver<kOrdNewPage>(0, 1);
  emitLine(doc, RunBuilder().esc(1, 0).text("Kept").bytes());
  EXPECT_EQ(doc.CallDriver<kOrdEndDoc>(0).result, 1);
  EXPECT_TRUE(own.isOpen());
  EXPECT_EQ(doc.m_pJobRecord->get(kJobRtfOutputFile), int32_t(ownId));
  own.close();
  handleTable().remove(ownId);
  EXPECT_NE(readFile(path).find("Kept"), std::string::npos);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(scratchDir("rtf-unused") + "/not.rtf")));

  // A name in a missing folder, a folder, no name: text 620 ends the export.
  doc.m_pJobRecord->set(kJobRtfOutputFile, 0);
  for (const std::string& bad : {scratchDir("rtf-bad") + "/missing/x.rtf", scratchDir("rtf-bad"), std::string()}) {
    doc.m_pJobRecord->setText(kJobRtfFileName, kJobRtfFileNameSize, bad);
    EXPECT_EQ(begin(), -620) << bad;
    EXPECT_EQ(doc.m_pJobRecord->get(kJobRtfOutputFile), 0);
  }
  // Records that are missing are refused, not read.
  EXPECT_EQ(doc.CallDriver<kOrdBox>(static_cast<const uint8_t*>(nullptr)).result, 0);
  EXPECT_EQ(doc.CallDriver<kOrdPicture>(static_cast<const uint8_t*>(nullptr)).result, 0);
}

// Runs and records of random bytes, and records of extreme values, through
// both page export drivers: each ends its document with a whole file and
// reads nothing it was not given (the sanitizers watch).
TEST(PageExportDrivers, TakeRandomRunsAndRecordsWithoutHarm) {
  ensureApp();
  struct Case {
    const char* library;
    bool rtf;
  };
  for (const Case& c : {Case{"libkesrtfx.so", true}, Case{"libkeshtml.so", false}}) {
    SCOPED_TRACE(c.library);
    DriverModule driver(c.library);
    KesDocOutput doc;
    addTestFonts(doc);
    doc.m_hOutputDriver = driver.handle();
    const std::string path = scratchDir("page_export_random") + (c.rtf ? "/random.rtf" : "/random.htm");
    if (c.rtf)
      setUpRtfJob(doc, path);
    else
      setUpHtmlJob(doc, path, 0, 0);
    uint8_t page[28] = {};
    char device[] = "printer", driverName[] = "driver";
    ASSERT_EQ(doc.CallDriver<kOrdBeginDoc>(static_cast<void*>(page), static_cast<void*>(device),
                                           static_cast<const void*>(driverName), 0)
                  .result,
              0);
    OneColourPictures pictures(Qt::gray);
    const uint32_t picturesId = handleTable().add<gdi::ImageTable>(&pictures);
    uint8_t imaging[kImagingRecordSize] = {};
    storeU32(imaging + kImagingTableSlot, picturesId);
    driver.symbol<ImagingFn>(kImagingEntry)(imaging);
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, uint8_t(seed >> 16); };
    std::vector<uint8_t> run, record(64);
    for (int line = 0; line < 400; ++line) {
      if (line % 50 == 0) doc.CallDriver<kOrdNewPage>(int32_t(next()) * 8, 1);
      run.resize(next() % 48);
      // Escapes often, so that cut and odd escapes come up.
      for (uint8_t& b : run) b = next() % 5 == 0 ? kEsc : (next() % 3 == 0 ? uint8_t(next() % 16) : next());
      doc.CallDriver<kOrdBeginLine>(int32_t(next()), 1);
      doc.CallDriver<kOrdStoreRun>(run.data(), int32_t(run.size()));
      doc.CallDriver<kOrdEndLine>(int32_t(next() % 40), 1);
      for (uint8_t& b : record) b = next();
      // Extreme sizes stay small enough to draw: width and height bytes.
      record[kPicWidth + 1] = record[kPicHeight + 1] = 0;
      record[kChartWidth + 1] = record[kChartHeight + 1] = 0;
      storeU32(record.data() + kChartMetafile, 0);
      doc.CallDriver<kOrdBox>(static_cast<const uint8_t*>(record.data()));
      doc.CallDriver<kOrdLine>(static_cast<const uint8_t*>(record.data()));
      if (line % 20 == 0) doc.CallDriver<kOrdPicture>(static_cast<const uint8_t*>(record.data()));
      doc.CallDriver<kOrdChart>(static_cast<const uint8_t*>(record.data()));
      if (line % 50 == 49) doc.CallDriver<kOrdEject>(1);
    }
    EXPECT_EQ(doc.CallDriver<kOrdEndDoc>(0).result, 1);
    handleTable().remove(picturesId);
    const std::string file = readFile(path);
    EXPECT_EQ(file.substr(file.size() - (c.rtf ? 2 : 8)), c.rtf ? "}\n" : "</html>\n");
    if (c.rtf) EXPECT_FALSE(rtfPlainText(path).empty());
  }
}
