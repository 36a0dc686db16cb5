#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dialogs/calc/expression_editor.h"
#include "dialogs/calc/replace_dialog.h"
#include "platform/codepage.h"
#include "tests/dialogs/calc/calc_fixture.h"

using namespace kes;
using kes::test::CalcDialogs;

namespace {

using E = ExpressionEditorDialog;
using R = ReplaceDialog;

struct Replace : CalcDialogs {
  // The expression after a Replace run over `text` with [start, end)
  // selected; the script acts in the Replace dialog.
  std::string run(const std::string& text, int start, int end, std::function<void(Dialog&)> script,
                  std::pair<int, int>* selection = nullptr) {
    host->onDialog("#10102", script);
    std::string after;
    std::string condition;
    doc.m_pszConditionText = &condition;
    runEditor(3, [&](E& e) {
      e.userType(E::kIdExpression, text);
      e.setSel(E::kIdExpression, start, end);
      e.userClick(E::kIdReplace);
      after = e.text(E::kIdExpression);
      if (selection) *selection = e.sel(E::kIdExpression);
      e.userClick(kIdCancel);
    });
    return after;
  }
};

TEST_F(Replace, TheSelectionIsFoundNextAfterItself) {
  std::string findText;
  std::pair<int, int> selection;
  run("AMT+AMT", 0, 3,
      [&](Dialog& d) {
        findText = d.text(R::kIdFind);
        d.userClick(R::kIdFindNext);
        d.userClick(kIdOk);
      },
      &selection);
  EXPECT_EQ(findText, "AMT");
  EXPECT_EQ(selection, std::make_pair(4, 7));
  EXPECT_EQ(doc.m_findHistory, (std::vector<std::string>{"AMT"}));
}

// The word selected as the dialog opened stays one entry of the find
// list when Find Next remembers it.
TEST_F(Replace, TheSelectedWordIsListedOnce) {
  std::vector<std::string> listed;
  run("AMT+AMT", 0, 3, [&](Dialog& d) {
    d.userClick(R::kIdFindNext);
    for (int i = 0; i < d.count(R::kIdFind); ++i) listed.push_back(d.itemText(R::kIdFind, i));
    d.userClick(kIdOk);
  });
  EXPECT_EQ(listed, std::vector<std::string>{"AMT"});
  EXPECT_EQ(doc.m_findHistory, std::vector<std::string>{"AMT"});
}

TEST_F(Replace, SearchesAndTheirEndMessages) {
  struct Case {
    const char* text;
    const char* find;
    bool matchCase, wholeWord;
    int presses;
    std::vector<std::pair<int, int>> selections;  // after each Find Next
    std::vector<std::string> messages;
  };
  const std::vector<Case> cases = {
      {"AMT+AMT2", "AMT", false, true, 2, {{0, 3}, {0, 0}}, {"Kestrin has finished searching,"}},
      {"AMT+AMT2", "AMT", false, false, 2, {{0, 3}, {4, 7}}, {}},
      {"Sum+1", "SUM", false, false, 1, {{0, 3}}, {}},
      {"Sum+1", "SUM", true, false, 1, {{0, 0}}, {"Kestrin has finished searching. The item was not found."}},
      {"A_B+B", "B", false, true, 1, {{4, 5}}, {}},
      // After the end a search starts again from the beginning.
      {"X+X", "X", false, false, 4, {{0, 1}, {2, 3}, {0, 0}, {0, 1}}, {"Kestrin has finished searching,"}},
      // Greek letters, each kept as four bytes: found without Match Case
      // in either case, as whole words.
      {"A+\"Αθήνα\"+\"ΑΘΉΝΑ\"", "αθήνα", false, true, 2, {{3, 23}, {26, 46}}, {}},
      {"\"Αθήνα\"", "αθήνα", true, false, 1, {{0, 0}}, {"Kestrin has finished searching. The item was not found."}},
      {"\"Αθήναι\"", "αθήνα", false, true, 1, {{0, 0}}, {"Kestrin has finished searching. The item was not found."}},
  };
  for (const Case& k : cases) {
    messages.clear();
    std::vector<std::pair<int, int>> seen;
    std::string condition;
    doc.m_pszConditionText = &condition;
    runEditor(3, [&](E& e) {
      e.userType(E::kIdExpression, utf8ToCp1252(k.text));
      e.setSel(E::kIdExpression, 0, 0);
      host->onDialog("#10102", [&](Dialog& d) {
        d.userType(R::kIdFind, utf8ToCp1252(k.find));
        if (k.matchCase) d.userClick(R::kIdMatchCase);
        if (k.wholeWord) d.userClick(R::kIdWholeWord);
        for (int i = 0; i < k.presses; ++i) {
          d.userClick(R::kIdFindNext);
          seen.push_back(e.sel(E::kIdExpression));
        }
        d.userClick(kIdOk);
      });
      e.userClick(E::kIdReplace);
      e.userClick(kIdCancel);
    });
    EXPECT_EQ(seen, k.selections) << k.text << " " << k.find;
    std::vector<std::string> shown;
    for (size_t i = 0; i < messages.size(); ++i) shown.push_back(message(i));
    EXPECT_EQ(shown, k.messages) << k.text << " " << k.find;
  }
}

TEST_F(Replace, ReplaceAllCountsAndNeverLoops) {
  struct Case {
    const char* text;
    const char* find;
    const char* with;
    const char* after;
    const char* report;
  };
  const std::vector<Case> cases = {
      {"A+A", "A", "AA", "AA+AA", "Kestrin has finished its search and made 2 replacements"},
      {"A+B", "A", "C", "C+B", "Kestrin has finished its search and made 1 replacement"},
      {"PRICE*PRICE", "price", "QTY", "QTY*QTY", "Kestrin has finished its search and made 2 replacements"},
      // Without Match Case a letter matches its other case as Python's
      // casefold has it, kept letters too; the Kelvin sign (kept as four
      // bytes) is a k, and the whole match gives way.
      {"\"Αθήνα\"+\"ΑΘΉΝΑ\"", "αθήνα", "Roma", "\"Roma\"+\"Roma\"",
       "Kestrin has finished its search and made 2 replacements"},
      {"\"\u212Aelvin\"+\"KELVIN\"", "kelvin", "K", "\"K\"+\"K\"",
       "Kestrin has finished its search and made 2 replacements"},
  };
  for (const Case& k : cases) {
    messages.clear();
    std::string after = run(utf8ToCp1252(k.text), 0, 0, [&](Dialog& d) {
      d.userType(R::kIdFind, utf8ToCp1252(k.find));
      d.userType(R::kIdReplaceWith, k.with);
      d.userClick(R::kIdReplaceAll);
      d.userClick(kIdOk);
    });
    EXPECT_EQ(after, utf8ToCp1252(k.after)) << k.text;
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(message(messages.size() - 1), k.report) << k.text;
    EXPECT_EQ(caption(messages.size() - 1), "Replace");
  }
}

TEST_F(Replace, CancelRestoresTheExpression) {
  std::string after = run("A+A", 0, 0, [&](Dialog& d) {
    d.userType(R::kIdFind, "A");
    d.userType(R::kIdReplaceWith, "B");
    d.userClick(R::kIdReplace);
    d.userClick(R::kIdReplace);
    d.userClick(kIdCancel);
  });
  EXPECT_EQ(after, "A+A");
}

TEST_F(Replace, ButtonsFollowTheFindBox) {
  doc.m_findHistory = {"OLD"};
  std::vector<bool> states;
  auto buttons = [&](Dialog& d) {
    states.push_back(d.isEnabled(R::kIdReplace) && d.isEnabled(R::kIdReplaceAll) && d.isEnabled(R::kIdFindNext));
  };
  run("OLD+1", 0, 0, [&](Dialog& d) {
    buttons(d);  // empty, nothing chosen
    d.userType(R::kIdFind, "O");
    buttons(d);
    d.userType(R::kIdFind, "");
    buttons(d);
    d.userSelect(R::kIdFind, 0);  // the history's entry
    buttons(d);
    d.userClick(kIdOk);
  });
  EXPECT_EQ(states, (std::vector<bool>{false, true, false, true}));
}

// Replace acts on a match of the find text as it now reads: a match found
// for another text, or before Match Case was checked, is searched for
// again first; a text that does not occur changes nothing.
TEST_F(Replace, ReplaceActsOnlyOnAMatchOfTheCurrentFindText) {
  struct Case {
    const char* text;
    const char* found;  // found with Find Next first
    const char* find;   // then the find box reads this
    bool matchCase;     // and Match Case is checked
    const char* after;
  };
  const Case cases[] = {
      {"ABCDEF", "A", "XYZ", false, "ABCDEF"},
      {"ABCDEF", "A", "CD", false, "ABQEF"},
      {"ABCDEF", "ABC", "A", false, "QBCDEF"},
      {"aXA", "A", "A", true, "aXQ"},
      {"aXa", "A", "A", true, "aXa"},
  };
  for (const Case& k : cases) {
    messages.clear();
    const std::string after = run(k.text, 0, 0, [&](Dialog& d) {
      d.userType(R::kIdFind, k.found);
      d.userClick(R::kIdFindNext);
      d.userType(R::kIdFind, k.find);
      if (k.matchCase) d.userClick(R::kIdMatchCase);
      d.userType(R::kIdReplaceWith, "Q");
      d.userClick(R::kIdReplace);
      d.userClick(kIdOk);
    });
    EXPECT_EQ(after, k.after) << k.text << " " << k.found << " " << k.find;
  }
}

// F1 in the Replace dialog, whichever control has the focus, opens its
// help page while the expression editor (run through the dialog runner,
// whose hook turns F1 into command 300) is up.
TEST_F(Replace, F1OpensTheReplaceHelp) {
  const std::string help = kes::test::scratchDir("replace_help");
  kes::test::writeFile(help + "/1163.html", "replace");
  doc.dialogs().SetHelpFile(help);
  run("A+B", 0, 0, [&](Dialog& d) {
    for (int id : {R::kIdFind, R::kIdMatchCase}) {
      d.setFocus(id);
      EXPECT_TRUE(d.userKey(Qt::Key_F1, 0));
      EXPECT_FALSE(d.isEnded());
    }
    d.userClick(kIdOk);
  });
  EXPECT_EQ(host->openedPages(), (std::vector<std::string>{help + "/1163.html", help + "/1163.html"}));
}

// A replacement that would pass the box's limit is not made.
TEST_F(Replace, TheLimitHolds) {
  const std::string full(E::kExpressionLimit, 'A');
  std::string after = run(full, 0, 0, [&](Dialog& d) {
    d.userType(R::kIdFind, "A");
    d.userType(R::kIdReplaceWith, "BB");
    d.userClick(R::kIdReplace);
    d.userClick(kIdOk);
  });
  EXPECT_EQ(after, full);
  EXPECT_GE(host->beeps(), 1);
}

}  // namespace
