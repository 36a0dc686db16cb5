// A report of its own for the chart model's tests: fields in a list, each
// with a value buffer, band lines at known positions, a group table and a
// run the test sets; values shown in a band are the fields' current ones.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "charts/chart_host.h"
#include "expr/opcodes.h"
#include "expr/value_model.h"
#include "model/band_line.h"
#include "model/field_record.h"

namespace kes::test {

struct Band {
  int32_t top, bottom;
  int kind;
};

class TestHost : public ChartHost {
 public:
  std::vector<std::unique_ptr<FieldRecord>> fields;
  std::vector<std::unique_ptr<uint8_t[]>> buffers;
  std::vector<Band> bands{{0, 99, kBandTitle},         {100, 199, kBandPageHeader}, {200, 299, 21},
                          {300, 399, kBandRecord},     {400, 499, 71},             {500, 599, kBandSummary},
                          {600, 699, kBandPageFooter}};

  FieldRecord* add(uint32_t kind = kKindNumeric) {
    auto f = std::make_unique<FieldRecord>();
    f->kind = kind;
    buffers.push_back(std::make_unique<uint8_t[]>(64));
    std::memset(buffers.back().get(), 0, 64);
    f->value = buffers.back().get();
    f->storedId = int32_t(fields.size());
    if (!fields.empty()) fields.back()->nextInList = f.get();
    fields.push_back(std::move(f));
    return fields.back().get();
  }
  FieldRecord* total(uint8_t resetLevel) {
    FieldRecord* f = add();
    f->flags = kFlagTotal;
    f->resetLevel = resetLevel;
    return f;
  }
  // A calculation over totals whose code reads the given fields.
  FieldRecord* onTotals(std::vector<int32_t> refs) {
    FieldRecord* f = add(kKindNumeric | kKindCalculated | kKindOnTotal);
    std::vector<uint8_t> code;
    for (int32_t r : refs) {
      code.push_back(kOpField);
      for (int i = 0; i < 4; ++i) code.push_back(uint8_t(uint32_t(r) >> (8 * i)));
    }
    code.push_back(kOpEnd);
    f->code = code;
    return f;
  }
  void number(FieldRecord* f, double d) { storeDouble(f->value, d); }
  void text(FieldRecord* f, const char* t) {
    std::memset(f->value, 0, 64);
    std::memcpy(f->value, t, std::min<size_t>(std::strlen(t), 63));
  }
  void day(FieldRecord* f, int32_t d) { std::memcpy(f->value, &d, 4); }

  FieldRecord* ChartField(int position) override {
    return position >= 0 && position < int(fields.size()) ? fields[size_t(position)].get() : nullptr;
  }
  FieldRecord* ChartFirstField() override { return fields.empty() ? nullptr : fields[0].get(); }
  int ChartFieldCount() override { return int(fields.size()); }
  int ChartBandLineAtY(int32_t y) override {
    for (size_t i = 0; i < bands.size(); ++i)
      if (y >= bands[i].top && y <= bands[i].bottom) return int(i);
    return 255;
  }
  int ChartBandKind(int line) override { return line < int(bands.size()) ? bands[size_t(line)].kind : kBandEnd; }

  // The run: its mode, the group table's fields and broken marks, the
  // groups each level began; values shown in a band are the fields'
  // current ones.
  int runMode = 3;
  bool feeding = true;
  std::array<int, 8> groupFields{-1, -1, -1, -1, -1, -1, -1, -1};
  std::array<bool, 8> broken{};
  int ChartRunMode() override { return runMode; }
  bool ChartFeeding() override { return feeding; }
  int ChartGroupField(int level) override { return groupFields[size_t(level)]; }
  bool ChartGroupBroken(int level) override { return broken[size_t(level)]; }
  std::array<int, 8> begun{}, begunBefore{};
  int ChartGroupsBegun(int level, bool previousRecord) override {
    return (previousRecord ? begunBefore : begun)[size_t(level)];
  }
  const uint8_t* ChartFieldValueForBand(const FieldRecord& field, int) override { return field.value; }
  // By type, within the 64 bytes each field holds; a test may give a
  // field a size of its own.
  std::vector<std::pair<const FieldRecord*, int>> sizes;
  int ChartFieldValueSize(const FieldRecord& field) override {
    for (const auto& [f, size] : sizes)
      if (f == &field) return size;
    switch (field.type()) {
      case kKindNumeric: return 8;
      case kKindLogical: return 2;
      case kKindDate:
      case kKindDateTime:
      case kKindTime: return kDateValueSize;
      default: return 64;
    }
  }
  // A number with two decimals, as a picture of width places prints it
  // (stars when it does not fit); a date as its field's name and day.
  std::string ChartFormatValue(FieldRecord& field, const uint8_t* value) override {
    if (field.type() == kKindNumeric) {
      char text[400];
      const int n = std::snprintf(text, sizeof text, "%.2f", loadDouble(value));
      if (!std::isfinite(loadDouble(value)) || n > field.width) return std::string(size_t(std::max(field.width, 0)), '*');
      return text;
    }
    int32_t day;
    std::memcpy(&day, value, 4);
    return field.name + ":" + std::to_string(day);
  }
  int ChartCompareText(std::string_view a, std::string_view b) override { return a.compare(b); }
  uint8_t ChartHardSpace() override { return 183; }
};

}  // namespace kes::test
