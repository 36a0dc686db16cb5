// The report run's record band: fields formatted, the line's text run
// built and placed on a driver that discards it. BM_RecordBand runs a
// band of eight fields (text, text, number, currency, date, time,
// datetime, logical); BM_FieldType one field of each type alone;
// BM_CrowdedLine arg text fields on one band line, whose time grows with
// the fields (not with their square: 10,000 fields once took minutes a
// record).
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "expr/app_expr.h"
#include "expr/value_model.h"
#include "output/report_run.h"
#include "platform/module.h"
#include "tests/output/memory_layout.h"
#include "tests/output/run_composite.h"
#include "tests/output/run_parts.h"

using namespace kes;

namespace {

// The band's items read in order from the report's composite.
struct BandReport : ReportRunHost, test::MemoryLayout {
  BandReport() { order = &composite.c; }
  const BandLine& bandLine(int line) const override { return lines[size_t(line)]; }
  int lastBandLine() const override { return 1; }
  int StartPass(int, bool) override { return 0; }
  void ShowRunMessage(uint32_t, long) override {}
  void ShowRunText(std::string_view) override {}
  void ShowRunWarning(std::string_view) override {}

  FieldRecord* add(uint32_t kind, uint32_t format, int width, int left) {
    return field(1, left, kind, format, width, values[fields.size()].data());
  }

  test::RunComposite composite;
  std::array<BandLine, kBandLineRecords> lines{};
  std::array<std::array<uint8_t, 256>, 8> values{};
};

enum FieldType { kText, kNumber, kCurrency, kDate, kTime, kDateTime, kLogical, kAll };

void addField(BandReport& r, int type, int left) {
  switch (type) {
    case kText: {
      FieldRecord* f = r.add(0, 0x10, 20, left);
      std::strcpy(reinterpret_cast<char*>(f->value), "Northern Region");
      break;
    }
    case kNumber: {
      FieldRecord* f = r.add(kKindNumeric, kNumFixed | 0x3000, 10, left);
      f->decimals = 2;
      storeDouble(f->value, 12345.678);
      break;
    }
    case kCurrency: {
      FieldRecord* f = r.add(kKindNumeric, kNumCurrency | 0x3000, 12, left);
      f->decimals = 2;
      storeDouble(f->value, -1234567.5);
      break;
    }
    case kDate:
    case kDateTime: {
      FieldRecord* f = r.add(type == kDate ? kKindDate : kKindDateTime, 0x1010, 20, left);
      f->format2 = kShowDatePart | kShowTimePart | kTimeLeadingZero;
      storeDay(f->value, 146000);
      storeDouble(f->value + 4, 45296e6);
      break;
    }
    case kTime: {
      FieldRecord* f = r.add(kKindTime, 0, 11, left);
      f->format2 = kTimeSeconds | kTimeLeadingZero;
      storeDouble(f->value + 4, 45296e6);
      break;
    }
    case kLogical: {
      FieldRecord* f = r.add(kKindLogical, 0x10, 1, left);
      f->value[0] = 1;
      break;
    }
  }
}

std::string discardDriverPath() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "libkesdiscard.so").string();
}

// Prints the record band of the report made by build, iteration after
// iteration.
template <class Build>
void runBand(benchmark::State& state, Build build) {
  ModuleHandle driver = loadModule(discardDriverPath());
  if (!driver) {
    state.SkipWithError("libkesdiscard.so is not built");
    return;
  }
  BandReport report;
  report.lines[0].kind = kBandPageHeader;
  report.lines[1].kind = kBandRecord;
  build(report);
  test::RunParts parts(report, report.composite.c);
  KesDocOutput& output = parts.output;
  KesReportRun& run = parts.run;
  output.m_hOutputDriver = driver;
  run.PrepareRunMode(0);
  run.TurnPage(0);  // the first page, with its header
  for (auto _ : state) {
    if (run.PrintBand(kBandRecord, 0) != 0 || !output.RunGoesOn()) {
      state.SkipWithError("the band did not print");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  output.m_hOutputDriver = nullptr;
  freeModule(driver);
}

void runFields(benchmark::State& state, const std::vector<int>& types) {
  runBand(state, [&](BandReport& report) {
    int left = 0;
    for (int t : types) {
      addField(report, t, left);
      left += 110;
    }
  });
}

void BM_RecordBand(benchmark::State& state) {
  runFields(state, {kText, kText, kNumber, kCurrency, kDate, kTime, kDateTime, kLogical});
}
BENCHMARK(BM_RecordBand)->Iterations(1000000)->Unit(benchmark::kMicrosecond);

void BM_FieldType(benchmark::State& state) {
  static const char* names[] = {"text", "number", "currency", "date", "time", "datetime", "logical"};
  state.SetLabel(names[state.range(0)]);
  runFields(state, {int(state.range(0))});
}
BENCHMARK(BM_FieldType)->DenseRange(kText, kLogical)->Unit(benchmark::kNanosecond);

void BM_CrowdedLine(benchmark::State& state) {
  runBand(state, [&](BandReport& report) {
    std::strcpy(reinterpret_cast<char*>(report.values[0].data()), "x");
    for (int64_t i = 0; i < state.range(0); ++i) report.field(1, int(i), 0, 0x10, 1, report.values[0].data());
  });
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CrowdedLine)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
