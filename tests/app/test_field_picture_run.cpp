// A picture from a field, placed with Insert > Picture from Field in the
// main frame, printed over records that name picture files: each record
// prints its file, and a record whose file is missing prints the
// placeholder.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include "dialogs/report/print_command.h"
#include "layout/layout_views.h"
#include "platform/paths.h"
#include "tests/app/layout_frame_report.h"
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

}  // namespace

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
