/*
** The chart model: a chart's appearance settings (CKesChart) and its
** ordered chain of data series (ChartList), each naming report fields by
** their position in the report's field list. Validation against the band
** that holds a chart, the upkeep of the field references when fields are
** deleted, moved or read back, and the stored form of a chart (the body
** of its chart record) live here.
**
** Invariants: a chain grows at its end and every series' `last` equals
** the chain's final series; a series never holds a sub-category value
** field without its label and sort fields; the chart owns its series.
** The report is reached only through ChartHost.
*/
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/bytes.h"

namespace kes {

class ChartHost;
class CKesChart;
struct ChartEntry;
struct FieldRecord;

// Chart type codes.
enum ChartType : int32_t {
  kChartPie = 1, kChartPie3D = 2, kChartBar = 3, kChartBar3D = 4, kChartLine = 6, kChartArea = 8,
  kChartScatter = 9, kChartHighLowClose = 11, kChartBubble = 12, kChartLine3D = 13, kChartArea3D = 14,
};
// Style codes the editor sets.
enum ChartStyle : int32_t {
  kStyleSimple = 1, kStyleStacked = 2, kStyleStackedPercent = 3, kStyleStackedFloating = 4, kStyleAbsolute = 5,
};
// Pie-label bits.
enum : uint32_t {
  kPieNoLabels = 0x1, kPiePercentages = 0x1800, kPieLabelsColoured = 0x2000, kPieNoLines = 0x4000,
};

inline constexpr int kChartPaletteCount = 11;
// The face a chart text without a face of its own (or a base face) is
// drawn in.
inline constexpr const char* kChartFace = "Arial";
// The check's code of a chart on a page header or page footer line.
inline constexpr int kChartOnPageBand = 10;
inline constexpr int kChartPaletteNameString = 8010;  // + palette index
inline constexpr int32_t kChartVersion = 6;           // of the chart record this model writes
inline constexpr uint32_t kOptCharted = 0x10000;      // a field's charted option bit

// The size table: percentages by index; the editor works with indexes.
inline constexpr std::array<int32_t, 7> kChartSizePercent = {25, 50, 75, 100, 150, 200, 300};
inline constexpr int kChartSizeNormal = 3;
// The percentage a stored size draws at: a table index (0-6) or a
// percentage; anything else draws at 100.
int32_t ChartSizePercent(int32_t stored);

// Type code of a label or sort field: numeric 1, date 2, datetime 3,
// time 4, logical 5, character 0.
int32_t ChartFieldTypeCode(const FieldRecord& field);
// The group level a chart's band kind stands for: group footer or header
// n gives n, title and summary 0, any other band 9.
int GroupLevelOfBandKind(int kind);

// A label or sort value kept with a point, in the form of its type code:
// a character value is a range of its series' text store; the others keep
// the field's value bytes (number; day; day and time; 4 unused bytes and
// the time; logical).
struct ChartPointValue {
  uint8_t raw[12] = {};
  uint32_t text = 0, length = 0;
};

// One collected point (ChartListItem). A series keeps its points and its
// sub-points in flat stores that grow by doubling and are emptied once
// every point is drawn, so a run's memory stays flat.
struct ChartListItem {
  int32_t breakLevel = 0;
  // Which group of the chart's level the point belongs to, counted from 0
  // in the order collected (a header chart draws the group the run is in).
  int32_t group = 0;
  // For a mean or spread total: its sum, count and the sum of squared
  // deviations from its mean (the spread), which merge without cancelling.
  double value = 0.0, sum = 0.0, spread = 0.0;
  int32_t count = 0;
  ChartPointValue label, sort;
  uint32_t firstSub = 0, subCount = 0;  // its sub-points in the series' sub-point store
  // Fed without a value (a null): never drawn, but it still ends its group.
  bool missing = false;
};

// A point store: the points and the texts of their labels and sort keys.
struct ChartPointStore {
  std::vector<ChartListItem> points;
  std::string texts;
  void clear() {
    points.clear();
    texts.clear();
  }
};

inline constexpr uint32_t kNotATotal = 7;

// The working record of one list of points being prepared for drawing.
// Its vectors keep their room from one drawing to the next.
struct PointArrays {
  int32_t sortType = 0;
  const std::string* texts = nullptr;  // the store the keys' texts lie in
  std::vector<ChartPointValue> keys;
  std::vector<std::string> labels;
  std::vector<double> values, sums, spreads;
  std::vector<int32_t> counts;
  std::vector<int32_t> subRecords;  // per point: index of its sub-record, -1 none
  int32_t count = -1;               // -1: a sub-record not in use
  uint32_t totalKind = kNotATotal;
  void reset(int32_t n, int32_t type, uint32_t kind, const std::string* store);
};

// What one drawing hands the chart server: points × sets values, point
// major, with a label per point and per set.
struct ChartArrays {
  int32_t points = 0, sets = 0;
  std::vector<double> values;
  std::vector<std::string> pointLabels, setLabels;
  // The field each set plots (its values print in that field's form).
  std::vector<int32_t> setFields;
  void clear() {
    points = sets = 0;
    values.clear();
    pointLabels.clear();
    setLabels.clear();
    setFields.clear();
  }
};

class ChartList {
 public:
  ChartList(CKesChart* chart, ChartHost* host);
  // Copies the definition (fields, type codes, flags, level), no points.
  ChartList(const ChartList& other, CKesChart* owner);
  ChartList(const ChartList&) = delete;
  ChartList& operator=(const ChartList&) = delete;
  ~ChartList() = default;

  // 0 or a chart error code; sets the level and the value fields' marks.
  int Validate();
  // The group level at which a field's value is complete: 0 report or
  // page, 1-8 a group, 9 every record.
  int FieldLevel(int field) const;
  // Each false when some reference was lost (became -1).
  bool ResolveStoredFieldRefs();
  bool ReplaceFieldRef(int from, int to);
  bool RemoveFieldRef(int deleted);
  void SetLabelField(int field, bool retype);
  void SetSortField(int field, bool retype);
  void SetSubLabelField(int field, bool retype);
  void SetSubSortField(int field, bool retype);
  void Serialize(ByteWriter& out) const;

  bool HasSubCategory() const { return m_subValueField != -1; }
  bool UsesField(int field) const;

  // ---- Collecting points while a report runs ----
  // 1, or 0 when the label or the plotted value is missing.
  int AddToItemList(int field, int breakLevel);
  void ClearPoints();
  int PointCount() const { return int(m_points.points.size()); }
  int PendingSubPoints() const { return int(m_subPoints.points.size() - m_pendingSubs); }
  const ChartListItem& PointAt(int n) const { return m_points.points[size_t(n)]; }
  const ChartListItem& SubPointAt(int n) const { return m_subPoints.points[size_t(n)]; }
  int Cursor() const { return int(m_cursor); }

  // ---- The drawing lists ----
  int CountCurrentGroup(int chartLevel) const;
  // The lists of the current group: false when they could not be made.
  bool MakeList(ChartArrays& out, bool previousGroup = false);
  // A label of a point, or of a field's value as the chart's band shows it.
  std::string GetLabel(const ChartListItem& point, int labelType, bool sub) const;
  std::string GetFieldLabel(int field) const;
  double GetFieldValue(int field) const;

  ChartList* m_pNext = nullptr;
  ChartList* m_pLast = this;
  CKesChart* m_pChart = nullptr;
  ChartHost* m_pHost = nullptr;
  int32_t m_labelType = 0, m_sortType = 0;
  int32_t m_valueField = -1, m_labelField = -1, m_sortField = -1;
  uint32_t m_ascending = 1;
  int32_t m_subLabelType = 0, m_subSortType = 0;
  int32_t m_subValueField = -1, m_subLabelField = -1, m_subSortField = -1;
  uint32_t m_subAscending = 1;
  int32_t m_level = 0;

 private:
  std::string labelOf(const ChartPointValue& v, int type, const std::string& texts, int field) const;
  const uint8_t* bandValue(const FieldRecord& field) const;
  // A label or sort value of a field whose value takes size bytes.
  void keep(ChartPointValue& out, const uint8_t* value, size_t size, int type, std::string& texts);
  // Whether a field's value is a number (its type and its size agree).
  bool numericValue(const FieldRecord& field) const;
  int compareKeys(const PointArrays& r, const ChartPointValue& a, const ChartPointValue& b) const;
  void fillArrays(PointArrays& r, const ChartPointStore& store, size_t first, bool sub);
  void sortArrays(PointArrays& r, bool ascending);
  void combineDuplicates(PointArrays& r, bool sub);
  bool sameKeys(const PointArrays& a, const PointArrays& b) const;
  bool findKey(const PointArrays& r, const ChartPointValue& key) const;
  // Puts the cursor at the first point of a group (past the last point
  // when the group has none).
  void seekGroup(int32_t group);
  int32_t typeOf(int field) const;
  int fieldLevel(int field, int depth) const;
  void markCharted(int field, int level);

  ChartPointStore m_points;      // the points, in the order fed
  ChartPointStore m_subPoints;   // sub-points; from m_pendingSubs on not yet attached
  size_t m_pendingSubs = 0;
  size_t m_cursor = 0;           // first point not yet drawn
  int32_t m_groupsEnded = 0;     // groups of the chart's level the points collected so far ended
  PointArrays m_arrays;
  std::vector<PointArrays> m_subArrays;
  std::vector<ChartPointValue> m_keyMap;
};

class CKesChart {
 public:
  explicit CKesChart(ChartHost* host);
  CKesChart(const CKesChart& other);
  CKesChart& operator=(const CKesChart&) = delete;
  ~CKesChart();

  int SetBandKind(int kind) { m_bandKind = kind; return 1; }
  int SetGroupLevel(int level) { m_groupLevel = level; return 1; }
  int SetAnchor(uint32_t anchor) { m_anchor = anchor; return 1; }
  int SetChartType(int type) { m_chartType = type; return 1; }
  int SetChartStyle(int style) { m_chartStyle = style; return 1; }
  int SetPieLabels(uint32_t bits) { m_pieLabels = bits; return 1; }
  int SetPalette(int palette) { m_palette = palette; return 1; }
  // A title or face is replaced only when given.
  int SetTitles(const char* title, const char* category, const char* value, const char* depth,
                uint32_t yTitleDirection);
  int SetFontFaces(const char* base, const char* title, const char* axisTitle, const char* dataLabel,
                   const char* legend);
  // Size-table indexes; one outside 0-6 leaves its sizes as they are.
  int SetFontSizes(int title, int axisTitles, int dataLabels, int legend);
  int SetDisplayOptions(uint32_t legend, uint32_t horizontalGrid, uint32_t verticalGrid,
                        uint32_t barOrientation, uint32_t labelPoints);
  int SetCombineDuplicates(uint32_t category, uint32_t subCategory);
  int SetValueRange(double minimum, double maximum, uint32_t userDefined);

  // Getters: an absent (null) out-argument is skipped.
  int GetBandKind(int* kind) const;
  int GetGroupLevel(int* level) const;
  int GetAnchor(uint32_t* anchor) const;
  int GetChartType(int* type) const;
  int GetChartStyle(int* style) const;
  int GetPieLabels(uint32_t* bits) const;
  int GetPalette(int* palette) const;
  int GetTitles(std::string* title, std::string* category, std::string* value, std::string* depth,
                uint32_t* yTitleDirection) const;
  int GetFontFaces(std::string* base, std::string* title, std::string* axisTitle, std::string* dataLabel,
                   std::string* legend) const;
  int GetDisplayOptions(uint32_t* legend, uint32_t* horizontalGrid, uint32_t* verticalGrid,
                        uint32_t* barOrientation, uint32_t* labelPoints) const;
  int GetCombineDuplicates(uint32_t* category, uint32_t* subCategory) const;
  int GetValueRange(double* minimum, double* maximum, uint32_t* userDefined) const;
  int GetFontSizeIndexes(int& title, int& axisTitles, int& dataLabels, int& legend) const;
  static int FontSizeToIndex(int value);

  // Appends a series; nullptr (nothing added) when the value, label or
  // sort field does not exist. The sub-category is kept only with all
  // three of its fields.
  ChartList* AddList(int label, int value, int sort, uint32_t ascending, int subLabel, int subValue,
                     int subSort, uint32_t subAscending);
  ChartList* NewSeries();
  void DeleteAllSeries();
  void RemoveSeries(ChartList* series);
  int SeriesCount() const;
  ChartList* SeriesAt(int n) const;
  int GetSeriesFields(int n, int* label, int* value, int* sort, uint32_t* ascending, int* subLabel,
                      int* subValue, int* subSort, uint32_t* subAscending) const;

  bool UsesField(int field) const;
  bool UsesFieldAsValue(int field) const;
  bool UsesFieldAsLabel(int field) const;
  bool UsesFieldAsSort(int field) const;

  // 0 or a chart error code (1-11). Sets the entry's band line, the
  // chart's band kind and group level, deletes failing series.
  int Validate(ChartEntry& entry);

  bool ResolveStoredFieldRefs();
  bool ReplaceFieldRef(int from, int to);
  bool RemoveFieldRef(int deleted);

  // ---- Collecting points while a report runs ----
  // Hands the current value of a field to the series that plot it.
  int AccumulateAtBand(int field);
  // 0-7 the outermost broken group level, 9 when a level without a group
  // field comes first, 8 when every level has one and none broke.
  int CurrentBreakLevel() const;
  void ClearAllSeriesData();
  // Empties series n, only for a chart in a group footer or the summary.
  void ReleaseSeriesData(int n);

  // ---- The drawing arrays ----
  // The current group's arrays of every series, several series
  // interleaved point major; false when they could not be made (the
  // chart is then not drawn). previousGroup: a header chart's band shows
  // the previous record's values, so the group that record was in.
  bool MakeArrays(ChartArrays& out, bool previousGroup = false);
  void CleanUpArrays(ChartArrays& arrays) { arrays.clear(); }
  int SeriesPointCount(int n) const;
  bool InFooterOrSummary() const;
  bool InHeaderOrTitle() const;

  // The chart body of the chart record.
  void Serialize(ByteWriter& out) const;
  // Reads a body of the given record version; false when it is damaged
  // (the series read so far stay).
  bool Serialize(ByteReader& in, int32_t version);

  ChartHost* host() const { return m_pHost; }

  ChartList* m_pSeries = nullptr;
  ChartHost* m_pHost = nullptr;
  int32_t m_groupLevel = 0;
  int32_t m_bandKind = 0;
  uint32_t m_anchor = 0;
  std::string m_title, m_categoryTitle, m_valueTitle, m_depthTitle;
  std::string m_baseFace;
  uint32_t m_legend = 0, m_horizontalGrid = 0, m_verticalGrid = 0;
  uint32_t m_barOrientation = 0;
  int32_t m_palette = 4;
  int32_t m_chartType = kChartBar3D;
  int32_t m_chartStyle = kStyleSimple;
  uint32_t m_pieLabels = 0;
  std::array<int32_t, 6> m_reserved{};
  // Title, three axis titles, legend, data labels.
  std::array<int32_t, 6> m_textSizes{100, 100, 100, 100, 100, 100};
  uint32_t m_combineDuplicates = 1, m_combineSubDuplicates = 1;
  uint32_t m_labelPoints = 1;
  double m_valueMinimum, m_valueMaximum;
  uint32_t m_userRange = 0;
  uint32_t m_yTitleDirection = 0;
  std::string m_titleFace, m_axisTitleFace, m_dataLabelFace, m_legendFace;
  std::string m_pictureFileName;  // not stored
  // Values it could not draw were reported in this run (not stored).
  bool m_undrawableSaid = false;

 private:
  void appendSeries(ChartList* series);
  void relinkLast();
};

enum ChartTextSize { kSizeTitle = 0, kSizeCategoryTitle, kSizeValueTitle, kSizeDepthTitle, kSizeLegend, kSizeDataLabels };

}  // namespace kes
