// The record fetch of a pass over the generator's 999,999 orders, as the
// Xbase edition runs it (FetchNextRecord through the engine's walk), for
// the dBASE III set (NTX indexes) and the FoxPro set (CDX): the orders in
// record order, the same with each order's customer looked up through
// CUSTOMER's index on CUSTNO (its NAME and CITY read), and the orders in
// the order of their own index on ORDNO. Records per second are the items.
// With LINES scanned and CUSTOMER looked up, a selection on the orders'
// CUSTNO that keeps one order in ten is run with the query tree, which
// drops a rejected order before its customer and lines are read, and
// without it (the selection tested after the whole walk).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "document/kes_doc.h"
#include "expr/criteria_stream.h"
#include "platform/bytes.h"
#include "platform/edition.h"
#include "samples/sample_data.h"
#include "tests/bench/bench_xbase.h"
#include "tests/support/testsupport.h"

namespace {

using namespace kes;

constexpr int kOrders = 999999;

const std::string& sampleSet(bool foxPro, bool lines = false) {
  static std::string folders[4];
  std::string& folder = folders[(foxPro ? 1 : 0) + (lines ? 2 : 0)];
  if (folder.empty()) {
    folder = kes::test::scratchDir(std::string(foxPro ? "bench-fetch-fox" : "bench-fetch-d3") + (lines ? "-lines" : ""));
    samples::writeXbaseSet(folder, kOrders, foxPro, lines);
  }
  return folder;
}

enum Mode { kRecordOrder, kCustomerLookup, kIndexOrder, kSelectionTree, kSelectionAfterWalk };

// CUSTNO at most 10,000 of the generator's 99,999 customers: about one
// order in ten.
std::vector<uint8_t> fewCustomersSelection(int32_t custno) {
  std::vector<uint8_t> s = {kCriteriaFieldRef, 0, 0, 0, 0, kCritLessEqual, kCritNumber};
  storeU32(s.data() + 1, uint32_t(custno));
  const double limit = 10000;
  uint8_t bytes[8];
  std::memcpy(bytes, &limit, 8);
  s.insert(s.end(), bytes, bytes + 8);
  s.push_back(kCritClauseEnd);
  s.push_back(kCritEnd);
  return s;
}

void fetchOrders(benchmark::State& state, bool foxPro, Mode mode) {
  const bool selection = mode == kSelectionTree || mode == kSelectionAfterWalk;
  const std::string& folder = sampleSet(foxPro, selection);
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
  if (mode == kCustomerLookup || selection) {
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
  if (selection) {
    int lines = -1, link = 0, i = 0;
    if (x.mfopen(folder + "/LINES.DBF", &lines, true, "LINES") != 0) {
      state.SkipWithError("cannot open LINES");
      return;
    }
    int32_t custno = -1;
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList, ++i) {
      if (f->fileSlot == orders && f->name == "ORDNO") link = i;
      if (f->fileSlot == orders && f->name == "CUSTNO") custno = i;
    }
    if (x.DefineRelation(lines, link, folder + "/LINES" + ext, 2, kRelNoMatchBlank, 0, foxPro ? "ORDNO" : "") != 0) {
      state.SkipWithError("cannot relate LINES");
      return;
    }
    c->m_criteria = fewCustomersSelection(custno);
    if (c->criteria().CompileCriteria() != 0) {
      state.SkipWithError("the selection does not compile");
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
    if (selection && (c->BuildQueryTree() != 0 || c->ComputeQueryLevels() != 0)) {
      state.SkipWithError("no query tree");
      return;
    }
    if (mode == kSelectionAfterWalk) c->FreeQueryTree();
    int status;
    records = 0;
    while ((status = c->FetchNextRecord(nullptr)) == 0) ++records;
    // A selection keeps the lines of about one order in ten.
    const bool all = selection ? records > 0 && records < kOrders : records == kOrders;
    if (status != 3075 || !all) {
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
void BM_SelectionTreeNtx(benchmark::State& s) { fetchOrders(s, false, kSelectionTree); }
void BM_SelectionAfterWalkNtx(benchmark::State& s) { fetchOrders(s, false, kSelectionAfterWalk); }

BENCHMARK(BM_RecordOrderNtx)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RecordOrderCdx)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CustomerLookupNtx)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CustomerLookupCdx)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_IndexOrderNtx)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_IndexOrderCdx)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SelectionTreeNtx)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SelectionAfterWalkNtx)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
