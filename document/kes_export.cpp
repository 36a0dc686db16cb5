#include "document/kes_export.h"

namespace kes {

CKesExport::CKesExport(CKesDoc* doc) : m_pDoc(doc) {}

void CKesExport::ResetDefaults() {
  CKesExport fresh(m_pDoc);
  *this = fresh;
}

}  // namespace kes
