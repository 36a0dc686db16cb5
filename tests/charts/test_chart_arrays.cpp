// A chart's points collected while a report runs and the arrays drawn from
// them: feeding by run mode and band, break levels, sub-points waiting for
// their outer point, sorting, merging by total kind, sub-category sets,
// labels, several series in one matrix, and the stores emptied once drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <limits>
#include <string>
#include <vector>

#include "charts/kes_chart.h"
#include "model/band_line.h"
#include "model/field_record.h"
#include "tests/charts/chart_test_host.h"

using namespace kes;
using kes::test::TestHost;

namespace {

// A chart in a band of the given kind over a series of the given fields;
// the group level is the band kind's.
struct ChartOn {
  TestHost& host;
  CKesChart chart;
  ChartOn(TestHost& h, int bandKind) : host(h), chart(&h) {
    chart.m_bandKind = bandKind;
    chart.m_groupLevel = GroupLevelOfBandKind(bandKind);
  }
  ChartList* series(int label, int value, int sort, int subLabel = -1, int subValue = -1, int subSort = -1) {
    ChartList* s = chart.AddList(label, value, sort, 1, subLabel, subValue, subSort, 1);
    if (s) s->m_level = s->FieldLevel(value);
    return s;
  }
  ChartArrays draw() {
    ChartArrays a;
    EXPECT_TRUE(chart.MakeArrays(a));
    EXPECT_EQ(a.values.size(), size_t(a.points) * size_t(a.sets));
    EXPECT_EQ(a.pointLabels.size(), size_t(a.points));
    return a;
  }
};

}  // namespace

TEST(ChartPoints, FedOnlyInTheirPassAndBand) {
  struct Case {
    int bandKind, runMode;
    bool feeding;
    int points;
  } cases[] = {
      {kBandTitle, 2, true, 1},   {21, 2, true, 1},          {71, 2, true, 0},   {kBandSummary, 2, true, 0},
      {kBandTitle, 3, true, 0},   {21, 3, true, 0},          {71, 3, true, 1},   {kBandSummary, 3, true, 1},
      {kBandRecord, 2, true, 0},  {kBandRecord, 3, true, 0}, {kBandSummary, 3, false, 0},
  };
  for (const Case& c : cases) {
    TestHost host;
    host.add(0);
    host.add();
    host.text(host.fields[0].get(), "A");
    host.runMode = c.runMode;
    host.feeding = c.feeding;
    ChartOn on(host, c.bandKind);
    ChartList* s = on.series(0, 1, 0);
    on.chart.AccumulateAtBand(1);
    on.chart.AccumulateAtBand(0);  // not plotted
    EXPECT_EQ(s->PointCount(), c.points) << c.bandKind << " mode " << c.runMode;
  }
}

TEST(ChartPoints, CurrentBreakLevel) {
  struct Case {
    int fields;  // levels with a group field
    int broken;  // first broken level, -1 none
    int level;
  } cases[] = {{0, -1, 9}, {2, -1, 9}, {8, -1, 8}, {8, 3, 3}, {2, 0, 0}, {3, 1, 1}};
  for (const Case& c : cases) {
    TestHost host;
    for (int g = 0; g < c.fields; ++g) host.groupFields[size_t(g)] = g;
    for (int g = c.broken; g >= 0 && g < 8; ++g) host.broken[size_t(g)] = true;
    CKesChart chart(&host);
    EXPECT_EQ(chart.CurrentBreakLevel(), c.level) << c.fields << " " << c.broken;
  }
}

TEST(ChartPoints, AFooterChartTakesNoTotalOfItsOwnLevel) {
  TestHost host;
  host.add(0);
  host.total(0);  // resets at group 1
  host.total(1);  // resets at group 2
  host.bands.push_back({700, 799, 70});
  for (int value : {1, 2}) {
    ChartOn on(host, 70);  // group footer 1
    ChartList* s = on.series(0, value, 0);
    for (int n = 0; n < 3; ++n) on.chart.AccumulateAtBand(value);
    EXPECT_EQ(s->PointCount(), value == 1 ? 0 : 3) << value;
  }
  // A field that two series plot gives each of them a point per feed.
  ChartOn on(host, kBandSummary);
  ChartList* a = on.series(0, 2, 0);
  ChartList* b = on.series(0, 2, 0);
  on.chart.AccumulateAtBand(2);
  on.chart.AccumulateAtBand(2);
  EXPECT_EQ(a->PointCount(), 2);
  EXPECT_EQ(b->PointCount(), 2);
}

TEST(ChartPoints, SubPointsWaitForTheirOuterPoint) {
  TestHost host;
  FieldRecord* region = host.add(0);
  FieldRecord* product = host.add(0);
  FieldRecord* outer = host.add();
  FieldRecord* inner = host.add();
  ChartOn on(host, kBandSummary);
  ChartList* s = on.series(0, 2, 0, 1, 3, 1);
  auto feedSub = [&](const char* p, double v) {
    host.text(product, p);
    host.number(inner, v);
    on.chart.AccumulateAtBand(3);
  };
  host.text(region, "East");
  feedSub("x", 1);
  feedSub("y", 2);
  host.number(outer, 3);
  on.chart.AccumulateAtBand(2);
  feedSub("z", 9);
  EXPECT_EQ(s->PointCount(), 1);
  EXPECT_EQ(s->PointAt(0).subCount, 2u);
  EXPECT_EQ(s->SubPointAt(int(s->PointAt(0).firstSub) + 1).value, 2.0);
  EXPECT_EQ(s->PendingSubPoints(), 1);
  on.chart.ClearAllSeriesData();
  EXPECT_EQ(s->PointCount(), 0);
  EXPECT_EQ(s->PendingSubPoints(), 0);
}

// A damaged report may chart a field whose value is no number, or label
// by one whose text fills its value without an end: the chart reads no
// byte past a field's value. Each value lies in a buffer of exactly its
// size, so that the sanitizers see any read beyond it.
TEST(ChartPoints, DamagedFieldRecordsAreReadWithinTheirValues) {
  struct Case {
    const char* what;
    uint32_t plottedKind;
    int plottedSize;  // of the plotted field's value
    int labelSize;    // of the label's text, which has no NUL
    int points;
    const char* label;
  } cases[] = {
      {"a number of its proper size", kKindNumeric, 8, 6, 1, "ABCDEF"},
      {"a numeric field with a shorter value", kKindNumeric, 4, 6, 0, ""},
      {"a numeric field with a text's value", kKindNumeric, 17, 6, 0, ""},
      {"a text plotted", 0, 17, 6, 0, ""},
      {"a logical plotted", kKindLogical, 2, 6, 0, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TestHost host;
    FieldRecord* label = host.add(0);
    FieldRecord* plotted = host.add(k.plottedKind);
    auto labelBytes = std::make_unique<uint8_t[]>(size_t(k.labelSize));
    for (int i = 0; i < k.labelSize; ++i) labelBytes[size_t(i)] = uint8_t('A' + i);
    auto valueBytes = std::make_unique<uint8_t[]>(size_t(k.plottedSize));
    std::memset(valueBytes.get(), 0x40, size_t(k.plottedSize));
    label->value = labelBytes.get();
    plotted->value = valueBytes.get();
    host.sizes = {{label, k.labelSize}, {plotted, k.plottedSize}};
    ChartOn on(host, kBandSummary);
    ChartList* s = on.chart.AddList(0, 1, 0, 1, -1, -1, -1, 1);
    ASSERT_NE(s, nullptr);
    s->m_level = 9;
    on.chart.AccumulateAtBand(1);
    EXPECT_EQ(s->PointCount(), k.points);
    if (k.points) EXPECT_EQ(s->GetLabel(s->PointAt(0), 0, false), k.label);
    // A record-band chart reads the current values the same way.
    on.chart.ClearAllSeriesData();
    on.chart.m_bandKind = kBandRecord;
    ChartArrays a;
    ASSERT_TRUE(on.chart.MakeArrays(a));
    ASSERT_EQ(a.points, 1);
    EXPECT_EQ(a.pointLabels[0], "ABCDEF");
    EXPECT_EQ(a.values[0], k.points ? loadDouble(valueBytes.get()) : 0.0);
  }
}

namespace {

// A summary chart of a numeric field labelled and sorted by a text field,
// fed the given (label, value) pairs, drawn once.
struct LabelledRun {
  TestHost host;
  FieldRecord* label;
  FieldRecord* value;
  ChartOn on{host, kBandSummary};
  ChartList* series;
  explicit LabelledRun(uint32_t valueKind = kKindNumeric) {
    label = host.add(0);
    value = host.add(valueKind);
    series = on.series(0, 1, 0);
  }
  void feed(const char* l, double v, double sum = 0, int32_t count = 0, double spread = 0) {
    host.text(label, l);
    host.number(value, v);
    value->totalSum = sum;
    value->totalCount = count;
    value->totalSpread = spread;
    on.chart.AccumulateAtBand(1);
  }
};

}  // namespace

TEST(ChartArrays, SortedAndMergedByTotalKind) {
  struct Pair {
    std::string label;
    double value;
  };
  auto drawn = [](ChartArrays a) {
    std::vector<Pair> out;
    for (int i = 0; i < a.points; ++i) out.push_back({a.pointLabels[size_t(i)], a.values[size_t(i)]});
    return out;
  };
  auto expect = [](const std::vector<Pair>& got, const std::vector<Pair>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].label, want[i].label) << what << " " << i;
      EXPECT_DOUBLE_EQ(got[i].value, want[i].value) << what << " " << i;
    }
  };
  {
    LabelledRun r;
    for (auto [l, v] : {std::pair{"B", 1.0}, {"A", 2.0}, {"B", 3.0}}) r.feed(l, v);
    expect(drawn(r.on.draw()), {{"A", 2}, {"B", 4}}, "sum");
  }
  {
    LabelledRun r;
    r.on.chart.m_combineDuplicates = 0;
    for (auto [l, v] : {std::pair{"B", 1.0}, {"A", 2.0}, {"B", 3.0}}) r.feed(l, v);
    expect(drawn(r.on.draw()), {{"A", 2}, {"B", 1}, {"B", 3}}, "not combined");
  }
  {
    LabelledRun r;
    r.series->m_ascending = 0;
    for (auto [l, v] : {std::pair{"B", 1.0}, {"C", 2.0}, {"A", 3.0}}) r.feed(l, v);
    expect(drawn(r.on.draw()), {{"C", 2}, {"B", 1}, {"A", 3}}, "descending");
  }
  {
    // An average merges from the sums and counts, not the two averages.
    LabelledRun r;
    r.value->flags = kFlagTotal;
    r.value->totalType = kTotalAverage;
    r.feed("B", 5, 10, 2);
    r.feed("A", 7, 7, 1);
    r.feed("B", 2.5, 20, 8);
    expect(drawn(r.on.draw()), {{"A", 7}, {"B", 3}}, "average");
  }
  {
    LabelledRun r;
    r.value->flags = kFlagTotal;
    r.value->totalType = kTotalMinimum;
    r.feed("B", 5);
    r.feed("B", 3);
    expect(drawn(r.on.draw()), {{"B", 3}}, "minimum");
  }
  {
    LabelledRun r;
    r.value->flags = kFlagTotal;
    r.value->totalType = kTotalMaximum;
    r.feed("B", 5);
    r.feed("B", 3);
    expect(drawn(r.on.draw()), {{"B", 5}}, "maximum");
  }
  {
    // Variance and deviation merged from each point's count, sum and
    // spread: values 1, 3 and 5 in two points (1, 3: spread 2) and (5:
    // spread 0): mean 3, variance 8/3. The same values plus 1e11 keep the
    // figure, which the sums of their squares would cancel.
    for (double base : {0.0, 1e11})
      for (uint8_t kind : {kTotalVariance, kTotalStdDev}) {
        LabelledRun r;
        r.value->flags = kFlagTotal;
        r.value->totalType = kind;
        r.feed("B", 0, 4 + 2 * base, 2, 2);
        r.feed("B", 0, 5 + base, 1, 0);
        const double variance = 8.0 / 3;
        const auto got = drawn(r.on.draw());
        ASSERT_EQ(got.size(), 1u);
        EXPECT_NEAR(got[0].value, kind == kTotalVariance ? variance : std::sqrt(variance), 1e-4) << base;
      }
  }
}

TEST(ChartArrays, SubCategorySets) {
  TestHost host;
  FieldRecord* region = host.add(0);
  FieldRecord* product = host.add(0);
  host.add();  // the outer value
  FieldRecord* inner = host.add();
  ChartOn on(host, kBandSummary);
  on.series(0, 2, 0, 1, 3, 1);
  auto feedSub = [&](const char* p, double v) {
    host.text(product, p);
    host.number(inner, v);
    on.chart.AccumulateAtBand(3);
  };
  auto feedOuter = [&](const char* r) {
    host.text(region, r);
    on.chart.AccumulateAtBand(2);
  };
  feedSub("x", 1);
  feedSub("y", 2);
  feedOuter("East");
  feedSub("z", 4);
  feedSub("y", 3);
  feedOuter("West");
  ChartArrays a = on.draw();
  EXPECT_EQ(a.points, 2);
  EXPECT_EQ(a.pointLabels, (std::vector<std::string>{"East", "West"}));
  EXPECT_EQ(a.sets, 3);
  EXPECT_EQ(a.setLabels, (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(a.values, (std::vector<double>{1, 2, 0, 0, 3, 4}));

  // The same keys in every group: one set per key; an empty label is " ".
  feedSub("", 5);
  feedSub("b", 6);
  feedOuter("North");
  feedSub("b", 7);
  feedSub("", 8);
  feedOuter("South");
  a = on.draw();
  EXPECT_EQ(a.setLabels, (std::vector<std::string>{" ", "b"}));
  EXPECT_EQ(a.values, (std::vector<double>{5, 6, 8, 7}));
}

TEST(ChartArrays, Labels) {
  TestHost host;
  FieldRecord* number = host.add();
  FieldRecord* date = host.add(kKindDate);
  date->name = "DAY";
  FieldRecord* value = host.add();
  ChartOn on(host, kBandSummary);
  ChartList* byNumber = on.series(0, 2, 0);
  ChartList* byDate = on.series(1, 2, 1);
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double label;
    const char* text;
  } cases[] = {{inf, "ERR"}, {-inf, "NA"}, {kNullNumber, "0"}, {2.5, "2.5"}, {1e20, "1e+20"}, {1234567, "1234567"}};
  for (const Case& c : cases) {
    host.number(number, c.label);
    host.day(date, 7);
    host.number(value, 1);
    ASSERT_EQ(byNumber->AddToItemList(2, 0), 1);
    EXPECT_EQ(byNumber->GetLabel(byNumber->PointAt(byNumber->PointCount() - 1), 1, false), c.text) << c.label;
    EXPECT_EQ(byNumber->GetFieldLabel(0), c.text);
  }
  ASSERT_EQ(byDate->AddToItemList(2, 0), 1);
  EXPECT_EQ(byDate->GetLabel(byDate->PointAt(0), 2, false), "DAY:7");
  EXPECT_EQ(byDate->GetFieldLabel(-1), "");
  EXPECT_EQ(byDate->GetFieldValue(-1), 0.0);
}

TEST(ChartArrays, RecordBandChartsDrawTheCurrentValues) {
  TestHost host;
  FieldRecord* label = host.add(0);
  FieldRecord* value = host.add();
  ChartOn on(host, kBandRecord);
  on.series(0, 1, 0);
  for (auto [l, v] : {std::pair{"first", 4.0}, {"second", 6.0}}) {
    host.text(label, l);
    host.number(value, v);
    on.chart.AccumulateAtBand(1);  // collects nothing
    ChartArrays a = on.draw();
    EXPECT_EQ(a.points, 1);
    EXPECT_EQ(a.pointLabels[0], l);
    EXPECT_EQ(a.values[0], v);
  }
}

TEST(ChartArrays, HeaderChartsCountTheirGroup) {
  // A group-header chart (level 2) of a total reset at the report level
  // draws the points from its cursor up to the next break at its level;
  // one reset inside its group draws a single point.
  for (uint8_t reset : {uint8_t(kLevelGrand), uint8_t(0)}) {
    TestHost host;
    host.add(0);
    host.total(reset);
    host.runMode = 2;
    host.groupFields = {0, 0, -1, -1, -1, -1, -1, -1};
    ChartOn on(host, 21);
    on.series(0, 1, 0);
    // Break levels: a point at each level-1 break in group 1, then a level-0 break.
    const int breaks[] = {2, 2, 1, 0};
    for (int b : breaks) {
      std::fill(host.broken.begin(), host.broken.end(), false);
      for (int g = b; g < 2; ++g) host.broken[size_t(g)] = true;
      host.text(host.fields[0].get(), std::to_string(b).c_str());
      on.chart.AccumulateAtBand(1);
    }
    ASSERT_EQ(on.chart.m_pSeries->PointCount(), 4);
    EXPECT_EQ(on.chart.SeriesPointCount(0), 3);
    EXPECT_EQ(on.draw().points, reset == kLevelGrand ? 2 : 1) << int(reset);
  }
}

// A group-header chart (level 2) of a record field, fed as the pre-pass
// feeds it: each record with the break that follows it. Its groups {a, b},
// {c}, {d, e} are drawn by the group the run began, as often as its header
// prints (a repeated header draws its group again, one printed with the
// previous record's values the group that record was in), and once more
// in a later pass of the run.
TEST(ChartArrays, HeaderChartsDrawTheGroupTheirHeaderShows) {
  TestHost host;
  FieldRecord* label = host.add(0);
  FieldRecord* value = host.add();
  host.runMode = 2;
  host.groupFields = {0, 0, -1, -1, -1, -1, -1, -1};
  ChartOn on(host, 21);
  on.series(0, 1, 0);
  // The break after each record: 2 none, 1 group 2, 0 group 1 (and 2).
  for (auto [l, v, after] : {std::tuple{"a", 1.0, 2}, {"b", 2.0, 1}, {"c", 3.0, 0}, {"d", 4.0, 2}, {"e", 5.0, 0}}) {
    host.text(label, l);
    host.number(value, v);
    for (int g = 0; g < 2; ++g) host.broken[size_t(g)] = g >= after;
    on.chart.AccumulateAtBand(1);
  }
  host.runMode = 3;
  auto bars = [&](int begun, int begunBefore, bool previous) {
    host.begun[1] = begun;
    host.begunBefore[1] = begunBefore;
    ChartArrays a;
    EXPECT_TRUE(on.chart.MakeArrays(a, previous));
    return a.pointLabels;
  };
  using L = std::vector<std::string>;
  EXPECT_EQ(bars(1, 0, false), (L{"a", "b"}));
  EXPECT_EQ(bars(2, 1, false), (L{"c"}));
  EXPECT_EQ(bars(2, 1, false), (L{"c"}));         // repeated on a new page
  EXPECT_EQ(bars(3, 2, true), (L{"c"}));          // repeated while c's footers print
  EXPECT_EQ(bars(3, 2, false), (L{"d", "e"}));
  EXPECT_EQ(bars(1, 0, false), (L{"a", "b"}));    // the run's next pass
}

TEST(ChartArrays, SeveralSeriesInOneMatrix) {
  TestHost host;
  FieldRecord* label = host.add(0);
  FieldRecord* north = host.add();
  FieldRecord* south = host.add();
  north->name = "NORTH";
  south->name = "SOUTH";
  ChartOn on(host, kBandSummary);
  on.series(0, 1, 0);
  on.series(0, 2, 0);
  for (auto [l, n, s] : {std::tuple{"A", 1.0, 10.0}, {"B", 2.0, 20.0}, {"C", 3.0, 30.0}}) {
    host.text(label, l);
    host.number(north, n);
    host.number(south, s);
    on.chart.AccumulateAtBand(1);
    // The second series misses its last point.
    if (std::string(l) != "C") on.chart.AccumulateAtBand(2);
  }
  ChartArrays a = on.draw();
  EXPECT_EQ(a.points, 3);
  EXPECT_EQ(a.sets, 2);
  EXPECT_EQ(a.pointLabels, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(a.setLabels, (std::vector<std::string>{"NORTH", "SOUTH"}));
  EXPECT_EQ(a.values, (std::vector<double>{1, 10, 2, 20, 3, 0}));
  // Drawn: the stores are empty again, their room kept for the next group.
  for (ChartList* s = on.chart.m_pSeries; s; s = s->m_pNext) EXPECT_EQ(s->PointCount(), 0);
}
