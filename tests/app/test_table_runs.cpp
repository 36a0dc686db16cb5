// Tables written as other programs write them, printed unattended by kxb
// (and SQLite tables by ksq) to PDF and read back with pdftotext: wrapped
// memo text, totals of currency values, declared decimal columns.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "samples/writers/dbf_writer.h"
#include "samples/writers/index_files.h"
#include "tests/app/program_print.h"
#include "tests/support/odbc_sandbox.h"
#include "tests/support/printed_words.h"
#include "tests/support/sqlite_rows.h"
#include "tests/support/program_run.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

// Prints file (a table or a script) of dir unattended with kxb; its exit
// code, and the PDF's text in text (empty when there is none).
int printWithKxb(const std::string& dir, const std::string& file, const std::string& pdf, std::string& text) {
  const int code =
      test::run(test::buildProgram("kxb", dir + "/home", {"/G", dir + "/" + file}, dir + "/stdout", dir + "/stderr"));
  text.clear();
  if (test::fileExists(dir + "/" + pdf) &&
      std::system(("pdftotext -layout '" + dir + "/" + pdf + "' '" + dir + "/printed.txt'").c_str()) == 0)
    text = test::readFile(dir + "/printed.txt");
  return code;
}

}  // namespace

// Memos of a dBASE III table printed in a column that wraps them: every
// word of every memo prints, in order, over as many lines as it needs (a
// short memo, one that wraps, one with line breaks, one with a word
// processor's soft return, one of 800 characters). The column lies where
// an instant report puts it after narrow or wider columns, or where a
// script places it, near the right margin: a column reaching past the
// printable width wraps within it. A column that starts beyond the
// printable width prints nothing there and takes no lines: the report
// keeps to one page.
TEST(TableRuns, WrappedMemosPrintEveryWord) {
  std::string longMemo;
  for (int n = 1; longMemo.size() < 800; ++n) longMemo += (n > 1 ? " w" : "w") + std::to_string(n);
  const std::vector<std::string> memos = {
      "short memo 1",
      "alpha beta gamma delta epsilon zeta eta theta 2",
      "line one\r\nline two\r\nline three 3",
      "soft\x8D\nreturn 4",
      longMemo,
  };
  struct Case {
    const char* name;
    int cityWidth;
    bool street;         // a STREET C(25) column before the memo's
    const char* script;  // [Record] of a script over the table; none: an instant report
    bool everyWord;      // else: the column starts beyond the printable width
  } cases[] = {
      {"narrow columns", 0, false, nullptr, true},
      {"memo column reaching past the page", 20, false, nullptr, true},
      {"memo placed near the right margin", 20, false, "CharField=NAME,F,0\nCharField=NOTE,F,6.0,3,,40\n", true},
      {"memo column in the right margin", 40, false, nullptr, false},
      {"memo column beyond the page", 30, true, nullptr, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string dir = test::scratchDir("memo_wrap");
    const ixw::MemoFile memo = ixw::dbt3File(memos);
    test::writeFile(dir + "/NOTES.DBT", memo.bytes);
    ixw::DbfLayout layout{0x83, {{"ID", 'N', 3}, {"NAME", 'C', 30}}};
    if (k.cityWidth) layout.fields.push_back({"CITY", 'C', k.cityWidth});
    if (k.street) layout.fields.push_back({"STREET", 'C', 25});
    layout.fields.push_back({"NOTE", 'M', 10});
    std::vector<std::string> records;
    for (size_t i = 0; i < memos.size(); ++i) {
      // The names mark where each record's memo words begin.
      std::string bytes = ixw::numberValue(double(i + 1), 3, 0) + ixw::charValue("R" + std::to_string(i + 1), 30);
      if (k.cityWidth) bytes += ixw::charValue("", k.cityWidth);
      if (k.street) bytes += ixw::charValue("", 25);
      records.push_back(ixw::recordBytes(false, {bytes, ixw::memoValue(memo.blocks[i])}));
    }
    test::writeFile(dir + "/NOTES.DBF", ixw::dbfFile(layout, records));
    std::string file = "NOTES.DBF", pdf = "NOTES.pdf";
    if (k.script) {
      test::writeFile(dir + "/notes.kss",
                      "[Report]\nMasterTable=" + dir + "/NOTES.DBF\n[Record]\n" + std::string(k.script));
      file = "notes.kss", pdf = "notes.pdf";
    }

    std::string text;
    ASSERT_EQ(printWithKxb(dir, file, pdf, text), 0) << test::readFile(dir + "/stderr");
    if (!k.everyWord) {
      // The records' lines follow one another on the one page.
      std::vector<std::string> lines;
      for (size_t at = 0; at <= text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
      }
      std::vector<size_t> rows;
      for (size_t i = 0; i < memos.size(); ++i) {
        const std::string id = " R" + std::to_string(i + 1) + " ";
        for (size_t n = 0; n < lines.size(); ++n)
          if ((lines[n] + " ").find(id) != std::string::npos) rows.push_back(n);
      }
      ASSERT_EQ(rows.size(), memos.size()) << text;
      for (size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i], rows[i - 1] + 1) << text;
      EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 1) << text;
      continue;
    }
    // The memo words in the order they print: each memo's words follow
    // its record's name, across a page's footer and the next one's
    // headings.
    std::string body;
    for (const std::string& line : test::wordsByLine(text))
      if (line.rfind("Page ", 0) != 0 && line.rfind("ID ", 0) != 0) body += line + "\n";
    const std::vector<std::string> printed = test::wordsOf(body);
    for (size_t i = 0; i < memos.size(); ++i) {
      SCOPED_TRACE("memo " + std::to_string(i + 1));
      std::string words = memos[i];
      std::replace(words.begin(), words.end(), '\x8D', ' ');  // a soft return breaks a line
      const std::vector<std::string> expected = test::wordsOf(words);
      const std::string id = "R" + std::to_string(i + 1);
      auto at = std::find(printed.begin(), printed.end(), id);
      ASSERT_NE(at, printed.end()) << text;
      std::vector<std::string> got;
      for (++at; at != printed.end() && got.size() < expected.size(); ++at) got.push_back(*at);
      EXPECT_EQ(got, expected) << text;
    }
  }
}

// A Visual FoxPro table of 200,000 currency values and a report of their
// grand total to four decimals: the printed sum is the exact decimal sum
// of the stored values (kept here as whole ten-thousandths).
TEST(TableRuns, CurrencyGrandTotalIsExact) {
  const std::string dir = test::scratchDir("currency_sum");
  constexpr int kRows = 200000;
  int64_t exact = 0;  // ten-thousandths
  {
    ixw::DbfStream table(dir + "/AMOUNTS.DBF", ixw::DbfLayout{0x30, {{"AMOUNT", 'Y', 8, 4}}});
    uint64_t seed = 2024;
    for (int i = 0; i < kRows; ++i) {
      seed = seed * 6364136223846793005u + 1442695040888963407u;
      // Amounts up to 999,999.9999 with every last digit, now and then
      // negative: the running sum reaches about 10^11, where each addition
      // of doubles may lose a part of the last decimal.
      int64_t v = int64_t((seed >> 11) % 10000000000u);
      if ((seed >> 5) % 17 == 0) v = -v;
      exact += v;
      table.add(ixw::recordBytes(false, {ixw::currencyValue(v)}));
    }
  }
  test::writeFile(dir + "/total.kss", "[Report]\nMasterTable=" + dir +
                                          "/AMOUNTS.DBF\n[Summary]\nTextField=\"Total\",F,0\n"
                                          "CalcNum=Total,F,1.0,0,,14,4,0,1,AMOUNT,G,E,T\n");
  std::string text;
  ASSERT_EQ(printWithKxb(dir, "total.kss", "total.pdf", text), 0) << test::readFile(dir + "/stderr");
  const int64_t magnitude = exact < 0 ? -exact : exact;
  char expected[40];
  std::snprintf(expected, sizeof expected, "%s%lld.%04lld", exact < 0 ? "-" : "", (long long)(magnitude / 10000),
                (long long)(magnitude % 10000));
  EXPECT_EQ(test::lineFigures(test::wordsByLine(text), "Total (-?[0-9,]+\\.[0-9]{4})"),
            (std::vector<std::vector<std::string>>{{expected}}))
      << text;
}

// A title or a summary taller than a page: its first lines print on the
// page it starts on, the rest go on over the next pages, every line once
// and in order (none drawn past a page's bottom, where nobody sees it).
TEST(TableRuns, ATitleOrSummaryTallerThanAPageGoesOnOverTheNextPages) {
  for (const char* band : {"Title", "Summary"}) {
    SCOPED_TRACE(band);
    const std::string dir = test::scratchDir("tall_band");
    ixw::DbfLayout layout{0x03, {{"ID", 'N', 3}}};
    std::vector<std::string> records;
    for (int i = 1; i <= 10; ++i) records.push_back(ixw::recordBytes(false, {ixw::numberValue(i, 3, 0)}));
    test::writeFile(dir + "/TEN.DBF", ixw::dbfFile(layout, records));
    std::string script = "[Report]\nMasterTable=" + dir + "/TEN.DBF\n[Record]\nNumField=ID,F,0,0,,3,0,0\n";
    constexpr int kLines = 150;
    for (int i = 1; i <= kLines; ++i)
      script += "[" + std::string(band) + "]\nTextField=\"Tall " + std::to_string(i) + "\",F,0,0\n";
    test::writeFile(dir + "/tall.kss", script);
    std::string text;
    ASSERT_EQ(printWithKxb(dir, "tall.kss", "tall.pdf", text), 0) << test::readFile(dir + "/stderr");
    std::vector<int> printed;
    for (const std::string& word : test::wordsOf(text))
      if (!printed.empty() && printed.back() < 0) printed.back() = std::atoi(word.c_str());
      else if (word == "Tall") printed.push_back(-1);
    std::vector<int> expected(kLines);
    for (int i = 0; i < kLines; ++i) expected[size_t(i)] = i + 1;
    EXPECT_EQ(printed, expected) << text;
    EXPECT_GE(std::count(text.begin(), text.end(), '\f'), 3) << text;
  }
}

// A SQLite table as other programs declare one: DECIMAL(8,2) (which the
// driver describes as text), NUMERIC(30,20) and NUMERIC without figures.
// The script places them as numbers, ksq prints each row and the sum of
// the prices, and the figures are SQLite's.
TEST(TableRuns, DeclaredDecimalColumnsPrintAndTotalAsNumbers) {
  const std::string dir = test::scratchDir("decimal_columns");
  const std::string db = test::odbcSandbox().testDb;
  const std::string sql =
      "drop table if exists decimal_prices; "
      "create table decimal_prices (item varchar(6), price decimal(8,2), ratio numeric(30,20), plain NUMERIC); "
      "insert into decimal_prices values ('a1', 12.5, 0.125, 3), ('b2', 999.99, 1.5, 4), ('c3', -0.75, 2.25, 5), "
      "('d4', 100, 0.5, 6);";
  ASSERT_TRUE(test::sqliteScript(db, dir + "/rows.sql", sql));
  test::writeFile(dir + "/decimals.kss",
                  "[Report]\nDataSource=KesTest\nMasterTable=decimal_prices\n"
                  "[Record]\nCharField=ITEM,F,0\nNumField=PRICE,F,1.0,2,,10,2,0\n"
                  "NumField=RATIO,F,2.5,2,,10,3,0\nNumField=PLAIN,F,4.0,2,,6,0,0\n"
                  "[Summary]\nTextField=\"Total\",F,0\nCalcNum=Total,F,1.0,2,,10,2,0,1,PRICE,G,E,F\n"
                  "[Sort]\nSortField1=ITEM\n");
  const std::vector<std::string> printed = test::printWithProgram("ksq", dir, "decimals.kss");
  std::vector<std::string> rows, total;
  for (const std::string& line : printed) {
    std::string plain;
    for (char ch : line)
      if (ch != ',') plain += ch;
    if (line.rfind("Total", 0) == 0) total.push_back(plain);
    else if (line.size() > 2 && line[0] >= 'a' && line[0] <= 'd' && line[2] == ' ') rows.push_back(plain);
  }
  EXPECT_EQ(rows, test::sqliteRows(db,
                                   "select item, printf('%.2f', price), printf('%.3f', ratio), plain "
                                   "from decimal_prices order by item",
                                   " "));
  EXPECT_EQ(total, test::sqliteRows(db, "select 'Total', printf('%.2f', sum(price)) from decimal_prices", " "));
}
