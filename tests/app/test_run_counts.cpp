// The record counts a run shows in the status bar are its own report's:
// after a report of forty records printed (sorted by the program, which
// counts as it reads), another one of seven opened in the same program
// shows no counts until it prints, and then its own, as sqlite3 counts
// the rows; a new report then shows none; in both programs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/start_dialog.h"
#include "samples/writers/dbf_writer.h"
#include "tests/app/program_start.h"
#include "tests/support/odbc_sandbox.h"
#include "tests/support/sqlite_rows.h"

using namespace kes;
using namespace kes::test;

namespace {

constexpr uint32_t kCountsSaveAs = 30020, kCountsOpen = 32001, kCountsNew = 32000;

// NAME.DBF of n numbered names, and the SQLite table of the same name
// and rows.
void writeNames(const std::string& dir, const std::string& name, int n) {
  ixw::DbfLayout layout{0x03, {{"NAME", 'C', 10}, {"NO", 'N', 4}}};
  std::vector<std::string> records;
  std::string values;
  for (int i = 1; i <= n; ++i) {
    records.push_back(
        ixw::recordBytes(false, {ixw::charValue("N" + std::to_string(i), 10), ixw::numberValue(i, 4, 0)}));
    values += std::string(i > 1 ? "," : "") + "('N" + std::to_string(i) + "'," + std::to_string(i) + ")";
  }
  writeFile(dir + "/" + name + ".DBF", ixw::dbfFile(layout, records));
  const std::string statements = "drop table if exists " + name + "; create table " + name +
                                 " (name varchar(10), no integer); insert into " + name + " values " +
                                 values + ";";
  ASSERT_TRUE(sqliteScript(odbcSandbox().testDb, dir + "/" + name + ".sql", statements));
}

// The report of a table's names, sorted on a calculation (which both
// programs sort themselves) or in the table's order.
std::string scriptOver(Edition e, const std::string& dir, const std::string& name, bool sorted) {
  return "[Report]\n" +
         (e == Edition::Sql ? "DataSource=KesTest\nMasterTable=" + name + "\n"
                            : "MasterTable=" + dir + "/" + name + ".DBF\n") +
         "[Record]\nCharField=NAME,F,0\n" +
         (sorted ? "CalcNum=Key,F,2,2,,6,0,0,\"-NO\"\n[Sort]\nSortField1=Key\n" : "");
}

// The counts line of a run over the table, as sqlite3 counts its rows.
std::string countsOf(const std::string& table) {
  const std::string n = sqliteRows(odbcSandbox().testDb, "select count(*) from " + table)[0];
  return "Records Read: " + n + "   Selected: " + n;
}

class RunCounts : public ::testing::TestWithParam<Edition> {};

}  // namespace

TEST_P(RunCounts, ARunShowsItsOwnReportsCounts) {
  const Edition e = GetParam();
  const std::string dir = scratchDir("run_counts");
  writeNames(dir, "COUNTSBIG", 40);
  writeNames(dir, "COUNTSSMALL", 7);
  writeFile(dir + "/big.kss", scriptOver(e, dir, "COUNTSBIG", true));
  writeFile(dir + "/small.kss", scriptOver(e, dir, "COUNTSSMALL", false));
  {
    ProgramStart p(e, {}, dir + "/small.kss");
    ASSERT_TRUE(p.started) << p.firstMessage();
    p.host.answerFile(dir + "/small.rep");
    ASSERT_TRUE(p.choose(kCountsSaveAs));
  }
  ProgramStart p(e, {}, dir + "/big.kss");
  ASSERT_TRUE(p.started) << p.firstMessage();
  ASSERT_FALSE(p.printToPdf(dir + "/big.pdf").empty());
  EXPECT_EQ(p.prompt(), countsOf("COUNTSBIG"));

  // The report the script built is not kept.
  p.host.answer(kIdNo);
  p.host.answerFile(dir + "/small.rep");
  ASSERT_TRUE(p.choose(kCountsOpen));
  ASSERT_EQ(p.doc().pathName(), dir + "/small.rep");
  EXPECT_EQ(p.prompt().find("Records Read"), std::string::npos) << p.prompt();
  ASSERT_FALSE(p.printToPdf(dir + "/small.pdf").empty());
  EXPECT_EQ(p.prompt(), countsOf("COUNTSSMALL"));

  // A new blank report over the other table shows no counts.
  p.host.answer(kIdNo);
  if (e == Edition::Xbase) {
    p.host.answerFile(dir + "/COUNTSBIG.DBF");
  } else {
    p.host.onDialog("DSlist", [](Dialog& d) {
      d.userSelect(200, d.findStringExact(200, -1, "KesTest"));
      d.userClick(kIdOk);
    });
    p.host.onDialog("ListTables", [](Dialog& d) {
      d.userSelect(200, d.findStringExact(200, -1, "countsbig"));
      d.userClick(kIdOk);
    });
  }
  p.host.onDialog("DFileNew", [](Dialog& d) { d.userClick(StartDialog::kIdBlank); });
  ASSERT_TRUE(p.choose(kCountsNew));
  ASSERT_TRUE(p.doc().m_bReportLoaded) << p.firstMessage();
  EXPECT_EQ(p.prompt().find("Records Read"), std::string::npos) << p.prompt();
}

INSTANTIATE_TEST_SUITE_P(Programs, RunCounts, ::testing::Values(Edition::Xbase, Edition::Sql),
                         [](const ::testing::TestParamInfo<Edition>& info) {
                           return std::string(info.param == Edition::Sql ? "ksq" : "kxb");
                         });
