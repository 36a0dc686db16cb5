#include "composite/single_table_calc.h"

#include "composite/composite.h"
#include "expr/opcodes.h"
#include "model/field_record.h"

namespace kes {

bool IsSingleTableCalc(const CKesComposite& composite, const FieldRecord* field) {
  if (!field || field->tableSlot >= kSlotExcluded || field->code.empty()) return false;
  // Every instruction is visited in storage order, both arms of a
  // conditional included: an arm that a jump skips still reads its fields.
  int table = -1;
  bool refused = false, ended = false;
  forEachInstruction(field->code, [&](const uint8_t* p) {
    switch (*p) {
      case kOpEnd:
        ended = true;
        return true;
      case kOpTable:
      case kOpArgument:
      case kOpArgumentPrevious:
        refused = true;
        return true;
      case kOpField:
      case kOpPreviousField: {
        const int32_t index = operand32(p);
        const FieldRecord* ref = index >= 0 ? composite.FieldByIndex(uint32_t(index)) : nullptr;
        if (!ref || ref->isCalculated() || ref->isTotal() || (table >= 0 && ref->tableSlot != table)) {
          refused = true;
          return true;
        }
        table = ref->tableSlot;
        return false;
      }
      default:
        return false;
    }
  });
  // Code that stops before its end instruction is damaged: not trusted.
  return ended && !refused;
}

}  // namespace kes
