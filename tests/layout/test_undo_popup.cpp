// The Undo and Redo buttons' popup offscreen: the rows it shows and
// chooses, its caption, scrolling by keys, closing without action, where
// it opens, and the n actions it carries out on a layout view's stacks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include "layout/undo_popup.h"
#include "platform/ui/scripted_host.h"
#include "tests/layout/layout_view_fixture.h"

using namespace kes;

namespace {

struct UndoPopupTest : test::LayoutViewFixture {
  UndoCaptionWnd* slot = nullptr;

  // A popup over n texts "Action 1" (newest) .. "Action n" at anchor.
  UndoCaptionWnd* openPopup(int n, bool undo = true, QPoint anchor = {100, 100}, QPoint right = {160, 100}) {
    std::vector<std::string> texts;
    for (int i = 1; i <= n; ++i) texts.push_back("Action " + std::to_string(i));
    auto* popup = new UndoCaptionWnd();
    popup->SetTexts(texts);
    popup->SetView(view.get());
    popup->SetOwnerSlot(&slot);
    slot = popup;
    if (!popup->Create(anchor, right, nullptr, undo ? 30100 : 30180, undo)) popup->Close();
    return slot;
  }
  // n entries on the view's undo stack (type 7, nothing to restore).
  void stack(int n) {
    view->undoStack().clear();
    for (int i = 0; i < n; ++i) view->undoStack().push_back({7, 0, 0, {}});
  }
  void TearDown() override {
    delete slot;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    test::LayoutViewFixture::TearDown();
  }
};

// Three texts: the newest is chosen and highlighted, the caption counts
// the chosen rows, and a click on a row (press, then release) undoes them
// all.
TEST_F(UndoPopupTest, ThreeTextsHoverAndClick) {
  lines({kBandRecord});
  open();
  stack(5);
  UndoCaptionWnd* popup = openPopup(3);
  ASSERT_NE(popup, nullptr);
  UndoListWnd& list = popup->list();
  EXPECT_EQ(list.hoverIndex(), 0);
  EXPECT_EQ(list.scrollBar(), nullptr);
  EXPECT_EQ(popup->CaptionText(), "Undo 1 Action");
  EXPECT_EQ(popup->geometry().topLeft(), QPoint(100, 100));
  EXPECT_EQ(popup->size(), QSize(popup->listSize().width() + 6,
                                 popup->listSize().height() + popup->captionHeight() + 9));
  const int h = list.itemHeight();
  const QColor highlight = list.palette().color(QPalette::Highlight);
  QImage shot = list.grab().toImage();
  EXPECT_EQ(shot.pixelColor(list.width() - 10, h / 2), highlight);
  EXPECT_NE(shot.pixelColor(list.width() - 10, h + h / 2), highlight);
  list.HoverAt(2 * h + 1);
  EXPECT_EQ(popup->CaptionText(), "Undo 3 Actions");
  shot = list.grab().toImage();
  EXPECT_EQ(shot.pixelColor(list.width() - 10, 2 * h + h / 2), highlight);
  list.HoverAt(5 * h);  // below the last text: nothing changes
  EXPECT_EQ(list.hoverIndex(), 2);
  // The press on a row keeps the popup open; the release carries out.
  QTest::mousePress(&list, Qt::LeftButton, {}, QPoint(10, 2 * h + 1));
  EXPECT_EQ(slot, popup);
  EXPECT_TRUE(popup->isVisible());
  EXPECT_EQ(view->undoStack().size(), 5u);
  QTest::mouseRelease(&list, Qt::LeftButton, {}, QPoint(10, 2 * h + 1));
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(view->undoStack().size(), 2u) << "three of five undone";
}

// Ten texts: six rows with a scroll bar; the keys scroll and the choice
// follows; Enter carries out ten actions.
TEST_F(UndoPopupTest, TenTextsScrollByKeys) {
  lines({kBandRecord});
  open();
  stack(10);
  UndoCaptionWnd* popup = openPopup(10);
  ASSERT_NE(popup, nullptr);
  UndoListWnd& list = popup->list();
  ASSERT_NE(list.scrollBar(), nullptr);
  EXPECT_EQ(list.scrollBar()->maximum(), 4);
  struct Step {
    Qt::Key key;
    int top, hover;
  } steps[] = {
      {Qt::Key_Down, 1, 6},   {Qt::Key_Up, 0, 0},    {Qt::Key_Up, 0, 0},      {Qt::Key_PageDown, 4, 9},
      {Qt::Key_PageDown, 4, 9}, {Qt::Key_Home, 0, 0}, {Qt::Key_End, 4, 9},    {Qt::Key_PageUp, 0, 0},
      {Qt::Key_PageDown, 4, 9},
  };
  for (const Step& s : steps) {
    QTest::keyClick(&list, s.key);
    EXPECT_EQ(list.topIndex(), s.top) << s.key;
    EXPECT_EQ(list.hoverIndex(), s.hover) << s.key;
    EXPECT_EQ(list.scrollBar()->value(), s.top);
  }
  EXPECT_EQ(popup->CaptionText(), "Undo 10 Actions");
  QTest::keyClick(&list, Qt::Key_Return);
  EXPECT_EQ(slot, nullptr);
  EXPECT_TRUE(view->undoStack().empty()) << "all ten undone";
}

// Two texts: no scroll range, so Down moves nothing; the mouse still
// chooses. Escape and a click on the caption close without an action.
TEST_F(UndoPopupTest, FewTextsAndClosingWithoutAction) {
  lines({kBandRecord});
  open();
  stack(2);
  UndoCaptionWnd* popup = openPopup(2, false);
  ASSERT_NE(popup, nullptr);
  QTest::keyClick(&popup->list(), Qt::Key_Down);
  EXPECT_EQ(popup->list().hoverIndex(), 0);
  popup->list().HoverAt(popup->list().itemHeight());
  EXPECT_EQ(popup->CaptionText(), "Redo 2 Actions");
  QTest::keyClick(&popup->list(), Qt::Key_Escape);
  EXPECT_EQ(slot, nullptr);

  popup = openPopup(2);
  ASSERT_NE(popup, nullptr);
  QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(10, popup->height() - 4));
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(view->undoStack().size(), 2u) << "nothing undone";

  // Without texts the list cannot be made: the popup goes at once.
  EXPECT_EQ(openPopup(0), nullptr);
}

// Near the work area's right edge the popup ends at the button's right
// edge instead of starting at its left edge.
TEST_F(UndoPopupTest, NearTheRightEdgeItEndsAtTheButtonsRight) {
  lines({kBandRecord});
  open();
  const QRect work = dialogHost().desktopRect() & QGuiApplication::primaryScreen()->availableGeometry();
  UndoCaptionWnd* popup = openPopup(3, true, QPoint(work.right() - 30, 50), QPoint(work.right() - 5, 50));
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->geometry().right(), work.right() - 6);
  EXPECT_EQ(popup->geometry().top(), 50);
}

}  // namespace
