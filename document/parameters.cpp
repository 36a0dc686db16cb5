/*
 * Finds the parameters to prompt for, checks their values, and works out what a value means for
 * the data and in SQL. The functions keep no state of their own: they read and mark the
 * composite's field list, where a field's position is also its number in the criteria stream.
 * CollectPromptedParameters refreshes the criteria option that isPromptedParameter then tests.
 * Validation and SQL text both run code compiled earlier, and neither compiles it here.
 */
#include "document/parameters.h"

#include <algorithm>
#include <cstring>

#include "composite/composite.h"
#include "document/kes_doc.h"
#include "composite/data_access.h"
#include "expr/criteria_stream.h"
#include "expr/value_model.h"
#include "model/field_record.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr uint32_t kStrNoValidation = 2606;
// Our own text: a validation expression that was never compiled cannot
// be checked, so the run does not go on with an unchecked value.
constexpr const char* kUncompiledValidation =
    "The validation expression of the parameter %s is not compiled; correct it in the parameter's properties.";

}  // namespace

// Reads the marks as they stand, so kOptUsedByCriteria must be current; CollectPromptedParameters
// sets or clears it just before asking.
bool isPromptedParameter(const FieldRecord& field) {
  return field.isParameter() && (field.paramFlags & kParamPromptAtRuntime) &&
         ((field.kind & kKindNeeded) || (field.options & kOptUsedByCriteria));
}

std::vector<int> CollectPromptedParameters(CKesComposite& c) {
  std::vector<int> out;
  const std::vector<uint8_t>& criteria = c.criteriaStream();
  int i = 0;
  // The position advances for duplicates and unnamed fields too, since criteria refer to fields by
  // it.
  for (FieldRecord* f = c.firstField(); f; f = f->nextInList, ++i) {
    if (KesCompositeCriteria::CountCriteriaRefs(criteria.data(), criteria.size(), i))
      f->options |= kOptUsedByCriteria;
    else
      f->options &= ~uint32_t(kOptUsedByCriteria);
    if (!f->isDuplicate() && !f->name.empty() && isPromptedParameter(*f)) out.push_back(i);
  }
  // Positions 0, 3 and 5 with prompt orders 2, 1 and 1 come out as 3, 5, 0.
  std::stable_sort(out.begin(), out.end(), [&c](int a, int b) {
    return c.FieldByIndex(uint32_t(a))->promptOrder < c.FieldByIndex(uint32_t(b))->promptOrder;
  });
  return out;
}

bool ValidateParameter(CKesDoc& doc, QWidget* owner, FieldRecord& field) {
  // A text of blanks alone counts as no validation.
  if (field.validationText.find_first_not_of(' ') == std::string::npos) return true;
  if (field.validationCode.empty()) {
    doc.messages().ShowErrorOwnedFormat(owner, kUncompiledValidation, field.name.str());
    return false;
  }
  uint8_t result[16] = {};
  uint32_t null = 0;
  const int32_t error = doc.composite()->expr().RunCompiledExpression(field.validationCode.data(), result,
                                                                      int(sizeof result - 1), &null, nullptr);
  // The first result byte is the truth value; an evaluation error fails the parameter whatever
  // that byte holds.
  if (!error && result[0]) return true;
  if (field.paramText2.empty())
    doc.messages().ShowErrorOwned(owner, resourceString(kStrNoValidation));
  else
    doc.messages().ShowErrorOwned(owner, field.paramText2);
  return false;
}

bool ParameterAffectsData(CKesComposite& c, FieldRecord& field) {
  // Old marks would pass for dependants of this field, so they go before it is marked as the
  // starting point and the marks are spread.
  c.ClearDependencyMarks();
  field.kind |= kKindWorkMark;
  c.MarkDependentsQuiet();
  const std::vector<uint8_t>& criteria = c.criteriaStream();
  bool affects = false;
  int i = 0;
  for (FieldRecord* f = c.firstField(); f && !affects; f = f->nextInList, ++i) {
    if (i == c.m_firstRecord || i == c.m_lastRecord) affects = true;
    else if (f->kind & kKindDeleteMark)
      affects = c.IsSortField(i) || KesCompositeCriteria::CountCriteriaRefs(criteria.data(), criteria.size(), i) ||
                (f->kind & kKindJoinKey);
  }
  // The marks are the deletion marks too: none may outlive the question.
  c.ClearDependencyMarks();
  return affects;
}

std::string ParameterSqlText(CKesComposite& c, FieldRecord& field) {
  uint8_t value[600] = {};
  uint32_t null = 0;
  // The code is run for every type, so a parameter without code, or one that fails, gives an empty
  // text even where only the expression text would be used.
  if (field.code.empty() ||
      c.expr().RunCompiledExpression(field.code.data(), value, int(sizeof value / 2), &null, nullptr) != 0)
    return {};
  switch (field.type()) {
    case kKindDate: return c.dataAccess().FormatSqlDateLiteral(loadDay(value));
    // The day stands at the start of the value and the time as a double from byte 4.
    case kKindDateTime: return c.dataAccess().FormatSqlDateTimeLiteral(loadDay(value), loadDouble(value + 4));
    case 0:
    case kKindMemo: {
      // The value keeps its blanks as the report's hard space.
      std::string text(reinterpret_cast<const char*>(value));
      // Done before quoting, so the literal holds ordinary blanks.
      std::replace(text.begin(), text.end(), char(c.m_hardSpace), ' ');
      std::string out;
      AppendQuotedIdentifier(out, text, '\'');
      return out;
    }
    default: {
      std::string text = field.expressionText;
      while (!text.empty() && text.back() == ' ') text.pop_back();
      return text;
    }
  }
}

// O'Neil gets quotation marks; a text with both quote characters gets brackets, unless it holds
// either bracket. The views returned point to literals and do not depend on text.
std::string_view ConstantDelimiters(std::string_view text) {
  if (text.find('\'') == std::string_view::npos) return "''";
  if (text.find('"') == std::string_view::npos) return "\"\"";
  if (text.find_first_of("[]") == std::string_view::npos) return "[]";
  return {};
}

}  // namespace kes
