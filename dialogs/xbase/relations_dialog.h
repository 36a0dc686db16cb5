/*
** "DRel" ("Relations") of the Xbase edition: the report's relations, one
** line each, and the selected one's description in words. New opens the
** relation editor on a new relation, Edit (or a double click) on the
** selected one; Delete removes the selected relation with the fields only
** it needed, after asking; Group orders the scan groups.
*/
#pragma once

namespace kes {

class CKesDoc;
class Dialog;

// Database > Relations... of the Xbase edition: 0 when closed.
int RunRelationsDialog(CKesDoc& doc);

// The description of relation n (1, 2, ...) in the relations list's
// label; empty for none.
void ShowRelationDescription(CKesDoc& doc, Dialog& list, int relation);

// Installs the Xbase edition's Database dialogs on the document's dialog
// links: the container's table list, the index tag dialog, Master Table,
// Relations, the relation count that enables the Relations command and
// the key-index build's progress window.
void InstallXbaseDialogs(CKesDoc& doc);

}  // namespace kes
