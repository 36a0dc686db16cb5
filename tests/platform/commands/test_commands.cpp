// Commands: routing through the chain of targets, update state, menus,
// toolbars and accelerator keys.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "platform/commands/commands.h"
#include "platform/commands/menus.h"
#include "tests/support/testsupport.h"

namespace kes {
namespace {

// Sends command ids through a router whose targets are asked in the order view, document, frame,
// and checks which handler ran and what state was reported. Handlers append to a shared log, so
// comparing it at the end of a test also proves that nothing else ran. Menus, toolbars and
// accelerator keys are driven against the same router, so they obey the same update handlers. The
// router receives the addresses of its sibling members, so a Route must stay where it was built.
struct Route {
  CommandTarget view, document, frame;
  CommandRouter router;
  std::vector<std::string> log;
  Route() { router.setRoute({&view, &document, &frame}); }
};

TEST(Commands, FirstTargetWithAHandlerRunsIt) {
  Route r;
  r.document.onCommand(30010, [&] { r.log.push_back("doc save"); });
  r.frame.onCommand(30010, [&] { r.log.push_back("frame save"); });
  // A range handler is told which id arrived: 20046 lies between 20000 and 20118 and is logged as
  // "key 20046".
  r.view.onCommandRange(20000, 20118, [&](uint32_t id) { r.log.push_back("key " + std::to_string(id)); });
  EXPECT_TRUE(r.router.send(30010));
  EXPECT_TRUE(r.router.send(20046));
  EXPECT_FALSE(r.router.send(12345));
  EXPECT_EQ(r.log, (std::vector<std::string>{"doc save", "key 20046"}));
}

TEST(Commands, UpdateStateDecidesAndDisabledCommandsAreDropped) {
  Route r;
  bool canUndo = false;
  r.view.onCommand(30100, [&] { r.log.push_back("undo"); });
  // canUndo is captured by reference and read whenever the state is asked for, so flipping it
  // later changes the answer without registering anything again.
  r.view.onUpdate(30100, [&](CommandUpdate& u) {
    u.enable(canUndo);
    u.setText("&Undo Move\bCtrl+Z");
  });
  r.frame.onCommand(20060, [&] { r.log.push_back("ptsize"); });  // no update handler
  r.frame.onUpdate(32024, [](CommandUpdate& u) { u.setCheck(); });  // no handler
  EXPECT_FALSE(r.router.state(30100).enabled());
  EXPECT_EQ(*r.router.state(30100).text(), "&Undo Move\bCtrl+Z");
  // send() consults the update state first: with canUndo false it returns false and the handler
  // stays unrun, which is why the log ends with a single "undo".
  EXPECT_FALSE(r.router.send(30100));
  canUndo = true;
  EXPECT_TRUE(r.router.send(30100));
  EXPECT_TRUE(r.router.state(20060).enabled()) << "a handler without an update handler: enabled";
  EXPECT_FALSE(r.router.state(40000).enabled()) << "no handler at all: disabled";
  // An update handler alone counts as enabled, and setCheck() without an argument reports a check
  // of 1.
  EXPECT_TRUE(r.router.state(32024).enabled());
  EXPECT_EQ(r.router.state(32024).checked(), 1);
  EXPECT_EQ(r.log, (std::vector<std::string>{"undo"}));
}

TEST(Commands, MenuTextsAndKeyNames) {
  // The text splits at the backspace character, or at a tab as below; the ampersand marking the
  // mnemonic stays in the label.
  MenuText t = splitMenuText("Cle&ar\bDelete");
  EXPECT_EQ(t.label, "Cle&ar");
  EXPECT_EQ(t.key, "Delete");
  EXPECT_EQ(splitMenuText("&Open...\tCtrl+O").key, "Ctrl+O");
  EXPECT_EQ(splitMenuText("&About").key, "");
  struct Case {
    const char* name;
    int key;
    unsigned mods;
  } cases[] = {
      {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier},
      {"Shift+F7", Qt::Key_F7, Qt::ShiftModifier},
      {"Ctrl+Shift+Left", Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier},
      {"Delete", Qt::Key_Delete, 0},
      {"F11", Qt::Key_F11, 0},
  };
  for (const Case& c : cases) {
    int key = 0;
    unsigned mods = 0;
    ASSERT_TRUE(parseKeyName(c.name, key, mods)) << c.name;
    EXPECT_EQ(key, c.key) << c.name;
    EXPECT_EQ(mods, c.mods) << c.name;
  }
  int key;
  unsigned mods;
  // One unknown part refuses the whole name, be it the modifier or a function key number out of
  // range.
  EXPECT_FALSE(parseKeyName("Hyper+Q", key, mods));
  EXPECT_FALSE(parseKeyName("F99", key, mods));
}

TEST(Commands, AcceleratorFirstEntryWinsAndDisabledKeysDoNothing) {
  Route r;
  r.view.onCommand(20004, [&] { r.log.push_back("home"); });
  r.view.onCommand(20028, [&] { r.log.push_back("scroll home"); });
  r.view.onCommand(30140, [&] { r.log.push_back("clear"); });
  r.view.onUpdate(30140, [](CommandUpdate& u) { u.enable(false); });
  AcceleratorTable keys;
  keys.add(Qt::Key_Home, 0, 20004);
  // Same key and modifiers as the entry before: the order of adding decides, so 20004 runs and
  // "scroll home" is never logged.
  keys.add(Qt::Key_Home, 0, 20028);
  keys.add(Qt::Key_Delete, 0, 30140);
  EXPECT_TRUE(keys.translate(Qt::Key_Home, 0, r.router));
  // A matching entry consumes the key even though its command is disabled: the result is true, yet
  // no "clear" is logged.
  EXPECT_TRUE(keys.translate(Qt::Key_Delete, 0, r.router));
  EXPECT_FALSE(keys.translate(Qt::Key_Home, Qt::ShiftModifier, r.router));
  EXPECT_EQ(r.log, (std::vector<std::string>{"home"}));
}

TEST(Commands, MenusAndToolbarsFollowTheUpdateHandlers) {
  test::ensureApp();
  static constexpr CommandInfo infos[] = {
      {30100, "&Undo\bCtrl+Z", "Undo the last action"},
      {30140, "Cle&ar\bDelete", "Erase the selection"},
  };
  registerCommands(infos);
  Route r;
  bool selected = false;
  r.view.onCommand(30100, [&] { r.log.push_back("undo"); });
  r.view.onCommand(30140, [&] { r.log.push_back("clear"); });
  r.view.onUpdate(30140, [&](CommandUpdate& u) {
    u.enable(selected);
    if (selected) u.setText("Cle&ar Box\bDelete");
  });
  QMenuBar bar;
  // Command 0 makes a separator, so three entries give three actions and the separator sits at
  // index 1.
  std::vector<MenuEntry> menus = {{0, "&Edit", {{30100}, {0}, {30140}}}};
  buildMenuBar(&bar, menus, r.router);
  QMenu* edit = bar.actions().at(0)->menu();
  ASSERT_NE(edit, nullptr);
  QList<QAction*> items = edit->actions();
  ASSERT_EQ(items.size(), 3);
  updateMenu(edit, r.router);
  EXPECT_EQ(items[0]->text(), "&Undo\tCtrl+Z");
  EXPECT_TRUE(items[1]->isSeparator());
  EXPECT_FALSE(items[2]->isEnabled());
  selected = true;
  // The item shows the new state only after another update, which also turns the backspace of the
  // handler's text into the tab Qt expects before a key name.
  updateMenu(edit, r.router);
  EXPECT_TRUE(items[2]->isEnabled());
  EXPECT_EQ(items[2]->text(), "Cle&ar Box\tDelete");
  items[2]->trigger();
  QToolBar tools;
  const uint32_t ids[] = {30100, 0, 30140};
  buildToolBar(&tools, ids, r.router);
  ASSERT_EQ(tools.actions().size(), 3);
  // The 0 in ids takes an action of its own here too, so 30140 is at index 2.
  EXPECT_EQ(actionCommand(tools.actions()[2]), 30140u);
  EXPECT_EQ(tools.actions()[0]->toolTip(), "Undo the last action");
  tools.actions()[0]->trigger();
  EXPECT_EQ(r.log, (std::vector<std::string>{"clear", "undo"}));
}

}  // namespace
}  // namespace kes
