#include "reportfile/doc_report_file.h"

#include <cassert>

#include "document/kes_doc.h"

namespace kes {

KesDocReportFile::KesDocReportFile() = default;

KesDocReportFile::~KesDocReportFile() {
  if (m_pReportLibrary) CloseLibrary(m_pReportLibrary);
}

CKesDoc& KesDocReportFile::reportDoc() {
  // The document derives from this class; until that base is in place the
  // way from here to the document is the cross cast.
  auto* doc = dynamic_cast<CKesDoc*>(this);
  assert(doc != nullptr);
  return *doc;
}

}  // namespace kes
