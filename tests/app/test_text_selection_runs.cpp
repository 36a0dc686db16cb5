// Selections and sorts on texts as the two programs print them over the
// same rows: a table of people as a dBASE table (kxb), in SQLite and in
// PostgreSQL (ksq, whose SELECT hands the server only what the server
// judges as the engine does). Each report is made in the program's window
// from a script, its selection stored as the Filter dialog stores it,
// saved, and printed by the program in a new process, in a folder with or
// without a sort definition file that combines case. What each printed is
// checked against the rule worked out over the same rows: sqlite3's GLOB
// for a pattern (case as it is written), python's Windows-1252 case
// mapping and code order for the rest, trailing blanks not counted and
// equal keys in the order the rows were read. The cases the band suite
// prints over SQLite and dBASE (a pattern as it is written, a calculation
// in the code page's capitals, a text and a pattern compared without
// case) run here over PostgreSQL only. A calculation that halves an
// integer column is selected and sorted by too: python's division is the
// rule there.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <regex>
#include <span>
#include <string>
#include <vector>

#include "composite/composite.h"
#include "composite/criteria_clauses.h"
#include "expr/criteria_stream.h"
#include "platform/char_case.h"
#include "platform/codepage.h"
#include "platform/codepage_tables.h"
#include "samples/writers/dbf_writer.h"
#include "tests/app/program_frame.h"
#include "tests/support/pg_sandbox.h"
#include "tests/support/program_run.h"
#include "tests/support/sqlite_rows.h"

using namespace kes;
using namespace kes::test;

namespace {

// The rows, their names in Windows-1252: accented capitals and small
// letters, a letter of 0x80-0x9F (S caron) beside ones of 0xC0-0xFF,
// names that differ in case alone, one without a name (null in SQL).
struct Person {
  int number;
  const char* name;  // null: none
};
const Person kPeople[] = {{1, "anna smith"},      {2, "Andrew Jones"},    {3, "alice brown"},
                          {4, "\xC9mile Dupont"}, {5, "\xE9mile dupont"}, {6, "Zo\xEB Baker"},
                          {7, "abc co"},          {8, "Abc Co"},          {9, "ABC co"},
                          {10, "\x8Aimek Jan"},   {11, "\xC9" "bert Paul"}, {12, nullptr},
                          {13, "maria"},        {14, "Mario"}};

const std::string kRecords = "[Record]\nNumField=CUSTNO,F,0,0,,4,0,0\nCharField=NAME,F,0.8\n";
const std::string kUpper = kRecords + "CalcChar=Up,F,3.0,0,,20,\"UPPER(NAME)\"\n";
// Half of an integer column: 6.5 for 13, where a server that divides
// integers without the fraction gives 6.
const std::string kHalf = kRecords + "CalcNum=Half,F,3.0,0,,6,1,0,\"CUSTNO/2\"\n";

// One report: the bands of its script, its selection (no field: none),
// whether it prints beside a sort definition file with CASE=COMBINED, and
// what the rule gives: a sqlite3 condition, or a python expression over
// rows (a list of (number, name), '' for none, trailing blanks cut)
// whose value is the numbers printed, in their order. In a sort, a row of
// ksq without a name (a null value) sorts before the empty text and every
// other text, and so does kxb's blank name: first(r) is false for it. A
// calculation over that null is null by its evaluation, a value state
// that sorts after the values: last(r) is true for it.
struct Case {
  const char* title;
  std::string bands;
  const char* field;
  uint8_t op;
  const char* value;
  bool combinedCase;
  const char* glob;
  const char* rule;
  bool inBandSuite = false;  // printed by the band suite over SQLite and dBASE
};

const Case kCases[] = {
    {"a pattern as it is written", kRecords, "NAME", kCritLike, "\"a*\"", false, "name glob 'a*'", nullptr, true},
    {"not that pattern, blank names too", kRecords, "NAME", kCritNotLike, "\"a*\"", false,
     "coalesce(name, '') not glob 'a*'", nullptr},
    {"a calculation in the capitals of the code page", kUpper, "Up", kCritEqual, "\"ZO\xCB BAKER\"", false, nullptr,
     "[n for n, s in rows if s.upper() == 'ZO\\u00cb BAKER']", true},
    {"sorted by that calculation", kUpper + "[Sort]\nSortField1=Up\n", nullptr, 0, nullptr, false, nullptr,
     "[n for n, s in sorted(rows, key=lambda r: (last(r), r[1].upper().encode('cp1252')))]"},
    {"sorted by the name", kRecords + "[Sort]\nSortField1=NAME\n", nullptr, 0, nullptr, false, nullptr,
     "[n for n, s in sorted(rows, key=lambda r: (first(r), r[1].encode('cp1252')))]"},
    {"after a text in code order", kRecords, "NAME", kCritGreater, "\"Mario\"", false, nullptr,
     "[n for n, s in rows if s.encode('cp1252') > b'Mario']"},
    {"equal to a text, its trailing blanks not counted", kRecords, "NAME", kCritEqual, "\"Mario  \"", false, nullptr,
     "[n for n, s in rows if s == 'Mario']"},
    {"equal ignoring case", kRecords, "NAME", kCritEqual, "\"\xE9mile dupont\"", true, nullptr,
     "[n for n, s in rows if s.lower() == '\\u00e9mile dupont']", true},
    {"a pattern ignoring case", kRecords, "NAME", kCritLike, "\"\xE9*\"", true, nullptr,
     "[n for n, s in rows if s.lower().startswith('\\u00e9')]", true},
    {"sorted ignoring case, names equal so in reading order", kRecords + "[Sort]\nSortField1=NAME\n", nullptr, 0,
     nullptr, true, nullptr, "[n for n, s in sorted(rows, key=lambda r: (first(r), r[1].lower().encode('cp1252')))]"},
    {"grouped ignoring case: each group once, with all its rows",
     "[GroupFooter1]\nTextField=\"Group\",F,0\nCalcNum=Members,F,1.2,0,,4,0,0,0,CUSTNO,1,E,T\n"
     "[Sort]\nSortField1=NAME\n",
     nullptr, 0, nullptr, true, nullptr,
     "[len(list(g)) for k, g in __import__('itertools').groupby(sorted(rows, key=lambda r: "
     "(first(r), r[1].lower().encode('cp1252'))), key=lambda r: (first(r), r[1].lower()))]"},
    // Numbers: a calculation that divides an integer keeps its fraction
    // whoever computes it, in a selection and in a sort.
    {"an integer's half greater than 6", kHalf, "Half", kCritGreater, "6", false, nullptr,
     "[n for n, s in rows if n / 2 > 6]"},
    {"sorted by an integer's half, descending", kHalf + "[Sort]\nSortField1=Half\nSortOrder1=F\n", nullptr, 0,
     nullptr, false, nullptr, "[n for n, s in sorted(rows, key=lambda r: -r[0] / 2)]"},
};

// A data source the reports read: kxb's table file, or ksq's source.
struct Source {
  const char* label;
  Edition edition;
  std::string report;  // the [Report] section's lines
};

std::string numbers(const std::vector<int>& v) {
  std::string s;
  for (int n : v) s += (s.empty() ? "" : " ") + std::to_string(n);
  return s;
}

// The rows as python reads them (a line each: number, a tab, the name in
// UTF-8, "\N" for none).
std::string rowsFile(const std::string& dir, std::span<const Person> people = kPeople) {
  std::string text;
  for (const Person& p : people)
    text += std::to_string(p.number) + "\t" + (p.name ? cp1252ToUtf8(p.name) : std::string("\\N")) + "\n";
  writeFile(dir + "/rows.tsv", text);
  return dir + "/rows.tsv";
}

// What the rule gives for a program: the numbers, blank-separated.
std::string byRule(const Case& k, const std::string& rows, bool sql) {
  if (k.glob)
    return [&] {
      std::string s;
      for (const std::string& r : sqliteRows(odbcSandbox().testDb,
                                              std::string("select custno from people where ") + k.glob +
                                                  " order by custno"))
        s += (s.empty() ? "" : " ") + r;
      return s;
    }();
  const std::string script = "import sys\nrows, none = [], set()\nsql = " + std::string(sql ? "True" : "False") +
                             "\nfor line in open(sys.argv[1], encoding='utf-8'):\n"
                             "    n, s = line.rstrip('\\n').split('\\t')\n"
                             "    if s == '\\\\N': none.add(int(n))\n"
                             "    rows.append((int(n), '' if s == '\\\\N' else s.rstrip(' ')))\n"
                             "first = lambda r: not (sql and r[0] in none)\n"
                             "last = lambda r: sql and r[0] in none\n"
                             "print(' '.join(str(x) for x in (" + std::string(k.rule) + ")))\n";
  Command c;
  c.program = "/usr/bin/python3";
  c.args = {"-c", script, rows};
  c.out = rows + ".out";
  c.err = rows + ".err";
  EXPECT_EQ(run(c), 0) << readFile(c.err);
  std::string out = readFile(c.out);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The numbers the program printed: the first figure of each record line,
// or the count of each group footer.
std::string printed(const std::string& program, const std::string& dir, const std::string& file, bool groups) {
  const std::string pdf = dir + "/" + file.substr(0, file.rfind('.')) + ".pdf";
  std::remove(pdf.c_str());
  Command c = buildProgram(program, dir + "/home-" + program, {"/G", dir + "/" + file}, dir + "/stdout",
                           dir + "/stderr");
  c.folder = dir;
  EXPECT_EQ(run(c), 0) << c.text() << "\n" << readFile(c.err);
  Command text;
  text.program = "pdftotext";
  text.args = {"-layout", pdf, pdf + ".txt"};
  if (run(text) != 0) return "no PDF";
  std::vector<int> found;
  const std::regex line(groups ? "Group ([0-9]+)" : "([0-9]+) .*|([0-9]+)");
  for (const std::string& l : wordsByLine(readFile(pdf + ".txt"))) {
    std::smatch m;
    if (std::regex_match(l, m, line)) found.push_back(std::stoi(m[1].matched ? m[1].str() : m[2].str()));
  }
  return numbers(found);
}

// The table in each source: the dBASE file (its names in the code page
// its mark names, none: Windows-1252), SQLite's and PostgreSQL's (when
// its server runs here) tables of that name.
void writeRows(const std::string& dir, std::span<const Person> people = kPeople, const std::string& table = "people",
               uint16_t codePage = 1252, uint8_t mark = 0) {
  ixw::DbfLayout layout{0x30, {{"CUSTNO", 'N', 4, 0}, {"NAME", 'C', 20, 0}}};
  std::vector<std::string> records;
  std::string values;
  for (const Person& p : people) {
    char stored[21] = {};
    cp1252ToTableTextInto(codePage, p.name ? p.name : "", stored, sizeof stored);
    records.push_back(ixw::recordBytes(false, {ixw::numberValue(p.number, 4, 0), ixw::charValue(stored, 20)}));
    std::string name = "NULL";
    if (p.name) name = "'" + cp1252ToUtf8(p.name) + "'";
    values += std::string(values.empty() ? "" : ",") + "(" + std::to_string(p.number) + "," + name + ")";
  }
  std::string file = ixw::dbfFile(layout, records);
  if (mark) file[29] = char(mark);
  writeFile(dir + "/" + toUpperAscii(table) + ".DBF", file);
  const std::string sql = "drop table if exists " + table + "; create table " + table +
                          " (custno integer, name varchar(20)); insert into " + table + " values " + values + ";";
  ASSERT_TRUE(sqliteScript(odbcSandbox().testDb, dir + "/" + table + ".sql", sql));
  if (pgSandbox().available) ASSERT_TRUE(pgExecute(pgSandbox(), sql));
}

// The report of a case over a source, made in the program's window and
// saved as file in dir.
void makeReport(const Source& s, const Case& k, const std::string& dir, const std::string& file) {
  const std::string script = dir + "/" + file + ".kss";
  writeFile(script, "[Report]\n" + s.report + k.bands);
  ProgramFrame p(s.edition, {}, script);
  ASSERT_TRUE(p.started);
  CKesComposite& c = *p.doc().composite();
  if (k.field) {
    FieldRecord* f = nullptr;
    for (FieldRecord* g = c.firstField(); g; g = g->nextInList)
      if (equalNoCaseAscii(g->name.str(), k.field)) f = g;
    ASSERT_NE(f, nullptr) << k.field;
    CriteriaClause clause;
    clause.field = c.IndexOfField(f);
    // The Xbase edition writes a pattern as "equal to" a text with
    // wildcards (its Query dialog has no "like").
    clause.op = s.edition == Edition::Xbase && k.op == kCritLike      ? kCritEqual
                : s.edition == Edition::Xbase && k.op == kCritNotLike ? kCritNotEqual
                                                                      : k.op;
    std::strcpy(clause.values, k.value);
    int code = 0, position = 0;
    ASSERT_EQ(c.TestCriteriaClause(&clause, &code, &position), 1) << code;
    bool changed = false;
    ASSERT_EQ(c.BuildCriteriaStream(1, &clause, &code, &changed), 1);
  }
  ASSERT_TRUE(p.doc().OnSaveDocument(dir + "/" + file));
}

// Each case over each source of the table (the band suite's cases over
// PostgreSQL alone) prints what its rule gives over the rows, in dir or
// in a folder beside it with a sort definition file (one that combines
// case unless given), named as each program looks for it.
void printEachCase(std::span<const Case> cases, const std::string& dir, const std::string& table,
                   const std::string& rows, bool xbase = true, const std::string& sortDefinition = "CASE=COMBINED\n") {
  const std::string combined = dir + "/combined";
  ASSERT_EQ(mkdir(combined.c_str(), 0700), 0);
  for (const char* name : {"ksq.srt", "kxb.srt"}) writeFile(combined + "/" + name, sortDefinition);
  std::vector<Source> sources = {{"ksq over SQLite", Edition::Sql, "DataSource=KesTest\nMasterTable=" + table + "\n"}};
  if (xbase)
    sources.insert(sources.begin(),
                   {"kxb", Edition::Xbase, "MasterTable=" + dir + "/" + toUpperAscii(table) + ".DBF\n"});
  if (pgSandbox().available)
    sources.push_back({"ksq over PostgreSQL", Edition::Sql, "DataSource=KesPg\nMasterTable=" + table + "\n"});
  else
    std::printf("PostgreSQL part skipped: %s\n", pgSandbox().why.c_str());
  int n = 0;
  for (const Case& k : cases) {
    for (const Source& s : sources) {
      if (k.inBandSuite && s.label != std::string("ksq over PostgreSQL")) continue;
      const std::string expected = byRule(k, rows, s.edition == Edition::Sql);
      SCOPED_TRACE(std::string(s.label) + ": " + k.title);
      const std::string program = s.edition == Edition::Sql ? "ksq" : "kxb";
      const std::string file = "case" + std::to_string(++n) + "." + program;
      const std::string folder = k.combinedCase ? combined : dir;
      makeReport(s, k, folder, file);
      EXPECT_EQ(printed(program, folder, file, std::string(k.bands).find("Group") != std::string::npos), expected);
    }
  }
}

}  // namespace

// The cases in two halves, each a test of its own, so that neither runs
// long.
TEST(TextSelectionRuns, EachProgramSelectsAndOrdersAsTheRuleGives) {
  const std::string dir = scratchDir("text_selection");
  writeRows(dir);
  printEachCase(std::span(kCases).first(std::size(kCases) / 2), dir, "people", rowsFile(dir));
}
TEST(TextSelectionRuns, EachProgramSelectsAndOrdersAsTheRuleGivesSecondHalf) {
  const std::string dir = scratchDir("text_selection_second");
  writeRows(dir);
  printEachCase(std::span(kCases).subspan(std::size(kCases) / 2), dir, "people", rowsFile(dir));
}

// Letters kept as escapes compare without case in every path a report
// takes: a selection equal to a text and one by a pattern, a sort and a
// group, printed by kxb over a dBASE table of code page 1251 and by ksq
// over SQLite and PostgreSQL, beside a sort definition file that combines
// case. The rule is python's casefold over the same rows (these names
// fold simply), equal keys in the order the rows were read.
TEST(TextSelectionRuns, KeptLettersCompareWithoutCaseInEveryPath) {
  const char* const names[] = {"жук", "Жук", "ЁЛКА", "ангел", "ЖУК", "ёлка", "Ангел", "жаба", "Яблоко"};
  std::vector<std::string> texts;
  for (const char* n : names) texts.push_back(utf8ToCp1252(n));
  std::vector<Person> people;
  for (size_t i = 0; i < texts.size(); ++i) people.push_back({int(i + 1), texts[i].c_str()});
  const std::string dir = scratchDir("kept_letter_selection");
  writeRows(dir, people, "kept", 1251, 0xC9);
  const std::string equal = utf8ToCp1252("\"жУк\""), pattern = utf8ToCp1252("\"ж*\"");
  const Case cases[] = {
      {"equal ignoring case", kRecords, "NAME", kCritEqual, equal.c_str(), true, nullptr,
       "[n for n, s in rows if s.casefold() == '\u0436\u0443\u043a']"},
      {"a pattern ignoring case", kRecords, "NAME", kCritLike, pattern.c_str(), true, nullptr,
       "[n for n, s in rows if s.casefold().startswith('\u0436')]"},
      {"sorted ignoring case", kRecords + "[Sort]\nSortField1=NAME\n", nullptr, 0, nullptr, true, nullptr,
       "[n for n, s in sorted(rows, key=lambda r: r[1].casefold())]"},
      {"grouped ignoring case",
       "[GroupFooter1]\nTextField=\"Group\",F,0\nCalcNum=Members,F,1.2,0,,4,0,0,0,CUSTNO,1,E,T\n"
       "[Sort]\nSortField1=NAME\n",
       nullptr, 0, nullptr, true, nullptr,
       "[len(list(g)) for k, g in __import__('itertools').groupby(sorted(rows, key=lambda r: r[1].casefold()), "
       "key=lambda r: r[1].casefold())]"},
  };
  printEachCase(cases, dir, "kept", rowsFile(dir, people));
}

// Letters that fold to other letters than they lower to select alike
// whoever judges the condition: the Kelvin sign folds to k and the long
// s to s (SQLite's lower() leaves both as they are, PostgreSQL's lowers
// the one and keeps the other), final sigma to sigma. ksq hands the
// server a case-blind condition only where its LOWER finds the rows the
// engine's folding finds, and judges the rest itself: over SQLite and
// PostgreSQL the records printed are those python's casefold selects
// (what a user expects of a case-blind match, and the engine's own fold
// of these letters). No code page of a dBASE table holds these letters.
TEST(TextSelectionRuns, LettersThatFoldApartFromTheirLowerCaseSelectAlike) {
  const char* const names[] = {"Kelvin", "\u212Aelvin", "kelvin", "\u017Ftar", "Star", "star", "\u03A3\u039F\u03A6\u039F\u03A3",
                               "\u03C3\u03BF\u03C6\u03BF\u03C2", "kz", "la"};
  std::vector<std::string> texts;
  for (const char* n : names) texts.push_back(utf8ToCp1252(n));
  std::vector<Person> people;
  for (size_t i = 0; i < texts.size(); ++i) people.push_back({int(i + 1), texts[i].c_str()});
  const std::string dir = scratchDir("folded_apart_selection");
  writeRows(dir, people, "apart");
  const std::string sigma = utf8ToCp1252("\"\u03C3\u03BF\u03C6\u03BF\u03C2\"");
  const Case cases[] = {
      {"equal to kelvin ignoring case", kRecords, "NAME", kCritEqual, "\"kelvin\"", true, nullptr,
       "[n for n, s in rows if s.casefold() == 'kelvin']"},
      {"a pattern k* ignoring case", kRecords, "NAME", kCritLike, "\"K*\"", true, nullptr,
       "[n for n, s in rows if s.casefold().startswith('k')]"},
      {"a pattern s* ignoring case", kRecords, "NAME", kCritLike, "\"s*\"", true, nullptr,
       "[n for n, s in rows if s.casefold().startswith('s')]"},
      {"equal to a word with final sigma ignoring case", kRecords, "NAME", kCritEqual, sigma.c_str(), true, nullptr,
       "[n for n, s in rows if s.casefold() == '\u03c3\u03bf\u03c6\u03bf\u03c3']"},
      {"after kz ignoring case", kRecords, "NAME", kCritGreater, "\"KZ\"", true, nullptr,
       "[n for n, s in rows if s.casefold() > 'kz']"},
  };
  printEachCase(cases, dir, "apart", rowsFile(dir, people), false);
}

// The tables of a sort definition order texts in either case: Å sorts as
// A and Æ as AE where case is distinct, and where it is combined both
// cases of them do, from entries of the capitals alone or of the capitals
// listed before the small letters. The rule is python's order of the
// names with those letters spelt out (folded where case is combined).
TEST(TextSelectionRuns, TheSortTablesOrderTextsInEitherCase) {
  const Person people[] = {{1, "apple"}, {2, "Banana"}, {3, "\xC5sa"}, {4, "Zed"},  {5, "Axe"},   {6, "ABC"},
                           {7, "Aeon"},  {8, "\xC6ther"}, {9, "Afx"}, {10, "boat"}, {11, "\xE5ke"}, {12, "\xE6r\xF8"}};
  const std::string folded = "r[1].lower().replace('\\u00e5', 'a').replace('\\u00e6', 'ae')";
  const struct {
    const char* what;
    std::string definition, key;
  } definitions[] = {
      {"case distinct", "SRTCHARS=ANSI\r\nAE=\xC6\r\nA=\xC5\r\n", "r[1].replace('\\u00c5', 'A').replace('\\u00c6', 'AE')"},
      {"case combined, the capitals alone", "SRTCHARS=ANSI\r\nCASE=COMBINED\r\nAE=\xC6\r\nA=\xC5\r\n", folded},
      {"case combined, the capitals first", "SRTCHARS=ANSI\r\nCASE=COMBINED\r\nAE=\xC6\r\nae=\xE6\r\nA=\xC5\r\n",
       folded},
  };
  int n = 0;
  for (const auto& d : definitions) {
    SCOPED_TRACE(d.what);
    const std::string dir = scratchDir("sort_tables_" + std::to_string(++n));
    writeRows(dir, people, "tabled");
    const std::string rule = "[n for n, s in sorted(rows, key=lambda r: " + d.key + ".encode('cp1252'))]";
    const Case cases[] = {
        {"sorted by the name", kRecords + "[Sort]\nSortField1=NAME\n", nullptr, 0, nullptr, true, nullptr, rule.c_str()}};
    printEachCase(cases, dir, "tabled", rowsFile(dir, people), true, d.definition);
  }
}
