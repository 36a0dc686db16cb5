// Sorting, grouping and totalling a report as a person does it in the
// Xbase program's main window, offscreen: the menus are clicked in the
// menu bar, the dialogs are the Qt windows, worked by QTest clicks on
// their controls, the context menu comes with Shift+F10 and Insert opens
// the Insert Field window. The report starts from a script over a small
// ORDERS table; what the windows made is saved with File > Save As and
// printed by the program to PDF. A list's row is dragged onto the layout
// with the mouse.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolBar>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/kes_app.h"
#include "app/main_frame.h"
#include "dialogs/calc/parameter_sheet.h"
#include "dialogs/report/new_report_flow.h"
#include "document/kes_doc.h"
#include "layout/layout_views.h"
#include "platform/codepage.h"
#include "platform/commands/menus.h"
#include "platform/library_manager.h"
#include "platform/profile.h"
#include "platform/tempfiles.h"
#include "platform/ui/qt_host.h"
#include "samples/writers/dbf_writer.h"
#include "tests/app/edition_scope.h"
#include "tests/app/program_print.h"
#include "tests/app/user_steps.h"
#include "tests/document/outside_programs.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

using namespace kes::test;

// The group boxes of a window or page, each by its title with the texts
// of the buttons it frames (a box drawn as an empty strip frames none).
std::map<std::string, std::vector<std::string>> calcGroupBoxButtons(QWidget& w) {
  std::map<std::string, std::vector<std::string>> boxes;
  for (auto* box : w.findChildren<QGroupBox*>()) {
    std::vector<std::string>& texts = boxes[box->title().toStdString()];
    for (auto* b : box->findChildren<QAbstractButton*>())
      if (!b->isHidden()) texts.push_back(b->text().toStdString());
  }
  return boxes;
}

// The rows of ORDERS: number, customer, shipped, total.
struct SampleOrder {
  const char* number;
  int customer;
  bool shipped;
  double total;
};
const SampleOrder kSampleOrders[] = {{"A1", 7, true, 10.25}, {"A2", 3, false, 4.50},  {"A3", 7, true, 100.00},
                         {"A4", 5, false, 0.75}, {"A5", 3, true, 12.00},  {"A6", 5, false, 8.00},
                         {"A7", 9, true, 1.10}};

struct FrameCalculations : ::testing::Test {
  struct AppFirst {
    AppFirst() { test::ensureApp(); }
  } appFirst;
  test::EditionScope edition{Edition::Xbase};
  QtDialogHost qt;
  CKesApp app;
  std::string dir;
  CMainFrame* frame = nullptr;

  void SetUp() override {
    setDialogHost(&qt);
    std::remove(profilePath(libraryManager().iniPath()).c_str());
    ASSERT_TRUE(app.InitInstance());
    frame = app.mainFrame();
    ASSERT_NE(frame, nullptr);
    frame->OnTitleTimer();  // the title screen's time is up
    frame->resize(1000, 700);
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame, test::kHangBoundMs));
    dir = test::scratchDir("frame_calc");
  }
  void TearDown() override {
    app.DestroyMainFrame();
    setDialogHost(nullptr);
  }
  CKesDoc& doc() { return app.doc(); }

  // The report the script builds: the orders' number, customer and total
  // on the record line, a group footer line and a summary line of texts
  // (footer: more items of the group footer line).
  void openReport(const std::string& footer = "") {
    ixw::DbfLayout layout;
    layout.fields = {{"ORDNO", 'C', 6, 0}, {"CUSTNO", 'N', 4, 0}, {"SHIPPED", 'L', 1, 0}, {"TOTAL", 'N', 9, 2}};
    std::vector<std::string> records;
    for (const SampleOrder& o : kSampleOrders)
      records.push_back(ixw::recordBytes(false, {ixw::charValue(o.number, 6), ixw::numberValue(o.customer, 4, 0),
                                                 ixw::logicalValue(o.shipped), ixw::numberValue(o.total, 9, 2)}));
    test::writeFile(dir + "/ORDERS.DBF", ixw::dbfFile(layout, records));
    test::writeFile(dir + "/orders.kss", "[Report]\nMasterTable=" + dir + "/ORDERS.DBF\n"
                                         "[Record]\nCharField=ORDNO,F,0\nCharField=SHIPPED,F,0.8\n"
                                         "NumField=CUSTNO,F,1.8,2,,4,0,0\nNumField=TOTAL,F,3.2,2,,7,2,0\n"
                                         "CalcNum=Twice,F,4.6,2,,8,2,0,\"TOTAL*2\"\n"
                                         "[GroupFooter1]\nTextField=\"Status sum\",F,0\n" + footer +
                                         "[Summary]\nTextField=\"All orders\",F,0\n");
    std::string master;
    ASSERT_TRUE(GetScriptMasterTable(doc(), dir + "/orders.kss", master));
    doc().m_newReportMode = 10;
    ASSERT_EQ(NewReportFlow(doc(), master, false, false, false), 1);
    QCoreApplication::processEvents();
  }

  bool menuEnabled(const char* title, uint32_t id) { return test::menuEnabled(frame->menuBar(), title, id); }
  void choose(UserSteps& steps, const char* title, uint32_t id) { chooseMenu(frame->menuBar(), steps, title, id); }

  FieldRecord* field(const char* name, bool placed = false) {
    for (FieldRecord* f = doc().composite()->firstField(); f; f = f->nextInList)
      if (f->name == name && (!placed || (f->itemFlags & kItemField))) return f;
    return nullptr;
  }
  int32_t position(const char* name) { return doc().composite()->IndexOfField(field(name)); }
};

}  // namespace

// Without a report the Calculations menu, its toolbar buttons and Group
// Order are grey; with one the lists open, each in its own window, Auto
// Total needs a selected field, and Sort Order is grey for a user-SQL
// report only.
TEST_F(FrameCalculations, EachCalculationsEntryOpensItsWindowWhileAReportIsOpen) {
  const uint32_t lists[] = {30700, 30710, 32808, 30720, 30740, 30730};  // Purge too
  for (uint32_t id : lists) EXPECT_FALSE(menuEnabled("&Calculations", id)) << id;
  frame->OnIdleUpdate();
  for (QAction* a : frame->mainToolBar()->actions())
    if (actionCommand(a) == 30700 || actionCommand(a) == 30710 || actionCommand(a) == 32808)
      EXPECT_FALSE(a->isEnabled()) << actionCommand(a);
  EXPECT_FALSE(menuEnabled("&Database", 30630));

  openReport();
  // Sort Order is not for a report whose own statement sorts its rows.
  EXPECT_TRUE(menuEnabled("&Database", 30620));
  doc().m_bUserSqlReport = true;
  EXPECT_FALSE(menuEnabled("&Database", 30620));
  EXPECT_TRUE(menuEnabled("&Database", 30630));
  doc().m_bUserSqlReport = false;
  frame->OnIdleUpdate();
  for (QAction* a : frame->mainToolBar()->actions())
    if (actionCommand(a) == 30700 || actionCommand(a) == 30710 || actionCommand(a) == 32808)
      EXPECT_TRUE(a->isEnabled()) << actionCommand(a);
  struct Case {
    uint32_t id;
    const char* window;
    int listed;  // rows in the window's list, -1 not checked
  } cases[] = {{30700, "Calculated Fields", 1}, {30710, "Total Fields", 0}, {32808, "Parameter Fields", 0},
               {30720, "User Functions", -1}};
  for (const Case& k : cases) {
    UserSteps steps;
    int rows = -2;
    steps.add(k.window, [&](QWidget& w) {
      if (auto* list = control<QTreeWidget>(w, 1241)) rows = list->topLevelItemCount();
      return click(w, kIdCancel);
    });
    choose(steps, "&Calculations", k.id);
    if (k.listed >= 0) EXPECT_EQ(rows, k.listed) << k.window;
  }

  // Auto Total: a field is selected first (a click on it).
  EXPECT_FALSE(menuEnabled("&Calculations", 30740));
  CKesView* view = frame->layoutView();
  const FieldRecord* total = field("TOTAL", true);
  ASSERT_NE(total, nullptr);
  QTest::mouseClick(view, Qt::LeftButton, {},
                    QPoint((total->left + total->right) / 2 - doc().m_cursor.scrollX,
                           (total->top + total->bottom) / 2 - doc().m_cursor.scrollY));
  ASSERT_EQ(doc().m_selection.total, 1);
  UserSteps autoTotal;
  autoTotal.add("Auto Total", [](QWidget& w) { return click(w, kIdCancel); });
  choose(autoTotal, "&Calculations", 30740);
}

// A parameter in the Parameter Fields list and the calculation in the
// Calculated Fields list, each dragged by the mouse from its row in its
// own window and released over the record line: it is placed where it
// was released. Released over the list's own window, it is placed nowhere.
TEST_F(FrameCalculations, ARowDraggedOutOfItsListIsPlacedWhereReleased) {
  openReport();
  ParameterSheetState rate;
  rate.name = "RATE";
  rate.type = kParamTypeNumeric;
  rate.defaultText = "1";
  ASSERT_TRUE(commitParameterDefinition(doc(), nullptr, rate));
  CKesView* view = frame->layoutView();
  int record = 0;
  while (doc().bandLine(record).kind != kBandRecord) ++record;
  const BandLine& line = doc().bandLine(record);
  struct Case {
    uint32_t id;
    const char* window;
    const char* name;
    int column;       // where it is released, or -1: over its own window
  } cases[] = {{32808, "Parameter Fields", "RATE", 52},
               {30700, "Calculated Fields", "Twice", 62},
               {30700, "Calculated Fields", "Twice", -1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.window) + " " + std::to_string(k.column));
    auto placedAt = [&] {
      std::vector<int> lefts;
      for (LayoutItem* i = doc().composite()->readingHead(); i; i = i->nextInReading)
        if ((i->itemFlags & kItemField) && static_cast<FieldRecord*>(i)->name == k.name && i->bandLine == record)
          lefts.push_back(i->left);
      return lefts;
    };
    const std::vector<int> before = placedAt();
    const QPoint at(doc().ColumnsToPixels(std::max(k.column, 0)) + 2 - doc().m_cursor.scrollX,
                    line.baseline - 2 - doc().m_cursor.scrollY);
    UserSteps steps;
    steps.add(k.window, [&](QWidget& w) {
      auto* list = control<QTreeWidget>(w, 1241);
      if (!list) return false;
      QTreeWidgetItem* row = nullptr;
      for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0).endsWith(k.name)) row = list->topLevelItem(i);
      if (!row) return false;
      // The window stands clear of where the row is released.
      w.move(view->mapToGlobal(QPoint(0, 0)).x(), view->mapToGlobal(at).y() + 60);
      const QPoint from = list->visualItemRect(row).center();
      const QPoint to = k.column < 0 ? list->viewport()->mapFrom(&w, QPoint(w.width() / 2, 4))
                                     : list->viewport()->mapFromGlobal(view->mapToGlobal(at));
      QTest::mousePress(list->viewport(), Qt::LeftButton, {}, from);
      QTest::mouseMove(list->viewport(), from + QPoint(0, 12));
      QTest::mouseMove(list->viewport(), (from + to) / 2);
      QTest::mouseMove(list->viewport(), to);
      QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, to);
      return post(w, kIdCancel);
    });
    choose(steps, "&Calculations", k.id);
    std::vector<int> after = placedAt();
    if (k.column < 0) {
      EXPECT_EQ(after, before);
      continue;
    }
    ASSERT_EQ(after.size(), before.size() + 1);
    for (int left : before) after.erase(std::find(after.begin(), after.end(), left));
    EXPECT_NEAR(after[0], doc().ColumnsToPixels(k.column), doc().ColumnsToPixels(1));
  }
}

// Sort Order: a row's "..." chooses its field, Reset empties the rows,
// Insert and Delete move them, a box sets the direction; OK stores the
// used rows with the gaps closed and, in a report without groups, makes
// them its group levels.
TEST_F(FrameCalculations, SortOrderRowsAreEditedAndStored) {
  openReport();
  UserSteps steps;
  steps.add("Sort Order", [](QWidget& w) { return post(w, 1027); });
  steps.add("Select Sort Field", pickField("CUSTNO"));
  steps.add("Sort Order", [](QWidget& w) {
    EXPECT_EQ(rowText(w, 0), "CUSTNO");
    click(w, 224);  // Reset
    EXPECT_EQ(rowText(w, 0), "");
    return post(w, 1027);
  });
  steps.add("Select Sort Field", pickField("SHIPPED"));
  steps.add("Sort Order", [](QWidget& w) { return post(w, 1027 + 2); });
  steps.add("Select Sort Field", pickField("CUSTNO"));
  steps.add("Sort Order", [](QWidget& w) {
    EXPECT_EQ(rowText(w, 2), "CUSTNO");
    clickRow(w, 0);
    click(w, 225);  // Insert: rows "", SHIPPED, "", CUSTNO
    EXPECT_EQ(rowText(w, 0), "");
    EXPECT_EQ(rowText(w, 1), "SHIPPED");
    EXPECT_EQ(rowText(w, 3), "CUSTNO");
    clickRow(w, 2);
    click(w, 226);  // Delete: rows "", SHIPPED, CUSTNO
    EXPECT_EQ(rowText(w, 2), "CUSTNO");
    auto* ascending = control<QCheckBox>(w, 208 + 2);
    EXPECT_TRUE(ascending && ascending->isChecked());
    click(w, 208 + 2);  // CUSTNO descending
    return click(w, kIdOk);
  });
  choose(steps, "&Database", 30620);
  EXPECT_EQ(doc().m_sortFields[0], position("SHIPPED"));
  EXPECT_EQ(doc().m_sortFields[1], position("CUSTNO"));
  EXPECT_EQ(doc().m_sortFields[2], -1);
  EXPECT_EQ(doc().m_sortDirections[0], 1);
  EXPECT_EQ(doc().m_sortDirections[1], 0);
  EXPECT_EQ(doc().m_groups[0].field, position("SHIPPED"));
  EXPECT_EQ(doc().m_groups[1].field, position("CUSTNO"));
  EXPECT_EQ(doc().m_groups[2].field, -1);
  EXPECT_TRUE(doc().IsModified());

  // A report with groups keeps them: Reset and OK empty the sort only.
  UserSteps again;
  again.add("Sort Order", [](QWidget& w) { return click(w, 224) && click(w, kIdOk); });
  choose(again, "&Database", 30620);
  EXPECT_EQ(doc().m_sortFields[0], -1);
  EXPECT_EQ(doc().m_groups[0].field, position("SHIPPED"));
  EXPECT_EQ(doc().m_groups[1].field, position("CUSTNO"));
}

// Group Order: Delete and Insert move the rows with their option boxes,
// "..." chooses a field, a box sets an option; OK closes the gaps and
// stores no option of an empty row.
TEST_F(FrameCalculations, GroupOrderRowsAreEditedAndStored) {
  openReport();
  for (int level : {0, 1}) doc().m_groups[size_t(level)].field = position(level ? "CUSTNO" : "SHIPPED");
  UserSteps steps;
  steps.add("Group Order", [](QWidget& w) {
    EXPECT_EQ(rowText(w, 1), "CUSTNO");
    clickRow(w, 1);
    click(w, 226);  // Delete: SHIPPED, ""
    clickRow(w, 0);
    click(w, 225);  // Insert: "", SHIPPED
    EXPECT_EQ(rowText(w, 1), "SHIPPED");
    click(w, 229 + 1);  // Print Once of SHIPPED
    click(w, 237);      // Reset Page of the empty row
    return post(w, 1027 + 2);
  });
  steps.add("Select Group Field", pickField("CUSTNO"));
  steps.add("Group Order", [](QWidget& w) {
    EXPECT_EQ(rowText(w, 2), "CUSTNO");
    return click(w, kIdOk);
  });
  choose(steps, "&Database", 30630);
  EXPECT_EQ(doc().m_groups[0].field, position("SHIPPED"));
  EXPECT_EQ(doc().m_groups[0].settings, 4);
  EXPECT_EQ(doc().m_groups[1].field, position("CUSTNO"));
  EXPECT_EQ(doc().m_groups[1].settings, 0);
  EXPECT_EQ(doc().m_groups[2].field, -1);
}

// A sum of TOTAL that starts again at each shipping status, made in the
// Total Fields list and placed in the group footer from the Insert Field
// window, and a grand sum made with the object menu's Total... on the
// TOTAL field: Expression... opens each one's sheet (and the
// calculation's editor), and the program prints the report as saved
// with each status's sum and the grand sum.
TEST_F(FrameCalculations, AGroupSumIsMadePlacedAndPrinted) {
  openReport();
  UserSteps sort;
  sort.add("Sort Order", [](QWidget& w) { return post(w, 1027); });
  sort.add("Select Sort Field", pickField("SHIPPED"));
  sort.add("Sort Order", [](QWidget& w) { return click(w, kIdOk); });
  choose(sort, "&Database", 30620);
  ASSERT_EQ(doc().m_groups[0].field, position("SHIPPED"));

  UserSteps totals;
  totals.add("Total Fields", [](QWidget& w) { return post(w, 202); });  // New...
  addTotalSteps(totals, "ShipSum", "SHIPPED (Group 1)", true);
  totals.add("Total Fields", [](QWidget& w) {
    auto* list = control<QTreeWidget>(w, 1241);
    EXPECT_TRUE(list && list->currentItem() && list->currentItem()->text(0).mid(2) == "ShipSum");
    return click(w, kIdCancel);
  });
  choose(totals, "&Calculations", 30710);
  FieldRecord* shipSum = field("ShipSum");
  ASSERT_NE(shipSum, nullptr);
  EXPECT_EQ(shipSum->resetLevel, 0);
  EXPECT_EQ(shipSum->totalType, kTotalSum);

  CKesView* view = frame->layoutView();
  auto at = [&](const LayoutItem* i) {
    return QPoint((i->left + i->right) / 2 - doc().m_cursor.scrollX, (i->top + i->bottom) / 2 - doc().m_cursor.scrollY);
  };
  // A field at the cursor of a band line: a click right of the line's
  // text (known by its first word), Insert, the field's row and Insert in
  // the Insert Field window.
  auto placeBesideText = [&](const std::string& word, const char* name) {
    const LayoutItem* label = nullptr;
    for (LayoutItem* i = doc().composite()->readingHead(); i; i = i->nextInReading)
      if (!(i->itemFlags & kItemNotText) && static_cast<TextItem*>(i)->text.compare(0, word.size(), word) == 0)
        label = i;
    ASSERT_NE(label, nullptr) << word;
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(label->right + 120 - doc().m_cursor.scrollX, at(label).y()));
    QTest::keyClick(view, Qt::Key_Insert);
    QWidget* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle() == "Insert Field") window = w;
    ASSERT_NE(window, nullptr) << "no Insert Field window";
    QElapsedTimer clock;
    clock.start();
    while (!clickFieldRow(*window, 1241, name) && clock.elapsed() < test::kHangBoundMs) QTest::qWait(20);
    ASSERT_TRUE(click(*window, kIdOk));
    if (window->isVisible()) click(*window, kIdCancel);
  };
  placeBesideText("Status", "ShipSum");
  ASSERT_TRUE(shipSum->itemFlags & kItemField);

  // The object menu on TOTAL: Expression... is grey on a table column,
  // Total... makes a grand sum of it.
  FieldRecord* total = field("TOTAL", true);
  QTest::mouseClick(view, Qt::LeftButton, {}, at(total));
  view->setFocus();
  bool expressionOn = true;
  UserSteps grand;
  grand.add("menu", [&](QWidget& m) { return chooseEntry(m, "Expression...", &expressionOn); });
  grand.run([&] { QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier); });
  EXPECT_FALSE(expressionOn);
  grand.add("menu", [](QWidget& m) { return chooseEntry(m, "Total..."); });
  addTotalSteps(grand, "GrandSum", "Grand Total", false);
  grand.run([&] { QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier); });
  EXPECT_TRUE(grand.done()) << grand.waitingFor().toStdString();
  FieldRecord* grandSum = field("GrandSum");
  ASSERT_NE(grandSum, nullptr);
  EXPECT_EQ(grandSum->linkedField, position("TOTAL"));
  EXPECT_EQ(grandSum->resetLevel, kLevelGrand);
  placeBesideText("All", "GrandSum");

  // Expression... on the placed sum opens its sheet, on the calculation
  // its editor.
  struct Edit {
    const char* field;
    const char* window;
  } edits[] = {{"ShipSum", "Edit Total"}, {"Twice", "Edit Calculated Field"}};
  for (const Edit& e : edits) {
    QTest::mouseClick(view, Qt::LeftButton, {}, at(field(e.field, true)));
    view->setFocus();
    UserSteps steps;
    steps.add("menu", [](QWidget& m) { return chooseEntry(m, "Expression..."); });
    steps.add(e.window, [](QWidget& w) { return click(w, kIdCancel); });
    steps.run([&] { QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier); });
    EXPECT_TRUE(steps.done()) << e.field << ": " << steps.waitingFor().toStdString();
  }

  // File > Save As (starting in the master table's folder), then the
  // program prints the saved report.
  const std::string report = dir + "/grouped.kxb";
  std::string shownFolder;
  UserSteps save;
  save.add("Save As", typeFileName(report, &shownFolder));
  choose(save, "&File", 30020);
  EXPECT_EQ(shownFolder, dir);
  ASSERT_TRUE(test::fileExists(report));
  const std::vector<std::string> lines = test::printWithProgram("kxb", dir, "grouped.kxb");
  // Not shipped (F) sorts first: 4.50 + 0.75 + 8.00; then 10.25 + 100 +
  // 12 + 1.10.
  EXPECT_EQ(test::lineFigures(lines, "Status sum ([0-9.]+)"), (std::vector<std::vector<std::string>>{{"13.25"}, {"123.35"}}));
  EXPECT_EQ(test::lineFigures(lines, "All orders ([0-9.]+)"), (std::vector<std::vector<std::string>>{{"136.60"}}));
}

// Group Order on a field the sort does not lead with: the records are
// sorted by the group first, so each shipping status prints as one group
// with its whole sum (sorted by CUSTNO alone, the statuses would change
// four times).
TEST_F(FrameCalculations, AGroupTheSortDoesNotLeadWithPrintsWhole) {
  openReport("CalcNum=ShipSum,F,3.2,2,,8,2,0,1,TOTAL,1,E,T\n");
  UserSteps sort;
  sort.add("Sort Order", [](QWidget& w) { return post(w, 1027); });
  sort.add("Select Sort Field", pickField("CUSTNO"));
  sort.add("Sort Order", [](QWidget& w) { return click(w, kIdOk); });
  choose(sort, "&Database", 30620);
  UserSteps group;
  group.add("Group Order", [](QWidget& w) { return click(w, 224) && post(w, 1027); });  // Reset, "..."
  group.add("Select Group Field", pickField("SHIPPED"));
  group.add("Group Order", [](QWidget& w) { return click(w, kIdOk); });
  choose(group, "&Database", 30630);
  ASSERT_EQ(doc().m_sortFields[0], position("CUSTNO"));
  ASSERT_EQ(doc().m_groups[0].field, position("SHIPPED"));

  const std::string report = dir + "/regrouped.kxb";
  UserSteps save;
  save.add("Save As", typeFileName(report));
  choose(save, "&File", 30020);
  ASSERT_TRUE(test::fileExists(report));
  const std::vector<std::string> lines = test::printWithProgram("kxb", dir, "regrouped.kxb");
  EXPECT_EQ(test::lineFigures(lines, "Status sum ([0-9.]+)"),
            (std::vector<std::vector<std::string>>{{"13.25"}, {"123.35"}}));
  // Within each status the orders follow their customers.
  std::vector<std::vector<std::string>> orders = test::lineFigures(lines, "(A[0-9]) F.*");
  EXPECT_EQ(orders, (std::vector<std::vector<std::string>>{{"A2"}, {"A4"}, {"A6"}})) << testing::PrintToString(lines);
}

// The total sheet's option pages and the print dialog: each group box
// frames the options its template puts in it, and shows no Automatic
// accumulation (the program decides it, as ksq does).
TEST_F(FrameCalculations, GroupBoxesFrameTheirOptions) {
  openReport();
  using Boxes = std::map<std::string, std::vector<std::string>>;
  std::map<std::string, Boxes> pages;
  UserSteps totals;
  totals.add("Total Fields", [](QWidget& w) { return post(w, 202); });  // New...
  for (const char* page : {"Target/Type", "Reset", "Accumulation", "Processing"})
    totals.add("New Total", [&pages, page](QWidget& w) {
      if (!showPage(w, page)) return false;
      pages[page] = calcGroupBoxButtons(*sheetPage(w));
      return true;
    });
  totals.add("New Total", [](QWidget& w) { return click(w, kIdCancel); });
  totals.add("Total Fields", [](QWidget& w) { return click(w, kIdCancel); });
  choose(totals, "&Calculations", 30710);
  const std::vector<std::string> groups = {"Group 1", "Group 2", "Group 3", "Group 4",
                                           "Group 5", "Group 6", "Group 7", "Group 8"};
  std::vector<std::string> reset = {"Grand Total", "PageTotal"}, accumulate = {"Every Composite"};
  reset.insert(reset.end(), groups.begin(), groups.end());
  accumulate.insert(accumulate.end(), groups.begin(), groups.end());
  accumulate.push_back("Once per Page");
  EXPECT_EQ(pages["Target/Type"],
            (Boxes{{"Type", {"Count", "Sum", "Average", "Minimum", "Maximum", "Std. Deviation", "Variance"}}}));
  EXPECT_EQ(pages["Reset"], (Boxes{{"Reset", reset}}));
  EXPECT_EQ(pages["Accumulation"], (Boxes{{"Accumulate", accumulate}}));
  EXPECT_EQ(pages["Processing"], (Boxes{{"Processing", {"Running", "Pre-processed"}}}));

  Boxes print;
  UserSteps printing;
  printing.add("Print", [&](QWidget& w) {
    print = calcGroupBoxButtons(w);
    return click(w, kIdCancel);
  });
  choose(printing, "&File", 30030);
  EXPECT_EQ(print, (Boxes{{"Printer", {"&Properties", "Print to fi&le"}},
                          {"Print range", {"&All", "&Selection", "Pa&ges"}},
                          {"Copies", {"C&ollate"}}}));
}

// A calculation that another reads turned from a number into a text, in
// the Calculated Fields window's editor: the warning before the change
// names the calculation that will have to be edited; Cancel there leaves
// both as they were.
TEST_F(FrameCalculations, ATypeChangeWarnsWithTheCalculationsThatMustBeEdited) {
  openReport("CalcNum=Plus,F,6,2,,8,2,0,\"Twice+1\"\n");
  FieldRecord* twice = field("Twice");
  FieldRecord* plus = field("Plus");
  ASSERT_TRUE(twice && plus);
  const std::vector<uint8_t> plusCode = plus->code;
  QString message;
  std::vector<QString> listed;
  UserSteps steps;
  steps.add("Calculated Fields", [](QWidget& w) { return clickFieldRow(w, 1241, "Twice") && post(w, 201); });
  steps.add("Edit Calculated Field", [](QWidget& w) {
    auto* text = control<QPlainTextEdit>(w, 1236);
    if (!text) return false;
    text->setFocus();
    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(text, "'x'");
    return post(w, kIdOk);
  });
  steps.add("Edit Calculation", [&](QWidget& w) {
    auto* list = control<QListWidget>(w, 200);
    auto* line = control<QLabel>(w, 201);
    if (!list || !line) return false;
    message = line->text();
    for (int i = 0; i < list->count(); ++i) listed.push_back(list->item(i)->text());
    return click(w, kIdCancel);
  });
  steps.add("Edit Calculated Field", [](QWidget& w) { return click(w, kIdCancel); });
  steps.add("Calculated Fields", [](QWidget& w) { return click(w, kIdCancel); });
  choose(steps, "&Calculations", 30700);
  EXPECT_TRUE(steps.done()) << steps.waitingFor().toStdString();
  EXPECT_EQ(message, "The following use 'Twice' and will have to be edited");
  EXPECT_EQ(listed, (std::vector<QString>{"Plus() / Calculation"}));
  EXPECT_EQ(twice->type(), uint32_t(kKindNumeric));
  EXPECT_EQ(plus->code, plusCode);
  for (FieldRecord* f = doc().composite()->firstField(); f; f = f->nextInList)
    EXPECT_FALSE(f->kind & (kKindWorkMark | kKindDeleteMark)) << f->name;
}

// Calculations > Calculated Fields > Add to Dict. in the Xbase program:
// the calculation's definition goes to the dictionary program as the SQL
// program hands it over, with the master file's name, in a file that
// stays for the program to read.
TEST_F(FrameCalculations, AddToDictHandsTheCalculationOver) {
  openReport();
  test::ProgramRecorder programs;
  const std::string travenel = programs.add("travenel");
  doc().m_szCatalogueText = "Orders";
  bool enabled = false;
  UserSteps steps;
  steps.add("Calculated Fields", [&](QWidget& w) {
    if (!clickFieldRow(w, 1241, "Twice")) return false;
    auto* add = control<QPushButton>(w, 301);
    enabled = add && add->isEnabled();
    return click(w, 301) && click(w, kIdCancel);
  });
  choose(steps, "&Calculations", 30700);
  ASSERT_TRUE(enabled);
  std::string args = test::ProgramRecorder::argsOf(travenel);
  ASSERT_FALSE(args.empty());
  args.pop_back();
  EXPECT_NE(args.rfind(privateTempFolder(), 0), 0u) << args;
  const FieldRecord* twice = field("Twice");
  EXPECT_EQ(test::readFile(args), "Orders\r\nORDERS.DBF\r\nTWICE\r\n\r\n\r\nN\r\n" + std::to_string(twice->width) + "\r\n" +
                                      std::to_string(twice->decimals) + "\r\nTOTAL*2\r\n");
}
