// The code pages of table texts against Python's codecs: every byte of
// each single-byte page and sample texts of the double-byte pages read
// into the engine's text as Python decodes them, and written back as
// Python encodes them; the marks against the code pages python3-dbf
// gives them.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "platform/codepage.h"
#include "platform/codepage_tables.h"
#include "tests/support/testsupport.h"

namespace {

std::string fromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Runs a Python program of the system's Python; its output, one line a
// row of tab-separated cells.
std::vector<std::vector<std::string>> pythonRows(const std::string& program) {
  const std::string dir = kes::test::scratchDir("codepage_tables");
  kes::test::writeFile(dir + "/make.py", program);
  const int rc = std::system(("/usr/bin/python3 '" + dir + "/make.py' >'" + dir + "/out.txt' 2>'" + dir + "/err.txt'").c_str());
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << kes::test::readFile(dir + "/err.txt");
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(kes::test::readFile(dir + "/out.txt"));
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cells;
    std::istringstream parts(line);
    for (std::string cell; std::getline(parts, cell, '\t');) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

}  // namespace

// Each page's text as Python's codec reads it (a byte it leaves undefined
// as the private-use character U+F700 + the byte), and back to the page's
// very bytes, undefined ones too; Windows-1252 text is the engine's own,
// as stored but for the five bytes it leaves undefined.
TEST(CodepageTables, PagesReadAndWrittenAsPythonsCodecs) {
  const auto rows = pythonRows(R"(
import codecs
codecs.register_error('kept', lambda e: (''.join(chr(0xF700 + b) for b in e.object[e.start:e.end]), e.end))
pages = {437: 'cp437', 737: 'cp737', 850: 'cp850', 852: 'cp852', 857: 'cp857', 860: 'cp860', 861: 'cp861',
         863: 'cp863', 865: 'cp865', 866: 'cp866', 874: 'cp874', 1250: 'cp1250', 1251: 'cp1251', 1252: 'cp1252',
         1253: 'cp1253', 1254: 'cp1254', 1255: 'cp1255', 1256: 'cp1256', 1257: 'cp1257', 10000: 'mac_roman',
         10006: 'mac_greek', 10007: 'mac_cyrillic', 10029: 'mac_latin2'}
for page, codec in pages.items():
    for b in range(0x80, 0x100):
        text = bytes([b]).decode(codec, errors='kept')
        print('%d\t%02x\t%s' % (page, b, text.encode('utf-8').hex()))
samples = {932: ('cp932', '\u6771\u4eac\u90fd \uff71\uff72 \u30c6\u30b9\u30c8 ABC'),
           936: ('cp936', '\u5317\u4eac\u5e02 \u4e0a\u6d77 xyz'),
           949: ('cp949', '\uc11c\uc6b8 \ubd80\uc0b0 12'),
           950: ('cp950', '\u81fa\u5317\u5e02 \u9ad8\u96c4')}
for page, (codec, text) in samples.items():
    print('%d\t%s\t%s' % (page, text.encode(codec).hex(), text.encode('utf-8').hex()))
)");
  ASSERT_EQ(rows.size(), 23u * 128 + 4);
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 3u);
    const uint16_t page = uint16_t(std::stoi(row[0]));
    const std::string stored = fromHex(row[1]), utf8 = fromHex(row[2]);
    SCOPED_TRACE(row[0] + " " + row[1]);
    ASSERT_TRUE(kes::canReadCodePage(page));
    const std::string text = kes::tableTextToCp1252(page, stored);
    EXPECT_EQ(text, kes::utf8ToCp1252(utf8));
    char back[64];
    EXPECT_EQ(std::string(back, kes::cp1252ToTableTextInto(page, text, back, sizeof back)), stored);
  }
}

// Cut to the room given, whole characters only, both ways; a character the
// page lacks is written as '?'.
TEST(CodepageTables, RoomAndMissingCharacters) {
  char out[6];
  bool cut = false;
  // Two Cyrillic letters of 866 take four bytes each: the second does not fit.
  EXPECT_EQ(kes::tableTextToCp1252Into(866, "\x8E\xAC", out, sizeof out, &cut), 4u);
  EXPECT_TRUE(cut);
  EXPECT_EQ(kes::tableTextToCp1252Into(866, "A\x8E", out, sizeof out, &cut), 5u);
  EXPECT_FALSE(cut);
  char back[4];
  EXPECT_EQ(std::string(back, kes::cp1252ToTableTextInto(866, "\xC1" "AB\xC5\xC6", back, sizeof back)), "?AB");
  // A double-byte character is never cut in two.
  const std::string tokyo = kes::utf8ToCp1252("\xE6\x9D\xB1\xE4\xBA\xAC");
  EXPECT_EQ(std::string(back, kes::cp1252ToTableTextInto(932, tokyo, back, sizeof back)), "\x93\x8C");
  EXPECT_EQ(std::string(back, kes::cp1252ToTableTextInto(1251, kes::utf8ToCp1252("\xE2\x82\xAC\xC5\xBB"), back,
                                                         sizeof back)),
            "\x88?");
  // A lone lead byte of a double-byte page is kept as undefined, and
  // written back as itself.
  const std::string lone = kes::tableTextToCp1252(932, "A\x93");
  EXPECT_EQ(lone, kes::utf8ToCp1252("A\xEF\x9E\x93"));
  EXPECT_EQ(std::string(back, kes::cp1252ToTableTextInto(932, lone, back, sizeof back)), "A\x93");
}

// The pages the marks name, as python3-dbf names them; the pages it cannot
// read (895, 620) and marks that name none are never read as another page:
// their bytes above 127 are replacement marks.
TEST(CodepageTables, MarksNameThePagesPythonDbfGivesThem) {
  const auto rows = pythonRows(R"(
import dbf
for mark, (codec, name) in sorted(dbf.code_pages.items()):
    print('%d\t%s' % (mark, codec or ''))
)");
  ASSERT_GT(rows.size(), 60u);
  const std::map<std::string, uint16_t> pages = {
      {"mac_roman", 10000}, {"mac_cyrillic", 10007}, {"mac_latin2", 10029}, {"mac_greek", 10006}};
  size_t named = 0;
  for (const auto& row : rows) {
    const int mark = std::stoi(row[0]);
    const std::string codec = row.size() > 1 ? row[1] : "";
    SCOPED_TRACE(row[0] + " " + codec);
    if (mark == 0 || codec == "utf8") continue;  // no mark; python3-dbf's own
    if (codec.empty()) {
      EXPECT_FALSE(kes::canReadCodePage(kes::codePageOfMark(uint8_t(mark))));
      continue;
    }
    const auto known = pages.find(codec);
    const uint16_t page = known != pages.end() ? known->second : uint16_t(std::stoi(codec.substr(2)));
    EXPECT_EQ(kes::codePageOfMark(uint8_t(mark)), page);
    EXPECT_TRUE(kes::canReadCodePage(page));
    ++named;
  }
  EXPECT_GE(named, 60u);
  EXPECT_EQ(kes::codePageOfMark(0), 0);
  EXPECT_EQ(kes::codePageOfMark(0xCC), 1257);
  EXPECT_EQ(kes::codePageOfMark(0xEE), kes::kUnknownCodePage);
  EXPECT_FALSE(kes::canReadCodePage(kes::kUnknownCodePage));
  EXPECT_EQ(kes::tableTextToCp1252(kes::codePageOfMark(0x68), "K\xA0m"), kes::utf8ToCp1252("K\xEF\xBF\xBDm"));
  EXPECT_EQ(kes::tableTextToCp1252(kes::kUnknownCodePage, "a\xE9"), kes::utf8ToCp1252("a\xEF\xBF\xBD"));
}

// dBASE 7 language driver names.
TEST(CodepageTables, DriverNames) {
  const std::pair<std::string_view, uint16_t> names[] = {
      {std::string_view("DBWINWE0\0\0\0", 11), 1252},
      {"DBWINUS0", 1252},
      {"dbwinus0", 1252},
      {"DB437US0", 437},
      {"DB850WE0", 850},
      {"DB866RU0", 866},
      {std::string_view("\0DBWIN", 6), 0},
      {"", 0},
      {"DBW", 0},
      {"ANSIINTL", 0},
  };
  for (const auto& [name, page] : names) EXPECT_EQ(kes::codePageOfDriverName(name), page) << name;
  EXPECT_TRUE(kes::isWindowsCodePage(1251));
  EXPECT_TRUE(kes::isWindowsCodePage(932));
  EXPECT_FALSE(kes::isWindowsCodePage(866));
  EXPECT_FALSE(kes::isWindowsCodePage(10007));
}
