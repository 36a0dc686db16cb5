/*
 * Runs the chart page where the user picks the fields to plot, the label and sort fields, and a
 * sub-category. A hidden fields list, in which table headings carry -1 as item data, is the source
 * that adding and dropping read from; the selected list holds the series in order, with field
 * numbers as item data. onInitDialog fills the controls and then restores the model's choices,
 * onKillActive writes them back, and onCommand routes clicks and list events in between. The
 * "unset" flags use 1 for a combo without a chosen field, and let one choice fill in another combo
 * that is still empty.
 */
#include "dialogs/charts/chart_data_page.h"

#include <string>

#include "charts/chart_data.h"
#include "dialogs/charts/chart_entries.h"
#include "dialogs/charts/chart_sheet.h"
#include "dialogs/fields/select_field.h"
#include "document/kes_doc.h"
#include "platform/edition.h"
#include "platform/ui/event_types.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr uint32_t kStrSelectFieldName = 2676;
using D = CDataPage;

// Rectangles are in page coordinates even for controls that name a group box (1086 or 1070): the
// sort combo at 16, 200 lies inside its group, which starts at 8, 182. Moving a group therefore
// means moving its controls too.
constexpr ControlDecl kDataControls[] = {
    {1068, ControlKind::Static, "Selected Fields", 0, 0, 0, QRect(8, 6, 180, 16)},
    {D::kIdcSelected, ControlKind::ListBox, "", 0, 0, 0, QRect(8, 22, 180, 94)},
    {D::kIdcAdd, ControlKind::PushButton, "&Add", 0, 0, 0, QRect(196, 22, 92, 22)},
    {D::kIdcRemove, ControlKind::PushButton, "&Remove", 0, 0, 0, QRect(196, 46, 92, 22)},
    {D::kIdcMoveUp, ControlKind::PushButton, "Move Up", 0, 0, 0, QRect(196, 70, 92, 22)},
    {D::kIdcMoveDown, ControlKind::PushButton, "Move Down", 0, 0, 0, QRect(196, 94, 92, 22)},
    {1054, ControlKind::Static, "Fields", kCtlHidden, 0, 0, QRect(300, 186, 180, 16)},
    {1067, ControlKind::Static, "Field", kCtlHidden, 0, 0, QRect(300, 186, 180, 16)},
    {D::kIdcFields, ControlKind::ListBox, "", kCtlHidden, 0, 0, QRect(300, 202, 180, 28)},
    {1053, ControlKind::Static, "Label Field", 0, 0, 0, QRect(8, 122, 150, 16)},
    {D::kIdcLabel, ControlKind::ComboDropList, "", 0, 0, 0, QRect(8, 140, 150, 24)},
    {D::kIdcLabelPick, ControlKind::PushButton, "...", 0, 0, 0, QRect(162, 140, 26, 24)},
    {1086, ControlKind::GroupBox, "Sort Field", 0, 0, 0, QRect(8, 182, 472, 50)},
    {D::kIdcSort, ControlKind::ComboDropList, "", 0, 1086, 0, QRect(16, 200, 142, 24)},
    {D::kIdcSortPick, ControlKind::PushButton, "...", 0, 1086, 0, QRect(162, 200, 26, 24)},
    {D::kIdcAscending, ControlKind::CheckBox, "A&scending", 0, 1086, 0, QRect(208, 202, 120, 20)},
    {D::kIdcCombine, ControlKind::CheckBox, "C&ombine Dups", 0, 1086, 0, QRect(336, 202, 136, 20)},
    {1070, ControlKind::GroupBox, "Sub-category", 0, 0, 0, QRect(8, 238, 472, 100)},
    {1072, ControlKind::Static, "Value", 0, 1070, 0, QRect(16, 254, 120, 16)},
    {D::kIdcSubValue, ControlKind::ComboDropList, "", 0, 1070, 0, QRect(16, 272, 112, 24)},
    {D::kIdcSubValuePick, ControlKind::PushButton, "...", 0, 1070, 0, QRect(130, 272, 26, 24)},
    {1074, ControlKind::Static, "Label", 0, 1070, 0, QRect(162, 254, 120, 16)},
    {D::kIdcSubLabel, ControlKind::ComboDropList, "", 0, 1070, 0, QRect(162, 272, 112, 24)},
    {D::kIdcSubLabelPick, ControlKind::PushButton, "...", 0, 1070, 0, QRect(276, 272, 26, 24)},
    {1076, ControlKind::Static, "Sort", 0, 1070, 0, QRect(308, 254, 120, 16)},
    {D::kIdcSubSort, ControlKind::ComboDropList, "", 0, 1070, 0, QRect(308, 272, 112, 24)},
    {D::kIdcSubSortPick, ControlKind::PushButton, "...", 0, 1070, 0, QRect(422, 272, 26, 24)},
    {D::kIdcSubAscending, ControlKind::CheckBox, "Asc&ending", 0, 1070, 0, QRect(16, 306, 120, 22)},
    {D::kIdcSubCombine, ControlKind::CheckBox, "Combine &Dups", 0, 1070, 0, QRect(140, 306, 130, 22)},
    {D::kIdcClear, ControlKind::PushButton, "&Clear", 0, 1070, 0, QRect(380, 304, 80, 24)},
    kChartPreviewControl,
};
const DialogTemplate kDataTemplate{"", 939, "Data", kDataControls, QSize(488, 344)};

// The field a combo's selected line stands for, -1 for none or a heading.
int selectedField(const Dialog& d, int combo) {
  const int line = d.curSel(combo);
  return line > 0 ? int(d.itemData(combo, line)) : -1;
}

}  // namespace

CDataPage::CDataPage(CChartData& model, CKesDoc& doc, ChartEntry& entry)
    : CChartPage(model, doc, entry, kDataTemplate) {}

CDataPage::~CDataPage() = default;

// The list wrappers were built on this dialog and its controls, so they go before the base class
// does its own teardown.
void CDataPage::onDestroy() {
  m_selectedList.reset();
  m_fieldsList.reset();
  CChartPage::onDestroy();
}

// Remembers the dragged line for OnDoDrop, which is told nothing about the source. With no line
// selected, or on a heading, the data is -1 and no drag starts.
void CDataPage::OnBeginDragDrop(int listId) {
  m_dragLine = curSel(kIdcFields);
  m_dragData = m_dragLine >= 0 ? int(itemData(kIdcFields, m_dragLine)) : -1;
  if (m_dragData == -1) return;
  CDDListBox* list = listId == kIdcSelected ? m_selectedList.get() : m_fieldsList.get();
  if (list) BeginFieldDrag(*list, m_dropKey);
}

// Accepts just the drag kind registered in onInitDialog, the same key that BeginFieldDrag is
// given.
int CDataPage::OnQueryDrop(int key) { return key == m_dropKey ? 1 : 0; }

void CDataPage::OnDoDrop(int) {
  AddSeriesField(m_dragLine, true);
  // AddSeriesField can turn the line down (a heading or a field already selected), so the list's
  // count decides whether Remove is enabled, not the drop itself.
  if (count(kIdcSelected) > 0) enable(kIdcRemove, true);
}

void CDataPage::enableSheetOk(bool on) {
  if (sheet()) sheet()->enableOk(on);
}

bool CDataPage::onInitDialog(intptr_t param) {
  CChartData& m = model();
  checkButton(kIdcAscending, m.m_ascending ? 1 : 0);
  checkButton(kIdcCombine, m.m_combineDuplicates ? 1 : 0);
  checkButton(kIdcSubAscending, m.m_subAscending ? 1 : 0);
  checkButton(kIdcSubCombine, m.m_combineSubDuplicates ? 1 : 0);
  FillFieldListBox(kIdcFields);
  FillFieldComboBox(kIdcLabel, false);
  FillFieldComboBox(kIdcSort, false);
  FillFieldComboBox(kIdcSubValue, true);
  FillFieldComboBox(kIdcSubLabel, false);
  FillFieldComboBox(kIdcSubSort, false);
  enable(kIdcMoveUp, false);
  enable(kIdcMoveDown, false);
  enable(kIdcRemove, false);
  m_selectedCount = 0;
  m_dropKey = registeredEventType(kFieldDragKeyName);
  m_selectedList = std::make_unique<CDDListBox>(*this, kIdcSelected, *this);
  m_fieldsList = std::make_unique<CDDListBox>(*this, kIdcFields, *this);
  // Set by onKillActive, so the stored choices are read once the page has been left at least once
  // or the model came with valid ones. The lists and combos must be filled before this point,
  // since fields are looked up in them.
  if (m.m_dataSelectionsValid) {
    // Both bounds are needed: adding and removing change m_seriesCount at once, while
    // m_seriesFields is resized only in storeSeries, so the count can be the larger of the two.
    for (int n = 0; n < m.m_seriesCount && n < int(m.m_seriesFields.size()); ++n) {
      const int line = FindListItem(kIdcFields, m.m_seriesFields[size_t(n)]);
      // Passes false so the model's count stays as it is. With three stored series, updating it
      // would set it to 1 after the first add and end this loop with two series lost.
      if (line > 0) AddSeriesField(line, false);
    }
    // A field the combo does not hold (a deleted one) leaves it unset.
    auto restore = [&](int combo, int field, bool markModified, int unset) {
      const int line = FindComboItem(combo, field);
      return line > 0 ? SelectFieldItem(combo, line, markModified) : unset;
    };
    m_labelUnset = restore(kIdcLabel, m.m_labelField, false, m_labelUnset);
    // One result sets both flags: a restored sort field is neither unset nor open to being
    // replaced by the next label choice.
    m_sortUnset = m_sortFollowsLabel = restore(kIdcSort, m.m_sortField, false, m_sortUnset);
    restore(kIdcSubValue, m.m_subValueField, true, 1);
    restore(kIdcSubLabel, m.m_subLabelField, true, 1);
    m_subSortUnset = restore(kIdcSubSort, m.m_subSortField, true, m_subSortUnset);
    enableSheetOk(true);
    enable(kIdcRemove, true);
  }
  return CChartPage::onInitDialog(param);
}

bool CDataPage::onSetActive() {
  UpdatePreview();
  EnableSubCategoryControls(true);
  return CChartPage::onSetActive();
}

// Takes count and fields from the list together, so that the two agree again after single adds,
// removals and moves.
void CDataPage::storeSeries() {
  CChartData& m = model();
  const int n = count(kIdcSelected);
  m.m_seriesCount = n;
  m.m_seriesFields.resize(size_t(n));
  for (int i = 0; i < n; ++i) m.m_seriesFields[size_t(i)] = int32_t(itemData(kIdcSelected, i));
}

bool CDataPage::onKillActive() {
  CChartData& m = model();
  storeSeries();
  // Label and sort keep the model's earlier field when nothing is chosen, whereas the sub-category
  // fields below are stored as -1, which is how an absent sub-category is recorded.
  if (const int label = selectedField(*this, kIdcLabel); label != -1) m.m_labelField = label;
  if (const int sort = selectedField(*this, kIdcSort); sort != -1) m.m_sortField = sort;
  m.m_subValueField = selectedField(*this, kIdcSubValue);
  m.m_subLabelField = selectedField(*this, kIdcSubLabel);
  m.m_subSortField = selectedField(*this, kIdcSubSort);
  m.m_ascending = isChecked(kIdcAscending) ? 1 : 0;
  m.m_combineDuplicates = isChecked(kIdcCombine) ? 1 : 0;
  m.m_subAscending = isChecked(kIdcSubAscending) ? 1 : 0;
  m.m_combineSubDuplicates = isChecked(kIdcSubCombine) ? 1 : 0;
  m.m_dataSelectionsValid = 1;
  return CChartPage::onKillActive();
}

// Appends the field on a line of the fields list to the series. Headings, lines out of range and
// fields already selected are ignored without a message, so a field appears once at most.
void CDataPage::AddSeriesField(int line, bool updateCount) {
  if (line < 0 || line >= count(kIdcFields)) return;
  const int field = int(itemData(kIdcFields, line));
  if (field == -1 || FindListItem(kIdcSelected, field) != -1) return;
  std::string name = itemText(kIdcFields, line);
  name.erase(0, name.find_first_not_of(' '));
  std::string shown = name;
  // Walks up to the nearest heading to find the field's table. A heading "ORDERS..." over an
  // indented "AMOUNT" gives "ORDERS->AMOUNT" in the Xbase edition and "ORDERS.AMOUNT" otherwise;
  // with no heading above, the bare name stays.
  for (int up = line - 1; up >= 0; --up)
    if (itemData(kIdcFields, up) == -1) {
      std::string alias = itemText(kIdcFields, up);
      if (const size_t dots = alias.find("..."); dots != std::string::npos) alias.resize(dots);
      // Named as the edition names a table's field elsewhere.
      shown = alias + (isXbase() ? "->" : ".") + name;
      break;
    }
  setItemData(kIdcSelected, addString(kIdcSelected, shown), field);
  m_selectedCount = count(kIdcSelected);
  if (updateCount) model().m_seriesCount = m_selectedCount;
  enableSheetOk(true);
  UpdatePreview();
}

void CDataPage::AddFromFieldsList() {
  const int line = curSel(kIdcFields);
  if (line < 0) {
    setCurSel(kIdcFields, -1);
    return;
  }
  if (itemData(kIdcFields, line) == -1) {
    doc().dialogs().DefaultBeep();
    return;
  }
  AddSeriesField(line, true);
  enable(kIdcRemove, true);
  // The first field added also becomes the label and sort field if those are still unset. Clearing
  // the flags keeps later additions from changing them.
  if (m_labelUnset) {
    SyncComboToField(line, kIdcLabel);
    m_labelUnset = 0;
  }
  if (m_sortUnset) {
    SyncComboToField(line, kIdcSort);
    m_sortUnset = 0;
  }
  MarkModified();
}

// Looks the field up by number, because the same field can sit on different lines in the list and
// the combo.
void CDataPage::SyncComboToField(int line, int combo) {
  if (line < 0 || line >= count(kIdcFields)) return;
  const intptr_t field = itemData(kIdcFields, line);
  if (field == -1) return;
  if (const int at = FindComboItem(combo, int(field)); at >= 0) setCurSel(combo, at);
}

void CDataPage::RemoveSeriesField() {
  const int line = curSel(kIdcSelected);
  if (line < 0) return;
  deleteString(kIdcSelected, line);
  m_selectedCount = count(kIdcSelected);
  model().m_seriesCount = m_selectedCount;
  // With no series left the page returns to its starting state: label and sort are cleared, the
  // flags let the next added field fill them again, and OK is disabled.
  if (m_selectedCount == 0) {
    setFocus(kIdcFields);
    setCurSel(kIdcLabel, -1);
    setCurSel(kIdcSort, -1);
    enable(kIdcRemove, false);
    m_labelUnset = m_sortUnset = m_sortFollowsLabel = m_subSortUnset = 1;
    enableSheetOk(false);
    UpdateMoveButtons();
  }
  UpdatePreview();
}

void CDataPage::UpdateMoveButtons() {
  const int s = curSel(kIdcSelected), n = count(kIdcSelected);
  if (n == 0 || s < 0) {
    enable(kIdcMoveUp, false);
    enable(kIdcMoveDown, false);
  } else if (n == 1 || s == 0) {
    enable(kIdcMoveUp, false);
    enable(kIdcMoveDown, n != 1);
  } else {
    enable(kIdcMoveUp, true);
    enable(kIdcMoveDown, s != n - 1);
  }
}

void CDataPage::EnableSubCategoryControls(bool on) {
  for (int id : {int(kIdcSubAscending), 1072, 1074, 1076, int(kIdcSubValue), int(kIdcSubLabel), int(kIdcSubSort)})
    enable(id, on);
}

void CDataPage::moveSelected(int step) {
  const int s = curSel(kIdcSelected), n = count(kIdcSelected);
  const int to = s + step;
  if (s < 0 || to < 0 || to >= n) return;
  const std::string text = itemText(kIdcSelected, s);
  const intptr_t data = itemData(kIdcSelected, s);
  deleteString(kIdcSelected, s);
  // The target index was worked out before the deletion but is still right after it: moving A down
  // in A B C deletes it, leaving B C, and inserting at 1 gives B A C.
  setItemData(kIdcSelected, insertString(kIdcSelected, to, text), data);
  setCurSel(kIdcSelected, to);
  UpdateMoveButtons();
  MarkModified();
}

// Returns 1 when the combo holds no field, after clearing a chosen heading, and 0 for a real
// field, so the result can be stored directly as an unset flag.
int CDataPage::headingResult(int combo) {
  const int line = curSel(combo);
  if (line >= 0 && itemData(combo, line) != -1) return 0;
  setCurSel(combo, -1);
  return 1;
}

void CDataPage::comboChanged(int combo, bool doubleClick) {
  auto result = [&] { return doubleClick ? SelectFieldItem(combo, -1, true) : headingResult(combo); };
  switch (combo) {
    case kIdcLabel:
      m_labelUnset = result();
      if (m_sortFollowsLabel && !m_labelUnset) {
        // Passes the label combo's line number to the sort combo, which works because both are
        // filled by the same FillFieldComboBox call and so have the same lines. A result of 0 ends
        // the following, so later label choices leave the sort alone.
        m_sortFollowsLabel = SelectFieldItem(kIdcSort, curSel(kIdcLabel), true);
        m_sortUnset = 0;
      }
      break;
    case kIdcSort: m_sortUnset = result(); break;
    case kIdcSubValue: result(); break;
    case kIdcSubLabel:
      // Fills the sub-sort from the sub-label only while it is unset; a sub-sort already chosen is
      // kept. These two combos must also have matching lines.
      if (!result() && m_subSortUnset) m_subSortUnset = SelectFieldItem(kIdcSubSort, curSel(kIdcSubLabel), true);
      break;
    case kIdcSubSort: m_subSortUnset = result(); break;
    default: break;
  }
}

void CDataPage::pickInto(int combo, FieldFilter filter) {
  SelectFieldRequest request;
  request.title = std::string(resourceString(kStrSelectFieldName));
  request.filter = filter;
  const int field = RunSelectFieldDialog(doc(), request, owner());
  if (field == -1) return;
  // The picker offers what the combo lists.
  const int line = FindComboItem(combo, field);
  if (line < 0) return;
  setCurSel(combo, line);
  // Runs the same handling as a choice made in the combo itself, so the flags and any dependent
  // combo are brought up to date.
  comboChanged(combo, false);
}

void CDataPage::onCommand(int id, Notify code) {
  switch (id) {
    case kIdcAdd:
      if (code == Notify::Clicked) {
        SelectFieldRequest request;
        request.title = std::string(resourceString(kStrSelectFieldName));
        request.filter = isChartValueField;
        const int field = RunSelectFieldDialog(doc(), request, owner());
        if (field == -1) return;
        // The picked field goes through the hidden list, since AddFromFieldsList works from that
        // list's current line.
        if (const int line = FindListItem(kIdcFields, field); line >= 0) {
          setCurSel(kIdcFields, line);
          AddFromFieldsList();
        }
      }
      return;
    case kIdcRemove:
      if (code == Notify::Clicked) {
        const int line = curSel(kIdcSelected);
        if (line < 0) return;
        RemoveSeriesField();
        MarkModified();
        if (count(kIdcSelected) > 0) {
          setCurSel(kIdcSelected, line > 0 ? line - 1 : 0);
          UpdateMoveButtons();
        }
      }
      return;
    case kIdcMoveUp:
    case kIdcMoveDown:
      if (code == Notify::Clicked) moveSelected(id == kIdcMoveUp ? -1 : 1);
      return;
    case kIdcSelected:
      if (code == Notify::SelChange) UpdateMoveButtons();
      if (code == Notify::DoubleClick) {
        RemoveSeriesField();
        MarkModified();
      }
      return;
    case kIdcFields:
      if (code == Notify::DoubleClick) AddFromFieldsList();
      return;
    case kIdcLabel:
    case kIdcSort:
    case kIdcSubValue:
    case kIdcSubLabel:
    case kIdcSubSort:
      if (code == Notify::SelChange || code == Notify::DoubleClick) comboChanged(id, code == Notify::DoubleClick);
      return;
    case kIdcLabelPick: if (code == Notify::Clicked) pickInto(kIdcLabel, isChartLabelField); return;
    case kIdcSortPick: if (code == Notify::Clicked) pickInto(kIdcSort, isChartLabelField); return;
    case kIdcSubValuePick: if (code == Notify::Clicked) pickInto(kIdcSubValue, isChartValueField); return;
    case kIdcSubLabelPick: if (code == Notify::Clicked) pickInto(kIdcSubLabel, isChartLabelField); return;
    case kIdcSubSortPick: if (code == Notify::Clicked) pickInto(kIdcSubSort, isChartLabelField); return;
    case kIdcAscending:
    case kIdcCombine:
    case kIdcSubAscending:
    case kIdcSubCombine:
      if (code == Notify::Clicked) MarkModified();
      return;
    case kIdcClear:
      if (code == Notify::Clicked) {
        checkButton(kIdcSubAscending, 1);
        checkButton(kIdcSubCombine, 1);
        for (int combo : {kIdcSubValue, kIdcSubLabel, kIdcSubSort}) setCurSel(combo, -1);
        // Resets the model's sub-category fields at once, without waiting for onKillActive; the
        // two check boxes reach the model only there.
        model().m_subValueField = model().m_subLabelField = model().m_subSortField = -1;
      }
      return;
    default: CChartPage::onCommand(id, code);
  }
}

}  // namespace kes
