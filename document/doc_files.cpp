/*
 * Runs the document's open, save and folder choosers and tests files on disk. A chooser builds a
 * request from filter text, help and flags, PrepareFileDialog completes it, and the shared dialog
 * host runs it and writes the answer back. On confirmation the path goes into m_chosenPath, which
 * later steps and callers read, so they must fetch it before another chooser replaces it. The
 * report chooser also connects a data source after the path is stored. The file tests stand apart
 * from the choosers and share only m_lastAttributes, set by OpenFileHandle.
 */
#include "document/doc_files.h"

#include "platform/char_case.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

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
constexpr uint32_t kStrNoDataSource = 48;   // " (None)"
constexpr uint32_t kStrNotAvailable = 1119; // "  (Not available)"

// File attributes as the program keeps them.
constexpr uint32_t kAttrReadOnly = 0x01;
// A folder gets this value alone; OpenFileHandle stores one of these attributes at a time, never a
// combination.
constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kAttrNormal = 0x80;

// The Xbase edition's own filters.
struct EditionFilter {
  uint32_t id;
  std::string_view text;
};
// Each text ends with its separator, because LoadFileFilter takes the last character as the one to
// split on. The first entry must stay the databases text: LoadFileFilterText picks it by position
// as the fallback for the ini file.
constexpr EditionFilter kXbaseFilters[] = {
    {kFilterDatabases, "Xbase (*.DBF)|*.DBF|Visual FoxPro (*.DBC)|*.DBC|"},
    {kFilterDatabases2, "dBASE (*.DBF)|*.DBF|"},
    {kFilterContainers, "Visual FoxPro (*.DBC)|*.DBC|"},
    {kFilterReports,
     "Report Files (*.KXB;*.KP5;*.KP1)|*.KXB;*.KP5;*.KP1|Template Files (*.KXB;*.KT5;*.KT1)|*.KXB;"
     "*.KT5;*.KT1|"},
};

bool isSep(char c) { return c == '/' || c == '\\'; }


// A root keeps its separator, since "C:" or an empty text would no longer name the root folder.
// "/data/a.dbf" gives "/data", while "/a.dbf" gives "/".
std::string folderOf(std::string_view path) {
  std::string folder(folderPart(path));
  if (folder.size() > 1 && isSep(folder.back()) && !isRootPath(folder)) folder.pop_back();
  return folder;
}

std::string cut(std::string_view s, size_t n) { return std::string(s.substr(0, std::min(n, s.size()))); }

// The working folder as the program started, taken before anything can
// change it.
std::string startFolder() {
  // If getcwd fails, the start folder is empty and appendDirectory turns an empty directory into
  // "/".
  char here[4096];
  return getcwd(here, sizeof here) ? std::string(here) : std::string();
}
const std::string g_startFolder = startFolder();

}  // namespace

// A drive root ("C:\"), a share root ("\\server\share\") or "/".
bool isRootPath(std::string_view p) {
  if (p.size() == 1 && isSep(p[0])) return true;
  if (p.size() == 3 && p[1] == ':' && isSep(p[2])) return true;
  // Past the two leading separators a share root holds exactly two more, the second one closing
  // it. "\\server\share\" passes; "\\server\share" has only one, and "\\server\share\dir\" has
  // three.
  if (p.size() > 2 && isSep(p[0]) && isSep(p[1])) {
    size_t seps = 0;
    for (size_t i = 2; i < p.size(); ++i) seps += isSep(p[i]);
    return seps == 2 && isSep(p.back());
  }
  return false;
}

// Leading blanks go first, so a blank that replaces a bad first character stays: "  -A+B.kxb"
// becomes " A B.kxb". Separators and colons are blanked as well, so this expects a bare name and
// not a path.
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

// A longer path is cut without notice, so the stored text can then differ from what the dialog
// returned.
void KesDocFileDialogs::SetChosenPath(std::string_view path) { m_chosenPath = cut(path, kPathMax); }

void KesDocFileDialogs::syncCursorAfterCancel() {
  if (m_links.syncCursor) m_links.syncCursor(0);
}

// ---- filters -------------------------------------------------------------------

std::string KesDocFileDialogs::LoadFileFilterText(uint32_t filterId) const {
  // The Xbase edition answers its own filters from the table, except the databases filter, which
  // goes on so that the ini file can still replace it.
  const bool xbase = isXbase();
  if (xbase)
    for (const EditionFilter& f : kXbaseFilters)
      if (f.id == filterId && filterId != kFilterDatabases) return std::string(f.text);
  // Outside the Xbase edition both database filter ids share one ini entry and one fallback text.
  // In the Xbase edition the second id has already been answered from the table.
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
  // Splits the text into description and pattern pairs. "dBASE (*.DBF)|*.DBF|" ends in "|", so it
  // splits there into two parts and gives one pair. Ini texts come this way too, and they must
  // also end with their separator or the split happens at some other character.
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
    // Steps past the separator, so the one that ends the text closes the last part and adds no
    // empty one.
    i = j + 1;
  }
  // A description left without a pattern is dropped.
  for (size_t k = 0; k + 1 < parts.size(); k += 2) pairs.emplace_back(parts[k], parts[k + 1]);
  return pairs;
}

// Reads the patterns in the descriptions' parentheses, not the pattern parts after them. In the
// Xbase report filter "KT5" matches nothing in the first group (KXB, KP5, KP1) but the second
// entry of the next, so the answer is 2; "KXB" stands in both groups and gives 1.
int KesDocFileDialogs::FilterIndexOfExtension(std::string_view filterText,
                                              std::string_view extension) {
  int index = 0;
  for (size_t i = 0; i < filterText.size(); ++i) {
    if (filterText[i] != '(') continue;
    // Counting parentheses agrees with the pairs of LoadFileFilter only while each description
    // holds exactly one "(".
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
  // The first filter also serves an extension that no group lists.
  return 1;
}

// ---- preparing and running --------------------------------------------------------

// ---- the dialogs ------------------------------------------------------------------

ExportFileDialog::ExportFileDialog(bool open, std::string_view helpFile, int helpContext,
                                   std::string_view defaultExt, std::string_view initialFile,
                                   unsigned flags,
                                   std::vector<std::pair<std::string, std::string>> filters,
                                   QWidget* parent)
    : m_helpFile(helpFile.size() <= kPathMax ? std::string(helpFile) : std::string()),
      m_helpContext(helpContext),
      m_parent(parent) {
  m_request.save = !open;
  m_request.defaultExt = std::string(defaultExt);
  m_request.fileName = cut(initialFile, kPathMax);
  m_request.filters = std::move(filters);
  m_request.helpTopic = helpContext;
  // The caller's help flag is dropped and set again only when a help file and a topic are both
  // present, so no Help button appears that would have nothing to open.
  m_request.flags = flags & ~unsigned(kOfnShowHelp);
  if (HasHelp()) {
    m_request.flags |= kOfnShowHelp;
    // The callbacks keep a pointer to this object. That holds because the request is a member and
    // the class can't be copied.
    m_request.onHelp = [this] { ShowTopic(m_helpContext); };
  }
  // Set even without a main topic, as an added control may have its own; ShowTopic does nothing
  // when the help file or the topic is missing.
  m_request.onControlHelp = [this](int topic) { ShowTopic(topic); };
}

void ExportFileDialog::ShowTopic(int topic) const {
  if (!m_helpFile.empty() && topic) showHelpTopic(m_helpFile, uint32_t(topic));
}

bool ExportFileDialog::DoModal() { return dialogHost().runFileDialog(m_request, m_parent); }

MasterOpenFileDialog::MasterOpenFileDialog(std::string_view helpFile, int helpContext,
                                           std::string_view defaultExt, std::string_view initialFile,
                                           unsigned flags,
                                           std::vector<std::pair<std::string, std::string>> filters,
                                           QWidget* parent, bool withoutMaster)
    : ExportFileDialog(true, helpFile, helpContext, defaultExt, initialFile, flags | kOfnHideReadOnly,
                       std::move(filters), parent) {
  m_request.templateName = "DMasterOpen";
  m_request.flags |= kOfnEnableTemplate;
  m_request.checkBoxId = 200;
  m_request.checkBoxText = "&Create report without master table";
  // The box opens as the caller last left it, and the same field carries the user's answer back to
  // CreateWithoutMaster.
  m_request.checkBoxChecked = withoutMaster;
  m_request.checkBoxHelpTopic = 1108;
  // Checked, OK needs no file name.
  m_request.onAccept = [](FileDialogRequest& r) { return r.checkBoxChecked; };
}

DataSourceOpenFileDialog::DataSourceOpenFileDialog(
    std::string_view helpFile, int helpContext, std::string_view defaultExt, std::string_view initialFile,
    unsigned flags, std::vector<std::pair<std::string, std::string>> filters, QWidget* parent,
    std::vector<std::string> sources, SourceReader readSource)
    : ExportFileDialog(true, helpFile, helpContext, defaultExt, initialFile, flags, std::move(filters), parent),
      m_readSource(std::move(readSource)) {
  m_request.templateName = "IDD_DSOVERRIDE";
  m_request.flags |= kOfnEnableTemplate;
  m_request.comboId = 206;
  m_request.comboLabel = "Data &Source:";
  m_request.comboItems = std::move(sources);
  m_request.comboHelpTopic = 1113;
  m_request.onFileChanged = [this](FileDialogRequest& r, const std::string& path) { OnFileChanged(r, path); };
  // The choice is recorded while the dialog closes, so GetChosenDataSource has an answer only
  // after a confirmed DoModal.
  m_request.onAccept = [this](FileDialogRequest& r) {
    OnAccept(r);
    return false;  // the name is checked as always
  };
}

// Keeps the combo in step with the file named. It first finds the report's source, then removes
// the entry added for an earlier file, and finally selects the source, adding an entry if the list
// lacks it.
void DataSourceOpenFileDialog::OnFileChanged(FileDialogRequest& r, const std::string& path) {
  constexpr size_t kSourceMax = 31;
  m_reportSource.clear();
  std::string file = path;
  // A name typed without its extension names the report with it.
  auto isFile = [](const std::string& p) { return !p.empty() && pathExists(p) && !isDirectory(p); };
  // The name as typed wins if such a file exists; only otherwise is the default extension tried,
  // so "orders" can find "orders.KXB" when that extension is "KXB".
  if (!file.empty() && !isFile(file) && !r.defaultExt.empty()) file += "." + r.defaultExt;
  std::string source;
  if (isFile(file) && m_readSource && m_readSource(file, source) &&
      source.size() <= kSourceMax)
    m_reportSource = source;
  // With no source, or one longer than 31 characters, the combo is only disabled. Its items and
  // m_extraEntry stay, so the next file with a source can still remove the added entry.
  if (m_reportSource.empty()) {
    r.comboEnabled = false;
    return;
  }
  // m_extraEntry is one more than the index: with three sources the added entry sits at index 3
  // and is kept as 4, so begin() + 3 is erased. This must come before the search, which would
  // otherwise find the old entry and whose iterator the erase could invalidate.
  if (m_extraEntry > 0 && size_t(m_extraEntry) <= r.comboItems.size())
    r.comboItems.erase(r.comboItems.begin() + (m_extraEntry - 1));
  m_extraEntry = 0;
  auto at = std::find(r.comboItems.begin(), r.comboItems.end(), m_reportSource);
  if (at == r.comboItems.end()) {
    // A source not installed is named as such; " (None)" stands as it is.
    const bool none = m_reportSource == resourceString(kStrNoDataSource);
    r.comboItems.push_back(none ? m_reportSource : m_reportSource + std::string(resourceString(kStrNotAvailable)));
    // push_back may move the items, so the iterator from the search can't be used any more.
    at = r.comboItems.end() - 1;
    m_extraEntry = int(r.comboItems.size());
  }
  r.comboSelection = int(at - r.comboItems.begin());
  r.comboEnabled = true;
}

// Only a source other than the report's own counts as chosen. If "Sales" isn't installed, leaving
// "Sales  (Not available)" selected still means the report's own source, so both spellings are
// compared.
void DataSourceOpenFileDialog::OnAccept(const FileDialogRequest& r) {
  m_chosenSource.clear();
  if (!r.comboEnabled || r.comboSelection < 0 || size_t(r.comboSelection) >= r.comboItems.size()) return;
  const std::string& text = r.comboItems[size_t(r.comboSelection)];
  if (text != m_reportSource && text != m_reportSource + std::string(resourceString(kStrNotAvailable)))
    m_chosenSource = text;
}

int DataSourceOpenFileDialog::GetChosenDataSource(std::string& source) const {
  source = m_chosenSource;
  return source.empty() ? 0 : 1;
}

// ---- preparing and running --------------------------------------------------------

unsigned KesDocFileDialogs::FileDialogFlags(bool save) const {
  // Opening demands an existing file and leaves the working folder alone; saving demands only an
  // existing folder and skips the trial creation of the file.
  unsigned flags = kOfnPathMustExist | kOfnHideReadOnly | kOfnShowHelp | kOfnExplorer;
  return flags | (save ? kOfnNoTestFileCreate : (kOfnNoChangeDir | kOfnFileMustExist));
}

// Fills in the folder, filter index and title. The file name was set by the dialog's constructor;
// the proposed name is used here only to choose the filter.
bool KesDocFileDialogs::PrepareFileDialog(ExportFileDialog& d, const char* proposed,
                                          std::string_view initialDir, uint32_t filterId,
                                          uint32_t titleId) {
  FileDialogRequest& r = d.Request();
  std::string dir = cut(initialDir, kPathMax);
  // Drops a trailing separator but keeps it for "/" and "C:\", which would stop naming a root
  // without it.
  if (dir.size() > 1 && isSep(dir.back()) && dir[dir.size() - 2] != ':') dir.pop_back();
  r.initialDir = dir;
  std::string_view name = proposed ? std::string_view(proposed) : std::string_view();
  std::string_view ext = extensionPart(name);
  // A name without a dot has no extension to go by, so the default extension selects the filter.
  if (!proposed || name.find('.') == std::string_view::npos) ext = r.defaultExt;
  r.filterIndex = FilterIndexOfExtension(LoadFileFilterText(filterId), ext);
  r.title = loadTextBuffer(titleId, 1);
  // Before a save dialog the layout caret is closed, provided a report is loaded and both links
  // are set.
  if (r.save && m_links.reportLoaded && m_links.reportLoaded() && m_links.closeLayoutCaret)
    m_links.closeLayoutCaret();
  return true;
}

int KesDocFileDialogs::PromptOpenFileName(QWidget* owner, const char* proposed,
                                          std::string_view initialDir, uint32_t filterId,
                                          std::string_view defaultExt, uint32_t titleId,
                                          uint32_t helpTopic) {
  // A null name becomes an empty text here because a string view can't be built from a null
  // pointer.
  ExportFileDialog d(true, HelpFile(), int(helpTopic), defaultExt, proposed ? proposed : "",
                     FileDialogFlags(false), LoadFileFilter(filterId), owner);
  if (!PrepareFileDialog(d, proposed, initialDir, filterId, titleId)) return 0;
  if (!d.DoModal()) {
    syncCursorAfterCancel();
    return 0;
  }
  SetChosenPath(d.Request().fileName);
  return 1;
}

// Asks until the user cancels or a name is accepted. Each round builds a new dialog, since the
// request of the last one already holds its answers.
int KesDocFileDialogs::PromptSaveReportName(QWidget* owner, const char* proposed,
                                            std::string_view initialDir, uint32_t filterId,
                                            std::string_view defaultExt, uint32_t titleId) {
  std::string name = proposed ? proposed : "";
  // Only a name that comes from a report library is cleaned; other proposals may be full paths,
  // whose separators would be blanked.
  if (proposed && m_fileLinks.reportFromLibrary && m_fileLinks.reportFromLibrary())
    cleanFileName(name);
  const std::string_view libraryExt = editionNames().libraryExt;
  const std::string_view templateExt = isXbase() ? "KT5" : "KT6";
  bool haveName = proposed != nullptr;
  for (;;) {
    ExportFileDialog d(false, HelpFile(), int(kHelpTopicSaveReport), defaultExt, haveName ? name : "",
                       FileDialogFlags(true), LoadFileFilter(filterId), owner);
    if (!PrepareFileDialog(d, haveName ? name.c_str() : nullptr, initialDir, filterId, titleId)) return 0;
    if (!d.DoModal()) {
      syncCursorAfterCancel();
      return 0;
    }
    const std::string chosen = d.Request().fileName;
    std::string_view ext = extensionPart(chosen);
    // Template files count as library files here, so a new one brings up the same question.
    bool library = equalNoCaseAscii(ext, libraryExt) || equalNoCaseAscii(ext, templateExt);
    // The question appears only when the file would be new. An existing library is accepted at
    // once, and any answer but Yes returns to the dialog.
    if (library && !pathExists(chosen) &&
        ShowMessageDialog(owner, resourceString(7020), m_programTitle, kMsgYesNoNo) != kIdYes) {
      name = chosen;  // the dialog comes back with the name typed
      haveName = true;
      continue;
    }
    SetChosenPath(chosen);
    return 1;
  }
}

int KesDocFileDialogs::PromptMasterTableFile(QWidget* owner, const char* proposed,
                                             std::string_view initialDir, uint32_t filterId,
                                             std::string_view defaultExt, uint32_t titleId,
                                             uint32_t helpTopic) {
  MasterOpenFileDialog d(HelpFile(), int(helpTopic), defaultExt, proposed ? proposed : "", FileDialogFlags(false),
                         LoadFileFilter(filterId), owner, m_noMasterTable);
  if (!PrepareFileDialog(d, proposed, initialDir, filterId, titleId)) return 0;
  // On cancel the chosen path and the remembered box both keep their earlier values.
  if (!d.DoModal()) return 0;
  SetChosenPath(d.Request().fileName);
  // Kept for the next dialog and for NoMasterTable. With the box checked the dialog accepts an
  // empty name, so callers must look at NoMasterTable before they use the chosen path.
  m_noMasterTable = d.CreateWithoutMaster();
  return 1;
}

// Answers 0 for a cancel as well as for a failed connection; connectFailed tells them apart. It is
// only ever set to true, so the caller must clear it beforehand. The Xbase edition gets 0 without
// a dialog.
int KesDocFileDialogs::PromptReportWithDataSource(QWidget* owner, const char* proposed,
                                                  std::string_view initialDir, uint32_t filterId,
                                                  std::string_view defaultExt, uint32_t titleId,
                                                  uint32_t helpTopic, bool* connectFailed) {
  if (isXbase()) return 0;
  auto useOwnSource = [&](const std::string& path) {
    // Only 0 is a failure. A report whose source can't be read gives -1 and is still accepted, and
    // a link that isn't set is treated the same way.
    int r = m_fileLinks.useReportDataSource ? m_fileLinks.useReportDataSource(path) : -1;
    if (r == 0) {
      if (connectFailed) *connectFailed = true;
      return false;
    }
    return true;
  };
  const bool always = m_fileLinks.alwaysUseReportDataSource && m_fileLinks.alwaysUseReportDataSource();
  std::unique_ptr<ExportFileDialog> d;
  // A second, non-owning pointer to the dialog held by d; it stays null when the plain dialog is
  // used, which skips the question about another source.
  DataSourceOpenFileDialog* sources = nullptr;
  if (always) {
    d = std::make_unique<ExportFileDialog>(true, HelpFile(), int(helpTopic), defaultExt, proposed ? proposed : "",
                                           FileDialogFlags(false), LoadFileFilter(filterId), owner);
  } else {
    auto s = std::make_unique<DataSourceOpenFileDialog>(
        HelpFile(), int(helpTopic), defaultExt, proposed ? proposed : "", FileDialogFlags(false),
        LoadFileFilter(filterId), owner,
        m_fileLinks.dataSourceNames ? m_fileLinks.dataSourceNames() : std::vector<std::string>(),
        m_fileLinks.readReportDataSource);
    sources = s.get();
    d = std::move(s);
  }
  if (!PrepareFileDialog(*d, proposed, initialDir, filterId, titleId)) return 0;
  if (!d->DoModal()) {
    syncCursorAfterCancel();
    return 0;
  }
  // The path is stored before any connection is tried, so it has already changed when a failed
  // connection makes this answer 0.
  SetChosenPath(d->Request().fileName);
  // Another source than the report's own: connect that one.
  std::string chosen;
  if (sources && sources->GetChosenDataSource(chosen)) {
    // Unlike the report's own source, a source the user picked must connect, so a missing link
    // counts as a failure here.
    if (!m_fileLinks.connectDataSource || !m_fileLinks.connectDataSource(chosen)) {
      if (connectFailed) *connectFailed = true;
      return 0;
    }
    return 1;
  }
  return useOwnSource(m_chosenPath) ? 1 : 0;
}

// The unused parameters give this the same arguments as PromptOpenFileName, so BrowseDialogPath
// can call either one alike.
int KesDocFileDialogs::BrowseForFolder(QWidget* owner, const char*, std::string_view initialDir,
                                       uint32_t, std::string_view, uint32_t titleId, uint32_t) {
  FolderRequest r;
  r.title = loadTextBuffer(titleId, 1);
  r.initialDir = cut(initialDir, kPathMax);
  if (!dialogHost().runFolderDialog(r, owner)) return 0;
  SetChosenPath(r.path);
  return 1;
}

// Takes the start from a dialog's edit, runs the file or folder chooser and writes the answer
// back. On cancel the edit keeps its text.
int KesDocFileDialogs::BrowseDialogPath(Dialog& dlg, int editId, std::string_view defaultPath,
                                        const std::function<std::string()>& defaultPathRoutine,
                                        bool fileFlag, uint32_t filterId, int extEditId,
                                        std::string_view defaultExt, uint32_t titleId) {
  // 1. The start: the edit's text, its name split off for a file.
  std::string start = cut(dlg.text(editId), kPathMax);
  std::string name;
  if (fileFlag && !start.empty()) {
    // "C:\data\a.dbf" splits into the name "a.dbf" and the start "C:\data\".
    name = std::string(fileNamePart(start));
    start.resize(start.size() - name.size());
  }
  // Also reached when the edit held a bare file name, which leaves no folder. The routine takes
  // precedence over the fixed default path.
  if (start.empty()) start = defaultPathRoutine ? defaultPathRoutine() : std::string(defaultPath);
  // 2. One trailing separator goes.
  if (!start.empty() && isSep(start.back())) start.pop_back();
  // 3. The extension.
  std::string ext = extEditId ? cut(dlg.text(extEditId), 3) : std::string();
  // The extension edit wins if it has text; an edit id of 0 means there is none. Either source is
  // cut to three characters.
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

// The default folder is passed on unchanged and may end with a separator, whereas a folder taken
// from a report path has its separator removed. Put the result through appendDirectory before
// adding a name to it.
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

// The pointer leads into m_displayName and is good only until the next call or the end of this
// object; copy the text to keep it. A null or empty path gives null.
const char* KesDocFileDialogs::DisplayFileName(const char* path) {
  if (!path || !*path) return nullptr;
  m_displayName = cut(fileNamePart(path), kPathMax);
  return m_displayName.c_str();
}

// ---- file tests ------------------------------------------------------------------------

FileHandle KesDocFileDialogs::OpenFileHandle(const char* path, bool write, bool create,
                                             uint32_t attributes) {
  // Opens a file or folder and records its attributes. The caller owns the handle and must close
  // it. After a failure m_lastAttributes still describes the last file that did open.
  if (!path) return kNoFile;
  int flags = O_CLOEXEC | (write ? O_WRONLY : O_RDONLY);
  // Creating empties a file that already exists. Without write access the create request is
  // ignored.
  if (write && create) flags |= O_CREAT | O_TRUNC;
  // The mode applies only to a file made by this call, and the process's umask still reduces it. A
  // read-only file can be written through this handle, as its permissions count from the next
  // opening on.
  mode_t mode = (attributes & kAttrReadOnly) ? 0444 : 0666;
  // Opened without waiting on a FIFO; only a folder or a regular file is
  // kept, as a device or a FIFO would block its reader.
  int fd = ::open(path, flags | O_NONBLOCK | O_NOCTTY, mode);
  if (fd < 0) return kNoFile;
  struct stat st;
  // Tests the open handle and not the path, so the answer concerns the very file that was opened.
  if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
    ::close(fd);
    return kNoFile;
  }
  // Non-blocking mode was needed only for the opening; the handle goes to the caller with ordinary
  // blocking reads and writes.
  if (const int fl = fcntl(fd, F_GETFL); fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  m_lastAttributes = 0;
  if (::fstat(fd, &st) == 0) {
    // Read-only here means that the owner's write bit is off, which isn't the same as whether this
    // process may write the file.
    if (S_ISDIR(st.st_mode)) m_lastAttributes = kAttrDirectory;
    else m_lastAttributes = (st.st_mode & S_IWUSR) ? kAttrNormal : kAttrReadOnly;
  }
  return fd;
}

FileHandle KesDocFileDialogs::CreateFileForWrite(const char* path) {
  return OpenFileHandle(path, true, true, 0);
}

int KesDocFileDialogs::CanReadFile(const char* path) {
  // A folder that can be opened answers 1 too, because OpenFileHandle keeps folders; use
  // IsDirectory to tell them apart. The call also replaces the last attributes.
  FileHandle fd = OpenFileHandle(path, false, false, 0);
  if (fd == kNoFile) return 0;
  ::close(fd);
  return 1;
}

// Answers 0 both when nothing was there and when the removal failed. A folder isn't removed, as
// unlink refuses it.
int KesDocFileDialogs::DeleteFileIfExists(const char* path) {
  if (!path || !pathExists(path)) return 0;
  return ::unlink(path) == 0 ? 1 : 0;
}

int KesDocFileDialogs::TestFileCreatable(const char* path, struct stat* status) {
  if (!path || !*path) return 0;
  struct stat st;
  // An existing path answers 1 straight away, with no test of whether it can be written.
  if (::stat(path, &st) == 0) {
    if (status) *status = st;
    return 1;
  }
  // O_EXCL makes the open fail if the file has appeared since the check above, so the unlink below
  // isn't reached for a file this call didn't make.
  int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return 0;
  ::close(fd);
  // Must come before the unlink. The status handed back is that of the empty test file, which no
  // longer exists when the caller reads it.
  if (::stat(path, &st) == 0 && status) *status = st;
  ::unlink(path);
  return 1;
}

int KesDocFileDialogs::IsDirectory(const char* path) {
  return path && *path && isDirectory(path) ? 1 : 0;
}

// "/data" becomes "/data/", and "C:\data\" stays as it is because either kind of separator counts.
// The added one is a forward slash.
std::string appendDirectory(std::string_view directory) {
  std::string out(directory.empty() ? std::string_view(g_startFolder) : directory);
  if (out.empty() || (out.back() != '/' && out.back() != '\\')) out += '/';
  return out;
}

}  // namespace kes
