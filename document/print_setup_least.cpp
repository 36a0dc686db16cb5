/*
** The report printer's paper source, in its least form until the
** report run brings the printer set-up: the printer layer reports no
** paper bins, so the source is automatic (0).
*/
#include "document/kes_doc.h"

namespace kes {

int16_t CKesDoc::GetDefaultPaperSource() const { return 0; }

}  // namespace kes
