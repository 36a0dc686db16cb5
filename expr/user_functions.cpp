/*
** The report's user-function list: records made and freed, the function
** a call names, and the functions that the needed fields call directly
** or through other functions (typeWord bit 0x8000, transient).
**
** Ids are one more than the highest in the list when a record is made,
** so an id names one function for the life of the list.
*/
#include <algorithm>
#include <new>

#include "expr/expr_engine.h"
#include "expr/eval_context.h"
#include "expr/opcodes.h"
#include "expr/user_function.h"

namespace kes {

UserFunctionRecord* ExprEngine::NewUserFunction() {
  UserFunctionRecord* record = new (std::nothrow) UserFunctionRecord;
  if (!record) return nullptr;
  int32_t highest = 0;
  UserFunctionRecord** link = &m_userFunctions;
  for (; *link; link = &(*link)->next) highest = std::max(highest, (*link)->id);
  record->id = highest + 1;
  *link = record;
  return record;
}

void ExprEngine::FreeAllUserFunctions() {
  while (UserFunctionRecord* u = m_userFunctions) {
    m_userFunctions = u->next;
    delete u;
  }
}

UserFunctionRecord* ExprEngine::FindUserFunctionById(uint32_t word) const {
  int32_t id = int32_t(word & kCallIdMask);
  for (UserFunctionRecord* u = m_userFunctions; u; u = u->next)
    if (u->id == id) return u;
  return nullptr;
}

bool ExprEngine::MarkCalledFunctions(CodeSpan code) {
  bool marked = false;
  forEachInstruction(code, [&](const uint8_t* p) {
    if (*p != kOpUserCall) return false;
    UserFunctionRecord* u = FindUserFunctionById(loadWord(p + 1));
    if (u && !(u->typeWord & kKindNeeded)) {
      u->typeWord |= kKindNeeded;
      marked = true;
    }
    return false;
  });
  return marked;
}

void ExprEngine::MarkUsedUserFunctions() {
  for (UserFunctionRecord* u = m_userFunctions; u; u = u->next) u->typeWord &= ~uint32_t(kKindNeeded);
  for (FieldRecord* f = ctx().firstField(); f; f = f->nextInList) {
    if (!f->isNeeded() || f->isDuplicate()) continue;
    MarkCalledFunctions(f->isTotal() ? CodeSpan(f->conditionCode) : CodeSpan(f->code));
  }
  for (bool marked = true; marked;) {
    marked = false;
    for (UserFunctionRecord* u = m_userFunctions; u; u = u->next)
      if ((u->typeWord & kKindNeeded) && MarkCalledFunctions(u->code)) marked = true;
  }
}

}  // namespace kes
