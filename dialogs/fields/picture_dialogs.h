/*
** Picture Properties (DIMGMOD for a picture from a file, DFIELDIMGMOD for
** one named by a field): the file or field, the frame's size in the
** report's measure, and the scaling (zoom, crop, stretch).
**
** OK checks everything before it changes anything: the sizes (at most
** 25.40 inches, above zero, crop no larger than the picture) are checked
** against the picture the item will show, a new file being loaded aside
** first, so a refused OK leaves the item as it was. A new file replaces
** the item's picture only once every check passed.
*/
#pragma once

#include <string>

namespace kes {

class CKesDoc;
class Dialog;
struct PictureItem;

// Runs the dialog for the item: 1 OK, 2 Cancel.
int EditPictureProperties(CKesDoc& doc, PictureItem& item);
// The one picture item selected on the layout, or null.
PictureItem* SelectedPictureItem(CKesDoc& doc);

}  // namespace kes
