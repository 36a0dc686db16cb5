/*
** "DScanOrd" ("Scan Group") of the Xbase edition: the scan files read for
** each record of one file form its scan group; the dialog shows each
** group's files in the order the record walk scans them, moves them up
** and down, and chooses whether a group that finds no records at all
** ends the report. Nothing changes before OK, which writes every group
** the user changed, finding its files again by their aliases.
*/
#pragma once

namespace kes {

class CKesDoc;
class Dialog;

// Group... of the Relations list: the scan groups, the group of the file
// with alias first shown when it scans (else the first). 1 after OK with
// a change, else 0; nothing without a scan relation.
int RunScanGroupDialog(CKesDoc& doc, Dialog& owner, const char* alias);

// Whether the report has a scan relation (a scan group to show).
bool HasScanRelation(CKesDoc& doc);

}  // namespace kes
