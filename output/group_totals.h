/*
** GroupTotals: the report run's group breaks and totals, record by
** record. Before each record the group values are compared with the
** saved ones to find the levels that broke; the broken levels are
** finished (deepest first) and their totals reset; then each total is
** accumulated (count, sum, average, minimum, maximum, population standard
** deviation and variance). The bands a break prints are not handled here.
**
** It reaches the report and its fields through GroupRunHost, which the
** document implements. A total's value is its field's value buffer; an
** average or a deviation also keeps its count and sum in the field, and
** every sum the part of it its double cannot hold (the sum is
** compensated, exact to the values' decimals however many there are), so
** that an average is the sum a sum total keeps over the count. A
** deviation or a variance keeps the spread of its values as read, so that
** an exact half at the places shown rounds up. Nothing here allocates per
** record.
*/
#pragma once

#include <array>
#include <string>

#include <cstdint>
#include <vector>

#include "model/field_record.h"

namespace kes {

class EvalContext;

class GroupRunHost {
 public:
  virtual ~GroupRunHost() = default;
  // The report's fields, values and collation.
  virtual EvalContext& context() = 0;
  // Group level 0-7: its group field index (-1: the level is not used),
  // and its run-time byte (0x1: it broke before the current record).
  virtual int groupField(int level) const = 0;
  virtual uint8_t& groupRuntime(int level) = 0;
  // False when the level has no value to compare in this pass.
  virtual bool hasLevelValue(int level) const = 0;
  // 0 idle, 1 the totals pre-pass, 2 the chart data pass, 3 the report run.
  virtual int runMode() const = 0;
  // Whether a record came before the current one in this pass.
  virtual bool recordsProcessed() const = 0;
  // Finishes a level's fields (0-7, 254 page, 255 report): 0 or a status.
  virtual int EvaluateLevelFields(int level) = 0;
  // After the break detection and the resets of a record: the data's own
  // step (the pre-computed totals of the groups that begin): 0 or a status.
  virtual int AfterGroupStep() { return 0; }
  // The level's settings byte (kGroupResetPage ...).
  virtual uint8_t groupSettings(int level) const { (void)level; return 0; }
  // The charts: whether a record of this pass reached them (and the report
  // has charts), whether their collection is held, the hand-over of one
  // field's current value to every chart, and of every record-level field.
  virtual bool chartsHaveData() const { return false; }
  virtual bool chartsHeld() const { return false; }
  virtual void FeedCharts(int field) { (void)field; }
  virtual void FeedChartsAllFields() {}
  // The report's totals that are no duplicate, in list order, where the
  // run keeps such a list; null: the field list is walked for them.
  virtual const std::vector<FieldRecord*>* totalFields() { return nullptr; }
};

// Group settings bits.
enum : uint8_t {
  kGroupResetPage = 0x02,
  kGroupPrintOnce = 0x04,
  kGroupSwapFooter = 0x08,
  kGroupSwapHeader = 0x10,
  kGroupRepeatHeader = 0x20,
  kGroupEndsFooterScan = 0x40,
};
// Run-time bits of a level.
enum : uint8_t { kLevelBroke = 0x01, kLevelHeaderPrinting = 0x02, kLevelHeaderRepeated = 0x04 };

// The page side of a running report: told of each record's breaks, it
// keeps the requests the broken levels make and ends the page-level
// totals after a record.
class GroupPageSide {
 public:
  virtual ~GroupPageSide() = default;
  // Before a record: the break requests of the previous one are cleared.
  virtual void ClearBreakRequests() = 0;
  // While the report prints: a level broke (0-7) with its settings byte.
  virtual void NoteBrokenLevel(int level, uint8_t settings) = 0;
  // After a record: 0 or a status that ends the fetch.
  virtual int AfterRecordStep() = 0;
};

class GroupTotals {
 public:
  explicit GroupTotals(GroupRunHost& host) : m_host(host) {}

  // Mode 1 before a record (breaks, finishing, resets), mode 0 with a
  // total to accumulate, mode 2 after a record while the report prints
  // (handed to the page side): 0 or a status that ends the fetch.
  int GroupStep(FieldRecord* total, int mode);
  // 1 when a level broke (it and every deeper level are marked broken).
  int DetectGroupBreaks();
  // The groups of a level (0-7) begun since the pass began, up to the
  // current record or up to the one before it (at the end of the records,
  // the last).
  int groupsBegun(int level, bool previousRecord) const {
    if (level < 0 || level >= 8) return 0;
    return previousRecord ? m_begunBefore[level] : m_begun[level];
  }
  void AccumulateTotal(FieldRecord* total);
  void ResetTotal(FieldRecord* total);
  void ResetTotalFields();
  // All levels broken and finished, then the page and report levels.
  int FinishAllTotals();
  void ResetGroupFlags(int markBroken);
  void ResetRunGroupState();
  // Resets the totals of a reset level (0-7, 254 page, 255 report).
  void ResetLevelTotals(uint8_t resetLevel);
  // Resets the page-level totals and refreshes their previous values.
  void ResetReportTotals();
  // While a report prints its pages, a page total counts a record when the
  // run places the record on a page, not when it is read: read ahead of
  // its page (a page end decided after the record was read, a record laid
  // across, a record split over two pages, its copies), it would count on
  // the wrong page or twice. The record read notes the page totals it
  // counts in (their conditions hold); PlacePageRecord counts it in them,
  // once, on the page it is placed on.
  void setPageTotalsByPlacement(bool on) {
    m_pageTotalsByPlacement = on;
    m_pagePending.clear();
  }
  void PlacePageRecord();
  // Clears the per-record run-time bits of every level.
  void ClearRecordBits();
  // Hands the charted record fields of the record before the current one,
  // then the charted totals and computed fields to the charts, deepest
  // depth first (8 every record, 7-0 the group levels, -1 the report and
  // the page): at a break only depth 8 and the levels that broke, at the
  // end of the report all.
  void FeedChartsAtDepths(bool brokenOnly);
  void AccumulateAllLevels() { FeedChartsAtDepths(false); }
  // A total (its index in the field list) goes to the charts in the chart
  // data pass and the report run, unless their collection is held.
  void FeedChartsForTotal(const FieldRecord* total, int index);

  GroupRunHost& host() { return m_host; }
  void setPageSide(GroupPageSide* side) { m_pages = side; }
  bool levelBroke(int level) { return m_host.groupRuntime(level) & kLevelBroke; }

  int levelsInUse() const { return m_levels; }
  bool groupBroke() const { return m_groupBroke; }

  // The break state of the current record: the saved group values, the
  // levels' run-time bytes and the break flags. The page look-ahead keeps
  // it while it reads records ahead and puts it back after.
  struct BreakState {
    std::array<std::string, 8> saved;
    bool savedAny[8];
    bool savedNull[8];
    uint8_t runtime[8];
    bool groupBroke;
    int firstBroken;
    int begun[8], begunBefore[8];
  };
  void SaveBreakState(BreakState* state);
  void RestoreBreakState(const BreakState& state);

  // Whether a value of the field counts as null or blank.
  static bool IsNullValue(const FieldRecord* field, const uint8_t* value);
  // A value as the break comparison keeps it: numbers 8 bytes, dates 4,
  // datetimes and times 12, a text whole (at most size bytes).
  static std::string KeptFieldValue(const FieldRecord* field, const uint8_t* value, size_t size);

 private:
  int countLevels();
  // Calls f on each total that is no duplicate, in list order.
  template <class F>
  void eachTotal(F&& f);

  GroupRunHost& m_host;
  GroupPageSide* m_pages = nullptr;
  int m_levels = 0;
  int m_firstBroken = -1;
  int m_begun[8] = {}, m_begunBefore[8] = {};
  bool m_groupBroke = false;
  bool m_pageTotalsByPlacement = false, m_placing = false;
  // The page totals the record read last counts in, until it is placed.
  std::vector<FieldRecord*> m_pagePending;
  // Each level's value at its last break, whole; none before the first.
  std::array<std::string, 8> m_saved;
  bool m_savedAny[8] = {};
  // The SQL edition's text group values: whether the saved one was null.
  bool m_savedNull[8] = {};
};

}  // namespace kes
