/*
 * Checks the linked list that puts a report's texts, fields, boxes and charts in reading order.
 * The tests set positions on items, have the composite build the order, and compare the chain of
 * next links with the expected one. Back links and the tail are checked apart, since that walk
 * doesn't see them. The last test deletes marked fields, which must leave both the field list and
 * this order.
 */
#include <gtest/gtest.h>

#include "document/kes_doc.h"

using namespace kes;

namespace {
struct Reading : ::testing::Test {
  CKesDoc doc;
  CKesComposite* c = nullptr;
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body, so c is not used while still null.
    ASSERT_TRUE(doc.CreateReportObjects());
    c = doc.composite();
    doc.m_rowUnit = 1000;
  }
  std::vector<LayoutItem*> order() {
    std::vector<LayoutItem*> out;
    for (LayoutItem* it = c->readingHead(); it; it = it->nextInReading) out.push_back(it);
    return out;
  }
  TextItem* text(int top, int bottom, int left, int descent = 0) {
    TextItem* t = doc.NewTextItem(1);
    t->top = top;
    t->bottom = bottom;
    t->left = left;
    t->descent = descent;
    return t;
  }
};
}  // namespace

TEST_F(Reading, EmptyReport) {
  c->BuildReadingOrder(true);
  EXPECT_EQ(c->readingHead(), nullptr);
  EXPECT_EQ(c->readingTail(), nullptr);
}

TEST_F(Reading, KeyOrderAndTies) {
  TextItem* t1 = text(0, 20, 5, 2);
  TextItem* t2 = text(0, 20, 5, 2);
  TextItem* early = text(8, 0, 50, 2);  // bottom 0: ordered by top - descent
  FieldRecord* f = c->NewFieldRecord();
  f->bottom = 20;
  f->left = 5;
  f->descent = 2;
  auto box = std::make_unique<BoxItem>();
  box->itemFlags = kItemBox;
  box->top = 18;
  box->left = 5;
  // Taken before the move below, which leaves box null.
  BoxItem* b = box.get();
  doc.m_boxes.push_back(std::move(box));
  auto chart = std::make_unique<ChartEntry>();
  chart->itemFlags = kItemChart;
  chart->top = 0;
  chart->bottom = 18;
  chart->left = 5;
  chart->anchor = 1;  // ordered by its bottom
  ChartEntry* ch = chart.get();
  doc.m_charts.push_back(std::move(chart));
  // All but early share the key 18: 20 - 2 for the field and the texts, the top for the box, the
  // bottom for the chart. Left is 5 for each of them, so the kind of item decides, then creation
  // order for the two texts. early has 8 - 2 = 6 and leads despite its left of 50.
  c->BuildReadingOrder(true);
  EXPECT_EQ(order(), (std::vector<LayoutItem*>{early, f, t1, t2, ch, b}));
  EXPECT_EQ(c->readingTail(), b);
  EXPECT_EQ(t1->prevInReading, f);
  EXPECT_EQ(early->prevInReading, nullptr);
}

TEST_F(Reading, HiddenItemsAndBackLinks) {
  TextItem* a = text(0, 10, 0);
  TextItem* b = text(0, 20, 0);
  TextItem* cut = text(0, 15, 0);
  cut->itemFlags = kItemCut;
  FieldRecord* fresh = c->NewFieldRecord();
  fresh->flags = kFlagNewField;
  fresh->bottom = 5;
  c->BuildReadingOrder(false);
  EXPECT_EQ(order(), (std::vector<LayoutItem*>{a, b}));
  b->prevInReading = b;  // stale
  c->RelinkReadingOrderBack();
  EXPECT_EQ(b->prevInReading, a);
  // With the flags clear both items take part again, and the bottoms 5, 10, 15 and 20 give the
  // order.
  cut->itemFlags = 0;
  fresh->flags = 0;
  c->BuildReadingOrder(true);
  EXPECT_EQ(order(), (std::vector<LayoutItem*>{fresh, a, cut, b}));
  c->UnlinkReadingOrder(cut);
  EXPECT_EQ(order(), (std::vector<LayoutItem*>{fresh, a, b}));
  EXPECT_EQ(b->prevInReading, a);
  c->InsertReadingOrder(cut);
  EXPECT_EQ(order(), (std::vector<LayoutItem*>{fresh, a, cut, b}));
  c->UnlinkReadingOrder(b);
  EXPECT_EQ(c->readingTail(), cut);
}

// Every field deleted (as clearing the data model deletes them): each
// leaves the list and the reading order in one walk, however the two
// orders differ, the other items keep their order and links, and what
// refers to a field loses it as deleting the fields one by one leaves it.
TEST_F(Reading, DeletingEveryFieldTakesThemAtOnce) {
  const int n = 2000;
  std::vector<FieldRecord*> fields;
  for (int i = 0; i < n; ++i) {
    FieldRecord* f = c->NewFieldRecord();
    f->bottom = 20;
    f->left = n - i;  // the reading order reverses the list
    fields.push_back(f);
  }
  TextItem* first = text(0, 10, 0);
  TextItem* last = text(0, 30, 0);
  c->BuildReadingOrder(true);
  ASSERT_EQ(order().size(), size_t(n + 2));
  doc.m_page.fieldIndex = n - 1;
  doc.m_sortFields[0] = 7;
  c->m_rangeField1 = n / 2;
  c->m_pfnFieldDeleted = &CKesComposite::RenumberFieldRefs;
  for (FieldRecord* f : fields) f->kind |= kKindDeleteMark;
  const uint64_t before = c->fieldListSteps();
  c->DeleteMarkedFields();
  // The limit is 8000 steps for 2000 fields, so the work must stay linear. A search from the head
  // for each field could take about two million, as the two orders run opposite ways.
  EXPECT_LT(c->fieldListSteps() - before, uint64_t(4 * n));
  EXPECT_EQ(c->fieldCount(), 0);
  EXPECT_EQ(c->firstField(), nullptr);
  EXPECT_EQ(order(), (std::vector<LayoutItem*>{first, last}));
  EXPECT_EQ(last->prevInReading, first);
  EXPECT_EQ(c->readingTail(), last);
  EXPECT_EQ(doc.m_page.fieldIndex, -1);
  EXPECT_EQ(doc.m_sortFields[0], -1);
  EXPECT_EQ(c->m_rangeField1, -1);
}
