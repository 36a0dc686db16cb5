/*
** CChartSheet "Chart": the chart editor. It edits a model (CChartData)
** filled from the report's chart, or from the defaults for a new chart,
** through its pages, and previews and validates it on a working chart of
** its own put into a copy of the chart's entry; it never changes the
** report's chart. OK stores every page that was opened into the model,
** copies the model into the working chart and validates it: a refusal is
** shown and the sheet stays open; a chart in a page header or footer
** (code 10) is accepted silently. The caller copies the accepted model
** into the report's chart.
**
** The first page is always Type; leaving it rebuilds the rest for the
** chosen type (CChartType::RebuildPages). OK is enabled only while the
** chart has a series.
*/
#pragma once

#include <memory>

#include "dialogs/charts/chart_data_page.h"
#include "dialogs/charts/chart_field_pages.h"
#include "dialogs/charts/chart_font_page.h"
#include "dialogs/charts/chart_text_pages.h"
#include "dialogs/charts/chart_type_pages.h"
#include "document/chart_editor.h"
#include "model/layout_item.h"
#include "platform/ui/property_sheet.h"

namespace kes {

class CKesChart;

class CChartSheet : public PropertySheet {
 public:
  // A new chart (the entry the document has just placed, its model sized
  // by the document) or the chart of an existing entry.
  CChartSheet(CKesDoc& doc, const ChartEntry& entry, CChartData& model, bool newChart);
  ~CChartSheet() override;

  bool onOkPressed() override;

  // Adds, after the Type page, the style page of a type index (0 Bar,
  // 1 Pie, 2 Line, 3 Area, 4 Scatter, 5 High-low-close, 6 Bubble, any
  // other none), the data page of a type index, and the pages that follow.
  void AddPagesFor(int styleIndex, int dataIndex);

  CChartData& model() const { return m_model; }
  CKesChart& workingChart() const { return *m_working; }
  const ChartEntry& entryCopy() const { return m_entry; }

 private:
  void readChart(const CKesChart& chart);

  CChartData& m_model;
  CKesDoc& m_doc;
  ChartEntry m_entry;
  std::shared_ptr<CKesChart> m_working;
  CChartType m_type;
  CBarStyle m_bar;
  CLineStyle m_line;
  CPieStyle m_pie;
  CAreaStyle m_area;
  CScatterStyle m_scatter;
  COHLCStyle m_ohlc;
  CBubbleStyle m_bubble;
  CDataPage m_data;
  COHLCDataPage m_ohlcData;
  CScatterDataPage m_scatterData;
  CBubbleDataPage m_bubbleData;
  CTextPage m_text;
  COptionsPage m_options;
  CChartFontPage m_font;
};

// The type index a type code stands for; -1 for a code outside the table.
int ChartTypeIndexOf(int typeCode);

// The editor the document runs: the chart sheet.
class ChartSheetEditor : public ChartEditor {
 public:
  bool EditChart(CKesDoc& doc, ChartEntry& entry, CChartData& model, bool newChart) override;
};

// Installs the chart sheet as the document's chart editor.
void InstallChartEditor(CKesDoc& doc);

}  // namespace kes
