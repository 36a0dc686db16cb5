/*
** CDataPage "Data": what a Bar, Pie, Line or Area chart shows. Selected
** Fields (1051) lists the series' numeric fields as "ALIAS->NAME" with the
** field position as item data, in series order; the hidden Fields list
** (1052) is their source. The Label and Sort Field combos, the
** sub-category's Value, Label and Sort combos and the four check boxes
** complete the choice. The first field added also becomes the label and
** sort field; a label chosen first is followed by the sort field until
** the sort field has been set once, and likewise the sub-category's sort
** follows its label. Nothing is checked here: OK validates the chart.
**
** The page's window is destroyed whenever the Type page is left; it
** restores itself from the model once the model's selections are valid
** (set by the page's first leave, or for a chart read from the report).
*/
#pragma once

#include <memory>

#include "dialogs/charts/chart_page.h"
#include "dialogs/charts/dd_list_box.h"

namespace kes {

struct FieldRecord;

class CDataPage : public CChartPage, public DDListOwner {
 public:
  enum : int {
    kIdcSelected = 1051, kIdcFields = 1052, kIdcAdd = 1079, kIdcRemove = 1080, kIdcMoveUp = 1066,
    kIdcMoveDown = 1081, kIdcLabel = 1065, kIdcSort = 1069, kIdcAscending = 1071, kIdcCombine = 1085,
    kIdcSubValue = 1073, kIdcSubLabel = 1075, kIdcSubSort = 1077, kIdcSubAscending = 1078,
    kIdcSubCombine = 1084, kIdcClear = 1088, kIdcLabelPick = 1137, kIdcSortPick = 1134,
    kIdcSubValuePick = 1130, kIdcSubLabelPick = 1131, kIdcSubSortPick = 1132,
  };

  CDataPage(CChartData& model, CKesDoc& doc, ChartEntry& entry);
  ~CDataPage() override;

  bool onInitDialog(intptr_t param) override;
  bool onSetActive() override;
  bool onKillActive() override;
  void onCommand(int id, Notify code) override;
  void onDestroy() override;

  // The drag of a field from Fields onto Selected Fields.
  void OnBeginDragDrop(int listId) override;
  int OnQueryDrop(int key) override;
  void OnDoDrop(int key) override;

  // Appends a Fields-list line to Selected Fields unless its field is
  // there already; enables the sheet's OK.
  void AddSeriesField(int line, bool updateCount);
  // Takes the selected Selected Fields line out; the last one leaves no
  // label or sort field and disables the sheet's OK.
  void RemoveSeriesField();
  // Selects the combo line of a Fields-list line's field.
  void SyncComboToField(int line, int combo);
  void UpdateMoveButtons();
  void EnableSubCategoryControls(bool on);
  // Adds the Fields list's current line as a series (a double-click in
  // Fields, the end of "&Add", a drop).
  void AddFromFieldsList();

 private:
  using FieldFilter = bool (*)(const FieldRecord&);
  void enableSheetOk(bool on);
  void moveSelected(int step);
  void pickInto(int combo, FieldFilter filter);
  void comboChanged(int combo, bool doubleClick);
  // The selection-change answer of a combo: 1 when no field line is
  // current (a heading is left unselected), else 0.
  int headingResult(int combo);
  void storeSeries();

  int m_selectedCount = 0;
  int m_labelUnset = 1;
  int m_sortUnset = 1;
  int m_sortFollowsLabel = 1;
  int m_subSortUnset = 1;
  std::unique_ptr<CDDListBox> m_selectedList, m_fieldsList;
  int m_dropKey = 0;
  int m_dragData = -1, m_dragLine = -1;
};

}  // namespace kes
