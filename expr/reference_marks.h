/*
** What the walks over compiled code learn from the fields an expression
** reads: the dependency bits (PREVIOUS, depends on a total, RECNO,
** PAGENO), the option bits (0x02 reads a table column, QUERY, 0x20 totals
** of different levels, 0x40 a page-level total), the total of the deepest
** level read, and the marks the analysed field takes (self reference,
** preprocessed totals only, the page level).
*/
#pragma once

#include <cstdint>

namespace kes {

class EvalContext;
struct FieldRecord;

struct ReferenceMarks {
  uint32_t depend = 0;
  uint32_t options = 0;
  int lead = -1;       // the total read at the deepest level, -1 none
  int leadLevel = -2;  // its level: -2 grand, -1 page, else the group level
  bool pageFlag = false, selfMark = false, preprocessedRef = false, otherTotal = false;

  // Notes a reference to field f (at position p) made by instruction op;
  // the first step of a total's walk is its own reference. With
  // columnMark the analysed field takes option 0x02 from what it reads.
  void Note(const EvalContext& c, uint8_t op, const FieldRecord& f, uint32_t p, bool firstStep, bool columnMark);
  // Notes a call of the built-in of that id (previousOp the instruction
  // before it): the page and position built-ins, QUERY and LASTPAGE (on
  // the analysed field, when there is one). False for any other built-in.
  bool NoteBuiltinCall(int id, uint8_t previousOp, FieldRecord* field);
};

}  // namespace kes
