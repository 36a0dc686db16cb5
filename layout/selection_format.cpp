/*
 * Hands the delete to the document, whose own DeleteSelection does the work.
 */
#include "layout/selection_format.h"

#include "document/kes_doc.h"

namespace kes {

void DeleteSelection(CKesDoc& doc) { doc.DeleteSelection(); }

}  // namespace kes
