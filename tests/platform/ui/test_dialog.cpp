// The dialog model: control operations, what a user's input does, keys
// and the keyboard filters, driven through the scripted back end.
#include <gtest/gtest.h>

#include <Qt>

#include "platform/ui/dialog.h"
#include "platform/ui/host.h"
#include "platform/ui/scripted_host.h"

namespace kes {
namespace {

// Plays a user against one control table through ScriptedDialogHost, with no real window. A modal
// test registers a callback under the template's name and then calls doModal, which runs that
// callback before it returns. Checks on live controls therefore sit in the callback, and checks on
// the dialog's result come after doModal. RecordingDialog turns commands and notifications into
// strings in its log, and callbacks clear the log first where only the next action's events count.
// A callback has to finish the dialog itself, by a click, a key or endDialog.
constexpr ControlDecl kControls[] = {
    {100, ControlKind::GroupBox, "&Options"},
    {60, ControlKind::RadioButton, "&Automatic", 0, 100},
    {61, ControlKind::RadioButton, "F&reeform", 0, 100},
    {62, ControlKind::RadioButton, "&Inches", kCtlGroupStart, 100},
    {63, ControlKind::RadioButton, "&Points", 0, 100},
    {213, ControlKind::CheckBox, "New Page Line"},
    {214, ControlKind::ThreeState, "Mixed"},
    {-1, ControlKind::Static, "Height:"},
    {1264, ControlKind::Edit, "", 0, 0, 5},
    {1265, ControlKind::UpDown, ""},
    {300, ControlKind::ListBox, "", kCtlSort},
    {301, ControlKind::ComboDropList, ""},
    {302, ControlKind::MultiListBox, ""},
    {303, ControlKind::ListView, ""},
    {304, ControlKind::TreeView, ""},
    {kIdOk, ControlKind::DefPushButton, "OK"},
    {kIdCancel, ControlKind::PushButton, "Cancel"},
    {9, ControlKind::PushButton, "&Help", kCtlDisabled},
};
// "DTest" is the key by which onDialog and modeless find the dialog and under which the procedure
// test registers this template, so a new name must be changed there too.
const DialogTemplate kTemplate{"DTest", 0, "Test", kControls};

// Records every event the dialog gets.
class RecordingDialog : public Dialog {
 public:
  RecordingDialog() : Dialog(kTemplate) {}
  std::vector<std::string> log;
  // The answer onNotify gives to every notification. Zero lets an up-down step happen, and a
  // nonzero value leaves the position where it was.
  intptr_t refuseStep = 0;
  bool onInitDialog(intptr_t param) override {
    log.push_back("init " + std::to_string(param));
    return true;
  }
  // The entry is written before the base class acts, so a command that ends the dialog is still in
  // the log. The code is logged as its number: for edit 1264 a change reads "cmd 1264 2" and the
  // loss of focus "cmd 1264 3".
  void onCommand(int id, Notify code) override {
    log.push_back("cmd " + std::to_string(id) + " " + std::to_string(int(code)));
    Dialog::onCommand(id, code);
  }
  // The fields are id, code, step and item. "notify 1265 0 1 -1" is an upward step of the up-down
  // with no item, and "notify 303 2 0 1" is a click on row 1 of the list view.
  intptr_t onNotify(int id, const NotifyInfo& n) override {
    log.push_back("notify " + std::to_string(id) + " " + std::to_string(int(n.code)) + " " +
                  std::to_string(n.delta) + " " + std::to_string(n.item));
    return refuseStep;
  }
};

TEST(DialogModel, InitFocusAndScriptEndsDialog) {
  ScriptedDialogHost host;
  // The script must be registered before doModal, since doModal does not return until the dialog
  // has ended.
  host.onDialog("DTest", [](Dialog& d) {
    EXPECT_EQ(d.caption(), "Test");
    EXPECT_EQ(d.focusId(), 60);  // the first control that takes the focus
    EXPECT_FALSE(d.userClick(9)) << "a disabled button takes no click";
    EXPECT_TRUE(d.userClick(kIdOk));
  });
  RecordingDialog dlg;
  EXPECT_EQ(dlg.doModal(nullptr, 42), kIdOk);
  EXPECT_EQ(dlg.log.front(), "init 42");
  EXPECT_TRUE(host.problems().empty());
  EXPECT_FALSE(dlg.isOpen());
}

TEST(DialogModel, RadioGroupsCheckBoxesAndThreeState) {
  ScriptedDialogHost host;
  host.onDialog("DTest", [](Dialog& d) {
    // All four buttons sit in group box 100, but 62 carries kCtlGroupStart, so 60-61 and 62-63
    // exclude each other separately. One button of each group is marked here so that the click on
    // 61 can show which marks it clears.
    d.checkRadioButton(60, 61, 60);
    d.checkRadioButton(62, 63, 63);
    d.userClick(61);  // the user's click moves the mark within its group only
    EXPECT_EQ(d.isChecked(60), 0);
    EXPECT_EQ(d.isChecked(61), 1);
    EXPECT_EQ(d.isChecked(63), 1) << "62 starts a group of its own";
    d.userClick(213);
    EXPECT_EQ(d.isChecked(213), 1);
    d.userClick(213);
    EXPECT_EQ(d.isChecked(213), 0);
    // Starting from 0, three clicks take the three-state box through 1 and 2 and back to 0, where
    // the plain check box above knows only 1 and 0.
    for (int want : {1, 2, 0}) {
      d.userClick(214);
      EXPECT_EQ(d.isChecked(214), want);
    }
    d.userClick(kIdCancel);
  });
  RecordingDialog dlg;
  EXPECT_EQ(dlg.doModal(), kIdCancel);
}

TEST(DialogModel, EditsTellOfChangesAndKeepTheirLimit) {
  ScriptedDialogHost host;
  host.onDialog("DTest", [](Dialog& d) {
    // The cast holds because the dialog this test runs is a RecordingDialog.
    auto& log = static_cast<RecordingDialog&>(d).log;
    log.clear();
    d.setText(1264, "12");  // the program's change is told too
    EXPECT_EQ(log.back(), "cmd 1264 2");
    EXPECT_FALSE(d.isModified(1264));
    // The typed text takes the place of "12": had it been added behind, the five-character limit
    // would have left "12123".
    d.userType(1264, "1234567");
    EXPECT_EQ(d.text(1264), "12345") << "typing stops at the limit";
    EXPECT_TRUE(d.isModified(1264));
    // Positions 1 to 3 of "12345" cover "23", so x gives "1x45". The caret then stands behind the
    // x, and the backspace takes just that letter, which leaves "145".
    d.setSel(1264, 1, 3);
    EXPECT_TRUE(d.userChar(1264, 'x'));
    EXPECT_EQ(d.text(1264), "1x45");
    EXPECT_TRUE(d.userChar(1264, 8));  // backspace
    EXPECT_EQ(d.text(1264), "145");
    // Focus moving away tells the edit's loss of focus.
    log.clear();
    d.userClick(213);
    // front() rather than back(), because the loss of focus has to be told ahead of anything the
    // click on the check box logs.
    EXPECT_EQ(log.front(), "cmd 1264 3");
    d.userKey(Qt::Key_Escape, 0);
  });
  RecordingDialog dlg;
  EXPECT_EQ(dlg.doModal(), kIdCancel);
}

TEST(DialogModel, IntegerReadingFollowsTheSystem) {
  ScriptedDialogHost host;
  // Leading blanks are skipped, while a letter behind the digits, an empty text or a minus sign in
  // an unsigned reading fails and yields 0. The large values mark the 32-bit edges: 4294967295 is
  // the highest unsigned number, and 2147483648 is one more than the highest signed one.
  struct Case {
    const char* text;
    bool isSigned;
    bool ok;
    long value;
  } cases[] = {
      {"42", true, true, 42},     {"  -7", true, true, -7}, {"-7", false, false, 0},
      {"12a", true, false, 0},    {"", true, false, 0},     {"4294967295", false, true, 4294967295L},
      {"2147483648", true, false, 0},
  };
  host.onDialog("DTest", [&](Dialog& d) {
    for (const Case& c : cases) {
      d.setText(1264, c.text);
      // Starts as the opposite of the expected answer, so the check fails if intValue leaves the
      // flag unwritten.
      bool ok = !c.ok;
      EXPECT_EQ(d.intValue(1264, &ok, c.isSigned), c.value) << c.text;
      EXPECT_EQ(ok, c.ok) << c.text;
    }
    d.endDialog(5);
  });
  RecordingDialog dlg;
  EXPECT_EQ(dlg.doModal(), 5);
}

TEST(DialogModel, ListsSortFindDeleteAndItemData) {
  ScriptedDialogHost host;
  host.onDialog("DTest", [](Dialog& d) {
    // The list has kCtlSort, so these land as Apple 0, banana 1 and pear 2, whatever order they
    // are added in. The indexes below rest on that.
    for (const char* s : {"pear", "Apple", "banana"}) d.addString(300, s);
    EXPECT_EQ(d.itemText(300, 0), "Apple");
    EXPECT_EQ(d.itemText(300, 2), "pear");
    // The search begins after the given index, with -1 for the top, and matches the start of a row
    // without regard to case. From 1 it tries pear and then comes round to Apple. The exact search
    // needs the whole text, so "ban" finds nothing.
    EXPECT_EQ(d.findString(300, -1, "BAN"), 1);
    EXPECT_EQ(d.findString(300, 1, "a"), 0) << "the search wraps round";
    EXPECT_EQ(d.findStringExact(300, -1, "ban"), -1);
    d.setItemData(300, 2, 77);
    d.setCurSel(300, 2);
    // Removing Apple moves pear from 2 to 1, and both the selection and the item data 77 must move
    // with it.
    d.deleteString(300, 0);
    EXPECT_EQ(d.curSel(300), 1) << "the selection follows its item";
    EXPECT_EQ(d.itemData(300, 1), 77);
    EXPECT_EQ(d.setCurSel(300, 9), -1);
    // Drop-down lists: the text is the selected item's.
    d.addString(301, "one");
    d.addString(301, "two");
    // Setting the text of a drop-down list picks the row that matches apart from case, and the
    // text read back is the row's own spelling.
    d.setText(301, "TWO");
    EXPECT_EQ(d.curSel(301), 1);
    EXPECT_EQ(d.text(301), "two");
    // Multiple selection.
    for (const char* s : {"a", "b", "c"}) d.addString(302, s);
    d.userToggleItem(302, 0);
    d.userToggleItem(302, 2);
    EXPECT_EQ(d.selItems(302), (std::vector<int>{0, 2}));
    d.endDialog(1);
  });
  RecordingDialog dlg;
  dlg.doModal();
}

TEST(DialogModel, ListViewAndTreeView) {
  ScriptedDialogHost host;
  host.onDialog("DTest", [](Dialog& d) {
    auto& log = static_cast<RecordingDialog&>(d).log;
    d.insertColumn(303, 0, "Name", 80);
    d.insertColumn(303, 1, "Type", 40);
    // An index of -1 appends, so CUSTNO becomes row 0 and NAME row 1.
    d.insertRow(303, -1, "CUSTNO", 5);
    d.insertRow(303, -1, "NAME", 6);
    d.setRowText(303, 1, 1, "C");
    EXPECT_EQ(d.rowText(303, 1, 1), "C");
    log.clear();
    d.userSelectRow(303, 1);
    EXPECT_EQ(d.nextSelectedRow(303), 1);
    EXPECT_EQ(log.back(), "notify 303 2 0 1");  // the click after the change
    // Parent 0 stands for the top level, and the returned id is what children are hung under. An
    // unknown parent such as 99 is answered with 0.
    int root = d.insertTreeItem(304, 0, "Tables");
    int child = d.insertTreeItem(304, root, "CUSTOMER", 9);
    EXPECT_EQ(d.treeChildren(304, root), std::vector<int>{child});
    EXPECT_EQ(d.insertTreeItem(304, 99, "orphan"), 0);
    d.userSelectTreeItem(304, child);
    EXPECT_EQ(d.treeItem(304, d.treeSelection(304))->data, 9);
    d.endDialog(1);
  });
  RecordingDialog dlg;
  dlg.doModal();
}

TEST(DialogModel, UpDownTellsItsStepAndMayBeRefused) {
  ScriptedDialogHost host;
  host.onDialog("DTest", [](Dialog& d) {
    auto& rd = static_cast<RecordingDialog&>(d);
    d.setRange(1265, -100, 100);
    d.setPos(1265, 0);
    rd.log.clear();
    d.userUpDown(1265, true);
    EXPECT_EQ(rd.log.back(), "notify 1265 0 1 -1");
    EXPECT_EQ(d.pos(1265), 1);
    d.userUpDown(1265, false);
    EXPECT_EQ(rd.log.back(), "notify 1265 0 -1 -1");
    EXPECT_EQ(d.pos(1265), 0);
    // With a nonzero answer the step is told to the dialog but not carried out, so the position
    // stays at 0.
    rd.refuseStep = 1;
    d.userUpDown(1265, true);
    EXPECT_EQ(d.pos(1265), 0);
    rd.refuseStep = 0;
    // The system's own range runs from 100 down to 0: up steps down.
    d.setRange(1265, 100, 0);
    d.userUpDown(1265, true);
    EXPECT_EQ(rd.log.back(), "notify 1265 0 -1 -1");
    d.endDialog(1);
  });
  RecordingDialog dlg;
  dlg.doModal();
}

TEST(DialogModel, KeysEnterEscapeAndDisabledCancel) {
  ScriptedDialogHost host;
  // Picks the half of the script to play, as the same callback serves both runs of the dialog.
  int round = 0;
  host.onDialog("DTest", [&](Dialog& d) {
    if (round == 0) {
      d.userKey(Qt::Key_Return, 0);  // the default button
    } else {
      d.enable(kIdCancel, false);
      // Beeps are counted for the host, so the check compares with the count taken just before the
      // key.
      int beeps = host.beeps();
      d.userKey(Qt::Key_Escape, 0);
      EXPECT_FALSE(d.isEnded()) << "Escape does nothing while Cancel is disabled";
      EXPECT_EQ(host.beeps(), beeps + 1);
      d.userClose();
      EXPECT_FALSE(d.isEnded());
      d.endDialog(3);
    }
  });
  RecordingDialog dlg;
  EXPECT_EQ(dlg.doModal(), kIdOk);
  round = 2;
  EXPECT_EQ(dlg.doModal(), 3);
  EXPECT_TRUE(host.problems().empty());
}

TEST(DialogModel, MessageFilterSwallowsKeysAndPostedCommandsRunAfter) {
  ScriptedDialogHost host;
  // Returning true takes the key away from the dialog, and false lets it go on. The filter acts on
  // F1 without Ctrl and posts a command to the dialog that was about to get the key.
  int filter = installMessageFilter([](int code, Dialog& target, int key, unsigned mods) {
    if (code != kFilterDialogBox || key != Qt::Key_F1 || (mods & Qt::ControlModifier)) return false;
    target.postCommand(77);
    return true;
  });
  host.onDialog("DTest", [](Dialog& d) {
    auto& log = static_cast<RecordingDialog&>(d).log;
    log.clear();
    EXPECT_TRUE(d.userKey(Qt::Key_F1, 0));
    // The posted command has already run by the time userKey returns, and it carries code 0.
    EXPECT_EQ(log, std::vector<std::string>{"cmd 77 0"});
    log.clear();
    d.userKey(Qt::Key_F1, Qt::ControlModifier);
    EXPECT_TRUE(log.empty());
    d.endDialog(1);
  });
  RecordingDialog dlg;
  dlg.doModal();
  // The filter was installed apart from any dialog, so it does not go with this one and is taken
  // out by its handle.
  removeMessageFilter(filter);
}

TEST(DialogModel, UnscriptedDialogIsCancelledAndNoted) {
  ScriptedDialogHost host;
  RecordingDialog dlg;
  EXPECT_EQ(dlg.doModal(), kIdCancel);
  // An assertion, because the next line reads the first entry.
  ASSERT_EQ(host.problems().size(), 2u);
  EXPECT_EQ(host.problems()[0], "no script for dialog DTest");
}

// A plain dialog procedure run over a registered template.
intptr_t countingProc(Dialog& dlg, const DialogMessage& m) {
  // The number given to doModal travels through the edit as text: 41 is written here as "41", read
  // back on OK and returned as 42.
  if (m.type == DialogMsg::InitDialog) {
    dlg.setText(1264, std::to_string(m.param));
    return 1;
  }
  if (m.type == DialogMsg::Command && m.id == kIdOk) dlg.endDialog(dlg.intValue(1264) + 1);
  return 0;  // Escape reaches the procedure and is ignored
}

TEST(DialogModel, ProcedureDialogsByTemplateName) {
  static const DialogTemplateRegistration reg(kTemplate);
  ScriptedDialogHost host;
  host.onDialog("DTest", [](Dialog& d) {
    d.userKey(Qt::Key_Escape, 0);
    EXPECT_FALSE(d.isEnded());
    d.userClick(kIdOk);
  });
  ASSERT_NE(findDialogTemplate("DTest"), nullptr);
  ProcDialog dlg(*findDialogTemplate("DTest"), countingProc);
  EXPECT_EQ(dlg.doModal(nullptr, 41), 42);
}

TEST(DialogModel, ModelessDialogsStayOpenUntilDestroyed) {
  ScriptedDialogHost host;
  RecordingDialog dlg;
  ASSERT_TRUE(dlg.createModeless());
  Dialog* open = host.modeless("DTest");
  ASSERT_EQ(open, &dlg);
  dlg.enableWindow(false);
  EXPECT_FALSE(dlg.userClick(213)) << "a disabled window takes no input";
  dlg.enableWindow(true);
  EXPECT_TRUE(dlg.userClick(213));
  dlg.destroyWindow();
  EXPECT_FALSE(dlg.isOpen());
  EXPECT_EQ(host.modeless("DTest"), nullptr);
}

TEST(DialogModel, SystemMessageBoxAnswers) {
  ScriptedDialogHost host;
  // With no answer queued the box gives its default button, which kMbDefButton2 makes No. A queued
  // Escape gives Cancel where the box has that button, and OK where OK is the only one.
  EXPECT_EQ(dialogHost().systemMessageBox(nullptr, "t", "c", kMbYesNo | kMbDefButton2), kIdNo);
  host.answerEscape();
  EXPECT_EQ(dialogHost().systemMessageBox(nullptr, "t", "c", kMbOk), kIdOk);
  host.answerEscape();
  EXPECT_EQ(dialogHost().systemMessageBox(nullptr, "t", "c", kMbYesNoCancel), kIdCancel);
  host.answer(kIdYes);
  EXPECT_EQ(dialogHost().systemMessageBox(nullptr, "t", "c", kMbYesNoCancel), kIdYes);
  ASSERT_EQ(host.messages().size(), 4u);
  EXPECT_EQ(host.messages()[0].type, -1);
  EXPECT_EQ(host.messages()[0].caption, "c");
}

}  // namespace
}  // namespace kes
