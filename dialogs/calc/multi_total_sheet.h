/*
** Editing several totals at once: the "Edit Multiple Totals" sheet picks
** the totals (Total Fields page) and, page by page, either "No Change" or
** a new type, target, reset, accumulation, processing or condition. Its
** OK shows the planned result of every picked total in "Selected Total
** Changes" with a check mark, a warning or a refusal per row; that
** dialog's OK stores every row that is not refused through CommitTotal,
** as the total field sheet would. Its Cancel goes back to the sheet with
** every choice kept.
*/
#pragma once

#include <string>
#include <vector>

#include "platform/ui/dialog.h"

namespace kes {

class CKesDoc;
struct FieldRecord;

// The choices shared by the sheet's pages: -1 (an empty condition) keeps
// each total's own setting. Codes as stored (see total_sheet.h).
struct MultiTotalChanges {
  std::vector<int> selected;  // the picked totals' positions, in list order
  int type = -1;
  int target = -1;
  std::string targetName;
  bool pickTarget = false;  // "Total Selected Field" chosen on the Target page
  int reset = -1;
  int accumulation = -1;
  int processing = -1;
  std::string condition;
};

// One picked total's settings once the changes apply.
struct PlannedTotal {
  FieldRecord* total = nullptr;
  FieldRecord* target = nullptr;  // none when the total's own target is gone
  int type = 0;
  int reset = 255;
  int accumulation = 253;
  int processing = 0;
  std::string condition;
};
PlannedTotal PlanTotalChange(const CKesDoc& doc, const MultiTotalChanges& changes, FieldRecord* total);

// The fields a picked total may be changed to total: no duplicate, none
// marked for deletion, no page-number or memo field, none excluded from
// the pickers, none of the picked totals.
bool multiTargetFilter(const MultiTotalChanges& changes, int position, const FieldRecord& field);

// Row check states and the images they show.
enum TotalChangeState : int { kChangeFine = 0, kChangeWarned = 1, kChangeRefused = 2 };

// "Selected Total Changes" (10112): one row per picked total.
class SelectedTotalChangesDialog : public Dialog {
 public:
  SelectedTotalChangesDialog(CKesDoc& doc, const MultiTotalChanges& changes);

  // The check state of a planned total; status is -1 (fine) or the
  // problem: 0 target type, 1 reset level, 2 accumulation level (both
  // unassigned groups), 3 a pre-processed page total.
  static int CheckChange(const CKesDoc& doc, const PlannedTotal& planned, int* status);
  // The text box 1016 shows for a status.
  static const char* StatusText(int status);

  bool onInitDialog(intptr_t param) override;
  void onCommand(int id, Notify code) override;
  intptr_t onNotify(int id, const NotifyInfo& info) override;
  bool onHelpInfo(int focusId) override;
  void onOK() override;

  int currentRow() const { return m_currentRow; }

 private:
  void MakeCurrent(int row);
  CKesDoc& m_doc;
  const MultiTotalChanges& m_changes;
  std::vector<PlannedTotal> m_rows;
  int m_currentRow = -1;
};

// Runs the sheet: 1 when it ended with OK (the rows stored), else 0.
int RunMultiTotalSheet(CKesDoc& doc);

}  // namespace kes
