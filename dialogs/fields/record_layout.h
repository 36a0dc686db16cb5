/*
** Record Layout (DRecOpts): the record band's columns (across or down),
** its width and height or a label stock's geometry, the copies of each
** record (a number or a numeric field), the four page switches (stored
** inverted) and, in the Xbase edition, the semicolon switch and which
** records print (non-deleted, deleted, all). Only OK writes the report;
** a validation message keeps the dialog open on the control it names.
** Answers 1 after OK, 0 after Cancel; the document installs it as its
** record layout dialog.
*/
#pragma once

namespace kes {

class CKesDoc;

int RunRecordLayout(CKesDoc& doc);
// An unreadable label file is reported once per program run; tests start
// the run again.
void ResetLabelFileReportForTesting();

}  // namespace kes
