/*
** Item alignment (see item_alignment.h).
*/
#include "output/item_alignment.h"

#include "model/field_record.h"

namespace kes {

namespace {
constexpr uint32_t kTypeMask = 0x30204;
constexpr uint32_t kWrappedCode = 4;
constexpr uint32_t kJustifiedCode = 2;
}  // namespace

int GetItemAttributeSlot(const LayoutItem* item, uint8_t oleAttribute) {
  // Graphics are sorted out before the field test, and the OLE flag before the shape, because the
  // casts below rely on these choices.
  if (item->itemFlags & kItemAnyGraphic) {
    uint8_t byte = 0;
    if (item->itemFlags & kItemOle)
      byte = oleAttribute;
    else if (item->shape == LayoutItem::Shape::Box)
      byte = static_cast<const BoxItem*>(item)->alignment;
    else if (item->shape == LayoutItem::Shape::Picture)
      byte = static_cast<const PictureItem*>(item)->alignment;
    else if (item->shape == LayoutItem::Shape::Chart)
      byte = static_cast<const ChartEntry*>(item)->alignment;
    // A byte of 0x20 holds code 2 and gives 1, centred; a zero nibble gives -1.
    return int(byte >> 4) - 1;
  }
  if (!(item->itemFlags & kItemField)) return int(static_cast<const TextItem*>(item)->textFlags >> 4) - 1;
  const auto* field = static_cast<const FieldRecord*>(item);
  const uint32_t type = field->kind & kTypeMask;
  for (const FieldAlignSlot& s : kFieldAlignSlots)
    if (s.type == type) return int((field->format >> s.shift) & 0xF) - 1;
  const uint32_t code = (field->format >> 4) & 0xF;
  // Types outside the slot table come here. Code 4 moves the alignment to the next nibble: format
  // 0x340 gives 3 - 1 = 2, right, while 0x240 gives left, not centred.
  if (code != kWrappedCode) return int(code) - 1;
  const uint32_t justify = (field->format >> 8) & 0xF;
  return justify == kJustifiedCode ? kAlignLeft : int(justify) - 1;
}

}  // namespace kes
