/*
** The dependents dialog's lists: what a pending change removes or makes
** need editing. While the dialog is open it is registered here, and the
** composite's WarnRemoval and WarnMustEdit write its message line and its
** two lists (fields, charts) through the three static entries, which the
** program installs on the composite as its DependentsSink; with no dialog
** open they write nothing.
**
** The window ("DDelCon") is a plain dialog procedure run with a mode:
** what the change is (delete a total, edit a calculation, ...). It shows
** the subject the caller put in the document (m_pDependentsSubject or,
** for the user-function modes, m_pDependentsFunction, with the message
** m_nDependentsCode), asks the composite to describe what is affected,
** and answers 1 for OK, 0 for Cancel. Cancel is the default button and
** has the focus, so Enter never confirms a removal by accident.
*/
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "composite/dependents_sink.h"
#include "platform/ui/dialog.h"

namespace kes {

class CKesDoc;

// What the change is: the dialog's start parameter.
enum DependentsMode : int {
  kDependentsDeleteTotal = 0,
  kDependentsEditCalculation = 1,
  kDependentsEditJoin = 2,
  kDependentsDeleteJoin = 3,
  kDependentsMasterTable = 4,
  kDependentsTextFile = 5,
  kDependentsDeleteCalculation = 6,
  kDependentsDeleteUserFunction = 7,
  kDependentsEditUserFunction = 8,
  kDependentsPurge = 9,
  kDependentsEditParameter = 10,
  kDependentsEditParameter2 = 11,
};

class DependentsDialog {
 public:
  DependentsDialog();
  ~DependentsDialog();
  DependentsDialog(const DependentsDialog&) = delete;
  DependentsDialog& operator=(const DependentsDialog&) = delete;

  // The dialog open now, or null.
  static DependentsDialog* Open();

  static void SetMessageText(std::string_view text);
  // A non-empty line to the dependent-fields list.
  static void AddDependentField(std::string_view line);
  // A non-empty chart title to the dependent-charts list.
  static void AddDependentChart(std::string_view title);
  // The three entries above, as the composite takes them.
  static DependentsSink Sink();

  const std::string& message() const { return m_message; }
  const std::vector<std::string>& fields() const { return m_fields; }
  const std::vector<std::string>& charts() const { return m_charts; }

 private:
  DependentsDialog* m_previous = nullptr;
  std::string m_message;
  std::vector<std::string> m_fields;
  std::vector<std::string> m_charts;
};

// The dialog procedure of "DDelCon" (start parameter: the mode).
intptr_t dependentsDialogProc(Dialog& dlg, const DialogMessage& msg);
// Runs "DDelCon" modally through the document's dialog runner: 1 for OK,
// 0 for Cancel, the close box, or a description that ran out of memory.
int RunDependentsDialog(CKesDoc& doc, int mode);

}  // namespace kes
