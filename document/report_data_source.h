/*
** Making a report's data source current when a report is opened: the
** library's Open dialog and the report Open file dialog both use it.
*/
#pragma once

#include <string>

namespace kes {

class CKesDoc;

// Makes the named data source current, connecting it first when it is
// not: true when it is current. No name (or " (None)") keeps the source
// of the moment, as does an edition without data sources. The name is
// kept for the reader: a report read with its keep-data-source flag set
// is read over this source instead of the one it names.
bool UseReportDataSource(CKesDoc& doc, const std::string& name);

}  // namespace kes
