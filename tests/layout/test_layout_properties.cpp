// Properties by what is selected (enabled only for a selection one dialog
// can take), properties of the object at the layout cursor (20078), and
// Duplicate Fields: the copies move, the sources stay, an unmoved
// duplicate leaves nothing behind.
#include <gtest/gtest.h>

#include "document/undo_list.h"
#include "layout/item_edits.h"
#include "platform/ui/property_sheet.h"
#include "tests/layout/layout_view_fixture.h"

using namespace kes;

namespace {

// Drives the Properties, at-cursor, Duplicate Fields and Purge commands through the view's own
// command routing and checks their enabling as well as their effect. The fixture lays items on
// band lines, then a test opens the view, selects items or sets the layout cursor, asks for a
// command's state and sends it. Dialogs are replaced by hooks on the host and the document, which
// record what was opened and for which item. Items go in before the view opens, apart from the
// spare field of the purge test.
constexpr uint32_t kPropsCmdProperties = 30504, kPropsCmdAtCursor = 20078, kPropsCmdDuplicate = 30160,
                   kPropsCmdRight = 20007, kPropsCmdEnter = 20046, kPropsCmdUndo = 30100;

struct LayoutProperties : test::LayoutViewFixture {
  // The update starts out enabled, so a disabled result means that the view's handler turned the
  // command off.
  CommandUpdate state(uint32_t id) {
    CommandUpdate u(id);
    u.enable();
    view->GetMessageMap().runUpdate(u);
    return u;
  }
  // The column counts characters and is turned into pixels here; the width of 6 is set on the
  // field and also passed to the placement, and the two should stay equal.
  FieldRecord* placed(const char* name, uint32_t kind, int line, int column) {
    FieldRecord* f = field(name, kind);
    f->itemFlags |= kItemField | kItemUntrimmed;
    f->width = 6;
    test::placeOnLine(*c, f, line, doc.ColumnsToPixels(column), 6);
    return f;
  }
  PictureItem* picture(int line, int left) {
    doc.m_pictures.push_back(std::make_unique<PictureItem>());
    PictureItem* p = doc.m_pictures.back().get();
    p->itemFlags = kItemPicture;
    p->bandLine = uint8_t(line);
    p->left = left, p->top = line * 20, p->right = left + 40, p->bottom = line * 20 + 18;
    c->InsertReadingOrder(p);
    return p;
  }
  // The layout cursor on an item, as Space leaves it, with no current
  // object: what the command finds there is found by the hit test.
  void cursorOn(const LayoutItem* item) {
    // One pixel in from the left edge and up from the bottom by the descent, so that the point
    // lies on the item itself.
    doc.m_cursor.x = item->left + 1;
    doc.m_cursor.line = item->bandLine;
    doc.m_cursor.y = item->bottom - item->descent;
    doc.m_cursor.current = nullptr;
  }
};

}  // namespace

TEST_F(LayoutProperties, EnabledForWhatOneDialogTakesAndOpensThatDialog) {
  lines({kBandRecord, kBandRecord, kBandRecord});
  FieldRecord* qty = placed("QTY", kKindNumeric, 0, 2);
  FieldRecord* price = placed("PRICE", kKindNumeric, 0, 12);
  FieldRecord* shipped = placed("SHIPPED", kKindDate, 0, 22);
  TextItem* title = text("Title", 1, 2);
  TextItem* note = text("Note", 1, 20);
  BoxItem* boxes[] = {box(2, 10, 40, 60, 58), box(2, 70, 40, 120, 58), box(2, 130, 40, 180, 58)};
  BoxItem* rule = box(2, 200, 48, 260, 49, kItemLine);
  BoxItem* rule2 = box(2, 270, 48, 330, 49, kItemLine);
  PictureItem* pictures[] = {picture(2, 340), picture(2, 400)};
  open();
  std::string firstPage;
  // Cancelling closes the sheet without applying anything, so the fields stay the same for the
  // cases that follow.
  host->onSheet("Properties", [&](PropertySheet& s) {
    firstPage = s.page(0)->pageCaption();
    s.userCancel();
  });
  int lineBoxRuns = 0;
  bool lineDialog = false;
  // One hook serves both boxes and lines; the flag it receives is the only thing that tells the
  // two dialogs apart.
  doc.m_lineBoxDialog = [&](CKesDoc&, BoxItem&, bool line) {
    ++lineBoxRuns;
    lineDialog = line;
    return 2;
  };
  struct Case {
    const char* what;
    std::vector<LayoutItem*> selected;
    bool enabled;
    const char* sheet;  // the field sheet's first page, or null
    int lineBoxLine;    // -1 no line and box dialog, 0 "DBox", 1 "DLine"
  } cases[] = {
      {"two numeric fields", {qty, price}, true, "Format", -1},
      {"numeric with date", {qty, shipped}, false, nullptr, -1},
      {"two texts", {title, note}, false, nullptr, -1},
      {"a text with a field", {title, qty}, false, nullptr, -1},
      {"one text", {title}, true, "Text", -1},
      {"three boxes", {boxes[0], boxes[1], boxes[2]}, true, nullptr, 0},
      {"two boxes and a line", {boxes[0], boxes[1], rule}, false, nullptr, -1},
      {"two lines", {rule, rule2}, true, nullptr, 1},
      {"two pictures", {pictures[0], pictures[1]}, false, nullptr, -1},
      {"nothing", {}, false, nullptr, -1},
  };
  // For "two lines" the command must be enabled, no field sheet may open, and the hook must run
  // once with its line flag true. For "two texts" the state is off, SendCommand returns false and
  // neither dialog runs.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    doc.DeselectAllItems();
    for (LayoutItem* i : k.selected) doc.SetItemSelected(i, true);
    EXPECT_EQ(state(kPropsCmdProperties).enabled(), k.enabled);
    // Both records are cleared before the command goes out, or a case that expects no dialog would
    // see the one before it.
    firstPage.clear();
    lineBoxRuns = 0;
    EXPECT_EQ(view->SendCommand(kPropsCmdProperties), k.enabled);
    EXPECT_EQ(firstPage, k.sheet ? k.sheet : "");
    EXPECT_EQ(lineBoxRuns, k.lineBoxLine >= 0 ? 1 : 0);
    // The flag keeps its value from an earlier run, so it is compared only where this case has run
    // the dialog.
    if (k.lineBoxLine >= 0) EXPECT_EQ(lineDialog, k.lineBoxLine == 1);
  }
  // Refused selections are silent too: the disabled cases were also sent as commands.
  EXPECT_EQ(host->beeps(), 0);
}

// The total, the parameter and the plain calculation all carry the calculated kind, so the command
// has to look at the total flag and the parameter option before it falls back to the expression
// editor.
TEST_F(LayoutProperties, AtTheCursorTotalsParametersAndCalculationsOpenTheirDialogs) {
  lines({kBandRecord, kBandRecord, kBandRecord, kBandRecord, kBandRecord});
  FieldRecord* total = placed("SUMQTY", kKindNumeric | kKindCalculated, 0, 2);
  total->flags |= kFlagTotal;
  FieldRecord* parameter = placed("ASKDATE", kKindDate | kKindCalculated, 1, 2);
  parameter->options2 |= kOpt2Parameter;
  FieldRecord* calc = placed("NET", kKindNumeric | kKindCalculated, 2, 2);
  FieldRecord* plain = placed("CUSTNO", 0, 3, 2);
  // The clone gets a line of its own, so the hit test finds the duplicate and not its source.
  FieldRecord* repeat = doc.CloneFieldItem(calc);
  ASSERT_NE(repeat, nullptr);
  test::placeOnLine(*c, repeat, 4, doc.ColumnsToPixels(20), 6);
  TextItem* label = text("Label", 3, 30);
  open();
  std::vector<std::pair<std::string, FieldRecord*>> ran;
  doc.m_reportDialogs.totalFieldSheet = [&](CKesDoc&, FieldRecord& f) {
    ran.push_back({"total", &f});
    return 1;
  };
  doc.m_reportDialogs.parameterSheet = [&](CKesDoc&, FieldRecord& f) {
    ran.push_back({"parameter", &f});
    return 1;
  };
  // This hook is not handed the field; it reads the document's edit slot, which must therefore be
  // filled while the editor runs.
  doc.m_reportDialogs.expressionEditor = [&](CKesDoc& d, int kind) {
    ran.push_back({"expression " + std::to_string(kind), d.m_pEditField});
    return 0;
  };
  struct Case {
    const char* what;
    LayoutItem* at;
    const char* dialog;  // null: nothing runs
    FieldRecord* edited;
  } cases[] = {
      {"a total field", total, "total", total},
      {"a parameter field", parameter, "parameter", parameter},
      {"a calculated field", calc, "expression 1", calc},
      {"a duplicate stands for its source", repeat, "expression 1", calc},
      {"a field of the table", plain, nullptr, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ran.clear();
    cursorOn(k.at);
    // The command is enabled even over the table field, where it then opens none of the three
    // dialogs.
    ASSERT_TRUE(state(kPropsCmdAtCursor).enabled());
    view->SendCommand(kPropsCmdAtCursor);
    if (!k.dialog) {
      EXPECT_TRUE(ran.empty());
      continue;
    }
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0].first, k.dialog);
    EXPECT_EQ(ran[0].second, k.edited);
  }
  EXPECT_EQ(doc.m_pEditField, nullptr) << "the edit slot is given back";
  // Nothing under the point: the current object answers.
  ran.clear();
  // The loop left the current object null, so it is set here; the point (-50, -50) lies off the
  // layout.
  doc.m_cursor.current = total;
  EXPECT_EQ(EditPropertiesAtPoint(doc, -50, -50), 1);
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_EQ(ran[0].second, total);
  // A text is typed in place.
  cursorOn(label);
  view->SendCommand(kPropsCmdAtCursor);
  EXPECT_TRUE(view->editingInPlace());
  EXPECT_EQ(doc.m_pEditText, label);
  doc.EndTextEdit(false);
  // While a mode runs the command is off.
  view->modeWord() = 0x0010;
  EXPECT_FALSE(state(kPropsCmdAtCursor).enabled());
  view->modeWord() = 0;
}

TEST_F(LayoutProperties, DuplicateFieldsMovesTheCopiesAndAnUnmovedDuplicateLeavesNothing) {
  lines({kBandRecord, kBandRecord});
  FieldRecord* qty = placed("QTY", kKindNumeric, 0, 2);
  TextItem* label = text("Qty", 1, 2);
  open();
  EXPECT_FALSE(state(kPropsCmdDuplicate).enabled()) << "nothing selected";
  doc.SetItemSelected(qty, true);
  doc.SetItemSelected(label, true);
  ASSERT_TRUE(state(kPropsCmdDuplicate).enabled());
  const int qtyLeft = qty->left, labelLeft = label->left;
  // Counts by walking the reading order, which holds the two sources at the start.
  auto count = [&] {
    int n = 0;
    for (LayoutItem* i = c->readingHead(); i; i = i->nextInReading) ++n;
    return n;
  };

  // Shift+F7 then Enter without a step: the layout is as it was.
  ASSERT_TRUE(view->SendCommand(kPropsCmdDuplicate));
  // The copies join the reading order as soon as the command runs, before Enter settles them: two
  // sources and two copies.
  EXPECT_EQ(count(), 4);
  view->SendCommand(kPropsCmdEnter);
  EXPECT_EQ(count(), 2);
  EXPECT_EQ(view->modeWord(), 0);
  EXPECT_EQ(doc.m_selection.total, 0);
  EXPECT_TRUE(doc.m_pUndoStack->undo.empty());
  // Fields are also linked in a list of their own, which the count does not cover, so the copy's
  // removal is checked there as well.
  EXPECT_EQ(c->firstField(), qty);
  EXPECT_EQ(qty->nextInList, nullptr) << "the field copy is gone";

  // Shift+F7, Right, Enter: the copies stand a column on, selected; the
  // sources stay and are not selected; one Move entry, undone.
  doc.SetItemSelected(qty, true);
  // The Enter without a step cleared the selection, so both sources are selected again.
  doc.SetItemSelected(label, true);
  ASSERT_TRUE(view->SendCommand(kPropsCmdDuplicate));
  view->SendCommand(kPropsCmdRight);
  view->SendCommand(kPropsCmdEnter);
  ASSERT_EQ(count(), 4);
  EXPECT_EQ(qty->left, qtyLeft);
  EXPECT_EQ(label->left, labelLeft);
  EXPECT_FALSE(qty->itemFlags & kItemSelected);
  EXPECT_FALSE(label->itemFlags & kItemSelected);
  EXPECT_EQ(doc.m_selection.total, 2);
  int movedCopies = 0;
  // A copy is known by being selected, being neither source, and standing one column right of a
  // source's old left edge.
  for (LayoutItem* i = c->readingHead(); i; i = i->nextInReading)
    if ((i->itemFlags & kItemSelected) && i != qty && i != label &&
        (i->left == qtyLeft + doc.ColumnsToPixels(1) || i->left == labelLeft + doc.ColumnsToPixels(1)))
      ++movedCopies;
  EXPECT_EQ(movedCopies, 2);
  ASSERT_EQ(doc.m_pUndoStack->undo.size(), 1u);
  EXPECT_EQ(doc.m_pUndoStack->undo.back().type, kUndoMove);
  EXPECT_TRUE(view->SendCommand(kPropsCmdUndo));
}

TEST_F(LayoutProperties, PurgeCalculationsIsEnabledWhileAFieldCanBePurged) {
  constexpr uint32_t kPropsCmdPurge = 30730;
  lines({kBandRecord});
  placed("QTY", kKindNumeric, 0, 2);
  open();
  int runs = 0;
  // The hook only counts its runs and purges nothing, so the spare field is still there for the
  // last check.
  doc.m_reportDialogs.purgeCalculations = [&runs](CKesDoc&, QWidget* owner) {
    EXPECT_NE(owner, nullptr);
    return ++runs;
  };
  EXPECT_FALSE(state(kPropsCmdPurge).enabled());  // only a table field
  FieldRecord* spare = field("SPARE", kKindNumeric | kKindCalculated);
  spare->flags |= kFlagNewField;  // on no band line
  ASSERT_TRUE(state(kPropsCmdPurge).enabled());
  view->SendCommand(kPropsCmdPurge);
  EXPECT_EQ(runs, 1);
  // A field that can be purged still exists, yet without the hook the command goes off: it needs
  // both.
  doc.m_reportDialogs.purgeCalculations = nullptr;
  EXPECT_FALSE(state(kPropsCmdPurge).enabled());
}
