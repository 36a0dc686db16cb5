// Resizing by handles: a picture's corner stopping at 10 x 10 (a zoomed
// picture has corners only), the Shift diagonal of a box corner, a line's
// least length, a field's side handle with its Resize entry undone and
// redone, and the widths a field takes from an outline.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include "document/undo_list.h"
#include "model/field_record.h"
#include "tests/layout/layout_view_fixture.h"

using namespace kes;

namespace {

constexpr uint32_t kRsUndo = 30100, kRsRedo = 30180;

struct LayoutResize : test::LayoutViewFixture {
  LayoutUndoStack& stacks() { return *doc.m_pUndoStack; }
  PictureItem* picture(int line, int left, int top, int right, int bottom, uint16_t fitMode) {
    auto p = std::make_unique<PictureItem>();
    p->itemFlags = kItemPicture;
    p->bandLine = uint8_t(line);
    p->left = left, p->top = top, p->right = right, p->bottom = bottom;
    p->fitMode = fitMode;
    PictureItem* raw = p.get();
    doc.m_pictures.push_back(std::move(p));
    c->InsertReadingOrder(raw);
    return raw;
  }
  FieldRecord* field(int line, int left, uint32_t kind, int width, int decimals) {
    FieldRecord* f = doc.AddTempField();
    f->name = "F" + std::to_string(left);
    f->kind = kind;
    f->itemFlags = kItemField;
    f->width = width;
    f->decimals = uint8_t(decimals);
    f->bandLine = uint8_t(line);
    f->left = left, f->right = left + 10 * width;
    f->bottom = doc.bandLine(line).bottom, f->top = f->bottom - 14;
    c->InsertReadingOrder(f);
    return f;
  }
  // A mouse move with the left button held and the given keys.
  void dragTo(QPoint at, Qt::KeyboardModifiers keys) {
    QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, keys);
    QApplication::sendEvent(view.get(), &move);
  }
  QRect rectOf(const LayoutItem* i) const { return QRect(QPoint(i->left, i->top), QPoint(i->right, i->bottom)); }
};

TEST_F(LayoutResize, AZoomedPicturesCornerStopsAtTenByTen) {
  lines(std::vector<uint8_t>(12, kBandRecord));
  open();
  doc.m_snapTo = 0;
  PictureItem* p = picture(3, 100, 50, 139, 89, 0);
  doc.SetItemSelected(p, true);
  // Corners only while the picture is zoomed; crop or stretch add sides.
  EXPECT_FALSE(view->HitSelectedHandles(100, 70, false));
  EXPECT_TRUE(view->HitSelectedHandles(140, 90, false));
  p->fitMode = 2;
  EXPECT_TRUE(view->HitSelectedHandles(100, 70, false));
  p->fitMode = 0;

  QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(140, 90));
  EXPECT_EQ(view->mode(), kModeObjectSizing);
  QTest::mouseMove(view.get(), QPoint(110, 60));
  EXPECT_EQ(view->resizeOutline(), QRect(QPoint(100, 50), QPoint(109, 59)));
  QTest::mouseMove(view.get(), QPoint(105, 55));  // smaller: not taken
  EXPECT_EQ(view->resizeOutline(), QRect(QPoint(100, 50), QPoint(109, 59)));
  QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(105, 55));
  EXPECT_EQ(view->mode(), 0);
  EXPECT_EQ(rectOf(p), QRect(QPoint(100, 50), QPoint(109, 59)));
  EXPECT_EQ(p->height, 10);
  ASSERT_EQ(stacks().undo.size(), 1u);
  EXPECT_EQ(stacks().undo[0].type, kUndoResize);

  // Only its width changed (the right side of a stretched picture turned
  // zoomed): a zoomed picture stays as it was.
  p->fitMode = 2;
  QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(110, 55));
  ASSERT_EQ(view->mode(), kModeObjectSizing);
  QTest::mouseMove(view.get(), QPoint(131, 55));
  p->fitMode = 0;
  QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(131, 55));
  EXPECT_EQ(rectOf(p), QRect(QPoint(100, 50), QPoint(109, 59)));
  EXPECT_EQ(stacks().undo.size(), 1u);
}

TEST_F(LayoutResize, ShiftKeepsABoxCornerOnItsDiagonalAndALineKeepsTenPixels) {
  lines(std::vector<uint8_t>(12, kBandRecord));
  open();
  BoxItem* b = box(3, 200, 50, 259, 99);
  doc.SetItemSelected(b, true);
  const QPoint corner(b->right + 1, b->bottom + 1);
  QTest::mousePress(view.get(), Qt::LeftButton, {}, corner);
  ASSERT_EQ(view->mode(), kModeLineBoxSizing);
  const QRect start = view->resizeOutline();
  dragTo(corner + QPoint(30, 10), Qt::ShiftModifier);
  EXPECT_EQ(view->resizeOutline(), start.adjusted(0, 0, 10, 10));
  QTest::mouseRelease(view.get(), Qt::LeftButton, {}, corner + QPoint(30, 10));
  EXPECT_EQ(b->right - b->left, start.width() - 1 + 10);
  EXPECT_EQ(b->bottom - b->top, start.height() - 1 + 10);

  // A horizontal line's right end dragged onto its left end stops at
  // ten pixels; its height stays.
  view->DeselectAll();
  BoxItem* l = box(6, 300, 150, 400, 150, kItemLine);
  l->borderFlags = 0x80;
  doc.SetItemSelected(l, true);
  QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(401, 150));
  ASSERT_EQ(view->mode(), kModeLineBoxSizing);
  QTest::mouseMove(view.get(), QPoint(305, 150));
  QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(305, 150));
  EXPECT_EQ(l->left, 300);
  EXPECT_EQ(l->right, 309);
  EXPECT_EQ(l->top, 150);
  EXPECT_EQ(l->bottom, 150);
  // Each resize can be taken back.
  EXPECT_EQ(stacks().undo.size(), 2u);
}

TEST_F(LayoutResize, AFieldsSideHandleSetsItsWidthWithAResizeEntry) {
  lines({kBandRecord, kBandRecord, kBandRecord});
  open();
  FieldRecord* f = field(1, 100, 0, 8, 0);
  doc.RecalcItemMetrics(0, 0, 0);
  doc.SetItemSelected(f, true);
  const QRect before = rectOf(f);
  const int mid = f->top + (f->bottom - f->top) / 2;
  QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(f->right + 1, mid));
  ASSERT_EQ(view->mode(), kModeSideResize);
  QTest::mouseMove(view.get(), QPoint(f->right + 60, mid));
  QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(f->right + 60, mid));
  EXPECT_EQ(view->mode(), 0);
  const int wider = f->width;
  EXPECT_GT(wider, 8);
  EXPECT_EQ(f->left, before.left());
  EXPECT_GT(f->right, before.right() + 40);
  ASSERT_EQ(stacks().undo.size(), 1u);
  EXPECT_EQ(stacks().undo.back().type, kUndoResize);
  const QRect after = rectOf(f);

  ASSERT_TRUE(view->SendCommand(kRsUndo));
  EXPECT_EQ(rectOf(f).left(), before.left());
  EXPECT_LT(f->width, wider);
  ASSERT_EQ(stacks().redo.size(), 1u);
  ASSERT_TRUE(view->SendCommand(kRsRedo));
  EXPECT_EQ(f->width, wider);
  EXPECT_EQ(rectOf(f), after);

  // A release without a move still pushes its entry.
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(f->right + 1, mid));
  EXPECT_EQ(stacks().undo.size(), 2u);
  EXPECT_EQ(f->width, wider);
}

TEST_F(LayoutResize, WidthsFromAnOutline) {
  lines({kBandRecord, kBandRecord});
  open();
  const int nine = view->CharWidth('9', 0), x = view->CharWidth('x', 0);
  struct Case {
    uint32_t kind;
    int decimals;
    uint32_t options;
    int pixels;
    int width;
    int wrap;  // -1: not word-wrapped
  } const cases[] = {
      {kKindNumeric, 2, 0, 1, 2, -1},             // no digit left, the decimals kept
      {kKindNumeric, 0, 0, 1, 1, -1},             // at least one digit
      {kKindNumeric, 0, 0, 40 * nine, 20, -1},    // at most twenty
      {kKindNumeric, 2, 0, 6 * nine, 6, -1},
      {0, 0, 0, 1, 1, -1},                        // at least one character
      {0, 0, 0, 300 * x, 254, -1},                // at most 254
      {0, 0, 0, 12 * x, 0, -1},                   // the widest sample inside the outline
      {0, 0, kOptSizedInches, 4000, 254, 2540},  // 25.4 inches at most
      {0, 0, kOptSizedInches, 1, 1, 10},            // ten units at least
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.pixels);
    FieldRecord* f = field(0, 20, k.kind, 5, k.decimals);
    f->options = k.options;
    f->fixedWidth = -1;
    view->ApplyItemWidth(f, 20, 20 + k.pixels - 1, false);
    if (k.width) {
      EXPECT_EQ(f->width, k.width);
    } else {
      // Its sample (a mark and letters) fits the pixels; one more letter
      // would not.
      EXPECT_LE(f->right - f->left + 1, k.pixels);
      f->width += 1;
      EXPECT_GE(doc.MeasureItem(f, f->font).width, k.pixels);
    }
    if (k.wrap >= 0) EXPECT_EQ(f->fixedWidth, k.wrap);
    else EXPECT_EQ(f->fixedWidth, -1);
  }
}

}  // namespace
