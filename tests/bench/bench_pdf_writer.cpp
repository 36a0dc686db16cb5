// Pages written by the PDF printer's own writer through a PDF device
// context, as the printer library writes them:
//
//   BM_ListingPages   pages of a listing, 60 lines of four runs each
//                     (order number, city, date, amount), a group line in
//                     bold every twelve lines
//   BM_ChartPages     pages of a chart: the picture of a bar chart of 300
//                     bars with a title, axis labels and a clip, played
//                     into its rectangle through the context's painter
//
// The counters: pages_per_s, and bytes_per_page (the file's size over its
// pages, fonts and all).
#include <benchmark/benchmark.h>

#include <QPainter>
#include <QPicture>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/gdi/dc.h"
#include "platform/gdi/metafile.h"
#include "platform/gdi/pdf_writer.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

constexpr int kPages = 200;

std::unique_ptr<gdi::DeviceContext> openPdf(const std::string& path) {
  gdi::PrinterSettings settings;
  settings.paperSize = 1;   // Letter
  auto dc = gdi::DeviceContext::forPdf(path, settings);
  if (dc->startDoc("bench", path) < 0) return nullptr;
  return dc;
}

// Ends the document; the file's bytes per page.
double finish(benchmark::State& state, gdi::DeviceContext& dc, const std::string& path, int64_t pages) {
  if (dc.endDoc() < 0) state.SkipWithError("the PDF was not written");
  std::FILE* f = std::fopen(path.c_str(), "rb");
  long size = 0;
  if (f) {
    std::fseek(f, 0, SEEK_END);
    size = std::ftell(f);
    std::fclose(f);
  }
  return double(size) / double(pages);
}

void count(benchmark::State& state, int64_t pages, double bytesPerPage) {
  state.counters["bytes_per_page"] = bytesPerPage;
  state.counters["pages_per_s"] = benchmark::Counter(double(pages), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ListingPages(benchmark::State& state) {
  test::ensureApp();
  const std::string path = test::scratchDir("bench_pdf_listing") + "/listing.pdf";
  QFont plain("DejaVu Sans"), bold("DejaVu Sans");
  plain.setPixelSize(100);
  bold.setPixelSize(100);
  bold.setBold(true);
  std::unique_ptr<gdi::DeviceContext> dc;
  char number[16], city[24], amount[24];
  std::u16string wide;
  auto run = [&](gdi::PdfWriter& w, int face, double x, double y, const char* text) {
    wide.assign(text, text + std::strlen(text));
    w.text(face, 100, x, y, wide.data(), wide.size(), qRgb(0, 0, 0));
  };
  int64_t order = 0;
  double bytes = 0;
  for (auto _ : state) {
    dc = openPdf(path);
    if (!dc) {
      state.SkipWithError("no PDF");
      return;
    }
    gdi::PdfWriter& w = *dc->pdfWriter();
    const int regular = w.face(plain), heavy = w.face(bold);
    for (int page = 0; page < kPages; ++page) {
      run(w, heavy, 300, 400, "Orders by region and city");
      for (int line = 0; line < 60; ++line) {
        const double y = 540 + line * 137.5;
        ++order;
        if (line % 12 == 11) {
          std::snprintf(amount, sizeof amount, "%lld.%02d", static_cast<long long>(order * 37 % 100000), int(order % 100));
          run(w, heavy, 600, y, "City total");
          run(w, heavy, 2700, y, amount);
          continue;
        }
        std::snprintf(number, sizeof number, "%08lld", static_cast<long long>(order));
        std::snprintf(city, sizeof city, "North City %02d", int(order % 12));
        std::snprintf(amount, sizeof amount, "%d.%02d", int(order * 7919 % 10000), int(order % 100));
        run(w, regular, 300, y, number);
        run(w, regular, 925, y, city);
        run(w, regular, 1925, y, "03-Oct-24");
        run(w, regular, 2688.6, y, amount);
      }
      if (dc->endPage() < 0) state.SkipWithError("a page failed");
    }
    bytes = finish(state, *dc, path, kPages);
  }
  count(state, kPages, bytes);
}
BENCHMARK(BM_ListingPages)->Unit(benchmark::kMillisecond);

// A bar chart as the chart server records one, 441 x 212 units.
gdi::Metafile barChart() {
  gdi::Metafile mf;
  mf.frame = QRect(0, 0, 441, 212);
  auto rec = gdi::recordMetafile(mf, 96, 96);
  QPainter& p = *rec->painter();
  QFont title("DejaVu Sans"), label("DejaVu Sans");
  title.setPixelSize(18);
  title.setBold(true);
  label.setPixelSize(11);
  p.setFont(title);
  p.setPen(QColor(64, 64, 68));
  p.drawText(QRectF(0, 4, 441, 24), Qt::AlignCenter, "Customer totals");
  p.setFont(label);
  for (int i = 0; i <= 5; ++i) {
    p.drawText(QPointF(8, 188 - i * 27), QString::number(i * 10000) + ".0");
    p.drawLine(QPointF(56, 185 - i * 26.8), QPointF(60, 185 - i * 26.8));
  }
  p.setClipRect(QRect(60, 40, 380, 146));
  for (int i = 0; i < 300; ++i) {
    const double h = 20 + (i * 7919 % 110);
    p.fillRect(QRectF(60 + i * 1.25, 185 - h, 1.2, h), QColor(8, 8, 80));
  }
  p.setClipping(false);
  rec->finish();
  return mf;
}

void BM_ChartPages(benchmark::State& state) {
  test::ensureApp();
  const std::string path = test::scratchDir("bench_pdf_chart") + "/chart.pdf";
  const gdi::Metafile chart = barChart();
  QFont plain("DejaVu Sans");
  plain.setPixelSize(100);
  const std::u16string heading = u"Charted orders";
  double bytes = 0;
  for (auto _ : state) {
    auto dc = openPdf(path);
    if (!dc) {
      state.SkipWithError("no PDF");
      return;
    }
    for (int page = 0; page < kPages / 10; ++page) {
      gdi::PdfWriter& w = *dc->pdfWriter();
      w.text(w.face(plain), 100, 300, 400, heading.data(), heading.size(), qRgb(0, 0, 0));
      QPainter* p = dc->painter();
      if (!p) {
        state.SkipWithError("no painter");
        return;
      }
      gdi::playMetafile(*p, chart, QRectF(600, 800, 2646, 1272));
      if (dc->endPage() < 0) state.SkipWithError("a page failed");
    }
    bytes = finish(state, *dc, path, kPages / 10);
  }
  count(state, kPages / 10, bytes);
}
BENCHMARK(BM_ChartPages)->Unit(benchmark::kMillisecond);

}  // namespace
