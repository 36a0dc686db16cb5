// Charts: BM_Arrays100k feeds 100,000 points of 50 labels in shuffled
// order to a summary chart and makes its drawing arrays (sorted, merged to
// 50 points); BM_RenderBar draws a 3-series, 12-point bar chart through
// the chart server into a picture; BM_RenderPie/<n> a pie of n slices with
// its legend.
//
// BM_ManyCategories/<program>: the demo's charted report (a bar chart of
// the order totals by month in each shipping status's footer, a pie of
// the statuses' shares in the summary) printed unattended by the program
// over 10,000 orders, all shipped, each in a month of its own (a chart of
// 10,000 months), in pairs with the same orders over 20 months, the one
// that goes first alternating. ratio is the median of the pairs' ratios;
// every month is drawn, in time linear in their number, so it must stay
// within 3 (the benchmark reports an error beyond). The 10,000 months' PDF
// must name no "Other" category.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "charts/chart_server.h"
#include "charts/kes_chart.h"
#include "document/kes_doc.h"
#include "tests/charts/chart_test_host.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

void BM_Arrays100k(benchmark::State& state) {
  test::TestHost host;
  FieldRecord* label = host.add(0);
  FieldRecord* value = host.add();
  CKesChart chart(&host);
  chart.m_bandKind = kBandSummary;
  ChartList* s = chart.AddList(0, 1, 0, 1, -1, -1, -1, 1);
  s->m_level = 9;
  std::vector<int> order(100000);
  for (size_t i = 0; i < order.size(); ++i) order[i] = int(i % 50);
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  ChartArrays arrays;
  for (auto _ : state) {
    for (int k : order) {
      host.text(label, ("Label " + std::to_string(k)).c_str());
      host.number(value, k);
      chart.AccumulateAtBand(1);
    }
    chart.MakeArrays(arrays);
    if (arrays.points != 50) state.SkipWithError("not 50 points");
  }
}
BENCHMARK(BM_Arrays100k)->Unit(benchmark::kMillisecond);

// Draws the arrays through the chart server in a chart of the type and
// size, set up further by the caller, for each iteration.
void renderChart(benchmark::State& state, int type, int width, int height, const ChartArrays& a,
                 const std::function<void(CKesChart&)>& setUp) {
  test::ensureApp();
  CKesDoc doc;
  doc.CreateReportObjects();
  if (!doc.LoadChartServer()) {
    state.SkipWithError("no chart server");
    return;
  }
  auto entry = std::make_unique<ChartEntry>();
  entry->right = width;
  entry->bottom = height;
  entry->chart = std::make_shared<CKesChart>(&doc.chartHost());
  entry->chart->SetChartType(type);
  setUp(*entry->chart);
  for (auto _ : state) benchmark::DoNotOptimize(doc.RenderChartPicture(*entry, &a));
  doc.UnloadChartServer();
}

void BM_RenderBar(benchmark::State& state) {
  ChartArrays a;
  a.points = 12;
  a.sets = 3;
  for (int i = 0; i < 12; ++i) {
    a.pointLabels.push_back("M" + std::to_string(i + 1));
    for (int j = 0; j < 3; ++j) a.values.push_back(10.0 * (j + 1) + i);
  }
  a.setLabels = {"North", "South", "West"};
  renderChart(state, kChartBar, 480, 300, a, [](CKesChart& c) {
    c.SetTitles("Twelve months", "Month", "Amount", "", 0);
    c.SetDisplayOptions(1, 1, 0, 0, 0);
  });
}
BENCHMARK(BM_RenderBar)->Unit(benchmark::kMillisecond);

void BM_RenderPie(benchmark::State& state) {
  ChartArrays a;
  a.points = int32_t(state.range(0));
  a.sets = 1;
  for (int i = 0; i < a.points; ++i) {
    a.pointLabels.push_back("Customer " + std::to_string(i + 1));
    a.values.push_back(1.0 + i % 13);
  }
  renderChart(state, kChartPie, 432, 288, a, [](CKesChart& c) {
    c.SetTitles("Shares", "", "", "", 0);
    c.SetDisplayOptions(1, 0, 0, 0, 0);
    c.SetPieLabels(kPiePercentages);
  });
}
BENCHMARK(BM_RenderPie)->Arg(20)->Arg(10000)->Unit(benchmark::kMillisecond);

#ifdef KES_BINARY_DIR

constexpr int kOrders = 10000;

void need(bool ok, const std::string& what) {
  if (!ok) {
    std::fprintf(stderr, "bench_charts: %s\n", what.c_str());
    std::abort();
  }
}

// Ships every order and dates it the first of its own month among a
// number of months from January 2022 on ((order number - 1) mod months),
// in the dBASE table (SHIPPED logical, ORDDATE a date of 8) and in the
// database.
void spreadMonths(const std::string& samples, int months) {
  const std::string path = samples + "/dbase3/ORDERS.DBF";
  std::string dbf = test::readFile(path);
  need(dbf.size() > 32, "no " + path);
  auto u16 = [&](size_t at) { return size_t(uint8_t(dbf[at])) | size_t(uint8_t(dbf[at + 1])) << 8; };
  const size_t header = u16(8), record = u16(10);
  size_t offset = 1, date = 0, shipped = 0, ordno = 0, ordnoWidth = 0;
  for (size_t at = 32; at + 32 <= header && dbf[at] != 0x0D; at += 32) {
    const std::string name = dbf.substr(at, strnlen(dbf.data() + at, 11));
    if (name == "ORDDATE") date = offset;
    if (name == "SHIPPED") shipped = offset;
    if (name == "ORDNO") ordno = offset, ordnoWidth = uint8_t(dbf[at + 16]);
    offset += uint8_t(dbf[at + 16]);
  }
  need(date && shipped && ordno, "no ORDDATE, SHIPPED or ORDNO in " + path);
  for (size_t r = header; r + record <= dbf.size(); r += record) {
    const long month = (std::atol(dbf.substr(r + ordno, ordnoWidth).c_str()) - 1) % months;
    char field[16];
    std::snprintf(field, sizeof field, "%04ld%02ld01", 2022 + month / 12, month % 12 + 1);
    dbf.replace(r + date, 8, field, 8);
    dbf[r + shipped] = 'T';
  }
  test::writeFile(path, dbf);
  need(std::system(("sqlite3 '" + samples + "/sample.db' \"update orders set shipped = 1, orddate = "
                    "date('2022-01-01', '+' || ((cast(ordno as integer) - 1) % " +
                    std::to_string(months) + ") || ' months')\"")
                       .c_str()) == 0,
       "cannot change the database");
}

// The sample data of 10,000 orders over a number of months, the settings
// folder whose data source "Samples" is its database, and the sample
// reports built over it; the folder.
std::string chartedSamples(int months) {
  const std::string dir = test::scratchDir("bench_charts_" + std::to_string(months));
  const std::string bin = std::string(KES_BINARY_DIR) + "/bin/";
  need(std::system(("'" + bin + "kes_samples' '" + dir + "/samples' " + std::to_string(kOrders) + " > /dev/null").c_str()) ==
           0,
       "cannot write the sample data");
  spreadMonths(dir + "/samples", months);
  const std::string home = dir + "/home";
  need(std::system(("mkdir -p '" + home + "'").c_str()) == 0, "cannot make the settings folder");
  const char* driver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
  std::ofstream(home + "/odbcinst.ini") << "[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver="
                                        << (access(driver, R_OK) == 0 ? driver : "libsqlite3odbc.so") << "\n";
  std::ofstream(home + "/odbc.ini") << "[ODBC Data Sources]\nSamples=SQLite3\n\n[Samples]\nDriver=SQLite3\nDatabase="
                                    << dir << "/samples/sample.db\nStepAPI=1\n";
  std::ofstream(home + "/win.ini") << "[windows]\ndevice=Kestrin PDF Export,PDF,FILE:\n";
  need(std::system(("env KES_HOME='" + home + "' ODBCSYSINI='" + home + "' ODBCINI='" + home +
                    "/odbc.ini' QT_QPA_PLATFORM=offscreen '" + bin + "kes_samples' --reports '" + dir + "/samples' '" +
                    dir + "' > /dev/null 2>&1")
                       .c_str()) == 0,
       "cannot build the sample reports");
  return dir;
}

// The program printing the charted report of a folder: its seconds, or
// -1 when it did not end with 0.
double printCharts(const std::string& dir, const std::string& program) {
  const std::string home = dir + "/home";
  const std::string report = dir + "/" + program + "/charts." + program;
  std::remove((dir + "/" + program + "/charts.pdf").c_str());
  const std::string env[] = {"KES_HOME=" + home, "ODBCSYSINI=" + home, "ODBCINI=" + home + "/odbc.ini",
                             "QT_QPA_PLATFORM=offscreen"};
  const std::string bin = std::string(KES_BINARY_DIR) + "/bin/" + program;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) _exit(127);
    execl(bin.c_str(), bin.c_str(), "/G", report.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ManyCategories(benchmark::State& state, const std::string& program) {
  static const std::string many = chartedSamples(10000), few = chartedSamples(20);
  std::vector<double> ratios, fewTimes;
  bool manyFirst = false;
  for (auto _ : state) {
    double m, f;
    if (manyFirst) {
      m = printCharts(many, program);
      f = printCharts(few, program);
    } else {
      f = printCharts(few, program);
      m = printCharts(many, program);
    }
    manyFirst = !manyFirst;
    if (m < 0 || f < 0) {
      state.SkipWithError((program + " /G charts." + program + " failed").c_str());
      return;
    }
    ratios.push_back(m / f);
    fewTimes.push_back(f);
    state.SetIterationTime(m);
  }
  std::sort(ratios.begin(), ratios.end());
  std::sort(fewTimes.begin(), fewTimes.end());
  const double ratio = ratios[ratios.size() / 2];
  state.counters["ratio"] = ratio;
  state.counters["ref_ms"] = fewTimes[fewTimes.size() / 2] * 1000;
  std::string text;
  if (FILE* p = popen(("pdftotext '" + many + "/" + program + "/charts.pdf' - 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) text.append(buffer, n);
    pclose(p);
  }
  if (text.find("Other (") != std::string::npos) state.SkipWithError("the charts name an \"Other\" category");
  else if (ratio > 3) state.SkipWithError("10,000 categories take more than 3 times 20");
}

const bool registered = [] {
  for (const char* program : {"kxb", "ksq"})
    benchmark::RegisterBenchmark((std::string("BM_ManyCategories/") + program).c_str(),
                                 [program](benchmark::State& st) { BM_ManyCategories(st, program); })
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
  return true;
}();

#endif

}  // namespace
