/*
** The document's chart entries as the layout and the chart editor change
** them: placed, edited through the document's chart editor, and deleted.
*/
#pragma once

#include <cstdint>

namespace kes {

class CChartData;
class CKesChart;
class CKesDoc;
struct ChartEntry;
struct FieldRecord;

// The chart editor's field lists: values are numeric, labels and sort
// keys of any type (a logical field labels its points as it prints);
// never a duplicate field.
bool isChartValueField(const FieldRecord& field);
bool isChartLabelField(const FieldRecord& field);
// Places a chart over a layout rectangle (the view's scroll added) and
// runs the editor on it; cancelled, the entry goes again. 1 when placed.
int InsertChart(CKesDoc& doc, int insertFlag, int left, int top, int right, int bottom);
// Format > Properties on the one selected item, a chart. 1 when edited.
int chartFormat(CKesDoc& doc);
// Copies the editor's model into a chart and the entry's size.
void setKesChart(CKesDoc& doc, CChartData& model, CKesChart& chart, ChartEntry& entry);
void DeleteChartEntry(CKesDoc& doc, int index, bool refresh);
// The band line at the entry's top edge, or its bottom edge when the
// chart is anchored there; the group level its band kind stands for.
int ChartBandLine(const CKesDoc& doc, const ChartEntry& entry);
int GroupLevelOfEntry(const CKesDoc& doc, const ChartEntry& entry);
// Hundredths of an inch of the editor into layout pixels of the report.
int32_t ChartSizeToPixels(const CKesDoc& doc, double hundredths, bool width);

}  // namespace kes
