// A picture from a field, placed with Insert > Picture from Field in the
// main frame, printed over records that name picture files: each record
// prints its file, and a record whose file is missing prints the
// placeholder; a bare file name is found in the default image folder.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <filesystem>
#include <map>

#include "dialogs/report/print_command.h"
#include "layout/layout_views.h"
#include "platform/paths.h"
#include "tests/app/layout_frame_report.h"
#include "tests/app/program_frame.h"
#include "tests/drivers/driver_fixture.h"

using namespace kes;
using test::LayoutFrameReport;

namespace {

// The pictures a PDF draws, in order, as width x height.
std::vector<std::string> pdfImageSizes(const std::string& pdf) {
  QProcess p;
  p.start("pdfimages", {"-list", QString::fromStdString(pdf)});
  EXPECT_TRUE(p.waitForFinished(test::kHangBoundMs));
  std::vector<std::string> sizes;
  const QStringList lines = QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n');
  for (const QString& line : lines) {
    const QStringList f = line.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    // page num type width height ...: an image row has "image" as type.
    if (f.size() > 4 && f[2] == "image") sizes.push_back((f[3] + "x" + f[4]).toStdString());
  }
  return sizes;
}

// The box of the pixels of a colour on a page rendered at 144 dots per
// inch (two pixels a point): left, top, width, height in points; empty
// when none.
std::vector<double> colourBox(const QImage& page, QRgb colour) {
  int left = page.width(), top = page.height(), right = -1, bottom = -1;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x)
      if (page.pixel(x, y) == colour) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  if (right < 0) return {};
  return {left / 2.0, top / 2.0, (right - left + 1) / 2.0, (bottom - top + 1) / 2.0};
}

}  // namespace

// Records naming their pictures three ways: a bare name (wide.bmp, found
// in the default image folder, [Defaults] ImgDir), a full path to another
// folder, and a bare name that no file has. Insert > Picture from Field
// in each program's window, then the Print button onto the PDF printer:
// pdfimages lists wide.bmp's picture at its own size, the full path's,
// then the placeholder; drawn on the page (rendered by pdftoppm), the
// bare name's picture stands where the full path's does one record line
// higher, two inches right of its record's name.
TEST(FieldPictures, ABareNameIsFoundInTheDefaultImageFolder) {
  test::ensureApp();
  const std::string dir = test::scratchDir("field_picture_folder");
  const std::string images = dir + "/images", elsewhere = dir + "/elsewhere";
  std::filesystem::create_directories(images);
  std::filesystem::create_directories(elsewhere);
  const QRgb blue = qRgb(0, 0, 255), green = qRgb(0, 255, 0);
  QImage wide(120, 30, QImage::Format_RGB32), tall(30, 60, QImage::Format_RGB32);
  wide.fill(blue);
  tall.fill(green);
  ASSERT_TRUE(wide.save(QString::fromStdString(images + "/wide.bmp")));
  ASSERT_TRUE(tall.save(QString::fromStdString(elsewhere + "/tall.png")));
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"Ann", "wide.bmp"}, {"Bob", elsewhere + "/tall.png"}, {"Cy", "gone.bmp"}};
  for (Edition e : {Edition::Xbase, Edition::Sql}) {
    const bool sql = e == Edition::Sql;
    SCOPED_TRACE(sql ? "ksq" : "kxb");
    // The table: a DBF written here, or a SQLite table written by sqlite3.
    std::string data;
    if (sql) {
      std::string statements = "drop table if exists field_photos; "
                               "create table field_photos (name varchar(10), photo varchar(200));";
      for (const auto& [name, photo] : rows) statements += " insert into field_photos values ('" + name + "', '" + photo + "');";
      ASSERT_EQ(std::system(("sqlite3 '" + test::odbcSandbox().testDb + "' \"" + statements + "\"").c_str()), 0);
      data = "DataSource=KesTest\nMasterTable=field_photos\n";
    } else {
      ixw::DbfLayout layout;
      layout.fields = {{"NAME", 'C', 10, 0}, {"PHOTO", 'C', 200, 0}};
      std::vector<std::string> records;
      for (const auto& [name, photo] : rows)
        records.push_back(ixw::recordBytes(false, {ixw::charValue(name, 10), ixw::charValue(photo, 200)}));
      test::writeFile(dir + "/PHOTOS.DBF", ixw::dbfFile(layout, records));
      data = "MasterTable=" + dir + "/PHOTOS.DBF\n";
    }
    const std::string script = dir + (sql ? "/photos-ksq.kss" : "/photos.kss");
    test::writeFile(script, "[Report]\n" + data + "[Record]\nCharField=NAME,F,0.5\n");
    test::ProgramFrame p(e, {{"Defaults", "ImgDir", images}}, script);
    ASSERT_TRUE(p.started);
    CKesDoc& doc = p.doc();
    ASSERT_TRUE(doc.m_bReportLoaded) << testing::PrintToString(p.messages());

    // Insert > Picture from Field, PHOTO chosen, a click on the record
    // line three inches in.
    p.host.onDialog("DQSelFld", [](Dialog& d) {
      for (int i = 0; i < d.count(200); ++i)
        if (QString::fromStdString(d.itemText(200, i)).contains("PHOTO", Qt::CaseInsensitive)) d.userSelect(200, i);
      d.userClick(kIdOk);
    });
    ASSERT_TRUE(p.choose(32812));
    int recordLine = 0;
    while (recordLine < doc.lastBandLine() && doc.bandLine(recordLine).kind != kBandRecord) ++recordLine;
    const BandLine& b = doc.bandLine(recordLine);
    ASSERT_EQ(b.kind, kBandRecord);
    QTest::mouseClick(p.frame()->layoutView(), Qt::LeftButton, {},
                      QPoint(doc.ColumnsToPixels(30) - doc.m_cursor.scrollX, b.bottom - b.pixelHeight + 2 - doc.m_cursor.scrollY));
    ASSERT_EQ(doc.m_pictures.size(), 1u) << testing::PrintToString(p.messages());
    int placeholderWidth = 0, placeholderHeight = 0;
    ASSERT_TRUE(doc.pictures().GetPictureInfo(doc.m_pictures[0]->picture, &placeholderWidth, &placeholderHeight, nullptr));

    const std::string pdf = dir + (sql ? "/photos-ksq.pdf" : "/photos.pdf");
    p.host.answerFile(pdf);
    QWidget* print = p.toolButton(CKesView::kCmdFilePrintNow);
    ASSERT_NE(print, nullptr);
    QTest::mouseClick(print, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return test::fileExists(pdf) && doc.m_busy == 0; }));
    EXPECT_TRUE(p.messages().empty()) << testing::PrintToString(p.messages());
    EXPECT_EQ(pdfImageSizes(pdf), (std::vector<std::string>{"120x30", "30x60", std::to_string(placeholderWidth) + "x" +
                                                                                   std::to_string(placeholderHeight)}));

    ASSERT_EQ(std::system(("pdftoppm -r 144 -aa no -png -singlefile -f 1 -l 1 '" + pdf + "' '" + dir + "/page'").c_str()), 0);
    const QImage page = QImage(QString::fromStdString(dir + "/page.png")).convertToFormat(QImage::Format_RGB32);
    const std::vector<double> bare = colourBox(page, blue), full = colourBox(page, green);
    ASSERT_EQ(bare.size(), 4u);
    ASSERT_EQ(full.size(), 4u);
    const std::vector<std::vector<test::PdfWord>> pages = test::pdfWords(pdf);
    ASSERT_FALSE(pages.empty());
    std::map<std::string, test::PdfWord> names;
    for (const test::PdfWord& w : pages[0]) names.emplace(w.text, w);
    ASSERT_TRUE(names.count("Ann") && names.count("Bob")) << test::pdfText(pdf);
    EXPECT_NEAR(bare[0], full[0], 1);
    EXPECT_NEAR(bare[2], full[2], 1);
    EXPECT_NEAR(bare[3], full[3], 1);
    EXPECT_NEAR(full[1] - bare[1], names.at("Bob").yMin - names.at("Ann").yMin, 1);
    EXPECT_NEAR(bare[0] - names.at("Ann").xMin, 2.5 * 72, 2);
  }
}

TEST_F(LayoutFrameReport, AFieldPictureWhoseFileIsMissingPrintsThePlaceholder) {
  test::DriverModule kespd{"libkespd.so"};
  const std::string pictures = test::scratchDir("field_picture_files");
  QImage red(30, 20, QImage::Format_RGB32), green(50, 20, QImage::Format_RGB32);
  red.fill(Qt::red);
  green.fill(Qt::green);
  ASSERT_TRUE(red.save(QString::fromStdString(pictures + "/red.png")));
  ASSERT_TRUE(green.save(QString::fromStdString(pictures + "/green.png")));
  ixw::DbfLayout layout;
  layout.fields = {{"NAME", 'C', 10, 0}, {"PHOTO", 'C', 200, 0}};
  auto record = [](const char* name, const std::string& photo) {
    return ixw::recordBytes(false, {ixw::charValue(name, 10), ixw::charValue(photo, 200)});
  };
  ASSERT_NO_FATAL_FAILURE(build("field_picture_run", layout,
                                {record("Ann", pictures + "/red.png"), record("Bob", pictures + "/gone.png"),
                                 record("Cy", pictures + "/green.png")},
                                "[Record]\nCharField=NAME,F,0.5\n"));
  doc.output().m_hOutputDriver = kespd.handle();
  CKesView* view = frame->layoutView();
  ASSERT_NE(view, nullptr);
  QCoreApplication::processEvents();

  // Insert > Picture from Field, a click on the record line, PHOTO chosen.
  host.onDialog("DQSelFld", [](Dialog& d) {
    for (int i = 0; i < d.count(200); ++i)
      if (d.itemText(200, i).find("PHOTO") != std::string::npos) d.userSelect(200, i);
    d.userClick(kIdOk);
  });
  ASSERT_TRUE(view->SendCommand(32812));
  int recordLine = -1;
  for (int i = 0; i <= doc.lastBandLine(); ++i)
    if (doc.bandLine(i).kind == kBandRecord && recordLine < 0) recordLine = i;
  ASSERT_GE(recordLine, 0);
  const BandLine& b = doc.bandLine(recordLine);
  QTest::mouseClick(view, Qt::LeftButton, {},
                    QPoint(doc.ColumnsToPixels(30) - doc.m_cursor.scrollX, b.bottom - b.pixelHeight + 2 - doc.m_cursor.scrollY));
  ASSERT_EQ(doc.m_pictures.size(), 1u) << firstMessage();
  int placeholderWidth = 0, placeholderHeight = 0;
  ASSERT_TRUE(doc.pictures().GetPictureInfo(doc.m_pictures[0]->picture, &placeholderWidth, &placeholderHeight, nullptr));

  const std::string pdf = dir + "/pictures.pdf";
  host.answerFile(pdf);
  PrintReport(doc, 0, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pathExists(pdf) && doc.m_busy == 0; }, test::kHangBoundMs))
      << firstMessage();
  EXPECT_TRUE(host.messages().empty()) << firstMessage();
  const std::string placeholder = std::to_string(placeholderWidth) + "x" + std::to_string(placeholderHeight);
  EXPECT_EQ(pdfImageSizes(pdf), (std::vector<std::string>{"30x20", placeholder, "50x20"}));
  frame.reset();
}
