/*
** The report's user functions in a dialog's list view: columns Name and
** Type ("? " before the name of a function not compiled). The candidates
** are every user function of the composite in their order until a click
** on a heading sorts by that column (" ^" behind it), a second click
** reverses the order (" v"); the shown rows are the
** candidates whose name begins with the filter text (case-blind). The
** control keeps the current user function, null with no rows.
*/
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kes {

class CKesDoc;
class Dialog;
struct UserFunctionRecord;

class FieldTypeListCtrl {
 public:
  // Fills the list view id of dlg; current the given function when it is
  // listed, else none.
  void Init(Dialog& dlg, int id, CKesDoc& doc, const UserFunctionRecord* current = nullptr);
  // Collects the functions again; the current one stays when listed.
  void Refill();
  // Shows only the functions whose name begins with text; false with
  // nothing changed when none does (an empty text shows them all). The
  // first shown function becomes current.
  bool SetFilterText(std::string_view text);
  // The function becomes current when it is shown (else none).
  void SetCurrent(const UserFunctionRecord* function);
  // The clicked row's function becomes current: false for no row.
  bool OnClickNotify(int row);
  // Sorts by the clicked column (0 Name, 1 Type).
  void OnColumnClickNotify(int column);
  UserFunctionRecord* currentFunction() const { return m_current; }
  const std::vector<UserFunctionRecord*>& shownFunctions() const { return m_shown; }
  // The Type column's text of a function's result kind, and its rank:
  // 0 character, 1 date, 2 date-time, 3 logical, 4 memo, 5 numeric, 6 time.
  static std::string TypeName(const UserFunctionRecord& function);
  static int TypeOrder(const UserFunctionRecord& function);

 private:
  void Collect();
  void FilterShown();
  void Show();
  Dialog* m_dlg = nullptr;
  CKesDoc* m_doc = nullptr;
  int m_id = 0;
  int m_sortKey = -1;  // -1 none, 0/1 name, 4/5 type
  std::vector<UserFunctionRecord*> m_candidates, m_shown;
  std::string m_filterText;
  UserFunctionRecord* m_current = nullptr;
};

}  // namespace kes
