// The main frame offscreen: its menus and bars as tables, About through
// command 32032, placement, closing while a report runs, the title screen
// painted into an image and the attribute library.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QGuiApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QToolBar>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>

#include "app/format_bar.h"
#include "app/kes_app.h"
#include "app/main_frame.h"
#include "app/shell_dialogs.h"
#include "app/status_bar.h"
#include "document/kes_doc.h"
#include "platform/library_manager.h"
#include "app/title_window.h"
#include "dialogs/report/install_report_dialogs.h"
#include "dialogs/report/undo_list_dialog.h"
#include "app/toolbar_icons.h"
#include "data/sql/composite_sql.h"
#include "document/undo_list.h"
#include "layout/band_view.h"
#include "layout/layout_views.h"
#include "layout/undo_popup.h"
#include "platform/gdi/picture_table.h"
#include "platform/codepage.h"
#include "platform/commands/menus.h"
#include "platform/edition.h"
#include "platform/gdi/dc.h"
#include "platform/profile.h"
#include "platform/ui/dialog.h"
#include "platform/ui/qt_host.h"
#include "platform/ui/scripted_host.h"
#include "platform/compound_file.h"
#include "tests/app/edition_scope.h"
#include "tests/support/minimal_report.h"
#include "tests/support/odbc_sandbox.h"
#include "tests/support/testsupport.h"

using namespace kes;
using kes::test::EditionScope;

namespace {

// A fresh settings folder per test: the [Frame] section and the main ini.
struct FrameFixture {
  ScriptedDialogHost host;
  CKesApp app;
  std::unique_ptr<CMainFrame> frame;
  FrameFixture() {
    test::ensureApp();
    for (const char* f : {"ksq.ini", "kxb.ini"}) std::remove(profilePath(f).c_str());
    frame = std::make_unique<CMainFrame>(app);
  }
};

std::vector<std::string> popupTitles(QMenuBar* bar) {
  std::vector<std::string> out;
  for (QAction* a : bar->actions()) out.push_back(fromQString(a->text()));
  return out;
}

QAction* menuAction(QMenuBar* bar, uint32_t id) {
  for (QMenu* m : bar->findChildren<QMenu*>())
    for (QAction* a : m->actions())
      if (actionCommand(a) == id) return a;
  return nullptr;
}

std::vector<uint32_t> barIds(QToolBar* bar) {
  std::vector<uint32_t> ids;
  for (QAction* a : bar->actions()) ids.push_back(actionCommand(a));
  return ids;
}

// Runs File > Open through the frame's menu with the Qt dialogs; look
// sees the file dialog, which is then cancelled. The number of dialogs.
int runOpenCommand(FrameFixture& f, const std::function<void(QFileDialog&)>& look) {
  QtDialogHost qt;
  setDialogHost(&qt);
  int shown = 0;
  test::whenFileDialogShows([&](QFileDialog& fd) {
    ++shown;
    look(fd);
    fd.reject();
  });
  if (QAction* open = menuAction(f.frame->menuBar(), 32001)) open->trigger();
  setDialogHost(&f.host);
  return shown;
}

}  // namespace

TEST(MainFrame, MenusFollowTheCommandTables) {
  for (Edition e : {Edition::Sql, Edition::Xbase}) {
    EditionScope scope(e);
    FrameFixture f;
    ASSERT_TRUE(f.frame->created());
    QMenuBar* bar = f.frame->menuBar();
    EXPECT_EQ(popupTitles(bar), (std::vector<std::string>{"&File", "&Edit", "&View", "&Insert", "F&ormat",
                                                          "O&ptions", "&Database", "&Calculations", "&Help"}));
    for (QMenu* m : bar->findChildren<QMenu*>()) updateMenu(m, f.frame->router());
    struct Case {
      uint32_t id;
      const char* text;
      bool enabled;
    } cases[] = {
        {32001, "&Open...\tCtrl+O", true},          // the document's rule
        {30010, "&Save\tCtrl+S", false},            // no report loaded
        {30440, "Li&ne", false},                    // no handler yet
        {30640, e == Edition::Xbase ? "&Query..." : "&Filter...", false},
        {32024, "&Help Topics for Kestrin... F1", true},
        {32032, "&About Kestrin...           Ctrl+F1", true},
    };
    for (const Case& c : cases) {
      QAction* a = menuAction(bar, c.id);
      ASSERT_NE(a, nullptr) << c.id;
      EXPECT_EQ(fromQString(a->text()), c.text) << c.id;
      EXPECT_EQ(a->isEnabled(), c.enabled) << c.id;
    }
    // Show SQL is the SQL edition's only.
    EXPECT_EQ(menuAction(bar, 30650) != nullptr, e == Edition::Sql);
    // No menu text has a word with "KES" inside it (a garbled "Parameter").
    for (QMenu* m : bar->findChildren<QMenu*>())
      for (QAction* a : m->actions()) {
        const std::string text = fromQString(a->text());
        EXPECT_FALSE(std::regex_search(text, std::regex("[a-z]KES"))) << text;
      }
    EXPECT_EQ(fromQString(menuAction(bar, 32808)->text()), "Pa&rameter Field...");
  }
}

TEST(MainFrame, HelpMenuTextsDoubleTheFirstAmpersand) {
  test::ensureApp();
  CKesApp app;
  app.setWindowTitle("A&B&C");
  app.MakeHelpMenuTexts();
  EXPECT_EQ(app.helpTopicsMenuText(), "&Help Topics for A&&B&C... F1");
  EXPECT_EQ(app.aboutMenuText(), "&About A&&B&C...           Ctrl+F1");
}

TEST(MainFrame, ToolbarsHoldTheirPlacesAndTexts) {
  const std::vector<uint32_t> places{32000, 32001, 30010, 0,     30031, 30040, 32787, 30060,
                                     32830, 0,     30110, 30120, 30130, 0,     30100, 30180,
                                     0,     30440, 30450, 30460, 30470, 0,     30600, 30610,
                                     30620, 30630, 30640, 0,     30700, 32808, 30710};
  for (Edition e : {Edition::Sql, Edition::Xbase}) {
    EditionScope scope(e);
    FrameFixture f;
    EXPECT_EQ(barIds(f.frame->mainToolBar()), places);
    struct Tip {
      uint32_t id;
      const char* tip;
      const char* prompt;
    } tips[] = {
        {30640, e == Edition::Xbase ? "Report Query" : "Report Filter",
         e == Edition::Xbase ? "Specifies a report query" : "Specifies a report filter"},
        {30600, "Master Table",
         e == Edition::Xbase ? "Specifies the master table, index and scope" : "Specifies the master table"},
    };
    for (const Tip& t : tips)
      for (QAction* a : f.frame->mainToolBar()->actions())
        if (actionCommand(a) == t.id) {
          EXPECT_EQ(fromQString(a->toolTip()), t.tip);
          EXPECT_EQ(fromQString(a->statusTip()), t.prompt);
        }
    // An SQL-statement report shows View/Change SQL in the Master Table
    // place; the Xbase edition has no such form.
    // The document rebuilds the bar (through the frame's link) when a
    // report of the other kind comes, and back again: the 31 places with
    // their tips, the Undo drop-down and no action left behind.
    const qsizetype children = f.frame->mainToolBar()->findChildren<QAction*>(Qt::FindDirectChildrenOnly).size();
    f.app.doc().m_bUserSqlReport = true;
    f.app.doc().UpdateDatabaseMenus();
    std::vector<uint32_t> ids = barIds(f.frame->mainToolBar());
    std::vector<uint32_t> want = places;
    if (e == Edition::Sql) want[22] = 30601;
    EXPECT_EQ(ids, want);
    EXPECT_FALSE(f.frame->mainToolBar()->isHidden());
    // The bar as a user sees it, in the build folder.
    f.frame->resize(900, 300);
    f.frame->mainToolBar()->resize(f.frame->mainToolBar()->sizeHint());
    f.frame->mainToolBar()->grab().save(QString(KES_BINARY_DIR) + "/action_bar_" +
                                        (e == Edition::Sql ? "sql" : "xbase") + "_statement.png");
    for (QAction* a : f.frame->mainToolBar()->actions())
      if (actionCommand(a) == 30601) {
        EXPECT_EQ(fromQString(a->toolTip()), "View/Change SQL");
        EXPECT_EQ(fromQString(a->statusTip()), "Views or changes the SQL statement");
      }
    f.app.doc().m_bUserSqlReport = false;
    f.app.doc().UpdateDatabaseMenus();
    EXPECT_EQ(barIds(f.frame->mainToolBar()), places);
    EXPECT_EQ(f.frame->mainToolBar()->findChildren<QAction*>(Qt::FindDirectChildrenOnly).size(), children);
    for (QAction* a : f.frame->mainToolBar()->actions())
      if (actionCommand(a) == 30100) {
        auto* b = qobject_cast<QToolButton*>(f.frame->mainToolBar()->widgetForAction(a));
        ASSERT_NE(b, nullptr);
        EXPECT_NE(b->menu(), nullptr);
      }
    f.app.doc().m_settings.actionBar = 0;
    CMainFrame hidden(f.app);
    EXPECT_TRUE(hidden.mainToolBar()->isHidden()) << "[Save List] ActionBar = 0";
    // The format bar: two combo boxes, a gap, then its buttons.
    std::vector<uint32_t> format = barIds(f.frame->formatBar());
    ASSERT_EQ(format.size(), 22u);
    EXPECT_EQ(std::vector<uint32_t>(format.begin() + 4, format.end()),
              (std::vector<uint32_t>{20202, 20203, 20204, 0, 20205, 20206, 20207, 20208, 0, 20209, 20210,
                                     0, 20211, 20212, 0, 20213, 20214, 20215}));
    EXPECT_FALSE(f.frame->formatBar()->isVisibleTo(f.frame.get()));
  }
}

// A button's image is drawn when first shown; it shows as a plain image
// would at the bar's size and at twice that. Its greyed form has the same
// shape with no dark ink left: a black and white picture looks greyed too.
TEST(MainFrame, ToolbarIconsShowTheirDrawnImages) {
  test::ensureApp();
  for (uint32_t id : {30010u, 20202u, 30601u, 32000u, 1u}) {
    const QIcon icon = toolbarIcon(id);
    ASSERT_FALSE(icon.isNull()) << id;
    const QPixmap drawn = icon.pixmap(QSize(16, 15));
    ASSERT_EQ(drawn.size(), QSize(16, 15)) << id;
    const QIcon plain(drawn);
    for (qreal scale : {1.0, 2.0}) {
      for (QIcon::Mode mode : {QIcon::Normal, QIcon::Active})
        EXPECT_EQ(icon.pixmap(QSize(16, 15), scale, mode).toImage(), plain.pixmap(QSize(16, 15), scale, mode).toImage())
            << id << " mode " << int(mode) << " scale " << scale;
      const QImage shape = plain.pixmap(QSize(16, 15), scale).toImage().convertToFormat(QImage::Format_ARGB32);
      const QImage greyed = icon.pixmap(QSize(16, 15), scale, QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
      ASSERT_EQ(greyed.size(), shape.size()) << id << " scale " << scale;
      for (int y = 0; y < shape.height(); ++y)
        for (int x = 0; x < shape.width(); ++x) {
          EXPECT_EQ(qAlpha(greyed.pixel(x, y)) > 0, qAlpha(shape.pixel(x, y)) > 0) << id << " at " << x << "," << y;
          if (qAlpha(greyed.pixel(x, y)) > 0) EXPECT_GE(qGray(greyed.pixel(x, y)), 120) << id << " at " << x << "," << y;
        }
    }
    EXPECT_EQ(icon.actualSize(QSize(32, 32)), plain.actualSize(QSize(32, 32))) << id;
  }
  EXPECT_NE(toolbarIcon(30010).pixmap(QSize(16, 15)).toImage(), toolbarIcon(30031).pixmap(QSize(16, 15)).toImage());
}

TEST(MainFrame, UndoDropDownListsNewestFirst) {
  FrameFixture f;
  CKesView* view = f.frame->layoutView();
  view->undoStack().clear();
  for (int type : {7, 4, 6}) view->undoStack().push_back({type, 0, 0, {}});
  f.frame->OnToolBarDropDown(30100);
  UndoCaptionWnd* popup = f.frame->undoPopup();
  ASSERT_NE(popup, nullptr);
  ASSERT_EQ(popup->list().count(), 3);
  EXPECT_EQ(popup->list().texts()[0], "Insert Lines");
  EXPECT_EQ(popup->list().texts()[2], "Align Fields");
  // Choosing the second row undoes two steps; neither leaves a redo entry.
  popup->list().HoverAt(popup->list().itemHeight() + 1);
  EXPECT_EQ(popup->CaptionText(), "Undo 2 Actions");
  QTest::keyClick(&popup->list(), Qt::Key_Return);
  EXPECT_EQ(f.frame->undoPopup(), nullptr);
  EXPECT_EQ(view->undoStack().size(), 1u);
  EXPECT_EQ(view->redoStack().size(), 0u);
  // Nothing to redo: the popup cannot make its list and goes at once
  // instead of staying up without a list or the focus.
  f.frame->OnToolBarDropDown(30180);
  EXPECT_EQ(f.frame->undoPopup(), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_FALSE(w->objectName() == "undoPopup" && w->isVisible());
}

// A click on the Undo button's arrow opens the list of steps as the popup
// that takes the keys: Escape, as the window system delivers it, closes
// it without an action.
TEST(MainFrame, EscapeClosesTheUndoDropDown) {
  FrameFixture f;
  f.frame->resize(900, 600);
  f.frame->show();
  CKesView* view = f.frame->layoutView();
  view->undoStack().clear();
  for (int type : {7, 4}) view->undoStack().push_back({type, 0, 0, {}});
  f.app.doc().m_bReportLoaded = true;
  f.frame->OnIdleUpdate();
  QToolButton* undo = nullptr;
  for (QAction* a : f.frame->mainToolBar()->actions())
    if (actionCommand(a) == 30100) undo = qobject_cast<QToolButton*>(f.frame->mainToolBar()->widgetForAction(a));
  ASSERT_NE(undo, nullptr);
  ASSERT_TRUE(undo->isEnabled());
  bool opened = false, closed = false;
  // Whatever the click opened is worked from inside its loop, if it runs one.
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!opened) {
      if (!f.frame->undoPopup()) return;
      opened = true;
      QWidget* top = QApplication::activePopupWidget();
      ASSERT_NE(top, nullptr);
      QTest::keyClick(top->windowHandle(), Qt::Key_Escape);
      closed = f.frame->undoPopup() == nullptr;
    }
    while (QWidget* left = QApplication::activePopupWidget()) left->close();
    watch.stop();
  });
  watch.start(10);
  QTest::mouseClick(undo, Qt::LeftButton, {}, QPoint(undo->width() - 3, undo->height() / 2));
  test::waitUntil([&] { return !watch.isActive(); });
  EXPECT_TRUE(opened);
  EXPECT_TRUE(closed);
  EXPECT_EQ(view->undoStack().size(), 2u);
  f.app.doc().m_bReportLoaded = false;
}

// Undo List works on the layout view's stack: the fourth line undoes
// the four newest actions.
TEST(MainFrame, UndoListUndoesTheViewsNewestActions) {
  FrameFixture f;
  InstallReportDialogs(f.app.doc());
  f.app.doc().m_bReportLoaded = true;
  CKesView* view = f.frame->layoutView();
  CommandUpdate idle(30101);
  ASSERT_TRUE(view->GetMessageMap().runUpdate(idle));
  EXPECT_FALSE(idle.enabled());
  for (int type : {0, 1, 3, 5, 7}) view->undoStack().push_back({type, 0, 0, {}});
  CommandUpdate ready(30101);
  view->GetMessageMap().runUpdate(ready);
  EXPECT_TRUE(ready.enabled());
  f.host.onDialog("#10103", [](Dialog& d) {
    EXPECT_EQ(d.count(UndoListDialog::kIdList), 5);
    EXPECT_EQ(d.itemText(UndoListDialog::kIdList, 0), "Align Fields");
    d.userSelect(UndoListDialog::kIdList, 3);
    EXPECT_EQ(d.text(UndoListDialog::kIdCount), "4 actions to undo");
    d.userClick(kIdOk);
  });
  ASSERT_TRUE(view->GetMessageMap().runHandler(30101));
  ASSERT_EQ(view->undoStack().size(), 1u);
  EXPECT_EQ(view->undoStack()[0].type, 0);
  f.app.doc().m_bReportLoaded = false;
}

// While a preview runs, Ctrl+Z is taken and does nothing; afterwards it
// undoes, and the Edit menu's Undo names the newest action.
TEST(MainFrame, ARunningPreviewSwallowsCtrlZ) {
  FrameFixture f;
  CKesDoc& d = f.app.doc();
  d.m_bReportLoaded = true;
  CKesView* view = f.frame->layoutView();
  TextItem moved;
  moved.text = "Moved";
  moved.left = 50, moved.top = 2, moved.right = 90, moved.bottom = 12;
  view->undoStack().push_back({kUndoMove, 1, 0, std::vector<UndoPositionRecord>{{&moved, 0, 10, 2, 50, 12}}});
  EXPECT_EQ(*f.frame->router().state(30100).text(), "&Undo Move (1 Item)\bCtrl+Z");
  d.m_busy = 1;
  d.m_bPreviewOpen = true;
  EXPECT_TRUE(f.frame->PreTranslateKey(Qt::Key_Z, Qt::ControlModifier));
  EXPECT_EQ(view->undoStack().size(), 1u);
  EXPECT_EQ(moved.left, 50);
  d.m_busy = 0;
  d.m_bPreviewOpen = false;
  EXPECT_TRUE(f.frame->PreTranslateKey(Qt::Key_Z, Qt::ControlModifier));
  EXPECT_EQ(moved.left, 10);
  EXPECT_EQ(moved.right, 50);
  EXPECT_TRUE(view->undoStack().empty());
  EXPECT_EQ(view->redoStack().size(), 1u);
  EXPECT_EQ(*f.frame->router().state(30100).text(), "&Undo\bCtrl+Z");
  EXPECT_FALSE(f.frame->router().state(30100).enabled());
  view->redoStack().clear();
  d.m_selection = {};
  d.m_bReportLoaded = false;
}

// Options > Default Settings is offered in the menu and runs "DGlobDef"
// through the layout view.
TEST(MainFrame, DefaultSettingsCommandRunsItsDialog) {
  FrameFixture f;
  InstallShellDialogs(f.app);
  EXPECT_TRUE(f.frame->router().state(32018).enabled());
  std::string caption;
  f.host.onDialog("DGlobDef", [&](Dialog& d) {
    caption = d.caption();
    d.userClick(kIdCancel);
  });
  ASSERT_TRUE(f.frame->layoutView()->GetMessageMap().runHandler(32018));
  EXPECT_EQ(caption, "Default Settings");
}

TEST(MainFrame, AboutCommandRunsTheAboutBox) {
  FrameFixture f;
  f.app.setWindowTitle("Kestrin");
  f.app.doc().dialogs().SetProgramTitle("Kestrin");
  writePrivateProfileString("User Info", "UserName", "Ada Lovelace", libraryManager().iniPath());
  writePrivateProfileString("User Info", "Company", "Engines Ltd", libraryManager().iniPath());
  bool helpLeftItOpen = false;
  f.host.onDialog("DAbout", [&](Dialog& d) {
    EXPECT_EQ(d.caption(), "About Kestrin");
    EXPECT_EQ(d.text(200), "Kestrin Report Designer");
    EXPECT_EQ(d.text(209), "Version  12,  Build 12.0.001");
    EXPECT_EQ(d.text(203), "Ada Lovelace");
    EXPECT_EQ(d.text(204), "Engines Ltd");
    d.onCommand(kIdDialogHelp, Notify::Clicked);  // F1 through the runner
    helpLeftItOpen = !d.isEnded();
    d.userClick(kIdOk);
  });
  EXPECT_TRUE(f.frame->router().send(kCmdAbout));
  ASSERT_EQ(f.host.dialogs().size(), 1u);
  EXPECT_TRUE(helpLeftItOpen);
  EXPECT_TRUE(f.host.problems().empty());
}

// Keys go through the frame's own tables: the layout keys, or the
// point-size keys while a combo box of the format bar has the focus.
TEST(MainFrame, KeysGoThroughTheFrameTables) {
  FrameFixture f;
  f.host.onDialog("DAbout", [](Dialog& d) { d.userClick(kIdOk); });
  EXPECT_TRUE(f.frame->PreTranslateKey(Qt::Key_F1, Qt::ControlModifier));
  EXPECT_EQ(f.host.dialogs().size(), 1u);
  EXPECT_FALSE(f.frame->PreTranslateKey(Qt::Key_Q, Qt::ControlModifier));
  f.frame->m_stateWord = 0x800;
  EXPECT_FALSE(f.frame->PreTranslateKey(Qt::Key_F1, Qt::ControlModifier));
  EXPECT_EQ(f.host.dialogs().size(), 1u);
  // Enter commits the typed size: no font table, so it beeps.
  f.frame->formatBar()->pointSizeCombo()->setEditText("12");
  EXPECT_TRUE(f.frame->PreTranslateKey(Qt::Key_Return, 0));
  EXPECT_EQ(f.host.beeps(), 1);
  // A text edited in place takes every key itself.
  f.frame->m_stateWord = 0;
  f.frame->layoutView()->setEditingInPlace(true);
  EXPECT_FALSE(f.frame->PreTranslateKey(Qt::Key_F1, Qt::ControlModifier));
}

TEST(MainFrame, IdleUpdateShowsThePositionAndButtonStates) {
  FrameFixture f;
  f.frame->RestorePlacement();
  f.frame->statusBar()->SetSimpleMode(false);
  f.frame->statusBar()->SetText(1, "Line:   1   Inch: 0.00");
  // The position pane tells of an open report; without one it is blank.
  f.app.doc().m_bReportLoaded = true;
  f.frame->OnIdleUpdate();
  EXPECT_EQ(f.frame->statusBar()->paneText(1), "Line:   1   Inch: 0.00");
  f.app.doc().m_bReportLoaded = false;
  f.frame->OnIdleUpdate();
  EXPECT_EQ(f.frame->statusBar()->paneText(1), "");
  QAction* save = nullptr;
  for (QAction* a : f.frame->mainToolBar()->actions())
    if (actionCommand(a) == 30010) save = a;
  ASSERT_NE(save, nullptr);
  EXPECT_FALSE(save->isEnabled());
  // The application's idle step: only its first step updates, and it
  // never asks for more idle time.
  f.app.doc().m_bReportLoaded = true;
  EXPECT_FALSE(f.app.OnIdle(1));
  EXPECT_FALSE(save->isEnabled());
  EXPECT_FALSE(f.app.OnIdle(0));
  EXPECT_TRUE(save->isEnabled());
  // The frame's idle time runs the same step.
  f.app.doc().m_bReportLoaded = false;
  EXPECT_TRUE(test::waitUntil([&] { return !save->isEnabled(); }));
}

TEST(MainFrame, AboutPictureSizesTheBox) {
  EditionScope scope(Edition::Xbase);
  FrameFixture f;
  const std::string picture = test::scratchDir("about") + "/about.png";
  QImage image(120, 80, QImage::Format_RGB32);
  image.fill(Qt::blue);
  ASSERT_TRUE(image.save(toQString(picture)));
  writePrivateProfileString("Defaults", "AboutBox", picture.c_str(), libraryManager().iniPath());
  f.host.onDialog("DAbout", [&](Dialog& d) {
    EXPECT_EQ(d.windowRect().width(), 124);
    EXPECT_TRUE(d.isVisible(100));
    EXPECT_EQ(d.controlRect(100), QRect(2, 2, 120, 80));
    EXPECT_EQ(d.controlRect(kIdOk).top(), 85);
    EXPECT_EQ(d.controlRect(kIdOk).left(), (124 - d.controlRect(kIdOk).width()) / 2);
    EXPECT_FALSE(d.isVisible(1066));
    d.userClick(kIdOk);
  });
  f.frame->router().send(kCmdAbout);
  EXPECT_EQ(f.host.dialogs().size(), 1u);
  writePrivateProfileString("Defaults", "AboutBox", nullptr, libraryManager().iniPath());
}

TEST(MainFrame, PlacementIsRestoredFromTheFrameSection) {
  struct Case {
    const char* show;
    const char* left;
    int startShow;
    bool maximised;
    bool stored;  // the stored rectangle applies
  } cases[] = {
      {"3", "40", 1, true, true},        // maximised at a normal start
      {"3", "40", 2, false, true},       // started minimised: Show ignored
      {"1", "-32000", 1, false, false},  // unset position ignored
      {"zz", "junk", 1, false, false},   // damaged values: defaults
  };
  for (const Case& c : cases) {
    FrameFixture f;
    const std::string file = frameProfileFile();
    writePrivateProfileString("Frame", "Show", c.show, file);
    writePrivateProfileString("Frame", "Left", c.left, file);
    writePrivateProfileString("Frame", "Top", "30", file);
    writePrivateProfileString("Frame", "Right", "640", file);
    writePrivateProfileString("Frame", "Bottom", "480", file);
    f.frame->m_showCommand = c.startShow;
    f.frame->RestorePlacement();
    EXPECT_TRUE(f.frame->isVisible()) << c.show << c.left;
    EXPECT_EQ(f.frame->isMaximized(), c.maximised) << c.show << c.left;
    EXPECT_EQ(f.frame->m_showCommand, -1);
    if (c.stored) EXPECT_EQ(f.frame->normalGeometry(), QRect(40, 30, 600, 450)) << c.show;
    else if (std::string(c.left) == "-32000") {
      // First start: most of the screen, centred.
      const QRect room = QGuiApplication::primaryScreen()->availableGeometry(), r = f.frame->normalGeometry();
      EXPECT_GE(r.width(), room.width() * 8 / 10) << c.show << c.left;
      EXPECT_GE(r.height(), room.height() * 8 / 10) << c.show << c.left;
      EXPECT_TRUE(room.contains(r)) << c.show << c.left;
      EXPECT_LE(std::abs(r.center().x() - room.center().x()), 1) << c.show << c.left;
    }
    EXPECT_TRUE(f.frame->statusBar()->isVisible());
    f.frame->hide();
  }
}

// A placement kept from a larger screen (1280x1024 on this one) or partly
// off this screen is not taken: the window comes as at a first start,
// within the screen with its title bar.
TEST(MainFrame, APlacementThatDoesNotFitTheScreenIsPlacedAnew) {
  test::ensureApp();
  const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect kept[] = {QRect(room.topLeft(), room.size() + QSize(256, 256)),
                        QRect(room.right() - 100, room.top() + 20, 400, 300)};
  for (const QRect& r : kept) {
    FrameFixture f;
    const std::string file = frameProfileFile();
    writePrivateProfileString("Frame", "Show", "1", file);
    writePrivateProfileString("Frame", "Left", std::to_string(r.left()).c_str(), file);
    writePrivateProfileString("Frame", "Top", std::to_string(r.top()).c_str(), file);
    writePrivateProfileString("Frame", "Right", std::to_string(r.right() + 1).c_str(), file);
    writePrivateProfileString("Frame", "Bottom", std::to_string(r.bottom() + 1).c_str(), file);
    f.frame->m_showCommand = 1;
    f.frame->RestorePlacement();
    const QRect placed = f.frame->normalGeometry();
    EXPECT_TRUE(room.contains(placed)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    EXPECT_LE(std::abs(placed.center().x() - room.center().x()), 1);
    f.frame->hide();
  }
}

TEST(MainFrame, ClosingWritesThePlacement) {
  FrameFixture f;
  f.frame->setGeometry(50, 60, 500, 300);
  f.frame->RestorePlacement();
  EXPECT_TRUE(f.frame->close());
  const std::string file = frameProfileFile();
  EXPECT_EQ(getPrivateProfileInt("Frame", "Show", 0, file), 1);
  EXPECT_EQ(getPrivateProfileInt("Frame", "Left", 0, file), 50);
  EXPECT_EQ(getPrivateProfileInt("Frame", "Right", 0, file), 550);
  EXPECT_EQ(getPrivateProfileInt("Frame", "Bottom", 0, file), 360);
}

// The band pane's width is stored when the frame closes, from the pane a
// person saw; an unattended run never shows the frame, so it keeps the
// stored width (it used to store 0, which hid the pane at the next start).
TEST(MainFrame, ClosingStoresTheBandPaneWidthOnlyFromAShownFrame) {
  for (const bool shown : {false, true}) {
    FrameFixture f;
    writePrivateProfileString("Save List", "BandWidth", "80", libraryManager().iniPath());
    CKesDoc& d = f.app.doc();
    f.frame->bandPane()->SetPaneWidth(80);
    d.m_bReportLoaded = true;
    if (shown) {
      d.UpdateViewsWithHint(kBandPaneHint);
      f.frame->setGeometry(50, 60, 700, 400);
      f.frame->RestorePlacement();
      QApplication::processEvents();
      auto* split = qobject_cast<QSplitter*>(f.frame->bandPane()->parentWidget());
      ASSERT_NE(split, nullptr);
      split->setSizes({120, 580});
    }
    f.frame->OnDestroy();
    EXPECT_EQ(getPrivateProfileInt("Save List", "BandWidth", -1, libraryManager().iniPath()), shown ? 120 : 80)
        << shown;
    d.m_bReportLoaded = false;
  }
}

// Closing while a report runs asks the run to stop and keeps the frame
// open; the temporary file the run uses stays until the frame closes.
TEST(MainFrame, CloseDuringARunCancelsItAndKeepsTheFrame) {
  FrameFixture f;
  CKesDoc& doc = f.app.doc();
  const std::string temp = test::scratchDir("close") + "/run.tmp";
  test::writeFile(temp, "in use");
  doc.m_szTempFileName = temp;
  f.frame->RestorePlacement();
  doc.m_bRunActive = true;
  EXPECT_FALSE(f.frame->close());
  EXPECT_TRUE(f.frame->isVisible());
  EXPECT_EQ(doc.output().m_RunState, kRunCancelled);
  EXPECT_TRUE(test::fileExists(temp));
  doc.m_bRunActive = false;
  doc.output().EndRun(kRunGoOn);
  EXPECT_TRUE(f.frame->close());
  EXPECT_EQ(f.frame->m_closing, 1);
  EXPECT_FALSE(test::fileExists(temp));
}

// The caption follows the document's title as open, new, save and save
// as set it; without a report it is the program's title.
TEST(MainFrame, CaptionNamesTheReportAsSoonAsItsTitleIsSet) {
  FrameFixture f;
  CKesDoc& doc = f.app.doc();
  ASSERT_TRUE(doc.CreateReportObjects());
  f.frame->setWindowTitle("Kestrin");
  doc.SetTitle("Sales");
  EXPECT_EQ(fromQString(f.frame->windowTitle()), "Kestrin");
  doc.m_bReportLoaded = true;
  doc.SetTitle("Sales");
  EXPECT_EQ(fromQString(f.frame->windowTitle()), "Sales - Kestrin");
  doc.m_szReportPath = "/reports/Budget.kxb";
  doc.FormatFrameTitle(true);
  EXPECT_EQ(fromQString(f.frame->windowTitle()), "Budget.kxb - Kestrin");
  doc.m_szReportPath.clear();
  doc.m_bReportLoaded = false;
}

TEST(MainFrame, TitleTimerEndsTheTitleScreen) {
  FrameFixture f;
  f.frame->ShowTitleWindow();
  ASSERT_NE(f.frame->titleWindow(), nullptr);
  f.frame->StartTitleTimer(1);
  EXPECT_FALSE(f.frame->isEnabled());
  f.frame->OnTitleTimer();
  EXPECT_TRUE(f.frame->isEnabled());
  EXPECT_EQ(f.frame->titleWindow(), nullptr);
  EXPECT_FALSE(f.app.showTitleScreen());
  EXPECT_TRUE(f.frame->isVisible());
}

namespace {
int blackPixels(const QImage& image, QRect area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (qGray(image.pixel(x, y)) < 60) ++n;
  return n;
}
}  // namespace

TEST(TitleWindow, PaintsPictureAndLinesIntoAnImage) {
  test::ensureApp();
  const std::string& ini = libraryManager().iniPath();
  writePrivateProfileString("Defaults", "TitleScreen", nullptr, ini);
  writePrivateProfileString("User Info", "UserName", std::string(80, 'W').c_str(), ini);
  QImage image(600, 400, QImage::Format_RGB32);
  image.fill(Qt::white);
  PictureTable pictures;
  auto dc = gdi::DeviceContext::forImage(&image);
  EXPECT_EQ(CTitleWnd::PaintTitle(*dc, pictures), QSize(520, 320));
  dc->finish();
  // "Licensed to:" at the top of the text column; the user name cut at
  // 171 pixels from x = 320.
  EXPECT_GT(blackPixels(image, QRect(320, 32, 100, 10)), 10);
  EXPECT_GT(blackPixels(image, QRect(320, 45, 171, 12)), 10);
  EXPECT_EQ(blackPixels(image, QRect(320 + 172, 45, 28, 12)), 0);
  writePrivateProfileString("User Info", "UserName", nullptr, ini);
}

TEST(TitleWindow, APictureFileIsShownAloneAndADamagedOneFallsBack) {
  test::ensureApp();
  const std::string& ini = libraryManager().iniPath();
  const std::string dir = test::scratchDir("title");
  QImage red(40, 30, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(toQString(dir + "/t.png")));
  test::writeFile(dir + "/bad.png", "\x89PNG not really");
  struct Case {
    std::string file;
    QSize size;
  } cases[] = {{dir + "/t.png", QSize(40, 30)}, {dir + "/bad.png", QSize(520, 320)},
               {dir + "/missing.bmp", QSize(520, 320)}};
  for (const Case& c : cases) {
    writePrivateProfileString("Defaults", "TitleScreen", c.file.c_str(), ini);
    QImage image(600, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    PictureTable pictures;
    auto dc = gdi::DeviceContext::forImage(&image);
    EXPECT_EQ(CTitleWnd::PaintTitle(*dc, pictures), c.size) << c.file;
    dc->finish();
    if (c.size == QSize(40, 30)) {
      EXPECT_EQ(image.pixel(20, 15), QColor(Qt::red).rgb());
      EXPECT_EQ(blackPixels(image, QRect(0, 0, 600, 400)), 0);  // no text
    }
  }
  writePrivateProfileString("Defaults", "TitleScreen", nullptr, ini);
}

TEST(AttributeLibrary, AFullLibraryShowsItsAboutBoxOneLackingAnExportIsIgnored) {
  const std::string log = test::scratchDir("attrib") + "/calls.log";
  setenv("KES_FAKE_ATTRIB_LOG", log.c_str(), 1);
  struct Case {
    const char* folder;
    Edition edition;
    bool binds;
  } cases[] = {
      {"full", Edition::Sql, true},
      {"lacking", Edition::Sql, false},
      {"full", Edition::Xbase, false},  // the Xbase edition never binds
      {"nowhere", Edition::Sql, false},
  };
  for (const Case& c : cases) {
    EditionScope scope(c.edition);
    std::remove(log.c_str());
    FrameFixture f;
    f.app.SetAttributeLibraryFolder(std::string(KES_FAKE_ATTRIB_DIR) + "/" + c.folder);
    EXPECT_EQ(f.app.BindAttributeLibrary(), c.binds) << c.folder;
    f.app.UnbindAttributeLibrary();
    f.host.onDialog("DAbout", [](Dialog& d) { d.userClick(kIdOk); });
    f.frame->router().send(kCmdAbout);
    EXPECT_EQ(f.host.dialogs().size(), c.binds ? 0u : 1u) << c.folder;
    EXPECT_EQ(test::readFile(log), c.binds ? "ShowAboutBox 1\n" : "") << c.folder;
    EXPECT_FALSE(f.app.attributeLibraryBound()) << "unloaded after the call";
    // With the title screen switched off nothing is shown, not even the
    // library's screen.
    f.app.CloseTitleScreen();
    std::remove(log.c_str());
    CTitleWnd::Show(*f.frame, true);
    EXPECT_EQ(f.frame->titleWindow(), nullptr);
    EXPECT_EQ(test::readFile(log), "") << c.folder;
    // The start-up screen keeps the library until it is closed.
    if (c.binds) {
      EXPECT_EQ(f.app.AttrShowStartup(), 1);
      EXPECT_TRUE(f.app.attributeLibraryBound());
      EXPECT_EQ(f.app.AttrCloseStartup(), 1);
      EXPECT_FALSE(f.app.attributeLibraryBound());
    }
  }
  unsetenv("KES_FAKE_ATTRIB_LOG");
}

// The rulers around the layout view follow the document's four ruler
// flags when a report is loaded and are all hidden when the document is
// emptied. A Save writes no listing file: the listing's file form is
// switched off, whatever the librarian switch says.
TEST(MainFrame, RulersFollowTheFlagsAndASaveWritesNoListingFile) {
  EditionScope edition{Edition::Xbase};  // a report without data sources
  FrameFixture f;
  CKesDoc& doc = f.app.doc();
  ASSERT_TRUE(doc.CreateReportObjects());
  const std::string report = test::scratchDir("listing") + "/sales.kxb";
  ASSERT_TRUE(test::writeMinimalReportFile(report));
  doc.m_settings.showTopRuler = 1;
  doc.m_settings.showBottomRuler = 0;
  doc.m_settings.showLeftRuler = 0;
  doc.m_settings.showRightRuler = 1;
  auto shown = [&] {
    std::string names;
    for (const char* n : {"topRuler", "bottomRuler", "leftRuler", "rightRuler"}) {
      QWidget* w = f.frame->findChild<QWidget*>(n);
      if (w && !w->isHidden()) names += std::string(n) + " ";
    }
    return names;
  };
  EXPECT_EQ(shown(), "");
  ASSERT_EQ(doc.OnOpenDocument(report), 1);
  EXPECT_EQ(shown(), "topRuler rightRuler ");

  const std::string listing = libraryManager().programDirectory() + "rptspec.txt";
  std::remove(listing.c_str());
  doc.SetModifiedFlag(true);
  doc.OnSaveReport();
  EXPECT_FALSE(doc.IsModified()) << (f.host.messages().empty() ? "" : f.host.messages()[0].text);
  EXPECT_FALSE(test::fileExists(listing));

  doc.ResetReport(true);
  EXPECT_EQ(shown(), "");
  EXPECT_TRUE(f.host.messages().empty()) << f.host.messages()[0].text;
}

// Closing the frame asks the document's save question; a cancel keeps the
// frame and the data sources, agreeing lets the frame go and stops the
// SQL edition's query library with its connections.
TEST(MainFrame, ClosingAsksToSaveAndStopsTheQueryLibrary) {
  EditionScope edition{Edition::Sql};
  const test::OdbcSandbox& box = test::odbcSandbox();
  (void)box;
  FrameFixture f;
  CKesDoc& doc = f.app.doc();
  ASSERT_TRUE(doc.CreateReportObjects());
  KesCompositeSql sql{doc, *doc.composite()};
  ASSERT_EQ(sql.ConnectDataSource("KesTest", 0, 1, nullptr), 1);
  doc.m_bReportLoaded = true;
  doc.SetModifiedFlag(true);
  f.frame->show();
  f.host.answer(kIdCancel);
  EXPECT_FALSE(f.frame->close());
  ASSERT_EQ(f.host.messages().size(), 1u);
  EXPECT_EQ(f.host.messages()[0].text, "Save changes to report 'Untitled'?");
  EXPECT_TRUE(f.frame->isVisible());
  EXPECT_FALSE(doc.m_bFrameClosing);
  EXPECT_EQ(sql.ConnectionCount(), 1);
  f.host.answer(kIdNo);
  EXPECT_TRUE(f.frame->close());
  EXPECT_EQ(sql.ConnectionCount(), 0);
  doc.m_bReportLoaded = false;
}

// A run's final counts go to the frame's status line.
TEST(MainFrame, RunCountsGoToTheStatusLine) {
  EditionScope edition{Edition::Sql};
  FrameFixture f;
  CKesDoc& doc = f.app.doc();
  doc.SetRunStatusText(217, 218, "12", "7", 743);
  EXPECT_EQ(f.frame->statusBar()->promptText(), "LIMITED Records Read: 12   Selected: 7");
}

// File > Open of the SQL edition: the file dialog shows the data sources
// beside the files, the source the selected report was saved with chosen.
TEST(MainFrame, OpenCommandOffersTheReportsDataSource) {
  EditionScope edition{Edition::Sql};
  test::odbcSandbox();
  FrameFixture f;
  CKesDoc& doc = f.app.doc();
  ASSERT_TRUE(doc.CreateReportObjects());
  KesCompositeSql sql{doc, *doc.composite()};
  doc.composite()->SetDataAccess(&sql);
  // A report file naming the source KesOther.
  const std::string dir = test::scratchDir("opends");
  const std::string body = std::string("KesOther") + '\0';
  std::string contents = std::string{1, 0, 2, 0, 8, 2} + std::string{91, 0, char(body.size()), 0} + body +
                         std::string{2, 0, 0, 0};
  int error = 0;
  auto w = CompoundFileWriter::Create(dir + "/sales.ksq", &error);
  ASSERT_TRUE(w && w->BeginStream("Contents") && w->Write(contents.data(), contents.size()) && w->EndStream() &&
              w->Commit());
  doc.m_settings.libraryDir = dir;
  doc.m_szCurrentFilePath = dir + "/sales.ksq";
  QStringList items;
  QString selected;
  bool enabled = false;
  QImage shot;
  EXPECT_EQ(runOpenCommand(f,
                           [&](QFileDialog& fd) {
                             if (auto* combo = fd.findChild<QComboBox*>("ctl206")) {
                               for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
                               selected = combo->currentText();
                               enabled = combo->isEnabled();
                             }
                             fd.resize(720, 460);
                             shot = fd.grab().toImage();
                           }),
            1);
  EXPECT_TRUE(items.contains("KesTest") && items.contains("KesOther")) << fromQString(items.join(","));
  EXPECT_EQ(selected, "KesOther");
  EXPECT_TRUE(enabled);
  EXPECT_FALSE(doc.m_bReportLoaded);
  ASSERT_FALSE(shot.isNull());
  shot.save(QString(KES_BINARY_DIR) + "/open_report_data_source.png");
  doc.composite()->SetDataAccess(nullptr);
  sql.StopQueryLibrary();
}

// The Xbase edition's File > Open is the plain file dialog: no data sources.
TEST(MainFrame, XbaseOpenCommandHasNoDataSourceBox) {
  EditionScope edition{Edition::Xbase};
  FrameFixture f;
  ASSERT_TRUE(f.app.doc().CreateReportObjects());
  int boxes = -1;
  EXPECT_EQ(runOpenCommand(f, [&](QFileDialog& fd) { boxes = int(fd.findChildren<QComboBox*>("ctl206").size()); }),
            1);
  EXPECT_EQ(boxes, 0);
}

// A report opened while the window is still small (a recovery prompt
// before the first show) gives the band pane its stored width, and the
// pane keeps it when the window grows: the layout takes the rest.
TEST(MainFrame, TheBandPaneKeepsItsWidthWhenTheWindowGrows) {
  FrameFixture f;
  CKesDoc& d = f.app.doc();
  f.frame->resize(300, 200);
  f.frame->bandPane()->SetPaneWidth(80);  // as stored by an earlier session
  d.m_bReportLoaded = true;
  d.UpdateViewsWithHint(kBandPaneHint);
  auto* split = f.frame->bandPane()->parentWidget();
  ASSERT_NE(split, nullptr);
  const int stored = f.frame->bandPane()->storedWidth();
  f.frame->resize(1200, 800);
  f.frame->show();
  QApplication::processEvents();
  EXPECT_EQ(f.frame->bandPane()->width(), stored);
  d.m_bReportLoaded = false;
}

// F1 in a question box of the program without a help file: the "No help
// file is installed." box comes and goes; the question keeps its icon and
// its default button, so Enter answers Yes.
TEST(MainFrame, F1InAQuestionBoxWithoutHelpKeepsTheQuestion) {
  FrameFixture f;
  CKesDoc& doc = f.app.doc();
  int iconAfter = 0, defaultAfter = 0;
  f.host.onDialog("DInfo_Mess", [](Dialog& d) { d.userKey(Qt::Key_Return, 0); });
  f.host.onDialog("DYNY_Mess", [&](Dialog& d) {
    d.userKey(Qt::Key_F1, 0);
    ASSERT_FALSE(d.isEnded());
    d.paint();
    const DialogControl* icon = d.control(201);
    iconAfter = icon ? icon->iconId : -1;
    defaultAfter = d.defaultButton();
    d.userKey(Qt::Key_Return, 0);
  });
  EXPECT_EQ(doc.messages().ShowMessageDialog(nullptr, "Sure?", "Kestrin", kMsgYesNo), kIdYes);
  ASSERT_EQ(f.host.messages().size(), 2u);
  EXPECT_EQ(f.host.messages()[0].text, "No help file is installed.");
  EXPECT_EQ(iconAfter, kIconQuestion);
  EXPECT_EQ(defaultAfter, kIdYes);
}
