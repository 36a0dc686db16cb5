// File dialogs and file tests: filters and their index, the save-name
// flow with message 7020, the master-table and data-source dialogs, the
// Browse helper, and the plain file tests.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>

#include <sys/stat.h>
#include <map>
#include <unistd.h>

#include "platform/edition.h"
#include "platform/library_manager.h"
#include "platform/profile.h"
#include "platform/ui/qt_host.h"
#include "resources/strings.h"
#include "tests/app/ui_document.h"

namespace kes {
namespace {

using test::UiFixture;

// The index counts from 1, as file dialogs do, and case is ignored, so "kt6" gives 2. An empty or
// unknown extension falls back to the first pair.
TEST(FileDialogs, FilterIndexOfExtension) {
  // Kept as named strings because the cases below point to them.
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
  // Taken before the change of folder below. The test relies on the process still being in the
  // folder it was started in.
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  const std::string start = here;
  // The folder the program started in, not the one it is in now.
  ASSERT_EQ(chdir("/"), 0);
  // An existing slash or backslash at the end is not doubled, and only the empty name is replaced
  // by the start folder.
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
  // The current folder belongs to the whole process, so it is put back for the tests that follow.
  ASSERT_EQ(chdir(start.c_str()), 0);
}

// Leading spaces are dropped and characters not allowed in a file name become spaces, one for one.
// Trailing ones stay: the star in "  Sales/East:Q1*" leaves a space at the end.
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
    // cleanFileName changes its argument in place, so it gets a copy and c.in stays whole for the
    // failure text.
    std::string s = c.in;
    cleanFileName(s);
    EXPECT_EQ(s, c.out) << c.in;
  }
}

TEST(FileDialogs, OpenDialogIsPreparedFromItsArguments) {
  UiFixture f;
  // Answers are queued before the prompt that uses them, and each dialog shown takes the next one.
  f.host.answerFile("/data/SALES.KSQ");
  // The extension of the proposed name picks the filter pair: KP3 belongs to the first. The title
  // comes from string 627, whatever that text says.
  ASSERT_EQ(f.doc.PromptOpenFileName(nullptr, "SALES.KP3", "/data/", kFilterReports, "KSQ", 627, 1044), 1);
  EXPECT_EQ(f.doc.ChosenPath(), "/data/SALES.KSQ");
  const FileDialogRequest& r = f.host.fileRequests().back();
  EXPECT_FALSE(r.save);
  EXPECT_EQ(r.filterIndex, 1);
  // The closing slash of the folder is removed for the dialog, but not from a drive root such as
  // "C:\", which would then mean something else.
  EXPECT_EQ(r.initialDir, "/data");
  EXPECT_EQ(r.title, "Fatal error. Save your report, and exit the program");
  EXPECT_EQ(r.helpTopic, 1044);
  EXPECT_TRUE(r.flags & kOfnFileMustExist);
  ASSERT_EQ(r.filters.size(), 2u);
  EXPECT_EQ(r.filters[1].first, "Template Files (*.KSQ;*.KT6)");
  EXPECT_EQ(r.filters[1].second, "*.KSQ;*.KT6");
  // No extension in the name: the default extension picks the pair.
  f.host.cancelFile();
  // With no extension in "SALES", KT6 decides and gives pair 2. Cancel returns 0.
  EXPECT_EQ(f.doc.PromptOpenFileName(nullptr, "SALES", "C:\\", kFilterReports, "KT6", 0, 0), 0);
  EXPECT_EQ(f.host.fileRequests().back().filterIndex, 2);
  EXPECT_EQ(f.host.fileRequests().back().initialDir, "C:\\") << "a drive root keeps its backslash";
  EXPECT_EQ(f.calls.back(), "sync 0") << "Cancel brings the layout cursor up to date";
}

TEST(FileDialogs, DatabaseAndIndexFiltersFromTheIniFile) {
  UiFixture f;
  // The main settings file as the file locator found it when the process
  // first asked, whichever edition a test ran in then.
  const std::string ini = libraryManager().iniPath();
  // One label and one pattern divided by bars make one pair. The key is written to the settings
  // file that other tests read too, so it is removed again below.
  ASSERT_TRUE(writePrivateProfileString("Defaults", "Databases", "Tables (*.TBL)|*.TBL|", ini));
  auto pairs = f.doc.LoadFileFilter(kFilterDatabases);
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].second, "*.TBL");
  EXPECT_EQ(f.doc.LoadFileFilter(kFilterDatabases2), pairs) << "1192 is read like 206";
  EXPECT_EQ(f.doc.LoadFileFilter(kFilterIndexes).size(), 8u) << "no ini key: the text itself";
  // A null value deletes the key, so the filters read next come from the program's own texts
  // again.
  writePrivateProfileString("Defaults", "Databases", nullptr, ini);
  setEdition(Edition::Xbase);
  auto xbase = f.doc.LoadFileFilter(kFilterReports);
  auto databases = f.doc.LoadFileFilter(kFilterDatabases);
  auto second = f.doc.LoadFileFilter(kFilterDatabases2);
  // The edition is global. It is set back before the first check, as a failing ASSERT would leave
  // the test and keep Xbase on for later ones.
  setEdition(Edition::Sql);
  ASSERT_EQ(xbase.size(), 2u);
  EXPECT_EQ(xbase[0].second, "*.KXB;*.KP5;*.KP1");
  EXPECT_EQ(databases.size(), 2u);
  EXPECT_EQ(second.size(), 1u);
}

TEST(FileDialogs, SavingToANewLibraryAsksAndNoShowsTheDialogAgain) {
  UiFixture f;
  std::string dir = test::scratchDir("save");
  // The report counts as coming from a library; with a library named that does not exist yet,
  // message 7020 is asked.
  f.doc.FileLinks().reportFromLibrary = [] { return true; };
  // Two answers, because the No to message 7020 brings the dialog up a second time. The second
  // name is a plain report file and is taken without a question.
  f.host.answerFile(dir + "/NEW.kt6");
  f.host.answerFile(dir + "/NEW.KSQ");
  ASSERT_EQ(f.doc.PromptSaveReportName(nullptr, "  East/West:*", dir, kFilterReports, "KSQ", 0), 1);
  EXPECT_EQ(f.doc.ChosenPath(), dir + "/NEW.KSQ");
  ASSERT_EQ(f.host.fileRequests().size(), 2u);
  // The two leading spaces are gone, and the slash, colon and star have each become a space, which
  // leaves two at the end.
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
  // Only this run needs an answer set: the first took the box's default, and the existing OLD.KP6
  // below raises no question.
  f.host.answer(kIdYes);
  EXPECT_EQ(f.doc.PromptSaveReportName(nullptr, nullptr, dir, kFilterReports, "KSQ", 0), 1);
  EXPECT_EQ(f.doc.ChosenPath(), dir + "/NEW.KP6");
  test::writeFile(dir + "/OLD.KP6", "x");
  f.host.answerFile(dir + "/OLD.KP6");
  EXPECT_EQ(f.doc.PromptSaveReportName(nullptr, nullptr, dir, kFilterReports, "KSQ", 0), 1);
  // One message from the No and one from the Yes; the library that exists added none.
  EXPECT_EQ(f.host.messages().size(), 2u);
  f.host.cancelFile();
  EXPECT_EQ(f.doc.PromptSaveReportName(nullptr, nullptr, dir, kFilterReports, "KSQ", 0), 0);
}

TEST(FileDialogs, MasterTableDialogEndsCheckedWithoutAName) {
  UiFixture f;
  // The last argument is the state in which the check box is left. Checked, it wins over the file
  // named: the prompt returns 1 and still reports no master table.
  f.host.answerFile("/data/CUST.DBF", 0, true);
  EXPECT_EQ(f.doc.PromptMasterTableFile(nullptr, nullptr, "/data", kFilterDatabases, "DBF", 0, 1044), 1);
  EXPECT_TRUE(f.doc.NoMasterTable());
  const FileDialogRequest& r = f.host.fileRequests().back();
  EXPECT_EQ(r.checkBoxText, "&Create report without master table");
  EXPECT_EQ(r.checkBoxId, 200);
  EXPECT_EQ(r.checkBoxHelpTopic, 1108);
  EXPECT_TRUE(r.flags & kOfnHideReadOnly);
  // Checked, OK closes without a name; cleared, a name is needed.
  f.host.answerFile("", 0, true);
  EXPECT_EQ(f.doc.PromptMasterTableFile(nullptr, "CUST.DBF", "/data", kFilterDatabases, "DBF", 0, 1044), 1);
  EXPECT_EQ(f.doc.ChosenPath(), "");
  EXPECT_TRUE(f.doc.NoMasterTable());
  EXPECT_TRUE(f.host.problems().empty());
  // The same empty name with the box cleared is no valid answer: the host notes a problem and the
  // prompt returns 0.
  f.host.answerFile("", 0, false);
  EXPECT_EQ(f.doc.PromptMasterTableFile(nullptr, nullptr, "/data", kFilterDatabases, "DBF", 0, 1044), 0);
  EXPECT_EQ(f.host.problems(), std::vector<std::string>{"file dialog: OK without a file name"});
  // The request holds the state the box opened with, checked by the run before, and not the
  // cleared state of this answer.
  EXPECT_TRUE(f.host.fileRequests().back().checkBoxChecked) << "the box starts as it was left";
}

// On screen: the dialog the user sees, the box checked and OK pressed
// with no file named, closes with OK.
TEST(FileDialogs, MasterTableDialogOnScreenClosesCheckedWithoutAName) {
  UiFixture f;
  QtDialogHost qt;
  // Replaces the scripted host that the fixture set, so that a real window opens. It has to be put
  // back before qt goes out of scope.
  setDialogHost(&qt);
  const std::string dir = test::scratchDir("masteropen");
  test::writeFile(dir + "/CUST.DBF", "x");
  // Both start with the value the test does not expect, so a script that gives up early cannot
  // pass by accident.
  bool okEnabledEmpty = true, okEnabledChecked = false;
  QImage shot;
  test::whenFileDialogShows([&](QFileDialog& fd) {
    auto* check = fd.findChild<QCheckBox*>("ctl200");
    auto* buttons = fd.findChild<QDialogButtonBox*>("buttonBox");
    QPushButton* ok = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
    // Rejecting closes the dialog, so a missing control ends in failed checks and not in a prompt
    // that waits for ever.
    if (!check || !ok) return fd.reject();
    okEnabledEmpty = ok->isEnabled();
    check->setChecked(true);
    // Lets the change of the check box take effect before the button's state is read.
    QApplication::processEvents();
    okEnabledChecked = ok->isEnabled();
    fd.resize(720, 460);
    shot = fd.grab().toImage();
    ok->click();
  });
  EXPECT_EQ(f.doc.PromptMasterTableFile(nullptr, nullptr, dir, kFilterDatabases, "DBF", 0, 1044), 1);
  // Put back before the checks, as the ASSERT below could leave the function while qt is about to
  // be destroyed.
  setDialogHost(&f.host);
  EXPECT_FALSE(okEnabledEmpty) << "no name, box cleared: the dialog's own rule";
  EXPECT_TRUE(okEnabledChecked);
  EXPECT_TRUE(f.doc.NoMasterTable());
  EXPECT_EQ(f.doc.ChosenPath(), "");
  ASSERT_FALSE(shot.isNull());
  // The picture is only kept in the build folder for viewing; nothing compares it.
  shot.save(QString(KES_BINARY_DIR) + "/master_open_dialog.png");
}

// Help: offered when the help file and the topic are both set; a path of
// 260 characters or more is no help file. The added controls open their
// own topics.
TEST(FileDialogs, HelpOfTheFileDialogs) {
  UiFixture f;
  const std::string folder = test::scratchDir("filehelp");
  for (const char* page : {"/1044.html", "/1108.html", "/1113.html"}) test::writeFile(folder + page, "<p>help</p>");
  // Only the length of the path and a topic other than 0 count: 259 characters offer help although
  // no such folder was made, 260 do not.
  struct Case {
    std::string file;
    int context;
    bool help;
  } cases[] = {
      {folder, 1044, true},
      {std::string(259, 'h'), 1044, true},
      {std::string(260, 'h'), 1044, false},
      {"", 1044, false},
      {folder, 0, false},
  };
  for (const Case& c : cases) {
    // The flag is asked for in each case, so its absence from the request shows that the dialog
    // took it out. The callback must go with it, or a Help button and its action would disagree.
    ExportFileDialog d(true, c.file, c.context, "KSQ", "", kOfnShowHelp | kOfnExplorer, {}, nullptr);
    EXPECT_EQ(d.HasHelp(), c.help) << c.file.size() << " " << c.context;
    EXPECT_EQ(bool(d.Request().flags & kOfnShowHelp), c.help);
    EXPECT_EQ(bool(d.Request().onHelp), c.help);
  }
  ExportFileDialog plain(true, folder, 1044, "KSQ", "", kOfnShowHelp, {}, nullptr);
  // The callbacks are called directly, without showing a dialog. Their order gives the order of
  // the pages checked below: 1044, 1108 and 1113.
  plain.Request().onHelp();
  MasterOpenFileDialog master(folder, 1044, "DBF", "", 0, {}, nullptr, false);
  master.Request().onControlHelp(master.Request().checkBoxHelpTopic);
  DataSourceOpenFileDialog sources(folder, 1044, "KSQ", "", 0, {}, nullptr, {}, nullptr);
  sources.Request().onControlHelp(sources.Request().comboHelpTopic);
  ASSERT_EQ(f.host.openedPages().size(), 3u);
  EXPECT_NE(f.host.openedPages()[0].find("/1044.html"), std::string::npos);
  EXPECT_NE(f.host.openedPages()[1].find("/1108.html"), std::string::npos);
  EXPECT_NE(f.host.openedPages()[2].find("/1113.html"), std::string::npos);
}

// The data-source choice: each file named shows the source its report
// was saved with, marked when it is not installed; an override only when
// the user picks another source.
TEST(FileDialogs, DataSourceOfTheReportNamed) {
  UiFixture f;
  const std::string dir = test::scratchDir("dsopen");
  // The source each report was saved with. The 31 and 32 letters stand on both sides of the
  // longest name accepted, and the empty one means the report has no source.
  const std::map<std::string, std::string> saved = {
      {"SALES.KSQ", "Sales"}, {"GONE.KSQ", "Gone"}, {"NONE.KSQ", " (None)"},
      {"LONG.KSQ", std::string(32, 'L')}, {"EDGE.KSQ", std::string(31, 'E')}, {"TEXT.KSQ", ""}};
  for (const auto& [name, source] : saved) test::writeFile(dir + "/" + name, "report");
  std::vector<std::string> calls;
  KesDocFileLinks& l = f.doc.FileLinks();
  l.dataSourceNames = [] { return std::vector<std::string>{"Sales", "Stock"}; };
  // Stands in for reading the report: false for a file not in the map or without a source. Without
  // a slash in the path, rfind gives npos, and adding 1 wraps to 0, so the whole text is the name.
  l.readReportDataSource = [&](const std::string& path, std::string& source) {
    auto it = saved.find(path.substr(path.rfind('/') + 1));
    if (it == saved.end() || it->second.empty()) return false;
    source = it->second;
    return true;
  };
  // Together with useReportDataSource this records which way was taken: "connect" for a source the
  // user picked, "own" for the one saved in the report.
  l.connectDataSource = [&](const std::string& s) {
    calls.push_back("connect " + s);
    return true;
  };
  l.useReportDataSource = [&](const std::string& path) {
    calls.push_back("own " + path.substr(path.rfind('/') + 1));
    return 1;
  };
  const std::vector<std::string> installed{"Sales", "Stock"};
  struct Case {
    // When set, this file is shown first and the answer is named after it, so the case covers a
    // change of file within one dialog.
    const char* proposed;  // null: none
    std::string answer;
    int pick;  // -1: the selection shown
    std::vector<std::string> items;
    int selection;
    bool enabled;
    std::string call;
  } cases[] = {
      {nullptr, "SALES.KSQ", -1, installed, 0, true, "own SALES.KSQ"},
      {nullptr, "SALES.KSQ", 0, installed, 0, true, "own SALES.KSQ"},
      {nullptr, "SALES.KSQ", 1, installed, 1, true, "connect Stock"},
      {nullptr, "GONE.KSQ", -1, {"Sales", "Stock", "Gone  (Not available)"}, 2, true, "own GONE.KSQ"},
      {nullptr, "GONE.KSQ", 0, {"Sales", "Stock", "Gone  (Not available)"}, 0, true, "connect Sales"},
      {nullptr, "NONE.KSQ", -1, {"Sales", "Stock", " (None)"}, 2, true, "own NONE.KSQ"},
      {nullptr, "EDGE.KSQ", -1, {"Sales", "Stock", std::string(31, 'E') + "  (Not available)"}, 2, true,
       "own EDGE.KSQ"},
      {nullptr, "LONG.KSQ", -1, installed, -1, false, "own LONG.KSQ"},
      {nullptr, "TEXT.KSQ", -1, installed, -1, false, "own TEXT.KSQ"},
      {nullptr, "MISSING.KSQ", -1, installed, -1, false, "own MISSING.KSQ"},
      // Typed without its extension: the report with it.
      {nullptr, dir + "/GONE", -1, {"Sales", "Stock", "Gone  (Not available)"}, 2, true, "own GONE"},
      // The entry added for one file goes when the next is named.
      {"GONE.KSQ", "SALES.KSQ", -1, installed, 0, true, "own SALES.KSQ"},
      {"GONE.KSQ", "NONE.KSQ", -1, {"Sales", "Stock", " (None)"}, 2, true, "own NONE.KSQ"},
      // A file without a source leaves the combo as it was, disabled.
      {"GONE.KSQ", "TEXT.KSQ", -1, {"Sales", "Stock", "Gone  (Not available)"}, 2, false, "own TEXT.KSQ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer + " " + std::to_string(c.pick));
    calls.clear();
    // The answer is the file name, then 0, the check box state and the source picked in the combo,
    // where -1 leaves the selection as it is.
    f.host.answerFile(c.answer, 0, false, c.pick);
    bool failed = false;
    EXPECT_EQ(f.doc.PromptReportWithDataSource(nullptr, c.proposed, dir, kFilterReports, "KSQ", 0, 1044, &failed), 1);
    EXPECT_FALSE(failed);
    // Read from the results and not the requests, because the combo is filled and changed while
    // files are being named.
    const FileDialogRequest& r = f.host.fileResults().back();
    EXPECT_EQ(r.comboItems, c.items);
    EXPECT_EQ(r.comboSelection, c.selection);
    EXPECT_EQ(r.comboEnabled, c.enabled);
    // Exactly one call is expected. Picking the source already shown, as with SALES.KSQ and 0,
    // still counts as the report's own.
    EXPECT_EQ(calls, std::vector<std::string>{c.call});
  }
  EXPECT_TRUE(f.host.problems().empty());
  EXPECT_EQ(f.host.fileRequests().back().comboLabel, "Data &Source:");
  EXPECT_EQ(f.host.fileRequests().back().comboHelpTopic, 1113);

  // A source that cannot be connected: the open fails.
  l.connectDataSource = [](const std::string&) { return false; };
  // Pick 1 is Stock, which differs from the saved Sales and so needs the connection that now
  // fails. The prompt returns 0 and sets failed.
  f.host.answerFile("SALES.KSQ", 0, false, 1);
  bool failed = false;
  EXPECT_EQ(f.doc.PromptReportWithDataSource(nullptr, nullptr, dir, kFilterReports, "KSQ", 0, 0, &failed), 0);
  EXPECT_TRUE(failed);
  // Reports always open with their own source: a plain open dialog.
  calls.clear();
  l.alwaysUseReportDataSource = [] { return true; };
  f.host.answerFile("GONE.KSQ");
  EXPECT_EQ(f.doc.PromptReportWithDataSource(nullptr, nullptr, dir, kFilterReports, "KSQ", 0, 0, &failed), 1);
  // An id of 0 means that no combo was asked for, so GONE opens with its own source although that
  // is not installed.
  EXPECT_EQ(f.host.fileRequests().back().comboId, 0);
  EXPECT_EQ(calls, std::vector<std::string>{"own GONE.KSQ"});
  // Cancelled: nothing is connected.
  calls.clear();
  // An empty link counts as no, which brings the combo back for the cancelled run.
  l.alwaysUseReportDataSource = nullptr;
  f.host.cancelFile();
  EXPECT_EQ(f.doc.PromptReportWithDataSource(nullptr, nullptr, dir, kFilterReports, "KSQ", 0, 0, &failed), 0);
  EXPECT_TRUE(calls.empty());
}

constexpr ControlDecl kBrowseControls[] = {
    {1001, ControlKind::Edit, ""},
    {1002, ControlKind::Edit, ""},
    {kIdOk, ControlKind::DefPushButton, "OK"},
};
// Nothing here handles the commands of this dialog: the script calls BrowseDialogPath itself and
// then presses OK.
const DialogTemplate kBrowse{"DBrowseTest", 0, "Paths", kBrowseControls};

TEST(FileDialogs, BrowseDialogPath) {
  UiFixture f;
  std::string dir = test::scratchDir("browse");
  test::writeFile(dir + "/table.dbf", "x");
  f.host.onDialog("DBrowseTest", [&](Dialog& d) {
    // A closing separator is removed unless the path is a root, where it is part of the name: a
    // drive, a network share or "/". An existing file gives the folder it is in.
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
      // The false asks for a folder and the later calls with true for a file. The result goes
      // straight into edit 1001.
      EXPECT_EQ(f.doc.BrowseDialogPath(d, 1001, "/default", nullptr, false, 0, 0, "", 0), 1);
      EXPECT_EQ(d.text(1001), c.expected) << c.answer;
    }
    // The first request, since the edit was empty only then; in the later passes it holds the
    // folder chosen before.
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
    // The routine is asked for the starting folder because the edit is empty, and its closing
    // slash is removed as for other folders.
    EXPECT_EQ(f.doc.BrowseDialogPath(d, 1002, "", [] { return std::string("/fallback/"); }, true,
                                     kFilterDatabases, 0, "DBF", 0), 0);
    EXPECT_EQ(d.text(1002), "");
    EXPECT_EQ(f.host.fileRequests().back().initialDir, "/fallback");
    d.userClick(kIdOk);
  });
  Dialog dlg(kBrowse);
  // The script above runs inside this call, and its click on OK ends it.
  EXPECT_EQ(dlg.doModal(), kIdOk);
}

TEST(FileTests, ReadableCreatableDirectoriesAndDeletion) {
  UiFixture f;
  std::string dir = test::scratchDir("files");
  std::string file = dir + "/a.txt";
  test::writeFile(file, "abc");
  // Null, a missing file and an empty name all return 0, so callers need no check of their own
  // before these tests.
  EXPECT_EQ(f.doc.CanReadFile(file.c_str()), 1);
  EXPECT_EQ(f.doc.CanReadFile((dir + "/none").c_str()), 0);
  EXPECT_EQ(f.doc.CanReadFile(nullptr), 0);
  EXPECT_EQ(f.doc.IsDirectory(dir.c_str()), 1);
  EXPECT_EQ(f.doc.IsDirectory(file.c_str()), 0);
  EXPECT_EQ(f.doc.IsDirectory(""), 0);

  struct stat st {};
  // For an existing file the stat structure is filled, here with the 3 bytes of "abc", and the
  // file is kept. A name not in use is tried by creating the file, which must then be removed.
  EXPECT_EQ(f.doc.TestFileCreatable(file.c_str(), &st), 1);
  EXPECT_EQ(st.st_size, 3);
  std::string fresh = dir + "/fresh.txt";
  EXPECT_EQ(f.doc.TestFileCreatable(fresh.c_str(), &st), 1);
  EXPECT_FALSE(test::fileExists(fresh)) << "the test file is removed again";
  std::string missing = dir + "/no/such/x.txt";
  EXPECT_EQ(f.doc.TestFileCreatable(missing.c_str(), &st), 0);
  if (geteuid() != 0) {  // permissions do not stop root
    std::string locked = test::scratchDir("locked");
    // Mode 0555 allows listing but no new files, so the trial file cannot be created. The mode is
    // widened again below to let the folder be cleaned up.
    chmod(locked.c_str(), 0555);
    EXPECT_EQ(f.doc.TestFileCreatable((locked + "/x.txt").c_str(), &st), 0);
    EXPECT_FALSE(test::fileExists(locked + "/x.txt"));
    chmod(locked.c_str(), 0755);
  }

  // The handle works with the plain write and close calls, and the caller has to close it. kNoFile
  // marks a failure, so it is tested before writing.
  FileHandle h = f.doc.CreateFileForWrite((dir + "/out.txt").c_str());
  ASSERT_NE(h, kNoFile);
  EXPECT_EQ(::write(h, "hi", 2), 2);
  ::close(h);
  EXPECT_EQ(f.doc.LastFileAttributes(), 0x80u);
  EXPECT_EQ(test::readFile(dir + "/out.txt"), "hi");
  EXPECT_EQ(f.doc.OpenFileHandle((dir + "/none").c_str(), false, false, 0), kNoFile);

  // Returns 1 only when a file was really removed, so the second call on the same name gives 0.
  EXPECT_EQ(f.doc.DeleteFileIfExists(file.c_str()), 1);
  EXPECT_FALSE(test::fileExists(file));
  EXPECT_EQ(f.doc.DeleteFileIfExists(file.c_str()), 0);
  EXPECT_EQ(f.doc.DeleteFileIfExists(dir.c_str()), 0) << "a folder is not a file to delete";

  // Null and empty names give a null pointer and not an empty string, so the result must be tested
  // before use. A backslash separates folders here too.
  EXPECT_EQ(f.doc.DisplayFileName(nullptr), nullptr);
  EXPECT_EQ(f.doc.DisplayFileName(""), nullptr);
  EXPECT_STREQ(f.doc.DisplayFileName("C:\\REPORTS\\SALES.KSQ"), "SALES.KSQ");

  std::string folder;
  // Used while no report path is known, and handed on as it is, with its closing slash. Once a
  // report is open its folder takes over, without a slash: "/r/east".
  f.doc.FileLinks().defaultDataDirPath = [] { return std::string("/data/"); };
  f.doc.GetReportFolder(folder);
  EXPECT_EQ(folder, "/data/");
  f.doc.FileLinks().currentReportPath = [] { return std::string("/r/east/SALES.KSQ"); };
  f.doc.GetReportFolder(folder);
  EXPECT_EQ(folder, "/r/east");
}

}  // namespace
}  // namespace kes
