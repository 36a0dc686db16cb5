/*
** The back end that shows dialogs, property sheets, the system's message
** box and the file dialogs, and the keyboard filters of modal loops.
**
** One host is current at a time: the Qt back end (platform/ui/qt_host.h)
** unless a test installs the scripted one (platform/ui/scripted_host.h).
** Every dialog, sheet and box of the program goes through the current
** host, so a test sees all of them.
*/
#pragma once

#include <QMargins>
#include <QRect>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QWidget;

namespace kes {

class Dialog;
class PropertySheet;

// Enables or disables a window for input as the system does: the windows
// it owns (its modeless dialogs) keep their own state, so a run's Cancel
// stays usable while the main window is off.
void enableOwnerWindow(QWidget* window, bool enable);

// Styles of the system's message box (the values the system uses).
enum MessageBoxStyle : unsigned {
  kMbOk = 0x0,
  kMbOkCancel = 0x1,
  kMbAbortRetryIgnore = 0x2,
  kMbYesNoCancel = 0x3,
  kMbYesNo = 0x4,
  kMbRetryCancel = 0x5,
  kMbTypeMask = 0xF,
  kMbIconStop = 0x10,
  kMbIconQuestion = 0x20,
  kMbIconExclamation = 0x30,
  kMbIconInformation = 0x40,
  kMbIconMask = 0xF0,
  kMbDefButton2 = 0x100,
  kMbDefButton3 = 0x200,
  kMbDefMask = 0xF00,
  kMbSystemModal = 0x1000,
};

// The buttons of a system box style, in order; the default one is
// buttons[defaultIndex].
std::vector<int> messageBoxButtons(unsigned style);
int messageBoxDefault(unsigned style);
// The answer that does nothing: Cancel, else No, else Abort, else OK.
int messageBoxRefusal(unsigned style);

// Stock icons (the system's ids).
inline constexpr int kIconStop = 32513;
inline constexpr int kIconQuestion = 32514;
inline constexpr int kIconExclamation = 32515;
inline constexpr int kIconInformation = 32516;
// The program's own row icons (16 x 16): a row that can be done (also
// the mark of a value list's default entry), one done with a warning, one
// refused; a value list's other entries (blank, so that the texts line
// up); the entry chosen in a run-time value list, and its other entries
// (blank).
inline constexpr int kIconRowFine = 10113;
inline constexpr int kIconRowRefused = 10114;
inline constexpr int kIconRowWarning = 10115;
inline constexpr int kIconRowPlain = 10116;
inline constexpr int kIconRowChosen = 10139;
inline constexpr int kIconRowNotChosen = 10140;

// Flags of a file dialog.
enum FileDialogFlag : unsigned {
  kOfnPathMustExist = 1u << 0,
  kOfnFileMustExist = 1u << 1,
  kOfnHideReadOnly = 1u << 2,
  kOfnShowHelp = 1u << 3,
  kOfnNoChangeDir = 1u << 4,
  kOfnNoTestFileCreate = 1u << 5,
  kOfnExplorer = 1u << 6,
  kOfnEnableTemplate = 1u << 7,
  kOfnOverwritePrompt = 1u << 8,
};

// One open or save dialog: what the program asks, and what the user
// answered (path, filter index, extra controls).
struct FileDialogRequest {
  bool save = false;
  std::string title;
  // Pairs of description and pattern list ("*.KSQ;*.KP6").
  std::vector<std::pair<std::string, std::string>> filters;
  int filterIndex = 1;      // 1-based
  std::string initialDir;
  std::string fileName;     // proposed; the chosen path on return
  std::string defaultExt;
  unsigned flags = 0;
  int helpTopic = 0;
  std::string templateName; // child template of extra controls
  // Extra controls of the child template.
  int checkBoxId = 0;
  std::string checkBoxText;
  bool checkBoxChecked = false;
  int comboId = 0;
  std::string comboLabel;
  std::vector<std::string> comboItems;
  int comboSelection = -1;
  bool comboEnabled = true;
  // Help topics of the extra controls (the combo's label shares the
  // combo's); 0 for none.
  int checkBoxHelpTopic = 0;
  int comboHelpTopic = 0;
  // The Help button (kOfnShowHelp).
  std::function<void()> onHelp;
  // Help on one extra control (F1 or its context menu), with its topic.
  std::function<void(int topic)> onControlHelp;
  // Called whenever the file the dialog names changes: the proposed one
  // as the dialog starts, a selection, a name typed (the full path; empty
  // when none). It may change the combo's items, selection and enabled
  // state, which the dialog then shows.
  std::function<void(FileDialogRequest& request, const std::string& path)> onFileChanged;
  // Called on OK with the values of the moment (name, check box, combo):
  // true ends the dialog with OK at once, even without a file name;
  // false lets the dialog check the name as it always does.
  std::function<bool(FileDialogRequest& request)> onAccept;
};

// The full path of a name the file dialog shows: as it stands when
// absolute, else in the dialog's folder; empty for no name.
std::string fileDialogPath(const FileDialogRequest& request, const std::string& name);

struct FolderRequest {
  std::string title;
  std::string initialDir;
  std::string path;  // the chosen folder on return
};

// A keyboard filter of modal loops (the message-filter hook): called
// with code 0 for a key in a dialog box; true swallows the key.
using MessageFilter = std::function<bool(int code, Dialog& target, int key, unsigned modifiers)>;
inline constexpr int kFilterDialogBox = 0;
int installMessageFilter(MessageFilter filter);  // handle, 1 and up
void removeMessageFilter(int handle);
bool callMessageFilters(int code, Dialog& target, int key, unsigned modifiers);

class DialogHost {
 public:
  virtual ~DialogHost() = default;
  // The dialog's result, or -1 when it cannot be shown.
  virtual int runModal(Dialog& dlg, QWidget* owner, intptr_t initParam) = 0;
  virtual bool showModeless(Dialog& dlg, QWidget* owner, intptr_t initParam) = 0;
  virtual void closeModeless(Dialog& dlg) = 0;
  virtual int runSheet(PropertySheet& sheet, QWidget* owner) = 0;
  // The system's own message box; the id of the button chosen.
  virtual int systemMessageBox(QWidget* owner, std::string_view text, std::string_view caption,
                               unsigned style) = 0;
  // True when the user confirmed; the request then holds the answer.
  virtual bool runFileDialog(FileDialogRequest& request, QWidget* owner) = 0;
  virtual bool runFolderDialog(FolderRequest& request, QWidget* owner) = 0;
  virtual void beep() = 0;
  // Opens a local page (help) in the user's viewer.
  virtual void openPage(const std::string& path) = 0;
  virtual QRect desktopRect() = 0;
  // The frame the window system puts around a dialog's window, as far as
  // it is known before the window shows (none without a window): a dialog
  // placed against the screen's edges counts it in.
  virtual QMargins dialogFrame(const Dialog& dlg) {
    (void)dlg;
    return {};
  }
};

DialogHost& dialogHost();
// Installs a host (a test's scripted one); null returns to the Qt back end.
void setDialogHost(DialogHost* host);

}  // namespace kes
