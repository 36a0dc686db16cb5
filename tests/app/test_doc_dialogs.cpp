// The modal dialog runner: nesting, the F1 hook, the frame's modal mark,
// the Insert Field window, the refresh after the outermost dialog, and
// the dialog helpers.
#include <gtest/gtest.h>

#include <Qt>

#include "tests/app/ui_document.h"

namespace kes {
namespace {

using test::UiFixture;

// Edit 1264 starts disabled because the context help test needs a control that cannot take the
// right click itself. Button 500 opens the inner box in outerProc.
constexpr ControlDecl kOuterControls[] = {
    {1264, ControlKind::Edit, "", kCtlDisabled},
    {500, ControlKind::PushButton, "&Ask"},
    {kIdOk, ControlKind::DefPushButton, "OK"},
    {kIdCancel, ControlKind::PushButton, "Cancel"},
    {kIdDialogHelp, ControlKind::PushButton, "&Help"},
};
// The same controls are offered under a name here and under the number 10999 below, which a script
// addresses as "#10999".
const DialogTemplate kOuter{"DRunnerTest", 0, "Runner", kOuterControls};
const DialogTemplate kOuterById{"", 10999, "Runner", kOuterControls};
// RunDialog finds a template by name or number only once it is registered; an unknown name ends
// with -1, as the first test shows.
const DialogTemplateRegistration kReg1(kOuter), kReg2(kOuterById);

// outerProc is a plain function without an object, so it reaches the current fixture through this
// pointer. It is set only while a RunnerTest exists.
UiFixture* g_fixture = nullptr;
// What outerProc handled, in order. The fixture's constructor empties it, so no test sees the
// events of an earlier one.
std::vector<std::string> g_events;

intptr_t outerProc(Dialog& dlg, const DialogMessage& m) {
  KesDocMessages& doc = g_fixture->doc;
  switch (m.type) {
    case DialogMsg::Command:
      if (m.id == 500) {
        // Runs a second modal dialog inside the handler of the first. The event is added after the
        // box has closed, so "inner 6" also records its answer, kIdYes.
        int answer = doc.ShowMessageDialog(nullptr, "Inner?", "c", kMsgYesNo);
        g_events.push_back("inner " + std::to_string(answer));
      } else if (m.id == kIdDialogHelp) {
        g_events.push_back("help");
      } else if (m.id == kIdOk || m.id == kIdCancel) {
        dlg.endDialog(m.id);
      }
      return 1;
    case DialogMsg::ContextMenu:
      // The point is packed as x in the low 16 bits and y in the high 16: x 310 and y 144 give 144
      // * 65536 + 310 = 9437494. Zero for both counts as no point.
      return doc.OnDialogContextMenu(dlg, m.id,
                                     uint32_t(m.point.x()) | (uint32_t(m.point.y()) << 16), 1264,
                                     1183);
    default:
      return 0;
  }
}

struct RunnerTest : ::testing::Test {
  UiFixture f;
  RunnerTest() {
    g_fixture = &f;
    g_events.clear();
  }
  ~RunnerTest() override { g_fixture = nullptr; }
};

TEST_F(RunnerTest, NullProcedureAndMissingTemplate) {
  // A null procedure returns 0 before anything is begun, with no dialog and no message. A missing
  // template gets as far as the begin step, so it returns -1 and has to undo the nesting.
  EXPECT_EQ(f.doc.RunDialog(nullptr, nullptr, "DRunnerTest"), 0);
  EXPECT_TRUE(f.host.dialogs().empty());
  EXPECT_EQ(KesDocDialogs::ModalNesting(), 0);
  EXPECT_EQ(f.doc.RunDialog(nullptr, outerProc, "DNoSuchTemplate"), -1);
  ASSERT_EQ(f.host.messages().size(), 1u);
  EXPECT_EQ(f.host.messages()[0].text, "Cannot display dialog box. Check available memory.");
  EXPECT_EQ(f.host.messages()[0].caption, "Lumatide");
  EXPECT_EQ(KesDocDialogs::ModalNesting(), 0) << "the end step still ran";
  EXPECT_FALSE(f.doc.HelpHookInstalled());
}

TEST_F(RunnerTest, NestedDialogsKeepTheHookUntilTheOuterOneEnds) {
  // These two links steer the refresh after the outermost dialog; with both true it makes the
  // calls "hint 101" and "sync 0" checked at the end.
  f.doc.UiLinks().reportLoaded = [] { return true; };
  f.doc.UiLinks().horizontalRulerShown = [] { return true; };
  f.host.onDialog("DYNY_Mess", [&](Dialog& d) {
    EXPECT_EQ(KesDocDialogs::ModalNesting(), 2);
    EXPECT_TRUE(f.doc.HelpHookInstalled());
    d.userClick(kIdYes);
  });
  f.host.onDialog("DRunnerTest", [&](Dialog& d) {
    EXPECT_EQ(KesDocDialogs::ModalNesting(), 1);
    EXPECT_TRUE(f.doc.FrameStateWord() & kFrameModalMark);
    // The click returns only after the inner box has been opened, answered and closed, so the
    // checks below see the state after it.
    d.userClick(500);
    EXPECT_EQ(g_events.back(), "inner 6");
    EXPECT_TRUE(f.doc.HelpHookInstalled()) << "closing the box keeps the hook";
    EXPECT_TRUE(f.calls.empty()) << "closing the box refreshes nothing";
    d.userKey(Qt::Key_F1, 0);
    EXPECT_EQ(g_events.back(), "help") << "F1 acts as the Help button";
    // Emptied so that Ctrl+F1 is seen to add nothing; the "help" from plain F1 would otherwise
    // still be there.
    g_events.clear();
    d.userKey(Qt::Key_F1, Qt::ControlModifier);
    EXPECT_TRUE(g_events.empty());
    d.userClick(kIdOk);
  });
  EXPECT_EQ(f.doc.RunModalDialog(nullptr, outerProc, "DRunnerTest", 0), kIdOk);
  EXPECT_FALSE(f.doc.HelpHookInstalled());
  EXPECT_FALSE(f.doc.FrameStateWord() & kFrameModalMark);
  EXPECT_EQ(KesDocDialogs::ModalNesting(), 0);
  EXPECT_EQ(f.calls, (std::vector<std::string>{"hint 101", "sync 0"}));
  // Without a report the status bar shows the library prompt instead.
  f.calls.clear();
  f.doc.UiLinks().reportLoaded = [] { return false; };
  f.host.onDialog("#10999", [](Dialog& d) { d.userKey(Qt::Key_Escape, 0); });
  EXPECT_EQ(f.doc.RunDialogId(nullptr, outerProc, 10999), kIdCancel);
  EXPECT_EQ(f.calls.back(), "library prompt");
}

TEST_F(RunnerTest, FrameStateWordAndInsertFieldWindow) {
  static constexpr ControlDecl fieldControls[] = {{100, ControlKind::ListBox, ""}};
  static const DialogTemplate fieldTemplate{"DInsertField", 0, "Insert Field", fieldControls};
  Dialog insertField(fieldTemplate);
  ASSERT_TRUE(insertField.createModeless());
  f.doc.SetInsertFieldWindow(&insertField);
  // A word with another bit already set: the modal mark turns 0x0400 into 0x8400 and its removal
  // must leave 0x0400 as it was.
  uint16_t state = 0x0400;
  f.doc.SetFrameStateWord(&state);
  f.host.onDialog("DRunnerTest", [&](Dialog& d) {
    EXPECT_EQ(state, 0x8400);
    EXPECT_FALSE(insertField.isWindowEnabled());
    d.userClick(kIdCancel);
  });
  f.doc.RunDialog(nullptr, outerProc, "DRunnerTest");
  EXPECT_EQ(state, 0x0400);
  EXPECT_TRUE(insertField.isWindowEnabled());
  insertField.destroyWindow();
}

TEST_F(RunnerTest, MinimisedMainWindowComesBackFirst) {
  f.frame->showMinimized();
  ASSERT_TRUE(f.frame->isMinimized());
  f.host.onDialog("DRunnerTest", [&](Dialog& d) {
    EXPECT_FALSE(f.frame->isMinimized());
    d.userClick(kIdOk);
  });
  f.doc.RunDialog(nullptr, outerProc, "DRunnerTest");
}

TEST_F(RunnerTest, ContextHelpReachesADisabledControl) {
  std::string help = test::scratchDir("help");
  // The help file is a folder here and a topic is the page named by its number. Topic 4444 has no
  // page, so asking for it returns 0.
  test::writeFile(help + "/1183.html", "height");
  f.doc.SetHelpFile(help);
  f.host.onDialog("DRunnerTest", [&](Dialog& d) {
    d.moveWindow(QRect(200, 100, 300, 200));
    // Control positions count from the dialog's corner and click points from the screen's. The
    // edit's far edges are at 200 + 10 + 100 = 310 and 100 + 20 + 24 = 144, so 310 still hits and
    // 311 misses.
    d.setControlRect(1264, QRect(10, 20, 100, 24));
    // A right click on the disabled edit reaches the dialog with its point.
    EXPECT_TRUE(d.userContextMenu(1264, QPoint(200 + 110, 100 + 44))) << "edges included";
    EXPECT_FALSE(d.userContextMenu(1264, QPoint(200 + 111, 100 + 44)));
    EXPECT_FALSE(d.userContextMenu(0, QPoint(0, 0))) << "no point";
    // Once enabled, the control is recognised by its id, and the point (5, 5) far outside it no
    // longer matters.
    d.enable(1264, true);
    EXPECT_TRUE(d.userContextMenu(1264, QPoint(5, 5))) << "the control itself";
    d.userClick(kIdOk);
  });
  f.doc.RunDialog(nullptr, outerProc, "DRunnerTest");
  // One page for each right click that was taken: the one on the edge and the one on the enabled
  // control.
  EXPECT_EQ(f.host.openedPages().size(), 2u);
  EXPECT_EQ(f.doc.OnDialogHelpInfo(1264, 1264, 1183), 1);
  EXPECT_EQ(f.doc.OnDialogHelpInfo(1265, 1264, 1183), 0);
  EXPECT_EQ(f.doc.OnDialogHelpInfo(1264, 1264, 4444), 0) << "no page: nothing";
}

TEST_F(RunnerTest, CenterDialogOverTheFrame) {
  // The dialog is only given a rectangle and not opened, as centring needs no more than its size
  // and the frame's position.
  Dialog d(kOuter);
  d.moveWindow(QRect(0, 0, 200, 100));
  f.doc.CenterDialog(d);
  QRect frame = f.frame->frameGeometry();
  QRect r = d.windowRect();
  EXPECT_EQ(r.x() + r.width() / 2, frame.x() + frame.width() / 2);
  EXPECT_EQ(r.y() + r.height() / 2, frame.y() + frame.height() / 2);
  EXPECT_EQ(d.windowRect().size(), QSize(200, 100));
}

}  // namespace
}  // namespace kes
