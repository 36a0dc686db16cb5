/*
** The report's display name (see doc_report_file.h): a report file shows
** its file name, an entry of a report library its entry name.
*/
#include <algorithm>
#include <cstring>

#include "platform/helpers.h"
#include "document/kes_doc.h"
#include "reportfile/doc_report_file.h"

namespace kes {

int KesDocReportFile::GetReportDisplayName(char* buffer, size_t size) {
  const CKesDoc& doc = reportDoc();
  if (size == 0) return 0;
  buffer[0] = 0;
  if (doc.m_szReportPath.empty()) return 0;
  std::string_view name = doc.m_szReportPath;
  if (!doc.m_bFromLibrary) name = fileNamePart(name);
  size_t n = std::min(name.size(), size - 1);
  std::memcpy(buffer, name.data(), n);
  buffer[n] = 0;
  return 1;
}

}  // namespace kes
