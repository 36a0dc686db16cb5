// File dialogs and file tests: filters and their index, the save-name
// flow with message 7020, the master-table and data-source dialogs, the
// Browse helper, and the plain file tests.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/edition.h"
#include "platform/profile.h"
#include "resources/strings.h"
#include "tests/app/ui_document.h"

namespace kes {
namespace {

using test::UiFixture;

TEST(FileDialogs, FilterIndexOfExtension) {
  std::string reports(resourceString(kFilterReports));
  std::string indexes(resourceString(kFilterIndexes));
  struct Case {
    const std::string* filter;
    const char* ext;
    int index;
  } cases[] = {
      {&reports, "KP3", 1}, {&reports, "kt6", 2}, {&reports, "KSQ", 1}, {&reports, "XYZ", 1},
      {&reports, "", 1},    {&indexes, "NTX", 5}, {&indexes, "wdx", 7}, {&indexes, "??X", 8},
      {&reports, "KT6X", 2},  // compared on the first three characters
  };
  for (const Case& c : cases)
    EXPECT_EQ(KesDocFileDialogs::FilterIndexOfExtension(*c.filter, c.ext), c.index) << c.ext;
}

TEST(FileDialogs, AppendDirectoryEndsWithASeparatorAndAnEmptyOneIsTheStartFolder) {
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  const std::string start = here;
  // The folder the program started in, not the one it is in now.
  ASSERT_EQ(chdir("/"), 0);
  struct Case {
    const char* dir;
    std::string want;
  } cases[] = {
      {"", start + "/"},
      {"/data", "/data/"},
      {"/data/", "/data/"},
      {"C:\\DATA\\", "C:\\DATA\\"},
  };
  for (const Case& k : cases) EXPECT_EQ(appendDirectory(k.dir), k.want) << k.dir;
  ASSERT_EQ(chdir(start.c_str()), 0);
}

TEST(FileDialogs, CleanFileName) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"  Sales/East:Q1*", "Sales East Q1 "},
      {"Sales Report_2.v1", "Sales Report_2.v1"},
      {"a\\b?c\"d", "a b c d"},
      {"   ", ""},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    cleanFileName(s);
    EXPECT_EQ(s, c.out) << c.in;
  }
}

TEST(FileDialogs, OpenDialogIsPreparedFromItsArguments) {
  UiFixture f;
  f.host.answerFile("/data/SALES.KSQ");
  ASSERT_EQ(f.doc.PromptOpenFileName(nullptr, "SALES.KP3", "/data/", kFilterReports, "KSQ", 627, 1044), 1);
  EXPECT_EQ(f.doc.ChosenPath(), "/data/SALES.KSQ");
  const FileDialogRequest& r = f.host.fileRequests().back();
  EXPECT_FALSE(r.save);
  EXPECT_EQ(r.filterIndex, 1);
  EXPECT_EQ(r.initialDir, "/data");
  EXPECT_EQ(r.title, "Fatal error. Save your report, and exit the program");
  EXPECT_EQ(r.helpTopic, 1044);
  EXPECT_TRUE(r.flags & kOfnFileMustExist);
  ASSERT_EQ(r.filters.size(), 2u);
  EXPECT_EQ(r.filters[1].first, "Template Files (*.KSQ;*.KT6)");
  EXPECT_EQ(r.filters[1].second, "*.KSQ;*.KT6");
  // No extension in the name: the default extension picks the pair.
  f.host.cancelFile();
  EXPECT_EQ(f.doc.PromptOpenFileName(nullptr, "SALES", "C:\\", kFilterReports, "KT6", 0, 0), 0);
  EXPECT_EQ(f.host.fileRequests().back().filterIndex, 2);
  EXPECT_EQ(f.host.fileRequests().back().initialDir, "C:\\") << "a drive root keeps its backslash";
  EXPECT_EQ(f.calls.back(), "sync 0") << "Cancel brings the layout cursor up to date";
}

TEST(FileDialogs, DatabaseAndIndexFiltersFromTheIniFile) {
  UiFixture f;
  ASSERT_TRUE(writePrivateProfileString("Defaults", "Databases", "Tables (*.TBL)|*.TBL|",
                                        editionNames().mainIni));
  auto pairs = f.doc.LoadFileFilter(kFilterDatabases);
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].second, "*.TBL");
  EXPECT_EQ(f.doc.LoadFileFilter(kFilterDatabases2), pairs) << "1192 is read like 206";
  EXPECT_EQ(f.doc.LoadFileFilter(kFilterIndexes).size(), 8u) << "no ini key: the text itself";
  writePrivateProfileString("Defaults", "Databases", nullptr, editionNames().mainIni);
  setEdition(Edition::Xbase);
  auto xbase = f.doc.LoadFileFilter(kFilterReports);
  auto databases = f.doc.LoadFileFilter(kFilterDatabases);
  auto second = f.doc.LoadFileFilter(kFilterDatabases2);
  setEdition(Edition::Sql);
  ASSERT_EQ(xbase.size(), 2u);
  EXPECT_EQ(xbase[0].second, "*.KXB;*.KP5;*.KP1");
  EXPECT_EQ(databases.size(), 2u);
  EXPECT_EQ(second.size(), 1u);
}

TEST(FileDialogs, SavingToANewLibraryAsksAndNoShowsTheDialogAgain) {
  UiFixture f;
  std::string dir = test::scratchDir("save");
  f.doc.FileLinks().reportFromLibrary = [] { return true; };
  f.host.answerFile(dir + "/NEW.kt6");
  f.host.answerFile(dir + "/NEW.KSQ");
  ASSERT_EQ(f.doc.PromptSaveReportName(nullptr, "  East/West:*", dir, kFilterReports, "KSQ", 0), 1);
  EXPECT_EQ(f.doc.ChosenPath(), dir + "/NEW.KSQ");
  ASSERT_EQ(f.host.fileRequests().size(), 2u);
  EXPECT_EQ(f.host.fileRequests()[0].fileName, "East West  ");
  EXPECT_TRUE(f.host.fileRequests()[0].save);
  EXPECT_EQ(f.host.fileRequests()[0].helpTopic, 1114);
  EXPECT_EQ(f.host.fileRequests()[1].fileName, dir + "/NEW.kt6") << "back with the name typed";
  ASSERT_EQ(f.host.messages().size(), 1u);
  EXPECT_EQ(f.host.messages()[0].type, kMsgYesNoNo);
  EXPECT_EQ(f.host.messages()[0].text, resourceString(7020));
  EXPECT_EQ(f.host.messages()[0].result, kIdNo) << "No is the default";

  // Yes keeps the library name; an existing library is taken at once.
  f.host.answerFile(dir + "/NEW.KP6");
  f.host.answer(kIdYes);
  EXPECT_EQ(f.doc.PromptSaveReportName(nullptr, nullptr, dir, kFilterReports, "KSQ", 0), 1);
  EXPECT_EQ(f.doc.ChosenPath(), dir + "/NEW.KP6");
  test::writeFile(dir + "/OLD.KP6", "x");
  f.host.answerFile(dir + "/OLD.KP6");
  EXPECT_EQ(f.doc.PromptSaveReportName(nullptr, nullptr, dir, kFilterReports, "KSQ", 0), 1);
  EXPECT_EQ(f.host.messages().size(), 2u);
  f.host.cancelFile();
  EXPECT_EQ(f.doc.PromptSaveReportName(nullptr, nullptr, dir, kFilterReports, "KSQ", 0), 0);
}

TEST(FileDialogs, MasterTableAndDataSourceChoices) {
  UiFixture f;
  f.host.answerFile("/data/CUST.DBF", 0, true);
  EXPECT_EQ(f.doc.PromptMasterTableFile(nullptr, nullptr, "/data", kFilterDatabases, "DBF", 0, 1044), 1);
  EXPECT_TRUE(f.doc.NoMasterTable());
  EXPECT_EQ(f.host.fileRequests().back().checkBoxText, "&Create report without master table");

  std::vector<std::string> connected;
  KesDocFileLinks& l = f.doc.FileLinks();
  l.dataSourceNames = [] { return std::vector<std::string>{"Sales", "Stock"}; };
  l.connectDataSource = [&](const std::string& s) {
    connected.push_back(s);
    return s == "Sales";
  };
  l.useReportDataSource = [&](const std::string&) {
    connected.push_back("own");
    return 0;
  };
  bool failed = false;
  f.host.answerFile("/r/A.KSQ", 0, false, 0);
  EXPECT_EQ(f.doc.PromptReportWithDataSource(nullptr, nullptr, "/r", kFilterReports, "KSQ", 0, 0, &failed), 1);
  EXPECT_FALSE(failed);
  EXPECT_EQ(f.host.fileRequests().back().comboLabel, "Data &Source:");
  f.host.answerFile("/r/A.KSQ", 0, false, 1);
  EXPECT_EQ(f.doc.PromptReportWithDataSource(nullptr, nullptr, "/r", kFilterReports, "KSQ", 0, 0, &failed), 0);
  EXPECT_TRUE(failed);
  failed = false;
  l.alwaysUseReportDataSource = [] { return true; };
  f.host.answerFile("/r/A.KSQ");
  EXPECT_EQ(f.doc.PromptReportWithDataSource(nullptr, nullptr, "/r", kFilterReports, "KSQ", 0, 0, &failed), 0);
  EXPECT_TRUE(failed);
  EXPECT_EQ(f.host.fileRequests().back().comboId, 0) << "a plain open dialog";
  EXPECT_EQ(connected, (std::vector<std::string>{"Sales", "Stock", "own"}));
}

constexpr ControlDecl kBrowseControls[] = {
    {1001, ControlKind::Edit, ""},
    {1002, ControlKind::Edit, ""},
    {kIdOk, ControlKind::DefPushButton, "OK"},
};
const DialogTemplate kBrowse{"DBrowseTest", 0, "Paths", kBrowseControls};

TEST(FileDialogs, BrowseDialogPath) {
  UiFixture f;
  std::string dir = test::scratchDir("browse");
  test::writeFile(dir + "/table.dbf", "x");
  f.host.onDialog("DBrowseTest", [&](Dialog& d) {
    struct Case {
      std::string answer, expected;
    } folders[] = {
        {"C:\\", "C:\\"},
        {"C:\\REPORTS\\", "C:\\REPORTS"},
        {"\\\\server\\share\\", "\\\\server\\share\\"},
        {"/", "/"},
        {dir + "/", dir},
        {dir + "/table.dbf", dir},
    };
    for (const Case& c : folders) {
      f.host.answerFolder(c.answer);
      EXPECT_EQ(f.doc.BrowseDialogPath(d, 1001, "/default", nullptr, false, 0, 0, "", 0), 1);
      EXPECT_EQ(d.text(1001), c.expected) << c.answer;
    }
    EXPECT_EQ(f.host.folderRequests().front().initialDir, "/default");
    // File mode: the edit's name is proposed, its folder is where it starts.
    d.setText(1002, dir + "/table.dbf");
    f.host.answerFile(dir + "/other.dbf");
    EXPECT_EQ(f.doc.BrowseDialogPath(d, 1002, "", nullptr, true, kFilterDatabases, 0, "DBF", 0), 1);
    EXPECT_EQ(d.text(1002), dir + "/other.dbf");
    EXPECT_EQ(f.host.fileRequests().back().fileName, "table.dbf");
    EXPECT_EQ(f.host.fileRequests().back().initialDir, dir);
    EXPECT_EQ(f.host.fileRequests().back().helpTopic, 1060);
    // Cancel changes nothing; an empty edit takes the default routine.
    d.setText(1002, "");
    f.host.cancelFile();
    EXPECT_EQ(f.doc.BrowseDialogPath(d, 1002, "", [] { return std::string("/fallback/"); }, true,
                                     kFilterDatabases, 0, "DBF", 0), 0);
    EXPECT_EQ(d.text(1002), "");
    EXPECT_EQ(f.host.fileRequests().back().initialDir, "/fallback");
    d.userClick(kIdOk);
  });
  Dialog dlg(kBrowse);
  EXPECT_EQ(dlg.doModal(), kIdOk);
}

TEST(FileTests, ReadableCreatableDirectoriesAndDeletion) {
  UiFixture f;
  std::string dir = test::scratchDir("files");
  std::string file = dir + "/a.txt";
  test::writeFile(file, "abc");
  EXPECT_EQ(f.doc.CanReadFile(file.c_str()), 1);
  EXPECT_EQ(f.doc.CanReadFile((dir + "/none").c_str()), 0);
  EXPECT_EQ(f.doc.CanReadFile(nullptr), 0);
  EXPECT_EQ(f.doc.IsDirectory(dir.c_str()), 1);
  EXPECT_EQ(f.doc.IsDirectory(file.c_str()), 0);
  EXPECT_EQ(f.doc.IsDirectory(""), 0);

  struct stat st {};
  EXPECT_EQ(f.doc.TestFileCreatable(file.c_str(), &st), 1);
  EXPECT_EQ(st.st_size, 3);
  std::string fresh = dir + "/fresh.txt";
  EXPECT_EQ(f.doc.TestFileCreatable(fresh.c_str(), &st), 1);
  EXPECT_FALSE(test::fileExists(fresh)) << "the test file is removed again";
  std::string missing = dir + "/no/such/x.txt";
  EXPECT_EQ(f.doc.TestFileCreatable(missing.c_str(), &st), 0);
  if (geteuid() != 0) {  // permissions do not stop root
    std::string locked = test::scratchDir("locked");
    chmod(locked.c_str(), 0555);
    EXPECT_EQ(f.doc.TestFileCreatable((locked + "/x.txt").c_str(), &st), 0);
    EXPECT_FALSE(test::fileExists(locked + "/x.txt"));
    chmod(locked.c_str(), 0755);
  }

  FileHandle h = f.doc.CreateFileForWrite((dir + "/out.txt").c_str());
  ASSERT_NE(h, kNoFile);
  EXPECT_EQ(::write(h, "hi", 2), 2);
  ::close(h);
  EXPECT_EQ(f.doc.LastFileAttributes(), 0x80u);
  EXPECT_EQ(test::readFile(dir + "/out.txt"), "hi");
  EXPECT_EQ(f.doc.OpenFileHandle((dir + "/none").c_str(), false, false, 0), kNoFile);

  EXPECT_EQ(f.doc.DeleteFileIfExists(file.c_str()), 1);
  EXPECT_FALSE(test::fileExists(file));
  EXPECT_EQ(f.doc.DeleteFileIfExists(file.c_str()), 0);
  EXPECT_EQ(f.doc.DeleteFileIfExists(dir.c_str()), 0) << "a folder is not a file to delete";

  EXPECT_EQ(f.doc.DisplayFileName(nullptr), nullptr);
  EXPECT_EQ(f.doc.DisplayFileName(""), nullptr);
  EXPECT_STREQ(f.doc.DisplayFileName("C:\\REPORTS\\SALES.KSQ"), "SALES.KSQ");

  std::string folder;
  f.doc.FileLinks().defaultDataDirPath = [] { return std::string("/data/"); };
  f.doc.GetReportFolder(folder);
  EXPECT_EQ(folder, "/data/");
  f.doc.FileLinks().currentReportPath = [] { return std::string("/r/east/SALES.KSQ"); };
  f.doc.GetReportFolder(folder);
  EXPECT_EQ(folder, "/r/east");
}

}  // namespace
}  // namespace kes
