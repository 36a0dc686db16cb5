// Every export of ksq over a UTF-8 source writes the letters stored, each
// in its format's way: a table of names made by the sqlite3 CLI (Cyrillic,
// Greek, Polish, and the Windows-1252 letters 0x80-0x9F), exported from
// File > Export through the Export sheet into each kind of file, read back
// by independent readers in the encoding the file declares or its kind
// promises: Python's csv (delimited text: UTF-8 with a byte-order mark
// when a letter is beyond Windows-1252, else Windows-1252), plain Python
// (fixed width and the text pages: widths in characters), unrtf (RTF),
// html.parser (HTML), xlrd (the worksheet) and python3-dbf (the DBF, in
// the first code page of the marks' order that holds its letters: a
// letter none holds with the others is "?" and their count is said once).
// A table of Windows-1252 letters alone gives Windows-1252 text files.
// The DOS character set writes code page 437, one character per letter.
// A word-wrapped item field of 12 characters goes whole into delimited
// files and the DBF, cut to its 12 characters in fixed-width ones.
#include <gtest/gtest.h>

#include "export/export_sheet.h"
#include "tests/app/program_frame.h"
#include "tests/support/dbf_code_pages.h"
#include "tests/support/odbc_sandbox.h"
#include "tests/support/program_run.h"

using namespace kes;

namespace exported_letters {

constexpr uint32_t kCmdExport = 30060;
enum : int {
  kIdText = 1192, kIdRtf = 1193, kIdHtml = 1194, kIdXbase = 1196, kIdWorksheet = 1181, kIdTextData = 1198,
  kIdComma = 1176, kIdTab = 1178, kIdFixed = 1180, kIdCharacter = 1179, kIdFileName = 1197,
  kIdDos = 1190, kIdSeparator = 1015,
};
constexpr int kOptionsPage = 2;

// Reads an export back: argv kind, file, the names and items as sqlite3
// printed them, and the form the file must have ("utf8", "cp1252" or
// "dos"). Prints "ok", or what differs; for a DBF also the count of
// letters its code page lacks.
const std::string kReadBack = std::string(test::kDbfCodePagesPy) + R"py(
import sys, csv, io, html.parser, subprocess
kind, path, stored, form = sys.argv[1:5]
rows = [l.split('|') for l in open(stored, encoding='utf-8').read().split('\n') if l]
names = [r[0] for r in rows]
items = [r[1] for r in rows]
raw = open(path, 'rb').read()
problems = []
def decoded(mark):
    has = raw.startswith(b'\xef\xbb\xbf')
    if form == 'utf8':
        if has != mark: problems.append('byte-order mark %s' % has)
        return raw.decode('utf-8-sig')
    if has: problems.append('byte-order mark')
    return raw.decode('cp437' if form == 'dos' else 'cp1252')
def dos(s):
    # 437 holds some of the letters; each other one is one character.
    return ''.join(c if c.encode('cp437', 'ignore') else '\0' for c in s)
def same(got, want):
    if form != 'dos': return got == want
    return len(got) == len(want) and all(w == '\0' or g == w for g, w in zip(got, dos(want)))
def without_names_line(cells):
    return cells[1:] if cells and cells[0] and cells[0][0].strip().lower() == 'name' else cells
class Text(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.parts = []
    def handle_data(self, d): self.parts.append(d)
def page_text(t):
    p = Text(); p.feed(t); return ''.join(p.parts)
if kind in ('csv', 'tab', 'chr'):
    sep = {'csv': ',', 'tab': '\t', 'chr': ';'}[kind]
    cells = without_names_line(list(csv.reader(io.StringIO(decoded(True), newline=''), delimiter=sep)))
    if [len(c) for c in cells] != [2] * len(names): problems.append('columns %s' % cells)
    for c, n, i in zip(cells, names, items):
        if not same(c[0], n) or not same(c[1], i): problems.append('%r for %r %r' % (c, n, i))
elif kind == 'sdf':
    lines = decoded(False).split('\r\n')
    if lines and lines[-1] == '': lines.pop()
    if set(len(l) for l in lines) != {52}: problems.append('widths %s' % sorted(set(len(l) for l in lines)))
    cells = without_names_line([[l[:40], l[40:52]] for l in lines])
    for c, n, i in zip(cells, names, items):
        if c[0].rstrip() != n or c[1].rstrip() != i[:12].rstrip(): problems.append('%r for %r' % (c, n))
    if len(cells) != len(names): problems.append('%d lines' % len(cells))
else:
    if kind == 'txt': t = decoded(False)
    elif kind == 'htm': t = page_text(raw.decode('windows-1252'))
    elif kind == 'rtf': t = page_text(subprocess.run(['unrtf', '--html', path], capture_output=True, check=True).stdout.decode('ascii'))
    if kind in ('txt', 'htm', 'rtf'):
        for n in names:
            if n not in t: problems.append('%r missing' % n)
    elif kind == 'xls':
        import xlrd
        sh = xlrd.open_workbook(path).sheet_by_index(0)
        got = [sh.cell_value(r, 0) for r in range(1, sh.nrows)]
        if got != names: problems.append('%r' % got)
    elif kind == 'dbf':
        # The code page: the first of the marks' order that holds the
        # letters written so far with the next one; a letter none holds
        # is "?". Both columns whole.
        page = streamed_page(dbf_page_order(), [v for r in zip(names, items) for v in r])
        t = dbf.Table(path); t.open()
        if t.codepage.name != page: problems.append('%s, not %s' % (t.codepage.name, page))
        stored_cells = [[n, i] for n, i in zip(names, items)]
        kept = [[''.join(c if holds(page, [c]) else '?' for c in v) for v in r] for r in stored_cells]
        got = [[r[0].rstrip(), r[1].rstrip()] for r in t]
        if got != [[k[0].rstrip(), k[1].rstrip()] for k in kept]: problems.append('%r' % got)
        number = {'mac_roman': 10000, 'mac_cyrillic': 10007, 'mac_latin2': 10029, 'mac_greek': 10006}.get(page)
        number = number or int(page[2:])
        shown = ('Macintosh %d' if number >= 10000 else 'Windows-%d' if number in (874, 932, 936, 949, 950) or
                 1250 <= number <= 1258 else 'DOS %d') % number
        print('replaced %d %s' % (sum(k.count('?') - v.count('?') for kr, vr in zip(kept, stored_cells) for k, v in zip(kr, vr)), shown))
print('; '.join(problems) or 'ok')
)py";

struct Kind {
  const char* tag;  // the reader's kind, and the file's extension
  int type, delimiter;
  bool dos;
};

TEST(FrameExportedLetters, EveryExportWritesTheLettersStoredInItsOwnWay) {
  const std::string dir = test::scratchDir("exported_letters");
  const std::string db = test::odbcSandbox().testDb;
  struct Table {
    const char* name;
    const char* form;  // of the text files
    std::vector<std::pair<std::string, std::string>> rows;
  };
  const Table tables[] = {
      {"letters_beyond", "utf8",
       {{"Съешь ещё этих булок", "Długi opis towaru, który się zawija"},
        {"Θεσσαλονίκη", "Σύντομο"},
        {"Łódź Żółć Gęś", "Żółw"},
        {"€ Š Œ Ž ™ “cytat”", "™ “ok”"},
        {"Ærø Ñandú", "plain"}}},
      {"letters_windows", "cp1252",
       {{"€ Š Œ Ž ™ “cytat”", "A long item text that wraps over lines"}, {"Ærø Ñandú", "plain"}, {"Müller", "ß"}}},
  };
  const Kind kinds[] = {
      {"csv", kIdTextData, kIdComma, false}, {"tab", kIdTextData, kIdTab, false},
      {"chr", kIdTextData, kIdCharacter, false}, {"sdf", kIdTextData, kIdFixed, false},
      {"txt", kIdText, 0, false}, {"rtf", kIdRtf, 0, false}, {"htm", kIdHtml, 0, false},
      {"xls", kIdWorksheet, 0, false}, {"dbf", kIdXbase, 0, false}, {"csv", kIdTextData, kIdComma, true},
  };
  for (const Table& t : tables) {
    SCOPED_TRACE(t.name);
    // The table, written by the sqlite3 CLI from a UTF-8 script.
    std::string sql = std::string("DROP TABLE IF EXISTS ") + t.name + "; CREATE TABLE " + t.name +
                      " (name VARCHAR(40), item VARCHAR(60));\n";
    for (const auto& [name, item] : t.rows) sql += "INSERT INTO " + std::string(t.name) + " VALUES ('" + name + "', '" + item + "');\n";
    test::writeFile(dir + "/table.sql", sql);
    ASSERT_EQ(std::system(("sqlite3 '" + db + "' < '" + dir + "/table.sql'").c_str()), 0);
    const std::string stored = dir + "/" + t.name + ".stored";
    test::writeFile(stored, test::programOutput("/usr/bin/sqlite3", {"-separator", "|", QString::fromStdString(db),
                                                        QString("SELECT name, item FROM %1 ORDER BY rowid;").arg(t.name)}));
    // The name, and the item word-wrapped at 12 characters four inches on.
    const std::string script = dir + "/" + t.name + ".kss";
    test::writeFile(script, std::string("[Report]\nDataSource=KesTest\nMasterTable=") + t.name +
                                "\n[Record]\nCharField=name,F,0\nCharField=item,F,4.0,3,,12\n");
    test::ProgramFrame p(Edition::Sql, {}, script);
    ASSERT_TRUE(p.started);
    ASSERT_TRUE(p.doc().m_bReportLoaded);
    for (const Kind& k : kinds) {
      const std::string file = dir + "/" + t.name + (k.dos ? "_dos." : ".") + k.tag;
      SCOPED_TRACE(file);
      std::remove(file.c_str());
      p.host.clearMessages();
      p.host.onSheet("Export", [&](PropertySheet& sheet) {
        auto& s = static_cast<CExportSheet&>(sheet);
        s.page(0)->userClick(k.type);
        if (k.delimiter) s.page(0)->userClick(k.delimiter);
        s.page(0)->userType(kIdFileName, file);
        if (k.delimiter == kIdCharacter || k.dos) {
          ASSERT_TRUE(s.setActivePage(kOptionsPage));
          Dialog& o = *s.page(kOptionsPage);
          if (k.delimiter == kIdCharacter) o.userType(kIdSeparator, ";");
          if (k.dos && !o.isChecked(kIdDos)) o.userClick(kIdDos);
        }
        EXPECT_TRUE(s.userOk());
      });
      ASSERT_TRUE(p.choose(kCmdExport));
      ASSERT_TRUE(test::fileExists(file)) << testing::PrintToString(p.messages());
      const std::string form = k.dos ? "dos" : t.form;
      const std::string read = test::programOutput("/usr/bin/python3", {"-c", QString::fromStdString(kReadBack), k.tag, QString::fromStdString(file),
                                                           QString::fromStdString(stored), QString::fromStdString(form)});
      if (std::string(k.tag) == "dbf") {
        // The letters the file's code page lacks, counted by Python, said
        // once with the page.
        const size_t line = read.find('\n');
        ASSERT_NE(line, std::string::npos) << read;
        const std::string counted = read.substr(std::string("replaced ").size(), line - std::string("replaced ").size());
        const int replaced = std::stoi(counted);
        const std::string page = counted.substr(counted.find(' ') + 1);
        EXPECT_EQ(read.substr(line + 1), "ok\n");
        EXPECT_EQ(p.messages(), replaced == 0 ? std::vector<std::string>{}
                                              : std::vector<std::string>{
                                                    std::to_string(replaced) +
                                                    " letters of the export are not in the DBF file's code page (" +
                                                    page + ") and were written as \"?\"."});
      } else {
        EXPECT_EQ(read, "ok\n");
        EXPECT_EQ(p.messages(), std::vector<std::string>{});
      }
    }
  }
}

}  // namespace exported_letters

namespace exported_letters {

// Long word-wrapped texts go whole into delimited text, letter for
// letter: 1,003 Latin letters and 303 Cyrillic ones (each kept as several
// bytes inside the program) in a VARCHAR(2000) and a TEXT column written
// by Python's sqlite3, placed word-wrapped 30 wide and exported to a
// comma-delimited file from File > Export; Python's csv reads back the
// same texts, no half letter anywhere.
TEST(FrameExportedLetters, LongWrappedTextsGoWholeIntoDelimitedText) {
  const std::string dir = test::scratchDir("exported_long_texts");
  const char* const kMake = R"py(
import sys, json, sqlite3
latin = ' '.join(['Lorem ipsum dolor sit amet consectetur'] * 40)[:1003]
cyrillic = ' '.join(['Съешь же ещё этих мягких булок'] * 15)[:303]
rows = [(latin, cyrillic), (cyrillic, latin)]
json.dump(rows, open(sys.argv[1] + '/rows.json', 'w', encoding='utf-8'))
db = sqlite3.connect(sys.argv[2])
db.execute('DROP TABLE IF EXISTS long_texts')
db.execute('CREATE TABLE long_texts (story VARCHAR(2000), remark TEXT)')
db.executemany('INSERT INTO long_texts VALUES (?, ?)', rows)
db.commit()
)py";
  test::writeFile(dir + "/make.py", kMake);
  test::programOutput("/usr/bin/python3", {QString::fromStdString(dir + "/make.py"), QString::fromStdString(dir),
                                           QString::fromStdString(test::odbcSandbox().testDb)});
  ASSERT_TRUE(test::fileExists(dir + "/rows.json"));
  const std::string script = dir + "/long.kss";
  test::writeFile(script, "[Report]\nDataSource=KesTest\nMasterTable=long_texts\n[Record]\nCharField=story,F,0,3,,30\n"
                          "CharField=remark,F,3.5,3,,30\n");
  test::ProgramFrame p(Edition::Sql, {}, script);
  ASSERT_TRUE(p.started);
  ASSERT_TRUE(p.doc().m_bReportLoaded);
  const std::string file = dir + "/long.csv";
  ASSERT_TRUE(p.exportFromSheet(kIdTextData, file, kIdComma)) << testing::PrintToString(p.messages());
  EXPECT_EQ(p.messages(), std::vector<std::string>{});
  const char* const kRead = R"py(
import sys, json, csv
rows = json.load(open(sys.argv[2], encoding='utf-8'))
text = open(sys.argv[1], 'rb').read()
text = text.decode('utf-8-sig') if text.startswith(b'\xef\xbb\xbf') else text.decode('cp1252')
got = list(csv.reader(text.splitlines()))[1:]
print('ok' if got == rows else repr([(len(v), v[-12:]) for r in got for v in r]))
)py";
  EXPECT_EQ(test::programOutput("/usr/bin/python3", {"-c", kRead, QString::fromStdString(file),
                                                     QString::fromStdString(dir + "/rows.json")}),
            "ok\n");
}

}  // namespace exported_letters
