/*
** The document's modal dialog runner and the helpers every dialog uses.
**
** Dialogs run by template name or number go through RunModalDialog, which
** brackets them with a begin and an end step: the begin step marks the main
** frame busy with a modal dialog (bit 0x8000 of its state word), installs
** the keyboard filter that turns F1 into the dialog's Help button
** (command 300), disables the modeless Insert Field window and restores a
** minimised main window; the end step undoes this when the outermost
** dialog closes and refreshes the layout or the status bar. Nested
** dialogs share one filter. Code that runs another modal loop (a file
** dialog, a sheet) calls BeginModalDialog and EndModalDialog itself.
**
** The document owns it (through DocumentUi, document/document_ui.h). It
** holds what the dialog layer needs to know of the program - the main
** window and frame, the frame's state word, the program title, the layout
** view's window, the Insert Field window, the help folder - set by the
** application as those come into being, and the links to document
** operations of other subsystems (UiLinks), which stay empty (doing
** nothing) until set. Every member keeps the name it had on the document.
*/
#pragma once

#include <QFont>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/dialog.h"

class QWidget;

namespace kes {

struct LayoutItem;

inline constexpr int kHelpTopicMessageBox = 1062;
inline constexpr uint16_t kFrameModalMark = 0x8000;

// Operations of the document and its views that the dialog layer calls.
struct KesDocUiLinks {
  std::function<bool()> reportLoaded;          // the document holds a report
  std::function<bool()> previewShowing;        // print preview is up
  std::function<bool()> horizontalRulerShown;  // [Save List] ShTopHzRul or ShBotHzRul
  std::function<void(int hint)> updateViewsWithHint;
  std::function<void(int flag)> syncCursor;    // CKesView::SyncCursor
  std::function<void()> showLibraryPrompt;     // KesStatusBar::ShowLibraryPrompt
  std::function<void(const LayoutItem* item)> showItemPrompt;  // KesStatusBar::ShowItemPrompt (forced)
  std::function<void()> closeTitleScreen;      // CTitleWnd::Show(false)
  std::function<void()> closeLayoutCaret;      // before a save dialog, with a report
  std::function<char()> decimalChar;           // the document's decimal character
  std::function<void()> fillTypefaceList;      // FormatBarController::FillTypefaceList
  std::function<void()> updateFrameTitle;      // CMainFrame::OnUpdateFrameTitle
  std::function<void()> rebuildActionBar;      // CMainFrame::CreateActionBar(1)
};

class KesDocDialogs {
 public:
  KesDocDialogs();
  virtual ~KesDocDialogs();
  KesDocDialogs(const KesDocDialogs&) = delete;
  KesDocDialogs& operator=(const KesDocDialogs&) = delete;

  // ---- what the program tells the dialog layer --------------------------
  void SetMainWindow(QWidget* w) { m_mainWindow = w; }
  QWidget* MainWindow() const { return m_mainWindow; }
  // The main window off for a run and on again after it; its modeless
  // dialogs (the run's progress and Cancel) stay on.
  void EnableMainWindow(bool on);
  // The layout cursor brought into view again, where the layout is there.
  void SyncLayoutCursor();
  // The main frame's window once it exists; its 16-bit state word.
  void SetFrameWindow(QWidget* w) { m_frame = w; }
  // A run that makes no main frame (an unattended run): what would show
  // over the frame shows with no owner instead.
  void SetWindowless(bool on) { m_windowless = on; }
  void SetFrameStateWord(uint16_t* stateWord) { m_frameState = stateWord; }
  uint16_t FrameStateWord() const { return m_frameState ? *m_frameState : m_ownState; }
  void SetLayoutViewWindow(QWidget* w) { m_layoutView = w; }
  QWidget* LayoutViewWindow() const { return m_layoutView; }
  // The modeless Insert Field window while it is open, else null.
  void SetInsertFieldWindow(Dialog* d) { m_insertField = d; }
  Dialog* InsertFieldWindow() const { return m_insertField; }
  // Owns the Insert Field window's object: a window may close itself from
  // its own handler, so the object stays until the next one is kept or
  // the document drops it (closing the window when open).
  void KeepInsertFieldWindow(std::unique_ptr<Dialog> d);
  void DropInsertFieldWindow();
  // A dialog whose field rows are dragged onto the layout while it runs
  // (a calculation list); it takes the drop message 1053 in place of the
  // Insert Field window. Null when none.
  void SetFieldDragSource(Dialog* d) { m_fieldDragSource = d; }
  Dialog* FieldDragSource() const { return m_fieldDragSource; }
  // The open window a field row dropped on the layout is handed to: the
  // drag source, else the Insert Field window; null when neither is open.
  Dialog* FieldDropWindow() const;
  // Message 1052 to the open Insert Field window: the field list changed
  // (index: the field to make current, -1 after fields were deleted).
  void NotifyFieldList(int index);
  void SetProgramTitle(std::string_view title) { m_programTitle = std::string(title); }
  const std::string& ProgramTitle() const { return m_programTitle; }
  // The help folder; empty: the file locator's help file.
  void SetHelpFile(std::string_view path) { m_helpFile = std::string(path); }
  std::string HelpFile() const;
  KesDocUiLinks& UiLinks() { return m_links; }
  const KesDocUiLinks& UiLinks() const { return m_links; }
  // The document the program works with (the last made); the plain
  // routines that have no document at hand use it.
  static KesDocDialogs* ActiveDocument();

  // ---- the runner ---------------------------------------------------------
  int RunModalDialog(QWidget* owner, DialogProc proc, std::string_view templateName,
                     intptr_t initParam);
  int RunModalDialogId(QWidget* owner, DialogProc proc, int templateNumber, intptr_t initParam);
  int RunDialog(QWidget* owner, DialogProc proc, std::string_view templateName);
  int RunDialogId(QWidget* owner, DialogProc proc, int templateNumber);
  void BeginModalDialog();
  void EndModalDialog();
  static int ModalNesting();
  bool HelpHookInstalled() const { return m_hook != 0; }

  // ---- dialog helpers -----------------------------------------------------
  // Centres a dialog over the window it belongs to, else over the frame.
  void CenterDialog(Dialog& dlg);
  void DrawDialogIcon(Dialog& dlg, int controlId, int stockIconId);
  void ShowDialogHelp(Dialog& dlg, uint32_t topic);
  QFont GetDialogFont() const;
  // F1 help (the control the request names) and right-click help.
  int OnDialogHelpInfo(int requestControlId, int controlId, uint32_t topic);
  int OnDialogContextMenu(Dialog& dlg, int clickedId, uint32_t point, int controlId,
                          uint32_t topic);

  // ---- from the message-box family, needed by the runner --------------------
  int ShowSystemModalMessage(std::string_view text);
  void DefaultBeep();
  QWidget* GetFrameWindowHandle() const { return m_frame; }
  // The wait cursor; restoring it before a box keeps messages from
  // showing under an hourglass.
  int SetWaitCursor(bool on);
  bool WaitCursorOn() const { return m_waitCursor; }

 protected:
  void setFrameModalMark(bool on);
  int runTemplate(QWidget* owner, DialogProc proc, const DialogTemplate* t, intptr_t initParam);

  QWidget* m_mainWindow = nullptr;
  QWidget* m_frame = nullptr;
  bool m_windowless = false;
  QWidget* m_layoutView = nullptr;
  Dialog* m_insertField = nullptr;
  Dialog* m_fieldDragSource = nullptr;
  std::unique_ptr<Dialog> m_insertFieldObject;
  uint16_t* m_frameState = nullptr;
  uint16_t m_ownState = 0;
  std::string m_programTitle;
  std::string m_helpFile;
  KesDocUiLinks m_links;
  int m_hook = 0;
  bool m_waitCursor = false;
};

}  // namespace kes
