// The text data driver, driven through its ordinals: the four delimiter
// kinds byte for byte, quoting that keeps records whole for Python's csv
// reader, the DOS character set, long memos and wide records, and its
// failures.
#include <gtest/gtest.h>

#include "tests/drivers/record_driver_fixture.h"
#include "tests/support/file_size_limit.h"

using namespace kes;
using namespace kes::test;

namespace {

std::vector<FakeField> threeFields() {
  return {{"NAME", 'C', 8}, {"AMOUNT", 'N', 7, 2}, {"DUE", 'D', 10}};
}

struct KindCase {
  const char* what;
  int kind;
  const char* separator;
  bool names, quote, dos;
  const char* expect;
};

TEST(CsvDriver, KindsByteForByte) {
  const KindCase cases[] = {
      {"comma", 1, "", true, false, false,
       "NAME,AMOUNT,DUE\r\nM\xFCller,12.50,12/31/2026\r\n\"a,b\",-3.00,\r\n"},
      {"comma quoted", 1, "", false, true, false,
       "\"M\xFCller\",12.50,12/31/2026\r\n\"a,b\",-3.00,\r\n"},
      {"tab", 2, "ignored", true, false, false,
       "NAME\tAMOUNT\tDUE\r\nM\xFCller\t12.50\t12/31/2026\r\na,b\t-3.00\t\r\n"},
      {"fixed", 3, ",", true, true, false,
       "NAME    AMOUNT DUE       \r\nM\xFCller    12.5012/31/2026\r\na,b       -3.00          \r\n"},
      {"separator text", 4, ";;", false, false, false,
       "M\xFCller;;12.50;;12/31/2026\r\na,b;;-3.00;;\r\n"},
      {"empty separator text", 4, "", false, false, false,
       "M\xFCller,12.50,12/31/2026\r\n\"a,b\",-3.00,\r\n"},
      {"kind out of range", 9, "|", false, false, false,
       "M\xFCller,12.50,12/31/2026\r\n\"a,b\",-3.00,\r\n"},
      {"DOS", 1, "", false, false, true, "M\x81ller,12.50,12/31/2026\r\n\"a,b\",-3.00,\r\n"},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.what);
    RecordDriverRun run("libkescsvx.so");
    ASSERT_TRUE(run.loaded());
    std::string path = scratchDir("csv") + "/out.csv";
    run.job.setFile(path);
    run.job.setText(c.kind, c.separator, c.names, c.quote, c.dos);
    auto fields = threeFields();
    ASSERT_EQ(run.begin(fields), 1);
    ASSERT_TRUE(run.record(fields, {"M\xFCller", "12.50", "12/31/2026"}));
    ASSERT_TRUE(run.record(fields, {"a,b", "-3.00", nullptr}));
    ASSERT_EQ(run.end(), 1);
    EXPECT_EQ(readFile(path), c.expect);
  }
}

// Values holding separators, quotes and line breaks, a 12,000-character
// memo, 120 fields: Python's csv reader gets every record back whole.
TEST(CsvDriver, PythonReadsEveryValueBack) {
  const struct {
    int kind;
    const char* separator;
    bool quote;
  } kinds[] = {{1, ",", false}, {1, ",", true}, {2, "\t", false}, {2, "\t", true}, {4, ";", false}, {4, ";", true}};
  for (const auto& k : kinds) {
    const bool quote = k.quote;
    SCOPED_TRACE(std::string(k.separator) + (quote ? " quoted" : " plain"));
    RecordDriverRun run("libkescsvx.so");
    std::string path = scratchDir("csvpy") + "/out.csv";
    run.job.setFile(path);
    run.job.setText(k.kind, k.separator, true, quote, false);
    std::vector<FakeField> fields;
    for (int i = 0; i < 120; ++i) fields.push_back({"F" + std::to_string(i), i % 3 == 0 ? uint8_t('N') : uint8_t('C'), 12});
    fields[5].type = 'M';
    std::string memo;
    for (int i = 0; i < 12000; ++i) memo += "ab \"c\",\r\n"[i % 9];
    std::vector<std::vector<std::string>> rows;
    ASSERT_EQ(run.begin(fields), 1);
    for (int r = 0; r < 3; ++r) {
      std::vector<std::string> texts;
      for (int i = 0; i < 120; ++i) texts.push_back(std::to_string(r * 1000 + i));
      texts[1] = "say \"hi\", M\xFCller;\tx";
      texts[2] = "line one\nline two";
      texts[5] = memo;
      texts[7] = "";
      std::vector<const char*> values;
      for (auto& t : texts) values.push_back(t.c_str());
      ASSERT_TRUE(run.record(fields, values));
      rows.push_back(texts);
    }
    ASSERT_EQ(run.end(), 1);
    std::string got = readerOutput("/usr/bin/python3", {"-c", R"(
import csv, sys
rows = list(csv.reader(open(sys.argv[1], newline='', encoding='cp1252'), delimiter=sys.argv[2]))
with open(sys.argv[3], 'w', encoding='cp1252', newline='') as out:
    for row in rows:
        out.write(str(len(row)) + '\x01' + '\x02'.join(row) + '\x03')
)", path, k.separator});
    std::string expect;
    std::vector<std::string> names;
    for (auto& f : fields) names.push_back(f.name);
    rows.insert(rows.begin(), names);
    for (auto& row : rows) {
      expect += std::to_string(row.size()) + '\x01';
      for (size_t i = 0; i < row.size(); ++i) expect += (i ? "\x02" : "") + row[i];
      expect += '\x03';
    }
    EXPECT_EQ(got, expect);
  }
}

// Fixed width never overruns a column: texts are cut, a number too wide
// becomes asterisks (a cut number would be another number), line breaks
// become blanks: every line has the same length.
TEST(CsvDriver, FixedWidthKeepsTheColumns) {
  RecordDriverRun run("libkescsvx.so");
  std::string path = scratchDir("sdf") + "/out.sdf";
  run.job.setFile(path);
  run.job.setText(3, "", false, false, false);
  std::vector<FakeField> fields = {{"A", 'C', 4}, {"B", 'N', 3}, {"C", 'M', 6}, {"D", 'C', 0}};
  ASSERT_EQ(run.begin(fields), 1);
  std::string longMemo(12000, 'm');
  ASSERT_TRUE(run.record(fields, {"abcdefgh", "12345", "a\r\nb", "x"}));
  ASSERT_TRUE(run.record(fields, {"", "7", longMemo.c_str(), ""}));
  ASSERT_EQ(run.end(), 1);
  EXPECT_EQ(readFile(path), "abcd***a  b  \r\n      7mmmmmm\r\n");
}

TEST(CsvDriver, FailuresLeaveTheirStatus) {
  {
    RecordDriverRun run("libkescsvx.so");
    run.job.setFile(scratchDir("csvfail") + "/x.csv");
    run.job.setText(1, "", false, false, false);
    std::vector<FakeField> none = {{"A", 'C', 4, 0, 0, false}};
    EXPECT_EQ(run.begin(none), 0);
    EXPECT_EQ(run.job.status(), kRecNoField);
  }
  {
    RecordDriverRun run("libkescsvx.so");
    run.job.setFile(scratchDir("csvfail") + "/missing/x.csv");
    run.job.setText(1, "", false, false, false);
    auto fields = threeFields();
    EXPECT_EQ(run.begin(fields), 0);
    EXPECT_EQ(run.job.status(), kRecCannotCreate);
    EXPECT_EQ(run.job.fileText(), "No such file or directory");
    EXPECT_EQ(run.end(), 0);  // nothing open: nothing to close
  }
  {
    // A disk that takes 1,000 bytes: the record past them fails.
    RecordDriverRun run("libkescsvx.so");
    run.job.setFile(scratchDir("csvfail") + "/full.csv");
    run.job.setText(1, "", false, false, false);
    auto fields = threeFields();
    FileSizeLimit disk(1000);
    ASSERT_EQ(run.begin(fields), 1);
    std::string big(70000, 'x');
    run.record(fields, {big.c_str(), "1", "2"});
    EXPECT_EQ(run.end(), 0);
    EXPECT_EQ(run.job.status(), kRecCannotWrite);
    EXPECT_EQ(run.job.fileText(), "File too large");
  }
}

// Fields the program hands over that were not exported at begin are
// passed over; a record whose fields restart begins a new line even
// without the record mark.
TEST(CsvDriver, RecordsFollowTheColumns) {
  RecordDriverRun run("libkescsvx.so");
  std::string path = scratchDir("csvcols") + "/out.csv";
  run.job.setFile(path);
  run.job.setText(1, "", false, false, false);
  std::vector<FakeField> fields = {{"A", 'C', 4}, {"B", 'C', 4, 0, 0, false}, {"C", 'C', 4}};
  ASSERT_EQ(run.begin(fields), 1);
  FakeField stranger{"Z", 'C', 4};
  EXPECT_EQ(run.put(fields[0], "1"), 1);
  EXPECT_EQ(run.put(stranger, "?"), 1);
  EXPECT_EQ(run.put(fields[2], "3"), 1);
  EXPECT_EQ(run.put(fields[2], "6"), 1);
  ASSERT_EQ(run.end(), 1);
  EXPECT_EQ(readFile(path), "1,3\r\n,6\r\n");
}

}  // namespace

namespace {

// An export that wrote no record still makes a valid file, and says so
// with status 11 for the export commands.
TEST(RecordDrivers, NothingWrittenIsMarked) {
  for (const char* library : {"libkescsvx.so", "libkesdbfx.so", "libkeswksx.so"}) {
    SCOPED_TRACE(library);
    RecordDriverRun run(library);
    run.job.setFile(scratchDir("none") + "/empty.out");
    run.job.setText(1, "", true, false, false);
    std::vector<FakeField> fields = {{"A", 'C', 4}};
    ASSERT_EQ(run.begin(fields), 1);
    EXPECT_EQ(run.end(), 1);
    EXPECT_EQ(run.job.status(), kRecNothingWritten);
  }
  RecordDriverRun run("libkescsvx.so");
  run.job.setFile(scratchDir("none") + "/one.csv");
  run.job.setText(1, "", false, false, false);
  std::vector<FakeField> fields = {{"A", 'C', 4}};
  ASSERT_EQ(run.begin(fields), 1);
  ASSERT_TRUE(run.record(fields, {"x"}));
  EXPECT_EQ(run.end(), 1);
  EXPECT_EQ(run.job.status(), 0);
}

}  // namespace
