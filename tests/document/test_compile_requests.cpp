/*
 * Checks which names a calculation may take and which message each compile error code gives. The
 * first test puts fields on the fixture's composite and validates names against them: 0 accepts,
 * 44 and 45 refuse, with the texts the second test lists. The second sets the edition before each
 * lookup, since some texts depend on it, then reads two message boxes back from the scripted host.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/calc/compile_errors.h"
#include "platform/edition.h"
#include "tests/document/expr_doc_fixture.h"

using namespace kes;
using kes::test::EngineFixture;

namespace {

using CompileRequests = EngineFixture;

TEST_F(CompileRequests, CalculationNames) {
  slot(0, "ORDERS");
  field("PRICE", kKindNumeric);
  FieldRecord* amount = field("AMOUNT", kKindCalculated | kKindNotColumn);
  // A duplicate's name is its original's: it takes no name of its own.
  field("Spare", kKindDuplicate);
  // Reserved words in either letter case, malformed names and the empty name give 44. Taken names
  // give 45 whatever their case, so price meets PRICE. The name amount passes because the
  // calculation being validated holds it itself.
  const std::vector<std::pair<const char*, int>> cases = {
      {"TRUE", 44}, {"yes", 44}, {"Not", 44}, {"off", 44}, {"NO", 44}, {"And", 44}, {"1ST", 44}, {"", 44},
      {"_X", 44}, {"NET-PRICE", 44}, {"NET PRICE", 44}, {"price", 45}, {"PRICE", 45},
      {"amount", 0}, {"AMOUNT2", 0}, {"SPARE", 0}, {"Total_1", 0}, {"\xC9T\xC9", 0},
  };
  for (auto [name, expected] : cases) EXPECT_EQ(c->ValidateCalculationName(name, amount), expected) << name;
  // A new calculation has no name of its own.
  EXPECT_EQ(c->ValidateCalculationName("AMOUNT", nullptr), 45);
}

TEST_F(CompileRequests, CompileErrorMessagesOfBothEditions) {
  struct Case {
    int code;
    const char* sql;
    const char* xbase;
  };
  // Codes 0, 69 and -1 read as a plain syntax error; 63 and 67 do so in the Xbase edition only.
  const std::vector<Case> cases = {
      {1, "Syntax error", "Syntax error"},
      {0, "Syntax error", "Syntax error"},
      {3, "Syntax error", "Syntax error"},
      {69, "Syntax error", "Syntax error"},
      {-1, "Syntax error", "Syntax error"},
      {25, "Calculation buffer overflow", "Calculation buffer overflow"},
      {26, "Type cannot be changed. Field used in filter", "Type cannot be changed. Field used in query"},
      {33, "Cannot filter on page number field", "Cannot query on page number field"},
      {44, "Not a valid report field name", "Not a valid report field name"},
      {45, "Field name already used", "Field name already used"},
      {61, "Change would cause invalid running total filter", "Change would cause invalid running total query"},
      {62, "From-field is no longer in table", "Field is no longer in database"},
      {63, "Change would make calculated join field untranslatable", "Syntax error"},
      {67, "The SQLEXP() function is not supported in User Defined Functions.", "Syntax error"},
      {68, "Default value must be a constant", "Default value must be a constant"},
  };
  for (const Case& k : cases) {
    setEdition(Edition::Sql);
    EXPECT_STREQ(CompileErrorMessage(k.code), k.sql) << k.code;
    setEdition(Edition::Xbase);
    EXPECT_STREQ(CompileErrorMessage(k.code), k.xbase) << k.code;
  }
  // The loop ends with Xbase set.
  setEdition(Edition::Sql);
  messages.clear();
  // The last argument goes into the text, in quotes for 54 but not for 43.
  ShowCompileError(doc, nullptr, 43, 0, "TOTAL");
  ShowCompileError(doc, nullptr, 54, 0, "KEY1");
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "Circular calculations. Cannot evaluate TOTAL");
  EXPECT_EQ(messages[1], "User function used in linking field 'KEY1'");
}

}  // namespace
