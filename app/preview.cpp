/*
 * Shows the pages of a report on screen while the report is still running, and lets the user page,
 * zoom, scroll and print them. The run calls WaitForPage as it finishes a page; that hands the
 * page to the output driver and keeps the run in a nested event loop until a command clears
 * m_waiting or ends the run. View and driver share the output's job record, which holds the page
 * index, zoom, scroll offsets and device contexts, so a command changes the record first and
 * repaints afterwards. OpenPreviewWindow fills the record before the view is shown,
 * ClosePreviewWindow undoes this, and InstallPreviewLinks hands both to the document.
 */
#include "app/preview.h"


#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolBar>
#include <algorithm>
#include <memory>
#include <new>
#include <array>
#include <cstdio>

#include "app/main_frame.h"
#include "app/status_bar.h"
#include "dialogs/report/run_dialogs.h"
#include "document/kes_doc.h"
#include "output/kesdoc_output.h"
#include "output/report_run.h"
#include "platform/char_case.h"
#include "platform/gdi/dc.h"
#include "platform/helpers.h"
#include "platform/ui/help.h"
#include "platform/ui/host.h"
#include "resources/message_format.h"
#include "resources/strings.h"

namespace kes {

namespace {

// The part after the tab is just the key's name as text. The keys that act are set in previewKeys,
// so a change of key has to be made in both places.
constexpr CommandInfo kPreviewCommandTexts[] = {
    {kCmdPreviewFirst, "&First Page\tShift+F5", "Show the first page"},
    {kCmdPreviewPrevious, "&Previous Page\tShift+F6", "Show the previous page"},
    {kCmdPreviewClose, "&Close Preview Window\tEsc", "Close the preview"},
    {kCmdPreviewNext, "&Next Page\tShift+F7", "Show the next page"},
    {kCmdPreviewLast, "&Last Page\tShift+F8", "Show the last page"},
    {kCmdPreviewZoomIn, "Zoom &In\tShift+F3", "Enlarge the page"},
    {kCmdPreviewZoomOut, "Zoom &Out\tShift+F4", "Show more of the page"},
    {kCmdPreviewPrintReport, "P&rint Report\tShift+F1", "Print the whole report"},
    {kCmdPreviewPause, "P&ause\tShift+F9", "Stop at the next page"},
    {kCmdPreviewPrintPage, "Print C&urrent Page\tShift+F2", "Print the page shown"},
    {kCmdPreviewHelp, "&Help\tF1", "Help on the preview"},
    {kCmdPreviewRestart, "R&estart Report", "Run the report again"},
};

// The buttons whose bar word is shorter than the command's name: the whole
// bar fits a window 1024 pixels wide.
struct BarWord {
  uint32_t command;
  std::string_view word;
};
constexpr BarWord kPreviewBarWords[] = {
    {kCmdPreviewPrintReport, "Print"},
    {kCmdPreviewPrintPage, "Print Page"},
    {kCmdPreviewRestart, "Restart"},
    {kCmdPreviewClose, "Close"},
};

// Scroll keys: command, scroll code, vertical.
struct ScrollKey {
  uint32_t command;
  int code;
  bool vertical;
};
// The command numbers are those previewKeys gives to the arrow, page, Home and End keys. Home and
// End move vertically.
constexpr ScrollKey kScrollKeys[] = {
    {20068, kScrollLineUp, false},   {20069, kScrollLineDown, false}, {20076, kScrollPageUp, false},
    {20077, kScrollPageDown, false}, {20070, kScrollLineUp, true},    {20071, kScrollLineDown, true},
    {20073, kScrollPageUp, true},    {20072, kScrollPageDown, true},  {20074, kScrollTop, true},
    {20075, kScrollBottom, true},
};

// The product is made in 64 bits: 100000 * 30000 / 600 passes 3,000,000,000, too much for an int,
// and still gives 5000000. The quotient is cut toward zero, and a zero divisor gives 0.
int mulDiv(int a, int b, int c) { return c ? int((int64_t(a) * b) / c) : 0; }

}  // namespace

// Escape and Shift+F10 both close the preview; with Ctrl, Left and Right move by a page step
// instead of a line step.
AcceleratorTable previewKeys() {
  const Qt::KeyboardModifiers shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
  return AcceleratorTable({
      {Qt::Key_F5, unsigned(shift), kCmdPreviewFirst},   {Qt::Key_F6, unsigned(shift), kCmdPreviewPrevious},
      {Qt::Key_F7, unsigned(shift), kCmdPreviewNext},    {Qt::Key_F8, unsigned(shift), kCmdPreviewLast},
      {Qt::Key_F3, unsigned(shift), kCmdPreviewZoomIn},  {Qt::Key_F4, unsigned(shift), kCmdPreviewZoomOut},
      {Qt::Key_F1, unsigned(shift), kCmdPreviewPrintReport}, {Qt::Key_F9, unsigned(shift), kCmdPreviewPause},
      {Qt::Key_F2, unsigned(shift), kCmdPreviewPrintPage}, {Qt::Key_F1, 0, kCmdPreviewHelp},
      {Qt::Key_Escape, 0, kCmdPreviewClose},             {Qt::Key_F10, unsigned(shift), kCmdPreviewClose},
      {Qt::Key_Left, 0, 20068},                          {Qt::Key_Right, 0, 20069},
      {Qt::Key_Left, unsigned(ctrl), 20076},             {Qt::Key_Right, unsigned(ctrl), 20077},
      {Qt::Key_Up, 0, 20070},                            {Qt::Key_Down, 0, 20071},
      {Qt::Key_PageUp, 0, 20073},                        {Qt::Key_PageDown, 0, 20072},
      {Qt::Key_Home, 0, 20074},                          {Qt::Key_End, 0, 20075},
  });
}

// ---- construction -------------------------------------------------------------

CPreview::CPreview(CKesDoc& doc, CMainFrame* frame) : QAbstractScrollArea(nullptr), m_doc(doc), m_frame(frame) {
  // The texts must be registered before buildToolBar runs at the end, since it looks up labels and
  // tips with findCommand.
  registerCommands(kPreviewCommandTexts);
  m_keys = previewKeys();
  buildCommands();
  m_router.setRoute({&m_commands});
  setFrameShape(QFrame::Box);
  setFocusPolicy(Qt::StrongFocus);
  // Qt then does not clear the viewport before a paint; PaintPage fills the whole client area
  // itself.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  // Mouse moves are wanted without a button held, so that the cursor can change over the page.
  viewport()->setMouseTracking(true);
  // Bars that came and went would change the viewport's size, from which OnSize works out the
  // page's size.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  for (bool vertical : {false, true}) {
    QScrollBar* bar = vertical ? verticalScrollBar() : horizontalScrollBar();
    // Qt sends this signal after moving the slider position but before taking it over as the
    // value, so the position set at the end of the handler is the one that counts.
    connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar, vertical](int action) {
      int code = -1;
      switch (action) {
        case QAbstractSlider::SliderSingleStepSub: code = kScrollLineUp; break;
        case QAbstractSlider::SliderSingleStepAdd: code = kScrollLineDown; break;
        case QAbstractSlider::SliderPageStepSub: code = kScrollPageUp; break;
        case QAbstractSlider::SliderPageStepAdd: code = kScrollPageDown; break;
        case QAbstractSlider::SliderToMinimum: code = kScrollTop; break;
        case QAbstractSlider::SliderToMaximum: code = kScrollBottom; break;
        case QAbstractSlider::SliderMove: code = kScrollThumbTrack; break;
        default: break;
      }
      if (code < 0) return;
      const int before = bar->value();
      OnScroll(code, bar->sliderPosition(), vertical);
      // The bar shows the offset the view took, not its own step.
      const ZoomState z = jobZoomState(out().JobData(), jobCurrentZoomState(out().JobData()));
      // At zoom level 0 OnScroll does nothing, so the bar is put back where it was.
      if (job(kJobZoomLevel) != 0) bar->setSliderPosition(vertical ? z.scrollY : z.scrollX);
      else bar->setSliderPosition(before);
    });
    connect(bar, &QAbstractSlider::sliderReleased, this, [this, bar, vertical] {
      OnScroll(kScrollThumbPosition, bar->sliderPosition(), vertical);
    });
  }
  buildToolBar();
}

CPreview::~CPreview() = default;

KesDocOutput& CPreview::out() const { return m_doc.output(); }
// The state is read from the job record, not copied into the view, because driver calls change it
// too: completing a page moves kJobPreviewPage.
int32_t CPreview::job(size_t offset) const { return out().m_pJobRecord->get(offset); }
void CPreview::setJob(size_t offset, int32_t value) { out().m_pJobRecord->set(offset, value); }

// In run mode 0 the run also ends at the settings' end page: with endPage 5, nothing more comes
// once m_nReportPage is 5. Other run modes look only at m_lastPageReached.
bool CPreview::morePagesCanCome() const {
  return !m_lastPageReached &&
         (m_doc.m_runMode != 0 || m_doc.m_nReportPage != m_doc.m_runSettings.endPage);
}

void CPreview::buildCommands() {
  // Page indexes count from 0, so First and Previous need an index of at least 1.
  auto pageMoveEnabled = [this](CommandUpdate& u) { u.enable(!m_busy && job(kJobPreviewPage) >= 1); };
  // With 4 pages stored, index 2 allows Next because 3 < 4; at index 3 it depends on whether the
  // run can still deliver a page.
  auto nextEnabled = [this](CommandUpdate& u) {
    u.enable(!m_busy && (job(kJobPreviewPage) + 1 < job(kJobStoredPages) || morePagesCanCome()));
  };
  m_commands.onCommand(kCmdPreviewFirst, [this] {
    setJob(kJobPreviewPage, job(kJobFirstShownPage));
    repaintNow();
    afterPageMove();
  });
  m_commands.onUpdate(kCmdPreviewFirst, pageMoveEnabled);
  m_commands.onCommand(kCmdPreviewPrevious, [this] {
    if (job(kJobPreviewPage) > 0) {
      setJob(kJobPreviewPage, job(kJobPreviewPage) - 1);
      repaintNow();
    }
    afterPageMove();
  });
  m_commands.onUpdate(kCmdPreviewPrevious, pageMoveEnabled);
  // A stored page is shown directly. Otherwise the run must make it: clearing m_waiting lets
  // WaitForPage's loop end, and m_busy blocks the page and zoom commands until the next page is
  // in.
  m_commands.onCommand(kCmdPreviewNext, [this] {
    const int32_t next = job(kJobPreviewPage) + 1;
    if (next < job(kJobStoredPages)) {
      setJob(kJobPreviewPage, next);
      repaintNow();
    } else if (morePagesCanCome()) {
      m_busy = 1;
      m_doc.dialogs().SetWaitCursor(true);
      m_waiting = 0;
      // Used up by UpdateScrollBars within afterPageMove: the old page is not redrawn while the
      // next one is being made.
      m_skipInvalidate = 1;
      UpdateToolBar();
    }
    afterPageMove();
  });
  m_commands.onUpdate(kCmdPreviewNext, nextEnabled);
  m_commands.onCommand(kCmdPreviewLast, [this] {
    // The index is known once WaitForPage has seen the last page. Until then the run is sent on
    // with kJobRunToEnd set, so that it does not stop at the pages between.
    if (m_lastPageIndex >= 0) {
      setJob(kJobPreviewPage, m_lastPageIndex);
      repaintNow();
    } else if (morePagesCanCome()) {
      m_busy = 1;
      m_doc.dialogs().SetWaitCursor(true);
      setJob(kJobPreviewPage, job(kJobStoredPages) - 1);
      setJob(kJobRunToEnd, 1);
      m_waiting = 0;
      UpdateToolBar();
    }
    afterPageMove();
  });
  m_commands.onUpdate(kCmdPreviewLast, nextEnabled);
  m_commands.onCommand(kCmdPreviewZoomIn, [this] { setZoom(job(kJobZoomLevel) + 1); });
  m_commands.onUpdate(kCmdPreviewZoomIn, [this](CommandUpdate& u) {
    u.enable(!m_busy && !job(kJobRunToEnd) && job(kJobZoomLevel) < 2);
  });
  m_commands.onCommand(kCmdPreviewZoomOut, [this] { setZoom(job(kJobZoomLevel) - 1); });
  m_commands.onUpdate(kCmdPreviewZoomOut, [this](CommandUpdate& u) {
    u.enable(!m_busy && !job(kJobRunToEnd) && job(kJobZoomLevel) > 0);
  });
  // Ends the preview's run; the mark reaches the caller as the result of ClosePreviewWindow. As in
  // Restart and Close, m_waiting is cleared as well, so that the waiting loop ends.
  m_commands.onCommand(kCmdPreviewPrintReport, [this] {
    m_printReport = 1;
    out().EndRun(kRunFailed);
    m_waiting = 0;
  });
  m_commands.onCommand(kCmdPreviewPause, [this] {
    setJob(kJobPause, 1);
    // Leaving run-to-end mode with m_waiting set makes WaitForPage hold at the next page it shows.
    if (job(kJobRunToEnd)) {
      setJob(kJobRunToEnd, 0);
      m_waiting = 1;
    }
    RefreshStatus();
  });
  m_commands.onUpdate(kCmdPreviewPause, [this](CommandUpdate& u) { u.enable(job(kJobRunToEnd) && !m_waiting); });
  m_commands.onCommand(kCmdPreviewPrintPage, [this] { PrintCurrentPage(); });
  // Refuses a printer port whose name begins with "file" in upper or lower case, such as "FILE:".
  m_commands.onUpdate(kCmdPreviewPrintPage, [this](CommandUpdate& u) {
    const std::string& port = m_doc.m_printerPort;
    u.enable(!m_busy && m_doc.m_page.printDestination != 2 && !(port.size() >= 4 && toLowerAscii(port.substr(0, 4)) == "file"));
  });
  m_commands.onCommand(kCmdPreviewHelp, [this] { showHelpTopic(m_doc.dialogs().HelpFile(), kHelpPreview); });
  // Differs from Close in the code handed to EndRun: kRunRestart here, kRunFailed there.
  m_commands.onCommand(kCmdPreviewRestart, [this] {
    out().EndRun(kRunRestart);
    m_waiting = 0;
  });
  m_commands.onCommand(kCmdPreviewClose, [this] {
    out().EndRun(kRunFailed);
    m_waiting = 0;
  });
  // Position 0 is a filler: none of the codes in the table uses a position.
  for (const ScrollKey& k : kScrollKeys)
    m_commands.onCommand(k.command, [this, k] { OnScroll(k.code, 0, k.vertical); });
}

void CPreview::buildToolBar() {
  // The frame, when there is one, is the bar's parent, but ClosePreviewWindow deletes the bar
  // explicitly, which also covers a preview without a frame.
  m_toolBar = new QToolBar(m_frame);
  m_toolBar->setObjectName(QStringLiteral("PreviewBar"));
  m_toolBar->setMovable(false);
  for (uint32_t id : kPreviewBarButtons) {
    // A zero in the button list stands for a separator.
    if (!id) {
      m_toolBar->addSeparator();
      continue;
    }
    const CommandInfo* info = findCommand(id);
    MenuText text = splitMenuText(info ? info->menuText : std::string_view());
    std::string label;
    for (char c : text.label)
      if (c != '&') label += c;
    // The button's word; the tip names the whole command and what it does.
    std::string_view word = label;
    for (const BarWord& w : kPreviewBarWords)
      if (w.command == id) word = w.word;
    QAction* a = m_toolBar->addAction(QString::fromUtf8(word.data(), qsizetype(word.size())));
    // UpdateToolBar finds the command by this number. Separators carry none, read as 0 and are
    // passed over.
    a->setData(id);
    if (info) a->setToolTip(QString::fromStdString(label + "\n" + std::string(info->prompt)));
    connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
  }
}

// Asks the commands' update handlers for each button's state. Code that changes m_busy, the zoom
// or the page outside OnCommand has to call this itself.
void CPreview::UpdateToolBar() {
  if (!m_toolBar) return;
  for (QAction* a : m_toolBar->actions())
    if (uint32_t id = a->data().toUInt()) a->setEnabled(m_router.state(id).enabled());
}

bool CPreview::OnCommand(uint32_t id) {
  // A pause lasts until the next command. The mark is cleared before the command is sent, because
  // Pause sets it in its own handler and clearing it afterwards would undo that.
  setJob(kJobPause, 0);
  const bool ran = m_router.send(id);
  UpdateToolBar();
  return ran;
}

// True means the key belongs to a command, whether or not the command ran; the caller must not
// handle the key further.
bool CPreview::PreTranslateKey(int key, unsigned modifiers) {
  const uint32_t id = m_keys.find(key, modifiers);
  if (!id) return false;
  OnCommand(id);
  return true;
}

void CPreview::keyPressEvent(QKeyEvent* event) {
  // Flags other than Shift and Ctrl are masked out, so that a keypad flag, for example, does not
  // keep an arrow key from being found.
  if (!PreTranslateKey(event->key(), unsigned(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))))
    QAbstractScrollArea::keyPressEvent(event);
}

void CPreview::afterPageMove() {
  // The scroll offsets are reset first because UpdateScrollBars copies them from the record into
  // the bars.
  ResetPreviewScroll(out());
  UpdateScrollBars();
  // The indicator names the page shown.
  UpdatePageIndicator();
  RefreshStatus();
}

void CPreview::setZoom(int level) {
  // Level 0 to 1 chooses the fit-width state, 1 to 2 the double one, and 2 to 1 fit width again.
  // The level must be 0 to 2, which is not checked here. It is also kept in the document, where
  // the next preview picks it up.
  const int old = job(kJobZoomLevel);
  if (level > old)
    setJob(kJobZoomState, old > 0 ? kJobZoomDouble : kJobZoomFitWidth);
  else
    setJob(kJobZoomState, kJobZoomFitWidth);
  setJob(kJobZoomLevel, level);
  m_doc.m_savedPreviewZoom = level;
  UpdateScrollBars();
  repaintNow();
  RefreshStatus();
}

// ---- status ---------------------------------------------------------------------

void CPreview::RefreshStatus() {
  // In a run to the end no page move refreshes the indicator, so it is brought up to date here.
  if (job(kJobRunToEnd) && !m_waiting) UpdatePageIndicator();
  if (m_frame) m_frame->SetStatusText(m_doc.m_runStatusText.c_str());
}

void CPreview::UpdatePageIndicator() {
  const int32_t index = job(kJobPreviewPage);
  // Run mode 0 counts from the first page asked for: index 0 with startPage 5 is page 5. Other
  // modes show index + 1.
  m_shownPageNumber = uint32_t(m_doc.m_runMode == 0 ? index + m_doc.m_runSettings.startPage : index + 1);
  char text[64];
  std::snprintf(text, sizeof text, "%s  %lu", std::string(resourceString(kStrPageLabel)).c_str(),
                static_cast<unsigned long>(m_shownPageNumber));
  std::string indicator = text;
  // A report that prints a range of its pages shows only those: the
  // indicator says which.
  if (m_doc.m_runMode == 0 && m_doc.PrintsPageRange()) {
    const RunSettings& run = m_doc.m_runSettings;
    // An end page of kAllPagesEnd or more means no upper limit, so the text with just a starting
    // page is chosen.
    const bool toEnd = run.endPage >= kAllPagesEnd;
    indicator += "  " + formatMessageText(resourceString(toEnd ? kStrPagesFrom : kStrPagesRange),
                                          {FormatArg(std::to_string(run.startPage)), FormatArg(std::to_string(run.endPage))});
  }
  if (m_frame && m_frame->statusBar()) m_frame->statusBar()->ShowPositionPane(indicator);
}

// ---- waiting for the run -------------------------------------------------------

void CPreview::WaitForPage(int lastPage) {
  KesDocOutput& o = out();
  const bool runToEnd = job(kJobRunToEnd) != 0;
  // In run mode 0 the pages before the start page pass without a stop: with startPage 3, pages 1
  // and 2 are completed but not held.
  const bool shown = m_doc.m_runMode != 0 || m_doc.m_nReportPage >= m_doc.m_runSettings.startPage;
  const uint32_t window = uint32_t(job(kJobPreviewWindow));
  // The run is held at a page within the range if it is the last one or if the user steps page by
  // page.
  if ((lastPage || !runToEnd) && shown) {
    m_doc.dialogs().SetWaitCursor(false);
    m_lastPageReached = lastPage;
    // The last page ends a run to the end, and m_waiting is set so that the loop below holds
    // there.
    if (lastPage && runToEnd) {
      setJob(kJobRunToEnd, 0);
      m_waiting = 1;
    }
    // The driver stores the finished page and makes it the current one
    // first: painting before would show the page before it (or none), and
    // the last page's index is the one it then has.
    o.CallDriver<kOrdPageComplete>();
    if (lastPage) m_lastPageIndex = job(kJobPreviewPage);
    m_busy = 0;
    UpdatePageIndicator();
    // The run's counts are known by its last page.
    if (lastPage && m_frame) m_frame->SetStatusText(m_doc.m_runStatusText.c_str());
    // Comes after m_busy is cleared and the last page is noted, since the update handlers read
    // both.
    UpdateToolBar();
    repaintNow();
    setCursorForMouse();
    // Holds the run here while the user works with the view. It sleeps until events arrive and
    // ends when a command clears m_waiting or EndRun changes the run state.
    while (o.m_RunState == kRunGoOn && m_waiting)
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // A negative state means the run is over, and no further page is asked for.
    if (o.m_RunState >= 0) {
      DriverCall r = o.CallDriver<kOrdNextPage>(window, o.m_RunState);
      // A result of 0 is the driver's refusal and ends the run. A driver that lacks the function
      // is not treated as refusing.
      if (r.present && r.result == 0) {
        m_doc.dialogs().ShowSystemModalMessage(kNoMemoryForPrint);
        o.EndRun(kRunDriverRefused);
        m_waiting = 0;
      }
      // Next cleared m_waiting to leave the loop; it is set again so that the following page is
      // held too, unless the run now goes to the end.
      if (!job(kJobRunToEnd)) m_waiting = 1;
    }
    return;
  }
  if (runToEnd) {
    o.CallDriver<kOrdNextPage>(window, o.m_RunState);
    // The mark is read again after the driver call: if it has been cleared meanwhile, the next
    // page shown is held.
    if (!job(kJobRunToEnd)) m_waiting = 1;
  } else {
    o.CallDriver<kOrdPageComplete>();
  }
}

void CPreview::AbortPreview() {
  out().EndRun(kRunFailed);
  setJob(kJobPageWait, 0);
}

// ---- printing the page shown ------------------------------------------------------

bool CPreview::OpenPrintPageDialog() {
  // The dialog is modeless, so control returns and the page can be printed while it is up. On
  // failure the pointer is reset, because a set pointer tells PrintCurrentPage that there is a
  // dialog to serve.
  m_printPageDialog = std::make_unique<PreviewPrintDialog>(m_doc);
  if (!m_printPageDialog->createModeless(this)) {
    m_printPageDialog.reset();
    return false;
  }
  // The dialog's window is the view's: it stays enabled.
  enableOwnerWindow(this, false);
  return true;
}

void CPreview::ClosePrintPageDialog() {
  // The window may already be closed, so it is destroyed only if still open; the object is
  // released either way.
  if (m_printPageDialog && m_printPageDialog->isOpen()) m_printPageDialog->destroyWindow();
  m_printPageDialog.reset();
}

// The page shown, printed on its own. The "Preview" dialog is up while it
// prints; events are handled once it shows and once the page is played,
// where a spooler would ask its abort procedure, so that its Cancel can
// be clicked: the page then ends without EndPage and EndDoc.
void CPreview::PrintCurrentPage() {
  // Printing handles events, so m_busy is set first: page moves, zooming and a second print are
  // then reported as disabled.
  m_busy = 1;
  m_doc.dialogs().SetWaitCursor(true);
  std::string name = m_doc.title().empty() ? std::string(resourceString(120)) : m_doc.title();
  if (OpenPrintPageDialog()) QCoreApplication::processEvents();
  // The mark is off while the page goes to the printer and must be on again before repaintNow,
  // because painting plays the page through the same driver function.
  setJob(kJobPreviewFlag, 0);
  gdi::DeviceContext* printer = gdi::dcFromHandle(uint32_t(job(kJobPrinterDC)));
  // A Cancel handled just after the dialog appeared stops the job before a document is started.
  if (!job(kJobAbort) && printer && printer->startDoc(name, "") > 0) {
    // Painting passes the area to redraw; here the rectangle is null.
    out().CallDriver<kOrdPlayPage>(static_cast<const int32_t*>(nullptr));
    if (m_printPageDialog) QCoreApplication::processEvents();
    // The abort mark is tested again because events were handled since. A Cancel or a failed
    // endPage both lead to abortDoc.
    if (!job(kJobAbort) && printer->endPage() > 0) printer->endDoc();
    else printer->abortDoc();
  }
  setJob(kJobPreviewFlag, 1);
  ClosePrintPageDialog();
  setEnabled(true);
  setFocus();
  repaintNow();
  // Cleared last, so that this Cancel does not stop the next print as well.
  setJob(kJobAbort, 0);
  m_busy = 0;
  m_doc.dialogs().SetWaitCursor(false);
  RefreshStatus();
}

// ---- geometry -------------------------------------------------------------------

void CPreview::OnScroll(int code, int position, bool vertical) {
  const int zoom = job(kJobZoomLevel);
  // Level 0 shows the whole page, so there is nothing to scroll.
  if (zoom == 0) return;
  const int res = job(vertical ? kJobScreenDpiY : kJobScreenDpiX);
  // At 96 dpi a line step is 16 pixels down or 9 across and a page step 192. Zoom level 2 doubles
  // them to 32, 18 and 384.
  int line = vertical ? res / 6 : res / 10, page = 2 * res;
  if (zoom == 2) line *= 2, page *= 2;
  const size_t stateOffset = jobCurrentZoomState(out().JobData());
  ZoomState z = jobZoomState(out().JobData(), stateOffset);
  // The view may go a sixth of an inch past the page's edges, to show the grey border: at 96 dpi
  // the lowest offset is -16. A page 2000 high with 800 visible ends at 2000 - 800 + 16 = 1216.
  const int minimum = -(res / 6);
  const int maximum = vertical ? z.height - m_pageRect.height() + res / 6
                               : std::max(0, z.width - m_pageRect.width()) + res / 6;
  int offset = vertical ? z.scrollY : z.scrollX;
  const int before = offset;
  switch (code) {
    // A click can leave an offset beyond the limit, since doubling -16 gives -32. Without the
    // test, scrolling up from there would jump down to -16.
    case kScrollLineUp: if (offset > minimum) offset = std::max(minimum, offset - line); break;
    case kScrollLineDown: if (offset < maximum) offset = std::min(maximum, offset + line); break;
    case kScrollPageUp: if (offset > minimum) offset = std::max(minimum, offset - page); break;
    case kScrollPageDown: if (offset < maximum) offset = std::min(maximum, offset + page); break;
    case kScrollTop: offset = minimum; break;
    case kScrollBottom: offset = maximum; break;
    case kScrollThumbPosition: offset = std::min(position, maximum); break;
    default: break;
  }
  if (offset == before) return;
  (vertical ? z.scrollY : z.scrollX) = offset;
  setJobZoomState(out().JobData(), stateOffset, z);
  QScrollBar* bar = vertical ? verticalScrollBar() : horizontalScrollBar();
  // The bar's change signal would make the scroll area react on its own; the redraw is requested
  // below instead.
  QSignalBlocker block(bar);
  bar->setValue(offset);
  viewport()->update();
}

void CPreview::UpdateScrollBars() {
  QScrollBar* h = horizontalScrollBar();
  QScrollBar* v = verticalScrollBar();
  QSignalBlocker bh(h), bv(v);
  // At level 0 the bars get a fixed range with the slider at its start, as no offset applies.
  if (job(kJobZoomLevel) == 0) {
    h->setRange(1, 100);
    v->setRange(1, 100);
    h->setValue(1);
    v->setValue(1);
  } else {
    const ZoomState z = jobZoomState(out().JobData(), jobCurrentZoomState(out().JobData()));
    const QRect client = viewport()->rect();
    const int rx = job(kJobScreenDpiX) / 6, ry = job(kJobScreenDpiY) / 6;
    // With a page 1600 wide, a client of 800 and 96 dpi, the range is -16 to 816. A page lower
    // than the client gets -16 to 16 vertically.
    h->setRange(-rx, std::max(0, z.width - client.width()) + rx);
    v->setRange(-ry, z.height < client.height() ? ry : z.height - client.height() + ry);
    h->setValue(z.scrollX);
    v->setValue(z.scrollY);
  }
  // The skip mark serves for one call and is then cleared.
  if (m_skipInvalidate) m_skipInvalidate = 0;
  else viewport()->update();
}

void CPreview::OnSize() {
  if (m_frame) m_frame->updateGeometry();
  // A resize can come when there is no job record, and the sizes below are read from it.
  if (!out().m_pJobRecord) return;
  const QRect client = viewport()->rect();
  int pageWidth = job(kJobPhysicalWidth);
  const int pdx = job(kJobPrinterDpiX), pdy = job(kJobPrinterDpiY);
  // With unequal printer resolutions the width is restated at the vertical one: 3060 dots at 360
  // by 180 dpi become 1530.
  if (pdx != pdy && pdx) pageWidth = mulDiv(pageWidth, pdy, pdx);
  ZoomState fit = jobZoomState(out().JobData(), kJobZoomFitWidth);
  fit.width = client.width();
  // Keeps the page's proportions: a 5100 by 6600 page in a client 850 wide becomes 1100 high.
  fit.height = mulDiv(client.width(), job(kJobPhysicalHeight), pageWidth);
  const int sdx = job(kJobScreenDpiX), sdy = job(kJobScreenDpiY);
  if (sdx != sdy && sdx) fit.height = mulDiv(fit.height, sdy, sdx);
  setJobZoomState(out().JobData(), kJobZoomFitWidth, fit);
  ZoomState twice = jobZoomState(out().JobData(), kJobZoomDouble);
  twice.width = 2 * fit.width;
  twice.height = 2 * fit.height;
  setJobZoomState(out().JobData(), kJobZoomDouble, twice);
  UpdateScrollBars();
  // The driver is told after both zoom states are in the record, so that it finds the new sizes
  // there.
  out().CallDriver<kOrdPreviewResized>();
  viewport()->update();
}

void CPreview::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  OnSize();
}

void CPreview::OnClick(QPoint point) {
  // Clicks on the grey surround are ignored. On the page they step the zoom from 0 to 1 to 2 and
  // back to 0.
  if (!m_pageRect.contains(point)) return;
  const int zoom = job(kJobZoomLevel);
  if (zoom == 2) {
    setJob(kJobZoomLevel, 0);
    setJob(kJobZoomState, kJobZoomThird);
    m_doc.m_savedPreviewZoom = 0;
  } else {
    // The page as it looks now. From level 0 it has no scroll offset, so its position in the view
    // is subtracted below instead.
    ZoomState old;
    if (zoom == 1) {
      old = jobZoomState(out().JobData(), kJobZoomFitWidth);
    } else {
      old.width = m_pageRect.width();
      old.height = m_pageRect.height();
    }
    const size_t target = zoom == 0 ? kJobZoomFitWidth : kJobZoomDouble;
    ZoomState z = jobZoomState(out().JobData(), target);
    const QRect client = viewport()->rect();
    const int left = zoom == 0 ? m_pageRect.left() : 0, top = zoom == 0 ? m_pageRect.top() : 0;
    // Keeps the clicked spot under the mouse. From width 800 to 1600 with offset 40, a click at
    // 100 is page position 140, which becomes 280; an offset of 180 shows it at 100 again. The
    // result is capped at 32767.
    z.scrollX = std::min(32767, mulDiv(point.x() + old.scrollX - left, z.width, old.width) + client.left() - point.x());
    z.scrollY = std::min(32767, mulDiv(point.y() + old.scrollY - top, z.height, old.height) + client.top() - point.y());
    setJobZoomState(out().JobData(), target, z);
    setJob(kJobZoomState, int32_t(target));
    setJob(kJobZoomLevel, zoom + 1);
    m_doc.m_savedPreviewZoom = zoom + 1;
  }
  UpdateScrollBars();
  repaintNow();
  // Zoom In and Zoom Out follow the zoom the click chose.
  UpdateToolBar();
  RefreshStatus();
}

void CPreview::mousePressEvent(QMouseEvent* event) {
  // OnClick expects viewport coordinates, and this event comes in the scroll area's own.
  if (event->button() == Qt::LeftButton) OnClick(viewport()->mapFrom(this, event->position().toPoint()));
}
void CPreview::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void CPreview::wheelEvent(QWheelEvent* event) {
  // A notch scrolls three lines, as the arrow keys do one.
  const QPoint delta = event->angleDelta();
  // A sideways turn counts only when there is no vertical one.
  const bool vertical = delta.y() != 0;
  // A usual notch is 120 units, so it gives 3 steps; turns under 40 units give none.
  const int notches = (vertical ? delta.y() : delta.x()) / 40;
  for (int i = 0; i < std::abs(notches); ++i) OnScroll(notches > 0 ? kScrollLineUp : kScrollLineDown, 0, vertical);
  event->accept();
}

bool CPreview::viewportEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      auto* m = static_cast<QMouseEvent*>(event);
      if (m->button() == Qt::LeftButton) OnClick(m->position().toPoint());
      // Returning true ends the event here, so that one click is not handled a second time by
      // mousePressEvent.
      return true;
    }
    case QEvent::MouseMove:
      setCursorForMouse();
      return true;
    default:
      return QAbstractScrollArea::viewportEvent(event);
  }
}

void CPreview::setCursorForMouse() {
  const QPoint at = viewport()->mapFromGlobal(QCursor::pos());
  // A wait cursor set for the program is left in place.
  if (m_doc.dialogs().WaitCursorOn()) return;
  // The cross appears where a click would enlarge the page. At level 2 a click goes back to the
  // whole page, so the arrow stays.
  if (job(kJobPreviewFlag) && job(kJobZoomLevel) != 2 && m_pageRect.contains(at))
    viewport()->setCursor(Qt::CrossCursor);
  else
    viewport()->setCursor(Qt::ArrowCursor);
}

// Paints before returning, where update would wait for the event loop; code that continues the run
// relies on the page being on screen.
void CPreview::repaintNow() { viewport()->repaint(); }

// Turns a horizontal printer measure into view pixels: 300 dots of a 5100 wide page shown 850 wide
// are 50. Level 0 has no zoomed width in use, so the drawn page's width serves.
int CPreview::scaleToPreview(int value) const {
  const int phys = job(kJobPhysicalWidth);
  if (job(kJobZoomLevel) != 0) return mulDiv(value, jobZoomState(out().JobData(), jobCurrentZoomState(out().JobData())).width, phys);
  return mulDiv(value, m_pageRect.width(), phys);
}

// ---- painting ----------------------------------------------------------------------

void CPreview::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QRect clip = event->rect();
  // Painting calls the driver, so it is left out while the driver is busy or once the run has
  // ended with a negative state.
  if (clip.isEmpty() || job(kJobDriverBusy) || out().m_RunState < 0) return;
  auto dc = gdi::DeviceContext::forPainter(&painter, job(kJobScreenDpiX), job(kJobScreenDpiY));
  const uint32_t id = gdi::registerDC(std::move(dc));
  // For the length of the paint the record's preview DC is the one drawing through this painter.
  // The earlier handle must be put back before the temporary DC is deleted, and that before the
  // painter goes.
  const int32_t saved = job(kJobPreviewDC);
  setJob(kJobPreviewDC, int32_t(id));
  if (!PaintPage(clip)) {
    out().EndRun(kRunNoMemory);
    m_waiting = 0;
  }
  setJob(kJobPreviewDC, saved);
  gdi::deleteDC(id);
}

bool CPreview::PaintPage(const QRect& update) {
  gdi::DeviceContext* dc = gdi::dcFromHandle(uint32_t(job(kJobPreviewDC)));
  QPainter* p = dc ? dc->painter() : nullptr;
  if (!p) return false;
  const QColor pageColour = m_doc.m_settings.previewWindowColour ? QApplication::palette().color(QPalette::Base)
                                                                 : QColor(Qt::white);
  const QColor grey(Qt::gray);
  const QRect client = viewport()->rect();
  p->save();
  p->setPen(QPen(Qt::black, 1));
  const int zoom = job(kJobZoomLevel);
  QRect page;
  if (zoom != 0) {
    const ZoomState z = jobZoomState(out().JobData(), jobCurrentZoomState(out().JobData()));
    // The whole page, shifted by the scroll offset; most of it may lie outside the client, so just
    // the visible part is filled.
    const QRect whole(client.left() - z.scrollX, client.top() - z.scrollY, z.width, z.height);
    const QRect visible = whole.intersected(client);
    p->fillRect(client, grey);
    p->fillRect(visible, pageColour);
    // An edge is drawn where it lies inside the view: a negative offset means that grey shows
    // before the page's left or top edge.
    if (z.scrollX < 0) p->drawLine(whole.left() - 1, visible.top(), whole.left() - 1, visible.bottom());
    if (z.scrollY < 0) p->drawLine(visible.left(), whole.top() - 1, visible.right(), whole.top() - 1);
    if (whole.right() < client.right()) p->drawLine(whole.right() + 1, visible.top(), whole.right() + 1, visible.bottom());
    if (whole.bottom() < client.bottom())
      p->drawLine(visible.left(), whole.bottom() + 1, visible.right(), whole.bottom() + 1);
    m_pageRect = visible.adjusted(1, 1, -1, -1);
    page = visible;
  } else {
    p->fillRect(client, grey);
    // Leaves 8 pixels above and 7 below. A client 615 high gives 8 to 608, so h is 600, and a 5100
    // by 6600 page is then 463 wide.
    const int top = client.top() + 8;
    int bottom = client.bottom() + 1 - 7;
    int h = bottom - top;
    const int sdx = job(kJobScreenDpiX), sdy = job(kJobScreenDpiY);
    if (sdx != sdy && sdy) h = mulDiv(h, sdx, sdy);
    int width = job(kJobPhysicalWidth);
    const int pdx = job(kJobPrinterDpiX), pdy = job(kJobPrinterDpiY);
    if (pdx != pdy && pdx) width = mulDiv(width, pdy, pdx);
    const int physHeight = job(kJobPhysicalHeight);
    // In a view taller than wide the width is the tighter limit, so the height is cut to what the
    // width allows.
    if (client.width() < client.height()) h = std::min(h, mulDiv(client.width(), physHeight, width));
    const int w = mulDiv(h, width, physHeight);
    int left = client.left() + (client.width() - w) / 2;
    page = QRect(QPoint(std::max(left, client.left()), top),
                 QPoint(std::min(left + w, client.right() + 1) - 1, std::min(bottom, top + h) - 1));
    p->setBrush(pageColour);
    // Qt's one-pixel outline reaches one pixel beyond the rectangle's width and height, so this
    // frames the page from just outside.
    p->drawRect(page.adjusted(-1, -1, 0, 0));
    // The two black bars, 2 pixels thick and set off by 2, are the page's shadow at the right and
    // below.
    p->fillRect(QRect(page.right() + 2, page.top() + 2, 2, page.height()), Qt::black);
    p->fillRect(QRect(page.left() + 2, page.bottom() + 2, page.width(), 2), Qt::black);
    m_pageRect = page;
  }
  setJob(kJobPageRectLeft, m_pageRect.left());
  setJob(kJobPageRectTop, m_pageRect.top());
  // QRect's right and bottom are the last pixels inside, while the record holds the first ones
  // outside: left 268 and width 463 give 730 here and 731 there.
  setJob(kJobPageRectRight, m_pageRect.right() + 1);
  setJob(kJobPageRectBottom, m_pageRect.bottom() + 1);
  const int offsetX = scaleToPreview(job(kJobPhysicalOffsetX));
  setJob(kJobPreviewOffsetX, offsetX);
  const int printable = scaleToPreview(job(kJobLeftMargin) + job(kJobPhysicalOffsetX)) + m_pageRect.left();
  setJob(kJobPreviewPrintableLeft, printable ? printable : 2);
  // Keeps what the driver draws off the frame, the shadow and the grey surround.
  p->setClipRect(page);
  bool ok = true;
  // In a view lower than one and a half inches, 144 pixels at 96 dpi, the page is drawn empty and
  // this counts as success.
  if (client.height() >= job(kJobScreenDpiY) * 3 / 2) {
    const std::array<int32_t, 4> rect{update.left(), update.top(), update.right() + 1, update.bottom() + 1};
    DriverCall r = out().CallDriver<kOrdPlayPage>(rect.data());
    ++m_pagesPlayed;
    // A result of 0 makes paintEvent end the run; a driver without the function does not.
    ok = !r.present || r.result != 0;
  }
  p->restore();
  return ok;
}

// ---- the frame's pane ------------------------------------------------------------

CPreview* OpenPreviewWindow(CKesDoc& doc, CMainFrame* frame) {
  // A view already in the frame's pane is used again, so no second one is made.
  if (frame && frame->previewView()) return dynamic_cast<CPreview*>(frame->previewView());
  // A view that cannot be made is named; the caller ends the print session.
  auto cannotCreate = [&doc] {
    doc.messages().ShowError(resourceString(kStrPreviewCreateFailed));
    return nullptr;
  };
  CPreview* view = nullptr;
  try {
    if (!heapAllocationFails()) view = new CPreview(doc, frame);
  } catch (const std::bad_alloc&) {
  }
  if (!view) return cannotCreate();
  // The record is filled before the view enters the frame, because resizing and painting read it.
  // Screen resolutions already set are left alone.
  OutputJobRecord& j = *doc.output().m_pJobRecord;
  if (!j.get(kJobScreenDpiX)) j.set(kJobScreenDpiX, gdi::screenDpiX());
  if (!j.get(kJobScreenDpiY)) j.set(kJobScreenDpiY, gdi::screenDpiY());
  j.set(kJobPreviewFlag, 1);
  j.set(kJobZoomLevel, doc.m_savedPreviewZoom);
  j.set(kJobZoomState, doc.m_savedPreviewZoom == 2 ? kJobZoomDouble
                       : doc.m_savedPreviewZoom == 1 ? kJobZoomFitWidth : kJobZoomThird);
  // The first page starts where every page move puts a page.
  ResetPreviewScroll(doc.output());
  if (frame) {
    frame->addToolBar(Qt::TopToolBarArea, view->toolBar());
    frame->SetPreviewView(view);
  } else {
    view->resize(640, 480);
  }
  // Set before the run delivers a page, so that the first one shown is held.
  view->m_waiting = 1;
  // The mask keeps the number within 31 bits, so it is not negative as an int32_t.
  j.set(kJobPreviewWindow, int32_t(uint32_t(view->winId()) & 0x7FFFFFFF));
  auto windowDc = gdi::DeviceContext::forWindow(view->viewport());
  if (!windowDc) {
    // The view is already in the frame by now, so it is taken out and deleted before the message
    // is shown.
    ClosePreviewWindow(view, frame);
    return cannotCreate();
  }
  // This handle stays in the record between paints and is released by ClosePreviewWindow.
  j.set(kJobPreviewDC, int32_t(gdi::registerDC(std::move(windowDc))));
  view->show();
  view->setFocus();
  view->UpdateToolBar();
  view->UpdateScrollBars();
  return view;
}

int ClosePreviewWindow(CPreview* view, CMainFrame* frame) {
  if (!view) return 0;
  KesDocOutput& o = view->document().output();
  const uint32_t dc = uint32_t(o.m_pJobRecord->get(kJobPreviewDC));
  // The handle leaves the record before it is deleted, so that nothing finds a dead one there.
  o.m_pJobRecord->set(kJobPreviewDC, 0);
  gdi::deleteDC(dc);
  // The frame lets go of the view and its bar before both are deleted below.
  if (frame) {
    frame->SetPreviewView(nullptr);
    frame->removeToolBar(view->toolBar());
  }
  // Read before the view is gone: 1 tells the caller that Print Report was chosen.
  const int result = view->m_printReport;
  delete view->toolBar();
  delete view;
  return result;
}

void InstallPreviewLinks(CKesDoc& doc, CMainFrame* frame) {
  // The three links share this slot, which lives as long as one of them does; null in it means
  // that no preview is open.
  auto view = std::make_shared<CPreview*>(nullptr);
  doc.m_openPreviewWindow = [frame, view](CKesDoc& d) {
    *view = OpenPreviewWindow(d, frame);
    return *view ? 1 : 0;
  };
  doc.m_closePreviewWindow = [frame, view](CKesDoc&) {
    // The slot is emptied before the view is closed, so a wait link called in between finds null
    // and returns at once.
    CPreview* v = *view;
    *view = nullptr;
    return ClosePreviewWindow(v, frame);
  };
  doc.m_previewWaitForPage = [view](CKesDoc&, bool last) {
    // Without an open view the run is not held and goes straight on.
    if (*view) (*view)->WaitForPage(last ? 1 : 0);
  };
}

// Clears the links and, with the last of them, the shared slot. A view still open is not closed
// here.
void RemovePreviewLinks(CKesDoc& doc) {
  doc.m_openPreviewWindow = nullptr;
  doc.m_closePreviewWindow = nullptr;
  doc.m_previewWaitForPage = nullptr;
}

}  // namespace kes
