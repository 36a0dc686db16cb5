/*
** CPreview: the print preview view. While a report runs in preview, the
** output driver stores each finished page; at each page end the run calls
** WaitForPage, which shows the page and pumps events until a command moves
** on, so the run makes the next page only when the user asks for it.
** Pages already stored are shown again without running.
**
** The view paints a page by letting the driver play it (ordinal 24) onto
** the job's preview device context, at three zoom levels: 0 the whole
** page, 1 the page as wide as the window, 2 twice that. The job record
** holds the zoom states, the page rectangle, the stored-page count and the
** current page index; the document keeps the zoom between previews.
**
** Commands come from the tool bar, the keys of the PreviewKeys table and
** the scroll bars; each clears the job's pause flag first. A command that
** needs a page not yet made only clears the waiting flag: WaitForPage
** returns, the run makes the page and calls WaitForPage again. Leaving
** (Close, Print Report, Restart, a failure) sets the run state, which ends
** the waiting loop and the run.
**
** The view takes the main frame's pane while it lives (OpenPreviewWindow,
** ClosePreviewWindow); without a frame it is a window of its own.
*/
#pragma once

#include <QAbstractScrollArea>
#include <QRect>
#include <cstdint>
#include <memory>

#include "platform/commands/commands.h"

class QToolBar;

namespace kes {

class CKesDoc;
class CMainFrame;
class KesDocOutput;
class PreviewPrintDialog;

// Preview commands.
enum PreviewCommand : uint32_t {
  kCmdPreviewFirst = 30041,
  kCmdPreviewPrevious = 30042,
  kCmdPreviewClose = 30043,
  kCmdPreviewNext = 30044,
  kCmdPreviewLast = 30045,
  kCmdPreviewZoomIn = 30046,
  kCmdPreviewZoomOut = 30047,
  kCmdPreviewPrintReport = 30048,
  kCmdPreviewPause = 30049,
  kCmdPreviewPrintPage = 30050,
  kCmdPreviewHelp = 30051,
  kCmdPreviewRestart = 30052,
};

// Scroll codes of the scroll bars and the scroll keys.
enum ScrollCode : int {
  kScrollLineUp = 0,
  kScrollLineDown = 1,
  kScrollPageUp = 2,
  kScrollPageDown = 3,
  kScrollThumbPosition = 4,
  kScrollThumbTrack = 5,
  kScrollTop = 6,
  kScrollBottom = 7,
};

inline constexpr uint32_t kStrPageLabel = 50;
inline constexpr uint32_t kStrPagesRange = 61931;
inline constexpr uint32_t kStrPagesFrom = 61932;
inline constexpr uint32_t kStrPreviewCreateFailed = 638;
inline constexpr uint32_t kHelpPreview = 1071;
inline constexpr int kPreviewBarId = 0xE802;
inline constexpr int kPreviewPaneId = 0xE900;

// The tool bar's fourteen places (0: a separator).
inline constexpr uint32_t kPreviewBarButtons[14] = {
    kCmdPreviewPrintReport, kCmdPreviewPrintPage, kCmdPreviewRestart, 0,
    kCmdPreviewZoomIn,      kCmdPreviewZoomOut,   0,                  kCmdPreviewFirst,
    kCmdPreviewPrevious,    kCmdPreviewNext,      kCmdPreviewLast,    0,
    kCmdPreviewPause,       kCmdPreviewClose,
};

// The PreviewKeys accelerator table.
AcceleratorTable previewKeys();

class CPreview : public QAbstractScrollArea {
 public:
  CPreview(CKesDoc& doc, CMainFrame* frame);
  ~CPreview() override;

  CKesDoc& document() const { return m_doc; }
  QToolBar* toolBar() const { return m_toolBar; }
  const CommandRouter& router() const { return m_router; }

  // Sends a command (a key's, a button's): the pause flag is cleared
  // first; false when the command was disabled.
  bool OnCommand(uint32_t id);
  CommandUpdate commandState(uint32_t id) const { return m_router.state(id); }
  // The key's command through PreviewKeys; true when the key is one of it.
  bool PreTranslateKey(int key, unsigned modifiers);

  void WaitForPage(int lastPage);
  void AbortPreview();
  void RefreshStatus();
  void UpdatePageIndicator();
  void PrintCurrentPage();
  // The "Preview" dialog of a current-page print over the view (its
  // Cancel aborts the page); the view is disabled while it is open.
  bool OpenPrintPageDialog();
  void ClosePrintPageDialog();
  PreviewPrintDialog* printPageDialog() const { return m_printPageDialog.get(); }
  // Paints the frame and the page; false when painting failed.
  bool PaintPage(const QRect& update);
  void OnScroll(int code, int position, bool vertical);
  void UpdateScrollBars();
  void OnSize();
  void OnClick(QPoint point);
  // Brings the tool bar's buttons up to date.
  void UpdateToolBar();

  // The view's state.
  int m_printReport = 0;
  int m_lastPageReached = 0;
  int m_waiting = 0;
  int m_busy = 1;
  int m_skipInvalidate = 0;
  int32_t m_lastPageIndex = -1;
  QRect m_pageRect;            // the area a click may zoom
  // The page number the indicator shows last.
  uint32_t m_shownPageNumber = 0;
  // Paint calls that reached the driver (ordinal 24).
  int m_pagesPlayed = 0;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void scrollContentsBy(int, int) override {}
  bool viewportEvent(QEvent* event) override;

 private:
  KesDocOutput& out() const;
  int32_t job(size_t offset) const;
  void setJob(size_t offset, int32_t value);
  void buildCommands();
  void buildToolBar();
  void afterPageMove();
  bool morePagesCanCome() const;
  void setCursorForMouse();
  void repaintNow();
  void setZoom(int level);
  int scaleToPreview(int value) const;

  CKesDoc& m_doc;
  CMainFrame* m_frame;
  CommandTarget m_commands;
  CommandRouter m_router;
  AcceleratorTable m_keys;
  QToolBar* m_toolBar = nullptr;
  std::unique_ptr<PreviewPrintDialog> m_printPageDialog;
};

// Puts the preview view in the frame's pane with its tool bar (frame
// null: a window of its own); null after message 638 when it cannot.
CPreview* OpenPreviewWindow(CKesDoc& doc, CMainFrame* frame);
// Removes the view and its bar; the view's print-report request.
int ClosePreviewWindow(CPreview* view, CMainFrame* frame);
// Installs the preview window as the document's print command opens,
// closes and feeds it (frame null: a window of its own); Remove takes the
// links away before the frame goes.
void InstallPreviewLinks(CKesDoc& doc, CMainFrame* frame);
void RemovePreviewLinks(CKesDoc& doc);

}  // namespace kes
