/*
** DJLCR: Left, Center or Right for Band Line Justify (mode 0, caption
** "Band Line Justify") and for the one-item alignment of lines and boxes
** (mode 1, "Alignment"). It starts at the document's justifyPosition and
** stores each click there at once, so a cancelled dialog may still have
** changed it; Help opens the document's justify help topic.
*/
#pragma once

namespace kes {

class CKesDoc;
struct LayoutItem;

// 1 after OK, 0 after Cancel.
int RunJustifyDialog(CKesDoc& doc, int mode);
// The alignment of one line or box: the dialog (mode 1) starts at the
// item's own position and OK writes the chosen one. 1 after OK.
int RunItemJustifyDialog(CKesDoc& doc, LayoutItem* item);

}  // namespace kes
