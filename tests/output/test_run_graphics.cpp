// Lines, boxes and OLE objects of a run as the recording driver receives
// them, and the unit conversions their records use.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "output/run_graphics.h"
#include "tests/output/run_fixture.h"

using namespace kes;
using namespace kes::test;

namespace {

// Band line i spans layout rows 20 i to 20 i + 19.
void gridLines(MemoryReport& r, std::initializer_list<uint8_t> kinds) {
  r.setLines(kinds);
  for (int i = 0; i <= r.last; ++i) {
    r.lines[size_t(i)].pixelHeight = 20;
    r.lines[size_t(i)].bottom = 20 * i + 19;
  }
}

struct Boxes {
  std::vector<std::unique_ptr<BoxItem>> items;
  BoxItem* add(MemoryReport& r, int line, int top, int bottom, int left, int right) {
    auto b = std::make_unique<BoxItem>();
    b->bandLine = uint8_t(line);
    b->itemFlags = kItemBox;
    b->top = top;
    b->bottom = bottom;
    b->left = left;
    b->right = right;
    b->borderFlags = 0x0F;
    b->lineWidth = 2;
    BoxItem* p = b.get();
    r.link(p);
    items.push_back(std::move(b));
    return p;
  }
};

std::vector<std::string> calls(const std::string& log, const std::string& prefix) {
  std::vector<std::string> out;
  std::string all = "\n" + log;
  for (size_t at = 0; (at = all.find("\n" + prefix, at)) != std::string::npos; ++at)
    out.push_back(all.substr(at + 1, all.find('\n', at + 1) - at - 1));
  return out;
}

}  // namespace

TEST(RunUnits, ConversionsOfTheGraphicRecords) {
  RunUnits u;  // screen 96, device 720, 10 columns and 10 rows of 10 pixels per inch
  RunUnits printer = u;
  printer.deviceX = printer.deviceY = 300;
  struct Case {
    const char* name;
    int got, want;
  } cases[] = {
      {"ColumnsToDeviceX 100", ColumnsToDeviceX(u, 100), 96},
      {"ColumnsToDeviceX 15", ColumnsToDeviceX(u, 15), 14},
      {"ItemDeviceX 100 + an inch", ItemDeviceX(u, 100, 720), 192},
      // 105 mm (2976/720 inch) on: 396.8 screen pixels, rounded once.
      {"ItemDeviceX 0 + 105 mm", ItemDeviceX(u, 0, 2976), 397},
      {"LayoutToScreenY 15 (nearest)", LayoutToScreenY(u, 15), 14},
      {"LayoutToScreenY 16", LayoutToScreenY(u, 16), 15},
      {"LayoutToScreenYMul 15", LayoutToScreenYMul(u, 15), 14},
      {"LayoutToScreenYUp 11 (up)", LayoutToScreenYUp(u, 11), 11},
      {"LayoutToScreenYUp 10", LayoutToScreenYUp(u, 10), 10},
      {"ScreenToDeviceX 96 at 300", ScreenToDeviceX(printer, 96), 300},
      {"ScreenToDeviceY 10 at 300", ScreenToDeviceY(printer, 10), 31},
      {"TwipsToDeviceY 720 at 300", TwipsToDeviceY(printer, 720), 300},
      {"TwipsToDeviceY 1 at 300", TwipsToDeviceY(printer, 1), 0},
      {"ScreenToTwips 96", ScreenToTwips(u, 96), 720},
      {"ScreenToTwips 1", ScreenToTwips(u, 1), 8},
      {"ScreenToTwipsUp 1", ScreenToTwipsUp(u, 1), 8},
      {"ScreenToTwipsUp 3", ScreenToTwipsUp(u, 3), 23},
      {"ScreenToTwips 3", ScreenToTwips(u, 3), 23},
      {"ColumnsToDeviceX 60 (nearest)", ColumnsToDeviceX(u, 60), 58},
      {"16-bit: ColumnsToDeviceX -1", ColumnsToDeviceX(u, -1), 62914},
      {"mulDivRound halves away from zero", mulDivRound(-3, 1, 2), -2},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(RunGraphics, ABoxOverAWrappingLineIsDrawnOnce) {
  RunFixture t;
  MemoryReport& r = t.report;
  gridLines(r, {kBandRecord, kBandRecord, kBandRecord, kBandRecord, kBandRecord});
  uint8_t wrapped[32] = {};
  std::strcpy(reinterpret_cast<char*>(wrapped), "aaaaa bbbbb ccccc");
  r.text(0, 0, "L0");
  r.text(1, 0, "L1");
  r.text(2, 0, "L2");
  Boxes boxes;
  boxes.add(r, 2, 40, 100, 0, 200);  // top of line 2 to the bottom of line 4
  r.field(3, 0, 0, kTextWrapped, 5, wrapped);
  r.text(4, 500, "L4");
  r.rows(1);
  t.run.RunReport();
  ASSERT_EQ(t.output.m_RunState, kRunGoOn);
  // Lines of 120: line 2 ends at 360, so the box starts at 241; it is drawn
  // after band line 4 (output line 5) ends at 600.
  EXPECT_EQ(calls(t.log(), "19("),
            (std::vector<std::string>{"19(0,1440,241,600,t2,fill0,sides15,style0,000000,000000,ff000000,000000,"
                                      "000000,ff000000,align0)"}));
  EXPECT_EQ(t.run.m_pendingLines, 0);
}

TEST(RunGraphics, ABoxSplitByAPageEndLosesItsBottomThenItsTop) {
  RunFixture t;
  MemoryReport& r = t.report;
  gridLines(r, {kBandTitle, kBandRecord, kBandSummary});
  r.text(0, 0, "Title");
  r.field(1, 0, 0, 0x10, 10, r.nameValue);
  r.text(2, 0, "End");
  Boxes boxes;
  boxes.add(r, 0, 0, 60, 0, 100);  // from the title to the summary
  r.rows(12);
  t.output.m_pJobRecord->set(kJobPageHeight, 1200);
  t.run.RunReport();
  ASSERT_EQ(t.output.m_RunState, kRunGoOn);
  const auto drawn = calls(t.log(), "19(");
  ASSERT_EQ(drawn.size(), 2u) << t.log();
  // Page 1: from the title's top to the page bottom, no bottom side; page 2:
  // from below the page top to the summary, no top side.
  EXPECT_EQ(drawn[0].substr(0, drawn[0].find(",t")), "19(0,720,1,1200");
  EXPECT_NE(drawn[0].find("sides7,"), std::string::npos);
  EXPECT_NE(drawn[1].find("sides11,"), std::string::npos);
  EXPECT_EQ(drawn[1].substr(0, drawn[1].find(",t")), "19(0,720,1,480");
}

TEST(RunGraphics, RecordsAcrossSendTheBoxOncePerRecordAndFillColours) {
  RunFixture t;
  MemoryReport& r = t.report;
  gridLines(r, {kBandRecord});
  r.field(0, 0, 0, 0x10, 10, r.nameValue);
  Boxes boxes;
  boxes.add(r, 0, 0, 19, 0, 100)->shadeBackground = 12;  // blue fill
  r.rows(3);
  t.run.m_settings.across = 3;
  t.run.m_settings.columnWidth = 720;  // one inch
  t.run.RunReport();
  ASSERT_EQ(t.output.m_RunState, kRunGoOn);
  const auto drawn = calls(t.log(), "19(");
  ASSERT_EQ(drawn.size(), 3u) << t.log();
  for (size_t i = 0; i < 3; ++i) {
    const std::string left = std::to_string(720 * i) + "," + std::to_string(720 * i + 720);
    EXPECT_EQ(drawn[i].find("19(" + left + ","), 0u) << drawn[i];
    EXPECT_NE(drawn[i].find(",00ff0000,000000,000000,00ff0000,align"), std::string::npos) << drawn[i];
  }
}

namespace {

struct OleReport : MemoryReport {
  OleSource OleObjectFor(LayoutItem&) override {
    OleSource s;
    s.clientItem = 4242;
    s.aspect = 1;
    return s;
  }
};

}  // namespace

TEST(RunGraphics, AnOleObjectReachesTheDriverAsItsClientItem) {
  DriverModule rec{"libkesrecord.so"};
  OleReport host;
  RunParts parts(host, host.engine());
  parts.output.m_hOutputDriver = rec.handle();
  parts.output.m_pJobRecord->set(kJobFillChar, ' ');
  resetRecording(rec);
  gridLines(host, {kBandRecord});
  TextItem* ole = host.graphic(0, 100, kItemOle);
  ole->top = 0;
  ole->bottom = 19;  // the line's bottom: y is the line's end
  host.rows(1);
  parts.run.RunReport();
  ASSERT_EQ(parts.output.m_RunState, kRunGoOn);
  EXPECT_EQ(calls(recordingLog(rec), "27("), (std::vector<std::string>{"27(4242,96,120,96,18,scale0,aspect1)"}));
}

namespace {

// A report whose charts draw as the picture with handle id 77.
struct ChartReport : MemoryReport {
  uint32_t ChartPictureFor(ChartEntry&, bool) override { return 77; }
  std::vector<std::unique_ptr<ChartEntry>> charts;
  ChartEntry* chart(int line) {
    auto e = std::make_unique<ChartEntry>();
    e->bandLine = uint8_t(line);
    e->itemFlags = kItemChart;
    e->left = 0;
    e->right = 96;
    e->top = 0;
    e->bottom = 19;
    link(e.get());
    charts.push_back(std::move(e));
    return charts.back().get();
  }
};

}  // namespace

// A chart's record names its item (a handle id, not 0) and its picture; a
// driver that refuses it is told once that memory ran out, and the run
// ends failed.
TEST(RunGraphics, AChartRecordNamesItsItemAndARefusalFailsTheRun) {
  DriverModule rec{"libkesrecord.so"};
  for (bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused" : "taken");
    ChartReport host;
    RunParts parts(host, host.engine());
    parts.output.m_hOutputDriver = rec.handle();
    parts.output.m_pJobRecord->set(kJobFillChar, ' ');
    resetRecording(rec);
    if (refused) forceAnswer(rec, 29, 0);
    gridLines(host, {kBandRecord});
    host.chart(0);
    host.rows(2);
    parts.run.RunReport();
    const std::vector<std::string> drawn = calls(recordingLog(rec), "29(");
    ASSERT_EQ(drawn.size(), refused ? 1u : 2u);
    for (const std::string& d : drawn) {
      EXPECT_NE(d.find("29(0,"), 0u) << d;
      EXPECT_NE(d.find(",mf77)"), std::string::npos) << d;
    }
    EXPECT_EQ(parts.output.m_RunState, refused ? kRunFailed : kRunGoOn);
    EXPECT_EQ(host.messages, refused ? std::vector<std::string>{"Insufficient memory for print/preview"}
                                     : std::vector<std::string>{});
  }
}

// A record taller than the page, a chart on the line that breaks the
// page: it is drawn on the next page, under the page header (the page
// footer and header printed for the break leave the line's waiting chart
// counted).
TEST(RunGraphics, AChartOnTheLineThatBreaksThePageIsDrawnOnTheNext) {
  RunFixtureOf<ChartReport> t;
  ChartReport& host = t.report;
  t.output.m_pJobRecord->set(kJobPageHeight, 1200);
  std::initializer_list<uint8_t> kinds = {kBandPageHeader, kBandRecord, kBandRecord, kBandRecord, kBandRecord,
                                          kBandRecord,     kBandRecord, kBandRecord, kBandRecord, kBandRecord,
                                          kBandRecord,     kBandRecord, kBandPageFooter};
  gridLines(host, kinds);
  host.text(0, 0, "Head");
  // Eight lines fit under the page header: the ninth breaks the page.
  for (int line = 1; line <= 11; ++line) {
    host.text(line, 0, "Line");
    if (line != 9) continue;
    ChartEntry* chart = host.chart(line);
    chart->top = 20 * line;
    chart->bottom = 20 * line + 19;
  }
  host.text(12, 0, "Foot");
  host.rows(1);
  t.run.RunReport();
  ASSERT_EQ(t.output.m_RunState, kRunGoOn);
  const std::string log = t.log();
  ASSERT_EQ(t.count("7("), 2);
  const std::vector<std::string> drawn = calls(log, "29(");
  ASSERT_EQ(drawn.size(), 1u) << log;
  // Placed as its line: the line's bottom under the page header, at 240.
  EXPECT_NE(drawn[0].find(",0,240,"), std::string::npos) << drawn[0];
  EXPECT_LT(log.find("29("), log.rfind("7(")) << "not on the second page";
  EXPECT_GT(log.find("29("), log.find("7(")) << "not on the second page";
}
