/*
** Edits of the selected layout items that the layout view's commands make
** on the document: Align to one reference item (layout_align.cpp), moving
** items by whole columns (item_moves.cpp), and which property dialog the
** selection opens (properties_dispatch.cpp); the area a click finds an
** item by (layout_select.cpp). Each works on the document alone, so it
** runs and is tested without a window.
*/
#pragma once

#include <vector>

#include "document/kes_doc.h"
#include "document/undo_list.h"

namespace kes {

class CKesDoc;
struct FieldRecord;
struct LayoutItem;

// Align of the selected items to the current item, else the first
// selected in reading order, keeping their sizes: edges 0 left, 1 centre,
// 2 right, 3 top, 4 middle, 5 bottom. Allowed with two or more selected,
// the last three only on one band line. The Align undo entry is pushed
// first; false when nothing moved.
bool CanAlignSelection(const CKesDoc& doc, int edge);
bool AlignSelection(CKesDoc& doc, int edge);

// The distance from the item's anchor to the next column boundary towards
// one side (a whole column on a boundary; 1 pixel without snapping);
// Alt+Insert and Alt+Delete shift the items right of the cursor on its
// row by that distance. CanInsertSpace is false when one of them would
// reach the layout width; a shift does nothing on a New Page line.
int StepToColumnBoundary(const CKesDoc& doc, const LayoutItem* item, bool right);
bool CanInsertSpace(const CKesDoc& doc);
bool ShiftItemsAtCursor(CKesDoc& doc, bool right);

// The client rectangle a click or a marquee finds an item by (widened by
// the pixel around it that its painting touches): a text or field only
// within the rows of its own band line, whose edge row its rectangle
// shares with the line above.
CKesDocView::Rect ItemHitArea(const CKesDoc& doc, const LayoutItem* item, bool widened);

// An edit that moves items records their places first; the records of
// the items that moved become a Move undo entry (none when none moved).
UndoPositionRecord PlaceOf(LayoutItem* item);
bool PushMovedPlaces(CKesDoc& doc, const std::vector<UndoPositionRecord>& before);

// Adds each selected non-graphic object to its type's counter and to the
// total: character (also logical and memo), date, numeric, date-time and
// time fields, text objects.
void CountSelectedByType(const CKesDoc& doc, int& characters, int& dates, int& numerics, int& dateTimes, int& times,
                         int& texts, int& total);
// Whether one property dialog can take the whole selection: one object
// always; boxes only with boxes; lines, pictures, charts and OLE items
// only when all are lines; fields and texts by the flags (textLimit: at
// most one text and nothing with it; mixedCharacter: no character fields
// beside other types; sameType: one type group only).
bool CanEditSelectionTogether(const CKesDoc& doc, bool textLimit, bool mixedCharacter, bool sameType);
// At least one selected object is neither a line, box, picture, chart nor
// OLE item.
bool CountSelectedTextItems(const CKesDoc& doc);
// The enabling of Properties on objects.
bool CanEditProperties(const CKesDoc& doc);
// Properties of the object under a client point (else the current
// object): a text is edited in place; a total field opens its total
// sheet, a parameter field its parameter sheet and another calculated
// field the expression editor (a duplicate standing for its source);
// other fields and graphics nothing. 1 when a sheet or editor ran.
int EditPropertiesAtPoint(CKesDoc& doc, int x, int y);
// A total field's sheet, a parameter field's sheet or another calculated
// field's expression editor (not for a table calculation of the data
// dictionary). 1 when one ran.
int EditFieldCalculation(CKesDoc& doc, FieldRecord* field);

}  // namespace kes
