// Descriptions of totals, type names, text items and band-line names.
#include <gtest/gtest.h>

#include <cstring>

#include "document/kes_doc.h"
#include "model/table_slot.h"
#include "resources/strings.h"
#include "platform/edition.h"
#include "tests/app/edition_scope.h"
#include "tests/support/testsupport.h"

using namespace kes;
using kes::test::EditionScope;

namespace {

// A document with its report objects made, and builders that put tables, fields and totals on its
// composite. The pointer c is taken after CreateReportObjects has run, and the builders need it.
struct Texts {
  CKesDoc doc;
  CKesComposite* c = nullptr;
  Texts() {
    EXPECT_TRUE(doc.CreateReportObjects());
    c = doc.composite();
  }
  // Returns the slot number, which a caller passes to field() to tie a column to this table.
  int table(const char* alias) {
    int slot = c->NewTableSlot();
    std::strcpy(c->tableSlot(slot)->alias, alias);
    return slot;
  }
  FieldRecord* field(const char* name, uint32_t kind = 0, int slot = kSlotReportLevel) {
    FieldRecord* f = c->NewFieldRecord();
    f->name = name;
    f->kind = kind;
    f->tableSlot = uint8_t(slot);
    return f;
  }
  // Makes a total by hand. The base is linked by its index in the composite, not by pointer, so it
  // must have been added there first. The reset and eval levels give the second and third parts of
  // the description.
  FieldRecord* total(const char* name, const FieldRecord* base, uint8_t type, uint8_t reset, uint8_t eval) {
    FieldRecord* t = field(name, kKindNumeric | kKindNotColumn);
    t->flags |= kFlagTotal;
    t->linkedField = c->IndexOfField(base);
    t->totalType = type;
    t->resetLevel = reset;
    t->accumulation = eval;
    return t;
  }
};

}  // namespace

// A description names the operation, then the base field, the reset level, the evaluation level,
// Running or Pre-processed, and Conditional when the total has a condition.
TEST(DescribeTexts, TotalDescriptions) {
  for (Edition e : {Edition::Sql, Edition::Xbase}) {
    EditionScope scope(e);
    const std::string dot = e == Edition::Xbase ? "->" : ".";
    Texts t;
    int orders = t.table("ORDERS");
    // No field uses this table, but a second one is needed for names to be qualified;
    // OneTableQualifiesNothing shows the result with ORDERS alone.
    t.table("CUSTOMER");
    FieldRecord* amount = t.field("AMOUNT", kKindNumeric, orders);
    FieldRecord* net = t.field("NET", kKindNumeric | kKindCalculated);
    FieldRecord* custno = t.field("CUSTNO", 0, orders);
    FieldRecord* bucket = t.field("BUCKET", kKindCalculated);
    // Levels index the groups from 0: in the sum below, reset level 0 reads as CUSTNO and level 2
    // as BUCKET(). Group 1 is given no field, so level 1 reads as its number plus one, Group 2.
    t.doc.m_groups[0].field = t.c->IndexOfField(custno);
    t.doc.m_groups[2].field = t.c->IndexOfField(bucket);

    FieldRecord* count = t.total("N", amount, kTotalCount, kLevelPage, kLevelEveryRecord);
    count->conditionText = "AMOUNT > 0";
    FieldRecord* sum = t.total("S", net, kTotalSum, 0, 2);
    sum->flags |= kFlagPreprocessed;
    // The grand level reads as Report when it is the evaluation level, as here, but as Grand when
    // it is the reset level, as in the next total.
    FieldRecord* avg = t.total("A", amount, kTotalAverage, 1, kLevelGrand);
    FieldRecord* automatic = t.total("V", amount, kTotalVariance, kLevelGrand, kLevelAutomatic);
    FieldRecord* copy = t.c->CreateDuplicateField(count);
    FieldRecord* orphan = t.total("X", amount, kTotalMaximum, kLevelGrand, kLevelPage);
    // A total whose link leads to no field has an empty description.
    orphan->linkedField = -1;

    struct Case {
      const FieldRecord* field;
      bool qualify;
      std::string expected;
    } cases[] = {
        {count, true, "Count(ORDERS" + dot + "AMOUNT, Page, Every, Running, Conditional)"},
        {count, false, "Count(AMOUNT, Page, Every, Running, Conditional)"},
        {copy, true, "Count(ORDERS" + dot + "AMOUNT, Page, Every, Running, Conditional)"},
        {sum, true, "Sum(NET(), ORDERS" + dot + "CUSTNO, BUCKET(), Pre-processed)"},
        {avg, false, "Average(AMOUNT, Group 2, Report, Running)"},
        {automatic, false, "Variance(AMOUNT, Grand, Automatic, Running)"},
        {orphan, true, ""},
    };
    for (const Case& k : cases) EXPECT_EQ(t.doc.DescribeField(k.field, k.qualify), k.expected) << k.expected;
  }
}

TEST(DescribeTexts, OneTableQualifiesNothing) {
  Texts t;
  int orders = t.table("ORDERS");
  FieldRecord* amount = t.field("AMOUNT", kKindNumeric, orders);
  FieldRecord* n = t.total("N", amount, kTotalMinimum, kLevelGrand, kLevelPage);
  EXPECT_EQ(t.doc.DescribeField(n, true), "Minimum(AMOUNT, Grand, Page, Running)");
  EXPECT_EQ(t.doc.QualifiedFieldLabel(*amount), "AMOUNT");
}

// The calculated bit does not change the type name: alone it reads Character, as kind 0 does, and
// with the numeric bit Numeric. The id found from the type alone must match the one found from the
// field.
TEST(DescribeTexts, TypeNames) {
  struct Case {
    uint32_t kind;
    const char* name;
  } cases[] = {
      {0, "Character"},           {kKindNumeric, "Numeric"},     {kKindLogical, "Logical"},
      {kKindDate, "Date"},        {kKindMemo, "Memo"},           {kKindDateTime, "DateTime"},
      {kKindTime, "Time"},        {kKindCalculated, "Character"}, {kKindNumeric | kKindCalculated, "Numeric"},
  };
  for (const Case& k : cases) {
    FieldRecord f;
    f.kind = k.kind;
    EXPECT_EQ(resourceString(CKesDoc::GetTypeNameId(f)), k.name) << k.kind;
    EXPECT_EQ(CKesDoc::TypeNameIdOf(f.type()), CKesDoc::GetTypeNameId(f));
  }
}

// Group headers are kinds 20 to 27 and footers 70 to 77, one for each of eight groups; the kinds
// tried just outside give an empty name. Kind 71 is 71 - 70 = 1, the second group, whose field
// makes it 2GF-CUSTNO. A group without a field gets the longer form, such as 3-GrpFoot.
TEST(DescribeTexts, BandLineNames) {
  Texts t;
  FieldRecord* custno = t.field("CUSTNO");
  t.doc.m_groups[1].field = t.c->IndexOfField(custno);
  // The group counts as having a field, so kind 24 takes the form 5GH- with nothing after the
  // dash.
  t.doc.m_groups[4].field = 77;  // no such field
  struct Case {
    int kind;
    const char* name;
  } cases[] = {
      {kBandTitle, "Title"},      {kBandPageHeader, "Page Header"}, {kBandRecord, "Record"},
      {kBandSummary, "Summary"},  {kBandPageFooter, "Page Footer"}, {255, ""},
      {72, "3-GrpFoot"},          {20, "1-GrpHead"},                {21, "2GH-CUSTNO"},
      {71, "2GF-CUSTNO"},         {24, "5GH-"},                     {27, "8-GrpHead"},
      {28, ""},                   {69, ""},                         {78, ""},
      {0, ""},
  };
  for (const Case& k : cases) EXPECT_EQ(t.doc.GetBandLineName(k.kind), k.name) << k.kind;
}

// Tabs go, and so does a carriage return directly followed by a line feed; either one alone, or
// the pair in reverse order, stays. In the fourth case only the second return and its line feed
// are removed from between A and B.
TEST(DescribeTexts, StripTabsAndLineBreaks) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"A\tB", "AB"},
      {"A\r\nB", "AB"},
      {"A\rB\nC", "A\rB\nC"},
      {"A\r\r\nB\n\r", "A\rB\n\r"},
      {"\r", "\r"},
      {"", ""},
  };
  for (const Case& k : cases) EXPECT_EQ(CKesDoc::StripTabsAndLineBreaks(k.in), k.out) << k.in;
}

// Which character code turns into a space depends on the item's typeface, an index into the font
// table: 250 with the Courier-LD entry, 183 with the Arial one. The other code is kept as it is.
TEST(DescribeTexts, TextItemFillCharacters) {
  Texts t;
  const size_t arial = t.doc.output().m_FontTable.append({"Arial", 400, 700, 400, 0});
  const size_t lineDraw = t.doc.output().m_FontTable.append({"Courier-LD", 400, 700, 400, 2});
  const std::string stored = std::string("A") + char(250) + "B" + char(183) + "C";
  TextItem item;
  item.text = stored;
  item.length = uint8_t(stored.size());
  item.typeface = int32_t(lineDraw);
  EXPECT_EQ(t.doc.GetTextItemText(item), std::string("A B") + char(183) + "C");
  item.typeface = int32_t(arial);
  EXPECT_EQ(t.doc.GetTextItemText(item), std::string("A") + char(250) + "B C");
  // The stored length bounds the text.
  item.length = 2;
  EXPECT_EQ(t.doc.GetTextItemText(item), std::string("A") + char(250));
  // The result stays one character short of kTextItemTextSize, even with 300 characters stored and
  // the length at 255, the largest value its byte holds.
  item.text.assign(300, 'x');
  item.length = 255;
  EXPECT_EQ(t.doc.GetTextItemText(item).size(), CKesDoc::kTextItemTextSize - 1);
}
