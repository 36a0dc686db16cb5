/*
** The Replace dialog (template 10102): find and replace in an edit
** control of another dialog (the expression editor's expression box).
** It works on a copy of the control's text, writes each replacement back
** at once, and on Cancel puts the text the control had at the start back.
** The texts searched for and used as replacements are remembered by the
** document for as long as it lives.
*/
#pragma once

#include <string>
#include <string_view>

#include "platform/ui/dialog.h"

namespace kes {

class CKesDoc;

class ReplaceDialog : public Dialog {
 public:
  static constexpr int kIdFind = 1186;
  static constexpr int kIdReplaceWith = 1187;
  static constexpr int kIdMatchCase = 1184;
  static constexpr int kIdWholeWord = 1185;
  static constexpr int kIdReplace = 1240;
  static constexpr int kIdReplaceAll = 3;
  static constexpr int kIdFindNext = 5;
  static constexpr int kTextLimit = 511;

  ReplaceDialog(CKesDoc& doc, Dialog& target, int targetControl);

  bool onInitDialog(intptr_t param) override;
  void onCommand(int id, Notify code) override;
  bool onHelpInfo(int focusId) override;
  void onOK() override;
  void onCancel() override;

  void UpdateButtons();
  // Whether the character at text[at] is a letter, a digit or "_" (a
  // letter kept as an escape too).
  static bool IsWordCharacter(std::string_view text, size_t at);
  const std::string& workingText() const { return m_working; }

 private:
  void exchange();
  void OnFindNext();
  bool OnReplace();  // false when no replacement was made
  // The bytes of the working text from `at` on that the find text stands
  // in, as the options now compare (a whole word when that option is on):
  // as many characters as it has, which without Match Case may be other
  // bytes (a kept letter and its case, the Kelvin sign and k); 0 when it
  // does not stand there.
  size_t MatchAt(size_t at) const;
  void OnReplaceAll();
  void RememberSearchTexts();
  void ShowResult(const std::string& text);

  CKesDoc& m_doc;
  Dialog& m_target;
  int m_targetControl;
  int m_findIndex = -1;
  std::string m_find;
  int m_replaceIndex = -1;
  std::string m_replace;
  bool m_matchCase = false;
  bool m_wholeWord = false;
  std::string m_working;
  std::string m_initial;
  int m_position = 0;
  size_t m_matched = 0;  // the bytes of the match found
  bool m_found = false;
  int m_findCount = 0;
};

// Runs the dialog over control id of target: 1 after Close, 0 after Cancel.
int RunFindReplaceDialog(CKesDoc& doc, Dialog& target, int targetControl);

}  // namespace kes
