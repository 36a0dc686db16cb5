#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  const std::vector<std::pair<const char*, int>> cases = {
      {"TRUE", 44}, {"yes", 44}, {"Not", 44}, {"off", 44}, {"NO", 44}, {"And", 44}, {"1ST", 44}, {"", 44},
      {"_X", 44}, {"NET-PRICE", 44}, {"NET PRICE", 44}, {"price", 45}, {"PRICE", 45},
      {"amount", 0}, {"AMOUNT2", 0}, {"SPARE", 0}, {"Total_1", 0}, {"\xC9T\xC9", 0},
  };
  for (auto [name, expected] : cases) EXPECT_EQ(c->ValidateCalculationName(name, amount), expected) << name;
  // A new calculation has no name of its own.
  EXPECT_EQ(c->ValidateCalculationName("AMOUNT", nullptr), 45);
}

}  // namespace
