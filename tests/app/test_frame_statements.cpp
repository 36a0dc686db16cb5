// The SQL program's report printed again in the same main window after
// dialogs that run statements of their own on the report's connection
// (a table list left with Cancel, a join, the record selection over a
// calculation): each print gives the records SQLite gives.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "composite/composite.h"
#include "data/sql/join_dialogs.h"
#include "tests/app/program_start.h"
#include "tests/app/program_frame.h"
#include "tests/support/sqlite_rows.h"

using namespace kes;

namespace frame_statements {

constexpr uint32_t kCmdJoins = 30610, kCmdRecordSelection = 30640;
// The join dialog's button that lists the tables to join.
constexpr int kJoinToTable = 1289;
// The condition editor's field button and operator list, the value box;
// the field picker's rows.
constexpr int kSelChooseField = 1259, kSelOperator = 204, kSelValue = 1079, kPickerRows = 1241;

// The order lines of a printed text: the lines that begin with an order's
// number, blanks collapsed.
std::vector<std::string> orderLines(const std::string& text, const std::set<std::string>& keys) {
  std::vector<std::string> lines;
  for (const std::string& line : test::wordsByLine(text))
    if (keys.count(line.substr(0, line.find(' ')))) lines.push_back(line);
  return lines;
}

std::set<std::string> orderKeys(const std::string& db) {
  std::set<std::string> keys;
  for (const std::string& key : test::sqliteRows(db, "SELECT ordno FROM orders")) keys.insert(key);
  return keys;
}

// Database > Record Selection over an empty selection: the condition
// editor opens first (field picked with its button, the operator, the
// value), then the list, whose lines are returned as OK leaves them.
std::vector<std::string> selectRecords(test::ProgramStart& p, const std::string& field, const char* op,
                                       const char* value) {
  p.host.onDialog("DQEdit", [&p, field, op, value](Dialog& d) {
    p.host.onDialog("#10099", [field](Dialog& f) {
      for (int row = 0; row < f.rowCount(kPickerRows); ++row)
        if (f.rowText(kPickerRows, row, 0).substr(2) == field) f.userSelectRow(kPickerRows, row);
      f.userClick(kIdOk);
    });
    d.userClick(kSelChooseField);
    d.userSelect(kSelOperator, d.findStringExact(kSelOperator, -1, op));
    d.userType(kSelValue, value);
    d.userClick(kIdOk);
  });
  std::vector<std::string> lines;
  p.host.onDialog("DQList", [&lines](Dialog& d) {
    for (int i = 0; i < d.count(200); ++i) lines.push_back(d.itemText(200, i));
    d.userClick(kIdOk);
  });
  if (!p.choose(kCmdRecordSelection)) return {};
  return lines;
}

}  // namespace frame_statements

// Print, Database > Joins left at its table list with Cancel, print, a
// join of customer, print: three prints of the same window.
TEST(FrameStatements, PrintsAgainAfterATableListAndAJoin) {
  using namespace frame_statements;
  ASSERT_TRUE(test::sampleDatabase());
  const std::string dir = test::scratchDir("frame_statements_join");
  const std::string db = test::odbcSandbox().samplesDb;
  const std::set<std::string> keys = orderKeys(db);
  const std::vector<std::string> all =
      test::sqliteRows(db, "SELECT ordno, custno FROM orders WHERE custno <= 12 ORDER BY ordno", " ");
  const std::vector<std::string> joined = test::sqliteRows(
      db, "SELECT o.ordno, o.custno FROM orders o JOIN customer c ON c.custno = o.custno WHERE o.custno <= 12 "
          "ORDER BY o.ordno", " ");
  ASSERT_GE(all.size(), 5u);
  ASSERT_FALSE(joined.empty());

  test::ProgramStart p(Edition::Sql, {},
                       test::sampleOrdersScript(Edition::Sql, "[Record]\nCharField=ORDNO,F,0\n"
                                                              "NumField=CUSTNO,F,1.5,2,,6,0,0\n[Sort]\nSortField1=ORDNO\n"));
  ASSERT_TRUE(p.started);
  ASSERT_TRUE(p.doc().m_bReportLoaded) << p.firstMessage();
  CKesComposite& c = *p.doc().composite();
  ASSERT_EQ(selectRecords(p, "custno", "less than", "13"), (std::vector<std::string>{"custno is less than 13"}));
  EXPECT_EQ(orderLines(p.printToPdf(dir + "/first.pdf"), keys), all) << p.firstMessage();

  // The table list of a new join left with Cancel, and the join with it.
  bool listed = false;
  p.host.onDialog("ListTables", [&](Dialog& d) {
    listed = d.count(200) > 0;
    d.userClick(kIdCancel);
  });
  p.host.onDialog("#10144", [](Dialog& d) {
    d.userClick(kJoinToTable);
    d.userClick(kIdCancel);
  });
  p.host.onDialog("DRel", [](Dialog& d) {
    d.runPosted();
    d.userClick(kIdCancel);
  });
  ASSERT_TRUE(p.choose(kCmdJoins));
  EXPECT_TRUE(listed);
  ASSERT_EQ(CountReportJoins(c), 0);
  EXPECT_EQ(orderLines(p.printToPdf(dir + "/second.pdf"), keys), all) << p.firstMessage();

  p.answerNewJoin("customer", "custno");
  ASSERT_TRUE(p.choose(kCmdJoins));
  ASSERT_EQ(CountReportJoins(c), 1) << p.firstMessage();
  EXPECT_EQ(orderLines(p.printToPdf(dir + "/third.pdf"), keys), joined) << p.firstMessage();
  EXPECT_TRUE(p.host.messages().empty()) << p.firstMessage();
}

// A selection on a calculated field, made in Database > Record Selection:
// the records printed are those of SQLite's WHERE over the same
// calculation, at the first print and at the next.
TEST(FrameStatements, SelectionOnACalculationPrintsTheSelectedRecords) {
  using namespace frame_statements;
  ASSERT_TRUE(test::sampleDatabase());
  const std::string dir = test::scratchDir("frame_statements_calc");
  const std::string db = test::odbcSandbox().samplesDb;
  const std::set<std::string> keys = orderKeys(db);
  const std::vector<std::string> want =
      test::sqliteRows(db, "SELECT ordno, custno, custno * 3 + 1 FROM orders WHERE custno * 3 + 1 > 61 ORDER BY ordno", " ");
  ASSERT_GE(want.size(), 5u);
  ASSERT_LT(want.size(), keys.size());

  test::ProgramStart p(Edition::Sql, {},
                       test::sampleOrdersScript(Edition::Sql, "[Record]\nCharField=ORDNO,F,0\n"
                                                              "NumField=CUSTNO,F,1.5,2,,6,0,0\n"
                                                              "CalcNum=Tri,F,3,2,,8,0,0,\"custno*3+1\"\n"
                                                              "[Sort]\nSortField1=ORDNO\n"));
  ASSERT_TRUE(p.started);
  ASSERT_TRUE(p.doc().m_bReportLoaded) << p.firstMessage();

  ASSERT_EQ(selectRecords(p, "Tri", "greater than", "61"), (std::vector<std::string>{"Tri is greater than 61"}))
      << p.firstMessage();

  EXPECT_EQ(orderLines(p.printToPdf(dir + "/first.pdf"), keys), want) << p.firstMessage();
  EXPECT_EQ(orderLines(p.printToPdf(dir + "/again.pdf"), keys), want) << p.firstMessage();
  EXPECT_TRUE(p.host.messages().empty()) << p.firstMessage();
}
