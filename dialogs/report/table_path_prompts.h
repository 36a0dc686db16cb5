/*
** Asking the user for what a stored report names but cannot be found: a
** table (the file dialog of a file data source, else the table list), an
** attached text file, a picture, or another data source for the master
** table. The document's report reader reaches them through its links
** (document/report_dialogs.h) as CKesRepIO's members of the same names.
*/
#pragma once

#include <string>

namespace kes {

class CKesRepIO;
struct TablePathTarget;

// Lets the user locate a table: 0 chosen, 1 cancelled.
int ResolveTablePath(CKesRepIO& io, TablePathTarget& target, int status, const char* message);
// The attached text file that cannot be opened: 0 chosen, 1 cancelled.
int LocateMissingFile(CKesRepIO& io, std::string& path, int status);
// The file dialog for a table or index the search did not find: 0 with the
// chosen path, 1 cancelled.
int LocateMissingXbaseFile(CKesRepIO& io, std::string& path, bool isTable, bool isMaster, int code);
// A picture file that cannot be opened: nonzero when another was chosen.
int LocateMissingPicture(CKesRepIO& io, std::string& path);
// 0 when the user chose another data source (try again), 1 otherwise.
int OfferOtherDataSource(CKesRepIO& io);

}  // namespace kes
