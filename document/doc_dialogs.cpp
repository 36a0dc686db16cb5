/*
 * Runs modal dialogs for the document and gives them centring, help, fonts, message boxes and the
 * wait cursor. The four Run methods end in runTemplate, which puts the dialog between
 * BeginModalDialog and EndModalDialog. Those two must be called in pairs, because they share a
 * program-wide nesting count, and only the outermost pair installs and removes the F1 filter and
 * switches the Insert Field window. The filter, the main window and the links belong to each
 * object. Links are tested before they are called, so an unset one does nothing.
 */
#include "document/doc_dialogs.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QWidget>

#include "platform/library_manager.h"
#include "platform/edition.h"
#include "platform/ui/help.h"
#include "platform/ui/host.h"

namespace kes {

namespace {

int g_nesting = 0;  // dialogs now running through the runner, program-wide
// Not owned: the constructor sets it and the destructor clears it.
KesDocDialogs* g_activeDocument = nullptr;

constexpr std::string_view kCannotDisplay = "Cannot display dialog box. Check available memory.";

// F1 without Ctrl (Ctrl+F1 is About) in a dialog becomes its Help button.
bool dialogHelpHookProc(int code, Dialog& target, int key, unsigned modifiers) {
  if (code != kFilterDialogBox || key != Qt::Key_F1 || (modifiers & Qt::ControlModifier))
    return false;
  // Only posted here, so the dialog handles it later as an ordinary press of its Help button,
  // outside the filter.
  target.postCommand(kIdDialogHelp);
  return true;
}

}  // namespace

KesDocDialogs::KesDocDialogs() { g_activeDocument = this; }

KesDocDialogs::~KesDocDialogs() {
  if (m_hook) removeMessageFilter(m_hook);
  // A newer object may have taken the place already, and its registration must survive this one's
  // end.
  if (g_activeDocument == this) g_activeDocument = nullptr;
}

KesDocDialogs* KesDocDialogs::ActiveDocument() { return g_activeDocument; }

// Takes ownership only; m_insertField, the pointer the other methods test, is set separately
// through SetInsertFieldWindow. An object kept earlier is destroyed here.
void KesDocDialogs::KeepInsertFieldWindow(std::unique_ptr<Dialog> d) { m_insertFieldObject = std::move(d); }

void KesDocDialogs::DropInsertFieldWindow() {
  // The window is closed while its object still exists, and the plain pointer is cleared before
  // the object goes, so nothing is left pointing at a deleted dialog.
  if (m_insertField) m_insertField->destroyWindow();
  m_insertField = nullptr;
  m_insertFieldObject.reset();
}

Dialog* KesDocDialogs::FieldDropWindow() const {
  if (m_fieldDragSource && m_fieldDragSource->isOpen()) return m_fieldDragSource;
  return m_insertField && m_insertField->isOpen() ? m_insertField : nullptr;
}

void KesDocDialogs::NotifyFieldList(int index) {
  constexpr int kMsgFieldListChanged = 1052;
  if (m_insertField && m_insertField->isOpen()) m_insertField->sendMessage(kMsgFieldListChanged, index);
}

std::string KesDocDialogs::HelpFile() const {
  return m_helpFile.empty() ? libraryManager().HelpFilePath() : m_helpFile;
}

int KesDocDialogs::ModalNesting() { return g_nesting; }

// ---- the runner ----------------------------------------------------------------

int KesDocDialogs::runTemplate(QWidget* owner, DialogProc proc, const DialogTemplate* t,
                               intptr_t initParam) {
  if (!proc) return 0;
  BeginModalDialog();
  // -1 stands for a dialog that could not be shown: it stays when no template was found, and
  // doModal's own -1 is treated alike. Callers get it back after the message, so a dialog
  // procedure should not end with -1 as a normal result.
  int result = -1;
  if (t) {
    ProcDialog dlg(*t, proc);
    result = dlg.doModal(owner, initParam);
  }
  // Shown before the end step, so the frame still counts as busy while the message is up.
  if (result == -1) ShowSystemModalMessage(kCannotDisplay);
  EndModalDialog();
  return result;
}

int KesDocDialogs::RunModalDialog(QWidget* owner, DialogProc proc, std::string_view templateName,
                                  intptr_t initParam) {
  return runTemplate(owner, proc, findDialogTemplate(templateName), initParam);
}

int KesDocDialogs::RunModalDialogId(QWidget* owner, DialogProc proc, int templateNumber,
                                    intptr_t initParam) {
  return runTemplate(owner, proc, findDialogTemplate(templateNumber), initParam);
}

int KesDocDialogs::RunDialog(QWidget* owner, DialogProc proc, std::string_view templateName) {
  return RunModalDialog(owner, proc, templateName, 0);
}

int KesDocDialogs::RunDialogId(QWidget* owner, DialogProc proc, int templateNumber) {
  return RunModalDialogId(owner, proc, templateNumber, 0);
}

void KesDocDialogs::setFrameModalMark(bool on) {
  // Until the application supplies the frame's state word, the mark is kept in m_ownState. Only
  // the top bit changes: 0x0003 becomes 0x8003 and then 0x0003 again.
  uint16_t& word = m_frameState ? *m_frameState : m_ownState;
  word = on ? uint16_t(word | kFrameModalMark) : uint16_t(word & ~kFrameModalMark);
}

void KesDocDialogs::BeginModalDialog() {
  setFrameModalMark(true);
  // Tested before the count goes up, so only the outermost dialog gets here.
  if (g_nesting == 0) {
    m_hook = installMessageFilter(dialogHelpHookProc);
    if (m_insertField && m_insertField->isOpen()) m_insertField->enableWindow(false);
  }
  ++g_nesting;
  if (m_mainWindow && m_mainWindow->isMinimized()) m_mainWindow->showNormal();
}

void KesDocDialogs::EndModalDialog() {
  if (g_nesting > 0) --g_nesting;
  // An inner dialog stops here: with two open, closing the inner one takes the count from 2 to 1
  // and leaves filter, mark and Insert Field window as they are.
  if (g_nesting > 0) return;
  if (m_hook) removeMessageFilter(m_hook);
  m_hook = 0;
  setFrameModalMark(false);
  // An unset link counts as no, so without reportLoaded the library prompt branch is taken.
  bool report = m_links.reportLoaded && m_links.reportLoaded();
  bool preview = m_links.previewShowing && m_links.previewShowing();
  if (report && !preview) {
    if (m_links.horizontalRulerShown && m_links.horizontalRulerShown() && m_links.updateViewsWithHint)
      m_links.updateViewsWithHint(101);
    if (m_links.syncCursor) m_links.syncCursor(0);
  } else if (m_links.showLibraryPrompt) {
    m_links.showLibraryPrompt();
  }
  if (m_insertField && m_insertField->isOpen()) m_insertField->enableWindow(true);
}

// ---- helpers -------------------------------------------------------------------------

void KesDocDialogs::EnableMainWindow(bool on) { enableOwnerWindow(m_mainWindow, on); }

void KesDocDialogs::SyncLayoutCursor() {
  if (m_links.syncCursor) m_links.syncCursor(0);
}

void KesDocDialogs::CenterDialog(Dialog& dlg) {
  // Over the window the dialog belongs to (a dialog's box over that
  // dialog), else over the frame.
  QWidget* over = dlg.owner() ? dlg.owner()->window() : nullptr;
  if (!over || !over->isVisible()) over = m_frame;
  if (!over) return;
  QRect frame = over->frameGeometry();
  QRect r = dlg.windowRect();
  // A dialog whose size is not known yet: the window system centres it
  // over the frame when it is shown.
  if (r.width() <= 0 || r.height() <= 0) {
    dlg.moveWindow(QRect());
    return;
  }
  // For a frame at (100, 100) of 800 by 600 and a dialog of 300 by 200, the centre is (500, 400)
  // and the dialog's corner goes to (350, 300).
  QPoint centre(frame.x() + frame.width() / 2, frame.y() + frame.height() / 2);
  QPoint topLeft(centre.x() - r.width() / 2, centre.y() - r.height() / 2);
  dlg.moveWindow(QRect(topLeft, r.size()));
}

void KesDocDialogs::DrawDialogIcon(Dialog& dlg, int controlId, int stockIconId) {
  dlg.setIcon(controlId, stockIconId);
}

void KesDocDialogs::ShowDialogHelp(Dialog& dlg, uint32_t topic) {
  // Help goes back to a plain button and OK is the default again; a
  // dialog without OK (a question box) keeps its focus and default button,
  // so Enter still gives one of its own answers.
  if (dlg.hasControl(kIdOk)) {
    dlg.setFocus(kIdOk);
    dlg.setDefaultButton(kIdOk);
  }
  showHelpTopic(HelpFile(), topic, HelpCommand::Context);
}

QFont KesDocDialogs::GetDialogFont() const {
  // Qt's font database needs a GUI application; without one a default QFont is returned.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return QFont();
  return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}

int KesDocDialogs::OnDialogHelpInfo(int requestControlId, int controlId, uint32_t topic) {
  if (requestControlId != controlId) return 0;
  return showHelpTopic(HelpFile(), topic, HelpCommand::WhatsThis) ? 1 : 0;
}

int KesDocDialogs::OnDialogContextMenu(Dialog& dlg, int clickedId, uint32_t point, int controlId,
                                       uint32_t topic) {
  bool onControl = clickedId == controlId && clickedId != 0;
  // The position is tried only when the click named no control. A point of 0 counts as no position
  // given.
  if (!onControl && clickedId == 0 && point != 0) {
    // The point packs x in the low and y in the high 16 bits, both signed, since screens left of
    // or above the main one have negative coordinates: 0x0064FFF6 gives x = -10, y = 100.
    int x = static_cast<int16_t>(point & 0xFFFF);
    int y = static_cast<int16_t>(point >> 16);
    // Moved by the dialog's corner so that it can be compared with the click's screen position.
    QRect c = dlg.controlRect(controlId).translated(dlg.windowRect().topLeft());
    // Edges included: a click on the right or bottom edge counts.
    onControl = dlg.hasControl(controlId) && x >= c.left() && x <= c.left() + c.width() &&
                y >= c.top() && y <= c.top() + c.height();
  }
  if (!onControl) return 0;
  return showHelpTopic(HelpFile(), topic, HelpCommand::ContextMenu) ? 1 : 0;
}

int KesDocDialogs::ShowSystemModalMessage(std::string_view text) {
  if (m_links.closeTitleScreen) m_links.closeTitleScreen();
  std::string_view caption = isXbase() ? "Kestrin for Windows" : "Lumatide";
  return dialogHost().systemMessageBox(m_layoutView, text, caption, kMbOk | kMbSystemModal);
}

void KesDocDialogs::DefaultBeep() { dialogHost().beep(); }

int KesDocDialogs::SetWaitCursor(bool on) {
  // Qt stacks override cursors, so one is pushed or popped only when the state changes. Calls
  // therefore do not nest: after two calls with true, a single false brings the normal cursor
  // back.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && on != m_waitCursor) {
    if (on) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else QGuiApplication::restoreOverrideCursor();
  }
  m_waitCursor = on;
  return 1;
}

}  // namespace kes
