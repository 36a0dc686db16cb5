/*
** The File Properties dialog (template 132): the report's name, read-only,
** and the five texts of its summary information that the user edits.
*/
#pragma once

#include <string>

#include "platform/ui/dialog.h"

namespace kes {

class CKesDoc;
struct SummaryInformation;

class CFilePropertiesDlg : public Dialog {
 public:
  explicit CFilePropertiesDlg(CKesDoc& doc);

  std::string m_name, m_comments, m_author, m_keywords, m_title, m_subject;

  bool onInitDialog(intptr_t param) override;
  void onCommand(int id, Notify code) override;
  void onOK() override;

 private:
  CKesDoc& m_doc;
};

// Runs the dialog over the summary's texts: true on OK, the texts then
// changed (the document's file-properties link).
bool RunFilePropertiesDialog(CKesDoc& doc, SummaryInformation& summary);

}  // namespace kes
