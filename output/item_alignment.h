/*
** The horizontal alignment of any layout item, and the style bits of the
** older report files' style codes. Alignment is stored as its code plus
** one (0 means none): in the high four bits of a graphic's alignment byte
** (an OLE item's in its client item's attribute byte), of a text item's
** text flags, and for a field in the nibble of its format word that its
** type uses.
*/
#pragma once

#include <cstdint>

#include "model/layout_item.h"

namespace kes {

enum ItemAlignment : int { kAlignNone = -1, kAlignLeft = 0, kAlignCentre = 1, kAlignRight = 2 };

// Where a field's alignment code lies in its format word, by type.
struct FieldAlignSlot {
  uint32_t type;       // type bits (mask 0x30204); 0 the character kinds
  uint8_t shift;       // the nibble's position
};
inline constexpr FieldAlignSlot kFieldAlignSlots[] = {
    {0x00004, 12},   // numeric
    {0x00200, 8},    // date
    {0x10000, 8},    // datetime
    {0x20000, 8},    // time
};

// The item's alignment, 0 left, 1 centred, 2 right (-1: no code stored).
// An OLE item's alignment is in its client item's attribute byte, which
// the caller passes.
int GetItemAttributeSlot(const LayoutItem* item, uint8_t oleAttribute = 0);

// Style bits (0x01 bold, 0x02 italic, 0x04 underline) of an older style
// code; only its low three bits count.
inline constexpr uint8_t kOlderStyleBits[8] = {0, 1, 4, 2, 5, 3, 6, 7};
inline int ConvertStyleBits(int code) { return kOlderStyleBits[code & 7]; }

}  // namespace kes
