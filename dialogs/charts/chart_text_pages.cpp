/*
 * Moves titles, legend, size, anchor and value range between the chart model and the controls of
 * the Text and Options pages. Text stores on each click and whenever an edit loses the focus, so
 * its preview follows the user; Options writes its size, anchor and range to the model only when
 * it is left. Options turns numbers into text and back with the document's decimal character, and
 * remembers the bounds as it showed them, so that untouched ones are not read back.
 */
#include "dialogs/charts/chart_text_pages.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "charts/chart_data.h"
#include "document/kes_doc.h"
#include "document/numeric_edit.h"

namespace kes {

namespace {

// ---- Text, 938 ----
enum : int {
  kIdcTitle = 1042, kIdcCategory = 1045, kIdcValue = 1046, kIdcLeftToRight = 1090, kIdcTopToBottom = 1091,
  kIdcBottomToTop = 1107, kIdcDepthLabel = 1048, kIdcDepth = 1049, kIdcLegend = 1087, kIdcLabelPoints = 1089,
};
// The limit of 50 on the axis title edits is the value of kAxisTitleLimit and has to change with
// it, since the page cuts its texts by that constant. The group start on the depth edit ends the
// run of direction radios.
constexpr ControlDecl kTextControls[] = {
    {1041, ControlKind::Static, "Chart Title:", 0, 0, 0, QRect(8, 8, 270, 16)},
    {kIdcTitle, ControlKind::Edit, "", 0, 0, int(kChartTitleLimit), QRect(8, 26, 282, 24)},
    {-1, ControlKind::GroupBox, "Axis Titles", 0, 0, 0, QRect(8, 58, 282, 148)},
    {1043, ControlKind::Static, "Category (&X):", 0, 0, 0, QRect(16, 78, 108, 16)},
    {kIdcCategory, ControlKind::Edit, "", 0, 0, 50, QRect(128, 74, 154, 24)},
    {1044, ControlKind::Static, "Value (&Y):", 0, 0, 0, QRect(16, 106, 108, 16)},
    {kIdcValue, ControlKind::Edit, "", 0, 0, 50, QRect(128, 102, 154, 24)},
    {kIdcLeftToRight, ControlKind::RadioButton, "Left to Right", kCtlGroupStart, 0, 0, QRect(28, 130, 250, 22)},
    {kIdcTopToBottom, ControlKind::RadioButton, "Top to Bottom", 0, 0, 0, QRect(28, 154, 250, 22)},
    {kIdcBottomToTop, ControlKind::RadioButton, "Bottom to Top", 0, 0, 0, QRect(28, 178, 250, 22)},
    {kIdcDepthLabel, ControlKind::Static, "Depth (&Z):", 0, 0, 0, QRect(16, 218, 108, 16)},
    {kIdcDepth, ControlKind::Edit, "", kCtlGroupStart, 0, 50, QRect(128, 214, 162, 24)},
    {kIdcLegend, ControlKind::CheckBox, "Legend", 0, 0, 0, QRect(16, 250, 120, 22)},
    {kIdcLabelPoints, ControlKind::CheckBox, "Label Points", 0, 0, 0, QRect(150, 250, 140, 22)},
    kChartPreviewControl,
};
const DialogTemplate kTextTemplate{"", 938, "Text", kTextControls, kChartPageSize};

// ---- Options, 940 ----
enum : int {
  // 1049 is the depth edit on the Text page and the Top radio here; an id has to be unique only
  // within its own template.
  kIdcWidth = 206, kIdcWidthSpin = 207, kIdcHeight = 208, kIdcHeightSpin = 209, kIdcTop = 1049, kIdcBottom = 1050,
  kIdcAutomatic = 1093, kIdcUserDefined = 1095, kIdcMinLabel = 1097, kIdcMin = 1096, kIdcMaxLabel = 1098,
  kIdcMax = 1099,
};
constexpr ControlDecl kOptionsControls[] = {
    {212, ControlKind::GroupBox, "Chart Size (Inches)", 0, 0, 0, QRect(8, 8, 282, 86)},
    {-1, ControlKind::Static, "&Width:", 0, 212, 0, QRect(20, 30, 100, 16)},
    {kIdcWidth, ControlKind::Edit, "", 0, 212, 6, QRect(20, 50, 90, 24)},
    {kIdcWidthSpin, ControlKind::UpDown, "", 0, 212, 0, QRect(110, 50, 18, 24)},
    {-1, ControlKind::Static, "H&eight:", 0, 212, 0, QRect(150, 30, 100, 16)},
    {kIdcHeight, ControlKind::Edit, "", 0, 212, 6, QRect(150, 50, 90, 24)},
    {kIdcHeightSpin, ControlKind::UpDown, "", 0, 212, 0, QRect(240, 50, 18, 24)},
    {1048, ControlKind::GroupBox, "Anchor", 0, 0, 0, QRect(8, 102, 136, 80)},
    {kIdcTop, ControlKind::RadioButton, "&Top", kCtlGroupStart, 1048, 0, QRect(20, 124, 116, 22)},
    {kIdcBottom, ControlKind::RadioButton, "&Bottom", 0, 1048, 0, QRect(20, 150, 116, 22)},
    {1092, ControlKind::GroupBox, "Value Range", 0, 0, 0, QRect(152, 102, 138, 80)},
    {kIdcAutomatic, ControlKind::RadioButton, "&Automatic", kCtlGroupStart, 1092, 0, QRect(164, 124, 120, 22)},
    {kIdcUserDefined, ControlKind::RadioButton, "&User Defined", 0, 1092, 0, QRect(164, 150, 120, 22)},
    {kIdcMinLabel, ControlKind::Static, "Min:", 0, 0, 0, QRect(8, 196, 40, 16)},
    {kIdcMin, ControlKind::Edit, "", kCtlGroupStart, 0, 16, QRect(48, 192, 100, 24)},
    {kIdcMaxLabel, ControlKind::Static, "Max:", 0, 0, 0, QRect(156, 196, 40, 16)},
    {kIdcMax, ControlKind::Edit, "", 0, 0, 16, QRect(192, 192, 98, 24)},
    kChartPreviewControl,
};
const DialogTemplate kOptionsTemplate{"", 940, "Options", kOptionsControls, kChartPageSize};

// The spin's bounds, hundredths of an inch.
constexpr int kSmallestSize = 10, kLargestSize = 2570;

// The range edits take what the size edits take and a minus sign.
bool signedDecimalEditProc(Dialog& dlg, int id, char32_t ch) {
  // Bounds may lie below zero, unlike sizes. Everything but the minus sign goes through the size
  // edits' filter, so a change there reaches the range edits too.
  return ch == '-' || numericEditProc(dlg, id, ch);
}

}  // namespace

int NormalChartTitleDirection(int direction) {
  switch (direction) {
    case 10: case 8: return 10;
    case 6: case 4: return 6;
    default: return 0;
  }
}

// Rounds to two places, then swaps the period: 2.6 with a comma gives "2,60". The buffer holds 63
// characters and snprintf cuts what is longer; the largest double would need over 300 digits, and
// the Options page passes 0 in its place.
std::string ChartDecimalText(double value, char decimalChar) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", value);
  std::string text = buf;
  for (char& ch : text)
    if (ch == '.') ch = decimalChar;
  return text;
}

// strtod gets a period for the decimal character. With a comma, "2,60" reads as 2.6, while "2.60"
// becomes "2 60" and reads as 2, because strtod stops at the blank. An empty text gives 0.
double ChartDecimalValue(const std::string& text, char decimalChar) {
  std::string plain = text;
  for (char& ch : plain)
    if (ch == decimalChar) ch = '.';
    else if (ch == '.' && decimalChar != '.') ch = ' ';  // a period is no decimal point here
  return std::strtod(plain.c_str(), nullptr);
}

// ---- Text ----------------------------------------------------------------------

CTextPage::CTextPage(CChartData& model, CKesDoc& doc, ChartEntry& entry)
    : CChartPage(model, doc, entry, kTextTemplate) {}

bool CTextPage::onInitDialog(intptr_t param) {
  CChartData& m = model();
  // Written back to the model as well, so a stored 8 becomes 10 as soon as the page starts, and
  // one of the three radios below fits whatever was stored.
  m.m_yTitleDirection = NormalChartTitleDirection(m.m_yTitleDirection);
  const int radio = m.m_yTitleDirection == 10 ? kIdcTopToBottom : m.m_yTitleDirection == 6 ? kIdcBottomToTop
                                                                                            : kIdcLeftToRight;
  // The ids 1090, 1091 and 1107 leave a gap. No other control of this page lies between them, and
  // a new one must not, or it would fall into the radio range.
  checkRadioButton(kIdcLeftToRight, kIdcBottomToTop, radio);
  setText(kIdcTitle, CutChartText(m.m_title, kChartTitleLimit));
  setText(kIdcCategory, CutChartText(m.m_categoryTitle, kAxisTitleLimit));
  setText(kIdcValue, CutChartText(m.m_valueTitle, kAxisTitleLimit));
  setText(kIdcDepth, CutChartText(m.m_depthTitle, kAxisTitleLimit));
  checkButton(kIdcLegend, m.m_legend ? 1 : 0);
  checkButton(kIdcLabelPoints, m.m_labelPoints ? 1 : 0);
  return CChartPage::onInitDialog(param);
}

// Called again and again from onCommand and onKillActive, so it only overwrites. The depth title
// is stored even while its edit is disabled, which keeps it when 3D is switched off and on again.
void CTextPage::storeControls() {
  CChartData& m = model();
  m.m_title = CutChartText(text(kIdcTitle), kChartTitleLimit);
  m.m_categoryTitle = CutChartText(text(kIdcCategory), kAxisTitleLimit);
  m.m_valueTitle = CutChartText(text(kIdcValue), kAxisTitleLimit);
  m.m_depthTitle = CutChartText(text(kIdcDepth), kAxisTitleLimit);
  m.m_yTitleDirection = isChecked(kIdcLeftToRight) ? 0 : isChecked(kIdcTopToBottom) ? 10
                        : isChecked(kIdcBottomToTop) ? 6 : m.m_yTitleDirection;
  m.m_legend = isChecked(kIdcLegend) ? 1 : 0;
  m.m_labelPoints = isChecked(kIdcLabelPoints) ? 1 : 0;
}

bool CTextPage::onSetActive() {
  UpdatePreview();
  // Decided at each showing and not in onInitDialog, because the 3D flag can change on the Type
  // page in between.
  enable(kIdcDepthLabel, model().m_threeD != 0);
  enable(kIdcDepth, model().m_threeD != 0);
  return CChartPage::onSetActive();
}

bool CTextPage::onKillActive() {
  // Catches text typed into an edit that has not yet lost the focus, which onCommand has not
  // stored.
  storeControls();
  return CChartPage::onKillActive();
}

void CTextPage::onCommand(int id, Notify code) {
  // Clicks take effect at once, but a title waits for the loss of focus, so the preview is not
  // redrawn at every keystroke.
  const bool clicked = code == Notify::Clicked && (id == kIdcLeftToRight || id == kIdcTopToBottom ||
                                                   id == kIdcBottomToTop || id == kIdcLegend || id == kIdcLabelPoints);
  const bool left = code == Notify::KillFocus && (id == kIdcTitle || id == kIdcCategory || id == kIdcValue ||
                                                  id == kIdcDepth);
  if (!clicked && !left) return CChartPage::onCommand(id, code);
  MarkModified();
  storeControls();
  UpdatePreview();
}

// ---- Options -------------------------------------------------------------------

COptionsPage::COptionsPage(CChartData& model, CKesDoc& doc, ChartEntry& entry)
    : CChartPage(model, doc, entry, kOptionsTemplate) {}

// An edit reports a change for text set by the program too. The guard lets onCommand tell that
// from typing, so merely filling the page does not mark the chart modified. It works as long as
// the notification arrives before setText returns.
void COptionsPage::setGuarded(int id, const std::string& text) {
  m_guard = 1;
  setText(id, text);
  m_guard = 0;
}

bool COptionsPage::onInitDialog(intptr_t param) {
  const CChartData& m = model();
  const char dp = doc().numericEdits().DecimalChar();
  checkRadioButton(kIdcTop, kIdcBottom, m.m_anchor ? kIdcBottom : kIdcTop);
  m_rangeChoice = m.m_userRange ? 1 : 0;
  checkRadioButton(kIdcAutomatic, kIdcUserDefined, m_rangeChoice ? kIdcUserDefined : kIdcAutomatic);
  // The model keeps sizes in hundredths of an inch: 325 is shown as 3.25.
  setGuarded(kIdcHeight, ChartDecimalText(m.m_height / 100.0, dp));
  setGuarded(kIdcWidth, ChartDecimalText(m.m_width / 100.0, dp));
  // A bound no user set (the largest double either way) shows as 0.00;
  // others are cut to hundredths.
  auto bound = [&](double v) {
    // Truncation goes toward zero: 12.349 shows as 12.34 and -0.129 as -0.12. The absolute value
    // catches an unset bound of either sign.
    return std::fabs(v) < DBL_MAX ? ChartDecimalText(std::trunc(v * 100.0) / 100.0, dp) : ChartDecimalText(0, dp);
  };
  // Kept exactly as put into the edits, for the comparison in onKillActive.
  m_shownMinimum = bound(m.m_valueMinimum);
  m_shownMaximum = bound(m.m_valueMaximum);
  setGuarded(kIdcMin, m_shownMinimum);
  setGuarded(kIdcMax, m_shownMaximum);
  doc().numericEdits().SubclassNumericEdit(*this, kIdcWidth);
  doc().numericEdits().SubclassNumericEdit(*this, kIdcHeight);
  setCharProc(kIdcMin, signedDecimalEditProc);
  setCharProc(kIdcMax, signedDecimalEditProc);
  // The arrows' reversed range: the up arrow reports a negative change.
  setRange(kIdcWidthSpin, 100, 0);
  setRange(kIdcHeightSpin, 100, 0);
  return CChartPage::onInitDialog(param);
}

void COptionsPage::EnableRangeControls(bool on) {
  for (int id : {kIdcMinLabel, kIdcMin, kIdcMaxLabel, kIdcMax}) enable(id, on);
}

bool COptionsPage::onSetActive() {
  if (!CChartPage::onSetActive()) return false;
  UpdatePreview();
  EnableRangeControls(m_rangeChoice == 1);
  return true;
}

bool COptionsPage::onKillActive() {
  // Nothing is stored when the base class refuses to leave the page.
  if (!CChartPage::onKillActive()) return false;
  CChartData& m = model();
  const char dp = doc().numericEdits().DecimalChar();
  m.m_anchor = isChecked(kIdcBottom) ? 1 : 0;
  m_rangeChoice = isChecked(kIdcUserDefined) ? 1 : 0;
  m.m_userRange = m_rangeChoice;
  // Whole hundredths, so that a size shown and read back unchanged is
  // the size it was.
  const double height = std::round(ChartDecimalValue(text(kIdcHeight), dp) * 100.0);
  const double width = std::round(ChartDecimalValue(text(kIdcWidth), dp) * 100.0);
  // Unrounded, 1.10 times 100 comes to 110.00000000000001 in doubles; it would differ from a start
  // size of 110 and flag a size nobody touched. When one dimension differs, both are stored.
  if (height != m.m_startHeight || width != m.m_startWidth) {
    m.m_height = height;
    m.m_width = width;
    m.m_sizeChanged = 1;
  }
  // A bound left as shown keeps its value (an unset one stays unset).
  if (text(kIdcMin) != m_shownMinimum) m.m_valueMinimum = ChartDecimalValue(text(kIdcMin), dp);
  // The test is on the text and not on the number: 12.349 shown as 12.34 keeps its third decimal
  // while the edit still reads 12.34.
  if (text(kIdcMax) != m_shownMaximum) m.m_valueMaximum = ChartDecimalValue(text(kIdcMax), dp);
  return true;
}

void COptionsPage::onCommand(int id, Notify code) {
  if (code == Notify::Clicked && (id == kIdcAutomatic || id == kIdcUserDefined)) {
    m_rangeChoice = isChecked(kIdcUserDefined) ? 1 : 0;
    EnableRangeControls(m_rangeChoice == 1);
    MarkModified();
    return;
  }
  if (code == Notify::Clicked && (id == kIdcTop || id == kIdcBottom)) return MarkModified();
  if (code == Notify::Change && (id == kIdcWidth || id == kIdcHeight)) {
    // Arrives with every keystroke; once the model is marked there is nothing more to do.
    if (!m_guard && !model().m_modified) MarkModified();
    return;
  }
  CChartPage::onCommand(id, code);
}

intptr_t COptionsPage::onNotify(int id, const NotifyInfo& info) {
  if (info.code == NotifyCode::DeltaPos && (id == kIdcWidthSpin || id == kIdcHeightSpin)) {
    const int edit = id == kIdcWidthSpin ? kIdcWidth : kIdcHeight;
    // The step works on the edit's text between 0.10 and 25.70 inches. m_guard is 0 here, so a
    // change of that text marks the chart just as typing does.
    doc().numericEdits().SpinEditByTen(*this, edit, kSmallestSize, kLargestSize, info.delta < 0 ? kSpinUp : kSpinDown);
    if (edit == kIdcWidth) setSel(edit, 0, -1);
    else setSel(edit, 0, 0);
  }
  return CChartPage::onNotify(id, info);
}

}  // namespace kes
