/*
 * Searches a working copy of another dialog's edit control and writes replacements through to that
 * control. The controls are read into members by exchange() before a search or replacement, so the
 * code below works from the members. The current match is the trio m_found, m_position and
 * m_matched, with positions counted in bytes of m_working. Find Next sets the trio, Replace checks
 * it again, uses it and then searches on, and Replace All repeats Replace until that search fails.
 * Characters may take several bytes (letters kept as escapes), so steps and limits go by
 * character.
 */
#include "dialogs/calc/replace_dialog.h"

#include <algorithm>

#include "document/kes_doc.h"
#include "resources/message_format.h"
#include "platform/char_case.h"
#include "platform/codepage.h"
#include "platform/ui/help.h"
#include "platform/ui/host.h"
#include "platform/ui/qt_host.h"

namespace kes {

namespace {

using R = ReplaceDialog;

constexpr ControlDecl kControls[] = {
    {-1, ControlKind::Static, "Find what:", 0, 0, 0, QRect(10, 14, 90, 18)},
    {R::kIdFind, ControlKind::ComboDropDown, "", 0, 0, 0, QRect(104, 10, 220, 24)},
    {-1, ControlKind::Static, "Replace with:", 0, 0, 0, QRect(10, 46, 90, 18)},
    {R::kIdReplaceWith, ControlKind::ComboDropDown, "", 0, 0, 0, QRect(104, 42, 220, 24)},
    {R::kIdMatchCase, ControlKind::CheckBox, "Match Case", 0, 0, 0, QRect(10, 82, 200, 20)},
    {R::kIdWholeWord, ControlKind::CheckBox, "Find whole word only", 0, 0, 0, QRect(10, 106, 200, 20)},
    {R::kIdFindNext, ControlKind::PushButton, "Find Next", 0, 0, 0, QRect(336, 10, 100, 26)},
    {R::kIdReplace, ControlKind::PushButton, "Replace", 0, 0, 0, QRect(336, 42, 100, 26)},
    {R::kIdReplaceAll, ControlKind::PushButton, "Replace All", 0, 0, 0, QRect(336, 74, 100, 26)},
    {kIdOk, ControlKind::DefPushButton, "Close", 0, 0, 0, QRect(336, 106, 100, 26)},
    {kIdCancel, ControlKind::PushButton, "Cancel", 0, 0, 0, QRect(336, 138, 100, 26)},
};
const DialogTemplate kTemplate{"", 10102, "Replace", kControls, QSize(448, 176)};
// Must stay below kTemplate: objects in one file are built from top to bottom, and the
// registration takes the finished template.
const DialogTemplateRegistration kRegistration(kTemplate);

constexpr uint32_t kHelpTopic = 1163;
constexpr int kBoxType = 4;
constexpr char kNotFound[] = "Kestrin has finished searching. The item was not found.";
constexpr char kFinished[] = "Kestrin has finished searching,";
constexpr char kReplacements[] = "Kestrin has finished its search and made %d replacement%s";

// A text searched for or used joins its history, and its list unless the
// list shows it already (the selection the dialog opened with).
void remember(std::vector<std::string>& history, Dialog& dlg, int id, const std::string& text) {
  // The comparison is exact, so "Rate" and "rate" are remembered as two texts. An empty text is
  // not remembered.
  if (text.empty() || std::find(history.begin(), history.end(), text) != history.end()) return;
  history.push_back(text);
  for (int i = 0; i < dlg.count(id); ++i)
    if (dlg.itemText(id, i) == text) return;
  dlg.addString(id, text);
}

}  // namespace

ReplaceDialog::ReplaceDialog(CKesDoc& doc, Dialog& target, int targetControl)
    : Dialog(kTemplate), m_doc(doc), m_target(target), m_targetControl(targetControl) {}

// `at` must be the start of a character inside the text. The decoder moves `at` past the
// character, so the start is kept in `from`; a step of more than one byte means an escape, which
// is judged by its code point.
bool ReplaceDialog::IsWordCharacter(std::string_view text, size_t at) {
  const size_t from = at;
  const char32_t u = decodeCp1252Char(text, at);
  if (at - from > 1) return isLetterCodePoint(u);
  const char c = text[from];
  return isDigit(c) || isLowerLetter(uint8_t(c)) || isUpperLetter(uint8_t(c)) || c == '_';
}

void ReplaceDialog::exchange() {
  m_findIndex = curSel(kIdFind);
  m_find = text(kIdFind);
  m_replaceIndex = curSel(kIdReplaceWith);
  m_replace = text(kIdReplaceWith);
  m_matchCase = isChecked(kIdMatchCase) == 1;
  m_wholeWord = isChecked(kIdWholeWord) == 1;
}

bool ReplaceDialog::onInitDialog(intptr_t) {
  std::string initial = m_target.text(m_targetControl);
  // Cut by characters, not bytes: 511 characters with escapes among them take more than 511 bytes.
  initial.resize(cp1252BytesOfChars(initial, size_t(kTextLimit)));
  auto [start, end] = m_target.sel(m_targetControl);
  m_working = m_initial = initial;
  m_position = 0;
  m_found = false;
  checkButton(kIdMatchCase, 0);
  checkButton(kIdWholeWord, 0);
  for (const std::string& s : m_doc.m_findHistory) addString(kIdFind, s);
  for (const std::string& s : m_doc.m_replaceHistory) addString(kIdReplaceWith, s);
  // A selection in the target becomes the find text and counts as a match already found, so
  // Replace can act on it at once while Find Next looks beyond it. Without one, the first search
  // starts at byte 0.
  if (end > start && start >= 0 && size_t(start) < m_working.size()) {
    const std::string selected = m_working.substr(size_t(start), size_t(end - start));
    int index = findStringExact(kIdFind, -1, selected);
    // The list's own search may answer an entry that is not identical, so the text is compared
    // again and added when it differs.
    if (index < 0 || itemText(kIdFind, index) != selected) index = addString(kIdFind, selected);
    setCurSel(kIdFind, index);
    setText(kIdFind, selected);
    m_position = start;
    m_matched = selected.size();
    m_found = true;
  }
  m_findCount = 0;
  // Runs after the lists and the find text are filled, so that the members start out equal to what
  // is shown.
  exchange();
  UpdateButtons();
  return true;
}

void ReplaceDialog::UpdateButtons() {
  const bool on = curSel(kIdFind) >= 0 || !text(kIdFind).empty();
  enable(kIdReplace, on);
  enable(kIdReplaceAll, on);
  enable(kIdFindNext, on);
}

// Takes the texts from the members, so exchange() must have run before.
void ReplaceDialog::RememberSearchTexts() {
  remember(m_doc.m_findHistory, *this, kIdFind, m_find);
  remember(m_doc.m_replaceHistory, *this, kIdReplaceWith, m_replace);
}

void ReplaceDialog::ShowResult(const std::string& text) {
  m_doc.messages().ShowMessageDialog(dialogWindow(*this), text, "Replace", kBoxType);
}

void ReplaceDialog::OnFindNext() {
  exchange();
  RememberSearchTexts();
  if (m_find.empty()) return;
  // From the character after the match found, a character at a time.
  size_t at = std::min(size_t(m_position), m_working.size());
  // Steps one character past the current match, not past its whole length, so overlapping matches
  // are found: "aa" in "aaa" stands at 0 and then at 1.
  if (m_found) at += cp1252CharBytes(m_working, at);
  size_t matched = 0;
  for (; at < m_working.size(); at += cp1252CharBytes(m_working, at))
    if ((matched = MatchAt(at)) != 0) break;
  m_found = matched != 0;
  if (m_found) {
    ++m_findCount;
    m_position = int(at);
    m_matched = matched;
    m_target.setSel(m_targetControl, int(at), int(at + matched));
  } else {
    // Back to the start, so the next Find Next searches the text from its beginning again.
    m_position = 0;
    m_target.setSel(m_targetControl, 0, 0);
    // m_findCount counts the matches since the find text last changed: with none the item was not
    // found, otherwise the search has merely run out.
    ShowResult(m_findCount == 0 ? kNotFound : kFinished);
  }
  UpdateButtons();
}

size_t ReplaceDialog::MatchAt(size_t at) const {
  if (m_find.empty() || at >= m_working.size()) return 0;
  const std::string_view rest = std::string_view(m_working).substr(at);
  // With Match Case the byte lengths must agree. Without it, as many characters are taken as the
  // find text has, whatever their bytes.
  const size_t n = m_matchCase ? m_find.size() : cp1252BytesOfChars(rest, cp1252CharCount(m_find));
  if (rest.size() < n) return 0;
  const std::string_view here = rest.substr(0, n);
  if (m_matchCase ? here != m_find : !equalNoCase1252(here, m_find)) return 0;
  if (!m_wholeWord) return n;
  const size_t after = at + n;
  // The byte before the match may be the last one of an escape, so the start of that character is
  // looked up first. The ends of the text count as word boundaries. Example: "cat" in
  // "concatenate" matches at 3, but the "n" at 2 is a word character, so the answer is 0.
  const bool wordBefore = at > 0 && IsWordCharacter(m_working, cp1252CharStart(m_working, at - 1));
  const bool wordAfter = after < m_working.size() && IsWordCharacter(m_working, after);
  return wordBefore || wordAfter ? 0 : n;
}

bool ReplaceDialog::OnReplace() {
  exchange();
  // The match found before counts only while the find text, as it now
  // reads and compares, still stands there.
  if (m_found && MatchAt(size_t(m_position)) != m_matched) m_found = false;
  // Without a valid match Replace searches first and then replaces what it found in the same call.
  if (!m_found) {
    OnFindNext();
    if (!m_found) return false;
  }
  // The control holds at most the limit of characters: a replacement that
  // would pass it is not made.
  const std::string_view matched = std::string_view(m_working).substr(size_t(m_position), m_matched);
  // Example: 510 characters, a match of 3 and a replacement of 5 give 512, which is refused; a
  // replacement of 4 gives 511 and is made.
  if (cp1252CharCount(m_working) - cp1252CharCount(matched) + cp1252CharCount(m_replace) > size_t(kTextLimit)) {
    dialogHost().beep();
    // Also ends the loop of Replace All. The position stays, so the next search tries this same
    // place again.
    m_found = false;
    return false;
  }
  m_working.replace(size_t(m_position), m_matched, m_replace);
  // Moves behind the new text so that it is not searched itself; otherwise replacing "a" with "aa"
  // would never end.
  m_position += int(m_replace.size());
  // The control needs the new text before the next search, which selects by offsets into it.
  m_target.setText(m_targetControl, m_working);
  // Makes the search start exactly at m_position instead of one character on, so a match directly
  // behind the replacement is not missed.
  m_found = false;
  OnFindNext();
  return true;
}

void ReplaceDialog::OnReplaceAll() {
  exchange();
  // When there is nothing to replace, the message of the search is the sole one shown.
  if (!m_found) {
    OnFindNext();
    if (!m_found) return;
  }
  int count = 0;
  while (m_found && OnReplace()) ++count;
  // A count of 1 reads "1 replacement", 0 or 2 read "replacements".
  ShowResult(formatMessageText(kReplacements, {count, count == 1 ? "" : "s"}));
}

void ReplaceDialog::onCommand(int id, Notify code) {
  if (id == kIdFind && (code == Notify::EditChange || code == Notify::SelChange || code == Notify::Change)) {
    // A new find text starts a new count, which decides the message when the search ends. m_found
    // may stay set, since OnReplace compares the match again.
    m_findCount = 0;
    exchange();
    UpdateButtons();
    return;
  }
  if (id == kIdReplaceWith && (code == Notify::SelChange || code == Notify::EditChange)) {
    exchange();
    UpdateButtons();
    return;
  }
  if (code != Notify::Clicked) return;
  switch (id) {
    case kIdFindNext: OnFindNext(); return;
    case kIdReplace: OnReplace(); return;
    case kIdReplaceAll: OnReplaceAll(); return;
    // F1 comes as the Help button's command (the dialog has no button).
    case kIdDialogHelp: onHelpInfo(0); return;
    default: Dialog::onCommand(id, code);
  }
}

bool ReplaceDialog::onHelpInfo(int) {
  showHelpTopic(m_doc.dialogs().HelpFile(), kHelpTopic);
  return true;
}

// The replacements are in the target already, so closing has nothing left to write.
void ReplaceDialog::onOK() { endDialog(1); }

void ReplaceDialog::onCancel() {
  m_target.setText(m_targetControl, m_initial);
  endDialog(0);
}

int RunFindReplaceDialog(CKesDoc& doc, Dialog& target, int targetControl) {
  ReplaceDialog dlg(doc, target, targetControl);
  return dlg.doModal(dialogWindow(target)) == 1 ? 1 : 0;
}

}  // namespace kes
