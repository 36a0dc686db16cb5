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

#include <cstdint>

namespace kes {

class CKesDoc;
class CKesDocView;
struct FieldRecord;

// The item placed, or null after message 650 (no copy could be made).
FieldRecord* PlaceFieldOnLayout(CKesDoc& doc, CKesDocView* view, FieldRecord* field, bool altHeld);
// A field dragged from a list and dropped on the layout view (the drop
// point as the view sends it: x in the low word, y in the high, both
// signed): the layout cursor goes there, the field is placed, the view
// takes the focus.
FieldRecord* PlaceDroppedField(CKesDoc& doc, FieldRecord* field, intptr_t dropPoint);
// Whether Alt is held at this moment.
bool AltKeyHeld();

}  // namespace kes
