/*
** Changes of the selected layout items that the format bar makes: font,
** size and style (a Format undo entry first, each item refitted to its
** text) and the delete of the selection. Alignment and trimming are
** dialogs/fields' (item_alignment.h), shared with the Alignment page.
*/
#pragma once

#include "dialogs/fields/field_sheet.h"
#include "dialogs/fields/item_alignment.h"

namespace kes {

// typeface -1 keeps each item's face, pointSize -1 its size; style bits
// toggle: set on every item unless all have them, then cleared.
void ApplyFontToSelection(CKesDoc& doc, int typeface, int pointSize, int styleToggle);
// Deletes the selected objects and band lines, as Clear does.
void DeleteSelection(CKesDoc& doc);

}  // namespace kes
