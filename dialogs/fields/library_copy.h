/*
** Whole report entries of report libraries (library_copy.cpp): the copy of
** an entry of the document's current library into another library, and
** the save information and comment of each entry the library dialogs list.
*/
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kes {

class CKesDoc;
class ReportFiles;
struct LibraryDirectoryNode;
struct LibraryHandle;

// Copies the entry sourceName of the document's current library
// (reportFiles().m_pReportLibrary) into the report library at targetPath
// as targetName, asking before an entry of that name is replaced;
// failures are shown.
void CopyLibraryReport(CKesDoc& doc, const std::string& targetPath, std::string_view sourceName,
                       std::string_view targetName);
// Copies the records of the chain at sourceFirst into the chain at
// targetFirst up to the end record: 0, or 1 with the target chain freed.
int CopyLibraryRecords(ReportFiles& rf, LibraryHandle* source, int32_t sourceFirst, LibraryHandle* target,
                       int32_t targetFirst);
// The last save's date, time and user and the comment of each entry of
// the list, read from the entries' first records in library: 0.
int ReadLibraryEntryInfo(ReportFiles& rf, LibraryHandle* library, LibraryDirectoryNode* first);

}  // namespace kes
