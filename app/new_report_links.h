/*
** The new-report flow's links of both editions: the data choice (a name
** given is taken as it stands; without one the Xbase edition offers its
** file dialog of tables and the SQL edition takes the current or only
** open connection, there being no data-source or table-list dialog yet),
** the set-up of the master table or statement, the connection layer's
** connect, select and script login, and the builders: the report
** wizard, the instant report and the report script.
*/
#pragma once

namespace kes {

class CKesDoc;

// Installs the links on the document; its composite's data layer is
// asked at each call, so the links may be installed before it is set.
void InstallNewReportLinks(CKesDoc& doc);

}  // namespace kes
