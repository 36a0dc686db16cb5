// The layout view's Calculations menu and the object menu's field
// commands: the lists of calculated fields, totals and user functions, the
// parameter fields list and Auto Total over the selected fields, each
// while a report is open and no text is edited in place; Expression...
// (the context field's own sheet or editor), Total... (a new total of the
// context field) and Dictionary (the field in the dictionary viewer).
#include "composite/composite.h"
#include "composite/single_table_calc.h"
#include "dialogs/calc/calculation_list.h"
#include "dialogs/calc/parameter_list.h"
#include "dialogs/calc/total_sheet.h"
#include "document/kes_doc.h"
#include "layout/item_edits.h"
#include "layout/layout_views.h"

namespace kes {

namespace {

constexpr uint32_t kCmdCalculatedFields = 30700, kCmdTotalFields = 30710, kCmdUserFunctions = 30720,
                   kCmdParameterFields = 32808, kCmdAutoTotal = 30740;
constexpr uint32_t kCmdContextExpression = 25018, kCmdContextTotal = 25019, kCmdContextDictionary = 25020;

// The object menu offers its field commands on a field item whose width
// is not measured in inches (options bit 0x01).
const FieldRecord* contextFieldItem(const LayoutItem* item) {
  if (!item || !(item->itemFlags & kItemField)) return nullptr;
  const auto* field = static_cast<const FieldRecord*>(item);
  return field->options & kOptSizedInches ? nullptr : field;
}

}  // namespace

LayoutItem* CKesView::ContextCommandItem() {
  LayoutItem* item = m_rightClickItem;
  if (item && (item->itemFlags & kItemField)) {
    auto* field = static_cast<FieldRecord*>(item);
    // A duplicate stands for its source field, while that exists.
    if (field->isDuplicate())
      item = m_doc->composite() ? m_doc->composite()->FieldByIndex(uint32_t(field->linkedField)) : nullptr;
  }
  if (!item) m_doc->dialogs().DefaultBeep();
  return item;
}

void CKesView::AddCalculationCommands() {
  CommandTarget& m = m_commandMap;
  auto open = [this] { return reportOpen() && !m_inPlaceEditor; };
  static constexpr struct {
    uint32_t command;
    int kind;
  } kLists[] = {{kCmdCalculatedFields, kCalcListCalculations},
                {kCmdTotalFields, kCalcListTotals},
                {kCmdUserFunctions, kCalcListUserFunctions}};
  for (const auto& l : kLists) {
    m.onCommand(l.command, [this, kind = l.kind] { RunCalculationList(*m_doc, kind, window()); });
    m.onUpdate(l.command, [open](CommandUpdate& u) { u.enable(open()); });
  }
  m.onCommand(kCmdParameterFields, [this] { RunParameterFieldsDialog(*m_doc); });
  m.onUpdate(kCmdParameterFields, [open](CommandUpdate& u) { u.enable(open()); });
  m.onCommand(kCmdAutoTotal, [this] {
    if (OnAutoTotal(*m_doc)) SyncCursor(0);
  });
  m.onUpdate(kCmdAutoTotal, [this, open](CommandUpdate& u) { u.enable(open() && CanAutoTotal(*m_doc)); });

  // The object menu's field commands act on the object the right click
  // hit; Expression and Total edit a text there in place.
  auto editText = [this](LayoutItem* item) {
    if (item->itemFlags & kItemNotText) return false;
    m_doc->m_pEditText = static_cast<TextItem*>(item);
    if (!m_doc->BeginTextEdit(0)) m_doc->m_pEditText = nullptr;
    return true;
  };
  m.onCommand(kCmdContextExpression, [this, editText] {
    LayoutItem* item = ContextCommandItem();
    if (!item || editText(item)) return;
    if ((item->itemFlags & kItemField) && EditFieldCalculation(*m_doc, static_cast<FieldRecord*>(item)))
      m_doc->UpdateViewsWithHint(103);
  });
  m.onUpdate(kCmdContextExpression, [this, open](CommandUpdate& u) {
    const FieldRecord* f = contextFieldItem(m_rightClickItem);
    u.enable(open() && f && (f->isCalculated() || f->isTotal()));
  });
  m.onCommand(kCmdContextTotal, [this, editText] {
    LayoutItem* item = ContextCommandItem();
    if (!item || editText(item)) return;
    if (item->itemFlags & kItemField)
      RunTotalFieldSheet(*m_doc, nullptr, nullptr, static_cast<FieldRecord*>(item), false);
  });
  m.onUpdate(kCmdContextTotal, [this, open](CommandUpdate& u) { u.enable(open() && contextFieldItem(m_rightClickItem)); });
  m.onCommand(kCmdContextDictionary, [this] {
    LayoutItem* item = ContextCommandItem();
    if (item && (item->itemFlags & kItemField) && m_doc->composite())
      m_doc->composite()->ShowFieldInViewer(static_cast<FieldRecord*>(item));
  });
  m.onUpdate(kCmdContextDictionary, [this, open](CommandUpdate& u) {
    const FieldRecord* f = contextFieldItem(m_rightClickItem);
    const CKesComposite* c = m_doc->composite();
    u.enable(open() && m_doc->m_settings.dictionary && f && c && !f->isTotal() &&
             (!f->isCalculated() || IsSingleTableCalc(*c, f)));
  });
}

}  // namespace kes
