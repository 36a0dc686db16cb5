// The ruler bars around the layout view, grabbed offscreen at known
// coordinates (pitch 10 and ten rows per inch on a 96-dpi layout: 10-pixel
// columns), and the Rulers sheet driven through the scripted host from a
// click on a ruler and from the menu commands.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include "dialogs/fields/ruler_pages.h"
#include "platform/ui/qt_host.h"
#include "platform/ui/scripted_host.h"
#include "tests/layout/layout_view_fixture.h"

using namespace kes;

namespace {

struct RulerHintLog : CKesDocView {
  std::vector<int> hints;
  void OnUpdate(CKesDocView*, int hint) override { hints.push_back(hint); }
};

struct Rulers : test::LayoutViewFixture {
  std::unique_ptr<CRulerView> rulers;

  void openRulers(int width = 800, int height = 300) {
    doc.RecalcItemMetrics(0, 0, 0);
    rulers = std::make_unique<CRulerView>();
    rulers->AttachDocument(nullptr, &doc);
    rulers->resize(width, height);
    rulers->show();
    rulers->layoutView()->ShowHorizontalRulers();
    rulers->layoutView()->ShowVerticalRulers();
    rulers->grab();
  }
  void TearDown() override {
    rulers.reset();
    test::LayoutViewFixture::TearDown();
  }
  static QImage grabOf(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }
  static bool black(const QImage& im, int x, int y) { return (im.pixel(x, y) & 0xFFFFFF) == 0; }
  // A top ruler's tick at x: how many black pixels stand above the black
  // bottom edge.
  static int tickLength(const QImage& im, int x) {
    int n = 0;
    for (int y = im.height() - 2; y >= 0 && black(im, x, y); --y) ++n;
    return n;
  }
  // A left ruler's tick at y: how many black pixels stand left of the
  // black right edge.
  static int rowTickLength(const QImage& im, int y) {
    int n = 0;
    for (int x = im.width() - 2; x >= 0 && black(im, x, y); --x) ++n;
    return n;
  }
  // Dark (text, ticks) and light (the white "R") pixels inside a
  // rectangle: the text is smoothed.
  static int dark(const QImage& im, QRect r) {
    int n = 0;
    r = r.intersected(im.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) n += qGray(im.pixel(x, y)) < 100;
    return n;
  }
  static int light(const QImage& im, QRect r) {
    int n = 0;
    r = r.intersected(im.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) n += qGray(im.pixel(x, y)) > 225;
    return n;
  }
  // Pixels of a colour inside a rectangle.
  static int count(const QImage& im, QRect r, uint32_t colour) {
    int n = 0;
    r = r.intersected(im.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) n += (im.pixel(x, y) & 0xFFFFFF) == colour;
    return n;
  }
};

TEST_F(Rulers, TheBarsAreMadeHiddenWithTheirIdsAndSizes) {
  lines({kBandRecord});
  openRulers();
  CRulerView& v = *rulers;
  struct Row {
    CRulerBar* bar;
    int id;
    const char* name;
  } rows[] = {{&v.topRuler(), 32850, "topRuler"},
              {&v.bottomRuler(), 32851, "bottomRuler"},
              {&v.leftRuler(), 32852, "leftRuler"},
              {&v.rightRuler(), 32853, "rightRuler"}};
  for (const Row& r : rows) {
    EXPECT_EQ(r.bar->id(), r.id);
    EXPECT_EQ(r.bar->objectName().toStdString(), r.name);
    EXPECT_FALSE(r.bar->isHidden()) << r.name << " shown by its flag";
  }
  EXPECT_EQ(v.topRuler().height(), 21);
  EXPECT_EQ(v.leftRuler().width(), 20);
  // Top and bottom take the full width; the layout view sits inside.
  EXPECT_EQ(v.topRuler().width(), 800);
  EXPECT_EQ(v.layoutView()->geometry(), QRect(20, 21, 760, 300 - 42));
  // A style naming no edge makes nothing; 0x0F00 is cleared.
  CRulerBar loose;
  EXPECT_FALSE(loose.CreateBar(nullptr, &doc, 0x0F00));
  EXPECT_TRUE(loose.CreateBar(nullptr, &doc, 0x2F00));
  EXPECT_EQ(loose.style(), 0x2000u);

  // Hidden by the flags: the layout view takes the whole ruler view.
  doc.m_settings.showTopRuler = doc.m_settings.showBottomRuler = 0;
  doc.m_settings.showLeftRuler = doc.m_settings.showRightRuler = 0;
  v.layoutView()->ShowHorizontalRulers();
  v.layoutView()->ShowVerticalRulers();
  EXPECT_EQ(v.layoutView()->geometry(), QRect(0, 0, 800, 300));
}

// Column ticks by pitch and scroll offset: 7 pixels at the half inch of
// an even pitch, 3 between, 15 (from y 5) at every inch but the first;
// the first tick stands on the first column boundary right of the scroll
// origin, also when the origin is inside a column.
TEST_F(Rulers, TheTopRulerTicksStandOnTheLayoutsColumns) {
  lines({kBandRecord});
  struct Case {
    int pitch, scroll, column, length;
  } cases[] = {
      {10, 0, 5, 7},  {10, 0, 3, 3},  {10, 0, 10, 15}, {10, 0, 20, 15}, {10, 0, 0, 0},
      {15, 0, 7, 3},  {15, 0, 15, 15}, {10, 30, 5, 7}, {10, 25, 5, 7},  {10, 25, 6, 3},
      {10, 25, 10, 15},
  };
  openRulers();
  for (const Case& c : cases) {
    doc.m_nPitch = c.pitch;
    doc.m_printableWidth = 200;
    doc.m_cursor.scrollX = c.scroll;
    const int w = doc.ColumnsToPixels(1);
    const QImage top = grabOf(rulers->topRuler());
    const int x = 20 + c.column * w - c.scroll;
    EXPECT_EQ(tickLength(top, x), c.length) << "pitch " << c.pitch << " scroll " << c.scroll << " column " << c.column;
    // Its white companion one pixel right.
    if (c.length) EXPECT_EQ(top.pixel(x + 1, top.height() - 2) & 0xFFFFFF, 0xFFFFFFu);
  }
  // With the left ruler hidden column 0 starts at the bar's left edge.
  doc.m_nPitch = 10;
  doc.m_cursor.scrollX = 0;
  doc.m_settings.showLeftRuler = 0;
  rulers->layoutView()->ShowVerticalRulers();
  EXPECT_EQ(tickLength(grabOf(rulers->topRuler()), 50), 7);
}

// The printable width shows a white "R" and a long tick, also on an inch,
// and no inch number there; the cursor's grey mark is shifted by the left
// ruler. The bottom ruler hangs its scale from the top edge.
TEST_F(Rulers, TheRightMarkTheCursorMarkAndTheBottomRuler) {
  lines({kBandRecord});
  doc.m_printableWidth = 40;
  openRulers();
  const uint32_t grey = 0x808080;
  QImage top = grabOf(rulers->topRuler());
  // Column 40 is the fourth inch: the "R" is white where "4" would be black.
  const QRect label(422, 4, 8, 12);
  EXPECT_GT(light(top, label), 4);
  EXPECT_EQ(dark(top, label), 0);
  EXPECT_EQ(tickLength(top, 420), 15);
  const QRect inch3(322, 4, 8, 12);
  EXPECT_GT(dark(top, inch3), 4);
  EXPECT_EQ(light(top, inch3), 0);

  // The mark follows the cursor's column, shifted by the left ruler.
  EXPECT_EQ(rulers->topRuler().mark(), 0);
  EXPECT_EQ(count(top, QRect(19, 2, 3, 15), grey), 45);
  doc.m_cursor.x = 100;
  rulers->layoutView()->UpdateCaret();
  EXPECT_EQ(rulers->topRuler().mark(), 100);
  EXPECT_EQ(rulers->bottomRuler().mark(), 100);
  top = grabOf(rulers->topRuler());
  EXPECT_EQ(count(top, QRect(119, 2, 3, 15), grey), 45);
  EXPECT_EQ(count(top, QRect(0, 0, 118, 21), grey), 0);

  const QImage bottom = grabOf(rulers->bottomRuler());
  // A short tick from the top edge down: y 1 to 3, the half inch to 7.
  auto hanging = [&](int x) {
    int n = 0;
    for (int y = 1; y < bottom.height() && black(bottom, x, y); ++y) ++n;
    return n;
  };
  EXPECT_EQ(hanging(20 + 30), 3);
  EXPECT_EQ(hanging(20 + 50), 7);
  EXPECT_EQ(hanging(20 + 200), 15);
  EXPECT_GT(count(bottom, QRect(119, 2, 3, 15), grey), 30);
}

// Rows restart at 0 at the top of every band; a separator (black with a
// white line below) crosses the ruler at each band's top.
TEST_F(Rulers, TheLeftRulerRestartsAtEveryBand) {
  std::vector<uint8_t> kinds(6, kBandPageHeader);
  kinds.insert(kinds.end(), 6, kBandRecord);
  kinds.push_back(kBandPageFooter);
  lines(kinds);
  const int footer = 12;
  doc.bandLine(footer).heightMode = 1;  // a Freeform line shorter than a row
  doc.bandLine(footer).height = 36;     // 1/20 inch
  openRulers(800, 400);
  const int h = doc.LineHeightPixels();
  ASSERT_GT(h, 3);
  const QImage left = grabOf(rulers->leftRuler());
  const int recordTop = doc.bandLine(6).bottom - doc.bandLine(6).pixelHeight;
  const int footerTop = doc.bandLine(footer).bottom - doc.bandLine(footer).pixelHeight;
  ASSERT_GT(recordTop, 6 * h);
  ASSERT_GT(footerTop, recordTop + 6 * h);
  ASSERT_LT(doc.bandLine(footer).bottom + 2, left.height());
  for (int y : {recordTop, footerTop}) {
    EXPECT_TRUE(black(left, 10, y)) << y;
    EXPECT_EQ(left.pixel(10, y + 1) & 0xFFFFFF, 0xFFFFFFu) << y;
    // The band's 0 under the separator.
    EXPECT_GT(dark(left, QRect(4, y + 2, 8, 9)), 3) << y;
  }
  EXPECT_GT(dark(left, QRect(4, 1, 8, 9)), 3) << "the first band's 0";
  // Rows of the header band from 0, of the record band from its top.
  EXPECT_EQ(rowTickLength(left, h), 3);
  EXPECT_EQ(rowTickLength(left, 5 * h), 7);
  EXPECT_EQ(rowTickLength(left, recordTop + h), 3);
  EXPECT_EQ(rowTickLength(left, recordTop + 5 * h), 7);
  EXPECT_EQ(rowTickLength(left, recordTop + 6 * h), 3);
  // The short footer shows only its 0: no tick inside it; its bottom
  // closes the scale.
  for (int y = footerTop + 2; y < doc.bandLine(footer).bottom; ++y) EXPECT_EQ(rowTickLength(left, y), 0) << y;
  EXPECT_TRUE(black(left, 10, doc.bandLine(footer).bottom));

  // Scrolled by a row: everything moves up by the row, the bands keep
  // their own counts.
  doc.m_cursor.scrollY = h;
  const QImage scrolled = grabOf(rulers->leftRuler());
  EXPECT_TRUE(black(scrolled, 10, recordTop - h));
  EXPECT_EQ(rowTickLength(scrolled, recordTop), 3);
  EXPECT_EQ(rowTickLength(scrolled, 4 * h), 7);
}

// 255 band lines alternating two kinds make 254 bands, far more than a
// report has kinds: every one still starts its scale, down to the last.
TEST_F(Rulers, TwoHundredFiftyFiveBandLinesEachStartABand) {
  std::vector<uint8_t> kinds;
  for (int i = 0; i < 255; ++i) kinds.push_back(i % 2 ? kBandRecord : kBandGroupHeader1);
  lines(kinds);
  openRulers(800, 300);
  const BandLine& last = doc.bandLine(254);
  const int lastTop = last.bottom - last.pixelHeight;
  doc.m_cursor.scrollY = lastTop - 40;
  const QImage left = grabOf(rulers->leftRuler());
  EXPECT_TRUE(black(left, 10, 40));
  EXPECT_EQ(left.pixel(10, 41) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_TRUE(black(left, 10, last.bottom - doc.m_cursor.scrollY)) << "the last line closes the scale";
}

// A right click or a double click on a ruler opens the sheet on Spacing.
// Moving a trackbar rewrites its caption at once; the document changes
// on OK only, and OK tells the views only what changed.
TEST_F(Rulers, ARulerOpensSpacingAndOkHintsOnlyWhatChanged) {
  lines({kBandRecord, kBandRecord});
  openRulers();
  RulerHintLog log;
  doc.AddView(&log, CKesDoc::kPreviewWindow);
  struct Case {
    int pitch, lines;
    bool ok;
    std::vector<int> hints;
  } cases[] = {
      {12, 10, true, {107, 101}},
      {12, 6, true, {107, 102}},
      {12, 6, true, {}},
      {30, 30, false, {}},
      {4, 8, true, {107, 101, 102}},
  };
  bool rightClick = true;
  for (const Case& c : cases) {
    const int before = doc.m_nPitch;
    int shown = -1;
    host->onSheet("Rulers", [&](PropertySheet& s) {
      shown = s.activeIndex();
      auto& page = *static_cast<RulerSpacingPage*>(s.page(1));
      EXPECT_EQ(page.focusId(), RulerSpacingPage::kIdHorizontal);
      EXPECT_EQ(page.control(RulerSpacingPage::kIdHorizontal)->low, 4);
      EXPECT_EQ(page.control(RulerSpacingPage::kIdHorizontal)->high, 30);
      page.userSlide(RulerSpacingPage::kIdHorizontal, c.pitch);
      page.userSlide(RulerSpacingPage::kIdVertical, c.lines);
      EXPECT_EQ(page.text(RulerSpacingPage::kIdHorizontalGroup), "Horizontal Spacing: " + std::to_string(c.pitch));
      EXPECT_EQ(page.text(RulerSpacingPage::kIdVerticalGroup), "Vertical Spacing: " + std::to_string(c.lines));
      EXPECT_EQ(doc.m_nPitch, before);
      if (c.ok) s.userOk();
      else s.userCancel();
    });
    log.hints.clear();
    doc.SetModifiedFlag(false);
    CRulerBar& bar = rightClick ? rulers->leftRuler() : rulers->topRuler();
    if (rightClick) QTest::mouseClick(&bar, Qt::RightButton, {}, QPoint(5, 5));
    else QTest::mouseDClick(&bar, Qt::LeftButton, {}, QPoint(5, 5));
    rightClick = !rightClick;
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(log.hints, c.hints) << c.pitch << " " << c.lines;
    EXPECT_EQ(doc.IsModified(), !c.hints.empty());
    if (c.ok) {
      EXPECT_EQ(doc.m_nPitch, c.pitch);
      EXPECT_EQ(doc.m_nLinesPerInch, c.lines);
    } else {
      EXPECT_EQ(doc.m_nPitch, before);
    }
  }
  doc.RemoveView(&log);
  // The sliders stop at 4 and 30.
  host->onSheet("Rulers", [&](PropertySheet& s) {
    auto& page = *static_cast<RulerSpacingPage*>(s.page(1));
    page.userSlide(RulerSpacingPage::kIdHorizontal, 40);
    page.userSlide(RulerSpacingPage::kIdVertical, 1);
    s.userOk();
  });
  rulers->topRuler().OpenSpacingSettings();
  EXPECT_EQ(doc.m_nPitch, 30);
  EXPECT_EQ(doc.m_nLinesPerInch, 4);
  EXPECT_TRUE(host->problems().empty());
}

// Only shown pages store: View > Rulers and OK keeps the spacing, Format >
// Rulers and OK keeps the flags; unchecked rulers are hidden after OK and
// the report's width in columns follows the new pitch.
TEST_F(Rulers, OnlyShownPagesStoreAndTheRulersFollowTheFlags) {
  lines({kBandRecord});
  doc.m_page.paperWidth = 2159;  // 8.5 inches
  doc.m_page.measureMode = 1;
  doc.m_page.leftMargin = doc.m_page.rightMargin = 50;
  openRulers();
  CKesView& view = *rulers->layoutView();
  host->onSheet("Rulers", [&](PropertySheet& s) {
    EXPECT_EQ(s.activeIndex(), 0);
    Dialog& page = *s.page(0);
    EXPECT_EQ(page.isChecked(RulerViewPage::kIdTop), 1);
    page.userClick(RulerViewPage::kIdTop);
    page.userClick(RulerViewPage::kIdRight);
    s.userOk();
    EXPECT_FALSE(s.page(1)->isCreated());
  });
  doc.m_nPitch = 12;  // changed behind the sheet: the width follows it
  ASSERT_TRUE(view.SendCommand(CKesView::kCmdViewRulers));
  EXPECT_EQ(doc.m_nPitch, 12);
  EXPECT_EQ(doc.m_settings.showTopRuler, 0);
  EXPECT_EQ(doc.m_settings.showRightRuler, 0);
  EXPECT_EQ(doc.m_settings.showBottomRuler, 1);
  EXPECT_TRUE(rulers->topRuler().isHidden());
  EXPECT_TRUE(rulers->rightRuler().isHidden());
  EXPECT_FALSE(rulers->leftRuler().isHidden());
  EXPECT_EQ(view.geometry().top(), 0);
  EXPECT_EQ(doc.m_printableWidth, 12 * 85 / 10 - 12);

  host->onSheet("Rulers", [&](PropertySheet& s) {
    EXPECT_EQ(s.activeIndex(), 1);
    s.userOk();
    EXPECT_FALSE(s.page(0)->isCreated());
  });
  doc.m_settings.showTopRuler = 1;  // changed behind the sheet: kept
  ASSERT_TRUE(view.SendCommand(CKesView::kCmdFormatRulers));
  EXPECT_EQ(doc.m_settings.showTopRuler, 1);
  EXPECT_FALSE(rulers->topRuler().isHidden());
  EXPECT_TRUE(host->problems().empty());
}

// The commands that open the sheet are enabled with a report and no text
// editor open; their menu texts, and the parameter list's, read as the
// menus show them.
TEST_F(Rulers, TheRulerCommandsAndTheirMenuTexts) {
  lines({kBandRecord});
  openRulers();
  registerLayoutCommands();
  struct Row {
    uint32_t id;
    const char* text;
  } rows[] = {{32829, "&Rulers..."}, {30206, "R&ulers...\bF8"}, {32808, "Pa&rameter Field..."}};
  for (const Row& r : rows) {
    ASSERT_NE(findCommand(r.id), nullptr) << r.id;
    EXPECT_EQ(findCommand(r.id)->menuText, r.text);
  }
  CKesView& view = *rulers->layoutView();
  auto enabled = [&](uint32_t id) {
    CommandUpdate u(id);
    return view.GetMessageMap().runUpdate(u) && u.enabled();
  };
  EXPECT_TRUE(enabled(CKesView::kCmdViewRulers));
  EXPECT_TRUE(enabled(CKesView::kCmdFormatRulers));
  view.setEditingInPlace(true);
  EXPECT_FALSE(enabled(CKesView::kCmdFormatRulers));
  view.setEditingInPlace(false);
  doc.m_bReportLoaded = false;
  EXPECT_FALSE(enabled(CKesView::kCmdViewRulers));
}

}  // namespace

// The Spacing page as a user sees it: each slider steps by 2 with the
// arrow keys, by 4 a page, with a tick every 2; the caption follows.
TEST_F(Rulers, TheSpacingSlidersStepByTwoAndPageByFour) {
  lines({kBandRecord});
  openRulers();
  doc.m_nPitch = 10;
  QtDialogHost qt;
  setDialogHost(&qt);
  struct Seen {
    int singleStep = 0, pageStep = 0, tickInterval = 0, afterRight = 0, afterPage = 0;
    QString caption = {};
  };
  std::vector<Seen> seen;
  // Runs once the sheet is up (the event loop of its modal run turns);
  // what is still queued goes with the guard.
  QObject guard;
  std::function<void()> look = [&] {
    QWidget* sheet = QApplication::activeModalWidget();
    if (!sheet) return QTimer::singleShot(0, &guard, look);
    for (const char* name : {"ctl200", "ctl202"}) {
      auto* slider = sheet->findChild<QSlider*>(name);
      if (!slider) continue;
      Seen s{slider->singleStep(), slider->pageStep(), slider->tickInterval()};
      const int start = slider->value();
      QTest::keyClick(slider, Qt::Key_Right);
      s.afterRight = slider->value() - start;
      QTest::keyClick(slider, Qt::Key_PageUp);
      s.afterPage = slider->value() - start - s.afterRight;
      if (auto* group = sheet->findChild<QGroupBox*>("ctl201")) s.caption = group->title();
      seen.push_back(s);
    }
    QTest::keyClick(sheet, Qt::Key_Escape);
  };
  QTimer::singleShot(0, &guard, look);
  rulers->topRuler().OpenSpacingSettings();
  setDialogHost(host.get());
  ASSERT_EQ(seen.size(), 2u);
  for (const Seen& s : seen) {
    EXPECT_EQ(s.singleStep, 2);
    EXPECT_EQ(s.pageStep, 4);
    EXPECT_EQ(s.tickInterval, 2);
    EXPECT_EQ(s.afterRight, 2);
    EXPECT_EQ(s.afterPage, 4);
  }
  EXPECT_EQ(seen[0].caption, "Horizontal Spacing: 16");
  EXPECT_EQ(doc.m_nPitch, 10);
}
