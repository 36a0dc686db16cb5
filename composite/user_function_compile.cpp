/*
** User-function declarations and bodies. A declaration names the function
** and its typed arguments ("TOTALDUE(N_AMOUNT, D_DUE)"); while the body is
** compiled, the report's field list is put aside and one field per
** argument takes its place, so the body's references to its arguments
** compile as field pushes at positions 0 .. count - 1. ConvertArgumentRefs
** then turns them into argument pushes.
*/
#include <algorithm>
#include <new>

#include "composite/composite.h"
#include "expr/builtin_table.h"
#include "expr/builtins_string.h"
#include "expr/parser.h"
#include "expr/user_function.h"
#include "model/field_record.h"
#include "platform/char_case.h"

namespace kes {

namespace {

// Turns a declaration and a body text into code, a result type and a list of argument kinds.
// ParseUserFunctionDeclaration saves the report's field list in m_udfCompile and, on success,
// returns with the argument fields still in its place; CompileUserFunction then parses the body
// against them and calls EndUserFunctionCompile to put the list back. Between those two points
// m_pFieldList and m_fieldCount do not describe the report, so code that needs the report's fields
// must not run there.
constexpr size_t kArgumentNameLength = 31;

bool isNameChar(char ch) { return isAlphaChar(uint8_t(ch)) || isDigit(ch) || ch == '_'; }

// The field kind of an argument's type letter.
uint32_t argumentTypeBits(char letter) {
  switch (letter) {
    case 'A': return kKindDateTime;
    case 'D': return kKindDate;
    case 'L': return kKindLogical;
    case 'M': return kKindMemo;
    case 'N': return kKindNumeric;
    case 'T': return kKindTime;
    default: return 0;
  }
}

// The argument kind (the codes of the built-ins' argument lists) of an
// argument field.
uint8_t argumentKind(uint32_t kind) {
  if (kind & kKindNumeric) return 1;
  if (kind & kKindDate) return 7;
  if (kind & kKindMemo) return 9;
  if (kind & kKindLogical) return 65;
  if (kind & kKindDateTime) return 22;
  if (kind & kKindTime) return 23;
  // A letter without a case in argumentTypeBits sets no type bit, so such an argument ends up here
  // as 4.
  return 4;
}

uint8_t resultKindOf(uint32_t type) {
  switch (type & kKindTypeMask) {
    case kKindNumeric: return kResultNumber;
    case kKindDate: return kResultDate;
    case kKindDateTime: return kResultDateTime;
    case kKindTime: return kResultTime;
    case kKindLogical: return kResultLogical;
    default: return kResultCharacter;
  }
}

}  // namespace

// Returns 0, or 2 without an opening parenthesis, 5 for a bad name, 1 or 9 for a name already
// taken, 4 without a closing parenthesis, 8 for an empty argument, 3 for a refused one, 6 for a
// repeated one, 7 when memory runs out. The outputs are set on success only. After success the
// caller must call EndUserFunctionCompile; after an error the fields put aside here are already
// back.
int CKesComposite::ParseUserFunctionDeclaration(std::string_view declaration, std::string* name,
                                                int* argCount, int* errorPosition, int ownId,
                                                std::vector<uint8_t>* argKinds) {
  *errorPosition = -1;
  m_expr.allFieldsVisible = 1;
  std::string text(declaration);
  size_t open = text.find('(');
  if (open == std::string::npos) return 2;

  size_t start = 0, end = open;
  while (start < end && isWhiteSpace(text[start])) ++start;
  while (end > start && text[end - 1] == ' ') --end;
  if (start == end) {
    *errorPosition = 0;
    return 5;
  }
  for (size_t i = start; i < end; ++i) {
    if (!isNameChar(text[i])) {
      *errorPosition = int(i);
      return 5;
    }
  }
  // Cut only after the whole name was checked, so a bad character beyond the limit is still an
  // error.
  std::string functionName = text.substr(start, std::min(end - start, kUserFunctionNameLength));

  if (ownId != -1) {
    // The lookups count growth reserves meant for compiles: keep them.
    int32_t names = m_expr.nameGrowthReserve, functions = m_expr.functionGrowthReserve;
    int32_t tables = m_expr.preferTableNames;
    auto namesOther = [&](const std::string& word) {
      int index = 0;
      // A user function is found under its negated id, so a match with -ownId is the function
      // itself and no clash.
      return m_expr.FindFunctionToken(word.c_str(), &index) && index != -ownId;
    };
    // The first four characters must be free as well: TOTALDUE is refused with 9 when TOTA finds
    // another function. An ownId of -1 skips both tests.
    int error = namesOther(functionName) ? 1 : namesOther(functionName.substr(0, 4)) ? 9 : 0;
    m_expr.nameGrowthReserve = names;
    m_expr.functionGrowthReserve = functions;
    m_expr.preferTableNames = tables;
    if (error) {
      *errorPosition = int(start);
      return error;
    }
  }

  std::string arguments = toUpper1252(std::string_view(text).substr(open + 1));
  while (!arguments.empty() && arguments.back() == ' ') arguments.pop_back();
  if (arguments.empty() || arguments.back() != ')') return 4;
  arguments.pop_back();

  // A compile still open is ended first; otherwise its argument fields would be saved below as the
  // report's list and the real list lost.
  EndUserFunctionCompile();
  m_udfCompile.head = m_pFieldList;
  m_udfCompile.tail = m_pFieldTail;
  m_udfCompile.count = m_fieldCount;
  m_udfCompile.indexed = m_cacheBuilt;
  m_udfCompile.active = true;
  invalidateFieldIndex();
  m_pFieldList = m_pFieldTail = nullptr;
  m_fieldCount = 0;

  auto fail = [&](int error, size_t at) {
    EndUserFunctionCompile();
    *errorPosition = int(at);
    return error;
  };
  int32_t names = m_expr.nameGrowthReserve;
  // Blank text between the parentheses means no arguments, not one empty argument.
  bool none = std::all_of(arguments.begin(), arguments.end(), [](char ch) { return isWhiteSpace(ch); });
  // The bound includes the text's end, so the piece after a trailing comma is looked at too:
  // "N_A," gives a second, empty piece and error 8.
  for (size_t from = 0; !none && from <= arguments.size();) {
    size_t comma = std::min(arguments.find(',', from), arguments.size());
    size_t b = from, e = comma;
    from = comma + 1;
    while (b < e && isWhiteSpace(arguments[b])) ++b;
    while (e > b && arguments[e - 1] == ' ') --e;
    // Back to a position in the whole declaration: in "TOTALDUE(N_AMOUNT, D_DUE)" the parenthesis
    // is at 8 and the second argument at 10 after it, so 8 + 1 + 10 = 19.
    size_t at = open + 1 + b;
    if (b == e) return fail(8, at);
    std::string argument = arguments.substr(b, std::min(e - b, kArgumentNameLength));
    // A nonzero result refuses the argument. Past this point the first two characters are taken as
    // type letter and separator: N_AMOUNT becomes a numeric field named AMOUNT.
    if (ExprEngine::IsValidArgumentName(argument)) return fail(3, at);
    int position = 0;
    // The list now holds just the arguments read so far, so a match is a repeated name: in F(N_A,
    // D_A) the second is refused, its other type letter not helping.
    if (m_expr.FindFieldToken(argument.c_str() + 2, &position, false)) return fail(6, at);
    FieldRecord* f = NewFieldRecord();
    if (!f) return fail(7, at);
    try {
      f->name = argument.substr(2);
    } catch (const std::bad_alloc&) {
      return fail(7, at);
    }
    f->kind = kKindNotColumn | argumentTypeBits(argument[0]);
    f->tableSlot = 0;
  }
  // The lookups above change this reserve, which is meant for the compile of the body.
  m_expr.nameGrowthReserve = names;

  int count = std::max(m_fieldCount, 1);
  std::vector<uint8_t> kinds;
  try {
    kinds.reserve(size_t(count) + 1);
  } catch (const std::bad_alloc&) {
    return fail(7, open + 1);
  }
  // The count comes first, then one kind per argument: the TOTALDUE example gives 2, 1, 7. A
  // function without arguments gets a count of 1 and the single kind 6.
  kinds.push_back(uint8_t(count));
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) kinds.push_back(argumentKind(f->kind));
  if (!m_pFieldList) kinds.push_back(6);
  *name = std::move(functionName);
  *argCount = count;
  *argKinds = std::move(kinds);
  return 0;
}

// Does nothing when no compile is open, so it can be called on any path. The index is dropped
// because it was made for the argument fields, and built again only if the report had one before.
void CKesComposite::EndUserFunctionCompile() {
  if (!m_udfCompile.active) return;
  // The argument fields belong to no table, evaluation list or position
  // the report keeps: they are freed without the report's renumbering.
  while (FieldRecord* f = m_pFieldList) {
    m_pFieldList = f->nextInList;
    FreeFieldCode(f);
    m_fieldPool.Delete(f);
  }
  m_pFieldList = m_udfCompile.head;
  m_pFieldTail = m_udfCompile.tail;
  m_fieldCount = m_udfCompile.count;
  m_udfCompile.active = false;
  invalidateFieldIndex();
  if (m_udfCompile.indexed) BuildFieldIndex();
}

// Fills in name, arguments, code and result type from the record's declaration and body. The error
// position refers to the declaration while declarationError is true, and to the body once it is
// false. Both pointers may be null.
int CKesComposite::CompileUserFunction(UserFunctionRecord* function, int mode, int* errorPosition,
                                       bool* declarationError) {
  int position = -1;
  if (!errorPosition) errorPosition = &position;
  bool inDeclaration = false;
  if (!declarationError) declarationError = &inDeclaration;
  *declarationError = true;
  // Released first, so a failed compile leaves no code from an earlier text.
  std::vector<uint8_t>().swap(function->code);
  std::string name;
  int count = 0;
  std::vector<uint8_t> kinds;
  int error = ParseUserFunctionDeclaration(function->declaration, &name, &count, errorPosition,
                                           function->id, &kinds);
  if (error) return error;
  function->name = std::move(name);
  function->argCount = count;
  function->argKinds = std::move(kinds);
  *declarationError = false;
  int length = 0, type = 0;
  error = m_expr.ParseExpression(function->bodyText, errorPosition, &length, &type, nullptr, nullptr,
                                 nullptr, function, mode);
  if (!error) {
    try {
      // The code is copied out of the expression engine's own buffer into the function, which then
      // owns it.
      function->code.assign(m_expr.compileBuffer(), m_expr.compileBuffer() + length);
    } catch (const std::bad_alloc&) {
      error = kErrCodeOverflow;
      *errorPosition = 0;
    }
  }
  if (!error) {
    // These bits belong to the function and not to its result, so they survive a recompile; the
    // other bits come from the parse.
    constexpr uint32_t kKept = 0x10 | 0x20 | 0x1000 | kKindNeeded;
    function->typeWord = (function->typeWord & kKept) | (uint32_t(type) & ~kKept);
    function->resultKind = resultKindOf(uint32_t(type));
    m_expr.ConvertArgumentRefs(function);
  }
  // Reached with or without a body error, since in both cases the argument fields are still in
  // place.
  EndUserFunctionCompile();
  return error;
}

}  // namespace kes
