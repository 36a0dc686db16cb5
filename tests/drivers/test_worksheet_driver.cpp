// The worksheet driver, driven through its ordinals and read back by
// xlrd: cells of every type with their formats, a memo longer than one
// record, texts outside Latin-1, a second sheet after 65,536 rows, the
// tab-text types, and its failures.
#include <gtest/gtest.h>

#include "tests/drivers/record_driver_fixture.h"
#include "tests/support/file_size_limit.h"

using namespace kes;
using namespace kes::test;

namespace {

// Every sheet's size, then each listed row as "type:value" cells; dates
// as their date tuple.
const char* kXlrdDump = R"(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
rows = [int(r) for r in sys.argv[2].split(',')] if sys.argv[2] else []
with open(sys.argv[3], 'w', encoding='utf-8') as out:
    for sh in book.sheets():
        out.write('%s %dx%d\n' % (sh.name, sh.nrows, sh.ncols))
    sh = book.sheet_by_index(0)
    for r in rows:
        cells = []
        for c in sh.row(r):
            if c.ctype == xlrd.XL_CELL_DATE:
                cells.append('date:%r' % (xlrd.xldate_as_tuple(c.value, book.datemode),))
            elif c.ctype == xlrd.XL_CELL_TEXT and len(c.value) > 40:
                cells.append('text:%d:%s' % (len(c.value), c.value[:10]))
            else:
                cells.append('%s:%r' % (xlrd.sheet.ctype_text[c.ctype], c.value))
        out.write('|'.join(cells) + '\n')
)";

std::string xlrdDump(const std::string& path, const std::string& rows) {
  return readerOutput("/usr/bin/python3", {"-c", kXlrdDump, path, rows});
}

std::vector<FakeField> everyType() {
  return {{"NAME", 'C', 12},         {"AMOUNT", 'N', 10, 2, 6}, {"DUE", 'D', 8, 0, 7},
          {"PAID", 'L', 1},          {"NOTES", 'M', 10},        {"STAMP", kDescTypeDateTime, 8, 0, 11},
          {"CLOCK", 'T', 8, 0, 12},  {"RATE", 'N', 6, 3, 3}};
}

TEST(WorksheetDriver, XlrdReadsEveryType) {
  RecordDriverRun run("libkeswksx.so");
  ASSERT_TRUE(run.loaded());
  std::string path = scratchDir("wks") + "/every.xls";
  run.job.setFile(path);
  auto fields = everyType();
  std::string memo;
  for (int i = 0; i < 12000; ++i) memo += "Memo \x80 line\n"[i % 12];
  ASSERT_EQ(run.begin(fields), 1);
  ASSERT_TRUE(run.record(fields, {"M\xFCller", "1234.5", "20261231", "T", memo.c_str(), "20260102133000",
                                  "083015", "0.125"}));
  ASSERT_TRUE(run.record(fields, {"Smith, \"J\"\tx", "-0.25", nullptr, "F", "", nullptr, nullptr, "n/a"}));
  ASSERT_TRUE(run.record(fields, {"\x93quoted\x94", "12abc", "2026-1-1", "?", "short", "19991231", "250000", ""}));
  ASSERT_EQ(run.end(), 1);
  std::string got = xlrdDump(path, "0,1,2,3");
  std::string expect =
      "Sheet1 4x8\n"
      "text:'NAME'|text:'AMOUNT'|text:'DUE'|text:'PAID'|text:'NOTES'|text:'STAMP'|text:'CLOCK'|text:'RATE'\n"
      "text:'M\xC3\xBCller'|number:1234.5|date:(2026, 12, 31, 0, 0, 0)|bool:1|text:12000:Memo \xE2\x82\xAC "
      "lin|date:(2026, 1, 2, 13, 30, 0)|date:(0, 0, 0, 8, 30, 15)|number:0.125\n"
      "text:'Smith, \"J\"\\tx'|number:-0.25|empty:''|bool:0|empty:''|empty:''|empty:''|text:'n/a'\n"
      "text:'\xE2\x80\x9Cquoted\xE2\x80\x9D'|text:'12abc'|text:'2026-1-1'|text:'?'|text:'short'|date:(1999, 12, "
      "31, 0, 0, 0)|text:'250000'|empty:''\n";
  EXPECT_EQ(got, expect);
}

// A number cell's format shows its column's decimals, a whole number
// none: an order number of no decimals reads 7015 in a spreadsheet, not
// 7015.00. Each numeric subtype with 0 and 2 decimals, read back by
// xlrd's formatting information.
TEST(WorksheetDriver, NumberFormatsShowTheColumnsDecimals) {
  RecordDriverRun run("libkeswksx.so");
  ASSERT_TRUE(run.loaded());
  const std::string path = scratchDir("wksfmt") + "/formats.xls";
  run.job.setFile(path);
  struct Case {
    int subtype, decimals;
    const char* format;
  } cases[] = {
      {4, 0, "0"},          {4, 2, "0.00"},           {6, 0, "#,##0"},     {6, 2, "#,##0.00"},
      {5, 0, "\"$\"#,##0"}, {5, 2, "\"$\"#,##0.00"}, {3, 0, "0%"},        {3, 1, "0.0%"},
      {1, 0, "0E+00"},      {1, 3, "0.000E+00"},      {2, 2, "General"},
  };
  std::vector<FakeField> fields;
  std::vector<const char*> values;
  for (const Case& k : cases) {
    fields.push_back({"N" + std::to_string(fields.size()), 'N', 10, k.decimals, k.subtype});
    values.push_back("7015");
  }
  ASSERT_EQ(run.begin(fields), 1);
  ASSERT_TRUE(run.record(fields, values));
  ASSERT_EQ(run.end(), 1);
  std::string expected;
  for (const Case& k : cases) expected += std::string(k.format) + "|7015.0\n";
  EXPECT_EQ(readerOutput("/usr/bin/python3", {"-c", R"(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
sh = book.sheet_by_index(0)
with open(sys.argv[2], 'w') as out:
    for c in sh.row(1):
        out.write('%s|%r\n' % (book.format_map[book.xf_list[c.xf_index].format_key].format_str, c.value))
)", path}),
            expected);
}

// 65,536 rows fill a sheet (the names and 65,535 records); the next
// records go on in a second sheet under the names again. 120 fields.
TEST(WorksheetDriver, NextSheetAfterFullRows) {
  RecordDriverRun run("libkeswksx.so");
  std::string path = scratchDir("wksbig") + "/big.xls";
  run.job.setFile(path);
  std::vector<FakeField> fields;
  for (int i = 0; i < 120; ++i) fields.push_back({"F" + std::to_string(i), i == 0 ? uint8_t('N') : uint8_t('C'), 6});
  ASSERT_EQ(run.begin(fields), 1);
  std::vector<std::string> numbers(120, "x");
  std::vector<const char*> values(120, "x");
  const int records = 65535 + 10;
  for (int r = 1; r <= records; ++r) {
    numbers[0] = std::to_string(r);
    values[0] = numbers[0].c_str();
    // Only the first record carries every field; the rest are narrow.
    ASSERT_TRUE(run.record(fields, r == 1 ? values : std::vector<const char*>{values[0], "y"}));
  }
  ASSERT_EQ(run.end(), 1);
  std::string got = readerOutput("/usr/bin/python3", {"-c", R"(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
with open(sys.argv[2], 'w') as out:
    for sh in book.sheets():
        out.write('%s %dx%d %r %r %r\n' % (sh.name, sh.nrows, sh.ncols, sh.cell_value(0, 119),
                  sh.cell_value(1, 0), sh.cell_value(sh.nrows - 1, 0)))
)", path});
  EXPECT_EQ(got, "Sheet1 65536x120 'F119' 1.0 65535.0\nSheet2 11x120 'F119' 65536.0 65545.0\n");
}

// Values at the limits of a sheet: a text longer than a cell holds is cut
// to 32,767 characters, fields past the 256th column are left out.
TEST(WorksheetDriver, LimitsOfASheet) {
  RecordDriverRun run("libkeswksx.so");
  std::string path = scratchDir("wkslim") + "/limits.xls";
  run.job.setFile(path);
  std::vector<FakeField> fields;
  for (int i = 0; i < 300; ++i) fields.push_back({"F" + std::to_string(i), 'C', 6});
  ASSERT_EQ(run.begin(fields), 1);
  std::string huge(40000, 'h');
  std::vector<const char*> values(300, "v");
  values[0] = huge.c_str();
  ASSERT_TRUE(run.record(fields, values));
  ASSERT_EQ(run.end(), 1);
  std::string got = readerOutput("/usr/bin/python3", {"-c", R"(
import sys, xlrd
sh = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
with open(sys.argv[2], 'w') as out:
    out.write('%dx%d %d %r %r\n' % (sh.nrows, sh.ncols, len(sh.cell_value(1, 0)), sh.cell_value(0, 255),
              sh.cell_value(1, 255)))
)", path});
  EXPECT_EQ(got, "2x256 32767 'F255' 'v'\n");
}

TEST(WorksheetDriver, TabTextWithoutDescriptions) {
  RecordDriverRun run("libkeswksx.so");
  std::string path = scratchDir("wkstab") + "/tab.txt";
  run.job.setFile(path);
  run.job.setText(4, ";", true, true, true);  // not the worksheet's settings
  std::vector<FakeField> fields = {{"A", 'C', 4}, {"B", 'N', 4}};
  ASSERT_EQ(run.begin(fields, false), 1);
  ASSERT_TRUE(run.record(fields, {"M\xFCller", "1"}));
  ASSERT_TRUE(run.record(fields, {"a\tb", "2"}));
  ASSERT_EQ(run.end(), 1);
  EXPECT_EQ(readFile(path), "M\xFCller\t1\r\n\"a\tb\"\t2\r\n");
}

TEST(WorksheetDriver, FailuresLeaveTheirStatus) {
  {
    RecordDriverRun run("libkeswksx.so");
    run.job.setFile(scratchDir("wksfail") + "/x.xls");
    std::vector<FakeField> none = {{"A", 'C', 4, 0, 0, false}};
    EXPECT_EQ(run.begin(none), 0);
    EXPECT_EQ(run.job.status(), kRecNoField);
  }
  {
    RecordDriverRun run("libkeswksx.so");
    std::string target = scratchDir("wksfail") + "/missing/x.xls";
    run.job.setFile(target);
    auto fields = everyType();
    EXPECT_EQ(run.begin(fields), 0);
    EXPECT_EQ(run.job.status(), kRecCannotCreate);
    EXPECT_EQ(run.job.fileText(), "No such file or directory");
    EXPECT_EQ(run.end(), 0);
    EXPECT_FALSE(fileExists(target));
  }
  {
    // A disk that takes 2,000 bytes: the workbook, written at the end,
    // fails with the reason, and nothing of it stays.
    RecordDriverRun run("libkeswksx.so");
    const std::string dir = scratchDir("wksfail");
    run.job.setFile(dir + "/full.xls");
    std::vector<FakeField> fields = {{"A", 'C', 200}};
    FileSizeLimit disk(2000);
    ASSERT_EQ(run.begin(fields), 1);
    std::string v(200, 'v');
    for (int i = 0; i < 40; ++i) run.record(fields, {v.c_str()});
    EXPECT_EQ(run.end(), 0);
    EXPECT_EQ(run.job.status(), kRecCannotWrite);
    EXPECT_EQ(run.job.fileText(), "File too large");
    EXPECT_FALSE(fileExists(dir + "/full.xls"));
  }
}

}  // namespace
