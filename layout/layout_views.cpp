/*
 * Connects the layout view and its rulers to the document, and turns mouse and timer events into
 * the view's modes. Attaching hands the document callbacks into the view and fills the command
 * map; afterwards the document's numbered hints come back through OnUpdate and decide what is
 * repainted. A mouse press starts a move or a rubber band, the mode word tells later moves what to
 * track, and FinishMouseDrag ends it. The ruler view owns the four bars and lays them out around
 * the layout view, which only points at them.
 */
#include "layout/layout_views.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <cstdio>

#include "composite/composite.h"
#include "composite/purge.h"
#include "dialogs/report/print_command.h"
#include "document/kes_doc.h"
#include "document/layout_cursors.h"
#include "export/report_listing.h"
#include "layout/band_view.h"
#include "platform/codepage.h"
#include "platform/edition.h"
#include "platform/gdi/dc.h"
#include "resources/strings.h"

namespace kes {

CKesView::CKesView(QWidget* parent)
    : QWidget(parent), m_hbar(new QScrollBar(Qt::Horizontal, this)), m_vbar(new QScrollBar(Qt::Vertical, this)) {
  setObjectName("layoutView");
  registerLayoutCommands();
  setFocusPolicy(Qt::StrongFocus);
  // Moves without a button set the hover cursor.
  setMouseTracking(true);
  // Qt no longer clears the background before a paint, so painting has to cover the whole update
  // area itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAcceptDrops(true);
  // The pen is light grey unless the window colour is that same grey; then it is darker, so that
  // it still shows.
  m_penGrey = QPen(palette().color(QPalette::Window) == QColor(0xC0, 0xC0, 0xC0) ? QColor(0x80, 0x80, 0x80)
                                                                                 : QColor(0xC0, 0xC0, 0xC0), 1);
  // The bars report a thumb position only when it is released.
  for (QScrollBar* bar : {m_hbar, m_vbar}) {
    bar->setTracking(false);
    // The lambda takes bar by value, since the loop variable is gone when the signal fires.
    connect(bar, &QAbstractSlider::actionTriggered, this,
            [this, bar](int action) { OnScrollBarAction(bar == m_vbar, action); });
    // The release signal carries no action, so it is passed on as a slider move.
    connect(bar, &QAbstractSlider::sliderReleased, this,
            [this, bar] { OnScrollBarAction(bar == m_vbar, QAbstractSlider::SliderMove); });
  }
  // Whoever holds the stacks, such as the document once attached, can run the view's own Undo and
  // Redo through these.
  m_stacks.undoLast = [this] { OnEditUndo(); };
  m_stacks.redoLast = [this] { OnEditRedo(); };
  BuildMessageMap();
  // Timer 100 ends the pause that keeps a keyboard move from scrolling at
  // every step; timer 101 is the document's auto-save.
  m_scrollPauseTimer.setSingleShot(true);
  connect(&m_scrollPauseTimer, &QTimer::timeout, this, [this] { OnTimer(kScrollPauseTimer); });
  connect(&m_autoSaveTimer, &QTimer::timeout, this, [this] { OnTimer(kAutoSaveTimer); });
}

// A call during a pause restarts the timer: the pause then lasts the new time from now, and the
// times do not add up.
void CKesView::StartScrollPause(int milliseconds) {
  m_bScrollPause = true;
  m_scrollPauseTimer.start(milliseconds);
}

void CKesView::OnTimer(int id) {
  if (id == kScrollPauseTimer) {
    // The timer is single-shot, but OnTimer is public; the stop keeps a direct call from being
    // followed by a second timeout.
    m_scrollPauseTimer.stop();
    m_bScrollPause = false;
  } else if (id == kAutoSaveTimer && m_doc) {
    m_doc->OnAutoSaveTimer();
  }
}

// The rulers belong to the ruler view when one holds the view.
static void showRulerBar(CKesView& view, CRulerBar* bar, bool show) {
  if (!bar) return;
  // The holder also lays its bars and the view out anew; without a holder only the visibility
  // changes.
  if (auto* holder = dynamic_cast<CRulerView*>(view.parentWidget())) holder->ShowRuler(*bar, show);
  else bar->setVisible(show);
}

void CKesView::AttachDocument(QWidget* frame, CKesDoc* doc) {
  // The old document's pointer is cleared only while it is still this view's stacks, so stacks set
  // by someone else stay in place.
  if (m_doc && m_doc->m_pUndoStack == &m_stacks) m_doc->m_pUndoStack = nullptr;
  m_frame = frame;
  m_doc = doc;
  // Detaching stops here. The handlers below capture doc itself and not m_doc, so it has to stay
  // alive as long as they can run.
  if (!doc) return;
  doc->dialogs().SetLayoutViewWindow(this);
  // A field dragged out of a dialog's list.
  doc->m_layoutViewLinks.clientPointOf = [this](int sx, int sy, int* x, int* y) {
    const QPoint at = mapFromGlobal(QPoint(sx, sy));
    *x = at.x();
    *y = at.y();
    return clientRect().contains(at);
  };
  doc->m_layoutViewLinks.followFieldDrag = [this](int x, int y) {
    MoveCursorToY(y);
    MarkRulers(x);
  };
  doc->m_pUndoStack = &m_stacks;
  doc->AddView(this, CKesDoc::kLayoutView);
  // The document knows the timer by the returned id. A second start replaces the interval of the
  // running timer.
  doc->m_startAutoSaveTimer = [this](int milliseconds) {
    m_autoSaveTimer.start(milliseconds);
    return kAutoSaveTimer;
  };
  doc->m_killAutoSaveTimer = [this] { m_autoSaveTimer.stop(); };
  // Print, Print with the current settings and Print Preview: a report is
  // open and a printer with fonts is chosen.
  m_commandMap.onCommand(kCmdFilePrint, [doc] {
    doc->m_runMode = 0;
    OnFilePrint(*doc);
  });
  m_commandMap.onCommand(kCmdFilePrintNow, [doc] {
    doc->m_runMode = 0;
    PrintReport(*doc, 0, 1);
  });
  m_commandMap.onCommand(kCmdFilePrintPreview, [doc] { OnFilePrintPreview(*doc); });
  // The report dialogs are optional callbacks, tested when the command runs and not now, so they
  // may be set after the document is attached.
  m_commandMap.onCommand(kCmdRecordSelection, [doc] {
    if (doc->m_reportDialogs.recordSelection) doc->m_reportDialogs.recordSelection(*doc);
  });
  m_commandMap.onCommand(kCmdSortOrder, [doc] {
    if (doc->m_reportDialogs.sortOrder) doc->m_reportDialogs.sortOrder(*doc);
  });
  // Sort Order as Joins: not for a user-SQL report, whose statement sorts.
  m_commandMap.onUpdate(kCmdSortOrder, [this, doc](CommandUpdate& u) {
    u.enable(doc->m_reportDialogs.sortOrder && doc->m_bReportLoaded && !m_inPlaceEditor && !doc->m_bUserSqlReport);
  });
  // The SQL edition's Master Table (and the user-SQL report's statement)
  // and Joins: while a report with a data definition is open and no text
  // is edited in place; Joins not for a user-SQL report, checked while the
  // report has a join.
  for (uint32_t id : {kCmdMasterTable, kCmdViewSql})
    m_commandMap.onCommand(id, [doc] {
      if (doc->m_reportDialogs.masterTable) doc->m_reportDialogs.masterTable(*doc);
    });
  m_commandMap.onCommand(kCmdJoins, [doc] {
    if (doc->m_reportDialogs.joins) doc->m_reportDialogs.joins(*doc);
  });
  for (uint32_t id : {kCmdMasterTable, kCmdViewSql})
    m_commandMap.onUpdate(id, [this, doc](CommandUpdate& u) {
      // Without the callback the update ends before it touches u, so neither the enabled state nor
      // the text is set.
      if (!doc->m_reportDialogs.masterTable) return;
      u.enable(doc->m_bReportLoaded && !m_inPlaceEditor);
      u.setText(resourceString(doc->m_bUserSqlReport ? 1031 : 1030));
    });
  // The Xbase edition's Relations: while the report has its master table,
  // so that its first relation can be made; never checked.
  m_commandMap.onUpdate(kCmdJoins, [this, doc](CommandUpdate& u) {
    const auto& links = doc->m_reportDialogs;
    // The joins are counted only when the callback exists and a report is loaded; the order of the
    // tests ensures it.
    const bool related = links.joinCount && doc->m_bReportLoaded && links.joinCount(*doc) > 0;
    const bool master = doc->composite() && doc->composite()->xbase().fileSlot(0);
    // The master table matters in the Xbase edition only: there an empty file slot 0 disables the
    // command, while otherwise master is ignored.
    u.enable(links.joins && doc->m_bReportLoaded && !m_inPlaceEditor && !doc->m_bUserSqlReport &&
             (!isXbase() || master));
    u.setCheck(!isXbase() && related);
  });
  m_commandMap.onCommand(kCmdGroupOrder, [doc] {
    if (doc->m_reportDialogs.groupOrder) doc->m_reportDialogs.groupOrder(*doc);
  });
  m_commandMap.onUpdate(kCmdGroupOrder, [this, doc](CommandUpdate& u) {
    u.enable(doc->m_reportDialogs.groupOrder && doc->m_bReportLoaded && !m_inPlaceEditor);
  });
  doc->m_layoutViewLinks.writeReportSpecification = [this](int mode) { return WriteReportSpecification(mode); };
  doc->m_layoutViewLinks.restoreResize = [this](const std::vector<UndoPositionRecord>& records, bool toRedo) {
    RestoreResize(records, toRedo);
  };
  doc->m_layoutViewLinks.beginTextEdit = [this](int character) { return BeginTextEdit(character); };
  doc->m_layoutViewLinks.endTextEdit = [this](bool commit) { EndTextEdit(commit); };
  doc->m_layoutViewLinks.hitTestItem = [this](int x, int y) { return HitTestItem(x, y); };
  doc->m_layoutViewLinks.showRulers = [this](bool fromFlags) {
    if (fromFlags) {
      ShowHorizontalRulers();
      ShowVerticalRulers();
    } else {
      // Hides the bars without changing the ruler settings, so a later call with fromFlags brings
      // the same ones back.
      for (CRulerBar* r : m_rulers) showRulerBar(*this, r, false);
    }
  };
  for (const auto& ruler : {std::pair{kCmdViewRulers, 0}, std::pair{kCmdFormatRulers, 1}}) {
    // The handler needs its own copy of the page, because it runs long after the loop's pair is
    // gone.
    const int page = ruler.second;
    m_commandMap.onUpdate(ruler.first, [this](CommandUpdate& u) { u.enable(reportOpen() && !m_inPlaceEditor); });
    m_commandMap.onCommand(ruler.first, [this, page] { OpenRulerSettings(page); });
  }
  m_commandMap.onUpdate(kCmdContextMenu, [this](CommandUpdate& u) { u.enable(reportOpen() && !m_inPlaceEditor); });
  m_commandMap.onCommand(kCmdContextMenu, [this] { OnContextMenuKey(); });
  // One update handler serves the three print commands. It reads the document each time it runs,
  // so a printer chosen later enables them without attaching again.
  auto canPrint = [doc](CommandUpdate& u) {
    u.enable(doc->m_bReportLoaded && !doc->m_printerDevice.empty() && doc->output().m_FontTable.count() != 0);
  };
  for (uint32_t id : {kCmdFilePrint, kCmdFilePrintNow, kCmdFilePrintPreview}) m_commandMap.onUpdate(id, canPrint);
  m_commandMap.onUpdate(kCmdRecordSelection, [doc](CommandUpdate& u) { u.enable(doc->m_bReportLoaded); });
  // Purge Calculations: while the report holds a field of a kind that can
  // be purged.
  m_commandMap.onCommand(kCmdPurgeCalculations, [this, doc] {
    // The format bar is refreshed only after a purge that reports success, and only when a frame
    // holds the view.
    if (doc->m_reportDialogs.purgeCalculations && doc->m_reportDialogs.purgeCalculations(*doc, this) && m_layoutFrame)
      m_layoutFrame->UpdateFormatBar();
  });
  m_commandMap.onUpdate(kCmdPurgeCalculations, [this, doc](CommandUpdate& u) {
    CKesComposite* c = doc->composite();
    // The test of c has to stand before GetPurgeableKinds, which is given the composite by
    // reference.
    u.enable(doc->m_reportDialogs.purgeCalculations && reportOpen() && !m_inPlaceEditor && c &&
             GetPurgeableKinds(*c) != 0);
  });
}

// The enabled state is tested when the queued call runs, not when it is posted, so a command that
// became disabled meanwhile is dropped. One without an update handler runs regardless. Qt discards
// the call if the view is destroyed first.
void CKesView::PostCommand(uint32_t id) {
  QMetaObject::invokeMethod(
      this,
      [this, id] {
        CommandUpdate u(id);
        if (m_commandMap.runUpdate(u) && !u.enabled()) return;
        m_commandMap.runHandler(id);
      },
      Qt::QueuedConnection);
}

// Takes back what the document holds of the view: the text editor, the undo stacks, the timer
// callbacks and the links. They capture this or point into it, so one left behind would be called
// on a destroyed view. The document must still be alive here.
CKesView::~CKesView() {
  if (!m_doc) return;
  if (m_textEditor) {
    m_doc->m_pEditText = nullptr;
    m_doc->m_inPlaceEditorOpen = false;
  }
  if (m_doc->m_pUndoStack == &m_stacks) m_doc->m_pUndoStack = nullptr;
  m_doc->m_startAutoSaveTimer = nullptr;
  m_doc->m_killAutoSaveTimer = nullptr;
  m_doc->RemoveView(this);
  m_doc->m_layoutViewLinks = {};
}

int CKesView::WriteReportSpecification(int toFile) {
  if (!m_doc) return 0;
  return ReportListing(*m_doc).WriteReportSpecification(toFile);
}

// Reads the top and bottom flags, then sets the marks, so that a ruler just shown starts with the
// cursor's column.
void CKesView::ShowHorizontalRulers() {
  if (!m_doc) return;
  showRulerBar(*this, m_rulers[0], m_doc->m_settings.showTopRuler != 0);
  showRulerBar(*this, m_rulers[1], m_doc->m_settings.showBottomRuler != 0);
  MarkRulers();
  update();
}

void CKesView::ShowVerticalRulers() {
  if (!m_doc) return;
  showRulerBar(*this, m_rulers[2], m_doc->m_settings.showLeftRuler != 0);
  showRulerBar(*this, m_rulers[3], m_doc->m_settings.showRightRuler != 0);
  update();
}

void CKesView::MarkRulers() {
  // The cursor is in layout pixels and the rulers want client pixels: x 340 with scrollX 200 marks
  // 140.
  if (m_doc) MarkRulers(m_doc->m_cursor.x - m_doc->m_cursor.scrollX);
}

void CKesView::MarkRulers(int x) {
  if (!m_doc || !(m_doc->m_settings.showTopRuler || m_doc->m_settings.showBottomRuler)) return;
  for (CRulerBar* bar : {m_rulers[0], m_rulers[1]})
    if (bar) bar->SetMark(x);
}

void CKesView::OnUpdate(CKesDocView*, int hint) {
  switch (hint) {
    case 106:
      // This answers InvalidateItem's hint. A QRect made of two points includes both corners, so
      // the right column and bottom row are repainted too.
      update(QRect(QPoint(storedRect.left, storedRect.top), QPoint(storedRect.right, storedRect.bottom)));
      return;
    case 0:
      // Another report: the format bar takes its font table and selection.
      if (m_layoutFrame) m_layoutFrame->UpdateFormatBar();
      // Another report also has another extent, so it goes on to the scroll bars and the full
      // repaint.
      [[fallthrough]];
    case 103:
    case 107:
      UpdateScrollBars();
      update();
      return;
    // These hints change what is painted but not the scroll ranges, so the bars are left alone.
    case 100:
    case 104:
    case 105:
      update();
      return;
    default:
      // Rulers, the band pane and the preview are other windows' hints.
      return;
  }
}

// The bars' strips are reserved even when nothing scrolls: at width 800 and a bar of 16 the client
// width is 784. The sizes are set first because UpdateCaret reads them to decide whether the
// cursor is in the window.
void CKesView::resizeEvent(QResizeEvent*) {
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  m_clientWidth = std::max(0, width() - bar);
  m_clientHeight = std::max(0, height() - bar);
  m_hbar->setGeometry(0, m_clientHeight, m_clientWidth, bar);
  m_vbar->setGeometry(m_clientWidth, 0, bar, m_clientHeight);
  UpdateScrollBars();
  UpdateCaret();
}

// The view is frozen while the document is busy or previews, and waits
// while a text is edited in place.
static bool frozen(const CKesDoc* d) { return !d || d->m_busy || d->m_bPreviewOpen; }

void CKesView::mousePressEvent(QMouseEvent* event) {
  m_mouseAlt = (event->modifiers() & Qt::AltModifier) != 0;
  if (event->button() == Qt::RightButton) {
    // The point is kept even when the click is refused below. A right click while the left button
    // is held is ignored, so it cannot break into a drag.
    m_ptRightClick = event->position().toPoint();
    if (!reportOpen() || frozen(m_doc) || m_bLeftButtonDown || m_inPlaceEditor) return;
    m_bRightButtonDown = true;
    // A keyboard move, band-line selection or armed tool is ended before the menu opens, so its
    // commands do not meet a half-finished mode.
    if (modeWord() & kModeKeyboardMove) EndMoveItems();
    if (modeWord() & kModeBandSelectKeys) LeaveBandSelection();
    CancelTool();
    TrackObjectContextMenu(m_ptRightClick.x(), m_ptRightClick.y());
    // Cleared here too, not only in the release handler, since an open menu can take the release
    // event for itself.
    m_bRightButtonDown = false;
    setFocus();
    return;
  }
  if (!reportOpen() || frozen(m_doc)) return;
  // A click beside the text being typed keeps that text (with its undo
  // entry); the click then places the cursor as any other.
  if (event->button() == Qt::LeftButton && m_textEditor) m_doc->EndTextEdit(true);
  setFocus();
  // The keyboard move ends before the mode word is tested on the next line, so the same click can
  // go on to select or drag.
  if (event->button() == Qt::LeftButton && (modeWord() & kModeKeyboardMove)) EndMoveItems();
  if (event->button() != Qt::LeftButton || m_inPlaceEditor || modeWord() != 0) return;
  m_bLeftButtonDown = true;
  const QPoint at = event->position().toPoint();
  // Ctrl or an armed tool draws a rubber band; a press on an item moves
  // it; elsewhere the rubber band is a marquee (Ctrl keeps the selection).
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  // BeginMoveItems answers 0 when it starts no move, and the press then falls through to the
  // rubber band.
  if (!ctrl && !m_doc->m_toolMode && BeginMoveItems(true, at.x(), at.y(), false)) {
    ArmObjectDrag(at);  // the one selected object is dragged, not moved
    return;
  }
  BeginRubberBand(at.x(), at.y(), !ctrl);
}

void CKesView::mouseReleaseEvent(QMouseEvent* event) {
  m_mouseAlt = (event->modifiers() & Qt::AltModifier) != 0;
  if (event->button() == Qt::RightButton) {
    m_bRightButtonDown = false;
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  // A running auto-scroll loop is told of the release first; the drag is finished whatever it
  // answers.
  if (m_autoScroll) AutoScrollMouse(event);
  FinishMouseDrag(event->position().toPoint());
}

// Ends whichever drag the mode word names. Without a press taken by mousePressEvent nothing is
// ended, yet the armed object drag and the button flag are always cleared, so no later move
// continues a dead drag.
void CKesView::FinishMouseDrag(QPoint at) {
  m_objectDrag.armed = false;
  const uint16_t mode = modeWord();
  if (reportOpen() && !m_inPlaceEditor && !frozen(m_doc) && m_bLeftButtonDown &&
      !(mode & (kModeModalDialog | kModeBandSelectKeys | kModeKeyboardMove))) {
    if (mode & (kModeSideResize | kModeLineBoxSizing | kModeObjectSizing | kModeMouseMove)) {
      EndMoveItems();
    } else if ((mode & kModeRubberBand) && !EndRubberBand(at.x(), at.y())) {
      MoveCursorToPoint(at.x(), at.y(), true, false);
    }
  }
  m_bLeftButtonDown = false;
}

void CKesView::mouseMoveEvent(QMouseEvent* event) {
  m_mouseAlt = (event->modifiers() & Qt::AltModifier) != 0;
  if (m_autoScroll && AutoScrollMouse(event)) return;
  const QPoint at = event->position().toPoint();
  if (reportOpen() && !frozen(m_doc) && m_bLeftButtonDown && !m_inPlaceEditor) {
    const uint16_t mode = modeWord();
    if (mode == kModeMouseMove) {
      // The object drag gets the first chance; only while it declines does the pointer move the
      // selection.
      if ((event->buttons() & Qt::LeftButton) && TrackObjectDrag(at)) return;
      if (event->buttons() & Qt::LeftButton) TrackMove(at.x(), at.y());
      else FinishMouseDrag(at);
    } else if (mode == kModeRubberBand) {
      OnRubberBandMove(at.x(), at.y());
    } else if (mode & (kModeObjectSizing | kModeLineBoxSizing | kModeSideResize)) {
      TrackResize(at.x(), at.y(), event->modifiers() & Qt::ShiftModifier);
    }
    // While the button is held the hover cursors below are not considered.
    return;
  }
  // An armed tool keeps its cursor.
  if (reportOpen() && m_doc->m_toolMode) return;
  // Hovering: the sizing cursor over a selected item's handle, the move
  // cursor over an item.
  if (reportOpen() && !frozen(m_doc) && modeWord() == 0 && clientRect().contains(at)) {
    // Handles are tried before items, because they lie on the item and would otherwise show the
    // move cursor. With false no resize is started.
    if (HitSelectedHandles(at.x(), at.y(), false)) return;
    if (HitTestItem(at.x(), at.y())) return setCursor(layoutCursor(*m_doc, LayoutCursor::Move));
  }
  // The cursor follows the mode: the move cursor while objects move.
  if (reportOpen() && !frozen(m_doc) && modeWord() == kModeMouseMove) setCursor(layoutCursor(*m_doc, LayoutCursor::Move));
  else unsetCursor();
}

// Characters below 32 are control characters, and 0x10FFFF is the last Unicode code point. A
// current item also refuses, since typing there is no new text.
bool CKesView::TypingOpensText(int character) const {
  if (!reportOpen() || m_doc->m_cursor.current || character < 32 || character > 0x10FFFF) return false;
  if (mode() != 0 || m_inPlaceEditor) return false;
  if (frozen(m_doc) || m_bLeftButtonDown || m_bRightButtonDown) return false;
  // The new text needs room before the row's end: if m_rowUnit is 80 columns wide, column 78
  // passes and 79 does not.
  return m_doc->PixelsToColumns(m_doc->m_cursor.x) < m_doc->PixelsToColumns(int(m_doc->m_rowUnit)) - 1;
}

// Works the caret out afresh from the cursor. It starts empty, so a missing report or a cursor
// outside the window leaves none.
void CKesView::UpdateCaret() {
  const QRect old = m_caret;
  m_caret = QRect();
  if (m_doc && m_doc->m_bReportLoaded) {
    const CKesDoc& d = *m_doc;
    const CKesDoc::LayoutCursor& c = d.m_cursor;
    // The clamp keeps a cursor line outside the table from indexing past the band lines.
    const BandLine& b = d.bandLine(std::clamp(c.line, 0, kBandLineRecords - 1));
    const bool wholeLine = b.heightMode == 0 || b.kind == kBandEnd;
    // Full 32-bit positions: a cursor far down a tall layout keeps its
    // height.
    const int64_t x = int64_t(c.x) - c.scrollX, y = int64_t(c.y) - c.scrollY;
    // y is the caret's lower end and is not itself painted, so it may equal the client height,
    // while x must be below the width.
    if (x >= 0 && x < m_clientWidth && y <= m_clientHeight && y >= 0) {
      int64_t height = wholeLine ? b.pixelHeight : d.LineHeightPixels();
      // A caret that would rise above the window is shortened: y 10 with height 16 gives height 10
      // and top 0. The limit of 32 cuts from above: y 200 with height 48 gives top 168. On a whole
      // line the caret stands on the line's bottom instead of y.
      if (y - height < 0) height = y;
      height = std::clamp<int64_t>(height, 1, 32);
      const int64_t top = (wholeLine ? int64_t(b.bottom) - c.scrollY : y) - height;
      m_caret = QRect(int(std::max<int64_t>(x, 0)), int(top), 2, int(height));
    }
  }
  // Both places are repainted, the old one to erase and the new one to draw, and neither when the
  // caret has not moved.
  if (old != m_caret) {
    update(old);
    update(m_caret);
  }
  if (m_doc && m_doc->m_bReportLoaded) MarkRulers();
}

// During band-line selection by keys nothing happens, so even forgetCurrent is ignored. While a
// text is edited in place the caret and bars stay put, but the current item can still be
// forgotten.
void CKesView::SyncCursor(int forgetCurrent) {
  if (!m_doc || !m_doc->m_bReportLoaded || (mode() & kModeBandSelectKeys)) return;
  if (!m_inPlaceEditor) {
    UpdateCaret();
    UpdateScrollBars();
  }
  // A cursor that leaves its object: the status bar tells its band line.
  if (forgetCurrent) {
    m_doc->m_cursor.current = nullptr;
    if (m_layoutFrame) m_layoutFrame->ShowItemPrompt(nullptr, false);
  }
}

void CKesView::RefreshAllPanes() {
  if (!m_doc) return;
  m_doc->UpdateViewsWithHint(103);
  m_doc->UpdateViewsWithHint(108);
  // The vertical rulers are told only when at least one is switched on.
  if (m_doc->m_settings.showLeftRuler || m_doc->m_settings.showRightRuler) m_doc->UpdateViewsWithHint(102);
}

// Rounds to the nearest whole number, halves up, for a of zero or more and b above zero. At 96 dpi
// 12 pixels are 12.5 hundredths: (2400 + 96) / 192 gives 13. The callers multiply as long long, so
// a large pixel count does not overflow.
static int roundedDiv(long long a, long long b) { return int((a * 2 + b) / (2 * b)); }

int CKesView::PixelsToHundredthsX(int pixels) { return roundedDiv(100LL * pixels, gdi::screenDpiX()); }
int CKesView::PixelsToHundredthsY(int pixels) { return roundedDiv(100LL * pixels, gdi::screenDpiY()); }

static std::vector<std::string> newestFirst(const std::vector<UndoEntry>& stack, bool redo) {
  std::vector<std::string> texts;
  // The stacks grow at the back, so walking them in reverse puts the step that is undone or redone
  // next at index 0.
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) texts.push_back(DescribeUndoAction(*it, redo));
  return texts;
}

std::vector<std::string> CKesView::UndoTexts() const { return newestFirst(m_stacks.undo, false); }
std::vector<std::string> CKesView::RedoTexts() const { return newestFirst(m_stacks.redo, true); }

CRulerView::CRulerView(QWidget* parent) : QWidget(parent), m_view(new CKesView(this)) {
  setObjectName("rulerView");
  // Each bar's partners are the two bars of the other direction.
  m_top.SetPartners(&m_left, &m_right);
  m_bottom.SetPartners(&m_left, &m_right);
  m_left.SetPartners(&m_top, &m_bottom);
  m_right.SetPartners(&m_top, &m_bottom);
  const std::pair<CRulerBar*, uint32_t> bars[] = {
      {&m_top, kRulerAlignTop}, {&m_bottom, kRulerAlignBottom}, {&m_left, kRulerAlignLeft}, {&m_right, kRulerAlignRight}};
  for (const auto& [bar, align] : bars) {
    bar->CreateBar(this, nullptr, align);
    bar->SetLayoutView(m_view);
    bar->hide();
  }
  // The order is fixed: the layout view takes 0 and 1 as the horizontal rulers and 2 and 3 as the
  // vertical ones.
  m_view->SetRulers({&m_top, &m_bottom, &m_left, &m_right});
}

// The bars are members and die before QWidget's own destructor deletes child widgets. Left to
// that, the view would outlive the bars it points at.
CRulerView::~CRulerView() {
  if (m_doc) m_doc->RemoveView(this);
  // The layout view goes before the rulers it points at.
  delete m_view;
}

// A null document detaches the rulers and the layout view as well; only the registration for hints
// is then left out.
void CRulerView::AttachDocument(QWidget* frame, CKesDoc* doc) {
  if (m_doc) m_doc->RemoveView(this);
  m_doc = doc;
  for (CRulerBar* bar : {&m_top, &m_bottom, &m_left, &m_right}) bar->SetDocument(doc);
  m_view->AttachDocument(frame, doc);
  if (doc) doc->AddView(this, CKesDoc::kRulerView);
}

void CRulerView::ShowRuler(CRulerBar& bar, bool show) {
  // isHidden tells what was asked of the bar itself; isVisible would also be false while the
  // window has not been shown yet. A bar already in the wanted state causes no new layout.
  if (bar.isHidden() == !show) return;
  bar.setVisible(show);
  RepositionBars();
  // The band pane's rows follow the layout's first row, which the top
  // ruler shifts: it repaints at once.
  if (&bar == &m_top && m_doc) m_doc->UpdateViewsWithHint(kBandPaneHint);
}

// A hidden bar counts as 0 in the space taken but still gets its place, so it appears correctly
// when shown. The limits at 0 keep a window smaller than its rulers from giving negative sizes.
void CRulerView::RepositionBars() {
  const int w = width(), h = height();
  const int top = m_top.isHidden() ? 0 : kRulerBarHeight, bottom = m_bottom.isHidden() ? 0 : kRulerBarHeight;
  const int left = m_left.isHidden() ? 0 : kRulerBarWidth, right = m_right.isHidden() ? 0 : kRulerBarWidth;
  const int middle = std::max(h - top - bottom, 0);
  m_top.setGeometry(0, 0, w, kRulerBarHeight);
  m_bottom.setGeometry(0, h - kRulerBarHeight, w, kRulerBarHeight);
  m_left.setGeometry(0, top, kRulerBarWidth, middle);
  m_right.setGeometry(w - kRulerBarWidth, top, kRulerBarWidth, middle);
  m_view->setGeometry(left, top, std::max(w - left - right, 0), middle);
}

void CRulerView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  RepositionBars();
}

// Visibility is not tested, because update does nothing on a hidden widget.
void CRulerView::OnUpdate(CKesDocView*, int hint) {
  if (hint == 101 || hint == 105) {
    m_top.update();
    m_bottom.update();
  } else if (hint == 102 || hint == 104) {
    m_left.update();
    m_right.update();
  }
}

}  // namespace kes
