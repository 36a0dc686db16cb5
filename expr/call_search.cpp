/*
** Searches of compiled code for function calls: whether a code calls a
** given built-in or user function, which user functions and calculations
** depend on a user function (marks 0x10 and 0x20, read and cleared by the
** compile requests), and whether the report uses COPY.
**
** The walks step over every instruction by its length, so literal bytes
** that happen to equal a call opcode are never taken for a call.
*/
#include "expr/expr_engine.h"
#include "expr/eval_context.h"
#include "expr/opcodes.h"
#include "expr/user_function.h"

namespace kes {

namespace {

constexpr int kSlotCopy = 69;
constexpr uint32_t kMarks = 0x10 | 0x20;

// The code of a field for the caller searches: a calculated field's code,
// and for the direct-caller search also a total's condition.
CodeSpan callerCode(const FieldRecord* f, bool withTotals) {
  if (f->isDuplicate()) return {};
  if (f->isCalculated() && !f->isTotal()) return f->code;
  if (withTotals && f->isTotal()) return f->conditionCode;
  return {};
}

}  // namespace

bool ExprEngine::FindBuiltinCall(CodeSpan code, int n, bool builtin) {
  uint8_t wanted = builtin ? kOpBuiltin : kOpUserCall;
  return forEachInstruction(code, [&](const uint8_t* p) {
    return *p == wanted && (loadWord(p + 1) & kCallIdMask) == uint32_t(n);
  });
}

bool ExprEngine::MarkFunctionCallers(int id) {
  EvalContext& c = ctx();
  for (FieldRecord* f = c.firstField(); f; f = f->nextInList) f->kind &= ~kMarks;
  bool callers = false;
  for (UserFunctionRecord* u = m_userFunctions; u; u = u->next) {
    u->typeWord &= ~kMarks;
    if (u->id == id) u->typeWord |= kMarks;
  }
  for (UserFunctionRecord* u = m_userFunctions; u; u = u->next) {
    if (u->id != id && FindBuiltinCall(u->code, id, false)) {
      u->typeWord |= kMarks;
      callers = true;
    }
  }
  for (FieldRecord* f = c.firstField(); f; f = f->nextInList) {
    if (FindBuiltinCall(callerCode(f, true), id, false)) {
      f->kind |= kMarks;
      callers = true;
    }
  }
  return callers;
}

bool ExprEngine::MarkFunctionDependents(int id) {
  EvalContext& c = ctx();
  for (FieldRecord* f = c.firstField(); f; f = f->nextInList) f->kind &= ~kMarks;
  bool any = false;
  for (UserFunctionRecord* u = m_userFunctions; u; u = u->next) {
    if (u->id == id) {
      u->typeWord |= 0x20;
    } else if (FindBuiltinCall(u->code, id, false)) {
      u->typeWord |= 0x10;
      any = true;
    }
  }
  // Spread the marks to indirect callers until a round adds nothing.
  for (bool added = true; added;) {
    added = false;
    for (UserFunctionRecord* u = m_userFunctions; u; u = u->next) {
      if (!(u->typeWord & 0x10)) continue;
      u->typeWord = (u->typeWord & ~0x10u) | 0x20;
      for (UserFunctionRecord* w = m_userFunctions; w; w = w->next) {
        if (w == u || (w->typeWord & (0x20 | 0x10))) continue;
        if (FindBuiltinCall(w->code, u->id, false)) {
          w->typeWord |= 0x10;
          added = any = true;
        }
      }
    }
  }
  for (UserFunctionRecord* u = m_userFunctions; u; u = u->next) {
    if (!(u->typeWord & 0x20)) continue;
    for (FieldRecord* f = c.firstField(); f; f = f->nextInList) {
      if (FindBuiltinCall(callerCode(f, false), u->id, false)) {
        f->kind |= 0x10;
        any = true;
      }
    }
  }
  return any;
}

bool ExprEngine::UsesCopyFunction() {
  refreshRunState();
  MarkUsedUserFunctions();
  for (FieldRecord* f = ctx().firstField(); f; f = f->nextInList)
    if (f->isNeeded() && FindBuiltinCall(callerCode(f, false), kSlotCopy, true)) return true;
  for (UserFunctionRecord* u = m_userFunctions; u; u = u->next)
    if ((u->typeWord & kKindNeeded) && FindBuiltinCall(u->code, kSlotCopy, true)) return true;
  return false;
}

}  // namespace kes
