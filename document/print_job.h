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
// The message of the spooler's answer after a print run (0: none): only
// answers with the spooler bit count; after a user's cancel only lack of
// memory (-5) or disk (-4) is told.
uint32_t spoolerMessage(int32_t jobResult, int32_t runState);
// Handles the user interface's waiting events, at most every 20 ms.
void pumpOneMessage();
// The run's abort pump for a document's run: waiting events handled;
// true once the run stopped.
bool pumpDocumentRun(void* document);
// The n-th comma-separated field of a WIN.INI printer entry, blanks cut.
std::string printerEntryField(const std::string& entry, int n);
// The file the PDF printer writes: the file its port names in WIN.INI
// ([PrinterPorts], [devices], or the [windows] device= line when that
// names the PDF printer). For the port FILE: (or none) a save dialog asks
// for the file, offering the report's name with ".pdf" in its folder; an
// unattended run takes that name. source: the file a report without a
// path of its own was built from. Empty when the user cancelled, or after
// a message naming the file and why it cannot be written.
std::string resolvePdfOutputFile(CKesDoc& doc, const std::string& source);

}  // namespace kes
