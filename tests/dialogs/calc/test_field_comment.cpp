/*
 * Runs the field comment dialog on one field and checks what OK and Cancel do to the stored
 * comment, the document's modified flag and the notices a field list listener hears. The field is
 * passed through doc.m_pEditField, set before the run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/calc/field_comment.h"
#include "tests/dialogs/calc/calc_fixture.h"
#include "tests/document/field_list_listener.h"

using namespace kes;
using kes::test::CalcDialogs;

namespace {

constexpr int kCommentEdit = 201, kCommentName = 200;

using FieldComment = CalcDialogs;

// What OK stores and whether the report counts as changed.
TEST_F(FieldComment, OkStoresAndMarksEveryChange) {
  struct Case {
    const char* before;
    std::string typed;
    std::string stored;
    bool modified;
  };
  // A comment holds 100 characters, so the last row's 120 are cut. Text equal to the old one
  // leaves the document unmodified.
  const std::vector<Case> cases = {
      {"", "Net price", "Net price", true},
      {"Net price", "", "", true},
      {"Net price", "Net price", "Net price", false},
      {"Net price", "NET PRICE", "NET PRICE", true},  // letter case alone
      {"", std::string(120, 'x'), std::string(100, 'x'), true},
  };
  // An open Insert Field window hears of every comment stored.
  test::FieldListListener listening(doc);
  for (const Case& k : cases) {
    price->comment = k.before;
    // Cleared for each row, or an earlier change would hide a missing one.
    doc.SetModifiedFlag(false);
    doc.m_pEditField = price;
    host->onDialog("DCalcNote", [&](Dialog& d) {
      EXPECT_EQ(d.caption(), "Field Comment");
      EXPECT_EQ(d.text(kCommentName), "PRICE");
      EXPECT_EQ(d.text(kCommentEdit), k.before);
      EXPECT_EQ(d.focusId(), kCommentEdit);
      d.userType(kCommentEdit, k.typed);
      d.userClick(kIdOk);
    });
    EXPECT_EQ(RunFieldComment(doc), 1) << k.typed;
    EXPECT_EQ(price->comment, k.stored);
    EXPECT_EQ(doc.IsModified(), k.modified) << k.typed;
  }
  // The unchanged comment is announced too: five rows, five notices.
  EXPECT_EQ(listening.heard.size(), cases.size());
}

TEST_F(FieldComment, CancelKeepsTheComment) {
  price->comment = "Net price";
  doc.SetModifiedFlag(false);
  doc.m_pEditField = price;
  test::FieldListListener listening(doc);
  host->onDialog("DCalcNote", [](Dialog& d) {
    d.userType(kCommentEdit, "other");
    d.userClick(kIdCancel);
  });
  EXPECT_EQ(RunFieldComment(doc), 0);
  EXPECT_TRUE(listening.heard.empty());
  EXPECT_EQ(price->comment, "Net price");
  EXPECT_FALSE(doc.IsModified());
  // Without a field the run returns 0, as for Cancel.
  doc.m_pEditField = nullptr;
  EXPECT_EQ(RunFieldComment(doc), 0);
}

}  // namespace
