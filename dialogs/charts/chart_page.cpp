#include "dialogs/charts/chart_page.h"

#include <algorithm>
#include <string>
#include <vector>

#include "charts/chart_data.h"
#include "charts/kes_chart.h"
#include "composite/composite.h"
#include "dialogs/charts/chart_entries.h"
#include "dialogs/fields/field_lists.h"
#include "document/kes_doc.h"
#include "model/field_record.h"
#include "platform/char_case.h"

namespace kes {

namespace {

constexpr int kTableSlots = 100;

}  // namespace

CChartPage::CChartPage(CChartData& model, CKesDoc& doc, ChartEntry& entry, const DialogTemplate& t)
    : PropertyPage(t), m_model(model), m_doc(doc), m_entry(entry) {}

bool CChartPage::onKillActive() {
  if (!m_model.m_accepted) m_model.m_keptPreview = metafile(kIdcChartPreview);
  return PropertyPage::onKillActive();
}

void CChartPage::MarkModified() {
  setPageModified(true);
  m_model.m_modified = 1;
}

void CChartPage::UpdatePreview() {
  if (m_model.m_accepted || !m_entry.chart || !m_doc.LoadChartServer()) return;
  const QRect client(QPoint(0, 0), controlRect(kIdcChartPreview).size());
  if (client.isEmpty()) return;
  const int saved[4] = {m_entry.left, m_entry.top, m_entry.right, m_entry.bottom};
  m_entry.left = 0;
  m_entry.top = 0;
  m_entry.right = client.width();
  m_entry.bottom = client.height();

  // The model's settings, the series left as they are.
  ApplyChartSettings(m_model, *m_entry.chart);

  if (std::shared_ptr<const gdi::Metafile> picture = m_doc.RenderChartPicture(m_entry, nullptr))
    setMetafile(kIdcChartPreview, std::move(picture));
  m_entry.left = saved[0];
  m_entry.top = saved[1];
  m_entry.right = saved[2];
  m_entry.bottom = saved[3];
}

void CChartPage::ApplyTypeIndex() {
  const int index = m_model.m_typeIndex;
  if (index < 0 || index >= int(kChartTypeChoices.size())) return;
  const ChartTypeChoice& c = kChartTypeChoices[size_t(index)];
  m_model.m_chartStyle = c.style;
  m_model.m_chartType = m_model.m_threeD ? c.type3D : c.type;
}

// One pass over the field list puts each field in its table's group; a
// group is sorted (stable, case ignored) when SortFieldNames is on, which
// orders it as inserting each line before the first greater one would.
// A table is a slot of the composite or, in the Xbase edition, a file
// slot of its engine (a report read from a file has those alone).
void CChartPage::FillFieldLines(int id, bool numeric, bool withoutTable) {
  resetContent(id);
  CKesComposite* c = m_doc.composite();
  if (!c) return;
  struct Line {
    const std::string* name;
    int position;
  };
  std::vector<std::vector<Line>> groups(kTableSlots);
  // A table's heading comes with its first field, listed or not.
  std::vector<bool> headed(kTableSlots, false);
  int position = 0;
  for (FieldRecord* f = c->firstField(); f; f = f->nextInList, ++position) {
    int slot = f->tableSlot;
    if (slot >= kTableSlots && withoutTable) slot = 0;
    if (slot >= kTableSlots) continue;
    headed[size_t(slot)] = true;
    if (numeric ? isChartValueField(*f) : isChartLabelField(*f)) groups[size_t(slot)].push_back({&f->name.str(), position});
  }
  const bool sorted = m_doc.m_settings.sortFieldNames != 0;
  for (int slot = 0; slot < kTableSlots; ++slot) {
    if (!FieldListTableExists(*c, slot) || !headed[size_t(slot)]) continue;
    std::vector<Line>& lines = groups[size_t(slot)];
    const int heading = addString(id, c->tableAlias(slot) + "...");
    setItemData(id, heading, -1);
    if (sorted)
      std::stable_sort(lines.begin(), lines.end(),
                       [](const Line& a, const Line& b) { return compareNoCase(*a.name, *b.name) < 0; });
    for (const Line& l : lines) setItemData(id, addString(id, "  " + *l.name), l.position);
  }
}

// Totals and calculations, the values charts plot most, are listed too.
void CChartPage::FillFieldListBox(int id) { FillFieldLines(id, true, true); }

void CChartPage::FillFieldComboBox(int id, bool numeric) { FillFieldLines(id, numeric, true); }

int CChartPage::FindListItem(int id, int field) const {
  const int n = count(id);
  for (int i = 0; i < n; ++i)
    if (itemData(id, i) == field) return i;
  return -1;
}

int CChartPage::SelectFieldItem(int id, int index, bool markModified) {
  if (index == -1) index = curSel(id);
  if (index < 0 || index >= count(id) || itemData(id, index) == -1) {
    setCurSel(id, -1);
    m_doc.dialogs().DefaultBeep();
    return 1;
  }
  setCurSel(id, index);
  if (markModified) MarkModified();
  return 0;
}

}  // namespace kes
