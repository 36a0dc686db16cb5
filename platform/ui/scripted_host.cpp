/*
 * Runs dialogs, property sheets, message boxes and file or folder pickers to their end without a
 * window, with test callbacks or queued answers in the user's place. A modal dialog or sheet is
 * started, handed to the script found under its name, forced to end if still open, recorded, and
 * then finished. Answers are used up in the order they were queued, and both kinds of message box
 * draw on the same queue. Scripts and answers must therefore be in place before the program opens
 * the dialog that needs them.
 */
#include "platform/ui/scripted_host.h"

#include <Qt>
#include <algorithm>

#include "platform/ui/dialog.h"
#include "platform/ui/property_sheet.h"

namespace kes {

ScriptedDialogHost::ScriptedDialogHost() { setDialogHost(this); }

ScriptedDialogHost::~ScriptedDialogHost() {
  // The list holds plain pointers, so a dialog still open here must outlive the host.
  for (Dialog* d : m_modeless) {
    d->finish();
    d->attachView(nullptr);
  }
  setDialogHost(nullptr);
}

void ScriptedDialogHost::onDialog(const std::string& name, DialogScript script) {
  m_scripts[name] = std::move(script);
}

void ScriptedDialogHost::onSheet(const std::string& name, SheetScript script) {
  m_sheetScripts[name] = std::move(script);
}

void ScriptedDialogHost::answer(int id) { m_answers.push_back(id); }
void ScriptedDialogHost::answerEscape() { m_answers.push_back(kEscape); }

void ScriptedDialogHost::answerFile(const std::string& path, int filterIndex, bool checkBox,
                                    int comboSelection) {
  m_fileAnswers.push_back({true, path, filterIndex, checkBox, comboSelection});
}
// An empty answer has ok false, which is how a cancel keeps its place in the queue.
void ScriptedDialogHost::cancelFile() { m_fileAnswers.push_back({}); }
void ScriptedDialogHost::answerFolder(const std::string& path) {
  m_folderAnswers.push_back({true, path, 0, false, -1});
}
void ScriptedDialogHost::cancelFolder() { m_folderAnswers.push_back({}); }

// With two open dialogs of the same name, the one shown first is returned.
Dialog* ScriptedDialogHost::modeless(const std::string& name) const {
  for (Dialog* d : m_modeless)
    if (nameOf(*d) == name) return d;
  return nullptr;
}

std::string ScriptedDialogHost::nameOf(const Dialog& dlg) const {
  const DialogTemplate& t = dlg.dialogTemplate();
  return t.name.empty() ? "#" + std::to_string(t.number) : std::string(t.name);
}

void ScriptedDialogHost::answerBox(Dialog& dlg) {
  if (m_answers.empty() && m_refuseUnanswered) {
    dlg.endDialog(kIdCancel);
    return;
  }
  // Zero stands for no queued answer and leads to Enter below; a queued 0 does the same.
  int a = 0;
  if (!m_answers.empty()) {
    a = m_answers.front();
    m_answers.pop_front();
  }
  if (a == kEscape) {
    dlg.userKey(Qt::Key_Escape, 0);
  } else if (a == 0) {
    dlg.userKey(Qt::Key_Return, 0);
  } else if (!dlg.userClick(a)) {
    // The wrong answer is used up and the box stays open, so closeUnfinished then cancels it and
    // notes a second problem.
    m_problems.push_back("message box has no usable button " + std::to_string(a));
  }
}

bool ScriptedDialogHost::closeUnfinished(Dialog& dlg, const std::string& name) {
  if (dlg.isEnded()) return false;
  m_problems.push_back("dialog " + name + " was left open");
  // Closing as the user would comes first so that the dialog's own handlers run; endDialog follows
  // only if they left it open.
  dlg.userClose();
  if (!dlg.isEnded()) dlg.endDialog(kIdCancel);
  return true;
}

int ScriptedDialogHost::runModal(Dialog& dlg, QWidget* owner, intptr_t initParam) {
  std::string name = nameOf(dlg);
  dlg.start(owner, initParam, false);
  // The start may already have ended the dialog; it is then neither painted nor scripted, but its
  // result is still recorded.
  if (!dlg.isEnded()) dlg.paint();
  if (!dlg.isEnded()) {
    auto it = m_scripts.find(name);
    if (it != m_scripts.end()) {
      DialogScript script = it->second;  // the script may register others
      script(dlg);
    } else if (dlg.messageBoxType() >= 0) {
      answerBox(dlg);
    } else {
      m_problems.push_back("no script for dialog " + name);
    }
  }
  const bool leftOpen = closeUnfinished(dlg, name);
  int result = dlg.result();
  if (dlg.messageBoxType() >= 0)
    m_messages.push_back({dlg.messageBoxType(), 0, dlg.caption(), dlg.messageBoxText(), result});
  // Entries are added when a dialog ends, so one opened modally from within a script is listed
  // before the outer one.
  m_dialogs.push_back({name, dlg.caption(), result, leftOpen});
  dlg.finish();
  return result;
}

bool ScriptedDialogHost::showModeless(Dialog& dlg, QWidget* owner, intptr_t initParam) {
  dlg.start(owner, initParam, true);
  if (dlg.isEnded()) {
    dlg.finish();
    return false;
  }
  dlg.paint();
  m_modeless.push_back(&dlg);
  // The entry is made at opening and keeps result 0; closing the dialog does not update it.
  m_dialogs.push_back({nameOf(dlg), dlg.caption(), 0});
  return true;
}

void ScriptedDialogHost::closeModeless(Dialog& dlg) {
  auto it = std::find(m_modeless.begin(), m_modeless.end(), &dlg);
  if (it == m_modeless.end()) return;
  // Taken off the list before finish, so a repeated close finds nothing and returns.
  m_modeless.erase(it);
  dlg.finish();
}

int ScriptedDialogHost::runSheet(PropertySheet& sheet, QWidget* owner) {
  std::string name = sheet.scriptName();
  // A sheet that does not start gives -1 and leaves no entry in the records.
  if (!sheet.start(owner)) return -1;
  auto it = m_sheetScripts.find(name);
  if (it != m_sheetScripts.end()) {
    // A copy, since registering the same name during the run would replace the function being
    // executed.
    SheetScript script = it->second;
    script(sheet);
  } else {
    m_problems.push_back("no script for sheet " + name);
  }
  if (!sheet.isEnded()) {
    m_problems.push_back("sheet " + name + " was left open");
    if (!sheet.userCancel()) sheet.endSheet(kIdCancel);
  }
  int result = sheet.result();
  m_dialogs.push_back({name, sheet.caption(), result});
  sheet.finish();
  return result;
}

int ScriptedDialogHost::systemMessageBox(QWidget*, std::string_view text, std::string_view caption,
                                         unsigned style) {
  std::vector<int> buttons = messageBoxButtons(style);
  // This result stands unless a usable answer replaces it: a queued id the box lacks is used up
  // and noted, and the box still returns this value.
  int result = m_refuseUnanswered ? messageBoxRefusal(style) : messageBoxDefault(style);
  if (!m_answers.empty()) {
    int a = m_answers.front();
    m_answers.pop_front();
    if (a == kEscape) {
      // Escape answers Cancel, or OK in a box with OK alone; else nothing.
      if (std::count(buttons.begin(), buttons.end(), kIdCancel)) result = kIdCancel;
      else if (buttons.size() == 1 && buttons[0] == kIdOk) result = kIdOk;
      else m_problems.push_back("Escape does nothing in this message box");
    } else if (std::count(buttons.begin(), buttons.end(), a)) {
      result = a;
    } else {
      m_problems.push_back("message box has no button " + std::to_string(a));
    }
  }
  m_messages.push_back({-1, style, std::string(caption), std::string(text), result});
  return result;
}

bool ScriptedDialogHost::runFileDialog(FileDialogRequest& request, QWidget*) {
  // Copied before any callback runs, so later changes to the request show only in the results.
  m_fileRequests.push_back(request);
  const std::string proposed = fileDialogPath(request, request.fileName);
  if (request.onFileChanged) request.onFileChanged(request, proposed);
  // Every return below goes through here, so cancelled dialogs are recorded too.
  auto end = [&](bool ok) {
    m_fileResults.push_back(request);
    return ok;
  };
  if (m_fileAnswers.empty()) return end(false);
  FileAnswer a = m_fileAnswers.front();
  m_fileAnswers.pop_front();
  if (!a.ok) return end(false);
  request.fileName = a.path;
  const std::string chosen = fileDialogPath(request, a.path);
  // Skipped when the answer resolves to the path already proposed, as the selection has not
  // changed.
  if (request.onFileChanged && chosen != proposed) request.onFileChanged(request, chosen);
  if (a.filterIndex > 0) request.filterIndex = a.filterIndex;
  request.checkBoxChecked = a.checkBox;
  if (a.comboSelection >= 0) {
    // With three entries, 0 to 2 can be chosen; 3 is noted as a problem, the selection stays, and
    // the dialog still goes on to OK.
    if (request.comboEnabled && size_t(a.comboSelection) < request.comboItems.size())
      request.comboSelection = a.comboSelection;
    else
      m_problems.push_back("file dialog: combo entry " + std::to_string(a.comboSelection) + " cannot be chosen");
  }
  // True ends the dialog at once, even without a name. False does not refuse the file: it only
  // leaves the decision to the name check, which sees any name the callback has set.
  if (request.onAccept && request.onAccept(request)) return end(true);
  if (request.fileName.empty()) {
    m_problems.push_back("file dialog: OK without a file name");
    return end(false);
  }
  return end(true);
}

bool ScriptedDialogHost::runFolderDialog(FolderRequest& request, QWidget*) {
  m_folderRequests.push_back(request);
  if (m_folderAnswers.empty()) return false;
  FileAnswer a = m_folderAnswers.front();
  m_folderAnswers.pop_front();
  if (!a.ok) return false;
  request.path = a.path;
  return true;
}

}  // namespace kes
