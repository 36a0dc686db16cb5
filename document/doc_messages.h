/*
** The message-box family: every message the program shows goes through
** these members of the document.
**
** At the centre is the program's own box (ShowMessageDialog): a modal
** dialog on one of eight templates chosen by a type 0-8, with a stock icon,
** the buttons the template has, help topic 1062 on F1 and Help, laid out
** around its text by LayoutMessageDialog. The helpers around it pick the
** owner, load or format the text, restore the cursor and beep; two use the
** system's own message box. Formatting takes typed arguments (see
** resources/message_format.h), so even a text without arguments has each "%%"
** turned into "%"; the helpers that do not format show the text as given.
**
** Only one box is up at a time: its caption, icon and focus control are
** kept here while it runs.
*/
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "document/doc_dialogs.h"
#include "resources/message_format.h"

namespace kes {

// The box types.
enum : int {
  kMsgWarning = 0,
  kMsgYesNo = 1,        // Yes the default
  kMsgYesNoNo = 2,      // No the default
  kMsgYesNoCancel = 3,
  kMsgInfo = 4,
  kMsgError = 5,
  kMsgOkCancel = 6,     // Cancel the default
  kMsgIgnore = 7,       // OK and Ignore
  kMsgYesNoHelp = 8,
};

// The message for a selection that did not compile (the criteria
// compiler's code): 742 out of memory, 741 too complex, else 627.
uint32_t selectionCompileMessageId(int code);

class KesDocMessages : public virtual KesDocDialogs {
 public:
  // The program's own box: 1 OK, 2 Cancel, Ignore or Escape, 6 Yes, 7 No;
  // a box that cannot be shown, or ends with 0, gives 2.
  int ShowMessageDialog(QWidget* owner, std::string_view text, std::string_view caption, int type);

  int ShowMessageText(std::string_view text, QWidget* owner = nullptr);
  int ShowMessageId(uint32_t id, QWidget* owner = nullptr);
  int ShowMessageFormat(std::string_view format, FormatArg a);
  int ShowMessageFormat2(std::string_view format, FormatArg a, FormatArg b);
  int ShowMessageFormat4(std::string_view format, FormatArg a, FormatArg b, FormatArg c,
                         FormatArg d);
  int ShowMessageFormatInt(std::string_view format, int value);
  // The system's box with the program title as caption; always 0.
  int MessageBoxId(uint32_t id, QWidget* owner, unsigned style);
  int ShowErrorToFrame(std::string_view text);
  int ShowErrorOwned(QWidget* owner, std::string_view text);
  int ShowErrorOwnedFormat(QWidget* owner, std::string_view format, FormatArg a);
  int ShowError(std::string_view text);
  int ShowErrorFormat(std::string_view format, FormatArg a);
  int ShowErrorFormat2(std::string_view format, FormatArg a, FormatArg b);
  int ShowWarning(std::string_view text);
  int ShowWarningFormat(std::string_view format, FormatArg a);
  int ShowWarningFormat2(std::string_view format, FormatArg a, FormatArg b);
  int ShowWarningFormat3(std::string_view format, FormatArg a, FormatArg b, FormatArg c);
  int ShowWarningOwned(QWidget* owner, std::string_view text);
  int ShowFatalError(int code);
  int ShowFatalErrorCodes(int code1, int code2);

  // Lays the box out around its text (called by the box's procedure).
  void LayoutMessageDialog(Dialog& dlg, std::string_view text);

  // The box on screen (while ShowMessageDialog runs).
  const std::string& MessageCaption() const { return m_boxCaption; }
  int MessageIcon() const { return m_boxIcon; }
  int MessageFocus() const { return m_boxFocus; }
  int MessageBoxType() const { return m_boxType; }

 private:
  // Shows a formatted error or warning box over the frame (0 without one).
  int showOverFrame(int type, const std::string& text);
  int showOwned(QWidget* owner, int type, const std::string& text);

  std::string m_boxCaption;
  int m_boxIcon = 0;
  int m_boxFocus = kIdOk;
  int m_boxType = -1;
};

}  // namespace kes
