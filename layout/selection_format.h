/*
** Changes of the selected layout items that the format bar makes: font,
** size and style (a Format undo entry first, each item refitted to its
** text), alignment, trimming, and the delete of the selection.
*/
#pragma once

namespace kes {

class CKesDoc;
struct LayoutItem;

// Selected field and text items (no graphic kind).
bool isSelectedTextItem(const LayoutItem* item);
// Alignment of an item: 0 left, 1 centred, 2 right; word-wrapped character
// fields are word-wrapped.
int itemAlignment(const LayoutItem* item);
bool isWordWrappedField(const LayoutItem* item);

// typeface -1 keeps each item's face, pointSize -1 its size; style bits
// toggle: set on every item unless all have them, then cleared.
void ApplyFontToSelection(CKesDoc& doc, int typeface, int pointSize, int styleToggle);
void ApplyAlignmentToSelection(CKesDoc& doc, int alignment, bool wordWrap, int wrapAlignment);
void SetTrimOnSelection(CKesDoc& doc, bool trim);
// Deletes the selected objects and band lines, as Clear does.
void DeleteSelection(CKesDoc& doc);

}  // namespace kes
