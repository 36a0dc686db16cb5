// A report built in memory: fields of every kind on band lines of every
// kind with text and graphics beside them; a deletion keeps every
// position that refers to a field right.
#include <gtest/gtest.h>

#include "document/kes_doc.h"

using namespace kes;

TEST(ReportInMemory, EveryKindOfFieldLineAndItem) {
  CKesDoc doc;
  ASSERT_TRUE(doc.CreateReportObjects());
  CKesComposite& c = *doc.composite();
  c.m_pfnFieldDeleted = &CKesComposite::RenumberFieldRefs;
  doc.m_rowUnit = 1000;

  const uint8_t kinds[] = {5, 10, 20, 21, 60, 71, 70, 110, 120};
  for (int i = 0; i < int(std::size(kinds)); ++i) doc.bandLine(i).kind = kinds[i];
  EXPECT_EQ(doc.RecountBandLines(), 8);

  auto field = [&](const char* name, uint32_t kind, int line, int left) {
    FieldRecord* f = c.NewFieldRecord();
    f->name = name;
    f->kind = kind;
    f->bandLine = uint8_t(line);
    f->top = line * 20;
    f->bottom = line * 20 + 16;
    f->left = left;
    return f;
  };
  field("REGION", 0, 2, 0);                                                         // 0 data
  field("AMOUNT", kKindNumeric, 4, 10);                                            // 1 data
  FieldRecord* shipped = field("SHIPPED", kKindDate, 4, 20);                       // 2 data
  FieldRecord* net = field("NET", kKindNumeric | kKindCalculated | kKindNotColumn, 4, 30);  // 3 calc
  net->expressionText = "AMOUNT * 0.9";
  FieldRecord* total = field("SUMNET", kKindNumeric | kKindNotColumn, 7, 30);       // 4 total
  total->flags = kFlagTotal;
  total->linkedField = 3;
  FieldRecord* param = field("CUTOFF", kKindDate | kKindCalculated | kKindNotColumn, 1, 0);  // 5 parameter
  param->options2 = kOpt2Parameter;
  field("BIG", kKindLogical | kKindCalculated | kKindNotColumn, 4, 40);   // 6 condition
  FieldRecord* dup = c.CreateDuplicateField(net);                                   // 7 duplicate
  dup->bandLine = 8;
  dup->bottom = 8 * 20 + 16;
  doc.bandLine(4).conditionField = 6;
  doc.m_groups[0].field = 0;
  doc.m_sortFields[0] = 0;
  doc.m_sortFields[1] = 2;

  TextItem* title = doc.NewTextItem(6);
  title->text = "Orders";
  title->bottom = 16;
  auto box = std::make_unique<BoxItem>();
  box->itemFlags = kItemBox;
  box->bandLine = 4;
  box->top = 80;
  doc.m_boxes.push_back(std::move(box));
  c.BuildReadingOrder(true);
  int linked = 0;
  for (LayoutItem* it = c.readingHead(); it; it = it->nextInReading) ++linked;
  EXPECT_EQ(linked, 10);
  EXPECT_EQ(c.readingHead(), title);

  // The shipped date goes: every position above it moves down one.
  c.DeleteField(shipped);
  EXPECT_EQ(c.fieldCount(), 7);
  EXPECT_EQ(c.IndexOfField(net), 2);
  EXPECT_EQ(total->linkedField, 2);
  EXPECT_EQ(dup->linkedField, 2);
  EXPECT_EQ(doc.bandLine(4).conditionField, 5);
  EXPECT_EQ(doc.m_groups[0].field, 0);
  EXPECT_EQ(doc.m_sortFields[0], 0);
  EXPECT_EQ(doc.m_sortFields[1], -1);  // the sort on the deleted field is gone
  c.RefreshDuplicateNames();
  EXPECT_EQ(dup->name, "NET");
  linked = 0;
  for (LayoutItem* it = c.readingHead(); it; it = it->nextInReading) ++linked;
  EXPECT_EQ(linked, 9);
}
