// The preview view offscreen, driven by queued commands while a run waits
// in WaitForPage: the recording driver shows what the view asks of the
// run; the printer library stores real pages for painting and for Print
// Current Page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QWheelEvent>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/kes_app.h"
#include "app/main_frame.h"
#include "app/new_report_links.h"
#include "app/preview.h"
#include "app/program_main.h"
#include "app/status_bar.h"
#include "dialogs/report/new_report_flow.h"
#include "document/kes_doc.h"
#include "platform/codepage.h"
#include "platform/edition.h"
#include "platform/gdi/devmode.h"
#include "platform/helpers.h"
#include "platform/paths.h"
#include "platform/ui/qt_host.h"
#include "platform/ui/scripted_host.h"
#include "samples/writers/dbf_writer.h"
#include "tests/app/edition_scope.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/drivers/page_script.h"

using namespace kes;
using namespace kes::test;

namespace {

int countOf(const std::string& log, const std::string& what) {
  int n = 0;
  for (size_t at = 0; (at = log.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

struct PreviewFixture : ::testing::Test {
  ScriptedDialogHost host;
  CKesApp app;
  std::unique_ptr<CMainFrame> frame;
  CPreview* view = nullptr;

  void SetUp() override {
    ensureApp();
    frame = std::make_unique<CMainFrame>(app);
    frame->resize(800, 900);
    doc().m_runSettings.startPage = 1;
    doc().m_runSettings.endPage = kNoEndingPage;
    doc().m_nReportPage = 1;  // a print session starts its pages at 1
    doc().m_savedPreviewZoom = 0;  // the whole page
  }
  void TearDown() override {
    if (view) ClosePreviewWindow(view, frame.get());
  }
  CKesDoc& doc() { return app.doc(); }
  OutputJobRecord& job() { return *doc().output().m_pJobRecord; }
  // A letter page on a 300-dpi printer, a 96-dpi screen.
  void letterJob() {
    job().set(kJobPrinterDpiX, 300);
    job().set(kJobPrinterDpiY, 300);
    job().set(kJobPhysicalWidth, 2550);
    job().set(kJobPhysicalHeight, 3300);
    job().set(kJobScreenDpiX, 96);
    job().set(kJobScreenDpiY, 96);
  }
  void open() {
    view = OpenPreviewWindow(doc(), frame.get());
    ASSERT_NE(view, nullptr);
    frame->show();
    QApplication::processEvents();
  }
  // Commands the user gives once the page is shown.
  void queue(std::vector<uint32_t> ids) {
    QTimer::singleShot(0, view, [this, ids] {
      for (uint32_t id : ids) view->OnCommand(id);
    });
  }
  bool enabled(uint32_t id) { return view->commandState(id).enabled(); }
};

struct RecordingPreview : PreviewFixture {
  DriverModule rec{"libkesrecord.so"};
  void SetUp() override {
    PreviewFixture::SetUp();
    doc().output().m_hOutputDriver = rec.handle();
    letterJob();
    open();
    resetRecording(rec);
  }
  // The run's side of a page end: the page is stored, then the view waits.
  void pageEnds(int stored, bool last) {
    job().set(kJobStoredPages, stored);
    job().set(kJobPreviewPage, stored - 1);
    view->WaitForPage(last ? 1 : 0);
  }
};

TEST_F(RecordingPreview, NextOnARunningReportAsksForOneMorePage) {
  queue({kCmdPreviewNext});
  pageEnds(1, false);
  std::string log = recordingLog(rec);
  EXPECT_EQ(countOf(log, "25("), 1) << log;
  EXPECT_EQ(countOf(log, "15()"), 1) << log;
  EXPECT_EQ(doc().output().m_RunState, kRunGoOn);
  EXPECT_EQ(view->m_busy, 1);        // the run makes the page
  EXPECT_EQ(view->m_waiting, 1);     // and the view waits at its end

  // The last page: Next has nothing to ask for, Previous goes back.
  resetRecording(rec);
  QTimer::singleShot(0, view, [this] {
    EXPECT_FALSE(enabled(kCmdPreviewNext));
    EXPECT_FALSE(enabled(kCmdPreviewLast));
    EXPECT_FALSE(view->OnCommand(kCmdPreviewNext));
    EXPECT_TRUE(view->OnCommand(kCmdPreviewPrevious));
    EXPECT_EQ(job().get(kJobPreviewPage), 0);
    EXPECT_TRUE(view->OnCommand(kCmdPreviewNext));  // a stored page: no run
    EXPECT_EQ(job().get(kJobPreviewPage), 1);
    view->OnCommand(kCmdPreviewClose);
  });
  pageEnds(2, true);
  EXPECT_EQ(countOf(recordingLog(rec), "25("), 0);
  EXPECT_EQ(doc().output().m_RunState, kRunFailed);
  EXPECT_EQ(view->m_lastPageIndex, 1);
  EXPECT_EQ(view->m_printReport, 0);
}

TEST_F(RecordingPreview, LastPageRunsWithoutShowingUntilPaused) {
  queue({kCmdPreviewLast});
  pageEnds(1, false);
  EXPECT_EQ(job().get(kJobRunToEnd), 1);
  EXPECT_EQ(view->m_waiting, 0);
  // Pages 2 and 3 are made without being shown.
  resetRecording(rec);
  pageEnds(2, false);
  pageEnds(3, false);
  std::string log = recordingLog(rec);
  EXPECT_EQ(countOf(log, "25("), 2) << log;
  EXPECT_EQ(countOf(log, "15()"), 0) << log;
  // Pause while running to the end: the next page is shown.
  EXPECT_TRUE(enabled(kCmdPreviewPause));
  EXPECT_TRUE(view->OnCommand(kCmdPreviewPause));
  EXPECT_EQ(job().get(kJobRunToEnd), 0);
  EXPECT_EQ(view->m_waiting, 1);
  EXPECT_FALSE(enabled(kCmdPreviewPause));
  resetRecording(rec);
  queue({kCmdPreviewRestart});
  pageEnds(4, false);
  EXPECT_EQ(countOf(recordingLog(rec), "15()"), 1);
  EXPECT_EQ(doc().output().m_RunState, kRunRestart);
  EXPECT_EQ(job().get(kJobPause), 0);  // every command clears it
}

TEST_F(RecordingPreview, LastPageOnAKnownLastPageShowsIt) {
  queue({kCmdPreviewFirst, kCmdPreviewPrintReport});
  pageEnds(3, true);
  EXPECT_EQ(job().get(kJobPreviewPage), 0);
  EXPECT_EQ(doc().output().m_RunState, kRunFailed);
  EXPECT_EQ(ClosePreviewWindow(view, frame.get()), 1);
  view = nullptr;
  EXPECT_EQ(frame->previewView(), nullptr);
}

// In run mode 0 the pages before the starting page are made, not shown,
// and the indicator counts from the starting page and says where the
// pages shown begin.
TEST_F(RecordingPreview, PagesBeforeTheStartingPageAreNotShown) {
  doc().m_runMode = 0;
  doc().m_runSettings.startPage = 3;
  doc().m_nReportPage = 2;
  pageEnds(1, false);
  EXPECT_EQ(recordingLog(rec), "15()\n");
  doc().m_nReportPage = 3;
  queue({kCmdPreviewClose});
  pageEnds(1, false);
  EXPECT_EQ(view->m_shownPageNumber, 3u);
  EXPECT_EQ(frame->statusBar()->paneText(1), "Page:  3  (pages from 3)");
}

// A page end has the driver store the page (15) before the view paints
// it (24): what is painted is the page just made, not the one before.
// The indicator names the page shown, also after First Page.
TEST_F(RecordingPreview, ThePageJustMadeIsStoredBeforeItIsPaintedAndNamed) {
  queue({kCmdPreviewNext});
  pageEnds(1, false);
  std::string log = recordingLog(rec);
  ASSERT_NE(log.find("24("), std::string::npos) << log;
  EXPECT_LT(log.find("15()"), log.find("24(")) << log;
  resetRecording(rec);
  QTimer::singleShot(0, view, [this] {
    EXPECT_EQ(frame->statusBar()->paneText(1), "Page:  2");
    EXPECT_TRUE(view->OnCommand(kCmdPreviewFirst));
    EXPECT_EQ(frame->statusBar()->paneText(1), "Page:  1");
    EXPECT_TRUE(view->OnCommand(kCmdPreviewNext));
    EXPECT_EQ(frame->statusBar()->paneText(1), "Page:  2");
    view->OnCommand(kCmdPreviewClose);
  });
  pageEnds(2, false);
  log = recordingLog(rec);
  EXPECT_LT(log.find("15()"), log.find("24(")) << log;
}

// While the preview is shown the frame's keys are the preview's: the page
// keys scroll the page; the wheel scrolls it; a click's zoom sets what
// Zoom In and Zoom Out may do. The preview's bar stands alone and fits a
// window 1024 pixels wide.
TEST_F(RecordingPreview, FrameKeysWheelClickZoomAndTheBarsRoom) {
  view->m_busy = 0;
  frame->resize(1024, 700);
  QApplication::processEvents();
  EXPECT_TRUE(frame->mainToolBar()->isHidden());
  for (QAction* a : view->toolBar()->actions()) {
    if (a->isSeparator()) continue;
    QWidget* button = view->toolBar()->widgetForAction(a);
    ASSERT_NE(button, nullptr) << fromQString(a->text());
    EXPECT_TRUE(button->isVisible()) << fromQString(a->text());
  }
  view->viewport()->repaint();
  const auto button = [this](uint32_t id) {
    for (QAction* a : view->toolBar()->actions())
      if (a->data().toUInt() == id) return a;
    return static_cast<QAction*>(nullptr);
  };
  ASSERT_FALSE(button(kCmdPreviewZoomOut)->isEnabled());
  view->OnClick(view->m_pageRect.center());
  EXPECT_EQ(job().get(kJobZoomLevel), 1);
  EXPECT_TRUE(button(kCmdPreviewZoomOut)->isEnabled());
  const auto offsetY = [this] { return jobZoomState(job().data(), jobCurrentZoomState(job().data())).scrollY; };
  for (int key : {Qt::Key_Home, Qt::Key_PageDown, Qt::Key_End, Qt::Key_PageUp}) {
    const int before = offsetY();
    EXPECT_TRUE(frame->PreTranslateKey(key, 0)) << key;
    EXPECT_NE(offsetY(), before) << key;
  }
  frame->PreTranslateKey(Qt::Key_Home, 0);
  const int top = offsetY();
  QWheelEvent down(QPointF(50, 50), view->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view->viewport(), &down);
  EXPECT_GT(offsetY(), top);
  ClosePreviewWindow(view, frame.get());
  view = nullptr;
  EXPECT_EQ(frame->mainToolBar()->isHidden(), doc().m_settings.actionBar == 0);
}

TEST_F(RecordingPreview, EnablingRules) {
  view->m_busy = 0;
  job().set(kJobStoredPages, 1);
  job().set(kJobPreviewPage, 0);
  struct Case {
    const char* what;
    std::function<void()> set;
    uint32_t command;
    bool enabled;
  };
  const Case cases[] = {
      {"first page shown", [] {}, kCmdPreviewFirst, false},
      {"more can come", [] {}, kCmdPreviewNext, true},
      {"finished", [this] { view->m_lastPageReached = 1; }, kCmdPreviewNext, false},
      {"zoom in", [] {}, kCmdPreviewZoomIn, true},
      {"zoom out at 0", [] {}, kCmdPreviewZoomOut, false},
      {"running to the end", [this] { job().set(kJobRunToEnd, 1); }, kCmdPreviewZoomIn, false},
      {"pause while running", [this] { job().set(kJobRunToEnd, 1); }, kCmdPreviewPause, true},
      {"pause when shown", [] {}, kCmdPreviewPause, false},
      {"pause while waiting", [this] { job().set(kJobRunToEnd, 1), view->m_waiting = 1; }, kCmdPreviewPause, false},
      {"print page", [] {}, kCmdPreviewPrintPage, true},
      {"print page to a file", [this] { doc().m_page.printDestination = 2; }, kCmdPreviewPrintPage, false},
      {"print page to FILE:", [this] { doc().m_printerPort = "FILE:"; }, kCmdPreviewPrintPage, false},
      {"print page busy", [this] { view->m_busy = 1; }, kCmdPreviewPrintPage, false},
      {"close when busy", [this] { view->m_busy = 1; }, kCmdPreviewClose, true},
      {"restart when busy", [this] { view->m_busy = 1; }, kCmdPreviewRestart, true},
  };
  for (const Case& c : cases) {
    view->m_busy = 0;
    view->m_waiting = 0;
    view->m_lastPageReached = 0;
    job().set(kJobRunToEnd, 0);
    doc().m_page.printDestination = 0;
    doc().m_printerPort.clear();
    c.set();
    EXPECT_EQ(enabled(c.command), c.enabled) << c.what;
  }
}

TEST_F(RecordingPreview, ZoomAndScroll) {
  view->m_busy = 0;
  QApplication::processEvents();
  // Scrolling is inert at zoom 0.
  ZoomState before = jobZoomState(job().data(), kJobZoomFitWidth);
  view->OnScroll(kScrollBottom, 0, true);
  EXPECT_EQ(jobZoomState(job().data(), kJobZoomFitWidth).scrollY, before.scrollY);

  ASSERT_TRUE(view->OnCommand(kCmdPreviewZoomIn));
  EXPECT_EQ(job().get(kJobZoomLevel), 1);
  EXPECT_EQ(doc().m_savedPreviewZoom, 1);
  EXPECT_EQ(job().get(kJobZoomState), kJobZoomFitWidth);
  ResetPreviewScroll(doc().output());
  view->viewport()->repaint();
  const int client = view->viewport()->width();
  ZoomState fit = jobZoomState(job().data(), kJobZoomFitWidth);
  EXPECT_EQ(fit.width, client);
  EXPECT_EQ(fit.height, client * 3300 / 2550);
  const int pageH = view->m_pageRect.height();
  const int right = std::max(0, fit.width - view->m_pageRect.width()) + 16;
  // At 96 dpi: lines of 16 down and 9 across, pages of 192; a sixth of an
  // inch (16) past each edge.
  const struct {
    int code;
    bool vertical;
    int offset;
  } steps[] = {
      {kScrollLineDown, true, -4 + 16},
      {kScrollLineUp, true, -4},
      {kScrollLineUp, true, -16},
      {kScrollLineUp, true, -16},
      {kScrollPageDown, true, -16 + 192},
      {kScrollBottom, true, fit.height - pageH + 16},
      {kScrollLineDown, true, fit.height - pageH + 16},
      {kScrollTop, true, -16},
      {kScrollThumbPosition, true, 100},
      {kScrollThumbTrack, true, 100},
      {kScrollLineDown, false, -4 + 9},
      {kScrollPageDown, false, right},  // the page is as wide as the window
      {kScrollPageUp, false, -16},
  };
  for (const auto& s : steps) {
    view->OnScroll(s.code, 100, s.vertical);
    ZoomState z = jobZoomState(job().data(), kJobZoomFitWidth);
    EXPECT_EQ(s.vertical ? z.scrollY : z.scrollX, s.offset) << s.code << (s.vertical ? " v" : " h");
  }
  EXPECT_EQ(view->verticalScrollBar()->value(), 100);

  // Twice the width: steps double.
  ASSERT_TRUE(view->OnCommand(kCmdPreviewZoomIn));
  EXPECT_EQ(job().get(kJobZoomState), kJobZoomDouble);
  EXPECT_FALSE(enabled(kCmdPreviewZoomIn));
  ZoomState twice = jobZoomState(job().data(), kJobZoomDouble);
  EXPECT_EQ(twice.width, 2 * client);
  view->OnScroll(kScrollTop, 0, true);
  view->OnScroll(kScrollLineDown, 0, true);
  EXPECT_EQ(jobZoomState(job().data(), kJobZoomDouble).scrollY, -16 + 32);
  ASSERT_TRUE(view->OnCommand(kCmdPreviewZoomOut));
  EXPECT_EQ(job().get(kJobZoomLevel), 1);
  EXPECT_EQ(job().get(kJobZoomState), kJobZoomFitWidth);
}

TEST_F(RecordingPreview, ClickZoomsInOnThePointAndBackFromTwice) {
  view->viewport()->repaint();
  const QRect page = view->m_pageRect;
  ASSERT_FALSE(page.isEmpty());
  view->OnClick(QPoint(page.left() - 5, page.top() + 5));  // outside: nothing
  EXPECT_EQ(job().get(kJobZoomLevel), 0);
  const QPoint at = page.center();
  view->OnClick(at);
  EXPECT_EQ(job().get(kJobZoomLevel), 1);
  EXPECT_EQ(doc().m_savedPreviewZoom, 1);
  ZoomState fit = jobZoomState(job().data(), kJobZoomFitWidth);
  // The point clicked stays under the mouse.
  EXPECT_EQ(fit.scrollX, (at.x() - page.left()) * fit.width / page.width() - at.x());
  EXPECT_EQ(fit.scrollY, (at.y() - page.top()) * fit.height / page.height() - at.y());
  view->OnClick(view->m_pageRect.center());
  EXPECT_EQ(job().get(kJobZoomLevel), 2);
  view->OnClick(view->m_pageRect.center());
  EXPECT_EQ(job().get(kJobZoomLevel), 0);
  EXPECT_EQ(job().get(kJobZoomState), kJobZoomThird);
  EXPECT_EQ(doc().m_savedPreviewZoom, 0);
}

// Ordinal 24 only when the window is at least 1.5 inches high; a smaller
// window paints its frame and is not in error.
TEST_F(RecordingPreview, TooSmallAWindowDoesNotPlayThePage) {
  // A window of its own, which can be made small.
  ClosePreviewWindow(view, frame.get());
  view = OpenPreviewWindow(doc(), nullptr);
  ASSERT_NE(view, nullptr);
  for (int height : {300, 120}) {
    view->resize(400, height);
    QApplication::processEvents();
    resetRecording(rec);
    const int tall = height == 300;
    EXPECT_EQ(view->viewport()->height() >= 144, bool(tall)) << height;
    view->viewport()->repaint();
    EXPECT_EQ(countOf(recordingLog(rec), "24("), tall) << height;
    EXPECT_FALSE(view->m_pageRect.isEmpty());
    EXPECT_EQ(doc().output().m_RunState, kRunGoOn);
  }
  // A page the driver cannot play ends the preview with -6.
  forceAnswer(rec, 24, 0);
  view->resize(400, 300);
  view->viewport()->repaint();
  EXPECT_EQ(doc().output().m_RunState, kRunNoMemory);
  forceAnswer(rec, 24, 1);
  ClosePreviewWindow(view, nullptr);
  view = nullptr;
}

TEST_F(RecordingPreview, KeysAndToolBar) {
  view->m_busy = 0;
  EXPECT_TRUE(view->PreTranslateKey(Qt::Key_F3, Qt::ShiftModifier));
  EXPECT_EQ(job().get(kJobZoomLevel), 1);
  EXPECT_FALSE(view->PreTranslateKey(Qt::Key_A, 0));
  std::vector<uint32_t> buttons;
  for (QAction* a : view->toolBar()->actions()) buttons.push_back(a->isSeparator() ? 0 : a->data().toUInt());
  EXPECT_EQ(buttons, std::vector<uint32_t>(std::begin(kPreviewBarButtons), std::end(kPreviewBarButtons)));
  EXPECT_TRUE(view->PreTranslateKey(Qt::Key_Escape, 0));
  EXPECT_EQ(doc().output().m_RunState, kRunFailed);
}

// The printer library's stored pages: painting and Print Current Page.
struct PrinterPreview : PreviewFixture {
  DriverModule kespd{"libkespd.so"};
  uint32_t printer = 0;
  std::string pdf = scratchDir("preview_page") + "/page.pdf";
  void SetUp() override {
    PreviewFixture::SetUp();
    addTestFonts(doc().output());
    doc().output().m_hOutputDriver = kespd.handle();
    gdi::PrinterSettings s;
    s.paperSize = 9;
    printer = gdi::registerDC(gdi::DeviceContext::forPdf(pdf, s));
    setUpPrinterJob(doc().output(), printer, true);
    uint8_t scratch[64] = {}, title[260] = {};
    doc().output().CallDriver<kOrdBeginDoc>(static_cast<void*>(scratch), static_cast<void*>(title),
                                            static_cast<const void*>(nullptr), 0);
    open();
  }
  void TearDown() override {
    PreviewFixture::TearDown();
    doc().output().CallDriver<kOrdEndDoc>(0);
  }
};

TEST_F(PrinterPreview, PaintsStoredPagesAndPrintsThePageShown) {
  int shown = 0;
  runScript(doc().output(), [&](bool last) {
    if (last) {
      QTimer::singleShot(0, view, [&] {
        ++shown;
        // A stored page repaints by playing it once.
        const int played = view->m_pagesPlayed;
        view->viewport()->repaint();
        EXPECT_EQ(view->m_pagesPlayed, played + 1);
        QImage image = view->viewport()->grab().toImage();
        EXPECT_FALSE(image.isNull());
        // Page 1 printed on its own to a PDF.
        view->OnCommand(kCmdPreviewFirst);
        view->OnCommand(kCmdPreviewPrintPage);
        EXPECT_EQ(job().get(kJobPreviewFlag), 1);
        view->OnCommand(kCmdPreviewClose);
      });
    } else {
      QTimer::singleShot(0, view, [&] { ++shown; view->OnCommand(kCmdPreviewNext); });
    }
    view->WaitForPage(last ? 1 : 0);
  });
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(job().get(kJobStoredPages), 2);
  EXPECT_EQ(pdfText(pdf), "Quarterly Report\nRegion North 1,234.50\nCentred Title\n\f");
}

// Print Current Page through the Qt windows: the "Preview" dialog with
// its Cancel stands over the disabled view while the page prints and is
// gone afterwards; a Cancel clicked in it prints nothing. A view that
// cannot be made says so.
struct WindowsShown : QObject {
  std::function<void(QWidget&)> onShow;
  WindowsShown() { qApp->installEventFilter(this); }
  ~WindowsShown() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* e) override {
    auto* w = qobject_cast<QWidget*>(o);
    if (e->type() == QEvent::Show && w && w->isWindow() && onShow) onShow(*w);
    return false;
  }
};

struct QtPrinterPreview : PrinterPreview {
  QtDialogHost qt;
  static bool isPrintPageDialog(QWidget& w) {
    // The label of the window itself, not of a window it owns.
    for (auto* l : w.findChildren<QLabel*>())
      if (l->text() == "Printing current page..." && l->window() == &w) return true;
    return false;
  }
  void SetUp() override {
    PrinterPreview::SetUp();
    setDialogHost(&qt);
  }
  void TearDown() override {
    setDialogHost(&host);
    PrinterPreview::TearDown();
  }
  // The page printed from the preview with the dialog's windows watched;
  // cancel clicks its Cancel as soon as it shows.
  void printPage(bool cancel) {
    WindowsShown shown;
    shown.onShow = [&](QWidget& w) {
      if (!isPrintPageDialog(w)) return;
      ++dialogs;
      auto* button = w.findChild<QPushButton*>("ctl2");
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->text(), "Cancel");
      // Once the dialog is up, before the page is played.
      QTimer::singleShot(0, button, [this, button, cancel] {
        viewEnabled = view->isEnabled();
        buttonEnabled = button->isEnabled();
        if (cancel) QTest::mouseClick(button, Qt::LeftButton);
      });
    };
    runScript(doc().output(), [&](bool last) {
      QTimer::singleShot(0, view, [&, last] {
        if (!last) return void(view->OnCommand(kCmdPreviewNext));
        view->OnCommand(kCmdPreviewFirst);
        ASSERT_TRUE(view->OnCommand(kCmdPreviewPrintPage));
        view->OnCommand(kCmdPreviewClose);
      });
      view->WaitForPage(last ? 1 : 0);
    });
    for (QWidget* w : QApplication::topLevelWidgets())
      if (isPrintPageDialog(*w)) EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(view->printPageDialog(), nullptr);
    EXPECT_TRUE(view->isEnabled());
    EXPECT_EQ(job().get(kJobAbort), 0);
  }
  int dialogs = 0;
  bool viewEnabled = true, buttonEnabled = false;
};

TEST_F(QtPrinterPreview, PrintCurrentPageShowsItsCancelDialog) {
  printPage(false);
  EXPECT_EQ(dialogs, 1);
  EXPECT_FALSE(viewEnabled);
  EXPECT_TRUE(buttonEnabled);
  EXPECT_EQ(pdfText(pdf), "Quarterly Report\nRegion North 1,234.50\nCentred Title\n\f");
}

TEST_F(QtPrinterPreview, CancelInTheDialogPrintsNothing) {
  printPage(true);
  EXPECT_EQ(dialogs, 1);
  EXPECT_FALSE(pathExists(pdf));
}

TEST_F(RecordingPreview, AViewThatCannotBeMadeIsNamed) {
  failHeapAllocationAfter(1);
  CPreview* second = OpenPreviewWindow(doc(), nullptr);
  failHeapAllocationAfter(0);
  EXPECT_EQ(second, nullptr);
  ASSERT_EQ(host.messages().size(), 1u);
  EXPECT_EQ(host.messages()[0].text, "Error creating Print Preview window");
}

// The preview view the frame's pane holds, if any.
CPreview* previewIn(QWidget& frame) {
  for (QWidget* w : frame.findChildren<QWidget*>())
    if (auto* view = dynamic_cast<CPreview*>(w)) return view;
  return nullptr;
}

// A main frame over the report a script builds, printing through the PDF
// driver, with the scripted dialog host answering.
struct ScriptReportFrame {
  ScriptedDialogHost host;
  CKesApp app;
  CKesDoc& doc = app.doc();
  DriverModule kespd{"libkespd.so"};
  std::unique_ptr<CMainFrame> frame;
  // True once the frame shows and the script's report is built.
  bool build(const std::string& script) {
    if (!doc.CreateReportObjects() || !doc.LoadSettings()) return false;
    doc.output().m_hOutputDriver = kespd.handle();
    InstallNewReportLinks(doc);
    frame = std::make_unique<CMainFrame>(app);
    frame->resize(800, 900);
    frame->show();
    std::string master;
    if (!GetScriptMasterTable(doc, script, master)) return false;
    doc.m_newReportMode = 10;
    return NewReportFlow(doc, master, false, false, false) == 1;
  }
};

// A report script's actions: once the report is built, Print Preview and
// Print are posted to the frame's layout view, which runs them when the
// event loop turns. The preview takes the frame's pane; Print prints with
// the current settings, here on the PDF printer into its file.
TEST(ScriptActions, PreviewAndPrintArePostedToTheLayoutView) {
  EditionScope edition{Edition::Xbase};
  ensureApp();
  const std::string dir = scratchDir("script_actions");
  ixw::DbfLayout layout;
  layout.fields = {{"NAME", 'C', 10, 0}, {"TOTAL", 'N', 8, 2}};
  writeFile(dir + "/ORDERS.DBF",
            ixw::dbfFile(layout, {ixw::recordBytes(false, {ixw::charValue("Alpha", 10), ixw::numberValue(12.5, 8, 2)}),
                                  ixw::recordBytes(false, {ixw::charValue("Beta", 10), ixw::numberValue(7.25, 8, 2)})}));
  for (const char* action : {"FilePrintPreview", "FilePrint"}) {
    SCOPED_TRACE(action);
    const bool preview = std::string(action) == "FilePrintPreview";
    const std::string script = dir + "/orders.kss", pdf = dir + "/orders.pdf";
    writeFile(script, "[Report]\nMasterTable=" + dir + "/ORDERS.DBF\n[Actions]\nMenu=" + action +
                          "\n[Record]\nCharField=NAME\nNumField=TOTAL,F,2\n");
    std::remove(pdf.c_str());
    ScriptReportFrame f;
    ASSERT_TRUE(f.build(script));
    ScriptedDialogHost& host = f.host;
    CKesDoc& doc = f.doc;
    std::unique_ptr<CMainFrame>& frame = f.frame;
    // Nothing runs before the event loop turns.
    EXPECT_FALSE(doc.m_bPreviewOpen);
    EXPECT_FALSE(pathExists(pdf));
    ASSERT_EQ(doc.m_printerDevice, gdi::kPdfPrinterName);
    // The PDF printer's port is FILE:: the file is asked for, the
    // script's name with .pdf offered.
    if (!preview) host.answerFile(pdf);

    int previews = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (CPreview* v = previewIn(*frame); v && v->m_waiting) {
        ++previews;
        v->OnCommand(kCmdPreviewClose);
      }
    });
    closer.start(20);
    waitUntil([&] { return preview ? previews > 0 && !doc.m_bPreviewOpen : pathExists(pdf) && doc.m_busy == 0; });
    closer.stop();
    EXPECT_EQ(previews, preview ? 1 : 0);
    EXPECT_FALSE(doc.m_bPreviewOpen);
    EXPECT_EQ(previewIn(*frame), nullptr);
    if (preview) {
      EXPECT_FALSE(pathExists(pdf));
    } else {
      ASSERT_TRUE(pathExists(pdf));
      ASSERT_EQ(host.fileRequests().size(), 1u);
      EXPECT_EQ(host.fileRequests()[0].fileName, pdf);
      const std::string text = pdfText(pdf);
      for (const char* word : {"Alpha", "12.50", "Beta", "7.25"}) EXPECT_NE(text.find(word), std::string::npos) << text;
    }
    EXPECT_TRUE(host.messages().empty()) << host.messages()[0].text;
    frame.reset();
  }
}

// Print Preview of a report whose page footer shows "Page n of N": the
// page the user prints from the preview with Print Page (here the third)
// reads "Page 3 of N", N the number of the page Last Page shows.
TEST(PreviewPageCount, EachPageShowsThePreviewsPageCount) {
  EditionScope edition{Edition::Xbase};
  ensureApp();
  const std::string dir = scratchDir("preview_count");
  ixw::DbfLayout layout;
  layout.fields = {{"NAME", 'C', 10, 0}};
  std::vector<std::string> records;
  for (int i = 0; i < 200; ++i) records.push_back(ixw::recordBytes(false, {ixw::charValue("N" + std::to_string(i), 10)}));
  writeFile(dir + "/ORDERS.DBF", ixw::dbfFile(layout, records));
  const std::string script = dir + "/orders.kss", page = dir + "/page.pdf";
  writeFile(script, "[Report]\nMasterTable=" + dir + "/ORDERS.DBF\n[Actions]\nMenu=FilePrintPreview\n"
                    "[Record]\nCharField=NAME\n[PageFooter]\nTextField=\"Page\",F,0\n"
                    "CalcNum=PageNo,F,+0.1,0,,4,0,0,\"PAGENO()\"\nTextField=\"of\",F,+0.1\n"
                    "CalcNum=LastPg,F,+0.1,0,,4,0,0,\"LASTPAGE()\"\n");
  ScriptReportFrame f;
  ASSERT_TRUE(f.build(script));
  ScriptedDialogHost& host = f.host;
  CKesDoc& doc = f.doc;
  std::unique_ptr<CMainFrame>& frame = f.frame;
  // A printer of the system (Print Page prints on it), here printing into
  // a PDF.
  doc.m_printerDevice = "Office";
  doc.m_printerPort = "lp0";
  doc.m_printerExists = [](const std::string& name) { return name == "Office"; };
  doc.m_createPrinterDC = [&page](const std::string&, const gdi::PrinterSettings& s, const std::string&) {
    return gdi::DeviceContext::forPdf(page, s);
  };

  bool printed = false, closed = false;
  int pages = 0;
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    CPreview* v = previewIn(*frame);
    // The counting pass lays its pages out before the preview shows any.
    if (!v || !v->m_waiting || v->m_busy || closed || doc.m_runSettings.startPage != 1) return;
    const int32_t shown = doc.output().m_pJobRecord->get(kJobPreviewPage);
    if (shown < 2 && !printed) {
      v->OnCommand(kCmdPreviewNext);
    } else if (!printed) {
      v->OnCommand(kCmdPreviewPrintPage);
      printed = true;
      v->OnCommand(kCmdPreviewLast);
    } else if (v->m_lastPageReached) {
      // The page number the preview shows, now the last page's.
      pages = int(v->m_shownPageNumber);
      closed = true;
      v->OnCommand(kCmdPreviewClose);
    }
  });
  user.start(20);
  waitUntil([&] { return closed && !doc.m_bPreviewOpen; });
  user.stop();
  EXPECT_TRUE(host.messages().empty()) << host.messages()[0].text;
  ASSERT_GE(pages, 3);
  ASSERT_TRUE(pathExists(page));
  const std::vector<std::string> lines = wordsByLine(pdfText(page));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Page 3 of " + std::to_string(pages)), lines.end())
      << pdfText(page);
  frame.reset();
}

// A request to end the program while the preview shows (SIGTERM): the
// preview closes, then the main window closes as its close box does.
TEST(ProgramEnd, ARequestToEndClosesThePreviewThenTheWindow) {
  EditionScope edition{Edition::Xbase};
  ensureApp();
  const std::string dir = scratchDir("end_preview");
  ixw::DbfLayout layout;
  layout.fields = {{"NAME", 'C', 10, 0}};
  writeFile(dir + "/ORDERS.DBF", ixw::dbfFile(layout, {ixw::recordBytes(false, {ixw::charValue("Alpha", 10)})}));
  const std::string script = dir + "/orders.kss";
  writeFile(script, "[Report]\nMasterTable=" + dir + "/ORDERS.DBF\n[Actions]\nMenu=FilePrintPreview\n[Record]\nCharField=NAME\n");
  ScriptedDialogHost host;
  CKesApp app;
  CKesDoc& doc = app.doc();
  ASSERT_TRUE(doc.CreateReportObjects());
  ASSERT_TRUE(doc.LoadSettings());
  DriverModule kespd{"libkespd.so"};
  // The closing window frees the printer library it was given.
  doc.output().m_hOutputDriver = loadModule(binaryPath("libkespd.so"));
  InstallNewReportLinks(doc);
  auto frame = std::make_unique<CMainFrame>(app);
  frame->resize(800, 900);
  frame->show();
  std::string master;
  ASSERT_TRUE(GetScriptMasterTable(doc, script, master));
  doc.m_newReportMode = 10;
  ASSERT_EQ(NewReportFlow(doc, master, false, false, false), 1);

  bool asked = false;
  QTimer requester;
  QObject::connect(&requester, &QTimer::timeout, [&] {
    if (CPreview* v = previewIn(*frame); v && v->m_waiting && !asked) {
      asked = true;
      closeMainWindowOnRequest(app);
    }
  });
  requester.start(20);
  waitUntil([&] { return asked && !doc.m_bPreviewOpen && !frame->isVisible(); });
  requester.stop();
  EXPECT_TRUE(asked);
  EXPECT_FALSE(doc.m_bPreviewOpen);
  EXPECT_FALSE(frame->isVisible());
  // The new report was not saved: it is kept in its recovery file rather
  // than asked about, with nobody there to answer.
  const std::string recovery = doc.AutoSavePathFor(doc.m_szReportPath);
  EXPECT_TRUE(pathExists(recovery)) << recovery;
  std::remove(recovery.c_str());
  frame.reset();
}

}  // namespace
