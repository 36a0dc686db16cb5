#include "dialogs/calc/dependents_dialog.h"

namespace kes {

namespace {
DependentsDialog* g_open = nullptr;
}

DependentsDialog::DependentsDialog() : m_previous(g_open) { g_open = this; }

DependentsDialog::~DependentsDialog() {
  if (g_open == this) g_open = m_previous;
}

DependentsDialog* DependentsDialog::Open() { return g_open; }

void DependentsDialog::SetMessageText(std::string_view text) {
  if (g_open) g_open->m_message = text;
}

void DependentsDialog::AddDependentField(std::string_view line) {
  if (g_open && !line.empty()) g_open->m_fields.emplace_back(line);
}

void DependentsDialog::AddDependentChart(std::string_view title) {
  if (g_open && !title.empty()) g_open->m_charts.emplace_back(title);
}

DependentsSink DependentsDialog::Sink() {
  return {&DependentsDialog::SetMessageText, &DependentsDialog::AddDependentField,
          &DependentsDialog::AddDependentChart};
}

}  // namespace kes
