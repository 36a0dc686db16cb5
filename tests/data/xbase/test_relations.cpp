// Relations: the scan tree and its walk, relation levels, the type checks
// of a link against its index key, removal, and refused cycles.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/data/xbase/relation_fixture.h"

using namespace kes;
using namespace kes::test;

namespace {

const std::vector<std::pair<std::string, int>> kOrders = {{"A0001", 1}};
const std::vector<std::pair<int, std::string>> kCustomers = {{1, "ANN"}};
const std::vector<Row> kRows = {{"A0001", "x1"}};

}  // namespace

TEST_F(Related, ScanTreeWalksParentsBeforeChildren) {
  makeTables(kOrders, kCustomers, kRows, kRows);
  int third = -1;
  std::string thirdIndex;
  ASSERT_EQ(open(keyedTable("third", kRows, &thirdIndex), &third, "THIRD"), 0);
  // Master -> (LINE, NOTE), LINE -> THIRD; CUST a lookup through LINE.
  ASSERT_EQ(relate(line, ord, "ORDNO", lineIndex, 2, kRelNoMatchBlank), 0);
  ASSERT_EQ(relate(note, ord, "ORDNO", noteIndex, 2, kRelNoMatchBlank), 0);
  ASSERT_EQ(relate(third, line, "ORDNO", thirdIndex, 2, kRelNoMatchBlank), 0);
  ASSERT_EQ(relate(cust, ord, "CUSTNO", custIndex, 0, kRelNoMatchBlank), 0);
  std::vector<int> order;
  x().BeginRelationWalk();
  while (XbaseFileSlot* n = x().NextRelationNode()) order.push_back(n->number);
  EXPECT_EQ(order, (std::vector<int>{ord, line, third, note}));
  struct Level {
    int slot, level, ancestor;
  };
  for (Level l : {Level{ord, 0, ord}, Level{cust, 0, ord}, Level{line, 1, line}, Level{note, 1, note},
                  Level{third, 2, third}}) {
    SCOPED_TRACE(l.slot);
    EXPECT_EQ(x().fileSlot(l.slot)->relationLevel, l.level);
    EXPECT_EQ(x().ScanAncestor(l.slot), l.ancestor);
  }
  EXPECT_EQ(x().FindRelationNode(2)->number, third);
  EXPECT_EQ(x().ComputeRelationLevels(), 0);

  // A rebuild keeps the sibling order; a lookup of a scan file hangs on it.
  x().RemoveRelation(cust);
  ASSERT_EQ(x().DefineRelation(cust, position(third, "TEXT"), std::string(1, char(0xFF)), 0, 0, 0, ""), 3108);
  EXPECT_EQ(x().fileSlot(cust)->linkField, -1);
  EXPECT_TRUE(x().fileSlot(cust)->indexName.empty());
  EXPECT_EQ(x().fileSlot(line)->nextSibling, x().fileSlot(note));
}

TEST_F(Related, RelationClosingACycleIsRefused) {
  makeTables(kOrders, kCustomers, kRows, kRows);
  ASSERT_EQ(relate(line, note, "ORDNO", lineIndex, 0, kRelNoMatchBlank), 0);
  // LINE hangs on NOTE, which is related to nothing yet: no level.
  EXPECT_EQ(x().ComputeRelationLevels(), 1);
  EXPECT_EQ(x().fileSlot(line)->relationLevel, 255);
  EXPECT_NE(relate(note, line, "ORDNO", noteIndex, 2, kRelNoMatchBlank), 0);
  EXPECT_EQ(x().fileSlot(note)->linkField, -1);
  EXPECT_EQ(x().fileSlot(note)->index, nullptr);
  EXPECT_EQ(x().ScanAncestor(line), 0);
  ASSERT_EQ(relate(note, ord, "ORDNO", noteIndex, 2, kRelNoMatchBlank), 0);
  EXPECT_EQ(x().ComputeRelationLevels(), 0);
  EXPECT_EQ(x().fileSlot(line)->relationLevel, 1);
}

TEST_F(Related, DateLinksAndNtxKeyWidths) {
  ixw::DbfLayout layout{0x03, {{"BORN", 'D', 8}}};
  ASSERT_EQ(open(table("m.dbf", layout, {ixw::recordBytes(false, {"20000229"})}), &ord), 0);
  ASSERT_EQ(open(table("r.dbf", layout, {ixw::recordBytes(false, {"20000229"})}), &cust), 0);
  std::string eight = write("d8.ntx", ixw::ntxFile({{"20000229", 1}}, {8, 0, false, "BORN", {}}));
  std::string ten = write("d10.ntx", ixw::ntxFile({{"20000229  ", 1}}, {10, 0, false, "BORN", {}}));
  EXPECT_EQ(relate(cust, ord, "BORN", ten, 0, kRelNoMatchBlank), 3108);
  ASSERT_EQ(relate(cust, ord, "BORN", eight, 0, kRelNoMatchBlank), 0);
  ASSERT_EQ(prepare(), 0);
  ASSERT_EQ(x().mfrdnext(nullptr, nullptr, 0), 0);
  EXPECT_EQ(x().fileSlot(cust)->currentRecord, 1u);
}

TEST_F(Related, RemovingTheLastRelationDeletesACreatedLinkField) {
  makeTables(kOrders, kCustomers, kRows, kRows);
  FieldRecord* link = c->FieldByIndex(uint32_t(position(ord, "ORDNO")));
  link->options |= kOptDoubtfulRelation;
  ASSERT_EQ(relate(line, ord, "ORDNO", lineIndex, 2, kRelNoMatchBlank), 0);
  ASSERT_EQ(relate(note, ord, "ORDNO", noteIndex, 2, kRelNoMatchBlank), 0);
  EXPECT_EQ(link->joinKeyUses, 2);
  EXPECT_TRUE(link->kind & kKindJoinKey);
  x().RemoveRelation(line);
  EXPECT_EQ(position(ord, "ORDNO"), 0);
  x().RemoveRelation(note);
  EXPECT_EQ(position(ord, "ORDNO"), -1);
  EXPECT_EQ(x().fileSlot(ord)->firstChild, nullptr);
}

TEST_F(Related, LookupsSearchOnlyWhenTheKeyChanges) {
  // Orders 1 and 2 share customer 1: the second reads nothing of CUST.
  makeTables({{"A0001", 1}, {"A0002", 1}, {"A0003", 2}}, {{1, "ANN"}, {2, "BOB"}}, kRows, kRows);
  ASSERT_EQ(relate(cust, ord, "CUSTNO", custIndex, 0, kRelNoMatchBlank), 0);
  ASSERT_EQ(prepare(), 0);
  ASSERT_EQ(x().mfrdnext(nullptr, nullptr, 0), 0);
  // ANN becomes ZED on disk: a search and a read would show it.
  {
    std::fstream f(dir + "/cust.dbf", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(97 + 7);
    f.write("ZED", 3);
  }
  x().fileSlot(cust)->forgetBuffers();
  ASSERT_EQ(x().mfrdnext(nullptr, nullptr, 0), 0);
  EXPECT_EQ(text("NAME", cust), "ANN");
  ASSERT_EQ(x().mfrdnext(nullptr, nullptr, 0), 0);
  EXPECT_EQ(text("NAME", cust), "BOB");
}

// Two tables marked as Windows text (byte 29): the master's value and the
// related table's index keys are both taken as they stand, so a lookup of
// "Züri" finds its record; unmarked, both are converted from the OEM code
// page alike and the lookup finds it too.
TEST_F(Related, KeysOfAWindowsTableAreTakenAsTheyStand) {
  c->indexReader().ansiData = 0;
  struct Case {
    uint8_t mark;
    const char* shown;  // the master's value as read
  } const cases[] = {{0x03, "Z\xFCri"}, {0, "Znri"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(int(k.mark));
    c->ClearDataModel();
    auto marked = [&](const std::string& path) {
      std::string bytes = readFile(path);
      bytes[29] = char(k.mark);
      writeFile(path, bytes);
      return path;
    };
    std::string cityIndex;
    const std::string city = marked(keyedTable("city", {{"Aarau", "first"}, {"Z\xFCri", "second"}}, &cityIndex));
    ixw::DbfLayout layout{0x03, {{"ORDNO", 'C', 5}}};
    const std::string master = marked(table(
        "visit.dbf", layout, {ixw::recordBytes(false, {ixw::charValue("Z\xFCri", 5)}),
                              ixw::recordBytes(false, {ixw::charValue("Aarau", 5)})}));
    ASSERT_EQ(open(master, &ord, "VISIT"), 0);
    ASSERT_EQ(open(city, &cust, "CITY"), 0);
    ASSERT_EQ(relate(cust, ord, "ORDNO", cityIndex, 0, kRelNoMatchBlank), 0);
    ASSERT_EQ(prepare(), 0);
    ASSERT_EQ(x().mfrdnext(nullptr, nullptr, 0), 0);
    EXPECT_EQ(text("ORDNO", ord), k.shown);
    EXPECT_EQ(text("TEXT", cust), "second");
    ASSERT_EQ(x().mfrdnext(nullptr, nullptr, 0), 0);
    EXPECT_EQ(text("TEXT", cust), "first");
  }
}
