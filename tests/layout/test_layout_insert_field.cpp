// The Insert Field window over an offscreen layout view: opening and its
// refusals, inserting by button, double click and drop, Go To, the field
// list changing under it, activation finishing the layout's work, the
// close-after check kept in the settings; F2 and a double click editing a
// text in place; the one-item alignment of a box.
#include <gtest/gtest.h>

#include <QMimeData>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "dialogs/calc/calculation_list.h"
#include "dialogs/calc/expression_editor.h"
#include "dialogs/calc/parameter_list.h"
#include "dialogs/calc/total_sheet.h"
#include "dialogs/fields/insert_field.h"
#include "document/undo_list.h"
#include "platform/ui/scripted_host.h"
#include "tests/layout/layout_view_fixture.h"

using namespace kes;

namespace {

constexpr int kInsList = 1241, kInsGoTo = 1268, kInsCloseAfter = 201;
constexpr uint32_t kCmdInsField = 30400, kCmdEditText = 32771, kCmdBoxAlignment = 30500;

struct InsertFieldWindowTest : test::LayoutViewFixture {
  void SetUp() override {
    LayoutViewFixture::SetUp();
    slot(0, "CUST");
    for (const char* n : {"NAME", "CITY", "ZIP"}) addField(n, 0);
    addField("AMOUNT", kKindNumeric);
    FieldRecord* hidden = addField("HIDDEN", 0);
    hidden->options |= kOptDoubtfulRelation;
    lines({kBandRecord, kBandRecord, kBandRecord});
    doc.m_bReportLoaded = true;
  }
  void TearDown() override {
    doc.dialogs().DropInsertFieldWindow();
    LayoutViewFixture::TearDown();
  }
  FieldRecord* addField(const char* name, uint32_t kind) {
    FieldRecord* f = field(name, kind, 0);
    f->flags |= kFlagNewField;
    f->itemFlags |= kItemField;
    f->width = 8;
    f->format = kind & kKindNumeric ? kFormatNumeric : kFormatCharacter;
    return f;
  }
  void cursorAt(int line, int column) {
    doc.m_cursor.line = line;
    doc.m_cursor.x = doc.ColumnsToPixels(column);
    doc.m_cursor.y = doc.bandLine(line).baseline;
    doc.m_cursor.current = nullptr;
  }
  Dialog* window() { return host->modeless("#10090"); }
  int rowOf(const std::string& name) {
    Dialog* w = window();
    for (int r = 0; r < w->rowCount(kInsList); ++r)
      if (w->rowText(kInsList, r, 0).substr(2) == name) return r;
    return -1;
  }
  std::vector<std::string> shownNames() {
    std::vector<std::string> out;
    for (int r = 0; r < window()->rowCount(kInsList); ++r) out.push_back(window()->rowText(kInsList, r, 0).substr(2));
    return out;
  }
  // A dialog's row dragged onto the view and dropped at a point: whether
  // the view took the drag, and the drop as a copy (a move would take the
  // row out of its list).
  std::pair<bool, bool> dropRowAt(const QPoint& at) {
    QMimeData data;
    data.setData(kDialogRowMimeType, "0");
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &drop);
    return {enter.isAccepted(), drop.isAccepted() && drop.dropAction() == Qt::CopyAction};
  }
  bool onLayout(const LayoutItem* item) {
    for (LayoutItem* i = c->readingHead(); i; i = i->nextInReading)
      if (i == item && !(i->itemFlags & kItemDeleted)) return true;
    return false;
  }
  int placedCount() {
    int n = 0;
    for (LayoutItem* i = c->readingHead(); i; i = i->nextInReading) n += (i->itemFlags & kItemField) ? 1 : 0;
    return n;
  }
};

TEST_F(InsertFieldWindowTest, InsertPlacesAtTheCursorStaysOpenAndUndoTakesItBack) {
  open();
  cursorAt(1, 6);
  ASSERT_TRUE(view->SendCommand(kCmdInsField));
  Dialog* w = window();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(doc.dialogs().InsertFieldWindow(), w);
  // The excluded field is not offered; the four columns are filled.
  EXPECT_EQ(shownNames(), (std::vector<std::string>{"NAME", "CITY", "ZIP", "AMOUNT"}));
  EXPECT_EQ(w->rowText(kInsList, 3, 2), "Num");
  EXPECT_EQ(w->rowText(kInsList, 0, 1), "CUST");
  EXPECT_EQ(w->isChecked(kInsCloseAfter), 0);

  FieldRecord* city = c->FieldByIndex(1);
  ASSERT_TRUE(w->userSelectRow(kInsList, rowOf("CITY")));
  EXPECT_EQ(w->rowText(kInsList, rowOf("CITY"), 0), "  CITY");
  ASSERT_TRUE(w->userClick(kIdOk));
  EXPECT_TRUE(onLayout(city));
  EXPECT_EQ(w->rowText(kInsList, rowOf("CITY"), 0), "* CITY");  // marked at once
  EXPECT_EQ(w->nextSelectedRow(kInsList), rowOf("CITY"));
  EXPECT_EQ(city->bandLine, 1);
  EXPECT_EQ(city->left, doc.ColumnsToPixels(6));
  EXPECT_EQ(window(), w);  // still open
  ASSERT_EQ(view->undoStack().size(), 1u);
  EXPECT_EQ(view->undoStack().back().type, kUndoInsert);

  // Placed twice: the second is a copy; Undo takes the copy away.
  cursorAt(2, 20);
  ASSERT_TRUE(w->userClick(kIdOk));
  EXPECT_EQ(placedCount(), 2);
  ASSERT_TRUE(view->SendCommand(30100));
  EXPECT_EQ(placedCount(), 1);
  EXPECT_TRUE(onLayout(city));

  // Insert > Field again only brings the open window forward.
  const size_t shown = host->dialogs().size();
  ASSERT_TRUE(view->SendCommand(kCmdInsField));
  EXPECT_EQ(host->dialogs().size(), shown);
  EXPECT_EQ(window(), w);

  // Close: the window goes and the document lets go of it.
  ASSERT_TRUE(w->userClick(kIdCancel));
  EXPECT_EQ(window(), nullptr);
  EXPECT_EQ(doc.dialogs().InsertFieldWindow(), nullptr);
}

TEST_F(InsertFieldWindowTest, RefusalsBeepOrAskForAFieldAndOpenNothing) {
  open();
  struct Case {
    const char* what;
    int line, column;
    bool newPage;
  } cases[] = {
      {"new-page line", 1, 4, true},
      {"at the layout's right end", 0, 0, false},
  };
  for (const Case& k : cases) {
    cursorAt(k.line, k.column);
    if (!k.newPage) doc.m_cursor.x = int(doc.m_rowUnit);
    doc.bandLine(k.line).flags = k.newPage ? 0x01 : 0;
    const int beeps = host->beeps();
    view->SendCommand(kCmdInsField);
    EXPECT_EQ(host->beeps(), beeps + 1) << k.what;
    EXPECT_EQ(window(), nullptr) << k.what;
    doc.bandLine(k.line).flags = 0;
  }
  // With no field current Insert asks for one and stays open.
  cursorAt(0, 2);
  ASSERT_TRUE(view->SendCommand(kCmdInsField));
  for (int i = 0; i < 5; ++i) c->FieldByIndex(uint32_t(i))->options |= kOptDoubtfulRelation;
  doc.dialogs().NotifyFieldList(-1);
  EXPECT_EQ(window()->rowCount(kInsList), 0);
  messages.clear();
  window()->userClick(kIdOk);
  EXPECT_EQ(messages[0], "You must select a field name");
  EXPECT_NE(window(), nullptr);
  EXPECT_EQ(placedCount(), 0);
}

TEST_F(InsertFieldWindowTest, GoToKeepsOnlyABeginningThatNamesAFieldAndANewFieldBecomesCurrent) {
  open();
  ASSERT_TRUE(view->SendCommand(kCmdInsField));
  Dialog* w = window();
  struct Case {
    const char* typed;
    const char* kept;
    std::vector<std::string> shown;
  } cases[] = {
      {"c", "c", {"CITY"}},
      {"cx", "c", {"CITY"}},           // a letter no name continues is taken back
      {"Z\xC9", "Z", {"ZIP"}},         // a Windows-1252 letter likewise
      {"", "", {"NAME", "CITY", "ZIP", "AMOUNT"}},
  };
  for (const Case& k : cases) {
    w->userType(kInsGoTo, k.typed);
    EXPECT_EQ(w->text(kInsGoTo), k.kept) << k.typed;
    EXPECT_EQ(shownNames(), k.shown) << k.typed;
  }
  // A field made while the window is open becomes current, even when the
  // typed beginning hid it.
  w->userType(kInsGoTo, "N");
  FieldRecord* added = addField("TOTALDUE", kKindNumeric);
  doc.dialogs().NotifyFieldList(c->IndexOfField(added));
  EXPECT_EQ(w->text(kInsGoTo), "");
  const int row = rowOf("TOTALDUE");
  ASSERT_GE(row, 0);
  EXPECT_EQ(w->nextSelectedRow(kInsList), row);
  EXPECT_TRUE(w->isEnabled(kIdOk));
}

TEST_F(InsertFieldWindowTest, DoubleClickWithCloseAfterInsertsClosesAndKeepsTheSetting) {
  open();
  cursorAt(0, 3);
  ASSERT_TRUE(view->SendCommand(kCmdInsField));
  Dialog* w = window();
  w->userClick(kInsCloseAfter);
  ASSERT_TRUE(w->userDoubleClick(kInsList, rowOf("ZIP")));
  EXPECT_TRUE(onLayout(c->FieldByIndex(2)));
  EXPECT_EQ(window(), nullptr);
  EXPECT_EQ(doc.dialogs().InsertFieldWindow(), nullptr);
  EXPECT_EQ(doc.m_settings.closeInsertDialog, 1);
  // Opened again, the check comes back set.
  ASSERT_TRUE(view->SendCommand(kCmdInsField));
  EXPECT_EQ(window()->isChecked(kInsCloseAfter), 1);
}

TEST_F(InsertFieldWindowTest, ARowDroppedOnTheViewLandsAtTheDropPoint) {
  open();
  cursorAt(0, 0);
  ASSERT_TRUE(view->SendCommand(kCmdInsField));
  Dialog* w = window();
  w->userSelectRow(kInsList, rowOf("NAME"));
  const BandLine& target = doc.bandLine(2);
  const QPoint at(doc.ColumnsToPixels(12) + 2, target.bottom - 2);
  EXPECT_EQ(dropRowAt(at), std::make_pair(true, true));
  FieldRecord* name = c->FieldByIndex(0);
  EXPECT_TRUE(onLayout(name));
  EXPECT_EQ(name->bandLine, 2);
  EXPECT_EQ(name->left, doc.SnapToColumn(at.x()));

  // A drag offering nothing a field or an object could be made of is not
  // taken.
  QMimeData nothing;
  nothing.setData("application/x-qt-windows-mime;value=\"Private\"", "x");
  QDragEnterEvent other(at, Qt::CopyAction, &nothing, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view.get(), &other);
  EXPECT_FALSE(other.isAccepted());
}

// A field dragged out of a dialog's list box: the view tells where a
// screen point falls in its client area, and its cursor follows the
// pointer from line to line.
TEST_F(InsertFieldWindowTest, AFieldDraggedFromAListMovesTheLayoutCursor) {
  open();
  cursorAt(0, 0);
  auto& links = doc.m_layoutViewLinks;
  ASSERT_TRUE(links.clientPointOf && links.followFieldDrag);
  const QPoint inside(doc.ColumnsToPixels(12) + 2, doc.bandLine(2).bottom - 2);
  const QPoint screen = view->mapToGlobal(inside);
  int x = 0, y = 0;
  EXPECT_TRUE(links.clientPointOf(screen.x(), screen.y(), &x, &y));
  EXPECT_EQ(QPoint(x, y), inside);
  const QPoint outside = view->mapToGlobal(QPoint(view->width() + 50, 10));
  EXPECT_FALSE(links.clientPointOf(outside.x(), outside.y(), &x, &y));
  EXPECT_EQ(x, view->width() + 50);
  links.followFieldDrag(inside.x(), inside.y());
  EXPECT_EQ(doc.m_cursor.line, 2);
}

// The Total Fields list's rows drag onto the layout too; its Delete tells
// an open Insert Field window.
TEST_F(InsertFieldWindowTest, TotalsListRowsDropOnTheLayoutAndItsDeletionsReachTheInsertWindow) {
  FieldRecord* total = addField("SUMAMT", kKindNumeric | kKindNotColumn);
  total->flags |= kFlagTotal;
  total->totalType = kTotalSum;
  total->linkedField = 3;  // AMOUNT
  FieldRecord* spare = addField("SPARESUM", kKindNumeric | kKindNotColumn);
  spare->flags |= kFlagTotal;
  spare->linkedField = 3;
  open();
  cursorAt(0, 0);
  ASSERT_TRUE(view->SendCommand(kCmdInsField));
  ASSERT_NE(window(), nullptr);
  const BandLine& target = doc.bandLine(2);
  const QPoint at(doc.ColumnsToPixels(12) + 2, target.bottom - 2);
  std::vector<std::string> afterDrop;
  host->onDialog("#10092", [&](Dialog& d) {
    for (int r = 0; r < d.rowCount(1241); ++r)
      if (d.rowText(1241, r, 0).substr(2) == "SUMAMT") d.userSelectRow(1241, r);
    EXPECT_EQ(dropRowAt(at), std::make_pair(true, true));
    for (int r = 0; r < d.rowCount(1241); ++r) afterDrop.push_back(d.rowText(1241, r, 0));
    // Deleting the spare total: the Insert Field window lists it no more.
    for (int r = 0; r < d.rowCount(1241); ++r)
      if (d.rowText(1241, r, 0).substr(2) == "SPARESUM") d.userSelectRow(1241, r);
    d.userClick(203);
    d.userClick(kIdCancel);
  });
  EXPECT_EQ(RunCalculationList(doc, kCalcListTotals), 0);
  EXPECT_TRUE(onLayout(total));
  EXPECT_EQ(total->bandLine, 2);
  EXPECT_LE(std::abs(total->left - doc.SnapToColumn(at.x())), doc.ColumnsToPixels(1));
  EXPECT_EQ(afterDrop, (std::vector<std::string>{"* SUMAMT", "  SPARESUM"}));  // marked once placed
  const std::vector<std::string> listed = shownNames();
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "SPARESUM"), 0);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "SUMAMT"), 1);
  EXPECT_EQ(doc.dialogs().FieldDragSource(), nullptr);
}

TEST_F(InsertFieldWindowTest, ANewOrRenamedTotalShowsInTheOpenWindow) {
  open();
  cursorAt(0, 0);
  ASSERT_TRUE(view->SendCommand(kCmdInsField));
  TotalSettings s;
  s.name = "COUNTED";
  s.target = c->FieldByIndex(3);
  TotalCommitUndo undo;
  ASSERT_EQ(CommitTotal(doc, nullptr, 0, nullptr, s, undo), 1);
  ASSERT_GE(rowOf("COUNTED"), 0);
  EXPECT_EQ(window()->nextSelectedRow(kInsList), rowOf("COUNTED"));
  s.name = "TALLY";
  ASSERT_EQ(CommitTotal(doc, nullptr, 0, c->FieldByIndex(uint32_t(c->fieldCount() - 1)), s, undo), 1);
  EXPECT_EQ(rowOf("COUNTED"), -1);
  EXPECT_GE(rowOf("TALLY"), 0);
}

TEST_F(InsertFieldWindowTest, ActivationEndsATextTypedInPlaceKeepingIt) {
  open();
  cursorAt(1, 4);
  ASSERT_TRUE(view->SendCommand(kCmdInsField));
  Dialog* w = window();
  cursorAt(2, 4);
  QTest::keyClick(view.get(), 'H');
  ASSERT_NE(view->textEditor(), nullptr);
  QTest::keyClick(view->textEditor(), 'i');
  w->userActivate(true);
  EXPECT_EQ(view->textEditor(), nullptr);
  bool kept = false;
  for (TextItem* t = doc.textItems(); t; t = t->nextInList) kept |= t->text == "Hi" && onLayout(t);
  EXPECT_TRUE(kept);
  // Deactivated, the caret comes back at the cursor.
  w->userActivate(false);
  EXPECT_FALSE(view->caretRect().isEmpty());
}

TEST_F(InsertFieldWindowTest, F2AndADoubleClickEditATextAndADoubleClickOnNothingOpensTheWindow) {
  TextItem* t = text("Title", 0, 4);
  open();
  // F2 without a selected text does nothing.
  EXPECT_FALSE(view->SendCommand(kCmdEditText));
  EXPECT_EQ(view->textEditor(), nullptr);
  view->ToggleItemSelection(t->left + 2 - doc.m_cursor.scrollX, t->bottom - 3 - doc.m_cursor.scrollY, true);
  ASSERT_EQ(doc.m_selection.total, 1);
  ASSERT_TRUE(view->SendCommand(kCmdEditText));
  ASSERT_NE(view->textEditor(), nullptr);
  EXPECT_EQ(view->textEditor()->text(), QString("Title"));
  QTest::keyClick(view->textEditor(), Qt::Key_Escape);
  ASSERT_EQ(view->textEditor(), nullptr);

  const QPoint onText(t->left + 2, t->bottom - 3);
  QTest::mouseDClick(view.get(), Qt::LeftButton, Qt::NoModifier, onText);
  ASSERT_NE(view->textEditor(), nullptr);
  EXPECT_EQ(view->textEditor()->text(), QString("Title"));
  EXPECT_EQ(window(), nullptr);
  QTest::keyClick(view->textEditor(), Qt::Key_Escape);

  QTest::mouseDClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(doc.ColumnsToPixels(40), doc.bandLine(2).bottom - 3));
  EXPECT_NE(window(), nullptr);
  EXPECT_EQ(view->textEditor(), nullptr);
}

TEST_F(InsertFieldWindowTest, BoxAlignmentStartsAtTheBoxsOwnAndOnlyOkWritesIt) {
  BoxItem* b = box(1, 40, doc.bandLine(1).bottom - 6, 120, doc.bandLine(1).bottom - 1);
  b->alignment = 0x30;
  open();
  b->itemFlags |= kItemSelected;
  doc.m_selection.total = 1;
  doc.m_selection.boxes = 1;
  int started = -1;
  host->onDialog("DJLCR", [&](Dialog& d) {
    started = d.isChecked(202) ? 2 : d.isChecked(201) ? 1 : d.isChecked(200) ? 0 : -1;
    EXPECT_EQ(d.caption(), "Alignment");
    d.userClick(201);
    d.userClick(kIdCancel);
  });
  ASSERT_TRUE(view->SendCommand(kCmdBoxAlignment));
  EXPECT_EQ(started, 2);
  EXPECT_EQ(b->alignment, 0x30);
  host->onDialog("DJLCR", [](Dialog& d) {
    d.userClick(201);
    d.userClick(kIdOk);
  });
  ASSERT_TRUE(view->SendCommand(kCmdBoxAlignment));
  EXPECT_EQ(b->alignment, 0x20);
  EXPECT_TRUE(doc.IsModified());
  b->itemFlags &= ~uint32_t(kItemSelected);
  doc.m_selection = {};
}

}  // namespace

// Fields inserted one after another go side by side: after each Insert
// the cursor stands a column right of the field placed.
TEST_F(InsertFieldWindowTest, InsertAfterInsertPlacesARow) {
  open();
  cursorAt(1, 2);
  ASSERT_TRUE(view->SendCommand(kCmdInsField));
  Dialog* w = window();
  std::vector<FieldRecord*> placed;
  for (const char* name : {"NAME", "CITY", "ZIP"}) {
    ASSERT_TRUE(w->userSelectRow(kInsList, rowOf(name)));
    ASSERT_TRUE(w->userClick(kIdOk));
    placed.push_back(c->FieldByIndex(uint32_t(rowOf(name))));
  }
  const int column = doc.ColumnsToPixels(1);
  EXPECT_EQ(placed[0]->left, doc.ColumnsToPixels(2));
  for (size_t i = 0; i < placed.size(); ++i) {
    EXPECT_EQ(placed[i]->bandLine, 1) << i;
    if (i > 0) {
      EXPECT_GT(placed[i]->left, placed[i - 1]->right) << i;
      EXPECT_LE(placed[i]->left, placed[i - 1]->right + 2 * column) << i;
      EXPECT_EQ(placed[i]->left % column, 0) << i;
    }
  }
  EXPECT_EQ(doc.m_cursor.line, 1);
  EXPECT_GT(doc.m_cursor.x, placed.back()->right);
}

// A calculated field made in Calculated Fields, and a parameter made in
// the Parameter Fields list, while the Insert Field window is open: the
// window lists each at once as its current row.
TEST_F(InsertFieldWindowTest, FieldsMadeWhileTheWindowIsOpenAreListedAndCurrent) {
  // The expression engine compiles what the editor commits.
  ASSERT_EQ(x->StartExpressionEngine(), 0);
  setLogicalWidth(5);
  c->m_tableCount = 1;
  open();
  cursorAt(0, 0);
  ASSERT_TRUE(view->SendCommand(kCmdInsField));
  Dialog* w = window();
  ASSERT_NE(w, nullptr);
  host->onDialog("#10097", [](Dialog& d) {
    d.userType(ExpressionEditorDialog::kIdName, "TWICE");
    d.userType(ExpressionEditorDialog::kIdExpression, "AMOUNT * 2");
    d.userClick(kIdOk);
  });
  host->onDialog("#10091", [](Dialog& d) {
    d.userClick(202);  // New
    d.userClick(kIdCancel);
  });
  RunCalculationList(doc, kCalcListCalculations);
  ASSERT_GE(rowOf("TWICE"), 0) << testing::PrintToString(shownNames());
  EXPECT_EQ(w->nextSelectedRow(kInsList), rowOf("TWICE"));

  host->onSheet("Parameter Field", [](PropertySheet& s) {
    s.page(0)->userType(1268, "REGION");
    s.userOk();
  });
  host->onDialog("#10094", [](Dialog& d) {
    d.userClick(1033);  // New
    d.userClick(kIdCancel);
  });
  RunParameterFieldsDialog(doc);
  ASSERT_GE(rowOf("REGION"), 0) << testing::PrintToString(shownNames());
  EXPECT_EQ(w->nextSelectedRow(kInsList), rowOf("REGION"));
  EXPECT_TRUE(host->problems().empty()) << host->problems()[0];
}
