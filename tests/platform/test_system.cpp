// Registry store, reads at an offset, handle table, processes, temporary files, modules.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QtGlobal>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/handles.h"
#include "platform/module.h"
#include "platform/on_demand.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/tempfiles.h"
#include "platform/user_folder.h"
#include "tests/support/output_capture.h"
#include "tests/support/testsupport.h"

using namespace kes;

TEST(Registry, KeysAndValuesPersist) {
  const char* key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\ksqlite.exe";
  EXPECT_FALSE(regQueryString(RegRoot::LocalMachine, key, "Path"));
  ASSERT_TRUE(regCreateKey(RegRoot::LocalMachine, key));
  EXPECT_TRUE(regKeyExists(RegRoot::LocalMachine, "software\\microsoft"));
  ASSERT_TRUE(regSetString(RegRoot::LocalMachine, key, "Path", "C:\\Prog\\ 2=x\n"));
  ASSERT_TRUE(regSetString(RegRoot::LocalMachine, key, "", "default"));
  ASSERT_TRUE(regSetDword(RegRoot::CurrentUser, "Software\\X", "Count", 7));
  EXPECT_EQ(*regQueryString(RegRoot::LocalMachine, key, "path"), "C:\\Prog\\ 2=x\n");
  EXPECT_EQ(*regQueryString(RegRoot::LocalMachine, key, ""), "default");
  EXPECT_EQ(*regQueryDword(RegRoot::CurrentUser, "Software\\X", "Count"), 7u);
  EXPECT_FALSE(regQueryDword(RegRoot::LocalMachine, key, "Path"));  // wrong type
  EXPECT_EQ(regSubKeys(RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths"),
            std::vector<std::string>{"ksqlite.exe"});
  EXPECT_TRUE(regDeleteValue(RegRoot::LocalMachine, key, "Path"));
  EXPECT_FALSE(regQueryString(RegRoot::LocalMachine, key, "Path"));
  EXPECT_TRUE(regDeleteKey(RegRoot::LocalMachine, "SOFTWARE\\Microsoft"));
  EXPECT_FALSE(regKeyExists(RegRoot::LocalMachine, key));
  EXPECT_TRUE(regKeyExists(RegRoot::LocalMachine, "SOFTWARE"));
}

TEST(Handles, IdsAreTypedAndNotReused) {
  HandleTable t;
  int a = 1;
  double b = 2;
  uint32_t ia = t.add(&a), ib = t.add(&b);
  EXPECT_NE(ia, 0u);
  EXPECT_NE(ia, ib);
  EXPECT_EQ(t.get<int>(ia), &a);
  EXPECT_EQ(t.get<double>(ia), nullptr);
  EXPECT_TRUE(t.remove(ia));
  EXPECT_EQ(t.get<int>(ia), nullptr);
  EXPECT_NE(t.add(&a), ia);
  EXPECT_EQ(t.add<int>(nullptr), 0u);
}

TEST(Process, StartsWithArgumentsWithoutAShell) {
  std::string dir = test::scratchDir("proc");
  Process p;
  // The argument would run a command if a shell saw it.
  ASSERT_TRUE(p.start("/bin/sh", {"-c", "printf '%s' \"$1\" > out.txt; exit 3", "x", "a; touch pwned"}, dir));
  ASSERT_TRUE(p.wait(test::kHangBoundMs));
  EXPECT_EQ(p.exitCode(), 3);
  EXPECT_EQ(test::readFile(dir + "/out.txt"), "a; touch pwned");
  EXPECT_FALSE(test::fileExists(dir + "/pwned"));

  Process missing;
  EXPECT_FALSE(missing.start("/no/such/program", {}));
  EXPECT_FALSE(missing.error().empty());

  Process sleeper;
  ASSERT_TRUE(sleeper.start("sleep", {"30"}));
  EXPECT_FALSE(sleeper.wait(50));
  EXPECT_TRUE(sleeper.running());
  sleeper.terminate();
  EXPECT_FALSE(sleeper.running());
}

// A program started to run on by itself (a browser), or one started with
// its output discarded, writes nothing into this program's output.
TEST(Process, BrowsersWriteNothingIntoTheProgramsOutput) {
  const std::string dir = test::scratchDir("quiet");
  const std::string script = "echo browser output; echo browser message >&2; echo ran > \"$1\"";
  test::OutputCapture capture;
  ASSERT_TRUE(startDetached("/bin/sh", {"-c", script, "sh", dir + "/detached"}));
  Process p;
  p.setOutputDiscarded(true);
  ASSERT_TRUE(p.start("/bin/sh", {"-c", script, "sh", dir + "/child"}));
  ASSERT_TRUE(p.wait(test::kHangBoundMs));
  ASSERT_TRUE(test::waitUntil([&] { return test::readFile(dir + "/detached") == "ran\n"; }));
  EXPECT_EQ(capture.end(), "");
  EXPECT_EQ(test::readFile(dir + "/child"), "ran\n");
  EXPECT_FALSE(startDetached("/no/such/browser", {}));
}

TEST(TempFiles, PrivateFolderAndExclusiveFiles) {
  const std::string& dir = privateTempFolder();
  ASSERT_FALSE(dir.empty());
  struct stat st;
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::string a = createTempFile("KSQ", "tmp"), b = createTempFile("KSQ", "tmp");
  EXPECT_NE(a, b);
  EXPECT_TRUE(pathExists(a));
  EXPECT_EQ(a.rfind(dir, 0), 0u);
  EXPECT_EQ(a.substr(a.size() - 4), ".tmp");
}

// A user's folder in the shared temporary folder: made private, taken
// again only when it is this user's own real folder; none for a name that
// could point elsewhere.
TEST(TempFiles, UserFolderIsPrivateAndOnlyTheUsersOwn) {
  const std::string shared = test::scratchDir("user_temp");
  const QByteArray before = qgetenv("TMPDIR");
  qputenv("TMPDIR", QByteArray::fromStdString(shared));
  const std::string made = userTempFolder("alice");
  EXPECT_EQ(made, shared + "/alice/");
  struct stat st {};
  ASSERT_EQ(lstat((shared + "/alice").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(userTempFolder("alice"), made);  // there already: taken again

  // One left open to others is closed again.
  ASSERT_EQ(mkdir((shared + "/bob").c_str(), 0777), 0);
  ASSERT_EQ(chmod((shared + "/bob").c_str(), 0777), 0);
  EXPECT_EQ(userTempFolder("bob"), shared + "/bob/");
  ASSERT_EQ(lstat((shared + "/bob").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A link planted under the name, or a file, is never used.
  const std::string elsewhere = test::scratchDir("user_temp_elsewhere");
  ASSERT_EQ(symlink(elsewhere.c_str(), (shared + "/carol").c_str()), 0);
  EXPECT_EQ(userTempFolder("carol"), "");
  std::FILE* f = std::fopen((shared + "/dave").c_str(), "w");
  ASSERT_TRUE(f);
  std::fclose(f);
  EXPECT_EQ(userTempFolder("dave"), "");

  for (const char* name : {"", ".", "..", "/", "../x", "a/b", "a\\b", "/etc"})
    EXPECT_EQ(userTempFolder(name), "") << name;
  EXPECT_FALSE(pathExists(shared + "/a"));
  if (before.isNull()) qunsetenv("TMPDIR");
  else qputenv("TMPDIR", before);
}

TEST(Module, LoadsByPathAndFindsOrdinals) {
  EXPECT_EQ(nativeLibraryName("kespd.dll"), "libkespd.so");
  EXPECT_EQ(nativeLibraryName("CDINTF.DLL"), "libcdintf.so");
  EXPECT_EQ(nativeLibraryName("keswiz"), "keswiz");
  std::string lib = std::string(KES_BINARY_DIR) + "/bin/libkes_test_driver.so";
  ModuleHandle m = loadModule(lib);
  ASSERT_NE(m, nullptr) << lastModuleError();
  using Fn = int (*)(int);
  auto f3 = reinterpret_cast<Fn>(moduleOrdinal(m, 3));
  ASSERT_NE(f3, nullptr);
  EXPECT_EQ(f3(4), 12);
  EXPECT_EQ(moduleOrdinal(m, 4), nullptr);
  EXPECT_NE(moduleSymbol(m, "getAPIVersion"), nullptr);
  freeModule(m);
  // A bare name is never searched for.
  EXPECT_EQ(loadModule("libkes_test_driver.so"), nullptr);
}

// A file the system's loader cannot take without harm is refused before it
// sees it, saying why: cut short (the loader maps a segment past the end of
// the file and the process dies touching it), a FIFO (the open would wait
// for a writer), a folder, a device, a text. The cut files are the SQLite
// ODBC driver's, whose loaded segments reach past its half. The libraries
// the program loads, and those they need, all pass.
TEST(Module, RefusesALibraryTheLoaderCannotTakeWithoutHarm) {
  const std::string lib = std::string(KES_BINARY_DIR) + "/bin/libkes_test_driver.so";
  const std::string good = test::readFile("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so");
  ASSERT_GT(good.size(), 8192u);
  const std::string dir = test::scratchDir("badlibs");
  const std::string cut = "it is cut short: a segment lies past its end";
  struct Case {
    std::string name, bytes, problem;
  };
  const std::vector<Case> files = {
      {"page.so", good.substr(0, 4096), cut},
      {"half.so", good.substr(0, good.size() / 2), cut},
      {"header.so", good.substr(0, 64), "it is cut short: its program headers lie past its end"},
      {"text.so", "GROUP ( libc.so.6 )\n", "it is not a shared library"},
      {"empty.so", "", "it is not a shared library"},
  };
  for (const Case& c : files) test::writeFile(dir + "/" + c.name, c.bytes);
  ASSERT_EQ(mkfifo((dir + "/fifo.so").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir + "/folder.so").c_str(), 0700), 0);
  std::vector<Case> cases = files;
  cases.push_back({"fifo.so", "", "it is not a file"});
  cases.push_back({"folder.so", "", "it is not a file"});
  cases.push_back({"/dev/zero", "", "it is not a file"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.name.front() == '/' ? c.name : dir + "/" + c.name;
    EXPECT_EQ(sharedLibraryProblem(path), c.problem);
    EXPECT_EQ(loadModule(path), nullptr);
    EXPECT_EQ(lastModuleError(), "cannot load " + path + ": " + c.problem);
  }
  EXPECT_EQ(sharedLibraryProblem(lib), "");
  std::vector<std::string> loaded = onDemandLibraryFiles();
  loaded.push_back("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so");
  for (const std::string& file : loaded) EXPECT_EQ(sharedLibraryProblem(file), "") << file;
}

// The libraries loaded on first use, and the libraries they need, take no
// output whether loaded yet or not, by their own path or through a link:
// output over one would break the program when it loads it.
TEST(Module, LibrariesLoadedOnFirstUseTakeNoOutput) {
  const std::vector<std::string>& files = onDemandLibraryFiles();
  for (const char* name : {"libgsf-1.so", "libgio-2.0.so", "libodbc.so", "libodbcinst.so"}) {
    SCOPED_TRACE(name);
    auto it = std::find_if(files.begin(), files.end(),
                           [name](const std::string& f) { return f.find(name) != std::string::npos; });
    ASSERT_NE(it, files.end());
    ASSERT_TRUE(pathExists(*it));
    const std::string link = test::scratchDir("ondemand") + "/" + name;
    std::remove(link.c_str());
    ASSERT_EQ(symlink(it->c_str(), link.c_str()), 0);
    for (const std::string& target : {*it, link}) EXPECT_EQ(checkOutputTarget(target, {}), OutputRefusal::ReadByRun);
  }
  // A file of the program's own beside them still takes output.
  const std::string mine = test::scratchDir("ondemand") + "/report.pdf";
  test::writeFile(mine, "old");
  EXPECT_EQ(checkOutputTarget(mine, {}), OutputRefusal::None);
}

// A read at an offset leaves the current position alone, stops at the end
// of the file, and refuses a negative offset.
TEST(File, ReadAtKeepsThePosition) {
  const std::string path = test::scratchDir("readat") + "/f.bin";
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(out);
  std::fputs("0123456789", out);
  std::fclose(out);
  CFile f;
  ASSERT_TRUE(f.Open(path, CFile::modeRead));
  char b[8] = {};
  ASSERT_TRUE(f.Seek(2));
  EXPECT_EQ(f.ReadAt(5, b, 3), 3);
  EXPECT_EQ(std::string(b, 3), "567");
  EXPECT_EQ(f.Read(b, 2), 2);
  EXPECT_EQ(std::string(b, 2), "23");
  EXPECT_EQ(f.ReadAt(8, b, 5), 2);
  EXPECT_EQ(std::string(b, 2), "89");
  EXPECT_EQ(f.ReadAt(-1, b, 1), -1);
}

