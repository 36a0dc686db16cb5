// Commands of the main window that open their dialogs and tools, in both
// programs: Insert > Chart and its button arm the chart tool and a drag
// places a chart in the palette Options > Chart Settings chose; Insert >
// Text File attaches a text file, named in any case; the Xbase key
// expression editor offers Index Keys...; the object menu opens an
// embedded object; and every command of the menus and the toolbar is
// usable in some state.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <filesystem>
#include <map>
#include <set>

#include "app/format_bar.h"
#include "app/recent_file_list.h"
#include "app/status_bar.h"
#include "charts/kes_chart.h"
#include "composite/composite.h"
#include "dialogs/calc/expression_editor.h"
#include "dialogs/calc/text_file_dialog.h"
#include "dialogs/charts/chart_data_page.h"
#include "dialogs/charts/chart_font_page.h"
#include "dialogs/fields/link_key_fields.h"
#include "dialogs/report/new_report_flow.h"
#include "layout/band_view.h"
#include "model/layout_item.h"
#include "platform/commands/popup_menu.h"
#include "samples/writers/index_files.h"
#include "tests/app/program_frame.h"
#include "tests/support/recording_program.h"

using namespace kes;
using kes::test::ProgramFrame;

namespace {

constexpr uint32_t kIcInsertChart = 30470, kIcChartSettings = 32025, kIcTextFile = 30430, kIcEscape = 20045;
constexpr uint32_t kIcInsertObject = 57856, kIcObjectOpen = 57872, kIcSaveAs = 30020;
constexpr int kIcChartDataPage = 939, kIcSelectFieldList = 1241;

const char* programName(Edition e) { return e == Edition::Sql ? "ksq" : "kxb"; }

// The sample orders with a summary of three lines under the record line.
std::string chartedScript(Edition e) {
  return test::sampleOrdersScript(e, "[Record]\nCharField=ORDNO,F,0\n[Summary]\nTextField=\"Total\",F,0\n[Summary]\n"
                                     "[Summary]\n");
}

// The layout's first line of a band kind (-1: none).
int firstLineOf(CKesDoc& doc, uint8_t kind) {
  for (int i = 0; i <= doc.lastBandLine(); ++i)
    if (doc.bandLine(i).kind == kind) return i;
  return -1;
}

// The chart editor adds TOTAL as the chart's series and says OK; the
// palette its Font page shows is kept in *palette (when given).
void answerChartEditor(ProgramFrame& p, int* palette = nullptr) {
  p.host.onSheet("Chart", [&p, palette](PropertySheet& s) {
    for (int i = 0; i < s.pageCount(); ++i)
      if (s.page(i)->dialogTemplate().number == kIcChartDataPage) {
        s.userSelectPage(i);
        p.host.onDialog("#10099", [](Dialog& d) {
          int row = d.rowCount(kIcSelectFieldList) - 1;
          while (row >= 0 && toUpperAscii(d.rowText(kIcSelectFieldList, row, 0).substr(2)) != "TOTAL") --row;
          if (row >= 0) d.userSelectRow(kIcSelectFieldList, row);
          d.userClick(row >= 0 ? kIdOk : kIdCancel);
        });
        s.page(i)->userClick(CDataPage::kIdcAdd);
      }
    for (int i = 0; i < s.pageCount(); ++i)
      if (auto* font = dynamic_cast<CChartFontPage*>(s.page(i))) {
        s.userSelectPage(i);
        if (palette) *palette = font->curSel(CChartFontPage::kIdcPalette);
      }
    s.userOk();
  });
}

// Drags the armed chart tool over the layout from a point a little below
// the top of a band line; the point the drag began, in layout terms.
QPoint dragChart(ProgramFrame& p, int line, QSize size) {
  CKesDoc& doc = p.doc();
  const BandLine& b = doc.bandLine(line);
  const QPoint from(doc.ColumnsToPixels(2) - doc.m_cursor.scrollX, b.bottom - b.pixelHeight + 2 - doc.m_cursor.scrollY);
  const QPoint to = from + QPoint(size.width(), size.height());
  CKesView* view = p.frame()->layoutView();
  QTest::mousePress(view, Qt::LeftButton, {}, from);
  QTest::mouseMove(view, (from + to) / 2);
  QTest::mouseMove(view, to);
  QTest::mouseRelease(view, Qt::LeftButton, {}, to);
  return from + QPoint(doc.m_cursor.scrollX, doc.m_cursor.scrollY);
}

}  // namespace

// Options > Chart Settings opens Chart Defaults and keeps the palette
// chosen; Insert > Chart (or its button) arms the chart tool, Escape
// disarms it, and a drag over the summary places a chart of TOTAL in that
// palette once its editor says OK.
TEST(FrameInsertCommands, ChartSettingsAndTheChartToolPlaceAChart) {
  ASSERT_TRUE(test::sampleDatabase());
  for (Edition e : {Edition::Sql, Edition::Xbase}) {
    SCOPED_TRACE(programName(e));
    ProgramFrame p(e, {}, chartedScript(e));
    ASSERT_TRUE(p.started);
    ASSERT_TRUE(p.doc().m_bReportLoaded);
    p.frame()->show();
    CKesDoc& doc = p.doc();

    int defaultsShown = 0;
    p.host.onSheet("Chart Defaults", [&](PropertySheet& s) {
      ++defaultsShown;
      Dialog& font = *s.page(0);
      font.userSelect(CChartFontPage::kIdcPalette, font.findStringExact(CChartFontPage::kIdcPalette, -1, "Shades of blue"));
      s.userOk();
    });
    ASSERT_TRUE(p.choose(kIcChartSettings));
    EXPECT_EQ(defaultsShown, 1);
    EXPECT_EQ(profileString(libraryManager().iniPath(), "Defaults", "ChartPalette", ""), "7");

    // The button arms the tool as the menu does; Escape disarms it.
    QWidget* button = p.toolButton(kIcInsertChart);
    ASSERT_NE(button, nullptr);
    p.frame()->OnIdleUpdate();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(doc.m_toolMode, uint32_t(CKesDoc::kToolChart));
    p.frame()->router().send(kIcEscape);
    EXPECT_EQ(doc.m_toolMode, 0u);
    ASSERT_TRUE(p.choose(kIcInsertChart));
    EXPECT_EQ(doc.m_toolMode, uint32_t(CKesDoc::kToolChart));
    EXPECT_EQ(p.frame()->statusBar()->paneText(0), "Outline area for chart.  Release button when done.");

    int paletteShown = -1;
    answerChartEditor(p, &paletteShown);
    const int summary = firstLineOf(doc, kBandSummary);
    ASSERT_GE(summary, 0);
    const QPoint from = dragChart(p, summary, QSize(200, 100));
    EXPECT_EQ(doc.m_toolMode, 0u);
    ASSERT_EQ(doc.m_charts.size(), 1u) << testing::PrintToString(p.messages());
    const ChartEntry& chart = *doc.m_charts[0];
    EXPECT_EQ(chart.bandLine, summary);
    EXPECT_EQ(chart.left, from.x());
    EXPECT_EQ(paletteShown, 7);
    int palette = -1;
    chart.chart->GetPalette(&palette);
    EXPECT_EQ(palette, 7);
    int value = -1;
    ASSERT_EQ(chart.chart->SeriesCount(), 1);
    chart.chart->GetSeriesFields(0, nullptr, &value, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    FieldRecord* total = doc.composite()->FieldByIndex(uint32_t(value));
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(toUpperAscii(total->name), "TOTAL");
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(p.host.problems().empty()) << testing::PrintToString(p.host.problems());
  }
}

// A chart placed in the window keeps its place through Save As, Close and
// Open, in both programs: the same rectangle over the same band line, as
// far above the line's bottom as it was, so it covers no other line.
TEST(FrameInsertCommands, AChartKeepsItsPlaceThroughSaveAndOpen) {
  constexpr uint32_t kIcClose = 30000, kIcOpen = 32001;
  ASSERT_TRUE(test::sampleDatabase());
  for (Edition e : {Edition::Sql, Edition::Xbase}) {
    SCOPED_TRACE(programName(e));
    ProgramFrame p(e, {}, chartedScript(e));
    ASSERT_TRUE(p.started);
    CKesDoc& doc = p.doc();
    const int summary = firstLineOf(doc, kBandSummary);
    ASSERT_GE(summary, 0);
    answerChartEditor(p);
    ASSERT_TRUE(p.choose(kIcInsertChart));
    dragChart(p, summary + 1, QSize(240, 60));
    ASSERT_EQ(doc.m_charts.size(), 1u) << testing::PrintToString(p.messages());
    auto place = [&doc] {
      const ChartEntry& c = *doc.m_charts.at(0);
      return std::vector<int>{c.bandLine, c.left, c.top, c.right, c.bottom, doc.bandLine(c.bandLine).bottom - c.top};
    };
    const std::vector<int> placed = place();

    const std::string report = test::scratchDir("chart_place") + "/placed." + programName(e);
    p.host.answerFile(report);
    ASSERT_TRUE(p.choose(kIcSaveAs));
    ASSERT_TRUE(p.choose(kIcClose));
    ASSERT_TRUE(doc.m_charts.empty());
    p.host.answerFile(report);
    ASSERT_TRUE(p.choose(kIcOpen));
    ASSERT_EQ(doc.m_charts.size(), 1u) << testing::PrintToString(p.messages());
    EXPECT_EQ(place(), placed) << "band line, left, top, right, bottom, offset above the line's bottom";
    EXPECT_TRUE(p.host.problems().empty()) << testing::PrintToString(p.host.problems());
  }
}

// Insert > Text File is greyed without a report; with one it opens the
// Text File dialog, whose OK attaches the file under the alias made from
// its name.
TEST(FrameInsertCommands, TextFileOpensItsDialog) {
  ASSERT_TRUE(test::sampleDatabase());
  const std::string note = test::scratchDir("frame_text_file") + "/NOTES.TXT";
  test::writeFile(note, "first line\r\nsecond line\r\n");
  for (Edition e : {Edition::Sql, Edition::Xbase}) {
    SCOPED_TRACE(programName(e));
    {
      ProgramFrame empty(e);
      ASSERT_TRUE(empty.started);
      EXPECT_FALSE(empty.choose(kIcTextFile));
    }
    ProgramFrame p(e, {}, chartedScript(e));
    ASSERT_TRUE(p.started);
    int shown = 0;
    p.host.onDialog("DTextFile", [&](Dialog& d) {
      ++shown;
      d.userType(kIdTextFilePath, note);
      d.userClick(kIdOk);
    });
    ASSERT_TRUE(p.choose(kIcTextFile));
    EXPECT_EQ(shown, 1);
    TextFileSettings attached;
    p.doc().composite()->GetTextFileSettings(attached);
    EXPECT_EQ(attached.path, note);
    EXPECT_EQ(attached.alias, "NOTES");
    EXPECT_TRUE(p.host.problems().empty()) << testing::PrintToString(p.host.problems());
  }
}

// A text file's name typed without its extension finds the file whatever
// the case of its name, as a name of the desktop it came from would; OK
// brings the format bar back to the object selected.
TEST(FrameInsertCommands, TextFileFindsANameWithoutItsExtensionInAnyCase) {
  ASSERT_TRUE(test::sampleDatabase());
  const std::string dir = test::scratchDir("frame_text_case");
  const struct {
    const char* file;
    const char* typed;
  } cases[] = {{"NOTES.TXT", "NOTES"}, {"notes.txt", "notes"}, {"Memo.Txt", "memo"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.file);
    const std::string folder = dir + "/" + k.typed;
    std::filesystem::create_directories(folder);
    test::writeFile(folder + "/" + k.file, "first line\r\n");
    ProgramFrame p(Edition::Xbase, {}, chartedScript(Edition::Xbase));
    ASSERT_TRUE(p.started);
    p.frame()->show();
    CKesDoc& doc = p.doc();
    LayoutItem* total = nullptr;
    for (LayoutItem* i = doc.composite()->readingHead(); i; i = i->nextInReading)
      if (i->isText() && static_cast<TextItem*>(i)->text == "Total") total = i;
    ASSERT_NE(total, nullptr);
    CKesView* view = p.frame()->layoutView();
    QTest::mouseClick(view, Qt::LeftButton, {},
                      QPoint((total->left + total->right) / 2 - doc.m_cursor.scrollX,
                             (total->top + total->bottom) / 2 - doc.m_cursor.scrollY));
    ASSERT_EQ(doc.m_selection.total, 1);
    FormatBarController& bar = *p.frame()->formatBar();
    bar.UpdateState();
    const int bold = bar.state(20202).check;
    bar.state(20202).check = !bold;
    p.host.onDialog("DTextFile", [&](Dialog& d) {
      d.userType(kIdTextFilePath, folder + "/" + k.typed);
      d.userClick(kIdOk);
      if (!d.isEnded()) d.userClick(kIdCancel);
    });
    ASSERT_TRUE(p.choose(kIcTextFile));
    TextFileSettings attached;
    doc.composite()->GetTextFileSettings(attached);
    EXPECT_EQ(attached.path, folder + "/" + k.file) << testing::PrintToString(p.messages());
    EXPECT_EQ(bar.state(20202).check, bold);
  }
}

// The key expression of a linked table in the Xbase program: its editor
// shows Index Keys... (where Calculations... would stand), which puts the
// chosen index's key at the caret. No other editor shows it.
TEST(FrameInsertCommands, TheXbaseKeyEditorOffersIndexKeys) {
  ASSERT_TRUE(test::sampleDatabase());
  const std::string dir = test::scratchDir("frame_index_keys");
  ixw::NdxSpec ndx;
  ndx.expression = "UPPER(NOTES)";
  test::writeFile(dir + "/NOTES.NDX", ixw::ndxFile({}, ndx));
  using E = ExpressionEditorDialog;
  struct Case {
    Edition edition;
    int kind;
    bool offered;
  } cases[] = {{Edition::Xbase, kEditIndexExpression, true},
               {Edition::Xbase, kEditCalculation, false},
               {Edition::Sql, kEditIndexExpression, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(programName(c.edition)) + " kind " + std::to_string(c.kind));
    ProgramFrame p(c.edition, {}, chartedScript(c.edition));
    ASSERT_TRUE(p.started);
    CKesDoc& doc = p.doc();
    bool shown = false, calculationsShown = true, clicked = false;
    std::string expression;
    p.host.answerFile(dir + "/NOTES.NDX");
    p.host.onDialog("#10097", [&](Dialog& d) {
      shown = d.isVisible(E::kIdIndexKeys) && d.isEnabled(E::kIdIndexKeys);
      calculationsShown = d.isVisible(E::kIdCalculations);
      clicked = d.userClick(E::kIdIndexKeys);
      expression = d.text(E::kIdExpression);
      d.userClick(kIdCancel);
    });
    if (c.kind == kEditIndexExpression && c.edition == Edition::Xbase) {
      // The Xbase edition edits a linked table's key here.
      const std::string table = dir + "/LINKED.DBF";
      std::filesystem::copy_file(test::sampleOrdersTable(), table, std::filesystem::copy_options::overwrite_existing);
      EXPECT_FALSE(EditLinkKeyExpression(p.frame(), doc, {table, dir + "/LINKED.NDX", -1}));
    } else {
      std::string condition;
      doc.m_pszConditionText = &condition;
      doc.m_reportDialogs.expressionEditor(doc, c.kind);
      doc.m_pszConditionText = nullptr;
    }
    EXPECT_EQ(shown, c.offered);
    EXPECT_EQ(clicked, c.offered);
    EXPECT_EQ(calculationsShown, !c.offered);
    if (c.offered) EXPECT_EQ(expression, "UPPER(NOTES)");
  }
}

// The object menu's Open opens the selected embedded object in the
// desktop's program, as a double click does.
TEST(FrameInsertCommands, TheObjectMenuOpensAnObject) {
  ASSERT_TRUE(test::sampleDatabase());
  const std::string dir = test::scratchDir("frame_object_open");
  const std::string bin = dir + "/bin";
  std::filesystem::create_directories(bin);
  test::writeFile(bin + "/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + dir + "/opened'\n");
  chmod((bin + "/xdg-open").c_str(), 0755);
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", QByteArray::fromStdString(bin) + ":" + path);
  QImage green(30, 20, QImage::Format_RGB32);
  green.fill(Qt::green);
  ASSERT_TRUE(green.save(QString::fromStdString(dir + "/green.png")));

  ProgramFrame p(Edition::Xbase, {}, chartedScript(Edition::Xbase));
  ASSERT_TRUE(p.started);
  p.frame()->show();
  p.host.onDialog("DInsertObject", [&](Dialog& d) {
    d.userType(101, dir + "/green.png");
    d.userClick(kIdOk);
  });
  ASSERT_TRUE(p.choose(kIcInsertObject));
  ASSERT_EQ(p.doc().m_clientItems.size(), 1u);
  const CKesDocView::Rect r = p.doc().ToScrolledRect(&p.doc().m_clientItems[0]->item);
  bool offered = false;
  const PopupMenuPicker before = setPopupMenuPicker([&](const std::vector<PopupMenuItem>& items, QPoint) -> uint32_t {
    for (const PopupMenuItem& i : items)
      if (i.id == kIcObjectOpen) offered = i.enabled;
    return kIcObjectOpen;
  });
  QTest::mouseClick(p.frame()->layoutView(), Qt::RightButton, {}, QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  setPopupMenuPicker(before);
  EXPECT_TRUE(offered);
  EXPECT_TRUE(QTest::qWaitFor([&] { return test::fileExists(dir + "/opened"); }, test::kHangBoundMs));
  qputenv("PATH", path);
}

namespace {

// The commands of the menu bar and the toolbar, and those usable now.
struct CommandStates {
  std::set<uint32_t> all, usable;
  void take(ProgramFrame& p) {
    p.openMenus();
    p.frame()->OnIdleUpdate();
    std::vector<QAction*> actions;
    for (QMenu* m : p.frame()->menuBar()->findChildren<QMenu*>())
      for (QAction* a : m->actions()) actions.push_back(a);
    for (QAction* a : p.frame()->mainToolBar()->actions()) actions.push_back(a);
    for (QAction* a : actions)
      if (const uint32_t id = actionCommand(a); id && !a->menu()) {
        all.insert(id);
        if (a->isEnabled()) usable.insert(id);
      }
  }
};

}  // namespace

// A person meets every command of the menus and the toolbar usable in
// some state of the program: without a report, with one, with objects
// selected, after an edit and its undo, with a picture on the clipboard,
// with band lines selected and after a save (Send, with a recording mail
// program on the PATH). (The Calculations menu is left to its own tests.)
TEST(FrameInsertCommands, EveryCommandIsUsableInSomeState) {
  ASSERT_TRUE(test::sampleDatabase());
  const std::set<uint32_t> calculations{30700, 30710, 30720, 30730, 30740, 32808};
  test::RecordingProgram mailProgram("xdg-email", 0);
  for (Edition e : {Edition::Sql, Edition::Xbase}) {
    SCOPED_TRACE(programName(e));
    CommandStates states;
    {
      ProgramFrame empty(e);
      ASSERT_TRUE(empty.started);
      states.take(empty);
    }
    std::string body = "[PageHeader]\nTextField=\"Orders\",F,0\nTextField=\"by date\",F,2\n[Record]\n"
                       "CharField=ORDNO,F,0\nNumField=TOTAL,F,2,0,,9,2,0\n[Summary]\nTextField=\"End\",F,0\n";
    ProgramFrame p(e, {}, test::sampleOrdersScript(e, body));
    ASSERT_TRUE(p.started);
    ASSERT_TRUE(p.doc().m_bReportLoaded);
    p.frame()->show();
    CKesDoc& doc = p.doc();
    states.take(p);
    std::vector<LayoutItem*> items;
    for (LayoutItem* i = doc.composite()->readingHead(); i; i = i->nextInReading) items.push_back(i);
    ASSERT_GE(items.size(), 4u);
    for (LayoutItem* i : items) doc.SetItemSelected(i, true);
    states.take(p);
    for (LayoutItem* i : items) doc.SetItemSelected(i, false);
    doc.SetItemSelected(items[0], true);  // the two texts of one line
    doc.SetItemSelected(items[1], true);
    states.take(p);
    doc.SetItemSelected(items[1], false);
    ASSERT_TRUE(p.choose(30120));  // Copy
    states.take(p);
    ASSERT_TRUE(p.choose(30140));  // Clear
    states.take(p);
    ASSERT_TRUE(p.choose(30100));  // Undo
    states.take(p);
    QApplication::clipboard()->setImage(QImage(8, 8, QImage::Format_RGB32));
    states.take(p);
    ASSERT_NE(p.frame()->bandPane(), nullptr);
    p.frame()->bandPane()->SelectLine(0, true);
    states.take(p);
    p.frame()->bandPane()->SelectLine(0, false);
    p.host.answerFile(test::scratchDir("frame_every") + (e == Edition::Sql ? "/every.ksq" : "/every.kxb"));
    ASSERT_TRUE(p.choose(kIcSaveAs));
    states.take(p);
    std::set<uint32_t> never;
    for (uint32_t id : states.all)
      if (!states.usable.count(id) && !calculations.count(id)) never.insert(id);
    const std::set<uint32_t> greyed;
    EXPECT_EQ(never, greyed) << testing::PrintToString(p.messages());
    EXPECT_TRUE(p.host.problems().empty()) << testing::PrintToString(p.host.problems());
  }
}

// The Insert Field window left open over File > Close lists nothing of
// the report that went (no row that Insert would refuse), and once a
// report is open again it lists that report's fields and places the one
// chosen.
TEST(FrameInsertCommands, TheInsertFieldWindowFollowsTheReportThatIsOpen) {
  constexpr uint32_t kIcInsertField = 30400, kIcClose = 30000, kIcOpen = 32001;
  ASSERT_TRUE(test::sampleDatabase());
  ProgramFrame p(Edition::Xbase, {}, test::sampleOrdersScript(Edition::Xbase, "[Record]\nCharField=ORDNO,F,0\n"));
  ASSERT_TRUE(p.started);
  ASSERT_TRUE(p.doc().m_bReportLoaded);
  const std::string report = test::scratchDir("insert_field_window") + "/orders.kxb";
  p.host.answerFile(report);
  ASSERT_TRUE(p.choose(kIcSaveAs));
  ASSERT_TRUE(p.choose(kIcInsertField));
  Dialog* w = p.host.modeless("#10090");
  ASSERT_NE(w, nullptr);
  auto rows = [w] {
    std::vector<std::string> names;
    for (int r = 0; r < w->rowCount(kIcSelectFieldList); ++r) names.push_back(w->rowText(kIcSelectFieldList, r, 0).substr(2));
    return names;
  };
  const std::vector<std::string> listed = rows();
  ASSERT_FALSE(listed.empty());

  ASSERT_TRUE(p.choose(kIcClose));
  ASSERT_FALSE(p.doc().m_bReportLoaded);
  ASSERT_TRUE(w->isOpen());
  EXPECT_TRUE(rows().empty()) << testing::PrintToString(rows());

  p.host.answerFile(report);
  ASSERT_TRUE(p.choose(kIcOpen));
  ASSERT_TRUE(p.doc().m_bReportLoaded);
  EXPECT_EQ(rows(), listed);
  const auto names = rows();
  const int row = int(std::find(names.begin(), names.end(), "CUSTNO") - names.begin());
  ASSERT_LT(row, int(names.size()));
  ASSERT_TRUE(w->userSelectRow(kIcSelectFieldList, row));
  ASSERT_TRUE(w->userClick(kIdOk));
  bool placed = false;
  for (LayoutItem* i = p.doc().composite()->readingHead(); i; i = i->nextInReading)
    placed = placed || ((i->itemFlags & kItemField) && static_cast<FieldRecord*>(i)->name == "CUSTNO");
  EXPECT_TRUE(placed);

  // Closed unsaved, then a new report made from a script: its own
  // calculation is listed.
  p.host.answer(kIdNo);
  ASSERT_TRUE(p.choose(kIcClose));
  EXPECT_TRUE(rows().empty());
  const std::string script = test::sampleOrdersScript(
      Edition::Xbase, "[Record]\nCharField=ORDNO,F,0\nCalcNum=Twice,F,1.5,0,,8,2,0,\"TOTAL*2\"\n");
  std::string master;
  ASSERT_TRUE(GetScriptMasterTable(p.doc(), script, master));
  p.doc().m_newReportMode = 10;
  ASSERT_EQ(NewReportFlow(p.doc(), master, false, false, false), 1);
  const auto made = rows();
  EXPECT_NE(std::find(made.begin(), made.end(), "Twice"), made.end()) << testing::PrintToString(made);
  ASSERT_EQ(p.host.messages().size(), 1u) << testing::PrintToString(p.messages());  // the Save question
  p.doc().dialogs().DropInsertFieldWindow();
}
