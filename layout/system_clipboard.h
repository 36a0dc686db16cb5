/*
** The layout's items on the system clipboard, so that they travel between
** report windows (each its own program start) and reach other programs as
** text.
**
** Cut and Copy keep the items in the document's own clipboard and put
** their stored form on the system clipboard under a private type, with
** the text form beside it (a field as ALIAS->NAME, a text item as its
** text, one item a line). Paste takes the document's own items while the
** system clipboard still holds what this program put there; items another
** program start put there (the other program's too) are made in this
** report first: a data field where the report has a column of that name
** in a table of that alias (a master's field also in this report's master
** table), a text item always. A copied field that names no column here
** (or is calculated) is named to the user. Other objects and band lines
** stay in their own window.
*/
#pragma once

#include <string>

class QMimeData;

namespace kes {

class CKesDoc;

// Puts the document's held items (after Cut or Copy) on the system
// clipboard.
void PublishHeldItems(CKesDoc& doc);
// Whether the system clipboard holds items another program start put
// there.
bool ForeignItemsOffered();
// Before Paste: replaces the document's held items by those another
// program start put on the system clipboard, and says which copied field
// found no column here. The number made (0: none fits, and the
// document's own stay), -1 when the clipboard holds no such items.
int TakeForeignItems(CKesDoc& doc);

// The stored form of the held fields and texts (their text form and
// number too), and the items made from one (held, ready to paste): the
// number made, -1 when the bytes are no stored form. missing, when given,
// receives the first copied field that found no column of this report
// (as the text form names it).
std::string HeldItemsStoredForm(CKesDoc& doc, std::string* text, int* count);
int MakeHeldItems(CKesDoc& doc, const std::string& stored, std::string* missing = nullptr);

}  // namespace kes
