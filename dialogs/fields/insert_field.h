/*
** Insert Field (10090): a modeless window listing the report's fields
** (Name, Table, Type, Class) that places the chosen one at the layout
** cursor, from Insert, a double click on a row or a row dragged onto the
** layout view. It stays open while the user works on the layout: the
** document tells it when the field list changes (message 1052), and each
** time it is activated the layout's pending work is finished first; when
** it loses the activation the layout's caret comes back.
**
** One window at a time: the document holds it while it is open and owns
** its object. "Close dialog after inserting field" is read from the
** document's settings when it opens and written back when it closes.
*/
#pragma once

namespace kes {

class CKesDoc;

// The messages the window takes besides its controls' own.
inline constexpr int kMsgFieldListChanged = 1052;  // param: the field to make current, -1 none
inline constexpr int kMsgFieldDropped = 1053;      // param: the drop point, x low and y high word
// Builds a drop message's parameter from a layout view point.
inline long FieldDropParam(int x, int y) { return long((unsigned(y) & 0xFFFFu) << 16 | (unsigned(x) & 0xFFFFu)); }

// Insert > Field: beeps (showing the current object's prompt) when the
// layout cursor stands on a new-page line or at or past the layout's
// right end; else ends a text typed in place and opens the window, or
// brings the open one forward. True when the window is open afterwards.
bool OpenInsertFieldWindow(CKesDoc& doc);

}  // namespace kes
