// Dialogs reached from the main frame over a report: Purge Calculations
// from the Calculations menu renumbers the prompt orders left and brings
// the format bar up to date; a parameter deleted in the parameter list
// leaves the layout repainted; a parameter dragged from the parameter
// list onto the layout view is placed where it is dropped.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPaintEvent>
#include <QRegion>
#include <QTest>

#include "app/format_bar.h"
#include "composite/composite.h"
#include "dialogs/calc/dependents_dialog.h"
#include "dialogs/calc/install_calculation_dialogs.h"
#include "dialogs/calc/parameter_list.h"
#include "dialogs/calc/parameter_sheet.h"
#include "dialogs/fields/place_field.h"
#include "layout/layout_views.h"
#include "platform/commands/menus.h"
#include "tests/app/layout_frame_report.h"

using namespace kes;
using test::LayoutFrameReport;

namespace {

struct DialogsInFrame : LayoutFrameReport {
  CKesView* view = nullptr;
  void open(const char* folder) {
    ASSERT_NO_FATAL_FAILURE(build(folder));
    doc.composite()->m_dependents = DependentsDialog::Sink();
    InstallCalculationDialogs(doc);
    view = frame->layoutView();
    ASSERT_NE(view, nullptr);
    QCoreApplication::processEvents();
  }
  // A numeric parameter asked for at its prompt order.
  FieldRecord* parameter(const char* name, int order) {
    ParameterSheetState s;
    s.name = name;
    s.type = kParamTypeNumeric;
    s.defaultText = "1";
    EXPECT_TRUE(commitParameterDefinition(doc, nullptr, s));
    if (s.edited) s.edited->promptOrder = order;
    return s.edited;
  }
  FieldRecord* named(const char* name) const {
    for (FieldRecord* f = doc.composite()->firstField(); f; f = f->nextInList)
      if (f->name == name && !f->isDuplicate()) return f;
    return nullptr;
  }
  LayoutItem* textItem(const std::string& text) const {
    for (LayoutItem* i = doc.composite()->readingHead(); i; i = i->nextInReading)
      if (i->isText() && static_cast<const TextItem*>(i)->text == text) return i;
    return nullptr;
  }
  QPoint client(int x, int y) const { return {x - doc.m_cursor.scrollX, y - doc.m_cursor.scrollY}; }
};

}  // namespace

// Three parameters asked for in the order 0, 1, 2; the first is used by
// nothing and is purged: the two left are asked for as 0 and 1. The
// format bar shows the selection again afterwards.
TEST_F(DialogsInFrame, PurgeRenumbersThePromptOrdersAndRefreshesTheFormatBar) {
  ASSERT_NO_FATAL_FAILURE(open("frame_purge"));
  parameter("UNUSED", 0);
  FieldRecord* second = parameter("SECOND", 1);
  FieldRecord* third = parameter("THIRD", 2);
  ASSERT_TRUE(second && third);
  for (FieldRecord* f : {second, third}) {
    doc.m_cursor.line = 1;
    doc.m_cursor.x = doc.ColumnsToPixels(f == second ? 20 : 40);
    doc.m_cursor.y = doc.bandLine(1).baseline;
    ASSERT_NE(PlaceFieldOnLayout(doc, view, f, false), nullptr);
  }
  // The bold "Orders" selected; the bar's Bold state stale.
  LayoutItem* orders = textItem("Orders");
  ASSERT_NE(orders, nullptr);
  QTest::mouseClick(view, Qt::LeftButton, {}, client((orders->left + orders->right) / 2, (orders->top + orders->bottom) / 2));
  ASSERT_TRUE(orders->itemFlags & kItemSelected);
  frame->formatBar()->UpdateState();
  const int bold = frame->formatBar()->state(20202).check;
  ASSERT_EQ(bold, 1);
  frame->formatBar()->state(20202).check = 0;

  int purgeShown = 0;
  host.onDialog("DPURGE", [&](Dialog& d) {
    ++purgeShown;
    EXPECT_TRUE(d.isEnabled(202));
    d.userClick(202);
    d.userClick(kIdOk);
  });
  host.onDialog("DDelCon", [](Dialog& d) { d.userClick(kIdOk); });
  QAction* purge = menuCommand(30730);
  ASSERT_NE(purge, nullptr);
  ASSERT_TRUE(purge->isEnabled());
  purge->trigger();
  EXPECT_EQ(purgeShown, 1);
  EXPECT_EQ(named("UNUSED"), nullptr);
  EXPECT_EQ(second->promptOrder, 0);
  EXPECT_EQ(third->promptOrder, 1);
  EXPECT_EQ(frame->formatBar()->state(20202).check, bold);
}

// What a widget painted: the union of its paint events' regions.
struct PaintedRegion : QObject {
  explicit PaintedRegion(QWidget* w) { w->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
    return false;
  }
  QRegion painted;
};

// A parameter placed on the layout and deleted in the parameter list:
// the layout is repainted where it stood.
TEST_F(DialogsInFrame, DeletingAParameterRepaintsWhereItStood) {
  ASSERT_NO_FATAL_FAILURE(open("frame_param_delete"));
  FieldRecord* rate = parameter("RATE", 0);
  ASSERT_NE(rate, nullptr);
  doc.m_cursor.line = 1;
  doc.m_cursor.x = doc.ColumnsToPixels(40);
  FieldRecord* placed = PlaceFieldOnLayout(doc, view, rate, false);
  ASSERT_NE(placed, nullptr);
  const QPoint middle = client((placed->left + placed->right) / 2, (placed->top + placed->bottom) / 2);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  PaintedRegion region(view);
  host.onDialog("#10094", [](Dialog& d) {
    d.userSelectRow(1241, 0);
    d.userClick(1028);
    d.userClick(2);
  });
  host.onDialog("DDelCon", [](Dialog& d) { d.userClick(kIdOk); });
  host.answer(kIdYes);
  RunParameterFieldsDialog(doc);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  ASSERT_EQ(named("RATE"), nullptr);
  EXPECT_TRUE(region.painted.contains(middle));
}

// A parameter's row dragged from the parameter list and dropped on the
// layout view is placed at the drop point.
TEST_F(DialogsInFrame, AParameterDraggedOntoTheLayoutIsPlacedWhereDropped) {
  ASSERT_NO_FATAL_FAILURE(open("frame_param_drag"));
  FieldRecord* rate = parameter("RATE", 0);
  ASSERT_NE(rate, nullptr);
  // A free spot of the record line (AMOUNT stands at column 30).
  const int line = 1, column = 50;
  const QPoint at = client(doc.ColumnsToPixels(column) + 2, doc.bandLine(line).baseline - 2);
  bool draggable = false, enterTaken = false, dropTaken = false;
  host.onDialog("#10094", [&](Dialog& d) {
    draggable = d.control(1241)->flags & kCtlDragRows;
    d.userSelectRow(1241, 0);
    QMimeData data;
    data.setData(kDialogRowMimeType, "0");
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &enter);
    enterTaken = enter.isAccepted();
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drop);
    dropTaken = drop.isAccepted();
    d.userClick(2);
  });
  RunParameterFieldsDialog(doc);
  EXPECT_TRUE(draggable);
  EXPECT_TRUE(enterTaken);
  EXPECT_TRUE(dropTaken);
  LayoutItem* placed = nullptr;
  for (LayoutItem* i = doc.composite()->readingHead(); i; i = i->nextInReading)
    if ((i->itemFlags & kItemField) && static_cast<FieldRecord*>(i)->name == "RATE") placed = i;
  ASSERT_NE(placed, nullptr);
  // At the drop point, snapped as a placed field is.
  EXPECT_EQ(placed->bandLine, line);
  EXPECT_NEAR(placed->left, doc.ColumnsToPixels(column), doc.ColumnsToPixels(1));
  EXPECT_TRUE(host.problems().empty()) << host.problems()[0];
}
