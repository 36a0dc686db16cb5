// One dialog written once runs through the scripted back end and opens
// as a real Qt window offscreen: a line-height dialog built on the
// numeric edit, the up-down stepping and the warning box, run through the
// document's begin and end steps; and the program's message box shown by
// Qt with its buttons, icon and text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QStyleOptionComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include "platform/helpers.h"
#include "platform/ui/qt_host.h"
#include "tests/app/edition_scope.h"
#include "tests/app/ui_document.h"

namespace kes {
namespace {

using test::UiDocument;
using test::UiFixture;

// The dialog class and both line-height tests use these ids as plain numbers: 60 and 61 are the
// radio pair, 1264 the height edit, 1265 its up-down and 213 the check box. An id changed here has
// to change in all those places.
constexpr ControlDecl kHeightControls[] = {
    {-1, ControlKind::GroupBox, "Location"},
    {1015, ControlKind::Edit, "", kCtlReadOnly, -1},
    {100, ControlKind::GroupBox, "Height"},
    {60, ControlKind::RadioButton, "&Automatic", 0, 100},
    {61, ControlKind::RadioButton, "F&reeform", 0, 100},
    {-1, ControlKind::Static, "&Inches:", 0, 100},
    {1264, ControlKind::Edit, "", 0, 100, 6},
    {1265, ControlKind::UpDown, "", 0, 100},
    {213, ControlKind::CheckBox, "New Page Line"},
    {kIdOk, ControlKind::DefPushButton, "OK"},
    {kIdCancel, ControlKind::PushButton, "Cancel"},
    {kIdDialogHelp, ControlKind::PushButton, "&Help"},
};
// The name is also the key under which the scripted test registers its handler with onDialog, so
// the two strings must stay the same.
const DialogTemplate kHeightTemplate{"DLineHeight", 0, "Line Height", kHeightControls};

// The height of one band line in hundredths of an inch, 0 for automatic.
class LineHeightDialog : public Dialog {
 public:
  // The document is held by reference and must outlive the dialog. newPageOffered only decides
  // whether check box 213 is enabled; its check mark is not read back.
  LineHeightDialog(UiDocument& doc, int height, bool newPageOffered)
      : Dialog(kHeightTemplate), m_doc(doc), m_height(height), m_newPage(newPageOffered) {}
  // Follows a radio click at once but takes the typed number only in onOK, so it is meant to be
  // read after doModal has returned kIdOk.
  int height() const { return m_height; }

  bool onInitDialog(intptr_t) override {
    setText(1015, "3");
    checkRadioButton(60, 61, m_height ? 61 : 60);
    enable(213, m_newPage);
    // The up-down serves as a source of direction only: its position stays at 0 in the middle of
    // the range, and the value lives in the text of 1264.
    setRange(1265, -100, 100);
    setPos(1265, 0);
    // From here the edit refuses characters that do not belong in a number, such as the x both
    // tests type. onOK takes this off again before it ends the dialog.
    m_doc.SubclassNumericEdit(*this, 1264);
    showHeight();
    return true;
  }
  void onCommand(int id, Notify code) override {
    // A radio click replaces the height and with it any typed text. Freeform starts at 17 each
    // time, so 0.30 followed by Automatic and Freeform shows 0.17, not 0.30.
    if (code == Notify::Clicked && (id == 60 || id == 61)) {
      m_height = id == 61 ? 17 : 0;
      showHeight();
    } else if (id == kIdDialogHelp) {
      m_doc.ShowDialogHelp(*this, 1183);
    } else {
      // Commands not handled above have to go on to the base class, or this override would swallow
      // them.
      Dialog::onCommand(id, code);
    }
  }
  intptr_t onNotify(int id, const NotifyInfo& n) override {
    // The limits are in hundredths like m_height, so 0 to 9999 means 0.00 to 99.99 inches. One
    // step is ten hundredths: 0.17 becomes 0.27, then 0.37.
    if (id == 1265 && n.code == NotifyCode::DeltaPos)
      stepFromUpDown(*this, n, 1264, 1265,
                     [this](int dir) { m_doc.SpinEditByTen(*this, 1264, 0, 9999, dir); });
    return 0;
  }
  void onOK() override {
    // Under Automatic the edit is empty and m_height is already 0, so the text is parsed only for
    // Freeform.
    if (isChecked(61)) {
      std::string t = text(1264);
      int v = 0;
      // The 2 is the number of decimals kept: "2.5" gives 250, while "1.234" has three decimals
      // and comes back negative. The decimal character must be the one showHeight writes with, or
      // an unchanged text might not read back.
      if (strToInt(t, &v, 2, m_doc.DecimalChar()) < 0) {
        m_doc.ShowWarning("Invalid line height");
        setFocus(1264);
        // Leaving here skips both the unsubclassing and endDialog, so the dialog stays open and
        // the edit keeps its numeric filter for the next try.
        return;
      }
      m_height = v;
    }
    m_doc.UnsubclassNumericEdit(*this, 1264);
    endDialog(kIdOk);
  }

 private:
  // Brings both controls in line with m_height: 0 disables them and empties the text, 17 enables
  // them and shows "0.17". The cast keeps 16 bits, so a height above 65535 would be shown wrapped.
  void showHeight() {
    enable(1264, m_height != 0);
    enable(1265, m_height != 0);
    std::string t;
    if (m_height) intToStr(uint16_t(m_height), t, 2, m_doc.DecimalChar());
    setText(1264, t);
  }
  UiDocument& m_doc;
  // There is no separate flag for Automatic: the value 0 stands for it in the radio choice, the
  // enabling and the text.
  int m_height;
  bool m_newPage;
};

// Does by hand the bracketing that a dialog object run through doModal needs. The begin and end
// steps must pair, as the nesting count they keep is shared by all documents.
int runHeight(UiDocument& doc, LineHeightDialog& dlg) {
  doc.BeginModalDialog();
  int result = dlg.doModal(doc.MainWindow());
  doc.EndModalDialog();
  return result;
}

TEST(DialogBackends, LineHeightDialogScripted) {
  UiFixture f;
  // The handler is registered before doModal and runs inside it, so it has to end the dialog
  // itself, here with the Return key at its end.
  f.host.onDialog("DLineHeight", [&](Dialog& d) {
    EXPECT_EQ(d.text(1264), "0.17");
    EXPECT_FALSE(d.isEnabled(213));
    EXPECT_TRUE(d.isEnabled(1264));
    EXPECT_FALSE(d.userChar(1264, 'x'));  // refused with a beep
    d.userUpDown(1265, true);
    d.userUpDown(1265, true);
    EXPECT_EQ(d.text(1264), "0.37");
    EXPECT_EQ(d.pos(1265), 0);
    // userType replaces the whole text: after "2.5" is typed below, the result is 250 with nothing
    // left of "1.234".
    d.userType(1264, "1.234");
    d.userClick(kIdOk);  // too many decimals: the warning, and the dialog stays
    EXPECT_FALSE(d.isEnded());
    d.userType(1264, "2.5");
    d.userKey(Qt::Key_Return, 0);
  });
  LineHeightDialog dlg(f.doc, 17, false);
  EXPECT_EQ(runHeight(f.doc, dlg), kIdOk);
  EXPECT_EQ(dlg.height(), 250);
  // An ASSERT, since the next two lines index the first message and must not run on an empty list.
  ASSERT_EQ(f.host.messages().size(), 1u);
  EXPECT_EQ(f.host.messages()[0].text, "Invalid line height");
  EXPECT_EQ(f.host.messages()[0].type, kMsgWarning);
  EXPECT_EQ(f.host.beeps(), 2);  // the refused character and the warning
  EXPECT_TRUE(f.host.problems().empty());
}

// Waits for the visible dialog window of the Qt back end, then acts.
void whenWindowUp(std::function<void(QDialog*)> act) {
  // The zero timer fires only once an event loop runs, which is the loop of the modal dialog
  // opened next. So this is called before the dialog, and whatever act captures by reference must
  // live until the dialog has closed. act itself is copied, as this function has returned by then.
  QTimer::singleShot(0, [act] {
    QDialog* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) found = d;
    // The ASSERT returns from this lambda only, so act is not called with a null window.
    ASSERT_NE(found, nullptr);
    act(found);
  });
}

// Delivers the key press straight to the widget, whatever has the focus, and returns when it has
// been handled. A line edit inserts the event's text, so letters and digits need it; Return and
// Escape do not.
void press(QWidget* w, int key, const QString& text = {}) {
  QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &e);
}

TEST(DialogBackends, LineHeightDialogAsQtWindow) {
  test::ensureApp();
  // A bare document without UiFixture, so no scripted host takes the dialog and it opens as Qt
  // widgets.
  UiDocument doc;
  QWidget frame;
  frame.setGeometry(50, 50, 640, 480);
  doc.SetFrameWindow(&frame);
  doc.SetMainWindow(&frame);
  LineHeightDialog dlg(doc, 17, false);
  whenWindowUp([&](QDialog* win) {
    EXPECT_EQ(win->windowTitle(), "Line Height");
    auto* edit = qobject_cast<QLineEdit*>(controlWidget(dlg, 1264));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "0.17");
    EXPECT_TRUE(edit->isEnabled());
    auto* newPage = qobject_cast<QCheckBox*>(controlWidget(dlg, 213));
    ASSERT_NE(newPage, nullptr);
    EXPECT_EQ(newPage->text(), "New Page Line");
    EXPECT_FALSE(newPage->isEnabled());
    auto* location = qobject_cast<QLineEdit*>(controlWidget(dlg, 1015));
    EXPECT_TRUE(location->isReadOnly());
    EXPECT_EQ(location->text(), "3");
    auto* help = qobject_cast<QPushButton*>(controlWidget(dlg, kIdDialogHelp));
    EXPECT_EQ(help->text(), "&Help");
    // Typing through the widget: the letter is refused, the digit taken.
    edit->setFocus();
    // Position 4 is behind the last character of "0.17", so the accepted 5 gives "0.175" and the
    // refused x leaves no trace.
    edit->setCursorPosition(4);
    press(edit, Qt::Key_X, "x");
    press(edit, Qt::Key_5, "5");
    EXPECT_EQ(edit->text(), "0.175");
    edit->setText("0.20");
    // setText does not send textEdited, so the signal is emitted by hand to tell the dialog of the
    // change as typing would. The step up then starts from 0.20 and gives 0.30.
    Q_EMIT edit->textEdited("0.20");
    controlWidget(dlg, 1265)->findChild<QToolButton*>("up")->click();
    EXPECT_EQ(edit->text(), "0.30");
    // Automatic disables the edit through the dialog's handler.
    qobject_cast<QRadioButton*>(controlWidget(dlg, 60))->click();
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_EQ(edit->text(), "");
    qobject_cast<QRadioButton*>(controlWidget(dlg, 61))->click();
    EXPECT_EQ(edit->text(), "0.17");
    // Return goes to the window and not to the edit, and acts as the default button. "0.17" is
    // parsed back to 17, the height checked below.
    press(win, Qt::Key_Return);
  });
  EXPECT_EQ(runHeight(doc, dlg), kIdOk);
  EXPECT_EQ(dlg.height(), 17);
  EXPECT_EQ(KesDocDialogs::ModalNesting(), 0);
}

TEST(DialogBackends, MessageBoxAsQtWindow) {
  test::ensureApp();
  UiDocument doc;
  doc.SetProgramTitle("Kestrin Report");
  whenWindowUp([&](QDialog* win) {
    EXPECT_EQ(win->windowTitle(), "Kestrin Report");
    // The object name is "ctl" followed by the control's id, so ctl7 is the button that answers
    // kIdNo further down.
    auto* yes = win->findChild<QPushButton*>("ctl6");
    auto* no = win->findChild<QPushButton*>("ctl7");
    auto* cancel = win->findChild<QPushButton*>("ctl2");
    ASSERT_TRUE(yes && no && cancel);
    EXPECT_EQ(yes->text(), "&Yes");
    auto* text = win->findChild<QLabel*>("ctl200");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "Save changes to SALES.KSQ?");
    QApplication::processEvents();  // the box draws its icon when it paints
    auto* icon = win->findChild<QLabel*>("ctl201");
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->pixmap().isNull()) << "the question icon is drawn";
    EXPECT_LT(yes->geometry().right(), no->geometry().left());
    EXPECT_EQ(yes->geometry().top(), cancel->geometry().top());
    press(win, Qt::Key_F1);  // help (no page here) and the box stays
    QApplication::processEvents();
    EXPECT_TRUE(win->isVisible());
    press(win, Qt::Key_Escape);
  });
  // The call blocks until the lambda above has sent Escape, which answers as Cancel in a box that
  // has that button.
  EXPECT_EQ(doc.ShowMessageDialog(nullptr, "Save changes to SALES.KSQ?", doc.ProgramTitle(),
                                  kMsgYesNoCancel),
            kIdCancel);
  whenWindowUp([](QDialog* win) { win->findChild<QPushButton*>("ctl7")->click(); });
  EXPECT_EQ(doc.ShowMessageDialog(nullptr, "Replace?", "c", kMsgYesNo), kIdNo);
}

// A plain Y or N typed in a message box answers as Alt+Y and Alt+N do,
// whichever button has the focus.
TEST(DialogBackends, MessageBoxAnswersItsUnderlinedLetters) {
  test::ensureApp();
  UiDocument doc;
  // kMsgYesNoNo has No as its default button, so Y answering Yes there shows that the letter
  // counts and not the default.
  const struct {
    int type, key, answer;
  } cases[] = {
      {kMsgYesNo, Qt::Key_Y, kIdYes},       {kMsgYesNo, Qt::Key_N, kIdNo},
      {kMsgYesNoNo, Qt::Key_Y, kIdYes},     {kMsgYesNoCancel, Qt::Key_N, kIdNo},
  };
  for (const auto& k : cases) {
    // Capturing k by reference holds because ShowMessageDialog returns before the loop moves to
    // the next case.
    whenWindowUp([&](QDialog* win) {
      QWidget* focus = QApplication::focusWidget();
      // The focus may be nowhere or in another window when running offscreen; the key then goes to
      // the box itself.
      QTest::keyClick(focus && focus->window() == win ? focus : win, Qt::Key(k.key));
      // A letter that answered nothing leaves the box up: it is closed.
      QTimer::singleShot(0, win, [win] {
        // Without this close an unanswered box would block ShowMessageDialog for good. Passing win
        // as the timer's context drops the call if the box is destroyed first.
        if (win->isVisible()) win->close();
      });
    });
    EXPECT_EQ(doc.ShowMessageDialog(nullptr, "Replace?", "c", k.type), k.answer) << k.type << " " << k.key;
  }
}

// The file dialogs' type lists: each line shows its patterns once, in
// the edition's own extensions (the Xbase edition's Save As included),
// and the list is wide enough for its longest line.
TEST(DialogBackends, FileDialogTypeLists) {
  test::ensureApp();
  const std::string dir = test::scratchDir("filetypes");
  struct Case {
    Edition edition;
    bool save;
    uint32_t filter;
    std::vector<QString> lines;
  } cases[] = {
      {Edition::Xbase, true, 306, {"Report File (*.KXB)", "Report Library (*.KP5)", "Template Library (*.KT5)"}},
      {Edition::Sql, true, 306, {"Report File (*.KSQ)", "Report Library (*.KP6)", "Template Library (*.KT6)"}},
      {Edition::Xbase, false, 228, {"Report Files (*.KXB *.KP5 *.KP1)", "Template Files (*.KXB *.KT5 *.KT1)"}},
      {Edition::Sql, false, 207,
       {"FoxPro (*.CDX)", "FoxBASE+ (*.IDX)", "dBASE IV (*.MDX)", "dBASE III (*.NDX)", "Clipper (*.NTX)",
        "SuccessWare (*.NSX)", "Wordtech (*.WDX)", "All Indexes (*.??X)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    // The edition is set before the document is made. The same filter 306 then lists KXB, KP5 and
    // KT5 for Xbase but KSQ, KP6 and KT6 for Sql.
    test::EditionScope edition(c.edition);
    UiDocument doc;
    std::vector<QString> shown;
    QTimer::singleShot(0, [&] {
      QFileDialog* found = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) found = d;
      ASSERT_NE(found, nullptr);
      // fileTypeCombo is the name Qt gives the type list in its own file dialog; a native dialog
      // would have no such child.
      auto* types = found->findChild<QComboBox*>("fileTypeCombo");
      ASSERT_NE(types, nullptr);
      QStyleOptionComboBox option;
      option.initFrom(types);
      // The room for text is the combo's edit field alone, without the frame and the arrow, so
      // comparing with the full widget width would let clipped lines pass.
      const int room =
          types->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, types).width();
      for (int i = 0; i < types->count(); ++i) {
        shown.push_back(types->itemText(i));
        EXPECT_LE(types->fontMetrics().horizontalAdvance(types->itemText(i)), room) << types->itemText(i).toStdString();
      }
      found->reject();
    });
    const int chosen = c.save ? doc.PromptSaveReportName(nullptr, "orders", dir, c.filter, "KXB", 229)
                              : doc.PromptOpenFileName(nullptr, nullptr, dir, c.filter, "KXB", 229, 0);
    EXPECT_EQ(chosen, 0);
    // Also catches a timer function that gave up early, since shown is then empty and matches no
    // case.
    EXPECT_EQ(shown, c.lines);
  }
}

}  // namespace
}  // namespace kes
