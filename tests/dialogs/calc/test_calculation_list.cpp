/*
 * Drives the calculation, total and user function lists, and the two pickers built on the same
 * controls, as a user would. A test first registers a script with the host under a dialog's name,
 * then calls the function that opens that dialog, so expectations inside the script see the live
 * controls and those after the call see the document. The fixtures supply one calculation, AMOUNT,
 * and for function tests two user functions. Several tests loop over cases on one shared document,
 * so each round has to undo or reset what the one before it left.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "composite/compile_request.h"
#include "composite/criteria_clauses.h"
#include "dialogs/calc/calculation_list.h"
#include "dialogs/calc/calculation_pickers.h"
#include "dialogs/calc/dependents_dialog.h"
#include "composite/single_table_calc.h"
#include "expr/criteria_stream.h"
#include "expr/user_function.h"
#include "platform/ui/property_sheet.h"
#include "tests/dialogs/calc/calc_fixture.h"

using namespace kes;
using kes::test::CalcDialogs;

namespace {

constexpr int kCalcListNew = 202, kCalcListEdit = 201, kCalcListCopy = 207, kCalcListDelete = 203,
              kCalcListAddToDict = 301, kCalcListMultiEdit = 1247, kCalcListEditReset = 205;
// The pickers use these same row, pane and Go to ids, so the helpers below work on their dialogs
// as well.
constexpr int kCalcListGoTo = 1268, kCalcListRows = 1241, kCalcListPane = 1236;

// Adds AMOUNT, computed from the base fixture's price field, and connects the real dependents
// dialog, so that a delete with dependants opens "DDelCon" and a test must script it.
struct CalcList : CalcDialogs {
  FieldRecord* amount = nullptr;
  // The user's function library a test writes lies in the process's
  // settings folder: each test starts without one and leaves none.
  void SetUp() override {
    // The file goes before the base fixture is set up, which also covers one left behind by a run
    // that stopped before TearDown.
    std::remove(UserFunctionLibraryPath(false).c_str());
    CalcDialogs::SetUp();
    c->m_dependents = DependentsDialog::Sink();
    // This hook can be replaced: DeletingATotalUsesTheTotalMode puts a lambda here to record the
    // mode and refuse the delete.
    doc.m_reportDialogs.dependentsDialog = RunDependentsDialog;
    amount = calc("AMOUNT", "PRICE * 2");
  }
  void TearDown() override {
    CalcDialogs::TearDown();
    std::remove(UserFunctionLibraryPath(false).c_str());
  }
  // Walks the composite's field list and gives the first field of that name, or null when there is
  // none. The delete tests take null as proof that the field is gone.
  FieldRecord* named(const std::string& name) {
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
      if (f->name == name) return f;
    return nullptr;
  }
  // The names the list shows, in order.
  static std::vector<std::string> listedNames(Dialog& d) {
    std::vector<std::string> names;
    // The first column holds a two-character prefix before the name, which substr(2) drops.
    // Function rows without a mark have no such prefix, so the user function tests read rowText
    // directly.
    for (int r = 0; r < d.rowCount(kCalcListRows); ++r) names.push_back(d.rowText(kCalcListRows, r, 0).substr(2));
    return names;
  }
  static std::string selectedName(Dialog& d) {
    const int r = d.nextSelectedRow(kCalcListRows);
    // With no row selected nextSelectedRow is negative and the result is an empty string, so
    // comparing with "" asserts that nothing is current.
    return r < 0 ? std::string() : d.rowText(kCalcListRows, r, 0).substr(2);
  }
  // Runs a list of a kind under a script, closing it afterwards.
  void runList(int kind, std::function<void(Dialog&)> script) {
    // Each kind opens its own template: the totals kind gives "#10092", kind 1 gives "#10091" and
    // any other "#10093". The name has to match the dialog the kind opens, or the script is
    // registered for the wrong one.
    const std::string name = "#" + std::to_string(kind == kCalcListTotals ? 10092 : kind == 1 ? 10091 : 10093);
    host->onDialog(name, [script](Dialog& d) {
      script(d);
      // A script may leave the dialog open; Cancel then ends the modal run so that
      // RunCalculationList can return, and gives the 0 expected below.
      if (!d.isEnded()) d.userClick(kIdCancel);
    });
    EXPECT_EQ(RunCalculationList(doc, kind), 0);
  }
  // Selects by name because rows move when the Go to filter changes or a field is added. A missing
  // name is a non-fatal failure: the script goes on with the selection it had.
  void clickRow(Dialog& d, const std::string& name) {
    const std::vector<std::string> names = listedNames(d);
    for (size_t r = 0; r < names.size(); ++r)
      if (names[r] == name) {
        d.userSelectRow(kCalcListRows, int(r));
        return;
      }
    ADD_FAILURE() << name << " not listed";
  }
};

// Puts one field of each sort through the filters directly, with no dialog open. The totals kind
// of calcListFilter and totalListFilter are held to the same expectation, so the two must agree.
TEST_F(CalcList, FiltersOfTheListsAndThePicker) {
  FieldRecord* total = totalOf("SUMPRICE", price);
  FieldRecord* conditioned = totalOf("SUMBIG", price);
  // The condition is what lets a total into the picker: SUMPRICE without one is left out, SUMBIG
  // with one is offered.
  conditioned->conditionText = "PRICE > 100";
  FieldRecord* parameter = calc("PARAM", "1");
  parameter->options2 |= kOpt2Parameter;
  FieldRecord* tableCalc = calc("TABLECALC", "PRICE + 1");
  tableCalc->options2 |= kOpt2TableCalc;
  // Has the same name as the fixture's calculation and the calculated kind too, so the duplicate
  // bit alone must keep it out of both lists and the picker.
  FieldRecord* duplicate = field("AMOUNT", kKindCalculated | kKindDuplicate);
  FieldRecord* doubtful = calc("DOUBTFUL", "PRICE");
  doubtful->options |= kOptDoubtfulRelation;
  struct Case {
    const FieldRecord* field;
    bool calculations, totals, picker;
  };
  // The columns are calculations list, totals list, picker. Parameters and table calculations show
  // that the picker is wider than the list: both are offered there but not listed.
  const Case cases[] = {
      {amount, true, false, true},        {total, false, true, false},       {conditioned, false, true, true},
      {parameter, false, false, true},    {tableCalc, false, false, true},   {duplicate, false, false, false},
      {doubtful, false, false, false},    {price, false, false, false},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(calcListFilter(*k.field, kCalcListCalculations), k.calculations) << k.field->name;
    EXPECT_EQ(calcListFilter(*k.field, kCalcListTotals), k.totals) << k.field->name;
    EXPECT_EQ(totalListFilter(*k.field), k.totals) << k.field->name;
    EXPECT_EQ(calcPickerFilter(*k.field), k.picker) << k.field->name;
  }
}

TEST_F(CalcList, PaneTextsAndTotalColours) {
  // A comma gets one space after it unless a space is there already: "A,B, C" becomes "A, B, C"
  // and not "A, B,  C". The closing comma gets one too, which leaves a trailing space.
  EXPECT_EQ(SpacedExpressionText("IIF(A,B, C),"), "IIF(A, B, C), ");
  FieldRecord* total = totalOf("SUMBIG", price);
  total->conditionText = "PRICE > 100";
  const std::string pane = FieldExpressionText(doc, *total);
  EXPECT_EQ(pane, doc.DescribeField(total, false) + " Condition: PRICE > 100");
  // Without this the comparison above would also hold for a total whose description came out
  // empty.
  EXPECT_NE(doc.DescribeField(total, false), "");
  struct Case {
    uint8_t reset;
    bool preprocessed;
    uint32_t colour;  // Windows order: 0x00BBGGRR
  };
  // The colour depends on the reset level and the preprocessed flag together: level 0 is 0x80A080
  // without the flag and 0x80B0FF with it, that is blue 80, green B0, red FF. The page level and
  // level 5 share 0xD0FFD0.
  const Case cases[] = {
      {0, true, 0x80B0FF},  {0, false, 0x80A080},       {1, true, 0x00D0D0}, {1, false, 0x80D080},
      {kLevelGrand, true, 0x00FFFF}, {kLevelPage, false, 0xD0FFD0}, {5, false, 0xD0FFD0},
  };
  for (const Case& k : cases) {
    total->resetLevel = k.reset;
    // Assigns the whole byte, so the preprocessed bit of the previous case does not carry over.
    total->flags = uint8_t(kFlagTotal | (k.preprocessed ? kFlagPreprocessed : 0));
    EXPECT_EQ(TotalPaneColour(*total), k.colour) << int(k.reset) << k.preprocessed;
  }
}

TEST_F(CalcList, FindEntryByPrefix) {
  struct Named {
    const char* name;
  };
  // The entry with a null name ends the table, since no length is passed.
  const Named entries[] = {{"Alpha"}, {"beta"}, {"Bet"}, {nullptr}};
  // Case is ignored and the first match in table order wins. "BE" fits "beta" at 1 and "Bet" at 2
  // and gives 1; "bet" also gives 1, although entry 2 is the exact name.
  EXPECT_EQ(findEntryByPrefix(entries, "BE"), 1);
  EXPECT_EQ(findEntryByPrefix(entries, "bet"), 1);
  EXPECT_EQ(findEntryByPrefix(entries, "a"), 0);
  // The typed text must be a prefix of the name, not the other way round, so "betaa" does not find
  // "beta". Empty text and a null table also give -1 rather than the first entry.
  EXPECT_EQ(findEntryByPrefix(entries, "betaa"), -1);
  EXPECT_EQ(findEntryByPrefix(entries, ""), -1);
  EXPECT_EQ(findEntryByPrefix<Named>(nullptr, "a"), -1);
}

// Compiles each text into a calculation and asks whether its code reads one table and nothing
// computed. REGION sits in slot 1 to give expressions a second table.
TEST_F(CalcList, SingleTableCalculationsOnCompiledCode) {
  slot(1, "CUST");
  FieldRecord* region = field("REGION", 0, 1);
  region->width = region->columnWidth = 10;
  FieldRecord* total = totalOf("SUMPRICE", price);
  (void)total;
  struct Case {
    const char* text;
    bool single;
  };
  // Both arms of an IIF count, whichever would be taken at run time: LEN(REGION) makes the result
  // false in either place. LEN(REGION) alone is true, because what matters is that one table is
  // read, not which.
  const Case cases[] = {
      {"PRICE * 2", true},
      {"PRICE + ODATE - ODATE", true},
      {"PRICE + AMOUNT", false},                      // a calculation
      {"PRICE + SUMPRICE", false},                    // a total
      {"IIF(PRICE > 1, PRICE, LEN(REGION))", false},  // the arm a jump passes over
      {"IIF(PRICE > 1, LEN(REGION), PRICE)", false},
      {"LEN(REGION)", true},
  };
  for (const Case& k : cases) {
    int error = 0;
    FieldRecord* f = calc("PROBE", k.text, &error);
    ASSERT_EQ(error, 0) << k.text;
    // A slot from kSlotExcluded up would decide the answer by itself. Slot 0 leaves the decision
    // to the compiled code.
    if (f->tableSlot >= kSlotExcluded) f->tableSlot = 0;  // a table's calculation
    EXPECT_EQ(IsSingleTableCalc(*c, f), k.single) << k.text;
    // The same code at report level belongs to no table, so even "PRICE * 2" must now give false.
    f->tableSlot = kSlotReportLevel;
    EXPECT_FALSE(IsSingleTableCalc(*c, f)) << "no table: " << k.text;
  }
  // Has the calculated kind but was not given an expression, so there is no code to examine.
  FieldRecord* uncompiled = field("EMPTY", kKindCalculated);
  EXPECT_FALSE(IsSingleTableCalc(*c, uncompiled));
  // Code cut before its end instruction is not trusted.
  FieldRecord* cut = calc("CUT", "PRICE * 2");
  cut->tableSlot = 0;
  // Drops the final byte, so a scan of otherwise acceptable code runs out before it meets the end
  // instruction.
  cut->code = std::vector<uint8_t>(cut->code.begin(), cut->code.end() - 1);
  EXPECT_FALSE(IsSingleTableCalc(*c, cut));
}

TEST_F(CalcList, OpeningTakesTheSelectedCalculationOnly) {
  calc("BONUS", "PRICE / 10");
  struct Case {
    FieldRecord* selected;
    std::string current;
  };
  // Opening on AMOUNT makes it current. PRICE is selected too but is not a calculation, so the
  // list opens as if nothing were selected, as in the null case.
  const Case cases[] = {{amount, "AMOUNT"}, {price, ""}, {nullptr, ""}};
  for (const Case& k : cases) {
    // Clears the selection of the previous round, since the document outlives the loop.
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList) f->itemFlags &= ~uint32_t(kItemSelected | kItemField);
    if (k.selected) {
      // The flags are set before the reading order is rebuilt, and both before the list opens,
      // because the list takes its current row from the selection at opening.
      k.selected->itemFlags |= kItemSelected | kItemField;
      c->BuildReadingOrder(true);
    }
    runList(kCalcListCalculations, [&](Dialog& d) {
      EXPECT_EQ(d.caption(), "Calculated Fields");
      EXPECT_EQ(listedNames(d), (std::vector<std::string>{"AMOUNT", "BONUS"}));
      EXPECT_EQ(selectedName(d), k.current);
      const bool any = !k.current.empty();
      // These three act on the current calculation and are disabled without one; New needs none
      // and stays enabled.
      for (int id : {kCalcListEdit, kCalcListCopy, kCalcListDelete}) EXPECT_EQ(d.isEnabled(id), any) << id;
      EXPECT_TRUE(d.isEnabled(kCalcListNew));
      EXPECT_EQ(d.text(kCalcListPane), any ? "PRICE * 2" : "");
      EXPECT_EQ(d.defaultButton(), kIdCancel);
    });
  }
}

TEST_F(CalcList, AddToDictNeedsTheSettingAndASingleTable) {
  FieldRecord* mixed = calc("MIXED", "PRICE + AMOUNT");
  // With both in slot 0, the slot cannot be what disables the button. MIXED is refused for reading
  // AMOUNT, itself a calculation, while the setting is on.
  amount->tableSlot = mixed->tableSlot = 0;
  struct Case {
    const char* name;
    int dictionary;
    bool enabled;
  };
  const Case cases[] = {{"AMOUNT", 1, true}, {"AMOUNT", 0, false}, {"MIXED", 1, false}};
  for (const Case& k : cases) {
    doc.m_settings.dictionary = k.dictionary;
    runList(kCalcListCalculations, [&](Dialog& d) {
      clickRow(d, k.name);
      EXPECT_EQ(d.isEnabled(kCalcListAddToDict), k.enabled) << k.name << k.dictionary;
    });
  }
}

TEST_F(CalcList, GoToShortensUntilAFieldMatches) {
  calc("AMT2", "PRICE * 3");
  calc("BONUS", "PRICE / 10");
  struct Case {
    const char* typed;
    std::string kept;
    std::vector<std::string> shown;
  };
  // Characters come off the end until some name starts with the rest: "AMZQ" shrinks to "AMZ",
  // then "AM", which fits two names. "XYZ" shrinks to nothing, and the empty filter shows the full
  // list. What is kept retains the case it was typed in.
  const std::vector<Case> cases = {
      {"am", "am", {"AMOUNT", "AMT2"}},
      {"AMZQ", "AM", {"AMOUNT", "AMT2"}},
      {"bonusx", "bonus", {"BONUS"}},
      {"XYZ", "", {"AMOUNT", "AMT2", "BONUS"}},
  };
  for (const Case& k : cases) {
    runList(kCalcListCalculations, [&](Dialog& d) {
      d.userType(kCalcListGoTo, k.typed);
      EXPECT_EQ(d.text(kCalcListGoTo), k.kept) << k.typed;
      // The caret stands after the kept text, so that further typing continues it.
      EXPECT_EQ(d.sel(kCalcListGoTo).first, int(k.kept.size()));
      EXPECT_EQ(listedNames(d), k.shown) << k.typed;
      // The first row shown becomes current, even when the filter ended up empty, which is why
      // Edit is enabled in each case.
      EXPECT_EQ(selectedName(d), k.shown.front()) << k.typed;
      EXPECT_TRUE(d.isEnabled(kCalcListEdit));
    });
  }
}

TEST_F(CalcList, NewEditCopyAndDoubleClickHandTheirFieldToTheEditor) {
  struct Seen {
    FieldRecord* edit;
    FieldRecord* copy;
    int kind;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  int made = 0;
  // The editor's stand-in: a new calculation for New and Copy.
  doc.m_reportDialogs.expressionEditor = [&](CKesDoc& d, int kind) {
    // Recorded before the edit field is filled in below, so New shows two nulls and Copy a null
    // edit field with its source.
    seen.push_back({d.m_pEditField, d.m_pCopyFromField, kind});
    // The new field goes back through m_pEditField, and the list is expected to make it current:
    // MADE1 after New, MADE2 after Copy.
    if (!d.m_pEditField) d.m_pEditField = calc(("MADE" + std::to_string(++made)).c_str(), "PRICE");
    return 1;
  };
  runList(kCalcListCalculations, [&](Dialog& d) {
    d.userType(kCalcListGoTo, "am");
    d.userClick(kCalcListNew);
    EXPECT_EQ(d.text(kCalcListGoTo), "");  // Go to and the filter cleared
    EXPECT_EQ(listedNames(d), (std::vector<std::string>{"AMOUNT", "MADE1"}));
    EXPECT_EQ(selectedName(d), "MADE1");
    clickRow(d, "AMOUNT");
    d.userClick(kCalcListEdit);
    EXPECT_EQ(selectedName(d), "AMOUNT");
    d.userClick(kCalcListCopy);
    EXPECT_EQ(selectedName(d), "MADE2");
    // Row 0 is AMOUNT, so the double click must hand over the same fields as Edit: the last
    // expected entry equals the second.
    d.userDoubleClick(kCalcListRows, 0);
    EXPECT_EQ(d.defaultButton(), kIdCancel);
  });
  FieldRecord* made1 = named("MADE1");
  const std::vector<Seen> expected = {
      {nullptr, nullptr, 1}, {amount, nullptr, 1}, {nullptr, amount, 1}, {amount, nullptr, 1}};
  EXPECT_EQ(seen, expected);
  EXPECT_NE(made1, nullptr);
  // The copy source must not outlive the list, or a later New could be taken for a Copy.
  EXPECT_EQ(doc.m_pCopyFromField, nullptr);
}

TEST_F(CalcList, TotalsListColoursItsPaneAndEnablesItsButtons) {
  FieldRecord* total = totalOf("SUMPRICE", price);
  total->resetLevel = 0;
  total->conditionText = "PRICE > 1";
  // The colour needs both the setting and a current row. 0x80A080 is what TotalPaneColour gives
  // for reset level 0 without preprocessing; with the setting off the pane keeps no colour even
  // after the click.
  for (int colours : {1, 0}) {
    doc.m_settings.bandColoursTotals = colours;
    runList(kCalcListTotals, [&](Dialog& d) {
      EXPECT_EQ(d.caption(), "Total Fields");
      EXPECT_EQ(listedNames(d), std::vector<std::string>{"SUMPRICE"});
      EXPECT_EQ(d.control(kCalcListPane)->backColour, kNoControlColour);  // nothing current yet
      clickRow(d, "SUMPRICE");
      EXPECT_EQ(d.control(kCalcListPane)->backColour, colours ? 0x80A080u : kNoControlColour);
      EXPECT_NE(d.text(kCalcListPane).find("Condition: PRICE > 1"), std::string::npos);
      EXPECT_TRUE(d.isEnabled(kCalcListMultiEdit));
      EXPECT_TRUE(d.isEnabled(kCalcListEditReset));
    });
  }
}

TEST_F(CalcList, DeletingACalculationWithDependants) {
  const std::vector<std::string> kBothCalculations = {"AMOUNT", "TWICE"};
  // Cancel comes first because it must leave both fields in place for the OK round.
  for (int button : {kIdCancel, kIdOk}) {
    FieldRecord* twice = calc("TWICE", "AMOUNT * 2");
    std::string caption;
    // Registered before the list runs, since Delete opens this dialog from inside the list's own
    // script.
    host->onDialog("DDelCon", [&](Dialog& d) {
      caption = d.caption();
      d.userClick(button);
    });
    runList(kCalcListCalculations, [&](Dialog& d) {
      clickRow(d, "AMOUNT");
      d.userClick(kCalcListDelete);
      // OK takes TWICE along with AMOUNT because it is computed from it, which empties the list.
      const std::vector<std::string> left = button == kIdOk ? std::vector<std::string>() : kBothCalculations;
      EXPECT_EQ(listedNames(d), left);
      EXPECT_EQ(d.defaultButton(), kIdCancel);
    });
    EXPECT_EQ(caption, "Delete Calculation");
    EXPECT_EQ(named("TWICE") != nullptr, button == kIdCancel);
    EXPECT_EQ(named("AMOUNT") != nullptr, button == kIdCancel);
    // Finding the dependants marks fields. The marks must be gone after either answer, or a later
    // DeleteMarkedFields would remove fields nobody chose.
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
      EXPECT_EQ(f->kind & (kKindWorkMark | kKindDeleteMark), 0u) << f->name;
    if (button == kIdCancel) {
      // Back to one calculation for the next round.
      c->ClearDependencyMarks();
      // Only TWICE is marked after the clearing, so AMOUNT survives and the next round can create
      // TWICE again.
      twice->kind |= kKindDeleteMark;
      c->DeleteMarkedFields();
    }
  }
}

TEST_F(CalcList, DeletingATotalUsesTheTotalMode) {
  FieldRecord* total = totalOf("SUMAMT", amount);
  calc("SHARE", "AMOUNT / SUMAMT");
  int mode = -1;
  // Stands in for the dialog: it notes the mode it was opened in and returns 0, the answer that
  // refuses the delete.
  doc.m_reportDialogs.dependentsDialog = [&mode](CKesDoc&, int m) {
    mode = m;
    return 0;
  };
  // Building the fields may have set the flag, so it is cleared for the check after the refused
  // delete to mean something.
  doc.SetModifiedFlag(false);
  EXPECT_EQ(DeleteCalculation(doc, nullptr, total, kCalcListTotals), 0);
  EXPECT_EQ(mode, kDependentsDeleteTotal);
  EXPECT_FALSE(doc.IsModified());
  // Alone, a total goes without asking.
  FieldRecord* lone = totalOf("SUMPRICE", price);
  // Set back to -1 so that a call of the hook during the next delete would show.
  mode = -1;
  EXPECT_EQ(DeleteCalculation(doc, nullptr, lone, kCalcListTotals), 1);
  EXPECT_EQ(mode, -1);
  EXPECT_EQ(named("SUMPRICE"), nullptr);
}

TEST_F(CalcList, DeletingAFieldTheSelectionUsesAsksFirst) {
  // The "%s" in the name must reach the message unchanged, which it would not if the name were
  // used as a format.
  FieldRecord* odd = calc("A%sB", "PRICE * 3");
  CriteriaClause k;
  // The clause refers to its field by index, so deleting the field would leave the query without
  // the field it tests. That is why a question comes first.
  k.field = c->IndexOfField(odd);
  k.op = kCritEqual;
  std::strncpy(k.values, "5", sizeof k.values - 1);
  int code = 0;
  bool changed = false;
  ASSERT_EQ(c->BuildCriteriaStream(1, &k, &code, &changed), 1);
  // No comes first and must keep the field, so that Yes can then delete the same one.
  for (int answer : {kIdNo, kIdYes}) {
    messages.clear();
    const int beepsBefore = host->beeps();
    // The answer is queued before the call, because the question is asked and answered inside
    // DeleteCalculation.
    host->answer(answer);
    EXPECT_EQ(DeleteCalculation(doc, nullptr, odd, kCalcListCalculations), answer == kIdYes ? 1 : 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Deleting A%sB will invalidate the query. Do you wish to continue?");
    EXPECT_EQ(host->messages()[0].type, 2);  // Yes/No, No the default
    EXPECT_EQ(host->beeps(), beepsBefore + 1);
    EXPECT_EQ(named("A%sB") != nullptr, answer == kIdNo);
  }
}

// Adds one function of the user's own and one marked as system, in that order, for the list and
// the picker to tell apart.
struct UserFunctionList : CalcList {
  UserFunctionRecord* own = nullptr;
  UserFunctionRecord* system = nullptr;
  void SetUp() override {
    CalcList::SetUp();
    // Compiled (a body of code): listed without the "? " mark.
    own = userFunction("DOUBLE", {1, 1}, 1, {1});
    own->declaration = "DOUBLE(N)";
    own->bodyText = "MAX(N,0)*2";
    system = userFunction("DAYS", {1, 7}, 1, {1});
    system->declaration = "DAYS(D)";
    system->bodyText = "D - D";
    system->isSystem = 1;
  }
};

TEST_F(UserFunctionList, SystemFunctionsAreReadOnly) {
  runList(kCalcListUserFunctions, [&](Dialog& d) {
    EXPECT_EQ(d.caption(), "User Functions");
    // In the functions' own order until a heading sorts them.
    EXPECT_EQ(d.rowText(kCalcListRows, 0, 0), "DOUBLE");
    EXPECT_EQ(d.rowText(kCalcListRows, 1, 0), "DAYS");
    EXPECT_EQ(d.rowText(kCalcListRows, 0, 1), "Num");
    EXPECT_FALSE(d.isEnabled(kCalcListEdit));
    EXPECT_EQ(d.text(kCalcListPane), "");
    d.userSelectRow(kCalcListRows, 0);
    EXPECT_TRUE(d.isEnabled(kCalcListEdit));
    EXPECT_TRUE(d.isEnabled(kCalcListDelete));
    // The pane joins declaration and body with " = " and spaces the body's commas: "MAX(N,0)*2" is
    // shown as "MAX(N, 0)*2".
    EXPECT_EQ(d.text(kCalcListPane), "DOUBLE(N) = MAX(N, 0)*2");
    // Selecting a row also publishes its record in the document.
    EXPECT_EQ(doc.m_pEditUserFunction, own);
    d.userSelectRow(kCalcListRows, 1);
    EXPECT_FALSE(d.isEnabled(kCalcListEdit));
    EXPECT_FALSE(d.isEnabled(kCalcListDelete));
    EXPECT_EQ(d.text(kCalcListPane), "DAYS(D) = D - D");
  });
}

TEST_F(UserFunctionList, GoToDropsOneCharacterWithABeep) {
  struct Case {
    const char* typed;
    std::string kept;
    int beeps;
    std::string current;
  };
  // "dox" fits nothing, so its last character goes with one beep and "do" finds DOUBLE. "d" fits
  // both functions and takes the first in list order, which is DOUBLE.
  const std::vector<Case> cases = {
      {"do", "do", 0, "DOUBLE"},
      {"dox", "do", 1, "DOUBLE"},
      {"d", "d", 0, "DOUBLE"},
  };
  for (const Case& k : cases) {
    runList(kCalcListUserFunctions, [&](Dialog& d) {
      // The host's count runs on over the cases, so each one measures the difference.
      const int before = host->beeps();
      d.userType(kCalcListGoTo, k.typed);
      EXPECT_EQ(d.text(kCalcListGoTo), k.kept) << k.typed;
      EXPECT_EQ(host->beeps() - before, k.beeps) << k.typed;
      EXPECT_EQ(d.rowText(kCalcListRows, d.nextSelectedRow(kCalcListRows), 0), k.current) << k.typed;
    });
  }
}

TEST_F(CalcList, CalculatedExpressionPickerNeedsAField) {
  FieldRecord* total = totalOf("SUMBIG", price);
  // The trailing blanks are deliberate: the pane text expected below ends at "100".
  total->conditionText = "PRICE > 100  ";
  totalOf("SUMALL", price);  // no condition: not offered
  doc.m_pPickedItem = nullptr;
  host->onDialog("#10096", [&](Dialog& d) {
    EXPECT_EQ(listedNames(d), (std::vector<std::string>{"AMOUNT", "SUMBIG"}));
    EXPECT_EQ(d.nextSelectedRow(kCalcListRows), -1);
    // OK can be clicked with no row selected, but it gives a message and leaves the dialog open.
    // The function picker disables its OK instead.
    d.userClick(kIdOk);
    EXPECT_FALSE(d.isEnded());
    EXPECT_EQ(messages[0], "You must select a field name");
    d.userSelectRow(kCalcListRows, 1);
    EXPECT_EQ(d.text(kCalcListPane), doc.DescribeField(total, false) + " Condition: PRICE > 100");
    d.userClick(kIdOk);
  });
  EXPECT_EQ(RunCalculationPicker(doc, nullptr, 1), 1);
  // The return value says that something was picked; the field itself comes back through the
  // document, which was set to null beforehand.
  EXPECT_EQ(doc.m_pPickedItem, total);
}

TEST_F(UserFunctionList, PickerEnablesOkOnceAFunctionIsCurrent) {
  doc.m_pPickedUserFunction = nullptr;
  host->onDialog("#10095", [&](Dialog& d) {
    EXPECT_FALSE(d.isEnabled(kIdOk));
    // Go to shortens the text to "do" and makes DOUBLE current, and that alone enables OK without
    // a click on a row.
    d.userType(kCalcListGoTo, "dox");
    EXPECT_EQ(d.text(kCalcListGoTo), "do");
    EXPECT_TRUE(d.isEnabled(kIdOk));
    EXPECT_EQ(d.text(kCalcListPane), "DOUBLE(N) = MAX(N, 0)*2");
    // Double-clicking a row ends the picker as OK does, hence the 1 expected below.
    d.userDoubleClick(kCalcListRows, 0);
  });
  EXPECT_EQ(RunUserFunctionPicker(doc, nullptr, 0), 1);
  EXPECT_EQ(doc.m_pPickedUserFunction, own);
}

TEST_F(CalcList, DeletingAUserFunctionTakesItsCallersAfterAsking) {
  // Fatal on failure, since USESIT could not compile without the function and the rest would test
  // nothing.
  ASSERT_NE(compiledUserFunction("TWICE(N_A)", "A * 2"), nullptr);
  calc("USESIT", "TWICE(PRICE)");
  for (int button : {kIdCancel, kIdOk}) {
    std::string caption;
    host->onDialog("DDelCon", [&](Dialog& d) {
      caption = d.caption();
      d.userClick(button);
    });
    // Cleared each round so that the flag afterwards tells whether this delete changed the
    // document: not on Cancel, but on OK.
    doc.SetModifiedFlag(false);
    runList(kCalcListUserFunctions, [&](Dialog& d) {
      d.userSelectRow(kCalcListRows, 0);
      d.userClick(kCalcListDelete);
      EXPECT_EQ(d.rowCount(kCalcListRows), button == kIdOk ? 0 : 1);
      EXPECT_EQ(d.isEnabled(kCalcListDelete), button == kIdCancel);
    });
    EXPECT_EQ(caption, "User Function");
    // TWICE is the last function, so deleting it leaves the list head null. Its caller USESIT goes
    // with it.
    EXPECT_EQ(x->userFunctions() != nullptr, button == kIdCancel);
    EXPECT_EQ(named("USESIT") != nullptr, button == kIdCancel);
    EXPECT_EQ(doc.IsModified(), button == kIdOk);
  }
}

}  // namespace

namespace {

// A total made with New in the Total Fields list becomes the list's
// current row, with the Go to filter cleared.
TEST_F(CalcList, ANewTotalBecomesCurrent) {
  totalOf("ASUM", price);
  // New opens two dialogs in turn, the field picker and then the total's property sheet, so both
  // scripts are registered before the list runs.
  host->onDialog("#10099", [](Dialog& d) {
    for (int r = 0; r < d.rowCount(1241); ++r)
      if (d.rowText(1241, r, 0).substr(2) == "PRICE") d.userSelectRow(1241, r);
    d.userClick(kIdOk);
  });
  host->onSheet("Total Field", [](PropertySheet& s) {
    s.page(0)->userType(1268, "ZCOUNT");
    ASSERT_TRUE(s.userSelectPage(1));
    s.page(1)->userClick(1027);  // the target: PRICE
    s.userOk();
    // If OK was refused the sheet is still open; Cancel ends it, and the missing ZCOUNT then shows
    // up as a failed expectation.
    if (!s.isEnded()) s.userCancel();
  });
  doc.m_pEditField = nullptr;
  runList(kCalcListTotals, [&](Dialog& d) {
    // The filter "a" would hide ZCOUNT, so the new row can be shown and selected only once the
    // filter is cleared.
    d.userType(kCalcListGoTo, "a");
    d.userClick(kCalcListNew);
    EXPECT_EQ(d.text(kCalcListGoTo), "");
    EXPECT_EQ(listedNames(d), (std::vector<std::string>{"ASUM", "ZCOUNT"}));
    EXPECT_EQ(selectedName(d), "ZCOUNT");
    EXPECT_TRUE(d.isEnabled(kCalcListMultiEdit));
  });
  EXPECT_NE(named("ZCOUNT"), nullptr);
}

}  // namespace
