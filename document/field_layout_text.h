/*
** The text a field item shows on the layout.
*/
#pragma once

#include <string>

namespace kes {

class CKesDoc;
struct FieldRecord;

// A field's sample picture ("<xxxx", "999.99"): the text the layout
// paints for it and the text its rectangle is measured by, so that its
// box, its click area and its painted text are one. A memo sized in a
// measure shows as wide a sample as a line can hold (its painting is
// clipped to the box). Answers the text's length.
int BuildFieldLayoutText(CKesDoc& doc, FieldRecord* field, std::string& buffer);

}  // namespace kes
