/*
 * Turns mouse events on a list's viewport into selections, double clicks and drags, then carries a
 * drag until the button is released. The event filter swallows the left-button work of the list
 * control and posts an event once the pointer has moved far enough; event() passes that on to the
 * owner, which can call BeginFieldDrag. From then on a separate grabbing window follows the
 * pointer and finds the list below it through a shared registry of live lists. The mouse grab
 * passes from viewport to drag window, so the viewport must let go first.
 */
#include "dialogs/charts/dd_list_box.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/event_types.h"
#include "platform/ui/qt_host.h"

namespace kes {

namespace {

// The pointers are not owned: the constructor adds each list and the destructor removes it, so
// ofWidget() meets no dead one.
std::vector<CDDListBox*>& liveLists() {
  static std::vector<CDDListBox*> lists;
  return lists;
}

// A press may wander this far on either axis and still be a click; a difference of 4 starts the
// drag.
constexpr int kDragSlack = 3;

// The cursor of a field being dragged: an arrow with a small field box.
QCursor fieldDragCursor() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  {
    // The inner block ends the painter before the pixmap is made into a cursor.
    QPainter p(&pixmap);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    const QPoint arrow[] = {{0, 0}, {0, 16}, {4, 12}, {8, 19}, {10, 18}, {7, 11}, {12, 11}};
    p.drawPolygon(arrow, int(std::size(arrow)));
    p.drawRect(12, 18, 16, 9);
    p.drawLine(14, 22, 26, 22);
  }
  return QCursor(pixmap, 0, 0);
}

// The invisible window that holds the mouse while a field is dragged. It
// also watches the application's mouse events, so that the drag follows
// the pointer where the platform cannot grab the mouse.
class CFieldDragWnd : public QWidget {
 public:
  CFieldDragWnd(CDDListBox& source, int key)
      : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), m_source(source.listWidget()), m_key(key) {
    // Nobody keeps a pointer to this window, so its deletion is left to the close() in released().
    setAttribute(Qt::WA_DeleteOnClose);
    setGeometry(0, 0, 0, 0);
    m_dragCursor = fieldDragCursor();
    // This must be read before grabMouse(), which would make this window the grabber.
    m_previousGrab = QWidget::mouseGrabber();
    QGuiApplication::setOverrideCursor(m_dragCursor);
    grabMouse();
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::MouseMove) {
      moved(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
      return true;
    }
    if (e->type() == QEvent::MouseButtonRelease) {
      released(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
      return true;
    }
    // Further presses are swallowed too, so no other widget reacts to them during the drag.
    return e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick;
  }

 private:
  void moved(QPoint global) {
    QWidget* under = QApplication::widgetAt(global);
    if (!under) {
      // No widget of the application is here. Clearing the target makes the next widget be asked
      // afresh, even if it is the one just left.
      QGuiApplication::changeOverrideCursor(Qt::ForbiddenCursor);
      m_target = nullptr;
      return;
    }
    if (under == m_target) return;
    CDDListBox* list = CDDListBox::ofWidget(under);
    // The source list shows the drag cursor without being asked; other lists must answer nonzero.
    const bool takes = list && (list->listWidget() == m_source || list->QueryDrop(m_key) != 0);
    QGuiApplication::changeOverrideCursor(takes ? m_dragCursor : QCursor(Qt::ForbiddenCursor));
    m_target = under;
  }
  void released(QPoint global) {
    // The filter goes first, so that mouse events arising while DoDrop() runs reach their own
    // widgets.
    qApp->removeEventFilter(this);
    QWidget* under = QApplication::widgetAt(global);
    if (under && under != this)
      if (CDDListBox* list = CDDListBox::ofWidget(under); list && list->QueryDrop(m_key) != 0) list->DoDrop(m_key);
    m_target = nullptr;
    QGuiApplication::restoreOverrideCursor();
    releaseMouse();
    if (m_previousGrab) m_previousGrab->grabMouse();
    close();
  }

  QPointer<QWidget> m_source;
  int m_key;
  QPointer<QWidget> m_previousGrab;
  QPointer<QWidget> m_target;
  QCursor m_dragCursor;
};

}  // namespace

CDDListBox::CDDListBox(Dialog& page, int id, DDListOwner& owner) : m_page(page), m_id(id), m_owner(owner) {
  liveLists().push_back(this);
  m_list = controlWidget(page, id);
  // An item view receives its mouse events on the viewport, so the filter goes there and not on
  // the list itself.
  if (auto* list = qobject_cast<QAbstractItemView*>(m_list.data())) list->viewport()->installEventFilter(this);
}

CDDListBox::~CDDListBox() {
  auto& lists = liveLists();
  lists.erase(std::remove(lists.begin(), lists.end(), this), lists.end());
  if (auto* list = qobject_cast<QAbstractItemView*>(m_list.data())) {
    list->viewport()->removeEventFilter(this);
    // A list destroyed in the middle of a press must not leave the mouse held by its viewport.
    if (QWidget::mouseGrabber() == list->viewport()) list->viewport()->releaseMouse();
  }
}

CDDListBox* CDDListBox::ofWidget(QWidget* w) {
  for (CDDListBox* list : liveLists())
    if (list->m_list && (list->m_list == w || list->m_list->isAncestorOf(w))) return list;
  return nullptr;
}

// Counts down from the top visible row, taking every row to be as tall as item 0. With row 5 on
// top and a height of 16, y = 40 gives 5 + 2 = 7, or -1 if the list has only seven items.
int CDDListBox::ItemFromPoint(int, int y) const {
  auto* list = qobject_cast<QListWidget*>(m_list.data());
  if (!list || list->count() == 0) return -1;
  const QModelIndex top = list->indexAt(QPoint(1, 1));
  const int height = list->visualItemRect(list->item(0)).height();
  if (!top.isValid() || height <= 0) return -1;
  const int index = top.row() + y / height;
  return index < list->count() ? index : -1;
}

void CDDListBox::SelectItem(int index, Qt::KeyboardModifiers keys) {
  const DialogControl* c = m_page.control(m_id);
  if (!c) return;
  if (c->kind != ControlKind::MultiListBox) {
    m_page.userSelect(m_id, index);
    return;
  }
  if (keys & Qt::ControlModifier) {
    m_page.userToggleItem(m_id, index);
  } else if (keys & Qt::ShiftModifier) {
    // Clearing first means that the toggles can only switch items on. The anchor stays put: with
    // anchor 2, a Shift click on 5 selects 2 to 5, and another on 0 then selects 0 to 2.
    m_page.setItemSel(m_id, -1, false);
    for (int i = std::min(m_anchor, index); i <= std::max(m_anchor, index); ++i) m_page.userToggleItem(m_id, i);
  } else {
    m_page.setItemSel(m_id, -1, false);
    m_page.userToggleItem(m_id, index);
    m_anchor = index;
  }
}

// The owner is given the key but not the list, so its answer holds for all the lists it owns.
int CDDListBox::QueryDrop(int key) const { return m_owner.OnQueryDrop(key); }
void CDDListBox::DoDrop(int key) const { m_owner.OnDoDrop(key); }

bool CDDListBox::eventFilter(QObject* watched, QEvent* e) {
  auto* viewport = qobject_cast<QWidget*>(watched);
  if (!viewport) return false;
  switch (e->type()) {
    case QEvent::MouseButtonPress: {
      auto* me = static_cast<QMouseEvent*>(e);
      if (me->button() != Qt::LeftButton) return false;
      const QPoint at = me->position().toPoint();
      const int item = ItemFromPoint(at.x(), at.y());
      if (item == -1) return true;
      viewport->grabMouse();
      m_tracking = 1;
      m_press = at;
      const DialogControl* c = m_page.control(m_id);
      const bool selected = c && (c->kind == ControlKind::MultiListBox ? m_page.itemSel(m_id, item) : c->curSel == item);
      // A plain click would reduce a multiple selection to one item, so it waits. With 1, 2 and 3
      // selected, pressing 2 and moving drags all three, while releasing at once leaves only 2.
      m_pendingClick = selected ? 1 : 0;
      if (!selected) SelectItem(item, me->modifiers());
      return true;
    }
    case QEvent::MouseMove: {
      if (!m_tracking) return true;
      const QPoint at = static_cast<QMouseEvent*>(e)->position().toPoint();
      if (std::abs(at.x() - m_press.x()) > kDragSlack || std::abs(at.y() - m_press.y()) > kDragSlack) {
        viewport->releaseMouse();
        m_tracking = 0;
        // Posted rather than called, so the drag begins after this handler has returned and the
        // viewport has given up the mouse. With tracking off, a later release here no longer
        // performs the pending click.
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(registeredEventType(kDragBeginName))));
      }
      return true;
    }
    case QEvent::MouseButtonRelease: {
      if (!m_tracking) return true;
      auto* me = static_cast<QMouseEvent*>(e);
      const QPoint at = me->position().toPoint();
      const int item = ItemFromPoint(at.x(), at.y());
      if (m_pendingClick && item != -1) SelectItem(item, me->modifiers());
      m_pendingClick = 0;
      viewport->releaseMouse();
      m_tracking = 0;
      return true;
    }
    case QEvent::MouseButtonDblClick: {
      const QPoint at = static_cast<QMouseEvent*>(e)->position().toPoint();
      if (const int item = ItemFromPoint(at.x(), at.y()); item != -1) m_page.userDoubleClick(m_id, item);
      return true;
    }
    default: return false;
  }
}

bool CDDListBox::event(QEvent* e) {
  if (e->type() == registeredEventType(kDragBeginName)) {
    m_owner.OnBeginDragDrop(m_id);
    return true;
  }
  return QObject::event(e);
}

void BeginFieldDrag(CDDListBox& source, int key) {
  if (!source.listWidget()) return;
  // The constructor grabs the mouse and starts the drag; this call returns at once and the rest
  // happens through events.
  new CFieldDragWnd(source, key);
}

}  // namespace kes
