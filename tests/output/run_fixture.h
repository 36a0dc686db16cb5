// A report in memory for the run tests: band lines, text and field items
// in reading order, rows of a name and an amount, and the run with its
// formatter over the recording driver.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "expr/value_model.h"
#include "output/report_run.h"
#include "tests/drivers/driver_fixture.h"

namespace kes::test {

class MemoryReport : public ReportRunHost {
 public:
  MemoryReport() {
    for (auto& b : lines) b = BandLine{};
  }
  // ---- ReportRunHost ----
  const BandLine& bandLine(int line) const override { return lines[size_t(line)]; }
  int lastBandLine() const override { return last; }
  LayoutItem* readingOrder() const override { return head; }
  bool IsConditionTrue(int field) override { return field == 1 ? conditionValue : true; }
  int StartPass(int copy, bool restart) override {
    passes.push_back(copy * 10 + (restart ? 1 : 0));
    row = 0;
    return 0;
  }
  int FetchRecord(bool) override {
    if (row >= int(names.size())) return kStatusNoMoreRecords;
    std::memset(nameValue, 0, sizeof nameValue);
    std::strncpy(reinterpret_cast<char*>(nameValue), names[size_t(row)].c_str(), 20);
    storeDouble(amountValue, amounts[size_t(row)]);
    ++row;
    return 0;
  }
  void SavePreviousValues() override {}
  void ReportEngineError(int status) override {
    if (status != kStatusNoMoreRecords) errors.push_back(status);
  }
  int FillMemoWindow(FieldRecord*, uint8_t*) override { return 0; }
  void ShowRunMessage(uint32_t id, long) override { messages.push_back(std::to_string(id)); }
  void ShowRunText(std::string_view text) override { messages.emplace_back(text); }
  const FieldRecord* CopiesField() const override { return copiesField; }

  // ---- Building the report ----
  void setLines(std::initializer_list<uint8_t> kinds) {
    int i = 0;
    for (uint8_t k : kinds) lines[size_t(i++)].kind = k;
    last = i - 1;
  }
  TextItem* text(int line, int left, const std::string& t, uint32_t flags = kItemUntrimmed) {
    auto item = std::make_unique<TextItem>();
    item->bandLine = uint8_t(line);
    item->left = left;
    item->right = left + 10 * int(t.size());
    item->itemFlags = flags;
    item->text = t;
    item->pointSize = 100;
    item->textFlags = 0x10;
    TextItem* p = item.get();
    link(p);
    texts.push_back(std::move(item));
    return p;
  }
  FieldRecord* field(int line, int left, uint32_t kind, uint32_t format, int width, uint8_t* value,
                     uint32_t flags = kItemUntrimmed) {
    auto f = std::make_unique<FieldRecord>();
    f->bandLine = uint8_t(line);
    f->left = left;
    f->right = left + 10 * width;
    f->itemFlags = kItemField | flags;
    f->kind = kind;
    f->format = format;
    f->width = width;
    f->value = value;
    f->pointSize = 100;
    FieldRecord* p = f.get();
    link(p);
    fields.push_back(std::move(f));
    return p;
  }
  void link(LayoutItem* item) {
    if (!head) {
      head = tail = item;
      return;
    }
    tail->nextInReading = item;
    item->prevInReading = tail;
    tail = item;
  }
  void rows(int n) {
    names.clear();
    amounts.clear();
    for (int i = 1; i <= n; ++i) {
      names.push_back("Row " + std::to_string(i));
      amounts.push_back(i * 1.5);
    }
  }

  std::array<BandLine, kBandLineRecords> lines{};
  int last = 0;
  LayoutItem* head = nullptr;
  LayoutItem* tail = nullptr;
  std::vector<std::unique_ptr<TextItem>> texts;
  std::vector<std::unique_ptr<FieldRecord>> fields;
  std::vector<std::string> names;
  std::vector<double> amounts;
  uint8_t nameValue[32] = {};
  uint8_t amountValue[8] = {};
  int row = 0;
  bool conditionValue = true;
  const FieldRecord* copiesField = nullptr;
  std::vector<int> passes, errors;
  std::vector<std::string> messages;
};

// The run over a memory report and the recording driver.
struct RunFixture {
  DriverModule rec{"libkesrecord.so"};
  MemoryReport report;
  LocaleSettings locale;
  uint32_t timeHigh = 0;
  KesDocDateText dates{locale};
  KesDocTimeText times{locale, timeHigh};
  KesDocOutput output;
  ValueFormatSettings settings;
  KesValueFormat format{locale, dates, times, output, settings};
  KesDocPictures pictures{locale, 0, ' ', output.m_FontTable};
  KesReportRun run{output, report, format, pictures};

  RunFixture() {
    output.m_hOutputDriver = rec.handle();
    output.m_pJobRecord->set(kJobFillChar, ' ');
    resetRecording(rec);
  }
  std::string log() const { return recordingLog(rec); }
  // The text runs stored, one per line, as the recording driver shows them.
  std::string storedRuns() const {
    std::string all = "\n" + log(), out;
    size_t at = 0;
    while ((at = all.find("\n14(\"", at)) != std::string::npos) {
      at += 5;
      size_t end = all.find("\",", at);
      out += all.substr(at, end - at) + "\n";
    }
    return out;
  }
  int count(const std::string& what) const {
    std::string all = "\n" + log();
    int n = 0;
    for (size_t at = 0; (at = all.find("\n" + what, at)) != std::string::npos; ++at) ++n;
    return n;
  }
};

}  // namespace kes::test
