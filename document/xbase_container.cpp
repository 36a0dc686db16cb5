/*
** Choosing a table of a database container: the container is found (its
** path, else the report folder, else the data folder, else the user picks
** it), read into the document's table list, and, unless a report file is
** being read, the user picks one of its tables in the table list dialog
** (the dialog layer's, dialogs/xbase/container_table_dialog.h).
*/
#include <string>

#include "data/xbase/doc_xbase.h"
#include "document/kes_doc.h"
#include "platform/file.h"
#include "platform/helpers.h"
#include "platform/paths.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr uint32_t kStrCannotOpenFile = 620;
constexpr char kErrorReadingFile[] = "Error reading file %s";
constexpr uint32_t kTitleMasterTable = 67;
constexpr uint32_t kHelpMasterTable = 1044;

bool canOpen(const std::string& path) {
  CFile f;
  return f.Open(path, CFile::modeRead | CFile::shareDenyNone);
}

}  // namespace

std::string CKesDoc::ReadDatabaseContainer(const std::string& given) {
  KesDocXbase& d = m_xbase;
  const std::string name(fileNamePart(given));
  std::string path = given;
  // Where the container may have moved: the report folder, the data folder.
  for (const std::string& folder : {m_settings.libraryDir, m_settings.dataDir}) {
    if (canOpen(path)) break;
    if (!folder.empty()) path = withSlash(folder) + name;
  }
  if (!canOpen(path)) {
    messages().ShowErrorFormat(resourceString(kStrCannotOpenFile), given.c_str());
    if (!fileDialogs().PromptOpenFileName(dialogs().MainWindow(), name.c_str(), folderPart(given), kFilterContainers,
                                          "DBC", kTitleMasterTable, kHelpMasterTable))
      return {};
    path = fileDialogs().ChosenPath();
    if (!canOpen(path)) {
      messages().ShowErrorFormat(resourceString(kStrCannotOpenFile), path.c_str());
      return {};
    }
  }
  std::string failed;
  switch (d.ReadContainerFile(path, &failed)) {
    case KesDocXbase::kContainerRead:
      break;
    case KesDocXbase::kContainerCannotOpen:
      messages().ShowErrorFormat(resourceString(kStrCannotOpenFile), failed.c_str());
      return {};
    case KesDocXbase::kContainerBadTable:
      messages().ShowErrorFormat(kErrorReadingFile, ("\"" + failed + "\" ").c_str());
      d.FreeContainerTableList();
      return {};
    default:
      messages().ShowErrorFormat(kErrorReadingFile, failed.c_str());
      d.FreeContainerTableList();
      return {};
  }
  std::string chosen;
  if (!d.m_readingReportFile && m_reportDialogs.containerTable) chosen = m_reportDialogs.containerTable(*this, d);
  SetModifiedFlag(path != given);
  return d.m_readingReportFile ? path : chosen;
}

}  // namespace kes
