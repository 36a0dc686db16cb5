/*
 * Fills and drives a list of a composite's fields that can be sorted by column and narrowed by a
 * typed prefix. Field positions pass through three steps: Collect gathers those the caller's
 * filter accepts into m_candidates, FilterShown copies the ones matching the typed text into
 * m_shown, and Show builds the rows, with records taken from m_fields. m_current holds a field
 * position rather than a row, so a selection survives sorting and refilling. SelectCurrent turns
 * it into a row and has to follow Show, which deletes the rows; Init must come first, as it sets
 * the dialog and document.
 */
#include "dialogs/fields/field_list_ctrl.h"

#include <algorithm>

#include "composite/composite.h"
#include "dialogs/fields/field_lists.h"
#include "document/kes_doc.h"
#include "model/table_slot.h"
#include "platform/ui/dialog.h"

namespace kes {

namespace {

constexpr const char* kHeadings[] = {"Name", "Table", "Type", "Class"};
// Indexed by the result of FieldTypeOrder, so the names must keep that order.
constexpr const char* kTypeNames[] = {"Char", "Date", "DateTime", "Logical", "Memo", "Num", "Time"};
constexpr const char* kClassNames[] = {"Calc", "Param", "Field", "Total"};

}  // namespace

std::string FieldListCtrl::TypeName(const FieldRecord& field) { return kTypeNames[FieldTypeOrder(field)]; }

std::string FieldListCtrl::ClassName(const FieldRecord& field) { return kClassNames[FieldClass(field)]; }

namespace {

// The controls whose list view hears the right button, to find one by its
// dialog and id.
std::vector<FieldListCtrl*>& listeningCtrls() {
  static std::vector<FieldListCtrl*> ctrls;
  return ctrls;
}

}  // namespace

// The list holds plain pointers, so a control has to leave it before it is gone.
FieldListCtrl::~FieldListCtrl() { std::erase(listeningCtrls(), this); }

bool FieldListCtrl::OnListInput(Dialog& dlg, int id, const DialogControl::ListInput& in) {
  // A name typed in the list goes to the dialog's "Go To Field:" box, which
  // narrows the list to the fields it begins (the rows' usage marks would
  // keep a type-ahead of the list's own from finding any).
  if (in.ch > ' ' && dlg.isEnabled(kIdGoToFieldBox) && dlg.isVisible(kIdGoToFieldBox)) {
    dlg.setFocus(kIdGoToFieldBox);
    dlg.userChar(kIdGoToFieldBox, in.ch);
    return true;
  }
  if (!in.rightButton) return false;
  // The input procedure is handed a dialog and an id, so the control is found by both. The field
  // opened is the current one, not the one under the pointer.
  for (FieldListCtrl* ctrl : listeningCtrls())
    if (ctrl->m_dlg == &dlg && ctrl->m_id == id) ctrl->OnRButtonDown();
  // Taken, so the right button leaves the selection alone.
  return true;
}

void FieldListCtrl::OnRButtonDown() {
  if (m_doc && m_doc->composite() && m_current >= 0)
    OpenFieldInViewer(*m_doc, m_doc->composite()->FieldByIndex(uint32_t(m_current)));
}

int ListColumnsWidth(const Dialog& dlg, int id) {
  constexpr int kFrameAndScrollBar = 24;
  return std::max(dlg.controlRect(id).width() - kFrameAndScrollBar, 40);
}

void FieldListCtrl::Init(Dialog& dlg, int id, CKesDoc& doc, SelectFieldFilter filter, int current, int columns) {
  m_dlg = &dlg;
  m_doc = &doc;
  m_id = id;
  if (std::find(listeningCtrls().begin(), listeningCtrls().end(), this) == listeningCtrls().end())
    listeningCtrls().push_back(this);
  dlg.setListInputProc(id, &FieldListCtrl::OnListInput);
  m_columns = columns == 3 ? 3 : 4;
  m_filter = std::move(filter);
  m_filterText.clear();
  m_sortKey = doc.m_settings.sortFieldNames ? 0 : -1;
  const int w = ListColumnsWidth(dlg, id);
  // Both sets of shares add up to 40. With 400 pixels to share, the four columns get 220, 80, 50
  // and 50.
  static constexpr int kFour[] = {22, 8, 5, 5}, kThree[] = {25, 9, 6};
  for (int i = 0; i < m_columns; ++i)
    dlg.insertColumn(id, i, kHeadings[i], w * (m_columns == 4 ? kFour[i] : kThree[i]) / 40);
  Collect();
  FilterShown();
  // A current of -1 asks for the first row. A field that is not shown becomes -2, which
  // SelectCurrent takes as a request to select nothing; any other missing field would give the
  // first row.
  m_current = current;
  if (current >= 0 && std::find(m_shown.begin(), m_shown.end(), current) == m_shown.end()) m_current = -2;
  if (current == -1) m_current = m_shown.empty() ? -1 : m_shown.front();
  Show();
  SelectCurrent();
}

// Keeps the typed text, the sort and the current field; if the new filter rejects that field, the
// first shown row takes its place.
void FieldListCtrl::Refill(SelectFieldFilter filter) {
  m_filter = std::move(filter);
  Collect();
  FilterShown();
  Show();
  SelectCurrent();
}

// m_fields holds pointers into the composite's own list, indexed by position, so it has to be
// taken again once fields are added.
void FieldListCtrl::Snapshot() {
  m_fields.clear();
  CKesComposite* c = m_doc ? m_doc->composite() : nullptr;
  if (!c) return;
  // One walk of the field list gives every position its record.
  m_fields.reserve(size_t(std::max(c->fieldCount(), 0)));
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList) m_fields.push_back(f);
}

void FieldListCtrl::Collect() {
  m_candidates.clear();
  Snapshot();
  CKesComposite* c = m_doc ? m_doc->composite() : nullptr;
  if (!c) return;
  CollectFields(*c, m_candidates, m_filter);
  SortCandidates();
}

void FieldListCtrl::SortCandidates() {
  CKesComposite* c = m_doc ? m_doc->composite() : nullptr;
  if (c && m_sortKey >= 0) SortFieldIndexes(*c, m_candidates, m_sortKey);
}

void FieldListCtrl::FilterShown() {
  const CKesComposite* c = m_doc ? m_doc->composite() : nullptr;
  if (!c) {
    m_shown = m_filterText.empty() ? m_candidates : std::vector<int>{};
    return;
  }
  FilterFieldIndexes(*c, m_candidates, m_shown, m_filterText);
}

bool FieldListCtrl::SetFilterText(std::string_view text) {
  if (!m_dlg) return false;
  const CKesComposite* c = m_doc ? m_doc->composite() : nullptr;
  // Checked before anything is changed, so a refusal leaves the list as it was; TakeGoToText
  // depends on that while it shortens the text.
  if (!text.empty() && (!c || FindFieldByPrefix(*c, m_candidates, text) < 0)) return false;
  m_filterText.assign(text);
  FilterShown();
  // A name typed in full takes its field, before a longer name it begins.
  const int named = c ? FindFieldByName(*c, m_shown, text) : -1;
  m_current = named >= 0 ? m_shown[size_t(named)] : m_shown.empty() ? -1 : m_shown.front();
  Show();
  SelectCurrent();
  return true;
}

// Cuts letters from the end until some field begins with the rest. If Customer is the only name,
// Custx is refused and Cust is accepted and put back in the box with the caret at its end.
void FieldListCtrl::TakeGoToText(int editId) {
  // Writing the shortened text back can bring the dialog here again; the flag stops that inner
  // call.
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
  if (!m_dlg || position < 0 || std::find(m_candidates.begin(), m_candidates.end(), position) != m_candidates.end())
    return false;
  if (size_t(position) >= m_fields.size()) Snapshot();  // a field made since the list was filled
  if (size_t(position) >= m_fields.size()) return false;
  m_candidates.push_back(position);
  SortCandidates();
  return SelectField(position);  // not shown yet: the rows are built again
}

bool FieldListCtrl::RemoveField(int position) {
  auto at = std::find(m_candidates.begin(), m_candidates.end(), position);
  if (!m_dlg || at == m_candidates.end()) return false;
  m_candidates.erase(at);
  SortCandidates();
  FilterShown();
  // The first candidate may be hidden by the typed text; SelectCurrent then moves on to the first
  // shown row.
  m_current = m_candidates.empty() ? -1 : m_candidates.front();
  Show();
  SelectCurrent();
  return true;
}

void FieldListCtrl::OnColumnClickNotify(int column) {
  if (!m_dlg || column < 0 || column >= m_columns) return;
  // The sort key is twice the column, plus 1 for descending. Clicks on column 2 give 4, 5 and 4
  // again; -1 is no sort.
  const int ascending = 2 * column;
  m_sortKey = m_sortKey == ascending ? ascending + 1 : ascending;
  SortCandidates();
  FilterShown();
  Show();
  SelectCurrent();
}

void FieldListCtrl::OnClickNotify(int row) {
  if (!m_dlg) return;
  int current = row >= 0 && size_t(row) < m_shown.size() ? row : -1;
  if (current < 0) {
    // A click on empty space: the current row again.
    const auto at = std::find(m_shown.begin(), m_shown.end(), m_current);
    if (at != m_shown.end()) current = int(at - m_shown.begin());
  }
  if (current >= 0) m_current = m_shown[size_t(current)];
  SelectCurrent();
  // Posted rather than called, so the dialog acts on it after this click has been handled.
  m_dlg->postMessage(kMsgFieldListSelect, m_id);
}

bool FieldListCtrl::SelectField(int position) {
  if (!m_dlg || std::find(m_candidates.begin(), m_candidates.end(), position) == m_candidates.end()) return false;
  // A field hidden by the typed text is made visible by dropping that text.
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
  for (int i = 0; i < m_columns; ++i) {
    std::string heading = kHeadings[i];
    if (m_sortKey == 2 * i) heading += " ^";
    if (m_sortKey == 2 * i + 1) heading += " v";
    d.setColumnText(m_id, i, heading);
  }
  CKesComposite* c = m_doc->composite();
  if (!c) return;
  const std::vector<bool> inUse = FieldsInUse(*c);
  // Each table's alias once.
  std::vector<std::string> aliases(100);
  for (int s = 0; s < 100; ++s)
    if (FieldListTableExists(*c, s)) aliases[size_t(s)] = c->tableAlias(s);
  const bool described = m_doc->m_settings.fieldListsDictionary == 1 || m_doc->m_settings.fieldListsDictionary == 2;
  int row = 0;
  for (int p : m_shown) {
    if (size_t(p) >= m_fields.size()) continue;
    const FieldRecord& f = *m_fields[size_t(p)];
    std::string name = (size_t(p) < inUse.size() && inUse[size_t(p)] ? "* " : "  ") + f.name;
    if (described && !f.comment.empty()) name += " (" + f.comment + ")";
    d.insertRow(m_id, row, name, p);
    // The table's alias in either edition (the Xbase edition's tables are its file slots).
    const int slot = f.tableSlot >= 100 ? 0 : f.tableSlot;
    // Slots from 100 up have no entry in aliases and take that of slot 0.
    d.setRowText(m_id, row, 1, aliases[size_t(slot)]);
    d.setRowText(m_id, row, 2, kTypeNames[FieldTypeOrder(f)]);
    if (m_columns == 4) d.setRowText(m_id, row, 3, kClassNames[FieldClass(f)]);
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
    // The current field is gone or filtered out, so the first row stands in; with no rows
    // m_current becomes -1.
    at = m_shown.begin();
    m_current = m_shown.empty() ? -1 : m_shown.front();
  }
  if (at != m_shown.end()) d.setRowSelected(m_id, int(at - m_shown.begin()), true);
}

}  // namespace kes
