#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/helpers.h"
#include "platform/library_manager.h"
#include "platform/module.h"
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

TEST_F(Locator, IniPathBesideProgramElseBareName) {
  CExplicitLibraryManager bare(prog);
  EXPECT_EQ(bare.iniPath(), "ksqlite.ini");
  test::writeFile(prog + "KSQLITE.INI", "[Defaults]\n");
  CExplicitLibraryManager beside(prog);
  EXPECT_EQ(beside.iniPath(), prog + "KSQLITE.INI");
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
