#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "expr/value_model.h"
#include "output/group_totals.h"
#include "platform/edition.h"
#include "tests/expr/fake_context.h"

using namespace kes;

namespace {

// The report's side of a run: two group levels over a text and a number,
// the finished levels recorded in order.
struct Host : GroupRunHost {
  kes::test::FakeContext fields;
  int groups[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  uint8_t runtime[8] = {};
  bool skipsLevel[8] = {};
  int mode = 3;
  bool processed = false;
  std::vector<int> finished;

  EvalContext& context() override { return fields; }
  int groupField(int level) const override { return groups[level]; }
  uint8_t& groupRuntime(int level) override { return runtime[level]; }
  bool hasLevelValue(int level) const override { return !skipsLevel[level]; }
  int runMode() const override { return mode; }
  bool recordsProcessed() const override { return processed; }
  int EvaluateLevelFields(int level) override {
    finished.push_back(level);
    return 0;
  }
  // The data's step after each record's breaks; its status ends the step.
  int afterSteps = 0, afterStatus = 0;
  int AfterGroupStep() override {
    ++afterSteps;
    return afterStatus;
  }
  bool hasData = true, held = false;
  std::vector<int> charted;
  bool chartsHaveData() const override { return hasData; }
  bool chartsHeld() const override { return held; }
  void FeedCharts(int field) override { charted.push_back(field); }
};

struct Totals : ::testing::Test {
  Host host;
  GroupTotals run{host};

  FieldRecord* total(FieldRecord* source, uint8_t type, uint32_t kind = kKindNumeric) {
    FieldRecord* t = host.fields.addField("T", kind | kKindNotColumn, source->columnWidth);
    t->flags = kFlagTotal;
    t->totalType = type;
    t->linkedField = host.fields.IndexOfField(source);
    return t;
  }
};

}  // namespace

// Each kind of total over one list of values; zeros count only without
// the skip-zero attribute; a null source value is not counted.
TEST_F(Totals, AccumulationKinds) {
  FieldRecord* x = host.fields.addField("X", kKindNumeric);
  struct Case {
    uint8_t type;
    std::vector<double> values;
    bool skipZero;
    double expected;
  };
  const std::vector<double> spread = {2, 4, 4, 4, 5, 5, 7, 9};
  const Case cases[] = {
      {kTotalStdDev, spread, false, 2.0},
      {kTotalVariance, spread, false, 4.0},
      {kTotalAverage, spread, false, 5.0},
      {kTotalSum, spread, false, 40.0},
      {kTotalCount, spread, false, 8.0},
      {kTotalMinimum, spread, false, 2.0},
      {kTotalMaximum, spread, false, 9.0},
      {kTotalCount, {0, 3, 0, 4}, false, 4.0},
      {kTotalCount, {0, 3, 0, 4}, true, 2.0},
      {kTotalAverage, {0, 4, 8}, true, 6.0},
      {kTotalMinimum, {0, 4, 8}, true, 4.0},
      {kTotalCount, {1, kNullNumber, 2}, false, 2.0},
  };
  for (const Case& k : cases) {
    FieldRecord* t = total(x, k.type);
    x->format = k.skipZero ? 0x200 : 0;
    run.ResetTotal(t);
    for (double v : k.values) {
      storeDouble(x->value, v);
      run.AccumulateTotal(t);
    }
    EXPECT_DOUBLE_EQ(loadDouble(t->value), k.expected) << int(k.type) << " skip zero " << k.skipZero;
  }
}

// A null source value (its status's null bit, as a SQL NULL or a
// null-flagged column leaves it, whatever the bytes) is skipped by every
// kind of total as a blank one is; the total itself stays not null.
TEST_F(Totals, NullSourcesAreSkippedByEveryKind) {
  FieldRecord* x = host.fields.addField("X", kKindNumeric);
  FieldRecord* name = host.fields.addField("NAME", 0, 10);
  struct Case {
    uint8_t type;
    double expected;
  } cases[] = {{kTotalSum, 3.75},     {kTotalCount, 2.0},   {kTotalAverage, 1.875},
               {kTotalMinimum, 1.5},  {kTotalMaximum, 2.25}, {kTotalVariance, 0.140625}};
  struct Value {
    double number;
    bool null;
  };
  // The null row keeps bytes a reader may leave behind: the null number,
  // or a stale 100.
  for (double stale : {kNullNumber, 100.0}) {
    const Value values[] = {{1.5, false}, {stale, true}, {2.25, false}};
    for (const Case& k : cases) {
      FieldRecord* t = total(x, k.type);
      run.ResetTotal(t);
      for (const Value& v : values) {
        storeDouble(x->value, v.number);
        x->valueStatus = v.null ? 0x01 : 0;
        run.AccumulateTotal(t);
      }
      EXPECT_DOUBLE_EQ(loadDouble(t->value), k.expected) << int(k.type) << " stale " << stale;
      EXPECT_EQ(t->valueStatus & 0x7, 0) << int(k.type);
    }
  }
  FieldRecord* low = total(name, kTotalMinimum, 0);
  FieldRecord* count = total(name, kTotalCount);
  run.ResetTotalFields();
  for (const char* text : {"pear", "apple", "plum"}) {
    std::strcpy(reinterpret_cast<char*>(name->value), text);
    name->valueStatus = text[1] == 'p' ? 0x01 : 0;
    run.AccumulateTotal(low);
    run.AccumulateTotal(count);
  }
  EXPECT_STREQ(reinterpret_cast<char*>(low->value), "pear");
  EXPECT_EQ(loadDouble(count->value), 2.0);
}

// Minimum and maximum follow the source's type: logicals, texts by
// collation, and a reset makes the total empty again.
TEST_F(Totals, MinimumAndMaximumByType) {
  FieldRecord* flag = host.fields.addField("FLAG", kKindLogical);
  FieldRecord* name = host.fields.addField("NAME", 0, 10);
  FieldRecord* lowFlag = total(flag, kTotalMinimum, kKindLogical);
  FieldRecord* highFlag = total(flag, kTotalMaximum, kKindLogical);
  FieldRecord* lowName = total(name, kTotalMinimum, 0);
  FieldRecord* highName = total(name, kTotalMaximum, 0);
  run.ResetTotalFields();
  const char* names[] = {"pear", "apple", "plum"};
  for (int i = 0; i < 3; ++i) {
    flag->value[0] = i != 1;
    std::strcpy(reinterpret_cast<char*>(name->value), names[i]);
    for (FieldRecord* t : {lowFlag, highFlag, lowName, highName}) run.AccumulateTotal(t);
  }
  EXPECT_EQ(lowFlag->value[0], 0);
  EXPECT_EQ(highFlag->value[0], 1);
  EXPECT_STREQ(reinterpret_cast<char*>(lowName->value), "apple");
  EXPECT_STREQ(reinterpret_cast<char*>(highName->value), "plum");
  run.ResetTotal(lowName);
  EXPECT_STREQ(reinterpret_cast<char*>(lowName->value), "");
}

// Record by record: the first record breaks no group for finishing; a
// change of the outer value breaks both levels and finishes the inner one
// first; a NaN never differs from itself; texts are compared whole, so
// two differing only past the 254th character break. A count resetting at the inner level restarts
// at each of its breaks; finishing all totals ends every level, then the
// page and the report.
TEST_F(Totals, BreaksFinishDeepestFirstAndResetTheirTotals) {
  FieldRecord* region = host.fields.addField("REGION", 0, 300);
  FieldRecord* number = host.fields.addField("NUMBER", kKindNumeric);
  FieldRecord* count = total(number, kTotalCount);
  count->resetLevel = 1;
  host.groups[0] = host.fields.IndexOfField(region);
  host.groups[1] = host.fields.IndexOfField(number);
  run.ResetRunGroupState();
  const double nan = std::nan("");
  std::string longA = std::string(254, 'x') + "A", longB = std::string(254, 'x') + "B";
  struct Record {
    std::string region;
    double number;
    std::vector<int> finished;  // levels finished before the record
    double count;               // the count after the record
  };
  const Record records[] = {
      {"A", 1, {}, 1},  {"A", 1, {}, 2},        {"A", 2, {1}, 1},       {"B", 2, {1, 0}, 1},
      {"B", nan, {}, 2},  {"B", nan, {}, 3},    {longA, nan, {1, 0}, 1}, {longB, nan, {1, 0}, 1},
  };
  for (const Record& r : records) {
    host.finished.clear();
    std::memset(region->value, 0, 301);
    std::memcpy(region->value, r.region.data(), r.region.size());
    storeDouble(number->value, r.number);
    ASSERT_EQ(run.GroupStep(nullptr, 1), 0);
    ASSERT_EQ(run.GroupStep(count, 0), 0);
    for (uint8_t& b : host.runtime) b = 0;
    host.processed = true;
    EXPECT_EQ(host.finished, r.finished) << r.region.substr(0, 4) << " " << r.number;
    EXPECT_EQ(loadDouble(count->value), r.count) << r.region.substr(0, 4) << " " << r.number;
  }
  // The data's own step follows every record's breaks, a break or not,
  // and its status is the step's.
  EXPECT_EQ(host.afterSteps, int(std::size(records)));
  host.afterStatus = 3200;
  EXPECT_EQ(run.GroupStep(nullptr, 1), 3200);
  host.afterStatus = 0;
  host.finished.clear();
  EXPECT_EQ(run.FinishAllTotals(), 0);
  EXPECT_EQ(host.finished, (std::vector<int>{1, 0, kLevelPage, kLevelGrand}));
}

// A text group field breaks as its sort key orders it: trailing blanks do
// not count, nor do a trailing hard space, no-break space or control
// character; in the SQL edition a null (a NULL column or result, bytes
// empty) is a value of its own, apart from the empty text. The Xbase
// edition's values are never null. The first value always breaks.
TEST_F(Totals, TextBreaksFollowTheSortKey) {
  FieldRecord* tk = host.fields.addField("TK", 0, 4);
  host.groups[0] = host.fields.IndexOfField(tk);
  struct Value {
    const char* text;
    bool null;
  };
  const Value values[] = {{"", true},        {"", true},        {"", false},        {" ", false},
                          {"  ", false},     {"", true},        {"a", false},       {"a ", false},
                          {"a\x01", false},  {"a\xA0", false},  {"a\xB7 ", false},  {"a\x1f", false},
                          {"ab", false},     {"", false}};
  struct Case {
    Edition edition;
    std::vector<int> breaks;  // 1 where the value breaks the group
  };
  const Case cases[] = {{Edition::Sql, {1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 1}},
                        {Edition::Xbase, {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edition == Edition::Sql ? "SQL" : "Xbase");
    setEdition(c.edition);
    run.ResetRunGroupState();
    std::vector<int> breaks;
    for (const Value& v : values) {
      std::strcpy(reinterpret_cast<char*>(tk->value), v.text);
      tk->valueStatus = v.null ? 1 : 0;
      breaks.push_back(run.DetectGroupBreaks());
    }
    EXPECT_EQ(breaks, c.breaks);
  }
  setEdition(Edition::Sql);
}

// In the totals pre-pass a level without a value of its own (its group
// field is a pre-processed total) is not compared.
TEST_F(Totals, PrePassSkipsLevelsWithoutValue) {
  FieldRecord* number = host.fields.addField("NUMBER", kKindNumeric);
  host.groups[0] = host.fields.IndexOfField(number);
  host.mode = 1;
  host.skipsLevel[0] = true;
  run.ResetRunGroupState();
  storeDouble(number->value, 1);
  EXPECT_EQ(run.DetectGroupBreaks(), 0);
  host.skipsLevel[0] = false;
  EXPECT_EQ(run.DetectGroupBreaks(), 1);
}

// The charts get the charted totals and computed fields of the depths a
// record ends, deepest first: depth 8 on every record, a group level when
// it broke, every depth at the end of the report. Totals go only in the
// chart data pass and the report run and not while the charts are held;
// nothing goes before the pass has data.
TEST_F(Totals, ChartsFedByDepthAtBreaksAndAtTheEnd) {
  FieldRecord* outer = host.fields.addField("OUTER", kKindNumeric);
  FieldRecord* inner = host.fields.addField("INNER", kKindNumeric);
  FieldRecord* outerSum = total(outer, kTotalSum);  // 2
  FieldRecord* innerSum = total(inner, kTotalSum);  // 3
  FieldRecord* onTotal = host.fields.addField("ON", kKindNumeric | kKindCalculated | kKindOnTotal);  // 4
  FieldRecord* uncharted = total(inner, kTotalCount);
  outerSum->chartLevel = 0;
  innerSum->chartLevel = 1;
  onTotal->chartLevel = 8;
  uncharted->chartLevel = 1;
  for (FieldRecord* f : {outerSum, innerSum, onTotal}) f->options |= kOptFeedsChart;
  host.groups[0] = host.fields.IndexOfField(outer);
  host.groups[1] = host.fields.IndexOfField(inner);
  struct Case {
    const char* name;
    int mode;
    bool hasData, held;
    std::vector<std::vector<int>> perRecord;  // records (1,1) (1,2) (2,2) (2,2)
    std::vector<int> atEnd;
  };
  const Case cases[] = {
      {"report run", 3, true, false, {{4, 3, 2}, {4, 3}, {4, 3, 2}, {4}}, {4, 3, 2}},
      {"chart data pass", 2, true, false, {{4, 3, 2}, {4, 3}, {4, 3, 2}, {4}}, {4, 3, 2}},
      {"totals pre-pass", 1, true, false, {{4}, {4}, {4}, {4}}, {4}},
      {"charts held", 3, true, true, {{4}, {4}, {4}, {4}}, {4}},
      {"no data yet", 3, false, false, {{}, {}, {}, {}}, {}},
  };
  const double values[][2] = {{1, 1}, {1, 2}, {2, 2}, {2, 2}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    host.mode = k.mode;
    host.hasData = k.hasData;
    host.held = k.held;
    run.ResetRunGroupState();
    for (size_t r = 0; r < 4; ++r) {
      host.charted.clear();
      storeDouble(outer->value, values[r][0]);
      storeDouble(inner->value, values[r][1]);
      ASSERT_EQ(run.GroupStep(nullptr, 1), 0);
      run.ClearRecordBits();
      EXPECT_EQ(host.charted, k.perRecord[r]) << "record " << r + 1;
    }
    host.charted.clear();
    run.AccumulateAllLevels();
    EXPECT_EQ(host.charted, k.atEnd);
  }
}
