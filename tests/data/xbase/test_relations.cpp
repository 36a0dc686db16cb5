// Relations: the scan tree and its walk, relation levels, the type checks
// of a link against its index key, removal, and refused cycles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>

#include "platform/codepage.h"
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
// "Z\u00fcri" finds its record; unmarked, both are read through code page
// 437 alike (0xFC its superscript n) and the lookup finds it too. Marked as DOS code page 852 or
// 850, the value is read through that page (Z with a dot above, A acute,
// which code page 437 reads as box-drawing characters) and the lookup
// still finds the record its index names.
TEST_F(Related, KeysOfAWindowsTableAreTakenAsTheyStand) {
  c->indexReader().ansiData = 0;
  struct Case {
    uint8_t mark;
    const char* stored;  // the key's bytes in both tables
    const char* shown;   // the master's value as read, in UTF-8
  } const cases[] = {{0x03, "Z\xFCri", "Z\u00fcri"},
                     {0, "Z\xFCri", "Z\u207Fri"},
                     {0x1F, "\xBEory", "\u017cory"},
                     {0x02, "\xB5ngel", "\u00c1ngel"}};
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
    const std::string city = marked(keyedTable("city", {{"Aarau", "first"}, {k.stored, "second"}}, &cityIndex));
    ixw::DbfLayout layout{0x03, {{"ORDNO", 'C', 5}}};
    const std::string master = marked(table(
        "visit.dbf", layout, {ixw::recordBytes(false, {ixw::charValue(k.stored, 5)}),
                              ixw::recordBytes(false, {ixw::charValue("Aarau", 5)})}));
    ASSERT_EQ(open(master, &ord, "VISIT"), 0);
    ASSERT_EQ(open(city, &cust, "CITY"), 0);
    ASSERT_EQ(relate(cust, ord, "ORDNO", cityIndex, 0, kRelNoMatchBlank), 0);
    ASSERT_EQ(prepare(), 0);
    ASSERT_EQ(x().mfrdnext(nullptr, nullptr, 0), 0);
    EXPECT_EQ(cp1252ToUtf8(text("ORDNO", ord)), k.shown);
    EXPECT_EQ(text("TEXT", cust), "second");
    ASSERT_EQ(x().mfrdnext(nullptr, nullptr, 0), 0);
    EXPECT_EQ(text("TEXT", cust), "first");
  }
}

namespace {

// A related table of 5-byte keys (ORDNO) and texts, marked with a code
// page, with an NTX index of small pages over the keys in the order of
// their bytes, holding the first indexed rows; and a master of the same
// mark whose ORDNO holds the keys looked up. The paths of both and of the
// index.
struct KeyedPair {
  std::string master, related, index;
};
KeyedPair keyedPair(Related& t, uint8_t mark, const std::vector<std::string>& keys, size_t indexed,
                    const std::vector<std::string>& sought) {
  auto marked = [&](std::string bytes) {
    bytes[29] = char(mark);
    return bytes;
  };
  ixw::DbfLayout layout{0x03, {{"ORDNO", 'C', 5}, {"TEXT", 'C', 8}}};
  std::vector<std::string> rows;
  std::vector<ixw::KeyEntry> entries;
  for (size_t i = 0; i < keys.size(); ++i) {
    rows.push_back(ixw::recordBytes(false, {ixw::charValue(keys[i], 5), ixw::charValue("t" + std::to_string(i), 8)}));
    if (i < indexed) entries.push_back({ixw::textKey(keys[i], 5), uint32_t(i + 1)});
  }
  std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.key < b.key; });
  KeyedPair p;
  p.index = t.write("city.ntx", ixw::ntxFile(entries, {5, 0, false, "ORDNO", {4}}));
  p.related = t.write("city.dbf", marked(ixw::dbfFile(layout, rows)));
  rows.clear();
  for (const std::string& k : sought) rows.push_back(ixw::recordBytes(false, {ixw::charValue(k, 5)}));
  p.master = t.write("visit.dbf", marked(ixw::dbfFile(ixw::DbfLayout{0x03, {{"ORDNO", 'C', 5}}}, rows)));
  return p;
}

}  // namespace

// The keys of a related table hold bytes above 127 of its code page: DOS
// 437 (marked, or unmarked), and bytes a Windows page leaves undefined
// (1250, 1251, 1255); 0xB7, a middle dot to the table and the report's
// hard space, in a Windows-1252 and a 437 table (where it is 0xFA). The
// master holds the same keys in another order: each visit finds its own
// record, the key sought in the bytes both tables store. (The index of a
// 437 table was sought in a best fit's other bytes, and an undefined byte
// or a middle dot never in its own.)
TEST_F(Related, KeysAreSoughtInTheBytesTheirTableStores) {
  c->indexReader().ansiData = 0;
  struct Case {
    uint8_t mark;
    std::string bytes;  // the bytes the keys are made of
  } const cases[] = {
      {0x01, "\x80\x81\x82\x8E\x99\x9A\xA4\xA5\xE0\xE2\xE3\xE4\xE5\xE8\xE9\xEA\xF2\xF3\xF9\xFA\xFB" "a"},
      {0x00, "\x80\x81\x82\x87\x90\xA0\xB0\xC5\xDB\xE1\xE3\xF8\xFC\xFD" "z"},
      {0xC8, "\x81\x83\x88\x90\x98\xA3\xB3\xAF" "b"},
      {0xC9, "\x98\xC0\xE0\xFF" "c"},
      {0x7D, "\x81\xD9\xDA\xDF\xFB\xFC\xFF\xE0" "d"},
      {0x03, "\xB7\xE9\xFC\x41"},
      {0x01, "\xFA\xF9\x81\x42"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "mark " << int(k.mark) << " bytes " << k.bytes);
    c->ClearDataModel();
    // Two bytes of the set and a number: 40 keys across the set's range.
    std::vector<std::string> keys;
    const size_t n = k.bytes.size();
    for (size_t i = 0; i < 40; ++i) {
      char number[4];
      std::snprintf(number, sizeof number, "%03zu", i);
      keys.push_back(std::string(1, k.bytes[i % n]) + k.bytes[(i * 7 + 3) % n] + number);
    }
    std::vector<std::string> sought = keys;
    std::reverse(sought.begin(), sought.end());
    std::rotate(sought.begin(), sought.begin() + 13, sought.end());
    const KeyedPair files = keyedPair(*this, k.mark, keys, keys.size(), sought);
    ASSERT_EQ(open(files.master, &ord, "VISIT"), 0);
    ASSERT_EQ(open(files.related, &cust, "CITY"), 0);
    ASSERT_EQ(relate(cust, ord, "ORDNO", files.index, 0, kRelNoMatchBlank), 0);
    ASSERT_EQ(prepare(), 0);
    for (const std::string& key : sought) {
      SCOPED_TRACE(key);
      ASSERT_EQ(x().mfrdnext(nullptr, nullptr, 0), 0);
      const size_t i = size_t(std::find(keys.begin(), keys.end(), key) - keys.begin());
      EXPECT_EQ(text("TEXT", cust), "t" + std::to_string(i));
    }
  }
}

// An index of the first 12 of 30 rows (a copy of the table made before it
// grew): a visit of one of the other rows misses, the index holds fewer
// entries than the table records and the walk ends naming it (3107);
// where the index says it is unique it may hold fewer, and the miss is a
// blank record. Visits that all find their rows count nothing.
TEST_F(Related, AMissInAnIndexOfASmallerCopyEndsTheWalk) {
  std::vector<std::string> keys;
  for (int i = 0; i < 30; ++i) keys.push_back("K" + std::to_string(1000 + i));
  for (const bool unique : {false, true}) {
    for (const bool misses : {true, false}) {
      SCOPED_TRACE(::testing::Message() << (unique ? "unique" : "not unique") << (misses ? ", a miss" : ", all found"));
      c->ClearDataModel();
      const std::vector<std::string> sought = {keys[3], keys[11], misses ? keys[20] : keys[0], keys[5]};
      KeyedPair files = keyedPair(*this, 0x03, keys, 12, sought);
      if (unique) {
        std::string ntx = readFile(files.index);
        ntx[278] = 1;
        writeFile(files.index, ntx);
      }
      ASSERT_EQ(open(files.master, &ord, "VISIT"), 0);
      ASSERT_EQ(open(files.related, &cust, "CITY"), 0);
      ASSERT_EQ(relate(cust, ord, "ORDNO", files.index, 0, kRelNoMatchBlank), 0);
      ASSERT_EQ(prepare(), 0);
      std::vector<std::string> found;
      int status = 0;
      while ((status = x().mfrdnext(nullptr, nullptr, 0)) == 0) found.push_back(text("TEXT", cust));
      if (misses && !unique) {
        EXPECT_EQ(status, 3107);
        EXPECT_EQ(x().m_failedSlot, cust);
        EXPECT_EQ(found, (std::vector<std::string>{"t3", "t11"}));
      } else {
        EXPECT_EQ(status, 3075);
        EXPECT_EQ(found, (std::vector<std::string>{"t3", "t11", misses ? "" : "t0", "t5"}));
      }
    }
  }
}

namespace {

// The relation number of a slot, 0 when it has none.
int relationNumberOfSlot(CKesComposite& c, int slot) {
  for (int n = 1; n < kFileSlots; ++n)
    if (const XbaseFileSlot* s = c.GetFileInRelationOrder(n); s && s->number == slot) return n;
  return 0;
}

}  // namespace

// The checks an edited relation passes before anything changes, each
// naming the input at fault; the relation stays as it was.
TEST_F(Related, EditedRelationIsCheckedInOrder) {
  relateSample();
  const int lineRelation = relationNumberOfSlot(*c, line);
  const int custRelation = relationNumberOfSlot(*c, cust);
  ASSERT_GT(lineRelation, 0);
  ASSERT_GT(custRelation, 0);
  FieldRecord* ordno = c->FieldByIndex(uint32_t(position(ord, "ORDNO")));
  FieldRecord* custno = c->FieldByIndex(uint32_t(position(ord, "CUSTNO")));
  FieldRecord* calc = c->NewFieldRecord();
  calc->name = "CALC";
  calc->kind = kKindCalculated | kKindNotColumn;
  calc->width = 0;

  // A date field whose 4-byte FoxPro key cannot hold a date.
  ixw::TagSpec tag;
  tag.name = "NUMB";
  tag.entries = {{ixw::foxIntKey(1), 1}};
  tag.fox.keyLength = 4;
  tag.fox.type = 'N';
  const std::string shortKeys = write("short.cdx", ixw::cdxFile({tag}));
  FieldRecord* dateLink = c->NewFieldRecord();
  dateLink->name = "WHEN";
  dateLink->kind = kKindCalculated | kKindNotColumn | kKindDate;

  struct Case {
    const char* what;
    std::function<void(RelationSettings&)> change;
    int status, errorField;
  };
  const std::vector<Case> cases = {
      {"unchanged", [](RelationSettings&) {}, 0, 0},
      {"own alias in other letters", [](RelationSettings& s) { s.alias = "line"; }, 0, 0},
      {"alias of another file", [](RelationSettings& s) { s.alias = "Cust"; }, 3113, 16},
      {"alias of the master", [](RelationSettings& s) { s.alias = "ORD"; }, 3113, 16},
      {"alias that is no name", [](RelationSettings& s) { s.alias = "L+1"; }, 3124, 16},
      {"match of the whole width", [](RelationSettings& s) { s.matchLength = 5; }, 0, 0},
      {"match past the width", [](RelationSettings& s) { s.matchLength = 6; }, 3114, 8},
      {"calculation of no width", [&](RelationSettings& s) { s.linkField = calc, s.matchLength = 254; }, 0, 0},
      {"calculation past 254", [&](RelationSettings& s) { s.linkField = calc, s.matchLength = 255; }, 3114, 8},
      {"record number by text", [](RelationSettings& s) { s.indexPath.clear(), s.relationType = 0; }, 3108, 4},
      {"record number by number", [&](RelationSettings& s) { s.indexPath.clear(), s.linkField = custno; }, 0, 0},
      {"date on a 4-byte key", [&](RelationSettings& s) { s.indexPath = shortKeys, s.tag = "NUMB", s.linkField = dateLink; },
       3108, 4},
      {"missing index", [&](RelationSettings& s) { s.indexPath = dir + "/none.ntx"; }, 3106, 2},
  };
  for (const Case& k : cases) {
    RelationSettings settings;
    ASSERT_EQ(c->GetJoinDefinition(settings, lineRelation), 0);
    EXPECT_EQ(settings.linkField, ordno);
    k.change(settings);
    bool lost = true;
    EXPECT_EQ(c->EditRelation(settings, lineRelation, &lost), k.status) << k.what;
    EXPECT_EQ(settings.errorField, k.errorField) << k.what;
    if (k.status == 0) {
      EXPECT_FALSE(lost) << k.what;
      c->EndJoinTest();
    }
  }
  {
    RelationSettings settings;
    ASSERT_EQ(c->GetJoinDefinition(settings, lineRelation), 0);
    settings.matchLength = 6;
    bool lost = false;
    ASSERT_EQ(c->EditRelation(settings, lineRelation, &lost), 3114);
    EXPECT_STREQ(c->GetEngineErrorText(3114), "Match length must be between 1 and 5");
  }
  // A scan cannot follow a link that waits for a total.
  ordno->kind |= kKindOnTotal;
  RelationSettings settings;
  ASSERT_EQ(c->GetJoinDefinition(settings, lineRelation), 0);
  bool lost = false;
  EXPECT_EQ(c->EditRelation(settings, lineRelation, &lost), 3117);
  EXPECT_EQ(settings.errorField, 4);
  ordno->kind &= ~uint32_t(kKindOnTotal);
  // None of it touched the relation.
  RelationSettings after;
  ASSERT_EQ(c->GetJoinDefinition(after, lineRelation), 0);
  EXPECT_EQ(std::tuple(after.relationType, after.matchLength, after.alias, after.indexPath),
            std::tuple(uint8_t(2), 0, std::string("LINE"), lineIndex));
}

// A committed edit defines the relation anew: a scan becomes a partial
// lookup that skips, and the walk follows it.
TEST_F(Related, CommittedRelationEditTakesEffect) {
  relateSample();
  const int lineRelation = relationNumberOfSlot(*c, line);
  RelationSettings settings;
  ASSERT_EQ(c->GetJoinDefinition(settings, lineRelation), 0);
  settings.relationType = 0;
  settings.failureAction = 1;
  settings.matchLength = 4;
  settings.alias = "LINES";
  bool lost = true;
  ASSERT_EQ(c->EditRelation(settings, lineRelation, &lost), 0);
  EXPECT_FALSE(lost);
  EXPECT_TRUE(c->TestJoin(settings));
  const XbaseFileSlot* s = x().fileSlot(line);
  EXPECT_FALSE(s->isScan());
  EXPECT_EQ(s->relationFlags & kRelNoMatchMask, kRelNoMatchSkip);
  EXPECT_TRUE(s->readState & kReadPartialKey);
  EXPECT_STREQ(s->alias, "LINES");
  RelationSettings after;
  ASSERT_EQ(c->GetJoinDefinition(after, relationNumberOfSlot(*c, line)), 0);
  EXPECT_EQ(std::tuple(after.relationType, after.failureAction, after.matchLength), std::tuple(uint8_t(0), uint8_t(1), 4));
  // Every order finds the lines by the first four characters "A000":
  // the lookup takes the first of them, the line of record 1.
  ASSERT_EQ(prepare(), 0);
  int status = 0;
  const std::vector<Combination> all = walk(&status);
  EXPECT_EQ(status, 3075);
  ASSERT_FALSE(all.empty());
  for (const Combination& k : all) EXPECT_EQ(k[size_t(line)], 1u);
  // The same settings again changes nothing.
  ASSERT_EQ(c->EditRelation(after, relationNumberOfSlot(*c, line), &lost), 0);
  EXPECT_FALSE(c->TestJoin(after));
}

TEST_F(Related, ScanGroupSharesTheTerminateFlag) {
  relateSample();
  ASSERT_TRUE(x().fileSlot(line)->isScan() && x().fileSlot(note)->isScan());
  EXPECT_FALSE(x().fileSlot(note)->relationFlags & kRelTerminateEmpty);
  x().fileSlot(line)->relationFlags |= kRelTerminateEmpty;
  const int last = c->NormalizeScanGroup(line);
  EXPECT_TRUE(last == line || last == note);
  EXPECT_TRUE(x().fileSlot(note)->relationFlags & kRelTerminateEmpty);
  EXPECT_FALSE(x().fileSlot(cust)->relationFlags & kRelTerminateEmpty);
}
