// The chart editor with a large report: BM_DataPageFill10k opens the Data
// page of a new chart over 10,000 fields in 20 tables with SortFieldNames
// on (its Fields list and five combos filled, the preview drawn once);
// BM_PreviewRedraw draws the page's preview from the model.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "charts/chart_data.h"
#include "charts/kes_chart.h"
#include "composite/composite.h"
#include "dialogs/charts/chart_data_page.h"
#include "document/kes_doc.h"
#include "model/field_record.h"
#include "model/table_slot.h"
#include "platform/ui/scripted_host.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

// A document of 10,000 numeric fields spread over 20 tables, named so
// that their order is not the sorted one.
struct LargeChartReport {
  CKesDoc doc;
  std::vector<std::unique_ptr<TableSlot>> slots;
  ChartEntry entry;
  CChartData model;
  LargeChartReport() {
    test::ensureApp();
    doc.CreateReportObjects();
    CKesComposite* c = doc.composite();
    for (int s = 0; s < 20; ++s) {
      slots.push_back(std::make_unique<TableSlot>());
      std::snprintf(slots.back()->alias, sizeof slots.back()->alias, "T%d", s);
      c->m_slots[size_t(s)] = slots.back().get();
    }
    for (int i = 0; i < 10000; ++i) {
      FieldRecord* f = c->NewFieldRecord();
      f->name = "F" + std::to_string((i * 7919) % 10000);
      f->kind = kKindNumeric;
      f->tableSlot = uint8_t(i % 20);
    }
    doc.m_settings.sortFieldNames = 1;
    entry.right = 400;
    entry.bottom = 300;
    entry.chart = std::make_shared<CKesChart>(&doc.chartHost());
  }
  ~LargeChartReport() {
    for (auto& s : doc.composite()->m_slots) s = nullptr;
    doc.UnloadChartServer();
  }
};

void BM_DataPageFill10k(benchmark::State& state) {
  LargeChartReport report;
  ScriptedDialogHost host;
  CDataPage page(report.model, report.doc, report.entry);
  PropertySheet sheet("Chart");
  sheet.addPage(&page);
  host.onSheet("Chart", [&](PropertySheet& s) {
    if (page.count(CDataPage::kIdcFields) != 10020 || page.count(CDataPage::kIdcLabel) != 10020)
      state.SkipWithError("not every field listed");
    s.userCancel();
  });
  // Each opening also draws the preview once.
  for (auto _ : state) sheet.doModal();
}
BENCHMARK(BM_DataPageFill10k)->Unit(benchmark::kMillisecond);

void BM_PreviewRedraw(benchmark::State& state) {
  LargeChartReport report;
  if (!report.doc.LoadChartServer()) {
    state.SkipWithError("no chart server");
    return;
  }
  ScriptedDialogHost host;
  CDataPage page(report.model, report.doc, report.entry);
  PropertySheet sheet("Chart");
  sheet.addPage(&page);
  host.onSheet("Chart", [&](PropertySheet& s) {
    for (auto _ : state) page.UpdatePreview();
    s.userCancel();
  });
  sheet.doModal();
}
BENCHMARK(BM_PreviewRedraw)->Unit(benchmark::kMillisecond);

}  // namespace
