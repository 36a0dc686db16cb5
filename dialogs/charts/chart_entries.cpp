/*
** The document's chart entries as the layout and the chart editor change
** them: placing a chart, applying the editor's model to it, editing it
** again, deleting it, and the field filters of the editor's lists. Sizes
** the editor works in are hundredths of an inch; the entry's rectangle is
** in layout pixels, so the model's size is turned back into pixels by the
** inverse of the editor's own conversion.
*/
#include "dialogs/charts/chart_entries.h"

#include <algorithm>

#include "charts/chart_data.h"
#include "charts/kes_chart.h"
#include "composite/composite.h"
#include "document/chart_editor.h"
#include "document/kes_doc.h"

namespace kes {

namespace {

constexpr uint32_t kItemInserting = 0x406;
constexpr uint32_t kItemPlaced = 0x402;
constexpr uint8_t kChartStyleByte = 16;

}  // namespace

bool isChartValueField(const FieldRecord& field) { return (field.kind & kKindNumeric) && !field.isDuplicate(); }
bool isChartLabelField(const FieldRecord& field) { return !field.isDuplicate(); }

int ChartBandLine(const CKesDoc& doc, const ChartEntry& entry) {
  const uint32_t anchor = entry.chart ? entry.chart->m_anchor : uint32_t(entry.anchor);
  return doc.BandLineFromY(anchor ? entry.bottom : entry.top);
}

int GroupLevelOfEntry(const CKesDoc& doc, const ChartEntry& entry) {
  return GroupLevelOfBandKind(doc.bandLine(entry.bandLine).kind);
}

// Hundredths of an inch of the editor into layout pixels: the inverse of
// the editor's width × 100 ÷ (column pixels × pitch) and height × 100 ÷
// (line pixels × lines per inch).
int32_t ChartSizeToPixels(const CKesDoc& doc, double hundredths, bool width) {
  int value = int(hundredths);
  if (doc.m_page.measureMode == 0) {
    const UnitResult back = ConvertUnits(uint16_t(value), 0, 2, false);
    value = int(back.value);
  }
  const int64_t unit = width ? int64_t(doc.ColumnsToPixels(1)) * doc.m_nPitch
                             : int64_t(doc.LineHeightPixels()) * doc.m_nLinesPerInch;
  return int32_t(int64_t(value) * unit / 100);
}

void setKesChart(CKesDoc& doc, CChartData& model, CKesChart& chart, ChartEntry& entry) {
  if (model.m_modified) doc.SetModifiedFlag(true);
  chart.SetAnchor(uint32_t(model.m_anchor));
  entry.anchor = model.m_anchor;
  ApplyChartSettings(model, chart);
  if (model.m_sizeChanged) {
    const int32_t width = ChartSizeToPixels(doc, model.m_width, true);
    const int32_t height = ChartSizeToPixels(doc, model.m_height, false);
    if (entry.right - entry.left != width) entry.right = entry.left + width;
    if (entry.bottom - entry.top != height) {
      entry.bottom = entry.top + height;
      entry.height = height + 1;
    }
  }
  if (model.m_seriesFields.empty()) return;
  const int label = model.m_labelField != -1 ? model.m_labelField : model.m_seriesFields[0];
  const int sort = model.m_sortField != -1 ? model.m_sortField : label;
  chart.DeleteAllSeries();
  for (int32_t value : model.m_seriesFields)
    chart.AddList(label, value, sort, uint32_t(model.m_ascending), model.m_subLabelField, model.m_subValueField,
                  model.m_subSortField, uint32_t(model.m_subAscending));
}

namespace {

// The model the editor starts from: the entry's size in hundredths.
void startModel(CKesDoc& doc, const ChartEntry& entry, CChartData& model) {
  const int width = entry.right - entry.left;
  const int height = entry.bottom - entry.top;
  const int columnUnit = doc.ColumnsToPixels(1) * doc.m_nPitch;
  const int lineUnit = doc.LineHeightPixels() * doc.m_nLinesPerInch;
  auto toHundredths = [&](int pixels, int unit) {
    int value = unit > 0 ? pixels * 100 / unit : 0;
    if (doc.m_page.measureMode == 0) value = int(ConvertUnits(uint16_t(value), 2, 0, false).value & 0xFFFF);
    return double(value);
  };
  if (width > 0) model.m_startWidth = model.m_width = toHundredths(width, columnUnit);
  if (height >= 1) model.m_startHeight = model.m_height = toHundredths(height, lineUnit);
}

}  // namespace

int InsertChart(CKesDoc& doc, int insertFlag, int left, int top, int right, int bottom) {
  if (!doc.LoadChartServer()) return 0;
  auto entry = std::make_unique<ChartEntry>();
  entry->insertFlag = insertFlag ? 1 : 0;
  entry->alignment = kChartStyleByte;
  entry->chart = std::make_shared<CKesChart>(&doc.chartHost());
  entry->left = left;
  entry->right = right;
  entry->top = top;
  entry->bottom = bottom;
  entry->height = bottom - top + 1;
  entry->itemFlags = kItemInserting;
  entry->bandLine = uint8_t(ChartBandLine(doc, *entry));
  entry->chart->SetBandKind(doc.bandLine(entry->bandLine).kind);
  entry->chart->SetGroupLevel(GroupLevelOfEntry(doc, *entry));
  ChartEntry* placed = entry.get();
  doc.m_charts.push_back(std::move(entry));
  if (CKesComposite* c = doc.composite()) c->BuildReadingOrder(false);

  CChartData model;
  startModel(doc, *placed, model);
  if (!doc.m_chartEditor || !doc.m_chartEditor->EditChart(doc, *placed, model, true)) {
    DeleteChartEntry(doc, int(doc.m_charts.size()) - 1, true);
    return 0;
  }
  placed->itemFlags = kItemPlaced;
  if (CKesComposite* c = doc.composite()) c->BuildReadingOrder(false);
  setKesChart(doc, model, *placed->chart, *placed);
  doc.SetModifiedFlag(true);
  doc.ExtendBandLines(kBandRecord, doc.BandLineFromY(placed->bottom));
  doc.RefreshAllPanes();
  doc.m_pCurrentItem = placed;
  return 1;
}

int chartFormat(CKesDoc& doc) {
  // Exactly one item selected, and it a chart.
  int selected = 0;
  ChartEntry* chart = nullptr;
  if (CKesComposite* c = doc.composite())
    for (LayoutItem* it = c->readingHead(); it; it = it->nextInReading)
      if (it->itemFlags & kItemSelected) {
        ++selected;
        if (it->itemFlags & kItemChart) chart = static_cast<ChartEntry*>(it);
      }
  if (selected != 1 || !chart || !chart->chart) return 0;
  if (!doc.LoadChartServer()) return 0;
  doc.m_pCurrentItem = chart;
  CChartData model;
  startModel(doc, *chart, model);
  if (!doc.m_chartEditor || !doc.m_chartEditor->EditChart(doc, *chart, model, false)) return 0;
  setKesChart(doc, model, *chart->chart, *chart);
  chart->picture.reset();  // drawn afresh
  doc.RefreshAllPanes();
  return 1;
}

void DeleteChartEntry(CKesDoc& doc, int index, bool refresh) {
  if (index < 0 || index >= int(doc.m_charts.size())) return;
  if (doc.m_pCurrentItem == doc.m_charts[size_t(index)].get()) doc.m_pCurrentItem = nullptr;
  doc.m_charts.erase(doc.m_charts.begin() + index);
  if (CKesComposite* c = doc.composite()) c->BuildReadingOrder(false);
  doc.m_pCurrentItem = nullptr;
  if (refresh) {
    doc.RefreshAllPanes();
    if (doc.m_setStatusPrompt) doc.m_setStatusPrompt(std::string());
  }
}

}  // namespace kes
