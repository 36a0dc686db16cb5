#include "document/kes_export.h"

namespace kes {

CKesExport::CKesExport(CKesDoc* doc) : m_pDoc(doc) {}

}  // namespace kes
