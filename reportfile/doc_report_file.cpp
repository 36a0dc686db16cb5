/*
 * Closes the report library on destruction if one is still held.
 */
#include "reportfile/doc_report_file.h"

namespace kes {

KesDocReportFile::KesDocReportFile() = default;

KesDocReportFile::~KesDocReportFile() {
  if (m_pReportLibrary) CloseLibrary(m_pReportLibrary);
}

}  // namespace kes
