// Reading a report's layout, band, page and report-level records back into
// the document: a report with every kind of layout item and setting is
// written, forgotten, read and written again with identical records, in
// both forms; and the reader's own rules on records the tests assemble.
#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "dialogs/fields/label_stocks.h"
#include "charts/kes_chart.h"
#include "document/kes_export.h"
#include "platform/gdi/picture_table.h"
#include "document/rep_io.h"
#include "dialogs/report/install_report_dialogs.h"
#include "dialogs/report/security_dialog.h"
#include "output/font_table.h"
#include "platform/compound_file.h"
#include "platform/edition.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "reportfile/report_reader.h"
#include "resources/strings.h"
#include "tests/document/dataflow_fixture.h"
#include "tests/document/report_contents.h"
#include "tests/document/sourced_table.h"
#include "tests/reportfile/writer_fixture.h"

using namespace kes;
using namespace kes::test;

namespace {

// A small picture file the picture table can load.
void writePicture(const std::string& path, int width = 4, int height = 2) {
  // The size matters to the callers that check it later. The default 4 x 2 is what
  // PicturesAreLoadedAsTheyAreRead finds for a stored picture, and its 6 x 3 file proves that the
  // chosen one was loaded instead.
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::red);
  // A failed ASSERT returns from this helper alone, not from the test that called it, and it needs
  // a function returning void. A test calling it goes on even when the file could not be saved.
  ASSERT_TRUE(image.save(QString::fromStdString(path), "BMP"));
}

// Four bytes, low byte first, the way the assembled records hold their numbers. The value goes
// through uint32_t so that shifting a negative one is plain bit work: i32(-1) gives FF FF FF FF,
// and i32(0x100) gives 00 01 00 00.
std::string i32(int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[size_t(i)] = char((uint32_t(v) >> (8 * i)) & 0xFF);
  return s;
}

// Fixture for the tests that write and read whole report files. It adds to the dataflow fixture a
// table with one column, a window for dialogs to stand on, three fonts and a scratch folder. The
// tests follow one pattern: fill the document, write it, call forgetLayout so that nothing is left
// over in memory, read, then compare.
struct ItemsRead : DataflowFixture {
  SourcedTable sourced;
  std::unique_ptr<QWidget> frame;
  std::string dir;
  // Points at the table's column and is not owned here. A read opens the table again and makes the
  // column anew, so the pointer is stale after a successful read and is fetched again from
  // sourced.columns.at(0) before it is used.
  FieldRecord* city = nullptr;

  void SetUp() override {
    // The base goes first: doc and c, which the rest of this function fills in, come from it.
    DataflowFixture::SetUp();
    frame = std::make_unique<QWidget>();
    doc.dialogs().SetFrameWindow(frame.get());
    InstallReportDialogs(doc);
    sourced.composite = c;
    c->SetDataAccess(&sourced);
    city = column("CITY", 0, 12);
    dir = scratchDir("readitems");
    // The order of the three faces gives them their numbers: 0 is Arial, 1 Courier New, 2 Times
    // New Roman. The typeface values set and expected in these tests are these positions, so a
    // face added in front would shift them.
    FontTable& fonts = doc.output().m_FontTable;
    fonts.clear();
    for (const char* face : {"Arial", "Courier New", "Times New Roman"}) {
      FontEntryValues v;
      v.face = face;
      fonts.append(v);
    }
  }
  void TearDown() override {
    // The layout is emptied while the document still stands; the base's TearDown must come after
    // it.
    forgetLayout();
    DataflowFixture::TearDown();
  }

  // A report using every layout record and setting the reader keeps.
  void buildReport() {
    const uint8_t kinds[] = {5, 10, 60, 60, 110, 120};
    for (int i = 0; i < 6; ++i) {
      BandLine& b = doc.bandLine(i);
      b.kind = kinds[i];
      b.flags = i == 2 ? 0x19 : 0;
      b.pixelHeight = 100;
      b.bottom = 100 * i + 99;
    }
    // kBandEnd closes the list after the six lines. The recount has to follow the change of kinds,
    // here as in forgetLayout.
    doc.bandLine(6).kind = kBandEnd;
    doc.RecountBandLines();
    // Field numbers in this function are positions in the composite, and 0 is CITY, the column
    // that SetUp adds. The condition, the sort, the group, the copies field, the mail fields and
    // the chart's series all refer to it, so one column exercises the field number of each of
    // these records.
    doc.bandLine(3).conditionField = 0;
    doc.bandLine(4).heightMode = 2;
    doc.bandLine(4).height = 240;
    doc.m_sortFields[0] = 0;
    doc.m_sortDirections[0] = 2;
    doc.m_groups[0].field = 0;
    doc.m_groups[0].settings = 3;

    // forgetLayout puts a default PageRecordSettings in the place of this one. A value that
    // differs from the default shows up as a changed record in the second file when the reader
    // loses it, so a member added here should get such a value.
    PageRecordSettings& pr = doc.reportFiles().m_pageRecord;
    pr.compress = 1;
    pr.recordLines = 1;
    pr.pitchCode = 1;
    pr.semicolon = 1;
    pr.convertedFonts = 1;
    pr.recordBreak = 0;
    pr.recordHeight = 12;
    pr.linesPerInch = 8;
    pr.recordColumnsLess1 = 1;
    pr.recordWidth = 400;
    pr.recordCopies = 2;
    pr.summary = 1;
    pr.labelColumns = 3;
    pr.labelStockName = "Avery 5160";
    PageSettings& page = doc.m_page;
    page.copies = 3;
    page.collate = 1;
    doc.m_runSettings.startPage = 2;
    doc.m_runSettings.endPage = 9;
    page.landscape = 1;
    page.paperSource = 4;
    page.paperLength = 2970;
    page.paperWidth = 2100;
    page.topMargin = 50;
    page.bottomMargin = 60;
    page.leftMargin = 70;
    page.rightMargin = 80;
    page.measureMode = 2;
    page.paperCode = 9;
    doc.m_nPitch = 12;
    city->kind |= kKindNumeric;  // the copies field must be numeric
    // The read makes the column again from the sourced table, so the numeric kind must be set
    // there as well as on the field at hand. A copies field that is not numeric is dropped by the
    // fix-ups after loading, and the second file would then differ from the first.
    sourced.cityKind = kKindNumeric;
    page.fieldIndex = 0;
    // The criteria are kept as bytes: one clause that compares field 0 with the text Bonn, closed
    // by end(). forgetLayout clears them, so the bytes of the second file can come from the first
    // file alone.
    c->m_criteria = Criteria().clause(0, kCritEqual, [](Criteria& k) { k.text("Bonn"); }).end().bytes;

    TextItem* t = doc.NewTextItem(8);
    t->text = "Total:";
    t->bandLine = 4;
    t->column = 3;
    t->length = 6;
    t->style = 1;
    t->textFlags = 0x21;
    // Number 2 is Times New Roman in the font table of SetUp. The second text uses 0 and the field
    // uses 1, so that a reader mixing up the font numbers cannot give the right result by chance.
    t->typeface = 2;
    t->left = 30;
    t->right = 129;
    t->bottom = 450;
    t->top = 420;
    TextItem* u = doc.NewTextItem(6);
    u->text = "Page";
    u->bandLine = 5;
    u->length = 4;
    u->typeface = 0;
    doc.m_textItems.m_reportContent = 1;
    city->typeface = 1;

    auto box = std::make_unique<BoxItem>();
    box->itemFlags = kItemBox;
    box->left = 10;
    box->right = 209;
    box->top = 210;
    box->bottom = 239;
    // The height agrees with the two rows above, both counted: 239 - 210 + 1 = 30. The width
    // counts the same way, 209 - 10 + 1 = 200.
    box->height = 30;
    box->bandLine = 2;
    box->alignment = 0x20;
    box->lineWidth = 3;
    box->lineStyle = 1;
    box->pattern = 2;
    box->lineColour = 4;
    box->fillColour = 5;
    box->shadeBackground = 6;
    box->borderFlags = 0x0F;
    doc.m_boxes.push_back(std::move(box));

    const std::string picturePath = dir + "/logo.bmp";
    // The file must exist before a report naming it is read, because pictures are loaded during
    // the read. Without it the reader would ask the user for another file, and the tests that
    // expect no message would fail.
    writePicture(picturePath);
    auto p = std::make_unique<PictureItem>();
    p->itemFlags = kItemPicture;
    p->left = 40;
    p->top = 20;
    p->bandLine = 0;
    p->xinch = 300;
    p->yinch = 100;
    p->frame[2] = 640;
    p->frame[3] = 480;
    p->fitMode = 1;
    p->path = picturePath;
    doc.m_pictures.push_back(std::move(p));

    auto chart = std::make_unique<ChartEntry>();
    chart->itemFlags = kItemChart;
    chart->left = 5;
    chart->top = 410;
    chart->right = 305;
    chart->bottom = 490;
    chart->bandLine = 4;
    // The chart's extents are plain differences of its edges, 305 - 5 = 300 and 490 - 410 = 80,
    // unlike the box, whose height counts both edge rows.
    chart->chartWidth = 300;
    chart->chartHeight = 80;
    // The chart's own settings and a series over the city field: the
    // record's body, which must come back whole.
    chart->chart = std::make_shared<CKesChart>(&doc.chartHost());
    chart->chart->SetTitles("Cities", "City", nullptr, nullptr, 6);
    chart->chart->SetChartType(kChartPie);
    chart->chart->SetPalette(7);
    chart->chart->SetFontSizes(4, 2, 1, 6);
    chart->chart->SetValueRange(1.5, 99.0, 1);
    // The series takes its fields from position 0, the CITY column. The last argument is the label
    // type, which the round trip test finds again as m_labelType 1, and the first one comes back
    // as m_valueField 0.
    ASSERT_TRUE(chart->chart->AddList(0, 0, 0, 0, -1, -1, -1, 1));
    doc.m_charts.push_back(std::move(chart));

    // The report's printer, which this machine has.
    doc.m_printerExists = [](const std::string& name) { return name == "Laser"; };
    // The check above must be in place first; it accepts the name Laser and no other. forgetLayout
    // clears the printer's names but leaves this check, so the name stored in the file is accepted
    // again when CheckPrinterName runs after the read.
    doc.SetCurrentPrinter("Laser");
    // These mail settings live in the report reader and writer itself and not in the document,
    // which is why forgetLayout has to reset m_kept separately.
    CKesRepIO::KeptSettings& k = doc.repIO()->m_kept;
    k.mail.autoSend = 1;
    k.mail.burst = 1;
    k.mail.recipientField = 0;
    k.mail.burstGroupField = 0;
    k.mail.address = "sales@example.com";
    k.mail.subject = "Cities";
    k.mail.message = "Attached";
    k.mail.burstLevel = 1;
    // The file name is kept per export type, so three types get three different names. Were one
    // record read into another type's place, the second file would show it.
    CKesExport& x = *doc.exportSettings();
    x.m_html.outputName = "index.html";
    x.m_html.backgroundKind = 0;
    x.FileOfType(kExportTypeText) = "out.txt";
    x.m_textFlags = 3;
    x.FileOfType(kExportTypeRtf) = "out.rtf";
    x.FileOfType(kExportTypeTextData) = "out.csv";
    x.m_textData.separator = ";";
    x.m_textData.band = 60;
  }

  // Puts the document back to an empty layout, so that whatever a test finds after a read came
  // from the file. A new setting in buildReport needs its reset here too: otherwise the value
  // would survive in memory, and the round trip tests would pass even if the reader dropped its
  // record.
  void forgetLayout() {
    // The whole array is ended and cleared, not just the lines in use. A shorter report read
    // afterwards must not run on into lines that an earlier one left behind.
    for (int i = 0; i < kMaxBandLines; ++i) {
      doc.bandLine(i).kind = kBandEnd;
      doc.ClearBandLine(i);
    }
    doc.RecountBandLines();
    // -1 stands for no field in a sort level. The test that passes over a bad sort index relies on
    // this: it expects eight times -1 after the read.
    doc.m_sortFields.fill(-1);
    doc.m_sortDirections.fill(1);
    for (GroupLevelEntry& g : doc.m_groups) g = GroupLevelEntry{};
    // The settings are assigned over in place and the object stays the same one. Tests that keep a
    // reference to m_pageRecord across their cases depend on that.
    doc.reportFiles().m_pageRecord = PageRecordSettings{};
    doc.m_page = PageSettings{};
    doc.ClearPageRange();
    doc.m_printFileName.clear();
    doc.m_printerDevice = doc.m_printerDriver = doc.m_printerPort = "";
    doc.m_nPitch = 10;
    c->m_criteria.clear();
    // These tests set this member to 1 before they free the text items; keep the two lines
    // together and in this order.
    doc.m_textItems.m_reportContent = 1;
    doc.FreeAllTextItems();
    doc.m_boxes.clear();
    doc.m_pictures.clear();
    doc.m_charts.clear();
    // The settings kept here and the export settings below are replaced by fresh values in the
    // same objects, so a pointer obtained earlier from exportSettings() still points at the
    // current ones.
    doc.repIO()->m_kept = CKesRepIO::KeptSettings{};
    *doc.exportSettings() = CKesExport(&doc);
  }
  // Band tops are the layout's, not the file's: kept as they were.
  void keepBandTops() {
    // Uses the same numbers as buildReport. The two must be changed together, or the second file
    // would be written against other line positions than the first and the comparison would fail
    // for no fault of the reader.
    for (int i = 0; i < 6; ++i) {
      doc.bandLine(i).pixelHeight = 100;
      doc.bandLine(i).bottom = 100 * i + 99;
    }
  }

  // The header of a written report of the given revision.
  std::string header(int revision, int minor) {
    // Takes the header record of a file the writer really made and changes the revision in byte 0
    // and the minor revision in byte 1. The rest of the header stays as the current writer made
    // it, so header(5, 0) is a present-day header that claims to be revision 5.0.
    std::string h = splitRecords(contentsOf(written())).front().data;
    h[0] = char(revision);
    h[1] = char(minor);
    return record(1, h);
  }
  std::string written() {
    const std::string path = dir + "/plain.ksq";
    // The file is written on the first call and reused after that, so its header describes the
    // document as it was at that moment. EXPECT is used because ASSERT cannot stand in a function
    // that returns a value.
    if (!pathExists(path)) EXPECT_EQ(doc.repIO()->WriteToStorage(path), 0);
    return path;
  }
  // Puts assembled bytes into a file and reads them through the same entry point as a real report.
  // The file name counts: older reports look up their font substitutions in a section named after
  // the file, here "case". The result is 0 for a report that was read and -1 for one that was
  // refused.
  int readStream(const std::string& body) {
    writeContents(dir + "/case.ksq", body);
    return doc.repIO()->ReadFromStorage(dir + "/case.ksq");
  }
};

void expectSameRecords(const std::vector<Record>& a, const std::vector<Record>& b) {
  // The types are compared first and with ASSERT: a difference in number or order ends the
  // function here, so the loop below cannot index past the end of b.
  ASSERT_EQ(typesOf(a), typesOf(b));
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].data, b[i].data) << "record " << a[i].type;
}

}  // namespace

// Writes the HTML options with good and bad values and reads them back. The writer stores what it
// is given, so the values in range after the read are the reader's doing.
TEST_F(ItemsRead, HtmlOptionsAreAppliedAndOutOfRangeValuesFallBack) {
  buildReport();
  // The first row shows the colour's byte order: 0x030201 has red in the low byte, giving 1, 2 and
  // 3. In the bad rows the kinds 7 and -1 become 1, a border of 2 becomes 0, and the widths 0 and
  // 101 become 1. A colour above 0xFFFFFF becomes white. The border in effect is the width that
  // was read when the border is on, else 0: a width of 100 without a border gives 0.
  struct Case {
    int32_t kind, border, width;
    uint32_t colour;
    int32_t kindRead, borderRead, widthRead, inEffect, red, green, blue;
  } cases[] = {
      {0, 1, 5, 0x030201, 0, 1, 5, 5, 1, 2, 3},
      {1, 0, 100, 0xFFFFFF, 1, 0, 100, 0, 255, 255, 255},
      {7, 2, 0, 0x01000000, 1, 0, 1, 0, 255, 255, 255},
      {-1, 1, 101, 0x0000FF, 1, 1, 1, 1, 255, 0, 0},
  };
  for (const Case& k : cases) {
    HtmlExportOptions& h = doc.exportSettings()->m_html;
    h.backgroundKind = k.kind;
    h.tableBorder = k.border;
    h.borderWidth = k.width;
    h.backgroundColour = k.colour;
    h.backgroundImage = "back.gif";
    h.imageFormat = "png";
    ASSERT_EQ(doc.repIO()->WriteToStorage(dir + "/h.ksq"), 0);
    // A copy, not a reference: forgetLayout assigns fresh options over the object, and the output
    // name must still be there to compare with.
    const HtmlExportOptions before = doc.exportSettings()->m_html;
    forgetLayout();
    keepBandTops();
    ASSERT_EQ(doc.repIO()->ReadFromStorage(dir + "/h.ksq"), 0);
    const HtmlExportOptions& r = doc.exportSettings()->m_html;
    EXPECT_EQ(r.backgroundKind, k.kindRead) << k.kind;
    EXPECT_EQ(r.tableBorder, k.borderRead);
    EXPECT_EQ(r.borderWidth, k.widthRead);
    EXPECT_EQ(r.borderInEffect, k.inEffect);
    EXPECT_EQ(r.backgroundRed, k.red);
    EXPECT_EQ(r.backgroundGreen, k.green);
    EXPECT_EQ(r.backgroundBlue, k.blue);
    EXPECT_EQ(r.backgroundImagePath, "back.gif");
    EXPECT_EQ(r.imageFormat, "png");
    EXPECT_EQ(r.outputName, before.outputName);
  }
}

// The broadest test here. It compares the bytes of two files, one written from memory and one
// written after reading the first back, so it needs no list of expected values. A member the
// reader loses, or puts elsewhere, shows as a record that differs.
TEST_F(ItemsRead, AReportFileReadBackWritesTheSameRecords) {
  buildReport();
  ASSERT_EQ(doc.repIO()->WriteToStorage(dir + "/a.ksq"), 0);
  const std::vector<Record> a = afterHeader(contentsOf(dir + "/a.ksq"));
  // The report uses these records: a change that stops reading one fails here.
  for (unsigned type : {10u, 37u, 130u, 131u, 132u, 133u, 17u, 31u, 68u, 134u, 40u, 69u, 48u, 93u, 135u, 63u,
                        136u, 126u, 127u, 128u, 146u, 75u, 76u, 145u, 150u, 89u, 119u, 121u})
    EXPECT_FALSE(ofType(a, type).empty()) << type;

  // Without this the second file could be written from what was still in memory, and the
  // comparison would prove nothing about the reader.
  forgetLayout();
  keepBandTops();
  ASSERT_EQ(doc.repIO()->ReadFromStorage(dir + "/a.ksq"), 0) << (messages.empty() ? "" : messages[0]);
  EXPECT_TRUE(messages.empty()) << messages[0];
  city = sourced.columns.at(0);  // the table's column, opened again by the read
  // The printer the report names is taken once it is read.
  EXPECT_EQ(doc.m_printerDevice, "");
  // The read just sets the printer's name aside, as the empty device above shows; this call makes
  // it the current printer. It has to come before the second write, or the printer's record would
  // not match.
  doc.CheckPrinterName();
  EXPECT_EQ(doc.m_printerDevice, "Laser");
  EXPECT_EQ(doc.m_page.copies, 3);
  EXPECT_EQ(doc.m_runSettings.startPage, 2);
  EXPECT_EQ(doc.m_runSettings.endPage, 9);
  keepBandTops();
  ASSERT_EQ(doc.repIO()->WriteToStorage(dir + "/b.ksq"), 0);
  expectSameRecords(a, afterHeader(contentsOf(dir + "/b.ksq")));
  // A value that both writes leave out would not show in the comparison of records. These checks
  // look at the objects themselves, above all at the chart, whose settings are packed into the
  // body of one record.
  ASSERT_TRUE(doc.textItems());
  EXPECT_EQ(doc.textItems()->text, "Total:");
  EXPECT_EQ(doc.textItems()->typeface, 2);
  EXPECT_EQ(city->typeface, 1);
  ASSERT_EQ(doc.m_charts.size(), 1u);
  const CKesChart* chart = doc.m_charts[0]->chart.get();
  ASSERT_TRUE(chart);
  EXPECT_EQ(chart->m_title, "Cities");
  EXPECT_EQ(chart->m_yTitleDirection, 6u);
  EXPECT_EQ(chart->m_chartType, kChartPie);
  EXPECT_EQ(chart->m_palette, 7);
  EXPECT_EQ(chart->m_textSizes[kSizeTitle], 150);
  EXPECT_EQ(chart->m_valueMaximum, 99.0);
  ASSERT_EQ(chart->SeriesCount(), 1);
  EXPECT_EQ(chart->m_pSeries->m_valueField, 0);
  EXPECT_EQ(chart->m_pSeries->m_labelType, 1);
}

// The record layout's order and columns come back from the file: Down
// order keeps its label columns for the run (which repeats the page by
// them), and Across keeps one.
TEST_F(ItemsRead, LabelColumnsAndTheirOrderSurviveSavingAndReopening) {
  buildReport();
  // Down with three columns keeps labelColumns at 3, one record column and acrossDown at 1. Across
  // with two columns stores the count less one, 2 - 1 = 1, and keeps a single label column. Down
  // with one column gives no order to keep, so it reads back like Across with one: 0, 1 and 0.
  struct Case {
    bool down;
    int columns;
    int recordColumnsLess1, labelColumns, acrossDown;
  } cases[] = {{true, 3, 0, 3, 1}, {false, 2, 1, 1, 0}, {true, 1, 0, 1, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << (k.down ? "down " : "across ") << k.columns);
    SetLabelStartPosition(doc, k.down, k.columns);
    ASSERT_EQ(doc.repIO()->WriteToStorage(dir + "/labels.ksq"), 0);
    forgetLayout();
    ASSERT_EQ(doc.repIO()->ReadFromStorage(dir + "/labels.ksq"), 0) << (messages.empty() ? "" : messages[0]);
    city = sourced.columns.at(0);
    const PageRecordSettings& pr = doc.reportFiles().m_pageRecord;
    EXPECT_EQ(pr.recordColumnsLess1, k.recordColumnsLess1);
    EXPECT_EQ(pr.labelColumns, k.labelColumns);
    EXPECT_EQ(pr.acrossDown, k.acrossDown);
    // The page has its own count of columns for the run, and the read must leave it equal to the
    // label columns.
    EXPECT_EQ(doc.m_page.downColumns, k.labelColumns);
  }
}

// A chart whose record cannot say its length in 16 bits fails the save
// rather than write a record no reader can find the end of.
TEST_F(ItemsRead, AChartBodyTooLongForItsRecordFailsTheSave) {
  buildReport();
  // The same report is saved first without the long title. That save must succeed, so the failure
  // that follows can be laid to the chart's length and not to something else in the report.
  ASSERT_EQ(doc.repIO()->WriteToStorage(dir + "/short.ksq"), 0);
  // 70000 characters are more than the 65535 that a 16-bit length can state, whatever else the
  // body holds.
  doc.m_charts[0]->chart->SetTitles(std::string(70000, 'T').c_str(), nullptr, nullptr, nullptr, 0);
  EXPECT_NE(doc.repIO()->WriteToStorage(dir + "/long.ksq"), 0);
}

// The same round trip as for a file, but through two entries of a report library. The library form
// writes other record types for some items, which the list of types below makes sure are present
// before the entries are compared.
TEST_F(ItemsRead, ALibraryEntryReadBackWritesTheSameLayoutRecords) {
  buildReport();
  // Text items of the library form carry their font and position in the
  // follow-up records of the field records' reader; the entry holds none.
  doc.m_textItems.m_reportContent = 1;
  doc.FreeAllTextItems();
  const std::string path = dir + "/r.kp6";
  ReportFiles& rf = doc.reportFiles();
  // The library is created and closed at once: the writing and the reading below open it by its
  // path themselves.
  rf.CloseLibrary(rf.CreateLibrary(path, kLibShareDenyWrite, nullptr, kLibraryReports, 512));
  auto entry = [&](const char* name) { return openEntry(rf, path, name); };
  // A library write reports success with 1, while a write to a file and the reads report it with
  // 0.
  ASSERT_EQ(doc.repIO()->WriteToLibrary(path, "A"), 1);
  forgetLayout();
  keepBandTops();
  // The entry is opened once and used twice: readChain takes its bytes for the comparison, and the
  // read further down starts from the same first block. The handle stays open until both are done.
  auto [h, first] = entry("A");
  const std::vector<Record> a = afterHeader(recordsOf(readChain(rf, first)));
  for (unsigned type : {11u, 12u, 18u, 34u, 35u, 70u, 77u, 78u, 90u}) EXPECT_FALSE(ofType(a, type).empty()) << type;
  // The field's record gives it its stored font number (the entry's first
  // font); the field kept here carries it as that record would.
  city->typeface = 0;
  ASSERT_EQ(doc.repIO()->ReadFromLibraryEntry(first), 0) << (messages.empty() ? "" : messages[0]);
  EXPECT_TRUE(messages.empty()) << messages[0];
  city = sourced.columns.at(0);
  // The pointer is dropped before the handle is closed, so that the report files hold no pointer
  // to a closed library. Entry B can then be written through the path again.
  rf.m_pReportLibrary = nullptr;
  rf.CloseLibrary(h);
  doc.CheckPrinterName();  // the printer read becomes the report's, as after any read
  keepBandTops();
  ASSERT_EQ(doc.repIO()->WriteToLibrary(path, "B"), 1);
  auto [h2, first2] = entry("B");
  expectSameRecords(a, afterHeader(recordsOf(readChain(rf, first2))));
  rf.m_pReportLibrary = nullptr;
  rf.CloseLibrary(h2);
}

// A table of small reports, each made of a current header with a chosen revision, a few records
// put together by hand, and the end record. Each row names one rule of the reader, the result of
// the read and a check to run afterwards.
TEST_F(ItemsRead, ReaderRulesOnAssembledRecords) {
  const std::string end = record(kRecordEnd, "");
  const std::string text126 = [] {
    // Two bytes and six four-byte numbers fill offsets 0 to 25, so the font number in the next
    // line stands at offset 26. The first of the six numbers, at offset 2, holds the item's flags.
    // Rows further down replace exactly these places, so a change to this layout must be carried
    // over to them.
    std::string part = std::string("\x1F\x00", 2) + i32(0) + i32(100) + i32(0) + i32(0) + i32(10) + i32(0);
    part += std::string("\x00\x00\x01\x02\x00", 5);  // font 0, colour, band line 1, length 2, style
    // The literal is split after the zero because A is a hexadecimal digit: written together, the
    // escape would swallow it and make one other byte. The length is given because the text
    // contains zero bytes.
    return part + std::string("\x00" "A\xB7\x00", 4);
  }();
  struct Case {
    const char* what;
    int revision, minor;
    std::string records;
    int result;
    std::function<void()> check;
  } cases[] = {
      {"band flags keep their high bits from 8.2", 8, 2, record(10, "\x3C\x3C") + record(37, "\x19\xF1"), 0,
       [&] { EXPECT_EQ(doc.bandLine(1).flags, 0xF1); }},
      {"band flags before 8.2 keep the low four bits", 8, 1, record(10, "\x3C\x3C") + record(37, "\x19\xF1"), 0,
       [&] {
         // The two stored bytes are 0x19 and 0xF1. Keeping the low four bits leaves 0x09 and 0x01,
         // while the row before, at 8.2, keeps 0xF1 whole.
         EXPECT_EQ(doc.bandLine(0).flags, 0x09);
         EXPECT_EQ(doc.bandLine(1).flags, 0x01);
       }},
      {"collate counts from 8.1", 8, 0, record(17, std::string("\x01\x08\x00\x00", 4)), 0,
       [&] { EXPECT_EQ(doc.m_page.collate, 0); }},
      {"collate read at 8.1", 8, 1, record(17, std::string("\x01\x08\x00\x00", 4)), 0,
       [&] { EXPECT_EQ(doc.m_page.collate, 1); }},
      {"a print-to-file text of an export output goes to its file", 8, 2,
       record(17, std::string("\x01\x00\x02\xFE", 4) + std::string("x.dbf\0", 6)), 0,
       [&] {
         // The record's text is taken as the file of an export, so the print destination must go
         // back to 0. The loop sets the export type to 0 before each read, so the 1 found here
         // comes from the record.
         EXPECT_EQ(doc.exportSettings()->FileOfType(kExportTypeXbase), "x.dbf");
         EXPECT_EQ(doc.m_page.printDestination, 0);
         EXPECT_EQ(doc.exportSettings()->m_exportType, 1);
       }},
      {"paper source 0 and above 15 become 1", 8, 2,
       record(134, std::string("\x00\x01", 2) + i32(16) + std::string("\x00\x00", 2)), 0,
       [&] { EXPECT_EQ(doc.m_page.paperSource, 1); }},
      {"a short record 48 and a short record 69", 8, 2, record(48, "\x01\x02") + record(69, std::string(8, '\0')), 0,
       [&] {
         // Records 48 and 69 may end early without counting as damage. The members beyond their
         // end have these values: no copies field, one copy, no summary and a pitch of 10.
         EXPECT_EQ(doc.m_page.fieldIndex, -1);
         EXPECT_EQ(doc.reportFiles().m_pageRecord.recordCopies, 1);
         EXPECT_EQ(doc.reportFiles().m_pageRecord.summary, 0);
         EXPECT_EQ(doc.m_nPitch, 10);
       }},
      {"stored copies and record sizes beyond the Record Layout's", 8, 2,
       record(48, std::string("\x02\x90\xFF\xFF\xFF\x00\x78\x00\x01", 9)) +
           record(134, std::string("\x01\x00", 2) + i32(1) + std::string("\xFF\xFF", 2)),
       0,
       [&] {
         // The record height is stored as FF FF, which is 65535, and is held to 9999. The column
         // value 2 is within its range and passes unchanged, which shows that the limits work on
         // single members and do not refuse the record.
         const PageRecordSettings& pr = doc.reportFiles().m_pageRecord;
         EXPECT_EQ(pr.recordCopies, 999);
         EXPECT_EQ(pr.recordWidth, 9999);
         EXPECT_EQ(pr.recordHeight, 9999);
         EXPECT_EQ(pr.recordColumnsLess1, 2);
       }},
      {"a 'User-defined' label stock is no name", 8, 2,
       record(93, std::string(5, '\0') + "\x0C" + std::string(1, '\0') + "User-defined"), 0,
       [&] { EXPECT_EQ(doc.reportFiles().m_pageRecord.labelStockName, ""); }},
      {"a sort index beyond eight is passed over", 8, 2, record(133, "\x09" + i32(0) + "\x01"), 0,
       [&] { EXPECT_EQ(doc.m_sortFields, (std::array<int32_t, 8>{-1, -1, -1, -1, -1, -1, -1, -1})); }},
      {"without the hard space of record 97 a 183 becomes the composite's", 8, 2,
       record(10, "\x3C\x3C") + record(126, text126), 0,
       [&] {
         // Byte 0xB7 is 183 and becomes 0xA0, which is 160: the value the loop gives to the
         // composite's m_hardSpace before each read.
         ASSERT_TRUE(doc.textItems());
         EXPECT_EQ(doc.textItems()->text, "A\xA0");
       }},
      {"300 font names keep 255; a later number gets the first font", 8, 2,
       [] {
         // The names are numbered from 0 in the order of their records. Number 254 is the last of
         // the 255 that are kept, and it is the one called Courier New, so it can be recognised in
         // the font table, where that face is number 1.
         std::string s;
         for (int i = 0; i < 300; ++i) s += record(76, i == 254 ? "Courier New" : "Face" + std::to_string(i));
         return s;
       }() + record(10, "\x3C\x3C") +
           [&] {
             std::string t = text126;
             // Offset 26 is the font number of a text record. The first text asks for 254, the
             // last kept name, and the second for 255, the first one dropped, which falls back to
             // the first font.
             t[26] = char(254);
             std::string u = text126;
             u[26] = char(255);
             return record(126, t) + record(126, u);
           }(),
       0,
       [&] {
         ASSERT_TRUE(doc.textItems() && doc.textItems()->nextInList);
         EXPECT_EQ(doc.textItems()->typeface, 1);
         EXPECT_EQ(doc.textItems()->nextInList->typeface, 0);
       }},
      {"report type with 0x10 passes", 8, 2, record(97, std::string("\x10\x00\x01\x00", 4) + i32(183)), 0, [] {}},
      {"report type 0x11 is refused", 8, 2, record(97, std::string("\x11\x00\x01\x00", 4) + i32(183)), -1,
       [&] { EXPECT_NE(messages[0].find(resourceString(4210)), std::string::npos); }},
      {"report type with a second word other than 1 is refused", 8, 2,
       record(97, std::string("\x00\x00\x02\x00", 4)), -1,
       [&] { EXPECT_NE(messages[0].find(resourceString(4210)), std::string::npos); }},
      {"a chart of a later version has its own message", 8, 2, record(146, i32(7) + std::string(30, '\0')), -1,
       [&] { EXPECT_NE(messages[0].find("later version"), std::string::npos); }},
      {"positions at the ends of the range wrap, never overflow", 8, 2,
       record(127, i32(0x100) + i32(-1) + i32(INT32_MIN) + "\x20" + i32(INT32_MIN) + i32(INT32_MIN) +
                       std::string(7, '\0')),
       0, [&] { EXPECT_EQ(doc.m_boxes.size(), 1u); }},
      // Flags naming another kind than the record's.
      {"a text item flagged as a field", 8, 2,
       record(10, "\x3C\x3C") + record(126, text126.substr(0, 2) + i32(kItemField) + text126.substr(6)), -1,
       [&] { EXPECT_NE(messages[0].find(resourceString(726)), std::string::npos); }},
      {"a box flagged as a field", 8, 2,
       record(127, i32(kItemField) + i32(10) + i32(0) + "\x20" + i32(30) + i32(200) + std::string(7, '\0')), -1,
       [&] { EXPECT_NE(messages[0].find(resourceString(726)), std::string::npos); }},
      {"a box of no kind", 8, 2,
       record(127, i32(0) + i32(10) + i32(0) + "\x20" + i32(30) + i32(200) + std::string(7, '\0')), -1,
       [&] { EXPECT_NE(messages[0].find(resourceString(726)), std::string::npos); }},
      {"a chart flagged as a text item", 8, 2, record(146, i32(6) + i32(0) + std::string(34, '\0')), -1,
       [&] { EXPECT_NE(messages[0].find(resourceString(726)), std::string::npos); }},
      {"a box cut short", 8, 2, record(127, i32(0x100) + i32(1)), -1,
       [&] { EXPECT_NE(messages[0].find(resourceString(726)), std::string::npos); }},
      {"a mail record with a text missing its end", 8, 2, record(150, std::string(12, '\0') + "abc"), -1,
       [&] { EXPECT_NE(messages[0].find(resourceString(726)), std::string::npos); }},
      {"record 81 gives the text file an OEM character set", 8, 2, record(81, std::string(1, '\0')), 0,
       [&] { EXPECT_EQ(c->textFileCharset(), 0); }},
      {"record 81 gives the text file the ANSI character set", 8, 2, record(81, "\x01"), 0,
       [&] { EXPECT_EQ(c->textFileCharset(), 1); }},
      {"a record 81 without its byte", 8, 2, record(81, ""), -1,
       [&] { EXPECT_NE(messages[0].find(resourceString(726)), std::string::npos); }},
      {"more export commands than a report holds say the limit", 8, 2,
       [] {
         // Each record holds two zero bytes, a name and a program, both ended by a zero. The
         // thirty-first is one more than the limit, and its name must appear in the message so
         // that the user can tell which command was too many.
         std::string s;
         for (int i = 1; i <= 31; ++i)
           s += record(103, std::string(2, '\0') + "Command " + std::to_string(i) + '\0' + "tool.exe" + '\0');
         return s;
       }(),
       -1,
       [&] {
         ASSERT_EQ(messages.size(), 1u);
         EXPECT_EQ(messages[0], "The report holds more than 30 export commands: 'Command 31' cannot be read");
       }},
  };
  const std::string written = dir + "/plain.ksq";
  // Written before the loop because header() takes its first record from this file. Doing it here
  // fixes the header to the fixture's plain document and not to whatever a case has left in it.
  ASSERT_EQ(doc.repIO()->WriteToStorage(written), 0);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    forgetLayout();
    host->clearMessages();
    // Set again for each case, so that a hard space taken from the record 97 of another row cannot
    // decide how a text's byte 183 is read.
    c->m_hardSpace = 160;
    if (CKesExport* e = doc.exportSettings()) e->m_exportType = 0;
    EXPECT_EQ(readStream(header(k.revision, k.minor) + k.records + end), k.result);
    if (k.result == 0) EXPECT_TRUE(messages.empty()) << messages[0];
    k.check();
  }
}

// A damaged report's positions and sizes of every item kind are held to
// the layout's reach as they are read, and point sizes to what the font
// dialogs take: the sums and differences made of them stay in 32 bits.
TEST_F(ItemsRead, StoredPositionsAndSizesAreHeldToTheLayout) {
  // The largest and the smallest 32-bit numbers stand in the positions and sizes below. A plain
  // sum such as left + width would overflow with them, so the reader has to limit the values
  // before it calculates.
  const int32_t most = INT32_MAX, least = INT32_MIN;
  const std::string picture = dir + "/held.bmp";
  writePicture(picture);
  std::string text = std::string("\x1F\x00", 2) + i32(0) + i32(most) + i32(0) + i32(most) + i32(most) + i32(least);
  text += std::string("\x00\x00\x01\x02\x00", 5) + std::string("\x00" "AB\x00", 4);
  const std::string box = i32(kItemBox) + i32(most) + i32(least) + "\x20" + i32(most) + i32(most) +
                          std::string("\x0F\x01\x00\x00\x00\x00\x01", 7);
  const std::string pictures = i32(least) + i32(most) + "\x10" + i32(most) + i32(most) + i32(least) + i32(least) +
                               i32(most) + i32(most) + std::string("\x02\x00\x01\x01", 4) + picture + '\0';
  // A real chart writes the body of its record, so the body is sound and the record is not refused
  // for it. What the test is after are the extreme numbers put in front of that body.
  CKesChart chart(nullptr);
  ByteWriter body;
  chart.Serialize(body);
  // The leading 6 is the version of a chart record; the rules test above shows that a 7 is turned
  // away as a later one. The flags follow, and they must name a chart, or the read would end as
  // damaged.
  const std::string charts = i32(6) + i32(kItemChart) + i32(0) + i32(most) + "\x10" + i32(most) + i32(most) +
                             i32(least) + i32(most) + i32(most) + i32(least) + "\x01" +
                             std::string(body.buffer().begin(), body.buffer().end());
  ASSERT_EQ(readStream(header(8, 2) + record(10, "\x3C\x3C") + record(126, text) + record(127, box) +
                       record(128, pictures) + record(146, charts) + record(kRecordEnd, "")),
            0)
      << messages[0];
  // The limit is twice the layout's edge in each direction. It is worked out in 64 bits so that
  // the test's own arithmetic cannot overflow.
  const int64_t reachX = 2 * int64_t(doc.LayoutEdgeX()), reachY = 2 * int64_t(doc.LayoutEdgeY());
  auto held = [&](const LayoutItem& item, const char* what) {
    SCOPED_TRACE(what);
    // The loop variable is 64 bits wide on purpose: the absolute value of INT32_MIN does not fit
    // into 32 bits.
    for (int64_t x : {item.left, item.right}) EXPECT_LE(std::abs(x), reachX);
    for (int64_t y : {item.top, item.bottom, item.height}) EXPECT_LE(std::abs(y), reachY);
    // Point sizes are kept in tenths of a point, hence the factor of ten.
    EXPECT_LE(item.pointSize, kMaxPointSize * 10);
  };
  ASSERT_TRUE(doc.textItems());
  held(*doc.textItems(), "text");
  ASSERT_EQ(doc.m_boxes.size(), 1u);
  held(*doc.m_boxes[0], "box");
  ASSERT_EQ(doc.m_pictures.size(), 1u);
  held(*doc.m_pictures[0], "picture");
  for (int32_t v : doc.m_pictures[0]->frame) EXPECT_LE(std::abs(int64_t(v)), 65535);
  ASSERT_EQ(doc.m_charts.size(), 1u);
  held(*doc.m_charts[0], "chart");
}

// The password is asked for once, and a wrong one ends the read with no second try. The order of
// the records makes it possible to ask before the data source is reached.
TEST_F(ItemsRead, APasswordIsAskedBeforeAnyTable) {
  doc.m_strDesignerPassword = "Design";
  doc.m_strRuntimePassword = "Run";
  ASSERT_EQ(doc.repIO()->WriteToStorage(dir + "/p.ksq"), 0);
  const std::vector<Record> records = splitRecords(contentsOf(dir + "/p.ksq"));
  // The mask takes off the two high bits of the stored type before it is compared. A type that is
  // not in the file gives records.size(), which is larger than any index, so the check below fails
  // when the passwords were not written.
  auto at = [&](unsigned type) {
    for (size_t i = 0; i < records.size(); ++i)
      if ((records[i].type & 0x3FFF) == type) return i;
    return records.size();
  };
  EXPECT_LT(at(154), at(91));  // the writer puts the passwords before the data source

  // Cancel counts as a refusal even when the right password has been typed. It gives the same
  // result and the same message as a wrong one.
  struct Case {
    const char* typed;
    int button;
    int result;
  } cases[] = {{"Design", kIdOk, 0}, {"Wrong", kIdOk, -1}, {"Design", kIdCancel, -1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.typed) + (k.button == kIdOk ? " OK" : " Cancel"));
    // The document's own passwords are cleared first, so the comparison can use just those that
    // come out of the file.
    doc.m_strDesignerPassword.clear();
    doc.m_strRuntimePassword.clear();
    host->clearMessages();
    int asked = 0;
    host->onDialog("#10086", [&](Dialog& d) {
      // The count must be exactly 1 afterwards: 0 would mean that the report opened without
      // asking, and 2 that a wrong password got another try.
      ++asked;
      d.userType(SecurityDialog::kIdDesignerEdit, k.typed);
      d.userClick(k.button);
    });
    EXPECT_EQ(doc.repIO()->ReadFromStorage(dir + "/p.ksq"), k.result);
    EXPECT_EQ(asked, 1);
    if (k.result == 0) {
      // The designer's password was typed, not this one. That it is back shows that both were
      // restored from the file once the dialog had been passed.
      EXPECT_EQ(doc.m_strRuntimePassword, "Run");
      EXPECT_TRUE(messages.empty()) << messages[0];
    } else {
      EXPECT_NE(messages[0].find("Incorrect password. Report not opened"), std::string::npos);
    }
  }
}

// Reads the records that older reports use where current ones have others. The assembled rows show
// how each old value is converted, and the second half shows that the same kinds of records, cut
// short, end the read.
TEST_F(ItemsRead, RecordsOfOlderRevisions) {
  const std::string end = record(kRecordEnd, "");
  // Two bytes, low byte first: 9999, which is 0x270F, gives 0F 27.
  auto u16 = [](int v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; };
  const std::string bands = record(10, "\x3C\x3C");
  const std::string picturePath = dir + "/old.bmp";
  writePicture(picturePath);
  // Band line 1, column 20, three bytes, flags, display setting, width 100,
  // two bytes, height 50, the path.
  auto picture = [&](uint8_t flags) {
    return record(96, std::string("\x01\x14\x00\x00\x00", 5) + char(flags) + '\0' + u16(100) + u16(0) + u16(50) +
                          picturePath);
  };
  // Record 69: top 12, bottom 0, left 0, right 20, grid 10.
  const std::string margins = u16(12) + u16(0) + u16(0) + u16(20) + u16(10);
  // Units: paper length in hundredths of an inch, top margin in lines,
  // bottom in hundredths, right margin in characters.
  const std::string units("\x00\x01\x00\x00\x01\x01", 6);
  // A reference taken once is enough for the whole table, because forgetLayout assigns over these
  // settings and does not replace the object.
  PageRecordSettings& pr = doc.reportFiles().m_pageRecord;
  struct Case {
    const char* what;
    int revision;
    std::string records;
    int result;
    std::function<void()> check;
  } cases[] = {
      {"a narrow page range of 9999 runs to the end", 5, record(13, u16(3) + u16(9999)), 0,
       [&] {
         EXPECT_EQ(doc.m_runSettings.startPage, 3);
         // In the 16-bit range 9999 means up to the last page, and is turned into the largest page
         // number of the wide form. The row after this one shows that 9998 is still a page number
         // like any other.
         EXPECT_EQ(doc.m_runSettings.endPage, 999999999);
       }},
      {"a narrow page range keeps other values", 5, record(13, u16(3) + u16(9998)), 0,
       [&] { EXPECT_EQ(doc.m_runSettings.endPage, 9998); }},
      {"a wide page range of record 102", 6, record(102, i32(2) + i32(70000)), 0,
       [&] {
         EXPECT_EQ(doc.m_runSettings.startPage, 2);
         EXPECT_EQ(doc.m_runSettings.endPage, 70000);
       }},
      {"separators of record 20", 5, record(20, ",.\x01\x00\x00\x00-"), 0,
       [&] {
         EXPECT_EQ(doc.m_settings.locale.decimal, ',');
         EXPECT_EQ(doc.m_settings.locale.thousand, '.');
       }},
      {"record 32 gives pitch and orientation, not the semicolon member", 5, record(32, "\x0D"), 0,
       [&] {
         // 0x0D is made of 0x08, 0x04 and 0x01. The pitch code comes out as 1 and the page as
         // landscape. The 0x08 is a mark for text items, tested on its own further down, and must
         // not be mistaken for the semicolon setting.
         EXPECT_EQ(pr.pitchCode, 1);
         EXPECT_EQ(doc.m_page.landscape, 1);
         EXPECT_EQ(pr.semicolon, 1);
       }},
      {"a short record 39 holds the measure and the page length", 5, record(39, "\x02\x05"), 0,
       [&] {
         EXPECT_EQ(doc.m_page.measureMode, 2);
         EXPECT_EQ(doc.m_page.paperCode, 5);
       }},
      {"record 39 after record 69 converts each member from its unit", 5, record(69, margins) + record(39, units),
       0,
       [&] {
         // 2794 is eleven inches in tenths of a millimetre, 11 * 254. After the older record 41,
         // in the next row but two lines of text, the same units give ten times as much, 27940.
         EXPECT_EQ(doc.m_page.paperLength, 2794);
         EXPECT_EQ(doc.m_page.topMargin, 200);     // 12 lines at six to the inch
         EXPECT_EQ(doc.m_page.rightMargin, 200);   // 20 characters at ten to the inch
         EXPECT_EQ(doc.m_page.paperCode, 0);
       }},
      {"record 39 after the older record 41 still scales the page length", 5,
       record(41, margins) + record(39, units), 0, [&] { EXPECT_EQ(doc.m_page.paperLength, 27940); }},
      {"record 39 with a paper unit takes that paper's length", 5,
       record(69, margins) + record(39, std::string("\x03\x00\x00\x00\x00\x00", 6)), 0,
       [&] {
         EXPECT_EQ(doc.m_page.paperLength, 1100);
         EXPECT_EQ(doc.m_page.paperCode, 3);
       }},
      {"a measured height of record 67 is in tenths", 5, bands + record(67, "\x01\x02" + u16(24)), 0,
       [&] {
         EXPECT_EQ(doc.bandLine(1).heightMode, 2);
         // In mode 2 the stored 24 becomes 24 * 10 = 240. The next row stores the same 24 in mode
         // 1, where it stays 24.
         EXPECT_EQ(doc.bandLine(1).height, 240);
       }},
      {"a height in points of record 67 is kept", 5, bands + record(67, "\x01\x01" + u16(24)), 0,
       [&] { EXPECT_EQ(doc.bandLine(1).height, 24); }},
      {"a text item of record 19 has text flags 16", 5, bands + record(19, std::string("\x01\x03\x02\x00", 4) + "Hi"),
       0,
       [&] {
         ASSERT_TRUE(doc.textItems());
         EXPECT_EQ(doc.textItems()->text, "Hi");
         EXPECT_EQ(doc.textItems()->textFlags, 16);
         EXPECT_EQ(doc.textItems()->bandLine, 1);
         // Bit 2 of the item's flags is clear when no record 32 is present. The next row adds that
         // record and finds the bit set.
         EXPECT_FALSE(doc.textItems()->itemFlags & 2);
       }},
      {"record 32's bit 0x08 marks the text items", 5,
       bands + record(19, std::string("\x01\x03\x02\x00", 4) + "Hi") + record(32, "\x08"), 0,
       [&] {
         ASSERT_TRUE(doc.textItems());
         // Record 32 stands after the text in this report, so its bit has to reach items that have
         // already been read and not just those still to come.
         EXPECT_TRUE(doc.textItems()->itemFlags & 2);
       }},
      {"a picture of record 96", 5, bands + picture(0x10), 0,
       [&] {
         ASSERT_EQ(doc.m_pictures.size(), 1u);
         const PictureItem& p = *doc.m_pictures[0];
         EXPECT_EQ(p.path, picturePath);
         // Two inches of the layout (its column 20 at pitch 10).
         EXPECT_EQ(p.left, doc.ColumnsToPixels(20));
         EXPECT_EQ(p.xinch, 100);
         EXPECT_EQ(p.yinch, 50);
         EXPECT_EQ(p.alignment, 16);
       }},
      {"a picture sized in hundredths of an inch in a metric report", 5,
       bands + record(135, "\x02" + i32(1)) + picture(0x12), 0,
       [&] {
         ASSERT_EQ(doc.m_pictures.size(), 1u);
         // The flags 0x12 differ from the 0x10 of the row before by bit 0x02, which marks a size
         // in hundredths of an inch. In a metric report it becomes tenths of a millimetre: 100 *
         // 2.54 = 254 and 50 * 2.54 = 127.
         EXPECT_EQ(doc.m_pictures[0]->xinch, 254);
         EXPECT_EQ(doc.m_pictures[0]->yinch, 127);
       }},
      {"record 141 sets the export type and its file", 6, record(141, std::string("\x02out.wk1\0", 9)), 0,
       [&] {
         EXPECT_EQ(doc.exportSettings()->m_exportType, 2);
         EXPECT_EQ(doc.exportSettings()->FileOfType(2), "out.wk1");
       }},
      {"export bands and a delimiter kind no sheet stores fall back", 6,
       record(101, std::string("\x65\x09w.xls\0", 8)) + record(121, std::string("\x65\x00\x09\x03;\0out.csv\0", 14)) +
           record(100, std::string("\x65\x46x.dbf\0", 8)),
       0,
       [&] {
         // The second byte of these records is the band. 9 in the worksheet's record and 0 in the
         // text data's both fall back to 60, while 0x46 in the last record is 70 and is kept. The
         // delimiter kind 9 becomes 1, and the options 3 pass as stored.
         const CKesExport& e = *doc.exportSettings();
         EXPECT_EQ(e.m_worksheetBand, 60);
         EXPECT_EQ(e.FileOfType(kExportTypeWorksheet), "w.xls");
         EXPECT_EQ(e.m_textData.band, 60);
         EXPECT_EQ(e.m_textData.kind, 1);
         EXPECT_EQ(e.m_textData.options, 3);
         EXPECT_EQ(e.m_textData.separator, ";");
         EXPECT_EQ(e.FileOfType(kExportTypeTextData), "out.csv");
         EXPECT_EQ(e.m_dbfBand, 70);
         EXPECT_EQ(e.FileOfType(kExportTypeResultSet), "x.dbf");
       }},
      {"records 36 and 92 are passed over", 5, record(36, "\x01") + record(92, "abc"), 0, [] {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    forgetLayout();
    host->clearMessages();
    if (CKesExport* e = doc.exportSettings()) e->m_exportType = 0;
    // The records read alike in every revision; at 7.1 the fix-ups of
    // older reports (paper, fonts, positions) leave the values alone.
    EXPECT_EQ(readStream(header(7, 1) + k.records + end), k.result);
    if (k.result == 0) EXPECT_TRUE(messages.empty()) << messages[0];
    k.check();
  }

  // Records cut short end the read as a damaged report.
  const std::string cutShort[] = {record(13, u16(3)), record(102, i32(1)), record(20, ","), record(32, ""),
                                  record(39, "\x02"), record(67, "\x01\x02\x05"), record(19, "\x01\x03\x05\x00Hi"),
                                  record(96, std::string("\x01\x14\x00\x00\x00\x10\x00", 7) + u16(100)),
                                  record(141, "")};
  // Each of these records lacks at least one byte of what its reader needs: record 13 has one of
  // its two page numbers, record 102 has four bytes of eight. A record that may end early, such as
  // 38 or 48, does not belong in this list.
  for (const std::string& r : cutShort) {
    SCOPED_TRACE(int(uint8_t(r[0])));
    forgetLayout();
    host->clearMessages();
    EXPECT_EQ(readStream(header(5, 0) + bands + r + end), -1);
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages[0].find(resourceString(726)), std::string::npos);
  }
}

TEST_F(ItemsRead, APictureTheUserDoesNotLocateIsLeftOut) {
  auto p = std::make_unique<PictureItem>();
  p->itemFlags = kItemPicture;
  p->path = dir + "/gone.bmp";
  p->xinch = 10;
  doc.m_pictures.push_back(std::move(p));
  // The picture has to exist while the report is saved and be gone when it is read. Between the
  // two steps the file is removed and the document's own pictures are cleared.
  writePicture(dir + "/gone.bmp");
  ASSERT_EQ(doc.repIO()->WriteToStorage(dir + "/pic.ksq"), 0);
  std::remove((dir + "/gone.bmp").c_str());
  doc.m_pictures.clear();
  host->answer(2);  // Cancel to "cannot open picture"
  // The read still succeeds: refusing to locate a picture costs the report that picture and
  // nothing else.
  EXPECT_EQ(doc.repIO()->ReadFromStorage(dir + "/pic.ksq"), 0);
  EXPECT_TRUE(doc.m_pictures.empty());
}

// A report's pictures load as it is read: the stored frame shows, a file
// the user locates shows whole, and a name that holds no picture (bytes
// of none, a FIFO, a folder, a device, a file larger than any picture) is
// left out as a missing one is: the read goes on after a message that
// names the file and the reason.
TEST_F(ItemsRead, PicturesAreLoadedAsTheyAreRead) {
  const std::string kept = dir + "/kept.bmp", chosen = dir + "/chosen.bmp";
  auto picture = std::make_unique<PictureItem>();
  picture->itemFlags = kItemPicture;
  picture->path = kept;
  picture->xinch = 40;
  // A frame of one by one pixel is smaller than the file's 4 x 2. Finding 1 again after the read
  // proves that the stored frame was used, whereas a picture the user picks is shown to its full
  // width.
  picture->frame[2] = 1;
  picture->frame[3] = 1;
  doc.m_pictures.push_back(std::move(picture));
  writePicture(kept);
  ASSERT_EQ(doc.repIO()->WriteToStorage(dir + "/pictures.ksq"), 0);
  writePicture(chosen, 6, 3);
  // What stands under the picture's name: removed before each case.
  auto replaceKept = [&](const std::function<void()>& make) {
    // remove_all is needed because a case may have left a folder here. For the link to the device
    // it removes the link itself and does not follow it.
    std::filesystem::remove_all(kept);
    make();
  };
  // The result is 0 in these rows, because a picture that cannot be loaded does not stop the
  // report. The rows with a message also cover names that must be turned away before reading:
  // opening a FIFO without a writer would wait without end, and /dev/zero would go on giving
  // bytes.
  struct Case {
    const char* what;
    std::function<void()> arrange;
    int result;
    int width, height;        // of the loaded picture
    int32_t frameRight;       // the part shown
    std::string message;      // the reason with the file's name
  } cases[] = {
      {"a picture file is loaded with its stored frame", [&] { replaceKept([&] { writePicture(kept); }); }, 0, 4, 2, 1,
       ""},
      {"a picture the user locates shows whole",
       [&] {
         // Nothing is put in the picture's place, so the reader has to ask. The two answers are
         // queued in the order they are used: first OK to the message, then the file to take.
         replaceKept([] {});
         host->answer(kIdOk);
         host->answerFile(chosen);
       },
       0, 6, 3, 6, ""},
      {"a file that holds no picture", [&] { replaceKept([&] { writeFile(kept, "BM"); }); }, 0, 0, 0, 0,
       "Invalid picture file format: " + kept},
      // A name that is no file is refused without being read, and says so.
      {"a FIFO", [&] { replaceKept([&] { ASSERT_EQ(mkfifo(kept.c_str(), 0600), 0); }); }, 0, 0, 0, 0,
       "Cannot open file: " + kept + " (it is not a file)"},
      {"a folder", [&] { replaceKept([&] { ASSERT_EQ(mkdir(kept.c_str(), 0700), 0); }); }, 0, 0, 0, 0,
       "Cannot open file: " + kept + " (it is not a file)"},
      {"a device", [&] { replaceKept([&] { ASSERT_EQ(symlink("/dev/zero", kept.c_str()), 0); }); }, 0, 0, 0, 0,
       "Cannot open file: " + kept + " (it is not a file)"},
      {"a file larger than any picture",
       [&] {
         replaceKept([&] {
           // A real picture is written first and then stretched, so its beginning is valid and its
           // size is the one thing wrong with it. Qt gives its limit in megabytes, hence the shift
           // by 20, and the 1 added goes one byte beyond it.
           writePicture(kept);
           ASSERT_EQ(truncate(kept.c_str(), (off_t(QImageReader::allocationLimit()) << 20) + 1), 0);
         });
       },
       0, 0, 0, 0, "Invalid picture file format: " + kept + " (larger than any picture)"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    doc.m_pictures.clear();
    host->clearMessages();
    k.arrange();
    ASSERT_EQ(doc.repIO()->ReadFromStorage(dir + "/pictures.ksq"), k.result);
    // Rows with a message end here, since the picture must have been left out. What follows
    // applies to the rows in which one was loaded.
    if (!k.message.empty()) {
      ASSERT_FALSE(messages.empty());
      EXPECT_EQ(messages[0], k.message);
      EXPECT_TRUE(doc.m_pictures.empty());
      continue;
    }
    ASSERT_EQ(doc.m_pictures.size(), 1u);
    const PictureItem& p = *doc.m_pictures[0];
    int width = 0, height = 0;
    ASSERT_TRUE(doc.pictures().GetPictureInfo(p.picture, &width, &height, nullptr));
    EXPECT_EQ(width, k.width);
    EXPECT_EQ(height, k.height);
    EXPECT_EQ(p.frame[2], k.frameRight);
  }
}

namespace {

// The reader's end of a read for the fix-ups called on their own: messages
// go to the document.
struct QuietReaderHost : ReportReaderHost {
  // A reference, not owned. The document belongs to the fixture's base class, which is built
  // before the members of FixUps and destroyed after them.
  CKesDoc& doc;
  explicit QuietReaderHost(CKesDoc& d) : doc(d) {}
  void BeginRead() override {}
  void ResetReaderState(bool) override {}
  void ClearDataModel() override {}
  void InstallFieldDeletedCallback() override {}
  void RestoreFieldDeletedCallback() override {}
  int HandleRecord(RecordHandler, uint32_t, const uint8_t*, uint32_t, ReadContext&) override { return 0; }
  int FinishRecords(ReadContext&) override { return 0; }
  void EndReadState() override {}
  void DiscardReport() override {}
  // Warnings and errors go to the document's messages, where the tests look for them. The other
  // functions do nothing or report success, because no record passes through this host.
  void ShowWarning(const std::string& t) override { doc.messages().ShowWarning(t); }
  void ShowError(const std::string& t) override { doc.messages().ShowError(t); }
  void SetWaitCursor(bool) override {}
  // Fixed at false. A test that needs the Xbase edition for the fix-ups switches it with
  // setEdition instead.
  bool IsXbase() override { return false; }
};

// Fixture for what happens after the records have been read. A test sets up the document as the
// reader would have left it, with stored field ids and older values, chooses a revision and calls
// FixUpAfterLoad or one of the document's conversions directly. No file is involved.
struct FixUps : DataflowFixture {
  QuietReaderHost readerHost{doc};
  // Declared after readerHost because it keeps hold of it: members are built in the order of their
  // declaration, so the host exists first.
  ReportReader reader{readerHost, doc.reportFiles()};
  void SetUp() override {
    DataflowFixture::SetUp();
    // The fix-ups take the revision from the reader that m_reader points to. 8.2 is the starting
    // point, and tests of older reports lower it. TearDown clears the pointer before the reader
    // goes away.
    doc.repIO()->m_reader = &reader;
    reader.m_nRevision = 8;
    reader.m_nMinorRevision = 2;
  }
  void TearDown() override {
    doc.repIO()->m_reader = nullptr;
    DataflowFixture::TearDown();
  }
  // Makes a field as it stands right after reading, with its number from the file still in
  // storedId. Other members may name it by that number until the fix-ups turn such numbers into
  // positions.
  FieldRecord* read(const char* name, int32_t storedId, uint32_t kind = 0) {
    FieldRecord* f = field(name, kind);
    f->storedId = storedId;
    return f;
  }
};

}  // namespace

TEST_F(FixUps, StoredIdsBecomePositionsAndListsEndAtAMissingField) {
  read("A", 3);
  read("B", 9);
  // A has the stored id 3 and position 0, B has 9 and position 1. Id 7 belongs to no field, so the
  // list is cut there: the result is 0 followed by -1, and the 9 is dropped although its field
  // exists.
  doc.m_sortFields = {3, 7, 9, -1, -1, -1, -1, -1};
  doc.m_groups[0].field = 9;
  doc.m_groups[1].field = 3;
  doc.bandLine(0).kind = 60;
  doc.bandLine(0).conditionField = 9;
  doc.bandLine(1).kind = kBandEnd;
  doc.m_page.fieldIndex = 3;  // not numeric: no copies field
  doc.repIO()->m_kept.mail.recipientField = 9;
  // No field has the id 4. A single reference of this kind becomes -1 and leaves the others alone.
  doc.repIO()->m_kept.mail.subjectField = 4;
  ASSERT_EQ(doc.repIO()->FixUpAfterLoad(0, 0), 0);
  EXPECT_EQ(doc.m_sortFields, (std::array<int32_t, 8>{0, -1, -1, -1, -1, -1, -1, -1}));
  EXPECT_EQ(doc.m_groups[0].field, 1);
  EXPECT_EQ(doc.m_groups[1].field, 0);
  EXPECT_EQ(doc.bandLine(0).conditionField, 1);
  EXPECT_EQ(doc.m_page.fieldIndex, -1);
  EXPECT_EQ(doc.repIO()->m_kept.mail.recipientField, 1);
  EXPECT_EQ(doc.repIO()->m_kept.mail.subjectField, -1);
  // The stored ids are cleared at the end. From then on positions are the one way to name a field.
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList) EXPECT_EQ(f->storedId, 0);
}

// A duplicate takes its name, its table and, between the two date types, its type from the field
// it points to. The source has the stored id 5, so link 5 finds it, while link 6 finds nothing and
// the duplicate is removed.
TEST_F(FixUps, DuplicatesFollowTheirSourceAndTheDateRule) {
  struct Case {
    const char* what;
    uint32_t sourceKind, duplicateKind;
    int32_t link;
    uint32_t expectedKind;  // type bits of the duplicate; 0xFFFFFFFF: deleted
  } cases[] = {
      {"DATETIME duplicate of a DATE becomes DATE", kKindDate, kKindDateTime, 5, kKindDate},
      {"DATE duplicate of a DATETIME becomes DATETIME", kKindDateTime, kKindDate, 5, kKindDateTime},
      {"same type stays", kKindNumeric, kKindNumeric, 5, kKindNumeric},
      {"a duplicate of a missing field is deleted", kKindDate, kKindDate, 6, 0xFFFFFFFF},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    while (c->firstField()) c->DeleteField(c->firstField(), 0x6);
    read("SOURCE", 5, k.sourceKind)->tableSlot = 0;
    // It starts with an empty name and table slot 3, both unlike the source, so that the values
    // checked later must have been copied from there.
    FieldRecord* d = field("", kKindDuplicate | k.duplicateKind, 3);
    d->storedId = 8;
    d->linkedField = k.link;
    // Bit 0x80 says that linkedField still holds a stored id and not a position. The fix-up must
    // clear it once the link is resolved, which the last check makes sure of.
    d->options |= 0x80;
    ASSERT_EQ(doc.repIO()->FixUpAfterLoad(0, 0), 0);
    FieldRecord* dup = c->firstField()->nextInList;
    if (k.expectedKind == 0xFFFFFFFF) {
      EXPECT_EQ(dup, nullptr);
      continue;
    }
    ASSERT_TRUE(dup);
    EXPECT_EQ(dup->type(), k.expectedKind);
    EXPECT_EQ(dup->linkedField, 0);
    EXPECT_EQ(dup->name, "SOURCE");
    EXPECT_EQ(dup->tableSlot, 0);
    EXPECT_FALSE(dup->options & 0x80);
  }
}

// Shows why the bit 0x80 matters when a field goes away in the middle of a read. Positions behind
// the deleted field move down by one, but a stored id means the same field as before and must not
// be touched.
TEST_F(FixUps, AFieldDeletedWhileReadingRenumbersOnlyResolvedLinks) {
  FieldRecord* a = read("A", 1);
  read("B", 2);
  FieldRecord* resolved = field("", kKindDuplicate);
  resolved->linkedField = 1;  // position of B
  FieldRecord* pending = field("", kKindDuplicate);
  pending->linkedField = 2;  // still B's stored id
  pending->options |= 0x80;
  // A stands at position 0, so B moves from 1 to 0 and the resolved link follows it. The pending
  // link's 2 is an id and stays.
  CKesRepIO::OnFieldDeleted(*c, c->IndexOfField(a));
  EXPECT_EQ(resolved->linkedField, 0);
  EXPECT_EQ(pending->linkedField, 2);
  // As an int this is -256, which is no position of a field. Such a number must leave the links as
  // they are.
  CKesRepIO::OnFieldDeleted(*c, int(0xFFFFFF00u));
  EXPECT_EQ(resolved->linkedField, 0);
}

TEST_F(FixUps, ACalculationThatDoesNotCompileOffersToStopOnlyWhenNeeded) {
  struct Case {
    const char* what;
    bool needed;
    int answer;
    int result;
    size_t messages;
  } cases[] = {
      {"not needed: silent", false, kIdOk, 0, 0},
      {"needed, OK: read on", true, kIdOk, 0, 1},
      {"needed, Cancel: the read stops", true, kIdCancel, -1, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    while (c->firstField()) c->DeleteField(c->firstField(), 0x6);
    host->clearMessages();
    FieldRecord* f = field("TAXED", kKindCalculated | kKindNotColumn | kKindNumeric | (k.needed ? kKindNeeded : 0));
    // The expression lacks its second operand and cannot compile. The last check finds the code
    // empty in each row, whether or not the user was told.
    f->expressionText = "1 +";
    // An answer is queued just for the rows that show a message. In the silent row there must be
    // no question that could use it.
    if (k.needed) host->answer(k.answer);
    EXPECT_EQ(doc.repIO()->FixUpAfterLoad(0, 0), k.result);
    ASSERT_EQ(messages.size(), k.messages);
    if (k.messages) EXPECT_EQ(messages[0], "Calculated field 'TAXED' must be edited");
    EXPECT_TRUE(f->code.empty());
  }
}

TEST_F(FixUps, AParameterWhoseValidationDoesNotCompileIsNamed) {
  FieldRecord* f = field("LIMIT", kKindCalculated | kKindNotColumn | kKindNumeric | kKindNeeded);
  f->options2 |= kOpt2Parameter;
  // The main expression compiles and the validation does not, so the message has to name the
  // validation part. The checks below find code for the first and none for the second.
  f->expressionText = "1";
  f->validationText = "LIMIT >";
  host->answer(kIdOk);
  EXPECT_EQ(doc.repIO()->FixUpAfterLoad(0, 0), 0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Parameter field 'LIMIT' (Validation expression) must be edited");
  EXPECT_FALSE(f->code.empty());
  EXPECT_TRUE(f->validationCode.empty());
}

TEST_F(ItemsRead, XbaseOlderPageRecords) {
  auto u16 = [](int v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; };
  const std::string end = record(kRecordEnd, "");
  PageRecordSettings& pr = doc.reportFiles().m_pageRecord;
  struct Case {
    const char* what;
    std::string records;
    int result;
    std::function<void()> check;
  } cases[] = {
      {"14: lines per inch and the paper length", record(14, "\x08" + u16(1100)), 0,
       [&] {
         EXPECT_EQ(pr.linesPerInch, 8);
         EXPECT_EQ(doc.m_page.paperLength, 1100);
       }},
      {"15: four one-byte margins and a grid of ten", record(15, "\x01\x02\x03\x04"), 0,
       [&] {
         EXPECT_EQ(doc.m_page.topMargin, 1);
         EXPECT_EQ(doc.m_page.bottomMargin, 2);
         EXPECT_EQ(doc.m_page.leftMargin, 3);
         EXPECT_EQ(doc.m_page.rightMargin, 4);
         // The loop sets the pitch to 12 before each read, so the 10 found here was put there by
         // reading record 15.
         EXPECT_EQ(doc.m_nPitch, 10);
       }},
      {"16: the record layout in bytes", record(16, "\x01\x50\xFF\x02\x01\x03"), 0,
       [&] {
         EXPECT_EQ(pr.recordColumnsLess1, 1);
         EXPECT_EQ(pr.recordWidth, 0x50);
         // In this one-byte form 0xFF stands for no copies field and must become -1, not 255.
         EXPECT_EQ(doc.m_page.fieldIndex, -1);
         EXPECT_EQ(pr.recordCopies, 2);
         EXPECT_EQ(pr.summary, 1);
         EXPECT_EQ(pr.labelColumns, 3);
       }},
      {"38: as far as the record goes", record(38, "\x02\x28"), 0,
       [&] {
         // The record has two bytes, for the columns and the width. The copies, which would come
         // later, stay at 1.
         EXPECT_EQ(pr.recordColumnsLess1, 2);
         EXPECT_EQ(pr.recordWidth, 0x28);
         EXPECT_EQ(pr.recordCopies, 1);
       }},
      {"14 cut short", record(14, "\x08\x01"), -1, [] {}},
      {"15 cut short", record(15, "\x01\x02\x03"), -1, [] {}},
  };
  setEdition(Edition::Xbase);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    forgetLayout();
    doc.m_nPitch = 12;
    host->clearMessages();
    EXPECT_EQ(readStream(header(7, 1) + k.records + end), k.result);
    if (k.result == 0) {
      EXPECT_TRUE(messages.empty()) << messages[0];
    } else {
      ASSERT_FALSE(messages.empty());
      EXPECT_NE(messages[0].find(resourceString(726)), std::string::npos);
    }
    k.check();
  }
  // The edition is a setting of the whole program, so it has to be put back for what follows.
  setEdition(Edition::Sql);
  // The SQL edition passes these records over.
  forgetLayout();
  // In this edition record 15 is passed over: its first byte would make the top margin 1, yet the
  // margin stays 0 and the read succeeds.
  EXPECT_EQ(readStream(header(5, 0) + record(15, "\x01\x02\x03\x04") + end), 0);
  EXPECT_EQ(doc.m_page.topMargin, 0);
}

TEST_F(ItemsRead, ScreenRecordRescalesItemsSavedOnAnotherScreen) {
  // A field item and a text item saved 120 pixels from the left on a
  // screen of 120 pixels per inch; this screen has 96 at ten columns to
  // the inch.
  doc.m_pixelsPerInchX = 96;
  doc.m_nPitch = 10;
  const std::string path = dir + "/screen.ksq";
  city->left = 120;
  city->right = 239;
  city->bandLine = 0;
  doc.bandLine(0).kind = 60;
  doc.bandLine(1).kind = kBandEnd;
  doc.RecountBandLines();
  ASSERT_EQ(doc.repIO()->WriteToStorage(path), 0);
  std::vector<Record> records = splitRecords(contentsOf(path));
  std::string contents;
  for (Record& r : records) {
    // Record 88 describes the screen on which the report was saved. Its first two bytes hold the
    // pixels per inch across, low byte first, and changing them to 120 makes this file look as if
    // it came from another screen.
    if ((r.type & 0x3FFF) == 88) {
      r.data[0] = char(120);
      r.data[1] = 0;
    }
    contents += record(r.type, r.data);
  }
  EXPECT_EQ(readStream(contents), 0) << (messages.empty() ? "" : messages[0]);
  city = sourced.columns.at(0);
  EXPECT_EQ(doc.m_pixelsPerInchX, 96);  // the screen's own stays
  // At 96 pixels per inch and ten columns, a column of 9.6 pixels is rounded to 10, so an inch of
  // the layout is 100 pixels wide. The left edge moves from 120 to 120 * 100 / 120 = 100. The
  // right edge is counted from the far side of its pixel: 240 * 100 / 120 - 1 = 199.
  EXPECT_EQ(city->left, 100);
  EXPECT_EQ(city->right, 199);
}

// A picture of 138 x 69 layout pixels is saved with its size in the
// report's measure (hundredths of an inch, or tenths of a millimetre) and
// opens at that size; a report saved before that byte of record 88 kept
// the pixel extent, and opens at that size too.
TEST_F(ItemsRead, APicturesSizeIsStoredInTheMeasureAndOlderReportsKeepTheirs) {
  doc.m_pixelsPerInchX = 96;
  doc.m_nPitch = 12;
  const std::string path = dir + "/sized.ksq", file = dir + "/sized.bmp";
  // The file is 200 x 100 and the frame further down 138 x 69, both two to one. Keeping the
  // picture's proportions therefore does not change the frame's size.
  writePicture(file, 200, 100);
  doc.bandLine(0).kind = 60;
  doc.bandLine(1).kind = kBandEnd;
  doc.RecountBandLines();
  struct Case {
    const char* what;
    uint8_t measure;
    bool olderReport;
  } cases[] = {{"inches", 1, false}, {"millimetres", 0, false}, {"a report saved with pixel extents", 1, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    doc.m_pictures.clear();
    doc.m_page.measureMode = k.measure;
    auto picture = std::make_unique<PictureItem>();
    picture->itemFlags = kItemPicture;
    picture->path = file;
    picture->picture = doc.LoadPicture(file);
    picture->fitMode = 2;
    ASSERT_EQ(doc.FitPictureToFrame(*picture, 40, 10, 138, 69), 0);
    // The layout's inch is a whole number of columns. With a pitch of 12 on 96 pixels per inch a
    // column is 8 pixels and the inch 96, so 138 pixels are 143.75 hundredths of an inch, or about
    // 365 tenths of a millimetre.
    const int inch = doc.ColumnWidthPixels() * doc.m_nPitch;
    const double hundredths = 138 * 100.0 / inch;
    // The tolerance is wider in the metric report because its unit is finer: one hundredth of an
    // inch is 2.54 tenths of a millimetre.
    EXPECT_NEAR(picture->xinch, k.measure == 1 ? hundredths : hundredths * 2.54, k.measure == 1 ? 1 : 3);
    doc.m_pictures.push_back(std::move(picture));
    std::remove(path.c_str());
    ASSERT_EQ(doc.repIO()->WriteToStorage(path), 0);
    std::string contents;
    for (Record& r : splitRecords(contentsOf(path))) {
      // Cutting record 88 to six bytes takes away the byte that says the sizes are in the report's
      // measure. The reader then has to take the picture's numbers as pixels.
      if (k.olderReport && (r.type & 0x3FFF) == 88) r.data.resize(6);
      if (k.olderReport && (r.type & 0x3FFF) == 128) {
        // The two extents stand at offsets 9 and 13 of record 128, behind two four-byte numbers
        // and one byte. The older form stored the distance between the edges, so 138 and 69 pixels
        // are written as 137 and 68.
        r.data.replace(9, 4, i32(137));
        r.data.replace(13, 4, i32(68));
      }
      contents += record(r.type, r.data);
    }
    doc.m_pictures.clear();
    ASSERT_EQ(readStream(contents), 0) << (messages.empty() ? "" : messages[0]);
    ASSERT_EQ(doc.m_pictures.size(), 1u);
    const PictureItem& read = *doc.m_pictures[0];
    // The size on the layout must be the same in the three rows, whichever unit the file used.
    EXPECT_EQ(read.right - read.left + 1, 138);
    EXPECT_EQ(read.bottom - read.top + 1, 69);
    EXPECT_NEAR(read.xinch, k.measure == 1 ? hundredths : hundredths * 2.54, k.measure == 1 ? 1 : 3);
  }
}

// A printer font table of two faces, Arial (0) and Courier New (1), and
// the line-draw face (2) when asked for.
static void fontTableOfArialAndCourierNew(CKesDoc& doc, bool lineDraw = false) {
  // The device needs a name: without a current printer the conversion would take the default
  // printer and fill the font table with that printer's faces, and the numbers the tests expect
  // would no longer hold.
  doc.m_printerDevice = "Character printer";
  FontTable& fonts = doc.output().m_FontTable;
  fonts.clear();
  for (const char* face : {"Arial", "Courier New", "Courier-LD"}) {
    if (!lineDraw && std::string_view(face) == "Courier-LD") break;
    FontEntryValues v;
    v.face = face;
    fonts.append(v);
  }
}

// Opened as a whole, an older report's picture hangs from the top of its
// band line; the same place read from a current report stays.
TEST_F(ItemsRead, AnOlderReportsPictureStandsAtTheTopOfItsLine) {
  const std::string end = record(kRecordEnd, "");
  const std::string bands = record(10, "\x3C\x3C");
  auto u16 = [](int v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; };
  const std::string picturePath = dir + "/old.bmp";
  writePicture(picturePath);
  fontTableOfArialAndCourierNew(doc);
  // Band line 1, column 20, flags 0x10 (the path as stored), width 100,
  // height 50.
  const std::string picture = record(96, std::string("\x01\x14\x00\x00\x00\x10\x00", 7) + u16(100) + u16(0) +
                                             u16(50) + picturePath);
  ASSERT_EQ(readStream(header(5, 0) + bands + picture + end), 0) << (messages.empty() ? "" : messages[0]);
  // The read alone does not finish an older report. This step, run once the report is complete,
  // moves the picture to the top of its line.
  doc.AfterReportLoaded(true);
  ASSERT_EQ(doc.m_pictures.size(), 1u);
  const BandLine& line = doc.bandLine(doc.m_pictures[0]->bandLine);
  // In a line one pixel high the top and the bottom are the same row, and the check that follows
  // could not tell them apart.
  ASSERT_GT(line.pixelHeight, 1);
  EXPECT_EQ(doc.m_pictures[0]->top, line.topRow());

  // The same places read from a current report (revision 8) stay.
  const int32_t top = doc.m_pictures[0]->top;
  // AfterReportLoaded goes by the revision kept in m_tableRead. With a fresh state marked 8.2 the
  // same document is treated as a current report, and the picture has to stay where it is.
  doc.repIO()->m_tableRead = CKesRepIO::TableReadState{};
  doc.repIO()->m_tableRead.revision = 8;
  doc.repIO()->m_tableRead.minorRevision = 2;
  doc.AfterReportLoaded(true);
  EXPECT_EQ(doc.m_pictures[0]->top, top);
}

// An older report as a file: legal paper by its own code, two texts of
// the report's printer fonts and a picture; its substitution section is
// named after the file.
TEST_F(ItemsRead, AnOlderReportOpensWithItsPaperFacesAndMargins) {
  const std::string end = record(kRecordEnd, "");
  const std::string bands = record(10, "\x3C\x3C");
  // The section is called "case" after case.ksq, the file readStream writes. Its keys count from 1
  // while the report's font numbers count from 0, so font 0 uses key 1 and font 1 uses key 2.
  writePrivateProfileString("case", "1", "Nowhere, Courier New", "ksqfif.ini");
  writePrivateProfileString("case", "2", "Arial", "ksqfif.ini");
  struct Case {
    const char* what;
    bool lineDraw;  // the printer has Courier-LD
    int32_t drawnFace;
    const char* drawnText;
  } cases[] = {
      {"with Courier-LD the line-drawing text keeps its face and OEM text", true, 2, "\xC4\xC4"},
      {"without it the text becomes ANSI in a listed face", false, 1, "\x2D\x2D"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    forgetLayout();
    fontTableOfArialAndCourierNew(doc, k.lineDraw);
    // Record 39: inch measure, older paper code 4 (legal); record 19: band
    // line 1, column, length, font number << 3 | style, the text.
    const std::string body = header(5, 0) + bands + record(39, "\x01\x04") +
                             record(19, std::string("\x01\x00\x02\x00", 4) + "\xC4\xC4") +
                             record(19, std::string("\x01\x02\x01\x09", 4) + "\x84");
    // The last byte before each text holds the font number above three bits of style. 0x09 is 1 *
    // 8 + 1, font 1 with style 1, which leads through key 2 to Arial. The line-drawing text has 0
    // and leads to key 1, whose first face is not in the table, so the second one, Courier New, is
    // taken.
    ASSERT_EQ(readStream(body + end), 0) << (messages.empty() ? "" : messages[0]);
    EXPECT_EQ(doc.m_page.paperCode, 5);
    // Legal paper is 14 by 8.5 inches. In tenths of a millimetre that is 14 * 254 = 3556 and 8.5 *
    // 254 = 2159.
    EXPECT_EQ(doc.m_page.paperLength, 3556);
    EXPECT_EQ(doc.m_page.paperWidth, 2159);
    EXPECT_EQ(doc.m_page.rightMargin, 850);  // legal's 8.5 inches, no margin, no line width
    EXPECT_EQ(doc.reportFiles().m_pageRecord.convertedFonts, 1);
    TextItem* drawn = nullptr;
    TextItem* plain = nullptr;
    // The texts are told apart by their column, 0 for the line-drawing one and 2 for the other, so
    // the check does not depend on their order in the list.
    for (TextItem* t = doc.textItems(); t; t = t->nextInList) (t->column == 0 ? drawn : plain) = t;
    ASSERT_TRUE(drawn && plain);
    EXPECT_EQ(drawn->typeface, k.drawnFace);
    EXPECT_EQ(drawn->text, k.drawnText);
    EXPECT_EQ(plain->typeface, 0) << "font number 1: Arial";
    EXPECT_EQ(plain->faceName, "Arial");
    EXPECT_EQ(plain->style, 1);
    // Byte 0x84 is an a with two dots in the OEM character set and 0xE4 is the same letter in
    // ANSI. The line-drawing byte 0xC4 has no such partner and becomes a hyphen, 0x2D, unless the
    // line-draw face is there.
    EXPECT_EQ(plain->text, "\xE4");
  }
}

TEST_F(FixUps, PositionsAndFontsByRevision) {
  const std::string section = "OLDREP";
  writePrivateProfileString(section.c_str(), "1", "Arial", "ksqfif.ini");
  writePrivateProfileString(section.c_str(), "3", "Nowhere, Courier New", "ksqfif.ini");
  fontTableOfArialAndCourierNew(doc);
  struct Case {
    const char* what;
    int revision, minor;
    int32_t left;         // of the text item at column 5, stored at 70
    uint16_t paperCode;   // stored 6
    int32_t typeface;     // stored font number 2 in the style byte
    const char* text;     // stored "\x84"
  } cases[] = {
      {"revision 6 takes columns, fonts and paper", 6, 0, 50, 9, 1, "\xE4"},
      {"revision 7.0 takes columns only", 7, 0, 50, 6, 0, "\x84"},
      {"revision 8 keeps positions saved on this screen", 8, 2, 70, 6, 0, "\x84"},
  };
  doc.m_pixelsPerInchX = 96;
  doc.m_nPitch = 10;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    doc.m_textItems.m_reportContent = 1;
    doc.FreeAllTextItems();
    TextItem* t = doc.NewTextItem(1);
    t->text = "\x84";
    t->column = 5;
    t->left = 70;
    // 2 * 8 + 1 = 17: font number 2 with style 1. Font 2 uses key 3 of the section, whose first
    // face is missing, so the item gets Courier New, number 1. After the conversion just the style
    // 1 is left in this byte.
    t->style = (2 << 3) | 1;
    t->typeface = 0;
    doc.m_page.paperCode = 6;
    reader.m_nRevision = k.revision;
    reader.m_nMinorRevision = k.minor;
    doc.repIO()->m_tableRead = CKesRepIO::TableReadState{};
    doc.repIO()->m_tableRead.printerFontText = section;
    // The 96 passed in equals m_pixelsPerInchX, so the report counts as saved on this very screen.
    // Nothing is rescaled, and a changed position is due to the revision.
    ASSERT_EQ(doc.repIO()->FixUpAfterLoad(96, doc.ScreenDpiY()), 0);
    EXPECT_EQ(t->left, k.left);
    EXPECT_EQ(doc.m_page.paperCode, k.paperCode);
    EXPECT_EQ(t->typeface, k.typeface);
    EXPECT_EQ(t->text, k.text);
    if (k.revision < 7) EXPECT_EQ(t->style, 1);
  }
}

// A face list that names no face of the font table leaves the item on the
// default face, not on the table's first.
TEST_F(FixUps, AFaceListNamingNoFaceOfTheTableTakesTheDefaultFace) {
  const std::string section = "NOFACE";
  writePrivateProfileString(section.c_str(), "1", "Arial", "ksqfif.ini");
  writePrivateProfileString(section.c_str(), "4", "Nowhere, Elsewhere", "ksqfif.ini");
  fontTableOfArialAndCourierNew(doc);
  // The configured face is the second one of the table on purpose. Had the item simply been given
  // the table's first face, it would have 0 and not 1.
  doc.m_settings.faceName = "Courier New";
  doc.m_textItems.m_reportContent = 1;
  doc.FreeAllTextItems();
  TextItem* listed = doc.NewTextItem(1);
  listed->text = "A";
  listed->style = 0 << 3;
  TextItem* unlisted = doc.NewTextItem(1);
  unlisted->text = "B";
  // Font number 3 uses key 4, and neither of the two faces named there is in the table. Font
  // number 0 of the other item uses key 1 and finds Arial.
  unlisted->style = 3 << 3;
  reader.m_nRevision = 6;
  reader.m_nMinorRevision = 0;
  doc.repIO()->m_tableRead = CKesRepIO::TableReadState{};
  doc.repIO()->m_tableRead.printerFontText = section;
  ASSERT_EQ(doc.repIO()->FixUpAfterLoad(96, doc.ScreenDpiY()), 0);
  EXPECT_EQ(listed->typeface, 0) << "Arial";
  EXPECT_EQ(listed->faceName, "Arial");
  EXPECT_EQ(unlisted->typeface, 1) << "the default face, Courier New";
  EXPECT_EQ(unlisted->faceName, "") << "no face of its own: the default font when fonts are attached";

  // A configured face the printer lacks: the document's default font.
  doc.m_settings.faceName = "Elsewhere";
  doc.output().m_defaultFontIndex = 1;
  // The first conversion has taken the font number out of the style byte, so it has to be put back
  // before the item can be converted a second time.
  unlisted->style = 3 << 3;
  ASSERT_EQ(doc.repIO()->FixUpAfterLoad(96, doc.ScreenDpiY()), 0);
  EXPECT_EQ(unlisted->typeface, 1);
}

// Without a current printer the faces are those of the default printer.
TEST_F(FixUps, AnOlderReportWithoutAPrinterTakesTheDefaultPrinter) {
  // Both the printer and its fonts are taken away. The conversion has to find a printer first and
  // then fill the table from it, because the faces it hands out are that printer's.
  doc.m_printerDevice.clear();
  doc.output().m_FontTable.clear();
  doc.m_textItems.m_reportContent = 1;
  doc.FreeAllTextItems();
  doc.NewTextItem(2)->text = "A";
  doc.ConvertPrinterFonts("");
  EXPECT_FALSE(doc.m_printerDevice.empty());
  EXPECT_GT(doc.output().m_FontTable.count(), 0u);
}

// Field formats of an older report: a date in its short (2) or long (3)
// form takes the later code of the report's date style, and every date
// format without a form bit gains 0x100; numbers gain the grouping bits.
TEST_F(FixUps, OlderFieldFormatsTakeTheLaterCodes) {
  // A short date becomes 0x1100 plus 0x1000 for each step of the style, and a long one starts from
  // 0x5100: style 3 gives 0x4100 and long style 2 gives 0x7100. A style of 9 is held to 3. Format
  // 5 just gains 0x100, and 0x205 already has a form bit and stays. The number's 2 becomes 0x3002,
  // and a field of neither kind is left alone.
  struct Case {
    uint32_t kind, format;
    int style;
    uint32_t converted;
  } cases[] = {
      {kKindDate, 2, 0, 0x1100},      {kKindDate, 2, 3, 0x4100},     {kKindDate, 3, 0, 0x5100},
      {kKindDate, 3, 2, 0x7100},      {kKindDate, 0x12, 1, 0x2100},  {kKindDate, 5, 2, 0x105},
      {kKindDate, 0x205, 2, 0x205},   {kKindDate, 2, 9, 0x4100},     {kKindNumeric, 2, 0, 0x3002},
      {0, 2, 0, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.kind << " " << k.format << " " << k.style);
    FieldRecord f;
    f.kind = k.kind;
    f.format = k.format;
    doc.ConvertFieldFormat(&f, k.style);
    EXPECT_EQ(f.format, k.converted);
  }
  // The reader's date style reaches the conversion of an older report.
  fontTableOfArialAndCourierNew(doc);
  FieldRecord* date = field("BORN", kKindDate);
  date->format = 3;
  reader.m_nRevision = 6;
  reader.m_nMinorRevision = 0;
  doc.repIO()->m_tableRead = CKesRepIO::TableReadState{};
  doc.repIO()->m_tableRead.olderDateStyle = 1;
  ASSERT_EQ(doc.repIO()->FixUpAfterLoad(96, doc.ScreenDpiY()), 0);
  // Long form with style 1: 0x5100 + 0x1000 = 0x6100. The style came from the state kept by the
  // read and not from an argument of the test.
  EXPECT_EQ(date->format, 0x6100u);
}

// The page of an older report: its own paper codes give the page width
// in the report's measure, other codes the older line width kept in the
// right margin; the margin becomes what the line leaves, never below 0.
TEST_F(FixUps, AnOlderReportsRightMarginIsWhatItsLineLeaves) {
  fontTableOfArialAndCourierNew(doc);
  // The right margin is the width less the left margin less the line: 850 - 50 - 650 = 150. Paper
  // 6 is 2100 wide in a metric report and 827 in inches, so 827 - 0 - 800 = 27. Codes 0 and 200
  // have no width of their own and take the line's, which leaves 800 - 50 - 800, below zero and
  // therefore 0.
  struct Case {
    uint16_t code;
    uint8_t measure;
    int32_t left, lineWidth, width, right;
  } cases[] = {
      {3, 1, 50, 650, 850, 150},    {6, 0, 100, 1800, 2100, 200}, {6, 1, 0, 800, 827, 27},
      {0, 1, 50, 800, 800, 0},      {200, 1, 0, 700, 700, 0},     {4, 1, 900, 100, 850, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.code << " " << int(k.measure) << " " << k.lineWidth);
    doc.m_page.paperCode = k.code;
    doc.m_page.measureMode = k.measure;
    doc.m_page.leftMargin = k.left;
    // In an older report this member holds the width of the line. The conversion reads it as that
    // before it writes the real margin into the same place.
    doc.m_page.rightMargin = k.lineWidth;
    doc.m_page.printDestination = 1;
    doc.ConvertPrinterFonts("");
    EXPECT_EQ(doc.m_page.paperWidth, k.width);
    EXPECT_EQ(doc.m_page.rightMargin, k.right);
    EXPECT_EQ(doc.m_page.printDestination, 0);
    EXPECT_EQ(doc.m_page.paperSource, 1);
  }
}

// Stored offsets by revision: revision 7 measured a picture's offset to
// its bottom edge and a text's to its bottom, later ones to the top and
// the baseline; an older report's converted picture hangs from the top
// of its line.
TEST_F(FixUps, StoredOffsetsMoveByRevision) {
  // The line is 20 pixels high and ends at row 99, so it begins at row 80. The picture is 10 rows
  // high, from 90 to 99.
  doc.bandLine(0).kind = 60;
  doc.bandLine(0).pixelHeight = 20;
  doc.bandLine(0).bottom = 99;
  doc.bandLine(1).kind = kBandEnd;
  doc.m_textItems.m_reportContent = 1;
  doc.FreeAllTextItems();
  TextItem* t = doc.NewTextItem(2);
  t->text = "A";
  // The conversions move the items in place, so they have to be put back before each case.
  auto place = [&] {
    doc.m_pictures.clear();
    auto p = std::make_unique<PictureItem>();
    p->itemFlags = kItemPicture;
    p->top = 90;
    p->bottom = 99;
    doc.m_pictures.push_back(std::move(p));
    t->top = 80;
    t->bottom = 95;
    t->descent = 3;
  };
  // Revision 7 moves the picture up by its height less one, 9 rows, from 90 to 81, and the text by
  // its descent, 95 - 3 = 92. The older report moves the picture by the line's height less one, 19
  // rows, from 90 to 71, and leaves the text where it is.
  struct Case {
    const char* what;
    int revision;  // 0: an older report's graphics
    int32_t pictureTop, pictureBottom, textBottom;
  } cases[] = {
      {"revision 7", 7, 81, 90, 92},
      {"revision 8", 8, 90, 99, 95},
      {"an older report", 0, 71, 80, 95},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    place();
    if (k.revision) doc.ConvertStoredOffsets(k.revision);
    else doc.ConvertOldGraphicOffsets();
    EXPECT_EQ(doc.m_pictures[0]->top, k.pictureTop);
    EXPECT_EQ(doc.m_pictures[0]->bottom, k.pictureBottom);
    EXPECT_EQ(t->bottom, k.textBottom);
  }
  doc.m_pictures.clear();
}

// Items of one line that follow each other without a gap run on: the one
// whose predecessor ends exactly at its column is contiguous; one column
// apart, on another line or first of all, it is not.
TEST_F(FixUps, AnOlderReportsItemsRunOnOnlyWhenTheyTouch) {
  fontTableOfArialAndCourierNew(doc);
  doc.m_textItems.m_reportContent = 1;
  doc.FreeAllTextItems();
  doc.m_rowUnit = 2540;
  struct Place {
    const char* text;
    int line, column;
    bool contiguous;
  } places[] = {
      {"Name", 0, 5, false},  // first of all
      {"Age", 0, 9, true},    // 5 + 4 = 9
      {"City", 0, 13, false}, // 9 + 3 = 12: one column apart
      {"Zip", 1, 17, false},  // another line
  };
  std::vector<TextItem*> items;
  for (const Place& p : places) {
    const std::string words = p.text;
    TextItem* t = doc.NewTextItem(words.size() + 1);
    t->text = p.text;
    t->length = uint8_t(words.size());
    t->bandLine = uint8_t(p.line);
    t->column = p.column;
    t->left = 10 * p.column;
    t->bottom = 20 * (p.line + 1);
    // The flag means the opposite of running on, and each item starts with the wrong value. An
    // item the conversion passes over would therefore fail the check at the end.
    t->itemFlags = p.contiguous ? kItemUntrimmed : 0;  // the stored marks are replaced
    items.push_back(t);
  }
  reader.m_nRevision = 6;
  reader.m_nMinorRevision = 0;
  doc.repIO()->m_tableRead = CKesRepIO::TableReadState{};
  doc.repIO()->m_tableRead.printerFontText = "RUNON";
  ASSERT_EQ(doc.repIO()->FixUpAfterLoad(96, doc.ScreenDpiY()), 0);
  for (size_t i = 0; i < items.size(); ++i)
    EXPECT_EQ((items[i]->itemFlags & kItemUntrimmed) == 0, places[i].contiguous) << places[i].text;
}

// A report without a substitution section takes its pitch from its pitch
// code: a code it does not know, or a compressed pitch outside 4 to 30,
// gives 10; its texts take the size of the pitch. An unknown paper code
// with no matching height becomes letter.
TEST_F(FixUps, AnUnnamedOlderReportsPitchAndPaperFallBackToDefaults) {
  fontTableOfArialAndCourierNew(doc);
  // Code 0 is pitch 10, code 1 is pitch 12, and code 2 takes the compressed pitch of the profile.
  // 15 is within 4 to 30 and is used; 40, 3 and a missing entry give 10. The text's size in tenths
  // of a point is 1200 divided by the pitch: 120, 100 and 80.
  struct Case {
    int32_t code;
    const char* compressed;  // [None] CompPitch, null: none
    int pitch, points;
  } cases[] = {
      {0, nullptr, 10, 120}, {1, nullptr, 12, 100}, {2, "15", 15, 80}, {2, "40", 10, 120},
      {2, "3", 10, 120},     {2, nullptr, 10, 120}, {9, "15", 10, 120}, {-1, nullptr, 10, 120},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.code << " " << (k.compressed ? k.compressed : "-"));
    writePrivateProfileString("None", "CompPitch", k.compressed, "ksqfif.ini");
    doc.m_textItems.m_reportContent = 1;
    doc.FreeAllTextItems();
    TextItem* t = doc.NewTextItem(2);
    t->text = "A";
    doc.reportFiles().m_pageRecord.pitchCode = k.code;
    // 7 is the result of none of the rows, so a pitch the conversion failed to set would be
    // noticed.
    doc.m_nPitch = 7;
    doc.ConvertPrinterFonts("");
    EXPECT_EQ(doc.m_nPitch, k.pitch);
    EXPECT_EQ(t->pointSize, k.points);
  }
  // The entry is deleted again, because the profile is shared with whatever reads it afterwards.
  writePrivateProfileString("None", "CompPitch", nullptr, "ksqfif.ini");
  doc.m_page.paperCode = 200;
  doc.m_page.measureMode = 1;
  doc.m_page.landscape = 0;
  // 900 hundredths are nine inches, which is not the height of a paper the detection knows. Letter
  // is then taken, 11 by 8.5 inches, given as 2794 and 2159.
  doc.m_page.paperLength = 900;
  doc.DetectPaperSize();
  EXPECT_EQ(doc.m_page.paperCode, 1);
  EXPECT_EQ(doc.m_page.paperLength, 2794);
  EXPECT_EQ(doc.m_page.paperWidth, 2159);
}

TEST_F(FixUps, OlderPaperCodesAndHeights) {
  // Codes 3 to 6 are the older report's own and lead straight to a paper. With code 0 the stored
  // length decides: 1400 hundredths of an inch are 14 inches, legal paper. In landscape the length
  // is compared with the paper's width, so 830 is close enough to the 8.27 inches of A4. The
  // results are tenths of a millimetre in portrait, whatever the report's measure.
  struct Case {
    uint16_t code;
    uint8_t measure, landscape;
    int32_t length;
    uint16_t paper;
    int32_t height, width;
  } cases[] = {
      {3, 1, 0, 0, 1, 2794, 2159},     {4, 1, 0, 0, 5, 3556, 2159},   {5, 1, 0, 0, 7, 2670, 1840},
      {6, 1, 0, 0, 9, 2970, 2100},     {0, 1, 0, 1400, 5, 3556, 2159}, {0, 1, 1, 830, 9, 2970, 2100},
      {0, 0, 0, 2670, 7, 2670, 1840},  {0, 0, 0, 1234, 1, 2794, 2159},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.code << " " << k.length);
    doc.m_page.paperCode = k.code;
    doc.m_page.measureMode = k.measure;
    doc.m_page.landscape = k.landscape;
    doc.m_page.paperLength = k.length;
    doc.DetectPaperSize();
    EXPECT_EQ(doc.m_page.paperCode, k.paper);
    EXPECT_EQ(doc.m_page.paperLength, k.height);
    EXPECT_EQ(doc.m_page.paperWidth, k.width);
  }
}

TEST_F(FixUps, TheSummaryNewPageLineOfAnOldReportTurnsHeadersOff) {
  // The same report with and without the flag on its line of kind 110. The setting changes in the
  // second case alone, so it is the flag that does it and not the old revision by itself.
  for (uint8_t flags : {uint8_t(0), uint8_t(kLineNewPage)}) {
    SCOPED_TRACE(int(flags));
    doc.bandLine(0).kind = 60;
    doc.bandLine(1).kind = 110;
    doc.bandLine(1).flags = flags;
    doc.bandLine(2).kind = kBandEnd;
    doc.reportFiles().m_pageRecord.summary = 0;
    reader.m_nRevision = 3;
    ASSERT_EQ(doc.repIO()->FixUpAfterLoad(0, 0), 0);
    EXPECT_EQ(doc.reportFiles().m_pageRecord.summary, flags ? 1 : 0);
  }
}

// An older report of the Xbase edition gets the band lines it implied: a
// list its record, summary and group footer lines by its settings, a
// label layout its record line and the labels' margins. Newer reports and
// the SQL edition keep their lines.
TEST_F(FixUps, OlderXbaseReportsGetTheLinesTheyImplied) {
  struct Case {
    const char* what;
    Edition edition;
    int revision;
    int32_t labelColumns, recordLines, summary;
    std::vector<int> after;
  } cases[] = {
      {"list", Edition::Xbase, 6, 1, 1, 0, {10, 60, 70, 70, 110, 110, 120}},
      {"list, blank record lines suppressed", Edition::Xbase, 6, 1, 0, 1, {10, 60, 60, 70, 70, 110, 120}},
      {"labels", Edition::Xbase, 6, 3, 0, 0, {10, 60, 60, 70, 110, 120}},
      {"newer report", Edition::Xbase, 7, 1, 1, 0, {10, 60, 70, 110, 120}},
      {"SQL edition", Edition::Sql, 6, 1, 1, 0, {10, 60, 70, 110, 120}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    setEdition(k.edition);
    const int kinds[] = {10, 60, 70, 110, 120};
    for (int i = 0; i < kMaxBandLines; ++i) doc.bandLine(i) = BandLine{};
    for (int i = 0; i < 5; ++i) doc.bandLine(i).kind = uint8_t(kinds[i]);
    doc.m_groups[0].settings = 0x01;
    PageRecordSettings& pr = doc.reportFiles().m_pageRecord;
    pr.labelColumns = k.labelColumns;
    pr.recordLines = k.recordLines;
    pr.summary = k.summary;
    doc.m_page.paperLength = 2794;
    doc.m_page.topMargin = 30;
    reader.m_nRevision = k.revision;
    doc.repIO()->m_tableRead = CKesRepIO::TableReadState{};
    ASSERT_EQ(doc.repIO()->FixUpAfterLoad(0, 0), 0);
    std::vector<int> after;
    for (int i = 0; i < kMaxBandLines && doc.bandLine(i).kind != kBandEnd; ++i) after.push_back(doc.bandLine(i).kind);
    EXPECT_EQ(after, k.after);
    // A label layout has its margins in the labels, so the page's top margin goes to 0. With a
    // single label column the 30 stays.
    EXPECT_EQ(doc.m_page.topMargin, k.labelColumns > 1 ? 0 : 30);
  }
  setEdition(Edition::Sql);
}

TEST_F(FixUps, LateWarningsDoNotStopTheRead) {
  QWidget frame;  // warnings are shown over the main window
  doc.dialogs().SetFrameWindow(&frame);
  // A calculated join key that no longer translates into SQL, joining a
  // second table.
  FieldRecord* key = field("KEYCALC", kKindCalculated | kKindNotColumn | kKindJoinKey);
  key->expressionText = "1";
  const int slot = c->NewTableSlot();
  // Slot 0 is the main table, so the new one must have a higher number for the join to lead to a
  // second table.
  ASSERT_GT(slot, 0);
  c->m_slots[size_t(slot)]->joinPairs[0].parentKey = c->IndexOfField(key);
  // A chart whose series names a field number the report does not hold.
  auto chart = std::make_unique<ChartEntry>();
  chart->chart = std::make_shared<CKesChart>(&doc.chartHost());
  ChartList* series = chart->chart->NewSeries();
  series->m_valueField = series->m_labelField = series->m_sortField = 99;
  doc.m_charts.push_back(std::move(chart));
  ASSERT_EQ(doc.repIO()->FixUpAfterLoad(0, 0), 0);
  doc.m_charts.clear();
  c->FreeTableSlot(slot);
  // The messages are copied into a plain list so that their number, wording and order are compared
  // in one step. The chart comes before the join, and the field's message before the one about the
  // join as a whole.
  std::vector<std::string> shown;
  for (size_t i = 0; i < messages.size(); ++i) shown.push_back(messages[i]);
  EXPECT_EQ(shown, (std::vector<std::string>{"Chart must be edited:",
                                              "Calculated join field 'KEYCALC' is no longer translatable.",
                                              "Join must be edited"}));
  EXPECT_EQ(doc.m_chartMustBeEdited, 1);
  // The window is a local of this test, so the dialogs must let go of it before it is destroyed.
  doc.dialogs().SetFrameWindow(nullptr);
}

// Names are compared without regard to case and within one table. The first holder keeps its name
// and later report fields get a number. The same name in another table is no clash, and a
// duplicate is meant to share the name of its source.
TEST_F(FixUps, ReportFieldsSharingANameWithinATableAreRenamed) {
  FieldRecord* column = field("CITY", 0, 0);
  FieldRecord* sameAsColumn = field("city", kKindCalculated | kKindNotColumn, 0);
  FieldRecord* first = field("RATE", kKindCalculated | kKindNotColumn, 0);
  FieldRecord* second = field("RATE", kKindCalculated | kKindNotColumn, 0);
  // This field comes after the second RATE in the list and already owns RATE_2. The renaming must
  // look at the fields behind as well as those before, and so it goes on to RATE_3.
  FieldRecord* taken = field("RATE_2", kKindCalculated | kKindNotColumn, 0);
  FieldRecord* otherTable = field("RATE", kKindCalculated | kKindNotColumn, 1);
  FieldRecord* duplicate = field("CITY", kKindDuplicate, 0);
  for (FieldRecord* f : {sameAsColumn, first, second, taken, otherTable}) f->expressionText = "1";
  duplicate->linkedField = 0;
  ASSERT_EQ(doc.repIO()->FixUpAfterLoad(0, 0), 0);
  EXPECT_EQ(column->name, "CITY");
  EXPECT_EQ(sameAsColumn->name, "city_2");
  EXPECT_EQ(first->name, "RATE");
  EXPECT_EQ(second->name, "RATE_3");
  EXPECT_EQ(taken->name, "RATE_2");
  EXPECT_EQ(otherTable->name, "RATE");
  EXPECT_EQ(duplicate->name, "CITY");
}

// The charts' step of the check before a run: the charted marks start
// afresh, a cut chart is passed over, and the first failing chart stops the
// run with its reason and its title.
TEST_F(FixUps, AChartThatFailsValidationStopsTheRunWithItsTitle) {
  QWidget frame;  // messages are shown over the main window
  doc.dialogs().SetFrameWindow(&frame);
  FieldRecord* amount = field("AMOUNT", kKindNumeric);
  FieldRecord* other = field("OTHER", kKindNumeric);
  // Starts with the mark set although no chart uses the field. The check before the run has to
  // clear it, while AMOUNT gains it from the chart that does.
  other->options |= kOptCharted;
  doc.bandLine(0).kind = kBandRecord;
  doc.bandLine(0).bottom = 99;
  doc.bandLine(0).pixelHeight = 100;
  // The chart belongs to doc.m_charts; the returned pointer is for looking only and is good until
  // that list is cleared. Its rows 10 to 50 lie within the single line, which covers 0 to 99, and
  // the second chart takes its band kind from there.
  auto entry = [&](const char* title, uint32_t flags) {
    auto e = std::make_unique<ChartEntry>();
    e->itemFlags = kItemChart | flags;
    e->top = 10;
    e->bottom = 50;
    e->chart = std::make_shared<CKesChart>(&doc.chartHost());
    e->chart->SetTitles(title, nullptr, nullptr, nullptr, 0);
    doc.m_charts.push_back(std::move(e));
    return doc.m_charts.back()->chart.get();
  };
  entry("Cut away", kItemCut);  // no series: it would fail
  CKesChart* good = entry("Amounts", 0);
  ASSERT_TRUE(good->AddList(c->IndexOfField(amount), c->IndexOfField(amount), c->IndexOfField(amount), 1, -1, -1, -1, 1));
  entry("Sales", 0);  // no series
  // 0 means here that the run must not start, unlike the reads above, where 0 is success. The
  // single message names Sales: the cut chart has no series either, but it was passed over without
  // a word.
  EXPECT_EQ(doc.ValidateBeforeRun(), 0);
  EXPECT_EQ(doc.m_chartMustBeEdited, 1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Chart must be edited: Missing 'Selected Fields' or 'Label' or 'Sort' field\n"
                         "Chart title is: Sales");
  EXPECT_TRUE(amount->options & kOptCharted);
  EXPECT_FALSE(other->options & kOptCharted);
  EXPECT_EQ(good->m_bandKind, kBandRecord);
  doc.m_charts.clear();
  doc.dialogs().SetFrameWindow(nullptr);
}
