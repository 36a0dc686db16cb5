// Object Properties (template 7000): the size and scaling of an embedded
// or linked object, and what kind of object it is.
#pragma once

#include <string>

namespace kes {

class CKesDoc;
struct CKesCntrItem;

// Size and scaling of the item; true when OK changed it.
bool OnEditProperties(CKesDoc& doc, CKesCntrItem& item);
// The description of the object's media type ("PDF document").
std::string ObjectTypeName(const CKesCntrItem& item);

}  // namespace kes
