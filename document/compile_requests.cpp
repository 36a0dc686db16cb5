/*
** Compile requests: the checks a calculation, total condition, parameter
** or user function passes before an edit of it is installed.
*/
#include "document/composite.h"
#include "expr/builtins_string.h"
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

}  // namespace kes
