/*
 * Tests how a table record is decoded from bytes and how reading one opens a table and joins it to
 * the open ones. The decoder is called directly on hand-made bytes, while the fixture's read()
 * goes through the document's reader, which finds its tables in memory and fills the composite's
 * slots. Reads in one test build on each other: a record names its parent by file number, and the
 * key name and pair list left on the reader go into the next table's join.
 */
#include <gtest/gtest.h>

#include "document/rep_io.h"
#include "tests/document/expr_doc_fixture.h"
#include "tests/document/outside_programs.h"

using namespace kes;
using kes::test::ExprFixture;
using kes::test::NamedTables;

namespace {

// A record of the file form: strings end with a zero byte.
std::string fileRecord(uint8_t flags, uint8_t fileNumber, int32_t kind, const std::string& key,
                       const std::string& path, const std::string& alias) {
  std::string r;
  r += char(7);
  r += char(flags);
  r += char(fileNumber);
  // The kind goes low byte first: 0x104 becomes 04 01 00 00, and -1 becomes four 0xFF bytes.
  for (int i = 0; i < 4; ++i) r += char(uint32_t(kind) >> (8 * i));
  // The decoder passes over the third string, so "skip" must not turn up as the alias. The alias
  // ends the record with its zero byte, so cutting one byte leaves it open.
  r += key + '\0' + path + '\0' + "skip" + '\0' + alias + '\0';
  return r;
}

struct TableRecords : ExprFixture {
  NamedTables data;
  CKesRepIO* io = nullptr;
  void SetUp() override {
    ExprFixture::SetUp();
    data.c = c;
    data.quote = "`";
    c->SetDataAccess(&data);
    io = doc.repIO();
    data.tables["ORDERS"] = {{"CUSTNO", kKindNumeric}, {"REGION", 0}, {"STORE", 0}, {"DAY", kKindDate}};
    // This name includes the connection's backquotes, so the table is found only once the stored
    // double quotes have been replaced.
    data.tables["`CUSTOMERS`"] = {{"ID", kKindNumeric}, {"AREA", 0}, {"SHOP", 0}, {"WHEN", kKindDate}};
  }
  void TearDown() override {
    for (int s = 0; s < 100; ++s) c->FreeTableSlot(s);
    c->SetDataAccess(nullptr);
    ExprFixture::TearDown();
  }
  int read(const std::string& r, std::string* pathOut = nullptr) {
    std::string path;
    int result = io->ReadTableRecord(reinterpret_cast<const uint8_t*>(r.data()), r.size(), path, 0, '"', true);
    if (pathOut) *pathOut = path;
    return result;
  }
  std::vector<std::string> pairNames(int slot) {
    std::vector<std::string> out;
    // Returning false keeps the walk going to the next pair. Both keys are field indexes over the
    // whole composite, not positions within a table.
    forEachJoinPair(*c->m_slots[size_t(slot)], [&](JoinPair& p) {
      out.push_back(c->FieldByIndex(uint32_t(p.parentKey))->name + "=" + c->FieldByIndex(uint32_t(p.ownKey))->name);
      return false;
    });
    return out;
  }
};

}  // namespace

TEST(TableRecordForms, FileAndLibraryForms) {
  CKesRepIO::TableRecordData r;
  std::string file = fileRecord(0x24, 0, 0x104, "CUSTNO", "C:\\DATA\\ORDERS.DBF", "ORD");
  ASSERT_EQ(CKesRepIO::DecodeTableRecord(reinterpret_cast<const uint8_t*>(file.data()), file.size(), false, true, 7, &r), 0);
  EXPECT_EQ(r.tableByte, 7);
  EXPECT_EQ(r.relationFlags, 0x24);
  EXPECT_EQ(r.kind, 0x104);
  EXPECT_EQ(r.keyName, "CUSTNO");
  EXPECT_EQ(r.path, "C:\\DATA\\ORDERS.DBF");
  EXPECT_EQ(r.alias, "ORD");

  // The library form: two kind bytes in the older family, length bytes,
  // the alias the rest of the record, OEM text below revision 7.
  std::string lib = std::string("\x01\x00\xff\xff\xff", 5) + "\x02" + "ID" + "\x08" + "Caf\x82.DBF" + std::string(1, '\0') + "Caf\x82";
  // The two kind bytes FF FF widen to -1. Revision 6 turns OEM byte 0x82 into 0xE9, an e with
  // acute accent in the Windows code page; revision 7 leaves the byte alone.
  for (int revision : {6, 7}) {
    ASSERT_EQ(CKesRepIO::DecodeTableRecord(reinterpret_cast<const uint8_t*>(lib.data()), lib.size(), true, false, revision, &r), 0);
    EXPECT_EQ(r.kind, -1);
    EXPECT_EQ(r.fileNumber, 0xFF);
    EXPECT_EQ(r.path, revision < 7 ? "Caf\xE9.DBF" : "Caf\x82.DBF");
    EXPECT_EQ(r.alias, revision < 7 ? "Caf\xE9" : "Caf\x82");
  }
  // A string running past the end of the record ends the read.
  std::string cut = file.substr(0, file.size() - 1);
  EXPECT_EQ(CKesRepIO::DecodeTableRecord(reinterpret_cast<const uint8_t*>(cut.data()), cut.size(), false, true, 7, &r), 1);
  std::string longer = lib;
  // Offset 5 is the first string's length byte, after five fixed bytes; 200 reaches far past the
  // end.
  longer[5] = char(200);
  EXPECT_EQ(CKesRepIO::DecodeTableRecord(reinterpret_cast<const uint8_t*>(longer.data()), longer.size(), true, false, 7, &r), 1);
  // Random records never read beyond themselves (the sanitizers watch).
  uint32_t seed = 99;
  // Lengths run from 0 to 39 bytes, and byte values stay below 12 so that length bytes are often
  // short enough to get past the first string. The fixed seed repeats the same records every run.
  for (int round = 0; round < 2000; ++round) {
    std::vector<uint8_t> bytes(size_t(seed % 40));
    for (auto& b : bytes) {
      seed = seed * 1103515245u + 12345u;
      b = uint8_t(seed >> 16) % 12;
    }
    CKesRepIO::DecodeTableRecord(bytes.data(), bytes.size(), round & 1, round & 2, 6, &r);
    seed = seed * 1103515245u + 12345u;
  }
}

TEST_F(TableRecords, MasterJoinsPlaceholdersAndPairs) {
  std::string path;
  ASSERT_EQ(read(fileRecord(0, 0xFF, -1, "", "ORDERS", "ORD")), 0);
  EXPECT_EQ(c->m_slots[0]->joinPairs[0].parentKey, -1);
  EXPECT_EQ(c->FieldByIndex(0)->keepPrevious, -1);

  // Three pair records before the table record: four pairs, its own first.
  io->m_keyKind = kKindNumeric;
  io->m_keyName = "ID";
  io->m_joinPairList = {{0, 0, "REGION", "AREA"}, {0, 0, "STORE", "SHOP"}, {int32_t(kKindDate | 0x8), 0, "DAY", "WHEN"}};
  // File number 0 joins to ORDERS in slot 0. CUSTNO is the parent's side of the pair, and the ID
  // left on the reader is the new table's side.
  ASSERT_EQ(read(fileRecord(0x24, 0, kKindNumeric, "CUSTNO", "\"CUSTOMERS\"", "CUS"), &path), 0);
  EXPECT_EQ(path, "`CUSTOMERS`");
  EXPECT_EQ(pairNames(1), (std::vector<std::string>{"CUSTNO=ID", "REGION=AREA", "STORE=SHOP", "DAY=WHEN"}));
  EXPECT_TRUE(io->m_joinPairList.empty());
  EXPECT_EQ(c->m_slots[1]->tableByte, 7);
  EXPECT_TRUE(c->m_slots[1]->relationFlags & kRelationHigher);
  EXPECT_TRUE(c->m_slots[1]->relationFlags & kRelationRelatedBlank);

  // A key dropped from the joined-to table becomes a placeholder.
  data.tables["ITEMS"] = {{"ITEMNO", kKindNumeric}};
  io->m_keyName = "ITEMNO";
  ASSERT_EQ(read(fileRecord(0, 0, kKindNumeric, "GONE", "ITEMS", "ITM")), 0);
  // ORDERS has no GONE, yet the pair still gets a valid parent index: a one-character field added
  // to slot 0 and marked doubtful.
  FieldRecord* placeholder = c->FieldByIndex(uint32_t(c->m_slots[2]->joinPairs[0].parentKey));
  EXPECT_EQ(placeholder->name, "?_GONE");
  EXPECT_EQ(placeholder->options, kOptDoubtfulRelation);
  EXPECT_EQ(placeholder->width, 1);
  EXPECT_EQ(placeholder->tableSlot, 0);

  // A file number of no open table ends the read.
  EXPECT_NE(read(fileRecord(0, 42, kKindNumeric, "ID", "ITEMS", "X")), 0);
}

TEST_F(TableRecords, MissingTableAsksToReselect) {
  // 7 is the Windows message box code for No, queued before the read that asks. Declining gives
  // 3091 and leaves the slot empty.
  host->answer(7);
  EXPECT_EQ(read(fileRecord(0, 0xFF, -1, "", "NOWHERE", "NOW")), 3091);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages[0], "Cannot find related table 'NOWHERE'.  Re-select table?");
  EXPECT_EQ(c->m_slots[0], nullptr);
}

TEST_F(TableRecords, RequotingWithTheConnectionsQuote) {
  struct Case {
    const char *stored, *requoted;
  } cases[] = {{"\"CUST NO\"", "`CUST NO`"}, {"NAME\"", "NAME\""}, {"PLAIN", "PLAIN"}, {"\"", "\""}};
  // Only a name with the stored quote at both ends changes; a lone quote character does not count
  // as both. The answer is true either way.
  for (const Case& k : cases) {
    std::string name = k.stored;
    EXPECT_TRUE(io->RequoteIdentifier(name, '"'));
    EXPECT_EQ(name, k.requoted);
  }
}
