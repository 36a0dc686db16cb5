// Values a run prints where a user looks first, printed unattended by the
// programs to PDF and read back with pdftotext: the page count beside the
// page number, a zero in every number format, ISNULL of a column the
// data source gives as null, and texts of every script as written.
#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QRawFont>
#include <QRegularExpression>
#include <cstdio>
#include <string>
#include <vector>

#include "samples/writers/dbf_writer.h"
#include "tests/app/program_frame.h"
#include "tests/app/program_print.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/support/odbc_sandbox.h"
#include "tests/support/sqlite_rows.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The text with U+0378 (an unassigned code point, which no face has a
// glyph for) in place of each character the face has no glyph for.
std::string withLackingMarked(const QRawFont& face, const std::string& text) {
  std::u16string marked;
  const std::u16string t = QString::fromStdString(text).toStdU16String();
  for (size_t i = 0; i < t.size(); ++i) {
    const size_t n = QChar::isHighSurrogate(t[i]) ? 2 : 1;
    quint32 id = 0;
    int found = 1;
    const bool has = face.glyphIndexesForChars(reinterpret_cast<const QChar*>(t.data() + i), int(n), &id, &found) &&
                     found == 1 && id != 0;
    marked += has ? t.substr(i, n) : u"\u0378";
    i += n - 1;
  }
  return QString::fromStdU16String(marked).toStdString();
}

// The printed pages of dir/stem.pdf, each as its lines (blanks collapsed).
std::vector<std::vector<std::string>> printedPages(const std::string& dir, const std::string& stem) {
  const std::string text = test::readFile(dir + "/" + stem + ".txt");
  std::vector<std::vector<std::string>> pages;
  for (size_t at = 0, end; (end = text.find('\f', at)) != std::string::npos; at = end + 1)
    pages.push_back(test::wordsByLine(text.substr(at, end - at)));
  return pages;
}

}  // namespace

// Over the sample orders, each record prints zero in each number format:
// ROUND(-0.001,2) and -TOTAL*0 are zeros, never "-0.00", "$-0.00",
// "(0.00)" or "-0.0%". The page footer reads "Page n of N", N the pages
// the PDF has.
TEST(PrintedValues, ZerosAndThePageCountInBothPrograms) {
  ASSERT_TRUE(test::sampleDatabase());
  const std::string dir = test::scratchDir("printed_values");
  const std::string script =
      "[Report]\nMasterTable=/ORDERS.DBF\n"
      "[Record]\nCharField=ORDNO,F,0\n"
      "CalcNum=Rounded,F,1.0,0,,3,2,0,\"ROUND(-0.001,2)\"\n"
      "CalcNum=Money,F,1.8,0,,3,2,2,\"ROUND(-0.001,2)\"\n"
      "CalcNum=Fixed,F,2.6,0,,6,2,0,\"-TOTAL*0\"\n"
      "CalcNum=Share,F,3.6,0,,3,1,5,\"-TOTAL*0\"\n"
      "CalcNum=Comma,F,4.4,0,,6,2,3,\"-TOTAL*0\"\n"
      "CalcNum=General,F,5.4,0,,6,2,4,\"-TOTAL*0\"\n"
      "CalcNum=Sci,F,6.2,0,,3,2,1,\"ROUND(-0.001,2)\"\n"
      "[PageFooter]\nTextField=\"Page\",F,0\nCalcNum=PageNo,F,+0.1,0,,4,0,0,\"PAGENO()\"\n"
      "TextField=\"of\",F,+0.1\nCalcNum=LastPg,F,+0.1,0,,4,0,0,\"LASTPAGE()\"\n";
  const Rows orders = test::sqliteColumns(test::odbcSandbox().samplesDb, "select ordno from orders order by ordno");
  ASSERT_GT(orders.size(), 100u);
  for (const char* program : {"kxb", "ksq"}) {
    SCOPED_TRACE(program);
    test::writeFile(dir + "/zero.kss", test::scriptForProgram(script, program, test::odbcSandbox().dir + "/samples"));
    const std::vector<std::string> lines = test::printWithProgram(program, dir, "zero.kss");
    EXPECT_EQ(test::lineFigures(lines, "([0-9]+) 0\\.00 \\$0\\.00 0\\.00 0\\.0% 0\\.00 0 0\\.00E\\+00"), orders);
    for (const std::string& line : lines) EXPECT_EQ(line.find_first_of("-()"), std::string::npos) << line;

    const std::vector<std::vector<std::string>> pages = printedPages(dir, "zero");
    ASSERT_GE(pages.size(), 3u);
    for (size_t n = 0; n < pages.size(); ++n)
      EXPECT_EQ(test::lineFigures(pages[n], "Page ([0-9]+) of ([0-9]+)"),
                (Rows{{std::to_string(n + 1), std::to_string(pages.size())}}))
          << "page " << n + 1;
  }
}

// ksq over SQLite: ISNULL of a NULL column is true and of a value false,
// never empty; IIF on it prints 1 and 0.
TEST(PrintedValues, IsNullOfANullColumnIsTrue) {
  const test::OdbcSandbox& box = test::odbcSandbox();
  ASSERT_EQ(std::system(("sqlite3 '" + box.testDb +
                         "' \"drop table if exists printed_nulls; create table printed_nulls (city varchar(10), "
                         "name varchar(10)); insert into printed_nulls values ('Oslo', 'Ann'), ('Rome', NULL);\"")
                            .c_str()),
            0);
  const std::string dir = test::scratchDir("printed_isnull");
  test::writeFile(dir + "/nulls.kss",
                  "[Report]\nDataSource=KesTest\nMasterTable=printed_nulls\n[Record]\nCharField=CITY,F,0\n"
                  "CalcNum=NoName,F,1.5,0,,1,0,0,\"IIF(ISNULL(NAME),1,0)\"\n");
  EXPECT_EQ(test::printWithProgram("ksq", dir, "nulls.kss"), (std::vector<std::string>{"Oslo 0", "Rome 1"}));
}

// Two times add and subtract as a clock does, in ksq over SQLite TIME
// columns and in kxb from literals: 10:30 - 9:00 is 1:30, 9:00 - 10:30
// 22:30, 23:00 + 2:00 is 1:00 of the next day, and a NULL gives no time.
// The expected times are Python's datetime arithmetic over the same rows.
TEST(PrintedValues, TwoTimesAddAndSubtractAsAClock) {
  const test::OdbcSandbox& box = test::odbcSandbox();
  ASSERT_EQ(std::system(("sqlite3 '" + box.testDb +
                         "' \"drop table if exists printed_times; create table printed_times (n integer, a time, "
                         "b time); insert into printed_times values (1, '10:30:00', '09:00:00'), (2, '09:00:00', "
                         "'10:30:00'), (3, '23:00:00', '02:00:00'), (4, '10:30:00', NULL);\"")
                            .c_str()),
            0);
  const char* const kClock = R"py(
from datetime import datetime, timedelta
rows = [(1, '10:30:00', '09:00:00'), (2, '09:00:00', '10:30:00'), (3, '23:00:00', '02:00:00'), (4, '10:30:00', None)]
t = lambda s: datetime.strptime(s, '%H:%M:%S')
day = datetime(1900, 1, 1)
for n, a, b in rows:
    if b is None:
        print(n)
        continue
    d = day + ((t(a) - t(b)) % timedelta(days=1))
    s = day + ((t(a) - day + (t(b) - day)) % timedelta(days=1))
    print(n, d.strftime('%H:%M:%S'), s.strftime('%H:%M:%S'))
)py";
  const std::string clock = test::programOutput("/usr/bin/python3", {"-c", kClock});
  std::vector<std::string> expected;
  for (size_t at = 0, end; (end = clock.find('\n', at)) != std::string::npos; at = end + 1)
    expected.push_back(clock.substr(at, end - at));
  ASSERT_EQ(expected.size(), 4u);
  const std::string dir = test::scratchDir("printed_times");
  test::writeFile(dir + "/times.kss", "[Report]\nDataSource=KesTest\nMasterTable=printed_times\n[Record]\n"
                                      "NumField=N,F,0,0,,2,0,0\nCalcTime=Diff,F,0.5,0,,3,\"A-B\"\n"
                                      "CalcTime=Total,F,2,0,,3,\"A+B\"\n");
  EXPECT_EQ(test::printWithProgram("ksq", dir, "times.kss"), expected);
  const std::string kxbDir = test::scratchDir("printed_times_kxb");
  ixw::DbfLayout layout;
  layout.fields = {{"N", 'N', 2, 0}};
  test::writeFile(kxbDir + "/ONE.DBF", ixw::dbfFile(layout, {ixw::recordBytes(false, {ixw::numberValue(1, 2, 0)})}));
  test::writeFile(kxbDir + "/times.kss", "[Report]\nMasterTable=" + kxbDir + "/ONE.DBF\n[Record]\n"
                                         "NumField=N,F,0,0,,2,0,0\nCalcTime=Diff,F,0.5,0,,3,\"{10:30:00}-{09:00:00}\"\n"
                                         "CalcTime=Total,F,2,0,,3,\"{10:30:00}+{09:00:00}\"\n");
  EXPECT_EQ(test::printWithProgram("kxb", kxbDir, "times.kss"), std::vector<std::string>{expected[0]});
}

// Format > Record Layout's Print Records choice is kept by the saved
// report: each choice, saved and run with /G in a new process, prints the
// records python's reading of the table's deletion flags selects.
TEST(PrintedValues, ThePrintRecordsChoiceIsKeptByTheSavedReport) {
  const std::string dir = test::scratchDir("printed_deleted");
  ixw::DbfLayout layout;
  layout.fields = {{"NAME", 'C', 8, 0}};
  test::writeFile(dir + "/T1.DBF",
                  ixw::dbfFile(layout, {ixw::recordBytes(false, {ixw::charValue("alpha", 8)}),
                                        ixw::recordBytes(true, {ixw::charValue("beta", 8)}),
                                        ixw::recordBytes(false, {ixw::charValue("gamma", 8)})}));
  const char* const kFlags = R"py(
import sys
data = open(sys.argv[1], 'rb').read()
header, length = int.from_bytes(data[8:10], 'little'), int.from_bytes(data[10:12], 'little')
count = int.from_bytes(data[4:8], 'little')
for i in range(count):
    r = data[header + i * length:header + (i + 1) * length]
    print(('*' if r[0:1] == b'*' else ' ') + r[1:].decode().rstrip())
)py";
  const std::string flags = test::programOutput("/usr/bin/python3", {"-c", kFlags, QString::fromStdString(dir + "/T1.DBF")});
  test::writeFile(dir + "/t1.kss", "[Report]\nMasterTable=" + dir + "/T1.DBF\n[Record]\nCharField=NAME,F,0\n");
  constexpr uint32_t kCmdSaveAs = 30020, kCmdRecordLayout = 30514;
  for (int choice = 0; choice < 3; ++choice) {
    SCOPED_TRACE(choice);
    std::vector<std::string> expected;
    for (size_t at = 0, end; (end = flags.find('\n', at)) != std::string::npos; at = end + 1) {
      const bool deleted = flags[at] == '*';
      if (choice == 2 || deleted == (choice == 1)) expected.push_back(flags.substr(at + 1, end - at - 1));
    }
    const std::string saved = "t1-" + std::to_string(choice) + ".kxb";
    {
      test::ProgramFrame p(Edition::Xbase, {}, dir + "/t1.kss");
      ASSERT_TRUE(p.started);
      p.host.onDialog("DRecOpts", [&](Dialog& d) {
        d.userClick(200 + choice);  // Non-deleted, Deleted, All
        d.userClick(kIdOk);
      });
      ASSERT_TRUE(p.choose(kCmdRecordLayout));
      p.host.answerFile(dir + "/" + saved);
      ASSERT_TRUE(p.choose(kCmdSaveAs));
    }
    EXPECT_EQ(test::printWithProgram("kxb", dir, saved), expected);
  }
}

// A script's texts keep their blanks as the fill character, as typed
// texts do: printed, the blank between two trimmed fields goes when the
// first is empty (Smith starts where "--" starts), and a line of blanks
// alone is left out by Compress Record/Group Lines ("--" follows Smith by
// one line, as Ann follows "--").
TEST(PrintedValues, ScriptTextBlanksPrintAsTypedBlanks) {
  const std::string dir = test::scratchDir("printed_blanks");
  ixw::DbfLayout layout;
  layout.fields = {{"FIRST", 'C', 8, 0}, {"LAST", 'C', 8, 0}};
  test::writeFile(dir + "/NAMES.DBF",
                  ixw::dbfFile(layout, {ixw::recordBytes(false, {ixw::charValue("", 8), ixw::charValue("Smith", 8)}),
                                        ixw::recordBytes(false, {ixw::charValue("Ann", 8), ixw::charValue("Lee", 8)})}));
  // Trimmed items print one after the other in the order of their places.
  test::writeFile(dir + "/names.kss", "[Report]\nMasterTable=" + dir + "/NAMES.DBF\n[RecordFormat]\nCompressRecordGroup=T\n"
                                      "[Record]\nCharField=FIRST,T,0\nTextField=\" \",T,1.0\nCharField=LAST,T,1.1\n"
                                      "[Record]\nTextField=\"   \",F,0\n[Record]\nTextField=\"--\",F,0\n");
  EXPECT_EQ(test::printWithProgram("kxb", dir, "names.kss"), (std::vector<std::string>{"Smith", "--", "Ann Lee", "--"}));
  const std::vector<std::vector<test::PdfWord>> pages = test::pdfWords(dir + "/names.pdf");
  ASSERT_EQ(pages.size(), 1u);
  const std::vector<test::PdfWord>& w = pages[0];
  ASSERT_EQ(w.size(), 5u);
  EXPECT_DOUBLE_EQ(w[0].xMin, w[1].xMin);                       // Smith, --
  EXPECT_NEAR(w[1].yMin - w[0].yMin, w[2].yMin - w[1].yMin, 0.5);  // one line each
}

// A run over a table without records says "No records found", once also
// when the page count is counted first, prints nothing and ends with 3:
// the file at the port is left as it was, and none is written.
TEST(PrintedValues, AnEmptyRunLeavesThePortsFileAsItWas) {
  const std::string dir = test::scratchDir("printed_empty");
  ixw::DbfLayout layout;
  layout.fields = {{"NAME", 'C', 8, 0}};
  test::writeFile(dir + "/EMPTY.DBF", ixw::dbfFile(layout, {}));
  const std::string report = "[Report]\nMasterTable=" + dir + "/EMPTY.DBF\n[Record]\nCharField=NAME,F,0\n";
  const std::string counted = "[PageFooter]\nCalcNum=LastPg,F,0,0,,4,0,0,\"LASTPAGE()\"\n";
  for (const bool earlier : {true, false})
    for (const std::string& script : {report, report + counted}) {
      SCOPED_TRACE(testing::Message() << earlier << " " << script);
      const std::string pdf = dir + "/empty.pdf";
      std::remove(pdf.c_str());
      if (earlier) test::writeFile(pdf, "earlier");
      test::writeFile(dir + "/empty.kss", script);
      const test::Command command = test::buildProgram("kxb", dir + "/home", {"/G", dir + "/empty.kss"},
                                                       dir + "/stdout", dir + "/stderr");
      EXPECT_EQ(test::run(command), 3);
      EXPECT_EQ(test::readFile(command.err), "kxb: No records found\n");
      EXPECT_EQ(test::fileExists(pdf), earlier);
      if (earlier) EXPECT_EQ(test::readFile(pdf), "earlier");
    }
}

// Text items of Latin, Armenian, CJK (beyond the BMP too), Hebrew, Arabic,
// Cyrillic and an emoji in a UTF-8 script, printed by both programs in the
// report's default face and in DejaVu Sans: pdftotext reads every line as
// written, and poppler draws the page as it draws the same script with an
// unassigned code point for each character the face lacks: the missing
// glyph for those, and every other letter as itself, the letters after
// them too.
TEST(PrintedValues, TextsOfEveryScriptPrintAndCopyAsWritten) {
  test::ensureApp();
  const std::string dir = test::scratchDir("printed_scripts");
  ixw::DbfLayout layout;
  layout.fields = {{"ID", 'N', 3, 0}};
  test::writeFile(dir + "/ONE.DBF", ixw::dbfFile(layout, {ixw::recordBytes(false, {ixw::numberValue(1, 3, 0)})}));
  ASSERT_TRUE(test::sqliteScript(test::odbcSandbox().testDb, dir + "/one.sql",
                                 "drop table if exists printed_one; create table printed_one (id integer); "
                                 "insert into printed_one values (1);"));
  const std::vector<std::string> lines = {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "Երևան Հայաստան",
                                          "王芳 \U0002000B ש م \U0001F600 Ж", "Москва M1 K1 Y"};
  for (const char* face : {"", "DejaVu Sans"}) {
    SCOPED_TRACE(*face ? face : "the default face");
    const QRawFont raw = QRawFont::fromFont(QFont(*face ? face : "Arial"));
    ASSERT_TRUE(raw.isValid());
    for (const std::string program : {"kxb", "ksq"}) {
      SCOPED_TRACE(program);
      const std::string home = dir + "/home-" + program;
      const std::string ini = home + (program == "kxb" ? "/kxblite.ini" : "/ksqlite.ini");
      std::remove(ini.c_str());
      if (*face) test::writeFile(ini, std::string("[Defaults]\nFaceName=") + face + "\n");
      const std::string head = program == "kxb" ? "[Report]\nMasterTable=" + dir + "/ONE.DBF\n"
                                                : "[Report]\nDataSource=KesTest\nMasterTable=printed_one\n";
      std::string script = head, marked = head;
      for (const std::string& line : lines) {
        script += "[Record]\nTextField=\"" + line + "\",F,0\n";
        marked += "[Record]\nTextField=\"" + withLackingMarked(raw, line) + "\",F,0\n";
      }
      ASSERT_NE(script, marked);
      test::writeFile(dir + "/scripts.kss", script);
      test::writeFile(dir + "/marked.kss", marked);
      const std::string pdf = test::printPdfWithProgram(program, dir, "scripts.kss");
      test::printPdfWithProgram(program, dir, "marked.kss");
      ASSERT_EQ(std::system(("pdftotext -raw '" + pdf + "' '" + dir + "/scripts.txt'").c_str()), 0);
      // Right-to-left letters come between embedding marks.
      const QString read = QString::fromStdString(test::readFile(dir + "/scripts.txt"))
                               .remove(QRegularExpression("[\u202A-\u202E]"));
      EXPECT_EQ(test::wordsByLine(read.toStdString()), lines);
      for (const char* stem : {"scripts", "marked"})
        ASSERT_EQ(std::system(("pdftoppm -r 100 -gray -singlefile '" + dir + "/" + stem + ".pdf' '" + dir + "/" + stem +
                               "'").c_str()),
                  0);
      const QImage page(QString::fromStdString(dir + "/scripts.pgm")),
          reference(QString::fromStdString(dir + "/marked.pgm"));
      ASSERT_EQ(page.size(), reference.size());
      ASSERT_FALSE(page.isNull());
      EXPECT_TRUE(page == reference);
    }
  }
}
