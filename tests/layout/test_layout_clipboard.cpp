// The layout's clipboard and the undo of its edits, driven through the
// view's Edit commands: Cut, Copy and Paste of objects and band lines,
// Clear with Undo and Redo, the final removal of cut objects while undo
// entries still name them, font changes undone.
#include <gtest/gtest.h>

#include <algorithm>

#include "charts/kes_chart.h"
#include "document/undo_list.h"
#include "layout/selection_format.h"
#include "tests/layout/layout_view_fixture.h"

using namespace kes;

namespace {

// These ids go through the view's SendCommand, so a test takes the same route as a chosen menu
// entry. The context menu and command tests spell out the same numbers, so a changed id has to be
// changed there too.
constexpr uint32_t kClipUndo = 30100, kClipRedo = 30180, kClipCut = 30110, kClipCopy = 30120,
                   kClipPaste = 30130, kClipClear = 30140;

// Adds to the layout fixture the helpers for selecting, counting and answering the band choice.
// Tests call lines() first, because the items made next are placed by line index, and then open()
// before sending commands.
struct LayoutClipboard : test::LayoutViewFixture {
  LayoutUndoStack& stacks() { return *doc.m_pUndoStack; }
  // Text items of the layout with that text, in list order.
  std::vector<TextItem*> textsNamed(const char* s) {
    std::vector<TextItem*> out;
    // Walks the document's own list rather than the reading order, and does not look at the flags,
    // so an item marked deleted or cut is found as long as it exists. An empty result therefore
    // means the item is really gone; onLayout() does the filtering.
    for (TextItem* t = doc.textItems(); t; t = t->nextInList)
      if (t->text == s) out.push_back(t);
    return out;
  }
  int onLayout(const std::vector<TextItem*>& items) {
    return int(std::count_if(items.begin(), items.end(), [](const TextItem* t) { return !(t->itemFlags & kItemDeletedOrCut); }));
  }
  // Counts by following the links from the head, without testing flags. A cut, cleared or held
  // object must therefore be unlinked from the reading order, or the expected counts come out too
  // high.
  int readingCount() {
    int n = 0;
    for (LayoutItem* i = c->readingHead(); i; i = i->nextInReading) ++n;
    return n;
  }
  // Makes a data field look like one already placed on the layout: flags and width are set first,
  // then it is put on the line. The column is given in characters and converted to pixels here.
  FieldRecord* placedField(const char* name, int line, int column) {
    FieldRecord* f = field(name);
    f->itemFlags |= kItemField | kItemUntrimmed;
    f->width = 6;
    test::placeOnLine(*c, f, line, doc.ColumnsToPixels(column), 6);
    return f;
  }
  // Sets the line flag and raises the counter by hand, without checking whether the line was
  // selected before. Naming a line twice, or one already selected, would make the counter larger
  // than the number of flagged lines.
  void selectLines(std::initializer_list<int> which) {
    for (int i : which) {
      doc.bandLine(i).flags |= 0x04;
      ++doc.m_selection.bandLines;
    }
  }
  // Goes through SetItemSelected so that the totals per kind follow along. It only adds to the
  // selection; call DeselectAllItems() first when the new items are to stand alone.
  void select(std::initializer_list<LayoutItem*> items) {
    for (LayoutItem* i : items) doc.SetItemSelected(i, true);
  }
  // The band choice dialog answers "Select Band" with a kind.
  void answerBand(int kind) {
    // The kind is captured by value because the callback runs later, inside Paste, when
    // answerBand() has long returned. The answer stays in place for further pastes until it is
    // replaced.
    doc.m_bandLineDialogs.chooseBand = [kind](CKesDoc& d, int) {
      d.m_chosenBandKind = kind;
      return 256;
    };
  }
};

}  // namespace

TEST_F(LayoutClipboard, CopyThenThreePastesGiveThreeSetsEachAtTheCursor) {
  lines({kBandRecord, kBandRecord, kBandRecord, kBandRecord});
  TextItem* a = text("Copied", 0, 2);
  open();
  select({a});
  ASSERT_TRUE(view->SendCommand(kClipCopy));
  EXPECT_EQ(doc.m_cutItems, 1);
  // The source stays, selected; its hidden copy is outside the reading
  // order.
  EXPECT_TRUE(a->itemFlags & kItemSelected);
  EXPECT_EQ(readingCount(), 1);
  std::vector<int> lefts;
  for (int k = 1; k <= 3; ++k) {
    doc.m_cursor.x = doc.ColumnsToPixels(10 * k);
    doc.m_cursor.line = k;
    doc.m_cursor.y = doc.bandLine(k).baseline;
    ASSERT_TRUE(view->SendCommand(kClipPaste));
    EXPECT_EQ(doc.m_cutItems, 1) << "each paste is copied again";
    EXPECT_EQ(doc.m_selection.total, 1);
    // After a paste the cursor's current object is the new one, which is how the test gets hold of
    // it.
    const LayoutItem* pasted = doc.m_cursor.current;
    ASSERT_NE(pasted, nullptr);
    EXPECT_NE(pasted, a);
    EXPECT_EQ(pasted->bandLine, k);
    EXPECT_EQ(pasted->left, doc.ColumnsToPixels(10 * k));
    EXPECT_EQ(pasted->bottom - pasted->descent, doc.bandLine(k).baseline) << "its baseline on the line's";
  }
  const std::vector<TextItem*> all = textsNamed("Copied");
  // One source and three pastes make four. The copy still held must not count, so it has to carry
  // the deleted or cut flag if it is in the list.
  EXPECT_EQ(onLayout(all), 4);
  EXPECT_EQ(readingCount(), 4);
  EXPECT_TRUE(doc.IsModified());
}

TEST_F(LayoutClipboard, ACutDataFieldStaysInTheFieldListAndOnlyItsDuplicateGoes) {
  lines({kBandRecord, kBandRecord});
  FieldRecord* custno = placedField("CUSTNO", 0, 4);
  open();
  // Taken before the cut as the base for the later counts: the cut adds one duplicate record,
  // while the data field keeps its index 0.
  const int fields = c->fieldCount();
  select({custno});
  ASSERT_TRUE(view->SendCommand(kClipCut));
  // The field went off the layout; a duplicate of it is what is held.
  EXPECT_TRUE(custno->flags & kFlagNewField);
  EXPECT_EQ(c->IndexOfField(custno), 0);
  EXPECT_EQ(c->fieldCount(), fields + 1);
  EXPECT_EQ(readingCount(), 0);
  EXPECT_EQ(doc.m_selection.total, 0);
  EXPECT_EQ(doc.m_cutItems, 1);

  doc.m_cursor.line = 1;
  doc.m_cursor.x = doc.ColumnsToPixels(8);
  doc.m_cursor.y = doc.bandLine(1).baseline;
  ASSERT_TRUE(view->SendCommand(kClipPaste));
  FieldRecord* pasted = static_cast<FieldRecord*>(doc.m_cursor.current);
  ASSERT_NE(pasted, nullptr);
  EXPECT_TRUE(pasted->isDuplicate());
  EXPECT_EQ(pasted->bandLine, 1);
  // A duplicate holds no data field of its own but the index of one, so the link must still lead
  // to CUSTNO although that field itself is off the layout.
  EXPECT_EQ(c->FieldByIndex(uint32_t(pasted->linkedField)), custno);
  // Copying something else flushes the held copy: a duplicate field
  // record is deleted, the data field is kept.
  TextItem* t = text("Other", 0, 30);
  // The paste left its object selected and select() only adds, so without this the field would be
  // copied along with the text.
  doc.DeselectAllItems();
  select({t});
  ASSERT_TRUE(view->SendCommand(kClipCopy));
  EXPECT_EQ(c->IndexOfField(custno), 0);
  EXPECT_EQ(c->fieldCount(), fields + 1) << "the pasted duplicate stays, its held copy went";
  EXPECT_GE(c->IndexOfField(pasted), 0);
}

TEST_F(LayoutClipboard, ClearUndoRedoUndoBringsBackTheSameThree) {
  lines({kBandRecord, kBandRecord});
  TextItem* a = text("One", 0, 2);
  TextItem* b = text("Two", 0, 20);
  // The local variable hides the fixture's box() from its own initializer on, so the call needs
  // this->.
  BoxItem* box = this->box(1, 10, 25, 60, 35);
  TextItem* kept = text("Kept", 1, 30);
  open();
  select({a, b, box});
  EXPECT_EQ(doc.m_selection.boxes, 1);
  ASSERT_TRUE(view->SendCommand(kClipClear));
  EXPECT_EQ(readingCount(), 1);
  EXPECT_EQ(doc.m_selection.total, 0);
  EXPECT_EQ(doc.m_selection.boxes, 0);
  ASSERT_EQ(stacks().undo.size(), 1u);
  EXPECT_EQ(stacks().undo.back().type, kUndoDelete);
  EXPECT_EQ(stacks().undo.back().count, 3);
  // Round 0 runs Undo and Redo, round 1 only Undo and then leaves the loop. The sequence ends on
  // an Undo, which is why exactly one redo entry is left afterwards.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(view->SendCommand(kClipUndo));
    // The casts give the braced list a single element type; text and box pointers mixed would not
    // deduce one.
    for (LayoutItem* i : {(LayoutItem*)a, (LayoutItem*)b, (LayoutItem*)box}) {
      // Masking both flags and comparing with one checks two things at once: the object is no
      // longer deleted, and it is selected again.
      EXPECT_EQ(i->itemFlags & (kItemDeleted | kItemSelected), kItemSelected) << round;
    }
    EXPECT_FALSE(kept->itemFlags & kItemSelected);
    EXPECT_EQ(doc.m_selection.total, 3);
    EXPECT_EQ(doc.m_selection.boxes, 1);
    EXPECT_EQ(readingCount(), 4);
    if (round == 1) break;
    ASSERT_TRUE(view->SendCommand(kClipRedo));
    EXPECT_EQ(readingCount(), 1);
    EXPECT_TRUE(a->itemFlags & kItemDeleted);
    EXPECT_EQ(doc.m_selection.total, 0);
    EXPECT_TRUE(stacks().redo.empty());
  }
  EXPECT_EQ(stacks().redo.size(), 1u);
}

TEST_F(LayoutClipboard, TwoOfFiveLinesDeletedComeBackInPlaceWithTheirObjects) {
  lines({kBandTitle, kBandRecord, kBandRecord, kBandRecord, kBandSummary});
  TextItem* t0 = text("Title", 0, 1);
  TextItem* t1 = text("On one", 1, 1);
  TextItem* t3 = text("On three", 3, 1);
  TextItem* t4 = text("Summary", 4, 1);
  open();
  doc.bandLine(3).heightMode = 1;
  doc.bandLine(3).height = 300;
  selectLines({1, 3});
  select({t1, t3});
  ASSERT_TRUE(view->SendCommand(kClipClear));
  EXPECT_EQ(doc.lastBandLine(), 2);
  EXPECT_EQ(doc.bandLine(1).kind, kBandRecord);
  EXPECT_EQ(doc.bandLine(2).kind, kBandSummary);
  EXPECT_EQ(doc.bandLine(3).kind, kBandEnd);
  EXPECT_EQ(t4->bandLine, 2);
  EXPECT_EQ(readingCount(), 2);
  ASSERT_EQ(stacks().undo.size(), 1u);
  EXPECT_EQ(stacks().undo.back().type, kUndoDeleteLines);
  EXPECT_EQ(stacks().undo.back().count, 2);

  ASSERT_TRUE(view->SendCommand(kClipUndo));
  EXPECT_EQ(doc.lastBandLine(), 4);
  const uint8_t kinds[] = {kBandTitle, kBandRecord, kBandRecord, kBandRecord, kBandSummary};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(doc.bandLine(i).kind, kinds[i]) << i;
  EXPECT_EQ(doc.bandLine(3).heightMode, 1) << "the line itself came back";
  EXPECT_EQ(doc.bandLine(3).height, 300);
  EXPECT_EQ(t0->bandLine, 0);
  EXPECT_EQ(t1->bandLine, 1);
  EXPECT_EQ(t3->bandLine, 3);
  EXPECT_EQ(t4->bandLine, 4);
  EXPECT_EQ(readingCount(), 4);
  // The total counts objects only; selected band lines have their own counter, so two of each do
  // not add up to four.
  EXPECT_EQ(doc.m_selection.total, 2);
  EXPECT_EQ(doc.m_selection.bandLines, 2);
}

TEST_F(LayoutClipboard, CutLinesPastedIntoSummaryTakeOnlyTheObjectsStandingOnThem) {
  lines({kBandRecord, kBandRecord, kBandRecord, kBandSummary});
  TextItem* onLine = text("Moves", 1, 1);
  TextItem* other = text("Stays", 0, 1);
  TextItem* below = text("Below", 2, 1);
  open();
  selectLines({1});
  select({onLine, other});
  ASSERT_TRUE(view->SendCommand(kClipCut));
  EXPECT_EQ(doc.m_cutBandLines.size(), 1u);
  EXPECT_EQ(doc.m_cutItems, 1);
  EXPECT_FALSE(other->itemFlags & (kItemCut | kItemSelected));
  EXPECT_TRUE(onLine->itemFlags & kItemCut);
  EXPECT_EQ(below->bandLine, 1);
  EXPECT_EQ(doc.lastBandLine(), 2);

  answerBand(kBandSummary);
  ASSERT_TRUE(view->SendCommand(kClipPaste));
  EXPECT_EQ(doc.lastBandLine(), 3);
  EXPECT_EQ(doc.bandLine(3).kind, kBandSummary);
  EXPECT_EQ(doc.bandLine(3).flags & 0x04, 0x04);
  EXPECT_EQ(onLine->bandLine, 3);
  EXPECT_FALSE(onLine->itemFlags & kItemCut);
  EXPECT_EQ(doc.m_selection.bandLines, 1);
  // Held again as a copy for the next paste.
  EXPECT_EQ(doc.m_cutBandLines.size(), 1u);
}

TEST_F(LayoutClipboard, PastingMoreLinesThanTheTableHoldsSays725AndInsertsNothing) {
  // 253 lines fill indexes 0 to 252 and the end marker stands at 253. Four more would make 257,
  // one past the limit of 256, and the paste must refuse them as a whole rather than insert the
  // three that fit.
  std::vector<uint8_t> kinds(253, kBandRecord);
  lines(kinds);
  open();
  selectLines({0, 1, 2, 3});
  ASSERT_TRUE(view->SendCommand(kClipCopy));
  ASSERT_EQ(doc.m_cutBandLines.size(), 4u);
  answerBand(kBandSummary);
  messages.clear();
  EXPECT_FALSE(doc.Paste());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Too many lines. Maximum is 256");
  EXPECT_EQ(doc.lastBandLine(), 252);
  EXPECT_EQ(doc.bandLine(253).kind, kBandEnd);
}

// A move entry, then a cut of the moved text and a copy of another that
// frees it: the entry that names it goes too, so Undo touches nothing
// freed (AddressSanitizer watches).
TEST_F(LayoutClipboard, UndoEntriesOfFreedObjectsAreDroppedWithThem) {
  lines({kBandRecord, kBandRecord});
  TextItem* moved = text("Moved", 0, 2);
  TextItem* other = text("Other", 1, 2);
  BoxItem* drawn = box(1, 100, 25, 160, 35);
  open();
  // The record is taken before the text is shifted by 30, so the entry names the old place as a
  // real move would. Both entries are pushed by hand; the second one names another object and must
  // survive.
  UndoPositionRecord at{moved, moved->bandLine, moved->left, moved->top, moved->right, moved->bottom};
  doc.PushUndoEntry({kUndoMove, 1, 0, std::vector<UndoPositionRecord>{at}});
  UndoPositionRecord boxAt{drawn, drawn->bandLine, drawn->left, drawn->top, drawn->right, drawn->bottom};
  doc.PushUndoEntry({kUndoInsertBox, 1, 0, std::vector<UndoPositionRecord>{boxAt}});
  moved->left += 30, moved->right += 30;
  select({moved});
  ASSERT_TRUE(view->SendCommand(kClipCut));
  doc.DeselectAllItems();
  select({other});
  // Copying replaces what is held, and that finally frees the cut text. From here on the pointer
  // to it must not be followed; the test looks it up by its text instead.
  ASSERT_TRUE(view->SendCommand(kClipCopy));
  EXPECT_TRUE(textsNamed("Moved").empty());
  ASSERT_EQ(stacks().undo.size(), 1u) << "the box's entry stays";
  EXPECT_EQ(stacks().undo.back().type, kUndoInsertBox);
  ASSERT_TRUE(view->SendCommand(kClipUndo));
  EXPECT_TRUE(drawn->itemFlags & kItemDeleted);
  EXPECT_FALSE(view->SendCommand(kClipUndo));
}

TEST_F(LayoutClipboard, ADrawnLineResizedAfterwardsGoesBackToItsDrawnRectangle) {
  lines({kBandRecord, kBandRecord});
  BoxItem* line = box(0, 10, 10, 90, 10, kItemLine);
  open();
  const UndoPositionRecord drawn{line, 0, 10, 10, 90, 10};
  doc.PushUndoEntry({kUndoInsertLine, 1, 0, std::vector<UndoPositionRecord>{drawn}});
  // The resize is made directly and leaves no undo entry, so the single Undo meets the insert
  // entry with the line at 150. It must restore the drawn 90 as well as mark the line deleted.
  line->right = 150;
  select({line});
  ASSERT_TRUE(view->SendCommand(kClipUndo));
  EXPECT_EQ(line->right, 90);
  EXPECT_TRUE(line->itemFlags & kItemDeleted);
  EXPECT_EQ(doc.m_selection.total, 0);
  EXPECT_EQ(doc.m_selection.lines, 0);
  EXPECT_EQ(readingCount(), 0);
}

TEST_F(LayoutClipboard, AFontChangeIsOneFormatEntryThatRestoresAndRefits) {
  lines({kBandRecord});
  TextItem* a = text("Some text", 0, 2);
  TextItem* b = text("More", 0, 30);
  open();
  const int widthA = a->right - a->left;
  const int32_t sizeA = a->pointSize, sizeB = b->pointSize;
  select({a, b});
  doc.ApplyFontToSelection(-1, 240, 1, false);
  EXPECT_EQ(a->style & 1, 1);
  EXPECT_GT(a->right - a->left, widthA) << "refitted to the larger font";
  ASSERT_EQ(stacks().undo.size(), 1u);
  EXPECT_EQ(stacks().undo.back().type, kUndoFormat);
  EXPECT_EQ(stacks().undo.back().count, 2);
  // With nothing selected before Undo, the total of 2 at the end shows that Undo itself selects
  // the objects it restored.
  doc.DeselectAllItems();
  ASSERT_TRUE(view->SendCommand(kClipUndo));
  EXPECT_EQ(a->style & 1, 0);
  EXPECT_EQ(a->pointSize, sizeA);
  EXPECT_EQ(b->pointSize, sizeB);
  EXPECT_EQ(a->right - a->left, widthA);
  EXPECT_EQ(doc.m_selection.total, 2);
}

TEST_F(LayoutClipboard, UndoOfInsertedLinesRemovesExactlyThoseAndLiftsWhatFollows) {
  lines({kBandRecord, kBandRecord, kBandRecord, kBandRecord, kBandSummary});
  TextItem* last = text("Last", 4, 1);
  TextItem* first = text("First", 0, 1);
  open();
  doc.PushUndoEntry({kUndoInsertLines, 2, 0, UndoInsertedLines{1}});
  ASSERT_TRUE(view->SendCommand(kClipUndo));
  EXPECT_EQ(doc.lastBandLine(), 2);
  EXPECT_EQ(doc.bandLine(2).kind, kBandSummary);
  EXPECT_EQ(last->bandLine, 2);
  EXPECT_EQ(first->bandLine, 0);
  EXPECT_EQ(doc.m_selection.bandLines, 0);
}

TEST_F(LayoutClipboard, NothingToActOnBeeps) {
  lines({kBandRecord});
  open();
  const int before = host->beeps();
  EXPECT_FALSE(doc.CutOrCopy(true));
  EXPECT_FALSE(doc.CutOrCopy(false));
  EXPECT_FALSE(doc.Paste());
  // Each of the three refused calls must beep exactly once, besides returning false.
  EXPECT_EQ(host->beeps(), before + 3);
}

// A chart pasted onto a page footer line is refused as the chart editor
// refuses that place, the reason said once: nothing is pasted and the
// copy is still held, so a paste on a record line then places it. Lines
// holding a chart pasted into the page header are refused alike, and a
// chart moved onto the page footer goes back where it stood.
TEST_F(LayoutClipboard, AChartIsRefusedOnAPageHeaderOrFooter) {
  lines({kBandRecord, kBandRecord, kBandRecord, kBandPageFooter, kBandPageFooter});
  auto entry = std::make_unique<ChartEntry>();
  entry->itemFlags = kItemChart;
  entry->chart = std::make_shared<CKesChart>(&doc.chartHost());
  // The title is part of the expected refusal text below, so the two have to be changed together.
  entry->chart->SetTitles("Sales", nullptr, nullptr, nullptr, 0);
  // The reference is taken before the pointer is moved into the document's list. It stays valid
  // because the entry itself does not move, only its ownership does.
  ChartEntry& chart = *entry;
  doc.m_charts.push_back(std::move(entry));
  const BandLine& first = doc.bandLine(0);
  chart.left = 100, chart.right = 200;
  // A line's bottom is its last pixel row, so adding one gives its first: with bottom 19 and
  // height 20 the chart starts at row 0.
  chart.top = first.bottom - first.pixelHeight + 1, chart.bottom = chart.top + 8;
  chart.bandLine = 0;
  open();
  // The refusal is said as an error, which needs a frame or a run
  // without windows.
  doc.dialogs().SetWindowless(true);
  const std::string refusal =
      "Chart must be edited: Cannot anchor a chart in a page header or page footer\nChart title is: Sales";
  // The document's chart list also keeps held and cut charts, so those are filtered out here. The
  // order stays that of the list, which lets the pasted chart be read as the second one.
  auto placedCharts = [this] {
    std::vector<const ChartEntry*> out;
    for (const auto& e : doc.m_charts)
      if (!(e->itemFlags & kItemDeletedOrCut)) out.push_back(e.get());
    return out;
  };
  auto cursorTo = [this](int line) {
    doc.m_cursor.x = 100;
    doc.m_cursor.line = line;
    doc.m_cursor.y = doc.bandLine(line).baseline;
  };
  select({&chart});
  ASSERT_TRUE(view->SendCommand(kClipCopy));
  ASSERT_EQ(doc.m_cutItems, 1);
  messages.clear();
  cursorTo(3);
  const size_t undos = stacks().undo.size();
  // The result is not checked; the refusal is read from the message, the chart count, the held
  // copy and the unchanged undo stack.
  view->SendCommand(kClipPaste);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], refusal);
  EXPECT_EQ(placedCharts().size(), 1u) << "nothing pasted";
  EXPECT_EQ(doc.m_cutItems, 1) << "the copy is still held";
  EXPECT_EQ(stacks().undo.size(), undos);

  messages.clear();
  cursorTo(1);
  ASSERT_TRUE(view->SendCommand(kClipPaste));
  EXPECT_TRUE(messages.empty());
  const std::vector<const ChartEntry*> placed = placedCharts();
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[1]->bandLine, 1);

  // The first line with its chart, cut and pasted as page header lines.
  doc.DeselectAllItems();
  selectLines({0});
  select({&chart});
  ASSERT_TRUE(view->SendCommand(kClipCut));
  answerBand(kBandPageHeader);
  messages.clear();
  // Read after the cut, which has already taken out a line, so the comparison below shows only
  // what the refused paste did.
  const int last = doc.lastBandLine();
  view->SendCommand(kClipPaste);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], refusal);
  EXPECT_TRUE(chart.itemFlags & kItemCut) << "the lines and their chart are still held";
  EXPECT_EQ(doc.lastBandLine(), last) << "no line pasted";
  doc.dialogs().SetWindowless(false);
}
