// The demo's charted report opened and previewed in the Xbase edition:
// the pages the preview shows hold the bar charts in the bar palette's
// blue and, on the last page, the pie in the pie palette's red. The
// grabbed pages are kept in the scratch folder for a person to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTimer>

#include "app/kes_app.h"
#include "app/main_frame.h"
#include "app/preview.h"
#include "charts/chart_server.h"
#include "dialogs/report/print_command.h"
#include "document/kes_doc.h"
#include "platform/edition.h"
#include "platform/ui/scripted_host.h"
#include "tests/app/edition_scope.h"
#include "tests/drivers/driver_fixture.h"

namespace kes::test {
namespace {

CPreview* previewIn(QWidget& frame) {
  for (QWidget* w : frame.findChildren<QWidget*>())
    if (auto* view = dynamic_cast<CPreview*>(w)) return view;
  return nullptr;
}

int pixelsOf(const QImage& image, bool (*hue)(QRgb)) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += hue(image.pixel(x, y));
  return n;
}

TEST(SampleChartsPreview, PreviewedPagesShowTheChartsColours) {
  const std::string report = std::string(KES_DEMO_FOLDER) + "/kxb/charts.kxb";
  ASSERT_TRUE(fileExists(report)) << "tools/demo has not run";
  EditionScope edition{Edition::Xbase};
  ensureApp();
  ScriptedDialogHost host;
  CKesApp app;
  CKesDoc& doc = app.doc();
  ASSERT_TRUE(doc.CreateReportObjects());
  ASSERT_TRUE(doc.LoadSettings());
  DriverModule kespd{"libkespd.so"};
  doc.output().m_hOutputDriver = kespd.handle();
  setChartServerFolder(std::string(KES_BINARY_DIR) + "/bin");
  auto frame = std::make_unique<CMainFrame>(app);
  frame->resize(900, 1100);
  frame->show();
  ASSERT_EQ(doc.OnOpenDocument(report), 1);
  ASSERT_EQ(doc.m_charts.size(), 2u);

  auto blue = [](QRgb p) { return qBlue(p) > 90 && qBlue(p) > 2 * qRed(p) && qBlue(p) > 2 * qGreen(p); };
  auto red = [](QRgb p) { return qRed(p) > 90 && qRed(p) > 2 * qGreen(p) && qRed(p) > 2 * qBlue(p); };
  const std::string grabs = scratchDir("chart_preview");
  int pages = 0, bluePages = 0, redPages = 0, idle = 0;
  QImage last;
  bool done = false;
  // Each new picture the view shows is grabbed; Next is given whenever the
  // view takes it. Two seconds without a new picture end the preview.
  QTimer stepper;
  QObject::connect(&stepper, &QTimer::timeout, [&] {
    CPreview* v = previewIn(*frame);
    if (!v || !v->m_waiting || done) return;
    v->viewport()->repaint();
    const QImage page = v->viewport()->grab().toImage();
    if (page != last) {
      ++pages;
      idle = 0;
      last = page;
      page.save(QString::fromStdString(grabs + "/page" + std::to_string(pages) + ".png"));
      bluePages += pixelsOf(page, blue) > 300;
      redPages += pixelsOf(page, red) > 300;
    } else if (++idle > 100 || pages > 60) {
      done = true;
      v->OnCommand(kCmdPreviewClose);
      return;
    }
    v->OnCommand(kCmdPreviewNext);
  });
  stepper.start(20);
  QTimer::singleShot(0, [&] { OnFilePrintPreview(doc); });
  waitUntil([&] { return done && !doc.m_bPreviewOpen; });
  stepper.stop();
  EXPECT_TRUE(done);
  EXPECT_GE(pages, 2);
  EXPECT_GE(bluePages, 1) << "the status footers' bar charts; grabs in " << grabs;
  EXPECT_GE(redPages, 1) << "the summary's pie; grabs in " << grabs;
  for (const auto& m : host.messages()) ADD_FAILURE() << m.text;
  frame.reset();
  setChartServerFolder("");
}

}  // namespace
}  // namespace kes::test
