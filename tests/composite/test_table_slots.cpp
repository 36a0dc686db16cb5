/*
 * Checks how tables enter the composite and how everything that refers to a field by its position
 * keeps up when fields go or are replaced. A small data layer takes the place of a real one:
 * AttachTable reaches its OpenTableSlot, which makes field records from a list of names, so a test
 * picks the columns or a failure beforehand. Relations, pictures, criteria and sort fields hold
 * indexes into the field list, not pointers, and the later tests follow those indexes through
 * linking, deleting and relinking. The last test opens text files as tables and compares the byte
 * ranges found for their blocks.
 */
#include <gtest/gtest.h>

#include "document/kes_doc.h"
#include "platform/edition.h"
#include "tests/document/dataflow_fixture.h"

using namespace kes;

namespace {

// A data layer whose tables are lists of column names.
struct ColumnSource : DataAccess {
  // Has to be set before a table is opened, since OpenTableSlot makes its records through it.
  // SetUp does so.
  CKesComposite* c = nullptr;
  std::vector<std::string> columns;
  bool btrieve = false, ownerNames = false, fail = false;
  std::string openedPath;
  // The slot must already exist in m_slots. A nonzero result means failure and comes before any
  // field is made; otherwise firstField is set to the first new record and fieldCount grows by one
  // for each column.
  int OpenTableSlot(int slot, const char*, int, int, bool) override {
    if (fail) return 1;
    TableSlot* t = c->m_slots[size_t(slot)];
    // Keeps the path as it stands in the slot at opening time, so a test can see how AttachTable
    // rewrote the one it was given.
    openedPath = t->path;
    for (const std::string& n : columns) {
      FieldRecord* f = c->NewFieldRecord();
      f->name = n;
      f->tableSlot = uint8_t(slot);
      if (!t->firstField) t->firstField = f;
      ++t->fieldCount;
    }
    return 0;
  }
  bool IsBtrieveSource() const override { return btrieve; }
  bool SupportsOwnerNames() const override { return ownerNames; }
  std::string GetIdentifierQuote() const override { return "\""; }
};

struct Slots : kes::test::DataflowFixture {
  ColumnSource source;
  void SetUp() override {
    DataflowFixture::SetUp();
    // The base fixture starts with a table in slot 0. Freeing it lets the tests count their slots
    // from 0.
    c->FreeTableSlot(0);
    source.c = c;
    c->SetDataAccess(&source);
  }
};

}  // namespace

TEST_F(Slots, AttachFillsASlotAndEveryFailureLeavesNoTrace) {
  source.columns = {"NAME", "CITY"};
  int slot = -1;
  ASSERT_EQ(c->AttachTable("C:\\DATA\\sales-2024.dbf", &slot, true, nullptr, 0, false, 0, nullptr), 0);
  EXPECT_EQ(slot, 0);
  // The alias comes from the file name without folder and extension, in capitals, with the hyphen
  // turned into an underscore and cut to 8 characters: sales-2024 becomes SALES_2024 and then
  // SALES_20.
  EXPECT_STREQ(c->m_slots[0]->alias, "SALES_20");
  EXPECT_EQ(doc.m_masterTablePath, "C:\\DATA\\sales-2024.dbf");
  EXPECT_EQ(c->m_slots[0]->fieldCount, 2);

  // One case each for a failed open, a table without columns, an empty column name and a repeated
  // name. Names are compared without regard to case, so Name and NAME collide. In the last two
  // cases field records have already been made when the error is found, and they must be removed
  // again.
  struct Case {
    std::vector<std::string> columns;
    bool fail;
    const char* statement;
    int status;
  } cases[] = {
      {{"A"}, true, nullptr, 3091},
      {{}, false, nullptr, 3098},
      {{"A", ""}, false, "select", 3239},
      {{"Name", "CITY", "NAME"}, false, "select", 3240},
  };
  for (const Case& k : cases) {
    source.columns = k.columns;
    source.fail = k.fail;
    int s = -1;
    EXPECT_EQ(c->AttachTable("ORDERS", &s, true, k.statement, 0, false, 0, "ORD"), k.status);
    EXPECT_EQ(c->fieldCount(), 2);
    EXPECT_EQ(c->m_tableCount, 1);
    EXPECT_EQ(c->m_slots[1], nullptr);
  }
  // This text belongs to the last case above, so that case has to stay last. The name is spelled
  // as in its first occurrence.
  EXPECT_STREQ(c->GetEngineErrorText(3240), "Duplicate result table field name: 'Name'");
}

TEST_F(Slots, HundredSlotsAtMost) {
  // Slots are handed out in order from 0 to 99. After that NewTableSlot answers -1, and
  // AttachTable turns this into status 3121 without changing the count.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(c->NewTableSlot(), i);
  EXPECT_EQ(c->NewTableSlot(), -1);
  int slot = -1;
  EXPECT_EQ(c->AttachTable("X", &slot, true, nullptr, 0, false, 0, nullptr), 3121);
  EXPECT_EQ(c->m_tableCount, 100);
  for (TableSlot* t : c->m_slots) EXPECT_NE(t, nullptr);
}

TEST_F(Slots, BtrieveTableNameClauseBecomesTheQuotedName) {
  source.columns = {"ID"};
  source.btrieve = true;
  int slot = -1;
  // The folder is kept, while the file name and the clause give way to the table name between the
  // quotes that GetIdentifierQuote returns.
  ASSERT_EQ(c->AttachTable("C:\\DATA\\FILE.DDF (TABLENAME='CUSTOMER')", &slot, true, nullptr, 0, false, 0,
                           nullptr),
            0);
  EXPECT_EQ(source.openedPath, "C:\\DATA\\\"CUSTOMER\"");
  EXPECT_TRUE(c->m_slots[0]->slotFlags & kSlotTableNameClause);
}

TEST_F(Slots, AliasesAndIdentifiers) {
  // A name of digits only gives KESTABLE, and both kinds of slash end a folder. With owner names
  // the part before the dot is dropped and the case is kept; "Customer" is exactly the first 8
  // characters of the rest.
  struct Case {
    const char* path;
    bool ownerNames;
    const char* alias;
  } cases[] = {
      {"C:\\DATA\\sales-2024.dbf", false, "SALES_20"},
      {"C:\\DATA\\2024.dbf", false, "KESTABLE"},
      {"/srv/data/orders.dbf", false, "ORDERS"},
      {"dbo.Customer Orders", true, "Customer"},
  };
  for (const Case& k : cases) {
    source.ownerNames = k.ownerNames;
    std::string alias;
    c->MakeTableAlias(k.path, alias);
    EXPECT_EQ(alias, k.alias) << k.path;
  }
  setEdition(Edition::Xbase);
  std::string digits = "..123";
  // Dots and digits leave nothing a name could start with, so the whole string is replaced.
  CKesComposite::MakeIdentifier(digits);
  EXPECT_EQ(digits, "KESFILE");
  setEdition(Edition::Sql);
  // The only dot belongs to the folder, so the extension is appended. In the next path the dot is
  // in the file name and .DBF is replaced.
  std::string path = "C:\\DIR.X\\FILE";
  CKesComposite::ReplaceExtension(path, ".TXT");
  EXPECT_EQ(path, "C:\\DIR.X\\FILE.TXT");
  path = "C:\\DIR\\FILE.DBF";
  CKesComposite::ReplaceExtension(path, ".NDX");
  EXPECT_EQ(path, "C:\\DIR\\FILE.NDX");
  FieldRecord* f = field("WHEN", kKindDateTime);
  f->format2 = kFormat2DateTime;
  CKesComposite::DemoteDateTimeToDate(f);
  EXPECT_EQ(f->type(), kKindDate);
  EXPECT_EQ(f->format2, 0u);
}

TEST_F(Slots, RelationPairsFiveToANode) {
  ASSERT_EQ(c->NewTableSlot(), 0);
  ASSERT_EQ(c->NewTableSlot(), 1);
  // F0 to F5 go to slot 0 and F6 to F11 to slot 1, so the pairs below join field n to field n + 6.
  for (int i = 0; i < 12; ++i) column(("F" + std::to_string(i)).c_str(), kKindNumeric, 8, i < 6 ? 0 : 1);
  // The list alternates parent key and own key and ends with -1. Five pairs fit into the slot
  // itself; the sixth in the later list needs a node in morePairs.
  int32_t five[] = {0, 6, 1, 7, 2, 8, 3, 9, 4, 10, -1};
  ASSERT_EQ(c->SetRelationLinks(1, 1, kRelationSkip, five), 0);
  TableSlot& t = *c->m_slots[1];
  EXPECT_EQ(t.morePairs, nullptr);
  EXPECT_EQ(joinPairCount(t), 5);
  EXPECT_EQ(t.relationFlags, kRelationSkip | kRelationSet | kRelationHigher);
  EXPECT_EQ(t.joinLevel, 1);
  int32_t six[] = {0, 6, 1, 7, 2, 8, 3, 9, 4, 10, 5, 11, -1};
  ASSERT_EQ(c->SetRelationLinks(1, 2, 0, six), 0);
  ASSERT_NE(t.morePairs, nullptr);
  EXPECT_EQ(t.morePairs->next, nullptr);
  // The second call replaces the pairs instead of adding to them, which would give 11. The use
  // counts do add up: F0 was named in both calls and stands at 2, F5 only in the second.
  EXPECT_EQ(joinPairCount(t), 6);
  EXPECT_TRUE(c->FieldByIndex(0)->kind & kKindJoinKey);
  EXPECT_EQ(c->FieldByIndex(0)->joinKeyUses, 2);
  // Fields 5 and 11 form the sixth pair, so their marks show that the extra node is visited too
  // and that both sides of a pair become needed.
  c->MarkJoinKeyFields(true);
  EXPECT_TRUE(c->FieldByIndex(5)->kind & kKindNeeded);
  EXPECT_TRUE(c->FieldByIndex(11)->kind & kKindNeeded);
  EXPECT_FALSE(c->FieldByIndex(6)->kind & kKindJoinKey);

  // The second removal finds no pairs and must not count down again: F0 goes from 2 to 1 and stays
  // there.
  c->RemoveRelationLinks(1);
  c->RemoveRelationLinks(1);
  EXPECT_EQ(joinPairCount(t), 0);
  EXPECT_EQ(t.morePairs, nullptr);
  EXPECT_EQ(t.relationFlags, 0);
  EXPECT_EQ(c->FieldByIndex(5)->joinKeyUses, 0);
  // Keys still counted by the first relation keep their mark.
  EXPECT_EQ(c->FieldByIndex(0)->joinKeyUses, 1);
  EXPECT_FALSE(c->FieldByIndex(5)->kind & kKindJoinKey);
}

TEST_F(Slots, DeletingAFieldRenumbersEveryPosition) {
  ASSERT_EQ(c->NewTableSlot(), 0);
  ASSERT_EQ(c->NewTableSlot(), 1);
  for (int i = 0; i < 6; ++i) column(("F" + std::to_string(i)).c_str(), kKindNumeric, 8, 0);
  c->m_slots[0]->fieldCount = 6;
  // Two pairs, (3, 4) and (5, 3), put the field to be deleted once on the parent side and once on
  // the own side.
  int32_t pairs[] = {3, 4, 5, 3, -1};
  ASSERT_EQ(c->SetRelationLinks(1, 0, 0, pairs), 0);
  auto bound = [&](int field) {
    doc.m_pictures.push_back(std::make_unique<PictureItem>());
    doc.m_pictures.back()->fieldIndex = field;
  };
  bound(3);
  bound(5);
  c->m_criteria = kes::test::Criteria()
                      .clause(3, kCritEqual, [](kes::test::Criteria& k) { k.number(1); })
                      .op(kCritOr)
                      .clause(4, kCritEqual, [](kes::test::Criteria& k) { k.number(2); })
                      .end()
                      .bytes;
  // Must be set before DeleteField, so that the deletion reaches the references held outside the
  // field list.
  c->m_pfnFieldDeleted = &CKesComposite::RenumberFieldRefs;
  c->DeleteField(c->FieldByIndex(3));
  TableSlot& t = *c->m_slots[1];
  // In the pairs, only indexes above 3 move down: 4 becomes 3 and 5 becomes 4, while 3 itself
  // stays. The picture bound to field 3 gets -1 instead.
  EXPECT_EQ(t.joinPairs[0].parentKey, 3);
  EXPECT_EQ(t.joinPairs[0].ownKey, 3);
  EXPECT_EQ(t.joinPairs[1].parentKey, 4);
  EXPECT_EQ(t.joinPairs[1].ownKey, 3);
  EXPECT_EQ(doc.m_pictures[0]->fieldIndex, -1);
  EXPECT_EQ(doc.m_pictures[1]->fieldIndex, 4);
  EXPECT_EQ(c->m_slots[0]->fieldCount, 5);
  // The clause on field 4 now names 3 and the one on the deleted field names -1, so nothing refers
  // to 4 any longer.
  EXPECT_FALSE(c->criteria().CountCriteriaRefs(c->m_criteria.data(), c->m_criteria.size(), 4));
  EXPECT_TRUE(c->criteria().CountCriteriaRefs(c->m_criteria.data(), c->m_criteria.size(), 3));
  EXPECT_TRUE(c->criteria().CountCriteriaRefs(c->m_criteria.data(), c->m_criteria.size(), -1));
  EXPECT_TRUE(doc.m_criteriaChanged);
  c->m_pfnFieldDeleted = nullptr;
  std::vector<std::pair<int, int>> adjust = {{-1, -1}, {3, -1}, {2, 2}, {4, 3}};
  for (auto [before, after] : adjust) {
    int32_t v = before;
    CKesComposite::AdjustIndex(v, 3);
    EXPECT_EQ(v, after) << before;
  }
}

TEST_F(Slots, RelinkMovesEveryReference) {
  ASSERT_EQ(c->NewTableSlot(), 0);
  FieldRecord* old = column("CUST", kKindNumeric);
  FieldRecord* fresh = column("NEWCUST", kKindNumeric);
  FieldRecord* k = calc("K", "CUST + 1");
  // An arbitrary pattern on the old field, which has to turn up unchanged on the new one.
  c->FieldByIndex(0)->options = 0x1234;
  old->kind |= kKindNeeded;
  doc.m_sortFields[0] = 0;
  c->RelinkField(old, fresh);
  EXPECT_EQ(doc.m_sortFields[0], 1);
  EXPECT_EQ(c->FindCalcUsingField(1), k);
  EXPECT_EQ(fresh->options, 0x1234u);
  EXPECT_TRUE(fresh->kind & kKindNeeded);
  doc.m_sortFields[0] = -1;
}

TEST_F(Slots, TextFileTables) {
  std::string folder = kes::test::scratchDir("textfile");
  // Text without named blocks becomes one field called by the alias. A block's name has its blanks
  // turned into underscores, and the line break before the closing brace is not part of its text.
  // Text outside the braces makes the whole file fail and leaves no fields.
  struct Case {
    const char* text;
    int status;
    std::vector<std::string> names;
    std::vector<std::string> blocks;
  } cases[] = {
      {"Just a letter\r\nwith two lines", 0, {"LETTER"}, {"Just a letter\r\nwith two lines"}},
      {".Opening words\r\n{Dear \\NAME\\,\n}\r\n\n.Close\n{Yours\n}\r\n", 0, {"Opening_words", "Close"},
       {"Dear \\NAME\\,", "Yours"}},
      {".First\n{one}\nstray\n.Second\n{two}", 3169, {}, {}},
  };
  for (const Case& k : cases) {
    std::string path = folder + "/letter.txt";
    kes::test::writeFile(path, k.text);
    // New fields are added at the end of the list, so the old count is the index of the first of
    // them.
    int before = c->fieldCount();
    EXPECT_EQ(c->OpenTextFileTable(path, "LETTER"), k.status) << k.text;
    std::vector<std::string> names, blocks;
    std::string bytes = kes::test::readFile(path);
    for (FieldRecord* f = c->FieldByIndex(uint32_t(before)); f; f = f->nextInList) {
      names.push_back(f->name);
      EXPECT_EQ(f->tableSlot, kSlotResultTable);
      EXPECT_TRUE(f->isMemo());
      // A negative limit means that the text runs to the end of the file. Otherwise the limit is
      // the offset just after the last byte.
      size_t end = f->memoLimit < 0 ? bytes.size() : size_t(f->memoLimit);
      blocks.push_back(bytes.substr(size_t(f->memoStart), end - size_t(f->memoStart)));
    }
    EXPECT_EQ(names, k.names);
    EXPECT_EQ(blocks, k.blocks);
    EXPECT_EQ(c->textFileHasBlocks(), k.names.size() > 1);
    // The block's field inserts are marked needed.
    if (k.names.size() == 2) {
      FieldRecord* name = field("NAME", 0, 0);
      c->MarkAllTextBlockReferences();
      EXPECT_TRUE(name->kind & kKindNeeded);
    }
    for (FieldRecord* f = c->FieldByIndex(uint32_t(before)); f;) {
      // The successor is fetched first because the record is gone after DeleteField. Everything
      // from the old count on is removed, NAME included, so the next case starts from the same
      // list.
      FieldRecord* next = f->nextInList;
      c->DeleteField(f);
      f = next;
    }
    c->CloseTextFile();
  }
  EXPECT_EQ(c->OpenTextFileTable(folder + "/missing.txt", "X"), 3170);
}
