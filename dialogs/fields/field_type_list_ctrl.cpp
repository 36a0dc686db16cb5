/*
 * Fills a dialog's list view with the composite's user functions and tracks which one is current.
 * Data runs through three steps: Collect gathers and sorts m_candidates, FilterShown copies the
 * matching ones to m_shown, and Show rebuilds the rows from m_shown. A new sort order needs all
 * three steps, a new filter text only the last two. Init must run first, because Show uses the
 * dialog pointer it stores. The lists hold plain pointers to the composite's records, so Refill
 * has to follow a change to the functions.
 */
#include "dialogs/fields/field_type_list_ctrl.h"

#include <algorithm>

#include "composite/composite.h"
#include "document/kes_doc.h"
#include "expr/user_function.h"
#include "platform/char_case.h"
#include "platform/ui/dialog.h"

namespace kes {

namespace {

bool functionNameBegins(std::string_view name, std::string_view prefix) {
  return name.size() >= prefix.size() && equalNoCase1252(name.substr(0, prefix.size()), prefix);
}

}  // namespace

namespace {

// Indexed by TypeOrder's rank, so both must change together. The names are alphabetical, which
// makes sorting by rank the same as sorting by the shown text.
constexpr const char* kFunctionTypeNames[] = {"Char", "Date", "DateTime", "Logical", "Memo", "Num", "Time"};

}  // namespace

int FieldTypeListCtrl::TypeOrder(const UserFunctionRecord& function) {
  switch (function.resultKind) {
    case 7: return 1;
    case 22: return 2;
    case 65: return 3;
    case 1: return 5;
    case 23: return 6;
    default: return 0;
  }
}

std::string FieldTypeListCtrl::TypeName(const UserFunctionRecord& function) {
  return kFunctionTypeNames[TypeOrder(function)];
}

void FieldTypeListCtrl::Init(Dialog& dlg, int id, CKesDoc& doc, const UserFunctionRecord* current) {
  m_dlg = &dlg;
  m_doc = &doc;
  m_id = id;
  m_sortKey = -1;
  m_filterText.clear();
  // The columns split the width three to one: 200 gives 150 and 50. The floor of 40 keeps both
  // above zero in a very narrow control.
  const int w = std::max(dlg.controlRect(id).width(), 40);
  dlg.insertColumn(id, 0, "Name", w * 30 / 40);
  dlg.insertColumn(id, 1, "Type", w * 10 / 40);
  Collect();
  FilterShown();
  auto at = std::find(m_shown.begin(), m_shown.end(), current);
  m_current = at == m_shown.end() ? nullptr : *at;
  Show();
}

void FieldTypeListCtrl::Refill() {
  if (!m_dlg) return;
  Collect();
  FilterShown();
  if (std::find(m_shown.begin(), m_shown.end(), m_current) == m_shown.end()) m_current = nullptr;
  Show();
}

void FieldTypeListCtrl::Collect() {
  m_candidates.clear();
  CKesComposite* c = m_doc ? m_doc->composite() : nullptr;
  if (!c) return;
  for (UserFunctionRecord* f = c->expr().userFunctions(); f; f = f->next) m_candidates.push_back(f);
  if (m_sortKey < 0) return;
  // Keys 0/1 by name, 4/5 by the result's type; equal keys keep the
  // functions' order.
  auto compare = [this](const UserFunctionRecord* a, const UserFunctionRecord* b) {
    return m_sortKey / 2 == 2 ? TypeOrder(*a) - TypeOrder(*b) : compareNoCase(a->name, b->name);
  };
  const bool descending = m_sortKey & 1;
  // Descending swaps the arguments instead of reversing the sorted list, so functions with equal
  // keys keep the composite's order in both directions.
  std::stable_sort(m_candidates.begin(), m_candidates.end(), [&](const UserFunctionRecord* a, const UserFunctionRecord* b) {
    return descending ? compare(b, a) < 0 : compare(a, b) < 0;
  });
}

void FieldTypeListCtrl::FilterShown() {
  m_shown.clear();
  for (UserFunctionRecord* f : m_candidates)
    if (functionNameBegins(f->name, m_filterText)) m_shown.push_back(f);
}

bool FieldTypeListCtrl::SetFilterText(std::string_view text) {
  if (!m_dlg) return false;
  // The test runs over the candidates, not the shown rows, so a new text may match functions the
  // old filter hid. It comes before m_filterText changes, which leaves a refused text without
  // effect.
  if (!text.empty() && std::none_of(m_candidates.begin(), m_candidates.end(), [&](const UserFunctionRecord* f) {
        return functionNameBegins(f->name, text);
      }))
    return false;
  m_filterText.assign(text);
  FilterShown();
  m_current = m_shown.empty() ? nullptr : m_shown.front();
  Show();
  return true;
}

void FieldTypeListCtrl::SetCurrent(const UserFunctionRecord* function) {
  auto at = std::find(m_shown.begin(), m_shown.end(), function);
  m_current = at == m_shown.end() ? nullptr : *at;
  Show();
}

bool FieldTypeListCtrl::OnClickNotify(int row) {
  if (row < 0 || size_t(row) >= m_shown.size()) return false;
  m_current = m_shown[size_t(row)];
  return true;
}

void FieldTypeListCtrl::OnColumnClickNotify(int column) {
  if (column != 0 && column != 1) return;
  const int ascending = column == 0 ? 0 : 4;
  // Clicking Name repeatedly gives keys 0, 1, 0; clicking Type after that gives 4, then 5.
  m_sortKey = m_sortKey == ascending ? ascending + 1 : ascending;
  Collect();
  FilterShown();
  Show();
}

void FieldTypeListCtrl::Show() {
  Dialog& d = *m_dlg;
  d.deleteAllRows(m_id);
  d.setColumnText(m_id, 0, m_sortKey == 0 ? "Name ^" : m_sortKey == 1 ? "Name v" : "Name");
  d.setColumnText(m_id, 1, m_sortKey == 4 ? "Type ^" : m_sortKey == 5 ? "Type v" : "Type");
  int row = 0;
  for (UserFunctionRecord* f : m_shown) {
    // A function not compiled yet is marked.
    d.insertRow(m_id, row, (f->code.empty() ? "? " : "") + f->name, reinterpret_cast<intptr_t>(f));
    d.setRowText(m_id, row, 1, TypeName(*f));
    if (f == m_current) d.setRowSelected(m_id, row, true);
    ++row;
  }
}

}  // namespace kes
