// Sizes of pictures and objects in their dialogs' edits: layout pixels
// shown in the report's measure (hundredths of an inch, or centimetres with
// two decimals), and a typed size read back in hundredths of an inch.
#pragma once

#include <string>

namespace kes {

class CKesDoc;

// Pixels at perInch to the edit's text in the report's measure.
std::string SizeEditText(CKesDoc& doc, int pixels, int perInch);
// The typed text in hundredths of an inch; -1 when it is no number.
int SizeEditHundredths(CKesDoc& doc, const std::string& text);

}  // namespace kes
