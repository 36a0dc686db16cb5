// The band choice dialog of Create Band and Paste Lines: its defaults from
// the current line, its enabling, and what OK answers through the
// document.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "dialogs/fields/band_line_dialogs.h"
#include "document/kes_doc.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/scripted_host.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

using B = BandChoiceDialog;

struct BandChoiceFixture : ::testing::Test {
  ScriptedDialogHost host;
  CKesDoc doc;
  BandChoiceFixture() {
    kes::test::ensureApp();
    doc.CreateReportObjects();
    InstallBandLineDialogs(doc);
    const uint8_t kinds[] = {kBandPageHeader, kBandGroupHeader1 + 1, kBandRecord, kBandSummary};
    int i = 0;
    for (uint8_t k : kinds) {
      doc.ClearBandLine(i);
      doc.bandLine(i++).kind = k;
    }
    doc.bandLine(i).kind = kBandEnd;
    doc.RecountBandLines();
  }
  // The script is keyed by "#" and the template id, so it must be registered under the same id
  // that is passed to chooseBand. The chosen kind goes back to -1 before each call, so a kind left
  // by an earlier run cannot satisfy a later check, and a cancelled run can be told by the -1 that
  // remains.
  int run(int templateId, std::function<void(Dialog&)> script) {
    host.onDialog("#" + std::to_string(templateId), std::move(script));
    doc.m_chosenBandKind = -1;
    return doc.m_bandLineDialogs.chooseBand(doc, templateId);
  }
};

}  // namespace

TEST_F(BandChoiceFixture, CreateAboveOrBelowTheCurrentLineKeepsItsBand) {
  doc.m_cursor.line = 1;
  EXPECT_EQ(run(10129,
                [](Dialog& d) {
                  EXPECT_EQ(d.caption(), "Create Band");
                  EXPECT_TRUE(d.isChecked(B::kIdAbove));
                  EXPECT_TRUE(d.isChecked(B::kIdHeader)) << "group header 2's type";
                  EXPECT_EQ(d.curSel(B::kIdBandList), 2);
                  EXPECT_EQ(d.itemText(B::kIdBandList, 2), "Group 2");
                  EXPECT_FALSE(d.isEnabled(B::kIdTitle));
                  EXPECT_FALSE(d.isEnabled(B::kIdBandList));
                  d.userClick(B::kIdBelow);
                  // The arrows step the count by one, not below 1.
                  d.userUpDown(B::kIdCountArrows, true);
                  // The count starts at 1, so two steps up give 3 and one down gives 2. Typing 1
                  // and stepping down again then tests the lower limit.
                  d.userUpDown(B::kIdCountArrows, true);
                  EXPECT_EQ(d.text(B::kIdCount), "3");
                  d.userUpDown(B::kIdCountArrows, false);
                  EXPECT_EQ(d.text(B::kIdCount), "2");
                  d.userType(B::kIdCount, "1");
                  d.userUpDown(B::kIdCountArrows, false);
                  EXPECT_EQ(d.text(B::kIdCount), "1");
                  d.userType(B::kIdCount, "3");
                  d.userClick(B::kIdProperties);
                  d.userClick(kIdOk);
                }),
            2);
  // The script never picked a band: with Below checked, the kind comes from the current line. The
  // count and the Properties box travel in document members of their own, as the answer 2 tells
  // only the position.
  EXPECT_EQ(doc.m_chosenBandKind, kBandGroupHeader1 + 1);
  EXPECT_EQ(doc.m_bandLinesToCreate, 3);
  EXPECT_TRUE(doc.m_bandLinePropertiesAfter);
}

TEST_F(BandChoiceFixture, SelectBandAnswers256WithTheKindChosen) {
  // A band of -1 marks a type that has no band list; otherwise it is the list index to pick. Index
  // 0 is the page band and higher ones are groups, so Header with index 3 must answer kind 22 and
  // Footer with index 8 kind 77.
  struct Case {
    int type, band, kind;
  } cases[] = {
      {B::kIdTitle, -1, kBandTitle},       {B::kIdSummary, -1, kBandSummary}, {B::kIdRecord, -1, kBandRecord},
      {B::kIdHeader, 0, kBandPageHeader},  {B::kIdHeader, 3, 22},              {B::kIdFooter, 0, kBandPageFooter},
      {B::kIdFooter, 8, 77},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(run(10132,
                  [&](Dialog& d) {
                    EXPECT_EQ(d.caption(), "Paste Lines");
                    EXPECT_FALSE(d.isVisible(B::kIdCount));
                    // Select Band has to be clicked before a type, since the type buttons are
                    // disabled while the band is taken from the current line.
                    d.userClick(B::kIdSelectBand);
                    EXPECT_TRUE(d.isEnabled(k.type));
                    d.userClick(k.type);
                    EXPECT_EQ(d.isEnabled(B::kIdBandList), k.band >= 0);
                    // The selection follows the type click, because the type decides whether the
                    // list is enabled at all.
                    if (k.band >= 0) d.userSelect(B::kIdBandList, k.band);
                    d.userClick(kIdOk);
                  }),
              256)
        << k.kind;
    EXPECT_EQ(doc.m_chosenBandKind, k.kind);
  }
}

TEST_F(BandChoiceFixture, CancelAndACountOutOfRange) {
  EXPECT_EQ(run(10129, [](Dialog& d) { d.userClick(kIdCancel); }), 0);
  EXPECT_EQ(doc.m_chosenBandKind, -1);
  // A count that is no number from 0 to 999 is refused and the dialog
  // stays; then Cancel.
  EXPECT_EQ(run(10129,
                [](Dialog& d) {
                  d.userType(B::kIdCount, "-5");
                  d.userClick(kIdOk);
                  EXPECT_FALSE(d.isEnded());
                  d.userClick(kIdCancel);
                }),
            0);
  // The host gathers messages over both runs, so a total of 1 shows that the refused "-5" raised
  // one and that neither Cancel raised any.
  EXPECT_EQ(host.messages().size(), 1u);
  // Beyond the table's end only Select Band is possible.
  doc.m_cursor.line = 4;
  run(10129, [](Dialog& d) {
    EXPECT_TRUE(d.isChecked(B::kIdSelectBand));
    EXPECT_FALSE(d.isEnabled(B::kIdAbove));
    EXPECT_TRUE(d.isChecked(B::kIdTitle));
    d.userClick(kIdCancel);
  });
}

// The band list's entries in their type's colours (with the preference
// on), framed in the complementary colour when selected, and nothing while
// the list does not apply; the fixed bands' buttons coloured too.
TEST_F(BandChoiceFixture, BandListAndButtonsTakeTheBandColours) {
  // Each case draws one selected list entry. The fill is the colour expected inside it, which is
  // white both with the preference off and for Record, where the band list does not apply.
  struct Case {
    int type, item;
    bool colours;
    QRgb fill;
  };
  const Case cases[] = {
      {B::kIdHeader, 0, true, qRgb(0xD0, 0x80, 0x80)},  {B::kIdHeader, 1, true, qRgb(0xFF, 0xB0, 0x80)},
      {B::kIdHeader, 6, true, qRgb(0xFF, 0xFF, 0x00)},  {B::kIdFooter, 2, true, qRgb(0x80, 0xD0, 0x80)},
      {B::kIdFooter, 8, true, qRgb(0xD0, 0xFF, 0xD0)},  {B::kIdFooter, 1, false, qRgb(255, 255, 255)},
      {B::kIdRecord, 1, true, qRgb(255, 255, 255)},
  };
  for (const Case& k : cases) {
    doc.m_settings.bandColoursTotals = k.colours;
    run(10132, [&](Dialog& d) {
      EXPECT_EQ(d.control(B::kIdTitle)->backColour, k.colours ? 0xB0B0FFu : kNoControlColour);
      d.userClick(B::kIdSelectBand);
      d.userClick(k.type);
      QImage image(80, 16, QImage::Format_RGB32);
      // Grey is none of the expected fills, so even a white result proves that drawItem painted
      // the entry.
      image.fill(Qt::gray);
      QPainter p(&image);
      DrawItemInfo draw;
      draw.controlId = B::kIdBandList;
      draw.item = k.item;
      draw.selected = true;
      draw.painter = &p;
      draw.rect = QRect(0, 0, 80, 16);
      d.drawItem(draw);
      p.end();
      // The pixel at x 70 lies well inside the 80 pixel wide entry and shows its fill, while the
      // one at x 0 lies on the frame.
      EXPECT_EQ(image.pixel(70, 8), k.fill) << k.type << " " << k.item;
      const QColor fill(k.fill);
      // Record has no frame to check. For the others each channel is taken from 255: a fill of D0
      // 80 80 (208, 128, 128) needs a frame of (47, 127, 127), and a white fill a black one.
      if (k.type != B::kIdRecord)
        EXPECT_EQ(image.pixel(0, 8), qRgb(255 - fill.red(), 255 - fill.green(), 255 - fill.blue()));
      d.userClick(kIdCancel);
    });
  }
}

// ---- Band Line Properties ----

namespace {

// Ids are unique only within a page: 61 is Freeform on the height page (1) and the "when false"
// box on the condition page (2). A wrong page index would therefore reach another control without
// any error.
enum : int {
  kBlLine = 1015, kBlBand = 1016, kBlNewPage = 213, kBlNoRecords = 214, kBlAutomatic = 60, kBlFreeform = 61,
  kBlInches = 62, kBlPoints = 63, kBlHeight = 1264, kBlCondition = 1017, kBlChoose = 1027, kBlWhenFalse = 61,
  kBlCalc = 1028,
};

struct BandLineSheetFixture : BandChoiceFixture {
  // Clears the selected mark on every line up to the last before setting it on those given, so
  // selections do not add up. The first line listed also becomes the current one, hence the list
  // must not be empty.
  void select(std::initializer_list<int> lines) {
    for (int i = 0; i <= doc.lastBandLine(); ++i) doc.bandLine(i).flags &= uint8_t(~kBandLineSelected);
    for (int i : lines) doc.bandLine(i).flags |= kBandLineSelected;
    doc.m_currentBandLine = *lines.begin();
  }
  int runSheet(std::function<void(PropertySheet&)> script) {
    host.onSheet("Band Line Properties", std::move(script));
    return doc.m_bandLineDialogs.bandLineSheet(doc);
  }
  // Replaces the fixture's bands, closing them with a fresh end marker right after the last kind
  // and recounting. Call it before select, which marks lines in the table as it then stands.
  void setBandLinesForSheet(std::initializer_list<uint8_t> kinds) {
    int i = 0;
    for (uint8_t k : kinds) {
      doc.ClearBandLine(i);
      doc.bandLine(i++).kind = k;
    }
    doc.ClearBandLine(i);
    doc.bandLine(i).kind = kBandEnd;
    doc.RecountBandLines();
  }
};

}  // namespace

TEST_F(BandLineSheetFixture, SeveralLinesOfMixedBandsOfferNeitherTypeBoxAndOkWritesEachOne) {
  select({0, 2});
  doc.bandLine(0).flags |= 0x01;
  const int32_t late = 7;
  doc.bandLine(0).conditionField = late;
  EXPECT_EQ(runSheet([&](PropertySheet& s) {
              EXPECT_TRUE(s.applyHidden());
              Dialog& type = *s.page(0);
              EXPECT_EQ(type.text(kBlLine), "Multiple");
              EXPECT_EQ(type.text(kBlBand), "Mixed");
              EXPECT_FALSE(type.isEnabled(kBlNewPage));
              EXPECT_FALSE(type.isEnabled(kBlNoRecords));
              EXPECT_FALSE(type.isChecked(kBlNewPage));
              ASSERT_TRUE(s.userSelectPage(2));
              Dialog& cond = *s.page(2);
              EXPECT_FALSE(cond.isEnabled(kBlCalc)) << "no calculation list in this program";
              EXPECT_TRUE(cond.isVisible(kBlWhenFalse));
              cond.userClick(kBlWhenFalse);
              s.userOk();
            }),
            1);
  for (int line : {0, 2}) {
    EXPECT_EQ(doc.bandLine(line).conditionField, late) << line;
    EXPECT_TRUE(doc.bandLine(line).flags & 0x08) << line;
  }
  EXPECT_TRUE(doc.bandLine(0).flags & 0x01) << "several lines keep their own new-page mark";
  EXPECT_FALSE(doc.bandLine(1).flags & 0x08) << "an unselected line is left alone";
  EXPECT_TRUE(doc.IsModified());

  // "Calc. Field..." opens the calculated-field list where there is one.
  std::vector<int> listsOpened;
  // In the first run this handler was not set and the button was disabled. With it set the button
  // works, and the kind passed to it is recorded.
  doc.m_reportDialogs.calculationList = [&](CKesDoc&, int kind) {
    listsOpened.push_back(kind);
    return 0;
  };
  runSheet([](PropertySheet& s) {
    s.userSelectPage(2);
    EXPECT_TRUE(s.page(2)->userClick(kBlCalc));
    s.userCancel();
  });
  EXPECT_EQ(listsOpened, std::vector<int>{1});
  // The handler holds a reference to the local vector, while the document belongs to the fixture
  // and outlives the test body, so it is taken off again.
  doc.m_reportDialogs.calculationList = nullptr;

  // Cancel leaves the lines as they were.
  doc.SetModifiedFlag(false);
  EXPECT_EQ(runSheet([](PropertySheet& s) {
              s.userSelectPage(2);
              s.page(2)->userClick(1266);  // Clear
              s.userCancel();
            }),
            0);
  EXPECT_EQ(doc.bandLine(0).conditionField, late);
  EXPECT_FALSE(doc.IsModified());
}

TEST_F(BandLineSheetFixture, FreeformStartsFromTheTallestItemAndConvertsBetweenUnits) {
  doc.m_snapTo = 0;
  doc.m_page.measureMode = 1;
  select({2});
  TextItem text;
  text.bandLine = 2;
  text.pointSize = 100;  // 10 points
  doc.composite()->InsertReadingOrder(&text);
  std::vector<std::string> shown;
  EXPECT_EQ(runSheet([&](PropertySheet& s) {
              Dialog& type = *s.page(0);
              EXPECT_EQ(type.text(kBlLine), "3");
              EXPECT_TRUE(type.isEnabled(kBlNewPage));
              ASSERT_TRUE(s.userSelectPage(1));
              Dialog& h = *s.page(1);
              EXPECT_TRUE(h.isChecked(kBlAutomatic));
              EXPECT_FALSE(h.isEnabled(kBlHeight));
              // This click must have no effect. Had it switched the unit, the first height noted
              // below would be "10.0" and not "0.14".
              h.userClick(kBlPoints);  // disabled while automatic
              h.userClick(kBlFreeform);
              shown.push_back(h.text(kBlHeight));
              h.userClick(kBlPoints);
              shown.push_back(h.text(kBlHeight));
              h.userClick(kBlInches);
              shown.push_back(h.text(kBlHeight));
              // A height that does not parse keeps the page.
              h.userType(kBlHeight, "1.2.3");
              // Leaving the page is refused while the height is invalid, and this attempt raises
              // the one message checked below. A valid height is typed before OK.
              EXPECT_FALSE(s.userSelectPage(0));
              EXPECT_EQ(s.activeIndex(), 1);
              h.userType(kBlHeight, "0.50");
              s.userOk();
            }),
            1);
  // The reading order was given the address of a local item, so it is emptied before that item
  // goes out of scope ahead of the document.
  doc.composite()->ClearReadingOrder();
  // The tallest item is 10 points high, and 10 / 72 inch rounds to 0.14. Going back to points and
  // to inches again must not drift.
  EXPECT_EQ(shown, (std::vector<std::string>{"0.14", "10.0", "0.14"}));
  EXPECT_EQ(host.messages().size(), 1u);
  EXPECT_EQ(host.messages()[0].text, "Invalid line height");
  EXPECT_EQ(doc.bandLine(2).heightMode, 2);
  // Heights are stored in hundredths of an inch: the typed 0.50 becomes 50.
  EXPECT_EQ(doc.bandLine(2).height, 50);
}

// A changed "no records" box applies to every selected title line; with
// it checked the condition is cleared and cannot be chosen.
TEST_F(BandLineSheetFixture, NoRecordsAppliesToEveryTitleLineAndClearsTheCondition) {
  setBandLinesForSheet({kBandTitle, kBandTitle, kBandRecord});
  select({0, 1});
  // Only the first title line has a condition, so the sheet has one to clear.
  doc.bandLine(0).conditionField = 3;
  EXPECT_EQ(runSheet([&](PropertySheet& s) {
              Dialog& type = *s.page(0);
              EXPECT_EQ(type.text(kBlBand), doc.GetBandLineName(kBandTitle));
              EXPECT_TRUE(type.isEnabled(kBlNoRecords));
              EXPECT_FALSE(type.isEnabled(kBlNewPage));
              // The box is on the first page but acts on the condition page, so it is clicked
              // before that page is selected and inspected.
              type.userClick(kBlNoRecords);
              ASSERT_TRUE(s.userSelectPage(2));
              Dialog& cond = *s.page(2);
              EXPECT_EQ(cond.text(kBlCondition), "");
              EXPECT_FALSE(cond.isEnabled(kBlCondition));
              EXPECT_FALSE(cond.isEnabled(kBlChoose));
              EXPECT_FALSE(cond.isVisible(kBlWhenFalse));
              s.userOk();
            }),
            1);
  // Both title lines get the mark 0x10 and the condition value -1, which stands for none; the
  // unselected record line must stay without the mark.
  for (int line : {0, 1}) {
    EXPECT_TRUE(doc.bandLine(line).flags & 0x10) << line;
    EXPECT_EQ(doc.bandLine(line).conditionField, -1) << line;
  }
  EXPECT_FALSE(doc.bandLine(2).flags & 0x10);
}
