#include "layout/layout_views.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QGridLayout>
#include <QStyle>
#include <QThread>
#include <cstdio>

#include "document/kes_doc.h"
#include "platform/char_case.h"
#include "platform/codepage.h"
#include "platform/edition.h"
#include "platform/gdi/dc.h"
#include "platform/library_manager.h"
#include "platform/profile.h"
#include "resources/strings.h"

namespace kes {

CKesView::CKesView(QWidget* parent)
    : QWidget(parent), m_hbar(new QScrollBar(Qt::Horizontal, this)), m_vbar(new QScrollBar(Qt::Vertical, this)) {
  setObjectName("layoutView");
  registerLayoutCommands();
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAcceptDrops(true);
  m_penGrey = QPen(palette().color(QPalette::Window) == QColor(0xC0, 0xC0, 0xC0) ? QColor(0x80, 0x80, 0x80)
                                                                                 : QColor(0xC0, 0xC0, 0xC0), 1);
  // The bars report a thumb position only when it is released.
  for (QScrollBar* bar : {m_hbar, m_vbar}) {
    bar->setTracking(false);
    connect(bar, &QAbstractSlider::actionTriggered, this,
            [this, bar](int action) { OnScrollBarAction(bar == m_vbar, action); });
    connect(bar, &QAbstractSlider::sliderReleased, this,
            [this, bar] { OnScrollBarAction(bar == m_vbar, QAbstractSlider::SliderMove); });
  }
  m_stacks.undoLast = [this] { OnEditUndo(); };
  m_stacks.redoLast = [this] { OnEditRedo(); };
  BuildMessageMap();
  // Timer 100 ends the pause that keeps a keyboard move from scrolling at
  // every step; timer 101 is the document's auto-save.
  m_scrollPauseTimer.setSingleShot(true);
  connect(&m_scrollPauseTimer, &QTimer::timeout, this, [this] { OnTimer(kScrollPauseTimer); });
  connect(&m_autoSaveTimer, &QTimer::timeout, this, [this] { OnTimer(kAutoSaveTimer); });
}

void CKesView::StartScrollPause(int milliseconds) {
  m_bScrollPause = true;
  m_scrollPauseTimer.start(milliseconds);
}

void CKesView::OnTimer(int id) {
  if (id == kScrollPauseTimer) {
    m_scrollPauseTimer.stop();
    m_bScrollPause = false;
  } else if (id == kAutoSaveTimer && m_doc) {
    m_doc->OnAutoSaveTimer();
  }
}

void CKesView::AttachDocument(QWidget* frame, CKesDoc* doc) {
  if (m_doc && m_doc->m_pUndoStack == &m_stacks) m_doc->m_pUndoStack = nullptr;
  m_frame = frame;
  m_doc = doc;
  if (!doc) return;
  doc->dialogs().SetLayoutViewWindow(this);
  doc->m_pUndoStack = &m_stacks;
  doc->AddView(this, CKesDoc::kLayoutView);
  doc->m_startAutoSaveTimer = [this](int milliseconds) {
    m_autoSaveTimer.start(milliseconds);
    return kAutoSaveTimer;
  };
  doc->m_killAutoSaveTimer = [this] { m_autoSaveTimer.stop(); };
  // Print, Print with the current settings and Print Preview: a report is
  // open and a printer with fonts is chosen.
  m_commandMap.onCommand(kCmdFilePrint, [doc] {
    doc->m_runMode = 0;
    doc->OnFilePrint();
  });
  m_commandMap.onCommand(kCmdFilePrintNow, [doc] {
    doc->m_runMode = 0;
    doc->PrintReport(0, 1);
  });
  m_commandMap.onCommand(kCmdFilePrintPreview, [doc] { doc->OnFilePrintPreview(); });
  m_commandMap.onCommand(kCmdRecordSelection, [doc] {
    if (doc->m_reportDialogs.recordSelection) doc->m_reportDialogs.recordSelection(*doc);
  });
  m_commandMap.onCommand(kCmdSortOrder, [doc] {
    if (doc->m_reportDialogs.sortOrder) doc->m_reportDialogs.sortOrder(*doc);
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
      if (!doc->m_reportDialogs.masterTable) return;
      u.enable(doc->m_bReportLoaded && !m_inPlaceEditor);
      u.setText(resourceString(doc->m_bUserSqlReport ? 1031 : 1030));
    });
  // The Xbase edition's Relations: only while the report has a relation,
  // never checked.
  m_commandMap.onUpdate(kCmdJoins, [this, doc](CommandUpdate& u) {
    const auto& links = doc->m_reportDialogs;
    const bool related = links.joinCount && doc->m_bReportLoaded && links.joinCount(*doc) > 0;
    u.enable(links.joins && doc->m_bReportLoaded && !m_inPlaceEditor && !doc->m_bUserSqlReport &&
             (!isXbase() || related));
    u.setCheck(!isXbase() && related);
  });
  m_commandMap.onCommand(kCmdGroupOrder, [doc] {
    if (doc->m_reportDialogs.groupOrder) doc->m_reportDialogs.groupOrder(*doc);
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
      for (QWidget* r : m_rulers)
        if (r) r->hide();
    }
  };
  auto canPrint = [doc](CommandUpdate& u) {
    u.enable(doc->m_bReportLoaded && !doc->m_printerDevice.empty() && doc->output().m_FontTable.count() != 0);
  };
  for (uint32_t id : {kCmdFilePrint, kCmdFilePrintNow, kCmdFilePrintPreview}) m_commandMap.onUpdate(id, canPrint);
  m_commandMap.onUpdate(kCmdRecordSelection, [doc](CommandUpdate& u) { u.enable(doc->m_bReportLoaded); });
}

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

bool CKesView::WriteReportSpecification(int mode) {
  if (!m_doc || mode != 1) return false;
  if (equalNoCaseAscii(profileString(libraryManager().iniPath(), "Defaults", "Librarian", "on"), "off")) return false;
  const std::string path = libraryManager().programDirectory() + "rptspec.txt";
  char name[261] = {0};
  if (!m_doc->GetReportDisplayName(name, sizeof name)) std::snprintf(name, sizeof name, "%s", m_doc->title().c_str());
  char serial[64];
  std::snprintf(serial, sizeof serial, "%s %10.10s", "Serial Number:", m_doc->serialNumber());
  const std::string listing = std::string(name) + "\n" + serial + "\n";
  // The catalogue program may still hold the last listing: four tries,
  // two seconds apart.
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (attempt) QThread::msleep(2000);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      const bool written = std::fwrite(listing.data(), 1, listing.size(), f) == listing.size();
      return std::fclose(f) == 0 && written;
    }
  }
  return false;
}

void CKesView::ShowHorizontalRulers() {
  if (!m_doc) return;
  if (m_rulers[0]) m_rulers[0]->setVisible(m_doc->m_settings.showTopRuler != 0);
  if (m_rulers[1]) m_rulers[1]->setVisible(m_doc->m_settings.showBottomRuler != 0);
  update();
}

void CKesView::ShowVerticalRulers() {
  if (!m_doc) return;
  if (m_rulers[2]) m_rulers[2]->setVisible(m_doc->m_settings.showLeftRuler != 0);
  if (m_rulers[3]) m_rulers[3]->setVisible(m_doc->m_settings.showRightRuler != 0);
  update();
}

void CKesView::OnUpdate(CKesDocView*, int hint) {
  switch (hint) {
    case 106:
      update(QRect(QPoint(storedRect.left, storedRect.top), QPoint(storedRect.right, storedRect.bottom)));
      return;
    case 0:
    case 103:
    case 107:
      UpdateScrollBars();
      update();
      return;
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
  if (event->button() == Qt::RightButton) {
    m_ptRightClick = event->position().toPoint();
    if (!reportOpen() || frozen(m_doc) || m_bLeftButtonDown || m_inPlaceEditor) return;
    m_bRightButtonDown = true;
    if (modeWord() & kModeKeyboardMove) EndMoveItems();
    if (modeWord() & kModeBandSelectKeys) LeaveBandSelection();
    CancelTool();
    // The object context menu comes with the layout's context menus.
    m_bRightButtonDown = false;
    setFocus();
    return;
  }
  if (!reportOpen() || frozen(m_doc)) return;
  setFocus();
  if (event->button() == Qt::LeftButton && (modeWord() & kModeKeyboardMove)) EndMoveItems();
  if (event->button() != Qt::LeftButton || m_inPlaceEditor || modeWord() != 0) return;
  m_bLeftButtonDown = true;
  const QPoint at = event->position().toPoint();
  // Ctrl or an armed tool draws a rubber band; a press on an item moves
  // it; elsewhere the rubber band is a marquee (Ctrl keeps the selection).
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  if (!ctrl && !m_doc->m_toolMode && BeginMoveItems(true, at.x(), at.y(), false)) return;
  BeginRubberBand(at.x(), at.y(), !ctrl);
}

void CKesView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    m_bRightButtonDown = false;
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  if (m_autoScroll) AutoScrollMouse(event);
  FinishMouseDrag(event->position().toPoint());
}

void CKesView::FinishMouseDrag(QPoint at) {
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
  if (m_autoScroll && AutoScrollMouse(event)) return;
  const QPoint at = event->position().toPoint();
  if (reportOpen() && !frozen(m_doc) && m_bLeftButtonDown && !m_inPlaceEditor) {
    const uint16_t mode = modeWord();
    if (mode == kModeMouseMove) {
      if (event->buttons() & Qt::LeftButton) TrackMove(at.x(), at.y());
      else FinishMouseDrag(at);
    } else if (mode == kModeRubberBand) {
      OnRubberBandMove(at.x(), at.y());
    } else if (mode & (kModeObjectSizing | kModeLineBoxSizing | kModeSideResize)) {
      TrackResize(at.x(), at.y(), event->modifiers() & Qt::ShiftModifier);
    }
    return;
  }
  // Hovering: the sizing cursor over a selected item's handle.
  if (reportOpen() && !frozen(m_doc) && modeWord() == 0 && clientRect().contains(at) &&
      HitSelectedHandles(at.x(), at.y(), false))
    return;
  // The cursor follows the mode: the move cursor while objects move.
  if (reportOpen() && !frozen(m_doc) && modeWord() == kModeMouseMove) setCursor(Qt::SizeAllCursor);
  else unsetCursor();
}

bool CKesView::TypingOpensText(int character) const {
  if (!reportOpen() || m_doc->m_cursor.current || character < 32 || character > 255) return false;
  if (mode() != 0 || m_inPlaceEditor) return false;
  if (frozen(m_doc) || m_bLeftButtonDown || m_bRightButtonDown) return false;
  return m_doc->PixelsToColumns(m_doc->m_cursor.x) < m_doc->PixelsToColumns(int(m_doc->m_rowUnit)) - 1;
}

void CKesView::UpdateCaret() {
  const QRect old = m_caret;
  m_caret = QRect();
  if (m_doc && m_doc->m_bReportLoaded) {
    const CKesDoc& d = *m_doc;
    const CKesDoc::LayoutCursor& c = d.m_cursor;
    const BandLine& b = d.bandLine(std::clamp(c.line, 0, kBandLineRecords - 1));
    const bool wholeLine = b.heightMode == 0 || b.kind == kBandEnd;
    // Full 32-bit positions: a cursor far down a tall layout keeps its
    // height.
    const int64_t x = int64_t(c.x) - c.scrollX, y = int64_t(c.y) - c.scrollY;
    if (x >= 0 && x < m_clientWidth && y <= m_clientHeight && y >= 0) {
      int64_t height = wholeLine ? b.pixelHeight : d.LineHeightPixels();
      if (y - height < 0) height = y;
      height = std::clamp<int64_t>(height, 1, 32);
      const int64_t top = (wholeLine ? int64_t(b.bottom) - c.scrollY : y) - height;
      m_caret = QRect(int(std::max<int64_t>(x, 0)), int(top), 2, int(height));
    }
  }
  if (old != m_caret) {
    update(old);
    update(m_caret);
  }
}

void CKesView::SyncCursor(int forgetCurrent) {
  if (!m_doc || !m_doc->m_bReportLoaded) return;
  if (!m_inPlaceEditor) {
    UpdateCaret();
    UpdateScrollBars();
  }
  if (forgetCurrent) m_doc->m_cursor.current = nullptr;
}

void CKesView::RefreshAllPanes() {
  if (!m_doc) return;
  m_doc->UpdateViewsWithHint(103);
  m_doc->UpdateViewsWithHint(108);
  if (m_doc->m_settings.showLeftRuler || m_doc->m_settings.showRightRuler) m_doc->UpdateViewsWithHint(102);
}

static int roundedDiv(long long a, long long b) { return int((a * 2 + b) / (2 * b)); }

int CKesView::PixelsToHundredthsX(int pixels) { return roundedDiv(100LL * pixels, gdi::screenDpiX()); }
int CKesView::PixelsToHundredthsY(int pixels) { return roundedDiv(100LL * pixels, gdi::screenDpiY()); }

static std::vector<std::string> newestFirst(const std::vector<UndoEntry>& stack, bool redo) {
  std::vector<std::string> texts;
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) texts.push_back(DescribeUndoAction(*it, redo));
  return texts;
}

std::vector<std::string> CKesView::UndoTexts() const { return newestFirst(m_stacks.undo, false); }
std::vector<std::string> CKesView::RedoTexts() const { return newestFirst(m_stacks.redo, true); }

CRulerView::CRulerView(QWidget* parent) : QWidget(parent), m_view(new CKesView(this)) {
  setObjectName("rulerView");
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  // The rulers' scales come with the layout editor; until then each is a
  // strip in its place, hidden until a report is loaded.
  constexpr int kRulerThickness = 16;
  std::array<QWidget*, 4> rulers{};
  const char* names[] = {"topRuler", "bottomRuler", "leftRuler", "rightRuler"};
  for (int i = 0; i < 4; ++i) {
    rulers[size_t(i)] = new QWidget(this);
    rulers[size_t(i)]->setObjectName(names[i]);
    if (i < 2) rulers[size_t(i)]->setFixedHeight(kRulerThickness);
    else rulers[size_t(i)]->setFixedWidth(kRulerThickness);
    rulers[size_t(i)]->hide();
  }
  grid->addWidget(rulers[0], 0, 1);
  grid->addWidget(rulers[2], 1, 0);
  grid->addWidget(m_view, 1, 1);
  grid->addWidget(rulers[3], 1, 2);
  grid->addWidget(rulers[1], 2, 1);
  m_view->SetRulers(rulers);
}

UndoDropDownList::UndoDropDownList() : QListWidget(nullptr) {
  setWindowFlags(Qt::Popup);
  QObject::connect(this, &QListWidget::itemClicked, this,
                   [this](QListWidgetItem* item) { Choose(row(item)); });
}

void UndoDropDownList::SetTexts(const std::vector<std::string>& texts) {
  clear();
  for (const std::string& t : texts) addItem(toQString(t));
}

void UndoDropDownList::Open(QPoint bottomLeft, QPoint bottomRight, QWidget* frame, uint32_t command,
                            bool undo) {
  m_command = command;
  m_undo = undo;
  QPoint at = frame ? frame->mapToGlobal(bottomLeft) : bottomLeft;
  int width = std::max(bottomRight.x() - bottomLeft.x(), 160);
  QRect work = QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry()
                                             : QRect(0, 0, 1024, 768);
  QRect r(at, QSize(width, 120));
  if (r.right() > work.right()) r.moveRight(work.right());
  if (r.bottom() > work.bottom()) r.moveBottom(work.bottom());
  setGeometry(r);
  show();
}

void UndoDropDownList::Choose(int index) {
  hide();
  if (index >= 0 && m_view) m_view->PerformSteps(m_undo, index + 1);
}

}  // namespace kes
