/*
** The system clipboard's text. Texts are Windows-1252 byte strings on
** this side; the conversion to Unicode happens here, at the Qt boundary.
*/
#pragma once

#include <string>
#include <string_view>

namespace kes {

// Puts the text on the clipboard, replacing what was there.
void setClipboardText(std::string_view cp1252);
// The clipboard's text; empty when it holds none.
std::string clipboardText();

}  // namespace kes
