// Least forms of the report reader's entry points, until the reader's own
// come: opening
// accepts such a file (or a library entry) and reads none of its records.
#include "document/kes_doc.h"
#include "platform/compound_file.h"
#include "resources/strings.h"

namespace kes {

bool CKesDoc::IsCompoundFile(const std::string& path) { return isCompoundFile(path); }

int CKesDoc::OpenReportFile(const std::string& path) {
  if (m_currentLibraryEntry != 0 || IsCompoundFile(path)) return 1;
  messages().ShowMessageFormat(resourceString(723), path);
  return -1;
}

void CKesDoc::AfterReportLoaded() {
  m_bReportLoaded = true;
}

}  // namespace kes
