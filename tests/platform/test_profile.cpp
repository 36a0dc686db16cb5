#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {
std::string iniWith(const std::string& text) {
  std::string path = test::scratchDir("ini") + "/t.ini";
  test::writeFile(path, text);
  return path;
}

// Once the last change of path lies a file time step in the past, what is
// read of it is kept (see settledBefore): waits for that moment.
bool waitUntilSettled(const std::string& path) {
  return test::waitUntil([&path] {
    struct stat st {};
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return stat(path.c_str(), &st) == 0 && settledBefore(st.st_ctim, now);
  });
}
}  // namespace

TEST(Profile, ReadsWithWindowsSemantics) {
  std::string f = iniWith(
      "; comment\r\n"
      "[Defaults]\r\n"
      "  FaceName =  Times New Roman  \r\n"
      "Quoted=\"  padded \"\r\n"
      "Num=42abc\r\n"
      "Neg=-12\r\n"
      "Empty=\r\n"
      "FaceName=second\r\n"
      "garbage line without equals\r\n"
      "[defaults]\r\n"
      "Other=1\r\n");
  EXPECT_EQ(profileString(f, "DEFAULTS", "facename", "x"), "Times New Roman");
  EXPECT_EQ(profileString(f, "Defaults", "Quoted", "x"), "  padded ");
  EXPECT_EQ(profileString(f, "Defaults", "Missing", "dflt  "), "dflt");
  EXPECT_EQ(profileString(f, "Defaults", "Other", "dflt"), "dflt");  // first section wins
  EXPECT_EQ(getPrivateProfileInt("Defaults", "Num", 7, f), 42);
  EXPECT_EQ(getPrivateProfileInt("Defaults", "Neg", 7, f), -12);
  EXPECT_EQ(getPrivateProfileInt("Defaults", "Empty", 7, f), 0);
  EXPECT_EQ(getPrivateProfileInt("Defaults", "Missing", 7, f), 7);
  EXPECT_EQ(getPrivateProfileInt("Nope", "Num", 7, f), 7);
}

TEST(Profile, BufferSizeTruncation) {
  std::string f = iniWith("[S]\nKey=abcdef\n[T]\nA=1\n");
  char buf[4];
  EXPECT_EQ(getPrivateProfileString("S", "Key", "", buf, 4, f), 3u);
  EXPECT_STREQ(buf, "abc");
  char list[64];
  uint32_t n = getPrivateProfileString(nullptr, nullptr, "", list, sizeof list, f);
  EXPECT_EQ(std::string(list, n), std::string("S\0T\0", 4));
  char small[4];
  EXPECT_EQ(getPrivateProfileString(nullptr, nullptr, "", small, 4, f), 2u);  // size - 2
  n = getPrivateProfileString("S", nullptr, "", list, sizeof list, f);
  EXPECT_EQ(std::string(list, n), std::string("Key\0", 4));
}

TEST(Profile, WritesKeepCommentsAndCreateFiles) {
  std::string f = iniWith("; keep me\n[A]\nx=1\n\n; between\n[B]\ny=2\n");
  ASSERT_TRUE(writePrivateProfileString("a", "X", "10", f));
  ASSERT_TRUE(writePrivateProfileString("A", "z", "3", f));
  ASSERT_TRUE(writePrivateProfileString("C", "w", "4", f));
  ASSERT_TRUE(writePrivateProfileString("B", "y", nullptr, f));
  EXPECT_EQ(test::readFile(f), "; keep me\n[A]\nX=10\nz=3\n\n; between\n[B]\n\n[C]\nw=4\n");
  ASSERT_TRUE(writePrivateProfileString("A", nullptr, nullptr, f));
  EXPECT_EQ(test::readFile(f), "; keep me\n[B]\n\n[C]\nw=4\n");

  std::string fresh = test::scratchDir("ini") + "/new.ini";
  ASSERT_TRUE(writePrivateProfileString("S", "k", "v", fresh));
  EXPECT_EQ(test::readFile(fresh), "[S]\nk=v\n");
}

TEST(Profile, BareNamesLiveInTheSettingsFolderAndWinIni) {
  ASSERT_TRUE(writePrivateProfileString("S", "k", "v", "bare.ini"));
  EXPECT_TRUE(pathExists(test::home() + "/bare.ini"));
  ASSERT_TRUE(writeProfileString("intl", "sDecimal", ","));
  EXPECT_EQ(profileString(test::home() + "/win.ini", "intl", "sDecimal", "."), ",");
  // A name written in another case by someone else is still found.
  test::writeFile(test::home() + "/UPPER.INI", "[x]\ny=5\n");
  EXPECT_EQ(getPrivateProfileInt("x", "y", 0, "upper.ini"), 5);
}

TEST(Profile, UnreadableOrGarbageFilesGiveDefaults) {
  EXPECT_EQ(profileString("/nonexistent/dir/x.ini", "a", "b", "d"), "d");
  std::string garbage(4096, '\0');
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = char((i * 7919) & 0xFF);
  std::string f = iniWith(garbage);
  EXPECT_EQ(getPrivateProfileInt("Special", "KSQHANDLES", 55, f), 55);
  EXPECT_FALSE(writePrivateProfileString("a", "b", "c", "/nonexistent/dir/x.ini"));
}

namespace {
ino_t profileFileInode(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}
}  // namespace

// A write of what a key already reads as leaves the file as it stands (the
// same file, its own spelling kept); any other value replaces the line.
TEST(Profile, WritingWhatIsThereLeavesTheFileAlone) {
  const std::string stored = "[Keys]\n  Path = /opt/kes/  \nQuoted=\"a b\"\nCount=7\n";
  struct Case {
    const char* key;
    const char* value;
    bool rewritten;
    const char* after;
  } cases[] = {
      {"path", "/opt/kes/", false, nullptr},
      {"PATH", "  /opt/kes/\t", false, nullptr},
      {"Quoted", "\"a b\"", false, nullptr},
      {"Count", "7", false, nullptr},
      {"Count", "8", true, "[Keys]\n  Path = /opt/kes/  \nQuoted=\"a b\"\nCount=8\n"},
      {"Quoted", "a b", true, "[Keys]\n  Path = /opt/kes/  \nQuoted=a b\nCount=7\n"},
      {"Path", "/opt/kes", true, "[Keys]\nPath=/opt/kes\nQuoted=\"a b\"\nCount=7\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    const std::string f = iniWith(stored);
    const ino_t before = profileFileInode(f);
    ASSERT_TRUE(writePrivateProfileString("keys", c.key, c.value, f));
    EXPECT_EQ(test::readFile(f), c.rewritten ? std::string(c.after) : stored);
    EXPECT_EQ(profileFileInode(f) != before, c.rewritten);
  }
}

// A folder's names are listed once and the listing answers later look-ups
// while the folder is unchanged; a file added, renamed or removed is seen
// at once. The folder's opens are watched with inotify.
TEST(Paths, CaseBlindLookupListsAFolderAgainOnlyWhenItChanged) {
  const std::string dir = test::scratchDir("listing");
  test::writeFile(dir + "/Data.TXT", "x");
  ASSERT_TRUE(waitUntilSettled(dir));
  const int watch = inotify_init1(IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, dir.c_str(), IN_OPEN), 0);
  auto folderOpened = [watch] {
    alignas(inotify_event) char events[4096];
    bool any = false;
    while (read(watch, events, sizeof events) > 0) any = true;
    return any;
  };
  EXPECT_EQ(findFileNoCase(dir, "data.txt"), dir + "/Data.TXT");
  EXPECT_TRUE(folderOpened());
  EXPECT_EQ(findFileNoCase(dir, "missing.ini"), "");
  EXPECT_EQ(findFileNoCase(dir, "DATA.txt"), dir + "/Data.TXT");
  EXPECT_FALSE(folderOpened());

  test::writeFile(dir + "/Missing.INI", "y");
  EXPECT_EQ(findFileNoCase(dir, "missing.ini"), dir + "/Missing.INI");
  ASSERT_EQ(std::rename((dir + "/Missing.INI").c_str(), (dir + "/Other.ini").c_str()), 0);
  EXPECT_EQ(findFileNoCase(dir, "missing.ini"), "");
  EXPECT_EQ(findFileNoCase(dir, "OTHER.INI"), dir + "/Other.ini");
  ASSERT_EQ(std::remove((dir + "/Data.TXT").c_str()), 0);
  EXPECT_EQ(findFileNoCase(dir, "data.txt"), "");
  close(watch);
}

// A settings file is read and parsed once while it is unchanged, however
// many keys are read; a write, ours or another program's in place with the
// same size, is seen by the next read. The file's opens are watched.
TEST(Profile, ReadsParseAFileOnceWhileItIsUnchanged) {
  const std::string f = iniWith("[Driver]\nLimit=10\nName=abc\n");
  ASSERT_TRUE(waitUntilSettled(f));
  const int watch = inotify_init1(IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, f.c_str(), IN_OPEN), 0);
  auto fileOpened = [watch] {
    alignas(inotify_event) char events[4096];
    bool any = false;
    while (read(watch, events, sizeof events) > 0) any = true;
    return any;
  };
  EXPECT_EQ(getPrivateProfileInt("driver", "limit", 0, f), 10);
  EXPECT_TRUE(fileOpened());
  for (int i = 0; i < 50; ++i) EXPECT_EQ(getPrivateProfileInt("Driver", "Limit", 0, f), 10);
  EXPECT_EQ(profileString(f, "driver", "name", ""), "abc");
  EXPECT_EQ(profileKeys(f, "driver"), (std::vector<std::string>{"Limit", "Name"}));
  EXPECT_FALSE(fileOpened());

  // Another program rewrites the file in place, same size.
  FILE* out = std::fopen(f.c_str(), "r+");
  ASSERT_NE(out, nullptr);
  std::fputs("[Driver]\nLimit=20\nName=xyz\n", out);
  std::fclose(out);
  EXPECT_EQ(getPrivateProfileInt("Driver", "Limit", 0, f), 20);
  EXPECT_EQ(profileString(f, "Driver", "Name", ""), "xyz");

  ASSERT_TRUE(writePrivateProfileString("Driver", "Limit", "30", f));
  EXPECT_EQ(getPrivateProfileInt("Driver", "Limit", 0, f), 30);
  ASSERT_EQ(std::remove(f.c_str()), 0);
  EXPECT_EQ(getPrivateProfileInt("Driver", "Limit", 5, f), 5);
  close(watch);
}

// A settings file read takes no output, by its own name or a link to it;
// a file moved away from that name is no settings file any more: it (and
// a file that later takes the node it held) takes output again.
TEST(Profile, SettingsFilesReadAreRefusedAsOutputTargets) {
  const std::string dir = test::scratchDir("settingstarget");
  const std::string ini = dir + "/read.ini", link = dir + "/read.link", moved = dir + "/moved.ini";
  test::writeFile(ini, "[Defaults]\nPts=120\n");
  ASSERT_EQ(profileString(ini, "Defaults", "Pts", ""), "120");
  ASSERT_EQ(symlink(ini.c_str(), link.c_str()), 0);
  EXPECT_EQ(checkOutputTarget(ini, {}), OutputRefusal::ReadByRun);
  EXPECT_EQ(checkOutputTarget(link, {}), OutputRefusal::ReadByRun);
  ASSERT_EQ(rename(ini.c_str(), moved.c_str()), 0);
  test::writeFile(ini, "[Defaults]\nPts=100\n");
  struct Case {
    std::string target;
    OutputRefusal refusal;
  } const cases[] = {{ini, OutputRefusal::ReadByRun},
                     {link, OutputRefusal::ReadByRun},
                     {moved, OutputRefusal::None},
                     {dir + "/new.pdf", OutputRefusal::None}};
  for (const Case& k : cases) EXPECT_EQ(checkOutputTarget(k.target, {}), k.refusal) << k.target;
}

// A run takes the settings as it first reads them: a change another
// program makes during the run shows after it (nested runs end with the
// outer one), while the run's own writes, by a bare name in any case or
// by the path, are read back at once.
TEST(Profile, ARunReadsEachSettingsFileOnceAndItsOwnWritesAtOnce) {
  const std::string file = test::home() + "/Run.ini";
  test::writeFile(file, "[Defaults]\nPts=100\n");
  auto otherProgramWrites = [&](const char* text) {
    const std::string command = "printf '" + std::string(text) + "' > '" + file + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  };
  {
    SettingsRun run;
    EXPECT_EQ(getPrivateProfileInt("Defaults", "Pts", 0, "run.ini"), 100);
    otherProgramWrites("[Defaults]\\nPts=120\\n");
    {
      SettingsRun nested;
      EXPECT_EQ(getPrivateProfileInt("Defaults", "Pts", 0, "RUN.INI"), 100);
    }
    EXPECT_EQ(getPrivateProfileInt("Defaults", "Pts", 0, "run.ini"), 100);
    EXPECT_EQ(profileValue("later.ini", "Defaults", "Pts"), std::nullopt);

    struct Write {
      const char* file;
      const char* value;
    } const writes[] = {{"run.ini", "140"}, {"RUN.INI", "150"}, {"Run.ini", "160"}, {"later.ini", "170"}};
    for (const Write& w : writes) {
      SCOPED_TRACE(w.file);
      const std::string target = std::string(w.file) == "Run.ini" ? file : w.file;
      ASSERT_TRUE(writePrivateProfileString("Defaults", "Pts", w.value, target));
      EXPECT_EQ(profileString(w.file, "Defaults", "Pts", ""), w.value);
      EXPECT_EQ(profileString("run.ini", "Defaults", "Pts", ""), std::string(w.file) == "later.ini" ? "160" : w.value);
    }
    EXPECT_EQ(getPrivateProfileInt("Defaults", "Pts", 0, "LATER.ini"), 170);
    otherProgramWrites("[Defaults]\\nPts=180\\n");
    EXPECT_EQ(getPrivateProfileInt("Defaults", "Pts", 0, "run.ini"), 160);

    // A settings file's place is looked up once, and again after a write.
    int asked = 0;
    auto find = [&] { return std::to_string(++asked); };
    EXPECT_EQ(settingsRunLookup("sql.ini", find), "1");
    EXPECT_EQ(settingsRunLookup("sql.ini", find), "1");
    ASSERT_TRUE(writePrivateProfileString("Defaults", "Other", "1", "run.ini"));
    EXPECT_EQ(settingsRunLookup("sql.ini", find), "2");
  }
  EXPECT_EQ(getPrivateProfileInt("Defaults", "Pts", 0, "run.ini"), 180);
  otherProgramWrites("[Defaults]\\nPts=190\\n");
  EXPECT_EQ(getPrivateProfileInt("Defaults", "Pts", 0, "run.ini"), 190);
  int asked = 0;
  auto find = [&] { return std::to_string(++asked); };
  EXPECT_EQ(settingsRunLookup("sql.ini", find), "1");
  EXPECT_EQ(settingsRunLookup("sql.ini", find), "2");
}
