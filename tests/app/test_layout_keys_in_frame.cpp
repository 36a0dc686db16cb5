// Keys and the mouse on the layout through the real main frame: band
// lines marked with Shift+Space and the cursor keys, Ctrl+Home and
// Ctrl+End, Space typing a text, Alt+click, Ctrl+arrows in Move Fields,
// the text editor's colour, Ctrl+F7 with one or more objects, Alt
// suspending the snap of drags, the scroll bars held while a text is
// typed, the hover cursor and the outline of a line or box being resized.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <cstdlib>
#include <functional>

#include "app/status_bar.h"
#include "document/layout_cursors.h"
#include "layout/edit_text.h"
#include "layout/layout_views.h"
#include "platform/codepage.h"
#include "tests/app/layout_frame_report.h"

using namespace kes;
using test::LayoutFrameReport;

namespace {

// Four record lines under the page header, two of them with a text.
constexpr char kLinesScript[] =
    "[PageHeader]\nTextField=\"Orders\",F,0,0,B\n"
    "[Record]\nCharField=NAME,F,0.5\nNumField=AMOUNT,F,3,0,,8,2,0\n"
    "[Record]\nTextField=\"Second\",F,0.5\n"
    "[Record]\nTextField=\"Third\",F,0.5\n"
    "[Record]\n"
    "[Summary]\nTextField=\"Total\",F,0\n";

struct LayoutKeys : LayoutFrameReport {
  CKesView* view = nullptr;

  void open(const char* folder) {
    ixw::DbfLayout layout;
    layout.fields = {{"NAME", 'C', 20, 0}, {"AMOUNT", 'N', 10, 2}};
    ASSERT_NO_FATAL_FAILURE(build(
        folder, layout, {ixw::recordBytes(false, {ixw::charValue("Ann", 20), ixw::numberValue(1.5, 10, 2)})},
        kLinesScript));
    view = frame->layoutView();
    ASSERT_NE(view, nullptr);
    view->setFocus();
    QCoreApplication::processEvents();
  }
  // A key as the user presses it: to the text editor while one is open.
  void key(int k, Qt::KeyboardModifiers mods = {}) {
    QWidget* target = view->textEditor() ? static_cast<QWidget*>(view->textEditor()) : view;
    QTest::keyClick(target, Qt::Key(k), mods);
  }
  LayoutItem* textItem(const std::string& text) const {
    for (LayoutItem* i = doc.composite()->readingHead(); i; i = i->nextInReading)
      if (!(i->itemFlags & kItemNotText) && static_cast<const TextItem*>(i)->text == text) return i;
    return nullptr;
  }
  QPoint client(int x, int y) const { return {x - doc.m_cursor.scrollX, y - doc.m_cursor.scrollY}; }
  QPoint middleOf(const LayoutItem* i) const { return client((i->left + i->right) / 2, (i->top + i->bottom) / 2); }
  // A point on the line's baseline right of everything on it.
  QPoint emptyOn(int line) const { return client(doc.ColumnsToPixels(60), doc.bandLine(line).baseline - 2); }
  std::vector<int> selectedLines() const {
    std::vector<int> lines;
    for (int i = 0; i <= doc.lastBandLine(); ++i)
      if (doc.bandLine(i).flags & kBandLineSelected) lines.push_back(i);
    return lines;
  }
  // A mouse move with the left button down and these keys held.
  void dragTo(QPoint at, Qt::KeyboardModifiers keys) {
    QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, keys);
    QApplication::sendEvent(view, &move);
  }
  void drag(QPoint from, QPoint to, Qt::KeyboardModifiers keys) {
    QTest::mousePress(view, Qt::LeftButton, keys, from);
    dragTo(from + (to - from) / 2, keys);
    dragTo(to, keys);
    QTest::mouseRelease(view, Qt::LeftButton, keys, to);
  }
  QImage shot() const { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

bool dark(const QImage& image, int x, int y) { return image.rect().contains(x, y) && qGray(image.pixel(x, y)) < 128; }

// The longest run of dark pixels along a column or a row of the image.
int longestRun(const QImage& image, QPoint from, QPoint step, int length) {
  int best = 0, run = 0;
  for (int k = 0; k < length; ++k, from += step) {
    run = dark(image, from.x(), from.y()) ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

}  // namespace

// Shift+Space marks the cursor's band line with its objects; Down, Up and
// PgDn move the mark's end with the caret hidden, Down stopping at the
// last used line with a beep; Shift+Space again ends the marking and the
// lines stay marked.
TEST_F(LayoutKeys, ShiftSpaceMarksBandLinesWithTheCursorKeys) {
  ASSERT_NO_FATAL_FAILURE(open("keys_band_lines"));
  LayoutItem* second = textItem("Second");
  ASSERT_NE(second, nullptr);
  const int start = second->bandLine, last = doc.lastBandLine();
  ASSERT_GE(last - start, 2);
  QTest::mouseClick(view, Qt::LeftButton, {}, emptyOn(start));
  ASSERT_EQ(doc.m_cursor.line, start);
  ASSERT_FALSE(view->caretRect().isEmpty());

  key(Qt::Key_Space, Qt::ShiftModifier);
  EXPECT_EQ(view->mode(), kModeBandSelectKeys);
  EXPECT_EQ(selectedLines(), std::vector<int>{start});
  EXPECT_TRUE(second->itemFlags & kItemSelected);
  EXPECT_TRUE(view->caretRect().isEmpty());
  EXPECT_EQ(frame->statusBar()->paneText(0), "Mark lines with cursor keys. Press Enter when done");

  key(Qt::Key_Down);
  EXPECT_EQ(selectedLines(), (std::vector<int>{start, start + 1}));
  EXPECT_TRUE(textItem("Third")->itemFlags & kItemSelected);
  EXPECT_TRUE(view->caretRect().isEmpty());
  key(Qt::Key_Up);
  EXPECT_EQ(selectedLines(), std::vector<int>{start});
  EXPECT_FALSE(textItem("Third")->itemFlags & kItemSelected);
  // PgDn and Down stop at the last used line.
  key(Qt::Key_PageDown);
  EXPECT_EQ(doc.m_cursor.line, last);
  const int beeps = host.beeps();
  key(Qt::Key_Down);
  EXPECT_EQ(host.beeps(), beeps + 1);
  EXPECT_EQ(doc.m_cursor.line, last);
  std::vector<int> marked;
  for (int i = start; i <= last; ++i) marked.push_back(i);
  EXPECT_EQ(selectedLines(), marked);
  EXPECT_EQ(view->mode(), kModeBandSelectKeys);

  // Shift+Space only leaves the mode: the caret is back, the lines stay.
  key(Qt::Key_Space, Qt::ShiftModifier);
  EXPECT_EQ(view->mode(), 0);
  EXPECT_EQ(selectedLines(), marked);
  EXPECT_EQ(doc.m_selection.bandLines, int(marked.size()));
  EXPECT_FALSE(view->caretRect().isEmpty());
  // A new marking starts afresh; Enter ends it too.
  key(Qt::Key_Space, Qt::ShiftModifier);
  EXPECT_EQ(selectedLines(), std::vector<int>{doc.m_cursor.line});
  key(Qt::Key_Return);
  EXPECT_EQ(view->mode(), 0);
  EXPECT_EQ(selectedLines(), std::vector<int>{doc.m_cursor.line});
  EXPECT_FALSE(view->caretRect().isEmpty());
}

// Ctrl+End goes to column 0 of the line after the last band line, Ctrl+Home
// to the top-left corner, scrolling the layout back to its origin.
TEST_F(LayoutKeys, CtrlHomeAndCtrlEndGoToTheLayoutsCorners) {
  ASSERT_NO_FATAL_FAILURE(open("keys_corners"));
  QTest::mouseClick(view, Qt::LeftButton, {}, emptyOn(1));
  for (int k = 0; k < 3; ++k) key(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_GT(doc.m_cursor.scrollX, 0);

  key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(doc.m_cursor.line, doc.lastBandLine() + 1);
  EXPECT_EQ(doc.m_cursor.x, 0);
  EXPECT_EQ(doc.m_cursor.scrollX, 0);
  EXPECT_EQ(doc.m_cursor.y, doc.bandLine(doc.lastBandLine() + 1).baseline);
  EXPECT_FALSE(view->caretRect().isEmpty());
  EXPECT_EQ(view->caretRect().left(), 0);

  QTest::mouseClick(view, Qt::LeftButton, {}, emptyOn(2));
  for (int k = 0; k < 3; ++k) key(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_GT(doc.m_cursor.scrollX, 0);
  key(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(doc.m_cursor.line, 0);
  EXPECT_EQ(doc.m_cursor.x, 0);
  EXPECT_EQ(doc.m_cursor.y, doc.bandLine(0).baseline);
  EXPECT_EQ(doc.m_cursor.scrollX, 0);
  EXPECT_EQ(doc.m_cursor.scrollY, 0);
  EXPECT_EQ(view->horizontalBar()->value(), 0);
}

// Space on an empty spot opens the editor with a space, as typing does;
// on an object it selects the object.
TEST_F(LayoutKeys, SpaceOnAnEmptySpotStartsAText) {
  ASSERT_NO_FATAL_FAILURE(open("keys_space"));
  LayoutItem* second = textItem("Second");
  QTest::mouseClick(view, Qt::LeftButton, {}, emptyOn(second->bandLine));
  key(Qt::Key_Space);
  ASSERT_NE(view->textEditor(), nullptr);
  // The editor shows the space as the report's fill character.
  EXPECT_EQ(view->textEditor()->text(), QString(QChar(char16_t(cp1252ToUnicode(uint8_t(view->textEditor()->fillChar()))))));
  EXPECT_EQ(doc.m_selection.total, 0);
  key(Qt::Key_Escape);
  EXPECT_EQ(view->textEditor(), nullptr);

  doc.m_cursor.x = second->left;
  doc.m_cursor.line = second->bandLine;
  doc.m_cursor.y = second->bottom - second->descent;
  key(Qt::Key_Space);
  EXPECT_EQ(view->textEditor(), nullptr);
  EXPECT_EQ(doc.m_selection.total, 1);
  EXPECT_TRUE(second->itemFlags & kItemSelected);
}

// A click places the cursor on the nearest column boundary; with Alt
// held it stays where the click was.
TEST_F(LayoutKeys, AltClickPlacesTheCursorUnsnapped) {
  ASSERT_NO_FATAL_FAILURE(open("keys_alt_click"));
  ASSERT_TRUE(doc.m_snapTo);
  const int column = doc.ColumnsToPixels(1);
  const int x = 40 * column + column / 3;  // a third into a column
  const struct {
    Qt::KeyboardModifiers keys;
    int cursorX;
  } cases[] = {{Qt::NoModifier, 40 * column}, {Qt::AltModifier, x}};
  for (const auto& k : cases) {
    SCOPED_TRACE(int(k.keys));
    doc.m_cursor.x = 0;
    QTest::mouseClick(view, Qt::LeftButton, k.keys, client(x, doc.bandLine(2).baseline - 2));
    EXPECT_EQ(doc.m_cursor.x, k.cursorX);
    EXPECT_EQ(doc.m_cursor.line, 2);
  }
}

// In Move Fields (F7) Right and Left move the selection one column,
// Ctrl+Right and Ctrl+Left five.
TEST_F(LayoutKeys, CtrlArrowsMoveFieldsFiveColumns) {
  ASSERT_NO_FATAL_FAILURE(open("keys_move_five"));
  LayoutItem* second = textItem("Second");
  QTest::mouseClick(view, Qt::LeftButton, {}, middleOf(second));
  ASSERT_EQ(doc.m_selection.total, 1);
  key(Qt::Key_F7);
  const int column = doc.ColumnsToPixels(1);
  ASSERT_EQ(second->left % column, 0);
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers keys;
    int columns;
  } cases[] = {{Qt::Key_Right, Qt::NoModifier, 1},
               {Qt::Key_Right, Qt::ControlModifier, 5},
               {Qt::Key_Left, Qt::ControlModifier, -5},
               {Qt::Key_Left, Qt::NoModifier, -1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.columns);
    const int left = second->left;
    key(k.key, k.keys);
    EXPECT_EQ(second->left, left + k.columns * column);
  }
  key(Qt::Key_Return);
  EXPECT_EQ(view->mode(), 0);
}

// The editor of a text shows it in its colour: a new text in the default
// colour of the settings (red here), an existing one in its own (blue).
TEST_F(LayoutKeys, TheTextEditorShowsTheTextsColour) {
  ASSERT_NO_FATAL_FAILURE(open("keys_editor_colour"));
  doc.m_settings.defaultColour = 9;
  LayoutItem* second = textItem("Second");
  second->colour = 12;
  const struct {
    const char* text;
    std::function<void()> open;
    QColor colour;
  } cases[] = {
      {"a new text",
       [&] {
         QTest::mouseClick(view, Qt::LeftButton, {}, emptyOn(second->bandLine));
         key(Qt::Key_W);
         key(Qt::Key_W);
       },
       QColor(255, 0, 0)},
      {"an existing text",
       [&] { QTest::mouseDClick(view, Qt::LeftButton, {}, middleOf(second)); },
       QColor(0, 0, 255)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    k.open();
    CEditText* editor = view->textEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->palette().color(QPalette::Text), k.colour);
    const QImage shot = editor->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The glyphs' cores are drawn in the colour itself.
    int coloured = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        const QColor c = shot.pixelColor(x, y);
        if (std::abs(c.red() - k.colour.red()) + std::abs(c.green() - k.colour.green()) +
                std::abs(c.blue() - k.colour.blue()) < 60)
          ++coloured;
      }
    EXPECT_GT(coloured, 3);
    key(Qt::Key_Escape);
    ASSERT_EQ(view->textEditor(), nullptr);
  }
}

// Ctrl+F7 centres the one selected object on the report; with two
// selected it beeps and moves nothing.
TEST_F(LayoutKeys, CtrlF7CentresOneObjectAndBeepsForMore) {
  ASSERT_NO_FATAL_FAILURE(open("keys_centre"));
  LayoutItem* second = textItem("Second");
  LayoutItem* third = textItem("Third");
  QTest::mouseClick(view, Qt::LeftButton, {}, middleOf(second));
  QTest::mouseClick(view, Qt::LeftButton, Qt::ControlModifier, middleOf(third));
  ASSERT_EQ(doc.m_selection.total, 2);
  const int secondLeft = second->left, thirdLeft = third->left, beeps = host.beeps();
  key(Qt::Key_F7, Qt::ControlModifier);
  EXPECT_EQ(host.beeps(), beeps + 1);
  EXPECT_EQ(second->left, secondLeft);
  EXPECT_EQ(third->left, thirdLeft);

  key(Qt::Key_Escape);
  QTest::mouseClick(view, Qt::LeftButton, {}, middleOf(second));
  ASSERT_EQ(doc.m_selection.total, 1);
  key(Qt::Key_F7, Qt::ControlModifier);
  const int width = doc.ColumnsToPixels(doc.m_printableWidth);
  EXPECT_EQ(second->left, (width - (second->right - second->left)) / 2);
  EXPECT_EQ(third->left, thirdLeft);
  EXPECT_EQ(host.beeps(), beeps + 1);
}

// Held Alt suspends the snap for the event it comes with: a text dragged,
// a box drawn with the box tool and a box's side dragged land on pixels;
// without Alt on column boundaries.
TEST_F(LayoutKeys, AltSuspendsTheSnapOfDrags) {
  ASSERT_NO_FATAL_FAILURE(open("keys_alt"));
  ASSERT_TRUE(doc.m_snapTo);
  const int column = doc.ColumnsToPixels(1);
  ASSERT_GT(column, 4);
  const int odd = 2 * column - 3;  // nearer two columns than one, never whole
  const int line = textItem("Third")->bandLine + 1;

  for (const Qt::KeyboardModifiers keys : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::AltModifier)}) {
    const bool alt = keys != Qt::KeyboardModifiers();
    SCOPED_TRACE(alt ? "Alt" : "no Alt");
    // A text dragged right.
    LayoutItem* second = textItem("Second");
    const int before = second->left;
    ASSERT_EQ(before % column, 0);
    drag(middleOf(second), middleOf(second) + QPoint(odd, 0), keys);
    EXPECT_EQ(second->left - before, alt ? odd : 2 * column);

    // A box drawn from a point off the columns.
    ASSERT_TRUE(view->SendCommand(30450));
    const QPoint from = client(10 * column + 3, doc.bandLine(line).bottom - doc.bandLine(line).pixelHeight + 2);
    const size_t boxes = doc.m_boxes.size();
    drag(from, from + QPoint(4 * column + 3, 10), keys);
    ASSERT_EQ(doc.m_boxes.size(), boxes + 1);
    BoxItem* box = doc.m_boxes.back().get();
    EXPECT_EQ(box->left, alt ? 10 * column + 3 : 10 * column);

    // Its right side dragged by the side handle.
    QTest::mouseClick(view, Qt::LeftButton, {}, client(box->left + 2, box->top));
    ASSERT_TRUE(box->itemFlags & kItemSelected);
    const int right = box->right;
    const QPoint handle = client(box->right + 1, box->top + (box->bottom - box->top) / 2);
    drag(handle, handle + QPoint(odd, 0), keys);
    EXPECT_EQ(box->right % column == 0, !alt) << box->right - right;
    EXPECT_GT(box->right, right);
    key(Qt::Key_Escape);
  }
}

// The scroll bars do nothing while a text is typed in place (the editor
// would stay where the layout was) or while a preview runs; afterwards
// they scroll again.
TEST_F(LayoutKeys, ScrollBarsWaitWhileATextIsTyped) {
  ASSERT_NO_FATAL_FAILURE(open("keys_scroll"));
  QScrollBar* bar = view->horizontalBar();
  ASSERT_GT(bar->maximum(), 0);
  const QPoint pageRight(bar->width() - bar->height() * 3, bar->height() / 2);
  QTest::mouseClick(view, Qt::LeftButton, {}, emptyOn(textItem("Second")->bandLine));
  key(Qt::Key_A);
  ASSERT_NE(view->textEditor(), nullptr);
  const QRect editor = view->textEditor()->geometry();
  QTest::mouseClick(bar, Qt::LeftButton, {}, pageRight);
  EXPECT_EQ(doc.m_cursor.scrollX, 0);
  EXPECT_EQ(bar->value(), 0);
  ASSERT_NE(view->textEditor(), nullptr);
  EXPECT_EQ(view->textEditor()->geometry(), editor);
  key(Qt::Key_Escape);
  ASSERT_EQ(view->textEditor(), nullptr);

  doc.m_bPreviewOpen = true;
  QTest::mouseClick(bar, Qt::LeftButton, {}, pageRight);
  EXPECT_EQ(doc.m_cursor.scrollX, 0);
  doc.m_bPreviewOpen = false;
  QTest::mouseClick(bar, Qt::LeftButton, {}, pageRight);
  EXPECT_GT(doc.m_cursor.scrollX, 0);
  EXPECT_EQ(bar->value(), doc.m_cursor.scrollX);
}

// Hovering over an object shows the move cursor, beside it the arrow.
TEST_F(LayoutKeys, HoveringOverAnObjectShowsTheMoveCursor) {
  ASSERT_NO_FATAL_FAILURE(open("keys_hover"));
  LayoutItem* second = textItem("Second");
  const QCursor move = layoutCursor(doc, LayoutCursor::Move);
  // Moves without a button reach the view.
  EXPECT_TRUE(view->hasMouseTracking());
  QTest::mouseMove(view, middleOf(second));
  EXPECT_EQ(view->cursor().shape(), move.shape());
  EXPECT_EQ(view->cursor().pixmap().cacheKey(), move.pixmap().cacheKey());
  QTest::mouseMove(view, emptyOn(second->bandLine));
  EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
}

// While a line's end is dragged its outline is the one line; while a box's
// side is dragged each edge of the outline is dotted where the box has
// that side and dash-dotted where it has none.
TEST_F(LayoutKeys, ResizeOutlinesFollowTheLineOrTheBoxsSides) {
  ASSERT_NO_FATAL_FAILURE(open("keys_outline"));
  doc.m_settings.showGrid = 0;  // no dots under the outlines
  const int column = doc.ColumnsToPixels(1);
  const int line = textItem("Third")->bandLine + 1;
  const int top = doc.bandLine(line).bottom - doc.bandLine(line).pixelHeight + 4;
  // A line drawn with the line tool, then its right end dragged five
  // columns on: right of the line's old end only the outline is drawn.
  ASSERT_TRUE(view->SendCommand(30440));
  drag(client(10 * column, top), client(30 * column, top), {});
  BoxItem* rule = doc.m_boxes.back().get();
  ASSERT_TRUE(rule->itemFlags & kItemLine);
  QTest::mouseClick(view, Qt::LeftButton, {}, client((rule->left + rule->right) / 2, rule->top));
  ASSERT_TRUE(rule->itemFlags & kItemSelected);
  const QPoint end = client(rule->right + 1, rule->top + (rule->bottom - rule->top) / 2);
  QTest::mousePress(view, Qt::LeftButton, {}, end);
  dragTo(end + QPoint(5 * column, 0), {});
  ASSERT_EQ(view->mode(), kModeLineBoxSizing);
  QRect r = view->resizeOutline();
  QImage image = shot();
  const int clear = end.x() + 6, length = r.right() - 2 - clear;
  ASSERT_GT(length, 2 * column);
  EXPECT_EQ(longestRun(image, QPoint(clear, r.top()), QPoint(1, 0), length), length);
  for (int y = r.top() + 1; y <= r.bottom() + 2; ++y)
    EXPECT_EQ(longestRun(image, QPoint(clear, y), QPoint(1, 0), length), 0) << y;
  QTest::mouseRelease(view, Qt::LeftButton, {}, end + QPoint(5 * column, 0));

  // A box with only its top and bottom sides, its right side dragged five
  // columns on: the new right edge is dash-dotted (runs of four), the
  // bottom edge right of the old box dotted (single pixels).
  ASSERT_TRUE(view->SendCommand(30450));
  drag(client(10 * column, top), client(20 * column, top + 30), {});
  BoxItem* box = doc.m_boxes.back().get();
  ASSERT_TRUE(box->itemFlags & kItemBox);
  box->borderFlags = 0x04 | 0x08;
  QTest::mouseClick(view, Qt::LeftButton, {}, client(box->left + 3, box->top));
  ASSERT_TRUE(box->itemFlags & kItemSelected);
  const QPoint side = client(box->right + 1, box->top + (box->bottom - box->top) / 2);
  QTest::mousePress(view, Qt::LeftButton, {}, side);
  dragTo(side + QPoint(5 * column, 0), {});
  r = view->resizeOutline();
  image = shot();
  EXPECT_GE(longestRun(image, QPoint(r.right() + 1, r.top() + 4), QPoint(0, 1), r.height() - 8), 3);
  EXPECT_EQ(longestRun(image, QPoint(side.x() + 6, r.bottom() + 1), QPoint(1, 0), r.right() - side.x() - 8), 1);
  QTest::mouseRelease(view, Qt::LeftButton, {}, side + QPoint(5 * column, 0));
}
