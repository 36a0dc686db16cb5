/*
** New objects of the layout (object_transfer.cpp): Insert > Object, Paste
** Special, Paste Link and the objects that drops and the clipboard bring.
** Each takes the document it places into; a made object is unplaced until
** PlaceNewObject gives it to the document.
*/
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QPoint>

class QMimeData;

namespace kes {

class CKesDoc;
struct CKesCntrItem;

enum class ObjectMake { Embedded, Linked, Static };

// The one local file a transfer lists (empty for none or several) and
// how many it lists.
std::string OfferedLocalFile(const QMimeData& data, int* count);
// The media types a transfer offers whose data can be kept as an
// object's file, in the order offered.
std::vector<std::string> ObjectDataFormats(const QMimeData& data);

// Insert Object: the file kept in the report, or linked; placed at the
// cursor at its own size. Null after 10006 when it cannot be read.
CKesCntrItem* InsertObjectFile(CKesDoc& doc, const std::string& path, bool link);
// Insert > Object: the file and Link asked for, then InsertObjectFile.
CKesCntrItem* InsertObjectCommand(CKesDoc& doc);
// A new, unplaced object of a file (its bytes kept, or linked).
std::unique_ptr<CKesCntrItem> MakeObjectFromFile(CKesDoc& doc, const std::string& path, bool link);
// A new, unplaced object of what a transfer offers: its one local file,
// else the data of format (empty: the first it offers), else only its
// picture. Linking needs a file; an embedding without data falls back
// to a static picture. Null when nothing fits.
std::unique_ptr<CKesCntrItem> MakeObjectFromData(CKesDoc& doc, const QMimeData& data, ObjectMake how,
                                                 const std::string& format = {});
// The placement of a new object: its corner at (left, top) in layout
// pixels, snapped, at its own size; band lines extended, kept on the
// page, made the current object, the report modified.
CKesCntrItem* PlaceNewObject(CKesDoc& doc, std::unique_ptr<CKesCntrItem> item, int left, int top);
// Paste Special, Paste Link and Paste Clipboard Image of what is not a
// picture: the object placed at the cursor; null after 10006.
CKesCntrItem* InsertObjectFromData(CKesDoc& doc, const QMimeData& data, ObjectMake how,
                                   const std::string& format = {});
// Paste Special: the dialog of what the data offers (the file, each
// media type, the picture) and Paste or Paste Link; the object placed
// at the cursor, null when cancelled or after 10006.
CKesCntrItem* PasteSpecialCommand(CKesDoc& doc, const QMimeData& data);
// A point of the layout (layout pixels) snapped to the grid as a new
// object's corner is.
QPoint SnapPlacePoint(const CKesDoc& doc, int x, int y, bool altHeld = false);

}  // namespace kes
