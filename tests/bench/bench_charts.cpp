// Charts: BM_Arrays100k feeds 100,000 points of 50 labels in shuffled
// order to a summary chart and makes its drawing arrays (sorted, merged to
// 50 points); BM_RenderBar draws a 3-series, 12-point bar chart through
// the chart server into a picture.
#include <benchmark/benchmark.h>

#include <algorithm>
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

void BM_RenderBar(benchmark::State& state) {
  test::ensureApp();
  CKesDoc doc;
  doc.CreateReportObjects();
  if (!doc.LoadChartServer()) {
    state.SkipWithError("no chart server");
    return;
  }
  auto entry = std::make_unique<ChartEntry>();
  entry->right = 480;
  entry->bottom = 300;
  entry->chart = std::make_shared<CKesChart>(&doc.chartHost());
  entry->chart->SetChartType(kChartBar);
  entry->chart->SetTitles("Twelve months", "Month", "Amount", "", 0);
  entry->chart->SetDisplayOptions(1, 1, 0, 0, 0);
  ChartArrays a;
  a.points = 12;
  a.sets = 3;
  for (int i = 0; i < 12; ++i) {
    a.pointLabels.push_back("M" + std::to_string(i + 1));
    for (int j = 0; j < 3; ++j) a.values.push_back(10.0 * (j + 1) + i);
  }
  a.setLabels = {"North", "South", "West"};
  for (auto _ : state) benchmark::DoNotOptimize(doc.RenderChartPicture(*entry, &a));
  doc.UnloadChartServer();
}
BENCHMARK(BM_RenderBar)->Unit(benchmark::kMillisecond);

}  // namespace
