// Printing and previewing a report of a million records, unsorted, over a
// dBASE table (Xbase edition), in the main frame offscreen.
//
// BM_PrintToPdf prints the report to the PDF printer's file with the
// progress dialog open (arg 1) or with the dialog taken away at the
// run's first pause (arg 0): the difference is what the open dialog's
// updates cost. BM_FirstPreviewPage times Print Preview from the command
// to its first page painted in the preview view, and the repaint of that
// stored page.
//
// Run with QT_QPA_PLATFORM=offscreen. The table is written once per run
// in the scratch folder.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/kes_app.h"
#include "app/main_frame.h"
#include "app/new_report_links.h"
#include "app/preview.h"
#include "dialogs/report/new_report_flow.h"
#include "dialogs/report/print_command.h"
#include "document/kes_doc.h"
#include "dialogs/report/run_dialogs.h"
#include "output/driver_loading.h"
#include "platform/edition.h"
#include "platform/gdi/devmode.h"
#include "platform/library_manager.h"
#include "platform/module.h"
#include "platform/ui/scripted_host.h"
#include "samples/writers/dbf_writer.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

constexpr int kRecords = 1000000;

// ORDERS.DBF of kRecords records: a name and an amount, in no order.
const std::string& ordersTable() {
  static const std::string path = [] {
    const std::string dir = test::scratchDir("bench_print");
    const std::string table = dir + "/ORDERS.DBF";
    ixw::DbfLayout layout;
    layout.fields = {{"NAME", 'C', 20, 0}, {"AMOUNT", 'N', 10, 2}};
    std::vector<std::string> records;
    records.reserve(kRecords);
    uint32_t seed = 12345;
    for (int i = 0; i < kRecords; ++i) {
      seed = seed * 1103515245u + 12345u;
      records.push_back(ixw::recordBytes(false, {ixw::charValue("Customer " + std::to_string(seed % 9973), 20),
                                                 ixw::numberValue(double(seed % 100000) / 100, 10, 2)}));
    }
    test::writeFile(table, ixw::dbfFile(layout, records));
    test::writeFile(dir + "/orders.kss", "[Report]\nMasterTable=" + table +
                                             "\n[Record]\nCharField=NAME,F,0.5\nNumField=AMOUNT,F,3,0,,8,2,0\n");
    return table;
  }();
  return path;
}

// The preview view the frame's pane holds, if any.
CPreview* previewIn(QWidget& frame) {
  for (QWidget* w : frame.findChildren<QWidget*>())
    if (auto* view = dynamic_cast<CPreview*>(w)) return view;
  return nullptr;
}

// The program's document and frame with the report built from the script.
struct PrintSetup {
  ScriptedDialogHost host;
  CKesApp app;
  ModuleHandle printer = nullptr;
  std::unique_ptr<CMainFrame> frame;
  bool ready = false;
  PrintSetup() {
    setEdition(Edition::Xbase);
    test::ensureApp();
    const std::string table = ordersTable();
    CKesDoc& doc = app.doc();
    if (!doc.CreateReportObjects() || !doc.LoadSettings()) return;
    printer = loadModule(libraryManager().GetPrintDriverPath());
    if (!printer) return;
    AttachDriverToProcess(printer);
    doc.output().m_hOutputDriver = printer;
    InstallNewReportLinks(doc);
    frame = std::make_unique<CMainFrame>(app);
    frame->resize(900, 1000);
    frame->show();
    std::string master;
    const std::string script = table.substr(0, table.rfind('/')) + "/orders.kss";
    if (!GetScriptMasterTable(doc, script, master)) return;
    doc.m_newReportMode = 10;
    ready = NewReportFlow(doc, master, false, false, false) == 1 && doc.m_printerDevice == gdi::kPdfPrinterName;
  }
  ~PrintSetup() {
    frame.reset();
    if (printer) freeModule(printer);
  }
};

void BM_PrintToPdf(benchmark::State& state) {
  PrintSetup s;
  if (!s.ready) {
    state.SkipWithError("the report was not built");
    return;
  }
  CKesDoc& doc = s.app.doc();
  const bool dialog = state.range(0) != 0;
  const std::string pdf = test::scratchDir("bench_print") + "/orders.pdf";
  for (auto _ : state) {
    std::remove(pdf.c_str());
    doc.m_printFileName = pdf;
    // Without the dialog: taken away when the run first lets events through.
    if (!dialog) QTimer::singleShot(0, [&doc] { doc.m_progressDialog = nullptr; });
    doc.m_runMode = 0;
    PrintReport(doc, 0, 1);
  }
  state.counters["records"] = kRecords;
  state.counters["ok"] = doc.output().m_RunState == kRunGoOn ? 1 : 0;
}
BENCHMARK(BM_PrintToPdf)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FirstPreviewPage(benchmark::State& state) {
  PrintSetup s;
  if (!s.ready) {
    state.SkipWithError("the report was not built");
    return;
  }
  CKesDoc& doc = s.app.doc();
  double firstPage = 0, repaint = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto wait = doc.m_previewWaitForPage;
    bool shown = false;
    doc.m_previewWaitForPage = [&](CKesDoc& d, bool last) {
      if (!shown) {
        shown = true;
        QTimer::singleShot(0, [&] {
          CPreview* view = previewIn(*s.frame);
          if (!view) return;
          view->viewport()->repaint();
          firstPage = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
          const auto again = std::chrono::steady_clock::now();
          view->viewport()->repaint();
          repaint = std::chrono::duration<double>(std::chrono::steady_clock::now() - again).count();
          view->OnCommand(kCmdPreviewClose);
        });
      }
      wait(d, last);
    };
    OnFilePrintPreview(doc);
    doc.m_previewWaitForPage = wait;
  }
  state.counters["first_page_s"] = firstPage;
  state.counters["repaint_ms"] = repaint * 1000;
}
BENCHMARK(BM_FirstPreviewPage)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
