/*
 * Runs the chart editor's property sheet around a model that the caller owns. The constructor puts
 * a private working chart into a copy of the report's entry, fills the model from the saved chart
 * or from the document's settings, and adds the pages that fit the type. The pages write to that
 * shared model; OK makes the opened ones store, copies the model into the working chart and
 * validates it there. Edits reach the model even when the sheet is cancelled, so the caller must
 * go by the result of EditChart.
 */
#include "dialogs/charts/chart_sheet.h"

#include <array>
#include <string>

#include "charts/chart_data.h"
#include "charts/kes_chart.h"
#include "dialogs/charts/chart_entries.h"
#include "document/kes_doc.h"

namespace kes {

namespace {

// Codes 2, 4, 13 and 14 are the 3D variants.
bool isThreeDType(int type) { return type == kChartPie3D || type == kChartBar3D || type == kChartLine3D || type == kChartArea3D; }

}  // namespace

// Folds a flat code and its 3D variant into one index, so the 3D flag has to be kept apart, as
// readChart does. The indexes must match the radio order of the Type page and the styles array in
// AddPagesFor.
int ChartTypeIndexOf(int typeCode) {
  switch (typeCode) {
    case kChartPie: case kChartPie3D: return 1;
    case kChartBar: case kChartBar3D: return 0;
    case kChartLine: case kChartLine3D: return 2;
    case kChartArea: case kChartArea3D: return 3;
    case kChartScatter: return 4;
    case kChartHighLowClose: return 5;
    case kChartBubble: return 6;
    default: return -1;
  }
}

// m_entry and m_working are declared before the pages, so they are built first and destroyed last.
// The pages hold a reference to m_entry and therefore see the changes made to it in the body.
CChartSheet::CChartSheet(CKesDoc& doc, const ChartEntry& entry, CChartData& model, bool newChart)
    : PropertySheet("Chart"),
      m_model(model),
      m_doc(doc),
      m_entry(entry),
      m_working(std::make_shared<CKesChart>(&doc.chartHost())),
      m_type(model, doc, m_entry),
      m_bar(model, doc, m_entry),
      m_line(model, doc, m_entry),
      m_pie(model, doc, m_entry),
      m_area(model, doc, m_entry),
      m_scatter(model, doc, m_entry),
      m_ohlc(model, doc, m_entry),
      m_bubble(model, doc, m_entry),
      m_data(model, doc, m_entry),
      m_ohlcData(model, doc, m_entry),
      m_scatterData(model, doc, m_entry),
      m_bubbleData(model, doc, m_entry),
      m_text(model, doc, m_entry),
      m_options(model, doc, m_entry),
      m_font(model, doc, m_entry) {
  m_entry.chart = m_working;
  m_entry.picture.reset();
  // The copy is no part of the reading order; with the copied links left in, a walk from it would
  // run into the report's own entries.
  m_entry.nextInReading = m_entry.prevInReading = nullptr;
  addPage(&m_type);
  if (newChart) {
    m_model.m_baseFace = CutChartText(doc.m_settings.chartFontBase, kChartFaceLimit);
    m_model.m_palette = doc.m_settings.chartPalette;
    m_bar.SetStyleIndex(0);
    // The Bar style page comes first here whatever the model's index is; once Type is left,
    // RebuildPages uses the index for both pages.
    AddPagesFor(0, m_model.m_typeIndex);
  } else {
    // With this at 1, RebuildPages skips ApplyTypeIndex. Otherwise a bar chart read with style
    // code 2 would fall back to the table's code 1 as soon as Type is left.
    m_model.m_dataSelectionsValid = 1;
    if (entry.chart) readChart(*entry.chart);
    // The type index comes from the code only when the Type page starts,
    // so the data page is the one of the model's index until then.
    AddPagesFor(ChartTypeIndexOf(m_model.m_chartType), m_model.m_typeIndex);
    m_bar.SetStyleIndex(BarStyleChoice(m_model.m_chartStyle));
    m_area.SetStyleIndex(AreaStyleChoice(m_model.m_chartStyle));
  }
  enableOk(m_model.m_seriesCount > 0);
}

CChartSheet::~CChartSheet() {
  // The pages go before the working chart their entry copy holds.
  while (pageCount() > 0) removePage(pageCount() - 1);
}

// The 3D and pie flags are moved in one direction only (connecting lines to 0, the others to 1),
// so the model must arrive with its defaults.
void CChartSheet::readChart(const CKesChart& chart) {
  CChartData& m = m_model;
  int type = 0;
  chart.GetChartType(&type);
  m.m_chartType = type;
  if (isThreeDType(type)) m.m_threeD = 1;
  int style = 0;
  chart.GetChartStyle(&style);
  m.m_chartStyle = style;
  uint32_t pie = 0;
  chart.GetPieLabels(&pie);
  m.m_pieLabels = pie;
  if (pie & kPieNoLines) m.m_connectingLines = 0;
  if (pie & kPieNoLabels) m.m_pieLabelsOff = 1;
  if (pie & kPieLabelsColoured) m.m_colouredAsSlices = 1;
  // The whole mask has to be present; one shared bit would not be enough.
  if ((pie & kPiePercentages) == kPiePercentages) m.m_percentValues = 1;
  uint32_t anchor = 0;
  chart.GetAnchor(&anchor);
  m.m_anchor = int32_t(anchor);
  uint32_t legend = 0, horizontal = 0, vertical = 0, orientation = 0, labelPoints = 0;
  chart.GetDisplayOptions(&legend, &horizontal, &vertical, &orientation, &labelPoints);
  m.m_legend = int32_t(legend);
  m.m_horizontalGrid = int32_t(horizontal);
  m.m_verticalGrid = int32_t(vertical);
  m.m_barOrientation = int32_t(orientation);
  m.m_labelPoints = int32_t(labelPoints);
  uint32_t combine = 0, subCombine = 0;
  chart.GetCombineDuplicates(&combine, &subCombine);
  m.m_combineDuplicates = int32_t(combine);
  m.m_combineSubDuplicates = int32_t(subCombine);
  uint32_t userRange = 0;
  chart.GetValueRange(&m.m_valueMinimum, &m.m_valueMaximum, &userRange);
  m.m_userRange = int32_t(userRange);
  chart.GetPalette(&m.m_palette);
  std::array<std::string, 5> faces;
  chart.GetFontFaces(&faces[0], &faces[1], &faces[2], &faces[3], &faces[4]);
  for (std::string& face : faces) face = CutChartText(std::move(face), kChartFaceLimit);
  // Only the base face falls back to the settings; the other four may stay empty.
  m.m_baseFace = faces[0].empty() ? CutChartText(m_doc.m_settings.chartFontBase, kChartFaceLimit) : faces[0];
  m.m_titleFace = faces[1];
  m.m_axisTitleFace = faces[2];
  m.m_dataLabelFace = faces[3];
  m.m_legendFace = faces[4];
  chart.GetFontSizeIndexes(m.m_titleSize, m.m_axisTitleSize, m.m_dataLabelSize, m.m_legendSize);
  uint32_t direction = 0;
  chart.GetTitles(&m.m_title, &m.m_categoryTitle, &m.m_valueTitle, &m.m_depthTitle, &direction);
  m.m_title = CutChartText(std::move(m.m_title), kChartTitleLimit);
  m.m_categoryTitle = CutChartText(std::move(m.m_categoryTitle), kAxisTitleLimit);
  m.m_valueTitle = CutChartText(std::move(m.m_valueTitle), kAxisTitleLimit);
  m.m_depthTitle = CutChartText(std::move(m.m_depthTitle), kAxisTitleLimit);
  m.m_yTitleDirection = int32_t(direction);

  // Each series' value field; the other fields of the last series win.
  m.m_seriesCount = chart.SeriesCount();
  m.m_seriesFields.assign(size_t(m.m_seriesCount), -1);
  for (int n = 0; n < m.m_seriesCount; ++n) {
    // Set anew for each series, so nothing carries over from the series before.
    int value = -1, label = -1, sort = -1, subLabel = -1, subValue = -1, subSort = -1;
    uint32_t ascending = 1, subAscending = 1;
    chart.GetSeriesFields(n, &label, &value, &sort, &ascending, &subLabel, &subValue, &subSort, &subAscending);
    m.m_seriesFields[size_t(n)] = value;
    m.m_labelField = label;
    m.m_sortField = sort;
    m.m_subValueField = subValue;
    m.m_subLabelField = subLabel;
    m.m_subSortField = subSort;
    m.m_ascending = int32_t(ascending);
    m.m_subAscending = int32_t(subAscending);
  }
}

// Pages are appended, so the sheet must first be cut back to Type. Indexes 5 and 5, for example,
// give Type, m_ohlc, m_ohlcData, Text, Options and Font; a data index other than 4, 5 or 6 gives
// m_data.
void CChartSheet::AddPagesFor(int styleIndex, int dataIndex) {
  CChartPage* styles[] = {&m_bar, &m_pie, &m_line, &m_area, &m_scatter, &m_ohlc, &m_bubble};
  if (styleIndex >= 0 && styleIndex < int(std::size(styles))) addPage(styles[styleIndex]);
  CChartPage* data = &m_data;
  if (dataIndex == 4) data = &m_scatterData;
  else if (dataIndex == 5) data = &m_ohlcData;
  else if (dataIndex == 6) data = &m_bubbleData;
  addPage(data);
  addPage(&m_text);
  addPage(&m_options);
  addPage(&m_font);
}

bool CChartSheet::onOkPressed() {
  // Set before the pages are left, because it holds back the preview while they store. A refusal
  // puts it back to 0, since the sheet stays open and has to draw again.
  m_model.m_accepted = 1;
  // Every page that was opened stores its controls, Type first: its leave
  // step rebuilds the page set, and the pages it took out have no window.
  CChartPage* order[] = {&m_type,     &m_bar,      &m_line,        &m_pie,        &m_area,
                         &m_scatter,  &m_ohlc,     &m_bubble,      &m_data,       &m_ohlcData,
                         &m_scatterData, &m_bubbleData, &m_text,   &m_options,    &m_font};
  // isCreated is asked inside the loop because Type's step changes the answer for the pages after
  // it. Bar and Area both store m_chartStyle, so one that was taken out must not store over the
  // other.
  for (CChartPage* p : order)
    if (p->isCreated()) p->onKillActive();

  // The working chart is not the report's: trying the model on it leaves
  // the document's changed mark as it was.
  const bool wasModified = m_doc.IsModified();
  // The working chart lasts as long as the sheet, so a second OK after a refusal would otherwise
  // find the series of the first try.
  m_working->DeleteAllSeries();
  setKesChart(m_doc, m_model, *m_working, m_entry);
  m_doc.SetModifiedFlag(wasModified);
  // A chart in a page header or footer is refused here too: no run could
  // print the report with it.
  const int code = m_working->Validate(m_entry);
  if (code != 0) {
    m_doc.ShowChartError(code, &m_entry);
    m_model.m_accepted = 0;
    return false;
  }
  return true;
}

bool ChartSheetEditor::EditChart(CKesDoc& doc, ChartEntry& entry, CChartData& model, bool newChart) {
  CChartSheet sheet(doc, entry, model, newChart);
  return sheet.doModal() == kIdOk;
}

void InstallChartEditor(CKesDoc& doc) {
  // One object can serve every document, as it keeps no state and each EditChart call builds its
  // own sheet.
  static ChartSheetEditor editor;
  doc.m_chartEditor = &editor;
}

}  // namespace kes
