/*
** The Xbase edition's dependency walk over compiled code: what type an
** expression yields, which file slot's record makes its value final (so
** the evaluation order puts it into that file's node of the scan tree),
** whether it depends on the page or the run position, refers to itself or
** calls a lookup built-in. The compile entry and the evaluation order use
** it in place of the expression engine's own result walk, because the
** levels here are the engine's file slots and their scan tree.
**
** Like every walk over code it steps instruction by instruction and never
** follows a jump; an unknown instruction or one running past the code
** ends it.
*/
#include "composite/composite.h"
#include "data/xbase/composite_xbase.h"
#include "expr/builtin_table.h"
#include "expr/opcodes.h"
#include "expr/reference_marks.h"
#include "expr/user_function.h"
#include "model/field_record.h"

namespace kes {

namespace {

bool isLookupCall(int id) { return (id >= 100 && id <= 103) || id == 128; }

// Option bits the walk sets afresh on the analysed field.
constexpr uint32_t kWalkOptions = 0x02 | kOptCallsQuery | 0x20 | 0x40;
// Dependency bits a user function passes to its callers.
constexpr uint32_t kFunctionDependencyBits = kKindPrevious | kKindOnTotal | kKindRecno | kKindPageNo;

}  // namespace

int CKesComposite::SlotPosition(int slot) const {
  return slot >= 0 && slot < kFileSlots && m_xbase.fileSlot(slot) ? slot : kFileSlots;
}

int CKesComposite::ScanAncestorOfSlot(int position) const {
  const XbaseFileSlot* s = position >= 0 && position < kFileSlots ? m_xbase.fileSlot(position) : nullptr;
  if (!s) return kSlotReportLevel;
  // The master, and a file whose relation level is unresolved, stand for
  // their own level.
  if (position == 0 || s->relationLevel >= 0x80) return s->relationLevel;
  return m_xbase.ScanAncestor(position);
}

int CKesComposite::ScanGroupStartOfSlot(int position) const {
  const int ancestor = ScanAncestorOfSlot(position);
  const XbaseFileSlot* a = ancestor > 0 && ancestor < kFileSlots ? m_xbase.fileSlot(ancestor) : nullptr;
  if (!a || !a->isScan()) return ancestor;
  int start = ancestor;
  int guard = kFileSlots;
  for (const XbaseFileSlot* p = a->prevSibling; p && guard-- > 0; p = p->prevSibling)
    if (p->linkField == a->linkField) start = p->number;
  return start;
}

bool CKesComposite::AnalyzeExpressionDependencies(CodeSpan code, int* length, uint32_t* resultBits,
                                                  uint8_t* level, int* lastField, FieldRecord* field,
                                                  UserFunctionRecord* function) {
  const bool secondCoded = field && field->isTotal();
  if (code.empty()) return secondCoded;
  const BuiltinFunction* table = BuiltinFunctionTable();

  uint32_t type = kKindNumeric;
  ReferenceMarks marks;
  uint32_t& depend = marks.depend;
  uint32_t& options = marks.options;
  bool& pageOrPosition = marks.pageFlag;
  bool lookup = false;
  // The slots used: the deepest relation level seen, the candidate level
  // and the scan ancestor it came from, the last slot and its changes.
  int deepest = -1, candidate = kSlotReportLevel, candidateAncestor = -1;
  int lastSlot = -1, slotChanges = -1;
  if (field) field->flags &= uint8_t(~kFlagCallsLookup);
  if (function) function->typeWord &= ~kFunctionCallsLookup;

  auto useSlot = [&](int slot) {
    if (slot < 0 || slot >= 0x80) return;
    const XbaseFileSlot* s = m_xbase.fileSlot(slot);
    const int depth = s ? s->relationLevel : 0;
    const int position = SlotPosition(slot);
    if (depth > deepest) {
      deepest = depth;
      candidate = candidateAncestor = ScanAncestorOfSlot(position);
    } else if (depth == deepest && ScanAncestorOfSlot(position) != candidateAncestor) {
      candidate = ScanGroupStartOfSlot(position);
    }
    if (slot != lastSlot) {
      lastSlot = slot;
      ++slotChanges;
    }
  };

  auto fieldReference = [&](uint8_t op, uint32_t p, bool firstStep) {
    const FieldRecord* f = FieldByIndex(p);
    if (!f) return;
    type = f->type();
    // The field itself, known by its record: finding its position would
    // walk the list for every calculation analysed.
    if (!secondCoded && field && f == field) {
      marks.selfMark = true;
      return;
    }
    marks.Note(*this, op, *f, p, firstStep, !secondCoded && field);
    useSlot(f->tableSlot == kSlotExcluded ? masterSlot() : f->tableSlot);
  };

  if (secondCoded) fieldReference(kOpField, uint32_t(IndexOfField(field)), true);
  uint8_t previousOp = kOpEnd;
  const uint8_t* endAt = nullptr;
  forEachInstruction(code, [&](const uint8_t* p) {
    const uint8_t op = *p;
    if (op == kOpEnd) {
      endAt = p;
      return true;
    }
    if (int64_t t = ExprEngine::InstructionResultType(op, type); t >= 0) type = uint32_t(t);
    switch (op) {
      case kOpTable: {
        const int slot = int(loadWord(p + 1));
        const XbaseFileSlot* s = slot >= 0 && slot < kFileSlots ? m_xbase.fileSlot(slot) : nullptr;
        if (const FieldRecord* link = s ? FieldByIndex(uint32_t(s->linkField)) : nullptr;
            link && (link->isTotal() || (link->kind & kKindOnTotal)))
          depend |= kKindOnTotal;
        useSlot(slot);
        break;
      }
      case kOpPreviousField:
        depend |= kKindPrevious;
        fieldReference(op, loadWord(p + 1), false);
        break;
      case kOpField:
        fieldReference(op, loadWord(p + 1), false);
        break;
      case kOpBuiltin: {
        const int id = int(loadWord(p + 1) & kCallIdMask);
        const uint8_t kind = id < kBuiltinSlots ? table[id].resultKind : 0;
        if (kind != kResultArgument) type = ExprEngine::ResultKindTypeBits(kind);
        if (!marks.NoteBuiltinCall(id, previousOp, field) && isLookupCall(id)) lookup = true;
        break;
      }
      case kOpUserCall:
        if (const UserFunctionRecord* u = m_expr.FindUserFunctionById(loadWord(p + 1))) {
          if (u->typeWord & kFunctionCallsLookup) lookup = true;
          depend |= u->typeWord & kFunctionDependencyBits;
          if (u->typeWord & (kKindRecno | kKindPageNo)) pageOrPosition = true;
          type = ExprEngine::ResultKindTypeBits(u->resultKind);
        }
        break;
      default:
        break;
    }
    previousOp = op;
    return false;
  });

  uint8_t levelCode = pageOrPosition  ? uint8_t(kSlotPageLevel)
                      : slotChanges > 0 ? uint8_t(candidate)
                      : slotChanges == 0 ? uint8_t(lastSlot)
                                         : uint8_t(kSlotReportLevel);
  if (field) {
    if (marks.selfMark) {
      if (levelCode == kSlotReportLevel) levelCode = kSlotPageLevel;
      field->flags |= kFlagSelfReference;
    } else {
      field->flags &= uint8_t(~kFlagSelfReference);
    }
    if (marks.preprocessedRef && !marks.otherTotal) field->flags |= kFlagPreprocessed;
    else field->flags &= uint8_t(~kFlagPreprocessed);
    field->options = (field->options & ~kWalkOptions) | options;
    if (lookup) field->flags |= kFlagCallsLookup;
  }
  if (function && lookup) function->typeWord |= kFunctionCallsLookup;
  if (length) *length = int(endAt ? endAt - code.data() + 1 : ptrdiff_t(code.size()));
  if (resultBits) *resultBits = type | depend;
  if (level) *level = levelCode;
  if (lastField) *lastField = marks.lead;
  return secondCoded;
}

}  // namespace kes
