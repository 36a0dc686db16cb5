/*
** Compile requests: the checks a calculation, total condition, parameter
** or user function passes before an edit of it is installed.
*/
#include "data/xbase/file_slot.h"
#include "composite/composite.h"
#include "expr/builtins_string.h"
#include "expr/opcodes.h"
#include "expr/user_function.h"
#include "expr/value_model.h"
#include "model/table_slot.h"
#include "platform/edition.h"
#include "platform/char_case.h"

namespace kes {

namespace {

// The logical words of the expression language (TRUE, YES, NOT, ...).
constexpr int kFirstLogicalWord = 2245;
constexpr int kLogicalWords = 9;

}  // namespace

int CKesComposite::ValidateCalculationName(std::string_view name, const FieldRecord* edited) {
  if (edited && compareNoCase(edited->name, name) == 0) return 0;
  if (name.empty() || !isAlphaChar(uint8_t(name[0]))) return 44;
  for (char ch : name)
    if (!isAlphaChar(uint8_t(ch)) && !isDigit(ch) && ch != '_') return 44;
  for (int i = 0; i < kLogicalWords; ++i)
    if (compareNoCase(m_expr.KeywordText(kFirstLogicalWord + i), name) == 0) return 44;
  for (const FieldRecord* f = m_pFieldList; f; f = f->nextInList)
    if (f != edited && !f->isDuplicate() && compareNoCase(f->name, name) == 0) return 45;
  return 0;
}

namespace {

// Calls visit(position) for each join key of table s (1-99); true when a
// visit answered true. A table's join keys are the fields a row of it is
// looked up by: the parent side of its join pairs (the fields marked as
// join keys), never its own columns they are matched with. In the Xbase
// edition a table has one: the link field of its relation.
template <class Visit>
bool forEachJoinKey(const CKesComposite& c, int s, Visit visit) {
  if (isXbase()) {
    const XbaseFileSlot* x = c.xbase().fileSlot(s);
    return x && x->linkField >= 0 && visit(x->linkField);
  }
  TableSlot* t = c.m_slots[size_t(s)];
  return t && forEachJoinPair(*t, [&](const JoinPair& p) { return p.parentKey >= 0 && visit(p.parentKey); });
}

bool inDateNumberGroup(uint32_t type) {
  return type == kKindNumeric || type == kKindDate || type == kKindDateTime;
}

}  // namespace

bool CKesComposite::isJoinKeyField(const FieldRecord* f, int position) const {
  if (f->kind & kKindJoinKey) return true;
  if (!isXbase()) return false;
  for (int s = 1; s < 100; ++s)
    if (forEachJoinKey(*this, s, [&](int32_t key) { return key == position; })) return true;
  return false;
}

bool CKesComposite::linkTypeChangeRefused(int position, uint32_t oldType, uint32_t newType) const {
  if (!isXbase()) return true;
  // An Xbase relation finds its rows by the link field's key: a key of a
  // fixed type, or one that moves between number-like and other keys,
  // no longer fits the index.
  bool crossesGroups = inDateNumberGroup(oldType) != inDateNumberGroup(newType);
  for (int s = 1; s < 100; ++s) {
    const XbaseFileSlot* x = xbase().fileSlot(s);
    if (x && x->linkField == position && ((x->relationFlags & kRelKeyTypeFixed) || crossesGroups)) return true;
  }
  return false;
}

int CKesComposite::CreatesCircularJoin(const FieldRecord* field, int position) {
  if (!field || position < 0) return 0;
  CodeSpan code = field->isTotal() ? CodeSpan(field->conditionCode) : CodeSpan(field->code);
  auto readsColumnOf = [&](int slot) {
    return forEachInstruction(code, [&](const uint8_t* p) {
      if (*p == kOpTable) return int(loadWord(p + 1)) == slot;
      if (*p != kOpField && *p != kOpPreviousField) return false;
      const FieldRecord* f = FieldByIndex(loadWord(p + 1));
      return f && !(f->kind & (kKindNotColumn | kKindDuplicate)) && f->tableSlot == slot;
    });
  };
  for (int s = 1; s < 100; ++s)
    if (forEachJoinKey(*this, s, [&](int32_t key) { return key == position; }) && readsColumnOf(s)) return 1;
  return 0;
}

int CKesComposite::JoinKeysUsable() {
  const uint32_t refused = isXbase() ? 0x2D00 : 0x2C00;
  for (int s = 1; s < 100; ++s)
    if (forEachJoinKey(*this, s, [&](int32_t key) {
          const FieldRecord* f = FieldByIndex(uint32_t(key));
          return f && (f->kind & refused);
        }))
      return 0;
  return 1;
}

int CKesComposite::IsInvalidName(std::string_view text) {
  auto letter = [](char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); };
  if (text.empty() || !letter(text[0])) return 1;
  for (char ch : text)
    if (!letter(ch) && !isDigit(ch) && ch != '_') return 1;
  return 0;
}

void CKesComposite::ClearDependencyMarks() {
  constexpr uint32_t kMarks = kKindWorkMark | kKindDeleteMark;
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) f->kind &= ~kMarks;
  for (UserFunctionRecord* u = m_expr.userFunctions(); u; u = u->next) u->typeWord &= ~kMarks;
}

FieldRecord* CKesComposite::FindNamedStatementField(const FieldRecord* like) const {
  if (!like) return nullptr;
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) {
    if (f->tableSlot == kSlotResultTable && !f->isDuplicate() && !f->isCalculated() &&
        compareNoCase(f->name, like->name) == 0)
      return f;
  }
  return nullptr;
}

}  // namespace kes
