/*
 * Lets the user edit a document's default folders and file extensions, with one control layout for
 * the SQL edition and one for Xbase. The values travel from the document's settings into a plain
 * struct, through the dialog's own copy of it, and back only after OK. Tables of member pointers
 * tie each control to its value and each value to its setting, so the same loops load, browse,
 * check and store all of them. Rows meant for Xbase alone are skipped, or have no control, in the
 * SQL edition. A failed write puts the previous settings back.
 */
#include "app/file_settings_dialog.h"

#include "document/doc_files.h"
#include "document/kes_doc.h"
#include "platform/edition.h"
#include "platform/paths.h"
#include "platform/ui/qt_host.h"
#include "resources/strings.h"

namespace kes {

namespace {

// Both limits apply twice: in the control declarations and again when onOK reads the text.
constexpr int kFolderLimit = 260, kExtLimit = 3;
constexpr uint32_t kHelpFileSettings = 1060;
constexpr uint32_t kStrImageExts = 170, kStrTextExts = 193, kStrFileSettingsNotWritten = 654;
constexpr int kIdFolders = 100, kIdExtensions = 101;

// The folder rows from y down, 30 pixels apart, then the extensions and
// the buttons; the Xbase edition's data folder comes first.
#define KES_FOLDER_ROW(label, edit, button, y)                                               \
  {-1, ControlKind::Static, label, 0, kIdFolders, 0, QRect(20, (y) + 4, 70, 20)},            \
      {edit, ControlKind::Edit, "", 0, kIdFolders, kFolderLimit, QRect(95, y, 290, 24)},    \
      {button, ControlKind::PushButton, "...", 0, kIdFolders, 0, QRect(392, y, 28, 24)}
// `top` is the y of the report row and `groupHeight` the height of the Folders box; all that lies
// below the box is placed from the latter. With 150 the Extensions box starts at y 166 and the
// buttons at 236. The image extension combo is hidden and shares the text file combo's rectangle,
// yet it must exist: it is filled on opening, read when browsing for images and read back on OK.
#define KES_FILE_SETTINGS_CONTROLS(top, groupHeight)                                                             \
  KES_FOLDER_ROW("&Report:", FileSettingsDialog::kIdReport, FileSettingsDialog::kIdBrowseReport, (top)),       \
      KES_FOLDER_ROW("&Image:", FileSettingsDialog::kIdImage, FileSettingsDialog::kIdBrowseImage, (top) + 30), \
      KES_FOLDER_ROW("&Lookup:", FileSettingsDialog::kIdLookup, FileSettingsDialog::kIdBrowseLookup, (top) + 60), \
      KES_FOLDER_ROW("&Template:", FileSettingsDialog::kIdTemplate, FileSettingsDialog::kIdBrowseTemplate,       \
                     (top) + 90),                                                                                \
      {kIdExtensions, ControlKind::GroupBox, "Extensions", 0, 0, 0, QRect(8, (groupHeight) + 16, 424, 58)},      \
      {-1, ControlKind::Static, "T&ext File:", 0, kIdExtensions, 0, QRect(20, (groupHeight) + 44, 70, 20)},     \
      {FileSettingsDialog::kIdMemoExt, ControlKind::ComboDropDown, "", 0, kIdExtensions, kExtLimit,              \
       QRect(95, (groupHeight) + 40, 80, 24)},                                                                   \
      {FileSettingsDialog::kIdImageExt, ControlKind::ComboDropDown, "", kCtlHidden, kIdExtensions, kExtLimit,    \
       QRect(95, (groupHeight) + 40, 80, 24)},                                                                   \
      {kIdOk, ControlKind::DefPushButton, "OK", 0, 0, 0, QRect(8, (groupHeight) + 86, 80, 26)},                  \
      {kIdCancel, ControlKind::PushButton, "Cancel", 0, 0, 0, QRect(96, (groupHeight) + 86, 80, 26)},            \
      {kIdDialogHelp, ControlKind::PushButton, "&Help", 0, 0, 0, QRect(352, (groupHeight) + 86, 80, 26)}

constexpr ControlDecl kSqlFileSettingsControls[] = {
    {kIdFolders, ControlKind::GroupBox, "Folders", 0, 0, 0, QRect(8, 8, 424, 150)},
    KES_FILE_SETTINGS_CONTROLS(32, 150),
};
// The data row takes y 32, so the shared rows start 30 lower and the box is 30 higher than in the
// SQL layout. The index row's coordinates are written out and must follow the box height: 180 + 40
// gives the 220 of its combo, in line with the text file combo.
constexpr ControlDecl kXbaseFileSettingsControls[] = {
    {kIdFolders, ControlKind::GroupBox, "Folders", 0, 0, 0, QRect(8, 8, 424, 180)},
    KES_FOLDER_ROW("D&ata:", FileSettingsDialog::kIdData, FileSettingsDialog::kIdBrowseData, 32),
    KES_FILE_SETTINGS_CONTROLS(62, 180),
    {-1, ControlKind::Static, "I&ndex File:", 0, kIdExtensions, 0, QRect(200, 224, 70, 20)},
    {FileSettingsDialog::kIdIndexExt, ControlKind::ComboDropDown, "", 0, kIdExtensions, kExtLimit,
     QRect(275, 220, 80, 24)},
};
#undef KES_FILE_SETTINGS_CONTROLS
#undef KES_FOLDER_ROW
const DialogTemplate kSqlFileSettingsTemplate{{}, 134, "Default File Settings", kSqlFileSettingsControls,
                                              QSize(440, 274)};
const DialogTemplate kXbaseFileSettingsTemplate{{}, 134, "Default File Settings", kXbaseFileSettingsControls,
                                                QSize(440, 304)};

// The Xbase edition's index kinds, offered for its index extension.
constexpr std::string_view kIndexExts = "CDX|IDX|MDX|NDX|NTX|";

// A folder's edit, its browse button, the chooser's title, what the
// chooser starts from when the edit is empty, its filter and extension,
// and the line that names it when it does not exist.
enum class FolderStart { Data, Library };
// `value` points to a member of FileSettingsValues, so one loop body serves each folder; `start`
// picks which stored folder the chooser falls back on.
struct FolderRow {
  int edit, button;
  std::string FileSettingsValues::*value;
  uint32_t title;
  FolderStart start;
  uint32_t filter;
  // Empty when the extension can only be worked out at the time the button is pressed.
  std::string_view ext;
  uint32_t missing;
  bool xbaseOnly;
};
// The order of the rows is also the order of the lines in the message about missing folders.
constexpr FolderRow kFolders[] = {
    {FileSettingsDialog::kIdData, FileSettingsDialog::kIdBrowseData, &FileSettingsValues::dataDir, 1129, FolderStart::Data,
     kFilterReports, "DBF", 609, true},
    {FileSettingsDialog::kIdReport, FileSettingsDialog::kIdBrowseReport, &FileSettingsValues::reportDir, 1130,
     FolderStart::Library, kFilterReports, "", 634, false},
    {FileSettingsDialog::kIdImage, FileSettingsDialog::kIdBrowseImage, &FileSettingsValues::imageDir, 1131, FolderStart::Data,
     209, "", 648, false},
    {FileSettingsDialog::kIdLookup, FileSettingsDialog::kIdBrowseLookup, &FileSettingsValues::lookupDir, 8100,
     FolderStart::Library, kFilterReports, "DBF", 65030, false},
    {FileSettingsDialog::kIdTemplate, FileSettingsDialog::kIdBrowseTemplate, &FileSettingsValues::templateDir, 1132,
     FolderStart::Library, kFilterReports, "", 1112, false},
};

struct ExtRow {
  int combo;
  std::string FileSettingsValues::*value;
  bool xbaseOnly;
};
constexpr ExtRow kExtensions[] = {
    {FileSettingsDialog::kIdMemoExt, &FileSettingsValues::memoExt, false},
    {FileSettingsDialog::kIdImageExt, &FileSettingsValues::imageExt, false},
    {FileSettingsDialog::kIdIndexExt, &FileSettingsValues::indexExt, true},
};

// Fills a combo from a list whose last character is its separator.
void fillComboFromList(Dialog& dlg, int id, std::string_view list) {
  // back() must not be called on an empty view.
  if (list.empty()) return;
  // "CDX|IDX|" gives '|' and the entries CDX and IDX; the search then starts past the end and
  // stops. Without the closing separator, "CDX|IDX" would take 'X' as its separator and yield "CD"
  // and "|ID". Empty pieces between two separators are skipped.
  const char sep = list.back();
  size_t from = 0;
  for (size_t at; (at = list.find(sep, from)) != std::string_view::npos; from = at + 1)
    if (at > from) dlg.addString(id, list.substr(from, at - from));
}

// Where each value of the dialog lives in the document's settings.
constexpr std::pair<std::string FileSettingsValues::*, std::string SettingsValues::*> kSettingFields[] = {
    {&FileSettingsValues::dataDir, &SettingsValues::dataDir},         {&FileSettingsValues::reportDir, &SettingsValues::libraryDir},
    {&FileSettingsValues::imageDir, &SettingsValues::imageDir},       {&FileSettingsValues::lookupDir, &SettingsValues::lookupDir},
    {&FileSettingsValues::templateDir, &SettingsValues::templateDir}, {&FileSettingsValues::memoExt, &SettingsValues::memoExt},
    {&FileSettingsValues::imageExt, &SettingsValues::imageExt},       {&FileSettingsValues::indexExt, &SettingsValues::indexExt},
};

bool isFolderSeparator(char c) { return c == '/' || c == '\\'; }

std::string reportExtension() { return std::string(editionNames().libraryExt); }

}  // namespace

// The dialog edits its own copy of the values, so leaving it by Cancel changes nothing in the
// document.
FileSettingsDialog::FileSettingsDialog(CKesDoc& doc, FileSettingsValues values)
    : Dialog(isXbase() ? kXbaseFileSettingsTemplate : kSqlFileSettingsTemplate), m_doc(doc), m_values(std::move(values)) {}

bool FileSettingsDialog::onInitDialog(intptr_t) {
  m_doc.dialogs().CenterDialog(*this);
  const bool xbase = isXbase();
  for (const FolderRow& f : kFolders) {
    // The SQL template has no data folder edit to set.
    if (f.xbaseOnly && !xbase) continue;
    setText(f.edit, m_values.*f.value);
  }
  // The lists are filled before the stored extensions are set below, so the stored ones are what
  // the combos are left with.
  fillComboFromList(*this, kIdMemoExt, resourceString(kStrTextExts));
  fillComboFromList(*this, kIdImageExt, resourceString(kStrImageExts));
  if (xbase) fillComboFromList(*this, kIdIndexExt, kIndexExts);
  for (const ExtRow& e : kExtensions) {
    if (e.xbaseOnly && !xbase) continue;
    setText(e.combo, m_values.*e.value);
  }
  return true;
}

void FileSettingsDialog::onCommand(int id, Notify code) {
  if (id == kIdDialogHelp) {
    m_doc.dialogs().ShowDialogHelp(*this, kHelpFileSettings);
    return;
  }
  for (const FolderRow& f : kFolders) {
    // A notification from a browse button other than a click falls through to the base class.
    if (id != f.button || code != Notify::Clicked) continue;
    const FolderStart start = f.start;
    // The fallback comes from the document's stored settings, not from what is typed in the dialog
    // at the moment. With no stored folder it is the current one.
    auto startFolder = [this, start] {
      const std::string& folder = start == FolderStart::Data ? m_doc.m_settings.dataDir : m_doc.m_settings.libraryDir;
      return folder.empty() ? currentFolder() : withSlash(folder);
    };
    // The image row takes the extension now in the hidden combo. This string has to live until the
    // chooser returns, because chosenExt may be a view into it.
    const std::string ext = f.ext.empty() ? (f.edit == kIdImage ? text(kIdImageExt) : reportExtension())
                                          : std::string(f.ext);
    const std::string_view chosenExt = f.edit == kIdTemplate ? std::string_view(isXbase() ? "KT5" : "KT6") : ext;
    m_doc.fileDialogs().BrowseDialogPath(*this, f.edit, {}, startFolder, false, f.filter, 0, chosenExt, f.title);
    return;
  }
  Dialog::onCommand(id, code);
}

// Changes m_values as it goes, so onOK has to read the controls first and show the folders again
// afterwards.
std::string FileSettingsDialog::CheckFolders() {
  std::string message;
  for (const FolderRow& f : kFolders) {
    if (f.xbaseOnly && !isXbase()) continue;
    std::string& folder = m_values.*f.value;
    // An empty folder is accepted and adds no line.
    if (folder.empty()) continue;
    // "C:\DATA\" becomes "C:\DATA", but "C:\" stays whole, since "C:" alone would mean the current
    // folder of that drive.
    if (isFolderSeparator(folder.back()) && !isRootPath(folder)) folder.pop_back();
    // A root is accepted without asking whether it exists.
    if (isRootPath(folder) || isDirectory(folder)) continue;
    if (!message.empty()) message += "\n";
    message += resourceString(f.missing);
  }
  return message;
}

void FileSettingsDialog::onOK() {
  // Values without a control keep what the constructor was given, so the SQL edition hands the
  // data folder and index extension back unchanged.
  for (const FolderRow& f : kFolders)
    if (hasControl(f.edit)) m_values.*f.value = text(f.edit, kFolderLimit);
  for (const ExtRow& e : kExtensions)
    if (hasControl(e.combo)) m_values.*e.value = text(e.combo, kExtLimit);
  const std::string message = CheckFolders();
  // The trimmed folders are shown before the question, so a user who goes back to the dialog sees
  // them as they were checked.
  for (const FolderRow& f : kFolders)
    if (hasControl(f.edit)) setText(f.edit, m_values.*f.value);
  if (!message.empty()) {
    m_doc.dialogs().DefaultBeep();
    // Any answer but OK returns without endDialog, which keeps the dialog open with its entries.
    if (m_doc.messages().ShowMessageDialog(dialogWindow(*this), message, m_doc.dialogs().ProgramTitle(), kMsgOkCancel) !=
        kIdOk)
      return;
  }
  endDialog(kIdOk);
}

int RunFileSettingsDialog(CKesDoc& doc) {
  SettingsValues& s = doc.m_settings;
  FileSettingsValues values;
  for (const auto& [field, setting] : kSettingFields) values.*field = s.*setting;
  KesDocDialogs& dialogs = doc.dialogs();
  // Has to be paired with EndModalDialog, which is therefore called before the result is looked
  // at.
  dialogs.BeginModalDialog();
  FileSettingsDialog dlg(doc, values);
  const int result = dlg.doModal(dialogs.LayoutViewWindow() ? dialogs.LayoutViewWindow() : dialogs.MainWindow());
  dialogs.EndModalDialog();
  if (result != kIdOk) return 0;
  // The new values go into the live settings first, because WriteFileSettings is not handed any.
  // This copy is what makes the step back possible.
  const SettingsValues before = s;
  for (const auto& [field, setting] : kSettingFields) s.*setting = dlg.values().*field;
  if (doc.WriteFileSettings()) return 1;
  // What the ini file did not take is not kept either.
  s = before;
  doc.messages().ShowErrorOwned(dialogs.MainWindow(), resourceString(kStrFileSettingsNotWritten));
  return 0;
}

}  // namespace kes
