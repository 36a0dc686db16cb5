/*
** The scripted back end of the tests. It shows nothing: a dialog is
** started (fresh controls, its init handler), painted once and then handed
** to the script the test registered for its template; the script reads
** and sets controls by id and acts as the user through the dialog's user*
** calls, which run the same handlers a real click runs. Message boxes, the
** program's own and the system's, are answered from a queue and recorded
** with their type, caption and text; file and folder dialogs take their
** answers from queues too: a file answered is the dialog's selection
** (its file-changed callback runs for the proposed file, then for the
** answer), then OK is pressed (the accept check, and a name is needed
** unless the check ended the dialog). Whatever a script leaves undone (a dialog left
** open, a box or dialog nobody scripted) is noted in problems() and the
** dialog is cancelled, so that a test can tell.
**
** Constructing the host installs it; destroying it returns to Qt.
*/
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/host.h"

namespace kes {

class ScriptedDialogHost : public DialogHost {
 public:
  ScriptedDialogHost();
  ~ScriptedDialogHost() override;

  using DialogScript = std::function<void(Dialog&)>;
  using SheetScript = std::function<void(PropertySheet&)>;
  // Scripts by template name ("#123" for a numbered template) or by the
  // sheet's script name; a script stays until replaced.
  void onDialog(const std::string& name, DialogScript script);
  void onSheet(const std::string& name, SheetScript script);

  // Message boxes: the next answers, a button id or Escape. With none
  // queued a box takes its default button (Enter), or, once nobody is
  // there to answer (a window without a screen), the answer that does
  // nothing, as a program that is ending gives it.
  void answer(int id);
  void answerEscape();
  void refuseUnanswered() { m_refuseUnanswered = true; }
  struct ShownMessage {
    int type = -1;        // the program's box type; -1 for the system's box
    unsigned style = 0;   // the system's box style
    std::string caption;
    std::string text;
    int result = 0;
  };
  const std::vector<ShownMessage>& messages() const { return m_messages; }
  void clearMessages() { m_messages.clear(); }

  // File and folder dialogs: the next answers. With none queued the user
  // cancels.
  void answerFile(const std::string& path, int filterIndex = 0, bool checkBox = false,
                  int comboSelection = -1);
  void cancelFile();
  void answerFolder(const std::string& path);
  void cancelFolder();
  // The file dialogs as the program asked for them, and as each ended
  // (the answer, and the extra controls as the dialog's callbacks left
  // them).
  const std::vector<FileDialogRequest>& fileRequests() const { return m_fileRequests; }
  const std::vector<FileDialogRequest>& fileResults() const { return m_fileResults; }
  const std::vector<FolderRequest>& folderRequests() const { return m_folderRequests; }

  struct ShownDialog {
    std::string name;
    std::string caption;
    int result = 0;
    // Nobody answered it: it was left open, and cancelled.
    bool leftOpen = false;
  };
  const std::vector<ShownDialog>& dialogs() const { return m_dialogs; }
  const std::vector<std::string>& problems() const { return m_problems; }
  const std::vector<std::string>& openedPages() const { return m_pages; }
  int beeps() const { return m_beeps; }
  // Modeless dialogs now open, by template name.
  Dialog* modeless(const std::string& name) const;
  void setDesktop(const QRect& r) { m_desktop = r; }

  // DialogHost
  int runModal(Dialog& dlg, QWidget* owner, intptr_t initParam) override;
  bool showModeless(Dialog& dlg, QWidget* owner, intptr_t initParam) override;
  void closeModeless(Dialog& dlg) override;
  int runSheet(PropertySheet& sheet, QWidget* owner) override;
  int systemMessageBox(QWidget* owner, std::string_view text, std::string_view caption,
                       unsigned style) override;
  bool runFileDialog(FileDialogRequest& request, QWidget* owner) override;
  bool runFolderDialog(FolderRequest& request, QWidget* owner) override;
  void beep() override { ++m_beeps; }
  void openPage(const std::string& path) override { m_pages.push_back(path); }
  QRect desktopRect() override { return m_desktop; }

 private:
  static constexpr int kEscape = -1000;
  struct FileAnswer {
    bool ok = false;
    std::string path;
    int filterIndex = 0;
    bool checkBox = false;
    int comboSelection = -1;
  };
  std::string nameOf(const Dialog& dlg) const;
  void answerBox(Dialog& dlg);
  // Cancels a dialog nobody ended: true when it had to.
  bool closeUnfinished(Dialog& dlg, const std::string& name);

  std::map<std::string, DialogScript> m_scripts;
  std::map<std::string, SheetScript> m_sheetScripts;
  std::deque<int> m_answers;
  std::deque<FileAnswer> m_fileAnswers;
  std::deque<FileAnswer> m_folderAnswers;
  std::vector<ShownMessage> m_messages;
  std::vector<FileDialogRequest> m_fileRequests;
  std::vector<FileDialogRequest> m_fileResults;
  std::vector<FolderRequest> m_folderRequests;
  std::vector<ShownDialog> m_dialogs;
  std::vector<std::string> m_problems;
  std::vector<std::string> m_pages;
  std::vector<Dialog*> m_modeless;
  int m_beeps = 0;
  bool m_refuseUnanswered = false;
  QRect m_desktop{0, 0, 1024, 768};
};

}  // namespace kes
