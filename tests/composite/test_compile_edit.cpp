/*
 * Drives the edit of an expression through its whole cycle: a request goes to CompileExpression,
 * which answers 0 or an error number, and an accepted edit is on trial until CommitExpressionEdit
 * keeps it or CancelExpressionEdit puts the old state back. The request carries data both ways:
 * kind, target, name and text go in; status, culprit and the field or function made come out.
 * Textual snapshots of the fields and user functions show whether a cancelled, failed or
 * check-only call left traces. The last test applies the literal check behind parameter defaults
 * directly to byte code.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/xbase/file_slot.h"
#include "dialogs/calc/dependents_dialog.h"
#include "composite/compile_request.h"
#include "expr/opcodes.h"
#include "expr/user_function.h"
#include "platform/edition.h"
#include "platform/helpers.h"
#include "tests/document/expr_doc_fixture.h"

using namespace kes;
using kes::test::EngineFixture;

namespace {

struct CompileEdit : EngineFixture {
  FieldRecord* price = nullptr;
  void SetUp() override {
    EngineFixture::SetUp();
    slot(0, "ORDERS");
    price = field("PRICE", kKindNumeric);
    price->width = price->columnWidth = 8;
  }
  void TearDown() override {
    // Disarms the simulated allocation failure first, because the path handling below allocates
    // and would otherwise hit it after a test that stopped early.
    failHeapAllocationAfter(0);
    // A test that leaves a function library file on disk would pass its functions on to later
    // tests; removing a file that does not exist is no error.
    std::filesystem::remove(UserFunctionLibraryPath(false));
    EngineFixture::TearDown();
  }
  // A null field asks for a new calculation or parameter, and an empty name keeps the field's
  // present one. For kind 200 the name holds the function's declaration and the text its body.
  CompileRequest request(uint8_t kind, FieldRecord* f, std::string name, std::string text) {
    CompileRequest r;
    r.kind = kind;
    r.field = f;
    r.name = std::move(name);
    r.text = std::move(text);
    return r;
  }
  // A sum of the field over the report.
  FieldRecord* totalOf(const char* name, FieldRecord* source) {
    // The total refers to its source by list index, not by pointer, so the source must already be
    // in the list.
    FieldRecord* t = field(name, kKindNumeric | kKindNotColumn, kSlotReportLevel);
    t->flags = kFlagTotal;
    t->totalType = kTotalSum;
    t->linkedField = c->IndexOfField(source);
    return t;
  }
  // CompileExpression gets a valid place for its count of dependants even when the caller does not
  // want the number.
  int compile(CompileRequest& r, int* dependants = nullptr) {
    int n = 0;
    return c->CompileExpression(&r, dependants ? dependants : &n);
  }

  // Everything of the fields an edit may touch, as one text.
  std::string snapshot() {
    // Fields are written in list order, so a changed order shows up as a difference just as a
    // changed value does. Width and format are not part of the text.
    std::string s;
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList) {
      s += f->name + "|" + std::to_string(f->kind) + "|" + std::to_string(f->tableSlot) + "|" +
           std::to_string(f->linkedField) + "|" + std::to_string(f->options2) + "|" + f->expressionText + "|" +
           f->conditionText + "|" + std::to_string(f->conditionKind) + "|";
      // Code bytes go in unchanged, zeros included; std::string compares by length, so a zero byte
      // does not end the comparison.
      for (CodeSpan code : {CodeSpan(f->code), CodeSpan(f->conditionCode), CodeSpan(f->validationCode)})
        s += std::string(code.begin(), code.end()) + "|";
      s += "\n";
    }
    for (UserFunctionRecord* u = x->userFunctions(); u; u = u->next)
      s += u->name + "|" + u->declaration + "|" + u->bodyText + "|" + std::string(u->code.begin(), u->code.end()) +
           "|" + std::to_string(u->typeWord) + "\n";
    return s;
  }
};

TEST_F(CompileEdit, NamesAreCheckedBeforeTheText) {
  FieldRecord* amount = calc("AMOUNT", "PRICE * 2");
  // Three words the expression language keeps for itself and one name that starts with a digit.
  for (const char* name : {"TRUE", "YES", "NOT", "1ST"}) {
    CompileRequest r = request(kCompileCalculation, nullptr, name, "PRICE");
    EXPECT_EQ(compile(r), 44) << name;
    EXPECT_EQ(r.status, 1);
  }
  // Names are compared without regard to case, so "price" collides with PRICE, a different field
  // from the one being edited.
  CompileRequest taken = request(kCompileCalculation, amount, "price", "PRICE");
  EXPECT_EQ(compile(taken), 45);
  // PRICE and AMOUNT only: the refused requests for new calculations added no field.
  EXPECT_EQ(c->fieldCount(), 2);
  // Its own name in another case passes, and the commit renames it.
  CompileRequest own = request(kCompileCalculation, amount, "Amount", "PRICE * 3");
  EXPECT_EQ(compile(own), 0);
  c->CommitExpressionEdit(nullptr, &own);
  EXPECT_EQ(amount->name, "Amount");
  EXPECT_EQ(amount->expressionText.substr(0, 9), "PRICE * 3");
  EXPECT_TRUE(doc.IsModified());
}

TEST_F(CompileEdit, CommitRenamesInOtherTextsAndAsksForAResort) {
  FieldRecord* amount = calc("AMOUNT", "PRICE * 2");
  FieldRecord* plus = calc("PLUS", "AMOUNT + 1");
  // The report sorts by PLUS, which reads AMOUNT, so an edit of AMOUNT can change the sort order.
  // The commit reports this through bit 0x4 of the status.
  doc.m_sortFields[0] = c->IndexOfField(plus);
  CompileRequest r = request(kCompileCalculation, amount, "NET", "PRICE * 4");
  ASSERT_EQ(compile(r), 0);
  EXPECT_EQ(amount->name, "NET");  // on trial
  c->CommitExpressionEdit(nullptr, &r);
  EXPECT_EQ(plus->expressionText.substr(0, 7), "NET + 1");
  EXPECT_EQ(r.status & 0x4, 0x4);
  // The same edit cancelled: name, text and code come back.
  CompileRequest back = request(kCompileCalculation, amount, "GROSS", "PRICE * 5");
  // Copied before the compile, since the trial already replaces the field's own code.
  std::vector<uint8_t> code = amount->code;
  ASSERT_EQ(compile(back), 0);
  c->CancelExpressionEdit(&back);
  EXPECT_EQ(amount->name, "NET");
  EXPECT_EQ(amount->code, code);
  EXPECT_EQ(plus->expressionText.substr(0, 7), "NET + 1");
}

TEST_F(CompileEdit, ATypeChangeInvalidatesTheCalculationsReadingTheField) {
  FieldRecord* amount = calc("AMOUNT", "PRICE * 2");
  FieldRecord* plus = calc("PLUS", "AMOUNT + 1");
  FieldRecord* label = calc("LABEL", "'n' - 'm'");
  // AMOUNT turns from a number into text. PLUS adds 1 to it and can no longer stand, while LABEL
  // does not read it, so one dependant is counted.
  CompileRequest r = request(kCompileCalculation, amount, "", "'x'");
  int dependants = -1;
  ASSERT_EQ(compile(r, &dependants), 0);
  EXPECT_EQ(dependants, 1);
  EXPECT_FALSE(plus->code.empty());  // kept until the commit
  c->CommitExpressionEdit(nullptr, &r);
  EXPECT_TRUE(plus->code.empty());
  EXPECT_FALSE(label->code.empty());
  EXPECT_EQ(amount->type(), 0u);
  EXPECT_EQ(amount->name, "AMOUNT");
  EXPECT_EQ(amount->format, uint32_t(kFormatCharacter));
  // The width follows the new expression: 'x' is one character long.
  EXPECT_EQ(amount->width, 1);
  EXPECT_FALSE(c->openEdit().open);
}

// A join key's type may not change in the SQL edition. An Xbase
// relation's link field may move within numbers and dates, unless the
// relation fixes its key's type.
TEST_F(CompileEdit, TypeChangesOfALinkingField) {
  FieldRecord* key = calc("LINKKEY", "PRICE + 1");
  // The one field serves as key in both editions: the kind bit marks it for SQL, the relation's
  // linkField index below for Xbase.
  key->kind |= kKindJoinKey;
  const int related = c->xbase().AllocateFileSlot(1);
  ASSERT_EQ(related, 1);
  XbaseFileSlot* relation = c->xbase().fileSlot(related);
  relation->linkField = c->IndexOfField(key);
  // Error 41 refuses the type change. PRICE * 2 stays numeric and passes even when the relation
  // fixes the key's type, where DATE() is refused. STR(PRICE) gives text, which is outside numbers
  // and dates, so it fails without the flag too.
  struct Case {
    Edition edition;
    uint8_t flags;
    const char* text;
    int expected;
  } cases[] = {
      {Edition::Sql, 0, "DATE()", 41},
      {Edition::Xbase, 0, "DATE()", 0},
      {Edition::Xbase, kRelKeyTypeFixed, "DATE()", 41},
      {Edition::Xbase, kRelKeyTypeFixed, "PRICE * 2", 0},
      {Edition::Xbase, 0, "STR(PRICE)", 41},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    setEdition(k.edition);
    relation->relationFlags = k.flags;
    CompileRequest r = request(kCompileCalculation, key, "", k.text);
    EXPECT_EQ(compile(r), k.expected);
    // Only an accepted compile leaves a trial to undo. Without the cancel the key would still be a
    // date when its type is checked below and when the next case starts.
    if (k.expected == 0) c->CancelExpressionEdit(&r);
    EXPECT_EQ(key->type(), kKindNumeric);
  }
  setEdition(Edition::Sql);
  c->xbase().FreeFileSlot(related);
}

TEST_F(CompileEdit, ChecksOfTheWholeReport) {
  FieldRecord* key = calc("LINKKEY", "PRICE + 1");
  key->kind |= kKindJoinKey;
  // A join key may depend neither on the page number (32) nor on the record number (34). The
  // refused compiles must also leave the two matching kind bits clear.
  CompileRequest pageNo = request(kCompileCalculation, key, "", "PAGENO() + 1");
  EXPECT_EQ(compile(pageNo), 32);
  CompileRequest recNo = request(kCompileCalculation, key, "", "RECNO()");
  EXPECT_EQ(compile(recNo), 34);
  EXPECT_EQ(key->kind & (kKindPageNo | kKindRecno), 0u);

  // The default of a parameter has to be a constant, so reading PRICE gives 68 while 12.5 passes.
  CompileRequest calcDefault = request(kCompileParameter, nullptr, "ASKED", "PRICE");
  EXPECT_EQ(compile(calcDefault), 68);
  CompileRequest literal = request(kCompileParameter, nullptr, "ASKED", "12.5");
  EXPECT_EQ(compile(literal), 0);
  c->CommitExpressionEdit(nullptr, &literal);
  // The request went in without a field; the new parameter comes back in it and is used as the
  // target of the validation below.
  ASSERT_NE(literal.field, nullptr);
  EXPECT_TRUE(literal.field->isParameter());
  EXPECT_EQ(literal.field->flags & kFlagNewField, kFlagNewField);

  FieldRecord* total = totalOf("TOTAL", price);
  field("NOTES", kKindMemo);
  // A memo cannot serve as a total's condition, and the refusal leaves no condition code behind.
  CompileRequest memoCondition = request(kCompileTotalCondition, total, "", "NOTES");
  EXPECT_EQ(compile(memoCondition), 66);
  EXPECT_TRUE(total->conditionCode.empty());
  // A validation reading a total depends on it.
  CompileRequest onTotal = request(kCompileValidation, literal.field, "", "TOTAL > 100");
  EXPECT_EQ(compile(onTotal), 65);
  CompileRequest condition = request(kCompileTotalCondition, total, "", "PRICE > 2");
  EXPECT_EQ(compile(condition), 0);
  c->CommitExpressionEdit(nullptr, &condition);
  EXPECT_FALSE(total->conditionCode.empty());
  EXPECT_EQ(total->conditionText.substr(0, 9), "PRICE > 2");
  // An empty condition removes it.
  CompileRequest none = request(kCompileTotalCondition, total, "", "  ");
  EXPECT_EQ(compile(none), 0);
  c->CommitExpressionEdit(nullptr, &none);
  EXPECT_TRUE(total->conditionCode.empty());
  EXPECT_TRUE(total->conditionText.empty());

  // A text that with its growth reserve passes 2,048 bytes.
  std::string sum = "PRICE";
  while (sum.size() < 1900) sum += "+PRICE";
  // Starting from 5 characters, the loop above adds 6 at a time and stops at 1,901. The text alone
  // would fit in 2,048 bytes; the reserve takes it over the limit.
  CompileRequest longText = request(kCompileCalculation, nullptr, "LONG", sum);
  EXPECT_EQ(compile(longText), 25);
  FieldRecord* first = calc("FIRST", "PRICE");
  calc("SECOND", "FIRST + 1");
  // FIRST would read SECOND, which already reads FIRST. Either name may be reported, depending on
  // where the walk round the circle ends.
  CompileRequest cycle = request(kCompileCalculation, first, "", "SECOND + 1");
  EXPECT_EQ(compile(cycle), 43);
  EXPECT_TRUE(cycle.culprit == "FIRST" || cycle.culprit == "SECOND") << cycle.culprit;
  EXPECT_EQ(first->expressionText, "PRICE");
  // Without a data layer no calculation translates to SQL: a join key
  // whose expression changes is refused.
  CompileRequest untranslated = request(kCompileCalculation, key, "", "PRICE * 3");
  EXPECT_EQ(compile(untranslated), 63);
}

TEST_F(CompileEdit, CancelAndFailedAllocationsLeaveTheReportAsItWas) {
  FieldRecord* amount = calc("AMOUNT", "PRICE * 2");
  calc("PLUS", "AMOUNT + 1");
  calc("SAME", "AMOUNT = AMOUNT");  // valid under either type
  FieldRecord* total = totalOf("TOTAL", price);
  // Set directly and not compiled, so the snapshot holds a condition text without condition code,
  // and a cancel has to bring back exactly that pair.
  total->conditionText = "PRICE > 1";
  std::vector<CompileRequest> requests = {
      request(kCompileCalculation, amount, "RENAMED", "'x'"),
      request(kCompileCalculation, nullptr, "NEWONE", "PRICE / 4"),
      request(kCompileTotalCondition, total, "", "PRICE < 9"),
      request(200, nullptr, "TWICE(N_A)", "A * 2"),
  };
  // The list is put in dependency order before the snapshot, so that an edit which sorts it again
  // does not count as a change.
  c->OrderByDependency();
  const std::string before = snapshot();
  for (CompileRequest& r : requests) {
    int dependants = 0;
    ASSERT_EQ(c->CompileExpression(&r, &dependants), 0) << r.name;
    c->CancelExpressionEdit(&r);
    EXPECT_EQ(snapshot(), before) << r.name;
    bool failed = false;
    // Each round moves the failing allocation one further along. Once n lies beyond the
    // allocations a compile makes, the compile succeeds and has to be cancelled instead.
    for (int n = 1; n <= 12; ++n) {
      // A copy per attempt lets every round start from the same request, whatever the compile
      // writes into it.
      CompileRequest copy = r;
      failHeapAllocationAfter(n);
      int error = c->CompileExpression(&copy, &dependants);
      // Disarmed at once, because the snapshot and the test's own strings allocate too.
      failHeapAllocationAfter(0);
      if (error == 24) {
        failed = true;
        // With status 0 nothing is on trial, so a failed compile needs no cancel and must have
        // undone its own steps.
        EXPECT_EQ(copy.status, 0);
      } else {
        ASSERT_EQ(error, 0) << r.name << " at " << n;
        c->CancelExpressionEdit(&copy);
      }
      EXPECT_EQ(snapshot(), before) << r.name << " at " << n;
    }
    // At least one of the twelve rounds must have run out of memory, or the loop would have proved
    // nothing about failures.
    EXPECT_TRUE(failed) << r.name;
  }
}

TEST_F(CompileEdit, UserFunctions) {
  // The parameter is declared as N_A and read in the body as A.
  CompileRequest made = request(200, nullptr, "TWICE(N_A)", "A * 2");
  ASSERT_EQ(compile(made), 0);
  c->CommitExpressionEdit(nullptr, &made);
  ASSERT_NE(made.function, nullptr);
  EXPECT_EQ(made.function->name, "TWICE");
  EXPECT_EQ(made.function->resultKind, 1);

  // A declaration is refused with 46 for the name UPPER and with 47 when the parentheses are
  // absent.
  CompileRequest bad = request(200, nullptr, "UPPER(N_A)", "A");
  EXPECT_EQ(compile(bad), 46);
  EXPECT_EQ(bad.status, 1);
  CompileRequest noParen = request(200, nullptr, "HALF", "1");
  EXPECT_EQ(compile(noParen), 47);

  // A function called by a linking field cannot be removed.
  FieldRecord* key = calc("LINKKEY", "TWICE(PRICE)");
  key->kind |= kKindJoinKey;
  // An empty declaration and body together with an existing function ask for its removal.
  CompileRequest removal = request(200, nullptr, "", "");
  removal.function = made.function;
  removal.status = 1;
  EXPECT_EQ(compile(removal), 54);
  EXPECT_EQ(removal.culprit, "LINKKEY");
  // Once the calculation is no longer a key, the same request passes, and LINKKEY is counted as a
  // dependant because its text still calls TWICE.
  key->kind &= ~kKindJoinKey;
  int dependants = 0;
  ASSERT_EQ(c->CompileExpression(&removal, &dependants), 0);
  EXPECT_EQ(dependants, 1);
  c->CommitExpressionEdit(nullptr, &removal);
  EXPECT_EQ(x->userFunctions(), nullptr);
  // Only PRICE is left: committing the removal also deleted LINKKEY, the calculation that called
  // the function.
  EXPECT_EQ(c->fieldCount(), 1);
}

// The warning shown before a commit lists the calculations that the
// open edit invalidates: of a calculation whose type changes, and of a
// user function whose result type changes.
TEST_F(CompileEdit, TheWarningBeforeTheCommitNamesTheCalculationsToEdit) {
  c->m_dependents = DependentsDialog::Sink();
  FieldRecord* amount = calc("AMOUNT", "PRICE * 2");
  calc("PLUS", "AMOUNT + 1");
  calc("LABEL", "'n' - 'm'");
  CompileRequest r = request(kCompileCalculation, amount, "", "'x'");
  int dependants = 0;
  ASSERT_EQ(compile(r, &dependants), 0);
  ASSERT_EQ(dependants, 1);
  {
    // No argument hands the dialog to WarnMustEdit; the two meet through the sink stored in
    // m_dependents above. The dialog must therefore exist before the call and is read after it.
    DependentsDialog dialog;
    EXPECT_EQ(c->WarnMustEdit("AMOUNT", amount, nullptr), 1);
    EXPECT_EQ(dialog.fields(), (std::vector<std::string>{"PLUS() / Calculation"}));
  }
  c->CancelExpressionEdit(&r);
  // Looking for dependants uses the work and delete marks, and a mark left set would mislead the
  // next walk over the fields.
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
    EXPECT_FALSE(f->kind & (kKindWorkMark | kKindDeleteMark)) << f->name;

  CompileRequest made = request(200, nullptr, "TWICE(N_A)", "A * 2");
  ASSERT_EQ(compile(made), 0);
  c->CommitExpressionEdit(nullptr, &made);
  ASSERT_NE(made.function, nullptr);
  calc("USES", "TWICE(PRICE) + 1");
  // The declaration stays the same and only the body changes, so the result turns from a number
  // into text. USES adds 1 to that result and must be edited.
  CompileRequest text = request(200, nullptr, "TWICE(N_A)", "'x'");
  text.function = made.function;
  ASSERT_EQ(c->CompileExpression(&text, &dependants), 0);
  ASSERT_EQ(dependants, 1);
  {
    DependentsDialog dialog;
    EXPECT_EQ(c->WarnMustEdit("TWICE", nullptr, made.function), 1);
    EXPECT_EQ(dialog.fields(), (std::vector<std::string>{"USES() / Calculation"}));
  }
  c->CancelExpressionEdit(&text);
}

TEST_F(CompileEdit, VerifyTouchesNothing) {
  const std::string before = snapshot();
  CompileRequest r = request(kCompileCalculation, nullptr, "", "PRICE +");
  // This entry only checks and puts nothing on trial, so no cancel follows. It takes calculations
  // as well as user functions.
  EXPECT_NE(c->PrepareUserFunctionEdit(&r), 0);
  CompileRequest u = request(200, nullptr, "F(N_A)", "A + 1");
  EXPECT_EQ(c->PrepareUserFunctionEdit(&u), 0);
  // The comma announces a second parameter that never comes, which gives 52.
  CompileRequest d = request(200, nullptr, "F(N_A,)", "A + 1");
  EXPECT_EQ(c->PrepareUserFunctionEdit(&d), 52);
  EXPECT_EQ(snapshot(), before);
}

}  // namespace

// A parameter's expression must be one constant: a negated number and an
// empty string are constants, a sum is not.
TEST_F(CompileEdit, AParameterTakesOnlyAConstant) {
  // The check looks at the form of the expression, not at whether its value is fixed: 1+2 and 3 =
  // 3 give the same result every time and are still refused with 68.
  const struct {
    const char* text;
    int error;
  } cases[] = {
      {"3", 0},   {"-3", 0},  {"-3.25", 0}, {"''", 0},        {"\"O'Brien\"", 0},
      {".T.", 0}, {"1+2", 68}, {"-PRICE", 68}, {"3 = 3", 68},
  };
  for (const auto& k : cases) {
    CompileRequest r = request(kCompileParameter, nullptr, "ASKED", k.text);
    EXPECT_EQ(compile(r), k.error) << k.text;
    // Also run after a refused request. Cancelling an accepted one frees the name ASKED, which the
    // next text would otherwise find already taken.
    c->CancelExpressionEdit(&r);
  }
}

// The code walk stops at the end of the code: a literal cut short, or a
// string whose count runs past the end, is not a literal.
TEST(LiteralExpression, NeverReadsPastTheCode) {
  using Code = std::vector<uint8_t>;
  const Code number = {kOpNumber, 0, 0, 0, 0, 0, 0, 0, 0x08, 0x40, kOpEnd};
  Code negated = number;
  // Operators follow their operand in the code, so the negation goes after the number and before
  // the closing kOpEnd. One negation still counts as a literal, two do not.
  negated.insert(negated.end() - 1, kOpNegate);
  Code twiceNegated = negated;
  twiceNegated.insert(twiceNegated.end() - 1, kOpNegate);
  // A string is a four-byte count, low byte first, followed by that many bytes. Count 1 with one
  // byte after it passes; a count of 0x7FFFFFFF in a code of six bytes must be refused before
  // anything is read. A complete value without kOpEnd is refused too.
  const struct {
    Code code;
    bool literal;
  } cases[] = {
      {number, true},
      {negated, true},
      {twiceNegated, false},
      {{kOpTrue, kOpEnd}, true},
      {{kOpString, 1, 0, 0, 0, 0, kOpEnd}, true},
      {{kOpDate, 1, 2, 3, 4, kOpEnd}, true},
      {{kOpTime, 0, 0, 0, 0, 0, 0, 0, 0, kOpEnd}, true},
      {{kOpDateTime, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, kOpEnd}, true},
      {{kOpNumber, 0, 0, 0}, false},
      {{kOpString, 0xFF, 0xFF, 0xFF, 0x7F, kOpEnd}, false},
      {{kOpString, 2, 0}, false},
      {{kOpDate, 1, 2, 3, 4}, false},
      {{kOpTrue}, false},
      {{}, false},
      {{kOpField, 0, 0, 0, 0, kOpEnd}, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(IsLiteralExpression(cases[i].code), cases[i].literal) << "case " << i;
}
