// The shared field lists over a scripted host: list boxes filled by
// table, by kind or flat, headings that open and close by mouse or Space
// but not by the arrows, type-ahead; the position arrays (collect, sort
// by key, filter); the list views' heading sorts, removal and 1061.
#include <gtest/gtest.h>

#include <functional>

#include "dialogs/fields/field_list_ctrl.h"
#include "dialogs/fields/field_lists.h"
#include "dialogs/fields/field_type_list_ctrl.h"
#include "dialogs/fields/insert_field.h"
#include "document/layout_cursors.h"
#include "expr/user_function.h"
#include "model/table_slot.h"
#include "platform/ui/dialog.h"
#include "platform/ui/scripted_host.h"
#include "tests/dialogs/fields/field_lists_host.h"
#include "tests/document/expr_doc_fixture.h"

using namespace kes;

namespace {

using test::FieldListsHostDialog, test::kFlBox, test::kFlCombo, test::kFlView, test::kFlDrag;

struct HintRecordingView : CKesDocView {
  std::vector<int> hints;
  void OnUpdate(CKesDocView*, int hint) override { hints.push_back(hint); }
};

struct FieldListsFixture : test::ExprFixture {
  void SetUp() override {
    ExprFixture::SetUp();
    slot(0, "CUST");
    slot(1, "ORD");
    field("NAME", 0, 0);                                    // 0
    field("AMOUNT", kKindNumeric, 1);                       // 1
    field("ADDRESS", 0, 0);                                 // 2
    FieldRecord* calc = field("TAX", kKindCalculated | kKindNumeric, 255);  // 3, no code
    (void)calc;
    FieldRecord* total = field("SUMAMT", kKindNumeric, 255);  // 4
    total->flags |= kFlagTotal;
    total->code = {1};
    FieldRecord* param = field("ASKED", kKindCalculated, 255);  // 5
    param->options2 |= kOpt2Parameter;
    param->code = {1};
    field("NAME", kKindDuplicate, 0);                       // 6
    field("ORDDATE", kKindDate, 1);                         // 7
    doc.m_settings.sortFieldNames = 0;
    doc.m_settings.fieldListsDictionary = 0;
    doc.m_fieldListSortMode = 0;
  }
  void runHost(std::function<void(FieldListsHostDialog&)> script) {
    FieldListsHostDialog dlg(doc);
    host->onDialog("FieldListsHost", [&](Dialog& d) {
      script(static_cast<FieldListsHostDialog&>(d));
      d.endDialog(2);
    });
    dlg.doModal();
  }
  static std::vector<std::string> boxLines(const Dialog& d) {
    std::vector<std::string> out;
    for (int i = 0; i < d.count(kFlBox); ++i) out.push_back(d.itemText(kFlBox, i));
    return out;
  }
  std::vector<std::string> names(const std::vector<int>& positions) {
    std::vector<std::string> out;
    for (int p : positions) out.push_back(c->FieldByIndex(uint32_t(p))->name);
    return out;
  }
  static std::vector<std::string> viewNames(const Dialog& d) {
    std::vector<std::string> out;
    for (int r = 0; r < d.rowCount(kFlView); ++r) out.push_back(d.rowText(kFlView, r, 0));
    return out;
  }
};

TEST(FieldListEntry, FormatsStatusUsageDescriptionAndTable) {
  struct Case {
    int mode, usage;
    const char *description, *table;
    char status;
    const char* line;
  } cases[] = {
      {0, 0, "", "", ' ', "    NAME"},
      {0, 1, "Who", "", '?', "? * NAME"},
      {0, -1, "", "ORD", ' ', "  NAME (ORD)"},
      {1, 0, "Who", "", ' ', "  Who"},
      {1, 1, "", "CUST", ' ', "  * NAME (CUST)"},
      {2, 0, "Who", "", ' ', "    NAME: Who"},
      {2, 0, "", "", ' ', "    NAME"},
  };
  for (const Case& k : cases)
    EXPECT_EQ(FormatFieldListEntry(k.mode, "NAME", k.usage, k.description, k.status, k.table), k.line)
        << k.mode << " " << k.usage;
}

TEST_F(FieldListsFixture, CollectsByTableAndSortsStablyByEveryKey) {
  std::vector<int> all;
  // Duplicates never; fields of no table with the master's.
  EXPECT_EQ(CollectFields(*c, all, nullptr), 7);
  EXPECT_EQ(all, (std::vector<int>{0, 2, 3, 4, 5, 1, 7}));
  c->FieldByIndex(5)->promptOrder = 1;
  c->FieldByIndex(3)->promptOrder = 2;
  struct Case {
    int key;
    std::vector<std::string> order;
  } cases[] = {
      {0, {"ADDRESS", "AMOUNT", "ASKED", "NAME", "ORDDATE", "SUMAMT", "TAX"}},
      {1, {"TAX", "SUMAMT", "ORDDATE", "NAME", "ASKED", "AMOUNT", "ADDRESS"}},
      // Equal keys keep the collected order, ascending and descending.
      {2, {"NAME", "ADDRESS", "TAX", "SUMAMT", "ASKED", "AMOUNT", "ORDDATE"}},
      {3, {"AMOUNT", "ORDDATE", "NAME", "ADDRESS", "TAX", "SUMAMT", "ASKED"}},
      {4, {"NAME", "ADDRESS", "ASKED", "ORDDATE", "TAX", "SUMAMT", "AMOUNT"}},
      {6, {"TAX", "ASKED", "NAME", "ADDRESS", "AMOUNT", "ORDDATE", "SUMAMT"}},
      {7, {"SUMAMT", "NAME", "ADDRESS", "AMOUNT", "ORDDATE", "ASKED", "TAX"}},
      {8, {"NAME", "ADDRESS", "SUMAMT", "AMOUNT", "ORDDATE", "ASKED", "TAX"}},
  };
  for (const Case& k : cases) {
    std::vector<int> sorted = all;
    SortFieldIndexes(*c, sorted, k.key);
    EXPECT_EQ(names(sorted), k.order) << "key " << k.key;
  }
  std::vector<int> some;
  EXPECT_EQ(FilterFieldIndexes(*c, all, some, "a"), 3);
  EXPECT_EQ(names(some), (std::vector<std::string>{"ADDRESS", "ASKED", "AMOUNT"}));
  EXPECT_EQ(FindFieldByPrefix(*c, all, "am"), 5);
  EXPECT_EQ(FindFieldByPrefix(*c, all, "x"), -1);
  EXPECT_EQ(FindFieldByPrefix(*c, all, ""), -1);
}

TEST_F(FieldListsFixture, FillsByTableByKindAndFlat) {
  // NAME on the layout, AMOUNT named by the criteria: both starred.
  FieldRecord* name = c->FieldByIndex(0);
  name->itemFlags |= kItemField;
  c->InsertReadingOrder(name);
  c->FieldByIndex(1)->options |= kOptUsedByCriteria;
  c->m_criteria.clear();
  runHost([&](FieldListsHostDialog& d) {
    EXPECT_EQ(FillFieldList(doc, d, kFlBox, -1, nullptr), 7);
    // The criteria are marked again before a fill: AMOUNT is no longer named.
    EXPECT_EQ(boxLines(d), (std::vector<std::string>{"CUST...", "  * NAME", "    ADDRESS", "?   TAX", "    SUMAMT",
                                                      "    ASKED", "ORD...", "    AMOUNT", "    ORDDATE"}));
    EXPECT_EQ(d.curSel(kFlBox), -1);
    EXPECT_EQ(d.itemData(kFlBox, 0), -1);
    EXPECT_EQ(d.itemData(kFlBox, 7), 1);
    // A filter that takes nothing of a table leaves its heading out.
    FillFieldList(doc, d, kFlBox, 2, [](const FieldRecord& f) { return !(f.kind & kKindDate) && f.tableSlot != 1; });
    EXPECT_EQ(boxLines(d).size(), 6u);
    EXPECT_EQ(d.curSel(kFlBox), 2);

    doc.m_fieldListSortMode = 2;
    FillFieldList(doc, d, kFlBox, 5, nullptr);
    EXPECT_EQ(boxLines(d),
              (std::vector<std::string>{"Fields...", "  * NAME (CUST)", "    ADDRESS (CUST)", "    AMOUNT (ORD)",
                                        "    ORDDATE (ORD)", "Calculations...", "?   TAX (CUST)", "Totals...",
                                        "    SUMAMT (CUST)", "Parameters...", "    ASKED (CUST)"}));
    EXPECT_EQ(d.curSel(kFlBox), 10);
    // Every kind heading shows, even over an empty group.
    FillFieldList(doc, d, kFlBox, -1, [](const FieldRecord& f) { return !f.isCalculated(); });
    EXPECT_EQ(d.itemText(kFlBox, 5), "Calculations...");
    EXPECT_EQ(d.itemText(kFlBox, 6), "Totals...");

    // Flat: always sorted, without blanks and stars ("?" first).
    doc.m_fieldListSortMode = 1;
    FillFieldList(doc, d, kFlBox, 0, nullptr);
    EXPECT_EQ(boxLines(d), (std::vector<std::string>{"?   TAX (CUST)", "    ADDRESS (CUST)", "    AMOUNT (ORD)",
                                                      "    ASKED (CUST)", "  * NAME (CUST)", "    ORDDATE (ORD)",
                                                      "    SUMAMT (CUST)"}));
    EXPECT_EQ(d.curSel(kFlBox), 4);
    EXPECT_EQ(GetFieldListSelection(doc, d, kFlBox), name);
    EXPECT_FALSE(FieldListSelIsHeading(d, kFlBox));

    // Parameters' plain names.
    EXPECT_EQ(FillFieldNameList(doc, d, kFlBox, 5, nullptr), 1);
    EXPECT_EQ(boxLines(d), (std::vector<std::string>{"ASKED"}));
    EXPECT_EQ(d.curSel(kFlBox), 0);
  });
}

TEST_F(FieldListsFixture, HeadingsToggleByMouseAndSpaceNotByArrows) {
  runHost([&](FieldListsHostDialog& d) {
    FillFieldList(doc, d, kFlBox, -1, nullptr);
    const std::vector<std::string> full = boxLines(d);
    // A click on ORD's heading closes exactly its lines.
    d.userClickItem(kFlBox, 6);
    EXPECT_EQ(d.toggles, 1);
    EXPECT_EQ(boxLines(d), std::vector<std::string>(full.begin(), full.begin() + 7));
    EXPECT_TRUE(c->tableSlot(1)->slotFlags & kSlotFieldsCollapsed);
    // A fill keeps it closed; the heading alone shows.
    FillFieldList(doc, d, kFlBox, -2, nullptr);
    EXPECT_EQ(boxLines(d).size(), 7u);
    // Where no heading shows, a closed table's fields stay listed.
    doc.m_fieldListSortMode = 1;
    FillFieldList(doc, d, kFlBox, -2, nullptr);
    EXPECT_EQ(boxLines(d).size(), 7u);
    EXPECT_EQ(d.itemText(kFlBox, 2), "    AMOUNT (ORD)");
    doc.m_fieldListSortMode = 0;
    FillFieldList(doc, d, kFlBox, -2, nullptr);
    // Up from below and down again onto a heading: moves, toggles nothing.
    d.userClickItem(kFlBox, 5);
    d.userListKey(kFlBox, Qt::Key_Down, 0);
    EXPECT_EQ(d.curSel(kFlBox), 6);
    EXPECT_EQ(boxLines(d).size(), 7u);
    // Space on it opens it, its first field selected.
    d.userListKey(kFlBox, Qt::Key_Space, ' ');
    EXPECT_EQ(boxLines(d), full);
    EXPECT_EQ(d.curSel(kFlBox), 7);
    EXPECT_FALSE(c->tableSlot(1)->slotFlags & kSlotFieldsCollapsed);
    // Up on the first line moves nothing; a click on its heading still closes it.
    d.setCurSel(kFlBox, 0);
    d.userListKey(kFlBox, Qt::Key_Up, 0);
    // Closing the master and filling with a preselected field of it opens it.
    d.userClickItem(kFlBox, 0);
    EXPECT_EQ(boxLines(d).size(), 4u);
    FillFieldList(doc, d, kFlBox, 2, nullptr);
    EXPECT_EQ(boxLines(d), full);
    EXPECT_EQ(d.curSel(kFlBox), 2);
    // The right button is the list's own: the selection stays.
    EXPECT_TRUE(d.userListRightButton(kFlBox));
    EXPECT_EQ(d.curSel(kFlBox), 2);
  });
}

TEST_F(FieldListsFixture, TypeAheadFindsOnlyLinesWithoutTheUsageColumn) {
  c->FieldByIndex(2)->comment = "Street";
  c->FieldByIndex(7)->comment = "Shipped";
  runHost([&](FieldListsHostDialog& d) {
    FillFieldList(doc, d, kFlBox, 0, nullptr);
    // Mode 0: every line carries the usage column, a letter moves nothing.
    d.userListKey(kFlBox, 0, 'a');
    EXPECT_EQ(d.curSel(kFlBox), 1);
    EXPECT_EQ(d.selChanges, 0);
    doc.m_settings.fieldListsDictionary = 1;
    FillFieldList(doc, d, kFlBox, 0, nullptr);
    EXPECT_EQ(d.itemText(kFlBox, 2), "  Street");
    d.userListKey(kFlBox, 0, 's');
    EXPECT_EQ(d.curSel(kFlBox), 2);
    d.userListKey(kFlBox, 0, 'S');
    EXPECT_EQ(d.curSel(kFlBox), 8);
    EXPECT_EQ(d.selChanges, 2);
    EXPECT_EQ(d.toggles, 0);
  });
}

// A combo box with the field-list behaviour answers typed letters too.
TEST_F(FieldListsFixture, TypeAheadInACombo) {
  c->FieldByIndex(2)->comment = "Street";
  c->FieldByIndex(7)->comment = "Shipped";
  doc.m_settings.fieldListsDictionary = 1;
  runHost([&](FieldListsHostDialog& d) {
    FillFieldList(doc, d, kFlCombo, 0, nullptr);
    d.userListKey(kFlCombo, 0, 's');
    EXPECT_EQ(d.itemText(kFlCombo, d.curSel(kFlCombo)), "  Street");
    d.userListKey(kFlCombo, 0, 's');
    EXPECT_EQ(d.itemText(kFlCombo, d.curSel(kFlCombo)), "  Shipped");
    d.userListKey(kFlCombo, 0, 'q');  // no such line: stays
    EXPECT_EQ(d.itemText(kFlCombo, d.curSel(kFlCombo)), "  Shipped");
    EXPECT_EQ(d.comboChanges, 2);
  });
}

// Dragging a field out of a list of id 400 or more: over the dialog the
// cursor is "nodrop", over the layout view "dragfld", and the layout
// cursor follows the pointer; a release on the view sends 1053 with the
// view's client point, one elsewhere puts the layout cursor back (hints
// 101 and 108). A list below 400 does not drag.
TEST_F(FieldListsFixture, AFieldDraggedOntoTheLayoutOrElsewhere) {
  // The layout view stands at screen (1000, 0), 400 by 300; its cursor
  // goes to the line of the pointer's y, 20 pixels a line.
  std::vector<QPoint> followed;
  doc.m_layoutViewLinks.clientPointOf = [](int sx, int sy, int* x, int* y) {
    *x = sx - 1000;
    *y = sy;
    return QRect(0, 0, 400, 300).contains(*x, *y);
  };
  doc.m_layoutViewLinks.followFieldDrag = [&](int x, int y) {
    followed.emplace_back(x, y);
    doc.m_cursor.line = y / 20;
    doc.m_cursor.y = y;
  };
  HintRecordingView views;
  doc.AddView(&views, CKesDoc::kPreviewWindow);  // hears the layout view's hints
  using Mouse = DialogControl::Mouse;
  runHost([&](FieldListsHostDialog& d) {
    d.noteWindowRect(QRect(0, 0, 840, 260));
    FillFieldList(doc, d, kFlDrag, -1, nullptr);
    doc.m_cursor.line = 1;
    doc.m_cursor.y = 30;

    // Onto the layout.
    d.userClickItem(kFlDrag, 1);
    EXPECT_TRUE(d.userListMouse(kFlDrag, Mouse::Press, 700, 40));
    EXPECT_TRUE(FieldDragRunning());
    EXPECT_FALSE(FieldDragCursor());
    d.userListMouse(kFlDrag, Mouse::Move, 700, 60);
    EXPECT_EQ(FieldDragCursor(), LayoutCursor::NoDrop);
    EXPECT_TRUE(followed.empty()) << "over the dialog the cursor stays";
    d.userListMouse(kFlDrag, Mouse::Move, 1500, 150);
    EXPECT_EQ(FieldDragCursor(), LayoutCursor::NoDrop);
    d.userListMouse(kFlDrag, Mouse::Move, 1100, 150);
    EXPECT_EQ(FieldDragCursor(), LayoutCursor::DragField);
    EXPECT_EQ(followed, (std::vector<QPoint>{{500, 150}, {100, 150}}));
    EXPECT_TRUE(d.userListMouse(kFlDrag, Mouse::Release, 1100, 150));
    EXPECT_FALSE(FieldDragRunning());
    EXPECT_EQ(d.messages, (std::vector<intptr_t>{kMsgFieldDropped * 10000 + FieldDropParam(100, 150)}));
    EXPECT_EQ(doc.m_cursor.line, 7) << "the drop leaves the cursor where the field went";

    // Elsewhere: the layout cursor goes back.
    d.messages.clear();
    views.hints.clear();
    doc.m_cursor.line = 1;
    doc.m_cursor.y = 30;
    d.userListMouse(kFlDrag, Mouse::Press, 700, 40);
    d.userListMouse(kFlDrag, Mouse::Move, 1100, 250);
    EXPECT_EQ(doc.m_cursor.line, 12);
    d.userListMouse(kFlDrag, Mouse::Release, 1500, 250);
    EXPECT_TRUE(d.messages.empty());
    EXPECT_EQ(doc.m_cursor.line, 1);
    EXPECT_EQ(doc.m_cursor.y, 30);
    EXPECT_EQ(views.hints, (std::vector<int>{101, 108}));

    // Released on the dialog without moving the cursor: nothing to put back.
    views.hints.clear();
    d.userListMouse(kFlDrag, Mouse::Press, 700, 40);
    d.userListMouse(kFlDrag, Mouse::Release, 720, 40);
    EXPECT_TRUE(d.messages.empty());
    EXPECT_TRUE(views.hints.empty());

    // The list view's right button is its own too: taken, the row stays.
    d.view.Init(d, kFlView, doc, nullptr, 2, 4);
    const int row = d.nextSelectedRow(kFlView);
    EXPECT_TRUE(d.userListRightButton(kFlView));
    EXPECT_EQ(d.nextSelectedRow(kFlView), row);
    EXPECT_EQ(d.view.currentField(), 2);

    // A list below 400 keeps its mouse to itself.
    EXPECT_FALSE(d.userListMouse(kFlBox, Mouse::Press, 100, 40));
    EXPECT_FALSE(FieldDragRunning());
  });
  doc.RemoveView(&views);
  doc.m_layoutViewLinks = {};
}

TEST_F(FieldListsFixture, ListViewSortsByHeadingsRemovesAndTellsTheDialog) {
  runHost([&](FieldListsHostDialog& d) {
    d.view.Init(d, kFlView, doc, nullptr, -1, 4);
    EXPECT_EQ(d.columnText(kFlView, 0), "Name");
    EXPECT_EQ(viewNames(d), (std::vector<std::string>{"  NAME", "  ADDRESS", "  TAX", "  SUMAMT", "  ASKED",
                                                       "  AMOUNT", "  ORDDATE"}));
    EXPECT_EQ(d.rowText(kFlView, 4, 3), "Param");
    EXPECT_EQ(d.rowText(kFlView, 3, 3), "Total");
    EXPECT_EQ(d.rowText(kFlView, 2, 1), "CUST");
    d.userColumnClick(kFlView, 0);
    EXPECT_EQ(d.columnText(kFlView, 0), "Name ^");
    EXPECT_EQ(d.rowText(kFlView, 0, 0), "  ADDRESS");
    d.userColumnClick(kFlView, 0);
    EXPECT_EQ(d.columnText(kFlView, 0), "Name v");
    EXPECT_EQ(d.rowText(kFlView, 0, 0), "  TAX");
    d.userColumnClick(kFlView, 2);
    EXPECT_EQ(d.columnText(kFlView, 0), "Name");
    EXPECT_EQ(d.columnText(kFlView, 2), "Type ^");
    EXPECT_EQ(d.rowText(kFlView, 6, 0), "  AMOUNT");  // among the numbers, TAX v ordered before
    d.userColumnClick(kFlView, 0);
    EXPECT_EQ(d.columnText(kFlView, 0), "Name ^");
    // A click tells the dialog (1061 with the list's id).
    d.messages.clear();
    d.userSelectRow(kFlView, 2);
    EXPECT_EQ(d.view.currentField(), 5);  // ASKED
    EXPECT_EQ(d.messages, (std::vector<intptr_t>{kMsgFieldListSelect * 10000 + kFlView}));
    // A prefix nothing begins with keeps the rows.
    EXPECT_FALSE(d.view.SetFilterText("q"));
    EXPECT_EQ(d.rowCount(kFlView), 7);
    // Removal: the first candidate becomes current, or row 0 when filtered out.
    EXPECT_TRUE(d.view.RemoveField(5));
    EXPECT_EQ(d.view.currentField(), 2);  // ADDRESS
    EXPECT_TRUE(d.view.SetFilterText("n"));
    EXPECT_TRUE(d.view.RemoveField(0));
    EXPECT_EQ(d.rowCount(kFlView), 0);
    EXPECT_EQ(d.view.currentField(), -1);
    EXPECT_TRUE(d.view.SetFilterText(""));
    EXPECT_TRUE(d.view.AddField(0));
    EXPECT_EQ(d.rowText(kFlView, 2, 0), "  NAME");
    EXPECT_EQ(d.view.currentField(), 0);
  });
  // SortFieldNames: sorted by name from the start.
  doc.m_settings.sortFieldNames = 1;
  doc.m_settings.fieldListsDictionary = 2;
  c->FieldByIndex(0)->comment = "Customer";
  runHost([&](FieldListsHostDialog& d) {
    d.view.Init(d, kFlView, doc, nullptr, -1, 3);
    EXPECT_EQ(d.columnText(kFlView, 0), "Name ^");
    EXPECT_EQ(d.rowText(kFlView, 3, 0), "  NAME (Customer)");
    EXPECT_EQ(d.control(kFlView)->columns.size(), 3u);
  });
}

TEST_F(FieldListsFixture, UserFunctionListMarksUncompiledAndSortsByHeading) {
  auto fn = [&](const char* name, uint8_t kind, bool compiled) {
    UserFunctionRecord* u = x->NewUserFunction();
    u->name = name;
    u->resultKind = kind;
    if (compiled) u->code = {1};
  };
  fn("ZED", 1, true);
  fn("ALPHA", 7, false);
  fn("MID", 4, true);
  runHost([&](FieldListsHostDialog& d) {
    FieldTypeListCtrl list;
    list.Init(d, kFlView, doc);
    EXPECT_EQ(viewNames(d), (std::vector<std::string>{"ZED", "? ALPHA", "MID"}));
    list.OnColumnClickNotify(1);
    EXPECT_EQ(d.columnText(kFlView, 1), "Type ^");
    EXPECT_EQ(viewNames(d), (std::vector<std::string>{"MID", "? ALPHA", "ZED"}));
    list.OnColumnClickNotify(1);
    EXPECT_EQ(viewNames(d), (std::vector<std::string>{"ZED", "? ALPHA", "MID"}));
    list.OnColumnClickNotify(0);
    EXPECT_EQ(d.columnText(kFlView, 0), "Name ^");
    EXPECT_EQ(viewNames(d), (std::vector<std::string>{"? ALPHA", "MID", "ZED"}));
  });
}

// 10,000 fields fill the list box in every arrangement, and the list
// view's refill and heading sort keep every one (bench_field_dialogs
// times the same steps).
TEST_F(FieldListsFixture, TenThousandFieldsFillEveryArrangement) {
  for (int i = 0; i < 10000; ++i) field(("F" + std::to_string(9999 - i)).c_str(), 0, i % 3 == 0 ? 1 : 0);
  doc.m_settings.sortFieldNames = 1;
  runHost([&](FieldListsHostDialog& d) {
    for (int mode : {0, 1, 2}) {
      doc.m_fieldListSortMode = mode;
      EXPECT_EQ(FillFieldList(doc, d, kFlBox, -1, nullptr), 10007) << "arrangement " << mode;
    }
    d.view.Init(d, kFlView, doc, nullptr, -1, 4);
    d.view.Refill(nullptr);
    EXPECT_EQ(d.rowCount(kFlView), 10007);
    d.view.OnColumnClickNotify(2);
    EXPECT_EQ(d.rowCount(kFlView), 10007);
  });
}

}  // namespace
