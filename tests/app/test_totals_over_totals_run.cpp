// Totals over totals, printed unattended by both programs over the same
// customers (a dBASE table for kxb, a SQLite table for ksq): grouped by
// ACTIVE (level 1) and CITY (level 2), the sum of CREDIT of each city, and
// in the footer of level 1 the sum, count, minimum and maximum of those
// city sums, each counted once per city: running, and pre-processed in
// the header of level 1; a calculation over the city's pre-processed sum
// summed the same way; the page's sum in each page footer, and in the
// summary the sum and count of the page sums, counted once per page.
// sqlite3 computes each figure over the same rows; the sum of the page
// sums is the grand sum and their count the PDF's pages; the report
// exported to a text file gives the same footers. A total over a
// total counted "automatically" is one the program cannot order: the run
// says so and ends with 3.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "document/kes_export.h"
#include "samples/writers/dbf_writer.h"
#include "tests/app/program_frame.h"
#include "tests/app/program_print.h"
#include "tests/support/odbc_sandbox.h"
#include "tests/support/program_run.h"
#include "tests/support/sqlite_rows.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

using Rows = std::vector<std::vector<std::string>>;

constexpr const char* kTable = "tot_customer";

// Customers in no order: a city of ten, a credit in whole hundreds up to
// 50,000, most of them active.
void writeCustomers(const std::string& dir, int count) {
  static const char* const kCities[] = {"Aberdeen", "Bergen", "Cologne", "Dijon", "Evora",
                                        "Florence", "Ghent", "Hamburg", "Lyon", "Porto"};
  ixw::DbfLayout layout{0x03, {{"CUSTNO", 'N', 6}, {"CITY", 'C', 12}, {"CREDIT", 'N', 10, 2}, {"ACTIVE", 'L', 1}}};
  std::vector<std::string> records;
  std::string values;
  uint32_t seed = 2024;
  for (int n = 1; n <= count; ++n) {
    seed = seed * 1103515245u + 12345u;
    const char* city = kCities[(seed >> 16) % 10];
    const int credit = int((seed >> 4) % 500 + 1) * 100;
    const bool active = (seed >> 24) % 4 != 0;
    records.push_back(ixw::recordBytes(false, {ixw::numberValue(n, 6, 0), ixw::charValue(city, 12),
                                               ixw::numberValue(credit, 10, 2), ixw::logicalValue(active)}));
    values += std::string(n > 1 ? "," : "") + "(" + std::to_string(n) + ",'" + city + "'," + std::to_string(credit) +
              "," + (active ? "1" : "0") + ")";
  }
  test::writeFile(dir + "/CUSTOMER.DBF", ixw::dbfFile(layout, records));
  test::writeFile(dir + "/rows.sql", std::string("drop table if exists ") + kTable + "; create table " + kTable +
                                         " (custno integer, city varchar(12), credit numeric(10,2), active integer);"
                                         " insert into " + kTable + " values " + values + ";");
  ASSERT_EQ(std::system(("sqlite3 '" + test::odbcSandbox().testDb + "' < '" + dir + "/rows.sql'").c_str()), 0);
}

// The report, its ACTIVE placed as each program's type has it. Totals
// are made before the totals that read them.
std::string report(bool sql, const char* overCities) {
  const std::string active = sql ? "NumField=ACTIVE,F,0.5,0,,1,0,0" : "CharField=ACTIVE,F,0.5";
  return std::string("[Record]\nNumField=CUSTNO,F,0,0,,6,0,0\nNumField=CREDIT,F,2.0,2,,10,2,0\n"
                     "[GroupFooter2]\nTextField=\"City\",F,0\nCharField=CITY,F,0.5\n"
                     "CalcNum=CitySum,F,3.5,2,,10,2,0,1,CREDIT,2,E,T\n"
                     "CalcNum=CityPre,F,5.0,2,,10,2,0,1,CREDIT,2,E,F\n"
                     "CalcNum=Hundredths,F,6.5,2,,10,2,0,\"CityPre/100\"\n"
                     "[GroupHeader1]\nTextField=\"Head\",F,0\n") +
         active +
         "\nCalcNum=PreSum,F,2.5,2,,12,2,0,1,CityPre,1,2,F\nCalcNum=PreCount,F,3.5,2,,6,0,0,0,CityPre,1,2,F\n"
         "CalcNum=PreMin,F,4.8,2,,12,2,0,3,CityPre,1,2,F\nCalcNum=PreMax,F,6.1,2,,12,2,0,4,CityPre,1,2,F\n"
         "[GroupFooter1]\nTextField=\"Foot\",F,0\n" +
         active + "\nCalcNum=Sums,F,2.5,2,,12,2,0,1,CitySum,1," + overCities +
         ",T\nCalcNum=Cities,F,3.5,2,,6,0,0,0,CitySum,1,2,T\n"
         "CalcNum=Least,F,4.8,2,,12,2,0,3,CitySum,1,2,T\nCalcNum=Most,F,6.1,2,,12,2,0,4,CitySum,1,2,T\n"
         "CalcNum=HundredthsSum,F,7.5,2,,12,2,0,1,Hundredths,1,2,T\n"
         "[PageFooter]\nTextField=\"PageSum\",F,0\nCalcNum=PageSum,F,2.5,2,,12,2,0,1,CREDIT,P,E,T\n"
         "[Summary]\nTextField=\"Grand\",F,0\nCalcNum=Grand,F,2.5,2,,12,2,0,1,CREDIT,G,E,T\n"
         "CalcNum=PageSums,F,4.5,2,,12,2,0,1,PageSum,G,P,T\nCalcNum=Pages,F,5.5,2,,4,0,0,0,PageSum,G,P,T\n"
         "[Sort]\nSortField1=ACTIVE\nSortField2=CITY\n";
}

std::string script(bool sql, const std::string& dir, const char* overCities) {
  return "[Report]\n" +
         (sql ? std::string("DataSource=KesTest\nMasterTable=") + kTable + "\n"
              : "MasterTable=" + dir + "/CUSTOMER.DBF\n") +
         report(sql, overCities);
}

Rows query(const std::string& sql) { return test::sqliteColumns(test::odbcSandbox().testDb, sql); }

const std::string kMoney = "(-?[0-9,]+\\.[0-9]{2})";

// The pages of the text pdftotext made of a PDF.
int textPages(const std::string& path) {
  const std::string text = test::readFile(path);
  int pages = 1;
  for (size_t at = text.find('\f'); at != std::string::npos && at + 1 < text.size(); at = text.find('\f', at + 1))
    ++pages;
  return pages;
}

}  // namespace

TEST(TotalsOverTotalsRun, CountedOncePerGroupAndPerPageAsTheDatabaseGives) {
  const std::string dir = test::scratchDir("totals_over_totals");
  writeCustomers(dir, 260);
  // Each level-1 group: the sum, count, least and most of its cities'
  // sums; the sum of each city's sum over 100.
  const std::string citySums = std::string("(select active, city, sum(credit) s from ") + kTable +
                               " group by active, city)";
  const Rows groups = query("select printf('%.2f', sum(s)), count(*), printf('%.2f', min(s)), printf('%.2f', max(s)),"
                            " printf('%.2f', sum(s) / 100.0) from " + citySums + " group by active order by active");
  ASSERT_EQ(groups.size(), 2u);
  const Rows grand = query(std::string("select printf('%.2f', sum(credit)) from ") + kTable);
  for (bool sql : {false, true}) {
    const std::string program = sql ? "ksq" : "kxb";
    SCOPED_TRACE(program);
    test::writeFile(dir + "/" + program + ".kss", script(sql, dir, "2"));
    const std::vector<std::string> lines = test::printWithProgram(program, dir, program + ".kss");
    const std::string active = "(?:[FT01])";
    Rows footers, headers;
    for (const auto& g : groups) {
      footers.push_back({g[0], g[1], g[2], g[3], g[4]});
      headers.push_back({g[0], g[1], g[2], g[3]});
    }
    EXPECT_EQ(test::lineFigures(lines, "Foot " + active + " " + kMoney + " ([0-9]+) " + kMoney + " " + kMoney + " " +
                                           kMoney),
              footers);
    EXPECT_EQ(test::lineFigures(lines, "Head " + active + " " + kMoney + " ([0-9]+) " + kMoney + " " + kMoney),
              headers);
    // The pages' sums add up to the grand sum, one for each page.
    const Rows summary = test::lineFigures(lines, "Grand " + kMoney + " " + kMoney + " ([0-9]+)");
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0][0], grand[0][0]);
    EXPECT_EQ(summary[0][1], grand[0][0]);
    EXPECT_EQ(std::stoi(summary[0][2]), textPages(dir + "/" + program + ".txt"));
    EXPECT_GE(std::stoi(summary[0][2]), 3);

    // The same report exported to a text file from the window.
    test::ProgramFrame p(sql ? Edition::Sql : Edition::Xbase, {}, dir + "/" + program + ".kss");
    ASSERT_TRUE(p.started);
    CKesExport& e = *p.doc().exportSettings();
    e.m_exportType = kExportTypeText;
    e.FileOfType(kExportTypeText) = dir + "/" + program + "-export";
    ASSERT_EQ(e.Export(0, 0), 1) << testing::PrintToString(p.messages());
    const std::vector<std::string> exported = test::wordsByLine(test::readFile(dir + "/" + program + "-export.TXT"));
    EXPECT_EQ(test::lineFigures(exported, "Foot " + active + " " + kMoney + " ([0-9]+) " + kMoney + " " + kMoney +
                                              " " + kMoney),
              footers);
    EXPECT_EQ(test::lineFigures(exported, "Head " + active + " " + kMoney + " ([0-9]+) " + kMoney + " " + kMoney),
              headers);
  }
}

TEST(TotalsOverTotalsRun, ATotalOverATotalCountedAutomaticallyIsRefused) {
  const std::string dir = test::scratchDir("totals_automatic");
  writeCustomers(dir, 20);
  for (bool sql : {false, true}) {
    const std::string program = sql ? "ksq" : "kxb";
    SCOPED_TRACE(program);
    test::writeFile(dir + "/" + program + ".kss", script(sql, dir, "A"));
    const std::string pdf = dir + "/" + program + ".pdf";
    std::remove(pdf.c_str());
    const test::Command c = test::buildProgram(program, dir + "/home-" + program, {"/G", dir + "/" + program + ".kss"},
                                               dir + "/stdout", dir + "/stderr");
    EXPECT_EQ(test::run(c), 3);
    EXPECT_NE(test::readFile(c.err).find(program + ": Total 'Sums' must be edited.  Unable to determine evaluation order"),
              std::string::npos)
        << test::readFile(c.err);
    EXPECT_FALSE(test::fileExists(pdf));
  }
}
