/*
 * Keeps the summary information of a document's report and lets the user edit it. The constructor
 * fills in the last author, ResetSummaryInfo sets the starting values of the other texts, and
 * EditProperties passes them through a dialog. Author names come from currentUserName.
 */
#include "reportfile/rep_io.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

#include "app/file_properties.h"
#include "document/kes_doc.h"
#include "resources/strings.h"

namespace kes {

std::string currentUserName() {
  // The account database is asked first; USER serves only when it has no name, and an empty string
  // is the last resort.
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

// The dialog works on copies, so any result but OK leaves the summary and the modified flag alone.
// The document name is only handed in and never copied back.
bool CKesRepIO::EditProperties() {
  CFilePropertiesDlg dlg(*m_pDoc);
  dlg.m_name = m_pDoc->title();
  dlg.m_comments = m_summary.comments;
  dlg.m_author = m_summary.author;
  dlg.m_keywords = m_summary.keywords;
  dlg.m_title = m_summary.title;
  dlg.m_subject = m_summary.subject;
  m_pDoc->BeginModalDialog();
  int result = dlg.doModal(m_pDoc->MainWindow());
  m_pDoc->EndModalDialog();
  if (result != kIdOk) return false;
  m_summary.comments = dlg.m_comments;
  m_summary.author = dlg.m_author;
  m_summary.keywords = dlg.m_keywords;
  m_summary.title = dlg.m_title;
  m_summary.subject = dlg.m_subject;
  m_pDoc->SetModifiedFlag(true);
  return true;
}

}  // namespace kes
