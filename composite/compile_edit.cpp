/*
** Compile requests: an edit of a calculation, a total's condition, a
** parameter's default or validation, or a user function is compiled and
** installed on trial, the whole report is checked against it, and the
** caller then commits or cancels it.
**
** The trial swaps the new code (and name) into the edited item and keeps
** the old ones in the open request (document/compile_request.h); a failed
** check or a cancel swaps them back. Every block the trial needs is taken
** before anything of the report changes, so running out of memory leaves
** the report as it was.
*/
#include <algorithm>
#include <new>

#include "composite/composite.h"
#include "expr/builtin_table.h"
#include "expr/opcodes.h"
#include "expr/user_function.h"
#include "expr/value_model.h"
#include "model/table_slot.h"
#include "platform/bytes.h"
#include "platform/edition.h"
#include "platform/helpers.h"

namespace kes {

namespace {

// The parts of a field's kind that its expression decides. A compile replaces these bits with the
// parser's result and keeps the others, such as the needed mark, as they were.
constexpr uint32_t kDerivedBits = kKindTypeMask | kKindOnTotal | kKindRecno | kKindPageNo;
// During a trial the work mark stands for a dependant that still compiles and the delete mark for
// one that does not. Both spread the search further, so they are mostly tested together.
constexpr uint32_t kMarks = kKindWorkMark | kKindDeleteMark;
constexpr int kStoredTextLimit = 2048;

// Runs an allocating step: false when the heap (or the tests' injected
// failure) refuses it.
template <class Step>
bool allocate(Step step) {
  if (heapAllocationFails()) return false;
  // Only a refused allocation becomes false; other exceptions pass through. A step may stop
  // halfway, so callers let it fill locals, scratch records or the open edit, and swap the results
  // into the report afterwards.
  try {
    step();
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// The kinds handled by the field half of the requests. CompileExpression, the commit and the
// cancel send every other kind to the user function half.
bool isFieldKind(uint8_t kind) {
  return kind == kCompileCalculation || kind == kCompileTotalCondition || kind == kCompileCalculation2 ||
         kind == kCompileParameter || kind == kCompileValidation;
}
// Conditions yield code beside the field's own: they carry no name, leave the field's type alone
// and are parsed without a calculation to belong to.
bool isConditionKind(uint8_t kind) { return kind == kCompileTotalCondition || kind == kCompileValidation; }

// Cuts blanks only, not tabs or line ends. The result is a view into the argument, so that text
// must stay unchanged while the view is in use.
std::string_view trimmedRight(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The stored form of a text: its trimmed length plus the growth reserve,
// padded with blanks. False when that passes the compile limit.
bool storedLength(std::string_view text, int32_t reserve, size_t* length) {
  *length = text.size() + size_t(std::max(0, reserve));
  // One more byte is counted than the text and its reserve. With a reserve of 100, a trimmed text
  // of 1947 characters gives 2047 and passes, while 1948 gives 2048 and is refused.
  return *length + 1 <= size_t(kStoredTextLimit);
}

// True when the code loads the field at this list position, either its current or its previous
// value. The position is the word right after the opcode.
bool codeReadsField(CodeSpan code, int position) {
  return forEachInstruction(code, [&](const uint8_t* p) {
    return (*p == kOpField || *p == kOpPreviousField) && int(loadWord(p + 1)) == position;
  });
}

// The default display formats of a calculation's type.
void applyDefaultFormat(FieldRecord* f) {
  // Type 0 is character. A type not listed keeps the format it had, and the second format is set
  // only for the types that show a time.
  switch (f->type()) {
    case kKindNumeric: f->format = kFormatNumeric; break;
    case kKindDate: f->format = kFormatDate; break;
    case kKindMemo: f->format = 65; break;
    case kKindDateTime: f->format = kFormatDate, f->format2 = kFormat2DateTime; break;
    case kKindTime: f->format = kFormatTime, f->format2 = kFormat2Time; break;
    case 0: f->format = kFormatCharacter; break;
    default: break;
  }
}

// The stored text of a field that may call a user function: a
// parameter's validation, a calculation's expression, a total's condition.
std::string& callingText(FieldRecord* f) {
  // The parameter test comes first because a parameter is also marked as a calculation when it is
  // compiled; the other order would return its default instead of its validation.
  return f->isParameter() ? f->validationText : f->isCalculated() ? f->expressionText : f->conditionText;
}
// Chooses in the same order as callingText, so that a call found in this code is a call written in
// the text that gets renamed.
CodeSpan callingCode(const FieldRecord* f) {
  return f->isParameter()    ? CodeSpan(f->validationCode)
         : f->isCalculated() ? CodeSpan(f->code)
                             : CodeSpan(f->conditionCode);
}

// The library's errors of a failed write and a failed delete.
constexpr int kUdfWriteFailed = 6, kUdfDeleteFailed = 7;

// Declaration errors 1-9 as compile errors.
constexpr int kDeclarationErrors[10] = {0, 46, 47, 48, 49, 50, 51, 24, 52, 53};

}  // namespace

// One literal (a number possibly negated, true, false, a string, a date, a
// date-time or a time) followed by the end code. Every operand is checked
// against the end of the code before it is skipped.
bool IsLiteralExpression(std::span<const uint8_t> code) {
  size_t at = 0;
  auto skip = [&](size_t n) {
    // Comparing with the bytes that remain, instead of adding n to the position, keeps a huge
    // string length from wrapping round and passing the test.
    if (code.size() - at < n) return false;
    at += n;
    return true;
  };
  if (code.empty()) return false;
  switch (code[at++]) {
    case kOpNumber:
      // A negative number is its positive value followed by the negate code, so one negate is
      // accepted after the nine operand bytes.
      if (!skip(9)) return false;
      if (at < code.size() && code[at] == kOpNegate) ++at;
      break;
    case kOpTrue: case kOpFalse: break;
    // The operand is a four-byte length and then the characters. For a string of 2 characters the
    // position goes from 1 to 5 to 7, and the byte at 7 must be the end code.
    case kOpString: {
      if (!skip(4)) return false;
      if (!skip(loadU32(code.data() + at - 4))) return false;
      break;
    }
    case kOpDate: if (!skip(4)) return false; break;
    case kOpDateTime: if (!skip(12)) return false; break;
    case kOpTime: if (!skip(8)) return false; break;
    default: return false;
  }
  // In a longer expression such as 2+3 another opcode stands here, so it is no literal. Code that
  // stops without an end code is refused too.
  return at < code.size() && code[at] == kOpEnd;
}

// ---- Re-compiles of single items ----

int CKesComposite::CompileFieldExpression(FieldRecord* f, int store) {
  // Compiles the stored text again. The result is 0, 1 for a text that does not parse or gives
  // another type, 25 for one too long, or 24 for no memory. Without store it is only a test, which
  // the trials use to sort dependants into valid and invalid.
  bool total = f->isTotal();
  std::string& text = total ? f->conditionText : f->expressionText;
  std::string_view trimmed = trimmedRight(text);
  // A total without a condition has nothing to compile, and that counts as success.
  if (total && trimmed.empty()) return 0;
  int position = 0, length = 0, kind = 0, linked = -1;
  uint8_t slot = 0;
  if (m_expr.ParseExpression(trimmed, &position, &length, &kind, &slot, &linked, total ? nullptr : f,
                             nullptr, 2))
    return 1;
  // A calculation may not change type here: the fields and formats that depend on it were set up
  // for the old type, and only a full edit request deals with that.
  if (!total && (uint32_t(kind) & kKindTypeMask) != f->type()) return 1;
  size_t size = 0;
  if (!storedLength(trimmed, m_expr.nameGrowthReserve, &size)) return 25;
  // A check without storing changes nothing of the field, not even the
  // padding of its text: a cancelled edit leaves its dependants as they were.
  if (!store) return 0;
  std::string stored;
  std::vector<uint8_t> code;
  // The text and the code are both built in locals first, so a refused allocation leaves the field
  // with a matching pair. The code is copied because the next parse reuses the compile buffer.
  if (!allocate([&] {
        stored.assign(trimmed);
        stored.resize(size, ' ');
        code.assign(m_expr.compileBuffer(), m_expr.compileBuffer() + length);
      }))
    return 24;
  text.swap(stored);
  if (total) {
    f->conditionCode.swap(code);
    f->conditionKind = uint32_t(kind);
  } else {
    f->code.swap(code);
    f->kind = (f->kind & ~kDerivedBits) | (uint32_t(kind) & kDerivedBits) | kKindCalculated | kKindNotColumn;
    f->tableSlot = slot;
    f->linkedField = linked;
  }
  return 0;
}

int CKesComposite::CompileFunctionExpression(UserFunctionRecord* function, int store) {
  // Compiling with store writes straight into the function's record. The detailed error is reduced
  // to 1, since callers only ask whether it still compiles.
  if (store) return CompileUserFunction(function, 2, nullptr) ? 1 : 0;
  // Without storing, a copy is compiled: the function keeps its code.
  UserFunctionRecord scratch;
  if (!allocate([&] {
        scratch.id = function->id;
        scratch.declaration = function->declaration;
        scratch.bodyText = function->bodyText;
      }))
    return 24;
  return CompileUserFunction(&scratch, 2, nullptr) ? 1 : 0;
}

// Checks a text while it is being edited, without opening a trial: everything is compiled into
// scratch records that vanish on return. The error position is reported for the caller to show,
// and m_edit is not touched.
int CKesComposite::PrepareUserFunctionEdit(CompileRequest* r) {
  std::string_view text = trimmedRight(r->text);
  m_expr.allFieldsVisible = 1;
  int position = 0, error = 0;
  if (isFieldKind(r->kind)) {
    FieldRecord scratch;
    scratch.kind = kKindCalculated | kKindNotColumn;
    int length = 0, kind = 0, linked = -1;
    uint8_t slot = 0;
    error = m_expr.ParseExpression(text, &position, &length, &kind, &slot, &linked,
                                   isConditionKind(r->kind) ? nullptr : &scratch, nullptr, 1);
    r->errorPosition = position;
    return error;
  }
  UserFunctionRecord scratch;
  if (!allocate([&] {
        // A new function is checked under the id it will get, so its name
        // meets the same checks as when it is stored.
        scratch.id = r->function ? r->function->id : NextUserFunctionId(m_expr.userFunctions());
        scratch.declaration = trimmedRight(r->name);
        scratch.bodyText = text;
      })) {
    r->status = 0;
    return 24;
  }
  bool inDeclaration = false;
  error = CompileUserFunction(&scratch, 1, &position, &inDeclaration);
  r->errorPosition = position;
  if (error && inDeclaration) {
    r->status = 1;
    // Only 1 to 9 are translated: declaration error 3 becomes 48, and 7 becomes 24, the code for
    // lack of memory. Larger codes are compile errors already and pass unchanged.
    return error >= 1 && error <= 9 ? kDeclarationErrors[error] : error;
  }
  return error;
}

// ---- The field kinds ----

void CKesComposite::undoFieldTrial() {
  // Takes back whatever part of the trial has been done, judging by the flags in m_edit. Swapping
  // is its own reverse, so each exchange made by the trial is simply made again.
  ExpressionEdit& e = m_edit;
  FieldRecord* f = e.field;
  if (e.codesAside)
    for (auto& [dependant, code] : e.invalid) dependant->code.swap(code);
  // A new field is deleted whole, so none of its parts need restoring. An existing one is swapped
  // back only if the trial was installed; after a parse error e.code is still empty and a swap
  // would wipe the field's code.
  if (e.mode == 0) {
    if (f) DeleteField(f, 0x2);
  } else if (f && e.installed) {
    if (e.kind == kCompileTotalCondition) {
      f->conditionCode.swap(e.code);
      f->conditionKind = e.oldConditionKind;
    } else if (e.kind == kCompileValidation) {
      f->validationCode.swap(e.code);
    } else {
      f->code.swap(e.code);
      f->kind = e.oldKind;
      f->linkedField = e.oldLinked;
      f->tableSlot = e.oldSlot;
      f->options2 = e.oldOptions2;
      if (e.nameChanged) f->name.swap(e.name);
      // Duplicates carry the table slot of the field they repeat, so they followed the trial's
      // slot and must now follow the restored one.
      for (FieldRecord* g = m_pFieldList; g; g = g->nextInList)
        if (g->isDuplicate() && g->linkedField == e.position) g->tableSlot = f->tableSlot;
    }
  }
  ClearFieldMarks(false);
  // The order was worked out from the trial's code, so it is computed again once the old code is
  // back.
  OrderByDependency();
  e = ExpressionEdit();
}

int CKesComposite::failFieldTrial(CompileRequest* r, int error, int position) {
  // The undo clears m_edit and may delete the field. Anything the caller wants to report, such as
  // the culprit's name, has to be copied before this call.
  undoFieldTrial();
  r->errorPosition = position;
  if (error == 24) r->status = 0;
  return error;
}

// Installs the new code on trial and tests the report against it. On 0 the edit stays open, with
// its old state in m_edit, until it is committed or cancelled; on an error found after the trial
// has begun, everything is already undone.
int CKesComposite::compileFieldRequest(CompileRequest* r, int* dependants) {
  ExpressionEdit& e = m_edit;
  // The status tells the caller where the error lies: 2 for the text, 1 for the name, 0 for lack
  // of memory. It starts at 2 and is changed where one of the others applies.
  r->status = 2;
  r->errorPosition = 0;
  bool condition = isConditionKind(r->kind);
  if (!condition && !r->name.empty()) {
    if (int error = ValidateCalculationName(r->name, r->field)) {
      r->status = 1;
      return error;
    }
  }
  m_expr.allFieldsVisible = 1;
  std::string_view text = trimmedRight(r->text);
  std::string name;
  if (!condition && !allocate([&] { name = r->name; })) return r->status = 0, 24;

  // What the field is and what uses it.
  e.kind = r->kind;
  FieldRecord* f = r->field;
  if (f) {
    // How the report uses the field is noted before its code changes, and the later checks rely on
    // these notes. A new field skips this, since nothing can refer to it yet.
    e.mode = 1;
    e.position = IndexOfField(f);
    e.usedByCalcs = FindCalcUsingField(e.position) != nullptr;
    e.joinKey = isJoinKeyField(f, e.position);
    e.totalled = IsTotalledField(e.position);
    e.sortOrGroup = IsSortField(e.position) || IsGroupField(e.position);
    e.bandLine = m_pHost && m_pHost->IsBandLineConditionField(e.position);
    e.criteria = KesCompositeCriteria::CountCriteriaRefs(m_criteria.data(), m_criteria.size(), e.position);
  } else {
    e.mode = 0;
    if (heapAllocationFails() || !(f = NewFieldRecord())) return r->status = 0, 24;
    f->kind = kKindNotColumn;
    // The new record is taken to be the last of the list, so its position is the count less one.
    e.position = m_fieldCount - 1;
  }
  e.field = f;
  e.open = true;
  // An empty condition means that the condition is removed. Nothing is installed on trial; the
  // commit clears the stored text and code, and a cancel has nothing to swap.
  if (condition && text.empty()) {
    e.empty = true;
    return 0;
  }

  int position = 0, length = 0, kind = 0, linked = -1;
  uint8_t slot = 0;
  // A new field takes its name before the parse, so an error can name it as the culprit. An
  // existing field keeps its old name until the code is installed, so a parse error leaves no name
  // to restore.
  if (!condition && e.mode == 0) f->name.swap(name);
  int error = m_expr.ParseExpression(text, &position, &length, &kind, &slot, &linked, condition ? nullptr : f,
                                     nullptr, e.mode == 1 ? 2 : 1);
  if (error) {
    if (error == 43 && r->culprit.empty()) r->culprit = f->name;
    return failFieldTrial(r, error, position);
  }
  size_t size = 0;
  if (!storedLength(text, m_expr.nameGrowthReserve, &size)) return failFieldTrial(r, 25, 0);
  std::vector<uint8_t> code;
  // The code is copied out now because testing the dependants below parses their texts and
  // overwrites the compile buffer.
  if (!allocate([&] {
        e.text.assign(text);
        e.text.resize(size, ' ');
        code.assign(m_expr.compileBuffer(), m_expr.compileBuffer() + length);
      }))
    return failFieldTrial(r, 24, 0);
  uint32_t type = uint32_t(kind) & kKindTypeMask;
  e.typeChanged = e.mode == 1 && !condition && f->isCalculated() && type != f->type();

  // The trial.
  if (r->kind == kCompileTotalCondition) {
    // The first swap moves the old code into the edit, the second puts the new code into the
    // field. The undo then needs just one swap.
    f->conditionCode.swap(e.code);
    f->conditionCode.swap(code);
    e.oldConditionKind = f->conditionKind;
    f->conditionKind = uint32_t(kind);
  } else if (r->kind == kCompileValidation) {
    e.code.swap(f->validationCode);
    f->validationCode.swap(code);
  } else {
    e.oldKind = f->kind;
    e.oldLinked = f->linkedField;
    e.oldSlot = f->tableSlot;
    e.oldOptions2 = f->options2;
    f->code.swap(e.code);
    f->code.swap(code);
    f->linkedField = linked;
    f->tableSlot = slot;
    // The result's type and its total, record number and page number bits replace the old ones;
    // the other bits of the field survive the edit.
    f->kind = (e.oldKind & ~kDerivedBits) | (uint32_t(kind) & kDerivedBits) | kKindCalculated | kKindNotColumn;
    if (r->kind == kCompileParameter) f->options2 |= kOpt2Parameter;
    if (e.mode == 1 && !name.empty() && f->name != name) {
      e.nameChanged = true;
      // For a field Total renamed Sum, e.name first takes Sum, and the second swap leaves Sum in
      // the field and Total in e.name. From here on e.name is the old name.
      e.name.swap(name);
      f->name.swap(e.name);
    }
    for (FieldRecord* g = m_pFieldList; g; g = g->nextInList)
      if (g->isDuplicate() && g->linkedField == e.position) g->tableSlot = f->tableSlot;
  }
  e.installed = e.codeChanged = true;
  ClearFieldMarks(false);

  // A new type: the calculations that read the field must still compile.
  if (e.typeChanged && e.usedByCalcs) {
    f->kind |= kKindWorkMark;
    // Spreads from the edited field to its readers, then to theirs, even through a reader that no
    // longer compiles. The passes repeat until one marks nothing, because a reader may stand
    // earlier in the list than the field it reads. The inner loop ends only if FindCalcUsingField
    // passes over calculations already marked.
    for (bool more = true; more;) {
      more = false;
      int i = 0;
      for (FieldRecord* g = m_pFieldList; g; g = g->nextInList, ++i) {
        if (!(g->kind & kMarks)) continue;
        while (FieldRecord* user = FindCalcUsingField(i)) {
          user->kind |= CompileFieldExpression(user, false) ? kKindDeleteMark : kKindWorkMark;
          more = true;
        }
      }
    }
    // The work calculation is tested apart from the list. If it cannot take the new type the whole
    // edit is refused, rather than the calculation being listed as an invalid dependant.
    FieldRecord* work = m_expr.workCalculation;
    if (work && codeReadsField(work->code, e.position) && CompileFieldExpression(work, false)) {
      ClearFieldMarks(false);
      return failFieldTrial(r, 26, 0);
    }
    int marked = 0, invalid = 0;
    for (FieldRecord* g = m_pFieldList; g; g = g->nextInList) {
      if (g->kind & kMarks) ++marked;
      if (g->kind & kKindDeleteMark) ++invalid;
    }
    // The edited field carries a mark too and is taken off. With two valid readers and one
    // invalid, four fields are marked and three are dependants. Reserving both lists next means
    // that filling them cannot run out of memory.
    e.dependants = marked - 1;
    if (!allocate([&] {
          e.invalid.reserve(size_t(invalid));
          e.valid.reserve(size_t(marked - invalid));
        })) {
      ClearFieldMarks(false);
      return failFieldTrial(r, 24, 0);
    }
    for (FieldRecord* g = m_pFieldList; g; g = g->nextInList) {
      if (!(g->kind & kMarks) || g == f) continue;
      if (g->kind & kKindDeleteMark) {
        e.invalid.emplace_back(g, std::vector<uint8_t>());
        // The invalid reader's code is set aside, leaving it empty, so the checks of the report do
        // not work with code made for the old type.
        g->code.swap(e.invalid.back().second);
      } else {
        e.valid.push_back(g);
      }
    }
    e.codesAside = true;
    ClearFieldMarks(false);
  }

  error = checkFieldTrial(r, uint32_t(kind));
  if (error) return failFieldTrial(r, error, 0);
  // Invalid dependants' codes go back until the commit.
  for (auto& [dependant, saved] : e.invalid) dependant->code.swap(saved);
  // Tells the undo that the codes are back in their fields; a further swap would take them away
  // again.
  e.codesAside = false;
  // The marks stand until the commit or the cancel: the warning before
  // the commit lists the dependants marked invalid.
  if (e.dependants) {
    f->kind |= kKindWorkMark;
    for (FieldRecord* g : e.valid) g->kind |= kKindWorkMark;
    for (auto& entry : e.invalid) entry.first->kind |= kKindDeleteMark;
  }
  *dependants = e.dependants;
  return 0;
}

// The checks of the whole report against the installed trial: 0 or the
// first error, in the order the dialogs report them.
int CKesComposite::checkFieldTrial(CompileRequest* r, uint32_t resultKind) {
  ExpressionEdit& e = m_edit;
  FieldRecord* f = e.field;
  // The ordering runs first, but a cycle it finds is reported near the end, where it replaces the
  // errors of the checks before it.
  FieldRecord* cycle = OrderByDependency();
  const uint32_t k = f->kind;
  const FieldRecord* work = m_expr.workCalculation;
  bool workReads = work && codeReadsField(work->code, e.position);
  int error = 0;
  auto check = [&](bool failed, int code) {
    // The first failure is kept: a page number calculation used both for sorting and as a join key
    // gives 31, not 32. The arguments are evaluated even when an error is already set, so those
    // tests still run.
    if (!error && failed) error = code;
  };
  if (!isConditionKind(r->kind)) {
    if (k & kKindOnTotal) {
      check(!f->isPreprocessedTotal() && !m_criteria.empty() &&
                !m_selection.CheckTotalFilterChange(f, m_criteria.data(), m_criteria.size()).empty(),
            61);
      check(e.bandLine && m_pHost && !m_pHost->ValidateBandLineFields(), 27);
      if (e.sortOrGroup && m_pHost && !m_pHost->ValidateSortGroupFields())
        check(true, f->isPreprocessedTotal() && (f->options & 0x2) ? 28 : 29);
    }
    if (k & kKindPageNo) {
      check(e.sortOrGroup, 31);
      check(e.joinKey, 32);
      check(workReads, 33);
    }
    if (k & kKindRecno) {
      check(e.joinKey, 34);
      check(workReads, 35);
      check(e.sortOrGroup, 36);
    }
    if (k & kKindMemo) {
      check(e.sortOrGroup, 37);
      check(e.joinKey, 38);
    }
    check((k & kKindPrevious) && e.sortOrGroup, 39);
    check((f->flags & 0x40) && e.sortOrGroup, 40);
  }
  // A parameter's default must be a plain constant. This is assigned directly, so it takes the
  // place of an earlier error.
  if (r->kind == kCompileParameter && !IsLiteralExpression(f->code)) error = 68;
  if (e.typeChanged) {
    // Reading calculations can be compiled for a new type, but selection criteria, incompatible
    // links and totals cannot follow it, so their use of the field refuses the change.
    check(e.criteria, 26);
    check(e.joinKey && linkTypeChangeRefused(e.position, e.oldKind & kKindTypeMask, f->type()), 41);
    check(e.totalled, 42);
  }
  if (isConditionKind(r->kind)) {
    // A condition's result is judged by the parser's kind, since the field's own kind describes
    // the field and is not changed by its condition.
    check(resultKind & kKindOnTotal, 65);
    check(resultKind & kKindMemo, 66);
  }
  if (cycle) {
    error = 43;
    r->culprit = cycle->name;
  }
  if (!isConditionKind(r->kind) && CreatesCircularJoin(f, e.position)) {
    error = 43;
    r->culprit = f->name;
  }
  if (!error && !isXbase() && e.mode == 1 && !isConditionKind(r->kind) &&
      dataAccess().TranslateCalcToSql(*f)) {
    // When the translation to SQL reports a failure, the field and everything that depends on it
    // are marked afresh, and a join key among them refuses the edit unless it has the
    // kOptCallsSqlExp option.
    ClearFieldMarks(false);
    f->kind |= kKindWorkMark;
    MarkDependentsQuiet();
    for (const FieldRecord* g = m_pFieldList; g && !error; g = g->nextInList)
      check((g->kind & kMarks) && (g->kind & kKindJoinKey) && !(g->options & kOptCallsSqlExp), 63);
    ClearFieldMarks(false);
  }
  return error;
}

void CKesComposite::commitFieldEdit(QWidget* owner, CompileRequest* r) {
  (void)owner;
  ExpressionEdit& e = m_edit;
  FieldRecord* f = e.field;
  // A removed condition has no trial to finish, so the texts, names and dependants below do not
  // concern it.
  if (e.empty) {
    if (r->kind == kCompileTotalCondition) {
      std::string().swap(f->conditionText);
      f->conditionCode.clear();
      f->conditionKind = 0;
    } else {
      std::string().swap(f->validationText);
      std::vector<uint8_t>().swap(f->validationCode);
    }
    e = ExpressionEdit();
    return;
  }
  bool calculated = !isConditionKind(r->kind);
  ClearFieldMarks(false);
  // Qualifiers of the old table become the new table's.
  if (calculated && e.mode == 1 && e.oldSlot != f->tableSlot && e.oldSlot < 100 && f->tableSlot < 100) {
    // Only slots below 100 are used as an index here, and an entry may be empty, so both tables
    // are tested before their aliases are exchanged.
    TableSlot* from = m_slots[e.oldSlot];
    TableSlot* to = m_slots[f->tableSlot];
    if (from && to) m_expr.RenameInExpressions(-1, e.position, f->tableSlot, from->alias, to->alias);
  }
  // Dependants: the invalid ones must be edited again, the others take
  // code of the new type.
  for (auto& entry : e.invalid) entry.first->code.clear();
  // During the trial these readers were only tested. They are compiled for keeping now, when the
  // edited field's new kind is final.
  for (FieldRecord* dependant : e.valid) CompileFieldExpression(dependant, true);
  std::string* text = r->kind == kCompileTotalCondition ? &f->conditionText
                      : r->kind == kCompileValidation   ? &f->validationText
                                                        : &f->expressionText;
  // The trial exchanged code only, so the text changes here for the first time. It was padded and
  // allocated at the compile, and the swap needs no memory.
  text->swap(e.text);
  if (calculated) {
    // Default formats are for a new field or a new type; an edit that keeps the type keeps the
    // formats the field already has.
    bool fresh = e.mode == 0 || e.typeChanged;
    if (fresh) {
      applyDefaultFormat(f);
      m_expr.CheckExpressionTypes(f->code.data(), f);
    }
    if (e.mode == 1 && !e.typeChanged && f->type() == 0) {
      // Character calculations reading the field are measured again.
      ClearFieldMarks(false);
      f->kind |= kKindWorkMark;
      MarkDependentsQuiet();
      for (FieldRecord* g = m_pFieldList; g; g = g->nextInList)
        if (g != f && (g->kind & kMarks) && g->isCalculated() && g->type() == 0 && !g->code.empty())
          m_expr.CheckTypesKeepFormat(g->code.data(), g);
      ClearFieldMarks(false);
    }
    if (e.mode == 1 && e.typeChanged) {
      for (FieldRecord* g = m_pFieldList; g; g = g->nextInList) {
        if (!g->isDuplicate() || g->linkedField != e.position) continue;
        // After a type change the duplicates' old formats and sizes no longer fit the value, so
        // they take those of the edited field.
        g->format = f->format, g->format2 = f->format2, g->width = f->width, g->decimals = f->decimals;
      }
    }
    if (m_pHost) m_pHost->SetFieldWidth(f, m_pHost->GetFieldWidthChars(f), true);
    if (e.nameChanged) {
      m_expr.RenameInExpressions(1, e.position, 0, e.name, f->name.c_str());
      // The plug-ins' commands name their fields in their data lines.
      RenameInExportCommands(e.name, f->name.str());
      RefreshDuplicateNames();
    }
    if (e.mode == 0) {
      f->flags |= kFlagNewField;
      if (m_pHost) m_pHost->SetCurrentItem(f);
      BuildReadingOrder(true);
    }
  }
  if (m_pHost) m_pHost->SetModifiedFlag();
  if (e.mode == 1) {
    ValidateForRun(nullptr, false);
    FieldChangeNeedsResort(f);
  }
  if (e.codeChanged) {
    ClearFieldMarks(false);
    f->kind |= kKindWorkMark;
    // The edited field is marked as well, so its own use for sorting, criteria or joins sets
    // status bit 0x4 just as a dependant's does.
    MarkDependentsQuiet();
    int i = 0;
    for (const FieldRecord* g = m_pFieldList; g; g = g->nextInList, ++i) {
      if (!(g->kind & kMarks)) continue;
      if (IsSortField(i) || (g->options & kOptUsedByCriteria) || (g->kind & kKindJoinKey)) r->status |= 0x4;
    }
    ClearFieldMarks(false);
    OrderByDependency();
  }
  if (calculated && !isXbase()) {
    dataAccess().TranslateCalcToSql(*f);
    // Only the valid dependants are translated again: the invalid ones have just lost their code.
    for (FieldRecord* dependant : e.valid) dataAccess().TranslateCalcToSql(*dependant);
  }
  r->field = f;
  e = ExpressionEdit();
}

// ---- User functions ----

void CKesComposite::undoFunctionTrial() {
  ExpressionEdit& e = m_edit;
  UserFunctionRecord* u = e.function;
  if (u && e.mode == 0) {
    m_expr.FreeUserFunction(u);
  } else if (u && e.mode == 1) {
    // This also holds after a failed compile: the old code, text and declaration were moved into
    // the edit and the name and argument kinds copied there before the compile began.
    u->code.swap(e.code);
    u->bodyText.swap(e.text);
    u->declaration.swap(e.declaration);
    u->name.swap(e.name);
    u->argKinds.swap(e.argKinds);
    u->argCount = e.argCount;
    u->typeWord = e.oldTypeWord;
    u->resultKind = e.oldResult;
  }
  ClearDependencyMarks();
  e = ExpressionEdit();
}

int CKesComposite::compileFunctionRequest(CompileRequest* r, int* dependants) {
  ExpressionEdit& e = m_edit;
  UserFunctionRecord* u = r->function;
  e.kind = r->kind;
  // On entry status bit 0x1 asks for the function's deletion. Nothing is compiled; the function
  // and its dependents are marked, and the marks must stand until the commit, which deletes
  // whatever carries them. Here the dependants value is only 1 or 0, not a count.
  if (r->status & 0x1) {
    if (!u) return -1;
    bool callers = m_expr.MarkFunctionDependents(u->id);
    if (int status = MarkDependentsChecked()) {
      r->culprit = m_blockingField ? m_blockingField->name : std::string();
      ClearDependencyMarks();
      return status == 3126 ? 54 : -1;
    }
    e.open = true;
    e.mode = 2;
    e.function = u;
    *dependants = callers ? 1 : 0;
    return 0;
  }
  r->status = 2;
  r->errorPosition = 0;
  std::string_view text = trimmedRight(r->text);
  std::string declaration, body;
  if (!allocate([&] {
        declaration.assign(trimmedRight(r->name));
        body.assign(text);
        if (u) {
          e.name = u->name;
          e.argKinds = u->argKinds;
        }
      }))
    return r->status = 0, 24;
  if (u) {
    e.mode = 1;
    // The marking is used only for its answer, whether anything calls the function, and is cleared
    // at once so it cannot mix with the marks of invalid callers.
    e.callers = m_expr.MarkFunctionCallers(u->id);
    ClearDependencyMarks();
    e.oldTypeWord = u->typeWord;
    e.oldResult = u->resultKind;
    e.argCount = u->argCount;
    e.code.swap(u->code);
    e.text.swap(u->bodyText);
    e.declaration.swap(u->declaration);
  } else {
    e.mode = 0;
    if (heapAllocationFails() || !(u = m_expr.NewUserFunction())) return r->status = 0, 24;
  }
  e.function = u;
  e.open = true;
  u->declaration.swap(declaration);
  u->bodyText.swap(body);
  int position = 0;
  bool inDeclaration = false;
  int error = CompileUserFunction(u, e.mode == 1 ? 2 : 1, &position, &inDeclaration);
  if (error) {
    undoFunctionTrial();
    r->errorPosition = position;
    if (inDeclaration) {
      r->status = 1;
      return error >= 1 && error <= 9 ? kDeclarationErrors[error] : error;
    }
    if (error == 24) r->status = 0;
    return error;
  }
  size_t size = 0;
  if (!storedLength(u->bodyText, m_expr.functionGrowthReserve, &size)) {
    undoFunctionTrial();
    return 25;
  }
  if (!allocate([&] { u->bodyText.resize(size, ' '); })) {
    undoFunctionTrial();
    return r->status = 0, 24;
  }
  if (e.mode == 1) {
    e.signatureChanged = u->argCount != e.argCount || u->argKinds.size() != e.argKinds.size();
    // The sizes are known to be equal here, so one index serves both lists. Entry 0 is not
    // compared and bit 0x20 is ignored: kinds 0x21 and 0x01 count as the same.
    for (size_t i = 1; !e.signatureChanged && i < u->argKinds.size(); ++i)
      e.signatureChanged = (u->argKinds[i] & ~0x20u) != (e.argKinds[i] & ~0x20u);
    e.typeChanged = ((u->typeWord ^ e.oldTypeWord) & (0x32F45u | 0x1000u)) != 0;
    e.nameChanged = u->name != e.name;
  }
  // Bit 0x1000 is carried over from the old type word. The comparison above has to come first, as
  // afterwards this bit could no longer show a difference.
  u->typeWord = (u->typeWord & ~0x1000u) | (e.oldTypeWord & 0x1000u);
  if (e.callers && (e.typeChanged || e.signatureChanged)) {
    int count = 0;
    // Each function and calculation is compiled as a test, and those that fail are marked and
    // counted. Unlike a field request, the count leaves out callers that still compile.
    for (UserFunctionRecord* w = m_expr.userFunctions(); w; w = w->next) {
      if (w == u || !CompileFunctionExpression(w, false)) continue;
      w->typeWord |= kKindDeleteMark;
      ++count;
    }
    for (FieldRecord* g = m_pFieldList; g; g = g->nextInList) {
      if (!g->isCalculated() || g->isDuplicate() || !CompileFieldExpression(g, false)) continue;
      g->kind |= kKindDeleteMark;
      ++count;
    }
    *dependants = count;
  }
  return 0;
}

void CKesComposite::showLibraryError(QWidget* owner, int code) {
  // Code 0 shows nothing, so the result of opening the library can be passed in without a test.
  if (code && m_pHost) m_pHost->ShowError(owner, UserFunctionLibraryError(code));
}

void CKesComposite::commitFunctionEdit(QWidget* owner, CompileRequest* r) {
  ExpressionEdit& e = m_edit;
  UserFunctionRecord* u = e.function;
  if (e.mode == 2) {
    DeleteMarkedFields();
    int open = OpenUserFunctionLibrary();
    showLibraryError(owner, open);
    for (UserFunctionRecord* w = m_expr.userFunctions(); w;) {
      // The next record is read first, because this one may be freed in the loop.
      UserFunctionRecord* next = w->next;
      if (w->typeWord & kKindDeleteMark) {
        // The library entry goes before the record that names it. If the library did not open, the
        // function still leaves the report.
        if (!open && DeleteUserFunctionEntry(w)) showLibraryError(owner, kUdfDeleteFailed);
        m_expr.FreeUserFunction(w);
      }
      w = next;
    }
    if (!open) CloseUserFunctionLibrary();
    r->function = nullptr;
    ClearDependencyMarks();
    if (m_pHost) m_pHost->SetModifiedFlag();
    e = ExpressionEdit();
    return;
  }
  // The direct callers, taken before the invalid ones lose their code:
  // a renamed function's name is rewritten in each of their texts.
  std::vector<UserFunctionRecord*> callingFunctions;
  std::vector<FieldRecord*> callingFields;
  if (e.nameChanged && e.callers) {
    for (UserFunctionRecord* w = m_expr.userFunctions(); w; w = w->next)
      if (w != u && ExprEngine::FindBuiltinCall(w->code, u->id, false)) callingFunctions.push_back(w);
    for (FieldRecord* g = m_pFieldList; g; g = g->nextInList)
      if (!g->isDuplicate() && ExprEngine::FindBuiltinCall(callingCode(g), u->id, false)) callingFields.push_back(g);
  }
  int open = OpenUserFunctionLibrary();
  showLibraryError(owner, open);
  // An edited function replaces its entry (under its old name, which a
  // rename deletes); a new one adds its own.
  if (!open && SaveUserFunction(u, e.mode == 1 ? e.name.c_str() : nullptr))
    showLibraryError(owner, kUdfWriteFailed);
  // Callers that no longer compile must be edited again.
  for (UserFunctionRecord* w = m_expr.userFunctions(); w; w = w->next) {
    if (w == u) continue;
    if (w->typeWord & kKindDeleteMark) std::vector<uint8_t>().swap(w->code);
    else if (e.typeChanged || e.signatureChanged) CompileFunctionExpression(w, true);
  }
  for (FieldRecord* g = m_pFieldList; g; g = g->nextInList) {
    // Fields marked at the compile lose their code; the other calculations are compiled again only
    // if the function's type or arguments changed.
    if (g->kind & kKindDeleteMark) g->code.clear();
    else if (e.callers && (e.typeChanged || e.signatureChanged) && g->isCalculated() && !g->isDuplicate())
      CompileFieldExpression(g, true);
  }
  if (!callingFunctions.empty() || !callingFields.empty()) {
    // The texts name the function by its old name: it resolves to the
    // function while they are rewritten.
    std::string newName = u->name;
    u->name = e.name;
    for (UserFunctionRecord* w : callingFunctions) {
      // A body names its arguments: they stand in for the report's fields,
      // as when it compiles.
      std::string name;
      int count = 0, position = 0;
      std::vector<uint8_t> kinds;
      ParseUserFunctionDeclaration(w->declaration, &name, &count, &position, -1, &kinds);
      m_expr.RenameInText(w->bodyText, false, false, true, -1, u->id, false, newName, e.name);
      // Ends the arguments set up by the declaration, so that the next text is not read with this
      // function's arguments.
      EndUserFunctionCompile();
    }
    for (FieldRecord* g : callingFields)
      m_expr.RenameInText(callingText(g), false, false, true, -1, u->id, false, newName, e.name);
    u->name = newName;
    // The callers are saved only now, when their bodies hold the new name. Their own names are
    // unchanged, so each replaces its own entry.
    for (UserFunctionRecord* w : callingFunctions)
      if (!open && SaveUserFunction(w, w->name.c_str())) showLibraryError(owner, kUdfWriteFailed);
  }
  if (!open) CloseUserFunctionLibrary();
  if (e.signatureChanged) {
    ClearFieldMarks(false);
    OrderByDependency();
    for (const FieldRecord* g = m_pFieldList; g; g = g->nextInList)
      if (ExprEngine::FindBuiltinCall(g->code, u->id, false) && g->kind & (kKindJoinKey)) r->status |= 0x4;
  }
  ClearDependencyMarks();
  if (m_pHost) m_pHost->SetModifiedFlag();
  r->function = u;
  e = ExpressionEdit();
}

// ---- The requests ----

int CKesComposite::CompileExpression(CompileRequest* r, int* dependants) {
  int none = 0;
  if (!dependants) dependants = &none;
  *dependants = 0;
  // An edit left open still has its trial in the report. Clearing m_edit without the cancel would
  // lose the old code for good.
  if (m_edit.open) CancelExpressionEdit(r);
  m_edit = ExpressionEdit();
  return isFieldKind(r->kind) ? compileFieldRequest(r, dependants) : compileFunctionRequest(r, dependants);
}

void CKesComposite::CommitExpressionEdit(QWidget* owner, CompileRequest* r) {
  if (!m_edit.open) return;
  // The branch is chosen by the open edit, but the commit also reads the kind from the request, so
  // the caller must pass the request that was compiled.
  if (isFieldKind(m_edit.kind)) commitFieldEdit(owner, r);
  else commitFunctionEdit(owner, r);
}

void CKesComposite::CancelExpressionEdit(CompileRequest* /*request*/) {
  if (!m_edit.open) {
    ClearDependencyMarks();
    return;
  }
  if (isFieldKind(m_edit.kind)) {
    undoFieldTrial();
  } else if (m_edit.mode == 2) {
    // A deletion has changed nothing but marks, so clearing them is the whole cancel.
    ClearDependencyMarks();
    m_edit = ExpressionEdit();
  } else {
    undoFunctionTrial();
  }
}

}  // namespace kes
