// The rubber band on the layout: marquees toggling what they meet (shown
// dotted while dragging, gone after), a marquee inside a box sparing it,
// a marquee ended in a box after the view scrolled, and the line and box
// tools placing their objects with their undo entries, the picture tool
// its picture.
#include <gtest/gtest.h>

#include <QPainter>
#include <filesystem>
#include <QTest>
#include <QTimer>

#include "document/undo_list.h"
#include "layout/line_box_tool.h"
#include "layout/object_transfer.h"
#include "tests/layout/layout_view_fixture.h"

using namespace kes;

namespace {

constexpr uint32_t kRbInsertLine = 30440, kRbInsertBox = 30450, kRbInsertChart = 30470, kRbEscape = 20045;

struct LayoutRubber : test::LayoutViewFixture {
  LayoutUndoStack& stacks() { return *doc.m_pUndoStack; }
  void drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mousePress(view.get(), Qt::LeftButton, modifiers, from);
    QTest::mouseMove(view.get(), (from + to) / 2);
    QTest::mouseMove(view.get(), to);
    QTest::mouseRelease(view.get(), Qt::LeftButton, modifiers, to);
  }
  static bool selected(const LayoutItem* i) { return (i->itemFlags & kItemSelected) != 0; }
};

TEST_F(LayoutRubber, AMarqueeTogglesWhatItMeetsAndShowsDottedWhileDragging) {
  lines({kBandRecord, kBandRecord, kBandRecord, kBandRecord});
  doc.m_settings.showGrid = 0;
  TextItem* a = text("Alpha", 0, 5);
  TextItem* b = text("Beta", 1, 12);
  TextItem* far = text("Far", 3, 50);
  open();
  doc.SetItemSelected(b, true);
  const QPoint from(30, 1), to(b->right + 20, b->bottom + 2);
  // Ctrl keeps the selection: the marquee flips both.
  QTest::mousePress(view.get(), Qt::LeftButton, Qt::ControlModifier, from);
  QTest::mouseMove(view.get(), to);
  EXPECT_EQ(view->mode(), kModeRubberBand);
  const QImage during = shot();
  const int span = to.x() - from.x() - 40;
  const QRect bottomEdge(from.x() + 20, to.y() + 1, span, 1);
  const int dotted = test::LayoutViewFixture::inked(during, bottomEdge);
  EXPECT_GE(dotted, span / 3);
  EXPECT_LT(dotted, span);
  QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::ControlModifier, to);
  EXPECT_EQ(view->mode(), 0);
  EXPECT_EQ(test::LayoutViewFixture::inked(shot(), bottomEdge), 0);
  EXPECT_TRUE(selected(a));
  EXPECT_FALSE(selected(b));
  EXPECT_FALSE(selected(far));
  EXPECT_EQ(doc.m_selection.total, 1);
  EXPECT_TRUE(stacks().undo.empty());

  // A Ctrl+click on a text toggles it alone; a plain click on empty
  // layout toggles nothing and clears the selection.
  const QPoint onFar((far->left + far->right) / 2, (far->top + far->bottom) / 2);
  QTest::mouseClick(view.get(), Qt::LeftButton, Qt::ControlModifier, onFar);
  EXPECT_TRUE(selected(far));
  EXPECT_TRUE(selected(a));
  EXPECT_EQ(doc.m_cursor.current, far);
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(700, 2));
  EXPECT_EQ(doc.m_selection.total, 0);
  EXPECT_EQ(doc.m_cursor.line, 0);
}

TEST_F(LayoutRubber, AMarqueeInsideABoxSparesTheBoxButNotWhatItHolds) {
  lines({kBandRecord, kBandRecord, kBandRecord, kBandRecord, kBandRecord});
  TextItem* inner = text("Inner", 2, 20);
  open();
  BoxItem* frame = box(0, 150, 2, 450, doc.bandLine(4).bottom - 2);
  const QPoint from(inner->left - 15, inner->top - 4), to(inner->right + 15, inner->bottom + 4);
  drag(from, to);
  EXPECT_TRUE(selected(inner));
  EXPECT_FALSE(selected(frame));
  // A marquee crossing the box's frame takes the box too.
  drag(QPoint(120, from.y()), to, Qt::ControlModifier);
  EXPECT_TRUE(selected(frame));
  EXPECT_FALSE(selected(inner));
}

// A click is a marquee of a pixel: with a box already selected it stops
// at the first graphic it toggles; without, it goes on to the line under
// the same point.
TEST_F(LayoutRubber, WithABoxSelectedAClickStopsAtTheGraphicItToggles) {
  lines({kBandRecord, kBandRecord, kBandRecord, kBandRecord, kBandRecord});
  open();
  BoxItem* chosen = box(0, 300, 2, 340, 12);
  // The line runs just above the box's top side; the box comes later in
  // reading order, so the walk from the back meets it first.
  BoxItem* line = box(2, 50, 58, 250, 58, kItemLine);
  BoxItem* frame = box(3, 100, 60, 200, 120);
  for (const bool boxSelected : {true, false}) {
    SCOPED_TRACE(boxSelected);
    view->DeselectAll();
    if (boxSelected) doc.SetItemSelected(chosen, true);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(150, 60));
    EXPECT_TRUE(selected(frame));
    EXPECT_EQ(selected(line), !boxSelected);
    EXPECT_EQ(selected(chosen), boxSelected);
  }
}

// The marquee starts inside a tall box, leaves the window below, the view
// scrolls, and the button comes up on the box's frame inside the window:
// that release point, already in client coordinates, toggles the box.
TEST_F(LayoutRubber, AMarqueeEndedOnABoxFrameAfterScrollingTakesTheBox) {
  lines(std::vector<uint8_t>(40, kBandRecord));
  doc.m_settings.showGrid = 0;
  open(400, 200);
  view->move(300, 200);
  const int layoutBottom = doc.bandLine(39).bottom;
  BoxItem* tall = box(0, 100, 10, 300, layoutBottom + 400);
  const QPoint from(200, 150), below(200, view->clientHeight() + 30), onFrame(101, 100);
  QTest::mousePress(view.get(), Qt::LeftButton, {}, from);
  int scrolled = 0;
  QTimer::singleShot(30, view.get(), [&] {
    scrolled = doc.m_cursor.scrollY;
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, onFrame);
  });
  QTest::mouseMove(view.get(), below);
  EXPECT_GT(scrolled, 0);
  EXPECT_EQ(view->mode(), 0);
  // The band's start kept its layout point while the view scrolled.
  EXPECT_EQ(view->rubberStart().y() + doc.m_cursor.scrollY, from.y());
  EXPECT_TRUE(selected(tall));
  EXPECT_EQ(doc.m_selection.boxes, 1);
}

TEST_F(LayoutRubber, TheLineToolDrawsByTheDragsLongerDirection) {
  lines({kBandRecord, kBandRecord, kBandRecord, kBandRecord, kBandRecord, kBandRecord});
  doc.m_settings.showGrid = 0;
  open();
  struct Case {
    QPoint from, to;
    bool vertical;
  } const cases[] = {
      {{100, 20}, {100, 20}, false},  // a click: one inch of the ruler
      {{200, 20}, {250, 80}, true},   // 50 right, 60 down
      {{300, 20}, {360, 70}, false},  // 60 right, 50 down
  };
  size_t entries = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.to.x());
    ASSERT_TRUE(view->SendCommand(kRbInsertLine));
    EXPECT_EQ(doc.m_toolMode, CKesDoc::kToolLine);
    drag(k.from, k.to);
    EXPECT_EQ(doc.m_toolMode, 0u);
    ASSERT_EQ(stacks().undo.size(), ++entries);
    const UndoEntry& e = stacks().undo.back();
    EXPECT_EQ(e.type, kUndoInsertLine);
    const auto* line = static_cast<const BoxItem*>(e.firstItem());
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->itemFlags & kItemLine);
    EXPECT_EQ((line->borderFlags & 0x40) != 0, k.vertical);
    EXPECT_EQ(line->borderFlags & 0x80, 0x80);
    EXPECT_EQ(doc.m_cursor.current, line);
    if (k.to == k.from) {
      EXPECT_EQ(line->right - line->left + 1, doc.LayoutInchX());
      EXPECT_EQ(line->top, line->bottom);
    } else if (k.vertical) {
      EXPECT_EQ(line->left, line->right);
      EXPECT_GT(line->bottom - line->top, 40);
    } else {
      EXPECT_EQ(line->top, line->bottom);
      EXPECT_EQ(line->right - line->left, 60);
    }
  }
  // On an Automatic line a horizontal line ends on the line's last row.
  const BoxItem* last = static_cast<const BoxItem*>(stacks().undo.back().firstItem());
  EXPECT_EQ(last->bottom, doc.bandLine(last->bandLine).bottom);
}

// A vertical line whose top falls on a band line's last row starts on the
// next line's first row, whether the view is scrolled or not.
TEST_F(LayoutRubber, AVerticalLineStartedOnABandLineBottomBeginsBelowIt) {
  lines(std::vector<uint8_t>(20, kBandRecord));
  open(400, 200);
  for (const int scroll : {0, 30}) {
    SCOPED_TRACE(scroll);
    doc.m_cursor.scrollY = scroll;
    const int bottom = doc.bandLine(4).bottom;
    BoxItem* l = DrawLineFromDrag(doc, 120, bottom - scroll, 121, bottom - scroll + 50);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->top, bottom + 1);
    EXPECT_EQ(l->bottom, bottom + 50);
    EXPECT_EQ(l->bandLine, 5);
    // One pixel above the boundary the line starts where it was drawn.
    BoxItem* m = DrawLineFromDrag(doc, 140, bottom - scroll - 1, 140, bottom - scroll + 50);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->top, bottom - 1);
  }
}

TEST_F(LayoutRubber, TheBoxToolPlacesASnappedBoxWithAllSidesAndEscDisarms) {
  lines({kBandRecord, kBandRecord, kBandRecord, kBandRecord, kBandRecord});
  doc.m_settings.showGrid = 0;
  TextItem* t = text("Kept", 4, 2);
  open();
  doc.SetItemSelected(t, true);
  ASSERT_TRUE(view->SendCommand(kRbInsertBox));
  EXPECT_EQ(doc.m_selection.total, 0);
  ASSERT_TRUE(view->SendCommand(kRbEscape));
  EXPECT_EQ(doc.m_toolMode, 0u);
  ASSERT_TRUE(view->SendCommand(kRbInsertBox));
  drag(QPoint(103, 5), QPoint(247, doc.bandLine(2).bottom - 3));
  ASSERT_EQ(stacks().undo.size(), 1u);
  const UndoEntry& e = stacks().undo.back();
  EXPECT_EQ(e.type, kUndoInsertBox);
  EXPECT_EQ(e.count, 1);
  const auto* b = static_cast<const BoxItem*>(e.firstItem());
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->itemFlags & kItemBox);
  EXPECT_EQ(b->borderFlags, 0x0F);
  EXPECT_EQ(b->lineWidth, 1);
  EXPECT_EQ(b->pattern, 255);
  EXPECT_EQ(b->shadeBackground, 255);
  // Snapped: columns either side, the top and bottom of the lines met.
  EXPECT_EQ(b->left, 100);
  EXPECT_EQ(b->right, 250);
  EXPECT_EQ(b->top, doc.bandLine(0).topRow());
  EXPECT_EQ(b->bottom, doc.bandLine(2).bottom);
  EXPECT_EQ(e.positions()->front().bottom, b->bottom);
  EXPECT_FALSE(selected(t));
}

// A box drawn below the layout stands on the empty lines under it, which
// the table then reaches: not on line 255 with the last band stretched to
// it.
TEST_F(LayoutRubber, ABoxDrawnBelowTheLayoutOpensTheLinesUnderIt) {
  lines({kBandRecord, kBandSummary});
  doc.m_settings.showGrid = 0;
  text("x", 0, 0);
  open();
  const int topLine = 4, bottomLine = 7;
  ASSERT_TRUE(view->SendCommand(kRbInsertBox));
  drag(QPoint(103, doc.bandLine(topLine).bottom - 3), QPoint(247, doc.bandLine(bottomLine).bottom - 3));
  ASSERT_EQ(stacks().undo.size(), 1u);
  const auto* b = static_cast<const BoxItem*>(stacks().undo.back().firstItem());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->bandLine, topLine);
  EXPECT_EQ(doc.lastBandLine(), bottomLine);
  EXPECT_EQ(doc.bandLine(bottomLine).kind, kBandSummary);  // the last band goes on
  EXPECT_EQ(doc.bandLine(bottomLine + 1).kind, kBandEnd);
  EXPECT_EQ(doc.m_cursor.scrollY, 0);
}

// Insert > Chart arms the chart tool; its band goes to the chart
// placement, which without a chart server places nothing.
TEST_F(LayoutRubber, TheChartToolHandsItsBandToTheChartPlacement) {
  lines({kBandRecord, kBandRecord, kBandRecord});
  TextItem* t = text("Kept", 0, 2);
  open();
  doc.SetItemSelected(t, true);
  ASSERT_TRUE(view->SendCommand(kRbInsertChart));
  EXPECT_EQ(doc.m_toolMode, uint32_t(CKesDoc::kToolChart));
  EXPECT_EQ(doc.m_selection.total, 0);
  // A press on the text draws the band instead of moving the text.
  const QPoint from((t->left + t->right) / 2, (t->top + t->bottom) / 2);
  QTest::mousePress(view.get(), Qt::LeftButton, {}, from);
  EXPECT_EQ(view->mode(), kModeRubberBand);
  QTest::mouseMove(view.get(), from + QPoint(150, 30));
  QTest::mouseRelease(view.get(), Qt::LeftButton, {}, from + QPoint(150, 30));
  EXPECT_EQ(view->mode(), 0);
  EXPECT_EQ(doc.m_toolMode, 0u);
  EXPECT_TRUE(doc.m_charts.empty());
  EXPECT_EQ(t->left, 20);
}

}  // namespace

// The picture tool: Insert Picture from File arms it, its release asks for
// the file and places the picture, a click at its natural size, a drag
// fitted into the frame keeping its shape; a cancelled choice places
// nothing.
TEST_F(LayoutRubber, ThePictureToolPlacesAPictureFromAFile) {
  constexpr uint32_t kRbInsertPicture = 30460;
  lines({kBandRecord, kBandRecord, kBandRecord, kBandRecord, kBandRecord, kBandRecord});
  doc.m_settings.showGrid = 0;
  open();
  const std::string file = test::scratchDir("rubber_picture") + "/halves.png";
  QImage halves(40, 30, QImage::Format_RGB32);
  halves.fill(Qt::blue);
  QPainter(&halves).fillRect(0, 0, 20, 30, Qt::red);
  ASSERT_TRUE(halves.save(QString::fromStdString(file)));

  ASSERT_TRUE(view->SendCommand(kRbInsertPicture));
  EXPECT_EQ(doc.m_toolMode, uint32_t(CKesDoc::kToolPicture));
  host->answerFile(file);
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(103, 5));
  EXPECT_EQ(doc.m_toolMode, 0u);
  ASSERT_EQ(doc.m_pictures.size(), 1u);
  const PictureItem* p = doc.m_pictures.back().get();
  EXPECT_EQ(p->path, file);
  EXPECT_EQ(p->right - p->left + 1, 40);
  EXPECT_EQ(p->bottom - p->top + 1, 30);
  EXPECT_EQ(doc.m_cursor.current, p);
  ASSERT_FALSE(host->fileRequests().empty());
  const QImage grabbed = shot();
  const CKesDocView::Rect r = doc.ToScrolledRect(p);
  const int middle = (r.top + r.bottom) / 2;
  EXPECT_EQ(rgb(grabbed, r.left + 10, middle), 0xFF0000u);
  EXPECT_EQ(rgb(grabbed, r.right - 10, middle), 0x0000FFu);
  EXPECT_NE(rgb(grabbed, r.right + 10, middle), 0x0000FFu);

  // A drag: the frame's height limits, the width keeps the shape.
  ASSERT_TRUE(view->SendCommand(kRbInsertPicture));
  host->answerFile(file);
  drag(QPoint(303, 5), QPoint(600, doc.bandLine(4).bottom - 3));
  ASSERT_EQ(doc.m_pictures.size(), 2u);
  const PictureItem* q = doc.m_pictures.back().get();
  const int width = q->right - q->left + 1, height = q->bottom - q->top + 1;
  EXPECT_GT(height, 30);
  EXPECT_EQ(height % 2, 0);
  EXPECT_NEAR(width * 3, height * 4, 3);

  ASSERT_TRUE(view->SendCommand(kRbInsertPicture));
  host->cancelFile();
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(650, 5));
  EXPECT_EQ(doc.m_pictures.size(), 2u);
  EXPECT_EQ(doc.m_toolMode, 0u);
}

// Insert > Object places a file's object at the cursor: an image shows
// itself, a PDF an icon with its name. A double click on the image opens
// it in the desktop's program (a recording xdg-open that saves another
// picture into the copy), and the layout shows the change.
TEST_F(LayoutRubber, InsertedObjectsShowAndADoubleClickEditsThem) {
  constexpr uint32_t kRbInsertObject = 57856;
  lines({kBandRecord, kBandRecord, kBandRecord, kBandRecord, kBandRecord, kBandRecord});
  doc.m_settings.showGrid = 0;
  open();
  const std::string dir = test::scratchDir("rubber_object");
  QImage green(60, 40, QImage::Format_RGB32), edited(60, 40, QImage::Format_RGB32);
  green.fill(Qt::green);
  edited.fill(Qt::magenta);
  ASSERT_TRUE(green.save(QString::fromStdString(dir + "/green.png")));
  ASSERT_TRUE(edited.save(QString::fromStdString(dir + "/edited.png")));
  test::writeFile(dir + "/notes.pdf", "%PDF-1.4\n%%EOF\n");
  const std::string bin = dir + "/bin";
  std::filesystem::create_directories(bin);
  test::writeFile(bin + "/xdg-open", "#!/bin/sh\ncat '" + dir + "/edited.png' > \"$1\"\n");
  std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", QByteArray::fromStdString(bin) + ":" + path);

  auto insertAt = [&](const std::string& file, int x) {
    doc.m_cursor.x = x;
    doc.m_cursor.line = 1;
    host->onDialog("DInsertObject", [file](Dialog& d) {
      d.userType(101, file);
      d.userClick(kIdOk);
    });
    EXPECT_TRUE(view->SendCommand(kRbInsertObject));
    return doc.m_clientItems.back().get();
  };
  const CKesCntrItem* image = insertAt(dir + "/green.png", 40);
  const CKesCntrItem* pdf = insertAt(dir + "/notes.pdf", 200);
  ASSERT_EQ(doc.m_clientItems.size(), 2u);
  QImage grabbed = shot();
  const CKesDocView::Rect r = doc.ToScrolledRect(&image->item);
  const CKesDocView::Rect p = doc.ToScrolledRect(&pdf->item);
  EXPECT_EQ(rgb(grabbed, (r.left + r.right) / 2, (r.top + r.bottom) / 2), 0x00FF00u);
  EXPECT_GT(inked(grabbed, QRect(QPoint(p.left, p.top), QPoint(p.right, p.bottom))), 20);
  grabbed.save(QString(KES_BINARY_DIR) + "/layout_objects.png");

  QTest::mouseDClick(view.get(), Qt::LeftButton, {}, QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  EXPECT_TRUE(test::waitUntil([&] { return rgb(shot(), (r.left + r.right) / 2, (r.top + r.bottom) / 2) == 0xFF00FFu; }))
      << "the edited picture did not come back";
  EXPECT_TRUE(doc.IsModified());
  doc.EndObjectEditing(false);
  qputenv("PATH", path);
}

// A resized object takes the rectangle's size by its scaling mode and
// keeps it in its stored size: zoom keeps the shape and has corner
// handles only, stretch takes a side handle's width alone.
TEST_F(LayoutRubber, AResizedObjectFollowsItsScaling) {
  lines({kBandRecord, kBandRecord, kBandRecord, kBandRecord, kBandRecord, kBandRecord});
  doc.m_settings.showGrid = 0;
  doc.m_snapTo = 0;
  open();
  const std::string dir = test::scratchDir("rubber_resize_object");
  QImage green(60, 40, QImage::Format_RGB32);
  green.fill(Qt::green);
  ASSERT_TRUE(green.save(QString::fromStdString(dir + "/green.png")));
  doc.m_cursor.x = 40;
  doc.m_cursor.line = 1;
  CKesCntrItem* o = InsertObjectFile(doc, dir + "/green.png", false);
  ASSERT_TRUE(o);
  const QSize inch = doc.ObjectPixelsPerInch();
  CKesDocView::Rect r = doc.ToScrolledRect(&o->item);
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  ASSERT_EQ(doc.GetSelectedClientItem(), o);

  // Zoom: the corner asks 120 x 120, the shape keeps 3:2.
  drag(QPoint(r.right + 1, r.bottom + 1), QPoint(r.left + 121, r.top + 121));
  int w = o->item.right - o->item.left, h = o->item.bottom - o->item.top;
  EXPECT_EQ(w, 120);
  EXPECT_EQ(h, 80);
  EXPECT_EQ(o->display[0], w);
  EXPECT_EQ(o->storedWidth, w * 100 / inch.width());
  EXPECT_EQ(o->storedHeight, h * 100 / inch.height());
  // No side handle: a press there selects and drags nothing into a size.
  r = doc.ToScrolledRect(&o->item);
  drag(QPoint(r.right + 1, (r.top + r.bottom) / 2), QPoint(r.right + 41, (r.top + r.bottom) / 2));
  EXPECT_EQ(o->item.right - o->item.left, 120);

  // Stretch: the right side widens it alone.
  o->scaling = 2;
  doc.DeselectAllItems();
  r = doc.ToScrolledRect(&o->item);
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  drag(QPoint(r.right + 1, r.top + (r.bottom - r.top) / 2), QPoint(r.right + 41, r.top + (r.bottom - r.top) / 2));
  w = o->item.right - o->item.left, h = o->item.bottom - o->item.top;
  EXPECT_NEAR(w, 160, 1);  // the handle's pixel beside the edge
  EXPECT_EQ(h, 80);
  EXPECT_EQ(o->display[0], w);
  EXPECT_EQ(o->storedWidth, w * 100 / inch.width());
}
