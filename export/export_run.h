/*
** The export run and the commands that start it: the export command of
** the File menu, View Result Set, and the run step of export commands.
*/
#pragma once

#include <functional>
#include <string>

#include "platform/module.h"

namespace kes {

class CKesDoc;
class CKesExport;

// Fills the job record for a page driver and begins its document through
// its ordinal 9 (beginDocument): 1 when the export goes on, 0 when it is
// to stop after the driver's message.
int startExportJob(CKesExport& e, void* beginDocument);

// Installs the export run on a document: the driver loader, the run step
// of export commands (Export(0, 1)), and the commands Export (30060) and
// View Result Set (32787).
void InstallExportRun(CKesDoc& doc,
                      std::function<ModuleHandle(const std::string& path, int requiredVersion)> loadDriver);

}  // namespace kes
