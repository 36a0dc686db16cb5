// Item alignment, older style codes and the text-item list.
#include <gtest/gtest.h>

#include "model/field_record.h"
#include "output/item_alignment.h"
#include "output/text_items.h"

using namespace kes;

// The two alignment bits sit in bits 12-13 for numbers, 8-9 for dates and times and 4-5 for texts,
// memos and logicals: 1 is left, 2 centre, 3 right. A time with 0x1100 therefore reads the 1 in
// bits 8-9. Bit 0x40 marks a wrapped text, where 2 means justified and so gives left, not centre.
TEST(ItemAlignment, EachKindReadsItsOwnSlot) {
  struct Case {
    uint32_t kind;
    uint32_t format;
    int expected;
  } fields[] = {
      {kKindNumeric, 0x3000, kAlignRight},
      {kKindNumeric, 0x1020, kAlignLeft},   // bits 4-7 do not count for numbers
      {kKindNumeric, 0x0000, kAlignNone},
      {kKindDate, 0x0200, kAlignCentre},
      {kKindDateTime, 0x0300, kAlignRight},
      {kKindTime, 0x1100, kAlignLeft},
      {0, 0x0010, kAlignLeft},
      {0, 0x0020, kAlignCentre},
      {kKindMemo, 0x0030, kAlignRight},
      {kKindLogical, 0x0030, kAlignRight},
      // Word-wrapped: bits 8-11; justified counts as left.
      {0, 0x0340, kAlignRight},
      {0, 0x0240, kAlignLeft},
      {0, 0x0140, kAlignLeft},
  };
  for (const Case& c : fields) {
    FieldRecord f;
    f.itemFlags = kItemField;
    f.kind = c.kind;
    f.format = c.format;
    EXPECT_EQ(GetItemAttributeSlot(&f), c.expected) << std::hex << c.kind << " " << c.format;
  }
  TextItem t;
  t.textFlags = 0x30 | 0x05;
  EXPECT_EQ(GetItemAttributeSlot(&t), kAlignRight);
  BoxItem line;
  line.itemFlags = kItemLine;
  line.alignment = 0x20;
  EXPECT_EQ(GetItemAttributeSlot(&line), kAlignCentre);
  // For this OLE item the slot comes from the second argument: 0x1F gives 1, left, its low four
  // bits ignored.
  LayoutItem ole;
  ole.itemFlags = kItemOle;
  EXPECT_EQ(GetItemAttributeSlot(&ole, 0x1F), kAlignLeft);
}

TEST(ItemAlignment, OlderStyleCodes) {
  // Codes 2 to 5 are reordered, the others keep their value. Only the low three bits count, so 11
  // is read as 3 and gives 2.
  const int expected[8] = {0, 1, 4, 2, 5, 3, 6, 7};
  for (int code = 0; code < 16; ++code) EXPECT_EQ(ConvertStyleBits(code), expected[code & 7]) << code;
}

TEST(TextItemList, AppendDeleteAndFreeByTheReportContentFlag) {
  TextItemList list;
  TextItem* a = list.NewTextItem(5);
  TextItem* b = list.AppendTextItem();
  TextItem* c = list.NewTextItem(1);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(list.head(), a);
  EXPECT_EQ(a->nextInList, b);
  EXPECT_EQ(b->nextInList, c);
  EXPECT_EQ(list.count(), 3);
  EXPECT_GE(a->text.capacity(), 5u);

  // Taking out the middle item and then the head covers both kinds of relinking: a must point on
  // to c, then c must become the head.
  EXPECT_EQ(list.DeleteTextItem(b), 0);
  EXPECT_EQ(a->nextInList, c);
  EXPECT_EQ(list.DeleteTextItem(a), 0);
  EXPECT_EQ(list.head(), c);
  EXPECT_EQ(list.count(), 1);
  // An item not in the list: the fatal error's code, freed, count kept.
  EXPECT_EQ(list.DeleteTextItem(new TextItem), kFatalTextItemNotListed);
  EXPECT_EQ(list.count(), 1);

  // Only with the report-content flag; twice frees nothing the second time.
  EXPECT_FALSE(list.FreeAllTextItems());
  EXPECT_EQ(list.count(), 1);
  list.m_reportContent = 1;
  EXPECT_TRUE(list.FreeAllTextItems());
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.head(), nullptr);
  EXPECT_FALSE(list.FreeAllTextItems());
}
