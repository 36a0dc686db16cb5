/*
** The parameter fields list (template 10094): the report's parameter
** fields with type and prompt order, where they are made, edited, copied,
** commented, deleted and put in the order the value entry screen asks
** for them. Prompt orders are kept over all parameter fields, whatever
** the list shows: no two parameters share one.
*/
#pragma once

#include <string>
#include <vector>

namespace kes {

class CKesDoc;
struct FieldRecord;

// Sort keys: 0/1 name ascending/descending ignoring case, 4/5 type
// (character, date, datetime, logical, memo, numeric, time), 8/9 prompt
// order.
void SortParameterFields(std::vector<FieldRecord*>& fields, int key);
// The list's type word of a field: Num, Logic, Memo, Date, Time, DateTime
// or Char.
const char* ParameterTypeWord(const FieldRecord& field);
// Numbers the prompt orders of all parameter fields 0, 1, 2... in their
// present order (ties keep the field list's order).
void CompactPromptOrders(CKesDoc& doc);
// Swaps the prompt order of a parameter with its neighbour's (by -1 or
// +1) over all parameter fields; false when there is none.
bool MoveParameterOrder(CKesDoc& doc, FieldRecord* field, int by);

int RunParameterFieldsDialog(CKesDoc& doc);

}  // namespace kes
