// The document's charts with the chart server: loading and unloading its
// two libraries (missing ones named), the calls a recording server logs
// for a two-series bar with a legend and a two-series pie, the pictures
// the real server draws (the palette's colours, the texts a PDF holds),
// and the chart entries' operations: placing a chart through the editor,
// applying the editor's model, editing again, deleting, the field filters.
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "charts/chart_data.h"
#include "charts/chart_server.h"
#include "charts/kes_chart.h"
#include "dialogs/charts/chart_entries.h"
#include "document/chart_editor.h"
#include "document/rep_io.h"
#include "output/field_picture.h"
#include "platform/gdi/metafile.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "tests/document/expr_doc_fixture.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/support/testsupport.h"

using namespace kes;
using namespace kes::test;

namespace {

const std::string kServerFolder = std::string(KES_BINARY_DIR) + "/bin";
const std::string kRecordingFolder = std::string(KES_BINARY_DIR) + "/recording_chart_server";

// A folder of its own under the scratch folder.
std::string folderIn(const std::string& dir, const char* name) {
  const std::string path = dir + "/" + name;
  EXPECT_TRUE(QDir().mkpath(QString::fromStdString(path)));
  return path;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) out.push_back(line);
  return out;
}

struct DocCharts : EngineFixture {
  std::string dir;
  std::unique_ptr<QWidget> frame;
  void SetUp() override {
    EngineFixture::SetUp();
    doc.UnloadChartServer();  // a report read by an earlier test may have loaded it
    frame = std::make_unique<QWidget>();  // messages are shown over the main window
    doc.dialogs().SetFrameWindow(frame.get());
    dir = scratchDir("doccharts");
    setChartServerFolder(kServerFolder);
    // Band line 0: the summary, 300 pixels high.
    doc.bandLine(0).kind = kBandSummary;
    doc.bandLine(0).bottom = 299;
    doc.bandLine(0).pixelHeight = 300;
  }
  void TearDown() override {
    doc.UnloadChartServer();
    doc.m_charts.clear();
    setChartServerFolder("");
    unsetenv("KES_CHART_RECORD");
    doc.dialogs().SetFrameWindow(nullptr);
    EngineFixture::TearDown();
  }
  // A chart entry over the rectangle, with the given type and settings.
  ChartEntry& chart(int type, int left = 10, int top = 10, int right = 410, int bottom = 290) {
    auto e = std::make_unique<ChartEntry>();
    e->itemFlags = kItemChart | 0x2;
    e->left = left;
    e->top = top;
    e->right = right;
    e->bottom = bottom;
    e->chart = std::make_shared<CKesChart>(&doc.chartHost());
    e->chart->SetChartType(type);
    e->chart->SetChartStyle(kStyleSimple);
    doc.m_charts.push_back(std::move(e));
    return *doc.m_charts.back();
  }
  // Two series over two regions: NORTH (1, 2) and SOUTH (10, 20).
  ChartArrays twoSeries() {
    ChartArrays a;
    a.points = 2;
    a.sets = 2;
    a.values = {1, 10, 2, 20};
    a.pointLabels = {"East", "West"};
    a.setLabels = {"NORTH", "SOUTH"};
    return a;
  }
  void twoSeriesFields(CKesChart& c) {
    FieldRecord* region = field("REGION", 0);
    FieldRecord* north = field("NORTH", kKindNumeric);
    FieldRecord* south = field("SOUTH", kKindNumeric);
    ASSERT_TRUE(c.AddList(c_index(region), c_index(north), c_index(region), 1, -1, -1, -1, 1));
    ASSERT_TRUE(c.AddList(c_index(region), c_index(south), c_index(region), 1, -1, -1, -1, 1));
  }
  int c_index(FieldRecord* f) { return c->IndexOfField(f); }
  // A chart over 432 by 288 pixels of one series, TOTAL by customer (the
  // fields made once), with the title, legend and palette; a gets the
  // arrays' set and its field.
  ChartEntry& customerChart(int type, const char* title, uint32_t legend, int palette, ChartArrays& a) {
    if (!customer) customer = field("CUSTNO", 0), total = field("TOTAL", kKindNumeric);
    ChartEntry& e = chart(type, 0, 0, 432, 288);
    EXPECT_TRUE(e.chart->AddList(c_index(customer), c_index(total), c_index(customer), 1, -1, -1, -1, 1));
    e.chart->SetTitles(title, "", "", "", 0);
    e.chart->SetDisplayOptions(legend, 0, 0, 0, 0);
    e.chart->SetPalette(palette);
    a.sets = 1;
    a.setFields = {c_index(total)};
    return e;
  }
  FieldRecord *customer = nullptr, *total = nullptr;
  // A numeric field printed with thousands separators and 2 decimals.
  FieldRecord* moneyField(const char* name, int width) {
    FieldRecord* f = field(name, kKindNumeric);
    f->format = kNumComma;
    f->width = width;
    f->decimals = 2;
    return f;
  }
};

}  // namespace

TEST_F(DocCharts, MissingLibrariesAreNamedAndNothingStaysBound) {
  const std::string empty = folderIn(dir, "none");
  setChartServerFolder(empty);
  EXPECT_EQ(doc.LoadChartServer(), 0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Cannot open file: GSWDLL32.DLL");
  EXPECT_FALSE(chartServerLoaded());

  // The first library alone: the second is named, the first let go.
  const std::string half = folderIn(dir, "half");
  ASSERT_TRUE(QFile::copy(QString::fromStdString(kServerFolder + "/libgswdll32.so"),
                          QString::fromStdString(half + "/libgswdll32.so")));
  setChartServerFolder(half);
  EXPECT_EQ(doc.LoadChartServer(), 0);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1], "Cannot open file: GSWAG32.DLL");
  EXPECT_FALSE(chartServerLoaded());

  // The next attempt loads from scratch; a second load changes nothing.
  setChartServerFolder(kServerFolder);
  EXPECT_EQ(doc.LoadChartServer(), 1);
  EXPECT_TRUE(chartServerLoaded());
  setChartServerFolder(empty);
  EXPECT_EQ(doc.LoadChartServer(), 1);
  EXPECT_EQ(messages.size(), 2u);

  // Unloading lets the drawings go and keeps the report's charts, the
  // current one too; unloading again touches nothing.
  ChartEntry& kept = chart(kChartBar);
  kept.chart->m_title = "Kept";
  kept.picture = std::make_shared<gdi::Metafile>();
  doc.m_pCurrentItem = &kept;
  doc.UnloadChartServer();
  EXPECT_FALSE(chartServerLoaded());
  ASSERT_EQ(doc.m_charts.size(), 1u);
  EXPECT_EQ(doc.m_charts[0]->chart->m_title, "Kept");
  EXPECT_FALSE(doc.m_charts[0]->picture);
  EXPECT_EQ(doc.m_pCurrentItem, &kept);
  kept.picture = std::make_shared<gdi::Metafile>();
  doc.UnloadChartServer();
  EXPECT_TRUE(kept.picture);
  // Loaded again, the kept chart draws.
  setChartServerFolder(kServerFolder);
  EXPECT_EQ(doc.LoadChartServer(), 1);
  EXPECT_TRUE(doc.RenderChartPicture(kept, nullptr));
  // A reset drops the charts and the marker on one.
  doc.ResetReport(false);
  EXPECT_FALSE(chartServerLoaded());
  EXPECT_TRUE(doc.m_charts.empty());
  EXPECT_EQ(doc.m_pCurrentItem, nullptr);
}

TEST_F(DocCharts, TheServerIsCalledInItsOrder) {
  const std::string log = dir + "/calls.txt";
  setenv("KES_CHART_RECORD", log.c_str(), 1);
  setChartServerFolder(kRecordingFolder);
  ASSERT_EQ(doc.LoadChartServer(), 1);
  EXPECT_EQ(linesOf(readFile(log)), (std::vector<std::string>{"GSOpenServer HC", "AGOpen"}));

  ChartEntry& bar = chart(kChartBar);
  CKesChart& c = *bar.chart;
  twoSeriesFields(c);
  c.SetTitles("Sales", "Region", "Amount", "", 0);
  c.SetDisplayOptions(1, 1, 0, 0, 1);
  c.SetFontFaces("Helvetica", "", "Courier", "", "");
  c.SetFontSizes(4, 2, 7, 3);  // a data-label index past the table keeps its size
  c.m_textSizes[kSizeLegend] = 7;  // as a damaged report may store it: drawn at 100
  std::remove(log.c_str());
  ChartArrays a = twoSeries();
  EXPECT_EQ(doc.RenderChartPicture(bar, &a), nullptr);  // the recorder writes no picture
  EXPECT_EQ(linesOf(readFile(log)), (std::vector<std::string>{
                                        "GSGetAYExt", "GSGetAXExt", "GSOpenChildWin 400x280", "GSSelectPalette 4",
                                        "AGOpen", "GSSetRFontFace 2 Arial",
                                        "GSSetRFontFace 1 Helvetica", "GSLoadRFont 1 150", "AGFontStyle 0 1 150",
                                        "AGTitleG Sales",
                                        "GSSetRFontFace 3 Helvetica", "GSLoadRFont 3 100", "AGFontStyle 2 3 100",
                                        "AGDataLabels 0 1|10|2|20",
                                        "GSSetRFontFace 2 Courier", "GSLoadRFont 2 75", "AGFontStyle 1 2 75",
                                        "AGTitleX Region", "AGTitleY Amount",
                                        "AGClr 2 32 40",
                                        "GSSetRFontFace 3 Helvetica", "GSLoadRFont 3 100", "AGFontStyle 2 3 100",
                                        "AGLabels 2 East|West",
                                        "GSSetRFontFace 4 Helvetica", "GSLoadRFont 4 100", "AGFontStyle 3 4 100",
                                        "AGLegend 2 NORTH|SOUTH",
                                        "AGAmp 2 2 1 10 2 20",
                                        "AGShow 3 8 32", "GSPicWrite 2", "GSCloseWin 7", "AGClose"}));

  // A pie of the two series: one slice per series, named in the legend.
  ChartEntry& pie = chart(kChartPie);
  twoSeriesFields(*pie.chart);
  pie.chart->SetDisplayOptions(1, 0, 0, 0, 0);
  pie.chart->SetPieLabels(kPiePercentages);
  std::remove(log.c_str());
  doc.RenderChartPicture(pie, &a);
  std::vector<std::string> data;
  for (const std::string& l : linesOf(readFile(log)))
    if (l.rfind("AG", 0) == 0 && l.rfind("AGFontStyle", 0) != 0) data.push_back(l);
  EXPECT_EQ(data, (std::vector<std::string>{"AGOpen", "AGTitleG ", "AGClr 2 32 40", "AGAmp 2 1 1 10",
                                            "AGLegend 2 NORTH|SOUTH", "AGShow 1 6144 0", "AGClose"}));
}

TEST_F(DocCharts, TheServerDrawsInThePalettesColours) {
  ASSERT_EQ(doc.LoadChartServer(), 1);
  struct Case {
    int palette;
    bool (*hue)(QRgb);
  } cases[] = {
      // Of the shades of red and of blue, dark or light: a strong colour of
      // that hue.
      {5,
       [](QRgb p) {
         const QColor c(p);
         return c.hsvSaturation() > 100 && (c.hsvHue() < 15 || c.hsvHue() > 345);
       }},
      {7,
       [](QRgb p) {
         const QColor c(p);
         return c.hsvSaturation() > 100 && std::abs(c.hsvHue() - 240) < 15;
       }},
  };
  for (const Case& k : cases) {
    ChartEntry& bar = chart(kChartBar);
    twoSeriesFields(*bar.chart);
    bar.chart->SetPalette(k.palette);
    bar.chart->SetDisplayOptions(1, 1, 0, 0, 0);
    ChartArrays a = twoSeries();
    std::shared_ptr<const gdi::Metafile> picture = doc.RenderChartPicture(bar, &a);
    ASSERT_TRUE(picture) << k.palette;
    EXPECT_EQ(picture->frame, QRect(0, 0, 400, 280));
    QImage image(400, 280, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      QPainter p(&image);
      gdi::playMetafile(p, *picture, QRectF(0, 0, 400, 280));
    }
    image.save(QString::fromStdString(dir + "/bar" + std::to_string(k.palette) + ".png"));
    int hits = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) hits += k.hue(image.pixel(x, y));
    EXPECT_GT(hits, 2000) << "palette " << k.palette;
  }
}

TEST_F(DocCharts, APrintedChartHoldsItsTexts) {
  ASSERT_EQ(doc.LoadChartServer(), 1);
  for (int type : {kChartBar, kChartPie}) {
    ChartEntry& e = chart(type);
    twoSeriesFields(*e.chart);
    e.chart->SetTitles("Regional sales", "Region", "Amount", "", 0);
    e.chart->SetDisplayOptions(1, 0, 0, 0, 0);
    ChartArrays a = twoSeries();
    if (type == kChartPie) {
      // One series over three regions: the slices are the categories.
      a = ChartArrays{};
      a.points = 3;
      a.sets = 1;
      a.values = {5, 3, 2};
      a.pointLabels = {"East", "West", "North"};
    }
    std::shared_ptr<const gdi::Metafile> picture = doc.RenderChartPicture(e, &a);
    ASSERT_TRUE(picture);
    const std::string pdf = dir + "/chart" + std::to_string(type) + ".pdf";
    {
      QPdfWriter writer(QString::fromStdString(pdf));
      writer.setResolution(96);
      QPainter p(&writer);
      gdi::playMetafile(p, *picture, QRectF(0, 0, 400, 280));
    }
    const std::string text = pdfText(pdf);
    for (const char* want : {"Regional sales", "East", "West"}) EXPECT_NE(text.find(want), std::string::npos) << want;
    if (type == kChartBar) {
      EXPECT_NE(text.find("NORTH"), std::string::npos);
      EXPECT_NE(text.find("SOUTH"), std::string::npos);
    } else {
      EXPECT_NE(text.find("North"), std::string::npos);
    }
  }
}

namespace {

// An editor double: OK with the model it is given to fill, or Cancel.
struct TestEditor : ChartEditor {
  bool accept = true;
  int runs = 0;
  std::function<void(CChartData&)> fill;
  bool EditChart(CKesDoc&, ChartEntry&, CChartData& model, bool) override {
    ++runs;
    if (fill) fill(model);
    return accept;
  }
};

}  // namespace

TEST_F(DocCharts, PlacingAChartRunsTheEditor) {
  FieldRecord* region = field("REGION", 0);
  FieldRecord* north = field("NORTH", kKindNumeric);
  FieldRecord* south = field("SOUTH", kKindNumeric);
  // Without an editor, or cancelled: the entry goes again.
  EXPECT_EQ(InsertChart(doc, 0, 10, 20, 210, 120), 0);
  EXPECT_TRUE(doc.m_charts.empty());
  TestEditor editor;
  doc.m_chartEditor = &editor;
  editor.accept = false;
  EXPECT_EQ(InsertChart(doc, 0, 10, 20, 210, 120), 0);
  EXPECT_TRUE(doc.m_charts.empty());

  // Accepted: placed, its series from the model's value fields, the label
  // and sort fields defaulting to the first value field.
  editor.accept = true;
  editor.fill = [&](CChartData& m) {
    m.m_seriesFields = {c->IndexOfField(north), c->IndexOfField(south)};
    m.m_title = "Placed";
    m.m_chartType = kChartLine;
  };
  doc.SetModifiedFlag(false);
  ASSERT_EQ(InsertChart(doc, 0, 10, 20, 210, 120), 1);
  ASSERT_EQ(doc.m_charts.size(), 1u);
  ChartEntry& e = *doc.m_charts[0];
  EXPECT_EQ(e.itemFlags, 0x402u);
  EXPECT_EQ(e.alignment, 16);
  EXPECT_EQ(e.height, 101);
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(e.chart->m_title, "Placed");
  EXPECT_EQ(e.chart->m_chartType, kChartLine);
  ASSERT_EQ(e.chart->SeriesCount(), 2);
  for (int n = 0; n < 2; ++n) {
    int label = 0, sort = 0;
    e.chart->GetSeriesFields(n, &label, nullptr, &sort, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(label, c->IndexOfField(north));
    EXPECT_EQ(sort, c->IndexOfField(north));
  }
  EXPECT_EQ(doc.m_pCurrentItem, &e);

  // The model's label field when it has one.
  CChartData model;
  model.m_seriesFields = {c->IndexOfField(north)};
  model.m_labelField = c->IndexOfField(region);
  setKesChart(doc, model, *e.chart, e);
  int label = 0, sort = 0;
  e.chart->GetSeriesFields(0, &label, nullptr, &sort, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(label, c->IndexOfField(region));
  EXPECT_EQ(sort, c->IndexOfField(region));
  doc.m_chartEditor = nullptr;
}

TEST_F(DocCharts, TheEditorsSizeIsHundredthsOfAnInch) {
  ChartEntry& e = chart(kChartBar, 10, 10, 110, 60);
  CChartData model;
  model.m_sizeChanged = 1;
  model.m_width = 250;   // 2.50 in
  model.m_height = 100;  // 1.00 in
  setKesChart(doc, model, *e.chart, e);
  const int perInchX = doc.ColumnsToPixels(1) * doc.m_nPitch;
  const int perInchY = doc.LineHeightPixels() * doc.m_nLinesPerInch;
  EXPECT_EQ(e.right - e.left, perInchX * 250 / 100);
  EXPECT_EQ(e.bottom - e.top, perInchY);
  EXPECT_EQ(e.height, perInchY + 1);
}

TEST_F(DocCharts, EditingAgainDeletingAndTheFieldFilters) {
  ASSERT_EQ(doc.LoadChartServer(), 1);
  TestEditor editor;
  doc.m_chartEditor = &editor;
  ChartEntry& a = chart(kChartBar);
  a.picture = std::make_shared<gdi::Metafile>();
  TextItem* t = doc.NewTextItem(4);
  t->text = "Note";
  c->BuildReadingOrder(false);
  // A chart and a text selected: no editor.
  a.itemFlags |= kItemSelected;
  t->itemFlags |= kItemSelected;
  EXPECT_EQ(chartFormat(doc), 0);
  EXPECT_EQ(editor.runs, 0);
  // The chart alone: edited, its picture dropped.
  t->itemFlags &= ~kItemSelected;
  editor.fill = [](CChartData& m) { m.m_title = "Again"; };
  EXPECT_EQ(chartFormat(doc), 1);
  EXPECT_EQ(editor.runs, 1);
  EXPECT_EQ(a.chart->m_title, "Again");
  EXPECT_FALSE(a.picture);
  doc.m_chartEditor = nullptr;

  // Deleting entry 1 of 3 moves entry 2 to index 1.
  chart(kChartPie);
  ChartEntry* third = &chart(kChartLine);
  DeleteChartEntry(doc, 1, false);
  ASSERT_EQ(doc.m_charts.size(), 2u);
  EXPECT_EQ(doc.m_charts[1].get(), third);
  EXPECT_EQ(doc.ChartEntryIndex(third), 1);
  DeleteChartEntry(doc, 0, true);
  DeleteChartEntry(doc, 0, true);
  EXPECT_TRUE(doc.m_charts.empty());

  struct Case {
    uint32_t kind;
    bool duplicate, value, label;
  } cases[] = {{kKindNumeric, false, true, true}, {kKindNumeric, true, false, false}, {0, false, false, true},
               {kKindLogical, false, false, true}, {kKindDate, false, false, true}};
  for (const Case& k : cases) {
    FieldRecord f;
    f.kind = k.kind | (k.duplicate ? kKindDuplicate : 0);
    EXPECT_EQ(isChartValueField(f), k.value) << k.kind;
    EXPECT_EQ(isChartLabelField(f), k.label) << k.kind;
  }
  EXPECT_EQ(doc.QueryChartSupport(), 1);
}


// A chart output with a picture file name (an HTML export names one) is
// saved there as an image of its entry's size in the palette's colours,
// and the name is cleared: the next output of the chart writes nothing.
TEST_F(DocCharts, AChartNamingAPictureFileIsSavedThere) {
  ASSERT_EQ(doc.LoadChartServer(), 1);
  ChartEntry& e = chart(kChartBar, 10, 10, 330, 250);
  FieldRecord* region = field("REGION", 0);
  FieldRecord* amount = field("AMOUNT", kKindNumeric);
  ChartList* s = e.chart->AddList(c_index(region), c_index(amount), c_index(region), 1, -1, -1, -1, 1);
  ASSERT_TRUE(s);
  e.chart->m_bandKind = kBandTitle;
  e.chart->SetPalette(5);
  char label[8] = "East";
  double value = 40;
  region->value = reinterpret_cast<uint8_t*>(label);
  amount->value = reinterpret_cast<uint8_t*>(&value);
  auto feed = [&] {
    ASSERT_EQ(s->AddToItemList(c_index(amount), 0), 1);
    std::snprintf(label, sizeof label, "West");
    value = 70;
    ASSERT_EQ(s->AddToItemList(c_index(amount), 0), 1);
  };
  feed();
  const std::string png = dir + "/Chart 1.png";
  e.chart->m_pictureFileName = png;
  const std::weak_ptr<const gdi::Metafile> first = doc.imbedChart(e, false);
  ASSERT_FALSE(first.expired());
  EXPECT_TRUE(e.chart->m_pictureFileName.empty());
  QImage saved(QString::fromStdString(png));
  ASSERT_FALSE(saved.isNull());
  EXPECT_EQ(saved.size(), QSize(320, 240));
  int red = 0;
  for (int y = 0; y < saved.height(); ++y)
    for (int x = 0; x < saved.width(); ++x) {
      const QRgb p = saved.pixel(x, y);
      red += qRed(p) > 90 && qRed(p) > 2 * qGreen(p) && qRed(p) > 2 * qBlue(p);
    }
  EXPECT_GT(red, 5000);

  // Drawn again without a name: the file stays as it was.
  ASSERT_TRUE(QFile::remove(QString::fromStdString(png)));
  region->value = reinterpret_cast<uint8_t*>(label);
  feed();
  const std::weak_ptr<const gdi::Metafile> second = doc.imbedChart(e, false);
  ASSERT_FALSE(second.expired());
  EXPECT_FALSE(fileExists(png));
  // The chart keeps its latest picture only: the one drawn before is gone.
  EXPECT_TRUE(first.expired());

  // A file that cannot be written is reported; the chart still prints.
  const std::string unwritable = dir + "/missing/Chart 2.png";
  e.chart->m_pictureFileName = unwritable;
  region->value = reinterpret_cast<uint8_t*>(label);
  feed();
  this->host->clearMessages();
  ASSERT_TRUE(doc.imbedChart(e, false));
  EXPECT_TRUE(second.expired());
  ASSERT_EQ(this->host->messages().size(), 1u);
  EXPECT_EQ(this->host->messages()[0].text, "Error creating or writing to " + unwritable);
  EXPECT_FALSE(fileExists(unwritable));
  region->value = amount->value = nullptr;
}


namespace {

// A chart's picture drawn at its size into a PDF (its texts as text, one
// pixel three quarters of a point) and into a PNG kept beside it for a
// person to look at.
struct DrawnChart {
  QImage image;
  std::vector<PdfWord> words;  // in pixels
  // The word that reads text (null: none).
  const PdfWord* word(const std::string& text) const {
    for (const PdfWord& w : words)
      if (w.text == text) return &w;
    return nullptr;
  }
};
DrawnChart drawChart(const gdi::Metafile& picture, const std::string& path) {
  DrawnChart d;
  const QRectF box(0, 0, picture.frame.width(), picture.frame.height());
  {
    QPdfWriter writer(QString::fromStdString(path + ".pdf"));
    writer.setResolution(96);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&writer);
    gdi::playMetafile(p, picture, box);
  }
  d.image = QImage(picture.frame.size(), QImage::Format_RGB32);
  d.image.fill(Qt::white);
  {
    QPainter p(&d.image);
    gdi::playMetafile(p, picture, box);
  }
  d.image.save(QString::fromStdString(path + ".png"));
  const auto pages = pdfWords(path + ".pdf");
  if (!pages.empty())
    for (PdfWord w : pages[0]) {
      for (double* v : {&w.xMin, &w.yMin, &w.xMax, &w.yMax}) *v /= 0.75;
      d.words.push_back(w);
    }
  return d;
}

bool barColoured(QRgb p) { return QColor(p).saturation() > 120 && QColor(p).value() > 80; }

// The rows of the bar drawn through a column: first and last.
std::pair<int, int> barRows(const QImage& image, int x) {
  int top = -1, bottom = -1;
  for (int y = 0; y < image.height(); ++y)
    if (barColoured(image.pixel(x, y))) {
      if (top < 0) top = y;
      bottom = y;
    }
  return {top, bottom};
}

}  // namespace

// A bar chart of negative sums hangs its bars from 0: the value axis holds
// 0, each bar is as long as its sum, and each bar's text, as the field
// prints it, stands inside the chart below its bar.
TEST_F(DocCharts, NegativeSumsHangFromZeroWithTheirTextsInside) {
  ASSERT_EQ(doc.LoadChartServer(), 1);
  FieldRecord* status = field("SHIPPED", 0);
  FieldRecord* sum = moneyField("SUMS", 12);
  for (uint32_t orientation : {0u, 1u}) {
    SCOPED_TRACE(orientation ? "horizontal" : "vertical");
    ChartEntry& e = chart(kChartBar, 0, 0, 400, 280);
    ASSERT_TRUE(e.chart->AddList(c_index(status), c_index(sum), c_index(status), 1, -1, -1, -1, 1));
    e.chart->SetTitles("Sums by status", "Status", "Sum", "", 0);
    e.chart->SetDisplayOptions(0, 1, 0, orientation, 1);
    ChartArrays a;
    a.points = 3;
    a.sets = 1;
    a.values = {-1104285, -600000, -1200000};
    a.pointLabels = {"N", "Y", "Z"};
    a.setFields = {c_index(sum)};
    std::shared_ptr<const gdi::Metafile> picture = doc.RenderChartPicture(e, &a);
    ASSERT_TRUE(picture);
    const DrawnChart d = drawChart(*picture, dir + "/negative" + std::to_string(orientation));
    EXPECT_TRUE(d.word("0")) << "the value axis holds 0";
    for (const char* text : {"(1,104,285.00)", "(600,000.00)", "(1,200,000.00)"}) {
      const PdfWord* w = d.word(text);
      ASSERT_TRUE(w) << text;
      EXPECT_GE(w->xMin, 0);
      EXPECT_LE(w->xMax, 400);
      EXPECT_GE(w->yMin, 0);
      EXPECT_LE(w->yMax, 280);
    }
    if (orientation) continue;
    // Each bar from the zero line down, as long as its sum.
    std::vector<std::pair<int, int>> bars;
    for (const char* name : {"N", "Y", "Z"}) {
      const PdfWord* w = d.word(name);
      ASSERT_TRUE(w) << name;
      bars.push_back(barRows(d.image, int((w->xMin + w->xMax) / 2)));
    }
    const double y = bars[1].second - bars[1].first;
    ASSERT_GT(y, 10);
    for (const auto& [top, bottom] : bars) EXPECT_NEAR(top, bars[0].first, 2);
    EXPECT_NEAR((bars[0].second - bars[0].first) / y, 1104285.0 / 600000, 0.1);
    EXPECT_NEAR((bars[2].second - bars[2].first) / y, 2.0, 0.1);
  }
}

// A bar chart four inches wide and short, as a user draws one in the
// summary: the categories, their title and the values all print whole,
// the values as their field prints them and none of them over a bar;
// categories with long names turn, and many are thinned, before any is
// elided.
TEST_F(DocCharts, LabelsFitTheRoomTheChartHas) {
  ASSERT_EQ(doc.LoadChartServer(), 1);
  FieldRecord* status = field("SHIPPED", 0);
  FieldRecord* sum = moneyField("TOTAL", 14);
  struct Case {
    const char* name;
    int height, points;
    const char* prefix;  // of the category labels
    bool all;            // every category named
  } cases[] = {
      {"two", 144, 2, "", true},
      {"two_tall", 384, 2, "", true},
      {"long_names", 192, 12, "Customer ", true},
      {"many", 192, 60, "Customer ", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ChartEntry& e = chart(kChartBar, 0, 0, 384, k.height);
    ASSERT_TRUE(e.chart->AddList(c_index(status), c_index(sum), c_index(status), 1, -1, -1, -1, 1));
    e.chart->SetTitles("Totals by status", "SHIPPED", "TOTAL", "", 0);
    e.chart->SetDisplayOptions(0, 1, 0, 0, 1);
    ChartArrays a;
    a.points = k.points;
    a.sets = 1;
    a.setFields = {c_index(sum)};
    std::vector<std::string> texts;
    for (int i = 0; i < k.points; ++i) {
      const double v = k.points == 2 ? (i ? 11706584.31 : 2943247.76) : 1000.0 * (i % 7 + 1);
      a.values.push_back(v);
      a.pointLabels.push_back(k.points == 2 ? (i ? "Y" : "N") : k.prefix + std::to_string(1001 + i));
    }
    std::shared_ptr<const gdi::Metafile> picture = doc.RenderChartPicture(e, &a);
    ASSERT_TRUE(picture);
    const DrawnChart d = drawChart(*picture, dir + "/labels_" + k.name);
    std::string all;
    for (const PdfWord& w : d.words) all += w.text + " ";
    EXPECT_EQ(all.find("\xE2\x80\xA6"), std::string::npos) << "an elided text: " << all;
    EXPECT_EQ(all.find("..."), std::string::npos) << all;
    for (const char* word : {"Totals", "SHIPPED", "TOTAL"}) EXPECT_TRUE(d.word(word)) << word << " in " << all;
    int named = 0;
    for (const std::string& label : a.pointLabels) {
      const std::string last = label.substr(label.rfind(' ') + 1);
      named += d.word(last) != nullptr;
    }
    if (k.all) EXPECT_EQ(named, k.points) << all;
    else EXPECT_LT(named, k.points) << all;
    EXPECT_GT(named, 1);
    EXPECT_TRUE(d.word(a.pointLabels.back().substr(a.pointLabels.back().rfind(' ') + 1))) << "the last category";
    if (k.points != 2) continue;
    for (const char* text : {"2,943,247.76", "11,706,584.31"}) {
      const PdfWord* w = d.word(text);
      ASSERT_TRUE(w) << text << " in " << all;
      int onBar = 0;
      for (int y = int(w->yMin) + 1; y < int(w->yMax) - 1; ++y)
        for (int x = int(w->xMin) + 1; x < int(w->xMax) - 1; ++x) onBar += barColoured(d.image.pixel(x, y));
      EXPECT_EQ(onBar, 0) << text << " is drawn over its bar";
    }
  }
}

// Many categories are each drawn with their own value: 2,000 bars in 432
// pixels, each thinner than a pixel, seen magnified 40 times across, are
// 2,000 bars each as high as its value (none summed into another, none
// left out); only the labels that fit are written, whole and in their
// order, the first and the last among them.
TEST_F(DocCharts, ManyCategoriesAreEachDrawnWithTheirOwnValue) {
  ASSERT_EQ(doc.LoadChartServer(), 1);
  constexpr int kBars = 2000, kMagnified = 40;
  ChartArrays a;
  ChartEntry& e = customerChart(kChartBar, "Customer totals", 0, 7, a);
  a.points = kBars;
  for (int i = 0; i < kBars; ++i) {
    a.values.push_back(1.0 + (i * 7) % 10);
    a.pointLabels.push_back(std::to_string(100001 + i));
  }
  std::shared_ptr<const gdi::Metafile> picture = doc.RenderChartPicture(e, &a);
  ASSERT_TRUE(picture);
  const DrawnChart d = drawChart(*picture, dir + "/many_bars");
  std::string all;
  for (const PdfWord& w : d.words) all += w.text + " ";
  EXPECT_EQ(all.find("Other"), std::string::npos) << all;
  EXPECT_EQ(all.find("\xE2\x80\xA6"), std::string::npos) << "an elided text: " << all;
  // The labels from left to right.
  std::vector<std::pair<double, int>> labels;
  for (const PdfWord& w : d.words)
    if (w.text.size() == 6 && w.text[0] == '1') labels.push_back({w.xMin + w.xMax, std::stoi(w.text)});
  std::sort(labels.begin(), labels.end());
  for (size_t i = 1; i < labels.size(); ++i) EXPECT_GT(labels[i].second, labels[i - 1].second) << "in their order: " << all;
  EXPECT_GT(labels.size(), 3u) << all;
  EXPECT_LT(labels.size(), 200u) << all;
  EXPECT_TRUE(d.word("100001") && d.word(std::to_string(100000 + kBars))) << all;

  QImage wide(picture->frame.width() * kMagnified, picture->frame.height(), QImage::Format_RGB32);
  wide.fill(Qt::white);
  {
    QPainter p(&wide);
    gdi::playMetafile(p, *picture, QRectF(0, 0, wide.width(), wide.height()));
  }
  // The bars: runs of columns in the bars' colour, each as high as its
  // value on one scale.
  std::vector<int> heights;
  bool inBar = false;
  for (int x = 0; x < wide.width(); ++x) {
    const auto [top, bottom] = barRows(wide, x);
    if (top < 0) {
      inBar = false;
      continue;
    }
    if (!inBar) heights.push_back(0);
    heights.back() = std::max(heights.back(), bottom - top + 1);
    inBar = true;
  }
  wide.copy(0, 0, 4000, wide.height()).save(QString::fromStdString(dir + "/many_bars_magnified.png"));
  ASSERT_EQ(int(heights.size()), kBars);
  double rows = 0, units = 0;
  for (int i = 0; i < kBars; ++i) rows += heights[size_t(i)], units += a.values[size_t(i)];
  const double perUnit = rows / units;
  ASSERT_GT(perUnit, 10);
  for (int i = 0; i < kBars; ++i) ASSERT_NEAR(heights[size_t(i)], a.values[size_t(i)] * perUnit, 2.5) << "bar " << i;
}

// A pie of 10,000 shares shows every slice: all too thin to label, the pie
// is drawn in its slices' colours under its title, no slice is named by
// the pie and the legend lists the largest shares that fit, in their
// order, and how many it does not list; two large shares among them are
// labelled at their slices.
TEST_F(DocCharts, APieOfThinSlicesShowsThemAndItsLegendTheLargest) {
  ASSERT_EQ(doc.LoadChartServer(), 1);
  struct Case {
    const char* name;
    std::map<int, double> large;  // the shares that are not 1
    std::vector<std::string> labelled;
  } cases[] = {
      {"thin", {}, {}},
      {"two_large", {{4200, 20000}, {7000, 10000}}, {"C4200", "C7000"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ChartArrays a;
    ChartEntry& e = customerChart(kChartPie, "Share of each customer", 1, 5, a);
    a.points = 10000;
    for (int i = 0; i < a.points; ++i) {
      a.values.push_back(k.large.count(i) ? k.large.at(i) : 1.0);
      a.pointLabels.push_back("C" + std::to_string(i));
    }
    std::shared_ptr<const gdi::Metafile> picture = doc.RenderChartPicture(e, &a);
    ASSERT_TRUE(picture);
    const DrawnChart d = drawChart(*picture, dir + "/pie_" + k.name);
    std::string all;
    for (const PdfWord& w : d.words) all += w.text + " ";
    EXPECT_TRUE(d.word("Share")) << all;
    // The legend at the right: the largest shares in their order, then
    // the count of the rest.
    std::vector<std::string> legend, onPie;
    int more = -1;
    for (size_t i = 0; i < d.words.size(); ++i) {
      const PdfWord& w = d.words[i];
      if (w.text == "more" && i > 0) more = std::stoi(d.words[i - 1].text.substr(1));
      if (w.text[0] != 'C') continue;
      (w.xMin > 432 * 3 / 4 ? legend : onPie).push_back(w.text);
    }
    std::sort(onPie.begin(), onPie.end());
    EXPECT_EQ(onPie, k.labelled) << all;
    ASSERT_GT(legend.size(), 5u) << all;
    EXPECT_EQ(more, 10000 - int(legend.size())) << all;
    std::vector<std::string> expected;
    for (int i = 0; expected.size() + k.large.size() < legend.size(); ++i)
      if (!k.large.count(i)) expected.push_back("C" + std::to_string(i));
    for (const auto& [i, v] : k.large) expected.push_back("C" + std::to_string(i));
    std::sort(expected.begin(), expected.end(), [](const std::string& x, const std::string& y) {
      return std::stoi(x.substr(1)) < std::stoi(y.substr(1));
    });
    EXPECT_EQ(legend, expected);
    // The slices in the palette's shades of red, many of them.
    std::set<QRgb> shades;
    for (int y = 0; y < d.image.height(); ++y)
      for (int x = 0; x < 300; ++x) {
        const QRgb p = d.image.pixel(x, y);
        if (qRed(p) > 2 * qGreen(p) && qRed(p) > 2 * qBlue(p)) shades.insert(p);
      }
    EXPECT_GE(shades.size(), 6u);
  }
}
