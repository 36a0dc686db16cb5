// dBASE and Visual FoxPro tables that python3-dbf wrote in the code pages
// their marks name (DOS 437, 850, 852, 866; Windows 1250, 1251, 1253,
// 1254), each with a memo, printed by kxb unattended to PDF and read back
// with pdftotext: every name and every memo prints as python3-dbf reads
// the table back, 437's Greek letters and signs too, and so does a DOS
// table without a mark (read as 437). A table whose mark names a code page that cannot be read
// prints its ASCII, the rest as replacement marks, and says so once.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <QString>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/app/program_print.h"
#include "tests/support/printed_words.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

// The tables: name, python3-dbf's table type and code page, the names and
// the memos of its records.
constexpr const char* kWriter = R"(
import dbf, sys
tables = [
    ('T437', 'db3', 'cp437', ['Z\u00fcrich', 'Gen\u00e8ve'], ['Gr\u00fc\u00dfe aus Z\u00fcrich', 'Caf\u00e9 cr\u00e8me']),
    ('G437', 'db3', 'cp437', ['\u0393\u03c0 \u03a3\u03c3 \u0398 \u03a9', 'x \u2265 5, y \u2264 3'],
     ['\u0393\u03c0 \u03a3\u03c3 \u0398 \u03a9 \u03b1\u00df\u03b4', 'x \u2265 5, y \u2264 3, \u00b1\u221a\u2248\u00b0']),
    ('T850', 'db3', 'cp850', ['S\u00e3o Paulo', '\u00c1ngel'], ['\u00c7a va tr\u00e8s bien', 'Se\u00f1or \u00d8stergaard']),
    ('T852', 'db3', 'cp852', ['\u017bory', '\u0141\u00f3d\u017a'], ['Miasto \u017bory, \u015bl\u0105skie', '\u0141\u00f3d\u017a i \u0106mielów']),
    ('T866', 'db3', 'cp866', ['\u041e\u043c\u0441\u043a', '\u0422\u0443\u043b\u0430'],
     ['\u0413\u043e\u0440\u043e\u0434 \u041e\u043c\u0441\u043a', '\u0401\u043b\u043a\u0430 \u0438 \u0451\u0436']),
    ('T1250', 'db3', 'cp1250', ['\u017bory', 'Brno'], ['\u017dlu\u0165ou\u010dk\u00fd k\u016f\u0148', '\u0141\u00f3d\u017a \u0160t\u011bp\u00e1n']),
    ('T1251', 'db3', 'cp1251', ['\u041e\u043c\u0441\u043a', '\u041a\u0438\u0457\u0432'],
     ['\u0421\u044a\u0435\u0448\u044c \u0436\u0435 \u0435\u0449\u0451', '\u0411\u0443\u043b\u043e\u043a \u00ab\u0447\u0430\u044e\u00bb']),
    ('T1253', 'db3', 'cp1253', ['\u0391\u03b8\u03ae\u03bd\u03b1', '\u03a0\u03ac\u03c4\u03c1\u03b1'],
     ['\u0398\u03b5\u03c3\u03c3\u03b1\u03bb\u03bf\u03bd\u03af\u03ba\u03b7', '\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1']),
    ('T1254', 'db3', 'cp1254', ['\u0130stanbul', '\u0130zmir'], ['G\u00fczel \u015fehir', '\u00c7ay \u011fe\u00e7er']),
    ('V1251', 'vfp', 'cp1251', ['\u041e\u043c\u0441\u043a', '\u0421\u043e\u0447\u0438'],
     ['\u0413\u043e\u0440\u043e\u0434 \u041e\u043c\u0441\u043a', '\u041c\u043e\u0440\u0435']),
    ('V866', 'vfp', 'cp866', ['\u0422\u0443\u043b\u0430', '\u0427\u0438\u0442\u0430'],
     ['\u041f\u0440\u044f\u043d\u0438\u043a\u0438', '\u0411\u0430\u0439\u043a\u0430\u043b']),
]
for table, kind, page, names, notes in tables:
    path = sys.argv[1] + '/' + table + '.DBF'
    t = dbf.Table(path, 'NAME C(12); NOTE M', dbf_type=kind, codepage=page)
    t.open(mode=dbf.READ_WRITE)
    for name, note in zip(names, notes):
        t.append((name, note))
    t.close()
    mark = open(path, 'rb').read()[29]
    assert dbf.code_pages[mark][0] == page, (table, mark)
    t = dbf.Table(path)
    t.open()
    with open(sys.argv[1] + '/' + table + '.txt', 'w', encoding='utf-8') as out:
        for r in t:
            out.write(r.name.rstrip() + '\n' + r.note.rstrip() + '\n')
    t.close()
# The same table without a mark, as DOS programs left it.
import shutil
data = bytearray(open(sys.argv[1] + '/G437.DBF', 'rb').read())
data[29] = 0
open(sys.argv[1] + '/U437.DBF', 'wb').write(data)
shutil.copy(sys.argv[1] + '/G437.DBT', sys.argv[1] + '/U437.DBT')
shutil.copy(sys.argv[1] + '/G437.txt', sys.argv[1] + '/U437.txt')
)";

bool python(const std::string& dir, const std::string& program) {
  test::writeFile(dir + "/make.py", program);
  const int rc = std::system(("/usr/bin/python3 '" + dir + "/make.py' '" + dir + "' >'" + dir + "/make.out' 2>&1").c_str());
  return WIFEXITED(rc) && WEXITSTATUS(rc) == 0;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  return lines;
}

std::string script(const std::string& dir, const std::string& table) {
  return "[Report]\nMasterTable=" + dir + "/" + table + ".DBF\n[Record]\nCharField=NAME,F,0\n"
         "[Record]\nCharField=NOTE,F,0,3,,60\n";
}

}  // namespace

TEST(TableCodePages, NamesAndMemosPrintAsTheirWriterWroteThem) {
  const std::string dir = test::scratchDir("table_code_pages");
  ASSERT_TRUE(python(dir, kWriter)) << test::readFile(dir + "/make.out");
  for (const char* table :
       {"T437", "G437", "U437", "T850", "T852", "T866", "T1250", "T1251", "T1253", "T1254", "V1251", "V866"}) {
    SCOPED_TRACE(table);
    const std::vector<std::string> expected = linesOf(test::readFile(dir + "/" + table + ".txt"));
    ASSERT_EQ(expected.size(), 4u);
    test::writeFile(dir + "/" + table + ".kss", script(dir, table));
    EXPECT_EQ(test::printWithProgram("kxb", dir, std::string(table) + ".kss"), expected);
    EXPECT_EQ(test::readFile(dir + "/stderr"), "");
  }
}

// Kamenicky (mark 0x68) is named but not read here, and 0xEE names no code
// page: the ASCII letters print, each other byte as the replacement mark,
// and the user is told once which table it is.
TEST(TableCodePages, AMarkThatCannotBeReadIsSaidOnceNeverGuessed) {
  const std::string dir = test::scratchDir("table_code_pages_unread");
  ASSERT_TRUE(python(dir, kWriter)) << test::readFile(dir + "/make.out");
  for (const unsigned char mark : {0x68, 0xEE}) {
    SCOPED_TRACE(int(mark));
    std::string bytes = test::readFile(dir + "/T437.DBF");
    bytes[29] = char(mark);
    test::writeFile(dir + "/UNREAD.DBF", bytes);
    test::writeFile(dir + "/UNREAD.DBT", test::readFile(dir + "/T437.DBT"));
    test::writeFile(dir + "/UNREAD.kss", script(dir, "UNREAD"));
    EXPECT_EQ(test::printWithProgram("kxb", dir, "UNREAD.kss"),
              (std::vector<std::string>{"Z\uFFFDrich", "Gr\uFFFD\uFFFDe aus Z\uFFFDrich", "Gen\uFFFDve",
                                        "Caf\uFFFD cr\uFFFDme"}));
    const std::string said = test::readFile(dir + "/stderr");
    EXPECT_NE(said.find("UNREAD.DBF"), std::string::npos) << said;
    EXPECT_EQ(said.find("UNREAD.DBF"), said.rfind("UNREAD.DBF")) << said;
  }
}

namespace {

// One long memo a table, in the code page its mark names, with the name
// END; python3-dbf reads each memo back into name.txt.
constexpr const char* kLongMemos = R"(
import dbf, sys
memos = [
    ('M1251', 'cp1251', '\u0421\u044a\u0435\u0448\u044c \u0436\u0435 \u0435\u0449\u0451 \u044d\u0442\u0438\u0445 '
                        '\u043c\u044f\u0433\u043a\u0438\u0445 \u0444\u0440\u0430\u043d\u0446\u0443\u0437\u0441\u043a\u0438\u0445 '
                        '\u0431\u0443\u043b\u043e\u043a \u0434\u0430 \u0432\u044b\u043f\u0435\u0439 \u0447\u0430\u044e'),
    ('M866', 'cp866', '\u0421\u044a\u0435\u0448\u044c \u0436\u0435 \u0435\u0449\u0451 \u044d\u0442\u0438\u0445 '
                      '\u043c\u044f\u0433\u043a\u0438\u0445 \u0444\u0440\u0430\u043d\u0446\u0443\u0437\u0441\u043a\u0438\u0445 '
                      '\u0431\u0443\u043b\u043e\u043a \u0434\u0430 \u0432\u044b\u043f\u0435\u0439 \u0447\u0430\u044e'),
    ('M1253', 'cp1253', '\u039e\u03b5\u03c3\u03ba\u03b5\u03c0\u03ac\u03b6\u03c9 \u03c4\u03b7\u03bd \u03c8\u03c5\u03c7\u03bf'
                        '\u03c6\u03b8\u03cc\u03c1\u03b1 \u03b2\u03b4\u03b5\u03bb\u03c5\u03b3\u03bc\u03af\u03b1 \u03ba\u03b1\u03b9 '
                        '\u03c4\u03b1 \u03bc\u03b9\u03ba\u03c1\u03ac \u03c0\u03bf\u03bb\u03bb\u03ac'),
    ('M852', 'cp852', 'Za\u017c\u00f3\u0142\u0107 g\u0119\u015bl\u0105 ja\u017a\u0144 i p\u00f3jd\u017a na '
                      '\u0142\u0105k\u0119 za miastem \u017cywo'),
    ('M1250', 'cp1250', 'Za\u017c\u00f3\u0142\u0107 g\u0119\u015bl\u0105 ja\u017a\u0144 i p\u00f3jd\u017a na '
                        '\u0142\u0105k\u0119 za miastem \u017cywo'),
    ('M1252', 'cp1252', 'The quick brown fox jumps over the lazy dog once more'),
]
for table, page, note in memos:
    path = sys.argv[1] + '/' + table + '.DBF'
    t = dbf.Table(path, 'NAME C(4); NOTE M', dbf_type='db3', codepage=page)
    t.open(mode=dbf.READ_WRITE)
    t.append(('END', note))
    t.close()
    t = dbf.Table(path)
    t.open()
    with open(sys.argv[1] + '/' + table + '.txt', 'w', encoding='utf-8') as out:
        out.write(t[0].note.rstrip() + '\n')
    t.close()
)";

struct Box {
  double xMin, yMin, xMax, yMax;
  std::string word;
};

// The words pdftotext -bbox finds in a PDF, with their boxes.
std::vector<Box> wordBoxes(const std::string& pdf) {
  const std::string out = pdf + ".html";
  EXPECT_EQ(std::system(("pdftotext -bbox '" + pdf + "' '" + out + "'").c_str()), 0);
  const std::string html = test::readFile(out);
  std::vector<Box> boxes;
  const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
    boxes.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]), (*it)[5]});
  return boxes;
}

// The first n letters of a text, without the blanks that end them.
std::string firstLetters(const std::string& utf8, int n) {
  QString start = QString::fromStdString(utf8).left(n);
  while (start.endsWith(' ')) start.chop(1);
  return start.toStdString();
}

}  // namespace

// A memo is measured a whole letter at a time, in the face it prints in:
// in a face of one width for every letter, a memo placed 20 characters
// wide prints its first 20 letters (as python3-dbf reads it), of a
// Cyrillic, Greek or Polish table (DOS and Windows pages) as of a
// Windows-1252 one; wrapped at that width, every word prints, in order,
// and no word's box overlaps another's (the name printed beside it
// neither).
TEST(TableCodePages, MemosAreMeasuredByWholeLetters) {
  const std::string dir = test::scratchDir("table_memo_widths");
  ASSERT_TRUE(python(dir, kLongMemos)) << test::readFile(dir + "/make.out");
  std::filesystem::create_directories(dir + "/home-kxb");
  test::writeFile(dir + "/home-kxb/kxblite.ini", "[Defaults]\nFaceName=DejaVu Sans Mono\n");
  for (const char* table : {"M1252", "M1251", "M866", "M1253", "M852", "M1250"}) {
    SCOPED_TRACE(table);
    const std::string memo = linesOf(test::readFile(dir + "/" + table + ".txt")).at(0);
    const std::string head = "[Report]\nMasterTable=" + dir + "/" + table + ".DBF\n";
    test::writeFile(dir + "/placed.kss", head + "[Record]\nCharField=NOTE,F,0,0,,20\n");
    EXPECT_EQ(test::printWithProgram("kxb", dir, "placed.kss"), std::vector<std::string>{firstLetters(memo, 20)});

    test::writeFile(dir + "/wrapped.kss", head + "[Record]\nCharField=NOTE,F,0,3,,20\nCharField=NAME,F,2.1\n");
    const std::string pdf = test::printPdfWithProgram("kxb", dir, "wrapped.kss");
    const std::vector<Box> boxes = wordBoxes(pdf);
    std::vector<std::string> words;
    for (const Box& b : boxes)
      if (b.word != "END") words.push_back(b.word);
    EXPECT_EQ(words, test::wordsOf(memo));
    for (size_t i = 0; i < boxes.size(); ++i)
      for (size_t j = i + 1; j < boxes.size(); ++j) {
        const Box &a = boxes[i], &b = boxes[j];
        const bool overlap = a.xMin < b.xMax - 0.1 && b.xMin < a.xMax - 0.1 && a.yMin < b.yMax - 0.1 &&
                             b.yMin < a.yMax - 0.1;
        EXPECT_FALSE(overlap) << a.word << " over " << b.word;
      }
  }
}
