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

namespace kes {

class CKesDoc;

int RunClipImageDialog(CKesDoc& doc, int picture);
// The file a typed clipboard-picture name stands for (rules above).
std::string ClipImageFilePath(const CKesDoc& doc, std::string typed);

}  // namespace kes
