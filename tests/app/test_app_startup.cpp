// The application's start-up in both stages, offscreen: the texts and
// switches of the first stage, the title-screen decision, the start-ups
// that end the program, the user name, and the shutdown's order.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QToolBar>
#include <cstdio>

#include "app/kes_app.h"
#include "app/main_frame.h"
#include "app/status_bar.h"
#include "charts/kes_chart.h"
#include "charts/chart_server.h"
#include "document/rep_io.h"
#include "platform/library_manager.h"
#include "platform/codepage.h"
#include "platform/gdi/metafile.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/ui/scripted_host.h"
#include "tests/support/minimal_report.h"
#include "tests/app/edition_scope.h"
#include "tests/support/testsupport.h"

using namespace kes;
using kes::test::EditionScope;

namespace {

constexpr const char* kOwnerKey = "SOFTWARE\\Brenmoor\\Office";

struct IniKey {
  const char* section;
  const char* key;
  std::string value;
};

// A fresh main ini holding the keys given, and the application to start.
struct StartFixture {
  ScriptedDialogHost host;
  CKesApp app;
  explicit StartFixture(const std::string& commandLine, const std::vector<IniKey>& keys = {}) {
    test::ensureApp();
    const std::string ini = libraryManager().iniPath();
    std::remove(profilePath(ini).c_str());
    for (const char* f : {"ksq.ini", "kxb.ini"}) std::remove(profilePath(f).c_str());
    for (const IniKey& k : keys) writePrivateProfileString(k.section, k.key, k.value.c_str(), ini);
    app.SetCommandLine(commandLine);
  }
  ~StartFixture() { app.DestroyMainFrame(); }
  std::string shown() const {
    std::string all;
    for (const auto& m : host.messages()) all += m.text + "\n";
    return all;
  }
};

// A file with the compound-file signature, which opens as a report.
std::string reportFile(std::string_view folder) {
  const std::string report = test::scratchDir(folder) + "/sales.ksq";
  EXPECT_TRUE(test::writeMinimalReportFile(report));
  return report;
}

}  // namespace

// The window title gives the Help menu's texts with its first "&" doubled;
// Librarian "off" in any case clears the library switch; the report icon
// is registered for the edition's report type.
TEST(AppStartup, FirstStageTextsSwitchesAndIcon) {
  struct Case {
    Edition edition;
    std::string title, librarian;
    std::string helpTopics, about;
    bool library;
    const char* iconKey;
  } cases[] = {
      {Edition::Sql, "A&B", "OFF", "&Help Topics for A&&B... F1", "&About A&&B...           Ctrl+F1", false,
       "KSQ.Report.1\\DefaultIcon"},
      {Edition::Xbase, "R&D&Co", "Off", "&Help Topics for R&&D&Co... F1", "&About R&&D&Co...           Ctrl+F1",
       false, "KXB.Report.1\\DefaultIcon"},
      {Edition::Sql, "Plain", "no", "&Help Topics for Plain... F1", "&About Plain...           Ctrl+F1", true,
       "KSQ.Report.1\\DefaultIcon"},
      {Edition::Xbase, "Plain", "", "&Help Topics for Plain... F1", "&About Plain...           Ctrl+F1", true,
       "KXB.Report.1\\DefaultIcon"},
  };
  for (const Case& c : cases) {
    EditionScope scope(c.edition);
    SCOPED_TRACE(c.title + " / " + c.librarian);
    regDeleteKey(RegRoot::ClassesRoot, c.iconKey);
    StartFixture f("", {{"Defaults", "WindowTitle", c.title}, {"Defaults", "Librarian", c.librarian}});
    ASSERT_TRUE(f.app.InitInstance()) << f.shown();
    EXPECT_EQ(f.app.windowTitle(), c.title);
    EXPECT_EQ(f.app.helpTopicsMenuText(), c.helpTopics);
    EXPECT_EQ(f.app.aboutMenuText(), c.about);
    EXPECT_EQ(f.app.librarySwitch(), c.library);
    EXPECT_TRUE(f.app.newShell());
    EXPECT_EQ(regQueryString(RegRoot::ClassesRoot, c.iconKey, "").value_or(""), programPath() + ",-10029");
    EXPECT_EQ(fromQString(f.app.mainFrame()->windowTitle()), c.title);
  }
}

// The title screen is up (frame hidden and disabled, timer 100 running)
// unless a file is named, /G is given or the program starts minimised
// without activation; ShowSplash 0 keeps it away but not the timer, and
// Splash 0 shortens it.
TEST(AppStartup, TitleScreenDecision) {
  const std::string report = reportFile("titledecision");
  struct Case {
    std::string line;
    int show;
    std::vector<IniKey> keys;
    bool titleFlag;     // the show-title-screen flag after start-up
    bool titleWindow;
    bool frameShown;
    int timer;          // 0: not running
  } cases[] = {
      {"", 1, {}, true, true, false, 3000},
      {"", 1, {{"Preferences", "Splash", "0"}}, true, true, false, 100},
      {"", 1, {{"Preferences", "ShowSplash", "0"}}, false, false, false, 3000},
      {"", 7, {}, true, false, true, 0},
      {report, 1, {}, true, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + " show " + std::to_string(c.show) + (c.keys.empty() ? "" : c.keys[0].key));
    StartFixture f(c.line, c.keys);
    ASSERT_TRUE(f.app.InitInstance(c.show)) << f.shown();
    CMainFrame* frame = f.app.mainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(f.app.exitCode(), 0);
    EXPECT_EQ(f.app.showTitleScreen(), c.titleFlag);
    EXPECT_EQ(frame->titleWindow() != nullptr, c.titleWindow);
    EXPECT_EQ(frame->isVisible(), c.frameShown);
    EXPECT_EQ(frame->titleTimer().isActive(), c.timer != 0);
    if (c.timer) {
      EXPECT_EQ(frame->titleTimer().interval(), c.timer);
      EXPECT_FALSE(frame->isEnabled());
    } else {
      EXPECT_FALSE(frame->statusBar()->simpleMode());
    }
  }
}

// Start-ups that end the program: a rejected command line (1001), and an
// unattended run, which never shows the frame nor stores its placement.
// Started as the program starts it for an unattended command line, the
// run makes no frame, menus, bars or layout cursors at all, and says and
// answers the same.
TEST(AppStartup, StartUpsThatEndTheProgram) {
  const std::string report = reportFile("startends");
  struct Case {
    std::string line;
    int code;
    std::string shown;
  } cases[] = {
      {"/Q", 1, "Invalid or duplicate command line argument\n"},
      {"/G", 2, "The /G switch requires a valid Library file and Report name\n"},
      {"/G " + report, 0, ""},  // printed to the PDF printer, beside the report
      {"/G /G " + report, 1, "Invalid or duplicate command line argument\n"},
  };
  for (bool windowless : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(c.line + (windowless ? " (no window asked for)" : ""));
      StartFixture f(c.line);
      f.app.m_frameWhenShown = windowless;
      writeProfileInt(frameProfileFile(), "Frame", "Left", 40);
      const qsizetype windows = QApplication::topLevelWidgets().size();
      EXPECT_FALSE(f.app.InitInstance());
      EXPECT_EQ(f.app.exitCode(), c.code);
      EXPECT_EQ(f.shown(), c.shown);
      if (c.code == 0) {
        const std::string pdf = report.substr(0, report.size() - 4) + ".pdf";
        EXPECT_TRUE(pathExists(pdf)) << pdf;
        std::remove(pdf.c_str());
      }
      if (windowless) {
        EXPECT_EQ(f.app.mainFrame(), nullptr);
        EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
        EXPECT_EQ(f.app.doc().m_layoutCursors, nullptr);
      } else {
        ASSERT_NE(f.app.mainFrame(), nullptr);
        EXPECT_FALSE(f.app.mainFrame()->isVisible());
      }
      // The frame goes without touching the placement the user left.
      f.app.DestroyMainFrame();
      EXPECT_EQ(getPrivateProfileInt("Frame", "Left", 0, frameProfileFile()), 40);
    }
}

// A command line that may ask for an unattended run and does not gets the
// window after all, with its bars, its cursors and the report opened.
TEST(AppStartup, WindowMadeWhenTheRunIsNotUnattended) {
  const std::string report = reportFile("notunattended");
  StartFixture f(report);
  f.app.m_frameWhenShown = true;
  ASSERT_TRUE(f.app.InitInstance()) << f.shown();
  CMainFrame* frame = f.app.mainFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->isVisible());
  EXPECT_NE(frame->layoutView(), nullptr);
  EXPECT_FALSE(frame->findChildren<QToolBar*>().isEmpty());
  EXPECT_NE(f.app.doc().m_layoutCursors, nullptr);
  EXPECT_EQ(f.app.doc().pathName(), report);
  // The frame made late installs the links the document's routines call.
  const auto& links = f.app.doc().dialogs().UiLinks();
  EXPECT_TRUE(links.showLibraryPrompt && links.showItemPrompt && links.syncCursor && links.fillTypefaceList &&
              links.closeLayoutCaret && links.updateFrameTitle && links.rebuildActionBar);
}

// The user name: the registered owner, or in the Xbase edition the
// profile's (at most 63 characters); an owner of 64 bytes or more is no
// name. The report's author texts follow it.
TEST(AppStartup, UserNameFromOwnerOrProfile) {
  const std::string long63(63, 'n'), long64(64, 'n');
  struct Case {
    Edition edition;
    std::string owner;    // registry; empty: none
    std::string profile;  // [User Info] UserName
    std::string user;
  } cases[] = {
      {Edition::Sql, "Ann Lee", "Bob", "Ann Lee"},
      {Edition::Sql, long63, "", long63},
      {Edition::Sql, long64, "", ""},
      {Edition::Sql, "", "Bob", ""},
      {Edition::Xbase, "Ann Lee", "Bob", "Bob"},
      {Edition::Xbase, "", long64 + "xyz", long63},
  };
  for (const Case& c : cases) {
    EditionScope scope(c.edition);
    SCOPED_TRACE(c.owner + " / " + c.profile);
    regDeleteValue(RegRoot::LocalMachine, kOwnerKey, "RegisteredOwner");
    if (!c.owner.empty()) regSetString(RegRoot::LocalMachine, kOwnerKey, "RegisteredOwner", c.owner);
    StartFixture f("", {{"User Info", "UserName", c.profile}});
    ASSERT_TRUE(f.app.InitInstance()) << f.shown();
    EXPECT_EQ(f.app.userName(), c.user);
    ASSERT_NE(f.app.doc().repIO(), nullptr);
    EXPECT_EQ(f.app.doc().repIO()->m_summary.author, c.user);
    EXPECT_EQ(f.app.doc().repIO()->m_summary.lastAuthor, c.user);
  }
  regDeleteValue(RegRoot::LocalMachine, kOwnerKey, "RegisteredOwner");
}

// Started in each edition, the frame comes up when the title screen ends;
// a queued close ends the event loop with 0 after the shutdown's steps in
// their order, which leave the printer library released.
TEST(AppStartup, FrameShowsAndAQueuedCloseQuitsInOrder) {
  for (Edition e : {Edition::Sql, Edition::Xbase}) {
    EditionScope scope(e);
    StartFixture f("", {{"Preferences", "Splash", "0"}});
    ASSERT_TRUE(f.app.InitInstance()) << f.shown();
    CMainFrame* frame = f.app.mainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_NE(f.app.doc().output().m_hOutputDriver, nullptr);
    // A chart of the report with its drawing and the server loaded: the
    // close lets the server and the drawing go and keeps the chart.
    setChartServerFolder(std::string(KES_BINARY_DIR) + "/bin");
    CKesDoc& d = f.app.doc();
    auto entry = std::make_unique<ChartEntry>();
    entry->chart = std::make_shared<CKesChart>(&d.chartHost());
    entry->chart->m_title = "Kept";
    entry->picture = std::make_shared<gdi::Metafile>();
    d.m_charts.push_back(std::move(entry));
    ASSERT_EQ(d.LoadChartServer(), 1);
    std::vector<std::string> steps;
    frame->m_shutdownStep = [&](const char* s) { steps.push_back(s); };
    bool shownAtClose = false;
    QObject::connect(&frame->titleTimer(), &QTimer::timeout, frame, [&] {
      shownAtClose = frame->isVisible() && frame->isEnabled();
      QMetaObject::invokeMethod(frame, &QWidget::close, Qt::QueuedConnection);
    });
    // A start-up that never ends its title screen fails here, not by hanging.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(test::kHangBoundMs);
    // The loop's own code is the program's: nothing at exit changes it.
    EXPECT_EQ(f.app.ExitInstance(QApplication::exec()), 0);
    EXPECT_TRUE(shownAtClose);
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(steps, (std::vector<std::string>{"placement", "band width", "document", "chart server",
                                               "printer library",
                                               "PDF driver", "imaging kit", "preview"}));
    EXPECT_EQ(f.app.doc().output().m_hOutputDriver, nullptr);
    EXPECT_FALSE(chartServerLoaded());
    ASSERT_EQ(d.m_charts.size(), 1u);
    EXPECT_EQ(d.m_charts[0]->chart->m_title, "Kept");
    EXPECT_FALSE(d.m_charts[0]->picture);
    d.m_charts.clear();
    setChartServerFolder("");
  }
}
