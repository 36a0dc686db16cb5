// A report of 2,000 calculations of their own names over the sample orders,
// printed unattended by both programs: constants and calculations that
// read each record, in the group footers and the summary, beside running
// totals. Every printed line is checked: each footer shows its customer's
// figures, the summary the last customer's, and the counts and sums are
// SQLite's over the same orders. The programs keep most of these
// calculations off the work done for each record: a calculation whose
// value would be saved or stored unchanged must still print its value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/program_print.h"
#include "tests/support/many_calculations.h"
#include "tests/support/odbc_sandbox.h"
#include "tests/support/sqlite_rows.h"
#include "tests/support/testsupport.h"

using namespace kes;

TEST(ManyCalculationsRun, EveryCalculationPrintsItsValueInBothPrograms) {
  ASSERT_TRUE(test::sampleDatabase());
  const std::string db = test::odbcSandbox().samplesDb;
  const std::string dir = test::scratchDir("many_calculations");
  const test::ManyCalculations report;
  test::writeFile(dir + "/kxb.kss",
                  report.script("MasterTable=" + test::odbcSandbox().dir + "/samples/dbase3/ORDERS.DBF\n"));
  test::writeFile(dir + "/ksq.kss", report.script("DataSource=KesSamples\nMasterTable=orders\n"));
  const auto customers = test::sqliteColumns(
      db, "select custno, count(*), printf('%.2f', sum(total)) from orders group by custno order by custno");
  const auto grand = test::sqliteColumns(db, "select count(*), printf('%.2f', sum(total)) from orders");
  ASSERT_GT(customers.size(), 1u);
  ASSERT_EQ(grand.size(), 1u);
  const std::vector<std::string> expected = report.lines(customers, grand[0]);
  for (const char* program : {"kxb", "ksq"}) {
    SCOPED_TRACE(program);
    const std::vector<std::string> printed = test::printWithProgram(program, dir, std::string(program) + ".kss");
    ASSERT_EQ(printed.size(), expected.size());
    for (size_t i = 0; i < printed.size(); ++i) ASSERT_EQ(printed[i], expected[i]) << "line " << i + 1;
  }
}
