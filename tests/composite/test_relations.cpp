/*
 * Exercises the joins between a report's tables: numbering the relations, describing them in
 * words, and replacing the master table under existing calculations. The fixture hands the engine
 * a set of named tables as its data access, and tests that open tables fill it first. Slots come
 * either from the fixture's slot(), which keeps ownership, or from the engine, and TearDown has to
 * tell the two apart. A master change runs as Begin, Change, then Finish, with Restore before
 * Finish when the change failed.
 */
#include <gtest/gtest.h>

#include "tests/document/expr_doc_fixture.h"
#include "tests/document/outside_programs.h"

using namespace kes;
using kes::test::EngineFixture;
using kes::test::NamedTables;

namespace {

struct Relations : EngineFixture {
  NamedTables data;
  void SetUp() override {
    EngineFixture::SetUp();
    data.c = c;
    c->SetDataAccess(&data);
  }
  void TearDown() override {
    // The value pointers are cleared before any slot is freed, so nothing later in the teardown
    // can follow one.
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList) f->value = f->previousValue = nullptr;
    c->SetDataAccess(nullptr);
    // Slots the engine made go; the fixture's own are its to free.
    for (int s = 0; s < 100; ++s) {
      bool own = false;
      for (auto& mine : slots) own = own || mine.get() == c->m_slots[size_t(s)];
      if (!own) c->FreeTableSlot(s);
    }
    EngineFixture::TearDown();
  }
  // Stores field numbers, parent first, not pointers, so a pair is only good while the field list
  // keeps its numbering.
  void pair(TableSlot* t, int n, FieldRecord* parent, FieldRecord* own) {
    t->joinPairs[size_t(n)] = {c->IndexOfField(parent), c->IndexOfField(own)};
  }
};

}  // namespace

TEST_F(Relations, OrderPositionsAndAliases) {
  slot(0, "ORD");
  slot(5, "CUS")->joinLevel = 0;
  slot(2, "ITM")->joinLevel = 1;
  // Relations are numbered from 1 in join-level order, not by slot: slot 5 has level 0 and comes
  // first. Slot 0 holds the master table, which is no relation, so its alias is not found below.
  EXPECT_EQ(c->GetRelation(1), c->m_slots[5]);
  EXPECT_EQ(c->GetRelation(2), c->m_slots[2]);
  EXPECT_EQ(c->GetRelation(3), nullptr);
  EXPECT_EQ(c->GetRelation(0), nullptr);
  EXPECT_EQ(c->GetRelation(100), nullptr);
  EXPECT_EQ(c->FindRelationByAlias("itm"), 2);
  EXPECT_EQ(c->FindRelationByAlias("ORD"), -1);
  std::string text;
  EXPECT_EQ(c->DescribeRelation(3, text), 1);
  EXPECT_EQ(c->DescribeRelationSentence(3, text), 1);
  EXPECT_EQ(CKesComposite::UpperFileName("c:\\data\\orders.dbf"), "ORDERS.DBF");
  EXPECT_EQ(CKesComposite::UpperFileName("/data/Orders.db"), "ORDERS.DB");
  EXPECT_EQ(CKesComposite::UpperFileName(""), "");
  std::string head = "x";
  FieldRecord longName;
  longName.name = "ABCDEFGHIJKLM";
  CKesComposite::AppendNameHead(head, &longName);
  EXPECT_EQ(head, "xABCDEFGHIJ");
}

TEST_F(Relations, OneLineAndSentenceTexts) {
  slot(0, "ORD");
  TableSlot* cus = slot(1, "CUS");
  FieldRecord* custNo = field("CUSTNO", kKindNumeric, 0);
  FieldRecord* region = field("REGION", 0, 0);
  FieldRecord* id = field("ID", kKindNumeric, 1);
  FieldRecord* area = field("AREA", 0, 1);

  struct Case {
    uint8_t flags;
    int pairs;
    const char *line, *sentence;
  } cases[] = {
      {0x00, 0, "join(ORD,CUS)", "For each ORD record, use every CUS record.  "},
      {0x30, 1, "join(ORD.CUSTNO, CUS.ID, related-blank)",
       "For each ORD record, use the CUSTNO field to look up the matching CUS table record using its "
       "ID field. For each ORD record without a matching CUS record, use one blank CUS record.  "},
      {0x44, 2, "approxhi(ORD.CUSTNO..., CUS.ID..., skip)",
       "For each ORD record, use the CUSTNO field and others to look up the matching or next CUS table "
       "record using its If no CUS record is found,\tskip the ORD table record. "},
      {0x62, 1, "approxlo(ORD.CUSTNO, CUS.ID, initial-blank)",
       "For each ORD record, use the CUSTNO field to look up the matching CUS table record using its "
       "For each CUS record without a matching ORD record, use one blank ORD record.  "},
  };
  for (const Case& k : cases) {
    // The third case sets two pairs and the fourth only one. Without the reset the AREA pair would
    // remain, and the fourth line would show the "..." of several keys.
    cus->joinPairs = {};
    cus->relationFlags = k.flags;
    if (k.pairs >= 1) pair(cus, 0, custNo, id);
    if (k.pairs >= 2) pair(cus, 1, region, area);
    std::string line, sentence;
    EXPECT_EQ(c->DescribeRelation(1, line), 0);
    EXPECT_EQ(line, k.line);
    EXPECT_EQ(c->DescribeRelationSentence(1, sentence), 0);
    EXPECT_EQ(sentence, k.sentence);
  }
  // A key that the reader could not find makes the relation doubtful.
  id->options |= kOptDoubtfulRelation;
  std::string line;
  c->DescribeRelation(1, line);
  EXPECT_EQ(line.rfind("? approxlo(", 0), 0u) << line;
}

TEST_F(Relations, MasterChangeKeepsMatchingColumnsAndRemovesTheRest) {
  data.tables["ORDERS"] = {{"AMOUNT", kKindNumeric}, {"NOTE", 0}};
  data.tables["SALES"] = {{"amount", kKindNumeric}, {"CITY", 0}};
  int s = c->NewTableSlot();
  ASSERT_EQ(s, 0);
  ASSERT_EQ(c->AttachTable("ORDERS", &s, false, nullptr, 0, false, 0, nullptr), 0);
  FieldRecord* doubled = calc("DOUBLED", "AMOUNT * 2");
  FieldRecord* noted = calc("NOTED", "NOTE + \"!\"");
  FieldRecord* onNoted = calc("ONNOTED", "NOTED + \"?\"");
  (void)noted, (void)onNoted;
  // The sort refers to DOUBLED by number, which is 2 here, after the columns AMOUNT and NOTE. The
  // hook below keeps such numbers right when fields go.
  doc.m_sortFields[0] = c->IndexOfField(doubled);
  c->m_pfnFieldDeleted = &CKesComposite::RenumberFieldRefs;

  // The same table again changes nothing.
  ASSERT_EQ(c->BeginMasterChange(), 0);
  EXPECT_EQ(c->ChangeMasterTable(0, "orders"), 0);
  int result = -1;
  EXPECT_EQ(c->FinishMasterChange(true, &result), 0);
  EXPECT_EQ(c->fieldCount(), 5);

  // A table that cannot be opened leaves the old one and its fields.
  ASSERT_EQ(c->BeginMasterChange(), 0);
  EXPECT_NE(c->ChangeMasterTable(0, "MISSING"), 0);
  EXPECT_STREQ(c->m_slots[0]->path, "ORDERS");
  EXPECT_EQ(c->FieldByIndex(0)->tableSlot, 0);
  // A failed change still has to be closed: Restore, then Finish with false, which leaves all five
  // fields.
  c->RestoreMasterTable();
  EXPECT_EQ(c->FinishMasterChange(false, &result), 0);
  EXPECT_EQ(c->fieldCount(), 5);

  ASSERT_EQ(c->BeginMasterChange(), 0);
  ASSERT_EQ(c->ChangeMasterTable(0, "SALES"), 0);
  ASSERT_EQ(c->FinishMasterChange(true, &result), 0);
  std::vector<std::string> names;
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList) names.push_back(f->name);
  // AMOUNT matches amount whatever the case, so DOUBLED stays. NOTE has no match in SALES and
  // goes, taking NOTED and then ONNOTED, which reads NOTED. DOUBLED is now field 0, which the sort
  // field must follow.
  EXPECT_EQ(names, (std::vector<std::string>{"DOUBLED", "amount", "CITY"}));
  EXPECT_FALSE(doubled->code.empty());
  EXPECT_EQ(c->FindCalcUsingField(c->IndexOfField(c->FieldByIndex(1))), doubled);
  EXPECT_EQ(doc.m_sortFields[0], 0);
  // Each of the three Begin calls had its Finish, so no hold may be left over.
  EXPECT_EQ(c->m_recompileHold, 0);
}
