// Placing a field at the layout cursor: the field then a copy, the
// narrowing to the page, snapping and Alt, and what a view gets (repaint,
// caret, an Insert entry that Undo takes back).
#include <gtest/gtest.h>

#include "dialogs/fields/place_field.h"
#include "document/undo_list.h"
#include "tests/document/expr_doc_fixture.h"
#include "tests/document/layout_placing.h"

using namespace kes;

namespace {

struct PlacingViewLog : CKesDocView {
  int invalidated = 0, refreshed = 0, carets = 0;
  void OnUpdate(CKesDocView*, int) override {}
  void RefreshAllPanes() override { ++refreshed; }
  void InvalidateItem(const LayoutItem*) override { ++invalidated; }
  void UpdateCaret() override { ++carets; }
};

struct PlaceField : test::ExprFixture {
  LayoutUndoStack stacks;
  PlacingViewLog view;
  void SetUp() override {
    ExprFixture::SetUp();
    test::setScreenLayout(doc);
    test::setBandLines(doc, {kBandRecord, kBandRecord, kBandRecord});
    doc.m_rowUnit = uint16_t(doc.ColumnsToPixels(60));  // a page 60 columns wide
    doc.RecalcItemMetrics(0, 0, 0);
    doc.m_pUndoStack = &stacks;
  }
  void TearDown() override {
    doc.m_pUndoStack = nullptr;
    c->ClearReadingOrder();
    doc.DeleteAllFontObjects(true);
    doc.m_bReportLoaded = false;
    ExprFixture::TearDown();
  }
  FieldRecord* unplaced(const char* name, uint32_t kind, int width) {
    FieldRecord* f = field(name, kind);
    f->flags |= kFlagNewField;
    f->itemFlags |= kItemField;
    f->width = width;
    f->format = kind & kKindNumeric ? kFormatNumeric : kFormatCharacter;
    return f;
  }
  void cursorAt(int line, int x) {
    doc.m_cursor.line = line;
    doc.m_cursor.x = x;
    doc.m_cursor.y = doc.bandLine(line).baseline;
  }
  bool linked(const LayoutItem* item) {
    for (LayoutItem* i = c->readingHead(); i; i = i->nextInReading)
      if (i == item) return true;
    return false;
  }
};

TEST_F(PlaceField, TheFieldThenAnIndependentCopyEachUndoable) {
  FieldRecord* name = unplaced("NAME", 0, 10);
  cursorAt(1, doc.ColumnsToPixels(4));
  FieldRecord* first = PlaceFieldOnLayout(doc, &view, name, false);
  ASSERT_EQ(first, name);
  EXPECT_FALSE(name->flags & kFlagNewField);
  EXPECT_EQ(name->bandLine, 1);
  EXPECT_EQ(name->left, doc.ColumnsToPixels(4));
  EXPECT_TRUE(linked(name));
  EXPECT_EQ(doc.m_lastPlacedField, 0);
  EXPECT_EQ(doc.m_cursor.current, name);
  EXPECT_EQ(view.invalidated, 1);
  EXPECT_EQ(view.carets, 1);
  EXPECT_TRUE(doc.IsModified());
  ASSERT_EQ(stacks.undo.size(), 1u);
  EXPECT_EQ(stacks.undo[0].type, kUndoInsert);
  EXPECT_EQ(stacks.undo[0].count, 1);
  EXPECT_EQ(stacks.undo[0].firstItem(), name);

  cursorAt(2, doc.ColumnsToPixels(20));
  FieldRecord* second = PlaceFieldOnLayout(doc, &view, name, false);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, name);
  EXPECT_TRUE(linked(second));
  EXPECT_TRUE(linked(name));
  EXPECT_EQ(second->bandLine, 2);
  EXPECT_EQ(name->bandLine, 1);
  EXPECT_EQ(second->width, 10);
  ASSERT_EQ(stacks.undo.size(), 2u);
  EXPECT_TRUE(doc.UndoLastAction());
  EXPECT_TRUE(second->itemFlags & kItemDeleted);
  EXPECT_FALSE(name->itemFlags & kItemDeleted);
}

// Insert Field where a field stands places the new one right of it, a
// column clear (and right of the fields it meets there), never over it:
// both would print into each other. On a free spot it stands at the cursor.
TEST_F(PlaceField, AFieldPlacedWhereAnotherStandsGoesRightOfIt) {
  FieldRecord* name = unplaced("NAME", 0, 10);
  cursorAt(1, doc.ColumnsToPixels(4));
  ASSERT_EQ(PlaceFieldOnLayout(doc, &view, name, false), name);
  std::vector<const LayoutItem*> placed = {name};
  for (const int column : {6, 4}) {
    SCOPED_TRACE(column);
    FieldRecord* amount = unplaced("AMOUNT", kKindNumeric, 8);
    cursorAt(1, doc.ColumnsToPixels(column));
    const FieldRecord* f = PlaceFieldOnLayout(doc, &view, amount, false);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->bandLine, 1);
    EXPECT_EQ(f->left % doc.ColumnWidthPixels(), 0);
    for (const LayoutItem* other : placed) EXPECT_GT(f->left, other->right + doc.ColumnWidthPixels() - 1);
    placed.push_back(f);
  }
  FieldRecord* free = unplaced("FREE", 0, 4);
  cursorAt(2, doc.ColumnsToPixels(4));
  ASSERT_EQ(PlaceFieldOnLayout(doc, &view, free, false), free);
  EXPECT_EQ(free->left, doc.ColumnsToPixels(4));
}

TEST_F(PlaceField, NarrowsCharacterFieldsToThePageButNeverNumbers) {
  const int pageRight = int(doc.m_rowUnit);
  struct Case {
    uint32_t kind;
    int width, column;
    bool narrows;
  };
  const Case cases[] = {
      {0, 60, 50, true},          // a 60-character text near the edge
      {0, 60, 59, true},          // one column left: at least one character stays
      {kKindMemo, 30, 56, true},  // a memo too
      {0, 5, 10, false},          // fits: untouched
  };
  for (const Case& k : cases) {
    FieldRecord* f = unplaced("F", k.kind, k.width);
    f->options |= kOptSizedInches;
    cursorAt(0, doc.ColumnsToPixels(k.column));
    ASSERT_EQ(PlaceFieldOnLayout(doc, nullptr, f, false), f);
    EXPECT_GE(f->width, 1);
    if (!k.narrows) {
      EXPECT_EQ(f->width, k.width);
      EXPECT_TRUE(f->options & kOptSizedInches);
      continue;
    }
    EXPECT_LT(f->width, k.width) << k.width << " at " << k.column;
    EXPECT_TRUE(f->right <= pageRight || f->width == 1) << k.width << " at " << k.column;
    EXPECT_EQ(f->format, kFormatLongText);
    EXPECT_FALSE(f->options & kOptSizedInches);
  }
  // A number keeps its width (the page clamp moves it instead).
  FieldRecord* amount = unplaced("AMOUNT", kKindNumeric, 12);
  cursorAt(0, doc.ColumnsToPixels(58));
  PlaceFieldOnLayout(doc, nullptr, amount, false);
  EXPECT_EQ(amount->width, 12);
  // Without a view: linked, no undo step, nothing repainted.
  EXPECT_TRUE(linked(amount));
  EXPECT_TRUE(stacks.undo.empty());
  EXPECT_EQ(view.invalidated + view.refreshed + view.carets, 0);
}

TEST_F(PlaceField, SnapsToAColumnUnlessAltIsHeld) {
  const int x = doc.ColumnsToPixels(7) + 3;
  FieldRecord* snapped = unplaced("A", 0, 4);
  cursorAt(0, x);
  PlaceFieldOnLayout(doc, &view, snapped, false);
  EXPECT_EQ(snapped->left % doc.ColumnWidthPixels(), 0);
  EXPECT_NE(snapped->left, x);
  FieldRecord* exact = unplaced("B", 0, 4);
  cursorAt(1, x);
  PlaceFieldOnLayout(doc, &view, exact, true);
  EXPECT_EQ(exact->left, x);
}

}  // namespace
