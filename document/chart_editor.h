/*
** The chart editor as the document asks for it: the chart dialogs install
** one; without one every edit is cancelled, so a chart placed without an
** editor is taken out again.
*/
#pragma once

namespace kes {

class CChartData;
class CKesDoc;
struct ChartEntry;

class ChartEditor {
 public:
  virtual ~ChartEditor() = default;
  // Runs the editor on an entry's chart (a new one when newChart), the
  // model filled from it; true when the user pressed OK, the model then
  // holding what setKesChart copies into the chart.
  virtual bool EditChart(CKesDoc& doc, ChartEntry& entry, CChartData& model, bool newChart) = 0;
};

}  // namespace kes
