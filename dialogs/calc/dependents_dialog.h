/*
** The dependents dialog's lists: what a pending change removes or makes
** need editing. While the dialog is open it is registered here, and the
** composite's WarnRemoval and WarnMustEdit write its message line and its
** two lists (fields, charts) through the three static entries, which the
** program installs on the composite as its DependentsSink; with no dialog
** open they write nothing.
**
** This is the part the data model writes into; the dialog's window, its
** modes and its buttons come with the calculation dialogs.
*/
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "composite/dependents_sink.h"

namespace kes {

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

}  // namespace kes
