// A grouped report's totals over a SQLite table of orders, against the
// sqlite3 command-line tool computing the same totals. The table has
// three group keys (region, branch, rep), an amount and a quantity; the
// totals are count, sum, average, minimum and maximum of the amount and
// the sum of the quantity at each group level and for the whole report.
//
// BM_Sqlite3Totals times sqlite3 running four GROUP BY queries joined by
// UNION ALL. BM_ReportTotals prepares and runs the report through the
// project's ODBC layer (the SQLite ODBC driver with StepAPI=1), ordered by
// the group keys as the SQL edition orders a grouped report, to the text
// driver: the totals in the group footers and the summary, the record
// lines suppressed (arg 0) or printed (arg 1). Its peak_mb counter is the
// resident peak of the run alone (the kernel's high-water mark reset
// before it).
//
// BM_PreviewFirstPage times an unsorted report over the same table (no
// groups, the record lines printed) from the run's preparation until the
// printer library has stored its first preview page.
//
// The tables are made once per database file, in one transaction; a
// table already holding its rows is kept.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "data/sql/composite_sql.h"
#include "composite/composite.h"
#include "document/kes_doc.h"
#include "document/kes_export.h"
#include "output/driver_loading.h"
#include "platform/char_case.h"
#include "platform/edition.h"
#include "platform/gdi/dc.h"
#include "platform/handles.h"
#include "platform/ui/scripted_host.h"
#include "tests/document/layout_placing.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/support/odbc_sandbox.h"

using namespace kes;

namespace {

std::string tableName(int64_t rows) { return "sales_" + std::to_string(rows); }

// The orders table of the given size in the file of the source "KesTest".
void makeSalesTable(int64_t rows) {
  const test::OdbcSandbox& box = test::odbcSandbox();
  sqlite3* db = nullptr;
  if (sqlite3_open(box.testDb.c_str(), &db) != SQLITE_OK) std::abort();
  const std::string name = tableName(rows);
  sqlite3_stmt* count = nullptr;
  int64_t have = -1;
  if (sqlite3_prepare_v2(db, ("SELECT COUNT(*) FROM " + name).c_str(), -1, &count, nullptr) == SQLITE_OK &&
      sqlite3_step(count) == SQLITE_ROW)
    have = sqlite3_column_int64(count, 0);
  sqlite3_finalize(count);
  if (have != rows) {
    const std::string create = "CREATE TABLE " + name +
                               " (region CHAR(8), branch CHAR(10), rep INTEGER, amount NUMERIC(10,2), qty INTEGER)";
    if (sqlite3_exec(db, ("DROP TABLE IF EXISTS " + name).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
      std::abort();
    static const char* regions[] = {"North", "South", "East", "West"};
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, ("INSERT INTO " + name + " VALUES (?, ?, ?, ?, ?)").c_str(), -1, &insert, nullptr);
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 8) % n;
    };
    char branch[16];
    for (int64_t n = 0; n < rows; ++n) {
      const uint32_t b = next(25);
      std::snprintf(branch, sizeof branch, "Branch %02u", b);
      sqlite3_bind_text(insert, 1, regions[b % 4], -1, SQLITE_STATIC);
      sqlite3_bind_text(insert, 2, branch, -1, SQLITE_STATIC);
      sqlite3_bind_int(insert, 3, int(next(40)));
      sqlite3_bind_double(insert, 4, double(next(100000)) / 100.0);
      sqlite3_bind_int(insert, 5, int(1 + next(20)));
      if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  }
  sqlite3_close(db);
}

// The resident high-water mark of the process, in megabytes.
double peakMegabytes() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_Sqlite3Totals(benchmark::State& state) {
  const int64_t rows = state.range(0);
  makeSalesTable(rows);
  const std::string t = tableName(rows);
  const std::string totals = "COUNT(*), SUM(amount), AVG(amount), MIN(amount), MAX(amount), SUM(qty)";
  const std::string query = "SELECT region, branch, rep, " + totals + " FROM " + t +
                            " GROUP BY region, branch, rep UNION ALL SELECT region, branch, NULL, " + totals +
                            " FROM " + t + " GROUP BY region, branch UNION ALL SELECT region, NULL, NULL, " +
                            totals + " FROM " + t + " GROUP BY region UNION ALL SELECT NULL, NULL, NULL, " + totals +
                            " FROM " + t;
  const std::string command = "sqlite3 '" + test::odbcSandbox().testDb + "' '" + query + "' > /dev/null";
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("sqlite3 failed");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * rows);
}

struct GroupedReport {
  ScriptedDialogHost host;
  CKesDoc doc;
  CKesComposite* c = nullptr;
  std::unique_ptr<KesCompositeSql> sql;
  std::vector<std::unique_ptr<TextItem>> texts;
  int left = 0;

  bool open(int64_t rows, bool recordLines, bool grouped = true) {
    if (!doc.CreateReportObjects()) return false;
    c = doc.composite();
    sql = std::make_unique<KesCompositeSql>(doc, *c);
    c->SetDataAccess(sql.get());
    c->expr().StartExpressionEngine();
    if (sql->ConnectDataSource("KesTest", 0, 1, nullptr) != 1) return false;
    sql->SelectDataSource("KesTest");
    int slot = -1;
    if (c->AttachTable(tableName(rows).c_str(), &slot, true, nullptr, 0, false, 0, nullptr) != 0) return false;
    FieldRecord* region = named("region");
    FieldRecord* branch = named("branch");
    FieldRecord* rep = named("rep");
    FieldRecord* amount = named("amount");
    FieldRecord* qty = named("qty");
    if (!region || !branch || !rep || !amount || !qty) return false;
    doc.m_rowUnit = 10000;
    // Page header, the record line, the footers of levels 3, 2, 1, the
    // summary and the page footer.
    const uint8_t kinds[] = {kBandPageHeader, kBandRecord, kBandGroupFooter1 + 2, kBandGroupFooter1 + 1,
                             kBandGroupFooter1, kBandSummary, kBandPageFooter};
    int line = 0;
    for (uint8_t k : kinds) {
      if (k == kBandRecord && !recordLines) continue;
      doc.ClearBandLine(line);
      doc.bandLine(line++).kind = k;
    }
    doc.ClearBandLine(line);
    doc.bandLine(line).kind = kBandEnd;
    doc.RecountBandLines();
    FieldRecord* keys[] = {region, branch, rep};
    // Sorted and grouped on the three keys, as a grouped report is.
    for (int g = 0; g < 3 && grouped; ++g) {
      doc.m_groups[size_t(g)].field = c->IndexOfField(keys[g]);
      doc.m_sortFields[size_t(g)] = c->IndexOfField(keys[g]);
    }
    line = 0;
    text(line++, "Sales by region, branch and rep");
    if (recordLines) {
      left = 0;
      for (FieldRecord* f : {region, branch, rep, amount, qty}) place(f, line, 10);
      ++line;
    }
    for (int level : {2, 1, 0, int(kLevelGrand)}) {
      left = 0;
      // A field already on the record line shows in a footer as its
      // duplicate: an item stands once in the reading order.
      if (level != kLevelGrand) place(recordLines ? doc.CloneFieldItem(keys[level]) : keys[level], line, 10);
      for (int type : {kTotalCount, kTotalSum, kTotalAverage, kTotalMinimum, kTotalMaximum})
        place(c->CreateAutoTotal(type, level, amount), line, 12);
      place(c->CreateAutoTotal(kTotalSum, level, qty), line, 10);
      ++line;
    }
    text(line, "End of report");
    // The evaluation order a report has once read or edited.
    return c->OrderByDependency() == nullptr;
  }
  FieldRecord* named(const char* name) {
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList)
      if (equalNoCaseAscii(f->name, name)) return f;
    return nullptr;
  }
  void at(LayoutItem* item, int line, int width) {
    test::placeOnLine(*c, item, line, left, width);
    left += 10 * width + 10;
  }
  void place(FieldRecord* f, int line, int width) {
    f->flags &= uint8_t(~kFlagNewField);
    f->itemFlags |= kItemField | kItemUntrimmed;
    f->format = (f->kind & kKindNumeric) ? kNumFixed | 0x3000 : 0x10;
    f->decimals = (f->kind & kKindNumeric) ? 2 : 0;
    f->width = width;
    at(f, line, width);
  }
  void text(int line, const std::string& t) {
    texts.push_back(std::make_unique<TextItem>());
    TextItem* item = texts.back().get();
    item->itemFlags = kItemUntrimmed;
    item->text = t;
    item->textFlags = 0x10;
    left = 0;
    at(item, line, int(t.size()));
  }
  // Prepares and runs the report to the text driver writing into path.
  bool run(const std::string& path) {
    test::LoaderHost loaderHost;
    loaderHost.output = &doc.output();
    OutputDriverLoader loader(loaderHost);
    ModuleHandle driver = loader.LoadOutputDriver(test::binaryPath("libkestxtx.so"), 1);
    if (!driver) return false;
    doc.output().m_hOutputDriver = driver;
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const uint32_t fileId = handleTable().add(&file);
    uint8_t pageDescription[28] = {};
    test::setUpTextJob(doc.output(), fileId, pageDescription);
    char device[] = "printer", driverName[] = "driver";
    doc.output().CallDriver<kOrdBeginDoc>(static_cast<void*>(pageDescription), static_cast<void*>(device),
                                          static_cast<const void*>(driverName), 0);
    doc.m_topMargin720 = 240;
    doc.m_bottomMargin720 = 3600;
    bool ok = doc.PrepareRun() == 0 && doc.RunReport() == kRunGoOn;
    doc.output().CallDriver<kOrdEndDoc>(0);
    file.close();
    handleTable().remove(fileId);
    doc.output().m_hOutputDriver = nullptr;
    freeModule(driver);
    return ok;
  }
  // Runs the report to the preview of the printer library (printing into
  // a PDF context) until its first page is stored; the seconds it took,
  // or a negative value when no page was stored.
  double firstPreviewPage(const std::string& pdf) {
    test::DriverModule kespd{"libkespd.so"};
    test::addTestFonts(doc.output());
    gdi::PrinterSettings settings;
    settings.paperSize = 1;
    const uint32_t printer = gdi::registerDC(gdi::DeviceContext::forPdf(pdf, settings));
    doc.output().m_hOutputDriver = kespd.handle();
    test::setUpPrinterJob(doc.output(), printer, true);
    uint8_t scratch[64] = {}, title[260] = {};
    doc.output().CallDriver<kOrdBeginDoc>(static_cast<void*>(scratch), static_cast<void*>(title),
                                          static_cast<const void*>(nullptr), 0);
    doc.m_topMargin720 = 240;
    doc.m_bottomMargin720 = 360;
    doc.m_bPreviewOpen = true;
    const auto start = std::chrono::steady_clock::now();
    double seconds = -1;
    doc.m_previewWaitForPage = [&](CKesDoc& d, bool) {
      d.output().CallDriver<kOrdPageComplete>();
      if (d.output().m_pJobRecord->get(kJobStoredPages) >= 1)
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      d.output().EndRun(kRunCancelled);
    };
    if (doc.PrepareRun() == 0) doc.RunReport();
    doc.m_previewWaitForPage = nullptr;
    doc.m_bPreviewOpen = false;
    doc.output().CallDriver<kOrdEndDoc>(0);
    doc.output().m_hOutputDriver = nullptr;
    gdi::deleteDC(printer);
    return seconds;
  }
  ~GroupedReport() {
    if (!c) return;
    c->ClearReadingOrder();
    sql->EndStatement();
    c->SetDataAccess(nullptr);
    sql->StopQueryLibrary();
  }
};

void BM_ReportTotals(benchmark::State& state) {
  const int64_t rows = state.range(0);
  const bool recordLines = state.range(1) != 0;
  makeSalesTable(rows);
  setEdition(Edition::Sql);
  test::ensureApp();
  const std::string path = test::scratchDir("bench_report") + "/totals.txt";
  double peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    resetPeak();
    auto report = std::make_unique<GroupedReport>();
    if (!report->open(rows, recordLines)) {
      state.SkipWithError("the report could not be set up");
      break;
    }
    state.ResumeTiming();
    if (!report->run(path)) state.SkipWithError("the run failed");
    state.PauseTiming();
    report.reset();
    peak = std::max(peak, peakMegabytes());
    state.ResumeTiming();
  }
  state.counters["peak_mb"] = peak;
  state.counters["output_kb"] = double(std::filesystem::file_size(path)) / 1024.0;
  // The lines printed: the footers of every group, not only the page header.
  std::ifstream printed(path);
  state.counters["lines"] = double(std::count(std::istreambuf_iterator<char>(printed), {}, '\n'));
  state.SetItemsProcessed(int64_t(state.iterations()) * rows);
}

void BM_PreviewFirstPage(benchmark::State& state) {
  const int64_t rows = state.range(0);
  makeSalesTable(rows);
  setEdition(Edition::Sql);
  test::ensureApp();
  const std::string pdf = test::scratchDir("bench_report") + "/preview.pdf";
  for (auto _ : state) {
    auto report = std::make_unique<GroupedReport>();
    if (!report->open(rows, true, false)) {
      state.SkipWithError("the report could not be set up");
      break;
    }
    const double seconds = report->firstPreviewPage(pdf);
    if (seconds < 0) {
      state.SkipWithError("no preview page was stored");
      break;
    }
    state.SetIterationTime(seconds);
  }
}

// A record export of the sales rows, eight fields a record (the five
// columns and three report totals), to a driver that discards them:
// microseconds a record through the group step, the values' texts and the
// driver call.
struct DiscardingRecords final : RecordExportSink {
  void BeginRecord() override { ++records; }
  int32_t PutField(const LayoutItem&, const char* value, const char*, int32_t, bool) override {
    bytes += std::strlen(value);
    return 7;
  }
  void ShowWriteError() override {}
  int64_t records = 0, bytes = 0;
};

void BM_RecordExport(benchmark::State& state) {
  const int64_t rows = state.range(0);
  const int type = int(state.range(1));
  makeSalesTable(rows);
  setEdition(Edition::Sql);
  test::ensureApp();
  double peak = 0, seconds = 0;
  int64_t records = 0;
  for (auto _ : state) {
    state.PauseTiming();
    resetPeak();
    auto report = std::make_unique<GroupedReport>();
    if (!report->open(rows, true, false)) {
      state.SkipWithError("the report could not be set up");
      break;
    }
    report->left = 600;
    for (int total : {kTotalCount, kTotalSum, kTotalMaximum})
      report->place(report->c->CreateAutoTotal(total, kLevelGrand, report->named("amount")), 1, 12);
    if (report->c->OrderByDependency() != nullptr || report->doc.PrepareRun() != 0) {
      state.SkipWithError("the report could not be prepared");
      break;
    }
    DiscardingRecords sink;
    RecordExportSettings settings;
    settings.type = type;
    // Outside an export run no driver file is begun: the sink stands in
    // for the driver.
    report->doc.exportSettings()->m_exportType = uint8_t(type);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    if (!report->doc.RunRecordExport(sink, settings)) {
      const auto& shown = report->host.messages();
      state.SkipWithError(("the export failed: " + (shown.empty() ? std::string("no message") : shown.back().text)).c_str());
      break;
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    records = sink.records;
    report.reset();
    peak = std::max(peak, peakMegabytes());
    state.ResumeTiming();
  }
  state.counters["peak_mb"] = peak;
  state.counters["records"] = double(records);
  state.counters["us_per_record"] = records ? seconds * 1e6 / double(records) : 0;
  state.SetItemsProcessed(int64_t(state.iterations()) * rows);
}

BENCHMARK(BM_Sqlite3Totals)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)
    ->Repetitions(3);
BENCHMARK(BM_ReportTotals)->ArgNames({"rows", "records"})->Args({100000, 0})->Args({1000000, 0})
    ->Args({1000000, 1})->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
// Types 6 (CSV, formatted values) and 1 (DBF, the plain form).
BENCHMARK(BM_RecordExport)->ArgNames({"rows", "type"})->Args({1000000, 6})->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PreviewFirstPage)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)
    ->Repetitions(3);

}  // namespace
