/*
** Alignment and trimming of layout items, by the kind of item: where each
** kind keeps its alignment code, and the changes of the selected items
** that the Alignment page and the format bar make.
**
** Positions: 0 left, 1 centre, 2 right; a word-wrapped character field's
** wrapped position is 0 left, 1 right, 2 justified.
*/
#pragma once

namespace kes {

class CKesDoc;
struct LayoutItem;

// Alignment of an item as the format bar shows it: 0 left (also a code
// never set), 1 centred, 2 right.
int itemAlignment(const LayoutItem* item);
bool isWordWrappedField(const LayoutItem* item);

// Writes the item's alignment code by its kind; a character field takes
// the word-wrap mark and the wrapped code when wordWrap is set. A position
// outside 0 to 2 leaves an item that is not word-wrapped as it is.
void SetItemAlignmentByKind(CKesDoc& doc, LayoutItem* item, int position, bool wordWrap, int wrappedPosition);
// Every selected field and text item: trim 0 prints it at its own place,
// 1 after the previous item, anything else leaves it; then the alignment.
void ApplyAlignmentToSelection(CKesDoc& doc, int position, bool wordWrap, int wrappedPosition, int trim = 2);
// Trims (true) or untrims every selected field and text item.
void SetTrimOnSelection(CKesDoc& doc, bool trim);

}  // namespace kes
