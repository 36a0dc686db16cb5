// The data dictionary in the Xbase edition: applied where a table is
// opened into a file slot (keys by the table's file name, no data source)
// and to a report without a master file; damaged dictionaries tell once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/scripted_host.h"
#include "tests/data/xbase/xbase_fixture.h"
#include "tests/support/dictionary_files.h"

namespace kes::test {
namespace {

DictRowSpec xbaseRow(const std::string& table, const std::string& field, const std::string& comment,
                     const std::string& hide = "F") {
  DictRowSpec r = dictRow(table, field, comment, hide);
  r.source.clear();
  return r;
}

DictRowSpec xbaseCalc(const std::string& table, const std::string& field, const std::string& formula) {
  DictRowSpec r = xbaseRow(table, field, field + " calc");
  r.formula = formula;
  return r;
}

struct XbaseDictionary : XbaseTables {
  ScriptedDialogHost host;

  void SetUp() override {
    XbaseTables::SetUp();
    ASSERT_EQ(c->expr().StartExpressionEngine(), 0);
  }
  void use(const DictFiles& d) { useDictionary(doc.m_settings.block, d); }
  std::string orders() {
    ixw::DbfLayout l;
    l.fields = {{"HID", 'C', 4}, {"AB", 'N', 4}, {"NAME", 'C', 20}, {"AMOUNT", 'N', 10, 2}};
    return table("orders.dbf", l, {ixw::recordBytes(false, {"h   ", "   7", ixw::charValue("Ann", 20), "     12.50"})});
  }
  std::string lines() {
    ixw::DbfLayout l;
    l.fields = {{"QTY", 'N', 5}, {"NOTE", 'C', 10}};
    return table("lines.dbf", l);
  }
  std::vector<std::string> names(int slot) const {
    std::vector<std::string> out;
    for (FieldRecord* f : fields(slot)) out.push_back(f->name);
    return out;
  }
  int count(const char* name) const {
    int n = 0;
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList) n += f->name == name;
    return n;
  }
};

TEST_F(XbaseDictionary, OpenAppliesRowsByFileNameAndAddsCalculations) {
  std::vector<DictRowSpec> rows = {
      xbaseRow("ORDERS.DBF", "HID", "hidden", "y"), xbaseRow("ORDERS.DBF", "AB", "Access level"),
      xbaseRow("ORDERS.DBF", "NAME", "old name"),   xbaseRow("ORDERS.DBF", "NAME", "Customer name"),
      xbaseRow("ORDERS.DBF", "AMOUNT", "Amount"),   xbaseRow("LINES.DBF", "QTY", "Quantity"),
      xbaseCalc("ORDERS.DBF", "DOUBLED", "amount * 2"), xbaseCalc("", "EVERYWHERE", "2 * 3"),
      xbaseCalc("LINES.DBF", "TWICE", "qty * 2")};
  rows[1].security = "100";
  rows[2].deleted = true;
  rows[3].sizeDisp = " 12-";
  rows[3].alignDisp = "C";
  rows[4].type = "N";
  rows[4].formDisp = "C";
  rows[4].decDisp = "3";
  rows[4].sizeDisp = "1+2";
  // A row of a data source is no row of this edition's tables.
  DictRowSpec sourced = xbaseRow("ORDERS.DBF", "AB", "with a source");
  sourced.source = "KESTEST";
  rows.push_back(sourced);
  use(writeFieldDictionary("xdd_apply", rows));

  int master = -1, related = -1;
  ASSERT_EQ(open(orders(), &master), 0);
  ASSERT_EQ(master, 0);
  EXPECT_TRUE(host.messages().empty());
  // The hidden first field is gone: the table's fields start at the next.
  EXPECT_EQ(names(0), (std::vector<std::string>{"AB", "NAME", "AMOUNT"}));
  EXPECT_EQ(field("AB")->comment, "Access level");
  EXPECT_EQ(field("AB")->securityLevel, 100 - (('A' - 32) + ('B' - 32)));
  EXPECT_EQ(field("NAME")->comment, "Customer name");  // the deleted row is passed over
  EXPECT_EQ(field("NAME")->width, -12);
  EXPECT_EQ(field("AMOUNT")->width, 12);
  EXPECT_EQ(field("AMOUNT")->decimals, 3);
  EXPECT_EQ(field("AMOUNT")->format & 0xFu, 7u);
  FieldRecord* doubled = field("DOUBLED");
  ASSERT_NE(doubled, nullptr);
  EXPECT_EQ(doubled->tableSlot, 0);
  EXPECT_TRUE(doubled->options2 & kOpt2TableCalc);
  ASSERT_NE(field("EVERYWHERE"), nullptr);
  EXPECT_EQ(field("EVERYWHERE")->tableSlot, kSlotReportLevel);

  // A related file gets its own entries, not those for every table again.
  ASSERT_EQ(open(lines(), &related, "LINES"), 0);
  EXPECT_EQ(field("QTY")->comment, "Quantity");
  ASSERT_NE(field("TWICE"), nullptr);
  EXPECT_EQ(field("TWICE")->tableSlot, related);
  EXPECT_EQ(count("EVERYWHERE"), 1);
  EXPECT_TRUE(host.messages().empty());
}

TEST_F(XbaseDictionary, EveryFieldHiddenFailsTheOpenAndLeavesNothing) {
  use(writeFieldDictionary("xdd_hideall", {xbaseRow("LINES.DBF", "QTY", "q", "T"), xbaseRow("LINES.DBF", "NOTE", "n", "Y"),
                                           xbaseCalc("", "EVERYWHERE", "2 * 3")}));
  int slot = -1;
  EXPECT_EQ(open(lines(), &slot), 3098);
  EXPECT_EQ(c->firstField(), nullptr);  // neither the table's fields nor the calculations
  EXPECT_EQ(c->xbase().fileSlot(0), nullptr);
}

TEST_F(XbaseDictionary, SwitchedOffTemplateAndNoMaster) {
  DictFiles d = writeFieldDictionary("xdd_modes", {xbaseRow("ORDERS.DBF", "NAME", "Customer name"),
                                                   xbaseCalc("", "EVERYWHERE", "2 * 3")});
  use(d);
  writeTableDictionary(d.dir, {{"ORDERS.DBF", "ADMIN", "", "ORDX REST"}, {"ORDERS.DBF", "GUEST", "", "GUESTS"}});
  const std::string path = orders();

  // With [Defaults] Dictionary 0 nothing is read.
  doc.m_settings.dictionary = 0;
  ASSERT_EQ(open(path), 0);
  EXPECT_EQ(field("NAME")->comment, "");
  EXPECT_EQ(field("EVERYWHERE"), nullptr);
  EXPECT_STREQ(c->xbase().fileSlot(0)->alias, "orders");
  doc.m_settings.dictionary = 1;

  // While a template's statement is set up the calculations for every
  // table stay out; the fields' rows apply, the alias is the user's.
  c->ClearDataModel();
  c->m_templateSetup = true;
  ASSERT_EQ(open(path), 0);
  c->m_templateSetup = false;
  EXPECT_EQ(field("NAME")->comment, "Customer name");
  EXPECT_EQ(field("EVERYWHERE"), nullptr);
  EXPECT_STREQ(c->xbase().fileSlot(0)->alias, "ORDX");

  // A report without a master file gets the calculations for every table.
  c->ClearDataModel();
  ASSERT_EQ(c->xbase().OpenXbaseRunFiles("", true, false), 0);
  ASSERT_NE(field("EVERYWHERE"), nullptr);
  EXPECT_EQ(field("EVERYWHERE")->tableSlot, kSlotReportLevel);
  EXPECT_TRUE(host.messages().empty());
}

TEST_F(XbaseDictionary, DamagedDictionaryTellsOnceAndChangesNothing) {
  DictFiles d = writeFieldDictionary("xdd_nocomment", {xbaseRow("ORDERS.DBF", "NAME", "Customer name")}, false);
  use(d);
  const std::string path = orders();
  for (int twice = 0; twice < 2; ++twice) {
    c->ClearDataModel();
    ASSERT_EQ(open(path), 0);
    EXPECT_EQ(names(0), (std::vector<std::string>{"HID", "AB", "NAME", "AMOUNT"}));
  }
  ASSERT_EQ(host.messages().size(), 1u);
  EXPECT_EQ(host.messages()[0].text, "Report Dictionary error - incorrect file format");
}

}  // namespace
}  // namespace kes::test
