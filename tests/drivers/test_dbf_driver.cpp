// The DBF driver, driven through its ordinals: a table of every field
// type with a long memo read back by python3-dbf and by Perl's XBase,
// the header byte for byte, values at the limits of their columns, and
// its failures.
#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>

#include "tests/drivers/record_driver_fixture.h"
#include "platform/codepage.h"
#include "tests/support/dbf_code_pages.h"
#include "tests/support/file_size_limit.h"

using namespace kes;
using namespace kes::test;

namespace {

std::vector<FakeField> everyType() {
  return {{"NAME", 'C', 12},          {"AMOUNT", 'N', 10, 2}, {"DUE", 'D', 8},
          {"PAID", 'L', 1},           {"NOTES", 'M', 10},     {"STAMP", kDescTypeDateTime, 8},
          {"COUNT", 'N', 5, 0},       {"clock-in", 'C', 11},  {"LONGNAME1234", 'C', 3},
          {"longname1299", 'C', 3}};
}

std::string memoText() {
  std::string memo;
  for (int i = 0; i < 12000; ++i) memo += "Memo line\r\n"[i % 11];
  return memo;
}

struct DbfRun {
  std::string path;
  std::string memo = memoText();
  void write() {
    RecordDriverRun run("libkesdbfx.so");
    ASSERT_TRUE(run.loaded());
    path = scratchDir("dbf") + "/every.dbf";
    run.job.setFile(path);
    // A master table of Windows-1252 text.
    storeU16(run.job.bytes.data() + kRecJobTablePage, 1252);
    auto fields = everyType();
    ASSERT_EQ(run.begin(fields), 1);
    ASSERT_TRUE(run.record(fields, {"M\xFCller", "1234.5", "20261231", "T", memo.c_str(), "20260102133000",
                                    "42", "08:30 am", "abc", "xyz"}));
    ASSERT_TRUE(run.record(fields, {"Smith, \"J\"", "-0.25", nullptr, "F", "", nullptr, nullptr, "", "", ""}));
    ASSERT_TRUE(run.record(fields, {nullptr, "99999999999", "2026-1-1", nullptr, "short", "19991231", "1e3",
                                    nullptr, nullptr, nullptr}));
    ASSERT_EQ(run.end(), 1);
  }
};

TEST(DbfDriver, PythonDbfReadsEveryType) {
  DbfRun d;
  d.write();
  std::string got = readerOutput("/usr/bin/python3", {"-c", R"(
import dbf, sys
t = dbf.Table(sys.argv[1])
t.open()
with open(sys.argv[2], 'w', encoding='utf-8') as out:
    out.write(t.codepage.name + '\n')
    out.write('|'.join(t.field_names) + '\n')
    for r in t:
        vals = []
        for v in r:
            if isinstance(v, str):
                vals.append(v.rstrip() if len(v) < 40 else '%d:%s' % (len(v), v[:12]))
            else:
                vals.append(repr(v))
        out.write('|'.join(vals) + '\n')
)", d.path});
  std::string expect =
      "cp1252\n"
      "name|amount|due|paid|notes|stamp|count|clock_in|longname12\n"
      "M\xC3\xBCller|1234.5|datetime.date(2026, 12, 31)|True|12000:Memo line\r\nM|datetime.date(2026, 1, 2)|42|08:30 am|abc\n"
      "Smith, \"J\"|-0.25|None|False||None|None||\n"
      "|99999999999.0|None|None|short|datetime.date(1999, 12, 31)|1000||\n";
  EXPECT_EQ(got, expect);
}

TEST(DbfDriver, PerlXBaseReadsEveryType) {
  DbfRun d;
  d.write();
  std::string got = readerOutput("perl", {"-MXBase", "-e", R"(
my $t = new XBase $ARGV[0] or die XBase->errstr;
open my $o, '>', $ARGV[1] or die;
print $o join('|', $t->field_names), "\n";
for my $i (0 .. $t->last_record) {
  my ($deleted, @v) = $t->get_record($i);
  print $o join('|', map { !defined $_ ? 'undef' : length($_) > 40 ? length($_) : $_ } @v), "\n";
}
)", d.path});
  std::string expect =
      "NAME|AMOUNT|DUE|PAID|NOTES|STAMP|COUNT|CLOCK_IN|LONGNAME12\n"
      "M\xFCller|1234.5|20261231|1|12000|20260102|42|08:30 am|abc\n"
      "Smith, \"J\"|-0.25|undef|0|undef|undef|undef||\n"
      "|99999999999|undef|undef|short|19991231|1000||\n";
  EXPECT_EQ(got, expect);
}

// The header as dBASE III lays it out: the memo mark, the record count,
// the header and record lengths, the code-page mark, each column's type,
// width and decimals; then records of exactly that length.
TEST(DbfDriver, HeaderAndRecordsByteForByte) {
  DbfRun d;
  d.write();
  std::string f = readFile(d.path);
  const auto* b = reinterpret_cast<const uint8_t*>(f.data());
  ASSERT_GT(f.size(), 32u);
  EXPECT_EQ(b[0], 0x83);
  EXPECT_EQ(loadU32(b + 4), 3u);
  const uint16_t header = loadU16(b + 8), length = loadU16(b + 10);
  EXPECT_EQ(header, 32 + 32 * 9 + 1);
  // A number's column holds its digits, its sign and its decimal point.
  EXPECT_EQ(length, 1 + 12 + 12 + 8 + 1 + 10 + 8 + 6 + 11 + 3);
  EXPECT_EQ(b[29], 0x03);
  EXPECT_EQ(f.size(), size_t(header) + 3 * length + 1);
  EXPECT_EQ(b[header - 1], 0x0D);
  EXPECT_EQ(b[f.size() - 1], 0x1A);
  EXPECT_EQ(std::string(f.data() + 32, 11), std::string("NAME\0\0\0\0\0\0\0", 11));
  EXPECT_EQ(b[32 + 32 + 11], 'N');
  EXPECT_EQ(b[32 + 32 + 16], 12);
  EXPECT_EQ(b[32 + 32 + 17], 2);
  EXPECT_EQ(std::string(f.data() + header, length), std::string(" ") + "M\xFC" "ller      " + "     1234.50" +
                                                         "20261231" + "T" + "         1" + "20260102" + "    42" +
                                                         "08:30 am   " + "abc");
  std::string dbt = readFile(d.path.substr(0, d.path.size() - 4) + ".dbt");
  EXPECT_EQ(dbt.size() % 512, 0u);
  EXPECT_EQ(loadU32(reinterpret_cast<const uint8_t*>(dbt.data())), dbt.size() / 512);
  EXPECT_EQ(dbt.substr(512, 9), "Memo line");
}

// Half cents rounded as the user reads them: the export hands a number
// over as the shortest text of its double, 2268.90 x 0.95 as
// "2155.4549999999997"; the column of two decimals holds 2155.46, as
// python3-dbf reads it and as Python's decimal module rounds the 15-digit
// reading of the same double half up, for 400 such products.
TEST(DbfDriver, HalfCentsAreRoundedAsRead) {
  RecordDriverRun run("libkesdbfx.so");
  ASSERT_TRUE(run.loaded());
  const std::string path = scratchDir("dbfcents") + "/cents.dbf";
  run.job.setFile(path);
  std::vector<FakeField> fields = {{"CENTS", 'N', 8, 0}, {"P95", 'N', 10, 2}};
  ASSERT_EQ(run.begin(fields), 1);
  for (int k = 0; k < 400; ++k) {
    // Cents 10 modulo 20 make a half cent at 95 percent; 226890 first.
    const int cents = k == 0 ? 226890 : 10 + 20 * (k * 7919 % 49999);
    char value[40], key[16];
    *std::to_chars(value, value + sizeof value - 1, cents / 100.0 * 0.95).ptr = 0;
    *std::to_chars(key, key + sizeof key - 1, cents).ptr = 0;
    ASSERT_TRUE(run.record(fields, {key, value}));
  }
  ASSERT_EQ(run.end(), 1);
  const std::string got = readerOutput("/usr/bin/python3", {"-c", R"(
import dbf, sys
from decimal import Decimal, ROUND_HALF_UP
t = dbf.Table(sys.argv[1])
t.open()
wrong, first = [], None
for r in t:
    x = r.cents / 100 * 0.95
    read = Decimal(format(x, '.15g')).quantize(Decimal('0.01'), rounding=ROUND_HALF_UP)
    first = first or '%.2f' % r.p95
    if '%.2f' % r.p95 != str(read):
        wrong.append('%d: %.2f for %s' % (r.cents, r.p95, read))
with open(sys.argv[2], 'w') as out:
    out.write('%d %s %s' % (len(t), first, ' '.join(wrong)))
)", path});
  EXPECT_EQ(got, "400 2155.46 ");
}

// Figures as the report prints them (their 15-digit reading rounded to
// the field's decimals), each in a column as wide as its field's digits
// with the sign and the point: in an N(20,8) column 123456789012.346
// (whose eight decimals would make 21 characters) and -98765432109.5 are
// written without the zeros their decimals end with; a field of 17
// decimals keeps its figure past the 15 a column holds. python3-dbf reads
// each as Python's decimal rounds it; the one figure no column of 20 can
// hold, a negative of 20 digits, is asterisks, and its column is the
// first that cut a figure.
TEST(DbfDriver, FiguresAsTheReportPrintsThem) {
  RecordDriverRun run("libkesdbfx.so");
  ASSERT_TRUE(run.loaded());
  const std::string path = scratchDir("dbffigures") + "/figures.dbf";
  run.job.setFile(path);
  // The fields' widths count their digits, as the report's do.
  std::vector<FakeField> fields = {{"AMOUNT", 'N', 20, 8}, {"TINY", 'N', 20, 17}, {"PRICE", 'N', 9, 2},
                                   {"WHOLE", 'N', 20, 0}};
  const std::vector<std::vector<const char*>> rows = {
      {"123456789012.346", "1e-17", "1234567.5", "12345678901234567000"},
      {"-98765432109.5", "0.12345678901234567", "-9999999.99", "-1234567890123456700"},
      {"1e-08", "-0.00001", "0.005", "-12345678901234567000"},
      {"99999999999999.99", "3", "-0.004", "0"},
  };
  ASSERT_EQ(run.begin(fields), 1);
  for (const auto& row : rows) ASSERT_TRUE(run.record(fields, row));
  ASSERT_EQ(run.end(), 1);
  EXPECT_EQ(loadU16(run.job.bytes.data() + kRecJobCutColumn), 4);
  std::string texts;
  for (const auto& row : rows)
    for (const char* v : row) texts += std::string(v) + " ";
  const std::string got = readerOutput("/usr/bin/python3", {"-c", R"(
import dbf, sys
from decimal import Decimal, ROUND_HALF_UP
t = dbf.Table(sys.argv[1])
t.open()
places = [8, 17, 2, 0]
given = sys.argv[2].split()
out = ['%s N(%d,%d)' % (n, t.field_info(n)[1], t.field_info(n)[2]) for n in t.field_names]
for k, r in enumerate(t):
    for i, v in enumerate(r):
        want = Decimal(format(float(given[4 * k + i]), '.15g')).quantize(Decimal(1).scaleb(-places[i]), rounding=ROUND_HALF_UP)
        got = None if v is None else Decimal(repr(v))
        if got is None or got != want:
            out.append('%s %s for %s' % (t.field_names[i], got, want))
with open(sys.argv[3], 'w') as f:
    f.write('\n'.join(out))
)", path, texts});
  EXPECT_EQ(got, "amount N(20,8)\ntiny N(20,15)\nprice N(11,2)\nwhole N(20,0)\n"
                 "whole None for -12345678901234600000");
}

// Columns at their limits: text cut at 254, numbers at 20 wide, a number
// too wide for its column as asterisks; 120 fields. The file's length is
// the header and the records, so no value ran past its column. The first
// column that cut a figure is left in the job block.
TEST(DbfDriver, ValuesStayInsideTheirColumns) {
  RecordDriverRun run("libkesdbfx.so");
  std::string path = scratchDir("dbflim") + "/limits.dbf";
  run.job.setFile(path);
  std::vector<FakeField> fields = {{"WIDE", 'C', 300}, {"BIG", 'N', 30, 25}, {"NARROW", 'N', 3, 0}, {"NOWIDTH", 'C', 0}};
  for (int i = 0; i < 116; ++i) fields.push_back({"F" + std::to_string(i), 'C', 5});
  ASSERT_EQ(run.begin(fields), 1);
  std::string wide(1000, 'w');
  std::string junk(100000, '9');
  std::vector<const char*> values = {wide.c_str(), junk.c_str(), "-1000", "toolong"};
  for (int i = 0; i < 116; ++i) values.push_back("123456789");
  ASSERT_TRUE(run.record(fields, values));
  values[1] = "1.5";
  values[2] = "not a number";
  ASSERT_TRUE(run.record(fields, values));
  ASSERT_EQ(run.end(), 1);
  EXPECT_EQ(loadU16(run.job.bytes.data() + kRecJobCutColumn), 2);
  std::string f = readFile(path);
  const auto* b = reinterpret_cast<const uint8_t*>(f.data());
  const uint16_t header = loadU16(b + 8), length = loadU16(b + 10);
  EXPECT_EQ(header, 32 + 32 * 120 + 1);
  EXPECT_EQ(length, 1 + 254 + 20 + 4 + 1 + 116 * 5);
  ASSERT_EQ(f.size(), size_t(header) + 2 * length + 1);
  EXPECT_EQ(b[32 + 32 + 16], 20);
  EXPECT_EQ(b[32 + 32 + 17], 15);
  std::string first = f.substr(header, length);
  EXPECT_EQ(first.substr(1, 254), std::string(254, 'w'));
  EXPECT_EQ(first.substr(255, 20), std::string(20, '*'));
  EXPECT_EQ(first.substr(275, 4), "****");
  EXPECT_EQ(first.substr(279, 1), "t");
  EXPECT_EQ(first.substr(280, 5), "12345");
  std::string second = f.substr(header + length, length);
  EXPECT_EQ(second.substr(255, 20), "   1.500000000000000");
  EXPECT_EQ(second.substr(275, 4), "    ");
}

// A table holds at most 255 columns: the fields past them are left out
// and the header stays true, with the widest columns too.
TEST(DbfDriver, FieldsPastTheLimitsAreLeftOut) {
  const struct {
    int fields, width, expectFields;
  } cases[] = {{300, 5, 255}, {300, 254, 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    RecordDriverRun run("libkesdbfx.so");
    std::string path = scratchDir("dbfmany") + "/many.dbf";
    run.job.setFile(path);
    std::vector<FakeField> fields;
    for (int i = 0; i < c.fields; ++i) fields.push_back({"F" + std::to_string(i), 'C', c.width});
    ASSERT_EQ(run.begin(fields), 1);
    std::vector<const char*> values(size_t(c.fields), "v");
    ASSERT_TRUE(run.record(fields, values));
    ASSERT_EQ(run.end(), 1);
    std::string f = readFile(path);
    const auto* b = reinterpret_cast<const uint8_t*>(f.data());
    const size_t header = loadU16(b + 8), length = loadU16(b + 10);
    const size_t kept = (header - 33) / 32;
    EXPECT_EQ(kept, size_t(c.expectFields));
    EXPECT_EQ(length, 1 + kept * size_t(c.width));
    EXPECT_EQ(f.size(), header + length + 1);
  }
}

// The code page of the texts, as python3-dbf reads it back through the
// header's mark, against the rule computed in Python with its codecs:
// the master table's page while it holds every letter, else
// Windows-1252, else the first page, in the order of the marks, that holds the letters written so far
// with the new one; a letter no such page holds is "?" and counted. The
// records stream: a page that gives way rewrites what was written (here
// 2,000 records, and memos).
TEST(DbfDriver, TextsGoInTheFirstCodePageThatHoldsTheirLetters) {
  const std::string kCheck = std::string(kDbfCodePagesPy) + R"py(
import sys, json
path, table, rows_file, replaced = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
rows = json.load(open(rows_file, encoding='utf-8'))
page = streamed_page(dbf_page_order(table if table != '-' else None), [v for row in rows for v in row])
want = [[''.join(c if holds(page, [c]) else '?' for c in v) for v in row] for row in rows]
count = sum(v.count('?') for row in want for v in row) - sum(v.count('?') for row in rows for v in row)
t = dbf.Table(path); t.open()
got = [[v.rstrip() if isinstance(v, str) else v for v in r] for r in t]
problems = []
if t.codepage.name != page: problems.append('page %s, not %s' % (t.codepage.name, page))
if got != want: problems.append('%r' % [r for r, w in zip(got, want) if r != w][:3])
if count != replaced: problems.append('%d replaced, not %d' % (replaced, count))
open(sys.argv[5], 'w').write('; '.join(problems) or 'ok')
)py";
  struct Case {
    const char* name;
    uint16_t tablePage;
    const char* pythonPage;  // the table's page as Python names it
    std::vector<FakeField> fields;
    std::vector<std::vector<std::string>> rows;  // UTF-8
    int repeat;  // the first row is written this many times
  };
  const Case cases[] = {
      {"polish_table", 1250, "cp1250", {{"NAME", 'C', 20}, {"CITY", 'C', 8}},
       {{"Zażółć gęślą jaźń", "Łódź"}, {"Przedsiębiorstwo", "Kraków"}}, 1},
      {"no_table", 0, nullptr, {{"NAME", 'C', 20}, {"CITY", 'C', 8}}, {{"Zażółć gęślą jaźń", "Łódź"}}, 1},
      {"plain_letters", 0, nullptr, {{"NAME", 'C', 20}}, {{"Müller"}, {"Ærø Ñandú"}}, 1},
      // Records written in the table's page, then a letter it lacks.
      {"moved", 1252, "cp1252", {{"NAME", 'C', 20}, {"NOTE", 'M', 10}},
       {{"Émile Müller", "Éva Günther"}, {"Łódź", "Żółw"}}, 2000},
      {"two_bytes", 0, nullptr, {{"CITY", 'C', 5}}, {{"Osaka"}, {"東京都庁舎"}}, 1},
      {"nowhere", 1250, "cp1250", {{"NAME", 'C', 20}}, {{"Łódź \xF0\x9F\x98\x80 ok"}, {"Москва"}}, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    RecordDriverRun run("libkesdbfx.so");
    ASSERT_TRUE(run.loaded());
    const std::string dir = scratchDir("dbfpages");
    const std::string path = dir + "/" + k.name + ".dbf";
    run.job.setFile(path);
    storeU16(run.job.bytes.data() + kRecJobTablePage, k.tablePage);
    std::vector<FakeField> fields = k.fields;
    ASSERT_EQ(run.begin(fields), 1);
    std::string rowsJson = "[";
    auto write = [&](const std::vector<std::string>& row) {
      std::vector<std::string> engine;
      for (const std::string& v : row) engine.push_back(utf8ToCp1252(v));
      std::vector<const char*> values;
      for (const std::string& v : engine) values.push_back(v.c_str());
      ASSERT_TRUE(run.record(fields, values));
      rowsJson += std::string(rowsJson.size() > 1 ? "," : "") + "[";
      for (size_t i = 0; i < row.size(); ++i) rowsJson += (i ? ",\"" : "\"") + row[i] + "\"";
      rowsJson += "]";
    };
    for (int i = 0; i < k.repeat; ++i) write(k.rows[0]);
    for (size_t r = 1; r < k.rows.size(); ++r) write(k.rows[r]);
    rowsJson += "]";
    ASSERT_EQ(run.end(), 1) << run.job.status() << " " << run.job.fileText();
    writeFile(dir + "/" + k.name + ".json", rowsJson);
    const uint32_t replaced = loadU32(run.job.bytes.data() + kRecJobReplaced);
    EXPECT_EQ(readerOutput("/usr/bin/python3", {"-c", kCheck, path, k.pythonPage ? k.pythonPage : "-",
                                               dir + "/" + k.name + ".json", std::to_string(replaced)}),
              "ok");
    // No temporary of a rewrite is left.
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
  }
}

TEST(DbfDriver, FailuresLeaveTheirStatus) {
  {
    RecordDriverRun run("libkesdbfx.so");
    run.job.setFile(scratchDir("dbffail") + "/x.dbf");
    std::vector<FakeField> none = {{"A", 'C', 4, 0, 0, false}};
    EXPECT_EQ(run.begin(none), 0);
    EXPECT_EQ(run.job.status(), kRecNoField);
  }
  {
    RecordDriverRun run("libkesdbfx.so");
    run.job.setFile(scratchDir("dbffail") + "/missing/x.dbf");
    auto fields = everyType();
    EXPECT_EQ(run.begin(fields), 0);
    EXPECT_EQ(run.job.status(), kRecCannotCreate);
    EXPECT_EQ(run.job.fileText(), "No such file or directory");
    EXPECT_EQ(run.end(), 0);
  }
  {
    // A disk that takes 1,000 bytes: the records past them fail.
    RecordDriverRun run("libkesdbfx.so");
    run.job.setFile(scratchDir("dbffail") + "/full.dbf");
    std::vector<FakeField> fields = {{"A", 'C', 200}};
    FileSizeLimit disk(1000);
    ASSERT_EQ(run.begin(fields), 1);
    std::string v(200, 'v');
    for (int i = 0; i < 400; ++i) run.record(fields, {v.c_str()});
    EXPECT_EQ(run.end(), 0);
    EXPECT_EQ(run.job.status(), kRecCannotWrite);
    EXPECT_EQ(run.job.fileText(), "File too large");
  }
  {
    // The folder gone when a letter moves the file to another code page:
    // the rewrite cannot be made, and the export fails with the reason.
    RecordDriverRun run("libkesdbfx.so");
    const std::string folder = scratchDir("dbffail") + "/gone";
    std::filesystem::create_directories(folder);
    run.job.setFile(folder + "/moved.dbf");
    std::vector<FakeField> fields = {{"A", 'C', 10}};
    ASSERT_EQ(run.begin(fields), 1);
    ASSERT_TRUE(run.record(fields, {"plain"}));
    std::filesystem::remove_all(folder);
    const std::string polish = utf8ToCp1252("Łódź");
    ASSERT_TRUE(run.record(fields, {polish.c_str()}));
    EXPECT_EQ(run.end(), 0);
    EXPECT_EQ(run.job.status(), kRecCannotWrite);
    EXPECT_EQ(run.job.fileText(), "No such file or directory");
  }
}

}  // namespace
