/*
** Installs the report's dialogs of this folder on a document: the print
** dialog, the Security, File Properties and Undo List dialogs, the prompts
** for missing tables, files and pictures, and the run's status and
** progress dialogs (document/report_dialogs.h).
*/
#pragma once

namespace kes {

class CKesDoc;

void InstallReportDialogs(CKesDoc& doc);

}  // namespace kes
