/*
 * Runs the lookup value dialog against small dBASE tables written to a scratch folder, with a
 * script standing in for the user. The script is registered with the dialog host, the dialog opens
 * and the script selects, clicks or presses keys. Afterwards the test checks the return value, the
 * host's messages and doc.lookupResultText. Choosing a row gives 0 and replaces that text;
 * cancelling or failing to open the table gives -1 and leaves it as it was.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "dialogs/calc/lookup_value_dialog.h"
#include "document/kes_doc.h"
#include "platform/ui/scripted_host.h"
#include "samples/writers/dbf_writer.h"
#include "tests/support/testsupport.h"

using namespace kes;
using namespace kes::ixw;

namespace {

using L = LookupValueDialog;

// CUST.DBF: CODE, NAME, BORN; the second of four records is deleted.
std::string custTable() {
  DbfLayout layout;
  // NAME is stored ahead of CODE, so a list that opens with CODE shows that the value column was
  // moved to the front and file order was not simply kept.
  layout.fields = {{"NAME", 'C', 10}, {"CODE", 'C', 4}, {"BORN", 'D', 8}};
  auto rec = [](char flag, const char* name, const char* code, std::string born) {
    // The leading byte is the dBASE deletion flag, a blank for a live record and '*' for a deleted
    // one. It counts towards the record length: 1 + 10 + 4 + 8 = 23 bytes.
    return std::string(1, flag) + charValue(name, 10) + charValue(code, 4) + born;
  };
  // Without the starred record the list has rows 0 to 2: Ann, Bob and Cy. Cy's birth date is eight
  // blanks, to cover an empty date.
  return dbfFile(layout, {rec(' ', "Ann", "A1", dateValue(2024, 1, 31)),
                        rec('*', "Gone", "X9", dateValue(2020, 5, 5)),
                        rec(' ', "Bob", "B2", dateValue(1999, 12, 1)),
                        rec(' ', "Cy", "C3", std::string(8, ' '))});
}

struct LookupFixture : ::testing::Test {
  ScriptedDialogHost host;
  CKesDoc doc;
  std::string dir = test::scratchDir("lookup");
  LookupFixture() {
    test::ensureApp();
    doc.CreateReportObjects();
    test::writeFile(dir + "/CUST.DBF", custTable());
  }
  std::vector<std::string> row(Dialog& d, int r) {
    std::vector<std::string> cells;
    for (int c = 0; c < 3; ++c) cells.push_back(d.rowText(L::kIdList, r, c));
    return cells;
  }
  int run(const std::string& path, const std::string& field, std::function<void(Dialog&)> script) {
    // The script has to be in place before the call below, which returns only once the dialog is
    // over.
    host.onDialog("#10136", script);
    return RunLookupValueDialog(doc, 'C', path, field, "NAME");
  }
};

TEST_F(LookupFixture, ListsLiveRecordsValueColumnFirstAndInsertsTheChosenValue) {
  doc.lookupResultText = "old";
  int result = run(dir + "/CUST.DBF", "CODE", [&](Dialog& d) {
    EXPECT_EQ(d.caption(), "Lookup CUST.DBF");
    EXPECT_EQ(d.text(L::kIdPromptLine), "Select a CODE look up value from the list");
    // rfind with position 0 matches only at the start, so this checks the prefix and leaves the
    // text after the four spaces open.
    EXPECT_EQ(d.text(L::kIdTableLine).rfind("Table " + dir + "/CUST.DBF    ", 0), 0u);
    const auto& columns = d.control(L::kIdList)->columns;
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[0].text, "CODE");
    EXPECT_EQ(columns[0].width, 32);  // 8 per stored character
    EXPECT_EQ(columns[1].text, "NAME");
    EXPECT_EQ(columns[2].text, "BORN");
    ASSERT_EQ(d.rowCount(L::kIdList), 3);
    // Cells keep the padding of their field, so A1 in a four-character field reads as "A1  ",
    // while the stored date is rewritten month first.
    EXPECT_EQ(row(d, 0), (std::vector<std::string>{"A1  ", "Ann       ", "01/31/2024"}));
    EXPECT_EQ(row(d, 1), (std::vector<std::string>{"B2  ", "Bob       ", "12/01/1999"}));
    EXPECT_EQ(row(d, 2), (std::vector<std::string>{"C3  ", "Cy        ", "        "}));
    // Insert waits for a row.
    EXPECT_FALSE(d.isEnabled(L::kIdInsert));
    EXPECT_FALSE(d.userClick(L::kIdInsert));
    EXPECT_TRUE(d.userSelectRow(L::kIdList, 1));
    EXPECT_TRUE(d.isEnabled(L::kIdInsert));
    d.userClick(L::kIdInsert);
  });
  EXPECT_EQ(result, 0);
  // The value is inserted with its padding, exactly as the list shows it.
  EXPECT_EQ(doc.lookupResultText, "B2  ");
  EXPECT_TRUE(host.problems().empty());
}

TEST_F(LookupFixture, DatesFollowTheDayFirstOrder) {
  doc.m_settings.locale.shortDate = "dd/MM/yyyy";
  run(dir + "/CUST.DBF", "CODE", [&](Dialog& d) {
    EXPECT_EQ(d.rowText(L::kIdList, 0, 2), "31/01/2024");
    d.userClick(kIdCancel);
  });
}

TEST_F(LookupFixture, KeysAndDoubleClickAndCancel) {
  doc.lookupResultText = "kept";
  // Cancel leaves the result text alone.
  EXPECT_EQ(run(dir + "/CUST.DBF", "CODE", [&](Dialog& d) {
              d.userSelectRow(L::kIdList, 0);
              d.userClick(kIdCancel);
            }),
            -1);
  EXPECT_EQ(doc.lookupResultText, "kept");

  // Down moves by one row and stays on the last; Up stays on the first.
  EXPECT_EQ(run(dir + "/CUST.DBF", "CODE", [&](Dialog& d) {
              auto& dlg = static_cast<L&>(d);
              // With no row selected yet, the first Down lands on row 0 and not on row 1.
              dlg.onListKey(Qt::Key_Down);
              EXPECT_EQ(dlg.selectedRow(), 0);
              dlg.onListKey(Qt::Key_Up);
              EXPECT_EQ(dlg.selectedRow(), 0);
              // From row 0 of three, four presses go to 1, 2, 2, 2.
              for (int i = 0; i < 4; ++i) dlg.onListKey(Qt::Key_Down);
              EXPECT_EQ(dlg.selectedRow(), 2);
              EXPECT_EQ(d.nextSelectedRow(L::kIdList), 2);
              EXPECT_TRUE(d.isEnabled(L::kIdInsert));
              d.userClick(L::kIdInsert);
            }),
            0);
  EXPECT_EQ(doc.lookupResultText, "C3  ");

  // A double click chooses the row and inserts it.
  EXPECT_EQ(run(dir + "/CUST.DBF", "CODE", [&](Dialog& d) { d.userDoubleClick(L::kIdList, 0); }), 0);
  EXPECT_EQ(doc.lookupResultText, "A1  ");
}

TEST_F(LookupFixture, TableIsSoughtInTheLookupFolderThenBesideTheReport) {
  std::string other = test::scratchDir("lookup-other");
  std::string report = test::scratchDir("lookup-report");
  // PEOPLE.DBF exists only beside the report and CUST.DBF only in the lookup folder, so each
  // successful run below can be met from just one place.
  test::writeFile(report + "/PEOPLE.DBF", custTable());
  doc.m_settings.lookupDir = dir;
  doc.SetPathName(report + "/R.KXB");
  auto pick = [&](Dialog& d) {
    d.userSelectRow(L::kIdList, 0);
    d.userClick(L::kIdInsert);
  };
  EXPECT_EQ(run(other + "/missing/CUST.DBF", "CODE", pick), 0);  // the lookup folder
  EXPECT_EQ(run(other + "/PEOPLE.DBF", "CODE", pick), 0);         // beside the report
  EXPECT_TRUE(host.messages().empty());

  // Nowhere: the message and -1, the result text kept.
  doc.lookupResultText = "kept";
  EXPECT_EQ(run(other + "/NONE.DBF", "CODE", pick), -1);
  ASSERT_EQ(host.messages().size(), 1u);
  EXPECT_EQ(host.messages()[0].text, "Lookup table not available.");
  EXPECT_EQ(doc.lookupResultText, "kept");
}

TEST_F(LookupFixture, FieldNameMustMatchInCase) {
  // The table itself opens here, hence a different message from that of a missing table.
  EXPECT_EQ(run(dir + "/CUST.DBF", "code", [](Dialog&) {}), -1);
  ASSERT_EQ(host.messages().size(), 1u);
  EXPECT_EQ(host.messages()[0].text, "Field not found.");
}

TEST_F(LookupFixture, DamagedTablesAreNotAvailable) {
  const std::string good = custTable();
  std::string wrongLength = good;
  // Byte 10 is the low byte of the record length in a dBASE header, so 23 becomes 24.
  wrongLength[10] = char(wrongLength[10] + 1);  // record length no longer the fields' sum
  // The last case sets the header length in bytes 8 and 9 to 65535 and blanks the end marker at
  // offset 32 + 3 * 32 = 128, just past the three 32-byte descriptors.
  const std::vector<std::string> damaged = {
      good.substr(0, 20),                   // header cut short
      good.substr(0, good.size() - 5),      // last record cut short
      wrongLength,
      // A header beyond the file with no end marker after its descriptors
      // (where the file's size would put the records).
      std::string(good).replace(8, 2, std::string("\xff\xff", 2)).replace(32 + 3 * 32, 1, " "),
  };
  for (size_t i = 0; i < damaged.size(); ++i) {
    SCOPED_TRACE(i);
    // The host gathers messages across runs, so without this the count of one would fail from the
    // second pass on.
    host.clearMessages();
    test::writeFile(dir + "/BAD.DBF", damaged[i]);
    EXPECT_EQ(run(dir + "/BAD.DBF", "CODE", [](Dialog&) {}), -1);
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].text, "Lookup table not available.");
  }
}

}  // namespace
