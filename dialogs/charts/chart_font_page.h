/*
** The Font page: the face and relative size of the four kinds of chart
** text (title, axis titles, data labels, legend), one kind at a time in
** one pair of Name and Size lists, and the chart's palette. Name lists
** the TrueType faces of the document's font table that are not symbol
** faces. Leaving the page empties the model's base face, so that the
** four kinds' faces apply.
**
** CDefaultChartSheet "Chart Defaults" shows the page alone on a working
** chart; RunChartDefaults keeps its palette as the palette of new charts.
*/
#pragma once

#include <memory>
#include <string>

#include "dialogs/charts/chart_page.h"
#include "model/layout_item.h"
#include "platform/ui/property_sheet.h"

namespace kes {

class CChartFontPage : public CChartPage {
 public:
  enum : int {
    kIdcTitleKind = 1113, kIdcAxisKind = 1114, kIdcLabelKind = 1115, kIdcLegendKind = 1116, kIdcFontGroup = 1124,
    kIdcName = 1100, kIdcSize = 1125, kIdcPalette = 1102,
  };
  CChartFontPage(CChartData& model, CKesDoc& doc, ChartEntry& entry);

  bool onInitDialog(intptr_t param) override;
  bool onSetActive() override;
  bool onKillActive() override;
  void onCommand(int id, Notify code) override;

  // Shows a kind's caption and size; answers its face (empty for a kind
  // outside 0-3).
  std::string SelectFontTarget(int kind);
  // The Name and Size selections into a kind's face and size; nothing
  // without both selections; the face drawn in place of one the system
  // lacks leaves the kind's face as it was.
  void SaveFontSize(int kind);
  int textKind() const { return m_kind; }

 private:
  void showKind(int kind);
  int m_kind = 0;
  // The Name entry shown for a face the system lacks: the face drawn in
  // its place, which SaveFontSize does not store (-1: none).
  int m_drawnFaceShown = -1;
};

class CDefaultChartSheet : public PropertySheet {
 public:
  explicit CDefaultChartSheet(CKesDoc& doc);
  ~CDefaultChartSheet() override;
  CChartData& model() { return *m_model; }

 private:
  std::unique_ptr<CChartData> m_model;
  ChartEntry m_entry;
  CChartFontPage m_font;
};

// Options > Chart Settings: OK keeps the palette chosen as the palette of
// new charts, in the settings and in the ini file ([Defaults]
// ChartPalette), and the base face as it was; Cancel keeps nothing.
void RunChartDefaults(CKesDoc& doc);

}  // namespace kes
