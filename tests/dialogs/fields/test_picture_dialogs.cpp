// Picture Properties (DIMGMOD, DFIELDIMGMOD) through the scripted host:
// the size rules in both measures (largest size, zero sizes, crop larger
// than the picture), what OK changes (a zoom with one side typed changes
// nothing, a new mode refits), a pasted picture's "(from clipboard)", a
// file that does not exist, a new file refused with a bad size leaving
// the item as it was, and the field variant's Original Size.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QTimer>

#include "dialogs/fields/picture_dialogs.h"
#include "platform/gdi/picture_table.h"
#include "platform/helpers.h"
#include "tests/document/expr_doc_fixture.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

enum : int { kPicName = 201, kPicCrop = 203, kPicStretch = 204, kPicWidth = 206, kPicHeight = 208, kPicOriginal = 210 };

struct PictureProperties : test::ExprFixture {
  PictureItem* item = nullptr;
  std::string folder;
  void SetUp() override {
    ExprFixture::SetUp();
    folder = test::scratchDir("picprops");
    item = addPicture(200, 100, folder + "/logo.png");
  }
  void TearDown() override {
    doc.m_pictures.clear();
    ExprFixture::TearDown();
  }
  PictureItem* addPicture(int w, int h, const std::string& path) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::blue);
    image.save(QString::fromStdString(path), "PNG");
    auto p = std::make_unique<PictureItem>();
    p->itemFlags = kItemPicture;
    p->picture = doc.pictures().AddPicture(image);
    p->path = path;
    p->left = 10, p->top = 20;
    doc.FitPictureToFrame(*p, 10, 20, w, h);
    PictureItem* raw = p.get();
    doc.m_pictures.push_back(std::move(p));
    return raw;
  }
  // Types into the dialog and clicks OK; answers whether OK closed it.
  bool typeAndOk(const std::function<void(Dialog&)>& type) {
    bool closed = false;
    host->onDialog(item->fieldIndex >= 0 ? "DFIELDIMGMOD" : "DIMGMOD", [&](Dialog& d) {
      type(d);
      d.userClick(kIdOk);
      closed = d.isEnded();
      if (!closed) d.userClick(kIdCancel);
    });
    EditPictureProperties(doc, *item);
    return closed;
  }
  // Hundredths in the edit's form.
  static std::string inches(int hundredths) {
    std::string out;
    intToStr(uint16_t(hundredths), out, 2, '.');
    return out;
  }
};

TEST_F(PictureProperties, SizesAreRefusedByTheirRuleInBothMeasures) {
  struct SizeCase {
    bool metric;
    const char *width, *height;
    bool crop;
    const char* message;  // empty: accepted
  } cases[] = {
      {false, "25.40", "1.00", false, ""},
      {false, "25.41", "1.00", false, "Maximum picture width and height is 25.4 inches"},
      {false, "1.00", "25.41", false, "Maximum picture width and height is 25.4 inches"},
      {false, "0", "1.00", false, "Invalid field width value"},
      {false, "", "1.00", false, "Invalid field width value"},
      {false, "1.00", "0.00", false, "Invalid line height"},
      {false, "25.00", "25.00", true, "To make the picture larger than its original size,\r\nplease select Zoom or Stretch"},
      {true, "64.50", "2.00", false, ""},
      {true, "64.60", "2.00", false, "Maximum picture width and height is 64.5 centimeters"},
  };
  for (const SizeCase& k : cases) {
    SCOPED_TRACE(std::string(k.width) + " x " + k.height + (k.metric ? " cm" : " in"));
    doc.m_page.measureMode = k.metric ? 2 : 1;
    item->fitMode = 2;
    doc.FitPictureToFrame(*item, 10, 20, 200, 100);
    host->clearMessages();
    const bool closed = typeAndOk([&](Dialog& d) {
      d.setText(kPicWidth, k.width);
      d.setText(kPicHeight, k.height);
      if (k.crop) d.userClick(kPicCrop);
    });
    EXPECT_EQ(closed, *k.message == 0);
    if (*k.message) {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0], k.message);
      EXPECT_EQ(item->right - item->left + 1, 200) << "a refused OK changes nothing";
      EXPECT_EQ(item->fitMode, 2);
    } else {
      EXPECT_TRUE(messages.empty()) << messages[0];
      EXPECT_GT(item->right - item->left + 1, 200);
    }
  }
}

TEST_F(PictureProperties, OnlyARealChangeRefitsAndMarksTheReport) {
  doc.m_page.measureMode = 1;
  doc.SetModifiedFlag(false);
  std::string shown;
  // Zoom with only the width typed: nothing changes.
  EXPECT_TRUE(typeAndOk([&](Dialog& d) {
    shown = d.text(kPicName);
    d.setText(kPicWidth, "9.00");
  }));
  EXPECT_EQ(shown, folder + "/logo.png");
  EXPECT_EQ(item->right - item->left + 1, 200);
  EXPECT_FALSE(doc.IsModified());
  // Stretch with the size untouched: the mode is stored and the frame kept.
  EXPECT_TRUE(typeAndOk([](Dialog& d) { d.userClick(kPicStretch); }));
  EXPECT_EQ(item->fitMode, 2);
  EXPECT_EQ(item->right - item->left + 1, 200);
  EXPECT_TRUE(doc.IsModified());
  // Both sides typed under Stretch: the frame takes them.
  const QSize inch = doc.ObjectPixelsPerInch();
  EXPECT_TRUE(typeAndOk([](Dialog& d) {
    d.setText(kPicWidth, "3.00");
    d.setText(kPicHeight, "1.00");
  }));
  EXPECT_EQ(item->right - item->left + 1, 3 * inch.width());
  EXPECT_EQ(item->bottom - item->top + 1, inch.height());
}

TEST_F(PictureProperties, FilesAreCheckedBeforeTheyReplaceThePicture) {
  doc.m_page.measureMode = 1;
  const int before = item->picture;
  const std::string other = folder + "/other.png";
  QImage(40, 30, QImage::Format_RGB32).save(QString::fromStdString(other), "PNG");

  // A file that does not exist.
  EXPECT_FALSE(typeAndOk([&](Dialog& d) { d.setText(kPicName, folder + "/none.png"); }));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Cannot open picture file\r\n" + folder + "/none.png");

  // A real file with a size that is refused: the item keeps its picture.
  host->clearMessages();
  EXPECT_FALSE(typeAndOk([&](Dialog& d) {
    d.setText(kPicName, other);
    d.setText(kPicWidth, "25.41");
  }));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(item->path, folder + "/logo.png");
  EXPECT_EQ(item->picture, before);
  int w = 0, h = 0;
  ASSERT_TRUE(doc.pictures().GetPictureInfo(item->picture, &w, &h, nullptr));
  EXPECT_EQ(w, 200);

  // The same file with good sizes replaces it.
  host->clearMessages();
  EXPECT_TRUE(typeAndOk([&](Dialog& d) { d.setText(kPicName, other); }));
  EXPECT_TRUE(messages.empty()) << messages[0];
  EXPECT_EQ(item->path, other);
  ASSERT_TRUE(doc.pictures().GetPictureInfo(item->picture, &w, &h, nullptr));
  EXPECT_EQ(w, 40);
  EXPECT_TRUE(doc.IsModified());

  // A pasted picture shows as such and stays when the text is untouched.
  item->path = folder + "/~clip1.png";
  EXPECT_TRUE(typeAndOk([&](Dialog& d) { EXPECT_EQ(d.text(kPicName), "(from clipboard)"); }));
  EXPECT_EQ(item->path, folder + "/~clip1.png");
}

// A new file first limits the frame to its own size, then fits into it:
// a smaller picture is never blown up to the old frame, a larger one
// fits the frame as it was.
TEST_F(PictureProperties, ANewFileLimitsTheFrameToItsSizeFirst) {
  doc.m_page.measureMode = 1;
  struct Case {
    uint16_t mode;
    int pictureWidth, pictureHeight;
    int width, height;  // the frame after OK
  } cases[] = {
      {0, 40, 30, 40, 30},    {2, 40, 30, 40, 30},   {1, 40, 30, 40, 30},
      {2, 300, 50, 200, 50},  {0, 400, 300, 133, 100},
  };
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << k.mode << " " << k.pictureWidth << " x " << k.pictureHeight);
    item = addPicture(200, 100, folder + "/logo.png");
    item->fitMode = k.mode;
    const std::string file = folder + "/new" + std::to_string(++n) + ".png";
    QImage(k.pictureWidth, k.pictureHeight, QImage::Format_RGB32).save(QString::fromStdString(file), "PNG");
    host->clearMessages();
    EXPECT_TRUE(typeAndOk([&](Dialog& d) { d.setText(kPicName, file); })) << messages[0];
    EXPECT_EQ(item->path, file);
    EXPECT_EQ(item->right - item->left + 1, k.width);
    EXPECT_EQ(item->bottom - item->top + 1, k.height);
  }
}

TEST_F(PictureProperties, TheFieldVariantsOriginalSizeIsTheLoadedPictures) {
  doc.m_page.measureMode = 1;
  FieldRecord* f = field("LOGO", 0);
  item->fieldIndex = 0;
  item->fitMode = 2;
  doc.FitPictureToFrame(*item, 10, 20, 50, 50);
  const QSize inch = doc.ObjectPixelsPerInch();
  std::string name, width, height;
  EXPECT_TRUE(typeAndOk([&](Dialog& d) {
    name = d.text(kPicName);
    d.userClick(kPicOriginal);
    width = d.text(kPicWidth);
    height = d.text(kPicHeight);
  }));
  EXPECT_EQ(name, f->name);
  EXPECT_EQ(width, inches(200 * 100 / inch.width()));
  EXPECT_EQ(height, inches(100 * 100 / inch.height()));
  EXPECT_TRUE(messages.empty()) << messages[0];
}

// The window as a user sees it, in centimetres (grabbed to PNG).
TEST_F(PictureProperties, TheWindowShowsTheFileSizeAndScaling) {
  doc.m_page.measureMode = 2;
  host.reset();
  const QString out = QString(KES_BINARY_DIR) + "/picture_windows";
  QDir().mkpath(out);
  std::string file, group;
  test::whenModalShows([&](QWidget* w) {
    w->grab().save(out + "/dimgmod.png");
    auto* name = w->findChild<QLineEdit*>("ctl201");
    ASSERT_NE(name, nullptr);
    file = name->text().toStdString();
    w->close();
  });
  EXPECT_EQ(EditPictureProperties(doc, *item), kIdCancel);
  EXPECT_EQ(file, folder + "/logo.png");
}

}  // namespace
