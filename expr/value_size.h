/*
** The bytes a field's value takes, one rule for the composite and for any
** other evaluation context: duplicates, and totals that keep their
** target's value, as their source; numbers 8, logicals 2, dates and times
** their date value, memos their window; a field that calls the criteria
** query the readable text "Include all records"; any other its width in
** characters (a calculation its result length, textCap when open; one
** with SQL text the larger of that and the width the data source gives
** its column, as the engine evaluates it too), at most textCap, each
** character in as many bytes as it may take (a column's text by
** FieldRecord::textBytes, a calculation's by the longest kept letter),
** and the NUL.
*/
#pragma once

#include <algorithm>
#include <string_view>

#include "expr/value_model.h"
#include "model/field_record.h"
#include "platform/codepage.h"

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
  // Characters, each in as many bytes as its text may take: a column's
  // by how its text is read, a calculation's by the longest kept letter.
  int chars;
  int perChar = std::max<int>(field->textBytes, 1);
  if (!field->isCalculated()) {
    chars = field->columnWidth;
  } else {
    // A translated calculation may come from the server's column; a
    // length known from neither (a parameter read from a report file)
    // takes the longest text.
    chars = field->sqlText.empty() ? field->resultLength() : std::max(field->columnWidth, field->resultLength());
    if (chars == 0) chars = textCap;
    perChar = int(kLongestCp1252Char);
  }
  if (chars > textCap) chars = textCap;
  if (chars < 0) chars = 0;
  const int length = chars * perChar;
  return length + 1;
}

}  // namespace kes
