// The main frame offscreen opens a report a script builds over a dBASE
// table: the layout view shows the placeholders of its fields where the
// document placed them, grid dots, the grey beyond the report's width and
// New Page marks; a click frames a field and Escape takes the frame away.
// Edits made there outlast Save As, Open and a print to PDF.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <cmath>
#include <cstdio>

#include "dialogs/report/print_command.h"
#include "layout/layout_views.h"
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
  const std::string saved = dir + "/edited.kxb";
  std::remove(saved.c_str());
  host.answerFile(saved);
  doc.OnSaveReportAs();
  ASSERT_EQ(doc.pathName(), saved) << firstMessage();
  doc.ResetReport(true);
  ASSERT_EQ(doc.OnOpenDocument(saved), 1) << firstMessage();
  QCoreApplication::processEvents();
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
  // copy fifty columns right of the first (layout pixels in points).
  auto points = [&](int pixels) { return 72.0 * pixels / doc.m_pixelsPerInchX; };
  print(after);
  const std::vector<double> amountAfter = wordLefts(after, "1.50");
  ASSERT_EQ(amountAfter.size(), 1u) << test::popplerOutput("pdftotext", {"-raw", after});
  EXPECT_NEAR(amountAfter[0] - amountBefore[0], points(5 * column), 3.0);
  const std::vector<double> titlesPrinted = wordLefts(after, "Orders");
  ASSERT_EQ(titlesPrinted.size(), 2u) << test::popplerOutput("pdftotext", {"-raw", after});
  EXPECT_NEAR(std::abs(titlesPrinted[1] - titlesPrinted[0]), points(50 * column), 3.0);
  EXPECT_TRUE(host.messages().empty()) << firstMessage();
  frame.reset();
}
