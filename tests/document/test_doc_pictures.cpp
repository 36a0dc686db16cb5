// The document's pictures: files named by a bare name, the clipboard's
// picture, the frames of the fit modes.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <vector>

#include "document/kes_doc.h"
#include "document/layout_cursors.h"
#include "layout/picture_items.h"
#include "platform/gdi/picture_table.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

QImage docPicturesSample(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::blue);
  QPainter(&image).fillRect(0, 0, width / 2, height, Qt::red);
  return image;
}

}  // namespace

// A bare name comes from the default image folder, in any format the kit
// reads; a name with a folder is used as it stands.
TEST(DocPictures, BareNamesComeFromTheImageFolder) {
  test::ensureApp();
  CKesDoc doc;
  doc.m_settings.imageDir = std::string(KES_FIXTURES) + "/pictures";
  int width = 0, height = 0;
  const int pcx = doc.LoadPicture("halves.pcx");
  ASSERT_GE(pcx, 0);
  ASSERT_TRUE(doc.pictures().GetPictureInfo(pcx, &width, &height, nullptr));
  EXPECT_EQ(QSize(width, height), QSize(12, 8));
  EXPECT_GE(doc.LoadPicture(std::string(KES_FIXTURES) + "/pictures/halves.wmf"), 0);
  EXPECT_EQ(doc.LoadPicture("missing.pcx"), PictureTable::kPictureCannotOpen);
}

// The clipboard's picture is taken into the table, whatever form the
// clipboard holds it in; with no picture there the answer is -14.
TEST(DocPictures, TheClipboardPictureIsLoaded) {
  test::ensureApp();
  CKesDoc doc;
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setImage(docPicturesSample(30, 20));
  const int first = LoadPictureFromClipboard(doc);
  ASSERT_GE(first, 0);
  const QImage* image = doc.pictures().imageAt(first);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), QSize(30, 20));
  EXPECT_EQ(image->pixel(2, 2), qRgb(255, 0, 0));
  EXPECT_EQ(image->pixel(27, 2), qRgb(0, 0, 255));

  // A program that offers its picture as PNG bytes only.
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    docPicturesSample(16, 10).save(&buffer, "PNG");
  }
  auto* data = new QMimeData;
  data->setData("image/png", png);
  clipboard->setMimeData(data);
  const int second = LoadPictureFromClipboard(doc);
  ASSERT_GE(second, 0);
  EXPECT_NE(second, first);
  ASSERT_TRUE(doc.pictures().imageAt(second));
  EXPECT_EQ(doc.pictures().imageAt(second)->size(), QSize(16, 10));

  clipboard->setText("no picture");
  EXPECT_EQ(LoadPictureFromClipboard(doc), -14);
  clipboard->clear();
}

// The frame a fit mode gives a picture of 200 x 100 (and two small ones
// for the rounding), with the part of the picture shown.
TEST(DocPictures, FitModesMakeTheFrame) {
  test::ensureApp();
  CKesDoc doc;
  const int wide = doc.pictures().AddPicture(docPicturesSample(200, 100));
  const int small = doc.pictures().AddPicture(docPicturesSample(3, 2));
  const int four = doc.pictures().AddPicture(docPicturesSample(4, 2));
  struct Case {
    int picture;
    uint16_t fit;
    int w, h;
    int width, height;  // of the rectangle placed
    int crop[4];
  } cases[] = {
      {wide, 0, 100, 100, 100, 50, {0, 0, 200, 100}},
      {wide, 0, 300, 120, 240, 120, {0, 0, 200, 100}},
      {wide, 0, 200, 100, 200, 100, {0, 0, 200, 100}},
      {wide, 1, 50, 300, 50, 100, {0, 0, 50, 100}},
      {wide, 1, 400, 60, 200, 60, {0, 0, 200, 60}},
      {wide, 2, 300, 120, 300, 120, {0, 0, 200, 100}},
      {small, 0, 10, 10, 10, 7, {0, 0, 3, 2}},  // 20 / 3: a remainder over half rounds up
      {four, 0, 5, 100, 5, 2, {0, 0, 4, 2}},    // 10 / 4: exactly half does not
  };
  for (const Case& c : cases) {
    PictureItem p;
    p.picture = c.picture;
    p.fitMode = c.fit;
    ASSERT_EQ(doc.FitPictureToFrame(p, 30, 40, c.w, c.h), 0);
    SCOPED_TRACE(testing::Message() << "fit " << c.fit << " into " << c.w << "x" << c.h);
    EXPECT_EQ(p.left, 30);
    EXPECT_EQ(p.top, 40);
    EXPECT_EQ(p.right - p.left + 1, c.width);
    EXPECT_EQ(p.bottom - p.top + 1, c.height);
    EXPECT_EQ(std::vector<int>(p.frame, p.frame + 4), std::vector<int>(c.crop, c.crop + 4));
    // The size kept in the report's measure gives the rectangle back, to
    // the pixel that hundredths of an inch can tell.
    const QSize back = doc.StoredPicturePixels(p);
    EXPECT_NEAR(back.width(), c.width, 1);
    EXPECT_NEAR(back.height(), c.height, 1);
  }
  PictureItem none;
  EXPECT_EQ(doc.FitPictureToFrame(none, 0, 0, 10, 10), -1);
}

// The layout's cursors: each from its own image by name; a missing image
// falls back to the stock cursor its row names, the normal cursor, or
// none. The wait and normal cursors are always the stock ones.
TEST(DocPictures, LayoutCursorsComeFromTheirImagesOrFallBack) {
  test::ensureApp();
  const LayoutCursors drawn = loadLayoutCursorsFrom(layoutCursorImage);
  for (size_t i = 0; i < size_t(LayoutCursor::Count); ++i) {
    SCOPED_TRACE(i);
    const QCursor* c = drawn.get(LayoutCursor(i));
    ASSERT_TRUE(c);
    const bool stock = LayoutCursor(i) == LayoutCursor::Wait || LayoutCursor(i) == LayoutCursor::Normal;
    EXPECT_EQ(c->shape() == Qt::BitmapCursor, !stock);
    if (!stock) EXPECT_FALSE(c->pixmap().isNull());
  }
  EXPECT_EQ(drawn.get(LayoutCursor::Wait)->shape(), Qt::WaitCursor);
  EXPECT_FALSE(layoutCursorImage("nosuch"));

  const LayoutCursors bare = loadLayoutCursorsFrom([](std::string_view) { return std::optional<QCursor>(); });
  const struct {
    LayoutCursor which;
    std::optional<Qt::CursorShape> shape;
  } fallbacks[] = {
      {LayoutCursor::LineDown, Qt::SizeVerCursor}, {LayoutCursor::LineUp, Qt::SizeVerCursor},
      {LayoutCursor::Preview, Qt::ArrowCursor},    {LayoutCursor::Move, Qt::ArrowCursor},
      {LayoutCursor::BandSelect, Qt::UpArrowCursor}, {LayoutCursor::Box, Qt::UpArrowCursor},
      {LayoutCursor::Line, Qt::UpArrowCursor},     {LayoutCursor::Image, Qt::UpArrowCursor},
      {LayoutCursor::Band, Qt::UpArrowCursor},     {LayoutCursor::Horizontal, std::nullopt},
      {LayoutCursor::Cross, std::nullopt},         {LayoutCursor::NorthWest, std::nullopt},
      {LayoutCursor::DragField, Qt::DragCopyCursor}, {LayoutCursor::NoDrop, Qt::ForbiddenCursor},
  };
  for (const auto& f : fallbacks) {
    SCOPED_TRACE(int(f.which));
    const QCursor* c = bare.get(f.which);
    ASSERT_EQ(c != nullptr, f.shape.has_value());
    if (c) EXPECT_EQ(c->shape(), *f.shape);
  }
}
