// What every chart editor page shares: the type index table, the field
// lists by table (headings, filters, SortFieldNames order, fields without
// a table in combos only), selecting a combo line, and the preview drawn
// at the control's size from the model, kept when the page is left.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "charts/chart_data.h"
#include "charts/chart_server.h"
#include "charts/kes_chart.h"
#include "dialogs/charts/chart_page.h"
#include "platform/gdi/metafile.h"
#include "tests/document/expr_doc_fixture.h"

using namespace kes;
using namespace kes::test;

namespace {

constexpr int kList = 1001, kCombo = 1002;
constexpr ControlDecl kControls[] = {
    {kList, ControlKind::ListBox, ""},
    {kCombo, ControlKind::ComboDropList, ""},
    kChartPreviewControl,
};
const DialogTemplate kTestPage{"", 939, "Data", kControls, kChartPageSize};

struct ChartPageFixture : EngineFixture {
  CChartData model;
  ChartEntry entry;
  std::unique_ptr<CChartPage> page;
  PropertySheet sheet{"Chart"};
  void SetUp() override {
    EngineFixture::SetUp();
    entry.left = 10;
    entry.top = 20;
    entry.right = 610;
    entry.bottom = 420;
    entry.chart = std::make_shared<CKesChart>(&doc.chartHost());
    page = std::make_unique<CChartPage>(model, doc, entry, kTestPage);
    sheet.addPage(page.get());
  }
  void TearDown() override {
    doc.UnloadChartServer();
    setChartServerFolder("");
    EngineFixture::TearDown();
  }
  // Runs the sheet with the page open for the script; then Cancel.
  void run(const std::function<void(CChartPage&)>& script) {
    host->onSheet("Chart", [&](PropertySheet& s) {
      script(*page);
      if (!s.isEnded()) s.userCancel();
    });
    sheet.doModal();
  }
  std::vector<std::string> lines(int id) {
    std::vector<std::string> out;
    for (int i = 0; i < page->count(id); ++i)
      out.push_back(page->itemText(id, i) + "=" + std::to_string(page->itemData(id, i)));
    return out;
  }
};

}  // namespace

TEST_F(ChartPageFixture, TypeIndexGivesTypeAndStyle) {
  struct Case {
    int index, threeD, type, style;
  } cases[] = {{0, 0, 3, 1}, {0, 1, 4, 1},   {1, 0, 1, 0},  {1, 1, 2, 0},  {2, 0, 6, 5},
               {2, 1, 13, 5}, {3, 0, 8, 5},  {3, 1, 14, 5}, {4, 1, 9, 0},  {5, 0, 11, 0},
               {6, 1, 12, 0}, {7, 0, 77, 9}, {-1, 1, 77, 9}};
  for (const Case& k : cases) {
    model.m_typeIndex = k.index;
    model.m_threeD = k.threeD;
    model.m_chartType = 77;  // unchanged by an index outside the table
    model.m_chartStyle = 9;
    page->ApplyTypeIndex();
    EXPECT_EQ(model.m_chartType, k.type) << k.index << "/" << k.threeD;
    EXPECT_EQ(model.m_chartStyle, k.style) << k.index << "/" << k.threeD;
  }
  page->SetStyleIndex(2);
  page->SetStyleIndex(-1);
  EXPECT_EQ(page->StyleIndex(), 2);
}

// ORDERS holds Balance, amount, NAME and PAID (logical) and a duplicate
// of Balance; CUST only a character field; SPARE no field; a calculation
// without a table comes between them and is listed with the first table,
// in the list of series fields as in the combos. Labels are of any type.
TEST_F(ChartPageFixture, FieldListsByTable) {
  slot(0, "ORDERS");
  slot(1, "CUST");
  slot(2, "SPARE");
  field("Balance", kKindNumeric, 0);        // 0
  field("CITY", 0, 1);                      // 1
  field("Calc", kKindNumeric, 101);         // 2
  field("amount", kKindNumeric, 0);         // 3
  field("NAME", 0, 0);                      // 4
  field("PAID", kKindLogical, 0);           // 5
  field("Balance", kKindNumeric | kKindDuplicate, 0);  // 6
  struct Case {
    int sorted;
    std::vector<std::string> numeric, label;
  } cases[] = {
      {0,
       {"ORDERS...=-1", "  Balance=0", "  Calc=2", "  amount=3", "CUST...=-1"},
       {"ORDERS...=-1", "  Balance=0", "  Calc=2", "  amount=3", "  NAME=4", "  PAID=5", "CUST...=-1", "  CITY=1"}},
      {1,
       {"ORDERS...=-1", "  amount=3", "  Balance=0", "  Calc=2", "CUST...=-1"},
       {"ORDERS...=-1", "  amount=3", "  Balance=0", "  Calc=2", "  NAME=4", "  PAID=5", "CUST...=-1", "  CITY=1"}},
  };
  for (const Case& k : cases) {
    doc.m_settings.sortFieldNames = k.sorted;
    run([&](CChartPage& p) {
      p.FillFieldListBox(kList);
      EXPECT_EQ(lines(kList), k.numeric) << "sorted " << k.sorted;
      p.FillFieldComboBox(kCombo, true);
      EXPECT_EQ(lines(kCombo), k.numeric) << "sorted " << k.sorted;
      EXPECT_EQ(p.FindComboItem(kCombo, 2), k.sorted ? 3 : 2);
      EXPECT_EQ(p.FindListItem(kList, 2), k.sorted ? 3 : 2);
      p.FillFieldComboBox(kCombo, false);
      EXPECT_EQ(lines(kCombo), k.label) << "sorted " << k.sorted;
    });
  }
  doc.m_settings.sortFieldNames = 0;
}

TEST_F(ChartPageFixture, SelectingAHeadingBeepsAndSelectsNothing) {
  slot(0, "ORDERS");
  field("AMOUNT", kKindNumeric, 0);
  run([&](CChartPage& p) {
    p.FillFieldComboBox(kCombo, true);
    p.setCurSel(kCombo, 1);
    EXPECT_EQ(p.SelectFieldItem(kCombo, 0, true), 1);
    EXPECT_EQ(p.curSel(kCombo), -1);
    EXPECT_EQ(host->beeps(), 1);
    EXPECT_EQ(model.m_modified, 0);
    EXPECT_EQ(p.SelectFieldItem(kCombo, -1, true), 1) << "no current line";
    EXPECT_EQ(p.SelectFieldItem(kCombo, 5, true), 1) << "no such line";
    EXPECT_EQ(host->beeps(), 3);
    EXPECT_EQ(p.SelectFieldItem(kCombo, 1, false), 0);
    EXPECT_EQ(model.m_modified, 0);
    p.setCurSel(kCombo, 1);
    EXPECT_EQ(p.SelectFieldItem(kCombo, -1, true), 0);
    EXPECT_EQ(p.curSel(kCombo), 1);
    EXPECT_EQ(model.m_modified, 1);
    EXPECT_TRUE(p.isPageModified());
  });
}

// The preview is the model drawn at the control's size: a pie in the
// palette's red fills the control's picture, and the entry copy keeps its
// own rectangle. Leaving the page keeps the picture in the model; while
// OK is pressed nothing is drawn or kept, nor without a server.
TEST_F(ChartPageFixture, ThePreviewIsTheModelAtTheControlsSize) {
  setChartServerFolder(std::string(KES_BINARY_DIR) + "/bin");
  run([&](CChartPage& p) {
    model.m_chartType = kChartPie;
    model.m_chartStyle = 0;
    model.m_palette = 5;
    model.m_title = "Preview";
    p.UpdatePreview();
    std::shared_ptr<const gdi::Metafile> shown = p.metafile(kIdcChartPreview);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->frame.size(), kChartPreviewControl.rect.size());
    EXPECT_EQ(entry.chart->m_chartType, kChartPie);
    EXPECT_EQ(entry.chart->m_palette, 5);
    EXPECT_EQ(QRect(entry.left, entry.top, entry.right - entry.left, entry.bottom - entry.top),
              QRect(10, 20, 600, 400));
    QImage image(shown->frame.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      QPainter painter(&image);
      gdi::playMetafile(painter, *shown, QRectF(image.rect()));
    }
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb c = image.pixel(x, y);
        red += qRed(c) > 90 && qRed(c) > 2 * qGreen(c) && qRed(c) > 2 * qBlue(c);
      }
    EXPECT_GT(red, 1500);

    EXPECT_TRUE(p.onKillActive());
    EXPECT_EQ(model.m_keptPreview, shown);

    // Accepting: no drawing, nothing kept.
    model.m_accepted = 1;
    model.m_keptPreview = nullptr;
    model.m_palette = 7;
    p.UpdatePreview();
    EXPECT_EQ(p.metafile(kIdcChartPreview), shown);
    EXPECT_TRUE(p.onKillActive());
    EXPECT_EQ(model.m_keptPreview, nullptr);
  });

  // Without a server the page stays as it was.
  doc.UnloadChartServer();
  setChartServerFolder(scratchDir("noserver"));
  run([&](CChartPage& p) {
    p.UpdatePreview();
    EXPECT_EQ(p.metafile(kIdcChartPreview), nullptr);
  });
}
