/*
** CDDListBox: a field list whose items can be dragged onto another such
** list. It takes over the mouse of its list control on the Qt back end:
** a press selects (an item already selected is selected again on release,
** so that it can be dragged), a move of more than 3 pixels hands over to
** a drag, which the list's page starts (BeginFieldDrag) when it is told.
** The drag asks the list under the pointer whether it takes the drop and
** gives it the drop; both are answered by the list's page. The messages
** are event types registered by name; the drag's key is one too. Nothing
** goes through the clipboard.
**
** In a scripted run the list has no widget and only SelectItem is used.
*/
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

namespace kes {

class Dialog;

// What a page answers for its drag-and-drop lists.
class DDListOwner {
 public:
  virtual ~DDListOwner() = default;
  // A list of the page wants to start a drag.
  virtual void OnBeginDragDrop(int listId) = 0;
  // Nonzero when a drag of that key may be dropped on the page's lists.
  virtual int OnQueryDrop(int key) = 0;
  virtual void OnDoDrop(int key) = 0;
};

// The names of the messages and of the drag's key.
inline constexpr const char* kDragBeginName = "DDCBEGINDRAGDROP";
inline constexpr const char* kDragQueryName = "DDCQUERYDROP";
inline constexpr const char* kDragDropName = "DDCDODROP";
inline constexpr const char* kFieldDragKeyName = "KesChartFieldString";

class CDDListBox : public QObject {
 public:
  CDDListBox(Dialog& page, int id, DDListOwner& owner);
  ~CDDListBox() override;

  int id() const { return m_id; }
  QWidget* listWidget() const { return m_list; }
  // The item at a point of the list's area, -1 below the last one.
  int ItemFromPoint(int x, int y) const;
  // A click on an item: the page's selection (and its reaction).
  void SelectItem(int index, Qt::KeyboardModifiers keys);
  int QueryDrop(int key) const;
  void DoDrop(int key) const;
  // The drag-and-drop list whose widget holds w, or null.
  static CDDListBox* ofWidget(QWidget* w);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  bool event(QEvent* e) override;

 private:
  Dialog& m_page;
  int m_id;
  DDListOwner& m_owner;
  QPointer<QWidget> m_list;
  QPoint m_press;
  int m_anchor = 0;
  int m_pendingClick = 0;
  int m_tracking = 0;
};

// Starts dragging from a list: the pointer shows whether the list under
// it takes the drop; the release drops there and the mouse goes back to
// whoever held it before.
void BeginFieldDrag(CDDListBox& source, int key);

}  // namespace kes
