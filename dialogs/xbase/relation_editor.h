/*
** "DRelate" ("Edit Relation", "New Relation"): a relation of the Xbase
** edition, one the report has or a new one: its link field, related table
** and alias, type, index (a file and tag, a key index built from an
** expression, or the record number), full or partial match and the
** action when no record matches. OK checks the inputs in a
** fixed order, then hands them to the composite, which checks again and
** undoes what it tried when a check fails: nothing of the report changes
** before every check has passed, and Cancel changes nothing.
*/
#pragma once

namespace kes {

class CKesDoc;
class Dialog;

// Edits the relation selected in the relations list owner (list 200,
// relation = selection + 1); none selected: nothing, 1. After OK the
// list is filled again with the edited relation selected and described.
int RunRelationEditor(CKesDoc& doc, Dialog& owner);
// A new relation of the report's master (none: nothing, 0); after OK the
// owner's list shows it selected and described.
int RunNewRelationEditor(CKesDoc& doc, Dialog& owner);

}  // namespace kes
