// The record drivers at work: one million records of eight fields (texts,
// numbers, a date, a logical) handed to each driver's put field as the
// export run hands them, into a real file. Items are records; the
// expected pace is at most 4 us a record for text data and DBF and 8 for
// the worksheet, with memory flat (the peak resident size is reported).
// The page drivers get record lines as the run sends them (begin line, a
// run of three fields, end line, a page every sixty lines); items are
// lines.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "output/driver_api.h"
#include "output/driver_table.h"
#include "output/escapes.h"
#include "output/job_record.h"
#include "output/record_job.h"
#include "platform/bytes.h"
#include "platform/module.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

struct Field {
  const char* name;
  uint8_t type;
  int32_t width, decimals, subtype;
};
const Field kFields[] = {{"NAME", 'C', 20, 0, 0},  {"CITY", 'C', 15, 0, 0}, {"AMOUNT", 'N', 12, 2, 6},
                         {"COUNT", 'N', 6, 0, 0},  {"DUE", 'D', 10, 0, 7},  {"PAID", 'L', 1, 0, 0},
                         {"REGION", 'C', 8, 0, 0}, {"CODE", 'C', 4, 0, 0}};

int32_t allFields(const void*) { return 1; }
int32_t describe(const void* item, uint8_t* d) {
  auto* f = static_cast<const Field*>(item);
  std::memcpy(d + kDescName, &f->name, sizeof f->name);
  storeU32(d + kDescWidth, uint32_t(f->width));
  storeU32(d + kDescDecimals, uint32_t(f->decimals));
  storeU32(d + kDescSubtype, uint32_t(f->subtype));
  d[kDescType] = f->type;
  return 1;
}

long peakResidentKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void exportRecords(benchmark::State& state, const char* library, const char* file) {
  auto dir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  ModuleHandle driver = loadModule((dir / library).string());
  if (!driver) {
    state.SkipWithError("the driver is not built");
    return;
  }
  auto begin = reinterpret_cast<RecordOrdinalFn<1>::type>(moduleSymbol(driver, "kes_ordinal_1"));
  auto put = reinterpret_cast<RecordOrdinalFn<2>::type>(moduleSymbol(driver, "kes_ordinal_2"));
  auto end = reinterpret_cast<RecordOrdinalFn<3>::type>(moduleSymbol(driver, "kes_ordinal_3"));
  uint8_t job[kRecordJobBlockSize] = {};
  std::string path = test::scratchDir("bench_export") + "/" + file;
  std::memcpy(job + kRecJobFileName, path.c_str(), path.size() + 1);
  job[kRecJobDelimiterKind] = kDelimComma;
  storeU32(job + kRecJobNamesLine, 1);
  const void* items[9];
  for (int i = 0; i < 8; ++i) items[i] = &kFields[i];
  items[8] = nullptr;
  const char* values[8] = {"M\xFCller, Hans", "Berlin", "1234.50", "42", "20261231", "T", "North", "A1"};
  char amount[32];
  if (!begin(job, items, allFields, describe)) {
    state.SkipWithError("begin records failed");
    return;
  }
  long startKb = peakResidentKb();
  int64_t n = 0;
  for (auto _ : state) {
    std::snprintf(amount, sizeof amount, "%lld.25", static_cast<long long>(n++ % 100000));
    values[2] = amount;
    storeU32(job + kRecJobStatus, uint32_t(kRecStatusRecord));
    for (int i = 0; i < 8; ++i) put(job, items[i], values[i], kFields[i].name, 0, allFields, nullptr);
  }
  // End records writes what the worksheet kept aside: its share of each
  // record is reported apart.
  auto endStart = std::chrono::steady_clock::now();
  if (!end(job)) state.SkipWithError("end records failed");
  std::chrono::duration<double, std::micro> endTime = std::chrono::steady_clock::now() - endStart;
  state.SetItemsProcessed(state.iterations());
  state.counters["end_us_per_record"] = endTime.count() / double(state.iterations());
  state.counters["peak_kb_growth"] = double(peakResidentKb() - startKb);
  std::filesystem::remove(path);
  freeModule(driver);
}

void BM_ExportCsv(benchmark::State& s) { exportRecords(s, "libkescsvx.so", "bench.csv"); }
void BM_ExportDbf(benchmark::State& s) { exportRecords(s, "libkesdbfx.so", "bench.dbf"); }
void BM_ExportWorksheet(benchmark::State& s) { exportRecords(s, "libkeswksx.so", "bench.xls"); }
BENCHMARK(BM_ExportCsv)->Iterations(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExportDbf)->Iterations(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExportWorksheet)->Iterations(1000000)->Unit(benchmark::kMicrosecond);

// A page driver's job for its own file: the name at the offset the type
// keeps it, no printer values (the driver's defaults).
void exportLines(benchmark::State& state, const char* library, const char* file, size_t nameOffset) {
  auto dir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  ModuleHandle driver = loadModule((dir / library).string());
  if (!driver) {
    state.SkipWithError("the driver is not built");
    return;
  }
  auto sym = [&](const char* name) { return moduleSymbol(driver, name); };
  auto beginDoc = reinterpret_cast<OrdinalFn<kOrdBeginDoc>::type>(sym("kes_ordinal_9"));
  auto endDoc = reinterpret_cast<OrdinalFn<kOrdEndDoc>::type>(sym("kes_ordinal_11"));
  auto newPage = reinterpret_cast<OrdinalFn<kOrdNewPage>::type>(sym("kes_ordinal_12"));
  auto eject = reinterpret_cast<OrdinalFn<kOrdEject>::type>(sym("kes_ordinal_7"));
  auto beginLine = reinterpret_cast<OrdinalFn<kOrdBeginLine>::type>(sym("kes_ordinal_5"));
  auto storeRun = reinterpret_cast<OrdinalFn<kOrdStoreRun>::type>(sym("kes_ordinal_14"));
  auto endLine = reinterpret_cast<OrdinalFn<kOrdEndLine>::type>(sym("kes_ordinal_6"));
  uint8_t job[kJobRecordSize] = {};
  std::string path = test::scratchDir("bench_export") + "/" + file;
  std::memcpy(job + nameOffset, path.c_str(), path.size() + 1);
  uint8_t pageDescription[28] = {};
  char device[] = "printer", driverName[] = "driver";
  if (beginDoc(job, pageDescription, device, driverName, 0) != 0) {
    state.SkipWithError("begin document failed");
    return;
  }
  // "Müller, Hans" at 0, the city at 192, the amount right-aligned to 576.
  std::vector<uint8_t> run;
  auto esc = [&](int code, int a1, int a2 = -1, int a3 = -1) {
    uint8_t buf[8];
    run.insert(run.end(), buf, EscapeSequence(buf, code, a1, a2, a3));
  };
  auto text = [&](const char* t) { run.insert(run.end(), t, t + std::strlen(t)); };
  esc(kEscMoveTo, 0);
  esc(kEscFont, 0, 0, 200);
  text("M\xFCller, Hans");
  esc(kEscMoveTo, 192);
  text("Berlin");
  run.push_back(kEsc);
  run.push_back(kEscRightBegin);
  text("1,234.50");
  esc(kEscRightEnd, 576);
  long startKb = peakResidentKb();
  int64_t n = 0;
  for (auto _ : state) {
    if (n++ % 60 == 0) {
      if (n > 1) eject(job, 1);
      newPage(job, 240, 1);
    }
    beginLine(job, 160, 1);
    storeRun(job, run.data(), int32_t(run.size()));
    endLine(job, 40, 1);
  }
  eject(job, 1);
  if (!endDoc(job, 0)) state.SkipWithError("end document failed");
  state.SetItemsProcessed(state.iterations());
  state.counters["peak_kb_growth"] = double(peakResidentKb() - startKb);
  std::filesystem::remove(path);
  freeModule(driver);
}

void BM_ExportRtfLines(benchmark::State& s) { exportLines(s, "libkesrtfx.so", "bench.rtf", kJobRtfFileName); }
void BM_ExportHtmlLines(benchmark::State& s) { exportLines(s, "libkeshtml.so", "bench.htm", kJobHtmlFileName); }
BENCHMARK(BM_ExportRtfLines)->Iterations(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExportHtmlLines)->Iterations(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace
