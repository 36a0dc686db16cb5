/*
** CKesChart and ChartList: defaults, settings, the series chain, field
** use, validation and the upkeep of field references.
*/
#include "charts/kes_chart.h"

#include <algorithm>
#include <span>

#include "charts/chart_host.h"
#include "expr/opcodes.h"
#include "expr/value_model.h"
#include "model/band_line.h"
#include "model/field_record.h"
#include "model/layout_item.h"

namespace kes {

namespace {

// A field is read with its stored number after a report read unless it
// carries this option bit.
constexpr uint32_t kOptNotStored = 0x100;

// A null record, such as a reference to a field that does not exist, counts as not numeric, so
// callers can pass the result of a lookup straight in.
bool isNumericField(const FieldRecord* f) { return f && (f->kind & kKindNumeric); }

// Null means "leave as it is", while an empty string is a value and clears the text.
void setIfGiven(std::string& member, const char* text) {
  if (text) member = text;
}
// T is deduced from both arguments, so pointer and value must agree in type; GetSeriesFields
// converts its field numbers with int() for this reason.
template <class T>
void getIfAsked(T* out, const T& value) {
  if (out) *out = value;
}

}  // namespace

// The index reading is tried first. The two readings cannot collide, because the indexes end at 6
// and the smallest percentage is 25: a stored 2 gives 75, a stored 150 stays 150, and 60, which is
// neither, gives 100.
int32_t ChartSizePercent(int32_t stored) {
  if (stored >= 0 && stored < int32_t(kChartSizePercent.size())) return kChartSizePercent[size_t(stored)];
  for (int32_t p : kChartSizePercent)
    if (p == stored) return p;
  return 100;
}

int32_t ChartFieldTypeCode(const FieldRecord& field) {
  static constexpr struct { uint32_t bit; int32_t code; } kCodes[] = {
      {kKindNumeric, 1}, {kKindDate, 2}, {kKindDateTime, 3}, {kKindTime, 4}, {kKindLogical, 5}};
  // The kind is a set of bits, so the order of the table decides when several are present: the
  // first match wins.
  for (const auto& c : kCodes)
    if (field.kind & c.bit) return c.code;
  return 0;
}

// Relies on the header kinds and the footer kinds each being numbered consecutively from group 1:
// the kind two above kBandGroupFooter1 gives 2 + 1 = 3.
int GroupLevelOfBandKind(int kind) {
  if (isGroupFooterKind(kind)) return kind - kBandGroupFooter1 + 1;
  if (isGroupHeaderKind(kind)) return kind - kBandGroupHeader1 + 1;
  if (kind == kBandTitle || kind == kBandSummary) return 0;
  return 9;
}

// ---- ChartList ----

ChartList::ChartList(CKesChart* chart, ChartHost* host) : m_pChart(chart), m_pHost(host) {}

// The chain links are left at their defaults (no next, itself as last), so the copy is a chain of
// one until appendSeries links it into its new owner.
ChartList::ChartList(const ChartList& o, CKesChart* owner)
    : m_pChart(owner),
      m_pHost(o.m_pHost),
      m_labelType(o.m_labelType),
      m_sortType(o.m_sortType),
      m_valueField(o.m_valueField),
      m_labelField(o.m_labelField),
      m_sortField(o.m_sortField),
      m_ascending(o.m_ascending),
      m_subLabelType(o.m_subLabelType),
      m_subSortType(o.m_subSortType),
      m_subValueField(o.m_subValueField),
      m_subLabelField(o.m_subLabelField),
      m_subSortField(o.m_subSortField),
      m_subAscending(o.m_subAscending),
      m_level(o.m_level) {}

// A field that cannot be found gets 0, the same code as a character field.
int32_t ChartList::typeOf(int field) const {
  const FieldRecord* f = m_pHost ? m_pHost->ChartField(field) : nullptr;
  return f ? ChartFieldTypeCode(*f) : 0;
}

int ChartList::FieldLevel(int field) const { return fieldLevel(field, 0); }

int ChartList::fieldLevel(int field, int depth) const {
  const FieldRecord* f = m_pHost ? m_pHost->ChartField(field) : nullptr;
  if (!f) return 9;
  // A field computed from totals is complete only when the deepest total it reads is, so its level
  // is the maximum over the fields its code refers to. Reading a report total (0) and a group 2
  // total (2) gives 2; reading no other field gives 0.
  if (f->kind & kKindOnTotal) {
    // Fields never reference each other in a cycle once compiled; a damaged
    // report might, so a chain longer than the field list stops the walk.
    if (depth > m_pHost->ChartFieldCount()) return 9;
    int level = 0;
    // Only the two opcodes that read a field carry a reference. The callback returns true once the
    // level is 9, the highest there is, because no later operand could raise it.
    forEachInstruction(std::span<const uint8_t>(f->code), [&](const uint8_t* p) {
      if (*p != kOpField && *p != kOpPreviousField) return false;
      const int ref = operand32(p);
      // A reference to itself would recurse without adding anything, and a missing field would
      // count as 9 and hide the level of the others, so both are passed over.
      if (ref != field && m_pHost->ChartField(ref)) level = std::max(level, fieldLevel(ref, depth + 1));
      return level >= 9;
    });
    return level;
  }
  // Reset levels count groups from 0 and chart levels from 1: a reset level of 0 gives 1 and 7
  // gives 8, while 8 and above means the total runs past the groups and gives 0.
  if (f->isTotal()) return f->resetLevel < 8 ? f->resetLevel + 1 : 0;
  return 9;
}

// Takes the level as FieldLevel returns it and stores it one lower, so 0 becomes -1 and 3 becomes
// 2. A plain field gets the option bit alone. The field must exist; Validate makes sure of that by
// testing it with isNumericField first.
void ChartList::markCharted(int field, int level) {
  FieldRecord* f = m_pHost->ChartField(field);
  if (f->isTotal() || (f->kind & kKindOnTotal)) f->chartLevel = int8_t(level - 1);
  f->options |= kOptCharted;
}

int ChartList::Validate() {
  // The main category needs all three of its fields. CKesChart::Validate treats this code
  // specially, so it must stay distinct from the others.
  if (m_valueField == -1 || m_labelField == -1 || m_sortField == -1) return 1;
  if (m_valueField == m_subValueField) return 6;
  // Assumes failure: 9 stands unless the value field proves numeric, and only then are the level
  // set and the field marked.
  int result = 9;
  if (isNumericField(m_pHost->ChartField(m_valueField))) {
    m_level = FieldLevel(m_valueField);
    markCharted(m_valueField, m_level);
    result = 0;
  }
  // Without a sub-category the verdict on the main value field is final.
  if (m_subValueField == -1) return result;
  if (m_subLabelField == -1 || m_subSortField == -1) return 2;
  if (!isNumericField(m_pHost->ChartField(m_subValueField))) return 9;
  const int subLevel = FieldLevel(m_subValueField);
  markCharted(m_subValueField, subLevel);
  // The sub-category must be completed more often than the category that contains it, which means
  // a strictly higher level: a value at level 1 with a sub-value at level 2 passes, equal levels
  // give 5.
  return m_level < subLevel ? result : 5;
}

// Unused references hold -1, so asking for -1 would otherwise match a series that simply has no
// sub-category.
bool ChartList::UsesField(int field) const {
  return field != -1 && (m_valueField == field || m_labelField == field || m_sortField == field ||
                         m_subValueField == field || m_subLabelField == field || m_subSortField == field);
}

// Turns the field numbers read from a report into positions in the current field list. It must run
// once per read: afterwards the members hold positions, and a second pass would take those for
// stored numbers.
bool ChartList::ResolveStoredFieldRefs() {
  bool ok = true;
  for (int32_t* ref : {&m_valueField, &m_labelField, &m_sortField, &m_subValueField, &m_subLabelField,
                       &m_subSortField}) {
    if (*ref == -1) continue;
    int found = -1, position = 0;
    // Fields that were not stored are skipped in the comparison but still counted, since the
    // result is a position in the whole list. If the second of three fields was not stored, a
    // match on the third gives 2, not 1.
    for (const FieldRecord* f = m_pHost->ChartFirstField(); f; f = f->nextInList, ++position)
      if (!(f->options & kOptNotStored) && f->storedId == *ref) {
        found = position;
        break;
      }
    if (found == -1) ok = false;
    *ref = found;
  }
  // Type codes are taken afresh from the fields found. Where a reference was lost or never set,
  // the code already held is kept.
  if (m_labelField != -1) m_labelType = typeOf(m_labelField);
  if (m_subLabelField != -1) m_subLabelType = typeOf(m_subLabelField);
  if (m_sortField != -1) m_sortType = typeOf(m_sortField);
  if (m_subSortField != -1) m_subSortType = typeOf(m_subSortField);
  return ok;
}

// The value fields have no type code and are simply renumbered; label and sort fields go through
// their setters so that the code follows the field now referred to.
bool ChartList::ReplaceFieldRef(int from, int to) {
  for (int32_t* ref : {&m_valueField, &m_subValueField})
    if (*ref == from) *ref = to;
  if (m_labelField == from) SetLabelField(to, true);
  if (m_sortField == from) SetSortField(to, true);
  if (m_subLabelField == from) SetSubLabelField(to, true);
  if (m_subSortField == from) SetSubSortField(to, true);
  return true;
}

// Deleting a field moves those behind it down by one. With field 3 deleted, a reference to 5
// becomes 4, one to 2 stays, and one to 3 becomes -1 and makes the result false.
bool ChartList::RemoveFieldRef(int deleted) {
  if (deleted == -1) return true;
  bool ok = true;
  for (int32_t* ref : {&m_valueField, &m_labelField, &m_sortField, &m_subValueField, &m_subLabelField,
                       &m_subSortField}) {
    if (*ref == -1) continue;
    if (*ref == deleted) {
      *ref = -1;
      ok = false;
    } else if (*ref > deleted) {
      --*ref;
    }
  }
  return ok;
}

// Pass retype as false to keep the type code already held; with true it is looked up through the
// host, so the field should already be in its place in the list.
void ChartList::SetLabelField(int field, bool retype) {
  m_labelField = field;
  if (retype) m_labelType = typeOf(field);
}
void ChartList::SetSortField(int field, bool retype) {
  m_sortField = field;
  if (retype) m_sortType = typeOf(field);
}
void ChartList::SetSubLabelField(int field, bool retype) {
  m_subLabelField = field;
  if (retype) m_subLabelType = typeOf(field);
}
void ChartList::SetSubSortField(int field, bool retype) {
  m_subSortField = field;
  if (retype) m_subSortType = typeOf(field);
}

// ---- CKesChart ----

CKesChart::CKesChart(ChartHost* host)
    : m_pHost(host), m_valueMinimum(kNullNumber), m_valueMaximum(kNullNumber) {}

// The picture file name and the mark that undrawable values were reported are not copied; both
// start at their defaults.
CKesChart::CKesChart(const CKesChart& o)
    : m_pHost(o.m_pHost),
      m_groupLevel(o.m_groupLevel),
      m_bandKind(o.m_bandKind),
      m_anchor(o.m_anchor),
      m_title(o.m_title),
      m_categoryTitle(o.m_categoryTitle),
      m_valueTitle(o.m_valueTitle),
      m_depthTitle(o.m_depthTitle),
      m_baseFace(o.m_baseFace),
      m_legend(o.m_legend),
      m_horizontalGrid(o.m_horizontalGrid),
      m_verticalGrid(o.m_verticalGrid),
      m_barOrientation(o.m_barOrientation),
      m_palette(o.m_palette),
      m_chartType(o.m_chartType),
      m_chartStyle(o.m_chartStyle),
      m_pieLabels(o.m_pieLabels),
      m_reserved(o.m_reserved),
      m_textSizes(o.m_textSizes),
      m_combineDuplicates(o.m_combineDuplicates),
      m_combineSubDuplicates(o.m_combineSubDuplicates),
      m_labelPoints(o.m_labelPoints),
      m_valueMinimum(o.m_valueMinimum),
      m_valueMaximum(o.m_valueMaximum),
      m_userRange(o.m_userRange),
      m_yTitleDirection(o.m_yTitleDirection),
      m_titleFace(o.m_titleFace),
      m_axisTitleFace(o.m_axisTitleFace),
      m_dataLabelFace(o.m_dataLabelFace),
      m_legendFace(o.m_legendFace) {
  // The series are cloned, not shared, because each chart deletes its own chain. Their order is
  // kept and their collected points stay behind.
  for (const ChartList* s = o.m_pSeries; s; s = s->m_pNext) appendSeries(new ChartList(*s, this));
}

CKesChart::~CKesChart() { DeleteAllSeries(); }

// The titles are optional, but the direction has no "not given" form and is replaced on each call.
int CKesChart::SetTitles(const char* title, const char* category, const char* value, const char* depth,
                         uint32_t yTitleDirection) {
  setIfGiven(m_title, title);
  setIfGiven(m_categoryTitle, category);
  setIfGiven(m_valueTitle, value);
  setIfGiven(m_depthTitle, depth);
  m_yTitleDirection = yTitleDirection;
  return 1;
}

int CKesChart::SetFontFaces(const char* base, const char* title, const char* axisTitle, const char* dataLabel,
                            const char* legend) {
  setIfGiven(m_baseFace, base);
  setIfGiven(m_titleFace, title);
  setIfGiven(m_axisTitleFace, axisTitle);
  setIfGiven(m_dataLabelFace, dataLabel);
  setIfGiven(m_legendFace, legend);
  return 1;
}

int CKesChart::SetFontSizes(int title, int axisTitles, int dataLabels, int legend) {
  // Turns an index into its percentage before storing it, so index 3 stores 100. An index outside
  // the table leaves the listed slots alone, which lets a caller change one size and pass -1 for
  // the rest.
  auto set = [&](int index, std::initializer_list<int> slots) {
    if (index < 0 || index >= int(kChartSizePercent.size())) return;
    for (int s : slots) m_textSizes[size_t(s)] = kChartSizePercent[size_t(index)];
  };
  set(title, {kSizeTitle});
  set(axisTitles, {kSizeCategoryTitle, kSizeValueTitle, kSizeDepthTitle});
  set(dataLabels, {kSizeDataLabels});
  set(legend, {kSizeLegend});
  return 1;
}

int CKesChart::SetDisplayOptions(uint32_t legend, uint32_t horizontalGrid, uint32_t verticalGrid,
                                 uint32_t barOrientation, uint32_t labelPoints) {
  m_legend = legend;
  m_horizontalGrid = horizontalGrid;
  m_verticalGrid = verticalGrid;
  m_barOrientation = barOrientation;
  m_labelPoints = labelPoints;
  return 1;
}

int CKesChart::SetCombineDuplicates(uint32_t category, uint32_t subCategory) {
  m_combineDuplicates = category;
  m_combineSubDuplicates = subCategory;
  return 1;
}

int CKesChart::SetValueRange(double minimum, double maximum, uint32_t userDefined) {
  m_valueMinimum = minimum;
  m_valueMaximum = maximum;
  m_userRange = userDefined;
  return 1;
}

int CKesChart::GetBandKind(int* kind) const { getIfAsked(kind, m_bandKind); return 1; }
int CKesChart::GetGroupLevel(int* level) const { getIfAsked(level, m_groupLevel); return 1; }
int CKesChart::GetAnchor(uint32_t* anchor) const { getIfAsked(anchor, m_anchor); return 1; }
int CKesChart::GetChartType(int* type) const { getIfAsked(type, m_chartType); return 1; }
int CKesChart::GetChartStyle(int* style) const { getIfAsked(style, m_chartStyle); return 1; }
int CKesChart::GetPieLabels(uint32_t* bits) const { getIfAsked(bits, m_pieLabels); return 1; }
int CKesChart::GetPalette(int* palette) const { getIfAsked(palette, m_palette); return 1; }

int CKesChart::GetTitles(std::string* title, std::string* category, std::string* value, std::string* depth,
                         uint32_t* yTitleDirection) const {
  getIfAsked(title, m_title);
  getIfAsked(category, m_categoryTitle);
  getIfAsked(value, m_valueTitle);
  getIfAsked(depth, m_depthTitle);
  getIfAsked(yTitleDirection, m_yTitleDirection);
  return 1;
}

int CKesChart::GetFontFaces(std::string* base, std::string* title, std::string* axisTitle,
                            std::string* dataLabel, std::string* legend) const {
  getIfAsked(base, m_baseFace);
  getIfAsked(title, m_titleFace);
  getIfAsked(axisTitle, m_axisTitleFace);
  getIfAsked(dataLabel, m_dataLabelFace);
  getIfAsked(legend, m_legendFace);
  return 1;
}

int CKesChart::GetDisplayOptions(uint32_t* legend, uint32_t* horizontalGrid, uint32_t* verticalGrid,
                                 uint32_t* barOrientation, uint32_t* labelPoints) const {
  getIfAsked(legend, m_legend);
  getIfAsked(horizontalGrid, m_horizontalGrid);
  getIfAsked(verticalGrid, m_verticalGrid);
  getIfAsked(barOrientation, m_barOrientation);
  getIfAsked(labelPoints, m_labelPoints);
  return 1;
}

int CKesChart::GetCombineDuplicates(uint32_t* category, uint32_t* subCategory) const {
  getIfAsked(category, m_combineDuplicates);
  getIfAsked(subCategory, m_combineSubDuplicates);
  return 1;
}

int CKesChart::GetValueRange(double* minimum, double* maximum, uint32_t* userDefined) const {
  getIfAsked(minimum, m_valueMinimum);
  getIfAsked(maximum, m_valueMaximum);
  getIfAsked(userDefined, m_userRange);
  return 1;
}

// Maps a stored percentage back to its index, so 150 gives 4. A number that matches nothing, such
// as 60, comes back unchanged, and the caller has to range-check the result.
int CKesChart::FontSizeToIndex(int value) {
  if (value >= 0 && value <= 7) return value;
  for (size_t i = 0; i < kChartSizePercent.size(); ++i)
    if (kChartSizePercent[i] == value) return int(i);
  return value;
}

int CKesChart::GetFontSizeIndexes(int& title, int& axisTitles, int& dataLabels, int& legend) const {
  auto index = [](int32_t stored) {
    const int i = FontSizeToIndex(stored);
    return i >= 0 && i <= 7 ? i : kChartSizeNormal;
  };
  title = index(m_textSizes[kSizeTitle]);
  // SetFontSizes gives the three axis titles one common size, so the category title's slot answers
  // for all of them.
  axisTitles = index(m_textSizes[kSizeCategoryTitle]);
  dataLabels = index(m_textSizes[kSizeDataLabels]);
  legend = index(m_textSizes[kSizeLegend]);
  return 1;
}

void CKesChart::appendSeries(ChartList* series) {
  if (!m_pSeries) {
    m_pSeries = series;
  } else {
    // The first series knows the end of the chain, so the new one is attached without a walk. This
    // holds only while relinkLast is run after each change to the chain.
    m_pSeries->m_pLast->m_pNext = series;
  }
  relinkLast();
}

// Finds the final series, then writes it into each member of the chain. An empty chain passes
// through both loops untouched.
void CKesChart::relinkLast() {
  ChartList* last = m_pSeries;
  while (last && last->m_pNext) last = last->m_pNext;
  for (ChartList* s = m_pSeries; s; s = s->m_pNext) s->m_pLast = last;
}

ChartList* CKesChart::AddList(int label, int value, int sort, uint32_t ascending, int subLabel, int subValue,
                              int subSort, uint32_t subAscending) {
  // Checked before anything is allocated, so a refused call leaves the chart as it was.
  if (!m_pHost || !m_pHost->ChartField(value) || !m_pHost->ChartField(label) || !m_pHost->ChartField(sort))
    return nullptr;
  ChartList* s = new ChartList(this, m_pHost);
  s->m_valueField = value;
  s->SetLabelField(label, true);
  s->SetSortField(sort, true);
  s->m_ascending = ascending;
  // A partly given sub-category is dropped as a whole, which keeps the rule that a sub-value comes
  // with its label and sort fields.
  if (subLabel != -1 && subValue != -1 && subSort != -1) {
    s->m_subValueField = subValue;
    s->SetSubLabelField(subLabel, true);
    s->SetSubSortField(subSort, true);
    s->m_subAscending = subAscending;
  }
  appendSeries(s);
  return s;
}

// The new series has no fields yet: its references are -1, and its Validate returns 1 until the
// caller fills them in.
ChartList* CKesChart::NewSeries() {
  ChartList* s = new ChartList(this, m_pHost);
  appendSeries(s);
  return s;
}

void CKesChart::DeleteAllSeries() {
  for (ChartList* s = m_pSeries; s;) {
    // The link must be read before the series that holds it is deleted.
    ChartList* next = s->m_pNext;
    delete s;
    s = next;
  }
  m_pSeries = nullptr;
}

void CKesChart::RemoveSeries(ChartList* series) {
  // Walks the links rather than the series, so removing the first one needs no special case. A
  // series that is not in this chain is neither unlinked nor deleted.
  for (ChartList** link = &m_pSeries; *link; link = &(*link)->m_pNext) {
    if (*link != series) continue;
    *link = series->m_pNext;
    delete series;
    relinkLast();
    return;
  }
}

int CKesChart::SeriesCount() const {
  int n = 0;
  for (const ChartList* s = m_pSeries; s; s = s->m_pNext) ++n;
  return n;
}

// Gives null for a negative n and for one past the end: with two series, n = 2 uses up the count
// but arrives at null, and n = 5 stops early with the count still above 0.
ChartList* CKesChart::SeriesAt(int n) const {
  ChartList* s = m_pSeries;
  for (; s && n > 0; --n) s = s->m_pNext;
  return n == 0 ? s : nullptr;
}

int CKesChart::GetSeriesFields(int n, int* label, int* value, int* sort, uint32_t* ascending, int* subLabel,
                               int* subValue, int* subSort, uint32_t* subAscending) const {
  // On failure the out-arguments are left untouched, so the caller must look at the result before
  // using them.
  const ChartList* s = n >= 0 ? SeriesAt(n) : nullptr;
  if (!s) return 0;
  getIfAsked(label, int(s->m_labelField));
  getIfAsked(value, int(s->m_valueField));
  getIfAsked(sort, int(s->m_sortField));
  getIfAsked(ascending, s->m_ascending);
  getIfAsked(subLabel, int(s->m_subLabelField));
  getIfAsked(subValue, int(s->m_subValueField));
  getIfAsked(subSort, int(s->m_subSortField));
  getIfAsked(subAscending, s->m_subAscending);
  return 1;
}

bool CKesChart::UsesField(int field) const {
  for (const ChartList* s = m_pSeries; s; s = s->m_pNext)
    if (s->UsesField(field)) return true;
  return false;
}

bool CKesChart::UsesFieldAsValue(int field) const {
  for (const ChartList* s = m_pSeries; s; s = s->m_pNext)
    if (field != -1 && (s->m_valueField == field || s->m_subValueField == field)) return true;
  return false;
}

bool CKesChart::UsesFieldAsLabel(int field) const {
  for (const ChartList* s = m_pSeries; s; s = s->m_pNext)
    if (field != -1 && (s->m_labelField == field || s->m_subLabelField == field)) return true;
  return false;
}

bool CKesChart::UsesFieldAsSort(int field) const {
  for (const ChartList* s = m_pSeries; s; s = s->m_pNext)
    if (field != -1 && (s->m_sortField == field || s->m_subSortField == field)) return true;
  return false;
}

int CKesChart::Validate(ChartEntry& entry) {
  if (!m_pSeries) return 1;
  // Read before the loop below, which may delete this series; the placement codes judge the chart
  // as it was defined.
  const bool firstHasSub = m_pSeries->HasSubCategory();
  // Several series together with a sub-category give 3. The band is then not looked up, and the
  // entry's line and the chart's band kind keep their former values.
  int placement = m_pSeries->m_pNext && firstHasSub ? 3 : 0;
  if (placement == 0) {
    // A nonzero anchor ties the chart to the band under its bottom edge, zero to the band under
    // its top edge.
    const int line = m_pHost->ChartBandLineAtY(m_anchor ? entry.bottom : entry.top);
    entry.bandLine = uint8_t(line);
    m_bandKind = m_pHost->ChartBandKind(line);
    if (m_bandKind == kBandRecord && firstHasSub) placement = 4;
    if (m_bandKind == kBandPageHeader || m_bandKind == kBandPageFooter) placement = kChartOnPageBand;
    // The group level changes only for an acceptable placement; otherwise the earlier one remains.
    if (placement == 0) m_groupLevel = GroupLevelOfBandKind(m_bandKind);
  }
  int seriesCode = 0;
  bool removed = false;
  // The series are checked even when the placement has already failed, so field marks are set and
  // failing series deleted in that case too. Pointers to series held from before this call may
  // therefore be stale.
  for (ChartList* s = m_pSeries; s;) {
    ChartList* next = s->m_pNext;
    seriesCode = s->Validate();
    if (seriesCode != 0) {
      for (ChartList** link = &m_pSeries; *link; link = &(*link)->m_pNext)
        if (*link == s) {
          *link = next;
          break;
        }
      delete s;
      removed = true;
    }
    s = next;
  }
  if (removed) {
    relinkLast();
    // A series without its fields (1) that was checked last is dropped without an error as long as
    // another remains to be drawn.
    if (seriesCode == 1 && m_pSeries) seriesCode = 0;
  }
  // A placement error takes precedence over a series error.
  const int result = placement ? placement : seriesCode;
  if (result) return result;
  // The chain cannot be empty here: had all series been deleted, the code of the last one would
  // have been returned above.
  const int first = m_pSeries->m_level;
  // At a group header the value must not span more than that group. In the header of group 2, a
  // value complete at level 1 gives 1 < 2 and so 11, while level 2 or deeper passes.
  if (first < m_groupLevel && isGroupHeaderKind(m_bandKind)) return 11;
  // Series drawn together must yield their points at the same level, or their categories would not
  // correspond.
  for (const ChartList* s = m_pSeries; s; s = s->m_pNext)
    if (s->m_level != first) return 7;
  return 0;
}

bool CKesChart::ResolveStoredFieldRefs() {
  bool ok = true;
  // The call stands before "&& ok" on purpose: the other way round, the first lost reference would
  // stop the remaining series from being resolved.
  for (ChartList* s = m_pSeries; s; s = s->m_pNext) ok = s->ResolveStoredFieldRefs() && ok;
  return ok;
}

bool CKesChart::ReplaceFieldRef(int from, int to) {
  bool ok = true;
  for (ChartList* s = m_pSeries; s; s = s->m_pNext) ok = s->ReplaceFieldRef(from, to) && ok;
  return ok;
}

bool CKesChart::RemoveFieldRef(int deleted) {
  bool ok = true;
  // As with resolving, the call comes first, so that series after a failing one are still
  // renumbered; skipped ones would point at the wrong fields.
  for (ChartList* s = m_pSeries; s; s = s->m_pNext) ok = s->RemoveFieldRef(deleted) && ok;
  return ok;
}

}  // namespace kes
