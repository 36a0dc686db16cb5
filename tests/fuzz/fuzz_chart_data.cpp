// libFuzzer target of the data a chart draws: a summary chart collects
// points as a run feeds them, makes its drawing arrays (sorted, merged) and
// the chart server of the build folder draws them in the chart's
// rectangle. The input is a head of six bytes and then records:
//   0  the chart type (an index into the type codes)
//   1  bit 0 legend, bit 1 value texts, bit 2 horizontal bars, bit 3
//      combine duplicates, bits 4-6 the style (1-5)
//   2  the pie-label bits (none, no labels, percentages, coloured)
//   3  the rectangle (width 80 + 4 × (b & 0x7F), height from the top bit)
//   4  the label field's kind (text, number, date, logical) and, in its
//      top bits, the size of its value (its text may fill it without a NUL)
//   5  the plotted field's kind and the size its value is said to take
//      (a damaged field record says anything)
//   then per record: a length byte, that many label bytes, 8 value bytes.
// Values take every bit pattern: infinities, NaNs, the null number, sums
// that overflow when merged. The run must neither crash nor read past a
// value, and every value reaches the server as it is.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "charts/chart_host.h"
#include "charts/chart_server.h"
#include "charts/kes_chart.h"
#include "expr/value_model.h"
#include "model/band_line.h"
#include "model/field_record.h"
#include "tests/fuzz/offscreen_app.h"

namespace {

using namespace kes;

constexpr int kTypes[] = {kChartPie, kChartPie3D, kChartBar, kChartBar3D, kChartLine, kChartArea,
                          kChartScatter, kChartHighLowClose, kChartBubble, kChartLine3D, kChartArea3D};
constexpr uint32_t kKinds[] = {0, kKindNumeric, kKindDate, kKindLogical};
constexpr uint32_t kPieBits[] = {0, kPieNoLabels, kPiePercentages, kPieLabelsColoured | kPieNoLines};
constexpr int kSizes[] = {8, 1, 2, 4, 12, 17, 64, 0};

// A label field and a plotted field, each value in a buffer of exactly the
// size the report says it takes.
class TwoFields : public ChartHost {
 public:
  FieldRecord fields[2];
  int sizes[2] = {0, 0};
  std::unique_ptr<uint8_t[]> buffers[2];
  void make(int i, uint32_t kind, int size) {
    fields[i].kind = kind;
    fields[i].storedId = i;
    fields[i].name = i ? "VALUE" : "LABEL";
    sizes[i] = size;
    buffers[i] = std::make_unique<uint8_t[]>(size_t(std::max(size, 1)));
    fields[i].value = buffers[i].get();
  }
  FieldRecord* ChartField(int p) override { return p >= 0 && p < 2 ? &fields[p] : nullptr; }
  FieldRecord* ChartFirstField() override { return &fields[0]; }
  int ChartFieldCount() override { return 2; }
  int ChartBandLineAtY(int32_t) override { return 0; }
  int ChartBandKind(int) override { return kBandSummary; }
  int ChartRunMode() override { return 3; }
  bool ChartFeeding() override { return true; }
  int ChartGroupField(int) override { return -1; }
  bool ChartGroupBroken(int) override { return false; }
  int ChartGroupsBegun(int, bool) override { return 0; }
  const uint8_t* ChartFieldValueForBand(const FieldRecord& field, int) override { return field.value; }
  int ChartFieldValueSize(const FieldRecord& field) override { return sizes[&field == &fields[1] ? 1 : 0]; }
  // The value's figure; the chart hands a number's 8 bytes.
  std::string ChartFormatValue(FieldRecord& field, const uint8_t* value) override {
    if (field.type() != kKindNumeric) return "?";
    char text[40];
    std::snprintf(text, sizeof text, "%.2f", loadDouble(value));
    return text;
  }
  int ChartCompareText(std::string_view a, std::string_view b) override { return a.compare(b); }
  uint8_t ChartHardSpace() override { return 183; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool serverOpen = [] {
    fuzz::startOffscreenApp();
    setChartServerFolder(fuzz::programFolder());
    return OpenChartServer(nullptr) == 1;
  }();
  if (!serverOpen) std::abort();
  if (size < 6) return 0;
  TwoFields host;
  host.make(0, kKinds[data[4] & 3], kSizes[(data[4] >> 2) & 7]);
  host.make(1, kKinds[data[5] & 3], kSizes[(data[5] >> 2) & 7]);
  CKesChart chart(&host);
  chart.m_bandKind = kBandSummary;
  chart.SetChartType(kTypes[data[0] % std::size(kTypes)]);
  chart.SetChartStyle(1 + (data[1] >> 4) % 5);
  chart.SetPieLabels(kPieBits[data[2] & 3]);
  chart.SetDisplayOptions(data[1] & 1, 1, 0, (data[1] >> 2) & 1, (data[1] >> 1) & 1);
  chart.SetCombineDuplicates((data[1] >> 3) & 1, 1);
  chart.SetTitles("Fuzzed", "Category", "Value", "", 0);
  ChartList* series = chart.AddList(0, 1, 0, 1, -1, -1, -1, 1);
  if (!series) return 0;
  series->m_level = 9;
  const int width = 80 + 4 * (data[3] & 0x7F), height = data[3] & 0x80 ? 320 : 120;

  for (size_t at = 6; at < size;) {
    const size_t length = data[at++];
    if (at + length + 8 > size) break;
    // The label's bytes fill its value from the start, as far as they go.
    std::memset(host.buffers[0].get(), 0, size_t(std::max(host.sizes[0], 1)));
    std::memcpy(host.buffers[0].get(), data + at, std::min(length, size_t(std::max(host.sizes[0], 0))));
    at += length;
    std::memcpy(host.buffers[1].get(), data + at, std::min<size_t>(8, size_t(std::max(host.sizes[1], 0))));
    at += 8;
    chart.AccumulateAtBand(1);
  }
  ChartArrays arrays;
  if (!chart.MakeArrays(arrays)) return 0;
  const std::string picture = DrawChartFile(chart, width, height, &arrays);
  if (!picture.empty()) unlink(picture.c_str());
  return 0;
}
