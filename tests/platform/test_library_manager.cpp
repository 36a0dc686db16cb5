#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

#include "platform/helpers.h"
#include "platform/library_manager.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

const char* kAppPaths = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\ksqlite.exe";

struct CwdGuard {
  std::string saved;
  explicit CwdGuard(const std::string& dir) {
    char buf[4096];
    saved = getcwd(buf, sizeof buf);
    EXPECT_EQ(chdir(dir.c_str()), 0);
  }
  ~CwdGuard() { EXPECT_EQ(chdir(saved.c_str()), 0); }
};

class Locator : public ::testing::Test {
 protected:
  void SetUp() override {
    prog = test::scratchDir("prog") + "/";
    appPaths = test::scratchDir("apppaths") + "/";
    cwd = test::scratchDir("cwd") + "/";
    regDeleteKey(RegRoot::LocalMachine, kAppPaths);
  }
  std::string prog, appPaths, cwd;
};

}  // namespace

// KES_HOME, when set, wins over an ini file beside the program; without
// it the file beside the program is the main ini file.
TEST_F(Locator, MainIniFileBesideProgramUnlessKesHomeIsSet) {
  const std::string home = getenv("KES_HOME");
  // Without KES_HOME the registry store goes to the test program's folder:
  // it is left there as it was found.
  const std::string strayStore = programFolder() + "registry.ini";
  const bool storeWasThere = pathExists(strayStore);
  const std::string storeBefore = storeWasThere ? test::readFile(strayStore) : std::string();
  struct Case {
    bool kesHome, besideProgram;
    bool expectBeside;
  } cases[] = {
      {true, false, false},
      {true, true, false},
      {false, false, false},
      {false, true, true},
  };
  for (const Case& c : cases) {
    std::string folder = test::scratchDir("prog") + "/";
    if (c.besideProgram) test::writeFile(folder + "KSQLITE.INI", "[Defaults]\n");
    if (!c.kesHome) unsetenv("KES_HOME");
    CExplicitLibraryManager lm(folder);
    setenv("KES_HOME", home.c_str(), 1);
    EXPECT_EQ(lm.iniPath(), c.expectBeside ? folder + "KSQLITE.INI" : "ksqlite.ini")
        << c.kesHome << c.besideProgram;
  }
  if (storeWasThere) test::writeFile(strayStore, storeBefore);
  else std::remove(strayStore.c_str());
}

TEST_F(Locator, AppPathsFolderIsSearchedByEveryStrategy) {
  // A Windows-style value without the trailing separator.
  std::string value = appPaths.substr(0, appPaths.size() - 1);
  ASSERT_TRUE(regSetString(RegRoot::LocalMachine, kAppPaths, "Path", value));
  test::writeFile(appPaths + "ksq.srt", "x");
  test::writeFile(appPaths + "ksqfif.ini", "x");
  test::writeFile(appPaths + "libkespd.so", "x");
  test::writeFile(appPaths + "KSQLITE.HLP", "x");
  CExplicitLibraryManager lm(prog);
  EXPECT_EQ(lm.appPathsDirectory(), appPaths);
  EXPECT_EQ(lm.GetSortFilePath(), appPaths + "ksq.srt");
  EXPECT_EQ(lm.GetFifIniPath(), appPaths + "ksqfif.ini");
  EXPECT_EQ(lm.GetPrintDriverPath(), appPaths + "libkespd.so");
  EXPECT_EQ(lm.HelpFilePath(), appPaths + "KSQLITE.HLP");
}

TEST_F(Locator, ProgramFolderFirstAndBareNamesWhenMissing) {
  test::writeFile(prog + "libkescsvx.so", "x");
  CExplicitLibraryManager lm(prog);
  EXPECT_EQ(lm.GetCsvDriverPath(), prog + "libkescsvx.so");
  EXPECT_EQ(lm.GetDbfDriverPath(), "KESDBFX.DLL");
  EXPECT_EQ(lm.GetSortFilePath(), "ksq.srt");
  EXPECT_EQ(lm.GetLabelsIniPath(), "keslabels.ini");
  EXPECT_EQ(lm.GetLinkIniSection(), "ksqlink");
}

// The sort definition file not found beside the program is the one of the
// current folder, whatever the case of its name.
TEST_F(Locator, SortFileInTheCurrentFolderInAnyCase) {
  test::writeFile(cwd + "KSQ.SRT", "x");
  CExplicitLibraryManager lm(prog);
  CwdGuard guard(cwd);
  EXPECT_EQ(lm.GetSortFilePath(), cwd + "KSQ.SRT");
  test::writeFile(prog + "Ksq.Srt", "x");
  EXPECT_EQ(lm.GetSortFilePath(), prog + "Ksq.Srt");
}

TEST_F(Locator, HelpFileInCurrentFolderWins) {
  test::writeFile(prog + "KSQLITE.HLP", "p");
  test::writeFile(cwd + "KSQLITE.HLP", "c");
  CExplicitLibraryManager lm(prog);
  CwdGuard guard(cwd);
  EXPECT_EQ(lm.HelpFilePath(), cwd + "KSQLITE.HLP");
  EXPECT_STREQ(lm.GetHelpFileText(), (cwd + "KSQLITE.HLP").c_str());
  setTextBuffer1("Insufficient memory");  // the next fill replaces the help path
  EXPECT_STREQ(kes::textBuffer(1), "Insufficient memory");
}

TEST_F(Locator, ProgramOnPathFoundByFullSearchOnly) {
  std::string pathDir = test::scratchDir("pathdir") + "/";
  test::writeFile(pathDir + "quellix", "#!/bin/sh\n");
  std::string oldPath = getenv("PATH");
  setenv("PATH", (pathDir + ":" + oldPath).c_str(), 1);
  CExplicitLibraryManager lm(prog);
  EXPECT_EQ(lm.FindFileOnPath("quellix", true), pathDir + "quellix");
  EXPECT_EQ(lm.FindNearProgram("quellix"), "quellix");
  EXPECT_EQ(lm.FindSettingsFile("quellix"), "quellix");
  setenv("PATH", oldPath.c_str(), 1);
}

// The full search: program folder, the settings folder, then each PATH
// entry in order; never the current folder. A library's name is matched
// in its platform form without regard to case.
TEST_F(Locator, FullSearchOrder) {
  enum Place { Program, Current, Settings, PathA, PathB };
  struct Case {
    std::vector<Place> lies;
    int found;  // index into the places, -1: found nowhere
    const char* fileName;
  } cases[] = {
      {{PathA}, PathA, "libkesgrph.so"},
      {{PathB}, PathB, "libkesgrph.so"},
      {{PathA, PathB}, PathA, "libkesgrph.so"},
      {{Program, PathA}, Program, "libkesgrph.so"},
      {{Settings, PathA}, Settings, "libkesgrph.so"},
      {{Current}, -1, "libkesgrph.so"},
      {{}, -1, "libkesgrph.so"},
      {{PathB}, PathB, "LIBKESGRPH.SO"},
  };
  const std::string oldPath = getenv("PATH");
  const std::string settings = settingsFolder();
  for (const Case& c : cases) {
    std::string places[] = {test::scratchDir("prog") + "/", test::scratchDir("cwd") + "/", settings,
                            test::scratchDir("patha") + "/", test::scratchDir("pathb") + "/"};
    for (Place p : c.lies) test::writeFile(places[p] + c.fileName, "x");
    // Empty and "." entries stand for the current folder: skipped too.
    setenv("PATH", (":.:" + places[PathA] + ":" + places[PathB].substr(0, places[PathB].size() - 1)).c_str(), 1);
    CExplicitLibraryManager lm(places[Program]);
    {
      CwdGuard guard(places[Current]);
      std::string expected = c.found < 0 ? "KESGRPH.DLL" : places[c.found] + c.fileName;
      EXPECT_EQ(lm.FindFileOnPath("kesgrph.dll"), expected) << c.fileName << " " << c.found;
      EXPECT_EQ(lm.FindLibrary("kesgrph.dll"), expected);
    }
    std::remove((settings + c.fileName).c_str());
  }
  setenv("PATH", oldPath.c_str(), 1);
}

// A library that lies only on PATH is found by the library search (B)
// but not near the program (A) nor as a settings file (C).
TEST_F(Locator, LibraryOnPathFoundByLibrarySearchOnly) {
  std::string pathDir = test::scratchDir("pathdir") + "/";
  test::writeFile(pathDir + "libkespd.so", "x");
  test::writeFile(pathDir + "kespd.dll", "x");
  const std::string oldPath = getenv("PATH");
  setenv("PATH", (oldPath + ":" + pathDir).c_str(), 1);
  CExplicitLibraryManager lm(prog);
  EXPECT_EQ(lm.GetPrintDriverPath(), pathDir + "libkespd.so");
  EXPECT_TRUE(lm.SystemFileExists("kespd.dll"));
  EXPECT_EQ(lm.FindNearProgram("kespd.dll"), "kespd.dll");
  EXPECT_EQ(lm.FindSettingsFile("kespd.dll"), "kespd.dll");
  setenv("PATH", oldPath.c_str(), 1);
}

// The chart server's libraries and the mail library are named, not
// searched, even when a copy lies beside the program.
TEST_F(Locator, ChartAndMailLibrariesByNameOnly) {
  for (const char* f : {"libgswdll32.so", "libgswag32.so", "libmapi32.so", "GSWDLL32.DLL", "mapi32.dll"})
    test::writeFile(prog + f, "x");
  CExplicitLibraryManager lm(prog);
  EXPECT_EQ(lm.GetChartServerPath(), "GSWDLL32.DLL");
  EXPECT_EQ(lm.GetChartGraphPath(), "GSWAG32.DLL");
  EXPECT_EQ(lm.GetMapiLibraryName(), "mapi32.dll");
}

TEST_F(Locator, LibraryPlantedInCurrentFolderIsNeverLoaded) {
  // A working library copied into the current folder only.
  std::string real = std::string(KES_BINARY_DIR) + "/bin/libkes_test_driver.so";
  test::writeFile(cwd + "libkespd.so", test::readFile(real));
  CExplicitLibraryManager lm(prog);
  CwdGuard guard(cwd);
  std::string found = lm.GetPrintDriverPath();
  EXPECT_EQ(found, "KESPD.DLL");
  EXPECT_EQ(loadModule(found), nullptr);
  EXPECT_FALSE(lm.SystemFileExists("kespd.dll"));
}
