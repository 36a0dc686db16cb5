// libFuzzer target of a chart's stored body: the first byte chooses the
// record version (0-6), the rest is the body. A body that reads is
// validated over a report of four fields and written again; the written
// form must read back to the same bytes. Then the chart server of the
// build folder draws it with sample values, as a run's preview would:
// what the body holds (faces, titles, types, sizes) reaches Qt's drawing.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "charts/chart_host.h"
#include "charts/chart_server.h"
#include "charts/kes_chart.h"
#include "model/band_line.h"
#include "model/field_record.h"
#include "model/layout_item.h"
#include "tests/fuzz/offscreen_app.h"

namespace {

class FourFields : public kes::ChartHost {
 public:
  FourFields() {
    for (int i = 0; i < 4; ++i) {
      fields[i].kind = i == 1 ? 0 : kes::kKindNumeric;
      fields[i].storedId = i;
      if (i) fields[i - 1].nextInList = &fields[i];
    }
    fields[2].flags = kes::kFlagTotal;
    fields[2].resetLevel = 1;
  }
  kes::FieldRecord* ChartField(int p) override { return p >= 0 && p < 4 ? &fields[p] : nullptr; }
  kes::FieldRecord* ChartFirstField() override { return &fields[0]; }
  int ChartFieldCount() override { return 4; }
  int ChartBandLineAtY(int32_t y) override { return y >= 0 && y < 700 ? y / 100 : 255; }
  int ChartBandKind(int line) override {
    static constexpr int kKinds[] = {5, 10, 21, 60, 71, 110, 120};
    return line >= 0 && line < 7 ? kKinds[line] : kes::kBandEnd;
  }
  int ChartRunMode() override { return 3; }
  bool ChartFeeding() override { return true; }
  int ChartGroupField(int) override { return -1; }
  bool ChartGroupBroken(int) override { return false; }
  int ChartGroupsBegun(int, bool) override { return 0; }
  const uint8_t* ChartFieldValueForBand(const kes::FieldRecord& field, int) override { return field.value; }
  int ChartFieldValueSize(const kes::FieldRecord& field) override { return field.type() == kes::kKindNumeric ? 8 : 1; }
  std::string ChartFormatValue(kes::FieldRecord&, const uint8_t*) override { return std::string(); }
  int ChartCompareText(std::string_view a, std::string_view b) override { return a.compare(b); }
  uint8_t ChartHardSpace() override { return 183; }
  kes::FieldRecord fields[4];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kes;
  static const bool serverOpen = [] {
    fuzz::startOffscreenApp();
    setChartServerFolder(fuzz::programFolder());
    return OpenChartServer(nullptr) == 1;
  }();
  if (!serverOpen) std::abort();
  if (size < 1) return 0;
  const int32_t version = data[0] % 7;
  FourFields host;
  CKesChart chart(&host);
  ByteReader in(data + 1, size - 1);
  if (!chart.Serialize(in, version)) return 0;
  ByteWriter first;
  chart.Serialize(first);
  CKesChart again(&host);
  ByteReader back(first.buffer().data(), first.size());
  if (!again.Serialize(back, kChartVersion)) std::abort();
  ByteWriter second;
  again.Serialize(second);
  if (second.buffer() != first.buffer()) std::abort();
  chart.ResolveStoredFieldRefs();
  ChartEntry entry;
  entry.top = data[0];
  entry.bottom = entry.top + 50;
  chart.Validate(entry);
  const std::string picture = DrawChartFile(chart, 320, 200, nullptr);
  if (!picture.empty()) unlink(picture.c_str());
  return 0;
}
