// The text export driver: the scripted page sequence as a text file, and
// the options its job carries.
#include <gtest/gtest.h>

#include <QFile>
#include <initializer_list>
#include <utility>

#include "platform/codepage.h"
#include "platform/handles.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/drivers/page_script.h"

using namespace kes;
using namespace kes::test;

namespace {

struct TextDriverTest : ::testing::Test {
  void SetUp() override {
    ensureApp();
    doc.m_hOutputDriver = driver.handle();
    path = scratchDir("txt") + "/report.txt";
    file.setFileName(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    fileId = handleTable().add(&file);
    setUpTextJob(doc, fileId, pageDescription);
  }
  void TearDown() override { handleTable().remove(fileId); }

  int32_t begin() {
    char device[] = "printer", driverName[] = "driver";
    return doc.CallDriver<kOrdBeginDoc>(static_cast<void*>(pageDescription), static_cast<void*>(device),
                                        static_cast<const void*>(driverName), 0)
        .result;
  }
  std::string finish() {
    EXPECT_EQ(doc.CallDriver<kOrdEndDoc>(0).result, 1);
    file.close();
    return readFile(path);
  }
  void eject() { EXPECT_EQ(doc.CallDriver<kOrdEject>(1).result, 1); }

  DriverModule driver{"libkestxtx.so"};
  KesDocOutput doc;
  QFile file;
  uint32_t fileId = 0;
  std::string path;
  uint8_t pageDescription[28] = {};
};

// A row of the character grid: texts at their columns.
std::string row(std::initializer_list<std::pair<int, std::string>> cells) {
  std::string r;
  for (const auto& [col, text] : cells) {
    if (r.size() < size_t(col)) r.resize(size_t(col), ' ');
    r.replace(size_t(col), text.size(), text);
  }
  return r;
}

// Rows as lines with the five-column margin.
std::string lines(std::initializer_list<std::string> rows) {
  std::string out;
  for (const std::string& r : rows) out += (r.empty() ? "" : "     " + r) + "\r\n";
  return out;
}

// Columns of the script at pitch 10 and 96 dpi: x 192 is column 20, the
// right blocks end at column 60, the centred block centres on column 30.
const std::string kRegionRow = row({{0, "Region"}, {20, "North"}, {52, "1,234.50"}});
const std::string kCentredRow = row({{24, "Centred Title"}});
const std::string kTotalRow = row({{52, "Total 99"}});

}  // namespace

TEST_F(TextDriverTest, WritesTheScriptAsACharacterGrid) {
  EXPECT_EQ(begin(), 0);
  runScript(doc, [&](bool) { eject(); });
  EXPECT_EQ(doc.m_RunState, kRunGoOn);
  EXPECT_EQ(finish(), lines({"", "", "Quarterly Report", kRegionRow, kCentredRow}) + "\f" +
                          lines({"", "", "Page Two", kTotalRow}) + "\f");
}

TEST_F(TextDriverTest, JoinsTheLinesOfABandWhenCarriageReturnsComeOncePerBand) {
  doc.m_pJobRecord->set(kJobTextCrOncePerBand, 2);
  begin();
  runScript(doc, [&](bool) { eject(); });
  EXPECT_EQ(finish(), "     Quarterly Report\r\n     " + kRegionRow + " " + kCentredRow + "\r\n\f" +
                          "     Page Two\r\n     " + kTotalRow + "\r\n\f");
}

TEST_F(TextDriverTest, WithoutPageBreaksPagesFollowEachOtherWithoutFormFeeds) {
  storeU32(pageDescription + 16, 0);
  begin();
  auto runs = scriptRuns();
  doc.CallDriver<kOrdNewPage>(0, 1);
  emitLine(doc, runs[3]);
  doc.CallDriver<kOrdNewPage>(0, 1);
  emitLine(doc, runs[4]);
  EXPECT_EQ(finish(), "Page Two\r\n" + kTotalRow + "\r\n");
}

TEST_F(TextDriverTest, LeavesOutPagesOnlyLaidOutAndWritesAColumnBackUpThePage) {
  begin();
  auto runs = scriptRuns();
  doc.CallDriver<kOrdNewPage>(0, 0);
  doc.CallDriver<kOrdBeginLine>(120, 0);
  doc.CallDriver<kOrdStoreRun>(runs[3].data(), int32_t(runs[3].size()));
  doc.CallDriver<kOrdEndLine>(0, 0);
  EXPECT_EQ(doc.CallDriver<kOrdEject>(0).result, 1);
  // A page printed in two columns: back to the top for the second.
  doc.CallDriver<kOrdNewPage>(0, 1);
  emitLine(doc, runs[3]);
  doc.CallDriver<kOrdSkip>(-doc.CallDriver<kOrdCurrentY>().result, 1);
  emitLine(doc, RunBuilder().esc(1, 384).text("Second").bytes());
  eject();
  EXPECT_EQ(finish(), lines({row({{0, "Page Two"}, {40, "Second"}})}) + "\f");
}

TEST_F(TextDriverTest, WritesTheDosCharacterSetWithHardSpacesAsBlanks) {
  doc.m_pJobRecord->set(kJobTextDriverHardSpace, 250);
  storeU32(pageDescription + 16, 0);
  begin();
  doc.CallDriver<kOrdNewPage>(0, 1);
  emitLine(doc, RunBuilder().esc(1, 0).text("Caf\xE9\xB7Noir").bytes());
  EXPECT_EQ(finish(), "Caf\x82 Noir\r\n");
}

// A letter beyond Windows-1252 is one column. The file is Windows-1252
// until the first such letter, then UTF-8, the page written before it
// too (read back through the file's name: the file is open for writing
// only). The DOS character set writes code page 437: its Greek letter as
// itself, a Cyrillic one (and the euro sign) as "?", one character each.
TEST_F(TextDriverTest, LettersBeyondWindows1252AreOneColumnInAUtf8File) {
  storeU32(pageDescription + 16, 0);
  const std::string beyond = utf8ToCp1252("\u041E\u043C\u0441\u043A \u0398");  // "Омск Θ"
  auto pages = [&] {
    begin();
    doc.CallDriver<kOrdNewPage>(0, 1);
    emitLine(doc, RunBuilder().esc(1, 0).text("M\xFCller \x80").bytes());
    eject();
    doc.CallDriver<kOrdNewPage>(0, 1);
    emitLine(doc, RunBuilder().esc(1, 0).text(beyond).esc(1, 96).text("|").bytes());
    eject();
    return finish();
  };
  EXPECT_EQ(pages(), "M\xC3\xBCller \xE2\x82\xAC\r\n\f\xD0\x9E\xD0\xBC\xD1\x81\xD0\xBA \xCE\x98    |\r\n\f");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  doc.m_pJobRecord->set(kJobTextDriverHardSpace, 250);
  EXPECT_EQ(pages(), "M\x81ller ?\r\n\f???? \xE9    |\r\n\f");
}

TEST_F(TextDriverTest, MeasuresInColumnsAndRowsAndReportsAFileItCannotWrite) {
  begin();
  EXPECT_EQ(doc.CallDriver<kOrdMeasureWidth>(250).result, 25);  // 2.5 in at pitch 10
  EXPECT_EQ(doc.CallDriver<kOrdCharWidth>(int32_t('W'), 0, 0, 240).result, 1);
  EXPECT_EQ(doc.CallDriver<kOrdLineHeight>(0, 0, 240, 0).result, 120);
  doc.CallDriver<kOrdNewPage>(0, 1);
  EXPECT_EQ(doc.CallDriver<kOrdSpaceLeft>(720).result, 7920 - 720);
  // A run cut inside an escape is written up to the escape.
  auto whole = RunBuilder().esc(1, 0).text("Cut").esc(12, 1, 2, 3).bytes();
  std::vector<uint8_t> cut(whole.begin(), whole.end() - 3);
  emitLine(doc, cut);
  eject();
  // A page that cannot be written fails its eject.
  doc.CallDriver<kOrdNewPage>(0, 1);
  emitLine(doc, cut);
  doc.m_pJobRecord->set(kJobTextOutputFile, 0);
  EXPECT_LT(doc.CallDriver<kOrdEject>(1).result, 0);
  doc.m_pJobRecord->set(kJobTextOutputFile, int32_t(fileId));
  EXPECT_EQ(finish(), lines({"Cut"}) + "\f");
}

TEST_F(TextDriverTest, PutsTextWithABaselineOffsetOnTheRowOfItsBaseline) {
  // A line of three rows (360/720 inch); offsets are screen pixels above
  // its bottom: 36 -> row 0, 25 -> row 1, 13 and 3 -> row 2.
  storeU32(pageDescription + 16, 0);
  begin();
  doc.CallDriver<kOrdNewPage>(0, 1);
  auto run = RunBuilder()
                 .esc(10, 36).esc(1, 0).text("alpha beta")
                 .esc(10, 25).esc(1, 0).text("gamma")
                 .esc(10, 13).esc(1, 0).text("delta")
                 .esc(10, 3).esc(1, 192).text("Right")
                 .bytes();
  doc.CallDriver<kOrdBeginLine>(360, 1);
  doc.CallDriver<kOrdStoreRun>(run.data(), int32_t(run.size()));
  doc.CallDriver<kOrdEndLine>(0, 1);
  EXPECT_EQ(finish(), "alpha beta\r\ngamma\r\n" + row({{0, "delta"}, {20, "Right"}}) + "\r\n");
}
