/*
** The evaluation order's searches over compiled code: which calculation
** reads a given field.
*/
#include "document/composite.h"
#include "expr/opcodes.h"
#include "expr/value_model.h"

namespace kes {

FieldRecord* CKesComposite::FindCalcUsingField(int index) const {
  for (FieldRecord* f = m_pFieldList; f; f = f->nextInList) {
    if (f->isDuplicate() || (f->kind & (kKindWorkMark | kKindDeleteMark))) continue;
    std::span<const uint8_t> code;
    if (f->isTotal()) code = f->conditionCode;
    else if (f->isCalculated()) code = f->code;
    else continue;
    bool reads = forEachInstruction(code, [index](const uint8_t* p) {
      return (*p == kOpField || *p == kOpPreviousField) && int32_t(loadWord(p + 1)) == index;
    });
    if (reads) return f;
  }
  return nullptr;
}

}  // namespace kes
