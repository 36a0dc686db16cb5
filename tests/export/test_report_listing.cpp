// The report definition listing through the recording driver: golden
// listings of a report of each edition, the text routines' wrapping, the
// item rows, computed fields, object and chart tables, sort and group
// rows, regional names, the driver's failures and a cancel, passwords,
// damaged and random reports, and File > Print of the listing to PDF.
#include <gtest/gtest.h>

#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <sstream>

#include "charts/kes_chart.h"
#include "composite/run_abort.h"
#include "dialogs/report/print_command.h"
#include "document/kes_export.h"
#include "export/report_listing.h"
#include "output/report_run.h"
#include "platform/edition.h"
#include "platform/gdi/dc.h"
#include "platform/library_manager.h"
#include "platform/profile.h"
#include "tests/data/xbase/relation_fixture.h"
#include "tests/document/doc_run_fixture.h"

using namespace kes;
using namespace kes::test;

namespace {

std::tm listingClock(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

// The clock, the system lines and the file times of the golden listings.
struct FixedListingFacts : ListingFacts {
  std::map<std::string, std::tm> times;
  std::tm Now() const override { return listingClock(2026, 3, 5, 14, 7, 9); }
  std::vector<std::string> SystemLines() const override {
    return {"Linux 6.1.0-test", "Debian GNU/Linux 12 (bookworm)"};
  }
  bool FileTime(const std::string& path, std::tm* out) const override {
    auto it = times.find(path);
    if (it == times.end()) return false;
    *out = it->second;
    return true;
  }
};

// What the listing sent: the text of each stored run after its font
// escape, the runs that lacked the escape or were longer than a line, and
// the page calls.
struct ListingOutput {
  std::vector<std::string> lines;
  int withoutEscape = 0, tooLong = 0, ejects = 0, newPages = 0, beginLines = 0;
  std::string text() const {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
  }
  // The index of the first line holding text, or -1.
  int find(const std::string& text, int from = 0) const {
    for (size_t i = size_t(std::max(from, 0)); i < lines.size(); ++i)
      if (lines[i].find(text) != std::string::npos) return int(i);
    return -1;
  }
};

ListingOutput listingOutput(const std::string& log, int fontIndex) {
  ListingOutput out;
  const std::string escape = "<3:" + std::to_string(fontIndex) + ",0,100>";
  std::istringstream in(log);
  std::string call;
  static const std::regex run("^14\\(\"(.*)\",([0-9]+)\\)$");
  while (std::getline(in, call)) {
    std::smatch m;
    if (call.rfind("7(", 0) == 0) ++out.ejects;
    if (call.rfind("12(", 0) == 0) ++out.newPages;
    if (call.rfind("5(", 0) == 0) ++out.beginLines;
    if (!std::regex_match(call, m, run)) continue;
    std::string text = m[1];
    if (std::stoi(m[2]) > 128) ++out.tooLong;
    if (text.rfind(escape, 0) == 0)
      text.erase(0, escape.size());
    else
      ++out.withoutEscape;
    out.lines.push_back(text);
  }
  return out;
}

std::vector<std::string> listingFileLines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(readFile(path));
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Compares with a golden file of tests/fixtures/listing; on a difference
// the listing made is left in the scratch folder for a look.
void expectGoldenListing(const ListingOutput& out, const std::string& name) {
  const std::string golden = std::string(KES_FIXTURES) + "/listing/" + name;
  const std::string made = scratchDir("listing_golden") + "/" + name;
  writeFile(made, out.text());
  EXPECT_EQ(out.lines, listingFileLines(golden)) << "listing made: " << made;
}

struct ListingRun : DocRun {
  std::unique_ptr<DriverModule> driver;
  std::unique_ptr<QWidget> frame;
  FixedListingFacts facts;
  int fontIndex = 0;

  void SetUp() override {
    DocRun::SetUp();
    // The fixture's texts, as a loaded report holds them, with their widths.
    for (auto& t : texts) t->length = uint8_t(t->text.size());
    frame = std::make_unique<QWidget>();
    doc.dialogs().SetFrameWindow(frame.get());
    doc.dialogs().SetMainWindow(frame.get());
    addTestFonts(doc.output());
    fontIndex = std::max(0, doc.FindFixedPitchFont());
    use("libkesrecord.so");
  }
  void TearDown() override {
    doc.output().m_hOutputDriver = nullptr;
    driver.reset();
    setRunAbortPump(nullptr, nullptr);
    doc.dialogs().SetFrameWindow(nullptr);
    doc.dialogs().SetMainWindow(nullptr);
    DocRun::TearDown();
  }
  void use(const char* file) {
    doc.output().m_hOutputDriver = nullptr;
    driver = std::make_unique<DriverModule>(file);
    doc.output().m_hOutputDriver = driver->handle();
    if (driver->symbol<void (*)()>("kesRecordingReset")) resetRecording(*driver);
  }
  ListingOutput list() {
    resetRecording(*driver);
    doc.output().m_RunState = kRunGoOn;
    ReportListing listing(doc, &facts);
    EXPECT_EQ(listing.WriteReportSpecification(0), 1);
    return listingOutput(recordingLog(*driver), fontIndex);
  }
  // The lines one routine writes, between two lines of its own.
  template <class F>
  ListingOutput listPart(F&& write) {
    resetRecording(*driver);
    doc.output().m_RunState = kRunGoOn;
    ReportListing listing(doc, &facts);
    listing.ListingSelectFont();
    write(listing);
    listing.ListingNewLine();
    return listingOutput(recordingLog(*driver), 0);
  }
  std::vector<std::string> shown() const {
    std::vector<std::string> out;
    for (const auto& m : host->messages()) out.push_back(m.text);
    return out;
  }
  TextItem* textOn(int line, int left, const std::string& t) {
    texts.push_back(std::make_unique<TextItem>());
    TextItem* item = texts.back().get();
    item->text = t;
    item->length = uint8_t(std::min<size_t>(t.size(), 255));
    item->textFlags = 0x10;
    at(item, line, left, int(t.size()));
    return item;
  }
};

const char* const kSqlTitles[] = {"SELECT STATEMENT",       "FORMAT INFORMATION", "DATABASE INFORMATION",
                                  "FILTER INFORMATION",     "FIELD INFORMATION",  "LINE INFORMATION",
                                  "SORT/GROUP INFORMATION", "REGIONAL SETTINGS"};

}  // namespace

// The report of five band lines, three fields and three calculations, a
// selection and a sort and group level, listed as the golden file holds
// it; every line starts with the font escape, the sections in order, and
// the job gets one final page.
TEST_F(ListingRun, SqlReportMatchesItsGoldenListing) {
  doc.m_sortFields[0] = c->IndexOfField(name);
  doc.m_groups[0].field = c->IndexOfField(name);
  doc.m_groups[0].settings = 0x04 | 0x02;
  doc.bandLine(2).conditionField = c->IndexOfField(big);
  doc.bandLine(3).heightMode = 1;
  doc.bandLine(3).height = 125;
  doc.m_printerDevice = "Office";
  doc.m_printerPort = "lp0";
  doc.m_printerDriver = "cups";
  const ListingOutput out = list();
  EXPECT_EQ(out.withoutEscape, 0);
  EXPECT_EQ(out.tooLong, 0);
  EXPECT_GE(out.ejects, 1);
  EXPECT_EQ(out.ejects, out.newPages);
  expectGoldenListing(out, "sql_report.txt");
  int at = 0;
  for (const char* title : kSqlTitles) {
    const int found = out.find(std::string("   ") + title, at);
    EXPECT_GT(found, at - 1) << title;
    at = std::max(at, found);
  }
}

// An Xbase report over a FoxPro table: the master block with the FPT memo
// file the table really uses (its date line shows), the file and query
// sections, the Multi-Scan block and the miscellaneous section.
TEST_F(ListingRun, XbaseReportListsTheMemoFileTheTableUses) {
  c->SetDataAccess(nullptr);
  for (int s = 0; s < 100; ++s) c->FreeTableSlot(s);
  c->ClearReadingOrder();
  setEdition(Edition::Xbase);
  const std::string dir = scratchDir("listing_xbase");
  for (const char* ext : {".dbf", ".fpt"})
    std::filesystem::copy_file(std::string(KES_FIXTURES) + "/tables/py_fpmemo" + ext, dir + "/SALES" + ext,
                               std::filesystem::copy_options::overwrite_existing);
  int slot = -1;
  ASSERT_EQ(c->xbase().mfopen(dir + "/SALES.dbf", &slot, true, "SALES"), 0);
  ASSERT_EQ(slot, 0);
  facts.times[dir + "/SALES.dbf"] = listingClock(2025, 1, 2, 3, 4, 5);
  facts.times[dir + "/SALES.FPT"] = listingClock(1999, 12, 31, 23, 59, 58);
  const std::string memo = c->xbase().MemoFilePath(0);
  ASSERT_EQ(memo, dir + "/SALES.fpt");
  facts.times[memo] = listingClock(1999, 12, 31, 23, 59, 58);
  setBandLines(doc, {kBandRecord});
  textOn(0, 0, "Sales");
  // No printer is named: the papers are the default printer's, here one.
  doc.m_printerPapers = [] { return std::vector<gdi::PrinterPaper>{{1, "Letter", 2794, 2159}}; };
  const ListingOutput out = list();
  setEdition(Edition::Sql);
  c->xbase().CloseFileSlot(slot, true);
  EXPECT_EQ(out.withoutEscape, 0);
  // A path longer than a line's room goes on in pieces on the next lines
  // at the same indent: the scratch folder's path may be that long, so the
  // pieces of the two files' paths are joined before the folder reads
  // <dir>.
  const std::string indent(12, ' ');
  const std::vector<std::string> paths = {indent + dir + "/SALES.dbf", indent + memo};
  auto partOfPath = [&paths](const std::string& line) {
    for (const std::string& p : paths)
      if (line.size() > 12 && line.size() < p.size() && p.compare(0, line.size(), line) == 0) return true;
    return false;
  };
  ListingOutput shownDir;
  for (size_t i = 0; i < out.lines.size(); ++i) {
    std::string line = out.lines[i];
    while (partOfPath(line) && i + 1 < out.lines.size() && out.lines[i + 1].compare(0, 12, indent) == 0)
      line += out.lines[++i].substr(12);
    shownDir.lines.push_back(line);
  }
  for (std::string& line : shownDir.lines)
    for (size_t p; (p = line.find(dir)) != std::string::npos;) line.replace(p, dir.size(), "<dir>");
  expectGoldenListing(shownDir, "xbase_report.txt");
  const int memoLine = shownDir.find("Master Memo File:");
  ASSERT_GE(memoLine, 0);
  EXPECT_EQ(shownDir.lines[size_t(memoLine + 1)], "            <dir>/SALES.fpt");
  EXPECT_EQ(shownDir.lines[size_t(memoLine + 2)], "            Date: 12/31/99        Time: 23:59:58");
  EXPECT_EQ(out.find(".DBT"), -1);
  EXPECT_GE(out.find("   MISCELLANEOUS INFORMATION"), 0);
  EXPECT_GE(out.find("     Multi-Scan:"), 0);
}

// A new report without items, criteria, levels, conditions or heights:
// every title in order, "None" under the five lists, report version 8.02,
// "Report Name:" None and an empty library line with a blank stamp line.
TEST_F(ListingRun, EmptyReportListsEveryTitleAndNone) {
  c->ClearReadingOrder();
  c->criteria().FreeCriteriaTree();
  const ListingOutput out = list();
  int at = 0;
  for (const char* title : kSqlTitles) {
    const int found = out.find(std::string("   ") + title, at);
    ASSERT_GE(found, at) << title;
    at = found;
  }
  EXPECT_EQ(std::count(out.lines.begin(), out.lines.end(), "        None"), 5) << out.text();
  EXPECT_GE(out.find("Report Name: None"), 0);
  EXPECT_GE(out.find("        Report Version: 8.02"), 0);
  const int library = out.find("        Report Library: ");
  ASSERT_GE(library, 0);
  EXPECT_EQ(out.lines[size_t(library + 1)], std::string(12, ' '));
}

// The listing tells what the settings hold: the page length by the paper's
// name with the PDF printer (which lists the usual sheets), and the memo
// editor as Preferences keeps it, whatever an old [Defaults] key says.
TEST_F(ListingRun, PaperAndMemoEditorAsTheSettingsHoldThem) {
  doc.m_printerDevice = std::string(gdi::kPdfPrinterName);
  struct Paper {
    uint16_t code;
    const char* line;
  } const papers[] = {{1, "          Page length: Letter"}, {9, "          Page length: A4"}};
  for (const Paper& k : papers) {
    doc.m_page.paperCode = k.code;
    const ListingOutput out = listPart([](ReportListing& l) { l.ListingFormatInformation(); });
    EXPECT_GE(out.find(k.line), 0) << out.text();
  }
  const std::string ini = libraryManager().iniPath();
  writePrivateProfileString("Defaults", "MemoEd", "0", ini);
  for (int memoEditor : {1, 0}) {
    writePrivateProfileString("Preferences", "MemoEd", memoEditor ? "1" : "0", ini);
    doc.m_settings.memoEditor = memoEditor;
    const ListingOutput out = listPart([](ReportListing& l) { l.ListingXbaseSettings(); });
    EXPECT_GE(out.find(memoEditor ? "        Memo Editor: Xbase Memo Editor" : "        Memo Editor: ASCII Editor"), 0)
        << out.text();
  }
  writePrivateProfileString("Defaults", "MemoEd", nullptr, ini);
  writePrivateProfileString("Preferences", "MemoEd", nullptr, ini);
}

// The text routines: a 150-character value in pieces of 63, 63 and 24;
// a missing file's stamp line of 12 blanks; a SELECT word of 200
// characters in pieces of the room after the continuation indent; a word
// that would reach column 75 moves to column 10; criteria text cut at the
// last blank before 72.
TEST_F(ListingRun, TextRoutinesWrapAtTheirColumns) {
  const std::string value(150, 'v');
  ListingOutput out = listPart([&](ReportListing& l) { l.ListingWriteLabelValue("Label:", value, false, nullptr, true); });
  ASSERT_EQ(out.lines.size(), 5u) << out.text();
  EXPECT_EQ(out.lines[1], "        Label: " + value.substr(0, 63));
  EXPECT_EQ(out.lines[2], std::string(12, ' ') + value.substr(63, 63));
  EXPECT_EQ(out.lines[3], std::string(12, ' ') + value.substr(126));
  EXPECT_EQ(out.lines[4], std::string(12, ' '));

  const std::string word(200, 'w');
  out = listPart([&](ReportListing& l) { l.ListingWriteWords("SELECT " + word + " FROM T", 8, 10); });
  ASSERT_EQ(out.lines.size(), 6u) << out.text();
  EXPECT_EQ(out.lines[1], "        SELECT ");
  EXPECT_EQ(out.lines[2], std::string(10, ' ') + word.substr(0, 65));
  EXPECT_EQ(out.lines[3], std::string(10, ' ') + word.substr(65, 65));
  EXPECT_EQ(out.lines[4], std::string(10, ' ') + word.substr(130, 65));
  EXPECT_EQ(out.lines[5], std::string(10, ' ') + word.substr(195) + " FROM T");

  out = listPart([&](ReportListing& l) { l.ListingWriteWords("A, B\nC " + std::string(64, 'x') + " D", 8, 10); });
  ASSERT_EQ(out.lines.size(), 5u) << out.text();
  EXPECT_EQ(out.lines[1], "        A, B");
  EXPECT_EQ(out.lines[2], "        C ");
  EXPECT_EQ(out.lines[3], std::string(10, ' ') + std::string(64, 'x') + " ");
  EXPECT_EQ(out.lines[4], std::string(10, ' ') + "D");

  char text[] = "one two three, four";
  char saved = 'z';
  char* rest = ReportListing(doc, &facts).ListingBreakText(text, 10, &saved);
  EXPECT_STREQ(text, "one two");
  EXPECT_STREQ(rest, "three, four");
  EXPECT_EQ(saved, 0);
  char commas[] = "aaaa,bbbbbbbbbbbb";
  rest = ReportListing(doc, &facts).ListingBreakText(commas, 8, &saved);
  EXPECT_STREQ(commas, "aaaa,");
  EXPECT_EQ(saved, 'b');
}

// toFile 1 writes nothing, calls no driver and leaves the run state.
TEST_F(ListingRun, FileFormIsSwitchedOff) {
  resetRecording(*driver);
  doc.output().m_RunState = 2;
  EXPECT_EQ(ReportListing(doc, &facts).WriteReportSpecification(1), 0);
  EXPECT_EQ(recordingLog(*driver), "");
  EXPECT_EQ(doc.output().m_RunState, 2);
}

// The item rows: a band line with two fields and a text in reading order,
// a new-page line, a blank line, a 43-character text cut to 27 and "...",
// a 21-character picture name cut to 17 and "..", a line and a box.
TEST_F(ListingRun, ItemRowsFollowTheColumnRules) {
  setBandLines(doc, {kBandTitle, kBandRecord, kBandRecord, kBandSummary, kBandPageFooter, kBandRecord});
  doc.bandLine(2).flags |= kLineNewPage;
  c->ClearReadingOrder();
  place(name, 1, 0, 0x10, 10);
  textOn(1, 150, "between");
  place(amount, 1, 300, kNumFixed | 0x3000, 8);
  textOn(0, 0, std::string(43, 't'));
  auto picture = std::make_unique<PictureItem>();
  picture->itemFlags = kItemPicture;
  picture->path = "/pictures/" + std::string(17, 'p') + ".png";
  at(picture.get(), 3, 0, 5);
  auto line = std::make_unique<BoxItem>();
  line->itemFlags = kItemLine;
  at(line.get(), 4, 0, 20);
  auto box = std::make_unique<BoxItem>();
  box->itemFlags = kItemBox;
  box->borderFlags = 0x0F;
  box->pattern = 3;
  at(box.get(), 4, 300, 20);
  const ListingOutput out = list();
  const int first = out.find("Title    1");
  ASSERT_GE(first, 0) << out.text();
  EXPECT_NE(out.lines[size_t(first)].find(std::string(27, 't') + "... T"), std::string::npos);
  EXPECT_NE(out.lines[size_t(first + 1)].find("NAME"), std::string::npos);
  EXPECT_NE(out.lines[size_t(first + 2)].find("between"), std::string::npos);
  EXPECT_NE(out.lines[size_t(first + 3)].find("AMOUNT"), std::string::npos);
  EXPECT_NE(out.lines[size_t(first + 4)].find("  3 ---------------- New-Page-Line"), std::string::npos);
  EXPECT_NE(out.lines[size_t(first + 5)].find(std::string(17, 'p') + ".. "), std::string::npos);
  EXPECT_NE(out.lines[size_t(first + 6)].find("Line1"), std::string::npos);
  EXPECT_NE(out.lines[size_t(first + 7)].find("Box1"), std::string::npos);
  EXPECT_NE(out.lines[size_t(first + 8)].find("  6 ------------------- Blank Line"), std::string::npos);
  // The line and box table: the unit on the first line row, the box's
  // sides "All" and pattern code 3 as pattern 2.
  const int table = out.find("LINE AND BOX FIELDS");
  const int boxRow = out.find("        Box1 ", table);
  ASSERT_GE(boxRow, 0);
  EXPECT_NE(out.lines[size_t(boxRow)].find("All      2"), std::string::npos) << out.lines[size_t(boxRow)];
  EXPECT_NE(out.lines[size_t(out.find("        Line1 ", table))].find(" In"), std::string::npos);
  c->ClearReadingOrder();
}

// Computed fields sorted by name (A, B, C) after the count line, a
// calculation on a total, the height overrides in points and inches, a
// NO RECORDS FOUND line with its Print If at column 56.
TEST_F(ListingRun, ComputedFieldsAndLineInformation) {
  c->ClearReadingOrder();
  FieldRecord* b = calc("B", "AMOUNT + 1");
  calc("A", "AMOUNT + 2");
  FieldRecord* total = field("C", kKindNumeric | kKindCalculated | kKindNotColumn);
  total->flags |= kFlagTotal;
  total->linkedField = c->IndexOfField(amount);
  b->kind |= kKindOnTotal;
  doc.bandLine(1).flags |= kLineNoRecords;
  doc.bandLine(2).heightMode = 1;
  doc.bandLine(2).height = 125;
  doc.bandLine(3).heightMode = 2;
  doc.bandLine(3).height = 125;
  const ListingOutput out = list();
  EXPECT_GE(out.find("     5 Calculated, 0 Parameter, and 1 Total Fields"), 0) << out.text();
  const int a = out.find("     A         (T.A "), bRow = out.find("     B         (T.B "),
            cRow = out.find("     C         (T.C ");
  ASSERT_GE(a, 0);
  EXPECT_LT(a, bRow);
  EXPECT_LT(bRow, cRow);
  EXPECT_NE(out.lines[size_t(bRow)].find("Numeric        Calculated from Total"), std::string::npos);
  EXPECT_EQ(out.lines[size_t(a + 1)], "        Formula: AMOUNT + 2");
  const int noRecords = out.find("NO RECORDS FOUND");
  ASSERT_GE(noRecords, 0);
  EXPECT_EQ(out.lines[size_t(noRecords)].find("True"), 56u) << out.lines[size_t(noRecords)];
  EXPECT_GE(out.find("Record       3   12.5 points"), 0) << out.text();
  EXPECT_GE(out.find("Summary      4   1.25 inches"), 0);
}

// A horizontal 3D bar chart with both grids and a user range; a pie
// chart's empty bars text leaves two blanks before 2D.
TEST_F(ListingRun, ChartLinesNameTypeGridAndRange) {
  c->ClearReadingOrder();
  setBandLines(doc, {kBandSummary});
  std::vector<std::unique_ptr<ChartEntry>> charts;
  for (int type : {4, 1}) {
    charts.push_back(std::make_unique<ChartEntry>());
    ChartEntry& e = *charts.back();
    e.itemFlags = kItemChart;
    e.chart = std::make_shared<CKesChart>(nullptr);
    e.chart->SetChartType(type);
    e.chart->SetChartStyle(1);
    e.chart->SetDisplayOptions(1, 1, 1, 1, 0);
    e.chart->SetValueRange(1.5, 20, 1);
    at(&e, 0, int(charts.size()) * 200, 20);
  }
  const ListingOutput out = list();
  EXPECT_GE(out.find("        Chart1  Bar (Simple, Bars = Horizontal, 3D, Grid lines = Both)"), 0) << out.text();
  EXPECT_GE(out.find("        Chart2  Pie (Simple,  2D, Grid lines = Both)"), 0);
  EXPECT_GE(out.find("        Range: User-defined, 1.500000 - 20.000000"), 0);
  c->ClearReadingOrder();
}

// Two sort levels with a group on the first; a group without a sort
// field starts its column at 40; regional ',' and '.' are named.
TEST_F(ListingRun, SortGroupRowsAndRegionalNames) {
  doc.m_sortFields[0] = c->IndexOfField(name);
  doc.m_sortFields[1] = c->IndexOfField(amount);
  doc.m_sortDirections[1] = 0;
  doc.m_groups[0].field = c->IndexOfField(name);
  doc.m_groups[2].field = c->IndexOfField(amount);
  doc.m_groups[2].settings = 0x20;
  doc.m_sortFields[2] = -1;
  doc.m_settings.locale.decimal = ',';
  doc.m_settings.locale.thousand = '.';
  const ListingOutput out = list();
  const int first = out.find("     1 T.NAME");
  ASSERT_GE(first, 0) << out.text();
  const std::string& one = out.lines[size_t(first)];
  EXPECT_EQ(one.substr(38, 1), "A");
  EXPECT_EQ(one.substr(40, 2), "1 ");
  EXPECT_NE(one.find("Always  N   N   N   N"), std::string::npos) << one;
  EXPECT_EQ(out.lines[size_t(first + 1)].substr(38), "D");
  const std::string& three = out.lines[size_t(first + 2)];
  EXPECT_EQ(three.substr(0, 42), std::string(40, ' ') + "3 ");
  EXPECT_NE(three.find("Always  N   N   N   Y"), std::string::npos) << three;
  EXPECT_GE(out.find("        Decimal point: COMMA"), 0);
  EXPECT_GE(out.find("        Thousands: DOT  "), 0);
}

// Every export the report keeps a file for is listed under its type's
// name, in the listing's order, each with its file.
TEST_F(ListingRun, ExportOptionsNameEveryType) {
  CKesExport* e = doc.exportSettings();
  ASSERT_NE(e, nullptr);
  struct Entry {
    int type;
    const char* heading;
  } const entries[] = {{kExportTypeText, "Text Export"},
                       {kExportTypeXbase, "Xbase Export"},
                       {kExportTypeWorksheet, "Worksheet Export"},
                       {kExportTypeRtf, "Rich Text Format (RTF) Export"},
                       {kExportTypeHtml, "HTML Export"},
                       {kExportTypeViewer, "ActiveX Viewer File Export"},
                       {kExportTypeTextData, "Text Data File Export"},
                       {kExportTypeMerge, "Word Merge File Export"}};
  for (const Entry& k : entries) e->FileOfType(k.type) = "/out/file" + std::to_string(k.type);
  const ListingOutput out = list();
  int at = out.find("        Export Options");
  ASSERT_GE(at, 0) << out.text();
  for (const Entry& k : entries) {
    const int line = out.find(std::string(10, ' ') + k.heading, at);
    ASSERT_GT(line, at) << k.heading << "\n" << out.text();
    EXPECT_NE(out.text().find("/out/file" + std::to_string(k.type)), std::string::npos) << k.heading;
    at = line;
  }
  EXPECT_EQ(out.find(std::string(11, ' ') + "Export"), -1) << out.text();
}

// The driver's failures: ordinal 14 answering 0 shows 626 once and the
// rest is discarded; a driver without ordinal 5 gets no line at all.
TEST_F(ListingRun, DriverFailuresStopTheListing) {
  resetRecording(*driver);
  forceAnswer(*driver, 14, 0);
  doc.output().m_RunState = kRunGoOn;
  EXPECT_EQ(ReportListing(doc, &facts).WriteReportSpecification(0), 1);
  const ListingOutput out = listingOutput(recordingLog(*driver), fontIndex);
  EXPECT_EQ(out.lines.size(), 1u);
  EXPECT_EQ(shown(), std::vector<std::string>{"Insufficient memory for print/preview"});
  EXPECT_EQ(doc.output().m_RunState, kRunDriverRefused);

  use("libkesrecnobegin.so");
  const ListingOutput none = list();
  EXPECT_TRUE(none.lines.empty()) << recordingLog(*driver);
  EXPECT_EQ(recordingLog(*driver).find("\n14("), std::string::npos);
}

// A cancel noticed while the system block is written lets that block's
// lines go out and skips every later section.
TEST_F(ListingRun, CancelStopsAtTheNextSection) {
  static int polls;
  polls = 0;
  setRunAbortPump([](void*) { return ++polls == 2; }, nullptr);
  const ListingOutput out = list();
  EXPECT_GE(out.find("Report Version:"), 0);
  EXPECT_EQ(out.find("SELECT STATEMENT"), -1);
  EXPECT_EQ(out.find("REGIONAL SETTINGS"), -1);
  // The page is left to the caller once the run state is not 0.
  EXPECT_EQ(out.ejects, 0);
  EXPECT_EQ(doc.output().m_RunState, kRunCancelled);
  setRunAbortPump(nullptr, nullptr);

  // In the preview the full page waits for the user, who cancels: the
  // rest of the section is discarded and the later sections skipped.
  int waits = 0;
  doc.m_bPreviewOpen = true;
  doc.m_previewWaitForPage = [&waits](CKesDoc& d, bool) {
    ++waits;
    d.output().m_RunState = kRunCancelled;
  };
  const ListingOutput preview = list();
  doc.m_bPreviewOpen = false;
  doc.m_previewWaitForPage = nullptr;
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(preview.ejects, 0);
  EXPECT_GE(preview.find("FIELD INFORMATION"), 0);
  EXPECT_EQ(preview.find("SORT/GROUP INFORMATION"), -1);
}

// Passwords are listed as set, never in the clear.
TEST_F(ListingRun, PasswordsAreNeverPrinted) {
  doc.m_strDesignerPassword = "SecretDesign";
  doc.m_strRuntimePassword = "RunSecret";
  const ListingOutput out = list();
  EXPECT_GE(out.find("        Designer Password: ********"), 0);
  EXPECT_GE(out.find("        Runtime Password: ********"), 0);
  EXPECT_EQ(out.text().find("SecretDesign"), std::string::npos);
  EXPECT_EQ(out.text().find("RunSecret"), std::string::npos);
}

// Damaged reports list without a crash: references beyond the field
// list, unknown band kinds, indexes outside their tables, names holding
// "%" and 0xFF bytes, a formula of 2,000 characters; no line passes 128.
TEST_F(ListingRun, DamagedReportListsWithinTheLine) {
  doc.bandLine(1).kind = 200;
  doc.bandLine(2).conditionField = 9999;
  doc.m_sortFields[0] = 7777;
  doc.m_groups[0].field = 8888;
  doc.m_page.fieldIndex = 5555;
  name->name = "%s%n%x\xFF\xFF";
  name->colour = 99;
  name->typeface = 999;
  amount->format = 0x0F;
  doubled->expressionText = std::string(2000, '+');
  doc.bandLine(3).heightMode = 7;
  TextItem* t = textOn(3, 0, std::string("100%s\xFF", 6));
  t->textFlags = 0xF0;
  auto box = std::make_unique<BoxItem>();
  box->itemFlags = kItemBox;
  box->pattern = 77;
  box->lineColour = 200;
  box->shadeBackground = 31;
  at(box.get(), 4, 0, 5);
  auto picture = std::make_unique<PictureItem>();
  picture->itemFlags = kItemPicture;
  picture->fitMode = 9;
  at(picture.get(), 4, 100, 5);
  doc.m_settings.locale.decimal = '#';
  const ListingOutput out = list();
  EXPECT_EQ(out.tooLong, 0);
  EXPECT_EQ(out.withoutEscape, 0);
  EXPECT_GE(out.find("Decimal point: ??"), 0);
  EXPECT_GE(out.find("%s%n%x"), 0);
  EXPECT_GE(out.find(" ?? "), 0);
  c->ClearReadingOrder();
}

// Random layouts and settings list within the line under the sanitizers.
TEST_F(ListingRun, RandomReportsList) {
  std::mt19937 random(20261214);
  std::vector<std::unique_ptr<BoxItem>> boxes;
  for (int round = 0; round < 20; ++round) {
    c->ClearReadingOrder();
    std::vector<uint8_t> kinds;
    const int lines = 1 + int(random() % 8);
    for (int i = 0; i < lines; ++i) kinds.push_back(uint8_t(random() % 256 == 255 ? 60 : random() % 255));
    setBandLines(doc, kinds);
    for (int i = 0; i < lines; ++i) {
      BandLine& b = doc.bandLine(i);
      b.flags = uint8_t(random());
      b.conditionField = int32_t(random() % 12) - 2;
      b.heightMode = uint8_t(random() % 4);
      b.height = int32_t(random() % 100000);
    }
    boxes.clear();
    for (int i = 0; i < 6; ++i) {
      boxes.push_back(std::make_unique<BoxItem>());
      BoxItem& x = *boxes.back();
      x.itemFlags = (random() % 2) ? kItemBox : kItemLine;
      x.pattern = uint8_t(random());
      x.lineColour = uint8_t(random());
      x.fillColour = uint8_t(random());
      x.borderFlags = uint16_t(random());
      x.colour = uint8_t(random());
      x.typeface = int32_t(random() % 2000) - 100;
      at(&x, int(random() % uint32_t(lines)), int(random() % 600), int(random() % 60));
    }
    for (int level = 0; level < 8; ++level) {
      doc.m_sortFields[size_t(level)] = int32_t(random() % 12) - 2;
      doc.m_groups[size_t(level)].field = int32_t(random() % 12) - 2;
      doc.m_groups[size_t(level)].settings = uint8_t(random());
    }
    const ListingOutput out = list();
    EXPECT_EQ(out.tooLong, 0);
    EXPECT_EQ(out.withoutEscape, 0);
  }
  c->ClearReadingOrder();
}

// File > Print with "Report Specification" (mode 2) to the PDF printer:
// the print path calls the listing through the layout view's link, and
// the PDF holds every section title.
TEST_F(ListingRun, PrintedListingHoldsEverySectionTitle) {
  const std::string pdf = scratchDir("listing_print") + "/listing.pdf";
  use("libkespd.so");
  setUpPdfPrint(doc, pdf);
  doc.m_layoutViewLinks.writeReportSpecification = [this](int toFile) {
    return ReportListing(doc, &facts).WriteReportSpecification(toFile);
  };
  doc.m_runMode = 2;
  PrintReport(doc, 0, 0);
  doc.m_layoutViewLinks.writeReportSpecification = nullptr;
  OutputJobRecord& job = *doc.output().m_pJobRecord;
  if (job.get(kJobPrinterDC)) gdi::deleteDC(uint32_t(job.get(kJobPrinterDC)));
  job.set(kJobPrinterDC, 0);
  const std::string text = pdfText(pdf);
  for (const char* title : kSqlTitles) EXPECT_NE(text.find(title), std::string::npos) << title;
  EXPECT_NE(text.find("Kestrin Report Designer SQL Edition"), std::string::npos);
}

// Related tables by their order byte, equal bytes by slot: order bytes 2,
// 1 and 1 in slots 1, 2 and 3 list slots 2, 3 and 1, each with its alias
// note, then the joins.
TEST_F(ListingRun, RelatedTablesFollowTheirOrderByte) {
  const char* paths[] = {"ONE", "TWO", "THREE"};
  const uint8_t orders[] = {2, 1, 1};
  for (int i = 0; i < 3; ++i) {
    const int s = c->NewTableSlot();
    ASSERT_EQ(s, i + 1);
    std::strcpy(c->m_slots[size_t(s)]->path, paths[i]);
    std::snprintf(c->m_slots[size_t(s)]->alias, 9, "A%d", s);
    c->m_slots[size_t(s)]->joinLevel = orders[i];
  }
  const ListingOutput out = list();
  const int related = out.find("        Related Tables:");
  ASSERT_GE(related, 0) << out.text();
  std::vector<std::string> order;
  for (int at = out.find("        Table: ", related); at >= 0; at = out.find("        Table: ", at + 1))
    order.push_back(out.lines[size_t(at)].substr(15));
  EXPECT_EQ(order, (std::vector<std::string>{"TWO", "THREE", "ONE"}));
  EXPECT_EQ(out.lines[size_t(out.find("        Table: TWO") + 1)], "               (Alias: A2)");
  EXPECT_GE(out.find("        Table Joins:", related), 0);
}

namespace {

// The Xbase edition's related files over the relation tests' tables: ORD
// the master, CUST a lookup, LINE and NOTE scans of ORD.
struct ListingRelatedFiles : Related {
  std::unique_ptr<DriverModule> driver;
  FixedListingFacts facts;
  void SetUp() override {
    Related::SetUp();
    relateSample();
    addTestFonts(doc.output());
    setBandLines(doc, {kBandRecord});
    driver = std::make_unique<DriverModule>("libkesrecord.so");
    doc.output().m_hOutputDriver = driver->handle();
    resetRecording(*driver);
  }
  void TearDown() override {
    doc.output().m_hOutputDriver = nullptr;
    driver.reset();
    setEdition(Edition::Sql);
  }
};

}  // namespace

// The related files each with its record count, index and key lines, the
// first under "Related Files:"; the scan group lists both scan files'
// aliases and its failure rule.
TEST_F(ListingRelatedFiles, RelatedFilesAndScanGroupsAreListed) {
  EXPECT_EQ(ReportListing(doc, &facts).WriteReportSpecification(0), 1);
  const ListingOutput out = listingOutput(recordingLog(*driver), std::max(0, doc.FindFixedPitchFont()));
  SCOPED_TRACE(out.text());
  const int related = out.find("        Related Files:");
  ASSERT_GE(related, 0);
  EXPECT_EQ(out.find("        Related Files:", related + 1), -1);
  int counts = 0;
  for (int at = out.find("     Record Count: "); at >= 0; at = out.find("     Record Count: ", at + 1)) ++counts;
  EXPECT_EQ(counts, 4);
  EXPECT_GE(out.find("     Link Type: Numeric", related), related);
  EXPECT_GE(out.find("     Link Type: Character", related), related);
  const int groups = out.find("        Scan Groups:");
  ASSERT_GE(groups, 0);
  const int first = out.find("          LINE", groups);
  ASSERT_GT(first, groups);
  EXPECT_EQ(out.lines[size_t(first + 1)], "          NOTE");
  EXPECT_EQ(out.lines[size_t(first + 2)], "          Continue on group failure");
}

// Related files and their indexes are named relative to the master file's
// folder (the master itself stays whole); a text file attached as a table
// has its line after the master block. With a database container the
// files are named by their tables there, a related file's index by its
// table's structural index.
TEST_F(ListingRelatedFiles, PathsRelativeToTheMasterTextFileAndContainer) {
  const std::string textPath = write("letter.txt", "Just a letter\r\n");
  ASSERT_EQ(c->OpenTextFileTable(textPath, "LETTER"), 0);
  ASSERT_EQ(ReportListing(doc, &facts).WriteReportSpecification(0), 1);
  {
    const ListingOutput out = listingOutput(recordingLog(*driver), std::max(0, doc.FindFixedPitchFont()));
    SCOPED_TRACE(out.text());
    const int master = out.find("        Master File:");
    ASSERT_GE(master, 0);
    EXPECT_EQ(out.lines[size_t(master + 1)], "            " + dir + "/ord.dbf");
    const int related = out.find("        Related Files:");
    ASSERT_GT(related, master);
    EXPECT_EQ(out.lines[size_t(related + 1)], "            line.dbf");
    EXPECT_GT(out.find("            line.ntx", related), related);
    EXPECT_GT(out.find("            cust.dbf", related), related);
    EXPECT_GT(out.find("            cust.ntx", related), related);
    EXPECT_EQ(out.find("            " + dir + "/cust", related), -1);
    const int text = out.find("        Text File:");
    ASSERT_GT(text, master);
    EXPECT_LT(text, related);
    EXPECT_EQ(out.lines[size_t(text + 1)], "            " + textPath);
  }

  KesDocXbase& state = doc.xbase();
  state.m_containerPath = dir + "/shop.dbc";
  state.AddContainerTable("ORDERS", dir + "/ord.dbf", 1);
  state.AddContainerTable("CUSTOMERS", dir + "/cust.dbf", 2);
  resetRecording(*driver);
  ASSERT_EQ(ReportListing(doc, &facts).WriteReportSpecification(0), 1);
  const ListingOutput out = listingOutput(recordingLog(*driver), std::max(0, doc.FindFixedPitchFont()));
  SCOPED_TRACE(out.text());
  const int container = out.find("        Database Container:");
  ASSERT_GE(container, 0);
  EXPECT_EQ(out.lines[size_t(container + 1)], "            " + dir + "/shop.dbc");
  const int master = out.find("        Master File:");
  ASSERT_GT(master, container);
  EXPECT_EQ(out.lines[size_t(master + 1)], "            ORDERS");
  const int related = out.find("        Related Files:");
  ASSERT_GT(related, master);
  // A file the container does not hold keeps its relative path.
  EXPECT_EQ(out.lines[size_t(related + 1)], "            line.dbf");
  const int cust = out.find("            CUSTOMERS", related);
  ASSERT_GT(cust, related);
  const int index = out.find("            Index:", cust);
  ASSERT_GT(index, cust);
  EXPECT_EQ(out.lines[size_t(index + 1)], "            CUSTOMERS");
  EXPECT_EQ(out.find("            " + dir + "/cust.cdx", index), index + 3);
}

// A related file reached through a key index built for its link names
// that index without the key index's extension.
TEST_F(ListingRelatedFiles, AKeyIndexIsNamedWithoutItsExtension) {
  XbaseFileSlot* s = x().fileSlot(cust);
  s->keyIndexFlag = 1;
  s->keyExpression = "CUSTNO";
  s->indexName = dir + "/CUST.kesx";
  ASSERT_EQ(ReportListing(doc, &facts).WriteReportSpecification(0), 1);
  const ListingOutput out = listingOutput(recordingLog(*driver), std::max(0, doc.FindFixedPitchFont()));
  SCOPED_TRACE(out.text());
  const int related = out.find("        Related Files:");
  ASSERT_GE(related, 0);
  const int file = out.find("            cust.dbf", related);
  ASSERT_GT(file, related);
  EXPECT_EQ(out.find("kesx"), -1);
  EXPECT_EQ(out.find("KESX"), -1);
  EXPECT_GT(out.find("            CUST", file + 1), file);
}
