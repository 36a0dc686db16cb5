/*
** The report printer's paper source and an item's screen font, in their
** least form until the report run brings the printer set-up: the printer
** layer reports no paper bins, so the source is automatic (0), and an
** item's screen font is made when the layout view draws it.
*/
#include "document/kes_doc.h"

namespace kes {

int16_t CKesDoc::GetDefaultPaperSource() const { return 0; }

void CKesDoc::AttachItemFont(LayoutItem* item) {
  if (item) item->font = 0;
}

}  // namespace kes
