// The Xbase edition's relation texts: relations numbered as the scan
// tree reads them, then the lookups; the one-line form of the relations
// list and the long description, for each kind of link, match and
// no-match rule.
#include <gtest/gtest.h>

#include "tests/data/xbase/relation_fixture.h"

using namespace kes;
using namespace kes::test;

namespace {

// Adds two helpers to the relation fixture that ask the composite for a relation's text by its
// number and check for status 0 on the way. Tests can then compare the returned string directly,
// and a failed call is reported with the number that was asked for.
struct RelationTexts : Related {
  std::string listLine(int n) {
    std::string out;
    // The check has to be the non-fatal EXPECT form, because ASSERT returns without a value and
    // cannot be used in a function that returns a string.
    EXPECT_EQ(c->DescribeRelation(n, out), 0) << n;
    return out;
  }
  std::string description(int n) {
    std::string out;
    EXPECT_EQ(c->DescribeRelationText(n, out), 0) << n;
    return out;
  }
};

}  // namespace

TEST_F(RelationTexts, ScansThenLookupsInTheirOwnWords) {
  relateSample();
  // The scan group LINE, NOTE under the master, then the lookup CUST.
  EXPECT_EQ(c->GetFileInRelationOrder(1), x().fileSlot(line));
  EXPECT_EQ(c->GetFileInRelationOrder(2), x().fileSlot(note));
  EXPECT_EQ(c->GetFileInRelationOrder(3), x().fileSlot(cust));
  // Relation numbers start at 1 and the sample has three, so 0, the first number past the end and
  // a distant one all give null.
  for (int n : {0, 4, 100}) EXPECT_EQ(c->GetFileInRelationOrder(n), nullptr) << n;
  // The alias is found whatever its letter case, and the result is the relation's number.
  EXPECT_EQ(c->FindRelationByAlias("note"), 2);
  // ORD is the master: it has an alias but is not the related file of any relation, so the search
  // gives -1.
  EXPECT_EQ(c->FindRelationByAlias("ORD"), -1);
  std::string out = "stale";
  EXPECT_EQ(c->DescribeRelation(4, out), 1);
  EXPECT_EQ(c->DescribeRelationText(4, out), 1);

  // A scan with match length 0 prints "full", while a lookup with 0, as in relation 3, leaves that
  // part out. The tab is part of the expected text and follows the match part's comma.
  EXPECT_EQ(listLine(1), "scan(ord-->ORDNO, LINE : LINE, full,\tskip)");
  EXPECT_EQ(listLine(2), "scan(ord-->ORDNO, NOTE : NOTE, full,\tskip)");
  EXPECT_EQ(listLine(3), "lookup(ord-->CUSTNO, CUST : CUST, blank)");
  EXPECT_EQ(description(1),
            "For each ord record, use the ORDNO field to scan the matching LINE table records using the LINE index "
            "file. If no record is found,\tskip scan of LINE table. Scan NOTE after LINE. "
            "If no records are found in the scan group,\tcontinue the report. ");
  // Set only after the first description is checked, so relation 1 still reads "continue" and
  // relation 2 reads "terminate". Or-ing the flag in keeps the no-match rule held in the same
  // field.
  x().fileSlot(note)->relationFlags |= kRelTerminateEmpty;
  EXPECT_EQ(description(2),
            "For each ord record, use the ORDNO field to scan the matching NOTE table records using the NOTE index "
            "file. If no record is found,\tskip scan of NOTE table. Scan LINE before NOTE. "
            "If no records are found in the scan group,\tterminate the report. ");
  // CUST is a lookup, so its description ends after the no-match sentence even though two scans
  // hang on the same master.
  EXPECT_EQ(description(3),
            "For each ord record, use the CUSTNO field to look up the matching CUST table record using the CUST index "
            "file. If no record is found,\tuse one blank CUST table record. ");
}

// One lookup of CUST at a time, in each form; a lone scan has no scan
// group sentences.
TEST_F(RelationTexts, EachLinkMatchAndRule) {
  makeTables(kSampleOrders, kSampleCustomers, kSampleLines, kSampleNotes);
  // A single 0xFF byte given in place of an index path asks for a link by record number.
  const std::string recno(1, char(0xFF));
  struct Case {
    int slot;
    const char* link;
    bool recordNumber;
    // 0 is a lookup, 1 an approximate lookup and 2 a scan.
    int kind;
    // The full mask used as a rule is the one that reads "terminate".
    uint8_t rule;
    // 0 matches the whole field; 1 and 3 are partial matches that show the singular "1 char" and
    // the plural "3 chars".
    uint32_t matchLength;
    const char *line, *description;
  } const cases[] = {
      {cust, "CUSTNO", true, 0, kRelNoMatchSkip, 0, "lookup(ord-->CUSTNO, CUST : Recno, skip)",
       "For each ord record, use the CUSTNO field to look up the matching CUST table record using the record number "
       "link. If no record is found,\tskip the ord table record. "},
      {cust, "CUSTNO", false, 1, kRelNoMatchMask, 0, "approx(ord-->CUSTNO, CUST : CUST, terminate)",
       "For each ord record, use the CUSTNO field to look up the matching or next CUST table record using the CUST "
       "index file. If no record is found,\tterminate the report. "},
      {line, "ORDNO", false, 0, kRelNoMatchBlank, 1, "lookup(ord-->ORDNO, LINE : LINE, 1 char,\tblank)",
       "For each ord record, use 1 ORDNO character to look up the partially matching LINE table record using the "
       "LINE index file. If no record is found,\tuse one blank LINE table record. "},
      {line, "ORDNO", false, 2, kRelNoMatchSkip, 3, "scan(ord-->ORDNO, LINE : LINE, 3 chars,\tskip)",
       "For each ord record, use 3 ORDNO characters to scan the partially matching LINE table records using the "
       "LINE index file. If no record is found,\tskip the ord table record. "},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    const std::string& index = k.recordNumber ? recno : k.slot == cust ? custIndex : lineIndex;
    ASSERT_EQ(relate(k.slot, ord, k.link, index, k.kind, k.rule), 0);
    // The length is written straight into the slot because relate takes none; the texts are built
    // at each call, so they pick it up.
    x().fileSlot(k.slot)->matchLength = k.matchLength;
    EXPECT_EQ(listLine(1), k.line);
    EXPECT_EQ(description(1), k.description);
    // Without the removal the next case would not be the only relation, and both texts are read as
    // number 1.
    x().RemoveRelation(k.slot);
  }
  // A link field the report could not find is marked doubtful.
  ASSERT_EQ(relate(cust, ord, "CUSTNO", custIndex, 0, kRelNoMatchBlank), 0);
  // The mark goes on the link field in the master, not on the relation, and shows as a leading
  // question mark.
  c->FieldByIndex(uint32_t(position(ord, "CUSTNO")))->options |= kOptDoubtfulRelation;
  EXPECT_EQ(listLine(1), "? lookup(ord-->CUSTNO, CUST : CUST, blank)");
}

// A relation through a key index built for the link names the index
// without the key index's extension, as any index file.
TEST_F(RelationTexts, KeyIndexesAreNamedWithoutTheirExtension) {
  makeTables(kSampleOrders, kSampleCustomers, kSampleLines, kSampleNotes);
  ASSERT_EQ(relate(cust, ord, "CUSTNO", custIndex, 0, kRelNoMatchBlank), 0);
  XbaseFileSlot* s = x().fileSlot(cust);
  // The slot is put into the key index state by hand, with no such file written, since only the
  // naming is under test. Both the directory and the extension must drop out of "/CUST.kesx" to
  // leave CUST.
  s->keyIndexFlag = 1;
  s->keyExpression = "CUSTNO";
  s->indexName = dir + "/CUST.kesx";
  EXPECT_EQ(listLine(1), "lookup(ord-->CUSTNO, CUST : CUST, blank)");
  EXPECT_EQ(description(1),
            "For each ord record, use the CUSTNO field to look up the matching CUST table record using the CUST index "
            "file. If no record is found,\tuse one blank CUST table record. ");
}

// A tag of a compound index names the index by its tag.
TEST_F(RelationTexts, TagIndexesAreNamedByTheirTag) {
  makeTables(kSampleOrders, kSampleCustomers, kSampleLines, kSampleNotes);
  std::vector<ixw::KeyEntry> keys = {{ixw::textKey("A0001", 5), 1}, {ixw::textKey("A0003", 5), 2}};
  ixw::TagSpec tag;
  // The tag name has nine letters on purpose: the texts show its first eight, ORDERNUM.
  tag.name = "ORDERNUMB";
  tag.entries = keys;
  // Must agree with the width of 5 given to textKey for the entries above.
  tag.fox.keyLength = 5;
  tag.fox.expression = "ORDNO";
  const std::string cdx = write("line.cdx", ixw::cdxFile({tag}));
  // DefineRelation is called directly so that the tag can be named; it is given in full, and only
  // the texts shorten it.
  ASSERT_EQ(x().DefineRelation(line, position(ord, "ORDNO"), cdx, 2, kRelNoMatchBlank, 0, "ORDERNUMB"), 0);
  EXPECT_EQ(listLine(1), "scan(ord-->ORDNO, LINE : ORDERNUM, full,\tblank)");
  // The wording changes with the kind of index: "index tag" here, where a single index reads
  // "index file".
  EXPECT_EQ(description(1),
            "For each ord record, use the ORDNO field to scan the matching LINE table records using the ORDERNUM "
            "index tag. If no record is found,\tuse one blank LINE table record. ");
}
