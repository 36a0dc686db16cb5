// Key indexes of linked tables: keys of real key expressions over a real
// table, walked by our reader and by Perl's XBase::Index; expressions that
// cannot make a key; a damaged table keeping the old index; the outside
// builder's job protocol with test scripts in its place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "data/xbase/link_key_index.h"
#include "platform/tempfiles.h"
#include "samples/writers/dbf_writer.h"
#include "tests/data/files/ndx_walk.h"
#include "tests/support/testsupport.h"

namespace kes::test {
namespace {

// The table's records and the expected keys are both made from these rows, so the expected keys do
// not depend on reading the table back.
struct LinkKeyCustomer {
  std::string name;
  int custno;
  int year, month, day;  // year 0: no date
  double credit;
};

// Names in mixed case with repeats, numbers out of order, an empty date.
std::vector<LinkKeyCustomer> linkKeyCustomers(int n) {
  // As 5 and 7 share no factor, the names cycle through all seven. "ADAMS" and "adams" become
  // equal keys under UPPER but stay apart without it.
  static const char* const names[] = {"smith", "Jones", "ADAMS", "baker", "O'Hara", "adams", "Zed"};
  std::vector<LinkKeyCustomer> out;
  // The rows are the same on each run. Row 1 is "adams", number 919, credit 31 / 4 - 20 = -12.25.
  // Customer numbers repeat only from row 1001 on, so the 1,500 row table has duplicate numeric
  // keys. Credits are whole quarters, exact both in two decimals and as a double, and some are
  // negative. Days stop at 28, so each month has them.
  for (int i = 1; i <= n; ++i)
    out.push_back({names[(i * 5) % 7], (i * 7919) % 1000, i % 9 == 0 ? 0 : 1990 + i % 20, 1 + i % 12,
                   1 + i % 28, double((i * 31) % 500) / 4.0 - 20.0});
  return out;
}

// The order and widths must match the record text put together in linkKeyTable. NOTES and ACTIVE
// are there for the expressions that must be refused, LONGNAME for long keys and, joined with
// NAME, for one that is too long.
const ixw::DbfLayout kLinkKeyLayout{0x83,
                                    {{"NAME", 'C', 12},
                                     {"CUSTNO", 'N', 6},
                                     {"BORN", 'D', 8},
                                     {"CREDIT", 'N', 10, 2},
                                     {"NOTES", 'M', 10},
                                     {"ACTIVE", 'L', 1},
                                     {"LONGNAME", 'C', 95}}};

// Each record opens with a blank, the DBF mark of a record that is not deleted; without it every
// field would shift by one byte. Year 0 is written as eight blanks, an empty date.
std::string linkKeyTable(const std::string& dir, const std::vector<LinkKeyCustomer>& rows) {
  std::vector<std::string> records;
  for (const LinkKeyCustomer& c : rows)
    records.push_back(" " + ixw::charValue(c.name, 12) + ixw::numberValue(c.custno, 6, 0) +
                      (c.year ? ixw::dateValue(c.year, c.month, c.day) : std::string(8, ' ')) +
                      ixw::numberValue(c.credit, 10, 2) + ixw::memoValue(0) + ixw::logicalValue(true) +
                      ixw::charValue(c.name, 95));
  const std::string path = dir + "/customer.dbf";
  writeFile(path, ixw::dbfFile(kLinkKeyLayout, records));
  return path;
}

// The Julian day of a calendar date.
double linkKeyJulian(int y, int m, int d) {
  // The year is counted from March, so a leap day falls at its end; January and February go to the
  // year before. For 1 March 2000, a = 0, yy = 6800 and mm = 0, giving 1 + 0 + 2482000 + 1700 - 68
  // + 17 - 32045 = 2451605.
  const int a = (14 - m) / 12, yy = y + 4800 - a, mm = m + 12 * a - 3;
  return double(d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045);
}

// Just one of the two functions is set, and numeric says which: linkKeyExpected calls it without
// testing for null.
struct LinkKeyCase {
  const char* expression;
  bool numeric;
  int keyLength;
  // The key of a row, as dBASE makes it.
  std::string (*text)(const LinkKeyCustomer&);
  double (*number)(const LinkKeyCustomer&);
};

// Padding comes first, as keys have the full field width. The cast keeps bytes above 127 from
// reaching toupper as negative values, which is undefined.
std::string upperName(const std::string& s, size_t width) {
  std::string out = s;
  out.resize(width, ' ');
  for (char& ch : out) ch = char(std::toupper(uint8_t(ch)));
  return out;
}

// The lengths follow from the fields: 12 + 6 = 18 for the first, 3 + 12 = 15 for the second, and 8
// for a numeric or date key. An empty date is keyed as 0, so those rows sort ahead of all real
// dates.
const LinkKeyCase kLinkKeyCases[] = {
    {"UPPER(NAME)+STR(CUSTNO,6)", false, 18,
     [](const LinkKeyCustomer& c) {
       char n[8];
       std::snprintf(n, sizeof n, "%6d", c.custno);
       return upperName(c.name, 12) + n;
     },
     nullptr},
    {"SUBSTR(NAME,2,3)+NAME", false, 15,
     [](const LinkKeyCustomer& c) {
       // SUBSTR counts from 1 and substr from 0. "smith" gives "mit" followed by the name padded
       // to 12.
       std::string padded = c.name;
       padded.resize(12, ' ');
       return padded.substr(1, 3) + padded;
     },
     nullptr},
    {"CUSTNO", true, 8, nullptr, [](const LinkKeyCustomer& c) { return double(c.custno); }},
    {"CREDIT", true, 8, nullptr, [](const LinkKeyCustomer& c) { return c.credit; }},
    {"BORN", true, 8, nullptr,
     [](const LinkKeyCustomer& c) { return c.year ? linkKeyJulian(c.year, c.month, c.day) : 0.0; }},
    // Keys of 95 bytes: five to a page, so 1,500 rows make a deep tree.
    {"UPPER(LONGNAME)", false, 95, [](const LinkKeyCustomer& c) { return upperName(c.name, 95); }, nullptr},
};

std::vector<NdxWalkEntry> linkKeyExpected(const LinkKeyCase& k, const std::vector<LinkKeyCustomer>& rows) {
  std::vector<NdxWalkEntry> out;
  for (size_t i = 0; i < rows.size(); ++i) {
    NdxWalkEntry e;
    // Record numbers in an index start at 1.
    e.record = uint32_t(i + 1);
    if (k.numeric) e.number = k.number(rows[i]);
    else e.text = k.text(rows[i]);
    out.push_back(e);
  }
  // The stable sort leaves rows with equal keys in record order, so the index too must keep
  // duplicates in that order.
  std::stable_sort(out.begin(), out.end(), [&](const NdxWalkEntry& a, const NdxWalkEntry& b) {
    return k.numeric ? a.number < b.number : a.text < b.text;
  });
  return out;
}

TEST(LinkKeyIndex, KeysOfRealExpressionsReadAlikeByBothReaders) {
  const bool perl = perlAvailable();
  if (!perl) std::fprintf(stderr, "Perl's XBase::Index is missing: our reader alone checks the files\n");
  // No rows gives an index without entries, 40 a small one, and 1,500 the deep tree of the 95 byte
  // keys.
  for (int rows : {0, 40, 1500}) {
    const std::string dir = scratchDir("linkkey");
    const std::vector<LinkKeyCustomer> customers = linkKeyCustomers(rows);
    const std::string table = linkKeyTable(dir, customers);
    for (const LinkKeyCase& k : kLinkKeyCases) {
      SCOPED_TRACE(std::string(k.expression) + " over " + std::to_string(rows) + " rows");
      LinkKeyTable source;
      ASSERT_EQ(source.Open(table, k.expression), 0);
      EXPECT_EQ(source.keyLength(), k.keyLength);
      EXPECT_EQ(source.numeric(), k.numeric);
      source.Close();

      const std::string index = dir + "/customer.kesx";
      // Creating makes a valid index with no entries, whatever the table holds; the build below
      // then fills the same path.
      ASSERT_EQ(CreateLinkKeyIndex(table, k.expression, index), 0);
      EXPECT_TRUE(walkOurs(index).empty());
      uint32_t calls = 0, lastCount = 0;
      // The callback gets the record's number and the table's count, and returning false lets the
      // build go on. It must come once per record, in order from 1, and not at all for an empty
      // table, which is why lastCount is checked only when there are rows.
      ASSERT_EQ(BuildLinkKeyIndex(table, k.expression, index,
                                  [&](uint32_t n, uint32_t count) {
                                    EXPECT_EQ(n, ++calls);
                                    lastCount = count;
                                    return false;
                                  }),
                0);
      EXPECT_EQ(calls, uint32_t(rows));
      if (rows) EXPECT_EQ(lastCount, uint32_t(rows));

      const std::vector<NdxWalkEntry> want = linkKeyExpected(k, customers);
      const std::vector<NdxWalkEntry> ours = walkOurs(index);
      // The counts must agree before the loop, which indexes both lists by the same position.
      ASSERT_EQ(ours.size(), want.size());
      for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(ours[i].record, want[i].record) << i;
        if (k.numeric) EXPECT_DOUBLE_EQ(ours[i].number, want[i].number) << i;
        else EXPECT_EQ(ours[i].text, want[i].text) << i;
      }
      if (perl) {
        // Perl's reader knows an index by its extension.
        const std::string copy = dir + "/customer.ndx";
        writeFile(copy, readFile(index));
        const std::vector<std::string> theirs = walkPerl(copy, k.numeric);
        ASSERT_EQ(theirs.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(theirs[i], perlLine(want[i], k.numeric)) << i;
      }
    }
  }
}

TEST(LinkKeyIndex, ExpressionsThatMakeNoKeyLeaveTheIndexAlone) {
  const std::string dir = scratchDir("linkkeybad");
  const std::string table = linkKeyTable(dir, linkKeyCustomers(5));
  const std::string index = dir + "/customer.kesx";
  // A good index has to be in place first, so that each refused expression can be shown to leave
  // its bytes as they were.
  ASSERT_EQ(BuildLinkKeyIndex(table, "CUSTNO", index), 0);
  const std::string before = readFile(index);
  struct {
    const char* expression;
    const char* why;
  } const cases[] = {
      {"", "empty"},
      {"NAME+", "does not compile"},
      {"NOSUCH", "no such field"},
      {"NOTES", "a memo is no field of a key"},
      {"ACTIVE", "a logical cannot be keyed"},
      {"LONGNAME+NAME", "longer than 100"},
      {"ROUND(CREDIT,1)", "not of the classic subset"},
      {"CTOD(NAME)", "not of the classic subset"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.expression) + ": " + c.why);
    LinkKeyTable source;
    // Opening, building and creating must all refuse with the same code. LONGNAME+NAME, for one,
    // would be 95 + 12 = 107 bytes.
    EXPECT_EQ(source.Open(table, c.expression), LinkKeyExpressionFailed);
    EXPECT_EQ(BuildLinkKeyIndex(table, c.expression, index), LinkKeyExpressionFailed);
    EXPECT_EQ(CreateLinkKeyIndex(table, c.expression, index), LinkKeyExpressionFailed);
    EXPECT_EQ(readFile(index), before);
  }
  // A missing table has a code of its own, told apart from a bad expression, and it leaves the old
  // index too.
  EXPECT_EQ(BuildLinkKeyIndex(dir + "/missing.dbf", "CUSTNO", index), LinkKeyTableFailed);
  EXPECT_EQ(readFile(index), before);
}

TEST(LinkKeyIndex, ATableCutShortOrCancelledKeepsTheOldIndexAndNoFileBehind) {
  const std::string dir = scratchDir("linkkeycut");
  const std::string table = linkKeyTable(dir, linkKeyCustomers(6));
  const std::string index = dir + "/customer.kesx";
  ASSERT_EQ(BuildLinkKeyIndex(table, "UPPER(NAME)", index), 0);
  const std::string before = readFile(index);

  // Cancelled at the third record.
  EXPECT_EQ(BuildLinkKeyIndex(table, "UPPER(NAME)", index, [](uint32_t n, uint32_t) { return n == 3; }),
            NdxCancelled);
  EXPECT_EQ(readFile(index), before);

  // The header comes to count records the file does not hold while the
  // index is built (the count is read again before each record), or
  // before the build.
  std::string bytes = readFile(table);
  std::string longer = bytes;
  // Byte 4 is the low byte of the DBF header's record count: the header now claims 9 records where
  // the file holds 6.
  longer[4] = 9;
  // The callback swaps in the longer header at the third record, with the build already under way.
  // Only failure is asked for here, not a particular code.
  EXPECT_NE(BuildLinkKeyIndex(table, "UPPER(NAME)", index,
                              [&](uint32_t n, uint32_t) {
                                if (n == 3) writeFile(table, longer);
                                return false;
                              }),
            0);
  EXPECT_EQ(readFile(index), before);
  // The table on disk still has the false count, written by the callback above, so this build
  // meets it from the start.
  EXPECT_EQ(BuildLinkKeyIndex(table, "UPPER(NAME)", index), LinkKeyTableFailed);
  EXPECT_EQ(readFile(index), before);
  // The folder is listed in full to show that the failed and cancelled builds left no half-written
  // file. Sorting is needed as directory order is not fixed.
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"customer.dbf", "customer.kesx"}));
}

// The builder appends its answer to the job, whose last line, the expression, has no line end. An
// answer of 0 after expression x therefore reads "x0" and a line end, and the digit before that
// final CR LF is the result. No digit there, a bare LF, or anything after the line end gives -1.
TEST(IndexBuilderJob, OnlyAFinalZeroAndLineEndIsSuccess) {
  struct {
    std::string contents;
    int result;
  } const cases[] = {
      {"t\r\ni\r\nx0\r\n", 0}, {"0\r\n", 0},  {"1\r\n", 1}, {"t\r\ni\r\nx7\r\n", 7},
      {"0", -1},               {"0\n", -1},   {"", -1},     {"\r\n", -1},
      {"x\r\n", -1},           {"0\r\n ", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(IndexBuilderJobResult(c.contents), c.result) << c.contents;
}

// A builder script in a folder of its own: it keeps a copy of the job
// file, its path and its folder, then does what the case says to the job.
std::string builderFolder(const std::string& action) {
  // The job's path arrives as the script's first argument. The copy is taken before the action
  // runs, since some actions change or delete the job. The path is saved without a line end, so
  // tests can use it as it is.
  const std::string dir = scratchDir("quellix");
  const std::string script = dir + "/" + std::string(kIndexBuilderProgram);
  writeFile(script, "#!/bin/sh\n"
                    "d=\"$(dirname \"$0\")\"\n"
                    "cp \"$1\" \"$d/job.seen\"\n"
                    "printf '%s' \"$1\" > \"$d/job.path\"\n"
                    "pwd > \"$d/cwd\"\n" +
                        action + "\n");
  // The script has to be executable, or it could not be started as a program.
  chmod(script.c_str(), 0755);
  return dir;
}

// The job file alone carries the answer: "exit 0" ends well but adds nothing to the job, so it
// counts as a failure, as do an emptied and a deleted job.
TEST(IndexBuilderJob, TheScriptsAnswerDecidesTheIndexName) {
  struct {
    const char* action;
    bool built;
  } const cases[] = {
      {"printf '0\\r\\n' >> \"$1\"", true},
      {"printf '1\\r\\n' >> \"$1\"", false},
      {"printf '0' >> \"$1\"", false},
      {": > \"$1\"", false},
      {"rm -f \"$1\"", false},
      {"exit 0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    const std::string dir = builderFolder(c.action);
    std::string name = dir + "/out/CUST.kesx";
    // The name is both input and output. The builder is told to write CUST.idx, and the caller's
    // name changes to that only on success; otherwise it stays CUST.kesx.
    EXPECT_EQ(BuildLinkIndexOutside(dir, name, "/data/customer.dbf", "UPPER(NAME)+STR(CUSTNO,6)"), c.built);
    EXPECT_EQ(name, dir + (c.built ? "/out/CUST.idx" : "/out/CUST.kesx"));
    // The three lines, the last with no line end, in a job file of the
    // private temporary folder that is gone afterwards.
    EXPECT_EQ(readFile(dir + "/job.seen"), "/data/customer.dbf\r\n" + dir + "/out/CUST.idx\r\nUPPER(NAME)+STR(CUSTNO,6)");
    const std::string job = readFile(dir + "/job.path");
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(job.rfind(privateTempFolder() + "qlx", 0), 0u) << job;
    EXPECT_NE(access(job.c_str(), F_OK), 0);
    // The builder must run with its own folder as the current one.
    EXPECT_EQ(readFile(dir + "/cwd"), dir + "\n");
  }
}

TEST(IndexBuilderJob, OnlyTheProgramsFolderIsSearched) {
  // A builder planted on the search path and in the current folder is
  // never run: the program's folder has none.
  const std::string planted = builderFolder("touch \"$d/ran\"; printf '0\\r\\n' >> \"$1\"");
  const std::string empty = scratchDir("noquellix");
  // Copied before setenv, which may invalidate the pointer getenv returned.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (planted + ":" + path).c_str(), 1);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(planted.c_str()), 0);
  std::string name = empty + "/CUST.kesx";
  // The result is kept and checked only after the current folder and PATH are restored, as the
  // process shares both with the tests that follow.
  const bool built = BuildLinkIndexOutside(empty, name, "customer.dbf", "NAME");
  ASSERT_EQ(chdir(cwd), 0);
  setenv("PATH", path.c_str(), 1);
  EXPECT_FALSE(built);
  EXPECT_EQ(name, empty + "/CUST.kesx");
  // The planted script would have made this file. It tells a builder that never ran from one that
  // ran and was ignored.
  EXPECT_NE(access((planted + "/ran").c_str(), F_OK), 0);
}

TEST(IndexBuilderJob, CancelEndsASleepingBuilder) {
  // The builder's own child is ended with it. The child sleeps longer
  // than the bound of a hang, so a cancel that waited for it fails.
  const std::string longSleep = "sleep " + std::to_string(std::chrono::seconds(2 * kHangBound).count());
  // The script puts the sleep in the background, notes its process number and waits. The success
  // answer comes after the wait, so a builder that is cut off cannot have given it.
  const std::string dir = builderFolder(longSleep + " & echo $! > \"$d/sleeper.pid\"; wait; printf '0\\r\\n' >> \"$1\"");
  std::string name = dir + "/CUST.kesx";
  int polls = 0;
  const auto start = std::chrono::steady_clock::now();
  // Cancelled once the builder has started its child and named it.
  auto started = [&dir] { return readFile(dir + "/sleeper.pid").find('\n') != std::string::npos; };
  // The cancel needs both at least five polls and a sleeper.pid with its line end, which shows
  // that the number was written in full. Cancelling sooner could leave no child to check for.
  EXPECT_FALSE(BuildLinkIndexOutside(dir, name, "customer.dbf", "NAME", [&] { return ++polls >= 5 && started(); }));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, kHangBound) << "the cancel waited for the child";
  EXPECT_GE(polls, 5);
  EXPECT_EQ(name, dir + "/CUST.kesx");
  EXPECT_NE(access(readFile(dir + "/job.path").c_str(), F_OK), 0);
  const std::string sleeper = readFile(dir + "/sleeper.pid");
  // An empty text would turn into process number 0, and the check below would then look at the
  // wrong entry.
  ASSERT_FALSE(sleeper.empty());
  const pid_t pid = pid_t(std::atoi(sleeper.c_str()));
  // The child is gone when its /proc entry is, or when its state is Z, ended but not yet collected
  // by a parent. The state stands two characters past the last closing parenthesis; searching from
  // the end is needed because the program name inside the parentheses may hold one itself.
  auto gone = [pid] {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return stat.empty() || (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z');
  };
  // The child may take a moment to disappear after the cancel returns, so this polls instead of
  // looking once.
  EXPECT_TRUE(waitUntil(gone)) << "the builder's child still runs";
}

}  // namespace
}  // namespace kes::test
