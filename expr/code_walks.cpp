/*
** Walks over compiled code that learn what an expression depends on and
** keep its field operands valid: the result walk (result type, level
** code, lead field, dependency and option bits), the relocation of field
** operands after a field is deleted, and the checks that keep QUERY and
** SQLEXP where they may stand.
**
** Every walk steps instruction by instruction in storage order and never
** follows a jump; an instruction that is unknown or runs past the code
** ends it.
*/
#include <algorithm>
#include <cstring>

#include "expr/expr_engine.h"
#include "expr/eval_context.h"
#include "expr/criteria_stream.h"
#include "platform/edition.h"
#include "expr/builtin_table.h"
#include "expr/opcodes.h"
#include "expr/reference_marks.h"
#include "expr/user_function.h"

namespace kes {

namespace {

// Positions in the built-in function table. A compiled call carries the same number in its operand
// word, so these must move together with the table.
constexpr int kSlotPageNo = 28;
constexpr int kSlotRecNo = 29;
constexpr int kSlotQuery = 70;
constexpr int kSlotSqlExp = 105;
constexpr int kSlotPercomp = 134;
constexpr int kSlotLastPage = 136;
constexpr int kSlotReportPage = 137;

}  // namespace

// The logical bit is tested on its own before the switch, so it decides whatever other bits the
// kind holds. Kinds without a case give 0, which stands for text here as it does for kOpString.
uint32_t ExprEngine::ResultKindTypeBits(uint8_t kind) {
  if (kind & kResultLogicalBit) return kKindLogical;
  switch (kind) {
    case kResultNumber: return kKindNumeric;
    case 9: return kKindMemo;
    case kResultDate: return kKindDate;
    case kResultDateTime: return kKindDateTime;
    case kResultTime: return kKindTime;
    default: return 0;
  }
}

// Answers -1 for an instruction that does not fix the type by itself, such as a field or a call;
// ResultWalk then sets or keeps the type. The wide signed result keeps -1 apart from 0, which is a
// real answer (text).
int64_t ExprEngine::InstructionResultType(uint8_t op, uint32_t previous) {
  switch (op) {
    // Two times add and subtract to a time (a time pairs only with a time,
    // so the right operand's type, the one before, tells).
    case kOpAdd: case kOpSubtract: return previous == kKindTime ? kKindTime : kKindNumeric;
    case kOpDivide: case kOpMultiply: case kOpPower:
    case kOpUnaryPlus: case kOpNegate: case kOpPercent: case kOpNumber: case kOpDateMinusDate:
      return kKindNumeric;
    case kOpTrue: case kOpFalse: case kOpEqual: case kOpNotEqual: case kOpLessEqual:
    case kOpGreaterEqual: case kOpLess: case kOpGreater: case kOpAnd: case kOpOr: case kOpNot:
    case kOpContains:
      return kKindLogical;
    case kOpConcat: case kOpConcatTrim: case kOpString:
      return 0;
    case kOpDatePlusNumber: case kOpDateMinusNumber: case kOpDate:
      return kKindDate;
    case kOpDateTime: return kKindDateTime;
    case kOpTime: return kKindTime;
    case kOpEmptyMemo: return kKindMemo;
    default: return -1;
  }
}

// Accepts just one shape: a string literal, the SQLEXP call and the end. The literal takes 5 bytes
// plus its counted bytes, the call 6 and the end 1, so a count of 5 puts the call at 10 and needs
// exactly 17 bytes. The size is compared before anything at the call's offset is read.
int ExprEngine::IsSqlExpOnly(CodeSpan code) {
  if (code.size() < 5 || code[0] != kOpString) return 0;
  uint32_t count = loadWord(&code[1]);
  size_t call = 5 + size_t(count);
  if (count > code.size() || code.size() != call + 7) return 0;
  return code[call] == kOpBuiltin && loadWord(&code[call + 1]) == uint32_t(kSlotSqlExp) &&
         code[call + 6] == kOpEnd;
}

// SQLEXP in a calculation: only a literal alone may stand in it, and the
// data layer describes it as the field's result column. 0 or an error.
int ExprEngine::sqlExpression(CodeSpan code, FieldRecord* field,
                                    UserFunctionRecord* function, int mode, uint32_t* type) {
  EvalContext& c = ctx();
  if (c.userSqlReport()) return 64;
  if (!field && function) return 67;
  // Set before the shape is checked, so the field carries the option even when the call ends with
  // error 1.
  if (field) field->options |= kOptCallsSqlExp;
  if (!IsSqlExpOnly(code)) return 1;
  if ((mode & 1) && field && m_pfnDescribeSqlExpression) {
    char text[kCompileTextSize];
    // The counted bytes include a last one that is not copied: a count of 5 gives 4 characters.
    // Raising a count of 0 to 1 keeps the subtraction from wrapping, and the upper bound leaves
    // room for the terminating zero.
    size_t n = std::min<size_t>(std::max<uint32_t>(loadWord(&code[1]), 1) - 1, sizeof text - 1);
    std::memcpy(text, &code[5], n);
    text[n] = 0;
    HardSpacesToBlanks(text);
    if (int r = m_pfnDescribeSqlExpression(c, field, text, mode & 4)) return r;
  }
  // Read after the describing call, which receives the record and may set its type. Without a
  // field, the type ResultWalk took from the built-in's result kind stays.
  if (field) *type = field->type();
  return 0;
}

int ExprEngine::ResultWalk(CodeSpan code, int* length, uint32_t* typeWord, uint8_t* level,
                                 int* leadField, FieldRecord* field, UserFunctionRecord* function,
                                 int mode) {
  // Empty code leaves every output and the field's marks untouched, so a caller must not rely on
  // them being set.
  if (code.empty()) return 0;
  EvalContext& c = ctx();
  const BuiltinFunction* table = BuiltinFunctionTable();
  uint32_t type = kKindNumeric;
  // Starts at -1 so that the first table met brings it to 0. It counts changes between
  // neighbouring references, not distinct tables: slots 1, 2, 1 give 2.
  int slotChanges = -1;
  int lastSlot = -1;
  ReferenceMarks marks;
  uint32_t& depend = marks.depend;
  uint32_t& options = marks.options;
  bool& pageFlag = marks.pageFlag;
  bool calculation = field && !field->isTotal();
  // Cleared here because the mask at the end of the walk leaves this option alone; sqlExpression
  // sets it again when the call is still there.
  if (field) field->options &= ~uint32_t(kOptCallsSqlExp);

  auto fieldReference = [&](uint8_t op, uint32_t p, bool firstStep) {
    const FieldRecord* f = c.FieldByIndex(p);
    if (!f) return;
    type = f->type();
    int slot = f->tableSlot == kSlotExcluded ? c.masterSlot() : f->tableSlot;
    // The field itself, known by its record: finding its position would
    // walk the list for every calculation walked.
    if (calculation && f == field) {
      // Leaving before Note keeps the marks of the field's previous walk from feeding into the new
      // ones. Its own table does not count towards the level either.
      marks.selfMark = true;
      return;
    }
    marks.Note(c, op, *f, p, firstStep, calculation);
    if (slot != lastSlot) {
      lastSlot = slot;
      ++slotChanges;
    }
  };

  // A total's code is only its condition, so the total is noted first as a reference of its own.
  // The first-step flag stops Note from treating it as dependent on itself as a total.
  if (field && field->isTotal()) fieldReference(kOpField, uint32_t(c.IndexOfField(field)), true);
  uint8_t previousOp = kOpEnd;
  int error = 0;
  const uint8_t* endAt = nullptr;
  forEachInstruction(code, [&](const uint8_t* p) {
    uint8_t op = *p;
    if (op == kOpEnd) {
      endAt = p;
      return true;
    }
    // Operands come before their operator, so the type left by the last typed instruction is the
    // type of the whole expression.
    int64_t t = InstructionResultType(op, type);
    if (t >= 0) type = uint32_t(t);
    switch (op) {
      case kOpTable: {
        int slot = int(loadWord(p + 1));
        if (slot != lastSlot) {
          lastSlot = slot;
          ++slotChanges;
        }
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
        int slot = int(loadWord(p + 1) & kCallIdMask);
        uint8_t kind = slot < kBuiltinSlots ? table[slot].resultKind : 0;
        // A kind of kResultArgument keeps the type of the instruction before the call, that is, of
        // the last argument.
        if (kind != kResultArgument) type = ResultKindTypeBits(kind);
        if (marks.NoteBuiltinCall(slot, previousOp, field)) {
        } else if (slot == kSlotSqlExp && !isXbase()) {
          error = sqlExpression(code, field, function, mode, &type);
          if (error) return true;
          pageFlag = true;
        }
        break;
      }
      case kOpUserCall: {
        const UserFunctionRecord* u = FindUserFunctionById(loadWord(p + 1));
        if (u) {
          // The function's stored marks stand for its code, which is not entered here. They must
          // therefore be up to date before its callers are walked.
          depend |= u->typeWord & 0xC41;
          if (u->typeWord & 0xC00) pageFlag = true;
          type = ResultKindTypeBits(u->resultKind);
        }
        break;
      }
      default:
        break;
    }
    previousOp = op;
    return false;
  });
  if (error) return error;
  // A page mark outranks the tables. Otherwise no table gives the report level, references that
  // all stay on slot 1 give 1, and slots 1 and 2 mixed give 0.
  uint8_t levelCode = pageFlag ? kSlotPageLevel
                      : slotChanges < 0 ? kSlotReportLevel
                      : slotChanges == 0 ? uint8_t(lastSlot)
                                         : 0;
  if (field) {
    if (marks.selfMark) {
      if (levelCode == kSlotReportLevel) levelCode = kSlotPageLevel;
      field->flags |= kFlagSelfReference;
    } else {
      field->flags &= uint8_t(~kFlagSelfReference);
    }
    // One plain reference to a total-based field that is not preprocessed is enough to withhold
    // the flag, whatever else the code reads.
    if (marks.preprocessedRef && !marks.otherTotal) field->flags |= kFlagPreprocessed;
    else field->flags &= uint8_t(~kFlagPreprocessed);
    // The bits this walk works out are cleared first, so marks of an earlier code do not survive.
    field->options = (field->options & ~uint32_t(0x2 | kOptCallsQuery | 0x20 | 0x40)) | options;
  }
  // The length includes the end instruction. If the walk stopped without meeting one, the whole
  // code counts.
  if (length) *length = int(endAt ? endAt - code.data() + 1 : ptrdiff_t(code.size()));
  if (typeWord) *typeWord = type | depend;
  if (level) *level = levelCode;
  if (leadField) *leadField = marks.lead;
  return 0;
}

void ReferenceMarks::Note(const EvalContext& c, uint8_t op, const FieldRecord& f, uint32_t p, bool firstStep,
                          bool columnMark) {
  // A plain reference to a total, or to a field computed from one: the
  // total's level decides where the value is final.
  if (!firstStep && op == kOpField && (f.isTotal() || (f.kind & kKindOnTotal))) {
    // For a field computed from a total, linkedField holds the total's position; a negative one
    // means there is none to note.
    int g = f.isTotal() ? int(p) : f.linkedField;
    if (const FieldRecord* total = g >= 0 ? c.FieldByIndex(uint32_t(g)) : nullptr) {
      // Grand and page levels are mapped to -2 and -1 so that levels compare as numbers: a total
      // of level 2 takes the lead from a page total, and a page total from a grand total. On a tie
      // the later reference leads.
      int reset = total->resetLevel;
      if (reset == kLevelGrand) {
        reset = -2;
      } else if (reset == kLevelPage) {
        reset = -1;
        options |= 0x40;
      }
      // Must come before the dependency bit is set, or the first total would already count as a
      // second one of another level.
      if ((depend & kKindOnTotal) && reset != leadLevel) options |= 0x20;
      depend |= kKindOnTotal;
      if (!(f.flags & kFlagPreprocessed)) otherTotal = true;
      if (reset >= leadLevel) {
        leadLevel = reset;
        lead = g;
      }
    }
  }
  // Marks pass on one step at a time from the referenced field's stored bits, so that field has to
  // be walked before the ones that read it.
  depend |= f.kind & (kKindPrevious | kKindRecno | kKindPageNo);
  options |= f.options & (kOptCallsQuery | 0x40);
  if (f.flags & kFlagPreprocessed) preprocessedRef = true;
  if (f.flags & kFlagSelfReference) selfMark = true;
  if (columnMark && (!(f.kind & kKindNotColumn) || (f.options & 0x2))) options |= 0x2;
  if (f.tableSlot == kSlotPageLevel) pageFlag = true;
}

// True means the call was dealt with here; false lets ResultWalk go on to its SQLEXP test.
bool ReferenceMarks::NoteBuiltinCall(int id, uint8_t previousOp, FieldRecord* field) {
  if (id == kSlotPageNo || id == kSlotReportPage) {
    depend |= kKindPageNo;
    pageFlag = true;
  } else if (id == kSlotRecNo && previousOp == kOpEmptyArg) {
    // An empty argument right before the call means RECNO was given none. With an argument it
    // leaves no mark.
    depend |= kKindRecno;
    pageFlag = true;
  } else if (id == kSlotQuery) {
    options |= kOptCallsQuery;
  } else if (id == kSlotLastPage) {
    if (field) field->options2 |= kOpt2CallsLastPage;
  } else if (id == kSlotPercomp) {
    pageFlag = true;
  } else {
    return false;
  }
  return true;
}

namespace {
// The bytes of code to change in place.
uint8_t* writableBytes(FieldCode& code) { return code.writableData(); }
// The overloads let the one generic relocation below serve both kinds of code holder.
uint8_t* writableBytes(std::vector<uint8_t>& code) { return code.data(); }
}  // namespace

// Call this while the deleted field is still in the list, since positions are counted with it.
// With field 3 deleted, an operand 5 becomes 4, an operand 2 stays, and an operand 3 empties the
// code.
void ExprEngine::RelocateFieldIndexes(int deleted) {
  EvalContext& c = ctx();
  auto relocate = [deleted](auto& code) {
    bool dangling = forEachInstruction(code, [&](const uint8_t* p) {
      if (*p != kOpField && *p != kOpPreviousField) return false;
      uint32_t position = loadWord(p + 1);
      if (position == uint32_t(deleted)) return true;
      if (position > uint32_t(deleted)) storeWord(writableBytes(code) + (p - code.data()) + 1, position - 1);
      return false;
    });
    // The code read the deleted field: it must be compiled again.
    if (dangling) code.clear();
  };
  int i = 0;
  for (FieldRecord* f = c.firstField(); f; f = f->nextInList, ++i) {
    // Skipped records still advance the position, because the loop header does the counting.
    if (f->isDuplicate() || i == deleted) continue;
    if (f->isTotal()) {
      relocate(f->conditionCode);
    } else if (f->isCalculated()) {
      relocate(f->code);
      relocate(f->validationCode);
    }
  }
}

int ExprEngine::FindQueryCall(CodeSpan code, int* errorPosition, int* error) const {
  bool found = forEachInstruction(code, [](const uint8_t* p) {
    return *p == kOpBuiltin && loadWord(p + 1) == uint32_t(kSlotQuery);
  });
  if (!found) return 0;
  // The position is reported for any QUERY call found, even one that stands alone and gives error
  // 0.
  if (errorPosition) *errorPosition = m_parse.queryOffset;
  // QUERY() standing alone: the empty argument, the call, the end.
  bool alone = code.size() >= 8 && code[0] == kOpEmptyArg && code[1] == kOpBuiltin &&
               loadWord(&code[2]) == uint32_t(kSlotQuery) && code[7] == kOpEnd;
  if (error) *error = alone ? 0 : 56;
  return 1;
}

int ExprEngine::CheckQueryUse(FieldRecord* field, UserFunctionRecord* function,
                                    int* errorPosition) {
  EvalContext& c = ctx();
  CodeSpan code(compileBuffer(), compiledLength());
  // The option comes from ResultWalk, which must have run on this code. It is also inherited from
  // referenced fields, so the code itself may hold no QUERY call.
  if (field && (field->options & kOptCallsQuery)) {
    int error = 0;
    if (FindQueryCall(code, errorPosition, &error) && error) return error;
    // Set again for the inherited case, where FindQueryCall finds nothing and leaves the position
    // unset.
    if (errorPosition) *errorPosition = m_parse.queryOffset;
    int index = c.IndexOfField(field);
    // A field not yet in the list has a negative index and cannot be referred to by position, so
    // both usage checks are passed over.
    if (index >= 0 && c.FindCalcUsingField(index)) return 59;
    if (index >= 0 && KesCompositeCriteria::CountCriteriaRefs(c.criteriaStream().data(), c.criteriaStream().size(), index)) return 60;
    return 0;
  }
  if (!field && function && FindBuiltinCall(code, kSlotQuery, true)) {
    if (errorPosition) *errorPosition = m_parse.queryOffset;
    return 57;
  }
  return 0;
}

}  // namespace kes
