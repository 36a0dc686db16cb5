// A grouped report in memory: three group levels (region, city, shop)
// over rows of an amount, a sum per level and a grand sum, with group
// headers and footers, page header with the page number, page footer and
// summary. The report's fields are the composite's; the composite's fetch
// steps the group breaks and totals through its group-step hook.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "output/group_totals.h"
#include "tests/output/run_fixture.h"

namespace kes::test {

struct GroupedReport : MemoryReport, GroupRunHost {
  struct Row {
    std::string region, city, shop;
    double amount;
  };

  GroupTotals totals{*this};
  int groups[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  uint8_t settings[8] = {};
  uint8_t runtime[8] = {};
  std::vector<Row> data;
  std::vector<FieldRecord*> totalFields;
  std::vector<std::vector<uint8_t>> buffers;
  uint8_t pageValue[8] = {};
  int fetched = 0;

  // Band lines: 0 title, 1 page header, 2-4 group headers, 5 record,
  // 6-8 group footers, 9 summary, 10 page footer.
  enum Line { kTitle, kHeader, kGH1, kGH2, kGH3, kRecord, kGF1, kGF2, kGF3, kSummary, kFooter };

  GroupedReport() {
    setLines({kBandTitle, kBandPageHeader, 20, 21, 22, kBandRecord, 70, 71, 72, kBandSummary, kBandPageFooter});
    FieldRecord* region = source("REGION", 0);
    FieldRecord* city = source("CITY", 0);
    FieldRecord* shop = source("SHOP", 0);
    FieldRecord* amount = source("AMOUNT", kKindNumeric);
    text(kTitle, 0, "Sales by region");
    text(kHeader, 0, "Page");
    field(kHeader, 60, kKindNumeric, kNumGeneral | 0x1000, 4, pageValue);
    text(kGH1, 0, "Region");
    show(kGH1, 80, region);
    text(kGH2, 0, "City");
    show(kGH2, 80, city);
    text(kGH3, 0, "Shop");
    show(kGH3, 80, shop);
    place(kRecord, 80, shop);
    show(kRecord, 200, amount);
    const char* names[3] = {"Region total", "City total", "Shop total"};
    for (int level = 0; level < 3; ++level) {
      FieldRecord* t = sum(amount, uint8_t(level));
      text(kGF1 + level, 0, names[level]);
      show(kGF1 + level, 200, t);
    }
    text(kSummary, 0, "Grand total");
    show(kSummary, 200, sum(amount, kLevelGrand));
    text(kFooter, 0, "Footer");
    groups[0] = engine().IndexOfField(region);
    groups[1] = engine().IndexOfField(city);
    groups[2] = engine().IndexOfField(shop);
    composite.host.groupStep = [this](FieldRecord* t, int phase) { return t ? totals.GroupStep(t, phase) : Step(phase); };
    engine().m_pfnGroupStep = &QuietCompositeHost::GroupStep;
    engine().m_accumulateTotals = true;
    engine().m_runMode = 3;
  }

  // A field of the report's composite with a value and a previous-value
  // buffer.
  FieldRecord* addField(const char* name, uint32_t kind, int width) {
    FieldRecord* f = composite.addField(name, kind, width, nullptr);
    buffers.emplace_back(size_t(engine().GetValueBufferSize(f)), 0);
    f->value = buffers.back().data();
    buffers.emplace_back(size_t(engine().GetValueSize(f)), 0);
    f->previousValue = buffers.back().data();
    return f;
  }
  FieldRecord* source(const char* name, uint32_t kind) { return addField(name, kind, kind == kKindNumeric ? 8 : 20); }
  FieldRecord* sum(FieldRecord* of, uint8_t resetLevel) {
    FieldRecord* t = addField("SUM", kKindNumeric | kKindNotColumn, 8);
    t->flags = kFlagTotal;
    t->totalType = kTotalSum;
    t->linkedField = engine().IndexOfField(of);
    t->resetLevel = resetLevel;
    totalFields.push_back(t);
    return t;
  }
  // An item on a band line showing a field's value (and its previous one).
  void show(int line, int left, FieldRecord* f) {
    const bool number = f->type() == kKindNumeric;
    FieldRecord* item = field(line, left, number ? kKindNumeric : 0, number ? (kNumFixed | 0x3000) : 0x10,
                              number ? 8 : 10, f->value);
    item->decimals = 2;
    item->previousValue = f->previousValue;
  }
  // The report's own field as the item on a band line.
  void place(int line, int left, FieldRecord* f) {
    f->bandLine = uint8_t(line);
    f->left = left;
    f->right = left + 100;
    f->itemFlags |= kItemField | kItemUntrimmed;
    f->format = 0x10;
    f->width = 10;
    f->pointSize = 100;
    link(f);
  }
  FieldRecord* fieldNamed(const char* name) {
    for (FieldRecord* f = engine().firstField(); f; f = f->nextInList)
      if (f->name == name) return f;
    return nullptr;
  }
  void setText(const char* name, const std::string& v) {
    FieldRecord* f = fieldNamed(name);
    const int size = engine().GetValueSize(f);
    std::memset(f->value, 0, size_t(size));
    std::memcpy(f->value, v.data(), std::min(v.size(), size_t(size - 1)));
  }

  // ---- ReportRunHost ----
  int StartPass(int copy, bool restart) override {
    fetched = 0;
    return MemoryReport::StartPass(copy, restart);
  }
  int FetchRow() override {
    if (fetched >= int(data.size())) return 1;
    const Row& r = data[size_t(fetched)];
    setText("REGION", r.region);
    setText("CITY", r.city);
    setText("SHOP", r.shop);
    storeDouble(fieldNamed("AMOUNT")->value, r.amount);
    ++fetched;
    return 0;
  }
  // The group steps of the composite's fetch: after the breaks (phase 1)
  // the totals of group levels and the report, after the record (phase 2)
  // the page-level totals.
  int Step(int phase) {
    if (int s = totals.GroupStep(nullptr, phase)) return s;
    for (FieldRecord* t : totalFields)
      if ((t->resetLevel == kLevelPage) == (phase == 2))
        if (int s = totals.GroupStep(t, 0)) return s;
    return 0;
  }
  void EvaluatePageFields(int pageNo) override { storeDouble(pageValue, pageNo); }
  GroupTotals* groupRun() override { return &totals; }

  // ---- GroupRunHost ----
  EvalContext& context() override { return engine(); }
  int groupField(int level) const override { return groups[level]; }
  uint8_t& groupRuntime(int level) override { return runtime[level]; }
  bool hasLevelValue(int) const override { return true; }
  int runMode() const override { return 3; }
  bool recordsProcessed() const override { return fetched > 1; }
  uint8_t groupSettings(int level) const override { return settings[level]; }
  // A level's footer shows its totals' previous values, kept before the
  // record that broke it.
  int EvaluateLevelFields(int) override { return 0; }

  // Rows: regions North and South, two cities each, shops of amount 1..n.
  void standardRows() {
    data = {{"North", "Oslo", "A", 1}, {"North", "Oslo", "B", 2}, {"North", "Bergen", "C", 3},
            {"South", "Rome", "D", 4}, {"South", "Rome", "D", 5}, {"South", "Milan", "E", 6}};
  }
};

}  // namespace kes::test
