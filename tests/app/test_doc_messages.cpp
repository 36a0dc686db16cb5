// The message-box family: the nine types, the helpers' owner, beep and
// formatting rules, the layout, and the system-style boxes.
#include <gtest/gtest.h>

#include <Qt>
#include <set>

#include "resources/message_format.h"
#include "platform/edition.h"
#include "tests/app/ui_document.h"

namespace kes {
namespace {

using test::UiFixture;

// Checks which buttons, default answer, text and layout a message box has, and what the helper
// calls return. A test first registers a handler under a template name, or queues an answer, on
// the fixture's host, and only then calls a helper on the document. The handler runs inside that
// call and closes the box with a key or click, so the call's return value carries the outcome.
// Afterwards the host's message log gives the text, caption, type and style to compare. The
// formatter is also tested directly, with no window.
struct MessageBoxTypeCase {
  int type;
  const char* templateName;
  std::set<int> buttons;
  int enter;  // the answer of Enter: the default button
  int icon;
};
// Types 0 and 5 share a template, so only the icon tells them apart here. Types 1 and 2 have the
// same buttons but opposite defaults: Enter answers 6 in one and 7 in the other.
const MessageBoxTypeCase kTypes[] = {
    {0, "DEx_Mess", {1, 300}, 1, kIconExclamation},
    {1, "DYNY_Mess", {6, 7}, 6, kIconQuestion},
    {2, "DYNN_Mess", {6, 7}, 7, kIconQuestion},
    {3, "DYNC_Mess", {6, 7, 2}, 6, kIconQuestion},
    {4, "DInfo_Mess", {1}, 1, kIconInformation},
    {5, "DEx_Mess", {1, 300}, 1, kIconStop},
    {6, "DOk_Can", {1, 2}, 2, kIconExclamation},
    {7, "DIgnore", {1, 2, 300}, 1, kIconStop},
    {8, "DYNCH_Mess", {6, 7, 300}, 6, kIconQuestion},
};

TEST(MessageBoxes, EachTypeHasItsButtonsDefaultAndEscape) {
  UiFixture f;
  for (const MessageBoxTypeCase& c : kTypes) {
    for (bool escape : {false, true}) {
      // Registered anew for each type and key, since the lambda captures the loop's escape and c
      // by reference; both outlive the call below.
      f.host.onDialog(c.templateName, [&](Dialog& d) {
        // A set compares which ids are present and ignores their order in the template.
        std::set<int> buttons;
        for (const DialogControl& ctl : d.controls())
          if (ctl.isButton()) buttons.insert(ctl.id);
        EXPECT_EQ(buttons, c.buttons) << c.type;
        EXPECT_EQ(d.text(200), "Question?");
        EXPECT_EQ(d.caption(), "Box");
        EXPECT_EQ(d.control(201)->iconId, c.icon) << c.type;
        d.userKey(escape ? Qt::Key_Escape : Qt::Key_Return, 0);
      });
      int answer = f.doc.ShowMessageDialog(nullptr, "Question?", "Box", c.type);
      // Escape answers kIdCancel even where no such button exists: type 1 has only 6 and 7, yet
      // Escape must not come back as either.
      EXPECT_EQ(answer, escape ? kIdCancel : c.enter) << "type " << c.type;
      EXPECT_EQ(f.host.messages().back().type, c.type);
    }
  }
  EXPECT_TRUE(f.host.problems().empty());
}

TEST(MessageBoxes, IgnoreAndClicksEndWithTheButtonsId) {
  UiFixture f;
  f.host.answer(kIdCancel);  // "&Ignore"
  EXPECT_EQ(f.doc.ShowMessageDialog(nullptr, "x", "c", kMsgIgnore), kIdCancel);
  f.host.answer(kIdNo);
  EXPECT_EQ(f.doc.ShowMessageDialog(nullptr, "x", "c", kMsgYesNoCancel), kIdNo);
  EXPECT_EQ(f.host.messages().back().result, kIdNo);
}

TEST(MessageBoxes, F1OpensTopic1062AndTheBoxStays) {
  UiFixture f;
  std::string help = test::scratchDir("help");
  test::writeFile(help + "/1062.html", "boxes");
  f.doc.SetHelpFile(help);
  f.host.onDialog("DYNY_Mess", [&](Dialog& d) {
    EXPECT_TRUE(f.doc.HelpHookInstalled());
    d.userKey(Qt::Key_F1, 0);  // no Help button here: the hook still posts 300
    EXPECT_FALSE(d.isEnded());
    EXPECT_EQ(f.host.openedPages().size(), 1u);
    d.userKey(Qt::Key_F1, Qt::ControlModifier);
    // The count stays at 1 from the plain F1 above, so a second page here would mean the modifier
    // was ignored.
    EXPECT_EQ(f.host.openedPages().size(), 1u) << "Ctrl+F1 is not help";
    d.userKey(Qt::Key_Escape, 0);
  });
  EXPECT_EQ(f.doc.ShowMessageDialog(nullptr, "Sure?", "c", kMsgYesNo), kIdCancel);
  // The Help button of an error box does the same.
  f.host.onDialog("DEx_Mess", [&](Dialog& d) {
    d.userClick(kIdDialogHelp);
    EXPECT_FALSE(d.isEnded());
    // Focus must be back on OK after the Help click; the Return that follows then answers kIdOk.
    EXPECT_EQ(d.focusId(), kIdOk);
    d.userKey(Qt::Key_Return, 0);
  });
  EXPECT_EQ(f.doc.ShowMessageDialog(nullptr, "Oops", "c", kMsgError), kIdOk);
  // One page from F1 in the first box plus one from the Help button in this one.
  EXPECT_EQ(f.host.openedPages().size(), 2u);
}

TEST(MessageBoxes, HelpersFormatOrNotAsTheyShould) {
  UiFixture f;
  f.doc.ShowError("100%% done");
  // Same text as the call above, but this helper does not format, so both percent signs stay in
  // the expected list.
  f.doc.ShowMessageText("100%% done");
  f.doc.ShowErrorFormat("Cannot open %s", "%s%n%d");  // outside text is an argument, never a format
  f.doc.ShowWarningFormat2("%s has %d fields", "CUSTOMER", 12);
  f.doc.ShowWarningFormat3("%-4s|%03d|%X", "ab", 7, 255);
  f.doc.ShowMessageFormatInt("Code %i", -3);
  f.doc.ShowFatalError(12);
  // The first code prints as four hex digits, so 0x1f becomes 001f; the second is padded to 0002.
  f.doc.ShowFatalErrorCodes(0x1f, 2);
  std::vector<std::string> texts;
  for (const auto& m : f.host.messages()) texts.push_back(m.text);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "100% done", "100%% done", "Cannot open %s%n%d", "CUSTOMER has 12 fields",
                       "ab  |007|FF", "Code -3",
                       "Fatal error. Save your report, and exit the program (12)",
                       "Fatal error. Save your report, and exit the program 001f (0002)"}));
  const auto& m = f.host.messages();
  EXPECT_EQ(m[0].type, kMsgError);
  EXPECT_EQ(m[0].caption, "Kestrin Report");
  EXPECT_EQ(m[3].type, kMsgWarning);
  // One beep for each of the eight calls above, whichever helper made it.
  EXPECT_EQ(f.host.beeps(), 8);
}

TEST(MessageBoxes, FrameHelpersShowNothingBeforeTheFrame) {
  // False builds the fixture without a frame window, the state in which these helpers must answer
  // 0 and log nothing.
  UiFixture f(false);
  EXPECT_EQ(f.doc.ShowError("early"), 0);
  EXPECT_EQ(f.doc.ShowWarning("early"), 0);
  EXPECT_EQ(f.doc.ShowErrorFormat("early %d", 1), 0);
  EXPECT_TRUE(f.host.messages().empty());
  // These two fall back to the active or the main window.
  f.doc.ShowErrorToFrame("shown");
  f.doc.ShowMessageText("shown too");
  EXPECT_EQ(f.host.messages().size(), 2u);
}

TEST(MessageBoxes, ResultsCursorAndTitleScreen) {
  UiFixture f;
  f.doc.SetWaitCursor(true);
  f.host.answer(kIdOk);
  EXPECT_EQ(f.doc.ShowWarning("careful"), kIdOk);
  EXPECT_FALSE(f.doc.WaitCursorOn()) << "no message under an hourglass";
  EXPECT_EQ(f.doc.ShowError("x"), 0) << "ShowError answers 0 whatever the box said";
  // No report yet (start-up): the title screen goes first.
  EXPECT_EQ(f.calls.front(), "title closed");
  // Emptied so that the search below sees only calls made by the next warning, not the entry just
  // checked.
  f.calls.clear();
  f.doc.UiLinks().reportLoaded = [] { return true; };
  f.doc.ShowWarning("again");
  EXPECT_TRUE(std::find(f.calls.begin(), f.calls.end(), "title closed") == f.calls.end());
}

TEST(MessageBoxes, SystemStyleBoxes) {
  UiFixture f;
  f.host.answer(kIdYes);
  // The result is 0 although Yes was queued, so a caller cannot learn the choice from this call.
  EXPECT_EQ(f.doc.MessageBoxId(627, nullptr, kMbYesNo | kMbIconQuestion), 0);
  EXPECT_EQ(f.host.messages().back().caption, "Kestrin Report");
  EXPECT_EQ(f.host.messages().back().style, unsigned(kMbYesNo | kMbIconQuestion));
  EXPECT_EQ(f.doc.ShowSystemModalMessage("stop"), kIdOk);
  EXPECT_EQ(f.host.messages().back().caption, "Lumatide");
  EXPECT_TRUE(f.host.messages().back().style & kMbSystemModal);
  setEdition(Edition::Xbase);
  f.doc.ShowSystemModalMessage("stop");
  // The edition is global state, so it is set back before the test ends. The caption checked next
  // was recorded while Xbase was active, and the switch does not alter it.
  setEdition(Edition::Sql);
  EXPECT_EQ(f.host.messages().back().caption, "Kestrin for Windows");
}

TEST(MessageBoxes, ABoxThatCannotBeShownAnswers2) {
  UiFixture f;
  // Type 9 is one past the last type, 8. The call answers kIdCancel and logs a single box with the
  // failure text.
  EXPECT_EQ(f.doc.ShowMessageDialog(nullptr, "x", "c", 9), kIdCancel);
  ASSERT_EQ(f.host.messages().size(), 1u);
  EXPECT_EQ(f.host.messages()[0].text, "Cannot display dialog box. Check available memory.");
  // The failed attempt must leave the modal count balanced at zero.
  EXPECT_EQ(KesDocDialogs::ModalNesting(), 0);
}

TEST(MessageBoxes, LayoutWrapsLongTextsAndFitsTheButtons) {
  UiFixture f;
  const QRect desk = f.host.desktopRect();
  // Filled inside the handlers, because the controls can be measured only while the box is open.
  QRect oneWord, longText, box, frameRect;
  std::vector<QRect> buttons;
  f.host.onDialog("DYNC_Mess", [&](Dialog& d) {
    oneWord = d.controlRect(200);
    for (int id : {6, 7, 2}) buttons.push_back(d.controlRect(id));
    box = d.windowRect();
    frameRect = d.controlRect(202);
    d.userKey(Qt::Key_Escape, 0);
  });
  f.doc.ShowMessageDialog(nullptr, "Save?", "c", kMsgYesNoCancel);
  // With buttons w wide the text is 3w + 5, while the row itself takes 3w + 20 because of its two
  // gaps of 10.
  EXPECT_EQ(oneWord.width(), 3 * buttons[0].width() + 5) << "wide enough for the buttons plus 5";
  EXPECT_EQ(oneWord.height(), 32) << "at least the icon's height";
  for (size_t i = 1; i < buttons.size(); ++i) {
    EXPECT_EQ(buttons[i].left(), buttons[i - 1].left() + buttons[i - 1].width() + 10);
    EXPECT_EQ(buttons[i].top(), buttons[0].top());
  }
  EXPECT_GE(buttons[0].top(), frameRect.top() + frameRect.height()) << "the row is below the frame";
  EXPECT_LE(buttons[2].left() + buttons[2].width(), box.width());
  EXPECT_LE(buttons[0].top() + buttons[0].height(), box.height());
  // Centred over the frame window.
  QRect frame = f.frame->frameGeometry();
  EXPECT_EQ(box.x() + box.width() / 2, frame.x() + frame.width() / 2);

  std::string text;
  // Sixty repeats of 25 characters give 1500, far more than fits on one line in half the desktop.
  for (int i = 0; i < 60; ++i) text += "Longer words keep coming ";
  f.host.onDialog("DEx_Mess", [&](Dialog& d) {
    longText = d.controlRect(200);
    d.userKey(Qt::Key_Return, 0);
  });
  f.doc.ShowWarning(text);
  EXPECT_LE(longText.left() + longText.width(), desk.width() / 2 + 1) << "wrapped in half the desktop";
  // Three icon heights, 96 pixels, so the text must have wrapped onto several lines.
  EXPECT_GT(longText.height(), 3 * 32) << "the box grows downwards";
}

TEST(MessageFormat, SystemFormatterRules) {
  struct Case {
    const char* format;
    std::string expected;
  };
  std::string big(600, 'x');
  const Case cases[] = {
      {"%%d and %%", "%d and %"},
      {"%5d|%-5d|%05d", "   42|42   |00042"},
      {"%x %#x %.3u", "ff 0xff 042"},
      {"%hd", "-1"},
  };
  EXPECT_EQ(formatMessageText(cases[0].format, {}), cases[0].expected);
  EXPECT_EQ(formatMessageText(cases[1].format, {42, 42, 42}), cases[1].expected);
  EXPECT_EQ(formatMessageText(cases[2].format, {255, 255, 42}), cases[2].expected);
  // The h modifier keeps the low 16 bits and reads them as signed: 65535 is 0xffff, hence -1.
  EXPECT_EQ(formatMessageText(cases[3].format, {65535}), cases[3].expected);
  EXPECT_EQ(formatMessageText("%s|%.2s|%c", {"abc", "abc", 'Z'}), "abc|ab|Z");
  // A missing string prints as empty and a missing number as 0, which leaves the trailing space in
  // the result.
  EXPECT_EQ(formatMessageText("%s %d %s", {"only"}), "only 0 ") << "missing arguments print nothing";
  EXPECT_EQ(formatMessageText("%d", {"text"}), "0");
  // The 600 characters are cut to 519, the formatter's limit on output length.
  EXPECT_EQ(formatMessageText("%s", {big}).size(), 519u);
  // An unknown conversion loses its percent sign but keeps its letter, and a lone percent at the
  // end is dropped.
  EXPECT_EQ(formatMessageText("%q 100%", {}), "q 100");
}

}  // namespace
}  // namespace kes
