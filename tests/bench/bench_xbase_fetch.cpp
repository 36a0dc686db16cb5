// The record fetch of a pass over the generator's 999,999 orders, as the
// Xbase edition runs it (FetchNextRecord through the engine's walk), for
// the dBASE III set (NTX indexes) and the FoxPro set (CDX): the orders in
// record order, the same with each order's customer looked up through
// CUSTOMER's index on CUSTNO (its NAME and CITY read), and the orders in
// the order of their own index on ORDNO. Records per second are the items.
#include <benchmark/benchmark.h>

#include <string>

#include "document/kes_doc.h"
#include "platform/edition.h"
#include "samples/sample_data.h"
#include "tests/bench/bench_xbase.h"
#include "tests/support/testsupport.h"

namespace {

using namespace kes;

constexpr int kOrders = 999999;

const std::string& sampleSet(bool foxPro) {
  static std::string folders[2];
  std::string& folder = folders[foxPro ? 1 : 0];
  if (folder.empty()) {
    folder = kes::test::scratchDir(foxPro ? "bench-fetch-fox" : "bench-fetch-d3");
    samples::writeXbaseSet(folder, kOrders, foxPro, false);
  }
  return folder;
}

enum Mode { kRecordOrder, kCustomerLookup, kIndexOrder };

void fetchOrders(benchmark::State& state, bool foxPro, Mode mode) {
  const std::string& folder = sampleSet(foxPro);
  const std::string ext = foxPro ? ".CDX" : ".NTX";
  CKesDoc doc;
  CKesComposite* c = kes::bench::xbaseComposite(doc, state);
  if (!c) return;
  KesCompositeXbase& x = c->xbase();
  int orders = -1, customers = -1;
  if (x.mfopen(folder + "/ORDERS.DBF", &orders, true, "ORDERS") != 0) {
    state.SkipWithError("cannot open ORDERS");
    return;
  }
  if (mode == kIndexOrder && x.OpenMasterIndex(folder + "/ORDERS" + ext, 0, foxPro ? "ORDNO" : "") != 0) {
    state.SkipWithError("cannot open the ORDERS index");
    return;
  }
  if (mode == kCustomerLookup) {
    if (x.mfopen(folder + "/CUSTOMER.DBF", &customers, true, "CUSTOMER") != 0) {
      state.SkipWithError("cannot open CUSTOMER");
      return;
    }
    int link = 0, i = 0;
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList, ++i) {
      if (f->fileSlot == orders && f->name == "CUSTNO") link = i;
      // Of the customer only its name and city are read.
      if (f->fileSlot == customers && f->name != "NAME" && f->name != "CITY") f->kind &= ~kKindNeeded;
    }
    if (x.DefineRelation(customers, link, folder + "/CUSTOMER" + ext, 0, kRelNoMatchBlank, 0,
                         foxPro ? "CUSTNO" : "") != 0) {
      state.SkipWithError("cannot relate CUSTOMER");
      return;
    }
  }
  if (c->PrepareFieldsForRun() != 0) {
    state.SkipWithError("no value buffers");
    return;
  }
  long records = 0;
  for (auto _ : state) {
    if (c->OpenRunData(true) != 0) {
      state.SkipWithError("cannot start the pass");
      return;
    }
    int status;
    records = 0;
    while ((status = c->FetchNextRecord(nullptr)) == 0) ++records;
    if (status != 3075 || records != kOrders) {
      state.SkipWithError("the pass did not deliver every order");
      return;
    }
  }
  state.counters["records/s"] =
      benchmark::Counter(double(records), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RecordOrderNtx(benchmark::State& s) { fetchOrders(s, false, kRecordOrder); }
void BM_RecordOrderCdx(benchmark::State& s) { fetchOrders(s, true, kRecordOrder); }
void BM_CustomerLookupNtx(benchmark::State& s) { fetchOrders(s, false, kCustomerLookup); }
void BM_CustomerLookupCdx(benchmark::State& s) { fetchOrders(s, true, kCustomerLookup); }
void BM_IndexOrderNtx(benchmark::State& s) { fetchOrders(s, false, kIndexOrder); }
void BM_IndexOrderCdx(benchmark::State& s) { fetchOrders(s, true, kIndexOrder); }

BENCHMARK(BM_RecordOrderNtx)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RecordOrderCdx)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CustomerLookupNtx)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CustomerLookupCdx)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_IndexOrderNtx)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_IndexOrderCdx)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
