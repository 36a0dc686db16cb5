/*
** CMainFrame: the program's one main window. It holds the menus (built
** from the command tables: a command no target handles is disabled), the
** main toolbar and the format bar, the status bar, and a splitter with
** the band-name pane and the ruler view that hosts the layout view; a
** preview takes the splitter's place while it is shown.
**
** Commands are routed layout view, document, frame. The frame keeps its
** placement in the [Frame] section of the program's own profile file
** ("ksq.ini", "kxb.ini" in the settings folder), refuses to close while a
** report runs (the run stops at its next check), shuts the document down
** when it is destroyed, ends the title screen with timer 100 and answers
** Help, Help Topics and About.
**
** Made hidden; RestorePlacement shows it.
*/
#pragma once

#include <QMainWindow>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "layout/layout_frame.h"
#include "platform/commands/commands.h"

class QSplitter;
class QStackedWidget;
class QToolBar;

namespace kes {

class CKesApp;
class CKesDoc;
class CBandView;
class CKesView;
class CRulerView;
class CTitleWnd;
class FormatBarController;
class KesStatusBar;
class UndoCaptionWnd;

inline constexpr uint32_t kCmdHelp = 57670;
inline constexpr uint32_t kCmdHelpTopics = 32024;
inline constexpr uint32_t kCmdAbout = 32032;
inline constexpr int kTitleTimer = 100;

class CMainFrame : public QMainWindow, public LayoutFrame {
 public:
  explicit CMainFrame(CKesApp& app);
  ~CMainFrame() override;
  // False when a bar, the status bar or the splitter could not be made.
  bool created() const { return m_created; }

  CKesApp& app() const { return m_app; }
  CKesDoc& doc() const;
  const CommandRouter& router() const { return m_router; }
  const CommandTarget& GetMessageMap() const { return m_commandMap; }
  CBandView* bandPane() const { return m_bandPane; }
  CKesView* layoutView() const { return m_layoutView; }
  KesStatusBar* statusBar() const { return m_statusBar; }
  QToolBar* mainToolBar() const { return m_mainToolBar; }
  FormatBarController* formatBar() const { return m_formatBar; }
  QSplitter* splitter() const { return m_splitter; }
  // The Undo or Redo button's open popup (null: none).
  UndoCaptionWnd* undoPopup() const { return m_undoPopup; }

  int m_closing = 0;
  // Set when the program is told to end (a signal): no save question.
  bool m_closeRequested = false;
  uint16_t m_stateWord = 0;
  uint32_t m_helpContext = 0;

  // Shows a hidden frame at its stored placement; showCommand is the
  // program's start-up show command (1 normal, 2 minimised, 3 maximised),
  // -1 once used.
  void RestorePlacement();
  // Without a stored placement: most of the available screen, centred.
  void PlaceOnFirstStart();
  int m_showCommand = 1;
  void SetStatusText(const char* text);

  // Bars. The action bar is made (flag 0) or rebuilt from its 31 places
  // for the report's kind (flag 1: the Master Table place holds View/Change
  // SQL for a user-SQL report).
  bool CreateActionBar(int flag);
  // The action bar and the format bar, unless made already: false when one
  // cannot be made.
  bool CreateBars();
  void ShowActionBar(bool show);
  bool CreateFormatBar();
  void ShowFormatBar(bool show);
  // The bars' tool tips and status-bar prompts on or off (from [Preferences]
  // ToolHelp at creation).
  void SetBarTips(bool on);
  bool barTips() const { return m_barTips; }
  void ShowToolbarsDialog() override;
  void OnToolBarDropDown(uint32_t id);
  void OnFormatBarCommand(uint32_t id);
  void OnTypefaceNotify(int code);
  void OnPointSizeNotify(int code);
  void CancelModes();

  void OnUpdateFrameTitle();
  // The idle step: the bars' buttons and the position pane brought up to
  // date through their update handlers (every 250 ms while shown).
  void OnIdleUpdate();
  // The title screen: shown at start-up, taken down by timer 100.
  void ShowTitleWindow();
  void CloseTitleWindow();
  CTitleWnd* titleWindow() const { return m_titleWnd.get(); }
  bool StartTitleTimer(int milliseconds);
  void OnTitleTimer();
  QTimer& titleTimer() { return m_titleTimer; }

  // The preview's view in the frame's pane (null: the layout again).
  void SetPreviewView(QWidget* view);
  QWidget* previewView() const { return m_previewView; }

  // The frame's own key translation: the point-size keys while a combo
  // box of the format bar has the focus, else the layout keys unless a
  // text is edited in place. True when the key was a command's.
  bool PreTranslateKey(int key, unsigned modifiers);

  // What the layout view asks of its frame.
  uint16_t& LayoutModeWord() override { return m_stateWord; }
  void ShowLibraryPrompt() override;
  void ShowItemPrompt(const LayoutItem* item, bool force) override;
  void ShowSimpleText(const char* text) override;
  void UpdateFormatBar() override;
  void SetFieldNamesState(bool on) override;
  void SetSnapState(bool on) override;
  void PointSizeNotify(uint32_t command) override { OnPointSizeNotify(int(command)); }
  void ApplyPointSize() override;
  void LeaveBandSelection() override;
  void DestroyMainWindow() override;

  void OnHelp();
  void OnHelpTopics();
  void OnAbout();
  // What closing the window does: false when the frame stays open.
  bool OnClose();
  // Placement, band pane width, document shutdown, driver libraries,
  // imaging kit, preview; then the program's event loop ends. Each step
  // done is told to m_shutdownStep when set.
  void OnDestroy();
  std::function<void(const char* step)> m_shutdownStep;
  // The session manager asks whether the session may end.
  bool OnQueryEndSession(bool mayAsk);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The action bar's buttons, its prompts, tool tips and drop-downs.
  void fillActionBar();
  void buildMessageMap();
  bool createClient();
  void buildMenus();

  CKesApp& m_app;
  bool m_created = false;
  bool m_destroyed = false;
  CommandTarget m_commandMap;
  CommandRouter m_router;
  CBandView* m_bandPane = nullptr;
  CRulerView* m_rulerView = nullptr;
  CKesView* m_layoutView = nullptr;
  QSplitter* m_splitter = nullptr;
  QStackedWidget* m_panes = nullptr;
  QWidget* m_previewView = nullptr;
  // Whether the main toolbar and the format bar were shown before the
  // preview hid them.
  std::pair<bool, bool> m_barsBeforePreview;
  bool isBarWidget(const QObject* o) const;
  bool m_barTips = true;
  QToolBar* m_mainToolBar = nullptr;
  FormatBarController* m_formatBar = nullptr;
  KesStatusBar* m_statusBar = nullptr;
  AcceleratorTable m_layoutKeys;
  AcceleratorTable m_ptSizeKeys;
  std::unique_ptr<CTitleWnd> m_titleWnd;
  UndoCaptionWnd* m_undoPopup = nullptr;
  QTimer m_titleTimer;
  QTimer m_idleTimer;
};

// The name of the program's own profile file, which holds [Frame].
std::string frameProfileFile();

}  // namespace kes
