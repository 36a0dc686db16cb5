/*
 * Opens the function list dialog on a scripted host and checks its sorting, its selection, the
 * functions it offers and its row texts. A script registered for the dialog runs inside doModal,
 * reads the list through small helpers and clicks column headings, and the result is examined
 * after the call returns. Entries are integers of two sorts: a negative one is a built-in
 * function, with its table index in the low 31 bits, and any other is a pointer to a user function
 * record. The fixture adds one user function so that both sorts occur.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/calc/select_function.h"
#include "expr/builtin_table.h"
#include "expr/user_function.h"
#include "platform/char_case.h"
#include "tests/dialogs/calc/calc_fixture.h"

using namespace kes;
using kes::test::CalcDialogs;

namespace {

using S = SelectFunctionDialog;

struct SelectFunction : CalcDialogs {
  UserFunctionRecord* twice = nullptr;
  void SetUp() override {
    CalcDialogs::SetUp();
    twice = x->NewUserFunction();
    twice->name = "TWICE";
    twice->declaration = "TWICE(N)";
    twice->argKinds = {1, kArgNum};
    twice->resultKind = 1;
  }
  static std::string heading(Dialog& d, int column) {
    return d.control(S::kIdList)->columns[size_t(column)].text;
  }
  static std::vector<std::string> column(Dialog& d, int c) {
    std::vector<std::string> out;
    for (int r = 0; r < d.rowCount(S::kIdList); ++r) out.push_back(d.rowText(S::kIdList, r, c));
    return out;
  }
  // Hands the notification straight to the dialog's handler in place of a mouse click. The cast
  // requires that the dialog is the function list, which holds for the scripts that call it.
  static void clickHeading(Dialog& d, int c) {
    NotifyInfo info;
    info.code = NotifyCode::ColumnClick;
    info.subItem = c;
    static_cast<S&>(d).onNotify(S::kIdList, info);
  }
};

// Neighbours are compared pair by pair and equal texts pass in either direction, as the Type and
// Class columns repeat their values. A list of fewer than two texts counts as sorted.
bool sortedNoCase(const std::vector<std::string>& v, bool descending) {
  for (size_t i = 1; i < v.size(); ++i) {
    const int order = compareNoCase(v[i - 1], v[i]);
    if (descending ? order < 0 : order > 0) return false;
  }
  return true;
}

TEST_F(SelectFunction, SortStatesAndSelection) {
  S dlg(doc, 1);
  host->onDialog("#10107", [&](Dialog& d) {
    EXPECT_EQ(heading(d, 0), "Name ^");
    EXPECT_FALSE(d.isEnabled(kIdOk));
    std::vector<std::string> names;
    for (intptr_t e : dlg.entries())
      names.push_back(e < 0 ? BuiltinFunctionTable()[e & 0x7FFFFFFF].name : reinterpret_cast<UserFunctionRecord*>(e)->name);
    EXPECT_TRUE(sortedNoCase(names, false));
    // The user function is listed as such.
    bool sawUdf = false;
    for (int r = 0; r < d.rowCount(S::kIdList); ++r)
      if (d.rowData(S::kIdList, r) == reinterpret_cast<intptr_t>(twice)) {
        sawUdf = true;
        EXPECT_EQ(d.rowText(S::kIdList, r, 1), "User Defined");
        EXPECT_EQ(d.rowText(S::kIdList, r, 2), "Num");
        EXPECT_EQ(d.rowText(S::kIdList, r, 3), "");
      }
    EXPECT_TRUE(sawUdf);

    clickHeading(d, 0);  // Name again: descending
    EXPECT_EQ(heading(d, 0), "Name v");
    // The states seen here fit twice the column plus one when descending: Name descending is 2 * 0
    // + 1 = 1, and Type ascending further down is 2 * 2 + 0 = 4.
    EXPECT_EQ(dlg.sortState(), 1);
    // Sorting with nothing chosen selects the first row.
    EXPECT_EQ(dlg.chosen(), dlg.entries()[0]);
    EXPECT_TRUE(d.isEnabled(kIdOk));

    clickHeading(d, 2);  // Type
    EXPECT_EQ(heading(d, 2), "Type ^");
    EXPECT_EQ(heading(d, 0), "Name");
    EXPECT_TRUE(sortedNoCase(column(d, 2), false));
    // Choice and order are kept so that later clicks can be compared with them: Description must
    // leave the order alone, and turning the Type order round must not lose the chosen function.
    const intptr_t chosen = dlg.chosen();
    const std::vector<intptr_t> order = dlg.entries();
    clickHeading(d, 1);  // Description: nothing changes
    EXPECT_EQ(dlg.entries(), order);
    EXPECT_EQ(dlg.sortState(), 4);
    clickHeading(d, 2);
    EXPECT_EQ(heading(d, 2), "Type v");
    // The chosen function stays chosen and selected.
    EXPECT_EQ(dlg.chosen(), chosen);
    clickHeading(d, 3);
    EXPECT_EQ(heading(d, 3), "Class ^");
    EXPECT_TRUE(sortedNoCase(column(d, 3), false));
    d.userClick(kIdOk);
  });
  EXPECT_EQ(dlg.doModal(), 1);
  EXPECT_NE(dlg.chosen(), -1);
}

TEST_F(SelectFunction, IndexExpressionsListTheClassicSetOnly) {
  S dlg(doc, 4);
  size_t listed = 0;
  host->onDialog("#10107", [&](Dialog& d) {
    listed = dlg.entries().size();
    for (intptr_t e : dlg.entries()) {
      // The sign is tested before the entry is used as a table index, because the low bits of a
      // user function's pointer are no index.
      ASSERT_LT(e, 0) << "a user function in an index expression's list";
      EXPECT_TRUE(BuiltinFunctionTable()[e & 0x7FFFFFFF].classicSubset) << BuiltinFunctionTable()[e & 0x7FFFFFFF].name;
    }
    d.userClick(kIdCancel);
  });
  EXPECT_EQ(dlg.doModal(), S::kNoFunction);
  EXPECT_EQ(dlg.chosen(), -1);
  // Without this an empty list would pass, since the loop in the script would have nothing to
  // check.
  EXPECT_GT(listed, 10u);
}

TEST_F(SelectFunction, RowTexts) {
  S dlg(doc, 1);
  const int left = FindBuiltinByName("LEFT");
  // An entry is built the way the list holds it, the table index with the built-in bit set. The
  // texts can then be asked for without opening the dialog.
  const intptr_t entry = intptr_t(left) | S::kBuiltinBit;
  char signature[80] = {};
  x->FormatFunctionSignature("LEFT", signature);
  EXPECT_EQ(dlg.columnText(entry, 0), signature);
  EXPECT_EQ(dlg.columnText(entry, 2), "Char");
  EXPECT_EQ(dlg.columnText(entry, 3), "Char");
  const intptr_t isAlpha = intptr_t(FindBuiltinByName("ISALPHA")) | S::kBuiltinBit;
  EXPECT_EQ(dlg.columnText(isAlpha, 2), "Logic");
}

}  // namespace
