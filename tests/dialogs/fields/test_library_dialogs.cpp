// The clipboard picture's Save dialog (DCLIPIMG): where a typed name is
// saved (a table of folders set and names typed, a bare name with only a
// data folder going into that folder), the save itself through the
// scripted host (a BMP file the item then names), the question before
// replacing a file, and a path where no file can be made.
#include <gtest/gtest.h>

#include <QImage>

#include "dialogs/fields/library_dialogs.h"
#include "platform/gdi/picture_table.h"
#include "platform/paths.h"
#include "tests/document/expr_doc_fixture.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

enum : int { kClipPathEdit = 200 };

TEST(ClipImagePaths, ABareNameGoesIntoTheFirstFolderSet) {
  test::ensureApp();
  CKesDoc doc;
  struct PathCase {
    const char *image, *library, *data, *typed, *expected;
  };
  const PathCase cases[] = {
      {"/img", "/lib", "/data", "logo", "/img/logo.bmp"},
      {"", "/lib", "/data", "logo", "/lib/logo.bmp"},
      {"", "", "/data", "logo", "/data/logo.bmp"},
      {"", "", "/data/", " logo.png ", "/data/logo.png"},
      {"/img", "", "", "/elsewhere/logo", "/elsewhere/logo.bmp"},
      {"/img", "", "", "sub\\logo.gif", "sub/logo.gif"},
      {"/img", "", "", "/dotted.dir/logo", "/dotted.dir/logo.bmp"},
      {"/img", "", "", "   ", ""},
      {"/img", "", "", "/img/", ""},
  };
  for (const PathCase& k : cases) {
    doc.m_settings.imageDir = k.image, doc.m_settings.libraryDir = k.library, doc.m_settings.dataDir = k.data;
    EXPECT_EQ(ClipImageFilePath(doc, k.typed), k.expected) << k.typed << " " << k.image << k.library << k.data;
  }
  doc.m_settings.imageDir = doc.m_settings.libraryDir = doc.m_settings.dataDir = "";
  EXPECT_EQ(ClipImageFilePath(doc, "logo"), programFolder() + (programFolder().back() == '/' ? "" : "/") + "logo.bmp");
}

struct ClipImageDialogs : test::ExprFixture {
  std::string folder;
  PictureItem* item = nullptr;
  void SetUp() override {
    ExprFixture::SetUp();
    folder = test::scratchDir("clip");
    doc.m_settings.imageDir = doc.m_settings.libraryDir = "";
    doc.m_settings.dataDir = folder;
    QImage image(24, 12, QImage::Format_RGB32);
    image.fill(Qt::red);
    auto p = std::make_unique<PictureItem>();
    p->picture = doc.pictures().AddPicture(image);
    item = p.get();
    doc.m_pictures.push_back(std::move(p));
    doc.libraryLinks().clipImage = [this](int picture) { return RunClipImageDialog(doc, picture); };
  }
  void TearDown() override {
    doc.m_pictures.clear();
    ExprFixture::TearDown();
  }
  void typeName(const std::string& name) {
    host->onDialog("DCLIPIMG", [name](Dialog& d) {
      EXPECT_EQ(d.text(kClipPathEdit), "") << "no picture folder set";
      d.setText(kClipPathEdit, name);
      d.userClick(kIdOk);
      if (!d.isEnded()) d.userClick(kIdCancel);
    });
  }
};

TEST_F(ClipImageDialogs, ABareNameIsSavedAsBmpInTheDataFolderAndTheItemNamesIt) {
  typeName("logo");
  EXPECT_EQ(doc.ConfirmClipImages(), 1);
  const std::string saved = folder + "/logo.bmp";
  EXPECT_EQ(item->path, saved);
  QImage back(QString::fromStdString(saved), "BMP");
  EXPECT_EQ(back.size(), QSize(24, 12));
  EXPECT_TRUE(doc.IsModified());
  // Named now: nothing more is asked.
  int shown = 0;
  host->onDialog("DCLIPIMG", [&](Dialog& d) {
    ++shown;
    d.userClick(kIdCancel);
  });
  EXPECT_EQ(doc.ConfirmClipImages(), 1);
  EXPECT_EQ(shown, 0);
}

TEST_F(ClipImageDialogs, AnExistingFileIsReplacedOnlyAfterYesAndABadPathIsRefused) {
  test::writeFile(folder + "/logo.bmp", "old");
  host->answer(kIdNo);
  typeName("logo");
  EXPECT_EQ(doc.ConfirmClipImages(), 0);
  EXPECT_EQ(test::readFile(folder + "/logo.bmp"), "old");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Overwrite file " + folder + "/logo.bmp?");
  EXPECT_TRUE(item->path.empty());

  messages.clear();
  host->answer(kIdYes);
  typeName("logo");
  EXPECT_EQ(doc.ConfirmClipImages(), 1);
  EXPECT_NE(test::readFile(folder + "/logo.bmp"), "old");

  item->path.clear();
  messages.clear();
  typeName(folder + "/no such folder/logo");
  EXPECT_EQ(doc.ConfirmClipImages(), 0);
  EXPECT_EQ(messages[0], "Cannot save clipboard picture");
  EXPECT_TRUE(item->path.empty());
}

}  // namespace
