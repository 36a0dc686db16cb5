/*
** Putting a field on the layout at the layout cursor, as every window
** that places fields does: the field itself when it is not on the layout
** yet, else a copy of it; snapped to the grid unless Alt is held; a
** character or memo field narrowed until it ends within the page. With a
** view the layout is repainted, the item becomes current and an Insert
** entry is pushed for undo; without one only the item is built and
** linked.
*/
#pragma once

namespace kes {

class CKesDoc;
class CKesDocView;
struct FieldRecord;

// The item placed, or null after message 650 (no copy could be made).
FieldRecord* PlaceFieldOnLayout(CKesDoc& doc, CKesDocView* view, FieldRecord* field, bool altHeld);
// Whether Alt is held at this moment.
bool AltKeyHeld();

}  // namespace kes
