// The main frame offscreen opens a report a script builds over a dBASE
// table: the layout view shows the placeholders of its fields where the
// document placed them, grid dots, the grey beyond the report's width and
// New Page marks; a click frames a field and Escape takes the frame away.
// Edits made there outlast Save As, Open and a print to PDF.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QTest>
#include <cmath>
#include <cstdio>

#include "app/format_bar.h"
#include "dialogs/report/print_command.h"
#include "layout/layout_views.h"
#include "output/item_alignment.h"
#include "platform/paths.h"
#include "tests/app/layout_frame_report.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/layout/layout_view_fixture.h"

using namespace kes;

using test::LayoutFrameReport;
constexpr auto inked = test::LayoutViewFixture::inked;

TEST_F(LayoutFrameReport, AnOpenedReportShowsItsFieldsGridAndMarks) {
  ASSERT_NO_FATAL_FAILURE(build("layout_frame"));
  CKesView* view = frame->layoutView();
  ASSERT_NE(view, nullptr);
  doc.m_settings.showGrid = 1;
  doc.bandLine(0).flags |= 0x01;  // a New Page mark on the first line
  QCoreApplication::processEvents();
  const QImage image = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  image.save(QString::fromStdString(dir + "/layout.png"));
  ASSERT_GT(view->clientWidth(), 300);

  // Every field and text item is inked inside its rectangle.
  int items = 0;
  for (LayoutItem* i = doc.composite()->readingHead(); i; i = i->nextInReading, ++items) {
    const QRect r(QPoint(i->left, i->top), QPoint(i->right, i->bottom));
    EXPECT_GT(inked(image, r.translated(-doc.m_cursor.scrollX, -doc.m_cursor.scrollY)), 10) << i->left;
  }
  EXPECT_EQ(items, 3);
  // The grey right of the report's width.
  const int beyond = doc.ColumnsToPixels(doc.m_printableWidth) - doc.m_cursor.scrollX;
  if (beyond + 5 < view->clientWidth())
    EXPECT_EQ(image.pixel(beyond + 3, view->clientHeight() - 3) & 0xFFFFFF, 0xD0D0D0u);
  // A grid dot on the first column boundary of the last line's baseline.
  const BandLine& last = doc.bandLine(doc.lastBandLine());
  const int column = doc.ColumnsToPixels(1);
  EXPECT_LT(qGray(image.pixel(column * 70 - doc.m_cursor.scrollX, last.baseline - doc.m_cursor.scrollY)), 128);
  // The New Page mark's dashes cross the window.
  const int mark = doc.bandLine(0).bottom - doc.bandLine(0).pixelHeight / 2 - doc.m_cursor.scrollY;
  EXPECT_GT(inked(image, QRect(doc.ColumnsToPixels(40), mark, 100, 1)), 20);

  // A click on a field frames it; Escape takes the frame away.
  LayoutItem* field = nullptr;
  for (LayoutItem* i = doc.composite()->readingHead(); i; i = i->nextInReading)
    if (i->itemFlags & kItemField) field = i;
  ASSERT_NE(field, nullptr);
  const QPoint inside((field->left + field->right) / 2 - doc.m_cursor.scrollX,
                      (field->top + field->bottom) / 2 - doc.m_cursor.scrollY);
  QTest::mouseClick(view, Qt::LeftButton, {}, inside);
  EXPECT_EQ(doc.m_selection.total, 1);
  const QImage framed = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  framed.save(QString::fromStdString(dir + "/framed.png"));
  const QPoint top(field->right - 2 - doc.m_cursor.scrollX, field->top + 1 - doc.m_cursor.scrollY);
  EXPECT_EQ(framed.pixel(top) & 0xFFFFFF, 0xC0C0C0u);
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_EQ(doc.m_selection.total, 0);
  EXPECT_EQ(view->grab().toImage().convertToFormat(QImage::Format_RGB32).pixel(top), image.pixel(top));
  frame.reset();
}

namespace {

// The left edge (points) of each drawn word of a PDF with that text.
std::vector<double> wordLefts(const std::string& pdf, const std::string& word) {
  const std::string boxes = test::popplerOutput("pdftotext", {"-bbox", pdf});
  std::vector<double> lefts;
  const std::string closing = ">" + word + "</word>";
  for (size_t at = boxes.find(closing); at != std::string::npos; at = boxes.find(closing, at + 1)) {
    const size_t open = boxes.rfind("<word", at);
    const size_t x = boxes.find("xMin=\"", open);
    if (open == std::string::npos || x == std::string::npos || x > at) continue;
    lefts.push_back(std::stod(boxes.substr(x + 6)));
  }
  return lefts;
}

}  // namespace

// Layout edits made with the view's commands last: a field moved five
// columns right with F7 and a title duplicated with Shift+F7 onto the
// record line stand where they were put after Save As and a new Open, and
// the report printed to PDF shows them there.
TEST_F(LayoutFrameReport, EditsSurviveSaveReopenAndPrint) {
  test::DriverModule kespd{"libkespd.so"};
  ASSERT_NO_FATAL_FAILURE(build("layout_edit_print"));
  doc.output().m_hOutputDriver = kespd.handle();
  CKesView* view = frame->layoutView();
  ASSERT_NE(view, nullptr);
  QCoreApplication::processEvents();

  auto print = [&](const std::string& pdf) {
    std::remove(pdf.c_str());
    host.answerFile(pdf);
    PrintReport(doc, 0, 0);
    EXPECT_TRUE(test::waitUntil([&] { return pathExists(pdf) && doc.m_busy == 0; })) << firstMessage();
  };
  const std::string before = dir + "/before.pdf", after = dir + "/after.pdf";
  print(before);
  const std::vector<double> amountBefore = wordLefts(before, "1.50");
  ASSERT_EQ(amountBefore.size(), 1u) << test::popplerOutput("pdftotext", {"-raw", before});
  ASSERT_EQ(wordLefts(before, "Orders").size(), 1u);

  auto itemWhere = [&](auto test) -> LayoutItem* {
    for (LayoutItem* i = doc.composite()->readingHead(); i; i = i->nextInReading)
      if (test(i)) return i;
    return nullptr;
  };
  auto isAmount = [](const LayoutItem* i) {
    return (i->itemFlags & kItemField) && static_cast<const FieldRecord*>(i)->name == "AMOUNT";
  };
  auto isTitle = [](const LayoutItem* i) {
    return !(i->itemFlags & kItemNotText) && static_cast<const TextItem*>(i)->text == "Orders";
  };
  auto clickOn = [&](const LayoutItem* i) {
    QTest::mouseClick(view, Qt::LeftButton, {},
                      QPoint((i->left + i->right) / 2 - doc.m_cursor.scrollX, (i->top + i->bottom) / 2 - doc.m_cursor.scrollY));
  };
  LayoutItem* amount = itemWhere(isAmount);
  LayoutItem* title = itemWhere(isTitle);
  ASSERT_TRUE(amount && title);
  const int amountLeft = amount->left, titleLeft = title->left, titleLine = title->bandLine;
  const int column = doc.ColumnsToPixels(1);

  // F7, five steps right, Enter.
  clickOn(amount);
  ASSERT_TRUE(view->SendCommand(30150));
  for (int k = 0; k < 5; ++k) view->SendCommand(20007);
  view->SendCommand(20046);
  EXPECT_EQ(amount->left, amountLeft + 5 * column);
  // Shift+F7 on the title, a band line down and fifty columns right, Enter.
  clickOn(title);
  ASSERT_TRUE(view->SendCommand(30160));
  view->SendCommand(20001);
  for (int k = 0; k < 50; ++k) view->SendCommand(20007);
  view->SendCommand(20046);
  EXPECT_EQ(title->left, titleLeft);
  LayoutItem* copy = itemWhere([&](const LayoutItem* i) { return isTitle(i) && i != title; });
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->left, titleLeft + 50 * column);
  EXPECT_GT(copy->bandLine, titleLine);
  const int copyLine = copy->bandLine;

  // Save As, a new report, Open.
  ASSERT_NO_FATAL_FAILURE(saveAndReopen("edited.kxb"));
  amount = itemWhere(isAmount);
  ASSERT_NE(amount, nullptr);
  EXPECT_EQ(amount->left, amountLeft + 5 * column);
  int titles = 0;
  for (LayoutItem* i = doc.composite()->readingHead(); i; i = i->nextInReading)
    if (isTitle(i)) {
      ++titles;
      if (i->bandLine == copyLine) EXPECT_EQ(i->left, titleLeft + 50 * column);
      else EXPECT_EQ(i->left, titleLeft);
    }
  EXPECT_EQ(titles, 2);

  // Printed: the amount five columns further right, the title twice, the
  // copy fifty columns right of the first (layout pixels in points: the
  // layout's inch is its pitch's columns).
  auto points = [&](int pixels) { return 72.0 * pixels / doc.LayoutInchX(); };
  print(after);
  const std::vector<double> amountAfter = wordLefts(after, "1.50");
  ASSERT_EQ(amountAfter.size(), 1u) << test::popplerOutput("pdftotext", {"-raw", after});
  EXPECT_NEAR(amountAfter[0] - amountBefore[0], points(5 * column), 0.75);
  const std::vector<double> titlesPrinted = wordLefts(after, "Orders");
  ASSERT_EQ(titlesPrinted.size(), 2u) << test::popplerOutput("pdftotext", {"-raw", after});
  EXPECT_NEAR(std::abs(titlesPrinted[1] - titlesPrinted[0]), points(50 * column), 0.75);
  EXPECT_TRUE(host.messages().empty()) << firstMessage();
  frame.reset();
}

// A character field's painted sample, its frame and its click area are one
// rectangle: unselected and selected it inks the same columns, all inside
// its box, whose right end takes a click; so after the format bar gives
// it 10.5 points.
TEST_F(LayoutFrameReport, AFieldIsPaintedAsWideAsItsBoxSelectedOrNot) {
  ASSERT_NO_FATAL_FAILURE(build("layout_field_box"));
  CKesView* view = frame->layoutView();
  ASSERT_NE(view, nullptr);
  frame->ShowFormatBar(true);
  QCoreApplication::processEvents();
  FieldRecord* name = nullptr;
  for (LayoutItem* i = doc.composite()->readingHead(); i; i = i->nextInReading)
    if ((i->itemFlags & kItemField) && static_cast<FieldRecord*>(i)->name == "NAME") name = static_cast<FieldRecord*>(i);
  ASSERT_NE(name, nullptr);
  const int sx = doc.m_cursor.scrollX, sy = doc.m_cursor.scrollY;
  // The rightmost column from x to before `to` inked by characters (above
  // the baseline, where the grid's dots are not); -1 none.
  const LayoutItem* next = name->nextInReading;
  ASSERT_TRUE(next && next->bandLine == name->bandLine);
  auto inkRight = [&](const QImage& image, int x, int to) {
    int right = -1;
    const int top = name->top + 2 - sy, baseline = name->bottom - name->descent - sy;
    for (; x < to; ++x)
      if (inked(image, QRect(x - sx, top, 1, baseline - 1 - top)) > 0) right = x;
    return right;
  };
  auto shot = [&] { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); };
  for (const char* size : {"", "10.5"}) {
    SCOPED_TRACE(size);
    const QPoint middle((name->left + name->right) / 2 - sx, (name->top + name->bottom) / 2 - sy);
    QTest::mouseClick(view, Qt::LeftButton, {}, middle);
    ASSERT_EQ(doc.m_selection.total, 1);
    if (*size) {
      frame->formatBar()->pointSizeCombo()->setEditText(size);
      frame->OnPointSizeNotify(kCmdPointSizeEnter);
      ASSERT_EQ(name->pointSize, 105);
    }
    // Inside the box, short of the selection's handle at its right end.
    const int selectedRight = inkRight(shot(), name->left, name->right - 3);
    QTest::keyClick(view, Qt::Key_Escape);
    ASSERT_EQ(doc.m_selection.total, 0);
    const QImage plain = shot();
    EXPECT_EQ(selectedRight, inkRight(plain, name->left, name->right - 3));
    // Nothing of the sample beyond the box, which it fills: its last
    // character ends within a tenth of the box of its right edge.
    EXPECT_EQ(inkRight(plain, name->right + 1, next->left), -1);
    const int plainRight = inkRight(plain, name->left, name->right + 1);
    EXPECT_GT(plainRight, name->right - (name->right - name->left) / 10);
    // A click on the last inked column takes the field.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(plainRight - sx, middle.y()));
    EXPECT_EQ(doc.m_selection.total, 1);
    QTest::keyClick(view, Qt::Key_Escape);
  }
  frame.reset();
}

// Fields inserted one after another with the Insert Field window stand in
// a row: each one's painted sample ends before the next one begins.
TEST_F(LayoutFrameReport, FieldsInsertedOneAfterAnotherDoNotOverlap) {
  ASSERT_NO_FATAL_FAILURE(build("layout_insert_row"));
  CKesView* view = frame->layoutView();
  ASSERT_NE(view, nullptr);
  doc.m_cursor.line = 0;
  doc.m_cursor.x = doc.ColumnsToPixels(12);
  QAction* insertField = menuCommand(30400);
  ASSERT_NE(insertField, nullptr);
  ASSERT_TRUE(insertField->isEnabled());
  insertField->trigger();
  Dialog* window = host.modeless("#10090");
  ASSERT_NE(window, nullptr);
  auto insert = [&](const std::string& name) -> FieldRecord* {
    for (int r = 0; r < window->rowCount(1241); ++r)
      if (window->rowText(1241, r, 0).substr(2) == name) {
        window->userSelectRow(1241, r);
        window->userClick(kIdOk);
        return static_cast<FieldRecord*>(doc.m_pCurrentItem);
      }
    return nullptr;
  };
  std::vector<FieldRecord*> placed;
  for (const char* name : {"NAME", "AMOUNT", "NAME"}) {
    placed.push_back(insert(name));
    ASSERT_NE(placed.back(), nullptr) << name;
    EXPECT_EQ(placed.back()->bandLine, 0) << name;
  }
  QCoreApplication::processEvents();
  const QImage image = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const int sx = doc.m_cursor.scrollX, sy = doc.m_cursor.scrollY;
  for (size_t i = 0; i + 1 < placed.size(); ++i) {
    const FieldRecord* f = placed[i];
    const FieldRecord* next = placed[i + 1];
    ASSERT_GT(next->left, f->left);
    // Nothing of this field's sample is inked where the next one begins,
    // and its ink reaches near its box's right end.
    EXPECT_EQ(inked(image, QRect(next->left - sx - 2, f->top + 2 - sy, 2, f->bottom - f->top - 3)), 0) << f->name;
    EXPECT_GT(inked(image, QRect(f->right - sx - doc.ColumnsToPixels(1), f->top + 2 - sy, doc.ColumnsToPixels(1),
                                 f->bottom - f->top - 3)),
              0)
        << f->name;
  }
  doc.dialogs().DropInsertFieldWindow();
  frame.reset();
}

// Right-aligned amounts, Fixed, Currency and Comma, each with a text
// beside it: the right handle dragged three columns right widens the
// amount up to the pointer and no further, its left edge and its painted
// figures staying where they were; the left handle dragged two columns
// left keeps its right edge. Undo gives back the box and the width each
// had, and so does the report saved and opened again.
TEST_F(LayoutFrameReport, ARightAlignedAmountResizesByTheDraggedSideAlone) {
  ixw::DbfLayout layout;
  layout.fields = {{"NAME", 'C', 20, 0}, {"AMOUNT", 'N', 12, 2}};
  std::string sections;
  for (const char* format : {"0", "2", "3"})
    sections += std::string("[Record]\nNumField=AMOUNT,F,3,2,,8,2,") + format + "\nTextField=\"Next\",F,3.5\n";
  ASSERT_NO_FATAL_FAILURE(build("layout_resize_amount", layout,
                                {ixw::recordBytes(false, {ixw::charValue("Ann", 20), ixw::numberValue(1234.5, 12, 2)})},
                                sections));
  CKesView* view = frame->layoutView();
  ASSERT_NE(view, nullptr);
  QCoreApplication::processEvents();
  auto amounts = [&] {
    std::vector<FieldRecord*> out;
    for (LayoutItem* i = doc.composite()->readingHead(); i; i = i->nextInReading)
      if ((i->itemFlags & kItemField) && static_cast<FieldRecord*>(i)->name == "AMOUNT") out.push_back(static_cast<FieldRecord*>(i));
    return out;
  };
  auto boxOf = [](const LayoutItem* i) { return QRect(QPoint(i->left, i->top), QPoint(i->right, i->bottom)); };
  const std::vector<FieldRecord*> fields = amounts();
  ASSERT_EQ(fields.size(), 3u);
  std::vector<QRect> boxes;
  std::vector<int> widths;
  const int column = doc.ColumnsToPixels(1);
  // Edit > Undo, its state brought up to date.
  auto undo = [&] {
    QAction* a = menuCommand(30100);
    ASSERT_TRUE(a && a->isEnabled());
    a->trigger();
    QCoreApplication::processEvents();
  };
  for (FieldRecord* f : fields) {
    SCOPED_TRACE(f->bandLine);
    ASSERT_EQ(GetItemAttributeSlot(f), 2);
    const QRect before = boxOf(f);
    const int width = f->width, sx = doc.m_cursor.scrollX, sy = doc.m_cursor.scrollY;
    boxes.push_back(before), widths.push_back(width);
    const int mid = f->top + (f->bottom - f->top) / 2 - sy;
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint((f->left + f->right) / 2 - sx, mid));
    ASSERT_EQ(doc.m_selection.total, 1);
    ASSERT_TRUE(f->itemFlags & kItemSelected);
    auto drag = [&](int from, int to) {
      QTest::mousePress(view, Qt::LeftButton, {}, QPoint(from - sx, mid));
      ASSERT_EQ(view->mode(), kModeSideResize);
      QTest::mouseMove(view, QPoint(to - sx, mid));
      QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(to - sx, mid));
      ASSERT_EQ(view->mode(), 0);
    };
    auto undoToBefore = [&] {
      ASSERT_NO_FATAL_FAILURE(undo());
      EXPECT_EQ(boxOf(f), before);
      EXPECT_EQ(f->width, width);
    };

    // The right handle: the outline's right edge is the column at the
    // pointer; the box ends inside it, short of it by less than a figure
    // and a separator.
    const int pointer = f->right + 1 + 3 * column;
    ASSERT_NO_FATAL_FAILURE(drag(f->right + 1, pointer));
    const int outline = doc.SnapXToColumn(pointer - sx, 0, false) + sx;
    EXPECT_EQ(f->left, before.left());
    EXPECT_GT(f->width, width);
    EXPECT_LE(f->right, outline);
    EXPECT_GT(f->right, outline - 2 * view->CharWidth('9', f->font));
    // Nothing painted left of the box's left edge and its handle (above
    // the baseline, where the grid's dots are not).
    const QImage image = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    image.save(QString::fromStdString(dir + "/widened.png"));
    const int top = f->top + 2 - sy, baseline = f->bottom - f->descent - sy;
    EXPECT_EQ(inked(image, QRect(before.left() - 3 * column - sx, top, 3 * column - 5, baseline - 1 - top)), 0);
    ASSERT_NO_FATAL_FAILURE(undoToBefore());

    // The left handle keeps the right edge.
    ASSERT_NO_FATAL_FAILURE(drag(f->left, f->left - 2 * column));
    EXPECT_EQ(f->right, before.right());
    EXPECT_GT(f->width, width);
    EXPECT_GE(f->left, doc.SnapXToColumn(before.left() - 2 * column - sx, 0, false) + sx);
    ASSERT_NO_FATAL_FAILURE(undoToBefore());
  }

  // Widened once more, undone, saved and opened again.
  FieldRecord* f = fields[2];
  const int sx = doc.m_cursor.scrollX, sy = doc.m_cursor.scrollY, mid = f->top + (f->bottom - f->top) / 2 - sy;
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint((f->left + f->right) / 2 - sx, mid));
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(f->right + 1 - sx, mid));
  QTest::mouseMove(view, QPoint(f->right + 1 + 4 * column - sx, mid));
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(f->right + 1 + 4 * column - sx, mid));
  ASSERT_GT(f->width, widths[2]);
  ASSERT_NO_FATAL_FAILURE(undo());
  ASSERT_NO_FATAL_FAILURE(saveAndReopen("resized.kxb"));
  const std::vector<FieldRecord*> reopened = amounts();
  ASSERT_EQ(reopened.size(), 3u);
  for (size_t k = 0; k < reopened.size(); ++k) {
    EXPECT_EQ(boxOf(reopened[k]), boxes[k]) << k;
    EXPECT_EQ(reopened[k]->width, widths[k]) << k;
  }
  EXPECT_TRUE(host.messages().empty()) << firstMessage();
  frame.reset();
}
