// "DGetTag" ("Key Expression"): the user picks one tag of an index file
// with several tags; the tag lists of the Xbase dialogs are filled the
// same way. The document reaches the dialog through its report-dialog
// links (indexTag), which InstallXbaseDialogs sets.
#pragma once

#include <QPoint>
#include <QSize>
#include <string>

namespace kes {

class CKesDoc;
class Dialog;

// tag holds kIndexTagBufferSize bytes: the current tag, preselected, and
// the chosen one after OK (1); Cancel (0) leaves it. Beside the expression
// editor the dialog sits in the screen's lower right corner; else it is
// centred as "File Open".
int RunIndexTagDialog(CKesDoc& doc, const std::string& indexPath, char* tag, bool besideEditor);

// The tags of an index into a dialog's list: with a tag buffer and tags
// to list, the list enabled, filled in the index's order, the first entry
// beginning with the tag selected (else the first) and its text copied
// back (kIndexTagBufferSize bytes); else the list emptied and disabled.
// A key label (id not 0) shows the key expression of index and tag, or
// the engine's message is shown.
void FillTagList(CKesDoc& doc, Dialog& dlg, int listId, int keyLabelId, const std::string& indexPath, char* tag);

// Where the tag dialog sits beside the expression editor: its left edge
// 4 pixels from the screen's right edge, down to a multiple of 8, its
// bottom an inch above the screen's.
QPoint IndexTagDialogCorner(QSize screen, QSize dialog, int dpiY);

}  // namespace kes
