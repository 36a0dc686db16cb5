// The calculation dialogs as the user sees them: each runs modally on the
// Qt back end (offscreen), is grabbed to a picture in the build folder
// (calc_windows/), and its widgets are checked against the dialog's model.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/calc/calculation_list.h"
#include "dialogs/calc/calculation_pickers.h"
#include "dialogs/calc/dependents_dialog.h"
#include "dialogs/calc/expression_editor.h"
#include "dialogs/calc/lookup_value_dialog.h"
#include "dialogs/calc/multi_total_sheet.h"
#include "dialogs/calc/parameter_sheet.h"
#include "dialogs/calc/record_selection.h"
#include "dialogs/calc/select_function.h"
#include "dialogs/calc/text_file_dialog.h"
#include "dialogs/calc/total_sheet.h"
#include "expr/criteria_stream.h"
#include "expr/user_function.h"
#include "platform/ui/qt_host.h"
#include "samples/writers/dbf_writer.h"
#include "tests/dialogs/calc/calc_fixture.h"
#include "tests/platform/ui/both_hosts.h"

using namespace kes;
using kes::test::CalcDialogs;

namespace {

struct Windows : CalcDialogs {
  void SetUp() override {
    CalcDialogs::SetUp();
    host.reset();  // the Qt back end
    QDir().mkpath(QString(KES_BINARY_DIR) + "/calc_windows");
  }
  // Once the modal window is up: grab it, run the check, close it.
  void whenShown(const std::string& name, std::function<void(QWidget*)> check) {
    test::whenModalShows([name, check](QWidget* w) {
      QImage image = w->grab().toImage();
      EXPECT_FALSE(image.isNull());
      EXPECT_GT(image.width(), 200);
      image.save(QString(KES_BINARY_DIR) + "/calc_windows/" + QString::fromStdString(name) + ".png");
      check(w);
      w->close();
    });
  }
  // The expression editor over a small main window: press opens a window
  // from it, which is looked at and closed by its button `close`; then
  // the editor is cancelled.
  struct Opened {
    QWidget *editor = nullptr, *parent = nullptr;
    QRect editorAt, at;
    QString title;
    bool modal = false;
  };
  Opened openFromTheEditor(const std::function<void(QWidget&)>& press, const char* close) {
    QWidget frame;
    frame.setGeometry(0, 0, 320, 200);
    frame.show();
    doc.dialogs().SetMainWindow(&frame);
    doc.dialogs().SetFrameWindow(&frame);
    Opened o;
    test::ModalWait wait("New Calculated Field", [&](QWidget& w) {
      o.editor = &w;
      o.editorAt = w.frameGeometry();
      QTimer poll;
      QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* opened = QApplication::activeModalWidget();
        if (!opened || opened == &w) return;
        poll.stop();
        o.parent = opened->parentWidget();
        o.at = opened->frameGeometry();
        o.title = opened->windowTitle();
        o.modal = opened->isModal();
        opened->findChild<QPushButton*>(close)->click();
      });
      poll.start(10);
      press(w);
      EXPECT_FALSE(poll.isActive()) << "no window came";
      w.findChild<QPushButton*>("ctl2")->click();
    });
    EXPECT_EQ(RunExpressionEditor(doc, 1), 0);
    doc.dialogs().SetMainWindow(nullptr);
    doc.dialogs().SetFrameWindow(nullptr);
    EXPECT_TRUE(wait.came());
    return o;
  }
  // Whether a widget whose text is `text` is found under w, enabled or not.
  static int buttonState(QWidget* w, const char* text) {
    for (QWidget* child : w->findChildren<QWidget*>()) {
      QVariant t = child->property("text");
      if (t.isValid() && t.toString() == QString::fromLatin1(text)) return child->isEnabled() ? 1 : 0;
    }
    return -1;
  }
};

TEST_F(Windows, ExpressionEditor) {
  whenShown("expression_editor", [](QWidget* w) {
    EXPECT_EQ(buttonState(w, "OK"), 0);  // a new calculation has no name yet
    EXPECT_EQ(buttonState(w, "Fields..."), 1);
    EXPECT_EQ(buttonState(w, "&Verify"), 1);
    EXPECT_EQ(w->windowTitle(), "New Calculated Field");
  });
  EXPECT_EQ(RunExpressionEditor(doc, 1), 0);
}

// A message the editor shows belongs to the editor, whatever window the
// program named: the editor's window is the box's parent, the box stands
// centred over it and blocks it.
TEST_F(Windows, TheEditorsMessageBelongsToTheEditor) {
  const Opened box = openFromTheEditor(
      [](QWidget& w) {
        QTest::keyClicks(w.findChild<QLineEdit*>("ctl1250"), "AMOUNT");
        w.findChild<QPushButton*>("ctl1")->click();  // OK with no expression: "Expression required"
      },
      "ctl1");
  EXPECT_EQ(box.parent, box.editor);
  EXPECT_TRUE(box.modal);
  EXPECT_LE((box.at.center() - box.editorAt.center()).manhattanLength(), 8)
      << box.at.x() << "," << box.at.y() << " over " << box.editorAt.x() << "," << box.editorAt.y();
}

// The User Functions picker of the expression editor opens centred over
// the editor, not in a corner of the screen.
TEST_F(Windows, TheUserFunctionPickerOpensOverTheEditor) {
  UserFunctionRecord* u = x->NewUserFunction();
  u->name = "DOUBLE";
  u->declaration = "DOUBLE(N)";
  u->bodyText = "N * 2";
  u->resultKind = 1;
  const Opened picker = openFromTheEditor([](QWidget& w) { w.findChild<QPushButton*>("ctl211")->click(); }, "ctl2");
  EXPECT_EQ(picker.title, "User Functions");
  EXPECT_LE((picker.at.center() - picker.editorAt.center()).manhattanLength(), 8)
      << picker.at.x() << "," << picker.at.y() << " over " << picker.editorAt.x() << "," << picker.editorAt.y();
}

TEST_F(Windows, DependentsDialog) {
  c->m_dependents = DependentsDialog::Sink();
  FieldRecord* amount = calc("AMOUNT", "PRICE * 2");
  totalOf("SUMAMT", amount);
  amount->kind |= kKindWorkMark;
  c->MarkDependentsQuiet();
  doc.m_pDependentsSubject = amount;
  doc.m_nDependentsCode = 144;
  whenShown("dependents_dialog", [](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Delete Calculation");
    EXPECT_EQ(buttonState(w, "Cancel"), 1);
    EXPECT_EQ(buttonState(w, "&Name/Type:"), 1);
  });
  EXPECT_EQ(RunDependentsDialog(doc, kDependentsDeleteCalculation), 0);
  c->ClearFieldMarksOnly();
}

TEST_F(Windows, TextFile) {
  whenShown("text_file", [](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Text File");
    EXPECT_EQ(buttonState(w, "&Detach File"), 0);  // nothing attached
    EXPECT_EQ(buttonState(w, "&Select File..."), 1);
    EXPECT_EQ(buttonState(w, "D&OS (PC)"), 1);
  });
  EXPECT_EQ(RunTextFileDialog(doc), 0);
}

// Select Function opens with no row chosen and Insert off, in the lower
// right corner of the screen: 4 pixels from its bottom and at most 4 plus
// the step to a multiple of 8 from its right.
TEST_F(Windows, SelectFunction) {
  SelectFunctionDialog dlg(doc, 1);
  whenShown("select_function", [](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Select Function");
    EXPECT_EQ(buttonState(w, "Insert"), 0);
    EXPECT_EQ(buttonState(w, "Paste function arguments"), 1);
    auto* list = w->findChild<QTreeWidget*>();
    ASSERT_NE(list, nullptr);
    EXPECT_GT(list->topLevelItemCount(), 10);
    EXPECT_TRUE(list->selectedItems().isEmpty());
    const QRect area = w->screen()->availableGeometry(), at = w->frameGeometry();
    EXPECT_EQ(area.bottom() - at.bottom(), 4) << at.x() << "," << at.y() << " " << at.width() << "x" << at.height() << " in " << area.width() << "x" << area.height();
    EXPECT_GE(area.right() - at.right(), 4);
    EXPECT_LT(area.right() - at.right(), 12);
    EXPECT_EQ((at.left() - area.left()) % 8, 0);
  });
  EXPECT_EQ(dlg.doModal(), SelectFunctionDialog::kNoFunction);
}

// The condition editor collapsed for a new condition, full for a range,
// and the list of conditions.
TEST_F(Windows, RecordSelection) {
  auto shown = [](QWidget* w, const char* text) {
    for (QWidget* child : w->findChildren<QWidget*>()) {
      QVariant t = child->property("text");
      if (t.isValid() && t.toString() == QString::fromLatin1(text)) return child->isVisibleTo(w);
    }
    return false;
  };
  RecordSelectionState state;
  int collapsedHeight = 0;
  whenShown("condition_editor_collapsed", [&](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Insert Condition");
    EXPECT_EQ(buttonState(w, "OK"), 0);
    EXPECT_TRUE(shown(w, "Cancel"));
    EXPECT_FALSE(shown(w, "Compared to:"));
    collapsedHeight = w->height();
  });
  state.captionId = 247;
  EXPECT_EQ(RunConditionEditor(doc, state, nullptr, -1), 0);

  state.captionId = 246;
  state.working.field = 0;
  state.working.op = kCritInRange;
  std::strcpy(state.working.values, "5,10");
  whenShown("condition_editor_full", [&](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Edit Condition");
    EXPECT_EQ(buttonState(w, "OK"), 1);
    EXPECT_TRUE(shown(w, "Compared to:"));
    EXPECT_TRUE(shown(w, "FROM"));
    EXPECT_TRUE(shown(w, "TO"));
    EXPECT_FALSE(shown(w, "OR"));
    EXPECT_GT(w->height(), collapsedHeight + 100);
  });
  EXPECT_EQ(RunConditionEditor(doc, state, nullptr, -1), 0);

  // A date list: the entry date with its calendar, the list and its buttons.
  CriteriaClause range = state.working;
  state.working.field = 1;
  state.working.op = kCritInList;
  std::strcpy(state.working.values, "{1/2/2004},{3/4/2005}");
  whenShown("condition_editor_date_list", [&](QWidget* w) {
    EXPECT_EQ(buttonState(w, "Add"), 1);
    EXPECT_TRUE(shown(w, "Delete"));
    EXPECT_FALSE(shown(w, "FROM"));
  });
  EXPECT_EQ(RunConditionEditor(doc, state, nullptr, -1), 0);

  // A date-time range: each time box shows its time whole, with am or pm.
  FieldRecord* stamp = field("STAMP", kKindDateTime);
  stamp->width = stamp->columnWidth = 8;
  state.working.field = int(c->IndexOfField(stamp));
  state.working.op = kCritInRange;
  std::strcpy(state.working.values, "{1/1/2003 12:05:07 AM},{1/1/2003 1:00:00 PM}");
  whenShown("condition_editor_datetime_range", [&](QWidget* w) {
    std::vector<std::string> times;
    for (auto* t : w->findChildren<QDateTimeEdit*>())
      if (t->isVisibleTo(w)) {
        times.push_back(t->text().toStdString());
        EXPECT_GE(t->width(), t->sizeHint().width()) << t->text().toStdString();
      }
    std::sort(times.begin(), times.end());
    EXPECT_EQ(times, (std::vector<std::string>{"01:00:00 PM", "12:05:07 AM"}));
  });
  EXPECT_EQ(RunConditionEditor(doc, state, nullptr, -1), 0);
  state.working = range;

  std::vector<CriteriaClause> clauses(2, state.working);
  clauses[1].connector = 2;
  std::strcpy(clauses[1].values, "20,30");
  int code = 0;
  bool changed = false;
  ASSERT_EQ(c->BuildCriteriaStream(2, clauses.data(), &code, &changed), 1);
  whenShown("record_selection_list", [&](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Filter");
    EXPECT_EQ(buttonState(w, "&Verify..."), 1);
    EXPECT_EQ(buttonState(w, "&Delete"), 1);
  });
  EXPECT_EQ(RunRecordSelectionDialog(doc), 0);
}

// Escape pressed on the rule's open calendar closes the calendar and
// leaves the rule dialog open; pressed again it cancels the dialog.
TEST_F(Windows, EscapeOnTheCalendarClosesOnlyTheCalendar) {
  RecordSelectionState state;
  state.captionId = 246;
  state.working.field = 1;  // the date field
  state.working.op = kCritInRange;
  std::strcpy(state.working.values, "{1/2/2004},{3/4/2005}");
  bool calendarShown = false, calendarLeft = true, dialogStayed = false;
  whenShown("condition_editor_range_fields", [&](QWidget* w) {
    // The FROM calendar button: the first "»" on screen.
    QPushButton* button = nullptr;
    for (auto* b : w->findChildren<QPushButton*>())
      if (b->isVisibleTo(w) && b->text() == QString::fromLatin1("\xBB") && (!button || b->y() < button->y())) button = b;
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    QCalendarWidget* calendar = w->findChild<QCalendarWidget*>();
    ASSERT_NE(calendar, nullptr);
    calendarShown = calendar->isVisibleTo(w);
    QWidget* grid = calendar->findChild<QTableView*>();
    QTest::keyClick(grid ? grid : calendar, Qt::Key_Escape);
    calendarLeft = calendar->isVisibleTo(w);
    dialogStayed = w->isVisible();
    QTest::keyClick(w, Qt::Key_Escape);
  });
  EXPECT_EQ(RunConditionEditor(doc, state, nullptr, -1), 0);
  EXPECT_TRUE(calendarShown);
  EXPECT_FALSE(calendarLeft);
  EXPECT_TRUE(dialogStayed);
}

TEST_F(Windows, TotalFieldSheet) {
  // Every page grabbed: a new total over PRICE, OK on, Apply hidden.
  whenShown("total_sheet", [](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "New Total");
    EXPECT_EQ(buttonState(w, "Apply"), -1);
    QTabWidget* tabs = w->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 6);
    for (int i = 0; i < tabs->count(); ++i) {
      tabs->setCurrentIndex(i);
      QApplication::processEvents();
      w->grab().toImage().save(QString(KES_BINARY_DIR) + "/calc_windows/total_sheet_" + QString::number(i) + ".png");
    }
    EXPECT_EQ(buttonState(w, "Sum"), 1);
    EXPECT_EQ(buttonState(w, "Pre-processed"), 1);
  });
  EXPECT_EQ(RunTotalFieldSheet(doc, nullptr, nullptr, price, false), 0);
}

// The parameter sheet is no wider than a screen: its long notes wrap, and
// each shows whole on every page.
TEST_F(Windows, ParameterSheetWrapsItsNotes) {
  whenShown("parameter_sheet", [](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "New Parameter Field");
    EXPECT_LE(w->width(), 760);
    QTabWidget* tabs = w->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    for (int i = 0; i < tabs->count(); ++i) {
      tabs->setCurrentIndex(i);
      QApplication::processEvents();
      w->grab().toImage().save(QString(KES_BINARY_DIR) + "/calc_windows/parameter_sheet_" + QString::number(i) + ".png");
      for (QLabel* label : tabs->currentWidget()->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().size() < 60) continue;
        EXPECT_TRUE(label->wordWrap()) << label->text().toStdString();
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        EXPECT_LE(label->geometry().right(), tabs->currentWidget()->width()) << label->text().toStdString();
      }
    }
  });
  EXPECT_EQ(RunParameterSheet(doc, nullptr, false), 0);
}

TEST_F(Windows, CalculationListsAndPickers) {
  // A calculation, a total with a condition and a user function: each
  // list and picker grabbed, its rows and buttons as the model has them.
  FieldRecord* amount = calc("AMOUNT", "IIF(PRICE > 1,PRICE,0)");
  amount->itemFlags |= kItemSelected | kItemField;
  c->BuildReadingOrder(true);
  FieldRecord* total = totalOf("SUMAMT", amount);
  total->conditionText = "PRICE > 100";
  UserFunctionRecord* u = x->NewUserFunction();
  u->name = "DOUBLE";
  u->declaration = "DOUBLE(N)";
  u->bodyText = "N * 2";
  u->resultKind = 1;
  auto rows = [](QWidget* w) {
    QTreeWidget* t = w->findChild<QTreeWidget*>();
    return t ? t->topLevelItemCount() : -1;
  };
  whenShown("calculated_fields", [&](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Calculated Fields");
    EXPECT_EQ(rows(w), 1);
    EXPECT_EQ(buttonState(w, "&Edit..."), 1);  // the selected calculation is current
    EXPECT_EQ(buttonState(w, "&Add to Dict."), 1);  // it reads ORDERS alone
    EXPECT_EQ(buttonState(w, "C&omment..."), 1);
  });
  EXPECT_EQ(RunCalculationList(doc, kCalcListCalculations), 0);
  whenShown("total_fields", [&](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Total Fields");
    EXPECT_EQ(rows(w), 1);
    EXPECT_EQ(buttonState(w, "&Edit..."), 0);  // a calculation is selected, no total
    EXPECT_EQ(buttonState(w, "&Multi Edit"), 0);
    EXPECT_EQ(buttonState(w, "Edit &Reset..."), 0);
    EXPECT_EQ(buttonState(w, "&New..."), 1);
  });
  EXPECT_EQ(RunCalculationList(doc, kCalcListTotals), 0);
  whenShown("user_functions", [&](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "User Functions");
    EXPECT_EQ(rows(w), 1);
    EXPECT_EQ(buttonState(w, "&Delete"), 0);
  });
  EXPECT_EQ(RunCalculationList(doc, kCalcListUserFunctions), 0);
  whenShown("calculated_expression_picker", [&](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Calculated Expression");
    EXPECT_EQ(rows(w), 2);  // the calculation and the total with a condition
    EXPECT_EQ(buttonState(w, "OK"), 1);
  });
  EXPECT_EQ(RunCalculationPicker(doc, nullptr, 1), 0);
  whenShown("user_function_picker", [&](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "User Functions");
    EXPECT_EQ(rows(w), 1);
    EXPECT_EQ(buttonState(w, "OK"), 0);  // nothing current yet
  });
  EXPECT_EQ(RunUserFunctionPicker(doc, nullptr, 0), 0);
}

TEST_F(Windows, MultiTotalSheetAndItsChanges) {
  // The seven pages grabbed (OK off until a total is picked), then the
  // changes of a count over a date field made a sum: a refused row with
  // its icon and status.
  FieldRecord* total = totalOf("SUMPRICE", price);
  FieldRecord* dated = totalOf("CNTDATE", odate);
  dated->totalType = kTotalCount;
  dated->conditionText = "PRICE > 100";
  whenShown("multi_total_sheet", [](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Edit Multiple Totals");
    EXPECT_EQ(buttonState(w, "Apply"), -1);
    EXPECT_EQ(buttonState(w, "OK"), 0);
    QTabWidget* tabs = w->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 7);
    for (int i = 0; i < tabs->count(); ++i) {
      tabs->setCurrentIndex(i);
      QApplication::processEvents();
      w->grab().toImage().save(QString(KES_BINARY_DIR) + "/calc_windows/multi_total_sheet_" + QString::number(i) +
                               ".png");
    }
    EXPECT_EQ(buttonState(w, "Once per Page"), 1);
  });
  EXPECT_EQ(RunMultiTotalSheet(doc), 0);

  MultiTotalChanges changes;
  changes.selected = {c->IndexOfField(dated), c->IndexOfField(total)};
  changes.type = kTotalSum;
  whenShown("selected_total_changes", [](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Selected Total Changes");
    QTreeWidget* t = w->findChild<QTreeWidget*>();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->topLevelItemCount(), 2);
    EXPECT_EQ(t->topLevelItem(0)->text(0), "CNTDATE");
    EXPECT_EQ(t->topLevelItem(0)->text(6), "PRICE > 100");
    EXPECT_FALSE(t->topLevelItem(0)->icon(0).isNull());
    EXPECT_FALSE(t->topLevelItem(1)->icon(0).isNull());
    EXPECT_TRUE(t->topLevelItem(0)->isSelected());
    EXPECT_EQ(t->columnCount(), 7);
  });
  SelectedTotalChangesDialog dlg(doc, changes);
  EXPECT_EQ(dlg.doModal(nullptr), kIdCancel);
  EXPECT_EQ(int(dated->totalType), kTotalCount);
}

// The Qt back end on a screen of a given size.
struct ScreenOfSize : QtDialogHost {
  QRect screen;
  QRect desktopRect() override { return screen; }
};

// The lookup window takes its size from the screen and places its own
// controls. On screens from narrow to wide, and with a caption that
// widens it: a click on a row enables Insert, which stands inside the
// window clear of the list, and one click where Insert is drawn inserts
// that row's value.
TEST_F(Windows, LookupInsertsWithOneClickAtAnyWindowSize) {
  const std::string dir = test::scratchDir("lookup_windows");
  ixw::DbfLayout layout;
  layout.fields = {{"NAME", 'C', 10}, {"CODE", 'C', 4}};
  const std::string table =
      ixw::dbfFile(layout, {ixw::recordBytes(false, {ixw::charValue("Ann", 10), ixw::charValue("A1", 4)}),
                            ixw::recordBytes(false, {ixw::charValue("Bob", 10), ixw::charValue("B2", 4)})});
  const std::string shortName = "CUST.DBF", longName = "CUSTOMERS_OF_THE_NORTHERN_REGION.DBF";
  test::writeFile(dir + "/" + shortName, table);
  test::writeFile(dir + "/" + longName, table);
  struct Case {
    QSize screen;
    const std::string* name;
  };
  const Case cases[] = {{{1024, 768}, &shortName}, {{640, 480}, &shortName}, {{1920, 1080}, &shortName},
                        {{640, 480}, &longName}, {{1024, 768}, &longName}};
  ScreenOfSize qt;
  setDialogHost(&qt);
  for (const Case& k : cases) {
    const QString label = QString("lookup_%1x%2_%3").arg(k.screen.width()).arg(k.screen.height()).arg(k.name->size());
    SCOPED_TRACE(label.toStdString());
    qt.screen = QRect(QPoint(0, 0), k.screen);
    doc.lookupResultText.clear();
    bool shown = false;
    test::whenModalShows([&](QWidget* w) {
      shown = true;
      auto* list = w->findChild<QTreeWidget*>();
      QPushButton* insert = nullptr;
      for (auto* b : w->findChildren<QPushButton*>())
        if (b->text() == "Insert") insert = b;
      if (list && insert && test::waitUntil([&] { return list->topLevelItemCount() == 2; })) {
        EXPECT_EQ(w->height(), k.screen.height() / 2);
        EXPECT_GE(w->width(), k.screen.width() / 2);
        EXPECT_FALSE(insert->isEnabled());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(1)).center());
        EXPECT_TRUE(insert->isEnabled());
        w->grab().toImage().save(QString(KES_BINARY_DIR) + "/calc_windows/" + label + ".png");
        // The table line, the prompt under it and the list's headings under
        // that, none over another, as placed after a resize too.
        w->resize(w->width() + 1, w->height());
        QApplication::processEvents();
        std::vector<QRect> lines;
        for (auto* l : w->findChildren<QLabel*>())
          if (l->isVisible() && !l->text().isEmpty()) lines.push_back(QRect(l->mapTo(w, QPoint(0, 0)), l->size()));
        ASSERT_EQ(lines.size(), 2u);
        std::sort(lines.begin(), lines.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
        EXPECT_LE(lines[0].bottom(), lines[1].top());
        EXPECT_LE(lines[1].bottom(), list->mapTo(w, QPoint(0, 0)).y()) << "the prompt over the headings";
        const QRect button(insert->mapTo(w, QPoint(0, 0)), insert->size());
        EXPECT_TRUE(w->rect().contains(button)) << button.x() << "," << button.y();
        EXPECT_FALSE(QRect(list->mapTo(w, QPoint(0, 0)), list->size()).intersects(button));
        // The click goes to whatever is on top where Insert is drawn.
        const QPoint at = button.center();
        QWidget* target = w->childAt(at);
        EXPECT_EQ(target, insert);
        if (target) QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(w, at));
      } else {
        ADD_FAILURE() << "no list of two rows and Insert button";
      }
      if (w->isVisible()) w->close();
    });
    const int result = RunLookupValueDialog(doc, 'C', dir + "/" + *k.name, "CODE", "NAME");
    EXPECT_TRUE(shown);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(doc.lookupResultText, "B2  ");
  }
  setDialogHost(nullptr);
}

}  // namespace
