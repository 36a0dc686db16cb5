// The report dialogs over large inputs: the library's Open dialog over a
// library of 2,000 reports, listed with their last save and data source
// (target: under 1 s), and Record Layout over a label file of 1,000
// stocks filling its Label Type list (target: under 50 ms).
//
// Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "dialogs/fields/library_dialogs.h"
#include "dialogs/fields/record_layout.h"
#include "document/kes_doc.h"
#include "platform/edition.h"
#include "platform/ui/dialog.h"
#include "platform/ui/scripted_host.h"
#include "reportfile/record_stream.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

constexpr int kReportCount = 2000, kStockCount = 1000;
constexpr int kIdReportList = 200, kIdLabelTypeList = 220;

struct ReportDialogsSetup {
  ScriptedDialogHost host;
  CKesDoc doc;
  std::string library, labels;
  ReportDialogsSetup() {
    setEdition(Edition::Sql);
    test::ensureApp();
    doc.CreateReportObjects();
    const std::string dir = test::scratchDir("bench_report_dialogs");
    library = dir + "/many.kp6";
    std::remove(library.c_str());
    ReportFiles& rf = doc.reportFiles();
    LibraryHandle* h = rf.CreateLibrary(library, kLibShareDenyWrite, nullptr, kLibraryReports, 512);
    // Each entry: a save header, a data source and the end record, as
    // the start of a stored report.
    for (int i = 0; i < kReportCount; ++i) {
      const int32_t chain = rf.AllocLibraryChain(h);
      rf.SeekLibraryChain(h, chain);
      auto put = [&](uint32_t type, const std::string& body) {
        const uint8_t head[4] = {uint8_t(type), uint8_t(type >> 8), uint8_t(body.size()), uint8_t(body.size() >> 8)};
        rf.WriteLibraryEntry(h, 4, head, false, false);
        if (!body.empty()) rf.WriteLibraryEntry(h, uint32_t(body.size()), body.data(), false, false);
      };
      put(1, std::string("\x07\x00\xEA\x07\x03\x04\x05\x06\x07" "user\0", 14));
      put(91, "Sales");
      put(kRecordEnd, "");
      auto* node = new LibraryDirectoryNode;
      char name[32];
      std::snprintf(name, sizeof name, "Report %04d", (i * 7919) % kReportCount);
      node->SetName(name);
      node->firstSlot = chain;
      rf.AddLibraryEntry(h, node);
      ReportFiles::FreeLibraryNodes(node);
    }
    rf.CloseLibrary(h);
    labels = dir + "/keslabels.ini";
    std::ofstream out(labels);
    out << "[Labels]\n";
    for (int i = 0; i < kStockCount; ++i) out << "Stock " << i << "=Address labels,L,1,2.625,3,10,0.5,0.1875,2.75,1\n";
    out.close();
    doc.m_labelsIniPath = labels;
    doc.m_bReportLoaded = true;
  }
};

ReportDialogsSetup& setup() {
  static ReportDialogsSetup s;
  return s;
}

void BM_OpenLibraryOf2000Reports(benchmark::State& state) {
  ReportDialogsSetup& s = setup();
  int listed = 0;
  s.host.onDialog("DREPREAD", [&listed](Dialog& d) {
    listed = d.count(kIdReportList);
    d.userClick(kIdCancel);
  });
  for (auto _ : state) {
    s.doc.m_szCurrentFilePath = s.library;
    RunOpenLibraryDialog(s.doc);
  }
  if (listed != kReportCount) state.SkipWithError("the Open dialog did not list every report");
}
BENCHMARK(BM_OpenLibraryOf2000Reports)->Unit(benchmark::kMillisecond);

void BM_RecordLayoutWith1000Stocks(benchmark::State& state) {
  ReportDialogsSetup& s = setup();
  int listed = 0;
  s.host.onDialog("DRecOpts", [&listed](Dialog& d) {
    listed = d.count(kIdLabelTypeList);
    d.userClick(kIdCancel);
  });
  for (auto _ : state) RunRecordLayout(s.doc);
  // "User-defined" and every stock.
  if (listed != kStockCount + 1) state.SkipWithError("Record Layout did not list every stock");
}
BENCHMARK(BM_RecordLayoutWith1000Stocks)->Unit(benchmark::kMillisecond);

}  // namespace
