// The Xbase edition's related report end to end, over the demo's FoxPro
// tables: ORDERS scoped through its master index (kept in a folder of its
// own), CUSTOMER a lookup through a key index built on CUSTNO, LINES a
// scan of ORDERS under two aliases (one scan group). The report, built by
// a report script with the relations defined first, prints the scope's
// low text, each order's customer through CLOOKUP, DELETED and, on a line
// tied to the scan of LINES, the record numbers of both aliases. Saved as
// a report file, it is opened again after its master index moved to the
// data folder with its tag renamed; the tag is chosen when asked and the
// report prints the same.
#include <gtest/gtest.h>

#include <QProcess>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/report_script.h"
#include "data/xbase/composite_xbase.h"
#include "data/xbase/link_key_index.h"
#include "dialogs/report/install_report_dialogs.h"
#include "dialogs/report/print_command.h"
#include "dialogs/xbase/relations_dialog.h"
#include "document/kes_doc.h"
#include "document/rep_io.h"
#include "expr/expr_engine.h"
#include "output/job_record.h"
#include "platform/edition.h"
#include "platform/gdi/dc.h"
#include "platform/ui/dialog.h"
#include "platform/ui/scripted_host.h"
#include "samples/sample_data.h"
#include "samples/writers/index_files.h"
#include "tests/app/edition_scope.h"
#include "tests/document/text_run.h"
#include "tests/support/testsupport.h"

using namespace kes;
using namespace kes::test;

namespace {

namespace fs = std::filesystem;

constexpr int kOrders = 40;
constexpr int kFirst = 5, kLast = 12;  // the master scope, as order numbers

// One item a line: the header, the order line and, on the lines tied to
// the scans, the record number of each alias.
const char* const kScript =
    "[Report]\r\nReportName=Related sample\r\n"
    "[PageHeader]\r\nCalcChar=Low,F,0,0,,30,\"\"Orders from \"+LOSCOPE()\"\r\n"
    "[Record]\r\nCalcChar=OrderLine,F,0,0,,90,\"\"Order \"+ORDERS->ORDNO+\" \"+"
    "TRIM(CLOOKUP(ORDERS->CUSTNO,\"NAME\",\"CUSTOMER\",\"CUSTOMER.CDX\",\"CUSTNO\"))+\" \"+"
    "TRIM(CUSTOMER->CITY)+IIF(DELETED(ORDERS),\" deleted\",\" kept\")\"\r\n"
    "[Record]\r\nCalcChar=LineRec,F,0.3,0,,20,\"\"line \"+LTRIM(STR(RECNO(LINES)))\"\r\n"
    "[Record]\r\nCalcChar=LineRec2,F,0.3,0,,20,\"\"lineb \"+LTRIM(STR(RECNO(LINEB)))\"\r\n";

struct XbaseSampleReport : ::testing::Test {
  ScriptedDialogHost host;
  std::unique_ptr<EditionScope> xbase;
  std::unique_ptr<CKesDoc> doc;
  std::unique_ptr<DriverModule> driver;
  std::unique_ptr<QWidget> frame;
  std::string dir, data;

  void SetUp() override {
    ensureApp();
    xbase = std::make_unique<EditionScope>(Edition::Xbase);
    dir = scratchDir("xbase_sample_report");
    data = dir + "/data";
    fs::create_directories(data);
    fs::create_directories(dir + "/index");
    samples::writeXbaseSet(data, kOrders, true);
    // The master index starts in a folder of its own.
    fs::rename(data + "/ORDERS.CDX", dir + "/index/ORDERS.CDX");
    frame = std::make_unique<QWidget>();
    driver = std::make_unique<DriverModule>("libkespd.so");
  }
  void TearDown() override {
    if (doc) {
      OutputJobRecord& job = *doc->output().m_pJobRecord;
      if (job.get(kJobPrinterDC)) gdi::deleteDC(uint32_t(job.get(kJobPrinterDC)));
      job.set(kJobPrinterDC, 0);
      doc->output().m_hOutputDriver = nullptr;
      doc->dialogs().SetFrameWindow(nullptr);
      doc->dialogs().SetMainWindow(nullptr);
      doc->composite()->ClearDataModel();
      doc.reset();
    }
    driver.reset();
  }

  KesCompositeXbase& x() { return doc->composite()->xbase(); }
  int position(int slot, const char* name) const {
    int i = 0;
    for (FieldRecord* f = doc->composite()->firstField(); f; f = f->nextInList, ++i)
      if (f->fileSlot == slot && f->name == name) return i;
    return -1;
  }
  std::vector<std::string> shown() const {
    std::vector<std::string> out;
    for (const auto& m : host.messages()) out.push_back(m.text);
    return out;
  }

  // ORDERS in slot 0 scoped by its index, the relations, then the bands.
  void build(const char* script = kScript) {
    doc = std::make_unique<CKesDoc>();
    ASSERT_TRUE(doc->CreateReportObjects());
    CKesComposite* c = doc->composite();
    ASSERT_EQ(c->expr().StartExpressionEngine(kXbaseWorkAreaSize, kXbaseLongestString), 0);
    addTestFonts(doc->output());
    c->m_longCharLimit = 80;
    c->m_memoLimit = 30;
    int slot = -1;
    ASSERT_EQ(x().mfopen(data + "/ORDERS.DBF", &slot, true, nullptr), 0);
    ASSERT_EQ(slot, 0);
    doc->ApplyNewReportDefaults(false, false);

    MasterTableSettings master;
    c->GetMasterTableSettings(master);
    master.indexPath = dir + "/index/ORDERS.CDX";
    master.tag = "ORDNO";
    master.keyType = kKeyTypeCharacter;
    master.startText = samples::orderKey(kFirst);
    master.endText = samples::orderKey(kLast);
    ASSERT_EQ(c->ValidateMasterTableSettings(master), 0);
    c->ApplyMasterTableSettings(master);

    int cust = -1, lines = -1, lineb = -1;
    ASSERT_EQ(x().mfopen(data + "/CUSTOMER.DBF", &cust, true, "CUSTOMER"), 0);
    XbaseFileSlot* s = x().fileSlot(cust);
    s->keyIndexFlag = 1;
    s->keyExpression = "CUSTNO";
    const std::string keyIndex = LinkKeyIndexPath("CUSTOMER");
    ASSERT_EQ(CreateLinkKeyIndex(s->path, s->keyExpression, keyIndex), 0);
    ASSERT_EQ(x().DefineRelation(cust, position(0, "CUSTNO"), keyIndex, 0, kRelNoMatchBlank, 0, ""), 0);
    ASSERT_EQ(x().mfopen(data + "/LINES.DBF", &lines, true, "LINES"), 0);
    ASSERT_EQ(x().DefineRelation(lines, position(0, "ORDNO"), data + "/LINES.CDX", 2, kRelNoMatchBlank, 0, "ORDNO"), 0);
    ASSERT_EQ(x().mfopen(data + "/LINES.DBF", &lineb, true, "LINEB"), 0);
    ASSERT_EQ(x().DefineRelation(lineb, position(0, "ORDNO"), data + "/LINES.CDX", 2, kRelNoMatchBlank, 0, "ORDNO"), 0);
    // The related tables' fields stand in the field list, not on the
    // layout, as the Relations dialog leaves them.
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
      if (f->fileSlot != 0) f->flags |= kFlagNewField;

    writeFile(dir + "/related.kss", script);
    doc->m_scriptPath = dir + "/related.kss";
    ASSERT_TRUE(RunReportScript(*doc)) << (shown().empty() ? "" : shown()[0]);
    // The second and third record lines print while their alias scans.
    int last = -1;
    for (int i = 0; i < kMaxBandLines && doc->bandLine(i).kind != kBandEnd; ++i)
      if (doc->bandLine(i).kind == kBandRecord) last = i;
    ASSERT_EQ(doc->bandLine(last - 2).kind, kBandRecord);
    doc->bandLine(last - 1).options = uint8_t(lines);
    doc->bandLine(last).options = uint8_t(lineb);
  }

  // File > Print to the PDF printer: the printed lines.
  std::vector<std::string> print(const std::string& name, bool reopened) {
    const std::string pdf = printTo(name, reopened);
    return wordsByLine(popplerOutput("pdftotext", {"-layout", pdf}));
  }
  // The same; the PDF's path.
  std::string printTo(const std::string& name, bool reopened) {
    doc->dialogs().SetFrameWindow(frame.get());
    doc->dialogs().SetMainWindow(frame.get());
    doc->output().m_hOutputDriver = driver->handle();
    const std::string pdf = dir + "/" + name + ".pdf";
    // The report reopened keeps the fonts it was saved with.
    const FontTable fonts = doc->output().m_FontTable;
    setUpPdfPrint(*doc, pdf);
    if (reopened) doc->output().m_FontTable = fonts;
    InstallReportDialogs(*doc);
    doc->m_runPrintDialog = [](CKesDoc&) { return 1; };
    EXPECT_EQ(PrintReport(*doc, 1, 1), 0);
    return pdf;
  }
};

// What the scoped orders print: "Order N name city kept" for every
// combination of an order, "line R" for each record R of its lines while
// LINES scans them and "lineb R" while LINEB does.
void expectPrinted(const std::vector<std::string>& lines) {
  const int customers = samples::customerCount(kOrders);
  std::set<std::string> orders, expectedOrders, lineRecords[2], expectedLineRecords;
  int record = 0;
  for (int n = 1; n <= kOrders; ++n) {
    const samples::Order o = samples::makeOrder(n, customers);
    for (size_t i = 0; i < o.lines.size(); ++i) {
      ++record;
      if (n >= kFirst && n <= kLast) expectedLineRecords.insert(std::to_string(record));
    }
    const samples::Customer k = samples::makeCustomer(o.customer);
    if (n >= kFirst && n <= kLast) expectedOrders.insert("Order " + samples::orderKey(n) + " " + k.name + " " + k.city + " kept");
  }
  bool low = false;
  for (const std::string& line : lines) {
    if (line == "Orders from " + samples::orderKey(kFirst)) low = true;
    if (line.rfind("Order ", 0) == 0) orders.insert(line);
    if (line.rfind("line ", 0) == 0) lineRecords[0].insert(line.substr(5));
    if (line.rfind("lineb ", 0) == 0) lineRecords[1].insert(line.substr(6));
  }
  EXPECT_TRUE(low);
  EXPECT_EQ(orders, expectedOrders);
  EXPECT_EQ(lineRecords[0], expectedLineRecords);
  EXPECT_EQ(lineRecords[1], expectedLineRecords);
}

std::vector<std::string> withoutPageHeaders(std::vector<std::string> lines) {
  lines.erase(std::remove(lines.begin(), lines.end(), "Orders from " + samples::orderKey(kFirst)), lines.end());
  return lines;
}

}  // namespace

TEST_F(XbaseSampleReport, PrintsItsScopeLookupsAndScanAndAgainAfterItsIndexMoved) {
  build();
  const std::vector<std::string> first = print("first", false);
  EXPECT_TRUE(shown().empty()) << shown()[0];
  expectPrinted(first);
  // KES_KEEP_SAMPLE names a folder that keeps the report as it opens
  // anywhere (tests/fixtures/xbase_sample was made so): saved beside its
  // tables, whose master it then names relative to itself, with the
  // master index beside them too.
  if (const char* keep = std::getenv("KES_KEEP_SAMPLE")) {
    const std::string kept = data + "/related.kxb";
    ASSERT_EQ(doc->repIO()->WriteToStorage(kept), 0);
    fs::create_directories(keep);
    const auto over = fs::copy_options::overwrite_existing;
    for (const fs::directory_entry& e : fs::directory_iterator(data)) fs::copy(e.path(), keep, over);
    for (const std::string& file : {dir + "/index/ORDERS.CDX", dir + "/related.kss", dir + "/first.pdf"})
      fs::copy(file, keep, over);
    fs::remove(kept);
  }
  const std::string saved = dir + "/related.kxb";
  ASSERT_EQ(doc->repIO()->WriteToStorage(saved), 0);

  // The master index moves beside the tables and its tag is renamed.
  std::vector<ixw::KeyEntry> keys;
  for (int n = 1; n <= kOrders; ++n) keys.push_back({samples::orderKey(n), uint32_t(n)});
  fs::remove(dir + "/index/ORDERS.CDX");
  ixw::FoxSpec fox;
  fox.keyLength = samples::kOrderKeyWidth;
  fox.expression = "ORDNO";
  samples::writeIndexFile(data + "/ORDERS.CDX", ixw::cdxFile({{"BYORDNO", keys, fox}}));

  InstallXbaseDialogs(*doc);
  std::vector<std::string> offered;
  host.onDialog("DGetTag", [&](Dialog& d) {
    for (int i = 0; i < d.count(200); ++i) offered.push_back(d.itemText(200, i));
    d.userSelect(200, d.findStringExact(200, -1, "BYORDNO"));
    d.userClick(kIdOk);
  });
  host.clearMessages();
  doc->m_szCurrentFilePath = saved;
  ASSERT_EQ(doc->OnOpenDocument(saved), 1) << (shown().empty() ? "" : shown()[0]);
  EXPECT_EQ(offered, std::vector<std::string>{"BYORDNO"});
  ASSERT_NE(x().fileSlot(0), nullptr);
  EXPECT_EQ(x().fileSlot(0)->tagName, "BYORDNO");
  host.clearMessages();
  // The same lines; the reopened report's faces come from the font list
  // of this machine, whose heights may break its pages elsewhere.
  const std::vector<std::string> again = print("reopened", true);
  EXPECT_TRUE(shown().empty()) << shown()[0];
  expectPrinted(again);
  EXPECT_EQ(withoutPageHeaders(again), withoutPageHeaders(first));
}

// A report saved and opened again prints its items where and in the faces
// it did: a text item and a field share the order line, the item on the
// next line is in another face, and the printer offers the three faces.
TEST_F(XbaseSampleReport, AReopenedReportPrintsItsItemsInTheirPlacesAndFaces) {
  build("[Report]\r\nReportName=Faces\r\n[PageHeader]\r\nTextField=\"Orders\",F,0\r\n"
        "[Record]\r\nTextField=\"Order\",F,0\r\nCharField=ORDNO,F,1,0,,7\r\n"
        "[Record]\r\nTextField=\"Serif\",F,0\r\n[Record]\r\n[Record]\r\n");
  doc->m_docFonts.printerFonts = [] {
    PrinterFonts p{true, 300, 300, {}};
    for (const char* face : {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"}) {
      PrinterFontFamily family{face, kTrueTypeFontType, {PrinterFontVariant{}}};
      family.variants[0].weight = 400;
      p.families.push_back(family);
    }
    return p;
  };
  // The layout's row unit as the program's settings make it at start: the
  // reading order takes the items line by line.
  doc->m_rowUnit = uint16_t(kLayoutColumns * doc->m_pixelsPerInchX / 10);
  doc->ResetFontTable(true);
  for (TextItem* t = doc->textItems(); t; t = t->nextInList)
    if (t->text == "Serif") t->faceName = "DejaVu Serif";
  doc->RecalcItemMetrics(0, 0, 0);

  // Each word printed with its place on the page, and the faces used.
  auto printed = [&](const char* name) {
    print(name, true);
    const std::string pdf = dir + "/" + name + ".pdf";
    QProcess pdffonts;
    pdffonts.start("pdffonts", {QString::fromStdString(pdf)});
    EXPECT_TRUE(pdffonts.waitForFinished(test::kHangBoundMs));
    const std::string fonts = pdffonts.readAllStandardOutput().toStdString();
    std::vector<std::string> faces;
    for (const char* face : {"DejaVuSans ", "DejaVuSerif ", "NimbusSans"})
      if (fonts.find(face) != std::string::npos) faces.push_back(face);
    // The words from the first page on (the title differs).
    const std::string words = popplerOutput("pdftotext", {"-bbox", pdf});
    return std::make_pair(words.substr(std::min(words.find("<page"), words.size())), faces);
  };
  const auto first = printed("first");
  EXPECT_TRUE(shown().empty()) << shown()[0];
  EXPECT_EQ(first.second, (std::vector<std::string>{"DejaVuSans ", "DejaVuSerif "}));
  // The field stands on the row of the text of its line.
  auto top = [&](const std::string& words, const std::string& word) {
    const size_t at = words.find(">" + word + "<");
    const size_t y = words.rfind("yMin=\"", at);
    return at == std::string::npos || y == std::string::npos ? std::string() : words.substr(y, 16);
  };
  EXPECT_FALSE(top(first.first, "Order").empty());
  EXPECT_EQ(top(first.first, samples::orderKey(kFirst)), top(first.first, "Order"));

  const std::string saved = dir + "/faces.kxb";
  ASSERT_EQ(doc->repIO()->WriteToStorage(saved), 0);
  InstallXbaseDialogs(*doc);
  doc->m_szCurrentFilePath = saved;
  ASSERT_EQ(doc->OnOpenDocument(saved), 1) << (shown().empty() ? "" : shown()[0]);
  const auto again = printed("reopened");
  EXPECT_TRUE(shown().empty()) << shown()[0];
  EXPECT_EQ(again.second, first.second);
  EXPECT_EQ(again.first, first.first);
}

// A damaged or cut file stops the run with a message naming it, and no
// PDF is left: a lookup's index of zeros, a page of zeros in the scan's or
// the master's index, a related or the master table cut short after the
// report opened it (its header promises more records than it holds).
struct DamagedFile {
  const char* what;
  const char* file;  // below the scratch folder
  size_t from, to;   // the bytes zeroed; none: the table keeps its header and first record
  const char* shown;
};

void PrintTo(const DamagedFile& k, std::ostream* out) { *out << k.what; }

struct XbaseSampleDamage : XbaseSampleReport, ::testing::WithParamInterface<DamagedFile> {};

TEST_P(XbaseSampleDamage, StopsTheRunNamingTheFile) {
  const DamagedFile& k = GetParam();
  build();
  const std::string path = dir + "/" + k.file;
  if (k.to > k.from) {
    std::string bytes = readFile(path);
    ASSERT_LE(std::min(k.to, bytes.size()), bytes.size());
    std::fill(bytes.begin() + std::ptrdiff_t(k.from), bytes.begin() + std::ptrdiff_t(std::min(k.to, bytes.size())), '\0');
    writeFile(path, bytes);
  } else {
    const std::string bytes = readFile(path);
    ASSERT_GE(bytes.size(), 12u);
    const size_t header = uint8_t(bytes[8]) | size_t(uint8_t(bytes[9])) << 8;
    const size_t record = uint8_t(bytes[10]) | size_t(uint8_t(bytes[11])) << 8;
    fs::resize_file(path, header + record);
  }
  host.clearMessages();
  printTo("damaged", false);
  EXPECT_EQ(shown(), std::vector<std::string>{k.shown});
  EXPECT_EQ(doc->output().m_RunState, kRunFailed);
  EXPECT_FALSE(fileExists(dir + "/damaged.pdf"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, XbaseSampleDamage,
    ::testing::Values(DamagedFile{"lookup index of zeros", "data/CUSTOMER.CDX", 0, SIZE_MAX, "Invalid index file: CUSTOMER.CDX"},
                      DamagedFile{"scan index page of zeros", "data/LINES.CDX", 2048, 2560, "Invalid index file: LINES.CDX"},
                      DamagedFile{"master index page of zeros", "index/ORDERS.CDX", 2048, 2560,
                                  "Invalid index file: ORDERS.CDX"},
                      DamagedFile{"related table cut", "data/LINES.DBF", 0, 0, "Cannot read table: LINES.DBF"},
                      DamagedFile{"master table cut", "data/ORDERS.DBF", 0, 0, "Cannot read table: ORDERS.DBF"}));
