/*
** Options > File Settings (dialog 134, "Default File Settings"): the
** default folders of reports, pictures, lookup tables and templates, the
** text file and picture extensions, and in the Xbase edition the data
** folder and the index extension.
**
** OK cuts the extensions to 3 characters and checks the folders: a
** trailing separator goes unless the folder is a root, and each folder
** that does not exist adds a line to one message, which the user may
** accept (OK) or take back to the dialog (Cancel). The document takes the
** values only when the main ini file took them.
*/
#pragma once

#include <string>

#include "platform/ui/dialog.h"

namespace kes {

class CKesDoc;

struct FileSettingsValues {
  std::string dataDir, reportDir, imageDir, lookupDir, templateDir;
  std::string memoExt, imageExt, indexExt;
};

class FileSettingsDialog : public Dialog {
 public:
  enum : int {
    kIdData = 1120, kIdReport = 1122, kIdImage = 1121, kIdLookup = 1015, kIdTemplate = 1126,
    kIdBrowseData = 1129, kIdBrowseReport = 1130, kIdBrowseImage = 1131, kIdBrowseLookup = 1027,
    kIdBrowseTemplate = 1132, kIdMemoExt = 1124, kIdImageExt = 1125, kIdIndexExt = 1123,
  };
  FileSettingsDialog(CKesDoc& doc, FileSettingsValues values);

  bool onInitDialog(intptr_t param) override;
  void onCommand(int id, Notify code) override;
  void onOK() override;

  // The folders as OK leaves them: a trailing separator dropped unless
  // the folder is a root. The message naming every folder that does not
  // exist, a line each (empty when all exist).
  std::string CheckFolders();
  const FileSettingsValues& values() const { return m_values; }

 private:
  CKesDoc& m_doc;
  FileSettingsValues m_values;
};

// Runs the dialog over the document's settings; on OK the document takes
// the values and writes them (a failed write is shown and the settings
// stay as they were). 1 after OK and a write that went through.
int RunFileSettingsDialog(CKesDoc& doc);

}  // namespace kes
