// The page look-ahead: a group's last record that fits on the page while
// the group's footer after it would not starts the next page with its
// footer; everything read ahead is put back, so the rest of the run prints
// as without it.
#include <gtest/gtest.h>

#include "output/job_record.h"
#include "tests/output/group_report.h"

using namespace kes;
using namespace kes::test;

namespace {

// The grouped report by region only, with a record cache that keeps the
// rows read, every value and every total's running state.
struct CachedReport : GroupedReport {
  bool cacheOn = true;
  int begins = 0;
  int savedFetched = 0;
  std::vector<std::vector<uint8_t>> values, previousValues;

  // The condition field SHOWN: false for shop X.
  FieldRecord* shown = addField("SHOWN", kKindLogical, 1);

  CachedReport() {
    groups[1] = groups[2] = -1;
  }
  bool RecordCacheOn() const override { return cacheOn; }
  // The row at failAt (0-based) cannot be read.
  int failAt = -1;
  int FetchRow() override {
    if (fetched == failAt) return 3073;
    const int status = GroupedReport::FetchRow();
    shown->value[0] = std::string(reinterpret_cast<const char*>(fieldNamed("SHOP")->value)) != "X";
    return status;
  }
  // The fields with a value and a previous value.
  template <typename Visit>
  void eachKept(Visit visit) {
    for (FieldRecord* f = engine().firstField(); f; f = f->nextInList)
      if (f->value && f->previousValue) visit(f, size_t(engine().GetValueSize(f)));
  }
  int BeginRecordCache() override {
    ++begins;
    savedFetched = fetched;
    values.clear();
    previousValues.clear();
    eachKept([this](FieldRecord* f, size_t n) {
      values.emplace_back(f->value, f->value + n);
      previousValues.emplace_back(f->previousValue, f->previousValue + n);
    });
    return 0;
  }
  int EndRecordCache() override {
    fetched = savedFetched;
    size_t i = 0;
    eachKept([&](FieldRecord* f, size_t) {
      std::copy(values[i].begin(), values[i].end(), f->value);
      std::copy(previousValues[i].begin(), previousValues[i].end(), f->previousValue);
      ++i;
    });
    return 0;
  }
  void rows(const std::vector<std::pair<std::string, double>>& regionsAndAmounts) {
    char shop = 'A';
    for (auto& [region, amount] : regionsAndAmounts) data.push_back({region, "", std::string(1, shop++), amount});
  }
  void hiddenRecordAfter(size_t row) { data.insert(data.begin() + long(row), {data[row - 1].region, "", "X", 0}); }
};

struct LookAheadRun {
  DriverModule rec{"libkesrecord.so"};
  CachedReport report;
  RunParts parts{report, report.engine()};

  explicit LookAheadRun(int pageHeight) {
    parts.output.m_hOutputDriver = rec.handle();
    parts.output.m_pJobRecord->set(kJobFillChar, ' ');
    parts.output.m_pJobRecord->set(kJobPageHeight, pageHeight);
  }
  // The run's texts and page ends.
  std::string pages(int state = kRunGoOn) {
    resetRecording(rec);
    parts.run.RunReport();
    EXPECT_EQ(parts.output.m_RunState, state);
    return recordedPages(recordingLog(rec));
  }
};

// Lines of 120: after the title, the page header, the region header and
// four records, a fifth record fits on a page of 1140 (the page footer
// keeps 120), but not with the region's footer after it.
constexpr int kPage = 1140;

}  // namespace

TEST(LookAhead, LastRecordOfAGroupGoesWithItsFooter) {
  const std::vector<std::pair<std::string, double>> rows = {
      {"North", 1}, {"North", 2}, {"North", 3}, {"North", 4}, {"North", 5}, {"South", 6}, {"South", 7}};
  LookAheadRun on(kPage), off(kPage);
  on.report.rows(rows);
  off.report.rows(rows);
  off.report.cacheOn = false;
  EXPECT_EQ(on.pages(),
            "Sales by region; Page 1; Region North; A 1.00; B 2.00; C 3.00; D 4.00; Footer; | Page 2; E 5.00; "
            "Region total 15.00; Region South; F 6.00; G 7.00; Region total 13.00; Grand total 28.00; Footer; | ");
  // Only E was looked ahead from: the other records fit with all footers,
  // or started a page or a group.
  EXPECT_EQ(on.report.begins, 1);
  EXPECT_EQ(off.pages(),
            "Sales by region; Page 1; Region North; A 1.00; B 2.00; C 3.00; D 4.00; E 5.00; Footer; | Page 2; "
            "Region total 15.00; Region South; F 6.00; G 7.00; Region total 13.00; Grand total 28.00; Footer; | ");
}

// At the last record the look-ahead meets the end of the data and weighs
// the footers of every level.
TEST(LookAhead, EndOfTheDataWeighsEveryFooter) {
  LookAheadRun t(kPage);
  t.report.rows({{"North", 1}, {"North", 2}, {"North", 3}, {"North", 4}, {"North", 5}});
  EXPECT_EQ(t.pages(),
            "Sales by region; Page 1; Region North; A 1.00; B 2.00; C 3.00; D 4.00; Footer; | Page 2; E 5.00; "
            "Region total 15.00; Grand total 15.00; Footer; | ");
}

// A record that does not end its group reads one record ahead, finds it
// prints and lets the page go on; a Swap Footer level keeps its footer
// apart, so the look-ahead never ends the page. Either way the pages are
// those of the run without it.
TEST(LookAhead, PageGoesOnWhenTheNextRecordPrintsOrTheFooterIsSwapped) {
  struct Case {
    std::vector<std::pair<std::string, double>> rows;
    uint8_t settings;
  } cases[] = {
      {{{"North", 1}, {"North", 2}, {"North", 3}, {"North", 4}, {"North", 5}, {"North", 6}, {"South", 7}}, 0},
      {{{"North", 1}, {"North", 2}, {"North", 3}, {"North", 4}, {"North", 5}, {"South", 6}}, kGroupSwapFooter},
  };
  for (const Case& c : cases) {
    LookAheadRun on(kPage), off(kPage);
    on.report.rows(c.rows);
    off.report.rows(c.rows);
    on.report.settings[0] = off.report.settings[0] = c.settings;
    off.report.cacheOn = false;
    const std::string expected = off.pages();
    EXPECT_EQ(on.pages(), expected) << int(c.settings);
    EXPECT_GE(on.report.begins, 1) << int(c.settings);
  }
}

// A record whose band prints nothing is passed over: the next one breaks
// the group, so the record before it goes with the footer.
TEST(LookAhead, RecordThatPrintsNothingIsPassedOver) {
  LookAheadRun t(kPage);
  t.report.rows({{"North", 1}, {"North", 2}, {"North", 3}, {"North", 4}, {"North", 5}, {"South", 6}});
  t.report.hiddenRecordAfter(5);
  t.report.lines[GroupedReport::kRecord].conditionField = t.report.engine().IndexOfField(t.report.shown);
  EXPECT_EQ(t.pages(),
            "Sales by region; Page 1; Region North; A 1.00; B 2.00; C 3.00; D 4.00; Footer; | Page 2; E 5.00; "
            "Region total 15.00; Region South; F 6.00; Region total 6.00; Grand total 21.00; Footer; | ");
}

// A failure met while reading ahead is shown then, and the page goes on;
// the run stops when it reaches that record, without showing it again.
TEST(LookAhead, FailureReadAheadIsShownOnce) {
  LookAheadRun t(kPage);
  t.report.rows({{"North", 1}, {"North", 2}, {"North", 3}, {"North", 4}, {"North", 5}, {"South", 6}});
  t.report.failAt = 5;
  EXPECT_EQ(t.pages(kRunFailed), "Sales by region; Page 1; Region North; A 1.00; B 2.00; C 3.00; D 4.00; E 5.00; ");
  EXPECT_EQ(t.report.begins, 1);
  EXPECT_EQ(t.report.shownErrors(), std::vector<std::string>{t.report.engineText(3073)});
}
