/*
** Pictures placed on the layout: the picture tool armed, a picture from a
** file, the clipboard or a field placed into the document.
*/
#pragma once

#include <cstdint>
#include <string>

#include "document/kes_doc.h"

namespace kes {

// The clipboard's picture taken into the document's table: its index;
// -14 when the clipboard holds none, -1 when it cannot be taken.
int LoadPictureFromClipboard(CKesDoc& doc);
// A picture already decoded taken into the table: its index or -1.
int LoadPictureFromBitmap(CKesDoc& doc, const QImage& image);

// Arms the picture tool (a picture from a file, or from a field).
void BeginPictureTool(CKesDoc& doc, bool fromField);
// Asks for a picture file (or takes the clipboard picture just loaded,
// written to a file of its own) and places it: fitted into the client
// rectangle drawn, its natural size for a click, at the cursor without
// one. Null when nothing was placed (cancelled or reported).
PictureItem* InsertPicture(CKesDoc& doc, bool fromClipboard, const CKesDocView::Rect* rect);
// Places the clipboard's picture at the cursor; null after the message
// when the clipboard holds none.
PictureItem* PasteClipboardImage(CKesDoc& doc);
// The picture tool's release in its from-a-field form: a picture of the
// field (its index in the composite) in the frame drawn (a click: the
// placeholder's natural size), showing "blank.bmp" from the program's
// folder until a run loads the record's picture.
PictureItem* InsertFieldPicture(CKesDoc& doc, const CKesDocView::Rect* rect, int32_t field);
// The layout y of the top of the cursor's row.
int CursorRowTop(const CKesDoc& doc);
// The file a pasted picture is written to: the first free "~clipN.png"
// of the image folder, else of the settings folder.
std::string NewClipPicturePath(const CKesDoc& doc);

}  // namespace kes
