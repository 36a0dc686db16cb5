// What the Xbase edition's Database dialogs share.
#pragma once

#include <string>

namespace kes {

class CKesDoc;
class Dialog;

// The name part of a file's display name.
std::string DisplayNamePart(CKesDoc& doc, const std::string& path);
// A refused input: the message shown owned by the dialog, the focus moved
// to the control at fault.
void RefuseInput(CKesDoc& doc, Dialog& dlg, const char* message, int focus);
// The relations list: one line per relation 1, 2, ... into the dialog's
// list (no dialog: only counted); the count.
int FillRelationList(CKesDoc& doc, Dialog* dlg, int listId = 200);

}  // namespace kes
