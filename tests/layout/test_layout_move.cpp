// Moving items on the layout: mouse drags snapped to columns and band
// lines with one Move entry, the keyboard move's column, pixel and
// band-line steps, the auto-scroll loop of a drag leaving the window,
// Ctrl+F7 and Alt+Insert / Alt+Delete.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include "document/undo_list.h"
#include "tests/layout/layout_view_fixture.h"

using namespace kes;

namespace {

enum : uint32_t {
  kMvUp = 20000, kMvDown = 20001, kMvLeft = 20006, kMvRight = 20007, kMvHome = 20004, kMvEnd = 20005,
  kMvAltLeft = 20112, kMvAltRight = 20116, kMvAltUp = 20104, kMvEnter = 20046, kMvEscape = 20045,
  kMvMoveFields = 30150, kMvUndo = 30100, kMvRedo = 30180, kMvCentre = 20044, kMvInsertSpace = 20032,
  kMvDeleteSpace = 20033,
};

struct LayoutMove : test::LayoutViewFixture {
  LayoutUndoStack& stacks() { return *doc.m_pUndoStack; }
  bool send(uint32_t id) { return view->SendCommand(id); }
  static QPoint middleOf(const LayoutItem* i, const CKesDoc& d) {
    return {(i->left + i->right) / 2 - d.m_cursor.scrollX, (i->top + i->bottom) / 2 - d.m_cursor.scrollY};
  }
  QRect rectOf(const LayoutItem* i) const { return QRect(QPoint(i->left, i->top), QPoint(i->right, i->bottom)); }
};

TEST_F(LayoutMove, ADragSnapsToColumnsAndLinesAndUndoesInOneStep) {
  lines({kBandRecord, kBandRecord, kBandRecord});
  TextItem* t = text("Amount", 0, 5);
  TextItem* other = text("Other", 2, 30);
  open();
  const QRect before = rectOf(t);
  const int lineHeight = doc.bandLine(1).bottom - doc.bandLine(0).bottom;
  const QPoint from = middleOf(t, doc);
  // Two columns and a bit right, a line and a bit down: the text lands
  // on the columns and on the next line's baseline.
  QTest::mousePress(view.get(), Qt::LeftButton, {}, from);
  EXPECT_EQ(view->mode(), kModeMouseMove);
  QTest::mouseMove(view.get(), from + QPoint(10, 3));
  QTest::mouseMove(view.get(), from + QPoint(23, lineHeight + 4));
  QTest::mouseRelease(view.get(), Qt::LeftButton, {}, from + QPoint(23, lineHeight + 4));
  EXPECT_EQ(view->mode(), 0);
  EXPECT_EQ(t->left, before.left() + 20);
  EXPECT_EQ(t->bandLine, 1);
  EXPECT_EQ(t->bottom - t->descent, doc.bandLine(1).baseline);
  EXPECT_EQ(doc.m_cursor.current, t);
  ASSERT_EQ(stacks().undo.size(), 1u);
  EXPECT_EQ(stacks().undo.back().type, kUndoMove);
  EXPECT_EQ(stacks().undo.back().count, 1);
  const QRect moved = rectOf(t);

  // Undo takes it back with its line, Redo moves it again.
  ASSERT_TRUE(send(kMvUndo));
  EXPECT_EQ(rectOf(t), before);
  EXPECT_EQ(t->bandLine, 0);
  ASSERT_TRUE(send(kMvRedo));
  EXPECT_EQ(rectOf(t), moved);
  EXPECT_EQ(t->bandLine, 1);

  // A click without a move selects the item alone and pushes nothing.
  const size_t entries = stacks().undo.size();
  doc.DeselectAllItems();
  doc.SetItemSelected(other, true);
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, middleOf(t, doc));
  EXPECT_EQ(stacks().undo.size(), entries);
  EXPECT_EQ(doc.m_selection.total, 1);
  EXPECT_TRUE(t->itemFlags & kItemSelected);
  EXPECT_EQ(rectOf(t), moved);
}

TEST_F(LayoutMove, DraggingSeveralMovesThemAllAndACtrlClickOnlyToggles) {
  lines({kBandRecord, kBandRecord, kBandRecord, kBandRecord});
  TextItem* a = text("First", 0, 4);
  TextItem* b = text("Second", 1, 20);
  open();
  BoxItem* box1 = box(2, 300, doc.bandLine(2).bottom - 15, 360, doc.bandLine(2).bottom);
  QTest::mouseClick(view.get(), Qt::LeftButton, Qt::ControlModifier, middleOf(a, doc));
  QTest::mouseClick(view.get(), Qt::LeftButton, Qt::ControlModifier, middleOf(b, doc));
  EXPECT_EQ(doc.m_selection.total, 2);
  EXPECT_TRUE(stacks().undo.empty());
  const int aLeft = a->left, bLeft = b->left, aLine = a->bandLine, bLine = b->bandLine;
  const int lineHeight = doc.bandLine(1).bottom - doc.bandLine(0).bottom;
  const QPoint from = middleOf(b, doc);
  QTest::mousePress(view.get(), Qt::LeftButton, {}, from);
  QTest::mouseMove(view.get(), from + QPoint(-31, lineHeight + 3));
  QTest::mouseRelease(view.get(), Qt::LeftButton, {}, from + QPoint(-31, lineHeight + 3));
  // Both keep their distance and go down one line together.
  EXPECT_EQ(a->left, aLeft - 30);
  EXPECT_EQ(b->left, bLeft - 30);
  EXPECT_EQ(a->bandLine, aLine + 1);
  EXPECT_EQ(b->bandLine, bLine + 1);
  ASSERT_EQ(stacks().undo.size(), 1u);
  EXPECT_EQ(stacks().undo.back().count, 2);
  // The box was not selected and stayed.
  EXPECT_EQ(box1->left, 300);
}

TEST_F(LayoutMove, KeyboardStepsByBoundaryColumnsPixelsAndBandLines) {
  lines({kBandRecord, kBandRecord, kBandRecord});
  TextItem* t = text("Key", 1, 3);
  open();
  t->left += 3, t->right += 3;  // between two columns
  doc.SetItemSelected(t, true);
  const int width = t->right - t->left;
  ASSERT_TRUE(send(kMvMoveFields));
  EXPECT_EQ(view->mode(), kModeKeyboardMove);
  // Arrows move the selection, not the cursor; the first step reaches
  // the boundary, then whole columns; Alt moves pixels.
  struct Step {
    uint32_t key;
    int left, line;
  } const steps[] = {
      {kMvRight, 40, 1}, {kMvRight, 50, 1}, {kMvAltRight, 51, 1}, {kMvLeft, 50, 1}, {kMvLeft, 40, 1},
      {kMvAltLeft, 39, 1}, {kMvDown, 39, 2}, {kMvDown, 39, 2}, {kMvUp, 39, 1}, {kMvUp, 39, 0},
      {kMvUp, 39, 0},    {kMvHome, 0, 0},   {kMvLeft, 0, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.key);
    ASSERT_TRUE(send(s.key));
    EXPECT_EQ(t->left, s.left);
    EXPECT_EQ(t->right - t->left, width);
    EXPECT_EQ(t->bandLine, s.line);
  }
  // Alt moves a text by pixels vertically too.
  ASSERT_TRUE(send(kMvDown));
  ASSERT_TRUE(send(kMvAltUp));
  EXPECT_EQ(t->top, doc.bandLine(1).bottom - (t->bottom - t->top) - 1);
  ASSERT_TRUE(send(kMvEnter));
  EXPECT_EQ(view->mode(), 0);
  ASSERT_EQ(stacks().undo.size(), 1u);
  EXPECT_EQ(stacks().undo.back().positions()->front().left, 33);
}

TEST_F(LayoutMove, KeyboardMovesStayInsideTheLayoutAndAnUnmovedEndPushesNothing) {
  lines({kBandRecord, kBandRecord});
  doc.m_printableWidth = 60;
  TextItem* t = text("Edge", 0, 10);
  open();
  doc.SetItemSelected(t, true);
  ASSERT_TRUE(send(kMvMoveFields));
  ASSERT_TRUE(send(kMvEscape));
  EXPECT_EQ(view->mode(), 0);
  EXPECT_TRUE(stacks().undo.empty());

  // End puts its right edge on the report's width; at the layout's width
  // Right does nothing.
  ASSERT_TRUE(send(kMvMoveFields));
  ASSERT_TRUE(send(kMvEnd));
  EXPECT_EQ(t->right, 600);
  const int w = t->right - t->left;
  t->right = int(doc.m_rowUnit), t->left = t->right - w;
  ASSERT_TRUE(send(kMvRight));
  EXPECT_EQ(t->right, int(doc.m_rowUnit));
  ASSERT_TRUE(send(kMvEnter));
  EXPECT_EQ(stacks().undo.size(), 1u);
}

TEST_F(LayoutMove, ATextMovedOntoANewPageLineIsReported) {
  lines({kBandRecord, kBandRecord, kBandRecord});
  doc.bandLine(2).flags |= kLineNewPage;
  TextItem* t = text("Paged", 1, 3);
  open();
  QWidget frame;  // messages show over the main window
  doc.dialogs().SetFrameWindow(&frame);
  doc.SetItemSelected(t, true);
  ASSERT_TRUE(send(kMvMoveFields));
  ASSERT_TRUE(send(kMvDown));
  EXPECT_TRUE(messages.empty());
  ASSERT_TRUE(send(kMvEnter));
  EXPECT_EQ(t->bandLine, 2);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Object is positioned on new page line");
  doc.dialogs().SetFrameWindow(nullptr);
}

// The drag leaves the window downwards: the loop scrolls and carries the
// item until the button comes up outside, which ends the move as a
// release inside would.
TEST_F(LayoutMove, ADragBelowTheWindowScrollsUntilTheReleaseOutside) {
  lines(std::vector<uint8_t>(40, kBandRecord));
  TextItem* t = text("Carried", 2, 5);
  open(400, 200);
  const int top = t->top;
  const QPoint from = middleOf(t, doc);
  const QPoint below(from.x(), view->clientHeight() + 30);
  QTest::mousePress(view.get(), Qt::LeftButton, {}, from);
  int scrolledBeforeRelease = 0;
  QTimer::singleShot(30, view.get(), [&] {
    scrolledBeforeRelease = doc.m_cursor.scrollY;
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, below);
  });
  QTest::mouseMove(view.get(), below);
  EXPECT_FALSE(view->autoScrolling());
  EXPECT_EQ(view->mode(), 0);
  EXPECT_GT(scrolledBeforeRelease, 0);
  EXPECT_GT(doc.m_cursor.scrollY, 0);
  EXPECT_GT(t->top, top + view->clientHeight() / 2);
  EXPECT_EQ(t->bandLine, doc.BandLineFromY(t->bottom - t->descent));
  ASSERT_EQ(stacks().undo.size(), 1u);
}

TEST_F(LayoutMove, ThePointersReturnHandsTheDragBack) {
  lines(std::vector<uint8_t>(40, kBandRecord));
  TextItem* t = text("Back", 2, 5);
  open(400, 200);
  const QPoint from = middleOf(t, doc);
  QTest::mousePress(view.get(), Qt::LeftButton, {}, from);
  bool loopRanOnReturn = true;
  QTimer::singleShot(20, view.get(), [&] {
    QTest::mouseMove(view.get(), QPoint(from.x(), 50));
    loopRanOnReturn = view->autoScrolling();
  });
  QTest::mouseMove(view.get(), QPoint(from.x(), -20));
  EXPECT_FALSE(loopRanOnReturn);
  EXPECT_EQ(view->mode(), kModeMouseMove);
  QCoreApplication::processEvents();  // the move handed back
  QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(from.x(), 50));
  EXPECT_EQ(view->mode(), 0);
  // Back in the window, the text follows the pointer onto a line there.
  EXPECT_GE(t->top - doc.m_cursor.scrollY, 0);
  EXPECT_LT(t->top - doc.m_cursor.scrollY, 60);
}

TEST_F(LayoutMove, TheHorizontalStepGrowsWithTheGridsDensity) {
  lines(std::vector<uint8_t>(30, kBandRecord));
  text("x", 0, 0);
  open(800, 400);
  doc.m_settings.showGrid = 0;
  EXPECT_EQ(view->AutoScrollSpeed(20), 20);
  doc.m_settings.showGrid = 1;
  // About 78 dots a row on every visible line.
  int visible = 0;
  for (int i = 0; i < 30; ++i) visible += doc.bandLine(i).bottom <= view->clientHeight();
  EXPECT_EQ(view->GridDensity(), std::max(1, visible * (view->clientWidth() / 10) / 400));
  EXPECT_GT(view->GridDensity(), 1);
  EXPECT_EQ(view->AutoScrollSpeed(20), 20 * view->GridDensity());
}

TEST_F(LayoutMove, CtrlF7CentresTheFirstSelectedItemOnTheReport) {
  lines({kBandRecord});
  doc.m_printableWidth = 60;
  TextItem* t = text("Centre me", 0, 2);
  open();
  doc.SetItemSelected(t, true);
  const int w = t->right - t->left;
  ASSERT_TRUE(send(kMvCentre));
  EXPECT_EQ(t->left, (600 - w) / 2);
  EXPECT_EQ(t->right - t->left, w);
  EXPECT_EQ(t->textFlags & 0xF0, 0x20);
}

TEST_F(LayoutMove, AltInsertAndAltDeleteShiftTheItemsRightOfTheCursor) {
  lines({kBandRecord, kBandRecord, kBandRecord});
  TextItem* left = text("Left", 0, 2);
  TextItem* right = text("Right", 0, 10);
  TextItem* below = text("Below", 1, 10);
  open();
  doc.m_cursor.line = 0;
  doc.m_cursor.x = 50;
  doc.m_cursor.y = doc.bandLine(0).baseline;
  ASSERT_TRUE(send(kMvInsertSpace));
  EXPECT_EQ(left->left, 20);
  EXPECT_EQ(right->left, 110);
  EXPECT_EQ(below->left, 100);
  ASSERT_TRUE(send(kMvDeleteSpace));
  ASSERT_TRUE(send(kMvDeleteSpace));
  EXPECT_EQ(right->left, 90);
  EXPECT_EQ(left->left, 20);
  // One that would reach the layout's width stops Alt+Insert for all.
  right->right = int(doc.m_rowUnit) - 2;
  ASSERT_TRUE(send(kMvInsertSpace));
  EXPECT_EQ(right->right, int(doc.m_rowUnit) - 2);
  // Nothing at all on a New Page line.
  right->left = 90, right->right = 140;
  doc.bandLine(0).flags |= kLineNewPage;
  send(kMvInsertSpace);
  send(kMvDeleteSpace);
  EXPECT_EQ(right->left, 90);
}

}  // namespace
