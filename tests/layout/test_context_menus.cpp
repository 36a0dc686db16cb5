// The layout's context menus, read and picked through the popup-menu
// picker: what a right click selects first, the entries by the object
// hit and the selection, the open flags while a menu is up, the command
// a chosen entry runs, and Shift+F10 choosing between the two menus.
#include <gtest/gtest.h>

#include <QTest>

#include "layout/band_view.h"
#include "platform/commands/popup_menu.h"
#include "tests/layout/layout_view_fixture.h"

using namespace kes;

namespace {

struct ContextMenus : test::LayoutViewFixture {
  std::vector<std::vector<PopupMenuItem>> shown;
  uint32_t pick = 0;
  bool itemFlagWhileOpen = false, bandFlagWhileOpen = false;
  PopupMenuPicker before;

  void SetUp() override {
    test::LayoutViewFixture::SetUp();
    before = setPopupMenuPicker([this](const std::vector<PopupMenuItem>& items, QPoint) {
      shown.push_back(items);
      itemFlagWhileOpen = view->itemMenuOpen();
      bandFlagWhileOpen = view->bandMenuOpen();
      return pick;
    });
  }
  void TearDown() override {
    setPopupMenuPicker(std::move(before));
    test::LayoutViewFixture::TearDown();
  }
  std::vector<uint32_t> ids() const {
    std::vector<uint32_t> out;
    for (const PopupMenuItem& i : shown.back()) out.push_back(i.id);
    return out;
  }
  std::string textOf(uint32_t id) const {
    for (const PopupMenuItem& i : shown.back())
      if (i.id == id) return i.text;
    return "(none)";
  }
  void rightClick(QPoint at) { QTest::mouseClick(view.get(), Qt::RightButton, {}, at); }
  static QPoint centre(const LayoutItem* i) { return {(i->left + i->right) / 2, (i->top + i->bottom) / 2}; }
};

const std::vector<uint32_t> kPlainObjectMenu = {30110, 30120, 30130, 30140, 0, 30502, 25018, 25019, 25020, 0, 30504};

TEST_F(ContextMenus, ARightClickSelectsTheHitObjectAloneAndListsItsEntries) {
  lines({kBandRecord, kBandRecord, kBandRecord});
  TextItem* a = text("Alpha", 0, 2);
  TextItem* b = text("Beta", 1, 2);
  BoxItem* frame = box(2, 300, 44, 400, 58);
  open();
  doc.SetItemSelected(a, true);
  doc.SetItemSelected(b, true);

  rightClick(centre(b));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_FALSE(a->itemFlags & kItemSelected) << "the other selection goes first";
  EXPECT_TRUE(b->itemFlags & kItemSelected);
  EXPECT_EQ(doc.m_selection.total, 1);
  EXPECT_EQ(view->rightClickItem(), b);
  EXPECT_EQ(ids(), kPlainObjectMenu) << "no Alignment for a text";
  struct Row {
    uint32_t id;
    const char* text;
  } rows[] = {{30110, "Cut"},           {30130, "Paste"},          {30502, "Font..."},
              {25018, "Expression..."}, {25019, "Total..."},       {25020, "Dictionary"},
              {30504, "Properties..."}};
  for (const Row& r : rows) EXPECT_EQ(textOf(r.id), r.text) << r.id;
  EXPECT_TRUE(itemFlagWhileOpen);
  EXPECT_FALSE(view->itemMenuOpen()) << "the flag drops with the menu";

  // A graphic adds Alignment before Properties.
  rightClick(centre(frame));
  std::vector<uint32_t> withAlignment = kPlainObjectMenu;
  withAlignment.insert(withAlignment.end() - 1, 30500);
  EXPECT_EQ(ids(), withAlignment);
  EXPECT_EQ(textOf(30500), "Alignment...");

  // Empty layout: nothing selected or remembered, the plain menu.
  rightClick(QPoint(700, 5));
  EXPECT_EQ(doc.m_selection.total, 0);
  EXPECT_EQ(view->rightClickItem(), nullptr);
  EXPECT_EQ(ids(), kPlainObjectMenu);
  // Outside the client area (on the scroll bar) no menu at all.
  const size_t menus = shown.size();
  EXPECT_EQ(view->TrackObjectContextMenu(view->clientWidth() + 2, 5), 0);
  EXPECT_EQ(shown.size(), menus);
}

// One embedded object alone selected: its verb and Save As Picture.
TEST_F(ContextMenus, AnEmbeddedObjectAloneOffersItsVerbAndSaveAsPicture) {
  lines({kBandRecord, kBandRecord});
  BoxItem* object = box(0, 100, 2, 200, 18, kItemOle);
  open();
  rightClick(centre(object));
  ASSERT_EQ(doc.m_selection.oleItems, 1);
  const std::vector<uint32_t> got = ids();
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(std::vector<uint32_t>(got.end() - 3, got.end()), (std::vector<uint32_t>{30504, 57872, 32774}));
  EXPECT_EQ(textOf(57872), "&Open");
  EXPECT_EQ(textOf(32774), "&Save As Picture...");
}

// A chosen entry runs its command through the view: Clear deletes the
// object the click selected.
TEST_F(ContextMenus, AChosenEntryRunsItsCommand) {
  lines({kBandRecord, kBandRecord});
  TextItem* gone = text("Gone", 0, 2);
  TextItem* kept = text("Kept", 1, 2);
  open();
  pick = 30140;
  rightClick(centre(gone));
  EXPECT_TRUE(gone->itemFlags & kItemDeleted || doc.m_selection.total == 0);
  int texts = 0;
  for (LayoutItem* i = c->readingHead(); i; i = i->nextInReading) texts += i == kept || i == gone;
  EXPECT_EQ(texts, 1);
}

// The band pane's right click adds its line to the selection and shows
// the band-line menu; Shift+F10 prefers selected lines over objects.
TEST_F(ContextMenus, TheBandLineMenuAndShiftF10) {
  lines({kBandRecord, kBandRecord, kBandRecord});
  TextItem* t = text("Item", 0, 2);
  open();
  CBandView pane;
  pane.AttachDocument(&doc);
  pane.AttachView(view.get());
  pane.resize(120, 400);
  pane.show();
  const std::vector<uint32_t> bandMenu = {30110, 30120, 30130, 30140, 0, 30410, 30420, 30510, 0, 30508};

  const int y = doc.bandLine(1).bottom - 2;
  QTest::mouseClick(&pane, Qt::RightButton, {}, QPoint(20, y));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(ids(), bandMenu);
  EXPECT_EQ(textOf(30130), "Paste...");
  EXPECT_EQ(textOf(30420), "Create...");
  EXPECT_TRUE(doc.bandLine(1).flags & kBandLineSelected);
  EXPECT_TRUE(bandFlagWhileOpen);
  EXPECT_FALSE(itemFlagWhileOpen);
  EXPECT_EQ(view->modeWord(), 0);

  // Both kinds selected: Shift+F10 opens the band-line menu.
  doc.SetItemSelected(t, true);
  ASSERT_TRUE(view->SendCommand(CKesView::kCmdContextMenu));
  EXPECT_EQ(ids(), bandMenu);
  // Objects only: the object menu of the first selected one.
  pane.ClearLineSelection();
  ASSERT_EQ(doc.m_selection.bandLines, 0);
  ASSERT_TRUE(view->SendCommand(CKesView::kCmdContextMenu));
  EXPECT_EQ(ids(), kPlainObjectMenu);
  EXPECT_EQ(view->rightClickItem(), t);
}

}  // namespace
