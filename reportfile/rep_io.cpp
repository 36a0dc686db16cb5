#include "reportfile/rep_io.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

#include "resources/strings.h"

namespace kes {

std::string currentUserName() {
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name) return pw->pw_name;
  if (const char* u = std::getenv("USER")) return u;
  return {};
}

CKesRepIO::CKesRepIO(CKesDoc* doc) : m_pDoc(doc) {
  m_summary.lastAuthor = currentUserName();
}

void CKesRepIO::ResetSummaryInfo() {
  m_summary.title = std::string(resourceString(120));
  m_summary.author = currentUserName();
  m_summary.keywords.clear();
  m_summary.subject.clear();
  m_summary.comments.clear();
}

}  // namespace kes
