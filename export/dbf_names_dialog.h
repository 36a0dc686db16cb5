// "Export to DBF" (10088): the warning of exported fields whose DBF
// column names would clash. The export run installs it as the export
// settings' m_dbfNamesDialog.
#pragma once

#include <vector>

namespace kes {

class CKesExport;
struct DbfNameClash;

// 1 to export without the fields left out (OK), 0 when the user cancelled.
int RunDbfNamesDialog(CKesExport& exporter, const std::vector<DbfNameClash>& clashes);

}  // namespace kes
