// The same rows printed unattended by both programs: ksq over a SQLite
// database that Python's sqlite3 module wrote (and over PostgreSQL), kxb
// over a dBASE table of the same digits (or one python3-dbf wrote in a DOS
// code page), each to PDF read back with pdftotext. Integers of 64
// bits and their group sums, a text wider than its item wrapped and
// measured, and totals of 15 integer digits with 4 decimals: each prints
// as stored, the same in both.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "samples/writers/dbf_writer.h"
#include "tests/support/odbc_sandbox.h"
#include "tests/support/pg_sandbox.h"
#include "tests/support/printed_words.h"
#include "tests/support/program_run.h"
#include "tests/support/sqlite_rows.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

// Runs a program of the system's Python with the arguments; true when it
// ended with 0.
bool python(const std::string& dir, const std::string& program, const std::string& args) {
  test::writeFile(dir + "/make.py", program);
  const std::string command = "/usr/bin/python3 '" + dir + "/make.py' " + args + " >'" + dir + "/make.out' 2>&1";
  const int rc = std::system(command.c_str());
  return WIFEXITED(rc) && WEXITSTATUS(rc) == 0;
}

// What a program printed of a script: its exit code, the PDF's lines (blanks
// collapsed) and what it said on stderr.
struct Printed {
  int code = -1;
  std::vector<std::string> lines;
  std::string said;
};

// Prints dir/name.kss with program (ksq or kxb) to dir/name.pdf.
Printed print(const std::string& program, const std::string& dir, const std::string& name) {
  const std::string base = dir + "/" + name;
  Printed p;
  p.code = test::run(test::buildProgram(program, dir + "/home", {"/G", base + ".kss"}, base + ".out", base + ".err"));
  p.said = test::readFile(base + ".err");
  if (test::fileExists(base + ".pdf") &&
      std::system(("pdftotext -layout '" + base + ".pdf' '" + base + ".txt'").c_str()) == 0)
    p.lines = test::wordsByLine(test::readFile(base + ".txt"));
  return p;
}

// One script body over the table in each program: ksq reads the SQLite
// table through the test's data source, kxb the dBASE file of the same
// rows. Both must print; what each printed.
struct BothPrinted {
  Printed ksq, kxb;
};

BothPrinted printBoth(const std::string& dir, const std::string& table, const std::string& body) {
  test::writeFile(dir + "/sql.kss", "[Report]\nDataSource=KesTest\nMasterTable=" + table + "\n" + body);
  test::writeFile(dir + "/xbase.kss", "[Report]\nMasterTable=" + dir + "/" + table + ".DBF\n" + body);
  return {print("ksq", dir, "sql"), print("kxb", dir, "xbase")};
}

// A column of the tables: its SQLite declaration and its dBASE field.
struct Column {
  const char* name;
  const char* sqlType;
  char type;  // 'N' or 'C'
  int length, decimals;
};

// Writes the rows (each cell the value's text) into the SQLite table of the
// test's data source, through Python's sqlite3 module, and into
// dir/<table>.DBF, each number's digits as they stand.
bool makeTables(const std::string& dir, const std::string& table, const std::vector<Column>& columns,
                const std::vector<std::vector<std::string>>& rows) {
  std::string declarations, literals, marks;
  ixw::DbfLayout layout{0x03, {}};
  for (const Column& c : columns) {
    declarations += std::string(declarations.empty() ? "" : ", ") + c.name + " " + c.sqlType;
    marks += std::string(marks.empty() ? "" : ",") + "?";
    layout.fields.push_back({c.name, c.type, c.length, c.decimals});
  }
  std::vector<std::string> records;
  for (const std::vector<std::string>& row : rows) {
    std::vector<std::string> values;
    literals += "(";
    for (size_t i = 0; i < columns.size(); ++i) {
      const Column& c = columns[i];
      const std::string& v = row[i];
      literals += (c.type == 'C' ? "'" + v + "'" : v) + ",";
      values.push_back(c.type == 'C' ? ixw::charValue(v, c.length) : std::string(size_t(c.length) - v.size(), ' ') + v);
    }
    literals += "),\n";
    records.push_back(ixw::recordBytes(false, values));
  }
  test::writeFile(dir + "/" + table + ".DBF", ixw::dbfFile(layout, records));
  const std::string program = "import sqlite3, sys\n"
                              "db = sqlite3.connect(sys.argv[1])\n"
                              "db.execute('drop table if exists " + table + "')\n"
                              "db.execute('create table " + table + " (" + declarations + ")')\n"
                              "db.executemany('insert into " + table + " values (" + marks + ")', [\n" +
                              literals + "])\n"
                              "db.commit()\n";
  return python(dir, program, "'" + test::odbcSandbox().testDb + "'");
}

}  // namespace

// Integers beyond 32 bits print whole, and so do their group sums; past 15
// significant digits each prints its 15-digit reading and zeros, never
// wrapped. The SQLite column is declared INTEGER, as SQLite keeps every
// integer in 64 bits.
TEST(StoredValues, IntegersOfSixtyFourBitsAndTheirSums) {
  const std::string dir = test::scratchDir("values_integers");
  ASSERT_TRUE(makeTables(dir, "INTS", {{"G", "integer", 'N', 3, 0}, {"V", "integer", 'N', 20, 0}},
                         {{"1", "3000000000"}, {"1", "4000000000"},
                          {"2", "9007199254740000"}, {"2", "992"},
                          {"3", "9007199254740993"}, {"3", "9007199254740998"},
                          {"4", "9223372036854775807"}, {"5", "-9223372036854775807"}, {"6", "-3000000000"}}))
      << test::readFile(dir + "/make.out");
  const BothPrinted p = printBoth(dir, "INTS",
                                  "[Record]\nNumField=G,F,0,0,,3,0,0\nNumField=V,F,2.5,2,,20,0,0\n"
                                  "[GroupFooter1]\nCalcNum=SV,F,2.5,2,,20,0,0,1,V,1,E,T\n"
                                  "[Sort]\nSortField1=G\n");
  const std::vector<std::string> expected = {
      "1 3000000000", "1 4000000000", "7000000000",
      "2 9007199254740000", "2 992", "9007199254740990",
      // Past 15 significant digits a figure prints its 15-digit reading.
      "3 9007199254740990", "3 9007199254741000", "18014398509482000",
      "4 9223372036854780000", "9223372036854780000",
      "5 -9223372036854780000", "-9223372036854780000",
      "6 -3000000000", "-3000000000",
  };
  EXPECT_EQ(p.ksq.code, 0) << p.ksq.said;
  EXPECT_EQ(p.kxb.code, 0) << p.kxb.said;
  EXPECT_EQ(p.ksq.lines, expected);
  EXPECT_EQ(p.kxb.lines, expected);
}

// A text wider than its item (a varchar(100) of 99 characters, C(100) in
// the dBASE table) keeps its whole value: wrapped in a field and in a
// calculation over it every word prints, and its length is its own, not
// the width the item shows.
TEST(StoredValues, ATextWiderThanItsItemIsWrappedAndMeasuredWhole) {
  const std::string dir = test::scratchDir("values_texts");
  std::string text;
  for (int n = 1; text.size() < 99; ++n) text += (n > 1 ? " word" : "word") + std::to_string(n);
  text.resize(99);
  while (text.back() == ' ') text.back() = 'x';
  ASSERT_TRUE(makeTables(dir, "TEXTS", {{"ID", "integer", 'N', 3, 0}, {"T", "varchar(100)", 'C', 100, 0}},
                         {{"1", text}}))
      << test::readFile(dir + "/make.out");
  const BothPrinted p = printBoth(dir, "TEXTS",
                                  "[Record]\nTextField=\"R\",F,0\nCharField=T,F,0.3,3,,30\n"
                                  "CalcNum=L,F,3.6,0,,5,0,0,\"LEN(TRIM(T))\"\n"
                                  "[Record]\nCalcChar=C,F,0.3,3,,30,\"UPPER(T)\"\n");
  std::string upper = text;
  for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  std::vector<std::string> expected = {"R"};
  for (const std::string& w : test::wordsOf(text + " " + upper)) expected.push_back(w);
  for (const Printed* printed : {&p.ksq, &p.kxb}) {
    SCOPED_TRACE(printed == &p.ksq ? "ksq" : "kxb");
    EXPECT_EQ(printed->code, 0) << printed->said;
    std::vector<std::string> words = test::wordsOf(printed->lines), others;
    int lengths = 0;
    for (const std::string& w : words) {
      if (w == "99") ++lengths;
      else others.push_back(w);
    }
    EXPECT_EQ(lengths, 1) << ::testing::PrintToString(printed->lines);
    EXPECT_EQ(others, expected);
  }
}

// Sums of 15 and 16 integer digits with 4 decimals in a total of 16
// integers and 4 decimals, and with 2: the picture holds them, so they
// print, each as its 15-digit reading (a sum of 17 significant digits
// shows zeros after the 15th). (The SQLite driver gives a REAL's value to
// 15 significant digits: each stored value has no more.)
TEST(StoredValues, WideTotalsPrintInAPictureThatHoldsThem) {
  const std::string dir = test::scratchDir("values_totals");
  ASSERT_TRUE(makeTables(dir, "WIDE", {{"G", "integer", 'N', 3, 0}, {"A", "real", 'N', 20, 4}},
                         {{"1", "100000000000000.0000"},
                          {"2", "899999999999991.0000"}, {"2", "0.2500"},
                          {"3", "99999999999999.5000"}, {"3", "0.5000"},
                          {"4", "-9999999999999.7500"}, {"4", "-99999999999999.0000"}}))
      << test::readFile(dir + "/make.out");
  const BothPrinted p = printBoth(dir, "WIDE",
                                  "[Record]\nNumField=G,F,0,0,,3,0,0\nNumField=A,F,1.0,2,,16,4,0\n"
                                  "[GroupFooter1]\nCalcNum=S4,F,1.0,2,,16,4,0,1,A,1,E,T\n"
                                  "CalcNum=S2,F,4.5,2,,16,2,0,1,A,1,E,T\n"
                                  "[Sort]\nSortField1=G\n");
  const std::vector<std::string> expected = {
      "1 100000000000000.0000",
      "100000000000000.0000 100000000000000.00",
      "2 899999999999991.0000",
      "2 0.2500",
      "899999999999991.0000 899999999999991.00",
      "3 99999999999999.5000",
      "3 0.5000",
      "100000000000000.0000 100000000000000.00",
      "4 -9999999999999.7500",
      "4 -99999999999999.0000",
      "-109999999999999.0000 -109999999999999.00",
  };
  EXPECT_EQ(p.ksq.code, 0) << p.ksq.said;
  EXPECT_EQ(p.kxb.code, 0) << p.kxb.said;
  EXPECT_EQ(p.ksq.lines, expected);
  EXPECT_EQ(p.kxb.lines, expected);
}

// REALs whose 17 significant digits differ from the driver's 15 (0.1 + 0.2,
// 1 + 2^-52, a 17-digit double, the double nearest 1/3)
// and their group sums, in pictures of 2 decimals: both programs print
// the same digits.
TEST(StoredValues, DoublesOfSeventeenDigitsAndTheirSums) {
  const std::string dir = test::scratchDir("values_doubles");
  ASSERT_TRUE(makeTables(dir, "DBLS", {{"G", "integer", 'N', 3, 0}, {"D", "real", 'N', 20, 8}},
                         {{"1", "0.30000000000000004"}, {"1", "1.0000000000000002"},
                          {"2", "123456789.12345678"}, {"2", "0.33333333333333331"},
                          {"3", "-2.6666666666666665"}, {"3", "2.0000000000000004"}}))
      << test::readFile(dir + "/make.out");
  const BothPrinted p = printBoth(dir, "DBLS",
                                  "[Record]\nNumField=G,F,0,0,,3,0,0\nNumField=D,F,1.0,2,,12,2,0\n"
                                  "[GroupFooter1]\nCalcNum=SD,F,1.0,2,,12,2,0,1,D,1,E,T\n"
                                  "[Sort]\nSortField1=G\n");
  const std::vector<std::string> expected = {
      "1 0.30", "1 1.00", "1.30", "2 123456789.12", "2 0.33", "123456789.46", "3 -2.67", "3 2.00", "-0.67",
  };
  EXPECT_EQ(p.ksq.code, 0) << p.ksq.said;
  EXPECT_EQ(p.kxb.code, 0) << p.kxb.said;
  EXPECT_EQ(p.ksq.lines, expected);
  EXPECT_EQ(p.kxb.lines, expected);
}

namespace {

// Runs psql over the test server's database: its rows, fields apart by '|'.
std::vector<std::string> psqlRows(const std::string& query) {
  const test::PgSandbox& box = test::pgSandbox();
  const std::string out = box.dir + "/stored_values_rows.txt";
  std::remove(out.c_str());
  test::pgdetail::run(box, {box.bin + "/psql", "-X", "-q", "-A", "-t", "-F", " ", "-h", box.dir, "-U", "kes", "-d",
                            "kes", "-o", out, "-c", query});
  std::vector<std::string> rows = test::wordsByLine(test::readFile(out));
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The lines of a file written by the tests' Python, in order.
std::vector<std::string> sortedLines(const std::string& file) {
  std::vector<std::string> rows = test::wordsByLine(test::readFile(file));
  std::sort(rows.begin(), rows.end());
  return rows;
}

// A group footer of the name, its count and its sum (the record band
// prints nothing), grouped and sorted by NAME.
const char* const kNameGroups =
    "[GroupFooter1]\nCharField=NAME,F,0,0,,12\nCalcNum=N,F,2.0,2,,4,0,0,0,AMT,1,E,T\n"
    "CalcNum=S,F,3.5,2,,9,2,0,1,AMT,1,E,T\n[Sort]\nSortField1=NAME\n";

// The groups printed, in the order sqlite3 and psql list them.
std::vector<std::string> printedGroups(const Printed& p) {
  std::vector<std::string> lines = p.lines;
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace

// Names that differ only in letters Windows-1252 lacks (Cyrillic, Z with a
// dot above) or in the case of such a letter, in a varchar(12) that a name
// of four Cyrillic letters fills with four times its bytes: each name is
// its own group, with the count and sum sqlite3 and psql give it, and
// prints as stored.
TEST(StoredValues, NamesOutsideTheCodePageAreGroupsOfTheirOwn) {
  const std::string dir = test::scratchDir("values_names");
  const std::string program =
      "import sqlite3, sys\n"
      "names = ['\\u041e\\u043c\\u0441\\u043a', '\\u0422\\u0443\\u043b\\u0430', '\\u0427\\u0438\\u0442\\u0430',\n"
      "         '\\u0421\\u043e\\u0447\\u0438', '\\u0401\\u043b\\u043a\\u0430', '\\u0451\\u043b\\u043a\\u0430',\n"
      "         '\\u041a\\u0438\\u0457\\u0432', '\\u017bory', '\\u017cory', 'Zory', 'Omsk']\n"
      "rows = [(i + 1, names[i * 7 % len(names)], (i * 137 % 1000) / 100 + 1) for i in range(40)]\n"
      "db = sqlite3.connect(sys.argv[1])\n"
      "db.execute('drop table if exists NAMES')\n"
      "db.execute('create table NAMES (ID integer, NAME varchar(12), AMT decimal(9,2))')\n"
      "db.executemany('insert into NAMES values (?, ?, ?)', rows)\n"
      "db.commit()\n"
      "with open(sys.argv[2], 'w', encoding='utf-8') as out:\n"
      "    for name, n, total in db.execute('select NAME, count(*), total(AMT) from NAMES group by NAME'):\n"
      "        out.write('%s %d %.2f\\n' % (name, n, total))\n"
      "with open(sys.argv[3], 'w', encoding='utf-8') as out:\n"
      "    out.write('drop table if exists names; create table names (id integer, name varchar(12), amt numeric(9,2));\\n')\n"
      "    out.write('insert into names values ' + ','.join(\"(%d,'%s',%.2f)\" % r for r in rows) + ';\\n')\n";
  ASSERT_TRUE(python(dir, program, "'" + test::odbcSandbox().testDb + "' '" + dir + "/sqlite.txt' '" + dir + "/pg.sql'"))
      << test::readFile(dir + "/make.out");
  const std::vector<std::string> sqlite = sortedLines(dir + "/sqlite.txt");
  ASSERT_EQ(sqlite.size(), 11u);
  test::writeFile(dir + "/sql.kss", std::string("[Report]\nDataSource=KesTest\nMasterTable=NAMES\n") + kNameGroups);
  const Printed overSqlite = print("ksq", dir, "sql");
  EXPECT_EQ(overSqlite.code, 0) << overSqlite.said;
  EXPECT_EQ(printedGroups(overSqlite), sqlite);

  if (!test::pgSandbox().available) {
    std::printf("PostgreSQL part skipped: %s\n", test::pgSandbox().why.c_str());
    return;
  }
  ASSERT_TRUE(test::pgExecute(test::pgSandbox(), test::readFile(dir + "/pg.sql")));
  const std::vector<std::string> psql = psqlRows("select name, count(*), sum(amt) from names group by name");
  ASSERT_EQ(psql, sqlite);
  test::writeFile(dir + "/pg.kss", std::string("[Report]\nDataSource=KesPg\nMasterTable=names\n") + kNameGroups);
  const Printed overPg = print("ksq", dir, "pg");
  EXPECT_EQ(overPg.code, 0) << overPg.said;
  EXPECT_EQ(printedGroups(overPg), psql);
}

// dBASE tables that python3-dbf wrote in DOS code pages 852 (mark 0x1F)
// and 850 (mark 0x02): names that the wrong page would merge (Z with a
// dot above in either case, D with a caron in either case; A acute and A
// grave, I acute and I circumflex) are five groups each, with the counts
// and sums python3-dbf reads, every letter printed as written.
TEST(StoredValues, DosCodePageTablesReadByTheirMark) {
  const std::string dir = test::scratchDir("values_dos_pages");
  const std::string program =
      "import dbf, sys\n"
      "pages = {'T852': ('cp852', ['\\u017bory', '\\u017cory', '\\u010e\\u00e1blice', '\\u010f\\u00e1blice',\n"
      "                           '\\u0141\\u00f3d\\u017a']),\n"
      "         'T850': ('cp850', ['\\u00c1ngel', '\\u00c0ngel', '\\u00cd\\u00d1IGO', '\\u00ce\\u00d1IGO',\n"
      "                           'S\\u00e3o Paulo'])}\n"
      "for table, (page, names) in pages.items():\n"
      "    path = sys.argv[1] + '/' + table + '.DBF'\n"
      "    t = dbf.Table(path, 'NAME C(12); AMT N(9,2)', dbf_type='db3', codepage=page)\n"
      "    t.open(mode=dbf.READ_WRITE)\n"
      "    for i in range(23):\n"
      "        t.append((names[i * 3 % 5], (i * 173 % 1000) / 100 + 1))\n"
      "    t.close()\n"
      "    t = dbf.Table(path)\n"
      "    t.open()\n"
      "    groups = {}\n"
      "    for r in t:\n"
      "        n, s = groups.get(r.name.rstrip(), (0, 0))\n"
      "        groups[r.name.rstrip()] = (n + 1, s + r.amt)\n"
      "    t.close()\n"
      "    with open(sys.argv[1] + '/' + table + '.txt', 'w', encoding='utf-8') as out:\n"
      "        for name, (n, s) in groups.items():\n"
      "            out.write('%s %d %.2f\\n' % (name, n, s))\n";
  ASSERT_TRUE(python(dir, program, "'" + dir + "'")) << test::readFile(dir + "/make.out");
  const std::pair<const char*, unsigned char> tables[] = {{"T852", 0x1F}, {"T850", 0x02}};
  for (const auto& [table, mark] : tables) {
    SCOPED_TRACE(table);
    const std::string bytes = test::readFile(dir + "/" + table + ".DBF");
    ASSERT_GT(bytes.size(), 29u);
    EXPECT_EQ(uint8_t(bytes[29]), mark);
    const std::vector<std::string> expected = sortedLines(dir + "/" + table + ".txt");
    ASSERT_EQ(expected.size(), 5u);
    test::writeFile(dir + "/" + table + ".kss",
                    "[Report]\nMasterTable=" + dir + "/" + table + ".DBF\n" + kNameGroups);
    const Printed p = print("kxb", dir, table);
    EXPECT_EQ(p.code, 0) << p.said;
    EXPECT_EQ(printedGroups(p), expected);
  }
}

namespace {

// The record band of the letter reports: the id, LEFT, SUBSTR and LEN of
// the name on the first line, its UPPER on the second, TRIM(NAME)+"!" on
// the third, in the order of the ids.
const char* const kLetterLines =
    "[Record]\nNumField=ID,F,0,0,,3,0,0\nCalcChar=L3,F,0.6,0,,3,\"LEFT(NAME,3)\"\n"
    "CalcChar=S3,F,1.2,0,,3,\"SUBSTR(NAME,2,3)\"\nCalcNum=LN,F,1.8,0,,3,0,0,\"LEN(NAME)\"\n"
    "[Record]\nCalcChar=UP,F,0.6,0,,40,\"UPPER(NAME)\"\n"
    "[Record]\nCalcChar=TX,F,0.6,0,,41,\"TRIM(NAME)+'!'\"\n[Sort]\nSortField1=ID\n";

// A group on the name's first letter: the letter and the group's count.
const char* const kFirstLetterGroups =
    "[GroupFooter1]\nCalcChar=F1,F,0,0,,1,\"LEFT(NAME,1)\"\nCalcNum=N,F,1.0,2,,4,0,0,0,ID,1,E,T\n"
    "[Sort]\nSortField1=F1\n";

// The lines Python's str functions give for each name of kLetterLines:
// len, [:3], [1:4], upper and rstrip, as the program prints them.
const char* const kPythonLetterLines =
    "def lines(i, name):\n"
    "    return ['%d %s %s %d' % (i, name[:3], name[1:4], len(name)), name.upper(), name.rstrip() + '!']\n";

// Prints the letter lines and the first-letter groups with program over
// the master section: the lines must be dir/expected.txt's, the groups
// the expected ones, and neither run may end.
void checkLetterReports(const std::string& program, const std::string& dir, const std::string& master,
                        const std::vector<std::string>& groups) {
  test::writeFile(dir + "/lines.kss", master + kLetterLines);
  const Printed lines = print(program, dir, "lines");
  EXPECT_EQ(lines.code, 0) << lines.said;
  EXPECT_EQ(lines.lines, test::wordsByLine(test::readFile(dir + "/expected.txt")));
  test::writeFile(dir + "/first.kss", master + kFirstLetterGroups);
  const Printed first = print(program, dir, "first");
  EXPECT_EQ(first.code, 0) << first.said;
  EXPECT_EQ(printedGroups(first), groups);
}

}  // namespace

// UTF-8 names of Cyrillic, Greek and Polish letters in a varchar(40),
// written by the sqlite3 CLI: LEFT, SUBSTR, LEN, UPPER and TRIM()+"!"
// print what Python's str functions give (none ends the run), a group on
// LEFT(NAME,1) has sqlite3's substr(NAME,1,1) groups and counts, and a
// group on a varchar(100) of 64 Cyrillic letters and the name has one
// group for each name, as sqlite3 groups it. A word-wrapped field of 20
// characters breaks Russian and Greek where Python's textwrap does.
TEST(StoredValues, LettersOutsideTheCodePageCountAsOneCharacter) {
  const std::string dir = test::scratchDir("values_letters");
  const std::string db = test::odbcSandbox().testDb;
  const std::string program =
      std::string("import sys, textwrap\n") + kPythonLetterLines +
      "names = ['\\u0398\\u03b5\\u03c3\\u03c3\\u03b1\\u03bb\\u03bf\\u03bd\\u03af\\u03ba\\u03b7',\n"
      "         '\\u0421\\u044a\\u0435\\u0448\\u044c \\u0436\\u0435 \\u0435\\u0449\\u0451',\n"
      "         '\\u0421\\u044a\\u0435\\u0448\\u044c\\u0442\\u0435', '\\u041e\\u043c\\u0441\\u043a  ',\n"
      "         '\\u0401\\u043b\\u043a\\u0430', '\\u0451\\u043b\\u043a\\u0430', '\\u041a\\u0438\\u0457\\u0432',\n"
      "         '\\u017bory', '\\u017cory', '\\u0141\\u00f3d\\u017a', '\\u03a8\\u03b1\\u03c1\\u03ac',\n"
      "         '\\u0416\\u0451\\u043b\\u0442\\u044b\\u0439', '\\u017b\\u00f3\\u0142\\u0107 g\\u0119\\u015bl\\u0105']\n"
      "rows = [(i + 1, names[i * 5 % len(names)]) for i in range(26)]\n"
      "with open(sys.argv[1] + '/letters.sql', 'w', encoding='utf-8') as out:\n"
      "    out.write('drop table if exists LETTERS;\\n')\n"
      "    out.write('create table LETTERS (ID integer, NAME varchar(40), LONGNAME varchar(100));\\n')\n"
      "    for i, name in rows:\n"
      "        out.write(\"insert into LETTERS values (%d, '%s', '%s');\\n\" % (i, name, '\\u0416' * 64 + name))\n"
      "    texts = ['\\u0421\\u044a\\u0435\\u0448\\u044c \\u0436\\u0435 \\u0435\\u0449\\u0451 \\u044d\\u0442\\u0438\\u0445 '\n"
      "             '\\u043c\\u044f\\u0433\\u043a\\u0438\\u0445 \\u0444\\u0440\\u0430\\u043d\\u0446\\u0443\\u0437\\u0441\\u043a\\u0438\\u0445 '\n"
      "             '\\u0431\\u0443\\u043b\\u043e\\u043a, \\u0434\\u0430 \\u0432\\u044b\\u043f\\u0435\\u0439 \\u0447\\u0430\\u044e',\n"
      "             '\\u0398\\u03b5\\u03c3\\u03c3\\u03b1\\u03bb\\u03bf\\u03bd\\u03af\\u03ba\\u03b7 \\u03ba\\u03b1\\u03b9 '\n"
      "             '\\u0391\\u03b8\\u03ae\\u03bd\\u03b1 \\u03b5\\u03af\\u03bd\\u03b1\\u03b9 \\u03c0\\u03cc\\u03bb\\u03b5\\u03b9\\u03c2 '\n"
      "             '\\u03c4\\u03b7\\u03c2 \\u0395\\u03bb\\u03bb\\u03ac\\u03b4\\u03b1\\u03c2']\n"
      "    out.write('drop table if exists WRAPPED;\\ncreate table WRAPPED (ID integer, TEXT varchar(200));\\n')\n"
      "    for i, text in enumerate(texts):\n"
      "        out.write(\"insert into WRAPPED values (%d, '%s');\\n\" % (i + 1, text))\n"
      "with open(sys.argv[1] + '/expected.txt', 'w', encoding='utf-8') as out:\n"
      "    for i, name in rows:\n"
      "        out.write('\\n'.join(lines(i, name)) + '\\n')\n"
      "with open(sys.argv[1] + '/wrapped.txt', 'w', encoding='utf-8') as out:\n"
      "    for text in texts:\n"
      "        out.write('\\n'.join(textwrap.wrap(text, 20)) + '\\n')\n";
  ASSERT_TRUE(python(dir, program, "'" + dir + "'")) << test::readFile(dir + "/make.out");
  ASSERT_EQ(std::system(("sqlite3 '" + db + "' < '" + dir + "/letters.sql'").c_str()), 0);
  auto sqlite = [&](const std::string& query) {
    EXPECT_EQ(std::system(("sqlite3 -separator ' ' '" + db + "' \"" + query + "\" > '" + dir + "/rows.txt'").c_str()), 0);
    return sortedLines(dir + "/rows.txt");
  };
  const std::string master = "[Report]\nDataSource=KesTest\nMasterTable=LETTERS\n";
  const std::vector<std::string> letters = sqlite("select substr(NAME,1,1), count(*) from LETTERS group by 1");
  EXPECT_EQ(letters.size(), 11u);
  checkLetterReports("ksq", dir, master, letters);

  test::writeFile(dir + "/long.kss", master +
                                         "[GroupFooter1]\nCharField=NAME,F,0,0,,40\n"
                                         "CalcNum=N,F,3.5,2,,4,0,0,0,ID,1,E,T\n[Sort]\nSortField1=LONGNAME\n");
  const Printed longer = print("ksq", dir, "long");
  EXPECT_EQ(longer.code, 0) << longer.said;
  const std::vector<std::string> names = sqlite("select NAME, count(*) from LETTERS group by LONGNAME");
  EXPECT_EQ(names.size(), 13u);
  EXPECT_EQ(printedGroups(longer), names);

  test::writeFile(dir + "/wrapped.kss", "[Report]\nDataSource=KesTest\nMasterTable=WRAPPED\n"
                                         "[Record]\nCharField=TEXT,F,0,3,,20\n[Sort]\nSortField1=ID\n");
  const Printed wrapped = print("ksq", dir, "wrapped");
  EXPECT_EQ(wrapped.code, 0) << wrapped.said;
  EXPECT_EQ(wrapped.lines, test::wordsByLine(test::readFile(dir + "/wrapped.txt")));
}

// A code page 866 table that python3-dbf wrote, names of 11 to 13
// Cyrillic letters in a C(40): the same calculations print what Python
// gives of python3-dbf's reading (the field padded to its width), and
// the group on LEFT(NAME,1) has the first letters' groups and counts.
TEST(StoredValues, LettersOfACodePageTableCountAsOneCharacter) {
  const std::string dir = test::scratchDir("values_letters_866");
  const std::string program =
      std::string("import dbf, sys\n") + kPythonLetterLines +
      "names = ['\\u041d\\u043e\\u0432\\u043e\\u0441\\u0438\\u0431\\u0438\\u0440\\u0441\\u043a',\n"
      "         '\\u041f\\u0435\\u0442\\u0440\\u043e\\u043f\\u0430\\u0432\\u043b\\u043e\\u0432\\u0441\\u043a',\n"
      "         '\\u0415\\u043a\\u0430\\u0442\\u0435\\u0440\\u0438\\u043d\\u0431\\u0443\\u0440\\u0433',\n"
      "         '\\u0451\\u043b\\u043a\\u0430', '\\u0401\\u043b\\u043a\\u0430',\n"
      "         '\\u0421\\u044a\\u0435\\u0448\\u044c \\u0436\\u0435 \\u0435\\u0449\\u0451']\n"
      "path = sys.argv[1] + '/T866.DBF'\n"
      "t = dbf.Table(path, 'ID N(3,0); NAME C(40)', dbf_type='db3', codepage='cp866')\n"
      "t.open(mode=dbf.READ_WRITE)\n"
      "for i in range(15):\n"
      "    t.append((i + 1, names[i * 5 % len(names)]))\n"
      "t.close()\n"
      "t = dbf.Table(path)\n"
      "t.open()\n"
      "groups = {}\n"
      "with open(sys.argv[1] + '/expected.txt', 'w', encoding='utf-8') as out:\n"
      "    for r in t:\n"
      "        out.write('\\n'.join(lines(int(r.id), r.name)) + '\\n')\n"
      "        groups[r.name[0]] = groups.get(r.name[0], 0) + 1\n"
      "t.close()\n"
      "with open(sys.argv[1] + '/groups.txt', 'w', encoding='utf-8') as out:\n"
      "    for letter, n in groups.items():\n"
      "        out.write('%s %d\\n' % (letter, n))\n";
  ASSERT_TRUE(python(dir, program, "'" + dir + "'")) << test::readFile(dir + "/make.out");
  EXPECT_EQ(uint8_t(test::readFile(dir + "/T866.DBF").at(29)), 0x26);
  const std::vector<std::string> letters = sortedLines(dir + "/groups.txt");
  EXPECT_EQ(letters.size(), 6u);
  checkLetterReports("kxb", dir, "[Report]\nMasterTable=" + dir + "/T866.DBF\n", letters);
}

// Texts at the limits a report gives in characters, over TEXT columns the
// sqlite3 CLI wrote: a 3,000-letter Cyrillic name is read, measured,
// extended and wrapped whole (as Python's textwrap wraps it); REPLICATE
// builds up to the longest text's 8,000 characters of Cyrillic letters;
// an 80-letter Russian text fits a 100-character wrapped line; names
// that share their first 2,100 letters are two groups, each with its two
// records, as sqlite3 groups them; and a text of 8,000 emoji (four bytes
// each in UTF-8) is read to its last letter, as sqlite3's length() and
// unicode() give it.
TEST(StoredValues, LimitsInCharactersHoldWholeLetters) {
  const std::string dir = test::scratchDir("values_limits");
  const std::string db = test::odbcSandbox().testDb;
  const std::string program =
      "import sys, textwrap\n"
      "phrase = '\\u0421\\u044a\\u0435\\u0448\\u044c \\u0436\\u0435 \\u0435\\u0449\\u0451 \\u044d\\u0442\\u0438\\u0445 "
      "\\u043c\\u044f\\u0433\\u043a\\u0438\\u0445 \\u0431\\u0443\\u043b\\u043e\\u043a '\n"
      "long = (phrase * 200)[:3000]\n"
      "short = (phrase * 4)[:80].rstrip()\n"
      "same = '\\u0416' * 2100\n"
      "rows = [(1, long, same + '\\u0430'), (2, short, same + '\\u0431'), (3, 'x', same + '\\u0430'),\n"
      "        (4, 'y', same + '\\u0431')]\n"
      "with open(sys.argv[1] + '/limits.sql', 'w', encoding='utf-8') as out:\n"
      "    out.write('drop table if exists LIMITS;\\ncreate table LIMITS (ID integer, NAME text, GRP text);\\n')\n"
      "    for r in rows:\n"
      "        out.write(\"insert into LIMITS values (%d, '%s', '%s');\\n\" % r)\n"
      "with open(sys.argv[1] + '/expected.txt', 'w', encoding='utf-8') as out:\n"
      "    for i, name, grp in rows:\n"
      "        out.write('%d 5000 8000 %d %s\\n' % (i, len(name + '#'), (name + '#')[-2:]))\n"
      "        out.write('\\n'.join(textwrap.wrap(name, 60)) + '\\n')\n"
      "with open(sys.argv[1] + '/wide.txt', 'w', encoding='utf-8') as out:\n"
      "    out.write('\\n'.join(textwrap.wrap(short, 100)) + '\\n')\n";
  ASSERT_TRUE(python(dir, program, "'" + dir + "'")) << test::readFile(dir + "/make.out");
  ASSERT_EQ(std::system(("sqlite3 '" + db + "' < '" + dir + "/limits.sql'").c_str()), 0);
  const std::string master = "[Report]\nDataSource=KesTest\nMasterTable=LIMITS\n";
  test::writeFile(dir + "/lines.kss",
                  master +
                      "[Record]\nPointSize=6\nNumField=ID,F,0,0,,3,0,0\n"
                      "CalcNum=R1,F,0.4,0,,5,0,0,\"LEN(REPLICATE(LEFT(GRP,1),5000))\"\n"
                      "CalcNum=R2,F,0.8,0,,5,0,0,\"LEN(REPLICATE(LEFT(GRP,1),9000))\"\n"
                      "CalcNum=LN,F,1.2,0,,5,0,0,\"LEN(NAME+'#')\"\n"
                      "CalcChar=TL,F,1.6,0,,2,\"RIGHT(NAME+'#',2)\"\n"
                      "[Record]\nPointSize=6\nCharField=NAME,F,0,3,,60\n[Sort]\nSortField1=ID\n");
  const Printed lines = print("ksq", dir, "lines");
  EXPECT_EQ(lines.code, 0) << lines.said;
  EXPECT_EQ(lines.lines, test::wordsByLine(test::readFile(dir + "/expected.txt")));
  test::writeFile(dir + "/wide.kss", master + "[Record]\nPointSize=6\nCalcChar=W,F,0,3,,100,\"IIF(ID=2,NAME,'')\"\n");
  const Printed wide = print("ksq", dir, "wide");
  EXPECT_EQ(wide.code, 0) << wide.said;
  EXPECT_EQ(wide.lines, test::wordsByLine(test::readFile(dir + "/wide.txt")));

  test::writeFile(dir + "/groups.kss", master +
                                           "[GroupFooter1]\nCalcChar=G2,F,0,0,,2,\"RIGHT(TRIM(GRP),2)\"\n"
                                           "CalcNum=N,F,1.0,2,,4,0,0,0,ID,1,E,T\n[Sort]\nSortField1=GRP\n");
  const Printed groups = print("ksq", dir, "groups");
  EXPECT_EQ(groups.code, 0) << groups.said;
  EXPECT_EQ(std::system(("sqlite3 -separator ' ' '" + db + "' \"select substr(GRP,-2), count(*) from LIMITS group by GRP\" > '" +
                         dir + "/rows.txt'").c_str()), 0);
  EXPECT_EQ(printedGroups(groups), sortedLines(dir + "/rows.txt"));

  ASSERT_TRUE(test::sqliteScript(db, dir + "/emoji.sql", "drop table if exists EMOJI; create table EMOJI (NAME text); "
                                  "insert into EMOJI select replace(printf('%.8000c', 'x'), 'x', char(128512));"));
  test::writeFile(dir + "/emoji.kss", "[Report]\nDataSource=KesTest\nMasterTable=EMOJI\n[Record]\n"
                                      "CalcNum=L,F,0,0,,5,0,0,\"LEN(NAME)\"\n"
                                      "CalcNum=A,F,1.0,0,,7,0,0,\"ASC(RIGHT(NAME,1))\"\n");
  const Printed emoji = print("ksq", dir, "emoji");
  EXPECT_EQ(emoji.code, 0) << emoji.said;
  EXPECT_EQ(emoji.lines, test::sqliteRows(db, "select length(NAME), unicode(substr(NAME, -1)) from EMOJI", " "));
}

// Dates stored with four-digit years, in a SQLite DATE and DATETIME column
// (sqlite3 CLI), a PostgreSQL date and timestamp (psql) and a Visual
// FoxPro table's D and T fields (python3-dbf): a year the day numbers hold
// (1 March 1600 to 2999) prints as itself with the day after it, as
// Python's datetime gives them; any other year (1, 50, 99, 1599, 3000,
// 9999) is no date: never read as 2050, it prints as 1599 does (blank in
// ksq, its datetime's time too; the marks of a date that is none in kxb),
// and the count, least and greatest of the dates leave it out.
TEST(StoredValues, YearsBeforeOneHundredAreNoDates) {
  const std::string dir = test::scratchDir("values_years");
  const std::string program = R"py(
import datetime, dbf, sys
days = ['0050-06-15', '0099-12-31', '0001-01-01', '1599-12-31', '1600-03-01', '2024-02-29', '2999-12-30',
        '3000-01-01', '9999-12-31', '2050-06-15']
rows = [(i, d, d + ' 10:20:30') for i, d in enumerate(days, 1)]
values = ', '.join("(%d, '%s', '%s')" % r for r in rows)
open(sys.argv[1] + '/sqlite.sql', 'w').write(
    'drop table if exists YEARS; create table YEARS (ID integer, D date, T datetime); insert into YEARS values %s;' % values)
open(sys.argv[1] + '/pg.sql', 'w').write(
    'drop table if exists years; create table years (id integer, d date, t timestamp); insert into years values %s;' % values)
t = dbf.Table(sys.argv[1] + '/YEARS.DBF', 'ID N(3,0); D D; T T', dbf_type='vfp')
t.open(dbf.READ_WRITE)
for i, d, s in rows:
    t.append((i, datetime.date.fromisoformat(d), datetime.datetime.fromisoformat(s)))
t.close()
held = [datetime.date.fromisoformat(d) for d in days if '1600-03-01' <= d <= '2999-12-31']
with open(sys.argv[1] + '/expected.txt', 'w') as out:
    for i, d, s in rows:
        if d in [h.isoformat() for h in held]:
            out.write('R %d %s %s %s 10:20:30\n' % (i, d, (datetime.date.fromisoformat(d) + datetime.timedelta(1)).isoformat(), d))
    out.write('N %d %s %s\n' % (len(held), min(held).isoformat(), max(held).isoformat()))
)py";
  ASSERT_TRUE(python(dir, program, "'" + dir + "'")) << test::readFile(dir + "/make.out");
  ASSERT_TRUE(test::sqliteScript(test::odbcSandbox().testDb, dir + "/rows.sql", test::readFile(dir + "/sqlite.sql")));
  const char* const body =
      "[Record]\nTextField=\"R\",F,0\nNumField=ID,F,0.3,0,,3,0,0\nDateField=D,F,0.8,0,,17\n"
      "CalcDate=Next,F,2.0,0,,17,\"D + 1\"\nDateTimeField=T,F,3.2,0,,17,3\n"
      "[Summary]\nTextField=\"N\",F,0\nCalcNum=Count,F,0.3,0,,3,0,0,0,D,G,E,T\n"
      "CalcDate=Least,F,0.8,0,,17,3,D,G,E,T\nCalcDate=Most,F,2.0,0,,17,4,D,G,E,T\n";
  const std::vector<std::string> expected = test::wordsByLine(test::readFile(dir + "/expected.txt"));
  ASSERT_EQ(expected.size(), 5u);
  // What a program printed: the rows of held days and the summary, and the
  // texts of the rows of years no day number holds, which must all be the
  // 1599 row's.
  auto check = [&](const Printed& p, const char* what, const std::string& none) {
    SCOPED_TRACE(what);
    EXPECT_EQ(p.code, 0) << p.said;
    std::vector<std::string> held, outside;
    for (const std::string& line : p.lines) {
      if (line.rfind("N ", 0) == 0) held.push_back(line);
      if (line.rfind("R ", 0) != 0) continue;
      const std::string id = line.substr(2, line.find(' ', 2) == std::string::npos ? std::string::npos : line.find(' ', 2) - 2);
      const bool inRange = id == "5" || id == "6" || id == "7" || id == "10";
      if (inRange) held.push_back(line);
      else outside.push_back(line.substr(2 + id.size()));
    }
    std::stable_sort(held.begin(), held.end(), [](const std::string& a, const std::string& b) { return a[0] > b[0]; });
    EXPECT_EQ(held, expected);
    ASSERT_EQ(outside.size(), 6u);
    for (const std::string& text : outside) EXPECT_EQ(text, outside[3]);
    EXPECT_EQ(outside[3], none);
  };
  test::writeFile(dir + "/sql.kss", std::string("[Report]\nDataSource=KesTest\nMasterTable=YEARS\n") + body);
  check(print("ksq", dir, "sql"), "ksq over SQLite", "");
  test::writeFile(dir + "/xbase.kss", "[Report]\nMasterTable=" + dir + "/YEARS.DBF\n" + body);
  check(print("kxb", dir, "xbase"), "kxb", " ****-**-** ****-**-** 10:20:30");
  if (!test::pgSandbox().available) {
    std::printf("PostgreSQL part skipped: %s\n", test::pgSandbox().why.c_str());
    return;
  }
  ASSERT_TRUE(test::pgExecute(test::pgSandbox(), test::readFile(dir + "/pg.sql")));
  EXPECT_EQ(psqlRows("select id, d from years where id = 1"), (std::vector<std::string>{"1 0050-06-15"}));
  test::writeFile(dir + "/pg.kss", std::string("[Report]\nDataSource=KesPg\nMasterTable=years\n") + body);
  check(print("ksq", dir, "pg"), "ksq over PostgreSQL", "");

}

namespace {

// The record band and summary of the stored-value reports: the id, an
// untyped column X and a REAL R at two places, INT(R), a DATE D and a
// DATETIME T; the counts of D and T and the sums of X and R.
const char* const kStoredLines =
    "[Record]\nPointSize=8\nNumField=ID,F,0,0,,3,0,0\nNumField=X,F,0.3,0,,8,2,0\nNumField=R,F,0.9,0,,18,2,0\n"
    "CalcNum=I,F,2.2,0,,16,0,0,\"INT(R)\"\nDateField=D,F,3.3,0,,17\nDateTimeField=T,F,4.3,0,,17,3\n"
    "[Summary]\nPointSize=8\nTextField=\"N\",F,0\nCalcNum=ND,F,0.3,0,,3,0,0,0,D,G,E,T\n"
    "CalcNum=NT,F,0.6,0,,3,0,0,0,T,G,E,T\nCalcNum=SX,F,0.9,0,,8,2,0,1,X,G,E,T\n"
    "CalcNum=SR,F,2.2,0,,18,2,0,1,R,G,E,T\n[Sort]\nSortField1=ID\n";

// The lines a report of kStoredLines prints over the rows Python's sqlite3
// module writes into the database sys.argv[1] (table VALS), into
// sys.argv[2]: numbers as the program prints a figure (the double read at
// 15 significant digits, rounded half away from zero at the places shown;
// INT truncates; a sum adds the figures as stored, Python's shortest
// reprs, in Python's decimal), dates and times as sqlite3's own date
// functions read them, printed only in the days the README names (1
// March 1600 to 2999) by Python's datetime: a time alone prints alone, a
// moment on any other day prints nothing and is not counted.
const char* const kStoredValuesProgram = R"py(
import datetime, sqlite3, sys
from decimal import Decimal, ROUND_HALF_UP
rows = [
    (1, 1.5, 123456789012345.6, '2024-02-29', '2024-02-29 10:20:30'),
    (2, 0.1 + 0.2, 0.1 + 0.2, 2460369.5, 2460369.75),
    (3, 7, -2.5, '2460370', '2024-02-29T23:30:00.5+02:00'),
    (4, '2.25', 1e15 / 3, 2460370, '2024-02-29 01:00+02:00'),
    (5, -0.005, 0.125, '12345-06-07', '12345-06-07 10:00:00'),
    (6, None, 2.675, '2024-02-29+02:00', '3000-01-01 10:20:30'),
    (7, 12, 1e-7, '1599-12-31', '10:20:30Z'),
    (8, 0.5, -123456789012345.6, '2024-02-29 10:20:30.5', '1600-03-01T00:00:00'),
]
db = sqlite3.connect(sys.argv[1])
db.execute('drop table if exists VALS')
db.execute('create table VALS (ID integer, X, R real, D date, T datetime)')
db.executemany('insert into VALS values (?, ?, ?, ?, ?)', rows)
db.commit()
def figure(v, places):
    return str(Decimal(format(float(v), '.15g')).quantize(Decimal(1).scaleb(-places), ROUND_HALF_UP))
def moment(x):
    return ("case when typeof(%s) = 'text' and %s glob '[0-9][0-9]:[0-9][0-9]*' and time(%s) is not null "
            "then 'T' || time(%s) when datetime(%s) = datetime(julianday(%s)) then datetime(julianday(%s)) end"
            % ((x,) * 7))
def held(text):
    if text is None or text.startswith('T') or text.startswith('-'):
        return None
    when = datetime.datetime.fromisoformat(text)
    return when if datetime.datetime(1600, 3, 1) <= when < datetime.datetime(3000, 1, 1) else None
lines, nd, nt = [], 0, 0
for i, x, r, d, t in db.execute('select ID, X, R, %s, %s from VALS order by ID' % (moment('D'), moment('T'))):
    words = [str(i)]
    if x is not None:
        words.append(figure(x, 2))
    words += [figure(r, 2), str(int(r))]
    if held(d):
        words.append(held(d).date().isoformat())
        nd += 1
    if held(t):
        words.append(held(t).strftime('%Y-%m-%d %H:%M:%S'))
        nt += 1
    elif t is not None and t.startswith('T'):
        words.append(t[1:])
        nt += 1
    lines.append(' '.join(words))
stored = lambda v: Decimal(repr(float(v)))
sx = sum(stored(x) for _, x, _, _, _ in rows if x is not None)
sr = sum(stored(r) for _, _, r, _, _ in rows)
lines.append('N %d %d %s %s' % (nd, nt, figure(sx, 2), figure(sr, 2)))
open(sys.argv[2], 'w').write('\n'.join(lines) + '\n')
)py";

}  // namespace

// A SQLite table of numbers and dates in every form SQLite keeps them,
// written by Python's sqlite3 module, printed by ksq through a data source
// with the driver's StepAPI=1 and through one without it (the driver's
// default, which describes an untyped column by its rows): the untyped
// column prints its numbers (1.50, 0.30, 7.00, a numeric text); a REAL
// keeps every digit of its double (INT(123456789012345.6) is
// 123456789012345, its sums add the figures as stored); a Julian day
// number stored as a REAL, an INTEGER or a text, a date with a time, a "T"
// or a zone (taken to UTC) reads as sqlite3's date functions read it; a
// year of five digits, a date SQLite reads as none and any day outside the
// README's days print nothing and are not counted, in the DATE and the
// DATETIME column alike. Each line is Python's (decimal, datetime) and
// sqlite3's reading of the same rows.
TEST(StoredValues, SqliteValuesReadAsStoredWhateverTheSourcesOptions) {
  const std::string dir = test::scratchDir("values_as_stored");
  const test::OdbcSandbox& box = test::odbcSandbox();
  for (const auto& [source, db] : {std::pair{std::string("KesTest"), box.testDb}, {"KesOther", box.otherDb}}) {
    SCOPED_TRACE(source);
    ASSERT_TRUE(python(dir, kStoredValuesProgram, "'" + db + "' '" + dir + "/expected.txt'"))
        << test::readFile(dir + "/make.out");
    const std::vector<std::string> expected = test::wordsByLine(test::readFile(dir + "/expected.txt"));
    ASSERT_EQ(expected.size(), 9u);
    test::writeFile(dir + "/sql.kss", "[Report]\nDataSource=" + source + "\nMasterTable=VALS\n" + kStoredLines);
    const Printed p = print("ksq", dir, "sql");
    EXPECT_EQ(p.code, 0) << p.said;
    EXPECT_EQ(p.lines, expected);
  }
}

// Averages beside their sums and counts, one group a case: values that
// cancel (123456789012.34, -123456789012.33, 0.01), wide ones about a
// small sum, a figure of 16 digits twice (its sum is its own figures',
// not twice its 15-digit reading), tenths and cents that doubles hold
// only nearly. Printed by ksq over a SQLite REAL column and kxb over a
// dBASE N(20,3) of the same digits, and by ksq over a PostgreSQL numeric:
// each group's count, its sum and its average at six places are Python's
// decimal sum of the figures and that sum over the count (psql's own sum
// and avg agree), the average the sum beside it over the count to its
// last digit.
TEST(StoredValues, AnAverageIsItsSumOverItsCount) {
  const std::string dir = test::scratchDir("values_averages");
  const std::vector<std::vector<std::string>> groups = {
      {"123456789012.34", "-123456789012.33", "0.01"},
      {"14.315", "0.5", "100000000001", "1000000000000000", "-1000000000000000"},
      {"12345678901234.56", "12345678901234.56"},
      {"0.1", "0.2", "0.3", "0.7"},
      {"2.675", "2.675", "1.005"},
      {"-0.015", "0.005", "0.001"},
  };
  std::vector<std::vector<std::string>> rows;
  std::string pg = "drop table if exists averages; create table averages (g integer, a numeric);\n";
  for (size_t g = 0; g < groups.size(); ++g)
    for (const std::string& v : groups[g]) {
      rows.push_back({std::to_string(g + 1), v});
      pg += "insert into averages values (" + std::to_string(g + 1) + ", " + v + ");\n";
    }
  ASSERT_TRUE(makeTables(dir, "AVGS", {{"G", "integer", 'N', 3, 0}, {"A", "real", 'N', 20, 3}}, rows))
      << test::readFile(dir + "/make.out");
  // The groups as Python's decimal gives them: count, sum, sum / count;
  // printed as the program prints a figure (its double read at 15
  // significant digits, then at six places), and exact as psql gives them.
  std::string program = "import sys\nfrom decimal import Decimal, ROUND_HALF_UP, getcontext\ngetcontext().prec = 60\n"
                        "six = lambda d: str(d.quantize(Decimal('0.000001'), ROUND_HALF_UP))\n"
                        "shown = lambda d: six(Decimal(format(float(d), '.15g')))\n"
                        "groups = [";
  for (const auto& g : groups) {
    program += "[";
    for (const std::string& v : g) program += "'" + v + "',";
    program += "],";
  }
  program += "]\nwith open(sys.argv[1] + '/shown.txt', 'w') as out, open(sys.argv[1] + '/exact.txt', 'w') as exact:\n"
             "    for i, g in enumerate(groups, 1):\n"
             "        s = sum(Decimal(v) for v in g)\n"
             "        out.write('%d %d %s %s\\n' % (i, len(g), shown(s), shown(s / len(g))))\n"
             "        exact.write('%d %d %s %s\\n' % (i, len(g), six(s), six(s / len(g))))\n";
  ASSERT_TRUE(python(dir, program, "'" + dir + "'")) << test::readFile(dir + "/make.out");
  const std::vector<std::string> expected = test::wordsByLine(test::readFile(dir + "/shown.txt"));
  ASSERT_EQ(expected.size(), groups.size());
  EXPECT_EQ(expected[0], "1 3 0.020000 0.006667");
  const char* const body =
      "[GroupFooter1]\nNumField=G,F,0,0,,3,0,0\nCalcNum=N,F,0.3,0,,3,0,0,0,A,1,E,T\n"
      "CalcNum=S,F,0.7,0,,14,6,0,1,A,1,E,T\nCalcNum=M,F,2.9,0,,14,6,0,2,A,1,E,T\n[Sort]\nSortField1=G\n";
  const BothPrinted p = printBoth(dir, "AVGS", body);
  EXPECT_EQ(p.ksq.code, 0) << p.ksq.said;
  EXPECT_EQ(p.kxb.code, 0) << p.kxb.said;
  EXPECT_EQ(p.ksq.lines, expected);
  EXPECT_EQ(p.kxb.lines, expected);

  if (!test::pgSandbox().available) {
    std::printf("PostgreSQL part skipped: %s\n", test::pgSandbox().why.c_str());
    return;
  }
  ASSERT_TRUE(test::pgExecute(test::pgSandbox(), pg));
  const std::vector<std::string> psql =
      psqlRows("select g, count(*), to_char(sum(a), 'FM9999999999999990.000000'), "
               "to_char(round(avg(a), 6), 'FM9999999999999990.000000') from averages group by g");
  EXPECT_EQ(psql, sortedLines(dir + "/exact.txt"));
  test::writeFile(dir + "/pg.kss", std::string("[Report]\nDataSource=KesPg\nMasterTable=averages\n") + body);
  const Printed overPg = print("ksq", dir, "pg");
  EXPECT_EQ(overPg.code, 0) << overPg.said;
  EXPECT_EQ(overPg.lines, expected);
}

// PostgreSQL's date, timestamp and timestamp with time zone (psql): a day
// of the README's days prints as psql gives it (a zone's moment in UTC);
// a year of five digits, 1599 or 3000 prints nothing, its timestamp's time
// too, and is not counted, never read as some day of the run's year.
// psql's rows and Python's datetime give each line.
TEST(StoredValues, PostgresDaysOutsideTheProgramsDaysAreNone) {
  if (!test::pgSandbox().available) GTEST_SKIP() << test::pgSandbox().why;
  const std::string dir = test::scratchDir("values_pg_days");
  ASSERT_TRUE(test::pgExecute(
      test::pgSandbox(),
      "drop table if exists pgdays; create table pgdays (id integer, d date, t timestamp, z timestamptz);\n"
      "insert into pgdays values (1, '2024-02-29', '2024-02-29 10:20:30', '2024-02-29 10:20:30.5+02'),\n"
      "(2, '20240-01-15', '20240-01-15 10:00:00', '20240-01-15 10:00:00+00'),\n"
      "(3, '1599-12-31', '1599-12-31 10:20:30', '1599-12-31 10:20:30+00'),\n"
      "(4, '2999-12-31', '2999-12-31 23:59:59', '2024-03-01 01:00:00+05:30'),\n"
      "(5, '3000-01-01', '3000-01-01 00:00:00', '3000-01-01 00:00:00+00'),\n"
      "(6, '1600-03-01', '1600-03-01 00:00:00', '2024-02-29 23:30:00-01:30');\n"));
  const std::vector<std::string> rows =
      psqlRows("select id, d, t, z at time zone 'UTC' from pgdays order by id");
  std::string text;
  for (const std::string& r : rows) text += r + "\n";
  test::writeFile(dir + "/rows.txt", text);
  const std::string program = R"py(
import datetime, sys
first, last = datetime.datetime(1600, 3, 1), datetime.datetime(3000, 1, 1)
def held(text):
    try:
        when = datetime.datetime.fromisoformat(text)
    except ValueError:
        return None
    return when if first <= when < last else None
lines, counts = [], [0, 0, 0]
for row in open(sys.argv[1] + '/rows.txt'):
    w = row.split()
    values = [held(w[1]), held(w[2] + ' ' + w[3]), held(w[4] + ' ' + w[5])]
    words = [w[0]]
    for k, v in enumerate(values):
        if v:
            words.append(v.date().isoformat() if k == 0 else v.strftime('%Y-%m-%d %H:%M:%S'))
            counts[k] += 1
    lines.append(' '.join(words))
lines.append('N %d %d %d' % tuple(counts))
open(sys.argv[1] + '/expected.txt', 'w').write('\n'.join(lines) + '\n')
)py";
  ASSERT_TRUE(python(dir, program, "'" + dir + "'")) << test::readFile(dir + "/make.out");
  const std::vector<std::string> expected = test::wordsByLine(test::readFile(dir + "/expected.txt"));
  ASSERT_EQ(expected.size(), 7u);
  test::writeFile(dir + "/pg.kss",
                  "[Report]\nDataSource=KesPg\nMasterTable=pgdays\n"
                  "[Record]\nPointSize=8\nNumField=ID,F,0,0,,3,0,0\nDateField=D,F,0.4,0,,17\n"
                  "DateTimeField=T,F,1.5,0,,17,3\nDateTimeField=Z,F,3.0,0,,17,3\n"
                  "[Summary]\nPointSize=8\nTextField=\"N\",F,0\nCalcNum=ND,F,0.4,0,,3,0,0,0,D,G,E,T\n"
                  "CalcNum=NT,F,0.8,0,,3,0,0,0,T,G,E,T\nCalcNum=NZ,F,1.2,0,,3,0,0,0,Z,G,E,T\n[Sort]\nSortField1=ID\n");
  const Printed p = print("ksq", dir, "pg");
  EXPECT_EQ(p.code, 0) << p.said;
  EXPECT_EQ(p.lines, expected);
}
