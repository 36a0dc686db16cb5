/*
 * Runs the Type page and the style page that belongs to each chart type. Type turns its checked
 * radio into the model's type index, derives the type and style codes from it, and on being left
 * has the sheet's later pages rebuilt to match. Bar, Pie and Area write their choices to the model
 * on each click, with a fresh preview, and again when left; the other style pages store nothing of
 * their own. Bar and Area share the field m_chartStyle, and each translates between its radio
 * positions and the codes kept there.
 */
#include "dialogs/charts/chart_type_pages.h"

#include "charts/chart_data.h"
#include "dialogs/charts/chart_sheet.h"

namespace kes {

namespace {

// ---- Type, 937 ----
enum : int {
  // A type index is added to kIdcTypeBar to get its radio, so the ids 1024 to 1030 must stay
  // consecutive and in the order of kChartTypeChoices.
  kIdcTypes = 1081, kIdcTypeBar = 1024, kIdcTypePie = 1025, kIdcTypeLast = 1030, kIdc3D = 1014,
  kIdcGridVertical = 1059, kIdcGridHorizontal = 1058, kIdcGridGroup = -1,
};
// The Scatter, Hi-Lo-Close and Bubble radios are hidden but needed: a chart that already has such
// a type gets its radio checked, and storeControls finds the index there again.
constexpr ControlDecl kTypeControls[] = {
    {kIdcTypes, ControlKind::GroupBox, "Types", 0, 0, 0, QRect(8, 8, 150, 180)},
    {kIdcTypeBar, ControlKind::RadioButton, "&Bar", kCtlGroupStart, kIdcTypes, 0, QRect(20, 30, 120, 22)},
    {1025, ControlKind::RadioButton, "&Pie", 0, kIdcTypes, 0, QRect(20, 54, 120, 22)},
    {1026, ControlKind::RadioButton, "&Line", 0, kIdcTypes, 0, QRect(20, 78, 120, 22)},
    {1027, ControlKind::RadioButton, "&Area", 0, kIdcTypes, 0, QRect(20, 102, 120, 22)},
    {1028, ControlKind::RadioButton, "&Scatter", kCtlHidden, kIdcTypes, 0, QRect(20, 126, 120, 22)},
    {1029, ControlKind::RadioButton, "&Hi-Lo-Close", kCtlHidden, kIdcTypes, 0, QRect(20, 150, 120, 22)},
    {1030, ControlKind::RadioButton, "B&ubble", kCtlHidden, kIdcTypes, 0, QRect(20, 174, 120, 22)},
    {kIdc3D, ControlKind::CheckBox, "3D", kCtlGroupStart, 0, 0, QRect(172, 16, 110, 22)},
    {kIdcGridGroup, ControlKind::GroupBox, "Grid lines", 0, 0, 0, QRect(172, 48, 116, 80)},
    {kIdcGridVertical, ControlKind::CheckBox, "Vertical", 0, 0, 0, QRect(184, 70, 100, 22)},
    {kIdcGridHorizontal, ControlKind::CheckBox, "Horizontal", 0, 0, 0, QRect(184, 96, 100, 22)},
    kChartPreviewControl,
};
const DialogTemplate kTypeTemplate{"", 937, "Type", kTypeControls, kChartPageSize};

// ---- Bar, 932 ----
enum : int {
  kIdcBarSimple = 1001, kIdcBarStacked = 1000, kIdcBarPercent = 1007, kIdcBarFloating = 1008,
  kIdcOrientation = 1038, kIdcBarVertical = 1006, kIdcBarHorizontal = 1005,
};
// The position in this array is the style choice, and the style code is one more. The ids follow
// no such order, and a range from 1000 to 1008 would also take in the orientation radios 1005 and
// 1006, so checkOneOf is used and not checkRadioButton.
constexpr int kBarStyleRadios[] = {kIdcBarSimple, kIdcBarStacked, kIdcBarPercent, kIdcBarFloating};
constexpr int kBarOrientationRadios[] = {kIdcBarVertical, kIdcBarHorizontal};
constexpr ControlDecl kBarControls[] = {
    {-1, ControlKind::GroupBox, "Style", 0, 0, 0, QRect(8, 8, 200, 126)},
    {kIdcBarSimple, ControlKind::RadioButton, "&Simple", kCtlGroupStart, 0, 0, QRect(20, 30, 180, 22)},
    {kIdcBarStacked, ControlKind::RadioButton, "S&tacked", 0, 0, 0, QRect(20, 54, 180, 22)},
    {kIdcBarPercent, ControlKind::RadioButton, "Stacked &Percentage", 0, 0, 0, QRect(20, 78, 180, 22)},
    {kIdcBarFloating, ControlKind::RadioButton, "Stacked &Floating", 0, 0, 0, QRect(20, 102, 180, 22)},
    {kIdcOrientation, ControlKind::GroupBox, "Orientation", 0, 0, 0, QRect(8, 144, 200, 78)},
    {kIdcBarVertical, ControlKind::RadioButton, "&Vertical", kCtlGroupStart, kIdcOrientation, 0,
     QRect(20, 166, 180, 22)},
    {kIdcBarHorizontal, ControlKind::RadioButton, "&Horizontal", 0, kIdcOrientation, 0, QRect(20, 190, 180, 22)},
    kChartPreviewControl,
};
const DialogTemplate kBarTemplate{"", 932, "Style", kBarControls, kChartPageSize};

// ---- Pie, 933 ----
enum : int { kIdcPieLabels = 1110, kIdcPieOff = 1108, kIdcPieLines = 1109, kIdcPieColoured = 1111, kIdcPiePercent = 1112 };
constexpr ControlDecl kPieControls[] = {
    {kIdcPieLabels, ControlKind::GroupBox, "Labels", 0, 0, 0, QRect(8, 8, 200, 126)},
    {kIdcPieOff, ControlKind::CheckBox, "Off", 0, kIdcPieLabels, 0, QRect(20, 30, 180, 22)},
    {kIdcPieLines, ControlKind::CheckBox, "Connecting Lines", 0, kIdcPieLabels, 0, QRect(20, 54, 180, 22)},
    {kIdcPieColoured, ControlKind::CheckBox, "Colored as Slices", 0, kIdcPieLabels, 0, QRect(20, 78, 180, 22)},
    {kIdcPiePercent, ControlKind::CheckBox, "% Data Values", 0, kIdcPieLabels, 0, QRect(20, 102, 180, 22)},
    kChartPreviewControl,
};
const DialogTemplate kPieTemplate{"", 933, "Style", kPieControls, kChartPageSize};

// ---- Area, 935 ----
enum : int { kIdcAreaAbsolute = 1060, kIdcAreaStacked = 1061, kIdcAreaPercent = 1062 };
// The order must match the codes in AreaStyleCode. These ids are consecutive, so checkRadioButton
// can be used on them.
constexpr int kAreaStyleRadios[] = {kIdcAreaAbsolute, kIdcAreaStacked, kIdcAreaPercent};
constexpr ControlDecl kAreaControls[] = {
    {-1, ControlKind::GroupBox, "Style", 0, 0, 0, QRect(8, 8, 200, 102)},
    {kIdcAreaAbsolute, ControlKind::RadioButton, "&Absolute", kCtlGroupStart, 0, 0, QRect(20, 30, 180, 22)},
    {kIdcAreaStacked, ControlKind::RadioButton, "S&tacked", 0, 0, 0, QRect(20, 54, 180, 22)},
    {kIdcAreaPercent, ControlKind::RadioButton, "Stacked &Percentage", 0, 0, 0, QRect(20, 78, 180, 22)},
    kChartPreviewControl,
};
const DialogTemplate kAreaTemplate{"", 935, "Style", kAreaControls, kChartPageSize};

// ---- the pages that keep nothing ----
constexpr ControlDecl kPreviewOnlyControls[] = {kChartPreviewControl};
const DialogTemplate kLineTemplate{"", 934, "Style", kPreviewOnlyControls, kChartPageSize};
const DialogTemplate kBubbleTemplate{"", 942, "Style", kPreviewOnlyControls, kChartPageSize};
constexpr ControlDecl kScatterControls[] = {
    {1010, ControlKind::CheckBox, "&Sticks", 0, 0, 0, QRect(20, 16, 200, 22)},
    {1011, ControlKind::CheckBox, "&Lines", 0, 0, 0, QRect(20, 42, 200, 22)},
    {1012, ControlKind::CheckBox, "&Fit Data To Curve", 0, 0, 0, QRect(20, 68, 200, 22)},
    kChartPreviewControl,
};
const DialogTemplate kScatterTemplate{"", 936, "Style", kScatterControls, kChartPageSize};
// Several ids repeat those of the Type page, which does no harm as each page looks up its own
// controls.
constexpr ControlDecl kOhlcControls[] = {
    {-1, ControlKind::GroupBox, "Type", 0, 0, 0, QRect(8, 8, 230, 126)},
    {1025, ControlKind::RadioButton, "High-Low-Close", kCtlGroupStart, 0, 0, QRect(20, 30, 210, 22)},
    {1032, ControlKind::RadioButton, "Open-High-Low-Close", 0, 0, 0, QRect(20, 54, 210, 22)},
    {1027, ControlKind::RadioButton, "OHLC with Candlestick", 0, 0, 0, QRect(20, 78, 210, 22)},
    {1028, ControlKind::RadioButton, "High-Low", 0, 0, 0, QRect(20, 102, 210, 22)},
    {-1, ControlKind::GroupBox, "Ticks", 0, 0, 0, QRect(8, 144, 230, 78)},
    {1030, ControlKind::CheckBox, "Open/Close", kCtlGroupStart, 0, 0, QRect(20, 166, 210, 22)},
    {1031, ControlKind::CheckBox, "High/Low", 0, 0, 0, QRect(20, 190, 210, 22)},
    kChartPreviewControl,
};
const DialogTemplate kOhlcTemplate{"", 941, "Style", kOhlcControls, kChartPageSize};

// Checks one radio of a run whose ids are not in order.
template <size_t N>
void checkOneOf(Dialog& d, const int (&ids)[N], int id) {
  // Every button of the run is written, so one left checked from before is cleared. An id that is
  // not in the run leaves none checked.
  for (int each : ids) d.checkButton(each, each == id ? 1 : 0);
}

// The position of the checked radio of a run, -1 when none is.
template <size_t N>
int checkedOf(const Dialog& d, const int (&ids)[N]) {
  for (size_t i = 0; i < N; ++i)
    if (d.isChecked(ids[i])) return int(i);
  // SetStyleIndex ignores a negative value, so a run with nothing checked keeps the last choice.
  return -1;
}

}  // namespace

// Codes 1 to 4 become choices 0 to 3. Any other code, such as one that belongs to another chart
// type, becomes choice 0, so the result can index kBarStyleRadios.
int BarStyleChoice(int styleCode) { return styleCode >= 1 && styleCode <= 4 ? styleCode - 1 : 0; }
// The way back: choice 2 gives code 3, which BarStyleChoice turns into 2 again.
int BarStyleCode(int choice) { return choice >= 0 && choice <= 3 ? choice + 1 : kStyleSimple; }
// Every code but the two stacked ones counts as absolute, so the result is always 0 to 2.
int AreaStyleChoice(int styleCode) { return styleCode == kStyleStacked ? 1 : styleCode == kStyleStackedPercent ? 2 : 0; }
// Unlike BarStyleCode, a choice outside the table keeps the current code and does not fall back to
// a default.
int AreaStyleCode(int choice, int current) {
  constexpr int codes[] = {kStyleAbsolute, kStyleStacked, kStyleStackedPercent};
  return choice >= 0 && choice <= 2 ? codes[choice] : current;
}

// The reverse of what readChart takes apart. The bit for lines is a negative one: lines on and all
// else off gives 0, and all four false gives kPieNoLines. The other bits are kept even when labels
// are off.
uint32_t PieLabelBits(bool off, bool connectingLines, bool colouredAsSlices, bool percentValues) {
  return (off ? uint32_t(kPieNoLabels) : 0u) | (connectingLines ? 0u : uint32_t(kPieNoLines)) |
         (colouredAsSlices ? uint32_t(kPieLabelsColoured) : 0u) | (percentValues ? uint32_t(kPiePercentages) : 0u);
}

// ---- Type -------------------------------------------------------------------

CChartType::CChartType(CChartData& model, CKesDoc& doc, ChartEntry& entry)
    : CChartPage(model, doc, entry, kTypeTemplate) {}

bool CChartType::onInitDialog(intptr_t param) {
  CChartData& m = model();
  const int index = ChartTypeIndexOf(m.m_chartType);
  // A type code without an index leaves m_typeIndex as it came; if that lies outside 0 to 6, no
  // radio is checked.
  if (index >= 0) m.m_typeIndex = index;
  if (m.m_typeIndex >= 0 && m.m_typeIndex <= kIdcTypeLast - kIdcTypeBar)
    checkRadioButton(kIdcTypeBar, kIdcTypeLast, kIdcTypeBar + m.m_typeIndex);
  checkButton(kIdc3D, m.m_threeD ? 1 : 0);
  checkButton(kIdcGridVertical, m.m_verticalGrid ? 1 : 0);
  checkButton(kIdcGridHorizontal, m.m_horizontalGrid ? 1 : 0);
  return CChartPage::onInitDialog(param);
}

// Sets the index and the flags but not the type code, which takes ApplyTypeIndex or the 3D branch
// of onCommand. With no radio checked the index stays.
void CChartType::storeControls() {
  CChartData& m = model();
  for (int id = kIdcTypeBar; id <= kIdcTypeLast; ++id)
    if (isChecked(id)) m.m_typeIndex = id - kIdcTypeBar;
  m.m_threeD = isChecked(kIdc3D) ? 1 : 0;
  m.m_verticalGrid = isChecked(kIdcGridVertical) ? 1 : 0;
  m.m_horizontalGrid = isChecked(kIdcGridHorizontal) ? 1 : 0;
}

bool CChartType::onSetActive() {
  UpdatePreview();
  return CChartPage::onSetActive();
}

bool CChartType::onKillActive() {
  storeControls();
  // The order matters: the rebuild needs the index just stored and may itself change the type and
  // style codes, so the preview is drawn after it. The base class comes last, as it keeps the
  // picture shown.
  RebuildPages();
  UpdatePreview();
  return CChartPage::onKillActive();
}

void CChartType::onDestroy() {
  CChartPage::onDestroy();
  setMetafile(kIdcChartPreview, nullptr);
}

void CChartType::EnableGridControls(bool on) {
  // The id -1 can be used here because the grid box is the only control of this template that has
  // it.
  enable(kIdcGridGroup, on);
  enable(kIdcGridVertical, on);
  enable(kIdcGridHorizontal, on);
}

void CChartType::onCommand(int id, Notify code) {
  if (code != Notify::Clicked) return CChartPage::onCommand(id, code);
  CChartData& m = model();
  if (id >= kIdcTypeBar && id <= kIdcTypeLast) {
    // A pie has no axes and so no grid lines to choose.
    EnableGridControls(id != kIdcTypePie);
    m.m_typeIndex = id - kIdcTypeBar;
    // Needs the index set just above and resets the style to the type's default. Area with 3D on
    // gives type 14 and style 5, so a style code left by the former type does not linger.
    ApplyTypeIndex();
    storeControls();
    MarkModified();
    UpdatePreview();
    return;
  }
  if (id == kIdc3D || id == kIdcGridVertical || id == kIdcGridHorizontal) {
    MarkModified();
    storeControls();
    // Only the four types a user can choose have a 3D variant; the
    // style stays.
    if (m.m_typeIndex >= 0 && m.m_typeIndex <= 3) {
      const ChartTypeChoice& c = kChartTypeChoices[size_t(m.m_typeIndex)];
      // With Line, 3D on gives 13 and off gives 6. A click on a grid box also comes through here
      // and sets the same code again.
      m.m_chartType = m.m_threeD ? c.type3D : c.type;
    }
    UpdatePreview();
    return;
  }
  CChartPage::onCommand(id, code);
}

// May run while another page is shown, because onOkPressed calls Type's onKillActive directly.
// Pages are removed from the end down to index 0, so Type, whose code is running, is never taken
// out.
void CChartType::RebuildPages() {
  auto* chartSheet = dynamic_cast<CChartSheet*>(sheet());
  if (!chartSheet) return;
  // A page taken out while it is the current one stores itself first.
  if (chartSheet->activeIndex() > 0) chartSheet->setActivePage(0);
  while (chartSheet->pageCount() > 1) chartSheet->removePage(chartSheet->pageCount() - 1);
  // While the flag is 0 the codes come from the table, even if the user left Type without clicking
  // a radio. A chart read from the report has the flag at 1 from the start and keeps its own
  // codes.
  if (!model().m_dataSelectionsValid) ApplyTypeIndex();
  chartSheet->AddPagesFor(model().m_typeIndex, model().m_typeIndex);
}

// ---- Bar ----------------------------------------------------------------------

CBarStyle::CBarStyle(CChartData& model, CKesDoc& doc, ChartEntry& entry)
    : CChartPage(model, doc, entry, kBarTemplate) {}

bool CBarStyle::onSetActive() {
  // Read at each showing, so a choice the sheet set before this page had a window takes effect.
  // The range test protects the array index below.
  const int choice = StyleIndex() >= 0 && StyleIndex() <= 3 ? StyleIndex() : 0;
  checkOneOf(*this, kBarStyleRadios, kBarStyleRadios[choice]);
  checkOneOf(*this, kBarOrientationRadios, model().m_barOrientation > 0 ? kIdcBarHorizontal : kIdcBarVertical);
  UpdatePreview();
  return CChartPage::onSetActive();
}

void CBarStyle::storeControls() {
  SetStyleIndex(checkedOf(*this, kBarStyleRadios));
  // Goes through StyleIndex and not the raw position, so the code stays valid when no radio is
  // checked.
  model().m_chartStyle = BarStyleCode(StyleIndex());
  model().m_barOrientation = isChecked(kIdcBarHorizontal) ? 1 : 0;
}

bool CBarStyle::onKillActive() {
  storeControls();
  return CChartPage::onKillActive();
}

void CBarStyle::onCommand(int id, Notify code) {
  const bool ours = id == kIdcBarSimple || id == kIdcBarStacked || id == kIdcBarPercent || id == kIdcBarFloating ||
                    id == kIdcBarVertical || id == kIdcBarHorizontal;
  if (code != Notify::Clicked || !ours) return CChartPage::onCommand(id, code);
  MarkModified();
  storeControls();
  UpdatePreview();
}

// ---- Pie ----------------------------------------------------------------------

CPieStyle::CPieStyle(CChartData& model, CKesDoc& doc, ChartEntry& entry)
    : CChartPage(model, doc, entry, kPieTemplate) {}

bool CPieStyle::onInitDialog(intptr_t param) {
  const CChartData& m = model();
  checkButton(kIdcPieOff, m.m_pieLabelsOff ? 1 : 0);
  checkButton(kIdcPieLines, m.m_connectingLines ? 1 : 0);
  checkButton(kIdcPieColoured, m.m_colouredAsSlices ? 1 : 0);
  checkButton(kIdcPiePercent, m.m_percentValues ? 1 : 0);
  // Writes the same flags back, but also works out m_pieLabels from them and disables the label
  // kinds if labels are off.
  storeControls();
  return CChartPage::onInitDialog(param);
}

void CPieStyle::storeControls() {
  CChartData& m = model();
  m.m_pieLabelsOff = isChecked(kIdcPieOff) ? 1 : 0;
  m.m_connectingLines = isChecked(kIdcPieLines) ? 1 : 0;
  m.m_colouredAsSlices = isChecked(kIdcPieColoured) ? 1 : 0;
  m.m_percentValues = isChecked(kIdcPiePercent) ? 1 : 0;
  // Built from nothing each time, so m_pieLabels ends up with no bits but those of the four boxes.
  // Disabled boxes keep their check marks and are still stored, so the earlier choice returns when
  // Off is cleared.
  m.m_pieLabels = PieLabelBits(m.m_pieLabelsOff, m.m_connectingLines, m.m_colouredAsSlices, m.m_percentValues);
  // The label kinds mean nothing while labels are off.
  for (int id : {kIdcPieLines, kIdcPieColoured, kIdcPiePercent}) enable(id, !m.m_pieLabelsOff);
}

bool CPieStyle::onSetActive() {
  UpdatePreview();
  return CChartPage::onSetActive();
}

bool CPieStyle::onKillActive() {
  storeControls();
  return CChartPage::onKillActive();
}

void CPieStyle::onCommand(int id, Notify code) {
  if (code != Notify::Clicked ||
      !(id == kIdcPieOff || id == kIdcPieLines || id == kIdcPieColoured || id == kIdcPiePercent))
    return CChartPage::onCommand(id, code);
  MarkModified();
  storeControls();
  UpdatePreview();
}

// ---- Area ---------------------------------------------------------------------

CAreaStyle::CAreaStyle(CChartData& model, CKesDoc& doc, ChartEntry& entry)
    : CChartPage(model, doc, entry, kAreaTemplate) {}

bool CAreaStyle::onInitDialog(intptr_t param) {
  const bool focus = CChartPage::onInitDialog(param);
  // Taken from the model again and not from what the sheet passed at construction, because a click
  // on the Type page can have changed the style code since.
  SetStyleIndex(AreaStyleChoice(model().m_chartStyle));
  checkRadioButton(kIdcAreaAbsolute, kIdcAreaPercent, kAreaStyleRadios[StyleIndex()]);
  UpdatePreview();
  return focus;
}

void CAreaStyle::storeControls() {
  SetStyleIndex(checkedOf(*this, kAreaStyleRadios));
  // The current code is handed in as the fallback for a position outside the table.
  model().m_chartStyle = AreaStyleCode(StyleIndex(), model().m_chartStyle);
}

bool CAreaStyle::onSetActive() {
  UpdatePreview();
  return CChartPage::onSetActive();
}

bool CAreaStyle::onKillActive() {
  storeControls();
  return CChartPage::onKillActive();
}

void CAreaStyle::onCommand(int id, Notify code) {
  if (code != Notify::Clicked || !(id == kIdcAreaAbsolute || id == kIdcAreaStacked || id == kIdcAreaPercent))
    return CChartPage::onCommand(id, code);
  MarkModified();
  // Stored before drawing, since the preview is drawn from the model and not from the radios.
  storeControls();
  UpdatePreview();
}

// ---- the pages that keep nothing ----------------------------------------------

CPlainStylePage::CPlainStylePage(CChartData& model, CKesDoc& doc, ChartEntry& entry, const DialogTemplate& t,
                                 bool preview)
    : CChartPage(model, doc, entry, t), m_preview(preview) {}

bool CPlainStylePage::onSetActive() {
  // Of the four pages built on this class only COHLCStyle passes false, so showing that page does
  // not redraw the preview.
  if (m_preview) UpdatePreview();
  return CChartPage::onSetActive();
}

CLineStyle::CLineStyle(CChartData& model, CKesDoc& doc, ChartEntry& entry)
    : CPlainStylePage(model, doc, entry, kLineTemplate, true) {}
CScatterStyle::CScatterStyle(CChartData& model, CKesDoc& doc, ChartEntry& entry)
    : CPlainStylePage(model, doc, entry, kScatterTemplate, true) {}
COHLCStyle::COHLCStyle(CChartData& model, CKesDoc& doc, ChartEntry& entry)
    : CPlainStylePage(model, doc, entry, kOhlcTemplate, false) {}
CBubbleStyle::CBubbleStyle(CChartData& model, CKesDoc& doc, ChartEntry& entry)
    : CPlainStylePage(model, doc, entry, kBubbleTemplate, true) {}

}  // namespace kes
