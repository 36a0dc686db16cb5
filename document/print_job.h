/*
** The print job's pieces outside the document's members: the printer's
** device settings with the stored ones merged, the spooler's abort test
** and the one-step message pump of a long run.
*/
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/devmode.h"

namespace kes {

class CKesDoc;

// Texts both the print command and the job set-up show.
enum : uint32_t {
  kStrPrintToFile = 194,
  kStrCannotOpenFile = 620,
  kStrNoPrintMemory = 626,
  kStrCannotStartJob = 641,
};

// The printer's settings with a stored block merged over them; null when
// the printer is not there (exists answers; the system's list by default).
std::unique_ptr<gdi::DevMode> getPrinterDevMode(const std::string& deviceName, const std::vector<uint8_t>& stored,
                                                const std::function<bool(const std::string&)>& exists = {});
// 1 while the job may go on: no error and the document's run state 0.
int printAbortProc(CKesDoc& doc, int error);
// Handles the user interface's waiting events, at most every 20 ms.
void pumpOneMessage();
// The run's abort pump for a document's run: waiting events handled;
// true once the run stopped.
bool pumpDocumentRun(void* document);

}  // namespace kes
