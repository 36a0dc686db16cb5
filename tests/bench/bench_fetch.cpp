// The record fetch of a pass over a million-row table held in memory: each
// row converted into the fields, two calculated fields evaluated and a
// three-clause selection tested, as a report run does; once straight from
// the data layer and once writing the components file of the totals
// pre-pass. Rows per second are the items processed.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "composite/data_access.h"
#include "document/kes_doc.h"
#include "tests/bench/bench_report.h"
#include "model/table_slot.h"
#include "platform/edition.h"
#include "expr/collation.h"
#include "expr/expr_engine.h"
#include "platform/bytes.h"

using namespace kes;

namespace {

constexpr uint32_t kRows = 1000000;

struct MillionRows : kes::bench::MemoryRowCursor {
  std::vector<double> price, qty;
  std::vector<std::array<char, 8>> region;
  FieldRecord *priceField = nullptr, *qtyField = nullptr, *regionField = nullptr;

  MillionRows() : MemoryRowCursor(kRows), price(kRows), qty(kRows), region(kRows) {
    static const char* const kRegions[] = {"NORTH", "SOUTH", "EAST", "WEST"};
    for (uint32_t i = 0; i < kRows; ++i) {
      price[i] = 1 + i % 97 * 0.5;
      qty[i] = 1 + i % 11;
      std::strcpy(region[i].data(), kRegions[i % 4]);
    }
  }
  void ConvertRowValues() override {
    uint32_t i = current - 1;
    storeDouble(priceField->value, price[i]);
    storeDouble(qtyField->value, qty[i]);
    std::memcpy(regionField->value, region[i].data(), region[i].size());
  }
};

struct Report : kes::bench::RowsFirst<MillionRows>, kes::bench::BenchReport {
  FieldRecord *total = nullptr, *taxed = nullptr;
  Report() : BenchReport(rows) {
    rows.priceField = column("PRICE", kKindNumeric, 8);
    rows.qtyField = column("QTY", kKindNumeric, 8);
    rows.regionField = column("REGION", 0, 8);
    total = calculation("TOTAL", "PRICE * QTY");
    taxed = calculation("TAXED", "TOTAL * 1.08 - QTY / 4");
    // PRICE > 10 and QTY in the range 2 to 8 and REGION not equal to 'WEST'
    auto& s = c->m_criteria;
    auto ref = [&](int field) {
      s.push_back(kCriteriaFieldRef);
      uint8_t w[4];
      storeU32(w, uint32_t(field));
      s.insert(s.end(), w, w + 4);
    };
    auto number = [&](double v) {
      s.push_back(kCritNumber);
      uint8_t w[8];
      std::memcpy(w, &v, 8);
      s.insert(s.end(), w, w + 8);
    };
    ref(0), s.push_back(kCritGreater), number(10), s.push_back(kCritClauseEnd), s.push_back(kCritAnd);
    ref(1), s.push_back(kCritInRange), number(2), number(8), s.push_back(kCritClauseEnd);
    s.push_back(kCritAnd);
    ref(2), s.push_back(kCritNotEqual), s.push_back(kCritText);
    for (char ch : std::string("WEST")) s.push_back(uint8_t(ch));
    s.push_back(0), s.push_back(kCritClauseEnd), s.push_back(kCritEnd);
    if (c->criteria().CompileCriteria() != 0) std::abort();
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList) f->kind |= kKindNeeded;
    if (c->OrderByDependency() || c->PrepareFieldsForRun()) std::abort();
  }
  FieldRecord* calculation(const char* name, const char* text) {
    FieldRecord* f = c->NewFieldRecord();
    f->name = name;
    f->kind = kKindCalculated | kKindNotColumn;
    int at, length, kind, linked;
    uint8_t level;
    if (c->expr().ParseExpression(text, &at, &length, &kind, &level, &linked, f, nullptr, 1) != 0) std::abort();
    f->code.assign(c->expr().compileBuffer(), c->expr().compileBuffer() + length);
    f->kind |= uint32_t(kind);
    f->tableSlot = level;
    f->linkedField = linked;
    c->expr().CheckExpressionTypes(f->code.data(), f);
    return f;
  }
  // One pass: the number of records accepted.
  long pass() {
    if (c->OpenRunData(true)) std::abort();
    while (c->FetchNextRecord(nullptr) == 0) {
    }
    return c->recordsAccepted();
  }
};

void BM_FetchMillionRows(benchmark::State& state) {
  Report report;
  report.c->m_runMode = 3;
  long accepted = 0;
  for (auto _ : state) {
    if (report.c->OpenRecordFile(nullptr, true)) std::abort();
    accepted = report.pass();
  }
  benchmark::DoNotOptimize(accepted);
  state.SetItemsProcessed(state.iterations() * kRows);
  state.counters["accepted"] = double(accepted);
}
BENCHMARK(BM_FetchMillionRows)->Unit(benchmark::kMillisecond);

// The totals pre-pass also writes each accepted position to the
// components file.
void BM_FetchMillionRowsWritingComponents(benchmark::State& state) {
  Report report;
  report.c->m_runMode = 1;
  for (auto _ : state) {
    std::string path;
    if (report.c->OpenRecordFile(&path, false)) std::abort();
    report.pass();
    report.c->DeleteWorkFiles();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_FetchMillionRowsWritingComponents)->Unit(benchmark::kMillisecond);

}  // namespace
