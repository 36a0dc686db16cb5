// The record sort of a report run over a million-row table held in memory,
// sorted by a region text (4 values), a product text (about 200) and a
// customer number (about 20,000): every row fetched and converted, its
// sort record built, the runs spilled and merged into the sort work file.
// Once with the default pool and once with a pool of 16 MiB; the counters
// give the run files written and the time spent building them (the fetch
// included) and merging them. A third run adds the data pass that follows
// the sort in a report with the three sort fields as its group levels and
// six totals of an amount (count, sum, average, minimum, maximum and
// standard deviation at several levels, four of them pre-processed).
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "composite/data_access.h"
#include "document/kes_doc.h"
#include "tests/bench/bench_report.h"
#include "composite/record_sort.h"
#include "model/table_slot.h"
#include "platform/edition.h"
#include "expr/collation.h"
#include "platform/bytes.h"

using namespace kes;

namespace {

constexpr uint32_t kRows = 1000000;

struct MillionSales : kes::bench::MemoryRowCursor {
  std::vector<std::array<char, 8>> region;
  std::vector<std::array<char, 16>> product;
  std::vector<double> customer, amount;
  FieldRecord *regionField = nullptr, *productField = nullptr, *customerField = nullptr, *amountField = nullptr;

  MillionSales() : MemoryRowCursor(kRows), region(kRows), product(kRows), customer(kRows), amount(kRows) {
    static const char* const kRegions[] = {"NORTH", "SOUTH", "EAST", "WEST"};
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8); };
    for (uint32_t i = 0; i < kRows; ++i) {
      std::strcpy(region[i].data(), kRegions[next() % 4]);
      std::snprintf(product[i].data(), product[i].size(), "Product %03u", unsigned(next() % 200));
      customer[i] = double(next() % 20000);
      amount[i] = double(next() % 100000) / 100;
    }
  }
  void ConvertRowValues() override {
    uint32_t i = current - 1;
    std::memcpy(regionField->value, region[i].data(), region[i].size());
    std::memcpy(productField->value, product[i].data(), product[i].size());
    storeDouble(customerField->value, customer[i]);
    if (amountField && amountField->value) storeDouble(amountField->value, amount[i]);
  }
};

// Counts the runs written before the merge and notes when it starts.
struct RunCount : SortWatch {
  int runs = 0;
  bool merging = false;
  std::chrono::steady_clock::time_point mergeStart;
  void fileCreated(int run, WorkFile&, const std::string&) override {
    if (run >= 0 && !merging) ++runs;
  }
  void mergeGroup(int, int, int) override {
    if (!merging) mergeStart = std::chrono::steady_clock::now();
    merging = true;
  }
};

struct Report : kes::bench::RowsFirst<MillionSales>, kes::bench::BenchReport {
  Report() : BenchReport(rows) {
    rows.regionField = column("REGION", 0, 8);
    rows.productField = column("PRODUCT", 0, 16);
    rows.customerField = column("CUSTOMER", kKindNumeric, 8);
    rows.amountField = column("AMOUNT", kKindNumeric, 8);
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList) f->kind |= kKindNeeded;
    if (c->OrderByDependency() || c->PrepareFieldsForRun()) std::abort();
  }
};

void sortMillion(benchmark::State& state, uint32_t pool) {
  Report report;
  report.c->m_sortPoolSize = pool;
  FieldRecord* keys[] = {report.rows.regionField, report.rows.productField, report.rows.customerField, nullptr};
  int32_t directions[] = {1, 1, 0};
  RunCount count;
  report.c->m_sortWatch = &count;
  double runsMs = 0, mergeMs = 0;
  for (auto _ : state) {
    count = RunCount();
    if (report.c->OpenRunData(true)) std::abort();
    std::string path;
    auto start = std::chrono::steady_clock::now();
    if (report.c->StartRecordSort(keys, directions, &path) != 0) std::abort();
    auto end = std::chrono::steady_clock::now();
    auto split = count.merging ? count.mergeStart : end;
    runsMs += std::chrono::duration<double, std::milli>(split - start).count();
    mergeMs += std::chrono::duration<double, std::milli>(end - split).count();
  }
  report.c->m_sortWatch = nullptr;
  state.SetItemsProcessed(state.iterations() * kRows);
  state.counters["runs"] = double(count.runs);
  state.counters["runs_ms"] = runsMs / double(state.iterations());
  state.counters["merge_ms"] = mergeMs / double(state.iterations());
}

// The record sort and the data pass of the totals: a total of each kind,
// resetting at the region (0), product (1), customer (2) or grand level.
void BM_SortAndTotalMillionRows(benchmark::State& state) {
  Report report;
  CKesComposite* c = report.c;
  MillionSales& rows = report.rows;
  struct TotalSpec {
    const char* name;
    uint8_t type, reset;
    bool preprocessed;
  };
  const TotalSpec specs[] = {{"COUNTC", kTotalCount, 2, true},  {"SUMP", kTotalSum, 1, true},
                             {"AVGR", kTotalAverage, 0, true},  {"MINC", kTotalMinimum, 2, false},
                             {"MAXP", kTotalMaximum, 1, false}, {"DEVG", kTotalStdDev, kLevelGrand, true}};
  for (const TotalSpec& t : specs) {
    FieldRecord* f = c->NewFieldRecord();
    f->name = t.name;
    f->kind = kKindNumeric | kKindNotColumn | kKindNeeded;
    f->flags = uint8_t(kFlagTotal | (t.preprocessed ? kFlagPreprocessed : 0));
    f->totalType = t.type;
    f->resetLevel = t.reset;
    f->linkedField = c->IndexOfField(rows.amountField);
  }
  FieldRecord* levels[] = {rows.regionField, rows.productField, rows.customerField};
  for (int g = 0; g < 3; ++g) {
    report.doc.m_groups[size_t(g)].field = c->IndexOfField(levels[g]);
    report.doc.m_sortFields[size_t(g)] = c->IndexOfField(levels[g]);
  }
  FieldRecord* keys[] = {rows.regionField, rows.productField, rows.customerField, nullptr};
  int32_t directions[] = {1, 1, 1};
  RunCount count;
  c->m_sortWatch = &count;
  double runsMs = 0, mergeMs = 0, passMs = 0;
  for (auto _ : state) {
    count = RunCount();
    c->SetDataChanged(true);
    c->SetDataChanged(false);
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList) f->kind |= kKindNeeded;
    if (c->OrderByDependency() || c->PrepareFieldsForRun() || c->OpenRunData(true)) std::abort();
    auto start = std::chrono::steady_clock::now();
    if (c->StartRecordSort(keys, directions, &report.doc.m_componentsFile) != 0) std::abort();
    auto sorted = std::chrono::steady_clock::now();
    bool followUp = false;
    if (c->RunDataPass(nullptr, &followUp) != 0) std::abort();
    auto end = std::chrono::steady_clock::now();
    auto split = count.merging ? count.mergeStart : sorted;
    runsMs += std::chrono::duration<double, std::milli>(split - start).count();
    mergeMs += std::chrono::duration<double, std::milli>(sorted - split).count();
    passMs += std::chrono::duration<double, std::milli>(end - sorted).count();
  }
  c->m_sortWatch = nullptr;
  state.SetItemsProcessed(state.iterations() * kRows);
  state.counters["runs"] = double(count.runs);
  state.counters["runs_ms"] = runsMs / double(state.iterations());
  state.counters["merge_ms"] = mergeMs / double(state.iterations());
  state.counters["pass_ms"] = passMs / double(state.iterations());
}
BENCHMARK(BM_SortAndTotalMillionRows)->Unit(benchmark::kMillisecond);

void BM_SortMillionRows(benchmark::State& state) { sortMillion(state, 524288); }
BENCHMARK(BM_SortMillionRows)->Unit(benchmark::kMillisecond);

void BM_SortMillionRowsLargePool(benchmark::State& state) { sortMillion(state, 16u << 20); }
BENCHMARK(BM_SortMillionRowsLargePool)->Unit(benchmark::kMillisecond);

}  // namespace
