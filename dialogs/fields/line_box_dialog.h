/*
** Line Properties ("DLine") and Box Properties ("DBox"): the least forms
** of the two dialogs over a line's or box's values. OK writes them into
** the item: a line's thickness, style and colour (a horizontal line's
** height follows its thickness), a box's thickness, style, colour, fill
** pattern, pattern and fill colours and its four sides. Answers kIdOk or
** kIdCancel; the document installs it as its line and box dialog.
*/
#pragma once

class QWidget;

namespace kes {

class CKesDoc;
struct BoxItem;

int RunLineBoxDialog(CKesDoc& doc, BoxItem& item, bool line);

}  // namespace kes
