// The layout view offscreen: painting of an opened layout, hits and
// selection toggles with the document's counts, the scroll codes, the
// caret, and random input over random layouts.
#include <gtest/gtest.h>

#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <random>

#include "output/item_alignment.h"
#include "platform/gdi/metafile.h"
#include "tests/layout/layout_view_fixture.h"

using namespace kes;

namespace {

constexpr uint32_t kCmdEscape = 20045;

struct LayoutView : test::LayoutViewFixture {};

TEST_F(LayoutView, PaintsTheGreyBandGridDotsNewPageMarksAndTexts) {
  lines({kBandRecord, kBandRecord, kBandRecord, kBandRecord});
  doc.bandLine(2).flags |= 0x01;  // New Page Line
  TextItem* hello = text("Hello", 0, 2);
  text("World", 1, 10);
  open();
  const QImage image = shot();
  // Right of the report's 60 columns the layout is grey, left of it white.
  EXPECT_EQ(test::LayoutViewFixture::rgb(image, 650, 5), 0xD0D0D0u);
  EXPECT_EQ(test::LayoutViewFixture::rgb(image, 590, 5), 0xFFFFFFu);
  // Grid dots on each column of an Automatic line's baseline only.
  const int baseline = doc.bandLine(3).baseline;
  EXPECT_LT(qGray(image.pixel(400, baseline)), 128);
  EXPECT_LT(qGray(image.pixel(410, baseline)), 128);
  EXPECT_EQ(test::LayoutViewFixture::rgb(image, 405, baseline), 0xFFFFFFu);
  EXPECT_EQ(test::LayoutViewFixture::rgb(image, 400, baseline - 2), 0xFFFFFFu);
  // The New Page mark crosses the window at the middle of its line.
  const BandLine& marked = doc.bandLine(2);
  const int mid = marked.bottom - marked.pixelHeight / 2;
  EXPECT_GT(test::LayoutViewFixture::inked(image, QRect(0, mid, view->clientWidth(), 1)), 100);
  // The text stands in its computed rectangle.
  const QRect r(QPoint(hello->left, hello->top), QPoint(hello->right, hello->bottom));
  EXPECT_GT(test::LayoutViewFixture::inked(image, r), 20);
  EXPECT_EQ(test::LayoutViewFixture::inked(image, QRect(hello->right + 3, hello->top, 6, 4)), 0);
  // Nothing at all without a report.
  doc.m_bReportLoaded = false;
  EXPECT_EQ(test::LayoutViewFixture::inked(shot(), QRect(0, 0, view->clientWidth(), view->clientHeight())), 0);
}

TEST_F(LayoutView, AClickGivesAFrameAndEscapeTakesItAway) {
  lines({kBandRecord, kBandRecord});
  TextItem* t = text("Selected", 1, 5);
  open();
  const QPoint inside((t->left + t->right) / 2, (t->top + t->bottom) / 2);
  const QImage before = shot();
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, inside);
  EXPECT_TRUE(t->itemFlags & kItemSelected);
  EXPECT_EQ(doc.m_selection.total, 1);
  EXPECT_EQ(doc.m_cursor.current, t);
  EXPECT_EQ(doc.m_cursor.line, 1);
  const QImage selected = shot();
  const int frameY = t->top + 1;
  EXPECT_EQ(test::LayoutViewFixture::rgb(before, t->right - 1, frameY), 0xFFFFFFu);
  EXPECT_EQ(test::LayoutViewFixture::rgb(selected, t->right - 1, frameY), 0xC0C0C0u);
  view->GetMessageMap().runHandler(kCmdEscape);
  EXPECT_FALSE(t->itemFlags & kItemSelected);
  EXPECT_EQ(doc.m_selection.total, 0);
  EXPECT_EQ(shot().pixel(t->right - 1, frameY), before.pixel(t->right - 1, frameY));
}

TEST_F(LayoutView, BoxesPaintTheirSidesAndShadesAndBoxesGetCornerHandles) {
  lines({kBandRecord, kBandRecord, kBandRecord, kBandRecord});
  doc.m_settings.showGrid = 0;
  open();
  BoxItem* b = box(0, 100, 10, 199, 59);
  b->pattern = 102;  // alternate pixels of the pattern colour
  b->fillColour = 0;
  b->lineColour = 0;
  b->shadeBackground = 15;
  QImage image = shot();
  EXPECT_LT(qGray(image.pixel(150, 10)), 128);  // top side
  EXPECT_LT(qGray(image.pixel(100, 30)), 128);  // left side
  EXPECT_LT(qGray(image.pixel(199, 30)), 128);  // right side
  EXPECT_LT(qGray(image.pixel(150, 59)), 128);  // bottom side
  const int dark = test::LayoutViewFixture::inked(image, QRect(120, 20, 40, 20));
  EXPECT_EQ(dark, 400);  // a half shade
  view->ToggleItemSelection(100, 30, true);
  EXPECT_EQ(doc.m_selection.boxes, 1);
  doc.m_cursor.x = 700;  // the caret out of the way
  view->UpdateCaret();
  const QImage handles = shot();
  // An inverted 6x6 square on each corner and side middle: white outside
  // the box turns black.
  const QPoint outside[] = {{98, 8}, {201, 8}, {98, 61}, {201, 61}, {149, 8}, {98, 34}, {201, 34}, {149, 61}};
  for (QPoint at : outside) {
    EXPECT_EQ(test::LayoutViewFixture::rgb(image, at.x(), at.y()), 0xFFFFFFu);
    EXPECT_EQ(test::LayoutViewFixture::rgb(handles, at.x(), at.y()), 0u) << at.x() << "," << at.y();
  }
  // Cut and deleted items are never painted.
  for (uint32_t mark : {uint32_t(kItemCut), uint32_t(kItemDeleted)}) {
    b->itemFlags |= mark;
    EXPECT_EQ(test::LayoutViewFixture::inked(shot(), QRect(95, 5, 110, 60)), 0);
    b->itemFlags &= ~mark;
  }
  // No sides, no fill, no background: nothing.
  b->borderFlags = 0;
  b->pattern = 255;
  b->shadeBackground = 255;
  view->DeselectAll();
  EXPECT_EQ(test::LayoutViewFixture::inked(shot(), QRect(95, 5, 110, 60)), 0);
}

TEST_F(LayoutView, HitTestingByReadingOrderMarginsAndFrames) {
  lines({kBandRecord, kBandRecord, kBandRecord, kBandRecord, kBandRecord});
  TextItem* first = text("AAAAAAAA", 0, 5);
  TextItem* right = text("Right", 2, 40, 0x30);
  open();
  // A later item laid over the first wins, unless the first is current.
  TextItem* second = text("BBBB", 0, 6);
  doc.RecalcItemMetrics(0, 0, 0);
  BoxItem* frame = box(3, 100, doc.bandLine(3).bottom - 60, 300, doc.bandLine(3).bottom + 40);
  const int y0 = (first->top + first->bottom) / 2;
  EXPECT_EQ(view->HitTestItem(second->left + 2, y0), second);
  doc.m_cursor.current = first;
  EXPECT_EQ(view->HitTestItem(second->left + 2, y0), first);
  doc.m_cursor.current = nullptr;
  // Right-aligned text is hit 3 pixels either side, others 1.
  const int y2 = (right->top + right->bottom) / 2;
  EXPECT_EQ(view->HitTestItem(right->left - 3, y2), right);
  EXPECT_EQ(view->HitTestItem(right->right + 3, y2), right);
  EXPECT_EQ(view->HitTestItem(right->right + 4, y2), nullptr);
  EXPECT_EQ(view->HitTestItem(first->left - 1, y0), first);
  EXPECT_EQ(view->HitTestItem(first->left - 2, y0), nullptr);
  // A box is hit near its frame only.
  const int fy = frame->top + 50;
  EXPECT_EQ(view->HitTestItem(frame->left + 2, fy), frame);
  EXPECT_EQ(view->HitTestItem(frame->left + 8, fy), frame);
  EXPECT_EQ(view->HitTestItem(frame->left + 9, fy), nullptr);
  EXPECT_EQ(view->HitTestItem(200, fy), nullptr);
}

TEST_F(LayoutView, TogglesKeepTheCounts) {
  lines({kBandRecord, kBandRecord, kBandRecord});
  TextItem* t = text("Text", 0, 2);
  open();
  BoxItem* b = box(1, 100, doc.bandLine(1).topRow(), 200, doc.bandLine(1).bottom);
  BoxItem* l = box(2, 100, doc.bandLine(2).bottom - 1, 300, doc.bandLine(2).bottom - 1, kItemLine);
  EXPECT_FALSE(view->DeselectAll());
  EXPECT_EQ(view->ToggleItemSelection(500, 5, false), 0);
  const int ty = (t->top + t->bottom) / 2;
  EXPECT_EQ(view->ToggleItemSelection(t->left + 1, ty, false), 1);
  EXPECT_EQ(view->ToggleItemSelection(b->left, b->top + 2, false), 1);
  EXPECT_EQ(view->ToggleItemSelection(200, l->top, false), 1);
  EXPECT_EQ(doc.m_selection.total, 3);
  EXPECT_EQ(doc.m_selection.boxes, 1);
  EXPECT_EQ(doc.m_selection.lines, 1);
  // Toggling again deselects and lowers the kind's count; the cursor
  // still moves to the item.
  EXPECT_EQ(view->ToggleItemSelection(b->left, b->top + 2, false), 1);
  EXPECT_EQ(doc.m_selection.boxes, 0);
  EXPECT_EQ(doc.m_selection.total, 2);
  EXPECT_EQ(doc.m_cursor.current, b);
  EXPECT_EQ(doc.m_cursor.line, 1);
  // An exclusive toggle leaves one.
  EXPECT_EQ(view->ToggleItemSelection(t->left + 1, ty, true), 1);
  EXPECT_EQ(doc.m_selection.total, 1);
  EXPECT_EQ(doc.m_selection.lines, 0);
  EXPECT_TRUE(view->DeselectAll());
  EXPECT_EQ(doc.m_selection.total, 0);
}

TEST_F(LayoutView, ScrollCodes) {
  std::vector<uint8_t> kinds(40, kBandRecord);
  lines(kinds);
  text("Top", 0, 0);
  open(400, 300);
  const int step = doc.ScreenDpiY() / 6;
  // Thumb position 37 is 370 pixels; a drag in progress changes nothing.
  view->ScrollVertical(4, 37);
  EXPECT_EQ(doc.m_cursor.scrollY, 370);
  view->ScrollVertical(5, 12);
  EXPECT_EQ(doc.m_cursor.scrollY, 370);
  view->ScrollVertical(0, 0);
  EXPECT_EQ(doc.m_cursor.scrollY, 370 - step);
  view->ScrollVertical(6, 0);
  EXPECT_EQ(doc.m_cursor.scrollY, 0);
  view->ScrollVertical(7, 0);
  EXPECT_EQ(doc.m_cursor.scrollY, doc.bandLine(255).bottom - view->clientHeight());
  // Horizontally: Line Down 3 short of the end moves 3.
  const int hmax = doc.SnapToColumn(int(doc.m_rowUnit) - view->clientWidth());
  doc.m_cursor.scrollX = hmax - 3;
  view->ScrollHorizontal(1, 0);
  EXPECT_EQ(doc.m_cursor.scrollX, hmax);
  view->ScrollHorizontal(4, 99999);
  EXPECT_EQ(doc.m_cursor.scrollX, hmax);
  view->ScrollHorizontal(2, 0);
  EXPECT_EQ(doc.m_cursor.scrollX, hmax - 200);
  view->ScrollHorizontal(6, 0);
  EXPECT_EQ(doc.m_cursor.scrollX, 0);
  // The bars follow the origins, the vertical one in tens.
  view->ScrollVertical(4, 12);
  EXPECT_EQ(view->verticalBar()->value(), 12);
  // A bar's step reaches the view as a code.
  view->horizontalBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(doc.m_cursor.scrollX, doc.ColumnsToPixels(1));
  // An x already in view scrolls nothing.
  EXPECT_EQ(view->ScrollXIntoView(doc.m_cursor.scrollX + 50, false), 0);
  EXPECT_EQ(view->ScrollXIntoView(2000, true), 1);
  EXPECT_EQ(doc.m_cursor.scrollX, 2000 - (view->clientWidth() - 2));
  // The scroll keys' commands; a busy document scrolls nothing.
  doc.m_cursor.scrollY = 0;
  view->GetMessageMap().runHandler(20027);  // Shift+Down
  EXPECT_EQ(doc.m_cursor.scrollY, step);
  doc.m_busy = 1;
  view->GetMessageMap().runHandler(20027);
  view->GetMessageMap().runHandler(20029);
  EXPECT_EQ(doc.m_cursor.scrollY, step);
  doc.m_busy = 0;
  view->GetMessageMap().runHandler(20029);  // to the right end
  EXPECT_EQ(doc.m_cursor.scrollX, hmax);
  // Line 255 repaints itself alone.
  view->InvalidateBandLine(255);
  const BandLine& end = doc.bandLine(255);
  EXPECT_EQ(view->storedRect.top, end.bottom - end.pixelHeight + 1 - doc.m_cursor.scrollY);
  EXPECT_EQ(view->storedRect.bottom, end.bottom - doc.m_cursor.scrollY);
}

TEST_F(LayoutView, PageUpWithOneBandLineGoesToTheTop) {
  lines({kBandRecord});
  text("Only", 0, 0);
  open(400, 100);
  doc.m_cursor.scrollY = 5 * (doc.ScreenDpiY() / 6);
  view->ScrollVertical(2, 0);
  EXPECT_EQ(doc.m_cursor.scrollY, 0);
}

TEST_F(LayoutView, GridDotsOnEveryRowOfAFreeformLine) {
  lines({kBandRecord, kBandRecord, kBandRecord});
  text("x", 0, 0);
  open();
  const int rh = doc.LineHeightPixels();
  BandLine& b = doc.bandLine(1);
  b.heightMode = 1;
  const int top = doc.bandLine(0).bottom;  // the row above the line's first
  b.pixelHeight = 3 * rh;
  b.bottom = top + 3 * rh;
  doc.bandLine(2).bottom = b.bottom + 40;
  doc.bandLine(2).baseline = b.bottom + 35;
  doc.bandLine(2).pixelHeight = 40;
  const QImage image = shot();
  for (int row = 0; row < 3; ++row) EXPECT_LT(qGray(image.pixel(300, top + row * rh)), 128) << row;
  EXPECT_EQ(test::LayoutViewFixture::rgb(image, 300, top + rh / 2), 0xFFFFFFu);
  EXPECT_EQ(test::LayoutViewFixture::rgb(image, 305, top + rh), 0xFFFFFFu);
}

TEST_F(LayoutView, TheCaretIsTwoPixelsWideAndOneToThirtyTwoHigh) {
  lines({kBandRecord, kBandRecord});
  text("x", 0, 0);
  open();
  struct Case {
    int mode, height, bottom, cursorY, scrollY;
    int expectedHeight;  // 0: no caret
  } cases[] = {
      {0, 100, 150, 150, 0, 32},              // a tall line: at most 32
      {1, 100, 150, 120, 0, 10},              // a Freeform row
      {0, 30, 70010, 70010, 69990, 20},       // far down: cut at the window top
      {0, 30, 65545, 65545, 65530, 15},       // origin and cursor either side of 65536
      {0, 30, 150, 150, 400, 0},              // above the window
      {0, 30, 150, 150, -500, 0},             // below the window
  };
  for (const Case& k : cases) {
    BandLine& b = doc.bandLine(0);
    b.heightMode = uint8_t(k.mode);
    b.pixelHeight = k.height;
    b.bottom = k.bottom;
    doc.m_cursor.line = 0;
    doc.m_cursor.x = 30;
    doc.m_cursor.y = k.cursorY;
    doc.m_cursor.scrollY = k.scrollY;
    view->UpdateCaret();
    const QRect caret = view->caretRect();
    if (!k.expectedHeight) {
      EXPECT_TRUE(caret.isEmpty()) << k.cursorY;
      continue;
    }
    EXPECT_EQ(caret.width(), 2);
    EXPECT_EQ(caret.height(), k.expectedHeight) << k.cursorY;
    EXPECT_EQ(caret.left(), 30);
  }
  doc.m_bReportLoaded = false;
  view->UpdateCaret();
  EXPECT_TRUE(view->caretRect().isEmpty());
}

// Items off the layout, full and empty band-line tables, items without
// fonts: random clicks, keys and scroll codes never crash or read out of
// range (the sanitizers watch).
TEST_F(LayoutView, RandomInputOverRandomLayouts) {
  std::mt19937 random(4711);
  auto pick = [&random](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  // Escape, the scroll keys, Tab, cursor keys, keys of no command, Move
  // Fields with Enter, Ctrl+F7, Alt+Insert and Alt+Delete, the line and
  // box tools.
  const uint32_t commands[] = {kCmdEscape, 20020, 20021, 20022, 20023, 20024, 20025, 20026, 20027, 20028,
                               20029,      20014, 20000, 20006, 20017, 30100, 30150, 20046, 20044, 20032,
                               20033,      20001, 20007, 30440, 30450, 30180};
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    const int count = round % 3 == 0 ? 0 : round % 3 == 1 ? kMaxBandLines : pick(1, 30);
    lines(std::vector<uint8_t>(size_t(count), kBandRecord));
    for (int i = 0; i < 20; ++i) {
      TextItem* t = text("Random", pick(0, std::max(count - 1, 0)), pick(0, 300));
      if (pick(0, 3) == 0) t->pointSize = 0;
    }
    open(pick(50, 700), pick(50, 500));
    for (int i = 0; i < 10; ++i) {
      const int line = pick(0, 255);
      BoxItem* b = box(line, pick(-400, 3000), pick(-400, 9000), pick(-400, 3000), pick(-400, 9000),
                       pick(0, 1) ? kItemBox : kItemLine);
      b->lineWidth = uint8_t(pick(0, 255));
      b->pattern = uint8_t(pick(0, 255));
      b->lineStyle = uint8_t(pick(0, 255));
      b->lineColour = uint8_t(pick(0, 255));
      b->alignment = uint8_t(pick(0, 255));
      if (pick(0, 2) == 0) b->itemFlags |= kItemSelected;
    }
    for (TextItem* t = doc.textItems(); t; t = t->nextInList)
      if (pick(0, 4) == 0) t->font = 0, t->left = pick(-5000, 5000), t->bandLine = uint8_t(pick(0, 255));
    doc.m_cursor.line = pick(-10, 300);
    doc.m_cursor.y = pick(-1000, 100000);
    doc.m_cursor.x = pick(-1000, 4000);
    for (int step = 0; step < 60; ++step) {
      switch (pick(0, 4)) {
        case 0:
          QTest::mouseClick(view.get(), Qt::LeftButton, pick(0, 1) ? Qt::ControlModifier : Qt::NoModifier,
                            QPoint(pick(0, view->width() - 1), pick(0, view->height() - 1)));
          break;
        case 4: {
          // A drag inside the window: a move, a resize, a marquee or a tool.
          // Inside the client area: outside, the auto-scroll loop would
          // wait for a release.
          const int w = std::max(view->clientWidth() - 2, 0), h = std::max(view->clientHeight() - 1, 0);
          const QPoint from(pick(0, w), pick(0, h)), to(pick(0, w), pick(0, h));
          QTest::mousePress(view.get(), Qt::LeftButton, {}, from);
          QTest::mouseMove(view.get(), (from + to) / 2);
          QTest::mouseMove(view.get(), to);
          QTest::mouseRelease(view.get(), Qt::LeftButton, {}, to);
          break;
        }
        case 1: view->GetMessageMap().runHandler(commands[pick(0, int(std::size(commands)) - 1)]); break;
        case 2: view->ScrollVertical(pick(-1, 8), pick(-100, 100000)); break;
        default: view->ScrollHorizontal(pick(-1, 8), pick(-100, 100000)); break;
      }
      if (step % 15 == 0) view->grab();
    }
    EXPECT_GE(doc.m_selection.total, 0);
    view.reset();
    c->ClearReadingOrder();
    doc.m_boxes.clear();
    doc.m_textItems.m_reportContent = 1;
    doc.FreeAllTextItems();
    doc.m_selection = {};
    doc.m_cursor = {};
  }
}

}  // namespace

namespace {

enum : uint32_t {
  kUp = 20000, kDown = 20001, kPgUp = 20002, kPgDn = 20003, kLeft = 20006, kRight = 20007,
  kCtrlLeft = 20008, kCtrlRight = 20009, kTab = 20014, kShiftTab = 20015, kAltLeft = 20112, kAltRight = 20116,
};

struct CursorKeys : test::LayoutViewFixture {
  void run(uint32_t command) { view->GetMessageMap().runHandler(command); }
};

TEST_F(CursorKeys, LeftAndRightByColumnsPixelsAndFives) {
  lines({kBandRecord, kBandRecord});
  text("x", 0, 0);
  open(400, 200);
  struct Case {
    int snap, from;
    uint32_t key;
    int to;
  } cases[] = {
      {1, 25, kLeft, 20},      {1, 25, kAltLeft, 24},   {1, 100, kCtrlLeft, 50}, {1, 20, kLeft, 10},
      {1, 25, kRight, 30},     {1, 25, kAltRight, 26},  {1, 30, kCtrlRight, 80}, {0, 25, kLeft, 24},
      {0, 25, kAltLeft, 20},   {1, 0, kLeft, 0},        {1, 2540, kRight, 2540}, {1, 3, kCtrlLeft, 0},
  };
  for (const Case& k : cases) {
    doc.m_snapTo = uint8_t(k.snap);
    doc.m_cursor.x = k.from;
    doc.m_cursor.scrollX = 0;
    if (k.from > 300) doc.m_cursor.scrollX = 2540 - 300;
    run(k.key);
    EXPECT_EQ(doc.m_cursor.x, k.to) << k.from << " key " << k.key;
  }
  EXPECT_EQ(host->beeps(), 2);
}

TEST_F(CursorKeys, AStepThatScrollsKeepsTheLayoutX) {
  lines({kBandRecord, kBandRecord});
  text("x", 0, 0);
  open(400, 200);
  doc.m_cursor.scrollX = 100;
  doc.m_cursor.x = 100;  // at the window's left edge
  run(kLeft);
  EXPECT_EQ(doc.m_cursor.scrollX, 90);
  EXPECT_EQ(doc.m_cursor.x, 100);
  run(kLeft);
  EXPECT_EQ(doc.m_cursor.x, 90);
  EXPECT_EQ(doc.m_cursor.scrollX, 90);
}

TEST_F(CursorKeys, UpAndDownWalkRowsOfFreeformLinesThenLines) {
  lines({kBandRecord, kBandRecord, kBandRecord});
  text("x", 0, 0);
  open(400, 300);
  const int rh = doc.LineHeightPixels();
  BandLine& free = doc.bandLine(1);
  const int top = doc.bandLine(0).bottom;
  free.heightMode = 1;
  free.pixelHeight = 3 * rh;
  free.bottom = top + 3 * rh;
  free.baseline = free.bottom - 2;
  doc.bandLine(2).bottom = free.bottom + 20;
  doc.bandLine(2).baseline = free.bottom + 16;
  doc.m_cursor.line = 0;
  doc.m_cursor.y = doc.bandLine(0).baseline;
  run(kDown);  // into the first row of the Freeform line
  EXPECT_EQ(doc.m_cursor.line, 1);
  EXPECT_EQ(doc.m_cursor.y, top + rh);
  run(kDown);
  EXPECT_EQ(doc.m_cursor.y, top + 2 * rh);
  run(kDown);
  EXPECT_EQ(doc.m_cursor.y, top + 3 * rh);
  run(kDown);  // the last row: on to the next line
  EXPECT_EQ(doc.m_cursor.line, 2);
  EXPECT_EQ(doc.m_cursor.y, doc.bandLine(2).baseline);
  run(kUp);  // an Automatic line is left at once
  EXPECT_EQ(doc.m_cursor.line, 1);
  doc.m_cursor.y = top + 3 * rh;
  run(kUp);
  EXPECT_EQ(doc.m_cursor.line, 1);
  EXPECT_EQ(doc.m_cursor.y, top + 2 * rh);
  doc.m_cursor.line = 0;
  doc.m_cursor.y = doc.bandLine(0).baseline;
  const int beeps = host->beeps();
  run(kUp);
  EXPECT_EQ(host->beeps(), beeps + 1);
}

TEST_F(CursorKeys, PageDownStopsAtTheLastLineThenBeeps) {
  lines(std::vector<uint8_t>(20, kBandRecord));
  text("x", 0, 0);
  open(400, 300);
  doc.m_cursor.line = 250;
  run(kPgDn);
  EXPECT_EQ(doc.m_cursor.line, 255);
  EXPECT_EQ(doc.m_cursor.y, doc.bandLine(255).baseline);
  EXPECT_LE(doc.m_cursor.scrollY, doc.bandLine(255).bottom);
  const int beeps = host->beeps();
  run(kPgDn);
  EXPECT_EQ(host->beeps(), beeps + 1);
  run(kPgUp);
  EXPECT_EQ(doc.m_cursor.line, 245);
  doc.m_cursor.line = 3;
  run(kPgUp);
  EXPECT_EQ(doc.m_cursor.line, 0);
  EXPECT_EQ(doc.m_cursor.scrollY, 0);
}

TEST_F(CursorKeys, TabWrapsThroughTheReadingOrder) {
  lines({kBandRecord, kBandRecord});
  TextItem* a = text("First", 0, 2);
  TextItem* b = text("Second", 0, 20);
  TextItem* c3 = text("Third", 1, 5);
  open();
  run(kTab);  // from the cursor at the start: the first item after it
  EXPECT_EQ(doc.m_cursor.current, a);
  EXPECT_EQ(doc.m_cursor.x, a->left);
  run(kTab);
  EXPECT_EQ(doc.m_cursor.current, b);
  run(kTab);
  EXPECT_EQ(doc.m_cursor.current, c3);
  EXPECT_EQ(doc.m_cursor.line, 1);
  run(kTab);
  EXPECT_EQ(doc.m_cursor.current, a);
  run(kShiftTab);
  EXPECT_EQ(doc.m_cursor.current, c3);
}

TEST_F(CursorKeys, AClickOnNothingMovesTheCursorToTheNearestColumn) {
  lines({kBandRecord, kBandRecord, kBandRecord});
  text("x", 0, 0);
  open();
  const BandLine& second = doc.bandLine(1);
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(316, second.bottom - 1));
  EXPECT_EQ(doc.m_cursor.x, 320);
  EXPECT_EQ(doc.m_cursor.line, 1);
  EXPECT_EQ(doc.m_cursor.y, second.baseline);
  EXPECT_EQ(view->caretRect().left(), 320);
  EXPECT_EQ(view->caretRect().width(), 2);
}

// Below the layout the cursor goes to the empty line under the point and
// the view stays where it is.
TEST_F(CursorKeys, AClickBelowTheLayoutGoesToTheLineUnderIt) {
  lines({kBandRecord, kBandRecord, kBandRecord});
  text("x", 0, 0);
  open();
  const BandLine& under = doc.bandLine(6);
  ASSERT_LT(under.bottom, 380);
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(100, under.bottom - 1));
  EXPECT_EQ(doc.m_cursor.line, 6);
  EXPECT_EQ(doc.m_cursor.y, under.baseline);
  EXPECT_EQ(doc.m_cursor.scrollY, 0);
}

}  // namespace

// A chart shows its latest picture scaled into its rectangle; a chart not
// drawn yet shows as a framed cross.
TEST_F(LayoutView, AChartShowsItsPictureOrAFramedCross) {
  lines({kBandRecord, kBandRecord, kBandRecord, kBandRecord});
  doc.m_settings.showGrid = 0;
  auto entry = std::make_unique<ChartEntry>();
  entry->itemFlags = kItemChart;
  entry->left = 100, entry->top = 10, entry->right = 300, entry->bottom = 70;
  ChartEntry& chart = *entry;
  doc.m_charts.push_back(std::move(entry));
  open();
  const QImage cross = shot();
  EXPECT_LT(qGray(cross.pixel(200, 40)), 128) << "the cross's middle";
  EXPECT_EQ(test::LayoutViewFixture::rgb(cross, 150, 20), 0xFFFFFFu);

  auto picture = std::make_shared<gdi::Metafile>();
  picture->frame = QRect(0, 0, 50, 15);
  {
    QPainter painter(&picture->picture);
    painter.fillRect(picture->frame, QColor(255, 0, 0));
  }
  chart.picture = picture;
  view->update();
  const QImage drawn = shot();
  for (QPoint at : {QPoint(150, 20), QPoint(200, 40), QPoint(290, 65)})
    EXPECT_EQ(test::LayoutViewFixture::rgb(drawn, at.x(), at.y()), 0xFF0000u) << at.x() << "," << at.y();
  EXPECT_EQ(test::LayoutViewFixture::rgb(drawn, 320, 40), 0xFFFFFFu) << "nothing beyond the chart";
  doc.m_charts.clear();
}
