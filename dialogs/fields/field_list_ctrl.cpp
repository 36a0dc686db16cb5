#include "dialogs/fields/field_list_ctrl.h"

#include <algorithm>

#include "composite/composite.h"
#include "document/kes_doc.h"
#include "model/table_slot.h"
#include "platform/char_case.h"
#include "platform/ui/dialog.h"

namespace kes {

namespace {

bool nameBegins(std::string_view name, std::string_view prefix) {
  return name.size() >= prefix.size() && equalNoCase1252(name.substr(0, prefix.size()), prefix);
}

}  // namespace

std::string FieldListCtrl::TypeName(const FieldRecord& field) {
  const uint32_t kind = field.kind;
  if (kind & kKindDate) return "Date";
  if (kind & kKindDateTime) return "DateTime";
  if (kind & kKindLogical) return "Logical";
  if (kind & kKindMemo) return "Memo";
  if (kind & kKindNumeric) return "Num";
  if (kind & kKindTime) return "Time";
  return "Char";
}

std::string FieldListCtrl::ClassName(const FieldRecord& field) {
  if (field.isTotal()) return "Total";
  if (field.isParameter()) return "Param";
  if (field.isCalculated()) return "Calc";
  return "Field";
}

void FieldListCtrl::Init(Dialog& dlg, int id, CKesDoc& doc, SelectFieldFilter filter, int current, int columns) {
  m_dlg = &dlg;
  m_doc = &doc;
  m_id = id;
  m_columns = columns == 3 ? 3 : 4;
  m_filter = std::move(filter);
  m_filterText.clear();
  const int w = std::max(dlg.controlRect(id).width(), 40);
  static constexpr const char* kHeadings[] = {"Name", "Table", "Type", "Class"};
  static constexpr int kFour[] = {22, 8, 5, 5}, kThree[] = {25, 9, 6};
  for (int i = 0; i < m_columns; ++i)
    dlg.insertColumn(id, i, kHeadings[i], w * (m_columns == 4 ? kFour[i] : kThree[i]) / 40);
  Collect();
  FilterShown();
  m_current = current;
  if (current >= 0 && std::find(m_shown.begin(), m_shown.end(), current) == m_shown.end()) m_current = -2;
  if (current == -1) m_current = m_shown.empty() ? -1 : m_shown.front();
  Show();
  SelectCurrent();
}

void FieldListCtrl::Refill(SelectFieldFilter filter) {
  m_filter = std::move(filter);
  Collect();
  FilterShown();
  Show();
  SelectCurrent();
}

void FieldListCtrl::Collect() {
  m_candidates.clear();
  m_fields.clear();
  CKesComposite* c = m_doc ? m_doc->composite() : nullptr;
  if (!c) return;
  // One walk of the field list gives every position its record.
  m_fields.reserve(size_t(std::max(c->fieldCount(), 0)));
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList) {
    if (!m_filter || m_filter(*f)) m_candidates.push_back(int(m_fields.size()));
    m_fields.push_back(f);
  }
  if (m_doc->m_settings.sortFieldNames)
    std::stable_sort(m_candidates.begin(), m_candidates.end(), [this](int a, int b) { return NameBefore(a, b); });
}

bool FieldListCtrl::NameBefore(int a, int b) const {
  return compareNoCase(m_fields[size_t(a)]->name, m_fields[size_t(b)]->name) < 0;
}

void FieldListCtrl::FilterShown() {
  m_shown.clear();
  if (m_filterText.empty()) {
    m_shown = m_candidates;
    return;
  }
  for (int p : m_candidates)
    if (nameBegins(m_fields[size_t(p)]->name, m_filterText)) m_shown.push_back(p);
}

bool FieldListCtrl::SetFilterText(std::string_view text) {
  if (!m_dlg) return false;
  if (!text.empty() && std::none_of(m_candidates.begin(), m_candidates.end(),
                                    [&](int p) { return nameBegins(m_fields[size_t(p)]->name, text); }))
    return false;
  m_filterText.assign(text);
  FilterShown();
  m_current = m_shown.empty() ? -1 : m_shown.front();
  Show();
  SelectCurrent();
  return true;
}

void FieldListCtrl::TakeGoToText(int editId) {
  if (!m_dlg || m_writingBack) return;
  const std::string typed = m_dlg->text(editId);
  std::string t = typed;
  while (!t.empty() && !SetFilterText(t)) t.pop_back();
  if (t.empty()) SetFilterText({});
  if (t != typed) {
    m_writingBack = true;
    m_dlg->setText(editId, t);
    m_writingBack = false;
  }
  m_dlg->setSel(editId, int(t.size()), int(t.size()));
}

bool FieldListCtrl::AddField(int position) {
  if (!m_dlg || position < 0 || size_t(position) >= m_fields.size() ||
      std::find(m_candidates.begin(), m_candidates.end(), position) != m_candidates.end())
    return false;
  auto at = m_candidates.end();
  if (m_doc->m_settings.sortFieldNames)
    at = std::upper_bound(m_candidates.begin(), m_candidates.end(), position,
                          [this](int a, int b) { return NameBefore(a, b); });
  m_candidates.insert(at, position);
  return SelectField(position);  // not shown yet: the rows are built again
}

bool FieldListCtrl::RemoveField(int position) {
  auto at = std::find(m_candidates.begin(), m_candidates.end(), position);
  if (!m_dlg || at == m_candidates.end()) return false;
  m_candidates.erase(at);
  const auto shownAt = std::find(m_shown.begin(), m_shown.end(), position);
  size_t row = size_t(shownAt - m_shown.begin());
  FilterShown();
  if (m_current == position) {
    if (row >= m_shown.size()) row = m_shown.empty() ? 0 : m_shown.size() - 1;
    m_current = m_shown.empty() ? -1 : m_shown[row];
  }
  Show();
  SelectCurrent();
  return true;
}

bool FieldListCtrl::SelectField(int position) {
  if (!m_dlg || std::find(m_candidates.begin(), m_candidates.end(), position) == m_candidates.end()) return false;
  if (std::find(m_shown.begin(), m_shown.end(), position) == m_shown.end()) {
    m_filterText.clear();
    FilterShown();
    Show();
  }
  m_current = position;
  SelectCurrent();
  return true;
}

bool FieldListCtrl::SelectItemFromNotify(int row) {
  if (row < 0 || size_t(row) >= m_shown.size()) return false;
  m_current = m_shown[size_t(row)];
  SelectCurrent();
  return true;
}

void FieldListCtrl::Show() {
  Dialog& d = *m_dlg;
  d.deleteAllRows(m_id);
  CKesComposite* c = m_doc->composite();
  if (!c) return;
  // A field on the layout is marked: the fields in the reading order.
  std::vector<const LayoutItem*> placed;
  for (const LayoutItem* i = c->readingHead(); i; i = i->nextInReading)
    if (i->itemFlags & kItemField) placed.push_back(i);
  std::sort(placed.begin(), placed.end());
  int row = 0;
  for (int p : m_shown) {
    const FieldRecord& f = *m_fields[size_t(p)];
    const bool onLayout = std::binary_search(placed.begin(), placed.end(), static_cast<const LayoutItem*>(&f));
    d.insertRow(m_id, row, (onLayout ? "* " : "  ") + f.name, p);
    // The table's alias in either edition (the Xbase edition's tables are its file slots).
    d.setRowText(m_id, row, 1, f.tableSlot < kSlotExcluded ? c->tableAlias(f.tableSlot) : std::string());
    d.setRowText(m_id, row, 2, TypeName(f));
    if (m_columns == 4) d.setRowText(m_id, row, 3, ClassName(f));
    ++row;
  }
}

void FieldListCtrl::SelectCurrent() {
  Dialog& d = *m_dlg;
  for (int r = d.nextSelectedRow(m_id); r >= 0; r = d.nextSelectedRow(m_id, r)) d.setRowSelected(m_id, r, false);
  auto at = std::find(m_shown.begin(), m_shown.end(), m_current);
  if (at == m_shown.end()) {
    // An initial field the filter rejects leaves nothing selected.
    if (m_current == -2) {
      m_current = -1;
      return;
    }
    at = m_shown.begin();
    m_current = m_shown.empty() ? -1 : m_shown.front();
  }
  if (at != m_shown.end()) d.setRowSelected(m_id, int(at - m_shown.begin()), true);
}

}  // namespace kes
