/*
** The report's fields in a dialog's list view: columns Name, Table,
** Type and Class (or the first three). The candidates are the fields a
** filter accepts, table by table, sorted by name when [Preferences]
** SortFieldNames is on; a click on a column heading sorts by that column
** (" ^" behind its heading), a second click reverses the order (" v").
** The shown rows are the candidates whose name begins with the filter
** text (case-blind). Each row's data is the field's position; the control
** keeps the current field, -1 with no rows.
**
** A click or key that selects a row posts message 1061 (the list's id)
** to the dialog, which takes the current field then.
*/
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dialogs/fields/select_field.h"
#include "platform/ui/dialog.h"

namespace kes {

class Dialog;

// Posted to the dialog after the user selected a row; param: the list's id.
inline constexpr int kMsgFieldListSelect = 1061;

// The width a list view's columns share: the list's inside, beside a
// vertical scroll bar, so that they fit without a horizontal one.
int ListColumnsWidth(const Dialog& dlg, int id);

// The "Go To Field:" box of the dialogs that host a field list.
inline constexpr int kIdGoToFieldBox = 1268;

class FieldListCtrl {
 public:
  FieldListCtrl() = default;
  FieldListCtrl(const FieldListCtrl&) = delete;
  FieldListCtrl& operator=(const FieldListCtrl&) = delete;
  ~FieldListCtrl();
  // Fills the list view id of dlg: the candidates of the filter (none:
  // every field), current the given position or the first shown field.
  void Init(Dialog& dlg, int id, CKesDoc& doc, SelectFieldFilter filter, int current, int columns);
  // Collects the candidates again; the current field stays when listed.
  void Refill(SelectFieldFilter filter);
  // Shows only the candidates whose name begins with text; false with
  // nothing changed when none does (an empty text shows them all).
  bool SetFilterText(std::string_view text);
  // Go To: the text of edit id loses its last characters until a name
  // begins with it (or it is empty); the list shows those fields and the
  // edit the accepted text, the caret at its end. The edit's change
  // notification that writing back causes does nothing.
  void TakeGoToText(int editId);
  // Takes a field into the candidates (at its place by the sort column,
  // else last) and makes it current; false when it is listed already or
  // no field.
  bool AddField(int position);
  // Takes a field out of the candidates; the first candidate becomes
  // current (the first row when that one is not shown). False when it
  // was not listed.
  bool RemoveField(int position);
  // The right button opens the current field in the data dictionary's
  // viewer (OpenFieldInViewer); the selection stays.
  void OnRButtonDown();
  // A click on column's heading: ascending by that column, descending
  // when it sorted ascending already.
  void OnColumnClickNotify(int column);
  // A click (or a key) that made row the list's current row: its field
  // becomes current and the dialog hears of it (1061). A row below 0 (a
  // click on empty space) selects the current row again.
  void OnClickNotify(int row);
  // The sort: -1 none, else SortFieldIndexes' key (0-7).
  int sortKey() const { return m_sortKey; }
  // The field at position becomes current when shown; a field the typed
  // beginning hides brings every candidate back first. False when the
  // filter does not list it.
  bool SelectField(int position);
  // The notified row's field becomes current: false for no row.
  bool SelectItemFromNotify(int row);
  int currentField() const { return m_current; }
  const std::vector<int>& shownFields() const { return m_shown; }
  const std::string& filterText() const { return m_filterText; }
  // The texts of a row: "* " for a field on the layout (else two
  // blanks) and the name; the table's alias; the type; the class.
  static std::string TypeName(const FieldRecord& field);
  static std::string ClassName(const FieldRecord& field);

 private:
  void Collect();
  void Snapshot();
  void FilterShown();
  void SortCandidates();
  void Show();
  void SelectCurrent();
  static bool OnListInput(Dialog& dlg, int id, const DialogControl::ListInput& in);
  Dialog* m_dlg = nullptr;
  CKesDoc* m_doc = nullptr;
  int m_id = 0;
  int m_columns = 4;
  SelectFieldFilter m_filter;
  std::vector<const FieldRecord*> m_fields;  // by position, as collected
  std::vector<int> m_candidates, m_shown;
  std::string m_filterText;
  int m_current = -1;
  int m_sortKey = -1;
  bool m_writingBack = false;
};

}  // namespace kes
