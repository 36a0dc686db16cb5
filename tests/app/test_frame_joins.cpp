// A join made in the SQL program's main window over the demo's database
// (Database > Joins, the Join dialog, the table and field pickers), in a
// report whose calculation, total condition and selection name a column
// that the joined table has too: the names in the texts are tied to the
// master table, the calculation edits and saves without a word, and
// another run of the program prints the report unattended with the
// values SQLite gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "composite/composite.h"
#include "platform/char_case.h"
#include "data/sql/join_dialogs.h"
#include "tests/app/program_print.h"
#include "tests/app/program_start.h"
#include "tests/document/dataflow_fixture.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/support/printed_words.h"
#include "tests/support/program_run.h"
#include "tests/support/sqlite_rows.h"

using namespace kes;

namespace frame_joins {

constexpr uint32_t kCmdJoins = 30610, kCmdCalculatedFields = 30700, kCmdSave = 30010, kCmdSaveAs = 30020;
// The calculation list's rows and Edit; the expression editor's text.
constexpr int kCalcRows = 1241, kCalcEdit = 201, kExpression = 1236;

std::string trimmed(const std::string& text) { return text.substr(0, text.find_last_not_of(' ') + 1); }

FieldRecord* fieldNamed(CKesComposite& c, const std::string& name) {
  for (FieldRecord* f = c.firstField(); f; f = f->nextInList)
    if (equalNoCase1252(f->name, name) && !f->isDuplicate()) return f;
  return nullptr;
}

}  // namespace frame_joins

// The steps a person takes: a report on orders with Dbl = custno*2, its
// records chosen by custno <= 20, and a count of the orders with custno > 10;
// then orders.custno = customer.custno joined through the Joins dialog.
// Printed right away, then saved and printed by another run.
TEST(FrameJoins, AJoinTiesClashingNamesToTheirTableAndTheReportPrints) {
  using namespace frame_joins;
  ASSERT_TRUE(test::sampleDatabase());
  const std::string dir = test::scratchDir("frame_joins");
  const std::string report = dir + "/joined.ksq";
  const std::string db = test::odbcSandbox().samplesDb;
  const std::string join = " FROM orders o JOIN customer c ON c.custno = o.custno WHERE o.custno <= 20";
  const std::vector<std::string> want =
      test::sqliteRows(db, "SELECT o.ordno, o.custno, o.custno * 2" + join + " ORDER BY o.ordno", " ");
  const std::vector<std::string> counted =
      test::sqliteRows(db, "SELECT 'Counted', count(*)" + join + " AND o.custno > 10", " ");
  ASSERT_GE(want.size(), 20u);
  ASSERT_EQ(counted.size(), 1u);
  // Every order's number: a line of an order the selection leaves out is
  // seen too.
  std::set<std::string> keys;
  for (const std::string& key : test::sqliteRows(db, "SELECT ordno FROM orders")) keys.insert(key);
  ASSERT_GT(keys.size(), want.size());
  // The order lines and the count's line of a printed text.
  auto expectPrinted = [&](const std::string& text) {
    std::vector<std::string> printed;
    std::string total;
    for (const std::string& line : test::wordsByLine(text)) {
      if (keys.count(line.substr(0, line.find(' ')))) printed.push_back(line);
      if (line.rfind("Counted", 0) == 0) total = line;
    }
    EXPECT_EQ(printed, want);
    EXPECT_EQ(total, counted[0]);
  };

  {
    test::ProgramStart p(Edition::Sql, {},
                         test::sampleOrdersScript(Edition::Sql,
                                                  "[Record]\nCharField=ORDNO,F,0\nNumField=CUSTNO,F,1.5,2,,6,0,0\n"
                                                  "CalcNum=Dbl,F,3,2,,8,0,0,\"custno*2\"\n"
                                                  "[Summary]\nTextField=\"Counted\",F,0\n"
                                                  "CalcNum=Cnt,F,1.5,2,,6,0,0,0,CUSTNO,G,E,T\n"
                                                  "[Sort]\nSortField1=ORDNO\n"));
    ASSERT_TRUE(p.started);
    ASSERT_TRUE(p.doc().m_bReportLoaded) << p.firstMessage();
    CKesComposite& c = *p.doc().composite();
    FieldRecord* dbl = fieldNamed(c, "Dbl");
    FieldRecord* cnt = fieldNamed(c, "Cnt");
    ASSERT_TRUE(dbl && cnt);
    // The count's condition and the selection, as their dialogs leave them.
    cnt->conditionText = "custno > 10";
    ASSERT_EQ(c.CompileFieldExpression(cnt, 1), 0);
    c.m_criteria = test::Criteria()
                       .clause(c.IndexOfField(fieldNamed(c, "custno")), kCritLessEqual, [](test::Criteria& k) { k.number(20); })
                       .end()
                       .bytes;

    // Database > Joins: the Join dialog opens at once for a new join.
    p.answerNewJoin("customer", "custno");
    ASSERT_TRUE(p.choose(kCmdJoins));
    ASSERT_EQ(CountReportJoins(c), 1) << p.firstMessage();
    EXPECT_EQ(trimmed(dbl->expressionText), "orders.custno*2");
    EXPECT_EQ(trimmed(cnt->conditionText), "orders.custno > 10");
    expectPrinted(p.printToPdf(dir + "/at-once.pdf"));

    // Calculations > Calculated Field..., Edit, OK: accepted as it stands.
    std::string shown;
    p.host.onDialog("#10097", [&](Dialog& d) {
      shown = d.text(kExpression);
      d.userClick(kIdOk);
      if (!d.isEnded()) d.userClick(kIdCancel);
    });
    p.host.onDialog("#10091", [](Dialog& d) {
      for (int row = 0; row < d.rowCount(kCalcRows); ++row)
        if (d.rowText(kCalcRows, row, 0).find("Dbl") != std::string::npos) d.userSelectRow(kCalcRows, row);
      d.userClick(kCalcEdit);
      d.userClick(kIdCancel);
    });
    ASSERT_TRUE(p.choose(kCmdCalculatedFields));
    EXPECT_EQ(trimmed(shown), "orders.custno*2");
    EXPECT_TRUE(p.host.messages().empty()) << p.firstMessage();

    p.host.answerFile(report);
    ASSERT_TRUE(p.choose(kCmdSaveAs));
    ASSERT_TRUE(test::fileExists(report)) << p.firstMessage();
  }

  // Printed unattended by another run of the program.
  const std::string pdf = dir + "/joined.pdf", text = dir + "/joined.txt";
  ASSERT_EQ(test::run(test::buildProgram("ksq", dir + "/home", {"/G", report}, dir + "/stdout", dir + "/stderr")), 0)
      << test::readFile(dir + "/stdout") << test::readFile(dir + "/stderr");
  ASSERT_EQ(std::system(("pdftotext -layout '" + pdf + "' '" + text + "'").c_str()), 0);
  expectPrinted(test::readFile(text));
}

// A report built from a script with "Page n of N" in its page footer,
// saved under a name, then given a join (the saved file not opened again):
// the page number stays in its footer, saved, and printed by another run.
TEST(FrameJoins, AJoinAfterSaveAsKeepsThePageNumber) {
  using namespace frame_joins;
  ASSERT_TRUE(test::sampleDatabase());
  const std::string dir = test::scratchDir("frame_joins_paged");
  const std::string report = dir + "/paged.ksq";
  {
    test::ProgramStart p(Edition::Sql, {},
                         test::sampleOrdersScript(Edition::Sql,
                                                  "[Record]\nCharField=ORDNO,F,0\n[PageFooter]\nTextField=\"Page\",F,0\n"
                                                  "CalcNum=PageNo,F,0.6,0,,4,0,0,\"PAGENO()\"\n"
                                                  "TextField=\"of\",F,1.2\nCalcNum=PageOf,F,1.6,0,,4,0,0,\"LASTPAGE()\"\n"));
    ASSERT_TRUE(p.started);
    ASSERT_TRUE(p.doc().m_bReportLoaded) << p.firstMessage();
    p.host.answerFile(report);
    ASSERT_TRUE(p.choose(kCmdSaveAs));
    p.answerNewJoin("customer", "custno");
    ASSERT_TRUE(p.choose(kCmdJoins));
    ASSERT_EQ(CountReportJoins(*p.doc().composite()), 1) << p.firstMessage();
    FieldRecord* pageNo = fieldNamed(*p.doc().composite(), "PageNo");
    ASSERT_NE(pageNo, nullptr);
    EXPECT_FALSE(pageNo->flags & kFlagNewField);
    ASSERT_TRUE(p.choose(kCmdSave));
  }
  const std::string pdf = dir + "/paged.pdf", text = dir + "/paged.txt";
  ASSERT_EQ(test::run(test::buildProgram("ksq", dir + "/home", {"/G", report}, dir + "/stdout", dir + "/stderr")), 0)
      << test::readFile(dir + "/stdout") << test::readFile(dir + "/stderr");
  ASSERT_EQ(std::system(("pdftotext -layout '" + pdf + "' '" + text + "'").c_str()), 0);
  const std::vector<std::string> lines = test::wordsByLine(test::readFile(text));
  int pages = 0;
  for (const std::string& line : lines)
    if (line.rfind("Page ", 0) == 0) {
      ++pages;
      EXPECT_EQ(line.substr(0, line.find(" of ")), "Page " + std::to_string(pages)) << line;
    }
  EXPECT_GT(pages, 1);
}

// Database > Master Table moved to the customers, which lack the orders'
// number and total: the warning lists them, Cancel there and Cancel in
// the dialog leave the report as it was. Saved and printed by another
// run, every field prints what SQLite gives.
TEST(FrameJoins, AMasterTableChangeCancelledAtItsWarningKeepsEveryField) {
  using namespace frame_joins;
  ASSERT_TRUE(test::sampleDatabase());
  const std::string dir = test::scratchDir("frame_master_cancel");
  const std::string report = dir + "/kept.ksq";
  {
    test::ProgramStart p(Edition::Sql, {},
                         test::sampleOrdersScript(Edition::Sql,
                                                  "[Record]\nCharField=ORDNO,F,0\nNumField=CUSTNO,F,1.5,0,,6,0,0\n"
                                                  "CalcNum=K,F,3,0,,6,0,0,\"CUSTNO+1\"\n"
                                                  "NumField=TOTAL,F,4.5,2,,9,2,0\n[Sort]\nSortField1=ORDNO\n"));
    ASSERT_TRUE(p.started);
    ASSERT_TRUE(p.doc().m_bReportLoaded) << p.firstMessage();
    std::vector<std::string> listed;
    p.host.onDialog("ListTables", [](Dialog& d) {
      d.userSelect(200, d.findStringExact(200, -1, "customer"));
      d.userClick(kIdOk);
    });
    p.host.onDialog("DDelCon", [&listed](Dialog& d) {
      for (int i = 0; i < d.count(200); ++i) listed.push_back(d.itemText(200, i));
      d.userClick(kIdCancel);
    });
    p.host.onDialog("Database", [](Dialog& d) {
      d.userClick(214);  // Table...
      d.userClick(kIdOk);
      d.userClick(kIdCancel);
    });
    ASSERT_TRUE(p.choose(30600));
    EXPECT_EQ(listed, (std::vector<std::string>{"ordno / Data", "total / Data"}));
    CKesComposite& c = *p.doc().composite();
    EXPECT_STREQ(c.m_slots[0]->path, "orders");
    for (const char* name : {"ORDNO", "CUSTNO", "K", "TOTAL", "orddate", "shipped", "notes"})
      EXPECT_NE(fieldNamed(c, name), nullptr) << name;
    p.host.answerFile(report);
    ASSERT_TRUE(p.choose(kCmdSaveAs));
    ASSERT_TRUE(test::fileExists(report)) << p.firstMessage();
  }
  const std::vector<std::string> want = test::sqliteRows(
      test::odbcSandbox().samplesDb, "SELECT ordno, custno, custno + 1, printf('%.2f', total) FROM orders ORDER BY ordno",
      " ");
  ASSERT_GE(want.size(), 20u);
  std::set<std::string> keys;
  for (const std::string& line : want) keys.insert(line.substr(0, line.find(' ')));
  std::vector<std::string> printed;
  for (const std::string& line : test::printWithProgram("ksq", dir, "kept.ksq"))
    if (keys.count(line.substr(0, line.find(' ')))) printed.push_back(line);
  EXPECT_EQ(printed, want);
}

namespace frame_joins {

// The tables <prefix>ord (orders: ordno, custno) and <prefix>cust (cno,
// name) of the test source, every order with its customer, and a report
// over the orders joined to the customers in the window (Database >
// Joins), ORDNO and CUSTNO placed, saved as dir/joined.ksq.
void saveJoinedReport(const std::string& dir, const std::string& prefix) {
  const std::string ord = prefix + "ord", cust = prefix + "cust";
  ASSERT_TRUE(test::sqliteScript(test::odbcSandbox().testDb, dir + "/tables.sql",
                                 "drop table if exists " + ord + "; drop table if exists " + cust +
                                     "; drop table if exists " + prefix + "gone; create table " + cust +
                                     " (cno integer, name varchar(10)); create table " + ord +
                                     " (ordno varchar(6), custno integer); insert into " + cust +
                                     " values (1, 'Ash'), (2, 'Birch'), (3, 'Cedar'); insert into " + ord +
                                     " values ('A001', 1), ('A002', 2), ('A003', 3), ('A004', 1);"));
  test::writeFile(dir + "/joined.kss", "[Report]\nDataSource=KesTest\nMasterTable=" + ord +
                                           "\n[Record]\nCharField=ORDNO,F,0\nNumField=CUSTNO,F,1,0,,6,0,0\n");
  test::ProgramStart p(Edition::Sql, {}, dir + "/joined.kss");
  ASSERT_TRUE(p.started);
  ASSERT_TRUE(p.doc().m_bReportLoaded) << p.firstMessage();
  p.answerNewJoin(cust, "custno");
  ASSERT_TRUE(p.choose(kCmdJoins));
  ASSERT_EQ(CountReportJoins(*p.doc().composite()), 1) << p.firstMessage();
  p.host.answerFile(dir + "/joined.ksq");
  ASSERT_TRUE(p.choose(kCmdSaveAs));
  ASSERT_TRUE(test::fileExists(dir + "/joined.ksq")) << p.firstMessage();
}

// A printed word and where it begins (points, rounded).
struct PlacedWord {
  int y, x;
  std::string text;
  auto operator<=>(const PlacedWord&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const PlacedWord& w) {
    return out << w.text << "@" << w.x << "," << w.y;
  }
};

// The printed words of the first page, line by line from left to right.
std::vector<PlacedWord> placedWords(const std::string& pdf) {
  std::vector<PlacedWord> words;
  const auto pages = test::pdfWords(pdf);
  if (!pages.empty())
    for (const test::PdfWord& w : pages[0])
      words.push_back({int(std::lround(w.yMin)), int(std::lround(w.xMin)), w.text});
  std::sort(words.begin(), words.end());
  return words;
}

}  // namespace frame_joins

// Columns added by sqlite3 to both tables of a saved joined report: an
// unattended run prints the same words at the same places as before (the
// new columns are never placed), and the window offers them in Insert
// Field as not placed.
TEST(FrameJoins, ColumnsAddedToTheTablesOfASavedJoinStayUnplaced) {
  using namespace frame_joins;
  const std::string dir = test::scratchDir("frame_joins_added");
  ASSERT_NO_FATAL_FAILURE(saveJoinedReport(dir, "ja_"));
  const auto before = placedWords(test::printPdfWithProgram("ksq", dir, "joined.ksq"));
  std::vector<std::string> texts;
  for (const PlacedWord& w : before) texts.push_back(w.text);
  std::vector<std::string> want;
  for (const std::string& row : test::sqliteRows(test::odbcSandbox().testDb, "SELECT ordno, custno FROM ja_ord "
                                                                              "JOIN ja_cust ON cno = custno ORDER BY ordno",
                                                 " "))
    for (const std::string& word : test::wordsOf(row)) want.push_back(word);
  EXPECT_EQ(texts, want);

  ASSERT_TRUE(test::sqliteScript(test::odbcSandbox().testDb, dir + "/alter.sql",
                                 "alter table ja_cust add column extra integer; update ja_cust set extra = 7;"
                                 " alter table ja_ord add column more integer; update ja_ord set more = 5;"));
  EXPECT_EQ(placedWords(test::printPdfWithProgram("ksq", dir, "joined.ksq")), before);

  test::ProgramStart p(Edition::Sql, {}, dir + "/joined.ksq");
  ASSERT_TRUE(p.doc().m_bReportLoaded) << p.firstMessage();
  ASSERT_TRUE(p.choose(30400));  // Insert > Field
  Dialog* insert = p.host.modeless("#10090");
  ASSERT_NE(insert, nullptr);
  std::map<std::string, std::string> marks;
  for (int row = 0; row < insert->rowCount(1241); ++row) {
    const std::string line = insert->rowText(1241, row, 0);
    marks[line.substr(2)] = line.substr(0, 2);
  }
  p.doc().dialogs().DropInsertFieldWindow();
  EXPECT_EQ(marks["ordno"], "* ");
  EXPECT_EQ(marks["custno"], "* ");
  EXPECT_EQ(marks["extra"], "  ");
  EXPECT_EQ(marks["more"], "  ");
}

// The joined table renamed by sqlite3: opening the report asks only
// whether to choose it again, and an unattended run says only that.
TEST(FrameJoins, AJoinedTableNotFoundIsOnlyAskedFor) {
  using namespace frame_joins;
  const std::string dir = test::scratchDir("frame_joins_gone");
  ASSERT_NO_FATAL_FAILURE(saveJoinedReport(dir, "jg_"));
  ASSERT_TRUE(test::sqliteScript(test::odbcSandbox().testDb, dir + "/rename.sql",
                                 "alter table jg_cust rename to jg_gone;"));
  const std::string question = "Cannot find related table 'jg_cust'.  Re-select table?";
  {
    test::ProgramStart p(Edition::Sql, {}, dir + "/joined.ksq", false,
                         [](ScriptedDialogHost& host) { host.answer(kIdNo); });
    ASSERT_FALSE(p.host.messages().empty());
    EXPECT_EQ(p.host.messages()[0].text, question);
    for (const auto& m : p.host.messages()) EXPECT_EQ(m.text.rfind("DB access", 0), std::string::npos) << m.text;
  }
  const test::Command command =
      test::buildProgram("ksq", dir + "/home", {"/G", dir + "/joined.ksq"}, dir + "/stdout", dir + "/stderr");
  EXPECT_EQ(test::run(command), 3);
  EXPECT_EQ(test::readFile(dir + "/stderr"), "ksq: " + question + "\n");
}
