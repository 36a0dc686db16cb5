/*
** Line Properties (DLINE) and Box Properties (DBOX) over a line's or
** box's values, with owner-drawn thickness, style, colour and pattern
** samples (CKesDoc's sample routines). OK writes the item: a line's
** thickness, style and colour (a horizontal line's height follows its
** thickness, and the band lines are measured again); a box's thickness,
** style, border colour, pattern, pattern colours and its four sides.
** Answers kIdOk or kIdCancel; the document installs it as its line and
** box dialog.
*/
#pragma once

namespace kes {

class CKesDoc;
struct BoxItem;

int RunLineBoxDialog(CKesDoc& doc, BoxItem& item, bool line);

}  // namespace kes
