/*
 * Checks the layout arithmetic of a document: unit and paper conversion, the order of band lines,
 * field and page sizes, and the switch between inches and metric. The fixture gives each test a
 * new document, writes band lines by kind and reads them back up to the first end line. Tests that
 * set kinds by hand recount the lines before relying on the last line's index, and build the
 * reading order before an insertion that has to move items. The measure test works through a
 * win.ini in the test home and also checks the defaults written to the program's own ini file.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <tuple>

#include "document/kes_doc.h"
#include "platform/gdi/dc.h"
#include "platform/library_manager.h"
#include "platform/profile.h"
#include "tests/support/testsupport.h"

using namespace kes;

// With a paper size as the source, the value passed in is ignored and the flag picks the side. The
// two functions read the flag in opposite ways: at a pitch, false gives the width (A4 is 830
// hundredths), while for lines false gives the length (A4 is 70 lines) and true the width.
TEST(Units, ConversionVectors) {
  struct Case {
    bool atPitch;
    uint16_t v;
    // A pitch of 0 counts as 10: 100 hundredths of an inch give 10 characters, against 12 at pitch
    // 12.
    int target, source, pitch;
    bool flag;
    // The remainder is what the division leaves after any rounding half was added. For 6 lines to
    // hundredths of an inch, (600 + 3) / 6 gives 100 and leaves 3. Results that do not fit 16 bits
    // stop at 65535, as 50000 hundredths to twips show.
    uint32_t value, remainder;
  } cases[] = {
      {true, 100, kUnitChars, kUnitHundredthsInch, 0, false, 10, 5000},
      {true, 100, kUnitChars, kUnitHundredthsInch, 12, false, 12, 5000},
      {true, 10, kUnitHundredthsInch, kUnitChars, 10, false, 100, 500},
      {true, 254, kUnitHundredthsInch, kUnitTenthsMm, 10, false, 100, 0},
      {true, 100, kUnitTenthsMm, kUnitHundredthsInch, 10, false, 254, 1970},
      {true, 0, kUnitTenthsMm, kPaperLegal, 10, false, 2159, 0},
      {true, 0, kUnitTenthsMm, kPaperLetter, 10, true, 2794, 0},
      {true, 0, kUnitHundredthsInch, kPaperA4, 10, false, 830, 0},
      {true, 7, 1, 1, 10, false, 7, 0},
      {false, 254, kLineHundredthsInch, kLineTenthsMm, 0, false, 100, 0},
      {false, 6, kLineHundredthsInch, kLineLines, 0, false, 100, 3},
      {false, 100, kLineLines, kLineHundredthsInch, 0, false, 6, 50},
      {false, 0, kLineLines, kPaperA4, 0, false, 70, 70},
      {false, 0, kLineLines, kPaperExecutive, 0, true, 44, 0},
      {false, 720, kLineHundredthsInch, kLineTwips720, 0, false, 100, 36},
      {false, 100, kLineTwips720, kLineHundredthsInch, 0, false, 720, 0},
      {false, 50000, kLineTwips720, kLineHundredthsInch, 0, false, 65535, 0},
      {false, 5, 8, 7, 0, false, 5, 0},
      {false, 9, kPaperLegal, kLineTenthsMm, 0, false, 1400, 0},
  };
  for (const Case& c : cases) {
    UnitResult r = c.atPitch ? ConvertUnitsAtPitch(c.v, c.target, c.source, c.pitch, c.flag)
                             : ConvertUnits(c.v, c.target, c.source, c.flag);
    EXPECT_EQ(r.value, c.value) << c.v << " " << c.target << "<-" << c.source;
    EXPECT_EQ(r.remainder, c.remainder) << c.v << " " << c.target << "<-" << c.source;
  }
}

namespace {
struct Doc : ::testing::Test {
  CKesDoc doc;
  void SetUp() override { ASSERT_TRUE(doc.CreateReportObjects()); }
  void kinds(std::initializer_list<int> ks) {
    int i = 0;
    for (int k : ks) doc.bandLine(i++).kind = uint8_t(k);
    doc.RecountBandLines();
  }
  std::vector<int> table() {
    std::vector<int> out;
    // The index limit matters for a full table, which has no end line within its usable lines.
    for (int i = 0; i < kMaxBandLines && doc.bandLine(i).kind != kBandEnd; ++i) out.push_back(doc.bandLine(i).kind);
    return out;
  }
  // Inserts a line of a kind where it belongs, as the band-line dialogs do.
  void add(uint8_t kind) {
    int pos = 0;
    // An empty table has no line to insert before, so the first line is made by extending the
    // table to index 0.
    if (doc.bandLine(0).kind == kBandEnd) {
      doc.ExtendBandLines(kind, 0);
      return;
    }
    ASSERT_TRUE(doc.FindBandLinePosition(kind, &pos, true));
    doc.InsertBandLine(pos);
    doc.bandLine(pos).kind = kind;
    // Clearing after the kind is set works because ClearBandLine leaves the kind standing. The
    // recount comes last, once the new line is complete.
    doc.ClearBandLine(pos);
    doc.RecountBandLines();
  }
};
}  // namespace

TEST_F(Doc, BandLinesStayInBandOrder) {
  EXPECT_EQ(doc.RecountBandLines(), 0);
  // The kinds come shuffled to show that position depends on kind alone. Group headers end up
  // rising, 20 to 22, and footers falling, 72 to 70, so that the inner groups close first.
  for (int k : {60, 71, 70, 120, 5, 10, 72, 21, 20, 110, 22}) add(uint8_t(k));
  EXPECT_EQ(table(), (std::vector<int>{5, 10, 20, 21, 22, 60, 72, 71, 70, 110, 120}));
  EXPECT_EQ(doc.lastBandLine(), 10);
  // A second line of an existing kind goes after the last of them.
  add(60);
  EXPECT_EQ(table(), (std::vector<int>{5, 10, 20, 21, 22, 60, 60, 72, 71, 70, 110, 120}));
}

TEST_F(Doc, GroupFooterGoesBeforeLowerLevels) {
  kinds({10, 60, 71, 70, 120});
  int pos = -1;
  // Footer 72 belongs ahead of 71, at index 2. The starting -1 makes an unset position fail the
  // test.
  ASSERT_TRUE(doc.FindBandLinePosition(72, &pos, false));
  EXPECT_EQ(pos, 2);
}

TEST_F(Doc, RecountLimits) {
  EXPECT_EQ(doc.RecountBandLines(), 0);
  for (int i = 0; i < kMaxBandLines; ++i) doc.bandLine(i).kind = kBandRecord;
  // The recount gives the last line's index, so 256 used lines give 255; an empty table gives 0.
  // Entry 256 is an extra one that stays an end line.
  EXPECT_EQ(doc.RecountBandLines(), 255);
  EXPECT_EQ(doc.bandLine(256).kind, kBandEnd);
}

TEST_F(Doc, ExtendAndInsertRenumberItems) {
  kinds({10, 60, 120});
  // The second argument is the index the table must reach, not a number of lines to add: three
  // lines become five. Asking for index 4 again adds nothing and answers false.
  EXPECT_TRUE(doc.ExtendBandLines(120, 4));
  EXPECT_EQ(table(), (std::vector<int>{10, 60, 120, 120, 120}));
  EXPECT_FALSE(doc.ExtendBandLines(120, 4));
  FieldRecord* f = doc.composite()->NewFieldRecord();
  f->bandLine = 1;
  TextItem* t = doc.NewTextItem(3);
  t->bandLine = 3;
  doc.composite()->BuildReadingOrder(true);
  doc.InsertBandLine(1);
  doc.bandLine(1).kind = 60;
  doc.ClearBandLine(1);
  doc.RecountBandLines();
  EXPECT_EQ(f->bandLine, 2);
  EXPECT_EQ(t->bandLine, 4);
  EXPECT_EQ(doc.lastBandLine(), 5);
}

// Lines inserted by a test on the lines: before the first that passes,
// the items of the lines below moved with them, nothing on a full table.
TEST_F(Doc, InsertBandLineBeforeTheFirstPassingLine) {
  kinds({5, 10, 60, 71, 70, 120});
  FieldRecord* f = doc.composite()->NewFieldRecord();
  f->bandLine = 4;
  TextItem* t = doc.NewTextItem(3);
  t->bandLine = 1;
  doc.composite()->BuildReadingOrder(true);
  doc.InsertBandLine(72, CKesDoc::OuterFooterOrEnd, 72);
  EXPECT_EQ(table(), (std::vector<int>{5, 10, 60, 72, 71, 70, 120}));
  EXPECT_EQ(std::tuple(doc.bandLine(3).flags, doc.bandLine(3).conditionField), std::tuple(uint8_t(1), -1));
  EXPECT_EQ(std::tuple(f->bandLine, t->bandLine), std::tuple(5, 1));
  // The first kind above 109 is 120, so the summary line lands just before it.
  doc.InsertBandLine(110, CKesDoc::KindAbove, 109);
  EXPECT_EQ(table(), (std::vector<int>{5, 10, 60, 72, 71, 70, 110, 120}));
  EXPECT_EQ(doc.lastBandLine(), 7);

  // 255 lines take one more; 256 none.
  for (int i = 0; i < kMaxBandLines - 1; ++i) doc.bandLine(i).kind = kBandRecord;
  doc.bandLine(kMaxBandLines - 1).kind = kBandEnd;
  doc.RecountBandLines();
  // No record line passes the test, but the end line at index 255 does, so the new line takes the
  // last free place.
  doc.InsertBandLine(kBandSummary, CKesDoc::KindAbove, 109);
  EXPECT_EQ(doc.lastBandLine(), 255);
  EXPECT_EQ(doc.bandLine(255).kind, kBandSummary);
  doc.InsertBandLine(kBandTitle, CKesDoc::KindAbove, 0);
  EXPECT_EQ(doc.bandLine(0).kind, kBandRecord);
  EXPECT_EQ(doc.bandLine(255).kind, kBandSummary);
}

// An old report's implied lines: a record and a summary line where the
// report has such lines, a footer for each level that prints one (not
// swapped), a second title line.
TEST_F(Doc, ImpliedBandLinesOfOlderReports) {
  struct Case {
    std::vector<int> before;
    // Bytes from the front stand for group levels. In the third case 1, 0x09 and 0x11 add only
    // footer 70, so the latter two values add none. In the fourth, 1 and 1 add a 70 and a 71, with
    // 71 placed ahead of both 70s.
    std::array<uint8_t, 10> settings;
    std::vector<int> after;
  };
  const std::vector<Case> cases = {
      {{5, 10, 60, 110, 120}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {5, 5, 10, 60, 60, 110, 110, 120}},
      {{10, 60, 120}, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0}, {10, 60, 120}},
      {{10, 60, 120}, {1, 0x09, 0x11, 0, 0, 0, 0, 0, 1, 1}, {10, 60, 70, 120}},
      {{10, 60, 70, 120}, {1, 1, 0, 0, 0, 0, 0, 0, 1, 1}, {10, 60, 71, 70, 70, 120}},
  };
  for (const Case& k : cases) {
    // The document is shared by the cases, so the table is wiped first. A default line counts as
    // an end line, which is what stops table() after the kinds written below.
    for (int i = 0; i < kMaxBandLines; ++i) doc.bandLine(i) = BandLine{};
    int i = 0;
    for (int kind : k.before) doc.bandLine(i++).kind = uint8_t(kind);
    uint8_t settings[10];
    std::copy(k.settings.begin(), k.settings.end(), settings);
    doc.AddImpliedBandLines(settings);
    EXPECT_EQ(table(), k.after) << k.before.size();
  }
}

// The labels' fix-up of an old report: a record line added while the
// record band fills at most half of the paper's lines (an inch is six
// lines), the vertical margins cleared and record lines no longer
// suppressed, whether or not a line was added.
TEST_F(Doc, ImpliedRecordLineOfOlderLabelReports) {
  struct Case {
    int32_t paperLength;  // tenths of a millimetre
    std::vector<int> before, after;
  };
  // A length of 254 is one inch, or six lines: three record lines are just half and get a fourth,
  // while four get none. With length 0 and no record line, zero is still within half of zero, so
  // one is added.
  const std::vector<Case> cases = {
      {254, {10, 60, 60, 60, 120}, {10, 60, 60, 60, 60, 120}},
      {254, {10, 60, 60, 60, 60, 120}, {10, 60, 60, 60, 60, 120}},
      {2794, {60}, {60, 60}},
      {0, {10, 120}, {10, 60, 120}},
  };
  for (const Case& k : cases) {
    for (int i = 0; i < kMaxBandLines; ++i) doc.bandLine(i) = BandLine{};
    int i = 0;
    for (int kind : k.before) doc.bandLine(i++).kind = uint8_t(kind);
    FieldRecord* f = doc.composite()->NewFieldRecord();
    // The field sits on the last line, so the later check of its line's kind shows whether it
    // moved along with an inserted line.
    f->bandLine = uint8_t(k.before.size() - 1);
    doc.composite()->BuildReadingOrder(true);
    doc.m_page.paperLength = k.paperLength;
    doc.m_page.topMargin = doc.m_page.bottomMargin = doc.m_page.rightMargin = 50;
    doc.reportFiles().m_pageRecord.recordLines = 0;
    doc.AddImpliedRecordLine();
    EXPECT_EQ(table(), k.after) << k.before.size();
    EXPECT_EQ(doc.bandLine(f->bandLine).kind, k.before.back());
    // The right margin is not cleared like the vertical ones but set to 254.
    EXPECT_EQ(std::tuple(doc.m_page.topMargin, doc.m_page.bottomMargin, doc.m_page.rightMargin),
              std::tuple(0, 0, 254));
    EXPECT_EQ(doc.reportFiles().m_pageRecord.recordLines, 1);
    // The next case rebuilds the lines in the same document, where a field left over would sit on
    // a line it was never meant for.
    doc.composite()->DeleteField(f, 0);
  }
}

TEST_F(Doc, FieldWidthAndPageMetrics) {
  FieldRecord* c = doc.composite()->NewFieldRecord();
  // A character field's width stops at 254, while the numeric field below keeps its 7 whatever
  // width is asked for.
  doc.SetFieldWidth(c, 300, true);
  EXPECT_EQ(c->width, 254);
  FieldRecord* n = doc.composite()->NewFieldRecord();
  n->kind = kKindNumeric;
  n->width = 7;
  doc.SetFieldWidth(n, 20, true);
  EXPECT_EQ(n->width, 7);
  // With the last argument false the width is kept as a physical size: 20 characters at pitch 10
  // are 2 inches.
  doc.SetFieldWidth(c, 20, false);
  EXPECT_EQ(c->fixedWidth, 200);  // hundredths of an inch at pitch 10
  EXPECT_TRUE(c->options & kOptSizedInches);

  // A logical field sized at 2 inches is cut to 15 characters.
  FieldRecord* l = doc.composite()->NewFieldRecord();
  l->kind = kKindLogical;
  l->options = kOptSizedInches;
  l->fixedWidth = 200;
  doc.m_page.paperWidth = 2159;
  doc.m_page.leftMargin = doc.m_page.rightMargin = 50;
  // The horizontal measure in screen pixels, rounded: 3.01 inches at 96
  // pixels to the inch are 288.96 pixels.
  doc.m_pixelsPerInchX = 96;
  doc.m_page.horizontalMeasure = 301;
  // The refresh works from the page and field sizes set above, so it has to come after them. It
  // also derives character widths again from fixed sizes.
  doc.RefreshPageMetrics();
  EXPECT_EQ(doc.m_horizontalPixels, 289);
  EXPECT_EQ(l->width, 15);
  EXPECT_EQ(l->length, 15);
  EXPECT_EQ(l->fixedWidth, 150);
  // Paper 2159 tenths of a millimetre wide is 8.5 inches, or 85 characters at pitch 10; the two
  // margins of half an inch take 10.
  EXPECT_EQ(doc.m_printableWidth, 85 - 10);
  EXPECT_EQ(c->width, 20);
}

TEST_F(Doc, PaperSizesFromThePrinter) {
  std::vector<gdi::PrinterPaper> papers = {{1, "Letter", 2794, 2159}, {9, "A4", 2970, 2100}};
  // The list is captured by reference, so each later change to it is seen by the next lookup
  // without setting the callback again.
  doc.m_printerPapers = [&] { return papers; };
  std::string name;
  int length = 0, width = 0;
  ASSERT_TRUE(doc.LookupPaperSize(9, &name, &length, &width));
  EXPECT_EQ(name, "A4");
  EXPECT_EQ(length, 2970);
  EXPECT_EQ(width, 2100);
  // Outputs the caller does not want may be null.
  EXPECT_TRUE(doc.LookupPaperSize(1, nullptr, &length, nullptr));
  EXPECT_EQ(length, 2794);
  EXPECT_FALSE(doc.LookupPaperSize(5, &name, &length, &width));  // not offered
  // Paper 9 is in this list, so the refusal comes from the number of entries alone.
  papers.assign(69, gdi::PrinterPaper{9, "A4", 2970, 2100});
  EXPECT_FALSE(doc.LookupPaperSize(9, &name, &length, &width));  // more than 68
  papers.clear();
  EXPECT_FALSE(doc.LookupPaperSize(1, &name, &length, &width));  // no printer
}

// A change of the regional measure while a report is open converts what is
// kept in the measure: band lines of height mode 2 (not mode 1), picture
// sizes, the page's margins and the default margins; reading the same
// measure again converts nothing.
TEST_F(Doc, AMeasureChangeConvertsWhatIsKeptInTheMeasure) {
  const std::string winIni = test::home() + "/win.ini";
  const std::string mainIni = libraryManager().iniPath();
  test::writeFile(winIni, "[intl]\niMeasure=1\n");
  // In win.ini, iMeasure 1 means inches and 0 metric. This read sets the starting measure before
  // anything is marked loaded or filled in, so the next read meets a real change.
  doc.ReadLocaleSettings();
  doc.m_settings.loaded = true;
  doc.m_bReportLoaded = true;
  doc.m_page.measureMode = 1;
  kinds({kBandRecord, kBandRecord, kBandRecord});
  BandLine& inMeasure = doc.bandLine(0);
  inMeasure.heightMode = 2, inMeasure.height = 100;
  BandLine& inTwips = doc.bandLine(1);
  inTwips.heightMode = 1, inTwips.height = 720;
  doc.m_page.topMargin = 100, doc.m_page.leftMargin = 50;
  doc.m_pictures.push_back(std::make_unique<PictureItem>());
  PictureItem& picture = *doc.m_pictures.back();
  picture.itemFlags = kItemPicture;
  // Despite their names, xinch and yinch hold the size in the report's current measure, so they
  // become 254 and 127 under metric.
  picture.xinch = 100, picture.yinch = 50;
  doc.m_settings.defaultMeasure = 1;
  doc.m_settings.topMargin = 50, doc.m_settings.rightMargin = 100;

  test::writeFile(winIni, "[intl]\niMeasure=0\n");
  doc.ReadLocaleSettings();
  // The rows copy their values when the array is built, so it must come after the read. Hundredths
  // of an inch become tenths of a millimetre: 100 gives 254 and 50 gives 127.
  struct Case {
    const char* what;
    int32_t value, metric;
  } cases[] = {
      {"mode-2 line", inMeasure.height, 254},
      {"mode-1 line", inTwips.height, 720},
      {"top margin", doc.m_page.topMargin, 254},
      {"left margin", doc.m_page.leftMargin, 127},
      {"picture width", picture.xinch, 254},
      {"picture height", picture.yinch, 127},
      {"default top margin", doc.m_settings.topMargin, 127},
      {"default right margin", doc.m_settings.rightMargin, 254},
      {"TopM written", getPrivateProfileInt("Defaults", "TopM", -1, mainIni), 127},
      {"DefMeas written", getPrivateProfileInt("Defaults", "DefMeas", -1, mainIni), 0},
      {"report measure", doc.m_page.measureMode, 0},
  };
  for (const Case& k : cases) EXPECT_EQ(k.value, k.metric) << k.what;
  // The pixel height has to be worked out again from the converted height, or the line would be
  // drawn at its old size.
  EXPECT_EQ(inMeasure.pixelHeight, doc.UnitsToPixels(254, 2));

  doc.ReadLocaleSettings();
  EXPECT_EQ(inMeasure.height, 254) << "the same measure again converts nothing";
  test::writeFile(winIni, "[intl]\niMeasure=1\n");
  doc.ReadLocaleSettings();
  // Going back gives exactly 100 again, so a round trip through metric loses nothing for these
  // values.
  EXPECT_EQ(inMeasure.height, 100);
  EXPECT_EQ(picture.xinch, 100);
  EXPECT_EQ(doc.m_page.measureMode, 1);
  std::remove(winIni.c_str());
}
