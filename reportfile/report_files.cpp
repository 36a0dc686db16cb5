/*
 * Closes a report library that is still open when its owner is destroyed.
 */
#include "reportfile/report_files.h"

namespace kes {

ReportFiles::ReportFiles() = default;

ReportFiles::~ReportFiles() {
  if (m_pReportLibrary) CloseLibrary(m_pReportLibrary);
}

}  // namespace kes
