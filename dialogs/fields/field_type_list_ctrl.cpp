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

std::string FieldTypeListCtrl::TypeName(const UserFunctionRecord& function) {
  switch (function.resultKind) {
    case 1: return "Num";
    case 7: return "Date";
    case 22: return "DateTime";
    case 23: return "Time";
    case 65: return "Logical";
    default: return "Char";
  }
}

void FieldTypeListCtrl::Init(Dialog& dlg, int id, CKesDoc& doc, const UserFunctionRecord* current) {
  m_dlg = &dlg;
  m_doc = &doc;
  m_id = id;
  m_sortColumn = 0;
  m_descending = false;
  m_filterText.clear();
  const int w = std::max(dlg.controlRect(id).width(), 40);
  dlg.insertColumn(id, 0, "Name", w * 3 / 4);
  dlg.insertColumn(id, 1, "Type", w / 4 - 4);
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
  auto key = [this](const UserFunctionRecord* a, const UserFunctionRecord* b) {
    int order = m_sortColumn == 1 ? TypeName(*a).compare(TypeName(*b)) : 0;
    if (order == 0) order = compareNoCase(a->name, b->name);
    return m_descending ? order > 0 : order < 0;
  };
  std::stable_sort(m_candidates.begin(), m_candidates.end(), key);
}

void FieldTypeListCtrl::FilterShown() {
  m_shown.clear();
  for (UserFunctionRecord* f : m_candidates)
    if (functionNameBegins(f->name, m_filterText)) m_shown.push_back(f);
}

bool FieldTypeListCtrl::SetFilterText(std::string_view text) {
  if (!m_dlg) return false;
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
  m_descending = column == m_sortColumn ? !m_descending : false;
  m_sortColumn = column;
  Collect();
  FilterShown();
  Show();
}

void FieldTypeListCtrl::Show() {
  Dialog& d = *m_dlg;
  d.deleteAllRows(m_id);
  int row = 0;
  for (UserFunctionRecord* f : m_shown) {
    d.insertRow(m_id, row, f->name, reinterpret_cast<intptr_t>(f));
    d.setRowText(m_id, row, 1, TypeName(*f));
    if (f == m_current) d.setRowSelected(m_id, row, true);
    ++row;
  }
}

}  // namespace kes
