// kxb runs over tables of other writers: a Visual FoxPro table whose
// header length is a byte off. Expected lines come from Python.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "samples/writers/index_files.h"
#include "tests/app/program_print.h"
#include "tests/support/program_run.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

namespace fs = std::filesystem;

bool runPythonIn(const std::string& dir, const std::string& program, const std::vector<std::string>& args = {}) {
  test::writeFile(dir + "/make.py", program);
  std::string command = "/usr/bin/python3 '" + dir + "/make.py' '" + dir + "'";
  for (const std::string& a : args) command += " '" + a + "'";
  const int rc = std::system((command + " >'" + dir + "/make.out' 2>&1").c_str());
  return WIFEXITED(rc) && WEXITSTATUS(rc) == 0;
}

struct KxbRan {
  int code = -1;
  std::string shown;  // stderr
};

KxbRan runKxbUnattended(const std::string& dir, const std::string& file) {
  const test::Command command =
      test::buildProgram("kxb", dir + "/home", {"/G", dir + "/" + file}, dir + "/stdout", dir + "/stderr");
  const int code = test::run(command);
  return {code, test::readFile(dir + "/stderr")};
}

}  // namespace

// Visual FoxPro tables (versions 0x30, 0x31, 0x32) that python3-dbf wrote,
// their header's 263-byte back link after the descriptors, with a memo;
// the header's length stated one byte short or long (every record read a
// byte off, exit 0) prints every record as python3-dbf reads the table
// back. A length that puts the records nowhere (and leaves no place
// after the marker where they begin) refuses the table naming it.
TEST(TableKeysRun, AVisualFoxProHeaderLengthAByteOffPrintsTheRecordsAsStored) {
  const std::string dir = test::scratchDir("vfp_header");
  ASSERT_TRUE(runPythonIn(dir, R"(
import dbf, sys
folder = sys.argv[1]
t = dbf.Table(folder + '/V.DBF', 'NAME C(12); QTY N(5,0); NOTE M', dbf_type='vfp', codepage='cp1252')
t.open(mode=dbf.READ_WRITE)
for row in [('  Ann', 7, 'first note'), ('Bob', 40, 'second'), ('Cy', 0, 'third and last')]:
    t.append(row)
t.close()
t = dbf.Table(folder + '/V.DBF')
t.open()
with open(folder + '/expected.txt', 'w') as out:
    for r in t:
        out.write('%s %d\n%s\n' % (r.name.strip(), r.qty, r.note.strip()))
t.close()
data = open(folder + '/V.DBF', 'rb').read()
header = data[8] | data[9] << 8
marker = next(k for k in range(32, len(data), 32) if data[k] == 0x0d)
assert data[0] == 0x30 and header == marker + 1 + 263, (data[0], header, marker)
)")) << test::readFile(dir + "/make.out");
  const std::string table = test::readFile(dir + "/V.DBF"), memo = test::readFile(dir + "/V.FPT");
  const std::vector<std::string> expected = test::wordsByLine(test::readFile(dir + "/expected.txt"));
  ASSERT_EQ(expected.size(), 6u);
  const uint16_t header = uint16_t(uint8_t(table[8]) | uint8_t(table[9]) << 8);
  test::writeFile(dir + "/notes.kss", "[Report]\nMasterTable=" + dir + "/W.DBF\n[Record]\n"
                                      "CalcChar=Line,F,0,0,,40,\"TRIM(NAME)+\" \"+STR(QTY,5)\"\n"
                                      "[Record]\nCharField=NOTE,F,0,3,,60\n");
  for (const uint8_t version : {0x30, 0x31, 0x32}) {
    for (const int off : {-1, 1}) {
      SCOPED_TRACE(::testing::Message() << "version " << int(version) << ", header " << off);
      std::string damaged = table;
      damaged[0] = char(version);
      ixw::put16(damaged, 8, uint16_t(header + off));
      test::writeFile(dir + "/W.DBF", damaged);
      test::writeFile(dir + "/W.FPT", memo);
      EXPECT_EQ(test::printWithProgram("kxb", dir, "notes.kss"), expected);
    }
  }
  // The first record's deletion flag made another byte: no length puts
  // the records where they begin.
  std::string damaged = table;
  ixw::put16(damaged, 8, uint16_t(header + 1));
  damaged[header] = 'x';
  test::writeFile(dir + "/W.DBF", damaged);
  const KxbRan ran = runKxbUnattended(dir, "notes.kss");
  EXPECT_EQ(ran.code, 3);
  EXPECT_NE(ran.shown.find(dir + "/W.DBF (Not a database file)"), std::string::npos) << ran.shown;
}
