#include "document/kes_export.h"

namespace kes {

CKesExport::CKesExport(CKesDoc* doc) : m_pDoc(doc) {}

void CKesExport::ResetDefaults() {
  CKesExport fresh(m_pDoc);
  fresh.m_runExport = std::move(m_runExport);
  *this = fresh;
}

int CKesExport::RunExport() { return m_runExport ? m_runExport(*this) : 1; }

}  // namespace kes
