// Tables written as other programs write them, printed unattended by kxb
// to PDF and read back with pdftotext: wrapped memo text and totals of
// currency values.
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
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

// Prints file (a table or a script) of dir unattended with kxb; its exit
// code, and the PDF's text in text (empty when there is none).
int printWithKxb(const std::string& dir, const std::string& file, const std::string& pdf, std::string& text) {
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM KES_HOME='" + dir + "/home' '" +
                              std::string(KES_BINARY_DIR) + "/bin/kxb' /G '" + dir + "/" + file + "' >'" + dir +
                              "/stdout' 2>'" + dir + "/stderr'";
  const int rc = std::system(command.c_str());
  text.clear();
  if (test::fileExists(dir + "/" + pdf) &&
      std::system(("pdftotext -layout '" + dir + "/" + pdf + "' '" + dir + "/printed.txt'").c_str()) == 0)
    text = test::readFile(dir + "/printed.txt");
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// The words of a text in order, whatever lines and columns they stand in.
std::vector<std::string> wordsOf(const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& line : test::wordsByLine(text)) {
    size_t at = 0;
    while (at < line.size()) {
      size_t end = line.find(' ', at);
      if (end == std::string::npos) end = line.size();
      if (end > at) out.push_back(line.substr(at, end - at));
      at = end + 1;
    }
  }
  return out;
}

}  // namespace

// An instant report over a dBASE III table whose memo column is narrower
// than its texts: every word of every memo prints, in order, over as many
// lines as it needs (a short memo, one that wraps, one with line breaks,
// one of 800 characters).
TEST(TableRuns, WrappedMemosPrintEveryWord) {
  const std::string dir = test::scratchDir("memo_wrap");
  std::string longMemo;
  for (int n = 1; longMemo.size() < 800; ++n) longMemo += (n > 1 ? " w" : "w") + std::to_string(n);
  const std::vector<std::string> memos = {
      "short memo 1",
      "alpha beta gamma delta epsilon zeta eta theta 2",
      "line one\r\nline two\r\nline three 3",
      longMemo,
  };
  const ixw::MemoFile memo = ixw::dbt3File(memos);
  test::writeFile(dir + "/NOTES.DBT", memo.bytes);
  ixw::DbfLayout layout{0x83, {{"ID", 'C', 4}, {"NOTE", 'M', 10}}};
  std::vector<std::string> records;
  for (size_t i = 0; i < memos.size(); ++i)
    records.push_back(ixw::recordBytes(false, {ixw::charValue("R" + std::to_string(i + 1), 4),
                                               ixw::memoValue(memo.blocks[i])}));
  test::writeFile(dir + "/NOTES.DBF", ixw::dbfFile(layout, records));

  std::string text;
  ASSERT_EQ(printWithKxb(dir, "NOTES.DBF", "NOTES.pdf", text), 0) << test::readFile(dir + "/stderr");
  const std::vector<std::string> printed = wordsOf(text);
  // The memo words in the order they print: each memo's words follow its
  // record's ID.
  for (size_t i = 0; i < memos.size(); ++i) {
    SCOPED_TRACE("memo " + std::to_string(i + 1));
    std::vector<std::string> expected = wordsOf(memos[i]);
    const std::string id = "R" + std::to_string(i + 1);
    auto at = std::find(printed.begin(), printed.end(), id);
    ASSERT_NE(at, printed.end()) << text;
    std::vector<std::string> got;
    for (++at; at != printed.end() && got.size() < expected.size(); ++at) got.push_back(*at);
    EXPECT_EQ(got, expected) << text;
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
