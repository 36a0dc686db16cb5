// A request to terminate while an unattended run still reads its report
// script: the reading stops at its next line, the program says "Report
// canceled" and ends with 3, as a run it stops does, and prints nothing.
// The script's last line is one the reading refuses: a reading that went
// on to the end would say so instead.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "samples/writers/dbf_writer.h"
#include "tests/support/testsupport.h"

using namespace kes;

TEST(ScriptCancel, TerminateWhileTheScriptIsReadCancels) {
  const std::string dir = test::scratchDir("script_cancel");
  ixw::DbfLayout layout;
  layout.fields = {{"CUSTNO", 'N', 6, 0}};
  test::writeFile(dir + "/ORDERS.DBF", ixw::dbfFile(layout, {ixw::recordBytes(false, {ixw::numberValue(7, 6, 0)})}));
  std::string script = "[Report]\nMasterTable=" + dir + "/ORDERS.DBF\n[Summary]\n";
  for (int i = 0; i < 100000; ++i)
    script += "CalcNum=Calc" + std::to_string(i) + ",F,0.5,2,,7,0,0,\"CUSTNO*2+" + std::to_string(i) + "\"\n";
  script += "Unknown=1\n";
  test::writeFile(dir + "/many.kss", script);

  // The master table the script names is open: the script is being read.
  const std::string reading = "ls -l /proc/$p/fd 2>/dev/null | grep -q '/ORDERS.DBF$'";
  const std::string polls = std::to_string(test::kHangBoundMs / 20);
  const std::string command =
      "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM KES_HOME='" + dir + "/home' '" + KES_BINARY_DIR +
      "/bin/kxb' /G '" + dir + "/many.kss' >'" + dir + "/stdout' 2>'" + dir + "/stderr' & p=$!; i=0; "
      "while [ $i -lt " + polls + " ] && kill -0 $p 2>/dev/null && ! " + reading +
      "; do sleep 0.02; i=$((i+1)); done; kill -TERM $p 2>/dev/null; "
      // A reading that goes on regardless is stopped when a hang would be.
      "i=0; while [ $i -lt " + polls + " ] && kill -0 $p 2>/dev/null; do sleep 0.02; i=$((i+1)); done; "
      "kill -KILL $p 2>/dev/null; wait $p";
  SCOPED_TRACE(command);
  const int rc = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  ASSERT_NE(WEXITSTATUS(rc), 128 + SIGKILL) << "the reading went on after SIGTERM";
  EXPECT_EQ(WEXITSTATUS(rc), 3) << test::readFile(dir + "/stderr");
  EXPECT_EQ(test::readFile(dir + "/stderr"), "kxb: Report canceled\n");
  EXPECT_FALSE(test::fileExists(dir + "/many.pdf"));
  EXPECT_EQ(test::readFile(dir + "/stdout"), "");
}
