/*
** The table entries of an HTML export's record band (html_entries.cpp),
** made from the document's layout when the export's document begins.
*/
#pragma once

#include "output/table_entry.h"

namespace kes {

class CKesDoc;

// The record columns of an HTML export and their step (layout pixels).
void HtmlRecordColumns(const CKesDoc& doc, int& columns, int& width);
// One entry per run of items on a record-band line and per record
// column, appended to list and counted; the pictures and objects of the
// band written as image files, and the background image converted when
// it must be. Returns count.
int BuildHtmlRecordEntries(CKesDoc& doc, TableEntryList& list, int& count);

}  // namespace kes
