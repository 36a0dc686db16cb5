/*
 * Reads and writes a small alignment code that sits in different bits for each kind of item: one
 * of three places in a field's format by its data type, or the high four bits of a byte for text,
 * lines and boxes. Readers turn the code into a position from 0 to 2 and the writer does the
 * reverse. The selection functions send each selected item through that writer or change its trim
 * flag, then mark the document modified; the alignment one also refreshes the panes.
 */
#include "dialogs/fields/item_alignment.h"

#include "dialogs/fields/field_sheet.h"

namespace kes {

bool isWordWrappedField(const LayoutItem* item) {
  if (!item || !(item->itemFlags & kItemField)) return false;
  const auto* f = static_cast<const FieldRecord*>(item);
  return f->type() == 0 && ((f->format >> 4) & 0xF) == 4;
}

int itemAlignment(const LayoutItem* item) {
  uint32_t a = 1;
  if (item->itemFlags & kItemField) {
    const auto* f = static_cast<const FieldRecord*>(item);
    if (f->type() & kKindNumeric) a = (f->format >> 12) & 0xF;
    else if (f->type() & (kKindDate | kKindDateTime | kKindTime)) a = (f->format >> 8) & 0xF;
    else a = (f->format >> 4) & 0xF;
  } else if (item->isText()) {
    a = static_cast<const TextItem*>(item)->textFlags >> 4;
  } else if (item->itemFlags & kItemLineOrBox) {
    a = static_cast<const BoxItem*>(item)->alignment >> 4;
  }
  // Codes 1 to 3 become positions 0 to 2, and any other code reads as left. A word-wrapped field
  // therefore gives 0 whatever its wrapped code: with format 0x340 the code taken is 4.
  return a >= 1 && a <= 3 ? int(a) - 1 : 0;
}

void SetItemAlignmentByKind(CKesDoc& doc, LayoutItem* item, int position, bool wordWrap, int wrappedPosition) {
  // Codes by position: left 1, centre 2, right 3; wrapped: left 1, right
  // 3, justified 2.
  static constexpr uint32_t kCode[] = {1, 2, 3};
  static constexpr uint32_t kWrappedCode[] = {1, 3, 2};
  const bool inRange = position >= 0 && position <= 2;
  const uint32_t code = inRange ? kCode[position] : 0;
  if (item->itemFlags & kItemField) {
    auto* f = static_cast<FieldRecord*>(item);
    const uint32_t t = f->type();
    if (t & kKindNumeric) {
      if (inRange) f->format = (f->format & 0xFFFu) | (code << 12);
    } else if (t & (kKindDate | kKindDateTime | kKindTime)) {
      if (inRange) f->format = (f->format & ~0xF00u) | (code << 8);
    } else if (wordWrap && wrappedPosition >= 0 && wrappedPosition <= 2) {
      // The wrap mark 4 goes in bits 4 to 7 and the wrapped code in bits 8 to 11, so wrapped
      // position 1 (right) writes 0x340.
      f->format = (f->format & ~0xFF0u) | 0x40u | (kWrappedCode[wrappedPosition] << 8);
    } else if (inRange) {
      // Both groups of bits are cleared, so a field that was wrapped loses its mark and its old
      // wrapped code together.
      f->format = (f->format & ~0xFF0u) | (code << 4);
    }
  } else if (!inRange) {
    return;
  } else if (item->isText()) {
    auto* x = static_cast<TextItem*>(item);
    x->textFlags = uint8_t((x->textFlags & 0x0F) | (code << 4));
  } else if (item->itemFlags & kItemLineOrBox) {
    static_cast<BoxItem*>(item)->alignment = uint8_t(code << 4);
  }
  doc.SetModifiedFlag(true);
}

void ApplyAlignmentToSelection(CKesDoc& doc, int position, bool wordWrap, int wrappedPosition, int trim) {
  forEachSelectedItem(doc, [&](LayoutItem& i) {
    if (trim == 0) i.itemFlags |= kItemUntrimmed;
    else if (trim == 1) i.itemFlags &= ~kItemUntrimmed;
    SetItemAlignmentByKind(doc, &i, position, wordWrap, wrappedPosition);
    if (&i == doc.m_pCurrentItem || doc.m_selection.total == 1) doc.m_pCurrentItem = &i;
  });
  doc.SetModifiedFlag(true);
  doc.RefreshAllPanes();
}

void SetTrimOnSelection(CKesDoc& doc, bool trim) {
  forEachSelectedItem(doc, [&](LayoutItem& i) {
    i.itemFlags = trim ? (i.itemFlags & ~kItemUntrimmed) : (i.itemFlags | kItemUntrimmed);
  });
  doc.SetModifiedFlag(true);
}

}  // namespace kes
