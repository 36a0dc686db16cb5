/*
 * Runs the data pages whose choices are a fixed set of combo boxes, driven by one small table per
 * page. Each table row ties a control id to a slot of the model's m_specialFields, and
 * CFieldComboDataPage does the work from those rows; the three derived pages supply just a dialog
 * template and a table. Lists are filled and earlier choices restored when the dialog starts, and
 * storeControls copies the selections back to the model when a page is entered and when it is
 * left. A selection change in between marks the model modified without storing the field.
 */
#include "dialogs/charts/chart_field_pages.h"

#include "charts/chart_data.h"

namespace kes {

namespace {

// The model's special fields: open, high, low, close, label; scatter X;
// a spare; bubble X, Y, diameter.
enum : int { kOpen = 0, kHigh, kLow, kClose, kHlcLabel, kScatterX, kSpare, kBubbleX, kBubbleY, kDiameter };

// The ids must match those in the page's control list, and the third value is the slot in
// m_specialFields.
constexpr ChartFieldCombo kOhlcCombos[] = {
    {1104, true, kOpen}, {1074, true, kHigh}, {1075, true, kLow}, {1076, true, kClose}, {1077, false, kHlcLabel}};
constexpr ControlDecl kOhlcControls[] = {
    {-1, ControlKind::Static, "Open", 0, 0, 0, QRect(8, 8, 136, 16)},
    {1104, ControlKind::ComboDropList, "", 0, 0, 0, QRect(8, 26, 136, 24)},
    {-1, ControlKind::Static, "High", 0, 0, 0, QRect(152, 8, 136, 16)},
    {1074, ControlKind::ComboDropList, "", 0, 0, 0, QRect(152, 26, 136, 24)},
    {-1, ControlKind::Static, "Low", 0, 0, 0, QRect(8, 60, 136, 16)},
    {1075, ControlKind::ComboDropList, "", 0, 0, 0, QRect(8, 78, 136, 24)},
    {-1, ControlKind::Static, "Close", 0, 0, 0, QRect(152, 60, 136, 16)},
    {1076, ControlKind::ComboDropList, "", 0, 0, 0, QRect(152, 78, 136, 24)},
    {-1, ControlKind::Static, "Label", 0, 0, 0, QRect(8, 112, 136, 16)},
    {1077, ControlKind::ComboDropList, "", 0, 0, 0, QRect(8, 130, 136, 24)},
    kChartPreviewControl,
};
const DialogTemplate kOhlcTemplate{"", 954, "Data", kOhlcControls, kChartPageSize};

constexpr ChartFieldCombo kScatterCombos[] = {{1105, true, kScatterX}};
// The lists and buttons of this page are bound to nothing.
constexpr ControlDecl kScatterControls[] = {
    {-1, ControlKind::Static, "X", 0, 0, 0, QRect(8, 8, 180, 16)},
    {1105, ControlKind::ComboDropList, "", 0, 0, 0, QRect(8, 26, 180, 24)},
    {-1, ControlKind::Static, "Fields", 0, 0, 0, QRect(8, 60, 120, 16)},
    {1052, ControlKind::ListBox, "", 0, 0, 0, QRect(8, 78, 120, 120)},
    {1079, ControlKind::PushButton, "&Add", 0, 0, 0, QRect(134, 90, 60, 22)},
    {1080, ControlKind::PushButton, "&Remove", 0, 0, 0, QRect(134, 118, 60, 22)},
    {1051, ControlKind::ListBox, "", 0, 0, 0, QRect(200, 78, 90, 120)},
    {1066, ControlKind::PushButton, "^", 0, 0, 0, QRect(200, 204, 42, 22)},
    {1081, ControlKind::PushButton, "v", 0, 0, 0, QRect(248, 204, 42, 22)},
    kChartPreviewControl,
};
const DialogTemplate kScatterTemplate{"", 955, "Data", kScatterControls, kChartPageSize};

// Ids 1104, 1074 and 1075 also serve the open, high and low combos, but the slots differ: 1075
// edits slot 2 there and slot 9 here, so the choices of one chart type do not overwrite those of
// another.
constexpr ChartFieldCombo kBubbleCombos[] = {{1104, true, kBubbleX}, {1074, true, kBubbleY}, {1075, true, kDiameter}};
constexpr ControlDecl kBubbleControls[] = {
    {-1, ControlKind::Static, "X", 0, 0, 0, QRect(8, 8, 180, 16)},
    {1104, ControlKind::ComboDropList, "", 0, 0, 0, QRect(8, 26, 180, 24)},
    {-1, ControlKind::Static, "Y", 0, 0, 0, QRect(8, 60, 180, 16)},
    {1074, ControlKind::ComboDropList, "", 0, 0, 0, QRect(8, 78, 180, 24)},
    {-1, ControlKind::Static, "Diameter", 0, 0, 0, QRect(8, 112, 180, 16)},
    {1075, ControlKind::ComboDropList, "", 0, 0, 0, QRect(8, 130, 180, 24)},
    kChartPreviewControl,
};
const DialogTemplate kBubbleTemplate{"", 956, "Data", kBubbleControls, kChartPageSize};

}  // namespace

// The span does not copy the rows, so the table passed in must outlive the page; the constexpr
// arrays above do.
CFieldComboDataPage::CFieldComboDataPage(CChartData& model, CKesDoc& doc, ChartEntry& entry, const DialogTemplate& t,
                                         std::span<const ChartFieldCombo> combos)
    : CChartPage(model, doc, entry, t), m_combos(combos) {}

bool CFieldComboDataPage::onInitDialog(intptr_t param) {
  CChartData& m = model();
  for (const ChartFieldCombo& c : m_combos) {
    FillFieldComboBox(c.id, c.numeric);
    // Until the model's selections are valid its slots are not read, and the combos are just
    // filled.
    if (!m.m_dataSelectionsValid) continue;
    const int line = FindComboItem(c.id, m.m_specialFields[size_t(c.special)]);
    if (line > 0) SelectFieldItem(c.id, line, true);
  }
  return CChartPage::onInitDialog(param);
}

void CFieldComboDataPage::storeControls() {
  for (const ChartFieldCombo& c : m_combos) {
    const int line = curSel(c.id);
    model().m_specialFields[size_t(c.special)] = line > 0 ? int32_t(itemData(c.id, line)) : -1;
  }
}

bool CFieldComboDataPage::onSetActive() {
  UpdatePreview();
  // Storing on entry brings the slots in line with the combos at once; a combo without a selection
  // sets its slot to -1.
  storeControls();
  return CChartPage::onSetActive();
}

bool CFieldComboDataPage::onKillActive() {
  storeControls();
  return CChartPage::onKillActive();
}

void CFieldComboDataPage::onCommand(int id, Notify code) {
  for (const ChartFieldCombo& c : m_combos) {
    if (c.id != id) continue;
    // A heading is no field: it leaves no selection (with a beep when
    // double-clicked).
    if (code == Notify::DoubleClick) SelectFieldItem(id, -1, true);
    else if (code == Notify::SelChange && (curSel(id) < 0 || itemData(id, curSel(id)) == -1)) setCurSel(id, -1);
    else if (code == Notify::SelChange) MarkModified();
    // Every notification from one of the page's own combos ends here, acted on or not; other ids
    // go to the base class.
    return;
  }
  CChartPage::onCommand(id, code);
}

COHLCDataPage::COHLCDataPage(CChartData& model, CKesDoc& doc, ChartEntry& entry)
    : CFieldComboDataPage(model, doc, entry, kOhlcTemplate, kOhlcCombos) {}
CScatterDataPage::CScatterDataPage(CChartData& model, CKesDoc& doc, ChartEntry& entry)
    : CFieldComboDataPage(model, doc, entry, kScatterTemplate, kScatterCombos) {}
CBubbleDataPage::CBubbleDataPage(CChartData& model, CKesDoc& doc, ChartEntry& entry)
    : CFieldComboDataPage(model, doc, entry, kBubbleTemplate, kBubbleCombos) {}

}  // namespace kes
