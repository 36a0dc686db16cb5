// "Select To Field" (10142): sorting by either column, the filter that
// drops what no name continues, and the answer as an index in the list
// it was given.
#include <gtest/gtest.h>

#include "data/sql/select_to_field_dialog.h"
#include "document/kes_doc.h"
#include "platform/ui/scripted_host.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

struct SelectToField : ::testing::Test {
  ScriptedDialogHost host;
  CKesDoc doc;
  // Each entry is a name and a type code; the dialog shows 5 as Num, 0 as Char and 1 as Date. The
  // -1 means that no field is current, so OK starts disabled.
  ToFieldList fields{{{"CUSTNO", 5}, {"CITY", 0}, {"SINCE", 1}, {"NAME", 0}}, -1};
  SelectToField() { test::ensureApp(); }
  static std::vector<std::string> column(Dialog& d, int col) {
    std::vector<std::string> out;
    for (int r = 0; r < d.rowCount(1241); ++r) out.push_back(d.rowText(1241, r, col));
    return out;
  }
  static std::string caption(Dialog& d, size_t col) { return d.control(1241)->columns[col].text; }
  static void clickColumn(Dialog& d, int col) {
    NotifyInfo info;
    info.code = NotifyCode::ColumnClick;
    info.subItem = col;
    d.onNotify(1241, info);
  }
};

TEST_F(SelectToField, ColumnClicksSortAndMarkTheirCaption) {
  // The handler only runs once RunSelectToFieldDialog opens the dialog, so it must be registered
  // before that call.
  host.onDialog("#10142", [&](Dialog& d) {
    EXPECT_EQ(column(d, 0), (std::vector<std::string>{"CUSTNO", "CITY", "SINCE", "NAME"}));
    EXPECT_EQ(column(d, 1), (std::vector<std::string>{"Num", "Char", "Date", "Char"}));
    EXPECT_FALSE(d.isEnabled(kIdOk));  // nothing selected yet
    clickColumn(d, 0);
    EXPECT_EQ(column(d, 0), (std::vector<std::string>{"CITY", "CUSTNO", "NAME", "SINCE"}));
    EXPECT_EQ(caption(d, 0), "Name ^");
    clickColumn(d, 0);
    EXPECT_EQ(column(d, 0), (std::vector<std::string>{"SINCE", "NAME", "CUSTNO", "CITY"}));
    EXPECT_EQ(caption(d, 0), "Name v");
    // A click on another column starts ascending again and takes the mark off the first. The two
    // Char fields come first, which puts SINCE in row 2 for the double click.
    clickColumn(d, 1);
    EXPECT_EQ(column(d, 1), (std::vector<std::string>{"Char", "Char", "Date", "Num"}));
    EXPECT_EQ(caption(d, 0), "Name");
    EXPECT_EQ(caption(d, 1), "Type ^");
    // A double click answers with the field's place in the given list.
    d.userDoubleClick(1241, 2);  // SINCE
  });
  EXPECT_EQ(RunSelectToFieldDialog(doc, nullptr, fields), 2);
}

TEST_F(SelectToField, TypingNarrowsAndWhatNoNameContinuesIsDropped) {
  fields.current = 3;
  host.onDialog("#10142", [&](Dialog& d) {
    EXPECT_TRUE(d.isEnabled(kIdOk));  // the current to-field is selected
    // The filter ignores case and keeps the given order: c finds CUSTNO before CITY. CUX continues
    // no name, so the text falls back to CU and the list stays.
    d.userType(1268, "c");
    EXPECT_EQ(column(d, 0), (std::vector<std::string>{"CUSTNO", "CITY"}));
    d.userType(1268, "CU");
    EXPECT_EQ(column(d, 0), std::vector<std::string>{"CUSTNO"});
    d.userType(1268, "CUX");
    EXPECT_EQ(d.text(1268), "CU");
    EXPECT_EQ(column(d, 0), std::vector<std::string>{"CUSTNO"});
    // Row 0 of the narrowed list is CUSTNO, which is also entry 0 of the given list.
    d.userSelectRow(1241, 0);
    d.userClick(kIdOk);
  });
  EXPECT_EQ(RunSelectToFieldDialog(doc, nullptr, fields), 0);
}

TEST_F(SelectToField, AnEmptyListOffersNothing) {
  const ToFieldList none;
  host.onDialog("#10142", [&](Dialog& d) {
    EXPECT_EQ(d.rowCount(1241), 0);
    // With no names at all, even the first letter continues nothing and is taken back. Cancel
    // answers -1.
    d.userType(1268, "C");
    EXPECT_EQ(d.text(1268), "");
    EXPECT_FALSE(d.isEnabled(kIdOk));
    d.userClick(kIdCancel);
  });
  EXPECT_EQ(RunSelectToFieldDialog(doc, nullptr, none), -1);
}

}  // namespace
