// The layout view over 1,000 items on 200 band lines: painting the whole
// 1280x1024 window with the grid shown (target: under 30 ms), and
// HitTestItem at a point no item covers, so that every item is tried
// (target: under 20 us), one key step of a keyboard move of 200 selected
// items with the repaint of what it touched (target: under 5 ms), and
// Clear with Undo of all of them.
//
// Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <memory>
#include <string>

#include "document/kes_doc.h"
#include "layout/layout_views.h"
#include "platform/edition.h"
#include "platform/ui/scripted_host.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

struct LayoutSetup {
  ScriptedDialogHost host;
  CKesDoc doc;
  std::unique_ptr<CKesView> view;
  LayoutSetup() {
    setEdition(Edition::Sql);
    test::ensureApp();
    doc.CreateReportObjects();
    doc.m_docFonts.printerFonts = [] {
      PrinterFontFamily f{"DejaVu Sans", kTrueTypeFontType, {}};
      f.variants.emplace_back();
      f.variants.back().weight = 400;
      return PrinterFonts{true, 300, 300, {f}};
    };
    doc.m_settings.faceName = "DejaVu Sans";
    doc.m_settings.defaultPoints = 100;
    doc.ResetFontTable(false);
    doc.m_rowUnit = uint16_t(doc.ColumnsToPixels(kLayoutColumns));
    doc.m_printableWidth = 120;
    doc.m_settings.showGrid = 1;
    for (int i = 0; i < 200; ++i) {
      doc.ClearBandLine(i);
      doc.bandLine(i).kind = kBandRecord;
    }
    doc.ClearBandLine(200);
    doc.bandLine(200).kind = kBandEnd;
    doc.RecountBandLines();
    for (int i = 0; i < 1000; ++i) {
      const std::string text = "Item " + std::to_string(i);
      TextItem* t = doc.CreateTextItem(text, i / 5, (i % 5) * 22, int(text.size()), 0, 0x10, false);
      t->pointSize = 100;
    }
    doc.composite()->BuildReadingOrder(true);
    doc.RecalcItemMetrics(0, 0, 0);
    doc.m_bReportLoaded = true;
    view = std::make_unique<CKesView>();
    view->AttachDocument(nullptr, &doc);
    view->resize(1280, 1024);
    view->grab();
  }
  ~LayoutSetup() {
    view.reset();
    doc.composite()->ClearReadingOrder();
    doc.m_textItems.m_reportContent = 1;
    doc.FreeAllTextItems();
    doc.DeleteAllFontObjects(true);
  }
};

LayoutSetup& setup() {
  static LayoutSetup s;
  return s;
}

void BM_PaintLayout(benchmark::State& state) {
  LayoutSetup& s = setup();
  QImage image(1280, 1024, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter painter(&image);
    s.view->DrawLayout(painter, QRect(0, 0, 1280, 1024));
  }
}
BENCHMARK(BM_PaintLayout)->Unit(benchmark::kMillisecond);

void BM_HitTestItem(benchmark::State& state) {
  LayoutSetup& s = setup();
  for (auto _ : state) benchmark::DoNotOptimize(s.view->HitTestItem(1200, 5));
}
BENCHMARK(BM_HitTestItem)->Unit(benchmark::kMicrosecond);

void BM_KeyStepMove200(benchmark::State& state) {
  LayoutSetup& s = setup();
  s.view->show();
  s.view->grab();
  int n = 0;
  for (LayoutItem* i = s.doc.composite()->readingHead(); i && n < 200; i = i->nextInReading, ++n)
    s.doc.SetItemSelected(i, true);
  s.view->SendCommand(30150);  // Move Fields
  bool right = true;
  for (auto _ : state) {
    s.view->SendCommand(right ? 20007 : 20006);
    right = !right;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
  }
  s.view->SendCommand(20045);  // Esc ends the move
  s.doc.DeselectAllItems();
  s.view->hide();
}
BENCHMARK(BM_KeyStepMove200)->Unit(benchmark::kMillisecond);

// Clear and Undo of all 1,000 items, selected (target: the pair under
// 50 ms): the delete with its undo entry, the undo that brings every item
// back selected.
void BM_DeleteAndUndoThousandItems(benchmark::State& state) {
  LayoutSetup& s = setup();
  for (LayoutItem* i = s.doc.composite()->readingHead(); i; i = i->nextInReading) s.doc.SetItemSelected(i, true);
  for (auto _ : state) {
    s.doc.DeleteSelectedItems();
    s.doc.UndoLastAction();
    s.view->redoStack().clear();
  }
  if (s.doc.m_selection.total != 1000) state.SkipWithError("the undo did not bring every item back");
  s.doc.DeselectAllItems();
}
BENCHMARK(BM_DeleteAndUndoThousandItems)->Unit(benchmark::kMillisecond);

}  // namespace
