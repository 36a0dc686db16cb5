// What a person does in the programs' real Qt windows (the Qt dialog
// host), offscreen: menus clicked in the menu bar, the dialogs that come
// up worked by QTest clicks and keys on their controls, one step at a
// time, each waiting for its window. Controls are found by their number
// (the Qt host names them "ctl<id>").
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>

#include "platform/commands/menus.h"
#include "platform/ui/dialog.h"
#include "tests/support/testsupport.h"

namespace kes::test {

// The steps: each waits until the window of its title is on top (a popup
// menu is "menu"), acts on it and answers whether it is done; a step that
// is not done is asked again. A click that opens another window is
// posted, so that the steps go on inside that window's loop. A window
// still up the hang bound after the last step was done (or the steps
// began) is closed, and the test fails.
class UserSteps {
 public:
  using Act = std::function<bool(QWidget& window)>;
  UserSteps() {
    QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
  }
  void add(const QString& title, Act act) { m_steps.push_back({title, std::move(act)}); }
  // Runs the steps while start (which opens the first window) runs.
  void run(const std::function<void()>& start) {
    m_clock.start();
    m_timer.start(20);
    start();
    m_timer.stop();
  }
  bool done() const { return m_steps.empty(); }
  QString waitingFor() const { return m_steps.empty() ? QString() : m_steps.front().title; }

 private:
  void tick() {
    QWidget* top = QApplication::activePopupWidget();
    if (!top) top = QApplication::activeModalWidget();
    if (!top) return;
    if (m_clock.elapsed() > kHangBoundMs) {
      // What the window on top says (a message box's text).
      std::string texts;
      for (auto* l : top->findChildren<QLabel*>()) texts += " [" + l->text().toStdString() + "]";
      ADD_FAILURE() << "waiting for " << waitingFor().toStdString() << ", on top: " << top->windowTitle().toStdString()
                    << texts;
      top->close();
      return;
    }
    if (m_steps.empty()) return;
    const QString title = qobject_cast<QMenu*>(top) ? QString("menu") : top->windowTitle();
    if (title != m_steps.front().title) return;
    if (m_steps.front().act(*top)) {
      m_steps.pop_front();
      m_clock.restart();  // the bound is each step's own
    }
  }
  struct Step {
    QString title;
    Act act;
  };
  std::deque<Step> m_steps;
  QTimer m_timer;
  QElapsedTimer m_clock;
};

template <typename W>
W* control(QWidget& window, int id) {
  return window.findChild<W*>(QString("ctl%1").arg(id));
}

// Where a click lands on a control: a radio button or a check box on its
// box, anything else in its middle.
inline QPoint clickPoint(const QWidget* w) {
  const bool box = qobject_cast<const QRadioButton*>(w) || qobject_cast<const QCheckBox*>(w);
  return QPoint(box ? std::min(8, w->width() / 2) : w->width() / 2, w->height() / 2);
}
// A click now, or posted where it opens another window.
inline bool click(QWidget& window, int id) {
  auto* w = control<QWidget>(window, id);
  if (!w || !w->isEnabled() || !w->isVisible()) return false;
  QTest::mouseClick(w, Qt::LeftButton, {}, clickPoint(w));
  return true;
}
inline bool post(QWidget& window, int id) {
  auto* w = control<QWidget>(window, id);
  if (!w || !w->isEnabled() || !w->isVisible()) return false;
  QTimer::singleShot(0, w, [w] { QTest::mouseClick(w, Qt::LeftButton, {}, clickPoint(w)); });
  return true;
}

// A drop-down list's entry of that text made current with the arrow keys,
// as a person does; true once it is.
inline bool chooseComboEntry(QWidget& window, int id, const QString& text) {
  auto* combo = control<QComboBox>(window, id);
  if (!combo || combo->findText(text) < 0) return false;
  if (combo->currentText() == text) return true;
  combo->setFocus();
  QTest::keyClick(combo, combo->currentIndex() < combo->findText(text) ? Qt::Key_Down : Qt::Key_Up);
  return combo->currentText() == text;
}

// The row of a field list (a list view, the name first after a two
// character mark, "* " for a field in use) made current by a click; true
// once it is. mark, when given, receives the row's mark.
inline bool clickFieldRow(QWidget& window, int id, const QString& name, QString* mark = nullptr) {
  auto* list = control<QTreeWidget>(window, id);
  if (!list) return false;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = list->topLevelItem(i);
    if (item->text(0).mid(2) != name) continue;
    if (mark) *mark = item->text(0).left(2);
    if (list->currentItem() == item) return true;
    list->scrollToItem(item);
    const QRect row = list->visualItemRect(item);
    if (!row.isEmpty()) QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    return false;
  }
  return false;
}
// Select Field: the field's row, then OK.
inline UserSteps::Act pickField(const QString& name) {
  return [name](QWidget& w) { return clickFieldRow(w, 1241, name) && click(w, kIdOk); };
}

// A one-line row list of Sort Order or Group Order, clicked.
inline void clickRow(QWidget& window, int row) {
  auto* list = control<QListWidget>(window, 1239 + row);
  ASSERT_NE(list, nullptr);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
}
inline QString rowText(QWidget& window, int row) {
  auto* list = control<QListWidget>(window, 1239 + row);
  return list && list->count() ? list->item(0)->text() : QString("?");
}

// The page of a property sheet now shown.
inline QWidget* sheetPage(QWidget& sheet) {
  auto* tabs = sheet.findChild<QTabWidget*>();
  return tabs ? tabs->currentWidget() : nullptr;
}
// Shows the sheet's page of that caption by a click on its tab; true once
// it is shown.
inline bool showPage(QWidget& sheet, const QString& caption) {
  auto* tabs = sheet.findChild<QTabWidget*>();
  if (!tabs) return false;
  for (int i = 0; i < tabs->count(); ++i)
    if (tabs->tabText(i) == caption) {
      if (tabs->currentIndex() == i) return true;
      QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(i).center());
      return tabs->currentIndex() == i;
    }
  return false;
}
inline bool clickOnPage(QWidget& sheet, int id) {
  QWidget* page = sheetPage(sheet);
  return page && click(*page, id);
}
// The entry of the popup menu with that text, clicked.
inline bool chooseEntry(QWidget& menu, const QString& text, bool* enabled = nullptr) {
  auto* m = qobject_cast<QMenu*>(&menu);
  for (QAction* a : m ? m->actions() : QList<QAction*>())
    if (a->text() == text) {
      if (enabled) *enabled = a->isEnabled();
      if (!a->isEnabled()) {
        m->close();
        return true;
      }
      QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(a).center());
      return true;
    }
  return false;
}

// The New Total sheet: the name typed, the target chosen with "..." when
// asked, the type (Sum, or the radio button typeRadio: 60 Count), the
// reset radio button of that text, OK.
inline void addTotalSteps(UserSteps& steps, const QString& name, const QString& resetRadio, bool pickTarget,
                          const QString& target = "TOTAL", int typeRadio = 61) {
  steps.add("New Total", [name](QWidget& w) {
    auto* edit = sheetPage(w) ? control<QLineEdit>(*sheetPage(w), 1268) : nullptr;
    if (!edit) return false;
    QTest::keyClicks(edit, name);
    return true;
  });
  if (pickTarget) {
    steps.add("New Total", [](QWidget& w) { return showPage(w, "Target/Type") && post(*sheetPage(w), 1027); });
    steps.add("Select Target Field", pickField(target));
  }
  steps.add("New Total", [resetRadio, typeRadio](QWidget& w) {
    if (!showPage(w, "Target/Type") || !clickOnPage(w, typeRadio)) return false;
    if (!showPage(w, "Reset")) return false;
    QRadioButton* radio = nullptr;
    for (auto* r : sheetPage(w)->findChildren<QRadioButton*>())
      if (r->text() == resetRadio) radio = r;
    if (!radio) return false;
    QTest::mouseClick(radio, Qt::LeftButton, {}, clickPoint(radio));
    return radio->isChecked() && click(w, kIdOk);
  });
}

// A file dialog answered as a person does: once the window is active, a
// click in its name box, the path typed over what it proposes, then the
// dialog's Open or Save button. shownFolder, when given, receives the
// folder the dialog showed first.
inline UserSteps::Act typeFileName(const std::string& path, std::string* shownFolder = nullptr) {
  return [path, shownFolder](QWidget& w) {
    auto* dialog = qobject_cast<QFileDialog*>(&w);
    if (!dialog || !w.isActiveWindow()) return false;
    if (shownFolder) *shownFolder = dialog->directory().absolutePath().toStdString();
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
    if (!name || !buttons) return false;
    QTest::mouseClick(name, Qt::LeftButton);
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(name, QString::fromStdString(path));
    QPushButton* accept = buttons->button(dialog->acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                                          : QDialogButtonBox::Open);
    if (!accept || !accept->isEnabled()) return false;
    QTest::mouseClick(accept, Qt::LeftButton);
    return true;
  };
}

// The menu bar's menu of that title, opened by a click (null: none, or it
// did not open).
inline QMenu* openMenu(QMenuBar* bar, const char* title) {
  for (QAction* a : bar->actions())
    if (a->text() == title && a->menu()) {
      QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(a).center());
      return a->menu()->isVisible() ? a->menu() : nullptr;
    }
  return nullptr;
}
inline QAction* menuEntry(QMenu* menu, uint32_t id) {
  for (QAction* a : menu->actions())
    if (actionCommand(a) == id) return a;
  return nullptr;
}
// Whether a menu entry is enabled as its open menu shows it.
inline bool menuEnabled(QMenuBar* bar, const char* title, uint32_t id) {
  QMenu* menu = openMenu(bar, title);
  if (!menu) return false;
  QAction* a = menuEntry(menu, id);
  const bool on = a && a->isEnabled();
  menu->close();
  return on;
}
// Chooses a menu entry with a click; the windows it opens run the steps.
inline void chooseMenu(QMenuBar* bar, UserSteps& steps, const char* title, uint32_t id) {
  QMenu* menu = openMenu(bar, title);
  ASSERT_NE(menu, nullptr) << title;
  QAction* a = menuEntry(menu, id);
  ASSERT_NE(a, nullptr) << id;
  ASSERT_TRUE(a->isEnabled()) << id;
  steps.run([&] { QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center()); });
  EXPECT_TRUE(steps.done()) << "still waiting for " << steps.waitingFor().toStdString();
}
// A key pressed on a widget; the windows it opens run the steps.
inline void pressKey(QWidget* on, UserSteps& steps, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
  steps.run([&] { QTest::keyClick(on, key, modifiers); });
  EXPECT_TRUE(steps.done()) << "still waiting for " << steps.waitingFor().toStdString();
}

}  // namespace kes::test
