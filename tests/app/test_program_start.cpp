// Start-up of the programs: the settings folder they need, the title
// screen the first message box takes down.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "app/kes_app.h"
#include "platform/codepage.h"
#include "platform/compound_file.h"
#include "composite/query_definition.h"
#include "data/sql/join_dialogs.h"
#include "platform/ui/scripted_host.h"
#include "platform/paths.h"
#include "samples/writers/dbf_writer.h"
#include "samples/writers/index_files.h"
#include "tests/app/program_print.h"
#include "tests/app/program_start.h"
#include "tests/support/minimal_report.h"
#include "tests/support/odbc_sandbox.h"
#include "tests/support/private_cups.h"
#include "tests/support/program_run.h"
#include "tests/support/sqlite_rows.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

// A query definition over the test data source.
QueryDefinition testSourceQuery(const std::string& name, const std::string& query) {
  QueryDefinition q;
  q.name = name;
  q.dataSource = "KesTest";
  q.connect = "DSN=KesTest";
  q.query = query;
  return q;
}

// The program's command as the tests start it (see test::buildProgram),
// with env's changes after.
test::Command programCommand(const std::string& program, const std::string& home, std::vector<std::string> args,
                             const std::string& out, const std::string& err, const std::vector<std::string>& env = {}) {
  test::Command c = test::buildProgram(program, home, std::move(args), out, err);
  c.env.insert(c.env.end(), env.begin(), env.end());
  return c;
}

// Runs program /G over dir/file, its settings in dir/home: the exit code
// is code, and stderr holds the lines of shown, each after the program's
// name, and nothing else.
void expectUnattendedRunSays(const char* program, const std::string& dir, const std::string& file, int code,
                             const std::vector<std::string>& shown) {
  const std::string err = dir + "/stderr", out = dir + "/stdout";
  const test::Command command = programCommand(program, dir + "/home", {"/G", dir + "/" + file}, out, err);
  SCOPED_TRACE(command.text());
  EXPECT_EQ(test::run(command), code);
  std::string expected;
  for (const std::string& line : shown) expected += std::string(program) + ": " + line + "\n";
  EXPECT_EQ(test::readFile(err), expected);
}

// A regular file's bytes into out; false for anything else (a FIFO is
// never opened).
bool bytesOfFile(const std::string& path, std::string& out) {
  struct stat st {};
  out.clear();
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  out = test::readFile(path);
  return true;
}

}  // namespace

// A program that never ran fails the test with the reason it did not
// start, and its start answers -1: no exit code or message of a shell or a
// launcher stands in for the program's. A program in a folder the test's
// user may not enter (the superuser as well, without its rights over
// files) is one of them.
TEST(ProgramStart, AProgramThatCannotStartFailsTheTestSayingWhy) {
  const std::string dir = test::scratchDir("nostart");
  const std::string closed = dir + "/closed", text = dir + "/notes.txt";
  ASSERT_EQ(mkdir(closed.c_str(), 0755), 0);
  std::filesystem::copy_file(std::string(KES_BINARY_DIR) + "/bin/kxb", closed + "/kxb");
  ASSERT_EQ(chmod(closed.c_str(), 0), 0);
  test::writeFile(text, "not a program\n");
  auto with = [&](const std::function<void(test::Command&)>& change) {
    test::Command c = programCommand("kxb", dir + "/home", {"/G", "report.kxb"}, dir + "/stdout", dir + "/stderr");
    change(c);
    return c;
  };
  const struct {
    test::Command command;
    std::string says;
  } cases[] = {
      {with([](test::Command& c) { c.program = "kes-no-such-program"; }), "not found on the PATH"},
      {with([&](test::Command& c) { c.program = text; }), "cannot execute it (Permission denied)"},
      {with([&](test::Command& c) {
         c.program = closed + "/kxb";
         c.withoutFileRights = true;
       }),
       "cannot execute it (Permission denied)"},
      {with([&](test::Command& c) { c.folder = dir + "/nothere"; }), "cannot enter its folder (No such file or directory)"},
      {with([&](test::Command& c) { c.err = dir + "/nothere/stderr"; }),
       "cannot open its stderr file (No such file or directory)"},
  };
  std::string skipped;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command.text());
    if (c.command.withoutFileRights && !test::fileRightsCanBeGivenUp("/bin/true", &skipped)) continue;
    int code = 0;
    EXPECT_NONFATAL_FAILURE(code = test::run(c.command), "cannot start " + c.command.program + ": " + c.says);
    EXPECT_EQ(code, -1);
  }
  ASSERT_EQ(chmod(closed.c_str(), 0755), 0);
  if (!skipped.empty()) GTEST_SKIP() << "the case of a program in a closed folder: " << skipped;
}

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
// The superuser may write wherever a mode forbids it: the program then
// runs without that right. The starts run side by side.
TEST(ProgramStart, UnusableSettingsFolderStopsTheProgram) {
  const std::string dir = test::scratchDir("start");
  const std::string aFile = dir + "/settings-file";
  test::writeFile(aFile, "not a folder");
  std::string readOnly = dir + "/read-only";
  ASSERT_EQ(mkdir(readOnly.c_str(), 0555), 0);
  struct Case {
    std::string home;
    bool starts;
    bool withoutFileRights = false;
  } cases[] = {
      {aFile, false},
      {aFile + "/below", false},
      {readOnly, false, true},
      {dir + "/fresh/home", true},  // made when missing
  };
  std::string skipped;
  struct Run {
    const char* program;
    const Case& c;
    std::string out, err;
  };
  std::vector<Run> runs;
  std::vector<test::ParallelRun> commands;
  for (const char* program : {"ksq", "kxb"})
    for (const Case& c : cases) {
      test::Command command = test::buildProgram(program, c.home);
      if (c.withoutFileRights && !test::fileRightsCanBeGivenUp(command.program, &skipped)) continue;
      const std::string name = dir + "/" + program + "-" + std::to_string(&c - cases);
      runs.push_back({program, c, name + ".out", name + ".err"});
      command.out = runs.back().out;
      command.err = runs.back().err;
      command.withoutFileRights = c.withoutFileRights;
      commands.push_back({command, true});
    }
  const std::vector<int> codes = test::runSideBySide(commands, test::sideBySideWidth());
  for (size_t i = 0; i < runs.size(); ++i) {
    const Run& r = runs[i];
    SCOPED_TRACE(commands[i].command.text());
    const std::string shown = test::readFile(r.err);
    if (r.c.starts) {
      EXPECT_EQ(codes[i], 0) << shown;
      EXPECT_EQ(shown, "");
      EXPECT_EQ(test::readFile(r.out), "");
    } else {
      EXPECT_GT(codes[i], 0);
      EXPECT_NE(shown.find(std::string(r.program) + ": the settings folder " + r.c.home), std::string::npos) << shown;
      EXPECT_NE(shown.find("(KES_HOME)"), std::string::npos) << shown;
    }
  }
  if (!skipped.empty()) GTEST_SKIP() << "the read-only folder's case: " << skipped;
}

// The programs' command line as a user types it, run from the files'
// folder (relative names of each kind) or from another one: each case's
// exit code (0 printed or the window closed; 1 start-up, command line, or
// a script, table or query that does not open; 2 no report opened; 3 run
// failed or cancelled), its whole stderr, an empty stdout, and the PDF an
// unattended run prints beside the report. A window is told to end as
// soon as it can hear it, which ends it as its close box would, however
// early that comes.
TEST(ProgramStart, CommandLineCases) {
  const std::string dir = test::scratchDir("gstart");
  const test::OdbcSandbox& box = test::odbcSandbox();
  ASSERT_EQ(std::system(("sqlite3 '" + box.testDb + "' \"drop table if exists clients; create table clients (customer "
                         "varchar(12)); insert into clients values ('Ackerley');\"").c_str()),
            0);
  const std::string band = "[Record]\nCharField=CUSTOMER,F,0.5\n";
  QueryDefinition q = testSourceQuery("Clients", "select customer from clients");
  // The files of a case's work folder; a query definition in the
  // temporary folder is gone once read.
  auto writeWork = [&](const std::string& work) {
    ixw::DbfLayout layout;
    layout.fields = {{"CUSTOMER", 'C', 12, 0}};
    test::writeFile(work + "/ORDERS.DBF", ixw::dbfFile(layout, {ixw::recordBytes(false, {ixw::charValue("Ackerley", 12)})}));
    test::writeFile(work + "/notes.txt", "not a report\n");
    test::writeFile(work + "/nomaster.kss", "[Report]\nReportName=Orders\n");
    test::writeFile(work + "/orders.kss", "[Report]\nMasterTable=" + work + "/ORDERS.DBF\n" + band);
    test::writeFile(work + "/clients.kss", "[Report]\nDataSource=KesTest\nMasterTable=clients\n" + band);
    test::writeFile(work + "/nosource.kss", "[Report]\nDataSource=KesNoSuchSource\nMasterTable=clients\n" + band);
    return test::writeMinimalReportFile(work + "/my  report.ksq") && test::writeMinimalReportFile(work + "/report.kxb") &&
           test::writeMinimalReportFile(work + "/report.ksq") &&
           test::writeMinimalReportLibrary(work + "/lib.kp5", {"Sales"}) &&
           test::writeMinimalReportLibrary(work + "/lib.kp6", {"Stock"}) && q.SaveToFile(work + "/clients.kqy");
  };
  const std::string g618 = "The /G switch requires a valid Library file and Report name";
  const std::string gone = " (No such file or directory)";
  // An X display nobody serves.
  int unserved = 3917;
  while (pathExists("/tmp/.X11-unix/X" + std::to_string(unserved))) ++unserved;
  const std::string noDisplay = ":" + std::to_string(unserved);
  struct Case {
    const char* program;
    std::string folder;  // the current folder
    std::vector<std::string> args;
    int code;
    std::vector<std::string> shown;  // stderr's lines, without the program's name
    std::string pdf;                 // the PDF printed, in work
    std::vector<std::string> env = {};
  };
  // The cases, in the folders work and other of one case.
  auto casesIn = [&](const std::string& work, const std::string& other) {
    return std::vector<Case>{
        // Relative names of each kind, from the current folder.
        {"kxb", work, {"/G", "report.kxb"}, 0, {}, "report.pdf"},
        {"kxb", work, {"/G", "lib.kp5"}, 0, {}, "Sales.pdf"},
        {"kxb", work, {"/G", "orders.kss"}, 0, {}, "orders.pdf"},
        {"kxb", work, {"/G", "ORDERS.DBF"}, 0, {}, "ORDERS.pdf"},
        {"kxb", work, {"/G", "my  report.ksq"}, 0, {}, "my  report.pdf"},
        {"ksq", work, {"/G", "report.ksq"}, 0, {}, "report.pdf"},
        {"ksq", work, {"/G", "lib.kp6"}, 0, {}, "Stock.pdf"},
        {"ksq", work, {"/G", "clients.kss"}, 0, {}, "clients.pdf"},
        {"ksq", work, {"/G", "clients.kqy"}, 0, {}, "clients.pdf"},
        {"kxb", other, {"/G", "../work/orders.kss"}, 0, {}, "orders.pdf"},
        {"kxb", work, {"orders.kss"}, 0, {}, ""},
        {"ksq", other, {"/Oan  \"odd\" name", "/X"}, 0, {}, ""},
        // Missing files, named from the current folder.
        {"kxb", other, {"/G", "report.kxb"}, 2, {"Cannot open file: " + other + "/report.kxb" + gone, g618}, ""},
        {"kxb", other, {"/G", "lib.kp5"}, 2, {"Cannot open library file", other + "/lib.kp5" + gone, g618}, ""},
        {"kxb", other, {"/G", "orders.kss"}, 1, {"Cannot open script file", other + "/orders.kss" + gone}, ""},
        {"kxb", other, {"/G", "ORDERS.DBF"}, 1, {"Cannot open file: " + other + "/ORDERS.DBF" + gone}, ""},
        {"ksq", other, {"/G", "clients.kqy"}, 1, {"Cannot open file: " + other + "/clients.kqy" + gone}, ""},
        {"ksq", other, {"/G", "lib.kp6"}, 2, {"Cannot open library file", other + "/lib.kp6" + gone, g618}, ""},
        // A switch after the file joins its name.
        {"kxb", work, {"my  report.ksq", "/G"}, 0, {"Cannot open file: " + work + "/my  report.ksq /G" + gone}, ""},
        {"ksq", work, {"report.ksq", "/G"}, 0, {"Cannot open file: " + work + "/report.ksq /G" + gone}, ""},
        // A file that is not a report, and a script without a master table.
        {"kxb", work, {"/G", "notes.txt"}, 2, {"'" + work + "/notes.txt' is not a report file", g618}, ""},
        {"ksq", work, {"/G", "nomaster.kss"}, 1, {"No master table specified"}, ""},
        // A data source that does not exist: its name and the driver's message.
        {"ksq", work, {"/G", "nosource.kss"}, 1,
         {"DB access: KesNoSuchSource: IM002 [unixODBC][Driver Manager]Data source name not found and no default "
          "driver specified"},
         ""},
        // The command line's own faults.
        {"kxb", work, {"/G"}, 2, {g618}, ""},
        {"ksq", work, {"/G"}, 2, {g618}, ""},
        {"kxb", work, {"/Q"}, 1, {"Invalid or duplicate command line argument"}, ""},
        {"ksq", work, {"/G", "/G"}, 1, {"Invalid or duplicate command line argument"}, ""},
        // A display that cannot be reached: an unattended run goes offscreen,
        // the window has nowhere to show.
        {"kxb", work, {"/G", "orders.kss"}, 0, {}, "orders.pdf", {"DISPLAY=" + noDisplay}},
        {"ksq", work, {}, 1, {"cannot open the display " + noDisplay}, "", {"DISPLAY=" + noDisplay}},
        // A platform named that cannot start (no such platform, no display
        // to reach): an unattended run says so and goes offscreen.
        {"kxb", work, {"/G", "orders.kss"}, 0,
         {"warning: QT_QPA_PLATFORM=nosuchplatform cannot start: the run goes on offscreen"}, "orders.pdf",
         {"QT_QPA_PLATFORM=nosuchplatform"}},
        {"ksq", work, {"/G", "report.ksq"}, 0, {"warning: QT_QPA_PLATFORM=xcb cannot start: the run goes on offscreen"},
         "report.pdf", {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + noDisplay}},
    };
  };
  // Each case has folders and settings of its own (a window told to end
  // keeps its new report in a recovery file, which the next start would
  // offer), and the cases run side by side. A case without /G opens the
  // window.
  std::vector<Case> cases;
  std::vector<test::ParallelRun> runs;
  for (size_t i = 0, count = casesIn("", "").size(); i < count; ++i) {
    const std::string base = dir + "/" + std::to_string(i), work = base + "/work", other = base + "/other";
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(other);
    ASSERT_TRUE(writeWork(work));
    cases.push_back(casesIn(work, other)[i]);
    const Case& c = cases.back();
    test::Command command = programCommand(c.program, base + "/home", c.args, base + "/stdout", base + "/stderr", c.env);
    command.folder = c.folder;
    runs.push_back({command, c.args.empty() || c.args.front() != "/G"});
  }
  const std::vector<int> codes = test::runSideBySide(runs, test::sideBySideWidth());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(runs[i].command.text());
    EXPECT_EQ(codes[i], c.code);
    std::string expected;
    for (const std::string& line : c.shown) expected += std::string(c.program) + ": " + line + "\n";
    EXPECT_EQ(test::readFile(runs[i].command.err), expected);
    EXPECT_EQ(test::readFile(runs[i].command.out), "");
    if (!c.pdf.empty()) EXPECT_TRUE(pathExists(dir + "/" + std::to_string(i) + "/work/" + c.pdf)) << c.pdf;
  }
}

// The kept Xbase sample opens from its own folder as its README says: an
// unattended print of its report finds the tables and the indexes and
// writes the PDF beside it, with nothing to say.
TEST(ProgramStart, TheKeptXbaseSamplePrintsFromItsFolder) {
  const std::string dir = test::scratchDir("gsample") + "/sample";
  std::filesystem::copy(std::string(KES_FIXTURES) + "/xbase_sample", dir, std::filesystem::copy_options::recursive);
  std::remove((dir + "/related.pdf").c_str());
  const std::string err = dir + "/../stderr", out = dir + "/../stdout";
  test::Command command = programCommand("kxb", dir + "/../home", {"/G", "related.kxb"}, out, err);
  command.folder = dir;
  EXPECT_EQ(test::run(command), 0);
  EXPECT_EQ(test::readFile(err), "");
  EXPECT_TRUE(pathExists(dir + "/related.pdf"));
}

// A report held open by a window elsewhere (here: its lock held) prints
// unattended all the same: nobody is asked about a copy and none is made.
TEST(ProgramStart, AnUnattendedRunReadsAReportOpenElsewhere) {
  const std::string dir = test::scratchDir("ginuse");
  ASSERT_TRUE(test::writeMinimalReportFile(dir + "/report.kxb"));
  ExclusiveFileLock window;
  ASSERT_TRUE(window.Acquire(dir + "/report.kxb"));
  const std::string err = dir + "/stderr", out = dir + "/stdout";
  EXPECT_EQ(test::run(programCommand("kxb", dir + "/home", {"/G", dir + "/report.kxb"}, out, err)), 0);
  EXPECT_EQ(test::readFile(err), "");
  EXPECT_TRUE(pathExists(dir + "/report.pdf"));
  EXPECT_FALSE(pathExists(dir + "/Copy of report.kxb"));
}

// A window without a screen (offscreen) has nobody to answer its
// questions, and answers none itself: started on a report another window
// holds, with that report's recovery file on offer, it recovers nothing
// (the file stays on offer), makes no copy and opens nothing, as when the
// user answers No to both. The questions go to stderr; told to end, the
// window ends with 0. In both programs.
TEST(ProgramStart, AWindowWithoutAScreenAnswersNoQuestionItself) {
  const std::string dir = test::scratchDir("offscreen_questions");
  for (const std::string program : {"kxb", "ksq"}) {
    SCOPED_TRACE(program);
    const std::string home = dir + "/home-" + program, err = dir + "/" + program + ".err";
    const std::string held = dir + "/held." + program, copy = dir + "/Copy of held." + program;
    const std::string recovery = dir + "/Autosave-held." + program;
    ASSERT_TRUE(test::writeMinimalReportFile(held));
    ASSERT_TRUE(test::writeMinimalReportFile(recovery));
    std::filesystem::create_directories(home);
    const std::string ini = home + "/" + program + "lite.ini";
    test::writeFile(ini, "[Save List]\nAutoSavedFile=" + recovery + "\n");
    const std::string before = test::readFile(held), kept = test::readFile(recovery);
    ExclusiveFileLock window;
    ASSERT_TRUE(window.Acquire(held));
    const std::string said = program + ": Kestrin has detected an auto recovery file for the report named 'held." +
                             program + "'.\n" + program + ": Do you want Kestrin to try and recover this report?\n" +
                             program + ": " + held + " is being used. Do you want to make a copy?\n";
    test::Running run(programCommand(program, home, {held}, dir + "/" + program + ".out", err));
    ASSERT_TRUE(run.started());
    // The questions are told once the start is over.
    ASSERT_TRUE(test::waitUntil([&] { return test::readFile(err).find("make a copy?") != std::string::npos || run.ended(); }));
    ASSERT_FALSE(run.ended()) << test::readFile(err);
    run.terminate();
    EXPECT_EQ(run.wait(), 0);
    EXPECT_EQ(test::readFile(err), said);
    EXPECT_FALSE(pathExists(copy));
    EXPECT_EQ(test::readFile(held), before);
    EXPECT_EQ(test::readFile(recovery), kept);
    EXPECT_EQ(profileString(ini, "Save List", "AutoSavedFile", "", 261), recovery);
  }
}

// Every signal that would end the program ends a busy unattended run as a
// request to terminate does, whether it comes as soon as the program
// catches it or once the run has begun its PDF (its temporary beside the
// old one): the program says so and ends with 3, the old PDF stays as it
// was and no part of the new one is left. A program started by nohup
// goes on after SIGHUP and prints. The runs go side by side, each in a
// folder of its own over one table.
TEST(ProgramStart, EverySignalThatWouldEndTheProgramCancelsABusyUnattendedRun) {
  const std::string dir = test::scratchDir("gsignals");
  ixw::DbfLayout layout;
  layout.fields = {{"CUSTOMER", 'C', 12, 0}};
  std::vector<std::string> records(200000, ixw::recordBytes(false, {ixw::charValue("Ackerley", 12)}));
  test::writeFile(dir + "/ORDERS.DBF", ixw::dbfFile(layout, records));
  struct Case {
    int signal;
    bool early;           // as soon as the program catches it, else once the run has begun its PDF
    bool nohup = false;   // started with SIGHUP ignored: the run prints
  } const cases[] = {{SIGTERM, false}, {SIGINT, false},  {SIGHUP, false},  {SIGQUIT, false},      {SIGUSR1, false},
                     {SIGUSR2, false}, {SIGALRM, false}, {SIGXCPU, false}, {SIGTERM, true},       {SIGHUP, true},
                     {SIGUSR1, true},  {SIGALRM, true},  {SIGHUP, false, true}};
  struct Run {
    std::string folder;
    std::unique_ptr<test::Running> program;
    bool sent = false;
  };
  // The run has begun its PDF once the temporary beside the old one is there.
  auto begun = [](const std::string& folder) {
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      if (name.compare(0, 8, ".orders.") == 0 && name.size() >= 12 && name.compare(name.size() - 4, 4, ".pdf") == 0)
        return true;
    }
    return false;
  };
  std::vector<Run> runs;
  for (const Case& c : cases) {
    Run& run = runs.emplace_back();
    run.folder = dir + "/" + std::to_string(runs.size());
    std::filesystem::create_directories(run.folder);
    test::writeFile(run.folder + "/orders.kss",
                    "[Report]\nMasterTable=" + dir + "/ORDERS.DBF\n[Record]\nCharField=CUSTOMER,F,0.5\n");
    test::writeFile(run.folder + "/orders.pdf", "the old PDF");
    test::Command command = programCommand("kxb", run.folder + "/home", {"/G", run.folder + "/orders.kss"},
                                           run.folder + "/stdout", run.folder + "/stderr");
    command.noHangUp = c.nohup;
    run.program = std::make_unique<test::Running>(command);
  }
  test::waitUntil(
      [&] {
        bool all = true;
        for (size_t i = 0; i < runs.size(); ++i) {
          Run& run = runs[i];
          if (run.sent || run.program->ended()) continue;
          if (cases[i].early ? run.program->catches(cases[i].signal) : begun(run.folder)) {
            run.program->send(cases[i].signal);
            run.sent = true;
          } else {
            all = false;
          }
        }
        return all;
      },
      test::kHangBound, std::chrono::milliseconds(5));
  for (size_t i = 0; i < runs.size(); ++i) {
    const Run& run = runs[i];
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.early ? ", early: " : ": ") + run.program->command().text());
    EXPECT_TRUE(run.sent) << "the run ended before the signal";
    // A run that goes on regardless is stopped when a hang would be.
    EXPECT_EQ(run.program->wait(test::kHangBound), c.nohup ? 0 : 3);
    EXPECT_EQ(test::readFile(run.folder + "/stderr"), c.nohup ? "" : "kxb: Report canceled\n");
    if (c.nohup)
      EXPECT_EQ(test::readFile(run.folder + "/orders.pdf").substr(0, 5), "%PDF-");
    else
      EXPECT_EQ(test::readFile(run.folder + "/orders.pdf"), "the old PDF");
    EXPECT_FALSE(begun(run.folder)) << "a part of the new PDF was left";
    EXPECT_EQ(test::readFile(run.folder + "/stdout"), "");
  }
}

// A broken pipe ends no run: with stderr a pipe nobody reads any more (a
// user's `kxb /G r.kss 2>&1 | head -1`), a run that has something to say
// (an empty table: "No records found") ends with its own code, 3, and
// leaves the file at the port as it was, not killed by the pipe. The PDF
// printer is named in win.ini, so that no printer system is asked (whose
// library ignores broken pipes for the whole program).
TEST(ProgramStart, AnUnattendedRunOutlivesABrokenPipe) {
  const std::string dir = test::scratchDir("gpipe");
  ixw::DbfLayout layout;
  layout.fields = {{"CUSTOMER", 'C', 12, 0}};
  test::writeFile(dir + "/ORDERS.DBF", ixw::dbfFile(layout, {}));
  test::writeFile(dir + "/orders.kss", "[Report]\nMasterTable=" + dir + "/ORDERS.DBF\n[Record]\nCharField=CUSTOMER,F,0.5\n");
  std::filesystem::create_directories(dir + "/home");
  test::writeFile(dir + "/home/win.ini", "[windows]\ndevice=Kestrin PDF Export,PDF," + dir + "/orders.pdf\n");
  test::writeFile(dir + "/orders.pdf", "the old PDF");
  const std::string pipe = dir + "/stderr";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // The reader is there when the program opens the pipe, and gone once it runs.
  const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  test::Running run(programCommand("kxb", dir + "/home", {"/G", dir + "/orders.kss"}, dir + "/stdout", pipe));
  close(reader);
  SCOPED_TRACE(run.command().text());
  EXPECT_EQ(run.wait(test::kHangBound), 3);
  EXPECT_EQ(test::readFile(dir + "/orders.pdf"), "the old PDF");
}

// A program that cannot find its printer library says so and ends with 1;
// beside its library it starts, and a request to terminate closes it with 0.
TEST(ProgramStart, PrinterLibraryIsNeededToStart) {
  const std::string dir = test::scratchDir("printerlib");
  struct Case {
    const char* program;
    bool alone;  // a copy of the program in a folder of its own
    int code;
    std::string shown;
  } cases[] = {
      {"ksq", true, 1, "ksq: Cannot load printer library file "},
      {"ksq", false, 0, ""},
      {"kxb", true, 1, "kxb: Cannot load printer library file "},
      {"kxb", false, 0, ""},
  };
  std::vector<test::ParallelRun> runs;
  for (const Case& c : cases) {
    const std::string name = dir + "/" + std::to_string(&c - cases);
    test::Command command = programCommand(c.program, name + "-home", {}, name + ".out", name + ".err", {"PATH=/usr/bin:/bin"});
    if (c.alone) {
      const std::string alone = dir + "/" + c.program;
      std::filesystem::copy_file(command.program, alone, std::filesystem::copy_options::overwrite_existing);
      command.program = alone;
    }
    runs.push_back({command, true});
  }
  const std::vector<int> codes = test::runSideBySide(runs, test::sideBySideWidth());
  for (const Case& c : cases) {
    const test::Command& command = runs[size_t(&c - cases)].command;
    SCOPED_TRACE(command.text());
    EXPECT_EQ(codes[size_t(&c - cases)], c.code);
    const std::string shown = test::readFile(command.err);
    if (!c.shown.empty()) EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
    else EXPECT_EQ(shown, "");
    EXPECT_EQ(test::readFile(command.out), "");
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
  QueryDefinition q = testSourceQuery("Buyers", "select customer, total from buyers");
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
    const std::string err = dir + "/stderr", out = dir + "/stdout", pdf = dir + "/" + c.pdf;
    std::remove(pdf.c_str());
    const test::Command command = programCommand(c.program, dir + "/home", {"/G", dir + "/" + c.file}, out, err);
    SCOPED_TRACE(command.text());
    EXPECT_EQ(test::run(command), 0) << test::readFile(err);
    ASSERT_TRUE(pathExists(pdf));
    ASSERT_EQ(std::system(("pdftotext -raw '" + pdf + "' '" + dir + "/pdf.txt'").c_str()), 0);
    const std::string text = test::readFile(dir + "/pdf.txt");
    for (const char* name : names) EXPECT_NE(text.find(name), std::string::npos) << name << "\n" << text;
    if (c.decimals) EXPECT_NE(text.find("30.75"), std::string::npos) << text;
  }
}

// A query file whose query is longer than any statement box: a condition
// after a comment of 10,300 bytes. The query runs whole: only the rows
// sqlite3 selects print. (Cut at 10,239 bytes, the comment was left open
// and the statement without its condition printed every row.)
TEST(ProgramStart, AQueryFileRunsItsWholeQuery) {
  const std::string dir = test::scratchDir("glongquery");
  const test::OdbcSandbox& box = test::odbcSandbox();
  ASSERT_EQ(std::system(("sqlite3 '" + box.testDb + "' \"drop table if exists bigorders; create table bigorders "
                         "(customer varchar(12), total double); insert into bigorders values ('Ackerley', 8000), "
                         "('Brandt', 9500), ('Castell', 12000), ('Dorn', 900);\"").c_str()),
            0);
  ASSERT_EQ(test::sqliteRows(box.testDb, "select customer from bigorders where total > 9000 order by 1;"),
            (std::vector<std::string>{"Brandt", "Castell"}));
  QueryDefinition q = testSourceQuery(
      "Big", "select customer, total from bigorders /* " + std::string(10300, 'c') + " */ where total > 9000");
  ASSERT_TRUE(q.SaveToFile(dir + "/big.kqy"));
  const std::string err = dir + "/stderr", out = dir + "/stdout", pdf = dir + "/big.pdf";
  const test::Command command = programCommand("ksq", dir + "/home", {"/G", dir + "/big.kqy"}, out, err);
  SCOPED_TRACE(command.text());
  EXPECT_EQ(test::run(command), 0) << test::readFile(err);
  ASSERT_TRUE(pathExists(pdf));
  ASSERT_EQ(std::system(("pdftotext -raw '" + pdf + "' '" + dir + "/pdf.txt'").c_str()), 0);
  const std::string text = test::readFile(dir + "/pdf.txt");
  for (const char* name : {"Brandt", "Castell"}) EXPECT_NE(text.find(name), std::string::npos) << text;
  for (const char* name : {"Ackerley", "Dorn"}) EXPECT_EQ(text.find(name), std::string::npos) << text;
}

// A query file's statement over a table whose columns are named in
// Cyrillic: each column is read as itself, so the report heads the
// columns with their names and prints every row as sqlite3 holds it
// (letters the PDF's face may lack, Chinese and a combining accent, as
// themselves too). Two columns whose names differ in case alone are one
// name told once, and nothing else is said: an unattended run asks for
// no other data source.
TEST(ProgramStart, AQueryFileReadsColumnsNamedBeyondWindows1252) {
  const std::string dir = test::scratchDir("gcolumnnames");
  const test::OdbcSandbox& box = test::odbcSandbox();
  ASSERT_TRUE(test::sqliteScript(box.testDb, dir + "/t3.sql",
                                 "drop table if exists t3; create table t3 (Имя varchar(10), Фам varchar(10), "
                                 "Год integer); insert into t3 values ('Анна', 'Иванова', 1990), "
                                 "('中文', 'e\u0301t\u00E9', 2001), ('Żory', 'Łódź', 2002);"));
  std::vector<std::string> expected = {"Имя Фам Год"};
  for (const std::string& row : test::sqliteRows(box.testDb, "select Имя || ' ' || Фам || ' ' || Год from t3"))
    expected.push_back(row);
  QueryDefinition q = testSourceQuery("T3", "select * from t3");
  ASSERT_TRUE(q.SaveToFile(dir + "/t3.kqy"));
  const std::string err = dir + "/stderr", pdf = dir + "/t3.pdf";
  const test::Command command = programCommand("ksq", dir + "/home", {"/G", dir + "/t3.kqy"}, dir + "/stdout", err);
  SCOPED_TRACE(command.text());
  EXPECT_EQ(test::run(command), 0) << test::readFile(err);
  ASSERT_EQ(std::system(("pdftotext -layout '" + pdf + "' '" + dir + "/pdf.txt'").c_str()), 0);
  const std::vector<std::string> lines = test::wordsByLine(test::readFile(dir + "/pdf.txt"));
  const auto heading = std::find(lines.begin(), lines.end(), expected[0]);
  ASSERT_NE(heading, lines.end()) << test::readFile(dir + "/pdf.txt");
  EXPECT_EQ(std::vector<std::string>(heading, std::min(heading + 4, lines.end())), expected);
  EXPECT_EQ(test::readFile(err), "");

  q.query = utf8ToCp1252("select Имя, Фам as ИМЯ from t3");
  ASSERT_TRUE(q.SaveToFile(dir + "/t3.kqy"));
  EXPECT_NE(test::run(command), 0);
  EXPECT_EQ(test::readFile(err), "ksq: Duplicate result table field name: 'Имя'\n");
}

// Columns whose names differ only as letters that fold alike are each
// found by their own name, the folded name only where no column has the
// name as written: a script placing Σ, ς, ẞ and ß in another order than
// their table's prints each column's own values, as sqlite3 gives them
// (ksq), and so does kxb over a dBASE table of code page 1253 whose
// fields are named Σ, ς and σ. A name no column has as written (σ in
// SQLite) finds the first column it folds alike with.
TEST(ProgramStart, ColumnsWhoseNamesFoldAlikeEachPrintTheirOwnValues) {
  const std::string dir = test::scratchDir("folded_names");
  const test::OdbcSandbox& box = test::odbcSandbox();
  ASSERT_TRUE(test::sqliteScript(box.testDb, dir + "/folds.sql",
                                 "drop table if exists folds; create table folds (\"Σ\" text, \"ς\" text, \"ẞ\" text, "
                                 "\"ß\" text); insert into folds values ('sigma', 'final', 'capital', 'sharp'), "
                                 "('S1', 'F1', 'C1', 'H1');"));
  test::writeFile(dir + "/folds.kss",
                  "[Report]\nDataSource=KesTest\nMasterTable=folds\n[Record]\nCharField=ς,F,0\nCharField=ß,F,1.0\n"
                  "CharField=Σ,F,2.0\nCharField=ẞ,F,3.0\nCharField=σ,F,4.0\n");
  EXPECT_EQ(test::printWithProgram("ksq", dir, "folds.kss"),
            test::sqliteRows(box.testDb, "select \"ς\", \"ß\", \"Σ\", \"ẞ\", \"Σ\" from folds", " "));

  // Σ, ς and σ of code page 1253, fields of a table of that page's mark.
  ixw::DbfLayout layout;
  layout.fields = {{"\xD3", 'C', 8}, {"\xF2", 'C', 8}, {"\xF3", 'C', 8}};
  std::string table = ixw::dbfFile(layout, {ixw::recordBytes(false, {ixw::charValue("capital", 8), ixw::charValue("final", 8),
                                                                     ixw::charValue("small", 8)})});
  table[29] = char(0xCB);
  test::writeFile(dir + "/GREEK.DBF", table);
  test::writeFile(dir + "/greek.kss", "[Report]\nMasterTable=" + dir +
                                          "/GREEK.DBF\n[Record]\nCharField=σ,F,0\nCharField=ς,F,1.0\nCharField=Σ,F,2.0\n");
  EXPECT_EQ(test::printWithProgram("kxb", dir, "greek.kss"), std::vector<std::string>{"small final capital"});
}

// An unattended run loads the compound-file library only for a report
// file of that form, and the ODBC libraries only for a data source: kxb
// printing a script over a dBASE table maps neither. What each run loaded
// is the dynamic linker's own account of it (LD_DEBUG=files).
TEST(ProgramStart, UnattendedRunsLoadOnlyTheLibrariesTheyUse) {
  const std::string dir = test::scratchDir("gloaded");
  const test::OdbcSandbox& box = test::odbcSandbox();
  ixw::DbfLayout layout;
  layout.fields = {{"CUSTOMER", 'C', 12, 0}};
  test::writeFile(dir + "/ORDERS.DBF", ixw::dbfFile(layout, {ixw::recordBytes(false, {ixw::charValue("Ackerley", 12)})}));
  const std::string band = "[Record]\nCharField=CUSTOMER,F,0.5\n";
  test::writeFile(dir + "/orders.kss", "[Report]\nMasterTable=" + dir + "/ORDERS.DBF\n" + band);
  ASSERT_TRUE(test::writeMinimalReportFile(dir + "/report.kxb"));
  ASSERT_EQ(std::system(("sqlite3 '" + box.testDb + "' \"drop table if exists buyers; create table buyers (customer "
                         "varchar(12)); insert into buyers values ('Ackerley');\"").c_str()),
            0);
  test::writeFile(dir + "/buyers.kss", "[Report]\nDataSource=KesTest\nMasterTable=buyers\n" + band);
  struct Case {
    const char* program;
    std::string file;
    bool compoundFiles, odbc;
  } cases[] = {
      {"kxb", "orders.kss", false, false},
      {"kxb", "report.kxb", true, false},
      {"ksq", "buyers.kss", false, true},
  };
  for (const Case& c : cases) {
    const std::string trace = dir + "/trace", err = dir + "/stderr";
    std::filesystem::remove_all(trace);
    std::filesystem::create_directory(trace);
    const test::Command command = programCommand(c.program, dir + "/home", {"/G", dir + "/" + c.file}, dir + "/stdout",
                                                 err, {"LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + trace + "/ld"});
    SCOPED_TRACE(command.text());
    EXPECT_EQ(test::run(command), 0) << test::readFile(err);
    std::string loaded;
    for (const auto& e : std::filesystem::directory_iterator(trace)) loaded += test::readFile(e.path().string());
    ASSERT_NE(loaded.find("file=libQt6Gui"), std::string::npos) << "no account of the libraries loaded";
    EXPECT_EQ(loaded.find("file=libgsf-1.so") != std::string::npos, c.compoundFiles);
    EXPECT_EQ(loaded.find("file=libgio-2.0.so") != std::string::npos, c.compoundFiles);
    EXPECT_EQ(loaded.find("file=libodbc.so") != std::string::npos, c.odbc);
    EXPECT_EQ(loaded.find("file=libodbcinst.so") != std::string::npos, c.odbc);
  }
}

// An unattended print on a real print queue: the default printer is a
// queue of a private print server, which a new report takes as its
// printer, and the job the program hands to it arrives as a PDF holding
// the report's lines.
TEST(ProgramStart, UnattendedPrintGoesThroughAPrintQueue) {
  test::PrivateCups cups;
  if (!cups.started()) GTEST_SKIP() << "no print server can run here";
  const std::string dir = test::scratchDir("gcups");
  ixw::DbfLayout layout;
  layout.fields = {{"CUSTOMER", 'C', 12, 0}, {"TOTAL", 'N', 10, 2}};
  test::writeFile(dir + "/ORDERS.DBF",
                  ixw::dbfFile(layout, {ixw::recordBytes(false, {ixw::charValue("Ackerley", 12), ixw::numberValue(10.25, 10, 2)}),
                                        ixw::recordBytes(false, {ixw::charValue("Brandt", 12), ixw::numberValue(20.5, 10, 2)})}));
  test::writeFile(dir + "/orders.kss", "[Report]\nMasterTable=" + dir +
                                           "/ORDERS.DBF\n[Record]\nCharField=CUSTOMER,F,0.5\nNumField=TOTAL,F,3,0,,8,2,0\n");
  const std::string err = dir + "/stderr", out = dir + "/stdout";
  const test::Command command =
      programCommand("kxb", dir + "/home", {"/G", dir + "/orders.kss"}, out, err, {"CUPS_SERVER=" + cups.socket});
  SCOPED_TRACE(command.text());
  EXPECT_EQ(test::run(command), 0) << test::readFile(err);
  // The server prints the job after the program has handed it over.
  std::string text;
  test::waitUntil(
      [&] {
        if (!pathExists(cups.output)) return false;
        std::system(("pdftotext -raw '" + cups.output + "' '" + dir + "/pdf.txt' 2>/dev/null").c_str());
        text = test::readFile(dir + "/pdf.txt");
        return text.find("Brandt") != std::string::npos;
      },
      test::kHangBound, std::chrono::milliseconds(50));
  for (const char* word : {"Ackerley", "10.25", "Brandt", "20.50"}) EXPECT_NE(text.find(word), std::string::npos) << text;
  EXPECT_FALSE(pathExists(dir + "/orders.pdf"));  // not the PDF printer's file
}

// An unattended print on the PDF printer asks the print system nothing:
// the print server the run is pointed at (a socket of the test's, which
// takes and closes every connection) is never called, in either program.
TEST(ProgramStart, ThePdfPrinterAsksThePrintSystemNothing) {
  const std::string dir = test::scratchDir("gnocups");
  const test::OdbcSandbox& box = test::odbcSandbox();
  ASSERT_EQ(std::system(("sqlite3 '" + box.testDb + "' \"drop table if exists pdfonly; create table pdfonly (customer "
                         "varchar(12)); insert into pdfonly values ('Ackerley');\"").c_str()),
            0);
  ixw::DbfLayout layout;
  layout.fields = {{"CUSTOMER", 'C', 12, 0}};
  test::writeFile(dir + "/ORDERS.DBF", ixw::dbfFile(layout, {ixw::recordBytes(false, {ixw::charValue("Ackerley", 12)})}));
  const std::string band = "[Record]\nCharField=CUSTOMER,F,0.5\n";
  test::writeFile(dir + "/orders.kss", "[Report]\nMasterTable=" + dir + "/ORDERS.DBF\n" + band);
  test::writeFile(dir + "/clients.kss", "[Report]\nDataSource=KesTest\nMasterTable=pdfonly\n" + band);
  ASSERT_EQ(mkdir((dir + "/home").c_str(), 0700), 0);
  test::writeFile(dir + "/home/win.ini", "[windows]\ndevice=Kestrin PDF Export,PDF,FILE:\n");

  const std::string socketPath = dir + "/cups.sock";
  const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(server, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(server, 16), 0);
  std::atomic<bool> stop{false};
  std::atomic<int> calls{0};
  std::thread taker([&] {
    while (!stop) {
      pollfd p = {server, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const int client = accept(server, nullptr, nullptr);
      if (client < 0) continue;
      ++calls;
      close(client);
    }
  });
  for (const char* program : {"kxb", "ksq"}) {
    const std::string script = std::string(program) == "kxb" ? "orders" : "clients";
    const std::string err = dir + "/stderr", out = dir + "/stdout";
    const test::Command command = programCommand(program, dir + "/home", {"/G", dir + "/" + script + ".kss"}, out, err,
                                                 {"CUPS_SERVER=" + socketPath});
    SCOPED_TRACE(command.text());
    EXPECT_EQ(test::run(command), 0) << test::readFile(err);
    EXPECT_TRUE(pathExists(dir + "/" + script + ".pdf"));
  }
  stop = true;
  taker.join();
  close(server);
  EXPECT_EQ(calls, 0);
}

// A memo that points past the end of its memo file, or that the memo
// file's damage makes unreadable: the unattended run of the table says why
// it stopped, naming the memo file, ends with 3 and leaves no part of a
// PDF.
TEST(ProgramStart, UnattendedRunOverADamagedMemoSaysWhyAndLeavesNoPdf) {
  const std::string dir = test::scratchDir("gmemo");
  ixw::DbfLayout layout;
  layout.version = 0xF5;
  layout.fields = {{"CUSTOMER", 'C', 12, 0}, {"NOTES", 'M', 10, 0}};
  const ixw::MemoFile memo = ixw::fptFile({"first note"});
  test::writeFile(dir + "/ORDERS.FPT", memo.bytes);
  test::writeFile(dir + "/ORDERS.DBF",
                  ixw::dbfFile(layout, {ixw::recordBytes(false, {ixw::charValue("Ackerley", 12), ixw::memoValue(memo.blocks[0])}),
                                        ixw::recordBytes(false, {ixw::charValue("Brandt", 12), ixw::memoValue(1000)})}));
  const std::string err = dir + "/stderr", out = dir + "/stdout";
  EXPECT_EQ(test::run(programCommand("kxb", dir + "/home", {"/G", dir + "/ORDERS.DBF"}, out, err)), 3);
  EXPECT_EQ(test::readFile(err), "kxb: Cannot read memo file: ORDERS.FPT\n");
  EXPECT_FALSE(pathExists(dir + "/ORDERS.pdf"));

  // The outside writers' tables (tests/fixtures/tables) damaged by a few
  // bytes, which printed blank or cut notes with exit 0: the run names the
  // memo file. A header one byte long prints the records as stored; one
  // short of its descriptors, whose records would then run past the file,
  // is refused naming the table.
  struct Case {
    const char* what;
    const char* table;
    std::function<void(std::string& dbf, std::string& memo)> damage;
    std::string shown;  // the end of stderr; empty: the run prints
    int code = 3;
  } const cases[] = {
      {"FPT block size 0", "py_fpmemo", [](auto&, auto& m) { ixw::put16be(m, 6, 0); },
       "kxb: Cannot read memo file: NOTES.FPT\n"},
      {"FPT block size 1", "py_fpmemo", [](auto&, auto& m) { ixw::put16be(m, 6, 1); },
       "kxb: Cannot read memo file: NOTES.FPT\n"},
      {"FPT cut inside its last memo", "td_fpmemo", [](auto&, auto& m) { m.resize(1000); },
       "kxb: Cannot read memo file: NOTES.FPT\n"},
      {"DBT cut inside its last memo", "td_db3memo", [](auto&, auto& m) { m.resize(1500); },
       "kxb: Cannot read memo file: NOTES.DBT\n"},
      // The second record's NOTES (at 31 of its 41 bytes, after a header of
      // 424) as text: 4,000,000,000 blocks of 128 bytes.
      {"a pointer beyond 4 GB", "py_fpmemo", [](auto& d, auto&) { d.replace(424 + 41 + 31, 10, "4000000000"); },
       "kxb: Cannot read memo file: NOTES.FPT\n"},
      {"header one byte long", "td_db3memo", [](auto& d, auto&) { ixw::put16(d, 8, 226); }, "", 0},
      {"header one byte short, the records then past the end", "td_db3memo",
       [](auto& d, auto&) {
         ixw::put16(d, 8, 224);
         d.resize(d.size() - 2);
       },
       "kxb: Cannot open database table (table may be in use): " + dir + "/NOTES.DBF (Not a database file)\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string fixture = std::string(KES_FIXTURES) + "/tables/" + c.table;
    const std::string memoExt = pathExists(fixture + ".fpt") ? ".FPT" : ".DBT";
    std::string dbf = test::readFile(fixture + ".dbf"), memo = test::readFile(fixture + (memoExt == ".FPT" ? ".fpt" : ".dbt"));
    c.damage(dbf, memo);
    std::filesystem::remove(dir + "/NOTES.FPT");
    std::filesystem::remove(dir + "/NOTES.DBT");
    test::writeFile(dir + "/NOTES.DBF", dbf);
    test::writeFile(dir + "/NOTES" + memoExt, memo);
    const std::string pdf = dir + "/NOTES.pdf";
    std::filesystem::remove(pdf);
    EXPECT_EQ(test::run(programCommand("kxb", dir + "/home", {"/G", dir + "/NOTES.DBF"}, out, err)), c.code);
    // The instant report of the wider tables says first that its fields
    // pass the margin.
    const std::string shown = test::readFile(err);
    EXPECT_TRUE(c.shown.empty() ? shown.find("Cannot") == std::string::npos : shown.size() >= c.shown.size() &&
                                    shown.compare(shown.size() - c.shown.size(), c.shown.size(), c.shown) == 0)
        << shown;
    EXPECT_EQ(pathExists(pdf), c.code == 0);
    if (c.code != 0) continue;
    ASSERT_EQ(std::system(("pdftotext -raw '" + pdf + "' '" + dir + "/pdf.txt'").c_str()), 0);
    const std::string text = test::readFile(dir + "/pdf.txt");
    for (const char* word : {"Ann", "Bob", "tdbf memo one", "-7", "40"}) EXPECT_NE(text.find(word), std::string::npos) << text;
  }
}

// What an unattended print does with a damaged report and with the PDF
// printer's port: the reader's message and 618 with exit 2; a port naming
// a file in a folder that does not exist, "Unable to start print job" and
// exit 3; a port naming a file receives the report there.
TEST(ProgramStart, UnattendedDamagedReportAndThePdfPrintersPort) {
  const std::string dir = test::scratchDir("gport");
  ixw::DbfLayout layout;
  layout.fields = {{"CUSTOMER", 'C', 12, 0}};
  test::writeFile(dir + "/ORDERS.DBF", ixw::dbfFile(layout, {ixw::recordBytes(false, {ixw::charValue("Ackerley", 12)}),
                                                             ixw::recordBytes(false, {ixw::charValue("Brandt", 12)})}));
  test::writeFile(dir + "/orders.kss", "[Report]\nMasterTable=" + dir + "/ORDERS.DBF\n[Record]\nCharField=CUSTOMER,F,0.5\n");
  // A compound file's signature and nothing a reader can use.
  test::writeFile(dir + "/damaged.kxb", std::string("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8) + "garbage");
  test::writeFile(dir + "/damaged.ksq", std::string("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8) + "garbage");
  const std::string g618 = "The /G switch requires a valid Library file and Report name";
  struct Case {
    const char* program;
    std::string file, port;
    int code;
    std::vector<std::string> shown;  // lines of stderr, without the program's name
  } cases[] = {
      {"kxb", "damaged.kxb", "FILE:", 2, {"Invalid report revision", g618}},
      {"ksq", "damaged.ksq", "FILE:", 2, {"Invalid report revision", g618}},
      {"kxb", "orders.kss", dir + "/nofolder/named.pdf", 3,
       {"Cannot open file: " + dir + "/nofolder/named.pdf (No such file or directory)"}},
      {"kxb", "orders.kss", dir + "/named.pdf", 0, {}},
  };
  for (const Case& c : cases) {
    test::writeFile(dir + "/home/win.ini", "[windows]\ndevice=Kestrin PDF Export,PDF,FILE:\n[devices]\nKestrin PDF Export=PDF," +
                                               c.port + "\n");
    const std::string err = dir + "/stderr", out = dir + "/stdout";
    const test::Command command = programCommand(c.program, dir + "/home", {"/G", dir + "/" + c.file}, out, err);
    SCOPED_TRACE(command.text());
    EXPECT_EQ(test::run(command), c.code);
    const std::string shown = test::readFile(err);
    for (const std::string& line : c.shown)
      EXPECT_NE(shown.find(std::string(c.program) + ": " + line + "\n"), std::string::npos) << shown;
  }
  ASSERT_TRUE(pathExists(dir + "/named.pdf"));
  ASSERT_EQ(std::system(("pdftotext -raw '" + dir + "/named.pdf' '" + dir + "/pdf.txt'").c_str()), 0);
  const std::string text = test::readFile(dir + "/pdf.txt");
  for (const char* name : {"Ackerley", "Brandt"}) EXPECT_NE(text.find(name), std::string::npos) << text;
  EXPECT_FALSE(pathExists(dir + "/orders.pdf"));
}

// The PDF printer's port never names a file the unattended run reads, nor
// anything but a file: the report file, its script, its table, ksq's
// database, a FIFO and a folder are each refused with a message naming
// them, the run ends with 3 and the file stays as it was. On a disk too
// small for the PDF (a file-size limit of the shell that starts the
// program) the run ends with 3, names the file and the reason, and keeps
// the old file, with no temporary left.
TEST(ProgramStart, UnattendedPdfPortKeepsWhatItMayNotReplace) {
  const std::string dir = test::scratchDir("gtarget");
  const test::OdbcSandbox& box = test::odbcSandbox();
  ixw::DbfLayout layout;
  layout.fields = {{"CUSTOMER", 'C', 12, 0}};
  std::vector<std::string> records(400, ixw::recordBytes(false, {ixw::charValue("Ackerley", 12)}));
  test::writeFile(dir + "/ORDERS.DBF", ixw::dbfFile(layout, records));
  test::writeFile(dir + "/orders.kss", "[Report]\nMasterTable=" + dir + "/ORDERS.DBF\n[Record]\nCharField=CUSTOMER,F,0.5\n");
  ASSERT_TRUE(test::writeMinimalReportFile(dir + "/report.kxb"));
  ASSERT_EQ(std::system(("sqlite3 '" + box.testDb + "' \"drop table if exists buyers; create table buyers (customer "
                         "varchar(12)); insert into buyers values ('Ackerley');\"").c_str()),
            0);
  test::writeFile(dir + "/buyers.kss", "[Report]\nDataSource=KesTest\nMasterTable=buyers\n[Record]\nCharField=CUSTOMER,F,0.5\n");
  ASSERT_EQ(mkfifo((dir + "/pipe.pdf").c_str(), 0644), 0);
  ASSERT_EQ(mkdir((dir + "/folder.pdf").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir + "/home").c_str(), 0755), 0);
  const std::string reads = ": the report reads this file", notAFile = ": it is not a file";
  struct Case {
    const char* program;
    std::string file, port, shown;
  } cases[] = {
      {"kxb", "report.kxb", dir + "/report.kxb", reads},
      {"kxb", "orders.kss", dir + "/orders.kss", reads},
      {"kxb", "orders.kss", dir + "/ORDERS.DBF", reads},
      {"ksq", "buyers.kss", box.testDb, reads},
      {"kxb", "orders.kss", dir + "/pipe.pdf", notAFile},
      {"kxb", "orders.kss", dir + "/folder.pdf", notAFile},
  };
  auto print = [&](const char* program, const std::string& file, const std::string& port, long long limit) {
    test::writeFile(dir + "/home/win.ini", "[windows]\ndevice=Kestrin PDF Export,PDF," + port + "\n");
    const std::string err = dir + "/stderr", out = dir + "/stdout";
    test::Command command = programCommand(program, dir + "/home", {"/G", dir + "/" + file}, out, err);
    command.fileSizeLimit = limit;
    const int code = test::run(command);
    return std::pair{code, test::readFile(err)};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    std::string before;
    const bool file = bytesOfFile(c.port, before);
    const auto [code, shown] = print(c.program, c.file, c.port, -1);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(shown, std::string(c.program) + ": Cannot write to " + c.port + c.shown + "\n");
    std::string after;
    EXPECT_EQ(bytesOfFile(c.port, after), file);
    EXPECT_EQ(after, before);
  }
  struct stat st {};
  EXPECT_TRUE(stat((dir + "/pipe.pdf").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
  EXPECT_TRUE(isDirectory(dir + "/folder.pdf"));

  // The whole PDF, then again over an old file on a disk that takes half.
  const std::string pdf = dir + "/orders.pdf";
  ASSERT_EQ(print("kxb", "orders.kss", pdf, -1).first, 0);
  const long long size = static_cast<long long>(test::readFile(pdf).size());
  test::writeFile(pdf, "the old file");
  const auto [code, shown] = print("kxb", "orders.kss", pdf, size / 2);
  EXPECT_EQ(code, 3);
  EXPECT_EQ(shown, "kxb: Error creating or writing to " + pdf + " (File too large)\n");
  EXPECT_EQ(test::readFile(pdf), "the old file");
  for (const auto& e : std::filesystem::directory_iterator(dir))
    EXPECT_NE(e.path().filename().string().front(), '.') << "a temporary was left: " << e.path();
}

// A fetch that fails is a failed run, not an empty report: a SQLite
// database whose table's first page is damaged ends ksq's unattended run
// with the driver's message and 3, and no PDF (before its first record as
// after it).
TEST(ProgramStart, UnattendedFetchErrorEndsTheRunWithTheDriversMessage) {
  const std::string dir = test::scratchDir("gfetch");
  test::odbcSandbox();  // the SQLite driver's set-up; the data source is the test's own
  const std::string db = dir + "/damaged.db";
  std::string rows = "insert into buyers values ('Ackerley')";
  for (int i = 0; i < 2000; ++i) rows += ",('Buyer " + std::to_string(i) + "')";
  ASSERT_EQ(std::system(("sqlite3 '" + db + "' \"create table buyers (customer varchar(12)); " + rows + ";\"").c_str()), 0);
  test::writeFile(dir + "/odbc.ini", "[ODBC Data Sources]\nKesDamaged=SQLite3\n\n[KesDamaged]\nDriver=SQLite3\nDatabase=" +
                                         db + "\nStepAPI=1\n");
  test::writeFile(dir + "/buyers.kss", "[Report]\nDataSource=KesDamaged\nMasterTable=buyers\n[Record]\nCharField=CUSTOMER,F,0.5\n");
  // The table's root page, then a page half way: filled with garbage.
  const std::string pages = dir + "/pages";
  ASSERT_EQ(std::system(("sqlite3 '" + db + "' \"select rootpage from sqlite_master where name = 'buyers'; pragma page_count; "
                         "pragma page_size;\" > '" + pages + "'").c_str()),
            0);
  std::istringstream in(test::readFile(pages));
  size_t root = 0, count = 0, size = 0;
  in >> root >> count >> size;
  ASSERT_GT(count, 4u);
  const std::string good = test::readFile(db);
  for (size_t page : {root, count / 2 + 1}) {
    SCOPED_TRACE(page);
    std::string bytes = good;
    std::fill(bytes.begin() + std::ptrdiff_t((page - 1) * size), bytes.begin() + std::ptrdiff_t(page * size), '\xAB');
    test::writeFile(db, bytes);
    const std::string err = dir + "/stderr", out = dir + "/stdout";
    EXPECT_EQ(test::run(programCommand("ksq", dir + "/home", {"/G", dir + "/buyers.kss"}, out, err,
                                       {"ODBCINI=" + dir + "/odbc.ini"})),
              3);
    const std::string shown = test::readFile(err);
    EXPECT_NE(shown.find("ksq: DB access: "), std::string::npos) << shown;
    EXPECT_NE(shown.find("malformed"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("No records found"), std::string::npos) << shown;
    EXPECT_FALSE(pathExists(dir + "/buyers.pdf"));
  }
}

// A driver library that is there but cannot be loaded without harm is
// refused before the driver manager loads it, whether odbcinst.ini or
// odbc.ini names it: cut to a page or to half (the system's loader would
// map its segments past the end of the file and the program die touching
// them) or a FIFO (the load would wait for a writer for ever). The run
// says which driver and why, prints nothing, and ends as it ends when the
// driver manager refuses a driver (one that is not there).
TEST(ProgramStart, UnattendedRunRefusesADriverLibraryItCannotLoad) {
  const std::string dir = test::scratchDir("gdriver");
  const std::string db = dir + "/buyers.db";
  ASSERT_EQ(std::system(("sqlite3 '" + db + "' \"create table buyers (customer varchar(12)); "
                         "insert into buyers values ('Ackerley');\"").c_str()),
            0);
  const std::string driver = test::readFile("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so");
  ASSERT_GT(driver.size(), 8192u);
  test::writeFile(dir + "/page.so", driver.substr(0, 4096));
  test::writeFile(dir + "/half.so", driver.substr(0, driver.size() / 2));
  ASSERT_EQ(mkfifo((dir + "/fifo.so").c_str(), 0600), 0);
  test::writeFile(dir + "/odbcinst.ini", "[Page]\nDriver=" + dir + "/page.so\n[Fifo]\nDriver=" + dir +
                                             "/fifo.so\n[Gone]\nDriver=" + dir + "/gone.so\n");
  // Each source's Driver: a driver of odbcinst.ini, or a library's path.
  const std::pair<std::string, std::string> drivers[] = {
      {"ByPage", "Page"}, {"ByHalf", dir + "/half.so"}, {"ByFifo", "Fifo"}, {"ByGone", "Gone"}};
  std::string sources;
  for (const auto& [source, named] : drivers) {
    sources += "[" + source + "]\nDriver=" + named + "\nDatabase=" + db + "\n";
    test::writeFile(dir + "/" + source + ".kss", "[Report]\nDataSource=" + source +
                                                     "\nMasterTable=buyers\n[Record]\nCharField=CUSTOMER,F,0.5\n");
  }
  test::writeFile(dir + "/odbc.ini", sources);
  const std::vector<std::string> env = {"ODBCSYSINI=" + dir, "ODBCINI=" + dir + "/odbc.ini"};
  auto runOver = [&](const std::string& source) {
    const std::string err = dir + "/" + source + ".err";
    const int code = test::run(programCommand("ksq", dir + "/home", {"/G", dir + "/" + source + ".kss"},
                                              dir + "/" + source + ".out", err, env));
    EXPECT_FALSE(pathExists(dir + "/" + source + ".pdf")) << source;
    return std::pair<int, std::string>(code, test::readFile(err));
  };
  const auto [refused, gone] = runOver("ByGone");
  EXPECT_EQ(refused, 1);  // a script whose data source does not open
  EXPECT_NE(gone.find("Can't open lib '" + dir + "/gone.so'"), std::string::npos) << gone;
  const std::string cut = "it is cut short: a segment lies past its end";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ByPage", dir + "/page.so: " + cut},
      {"ByHalf", dir + "/half.so: " + cut},
      {"ByFifo", dir + "/fifo.so: it is not a file"},
  };
  for (const auto& [source, said] : cases) {
    SCOPED_TRACE(source);
    const auto [code, shown] = runOver(source);
    EXPECT_EQ(code, refused);
    EXPECT_EQ(shown, "ksq: DB access: " + source + ": Cannot load the ODBC driver " + said + "\n");
  }
}

// A text calculation longer than the column the data source gives its SQL
// form (37 names of 7 characters: 259) prints in ksq as in kxb.
TEST(ProgramStart, LongTextCalculationPrintsInBothPrograms) {
  const std::string dir = test::scratchDir("glong");
  const test::OdbcSandbox& box = test::odbcSandbox();
  ASSERT_EQ(std::system(("sqlite3 '" + box.testDb + "' \"drop table if exists numbered; create table numbered (ordno "
                         "varchar(7)); insert into numbered values ('0000001'),('0000002');\"").c_str()),
            0);
  ixw::DbfLayout layout;
  layout.fields = {{"ORDNO", 'C', 7, 0}};
  test::writeFile(dir + "/NUMBERED.DBF", ixw::dbfFile(layout, {ixw::recordBytes(false, {ixw::charValue("0000001", 7)}),
                                                              ixw::recordBytes(false, {ixw::charValue("0000002", 7)})}));
  std::string sum = "ORDNO";
  for (int i = 1; i < 37; ++i) sum += "+ORDNO";
  const std::string band = "[Record]\nCharField=ORDNO,F,0\nCalcChar=E,F,0,1,,250,\"" + sum + "\"\n";
  test::writeFile(dir + "/long.kss", "[Report]\nDataSource=KesTest\nMasterTable=numbered\n" + band);
  test::writeFile(dir + "/longx.kss", "[Report]\nMasterTable=" + dir + "/NUMBERED.DBF\n" + band);
  for (const auto& [program, script] : {std::pair{"ksq", "long"}, std::pair{"kxb", "longx"}}) {
    SCOPED_TRACE(program);
    const std::string err = dir + "/stderr", out = dir + "/stdout", pdf = dir + "/" + script + ".pdf";
    EXPECT_EQ(test::run(programCommand(program, dir + "/home", {"/G", dir + "/" + script + ".kss"}, out, err)), 0)
        << test::readFile(err);
    EXPECT_EQ(test::readFile(err), "");
    ASSERT_EQ(std::system(("pdftotext -raw '" + pdf + "' '" + dir + "/pdf.txt'").c_str()), 0);
    const std::string text = test::readFile(dir + "/pdf.txt");
    std::string repeated;
    for (int i = 0; i < 10; ++i) repeated += "0000002";
    EXPECT_NE(text.find(repeated), std::string::npos) << text;
  }
}

// An unattended run that cannot build or open its report says why, with
// the file it could not use, before it ends with a non-zero code: a saved
// report whose master table is gone (in either program: the run failed on
// the report's data, 3, and the report is not called invalid), a script's
// data source that is no plain name (attributes after it are never passed
// on), a script whose first line holds a NUL byte, a script's sum of text.
TEST(ProgramStart, UnattendedRunNamesWhatItCannotUse) {
  const std::string dir = test::scratchDir("gnamed");
  // The sample report of tests/fixtures, without its tables, in a folder of
  // its own (the table below is not beside it).
  std::filesystem::create_directory(dir + "/sample");
  ASSERT_EQ(std::system(("cp '" + std::string(KES_FIXTURES) + "/xbase_sample/related.kxb' '" + dir + "/sample/'").c_str()),
            0);
  test::writeFile(dir + "/attributes.kss",
                  "[Report]\nDataSource=KesTest;Database=" + dir + "/x.db\nMasterTable=clients\n[Record]\nCharField=CUSTOMER,F,0\n");
  ixw::DbfLayout layout;
  layout.fields = {{"CUSTOMER", 'C', 12, 0}};
  test::writeFile(dir + "/ORDERS.DBF", ixw::dbfFile(layout, {ixw::recordBytes(false, {ixw::charValue("Ackerley", 12)})}));
  ASSERT_EQ(std::system(("sqlite3 '" + test::odbcSandbox().testDb + "' \"drop table if exists clients; create table "
                         "clients (customer varchar(12)); insert into clients values ('Ackerley');\"").c_str()),
            0);
  // A saved report of ksq whose table the data source no longer has.
  test::writeFile(dir + "/gone.kss", "[Report]\nDataSource=KesTest\nMasterTable=gone_clients\n[Record]\nCharField=CUSTOMER,F,0\n");
  ASSERT_EQ(std::system(("sqlite3 '" + test::odbcSandbox().testDb + "' \"drop table if exists gone_clients; create table "
                         "gone_clients (customer varchar(12));\"").c_str()),
            0);
  {
    test::ProgramStart p(Edition::Sql, {}, dir + "/gone.kss");
    ASSERT_TRUE(p.doc().m_bReportLoaded) << p.firstMessage();
    ASSERT_EQ(p.io().WriteToStorage(dir + "/gone.ksq"), 0);
  }
  ASSERT_EQ(std::system(("sqlite3 '" + test::odbcSandbox().testDb + "' \"drop table gone_clients;\"").c_str()), 0);
  const std::string nul("[Report]\0\n", 10), band = "[Record]\nCharField=CUSTOMER,F,0\n";
  test::writeFile(dir + "/nul.kss", nul + "DataSource=KesTest\nMasterTable=clients\n" + band);
  test::writeFile(dir + "/nulx.kss", nul + "MasterTable=" + dir + "/ORDERS.DBF\n" + band);
  // A sum of text.
  const std::string sum = "CalcNum=S,F,2,0,,,,,1,CUSTOMER,G,E,T";
  test::writeFile(dir + "/sum.kss", "[Report]\nDataSource=KesTest\nMasterTable=clients\n" + band + sum + "\n");
  test::writeFile(dir + "/sumx.kss", "[Report]\nMasterTable=" + dir + "/ORDERS.DBF\n" + band + sum + "\n");
  struct Case {
    const char* program;
    std::string file;
    int code;
    std::vector<std::string> shown;
  } cases[] = {
      {"kxb", "sample/related.kxb", 3,
       {"Cannot open file: /tmp/kes-test-bCZzCp/xbase_sample_report-1/data/ORDERS.DBF (No such file or directory)"}},
      {"ksq", "gone.ksq", 3,
       {"DB access: HY000 [SQLite]no such table: gone_clients (1)",
        "Cannot access master table 'gone_clients'. Try another Data Source?", "Re-select table gone_clients?"}},
      {"ksq", "attributes.kss", 1,
       {"Not a data source name: 'KesTest;Database=" + dir + "/x.db' (a name holds no ';', '=', '{' or '}')"}},
      {"ksq", "nul.kss", 1, {"Invalid parameter: [Report] (a NUL byte)", "Script line: 1"}},
      {"kxb", "nulx.kss", 1, {"Invalid parameter: [Report] (a NUL byte)", "Script line: 1"}},
      {"ksq", "sum.kss", 1, {"Invalid parameter: " + sum, "Script line: 6"}},
      {"kxb", "sumx.kss", 1, {"Invalid parameter: " + sum, "Script line: 5"}},
  };
  for (const Case& c : cases) {
    expectUnattendedRunSays(c.program, dir, c.file, c.code, c.shown);
    EXPECT_FALSE(pathExists(dir + "/x.db"));
  }
}


// An unattended run that ends with a non-zero code says why, naming the
// file or the data source it could not use and the reason, and nothing
// else (no library's own warning); none waits on a FIFO named where a
// file should be. Lookups of a table outside the
// record fetch (a title's or a summary's calculation) fail the run as
// those of the records do, naming the table or index. A saved report
// whose table lost a column it places or joins by fails the run on its
// data (3), naming the column, and asks for no report besides.
TEST(ProgramStart, UnattendedRunsSayWhyTheyEnd) {
  const std::string dir = test::scratchDir("gwhy");
  test::odbcSandbox();  // several data sources are set up
  ixw::DbfLayout layout;
  layout.fields = {{"CUSTOMER", 'C', 12, 0}};
  test::writeFile(dir + "/ORDERS.DBF", ixw::dbfFile(layout, {ixw::recordBytes(false, {ixw::charValue("Ackerley", 12)})}));
  for (const char* name : {"report.kxb", "orders.kss", "lib.kp5", "clients.kss", "lib.kp6"})
    ASSERT_EQ(mkfifo((dir + "/fifo-" + name).c_str(), 0644), 0);
  ASSERT_EQ(mkdir((dir + "/folder.kss").c_str(), 0755), 0);
  // A report whose directory sector is partly zeros: the container library
  // would warn on stderr in its own words.
  std::string zeroed = test::readFile(std::string(KES_FIXTURES) + "/xbase_sample/related.kxb");
  ASSERT_GT(zeroed.size(), 4330u);
  std::fill(zeroed.begin() + 4150, zeroed.begin() + 4330, '\0');
  test::writeFile(dir + "/zeroed.kxb", zeroed);
  test::writeFile(dir + "/nosource.kss", "[Report]\nMasterTable=clients\n[Record]\nCharField=CUSTOMER,F,0\n");
  // The lookups: the sample's customer table and its index beside the
  // master table.
  for (const char* file : {"CUSTOMER.DBF", "CUSTOMER.CDX"})
    std::filesystem::copy_file(std::string(KES_FIXTURES) + "/xbase_sample/" + file, dir + "/" + file,
                               std::filesystem::copy_options::overwrite_existing);
  const std::string goodIndex = test::readFile(dir + "/CUSTOMER.CDX");
  const std::string lookup = "CLOOKUP(7,'NAME','CUSTOMER','CUSTOMER.CDX','CUSTNO')";
  const std::string master = "[Report]\nMasterTable=" + dir + "/ORDERS.DBF\n[Record]\nCharField=CUSTOMER,F,0\n";
  test::writeFile(dir + "/title.kss", master + "[Title]\nCalcChar=Who,F,0,0,,30,\"" + lookup + "\"\n");
  test::writeFile(dir + "/summary.kss", master + "[Summary]\nCalcChar=Who,F,0,0,,30,\"" + lookup + "\"\n");
  // Query files whose statements an unattended run refuses: a marker
  // left open, a statement that is not one SELECT.
  for (const auto& [file, query] : {std::pair<const char*, const char*>{"open.kqy", "select <<customer from clients"},
                                    {"delete.kqy", "delete from clients"}}) {
    QueryDefinition q;
    q.name = "Refused";
    q.dataSource = "KesTest";
    q.connect = "DSN=KesTest";
    q.query = query;
    ASSERT_TRUE(q.SaveToFile(dir + "/" + file));
  }
  // A saved ksq report joining its orders to their customers by the
  // customer number, in tables of its own.
  const std::string db = test::odbcSandbox().testDb;
  const auto sql = [&](const std::string& statements) {
    return std::system(("sqlite3 '" + db + "' \"" + statements + "\"").c_str()) == 0;
  };
  ASSERT_TRUE(sql("drop table if exists gwhy_orders; drop table if exists gwhy_customers; "
                  "create table gwhy_orders (ordno integer, custno integer, taker varchar(20)); "
                  "create table gwhy_customers (custno integer, name varchar(20)); "
                  "insert into gwhy_orders values (7015, 3, 'Elena Costa'); "
                  "insert into gwhy_customers values (3, 'Ackerley');"));
  test::writeFile(dir + "/joined.kss", "[Report]\nDataSource=KesTest\nMasterTable=gwhy_orders\n"
                                       "[Record]\nCharField=taker,F,0\n");
  {
    test::ProgramStart p(Edition::Sql, {}, dir + "/joined.kss");
    ASSERT_TRUE(p.doc().m_bReportLoaded) << p.firstMessage();
    p.answerNewJoin("gwhy_customers", "custno");
    ASSERT_TRUE(p.choose(30610));
    ASSERT_EQ(CountReportJoins(*p.doc().composite()), 1) << p.firstMessage();
    p.host.answerFile(dir + "/joined.ksq");
    ASSERT_TRUE(p.choose(30020));
    ASSERT_TRUE(pathExists(dir + "/joined.ksq")) << p.firstMessage();
  }
  // A saved kxb report placing a column of its table.
  ixw::DbfLayout takers;
  takers.fields = {{"TAKER", 'C', 12, 0}, {"CUSTNO", 'N', 4, 0}};
  const std::string takerRow = ixw::recordBytes(false, {ixw::charValue("Elena Costa", 12), ixw::numberValue(3, 4, 0)});
  test::writeFile(dir + "/TAKERS.DBF", ixw::dbfFile(takers, {takerRow}));
  test::writeFile(dir + "/takers.kss", "[Report]\nMasterTable=" + dir +
                                           "/TAKERS.DBF\n[Record]\nCharField=TAKER,F,0\nNumField=CUSTNO,F,2,0,,4,0,0\n");
  {
    test::ProgramStart p(Edition::Xbase, {}, dir + "/takers.kss");
    ASSERT_TRUE(p.doc().m_bReportLoaded) << p.firstMessage();
    p.host.answerFile(dir + "/takers.kxb");
    ASSERT_TRUE(p.choose(30020));
    ASSERT_TRUE(pathExists(dir + "/takers.kxb")) << p.firstMessage();
  }
  const std::string g618 = "The /G switch requires a valid Library file and Report name";
  const std::string notAFile = " (it is not a file)";
  struct Case {
    const char* program;
    std::string file;
    std::function<void()> arrange;
    int code;
    std::vector<std::string> shown;
  } cases[] = {
      {"kxb", "fifo-report.kxb", {}, 2, {"Cannot open file: " + dir + "/fifo-report.kxb" + notAFile, g618}},
      {"kxb", "fifo-orders.kss", {}, 1, {"Cannot open script file", dir + "/fifo-orders.kss" + notAFile}},
      {"kxb", "folder.kss", {}, 1, {"Cannot open script file", dir + "/folder.kss" + notAFile}},
      {"kxb", "fifo-lib.kp5", {}, 2, {"Cannot open library file", dir + "/fifo-lib.kp5" + notAFile, g618}},
      {"ksq", "fifo-clients.kss", {}, 1, {"Cannot open script file", dir + "/fifo-clients.kss" + notAFile}},
      {"ksq", "fifo-lib.kp6", {}, 2, {"Cannot open library file", dir + "/fifo-lib.kp6" + notAFile, g618}},
      {"kxb", "zeroed.kxb", {}, 2, {"Invalid report revision", g618}},
      // Nobody chooses among the data sources set up.
      {"ksq", "nosource.kss", {}, 1,
       {"The report names no data source (DataSource= of a script's [Report] section), and an unattended run "
        "chooses none"}},
      // A refused statement of a query file is said once, with its own
      // reason; the data source the file names is not asked for again.
      {"ksq", "open.kqy", {}, 1, {"SELECT parameter substitution: unmatched parameter delimiters"}},
      {"ksq", "delete.kqy", {}, 1,
       {"The report's SQL statement was not run: a report run without a user runs only a single SELECT statement."}},
      // The lookups over the index and the table as they should be, then
      // over a damaged index, a missing index and a missing table.
      {"kxb", "summary.kss", [&] { test::writeFile(dir + "/CUSTOMER.CDX", goodIndex); }, 0, {}},
      {"kxb", "title.kss", [&] { test::writeFile(dir + "/CUSTOMER.CDX", std::string(goodIndex.size(), '\0')); }, 3,
       {"Invalid index file: CUSTOMER.CDX"}},
      {"kxb", "summary.kss", {}, 3, {"Invalid index file: CUSTOMER.CDX"}},
      {"kxb", "summary.kss", [&] { std::remove((dir + "/CUSTOMER.CDX").c_str()); }, 3,
       {"Cannot open index file (file may be in use): CUSTOMER.CDX"}},
      {"kxb", "title.kss",
       [&] {
         test::writeFile(dir + "/CUSTOMER.CDX", goodIndex);
         std::filesystem::rename(dir + "/CUSTOMER.DBF", dir + "/gone.DBF");
       },
       3, {"Cannot open database table (table may be in use): CUSTOMER.DBF"}},
      // A column the report places, or joins by, renamed in its table: the
      // run stops on the data it names.
      {"kxb", "takers.kxb", {}, 0, {}},
      {"kxb", "takers.kxb",
       [&] {
         takers.fields[1].name = "CUSTNUM";
         test::writeFile(dir + "/TAKERS.DBF", ixw::dbfFile(takers, {takerRow}));
       },
       3, {"Numeric field 'CUSTNO' is no longer in database '" + dir + "/TAKERS.DBF'"}},
      {"ksq", "joined.ksq", {}, 0, {}},
      {"ksq", "joined.ksq", [&] { ASSERT_TRUE(sql("alter table gwhy_customers rename column custno to custnum;")); }, 3,
       {"Numeric field 'custno' is no longer in table 'gwhy_customers'"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    if (c.arrange) c.arrange();
    const std::string pdf = dir + "/" + c.file.substr(0, c.file.rfind('.')) + ".pdf";
    std::remove(pdf.c_str());
    expectUnattendedRunSays(c.program, dir, c.file, c.code, c.shown);
    EXPECT_EQ(pathExists(pdf), c.code == 0);
    if (c.code != 0) continue;
    ASSERT_EQ(std::system(("pdftotext -raw '" + pdf + "' '" + dir + "/pdf.txt'").c_str()), 0);
    const std::string text = test::readFile(dir + "/pdf.txt");
    EXPECT_NE(text.find("Elena Costa"), std::string::npos) << text;
  }
}

// A saved report of a data source that is not set up, and cannot be set
// up because its driver is not installed: ksq names the source and why.
TEST(ProgramStart, UnattendedRunNamesADataSourceItCannotSetUp) {
  const std::string dir = test::scratchDir("gnodsn");
  const test::OdbcSandbox& box = test::odbcSandbox();
  ASSERT_EQ(std::system(("sqlite3 '" + box.testDb + "' \"drop table if exists kept; create table kept (customer "
                         "varchar(12)); insert into kept values ('Ackerley');\"").c_str()),
            0);
  test::writeFile(dir + "/kept.kss", "[Report]\nDataSource=KesTest\nMasterTable=kept\n[Record]\nCharField=customer,F,0\n");
  {
    test::ProgramStart p(Edition::Sql, {}, dir + "/kept.kss");
    ASSERT_TRUE(p.doc().m_bReportLoaded) << p.firstMessage();
    ASSERT_EQ(p.io().WriteToStorage(dir + "/kept.ksq"), 0);
  }
  // A set-up of no sources and no drivers.
  std::filesystem::create_directory(dir + "/odbc");
  test::writeFile(dir + "/odbc/odbc.ini", "");
  test::writeFile(dir + "/odbc/odbcinst.ini", "");
  test::writeFile(dir + "/odbc/user.ini", "[ODBC Data Sources]\n");
  const std::string err = dir + "/stderr", out = dir + "/stdout";
  const test::Command command = programCommand("ksq", dir + "/home", {"/G", dir + "/kept.ksq"}, out, err,
                                               {"ODBCSYSINI=" + dir + "/odbc", "ODBCINI=" + dir + "/odbc/user.ini"});
  SCOPED_TRACE(command.text());
  EXPECT_EQ(test::run(command), 2);
  EXPECT_EQ(test::readFile(err), "ksq: Datasource 'KesTest' does not exist. Would you like to create it?\n"
                                 "ksq: Cannot create the data source 'KesTest': its driver 'SQLite3' is not installed\n"
                                 "ksq: The /G switch requires a valid Library file and Report name\n");
  EXPECT_EQ(test::readFile(dir + "/odbc/user.ini"), "[ODBC Data Sources]\n");
}

// A work file that cannot be written (the sort's, on a disk too small for
// it: a file-size limit of the shell that starts the program) ends the
// run with 3 and a message naming the file and the system's reason.
TEST(ProgramStart, UnattendedRunOnAFullDiskNamesTheWorkFileAndWhy) {
  const std::string dir = test::scratchDir("gdisk");
  ixw::DbfLayout layout;
  layout.fields = {{"CUSTOMER", 'C', 12, 0}};
  std::vector<std::string> records;
  for (int i = 0; i < 2000; ++i)
    records.push_back(ixw::recordBytes(false, {ixw::charValue(std::to_string(2000 - i), 12)}));
  test::writeFile(dir + "/ORDERS.DBF", ixw::dbfFile(layout, records));
  test::writeFile(dir + "/sorted.kss", "[Report]\nMasterTable=" + dir + "/ORDERS.DBF\n[Record]\nCharField=CUSTOMER,F,0\n"
                                       "[Sort]\nSortField1=CUSTOMER\n");
  const std::string err = dir + "/stderr", out = dir + "/stdout";
  test::Command command = programCommand("kxb", dir + "/home", {"/G", dir + "/sorted.kss"}, out, err);
  command.fileSizeLimit = 512;
  SCOPED_TRACE(command.text());
  EXPECT_EQ(test::run(command), 3);
  const std::string shown = test::readFile(err);
  EXPECT_TRUE(std::regex_match(shown, std::regex("kxb: Cannot create sort temporary file: /.+ \\(File too large\\)\n")))
      << shown;
  EXPECT_FALSE(pathExists(dir + "/sorted.pdf"));
}

// A settings file the program cannot read (no right to, or a folder in
// its place) stops each program at start with a message naming it: its
// settings would otherwise be taken as the defaults and written back over
// it.
TEST(ProgramStart, UnreadableSettingsFileStopsTheProgram) {
  const std::string dir = test::scratchDir("settingsfile");
  struct Program {
    const char* name;
    std::vector<std::string> files;
  } programs[] = {{"ksq", {"ksqlite.ini", "ksq.ini", "win.ini", "registry.ini"}},
                  {"kxb", {"kxblite.ini", "kxb.ini", "win.ini", "registry.ini"}}};
  struct Case {
    const char* program;
    std::string path;
    bool folder;
  };
  std::vector<Case> cases;
  std::vector<test::ParallelRun> runs;
  std::string skipped;
  for (const Program& program : programs)
    for (const std::string& file : program.files)
      for (const bool folder : {true, false}) {
        const std::string home = dir + "/" + program.name + "-" + file + (folder ? "-folder" : "-closed");
        ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
        test::Command command = programCommand(program.name, home, {}, home + "/stdout", home + "/stderr");
        // The superuser reads whatever a mode forbids: the program then
        // runs without that right.
        command.withoutFileRights = !folder;
        if (command.withoutFileRights && !test::fileRightsCanBeGivenUp(command.program, &skipped)) continue;
        const std::string path = home + "/" + file;
        if (folder) {
          ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        } else {
          test::writeFile(path, "[Defaults]\nWindowTitle=Kept\n");
          ASSERT_EQ(chmod(path.c_str(), 0), 0);
        }
        cases.push_back({program.name, path, folder});
        runs.push_back({command, true});
      }
  const std::vector<int> codes = test::runSideBySide(runs, test::sideBySideWidth());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(runs[i].command.text());
    EXPECT_EQ(codes[i], 1);
    EXPECT_EQ(test::readFile(runs[i].command.err), std::string(c.program) + ": the settings file " + c.path +
                                                       " cannot be read: " +
                                                       (c.folder ? "it is not a file" : "Permission denied") + "\n");
    if (!c.folder) {
      ASSERT_EQ(chmod(c.path.c_str(), 0644), 0);
      EXPECT_EQ(test::readFile(c.path), "[Defaults]\nWindowTitle=Kept\n");
    }
  }
  if (!skipped.empty()) GTEST_SKIP() << "the cases of a closed file: " << skipped;
}

// The key index of a related table is built before the report opens: a
// build that cannot be made names the index and why (a table whose key
// field is gone; a temporary folder that is not there to hold it), and
// the run ends with 2.
TEST(ProgramStart, UnattendedRunSaysWhyAKeyIndexCannotBeMade) {
  const std::string dir = test::scratchDir("gkeyindex") + "/sample";
  std::filesystem::copy(std::string(KES_FIXTURES) + "/xbase_sample", dir, std::filesystem::copy_options::recursive);
  const std::string g618 = "kxb: The /G switch requires a valid Library file and Report name\n";
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::vector<std::string> env;
    std::string shown;  // a pattern of stderr
  } cases[] = {
      {"no temporary folder", {}, {"TMPDIR=" + dir + "/nothere"},
       "kxb: Unable to create Vantry file " + dir + "/nothere/ \\(No such file or directory\\), Key Expression: CUSTNO\n" +
           g618},
      {"the key field renamed",
       [&] {
         std::string table = test::readFile(dir + "/CUSTOMER.DBF");
         ASSERT_EQ(table.substr(32, 6), "CUSTNO");
         table[35] = 'X';
         test::writeFile(dir + "/CUSTOMER.DBF", table);
       },
       {},
       "kxb: Unable to create Vantry file /.+/CUSTOMER\\.kesx, Key Expression: CUSTNO \\(the key expression makes no key "
       "of " + dir + "/CUSTOMER\\.DBF\\)\n" + g618},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.arrange) c.arrange();
    const std::string err = dir + "/../stderr", out = dir + "/../stdout";
    test::Command command = programCommand("kxb", dir + "/../home", {"/G", "related.kxb"}, out, err, c.env);
    command.folder = dir;
    EXPECT_EQ(test::run(command), 2);
    const std::string shown = test::readFile(err);
    EXPECT_TRUE(std::regex_match(shown, std::regex(c.shown))) << shown;
    EXPECT_FALSE(pathExists(dir + "/related.pdf"));
  }
}

// A file either program reads as its settings that is there and is no
// regular file (a FIFO, a link to a device) is refused at once, naming it,
// before anything reads it: the sort definition file in the current
// folder (kxb's and ksq's), the data sources' set-up of ksq (the user's
// odbc.ini, the drivers' odbcinst.ini, the system's odbc.ini). A data
// source whose database file is a FIFO is refused before the driver opens
// it. None of these runs waits: each ends with 1, saying why.
TEST(ProgramStart, SettingsFilesThatAreNoFilesAreRefusedBeforeTheyAreRead) {
  const std::string dir = test::scratchDir("gnofile");
  const test::OdbcSandbox& box = test::odbcSandbox();
  struct Case {
    const char* program;
    std::string file;   // made a FIFO, or a link to /dev/zero, in the case's folder
    bool device;
    std::string shown;  // what the program says, after its name
  };
  auto casesIn = [&](const std::string& d) {
    const std::string settings = "the settings file " + d, notAFile = " cannot be read: it is not a file";
    return std::vector<Case>{
        {"kxb", "KXB.SRT", false, settings + "/KXB.SRT" + notAFile},
        {"kxb", "kxb.srt", true, settings + "/kxb.srt" + notAFile},
        {"ksq", "KSQ.SRT", false, settings + "/KSQ.SRT" + notAFile},
        {"ksq", "odbc/user.ini", false, settings + "/odbc/user.ini" + notAFile},
        {"ksq", "odbc/odbcinst.ini", false, settings + "/odbc/odbcinst.ini" + notAFile},
        {"ksq", "odbc/odbc.ini", true, settings + "/odbc/odbc.ini" + notAFile},
        {"ksq", "fifo.db", false, "DB access: KesFifo: Cannot open the database " + d + "/fifo.db: it is not a file"},
    };
  };
  std::vector<test::ParallelRun> runs;
  std::vector<Case> cases;
  for (size_t i = 0, n = casesIn("").size(); i < n; ++i) {
    const std::string d = dir + "/" + std::to_string(i);
    std::filesystem::create_directories(d + "/odbc");
    test::writeFile(d + "/odbc/odbcinst.ini", test::readFile(box.dir + "/odbcinst.ini"));
    test::writeFile(d + "/odbc/odbc.ini", "");
    test::writeFile(d + "/odbc/user.ini", test::readFile(box.odbcIni) + "\n[ODBC Data Sources]\nKesFifo=SQLite3\n\n"
                                              "[KesFifo]\nDriver=SQLite3\nDatabase=" + d + "/fifo.db\n");
    ixw::DbfLayout layout;
    layout.fields = {{"CUSTOMER", 'C', 12, 0}};
    test::writeFile(d + "/ORDERS.DBF", ixw::dbfFile(layout, {ixw::recordBytes(false, {ixw::charValue("Brandt", 12)})}));
    test::writeFile(d + "/orders.kss", "[Report]\nMasterTable=" + d + "/ORDERS.DBF\n[Record]\nCharField=CUSTOMER,F,0.5\n");
    test::writeFile(d + "/clients.kss", "[Report]\nDataSource=KesFifo\nMasterTable=clients\n[Record]\nCharField=CUSTOMER,F,0.5\n");
    const Case c = casesIn(d)[i];
    const std::string path = d + "/" + c.file;
    std::filesystem::remove(path);
    if (c.device)
      ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
    else
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const bool sql = std::string(c.program) == "ksq";
    test::Command command = programCommand(c.program, d + "/home", {"/G", sql ? "clients.kss" : "orders.kss"},
                                           d + "/stdout", d + "/stderr",
                                           {"ODBCSYSINI=" + d + "/odbc", "ODBCINI=" + d + "/odbc/user.ini"});
    command.folder = d;
    runs.push_back({command, false});
    cases.push_back(c);
  }
  const std::vector<int> codes = test::runSideBySide(runs, test::sideBySideWidth());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(runs[i].command.text() + " with " + cases[i].file);
    EXPECT_EQ(codes[i], 1);
    EXPECT_EQ(test::readFile(runs[i].command.err), std::string(cases[i].program) + ": " + cases[i].shown + "\n");
  }
}

// A run held where it looks at no request (a statement the driver works
// on for minutes: SQLite counting to three billion) is ended within the
// watchdog's grace of a request to end the program, as cancelled: "Report
// canceled", exit 3, the old PDF as it was and no part of the new one.
TEST(ProgramStart, ARequestToEndEndsARunHeldInsideTheDriver) {
  const std::string dir = test::scratchDir("gheld");
  const test::OdbcSandbox& box = test::odbcSandbox();
  const std::string db = dir + "/held.db";
  // The view's column is a text column of a table, so nothing asks the
  // source what its values are before the run's statement.
  ASSERT_EQ(std::system(("sqlite3 '" + db + "' \"create table one(n text); insert into one values ('n');"
                         " create view held as select one.n as n from one where (with recursive c(x) as (select 1"
                         " union all select x + 1 from c where x < 3000000000) select count(*) from c) > 0;\"")
                            .c_str()),
            0);
  std::filesystem::create_directories(dir + "/odbc");
  test::writeFile(dir + "/odbc/odbcinst.ini", test::readFile(box.dir + "/odbcinst.ini"));
  test::writeFile(dir + "/odbc/odbc.ini", "");
  test::writeFile(dir + "/odbc/user.ini", "[ODBC Data Sources]\nKesHeld=SQLite3\n\n[KesHeld]\nDriver=SQLite3\n"
                                          "Database=" + db + "\nStepAPI=1\n");
  test::writeFile(dir + "/held.kss", "[Report]\nDataSource=KesHeld\nMasterTable=held\n[Record]\nCharField=n,F,0.5\n");
  test::writeFile(dir + "/held.pdf", "the old PDF");
  test::Command command = programCommand("ksq", dir + "/home", {"/G", dir + "/held.kss"}, dir + "/stdout",
                                         dir + "/stderr",
                                         {"ODBCSYSINI=" + dir + "/odbc", "ODBCINI=" + dir + "/odbc/user.ini"});
  test::Running program(command);
  // The run has begun its PDF (the temporary beside the old one), and the
  // driver works on the statement.
  auto temporaries = [&] {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (e.path().filename().string().rfind(".held.", 0) == 0) ++n;
    return n;
  };
  ASSERT_TRUE(test::waitUntil([&] { return temporaries() > 0 || program.ended(); }));
  ASSERT_FALSE(program.ended()) << test::readFile(dir + "/stderr");
  // Held in the statement: a second of processor time more than at that
  // point, which nothing else of the run takes.
  auto ticks = [&] {
    std::string stat = test::readFile("/proc/" + std::to_string(program.pid()) + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long total = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
      if (i >= 14) total += std::atol(field.c_str());
    return total;
  };
  const long begun = ticks();
  ASSERT_TRUE(test::waitUntil([&] { return ticks() > begun + sysconf(_SC_CLK_TCK) || program.ended(); }));
  ASSERT_FALSE(program.ended()) << test::readFile(dir + "/stderr");
  program.terminate();
  EXPECT_EQ(program.wait(test::kHangBound), 3);
  EXPECT_EQ(test::readFile(dir + "/stderr"), "ksq: Report canceled\n");
  EXPECT_EQ(test::readFile(dir + "/held.pdf"), "the old PDF");
  EXPECT_EQ(temporaries(), 0);
}

// Platforms that end the program from inside Qt when they cannot start
// (eglfs and minimalegl without their display device) or start without a
// screen (linuxfb without a frame buffer): an unattended run never aborts
// on them, alone or in a list, also one that names offscreen after them.
// Where none of the platforms can start the run says so and goes on
// offscreen; a list that names offscreen goes on there without a word;
// either way it prints.
TEST(ProgramStart, UnattendedRunsStartOnEveryPlatformOrGoOffscreen) {
  const std::string dir = test::scratchDir("gplatforms");
  std::vector<test::ParallelRun> runs;
  const std::vector<std::string> platforms = {"eglfs",           "minimalegl",           "linuxfb",
                                              "eglfs;minimalegl", "eglfs;offscreen",      "minimalegl;offscreen",
                                              "linuxfb;offscreen", "eglfs;minimalegl;offscreen"};
  for (size_t i = 0; i < platforms.size(); ++i) {
    const std::string d = dir + "/" + std::to_string(i);
    std::filesystem::create_directories(d);
    ixw::DbfLayout layout;
    layout.fields = {{"CUSTOMER", 'C', 12, 0}};
    test::writeFile(d + "/ORDERS.DBF", ixw::dbfFile(layout, {ixw::recordBytes(false, {ixw::charValue("Brandt", 12)})}));
    test::writeFile(d + "/orders.kss", "[Report]\nMasterTable=" + d + "/ORDERS.DBF\n[Record]\nCharField=CUSTOMER,F,0.5\n");
    runs.push_back({programCommand("kxb", d + "/home", {"/G", d + "/orders.kss"}, d + "/stdout",
                                   d + "/stderr", {"QT_QPA_PLATFORM=" + platforms[i]}),
                    false});
  }
  const std::vector<int> codes = test::runSideBySide(runs, test::sideBySideWidth());
  for (size_t i = 0; i < platforms.size(); ++i) {
    SCOPED_TRACE(runs[i].command.text());
    const std::string d = dir + "/" + std::to_string(i);
    EXPECT_EQ(codes[i], 0);
    const std::string said = test::readFile(d + "/stderr");
    const std::string offscreen =
        "kxb: warning: QT_QPA_PLATFORM=" + platforms[i] + " cannot start: the run goes on offscreen\n";
    if (platforms[i].find("offscreen") == std::string::npos) EXPECT_TRUE(said.empty() || said == offscreen) << said;
    else EXPECT_EQ(said, "");
    EXPECT_NE(test::pdfText(d + "/orders.pdf").find("Brandt"), std::string::npos);
  }
}
