// The layout grid's snapping, the horizontal measure, clamping and
// fitting items to their text, and the band items in reading order.
#include <gtest/gtest.h>

#include <cstring>

#include "document/kes_doc.h"
#include "output/item_alignment.h"
#include "tests/document/expr_doc_fixture.h"
#include "tests/document/layout_placing.h"

using namespace kes;

namespace {

struct LayoutGeometry : test::ExprFixture {
  void SetUp() override {
    ExprFixture::SetUp();
    doc.m_pixelsPerInchX = 96;
    doc.m_nPitch = 10;
    doc.m_nLinesPerInch = 10;
    doc.m_snapTo = 1;
    doc.m_rowUnit = uint16_t(doc.ColumnsToPixels(kLayoutColumns));
    test::setBandLines(doc, {kBandRecord, kBandRecord, kBandSummary});
  }
  void TearDown() override {
    c->ClearReadingOrder();
    doc.m_textItems.m_reportContent = 1;
    doc.FreeAllTextItems();
    doc.m_cursor = {};
    ExprFixture::TearDown();
  }
};

TEST_F(LayoutGeometry, SnapXToColumnByModeScrollSnapAndAlt) {
  ASSERT_EQ(doc.ColumnWidthPixels(), 10);
  struct Case {
    int snap, scroll, x, mode;
    bool alt;
    int expected;
  } cases[] = {
      {1, 0, 15, 0, false, 10},  // a tie goes down
      {1, 0, 16, 0, false, 20},
      {1, 0, 19, 1, false, 10},
      {1, 0, 20, 3, false, 30},  // up even on a boundary
      {1, 0, 20, 1, false, 20},
      {1, 5, 10, 0, false, 5},   // document x 15, back to client
      {1, 5, 11, 0, false, 15},
      {1, 0, 17, 0, true, 17},   // Alt held
      {0, 0, 17, 3, false, 17},  // snapping off
  };
  for (const Case& k : cases) {
    doc.m_snapTo = uint8_t(k.snap);
    doc.m_cursor.scrollX = k.scroll;
    EXPECT_EQ(doc.SnapXToColumn(k.x, k.mode, k.alt), k.expected) << k.x << " mode " << k.mode;
  }
}

TEST_F(LayoutGeometry, SnapYToRowInsideFreeformAndAutomaticLines) {
  ASSERT_EQ(doc.LineHeightPixels(), 10);
  BandLine& freeform = doc.bandLine(0);
  freeform.heightMode = 1;
  freeform.pixelHeight = 30;
  freeform.bottom = 99;  // rows start at 70
  BandLine& automatic = doc.bandLine(1);
  automatic.heightMode = 0;
  automatic.pixelHeight = 20;
  automatic.bottom = 119;
  struct Case {
    int line, scroll, y, mode;
    bool alt;
    int expected;
  } cases[] = {
      {0, 0, 70, 0, false, 70}, {0, 0, 75, 0, false, 70},  // a tie goes to the smaller y
      {0, 0, 76, 0, false, 79}, {0, 0, 85, 0, false, 79},
      {0, 0, 86, 0, false, 89}, {0, 0, 85, 2, false, 79},
      {0, 0, 85, 4, false, 89}, {0, 0, 72, 2, false, 70},
      {0, 0, 50, 0, false, 70},  // above the line counts as its first row
      {0, 20, 56, 0, false, 59}, // scrolled: rows start at client 50
      {0, 0, 85, 4, true, 85},   // Alt held
      {1, 0, 105, 2, false, 100}, {1, 0, 105, 0, false, 119}, {1, 10, 105, 4, false, 109},
  };
  for (const Case& k : cases) {
    doc.m_cursor.scrollY = k.scroll;
    EXPECT_EQ(doc.SnapYToRow(k.line, k.y, k.mode, k.alt), k.expected) << "line " << k.line << " y " << k.y
                                                                       << " mode " << k.mode;
  }
  doc.m_snapTo = 0;
  EXPECT_EQ(doc.SnapYToRow(0, 85, 4, false), 85);
  // A line index out of the table does not read past it.
  doc.m_snapTo = 1;
  EXPECT_NO_FATAL_FAILURE(doc.SnapYToRow(9999, 5, 0, false));
  EXPECT_NO_FATAL_FAILURE(doc.SnapYToRow(-3, 5, 0, false));
}

TEST_F(LayoutGeometry, HorizontalMeasureCountsTheTruePixelsBehindWidenedColumns) {
  struct Case {
    int pitch, measure, pixels, expected;
  } cases[] = {
      {10, 1, 96, 96},    // 10-pixel columns: 96 layout pixels are 93 true ones
      {10, 1, 100, 100},
      {15, 1, 105, 100},  // 7-pixel columns, 105 pixels to the layout inch
      {15, 1, 106, 101},
      {10, 0, 100, 254},  // an inch in tenths of a millimetre
  };
  for (const Case& k : cases) {
    doc.m_nPitch = k.pitch;
    doc.m_page.measureMode = uint8_t(k.measure);
    EXPECT_EQ(doc.PixelsToMeasureX(k.pixels), k.expected) << k.pitch << " " << k.pixels;
  }
  EXPECT_EQ(doc.HundredthsToPixelsX(100), 96);
  EXPECT_EQ(doc.HundredthsToPixelsX(50), 48);
}

TEST_F(LayoutGeometry, ClampItemXShiftsNeverShrinks) {
  ASSERT_EQ(doc.m_rowUnit, 2540);
  LayoutItem item;
  item.left = 2500, item.right = 2600;
  doc.ClampItemX(&item, 100);
  EXPECT_EQ(item.left, 2440);
  EXPECT_EQ(item.right, 2540);
  item.left = 100, item.right = 2800;  // wider than the layout: left stops at 0
  doc.ClampItemX(&item, 2700);
  EXPECT_EQ(item.left, 0);
  EXPECT_EQ(item.right, 2700);
  item.left = -30, item.right = 70;
  doc.ClampItemX(&item, 100);
  EXPECT_EQ(item.left, 0);
  EXPECT_EQ(item.right, 100);
}

TEST_F(LayoutGeometry, FitItemToTextKeepsTheBottomAndTheAnchor) {
  doc.CreateDefaultFonts();
  struct Case {
    uint8_t align;
    int left, right;
  } cases[] = {{0x10, 100, 400}, {0x20, 100, 400}, {0x30, 100, 400}};
  for (const Case& k : cases) {
    TextItem* t = doc.CreateTextItem("Fitted", 0, 0, 6, 0, k.align, false);
    t->font = 0;  // the default font
    t->left = k.left, t->right = k.right, t->bottom = 60, t->top = 0;
    const CKesDoc::ItemExtent e = doc.MeasureItem(t, 0);
    ASSERT_GT(e.width, 10);
    const int top = doc.FitItemToText(t);
    EXPECT_EQ(t->bottom, 60);
    EXPECT_EQ(top, 60 - e.height);
    EXPECT_EQ(t->top, top);
    EXPECT_EQ(t->right - t->left, e.width);
    EXPECT_EQ(t->descent, e.descent);
    EXPECT_EQ(t->length, 6);
    const int slot = GetItemAttributeSlot(t);
    if (slot == 0) EXPECT_EQ(t->left, 100);
    if (slot == 1) EXPECT_EQ(t->left, 250 - e.width / 2);
    if (slot == 2) EXPECT_EQ(t->right, 400);
  }
  doc.DeleteAllFontObjects(true);
}

TEST_F(LayoutGeometry, PicturesAndChartsAnchorAndSnapByTheirAlignmentByte) {
  // A graphic's alignment byte holds its code + 1 in the high half (16 for
  // a placed picture or a new chart, left).
  struct Case {
    uint8_t byte;
    int anchor, snappedLeft;
  } cases[] = {{0x10, 103, 100}, {0x20, 103 + 27 / 2, 97}, {0x30, 130, 103}};
  for (const Case& k : cases) {
    PictureItem picture;
    picture.itemFlags = kItemPicture;
    ChartEntry chart;
    chart.itemFlags = kItemChart;
    for (LayoutItem* item : {static_cast<LayoutItem*>(&picture), static_cast<LayoutItem*>(&chart)}) {
      picture.alignment = chart.alignment = k.byte;
      item->left = 103, item->right = 130, item->top = 0, item->bottom = 20;
      EXPECT_EQ(GetItemAttributeSlot(item), (k.byte >> 4) - 1);
      EXPECT_EQ(doc.GetItemAnchorX(item), k.anchor) << std::hex << item->itemFlags << " " << int(k.byte);
      doc.SnapItemToGrid(item);
      EXPECT_EQ(item->left, k.snappedLeft) << std::hex << item->itemFlags << " " << int(k.byte);
      EXPECT_EQ(item->right - item->left, 27);
    }
  }
}

TEST_F(LayoutGeometry, NextBandItemSkipsLinesOfOtherKinds) {
  test::setBandLines(doc, {kBandRecord, 0, kBandPageFooter});
  LayoutItem a, b, d;
  test::placeOnLine(*c, &a, 0, 0, 3);
  test::placeOnLine(*c, &b, 1, 0, 3);
  test::placeOnLine(*c, &d, 2, 0, 3);
  EXPECT_EQ(doc.NextBandItem(nullptr), &a);
  EXPECT_EQ(doc.NextBandItem(&a), &d);
  EXPECT_EQ(doc.NextBandItem(&d), nullptr);
  c->ClearReadingOrder();
}

}  // namespace
