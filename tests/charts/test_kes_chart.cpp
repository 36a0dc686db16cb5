// The chart model on a report of its own: fields in a list and band lines
// at known positions, answered by a small host. Settings and their
// defaults, the series chain, validation, the field-reference upkeep and
// the stored form (written, read back, read from bytes assembled here from
// the record's tables, and damaged).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "charts/kes_chart.h"
#include "expr/opcodes.h"
#include "expr/value_model.h"
#include "model/band_line.h"
#include "model/field_record.h"
#include "model/layout_item.h"
#include "platform/archive.h"
#include "tests/charts/chart_test_host.h"

using namespace kes;
using kes::test::TestHost;

namespace {

// An entry whose top edge lies in the given band line.
ChartEntry entryIn(int line) {
  ChartEntry e;
  e.top = line * 100 + 10;
  e.bottom = line * 100 + 50;
  return e;
}

std::vector<uint8_t> bodyOf(const CKesChart& chart) {
  ByteWriter w;
  chart.Serialize(w);
  return w.buffer();
}

}  // namespace

TEST(Chart, NewObjectsHoldTheirDefaults) {
  TestHost host;
  CKesChart chart(&host);
  EXPECT_EQ(chart.m_palette, 4);
  EXPECT_EQ(chart.m_chartType, kChartBar3D);
  EXPECT_EQ(chart.m_chartStyle, kStyleSimple);
  EXPECT_EQ(chart.m_textSizes, (std::array<int32_t, 6>{100, 100, 100, 100, 100, 100}));
  EXPECT_EQ(chart.m_combineDuplicates, 1u);
  EXPECT_EQ(chart.m_combineSubDuplicates, 1u);
  EXPECT_EQ(chart.m_labelPoints, 1u);
  EXPECT_TRUE(isNullNumber(chart.m_valueMinimum));
  EXPECT_TRUE(isNullNumber(chart.m_valueMaximum));
  ChartList* s = chart.NewSeries();
  EXPECT_EQ(s->m_pLast, s);
  EXPECT_EQ(s->m_valueField, -1);
  EXPECT_EQ(s->m_subSortField, -1);
  EXPECT_EQ(s->m_ascending, 1u);
  EXPECT_EQ(s->m_subAscending, 1u);
}

TEST(Chart, SettersAndGettersSkipWhatIsNotGiven) {
  TestHost host;
  CKesChart chart(&host);
  chart.SetTitles("Sales", "Month", "Amount", "Depth", 10);
  chart.SetTitles(nullptr, "Quarter", nullptr, nullptr, 6);
  std::string title, category, value;
  uint32_t direction = 0;
  EXPECT_EQ(chart.GetTitles(&title, &category, &value, nullptr, &direction), 1);
  EXPECT_EQ(title, "Sales");
  EXPECT_EQ(category, "Quarter");
  EXPECT_EQ(value, "Amount");
  EXPECT_EQ(direction, 6u);
  chart.SetFontFaces("Base", nullptr, "Axis", nullptr, nullptr);
  std::string base, axis, legend = "kept";
  chart.GetFontFaces(&base, nullptr, &axis, nullptr, nullptr);
  EXPECT_EQ(base, "Base");
  EXPECT_EQ(axis, "Axis");
  EXPECT_EQ(legend, "kept");

  // The axis index sets all three axis sizes; an index outside 0-6 leaves
  // its sizes alone.
  chart.SetFontSizes(5, 0, 6, 9);
  EXPECT_EQ(chart.m_textSizes, (std::array<int32_t, 6>{200, 25, 25, 25, 100, 300}));
  chart.SetFontSizes(-1, 7, 2, 4);
  EXPECT_EQ(chart.m_textSizes, (std::array<int32_t, 6>{200, 25, 25, 25, 150, 75}));
  int t, a, d, l;
  chart.GetFontSizeIndexes(t, a, d, l);
  EXPECT_EQ((std::array<int, 4>{t, a, d, l}), (std::array<int, 4>{5, 0, 2, 4}));
  // A stored percentage of no table entry reads as the normal size.
  chart.m_textSizes[kSizeTitle] = 120;
  chart.GetFontSizeIndexes(t, a, d, l);
  EXPECT_EQ(t, 3);
}

TEST(Chart, SizeIndexesAndPercentages) {
  struct Case {
    int in, index, percent;
  } cases[] = {{150, 4, 150}, {3, 3, 100}, {120, 120, 100}, {25, 0, 25}, {0, 0, 25}, {6, 6, 300},
               // A stored 7 passes as an index but lies past the table:
               // it draws at 100, never reading past the table.
               {7, 7, 100}, {-1, -1, 100}, {300, 6, 300}};
  for (const Case& c : cases) {
    EXPECT_EQ(CKesChart::FontSizeToIndex(c.in), c.index) << c.in;
    EXPECT_EQ(ChartSizePercent(c.in), c.percent) << c.in;
  }
}

TEST(Chart, SeriesAreAddedOnlyOverExistingFieldsAndKeepOneLast) {
  TestHost host;
  host.add(kKindDate);
  host.add();
  host.add(kKindLogical);
  CKesChart chart(&host);
  EXPECT_EQ(chart.AddList(0, 7, 0, 1, -1, -1, -1, 1), nullptr);
  EXPECT_EQ(chart.AddList(-1, 1, 0, 1, -1, -1, -1, 1), nullptr);
  EXPECT_EQ(chart.SeriesCount(), 0);
  ChartList* a = chart.AddList(0, 1, 2, 0, 0, 1, -1, 0);  // incomplete sub-category: not kept
  ASSERT_TRUE(a);
  EXPECT_EQ(a->m_labelType, 2);
  EXPECT_EQ(a->m_sortType, 5);
  EXPECT_FALSE(a->HasSubCategory());
  EXPECT_EQ(a->m_subAscending, 1u);
  ChartList* b = chart.AddList(0, 1, 0, 1, 2, 1, 0, 0);
  ChartList* c = chart.AddList(1, 1, 1, 1, -1, -1, -1, 1);
  ASSERT_TRUE(b && c);
  EXPECT_EQ(b->m_subLabelType, 5);
  EXPECT_EQ(b->m_subAscending, 0u);
  for (ChartList* s : {a, b, c}) EXPECT_EQ(s->m_pLast, c);
  chart.RemoveSeries(c);
  EXPECT_EQ(chart.SeriesCount(), 2);
  for (ChartList* s : {a, b}) EXPECT_EQ(s->m_pLast, b);
  EXPECT_EQ(chart.SeriesAt(1), b);
  EXPECT_EQ(chart.SeriesAt(2), nullptr);
  int label = 0, value = 0, subLabel = 0;
  EXPECT_EQ(chart.GetSeriesFields(1, &label, &value, nullptr, nullptr, &subLabel, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ((std::array<int, 3>{label, value, subLabel}), (std::array<int, 3>{0, 1, 2}));
  EXPECT_EQ(chart.GetSeriesFields(2, &label, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_TRUE(chart.UsesFieldAsSort(2));
  EXPECT_TRUE(chart.UsesFieldAsLabel(2));
  EXPECT_FALSE(chart.UsesFieldAsValue(2));
  EXPECT_FALSE(chart.UsesField(-1));

  // A copy holds the same series definitions, no picture name.
  chart.m_pictureFileName = "x.png";
  CKesChart copy(chart);
  EXPECT_EQ(copy.SeriesCount(), 2);
  EXPECT_EQ(copy.SeriesAt(1)->m_subLabelField, 2);
  EXPECT_EQ(copy.SeriesAt(0)->m_pLast, copy.SeriesAt(1));
  EXPECT_TRUE(copy.m_pictureFileName.empty());
  EXPECT_EQ(bodyOf(copy), bodyOf(chart));
}

TEST(Chart, FieldLevels) {
  TestHost host;
  host.add();              // 0: record field
  host.total(0);           // 1: reset at group 1
  host.total(kLevelGrand); // 2
  host.total(4);           // 3: group 5
  host.onTotals({1, 3});   // 4
  host.onTotals({2});      // 5
  host.onTotals({4, 0, 1});  // 6: stops at the record field
  host.onTotals({7, 42});  // 7: itself and one past the list
  host.onTotals({9});      // 8 and 9 read each other: damaged
  host.onTotals({8});
  ChartList s(nullptr, &host);
  const int expected[] = {9, 1, 0, 5, 5, 0, 9, 0, 9, 9};
  for (int f = 0; f < 10; ++f) EXPECT_EQ(s.FieldLevel(f), expected[f]) << f;
}

TEST(Chart, Validation) {
  // Fields: 0 numeric record field, 1 character, 2 total reset at group 1,
  // 3 total reset at group 2, 4 numeric record field.
  struct SeriesDef {
    int label, value, sort, subLabel, subValue, subSort;
  };
  struct Case {
    const char* what;
    int line;
    std::vector<SeriesDef> series;
    int code, seriesLeft;
  } cases[] = {
      {"no series", 3, {}, 1, 0},
      {"only series lacks its sort field", 3, {{1, 0, -1, -1, -1, -1}}, 1, 0},
      {"two series, first with sub-category", 1, {{1, 2, 1, 1, 3, 1}, {1, 4, 1, -1, -1, -1}}, 3, 2},
      {"page footer", 6, {{1, 0, 1, -1, -1, -1}}, 10, 1},
      {"page footer with sub-category", 6, {{1, 2, 1, 1, 3, 1}}, 10, 1},
      {"record band with sub-category", 3, {{1, 2, 1, 1, 3, 1}}, 4, 1},
      {"record band without", 3, {{1, 0, 1, -1, -1, -1}}, 0, 1},
      {"first of three lacks a field", 3, {{-1, 0, 1, -1, -1, -1}, {1, 0, 1, -1, -1, -1}, {1, 4, 1, -1, -1, -1}}, 0, 2},
      {"last of three lacks a field", 3, {{1, 0, 1, -1, -1, -1}, {1, 4, 1, -1, -1, -1}, {1, -1, 1, -1, -1, -1}}, 0, 2},
      {"last of three not numeric", 3, {{1, 0, 1, -1, -1, -1}, {1, 4, 1, -1, -1, -1}, {0, 1, 0, -1, -1, -1}}, 9, 2},
      {"character value, incomplete sub-category", 4, {{1, 1, 1, 1, 4, -1}}, 2, 0},
      {"sub-category equals the value", 4, {{1, 0, 1, 1, 0, 1}}, 6, 0},
      {"sub-category not numeric", 4, {{1, 2, 1, 1, 1, 1}}, 9, 0},
      {"sub-category not deeper", 4, {{1, 3, 1, 1, 2, 1}}, 5, 0},
      {"sub-category deeper", 5, {{1, 2, 1, 1, 3, 1}}, 0, 1},
      {"header 2 plotting a group-1 total", 2, {{1, 2, 1, -1, -1, -1}}, 11, 1},
      {"header 2 plotting a record field", 2, {{1, 0, 1, -1, -1, -1}}, 0, 1},
      {"levels differ", 4, {{1, 0, 1, -1, -1, -1}, {1, 3, 1, -1, -1, -1}}, 7, 2},
  };
  for (const Case& c : cases) {
    TestHost host;
    host.add();
    host.add(0);
    host.total(0);
    host.total(1);
    host.add();
    CKesChart chart(&host);
    for (const SeriesDef& d : c.series) {
      ChartList* s = chart.NewSeries();
      s->m_labelField = d.label;
      s->m_valueField = d.value;
      s->m_sortField = d.sort;
      s->m_subLabelField = d.subLabel;
      s->m_subValueField = d.subValue;
      s->m_subSortField = d.subSort;
    }
    ChartEntry entry = entryIn(c.line);
    entry.bandLine = 77;
    EXPECT_EQ(chart.Validate(entry), c.code) << c.what;
    EXPECT_EQ(chart.SeriesCount(), c.seriesLeft) << c.what;
    for (ChartList* s = chart.m_pSeries; s; s = s->m_pNext) EXPECT_EQ(s->m_pLast, chart.SeriesAt(c.seriesLeft - 1));
    // The band line is looked up unless there is no series or the
    // placement is refused first.
    if (!c.series.empty() && c.code != 3) {
      EXPECT_EQ(entry.bandLine, c.line) << c.what;
      EXPECT_EQ(chart.m_bandKind, host.bands[size_t(c.line)].kind) << c.what;
    } else {
      EXPECT_EQ(entry.bandLine, 77) << c.what;
    }
  }
}

TEST(Chart, ValidationMarksThePlottedFields) {
  TestHost host;
  host.add(0);
  FieldRecord* record = host.add();
  FieldRecord* total = host.total(1);
  FieldRecord* calc = host.onTotals({2});
  CKesChart chart(&host);
  ASSERT_TRUE(chart.AddList(0, 1, 0, 1, -1, -1, -1, 1));
  ChartEntry entry = entryIn(5);  // summary
  ASSERT_EQ(chart.Validate(entry), 0);
  EXPECT_EQ(chart.m_groupLevel, 0);
  EXPECT_EQ(chart.m_pSeries->m_level, 9);
  EXPECT_TRUE(record->options & kOptCharted);
  EXPECT_EQ(record->chartLevel, -1);  // only totals and calculations over them

  chart.DeleteAllSeries();
  ASSERT_TRUE(chart.AddList(0, 2, 0, 1, 0, 3, 0, 1));
  entry = entryIn(4);  // group footer 2
  EXPECT_EQ(chart.Validate(entry), 5);  // both at level 2: the series goes
  EXPECT_EQ(chart.SeriesCount(), 0);
  EXPECT_EQ(chart.m_groupLevel, 2);
  EXPECT_EQ(total->chartLevel, 1);
  EXPECT_EQ(calc->chartLevel, 1);
  EXPECT_TRUE(calc->options & kOptCharted);
}

TEST(Chart, FieldReferenceUpkeep) {
  TestHost host;
  for (int i = 0; i < 9; ++i) host.add(i == 6 ? kKindDate : kKindNumeric);
  CKesChart chart(&host);
  ChartList* s = chart.NewSeries();
  s->m_valueField = 5;
  s->m_labelField = 7;
  s->m_sortField = 4;
  EXPECT_FALSE(chart.RemoveFieldRef(5));
  EXPECT_EQ((std::array<int32_t, 3>{s->m_valueField, s->m_labelField, s->m_sortField}),
            (std::array<int32_t, 3>{-1, 6, 4}));
  EXPECT_TRUE(chart.RemoveFieldRef(8));
  EXPECT_TRUE(chart.RemoveFieldRef(-1));
  EXPECT_EQ(s->m_labelType, 0);  // deletion keeps the type codes
  EXPECT_TRUE(chart.ReplaceFieldRef(6, 2));
  EXPECT_EQ(s->m_labelField, 2);
  EXPECT_EQ(s->m_labelType, 1);
  EXPECT_TRUE(chart.ReplaceFieldRef(2, 6));
  EXPECT_EQ(s->m_labelType, 2);

  // After a read: stored numbers become positions, skipping fields with
  // option 0x100; a number no field carries is lost.
  host.fields[1]->storedId = 40;
  host.fields[2]->storedId = 41;
  host.fields[3]->storedId = 41;
  host.fields[2]->options = 0x100;
  s->m_valueField = 40;
  s->m_labelField = 41;
  s->m_sortField = 42;
  EXPECT_FALSE(chart.ResolveStoredFieldRefs());
  EXPECT_EQ((std::array<int32_t, 3>{s->m_valueField, s->m_labelField, s->m_sortField}),
            (std::array<int32_t, 3>{1, 3, -1}));
  EXPECT_EQ(s->m_labelType, 1);
}

TEST(ChartBody, WrittenAndReadBackWhole) {
  TestHost host;
  for (int i = 0; i < 4; ++i) host.add();
  CKesChart chart(&host);
  chart.SetTitles(std::string(100, 'T').c_str(), "", "", "", 0);
  chart.SetFontFaces("Arial", "Arial", "Arial", "Arial", "Arial");
  chart.SetDisplayOptions(1, 1, 0, 1, 0);
  chart.SetCombineDuplicates(0, 1);
  chart.SetValueRange(-2.5, 40.0, 1);
  chart.SetPieLabels(kPiePercentages | kPieNoLines);
  chart.SetGroupLevel(2);
  chart.SetBandKind(71);
  chart.SetAnchor(1);
  chart.m_reserved = {1, 2, 3, 4, 5, 6};
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(chart.AddList(i % 4, (i + 1) % 4, 0, i & 1, 1, 2, 3, 0));
  const std::vector<uint8_t> body = bodyOf(chart);
  // With the record's 42 leading bytes, the record holds 788.
  EXPECT_EQ(body.size() + 42, 788u);

  CKesChart back(&host);
  ByteReader in(body.data(), body.size());
  ASSERT_TRUE(back.Serialize(in, kChartVersion));
  EXPECT_EQ(in.remaining(), 0u);
  EXPECT_EQ(back.SeriesCount(), 10);
  EXPECT_EQ(back.m_title, std::string(100, 'T'));
  EXPECT_EQ(back.m_reserved, chart.m_reserved);
  EXPECT_EQ(back.m_pieLabels, kPiePercentages | kPieNoLines);
  EXPECT_EQ(bodyOf(back), body);
}

TEST(ChartBody, LongTitlesTakeTheLongPrefix) {
  CKesChart chart(nullptr);
  chart.SetTitles(std::string(300, 'x').c_str(), nullptr, nullptr, nullptr, 0);
  const std::vector<uint8_t> body = bodyOf(chart);
  ASSERT_GT(body.size(), 15u);
  EXPECT_EQ((std::vector<uint8_t>(body.begin() + 12, body.begin() + 15)), (std::vector<uint8_t>{0xFF, 0x2C, 0x01}));
  CKesChart back(nullptr);
  ByteReader in(body.data(), body.size());
  ASSERT_TRUE(back.Serialize(in, kChartVersion));
  EXPECT_EQ(back.m_title.size(), 300u);
}

namespace {

// A body assembled item by item from the record's table, as a writer of
// the given version wrote it. Two series: the first with a sub-category,
// the second with only two of its three sub-category fields.
std::vector<uint8_t> handBody(int version, int32_t seriesCount = 2, int32_t type = kChartBar,
                              int32_t palette = 2, bool partialSub = true) {
  ByteWriter w;
  w.i32(3);   // group level
  w.i32(72);  // band kind
  w.u32(0);   // anchor
  for (const char* s : {"Totals", "Region", "", "", "Helvetica"}) archiveWriteString(w, s);
  w.u32(1), w.u32(0), w.u32(1);       // legend, grids
  w.i32(palette), w.i32(type), w.i32(kStyleStacked);
  for (int i = 0; i < 6; ++i) w.i32(0);  // reserved
  for (int32_t v : {150, 50, 50, 50, 75, 7}) w.i32(v);
  if (version >= 2) w.u32(1);  // horizontal bars
  if (version >= 3) w.u32(0);  // combine duplicates
  if (version >= 4) {
    w.u32(0), w.u32(0), w.u32(10);
    w.f64(0.0), w.f64(500.0);
  }
  if (version >= 5) w.u32(1);
  w.i32(seriesCount);
  for (int32_t v : {0, 1, 2, 0, 1, 0, 3, 0, 1, 2, 1, 0}) w.i32(v);
  if (partialSub) {
    for (int32_t v : {0, 0, 4, 0, 0, 1, 3, 0, -1, 0, 0, 0}) w.i32(v);
  } else {
    for (int32_t v : {0, 0, 4, 0, 0, 1, -1, -1, -1, 0, 0, 1}) w.i32(v);
  }
  if (version >= 6) {
    w.u32(kPieNoLabels);
    for (const char* s : {"Times", "Courier", "Arial", "Symbol"}) archiveWriteString(w, s);
  }
  return w.buffer();
}

}  // namespace

TEST(ChartBody, OlderVersionsTakeTheDefaults) {
  const std::vector<uint8_t> body = handBody(3);
  CKesChart chart(nullptr);
  ByteReader in(body.data(), body.size());
  ASSERT_TRUE(chart.Serialize(in, 3));
  EXPECT_EQ(in.remaining(), 0u);
  EXPECT_EQ(chart.m_barOrientation, 1u);
  EXPECT_EQ(chart.m_combineDuplicates, 0u);
  EXPECT_EQ(chart.m_combineSubDuplicates, 1u);
  EXPECT_EQ(chart.m_labelPoints, 1u);
  EXPECT_EQ(chart.m_yTitleDirection, 0u);
  EXPECT_TRUE(isNullNumber(chart.m_valueMinimum) && isNullNumber(chart.m_valueMaximum));
  EXPECT_EQ(chart.m_userRange, 0u);
  EXPECT_EQ(chart.m_pieLabels, 0u);
  for (const std::string* f : {&chart.m_titleFace, &chart.m_axisTitleFace, &chart.m_dataLabelFace, &chart.m_legendFace})
    EXPECT_EQ(*f, "Arial");
  ASSERT_EQ(chart.SeriesCount(), 2);
  EXPECT_TRUE(chart.SeriesAt(0)->HasSubCategory());
  EXPECT_EQ(chart.SeriesAt(0)->m_subSortField, 1);
  // Two of three sub-category fields: the series keeps none.
  EXPECT_FALSE(chart.SeriesAt(1)->HasSubCategory());
  EXPECT_EQ(chart.SeriesAt(1)->m_subLabelField, -1);
  EXPECT_EQ(chart.SeriesAt(1)->m_valueField, 4);

  const std::vector<uint8_t> six = handBody(6);
  CKesChart current(nullptr);
  ByteReader in6(six.data(), six.size());
  ASSERT_TRUE(current.Serialize(in6, 6));
  EXPECT_EQ(current.m_yTitleDirection, 10u);
  EXPECT_EQ(current.m_valueMaximum, 500.0);
  EXPECT_EQ(current.m_legendFace, "Symbol");
  EXPECT_EQ(current.m_textSizes[kSizeDataLabels], 7);  // kept as stored; it draws at 100
}

// The current version's body, assembled from the table, reads and is
// written back byte for byte.
TEST(ChartBody, AnAssembledBodyIsWrittenBackIdentical) {
  const std::vector<uint8_t> body = handBody(6, 2, kChartBar, 2, false);
  CKesChart chart(nullptr);
  ByteReader in(body.data(), body.size());
  ASSERT_TRUE(chart.Serialize(in, 6));
  EXPECT_EQ(in.remaining(), 0u);
  EXPECT_EQ(bodyOf(chart), body);
}

TEST(ChartBody, DamagedBodiesAreRefused) {
  const std::vector<uint8_t> good = handBody(6);
  struct Case {
    const char* what;
    std::vector<uint8_t> body;
  } cases[] = {
      {"cut inside the title", std::vector<uint8_t>(good.begin(), good.begin() + 16)},
      {"cut inside a series", std::vector<uint8_t>(good.begin(), good.end() - 60)},
      {"cut inside the last face", std::vector<uint8_t>(good.begin(), good.end() - 2)},
      {"negative series count", handBody(6, -1)},
      {"huge series count", handBody(6, 0x7FFFFFFF)},
      {"one series more than the bytes", handBody(6, 3)},
      {"unknown chart type", handBody(6, 2, 5)},
      {"palette past the table", handBody(6, 2, kChartBar, 11)},
      {"negative palette", handBody(6, 2, kChartBar, -1)},
  };
  // A title prefix that claims more than the body holds.
  std::vector<uint8_t> longPrefix = good;
  longPrefix[12] = 0xFF;
  longPrefix[13] = 0xFF;
  longPrefix[14] = 0xFF;
  for (const Case& c : cases) {
    CKesChart chart(nullptr);
    ByteReader in(c.body.data(), c.body.size());
    EXPECT_FALSE(chart.Serialize(in, 6)) << c.what;
  }
  CKesChart chart(nullptr);
  ByteReader in(longPrefix.data(), longPrefix.size());
  EXPECT_FALSE(chart.Serialize(in, 6));
  CKesChart ok(nullptr);
  ByteReader inGood(good.data(), good.size());
  EXPECT_TRUE(ok.Serialize(inGood, 6));
}

// Face names with control characters (a damaged record) lose them; a
// name left with nothing takes the default face, an empty one stays empty.
TEST(ChartBody, FaceNamesLoseControlCharacters) {
  const struct {
    std::string stored, read;
  } cases[] = {
      {std::string("\0rial", 5), "rial"},
      {"Ti\tmes\x7F", "Times"},
      {"\x01\x02\x1F", "Arial"},
      {"", ""},
      {"Courier New", "Courier New"},
  };
  for (const auto& c : cases) {
    CKesChart chart(nullptr);
    chart.m_titleFace = "x";
    chart.m_baseFace = chart.m_legendFace = c.stored;
    const std::vector<uint8_t> body = bodyOf(chart);
    CKesChart back(nullptr);
    ByteReader in(body.data(), body.size());
    ASSERT_TRUE(back.Serialize(in, kChartVersion));
    EXPECT_EQ(back.m_baseFace, c.read);
    EXPECT_EQ(back.m_legendFace, c.read);
    EXPECT_EQ(back.m_titleFace, "x");
  }
}

TEST(Chart, GroupLevelsOfBandKinds) {
  const std::pair<int, int> cases[] = {{70, 1}, {77, 8}, {20, 1}, {27, 8}, {kBandTitle, 0}, {kBandSummary, 0},
                                       {kBandRecord, 9}, {kBandPageHeader, 9}, {kBandPageFooter, 9}, {78, 9}};
  for (auto [kind, level] : cases) EXPECT_EQ(GroupLevelOfBandKind(kind), level) << kind;
}
