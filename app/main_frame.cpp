#include "app/main_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QSessionManager>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/about_dialog.h"
#include "app/format_bar.h"
#include "app/frame_resources.h"
#include "app/kes_app.h"
#include "app/preview.h"
#include "app/status_bar.h"
#include "app/title_window.h"
#include "app/toolbars_dialog.h"
#include "app/toolbar_icons.h"
#include "data/sql/composite_sql.h"
#include "document/kes_doc.h"
#include "layout/layout_views.h"
#include "layout/undo_popup.h"
#include "platform/char_case.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/edition.h"
#include "platform/library_manager.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/ui/help.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr int kUnsetPosition = -32000;
constexpr uint32_t kStrNoHelp = 65020;

constexpr CommandInfo kFrameCommands[] = {
    {kCmdHelp, "&Help"},
    {kCmdHelpTopics, "&Help Topics... F1"},
    {kCmdAbout, "&About...\tCtrl+F1"},
    {kCmdRecentFile1, "Recent File"},
};

}  // namespace

std::string frameProfileFile() { return std::string(editionNames().frameIni); }

CMainFrame::CMainFrame(CKesApp& app) : QMainWindow(nullptr), m_app(app) {
  setObjectName("mainFrame");
  registerCommands(kFrameCommands);
  buildMessageMap();
  m_layoutKeys = layoutKeys();
  m_ptSizeKeys = pointSizeKeys();
  m_created = createClient();
  m_router.setRoute({m_layoutView ? &m_layoutView->GetMessageMap() : nullptr, &doc().GetMessageMap(),
                     &m_commandMap});
  buildMenus();
  // The File menu lists the recent files each time it opens.
  if (QMenu* file = menuBar()->actions().isEmpty() ? nullptr : menuBar()->actions().first()->menu())
    QObject::connect(file, &QMenu::aboutToShow, this, [this, file] {
      if (KesRecentFileList* list = m_app.recentFileList()) list->UpdateMenu(file, m_router, currentFolder());
    });
  m_created = m_created && (m_app.m_frameWhenShown || CreateBars());
  m_statusBar = new KesStatusBar(this);
  setStatusBar(m_statusBar);
  m_statusBar->SetFrameState(&m_stateWord, m_layoutView);
  m_statusBar->AttachDocument(&doc());
  InstallPreviewLinks(doc(), this);
  // The SQL edition describes a column by its database type.
  m_statusBar->m_columnTypeName = [this](const FieldRecord& f) -> std::string {
    if (CKesComposite* c = doc().composite())
      if (auto* sql = dynamic_cast<KesCompositeSql*>(&c->dataAccess())) return sql->GetColumnTypeName(f);
    return {};
  };
  QObject::connect(&m_idleTimer, &QTimer::timeout, this, [this] { m_app.OnIdle(0); });
  m_idleTimer.start(250);
  m_titleTimer.setSingleShot(true);
  QObject::connect(&m_titleTimer, &QTimer::timeout, this, [this] { OnTitleTimer(); });
  qApp->installEventFilter(this);
  // The desktop session ends: the save question decides where the session
  // lets the program ask; where it does not, unsaved changes go to the
  // report's recovery file.
  QObject::connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& m) {
    const bool ask = m.allowsInteraction();
    const bool ended = OnQueryEndSession(ask);
    if (ask) m.release();
    if (!ended) m.cancel();
  });
  // A session that really ends quits the program without closing the
  // window: the document is shut down all the same.
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { OnDestroy(); });
  m_app.SetMainFrame(this);
  CKesDoc& d = doc();
  d.dialogs().SetFrameWindow(this);
  d.dialogs().SetMainWindow(this);
  d.dialogs().SetFrameStateWord(&m_stateWord);
  d.dialogs().UiLinks().showLibraryPrompt = [this] { m_statusBar->ShowLibraryPrompt(); };
  d.dialogs().UiLinks().showItemPrompt = [this](const LayoutItem* item) { m_statusBar->ShowItemPrompt(item, true); };
  d.dialogs().UiLinks().syncCursor = [this](int f) {
    if (m_layoutView) m_layoutView->SyncCursor(f);
  };
  d.dialogs().UiLinks().fillTypefaceList = [this] {
    if (m_formatBar) m_formatBar->FillTypefaceList();
  };
  d.dialogs().UiLinks().closeLayoutCaret = [this] {
    if (m_layoutView) m_layoutView->HideCaret();
  };
  // Prompts and a run's record counts stay on the status line.
  d.m_setStatusPrompt = [this](const std::string& line) { m_statusBar->SetPromptEx(line.c_str(), 0); };
  d.m_getPromptText = [this](const LayoutItem* item) {
    char text[256] = {};
    m_statusBar->GetPromptText(item, text, sizeof text);
    return std::string(text);
  };
  d.dialogs().UiLinks().updateFrameTitle = [this] { OnUpdateFrameTitle(); };
  d.dialogs().UiLinks().rebuildActionBar = [this] { CreateActionBar(1); };
  setNoHelpHandler([this] {
    doc().messages().ShowMessageDialog(QApplication::activeModalWidget() ? QApplication::activeModalWidget() : this,
                                       resourceString(kStrNoHelp), doc().dialogs().ProgramTitle(), kMsgInfo);
  });
}

CMainFrame::~CMainFrame() {
  delete m_undoPopup;
  qApp->removeEventFilter(this);
  setNoHelpHandler(nullptr);
  if (m_app.mainFrame() == this) m_app.SetMainFrame(nullptr);
  CKesDoc& d = doc();
  RemovePreviewLinks(d);
  d.m_setStatusPrompt = nullptr;
  d.m_getPromptText = nullptr;
  if (d.dialogs().GetFrameWindowHandle() == this) {
    d.dialogs().SetFrameWindow(nullptr);
    d.dialogs().SetMainWindow(nullptr);
    d.dialogs().SetFrameStateWord(nullptr);
    d.dialogs().SetLayoutViewWindow(nullptr);
    d.dialogs().UiLinks().showLibraryPrompt = nullptr;
    d.dialogs().UiLinks().showItemPrompt = nullptr;
    d.dialogs().UiLinks().syncCursor = nullptr;
    d.dialogs().UiLinks().fillTypefaceList = nullptr;
    d.dialogs().UiLinks().closeLayoutCaret = nullptr;
    d.dialogs().UiLinks().updateFrameTitle = nullptr;
  }
}

CKesDoc& CMainFrame::doc() const { return m_app.doc(); }

void CMainFrame::buildMessageMap() {
  CommandTarget& m = m_commandMap;
  m.onCommand(kCmdHelp, [this] { OnHelp(); });
  m.onCommand(kCmdHelpTopics, [this] { OnHelpTopics(); });
  m.onCommand(kCmdAbout, [this] { OnAbout(); });
  const uint32_t lastRecent = kCmdRecentFile1 + kRecentFileCount - 1;
  m.onCommandRange(kCmdRecentFile1, lastRecent, [this](uint32_t id) { m_app.OpenRecentFile(int(id - kCmdRecentFile1)); });
  m.onUpdateRange(kCmdRecentFile1, lastRecent, [this](CommandUpdate& u) {
    const KesRecentFileList* list = m_app.recentFileList();
    const int index = int(u.id() - kCmdRecentFile1);
    u.enable(list && index < list->size() && !(*list)[index].empty());
  });
  m.onUpdate(kCmdHelpTopics, [this](CommandUpdate& u) { u.setText(m_app.helpTopicsMenuText()); });
  m.onUpdate(kCmdAbout, [this](CommandUpdate& u) { u.setText(m_app.aboutMenuText()); });
  m.onUpdate(kIndicatorPosition, [this](CommandUpdate& u) {
    // A preview shows its own text in the pane (it sets the pane itself).
    if (!m_previewView && m_statusBar) {
      // The cursor's band line and place, as keys and clicks leave it;
      // without a report the pane is blank, not the last report's place.
      m_statusBar->UpdateLinePosition();
      u.setText(m_statusBar->positionText());
    }
  });
  // Enter and Escape of the point-size keys, passed on to its combo box.
  m.onCommand(kCmdPointSizeEnter, [this] { OnPointSizeNotify(kCmdPointSizeEnter); });
  m.onCommand(kCmdPointSizeEscape, [this] { OnPointSizeNotify(kCmdPointSizeEscape); });
  m.onCommandRange(kCmdFormatFirst, kCmdFormatLast, [this](uint32_t id) { OnFormatBarCommand(id); });
  m.onUpdateRange(kCmdFormatFirst, kCmdFormatLast, [this](CommandUpdate& u) {
    if (!m_formatBar) return;
    m_formatBar->CopyPageSwitches();
    const FormatBarController::ButtonState& s = m_formatBar->state(u.id());
    u.enable(s.enabled);
    if (s.check >= 0 && s.check <= 2) u.setCheck(s.check);
  });
}

bool CMainFrame::createClient() {
  m_panes = new QStackedWidget(this);
  m_splitter = new QSplitter(Qt::Horizontal, m_panes);
  m_splitter->setObjectName("splitter");  // 0xE900
  m_bandPane = new CBandView(m_splitter);
  m_rulerView = new CRulerView(m_splitter);
  m_rulerView->resize(130, 50);
  m_splitter->addWidget(m_bandPane);
  m_splitter->addWidget(m_rulerView);
  m_splitter->setSizes({0, 130});
  // The band pane keeps its width when the window grows or shrinks; the
  // layout takes the rest, also for a report opened before the window
  // first took its size.
  m_splitter->setStretchFactor(0, 0);
  m_splitter->setStretchFactor(1, 1);
  m_layoutView = m_rulerView->layoutView();
  m_panes->addWidget(m_splitter);
  setCentralWidget(m_panes);
  m_bandPane->AttachDocument(&doc());
  m_bandPane->AttachView(m_layoutView);
  m_rulerView->AttachDocument(this, &doc());
  m_layoutView->SetFrame(this);
  return m_layoutView != nullptr;
}

void CMainFrame::buildMenus() { buildMenuBar(menuBar(), frameMenus(), m_router); }

// ---- bars ---------------------------------------------------------------------

bool CMainFrame::CreateActionBar(int flag) {
  if (flag == 1) {
    if (!m_mainToolBar) return true;
    fillActionBar();
    ShowActionBar(!m_mainToolBar->isHidden());
    return true;
  }
  m_mainToolBar = new QToolBar(this);
  m_mainToolBar->setObjectName("mainToolBar");  // 59392
  m_mainToolBar->setIconSize(QSize(16, 15));
  addToolBar(Qt::TopToolBarArea, m_mainToolBar);
  fillActionBar();
  if (doc().m_settings.actionBar == 0) m_mainToolBar->hide();
  m_barTips = doc().m_settings.toolHelp != 0;
  return true;
}

void CMainFrame::fillActionBar() {
  // The old buttons' actions belong to the bar: they go with the rebuild.
  const QList<QAction*> old = m_mainToolBar->actions();
  m_mainToolBar->clear();
  for (QAction* a : old)
    if (a->parent() == m_mainToolBar) delete a;
  std::vector<uint32_t> places(mainToolbarPlaces().begin(), mainToolbarPlaces().end());
  if (!isXbase() && doc().m_bUserSqlReport) std::replace(places.begin(), places.end(), kCmdMasterTable, kCmdViewSql);
  buildToolBar(m_mainToolBar, places, m_router, toolbarIcon);
  for (QAction* a : m_mainToolBar->actions()) {
    const uint32_t id = actionCommand(a);
    if (!id) continue;
    // Prompt and tool tip: the command's text in the string table.
    const std::string text(resourceString(id));
    const size_t nl = text.find('\n');
    a->setStatusTip(toQString(text.substr(0, nl)));
    if (nl != std::string::npos) a->setToolTip(toQString(text.substr(nl + 1)));
    if (id == kCmdUndo || id == kCmdRedo) {
      // The drop-down arrow lists the steps: a press on it opens the list
      // (eventFilter), the popup that then takes the keys. The button
      // draws the arrow for a menu of its own, which never opens.
      if (auto* b = qobject_cast<QToolButton*>(m_mainToolBar->widgetForAction(a))) {
        b->setMenu(new QMenu(b));
        b->setPopupMode(QToolButton::MenuButtonPopup);
        b->setProperty("kesDropDown", id);
      }
    }
  }
}

void CMainFrame::SetBarTips(bool on) { m_barTips = on; }

bool CMainFrame::isBarWidget(const QObject* o) const {
  for (; o; o = o->parent())
    if (o == m_mainToolBar || o == m_formatBar) return true;
  return false;
}

void CMainFrame::ShowToolbarsDialog() { RunToolbarsDialog(*this); }

void CMainFrame::ShowActionBar(bool show) {
  if (!m_mainToolBar) return;
  m_mainToolBar->setVisible(show);
  if (show) {
    m_mainToolBar->repaint();
    OnIdleUpdate();
  }
}

bool CMainFrame::CreateBars() {
  return m_formatBar || (CreateActionBar(0) && CreateFormatBar());
}

bool CMainFrame::CreateFormatBar() {
  m_formatBar = new FormatBarController(*this, doc());
  addToolBar(Qt::TopToolBarArea, m_formatBar);
  if (!m_formatBar->Create(m_router)) {
    std::fputs("Failed to Create format bar\n", stderr);
    return false;
  }
  m_formatBar->FillTypefaceList();
  return true;
}

void CMainFrame::ShowFormatBar(bool show) {
  if (m_formatBar) m_formatBar->setVisible(show);
}

void CMainFrame::OnToolBarDropDown(uint32_t id) {
  if (!m_layoutView || (id != kCmdUndo && id != kCmdRedo)) return;
  const bool undo = id == kCmdUndo;
  if (m_undoPopup) m_undoPopup->Close();
  auto* popup = new UndoCaptionWnd();
  popup->SetTexts(undo ? m_layoutView->UndoTexts() : m_layoutView->RedoTexts());
  popup->SetView(m_layoutView);
  m_undoPopup = popup;
  popup->SetOwnerSlot(&m_undoPopup);
  QPoint left = mapToGlobal(QPoint(0, 0)), right = left;
  for (QAction* a : m_mainToolBar->actions())
    if (actionCommand(a) == id)
      if (QWidget* b = m_mainToolBar->widgetForAction(a)) {
        left = b->mapToGlobal(QPoint(0, b->height()));
        right = b->mapToGlobal(QPoint(b->width(), b->height()));
      }
  // A popup whose list could not be made would hold no focus and never
  // close: it goes at once.
  if (!popup->Create(left, right, this, id, undo)) popup->Close();
}

void CMainFrame::CancelModes() {
  if (m_stateWord & 0x40) {
    if (m_bandPane) m_bandPane->LeaveBandSelection(0);
  } else if (m_stateWord & 0x10) {
    if (m_layoutView) m_layoutView->EndMoveItems();
  }
}

// ---- the layout view's frame ----------------------------------------------------

void CMainFrame::ShowLibraryPrompt() {
  if (m_statusBar) m_statusBar->ShowLibraryPrompt();
}

void CMainFrame::ShowItemPrompt(const LayoutItem* item, bool force) {
  if (m_statusBar) m_statusBar->ShowItemPrompt(item, force);
}

void CMainFrame::ShowSimpleText(const char* text) {
  if (m_statusBar) m_statusBar->ShowSimpleText(text);
}

void CMainFrame::UpdateFormatBar() {
  if (m_formatBar) m_formatBar->UpdateState();
}

void CMainFrame::SetFieldNamesState(bool on) {
  if (m_formatBar) m_formatBar->state(20215).check = on ? 1 : 0;
}

void CMainFrame::SetSnapState(bool on) {
  doc().m_settings.snapTo = on ? 1 : 0;
  if (m_formatBar) m_formatBar->state(20212).check = on ? 1 : 0;
}

void CMainFrame::ApplyPointSize() { OnPointSizeNotify(kCbnSelEndOk); }

void CMainFrame::LeaveBandSelection() {
  if (m_bandPane) m_bandPane->LeaveBandSelection(0);
}

void CMainFrame::DestroyMainWindow() {
  m_closing = 1;
  OnDestroy();
  hide();
}

void CMainFrame::OnFormatBarCommand(uint32_t id) {
  CancelModes();
  if (m_formatBar) m_formatBar->OnFormatCommand(id, 0);
}

void CMainFrame::OnTypefaceNotify(int code) {
  CancelModes();
  if (m_formatBar) m_formatBar->OnFormatCommand(kCmdTypeface, code);
}

void CMainFrame::OnPointSizeNotify(int code) {
  CancelModes();
  if (m_formatBar) m_formatBar->OnFormatCommand(kCmdPointSize, code);
}

// ---- placement, caption, status -------------------------------------------

// A placement kept from a larger screen, or from one no longer there, is
// not taken: the window and its title bar would stand partly off the
// screen.
static bool fitsOnAScreen(const QRect& r) {
  for (const QScreen* screen : QGuiApplication::screens())
    if (screen->availableGeometry().contains(r)) return true;
  return false;
}

void CMainFrame::RestorePlacement() {
  if (!isVisible()) {
    const std::string file = frameProfileFile();
    const int show = getPrivateProfileInt("Frame", "Show", -1, file);
    const int left = getPrivateProfileInt("Frame", "Left", kUnsetPosition, file);
    const int top = getPrivateProfileInt("Frame", "Top", kUnsetPosition, file);
    const int right = getPrivateProfileInt("Frame", "Right", kUnsetPosition, file);
    const int bottom = getPrivateProfileInt("Frame", "Bottom", kUnsetPosition, file);
    const QRect stored(QPoint(left, top), QPoint(right - 1, bottom - 1));
    if (left >= -31999 && top >= -31999 && right >= -31999 && bottom >= -31999 && right > left &&
        bottom > top && fitsOnAScreen(stored))
      setGeometry(stored);
    else if (!testAttribute(Qt::WA_Resized) && !testAttribute(Qt::WA_Moved))
      PlaceOnFirstStart();
    int state = m_showCommand;
    if (state == 1 && show != -1 && show != 2 && show > 0) state = show;
    if (state == 3) showMaximized();
    else if (state == 2 || state == 6 || state == 7) showMinimized();
    else showNormal();
    m_showCommand = -1;
  }
  if (m_statusBar) m_statusBar->SetSimpleMode(true);
}

void CMainFrame::PlaceOnFirstStart() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  // Most of the screen, centred: the window's frame and title take some
  // of the available room outside the geometry.
  const QRect room = screen->availableGeometry();
  QSize size = (room.size() * 9) / 10;
  size = size.expandedTo(minimumSizeHint()).boundedTo(room.size());
  resize(size);
  move(room.center() - QPoint(size.width() / 2, size.height() / 2));
}

void CMainFrame::SetStatusText(const char* text) {
  if (m_statusBar) m_statusBar->SetPrompt(text);
}

void CMainFrame::OnUpdateFrameTitle() {
  CKesDoc& d = doc();
  CKesComposite* c = d.composite();
  // No report: the program's own title alone.
  if (!c || !d.m_bReportLoaded) {
    setWindowTitle(toQString(m_app.windowTitle()));
    return;
  }
  std::string caption;
  if (!isXbase())
    if (auto* sql = dynamic_cast<KesCompositeSql*>(&c->dataAccess()))
      if (const char* ds = sql->GetCurrentDataSourceName(); ds && *ds) caption = std::string(ds) + " - ";
  caption += d.title() + " - " + m_app.windowTitle();
  setWindowTitle(toQString(caption));
}

void CMainFrame::OnIdleUpdate() {
  if (m_mainToolBar && !m_mainToolBar->isHidden()) updateToolBar(m_mainToolBar, m_router);
  if (m_formatBar && !m_formatBar->isHidden()) updateToolBar(m_formatBar, m_router);
  if (m_statusBar && !m_statusBar->simpleMode()) {
    CommandUpdate u = m_router.state(kIndicatorPosition);
    if (u.text()) m_statusBar->ShowPositionPane(*u.text());
    m_statusBar->UpdateLockIndicators();
  }
}

// ---- title screen -------------------------------------------------------------

void CMainFrame::ShowTitleWindow() {
  if (!m_titleWnd) m_titleWnd.reset(CTitleWnd::CreateTopmost(*this));
  if (m_titleWnd) m_titleWnd->update();
}

void CMainFrame::CloseTitleWindow() {
  if (!m_titleWnd && !m_app.showTitleScreen()) return;
  if (m_app.AttrCloseStartup()) return;
  m_titleWnd.reset();
}

bool CMainFrame::StartTitleTimer(int milliseconds) {
  m_titleTimer.start(milliseconds);
  setEnabled(false);
  return true;
}

void CMainFrame::OnTitleTimer() {
  m_titleTimer.stop();
  setEnabled(true);
  CTitleWnd::Show(*this, false);
  RestorePlacement();
}

void CMainFrame::SetPreviewView(QWidget* view) {
  if (m_previewView == view) return;
  if (m_previewView) m_panes->removeWidget(m_previewView);
  const bool entering = view && !m_previewView;
  m_previewView = view;
  // The preview's own bar takes the bars' place: only the status bar
  // stays, as it was before the preview.
  if (entering) {
    m_barsBeforePreview = {m_mainToolBar && !m_mainToolBar->isHidden(), m_formatBar && !m_formatBar->isHidden()};
    ShowActionBar(false);
    ShowFormatBar(false);
  }
  if (view) {
    m_panes->addWidget(view);
    m_panes->setCurrentWidget(view);
  } else {
    m_panes->setCurrentWidget(m_splitter);
    if (m_barsBeforePreview.first) ShowActionBar(true);
    if (m_barsBeforePreview.second) ShowFormatBar(true);
    m_barsBeforePreview = {};
  }
}

// ---- keys ----------------------------------------------------------------------

bool CMainFrame::PreTranslateKey(int key, unsigned modifiers) {
  // While the preview is shown its keys (PreviewKeys) are the only ones.
  if (auto* preview = dynamic_cast<CPreview*>(m_previewView))
    return preview->PreTranslateKey(key, modifiers & unsigned(Qt::ShiftModifier | Qt::ControlModifier));
  if (m_stateWord & 0x0C00) return m_ptSizeKeys.translate(key, modifiers, m_router);
  if (m_layoutView && m_layoutView->editingInPlace()) return false;
  return m_layoutKeys.translate(key, modifiers, m_router);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
  // The bars' tool tips and status-bar prompts, while they are off.
  if ((event->type() == QEvent::ToolTip || event->type() == QEvent::StatusTip) && !m_barTips &&
      isBarWidget(watched))
    return true;
  // Focus of the format bar's combo boxes (notifications 3 and 4).
  if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) && m_formatBar) {
    const int code = event->type() == QEvent::FocusIn ? kCbnSetFocus : kCbnKillFocus;
    QComboBox* size = m_formatBar->pointSizeCombo();
    if (watched == m_formatBar->typefaceCombo()) OnTypefaceNotify(code);
    else if (size && (watched == size || watched == size->lineEdit())) OnPointSizeNotify(code);
  }
  // A press on the arrow of the Undo or Redo button.
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
    if (auto* b = qobject_cast<QToolButton*>(watched); b && b->property("kesDropDown").isValid()) {
      const auto* me = static_cast<QMouseEvent*>(event);
      const int arrow = b->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, b);
      if (me->button() == Qt::LeftButton && me->position().x() >= b->width() - arrow) {
        OnToolBarDropDown(b->property("kesDropDown").toUInt());
        return true;
      }
    }
  if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
    auto* w = static_cast<QWidget*>(watched);
    if (w->window() == this) {
      auto* k = static_cast<QKeyEvent*>(event);
      if (PreTranslateKey(k->key(), unsigned(k->modifiers()))) return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---- help and about -------------------------------------------------------------

void CMainFrame::OnHelp() {
  const std::string folder = doc().dialogs().HelpFile();
  if (m_helpContext) showHelpTopic(folder, m_helpContext);
  else showHelpContents(folder);
}

void CMainFrame::OnHelpTopics() {
  showHelpContents(doc().dialogs().HelpFile());
  if (doc().m_bReportLoaded && m_layoutView) m_layoutView->SyncCursor(0);
}

void CMainFrame::OnAbout() {
  if (m_app.AttrShowAboutBox(this)) return;
  RunAboutDialog(this);
}

// ---- closing ----------------------------------------------------------------------

bool CMainFrame::OnClose() {
  CKesDoc& d = doc();
  const std::string tempFile = d.m_szTempFileName;
  if (d.m_bRunActive) {
    d.output().EndRun(kRunCancelled);
    return false;
  }
  if (d.m_bPreviewOpen) {
    d.output().EndRun(kRunCancelled);
    return false;
  }
  // The document's save question decides; agreeing while the program
  // closes also stops the SQL edition's query library.
  d.m_bFrameClosing = !isXbase();
  if (m_closeRequested ? !d.KeepInRecoveryFile() : !d.SaveModified()) {
    d.m_bFrameClosing = false;
    return false;
  }
  m_closing = 1;
  // The temporary file goes only when the frame really closes: a run or
  // preview that refused the close may still be using it.
  if (!tempFile.empty()) std::remove(tempFile.c_str());
  return true;
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  if (!OnClose()) {
    event->ignore();
    return;
  }
  OnDestroy();
  event->accept();
}

void CMainFrame::OnDestroy() {
  if (m_destroyed) return;
  m_destroyed = true;
  auto step = [this](const char* name) {
    if (m_shutdownStep) m_shutdownStep(name);
  };
  // A frame that was never placed (an unattended run) has no placement
  // and no band pane width of its own: the stored ones stay.
  const bool placed = m_showCommand == -1;
  if (placed) {
    const std::string file = frameProfileFile();
    const QRect r = normalGeometry().isValid() ? normalGeometry() : geometry();
    const int show = isMaximized() ? 3 : isMinimized() ? 2 : 1;
    writeProfileInt(file, "Frame", "Show", show);
    writeProfileInt(file, "Frame", "Left", r.left());
    writeProfileInt(file, "Frame", "Top", r.top());
    writeProfileInt(file, "Frame", "Right", r.right() + 1);
    writeProfileInt(file, "Frame", "Bottom", r.bottom() + 1);
  }
  step("placement");
  CKesDoc& d = doc();
  if (m_bandPane)
    m_bandPane->SaveWidth(placed && d.m_bReportLoaded && m_splitter ? m_splitter->sizes().value(0)
                                                                     : m_bandPane->storedWidth());
  step("band width");
  m_statusBar->DetachDocument();
  // The Insert Field window is the frame's child: it goes before the frame.
  d.dialogs().DropInsertFieldWindow();
  d.ShutdownDocument();
  step("document");
  d.UnloadChartServer();
  step("chart server");
  if (d.output().m_hOutputDriver) {
    freeModule(d.output().m_hOutputDriver);
    d.output().m_hOutputDriver = nullptr;
  }
  step("printer library");
  d.m_pdfDriver.unload();
  step("PDF driver");
  m_app.FreeImagingKit();
  step("imaging kit");
  SetPreviewView(nullptr);
  step("preview");
  QCoreApplication::exit(0);
}

bool CMainFrame::OnQueryEndSession(bool mayAsk) {
  CKesDoc& d = doc();
  // A text edited in place is kept.
  if (d.m_inPlaceEditorOpen) d.EndTextEdit(true);
  return mayAsk ? d.SaveModified() : d.KeepInRecoveryFile();
}

}  // namespace kes
