// The recent-file list: what it takes, its order and limit, the shortened
// menu names, the profile it survives a restart in, and the File menu
// entries that open a report or drop one that is gone.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <sys/stat.h>

#include <algorithm>

#include "app/kes_app.h"
#include "app/main_frame.h"
#include "app/recent_file_list.h"
#include "document/kes_doc.h"
#include "platform/codepage.h"
#include "platform/library_manager.h"
#include "platform/commands/menus.h"
#include "platform/profile.h"
#include "platform/ui/scripted_host.h"
#include "tests/app/edition_scope.h"
#include "tests/support/minimal_report.h"
#include "tests/support/testsupport.h"

using namespace kes;
using kes::test::EditionScope;

namespace {

std::vector<std::string> recentEntries(const KesRecentFileList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.size() && !list[i].empty(); ++i) out.push_back(list[i]);
  return out;
}

KesRecentFileList makeRecentList() {
  return KesRecentFileList(kCmdRecentFile1, "Recent File List", "File%d", kRecentFileCount,
                           kRecentFileDisplayLength);
}

// The File menu's recent entries after it opened: texts and enabled.
std::vector<std::pair<std::string, bool>> recentMenuEntries(QMenu* file) {
  Q_EMIT file->aboutToShow();
  std::vector<std::pair<std::string, bool>> out;
  for (QAction* a : file->actions()) {
    const uint32_t id = actionCommand(a);
    if (id >= kCmdRecentFile1 && id < kCmdRecentFile1 + kRecentFileCount)
      out.emplace_back(fromQString(a->text()), a->isEnabled());
  }
  return out;
}

}  // namespace

TEST(RecentFiles, TakesReportsAndLibrariesNewestFirstUpToSix) {
  struct Case {
    Edition edition;
    const char *report, *library, *oldLibrary, *otherEdition;
  } cases[] = {
      {Edition::Sql, "KSQ", "KP6", "KP3", "KXB"},
      {Edition::Xbase, "KXB", "KP5", "KP1", "KSQ"},
  };
  for (const Case& c : cases) {
    EditionScope scope(c.edition);
    SCOPED_TRACE(c.report);
    auto path = [](const char* name, const char* ext) { return std::string("C:\\DATA\\") + name + "." + ext; };
    KesRecentFileList list = makeRecentList();
    for (const std::string& p : {path("SALES", c.report), path("B", c.library), path("C", c.oldLibrary),
                                 path("D", c.report)})
      list.Add(p);
    const std::vector<std::string> four{path("D", c.report), path("C", c.oldLibrary), path("B", c.library),
                                        path("SALES", c.report)};
    ASSERT_EQ(recentEntries(list), four);
    // Neither other files, nor a folder named like a report, nor the other
    // edition's reports.
    for (const std::string& p : {std::string("C:\\DATA\\NOTES.TXT"), std::string("C:\\OLD.") + c.report + "\\LIST.TXT",
                                 path("E", c.otherEdition), std::string("C:\\DATA\\.") + c.report})
      list.Add(p);
    EXPECT_EQ(recentEntries(list), four);
    // The same report in other letters moves up, once.
    std::string lower = path("sales", c.report);
    for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    list.Add(lower);
    EXPECT_EQ(recentEntries(list), (std::vector<std::string>{lower, path("D", c.report), path("C", c.oldLibrary),
                                                              path("B", c.library)}));
    // Two more fill the list; a seventh drops the oldest.
    for (const char* n : {"F", "G", "H"}) list.Add(path(n, c.report));
    EXPECT_EQ(recentEntries(list),
              (std::vector<std::string>{path("H", c.report), path("G", c.report), path("F", c.report), lower,
                                        path("D", c.report), path("C", c.oldLibrary)}));
    // The oldest entry moves up too.
    list.Add(path("C", c.oldLibrary));
    EXPECT_EQ(list[0], path("C", c.oldLibrary));
    EXPECT_EQ(list[5], path("D", c.report));
    EXPECT_EQ(recentEntries(list).size(), 6u);
  }
}

TEST(RecentFiles, AbbreviatePathKeepsTheVolumeAndTheLastFolders) {
  const struct {
    const char* path;
    size_t length;
    const char* shown;
  } cases[] = {
      {"C:\\DATA\\REPORTS\\2024\\SALES", 20, "C:\\DATA\\...\\SALES"},
      {"C:\\DATA\\SALES.KSQ", 20, "C:\\DATA\\SALES.KSQ"},
      {"/data/reports/2024/q1/sales.ksq", 24, "/data/.../q1/sales.ksq"},
      {"\\\\SRV\\SHARE\\DEPT\\X\\Y\\Z\\R.KSQ", 27, "\\\\SRV\\SHARE\\DEPT\\...\\R.KSQ"},
      // No room for the volume: the name alone; no room for the name: cut.
      {"C:\\A\\B\\C\\D\\LONGNAME.KSQ", 16, "LONGNAME.KSQ"},
      {"C:\\X\\VERYLONGREPORTNAME.KSQ", 10, "VERYLON..."},
  };
  for (const auto& c : cases) EXPECT_EQ(abbreviatePath(c.path, c.length, true), c.shown) << c.path;
}

TEST(RecentFiles, ListSurvivesInTheProfileCutToThePathSize) {
  EditionScope scope(Edition::Sql);
  test::ensureApp();
  const std::string file = "recent_test.ini";
  std::remove(profilePath(file).c_str());
  KesRecentFileList list = makeRecentList();
  for (const char* p : {"/r/a.ksq", "/r/b.ksq", "/r/c.ksq"}) list.Add(p);
  ASSERT_TRUE(list.WriteList(file));
  KesRecentFileList again = makeRecentList();
  again.ReadList(file);
  EXPECT_EQ(recentEntries(again), recentEntries(list));
  // A shorter list leaves no entry of the longer one behind.
  KesRecentFileList one = makeRecentList();
  one.Add("/r/z.ksq");
  ASSERT_TRUE(one.WriteList(file));
  again.ReadList(file);
  EXPECT_EQ(recentEntries(again), (std::vector<std::string>{"/r/z.ksq"}));
  // An entry of any length is read cut, never overrun.
  writePrivateProfileString("Recent File List", "File1", (std::string(5000, 'x') + ".ksq").c_str(), file);
  again.ReadList(file);
  EXPECT_EQ(again[0].size(), 260u);
  // A profile that cannot be written says so (a folder in its place).
  const std::string blocked = test::scratchDir("recent_blocked") + "/kxb.ini";
  ASSERT_EQ(mkdir(blocked.c_str(), 0700), 0);
  EXPECT_FALSE(list.WriteList(blocked));
  std::remove(profilePath(file).c_str());
}

TEST(RecentFiles, DisplayNamesNumberTheEntriesAndDoubleAmpersands) {
  EditionScope scope(Edition::Sql);
  KesRecentFileList list = makeRecentList();
  list.Add("/work/x/sales.ksq");
  list.Add("/home/me/very/long/folder/names/go/here/Q&A report.ksq");
  std::string name;
  ASSERT_TRUE(list.GetDisplayName(name, 1, "/WORK/X/"));
  EXPECT_EQ(name, "sales.ksq");
  ASSERT_TRUE(list.GetDisplayName(name, 0, "/work/x/"));
  EXPECT_EQ(name, "/home/.../names/go/here/Q&A report.ksq");
  EXPECT_FALSE(list.GetDisplayName(name, 2, "/"));
}

// Loaded and saved reports join the list, the File menu shows them before
// Exit, an entry opens its report, one whose file is gone is named and
// dropped, and the list comes back after a restart.
TEST(RecentFiles, FileMenuListsLoadedAndSavedReportsAndOpensThem) {
  EditionScope edition{Edition::Xbase};  // reports without data sources
  test::ensureApp();
  std::remove(profilePath(frameProfileFile()).c_str());
  // No catalogue program runs after the save.
  const std::string ini = libraryManager().iniPath();
  writePrivateProfileString("Defaults", "Librarian", "Off", ini);
  ScriptedDialogHost host;
  const std::string folder = test::scratchDir("recent_menu");
  const std::string first = folder + "/first.kxb", second = folder + "/R&D.kxb", gone = folder + "/gone.kxb";
  for (const std::string& p : {first, second, gone}) ASSERT_TRUE(test::writeMinimalReportFile(p));
  {
    CKesApp app;
    app.LoadRecentFileList();
    CMainFrame frame(app);
    CKesDoc& doc = app.doc();
    ASSERT_TRUE(doc.CreateReportObjects());
    QMenu* file = frame.menuBar()->actions().first()->menu();
    EXPECT_EQ(recentMenuEntries(file), (std::vector<std::pair<std::string, bool>>{{"Recent File", false}}));
    ASSERT_EQ(doc.OnOpenDocument(gone), 1);
    ASSERT_EQ(doc.OnOpenDocument(first), 1);
    ASSERT_EQ(doc.OnOpenDocument(second), 1);
    doc.SetModifiedFlag(true);
    doc.OnSaveReport();
    ASSERT_FALSE(doc.IsModified());
    EXPECT_EQ(recentEntries(*app.recentFileList()), (std::vector<std::string>{second, first, gone}));
    const std::vector<std::pair<std::string, bool>> shown{
        {"&1 " + abbreviatePath(second, 40, true).replace(abbreviatePath(second, 40, true).find('&'), 1, "&&"), true},
        {"&2 " + abbreviatePath(first, 40, true), true},
        {"&3 " + abbreviatePath(gone, 40, true), true}};
    EXPECT_EQ(recentMenuEntries(file), shown);
    // The entries stand between Send and Exit.
    std::vector<uint32_t> ids;
    for (QAction* a : file->actions()) ids.push_back(actionCommand(a));
    const auto exit = std::find(ids.begin(), ids.end(), 32016u);
    ASSERT_NE(exit, ids.end());
    EXPECT_EQ(*(exit - 2), kCmdRecentFile1 + 2);
    EXPECT_EQ(file->actions()[int(exit - ids.begin()) - 1]->isSeparator(), true);

    // Entry 2 opens its report and moves up.
    ASSERT_TRUE(frame.router().send(kCmdRecentFile1 + 1));
    EXPECT_EQ(doc.m_szReportPath, first);
    EXPECT_EQ(recentEntries(*app.recentFileList()), (std::vector<std::string>{first, second, gone}));
    // A file that is gone is named and leaves the list.
    std::remove(gone.c_str());
    ASSERT_TRUE(frame.router().send(kCmdRecentFile1 + 2));
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].text, "Cannot open file: " + gone);
    EXPECT_EQ(recentEntries(*app.recentFileList()), (std::vector<std::string>{first, second}));
    EXPECT_EQ(doc.m_szReportPath, first);
    app.ExitInstance(0);
  }
  CKesApp restarted;
  restarted.LoadRecentFileList();
  EXPECT_EQ(recentEntries(*restarted.recentFileList()), (std::vector<std::string>{first, second}));
  writePrivateProfileString("Defaults", "Librarian", nullptr, ini);
}
