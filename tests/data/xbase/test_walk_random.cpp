// Hostile input under the sanitizers: random relations (any link field,
// kind and flags, cycles included), random scopes and random stored
// record-number lists. Every call answers a status; none reads outside a
// file or loops.
#include <gtest/gtest.h>

#include <random>

#include "tests/data/xbase/relation_fixture.h"

using namespace kes;
using namespace kes::test;

TEST_F(Related, RandomRelationsScopesAndListsAnswerStatuses) {
  makeTables({{"A0001", 1}, {"A0002", 9}, {"A0003", 2}}, {{1, "ANN"}, {2, "BOB"}},
             {{"A0001", "x"}, {"A0003", "y"}}, {{"A0002", "n"}});
  ASSERT_EQ(c->PrepareFieldsForRun(), 0);
  std::mt19937 random(27);
  const int fields = c->fieldCount();
  const std::string indexes[] = {custIndex, lineIndex, noteIndex, std::string(1, char(0xFF))};
  const int slots[] = {cust, line, note};
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    for (int s : slots) {
      x().RemoveRelation(s);
      int r = x().DefineRelation(s, int(random() % uint32_t(fields)), indexes[random() % 4], int(random() % 3),
                                 uint8_t(random() & 0xE9), 0, "");
      EXPECT_TRUE(r == 0 || (r >= 3094 && r <= 3121)) << r;
    }
    x().m_scopeStart = random() % 5;
    x().m_scopeEnd = random() % 5;
    // An index put on another table (its key a field that table lacks,
    // or of another width) is refused.
    c->m_nStatus = 0;
    if (x().PrepareFilesForRun(true) != 0) {
      EXPECT_EQ(c->m_nStatus, 3107);
      c->m_nStatus = 0;
      continue;
    }
    int status = 0;
    for (int n = 0; n < 40 && status == 0; ++n) status = x().mfrdnext(nullptr, nullptr, 0);
    EXPECT_TRUE(status == 0 || (status >= 3073 && status <= 3121)) << status;
    uint32_t list[4];
    for (uint32_t& e : list) e = random() % 2 ? random() : random() % 6;
    status = x().ReadRecordCombination(list, 0);
    EXPECT_TRUE(status == 0 || status == 3079) << status;
  }
}
