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

// ---- Shortened paths ----

bool CKesDoc::AbbreviatePath(std::string_view path, char* buffer, size_t size) {
  // Drive, folder part (up to the last separator), the rest.
  std::string_view drive;
  if (path.size() >= 2 && path[1] == ':') {
    drive = path.substr(0, 2);
    path.remove_prefix(2);
  }
  size_t last = path.find_last_of("\\/");
  std::string_view folder = last == std::string_view::npos ? std::string_view() : path.substr(0, last + 1);
  std::string_view name = last == std::string_view::npos ? path : path.substr(last + 1);
  auto isSep = [](char c) { return c == '\\' || c == '/'; };
  int n = 0;
  for (char c : folder) n += isSep(c);
  char sep = folder.empty() ? '\\' : folder.back();
  std::string shortFolder;
  if (n <= 1) {
    shortFolder = std::string(1, sep);
  } else if (n == 2) {
    shortFolder = std::string(1, sep) + "..." + sep;
  } else {
    size_t start = folder.size() >= 2 && isSep(folder[0]) && isSep(folder[1]) ? 2 : 0;
    size_t firstEnd = start;
    // The first folder runs to the separator after its own leading one.
    if (firstEnd < folder.size() && isSep(folder[firstEnd])) ++firstEnd;
    while (firstEnd < folder.size() && !isSep(folder[firstEnd])) ++firstEnd;
    shortFolder = std::string(folder.substr(0, firstEnd + 1)) + "...";
    if (n == 3) {
      shortFolder += sep;
    } else {
      size_t prev = folder.find_last_of("\\/", folder.size() - 2);
      shortFolder += folder.substr(prev);
    }
  }
  std::string result = std::string(drive) + shortFolder + std::string(name);
  if (buffer && size) {
    size_t n2 = std::min(result.size(), size - 1);
    std::memcpy(buffer, result.data(), n2);
    buffer[n2] = 0;
  }
  return true;
}

}  // namespace kes
