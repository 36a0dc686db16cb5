// The width of a field sized in a measure (options 0x01 inches, 0x04
// millimetres), in hundredths of an inch, as the driver's width ordinal
// takes it: its layout width, converted from tenths of a millimetre when
// it is sized in millimetres. A sized field without a layout width yet
// takes its width in characters at pitch 10.
#pragma once

#include <cstdint>

#include "model/band_line.h"
#include "model/field_record.h"

namespace kes {

inline int MeasuredWidthHundredths(const FieldRecord* field, bool landscape) {
  if (field->fixedWidth == 0)
    return int(ConvertUnitsAtPitch(uint16_t(field->width), kUnitHundredthsInch, kUnitChars, 10, false).value);
  if (field->options & kOptSizedInches) return field->fixedWidth;
  return int(ConvertUnitsAtPitch(uint16_t(field->fixedWidth), kUnitHundredthsInch, kUnitTenthsMm, 10, landscape).value);
}

}  // namespace kes
