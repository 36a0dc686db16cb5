// Start-up of the programs: the settings folder they need, the title
// screen the first message box takes down.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/kes_app.h"
#include "document/query_definition.h"
#include "platform/ui/scripted_host.h"
#include "platform/paths.h"
#include "samples/writers/dbf_writer.h"
#include "tests/support/minimal_report.h"
#include "tests/support/odbc_sandbox.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

// Runs a shell command that starts a program with its stdout in outFile.
// A program that starts stays up until it is asked to terminate: once it
// says it started it gets SIGTERM, which closes its window. The exit
// status of the program, or -1 when it did not exit.
int runStartedProgram(const std::string& command, const std::string& outFile) {
  const std::string script = command + " & p=$!; i=0; "
                             "while [ $i -lt 1200 ] && kill -0 $p 2>/dev/null && ! grep -q ' started' '" +
                             outFile + "' 2>/dev/null; do sleep 0.05; i=$((i+1)); done; "
                             "kill -TERM $p 2>/dev/null; wait $p";
  int rc = std::system(script.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

}  // namespace

TEST(ProgramStart, FirstMessageBoxTakesTheTitleScreenDown) {
  test::ensureApp();
  ScriptedDialogHost host;
  CKesApp app;
  ASSERT_TRUE(app.showTitleScreen());
  // With a report loaded (the title screen is long gone) a box leaves the
  // flag alone; at start-up, without a report, the box takes it down.
  app.doc().m_bReportLoaded = true;
  app.doc().messages().ShowMessageText("loaded");
  EXPECT_TRUE(app.showTitleScreen());
  app.doc().m_bReportLoaded = false;
  app.doc().messages().ShowMessageText("starting");
  EXPECT_FALSE(app.showTitleScreen());
  EXPECT_EQ(host.messages().size(), 2u);
}

// Each program, started with KES_HOME naming a place it cannot use, says
// so on stderr and stops with a non-zero code; a usable place starts it.
TEST(ProgramStart, UnusableSettingsFolderStopsTheProgram) {
  const std::string dir = test::scratchDir("start");
  const std::string aFile = dir + "/settings-file";
  test::writeFile(aFile, "not a folder");
  std::string readOnly = dir + "/read-only";
  ASSERT_EQ(mkdir(readOnly.c_str(), 0555), 0);
  // The superuser writes wherever a mode forbids it; /proc takes no new
  // files from anyone.
  if (access(readOnly.c_str(), W_OK) == 0) readOnly = "/proc";
  struct Case {
    std::string home;
    bool starts;
  } cases[] = {
      {aFile, false},
      {aFile + "/below", false},
      {readOnly, false},
      {dir + "/fresh/home", true},  // made when missing
  };
  for (const char* program : {"ksq", "kxb"}) {
    const std::string bin = std::string(KES_BINARY_DIR) + "/bin/" + program;
    for (const Case& c : cases) {
      const std::string err = dir + "/stderr", out = dir + "/stdout";
      std::remove(out.c_str());
      std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM KES_HOME='" + c.home + "' '" +
                            bin + "' >'" + out + "' 2>'" + err + "'";
      int code = runStartedProgram(command, out);
      ASSERT_NE(code, -1) << command;
      std::string shown = test::readFile(err);
      if (c.starts) {
        EXPECT_EQ(code, 0) << command << "\n" << shown;
      } else {
        EXPECT_NE(code, 0) << command;
        EXPECT_NE(shown.find(std::string(program) + ": the settings folder " + c.home), std::string::npos)
            << shown;
        EXPECT_NE(shown.find("(KES_HOME)"), std::string::npos) << shown;
      }
    }
  }
}

// The programs' command line and unattended start: each case's messages on
// stderr and its exit code (1 command line, 2 no report opened, 3 nothing
// printed; 1 too when a script or table built no report).
TEST(ProgramStart, CommandLineAndUnattendedExitCodes) {
  const std::string dir = test::scratchDir("gstart");
  ASSERT_TRUE(test::writeMinimalReportFile(dir + "/my  report.ksq"));
  test::writeFile(dir + "/nomaster.kss", "[Report]\nTitle=Orders\n");
  const std::string g618 = "The /G switch requires a valid Library file and Report name";
  const std::string bad = "Invalid or duplicate command line argument";
  struct Case {
    const char* program;
    std::string args;  // shell words
    int code;
    std::string shown;  // a line of stderr, without the program's name
  } cases[] = {
      {"kxb", "/G", 2, g618},
      {"ksq", "/G", 2, g618},
      {"kxb", "/Q", 1, bad},
      {"ksq", "/G /G", 1, bad},
      {"kxb", "'" + dir + "/my  report.ksq' /G", 1, bad},
      {"ksq", "/G '" + dir + "/missing.kp6'", 2, g618},
      {"kxb", "/G '" + dir + "/my  report.ksq'", 0, ""},
      {"ksq", "'/Oan  \"odd\" name' /X", 0, ""},
      {"kxb", "/G '" + dir + "/missing.kss'", 1, "No master table specified"},
      {"ksq", "/G '" + dir + "/nomaster.kss'", 1, "No master table specified"},
      {"kxb", "/G '" + dir + "/NONE.DBF'", 1, "Cannot open database table (table may be in use)"},
  };
  for (const Case& c : cases) {
    const std::string bin = std::string(KES_BINARY_DIR) + "/bin/" + c.program;
    const std::string err = dir + "/stderr", out = dir + "/stdout";
    std::remove(out.c_str());
    std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM KES_HOME='" + dir + "/home' '" +
                          bin + "' " + c.args + " >'" + out + "' 2>'" + err + "'";
    SCOPED_TRACE(command);
    EXPECT_EQ(runStartedProgram(command, out), c.code);
    const std::string shown = test::readFile(err);
    if (!c.shown.empty()) {
      EXPECT_NE(shown.find(std::string(c.program) + ": " + c.shown + "\n"), std::string::npos) << shown;
    }
  }
  // The unattended run printed to the PDF printer beside the report.
  EXPECT_TRUE(pathExists(dir + "/my  report.pdf"));
}

// A program that cannot find its printer library says so and ends with 1;
// beside its library it starts, and a request to terminate closes it with 0.
TEST(ProgramStart, PrinterLibraryIsNeededToStart) {
  const std::string dir = test::scratchDir("printerlib");
  for (const char* program : {"ksq", "kxb"}) {
    const std::string bin = std::string(KES_BINARY_DIR) + "/bin/" + program;
    const std::string alone = dir + "/" + program;
    ASSERT_EQ(std::system(("cp '" + bin + "' '" + alone + "'").c_str()), 0);
    struct Case {
      std::string binary;
      int code;
      std::string shown;
    } cases[] = {
        {alone, 1, std::string(program) + ": Cannot load printer library file "},
        {bin, 0, ""},
    };
    for (const Case& c : cases) {
      const std::string err = dir + "/stderr", out = dir + "/stdout";
      std::remove(out.c_str());
      std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM PATH=/usr/bin:/bin KES_HOME='" +
                            dir + "/home-" + program + "' '" + c.binary + "' >'" + out + "' 2>'" + err + "'";
      SCOPED_TRACE(command);
      EXPECT_EQ(runStartedProgram(command, out), c.code);
      const std::string shown = test::readFile(err);
      if (!c.shown.empty()) EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
      EXPECT_EQ(test::readFile(out).find(" started") != std::string::npos, c.code == 0);
    }
  }
}

// A report script, an Xbase table and a query definition named with /G
// build their report and print it to the PDF printer, beside the file
// they were built from; the PDF's text holds the table's rows.
TEST(ProgramStart, BuiltReportsPrintUnattended) {
  const std::string dir = test::scratchDir("gbuilt");
  const test::OdbcSandbox& box = test::odbcSandbox();
  ixw::DbfLayout layout;
  layout.fields = {{"CUSTOMER", 'C', 12, 0}, {"TOTAL", 'N', 10, 2}};
  const char* names[] = {"Ackerley", "Brandt", "Castell"};
  std::vector<std::string> records;
  std::string rows;
  for (int i = 0; i < 3; ++i) {
    records.push_back(ixw::recordBytes(false, {ixw::charValue(names[i], 12), ixw::numberValue(10.25 * (i + 1), 10, 2)}));
    rows += std::string(i ? "," : "") + "('" + names[i] + "'," + std::to_string(10.25 * (i + 1)) + ")";
  }
  test::writeFile(dir + "/ORDERS.DBF", ixw::dbfFile(layout, records));
  ASSERT_EQ(std::system(("sqlite3 '" + box.testDb + "' \"drop table if exists buyers; create table buyers (customer "
                         "varchar(12), total double); insert into buyers values " + rows + ";\"").c_str()),
            0);
  const std::string band = "[Record]\nCharField=CUSTOMER,F,0.5\nNumField=TOTAL,F,3,0,,8,2,0\n";
  test::writeFile(dir + "/orders.kss", "[Report]\nMasterTable=" + dir + "/ORDERS.DBF\n" + band);
  test::writeFile(dir + "/buyers.KSS", "[Report]\nDataSource=KesTest\nMasterTable=buyers\n" + band);
  QueryDefinition q;
  q.name = "Buyers";
  q.dataSource = "KesTest";
  q.connect = "DSN=KesTest";
  q.query = "select customer, total from buyers";
  ASSERT_TRUE(q.SaveToFile(dir + "/buyers.kqy"));
  // The instant report of a query definition shows SQLite's double column
  // without decimals: only the names are looked for there.
  struct Case {
    const char* program;
    std::string file, pdf;
    bool decimals = true;
  } cases[] = {
      {"ksq", "buyers.KSS", "buyers.pdf"},
      {"ksq", "buyers.kqy", "buyers.pdf", false},
      {"kxb", "orders.kss", "orders.pdf"},
      {"kxb", "ORDERS.DBF", "ORDERS.pdf"},
  };
  for (const Case& c : cases) {
    const std::string bin = std::string(KES_BINARY_DIR) + "/bin/" + c.program;
    const std::string err = dir + "/stderr", out = dir + "/stdout", pdf = dir + "/" + c.pdf;
    std::remove(out.c_str());
    std::remove(pdf.c_str());
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM KES_HOME='" + dir +
                                "/home' '" + bin + "' /G '" + dir + "/" + c.file + "' >'" + out + "' 2>'" + err + "'";
    SCOPED_TRACE(command);
    EXPECT_EQ(runStartedProgram(command, out), 0) << test::readFile(err);
    ASSERT_TRUE(pathExists(pdf));
    ASSERT_EQ(std::system(("pdftotext -raw '" + pdf + "' '" + dir + "/pdf.txt'").c_str()), 0);
    const std::string text = test::readFile(dir + "/pdf.txt");
    for (const char* name : names) EXPECT_NE(text.find(name), std::string::npos) << name << "\n" << text;
    if (c.decimals) EXPECT_NE(text.find("30.75"), std::string::npos) << text;
  }
}
