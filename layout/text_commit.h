#pragma once
// What the layout's one-line text editor leaves in the document.
#include <cstdint>
#include <string>
#include <string_view>

namespace kes {

class CKesDoc;

// The bytes of the longest start of text, in whole characters, that fits
// between x and the layout's right edge, measured in the screen font (0:
// the default font).
int FitTextToLayoutWidth(CKesDoc& doc, std::string_view text, int x, uint32_t font);
// The editor's text becomes the edited item's or a new text's at the
// cursor (newLeft: the editor's left in layout pixels), cut to what a
// text item holds and to the layout width, blanks stored as fill. Empty deletes the edited item
// or adds nothing; a new text pushes an Insert entry. changed: the line
// positions moved. False after message 616 (no memory for the text).
bool CommitTextEdit(CKesDoc& doc, std::string text, int newLeft, char fill, int* changed);

}  // namespace kes
