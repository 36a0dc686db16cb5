// The demo's charted report over data whose sums overflow: two orders of
// one month, both of one shipping status, hold a total of 1e308 (a REAL
// in the SQLite database, "1E308" in the dBASE table's numeric field), so
// that the month's sum, and the status's, is beyond any number. Each program prints the
// report unattended with exit 0, says which charts left a value out, and
// leaves no temporary file beside the report.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/samples/demo_home.h"
#include "tests/support/sqlite_rows.h"
#include "tests/support/testsupport.h"

namespace kes::test {
namespace {

// Writes text right-aligned into the numeric field of the records whose
// order numbers are given, in a dBASE table.
void setDbfNumbers(const std::string& path, const char* field, const std::vector<std::string>& orders,
                   const std::string& text) {
  std::string dbf = readFile(path);
  ASSERT_GT(dbf.size(), 32u);
  auto u16 = [&](size_t at) { return size_t(uint8_t(dbf[at])) | size_t(uint8_t(dbf[at + 1])) << 8; };
  const size_t header = u16(8), record = u16(10);
  size_t offset = 1, target = 0, width = 0, keyOffset = 0, keyWidth = 0;
  for (size_t at = 32; at + 32 <= header && dbf[at] != 0x0D; at += 32) {
    const std::string name = dbf.substr(at, strnlen(dbf.data() + at, 11));
    const size_t length = uint8_t(dbf[at + 16]);
    if (name == field) target = offset, width = length;
    if (name == "ORDNO") keyOffset = offset, keyWidth = length;
    offset += length;
  }
  ASSERT_GT(width, text.size());
  ASSERT_GT(keyWidth, 0u);
  int changed = 0;
  for (size_t r = header; r + record <= dbf.size(); r += record) {
    std::string key = dbf.substr(r + keyOffset, keyWidth);
    key.erase(key.find_last_not_of(' ') + 1);
    key.erase(0, key.find_first_not_of(' '));
    for (const std::string& o : orders)
      if (o == key) {
        dbf.replace(r + target, width, std::string(width - text.size(), ' ') + text);
        ++changed;
      }
  }
  ASSERT_EQ(changed, int(orders.size()));
  writeFile(path, dbf);
}

TEST(ChartOverflow, SumsBeyondAnyNumberPrintAndAreSaid) {
  const std::string demo = KES_DEMO_FOLDER;
  ASSERT_TRUE(fileExists(demo + "/samples/sample.db")) << "tools/demo has not run";
  const std::string dir = scratchDir("chart_overflow");
  namespace fs = std::filesystem;
  fs::copy(demo + "/samples", dir + "/samples", fs::copy_options::recursive);
  const std::string database = dir + "/samples/sample.db";
  // Two orders of one month within one shipping status.
  const auto pair = sqliteColumns(database,
                                  "select ordno from orders where (strftime('%Y-%m', orddate), shipped) = (select "
                                  "strftime('%Y-%m', orddate), shipped from orders group by 1, 2 having count(*) >= 2 "
                                  "order by 1, 2 limit 1) order by ordno limit 2");
  ASSERT_EQ(pair.size(), 2u);
  const std::vector<std::string> orders{pair[0][0], pair[1][0]};
  sqliteColumns(database, "update orders set total = 1e308 where ordno in ('" + orders[0] + "', '" + orders[1] +
                              "'); select 1");
  ASSERT_EQ(sqliteColumns(database, "select count(*) from orders where total = 1e308"),
            (std::vector<std::vector<std::string>>{{"2"}}));
  setDbfNumbers(dir + "/samples/dbase3/ORDERS.DBF", "TOTAL", orders, "1E308");

  // The reports built over the changed samples, as the demo builds them.
  const std::string home = demoSettingsHome("chart_overflow_home", dir + "/samples");
  const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen KES_HOME='" + home +
                          "' ODBCSYSINI='" + home + "' ODBCINI='" + home + "/odbc.ini' ";
  ASSERT_EQ(std::system((env + "'" + KES_BINARY_DIR + "/bin/kes_samples' --reports '" + dir + "/samples' '" + dir +
                         "/out' >/dev/null 2>'" + dir + "/build.err'")
                            .c_str()),
            0)
      << readFile(dir + "/build.err");

  for (const std::string program : {"kxb", "ksq"}) {
    SCOPED_TRACE(program);
    const std::string folder = dir + "/out/" + program;
    const int rc = std::system((env + "timeout -s KILL 300 '" + KES_BINARY_DIR + "/bin/" + program + "' /G '" + folder +
                                "/charts." + program + "' >'" + folder + "/stdout' 2>'" + folder + "/stderr'")
                                   .c_str());
    const std::string said = readFile(folder + "/stderr");
    ASSERT_TRUE(WIFEXITED(rc)) << said;
    EXPECT_EQ(WEXITSTATUS(rc), 0) << said;
    for (const char* chart : {"Order totals by month", "Share of each status"})
      EXPECT_NE(said.find(program + ": The chart \"" + chart + "\" leaves out 1 value(s) it cannot draw"),
                std::string::npos)
          << said;
    EXPECT_GT(readFile(folder + "/charts.pdf").size(), 1000u);
    for (const auto& f : fs::directory_iterator(folder))
      EXPECT_NE(f.path().filename().string()[0], '.') << "left behind: " << f.path();
  }
}

}  // namespace
}  // namespace kes::test
