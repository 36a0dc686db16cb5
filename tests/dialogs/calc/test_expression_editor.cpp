/*
 * Drives the expression editor dialog with scripted user actions and checks the text, caret,
 * messages and stored records that result. A run opens the dialog for one kind of expression,
 * hands the live dialog to a lambda that works it and copies what it shows into locals, and
 * returns 1 for OK or 0 for Cancel. The document carries the input and the result: the field or
 * user function being edited, or a string holding the condition, so these pointers are set before
 * the run. Handlers for dialogs opened from the editor must also be installed first. Tests that
 * switch to the Xbase edition end by restoring Sql.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/calc/dependents_dialog.h"
#include "dialogs/calc/expression_editor.h"
#include "dialogs/calc/replace_dialog.h"
#include "dialogs/calc/select_function.h"
#include "dialogs/fields/link_key_fields.h"
#include "dialogs/xbase/relations_dialog.h"
#include "expr/builtin_table.h"
#include "expr/user_function.h"
#include "platform/codepage.h"
#include "platform/edition.h"
#include "samples/writers/dbf_writer.h"
#include "samples/writers/index_files.h"
#include "tests/dialogs/calc/calc_fixture.h"
#include "tests/platform/ui/both_hosts.h"

using namespace kes;
using kes::test::CalcDialogs;

namespace {

using E = ExpressionEditorDialog;
using Editor = CalcDialogs;

// Everything of the fields and user functions an edit may touch.
std::string snapshot(CKesComposite* c) {
  // A field's compiled code goes in as raw bytes beside its text, so an edit that only recompiled
  // it would show as well. A user function adds its name, declaration and body.
  std::string s;
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
    s += f->name + "|" + std::to_string(f->kind) + "|" + f->expressionText + "|" +
         std::string(f->code.begin(), f->code.end()) + "\n";
  for (UserFunctionRecord* u = c->expr().userFunctions(); u; u = u->next)
    s += u->name + "|" + u->declaration + "|" + u->bodyText + "\n";
  return s;
}

// Opens the editor once per row, reads what it shows before anything is typed, and cancels. Kinds
// 1, 2, 3 and 5 are, as their captions say, the calculation, user function, condition and
// parameter validation, each taken once as new and once as an edit.
TEST_F(Editor, SettingsByKind) {
  struct Case {
    int kind;
    bool editing;
    const char* caption;
    const char* nameLabel;
    const char* expressionLabel;
    int help;
    int nameLimit;
    // A new calculation or user function starts with no name and with OK off. Conditions and
    // validations start with OK on even when they are new.
    bool okAtStart;
  };
  // The trailing blanks are part of the test: the editor must show this text without them.
  FieldRecord* amount = calc("AMOUNT", "PRICE * 2   ");
  UserFunctionRecord* twice = x->NewUserFunction();
  twice->name = "TWICE";
  twice->declaration = "TWICE(N)";
  twice->bodyText = "N * 2";
  std::string condition;
  const std::vector<Case> cases = {
      {1, false, "New Calculated Field", "Calculated Field Name", "Calculated Field Expression", 1004, 30, false},
      {1, true, "Edit Calculated Field", "Calculated Field Name", "Calculated Field Expression", 1046, 30, true},
      {2, false, "New User Function", "User Function Declaration", "User Function Expression", 1041, 256, false},
      {2, true, "Edit User Function", "User Function Declaration", "User Function Expression", 1041, 256, true},
      {3, false, "New Conditional Expression", "Name:", "Conditional Expression", 1132, 1, true},
      {3, true, "Edit Conditional Expression", "Name:", "Conditional Expression", 1132, 1, true},
      {5, false, "New Parameter Validation", "Parameter Name", "Parameter Validation Expression", 1134, 30,
       true},
      {5, true, "Edit Parameter Validation", "Parameter Name", "Parameter Validation Expression", 1133, 30,
       true},
  };
  for (const Case& k : cases) {
    // An edit row supplies the thing to edit: a field for kinds 1 and 5, a user function for kind
    // 2, a filled condition buffer for kinds 3 and 5. The pointers a row does not use are nulled,
    // or it would inherit the record of the row before.
    doc.m_pEditField = k.editing && (k.kind == 1 || k.kind == 5) ? amount : nullptr;
    doc.m_pEditUserFunction = k.editing && k.kind == 2 ? twice : nullptr;
    condition = k.editing ? "PRICE > 10  " : "";
    doc.m_pszConditionText = &condition;
    std::string name, expression;
    // indexKeysShown starts as true, the opposite of what is expected, so the check below fails if
    // the script never ran.
    bool ok = false, indexKeysShown = true, nameShown = true;
    int help = 0, nameLimit = 0;
    std::string caption, nameLabel, expressionLabel;
    EXPECT_EQ(runEditor(k.kind,
                        [&](E& e) {
                          caption = e.caption();
                          nameLabel = e.text(E::kIdNameLabel);
                          expressionLabel = e.text(E::kIdExpressionLabel);
                          name = e.text(E::kIdName);
                          expression = e.text(E::kIdExpression);
                          ok = e.isEnabled(kIdOk);
                          indexKeysShown = e.isVisible(E::kIdIndexKeys);
                          nameShown = e.isVisible(E::kIdName);
                          help = e.helpContext();
                          nameLimit = e.nameLimit();
                          e.userClick(kIdCancel);
                        }),
              0);
    EXPECT_EQ(caption, k.caption) << k.kind << k.editing;
    EXPECT_EQ(nameLabel, k.nameLabel) << k.kind;
    EXPECT_EQ(expressionLabel, k.expressionLabel) << k.kind;
    EXPECT_EQ(help, k.help) << k.kind << k.editing;
    EXPECT_EQ(nameLimit, k.nameLimit) << k.kind;
    EXPECT_EQ(ok, k.okAtStart) << k.kind << k.editing;
    EXPECT_FALSE(indexKeysShown);
    // A condition has no name, so kind 3 hides the name box although its label text is still set.
    EXPECT_EQ(nameShown, k.kind != 3) << k.kind;
    if (k.kind == 1 && k.editing) {
      EXPECT_EQ(name, "AMOUNT");
      EXPECT_EQ(expression, "PRICE * 2");  // trimmed on the right
    }
    if (k.kind == 2 && k.editing) EXPECT_EQ(name, "TWICE(N)");
    // A validation is read from the condition buffer and not from the field, whose own expression
    // is PRICE * 2. The buffer's trailing blanks are trimmed too.
    if (k.kind == 5 && k.editing) EXPECT_EQ(expression, "PRICE > 10");
  }
}

TEST_F(Editor, OperatorsReplaceTheSelection) {
  std::string expression;
  int caret = -1;
  // The two clicks build on each other. Replacing the "*" at 6 gives "PRICE + 2" with the caret at
  // 7; " True " then goes in at 7, ahead of the blank before the 2, which leaves two blanks there
  // and the caret at 7 + 6 = 13.
  runEditor(1, [&](E& e) {
    e.userType(E::kIdExpression, "PRICE * 2");
    e.setSel(E::kIdExpression, 6, 7);  // the "*"
    e.userClick(229);                   // "+"
    e.userClick(214);                   // " T ": " True "
    expression = e.text(E::kIdExpression);
    caret = e.sel(E::kIdExpression).first;
    e.userClick(kIdCancel);
  });
  EXPECT_EQ(expression, "PRICE + True  2");
  EXPECT_EQ(caret, 13);
}

// The editor worked as a person works it, on the scripted host and in
// the real window: the buttons write at the caret the user placed and
// over the selection the user made, a pasted function's first argument is
// selected for typing, and Replace starts from the selected word and
// shows each match selected in the expression box.
struct EditorOnBothHosts : CalcDialogs, ::testing::WithParamInterface<test::HostKind> {
  // The base SetUp creates the scripted host, so it has to run first; dropping that host
  // afterwards leaves the Qt back end to show real windows. From then on host is null, and tests
  // of this fixture must not use it directly.
  void SetUp() override {
    CalcDialogs::SetUp();
    if (GetParam() == test::HostKind::Qt) host.reset();
  }
  // Opens a new calculation and lets act work it on either host. No edit field may be set in the
  // document, or the caption would no longer be the "New Calculated Field" given here.
  void work(std::function<void(test::BoxUser&)> act) {
    test::workDialog(GetParam(), host.get(), {"#10097", "New Calculated Field"}, act,
                     [this] { RunExpressionEditor(doc, kEditCalculation); });
  }
};

TEST_P(EditorOnBothHosts, ButtonsWriteAtTheCaretAndOverTheSelection) {
  struct Case {
    int start, end;  // what the user selects in "PRICE * 2"
    int button;
    const char* text;
    std::pair<int, int> caret;
  };
  // The caret ends at the start of the selection plus the length inserted: 0 + 1, 6 + 1, and 5 + 6
  // for " True ", whose blanks count.
  const Case cases[] = {
      {0, 0, 224, "(PRICE * 2", {1, 1}},           // "(" at the caret before PRICE
      {6, 7, 229, "PRICE + 2", {7, 7}},            // "+" over the selected "*"
      {5, 9, 214, "PRICE True ", {11, 11}},        // " T " over " * 2"
  };
  for (const Case& k : cases) {
    std::string text;
    std::pair<int, int> caret;
    work([&](test::BoxUser& user) {
      user.type(E::kIdExpression, "PRICE * 2");
      user.select(E::kIdExpression, k.start, k.end);
      user.click(k.button);
      text = user.text(E::kIdExpression);
      caret = user.selection(E::kIdExpression);
      user.click(kIdCancel);
    });
    EXPECT_EQ(text, k.text) << k.button;
    EXPECT_EQ(caret, k.caret) << k.button;
  }
}

TEST_P(EditorOnBothHosts, APastedFunctionsFirstArgumentIsTypedOver) {
  char signature[80] = {};
  x->FormatFunctionSignature("LEFT", signature);
  const std::string full(signature);
  // The signature comes from the engine, so the argument labels are not spelled out here. A comma
  // must be present, because it marks where the first argument ends.
  const size_t open = full.find('('), comma = full.find(',');
  ASSERT_NE(comma, std::string::npos);
  // With this set, the picker inserts the whole signature with its labels; without it there would
  // be no label to type over.
  doc.m_bPasteFunctionArgs = true;
  std::string text;
  work([&](test::BoxUser& user) {
    user.type(E::kIdExpression, "X + ");
    user.clickOpening(E::kIdFunctions, {"#10107", "Select Function"}, [&](test::BoxUser& pick) {
      pick.chooseRow(SelectFunctionDialog::kIdList, full);  // the list shows the signatures
      pick.click(kIdOk);
    });
    // Typing goes over the current selection, which is the label between "(" and the comma. The
    // rest of the signature, from the comma on, has to survive.
    user.type(E::kIdExpression, "NAME");
    text = user.text(E::kIdExpression);
    user.click(kIdCancel);
  });
  EXPECT_EQ(text, "X + " + full.substr(0, open + 1) + "NAME" + full.substr(comma));
}

TEST_P(EditorOnBothHosts, ReplaceStartsFromTheSelectedWordAndShowsItsMatch) {
  std::string findText;
  std::pair<int, int> found, after;
  work([&](test::BoxUser& user) {
    user.type(E::kIdExpression, "AMT + AMT2 * AMT");
    user.select(E::kIdExpression, 0, 3);
    // The inner script runs while Replace is open over the editor, so it can read the selection in
    // the editor's box between two clicks in the other dialog.
    user.clickOpening(E::kIdReplace, {"#10102", "Replace"}, [&](test::BoxUser& replace) {
      findText = replace.text(ReplaceDialog::kIdFind);
      replace.click(ReplaceDialog::kIdFindNext);  // the next one after the selection
      found = user.selection(E::kIdExpression);
      replace.click(kIdOk);
    });
    after = user.selection(E::kIdExpression);
    user.click(kIdCancel);
  });
  EXPECT_EQ(findText, "AMT");
  // The text has AMT at 0, at 6 and at 13. The search passes the selected one and stops at 6 to 9,
  // inside AMT2, so a match need not be a whole word. Closing Replace leaves that selection in
  // place.
  EXPECT_EQ(found, std::make_pair(6, 9));
  EXPECT_EQ(after, std::make_pair(6, 9));
  EXPECT_EQ(doc.m_findHistory, (std::vector<std::string>{"AMT"}));
}

// Polish and Russian letters typed key by key: the name and the
// expression keep them, Replace takes the selected word and finds its next
// match, and its boxes keep what is typed into them.
TEST_P(EditorOnBothHosts, LettersOfAnyScriptAreTypedAndFound) {
  std::string name, findText, replaceText, expression;
  std::pair<int, int> found;
  work([&](test::BoxUser& user) {
    user.type(E::kIdName, "Łódź");
    name = user.text(E::kIdName);
    user.type(E::kIdExpression, "\"Żory\" + \"Żory\"");
    // Positions count letters and not UTF-8 bytes: the first word is 1 to 5 although its first
    // letter takes two bytes. The second word then starts at 10 and ends at 14, where bytes would
    // give 11 to 16.
    user.select(E::kIdExpression, 1, 5);
    user.clickOpening(E::kIdReplace, {"#10102", "Replace"}, [&](test::BoxUser& replace) {
      findText = replace.text(ReplaceDialog::kIdFind);
      replace.type(ReplaceDialog::kIdReplaceWith, "жук");
      replaceText = replace.text(ReplaceDialog::kIdReplaceWith);
      replace.click(ReplaceDialog::kIdFindNext);
      found = user.selection(E::kIdExpression);
      replace.click(kIdOk);
    });
    expression = user.text(E::kIdExpression);
    user.click(kIdCancel);
  });
  // The boxes return text in the program's own encoding, so it is converted before comparing with
  // the UTF-8 literals. The Polish and Russian words hold letters that Windows-1252 lacks, so
  // equality shows that none was replaced on the way.
  EXPECT_EQ(cp1252ToUtf8(name), "Łódź");
  EXPECT_EQ(cp1252ToUtf8(expression), "\"Żory\" + \"Żory\"");
  EXPECT_EQ(cp1252ToUtf8(findText), "Żory");
  EXPECT_EQ(cp1252ToUtf8(replaceText), "жук");
  EXPECT_EQ(found, std::make_pair(10, 14));
}

INSTANTIATE_TEST_SUITE_P(BothHosts, EditorOnBothHosts,
                         ::testing::Values(test::HostKind::Scripted, test::HostKind::Qt), test::hostKindName);

TEST_F(Editor, FieldReferencesEscapeAndQualify) {
  // The blank in the name is what calls for the backslash. Slot 1 gives the composite a second
  // table, where the field of the same name is put later.
  FieldRecord* orderDate = field("ORDER DATE", kKindDate);
  slot(1, "ITEMS");
  struct Case {
    Edition edition;
    int tables;
    bool twin;  // another table has a field of that name
    int kind;
    const char* text;
  };
  // A second table alone does not bring the table name in; a field of the same name in it does.
  // The separator is "." in the Sql edition and "->" in Xbase. Kind 4, a key expression, gets
  // neither table nor backslash, and only the part of the name before the blank.
  const std::vector<Case> cases = {
      {Edition::Sql, 1, false, 1, "ORDER\\ DATE"},
      {Edition::Sql, 2, false, 1, "ORDER\\ DATE"},
      {Edition::Sql, 2, true, 1, "ORDERS.ORDER\\ DATE"},
      {Edition::Xbase, 2, true, 1, "ORDERS->ORDER\\ DATE"},
      {Edition::Xbase, 2, true, 4, "ORDER"},
  };
  FieldRecord* twin = nullptr;
  for (const Case& k : cases) {
    setEdition(k.edition);
    c->m_tableCount = k.tables;
    // Made once, at the first row that wants it, and kept for later rows. Its lower-case name
    // shows that names are compared without regard to letter case.
    if (k.twin && !twin) twin = field("order date", kKindDate, 1);
    if (!k.twin && twin) twin->kind |= kKindDuplicate;  // a duplicate does not count
    if (k.twin && twin) twin->kind &= ~uint32_t(kKindDuplicate);
    std::string text;
    std::string condition;
    // Kind 4 takes its starting text from this buffer, so it is empty to leave only the inserted
    // reference in the box.
    doc.m_pszConditionText = &condition;
    runEditor(k.kind, [&](E& e) {
      e.InsertFieldReference(c->IndexOfField(orderDate));
      text = e.text(E::kIdExpression);
      e.userClick(kIdCancel);
    });
    EXPECT_EQ(text, k.text) << int(k.edition) << k.tables << k.twin << k.kind;
  }
  // The last row leaves the edition at Xbase.
  setEdition(Edition::Sql);
}

TEST_F(Editor, FunctionsWithAndWithoutTheirArguments) {
  const int left = FindBuiltinByName("LEFT");
  ASSERT_GE(left, 0);
  char signature[80] = {};
  x->FormatFunctionSignature("LEFT", signature);
  const std::string full(signature);
  const size_t open = full.find('('), comma = full.find(',');
  ASSERT_NE(comma, std::string::npos);
  for (bool paste : {true, false}) {
    // The document starts with the opposite setting because the click in the picker flips it: for
    // paste true it begins false and must be true after the run.
    doc.m_bPasteFunctionArgs = !paste;
    host->onDialog("#10107", [&](Dialog& d) {
      d.userClick(SelectFunctionDialog::kIdPasteArguments);  // flips the document's setting
      // Rows are matched by their data, the function's index combined with the built-in bit, so
      // the place of LEFT in the list does not matter.
      for (int r = 0; r < d.rowCount(SelectFunctionDialog::kIdList); ++r)
        if (d.rowData(SelectFunctionDialog::kIdList, r) == (intptr_t(left) | SelectFunctionDialog::kBuiltinBit))
          d.userSelectRow(SelectFunctionDialog::kIdList, r);
      d.userClick(kIdOk);
    });
    std::string text;
    std::pair<int, int> selection;
    runEditor(1, [&](E& e) {
      e.userType(E::kIdExpression, "X + ");
      e.userClick(E::kIdFunctions);
      text = e.text(E::kIdExpression);
      selection = e.sel(E::kIdExpression);
      e.userClick(kIdCancel);
    });
    EXPECT_EQ(doc.m_bPasteFunctionArgs, paste);
    if (paste) {
      EXPECT_EQ(text, "X + " + full);
      // The 4 is the length of "X + ". The selection runs from just after "(" up to, but not
      // including, the comma, which is the first argument's label.
      EXPECT_EQ(selection, std::make_pair(4 + int(open) + 1, 4 + int(comma)));
    } else {
      EXPECT_EQ(text, "X + LEFT()");
      // "X + LEFT()" has 10 characters, so without arguments the caret stands after the closing
      // parenthesis and nothing is selected.
      EXPECT_EQ(selection, std::make_pair(10, 10));
    }
  }
}

TEST_F(Editor, VerifyOkAndCancel) {
  // Verify with no name compiles and says so; OK stays off until a name.
  bool okBefore = true, okAfter = false;
  const std::string before = snapshot(c);
  EXPECT_EQ(runEditor(1,
                      [&](E& e) {
                        e.userType(E::kIdExpression, "PRICE * 2");
                        okBefore = e.isEnabled(kIdOk);
                        e.userClick(E::kIdVerify);
                        e.userType(E::kIdExpression, "PRICE +");
                        e.userClick(E::kIdVerify);
                        e.userType(E::kIdName, "NET");
                        // The expression is still the broken "PRICE +" at this point: OK depends
                        // on the name being filled, and a bad expression is only refused when it
                        // is compiled.
                        okAfter = e.isEnabled(kIdOk);
                        e.userClick(kIdCancel);
                      }),
            0);
  EXPECT_FALSE(okBefore);
  EXPECT_TRUE(okAfter);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(message(0), "Expression okay...");
  EXPECT_EQ(caption(0), "Verify");
  EXPECT_NE(message(1), "Expression okay...");
  EXPECT_EQ(snapshot(c), before);  // Cancel after Verify changes nothing
  EXPECT_FALSE(doc.IsModified());

  // An empty expression is refused and the dialog stays; then OK commits.
  messages.clear();
  EXPECT_EQ(runEditor(1,
                      [&](E& e) {
                        e.userType(E::kIdName, "NET");
                        e.userClick(kIdOk);
                        // A refused OK must leave the dialog open, or the typing that follows
                        // would have no dialog to go to.
                        EXPECT_FALSE(e.isEnded());
                        e.userType(E::kIdExpression, "PRICE * 3");
                        e.userClick(kIdOk);
                      }),
            1);
  ASSERT_GE(messages.size(), 1u);
  EXPECT_EQ(message(0), "Expression required");
  ASSERT_NE(doc.m_pEditField, nullptr);
  EXPECT_EQ(doc.m_pEditField->name, "NET");
  // PRICE * 3 has nine characters; whatever is stored after them is left out of the comparison.
  EXPECT_EQ(doc.m_pEditField->expressionText.substr(0, 9), "PRICE * 3");
  // OK on a new calculation leaves the created field current in the document, by pointer and by
  // index, and the two must agree.
  EXPECT_EQ(doc.m_nEditFieldIndex, c->IndexOfField(doc.m_pEditField));
  EXPECT_TRUE(doc.IsModified());
}

// Verify checks a new user function's name as OK does: the name of a
// built-in, of another user function, or a name whose first four letters
// call one, is refused by both with the same message.
TEST_F(Editor, VerifyChecksANewFunctionsNameAsOkDoes) {
  UserFunctionRecord* twice = x->NewUserFunction();
  twice->name = "TWICE";
  // The body calls the argument V, without the N_ that stands before it in the declaration.
  twice->declaration = "TWICE(N_V)";
  twice->bodyText = "V * 2";
  // It must compile, with 0 for success, so that the names tried below meet a working function.
  ASSERT_EQ(c->CompileUserFunction(twice, 1, nullptr), 0);
  // LEFT is a built-in, TWICE is the function made above, and TWICEMORE begins with TWIC, four
  // letters that already call TWICE.
  for (const char* declaration : {"LEFT(C_S)", "TWICE(N_V)", "TWICEMORE(N_V)"}) {
    messages.clear();
    doc.m_pEditUserFunction = nullptr;
    runEditor(2, [&](E& e) {
      e.userType(E::kIdName, declaration);
      // A constant body compiles by itself, so the name is the only thing left to refuse.
      e.userType(E::kIdExpression, "1");
      e.userClick(E::kIdVerify);
      e.userClick(kIdOk);
      e.userClick(kIdCancel);
    });
    // One message comes from Verify and one from OK; Cancel adds none.
    ASSERT_EQ(messages.size(), 2u) << declaration;
    EXPECT_NE(message(0), "Expression okay...") << declaration;
    EXPECT_EQ(message(0), message(1)) << declaration;
  }
  // A free name passes both.
  messages.clear();
  EXPECT_EQ(runEditor(2,
                      [&](E& e) {
                        e.userType(E::kIdName, "THRICE(N_V)");
                        e.userType(E::kIdExpression, "V * 3");
                        e.userClick(E::kIdVerify);
                        e.userClick(kIdOk);
                      }),
            1);
  // The single message is from Verify, since an OK that succeeds says nothing.
  ASSERT_EQ(messages.size(), 1u) << testing::PrintToString(messages);
  EXPECT_EQ(message(0), "Expression okay...");
}

TEST_F(Editor, ConditionsGoToTheDocumentsBuffer) {
  std::string condition;
  // Kind 3 is committed by writing through this pointer, so the string has to outlive the run.
  doc.m_pszConditionText = &condition;
  const std::string before = snapshot(c);
  EXPECT_EQ(runEditor(3,
                      [&](E& e) {
                        e.userType(E::kIdExpression, "PRICE > 100");
                        e.userClick(kIdOk);
                      }),
            1);
  EXPECT_EQ(condition, "PRICE > 100");
  EXPECT_EQ(snapshot(c), before);  // the caller stores it
}

TEST_F(Editor, DeclinedDependentsCancelTheEdit) {
  FieldRecord* amount = calc("AMOUNT", "PRICE * 2");
  // USES adds 1 to AMOUNT, so turning AMOUNT into the text 'TEXT' affects it and brings up the
  // dependents dialog.
  calc("USES", "AMOUNT + 1");
  // Sends the question about dependents to the dialog, which the handler below answers.
  c->m_dependents = DependentsDialog::Sink();
  doc.m_pEditField = amount;
  const std::string before = snapshot(c);
  int dependentsRuns = 0;
  host->onDialog("DDelCon", [&](Dialog& d) {
    ++dependentsRuns;
    EXPECT_EQ(d.caption(), "Edit Calculation");
    d.userClick(kIdCancel);
  });
  EXPECT_EQ(runEditor(1,
                      [&](E& e) {
                        e.userType(E::kIdExpression, "'TEXT'");
                        e.userClick(kIdOk);
                        // Declining takes back only this OK. The editor stays open, and its own
                        // Cancel then ends the run with 0 without asking again.
                        EXPECT_FALSE(e.isEnded());
                        e.userClick(kIdCancel);
                      }),
            0);
  EXPECT_EQ(dependentsRuns, 1);
  EXPECT_EQ(snapshot(c), before);
  // Looking for dependents marks fields on the way; a mark left after a declined edit would carry
  // over into the next operation.
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
    EXPECT_FALSE(f->kind & (kKindWorkMark | kKindDeleteMark)) << f->name;
}

// Braced dates grow by two characters each when their years are widened:
// a text at the limit is converted whole, past the box's 512 bytes.
TEST_F(Editor, DateLiteralsAtTheLimit) {
  // The first comparison has 14 characters and each further one adds 18, so the loop stops at the
  // last whole literal that fits. With n literals, widening the years adds 2n characters.
  std::string text = "ODATE={1/2/99}";
  while (text.size() + 18 <= size_t(E::kExpressionLimit)) text += " OR ODATE={1/2/99}";
  ASSERT_LE(text.size(), size_t(E::kExpressionLimit));
  std::string condition;
  doc.m_pszConditionText = &condition;
  EXPECT_EQ(runEditor(3,
                      [&](E& e) {
                        e.userType(E::kIdExpression, text);
                        e.userClick(kIdOk);
                      }),
            1);
  EXPECT_GT(condition.size(), 512u);
  // A widened year puts its century between the slash and the 99, so one remaining "/99}" would
  // mean a literal was left out.
  EXPECT_EQ(condition.find("/99}"), std::string::npos);
}

TEST_F(Editor, InsertionsNeverPassTheLimit) {
  std::string expression;
  runEditor(3, [&](E& e) {
    // One character of room is left and the button inserts two. The insertion is refused whole,
    // with one beep, and not cut to fit. The empty selection at 0 matters, as replacing selected
    // text would make room.
    e.userType(E::kIdExpression, std::string(E::kExpressionLimit - 1, '1'));
    e.setSel(E::kIdExpression, 0, 0);
    e.userClick(223);  // "<=" would pass the limit
    expression = e.text(E::kIdExpression);
    e.userClick(kIdCancel);
  });
  EXPECT_EQ(expression, std::string(E::kExpressionLimit - 1, '1'));
  EXPECT_EQ(host->beeps(), 1);
}

TEST_F(Editor, CalculationsInsertTheirText) {
  calc("AMOUNT", "MAX(PRICE,2)");
  std::string goTo;
  host->onDialog("#10096", [&](Dialog& d) {
    d.userType(1268, "AMZ");  // nothing matches: the last character goes
    goTo = d.text(1268);
    // The picker shows the expression with a blank after the comma, while the text inserted in the
    // editor is the stored one, without it.
    EXPECT_EQ(d.text(1236), "MAX(PRICE, 2)");
    d.userClick(kIdOk);
  });
  std::string text;
  runEditor(1, [&](E& e) {
    e.userClick(E::kIdCalculations);
    text = e.text(E::kIdExpression);
    e.userClick(kIdCancel);
  });
  EXPECT_EQ(goTo, "AM");
  EXPECT_EQ(text, "MAX(PRICE,2)");
  EXPECT_EQ(host->beeps(), 1);
}

// User Functions... inserts a call of the function chosen, as
// Functions... does (its argument's label selected to be typed over), and
// the call with a field typed in verifies.
TEST_F(Editor, UserFunctionsInsertACall) {
  ASSERT_NE(compiledUserFunction("TWICE(N_A)", "A * 2"), nullptr);
  doc.m_bPasteFunctionArgs = true;
  host->onDialog("#10095", [&](Dialog& d) {
    d.userSelectRow(1241, 0);
    d.userClick(kIdOk);
  });
  std::string inserted, typed;
  // Drops anything said while TWICE was compiled, so the count below covers Verify alone.
  messages.clear();
  runEditor(1, [&](E& e) {
    e.userType(E::kIdExpression, "1 + ");
    e.userClick(E::kIdUserFunctions);
    inserted = e.text(E::kIdExpression);
    // Characters are sent one at a time, as keys would be: the first replaces the selected label
    // and the others follow it.
    for (char ch : std::string("PRICE")) e.userChar(E::kIdExpression, static_cast<unsigned char>(ch));
    typed = e.text(E::kIdExpression);
    e.userClick(E::kIdVerify);
    e.userClick(kIdCancel);
  });
  EXPECT_EQ(inserted.substr(0, 10), "1 + TWICE(");
  EXPECT_EQ(inserted.back(), ')');
  EXPECT_EQ(typed, "1 + TWICE(PRICE)");
  ASSERT_EQ(messages.size(), 1u) << testing::PrintToString(messages);
  EXPECT_EQ(message(0), "Expression okay...");
}

}  // namespace

// A key expression of the Xbase edition: Fields... offers the fields of
// the linked table in the "Insert Database Field" picker and inserts the
// one chosen; Cancel there inserts nothing.
TEST_F(Editor, KeyExpressionFieldsComeFromTheLinkedTable) {
  setEdition(Edition::Xbase);
  const std::string table = test::scratchDir("keyexpr") + "/CUST.DBF";
  // NOTES is a memo field and must not be offered, so the list holds CUSTNO and NAME, and row 1 is
  // NAME.
  test::writeFile(table, ixw::dbfFile({0x03, {{"CUSTNO", 'N', 6}, {"NOTES", 'M', 10}, {"NAME", 'C', 12}}}, {}));
  doc.keyTablePath = table;
  std::string condition = "UPPER(";
  doc.m_pszConditionText = &condition;
  std::vector<std::string> offered;
  bool choose = true;
  host->onDialog("#10136", [&](Dialog& d) {
    for (int r = 0; r < d.rowCount(InsertFieldControls::kIdList); ++r)
      offered.push_back(d.rowText(InsertFieldControls::kIdList, r, 0));
    if (!choose) {
      d.userClick(kIdCancel);
      return;
    }
    d.userSelectRow(InsertFieldControls::kIdList, 1);
    d.userClick(InsertFieldControls::kIdInsert);
  });
  std::string text;
  runEditor(4, [&](E& e) {
    // "UPPER(" has six characters, so this puts the caret at its end.
    e.setSel(E::kIdExpression, 6, 6);
    e.userClick(E::kIdFields);
    choose = false;
    e.userClick(E::kIdFields);
    text = e.text(E::kIdExpression);
    e.userClick(kIdCancel);
  });
  EXPECT_EQ(text, "UPPER(NAME");
  // The picker opened twice and offered the same fields both times; the second time it was
  // cancelled, and the text has NAME only once.
  EXPECT_EQ(offered, (std::vector<std::string>{"CUSTNO", "NAME", "CUSTNO", "NAME"}));
  setEdition(Edition::Sql);
}

// Index Keys... of the Xbase editor: a single-key index's expression goes
// in at the caret; an index of tags asks for one beside the editor first,
// and cancelling that inserts nothing; a name typed without extension
// takes the default index extension; a cancelled chooser inserts nothing.
TEST_F(Editor, IndexKeysInsertsTheKeyOfTheChosenIndexAndTag) {
  setEdition(Edition::Xbase);
  InstallXbaseDialogs(doc);  // the tag dialog is reached through the document's links
  const std::string dir = test::scratchDir("index_keys");
  ixw::NdxSpec ndx;
  ndx.expression = "UPPER(NAME)";
  test::writeFile(dir + "/NAMES.NDX", ixw::ndxFile({}, ndx));
  ixw::NtxSpec ntx;
  ntx.expression = "CUSTNO";
  test::writeFile(dir + "/CUST.NTX", ixw::ntxFile({}, ntx));
  std::vector<ixw::TagSpec> tags;
  for (const char* name : {"ORDNO", "ODATE"}) {
    ixw::TagSpec t;
    t.name = name;
    t.fox.keyLength = 8;
    t.fox.expression = std::string("DTOS(") + name + ")";
    tags.push_back(t);
  }
  test::writeFile(dir + "/ORDERS.CDX", ixw::cdxFile(tags));
  struct Case {
    std::string chosen;  // empty: the chooser is cancelled
    std::string indexExt;
    int tagAnswer;  // -1: no tag dialog expected; 0 Cancel; else the row + 1
    std::string expected;
  } cases[] = {
      {dir + "/NAMES.NDX", "", -1, "LEFT(UPPER(NAME), 3)"},
      {dir + "/CUST", "NTX", -1, "LEFT(CUSTNO, 3)"},
      {dir + "/ORDERS.CDX", "", 0, "LEFT(, 3)"},
      {"", "", -1, "LEFT(, 3)"},
  };
  // The caret is put after "LEFT(", at 5, so a key goes in as the first argument: UPPER(NAME)
  // gives LEFT(UPPER(NAME), 3). A cancelled step leaves "LEFT(, 3)" as it was.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.chosen);
    // For the CUST row this is NTX, which turns the typed name into CUST.NTX, the file written
    // above.
    c->xbase().m_indexExt = k.indexExt;
    std::string condition = "LEFT(, 3)";
    doc.m_pszConditionText = &condition;
    int tagDialogs = 0;
    std::string tagCaption;
    // Installed for each row, also those that expect no tag dialog, so that one opened by mistake
    // is counted and fails the check.
    host->onDialog("DGetTag", [&](Dialog& d) {
      ++tagDialogs;
      tagCaption = d.caption();
      d.userClick(kIdCancel);
    });
    if (k.chosen.empty()) host->cancelFile();
    else host->answerFile(k.chosen);
    // The host keeps its requests from row to row, so the check is that this run added exactly
    // one.
    const size_t requests = host->fileRequests().size();
    std::string text;
    runEditor(3, [&](E& e) {
      e.setSel(E::kIdExpression, 5, 5);
      e.onCommand(E::kIdIndexKeys, Notify::Clicked);
      text = e.text(E::kIdExpression);
      e.userClick(kIdCancel);
    });
    EXPECT_EQ(text, k.expected);
    EXPECT_EQ(tagDialogs, k.tagAnswer < 0 ? 0 : 1);
    if (k.tagAnswer >= 0) EXPECT_EQ(tagCaption, "Key Expression");
    ASSERT_EQ(host->fileRequests().size(), requests + 1);
    const FileDialogRequest& r = host->fileRequests().back();
    EXPECT_EQ(r.title, "Index Key Expression");
    EXPECT_EQ(r.helpTopic, 1052);
    EXPECT_EQ(r.defaultExt, k.indexExt.empty() ? "??x" : k.indexExt);
    EXPECT_EQ(r.filters.front().first, "FoxPro (*.CDX)");
  }
  // A tag chosen beside the editor gives its own key.
  c->xbase().m_indexExt.clear();
  std::string condition;
  doc.m_pszConditionText = &condition;
  // Takes the place of the cancelling handler. The tag is picked by its name, and the buffer is
  // empty, so its key becomes the whole text.
  host->onDialog("DGetTag", [&](Dialog& d) {
    d.userSelect(200, d.findStringExact(200, -1, "ODATE"));
    d.userClick(kIdOk);
  });
  host->answerFile(dir + "/ORDERS.CDX");
  std::string text;
  runEditor(3, [&](E& e) {
    e.onCommand(E::kIdIndexKeys, Notify::Clicked);
    text = e.text(E::kIdExpression);
    e.userClick(kIdCancel);
  });
  EXPECT_EQ(text, "DTOS(ODATE)");
  // The string is local to the test and the document outlives it, so the pointer is cleared.
  doc.m_pszConditionText = nullptr;
  setEdition(Edition::Sql);
}
