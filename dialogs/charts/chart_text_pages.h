/*
** The Text and Options pages of the chart editor, present for every
** type. Text: the chart and axis titles, the value title's direction
** (0 left to right, 10 top to bottom, 6 bottom to top), the legend and
** the point labels; the depth title only for a 3D chart. Options: the
** chart's size in inches (stepped by 0.10 within 0.10-25.70), its anchor
** in the band and the value axis's range.
**
** Size and range texts are written and read with the document's decimal
** character, so "2,60" reads as 2.6 where the comma is the decimal
** character. The size edits take digits and that character only; the
** range edits also take a minus sign.
*/
#pragma once

#include <string>

#include "dialogs/charts/chart_page.h"

namespace kes {

class CTextPage : public CChartPage {
 public:
  CTextPage(CChartData& model, CKesDoc& doc, ChartEntry& entry);
  bool onInitDialog(intptr_t param) override;
  bool onSetActive() override;
  bool onKillActive() override;
  void onCommand(int id, Notify code) override;

 private:
  void storeControls();
};

class COptionsPage : public CChartPage {
 public:
  COptionsPage(CChartData& model, CKesDoc& doc, ChartEntry& entry);
  bool onInitDialog(intptr_t param) override;
  bool onSetActive() override;
  bool onKillActive() override;
  void onCommand(int id, Notify code) override;
  intptr_t onNotify(int id, const NotifyInfo& info) override;
  void EnableRangeControls(bool on);

 private:
  void setGuarded(int id, const std::string& text);
  int m_rangeChoice = 0;
  int m_guard = 0;
  std::string m_shownMinimum, m_shownMaximum;
};

// A stored value-title direction as the Text page keeps it: 8 is 10, 4 is
// 6, and anything but 0, 6 and 10 is 0.
int NormalChartTitleDirection(int direction);
// A decimal number with two places in the given decimal character, and
// such a text read back (0 when it is no number).
std::string ChartDecimalText(double value, char decimalChar);
double ChartDecimalValue(const std::string& text, char decimalChar);

}  // namespace kes
