// The rebuild of an NDX key index over the generator's 999,999 orders on
// STR(CUSTNO,6)+ORDNO: records read with the plain table reader, keys
// made, sorted in the default sort memory and written as a tree. Once
// without a progress step and once with one that looks at the clock as a
// dialog's step does; and once with the keys made by the expression
// engine, as the linked-table build makes them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/files/ndx_writer.h"
#include "data/files/plain_table.h"
#include "data/xbase/link_key_index.h"
#include "samples/sample_data.h"
#include "tests/support/testsupport.h"

namespace {

using namespace kes;

constexpr int kOrders = 999999;

const std::string& ordersFolder() {
  static std::string folder = [] {
    std::string f = kes::test::scratchDir("bench-ndx");
    samples::writeOrders(f, kOrders, false);
    return f;
  }();
  return folder;
}

// STR(CUSTNO,6)+ORDNO over the orders table.
struct OrdersKeys : NdxKeySource {
  XbaseTableReader table;
  size_t custno = 0, ordno = 0;
  bool Open(const std::string& path) {
    if (!table.Open(path)) return false;
    for (size_t i = 0; i < table.fields().size(); ++i) {
      if (table.fields()[i].name == "CUSTNO") custno = i;
      if (table.fields()[i].name == "ORDNO") ordno = i;
    }
    return true;
  }
  uint32_t RecordCount() override { return table.recordCount(); }
  int ReadRecord(uint32_t n) override { return table.ReadRecord(n) ? 0 : -102; }
  int BuildKey(char* text, double*) override {
    std::string_view c = table.FieldBytes(custno);
    char digits[32];
    size_t n = std::min(c.size(), sizeof digits - 1);
    std::memcpy(digits, c.data(), n);
    digits[n] = 0;
    char str[32];
    std::snprintf(str, sizeof str, "%6.0f", std::strtod(digits, nullptr));
    std::memcpy(text, str, 6);
    std::string_view o = table.FieldBytes(ordno);
    std::memcpy(text + 6, o.data(), o.size());
    return 0;
  }
};

void rebuild(benchmark::State& state, bool withProgress) {
  const std::string& folder = ordersFolder();
  OrdersKeys keys;
  if (!keys.Open(folder + "/ORDERS.DBF")) {
    state.SkipWithError("cannot open ORDERS");
    return;
  }
  const int keyLength = 6 + int(keys.table.fields()[keys.ordno].length);
  NdxIndex index;
  if (index.Create(folder + "/ORDCUST.NDX", "STR(CUSTNO,6)+ORDNO", keyLength, false) != 0) {
    state.SkipWithError("cannot create the index");
    return;
  }
  auto last = std::chrono::steady_clock::now();
  long steps = 0;
  NdxProgressStep progress = [&](uint32_t, uint32_t) {
    auto now = std::chrono::steady_clock::now();
    if (now - last >= std::chrono::milliseconds(20)) {
      last = now;
      ++steps;
    }
    return false;
  };
  for (auto _ : state) {
    if (index.RebuildNdxIndex(keys, withProgress ? progress : NdxProgressStep()) != 0) {
      state.SkipWithError("rebuild failed");
      return;
    }
  }
  state.counters["records_per_s"] =
      benchmark::Counter(double(kOrders), benchmark::Counter::kIsIterationInvariantRate);
  benchmark::DoNotOptimize(steps);
}

void BM_NdxRebuildOrders(benchmark::State& state) { rebuild(state, false); }
void BM_NdxRebuildOrdersWithProgress(benchmark::State& state) { rebuild(state, true); }

// The same key through the expression engine: the linked-table build
// before a run (LinkKeyTable compiles STR(CUSTNO,6)+ORDNO).
void BM_LinkKeyIndexOrders(benchmark::State& state) {
  const std::string& folder = ordersFolder();
  const std::string index = folder + "/ORDLINK.kesx";
  if (CreateLinkKeyIndex(folder + "/ORDERS.DBF", "STR(CUSTNO,6)+ORDNO", index) != 0) {
    state.SkipWithError("cannot create the key index");
    return;
  }
  for (auto _ : state) {
    if (BuildLinkKeyIndex(folder + "/ORDERS.DBF", "STR(CUSTNO,6)+ORDNO", index) != 0) {
      state.SkipWithError("build failed");
      return;
    }
  }
  state.counters["records_per_s"] =
      benchmark::Counter(double(kOrders), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_LinkKeyIndexOrders)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NdxRebuildOrders)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NdxRebuildOrdersWithProgress)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
