/*
 * Opens the dependents dialog in its various modes and checks the caption, message, lists and
 * result, then checks the messages and focus of compile errors. The mode selects the wording,
 * while the document's subject, function and code and the marks on the composite's fields supply
 * the content, so a test sets those before it runs the dialog. A script copies what the dialog
 * shows into a Shown and presses a button, and the expectations are made on that copy after the
 * dialog has closed.
 */
#include <gtest/gtest.h>

#include <QtCore/qnamespace.h>
#include <string>
#include <vector>

#include "dialogs/calc/compile_errors.h"
#include "dialogs/calc/dependents_dialog.h"
#include "expr/user_function.h"
#include "platform/edition.h"
#include "platform/ui/host.h"
#include "tests/dialogs/calc/calc_fixture.h"

using namespace kes;
using kes::test::CalcDialogs;

namespace {

// What the dependents dialog showed and how it ended.
struct Shown {
  // The lists are appended to, so each run needs a fresh Shown or it would keep the rows of the
  // one before.
  std::string caption, message;
  std::vector<std::string> fields, charts;
  int defaultButton = 0, focus = 0, icon = 0;
};

// Starts with one calculation, AMOUNT, as the usual subject of the dialog.
struct Dependents : CalcDialogs {
  FieldRecord* amount = nullptr;
  void SetUp() override {
    CalcDialogs::SetUp();
    c->m_dependents = DependentsDialog::Sink();
    amount = calc("AMOUNT", "PRICE * 2");
  }
  // Runs the dialog in a mode; the script reads it and presses `button`
  // (0: Enter).
  int run(int mode, Shown& shown, int button) {
    // The script reads the controls before it presses anything, because the dialog ends with the
    // button. Text 201 is the message, lists 200 and 203 hold fields and charts, and 202 is the
    // icon.
    host->onDialog("DDelCon", [&shown, button](Dialog& d) {
      shown.caption = d.caption();
      shown.message = d.text(201);
      for (int i = 0; i < d.count(200); ++i) shown.fields.push_back(d.itemText(200, i));
      for (int i = 0; i < d.count(203); ++i) shown.charts.push_back(d.itemText(203, i));
      shown.defaultButton = d.defaultButton();
      shown.focus = d.focusId();
      shown.icon = d.control(202)->iconId;
      if (button) d.userClick(button);
      else d.userKey(Qt::Key_Return, 0);
    });
    return RunDependentsDialog(doc, mode);
  }
};

TEST_F(Dependents, DeletingACalculationThatATotalUses) {
  totalOf("SUMAMT", amount);
  // The mark on AMOUNT is the starting point: MarkDependentsQuiet spreads it to SUMAMT, and the
  // dialog lists the marked fields, the subject included.
  amount->kind |= kKindWorkMark;
  c->MarkDependentsQuiet();
  doc.m_pDependentsSubject = amount;
  doc.m_nDependentsCode = 144;
  Shown shown;
  EXPECT_EQ(run(kDependentsDeleteCalculation, shown, kIdOk), 1);
  EXPECT_EQ(shown.caption, "Delete Calculation");
  EXPECT_EQ(shown.message, "WARNING: The following will be removed when 'AMOUNT' is deleted.");
  EXPECT_EQ(shown.fields, (std::vector<std::string>{"AMOUNT() / Calculation", "SUMAMT() / Total"}));
  EXPECT_EQ(shown.icon, kIconExclamation);
  // Takes the marks off again, since the test ends without deleting the fields.
  c->ClearFieldMarksOnly();
}

TEST_F(Dependents, EnterCancelsAndTheCloseBoxToo) {
  // No field is marked here: the result depends on the button alone.
  doc.m_pDependentsSubject = amount;
  Shown shown;
  EXPECT_EQ(run(kDependentsDeleteCalculation, shown, 0), 0);
  EXPECT_EQ(shown.defaultButton, kIdCancel);
  EXPECT_EQ(shown.focus, kIdCancel);
  host->onDialog("DDelCon", [](Dialog& d) { d.userClose(); });
  EXPECT_EQ(RunDependentsDialog(doc, kDependentsDeleteCalculation), 0);
  // Help keeps Cancel the default: Enter after it still cancels.
  host->onDialog("DDelCon", [](Dialog& d) {
    d.userClick(kIdDialogHelp);
    d.userKey(Qt::Key_Return, 0);
  });
  EXPECT_EQ(RunDependentsDialog(doc, kDependentsDeleteCalculation), 0);
}

TEST_F(Dependents, CaptionsAndEventTextsByModeAndEdition) {
  struct Case {
    int mode;
    Edition edition;
    bool subject;
    const char* caption;
    const char* message;
  };
  const char* removal = "WARNING: The following will be removed when ";
  // Modes 2 and 3 speak of a join in the Sql edition and a relation in Xbase. Modes 0 and 10 have
  // no event text of their own, so without a subject the message ends in the caption; with one,
  // mode 0 names it: "'AMOUNT' is deleted."
  const std::vector<Case> cases = {
      {0, Edition::Sql, false, "Delete Total", "Delete Total"},
      {2, Edition::Sql, false, "Edit Join", "the join is changed."},
      {3, Edition::Sql, false, "Delete Join", "the join is removed."},
      {2, Edition::Xbase, false, "Edit Relation", "the relation is changed."},
      {3, Edition::Xbase, false, "Delete Relation", "the relation is removed."},
      {4, Edition::Sql, false, "Master Table", "the table is changed."},
      {5, Edition::Sql, false, "Text File", "the text file is removed."},
      {9, Edition::Sql, false, "Purge Calculations", "unused calculations are deleted."},
      {10, Edition::Sql, false, "Edit Parameter", "Edit Parameter"},
      {6, Edition::Sql, true, "Delete Calculation", "'AMOUNT' is deleted."},
      {0, Edition::Sql, true, "Delete Total", "'AMOUNT' is deleted."},
  };
  for (const Case& k : cases) {
    setEdition(k.edition);
    // Set in each round, to null as well, so that the subject of an earlier case is not named in a
    // later one.
    doc.m_pDependentsSubject = k.subject ? amount : nullptr;
    doc.m_nDependentsCode = 144;
    Shown shown;
    EXPECT_EQ(run(k.mode, shown, kIdOk), 1) << k.mode;
    EXPECT_EQ(shown.caption, k.caption) << k.mode;
    EXPECT_EQ(shown.message, std::string(removal) + k.message) << k.mode;
  }
  // The edition outlasts a single case, so it is put back for whatever runs next.
  setEdition(Edition::Sql);
}

TEST_F(Dependents, EditingNamesTheSubjectToBeEdited) {
  calc("USES", "AMOUNT + 1");
  // Marked the same way as for a delete, but the edit mode lists USES alone: the subject is being
  // edited already and is not among the fields that must follow.
  amount->kind |= kKindWorkMark;
  c->MarkDependentsQuiet();
  doc.m_pDependentsSubject = amount;
  doc.m_nDependentsCode = 225;
  Shown shown;
  EXPECT_EQ(run(kDependentsEditCalculation, shown, kIdCancel), 0);
  EXPECT_EQ(shown.caption, "Edit Calculation");
  EXPECT_EQ(shown.message, "The following use 'AMOUNT' and will have to be edited");
  EXPECT_EQ(shown.fields, (std::vector<std::string>{"USES() / Calculation"}));
  c->ClearFieldMarksOnly();

  UserFunctionRecord* f = x->NewUserFunction();
  f->name = "TWICE";
  // The user function mode takes its name from here, although the subject still points at AMOUNT.
  doc.m_pDependentsFunction = f;
  Shown edited;
  run(kDependentsEditUserFunction, edited, kIdCancel);
  EXPECT_EQ(edited.caption, "User Function");
  EXPECT_EQ(edited.message, "The following use 'TWICE' and will have to be edited");
}

// A name is an argument of the message, never its format.
TEST_F(Dependents, NamesAreNeverFormats) {
  // Both the "%s" and the "%d" must come out as they stand, first in the dialog's message and then
  // in a compile error.
  amount->name = "A%sB%d";
  doc.m_pDependentsSubject = amount;
  doc.m_nDependentsCode = 144;
  Shown shown;
  run(kDependentsDeleteCalculation, shown, kIdCancel);
  EXPECT_EQ(shown.message, "WARNING: The following will be removed when 'A%sB%d' is deleted.");
  messages.clear();
  ShowCompileError(doc, nullptr, 43, 0, "A%sB");
  EXPECT_EQ(messages[0], "Circular calculations. Cannot evaluate A%sB");
}

TEST_F(Dependents, CompileErrorFocusAndTotalCondition) {
  // A sheet with just the two edits that errors can send the focus to, and an OK button.
  static constexpr ControlDecl kSheet[] = {
      {1015, ControlKind::Edit, ""}, {1037, ControlKind::Edit, ""}, {kIdOk, ControlKind::DefPushButton, "OK"}};
  static const DialogTemplate kSheetTemplate{"Sheet", 0, "Sheet", kSheet};
  struct Case {
    int code;
    int focus;
    const char* text;
  };
  // Codes 44 to 46 concern the field's name and move the focus to 1015; codes 12 and 3 concern the
  // expression and move it to 1037.
  const std::vector<Case> cases = {{45, 1015, "Field name already used"},
                                   {44, 1015, "Not a valid report field name"},
                                   {46, 1015, "Name in use"},
                                   {12, 1037, "Unrecognized name or operator"},
                                   {3, 1037, "Syntax error"}};
  for (const Case& k : cases) {
    Dialog sheet(kSheetTemplate);
    int focusAtMessage = 0;
    host->onDialog("Sheet", [&](Dialog& d) {
      ShowCompileErrorFocus(doc, d, k.code, nullptr);
      // Read inside the modal run, right after the error is shown, since the sheet has no focus to
      // ask about once it has ended.
      focusAtMessage = d.focusId();
      d.endDialog(1);
    });
    messages.clear();
    sheet.doModal();
    EXPECT_EQ(focusAtMessage, k.focus) << k.code;
    EXPECT_EQ(messages[0], k.text) << k.code;
  }
  messages.clear();
  ShowTotalConditionError(doc, nullptr, 65);
  ShowTotalConditionError(doc, nullptr, 54);
  // Fatal on a wrong count, because the lines below index both messages. The second has empty
  // quotes as no field name was passed.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "Total condition error: Condition cannot depend on a total");
  EXPECT_EQ(messages[1], "Total condition error: User function used in linking field ''");
}

}  // namespace
