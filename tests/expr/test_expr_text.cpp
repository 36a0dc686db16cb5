/*
 * Checks the passes that rewrite expression text before or after compiling: normalising, renaming
 * and qualifying names, completing years in braces and reading criteria dates. Renaming works on
 * fields that carry both text and compiled code, so the helpers build the two side by side. A last
 * test measures single instructions, including damaged ones.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "expr/opcodes.h"
#include "resources/strings.h"
#include "tests/expr/expr_fixture.h"

using namespace kes;
using kes::test::clock2005;
using kes::test::ExprFixture;

namespace {

struct ExprText : ExprFixture {
  // Folds the outcome into one string, so a refusal compares like a text, as in "error 13".
  std::string normalized(const char* text) {
    int r = x->NormalizeExpressionText(text);
    return r ? "error " + std::to_string(r) : std::string(x->compileText());
  }
  // Code that pushes the given field positions.
  static std::vector<uint8_t> pushes(std::initializer_list<int> positions) {
    // Each push is the opcode followed by the position in four bytes, lowest first: position 2
    // gives the opcode, 2, 0, 0, 0.
    std::vector<uint8_t> code;
    for (int p : positions) {
      code.push_back(kOpField);
      for (int i = 0; i < 4; ++i) code.push_back(uint8_t(uint32_t(p) >> (8 * i)));
    }
    code.push_back(kOpEnd);
    return code;
  }
  // The text is not compiled here. The refs must name the positions in the order in which the
  // fields appear in the text, or code and text disagree.
  FieldRecord* calc(const char* name, const char* text, std::initializer_list<int> refs) {
    FieldRecord* f = field(name, kKindNumeric | kKindCalculated | kKindNotColumn, 0);
    f->expressionText = text;
    f->code = pushes(refs);
    return f;
  }
};

}  // namespace

// Outside literals letters become capitals and dotted words get exclamation marks; inside quotes
// or brackets nothing changes.
TEST_F(ExprText, Normalisation) {
  EXPECT_EQ(normalized("a .and. b"), "A !AND! B");
  EXPECT_EQ(normalized("'x .and. y' .or. [.not.]"), "'x .and. y' !OR! [.not.]");
  EXPECT_EQ(normalized("x = .t."), "X = !T!");
  EXPECT_EQ(normalized("\\\"abc"), "\\\"ABC");  // the quote opens nothing
  EXPECT_EQ(normalized("\"a\\b\" + c"), "\"a\\b\" + C");
  EXPECT_EQ(normalized("'open"), "error 13");
  // 2047 characters is the longest text accepted, as the next line shows.
  EXPECT_EQ(normalized(std::string(2048, 'a').c_str()), "error 25");
  EXPECT_EQ(normalized(std::string(2047, 'a').c_str()), std::string(2047, 'A'));
  // Many literals are no problem: the range list is sized to the text.
  std::string literals;
  // 400 literals of three characters each fill 1200 places, so the operator starts at index 1200.
  for (int i = 0; i < 400; ++i) literals += "'' ";
  literals += ".AND.";
  EXPECT_EQ(normalized(literals.c_str()).substr(1200), "!AND!");
  setEdition(Edition::Xbase);
  EXPECT_EQ(normalized("t->a + '->'"), "T::A + '->'");
}

TEST_F(ExprText, RenameFieldAcrossTexts) {
  slot(0, "T");
  slot(1, "U");
  FieldRecord* a = field("A", kKindNumeric, 0);
  field("A", kKindNumeric, 1);
  FieldRecord* b = field("B", kKindNumeric, 0);
  (void)b;
  // Positions follow the order of creation: T's A is 0, U's A is 1 and B is 2. U's A has the same
  // name but must survive the rename of T's.
  FieldRecord* calc1 = calc("C1", "T.A + B + U.A", {0, 2, 1});
  FieldRecord* calc2 = calc("C2", "u.a * 2", {1});
  // The new name is in place before the texts are rewritten.
  a->name = "LONGNAME";
  x->RenameInExpressions(1, 0, 0, "A", "LONGNAME");
  EXPECT_EQ(calc1->expressionText, "T.LONGNAME + B + U.A");
  EXPECT_EQ(calc2->expressionText, "u.a * 2");
  EXPECT_EQ(a->name, "LONGNAME");
  // A shorter name keeps the stored length.
  a->name = "Q";
  x->RenameInExpressions(1, 0, 0, "LONGNAME", "Q");
  // The old text had 20 characters and the new one needs 13, so seven blanks fill the rest.
  EXPECT_EQ(calc1->expressionText, "T.Q + B + U.A       ");
}

TEST_F(ExprText, RenameUnqualifiedAndTableAliases) {
  slot(0, "T");
  FieldRecord* a = field("A", kKindNumeric, 0);
  (void)a;
  FieldRecord* c1 = calc("C1", "A+1", {0});
  a->name = "AMOUNT";
  x->RenameInExpressions(1, 0, 0, "A", "AMOUNT");
  EXPECT_EQ(c1->expressionText, "AMOUNT+1");
  // Qualify only: unqualified references get the alias.
  x->RenameInExpressions(1, 0, 0, "AMOUNT", nullptr);
  EXPECT_EQ(c1->expressionText, "T.AMOUNT+1");
  // A table alias renamed: the qualifiers of its fields follow.
  std::strcpy(ctx.slots[0]->alias, "ORDERS");
  // The alias in the slot is changed first, as field names are before their rename; -1 stands
  // where a field position would go.
  x->RenameInExpressions(0, -1, 0, "T", "ORDERS");
  EXPECT_EQ(c1->expressionText, "ORDERS.AMOUNT+1");
}

TEST_F(ExprText, QualifyAndEscape) {
  slot(0, "T");
  field("A", kKindNumeric);
  field("B C", kKindNumeric);
  std::string text = "A + B\\ C + T.A + 'A'";
  x->QualifyFieldNames(text, "T");
  EXPECT_EQ(text, "T.A + T.B\\ C + T.A + 'A'");
  // A text longer than the compile text buffer is left alone.
  std::string longText = "A + " + std::string(3000, ' ') + "B\\ C";
  std::string copy = longText;
  x->QualifyFieldNames(longText, "T");
  EXPECT_EQ(longText, copy);
  x->RenameInText(longText, true, false, false, 0, 0, false, "X", "A");
  EXPECT_EQ(longText, copy);
  std::string escaped;
  ExprEngine::EscapeName("B C+D[1]", escaped);
  EXPECT_EQ(escaped, "B\\ C\\+D\\[1]");
}

TEST_F(ExprText, BracedTwoDigitYears) {
  KesAppExpr::SetClockForTesting(clock2005);
  ctx.localeValues.shortDate = "M/D/Y";
  x->LoadDateOrder();
  std::string text = "D > {1/2/99} .and. D < {1/2/1999} .or. {3/4/5}";
  // The second argument picks the century: with 1, 99 becomes 1999 and 5 becomes 1905; with 0 the
  // current century gives 2099. The result is 1 if the text changed, and 0 when each literal has a
  // full year or none.
  EXPECT_EQ(x->ConvertDateLiterals(text, 1), 1);
  EXPECT_EQ(text, "D > {1/2/1999} .and. D < {1/2/1999} .or. {3/4/1905}");
  text = "{1/2/99}";
  EXPECT_EQ(x->ConvertDateLiterals(text, 0), 1);
  EXPECT_EQ(text, "{1/2/2099}");
  text = "{1/2/1999} {} {1/2}";
  EXPECT_EQ(x->ConvertDateLiterals(text, 0), 0);
  ctx.localeValues.shortDate = "yyyy-mm-dd";
  x->LoadDateOrder();
  EXPECT_EQ(x->m_dateOrder[0], 'y');
  EXPECT_EQ(x->m_dateOrder[1], 'm');
  EXPECT_EQ(x->m_dateOrder[2], 'd');
  EXPECT_EQ(x->m_dateSeparator, '-');
  // The year is found by the order just loaded, and the time after the date is kept.
  text = "{99-1-2 10:30}";
  EXPECT_EQ(x->ConvertDateLiterals(text, 1), 1);
  EXPECT_EQ(text, "{1999-1-2 10:30}");
}

TEST_F(ExprText, CriteriaDateTexts) {
  KesAppExpr::SetClockForTesting(clock2005);
  // The text is read in fixed columns: month "12", day "* ", year "2001". The pattern stores the
  // year as 2001 - 1600 = 401 and the asterisk as 254.
  EXPECT_EQ(x->CheckCriteriaDateText("12* 2001"), kDateStored);
  EXPECT_EQ(uint32_t(d->m_criteriaDate), uint32_t(ExprEngine::PackDatePattern({401, 12, 254})));
  // Readable digits that form no calendar date are invalid; a stray letter or a missing year group
  // makes the text unreadable.
  EXPECT_EQ(x->CheckCriteriaDateText("02302001"), kDateInvalid);
  EXPECT_EQ(resourceString(1390), "Invalid date");
  EXPECT_EQ(x->CheckCriteriaDateText("12252001"), kDateStored);
  DateRecord r;
  KesAppExpr::DayNumberToDate(d->m_criteriaDate, &r);
  EXPECT_EQ(r.year, 2001);
  EXPECT_EQ(x->CheckCriteriaDateText("        "), kDateStored);
  EXPECT_EQ(d->m_criteriaDate, kBlankDate);
  EXPECT_EQ(x->CheckCriteriaDateText("1x252001"), kDateUnreadable);
  EXPECT_EQ(x->CheckCriteriaDateText("1*"), kDateUnreadable);  // short: no year group
  DatePattern p;
  // An at sign gives -1 in the year and 255, the same value in one byte, in the month.
  EXPECT_EQ(x->ParseDatePattern("@ @ @   ", &p), 0);
  EXPECT_EQ(p.year, -1);
  EXPECT_EQ(p.month, 255);
  EXPECT_EQ(x->ParseDatePattern("02* 1600", &p), 1);  // before day 0
  EXPECT_EQ(x->ParseDatePattern("0230**  ", &p), 1);  // two wildcards
}

TEST(Opcodes, SizesAndDamagedCode) {
  // The string instruction takes 8 bytes: the opcode, a four-byte count of 3, and 'a', 'b' and the
  // NUL, which the count includes.
  uint8_t code[] = {kOpNumber, 0, 0, 0, 0, 0, 0, 0, 0, 0, kOpString, 3, 0, 0, 0, 'a', 'b', 0,
                    kOpEnd};
  const uint8_t* end = code + sizeof code;
  EXPECT_EQ(instructionSize(code, end), 10u);
  EXPECT_EQ(instructionSize(code + 10, end), 8u);
  EXPECT_EQ(instructionSize(code + 18, end), 1u);
  code[11] = 200;  // a count beyond the code
  // Size 0 marks damaged or unknown code. A walk over instructions must stop there, since adding 0
  // would not move it on.
  EXPECT_EQ(instructionSize(code + 10, end), 0u);
  uint8_t unknown[] = {kOpUnused, 45};
  EXPECT_EQ(instructionSize(unknown, unknown + 1), 0u);
  EXPECT_EQ(instructionSize(unknown + 1, unknown + 2), 0u);
}
