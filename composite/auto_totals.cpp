/*
** Automatic totals (the layout's quick totals and the export plug-ins'
** total requests): a total of a target field named after it with the
** total type's suffix and made unique; and the qualification of field
** names in expressions when a newly attached table brings a clashing name,
** and the renaming of the report's own fields that share a name within a
** table.
*/
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "composite/composite.h"
#include "platform/char_case.h"

namespace kes {

namespace {
constexpr std::string_view kTotalSuffix[] = {"xCT", "xSM", "xAV", "xMN", "xMX", "xSD", "xVR"};
constexpr size_t kNameJoinLimit = 128;

bool nameTakenByOther(const CKesComposite& c, const FieldRecord* self, std::string_view name) {
  for (const FieldRecord* f = c.firstField(); f; f = f->nextInList)
    if (f != self && equalNoCase1252(f->name, name)) return true;
  return false;
}
}  // namespace

int CKesComposite::TableSlotOfField(const FieldRecord* field) const {
  for (int guard = 0; field && field->isDuplicate() && guard <= m_fieldCount; ++guard)
    field = FieldByIndex(uint32_t(field->linkedField));
  if (!field || field->isCalculated() || field->isTotal() || field->isParameter() || field->tableSlot >= kSlotExcluded)
    return kSlotTotalFromFile;
  return field->tableSlot;
}

FieldRecord* CKesComposite::CreateAutoTotal(int type, int level, FieldRecord* target) {
  if (!target || type < 0 || type > kTotalVariance) return nullptr;
  FieldRecord* f = NewFieldRecord();
  if (!f) {
    m_pHost->ShowError(nullptr, "Insufficient memory for additional field");
    return nullptr;
  }
  f->name.clear();
  f->flags = kFlagTotal | kFlagNewField;
  f->itemFlags = kItemField | kItemUntrimmed;
  f->kind &= ~uint32_t(kKindOnTotal);
  f->accumulation = kLevelEveryRecord;
  f->resetLevel = uint8_t(level);
  bool extreme = type == kTotalMinimum || type == kTotalMaximum;
  bool logicalTarget = (target->kind & kKindLogical) && !extreme;
  f->kind = (f->kind & ~kKindTypeMask) | kKindNotColumn |
            (extreme ? (target->kind & (kKindNumeric | kKindLogical | kKindDate)) : kKindNumeric);
  f->decimals = type == kTotalCount || logicalTarget ? 0 : target->decimals;
  if (type == kTotalCount || logicalTarget) {
    f->width = kCountTotalWidth;
  } else {
    f->width = target->width;
    if (type == kTotalSum && target->width < 20 - int(target->decimals)) ++f->width;
  }
  f->length = uint8_t(m_pHost->GetFieldWidthChars(f));
  f->totalType = uint8_t(type);
  f->linkedField = IndexOfField(target);
  f->tableSlot = target->tableSlot;

  std::string_view suffix = kTotalSuffix[type];
  std::string name = target->name;
  if (name.size() + suffix.size() > kNameJoinLimit) name.resize(kNameJoinLimit + 1 - suffix.size());
  name += suffix;
  for (char digit = '0'; nameTakenByOther(*this, f, name); ++digit) {
    if (digit > '8') {
      m_pHost->ShowError(nullptr, "Can't create a unique name");
      // A nameless work field would stay in the report: it goes.
      DeleteField(f);
      return nullptr;
    }
    name.back() = digit;
  }
  f->name = name;
  return f;
}

void CKesComposite::QualifyClashingNames(int slot) {
  auto isNew = [&](const FieldRecord* f) {
    return slot == -1 ? f->keepPrevious == -1 : f->tableSlot == slot;
  };
  // The fields of a name are copied: the rewriting looks names up too.
  std::vector<NamedField> named;
  for (FieldRecord* n = m_pFieldList; n; n = n->nextInList) {
    if (!isNew(n) || n->isDuplicate()) continue;
    const std::span<const NamedField> found = FieldsNamed(n->name);
    named.assign(found.begin(), found.end());
    for (const NamedField& old : named)
      if (!isNew(old.field) && !old.field->isDuplicate() && equalNoCase1252(old.field->name, n->name))
        m_expr.RenameInExpressions(1, old.position, old.field->tableSlot, old.field->name, nullptr);
  }
}

void CKesComposite::MakeFieldNamesUnique(int slot) {
  // Column names are the table's own; of two report fields the later one
  // gives way. A new name is one no other field of the slot has.
  // Looked up by name: a report of many fields is made unique in time
  // linear in its fields.
  auto sameSlotNamed = [&](const FieldRecord* f, const FieldRecord* g, std::string_view name) {
    return g != f && !g->isDuplicate() && g->tableSlot == f->tableSlot && equalNoCase1252(g->name, name);
  };
  int position = 0;
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList, ++position) {
    if (f->isDuplicate() || !(f->kind & kKindNotColumn) || (slot != -1 && f->tableSlot != slot)) continue;
    bool clash = false;
    for (const NamedField& n : FieldsNamed(f->name))
      clash = clash || (sameSlotNamed(f, n.field, f->name) && (n.position < position || !(n.field->kind & kKindNotColumn)));
    if (!clash) continue;
    for (int n = 2; n < 100000; ++n) {
      const std::string suffix = "_" + std::to_string(n);
      std::string name = f->name.substr(0, kNameJoinLimit - suffix.size()) + suffix;
      bool taken = false;
      for (const NamedField& g : FieldsNamed(name)) taken = taken || sameSlotNamed(f, g.field, name);
      if (!taken) {
        f->name = std::move(name);
        break;
      }
    }
  }
}

}  // namespace kes
