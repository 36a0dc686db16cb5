// Band-line heights and item metrics over a scripted printer: lines as
// tall as their fonts, set-height lines raised to their largest font,
// growing or fitting items, the line left alone, and item widths from
// fonts and alignment.
#include <gtest/gtest.h>

#include <cstring>

#include "document/kes_doc.h"
#include "tests/document/doc_run_fixture.h"
#include "tests/document/expr_doc_fixture.h"

using namespace kes;

namespace {

PrinterFontFamily regularTrueType(const std::string& face) {
  PrinterFontFamily f{face, kTrueTypeFontType, {}};
  PrinterFontVariant v;
  v.weight = 400;
  f.variants.push_back(v);
  return f;
}

// A printer face listing only 8, 10 and 12 points.
PrinterFontFamily rasterFace(const std::string& face) {
  PrinterFontFamily f{face, kRasterFontType | kDeviceFontType, {}};
  for (int p : {8, 10, 12}) {
    PrinterFontVariant v;
    v.height = p * 300 / 72 + 1;
    f.variants.push_back(v);
  }
  return f;
}

struct LinePositions : test::ExprFixture {
  void SetUp() override {
    ExprFixture::SetUp();
    doc.m_docFonts.printerFonts = [] {
      return PrinterFonts{true, 300, 300, {regularTrueType("DejaVu Sans"), rasterFace("DejaVu Serif")}};
    };
    doc.m_settings.faceName = "DejaVu Sans";
    doc.m_settings.defaultPoints = 100;
    doc.ResetFontTable(false);
    doc.m_pixelsPerInchX = 96;
    doc.m_nPitch = 10;
    doc.m_nLinesPerInch = 10;
    doc.m_snapTo = 0;
    doc.m_rowUnit = 10000;
    lines({kBandRecord, kBandRecord, kBandRecord});
  }
  void TearDown() override {
    clearTexts();
    c->ClearReadingOrder();
    doc.DeleteAllFontObjects(true);
    ExprFixture::TearDown();
  }
  void clearTexts() {
    doc.m_textItems.m_reportContent = 1;
    doc.FreeAllTextItems();
    c->BuildReadingOrder(true);
  }
  void lines(std::initializer_list<uint8_t> kinds) { test::setBandLines(doc, kinds); }
  void setHeight(int line, int mode, int height) {
    doc.bandLine(line).heightMode = uint8_t(mode);
    doc.bandLine(line).height = height;
  }
  TextItem* text(const char* s, int line, int size, uint8_t align = 0x10, int column = 0,
                 const std::string& face = {}) {
    TextItem* t = doc.CreateTextItem(s, line, column, int(std::strlen(s)), 0, align, false);
    t->pointSize = size;
    t->faceName = face;
    c->BuildReadingOrder(true);
    return t;
  }
  int baselineOffset(const LayoutItem* t) {
    return doc.bandLine(t->bandLine).bottom - (t->bottom - t->descent);
  }
};

}  // namespace

// An Automatic line is as tall as its tallest font; lines stack one under
// the other, each baseline its largest descent above its bottom, and every
// line past the last is a sixth of an inch. A printer face that lists its
// sizes gives the nearest one: 30 points on the 8/10/12 face prints as 12.
TEST_F(LinePositions, AutomaticLinesFollowTheirFonts) {
  struct Case {
    int size;
    std::string face;
    int printed;
  };
  const Case cases[] = {{80, "", 80}, {120, "", 120}, {240, "", 240}, {480, "", 480},
                        {300, "DejaVu Serif", 120}, {90, "DejaVu Serif", 80}};
  lines({kBandRecord, kBandRecord, kBandRecord, kBandRecord, kBandRecord, kBandRecord});
  std::vector<TextItem*> items;
  for (size_t i = 0; i < std::size(cases); ++i)
    items.push_back(text("Xy", int(i), cases[i].size, 0x10, 0, cases[i].face));
  doc.RecalcItemMetrics(0, 0, 0);

  const int sixth = doc.ScreenDpiY() / 6;
  int previousBottom = -1;
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const BandLine& b = doc.bandLine(int(i));
    const TextItem* t = items[i];
    EXPECT_EQ(t->pointSize, cases[i].printed);
    const int pixels = doc.FontHeightToPixels(cases[i].printed);
    EXPECT_GE(b.pixelHeight, pixels);
    EXPECT_LE(b.pixelHeight, pixels * 3 / 2 + 2);
    EXPECT_EQ(b.pixelHeight, t->lineHeight);
    EXPECT_EQ(b.bottom, previousBottom + b.pixelHeight);
    EXPECT_EQ(b.baseline, b.bottom - t->descent);
    EXPECT_EQ(t->bottom, b.bottom);
    EXPECT_EQ(t->top, t->bottom - t->lineHeight);
    previousBottom = b.bottom;
  }
  EXPECT_LT(doc.bandLine(0).pixelHeight, doc.bandLine(1).pixelHeight);
  EXPECT_LT(doc.bandLine(1).pixelHeight, doc.bandLine(2).pixelHeight);
  EXPECT_LT(doc.bandLine(2).pixelHeight, doc.bandLine(3).pixelHeight);
  EXPECT_EQ(doc.bandLine(6).pixelHeight, sixth);
  EXPECT_EQ(doc.bandLine(255).bottom, previousBottom + 250 * sixth);
  // Nothing changes a second time.
  EXPECT_EQ(doc.RecalcLinePositions(false, -1), 0);
}

// Screen fonts widen with the columns: on a 96-dpi screen a 24-point font
// is 32 pixels at pitch 12 (8-pixel columns, an exact inch), 33 at pitch 10
// (10-pixel columns, 100 to the inch) and 35 at pitch 15 (7-pixel columns,
// 105 to the inch).
TEST_F(LinePositions, FontsWidenWithTheColumns) {
  if (doc.ScreenDpiY() != 96) GTEST_SKIP() << "figures for a 96-dpi screen";
  const struct {
    int pitch, pixels;
  } cases[] = {{12, 32}, {10, 33}, {15, 35}};
  int previous = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.pitch);
    doc.m_nPitch = k.pitch;
    EXPECT_EQ(doc.FontHeightToPixels(240), k.pixels);
    const uint32_t font = doc.CreateItemFont(0, 0, 240);
    ASSERT_NE(font, 0u);
    const int height = doc.m_docFonts.Get(font)->metrics.height;
    EXPECT_GT(height, previous);
    previous = height;
    doc.m_docFonts.Delete(font);
  }
}

// A set-height line too low for its fonts is raised to the largest font
// size in its own unit: 1/720 inch, or hundredths of an inch.
TEST_F(LinePositions, SetHeightLineTakesItsLargestFont) {
  setHeight(0, 1, 120);
  setHeight(1, 2, 17);
  setHeight(2, 1, 720);
  text("Big", 0, 240);
  text("Big", 1, 240);
  text("Big", 2, 240);
  doc.RecalcItemMetrics(0, 0, 0);
  EXPECT_EQ(doc.MinLineHeightForFonts(0), 240);
  EXPECT_EQ(doc.MinLineHeightForFonts(1), 33);
  EXPECT_GE(doc.bandLine(0).height, 240);
  EXPECT_GE(doc.bandLine(1).height, 33);
  EXPECT_GT(doc.bandLine(0).pixelHeight, doc.UnitsToPixels(120, 1));
  // A line already taller keeps its height.
  EXPECT_EQ(doc.bandLine(2).height, 720);
  EXPECT_EQ(doc.bandLine(2).pixelHeight, doc.UnitsToPixels(720, 1));
}

// An item left below its set-height line stretches the line; told to fit,
// the line keeps its height and the item moves up onto its bottom.
TEST_F(LinePositions, ItemsOutsideStretchTheLineUnlessFitted) {
  for (bool fit : {false, true}) {
    SCOPED_TRACE(fit);
    setHeight(0, 1, 360);
    doc.bandLine(0).pixelHeight = 0;
    TextItem* t = text("Low", 0, 100);
    doc.RecalcItemMetrics(0, 0, 0);
    const int height = doc.UnitsToPixels(360, 1);
    ASSERT_EQ(doc.bandLine(0).pixelHeight, height);
    // Placed for the first time, its bottom stands on the line's bottom.
    ASSERT_EQ(t->bottom, doc.bandLine(0).bottom);
    t->top += 30;
    t->bottom += 30;
    EXPECT_EQ(doc.RecalcLinePositions(fit, -1), fit ? 0 : 1);
    const BandLine& b = doc.bandLine(0);
    EXPECT_EQ(b.pixelHeight, fit ? height : height + 30);
    EXPECT_EQ(b.height, fit ? 360 : doc.PixelsToUnits(1, height + 30));
    EXPECT_EQ(t->bottom - t->descent, b.bottom);
    EXPECT_EQ(doc.bandLine(1).bottom, b.bottom + doc.bandLine(1).pixelHeight);
    clearTexts();
  }
}

// When a line above grows, the items of a set-height line move down with
// it, except those of the line left alone, which keep their place.
TEST_F(LinePositions, LineLeftAloneKeepsItsItems) {
  for (int leave : {-1, 1}) {
    SCOPED_TRACE(leave);
    setHeight(1, 1, 360);
    doc.bandLine(1).pixelHeight = 0;
    TextItem* above = text("Above", 0, 100);
    TextItem* below = text("Below", 1, 100);
    doc.RecalcItemMetrics(0, 0, 0);
    const int bottomBefore = below->bottom;
    const int lineBefore = doc.bandLine(1).bottom;
    above->pointSize = 360;
    doc.AttachItemFont(above);
    EXPECT_EQ(doc.RecalcLinePositions(false, leave), 1);
    const int grown = doc.bandLine(1).bottom - lineBefore;
    EXPECT_GT(grown, 0);
    EXPECT_EQ(below->bottom, leave == 1 ? bottomBefore : bottomBefore + grown);
    clearTexts();
  }
}

// Item widths come from the font; the alignment decides which edge stands
// on the item's column (or, with the width flag, on its width in columns).
TEST_F(LinePositions, ItemWidthsFromFontsAndAlignment) {
  struct Case {
    uint8_t align;
    int fromWidth;
    int left;   // expected left for width w, -1: right edge given instead
    int right;
  };
  TextItem* small = text("Width", 0, 100, 0x10, 5);
  TextItem* big = text("Width", 1, 240, 0x10, 5);
  doc.RecalcItemMetrics(0, 0, 1);
  const int w = small->right - small->left;
  EXPECT_EQ(w, doc.MeasureItem(small, small->font).width);
  EXPECT_GT(w, 0);
  EXPECT_GT(big->right - big->left, w);
  EXPECT_EQ(small->left, 50);
  EXPECT_EQ(small->height, small->lineHeight);

  const Case cases[] = {
      {0x10, 0, 50, 50 + w},
      {0x20, 0, 50 - w / 2, 50 - w / 2 + w},
      {0x20, 1, 50 + 25 - w / 2, 50 + 25 - w / 2 + w},
      {0x30, 0, 50 - w, 50},
      {0x30, 1, 100 - w, 100},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << int(k.align) << " " << k.fromWidth);
    small->textFlags = k.align;
    doc.RecalcItemMetrics(0, k.fromWidth, 1);
    EXPECT_EQ(small->left, k.left);
    EXPECT_EQ(small->right, k.right);
  }
}

// A position read from a damaged report may lie anywhere: each alignment
// brings the item within the layout's width (here 10000 pixels) by sums
// that never overflow.
TEST_F(LinePositions, StoredPositionsBeyondTheLayoutComeToItsEdge) {
  TextItem* t = text("Far", 0, 100);
  for (uint8_t align : {0x10, 0x20, 0x30})
    for (int32_t stored : {INT32_MAX, INT32_MIN, INT32_MAX - 3}) {
      SCOPED_TRACE(testing::Message() << int(align) << " " << stored);
      t->textFlags = align;
      t->left = t->right = stored;
      doc.RecalcItemMetrics(0, 0, 0);
      const int w = doc.MeasureItem(t, t->font).width;
      EXPECT_EQ(t->right - t->left, w);
      EXPECT_GE(t->left, -10000);
      EXPECT_LE(t->right, 10000 + w);
    }
}

// A character field sized in a measure is as wide as that measure at the
// layout's columns: one inch is ten 10-pixel columns.
TEST_F(LinePositions, FieldSizedInAMeasure) {
  FieldRecord* f = field("NAME");
  f->itemFlags = kItemField;
  f->format = 0x10;
  f->width = 3;
  f->column = 2;
  f->options = kOptSizedInches;
  f->fixedWidth = 100;
  c->BuildReadingOrder(true);
  doc.RecalcItemMetrics(0, 0, 1);
  EXPECT_EQ(f->left, 20);
  EXPECT_EQ(f->right, 120);
  f->options = kOptSizedMm;
  f->fixedWidth = 254;
  doc.RecalcItemMetrics(0, 0, 1);
  EXPECT_EQ(f->right, 120);
}

// Taking a font again keeps a placed item's baseline: a report read with
// its items' baselines keeps them through the fonts and a save.
TEST_F(LinePositions, NewFontKeepsTheBaseline) {
  setHeight(0, 1, 720);
  doc.bandLine(0).pixelHeight = 0;
  TextItem* t = text("Kept", 0, 240);
  doc.RecalcLinePositions(false, -1);
  // As the reader places it: 40 pixels above the line's bottom, no descent.
  t->descent = 0;
  t->bottom = doc.bandLine(0).bottom - 40;
  doc.RecalcItemMetrics(0, 0, 0);
  ASSERT_GT(t->descent, 0);
  EXPECT_EQ(baselineOffset(t), 40);
  doc.RecalcItemMetrics(0, 0, 0);
  EXPECT_EQ(baselineOffset(t), 40);
}

// Measured again, the lines take the layout cursor with them: on a
// set-height line it keeps its height above the line's bottom, on an
// automatic line it stands on the baseline. New item metrics put it at
// the start of the first line.
TEST_F(LinePositions, CursorFollowsItsLine) {
  setHeight(1, 1, 360);
  doc.m_cursor = {30, 2, 5};
  doc.RecalcItemMetrics(0, 0, 0);
  EXPECT_EQ(doc.m_cursor.line, 0);
  EXPECT_EQ(doc.m_cursor.x, 0);
  EXPECT_EQ(doc.m_cursor.y, doc.bandLine(0).baseline);
  for (int line : {1, 2}) {
    SCOPED_TRACE(line);
    doc.m_cursor.line = line;
    doc.m_cursor.y = doc.bandLine(line).bottom - 10;
    const int before = doc.bandLine(line).bottom;
    doc.AttachItemFont(text("Big", 0, 480));
    doc.RecalcLinePositions(false, -1);
    ASSERT_GT(doc.bandLine(line).bottom, before);
    EXPECT_EQ(doc.m_cursor.y, line == 1 ? doc.bandLine(1).bottom - 10 : doc.bandLine(2).baseline);
    clearTexts();
    doc.RecalcLinePositions(false, -1);
  }
}

// A run prints a set-height line as tall as its largest font once the
// line positions were recomputed: the record line of a sixth of an inch
// with a 24-point name takes two rows of the text output.
struct RunLineHeights : test::DocRun {};

TEST_F(RunLineHeights, TallerFontMakesATallerLineInTheRun) {
  doc.m_docFonts.printerFonts = [] { return PrinterFonts{true, 300, 300, {regularTrueType("DejaVu Sans")}}; };
  doc.m_settings.faceName = "DejaVu Sans";
  doc.ResetFontTable(false);
  doc.bandLine(2).heightMode = 1;
  doc.bandLine(2).height = 120;
  auto rowsBetween = [](const std::string& text) {
    std::vector<std::string> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) rows.push_back(line);
    auto at = [&](const char* s) {
      return std::find_if(rows.begin(), rows.end(), [&](const std::string& r) { return r.find(s) != r.npos; });
    };
    return at("Row 2") - at("Row 1");
  };
  EXPECT_EQ(rowsBetween(runToText()), 1);
  name->pointSize = 240;
  doc.RecalcItemMetrics(0, 0, 0);
  EXPECT_GE(doc.bandLine(2).height, 240);
  const std::string text = runToText();
  EXPECT_TRUE(messages.empty()) << messages[0];
  EXPECT_EQ(rowsBetween(text), 2) << text;
  doc.DeleteAllFontObjects(true);
}
