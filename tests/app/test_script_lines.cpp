// A report script's lines as both programs read them, run unattended
// from the script file to PDF and read back with pdftotext: a last line
// without its line end is a line like any other, and a text item holds
// 254 letters of any script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "samples/writers/dbf_writer.h"
#include "tests/app/program_print.h"
#include "tests/support/odbc_sandbox.h"
#include "tests/support/sqlite_rows.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

// Two lines of a name and a number: a dBASE table for kxb, a SQLite table
// of the test data source for ksq.
void writeLines(const std::string& dir) {
  ixw::DbfLayout layout{0x03, {{"NAME", 'C', 10}, {"ID", 'N', 4}}};
  test::writeFile(dir + "/LINES.DBF",
                  ixw::dbfFile(layout, {ixw::recordBytes(false, {ixw::charValue("Alpha", 10), ixw::numberValue(1, 4, 0)}),
                                        ixw::recordBytes(false, {ixw::charValue("Beta", 10), ixw::numberValue(2, 4, 0)})}));
  ASSERT_TRUE(test::sqliteScript(test::odbcSandbox().testDb, dir + "/lines.sql",
                                 "drop table if exists scriptlines; create table scriptlines (name varchar(10), id integer); "
                                 "insert into scriptlines values ('Alpha', 1), ('Beta', 2);"));
}

// The script's [Report] section for a program: its master table, and for
// ksq the data source.
std::string reportSection(const std::string& program, const std::string& dir, const std::string& key = "MasterTable") {
  return program == "kxb" ? "[Report]\n" + key + "=" + dir + "/LINES.DBF\n"
                          : "[Report]\nDataSource=KesTest\n" + key + "=scriptlines\n";
}

std::string repeated(const std::string& letter, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += letter;
  return out;
}

}  // namespace

// The last line of each script has no line end: it is read, in a
// record band, a sort level and a summary alike.
TEST(ScriptLines, ALastLineWithoutItsLineEndIsRead) {
  const std::string dir = test::scratchDir("script_last_lines");
  ASSERT_NO_FATAL_FAILURE(writeLines(dir));
  struct Case {
    std::string body;
    std::vector<std::string> printed;
  } cases[] = {
      {"[Record]\nCharField=NAME,F,0\nNumField=ID,F,2,,,4,0", {"Alpha 1", "Beta 2"}},
      {"[Record]\r\nCharField=NAME,F,0\r\n[Sort]\r\nSortField1=NAME\r\nSortOrder1=F", {"Beta", "Alpha"}},
      {"[Record]\nCharField=NAME,F,0\n[Summary]\nCalcNum=Total,F,2,0,,,,,1,ID,G,E,T", {"Alpha", "Beta", "3"}},
  };
  for (const std::string program : {"kxb", "ksq"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(program + ": " + c.body);
      test::writeFile(dir + "/last.kss", reportSection(program, dir) + c.body);
      EXPECT_EQ(test::printWithProgram(program, dir, "last.kss"), c.printed);
      EXPECT_EQ(test::readFile(dir + "/stderr"), "");
    }
  }
}

// A text item of 254 Cyrillic letters (508 bytes of the UTF-8 script,
// 1,016 as the program keeps them) prints whole on a landscape page in
// small print.
TEST(ScriptLines, ATextItemOf254LettersPrintsWhole) {
  const std::string dir = test::scratchDir("script_long_texts");
  ASSERT_NO_FATAL_FAILURE(writeLines(dir));
  const std::string letters = repeated("\xD0\x96", 127) + repeated("\xD1\x8F", 127);  // Ж, я
  for (const std::string program : {"kxb", "ksq"}) {
    SCOPED_TRACE(program);
    test::writeFile(dir + "/long.kss", reportSection(program, dir) +
                                           "[PageFormat]\nLandscape=T\nLeftMargin=0.25\nRightMargin=0.25\n"
                                           "[Title]\nPointSize=4\nTextField=\"" + letters + "\",F,0\n"
                                           "[Record]\nCharField=NAME,F,0\n");
    EXPECT_EQ(test::printWithProgram(program, dir, "long.kss"), (std::vector<std::string>{letters, "Alpha", "Beta"}));
    EXPECT_EQ(test::readFile(dir + "/stderr"), "");
  }
}
