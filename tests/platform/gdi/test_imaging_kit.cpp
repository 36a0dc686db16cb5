// Reading and writing picture files: every format of the picture filter
// loads, the file name's last three letters choose what is written, and
// damaged files are refused with the right code.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/gdi/imaging_kit.h"
#include "platform/gdi/picture_table.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

// The fixtures' picture: 12 x 8, left half red, right half blue.
QImage kitHalvesImage() {
  QImage image(12, 8, QImage::Format_RGB32);
  image.fill(Qt::blue);
  QPainter(&image).fillRect(0, 0, 6, 8, Qt::red);
  return image;
}

// Near enough for formats that blend the edge (EPS through Ghostscript,
// JPEG): the middle of each half keeps its colour.
void expectKitHalves(const QImage& image, const std::string& what) {
  ASSERT_EQ(image.size(), QSize(12, 8)) << what;
  const QRgb left = image.pixel(2, 4), right = image.pixel(9, 4);
  EXPECT_TRUE(qRed(left) > 200 && qGreen(left) < 60 && qBlue(left) < 60) << what << " left " << std::hex << left;
  EXPECT_TRUE(qRed(right) < 60 && qGreen(right) < 60 && qBlue(right) > 200) << what << " right " << std::hex << right;
}

QByteArray kitFileStart(const std::string& path, int n) {
  QFile f(QString::fromStdString(path));
  return f.open(QIODevice::ReadOnly) ? f.read(n) : QByteArray();
}

}  // namespace

TEST(ImagingKit, ReadsEveryFormatOfThePictureFilter) {
  test::ensureApp();
  const std::string fixtures = std::string(KES_FIXTURES) + "/pictures/";
  for (const char* name :
       {"halves.pcx", "halves.dcx", "halves.pct", "halves.eps", "halves.wmf", "halves.wpg", "halves.tga"}) {
    QImage image;
    EXPECT_EQ(imaging::readPicture(QString::fromStdString(fixtures + name), image), imaging::ReadResult::Loaded)
        << name;
    expectKitHalves(image, name);
  }
  // Qt's own readers (TIFF through the image-format plug-ins), on files
  // Qt writes.
  const std::string dir = test::scratchDir("kit_qt_formats");
  for (const char* format : {"bmp", "png", "jpg", "tif"}) {
    const QString path = QString::fromStdString(dir + "/q.") + format;
    ASSERT_TRUE(kitHalvesImage().save(path, format, 100)) << format;
    QImage image;
    EXPECT_EQ(imaging::readPicture(path, image), imaging::ReadResult::Loaded) << format;
    expectKitHalves(image, format);
  }
}

TEST(ImagingKit, RefusesMissingAndDamagedFiles) {
  test::ensureApp();
  const std::string dir = test::scratchDir("kit_damaged");
  const std::string fixtures = std::string(KES_FIXTURES) + "/pictures/";
  const QByteArray pcx = kitFileStart(fixtures + "halves.pcx", 4096);
  const QByteArray wpg = kitFileStart(fixtures + "halves.wpg", 4096);
  struct Case {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"cut.pcx", pcx.left(140)},              // the header and a few rows
      {"cut.wpg", wpg.left(40)},               // the raster cut short
      {"text.wmf", "not a metafile at all"},   // no signature: the kit is not asked
      {"empty.png", ""},
  };
  for (const Case& c : cases) {
    const std::string path = dir + "/" + c.name;
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.bytes);
    f.close();
    QImage image;
    EXPECT_EQ(imaging::readPicture(QString::fromStdString(path), image), imaging::ReadResult::BadFormat) << c.name;
  }
  QImage image;
  EXPECT_EQ(imaging::readPicture(QString::fromStdString(dir + "/missing.png"), image),
            imaging::ReadResult::CannotOpen);
  PictureTable table;
  EXPECT_EQ(table.LoadPicture(dir + "/missing.png"), PictureTable::kPictureCannotOpen);
  EXPECT_EQ(table.LoadPicture(dir + "/text.wmf"), PictureTable::kPictureBadFormat);
}

// Only regular files are read, and a pipe is refused without waiting for
// a writer; no file longer than the largest picture Qt reads is read.
TEST(ImagingKit, ReadsOnlyRegularFilesOfAPicturesSize) {
  test::ensureApp();
  const std::string dir = test::scratchDir("kit_not_regular");
  const std::string pipe = dir + "/pipe.png", link = dir + "/link.png";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  ASSERT_EQ(symlink(pipe.c_str(), link.c_str()), 0);
  for (const std::string& name : {pipe, link, dir}) {
    auto reading = std::async(std::launch::async, [&name] {
      QImage image;
      return imaging::readPicture(QString::fromStdString(name), image);
    });
    if (reading.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
      // A writer lets the waiting open go on.
      ::close(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK));
      ADD_FAILURE() << name << " waited for a writer";
    }
    EXPECT_EQ(reading.get(), imaging::ReadResult::CannotOpen) << name;
  }
  // A picture followed by zeros up to one byte past the limit (the file
  // is sparse: it takes no room).
  const std::string big = dir + "/big.png";
  ASSERT_TRUE(kitHalvesImage().save(QString::fromStdString(big), "png"));
  QImage image;
  ASSERT_EQ(imaging::readPicture(QString::fromStdString(big), image), imaging::ReadResult::Loaded);
  ASSERT_EQ(truncate(big.c_str(), (off_t(QImageReader::allocationLimit()) << 20) + 1), 0);
  EXPECT_EQ(imaging::readPicture(QString::fromStdString(big), image), imaging::ReadResult::BadFormat);
}

// An EPS picture is rendered by the system's Ghostscript, not by the first
// program of that name on the search path, and what Ghostscript says of a
// damaged one stays off the program's own output: the failure is the
// kit's answer.
TEST(ImagingKit, PostScriptIsRenderedQuietlyByTheSystemsGhostscript) {
  test::ensureApp();
  const std::string dir = test::scratchDir("kit_ghostscript");
  const std::string marker = dir + "/ran";
  ASSERT_EQ(mkdir((dir + "/bin").c_str(), 0700), 0);
  test::writeFile(dir + "/bin/gs", "#!/bin/sh\ntouch '" + marker + "'\nexit 1\n");
  ASSERT_EQ(chmod((dir + "/bin/gs").c_str(), 0755), 0);
  test::writeFile(dir + "/bad.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\nfoo bar baz\n");
  const std::string path = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", (dir + "/bin:" + path).c_str(), 1);
  // The program's own standard output and error, caught in files.
  fflush(stdout), fflush(stderr);
  const int savedOut = dup(1), savedErr = dup(2);
  const int out = ::open((dir + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err = ::open((dir + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(out, 1), dup2(err, 2);
  QImage good, bad;
  const imaging::ReadResult goodRead =
      imaging::readPicture(QString::fromStdString(std::string(KES_FIXTURES) + "/pictures/halves.eps"), good);
  const imaging::ReadResult badRead = imaging::readPicture(QString::fromStdString(dir + "/bad.eps"), bad);
  fflush(stdout), fflush(stderr);
  dup2(savedOut, 1), dup2(savedErr, 2);
  for (int fd : {out, err, savedOut, savedErr}) ::close(fd);
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(goodRead, imaging::ReadResult::Loaded);
  expectKitHalves(good, "halves.eps");
  EXPECT_EQ(badRead, imaging::ReadResult::BadFormat);
  EXPECT_FALSE(test::fileExists(marker)) << "the search path's gs ran";
  EXPECT_EQ(test::readFile(dir + "/stdout"), "");
  EXPECT_EQ(test::readFile(dir + "/stderr"), "");
}

// The last three letters of the name choose the format: jpg 24 bits, gif
// 8 bits, bmp the picture's own depth; else what Qt infers from the
// extension, else PNG.
TEST(ImagingKit, SavesByTheLastThreeLetters) {
  test::ensureApp();
  const std::string dir = test::scratchDir("kit_save");
  QImage indexed = kitHalvesImage().convertToFormat(QImage::Format_Indexed8);
  struct Case {
    const char* name;
    QImage picture;
    QByteArray magic;
    int bits;  // as read back (0: not checked; Qt reads a GIF as 32 bits)
  } cases[] = {
      {"a.jpg", kitHalvesImage(), "\xFF\xD8\xFF", 32},
      {"b.JPG", kitHalvesImage(), "\xFF\xD8\xFF", 32},
      {"c.gif", kitHalvesImage(), "GIF8", 0},
      {"d.Gif", indexed, "GIF8", 0},
      {"e.bmp", indexed, "BM", 8},            // its own depth
      {"f.bmp", kitHalvesImage(), "BM", 0},
      {"g.jpeg", kitHalvesImage(), "\xFF\xD8\xFF", 0},  // none of the three: Qt knows jpeg
      {"h.png", kitHalvesImage(), "\x89PNG", 0},
      {"i.tif", kitHalvesImage(), "II*", 0},
      {"j.qqq", kitHalvesImage(), "\x89PNG", 0},
      {"noextension", kitHalvesImage(), "\x89PNG", 0},
  };
  for (const Case& c : cases) {
    const std::string path = dir + "/" + c.name;
    ASSERT_TRUE(imaging::savePicture(c.picture, path)) << c.name;
    EXPECT_EQ(kitFileStart(path, int(c.magic.size())), c.magic) << c.name;
    QImage back;
    ASSERT_EQ(imaging::readPicture(QString::fromStdString(path), back), imaging::ReadResult::Loaded) << c.name;
    expectKitHalves(back, c.name);
    if (c.bits) EXPECT_EQ(back.depth(), c.bits) << c.name;
  }
  // A GIF holds at most 256 colours (the size bits of its global colour
  // table); one of two colours keeps them exactly.
  const QByteArray gifHeader = kitFileStart(dir + "/c.gif", 13);
  ASSERT_EQ(gifHeader.size(), 13);
  EXPECT_TRUE(gifHeader[10] & 0x80);
  EXPECT_LE((gifHeader[10] & 7) + 1, 8);
  QImage gif(QString::fromStdString(dir + "/c.gif"));
  EXPECT_EQ(gif.pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(gif.pixel(11, 7), qRgb(0, 0, 255));
  // Nothing is written where the folder is missing, nor for no picture.
  for (const char* name : {"/missing/z.png", "/missing/z.gif", "/missing/z.jpg"})
    EXPECT_FALSE(imaging::savePicture(kitHalvesImage(), dir + name)) << name;
  EXPECT_FALSE(imaging::savePicture(QImage(), dir + "/none.png"));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(dir + "/none.png")));
}

TEST(PictureTable, SavesAnEntryAndKeepsFreedSlots) {
  test::ensureApp();
  const std::string dir = test::scratchDir("kit_table");
  const std::string fixtures = std::string(KES_FIXTURES) + "/pictures/";
  PictureTable table;
  int indexes[5];
  for (int& i : indexes) i = table.LoadPicture(fixtures + "halves.pcx");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(indexes[i], i);
  ASSERT_TRUE(table.SavePicture(4, dir + "/out.gif"));
  QImage back;
  ASSERT_EQ(imaging::readPicture(QString::fromStdString(dir + "/out.gif"), back), imaging::ReadResult::Loaded);
  expectKitHalves(back, "out.gif");
  EXPECT_FALSE(table.SavePicture(7, dir + "/none.gif"));
  // A picture loaded per record, each freeing the one before, takes the
  // same slot again: the table does not grow.
  table.FreePicture(2);
  EXPECT_TRUE(table.GetPictureInfo(3, nullptr, nullptr, nullptr));
  for (int record = 0; record < 10000; ++record) {
    const int index = table.AddPicture(kitHalvesImage());
    ASSERT_EQ(index, 2) << record;
    table.FreePicture(index);
  }
  EXPECT_EQ(table.AddPicture(kitHalvesImage()), 2);
  EXPECT_EQ(table.AddPicture(kitHalvesImage()), 5);
  EXPECT_EQ(table.AddPicture(QImage()), PictureTable::kPictureNoMemory);
}
