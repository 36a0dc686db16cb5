// A dialog's boxes worked as a person works them, on either dialog host:
// on the scripted host through the dialog's user* calls, on the Qt host
// with QTest keys and clicks on the real widgets (offscreen). What a box
// does with its caret, its selection and its length limit lives in the
// widget on the Qt host and in the model on the scripted one, so a test of
// it runs one table of cases on both: a host that loses one of them fails.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/codepage.h"
#include "platform/ui/dialog.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/scripted_host.h"
#include "tests/support/testsupport.h"
#include "tests/support/typed_keys.h"

namespace kes::test {

enum class HostKind { Scripted, Qt };

inline std::string hostKindName(const ::testing::TestParamInfo<HostKind>& info) {
  return info.param == HostKind::Scripted ? "Scripted" : "Qt";
}

// A modal window as each host knows it: the scripted host by its script
// name ("#10102", or a sheet's name), the Qt host by its window title.
struct DialogName {
  std::string script;
  QString title;
};

// The characters of a box's text (Windows-1252 with kept letters), each
// its code point.
inline std::u32string codePointsOf(std::string_view text) {
  std::u32string out;
  for (size_t at = 0; at < text.size();) out += decodeCp1252Char(text, at);
  return out;
}
// The code points of UTF-8 keys.
inline std::u32string keysOf(std::string_view utf8) {
  const QList<uint> ucs = QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).toUcs4();
  return std::u32string(ucs.begin(), ucs.end());
}

// Positions in a box's text are counted in characters (a kept letter is
// one; in a multi-line box a line break counts two).
class BoxUser {
 public:
  virtual ~BoxUser() = default;
  // Characters typed into a box (UTF-8), one key each.
  virtual void type(int id, std::string_view keys) = 0;
  // One key with modifiers pressed in a box (Ctrl+Enter).
  virtual void key(int id, Qt::Key key, Qt::KeyboardModifiers modifiers) = 0;
  // Characters (UTF-8) an input method commits into a box, as a dead key
  // or a composing keyboard gives them (the scripted host: typed).
  virtual void compose(int id, std::string_view text) = 0;
  // start to end selected with the keys (Home, Right, Shift+Right).
  virtual void select(int id, int start, int end) = 0;
  virtual void click(int id) = 0;
  // The row of a list view whose first cell reads first, clicked.
  virtual void chooseRow(int id, std::string_view first) = 0;
  // A click that opens another modal dialog, which inner works and ends.
  virtual void clickOpening(int id, const DialogName& opened, std::function<void(BoxUser&)> inner) = 0;
  // The text a box shows (line breaks "\r\n") and its selection (start,
  // end; the caret twice).
  virtual std::string text(int id) const = 0;
  virtual std::pair<int, int> selection(int id) const = 0;
  // A property sheet's page brought to the front (no sheet: nothing).
  virtual void page(int index) = 0;
};

// ---- the scripted host --------------------------------------------------------

class ScriptedBoxUser : public BoxUser {
 public:
  ScriptedBoxUser(ScriptedDialogHost& host, Dialog& dlg, PropertySheet* sheet = nullptr)
      : m_host(host), m_dlg(&dlg), m_sheet(sheet) {}
  void type(int id, std::string_view keys) override {
    const DialogControl* c = m_dlg->control(id);
    for (char32_t ch : keysOf(keys)) {
      if (!c || !c->isCombo()) {
        m_dlg->userChar(id, ch);
        continue;
      }
      // A combo's edit tells its whole text after each key, as Qt's does.
      char one[kLongestCp1252Char];
      m_dlg->userType(id, m_dlg->text(id) + std::string(one, encodeCp1252Char(ch, one)));
    }
  }
  void key(int id, Qt::Key key, Qt::KeyboardModifiers modifiers) override {
    if (key == Qt::Key_Backspace) return (void)m_dlg->userChar(id, 8);  // the edit's own key
    m_dlg->userFocus(id);
    m_dlg->userKey(key, unsigned(modifiers.toInt()));
  }
  void compose(int id, std::string_view text) override { type(id, text); }
  void select(int id, int start, int end) override {
    const std::string t = m_dlg->text(id);
    m_dlg->userSelectText(id, int(cp1252BytesOfChars(t, size_t(start))), int(cp1252BytesOfChars(t, size_t(end))));
  }
  void click(int id) override {
    if (!m_sheet) return (void)m_dlg->userClick(id);
    if (id == kIdOk) m_sheet->userOk();
    else if (id == kIdCancel) m_sheet->userCancel();
    else m_dlg->userClick(id);
  }
  void chooseRow(int id, std::string_view first) override {
    for (int r = 0; r < m_dlg->rowCount(id); ++r)
      if (m_dlg->rowText(id, r, 0) == first) return (void)m_dlg->userSelectRow(id, r);
    ADD_FAILURE() << "no row " << first;
  }
  void clickOpening(int id, const DialogName& opened, std::function<void(BoxUser&)> inner) override {
    ScriptedDialogHost& host = m_host;
    host.onDialog(opened.script, [&host, inner](Dialog& d) {
      ScriptedBoxUser user(host, d);
      inner(user);
    });
    click(id);
  }
  std::string text(int id) const override { return m_dlg->text(id); }
  std::pair<int, int> selection(int id) const override {
    const std::string t = m_dlg->text(id);
    const auto [start, end] = m_dlg->sel(id);
    auto chars = [&t](int pos) { return int(cp1252CharCount(std::string_view(t).substr(0, size_t(pos)))); };
    return {chars(start), chars(end)};
  }
  void page(int index) override {
    if (!m_sheet) return;
    m_sheet->userSelectPage(index);
    m_dlg = m_sheet->activePage();
  }

 private:
  ScriptedDialogHost& m_host;
  Dialog* m_dlg;
  PropertySheet* m_sheet;
};

// ---- the Qt host --------------------------------------------------------------

// Runs act on the first active modal window titled title, once, while
// the wait lives; the window is closed (and the test fails) when act left
// it open. came tells whether it came.
class ModalWait {
 public:
  ModalWait(const QString& title, std::function<void(QWidget&)> act) {
    QObject::connect(&m_poll, &QTimer::timeout, [this, title, act] {
      QWidget* w = QApplication::activeModalWidget();
      if (!w || w->windowTitle() != title) return;
      m_poll.stop();
      m_came = true;
      act(*w);
      if (w->isVisible() && QApplication::activeModalWidget() == w) {
        ADD_FAILURE() << title.toStdString() << " was left open";
        w->close();
      }
    });
    m_poll.start(10);
  }
  bool came() const { return m_came; }

 private:
  QTimer m_poll;
  bool m_came = false;
};

class QtBoxUser : public BoxUser {
 public:
  explicit QtBoxUser(QWidget& window) : m_window(window) {}
  // The control's widget that shows now (ids repeat on a sheet's pages).
  QWidget* widget(int id) const {
    QWidget* first = nullptr;
    for (QWidget* w : m_window.findChildren<QWidget*>(QString("ctl%1").arg(id))) {
      if (w->isVisible()) return w;
      if (!first) first = w;
    }
    return first;
  }
  void type(int id, std::string_view keys) override {
    typeKeys(focused(id), QString::fromUtf8(keys.data(), qsizetype(keys.size())));
  }
  void key(int id, Qt::Key key, Qt::KeyboardModifiers modifiers) override {
    QTest::keyClick(focused(id), key, modifiers);
  }
  void compose(int id, std::string_view text) override {
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8(text.data(), qsizetype(text.size())));
    QApplication::sendEvent(focused(id), &commit);
  }
  void select(int id, int start, int end) override {
    QWidget* w = focused(id);
    const auto* plain = qobject_cast<QPlainTextEdit*>(w);
    const std::u32string model = codePointsOf(text(id));
    // The model's positions in the widget's characters.
    auto shown = [&](int pos) {
      return pos - int(std::count(model.begin(), model.begin() + std::min<size_t>(size_t(pos), model.size()), U'\r'));
    };
    QTest::keyClick(w, Qt::Key_Home, plain ? Qt::ControlModifier : Qt::NoModifier);
    for (int i = 0; i < shown(start); ++i) QTest::keyClick(w, Qt::Key_Right);
    for (int i = shown(start); i < shown(end); ++i) QTest::keyClick(w, Qt::Key_Right, Qt::ShiftModifier);
  }
  void click(int id) override {
    QWidget* w = widget(id);
    ASSERT_NE(w, nullptr) << id;
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  }
  void chooseRow(int id, std::string_view first) override {
    auto* list = qobject_cast<QTreeWidget*>(widget(id));
    ASSERT_NE(list, nullptr) << id;
    const QList<QTreeWidgetItem*> found =
        list->findItems(toQString(first), Qt::MatchExactly, 0);
    ASSERT_FALSE(found.isEmpty()) << "no row " << first;
    list->scrollToItem(found.front());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.front()).center());
  }
  void clickOpening(int id, const DialogName& opened, std::function<void(BoxUser&)> inner) override {
    ModalWait wait(opened.title, [inner](QWidget& w) {
      QtBoxUser user(w);
      inner(user);
    });
    click(id);
    EXPECT_TRUE(wait.came()) << opened.title.toStdString() << " did not open";
  }
  std::string text(int id) const override {
    QWidget* w = widget(id);
    if (auto* e = qobject_cast<QComboBox*>(w)) return fromQString(e->currentText());
    if (auto* e = qobject_cast<QLineEdit*>(w)) return fromQString(e->text());
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) return breaks(fromQString(e->toPlainText()));
    return {};
  }
  std::pair<int, int> selection(int id) const override {
    QWidget* w = widget(id);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
      if (!e->hasSelectedText()) return {e->cursorPosition(), e->cursorPosition()};
      return {e->selectionStart(), e->selectionEnd()};
    }
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) {
      const QTextCursor cur = e->textCursor();
      const QString shown = e->toPlainText();
      auto model = [&](int pos) { return pos + int(shown.left(pos).count(QChar('\n'))); };
      return {model(cur.selectionStart()), model(cur.selectionEnd())};
    }
    return {};
  }
  void page(int index) override {
    auto* tabs = m_window.findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
  }

 private:
  static std::string breaks(const std::string& shown) {
    std::string out;
    for (char c : shown) {
      if (c == '\n') out += '\r';
      out += c;
    }
    return out;
  }
  // The box takes the keys: it has the focus as after a click, the caret
  // where it was.
  QWidget* focused(int id) const {
    QWidget* w = widget(id);
    EXPECT_NE(w, nullptr) << id;
    if (w && !w->hasFocus()) {
      w->window()->activateWindow();
      w->setFocus(Qt::OtherFocusReason);
    }
    return w;
  }

  QWidget& m_window;
};

// ---- either ----------------------------------------------------------------

// Runs act as the user of the modal dialog (or sheet) that start opens,
// on the host of the kind: the scripted host must be installed for
// Scripted, none for Qt. act ends the dialog.
inline void workDialog(HostKind kind, ScriptedDialogHost* host, const DialogName& name,
                       std::function<void(BoxUser&)> act, const std::function<void()>& start, bool sheet = false) {
  if (kind == HostKind::Qt) {
    ModalWait wait(name.title, [act](QWidget& w) {
      QtBoxUser user(w);
      act(user);
    });
    start();
    EXPECT_TRUE(wait.came()) << name.title.toStdString() << " did not open";
    return;
  }
  ASSERT_NE(host, nullptr);
  if (sheet) {
    host->onSheet(name.script, [host, act](PropertySheet& s) {
      ScriptedBoxUser user(*host, *s.activePage(), &s);
      act(user);
    });
  } else {
    host->onDialog(name.script, [host, act](Dialog& d) {
      ScriptedBoxUser user(*host, d);
      act(user);
    });
  }
  start();
}

}  // namespace kes::test
