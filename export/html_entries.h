/*
** The table entries of an HTML export's record band (html_entries.cpp),
** made from the document's layout when the export's document begins.
*/
#pragma once

#include "output/table_entry.h"

namespace kes {

class CKesDoc;
class OutputFile;

// The record columns of an HTML export and their step (1/720 inch).
void HtmlRecordColumns(const CKesDoc& doc, int& columns, int& width);
// One entry per run of items on a record-band line and per record
// column, appended to list and counted; the pictures and objects of the
// band written as image files, and the background image converted when
// it must be, each with the page: handed to output (the page's output
// file), which puts them in place when it commits. A file that cannot be
// written fails output with its problem. Returns count.
int BuildHtmlRecordEntries(CKesDoc& doc, TableEntryList& list, int& count, OutputFile& output);

}  // namespace kes
