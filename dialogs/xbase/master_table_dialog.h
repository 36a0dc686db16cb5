/*
** "Database" ("Master Table"): the Xbase report's master table, its alias,
** index file, tag and key, the key's data type and the scope. Every input
** is disabled: the dialog shows the stored settings, and OK checks and
** applies them again through the composite (a record-number scope against
** today's record count, a table deleted since the report was opened).
** A check that fails names its message and moves the focus to the input
** at fault; the engine is left as it was until every check has passed.
*/
#pragma once

namespace kes {

class CKesDoc;

// Database > Master Table... of the Xbase edition: 1 after OK, else 0.
int RunXbaseMasterTableDialog(CKesDoc& doc);

}  // namespace kes
