// The Qt back end, offscreen: a dialog's controls as real widgets, the
// user's input through the widgets reaching the same handlers, property
// sheets with their tabs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>

#include "platform/gdi/dc.h"
#include "platform/gdi/metafile.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/qt_host.h"
#include "tests/support/testsupport.h"

namespace kes {
namespace {

// Runs dialogs and property sheets on real Qt widgets and checks both directions: input sent to a
// widget must reach the dialog's handlers, and changes made by the dialog must show in the widget.
// doModal blocks, so a modal test queues its actions on a zero timer first and the modal loop runs
// them. Modeless tests send events directly and call processEvents where a result arrives later.
// Tests first make sure of the application object and then choose the Qt host by setting a null
// one, as widgets cannot exist without the application.
constexpr ControlDecl kHostControls[] = {
    {100, ControlKind::GroupBox, "Height"},
    {60, ControlKind::RadioButton, "&Automatic", 0, 100},
    {61, ControlKind::RadioButton, "F&reeform", 0, 100},
    {213, ControlKind::CheckBox, "New Page Line", kCtlDisabled},
    {-1, ControlKind::Static, "&Size:"},
    {1264, ControlKind::Edit, "", 0, 0, 6},
    {1265, ControlKind::UpDown, ""},
    {208, ControlKind::ComboDropList, ""},
    {kIdOk, ControlKind::DefPushButton, "OK"},
    {kIdCancel, ControlKind::PushButton, "Cancel"},
};
const DialogTemplate kHostTemplate{"DQtTest", 0, "Qt Test", kHostControls, {}};

// A dialog with known starting values: Freeform marked, "10" in the edit, two rows in the combo
// and an up-down whose steps the dialog adds to the edit.
class StepDialog : public Dialog {
 public:
  StepDialog() : Dialog(kHostTemplate) {}
  std::vector<int> steps;
  bool onInitDialog(intptr_t) override {
    checkRadioButton(60, 61, 61);
    setText(1264, "10");
    addString(208, " (None)");
    addString(208, "CUSTOMER");
    setCurSel(208, 0);
    setRange(1265, -100, 100);
    return true;
  }
  // The step is applied by hand to the number in the edit and recorded, so "105" and one click up
  // give 106 and a steps list of {1}. Returning 0 accepts the step.
  intptr_t onNotify(int id, const NotifyInfo& n) override {
    if (id == 1265 && n.code == NotifyCode::DeltaPos) {
      steps.push_back(n.delta);
      setInt(1264, intValue(1264) + n.delta);
    }
    return 0;
  }
  void onCommand(int id, Notify code) override {
    // Disabling the edit gives the click on Automatic an effect that shows the command handler has
    // run.
    if (id == 60 && code == Notify::Clicked) enable(1264, false);
    Dialog::onCommand(id, code);
  }
};

// Runs `act` once the modal loop runs; ends the dialog if it forgot.
void whenShown(std::function<void()> act, Dialog* dlg) {
  // The timer fires once doModal has started its loop, after this function has returned, so the
  // lambda keeps its own copy of act. A failed ASSERT inside act leaves only act. The check behind
  // it then ends the dialog with 99, so the test fails instead of waiting for ever.
  QTimer::singleShot(0, [act, dlg] {
    act();
    if (dlg && dlg->isOpen() && !dlg->isEnded()) {
      ADD_FAILURE() << "the dialog was left open";
      dlg->endDialog(99);
    }
  });
}

// Sends a key press straight to the widget and returns once it is handled. A key meant to type
// needs its text as well, while Escape and Return work by their code alone.
void key(QWidget* w, int k, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
  QApplication::sendEvent(w, &press);
}

TEST(QtHost, DialogShowsItsControlsAndTakesInputThroughThem) {
  test::ensureApp();
  setDialogHost(nullptr);
  StepDialog dlg;
  whenShown(
      [&] {
        QWidget* win = dialogWindow(dlg);
        ASSERT_NE(win, nullptr);
        EXPECT_TRUE(win->isVisible());
        EXPECT_EQ(win->windowTitle(), "Qt Test");
        // The cast doubles as a check that the control was made as the right class of widget,
        // since it gives null for another class.
        auto* group = qobject_cast<QGroupBox*>(controlWidget(dlg, 100));
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->title(), "Height");
        auto* freeform = qobject_cast<QRadioButton*>(controlWidget(dlg, 61));
        ASSERT_NE(freeform, nullptr);
        EXPECT_EQ(freeform->text(), "F&reeform");
        EXPECT_TRUE(freeform->isChecked());
        EXPECT_TRUE(group->isAncestorOf(freeform)) << "the box holds its controls";
        auto* box = qobject_cast<QCheckBox*>(controlWidget(dlg, 213));
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->isEnabled());
        auto* edit = qobject_cast<QLineEdit*>(controlWidget(dlg, 1264));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), "10");
        auto* combo = qobject_cast<QComboBox*>(controlWidget(dlg, 208));
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->count(), 2);
        EXPECT_EQ(combo->currentText(), " (None)");
        // Typing goes through the model, which keeps the limit.
        edit->setFocus();
        // The caret goes behind "10", so the 5 makes "105".
        edit->setCursorPosition(2);
        key(edit, Qt::Key_5, "5");
        EXPECT_EQ(dlg.text(1264), "105");
        // The up arrow steps through the dialog's handler.
        auto* up = controlWidget(dlg, 1265)->findChild<QToolButton*>("up");
        ASSERT_NE(up, nullptr);
        up->click();
        EXPECT_EQ(dlg.steps, std::vector<int>{1});
        EXPECT_EQ(edit->text(), "106");
        // A click on a radio button runs the command handler.
        qobject_cast<QRadioButton*>(controlWidget(dlg, 60))->click();
        EXPECT_EQ(dlg.isChecked(60), 1);
        EXPECT_FALSE(freeform->isChecked());
        EXPECT_FALSE(edit->isEnabled());
        // Sent to the window rather than to a control. It ends the dialog as Cancel, which is what
        // doModal is expected to return.
        key(win, Qt::Key_Escape);
      },
      &dlg);
  EXPECT_EQ(dlg.doModal(), kIdCancel);
  EXPECT_FALSE(dlg.isOpen());
}

// A right click asks the dialog for context help: on an enabled control
// by its id; on a disabled control, on the window itself, and after a
// control the dialog did not take help for, with the point alone.
class ContextHelpDialog : public StepDialog {
 public:
  std::vector<std::pair<int, QPoint>> asked;
  // Only the edit accepts the request. For another control the answer is false, which makes the
  // host ask again with id 0.
  bool onContextMenu(int id, QPoint at) override {
    asked.emplace_back(id, at);
    return id == 1264;
  }
};

TEST(QtHost, ARightClickAsksTheDialogForContextHelp) {
  test::ensureApp();
  setDialogHost(nullptr);
  ContextHelpDialog dlg;
  ASSERT_TRUE(dlg.createModeless());
  // The event carries both the screen point and the same point in the widget's own coordinates.
  // The dialog is expected to get the screen point, so every case can use the same pair of
  // numbers.
  const auto rightClick = [](QWidget* w, QPoint at) {
    QContextMenuEvent e(QContextMenuEvent::Mouse, w->mapFromGlobal(at), at);
    QApplication::sendEvent(w, &e);
  };
  using Asked = std::vector<std::pair<int, QPoint>>;
  // The lists give the questions in order. The edit takes the first one. The disabled check box is
  // not asked by its id at all. The enabled OK button declines, so its id is followed by 0.
  struct Case {
    int id;  // 0: the window
    Asked asked;
  } cases[] = {{1264, {{1264, {300, 200}}}},
               {213, {{0, {300, 200}}}},
               {0, {{0, {300, 200}}}},
               {kIdOk, {{kIdOk, {300, 200}}, {0, {300, 200}}}}};
  for (const Case& c : cases) {
    dlg.asked.clear();
    rightClick(c.id ? controlWidget(dlg, c.id) : dialogWindow(dlg), {300, 200});
    EXPECT_EQ(dlg.asked, c.asked) << c.id;
  }
  dlg.destroyWindow();
}

// Typing in a drop-down combo's edit keeps what is typed, also while it
// matches no row or a row other than the current one.
TEST(QtHost, AComboEditKeepsWhatIsTyped) {
  test::ensureApp();
  setDialogHost(nullptr);
  static constexpr ControlDecl kControls[] = {
      {1138, ControlKind::ComboDropDown, ""},
      {kIdOk, ControlKind::DefPushButton, "OK"},
  };
  // Static because the local class below uses it, and a local class cannot use automatic variables
  // of the function around it.
  static const DialogTemplate kTemplate{"DQtCombo", 0, "Combo", kControls, {}};
  struct SizeDialog : Dialog {
    SizeDialog() : Dialog(kTemplate) {}
    bool onInitDialog(intptr_t) override {
      for (const char* s : {"8", "10", "12"}) addString(1138, s);
      setCurSel(1138, 0);
      // Leaves the edit with a text other than that of the row chosen on the line before.
      setText(1138, "12");
      return true;
    }
  } dlg;
  whenShown(
      [&] {
        auto* combo = qobject_cast<QComboBox*>(controlWidget(dlg, 1138));
        ASSERT_NE(combo, nullptr);
        ASSERT_NE(combo->lineEdit(), nullptr);
        QLineEdit* edit = combo->lineEdit();
        edit->setFocus();
        // "18" matches no row. "1" only begins "10" and "12" and must not be completed to either.
        // "10" is a row other than the first, and "105" passes through that row on its way to a
        // text that matches none.
        struct Case {
          const char* keys;
          const char* text;
        } cases[] = {{"18", "18"}, {"1", "1"}, {"10", "10"}, {"105", "105"}};
        for (const Case& k : cases) {
          // With everything selected, the first key replaces the text of the case before.
          edit->selectAll();
          QTest::keyClicks(edit, k.keys);
          EXPECT_EQ(edit->text().toStdString(), k.text) << k.keys;
          // The widget and the model are compared separately, as one could keep the typed text
          // while the other jumps to a row.
          EXPECT_EQ(dlg.text(1138), k.text) << k.keys;
        }
        dlg.endDialog(kIdOk);
      },
      &dlg);
  EXPECT_EQ(dlg.doModal(), kIdOk);
}

// Escape in an open combo list, as the window system delivers it, closes
// the list and leaves the dialog open.
TEST(QtHost, EscapeClosesAnOpenComboListNotTheDialog) {
  test::ensureApp();
  setDialogHost(nullptr);
  StepDialog dlg;
  // The results are carried out of the lambda and checked after the loop, when the dialog has been
  // ended whatever the key did.
  bool listClosed = false, dialogOpen = false;
  whenShown(
      [&] {
        auto* combo = qobject_cast<QComboBox*>(controlWidget(dlg, 208));
        ASSERT_NE(combo, nullptr);
        combo->showPopup();
        QWidget* list = QApplication::activePopupWidget();
        ASSERT_NE(list, nullptr);
        // The key goes to the popup's window handle, not to a widget, so Qt itself decides which
        // widget gets it, as with a real key.
        QTest::keyClick(list->windowHandle(), Qt::Key_Escape);
        listClosed = QApplication::activePopupWidget() == nullptr;
        dialogOpen = !dlg.isEnded();
        dlg.endDialog(kIdCancel);
      },
      &dlg);
  dlg.doModal();
  EXPECT_TRUE(listClosed);
  EXPECT_TRUE(dialogOpen);
}

TEST(QtHost, ExplicitPlacesAreKept) {
  test::ensureApp();
  setDialogHost(nullptr);
  static constexpr ControlDecl placed[] = {
      {200, ControlKind::Static, "Text", 0, 0, 0, QRect(50, 20, 120, 30)},
      {201, ControlKind::Static, "&Name/Type:", 0, 0, 0, QRect(4, 52, 80, 14)},
      {202, ControlKind::ListBox, "", 0, 0, 0, QRect(4, 66, 50, 30)},
      {kIdOk, ControlKind::DefPushButton, "OK", 0, 0, 0, QRect(60, 60, 75, 23)},
  };
  // The size in the template is that of the dialog's inner area, and the window is expected to
  // have exactly this size.
  static const DialogTemplate t{"DPlaced", 0, "", placed, QSize(200, 100)};
  Dialog dlg(t);
  whenShown(
      [&] {
        EXPECT_EQ(controlWidget(dlg, 200)->geometry(), QRect(50, 20, 120, 30));
        EXPECT_EQ(dialogWindow(dlg)->size(), QSize(200, 100));
        // A placed label's "&" letter belongs to the field after it.
        auto* label = qobject_cast<QLabel*>(controlWidget(dlg, 201));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->buddy(), controlWidget(dlg, 202));
        // A label without an "&" letter has nothing to hand on, so it gets no buddy although other
        // controls follow it.
        EXPECT_EQ(qobject_cast<QLabel*>(controlWidget(dlg, 200))->buddy(), nullptr);
        qobject_cast<QPushButton*>(controlWidget(dlg, kIdOk))->click();
      },
      &dlg);
  EXPECT_EQ(dlg.doModal(), kIdOk);
}

TEST(QtHost, APlacedMonthCalendarShowsEveryDayOfItsMonth) {
  test::ensureApp();
  setDialogHost(nullptr);
  static constexpr ControlDecl placed[] = {
      {300, ControlKind::MonthCalendar, "", 0, 0, 0, QRect(10, 10, 175, 155)},
      {kIdOk, ControlKind::DefPushButton, "OK", 0, 0, 0, QRect(200, 10, 75, 23)},
  };
  static const DialogTemplate t{"DCalendar", 0, "", placed, QSize(290, 180)};
  Dialog dlg(t);
  whenShown(
      [&] {
        QWidget* cal = controlWidget(dlg, 300);
        EXPECT_EQ(cal->geometry(), QRect(10, 10, 175, 155));
        // Its last day column ends inside the grid: no day is cut off.
        auto* grid = cal->findChild<QTableView*>();
        ASSERT_NE(grid, nullptr);
        // The layout is brought up to date first, because the column widths measured below are
        // only final after it has run.
        grid->updateGeometry();
        cal->layout()->activate();
        const int last = grid->model()->columnCount() - 1;
        // The right edge of the last column is its position plus its width, both in viewport
        // pixels. If that is beyond the viewport's width, part of the last day column is hidden.
        EXPECT_LE(grid->columnViewportPosition(last) + grid->columnWidth(last), grid->viewport()->width());
        qobject_cast<QPushButton*>(controlWidget(dlg, kIdOk))->click();
      },
      &dlg);
  EXPECT_EQ(dlg.doModal(), kIdOk);
}

class SwatchDialog : public Dialog {
 public:
  using Dialog::Dialog;
  std::vector<int> drawn;  // items painted with a painter, -1 the button
  bool onInitDialog(intptr_t) override {
    for (const char* c : {"Black", "Maroon", "Green"}) addString(400, c);
    return true;
  }
  void onDrawItem(DrawItemInfo& d) override {
    // Calls without a painter are left out, so the list holds only what was really painted.
    if (!d.painter) return;
    d.painter->fillRect(d.rect, d.item == 1 ? Qt::darkRed : Qt::black);
    drawn.push_back(d.item);
  }
};

TEST(QtHost, OwnerDrawnControlsArePaintedByTheDialog) {
  test::ensureApp();
  setDialogHost(nullptr);
  static constexpr ControlDecl controls[] = {
      {400, ControlKind::OwnerDrawList, ""},
      {401, ControlKind::OwnerDrawButton, ""},
      {kIdOk, ControlKind::DefPushButton, "OK"},
  };
  static const DialogTemplate t{"DSwatch", 0, "Colours", controls};
  SwatchDialog dlg(t);
  whenShown(
      [&] {
        // Lets the waiting paint events run, so that the list rows have been drawn before the
        // record is read.
        QApplication::processEvents();
        // repaint paints at once instead of queueing the work, so the button's -1 is in the record
        // on the next line.
        qobject_cast<QPushButton*>(controlWidget(dlg, 401))->repaint();
        EXPECT_NE(std::find(dlg.drawn.begin(), dlg.drawn.end(), -1), dlg.drawn.end());
        // Item 2 is the last of the three rows, so finding it shows that painting got to the end
        // of the list.
        EXPECT_NE(std::find(dlg.drawn.begin(), dlg.drawn.end(), 2), dlg.drawn.end());
        key(dialogWindow(dlg), Qt::Key_Return);
      },
      &dlg);
  EXPECT_EQ(dlg.doModal(), kIdOk);
}

constexpr ControlDecl kHostPageControls[] = {{1264, ControlKind::Edit, ""}};
// The template has no name. Its caption becomes the text of the page's tab.
const DialogTemplate kPageA{"", 10133, "Type", kHostPageControls, {}};
const DialogTemplate kPageB{"", 10134, "Height", kHostPageControls, {}};

class StubbornPage : public PropertyPage {
 public:
  using PropertyPage::PropertyPage;
  // Tests switch this while the sheet is open, to have the same page first refuse to be left and
  // then allow it.
  bool stay = false;
  bool onKillActive() override { return !stay; }
};

TEST(QtHost, SheetTabsFollowThePagesAnswers) {
  test::ensureApp();
  setDialogHost(nullptr);
  StubbornPage a(kPageA), b(kPageB);
  PropertySheet sheet("Properties");
  sheet.addPage(&a);
  sheet.addPage(&b);
  sheet.setStartPage(1);
  // Queued before doModal for the same reason as in whenShown, which cannot be used because it
  // takes a Dialog and this is a sheet.
  QTimer::singleShot(0, [&] {
    QTabWidget* tabs = nullptr;
    // The sheet's window is looked up among the visible top-level windows by its title.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle() == "Properties") tabs = w->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(tabs->tabText(0), "Type");
    b.stay = true;
    // Changing the index does what a click on the tab does. Qt switches the tab first, so after a
    // refusal the host has to put the old one back, or the tabs and the sheet would disagree.
    tabs->setCurrentIndex(0);
    EXPECT_EQ(tabs->currentIndex(), 1) << "the page that refused stays";
    EXPECT_EQ(sheet.activeIndex(), 1);
    b.stay = false;
    tabs->setCurrentIndex(0);
    EXPECT_EQ(sheet.activeIndex(), 0);
    QWidget* win = tabs->window();
    // Buttons and controls are named "ctl" and their id, so this is the button with id 1, which
    // ends the sheet as OK.
    win->findChild<QPushButton*>("ctl1")->click();
  });
  EXPECT_EQ(sheet.doModal(), kIdOk);
}

// In the Qt back end a removed page's tab goes with it, an added one
// comes, OK follows its enabling and its text, and a static shows its picture at the
// control's size.
constexpr ControlDecl kPreviewControls[] = {{1047, ControlKind::Static, "", 0, 0, 0, QRect(10, 10, 120, 80)}};
const DialogTemplate kPreviewPage{"", 10135, "Preview", kPreviewControls, QSize(200, 120)};

TEST(QtHost, SheetPagesComeAndGoAndAStaticShowsItsPicture) {
  test::ensureApp();
  setDialogHost(nullptr);
  StubbornPage a(kPageA), b(kPageB), preview(kPreviewPage);
  PropertySheet sheet("Chart");
  sheet.addPage(&a);
  sheet.addPage(&b);
  auto picture = std::make_shared<gdi::Metafile>();
  // The frame is half the static's size each way, 60 by 40 against 120 by 80, so the picture has
  // to be enlarged to fill the control.
  picture->frame = QRect(0, 0, 60, 40);
  {
    // The recording is finished and its recorder gone at the end of this block, before the picture
    // is shown.
    auto rec = gdi::recordMetafile(*picture, 96, 96);
    rec->painter()->fillRect(0, 0, 60, 40, Qt::blue);
    rec->finish();
  }
  QTimer::singleShot(0, [&] {
    QTabWidget* tabs = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle() == "Chart") tabs = w->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    QPushButton* ok = tabs->window()->findChild<QPushButton*>("ctl1");
    sheet.enableOk(false);
    EXPECT_FALSE(ok->isEnabled());
    sheet.enableOk(true);
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(ok->text(), "OK");
    sheet.setOkText("&Export");
    EXPECT_EQ(ok->text(), "&Export");
    // The second page leaves and the preview is added at the end, so there are again two tabs and
    // the preview has index 1.
    sheet.removePage(1);
    sheet.addPage(&preview);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(1), "Preview");
    // The page is made active first, so that its label exists when the picture is set and looked
    // for.
    EXPECT_TRUE(sheet.userSelectPage(1));
    EXPECT_EQ(tabs->currentIndex(), 1);
    preview.setMetafile(1047, picture);
    QLabel* label = tabs->widget(1)->findChild<QLabel*>("ctl1047");
    ASSERT_NE(label, nullptr);
    const QImage shown = label->pixmap().toImage();
    ASSERT_EQ(shown.size(), QSize(120, 80));
    // The middle of the 120 by 80 image. Blue here, together with the size checked above, shows
    // that the picture was scaled and not just put in a corner.
    EXPECT_EQ(QColor(shown.pixel(60, 40)), QColor(Qt::blue));
    // This page lies before the active one. Its tab and window go, and the sheet stays open to
    // take the click on OK.
    sheet.removePage(0);
    EXPECT_EQ(tabs->count(), 1);
    EXPECT_FALSE(a.isOpen());
    ok->click();
  });
  EXPECT_EQ(sheet.doModal(), kIdOk);
}

// A click in a list or tree goes to the dialog, whose answer updates the
// widgets again: the list keeps the clicked row current and its scroll
// position, the tree keeps the branch the user opened.
constexpr ControlDecl kRowControls[] = {
    {300, ControlKind::ListView, "", 0, 0, 0, QRect(10, 10, 200, 100)},
    {301, ControlKind::TreeView, "", 0, 0, 0, QRect(10, 120, 200, 100)},
    {302, ControlKind::Static, "", 0, 0, 0, QRect(10, 230, 200, 20)},
};
const DialogTemplate kRowTemplate{"DRows", 0, "Rows", kRowControls, QSize(220, 260)};

class RowDialog : public Dialog {
 public:
  RowDialog() : Dialog(kRowTemplate) {}
  // Ids of the "ORDERS" item and of the last item under it. The loop overwrites leaf each time, so
  // it ends as "Column 2".
  int branch = 0, leaf = 0;
  bool onInitDialog(intptr_t) override {
    insertColumn(300, 0, "Name", 150);
    // Forty rows are far more than fit in a list 100 pixels high, which gives the test something
    // to scroll.
    for (int i = 0; i < 40; ++i) insertRow(300, i, "Field " + std::to_string(i));
    branch = insertTreeItem(301, 0, "ORDERS");
    for (int i = 0; i < 3; ++i) leaf = insertTreeItem(301, branch, "Column " + std::to_string(i));
    insertTreeItem(301, 0, "CUSTOMER");
    return true;
  }
  // Each answer changes another control while the click is still being handled. This makes the
  // host update the widgets in the middle of the click, when a careless refresh could lose the
  // row, the scroll position or the open branch.
  intptr_t onNotify(int id, const NotifyInfo& n) override {
    if (id == 300 && n.code == NotifyCode::ItemChanged) setText(302, "Row " + std::to_string(nextSelectedRow(300)));
    if (id == 301 && n.code == NotifyCode::SelChanged) setText(302, "Item " + std::to_string(treeSelection(301)));
    return 0;
  }
};

TEST(QtHost, ClickedRowsStayCurrentAndOpenBranchesStayOpen) {
  test::ensureApp();
  setDialogHost(nullptr);
  RowDialog dlg;
  whenShown(
      [&] {
        auto* list = qobject_cast<QTreeWidget*>(controlWidget(dlg, 300));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->topLevelItemCount(), 40);
        list->scrollToItem(list->topLevelItem(35));
        const int scrolled = list->verticalScrollBar()->value();
        // If the list had not scrolled, the later check that the position is unchanged would prove
        // nothing.
        ASSERT_GT(scrolled, 0);
        // The row's rectangle is in viewport coordinates, so the click is sent to the viewport and
        // not to the list widget.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(35)).center());
        EXPECT_EQ(dlg.nextSelectedRow(300), 35);
        EXPECT_EQ(dlg.text(302), "Row 35");
        EXPECT_EQ(list->currentItem(), list->topLevelItem(35));
        EXPECT_TRUE(list->topLevelItem(35)->isSelected());
        EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);
        // Rows the dialog inserts and deletes while the list is shown go in
        // and out where they belong; the clicked row stays current.
        dlg.insertRow(300, 10, "New");
        dlg.deleteRow(300, 0);
        ASSERT_EQ(list->topLevelItemCount(), 40);
        EXPECT_EQ(list->topLevelItem(9)->text(0), "New");
        EXPECT_EQ(list->topLevelItem(0)->text(0), "Field 1");
        // The clicked row went from 35 to 36 with the insertion at 10 and back to 35 when row 0
        // was deleted. "New" moved from 10 to 9 in the same way. The text is compared because the
        // index alone could hide a wrong row.
        EXPECT_EQ(list->currentItem()->text(0), "Field 35");
        dlg.setRowText(300, 39, 0, "Last");
        EXPECT_EQ(list->topLevelItem(39)->text(0), "Last");
        // The old row is released first, so that row 2 is the only one selected when the current
        // item is checked.
        dlg.setRowSelected(300, 35, false);
        // The dialog's own choice of row shows as current too.
        dlg.setRowSelected(300, 2, true);
        EXPECT_EQ(list->currentItem(), list->topLevelItem(2));

        auto* tree = qobject_cast<QTreeWidget*>(controlWidget(dlg, 301));
        ASSERT_NE(tree, nullptr);
        QTreeWidgetItem* orders = tree->topLevelItem(0);
        // The branch is opened in the widget alone and the dialog is not told, so an update that
        // rebuilt the tree from the model would close it. It also has to be open for the click
        // below to find its child on the screen.
        orders->setExpanded(true);
        QTreeWidgetItem* column = orders->child(2);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(column).center());
        EXPECT_EQ(dlg.treeSelection(301), dlg.leaf);
        EXPECT_EQ(dlg.text(302), "Item " + std::to_string(dlg.leaf));
        EXPECT_TRUE(orders->isExpanded());
        EXPECT_EQ(tree->currentItem(), column);
        dlg.endDialog(kIdOk);
      },
      &dlg);
  EXPECT_EQ(dlg.doModal(), kIdOk);
}

// The two lists differ only in kCtlDragRows, so a difference in what they hand out comes from that
// flag.
constexpr ControlDecl kDragControls[] = {
    {310, ControlKind::ListView, "", kCtlDragRows},
    {311, ControlKind::ListView, ""},
    {kIdCancel, ControlKind::PushButton, "&Close"},
};
const DialogTemplate kDragTemplate{"DQtDrag", 0, "Drag Rows", kDragControls, {}};

class ActivationDialog : public Dialog {
 public:
  ActivationDialog() : Dialog(kDragTemplate) {}
  // The activation changes in the order they came. The test looks only at the last one, as the
  // window may hear of more than one.
  std::vector<bool> activations;
  std::vector<std::pair<int, intptr_t>> messages;
  bool onInitDialog(intptr_t) override {
    for (int id : {310, 311}) {
      insertColumn(id, 0, "Name", 100);
      for (int r = 0; r < 3; ++r) insertRow(id, r, "Row " + std::to_string(r), r);
    }
    return true;
  }
  void onActivate(bool active) override { activations.push_back(active); }
  intptr_t onUserMessage(int message, intptr_t param) override {
    messages.emplace_back(message, param);
    // The answer differs from the parameter, so the sender can tell a real reply, 8 for 7, from
    // the parameter handed back.
    return param + 1;
  }
  // A modeless dialog has no modal loop to end, so Cancel takes its window away.
  void onCancel() override { destroyWindow(); }
};

TEST(QtHost, AModelessWindowHearsItsActivationAndItsRowsDragOutAsCopies) {
  test::ensureApp();
  setDialogHost(nullptr);
  ActivationDialog dlg;
  ASSERT_TRUE(dlg.createModeless());
  QWidget* window = controlWidget(dlg, 310)->window();
  window->activateWindow();
  // Activation reaches the dialog as an event, so the events are run before the record is read.
  QApplication::processEvents();
  ASSERT_FALSE(dlg.activations.empty());
  EXPECT_TRUE(dlg.activations.back());
  // A second window takes the activation away, which the dialog must hear as false.
  QWidget other;
  other.show();
  other.activateWindow();
  QApplication::processEvents();
  EXPECT_FALSE(dlg.activations.back());

  // A list marked for dragging hands out its row under the row type; the
  // other does not.
  auto* drag = qobject_cast<QTreeWidget*>(controlWidget(dlg, 310));
  auto* plain = qobject_cast<QTreeWidget*>(controlWidget(dlg, 311));
  ASSERT_TRUE(drag && plain);
  // Asks the model for the data a drag of row 2 would carry, without moving a mouse. The caller
  // owns the returned object, hence the unique_ptr.
  std::unique_ptr<QMimeData> data(drag->model()->mimeData({drag->model()->index(2, 0)}));
  ASSERT_NE(data, nullptr);
  // The row is handed over as its index in decimal digits.
  EXPECT_EQ(data->data(kDialogRowMimeType), QByteArray("2"));
  std::unique_ptr<QMimeData> none(plain->model()->mimeData({plain->model()->index(2, 0)}));
  EXPECT_TRUE(!none || !none->hasFormat(kDialogRowMimeType));

  // The program's own messages reach the open dialog only.
  EXPECT_EQ(dlg.sendMessage(1052, 7), 8);
  // Closing reaches onCancel and so destroys the window. The message sent afterwards gets 0 and
  // never arrives, so only the first one is in the list.
  dlg.userClose();
  EXPECT_FALSE(dlg.isOpen());
  EXPECT_EQ(dlg.sendMessage(1052, 9), 0);
  EXPECT_EQ(dlg.messages, (std::vector<std::pair<int, intptr_t>>{{1052, 7}}));
}

constexpr ControlDecl kHeadingControls[] = {
    {320, ControlKind::ListView, "", 0, 0, 0, QRect(8, 8, 300, 120)},
    {321, ControlKind::ListBox, "", 0, 0, 0, QRect(8, 136, 300, 80)},
    {kIdCancel, ControlKind::PushButton, "&Close", 0, 0, 0, QRect(8, 224, 80, 24)},
};
const DialogTemplate kHeadingTemplate{"DQtHeadings", 0, "Headings", kHeadingControls, QSize(320, 256)};

// A list view whose heading clicks post a message back to the dialog,
// and a list box whose right button its input handling takes.
class HeadingClickDialog : public Dialog {
 public:
  HeadingClickDialog() : Dialog(kHeadingTemplate) {}
  std::vector<int> columnClicks;
  std::vector<std::pair<int, intptr_t>> messages;
  // Static because the hook captures nothing and so cannot reach a member of one dialog. It
  // outlasts the dialog, and the test sets it to zero before counting.
  static inline int rightPresses = 0;
  bool onInitDialog(intptr_t) override {
    insertColumn(320, 0, "Name", 150);
    insertColumn(320, 1, "Type", 100);
    insertRow(320, 0, "A");
    for (const char* t : {"one", "two"}) addString(321, t);
    setCurSel(321, 1);
    // Returning true keeps the press from the list, so a right click is counted but does not move
    // the selection. Other input is left to the list.
    setListInputProc(321, [](Dialog&, int, const DialogControl::ListInput& in) {
      if (in.rightButton) ++rightPresses;
      return in.rightButton;
    });
    return true;
  }
  intptr_t onNotify(int id, const NotifyInfo& info) override {
    if (id == 320 && info.code == NotifyCode::ColumnClick) {
      columnClicks.push_back(info.subItem);
      // The heading is changed from within its own click, and the new text must show in the widget
      // afterwards.
      setColumnText(320, info.subItem, "Type ^");
      postMessage(1061, id);
      // Posted: heard once this event is handled, not now.
      EXPECT_TRUE(messages.empty());
    }
    return 0;
  }
  intptr_t onUserMessage(int message, intptr_t param) override {
    messages.emplace_back(message, param);
    return 0;
  }
};

TEST(QtHost, AHeadingClickReachesTheDialogAndTheRightButtonAListsHook) {
  test::ensureApp();
  setDialogHost(nullptr);
  HeadingClickDialog dlg;
  ASSERT_TRUE(dlg.createModeless());
  auto* tree = qobject_cast<QTreeWidget*>(controlWidget(dlg, 320));
  ASSERT_NE(tree, nullptr);
  QHeaderView* header = tree->header();
  // The point is 10 pixels into the section of column 1 and halfway down the header, so the click
  // falls on "Type".
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(1) + 10, header->height() / 2));
  // The message posted by the heading click is delivered here at the latest, with the list's id
  // 320 as its parameter.
  QApplication::processEvents();
  EXPECT_EQ(dlg.columnClicks, std::vector<int>{1});
  EXPECT_EQ(dlg.messages, (std::vector<std::pair<int, intptr_t>>{{1061, 320}}));
  EXPECT_EQ(tree->headerItem()->text(1), "Type ^");
  auto* list = qobject_cast<QListWidget*>(controlWidget(dlg, 321));
  ASSERT_NE(list, nullptr);
  HeadingClickDialog::rightPresses = 0;
  // The press is on row 0 while row 1 is selected, so a selection still at 1 shows that the hook
  // kept the press from the list.
  QTest::mousePress(list->viewport(), Qt::RightButton, {}, list->visualItemRect(list->item(0)).center());
  QApplication::processEvents();
  EXPECT_EQ(HeadingClickDialog::rightPresses, 1);
  EXPECT_EQ(dlg.curSel(321), 1);
  dlg.destroyWindow();
}

constexpr ControlDecl kMouseHookControls[] = {
    {400, ControlKind::ListBox, "", 0, 0, 0, QRect(8, 8, 200, 80)},
    {401, ControlKind::ComboDropList, "", 0, 0, 0, QRect(8, 96, 200, 120)},
    {kIdCancel, ControlKind::PushButton, "&Close", 0, 0, 0, QRect(8, 224, 80, 24)},
};
const DialogTemplate kMouseHookTemplate{"DQtMouseHook", 0, "Drag", kMouseHookControls, QSize(220, 256)};

// A list box whose hook hears the left button's press, moves and release
// with their screen points, and a combo box whose hook hears characters.
class MouseHookDialog : public Dialog {
 public:
  MouseHookDialog() : Dialog(kMouseHookTemplate) {}
  // One call of the hook. The default comparison lets the test compare the whole sequence at once,
  // order included.
  struct Heard {
    int id;
    DialogControl::Mouse mouse;
    QPoint screen;
    char32_t ch;
    bool operator==(const Heard&) const = default;
  };
  // Static for the hook's sake, as it captures nothing. The test clears it before making the
  // dialog.
  static inline std::vector<Heard> heard;
  bool onInitDialog(intptr_t) override {
    for (int id : {400, 401})
      for (const char* t : {"one", "two"}) addString(id, t);
    auto hook = [](Dialog&, int id, const DialogControl::ListInput& in) {
      // Input with neither a mouse action nor a character is passed over, so it neither fills the
      // record nor is kept from the control.
      if (in.mouse == DialogControl::Mouse::None && !in.ch) return false;
      heard.push_back({id, in.mouse, QPoint(in.screenX, in.screenY), in.ch});
      return true;
    };
    setListInputProc(400, hook);
    setListInputProc(401, hook);
    return true;
  }
};

TEST(QtHost, AListsHookHearsTheLeftButtonsPressMovesAndReleaseAndACombosHookItsCharacters) {
  test::ensureApp();
  setDialogHost(nullptr);
  MouseHookDialog::heard.clear();
  MouseHookDialog dlg;
  ASSERT_TRUE(dlg.createModeless());
  auto* list = qobject_cast<QListWidget*>(controlWidget(dlg, 400));
  ASSERT_NE(list, nullptr);
  QWidget* port = list->viewport();
  const QPoint at = list->visualItemRect(list->item(1)).center();
  QTest::mousePress(port, Qt::LeftButton, {}, at);
  // Far outside the list, as a drag goes.
  const QPoint far = port->mapToGlobal(at) + QPoint(500, 40);
  // Made by hand to state the buttons exactly: a move has no button of its own but has the left
  // one held down. The release below names the left button and has none held any more.
  QMouseEvent move(QEvent::MouseMove, port->mapFromGlobal(far), QPointF(far), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(port, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, port->mapFromGlobal(far), QPointF(far), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(port, &release);
  // A move without the button is not a drag.
  QMouseEvent hover(QEvent::MouseMove, QPointF(at), QPointF(port->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                    Qt::NoModifier);
  QApplication::sendEvent(port, &hover);
  auto* combo = qobject_cast<QComboBox*>(controlWidget(dlg, 401));
  ASSERT_NE(combo, nullptr);
  // The character goes to the closed combo and must reach its hook with no mouse action and an
  // empty screen point.
  QTest::keyClick(combo, 't');
  QApplication::processEvents();
  using Mouse = DialogControl::Mouse;
  EXPECT_EQ(dlg.curSel(400), 1) << "the press selects its line first";
  // Press, move and release give one entry each, in screen coordinates, though the last two are
  // 500 pixels to the right of a list only 200 wide. The move without a button leaves no entry.
  EXPECT_EQ(MouseHookDialog::heard,
            (std::vector<MouseHookDialog::Heard>{{400, Mouse::Press, port->mapToGlobal(at), 0},
                                                 {400, Mouse::Move, far, 0},
                                                 {400, Mouse::Release, far, 0},
                                                 {401, Mouse::None, QPoint(), 't'}}));
  dlg.destroyWindow();
}

}  // namespace
// A main window turned off for a run leaves its modeless dialogs on, as the
// system does with owned windows: the run's Cancel must stay usable,
// whether the dialog opened before the owner went off or after.
TEST(QtHost, AnOwnerTurnedOffLeavesItsModelessDialogsOn) {
  test::ensureApp();
  setDialogHost(nullptr);
  QWidget owner;
  owner.show();
  ActivationDialog before;
  // The dialog is owned by the window that is about to be turned off, which is the case where it
  // could be turned off as well.
  ASSERT_TRUE(before.createModeless(&owner));
  QWidget* first = controlWidget(before, 310)->window();
  enableOwnerWindow(&owner, false);
  EXPECT_FALSE(owner.isEnabled());
  EXPECT_TRUE(first->isEnabled());

  // Opened while its owner is already off. It must not start out disabled, and this is checked for
  // the window and for a control inside it.
  ActivationDialog after;
  ASSERT_TRUE(after.createModeless(&owner));
  EXPECT_TRUE(controlWidget(after, 310)->window()->isEnabled());
  EXPECT_TRUE(controlWidget(after, 310)->isEnabled());

  // Turning the owner on again must not change the dialog, which was never off.
  enableOwnerWindow(&owner, true);
  EXPECT_TRUE(owner.isEnabled());
  EXPECT_TRUE(first->isEnabled());
  before.destroyWindow();
  after.destroyWindow();
}

}  // namespace kes
