/*
** The bytes a field's value takes, one rule for the composite and for any
** other evaluation context: duplicates, and totals that keep their
** target's value, as their source; numbers 8, logicals 2, dates and times
** their date value, memos their window; a field that calls the criteria
** query the readable text "Include all records"; any other its width, in
** bytes as its column's text takes them (FieldRecord::textBytes) (a
** calculation its result length, textCap when open; one with SQL text the
** larger of that and the width the data source gives its column, as the
** engine evaluates it too), cut to textCap, and the NUL.
*/
#pragma once

#include <algorithm>
#include <string_view>

#include "expr/value_model.h"
#include "model/field_record.h"

namespace kes {

inline constexpr std::string_view kIncludeAllText = "Include all records";

// byIndex(uint32_t) gives the field at a position, or null.
template <class ByIndex>
int FieldValueSize(const FieldRecord* field, const ByIndex& byIndex, int textCap) {
  if (field->isDuplicate()) {
    const FieldRecord* o = byIndex(uint32_t(field->linkedField));
    if (o && o != field && !o->isDuplicate()) return FieldValueSize(o, byIndex, textCap);
  }
  if (field->isTotal() && (field->kind & 0x2104) == 0) {
    const FieldRecord* target = byIndex(uint32_t(field->linkedField));
    if (target && target != field) {
      // In no fewer bytes than its own type writes: a report may give a
      // date total a target of another type.
      const bool dated = field->type() & (kKindDate | kKindDateTime | kKindTime);
      return std::max(FieldValueSize(target, byIndex, textCap), dated ? kDateValueSize : 0);
    }
  }
  switch (field->type()) {
    case kKindNumeric: return 8;
    case kKindLogical: return 2;
    case kKindDate:
    case kKindDateTime:
    case kKindTime: return kDateValueSize;
    case kKindMemo: return 255;
    default: break;
  }
  if (field->options & kOptCallsQuery) return int(kIncludeAllText.size()) + 1;
  int length;
  if (!field->isCalculated()) {
    length = field->columnWidth * std::max<int>(field->textBytes, 1);
  } else {
    // A translated calculation may come from the server's column; a
    // length known from neither (a parameter read from a report file)
    // takes the longest text.
    length = field->sqlText.empty() ? field->resultLength() : std::max(field->columnWidth * std::max<int>(field->textBytes, 1), field->resultLength());
    if (length == 0) length = textCap;
  }
  if (length > textCap) length = textCap;
  if (length < 0) length = 0;
  return length + 1;
}

}  // namespace kes
