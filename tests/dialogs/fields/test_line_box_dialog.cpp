// Line Properties and Box Properties through the scripted host: what OK
// writes into the item, what Cancel leaves, and what Format > Properties
// copies to the other selected lines or boxes (never style or sides).
#include <gtest/gtest.h>

#include "dialogs/fields/line_box_dialog.h"
#include "platform/ui/dialog.h"
#include "tests/document/expr_doc_fixture.h"

using namespace kes;

namespace {

// The controls of both dialogs.
enum : int {
  kLbThickness = 1101, kLbStyle = 1102, kLbColour = 1103, kLbLeft = 1104, kLbRight = 1105, kLbTop = 1106,
  kLbBottom = 1107, kLbPattern = 1108, kLbForeground = 1109, kLbBackground = 1110,
};

struct LineBoxDialogs : test::ExprFixture {
  std::vector<BoxItem*> made;
  BoxItem* item(uint32_t kind, int left, int top, int right, int bottom) {
    auto b = std::make_unique<BoxItem>();
    b->itemFlags = kind;
    b->left = left, b->top = top, b->right = right, b->bottom = bottom;
    b->lineWidth = 1, b->pattern = 255, b->shadeBackground = 255, b->borderFlags = kind == kItemBox ? 0x0F : 0x80;
    BoxItem* raw = b.get();
    doc.m_boxes.push_back(std::move(b));
    c->InsertReadingOrder(raw);
    return raw;
  }
  void TearDown() override {
    c->ClearReadingOrder();
    doc.m_boxes.clear();
    ExprFixture::TearDown();
  }
};

TEST_F(LineBoxDialogs, OkWritesTheLinesValuesAndCancelLeavesThem) {
  BoxItem* line = item(kItemLine, 10, 40, 200, 40);
  std::string caption;
  host->onDialog("DLine", [&](Dialog& d) {
    caption = d.caption();
    EXPECT_EQ(d.count(kLbThickness), 5);
    EXPECT_EQ(d.count(kLbColour), 16);
    EXPECT_EQ(d.itemText(kLbColour, 12), "Blue");
    d.setCurSel(kLbThickness, 3);  // 6
    d.setCurSel(kLbStyle, 2);
    d.setCurSel(kLbColour, 9);     // Red
    d.userClick(kIdOk);
  });
  EXPECT_EQ(RunLineBoxDialog(doc, *line, true), kIdOk);
  EXPECT_EQ(caption, "Line Properties");
  EXPECT_EQ(line->lineWidth, 6);
  EXPECT_EQ(line->lineStyle, 2);
  EXPECT_EQ(line->lineColour, 9);
  EXPECT_EQ(line->height, 6);  // a horizontal line is as high as it is thick

  host->onDialog("DLine", [](Dialog& d) {
    d.setCurSel(kLbThickness, 0);
    d.userClick(kIdCancel);
  });
  EXPECT_EQ(RunLineBoxDialog(doc, *line, true), kIdCancel);
  EXPECT_EQ(line->lineWidth, 6);
}

TEST_F(LineBoxDialogs, OkWritesTheBoxsSidesShadingAndColours) {
  BoxItem* box = item(kItemBox, 10, 10, 100, 60);
  host->onDialog("DBox", [](Dialog& d) {
    EXPECT_EQ(d.isChecked(kLbLeft), 1);
    EXPECT_EQ(d.itemText(kLbBackground, d.curSel(kLbBackground)), "None");
    d.checkButton(kLbTop, 0);
    d.checkButton(kLbRight, 0);
    d.setCurSel(kLbThickness, 1);   // 2
    d.setCurSel(kLbPattern, 7);     // half shade
    d.setCurSel(kLbForeground, 4);  // Navy
    d.setCurSel(kLbBackground, 12); // Yellow, after None
    d.userClick(kIdOk);
  });
  EXPECT_EQ(RunLineBoxDialog(doc, *box, false), kIdOk);
  EXPECT_EQ(box->borderFlags, 0x09);
  EXPECT_EQ(box->lineWidth, 2);
  EXPECT_EQ(box->pattern, 102);
  EXPECT_EQ(box->fillColour, 4);
  EXPECT_EQ(box->shadeBackground, 11);
}

TEST_F(LineBoxDialogs, PropertiesCopyThicknessAndColourButNeverStyleOrSides) {
  doc.m_lineBoxDialog = RunLineBoxDialog;
  BoxItem* a = item(kItemLine, 10, 40, 200, 40);
  BoxItem* b = item(kItemLine, 10, 80, 200, 80);
  BoxItem* v = item(kItemLine, 300, 45, 300, 120);
  b->lineStyle = 3, v->lineStyle = 4;
  for (BoxItem* l : {a, b, v}) doc.SetItemSelected(l, true);
  host->onDialog("DLine", [](Dialog& d) {
    d.setCurSel(kLbThickness, 2);  // 4
    d.setCurSel(kLbStyle, 1);
    d.setCurSel(kLbColour, 2);
    d.userClick(kIdOk);
  });
  EXPECT_EQ(doc.EditLineBoxProperties(), 1);
  EXPECT_EQ(a->lineStyle, 1);
  for (BoxItem* l : {a, b, v}) {
    EXPECT_EQ(l->lineWidth, 4);
    EXPECT_EQ(l->lineColour, 2);
  }
  EXPECT_EQ(b->lineStyle, 3);
  EXPECT_EQ(v->lineStyle, 4);
  EXPECT_EQ(b->height, 4);
  EXPECT_NE(v->height, 4);  // a vertical line keeps its height

  doc.DeselectAllItems();
  BoxItem* x = item(kItemBox, 10, 100, 90, 150);
  BoxItem* y = item(kItemBox, 100, 100, 190, 150);
  y->borderFlags = 0x03, y->lineStyle = 2;
  doc.SetItemSelected(x, true);
  doc.SetItemSelected(y, true);
  host->onDialog("DBox", [](Dialog& d) {
    d.setCurSel(kLbThickness, 4);  // 8
    d.setCurSel(kLbPattern, 2);
    d.setCurSel(kLbColour, 5);
    d.setCurSel(kLbStyle, 1);
    d.checkButton(kLbBottom, 0);
    d.userClick(kIdOk);
  });
  EXPECT_EQ(doc.EditLineBoxProperties(), 1);
  EXPECT_EQ(y->lineWidth, 8);
  EXPECT_EQ(y->pattern, 1);
  EXPECT_EQ(y->lineColour, 5);
  EXPECT_EQ(y->borderFlags, 0x03);
  EXPECT_EQ(y->lineStyle, 2);
  EXPECT_EQ(x->borderFlags, 0x07);
}

}  // namespace
