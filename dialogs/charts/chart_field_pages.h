/*
** The data pages of the scatter, high-low-close and bubble types: each
** picks a fixed set of fields with combo boxes. The choices stay in the
** editing model (its special fields); the stored chart has no room for
** them, so OK does not carry them into the chart.
*/
#pragma once

#include <span>

#include "dialogs/charts/chart_page.h"

namespace kes {

// One combo of such a page: its id, whether it lists the numeric fields
// (else the label fields) and the model's special field it edits.
struct ChartFieldCombo {
  int id;
  bool numeric;
  int special;
};

class CFieldComboDataPage : public CChartPage {
 public:
  CFieldComboDataPage(CChartData& model, CKesDoc& doc, ChartEntry& entry, const DialogTemplate& t,
                      std::span<const ChartFieldCombo> combos);
  bool onInitDialog(intptr_t param) override;
  bool onSetActive() override;
  bool onKillActive() override;
  void onCommand(int id, Notify code) override;

 private:
  void storeControls();
  std::span<const ChartFieldCombo> m_combos;
};

class COHLCDataPage : public CFieldComboDataPage {
 public:
  COHLCDataPage(CChartData& model, CKesDoc& doc, ChartEntry& entry);
};
class CScatterDataPage : public CFieldComboDataPage {
 public:
  CScatterDataPage(CChartData& model, CKesDoc& doc, ChartEntry& entry);
};
class CBubbleDataPage : public CFieldComboDataPage {
 public:
  CBubbleDataPage(CChartData& model, CKesDoc& doc, ChartEntry& entry);
};

}  // namespace kes
