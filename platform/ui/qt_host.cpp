#include "platform/ui/qt_host.h"

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDialog>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QListWidget>
#include <QMimeData>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "platform/codepage.h"
#include "platform/process.h"
#include "platform/screen_room.h"
#include "platform/gdi/box_fill.h"
#include "platform/gdi/metafile.h"
#include "platform/ui/dialog.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/refused_questions.h"

namespace kes {

namespace {

bool haveApp() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// A dialog about to be shown: where the model placed it, else centred
// over its owner's window (the screen without one), and kept on the
// screen it is shown on.
void placeOnScreen(QWidget* window, QWidget* owner, QPoint placed) {
  window->adjustSize();
  const QSize size = window->size();
  QWidget* over = owner ? owner->window() : nullptr;
  QPoint topLeft = placed;
  if (placed.isNull()) {
    const QRect area = over && over->isVisible() ? over->frameGeometry()
                       : QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                          : QRect(0, 0, 1024, 768);
    topLeft = area.center() - QPoint(size.width() / 2, size.height() / 2);
  }
  const QScreen* screen = QGuiApplication::screenAt(topLeft + QPoint(size.width() / 2, size.height() / 2));
  if (!screen) screen = over && over->screen() ? over->screen() : QGuiApplication::primaryScreen();
  if (screen) topLeft = keptInRoom(topLeft, size, screen->availableGeometry());
  window->move(topLeft);
}

// The window a modal dialog, box or file dialog belongs to: the one the
// program names, unless a modal dialog is up that the named one lies
// under (a box or a picker asked for over the main window, or for no
// window, while a dialog runs): that dialog then owns it, centres it and
// is blocked by it.
QWidget* modalOwner(QWidget* owner) {
  QWidget* top = QApplication::activeModalWidget();
  if (!top || !top->isVisible()) return owner;
  if (owner && owner->window() == top) return owner;
  for (QWidget* w = owner ? owner->window() : nullptr; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
    if (w == top) return owner;  // a window of the dialog's own
  return top;
}

QString qs(std::string_view s) { return toQString(s); }

// A label of the automatic layout wider than this wraps its text.
constexpr int kLongLabelWidth = 400;

// Multi-line edits keep "\r\n" in the model, Qt keeps "\n".
QString toWidgetText(const std::string& s) {
  QString q = qs(s);
  q.remove(QChar('\r'));
  return q;
}
std::string fromWidgetText(const QString& q) {
  std::string s = fromQString(q);
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Positions in an edit: the model counts bytes of its text (a kept letter
// is several, a multi-line edit's line break two), the widget UTF-16
// units (a letter beyond the first plane is two, a line break one).
int modelPosition(const QString& widgetText, int pos, bool multiLine) {
  pos = std::clamp(pos, 0, int(widgetText.size()));
  if (pos > 0 && pos < widgetText.size() && widgetText.at(pos).isLowSurrogate() &&
      widgetText.at(pos - 1).isHighSurrogate())
    --pos;
  const QString before = widgetText.left(pos);
  return int(multiLine ? fromWidgetText(before).size() : fromQString(before).size());
}
int widgetPosition(const std::string& modelText, int pos) {
  const size_t bytes = cp1252CutLength(modelText, size_t(std::max(pos, 0)));
  return int(toWidgetText(modelText.substr(0, bytes)).size());
}
// The characters of a widget's text as the model counts them for a limit:
// a kept letter one, a multi-line edit's line break two.
int modelCharacters(QStringView widgetText) {
  int n = 0;
  for (qsizetype i = 0; i < widgetText.size(); ++i) {
    const QChar ch = widgetText.at(i);
    if (ch.isLowSurrogate() && i > 0 && widgetText.at(i - 1).isHighSurrogate()) continue;
    n += ch == QChar('\n') ? 2 : 1;
  }
  return n;
}

// The selection of a one-line edit in the model's positions, or its caret
// twice.
std::pair<int, int> lineSelection(const QLineEdit* e) {
  const QString text = e->text();
  if (!e->hasSelectedText()) {
    const int at = modelPosition(text, e->cursorPosition(), false);
    return {at, at};
  }
  return {modelPosition(text, e->selectionStart(), false), modelPosition(text, e->selectionEnd(), false)};
}

// The selection of a multi-line edit in the model's positions.
std::pair<int, int> textSelection(const QPlainTextEdit* e) {
  const QString text = e->toPlainText();
  const QTextCursor cur = e->textCursor();
  return {modelPosition(text, cur.selectionStart(), true), modelPosition(text, cur.selectionEnd(), true)};
}

QIcon stockIcon(int id) {
  QStyle* st = QApplication::style();
  switch (id) {
    case kIconStop: return st->standardIcon(QStyle::SP_MessageBoxCritical);
    case kIconQuestion: return st->standardIcon(QStyle::SP_MessageBoxQuestion);
    case kIconExclamation: return st->standardIcon(QStyle::SP_MessageBoxWarning);
    case kIconInformation: return st->standardIcon(QStyle::SP_MessageBoxInformation);
    default: return {};
  }
}

// The program's own row icons, painted; any other id is a stock icon.
QIcon rowIcon(int id) {
  constexpr int kOwn[] = {kIconRowFine, kIconRowRefused, kIconRowWarning, kIconRowPlain, kIconRowChosen, kIconRowNotChosen};
  if (std::find(std::begin(kOwn), std::end(kOwn), id) == std::end(kOwn)) return stockIcon(id);
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  if (id == kIconRowPlain || id == kIconRowNotChosen) {
    // blank: the row's text stands where its neighbours' does
  } else if (id == kIconRowChosen) {
    // a pointer at the chosen entry
    p.setPen(QPen(QColor(0, 60, 160), 1));
    p.setBrush(QColor(40, 100, 210));
    p.drawPolygon(QPolygonF({QPointF(4, 2.5), QPointF(13, 8), QPointF(4, 13.5)}));
  } else if (id == kIconRowFine) {
    p.setPen(QPen(QColor(0, 140, 0), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
  } else if (id == kIconRowWarning) {
    p.setPen(QPen(QColor(150, 110, 0), 1));
    p.setBrush(QColor(255, 210, 0));
    p.drawPolygon(QPolygonF({QPointF(8, 1.5), QPointF(15, 14.5), QPointF(1, 14.5)}));
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(QPointF(8, 6), QPointF(8, 10));
    p.drawPoint(QPointF(8, 12.5));
  } else {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(210, 0, 0));
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5, 5), QPointF(11, 11));
    p.drawLine(QPointF(11, 5), QPointF(5, 11));
  }
  p.end();
  return QIcon(pm);
}

QDate toQDate(const DialogDate& d) { return QDate(d.year, d.month, d.day); }
DialogDate fromQDateTime(const QDateTime& t) {
  DialogDate d;
  d.year = t.date().year();
  d.month = t.date().month();
  d.day = t.date().day();
  d.hour = t.time().hour();
  d.minute = t.time().minute();
  d.second = t.time().second();
  return d;
}

bool isClosingButton(const DialogControl& c) {
  if (c.kind != ControlKind::PushButton && c.kind != ControlKind::DefPushButton) return false;
  switch (c.id) {
    case kIdOk: case kIdCancel: case kIdIgnore: case kIdYes: case kIdNo: case 9:
    case kIdDialogHelp:
      return true;
    default:
      return false;
  }
}

bool isField(const DialogControl& c) {
  return c.isEdit() || c.isCombo() || c.isList() || c.kind == ControlKind::DateTimePicker ||
         c.kind == ControlKind::Slider || c.kind == ControlKind::ProgressBar;
}

// A multi-line edit takes the model's text as the one edit that turns
// its own text into it: what stays the same keeps its place, the scroll
// position and the undo steps before.
void replaceChangedText(QPlainTextEdit* e, const QString& want) {
  const QString have = e->toPlainText();
  qsizetype front = 0;
  while (front < have.size() && front < want.size() && have.at(front) == want.at(front)) ++front;
  qsizetype back = 0;
  while (back < have.size() - front && back < want.size() - front &&
         have.at(have.size() - 1 - back) == want.at(want.size() - 1 - back))
    ++back;
  QTextCursor cur(e->document());
  cur.setPosition(int(front));
  cur.setPosition(int(have.size() - back), QTextCursor::KeepAnchor);
  cur.insertText(want.mid(front, want.size() - front - back));
}

// ---- widget classes that call back into the view ------------------------

using Callback = std::function<void()>;

// The dialog window: keys, closing and painting go to the model.
class DialogWindow : public QDialog {
 public:
  explicit DialogWindow(QWidget* parent) : QDialog(parent) {}
  std::function<bool(QKeyEvent*)> onKey;
  Callback onClose, onPaint, onGeometry;
  std::function<void(bool)> onActivation;

 protected:
  void changeEvent(QEvent* e) override {
    QDialog::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && onActivation) onActivation(isActiveWindow());
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (onKey && onKey(e)) return e->accept();
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
      return e->accept();  // the model decided: nothing more
    QDialog::keyPressEvent(e);
  }
  void reject() override {
    if (onClose) onClose();
  }
  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    if (onClose) onClose();
  }
  void paintEvent(QPaintEvent* e) override {
    QDialog::paintEvent(e);
    if (onPaint) onPaint();
  }
  void moveEvent(QMoveEvent* e) override {
    QDialog::moveEvent(e);
    if (onGeometry) onGeometry();
  }
  void resizeEvent(QResizeEvent* e) override {
    QDialog::resizeEvent(e);
    if (onGeometry) onGeometry();
  }
  void showEvent(QShowEvent* e) override {
    QDialog::showEvent(e);
    if (onGeometry) onGeometry();
  }
};

// A list view whose rows can be dragged out: the drag carries the row's
// index under the dialogs' row type. The list keeps the mouse while the
// button is down and hands the drag's enter, move, leave and drop to the
// widget under the pointer in another window that takes drops, as a copy.
// So a row of a modal dialog reaches the main window, whose drops the
// toolkit's own drag refuses while the dialog blocks it.
class RowDragTree : public QTreeWidget {
 public:
  explicit RowDragTree(QWidget* parent) : QTreeWidget(parent) {}

 protected:
  QStringList mimeTypes() const override { return {QString::fromLatin1(kDialogRowMimeType)}; }
  QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override {
    if (items.isEmpty()) return nullptr;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kDialogRowMimeType), QByteArray::number(indexOfTopLevelItem(items.front())));
    return data;
  }
  void mousePressEvent(QMouseEvent* e) override {
    endDrag();
    QTreeWidget::mousePressEvent(e);
    if (e->button() != Qt::LeftButton) return;
    if (QTreeWidgetItem* it = itemAt(e->position().toPoint())) {
      m_row.reset(mimeData({it}));
      m_press = e->position().toPoint();
    }
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!m_row || !(e->buttons() & Qt::LeftButton)) return QTreeWidget::mouseMoveEvent(e);
    if (!m_dragging && (e->position().toPoint() - m_press).manhattanLength() < QApplication::startDragDistance()) return;
    m_dragging = true;
    follow(e->globalPosition().toPoint(), e->modifiers(), false);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (!m_dragging) {
      m_row.reset();
      return QTreeWidget::mouseReleaseEvent(e);
    }
    // The drop may close the list's window (Insert Field's "Close after").
    QPointer<RowDragTree> alive(this);
    follow(e->globalPosition().toPoint(), e->modifiers(), e->button() == Qt::LeftButton);
    if (alive) endDrag();
  }

 private:
  // The widget under a screen point that takes drops, outside this
  // list's window; null for none.
  QWidget* dropTargetAt(QPoint global) const {
    QWidget* w = QApplication::widgetAt(global);
    if (!w || w->window() == window()) return nullptr;
    for (; w; w = w->isWindow() ? nullptr : w->parentWidget())
      if (w->acceptDrops()) return w;
    return nullptr;
  }
  void follow(QPoint global, Qt::KeyboardModifiers keys, bool drop) {
    QWidget* target = dropTargetAt(global);
    if (target != m_target) {
      leaveTarget();
      m_target = target;
      if (m_target) {
        QDragEnterEvent enter(m_target->mapFromGlobal(global), Qt::CopyAction, m_row.get(), Qt::LeftButton, keys);
        QApplication::sendEvent(m_target, &enter);
        m_accepted = enter.isAccepted();
      }
    }
    if (m_target) {
      const QPointF at = m_target->mapFromGlobal(QPointF(global));
      if (drop && m_accepted) {
        QWidget* to = m_target;
        m_target = nullptr;
        const std::unique_ptr<QMimeData> row = std::move(m_row);
        QDropEvent event(at, Qt::CopyAction, row.get(), Qt::NoButton, keys);
        QApplication::sendEvent(to, &event);
        return;
      }
      QDragMoveEvent move(at.toPoint(), Qt::CopyAction, m_row.get(), Qt::LeftButton, keys);
      QApplication::sendEvent(m_target, &move);
      m_accepted = move.isAccepted();
    }
    setCursor(m_target && m_accepted ? Qt::DragCopyCursor : Qt::ForbiddenCursor);
  }
  void leaveTarget() {
    if (m_target) {
      QDragLeaveEvent leave;
      QApplication::sendEvent(m_target, &leave);
    }
    m_target = nullptr;
    m_accepted = false;
  }
  void endDrag() {
    if (m_dragging) {
      unsetCursor();
      // The list's own press ends here: no selecting by the mouse goes on.
      setState(NoState);
    }
    leaveTarget();
    m_dragging = false;
    m_row.reset();
  }

  std::unique_ptr<QMimeData> m_row;  // the pressed row's data
  QPoint m_press;
  bool m_dragging = false, m_accepted = false;
  QPointer<QWidget> m_target;
};

class NotifyCombo : public QComboBox {
 public:
  using QComboBox::QComboBox;
  Callback onDropDown, onCloseUp;
  // An owner-drawn combo's selection part: the dialog paints the current
  // entry there (nothing for none).
  std::function<void(QPainter*, const QRect&, bool focused)> onDrawCurrent;
  void showPopup() override {
    if (onDropDown) onDropDown();
    m_popupShown = true;
    QComboBox::showPopup();
  }
  // The list closing tells the dialog once for each time it opened (Qt
  // also hides a popup that is not shown, as the combo itself hides).
  void hidePopup() override {
    QComboBox::hidePopup();
    if (!std::exchange(m_popupShown, false)) return;
    if (onCloseUp) onCloseUp();
  }

 private:
  bool m_popupShown = false;

 protected:
  void paintEvent(QPaintEvent* e) override {
    if (!onDrawCurrent) return QComboBox::paintEvent(e);
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    opt.currentText.clear();
    opt.currentIcon = QIcon();
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    p.save();
    p.setClipRect(field);
    onDrawCurrent(&p, field, hasFocus());
    p.restore();
  }
};

class OwnerDrawButton : public QPushButton {
 public:
  using QPushButton::QPushButton;
  std::function<void(QPainter&, const QRect&, bool focused, bool down)> onDraw;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (onDraw) onDraw(p, rect(), hasFocus(), isDown());
  }
};

// A one-line edit that tells when it is losing the focus: it drops its
// selection then, which the model keeps.
class LineEdit : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
  bool leaving = false;

 protected:
  void focusOutEvent(QFocusEvent* e) override {
    leaving = true;
    QLineEdit::focusOutEvent(e);
    leaving = false;
  }
};

// A multi-line edit that takes no more than its limit: a paste or a drop
// brings what fits. Typed characters reach the model, which keeps the
// limit itself.
class MultiLineEdit : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;
  int limit = 0;  // in the model's characters; 0 none

 protected:
  void insertFromMimeData(const QMimeData* source) override {
    if (limit <= 0 || !source || !source->hasText()) return QPlainTextEdit::insertFromMimeData(source);
    const QString text = toPlainText();
    const QTextCursor cur = textCursor();
    const QStringView selected = QStringView(text).mid(cur.selectionStart(), cur.selectionEnd() - cur.selectionStart());
    int room = limit - (modelCharacters(text) - modelCharacters(selected));
    QString add = source->text();
    add.remove(QChar('\r'));
    qsizetype take = 0;
    while (take < add.size()) {
      const int width = add.at(take) == QChar('\n') ? 2 : 1;
      if (width > room) break;
      room -= width;
      const bool pair = add.at(take).isHighSurrogate() && take + 1 < add.size() && add.at(take + 1).isLowSurrogate();
      take += pair ? 2 : 1;
    }
    if (take < add.size()) QApplication::beep();
    if (take > 0) insertPlainText(add.left(take));
  }
};

class OwnerDrawDelegate : public QStyledItemDelegate {
 public:
  OwnerDrawDelegate(QObject* parent, std::function<void(QPainter*, const QStyleOptionViewItem&,
                                                        const QModelIndex&)> draw,
                    std::function<int()> height = {})
      : QStyledItemDelegate(parent), m_draw(std::move(draw)), m_height(std::move(height)) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    if (m_draw) m_draw(painter, option, index);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    if (const int h = m_height ? m_height() : 0; h > 0) s.setHeight(h);
    return s;
  }

 private:
  std::function<void(QPainter*, const QStyleOptionViewItem&, const QModelIndex&)> m_draw;
  std::function<int()> m_height;
};

// Watches focus and typed characters of the dialog's widgets.
class InputFilter : public QObject {
 public:
  using QObject::QObject;
  std::function<bool(QWidget*, QEvent*)> onEvent;

 protected:
  bool eventFilter(QObject* obj, QEvent* e) override {
    auto* w = qobject_cast<QWidget*>(obj);
    return w && onEvent && onEvent(w, e);
  }
};

}  // namespace

// ---- the view of one dialog --------------------------------------------------

class QtDialogView : public DialogView {
 public:
  // A dialog gets a window of its own; a page is built into container.
  QtDialogView(Dialog& dlg, QWidget* owner, QWidget* container);
  ~QtDialogView() override;

  QWidget* root() const { return m_root; }
  DialogWindow* window() const { return m_window; }
  QWidget* widgetOf(int id) const;

  void controlsCreated() override;
  void controlChanged(int index) override;
  void dialogChanged() override;
  void focusChanged(int id) override;
  void timersChanged() override;
  void workPosted() override;
  void ended() override;
  void activate() override {
    if (!m_window) return;
    m_window->raise();
    m_window->activateWindow();
  }

 private:
  struct Link {
    QtDialogView* view;
  };
  QWidget* make(int index);
  void sync(int index);
  // An edit's widget shows the model's caret and selection.
  void showSelection(int index);
  void noteControlRects();
  void layoutAutomatic();
  void layoutExplicit();
  void takeExplicitLayout();
  void noteGeometry();
  bool onInput(QWidget* w, QEvent* e);
  bool onKey(QKeyEvent* e);
  int idOf(QWidget* w) const { return w->property("kesId").toInt(); }
  void drawItem(int id, int item, QPainter* p, const QRect& r, bool selected, bool focused);

  Dialog& m_dlg;
  QWidget* m_root;
  DialogWindow* m_window = nullptr;
  InputFilter* m_filter;
  std::vector<QWidget*> m_widgets;
  // The rows each list view shows, as last synced: a change is applied as
  // the rows that differ, so filling a list row by row stays linear.
  std::map<int, std::vector<std::vector<std::string>>> m_shownRows;
  // The column widths each list view took from the dialog, as last synced.
  std::map<int, std::vector<int>> m_shownWidths;
  // List and tree views changed while the dialog is not on the screen yet
  // (its init filling them): synced once when it shows.
  std::vector<int> m_deferred;
  void syncDeferred();
  std::map<int, QTimer*> m_timers;
  std::shared_ptr<Link> m_link;
  int m_fromWidget = -1;  // control whose widget is telling the model
  bool m_hiddenByModel = false;  // hidden by showWindow(false), shown again by showWindow(true)
  // The controls have the places the layout gave them: a label's new text
  // is fitted to its place.
  bool m_laidOut = false;
  // The window grows (never shrinks) until its layout holds every control
  // at the size it asks for.
  void growToLayout();
};

void QtDialogView::growToLayout() {
  QWidget* top = m_root->window();
  for (QWidget* w = m_root; w; w = w->parentWidget()) {
    if (QLayout* l = w->layout()) l->activate();
    if (w == top) break;
  }
  const QSize wanted = top->size().expandedTo(top->minimumSizeHint());
  if (wanted != top->size()) top->resize(wanted);
}

QtDialogView::QtDialogView(Dialog& dlg, QWidget* owner, QWidget* container)
    : m_dlg(dlg), m_link(std::make_shared<Link>(Link{this})) {
  if (container) {
    m_root = new QWidget(container);
  } else {
    m_window = new DialogWindow(owner);
    m_window->setModal(false);
    m_root = m_window;
    auto link = m_link;
    m_window->onKey = [link](QKeyEvent* e) { return link->view && link->view->onKey(e); };
    m_window->onClose = [link] {
      if (link->view) link->view->m_dlg.userClose();
    };
    m_window->onPaint = [link] {
      if (link->view) link->view->m_dlg.paint();
    };
    m_window->onGeometry = [link] {
      if (link->view) link->view->noteGeometry();
    };
    m_window->onActivation = [link](bool active) {
      if (link->view) link->view->m_dlg.userActivate(active);
    };
  }
  m_filter = new InputFilter(m_root);
  auto link = m_link;
  m_filter->onEvent = [link](QWidget* w, QEvent* e) {
    return link->view && link->view->onInput(w, e);
  };
  auto* shown = new InputFilter(m_root);
  shown->onEvent = [link](QWidget*, QEvent* e) {
    if (e->type() == QEvent::Show && link->view) link->view->syncDeferred();
    // A right click on the dialog itself, on a disabled control, or one a
    // control left to it: the dialog has the point alone.
    if (e->type() == QEvent::ContextMenu && link->view)
      return link->view->m_dlg.userContextMenu(0, static_cast<QContextMenuEvent*>(e)->globalPos());
    return false;
  };
  m_root->installEventFilter(shown);
}

void QtDialogView::syncDeferred() {
  std::vector<int> pending;
  pending.swap(m_deferred);
  for (int index : pending) sync(index);
}

QtDialogView::~QtDialogView() {
  m_link->view = nullptr;
  for (auto& [id, t] : m_timers) t->stop();
  // The window goes later; nothing in it may reach the dialog meanwhile.
  for (QObject* o : m_root->findChildren<QObject*>()) QObject::disconnect(o, nullptr, nullptr, nullptr);
  m_root->hide();
  m_root->deleteLater();
}

QWidget* QtDialogView::widgetOf(int id) const {
  const auto& cs = m_dlg.controls();
  for (size_t i = 0; i < cs.size() && i < m_widgets.size(); ++i)
    if (cs[i].id == id) return m_widgets[i];
  return nullptr;
}

void QtDialogView::controlsCreated() {
  m_laidOut = false;
  for (QWidget* w : m_widgets) delete w;
  m_widgets.clear();
  m_shownRows.clear();
  m_shownWidths.clear();
  m_deferred.clear();
  if (QLayout* l = m_root->layout()) delete l;
  const auto& cs = m_dlg.controls();
  for (size_t i = 0; i < cs.size(); ++i) m_widgets.push_back(make(int(i)));
  if (m_dlg.explicitLayout()) layoutExplicit();
  else layoutAutomatic();
  // A label's "&" letter moves the focus to the field that follows it, and
  // shows underlined rather than as an ampersand. A label that underlines
  // a letter before a button, or before a text shown beside it, hands the
  // focus to the next control that takes it; a button so reached is not
  // pressed.
  for (size_t i = 0; i + 1 < cs.size(); ++i) {
    auto* label = cs[i].kind == ControlKind::Static ? qobject_cast<QLabel*>(m_widgets[i]) : nullptr;
    if (!label) continue;
    if (isField(cs[i + 1])) {
      label->setBuddy(m_widgets[i + 1]);
      continue;
    }
    const int target = m_dlg.labelTarget(i);
    if (target < 0 || !Dialog::hasMnemonic(cs[i].text)) continue;
    label->setBuddy(m_widgets[size_t(target)]);
    if (cs[size_t(target)].isButton()) label->installEventFilter(m_filter);
  }
  for (size_t i = 0; i < cs.size(); ++i) sync(int(i));
  dialogChanged();
  m_root->adjustSize();
  if (!m_dlg.explicitLayout())
    m_dlg.noteWindowRect(QRect(m_dlg.windowRect().topLeft(), m_root->size()));
  // The places the layout gave: a dialog's init may size what a control
  // shows by it (a list's columns).
  // A window not shown yet lays out what its group boxes hold only when
  // asked.
  for (QWidget* w : m_root->findChildren<QWidget*>())
    if (w->layout()) w->layout()->setGeometry(w->contentsRect());
  noteControlRects();
  m_laidOut = true;
}

QWidget* QtDialogView::make(int index) {
  const DialogControl& c = m_dlg.controls()[size_t(index)];
  const int id = c.id;
  auto link = m_link;
  Dialog* dlg = &m_dlg;
  QWidget* w = nullptr;
  switch (c.kind) {
    case ControlKind::Static:
      if (c.flags & kCtlEtched) {
        auto* f = new QFrame(m_root);
        f->setFrameStyle(QFrame::Box | QFrame::Sunken);
        w = f;
      } else {
        auto* l = new QLabel(m_root);
        l->setWordWrap(c.rect.isEmpty() ? false : true);
        l->setTextFormat(Qt::PlainText);
        w = l;
      }
      break;
    case ControlKind::GroupBox:
      w = new QGroupBox(m_root);
      break;
    case ControlKind::PushButton:
    case ControlKind::DefPushButton: {
      auto* b = new QPushButton(m_root);
      b->setAutoDefault(false);
      QObject::connect(b, &QPushButton::clicked, b, [dlg, id] { dlg->userClick(id); });
      w = b;
      break;
    }
    case ControlKind::OwnerDrawButton: {
      auto* b = new OwnerDrawButton(m_root);
      b->onDraw = [link, id](QPainter& p, const QRect& r, bool focused, bool down) {
        if (link->view) link->view->drawItem(id, -1, &p, r, down, focused);
      };
      QObject::connect(b, &QPushButton::clicked, b, [dlg, id] { dlg->userClick(id); });
      w = b;
      break;
    }
    case ControlKind::CheckBox:
    case ControlKind::ThreeState: {
      auto* b = new QCheckBox(m_root);
      b->setTristate(c.kind == ControlKind::ThreeState);
      QObject::connect(b, &QCheckBox::clicked, b, [link, dlg, id, index] {
        dlg->userClick(id);
        if (link->view) link->view->sync(index);  // a refused click puts the box back
      });
      w = b;
      break;
    }
    case ControlKind::RadioButton: {
      auto* b = new QRadioButton(m_root);
      b->setAutoExclusive(false);  // the model keeps the group
      QObject::connect(b, &QRadioButton::clicked, b, [link, dlg, id, index] {
        dlg->userClick(id);
        if (link->view) link->view->sync(index);
      });
      w = b;
      break;
    }
    case ControlKind::Edit: {
      auto* e = new LineEdit(m_root);
      // What the edit's own editing made (a deletion, a paste, an undo),
      // with its caret; typed characters come through the model (onInput).
      QObject::connect(e, &QLineEdit::textEdited, e, [link, dlg, id, index, e](const QString& t) {
        if (!link->view) return;
        link->view->m_fromWidget = index;
        const auto [start, end] = lineSelection(e);  // in t's model positions
        dlg->userEdit(id, fromQString(t), start, end);
        if (link->view) link->view->m_fromWidget = -1;
      });
      // The caret and the selection the user moves (losing the focus, the
      // edit drops its selection; the model keeps it, as the system's
      // edit does).
      auto noteSelection = [link, dlg, id, e] {
        if (!link->view || e->leaving) return;
        const auto [start, end] = lineSelection(e);
        dlg->userSelectText(id, start, end);
      };
      QObject::connect(e, &QLineEdit::selectionChanged, e, noteSelection);
      QObject::connect(e, &QLineEdit::cursorPositionChanged, e, noteSelection);
      e->installEventFilter(m_filter);
      w = e;
      break;
    }
    case ControlKind::MultiEdit: {
      auto* e = new MultiLineEdit(m_root);
      // Tab goes to the next control, as in every dialog box.
      e->setTabChangesFocus(true);
      QObject::connect(e, &QPlainTextEdit::textChanged, e, [link, dlg, id, index, e] {
        if (!link->view) return;
        link->view->m_fromWidget = index;
        const auto [start, end] = textSelection(e);
        dlg->userEdit(id, fromWidgetText(e->toPlainText()), start, end);
        if (link->view) link->view->m_fromWidget = -1;
      });
      auto noteSelection = [link, dlg, id, e] {
        if (!link->view) return;
        const auto [start, end] = textSelection(e);
        dlg->userSelectText(id, start, end);
      };
      QObject::connect(e, &QPlainTextEdit::selectionChanged, e, noteSelection);
      QObject::connect(e, &QPlainTextEdit::cursorPositionChanged, e, noteSelection);
      e->installEventFilter(m_filter);
      w = e;
      break;
    }
    case ControlKind::ListBox:
    case ControlKind::MultiListBox:
    case ControlKind::OwnerDrawList: {
      auto* l = new QListWidget(m_root);
      bool multi = c.kind == ControlKind::MultiListBox;
      l->setSelectionMode(multi ? QAbstractItemView::MultiSelection
                                : QAbstractItemView::SingleSelection);
      if (multi) {
        QObject::connect(l, &QListWidget::itemClicked, l, [link, dlg, id, index, l](QListWidgetItem* it) {
          dlg->userToggleItem(id, l->row(it));
          if (link->view) link->view->sync(index);
        });
      } else {
        QObject::connect(l, &QListWidget::currentRowChanged, l, [link, dlg, id, index](int row) {
          if (row >= 0) dlg->userSelect(id, row);
          if (link->view) link->view->sync(index);
        });
      }
      QObject::connect(l, &QListWidget::itemDoubleClicked, l, [dlg, id, l](QListWidgetItem* it) {
        dlg->userDoubleClick(id, l->row(it));
      });
      if (c.kind == ControlKind::OwnerDrawList) {
        l->setItemDelegate(new OwnerDrawDelegate(
            l, [link, id](QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& mi) {
              if (link->view)
                link->view->drawItem(id, mi.row(), p, o.rect, o.state & QStyle::State_Selected,
                                     o.state & QStyle::State_HasFocus);
            }));
      }
      l->installEventFilter(m_filter);
      // Clicks reach the viewport; a list with an input hook takes them.
      l->viewport()->setProperty("kesId", id);
      l->viewport()->installEventFilter(m_filter);
      w = l;
      break;
    }
    case ControlKind::ComboDropDown:
    case ControlKind::ComboDropList: {
      auto* cb = new NotifyCombo(m_root);
      cb->setEditable(c.kind == ControlKind::ComboDropDown);
      // No completion: the edit shows just what the dialog holds.
      if (cb->isEditable()) cb->setCompleter(nullptr);
      cb->setInsertPolicy(QComboBox::NoInsert);
      cb->onDropDown = [dlg, id] { dlg->userDropDown(id); };
      cb->onCloseUp = [dlg, id] { dlg->userCloseUp(id); };
      QObject::connect(cb, &QComboBox::activated, cb, [link, dlg, id, index](int row) {
        dlg->userSelect(id, row);
        if (link->view) link->view->sync(index);
      });
      if (QLineEdit* le = cb->lineEdit()) {
        QObject::connect(le, &QLineEdit::textEdited, le, [link, dlg, id, index](const QString& t) {
          if (!link->view) return;
          link->view->m_fromWidget = index;
          dlg->userType(id, fromQString(t));
          if (link->view) link->view->m_fromWidget = -1;
        });
      }
      if (c.flags & kCtlOwnerDraw) {
        cb->setItemDelegate(new OwnerDrawDelegate(
            cb,
            [link, id](QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& mi) {
              if (link->view)
                link->view->drawItem(id, mi.row(), p, o.rect, o.state & QStyle::State_Selected,
                                     o.state & QStyle::State_HasFocus);
            },
            [dlg, id] {
              const DialogControl* dc = dlg->control(id);
              return dc ? dc->itemHeight : 0;
            }));
        cb->onDrawCurrent = [link, dlg, id](QPainter* p, const QRect& r, bool focused) {
          if (link->view) link->view->drawItem(id, dlg->curSel(id), p, r, focused, focused);
        };
      }
      cb->installEventFilter(m_filter);
      w = cb;
      break;
    }
    case ControlKind::UpDown: {
      auto* box = new QWidget(m_root);
      auto* v = new QVBoxLayout(box);
      v->setContentsMargins(0, 0, 0, 0);
      v->setSpacing(0);
      for (bool up : {true, false}) {
        auto* b = new QToolButton(box);
        b->setArrowType(up ? Qt::UpArrow : Qt::DownArrow);
        b->setAutoRepeat(true);
        b->setObjectName(up ? "up" : "down");
        b->setFixedSize(16, 11);
        QObject::connect(b, &QToolButton::clicked, b, [dlg, id, up] { dlg->userUpDown(id, up); });
        v->addWidget(b);
      }
      w = box;
      break;
    }
    case ControlKind::MonthCalendar: {
      auto* cal = new QCalendarWidget(m_root);
      // A month calendar shows no week numbers and one letter a weekday:
      // the seven days fit the width it is placed in.
      cal->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
      cal->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
      if (auto* grid = cal->findChild<QTableView*>("qt_calendar_calendarview"))
        grid->horizontalHeader()->setMinimumSectionSize(0);
      QObject::connect(cal, &QCalendarWidget::clicked, cal, [dlg, id](QDate d) {
        DialogDate dd = dlg->date(id);
        dd.year = d.year();
        dd.month = d.month();
        dd.day = d.day();
        dlg->userSetDate(id, dd);
      });
      w = cal;
      break;
    }
    case ControlKind::DateTimePicker: {
      auto* dt = new QDateTimeEdit(m_root);
      // A time as the hints ask for it: hours to 12 with am or pm.
      dt->setDisplayFormat((c.flags & kCtlTimeOnly) ? "hh:mm:ss AP" : "yyyy-MM-dd");
      QObject::connect(dt, &QDateTimeEdit::dateTimeChanged, dt, [dlg, id](const QDateTime& t) {
        dlg->userSetDate(id, fromQDateTime(t));
      });
      w = dt;
      break;
    }
    case ControlKind::ListView:
    case ControlKind::TreeView: {
      bool list = c.kind == ControlKind::ListView;
      auto* t = list && (c.flags & kCtlDragRows) ? new RowDragTree(m_root) : new QTreeWidget(m_root);
      t->setRootIsDecorated(!list);
      if (!list) t->setHeaderHidden(true);
      // A list's row is the user's choice once it is selected: the keys
      // select it before making it current, the mouse after (its press is
      // reported then). The current row a list takes with the focus alone
      // is nobody's choice.
      QObject::connect(t, &QTreeWidget::currentItemChanged, t,
                       [dlg, id, list, t](QTreeWidgetItem* it, QTreeWidgetItem*) {
                         if (!it) return;
                         if (!list) dlg->userSelectTreeItem(id, it->data(0, Qt::UserRole).toInt());
                         else if (it->isSelected()) dlg->userSelectRow(id, t->indexOfTopLevelItem(it));
                       });
      if (list) {
        QObject::connect(t, &QTreeWidget::itemPressed, t, [dlg, id, t](QTreeWidgetItem* it, int) {
          if (it && it->isSelected()) dlg->userSelectRow(id, t->indexOfTopLevelItem(it));
        });
        t->header()->setSectionsClickable(true);
        QObject::connect(t->header(), &QHeaderView::sectionClicked, t,
                         [dlg, id](int column) { dlg->userColumnClick(id, column); });
      }
      QObject::connect(t, &QTreeWidget::itemDoubleClicked, t,
                       [dlg, id, list, t](QTreeWidgetItem* it, int) {
                         dlg->userDoubleClick(id, list ? t->indexOfTopLevelItem(it)
                                                       : it->data(0, Qt::UserRole).toInt());
                       });
      t->installEventFilter(m_filter);
      // The right button reaches the viewport; a hook may take it.
      t->viewport()->setProperty("kesId", id);
      t->viewport()->installEventFilter(m_filter);
      w = t;
      break;
    }
    case ControlKind::ProgressBar:
      w = new QProgressBar(m_root);
      break;
    case ControlKind::Slider: {
      auto* s = new QSlider(Qt::Horizontal, m_root);
      QObject::connect(s, &QSlider::sliderMoved, s, [dlg, id](int v) { dlg->userSlide(id, v); });
      QObject::connect(s, &QSlider::actionTriggered, s, [dlg, id, s](int) {
        dlg->userSlide(id, s->sliderPosition());
      });
      w = s;
      break;
    }
  }
  w->setObjectName(QString("ctl%1").arg(id));
  w->setProperty("kesId", id);
  if (c.canFocus() || c.isButton()) w->installEventFilter(m_filter);
  return w;
}

void QtDialogView::drawItem(int id, int item, QPainter* p, const QRect& r, bool selected,
                            bool focused) {
  DrawItemInfo d;
  d.controlId = id;
  d.item = item;
  d.itemData = item >= 0 ? m_dlg.itemData(id, item) : 0;
  d.text = item >= 0 ? m_dlg.itemText(id, item) : m_dlg.text(id);
  d.selected = selected;
  d.focused = focused;
  d.disabled = !m_dlg.isEnabled(id);
  d.painter = p;
  d.rect = r;
  m_dlg.drawItem(d);
}

void QtDialogView::layoutExplicit() {
  const auto& cs = m_dlg.controls();
  QRect bounds;
  for (size_t i = 0; i < cs.size(); ++i) {
    m_widgets[i]->setGeometry(cs[i].rect);
    if (cs[i].kind == ControlKind::GroupBox) m_widgets[i]->lower();
    bounds = bounds.united(cs[i].rect);
  }
  QSize size = m_dlg.windowRect().size();
  if (size.isEmpty()) size = QSize(bounds.right() + 10, bounds.bottom() + 10);
  m_root->setFixedSize(size);
}

void QtDialogView::layoutAutomatic() {
  const auto& cs = m_dlg.controls();
  auto* main = new QVBoxLayout(m_root);
  std::map<int, QVBoxLayout*> boxes;
  struct Row {
    QHBoxLayout* layout = nullptr;
    int last = -1;
  };
  std::map<QLayout*, Row> rows;
  QHBoxLayout* buttons = nullptr;
  for (size_t i = 0; i < cs.size(); ++i) {
    const DialogControl& c = cs[i];
    QWidget* w = m_widgets[i];
    auto found = boxes.find(c.box);
    QVBoxLayout* container = found != boxes.end() ? found->second : main;
    if (isClosingButton(c) && container == main) {
      if (!buttons) {
        buttons = new QHBoxLayout;
        buttons->addStretch();
      }
      buttons->addWidget(w);
      continue;
    }
    Row& row = rows[container];
    const DialogControl* prev = row.last >= 0 ? &cs[size_t(row.last)] : nullptr;
    bool afterLabel = prev && prev->kind == ControlKind::Static && !(prev->flags & kCtlEtched) &&
                      prev->iconId == 0 && isField(c);
    bool join = row.layout && (c.kind == ControlKind::UpDown || (c.flags & kCtlSameRow) || afterLabel);
    if (!join) {
      row.layout = new QHBoxLayout;
      container->addLayout(row.layout);
    }
    row.layout->addWidget(w, isField(c) || c.kind == ControlKind::GroupBox ? 1 : 0);
    if (afterLabel)
      if (auto* label = qobject_cast<QLabel*>(m_widgets[size_t(row.last)])) label->setBuddy(w);
    row.last = int(i);
    if (c.kind == ControlKind::GroupBox) boxes[c.id] = new QVBoxLayout(w);
  }
  main->addStretch();
  if (buttons) main->addLayout(buttons);
}

void QtDialogView::sync(int index) {
  if (index < 0 || size_t(index) >= m_widgets.size()) return;
  const DialogControl& c = m_dlg.controls()[size_t(index)];
  QWidget* w = m_widgets[size_t(index)];
  if ((c.kind == ControlKind::ListView || c.kind == ControlKind::TreeView) && !m_root->isVisible()) {
    if (std::find(m_deferred.begin(), m_deferred.end(), index) == m_deferred.end()) m_deferred.push_back(index);
    return;
  }
  QSignalBlocker block(w);
  bool fromWidget = index == m_fromWidget;
  switch (c.kind) {
    case ControlKind::Static:
      if (auto* l = qobject_cast<QLabel*>(w)) {
        if (c.metafile) {
          // The picture played at the control's size on white.
          const QSize size = !c.rect.isEmpty() ? c.rect.size() : l->size().isEmpty() ? QSize(160, 120) : l->size();
          QPixmap pm(size);
          pm.fill(Qt::white);
          {
            QPainter painter(&pm);
            painter.setRenderHint(QPainter::Antialiasing);
            gdi::playMetafile(painter, *c.metafile, QRectF(QPointF(0, 0), QSizeF(size)));
          }
          l->setPixmap(pm);
        } else if (c.iconId) {
          l->setPixmap(stockIcon(c.iconId).pixmap(32, 32));
        } else {
          // A long text laid out automatically wraps: on one line it would
          // make the window as wide as itself. So does a text wider than
          // the place the layout gave its label, which then gets the lines
          // it needs.
          const QString text = qs(c.text);
          const bool automatic = !m_dlg.explicitLayout();
          const int advance = l->fontMetrics().horizontalAdvance(text);
          const bool wrap = advance > kLongLabelWidth || (m_laidOut && advance > l->width());
          if (automatic) l->setWordWrap(wrap);
          l->setText(text);
          if (automatic && m_laidOut && wrap && l->heightForWidth(l->width()) > l->height()) {
            l->setMinimumHeight(l->heightForWidth(l->width()));
            growToLayout();
          }
        }
      }
      break;
    case ControlKind::GroupBox:
      static_cast<QGroupBox*>(w)->setTitle(qs(c.text));
      break;
    case ControlKind::PushButton:
    case ControlKind::DefPushButton:
    case ControlKind::OwnerDrawButton: {
      auto* b = static_cast<QPushButton*>(w);
      b->setText(qs(c.text));
      b->setDefault(c.kind == ControlKind::DefPushButton);
      b->update();
      break;
    }
    case ControlKind::CheckBox:
    case ControlKind::ThreeState: {
      auto* b = static_cast<QCheckBox*>(w);
      b->setText(qs(c.text));
      b->setCheckState(c.check == 2 ? Qt::PartiallyChecked
                                    : c.check ? Qt::Checked : Qt::Unchecked);
      break;
    }
    case ControlKind::RadioButton: {
      auto* b = static_cast<QRadioButton*>(w);
      b->setText(qs(c.text));
      b->setChecked(c.check != 0);
      break;
    }
    case ControlKind::Edit: {
      auto* e = static_cast<QLineEdit*>(w);
      e->setReadOnly(c.flags & kCtlReadOnly);
      e->setEchoMode((c.flags & kCtlPassword) ? QLineEdit::Password : QLineEdit::Normal);
      // The widget counts UTF-16 units: a letter beyond the first plane
      // takes two of its limit, so it holds at least the model's limit
      // in characters and the model cuts what is over.
      const QString t = qs(c.text);
      int limit = c.limit > 0 ? c.limit + int(t.size()) - modelCharacters(t) : 32767;
      e->setMaxLength(std::max<int>(limit, int(t.size())));
      // The widget telling its own edit keeps its caret, unless the model
      // took another text (cut to the limit, changed by the dialog).
      const bool differs = e->text() != t;
      if (differs) e->setText(t);
      if (!fromWidget || differs) showSelection(index);
      break;
    }
    case ControlKind::MultiEdit: {
      auto* e = static_cast<MultiLineEdit*>(w);
      e->setReadOnly(c.flags & kCtlReadOnly);
      e->limit = c.limit;
      const QString t = toWidgetText(c.text);
      const bool differs = e->toPlainText() != t;
      if (differs) replaceChangedText(e, t);
      if (!fromWidget || differs) showSelection(index);
      break;
    }
    case ControlKind::ListBox:
    case ControlKind::MultiListBox:
    case ControlKind::OwnerDrawList: {
      auto* l = static_cast<QListWidget*>(w);
      bool same = l->count() == int(c.items.size());
      for (int i = 0; same && i < l->count(); ++i)
        same = l->item(i)->text() == qs(c.items[size_t(i)].text);
      if (!same) {
        l->clear();
        for (const ListItem& it : c.items) l->addItem(qs(it.text));
      }
      for (int i = 0; i < l->count(); ++i)
        l->item(i)->setSelected(c.kind == ControlKind::MultiListBox ? c.items[size_t(i)].selected
                                                                    : i == c.curSel);
      if (c.kind != ControlKind::MultiListBox) l->setCurrentRow(c.curSel);
      break;
    }
    case ControlKind::ComboDropDown:
    case ControlKind::ComboDropList: {
      auto* cb = static_cast<QComboBox*>(w);
      bool same = cb->count() == int(c.items.size());
      for (int i = 0; same && i < cb->count(); ++i)
        same = cb->itemText(i) == qs(c.items[size_t(i)].text);
      // Setting the current row writes that row's text into the edit: what
      // is being typed there stays as it is.
      QLineEdit* le = cb->lineEdit();
      const QString typed = le ? le->text() : QString();
      const int typedAt = le ? le->cursorPosition() : 0;
      if (!same) {
        cb->clear();
        for (const ListItem& it : c.items) cb->addItem(qs(it.text));
      }
      cb->setCurrentIndex(c.curSel);
      if (c.flags & kCtlOwnerDraw) {
        cb->update();
        if (QAbstractItemView* popup = cb->view()) popup->viewport()->update();
      }
      if (le) {
        QSignalBlocker b2(le);
        const QString wanted = fromWidget ? typed : qs(c.text);
        if (le->text() != wanted) {
          le->setText(wanted);
          if (fromWidget) le->setCursorPosition(typedAt);
        }
      }
      break;
    }
    case ControlKind::UpDown:
      break;
    case ControlKind::MonthCalendar:
      if (c.dateSet) static_cast<QCalendarWidget*>(w)->setSelectedDate(toQDate(c.date));
      break;
    case ControlKind::DateTimePicker:
      if (c.dateSet) {
        QDate d = c.date.year ? toQDate(c.date) : QDate::currentDate();
        static_cast<QDateTimeEdit*>(w)->setDateTime(
            QDateTime(d, QTime(c.date.hour, c.date.minute, c.date.second)));
      }
      break;
    case ControlKind::ListView: {
      // Only the rows that changed are replaced: a rebuild would lose the
      // current row and the scroll position the user is working at.
      auto* t = static_cast<QTreeWidget*>(w);
      const int columns = std::max<int>(1, int(c.columns.size()));
      bool sameHeads = t->columnCount() == columns;
      for (size_t k = 0; sameHeads && k < c.columns.size(); ++k)
        sameHeads = t->headerItem()->text(int(k)) == qs(c.columns[k].text);
      std::vector<std::vector<std::string>>& shown = m_shownRows[index];
      std::vector<int>& widths = m_shownWidths[index];
      if (!sameHeads) {
        t->clear();
        shown.clear();
        widths.clear();
        t->setColumnCount(columns);
        QStringList heads;
        for (size_t k = 0; k < c.columns.size(); ++k) heads << qs(c.columns[k].text);
        t->setHeaderLabels(heads);
      }
      // A width the dialog gives (again); the user's own stays till then.
      widths.resize(c.columns.size(), 0);
      for (size_t k = 0; k < c.columns.size(); ++k)
        if (c.columns[k].width > 0 && c.columns[k].width != widths[k])
          t->setColumnWidth(int(k), widths[k] = c.columns[k].width);
      size_t front = 0, back = 0;
      while (front < shown.size() && front < c.rows.size() && shown[front] == c.rows[front].cells) ++front;
      while (back < shown.size() - front && back < c.rows.size() - front &&
             shown[shown.size() - 1 - back] == c.rows[c.rows.size() - 1 - back].cells)
        ++back;
      for (size_t i = shown.size() - back; i-- > front;) delete t->takeTopLevelItem(int(i));
      QList<QTreeWidgetItem*> added;
      for (size_t i = front; i < c.rows.size() - back; ++i) {
        QStringList cells;
        for (const std::string& cell : c.rows[i].cells) cells << qs(cell);
        added << new QTreeWidgetItem(cells);
      }
      if (!added.isEmpty()) t->insertTopLevelItems(int(front), added);
      shown.erase(shown.begin() + std::ptrdiff_t(front), shown.end() - std::ptrdiff_t(back));
      for (size_t i = front; i < c.rows.size() - back; ++i)
        shown.insert(shown.begin() + std::ptrdiff_t(i), c.rows[i].cells);
      QTreeWidgetItem* firstSelected = nullptr;
      for (int i = 0; i < t->topLevelItemCount(); ++i) {
        QTreeWidgetItem* it = t->topLevelItem(i);
        const bool selected = c.rows[size_t(i)].selected;
        if (it->isSelected() != selected) {
          it->setSelected(selected);
          if (selected) t->scrollToItem(it);
        }
        if (selected && !firstSelected) firstSelected = it;
        const int image = c.rows[size_t(i)].image;
        if (it->data(0, Qt::UserRole + 1).toInt() != image) {
          it->setData(0, Qt::UserRole + 1, image);
          it->setIcon(0, image ? rowIcon(image) : QIcon());
        }
      }
      QTreeWidgetItem* current = t->currentItem();
      if (firstSelected && (!current || !current->isSelected()))
        t->selectionModel()->setCurrentIndex(t->indexFromItem(firstSelected), QItemSelectionModel::NoUpdate);
      break;
    }
    case ControlKind::TreeView: {
      // As the list view: rebuilt only when the items change, so that the
      // branches the user opened stay open.
      auto* t = static_cast<QTreeWidget*>(w);
      std::vector<QTreeWidgetItem*> items;
      for (QTreeWidgetItemIterator at(t); *at; ++at) items.push_back(*at);
      bool same = items.size() == c.nodes.size();
      for (size_t i = 0; same && i < items.size(); ++i) {
        const TreeNode& n = c.nodes[i];
        QTreeWidgetItem* parent = items[i]->parent();
        same = items[i]->text(0) == qs(n.text) && items[i]->data(0, Qt::UserRole).toInt() == n.handle &&
               (parent ? parent->data(0, Qt::UserRole).toInt() : 0) == n.parent;
      }
      std::map<int, QTreeWidgetItem*> byHandle;
      if (!same) {
        t->clear();
        for (const TreeNode& n : c.nodes) {
          QTreeWidgetItem* parent = n.parent ? byHandle[n.parent] : nullptr;
          auto* it = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(t);
          it->setText(0, qs(n.text));
          it->setData(0, Qt::UserRole, n.handle);
          byHandle[n.handle] = it;
        }
      } else {
        for (QTreeWidgetItem* it : items) byHandle[it->data(0, Qt::UserRole).toInt()] = it;
      }
      if (auto it = byHandle.find(c.treeSelection); it != byHandle.end() && t->currentItem() != it->second)
        t->setCurrentItem(it->second);
      break;
    }
    case ControlKind::ProgressBar: {
      auto* p = static_cast<QProgressBar*>(w);
      p->setRange(std::min(c.low, c.high), std::max(c.low, c.high));
      p->setValue(c.pos);
      break;
    }
    case ControlKind::Slider: {
      auto* s = static_cast<QSlider*>(w);
      s->setRange(std::min(c.low, c.high), std::max(c.low, c.high));
      s->setSingleStep(c.lineStep);
      s->setPageStep(c.pageStep);
      s->setTickInterval(c.tickEvery);
      s->setTickPosition(c.tickEvery > 0 ? QSlider::TicksBelow : QSlider::NoTicks);
      s->setValue(c.pos);
      break;
    }
  }
  w->setEnabled(c.enabled);
  w->setVisible(c.visible);
  if (c.backColour != kNoControlColour || c.textColour != kNoControlColour) {
    QPalette pal = w->palette();
    auto qc = [](uint32_t ref) { return gdi::qColorOfRef(ref); };
    if (c.backColour != kNoControlColour)
      for (QPalette::ColorRole r : {QPalette::Window, QPalette::Base, QPalette::Button}) pal.setColor(r, qc(c.backColour));
    if (c.textColour != kNoControlColour)
      for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(r, qc(c.textColour));
    w->setPalette(pal);
    w->setAutoFillBackground(c.backColour != kNoControlColour);
  }
  if (m_dlg.explicitLayout() && !c.rect.isEmpty()) {
    // A dialog that places its controls itself once they were laid out
    // automatically: the automatic layout would put them back, over
    // each other, at the next resize, and the least size it gave a label
    // of wrapped lines would keep it taller than its place.
    if (QLayout* l = m_root->layout()) delete l;
    w->setMinimumSize(0, 0);
    w->setGeometry(c.rect);
  }
}

void QtDialogView::showSelection(int index) {
  if (index < 0 || size_t(index) >= m_widgets.size()) return;
  const DialogControl& c = m_dlg.controls()[size_t(index)];
  QSignalBlocker block(m_widgets[size_t(index)]);
  if (auto* e = qobject_cast<QLineEdit*>(m_widgets[size_t(index)])) {
    const int size = int(c.text.size());
    if (lineSelection(e) == std::pair(std::min(c.selStart, size), std::min(c.selEnd, size))) return;
    const int start = widgetPosition(c.text, c.selStart), end = widgetPosition(c.text, c.selEnd);
    if (end > start) e->setSelection(start, end - start);
    else e->setCursorPosition(end);
  } else if (auto* pe = qobject_cast<QPlainTextEdit*>(m_widgets[size_t(index)])) {
    if (textSelection(pe) == std::pair(std::min(c.selStart, int(c.text.size())), std::min(c.selEnd, int(c.text.size()))))
      return;
    QTextCursor cur = pe->textCursor();
    cur.setPosition(widgetPosition(c.text, c.selStart));
    cur.setPosition(widgetPosition(c.text, c.selEnd), QTextCursor::KeepAnchor);
    pe->setTextCursor(cur);
  }
}

// A dialog whose init places the controls of an automatically laid out
// template (it gives them rectangles): the automatic layout steps aside
// for good, so that it does not put them back when it next runs. A
// control given no rectangle keeps the place the layout gave it.
void QtDialogView::takeExplicitLayout() {
  QLayout* automatic = m_root->layout();
  if (!m_dlg.explicitLayout() || !automatic) return;
  const auto& cs = m_dlg.controls();
  automatic->setGeometry(m_root->contentsRect());  // a window not shown yet is laid out only when asked
  std::vector<QRect> placed;
  for (QWidget* w : m_widgets) placed.push_back(w->geometry());
  delete automatic;
  QRect bounds;
  for (size_t i = 0; i < cs.size() && i < m_widgets.size(); ++i) {
    if (m_widgets[i]->parentWidget() != m_root) continue;  // inside a group box's own layout
    const QRect r = cs[i].rect.isEmpty() ? placed[i] : cs[i].rect;
    m_widgets[i]->setGeometry(r);
    bounds = bounds.united(r);
  }
  QSize size = m_dlg.windowRect().size();
  if (size.isEmpty()) size = QSize(bounds.right() + 10, bounds.bottom() + 10);
  m_root->setFixedSize(size);
}

void QtDialogView::controlChanged(int index) {
  takeExplicitLayout();
  sync(index);
}

void QtDialogView::dialogChanged() {
  takeExplicitLayout();
  if (m_window) {
    m_window->setWindowTitle(qs(m_dlg.caption()));
    m_window->setEnabled(m_dlg.isWindowEnabled());
    if (!m_dlg.isWindowShown() && m_window->isVisible()) {
      m_window->hide();
      m_hiddenByModel = true;
    } else if (m_dlg.isWindowShown() && m_hiddenByModel) {
      m_hiddenByModel = false;
      m_window->show();
    }
    QRect r = m_dlg.windowRect();
    if (m_dlg.explicitLayout() && !r.isEmpty()) {
      m_root->setFixedSize(r.size());
      m_window->move(r.topLeft());
    } else if (!r.isNull()) {
      m_window->move(r.topLeft());
    }
  } else {
    m_root->setEnabled(m_dlg.isWindowEnabled());
  }
}

void QtDialogView::noteGeometry() {
  if (!m_window) return;
  m_dlg.noteWindowRect(QRect(m_window->pos(), m_window->size()));
  noteControlRects();
}

void QtDialogView::noteControlRects() {
  if (m_dlg.explicitLayout()) return;
  const auto& cs = m_dlg.controls();
  for (size_t i = 0; i < cs.size() && i < m_widgets.size(); ++i)
    m_dlg.noteControlRect(cs[i].id, QRect(m_widgets[i]->mapTo(m_root, QPoint(0, 0)),
                                          m_widgets[i]->size()));
}

void QtDialogView::focusChanged(int id) {
  QWidget* w = widgetOf(id);
  if (!w || w->hasFocus()) return;
  w->setFocus(Qt::OtherFocusReason);
  // An edit that let its selection go when it lost the focus shows the
  // one it keeps.
  const auto& cs = m_dlg.controls();
  for (size_t i = 0; i < cs.size(); ++i)
    if (cs[i].id == id && cs[i].isEdit()) return showSelection(int(i));
}

void QtDialogView::timersChanged() {
  const auto& want = m_dlg.timers();
  for (auto it = m_timers.begin(); it != m_timers.end();) {
    if (!want.count(it->first)) {
      it->second->stop();
      it->second->deleteLater();
      it = m_timers.erase(it);
    } else {
      ++it;
    }
  }
  for (auto [id, ms] : want) {
    QTimer*& t = m_timers[id];
    if (!t) {
      t = new QTimer(m_root);
      Dialog* dlg = &m_dlg;
      int timerId = id;
      QObject::connect(t, &QTimer::timeout, t, [dlg, timerId] { dlg->userTimer(timerId); });
    }
    t->start(ms);
  }
}

void QtDialogView::workPosted() {
  Dialog* dlg = &m_dlg;
  auto link = m_link;
  QTimer::singleShot(0, m_root, [dlg, link] {
    if (link->view) dlg->runPosted();
  });
}

void QtDialogView::ended() {
  if (!m_window) return;
  if (m_dlg.isModeless()) m_window->hide();
  else m_window->done(m_dlg.result());
}

bool QtDialogView::onKey(QKeyEvent* e) {
  int k = e->key();
  if (k != Qt::Key_Escape && k != Qt::Key_Return && k != Qt::Key_Enter && k != Qt::Key_F1)
    // A plain letter no control took: the model may press the control
    // that underlines it.
    return !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && m_dlg.userKey(k, unsigned(e->modifiers()));
  m_dlg.userKey(k, unsigned(e->modifiers()));
  return true;
}

bool QtDialogView::onInput(QWidget* w, QEvent* e) {
  if (e->type() == QEvent::Shortcut)
    if (auto* label = qobject_cast<QLabel*>(w); label && label->buddy()) {
      label->buddy()->setFocus(Qt::ShortcutFocusReason);
      return true;
    }
  int id = idOf(w);
  if (e->type() == QEvent::ContextMenu) {
    // A right click on a control asks the dialog once (a list's viewport
    // leaves that to its list; a disabled control gives the dialog the
    // point alone). A click on an enabled control the dialog does not
    // take goes on to the dialog's window; a disabled button would keep
    // it, so it ends here.
    if (w->parentWidget() && idOf(w->parentWidget()) == id) return false;
    return m_dlg.userContextMenu(id, static_cast<QContextMenuEvent*>(e)->globalPos()) || !w->isEnabled();
  }
  if (e->type() == QEvent::FocusIn) {
    if (m_dlg.focusId() != id) m_dlg.userFocus(id);
    return false;
  }
  if (e->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(e)->button() == Qt::RightButton && w->parentWidget() &&
      qobject_cast<QTreeWidget*>(w->parentWidget())) {
    // A list view's right button, when its input handling takes it.
    const DialogControl* c = m_dlg.control(id);
    return c && c->listInputProc && m_dlg.userListRightButton(id);
  }
  if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
    auto* list = w->parentWidget() ? qobject_cast<QListWidget*>(w->parentWidget()) : nullptr;
    auto* me = static_cast<QMouseEvent*>(e);
    const DialogControl* c = m_dlg.control(id);
    if (!list || !c || !c->listInputProc) return false;
    if (me->button() == Qt::RightButton && e->type() == QEvent::MouseButtonPress) return m_dlg.userListRightButton(id);
    if (me->button() != Qt::LeftButton) return false;
    const int row = list->indexAt(me->position().toPoint()).row();
    if (row < 0) return false;
    list->setFocus();
    m_dlg.userClickItem(id, row);
    list->viewport()->update();
    if (e->type() == QEvent::MouseButtonPress) {
      const QPoint at = me->globalPosition().toPoint();
      m_dlg.userListMouse(id, DialogControl::Mouse::Press, at.x(), at.y());
    }
    return true;
  }
  if (e->type() == QEvent::MouseMove || e->type() == QEvent::MouseButtonRelease) {
    auto* list = w->parentWidget() ? qobject_cast<QListWidget*>(w->parentWidget()) : nullptr;
    auto* me = static_cast<QMouseEvent*>(e);
    const DialogControl* c = m_dlg.control(id);
    if (!list || !c || !c->listInputProc) return false;
    const bool release = e->type() == QEvent::MouseButtonRelease;
    if (release ? me->button() != Qt::LeftButton : !(me->buttons() & Qt::LeftButton)) return false;
    const QPoint at = me->globalPosition().toPoint();
    // The hook may close the dialog on a release: this view is not
    // touched after it.
    return m_dlg.userListMouse(id, release ? DialogControl::Mouse::Release : DialogControl::Mouse::Move, at.x(),
                               at.y());
  }
  if (e->type() != QEvent::KeyPress) return false;
  auto* ke = static_cast<QKeyEvent*>(e);
  if (qobject_cast<QListWidget*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QTreeWidget*>(w)) {
    QWidget* list = w;
    const DialogControl* c = m_dlg.control(id);
    if (!c || !c->listInputProc || (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) return false;
    const QList<uint> typed = ke->text().toUcs4();
    const char32_t ch = typed.size() == 1 && typed.front() >= 32 ? char32_t(typed.front()) : 0;
    if (!m_dlg.userListKey(id, ke->key(), ch)) return false;
    if (auto* view = qobject_cast<QListWidget*>(list)) view->viewport()->update();
    else list->update();
    return true;
  }
  // F1 in any control reaches the model (and so the message filters).
  if (ke->key() == Qt::Key_F1) {
    m_dlg.userKey(Qt::Key_F1, unsigned(ke->modifiers()));
    return true;
  }
  // A plain letter on a button answers as its underlined letter does with
  // Alt: the model presses the control that underlines it.
  if (qobject_cast<QAbstractButton*>(w) && !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
    return m_dlg.userKey(ke->key(), unsigned(ke->modifiers()));
  // Enter in a multi-line edit goes to the model: a new line where the
  // edit takes it (or with Ctrl), else the default button.
  if (auto* pe = qobject_cast<QPlainTextEdit*>(w); pe && (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter)) {
    const auto [start, end] = textSelection(pe);
    m_dlg.userSelectText(id, start, end);
    m_dlg.userKey(ke->key(), unsigned(ke->modifiers()));
    return true;
  }
  auto* le = qobject_cast<QLineEdit*>(w);
  auto* pe = qobject_cast<QPlainTextEdit*>(w);
  if ((!le && !pe) || (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) return false;
  // The key's characters, each a code point: a letter of any script is
  // one character of the text, as a paste brings it.
  const QList<uint> typed = ke->text().toUcs4();
  if (typed.isEmpty()) return false;
  for (uint u : typed)
    // Enter, Tab, Escape and Delete are no characters of the text; a
    // multi-line edit deletes by itself (a line break goes whole).
    if ((u != 8 && u < 32) || u == 127 || (u >= 0x80 && u < 0xA0) || (u == 8 && (pe || typed.size() != 1)))
      return false;
  // A typed character goes through the model, which keeps the limit and
  // the dialog's character handling, where the widget's caret is.
  const auto [start, end] = le ? lineSelection(le) : textSelection(pe);
  m_dlg.userSelectText(id, start, end);
  for (uint u : typed) m_dlg.userChar(id, char32_t(u));
  return true;
}

// ---- sheets --------------------------------------------------------------------

namespace {

class QtSheetView : public SheetView {
 public:
  QtSheetView(PropertySheet& sheet, QWidget* owner);
  ~QtSheetView() override;
  DialogWindow* window() const { return m_window; }
  void pageCreating(int index) override;
  void activeChanged(int index) override;
  void sheetChanged() override;
  void ended() override;
  void pageAdded(int index) override;
  void pageRemoved(int index) override;

 private:
  PropertySheet& m_sheet;
  DialogWindow* m_window;
  QTabWidget* m_tabs;
  QPushButton* m_ok;
  QPushButton* m_cancel;
  QPushButton* m_apply;
  QPushButton* m_help;
  std::vector<std::unique_ptr<QtDialogView>> m_pages;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

QtSheetView::QtSheetView(PropertySheet& sheet, QWidget* owner) : m_sheet(sheet) {
  m_window = new DialogWindow(owner);
  auto* v = new QVBoxLayout(m_window);
  m_tabs = new QTabWidget(m_window);
  // Every tab shows at once: the sheet is as wide as its row of tabs.
  m_tabs->setUsesScrollButtons(false);
  m_tabs->tabBar()->setExpanding(false);
  v->addWidget(m_tabs);
  for (int i = 0; i < sheet.pageCount(); ++i) {
    auto* holder = new QWidget;
    new QVBoxLayout(holder);
    m_tabs->addTab(holder, qs(sheet.page(i)->pageCaption()));
  }
  m_pages.resize(size_t(sheet.pageCount()));
  auto* row = new QHBoxLayout;
  row->addStretch();
  m_ok = new QPushButton("OK", m_window);
  m_cancel = new QPushButton("Cancel", m_window);
  m_apply = new QPushButton("&Apply", m_window);
  m_help = new QPushButton("Help", m_window);
  for (QPushButton* b : {m_ok, m_cancel, m_apply, m_help}) {
    b->setAutoDefault(false);
    row->addWidget(b);
  }
  m_ok->setObjectName("ctl1");
  m_cancel->setObjectName("ctl2");
  m_apply->setObjectName(QString("ctl%1").arg(kIdApplyNow));
  m_help->setObjectName(QString("ctl%1").arg(kIdHelpCommand));
  m_ok->setDefault(true);
  v->addLayout(row);
  PropertySheet* s = &sheet;
  auto alive = m_alive;
  QObject::connect(m_ok, &QPushButton::clicked, m_ok, [s] { s->userOk(); });
  QObject::connect(m_cancel, &QPushButton::clicked, m_cancel, [s] { s->userCancel(); });
  QObject::connect(m_apply, &QPushButton::clicked, m_apply, [s] { s->userApply(); });
  QObject::connect(m_help, &QPushButton::clicked, m_help, [s] { s->userHelp(); });
  QObject::connect(m_tabs, &QTabWidget::currentChanged, m_tabs, [this, s, alive](int i) {
    if (!*alive) return;
    if (i != s->activeIndex()) s->userSelectPage(i);
    QSignalBlocker b(m_tabs);
    m_tabs->setCurrentIndex(s->activeIndex());  // a page that refused stays
  });
  m_window->onKey = [s, alive](QKeyEvent* e) {
    if (!*alive) return false;
    int k = e->key();
    if (k != Qt::Key_Escape && k != Qt::Key_Return && k != Qt::Key_Enter && k != Qt::Key_F1)
      return false;
    if (PropertyPage* p = s->activePage()) p->userKey(k, unsigned(e->modifiers()));
    return true;
  };
  m_window->onClose = [s, alive] {
    if (*alive) s->userCancel();
  };
  sheetChanged();
}

QtSheetView::~QtSheetView() {
  *m_alive = false;
  for (int i = 0; i < m_sheet.pageCount(); ++i)
    if (m_pages[size_t(i)]) m_sheet.page(i)->attachView(nullptr);
  m_pages.clear();
  m_window->hide();
  m_window->deleteLater();
}

void QtSheetView::pageCreating(int index) {
  QWidget* holder = m_tabs->widget(index);
  auto view = std::make_unique<QtDialogView>(*m_sheet.page(index), m_window, holder);
  holder->layout()->addWidget(view->root());
  m_sheet.page(index)->attachView(view.get());
  m_pages[size_t(index)] = std::move(view);
}

void QtSheetView::pageAdded(int index) {
  auto* holder = new QWidget;
  new QVBoxLayout(holder);
  QSignalBlocker b(m_tabs);
  m_tabs->insertTab(index, holder, qs(m_sheet.page(index)->pageCaption()));
  m_pages.insert(m_pages.begin() + index, nullptr);
}

void QtSheetView::pageRemoved(int index) {
  if (index < 0 || size_t(index) >= m_pages.size()) return;
  QSignalBlocker b(m_tabs);
  QWidget* holder = m_tabs->widget(index);
  m_tabs->removeTab(index);
  m_pages.erase(m_pages.begin() + index);  // the page's window goes with its view
  delete holder;
}

void QtSheetView::activeChanged(int index) {
  QSignalBlocker b(m_tabs);
  m_tabs->setCurrentIndex(index);
  // A page made later than the first may need more room than the window
  // has: once its controls are laid out the window grows to show it
  // whole, and never shrinks.
  QTimer::singleShot(0, m_window, [w = m_window] {
    if (w->layout()) w->layout()->activate();
    const QSize want = w->sizeHint().expandedTo(w->size());
    if (want != w->size()) w->resize(want);
  });
}

void QtSheetView::sheetChanged() {
  m_window->setWindowTitle(qs(m_sheet.caption()));
  m_apply->setVisible(!m_sheet.applyHidden());
  m_apply->setEnabled(m_sheet.applyEnabled());
  m_ok->setEnabled(m_sheet.okEnabled());
  m_ok->setText(qs(m_sheet.okText()));
}

void QtSheetView::ended() { m_window->done(m_sheet.result()); }

// Set once the program is ending: nobody answers a question any more.
bool g_questionsRefused = false;
// The modal dialogs up, the newest last.
std::vector<Dialog*> g_modalDialogs;

}  // namespace

// ---- the host ----------------------------------------------------------------------

int QtDialogHost::runModal(Dialog& dlg, QWidget* owner, intptr_t initParam) {
  if (!haveApp() || g_questionsRefused) return -1;
  owner = modalOwner(owner);
  QtDialogView view(dlg, owner, nullptr);
  dlg.attachView(&view);
  dlg.start(owner, initParam, false);
  if (!dlg.isEnded()) {
    view.window()->setWindowModality(Qt::ApplicationModal);
    placeOnScreen(view.window(), owner, dlg.windowRect().topLeft());
    g_modalDialogs.push_back(&dlg);
    view.window()->exec();
    g_modalDialogs.erase(std::find(g_modalDialogs.begin(), g_modalDialogs.end(), &dlg));
  }
  int result = dlg.result();
  dlg.finish();
  dlg.attachView(nullptr);
  return result;
}

void enableOwnerWindow(QWidget* window, bool enable) {
  if (!window) return;
  if (enable) {
    window->setEnabled(true);
    return;
  }
  std::vector<QWidget*> owned;
  for (QWidget* w : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (w->isWindow() && w->isEnabled()) owned.push_back(w);
  window->setEnabled(false);
  for (QWidget* w : owned) w->setEnabled(true);
}

bool QtDialogHost::showModeless(Dialog& dlg, QWidget* owner, intptr_t initParam) {
  if (!haveApp()) return false;
  auto view = std::make_unique<QtDialogView>(dlg, owner, nullptr);
  QtDialogView* v = view.get();
  dlg.adoptView(std::move(view));
  dlg.start(owner, initParam, true);
  if (dlg.isEnded()) {
    dlg.finish();
    dlg.adoptView(nullptr);
    return false;
  }
  placeOnScreen(v->window(), owner, dlg.windowRect().topLeft());
  v->window()->show();
  return true;
}

void QtDialogHost::closeModeless(Dialog& dlg) {
  dlg.finish();
  dlg.adoptView(nullptr);
}

int QtDialogHost::runSheet(PropertySheet& sheet, QWidget* owner) {
  if (!haveApp() || sheet.pageCount() == 0) return -1;
  QtSheetView view(sheet, modalOwner(owner ? owner : sheet.parent()));
  sheet.attachView(&view);
  sheet.start(owner);
  if (!sheet.isEnded()) {
    view.window()->setWindowModality(Qt::ApplicationModal);
    view.window()->exec();
  }
  int result = sheet.result();
  sheet.finish();
  sheet.attachView(nullptr);
  return result;
}


bool refuseQuestions() {
  g_questionsRefused = true;
  bool up = false;
  for (Dialog* dlg : std::vector<Dialog*>(g_modalDialogs.rbegin(), g_modalDialogs.rend()))
    if (!dlg->isEnded()) {
      dlg->endDialog(kIdCancel);
      up = true;
    }
  if (!haveApp()) return up;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
      box->done(0);
      up = true;
    }
  return up;
}

int QtDialogHost::systemMessageBox(QWidget* owner, std::string_view text, std::string_view caption,
                                   unsigned style) {
  if (g_questionsRefused) return messageBoxRefusal(style);
  if (!haveApp()) return messageBoxDefault(style);
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (style & kMbIconMask) {
    case kMbIconStop: icon = QMessageBox::Critical; break;
    case kMbIconQuestion: icon = QMessageBox::Question; break;
    case kMbIconExclamation: icon = QMessageBox::Warning; break;
    case kMbIconInformation: icon = QMessageBox::Information; break;
    default: break;
  }
  QMessageBox box(icon, qs(caption), qs(text), QMessageBox::NoButton, modalOwner(owner));
  std::map<QAbstractButton*, int> ids;
  QAbstractButton* escape = nullptr;
  std::vector<int> buttons = messageBoxButtons(style);
  for (int id : buttons) {
    const char* label = id == kIdOk ? "OK" : id == kIdCancel ? "Cancel" : id == kIdYes ? "&Yes"
                        : id == kIdNo ? "&No" : id == 3 ? "&Abort" : id == 4 ? "&Retry" : "&Ignore";
    QPushButton* b = box.addButton(label, QMessageBox::ActionRole);
    ids[b] = id;
    if (id == messageBoxDefault(style)) box.setDefaultButton(b);
    if (id == kIdCancel) escape = b;
  }
  if (!escape && buttons.size() == 1) escape = ids.begin()->first;
  if (escape) box.setEscapeButton(escape);
  if (style & kMbSystemModal) box.setWindowModality(Qt::ApplicationModal);
  box.exec();
  if (g_questionsRefused) return messageBoxRefusal(style);
  auto it = ids.find(box.clickedButton());
  return it != ids.end() ? it->second : messageBoxDefault(style);
}

namespace {

// One line of a file dialog's type list: the program's description with
// its patterns once, blank-separated in the closing brackets, where Qt
// reads them ("Report Files (*.KSQ;*.KP6)" with "*.KSQ;*.KP6" becomes
// "Report Files (*.KSQ *.KP6)"). A description that does not end with
// its own patterns gets them added.
QString filterLine(const std::string& description, const std::string& patterns) {
  QStringList list;
  for (const QString& p : qs(patterns).split(';', Qt::SkipEmptyParts)) list << p.trimmed();
  QString text = qs(description).trimmed();
  const qsizetype open = text.lastIndexOf('(');
  if (open >= 0 && text.endsWith(')')) {
    const QString shown = text.mid(open + 1, text.size() - open - 2);
    if (shown.split(QRegularExpression("[; ]"), Qt::SkipEmptyParts).join(';').compare(list.join(';'),
                                                                                      Qt::CaseInsensitive) == 0)
      text = text.left(open).trimmed();
  }
  return text + " (" + list.join(' ') + ")";
}

// The file dialog with the program's own answer to OK: the accept
// check may end it at once, even without a file name.
class ProgramFileDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;
  std::function<bool()> acceptNow;
  bool endedByCheck = false;

 protected:
  void accept() override {
    if (acceptNow && acceptNow()) {
      endedByCheck = true;
      QDialog::accept();
      return;
    }
    QFileDialog::accept();
  }
};

// F1 and the context menu ("What's This?") of an added control ask for
// help on its topic.
void addControlHelp(QWidget* w, int topic, const std::function<void(int)>& onHelp) {
  if (!w || !topic || !onHelp) return;
  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), w, w, [onHelp, topic] { onHelp(topic); }, Qt::WidgetShortcut);
  (void)f1;
  w->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(w, &QWidget::customContextMenuRequested, w, [w, onHelp, topic](const QPoint& at) {
    QMenu menu(w);
    QAction* what = menu.addAction("What's This?");
    if (menu.exec(w->mapToGlobal(at)) == what) onHelp(topic);
  });
}

}  // namespace

bool QtDialogHost::runFileDialog(FileDialogRequest& r, QWidget* owner) {
  if (!haveApp()) return false;
  ProgramFileDialog fd(modalOwner(owner), qs(r.title), qs(r.initialDir));
  fd.setOption(QFileDialog::DontUseNativeDialog, true);
  fd.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  fd.setFileMode(!r.save && (r.flags & kOfnFileMustExist) ? QFileDialog::ExistingFile
                                                          : QFileDialog::AnyFile);
  if (r.save && !(r.flags & kOfnOverwritePrompt))
    fd.setOption(QFileDialog::DontConfirmOverwrite, true);
  QStringList filters;
  for (const auto& [desc, pat] : r.filters) filters << filterLine(desc, pat);
  if (!filters.isEmpty()) {
    fd.setNameFilters(filters);
    int i = r.filterIndex >= 1 && r.filterIndex <= filters.size() ? r.filterIndex - 1 : 0;
    fd.selectNameFilter(filters[i]);
  }
  // The program's patterns ignore case, whatever the file system does.
  fd.setFilter(fd.filter() & ~QDir::CaseSensitive);
  if (!r.fileName.empty()) fd.selectFile(qs(r.fileName));
  if (!r.defaultExt.empty()) fd.setDefaultSuffix(qs(r.defaultExt));
  QCheckBox* check = nullptr;
  QComboBox* combo = nullptr;
  if (auto* grid = qobject_cast<QGridLayout*>(fd.layout())) {
    int row = grid->rowCount();
    if (r.checkBoxId) {
      check = new QCheckBox(qs(r.checkBoxText), &fd);
      check->setObjectName(QString("ctl%1").arg(r.checkBoxId));
      check->setChecked(r.checkBoxChecked);
      addControlHelp(check, r.checkBoxHelpTopic, r.onControlHelp);
      grid->addWidget(check, row++, 0, 1, -1);
    }
    if (r.comboId) {
      auto* label = new QLabel(qs(r.comboLabel), &fd);
      combo = new QComboBox(&fd);
      combo->setObjectName(QString("ctl%1").arg(r.comboId));
      label->setBuddy(combo);
      addControlHelp(label, r.comboHelpTopic, r.onControlHelp);
      addControlHelp(combo, r.comboHelpTopic, r.onControlHelp);
      grid->addWidget(label, row, 0);
      grid->addWidget(combo, row++, 1, 1, -1);
    }
    if ((r.flags & kOfnShowHelp) && r.onHelp) {
      auto* help = new QPushButton("&Help", &fd);
      std::function<void()> onHelp = r.onHelp;
      QObject::connect(help, &QPushButton::clicked, help, [onHelp] { onHelp(); });
      grid->addWidget(help, row, 2);
    }
  }
  // The combo as the request holds it.
  auto showCombo = [&r, combo] {
    if (!combo) return;
    QSignalBlocker quiet(combo);
    combo->clear();
    for (const std::string& s : r.comboItems) combo->addItem(qs(s));
    combo->setCurrentIndex(r.comboSelection);
    combo->setEnabled(r.comboEnabled);
  };
  showCombo();
  // The file named: a selection in the list, or the name typed.
  auto* nameEdit = fd.findChild<QLineEdit*>("fileNameEdit");
  auto typedPath = [&fd, nameEdit]() -> std::string {
    const QString typed = nameEdit ? nameEdit->text().trimmed() : QString();
    if (typed.isEmpty()) return {};
    return fromQString(QDir(fd.directory()).absoluteFilePath(typed));
  };
  if (r.onFileChanged) {
    auto last = std::make_shared<std::string>(fileDialogPath(r, r.fileName));
    r.onFileChanged(r, *last);
    showCombo();
    auto changed = [&r, last, showCombo](const std::string& path) {
      if (path == *last) return;
      *last = path;
      r.onFileChanged(r, path);
      showCombo();
    };
    QObject::connect(&fd, &QFileDialog::currentChanged, &fd,
                     [changed](const QString& path) { changed(fromQString(path)); });
    if (nameEdit)
      QObject::connect(nameEdit, &QLineEdit::textChanged, &fd, [changed, typedPath] { changed(typedPath()); });
  }
  // The values of the moment, for the accept check.
  auto readValues = [&] {
    r.fileName = typedPath();
    if (check) r.checkBoxChecked = check->isChecked();
    if (combo) r.comboSelection = combo->currentIndex();
  };
  if (r.onAccept) {
    fd.acceptNow = [&] {
      readValues();
      return r.onAccept(r);
    };
    // OK stays available while the check may end the dialog without a
    // name: the dialog itself disables it for an empty name.
    auto* buttons = fd.findChild<QDialogButtonBox*>("buttonBox");
    QPushButton* ok = buttons ? buttons->button(r.save ? QDialogButtonBox::Save : QDialogButtonBox::Open) : nullptr;
    if (ok && check) {
      auto keepEnabled = [ok, check] {
        if (check->isChecked()) QTimer::singleShot(0, ok, [ok, check] {
            if (check->isChecked()) ok->setEnabled(true);
          });
      };
      QObject::connect(check, &QCheckBox::toggled, ok, keepEnabled);
      if (nameEdit) QObject::connect(nameEdit, &QLineEdit::textChanged, ok, keepEnabled);
      QObject::connect(&fd, &QFileDialog::currentChanged, ok, keepEnabled);
      QObject::connect(&fd, &QFileDialog::directoryEntered, ok, keepEnabled);
      keepEnabled();
    }
  }
  if (fd.exec() != QDialog::Accepted) return false;
  if (fd.endedByCheck) {
    if (!filters.isEmpty()) r.filterIndex = int(filters.indexOf(fd.selectedNameFilter())) + 1;
    return true;
  }
  if (fd.selectedFiles().isEmpty()) return false;
  r.fileName = fromQString(fd.selectedFiles().first());
  if (!filters.isEmpty()) r.filterIndex = int(filters.indexOf(fd.selectedNameFilter())) + 1;
  if (check) r.checkBoxChecked = check->isChecked();
  if (combo) r.comboSelection = combo->currentIndex();
  return true;
}

bool QtDialogHost::runFolderDialog(FolderRequest& r, QWidget* owner) {
  if (!haveApp()) return false;
  QFileDialog fd(modalOwner(owner), qs(r.title), qs(r.initialDir));
  fd.setOption(QFileDialog::DontUseNativeDialog, true);
  fd.setFileMode(QFileDialog::Directory);
  fd.setOption(QFileDialog::ShowDirsOnly, true);
  if (fd.exec() != QDialog::Accepted || fd.selectedFiles().isEmpty()) return false;
  r.path = fromQString(fd.selectedFiles().first());
  return true;
}

void QtDialogHost::beep() {
  if (haveApp()) QApplication::beep();
}

void QtDialogHost::openPage(const std::string& path) {
  // The desktop's opener, whose browser writes nothing into this
  // program's output; Qt's own way where there is none.
  if (!startDetached("xdg-open", {path})) QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

QRect QtDialogHost::desktopRect() {
  if (haveApp())
    if (QScreen* s = QGuiApplication::primaryScreen()) return s->geometry();
  return {0, 0, 1024, 768};
}

QMargins QtDialogHost::dialogFrame(const Dialog& dlg) {
  QWidget* w = dialogWindow(dlg);
  if (!w || !w->isWindow()) return {};
  w->winId();  // the window exists: its frame is as the platform knows it
  return w->windowHandle() ? w->windowHandle()->frameMargins() : QMargins();
}

QWidget* dialogWindow(const Dialog& dlg) {
  auto* v = dynamic_cast<QtDialogView*>(dlg.view());
  return v ? v->root() : nullptr;
}

QWidget* controlWidget(const Dialog& dlg, int id) {
  auto* v = dynamic_cast<QtDialogView*>(dlg.view());
  return v ? v->widgetOf(id) : nullptr;
}

}  // namespace kes
