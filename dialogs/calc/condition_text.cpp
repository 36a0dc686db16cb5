/*
** Clause lines and the messages of the clause checks. The Xbase edition
** speaks of a query where the SQL edition speaks of a filter.
*/
#include "dialogs/calc/condition_text.h"

#include "dialogs/calc/compile_errors.h"
#include "composite/composite.h"
#include "composite/criteria_clauses.h"
#include "data/xbase/composite_xbase.h"
#include "expr/criteria_stream.h"
#include "model/table_slot.h"
#include "platform/edition.h"

namespace kes {

namespace {

// The clause operators' texts, by operator code 1-14.
constexpr const char* kOperatorTexts[] = {
    "",
    "equal to",
    "not equal to",
    "greater than",
    "greater than or equal to",
    "less than",
    "less than or equal to",
    "in the range",
    "not in the range",
    "in the list",
    "not in the list",
    "like",
    "not like",
    "is null",
    "is not null",
};

constexpr EditionMessage kCriteriaMessages[] = {
    {1, "Field is missing", nullptr},
    {2, "Unterminated string", nullptr},
    {3, "Field name must be qualified", nullptr},
    {4, "Numeric value required", nullptr},
    {5, "Character string required", nullptr},
    {6, "Date required", nullptr},
    {7, "Invalid date value", nullptr},
    {8, "Invalid use of QUERY function", nullptr},
    {9, "Field types do not match", nullptr},
    {10, "Logical value required", nullptr},
    {11, "Invalid value", nullptr},
    {13, "Cannot use a field in a range", nullptr},
    {14, "Cannot use a field in a list", nullptr},
    {15, "Single value required", nullptr},
    {16, "Field name is not allowed in a range or list", nullptr},
    {17, "Range must contain two items", nullptr},
    {18, "Cannot use an empty value in range", nullptr},
    {19, "Range out of order", nullptr},
    {20, "List must contain at least two items", nullptr},
    {21, "Unbalanced parentheses", nullptr},
    {22, "Cannot filter on composite record number field", "Cannot query on composite record number field"},
    {23, "Cannot filter on page number field", "Cannot query on page number field"},
    {24, "Cannot filter on running total if any totals are pre-processed",
     "Cannot query on running total if any totals are pre-processed"},
    {25, "Can filter only on highest level pre-processed totals",
     "Can query only on highest level pre-processed totals"},
    {26, "Invalid running total filter", "Invalid running total query"},
    {27, "Wildcard characters not allowed", nullptr},
    {28, "Range or list value is too long", nullptr},
    {30, "Datetime required", nullptr},
    {31, "Time required", nullptr},
};

// What goes before a field's name in a report of several tables: its
// table's alias and "." (the Xbase edition: the alias of the data engine's
// file and "->"); nothing for a field of no table or a report of one.
std::string tableQualifier(const CKesComposite& composite, const FieldRecord& f) {
  if (isXbase()) {
    int files = 0;
    for (const XbaseFileSlot* s : composite.xbase().usedSlots()) files += s != nullptr;
    if (files < 2 || !composite.xbase().fileSlot(f.fileSlot)) return {};
    return composite.tableAlias(f.fileSlot) + "->";
  }
  int tables = 0;
  for (int s = 0; s < 100; ++s) tables += composite.tableSlot(s) != nullptr;
  const TableSlot* t = f.tableSlot < 100 ? composite.tableSlot(f.tableSlot) : nullptr;
  return tables > 1 && t ? std::string(t->alias) + "." : std::string();
}

}  // namespace

void FormatConditionText(CKesComposite& composite, const CriteriaClause& clause, std::string& line) {
  if (clause.connector) line += clause.connector == 2 ? "or " : "and ";
  line.append(clause.opening, '(');
  const FieldRecord* f = clause.field >= 0 ? composite.FieldByIndex(uint32_t(clause.field)) : nullptr;
  if (!f) {
    line += "???";
  } else {
    line += tableQualifier(composite, *f);
    line += f->name;
  }
  bool nullTest = clause.op == kCritIsNull || clause.op == kCritIsNotNull;
  line += nullTest ? " " : " is ";
  // A damaged stream's clause may carry no operator or an unknown one.
  const bool knownOperator = clause.op >= kCritEqual && clause.op <= kCritIsNotNull;
  line += knownOperator ? kOperatorTexts[clause.op] : "???";
  if (clause.values[0]) {
    line += ' ';
    line += clause.values;
  } else if (knownOperator && !nullTest && clause.comparedTo == -2 && !(f && (f->kind & kKindNumeric))) {
    line += " \"\"";  // an empty text value
  }
  line.append(clause.closing, ')');
}

const char* CriteriaErrorMessage(int code) {
  const char* text = FindEditionMessage(kCriteriaMessages, code);
  return text ? text : "";
}

}  // namespace kes
