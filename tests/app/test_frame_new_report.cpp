// File New in both programs through the main window: Ctrl+N, the menu
// and the toolbar button, with and without a report; the start dialog and
// each mode of [Preferences] FileNew reaching its flow over the sample
// data (Xbase: the master table's file dialog; SQL: data source, then
// table); the Preferences page that chooses the mode; the toolbar's New
// button, whose look follows its command; a report from a template
// printed; labels made from a blank report.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QComboBox>
#include <QProcess>
#include <QImage>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <set>

#include "app/format_bar.h"
#include "app/start_dialog.h"
#include "app/preferences_sheet.h"
#include "composite/composite.h"
#include "document/rep_io.h"
#include "dialogs/charts/chart_font_page.h"
#include "keswiz/wizard_input.h"
#include "layout/band_view.h"
#include "output/font_table.h"
#include "platform/char_case.h"
#include "platform/edition.h"
#include "samples/writers/dbf_writer.h"
#include "tests/app/program_frame.h"
#include "tests/app/program_print.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/report_summary.h"

using namespace kes;
using kes::test::ProgramFrame;

namespace {

constexpr uint32_t kCmdFileNew = 32000, kCmdNewUserSql = 32002, kCmdOptionsPreferences = 32020;
constexpr uint32_t kCmdFileSaveAs = 30020, kCmdInsertFieldWindow = 30400, kCmdRecordLayout = 30514;
constexpr int kIdInsertFieldList = 1241;

const char* editionName(Edition e) { return e == Edition::Sql ? "ksq" : "kxb"; }

// A report script over the sample orders: ORDNO on the record line.
std::string ordersScript(Edition e) { return test::sampleOrdersScript(e, "[Record]\nCharField=ORDNO,F,0\n"); }

// The master table's columns in the report's field list.
std::vector<std::string> masterFieldNames(CKesDoc& doc) {
  std::vector<std::string> names;
  for (FieldRecord* f = doc.composite()->firstField(); f; f = f->nextInList)
    if (f->tableSlot == 0 && !(f->kind & kKindNotColumn)) names.push_back(toUpperAscii(f->name));
  return names;
}

std::vector<std::string> calculationNames(CKesDoc& doc) {
  std::vector<std::string> names;
  for (FieldRecord* f = doc.composite()->firstField(); f; f = f->nextInList)
    if (f->kind & kKindCalculated) names.push_back(f->name);
  return names;
}

// The names of the table columns placed on the layout.
std::set<std::string> placedFieldNames(CKesDoc& doc) {
  std::set<std::string> names;
  for (LayoutItem* i = doc.composite()->readingHead(); i; i = i->nextInReading)
    if (i->itemFlags & kItemField) {
      const auto* f = static_cast<FieldRecord*>(i);
      if (!(f->kind & kKindNotColumn)) names.insert(toUpperAscii(f->name));
    }
  return names;
}

int placedFields(CKesDoc& doc) {
  int n = 0;
  for (LayoutItem* i = doc.composite()->readingHead(); i; i = i->nextInReading) n += (i->itemFlags & kItemField) != 0;
  return n;
}

}  // namespace

// New, its key and its button are there with and without a report, in
// both programs, as New User-SQL is in ksq: each shows the start dialog
// (FileNew missing), whose Cancel leaves the report as it was. For a
// user-SQL report the dialog offers no wizard, though the program is there.
TEST(FrameNewReport, NewOpensTheStartDialogWithAndWithoutAReport) {
  ASSERT_TRUE(test::sampleDatabase());
  const std::string wizard = test::scratchDir("new_wizard") + "/keswiz";
  test::writeFile(wizard, "#!/bin/sh\n");
  chmod(wizard.c_str(), 0755);
  for (Edition e : {Edition::Sql, Edition::Xbase}) {
    for (bool withReport : {false, true}) {
      SCOPED_TRACE(std::string(editionName(e)) + (withReport ? " with a report" : " without a report"));
      ProgramFrame p(e, {{"Special", "WizardEXE", wizard}}, withReport ? ordersScript(e) : std::string());
      ASSERT_TRUE(p.started);
      ASSERT_EQ(p.doc().m_bReportLoaded, withReport);
      const int placed = withReport ? placedFields(p.doc()) : 0;
      std::vector<bool> wizardOffered;
      p.host.onDialog("DFileNew", [&](Dialog& d) {
        wizardOffered.push_back(d.isEnabled(StartDialog::kIdWizards));
        d.userClick(kIdCancel);
      });
      p.key(Qt::Key_N, Qt::ControlModifier);
      EXPECT_TRUE(p.choose(kCmdFileNew));
      QWidget* button = p.toolButton(kCmdFileNew);
      ASSERT_NE(button, nullptr);
      p.frame()->OnIdleUpdate();
      QTest::mouseClick(button, Qt::LeftButton);
      std::vector<bool> expected{true, true, true};
      if (e == Edition::Sql) {
        EXPECT_TRUE(p.choose(kCmdNewUserSql));
        expected.push_back(false);
      } else {
        EXPECT_EQ(p.menuAction(kCmdNewUserSql), nullptr);
      }
      EXPECT_EQ(wizardOffered, expected);
      EXPECT_EQ(p.doc().m_bReportLoaded, withReport);
      if (withReport) EXPECT_EQ(placedFields(p.doc()), placed);
      EXPECT_TRUE(p.host.problems().empty()) << testing::PrintToString(p.host.problems());
    }
  }
}

// Blank Report from the start dialog, in both programs: the data chosen in
// the real dialogs over the sample data, the seven system fields, not
// modified, "Untitled"; Insert Field lists the master table's fields.
TEST(FrameNewReport, BlankReportGetsItsMasterTableAndTheSystemFields) {
  ASSERT_TRUE(test::sampleDatabase());
  for (Edition e : {Edition::Sql, Edition::Xbase}) {
    SCOPED_TRACE(editionName(e));
    ProgramFrame p(e);
    ASSERT_TRUE(p.started);
    p.answerNewReportData();
    p.host.onDialog("DFileNew", [](Dialog& d) { d.userClick(StartDialog::kIdBlank); });
    p.key(Qt::Key_N, Qt::ControlModifier);
    const std::vector<std::string> asked =
        e == Edition::Sql ? std::vector<std::string>{"DFileNew", "DSlist", "ListTables"}
                          : std::vector<std::string>{"DFileNew"};
    EXPECT_EQ(p.dialogsShown(), asked);
    if (e == Edition::Xbase) {
      ASSERT_EQ(p.host.fileRequests().size(), 1u);
      EXPECT_EQ(p.host.fileRequests()[0].title, "Master Table");
    }
    CKesDoc& doc = p.doc();
    ASSERT_TRUE(doc.m_bReportLoaded);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.title(), "Untitled");
    EXPECT_EQ(calculationNames(doc), (std::vector<std::string>{"DBF_kes", "Date_kes", "Time_kes", "Page_kes",
                                                                "Recno_kes", "Query_kes", "Repname_kes"}));
    EXPECT_EQ(masterFieldNames(doc),
              (std::vector<std::string>{"ORDNO", "CUSTNO", "ORDDATE", "SHIPPED", "TOTAL", "NOTES"}));
    // Insert Field offers them.
    ASSERT_TRUE(p.choose(kCmdInsertFieldWindow));
    Dialog* window = p.host.modeless("#10090");
    ASSERT_NE(window, nullptr);
    std::vector<std::string> offered;
    for (int r = 0; r < window->rowCount(kIdInsertFieldList); ++r)
      offered.push_back(toUpperAscii(window->rowText(kIdInsertFieldList, r, 0).substr(2)));
    for (const char* name : {"ORDNO", "CUSTNO", "SHIPPED", "TOTAL"})
      EXPECT_NE(std::find(offered.begin(), offered.end(), name), offered.end()) << name;
    doc.dialogs().DropInsertFieldWindow();
    EXPECT_TRUE(p.host.problems().empty()) << testing::PrintToString(p.host.problems());
  }
}

// ksq: a blank report over the orders moved to the customers with
// Database > Master Table: none of the orders' columns is in use, so the
// change warns of nothing; once ORDNO is placed, the dependents dialog
// names it and Cancel keeps the orders.
TEST(FrameNewReport, MasterTableOfABlankReportChangesWithoutAWarning) {
  ASSERT_TRUE(test::sampleDatabase());
  ProgramFrame p(Edition::Sql);
  ASSERT_TRUE(p.started);
  p.answerNewReportData();
  p.host.onDialog("DFileNew", [](Dialog& d) { d.userClick(StartDialog::kIdBlank); });
  p.key(Qt::Key_N, Qt::ControlModifier);
  ASSERT_TRUE(p.doc().m_bReportLoaded);
  auto moveTo = [&](const char* table) {
    p.host.onDialog("ListTables", [table](Dialog& d) {
      d.userSelect(200, d.findStringExact(200, -1, table));
      d.userClick(kIdOk);
    });
    p.host.onDialog("Database", [](Dialog& d) {
      d.userClick(214);  // Table...
      d.userClick(kIdOk);
    });
    const size_t before = p.host.dialogs().size();
    EXPECT_TRUE(p.choose(30600));
    std::vector<std::string> shown;
    for (size_t i = before; i < p.host.dialogs().size(); ++i) shown.push_back(p.host.dialogs()[i].name);
    return shown;
  };
  // (A dialog is listed as it ends: the table list inside the dialog first.)
  EXPECT_EQ(moveTo("customer"), (std::vector<std::string>{"ListTables", "Database"}));
  EXPECT_STREQ(p.doc().composite()->m_slots[0]->path, "customer");

  // Back to the orders, with ORDNO placed.
  EXPECT_EQ(moveTo("orders"), (std::vector<std::string>{"ListTables", "Database"}));
  ASSERT_TRUE(p.choose(kCmdInsertFieldWindow));
  Dialog* insert = p.host.modeless("#10090");
  ASSERT_NE(insert, nullptr);
  for (int row = 0; row < insert->rowCount(kIdInsertFieldList); ++row)
    if (insert->rowText(kIdInsertFieldList, row, 0).substr(2) == "ordno") insert->userSelectRow(kIdInsertFieldList, row);
  insert->userClick(kIdOk);
  p.doc().dialogs().DropInsertFieldWindow();
  ASSERT_EQ(placedFields(p.doc()), 1);
  std::vector<std::string> listed;
  p.host.onDialog("DDelCon", [&listed](Dialog& d) {
    for (int i = 0; i < d.count(200); ++i) listed.push_back(d.itemText(200, i));
    d.userClick(kIdCancel);
  });
  p.host.onDialog("Database", [](Dialog& d) {
    d.userClick(214);
    d.userClick(kIdOk);
    d.userClick(kIdCancel);
  });
  p.host.onDialog("ListTables", [](Dialog& d) {
    d.userSelect(200, d.findStringExact(200, -1, "customer"));
    d.userClick(kIdOk);
  });
  EXPECT_TRUE(p.choose(30600));
  EXPECT_EQ(listed, std::vector<std::string>{"ordno / Data"});
  EXPECT_STREQ(p.doc().composite()->m_slots[0]->path, "orders");
}

// The other modes of [Preferences] FileNew, in both programs: 2 builds
// the instant report over the chosen table; 4 opens a template (a report
// saved before) as a new untitled report; 1 hands the chosen table to the
// report wizard and keeps the window disabled while it runs.
TEST(FrameNewReport, EachModeReachesItsFlow) {
  ASSERT_TRUE(test::sampleDatabase());
  for (Edition e : {Edition::Sql, Edition::Xbase}) {
    SCOPED_TRACE(editionName(e));
    {
      SCOPED_TRACE("instant report");
      ProgramFrame p(e, {{"Preferences", "FileNew", "2"}});
      ASSERT_TRUE(p.started);
      p.answerNewReportData();
      p.key(Qt::Key_N, Qt::ControlModifier);
      EXPECT_TRUE(p.doc().m_bReportLoaded);
      // Every column of the orders is placed.
      EXPECT_EQ(placedFieldNames(p.doc()),
                (std::set<std::string>{"ORDNO", "CUSTNO", "ORDDATE", "SHIPPED", "TOTAL", "NOTES"}));
      EXPECT_TRUE(p.doc().IsModified());
      EXPECT_TRUE(p.host.problems().empty()) << testing::PrintToString(p.host.problems());
    }
    {
      SCOPED_TRACE("template");
      const std::string saved = test::scratchDir("new_template") + (e == Edition::Sql ? "/orders.ksq" : "/orders.kxb");
      ProgramFrame p(e, {{"Preferences", "FileNew", "4"}}, ordersScript(e));
      ASSERT_TRUE(p.started);
      p.host.answerFile(saved);
      ASSERT_TRUE(p.choose(kCmdFileSaveAs));
      ASSERT_TRUE(test::fileExists(saved));
      p.host.answerFile(saved);
      p.key(Qt::Key_N, Qt::ControlModifier);
      ASSERT_EQ(p.host.fileRequests().size(), 2u);
      EXPECT_EQ(p.host.fileRequests()[1].title, "Open Template Library");
      CKesDoc& doc = p.doc();
      EXPECT_TRUE(doc.m_bReportLoaded);
      EXPECT_EQ(doc.title(), "Untitled");
      EXPECT_TRUE(doc.m_szReportPath.empty());
      EXPECT_EQ(placedFields(doc), 1);  // the template's ORDNO
      EXPECT_EQ(masterFieldNames(doc),
                (std::vector<std::string>{"ORDNO", "CUSTNO", "ORDDATE", "SHIPPED", "TOTAL", "NOTES"}));
      EXPECT_TRUE(p.host.problems().empty()) << testing::PrintToString(p.host.problems());
    }
    {
      SCOPED_TRACE("report wizard");
      // A stand-in wizard: it keeps its input (whole, by a rename, so that
      // the test never reads it half copied), waits for its go file, then
      // answers with a report script.
      const std::string dir = test::scratchDir("new_wizard_run");
      const std::string program = dir + "/wizard.sh";
      test::writeFile(program, "#!/bin/sh\ncp \"$1\" '" + dir + "/input.part' && mv '" + dir + "/input.part' '" + dir + "/input'\n"
                               "while [ ! -f '" + dir + "/go' ]; do sleep 0.05; done\n"
                               "printf '[Report]\\nMasterTable=%s\\n[Record]\\nCharField=ORDNO,F,0\\n"
                               "' \"$3\" > \"$2\"\n");
      chmod(program.c_str(), 0755);
      ProgramFrame p(e, {{"Preferences", "FileNew", "1"}, {"Special", "WizardEXE", program}});
      ASSERT_TRUE(p.started);
      p.answerNewReportData();
      p.key(Qt::Key_N, Qt::ControlModifier);
      EXPECT_TRUE(QTest::qWaitFor([&] { return test::fileExists(dir + "/input"); }, test::kHangBoundMs));
      EXPECT_FALSE(p.frame()->isEnabled());
      const std::string input = test::readFile(dir + "/input");
      EXPECT_NE(toUpperAscii(input).find("[TABLEDEF]\r\nORDNO="), std::string::npos) << input;
      test::writeFile(dir + "/go", "");
      // The wizard's script builds the report; the window is the user's again.
      EXPECT_TRUE(QTest::qWaitFor([&] { return p.frame()->isEnabled(); }, test::kHangBoundMs));
      EXPECT_TRUE(p.doc().m_bReportLoaded) << testing::PrintToString(p.messages());
      EXPECT_EQ(placedFields(p.doc()), 1);
      EXPECT_TRUE(p.host.problems().empty()) << testing::PrintToString(p.host.problems());
    }
  }
}

namespace {

// The orders printed in a PDF: the order numbers that begin its lines.
std::set<int> printedOrders(const std::vector<std::string>& lines) {
  std::set<int> orders;
  for (const std::string& line : lines) {
    const std::string first = line.substr(0, line.find(' '));
    if (!first.empty() && first.find_first_not_of("0123456789") == std::string::npos && first.size() < 8)
      orders.insert(std::stoi(first));
  }
  return orders;
}

// The toolbar's Print onto the PDF printer, which asks for its file:
// whether the file was written.
bool printToPdf(ProgramFrame& p, const std::string& pdf) {
  std::remove(pdf.c_str());
  p.host.answerFile(pdf);
  p.frame()->OnIdleUpdate();
  for (QToolBar* bar : p.frame()->findChildren<QToolBar*>())
    for (QAction* a : bar->actions())
      if (actionCommand(a) == CKesView::kCmdFilePrintNow && a->isEnabled()) {
        a->trigger();
        return QTest::qWaitFor([&] { return test::fileExists(pdf) && p.doc().m_busy == 0; }, test::kHangBoundMs);
      }
  return false;
}

}  // namespace

// The report wizard cancelled (its program ends without a script), then
// Instant Report: the band pane, collapsed while no report was open, comes
// back at its width with the new report, and stays for later ones.
TEST(FrameNewReport, TheBandPaneComesBackAfterACancelledWizard) {
  ASSERT_TRUE(test::sampleDatabase());
  const std::string dir = test::scratchDir("wizard_cancelled");
  const std::string program = dir + "/wizard.sh";
  test::writeFile(program, "#!/bin/sh\nexit 1\n");
  chmod(program.c_str(), 0755);
  ProgramFrame p(Edition::Xbase, {{"Special", "WizardEXE", program}});
  ASSERT_TRUE(p.started);
  p.frame()->resize(900, 600);
  p.frame()->show();
  auto fileNew = [&p](int choice) {
    p.answerNewReportData();
    p.host.onDialog("DFileNew", [choice](Dialog& d) { d.userClick(choice); });
    p.key(Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.frame()->isEnabled(); }, test::kHangBoundMs));
    QApplication::processEvents();
  };
  CBandView* pane = p.frame()->bandPane();
  auto* split = qobject_cast<QSplitter*>(pane->parentWidget());
  ASSERT_NE(split, nullptr);
  fileNew(StartDialog::kIdWizards);
  EXPECT_FALSE(p.doc().m_bReportLoaded);
  for (int choice : {StartDialog::kIdInstant, StartDialog::kIdBlank}) {
    fileNew(choice);
    ASSERT_TRUE(p.doc().m_bReportLoaded) << choice;
    EXPECT_TRUE(pane->isVisible()) << choice;
    EXPECT_GT(split->sizes().value(split->indexOf(pane)), 0) << choice;
    p.doc().SetModifiedFlag(false);
  }
}

// The report the wizard makes over the orders (the script its window
// writes with every column ticked) saved as a template library, then File
// New from that template, in both programs: the new untitled report
// prints every order as the wizard's report does; saved as a report file
// and printed by the program opened on it, every order again.
TEST(FrameNewReport, AReportFromATemplatePrintsEveryRecordBeforeAndAfterItsSave) {
  ASSERT_TRUE(test::sampleDatabase());
  std::set<int> every;
  for (int n = 1; n <= test::kSampleDatabaseOrders; ++n) every.insert(n);
  for (Edition e : {Edition::Sql, Edition::Xbase}) {
    SCOPED_TRACE(editionName(e));
    const bool sql = e == Edition::Sql;
    const std::string dir = test::scratchDir(std::string("template_orders_") + editionName(e));
    // The wizard's program: it keeps the table's description and its
    // master, then answers with dir/script when there, else cancels.
    const std::string program = dir + "/wizard.sh";
    test::writeFile(program, "#!/bin/sh\ncp \"$1\" '" + dir + "/input'\nprintf '%s' \"$3\" > '" + dir + "/master'\n"
                             "if [ -f '" + dir + "/script' ]; then cp '" + dir + "/script' \"$2\"; exit 0; fi\nexit 1\n");
    chmod(program.c_str(), 0755);
    std::remove((dir + "/script").c_str());
    ProgramFrame p(e, {{"Special", "WizardEXE", program}});
    ASSERT_TRUE(p.started);
    auto fileNew = [&p](int choice) {
      p.host.onDialog("DFileNew", [choice](Dialog& d) { d.userClick(choice); });
      p.key(Qt::Key_N, Qt::ControlModifier);
    };
    auto wizard = [&] {
      p.answerNewReportData();
      // Once connected, the SQL edition offers its connections first.
      p.host.onDialog("CurConnect", [](Dialog& d) {
        d.userSelect(200, d.findStringExact(200, -1, "KesSamples"));
        d.userClick(kIdOk);
      });
      fileNew(StartDialog::kIdWizards);
      EXPECT_TRUE(QTest::qWaitFor([&] { return p.frame()->isEnabled(); }, test::kHangBoundMs));
    };
    auto print = [&](const std::string& name) {
      const std::string pdf = dir + "/" + name + ".pdf";
      EXPECT_TRUE(printToPdf(p, pdf)) << testing::PrintToString(p.messages());
      return printedOrders(test::wordsByLine(test::popplerOutput("pdftotext", {"-layout", pdf})));
    };

    // The wizard run once for the table's description, then answering
    // with the script its window writes for every field.
    wizard();
    WizardInput input;
    std::string problem;
    ASSERT_TRUE(ReadWizardInput(dir + "/input", input, problem)) << problem;
    std::vector<int> all(input.fields.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = int(i);
    test::writeFile(dir + "/script", BuildColumnReportScript(input, all, "Orders", test::readFile(dir + "/master")));
    wizard();
    ASSERT_EQ(placedFields(p.doc()), int(input.fields.size())) << testing::PrintToString(p.messages());
    ASSERT_EQ(print("wizard"), every);

    // Save As a template library, under the name Orders.
    const std::string library = dir + (sql ? "/orders.kt6" : "/orders.kt5");
    p.host.answerFile(library);
    p.host.answer(kIdYes);  // a library made anew
    p.host.onDialog("DREPSAVE", [](Dialog& d) {
      d.setText(200, "Orders");
      d.userClick(kIdOk);
    });
    ASSERT_TRUE(p.choose(kCmdFileSaveAs));
    ASSERT_TRUE(test::fileExists(library)) << testing::PrintToString(p.messages());

    // File New from the template: an untitled report over the orders.
    p.host.answerFile(library);
    p.host.onDialog("DREPREAD", [](Dialog& d) {
      d.userSelect(200, d.findStringExact(200, -1, "Orders"));
      d.userClick(kIdOk);
    });
    fileNew(StartDialog::kIdTemplate);
    ASSERT_TRUE(p.doc().m_bReportLoaded) << testing::PrintToString(p.messages());
    EXPECT_EQ(p.doc().title(), "Untitled");
    EXPECT_EQ(print("from_template"), every);

    // Saved as a report file; the program opened on it prints it.
    const std::string report = std::string("from_template") + (sql ? ".ksq" : ".kxb");
    p.host.answerFile(dir + "/" + report);
    ASSERT_TRUE(p.choose(kCmdFileSaveAs));
    ASSERT_TRUE(test::fileExists(dir + "/" + report));
    EXPECT_TRUE(p.host.problems().empty()) << testing::PrintToString(p.host.problems());
    EXPECT_EQ(printedOrders(test::printWithProgram(editionName(e), dir, report)), every);
  }
}

// Labels made as the README says: File > New > Blank Report over 300
// customers, the name placed on the record line from the Insert Field
// window, the blank report's empty page header and footer lines picked
// in the band pane and deleted, Format > Record Layout with the stock
// "Address 1x2-5/8" (3 across, 10 down) picked from its list: ten pages
// of 30 labels.
TEST(FrameNewReport, LabelsMadeAsTheReadmeSaysFillEverySheet) {
  const std::string dir = test::scratchDir("readme_labels");
  ixw::DbfLayout layout;
  layout.fields = {{"NAME", 'C', 20, 0}};
  std::vector<std::string> rows;
  for (int i = 1; i <= 300; ++i) rows.push_back(ixw::recordBytes(false, {ixw::charValue("Customer " + std::to_string(i), 20)}));
  test::writeFile(dir + "/CUSTOMER.DBF", ixw::dbfFile(layout, rows));
  ProgramFrame p(Edition::Xbase);
  ASSERT_TRUE(p.started);
  p.frame()->show();
  CKesDoc& doc = p.doc();
  p.host.answerFile(dir + "/CUSTOMER.DBF");
  p.host.onDialog("DFileNew", [](Dialog& d) { d.userClick(StartDialog::kIdBlank); });
  p.key(Qt::Key_N, Qt::ControlModifier);
  ASSERT_TRUE(doc.m_bReportLoaded) << testing::PrintToString(p.messages());
  auto kinds = [&doc] {
    std::vector<int> out;
    for (int i = 0; i <= doc.lastBandLine(); ++i) out.push_back(doc.bandLine(i).kind);
    return out;
  };
  ASSERT_EQ(kinds(), (std::vector<int>{kBandPageHeader, kBandPageHeader, kBandPageHeader, kBandPageHeader,
                                       kBandPageHeader, kBandRecord, kBandPageFooter, kBandPageFooter}));

  // NAME at the record line's start.
  const BandLine& record = doc.bandLine(5);
  QTest::mouseClick(p.frame()->layoutView(), Qt::LeftButton, {},
                    QPoint(2, record.bottom - 3 - doc.m_cursor.scrollY));
  p.key(Qt::Key_Insert);
  Dialog* insert = p.host.modeless("#10090");
  ASSERT_NE(insert, nullptr);
  for (int row = 0; row < insert->rowCount(1241); ++row)
    if (insert->rowText(1241, row, 0).substr(2) == "NAME") insert->userSelectRow(1241, row);
  insert->userClick(kIdOk);
  insert->userClick(kIdCancel);
  ASSERT_EQ(placedFields(doc), 1);

  // The page header's lines, then the page footer's: dragged over in the
  // band pane, Delete.
  CBandView* pane = p.frame()->bandPane();
  ASSERT_NE(pane, nullptr);
  auto onLine = [&](int line) {
    const BandLine& b = doc.bandLine(line);
    return QPoint(pane->width() / 2, b.bottom - b.pixelHeight / 2 - doc.m_cursor.scrollY + pane->GetRulerOffset());
  };
  for (auto [first, last] : {std::pair{0, 4}, std::pair{1, 2}}) {
    QTest::mousePress(pane, Qt::LeftButton, {}, onLine(first));
    QTest::mouseMove(pane, onLine(last));
    QTest::mouseRelease(pane, Qt::LeftButton, {}, onLine(last));
    p.key(Qt::Key_Delete);
  }
  ASSERT_EQ(kinds(), std::vector<int>{kBandRecord});

  p.host.onDialog("DRecOpts", [](Dialog& d) {
    constexpr int kLabelType = 220;
    d.userDropDown(kLabelType);
    d.userSelect(kLabelType, d.findStringExact(kLabelType, -1, "Address 1x2-5/8"));
    d.userCloseUp(kLabelType);
    d.userClick(kIdOk);
  });
  ASSERT_TRUE(p.choose(kCmdRecordLayout));
  ASSERT_EQ(doc.reportFiles().m_pageRecord.labelStockName, "Address 1x2-5/8");

  const std::string pdf = dir + "/labels.pdf";
  ASSERT_TRUE(printToPdf(p, pdf)) << testing::PrintToString(p.messages());
  std::vector<int> perPage;
  for (const auto& page : test::pdfWords(pdf))
    perPage.push_back(int(std::count_if(page.begin(), page.end(), [](const test::PdfWord& w) { return w.text == "Customer"; })));
  EXPECT_EQ(perPage, std::vector<int>(10, 30));
  EXPECT_TRUE(p.host.problems().empty()) << testing::PrintToString(p.host.problems());
}

// New User-SQL in ksq: the start dialog (no wizard), the data source and
// a statement typed in the table list make a user-SQL report, whose
// toolbar offers View/Change SQL. File New from it asks to save it first;
// the new report over a table is no user-SQL report. Database > Data
// Source Connections lists the connected sources then.
TEST(FrameNewReport, NewUserSqlMakesAReportOverAStatement) {
  ASSERT_TRUE(test::sampleDatabase());
  ProgramFrame p(Edition::Sql);
  ASSERT_TRUE(p.started);
  CKesDoc& doc = p.doc();
  constexpr int kIdStatement = 203;
  p.answerNewReportData();
  p.host.onDialog("ListTables", [](Dialog& d) {
    d.userType(kIdStatement, "select ordno, total from orders where total > 100");
    d.userClick(kIdOk);
  });
  bool wizardOffered = true;
  p.host.onDialog("DFileNew", [&](Dialog& d) {
    wizardOffered = d.isEnabled(StartDialog::kIdWizards);
    d.userClick(StartDialog::kIdInstant);
  });
  ASSERT_TRUE(p.choose(kCmdNewUserSql));
  EXPECT_FALSE(wizardOffered);
  ASSERT_TRUE(doc.m_bReportLoaded) << testing::PrintToString(p.messages());
  EXPECT_TRUE(doc.m_bUserSqlReport);
  EXPECT_EQ(placedFieldNames(doc), (std::set<std::string>{"ORDNO", "TOTAL"}));
  EXPECT_NE(p.toolButton(30601), nullptr);
  EXPECT_EQ(p.toolButton(30600), nullptr);

  // File New from the unsaved report: Yes saves it first.
  const std::string saved = test::scratchDir("new_user_sql") + "/statement.ksq";
  p.host.answer(kIdYes);
  p.host.answerFile(saved);
  p.host.onDialog("DFileNew", [](Dialog& d) { d.userClick(StartDialog::kIdBlank); });
  p.answerNewReportData();
  p.key(Qt::Key_N, Qt::ControlModifier);
  ASSERT_TRUE(test::fileExists(saved));
  EXPECT_TRUE(doc.m_bReportLoaded);
  EXPECT_FALSE(doc.m_bUserSqlReport);
  EXPECT_EQ(masterFieldNames(doc),
            (std::vector<std::string>{"ORDNO", "CUSTNO", "ORDDATE", "SHIPPED", "TOTAL", "NOTES"}));
  EXPECT_NE(p.toolButton(30600), nullptr);

  // The source is connected: Data Source Connections shows it.
  std::vector<std::string> connected;
  p.host.onDialog("CurConnect", [&](Dialog& d) {
    for (int i = 0; i < d.count(200); ++i) connected.push_back(d.itemText(200, i));
    d.userClick(kIdCancel);
  });
  ASSERT_TRUE(p.choose(32005));
  EXPECT_EQ(connected, std::vector<std::string>{"KesSamples"});
  EXPECT_TRUE(p.host.problems().empty()) << testing::PrintToString(p.host.problems());
}

// The undo steps name the objects of the report they were taken on: a
// report made with New or opened with Open leaves none behind (Undo is
// greyed), so no step reaches an object that went with the old report.
TEST(FrameNewReport, NewAndOpenLeaveNoUndoStepsOfTheOldReport) {
  ASSERT_TRUE(test::sampleDatabase());
  const std::string saved = test::scratchDir("new_undo") + "/other.kxb";
  for (bool viaOpen : {false, true}) {
    SCOPED_TRACE(viaOpen ? "Open" : "New");
    ProgramFrame p(Edition::Xbase, {{"Preferences", "FileNew", "3"}},
                   test::sampleOrdersScript(Edition::Xbase, "[PageHeader]\nTextField=\"Orders\",F,0\n"
                                                            "[Record]\nCharField=ORDNO,F,0\n"));
    ASSERT_TRUE(p.started);
    CKesDoc& doc = p.doc();
    if (viaOpen) {
      p.host.answerFile(saved);
      ASSERT_TRUE(p.choose(kCmdFileSaveAs));
    }
    doc.SetItemSelected(doc.composite()->readingHead(), true);
    ASSERT_TRUE(p.choose(30140));  // Clear: a step that names the text
    p.openMenus();
    ASSERT_TRUE(p.menuAction(30100)->isEnabled());
    p.host.answer(kIdNo);  // the change is not saved
    if (viaOpen) {
      p.host.answerFile(saved);
      ASSERT_TRUE(p.choose(32001));
    } else {
      p.answerNewReportData();
      p.key(Qt::Key_N, Qt::ControlModifier);
    }
    ASSERT_TRUE(doc.m_bReportLoaded);
    EXPECT_FALSE(p.choose(30100));
    EXPECT_TRUE(p.host.problems().empty()) << testing::PrintToString(p.host.problems());
  }
}

// Options > Preferences shows the File New page with the mode stored;
// choosing one writes [Preferences] FileNew, and File New then takes it.
TEST(FrameNewReport, ThePreferencesPageChoosesTheMode) {
  ASSERT_TRUE(test::sampleDatabase());
  for (Edition e : {Edition::Sql, Edition::Xbase}) {
    SCOPED_TRACE(editionName(e));
    ProgramFrame p(e, {{"Preferences", "FileNew", "2"}});
    ASSERT_TRUE(p.started);
    std::vector<std::string> captions;
    int shown = -1;
    p.host.onSheet("Preferences", [&](PropertySheet& s) {
      for (int i = 0; i < s.pageCount(); ++i) captions.push_back(s.page(i)->pageCaption());
      s.userSelectPage(1);
      PropertyPage& page = *s.page(1);
      for (int id = FileNewPrefsPage::kIdDialog; id <= FileNewPrefsPage::kIdTemplate; ++id)
        if (page.isChecked(id)) shown = id - FileNewPrefsPage::kIdDialog;
      page.userClick(FileNewPrefsPage::kIdBlank);
      s.userOk();
    });
    ASSERT_TRUE(p.choose(kCmdOptionsPreferences));
    EXPECT_EQ(captions, (std::vector<std::string>{"Display", "File New", e == Edition::Sql ? "Data Source" : "Memo Editor",
                                                  "Field Lists"}));
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(profileString(libraryManager().iniPath(), "Preferences", "FileNew", ""), "3");
    // File New now makes a blank report without asking how.
    p.answerNewReportData();
    p.key(Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(p.doc().m_bReportLoaded);
    EXPECT_EQ(calculationNames(p.doc()).size(), 7u);
    EXPECT_EQ(placedFields(p.doc()), 0);
    EXPECT_TRUE(p.host.problems().empty()) << testing::PrintToString(p.host.problems());
  }
}

namespace {

// The share of an image's pixels that are dark: ink.
int darkPixelCount(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 100) ++n;
  return n;
}

}  // namespace

// The toolbar's New button is drawn greyed exactly while its command is
// greyed (a text edited in place), and drawn as usable again after.
TEST(FrameNewReport, TheNewButtonLooksAsItsCommandIs) {
  ProgramFrame p(Edition::Xbase, {}, ordersScript(Edition::Xbase));
  ASSERT_TRUE(p.started);
  p.frame()->show();
  QWidget* button = p.toolButton(kCmdFileNew);
  ASSERT_NE(button, nullptr);
  auto look = [&] {
    p.frame()->OnIdleUpdate();
    return button->grab().toImage().convertToFormat(QImage::Format_RGB32);
  };
  const QImage usable = look();
  EXPECT_TRUE(button->isEnabled());
  p.doc().m_inPlaceEditorOpen = true;
  const QImage greyed = look();
  EXPECT_FALSE(button->isEnabled());
  p.doc().m_inPlaceEditorOpen = false;
  EXPECT_EQ(look(), usable);
  // Greyed, the page's ink is gone.
  EXPECT_GT(darkPixelCount(usable), 20);
  EXPECT_LT(darkPixelCount(greyed), darkPixelCount(usable) / 4);
}

// A user-SQL report saved and opened again: File > Open shows its
// statement before it runs, Run opens it with its columns, and ksq /G
// prints it. Cancel in the statement's window leaves without a question
// that comes back.
TEST(FrameNewReport, AUserSqlReportOpensAgainWithItsStatement) {
  ASSERT_TRUE(test::sampleDatabase());
  const std::string dir = test::scratchDir("user_sql_reopen");
  const std::string saved = dir + "/statement.ksq";
  const std::string statement = "select ordno, total from orders where total > 100";
  {
    ProgramFrame p(Edition::Sql, {{"Preferences", "FileNew", "2"}});
    ASSERT_TRUE(p.started);
    constexpr int kIdStatement = 203;
    p.answerNewReportData();
    p.host.onDialog("ListTables", [&](Dialog& d) {
      d.userType(kIdStatement, statement);
      d.userClick(kIdOk);
    });
    ASSERT_TRUE(p.choose(kCmdNewUserSql));
    ASSERT_TRUE(p.doc().m_bReportLoaded) << testing::PrintToString(p.messages());
    p.host.answerFile(saved);
    ASSERT_TRUE(p.choose(kCmdFileSaveAs));
    ASSERT_TRUE(test::fileExists(saved));
    EXPECT_TRUE(p.host.problems().empty()) << testing::PrintToString(p.host.problems());
  }
  // Printed unattended: the statement's rows, as sqlite3 gives them.
  ASSERT_EQ(test::run(test::buildProgram("ksq", dir + "/home", {"/G", saved}, dir + "/stdout", dir + "/stderr")), 0)
      << test::readFile(dir + "/stderr");
  ASSERT_EQ(std::system(("pdftotext -layout '" + dir + "/statement.pdf' '" + dir + "/printed.txt'").c_str()), 0);
  ASSERT_EQ(std::system(("sqlite3 '" + test::odbcSandbox().samplesDb + "' \"" + statement + "\" > '" + dir +
                         "/rows.txt'")
                            .c_str()),
            0);
  std::vector<std::string> expected, printed;
  for (const std::string& row : test::wordsByLine(test::readFile(dir + "/rows.txt")))
    expected.push_back(row.substr(0, row.find('|')));
  for (const std::string& line : test::wordsByLine(test::readFile(dir + "/printed.txt"))) {
    const std::string first = line.substr(0, line.find(' '));
    if (std::find(expected.begin(), expected.end(), first) != expected.end()) printed.push_back(first);
  }
  EXPECT_EQ(printed, expected);
  EXPECT_FALSE(expected.empty());
  for (bool run : {true, false}) {
    SCOPED_TRACE(run ? "Run" : "Cancel");
    ProgramFrame p(Edition::Sql);
    ASSERT_TRUE(p.started);
    std::string shown;
    p.host.onDialog("SQLSTATEMENT", [&](Dialog& d) {
      shown = d.text(1002);
      d.userClick(run ? kIdOk : kIdCancel);
    });
    p.host.answerFile(saved);
    ASSERT_TRUE(p.choose(32001));
    EXPECT_EQ(shown, statement);
    CKesDoc& doc = p.doc();
    EXPECT_EQ(doc.m_bReportLoaded, run) << testing::PrintToString(p.messages());
    if (run) {
      EXPECT_TRUE(doc.m_bUserSqlReport);
      EXPECT_EQ(placedFieldNames(doc), (std::set<std::string>{"ORDNO", "TOTAL"}));
    }
    EXPECT_TRUE(p.host.problems().empty()) << testing::PrintToString(p.host.problems());
  }
}

// A stored statement that no longer runs: each question leaves on No or
// Cancel, and "Change SELECT statement?" edits the statement, which then
// runs in place of the stored one.
TEST(FrameNewReport, AFailingStoredStatementAsksUntilTheUserLeaves) {
  const test::OdbcSandbox& box = test::odbcSandbox();
  const std::string dir = test::scratchDir("user_sql_failing");
  const std::string saved = dir + "/gone.ksq";
  auto sqlite = [&](const std::string& sql) {
    return std::system(("sqlite3 -cmd '.timeout 10000' '" + box.testDb + "' \"" + sql + "\"").c_str());
  };
  ASSERT_EQ(sqlite("drop table if exists sqlgone; drop table if exists sqlkept; create table sqlgone (a integer); "
                   "create table sqlkept (a integer); insert into sqlgone values (5); insert into sqlkept values (7);"),
            0);
  {
    ProgramFrame p(Edition::Sql, {{"Preferences", "FileNew", "2"}});
    ASSERT_TRUE(p.started);
    p.host.onDialog("DSlist", [](Dialog& d) {
      d.userSelect(200, d.findStringExact(200, -1, "KesTest"));
      d.userClick(kIdOk);
    });
    p.host.onDialog("ListTables", [&](Dialog& d) {
      d.userType(203, "select a from sqlgone");
      d.userClick(kIdOk);
    });
    ASSERT_TRUE(p.choose(kCmdNewUserSql));
    ASSERT_TRUE(p.doc().m_bReportLoaded) << testing::PrintToString(p.messages());
    p.host.answerFile(saved);
    ASSERT_TRUE(p.choose(kCmdFileSaveAs));
  }
  ASSERT_EQ(sqlite("drop table sqlgone;"), 0);
  const std::string tryOther = "Error executing SELECT statement for report. Try another Data Source?",
                    change = "Change SELECT statement?";
  // Round 0: another source (the statement fails there too and is not
  // shown again), No, then Yes to change the statement, which opens the
  // report. Round 1: Cancel in the sources, then No: nothing opens.
  for (int round : {0, 1}) {
    SCOPED_TRACE(round);
    ProgramFrame p(Edition::Sql);
    ASSERT_TRUE(p.started);
    int shown = 0;
    p.host.onDialog("SQLSTATEMENT", [&](Dialog& d) {
      ++shown;
      d.userClick(kIdOk);
    });
    p.host.onDialog("CurConnect", [&](Dialog& d) {
      d.userSelect(200, d.findStringExact(200, -1, "KesTest"));
      d.userClick(round == 0 ? kIdOk : kIdCancel);
    });
    std::string edited;
    p.host.onDialog("ListTables", [&](Dialog& d) {
      edited = d.text(203);
      d.setText(203, "select a from sqlkept");
      d.userClick(kIdOk);
    });
    if (round == 0) {
      for (int a : {kIdOk, kIdYes, kIdOk, kIdNo, kIdYes}) p.host.answer(a);
    } else {
      for (int a : {kIdOk, kIdYes, kIdNo}) p.host.answer(a);
    }
    p.host.answerFile(saved);
    ASSERT_TRUE(p.choose(32001));
    EXPECT_EQ(shown, 1);
    std::vector<std::string> questions;
    for (const std::string& m : p.messages())
      if (m == tryOther || m == change) questions.push_back(m);
    CKesDoc& doc = p.doc();
    if (round == 0) {
      EXPECT_EQ(questions, (std::vector<std::string>{tryOther, tryOther, change}));
      EXPECT_EQ(edited, "select a from sqlgone");
      ASSERT_TRUE(doc.m_bReportLoaded) << testing::PrintToString(p.messages());
      EXPECT_TRUE(doc.IsModified());
      const std::string* statement = doc.composite()->dataAccess().ReportStatement();
      ASSERT_NE(statement, nullptr);
      EXPECT_EQ(*statement, "select a from sqlkept");
    } else {
      EXPECT_EQ(questions, (std::vector<std::string>{tryOther, change}));
      EXPECT_FALSE(doc.m_bReportLoaded);
    }
    EXPECT_TRUE(p.host.problems().empty()) << testing::PrintToString(p.host.problems());
  }
}

// The font lists hold the printer's faces from the start: Options > Chart
// Settings before any report lists the TrueType faces that are not
// symbols; after File New the format bar's typeface box holds every face
// of the font table, greyed and naming none while nothing is selected.
TEST(FrameNewReport, TheFontListsHoldThePrintersFaces) {
  ASSERT_TRUE(test::sampleDatabase());
  for (Edition e : {Edition::Sql, Edition::Xbase}) {
    SCOPED_TRACE(editionName(e));
    ProgramFrame p(e, {{"Preferences", "FileNew", "3"}});
    ASSERT_TRUE(p.started);
    p.frame()->show();
    CKesDoc& doc = p.doc();
    ASSERT_FALSE(doc.m_bReportLoaded);
    std::vector<std::string> listed;
    p.host.onSheet("Chart Defaults", [&](PropertySheet& s) {
      Dialog& font = *s.page(0);
      for (int i = 0; i < font.count(CChartFontPage::kIdcName); ++i)
        listed.push_back(font.itemText(CChartFontPage::kIdcName, i));
      s.userCancel();
    });
    ASSERT_TRUE(p.choose(32025));
    const FontTable& table = doc.output().m_FontTable;
    std::vector<std::string> trueType, faces;
    for (size_t i = 0; i < table.count(); ++i) {
      const uint8_t* entry = table.entry(i);
      faces.emplace_back(fontEntryFace(entry));
      if ((entry[kFontFlags] & kFontTrueTypeFlag) && entry[kFontLfCharSet] != 2)  // not symbols
        trueType.emplace_back(fontEntryFace(entry));
    }
    std::sort(trueType.begin(), trueType.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_FALSE(listed.empty());
    EXPECT_EQ(listed, trueType);

    p.answerNewReportData();
    ASSERT_TRUE(p.choose(kCmdFileNew));
    ASSERT_TRUE(doc.m_bReportLoaded);
    QComboBox* box = p.frame()->formatBar()->typefaceCombo();
    std::vector<std::string> offered;
    for (int i = 0; i < box->count(); ++i) offered.push_back(box->itemText(i).toStdString());
    EXPECT_EQ(offered, faces);
    EXPECT_FALSE(box->isEnabled());
    EXPECT_EQ(box->currentIndex(), -1);
    EXPECT_TRUE(p.host.problems().empty()) << testing::PrintToString(p.host.problems());
  }
}

// A new report's summary information starts afresh, not empty: the title
// "Untitled", the program's user as author (kxb's is [User Info]
// UserName), nothing of the old report's subject, keywords or comments.
// Saved, the file holds that, as libgsf reads it.
TEST(FrameNewReport, ANewReportsSummaryIsResetNotEmptied) {
  ASSERT_TRUE(test::sampleDatabase());
  const std::string saved = test::scratchDir("new_summary") + "/new.kxb";
  {
    ProgramFrame p(Edition::Xbase, {{"Preferences", "FileNew", "3"}, {"User Info", "UserName", "Ada Quill"}},
                   test::sampleOrdersScript(Edition::Xbase, "[Record]\nCharField=ORDNO,F,0\n"));
    ASSERT_TRUE(p.started);
    p.host.onDialog("#132", [](Dialog& d) {
      d.userType(1104, "Old title");
      d.userType(1105, "Old subject");
      d.userType(1102, "Someone else");
      d.userType(1103, "old words");
      d.userType(1101, "old comment");
      d.userClick(kIdOk);
    });
    ASSERT_TRUE(p.choose(30028));
    p.host.answer(kIdNo);  // the old report is not saved
    p.answerNewReportData();
    p.key(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(p.doc().m_bReportLoaded);
    p.host.answerFile(saved);
    ASSERT_TRUE(p.choose(kCmdFileSaveAs));
    ASSERT_EQ(p.doc().pathName(), saved);
    EXPECT_TRUE(p.host.problems().empty()) << testing::PrintToString(p.host.problems());
  }
  EXPECT_EQ(test::reportSummaryText(saved),
            "dc:title=Untitled\ndc:creator=Ada Quill\ndc:subject=\ndc:keywords=\ndc:description=\n");
}

// A report a script makes (the script named on the command line) is a new
// report as well: saved, its file holds the title "Untitled" and the
// program's user as author, as libgsf reads them (ksq's user, without a
// registered owner, is the login name).
TEST(FrameNewReport, AScriptsReportHasANewReportsSummary) {
  ASSERT_TRUE(test::sampleDatabase());
  const std::string dir = test::scratchDir("script_summary");
  const passwd* login = getpwuid(getuid());
  ASSERT_NE(login, nullptr);
  struct Case {
    Edition edition;
    std::string author;
  } cases[] = {{Edition::Xbase, "Ada Quill"}, {Edition::Sql, login->pw_name}};
  for (const Case& c : cases) {
    SCOPED_TRACE(editionName(c.edition));
    const std::string saved = dir + "/script." + editionName(c.edition);
    {
      ProgramFrame p(c.edition, {{"User Info", "UserName", "Ada Quill"}}, ordersScript(c.edition));
      ASSERT_TRUE(p.started);
      ASSERT_TRUE(p.doc().m_bReportLoaded);
      p.host.answerFile(saved);
      ASSERT_TRUE(p.choose(kCmdFileSaveAs));
      ASSERT_EQ(p.doc().pathName(), saved);
      EXPECT_TRUE(p.host.problems().empty()) << testing::PrintToString(p.host.problems());
    }
    EXPECT_EQ(test::reportSummaryText(saved), "dc:title=Untitled\ndc:creator=" + c.author +
                                                  "\ndc:subject=\ndc:keywords=\ndc:description=\n");
  }
}

// A new report has a new report's record layout and mail settings, not
// those of the report open before it (labels three across, a stock, mail
// to a recipient field).
TEST(FrameNewReport, ANewReportTakesNoRecordLayoutOrMailOfTheReportBefore) {
  ASSERT_TRUE(test::sampleDatabase());
  ProgramFrame p(Edition::Xbase, {{"Preferences", "FileNew", "3"}},
                 test::sampleOrdersScript(Edition::Xbase,
                                          "[RecordFormat]\nAveryLabel=Address 1x2-5/8\n"
                                          "[Record]\nCharField=ORDNO,F,0\n"));
  ASSERT_TRUE(p.started);
  CKesDoc& doc = p.doc();
  ASSERT_EQ(doc.reportFiles().m_pageRecord.labelStockName, "Address 1x2-5/8");
  ASSERT_NE(doc.reportFiles().m_pageRecord, PageRecordSettings{});
  // As a report read with mail settings leaves them.
  ReportMailSettings& mail = doc.repIO()->m_kept.mail;
  mail.autoSend = 1;
  mail.address = "someone@example.com";
  mail.recipientField = 0;
  p.host.answer(kIdNo);  // the old report is not saved
  p.answerNewReportData();
  p.key(Qt::Key_N, Qt::ControlModifier);
  ASSERT_TRUE(doc.m_bReportLoaded);
  EXPECT_EQ(doc.reportFiles().m_pageRecord, PageRecordSettings{});
  const ReportMailSettings& fresh = doc.repIO()->m_kept.mail;
  EXPECT_EQ(fresh.autoSend, 0);
  EXPECT_EQ(fresh.address, "");
  EXPECT_EQ(fresh.recipientField, -1);
  EXPECT_TRUE(p.host.problems().empty()) << testing::PrintToString(p.host.problems());
}
