/*
** The popup under the Undo and Redo buttons' arrows: a list of the
** pending actions, newest first, over a caption strip that counts the
** chosen ones ("Undo 1 Action", "Redo 4 Actions"). Moving the mouse down
** the list chooses the newest n actions; a click or Enter closes the popup
** and then undoes (or redoes) those n in one go; Escape, a click on the
** caption or the list losing the focus close it and do nothing.
**
** The popup (UndoCaptionWnd) owns the list (UndoListWnd) and copies the
** texts when it opens. It deletes itself once closed and clears the
** owner's pointer to it at once, so at most one is open. Both paint
** through Qt's back buffer, which keeps hovering and scrolling from
** flickering.
*/
#pragma once

#include <QFont>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

class QScrollBar;

namespace kes {

class CKesView;
class UndoCaptionWnd;

class UndoListWnd : public QWidget {
 public:
  // Rows shown at once.
  static constexpr int kVisibleRows = 6;
  // Scroll codes as the keys and the scroll bar send them.
  enum ScrollCode { kLineUp = 0, kLineDown = 1, kPageUp = 2, kPageDown = 3, kThumbPosition = 4,
                    kThumbTrack = 5, kTop = 6, kBottom = 7 };

  explicit UndoListWnd(UndoCaptionWnd* owner);
  void SetTexts(const std::vector<std::string>& texts) { m_texts = texts; }
  // A child of the popup at rect; the newest action chosen and the focus
  // taken; a scroll bar with more than six texts. False (nothing made)
  // without texts.
  bool Create(const QRect& rect, const QFont& font, int itemHeight);
  int count() const { return int(m_texts.size()); }
  const std::vector<std::string>& texts() const { return m_texts; }
  int topIndex() const { return m_top; }
  // Texts 0 .. hover are chosen; -1 before the list is made.
  int hoverIndex() const { return m_hover; }
  int itemHeight() const { return m_itemHeight; }
  QScrollBar* scrollBar() const { return m_bar; }
  void Scroll(int code, int thumb = 0);
  // The mouse at a client y chooses the rows down to it.
  void HoverAt(int y);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  UndoCaptionWnd* m_owner;
  std::vector<std::string> m_texts;
  int m_top = 0;
  int m_hover = -1;
  int m_itemHeight = 0;
  QScrollBar* m_bar = nullptr;
};

class UndoCaptionWnd : public QWidget {
 public:
  UndoCaptionWnd();
  ~UndoCaptionWnd() override;
  void SetTexts(const std::vector<std::string>& texts);
  // The frame's pointer to the popup, cleared when the popup closes.
  void SetOwnerSlot(UndoCaptionWnd** slot) { m_slot = slot; }
  // The layout view whose actions the popup carries out.
  void SetView(CKesView* view) { m_view = view; }
  // Sizes the popup by its texts, places its top-left at anchor (screen
  // points) or, when it would reach the work area's right edge, its right
  // edge at right's x, and shows it with the list. False when the list
  // could not be made: the caller closes the popup.
  bool Create(QPoint anchor, QPoint right, QWidget* parent, uint32_t command, bool undo);
  // Closes the popup without any action; it deletes itself.
  void Close();
  // Closes the popup, then runs hover + 1 undos (or redos).
  void CarryOut();
  // "Undo 3 Actions"; empty while nothing is chosen.
  std::string CaptionText() const;
  UndoListWnd& list() { return m_list; }
  uint32_t command() const { return m_command; }
  bool undo() const { return m_undo; }
  QSize listSize() const { return {m_listWidth, m_listHeight}; }
  int captionHeight() const { return m_captionHeight; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void ClearSlot();

  bool m_undo = true;
  uint32_t m_command = 0;
  std::vector<std::string> m_texts;
  int m_listWidth = 0, m_listHeight = 0, m_captionWidth = 0, m_captionHeight = 0;
  QFont m_font;
  UndoListWnd m_list;
  UndoCaptionWnd** m_slot = nullptr;
  CKesView* m_view = nullptr;
  bool m_closing = false;
};

}  // namespace kes
