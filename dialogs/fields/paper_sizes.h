/*
** The report printer's paper table as the paper lists show it, and the
** commands over the page settings: File > Page Setup and Format > Record
** Layout.
*/
#pragma once

#include <string>

namespace kes {

class CKesDoc;
class Dialog;

// Fills the document's paper table (at most 68 papers of the report's
// printer; empty when it reports more or none, each named by string 3999
// + code when the printer gives no name) and, with a dialog, its combo
// box with the names (enabled when any): the number of papers.
int FillPaperSizeList(CKesDoc& doc, Dialog* dlg, int comboId);
// The table index of a paper code, 0 when absent.
int PaperIndexOfSize(const CKesDoc& doc, int paperCode);
// "User defined: <width> x <length> <unit>" for a user-defined paper of
// the table (sizes in the report's measure), else empty; shown in the
// control.
std::string PaperSizeText(const CKesDoc& doc, int index);
void ShowPaperSize(const CKesDoc& doc, Dialog& dlg, int index, int id);
// File > Page Setup over the report printer's device settings: nonzero
// after OK, 0 after Cancel or without the printer's settings. The
// application installs it as the document's page-setup command.
int OnFilePageSetup(CKesDoc& doc);
// Format > Record Layout: 0 when cancelled or when neither the page
// settings nor the copies field changed (the label stock's name alone
// is no change); else the report is marked modified and the answer is 1.
int RunRecordLayoutDialog(CKesDoc& doc);

}  // namespace kes
