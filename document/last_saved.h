/*
** When a stored report was last saved (last_saved.cpp): the library
** dialogs show it in their controls, the open paths in the status bar.
*/
#pragma once

#include <string>

namespace kes {

class CKesDoc;
class Dialog;
struct LibraryEntryInfo;

// The status bar's text: "Last Saved: Unknown" for an entry without a
// save header, else the date and time, the saver's ID when there is one
// and, in the SQL edition, the data source when one is given.
std::string LastSavedText(const LibraryEntryInfo& info, const char* dataSource);
// With a dialog: its date control gets "date  hh:mm:ss" and its ID
// control a non-empty ID; an entry without a save header changes nothing.
// Without one: the status bar's prompt becomes LastSavedText.
void ShowLastSaved(CKesDoc& doc, const LibraryEntryInfo& info, Dialog* dlg, int dateControl, int idControl,
                   const char* dataSource);

}  // namespace kes
