/*
** The Type page and the style pages of the chart editor. The Type page
** picks the chart type (only Bar, Pie, Line and Area can be chosen; the
** other types' radios stay hidden but open), 3D and the grid lines, and
** rebuilds the sheet's pages whenever it is left. Each type has one style
** page: Bar (style and orientation), Pie (data labels), Area (style); the
** Line and Bubble pages show the preview only, and the Scatter and
** High-low-close pages' controls keep nothing.
**
** The Bar and Area pages' style choice lives in the page object (the
** base's style index), so it survives the re-creation of their windows.
*/
#pragma once

#include "dialogs/charts/chart_page.h"

namespace kes {

class CChartType : public CChartPage {
 public:
  CChartType(CChartData& model, CKesDoc& doc, ChartEntry& entry);
  bool onInitDialog(intptr_t param) override;
  bool onSetActive() override;
  bool onKillActive() override;
  void onCommand(int id, Notify code) override;
  void onDestroy() override;

  // Takes every page after the first out and adds the pages of the
  // model's type index again; only in the chart sheet.
  void RebuildPages();
  void EnableGridControls(bool on);

 private:
  void storeControls();
};

class CBarStyle : public CChartPage {
 public:
  CBarStyle(CChartData& model, CKesDoc& doc, ChartEntry& entry);
  bool onSetActive() override;
  bool onKillActive() override;
  void onCommand(int id, Notify code) override;

 private:
  void storeControls();
};

class CPieStyle : public CChartPage {
 public:
  CPieStyle(CChartData& model, CKesDoc& doc, ChartEntry& entry);
  bool onInitDialog(intptr_t param) override;
  bool onSetActive() override;
  bool onKillActive() override;
  void onCommand(int id, Notify code) override;

 private:
  void storeControls();
};

class CAreaStyle : public CChartPage {
 public:
  CAreaStyle(CChartData& model, CKesDoc& doc, ChartEntry& entry);
  bool onInitDialog(intptr_t param) override;
  bool onSetActive() override;
  bool onKillActive() override;
  void onCommand(int id, Notify code) override;

 private:
  void storeControls();
};

// A style page that keeps no setting: it shows the preview when it
// becomes active (not the high-low-close page).
class CPlainStylePage : public CChartPage {
 public:
  CPlainStylePage(CChartData& model, CKesDoc& doc, ChartEntry& entry, const DialogTemplate& t, bool preview);
  bool onSetActive() override;

 private:
  bool m_preview;
};

class CLineStyle : public CPlainStylePage {
 public:
  CLineStyle(CChartData& model, CKesDoc& doc, ChartEntry& entry);
};
class CScatterStyle : public CPlainStylePage {
 public:
  CScatterStyle(CChartData& model, CKesDoc& doc, ChartEntry& entry);
};
class COHLCStyle : public CPlainStylePage {
 public:
  COHLCStyle(CChartData& model, CKesDoc& doc, ChartEntry& entry);
};
class CBubbleStyle : public CPlainStylePage {
 public:
  CBubbleStyle(CChartData& model, CKesDoc& doc, ChartEntry& entry);
};

// The Bar and Area pages' style choice of a style code, and the code of a
// choice (an Area choice outside the table keeps the code).
int BarStyleChoice(int styleCode);
int AreaStyleChoice(int styleCode);
int BarStyleCode(int choice);
int AreaStyleCode(int choice, int current);
// The pie-label bits of the Pie page's four flags.
uint32_t PieLabelBits(bool off, bool connectingLines, bool colouredAsSlices, bool percentValues);

}  // namespace kes
