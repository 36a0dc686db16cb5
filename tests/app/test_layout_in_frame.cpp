// The main frame offscreen opens a report a script builds over a dBASE
// table: the layout view shows the placeholders of its fields where the
// document placed them, grid dots, the grey beyond the report's width and
// New Page marks; a click frames a field and Escape takes the frame away.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "app/kes_app.h"
#include "app/main_frame.h"
#include "app/new_report_links.h"
#include "document/kes_doc.h"
#include "layout/layout_views.h"
#include "platform/edition.h"
#include "platform/ui/scripted_host.h"
#include "samples/writers/dbf_writer.h"
#include "tests/app/edition_scope.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

int inked(const QImage& image, QRect r) {
  int n = 0;
  r = r.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (qGray(image.pixel(x, y)) < 128) ++n;
  return n;
}

}  // namespace

TEST(LayoutInFrame, AnOpenedReportShowsItsFieldsGridAndMarks) {
  test::EditionScope edition{Edition::Xbase};
  test::ensureApp();
  ScriptedDialogHost host;
  CKesApp app;
  CKesDoc& doc = app.doc();
  ASSERT_TRUE(doc.CreateReportObjects());
  ASSERT_TRUE(doc.LoadSettings());
  InstallNewReportLinks(doc);
  const std::string dir = test::scratchDir("layout_frame");
  ixw::DbfLayout layout;
  layout.fields = {{"NAME", 'C', 20, 0}, {"AMOUNT", 'N', 10, 2}};
  test::writeFile(dir + "/ORDERS.DBF", ixw::dbfFile(layout, {ixw::recordBytes(false, {ixw::charValue("Ann", 20),
                                                                                     ixw::numberValue(1.5, 10, 2)})}));
  test::writeFile(dir + "/orders.kss", "[Report]\nMasterTable=" + dir +
                                           "/ORDERS.DBF\n[PageHeader]\nTextField=\"Orders\",F,0,0,B\n"
                                           "[Record]\nCharField=NAME,F,0.5\nNumField=AMOUNT,F,3,0,,8,2,0\n");
  auto frame = std::make_unique<CMainFrame>(app);
  frame->resize(1000, 700);
  frame->show();
  std::string master;
  ASSERT_TRUE(doc.GetScriptMasterTable(dir + "/orders.kss", master));
  doc.m_newReportMode = 10;
  ASSERT_EQ(doc.NewReportFlow(master, false, false, false), 1) << (host.messages().empty() ? "" : host.messages()[0].text);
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
