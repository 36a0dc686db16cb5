/*
** The report's display name (see kes_doc.h): a report file shows its file
** name, an entry of a report library its entry name.
*/
#include <algorithm>
#include <cstring>

#include "document/kes_doc.h"
#include "platform/helpers.h"

namespace kes {

int CKesDoc::GetReportDisplayName(char* buffer, size_t size) const {
  if (size == 0) return 0;
  buffer[0] = 0;
  if (m_szReportPath.empty()) return 0;
  std::string_view name = m_szReportPath;
  if (!m_bFromLibrary) name = fileNamePart(name);
  size_t n = std::min(name.size(), size - 1);
  std::memcpy(buffer, name.data(), n);
  buffer[n] = 0;
  return 1;
}

}  // namespace kes
