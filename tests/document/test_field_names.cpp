// Names a user gives fields, and colour indexes of colours.
#include <gtest/gtest.h>

#include "tests/document/expr_doc_fixture.h"

using namespace kes;

namespace {

struct FieldNames : test::ExprFixture {};

}  // namespace

TEST_F(FieldNames, ValidateFieldNameByTheRulesOfNames) {
  FieldRecord* custno = field("CustNo");
  field("Amount");
  // A renamed field may keep its own name but not take another's: with custno as the field
  // renamed, "custno" passes while "AMOUNT" still clashes with the second field.
  struct Case {
    const char* name;
    const FieldRecord* renamed;
    const char* message;  // null: valid
  } cases[] = {
      {"", nullptr, "Field name required"},
      {"_x", nullptr, "Not a valid report field name"},
      {"9lives", nullptr, "Not a valid report field name"},
      {"Net Total", nullptr, "Not a valid report field name"},
      {"no", nullptr, "Not a valid report field name"},
      {"And", nullptr, "Not a valid report field name"},
      {"amount", nullptr, "Field name already used"},
      {"AMOUNT", custno, "Field name already used"},
      {"custno", custno, nullptr},  // its own name in another case
      {"Net_Total2", nullptr, nullptr},
      {"\xC9t\xE9", nullptr, nullptr},  // letters of the code page
      {"Notes", nullptr, nullptr},
  };
  for (const Case& k : cases) {
    // Emptied per case, so that a refusal must give exactly one message and a valid name none.
    messages.clear();
    EXPECT_EQ(doc.ValidateFieldName(nullptr, k.name, k.renamed), k.message ? 0 : 1) << k.name;
    if (k.message) {
      ASSERT_EQ(messages.size(), 1u) << k.name;
      EXPECT_EQ(messages[0], k.message) << k.name;
    } else {
      EXPECT_TRUE(messages.empty()) << k.name;
    }
  }
}

TEST_F(FieldNames, ColorIndexOfTheTablesColours) {
  EXPECT_EQ(CKesDoc::ColorIndexOf(0x00FFFF), 11);
  EXPECT_EQ(CKesDoc::ColorIndexOf(0x000000), 0);
  EXPECT_EQ(CKesDoc::ColorIndexOf(0xFFFFFF), 15);
  // A colour outside the table gives 0, the same answer as black, so 0 alone does not show that a
  // colour was found.
  EXPECT_EQ(CKesDoc::ColorIndexOf(0x123456), 0);
  // The round trip also proves the sixteen entries distinct: of two equal colours, one would come
  // back with the other's index.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(CKesDoc::ColorIndexOf(kStandardColours[i]), i);
}
