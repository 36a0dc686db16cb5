// One-line and multi-line boxes on both dialog hosts: what the user types
// stops at the box's limit (also a limit the dialog sets later), a
// button that writes at the caret finds the caret and the selection the
// user made, and a selection the dialog makes is what the user types over.
// A letter of any script, typed or committed by an input method, is one
// character of the text in all of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/ui/scripted_host.h"
#include "tests/platform/ui/both_hosts.h"

namespace kes {
namespace {

using test::BoxUser;
using test::HostKind;

// Plays a table of typing, composing, selecting and clicking steps on a fresh BoxesDialog, once
// for each host kind, and compares the text and selection that result. BoxUser carries out the
// steps inside workDialog while doModal runs, so one table states the same behaviour for the
// scripted host and the Qt one. The table holds UTF-8 and counts characters, while the dialog's
// text is in the Windows-1252 form, where a letter outside that code page takes more than one
// byte. Positions and texts are therefore converted wherever the two meet.
constexpr int kLine = 100, kText = 101, kInsertLine = 102, kInsertText = 103, kSelect = 104, kShorter = 105;

// The one-line box holds 6 characters and the multi-line box 8. The expected texts in the cases
// depend on both numbers.
constexpr ControlDecl kBoxControls[] = {
    {-1, ControlKind::Static, "&Line:"},
    {kLine, ControlKind::Edit, "", 0, 0, 6},
    {-1, ControlKind::Static, "&Text:"},
    {kText, ControlKind::MultiEdit, "", 0, 0, 8},
    {kInsertLine, ControlKind::PushButton, "+ in line"},
    {kInsertText, ControlKind::PushButton, "+ in text", kCtlSameRow},
    {kSelect, ControlKind::PushButton, "Select 1-3", kCtlSameRow},
    {kShorter, ControlKind::PushButton, "Limit 3", kCtlSameRow},
    {kIdOk, ControlKind::DefPushButton, "OK"},
    {kIdCancel, ControlKind::PushButton, "Cancel"},
};
const DialogTemplate kBoxTemplate{"DBoxes", 0, "Boxes", kBoxControls};

// The buttons act as the expression editor's do: text at the caret, over
// the selection; a selection of the dialog's own (its second and third
// characters); a shorter limit.
class BoxesDialog : public Dialog {
 public:
  BoxesDialog() : Dialog(kBoxTemplate) {}
  void onCommand(int id, Notify code) override {
    // Notifications of the boxes themselves stop here, and only clicks go further.
    if (code != Notify::Clicked) return;
    const int box = id == kInsertLine ? kLine : kText;
    if (id == kInsertLine || id == kInsertText) {
      // The click has taken the user to the button, yet the box must still know its caret and
      // selection for the text to land there. The focus then goes back to the box so that typing
      // can continue.
      replaceSel(box, "+");
      setFocus(box);
    } else if (id == kSelect) {
      // The selection runs from character 1 to 3, but setSel takes byte positions. For "abcd"
      // these are also 1 and 3, while for "Żółw" they lie further on, and plain numbers would cut
      // a letter apart.
      for (int b : {kLine, kText}) {
        const std::string t = text(b);
        setSel(b, int(cp1252BytesOfChars(t, 1)), int(cp1252BytesOfChars(t, 3)));
      }
      setFocus(kLine);
    } else if (id == kShorter) {
      // Only the one-line box gets the shorter limit, and "abcdef" typed afterwards stops at
      // "abc".
      limitText(kLine, 3);
    } else {
      Dialog::onCommand(id, code);
    }
  }
};

// What the fields mean depends on the step: Type and Compose use keys, Select uses start and end,
// and for Click the box field holds the id of the button.
struct BoxStep {
  enum What { Type, Compose, Select, Click, CtrlEnter, Backspace } what;
  int box;
  const char* keys = "";
  int start = 0, end = 0;
};

// Texts are UTF-8; a selection counts characters.
struct BoxCase {
  const char* name;
  std::vector<BoxStep> steps;
  int box;
  const char* text;
  // Start and end of the selection, equal when there is only a caret.
  std::pair<int, int> selection;
};

// A line break is the two characters CR and LF. "abc" and a break use 5 of the 8 places, which
// leaves room for "def" only. In "ab", break, "cd" the selection 1 to 5 covers b, the break and c,
// hence "a+d". A backspace at 4 removes both characters of the break, so the X typed next stands
// at 2 in "abXcd".
const std::vector<BoxCase> kBoxCases = {
    {"typing stops at the one-line limit", {{BoxStep::Type, kLine, "abcdefgh"}}, kLine, "abcdef", {6, 6}},
    {"typing stops at the multi-line limit", {{BoxStep::Type, kText, "abcdefghij"}}, kText, "abcdefgh", {8, 8}},
    {"a line break counts two", {{BoxStep::Type, kText, "abc"}, {BoxStep::CtrlEnter, kText}, {BoxStep::Type, kText, "defgh"}},
     kText, "abc\r\ndef", {8, 8}},
    {"a limit set later", {{BoxStep::Click, kShorter}, {BoxStep::Type, kLine, "abcdef"}}, kLine, "abc", {3, 3}},
    {"a button writes at the caret", {{BoxStep::Type, kLine, "abc"}, {BoxStep::Select, kLine, "", 0, 0}, {BoxStep::Click, kInsertLine}},
     kLine, "+abc", {1, 1}},
    {"a button writes over the selection",
     {{BoxStep::Type, kText, "abcd"}, {BoxStep::Select, kText, "", 1, 3}, {BoxStep::Click, kInsertText}}, kText, "a+d", {2, 2}},
    {"a selection across a line break",
     {{BoxStep::Type, kText, "ab"}, {BoxStep::CtrlEnter, kText}, {BoxStep::Type, kText, "cd"}, {BoxStep::Select, kText, "", 1, 5},
      {BoxStep::Click, kInsertText}},
     kText, "a+d", {2, 2}},
    {"typing replaces the dialog's selection", {{BoxStep::Type, kLine, "abcd"}, {BoxStep::Click, kSelect}, {BoxStep::Type, kLine, "X"}},
     kLine, "aXd", {2, 2}},
    {"backspace takes a line break whole",
     {{BoxStep::Type, kText, "ab"}, {BoxStep::CtrlEnter, kText}, {BoxStep::Type, kText, "cd"},
      {BoxStep::Select, kText, "", 4, 4}, {BoxStep::Backspace, kText}, {BoxStep::Type, kText, "X"}},
     kText, "abXcd", {3, 3}},
    {"the dialog's selection shows", {{BoxStep::Type, kText, "abcd"}, {BoxStep::Click, kSelect}}, kText, "abcd", {1, 3}},
    // Letters outside Windows-1252 are kept letters of the model's text.
    {"a Polish word typed", {{BoxStep::Type, kLine, "Żory"}}, kLine, "Żory", {4, 4}},
    {"a Russian word typed", {{BoxStep::Type, kText, "Жук ёж"}}, kText, "Жук ёж", {6, 6}},
    {"a key after a committed letter", {{BoxStep::Compose, kLine, "Ż"}, {BoxStep::Type, kLine, "ory"}}, kLine, "Żory",
     {4, 4}},
    {"typed between kept letters", {{BoxStep::Type, kLine, "Żż"}, {BoxStep::Select, kLine, "", 1, 1}, {BoxStep::Type, kLine, "o"}},
     kLine, "Żoż", {2, 2}},
    {"a kept letter counts one of the limit", {{BoxStep::Type, kLine, "ЖЖЖЖЖЖЖЖ"}}, kLine, "ЖЖЖЖЖЖ", {6, 6}},
    {"a kept letter counts one of the multi-line limit", {{BoxStep::Type, kText, "жжжж"}, {BoxStep::CtrlEnter, kText},
      {BoxStep::Type, kText, "ąęść"}}, kText, "жжжж\r\nąę", {8, 8}},
    {"backspace takes a kept letter whole",
     {{BoxStep::Type, kLine, "aЖb"}, {BoxStep::Select, kLine, "", 2, 2}, {BoxStep::Backspace, kLine}}, kLine, "ab", {1, 1}},
    {"a button writes after a kept letter",
     {{BoxStep::Type, kLine, "Жж"}, {BoxStep::Select, kLine, "", 1, 1}, {BoxStep::Click, kInsertLine}}, kLine, "Ж+ж",
     {2, 2}},
    {"a selection over kept letters across a line break",
     {{BoxStep::Type, kText, "жу"}, {BoxStep::CtrlEnter, kText}, {BoxStep::Type, kText, "кс"}, {BoxStep::Select, kText, "", 1, 5},
      {BoxStep::Click, kInsertText}},
     kText, "ж+с", {2, 2}},
    {"typing replaces the dialog's selection of kept letters",
     {{BoxStep::Type, kLine, "Żółw"}, {BoxStep::Click, kSelect}, {BoxStep::Type, kLine, "X"}}, kLine, "ŻXw", {2, 2}},
};

class EditBoxes : public ::testing::TestWithParam<HostKind> {
 protected:
  // The scripted host has to live as long as the test, so the fixture owns it. For the Qt kind
  // m_host stays null, and a null dialog host selects the Qt back end.
  void SetUp() override {
    test::ensureApp();
    if (GetParam() == HostKind::Scripted) m_host = std::make_unique<ScriptedDialogHost>();
    else setDialogHost(nullptr);
  }
  std::unique_ptr<ScriptedDialogHost> m_host;
};

TEST_P(EditBoxes, CaretSelectionAndLimitReachTheDialog) {
  for (const BoxCase& k : kBoxCases) {
    std::string text;
    std::pair<int, int> selection;
    // A new dialog for each case, so that text or a shortened limit does not carry over to the
    // next one.
    BoxesDialog dlg;
    test::workDialog(
        GetParam(), m_host.get(), {"DBoxes", "Boxes"},
        [&](BoxUser& user) {
          for (const BoxStep& s : k.steps) {
            switch (s.what) {
              case BoxStep::Type: user.type(s.box, s.keys); break;
              case BoxStep::Compose: user.compose(s.box, s.keys); break;
              case BoxStep::Select: user.select(s.box, s.start, s.end); break;
              case BoxStep::Click: user.click(s.box); break;
              case BoxStep::CtrlEnter: user.key(s.box, Qt::Key_Return, Qt::ControlModifier); break;
              case BoxStep::Backspace: user.key(s.box, Qt::Key_Backspace, Qt::NoModifier); break;
            }
          }
          // Read before the click on Cancel, while the box is still there to be asked.
          text = user.text(k.box);
          selection = user.selection(k.box);
          user.click(kIdCancel);
        },
        [&] { dlg.doModal(); });
    const std::string expected = utf8ToCp1252(k.text);
    // The box's text is turned back to UTF-8 here, so this also checks that letters outside
    // Windows-1252 survive the way there and back.
    EXPECT_EQ(cp1252ToUtf8(text), k.text) << k.name;
    EXPECT_EQ(selection, k.selection) << k.name;
    // The dialog reads what the box shows.
    EXPECT_EQ(dlg.text(k.box), expected) << k.name;
  }
}

INSTANTIATE_TEST_SUITE_P(BothHosts, EditBoxes, ::testing::Values(HostKind::Scripted, HostKind::Qt),
                         test::hostKindName);

}  // namespace
}  // namespace kes
