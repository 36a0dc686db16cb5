/*
** Changes of the selected layout items that the format bar makes: the
** delete of the selection (font, size and style are the document's
** ApplyFontToSelection). Alignment and trimming are
** dialogs/fields' (item_alignment.h), shared with the Alignment page.
*/
#pragma once

#include "dialogs/fields/field_sheet.h"
#include "dialogs/fields/item_alignment.h"

namespace kes {

// Deletes the selected objects and band lines, as Clear does.
void DeleteSelection(CKesDoc& doc);

}  // namespace kes
