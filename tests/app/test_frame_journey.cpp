// A grouped report with totals made from nothing, as a person makes it in
// each program's main window (offscreen, the real Qt windows): File > New
// with Ctrl+N, Blank Report, the sample orders as the master table (the
// Xbase program's file dialog; the SQL program's data source and table
// lists); ORDNO, CUSTNO and TOTAL put on the record line from the Insert
// Field window; Sort Order and Group Order on SHIPPED; a group footer and
// a summary line made with Create Band Line (Ctrl+F11), a text typed on
// each and the sums and counts of TOTAL of the Total Fields list put
// there; "Page" and the page number in the page footer; a numeric
// parameter asked for at run time (Calculations > Parameter Field) that
// the record selection compares TOTAL with (Database > Filter, in the
// Xbase program Query); a bar chart of the sums per status drawn over
// the summary with Insert > Chart; Save As, Close, Open (Ctrl+O) and Print
// (Ctrl+P) to the PDF printer, the parameter's value typed when the run
// asks for it. The PDF's records, figures and chart labels are checked
// against sqlite3's count and GROUP BY of the same condition over the
// same rows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/start_dialog.h"
#include "dialogs/fields/band_line_dialogs.h"
#include "model/band_line.h"
#include "model/layout_item.h"
#include "tests/app/program_frame.h"
#include "tests/app/user_steps.h"
#include "tests/support/sqlite_rows.h"

using namespace kes;
using namespace kes::test;

namespace {

constexpr uint32_t kCmdSortOrder = 30620, kCmdGroupOrder = 30630, kCmdTotalFields = 30710, kCmdParameters = 32808,
                   kCmdSelection = 30640;
constexpr uint32_t kJourneySaveAs = 30020, kJourneyClose = 30000, kCmdInsertChart = 30470;
constexpr int kIdFieldList = 1241, kIdSourceList = 200, kIdFieldButton = 1027, kIdReset = 224, kIdNewTotal = 202;
constexpr int kIdCountRadio = 60, kIdNewParameter = 1033, kIdParameterName = 1268, kIdParameterType = 1186,
              kIdParameterDefault = 1015;
constexpr int kIdConditionField = 1259, kIdOperator = 204, kIdComparedToField = 1284;
constexpr int kIdChartAdd = 1079, kIdChartLabel = 1065, kIdChartTitle = 1042, kIdChartCategory = 1045,
              kIdChartValue = 1046;
constexpr int kIdEntry = 1015, kIdEntryAccept = 1280, kIdEntryParameters = 1241;
// The value the run is asked for, and the same condition for sqlite3.
constexpr const char* kMinTotal = "500";
const std::string kWhere = " where total >= 500";

const char* journeyProgram(Edition e) { return e == Edition::Sql ? "ksq" : "kxb"; }

// A list box's row of that text made current by a click; true once it is.
bool clickListRow(QWidget& window, int id, const QString& text) {
  auto* list = control<QListWidget>(window, id);
  const QList<QListWidgetItem*> found = list ? list->findItems(text, Qt::MatchExactly) : QList<QListWidgetItem*>();
  if (found.isEmpty()) return false;
  if (list->currentItem() == found[0]) return true;
  list->scrollToItem(found[0]);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
  return false;
}

struct Journey {
  Edition edition;
  ProgramFrame p;
  CKesView* view;
  QMenuBar* bar;
  std::string dir = scratchDir("journey");

  explicit Journey(Edition e)
      : edition(e), p(e, {}, {}, true), view(p.frame()->layoutView()), bar(p.frame()->menuBar()) {}
  CKesDoc& doc() { return p.doc(); }
  // The sample's names as the program lists them: the SQL source's are
  // lower case.
  QString name(const char* upper) const { return edition == Edition::Sql ? QString(upper).toLower() : upper; }

  // The middle of the first band line of a kind, inches across.
  QPoint onLine(uint8_t kind, double inches) {
    for (int i = 0; i <= doc().lastBandLine(); ++i)
      if (doc().bandLine(i).kind == kind) {
        const BandLine& b = doc().bandLine(i);
        return {int(inches * doc().m_pixelsPerInchX) - doc().m_cursor.scrollX,
                b.bottom - b.pixelHeight / 2 - doc().m_cursor.scrollY};
      }
    ADD_FAILURE() << "no band line of kind " << int(kind);
    return {};
  }
  // A click on the layout, which (as the window system does) makes the
  // main window the active one again after the Insert Field window.
  void clickAt(QPoint at) {
    if (QApplication::activeWindow() != view->window()) {
      view->activateWindow();
      EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == view->window(); }));
    }
    QTest::mouseClick(view, Qt::LeftButton, {}, at);
  }
  // Keys go where the application sends them: the widget with the focus.
  QWidget* keyTarget() const {
    QWidget* w = QApplication::focusWidget();
    return w ? w : view;
  }
  // A text typed at a point of the layout, ended by Enter.
  void typeText(QPoint at, const char* text) {
    clickAt(at);
    for (const char* c = text; *c; ++c) QTest::keyClick(keyTarget(), *c);
    QTest::keyClick(keyTarget(), Qt::Key_Return);
  }
  // A field put at a point of the layout: a click there, Insert, the
  // field's row and Insert in the Insert Field window. The row's mark
  // before ("* " when the field is in use).
  std::string placeField(QPoint at, const QString& field) {
    clickAt(at);
    QTest::keyClick(view, Qt::Key_Insert);
    QWidget* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle() == "Insert Field") window = w;
    if (!window) {
      ADD_FAILURE() << "no Insert Field window";
      return {};
    }
    QString mark;
    EXPECT_TRUE(waitUntil([&] { return clickFieldRow(*window, kIdFieldList, field, &mark); })) << field.toStdString();
    EXPECT_TRUE(click(*window, kIdOk));
    return mark.toStdString();
  }
  // New lines of a band made with Create Band Line (Ctrl+F11): Select
  // Band, its button, and for a group footer the group's entry below
  // "Page" in the list; more than one typed in the count.
  void createBandLine(int button, bool groupFooter, int lines = 1) {
    UserSteps steps;
    steps.add("Create Band", [&](QWidget& w) {
      if (!click(w, BandChoiceDialog::kIdSelectBand) || !click(w, button)) return false;
      if (lines != 1) {
        auto* count = control<QLineEdit>(w, BandChoiceDialog::kIdCount);
        if (!count) return false;
        QTest::keyClick(count, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(count, QString::number(lines));
      }
      if (groupFooter) {
        auto* list = control<QComboBox>(w, BandChoiceDialog::kIdBandList);
        if (!list) return false;
        QTest::keyClick(list, Qt::Key_Down);
        EXPECT_EQ(list->currentText(), name("SHIPPED"));
      }
      return post(w, kIdOk);
    });
    pressKey(view, steps, Qt::Key_F11, Qt::ControlModifier);
  }
};

// The lines of each page of a PDF (blanks collapsed).
std::vector<std::vector<std::string>> pdfPages(const std::string& pdf) {
  const std::string text = pdf + ".txt";
  if (std::system(("pdftotext -layout '" + pdf + "' '" + text + "'").c_str()) != 0) return {};
  std::vector<std::vector<std::string>> pages;
  const std::string all = readFile(text);
  for (size_t from = 0; from < all.size();) {
    size_t feed = all.find('\f', from);
    if (feed == std::string::npos) feed = all.size();
    pages.push_back(wordsByLine(all.substr(from, feed - from)));
    from = feed + 1;
  }
  return pages;
}

class FrameJourney : public ::testing::TestWithParam<Edition> {};

}  // namespace

TEST_P(FrameJourney, AGroupedReportIsMadeSavedOpenedAgainAndPrinted) {
  ASSERT_TRUE(sampleDatabase());
  Journey j(GetParam());
  ASSERT_TRUE(j.p.started);
  const bool sql = GetParam() == Edition::Sql;

  // File > New by its key: Blank Report, then the sample orders.
  UserSteps start;
  start.add("New", [](QWidget& w) { return post(w, StartDialog::kIdBlank); });
  if (sql) {
    start.add("Data Source Connections",
              [](QWidget& w) { return clickListRow(w, kIdSourceList, "KesSamples") && post(w, kIdOk); });
    start.add("Master Table", [](QWidget& w) { return clickListRow(w, kIdSourceList, "orders") && post(w, kIdOk); });
  } else {
    start.add("Master Table", typeFileName(sampleOrdersTable()));
  }
  pressKey(j.view, start, Qt::Key_N, Qt::ControlModifier);
  ASSERT_EQ(j.p.frame()->windowTitle().contains("Untitled"), true) << j.p.frame()->windowTitle().toStdString();

  // The record line: ORDNO, CUSTNO and TOTAL; none of them in use before.
  const struct {
    const char* field;
    double inches;
  } columns[] = {{"ORDNO", 0.2}, {"CUSTNO", 1.5}, {"TOTAL", 3.0}};
  for (const auto& c : columns)
    EXPECT_EQ(j.placeField(j.onLine(kBandRecord, c.inches), j.name(c.field)), "  ") << c.field;

  // Sort Order on SHIPPED; Group Order reset and grouped by it.
  UserSteps sort;
  sort.add("Sort Order", [](QWidget& w) { return post(w, kIdFieldButton); });
  sort.add("Select Sort Field", pickField(j.name("SHIPPED")));
  sort.add("Sort Order", [](QWidget& w) { return post(w, kIdOk); });
  chooseMenu(j.bar, sort, "&Database", kCmdSortOrder);
  UserSteps group;
  group.add("Group Order", [](QWidget& w) { return click(w, kIdReset) && post(w, kIdFieldButton); });
  group.add("Select Group Field", pickField(j.name("SHIPPED")));
  group.add("Group Order", [&](QWidget& w) {
    EXPECT_EQ(rowText(w, 0), j.name("SHIPPED"));
    return post(w, kIdOk);
  });
  chooseMenu(j.bar, group, "&Database", kCmdGroupOrder);

  // A group footer line and a summary line, each with its text.
  j.createBandLine(BandChoiceDialog::kIdFooter, true);
  // The summary: a line for its text and twelve for its chart.
  j.createBandLine(BandChoiceDialog::kIdSummary, false, 13);
  j.typeText(j.onLine(kBandGroupFooter1, 0.2), "Status sum");
  j.typeText(j.onLine(kBandSummary, 0.2), "All orders");

  // The sum of TOTAL that starts again with each status, and the grand
  // sum; the orders of each status and of all, counted.
  UserSteps totals;
  totals.add("Total Fields", [](QWidget& w) { return post(w, kIdNewTotal); });
  addTotalSteps(totals, "ShipSum", j.name("SHIPPED") + " (Group 1)", true, j.name("TOTAL"));
  totals.add("Total Fields", [](QWidget& w) { return post(w, kIdNewTotal); });
  addTotalSteps(totals, "GrandSum", "Grand Total", true, j.name("TOTAL"));
  totals.add("Total Fields", [](QWidget& w) { return post(w, kIdNewTotal); });
  addTotalSteps(totals, "ShipCount", j.name("SHIPPED") + " (Group 1)", true, j.name("TOTAL"), kIdCountRadio);
  totals.add("Total Fields", [](QWidget& w) { return post(w, kIdNewTotal); });
  addTotalSteps(totals, "GrandCount", "Grand Total", true, j.name("TOTAL"), kIdCountRadio);
  totals.add("Total Fields", [](QWidget& w) { return post(w, kIdCancel); });
  chooseMenu(j.bar, totals, "&Calculations", kCmdTotalFields);
  EXPECT_EQ(j.placeField(j.onLine(kBandGroupFooter1, 3.0), "ShipSum"), "  ");
  EXPECT_EQ(j.placeField(j.onLine(kBandSummary, 3.0), "GrandSum"), "  ");
  EXPECT_EQ(j.placeField(j.onLine(kBandGroupFooter1, 4.5), "ShipCount"), "  ");
  EXPECT_EQ(j.placeField(j.onLine(kBandSummary, 4.5), "GrandCount"), "  ");

  // A numeric parameter, 0 by default, asked for at run time.
  UserSteps parameter;
  parameter.add("Parameter Fields", [](QWidget& w) { return post(w, kIdNewParameter); });
  parameter.add("New Parameter Field", [](QWidget& w) {
    auto* edit = sheetPage(w) ? control<QLineEdit>(*sheetPage(w), kIdParameterName) : nullptr;
    if (!edit) return false;
    QTest::keyClicks(edit, "MinTotal");
    return true;
  });
  parameter.add("New Parameter Field", [](QWidget& w) {
    return showPage(w, "Value") && chooseComboEntry(*sheetPage(w), kIdParameterType, "Numeric");
  });
  parameter.add("New Parameter Field", [](QWidget& w) {
    auto* edit = control<QLineEdit>(*sheetPage(w), kIdParameterDefault);
    if (!edit) return false;
    QTest::keyClicks(edit, "0");
    return click(w, kIdOk);
  });
  parameter.add("Parameter Fields", [](QWidget& w) { return click(w, kIdCancel); });
  chooseMenu(j.bar, parameter, "&Calculations", kCmdParameters);

  // The record selection: TOTAL greater than or equal to the parameter.
  const QString conditionWindow = sql ? "Insert Condition" : "Insert Selection Rule";
  UserSteps selection;
  selection.add(conditionWindow, [](QWidget& w) { return post(w, kIdConditionField); });
  selection.add("Select Field Name", pickField(j.name("TOTAL")));
  selection.add(conditionWindow, [](QWidget& w) {
    return chooseComboEntry(w, kIdOperator, "greater than or equal to") && post(w, kIdComparedToField);
  });
  selection.add("Select Field Name", pickField("MinTotal"));
  selection.add(conditionWindow, [](QWidget& w) { return click(w, kIdOk); });
  selection.add(sql ? "Filter" : "Query", [](QWidget& w) { return click(w, kIdOk); });
  chooseMenu(j.bar, selection, "&Database", kCmdSelection);

  // The summary's chart: Insert > Chart, a drag four inches wide and
  // twelve lines high from the summary's second line, then the chart
  // editor: the sum per status added, labelled by SHIPPED, with a title
  // and axis titles.
  UserSteps tool;
  chooseMenu(j.bar, tool, "&Insert", kCmdInsertChart);
  UserSteps chart;
  chart.add("Chart", [](QWidget& w) { return showPage(w, "Data") && post(*sheetPage(w), kIdChartAdd); });
  chart.add("Select Field Name", pickField("ShipSum"));
  chart.add("Chart", [&](QWidget& w) {
    QWidget* page = sheetPage(w);
    return page && chooseComboEntry(*page, kIdChartLabel, "  " + j.name("SHIPPED"));
  });
  chart.add("Chart", [](QWidget& w) {
    if (!showPage(w, "Text")) return false;
    const std::pair<int, const char*> titles[] = {
        {kIdChartTitle, "Totals by status"}, {kIdChartCategory, "Shipped"}, {kIdChartValue, "Total"}};
    for (const auto& [id, text] : titles) {
      auto* edit = control<QLineEdit>(*sheetPage(w), id);
      if (!edit) return false;
      QTest::mouseClick(edit, Qt::LeftButton);
      QTest::keyClicks(edit, text);
    }
    return click(w, kIdOk);
  });
  int chartTop = 0;
  for (int i = 0; i <= j.doc().lastBandLine(); ++i)
    if (j.doc().bandLine(i).kind == kBandSummary && !chartTop) chartTop = j.doc().bandLine(i).bottom + 1;
  const QPoint from(int(0.2 * j.doc().m_pixelsPerInchX) - j.doc().m_cursor.scrollX,
                    chartTop + 2 - j.doc().m_cursor.scrollY);
  const QPoint to = from + QPoint(4 * j.doc().m_pixelsPerInchX, 12 * j.doc().LineHeightPixels() - 4);
  chart.run([&] {
    QTest::mousePress(j.view, Qt::LeftButton, {}, from);
    QTest::mouseMove(j.view, (from + to) / 2);
    QTest::mouseMove(j.view, to);
    QTest::mouseRelease(j.view, Qt::LeftButton, {}, to);
  });
  EXPECT_TRUE(chart.done()) << "still waiting for " << chart.waitingFor().toStdString();
  ASSERT_EQ(j.doc().m_charts.size(), 1u);
  const auto chartPlace = [&j] {
    const ChartEntry& c = *j.doc().m_charts.at(0);
    return std::vector<int>{c.bandLine, c.left, c.top, c.right, c.bottom};
  };
  const std::vector<int> placed = chartPlace();

  // The page number, after its text, in the page footer.
  j.typeText(j.onLine(kBandPageFooter, 0.2), "Page");
  EXPECT_EQ(j.placeField(j.onLine(kBandPageFooter, 1.0), "Page_kes"), "  ");

  // File > Save As starts where the data is: the master table's folder,
  // or (a table of a data source) the current folder.
  const std::string report = j.dir + (sql ? "/grouped.ksq" : "/grouped.kxb");
  std::string shownFolder;
  UserSteps save;
  save.add("Save As", typeFileName(report, &shownFolder));
  chooseMenu(j.bar, save, "&File", kJourneySaveAs);
  ASSERT_TRUE(fileExists(report));
  const std::string masterFolder = sampleOrdersTable().substr(0, sampleOrdersTable().rfind('/'));
  EXPECT_EQ(shownFolder, sql ? QDir::currentPath().toStdString() : masterFolder);

  // Closed, opened again by its key, printed by its key.
  UserSteps none;
  chooseMenu(j.bar, none, "&File", kJourneyClose);
  ASSERT_FALSE(j.p.frame()->windowTitle().contains("grouped")) << j.p.frame()->windowTitle().toStdString();
  UserSteps open;
  open.add("Open Report", typeFileName(report));
  pressKey(j.view, open, Qt::Key_O, Qt::ControlModifier);
  ASSERT_TRUE(j.p.frame()->windowTitle().contains("grouped")) << j.p.frame()->windowTitle().toStdString();
  ASSERT_EQ(j.doc().m_charts.size(), 1u);
  EXPECT_EQ(chartPlace(), placed) << "the chart's band line and edges after opening";
  // Save As of a saved report starts in its folder (here cancelled).
  UserSteps again;
  again.add("Save As", [&](QWidget& w) {
    auto* dialog = qobject_cast<QFileDialog*>(&w);
    auto* buttons = dialog ? dialog->findChild<QDialogButtonBox*>("buttonBox") : nullptr;
    if (!buttons) return false;
    shownFolder = dialog->directory().absolutePath().toStdString();
    QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    return true;
  });
  chooseMenu(j.bar, again, "&File", kJourneySaveAs);
  EXPECT_EQ(shownFolder, j.dir);
  // The run asks for the parameter: 500 typed and accepted shows as
  // typed, then OK.
  const std::string pdf = j.dir + "/grouped.pdf";
  QString shownValue;
  UserSteps print;
  print.add("Print", [](QWidget& w) { return post(w, kIdOk); });
  print.add("Parameter Value Entry Screen", [&](QWidget& w) {
    auto* entry = control<QLineEdit>(w, kIdEntry);
    auto* list = control<QTreeWidget>(w, kIdEntryParameters);
    if (!entry || !list || list->topLevelItemCount() != 1) return false;
    QTest::keyClick(entry, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(entry, kMinTotal);
    if (!click(w, kIdEntryAccept)) return false;
    shownValue = list->topLevelItem(0)->text(1);
    return post(w, kIdOk);
  });
  print.add("Print To File", typeFileName(pdf));
  pressKey(j.view, print, Qt::Key_P, Qt::ControlModifier);
  ASSERT_TRUE(waitUntil([&] { return fileExists(pdf) && j.doc().m_busy == 0; }));
  EXPECT_EQ(shownValue, kMinTotal);

  // Every line printed is a record, a status's sum and count, the grand
  // ones, a page number or the chart's (below the summary's text on the
  // last page): nothing the user did not place.
  const std::vector<std::vector<std::string>> pages = pdfPages(pdf);
  ASSERT_GE(pages.size(), 2u);
  std::vector<std::string> lines, other, chartWords;
  int records = 0;
  bool inChart = false;
  for (const auto& page : pages)
    for (const std::string& line : page) {
      if (inChart) {
        std::istringstream words(line);
        for (std::string w; words >> w;) chartWords.push_back(w);
        continue;
      }
      inChart = &page == &pages.back() && line.rfind("All orders", 0) == 0;
      lines.push_back(line);
      if (std::regex_match(line, std::regex("[0-9]{7} [0-9]+ [0-9.,]+")))
        ++records;
      else if (!std::regex_match(line, std::regex("(Status sum|All orders) [0-9.,]+ [0-9,]+|Page [0-9]+")))
        other.push_back(line);
    }
  EXPECT_TRUE(other.empty()) << testing::PrintToString(other);
  // The selection's records, and each status's sum and count over them.
  const std::string db = odbcSandbox().samplesDb;
  EXPECT_EQ(std::to_string(records), sqliteRows(db, "select count(*) from orders" + kWhere)[0]);
  const std::vector<std::vector<std::string>> groupFigures = sqliteColumns(
      db, "select printf('%.2f', sum(total)), count(*) from orders" + kWhere + " group by shipped order by shipped");
  ASSERT_EQ(groupFigures.size(), 2u);
  EXPECT_EQ(lineFigures(lines, "Status sum ([0-9.,]+) ([0-9,]+)"), groupFigures);
  EXPECT_EQ(lineFigures(lines, "All orders ([0-9.,]+) ([0-9,]+)"),
            sqliteColumns(db, "select printf('%.2f', sum(total)), count(*) from orders" + kWhere));
  // The chart, below the summary's text on the last page: its titles,
  // both statuses and each status's sum as the field prints it, every
  // text whole (not elided, no exponent).
  auto shown = [&](const std::string& w) { return std::count(chartWords.begin(), chartWords.end(), w) > 0; };
  for (const char* w : {"Totals", "status", "Shipped", "Total"})
    EXPECT_TRUE(shown(w)) << w << " in " << testing::PrintToString(chartWords);
  for (const char* w : sql ? std::vector<const char*>{"0", "1"} : std::vector<const char*>{"F", "T"})
    EXPECT_TRUE(shown(w)) << w << " in " << testing::PrintToString(chartWords);
  for (const auto& figures : groupFigures) {
    bool found = false;
    for (std::string w : chartWords) {
      w.erase(std::remove(w.begin(), w.end(), ','), w.end());
      found = found || w == figures[0];
    }
    EXPECT_TRUE(found) << figures[0] << " in " << testing::PrintToString(chartWords);
  }
  for (const std::string& w : chartWords)
    EXPECT_TRUE(w.find("...") == std::string::npos && w.find("\xE2\x80\xA6") == std::string::npos &&
                !std::regex_search(w, std::regex("[0-9][eE][-+]?[0-9]")))
        << w;
  // Each page's footer shows its number; the summary's page has none
  // (Headers/Footers in Summary is off).
  for (size_t i = 0; i < pages.size(); ++i) {
    std::vector<std::vector<std::string>> numbers;
    if (i + 1 < pages.size()) numbers.push_back({std::to_string(i + 1)});
    EXPECT_EQ(lineFigures(pages[i], "Page ([0-9]+)"), numbers) << "page " << i + 1;
  }
}

// The Insert Field window from the keyboard: Insert on the record line
// opens it; a name typed goes to Go To Field and Return places that field;
// the window keeps the keys, so the next name typed and Return place the
// next field after it.
TEST(FrameInsertField, NamesTypedWithReturnPlaceOneFieldAfterAnother) {
  ASSERT_TRUE(sampleDatabase());
  ProgramFrame p(Edition::Xbase, {}, sampleOrdersScript(Edition::Xbase, "[Record]\nCharField=ORDNO,F,0\n"), true);
  ASSERT_TRUE(p.started && p.doc().m_bReportLoaded);
  p.frame()->resize(1000, 700);
  p.frame()->show();
  CKesView* view = p.frame()->layoutView();
  view->activateWindow();
  ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == view->window(); }));
  const BandLine& line = p.doc().bandLine(0);
  QTest::mouseClick(view, Qt::LeftButton, {},
                    QPoint(int(2.0 * p.doc().m_pixelsPerInchX) - p.doc().m_cursor.scrollX,
                           line.bottom - line.pixelHeight / 2 - p.doc().m_cursor.scrollY));
  QTest::keyClick(view, Qt::Key_Insert);
  QWidget* window = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    window = QApplication::activeWindow();
    return window && window->windowTitle() == "Insert Field";
  }));
  auto type = [](const char* keys) {
    for (const char* k = keys; *k; ++k) QTest::keyClick(QApplication::focusWidget(), *k);
  };
  type("CUST");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  type("TOT");
  auto* goTo = control<QLineEdit>(*window, 1268);
  ASSERT_NE(goTo, nullptr);
  EXPECT_EQ(goTo->text().toStdString(), "TOT");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  std::vector<std::string> placed;
  for (LayoutItem* i = p.doc().composite()->readingHead(); i; i = i->nextInReading)
    if (i->itemFlags & kItemField) placed.push_back(static_cast<FieldRecord*>(i)->name);
  EXPECT_EQ(placed, (std::vector<std::string>{"ORDNO", "CUSTNO", "TOTAL"}));
  EXPECT_TRUE(window->isVisible());
  p.doc().dialogs().DropInsertFieldWindow();
}

// File > Print in its window: "All" clicked again changes nothing, and
// Cancel stays Cancel and closes the dialog without marking the report
// changed; the copies changed turn it into Close, which keeps them.
TEST(FramePrintDialog, CancelTurnsIntoCloseOnlyAfterAChange) {
  ASSERT_TRUE(sampleDatabase());
  ProgramFrame p(Edition::Xbase, {}, sampleOrdersScript(Edition::Xbase, "[Record]\nCharField=ORDNO,F,0\n"), true);
  ASSERT_TRUE(p.started && p.doc().m_bReportLoaded);
  p.frame()->show();
  p.doc().SetModifiedFlag(false);
  constexpr int kIdAll = 1056, kIdCopies = 1154;
  std::string cancelText;
  UserSteps unchanged;
  unchanged.add("Print", [&](QWidget& w) {
    if (!click(w, kIdAll)) return false;
    cancelText = control<QPushButton>(w, kIdCancel)->text().toStdString();
    return post(w, kIdCancel);
  });
  chooseMenu(p.frame()->menuBar(), unchanged, "&File", 30030);
  EXPECT_EQ(cancelText, "Cancel");
  EXPECT_FALSE(p.doc().IsModified());

  UserSteps changed;
  changed.add("Print", [&](QWidget& w) {
    auto* copies = control<QLineEdit>(w, kIdCopies);
    if (!copies) return false;
    copies->selectAll();
    QTest::keyClicks(copies, "3");
    cancelText = control<QPushButton>(w, kIdCancel)->text().toStdString();
    return post(w, kIdCancel);
  });
  chooseMenu(p.frame()->menuBar(), changed, "&File", 30030);
  EXPECT_EQ(cancelText, "Clos&e");
  EXPECT_TRUE(p.doc().IsModified());
  EXPECT_EQ(p.doc().m_page.copies, 3);
}

INSTANTIATE_TEST_SUITE_P(Programs, FrameJourney, ::testing::Values(Edition::Xbase, Edition::Sql),
                         [](const ::testing::TestParamInfo<Edition>& info) { return journeyProgram(info.param); });
