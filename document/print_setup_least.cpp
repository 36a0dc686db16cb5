/*
** An item's screen font, in its least form: the font is made when the
** layout view draws the item.
*/
#include "document/kes_doc.h"

namespace kes {

void CKesDoc::AttachItemFont(LayoutItem* item) {
  if (item) item->font = 0;
}

}  // namespace kes
