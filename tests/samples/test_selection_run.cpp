// The record selection end to end, in each program's edition: the demo's
// orders report is opened, "TOTAL greater than 100" is built through
// Database > Filter (Query) as a user builds it (QTest clicks and keys on
// the Qt windows: the list, the condition editor, Select Field), the report
// is saved and printed unattended by the program to PDF, and the printed
// orders are exactly the sample database's orders above 100. Reopened, the
// selection reads the same.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "composite/composite.h"
#include "data/sql/composite_sql.h"
#include "dialogs/calc/condition_text.h"
#include "dialogs/calc/record_selection.h"
#include "document/kes_doc.h"
#include "document/rep_io.h"
#include "platform/edition.h"
#include "platform/ui/scripted_host.h"
#include "tests/app/edition_scope.h"
#include "tests/samples/demo_home.h"
#include "tests/support/program_run.h"
#include "tests/support/sqlite_rows.h"
#include "tests/support/testsupport.h"

namespace kes::test {
namespace {

template <typename W>
W* selectionControl(int id) {
  QWidget* w = QApplication::activeModalWidget();
  return w ? w->findChild<W*>(QString("ctl%1").arg(id)) : nullptr;
}

// One step of the user's work on the window now on top; false while there
// is nothing to do yet.
bool selectionUserStep() {
  QWidget* top = QApplication::activeModalWidget();
  if (!top) return false;
  const QString title = top->windowTitle();
  // A click that opens a window runs its own loop: it is made after this
  // step returns, so that the steps go on inside that loop.
  auto click = [](int id) {
    auto* b = selectionControl<QPushButton>(id);
    if (b) QTimer::singleShot(0, b, [b] { QTest::mouseClick(b, Qt::LeftButton); });
    return b != nullptr;
  };
  if (title == "Select Field Name") {
    // The field list is a list view: a row of columns, the name first.
    auto* list = selectionControl<QTreeWidget>(1241);
    if (!list) return false;
    // A field on the layout is marked "* ".
    QList<QTreeWidgetItem*> found = list->findItems("TOTAL", Qt::MatchFixedString, 0);
    if (found.isEmpty()) found = list->findItems("* TOTAL", Qt::MatchFixedString, 0);
    if (found.isEmpty()) return false;
    // The row is clicked once the list is laid out, and OK only once the
    // row is current: a click before that would land on another row.
    if (list->currentItem() != found[0]) {
      const QRect row = list->visualItemRect(found[0]);
      if (row.isEmpty()) return false;
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
      return true;
    }
    return click(1);
  }
  if (title == "Insert Condition" || title == "Insert Selection Rule") {
    auto* field = selectionControl<QListWidget>(1260);
    auto* op = selectionControl<QComboBox>(204);
    auto* value = selectionControl<QLineEdit>(1079);
    if (!field || !op || !value) return false;
    if (field->count() == 0) return click(1259);
    if (op->currentText() != "greater than") {
      op->setFocus();
      QTest::keyClick(op, Qt::Key_Down);
      return true;
    }
    if (value->text().isEmpty()) {
      QTest::keyClicks(value, "100");
      return true;
    }
    return click(1);
  }
  if (title == "Filter" || title == "Query") {
    auto* list = selectionControl<QListWidget>(200);
    return list && list->count() == 1 && click(1);
  }
  return false;
}

std::string selectionTextOf(CKesDoc& doc) {
  char text[400] = {};
  doc.composite()->GetCriteriaText(text, sizeof text);
  return text;
}

class SelectionRun : public ::testing::TestWithParam<const char*> {};

TEST_P(SelectionRun, TotalAboveOneHundredPrintsOnlyThoseOrders) {
  const std::string program = GetParam();
  const std::string demo = KES_DEMO_FOLDER;
  const std::string built = demo + "/" + program + "/orders." + program;
  ASSERT_TRUE(fileExists(built)) << "tools/demo has not run";
  const std::string home = demoSettingsHome("selection_home", demo + "/samples");
  setenv("ODBCSYSINI", home.c_str(), 1);
  setenv("ODBCINI", (home + "/odbc.ini").c_str(), 1);
  const std::string dir = scratchDir("selection_run");
  const std::string report = dir + "/selected." + program;
  std::filesystem::copy_file(built, report);

  EditionScope edition{program == "kxb" ? Edition::Xbase : Edition::Sql};
  ensureApp();
  auto host = std::make_unique<ScriptedDialogHost>();
  CKesDoc doc;
  ASSERT_TRUE(doc.CreateReportObjects());
  ASSERT_TRUE(doc.LoadSettings());
  CKesComposite* c = doc.composite();
  c->m_pfnConditionText = FormatConditionText;
  std::unique_ptr<KesCompositeSql> sql;
  if (!isXbase()) {
    sql = std::make_unique<KesCompositeSql>(doc, *c);
    c->SetDataAccess(sql.get());
  }
  ASSERT_EQ(doc.OnOpenDocument(report), 1) << (host->messages().empty() ? "" : host->messages()[0].text);
  ASSERT_EQ(c->CountCriteriaClauses(), 0);

  // The dialogs on the Qt back end, worked by QTest.
  host.reset();
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [] { selectionUserStep(); });
  user.start(30);
  QTimer guard;
  // A window the steps cannot work is closed when a hang would be, and
  // every window under it with it; the steps stop, or they would open the
  // windows again.
  QObject::connect(&guard, &QTimer::timeout, [&user] {
    user.stop();
    if (QWidget* w = QApplication::activeModalWidget()) w->close();
  });
  QTimer::singleShot(kHangBoundMs, &guard, [&guard] { guard.start(200); });
  EXPECT_EQ(RunRecordSelectionDialog(doc), 1);
  user.stop();
  guard.stop();
  // The SQL edition names the column as the database does (lower case).
  const std::string expected = std::string("Include all records where ") + (isXbase() ? "TOTAL" : "total") +
                               " is greater than 100";
  EXPECT_EQ(selectionTextOf(doc), expected);
  EXPECT_TRUE(doc.IsModified());

  host = std::make_unique<ScriptedDialogHost>();
  ASSERT_TRUE(doc.OnSaveDocument(report) && doc.repIO()->m_bSaved);
  doc.ResetReport(true);
  ASSERT_EQ(doc.OnOpenDocument(report), 1);
  EXPECT_EQ(selectionTextOf(doc), expected);
  doc.ResetReport(true);
  c->ClearDataModel();
  if (sql) {
    c->SetDataAccess(nullptr);
    sql->StopQueryLibrary();
  }
  for (const auto& m : host->messages()) ADD_FAILURE() << m.text;

  // Printed by the program as a user's /G prints it.
  const std::string pdf = dir + "/selected.pdf", text = dir + "/selected.txt";
  Command command = buildProgram(program, home, {"/G", report}, dir + "/stdout", dir + "/stderr");
  command.env.insert(command.env.end(), {"QT_QPA_PLATFORM=offscreen", "ODBCSYSINI=" + home, "ODBCINI=" + home + "/odbc.ini"});
  ASSERT_EQ(run(command), 0) << readFile(command.err);
  ASSERT_EQ(std::system(("pdftotext -layout '" + pdf + "' '" + text + "'").c_str()), 0);
  // Record lines: order number, customer, date, total.
  const std::string recordLine = "([0-9]{6,}) [0-9]+ \\S+ (-?[0-9,]+\\.[0-9]{2})";
  std::multiset<std::vector<std::string>> printed;
  for (auto& row : lineFigures(wordsByLine(readFile(text)), recordLine)) printed.insert(row);
  // The same lines of the report printed without the selection: every order.
  ASSERT_EQ(std::system(("pdftotext -layout '" + demo + "/" + program + "/orders.pdf' '" + dir + "/all.txt'").c_str()), 0);
  const size_t everyOrder = lineFigures(wordsByLine(readFile(dir + "/all.txt")), recordLine).size();
  EXPECT_EQ(everyOrder, sqliteColumns(demo + "/samples/sample.db", "select ordno from orders").size());
  std::multiset<std::vector<std::string>> wanted;
  for (auto& row : sqliteColumns(demo + "/samples/sample.db",
                                 "select ordno, printf('%.2f', total) from orders where total > 100"))
    wanted.insert(row);
  ASSERT_FALSE(wanted.empty());
  EXPECT_LT(wanted.size(), everyOrder);
  EXPECT_EQ(printed, wanted);
}

INSTANTIATE_TEST_SUITE_P(Programs, SelectionRun, ::testing::Values("kxb", "ksq"));

}  // namespace
}  // namespace kes::test
