// User functions made, edited, renamed and deleted through Calculations >
// User Function... in the program's main window, by scripted dialogs in
// both programs and once in the real Qt windows: each change is written
// to the user's library, and a new process of the program, reading the
// library again, prints a report over the functions with their new
// bodies and names.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "composite/composite.h"
#include "expr/user_function.h"
#include "platform/helpers.h"
#include "samples/writers/dbf_writer.h"
#include "tests/app/program_frame.h"
#include "tests/app/program_print.h"
#include "tests/app/user_steps.h"
#include "tests/support/odbc_sandbox.h"
#include "tests/support/program_run.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

constexpr uint32_t kCmdUserFunctions = 30720;
constexpr int kRows = 1241, kNew = 202, kEdit = 201, kDelete = 203;
constexpr int kDeclaration = 1250, kBody = 1236;

// One step in the User Functions list: New (no name), Edit or Delete of
// the function listed under name; the editor's declaration and body
// (empty: left as they are).
struct Change {
  const char* name;
  int button;
  const char* declaration;
  const char* body;
};

// The functions a person makes, edits, renames and deletes: KXMUL's body
// is edited, TWICE (which QUAD calls) is renamed DOUBLE, GONE is deleted.
const std::vector<Change> kChanges = {
    {"", kNew, "KXMUL(N_X)", "X*2"},
    {"KXMUL", kEdit, "", "X*3"},
    {"", kNew, "TWICE(N_A)", "A*2"},
    {"", kNew, "QUAD(N_Y)", "TWICE(TWICE(Y))"},
    {"", kNew, "GONE(N_Z)", "Z"},
    {"TWICE", kEdit, "DOUBLE(N_A)", ""},
    {"GONE", kDelete, "", ""},
};

// The report's data, the same for both programs: a table NUMS with the
// numbers 1, 2 and 7 in N, as a dBASE table beside the scripts and as a
// table of the test data source.
const int kNumbers[] = {1, 2, 7};

std::string dataSection(Edition e, const std::string& dir) {
  if (e == Edition::Sql) return "[Report]\nDataSource=KesTest\nMasterTable=nums\n";
  return "[Report]\nMasterTable=" + dir + "/NUMS.DBF\n";
}

void writeNumbers(Edition e, const std::string& dir) {
  if (e == Edition::Sql) {
    std::string rows;
    for (int n : kNumbers) rows += std::string(rows.empty() ? "" : ",") + "(" + std::to_string(n) + ")";
    ASSERT_EQ(std::system(("sqlite3 '" + test::odbcSandbox().testDb +
                           "' \"drop table if exists nums; create table nums (n integer); insert into nums values " +
                           rows + ";\"")
                              .c_str()),
              0);
    return;
  }
  ixw::DbfLayout layout;
  layout.fields = {{"N", 'N', 4, 0}};
  std::vector<std::string> records;
  for (int n : kNumbers) records.push_back(ixw::recordBytes(false, {ixw::numberValue(n, 4, 0)}));
  test::writeFile(dir + "/NUMS.DBF", ixw::dbfFile(layout, records));
}

// The user's library of this program, as the program's main window left
// it, copied into the settings folder of a new process, which prints a
// script calling the functions: the printed lines of numbers.
std::vector<std::vector<std::string>> printedByNewProcess(Edition e, const std::string& dir,
                                                          const std::string& calculations) {
  const std::string program = e == Edition::Sql ? "ksq" : "kxb";
  const std::string home = dir + "/home-" + program;
  std::filesystem::create_directories(home);
  test::EditionScope edition(e);
  const std::string library = UserFunctionLibraryPath(false);
  std::filesystem::copy_file(library, home + "/" + std::string(fileNamePart(library)),
                             std::filesystem::copy_options::overwrite_existing);
  test::writeFile(dir + "/calls.kss", dataSection(e, dir) + "[Record]\nNumField=N,F,0.5,0,,4,0,0\n" + calculations);
  return test::lineFigures(test::printWithProgram(program, dir, "calls.kss"), "^([0-9]+) ([0-9]+) ([0-9]+)$");
}

// What the new process prints: each number, its KXMUL and its QUAD.
std::vector<std::vector<std::string>> expectedFigures() {
  std::vector<std::vector<std::string>> lines;
  for (int n : kNumbers) lines.push_back({std::to_string(n), std::to_string(n * 3), std::to_string(n * 4)});
  return lines;
}

const char* const kCalls = "CalcNum=Mul,F,2,0,,8,0,0,\"KXMUL(N)\"\nCalcNum=Quad,F,3.5,0,,8,0,0,\"QUAD(N)\"\n";

// The functions of the library as the program holds them: name = body.
std::vector<std::string> heldFunctions(CKesDoc& doc) {
  std::vector<std::string> held;
  for (const UserFunctionRecord* u = doc.composite()->expr().userFunctions(); u; u = u->next) {
    std::string body = u->bodyText;
    body.erase(body.find_last_not_of(' ') + 1);
    held.push_back(u->name + " = " + body);
  }
  return held;
}

const std::vector<std::string> kHeld = {"KXMUL = X*3", "DOUBLE = A*2", "QUAD = DOUBLE(DOUBLE(Y))"};

struct FrameUserFunctions : ::testing::Test {
  void SetUp() override { removeLibraries(); }
  void TearDown() override { removeLibraries(); }
  static void removeLibraries() {
    for (Edition e : {Edition::Xbase, Edition::Sql}) {
      test::EditionScope scope(e);
      std::remove(UserFunctionLibraryPath(false).c_str());
    }
  }
};

}  // namespace

// Both programs, the dialogs scripted: KXMUL's new body is written in
// place of the old, the renamed TWICE keeps QUAD running under its new
// name, the deleted GONE is gone; no message is shown. A new process
// prints each number tripled and quadrupled; GONE no longer compiles there.
TEST_F(FrameUserFunctions, ChangesInTheScriptedDialogsRunInTheNextProcess) {
  for (Edition e : {Edition::Xbase, Edition::Sql}) {
    SCOPED_TRACE(e == Edition::Sql ? "ksq" : "kxb");
    const std::string dir = test::scratchDir(e == Edition::Sql ? "udf_ksq" : "udf_kxb");
    writeNumbers(e, dir);
    test::writeFile(dir + "/nums.kss", dataSection(e, dir) + "[Record]\nNumField=N,F,0.5,0,,4,0,0\n");
    {
      test::ProgramFrame p(e, {}, dir + "/nums.kss");
      ASSERT_TRUE(p.started);
      size_t next = 0;
      p.host.onDialog("#10097", [&](Dialog& d) {
        ASSERT_LT(next, kChanges.size());
        const Change& c = kChanges[next++];
        if (*c.declaration) d.userType(kDeclaration, c.declaration);
        if (*c.body) d.userType(kBody, c.body);
        d.userClick(kIdOk);
        EXPECT_TRUE(d.isEnded()) << c.declaration << c.body;
      });
      p.host.onDialog("#10093", [&](Dialog& d) {
        while (next < kChanges.size()) {
          const Change& c = kChanges[next];
          if (*c.name) {
            int row = -1;
            for (int r = 0; r < d.rowCount(kRows); ++r)
              if (d.rowText(kRows, r, 0) == c.name) row = r;
            ASSERT_GE(row, 0) << c.name;
            d.userSelectRow(kRows, row);
          }
          if (c.button == kDelete) ++next;
          d.userClick(c.button);
        }
        d.userClick(kIdCancel);
      });
      ASSERT_TRUE(p.choose(kCmdUserFunctions));
      EXPECT_EQ(next, kChanges.size());
      EXPECT_EQ(p.messages(), std::vector<std::string>{});
      EXPECT_EQ(heldFunctions(p.doc()), kHeld);
    }
    EXPECT_EQ(printedByNewProcess(e, dir, kCalls), expectedFigures());
    // The deleted function is no longer in the library: a call of it is
    // not recognised.
    const std::string program = e == Edition::Sql ? "ksq" : "kxb";
    test::writeFile(dir + "/gone.kss",
                    dataSection(e, dir) + "[Record]\nNumField=N,F,0.5,0,,4,0,0\nCalcNum=G,F,2,0,,8,0,0,\"GONE(N)\"\n");
    const test::Command gone = test::buildProgram(program, dir + "/home-" + program, {"/G", dir + "/gone.kss"},
                                                  dir + "/stdout", dir + "/stderr");
    EXPECT_NE(test::run(gone), 0);
    EXPECT_NE(test::readFile(dir + "/stderr").find(program + ": Unrecognized name or operator"), std::string::npos)
        << test::readFile(dir + "/stderr");
  }
}

// The same changes in the real windows of kxb: typed into the editor's
// boxes, the list's buttons clicked; no message box comes up between
// them, and a new process prints over the functions as changed.
TEST_F(FrameUserFunctions, ChangesInTheWindowsRunInTheNextProcess) {
  const Edition e = Edition::Xbase;
  const std::string dir = test::scratchDir("udf_windows");
  writeNumbers(e, dir);
  test::writeFile(dir + "/nums.kss", dataSection(e, dir) + "[Record]\nNumField=N,F,0.5,0,,4,0,0\n");
  {
    test::ProgramFrame p(e, {}, dir + "/nums.kss", true);
    ASSERT_TRUE(p.started);
    test::UserSteps steps;
    // A row of the list (the function's name alone) made current.
    auto pickRow = [](QWidget& w, const QString& name) {
      auto* list = test::control<QTreeWidget>(w, kRows);
      if (!list) return false;
      for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        if (item->text(0) != name) continue;
        if (list->currentItem() == item) return true;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
        return false;
      }
      return false;
    };
    // A box's text replaced as a person does it: all selected, typed over.
    auto typeOver = [](QWidget* box, const char* text) {
      box->setFocus();
      QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(box, text);
    };
    for (const Change& c : kChanges) {
      steps.add("User Functions", [&pickRow, c](QWidget& w) {
        if (*c.name && !pickRow(w, c.name)) return false;
        return c.button == kDelete ? test::click(w, c.button) : test::post(w, c.button);
      });
      if (c.button == kDelete) continue;
      steps.add(c.button == kNew ? "New User Function" : "Edit User Function", [&typeOver, c](QWidget& w) {
        auto* declaration = test::control<QLineEdit>(w, kDeclaration);
        auto* body = test::control<QPlainTextEdit>(w, kBody);
        if (!declaration || !body) return false;
        if (*c.declaration) typeOver(declaration, c.declaration);
        if (*c.body) typeOver(body, c.body);
        // Posted: a message box the commit brought up would be on top for
        // the next step, which fails naming it.
        return test::post(w, kIdOk);
      });
    }
    steps.add("User Functions", [](QWidget& w) { return test::click(w, kIdCancel); });
    test::chooseMenu(p.frame()->menuBar(), steps, "&Calculations", kCmdUserFunctions);
    EXPECT_EQ(heldFunctions(p.doc()), kHeld);
  }
  EXPECT_EQ(printedByNewProcess(e, dir, kCalls), expectedFigures());
}
