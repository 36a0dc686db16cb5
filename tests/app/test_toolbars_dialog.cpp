// View > Toolbars over a shown main frame: the list's clicks and keys,
// OK and Cancel on the bars, [Preferences] ToolHelp and its failed write,
// and the dialog drawn by the Qt back end.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <array>
#include <QToolBar>
#include <QToolTip>
#include <filesystem>

#include "app/format_bar.h"
#include "app/kes_app.h"
#include "app/main_frame.h"
#include "app/toolbars_dialog.h"
#include "document/kes_doc.h"
#include "platform/codepage.h"
#include "platform/library_manager.h"
#include "platform/profile.h"
#include "platform/ui/host.h"
#include "platform/ui/qt_host.h"
#include "platform/ui/scripted_host.h"
#include "resources/strings.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

struct ToolbarsFrame {
  ScriptedDialogHost host;
  CKesApp app;
  CKesDoc& doc = app.doc();
  std::unique_ptr<CMainFrame> frame;
  std::string ini;

  ToolbarsFrame() {
    test::ensureApp();
    ini = profilePath(libraryManager().iniPath());
    std::filesystem::remove_all(ini);
    frame = std::make_unique<CMainFrame>(app);
    frame->show();
    frame->ShowActionBar(true);
    frame->ShowFormatBar(true);
  }
  ~ToolbarsFrame() { std::filesystem::remove_all(ini); }
  bool standardShown() const { return frame->mainToolBar()->isVisibleTo(frame.get()); }
  bool formattingShown() const { return frame->formatBar()->isVisibleTo(frame.get()); }
};

}  // namespace

TEST(ToolbarsDialog, ClicksAndKeysToggleAndSelectRows) {
  ToolbarsFrame f;
  std::vector<std::pair<int, std::array<bool, 2>>> seen;  // selection and checks after each step
  f.host.onDialog("DToolBar", [&](Dialog& d) {
    auto& t = static_cast<ToolbarsDialog&>(d);
    auto note = [&] { seen.push_back({d.curSel(200), {t.checked(0), t.checked(1)}}); };
    note();                              // opened: both shown, Standard selected
    d.userClickItem(200, 1);             // a click in the Formatting row
    note();
    d.userListKey(200, Qt::Key_S, 's');  // a first letter selects only
    note();
    d.userListKey(200, Qt::Key_Space, ' ');
    note();
    d.userListKey(200, Qt::Key_F, 'F');
    note();
    d.userListKey(200, Qt::Key_Space, ' ');
    d.userListKey(200, Qt::Key_Space, ' ');
    note();
    EXPECT_EQ(d.focusId(), 200);
    d.userClick(kIdOk);
  });
  f.doc.m_bReportLoaded = true;
  f.frame->router().send(30202);
  ASSERT_EQ(f.host.dialogs().size(), 1u);
  const std::vector<std::pair<int, std::array<bool, 2>>> want = {
      {0, {true, true}}, {1, {true, false}}, {0, {true, false}},
      {0, {false, false}}, {1, {false, false}}, {1, {false, false}},
  };
  EXPECT_EQ(seen, want);
  EXPECT_FALSE(f.standardShown());
  EXPECT_FALSE(f.formattingShown());
  // Kept for the next start.
  EXPECT_EQ(f.doc.m_settings.actionBar, 0);
  EXPECT_EQ(f.doc.m_settings.formatBar, 0);
  EXPECT_EQ(getPrivateProfileInt("Preferences", "ToolHelp", -1, libraryManager().iniPath()), 1);
  EXPECT_TRUE(f.host.messages().empty());
}

TEST(ToolbarsDialog, CancelKeepsTheBarsAndAFailedIniWriteStillAppliesTheRest) {
  ToolbarsFrame f;
  f.host.onDialog("DToolBar", [](Dialog& d) {
    d.userClickItem(200, 0);
    d.userClickItem(200, 1);
    d.userClick(201);
    d.userClick(kIdCancel);
  });
  EXPECT_EQ(RunToolbarsDialog(*f.frame), 0);
  EXPECT_TRUE(f.standardShown());
  EXPECT_TRUE(f.formattingShown());
  EXPECT_TRUE(f.frame->barTips());
  EXPECT_FALSE(std::filesystem::exists(f.ini));

  // A folder where the ini file should be: the write fails, is told, and
  // the tool tips and the Formatting bar still follow the dialog.
  std::filesystem::create_directories(f.ini);
  f.host.onDialog("DToolBar", [](Dialog& d) {
    d.userClickItem(200, 1);
    d.userClick(201);
    d.userClick(kIdOk);
  });
  EXPECT_EQ(RunToolbarsDialog(*f.frame), 1);
  ASSERT_EQ(f.host.messages().size(), 1u);
  EXPECT_EQ(f.host.messages()[0].text, resourceString(654));
  EXPECT_TRUE(f.standardShown());
  EXPECT_FALSE(f.formattingShown());
  EXPECT_FALSE(f.frame->barTips());
  EXPECT_EQ(f.doc.m_settings.toolHelp, 0);
  // Tips off: the bar's buttons get no tool tip nor prompt.
  QWidget* button = f.frame->mainToolBar()->widgetForAction(f.frame->mainToolBar()->actions().at(0));
  ASSERT_NE(button, nullptr);
  auto tipShown = [button] {
    QToolTip::hideText();
    QHelpEvent tip(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(button, &tip);
    return fromQString(QToolTip::text());
  };
  EXPECT_EQ(tipShown(), "");
  f.frame->SetBarTips(true);
  EXPECT_NE(tipShown(), "");
  QToolTip::hideText();
}

TEST(ToolbarsDialog, DrawnListShowsTheCheckMarks) {
  ToolbarsFrame f;
  f.frame->ShowFormatBar(false);
  setDialogHost(nullptr);
  QImage shot;
  QRect firstRow, secondRow;
  std::array<bool, 2> clickedChecks{}, letterChecks{};
  int clickedSelection = -1, letterSelection = -1;
  ToolbarsDialog dlg(*f.frame);
  QTimer::singleShot(0, [&] {
    QWidget* win = dialogWindow(dlg);
    auto* list = qobject_cast<QListWidget*>(controlWidget(dlg, ToolbarsDialog::kIdBars));
    if (win && list) {
      firstRow = list->visualItemRect(list->item(0)).translated(list->viewport()->mapTo(win, QPoint()));
      secondRow = list->visualItemRect(list->item(1)).translated(list->viewport()->mapTo(win, QPoint()));
      for (int id : {int(ToolbarsDialog::kIdBars), int(ToolbarsDialog::kIdToolTips), kIdOk, kIdCancel, kIdDialogHelp}) {
        QWidget* w = controlWidget(dlg, id);
        ASSERT_NE(w, nullptr) << id;
        EXPECT_TRUE(w->isVisible() && w->isEnabled()) << id;
        EXPECT_TRUE(win->rect().contains(QRect(w->mapTo(win, QPoint()), w->size()))) << id;
      }
      shot = win->grab().toImage();
      shot.save(QString::fromStdString(test::scratchDir("toolbars") + "/toolbars.png"));
      // The widget's own input reaches the list's hook: a click in the
      // second row toggles it and selects it, a letter only selects.
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center() + QPoint(40, 0));
      clickedChecks = {dlg.checked(0), dlg.checked(1)};
      clickedSelection = dlg.curSel(ToolbarsDialog::kIdBars);
      QTest::keyClick(list, Qt::Key_S);
      letterSelection = dlg.curSel(ToolbarsDialog::kIdBars);
      letterChecks = {dlg.checked(0), dlg.checked(1)};
    }
    dlg.endDialog(kIdCancel);
  });
  dlg.doModal(f.frame.get());
  ASSERT_FALSE(shot.isNull());
  ASSERT_FALSE(firstRow.isEmpty());
  // The box's outer frame is grey; a checked box has black strokes inside
  // it, an unchecked one none.
  auto blackInside = [&](const QRect& row) {
    const QPoint box(row.left() + 1, row.top() + (row.height() - 13) / 2);
    int black = 0;
    for (int y = 2; y < 11; ++y)
      for (int x = 2; x < 11; ++x)
        if (shot.pixelColor(box + QPoint(x, y)) == QColor(Qt::black)) ++black;
    return black;
  };
  const QPoint firstBox(firstRow.left() + 1, firstRow.top() + (firstRow.height() - 13) / 2);
  EXPECT_EQ(shot.pixelColor(firstBox), QColor(0x80, 0x80, 0x80));
  EXPECT_GE(blackInside(firstRow), 7) << "Standard is shown";
  EXPECT_EQ(blackInside(secondRow), 0) << "Formatting is hidden";
  EXPECT_EQ(clickedChecks, (std::array<bool, 2>{true, true}));
  EXPECT_EQ(clickedSelection, 1);
  EXPECT_EQ(letterSelection, 0);
  EXPECT_EQ(letterChecks, (std::array<bool, 2>{true, true}));
  EXPECT_FALSE(f.formattingShown()) << "Cancel";
}
