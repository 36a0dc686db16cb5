/*
** CKesRepIO: the report file reader and writer of the document, made once
** with the document. It holds the summary information written beside the
** report records and the flags the save flows exchange with the document.
*/
#pragma once

#include <ctime>
#include <string>

namespace kes {

class CKesDoc;

struct SummaryInformation {
  std::string author, lastAuthor, keywords, title, subject, comments;
  std::time_t created = 0;
};

class CKesRepIO {
 public:
  explicit CKesRepIO(CKesDoc* doc);

  // Title "Untitled", the user as author, empty keywords, subject and
  // comments; the last author stays.
  void ResetSummaryInfo();
  // File > Properties: edits the summary information in the File
  // Properties dialog; true (and the document modified) on OK.
  bool EditProperties();

  CKesDoc* m_pDoc;
  SummaryInformation m_summary;
  bool m_bSameAsLoad = false;
  bool m_bSaved = false;
  int m_flagA = 0, m_flagB = 1;
  uint8_t m_hardSpace = 183;
};

// The user name the program runs for (the author of new reports).
std::string currentUserName();

}  // namespace kes
