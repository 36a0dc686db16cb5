// Least forms of the report reader's entry points, until the reader's own
// come: a compound file starts with its eight-byte signature; opening
// accepts such a file (or a library entry) and reads none of its records.
#include <cstdio>
#include <cstring>

#include "document/kes_doc.h"
#include "resources/strings.h"

namespace kes {

bool CKesDoc::IsCompoundFile(const std::string& path) {
  static constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char head[8] = {};
  const bool read = std::fread(head, 1, sizeof head, f) == sizeof head;
  std::fclose(f);
  return read && std::memcmp(head, kSignature, sizeof head) == 0;
}

int CKesDoc::OpenReportFile(const std::string& path) {
  if (m_currentLibraryEntry != 0 || IsCompoundFile(path)) return 1;
  messages().ShowMessageFormat(resourceString(723), path);
  return -1;
}

void CKesDoc::AfterReportLoaded() {
  m_bReportLoaded = true;
}

}  // namespace kes
