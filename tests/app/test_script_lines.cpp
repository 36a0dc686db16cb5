// A report script's lines as both programs read them, run unattended
// from the script file to PDF and read back with pdftotext: a last line
// without its line end is a line like any other, a text item holds 254
// letters of any script, and a first line that names no master table is
// said with its number and what is wrong with it.
#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <cstdio>
#include <filesystem>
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
  auto row = [](const char* name, int id) {
    return ixw::recordBytes(false, {ixw::charValue(name, 10), ixw::numberValue(id, 4, 0)});
  };
  test::writeFile(dir + "/LINES.DBF", ixw::dbfFile(layout, {row("Alpha", 1), row("Beta", 2)}));
  ASSERT_TRUE(test::sqliteScript(test::odbcSandbox().testDb, dir + "/lines.sql",
                                 "drop table if exists scriptlines; "
                                 "create table scriptlines (name varchar(10), id integer); "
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

// A script whose first lines name no master table is refused naming the
// line at fault and what is wrong with it, then "No master table
// specified"; the program ends with an error and prints nothing.
TEST(ScriptLines, AFirstLineAtFaultIsSaidWithItsNumber) {
  const std::string dir = test::scratchDir("script_first_lines");
  ASSERT_NO_FATAL_FAILURE(writeLines(dir));
  const std::string body = "[Record]\nCharField=NAME,F,0\n";
  for (const std::string program : {"kxb", "ksq"}) {
    const std::string report = reportSection(program, dir);
    const std::string master = program == "kxb" ? dir + "/LINES.DBF" : "scriptlines";
    const std::string masterLine = "Script line: " + std::string(program == "kxb" ? "2" : "3");
    // The same script in UTF-16, with its byte-order mark.
    const QString wide = QString::fromUtf8(report + body);
    std::string utf16 = "\xFF\xFE";
    utf16.append(reinterpret_cast<const char*>(wide.utf16()), size_t(wide.size()) * 2);
    std::string withNul = report;
    withNul.insert(withNul.find("Table="), 1, '\0');
    struct Case {
      std::string script;
      std::vector<std::string> said;  // stderr's lines after the program's name
    } cases[] = {
        {utf16, {"Invalid parameter: [Report] (a UTF-16 file: a script is UTF-8 or Windows-1252)", "Script line: 1"}},
        {withNul + body, {"Invalid parameter: Master (a NUL byte)", masterLine}},
        {reportSection(program, dir, "MasterTabel") + body,
         {"Invalid parameter: MasterTabel=" + master, masterLine}},
        {"; a report\n[Reprot]\nMasterTable=" + master + "\n" + body,
         {"Invalid parameter: [Reprot]", "Script line: 2"}},
    };
    for (Case& c : cases) {
      SCOPED_TRACE(program + ": " + c.said.front());
      test::writeFile(dir + "/wrong.kss", c.script);
      const std::string pdf = dir + "/wrong.pdf";
      std::remove(pdf.c_str());
      const test::Command command = test::buildProgram(program, dir + "/home-" + program, {"/G", dir + "/wrong.kss"},
                                                       dir + "/wrong.out", dir + "/wrong.err");
      EXPECT_NE(test::run(command), 0);
      std::vector<std::string> said;
      const std::string err = test::readFile(dir + "/wrong.err");
      for (size_t at = 0; at < err.size();) {
        const size_t end = std::min(err.find('\n', at), err.size());
        said.push_back(err.substr(at + program.size() + 2, end - at - program.size() - 2));
        at = end + 1;
      }
      c.said.push_back("No master table specified");
      EXPECT_EQ(said, c.said) << err;
      EXPECT_FALSE(std::filesystem::exists(pdf));
    }
  }
}
