/*
** Sort Order (template 10100) and Group Order (10098): the report's eight
** sort fields with their directions, and its eight group levels with five
** options each. A row's "..." picks its field (Select Field, offering the
** fields that may sort or group), Insert, Delete and Reset move and empty
** rows, and each dialog opens the other. OK stores the rows with their
** gaps closed; Sort Order refuses a field given twice. Sort Order's OK, in
** a report without group fields, makes the sort fields its group levels;
** a changed order marks the report modified and its data to be read
** again.
*/
#pragma once

#include <cstdint>

class QColor;
class QPainter;
class QRect;

namespace kes {

class CKesDoc;

// Each answers 1 after OK, 0 after Cancel; the views are updated with
// hint 108 after OK. param: bit 16 set when the report has group fields
// (Sort Order), 1 in the low word when one dialog opens the other.
int RunSortOrderDialog(CKesDoc& doc, intptr_t param = -1);
int RunGroupOrderDialog(CKesDoc& doc, intptr_t param = 0);

// One option box of Group Order in its place: the platform's check box,
// ticked when set, on a tile of the level's colour.
void drawOptionBox(QPainter& painter, const QRect& place, const QColor& fill, bool checked, bool focused = false);
// The colour (0x00BBGGRR) of a group level's headers or footers with
// band colours on: level index 0, 1, and 2 and beyond.
uint32_t GroupLevelColour(bool footer, int level);

}  // namespace kes
