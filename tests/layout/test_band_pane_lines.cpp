// The band-name pane's band-line operations: Create Band within the
// table's room, a line inserted at the cursor, the line-height toggle and
// its format-bar state, edge drags of Freeform lines, and selecting whole
// lines with their objects.
#include <gtest/gtest.h>

#include "document/undo_list.h"
#include "layout/band_view.h"
#include "tests/layout/layout_view_fixture.h"

using namespace kes;

namespace {

struct BandPaneLines : test::LayoutViewFixture {
  std::unique_ptr<CBandView> pane;
  void openPane() {
    open();
    pane = std::make_unique<CBandView>();
    pane->AttachDocument(&doc);
    pane->AttachView(view.get());
    pane->resize(80, 400);
  }
  void TearDown() override {
    pane.reset();
    LayoutViewFixture::TearDown();
  }
  // The Create Band dialog answers "Select Band" with a kind and a count.
  void answerCreate(int kind, int count) {
    doc.m_bandLineDialogs.chooseBand = [kind, count](CKesDoc& d, int templateId) {
      EXPECT_EQ(templateId, 10129);
      d.m_chosenBandKind = kind;
      d.m_bandLinesToCreate = count;
      return 256;
    };
  }
  std::vector<int> selectedLines() {
    std::vector<int> out;
    for (int i = 0; i <= doc.lastBandLine(); ++i)
      if (doc.bandLine(i).flags & 0x04) out.push_back(i);
    return out;
  }
};

}  // namespace

TEST_F(BandPaneLines, CreateBandRefusesMoreLinesThanAreFreeWith725) {
  std::vector<uint8_t> kinds(249, kBandRecord);
  kinds.push_back(kBandSummary);
  lines(kinds);
  TextItem* summary = text("Total", 249, 1);
  openPane();
  ASSERT_EQ(doc.lastBandLine(), 249);

  answerCreate(kBandRecord, 10);
  messages.clear();
  EXPECT_FALSE(pane->CreateBandLines());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Too many lines. Maximum is 256");
  EXPECT_EQ(doc.lastBandLine(), 249);
  EXPECT_TRUE(doc.m_pUndoStack->undo.empty());

  answerCreate(kBandRecord, 5);
  EXPECT_TRUE(pane->CreateBandLines());
  EXPECT_EQ(doc.lastBandLine(), 254);
  EXPECT_EQ(doc.bandLine(253).kind, kBandRecord) << "after the band's last line";
  EXPECT_EQ(doc.bandLine(254).kind, kBandSummary);
  EXPECT_EQ(summary->bandLine, 254);
  ASSERT_EQ(doc.m_pUndoStack->undo.size(), 1u);
  EXPECT_EQ(doc.m_pUndoStack->undo.back().type, kUndoInsertLines);
  EXPECT_EQ(doc.m_pUndoStack->undo.back().count, 5);

  // Full now: a beep and nothing else, for both ways of adding a line.
  const int beeps = host->beeps();
  doc.bandLine(255).kind = kBandSummary;
  EXPECT_FALSE(pane->CreateBandLines());
  EXPECT_FALSE(pane->InsertBandLineAtCursor());
  EXPECT_EQ(host->beeps(), beeps + 2);
  doc.bandLine(255).kind = kBandEnd;

  // Undo takes exactly the five lines out again.
  view->OnEditUndo();
  EXPECT_EQ(doc.lastBandLine(), 249);
  EXPECT_EQ(summary->bandLine, 249);
}

TEST_F(BandPaneLines, InsertAtTheCursorOrReachDownToIt) {
  lines({kBandTitle, kBandRecord});
  TextItem* below = text("Record", 1, 1);
  openPane();
  doc.m_cursor.line = 1;
  EXPECT_TRUE(pane->InsertBandLineAtCursor());
  EXPECT_EQ(doc.lastBandLine(), 2);
  EXPECT_EQ(below->bandLine, 2);
  // Below the last line: the table reaches the cursor with the last kind.
  doc.m_cursor.line = 5;
  EXPECT_TRUE(pane->InsertBandLineAtCursor());
  EXPECT_EQ(doc.lastBandLine(), 5);
  for (int i = 3; i <= 5; ++i) EXPECT_EQ(doc.bandLine(i).kind, kBandRecord) << i;
  EXPECT_EQ(doc.m_pUndoStack->undo.size(), 2u);
}

TEST_F(BandPaneLines, LineHeightToggleAndItsFormatBarState) {
  lines({kBandRecord, kBandRecord, kBandRecord});
  text("Tall", 0, 1);
  openPane();
  pane->UpdateSelectionMode();
  EXPECT_EQ(pane->lineHeightState(), 2) << "no line selected";
  for (int i : {0, 1}) doc.bandLine(i).flags |= 0x04;
  doc.m_selection.bandLines = 2;
  pane->UpdateSelectionMode();
  EXPECT_EQ(pane->lineHeightState(), 0);

  const int tallest = pane->TallestItemOnLine(0);
  EXPECT_GT(tallest, 0);
  pane->SetSelectedLineHeights();
  EXPECT_EQ(doc.bandLine(0).heightMode, 2);
  EXPECT_EQ(doc.bandLine(0).height, doc.PixelsToUnits(2, tallest));
  EXPECT_EQ(doc.bandLine(1).height, doc.PixelsToUnits(2, doc.RoundUpToRow(doc.ScreenDpiY() / 6)))
      << "an empty line is a sixth of an inch";
  EXPECT_EQ(doc.bandLine(2).heightMode, 0) << "not selected";
  EXPECT_EQ(pane->lineHeightState(), 1);
  // Any Freeform line among the selected: all become Automatic.
  doc.bandLine(1).heightMode = 0;
  pane->UpdateSelectionMode();
  EXPECT_EQ(pane->lineHeightState(), 2);
  pane->SetSelectedLineHeights();
  EXPECT_EQ(doc.bandLine(0).heightMode, 0);
  EXPECT_EQ(doc.bandLine(1).heightMode, 0);
  EXPECT_EQ(pane->lineHeightState(), 0);
}

TEST_F(BandPaneLines, EdgeDragsOfFreeformLines) {
  lines({kBandRecord, kBandRecord, kBandRecord});
  TextItem* item = text("Item", 1, 1);
  openPane();
  doc.bandLine(1).heightMode = 1;
  doc.bandLine(1).height = 720;  // an inch
  doc.bandLine(1).pixelHeight = 0;
  doc.RecalcLinePositions(false, -1);
  const BandLine& b = doc.bandLine(1);
  const int top = b.topRow(), bottom = b.bottom;
  // The item stands 30 rows below the line's top.
  const int itemHeight = item->bottom - item->top;
  item->bottom = top + 30;
  item->top = item->bottom - itemHeight;
  // Only the three rows inside each edge, never the edge row itself;
  // Automatic lines have none.
  struct Hit {
    int y, code;
  } hits[] = {{top, 0}, {top + 1, 1}, {top + 3, 1}, {top + 4, 0}, {bottom - 3, 2}, {bottom - 1, 2}, {bottom, 0},
              {doc.bandLine(0).bottom - 1, 0}};
  for (const Hit& h : hits) EXPECT_EQ(pane->HitTestLineEdge(10, h.y), h.code) << h.y;

  // A bottom edge dragged above the item's baseline stops there.
  const int least = item->bottom - item->descent - top + 1;
  const int itemBottom = item->bottom;
  ASSERT_TRUE(pane->BeginLineResize(10, bottom - 2));
  EXPECT_EQ(view->mode(), kModeLineHeightDrag);
  EXPECT_EQ(view->guideLine(), bottom - 2);
  pane->TrackLineResize(10, top + 2);
  pane->EndLineResize();
  EXPECT_EQ(view->mode(), 0);
  EXPECT_EQ(view->guideLine(), -1);
  EXPECT_GE(doc.bandLine(1).pixelHeight, least);
  EXPECT_LT(doc.bandLine(1).pixelHeight, bottom - top + 1);
  EXPECT_EQ(doc.bandLine(1).topRow(), top);
  EXPECT_EQ(item->bottom, itemBottom) << "the dragged line's items stay";
  EXPECT_TRUE(doc.IsModified());

  // A drag ending above the line's top gives a negative height: nothing
  // changes.
  doc.RecalcLinePositions(false, -1);
  const int32_t stored = doc.bandLine(1).height;
  ASSERT_TRUE(pane->BeginLineResize(10, doc.bandLine(1).bottom - 1));
  pane->TrackLineResize(10, doc.bandLine(1).topRow() - 8);
  pane->EndLineResize();
  EXPECT_EQ(doc.bandLine(1).height, stored);
}

TEST_F(BandPaneLines, DraggedSelectionsSelectTheLinesBetweenAnchorAndEnd) {
  std::vector<uint8_t> kinds(12, kBandRecord);
  lines(kinds);
  std::vector<TextItem*> items;
  for (int i = 0; i < 12; ++i) items.push_back(text("x", i, 2));
  openPane();
  auto rowOf = [&](int line) { return doc.bandLine(line).bottom - 1; };
  ASSERT_TRUE(pane->BeginLineSelection(5, rowOf(5), true));
  EXPECT_EQ(view->mode(), kModeBandSelectMouse);
  pane->ExtendLineSelection(9);
  pane->ExtendLineSelection(7);
  pane->EndLineSelection();
  EXPECT_EQ(selectedLines(), (std::vector<int>{5, 6, 7}));
  EXPECT_EQ(doc.m_selection.bandLines, 3);
  EXPECT_EQ(doc.m_selection.total, 3);
  EXPECT_FALSE(items[8]->itemFlags & kItemSelected);
  EXPECT_FALSE(items[9]->itemFlags & kItemSelected);
  EXPECT_EQ(view->mode(), 0);

  ASSERT_TRUE(pane->BeginLineSelection(5, rowOf(5), true));
  pane->ExtendLineSelection(2);
  pane->EndLineSelection();
  EXPECT_EQ(selectedLines(), (std::vector<int>{2, 3, 4, 5}));
  EXPECT_EQ(doc.m_selection.total, 4);

  // Clearing the lines keeps their objects selected.
  EXPECT_TRUE(pane->ClearLineSelection());
  EXPECT_TRUE(selectedLines().empty());
  EXPECT_EQ(doc.m_selection.total, 4);
  EXPECT_EQ(pane->lineHeightState(), 2);

  // A click below the last line selects the last line.
  ASSERT_TRUE(pane->BeginLineSelection(5, doc.bandLine(11).bottom + 50, true));
  pane->EndLineSelection();
  EXPECT_EQ(selectedLines(), (std::vector<int>{11}));
}

TEST_F(BandPaneLines, ShiftSpaceModeSelectsTheCursorLine) {
  lines({kBandRecord, kBandRecord, kBandRecord});
  TextItem* t = text("x", 2, 2);
  openPane();
  doc.m_cursor.line = 2;
  pane->EnterLineSelection(true);
  EXPECT_EQ(view->mode(), kModeBandSelectKeys);
  EXPECT_EQ(selectedLines(), (std::vector<int>{2}));
  EXPECT_TRUE(t->itemFlags & kItemSelected);
  pane->ExtendLineSelection(1);
  pane->LeaveBandSelection(0);
  EXPECT_EQ(view->mode(), 0);
  EXPECT_EQ(selectedLines(), (std::vector<int>{1, 2}));
  EXPECT_EQ(doc.m_selection.bandLines, 2);
}

TEST_F(BandPaneLines, PaintsBandColoursNamesSeparatorsMarksAndTriangles) {
  lines({kBandTitle, kBandRecord, kBandRecord, kBandSummary});
  openPane();
  doc.m_settings.bandColours = 1;
  doc.bandLine(1).conditionField = 0;
  doc.bandLine(2).heightMode = 1;
  doc.bandLine(2).height = 360;
  doc.m_cursor.line = 3;
  doc.RecalcLinePositions(false, -1);
  doc.m_cursor.line = 3;
  doc.bandLine(3).flags |= kBandLineSelected;
  const QImage img = pane->grab().toImage().convertToFormat(QImage::Format_RGB32);
  auto rgb = [&](int x, int y) { return img.pixel(x, y) & 0xFFFFFF; };
  auto dark = [&](int x0, int y0, int x1, int y1) { return inked(img, QRect(QPoint(x0, y0), QPoint(x1, y1))); };
  const BandLine& title = doc.bandLine(0);
  const BandLine& record = doc.bandLine(1);
  const BandLine& freeform = doc.bandLine(2);
  const int right = img.width() - 1;
  EXPECT_EQ(rgb(60, title.topRow() + 1), 0xFFB0B0u) << "Title's colour";
  EXPECT_EQ(rgb(60, record.topRow() + 2), 0xE0F0D0u) << "Record's colour";
  // Names on each band's last line only.
  EXPECT_GT(dark(1, title.topRow(), 40, title.bottom - 1), 0);
  EXPECT_EQ(dark(1, record.topRow() + 2, 40, record.bottom - 2), 0);
  EXPECT_GT(dark(1, freeform.topRow(), 40, freeform.bottom - 1), 0);
  // The band separator: black on the next band's top, white below it.
  EXPECT_EQ(rgb(30, record.topRow() - 1), 0x000000u);
  EXPECT_EQ(rgb(30, record.topRow()), 0xFFFFFFu);
  // "?" in the strip of the conditional line, not of the others.
  EXPECT_GT(dark(right - 10, record.topRow(), right, record.bottom), 0);
  EXPECT_EQ(dark(right - 10, title.topRow(), right, title.bottom - 1), 0);
  // Blue triangles at both edges of the Freeform line.
  EXPECT_EQ(rgb(right - 5, freeform.topRow() + 1), 0x0000FFu);
  EXPECT_EQ(rgb(right - 5, freeform.topRow() + 2), 0x0000FFu) << "pointing down";
  EXPECT_EQ(rgb(right - 5, freeform.bottom - 1), 0x0000FFu);
  EXPECT_EQ(rgb(right - 5, freeform.bottom - 2), 0x0000FFu) << "pointing up";
  // The selected line in the highlight colour.
  EXPECT_EQ(rgb(60, doc.bandLine(3).topRow() + 2), pane->palette().color(QPalette::Highlight).rgb() & 0xFFFFFFu);
}

// Insert > Band Line, Insert > Create Band Line and the band-line menu's
// Properties and Justify reach the pane through the layout view's commands:
// enabled by the cursor's line and the table's room, and by a band-line
// selection.
TEST_F(BandPaneLines, TheMenuCommandsOfBandLinesReachThePane) {
  constexpr uint32_t kInsertLine = 30410, kCreateLines = 30420, kLineProperties = 30508, kJustifyLines = 30510;
  lines({kBandRecord, kBandRecord});
  text("x", 0, 0);
  openPane();
  auto enabled = [this](uint32_t id) {
    CommandUpdate u(id);
    u.enable();
    return view->GetMessageMap().runUpdate(u) && u.enabled();
  };
  struct Case {
    int cursorLine;
    bool full;
    bool insert;
  } cases[] = {{1, false, true}, {255, false, false}, {1, true, false}};
  for (const Case& k : cases) {
    doc.m_cursor.line = k.cursorLine;
    doc.bandLine(255).kind = k.full ? uint8_t(kBandRecord) : uint8_t(kBandEnd);
    EXPECT_EQ(enabled(kInsertLine), k.insert) << k.cursorLine << " full " << k.full;
    EXPECT_EQ(enabled(kCreateLines), k.insert) << k.cursorLine << " full " << k.full;
  }
  doc.bandLine(255).kind = kBandEnd;
  doc.m_cursor.line = 1;

  EXPECT_TRUE(view->SendCommand(kInsertLine));
  EXPECT_EQ(doc.lastBandLine(), 2);
  answerCreate(kBandRecord, 2);
  EXPECT_TRUE(view->SendCommand(kCreateLines));
  EXPECT_EQ(doc.lastBandLine(), 4);

  int sheets = 0;
  doc.m_bandLineDialogs.bandLineSheet = [&sheets](CKesDoc&) { return ++sheets, 2; };
  for (const uint32_t id : {kLineProperties, kJustifyLines}) EXPECT_FALSE(enabled(id)) << id;
  pane->SelectLine(0, true);
  doc.m_selection.bandLines = 1;
  for (const uint32_t id : {kLineProperties, kJustifyLines}) EXPECT_TRUE(enabled(id)) << id;
  EXPECT_TRUE(view->SendCommand(kLineProperties));
  EXPECT_EQ(sheets, 1);
}
