// Memo texts printed by both programs unattended to PDF and read back
// with pdftotext: a dBASE III memo (kxb) and a SQLite TEXT column (ksq)
// holding the same texts print the same words, with their codes taken,
// their field inserts filled from the current record whether the fields
// are placed or not, and their paragraphs joined and split alike; the
// blocks of an attached text file print their text in both programs.
// The tables are the test's own: what the dBASE reader and sqlite3 read
// from them is what the inserts must show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "samples/writers/dbf_writer.h"
#include "samples/writers/index_files.h"
#include "tests/app/program_print.h"
#include "tests/support/odbc_sandbox.h"
#include "tests/support/program_run.h"
#include "tests/support/sqlite_rows.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

struct Row {
  std::string name;
  double amount;
  std::string note;
};

// The same code twice, bold first: a code refused ("<Q>") and a doubled
// "<" print as text; an insert of a field the report lacks prints as
// written; the code R keeps the single line feed after it.
const std::vector<Row> kRows = {
    {"Brown", 7.25, "[\\NAME\\here] num [\\AMT\\] <B>same<N> same <<x <Q>odd"},
    {"Green", 12.5, "para one\r\nsame para\r\n\r\nnew para \\NOPE\\ end"},
    {"White", 3.5, "kept<R>\nits own line"},
};

// The rows as MEMOS.DBF with its dBASE III memo file in dir, and as the
// table memos of the test data source.
void writeTables(const std::string& dir) {
  std::vector<std::string> notes;
  for (const Row& r : kRows) notes.push_back(r.note);
  const ixw::MemoFile memo = ixw::dbt3File(notes);
  test::writeFile(dir + "/MEMOS.DBT", memo.bytes);
  ixw::DbfLayout layout{0x83, {{"NAME", 'C', 20}, {"AMT", 'N', 8, 2}, {"NOTE", 'M', 10}}};
  std::vector<std::string> records;
  std::string values;
  for (size_t i = 0; i < kRows.size(); ++i) {
    const Row& r = kRows[i];
    records.push_back(ixw::recordBytes(false, {ixw::charValue(r.name, 20), ixw::numberValue(r.amount, 8, 2),
                                               ixw::memoValue(memo.blocks[i])}));
    // Line breaks as char(13) and char(10): sqlite3 reads its input by lines.
    std::string note = "'";
    for (char c : r.note) {
      if (c == '\r' || c == '\n') note += "'||char(" + std::to_string(int(c)) + ")||'";
      else note += c == '\'' ? std::string("''") : std::string(1, c);
    }
    values += std::string(i ? "," : "") + "('" + r.name + "'," + std::to_string(r.amount) + "," + note + "')";
  }
  test::writeFile(dir + "/MEMOS.DBF", ixw::dbfFile(layout, records));
  const std::string sql = "drop table if exists memos; create table memos (name varchar(20), "
                          "amt decimal(8,2), note text); insert into memos values " + values + ";";
  ASSERT_TRUE(test::sqliteScript(test::odbcSandbox().testDb, dir + "/rows.sql", sql));
}

// What python3-dbf reads from the table: a line a record, NAME|AMT|NOTE
// with the line breaks of the memo written as \r and \n.
std::vector<std::string> dbaseRows(const std::string& dir) {
  test::Command c;
  c.program = "/usr/bin/python3";
  c.args = {"-c", R"(
import dbf, sys
t = dbf.Table(sys.argv[1])
t.open()
with open(sys.argv[2], 'w', encoding='cp1252') as out:
    for r in t:
        note = r.note.replace('\r', '\\r').replace('\n', '\\n')
        out.write('%s|%.2f|%s\n' % (r.name.rstrip(), r.amt, note))
)",
            dir + "/MEMOS.DBF", dir + "/dbase.txt"};
  EXPECT_EQ(test::run(c), 0) << c.text();
  std::vector<std::string> rows;
  const std::string text = test::readFile(dir + "/dbase.txt");
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    rows.push_back(text.substr(at, end - at));
  return rows;
}

// The widths of the words "same" as pdftotext -bbox places them, in order.
std::vector<double> widthsOfSame(const std::string& pdf) {
  const std::string out = pdf + ".html";
  EXPECT_EQ(std::system(("pdftotext -bbox '" + pdf + "' '" + out + "'").c_str()), 0);
  const std::string html = test::readFile(out);
  std::vector<double> widths;
  const std::regex word("<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">same</word>");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
    widths.push_back(std::stod((*it)[2]) - std::stod((*it)[1]));
  return widths;
}

std::string scriptHead(const std::string& program, const std::string& dir) {
  return program == "kxb" ? "[Report]\nMasterTable=" + dir + "/MEMOS.DBF\n"
                          : "[Report]\nDataSource=KesTest\nMasterTable=memos\n";
}

}  // namespace

// A memo column wrapped in the record band, the fields it inserts placed
// on the line below or not placed at all: both programs print the texts
// alike, the inserts as the dBASE reader and sqlite3 give the values.
TEST(MemoTextsRun, CodesInsertsAndParagraphsPrintAlikeInBothEditions) {
  const std::string dir = test::scratchDir("memo_texts");
  writeTables(dir);
  // The values the inserts show, as both readers give them.
  const std::vector<std::string> stored = test::sqliteRows(
      test::odbcSandbox().testDb,
      "select name, printf('%.2f', amt), replace(replace(note, char(13), '\\r'), char(10), '\\n') from memos");
  ASSERT_EQ(dbaseRows(dir), stored);
  ASSERT_EQ(stored.size(), kRows.size());
  const size_t bar = stored[0].find('|');
  const std::string name = stored[0].substr(0, bar), amount = stored[0].substr(bar + 1, stored[0].find('|', bar + 1) - bar - 1);
  const std::vector<std::string> memoLines = {
      "[" + name + "here] num [" + amount + "] same same <x <Q>odd",
      "para one same para",
      "new para \\NOPE\\ end",
      "kept",
      "its own line",
  };

  for (const bool placed : {false, true}) {
    SCOPED_TRACE(placed ? "inserted fields placed" : "inserted fields not placed");
    for (const std::string program : {"kxb", "ksq"}) {
      SCOPED_TRACE(program);
      std::string script = scriptHead(program, dir) + "[Record]\nCharField=NOTE,F,0,3,,60\n";
      if (placed) script += "[Record]\nCharField=NAME,F,0\nNumField=AMT,F,3,2,,6,2\n";
      test::writeFile(dir + "/" + program + ".kss", script);
      std::vector<std::string> lines = test::printWithProgram(program, dir, program + ".kss");
      std::vector<std::string> memo;
      for (const std::string& line : lines)
        if (std::none_of(kRows.begin(), kRows.end(), [&](const Row& r) { return line.rfind(r.name + " ", 0) == 0; }))
          memo.push_back(line);
      EXPECT_EQ(memo, memoLines);
      // The first "same" is bold: wider than the second.
      const std::vector<double> widths = widthsOfSame(dir + "/" + program + ".pdf");
      ASSERT_EQ(widths.size(), 3u);
      EXPECT_GT(widths[0], widths[1]);
    }
  }
}

// A text file attached to the report: its named blocks print their texts
// (codes taken, an insert of a column not placed filled from the current
// record), and a file without blocks prints whole as the one field named
// after it; in both programs, on every record.
TEST(MemoTextsRun, TextFileBlocksPrintInBothEditions) {
  const std::string dir = test::scratchDir("text_blocks");
  writeTables(dir);
  struct Case {
    const char* what;
    const char* text;
    const char* record;
    std::vector<std::string> lines;  // the lines of each record
  } cases[] = {
      {"named blocks",
       ".INTRO\n{\nHello \\NAME\\, from the first block.\n}\n.SECOND PART\n{\nBye <B>now<N>.\nSame paragraph.\n}\n",
       "CharField=INTRO,F,0,3,,40\nCharField=SECOND_PART,F,4,3,,30\n",
       {"Hello {name}, from the first block. Bye now. Same paragraph."}},
      {"no blocks", "Just one text\nfor \\NAME\\ here.\r\n\r\nAnd its second paragraph.\n", "CharField=NOTES,F,0,3,,60\n",
       {"Just one text for {name} here.", "And its second paragraph."}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    test::writeFile(dir + "/notes.txt", k.text);
    std::vector<std::string> expected;
    for (const Row& r : kRows)
      for (std::string line : k.lines)
        expected.push_back(std::regex_replace(line, std::regex("\\{name\\}"), r.name));
    for (const std::string program : {"kxb", "ksq"}) {
      SCOPED_TRACE(program);
      test::writeFile(dir + "/" + program + ".kss",
                      scriptHead(program, dir) + "TextFile=" + dir + "/notes.txt\n[Record]\n" + k.record);
      EXPECT_EQ(test::printWithProgram(program, dir, program + ".kss"), expected);
    }
  }
}

// The SQL edition's long text (a TEXT column) wraps at its placed width,
// as a VARCHAR of the same text does, not at the fewer letters "m" as wide
// as the room on the page: 32 six-letter words at 60 characters make four
// lines of eight words (55 characters; a ninth would make 62).
TEST(MemoTextsRun, ALongTextWrapsAtItsPlacedWidthAsAVarcharDoes) {
  const std::string dir = test::scratchDir("long_text_wrap");
  std::string words;
  for (int i = 0; i < 32; ++i) words += (i ? " word" : "word") + std::string(i < 10 ? "0" : "") + std::to_string(i);
  const std::string sql = "drop table if exists long_texts; create table long_texts (body text, "
                          "short varchar(250)); insert into long_texts values ('" + words + "', '" + words + "');";
  ASSERT_TRUE(test::sqliteScript(test::odbcSandbox().testDb, dir + "/rows.sql", sql));
  std::vector<std::vector<std::string>> wrapped;
  for (const char* column : {"BODY", "SHORT"}) {
    SCOPED_TRACE(column);
    test::writeFile(dir + "/wrap.kss", std::string("[Report]\nDataSource=KesTest\nMasterTable=long_texts\n"
                                                   "[Record]\nCharField=") + column + ",F,0,3,,60\n");
    const std::vector<std::string> lines = test::printWithProgram("ksq", dir, "wrap.kss");
    ASSERT_EQ(lines.size(), 4u);
    for (const std::string& line : lines) EXPECT_EQ(std::count(line.begin(), line.end(), ' '), 7) << line;
    wrapped.push_back(lines);
  }
  EXPECT_EQ(wrapped[0], wrapped[1]);
}

// Word-wrapped texts keep every letter in both programs: ten "ж", a blank
// and ninety "щ" (Cyrillic), the same shape in "ş", "ğ" and "ı" (Turkish),
// 130 "i", a blank and 130 "j", and a Cyrillic sentence, each placed twice
// in the record, wrapped at 100 characters in 8 points and at 254 in 4.
// Where the width is counted in characters (ksq's TEXT and VARCHAR
// columns, kxb's character field of a Windows-1251 or 1254 table), the
// lines are Python's textwrap lines with words kept whole, a word wider
// than the field cut at its width; kxb's memo, placed from a script in a
// measured width, prints every letter in its order at both places.
TEST(MemoTextsRun, WrappedTextsKeepEveryLetterInBothEditions) {
  const std::string dir = test::scratchDir("wrapped_letters");
  const std::string writer = R"py(
import dbf, json, sys, textwrap
texts = ['\u0436' * 10 + ' ' + '\u0449' * 90, '\u015f' * 10 + ' ' + '\u011f' * 45 + '\u0131' * 45,
         'i' * 130 + ' ' + 'j' * 130,
         ('\u0421\u044a\u0435\u0448\u044c \u0436\u0435 \u0435\u0449\u0451 \u044d\u0442\u0438\u0445 \u043c\u044f\u0433\u043a\u0438\u0445 '
          '\u0444\u0440\u0430\u043d\u0446\u0443\u0437\u0441\u043a\u0438\u0445 \u0431\u0443\u043b\u043e\u043a, ' * 6)[:240].rstrip()]
def wrap(text, width):
    lines = []
    for line in textwrap.wrap(text, width, break_long_words=False, break_on_hyphens=False):
        while len(line) > width:
            lines.append(line[:width])
            line = line[width:]
        lines.append(line)
    return lines
def printed(text):
    return wrap(text, 100) + ['--'] + wrap(text, 254) + ['==']
with open(sys.argv[1] + '/rows.sql', 'w', encoding='utf-8') as out:
    out.write('drop table if exists wrapped_letters; create table wrapped_letters '
              '(id integer, body text, short varchar(300));\n')
    for i, t in enumerate(texts):
        out.write("insert into wrapped_letters values (%d, '%s', '%s');\n" % (i, t, t))
tables = {'W1251': ('cp1251', [texts[0], texts[2], texts[3]]), 'W1254': ('cp1254', [texts[1]])}
expected = {'ksq': [l for t in texts for l in printed(t)]}
for name, (page, rows) in tables.items():
    t = dbf.Table(sys.argv[1] + '/' + name + '.DBF', 'NAME C(254); NOTE M', dbf_type='db3', codepage=page)
    t.open(mode=dbf.READ_WRITE)
    for text in rows:
        t.append((text[:254], text))
    t.close()
    expected[name + '/NAME'] = [l for text in rows for l in printed(text[:254])]
    expected[name + '/NOTE'] = ''.join(text.replace(' ', '') * 2 for text in rows)
    expected[name + '/LETTERS'] = ''.join(text.replace(' ', '') for text in rows)
json.dump(expected, open(sys.argv[1] + '/expected.json', 'w', encoding='utf-8'), ensure_ascii=False)
)py";
  test::writeFile(dir + "/make.py", writer);
  ASSERT_EQ(std::system(("/usr/bin/python3 '" + dir + "/make.py' '" + dir + "' > '" + dir + "/make.out' 2>&1").c_str()), 0)
      << test::readFile(dir + "/make.out");
  ASSERT_EQ(std::system(("sqlite3 '" + test::odbcSandbox().testDb + "' < '" + dir + "/rows.sql'").c_str()), 0);
  // The expected lines of each run, one a line, read back by Python.
  auto expectedOf = [&](const std::string& key) {
    test::writeFile(dir + "/key.py", "import json, sys\nv = json.load(open(sys.argv[1], encoding='utf-8'))[sys.argv[2]]\n"
                                     "open(sys.argv[3], 'w', encoding='utf-8').write(v if isinstance(v, str) else "
                                     "'\\n'.join(v) + '\\n')\n");
    EXPECT_EQ(std::system(("/usr/bin/python3 '" + dir + "/key.py' '" + dir + "/expected.json' '" + key + "' '" + dir +
                           "/key.txt'").c_str()),
              0);
    return test::readFile(dir + "/key.txt");
  };
  auto body = [](const std::string& field) {
    return "[PageFormat]\nLandscape=T\n[Record]\nPointSize=8\nCharField=" + field + ",F,0,3,,100\n[Record]\n"
           "TextField=\"--\",F,0\n[Record]\nPointSize=4\nCharField=" + field + ",F,0,3,,254\n[Record]\n"
           "TextField=\"==\",F,0\n";
  };
  for (const char* column : {"BODY", "SHORT"}) {
    SCOPED_TRACE(column);
    test::writeFile(dir + "/ksq.kss", "[Report]\nDataSource=KesTest\nMasterTable=wrapped_letters\n" + body(column) +
                                          "[Sort]\nSortField1=ID\n");
    EXPECT_EQ(test::printWithProgram("ksq", dir, "ksq.kss"), test::wordsByLine(expectedOf("ksq")));
  }
  for (const char* table : {"W1251", "W1254"}) {
    SCOPED_TRACE(table);
    const std::string head = "[Report]\nMasterTable=" + dir + "/" + table + ".DBF\n";
    test::writeFile(dir + "/name.kss", head + body("NAME"));
    EXPECT_EQ(test::printWithProgram("kxb", dir, "name.kss"), test::wordsByLine(expectedOf(table + std::string("/NAME"))));
    // The memo's lines at either width, their letters in order.
    test::writeFile(dir + "/note.kss", head + body("NOTE"));
    std::string letters;
    for (const std::string& line : test::printWithProgram("kxb", dir, "note.kss"))
      if (line != "--" && line != "==")
        for (char c : line)
          if (c != ' ') letters += c;
    EXPECT_EQ(letters, expectedOf(table + std::string("/NOTE")));
    // Placed twice side by side in the same width, the memo prints each
    // line at both places, all its letters in their order.
    test::writeFile(dir + "/twice.kss", head + "[PageFormat]\nLandscape=T\n[Record]\nPointSize=8\n"
                                               "CharField=NOTE,F,0,3,,40\nCharField=NOTE,F,5,3,,40\n");
    std::string left;
    for (const std::string& line : test::printWithProgram("kxb", dir, "twice.kss")) {
      std::istringstream in(line);
      std::vector<std::string> words{std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
      ASSERT_EQ(words.size() % 2, 0u) << line;
      for (size_t i = 0; i < words.size() / 2; ++i) {
        EXPECT_EQ(words[i], words[i + words.size() / 2]) << line;
        left += words[i];
      }
    }
    EXPECT_EQ(left, expectedOf(table + std::string("/LETTERS")));
  }
}
