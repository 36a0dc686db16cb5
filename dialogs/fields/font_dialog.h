/*
** Format > Font's dialog over the report's font table: a face of the
** table, a style (regular, italic, bold, bold italic), a size of 4 to 500
** points (the face's listed sizes, or the usual scalable sizes), strike-out
** and underline, and a colour of the 16-entry colour table. OK writes the
** choice into chosen (face index, tenths of a point, style bits, colour
** index) and answers kIdOk; a size outside 4-500 points or not a number
** is refused with a message and the dialog stays. The document installs
** it as its font dialog.
*/
#pragma once

#include "document/kes_doc.h"

namespace kes {

int RunFontDialog(CKesDoc& doc, CKesDoc::ChosenFont& chosen);

}  // namespace kes
