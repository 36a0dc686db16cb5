// Band Line Justify from the band pane: the shift of each selected line
// for left, centre and right, an odd width counted as the next even one,
// one warning for lines too wide, the first item's alignment when the line
// flows as one run, and Cancel.
#include <gtest/gtest.h>

#include "layout/band_view.h"
#include "tests/layout/layout_view_fixture.h"

using namespace kes;

namespace {

constexpr int kJustLeft = 200, kJustCenter = 201, kJustRight = 202;

struct BandLineJustify : test::LayoutViewFixture {
  std::unique_ptr<CBandView> pane;
  TextItem *a = nullptr, *b = nullptr, *wide = nullptr;
  void SetUp() override {
    LayoutViewFixture::SetUp();
    doc.m_printableWidth = 100;  // 1000 pixels
    lines({kBandRecord, kBandRecord, kBandRecord});
    a = text("One", 0, 1);
    b = text("Two", 0, 5);
    wide = text("Wide", 1, 1);
    open();
    pane = std::make_unique<CBandView>();
    pane->AttachDocument(&doc);
    pane->AttachView(view.get());
    doc.dialogs().SetFrameWindow(view.get());  // warnings show over the frame
    // Line 0 spans 100 to 300, line 1 0 to 1200.
    a->left = 100, a->right = 180;
    b->left = 220, b->right = 300;
    wide->left = 0, wide->right = 1200;
  }
  void TearDown() override {
    doc.dialogs().SetFrameWindow(nullptr);
    pane.reset();
    LayoutViewFixture::TearDown();
  }
  void select(int line) { doc.bandLine(line).flags |= kBandLineSelected; }
  void answer(int radio, int button = kIdOk) {
    host->onDialog("DJLCR", [radio, button](Dialog& d) {
      EXPECT_EQ(d.caption(), "Band Line Justify");
      EXPECT_EQ(d.isChecked(kJustCenter), 1);
      d.userClick(radio);
      d.userClick(button);
    });
  }
};

TEST_F(BandLineJustify, MovesTheLineByItsShiftForEachPosition) {
  struct Case {
    int radio, pitch, printable, shift;
  };
  const Case cases[] = {
      {kJustLeft, 10, 100, -100},
      {kJustCenter, 10, 100, 300},
      {kJustRight, 10, 100, 700},
      // Nine-pixel columns, 999 pixels: centred as in 1000.
      {kJustCenter, 11, 111, 300},
      {kJustRight, 11, 111, 699},
  };
  for (const Case& k : cases) {
    doc.m_nPitch = k.pitch;
    doc.m_printableWidth = k.printable;
    a->left = 100, a->right = 180;
    b->left = 220, b->right = 300;
    select(0);
    answer(k.radio);
    ASSERT_TRUE(pane->CanJustifyBandLines());
    pane->JustifyBandLines();
    EXPECT_EQ(a->left, 100 + k.shift) << k.radio << " pitch " << k.pitch;
    EXPECT_EQ(b->right, 300 + k.shift) << k.radio << " pitch " << k.pitch;
    EXPECT_EQ(doc.justifyPosition, k.radio - kJustLeft);
  }
  EXPECT_TRUE(doc.IsModified());
  EXPECT_TRUE(messages.empty());
}

TEST_F(BandLineJustify, LinesTooWideWarnOnceAndStay) {
  TextItem* wider = text("Wider", 2, 1);
  wider->left = 0, wider->right = 1100;
  select(1);
  select(2);
  answer(kJustCenter);
  pane->JustifyBandLines();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Fields won't fit within current margin setting");
  EXPECT_EQ(wide->left, 0);
  EXPECT_EQ(wider->left, 0);
  // Cancel moves nothing; no line selected: no dialog, nothing enabled.
  messages.clear();
  doc.bandLine(1).flags = 0, doc.bandLine(2).flags = 0;
  select(0);
  answer(kJustRight, kIdCancel);
  pane->JustifyBandLines();
  EXPECT_EQ(a->left, 100);
  doc.bandLine(0).flags = 0;
  EXPECT_FALSE(pane->CanJustifyBandLines());
}

TEST_F(BandLineJustify, TheFirstItemTakesTheAlignmentOnlyWhenTheLineFlowsAsOneRun) {
  a->itemFlags &= ~kItemUntrimmed;
  b->itemFlags &= ~kItemUntrimmed;
  select(0);
  answer(kJustCenter);
  pane->JustifyBandLines();
  EXPECT_EQ(a->textFlags >> 4, 2);  // centre
  // One item printed at its own place: the first keeps its alignment.
  a->left = 100, a->right = 180, a->textFlags = 0x10;
  b->left = 220, b->right = 300;
  b->itemFlags |= kItemUntrimmed;
  answer(kJustRight);
  pane->JustifyBandLines();
  EXPECT_EQ(a->textFlags, 0x10);
  EXPECT_EQ(b->right, 1000);
}

}  // namespace
