// Report scripts that make many items and calculations, in the Xbase
// edition over a table of three records.
//
// BM_ScriptFields places arg CharField= lines on the record band;
// BM_ScriptLoadScaling reads scripts of 1,000 and of 100,000 calculations
// of their own names that each read a table field, and reports the time
// of a calculation in each (us_per_calc_1000, us_per_calc_100000) and
// their ratio, which must stay under 2.5: a field was once found by
// walking all fields, so the larger script took a hundred times longer a
// line; later the larger script still took two to three times longer a
// calculation, spent faulting in the fresh pages of its field records
// one 4 KiB page at a time (the smaller script reuses the memory the
// document before it gave back) and measuring each item's text anew;
// BM_ScriptChainScaling reads chains of 1,000, 10,000 and 100,000
// calculations, each naming the one before it, and reports the time of a
// calculation in each (us_per_calc_<n>); a calculation of the chains of
// 10,000 and 100,000 must take under 3 times one of the chain of 1,000:
// the field a reference names was once found by walking the list to its
// place, so each new link of the chain cost as much as the chain before it;
// BM_ScriptCalculations makes arg CalcNum= calculations, each reading the
// one before it; BM_ScriptNamedCalculations arg calculations of their own
// names that read nothing (each name is looked up before it is made, and
// looking names up by walking the fields made 100,000 of them quadratic). A script's items and calculations are ordered once, when
// it ends: ordering them after each line makes both grow with the square
// of the lines (20,000 fields took hours, 5,000 calculations minutes).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/report_script.h"
#include "document/kes_doc.h"
#include "platform/edition.h"
#include "platform/ui/scripted_host.h"
#include "samples/writers/dbf_writer.h"
#include "tests/app/xbase_document.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

// ORDERS.DBF: CUSTNO C(6), QTY N(4).
std::string ordersTable() {
  ixw::DbfLayout layout;
  layout.fields = {{"CUSTNO", 'C', 6, 0}, {"QTY", 'N', 4, 0}};
  return ixw::dbfFile(layout, {ixw::recordBytes(false, {ixw::charValue("C1", 6), ixw::numberValue(2, 4, 0)}),
                               ixw::recordBytes(false, {ixw::charValue("C2", 6), ixw::numberValue(3, 4, 0)}),
                               ixw::recordBytes(false, {ixw::charValue("C1", 6), ixw::numberValue(1, 4, 0)})});
}

// Runs the script's lines on a new document; the time is the script's.
void runScript(benchmark::State& state, const std::string& lines, int placed) {
  setEdition(Edition::Xbase);
  test::ensureApp();
  ScriptedDialogHost host;
  const std::string dir = test::scratchDir("bench_script");
  test::writeFile(dir + "/report.kss", "[Record]\r\n" + lines);
  int items = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<CKesDoc> doc;
    test::newXbaseDocument(doc, dir + "/ORDERS.DBF", ordersTable());
    if (!doc) {
      state.SkipWithError("no document");
      return;
    }
    doc->m_scriptPath = dir + "/report.kss";
    state.ResumeTiming();
    if (!RunReportScript(*doc)) {
      state.SkipWithError("the script failed");
      return;
    }
    state.PauseTiming();
    items = 0;
    for (LayoutItem* it = doc->composite()->readingHead(); it; it = it->nextInReading) ++items;
    doc.reset();
    state.ResumeTiming();
  }
  state.counters["items"] = items;
  if (items != placed) state.SkipWithError("items missing");
}

void BM_ScriptFields(benchmark::State& state) {
  std::string lines;
  for (int64_t i = 0; i < state.range(0); ++i) lines += "CharField=CUSTNO,F," + std::to_string(i % 25) + "\r\n";
  runScript(state, lines, int(state.range(0)));
}
BENCHMARK(BM_ScriptFields)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ScriptCalculations(benchmark::State& state) {
  std::string lines = "CalcNum=C0,F,0,0,,8,0,0,\"QTY+1\"\r\n";
  for (int64_t i = 1; i < state.range(0); ++i)
    lines += "CalcNum=C" + std::to_string(i) + ",F," + std::to_string(i % 25) + ",0,,8,0,0,\"C" +
             std::to_string(i - 1) + "+1\"\r\n";
  runScript(state, lines, int(state.range(0)));
}
BENCHMARK(BM_ScriptCalculations)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ScriptNamedCalculations(benchmark::State& state) {
  std::string lines;
  for (int64_t i = 0; i < state.range(0); ++i)
    lines += "CalcNum=Named" + std::to_string(i) + ",F," + std::to_string(i % 25) + ",0,,8,0,0,\"" + std::to_string(i) +
             "\"\r\n";
  runScript(state, lines, int(state.range(0)));
}
BENCHMARK(BM_ScriptNamedCalculations)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The seconds RunReportScript takes over a new document for the lines.
double scriptSeconds(const std::string& dir, const std::string& lines) {
  test::writeFile(dir + "/report.kss", "[Record]\r\n" + lines);
  std::unique_ptr<CKesDoc> doc;
  test::newXbaseDocument(doc, dir + "/ORDERS.DBF", ordersTable());
  if (!doc) return -1;
  doc->m_scriptPath = dir + "/report.kss";
  const auto start = std::chrono::steady_clock::now();
  const bool read = RunReportScript(*doc);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return read ? seconds : -1;
}

void BM_ScriptLoadScaling(benchmark::State& state) {
  setEdition(Edition::Xbase);
  test::ensureApp();
  ScriptedDialogHost host;
  const std::string dir = test::scratchDir("bench_script_scaling");
  auto lines = [](int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
      out += "CalcNum=Reads" + std::to_string(i) + ",F," + std::to_string(i % 25) + ",0,,8,0,0,\"QTY*2+" +
             std::to_string(i) + "\"\r\n";
    return out;
  };
  const std::string small = lines(1000), large = lines(100000);
  double perSmall = 0, perLarge = 0;
  scriptSeconds(dir, small);  // the first document of the process loads its fonts
  for (auto _ : state) {
    const double s = scriptSeconds(dir, small), l = scriptSeconds(dir, large);
    if (s <= 0 || l <= 0) {
      state.SkipWithError("the script failed");
      return;
    }
    perSmall = s / 1000, perLarge = l / 100000;
    state.SetIterationTime(s + l);
  }
  state.counters["us_per_calc_1000"] = perSmall * 1e6;
  state.counters["us_per_calc_100000"] = perLarge * 1e6;
  state.counters["ratio"] = perLarge / perSmall;
  if (perLarge > 2.5 * perSmall) state.SkipWithError("a calculation of the large script takes over 2.5 times as long");
}
BENCHMARK(BM_ScriptLoadScaling)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ScriptChainScaling(benchmark::State& state) {
  setEdition(Edition::Xbase);
  test::ensureApp();
  ScriptedDialogHost host;
  const std::string dir = test::scratchDir("bench_script_chain");
  auto chain = [](int count) {
    std::string out = "CalcNum=Link0,F,0,0,,8,0,0,\"QTY+1\"\r\n";
    for (int i = 1; i < count; ++i)
      out += "CalcNum=Link" + std::to_string(i) + ",F," + std::to_string(i % 25) + ",0,,8,0,0,\"Link" +
             std::to_string(i - 1) + "+1\"\r\n";
    return out;
  };
  const int sizes[] = {1000, 10000, 100000};
  double perCalc[3] = {};
  scriptSeconds(dir, chain(sizes[0]));  // the first document of the process loads its fonts
  for (auto _ : state) {
    double total = 0;
    for (int k = 0; k < 3; ++k) {
      const double s = scriptSeconds(dir, chain(sizes[k]));
      if (s <= 0) {
        state.SkipWithError("the script failed");
        return;
      }
      perCalc[k] = s / sizes[k];
      total += s;
    }
    state.SetIterationTime(total);
  }
  for (int k = 0; k < 3; ++k) state.counters["us_per_calc_" + std::to_string(sizes[k])] = perCalc[k] * 1e6;
  for (int k = 1; k < 3; ++k)
    if (perCalc[k] > 3 * perCalc[0])
      state.SkipWithError(("a calculation of the chain of " + std::to_string(sizes[k]) +
                           " takes over 3 times one of the chain of 1,000")
                              .c_str());
}
BENCHMARK(BM_ScriptChainScaling)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
