/*
** The print command over a document: File > Print, Print, printing at
** start-up and Print Preview, with the page-total pass before a run and
** the file the PDF printer writes.
*/
#pragma once

#include <cstdint>
#include <string>

#include "platform/gdi/devmode.h"

namespace kes {

class CKesDoc;

// File > Print (1, 1), Print and start-up printing (0, 1), printing
// asked from the preview (0, 0): 1 when the print dialog's Preview
// button was pressed, else 0.
int PrintReport(CKesDoc& doc, int showDialog, int promptForParameters);
// 1 when the user asked from the preview to print the report.
int RunPreview(CKesDoc& doc, int countingPass);
// The File > Print and Print Preview commands: dialog, preview and
// restart loop.
void OnFilePrint(CKesDoc& doc);
void OnFilePrintPreview(CKesDoc& doc);
// With a field that shows the page total: a pass that lays out every
// page and outputs none, its page count the total of the real run. False
// when the pass ended early or found no record (it said why): the run
// would only say it again.
bool RunCountingPass(CKesDoc& doc);
// The message of the spooler's answer after a print run (0: none): only
// answers with the spooler bit count; after a user's cancel only lack of
// memory (-5) or disk (-4) is told.
uint32_t spoolerMessage(int32_t jobResult, int32_t runState);
using gdi::printerEntryField;
// The file the PDF printer writes: the file its port names in WIN.INI
// ([PrinterPorts], [devices], or the [windows] device= line when that
// names the PDF printer). For the port FILE: (or none) a save dialog asks
// for the file, offering the report's name with ".pdf" in its folder; an
// unattended run takes that name. source: the file a report without a
// path of its own was built from. Empty when the user cancelled, or after
// a message naming the file and why it cannot be written.
std::string resolvePdfOutputFile(CKesDoc& doc, const std::string& source);

}  // namespace kes
