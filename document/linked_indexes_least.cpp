// Least form of the index build before an Xbase run: the related tables
// are read through the indexes they already have, so there is nothing to
// build and the run goes on. The full build (every related table's key
// index made afresh, with its progress dialog) replaces this file.
#include "document/linked_indexes_least.h"

#include "document/kes_doc.h"

namespace kes {

bool CBuildIndexDlg::BuildLinkedIndexes(CKesDoc&) { return true; }

}  // namespace kes
