// The demo's reports damaged as a pass of damaged input found them, each
// printed unattended by its program: the program ends by itself within
// the test's bound, with 0 and its PDF, or with the code and message of a
// report it cannot open; never by a signal or a sanitizer's report.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/document/report_contents.h"
#include "tests/samples/demo_home.h"
#include "tests/support/program_run.h"
#include "tests/support/testsupport.h"

namespace kes::test {
namespace {

std::string wordBytes(int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[size_t(i)] = char((uint32_t(v) >> (8 * i)) & 0xFF);
  return s;
}

// The first record of a type.
Record* firstRecordOf(std::vector<Record>& records, unsigned type) {
  for (Record& r : records)
    if (r.type == type) return &r;
  return nullptr;
}

struct Damage {
  const char* what;
  const char* report;  // of the demo, without its extension
  // Damages the records (the end record last); false when the report
  // lacks what is damaged.
  std::function<bool(std::vector<Record>&, const std::string& dir)> damage;
  int code;             // the program's exit code
  const char* message;  // a line it shows, or nothing
};

// Sets bytes (offset, value) of the first record of a type.
auto setBytes(unsigned type, std::vector<std::pair<size_t, char>> bytes) {
  return [=](std::vector<Record>& r, const std::string&) {
    Record* found = firstRecordOf(r, type);
    for (const auto& [at, value] : bytes) {
      if (!found || found->data.size() <= at) return false;
      found->data[at] = value;
    }
    return true;
  };
}

const Damage kDamages[] = {
    {"a chart's title face beginning with a zero byte", "charts", setBytes(146, {{248, '\0'}}), 0, nullptr},
    {"a calculation's width with its top byte set", "orders", setBytes(124, {{60, 0x40}}), 0, nullptr},
    {"a text's point size with its top byte set", "orders", setBytes(126, {{9, 0x7F}}), 0, nullptr},
    // A field sized in inches is measured with its font's widths.
    {"a measured field's point size with its top byte set", "orders",
     setBytes(122, {{9, 0x7F}, {10, 100}, {41, 0x01}}), 0, nullptr},
    {"a box at the ends of the range", "orders",
     [](std::vector<Record>& r, const std::string&) {
       const std::string box = wordBytes(0x100) + wordBytes(INT32_MAX) + wordBytes(INT32_MIN) + "\x20" + wordBytes(INT32_MAX) +
                               wordBytes(INT32_MAX) + std::string("\x0F\x01\x00\x00\x00\x00\x02", 7);
       r.insert(r.end() - 1, Record{127, box});
       return true;
     },
     0, nullptr},
    {"a picture naming a pipe", "orders",
     [](std::vector<Record>& r, const std::string& dir) {
       const std::string pipe = dir + "/pipe.bmp";
       if (mkfifo(pipe.c_str(), 0600) != 0) return false;
       const std::string picture = wordBytes(0) + wordBytes(0) + "\x10" + wordBytes(40) + wordBytes(40) + wordBytes(0) + wordBytes(0) + wordBytes(4) + wordBytes(2) +
                                   std::string("\x02\x00\x02\x01", 4) + pipe + std::string(1, '\0');
       r.insert(r.end() - 1, Record{128, picture});
       return true;
     },
     0, "Cannot open file"},  // printed without the picture, after saying so
};

class DamagedReports : public ::testing::TestWithParam<const char*> {};

TEST_P(DamagedReports, PrintUnattendedOrSayWhy) {
  const std::string program = GetParam();
  ASSERT_TRUE(fileExists(std::string(KES_DEMO_FOLDER) + "/samples/sample.db")) << "tools/demo has not run";
  const std::string home = demoSettingsHome("damaged_home_" + program, std::string(KES_DEMO_FOLDER) + "/samples");
  for (const Damage& k : kDamages) {
    SCOPED_TRACE(k.what);
    const std::string dir = scratchDir("damaged_" + program);
    std::vector<Record> records = splitRecords(contentsOf(std::string(KES_DEMO_FOLDER) + "/" + program + "/" + k.report + "." + program));
    ASSERT_FALSE(records.empty());
    ASSERT_TRUE(k.damage(records, dir));
    std::string contents;
    for (const Record& r : records) contents += record(r.type, r.data);
    const std::string report = dir + "/" + k.report + "." + program;
    writeContents(report, contents);
    // A run that does not end is stopped after two minutes.
    Command command = buildProgram(program, home, {"/G", report}, dir + "/stdout", dir + "/stderr");
    command.env.insert(command.env.end(),
                       {"QT_QPA_PLATFORM=offscreen", "ODBCSYSINI=" + home, "ODBCINI=" + home + "/odbc.ini"});
    const int code = Running(command).wait(std::chrono::minutes(2));
    const std::string shown = readFile(dir + "/stderr");
    ASSERT_NE(code, -1) << shown;
    EXPECT_EQ(code, k.code) << shown;
    if (k.message) EXPECT_NE(shown.find(program + ": " + k.message), std::string::npos) << shown;
    const std::string pdf = dir + "/" + k.report + ".pdf";
    if (k.code == 0) EXPECT_GT(readFile(pdf).size(), 1000u);
    else EXPECT_FALSE(fileExists(pdf));
    EXPECT_EQ(readFile(dir + "/stdout"), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, DamagedReports, ::testing::Values("kxb", "ksq"));

}  // namespace
}  // namespace kes::test
