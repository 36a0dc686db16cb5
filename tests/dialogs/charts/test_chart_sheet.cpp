// The chart editor run through the document: a stored chart read into
// the model and the pages it opens with, the Type page's codes and the
// pages it rebuilds, the style pages' codes, the Data page's series,
// label and sort fields, and OK's validation (refused with the reason,
// accepted after a correction, a page-header chart accepted silently),
// Cancel leaving the report's chart as it was.
#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <functional>
#include <map>
#include <set>

#include "charts/chart_data.h"
#include "charts/chart_server.h"
#include "charts/kes_chart.h"
#include "dialogs/charts/chart_entries.h"
#include "dialogs/charts/chart_sheet.h"
#include "output/font_table.h"
#include "output/kesdoc_output.h"
#include "platform/gdi/font.h"
#include "platform/library_manager.h"
#include "platform/profile.h"
#include "platform/ui/qt_host.h"
#include "samples/writers/dbf_writer.h"
#include "tests/app/edition_scope.h"
#include "tests/document/expr_doc_fixture.h"

using namespace kes;
using namespace kes::test;

namespace {

using SheetScriptFn = std::function<void(CChartSheet&)>;

struct ChartSheetFixture : EngineFixture {
  int region = -1, amount = -1, tax = -1, paid = -1;
  std::unique_ptr<QWidget> frame;
  void SetUp() override {
    EngineFixture::SetUp();
    frame = std::make_unique<QWidget>();  // messages are shown over the main window
    doc.dialogs().SetFrameWindow(frame.get());
    setChartServerFolder(std::string(KES_BINARY_DIR) + "/bin");
    doc.bandLine(0).kind = kBandSummary;
    doc.bandLine(0).bottom = 299;
    doc.bandLine(0).pixelHeight = 300;
    slot(0, "ORDERS");
    region = c->IndexOfField(field("REGION", 0));
    amount = c->IndexOfField(field("AMOUNT", kKindNumeric));
    tax = c->IndexOfField(field("TAX", kKindNumeric));
    paid = c->IndexOfField(field("PAID", kKindLogical));
    InstallChartEditor(doc);
  }
  void TearDown() override {
    doc.m_chartEditor = nullptr;
    doc.m_charts.clear();
    doc.UnloadChartServer();
    setChartServerFolder("");
    doc.dialogs().SetFrameWindow(nullptr);
    EngineFixture::TearDown();
  }
  // A selected chart on the layout, one series AMOUNT by REGION.
  ChartEntry& storedChart(int type, int style = kStyleSimple) {
    auto e = std::make_unique<ChartEntry>();
    e->itemFlags = kItemChart | kItemSelected;
    e->left = 10;
    e->top = 10;
    e->right = 410;
    e->bottom = 290;
    e->chart = std::make_shared<CKesChart>(&doc.chartHost());
    e->chart->SetChartType(type);
    e->chart->SetChartStyle(style);
    e->chart->AddList(region, amount, region, 1, -1, -1, -1, 1);
    doc.m_charts.push_back(std::move(e));
    c->BuildReadingOrder(false);
    return *doc.m_charts.back();
  }
  void onSheet(const SheetScriptFn& script) {
    host->onSheet("Chart", [script](PropertySheet& s) {
      script(static_cast<CChartSheet&>(s));
      if (!s.isEnded()) s.userCancel();
    });
  }
  // Format > Properties on the selected chart.
  int edit(const SheetScriptFn& script) {
    onSheet(script);
    return chartFormat(doc);
  }
  static std::vector<int> templates(const PropertySheet& s) {
    std::vector<int> out;
    for (int i = 0; i < s.pageCount(); ++i) out.push_back(s.page(i)->dialogTemplate().number);
    return out;
  }
  static Dialog& pageOf(PropertySheet& s, int templateNumber) {
    for (int i = 0; i < s.pageCount(); ++i)
      if (s.page(i)->dialogTemplate().number == templateNumber) return *s.page(i);
    ADD_FAILURE() << "no page " << templateNumber;
    return *s.page(0);
  }
  static Dialog& open(PropertySheet& s, int templateNumber) {
    for (int i = 0; i < s.pageCount(); ++i)
      if (s.page(i)->dialogTemplate().number == templateNumber) EXPECT_TRUE(s.userSelectPage(i));
    return pageOf(s, templateNumber);
  }
  // The Select Field dialog answers with the named field.
  void pickField(const std::string& name) {
    host->onDialog("#10099", [name](Dialog& d) {
      int row = d.rowCount(1241) - 1;
      while (row >= 0 && d.rowText(1241, row, 0).substr(2) != name) --row;
      if (row >= 0) d.userSelectRow(1241, row);
      d.userClick(row >= 0 ? kIdOk : kIdCancel);
    });
  }
  static std::vector<std::string> lines(const Dialog& d, int id) {
    std::vector<std::string> out;
    for (int i = 0; i < d.count(id); ++i) out.push_back(d.itemText(id, i));
    return out;
  }
  static std::string selected(const Dialog& d, int id) {
    return d.curSel(id) < 0 ? std::string() : d.itemText(id, d.curSel(id));
  }
};

}  // namespace

// A stored chart opens with the style page of its type code and the model
// read through the getters; codes outside the tables open without a
// style page, the size index 3, a long title cut to its edit's limit.
TEST_F(ChartSheetFixture, AStoredChartOpensWithItsPages) {
  struct Case {
    int type, style;
    std::vector<int> pages;
    int threeD;
  } cases[] = {
      {kChartArea3D, kStyleStacked, {937, 935, 939, 938, 940, 953}, 1},
      {kChartBar, kStyleSimple, {937, 932, 939, 938, 940, 953}, 0},
      {kChartPie3D, 0, {937, 933, 939, 938, 940, 953}, 1},
      {kChartLine3D, kStyleAbsolute, {937, 934, 939, 938, 940, 953}, 1},
      {kChartHighLowClose, 0, {937, 941, 939, 938, 940, 953}, 0},
      {kChartScatter, 0, {937, 936, 939, 938, 940, 953}, 0},
      {kChartBubble, 0, {937, 942, 939, 938, 940, 953}, 0},
      {77, 9, {937, 939, 938, 940, 953}, 0},
  };
  for (const Case& k : cases) {
    doc.m_charts.clear();
    storedChart(k.type, k.style);
    edit([&](CChartSheet& s) {
      EXPECT_EQ(templates(s), k.pages) << k.type;
      EXPECT_EQ(s.model().m_threeD, k.threeD) << k.type;
      EXPECT_EQ(s.model().m_chartStyle, k.style) << k.type;
      EXPECT_TRUE(s.okEnabled());
    });
  }

  // Faces, titles, sizes, pie flags and the last series' fields.
  doc.m_charts.clear();
  ChartEntry& e = storedChart(kChartPie);
  CKesChart& chart = *e.chart;
  chart.SetPieLabels(kPieNoLines | kPieLabelsColoured);
  chart.m_baseFace.clear();
  chart.m_textSizes[kSizeTitle] = 999;
  chart.m_yTitleDirection = 4;
  const std::string longTitle(300, 'T');
  chart.SetTitles(longTitle.c_str(), longTitle.c_str(), nullptr, nullptr, 4);
  chart.AddList(tax, tax, tax, 0, -1, -1, -1, 1);
  doc.m_settings.chartFontBase = "Courier New";
  edit([&](CChartSheet& s) {
    const CChartData& m = s.model();
    EXPECT_EQ(m.m_baseFace, "Courier New");
    EXPECT_EQ(m.m_titleSize, kChartSizeNormal);
    EXPECT_EQ(m.m_title.size(), 100u);
    EXPECT_EQ(m.m_categoryTitle.size(), 50u);
    EXPECT_EQ(m.m_connectingLines, 0);
    EXPECT_EQ(m.m_colouredAsSlices, 1);
    EXPECT_EQ(m.m_pieLabelsOff, 0);
    EXPECT_EQ(m.m_percentValues, 0);
    EXPECT_EQ(m.m_seriesFields, (std::vector<int32_t>{amount, tax}));
    EXPECT_EQ(m.m_labelField, tax);
    EXPECT_EQ(m.m_ascending, 0);
    EXPECT_EQ(m.m_dataSelectionsValid, 1);
  });
  EXPECT_EQ(chart.m_title, longTitle) << "Cancel changed the report's chart";
}

// The Type page: each radio's type and default style, 3D for the four
// types a user can choose only, Pie disabling the grid controls, and
// the pages added once the page is left.
TEST_F(ChartSheetFixture, TheTypePageSetsCodesAndRebuildsThePages) {
  storedChart(kChartBar);
  struct Case {
    int radio;
    bool threeD;
    int type, style;
    std::vector<int> pages;
  } cases[] = {
      {1024, false, 3, 1, {937, 932, 939, 938, 940, 953}}, {1024, true, 4, 1, {937, 932, 939, 938, 940, 953}},
      {1025, false, 1, 0, {937, 933, 939, 938, 940, 953}}, {1025, true, 2, 0, {937, 933, 939, 938, 940, 953}},
      {1026, false, 6, 5, {937, 934, 939, 938, 940, 953}}, {1026, true, 13, 5, {937, 934, 939, 938, 940, 953}},
      {1027, false, 8, 5, {937, 935, 939, 938, 940, 953}}, {1027, true, 14, 5, {937, 935, 939, 938, 940, 953}},
  };
  for (const Case& k : cases) {
    edit([&](CChartSheet& s) {
      Dialog& type = *s.page(0);
      EXPECT_FALSE(type.userClick(1028)) << "the scatter radio is hidden";
      EXPECT_TRUE(type.userClick(k.radio));
      if (k.threeD != bool(type.isChecked(1014))) EXPECT_TRUE(type.userClick(1014));
      EXPECT_EQ(s.model().m_chartType, k.type) << k.radio << k.threeD;
      EXPECT_EQ(s.model().m_chartStyle, k.style) << k.radio << k.threeD;
      EXPECT_EQ(type.isEnabled(1058), k.radio != 1025);
      EXPECT_EQ(type.isEnabled(1059), k.radio != 1025);
      EXPECT_TRUE(s.userSelectPage(1));
      EXPECT_EQ(templates(s), k.pages) << k.radio;
      EXPECT_EQ(s.activePage(), s.page(1));
    });
  }

  // A scatter chart keeps its code when 3D is checked.
  doc.m_charts.clear();
  storedChart(kChartScatter);
  edit([&](CChartSheet& s) {
    Dialog& type = *s.page(0);
    EXPECT_TRUE(type.userClick(1014));
    EXPECT_EQ(s.model().m_chartType, kChartScatter);
    EXPECT_EQ(s.model().m_threeD, 1);
  });
}

// Style pages: Bar choices 1-4 and the orientation, Area 5/2/3, the pie
// bits of the four check boxes; a style chosen on the Bar page survives
// a visit to the Type page.
TEST_F(ChartSheetFixture, StylePagesGiveTheirCodes) {
  storedChart(kChartBar);
  edit([&](CChartSheet& s) {
    Dialog& bar = open(s, 932);
    const std::pair<int, int> barCases[] = {{1000, 2}, {1007, 3}, {1008, 4}, {1001, 1}, {1008, 4}};
    for (auto [radio, code] : barCases) {
      EXPECT_TRUE(bar.userClick(radio));
      EXPECT_EQ(s.model().m_chartStyle, code) << radio;
    }
    EXPECT_TRUE(bar.userClick(1005));
    EXPECT_EQ(s.model().m_barOrientation, 1);
    EXPECT_TRUE(s.userSelectPage(0));
    EXPECT_TRUE(s.userSelectPage(1));
    EXPECT_TRUE(s.page(1)->isChecked(1008)) << "the choice lives in the page";
    EXPECT_TRUE(s.page(1)->isChecked(1005));
  });

  doc.m_charts.clear();
  storedChart(kChartArea, kStyleStackedPercent);
  edit([&](CChartSheet& s) {
    Dialog& area = open(s, 935);
    EXPECT_TRUE(area.isChecked(1062));
    const std::pair<int, int> areaCases[] = {{1061, 2}, {1060, 5}, {1062, 3}};
    for (auto [radio, code] : areaCases) {
      EXPECT_TRUE(area.userClick(radio));
      EXPECT_EQ(s.model().m_chartStyle, code) << radio;
    }
  });

  doc.m_charts.clear();
  storedChart(kChartPie, 0);
  edit([&](CChartSheet& s) {
    Dialog& pie = open(s, 933);
    // Stored 0: connecting lines on, the others off.
    EXPECT_TRUE(pie.isChecked(1109));
    struct Case {
      bool off, lines, coloured, percent;
      uint32_t bits;
    } cases[] = {{true, true, false, true, 0x1801}, {false, false, false, false, 0x4000},
                 {false, true, true, false, 0x2000}, {true, false, true, true, 0x7801}};
    for (const Case& k : cases) {
      // The label kinds can be set only while labels are on.
      if (pie.isChecked(1108)) pie.userClick(1108);
      for (auto [id, want] : {std::pair{1109, k.lines}, std::pair{1111, k.coloured}, std::pair{1112, k.percent}})
        if (bool(pie.isChecked(id)) != want) EXPECT_TRUE(pie.userClick(id));
      if (k.off) EXPECT_TRUE(pie.userClick(1108));
      EXPECT_EQ(s.model().m_pieLabels, k.bits);
      EXPECT_EQ(pie.isEnabled(1111), !k.off);
    }
  });
}

// A new chart: OK off until a field is added; the first field is label
// and sort; a duplicate is refused; removing the last clears them and
// turns OK off again; the sort follows a label chosen first only until
// it is set; "..." with a logical field makes it the label; "&Clear".
TEST_F(ChartSheetFixture, TheDataPageChoosesTheSeries) {
  using D = CDataPage;
  onSheet([&](CChartSheet& s) {
    EXPECT_FALSE(s.okEnabled());
    Dialog& data = open(s, 939);
    EXPECT_EQ(lines(data, D::kIdcLabel), (std::vector<std::string>{"ORDERS...", "  REGION", "  AMOUNT", "  TAX", "  PAID"}));
    pickField("AMOUNT");
    EXPECT_TRUE(data.userClick(D::kIdcAdd));
    EXPECT_EQ(lines(data, D::kIdcSelected), (std::vector<std::string>{"ORDERS.AMOUNT"}));
    EXPECT_EQ(selected(data, D::kIdcLabel), "  AMOUNT");
    EXPECT_EQ(selected(data, D::kIdcSort), "  AMOUNT");
    EXPECT_TRUE(s.okEnabled());
    EXPECT_TRUE(data.userClick(D::kIdcAdd));
    EXPECT_EQ(data.count(D::kIdcSelected), 1) << "a duplicate";

    EXPECT_TRUE(data.userSelect(D::kIdcSelected, 0));
    EXPECT_TRUE(data.userClick(D::kIdcRemove));
    EXPECT_EQ(data.count(D::kIdcSelected), 0);
    EXPECT_EQ(data.curSel(D::kIdcLabel), -1);
    EXPECT_EQ(data.curSel(D::kIdcSort), -1);
    EXPECT_FALSE(s.okEnabled());
    EXPECT_FALSE(data.isEnabled(D::kIdcRemove));

    // A label chosen first: the sort follows, once.
    EXPECT_TRUE(data.userSelect(D::kIdcLabel, 1));
    EXPECT_EQ(selected(data, D::kIdcSort), "  REGION");
    EXPECT_TRUE(data.userSelect(D::kIdcLabel, 3));
    EXPECT_EQ(selected(data, D::kIdcSort), "  REGION");
    // A heading is no field: the sort is unset, and the next field
    // added becomes the sort field.
    EXPECT_TRUE(data.userSelect(D::kIdcSort, 0));
    EXPECT_EQ(data.curSel(D::kIdcSort), -1);

    // A logical field labels the points as it prints: PAID picked with
    // "..." is the label, with no message.
    const size_t shown = messages.size();
    pickField("PAID");
    EXPECT_TRUE(data.userClick(D::kIdcLabelPick));
    EXPECT_EQ(selected(data, D::kIdcLabel), "  PAID");
    EXPECT_EQ(messages.size(), shown);

    // Sub-category: the sort follows the label; "&Clear" empties them.
    EXPECT_TRUE(data.userSelect(D::kIdcSubValue, 2));
    EXPECT_TRUE(data.userSelect(D::kIdcSubLabel, 1));
    EXPECT_EQ(selected(data, D::kIdcSubSort), "  REGION");
    data.userClick(D::kIdcSubAscending);
    EXPECT_TRUE(data.userClick(D::kIdcClear));
    for (int id : {D::kIdcSubValue, D::kIdcSubLabel, D::kIdcSubSort}) EXPECT_EQ(data.curSel(id), -1);
    EXPECT_TRUE(data.isChecked(D::kIdcSubAscending));
    EXPECT_TRUE(data.isChecked(D::kIdcSubCombine));

    // Two series, moved: the order is the series order.
    pickField("AMOUNT");
    EXPECT_TRUE(data.userClick(D::kIdcAdd));
    pickField("TAX");
    EXPECT_TRUE(data.userClick(D::kIdcAdd));
    EXPECT_TRUE(data.userSelect(D::kIdcSelected, 1));
    EXPECT_FALSE(data.isEnabled(D::kIdcMoveDown));
    EXPECT_TRUE(data.userClick(D::kIdcMoveUp));
    EXPECT_EQ(lines(data, D::kIdcSelected), (std::vector<std::string>{"ORDERS.TAX", "ORDERS.AMOUNT"}));
    EXPECT_FALSE(data.isEnabled(D::kIdcMoveUp));
    EXPECT_TRUE(s.userOk());
  });
  ASSERT_EQ(InsertChart(doc, 0, 10, 10, 410, 290), 1);
  ASSERT_EQ(doc.m_charts.size(), 1u);
  CKesChart& chart = *doc.m_charts[0]->chart;
  ASSERT_EQ(chart.SeriesCount(), 2);
  int label = -1, value = -1, sort = -1, subValue = 0;
  chart.GetSeriesFields(0, &label, &value, &sort, nullptr, nullptr, &subValue, nullptr, nullptr);
  EXPECT_EQ(value, tax);
  EXPECT_EQ(label, paid);
  EXPECT_EQ(sort, amount);
  EXPECT_EQ(subValue, -1);
  chart.GetSeriesFields(1, nullptr, &value, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(value, amount);
}

// OK validates on the working chart: a series whose field is gone is
// refused with the reason and the sheet stays; adding a field then lets
// OK close. Cancel after changes leaves the report's chart as it was.
TEST_F(ChartSheetFixture, OkValidatesAndCancelChangesNothing) {
  ChartEntry& e = storedChart(kChartBar);
  e.chart->SeriesAt(0)->m_valueField = 99;  // a field deleted from the report
  e.chart->SetTitles("Sales", nullptr, nullptr, nullptr, 0);
  doc.SetModifiedFlag(false);
  const int result = edit([&](CChartSheet& s) {
    EXPECT_TRUE(s.userOk() == false);
    EXPECT_FALSE(s.isEnded());
    ASSERT_EQ(host->messages().size(), 1u);
    EXPECT_EQ(host->messages()[0].text,
              "Chart must be edited: Missing 'Selected Fields' or 'Label' or 'Sort' field\nChart title is: Sales");
    EXPECT_EQ(s.model().m_accepted, 0);
    Dialog& data = open(s, 939);
    EXPECT_EQ(data.count(CDataPage::kIdcSelected), 0);
    pickField("TAX");
    EXPECT_TRUE(data.userClick(CDataPage::kIdcAdd));
    EXPECT_TRUE(s.userOk());
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(host->messages().size(), 1u);
  int value = -1;
  e.chart->GetSeriesFields(0, nullptr, &value, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(value, tax);

  // Cancel after changing the type and the series.
  doc.SetModifiedFlag(false);
  const int cancelled = edit([&](CChartSheet& s) {
    EXPECT_TRUE(s.page(0)->userClick(1025));
    Dialog& data = open(s, 939);
    pickField("AMOUNT");
    EXPECT_TRUE(data.userClick(CDataPage::kIdcAdd));
    EXPECT_TRUE(s.userCancel());
  });
  EXPECT_EQ(cancelled, 0);
  EXPECT_EQ(e.chart->m_chartType, kChartBar);
  EXPECT_EQ(e.chart->SeriesCount(), 1);
  EXPECT_FALSE(doc.IsModified());

  // A chart in a page header or footer, which no run can print, is
  // refused there with the reason; the sheet stays open, and Cancel
  // leaves the chart as it was.
  for (int kind : {kBandPageHeader, kBandPageFooter}) {
    SCOPED_TRACE(kind);
    doc.bandLine(0).kind = uint8_t(kind);
    host->clearMessages();
    EXPECT_EQ(edit([&](CChartSheet& s) {
                EXPECT_FALSE(s.userOk());
                EXPECT_FALSE(s.isEnded());
                EXPECT_TRUE(s.userCancel());
              }),
              0);
    ASSERT_EQ(host->messages().size(), 1u);
    EXPECT_EQ(host->messages()[0].text,
              "Chart must be edited: Cannot anchor a chart in a page header or page footer\nChart title is: Sales");
  }
}

// A stored chart that plots a total (a field of no table) by REGION opens
// its Data page with the total in Selected Fields and in the Fields list,
// and REGION as its Label and Sort field; OK keeps the chart as it was. In
// the Xbase edition the table is a file slot of the engine, with no table
// slot of the composite.
TEST_F(ChartSheetFixture, AStoredChartOfATotalOpensWithItsFieldsAndOkKeepsThem) {
  using D = CDataPage;
  FieldRecord* sum = field("SUMAMOUNT", kKindNumeric | kKindCalculated, kSlotReportLevel);
  const int total = c->IndexOfField(sum);
  for (bool xbase : {false, true}) {
    SCOPED_TRACE(xbase ? "Xbase" : "SQL");
    EditionScope scope(xbase ? Edition::Xbase : Edition::Sql);
    std::string heading = "ORDERS";
    if (xbase) {
      c->m_slots[0] = nullptr;
      ixw::DbfLayout layout{0x03, {{"ORDNO", 'C', 5}}};
      const std::string path = scratchDir("chart_xbase") + "/ORDERS.DBF";
      writeFile(path, ixw::dbfFile(layout, {}));
      int fileSlot = -1;
      ASSERT_EQ(c->xbase().mfopen(path, &fileSlot, true, "ORD"), 0);
      ASSERT_EQ(fileSlot, 0);
      heading = c->tableAlias(0);
    }
    doc.m_charts.clear();
    ChartEntry& e = storedChart(kChartBar);
    e.chart->SeriesAt(0)->m_valueField = total;
    const int result = edit([&](CChartSheet& s) {
      Dialog& data = open(s, 939);
      EXPECT_EQ(lines(data, D::kIdcSelected), std::vector<std::string>{heading + (xbase ? "->" : ".") + "SUMAMOUNT"});
      const std::vector<std::string> fields = lines(data, D::kIdcFields);
      EXPECT_NE(std::find(fields.begin(), fields.end(), "  SUMAMOUNT"), fields.end());
      EXPECT_EQ(selected(data, D::kIdcLabel), "  REGION");
      EXPECT_EQ(selected(data, D::kIdcSort), "  REGION");
      EXPECT_TRUE(s.userOk());
      EXPECT_TRUE(host->messages().empty()) << host->messages()[0].text;
    });
    EXPECT_EQ(result, 1);
    int label = -1, value = -1, sort = -1;
    ASSERT_EQ(e.chart->SeriesCount(), 1);
    e.chart->GetSeriesFields(0, &label, &value, &sort, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(value, total);
    EXPECT_EQ(label, region);
    EXPECT_EQ(sort, region);
    if (xbase) c->xbase().CloseFileSlot(0, true);
  }
}

// The Text page keeps three directions: 8 is shown and kept as 10, 4 as
// 6, anything else but 0, 6 and 10 as 0; the depth title only in 3D.
TEST_F(ChartSheetFixture, TheTextPageNormalisesTheDirection) {
  ChartEntry& e = storedChart(kChartBar);
  const std::pair<int, int> cases[] = {{8, 1091}, {10, 1091}, {4, 1107}, {6, 1107}, {3, 1090}, {0, 1090}, {-5, 1090}};
  const std::map<int, int> stored = {{1090, 0}, {1091, 10}, {1107, 6}};
  for (const auto& k : cases) {
    const int direction = k.first, radio = k.second;
    e.chart->m_yTitleDirection = uint32_t(direction);
    EXPECT_EQ(edit([&](CChartSheet& s) {
                Dialog& text = open(s, 938);
                EXPECT_TRUE(text.isChecked(radio)) << direction;
                EXPECT_FALSE(text.isEnabled(1049)) << "no depth without 3D";
                EXPECT_TRUE(s.userOk());
              }),
              1);
    EXPECT_EQ(int(e.chart->m_yTitleDirection), stored.at(radio)) << direction;
  }
  e.chart->SetChartType(kChartBar3D);
  edit([&](CChartSheet& s) {
    Dialog& text = open(s, 938);
    EXPECT_TRUE(text.isEnabled(1049));
    EXPECT_TRUE(text.userType(1042, std::string(120, 'x')));
    EXPECT_TRUE(text.userClick(1091));
    EXPECT_TRUE(s.userOk());
  });
  EXPECT_EQ(e.chart->m_title.size(), 100u);
  EXPECT_EQ(e.chart->m_yTitleDirection, 10u);
}

// The Options page's sizes in the document's decimal character: shown,
// stepped by the arrows within 0.10-25.70 and read back in it; letters
// beep, a minus sign only in the range edits; nothing changed leaves the
// size as it was.
TEST_F(ChartSheetFixture, TheOptionsPageReadsItsOwnDecimalCharacter) {
  storedChart(kChartBar);
  for (char dp : {'.', ','}) {
    doc.m_decimalChar = dp;
    auto shown = [dp](std::string text) {
      for (char& ch : text)
        if (ch == '.') ch = dp;
      return text;
    };
    edit([&](CChartSheet& s) {
      CChartData& m = s.model();
      m.m_startWidth = m.m_width = 250;
      m.m_startHeight = m.m_height = 100;
      m.m_valueMinimum = 1.239;
      m.m_valueMaximum = DBL_MAX;
      Dialog& options = open(s, 940);
      EXPECT_EQ(options.text(206), shown("2.50"));
      EXPECT_EQ(options.text(1096), shown("1.23"));
      EXPECT_EQ(options.text(1099), shown("0.00"));
      struct Spin {
        const char* from;
        bool up;
        const char* to;
      } spins[] = {{"2.50", true, "2.60"}, {"25.70", true, "25.70"}, {"0.10", false, "0.10"}, {"0.50", false, "0.40"}};
      for (const Spin& k : spins) {
        EXPECT_TRUE(options.userType(208, shown(k.from)));
        EXPECT_TRUE(options.userUpDown(209, k.up));
        EXPECT_EQ(options.text(208), shown(k.to)) << k.from;
      }
      EXPECT_TRUE(options.userType(208, shown("1.00")));
      EXPECT_TRUE(options.userUpDown(207, true));
      EXPECT_EQ(options.text(206), shown("2.60"));

      const int beeps = host->beeps();
      EXPECT_FALSE(options.userChar(206, 'a'));
      EXPECT_FALSE(options.userChar(206, '-'));
      EXPECT_EQ(host->beeps(), beeps + 2);
      EXPECT_FALSE(options.isEnabled(1096)) << "automatic range";
      EXPECT_TRUE(options.userClick(1095));
      EXPECT_TRUE(options.userType(1096, ""));
      EXPECT_TRUE(options.userChar(1096, '-'));
      EXPECT_TRUE(options.userChar(1096, '3'));
      EXPECT_TRUE(options.userChar(1096, uint8_t(dp)));
      EXPECT_TRUE(options.userChar(1096, '5'));
      EXPECT_EQ(host->beeps(), beeps + 2);
      EXPECT_TRUE(s.userSelectPage(0));
      EXPECT_EQ(m.m_width, 260) << dp;
      EXPECT_EQ(m.m_height, 100) << dp;
      EXPECT_EQ(m.m_sizeChanged, 1);
      EXPECT_EQ(m.m_valueMinimum, -3.5) << dp;
      EXPECT_EQ(m.m_valueMaximum, DBL_MAX) << "left as shown";
      EXPECT_EQ(m.m_userRange, 1);
    });
  }
  doc.m_decimalChar = '.';
  // Nothing changed: the size-changed flag stays clear.
  edit([&](CChartSheet& s) {
    s.model().m_startWidth = s.model().m_width = 251;
    s.model().m_startHeight = s.model().m_height = 57;
    s.model().m_valueMinimum = -DBL_MAX;  // no bound
    Dialog& options = open(s, 940);
    EXPECT_EQ(options.text(1096), "0.00");
    EXPECT_TRUE(s.userSelectPage(0));
    EXPECT_EQ(s.model().m_sizeChanged, 0);
    EXPECT_EQ(s.model().m_valueMinimum, -DBL_MAX);
  });
}

// The Font page: TrueType faces that are not symbol faces, one kind at a
// time with its caption, size and face; a size chosen for the axis
// titles only; leaving the page empties the base face; "Rainbow" is
// palette 4.
TEST_F(ChartSheetFixture, TheFontPageEditsOneKindAtATime) {
  FontTable& fonts = doc.output().m_FontTable;
  fonts.clear();
  fonts.append({"Verdana"});
  fonts.append({"Symbol", 400, 700, 400, 2});
  fonts.append({"Courier", 400, 700, 400, 0, 0, kFontDeviceFlag});
  fonts.append({"Arial"});
  ChartEntry& e = storedChart(kChartBar);
  e.chart->SetFontFaces("Base", "Verdana", "Arial", "Arial", "Verdana");
  e.chart->SetFontSizes(2, 3, 3, 6);
  using F = CChartFontPage;
  EXPECT_EQ(edit([&](CChartSheet& s) {
              // Not visited: the base face stays.
              EXPECT_EQ(s.model().m_baseFace, "Base");
              Dialog& font = open(s, 953);
              EXPECT_EQ(lines(font, F::kIdcName), (std::vector<std::string>{"Arial", "Verdana"}));
              EXPECT_EQ(font.text(F::kIdcFontGroup), "Title Font");
              EXPECT_EQ(selected(font, F::kIdcSize), "Small");
              EXPECT_EQ(selected(font, F::kIdcName), "Verdana");
              EXPECT_TRUE(font.userClick(F::kIdcLegendKind));
              EXPECT_EQ(font.text(F::kIdcFontGroup), "Legend Font");
              EXPECT_EQ(selected(font, F::kIdcSize), "Largest");
              EXPECT_TRUE(font.userClick(F::kIdcAxisKind));
              EXPECT_EQ(font.text(F::kIdcFontGroup), "Axis Title Font");
              EXPECT_TRUE(font.userSelect(F::kIdcSize, font.findStringExact(F::kIdcSize, -1, "Larger")));
              EXPECT_TRUE(font.userClick(F::kIdcLabelKind));
              EXPECT_EQ(font.text(F::kIdcFontGroup), "Data Label Font");
              EXPECT_EQ(selected(font, F::kIdcSize), "Normal");
              EXPECT_TRUE(font.userClick(F::kIdcTitleKind));
              EXPECT_EQ(selected(font, F::kIdcSize), "Small");
              EXPECT_TRUE(font.userSelect(F::kIdcPalette, 4));
              EXPECT_EQ(font.itemText(F::kIdcPalette, 4), "Rainbow");
              EXPECT_EQ(s.model().m_palette, 4);
              EXPECT_TRUE(s.userSelectPage(0));
              EXPECT_EQ(s.model().m_baseFace, "");
              EXPECT_TRUE(s.userOk());
            }),
            1);
  CKesChart& chart = *e.chart;
  int title = 0, axis = 0, labels = 0, legend = 0;
  chart.GetFontSizeIndexes(title, axis, labels, legend);
  EXPECT_EQ((std::array<int, 4>{title, axis, labels, legend}), (std::array<int, 4>{2, 5, 3, 6}));
  EXPECT_EQ(chart.m_palette, 4);
  EXPECT_EQ(chart.m_axisTitleFace, "Arial");

  // With no face selected in Name a size stores nothing.
  e.chart->SetFontFaces(nullptr, "Gone", nullptr, nullptr, nullptr);
  edit([&](CChartSheet& s) {
    Dialog& font = open(s, 953);
    EXPECT_EQ(font.curSel(F::kIdcName), -1);
    EXPECT_TRUE(font.userSelect(F::kIdcSize, 0));
    EXPECT_EQ(s.model().m_titleSize, 2);
    EXPECT_EQ(s.model().m_titleFace, "Gone");
  });
  fonts.clear();
}

// Chart Defaults: Cancel writes nothing; OK keeps the palette chosen and
// the base face the sheet began with.
TEST_F(ChartSheetFixture, ChartDefaultsKeepThePaletteOnOkOnly) {
  const std::string ini = libraryManager().iniPath();
  doc.m_settings.chartFontBase = "Tahoma";
  doc.m_settings.chartPalette = 2;
  ASSERT_TRUE(writeProfileInt(ini, "Defaults", "ChartPalette", 2));
  ASSERT_TRUE(writePrivateProfileString("Defaults", "ChartFontBase", nullptr, ini));
  auto choose = [&](const char* palette, bool ok) {
    host->onSheet("Chart Defaults", [=](PropertySheet& s) {
      ASSERT_EQ(s.pageCount(), 1);
      Dialog& font = *s.page(0);
      EXPECT_TRUE(font.userSelect(CChartFontPage::kIdcPalette,
                                  font.findStringExact(CChartFontPage::kIdcPalette, -1, palette)));
      EXPECT_TRUE(ok ? s.userOk() : s.userCancel());
    });
    RunChartDefaults(doc);
  };
  choose("Rainbow", false);
  EXPECT_EQ(profileString(ini, "Defaults", "ChartPalette", ""), "2");
  EXPECT_EQ(profileString(ini, "Defaults", "ChartFontBase", "none"), "none");
  EXPECT_EQ(doc.m_settings.chartPalette, 2);
  choose("Shades of blue", true);
  EXPECT_EQ(profileString(ini, "Defaults", "ChartPalette", ""), "7");
  EXPECT_EQ(profileString(ini, "Defaults", "ChartFontBase", ""), "Tahoma");
  EXPECT_EQ(doc.m_settings.chartPalette, 7);
  EXPECT_EQ(doc.m_settings.chartFontBase, "Tahoma");
}

// Scatter, high-low-close and bubble charts get their own data page once
// the Type page is left; their choices stay in the model.
TEST_F(ChartSheetFixture, TheOtherTypesDataPagesKeepTheirFieldsInTheModel) {
  storedChart(kChartBubble);
  edit([&](CChartSheet& s) {
    EXPECT_TRUE(s.userSelectPage(1));
    EXPECT_EQ(templates(s), (std::vector<int>{937, 942, 956, 938, 940, 953}));
    CChartData& m = s.model();
    m.m_specialFields[7] = amount;
    m.m_specialFields[8] = tax;
    m.m_specialFields[9] = 99;  // no such field
    m.m_modified = 0;
    Dialog& data = open(s, 956);
    EXPECT_EQ(selected(data, 1104), "  AMOUNT");
    EXPECT_EQ(selected(data, 1074), "  TAX");
    EXPECT_EQ(data.curSel(1075), -1);
    EXPECT_EQ(m.m_modified, 1);
    // A heading is no field: it leaves no selection.
    EXPECT_TRUE(data.userSelect(1074, 0));
    EXPECT_EQ(data.curSel(1074), -1);
    EXPECT_TRUE(s.userSelectPage(0));
    EXPECT_EQ(m.m_specialFields[7], amount);
    EXPECT_EQ(m.m_specialFields[8], -1);
  });
  doc.m_charts.clear();
  storedChart(kChartHighLowClose);
  edit([&](CChartSheet& s) {
    s.model().m_specialFields[0] = amount;
    EXPECT_TRUE(s.userSelectPage(2));
    EXPECT_EQ(templates(s), (std::vector<int>{937, 941, 954, 938, 940, 953}));
    Dialog& data = *s.activePage();
    EXPECT_EQ(selected(data, 1104), "  AMOUNT");
    EXPECT_EQ(data.count(1077), 5) << "the label combo lists REGION and PAID too";
    data.setCurSel(1104, -1);
    EXPECT_TRUE(s.userSelectPage(0));
    EXPECT_EQ(s.model().m_specialFields[0], -1);
  });
}

namespace {

// A page as shown: every control the page shows and enables is shown and
// enabled on screen, and no text is cut; the picture is kept in the build
// folder (chart_windows/).
void checkChartPageOnScreen(QWidget* window, Dialog& page, const std::string& name) {
  QApplication::processEvents();
  QImage image = window->grab().toImage();
  ASSERT_FALSE(image.isNull()) << name;
  image.save(QString(KES_BINARY_DIR) + "/chart_windows/" + QString::fromStdString(name) + ".png");
  for (const DialogControl& c : page.controls()) {
    QWidget* w = controlWidget(page, c.id);
    if (!w || c.id == -1) continue;
    EXPECT_EQ(w->isVisible(), c.visible) << name << " " << c.id;
    EXPECT_EQ(w->isEnabled(), c.enabled) << name << " " << c.id;
  }
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisible() || !(qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w) || qobject_cast<QGroupBox*>(w)))
      continue;
    const QString text = w->property(qobject_cast<QGroupBox*>(w) ? "title" : "text").toString();
    if (text.isEmpty()) continue;
    // A push button's hint has a floor of its own: its text must fit.
    const int needed = qobject_cast<QPushButton*>(w) ? w->fontMetrics().horizontalAdvance(QString(text).remove('&')) + 8
                                                      : w->sizeHint().width();
    EXPECT_LE(needed, w->width() + 1) << name << " " << w->metaObject()->className() << " " << text.toStdString();
  }
}

// Coloured pixels of the preview: a chart is drawn there.
int chartPreviewColour(Dialog& page) {
  QWidget* preview = controlWidget(page, kIdcChartPreview);
  if (!preview) return 0;
  const QImage image = preview->grab().toImage().convertToFormat(QImage::Format_RGB32);
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c(image.pixel(x, y));
      n += c.saturation() > 80;
    }
  return n;
}

}  // namespace

// Each page of the editor and Chart Defaults on the Qt back end.
TEST_F(ChartSheetFixture, EveryPageOnScreen) {
  host.reset();
  doc.BuildFontTable();  // the system's faces, as the program lists them
  QDir().mkpath(QString(KES_BINARY_DIR) + "/chart_windows");
  std::set<int> seen;
  for (int type : {kChartBar, kChartPie, kChartLine, kChartArea, kChartScatter, kChartHighLowClose, kChartBubble}) {
    doc.m_charts.clear();
    ChartEntry& e = storedChart(type, kChartTypeChoices[size_t(ChartTypeIndexOf(type))].style);
    CChartData model;
    model.m_startWidth = model.m_width = 250;
    model.m_startHeight = model.m_height = 150;
    CChartSheet sheet(doc, e, model, false);
    test::whenModalShows([&](QWidget* window) {
      EXPECT_TRUE(sheet.userSelectPage(1));  // the type's own pages
      for (int i = 0; i < sheet.pageCount(); ++i) {
        const int number = sheet.page(i)->dialogTemplate().number;
        if (!seen.insert(number).second) continue;
        EXPECT_TRUE(sheet.userSelectPage(i));
        checkChartPageOnScreen(window, *sheet.page(i), "page_" + std::to_string(number));
        // Name shows the face the chart is drawn in, Arial or its stand-in.
        if (number == 953)
          EXPECT_EQ(selected(*sheet.page(i), CChartFontPage::kIdcName), gdi::substituteFace(kChartFace));
        // The server draws only the axes of the scatter, high-low-close
        // and bubble types from sample values; their style pages keep
        // whatever picture the page had.
        if (type == kChartBar || type == kChartPie || type == kChartLine || type == kChartArea)
          EXPECT_GT(chartPreviewColour(*sheet.page(i)), 500) << number;
        else if (number != 941)
          EXPECT_TRUE(sheet.page(i)->metafile(kIdcChartPreview)) << number;
      }
      sheet.userCancel();
    });
    sheet.doModal();
  }
  EXPECT_EQ(seen, (std::set<int>{932, 933, 934, 935, 936, 937, 938, 939, 940, 941, 942, 953, 954, 955, 956}));

  CDefaultChartSheet defaults(doc);
  test::whenModalShows([&](QWidget* window) {
    EXPECT_EQ(window->windowTitle(), "Chart Defaults");
    checkChartPageOnScreen(window, *defaults.page(0), "chart_defaults");
    EXPECT_GT(chartPreviewColour(*defaults.page(0)), 500);
    defaults.userCancel();
  });
  defaults.doModal();
}

namespace {

// The editor of a new chart 400 by 280 pixels.
struct NewChart {
  ChartEntry entry;
  CChartData model;
  CChartSheet sheet;
  explicit NewChart(CKesDoc& doc) : sheet(doc, sized(entry), model, true) {}
  static ChartEntry& sized(ChartEntry& e) {
    e.right = 400;
    e.bottom = 280;
    return e;
  }
};

}  // namespace

// A new chart's faces are Arial: its Font page shows in Name the face the
// chart is drawn in (Arial itself where the system has it), for every
// kind; switching kinds and sizes keeps Arial in the chart, a face chosen
// in Name is kept.
TEST_F(ChartSheetFixture, TheFontPageShowsTheFaceTheChartIsDrawnIn) {
  const std::string drawn = gdi::substituteFace(kChartFace);
  ASSERT_FALSE(drawn.empty());
  FontTable& fonts = doc.output().m_FontTable;
  fonts.clear();
  const std::string other = drawn == "Courier New" ? "Verdana" : "Courier New";
  fonts.append({other.c_str()});
  fonts.append({drawn.c_str()});
  NewChart chart(doc);
  using F = CChartFontPage;
  host->onSheet("Chart", [&](PropertySheet& sheet) {
    auto& s = static_cast<CChartSheet&>(sheet);
    Dialog& font = open(s, 953);
    for (int kind : {F::kIdcTitleKind, F::kIdcLegendKind, F::kIdcAxisKind, F::kIdcLabelKind}) {
      EXPECT_TRUE(font.userClick(kind));
      EXPECT_EQ(selected(font, F::kIdcName), drawn) << kind;
    }
    EXPECT_TRUE(font.userSelect(F::kIdcSize, font.findStringExact(F::kIdcSize, -1, "Large")));
    EXPECT_TRUE(font.userClick(F::kIdcAxisKind));
    EXPECT_TRUE(font.userSelect(F::kIdcName, font.findStringExact(F::kIdcName, -1, other)));
    EXPECT_TRUE(font.userClick(F::kIdcTitleKind));
    const CChartData& m = s.model();
    EXPECT_EQ(m.m_dataLabelSize, 4);
    EXPECT_EQ(m.m_dataLabelFace, kChartFace);
    EXPECT_EQ(m.m_titleFace, kChartFace);
    EXPECT_EQ(m.m_legendFace, kChartFace);
    EXPECT_EQ(m.m_axisTitleFace, other);
    s.userCancel();
  });
  chart.sheet.doModal();
  fonts.clear();
}

// Dragging a field from Fields (shown by the test) onto Selected Fields
// on the Qt back end: 3 pixels start no drag, 4 do; a release over
// anything but a field list drops nothing; the mouse goes back to the
// widget that held it.
TEST_F(ChartSheetFixture, AFieldDraggedOntoSelectedFieldsIsAdded) {
  host.reset();  // the Qt back end
  NewChart chart(doc);
  CChartSheet& sheet = chart.sheet;
  test::whenModalShows([&](QWidget* window) {
    ASSERT_TRUE(sheet.userSelectPage(2));
    Dialog& data = *sheet.page(2);
    data.show(CDataPage::kIdcFields);
    QApplication::processEvents();
    auto* fields = qobject_cast<QListWidget*>(controlWidget(data, CDataPage::kIdcFields));
    auto* selected = qobject_cast<QListWidget*>(controlWidget(data, CDataPage::kIdcSelected));
    ASSERT_TRUE(fields && selected);
    ASSERT_TRUE(fields->isVisible());
    QWidget* from = fields->viewport();
    QWidget* onto = selected->viewport();
    auto lineAt = [&](int line) { return fields->visualItemRect(fields->item(line)).center(); };
    // A press below the last line does nothing.
    fields->resize(fields->width(), 120);
    QTest::mouseClick(from, Qt::LeftButton, {}, QPoint(5, from->height() - 3));
    EXPECT_EQ(data.curSel(CDataPage::kIdcFields), -1);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);

    auto drag = [&](int line, QPoint step, QWidget* target, QPoint at) {
      const QPoint p = lineAt(line);
      QTest::mousePress(from, Qt::LeftButton, {}, p);
      QTest::mouseMove(from, p + step);
      QApplication::processEvents();  // the drag starts once the list is done
      QTest::mouseMove(target, at);
      QTest::mouseRelease(target, Qt::LeftButton, {}, at);
      QApplication::processEvents();
    };
    drag(2, QPoint(3, -3), from, lineAt(2) + QPoint(3, -3));
    EXPECT_EQ(data.curSel(CDataPage::kIdcFields), 2) << "the press selects";
    EXPECT_EQ(data.count(CDataPage::kIdcSelected), 0) << "3 pixels start no drag";
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);

    drag(2, QPoint(4, 0), onto, onto->rect().center());
    EXPECT_EQ(lines(data, CDataPage::kIdcSelected), (std::vector<std::string>{"ORDERS.TAX"}));
    EXPECT_TRUE(sheet.okEnabled());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);

    // Released over the Add button: nothing dropped; a widget that held
    // the mouse gets it back.
    QWidget* add = controlWidget(data, CDataPage::kIdcAdd);
    QWidget holder(window);
    const QPoint p = lineAt(1);
    QTest::mousePress(from, Qt::LeftButton, {}, p);
    QTest::mouseMove(from, p + QPoint(0, 4));
    holder.grabMouse();
    QApplication::processEvents();
    EXPECT_NE(QWidget::mouseGrabber(), &holder) << "the drag holds the mouse";
    QTest::mouseMove(add, add->rect().center());
    QTest::mouseRelease(add, Qt::LeftButton, {}, add->rect().center());
    QApplication::processEvents();
    EXPECT_EQ(data.count(CDataPage::kIdcSelected), 1);
    EXPECT_EQ(QWidget::mouseGrabber(), &holder);
    holder.releaseMouse();
    sheet.userCancel();
  });
  sheet.doModal();
}

// On the Qt back end: "..." beside Label Field, PAID chosen in Select
// Field, becomes the label with no message box over the sheet.
TEST_F(ChartSheetFixture, ALogicalLabelFieldIsChosenOnScreen) {
  host.reset();  // the Qt back end
  NewChart chart(doc);
  CChartSheet& sheet = chart.sheet;
  std::string boxText;
  std::string labelAfter = "unset";
  test::whenModalShows([&](QWidget* window) {
    EXPECT_TRUE(sheet.userSelectPage(2));
    Dialog& data = *sheet.page(2);
    EXPECT_TRUE(data.userSelect(CDataPage::kIdcLabel, 1));
    // Each window that comes over the sheet in turn: Select Field, where
    // PAID is chosen, and any message box, whose text is kept.
    QTimer over;
    QObject::connect(&over, &QTimer::timeout, [&] {
      QWidget* top = QApplication::activeModalWidget();
      if (!top || top == window) return;
      if (auto* list = top->findChild<QTreeWidget*>("ctl1241")) {
        const QList<QTreeWidgetItem*> found = list->findItems("PAID", Qt::MatchEndsWith, 0);
        if (found.isEmpty()) return;
        list->setCurrentItem(found[0]);
        if (auto* ok = top->findChild<QPushButton*>("ctl1")) QTest::mouseClick(ok, Qt::LeftButton);
        return;
      }
      for (QLabel* l : top->findChildren<QLabel*>())
        if (l->text().contains("PAID")) boxText = l->text().toStdString();
      if (auto* ok = top->findChild<QPushButton*>("ctl1")) QTest::mouseClick(ok, Qt::LeftButton);
      else top->close();
    });
    over.start(30);
    QTest::mouseClick(controlWidget(data, CDataPage::kIdcLabelPick), Qt::LeftButton);
    over.stop();
    labelAfter = selected(data, CDataPage::kIdcLabel);
    sheet.userCancel();
  });
  sheet.doModal();
  EXPECT_EQ(boxText, "");
  EXPECT_EQ(labelAfter, "  PAID");
}
