// The layout view's commands: the filter every command passes (a busy
// document swallows them, band-line selection is left), the enabling of
// the keys, Align with Undo and Redo, the Edit menu's texts, the view's
// switches, Properties by the selection's counts, typing and the timers.
#include <gtest/gtest.h>

#include <QTest>

#include "document/undo_list.h"
#include "tests/layout/layout_view_fixture.h"

using namespace kes;

namespace {

constexpr uint32_t kCmdUndo = 30100, kCmdRedo = 30180, kCmdAlignLeft = 32819, kCmdAlignCenter = 32820,
                   kCmdAlignTop = 32822, kCmdProperties = 30504, kCmdShiftSpace = 20050;

struct LayoutCommands : test::LayoutViewFixture {
  LayoutUndoStack& stacks() { return *doc.m_pUndoStack; }
  CommandUpdate state(uint32_t id) {
    CommandUpdate u(id);
    u.enable();
    view->GetMessageMap().runUpdate(u);
    return u;
  }
  struct Span {
    int left, right;
    bool operator==(const Span&) const = default;
  };
  static Span span(const LayoutItem* i) { return {i->left, i->right}; }
};

std::ostream& operator<<(std::ostream& o, const LayoutCommands::Span& s) {
  return o << s.left << ".." << s.right;
}

}  // namespace

TEST_F(LayoutCommands, AlignLeftUndoesInOneStepAndComesBackAsAMove) {
  lines({kBandRecord, kBandRecord, kBandRecord});
  TextItem* a = text("First", 0, 2);
  TextItem* b = text("Second item", 1, 9);
  TextItem* c3 = text("Third", 2, 20);
  open();
  for (LayoutItem* i : {(LayoutItem*)a, (LayoutItem*)b, (LayoutItem*)c3}) doc.SetItemSelected(i, true);
  doc.m_cursor.current = b;
  const Span before[] = {span(a), span(b), span(c3)};
  EXPECT_FALSE(state(kCmdUndo).enabled());
  EXPECT_EQ(*state(kCmdUndo).text(), "&Undo\bCtrl+Z");

  ASSERT_TRUE(view->SendCommand(kCmdAlignLeft));
  EXPECT_EQ(a->left, b->left);
  EXPECT_EQ(c3->left, b->left);
  EXPECT_EQ(a->right - a->left, before[0].right - before[0].left);
  EXPECT_EQ(c3->right - c3->left, before[2].right - before[2].left);
  EXPECT_EQ(span(b), before[1]);
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(*state(kCmdUndo).text(), "&Undo Align (2 Items)\bCtrl+Z");
  EXPECT_TRUE(state(kCmdUndo).enabled());
  EXPECT_FALSE(state(kCmdRedo).enabled());

  // One Undo puts both back, selected alone; Redo aligns them again, now
  // as a Move.
  doc.SetItemSelected(b, false);
  ASSERT_TRUE(view->SendCommand(kCmdUndo));
  EXPECT_EQ(span(a), before[0]);
  EXPECT_EQ(span(c3), before[2]);
  EXPECT_EQ(doc.m_selection.total, 2);
  EXPECT_TRUE(a->itemFlags & kItemSelected);
  EXPECT_FALSE(b->itemFlags & kItemSelected);
  EXPECT_TRUE(stacks().undo.empty());
  ASSERT_EQ(stacks().redo.size(), 1u);
  EXPECT_EQ(stacks().redo.back().type, kUndoMove);
  EXPECT_EQ(stacks().redo.back().count, 2);
  EXPECT_TRUE(state(kCmdRedo).enabled());

  ASSERT_TRUE(view->SendCommand(kCmdRedo));
  EXPECT_EQ(a->left, b->left);
  EXPECT_EQ(c3->left, b->left);
  EXPECT_TRUE(stacks().redo.empty());
  EXPECT_EQ(*state(kCmdUndo).text(), "&Undo Move (2 Items)\bCtrl+Z");
  // Undo again, then once more than the stack holds: nothing happens.
  view->SendCommand(kCmdUndo);
  EXPECT_EQ(span(a), before[0]);
  EXPECT_FALSE(view->SendCommand(kCmdUndo));
  EXPECT_EQ(span(a), before[0]);
}

TEST_F(LayoutCommands, AlignCentreAndMiddleTruncateAndTheVerticalsNeedOneLine) {
  lines({kBandRecord, kBandRecord});
  TextItem* ref = text("Reference", 0, 1);
  TextItem* other = text("x", 0, 30);
  TextItem* below = text("y", 1, 40);
  open();
  ref->left = 10, ref->right = 21, ref->top = 4, ref->bottom = 15;
  other->left = 100, other->right = 107, other->top = 0, other->bottom = 5;
  doc.SetItemSelected(ref, true);
  doc.SetItemSelected(other, true);
  doc.m_cursor.current = nullptr;  // the first selected in reading order
  ASSERT_TRUE(view->SendCommand(kCmdAlignCenter));
  EXPECT_EQ(span(other), (Span{12, 19}));
  // The current object is the reference when there is one (in reading
  // order, by its bottom row, "x" now comes first).
  doc.m_cursor.current = ref;
  ASSERT_TRUE(view->SendCommand(32823));  // Middle: c 9, height 5
  EXPECT_EQ(other->top, 7);
  EXPECT_EQ(other->bottom, 12);
  EXPECT_EQ(ref->top, 4);
  EXPECT_TRUE(state(kCmdAlignTop).enabled());
  doc.SetItemSelected(below, true);
  EXPECT_FALSE(state(kCmdAlignTop).enabled());
  EXPECT_FALSE(state(32824).enabled());
  EXPECT_TRUE(state(kCmdAlignLeft).enabled());
  doc.SetItemSelected(other, false);
  doc.SetItemSelected(below, false);
  EXPECT_FALSE(state(kCmdAlignLeft).enabled());  // one selected
}

// A print or preview under way takes every command as handled and runs
// none; a key whose command is disabled does nothing.
TEST_F(LayoutCommands, ABusyDocumentSwallowsEveryCommand) {
  lines({kBandRecord, kBandRecord});
  TextItem* a = text("One", 0, 2);
  TextItem* b = text("Two", 1, 12);
  open();
  doc.SetItemSelected(a, true);
  doc.SetItemSelected(b, true);
  ASSERT_TRUE(view->SendCommand(kCmdAlignLeft));
  const int aligned = b->left;
  CommandRouter router;
  router.setRoute({&view->GetMessageMap()});
  doc.m_busy = 1;
  EXPECT_TRUE(router.send(kCmdUndo));
  EXPECT_TRUE(router.send(12345));
  EXPECT_EQ(b->left, aligned);
  EXPECT_EQ(stacks().undo.size(), 1u);
  doc.m_busy = 0;
  EXPECT_TRUE(router.send(kCmdUndo));
  EXPECT_NE(b->left, aligned);
  EXPECT_FALSE(router.send(kCmdUndo));  // disabled: the stack is empty
}

TEST_F(LayoutCommands, BandLineSelectionIsLeftBeforeOtherCommands) {
  lines({kBandRecord, kBandRecord});
  open();
  struct Case {
    uint32_t command;
    uint16_t modeAfter;
    bool taken;
  } cases[] = {
      {20000, 0x40, true},  {20001, 0x40, true}, {20003, 0x40, true},
      {kCmdProperties, 0, false},                 // F9: left, then disabled
      {20006, 0, true},                           // Left: left, then runs
      {kCmdShiftSpace, 0, true},                  // only leaves
  };
  for (const Case& k : cases) {
    view->modeWord() = 0x40;
    EXPECT_EQ(view->SendCommand(k.command), k.taken) << k.command;
    EXPECT_EQ(view->modeWord(), k.modeAfter) << k.command;
  }
  view->modeWord() = 0;
  EXPECT_EQ(view->modeWord(), 0);
}

TEST_F(LayoutCommands, KeysAreEnabledByTheirConditions) {
  lines({kBandRecord});
  open();
  struct Case {
    uint16_t mode;
    uint32_t command;
    bool enabled;
  } cases[] = {
      {0, 20000, true},       {0, 20002, true},       {0, 20016, true},       {0, 20017, true},
      {0x0004, 20000, true},  {0x0004, 20006, true},  {0x0004, 20002, false}, {0x0004, 20014, false},
      {0x0004, 20022, false}, {0x0004, 20016, false}, {0x0010, 20002, true},  {0x0010, 20014, true},
      {0x0010, 20016, false}, {0x0010, 20017, false}, {0x1000, 20027, false}, {0x0040, 20045, true},
  };
  for (const Case& k : cases) {
    view->modeWord() = k.mode;
    EXPECT_EQ(state(k.command).enabled(), k.enabled) << k.command << " mode " << k.mode;
  }
  view->modeWord() = 0;
  view->setEditingInPlace(true);
  EXPECT_FALSE(state(20000).enabled());
  view->setEditingInPlace(false);
  doc.m_bReportLoaded = false;
  EXPECT_FALSE(state(20000).enabled());
  doc.m_bReportLoaded = true;
}

TEST_F(LayoutCommands, PasteAndClearTextsFollowWhatIsHeldAndSelected) {
  lines({kBandRecord});
  open();
  using S = CKesDoc::SelectionCounts;
  struct ClearCase {
    S counts;
    const char* text;
  } clears[] = {
      {{1, 0, 0, 1, 0, 0, 0}, "Cle&ar Picture\bDelete"},
      {{1, 1, 0, 0, 0, 0, 0}, "Cle&ar Box\bDelete"},
      {{1, 0, 0, 0, 1, 0, 0}, "Cle&ar Chart\bDelete"},
      {{1, 0, 0, 0, 0, 1, 0}, "Cle&ar OLE Object\bDelete"},
      {{1, 0, 1, 0, 0, 0, 0}, "Cle&ar \bDelete"},  // a line has no name
      {{2, 2, 0, 0, 0, 0, 0}, "Cle&ar \bDelete"},
      {{1, 0, 0, 0, 0, 0, 0}, "Cle&ar \bDelete"},  // a text or field
  };
  for (const ClearCase& k : clears) {
    doc.m_selection = k.counts;
    EXPECT_EQ(*state(30140).text(), k.text);
  }
  doc.m_selection = {};
  EXPECT_EQ(*state(30130).text(), "&Paste\bCtrl+V");
  doc.m_cutItems = 2;
  EXPECT_EQ(*state(30130).text(), "&Paste Objects\bCtrl+V");
  doc.m_cutBandLines.resize(1);
  EXPECT_EQ(*state(30130).text(), "&Paste Lines\bCtrl+V");
  EXPECT_TRUE(state(30130).enabled());
  doc.m_cutItems = 0;
  doc.m_cutBandLines.clear();
}

TEST_F(LayoutCommands, PropertiesByThePerKindCounts) {
  using S = CKesDoc::SelectionCounts;
  using T = LayoutPropertiesTarget;
  struct Case {
    S counts;
    T target;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0, 0}, T::None},          {{3, 0, 0, 0, 0, 0, 2}, T::BandLines},
      {{2, 0, 0, 2, 0, 0, 0}, T::Pictures},      {{1, 0, 0, 0, 1, 0, 0}, T::Charts},
      {{2, 2, 0, 0, 0, 0, 0}, T::LinesOrBoxes},  {{2, 0, 2, 0, 0, 0, 0}, T::LinesOrBoxes},
      {{2, 1, 1, 0, 0, 0, 0}, T::FieldsAndTexts}, {{2, 0, 0, 0, 0, 1, 0}, T::FieldsAndTexts},
      {{1, 0, 0, 0, 0, 1, 0}, T::OleItem},       {{2, 0, 0, 0, 0, 2, 0}, T::None},
  };
  for (const Case& k : cases) EXPECT_EQ(PropertiesTargetOf(k.counts), k.target) << k.counts.total;
}

TEST_F(LayoutCommands, GridFieldNamesAndSnapToggleWithCheckMarks) {
  lines({kBandRecord});
  open();
  struct Case {
    uint32_t command;
    std::function<bool()> on;
  } cases[] = {
      {30214, [this] { return doc.m_settings.showGrid != 0; }},
      {30204, [this] { return doc.m_settings.fieldNames != 0; }},
      {20212, [this] { return doc.m_snapTo != 0; }},
  };
  for (const Case& k : cases) {
    const bool was = k.on();
    EXPECT_EQ(state(k.command).checked(), was ? 1 : 0) << k.command;
    ASSERT_TRUE(view->SendCommand(k.command));
    EXPECT_NE(k.on(), was) << k.command;
    EXPECT_EQ(state(k.command).checked(), was ? 0 : 1) << k.command;
    view->SendCommand(k.command);
    EXPECT_EQ(k.on(), was) << k.command;
  }
}

// A character opens a text only at a free cursor inside the layout: at
// pitch 10 on a 96-dpi layout column 10 does, the last column (253) not.
TEST_F(LayoutCommands, TypingOpensATextOnlyBeforeTheLastColumn) {
  lines({kBandRecord});
  TextItem* t = text("Item", 0, 40);
  open();
  doc.m_cursor.current = nullptr;
  doc.m_cursor.x = doc.ColumnsToPixels(10);
  EXPECT_TRUE(view->TypingOpensText('a'));
  EXPECT_FALSE(view->TypingOpensText(31));
  doc.m_cursor.x = doc.ColumnsToPixels(253);
  EXPECT_FALSE(view->TypingOpensText('a'));
  doc.m_cursor.x = doc.ColumnsToPixels(252);
  EXPECT_TRUE(view->TypingOpensText('a'));
  doc.m_cursor.current = t;
  EXPECT_FALSE(view->TypingOpensText('a'));
  doc.m_cursor.current = nullptr;
  view->modeWord() = 0x0010;
  EXPECT_FALSE(view->TypingOpensText('a'));
  view->modeWord() = 0;
  doc.m_bPreviewOpen = true;
  EXPECT_FALSE(view->TypingOpensText('a'));
  doc.m_bPreviewOpen = false;
}

TEST_F(LayoutCommands, TheScrollPauseEndsWithTimer100AndAutoSaveRunsOnTimer101) {
  lines({kBandRecord});
  open();
  view->StartScrollPause(10);
  EXPECT_TRUE(view->scrollPause());
  EXPECT_TRUE(test::waitUntil([&] { return !view->scrollPause(); }));
  ASSERT_TRUE(doc.m_startAutoSaveTimer);
  EXPECT_EQ(doc.m_startAutoSaveTimer(60000), CKesView::kAutoSaveTimer);
  doc.m_killAutoSaveTimer();
}

// A right click while objects move with the mouse does nothing; during a
// keyboard move band-line selection and the move end.
TEST_F(LayoutCommands, RightClicksLeaveBandLineSelection) {
  lines({kBandRecord});
  open();
  int menus = 0;
  PopupMenuPicker before = setPopupMenuPicker([&](const std::vector<PopupMenuItem>&, QPoint) {
    ++menus;
    return 0u;
  });
  view->modeWord() = 0x0040;
  QTest::mouseClick(view.get(), Qt::RightButton, {}, QPoint(30, 5));
  EXPECT_EQ(view->modeWord(), 0);
  EXPECT_FALSE(view->rightButtonDown());
  EXPECT_EQ(menus, 1);
  doc.m_busy = 1;
  view->modeWord() = 0x0040;
  QTest::mouseClick(view.get(), Qt::RightButton, {}, QPoint(30, 5));
  EXPECT_EQ(view->modeWord(), 0x0040);
  EXPECT_EQ(menus, 1) << "no menu while busy";
  doc.m_busy = 0;
  view->modeWord() = 0;
  setPopupMenuPicker(std::move(before));
}

// Home goes to column 0; End just past the last object of the cursor's
// band line, on the nearest column, scrolled into view when far right.
TEST_F(LayoutCommands, HomeAndEndWalkTheCursorsBandLine) {
  lines({kBandRecord, kBandRecord});
  TextItem* a = text("Near", 0, 3);
  TextItem* b = text("Farther along", 0, 12);
  text("Other line, much farther to the right", 1, 40);
  open(400, 200);
  doc.m_cursor.line = 0;
  doc.m_cursor.x = doc.ColumnsToPixels(5);
  ASSERT_TRUE(view->SendCommand(20005));
  EXPECT_EQ(doc.m_cursor.x, doc.SnapToColumn(std::max(a->right, b->right) + 1));
  EXPECT_EQ(doc.m_cursor.scrollX, 0);
  ASSERT_TRUE(view->SendCommand(20004));
  EXPECT_EQ(doc.m_cursor.x, 0);
  // A line with its object past the window's right edge scrolls.
  b->left = 600, b->right = 700;
  doc.m_cursor.x = 0;
  view->SendCommand(20005);
  EXPECT_EQ(doc.m_cursor.x, doc.SnapToColumn(701));
  EXPECT_GT(doc.m_cursor.scrollX, 0);
  EXPECT_LE(doc.m_cursor.x - doc.m_cursor.scrollX, view->clientWidth() - 2);
  view->SendCommand(20004);
  EXPECT_EQ(doc.m_cursor.scrollX, 0);
  // During a keyboard move they belong to the move.
  view->modeWord() = 0x0010;
  view->SendCommand(20005);
  EXPECT_EQ(doc.m_cursor.x, 0);
  view->modeWord() = 0;
}

TEST_F(LayoutCommands, PropertiesOnOneTextOpensItsSheetAndRemembersThePage) {
  lines({kBandRecord});
  TextItem* t = text("Total", 0, 2);
  open();
  doc.SetItemSelected(t, true);
  EXPECT_TRUE(state(kCmdProperties).enabled());
  std::vector<std::string> pages;
  host->onSheet("Properties", [&](PropertySheet& s) {
    for (int i = 0; i < s.pageCount(); ++i) pages.push_back(s.page(i)->pageCaption());
    s.userSelectPage(1);
    s.userCancel();
  });
  ASSERT_TRUE(view->SendCommand(kCmdProperties));
  EXPECT_EQ(pages, (std::vector<std::string>{"Text", "Alignment", "Export"}));
  EXPECT_EQ(view->propertiesStartPage, 1) << "the view keeps the page last shown";
  // A second text selected as well: Properties is off, no sheet.
  TextItem* u = text("Sum", 0, 20);
  doc.SetItemSelected(u, true);
  pages.clear();
  EXPECT_FALSE(state(kCmdProperties).enabled());
  EXPECT_FALSE(view->SendCommand(kCmdProperties));
  EXPECT_TRUE(pages.empty());
}
