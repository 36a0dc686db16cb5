// Line Properties and Box Properties through the scripted host: what OK
// writes into the item, what Cancel leaves, what Format > Properties
// copies to the other selected lines or boxes (never style or sides), and
// the owner-drawn samples painted into an image; the Qt window grabbed
// with its pattern list dropped (line_box_windows/).
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include "dialogs/fields/line_box_dialog.h"
#include "platform/gdi/box_fill.h"
#include "platform/ui/dialog.h"
#include "tests/document/expr_doc_fixture.h"

using namespace kes;

namespace {

// The controls of both dialogs.
enum : int {
  kLbThickness = 200, kLbStyle = 209, kLbColour = 201, kLbLeft = 202, kLbRight = 203, kLbTop = 204,
  kLbBottom = 205, kLbPattern = 206, kLbForeground = 207, kLbBackground = 208,
};

// Paints entry `item` of an owner-drawn list into a white image of one
// entry (14 pixels high for samples, 16 for colours).
QImage lineBoxSample(Dialog& d, int id, int item, int height = 16) {
  QImage image(120, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  DrawItemInfo draw;
  draw.controlId = id;
  draw.item = item;
  draw.itemData = item >= 0 && item < d.count(id) ? d.itemData(id, item) : 0;
  draw.painter = &p;
  draw.rect = QRect(0, 0, 120, height);
  d.drawItem(draw);
  p.end();
  return image;
}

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
  host->onDialog("DLINE", [&](Dialog& d) {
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

  host->onDialog("DLINE", [](Dialog& d) {
    d.setCurSel(kLbThickness, 0);
    d.userClick(kIdCancel);
  });
  EXPECT_EQ(RunLineBoxDialog(doc, *line, true), kIdCancel);
  EXPECT_EQ(line->lineWidth, 6);
}

TEST_F(LineBoxDialogs, OkWritesTheBoxsSidesShadingAndColours) {
  BoxItem* box = item(kItemBox, 10, 10, 100, 60);
  host->onDialog("DBOX", [](Dialog& d) {
    EXPECT_EQ(d.isChecked(kLbLeft), 1);
    EXPECT_EQ(d.itemText(kLbBackground, d.curSel(kLbBackground)), "(None)");
    d.checkButton(kLbTop, 0);
    d.checkButton(kLbRight, 0);
    d.setCurSel(kLbThickness, 1);   // 2
    d.setCurSel(kLbPattern, 9);     // shade 102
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
  host->onDialog("DLINE", [](Dialog& d) {
    d.setCurSel(kLbThickness, 2);  // 4
    d.setCurSel(kLbStyle, 1);
    d.setCurSel(kLbColour, 2);
    d.userClick(kIdOk);
  });
  EXPECT_EQ(EditLineBoxProperties(doc), 1);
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
  host->onDialog("DBOX", [](Dialog& d) {
    d.setCurSel(kLbThickness, 4);  // 8
    d.setCurSel(kLbPattern, 6);    // hatch 1
    d.setCurSel(kLbColour, 5);
    d.setCurSel(kLbStyle, 1);
    d.checkButton(kLbBottom, 0);
    d.userClick(kIdOk);
  });
  EXPECT_EQ(EditLineBoxProperties(doc), 1);
  EXPECT_EQ(y->lineWidth, 8);
  EXPECT_EQ(y->pattern, 1);
  EXPECT_EQ(y->lineColour, 5);
  EXPECT_EQ(y->borderFlags, 0x03);
  EXPECT_EQ(y->lineStyle, 2);
  EXPECT_EQ(x->borderFlags, 0x07);
}

// What each dialog selects for the item's values, and what OK without a
// change writes back: the item as it was.
TEST_F(LineBoxDialogs, ListsSelectTheItemsValuesAndAnUnchangedOkKeepsThem) {
  struct Case {
    int pattern, background, thickness;
    int patternEntry, backgroundEntry, thicknessEntry;
  };
  const Case cases[] = {
      {103, 255, 4, 10, 0, 2},   // the fourth shade; "(None)"
      {255, 0, 8, 0, 1, 4},      // none; Black after "(None)"
      {3, 15, 1, 1, 16, 0},      // the first hatch entry; White
      {1, 11, 3, 6, 12, -1},     // a thickness the table lacks selects nothing
  };
  for (const Case& k : cases) {
    BoxItem* box = item(kItemBox, 10, 10, 100, 60);
    box->pattern = uint8_t(k.pattern), box->shadeBackground = uint8_t(k.background);
    box->lineWidth = uint8_t(k.thickness);
    host->onDialog("DBOX", [&](Dialog& d) {
      EXPECT_EQ(d.curSel(kLbPattern), k.patternEntry) << k.pattern;
      EXPECT_EQ(d.curSel(kLbBackground), k.backgroundEntry) << k.background;
      EXPECT_EQ(d.curSel(kLbThickness), k.thicknessEntry) << k.thickness;
      EXPECT_EQ(d.count(kLbPattern), 13);
      EXPECT_EQ(d.count(kLbBackground), 17);
      d.userClick(kIdOk);
    });
    EXPECT_EQ(RunLineBoxDialog(doc, *box, false), kIdOk);
    EXPECT_EQ(box->pattern, k.pattern);
    EXPECT_EQ(box->shadeBackground, k.background);
    EXPECT_EQ(box->lineWidth, k.thickness);
  }
}

// The samples as painted: bars of 1-9 pixels, a white line drawn in the
// window-text colour, the shade bitmap's bits in the two chosen colours,
// a colour entry's swatch, and nothing for no selection.
TEST_F(LineBoxDialogs, SamplesDrawTheChosenColoursThicknessesAndShades) {
  BoxItem* box = item(kItemBox, 10, 10, 100, 60);
  box->lineColour = 15;  // White
  box->pattern = 103, box->fillColour = 4, box->shadeBackground = 11;  // Navy on Yellow
  const QRgb white = qRgb(255, 255, 255), black = qRgb(0, 0, 0);
  const QRgb navy = qRgb(0, 0, 128), yellow = qRgb(255, 255, 0);
  host->onDialog("DBOX", [&](Dialog& d) {
    // Thickness bars in the 14-pixel entries and in the taller closed box:
    // 1, 3, 5, 7 and 9 pixels high whatever the height.
    for (int high : {14, 24})
      for (int t = 0; t < 5; ++t) {
        QImage bar = lineBoxSample(d, kLbThickness, t, high);
        int rows = 0;
        for (int y = 0; y < high; ++y) rows += bar.pixel(60, y) == black;
        EXPECT_EQ(rows, 2 * t + 1) << "thickness entry " << t << " in " << high;
        EXPECT_EQ(bar.pixel(2, high / 2), white);  // 4 pixels in from the left
        EXPECT_EQ(bar.pixel(60, high / 2), black);  // centred
      }
    // The style sample of the selected thickness, in black for white.
    EXPECT_EQ(lineBoxSample(d, kLbStyle, 0).pixel(60, 7), black);
    // Pattern 103 (entry 10): set bits show Yellow, clear bits Navy, the
    // tile starting at the sample's corner (6, 1).
    QImage shade = lineBoxSample(d, kLbPattern, 10, 14);
    for (int y = 2; y < 12; ++y)
      for (int x = 7; x < 113; ++x) {
        const bool set = gdi::shadingPatterns[3][(y - 1) % 8] & (0x80 >> ((x - 6) % 8));
        ASSERT_EQ(shade.pixel(x, y), set ? yellow : navy) << x << "," << y;
      }
    EXPECT_EQ(shade.pixel(6, 7), black);  // the border in the sample colour
    // Colour entries: Red's swatch from 4 to 23, "(None)" without one.
    QImage red = lineBoxSample(d, kLbColour, 9);
    EXPECT_EQ(red.pixel(12, 8), qRgb(255, 0, 0));
    EXPECT_EQ(red.pixel(28, 8), white);
    EXPECT_EQ(lineBoxSample(d, kLbBackground, 0).pixel(12, 8), white);
    EXPECT_EQ(lineBoxSample(d, kLbBackground, 1).pixel(12, 8), black);
    // No selection draws nothing.
    EXPECT_EQ(lineBoxSample(d, kLbThickness, -1, 14).pixel(60, 7), white);
    // A chosen border colour redraws the samples in it.
    d.userSelect(kLbColour, 12);  // Blue
    EXPECT_EQ(lineBoxSample(d, kLbThickness, 4, 14).pixel(60, 7), qRgb(0, 0, 255));
    d.userClick(kIdCancel);
  });
  EXPECT_EQ(RunLineBoxDialog(doc, *box, false), kIdCancel);
  EXPECT_EQ(box->lineColour, 15);
}

// The box dialog on the Qt back end, grabbed with its pattern list
// dropped: the closed lists show their samples, the dropped list its 13.
TEST_F(LineBoxDialogs, BoxWindowShowsItsSamples) {
  host.reset();
  QDir().mkpath(QString(KES_BINARY_DIR) + "/line_box_windows");
  BoxItem* box = item(kItemBox, 10, 10, 100, 60);
  box->lineColour = 15, box->pattern = 103, box->fillColour = 4, box->shadeBackground = 11;
  bool checked = false;
  test::whenModalShows([&](QWidget* w) {
    w->grab().save(QString(KES_BINARY_DIR) + "/line_box_windows/dbox.png");
    auto* patterns = w->findChild<QComboBox*>("ctl206");
    ASSERT_NE(patterns, nullptr);
    EXPECT_EQ(patterns->count(), 13);
    patterns->showPopup();
    QApplication::processEvents();
    QWidget* popup = patterns->view()->window();
    QImage dropped = popup->grab().toImage();
    dropped.save(QString(KES_BINARY_DIR) + "/line_box_windows/dbox_patterns.png");
    // 13 entries of 14 pixels.
    EXPECT_GE(dropped.height(), 13 * 14);
    patterns->hidePopup();
    checked = true;
    w->close();
  });
  RunLineBoxDialog(doc, *box, false);
  EXPECT_TRUE(checked);
}

}  // namespace
