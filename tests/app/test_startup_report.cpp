// The report named on the command line: a report file, the only report of
// a library, the library in the default library folder, the messages of
// a library that cannot be opened; the recovery of an auto-saved report.
#include <gtest/gtest.h>

#include <string>

#include "app/kes_app.h"
#include "platform/library_manager.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/ui/scripted_host.h"
#include "reportfile/library_file.h"
#include "tests/support/minimal_report.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

// A report library (caller word 8) holding the named entries.
void makeLibrary(const std::string& path, std::initializer_list<const char*> names, int16_t kind = 8) {
  ASSERT_TRUE(test::writeMinimalReportLibrary(path, names, kind)) << path;
}

struct Start {
  ScriptedDialogHost host;
  CKesApp app;
  Start() { EXPECT_TRUE(app.doc().CreateReportObjects()); }
  CKesDoc& doc() { return app.doc(); }
  int open(const std::string& line) {
    if (!app.ParseCommandLine(line)) return -1;
    app.ApplyCommandLineLibrary();
    return app.OpenCommandLineReport();
  }
};

}  // namespace

TEST(StartupReport, ReportsAndLibrariesNamedOnTheCommandLine) {
  test::ensureApp();
  const std::string dir = test::scratchDir("startlib");
  ASSERT_TRUE(test::writeMinimalReportFile(dir + "/sales  2024.ksq"));
  makeLibrary(dir + "/one.kp6", {"Sales"});
  makeLibrary(dir + "/two.kp6", {"Sales", "Stock"});
  makeLibrary(dir + "/forms.kt6", {"Invoice"}, 2);
  makeLibrary(dir + "/functions.kp6", {"Udf"}, 0);
  test::writeFile(dir + "/broken.kp6", "not a library at all, just some bytes of text here");
  struct Case {
    std::string line;
    std::string libraryDir;  // [Defaults] LibDir as loaded
    int result;
    std::string path;        // the document's path name afterwards
    std::string library;     // the current library afterwards
    std::string message;     // the one message shown, empty for none
    bool isTemplate;
  } cases[] = {
      {"", "", 0, "", "", "", false},
      {"/G " + dir + "/sales  2024.ksq", "", 1, dir + "/sales  2024.ksq", "", "", false},
      {"/Oann " + dir + "/one.kp6", "", 1, "Sales", dir + "/one.kp6", "", false},
      {dir + "/two.kp6", "", 0, "", dir + "/two.kp6", "", false},
      {dir + "/forms.kt6", "", 1, "Invoice", dir + "/forms.kt6", "", true},
      // A name that is not there is looked for in the library folder.
      {"one.kp6", dir, 1, "Sales", dir + "/one.kp6", "", false},
      {"one.kp6", dir + "/", 1, "Sales", dir + "/one.kp6", "", false},
      // Found nowhere: the message names it from the current folder.
      {"none.kp6", dir, 0, "", "", "Cannot open library file\r\n" + currentFolder() + "none.kp6 (No such file or directory)",
       false},
      {dir + "/broken.kp6", "", 0, "", dir + "/broken.kp6", "Error opening report:\r\n" + dir + "/broken.kp6", false},
      {dir + "/functions.kp6", "", 0, "", dir + "/functions.kp6", "Error opening report:\r\n" + dir + "/functions.kp6", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Start s;
    s.doc().m_settings.libraryDir = c.libraryDir;
    s.doc().m_settings.libraryPath = "kept";
    EXPECT_EQ(s.open(c.line), c.result);
    EXPECT_EQ(s.doc().m_bReportLoaded, c.result == 1);
    EXPECT_EQ(s.doc().pathName(), c.path);
    if (c.line.find(".k") != std::string::npos && c.line.find(".ksq") == std::string::npos)
      EXPECT_EQ(s.doc().m_settings.libraryPath, c.library);
    EXPECT_EQ(s.doc().m_bTemplate, c.isTemplate);
    if (c.message.empty()) {
      EXPECT_TRUE(s.host.messages().empty()) << s.host.messages()[0].text;
    } else {
      ASSERT_EQ(s.host.messages().size(), 1u);
      EXPECT_EQ(s.host.messages()[0].text, c.message);
    }
  }
  // A library that cannot be opened at all: 724.
  Start s;
  s.doc().m_settings.libraryPath = dir + "/missing.kp6";
  LibraryHandle* h = nullptr;
  EXPECT_FALSE(s.app.OpenCommandLineLibrary(&h));
  ASSERT_EQ(s.host.messages().size(), 1u);
  EXPECT_EQ(s.host.messages()[0].text, "Cannot open library file\r\n" + dir + "/missing.kp6");
}

TEST(StartupReport, AutoSavedReportIsOfferedAndRecovered) {
  test::ensureApp();
  const std::string dir = test::scratchDir("recover");
  const std::string ini = libraryManager().iniPath();
  auto offer = [&](const std::string& path) {
    writePrivateProfileString("Save List", "AutoSavedFile", path.c_str(), ini);
  };
  ASSERT_TRUE(test::writeMinimalReportFile(dir + "/Autosave-sales.ksq"));
  test::writeFile(dir + "/Autosave-damaged.ksq", "no compound file");
  ASSERT_TRUE(test::writeMinimalReportFile(dir + "/sales.ksq"));
  auto questionFor = [](const std::string& name) {
    return "Kestrin has detected an auto recovery file for the report named '" + name +
           "'.\nDo you want Kestrin to try and recover this report?";
  };
  const std::string question = questionFor("sales.ksq");
  struct Case {
    std::string file;
    std::string line;
    int answer;           // 6 Yes, 7 No, 0 none asked
    bool recovered;
    std::string lastText;
  } cases[] = {
      {"", "", 0, false, ""},
      {dir + "/gone/Autosave-sales.ksq", "", 0, false, ""},
      {dir + "/sales.ksq", "", 0, false, ""},
      // Refused: everything stays, the file and its entry too.
      {dir + "/Autosave-sales.ksq", "", 7, false, question},
      {dir + "/Autosave-sales.ksq", "", 6, true, question},
      {dir + "/Autosave-damaged.ksq", "", 6, false, "Kestrin is unable to recover the report."},
      // An unattended run asks nothing and leaves the file for next time;
      // so does a start that names another report. One that names the
      // report the file belongs to is asked.
      {dir + "/Autosave-sales.ksq", "/G", 0, false, ""},
      {dir + "/Autosave-sales.ksq", dir + "/other.ksq", 0, false, ""},
      {dir + "/Autosave-sales.ksq", dir + "/sales.ksq", 7, false, question},
      {dir + "/Autosave-sales.ksq", dir + "/sales.ksq", 6, true, question},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + c.line);
    if (c.file == dir + "/Autosave-sales.ksq") ASSERT_TRUE(test::writeMinimalReportFile(c.file));
    offer(c.file);
    Start s;
    ASSERT_TRUE(s.app.ParseCommandLine(c.line));
    if (c.answer) s.host.answer(c.answer);
    EXPECT_EQ(s.app.RecoverAutoSavedReport(), c.recovered);
    if (c.lastText.empty()) {
      EXPECT_TRUE(s.host.messages().empty());
    } else {
      ASSERT_FALSE(s.host.messages().empty());
      EXPECT_EQ(s.host.messages()[0].caption, "Auto Recovery");
      EXPECT_EQ(s.host.messages()[0].text, questionFor(c.file.substr(c.file.rfind("Autosave-") + 9)));
      EXPECT_EQ(s.host.messages().back().text, c.lastText);
    }
    EXPECT_EQ(s.doc().m_bReportLoaded, c.recovered);
    EXPECT_EQ(s.doc().IsModified(), c.recovered);
    if (c.recovered) EXPECT_EQ(s.doc().pathName(), dir + "/sales.ksq");
    if (!c.line.empty() || c.answer == 7) {
      EXPECT_TRUE(test::fileExists(c.file));
      EXPECT_EQ(profileString(ini, "Save List", "AutoSavedFile", "", 261), c.file);
    }
  }
  offer("");
}
