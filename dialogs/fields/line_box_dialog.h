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

// Format > Properties of lines and boxes: "DLine" for a line, "DBox"
// otherwise, over the first selected (else the first) line or box,
// through the document's installed line and box dialog (none: nothing
// runs); after OK the edit is copied to the other selected boxes or lines.
int EditLineBoxProperties(CKesDoc& doc);
// Copy thickness, pattern and colours of a box (a line: thickness and
// colour) to every other selected box (line); never style or sides.
void ApplyBoxToSelection(CKesDoc& doc, const BoxItem* box);
void ApplyLineToSelection(CKesDoc& doc, const BoxItem* line);

}  // namespace kes
