// The key-expression tools of linked tables over a real table: the field
// list's eight forms and no memo, the "Insert Database Field" picker
// (no row chosen: no Insert; Up and Down inside the list; the name back in
// pickedFieldName), and the editing of a link's key expression with its
// key index made anew.
#include <gtest/gtest.h>

#include "data/files/ndx_writer.h"
#include "dialogs/fields/link_key_fields.h"
#include "document/kes_doc.h"
#include "platform/edition.h"
#include "platform/ui/scripted_host.h"
#include "samples/writers/dbf_writer.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

// Puts a real table on disk and points the document at it, so each test runs the tools against a
// file while the scripted host plays the user and records the messages shown. The tests call the
// tools directly, then compare list rows, the picked name, the index file or the messages. Members
// are initialised in declaration order: `dir` must stay above `table`, which is built from it.
struct KeyFieldTools : ::testing::Test {
  ScriptedDialogHost host;
  CKesDoc doc;
  std::string dir = test::scratchDir("keyfields");
  std::string table = dir + "/FEES.DBF";
  KeyFieldTools() {
    test::ensureApp();
    setEdition(Edition::Xbase);
    doc.CreateReportObjects();
    // NOTES is the one memo. With it left out the shown rows run from 0 (AMOUNT) to 8 (ODD), with
    // PRICE at 4; the row numbers in the picker test depend on this order. 'X' stands for a type
    // letter the list does not know.
    const ixw::DbfLayout layout{0x30,
                                {{"AMOUNT", 'B', 8},
                                 {"NAME", 'C', 20},
                                 {"BORN", 'D', 8},
                                 {"ACTIVE", 'L', 1},
                                 {"NOTES", 'M', 4},
                                 {"PRICE", 'N', 10, 2},
                                 {"QTY", 'N', 6},
                                 {"STAMP", 'T', 8},
                                 {"FEE", 'Y', 8, 4},
                                 {"ODD", 'X', 5}}};
    test::writeFile(table, ixw::dbfFile(layout, {}));
    doc.keyTablePath = table;
  }
  // Gathers everything since the test began, as nothing clears the host's messages here. A later
  // expectation must therefore include earlier texts too.
  std::vector<std::string> shownTexts() const {
    std::vector<std::string> out;
    for (const auto& m : host.messages()) out.push_back(m.text);
    return out;
  }
};

TEST_F(KeyFieldTools, TheFieldListShowsEachTypeInItsFormAndNoMemo) {
  constexpr ControlDecl kControls[] = {{1235, ControlKind::ComboDropDown, ""}, {1236, ControlKind::ListBox, ""}};
  static const DialogTemplate kFieldListTest("DKeyFieldListTest", 0, "t", kControls);
  Dialog dlg(kFieldListTest);
  ASSERT_TRUE(dlg.createModeless());
  // A numeric width counts the digits before the point: PRICE is 10 wide with 2 decimals, so 10 -
  // 2 - 1 for the point gives 7.2. QTY has no decimals and keeps its 6, and the currency field
  // keeps 8.4 as declared.
  const std::vector<std::string> want = {
      "AMOUNT (Double/ 8)", "NAME (Char/ 20)",     "BORN (Date/ 8)",      "ACTIVE (Logical)",
      "PRICE (Numeric/ 7.2)", "QTY (Numeric/ 6.0)", "STAMP (Datetime/ 8)", "FEE (Currency/ 8.4)",
      "ODD (Unknown/ 5)"};
  for (int id : {1235, 1236}) {
    // A stale row shows that filling replaces the old content instead of adding to it.
    dlg.addString(id, "left over");
    FillDbfFieldList(doc, dlg, id, id == 1235);
    std::vector<std::string> got;
    for (int i = 0; i < dlg.count(id); ++i) got.push_back(dlg.itemText(id, i));
    EXPECT_EQ(got, want) << id;
    EXPECT_EQ(dlg.curSel(id), -1);
  }
  EXPECT_TRUE(shownTexts().empty());

  doc.keyTablePath = dir + "/MISSING.DBF";
  // The combo still holds nine rows from the loop, so a count of 0 means a failed open empties the
  // list as well.
  FillDbfFieldList(doc, dlg, 1235, true);
  EXPECT_EQ(dlg.count(1235), 0);
  EXPECT_EQ(shownTexts(), (std::vector<std::string>{"Cannot open database file"}));
  dlg.destroyWindow();
}

TEST_F(KeyFieldTools, ThePickerInsertsOnlyAChosenRow) {
  using C = InsertFieldControls;
  std::vector<std::vector<std::string>> rows;
  // Runs while the modal call below is open, so `rows` is filled by the time that call returns.
  host.onDialog("#10136", [&](Dialog& d) {
    EXPECT_EQ(d.caption(), "Insert Database Field");
    EXPECT_FALSE(d.isVisible(C::kIdPromptLine));
    EXPECT_FALSE(d.isVisible(C::kIdTableLine));
    for (int r = 0; r < d.rowCount(C::kIdList); ++r)
      rows.push_back({d.rowText(C::kIdList, r, 0), d.rowText(C::kIdList, r, 1), d.rowText(C::kIdList, r, 2)});
    auto& dlg = static_cast<InsertDatabaseFieldDlg&>(d);
    EXPECT_FALSE(d.isEnabled(C::kIdInsert));
    EXPECT_FALSE(d.userClick(C::kIdInsert)) << "no row chosen";
    // With nothing selected, Down starts at the first row.
    dlg.onListKey(Qt::Key_Down);
    EXPECT_EQ(dlg.selectedRow(), 0);
    dlg.onListKey(Qt::Key_Up);
    EXPECT_EQ(dlg.selectedRow(), 0) << "Up on the first row";
    d.userSelectRow(C::kIdList, 8);
    dlg.onListKey(Qt::Key_Down);
    EXPECT_EQ(dlg.selectedRow(), 8) << "Down on the last row";
    dlg.onListKey(Qt::Key_Up);
    dlg.onListKey(Qt::Key_Up);
    dlg.onListKey(Qt::Key_Up);
    // Four steps up from row 8 reach row 4, PRICE, the name expected after Insert.
    dlg.onListKey(Qt::Key_Up);
    EXPECT_EQ(dlg.selectedRow(), 4);
    EXPECT_TRUE(d.isEnabled(C::kIdInsert));
    EXPECT_TRUE(d.userClick(C::kIdInsert));
  });
  EXPECT_EQ(InsertDatabaseFieldDialog(doc, nullptr), 0);
  EXPECT_EQ(doc.pickedFieldName, "PRICE");
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"AMOUNT", "Double", "8"},
                                                         {"NAME", "Char", "20"},
                                                         {"BORN", "Date", "8"},
                                                         {"ACTIVE", "Logical", ""},
                                                         {"PRICE", "Numeric", "7.2"},
                                                         {"QTY", "Numeric", "6.0"},
                                                         {"STAMP", "Datetime", "8"},
                                                         {"FEE", "Currency", "8.4"},
                                                         {"ODD", "Unknown", "5"}}));

  // A double-click picks its row; Cancel keeps the name.
  host.onDialog("#10136", [](Dialog& d) { d.userDoubleClick(C::kIdList, 1); });
  // No click on Insert is scripted: the double-click alone ends the dialog with 0.
  EXPECT_EQ(InsertDatabaseFieldDialog(doc, nullptr), 0);
  EXPECT_EQ(doc.pickedFieldName, "NAME");
  host.onDialog("#10136", [](Dialog& d) { d.userClick(kIdCancel); });
  EXPECT_EQ(InsertDatabaseFieldDialog(doc, nullptr), -1);
  EXPECT_EQ(doc.pickedFieldName, "NAME");

  doc.keyTablePath = dir + "/MISSING.DBF";
  // Cancel gives -1 too, so the message is what tells the failed open apart.
  EXPECT_EQ(InsertDatabaseFieldDialog(doc, nullptr), -1);
  EXPECT_EQ(shownTexts(), (std::vector<std::string>{"Cannot open database file"}));
}

TEST(KeyFieldPicker, SitsInTheScreensLowerRightCornerOnAnEightPixelLeft) {
  // Both sides keep 4 pixels from the screen's edge, then only the left is rounded down to a
  // multiple of 8. In the second case 1280 - 333 - 4 = 943 becomes 936, while the top stays 1024 -
  // 250 - 4 = 770.
  EXPECT_EQ(InsertDatabaseFieldDlg::CornerOf(QSize(1024, 768), QSize(300, 200)), QPoint(720, 564));
  EXPECT_EQ(InsertDatabaseFieldDlg::CornerOf(QSize(1280, 1024), QSize(333, 250)), QPoint(936, 770));
}

TEST_F(KeyFieldTools, EditingAKeyExpressionMakesItsIndexAnew) {
  const std::string index = dir + "/FEES.kesx";
  ASSERT_EQ(NdxIndex().Create(index, "QTY", 8, true), 0);
  std::string offered;
  std::string answer = "upper(name)";
  int verdict = 1;
  // Stands in for the expression editor. The text travels both ways through `m_pszConditionText`,
  // and the result says whether it was accepted (1) or cancelled (0). `answer` and `verdict` are
  // captured by reference, so later steps change them without installing the editor again.
  doc.m_reportDialogs.expressionEditor = [&](CKesDoc& d, int kind) {
    EXPECT_EQ(kind, 4);
    EXPECT_EQ(d.keyTablePath, table);
    offered = *d.m_pszConditionText;
    *d.m_pszConditionText = answer;
    return verdict;
  };
  const LinkKeyRelation relation{table, index, -1};
  ASSERT_TRUE(EditLinkKeyExpression(nullptr, doc, relation));
  EXPECT_EQ(offered, "QTY");
  NdxIndex made;
  ASSERT_EQ(made.Open(index), 0);
  // The typed lower-case text is stored in capitals, and the key length follows NAME's width of 20
  // instead of the 8 the index was created with.
  EXPECT_EQ(made.header().expression, "UPPER(NAME)");
  EXPECT_EQ(made.header().keyLength, 20);
  made.Close();

  // Cancelled in the editor: the index stays.
  const std::string before = test::readFile(index);
  // The editor still writes PRICE into the text, so this checks that the result, not the changed
  // text, decides whether the index is made anew.
  verdict = 0;
  answer = "PRICE";
  EXPECT_FALSE(EditLinkKeyExpression(nullptr, doc, relation));
  EXPECT_EQ(test::readFile(index), before);

  // An expression that makes no key, a table that cannot be opened.
  verdict = 1;
  answer = "NOTES";
  EXPECT_FALSE(EditLinkKeyExpression(nullptr, doc, relation));
  EXPECT_FALSE(EditLinkKeyExpression(nullptr, doc, {dir + "/MISSING.DBF", index, -1}));
  // Two texts in this order also show that the successful edit and the cancelled one gave no
  // message.
  EXPECT_EQ(shownTexts(), (std::vector<std::string>{"Cannot create database index file", "Cannot open database file"}));
}

}  // namespace
