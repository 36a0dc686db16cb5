/*
** CriteriaClause: one clause of the record selection as the selection
** dialogs edit it, its values typed as text. The composite turns its
** token stream into an array of these (DescribeCriteria), checks them
** (TestCriteriaClause, TestCriteria) and writes them back into a new
** stream (BuildCriteriaStream).
**
** The values text: values separated by ","; a number, optionally after
** "-"; a text in single or double quotes or in brackets; .T. or .F.; a
** date, datetime or time in braces, in the document's date order, where
** a date part may be "*" (any) or "@" (current); or a field name,
** qualified by its table's alias where the name is not unique, a blank
** inside it written "\ ". An empty place is an empty value.
*/
#pragma once

#include <cstddef>
#include <cstdint>

namespace kes {

inline constexpr size_t kCriteriaValuesSize = 1326;

struct CriteriaClause {
  uint8_t connector = 0;  // 0 the first clause, 1 and, 2 or
  uint8_t opening = 0;    // "(" before the clause
  int32_t field = -1;     // the clause field; -1 a deleted one
  uint8_t op = 0;         // 1-14, the clause operators
  // A field given as the value: -2 none, -1 a deleted field, -3 after an
  // empty value made the clause a null test.
  int32_t comparedTo = -2;
  char values[kCriteriaValuesSize] = {};
  uint8_t closing = 0;    // ")" after the clause
};

}  // namespace kes
