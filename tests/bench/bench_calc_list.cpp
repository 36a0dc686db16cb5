// The Calculated Fields list over 10,000 calculations: opening it (the
// list filled, the first pane and buttons shown) and one Go to keystroke
// (the list narrowed to the names that begin with the text), on the
// scripted back end (the dialog's own work) and in a real Qt window.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>
#include <QTreeWidget>

#include <memory>
#include <string>

#include "composite/composite.h"
#include "dialogs/calc/calculation_list.h"
#include "document/kes_doc.h"
#include "model/field_record.h"
#include "platform/ui/qt_host.h"
#include "platform/ui/scripted_host.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

constexpr int kGoToEdit = 1268;

// 10,000 calculations named out of order, SortFieldNames on.
struct LargeCalcReport {
  CKesDoc doc;
  LargeCalcReport() {
    test::ensureApp();
    doc.CreateReportObjects();
    CKesComposite* c = doc.composite();
    for (int i = 0; i < 10000; ++i) {
      FieldRecord* f = c->NewFieldRecord();
      f->name = "CALC" + std::to_string((i * 7919) % 10000);
      f->kind = kKindCalculated | kKindNumeric | kKindNotColumn;
      f->tableSlot = kSlotReportLevel;
      f->expressionText = "PRICE * " + std::to_string(i);
    }
    doc.m_settings.sortFieldNames = 1;
  }
};

void BM_OpenCalculatedFields10k(benchmark::State& state) {
  LargeCalcReport report;
  ScriptedDialogHost host;
  host.onDialog("#10091", [&](Dialog& d) {
    if (d.rowCount(1241) != 10000) state.SkipWithError("not every calculation listed");
    d.userClick(kIdCancel);
  });
  for (auto _ : state) RunCalculationList(report.doc, kCalcListCalculations);
}
BENCHMARK(BM_OpenCalculatedFields10k)->Unit(benchmark::kMillisecond);

// One keystroke: "CALC12" narrows to 111 names, "CALC1" to 1,111.
void BM_GoToKeystroke10k(benchmark::State& state) {
  LargeCalcReport report;
  ScriptedDialogHost host;
  host.onDialog("#10091", [&](Dialog& d) {
    bool longer = true;
    for (auto _ : state) {
      d.userType(kGoToEdit, longer ? "CALC12" : "CALC1");
      longer = !longer;
    }
    d.userClick(kIdCancel);
  });
  RunCalculationList(report.doc, kCalcListCalculations);
}
BENCHMARK(BM_GoToKeystroke10k)->Unit(benchmark::kMillisecond);

// The same list opened in a Qt window, shown, its rows counted and closed.
void BM_OpenCalculatedFields10kQt(benchmark::State& state) {
  LargeCalcReport report;
  QtDialogHost qt;
  setDialogHost(&qt);
  int shown = 0;
  for (auto _ : state) {
    QTimer::singleShot(0, [&shown] {
      QWidget* w = QApplication::activeModalWidget();
      auto* list = w ? w->findChild<QTreeWidget*>("ctl1241") : nullptr;
      shown = list ? list->topLevelItemCount() : 0;
      if (w) w->close();
    });
    RunCalculationList(report.doc, kCalcListCalculations);
  }
  setDialogHost(nullptr);
  if (shown != 10000) state.SkipWithError("the window did not show every calculation");
}
BENCHMARK(BM_OpenCalculatedFields10kQt)->Unit(benchmark::kMillisecond);

}  // namespace
