/*
** The lists of a report's computed items: "Calculated Fields" (10091),
** "Total Fields" (10092) and "User Functions" (10093), each with a Go to
** box and an Expression pane, and buttons that create, edit, copy,
** delete and comment the items. Editing is done by the expression editor
** (calculations, user functions) and the total field sheet (totals); the
** lists hand their subject over in the document's slots (m_pEditField,
** m_pCopyFromField, m_pEditUserFunction).
**
** Deleting a calculation or a total takes what depends on it along, after
** the dependents dialog; a field the record selection uses is deleted
** only after the user says Yes.
*/
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "dialogs/fields/field_list_ctrl.h"
#include "platform/char_case.h"
#include "platform/ui/dialog.h"

class QWidget;

namespace kes {

class CKesDoc;
struct FieldRecord;
struct UserFunctionRecord;

// The list kinds.
enum CalcListKind : int { kCalcListTotals = 0, kCalcListCalculations = 1, kCalcListUserFunctions = 8 };

// Opens the list of a kind modally: 0 once closed, -1 for an unknown kind.
int RunCalculationList(CKesDoc& doc, int kind, QWidget* owner = nullptr);
// The kind of the list opened last (1 before any).
int LastCalculationListKind();

// What the lists show: no duplicate, no doubtful relation, no parameter
// or table-calculation bit, and a calculation (kind 1) or a total (0).
bool calcListFilter(const FieldRecord& field, int kind);
// The totals the multi-edit of totals offers.
bool totalListFilter(const FieldRecord& field);
// What the Calculated Expression picker offers: calculations (no
// duplicate, no doubtful relation) and totals that have a condition.
bool calcPickerFilter(const FieldRecord& field);

// The pane texts: an expression with a blank after every comma that lacks
// one; a total's description with its condition; a user function's
// declaration and expression ("%s = %s").
std::string SpacedExpressionText(std::string_view text);
std::string FieldExpressionText(const CKesDoc& doc, const FieldRecord& field);
std::string UserFunctionText(const UserFunctionRecord* function);
// The Total Fields pane's colour (a Windows colour value) for a total by
// its reset level and processing.
uint32_t TotalPaneColour(const FieldRecord& total);

// Go to of the user-function lists and the pickers: when nothing begins
// with the edit's text, its last character goes, with a beep; the caret
// ends at the text's end.
void GoToWithBeep(Dialog& dlg, int editId, const std::function<bool(std::string_view)>& setFilter);
// The pickers' place: the lower right corner of the main window's screen,
// 4 pixels from its right and bottom edges, the left edge moved down to a
// multiple of 8.
void PlaceAtLowerRight(Dialog& dlg, QWidget* mainWindow);

// Deletes a calculation (listKind 1) or a total (0) with its dependants:
// 1 when deleted, 0 when refused or cancelled (nothing changed then).
int DeleteCalculation(CKesDoc& doc, QWidget* owner, FieldRecord* field, int listKind);
// Deletes the document's m_pEditUserFunction with the fields that use it
// (the user library open for writing): 1 when deleted, else 0.
int DeleteUserFunction(CKesDoc& doc, QWidget* owner);

// The index of the first entry of an array ended by an entry with a null
// name whose name begins with text (letter case ignored); -1 for an empty
// text or no match.
template <class Entry>
int findEntryByPrefix(const Entry* entries, std::string_view text) {
  if (!entries || text.empty()) return -1;
  for (int i = 0; entries[i].name; ++i) {
    const std::string_view name(entries[i].name);
    if (name.size() >= text.size() && equalNoCase1252(name.substr(0, text.size()), text)) return i;
  }
  return -1;
}

// Calculated Fields (10091) and Total Fields (10092).
class CalculationListDialog : public Dialog {
 public:
  CalculationListDialog(CKesDoc& doc, int kind);

  bool onInitDialog(intptr_t param) override;
  void onCommand(int id, Notify code) override;
  intptr_t onNotify(int id, const NotifyInfo& info) override;
  bool onHelpInfo(int focusId) override;
  void onCancel() override;
  // A row dropped on the layout (1053): the current field is placed at
  // the drop point.
  intptr_t onUserMessage(int message, intptr_t param) override;

  int kind() const { return m_kind; }
  // The current field's position, -1 for none.
  int currentField() const { return m_current; }
  const FieldListCtrl& list() const { return m_list; }

 private:
  void OnSelect();
  void ShowExpression();
  void UpdateButtons();
  void GoTo();
  void RunFieldEditor(int button);
  void OnDelete();
  void OnComment();
  void Refill(bool clearFilter);
  FieldRecord* current() const;

  CKesDoc& m_doc;
  int m_kind;
  FieldListCtrl m_list;
  int m_current = -1;
  bool m_writingBack = false;
};

// The User Functions list (10093).
intptr_t userFunctionListProc(Dialog& dlg, const DialogMessage& msg);

}  // namespace kes
