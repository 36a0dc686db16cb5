/*
** The one-line editor the layout view places over a text being typed
** (control 10026). Blanks typed show as the report's fill character,
** the character they are stored as. Enter and Tab end the edit keeping
** the text (1001), Esc drops it (1002), Up and Down keep it and move the
** layout cursor on; Shift+F3 types the clipboard's text. The editor
** grows with its text up to the view's right edge, then scrolls it.
**
** The view creates and destroys it (CKesView::CreateTextEditor,
** DestroyTextEditor); at most one exists per view.
*/
#pragma once

#include <QLineEdit>

namespace kes {

class CKesView;

class CEditText : public QLineEdit {
 public:
  static constexpr int kControlId = 10026;
  static constexpr int kEndKeep = 1001, kEndDrop = 1002;
  CEditText(CKesView* view, char fill);
  char fillChar() const { return m_fill; }
  // The view's commands 1001 and 1002 reflected to the editor: the edit
  // ends, keeping or dropping the text.
  bool OnChildNotify(int command);
  // Fits the editor's width to its text and two "M"s, never past the
  // view's client area; a narrower editor repaints what it uncovered.
  void FitToText();
  // The characters the editor holds at most (a letter of any script is
  // one); an edit that would pass them is refused.
  void SetCharacterLimit(int limit);
  // Types one character (its code point) as a key would; false when the
  // text would grow past the limit, after a beep and the status line's
  // word of the limit.
  bool TypeCharacter(char32_t u);

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  CKesView* m_view;
  char m_fill;
  int m_limit = 0;
};

}  // namespace kes
