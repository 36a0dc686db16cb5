/*
** The report library's picture Save dialog (DCLIPIMG): names the file of
** a picture that came from the clipboard and has none yet, showing the
** picture. A bare name goes into the default picture folder, else the
** library folder, else the data folder, else the program's folder; a
** name without an extension is saved as BMP. An existing file is
** replaced only after the user agrees; a path where no file can be made
** is refused (769). After a good save the item names the file. Answers
** 1 saved, 0 cancelled; the document installs it as its library links'
** clipboard-picture dialog.
*/
#pragma once

#include <string>
#include <string_view>

namespace kes {

class CKesDoc;

int RunClipImageDialog(CKesDoc& doc, int picture);

// The report library's Open dialog (DREPREAD) over the library at the
// document's current file path: lists its reports sorted without regard
// to case with their last save and (SQL edition) data source; Delete,
// Copy to another library, Open File. On OK the chosen entry's library
// stays open as the document's report library, with the entry and its
// name set: 1. A report file chosen through Open File becomes the current
// file path: 1 as well. 0 when cancelled or the library cannot be read.
int RunOpenLibraryDialog(CKesDoc& doc);
// The library's Save As dialog (DREPSAVE): the name the report is to be
// stored under in the library at the current file path (which Open
// Library may change). 1 with name set, 0 when cancelled.
int RunSaveLibraryDialog(CKesDoc& doc, std::string& name);
// Installs the three library dialogs into the document's library links.
void InstallLibraryDialogs(CKesDoc& doc);
// The file a typed clipboard-picture name stands for (rules above).
std::string ClipImageFilePath(const CKesDoc& doc, std::string typed);

}  // namespace kes
