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

#include "expr/builtin_table.h"
#include "expr/builtins_string.h"
#include "expr/expr_engine.h"
#include "expr/eval_context.h"
#include "expr/opcodes.h"
#include "expr/user_function.h"
#include "platform/char_case.h"
#include "platform/edition.h"
#include "platform/paths.h"

namespace kes {

namespace {
// Keeps the engine's functions in a singly linked list headed by m_userFunctions, which owns its
// records. Compiled calls carry an id instead of a pointer, so both call marking and lookup go
// through FindUserFunctionById. MarkUsedUserFunctions starts from the needed fields and spreads
// the mark through function bodies until nothing new is found. Library paths are kept apart from
// the list, one remembered user path per edition.
std::string& rememberedUserLibraryPath() {
  static std::string paths[2];
  return paths[isXbase() ? 1 : 0];
}
}  // namespace

std::string UserFunctionLibraryPath(bool system) {
  std::string folder = withSlash(system ? programFolder() : settingsFolder());
  std::string name = std::string(system ? "sys" : "") + (isXbase() ? "kes.udf" : "ksq.udf");
  std::string found = findFileNoCase(folder, name);
  // A file found on disk keeps its own spelling; otherwise the default name is joined to the
  // folder, so a path comes back even when no file exists.
  std::string path = found.empty() ? folder + name : found;
  if (!system) rememberedUserLibraryPath() = path;
  return path;
}

// The reference is to the remembered string itself, so a later UserFunctionLibraryPath(false) can
// change the text behind it.
const std::string& CurrentUserFunctionLibraryPath() {
  std::string& path = rememberedUserLibraryPath();
  if (path.empty()) UserFunctionLibraryPath(false);
  return path;
}

UserFunctionRecord* ExprEngine::NewUserFunction() {
  UserFunctionRecord* record = new (std::nothrow) UserFunctionRecord;
  if (!record) return nullptr;
  // The id is taken before the record is linked at the tail, so the record's initial id plays no
  // part.
  record->id = NextUserFunctionId(m_userFunctions);
  UserFunctionRecord** link = &m_userFunctions;
  while (*link) link = &(*link)->next;
  *link = record;
  return record;
}

// An empty list gives 1, and ids 1, 2 and 5 give 6: gaps are not filled.
int32_t NextUserFunctionId(const UserFunctionRecord* list) {
  int32_t highest = 0;
  for (const UserFunctionRecord* u = list; u; u = u->next) highest = std::max(highest, u->id);
  return highest + 1;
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

// Returns true only when a function gets its mark for the first time, which is what lets the
// caller's repeated passes end.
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
  // Old marks must go first, or functions no longer called would stay marked and hide their
  // callees from the new-mark test.
  for (UserFunctionRecord* u = m_userFunctions; u; u = u->next) u->typeWord &= ~uint32_t(kKindNeeded);
  for (FieldRecord* f = ctx().firstField(); f; f = f->nextInList) {
    if (!f->isNeeded() || f->isDuplicate()) continue;
    // A total's calls are looked for in its condition, any other field's in its own code.
    MarkCalledFunctions(f->isTotal() ? CodeSpan(f->conditionCode) : CodeSpan(f->code));
  }
  // One pass may miss callees that stand earlier in the list. If A calls B and B calls C in the
  // order C, B, A, the first pass marks B, the second C, and the third finds nothing. Recursive
  // functions end too, as a mark is set once.
  for (bool marked = true; marked;) {
    marked = false;
    for (UserFunctionRecord* u = m_userFunctions; u; u = u->next)
      if ((u->typeWord & kKindNeeded) && MarkCalledFunctions(u->code)) marked = true;
  }
}

void ExprEngine::FreeUserFunctionCode(UserFunctionRecord* function) {
  // Swapping with an empty temporary gives the storage back, which clear() need not do. The record
  // itself stays in the list.
  std::string().swap(function->bodyText);
  std::vector<uint8_t>().swap(function->code);
}

// Walking the links rather than the records lets the head be removed like any other entry. The
// record is deleted even if the list does not hold it.
void ExprEngine::FreeUserFunction(UserFunctionRecord* function) {
  for (UserFunctionRecord** link = &m_userFunctions; *link; link = &(*link)->next) {
    if (*link == function) {
      *link = function->next;
      break;
    }
  }
  delete function;
}

// Returns 0 for a valid name and 1 otherwise. N_x passes; n_x, N_ and N_1 fail.
int ExprEngine::IsValidArgumentName(std::string_view text) {
  constexpr std::string_view kTypeLetters = "LNCDMTA";
  if (text.size() <= 2 || kTypeLetters.find(text[0]) == std::string_view::npos || text[1] != '_' ||
      !isAlphaChar(uint8_t(text[2])))
    return 1;
  for (char ch : text)
    if (!isAlphaChar(uint8_t(ch)) && !isDigit(ch) && ch != '_') return 1;
  return 0;
}

void ExprEngine::ConvertArgumentRefs(UserFunctionRecord* function) {
  std::vector<uint8_t>& code = function->code;
  forEachInstruction(code, [&](const uint8_t* p) {
    size_t at = size_t(p - code.data());
    if (*p == kOpField) {
      // Only the opcode byte changes, so operands and instruction lengths stay as they were during
      // the walk.
      code[at] = kOpArgument;
    } else if (*p == kOpPreviousField) {
      code[at] = kOpArgumentPrevious;
      // The operand counts arguments from 0, but argKinds[0] is the count, so argument 0 has its
      // kind at index 1.
      size_t kind = size_t(loadWord(p + 1)) + 1;
      if (kind < function->argKinds.size()) function->argKinds[kind] |= kArgPrevious;
    }
    return false;
  });
}

}  // namespace kes
