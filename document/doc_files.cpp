#include "document/doc_files.h"

#include "platform/char_case.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "platform/helpers.h"
#include "platform/library_manager.h"
#include "platform/edition.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/ui/help.h"
#include "platform/ui/qt_host.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr size_t kPathMax = 259;  // the 260-byte path buffers

// File attributes as the program keeps them.
constexpr uint32_t kAttrReadOnly = 0x01;
constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kAttrNormal = 0x80;

// The Xbase edition's own filters.
struct EditionFilter {
  uint32_t id;
  std::string_view text;
};
constexpr EditionFilter kXbaseFilters[] = {
    {kFilterDatabases, "Xbase (*.DBF)|*.DBF|Visual FoxPro (*.DBC)|*.DBC|"},
    {kFilterDatabases2, "dBASE (*.DBF)|*.DBF|"},
    {kFilterContainers, "Visual FoxPro (*.DBC)|*.DBC|"},
    {kFilterReports,
     "Report Files (*.KXB;*.KP5;*.KP1)|*.KXB;*.KP5;*.KP1|Template Files (*.KXB;*.KT5;*.KT1)|*.KXB;"
     "*.KT5;*.KT1|"},
};

bool isSep(char c) { return c == '/' || c == '\\'; }


std::string folderOf(std::string_view path) {
  std::string folder(folderPart(path));
  if (folder.size() > 1 && isSep(folder.back()) && !isRootPath(folder)) folder.pop_back();
  return folder;
}

std::string cut(std::string_view s, size_t n) { return std::string(s.substr(0, std::min(n, s.size()))); }

// The working folder as the program started, taken before anything can
// change it.
std::string startFolder() {
  char here[4096];
  return getcwd(here, sizeof here) ? std::string(here) : std::string();
}
const std::string g_startFolder = startFolder();

}  // namespace

// A drive root ("C:\"), a share root ("\\server\share\") or "/".
bool isRootPath(std::string_view p) {
  if (p.size() == 1 && isSep(p[0])) return true;
  if (p.size() == 3 && p[1] == ':' && isSep(p[2])) return true;
  if (p.size() > 2 && isSep(p[0]) && isSep(p[1])) {
    size_t seps = 0;
    for (size_t i = 2; i < p.size(); ++i) seps += isSep(p[i]);
    return seps == 2 && isSep(p.back());
  }
  return false;
}

void cleanFileName(std::string& name) {
  size_t lead = 0;
  while (lead < name.size() && name[lead] == ' ') ++lead;
  name.erase(0, lead);
  for (char& c : name) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '.' || c == '_';
    if (!keep) c = ' ';
  }
}

void KesDocFileDialogs::SetChosenPath(std::string_view path) { m_chosenPath = cut(path, kPathMax); }

void KesDocFileDialogs::syncCursorAfterCancel() {
  if (m_links.syncCursor) m_links.syncCursor(0);
}

// ---- filters -------------------------------------------------------------------

std::string KesDocFileDialogs::LoadFileFilterText(uint32_t filterId) const {
  const bool xbase = isXbase();
  if (xbase)
    for (const EditionFilter& f : kXbaseFilters)
      if (f.id == filterId && filterId != kFilterDatabases) return std::string(f.text);
  bool databases = filterId == kFilterDatabases || (!xbase && filterId == kFilterDatabases2);
  if (databases || filterId == kFilterIndexes) {
    std::string_view fallback = resourceString(databases ? kFilterDatabases : kFilterIndexes);
    if (xbase && databases) fallback = kXbaseFilters[0].text;
    return profileString(libraryManager().iniPath(), "Defaults",
                         databases ? "Databases" : "Indexes", fallback, uint32_t(kPathMax + 2));
  }
  return std::string(resourceString(filterId));
}

std::vector<std::pair<std::string, std::string>> KesDocFileDialogs::LoadFileFilter(
    uint32_t filterId) const {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::string text = LoadFileFilterText(filterId);
  if (text.empty()) return pairs;
  const char sep = text.back();  // the text's last character separates
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find(sep, i);
    if (j == std::string::npos) j = text.size();
    parts.push_back(text.substr(i, j - i));
    i = j + 1;
  }
  for (size_t k = 0; k + 1 < parts.size(); k += 2) pairs.emplace_back(parts[k], parts[k + 1]);
  return pairs;
}

int KesDocFileDialogs::FilterIndexOfExtension(std::string_view filterText,
                                              std::string_view extension) {
  int index = 0;
  for (size_t i = 0; i < filterText.size(); ++i) {
    if (filterText[i] != '(') continue;
    ++index;
    size_t p = i + 1;
    for (;;) {
      if (filterText.substr(p, 2) == "*.") p += 2;
      size_t end = filterText.find_first_of(";)", p);
      if (end == std::string_view::npos) end = filterText.size();
      std::string_view pattern = filterText.substr(p, end - p);
      // Compared on the first three characters, as far as either reaches.
      std::string_view a = extension.substr(0, 3), b = pattern.substr(0, 3);
      if (equalNoCaseAscii(a, b)) return index;
      if (end >= filterText.size() || filterText[end] == ')') break;
      p = end + 1;
    }
  }
  return 1;
}

// ---- preparing and running --------------------------------------------------------

bool KesDocFileDialogs::PrepareFileDialog(FileDialogRequest& r, bool save, const char* proposed,
                                          std::string_view initialDir, uint32_t filterId,
                                          std::string_view defaultExt, uint32_t titleId,
                                          uint32_t helpTopic) {
  r = FileDialogRequest();
  r.save = save;
  r.flags = kOfnPathMustExist | kOfnHideReadOnly | kOfnShowHelp | kOfnExplorer;
  r.flags |= save ? kOfnNoTestFileCreate : (kOfnNoChangeDir | kOfnFileMustExist);
  std::string dir = cut(initialDir, kPathMax);
  if (dir.size() > 1 && isSep(dir.back()) && dir[dir.size() - 2] != ':') dir.pop_back();
  r.initialDir = dir;
  std::string text = LoadFileFilterText(filterId);
  r.filters = LoadFileFilter(filterId);
  std::string_view name = proposed ? std::string_view(proposed) : std::string_view();
  std::string_view ext = extensionPart(name);
  if (!proposed || name.find('.') == std::string_view::npos) ext = defaultExt;
  r.filterIndex = FilterIndexOfExtension(text, ext);
  r.defaultExt = std::string(defaultExt);
  r.fileName = cut(name, kPathMax);
  r.title = loadTextBuffer(titleId, 1);
  r.helpTopic = int(helpTopic);
  std::string helpFile = HelpFile();
  r.onHelp = [helpFile, helpTopic] { showHelpTopic(helpFile, helpTopic); };
  if (save && m_links.reportLoaded && m_links.reportLoaded() && m_links.closeLayoutCaret)
    m_links.closeLayoutCaret();
  return true;
}

int KesDocFileDialogs::PromptOpenFileName(QWidget* owner, const char* proposed,
                                          std::string_view initialDir, uint32_t filterId,
                                          std::string_view defaultExt, uint32_t titleId,
                                          uint32_t helpTopic) {
  FileDialogRequest r;
  if (!PrepareFileDialog(r, false, proposed, initialDir, filterId, defaultExt, titleId, helpTopic))
    return 0;
  if (!dialogHost().runFileDialog(r, owner)) {
    syncCursorAfterCancel();
    return 0;
  }
  SetChosenPath(r.fileName);
  return 1;
}

int KesDocFileDialogs::PromptSaveReportName(QWidget* owner, const char* proposed,
                                            std::string_view initialDir, uint32_t filterId,
                                            std::string_view defaultExt, uint32_t titleId) {
  std::string name = proposed ? proposed : "";
  if (proposed && m_fileLinks.reportFromLibrary && m_fileLinks.reportFromLibrary())
    cleanFileName(name);
  const std::string_view libraryExt = editionNames().libraryExt;
  const std::string_view templateExt = isXbase() ? "KT5" : "KT6";
  bool haveName = proposed != nullptr;
  for (;;) {
    FileDialogRequest r;
    if (!PrepareFileDialog(r, true, haveName ? name.c_str() : nullptr, initialDir, filterId,
                           defaultExt, titleId, kHelpTopicSaveReport))
      return 0;
    if (!dialogHost().runFileDialog(r, owner)) {
      syncCursorAfterCancel();
      return 0;
    }
    std::string_view ext = extensionPart(r.fileName);
    bool library = equalNoCaseAscii(ext, libraryExt) || equalNoCaseAscii(ext, templateExt);
    if (library && !pathExists(r.fileName) &&
        ShowMessageDialog(owner, resourceString(7020), m_programTitle, kMsgYesNoNo) != kIdYes) {
      name = r.fileName;  // the dialog comes back with the name typed
      haveName = true;
      continue;
    }
    SetChosenPath(r.fileName);
    return 1;
  }
}

int KesDocFileDialogs::PromptMasterTableFile(QWidget* owner, const char* proposed,
                                             std::string_view initialDir, uint32_t filterId,
                                             std::string_view defaultExt, uint32_t titleId,
                                             uint32_t helpTopic) {
  FileDialogRequest r;
  if (!PrepareFileDialog(r, false, proposed, initialDir, filterId, defaultExt, titleId, helpTopic))
    return 0;
  r.templateName = "DMasterOpen";
  r.flags |= kOfnEnableTemplate;
  r.checkBoxId = 200;
  r.checkBoxText = "&Create report without master table";
  r.checkBoxChecked = m_noMasterTable;
  if (!dialogHost().runFileDialog(r, owner)) return 0;
  SetChosenPath(r.fileName);
  m_noMasterTable = r.checkBoxChecked;
  return 1;
}

int KesDocFileDialogs::PromptReportWithDataSource(QWidget* owner, const char* proposed,
                                                  std::string_view initialDir, uint32_t filterId,
                                                  std::string_view defaultExt, uint32_t titleId,
                                                  uint32_t helpTopic, bool* connectFailed) {
  if (isXbase()) return 0;
  auto useOwnSource = [&](const std::string& path) {
    int r = m_fileLinks.useReportDataSource ? m_fileLinks.useReportDataSource(path) : -1;
    if (r == 0) {
      if (connectFailed) *connectFailed = true;
      return false;
    }
    return true;
  };
  FileDialogRequest r;
  if (!PrepareFileDialog(r, false, proposed, initialDir, filterId, defaultExt, titleId, helpTopic))
    return 0;
  bool always = m_fileLinks.alwaysUseReportDataSource && m_fileLinks.alwaysUseReportDataSource();
  if (!always) {
    r.templateName = "IDD_DSOVERRIDE";
    r.flags |= kOfnEnableTemplate;
    r.comboId = 206;
    r.comboLabel = "Data &Source:";
    if (m_fileLinks.dataSourceNames) r.comboItems = m_fileLinks.dataSourceNames();
  }
  if (!dialogHost().runFileDialog(r, owner)) {
    syncCursorAfterCancel();
    return 0;
  }
  SetChosenPath(r.fileName);
  if (!always && r.comboSelection >= 0 && size_t(r.comboSelection) < r.comboItems.size()) {
    const std::string& source = r.comboItems[size_t(r.comboSelection)];
    if (!m_fileLinks.connectDataSource || !m_fileLinks.connectDataSource(source)) {
      if (connectFailed) *connectFailed = true;
      return 0;
    }
    return 1;
  }
  return useOwnSource(m_chosenPath) ? 1 : 0;
}

int KesDocFileDialogs::BrowseForFolder(QWidget* owner, const char*, std::string_view initialDir,
                                       uint32_t, std::string_view, uint32_t titleId, uint32_t) {
  FolderRequest r;
  r.title = loadTextBuffer(titleId, 1);
  r.initialDir = cut(initialDir, kPathMax);
  if (!dialogHost().runFolderDialog(r, owner)) return 0;
  SetChosenPath(r.path);
  return 1;
}

int KesDocFileDialogs::BrowseDialogPath(Dialog& dlg, int editId, std::string_view defaultPath,
                                        const std::function<std::string()>& defaultPathRoutine,
                                        bool fileFlag, uint32_t filterId, int extEditId,
                                        std::string_view defaultExt, uint32_t titleId) {
  // 1. The start: the edit's text, its name split off for a file.
  std::string start = cut(dlg.text(editId), kPathMax);
  std::string name;
  if (fileFlag && !start.empty()) {
    name = std::string(fileNamePart(start));
    start.resize(start.size() - name.size());
  }
  if (start.empty()) start = defaultPathRoutine ? defaultPathRoutine() : std::string(defaultPath);
  // 2. One trailing separator goes.
  if (!start.empty() && isSep(start.back())) start.pop_back();
  // 3. The extension.
  std::string ext = extEditId ? cut(dlg.text(extEditId), 3) : std::string();
  if (ext.empty()) ext = cut(defaultExt, 3);
  // 4. The chooser.
  QWidget* owner = dialogWindow(dlg);
  int ok = fileFlag ? PromptOpenFileName(owner, name.empty() ? nullptr : name.c_str(), start,
                                         filterId, ext, titleId, kHelpTopicBrowse)
                    : BrowseForFolder(owner, nullptr, start, filterId, ext, titleId,
                                      kHelpTopicBrowse);
  if (!ok) return 0;
  std::string chosen = m_chosenPath;
  // 5. A folder without its trailing separator (a root keeps it), and
  // cut back to the folder when it names a file.
  if (!fileFlag) {
    if (!chosen.empty() && isSep(chosen.back()) && !isRootPath(chosen)) chosen.pop_back();
    if (pathExists(chosen) && !isDirectory(chosen)) chosen = folderOf(chosen);
  }
  // 6. Into the edit.
  dlg.setText(editId, chosen);
  return 1;
}

void KesDocFileDialogs::GetReportFolder(std::string& out) const {
  std::string report = m_fileLinks.currentReportPath ? m_fileLinks.currentReportPath() : std::string();
  if (report.empty()) {
    out = m_fileLinks.defaultDataDirPath ? m_fileLinks.defaultDataDirPath() : std::string();
    return;
  }
  std::string_view name = fileNamePart(report);
  out = report.substr(0, report.size() - name.size());
  if (!out.empty() && isSep(out.back())) out.pop_back();
}

const char* KesDocFileDialogs::DisplayFileName(const char* path) {
  if (!path || !*path) return nullptr;
  m_displayName = cut(fileNamePart(path), kPathMax);
  return m_displayName.c_str();
}

// ---- file tests ------------------------------------------------------------------------

FileHandle KesDocFileDialogs::OpenFileHandle(const char* path, bool write, bool create,
                                             uint32_t attributes) {
  if (!path) return kNoFile;
  int flags = O_CLOEXEC | (write ? O_WRONLY : O_RDONLY);
  if (write && create) flags |= O_CREAT | O_TRUNC;
  mode_t mode = (attributes & kAttrReadOnly) ? 0444 : 0666;
  int fd = ::open(path, flags, mode);
  if (fd < 0) return kNoFile;
  struct stat st;
  m_lastAttributes = 0;
  if (::fstat(fd, &st) == 0) {
    if (S_ISDIR(st.st_mode)) m_lastAttributes = kAttrDirectory;
    else m_lastAttributes = (st.st_mode & S_IWUSR) ? kAttrNormal : kAttrReadOnly;
  }
  return fd;
}

FileHandle KesDocFileDialogs::CreateFileForWrite(const char* path) {
  return OpenFileHandle(path, true, true, 0);
}

int KesDocFileDialogs::CanReadFile(const char* path) {
  FileHandle fd = OpenFileHandle(path, false, false, 0);
  if (fd == kNoFile) return 0;
  ::close(fd);
  return 1;
}

int KesDocFileDialogs::DeleteFileIfExists(const char* path) {
  if (!path || !pathExists(path)) return 0;
  return ::unlink(path) == 0 ? 1 : 0;
}

int KesDocFileDialogs::TestFileCreatable(const char* path, struct stat* status) {
  if (!path || !*path) return 0;
  struct stat st;
  if (::stat(path, &st) == 0) {
    if (status) *status = st;
    return 1;
  }
  int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return 0;
  ::close(fd);
  if (::stat(path, &st) == 0 && status) *status = st;
  ::unlink(path);
  return 1;
}

int KesDocFileDialogs::IsDirectory(const char* path) {
  return path && *path && isDirectory(path) ? 1 : 0;
}

std::string appendDirectory(std::string_view directory) {
  std::string out(directory.empty() ? std::string_view(g_startFolder) : directory);
  if (out.empty() || (out.back() != '/' && out.back() != '\\')) out += '/';
  return out;
}

}  // namespace kes
