/*
 * Runs the modal dialogs that open, name, copy and delete entries of a report library, and the one
 * that saves a clipboard picture to a file. InstallLibraryDialogs stores them in the document as
 * callbacks that return 1 after OK; the outcome is left in the document's members, in the picture
 * item or in the name argument. Open and Save As share a listing that keeps its library open for
 * reading while the entries are shown. That listing is closed before its library is changed, and
 * OK in Open hands the open handle to the document.
 */
#include "dialogs/fields/library_dialogs.h"
#include "dialogs/fields/library_copy.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "document/kes_doc.h"
#include "document/last_saved.h"
#include "document/rep_io.h"
#include "document/report_data_source.h"
#include "platform/char_case.h"
#include "platform/codepage.h"
#include "platform/edition.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/metafile.h"
#include "platform/gdi/picture_table.h"
#include "platform/helpers.h"
#include "platform/paths.h"
#include "platform/ui/dialog.h"
#include "platform/ui/qt_host.h"
#include "resources/strings.h"

namespace kes {

namespace {

enum : int { kIdClipPath = 200, kIdClipImage = 201, kIdClipPicture = 202 };
constexpr uint32_t kHelpClipImage = 1061;
constexpr uint32_t kStrCannotSaveClip = 769, kStrOverwriteFile = 181, kStrPictureFileCaption = 177;
constexpr size_t kMaxPath = 260;
constexpr int kPreviewSide = 160;

constexpr ControlDecl kClipImageControls[] = {
    {-1, ControlKind::Static, "&Enter pathname for clipboard image:"},
    {kIdClipPath, ControlKind::Edit, "", 0, 0, int(kMaxPath)},
    {kIdClipImage, ControlKind::GroupBox, "Image"},
    {kIdClipPicture, ControlKind::Static, "", 0, kIdClipImage},
    {kIdOk, ControlKind::DefPushButton, "OK"},
    {kIdCancel, ControlKind::PushButton, "Cancel", kCtlSameRow},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", kCtlSameRow},
};
const DialogTemplate kClipImageTemplate{"DCLIPIMG", 0, "Save", kClipImageControls};
const DialogTemplateRegistration kClipImageRegistration(kClipImageTemplate);

// An empty folder stays empty, so that a file name added to it does not turn into a path from the
// root.
std::string withSeparator(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

// Saves a clipboard picture under a typed path and, once the file is written, turns the item into
// one that refers to that file.
class ClipImageDialog : public Dialog {
 public:
  ClipImageDialog(CKesDoc& doc, PictureItem& item) : Dialog(kClipImageTemplate), m_doc(doc), m_item(item) {}

  bool onInitDialog(intptr_t) override {
    m_doc.dialogs().CenterDialog(*this);
    setText(kIdClipPath, withSeparator(m_doc.m_settings.imageDir));
    showPicture();
    return true;
  }

  void onCommand(int id, Notify code) override {
    if (id == kIdDialogHelp) {
      m_doc.dialogs().ShowDialogHelp(*this, kHelpClipImage);
      return;
    }
    Dialog::onCommand(id, code);
  }

  void onOK() override {
    const std::string path = ClipImageFilePath(m_doc, text(kIdClipPath));
    // Existence is noted before the creatable test runs, so the overwrite question rests on how
    // things stood before that test touched the path.
    const bool exists = pathExists(path);
    // The empty path is tested first and so does not reach the file test. It comes up easily: the
    // edit starts with the picture folder and its slash, and OK on that alone gives an empty path.
    if (path.empty() || !m_doc.fileDialogs().TestFileCreatable(path.c_str(), nullptr) || isDirectory(path)) {
      m_doc.messages().ShowErrorOwned(nullptr, resourceString(kStrCannotSaveClip));
      setFocus(kIdClipPath);
      return;
    }
    if (exists) {
      char question[kMaxPath + 64];
      std::snprintf(question, sizeof question, std::string(resourceString(kStrOverwriteFile)).c_str(), path.c_str());
      if (m_doc.messages().ShowMessageDialog(nullptr, question, resourceString(kStrPictureFileCaption), kMsgYesNo) !=
          kIdYes)
        return;
    }
    // The item changes after the picture is on disk. A failed save leaves it marked as coming from
    // the clipboard and the dialog open for another path.
    if (!m_doc.pictures().SavePicture(m_item.picture, path)) {
      m_doc.ReportPictureError(nullptr, PictureTable::kPictureCannotOpen, path);
      return;
    }
    m_item.path = path;
    m_item.fromClipboard = false;
    m_doc.SetModifiedFlag(true);
    endDialog(1);
  }

  void onCancel() override { endDialog(0); }

 private:
  // The picture, fitted into a square inside the group box.
  void showPicture() {
    int width = 0, height = 0;
    if (!m_doc.pictures().GetPictureInfo(m_item.picture, &width, &height, nullptr) || width <= 0 || height <= 0) return;
    // The longer side is fitted to 160 and the factor is capped at 1, so small pictures are not
    // enlarged: 640 by 480 gives 0.25 and a preview of 160 by 120. The lower limit of 1 is for
    // very thin pictures; 2000 by 5 would otherwise get a height of 0.
    const double scale = std::min(1.0, double(kPreviewSide) / std::max(width, height));
    const int w = std::max(1, int(width * scale)), h = std::max(1, int(height * scale));
    auto mf = std::make_shared<gdi::Metafile>();
    mf->frame = QRect(0, 0, w, h);
    if (std::unique_ptr<gdi::DeviceContext> dc = gdi::recordMetafile(*mf, 96, 96)) {
      m_doc.pictures().PaintPicture(m_item.picture, *dc, 0, 0, w, h);
      // The recording device is released before the metafile is handed to the control, since it
      // draws into that same metafile.
      dc.reset();
      setMetafile(kIdClipPicture, std::move(mf));
    }
  }

  CKesDoc& m_doc;
  PictureItem& m_item;
};


// ---- The report library's Open, Save As and Copy Report dialogs ----

enum : int { kIdLibList = 200, kIdLibName = 201, kIdOpenFile = 202, kIdDeleteReport = 203, kIdCopyReport = 205 };
enum : int { kIdSourceBox = 206, kIdSourceLabel = 207, kIdLastSaved = 208, kIdUserId = 209 };
// The name box has the same id, 200, as the list box of the Open dialog. The shared listing fills
// control 200 in both, so these two ids must stay equal.
enum : int { kIdSaveName = 200, kIdOpenLibrary = 202 };
enum : int { kIdCopyName = 200, kIdCopyFrom = 201, kIdCopyTo = 202 };

constexpr uint32_t kStrNone = 48, kStrUntitled = 120, kStrSaveReport = 231, kStrOpenCaption = 34;
constexpr uint32_t kStrOverwriteReport = 232, kStrDeleteReport = 234, kStrDeleteCaption = 235;
constexpr uint32_t kStrCannotCopyHere = 632, kStrInvalidName = 697, kStrDeleting = 739, kStrInvalidLibrary = 752;
constexpr uint32_t kStrNotAvailable = 1119;
constexpr uint32_t kFilterLibraries = 1157, kFilterSaveAs = 306, kTitleOpenReport = 229, kTitleCopyTo = 316;
constexpr uint32_t kHelpOpen = 1031, kHelpSave = 1032, kHelpCopy = 1067, kHelpSwitch = 1055, kHelpCopyFile = 1066;
constexpr int kNameMax = 30, kSourceMax = 32;
constexpr std::string_view kLibraryLabel = "Library: ";

constexpr ControlDecl kOpenLibraryControls[] = {
    {-1, ControlKind::Static, "Library:"},
    {kIdLibName, ControlKind::Static, "", kCtlSameRow},
    {-1, ControlKind::Static, "&Reports:"},
    {kIdLibList, ControlKind::ListBox, ""},
    {-1, ControlKind::Static, "Last Saved:"},
    {kIdLastSaved, ControlKind::Static, "", kCtlSameRow},
    {-1, ControlKind::Static, "User ID:"},
    {kIdUserId, ControlKind::Static, "", kCtlSameRow},
    {kIdSourceLabel, ControlKind::Static, "Data &Source:"},
    {kIdSourceBox, ControlKind::ComboDropDown, "", 0, 0, kSourceMax},
    {kIdOk, ControlKind::DefPushButton, "OK"},
    {kIdCancel, ControlKind::PushButton, "Cancel", kCtlSameRow},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", kCtlSameRow},
    {kIdCopyReport, ControlKind::PushButton, "&Copy Report..."},
    {kIdDeleteReport, ControlKind::PushButton, "&Delete Report", kCtlSameRow},
    {kIdOpenFile, ControlKind::PushButton, "&Open File...", kCtlSameRow},
};
const DialogTemplate kOpenLibraryTemplate{"DREPREAD", 0, "Open", kOpenLibraryControls};
const DialogTemplateRegistration kOpenLibraryRegistration(kOpenLibraryTemplate);

constexpr ControlDecl kSaveLibraryControls[] = {
    {-1, ControlKind::Static, "Library:"},
    {kIdLibName, ControlKind::Static, "", kCtlSameRow},
    {-1, ControlKind::Static, "&Report Name:"},
    {kIdSaveName, ControlKind::ComboDropDown, "", 0, 0, kNameMax},
    {kIdOk, ControlKind::DefPushButton, "OK"},
    {kIdCancel, ControlKind::PushButton, "Cancel", kCtlSameRow},
    {kIdOpenLibrary, ControlKind::PushButton, "&Open Library...", kCtlSameRow},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", kCtlSameRow},
};
const DialogTemplate kSaveLibraryTemplate{"DREPSAVE", 0, "Save As", kSaveLibraryControls};
const DialogTemplateRegistration kSaveLibraryRegistration(kSaveLibraryTemplate);

constexpr ControlDecl kCopyNameControls[] = {
    {-1, ControlKind::Static, "&Destination Report Name:"},
    {kIdCopyName, ControlKind::Edit, "", 0, 0, kNameMax},
    {-1, ControlKind::Static, "Copy From:"},
    {kIdCopyFrom, ControlKind::Static, "", kCtlSameRow},
    {-1, ControlKind::Static, "Copy To:"},
    {kIdCopyTo, ControlKind::Static, "", kCtlSameRow},
    {kIdOk, ControlKind::DefPushButton, "OK"},
    {kIdCancel, ControlKind::PushButton, "Cancel", kCtlSameRow},
    {kIdDialogHelp, ControlKind::PushButton, "&Help", kCtlSameRow},
};
const DialogTemplate kCopyNameTemplate{"DREPCOPYNAME", 0, "Copy Report", kCopyNameControls};
const DialogTemplateRegistration kCopyNameRegistration(kCopyNameTemplate);

// A typed report name: at most 30 characters, trailing blanks removed.
std::string reportNameOf(std::string text) {
  // The cut comes before the trimming, so a blank left at the end by the cut is removed as well. A
  // text of blanks gives an empty name, which the callers refuse.
  if (text.size() > size_t(kNameMax)) text.resize(size_t(kNameMax));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

bool sameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  // The file system comparison sees through different spellings of one path. When it fails, for
  // instance because a file does not exist, the paths are compared as text.
  if (std::filesystem::equivalent(a, b, ec)) return true;
  return a == b;
}

std::string libraryExtension(const std::string& library) {
  const bool templ = CKesDoc::IsTemplatePath(library);
  if (isXbase()) return templ ? "KT5" : "KP5";
  return templ ? "KT6" : "KP6";
}

// The entries of the library a dialog shows, sorted by name without
// regard to case, with the library kept open for reading while shown.
class LibraryListing {
 public:
  explicit LibraryListing(CKesDoc& doc) : m_doc(doc) {}
  ~LibraryListing() { Close(); }
  LibraryListing(const LibraryListing&) = delete;
  LibraryListing& operator=(const LibraryListing&) = delete;

  // Lists the library at path in the dialog's control 200 (a list box
  // gets its first name selected). False after a message, the dialog
  // then ended with 0.
  bool Fill(Dialog& dlg, const std::string& libraryPath) {
    // The destructor takes the wait cursor away on every way out of the function, the early
    // returns included.
    struct WaitCursor {
      CKesDoc& d;
      explicit WaitCursor(CKesDoc& doc) : d(doc) { d.dialogs().SetWaitCursor(true); }
      ~WaitCursor() { d.dialogs().SetWaitCursor(false); }
    } wait(m_doc);
    Close();
    dlg.resetContent(kIdLibList);
    // The open call takes the path by reference, so it gets a copy. When the call fails with the
    // path emptied, the message is shown here; when the path is still set, nothing more is shown.
    std::string path = libraryPath;
    LibraryHandle* h = nullptr;
    bool oem = false;
    if (!m_doc.OpenReportLibrary(path, &h, 0, &oem)) {
      if (path.empty()) m_doc.messages().ShowErrorOwned(nullptr, resourceString(kStrInvalidLibrary));
      dlg.endDialog(0);
      return false;
    }
    // The handle is stored before the directory is read, so that Close releases it if the reading
    // fails.
    m_handle = h;
    m_path = libraryPath;
    ReportFiles& rf = m_doc.reportFiles();
    m_first = rf.ReadLibraryDirectory(h);
    CKesRepIO* io = m_doc.repIO();
    // No entries and no error is an empty library, which is shown as such. Without a report reader
    // the entries are listed but get no save information, and this is why later code tests an
    // entry's info before using it.
    const bool damaged =
        (!m_first && rf.LibraryError != 0) ||
        (m_first && io && (ReadLibraryEntryInfo(rf, h, m_first) != 0 || io->FillEntryDataSources(h, m_first) != 0));
    if (damaged) {
      // The text is taken before Close, because closing the library is another library call and
      // may change the error.
      const std::string error = rf.LibraryErrorText();
      Close();
      m_doc.messages().ShowErrorOwned(nullptr, error);
      dlg.endDialog(0);
      return false;
    }
    for (LibraryDirectoryNode* n = m_first; n; n = n->next) m_entries.push_back(n);
    // Only the pointers are sorted; the linked nodes keep their directory order and are still
    // freed from the first one. The pointer, the shown name and the control's row share one index:
    // "beta" and "Alpha" become row 1 and row 0. The control must therefore keep the order in
    // which the names are added.
    std::stable_sort(m_entries.begin(), m_entries.end(), [](const LibraryDirectoryNode* a, const LibraryDirectoryNode* b) {
      return compareNoCase(a->Name(), b->Name()) < 0;
    });
    m_names.reserve(m_entries.size());
    for (const LibraryDirectoryNode* n : m_entries) {
      std::string name(n->Name());
      // Only the shown copy is converted. Sorting, Find and later lookups in the library use the
      // stored name, so the two must not be exchanged for an entry with converted characters.
      if (oem) oemToAnsi(name);
      dlg.addString(kIdLibList, name);
      m_names.push_back(std::move(name));
    }
    // The combo box of the Save As dialog gets no selection here; its text is set by the dialog.
    if (dlg.control(kIdLibList)->isList() && !m_names.empty()) dlg.setCurSel(kIdLibList, 0);
    return true;
  }

  // Closes the library (unless handed on) and frees the entries.
  void Close() {
    // The index vectors go first because they point into the nodes freed next. Everything is
    // reset, so closing twice does no harm, and after Release there is no handle left to close.
    // The path is kept and can still be read afterwards.
    m_entries.clear();
    m_names.clear();
    ReportFiles::FreeLibraryNodes(m_first);
    m_first = nullptr;
    if (m_handle) m_doc.reportFiles().CloseLibrary(m_handle);
    m_handle = nullptr;
  }
  // Hands the open library to the caller; the listing forgets it.
  LibraryHandle* Release() {
    // From here on the caller must close the handle. The entries stay with the listing until
    // Close.
    LibraryHandle* h = m_handle;
    m_handle = nullptr;
    return h;
  }

  // Gives the list index of the first stored name equal to this one without regard to case, or -1.
  int Find(std::string_view name) const {
    for (size_t i = 0; i < m_entries.size(); ++i)
      if (compareNoCase(m_entries[i]->Name(), name) == 0) return int(i);
    return -1;
  }
  const LibraryDirectoryNode* Entry(int index) const {
    // An index of -1, meaning no selection, gives null. Name does no such check, so callers ask
    // for the entry first and stop when there is none.
    return index >= 0 && size_t(index) < m_entries.size() ? m_entries[size_t(index)] : nullptr;
  }
  const std::string& Name(int index) const { return m_names[size_t(index)]; }
  const std::string& Path() const { return m_path; }
  LibraryHandle* Handle() const { return m_handle; }
  std::string DisplayName() const {
    const char* name = m_doc.fileDialogs().DisplayFileName(m_path.c_str());
    return name ? name : "";
  }

 private:
  CKesDoc& m_doc;
  std::string m_path;
  LibraryHandle* m_handle = nullptr;
  LibraryDirectoryNode* m_first = nullptr;
  std::vector<LibraryDirectoryNode*> m_entries;  // in list order
  std::vector<std::string> m_names;              // as shown
};

// What the Open and Save As dialogs share: the listing, the status bar
// text of a selection, and switching to another library.
class LibraryDialogBase : public Dialog {
 public:
  LibraryDialogBase(const DialogTemplate& t, CKesDoc& doc) : Dialog(t), m_doc(doc), m_list(doc) {}

 protected:
  void status(const std::string& text) {
    // The status bar callback is optional; without one the text is dropped.
    if (m_doc.m_setStatusPrompt) m_doc.m_setStatusPrompt(text);
  }
  bool fillFrom(const std::string& path) {
    // On failure the listing has already ended the dialog, so callers return without touching the
    // controls further.
    if (!m_list.Fill(*this, path)) return false;
    setText(kIdLibName, m_list.DisplayName());
    return true;
  }
  // 1 switched or nothing to do, 0 refused (or the dialog ended), -1 the
  // chosen file is a report file (the document's current file path now).
  int switchLibrary(bool forSaving) {
    const std::string ext = libraryExtension(m_list.Path());
    if (!m_doc.fileDialogs().PromptOpenFileName(dialogWindow(*this), nullptr, m_doc.m_settings.libraryDir,
                                                forSaving ? kFilterSaveAs : kFilterReports, ext,
                                                forSaving ? 0 : kTitleOpenReport, kHelpSwitch))
      return 1;
    const std::string chosen = m_doc.fileDialogs().ChosenPath();
    // Choosing the library already shown counts as nothing to do and keeps the listing and its
    // selection.
    if (chosen.empty() || sameFile(chosen, m_list.Path())) return 1;
    if (forSaving) {
      std::string path = chosen;
      LibraryHandle* h = nullptr;
      // A library to save into must also open for writing. This is tried while the old listing is
      // still in place, so a refusal leaves the dialog as it was. The trial handle is closed at
      // once, since the listing opens the library again for reading.
      if (!m_doc.OpenReportLibrary(path, &h, 1, nullptr)) {
        if (path.empty()) m_doc.messages().ShowErrorOwned(nullptr, resourceString(kStrInvalidLibrary));
        return 0;
      }
      m_doc.reportFiles().CloseLibrary(h);
    } else if (CKesDoc::IsCompoundFile(chosen)) {
      // A report file has no entries to list. Its path is left in the document and the result -1
      // makes the Open dialog end as after OK, without choosing an entry.
      m_list.Close();
      m_doc.m_szCurrentFilePath = chosen;
      return -1;
    }
    m_list.Close();
    // The document's current path moves to the new library only once its entries could be listed.
    if (!fillFrom(chosen)) return 0;
    m_doc.m_szCurrentFilePath = chosen;
    return 1;
  }

  CKesDoc& m_doc;
  LibraryListing m_list;
};

// Asks for the name of the copy, starting from the source's name, and shows where it is copied
// from and to. The name is to be read after a result of 1.
class CopyReportNameDialog : public Dialog {
 public:
  CopyReportNameDialog(CKesDoc& doc, std::string name, std::string from, std::string to)
      : Dialog(kCopyNameTemplate), m_doc(doc), m_name(std::move(name)), m_from(std::move(from)), m_to(std::move(to)) {}
  bool onInitDialog(intptr_t) override {
    setText(kIdCopyName, m_name);
    setText(kIdCopyFrom, m_from);
    setText(kIdCopyTo, m_to);
    m_doc.dialogs().CenterDialog(*this);
    return true;
  }
  void onOK() override {
    m_name = reportNameOf(text(kIdCopyName));
    if (m_name.empty()) {
      m_doc.messages().ShowErrorOwned(nullptr, resourceString(kStrInvalidName));
      setFocus(kIdCopyName);
      return;
    }
    endDialog(1);
  }
  void onCommand(int id, Notify code) override {
    if (id == kIdDialogHelp) m_doc.dialogs().ShowDialogHelp(*this, kHelpCopy);
    else Dialog::onCommand(id, code);
  }
  const std::string& name() const { return m_name; }

 private:
  CKesDoc& m_doc;
  std::string m_name, m_from, m_to;
};

class OpenLibraryDialog : public LibraryDialogBase {
 public:
  explicit OpenLibraryDialog(CKesDoc& doc) : LibraryDialogBase(kOpenLibraryTemplate, doc) {}

  bool onInitDialog(intptr_t) override {
    const KesDocFileLinks& links = m_doc.fileDialogs().FileLinks();
    // When this is set the data source controls are hidden, and OK uses the source stored with the
    // entry where the edition takes one.
    m_sameSource = isXbase() || (links.alwaysUseReportDataSource && links.alwaysUseReportDataSource());
    if (m_sameSource) {
      show(kIdSourceLabel, false);
      show(kIdSourceBox, false);
    } else if (links.dataSourceNames) {
      for (const std::string& name : links.dataSourceNames()) addString(kIdSourceBox, name);
    }
    // The listing has ended the dialog by now; true is returned all the same, and the rest of the
    // setup is skipped.
    if (!fillFrom(m_doc.m_szCurrentFilePath)) return true;
    if (!m_doc.m_szReportPath.empty()) {
      // The listing has already selected row 0, which stays selected when the document's report is
      // not in this library.
      const int at = findString(kIdLibList, -1, m_doc.m_szReportPath);
      if (at >= 0) setCurSel(kIdLibList, at);
    }
    onSelect();
    m_doc.dialogs().CenterDialog(*this);
    return true;
  }

  void onCommand(int id, Notify code) override {
    switch (id) {
      case kIdLibList:
        if (code == Notify::SelChange) onSelect();
        else if (code == Notify::DoubleClick) onOK();
        return;
      case kIdSourceBox:
        // A source picked or typed by the user replaces the marked text, so OK must read the box
        // again instead of the stored name.
        if (code == Notify::SelChange || code == Notify::EditChange) m_notAvailable = false;
        return;
      case kIdDeleteReport:
        if (code == Notify::Clicked) deleteReport();
        return;
      case kIdCopyReport:
        if (code == Notify::Clicked) copyReport();
        return;
      case kIdOpenFile:
        // Unsaved changes are dealt with before the file prompt appears; a Cancel there or a save
        // that failed leaves the user in this dialog.
        if (code != Notify::Clicked || !saveChangesFirst()) return;
        // A failed switch can have ended the dialog with its listing closed, so the selection is
        // shown again only while the dialog still runs.
        if (switchLibrary(false) == -1) endDialog(1);
        else if (!isEnded()) onSelect();
        return;
      case kIdDialogHelp:
        m_doc.dialogs().ShowDialogHelp(*this, kHelpOpen);
        return;
      default:
        LibraryDialogBase::onCommand(id, code);
    }
  }

  void onOK() override {
    const int at = curSel(kIdLibList);
    const LibraryDirectoryNode* entry = m_list.Entry(at);
    if (!entry) return;
    if (!isXbase()) {
      // While the source is marked as not available, the box holds the name with a notice added
      // and perhaps cut, which is no usable name. The entry's own stored source is taken instead.
      std::string source = m_sameSource || m_notAvailable ? entry->dataSource : text(kIdSourceBox);
      if (source.size() > size_t(kSourceMax)) source.resize(size_t(kSourceMax));
      // A refused source keeps the dialog open, before the document's entry, paths and library
      // handle are changed.
      if (!UseReportDataSource(m_doc, source)) return;
      // The reader keeps the source made current here.
      if (CKesRepIO* io = m_doc.repIO()) io->m_bKeepDataSource = true;
    }
    // The slot, name and path are copied into the document while the listing still holds them;
    // Close below frees the entry they come from.
    m_doc.m_currentLibraryEntry = entry->firstSlot;
    m_doc.m_szReportPath = m_list.Name(at);
    m_doc.m_szCurrentFilePath = m_list.Path();
    ReportFiles& rf = m_doc.reportFiles();
    // The document's previous library is closed unless it is the listed handle itself. Release
    // must come before Close, or the handle just given to the document would be closed under it.
    if (rf.m_pReportLibrary && rf.m_pReportLibrary != m_list.Handle()) rf.CloseLibrary(rf.m_pReportLibrary);
    rf.m_pReportLibrary = m_list.Release();
    m_list.Close();
    endDialog(1);
  }

  void onCancel() override {
    m_list.Close();
    endDialog(0);
  }

 private:
  void onSelect() {
    const int at = curSel(kIdLibList);
    const LibraryDirectoryNode* entry = m_list.Entry(at);
    // The labels are cleared before the entry is tested, so an empty list does not keep the
    // details of an entry that is gone.
    setText(kIdLastSaved, "");
    setText(kIdUserId, "");
    if (!entry) return;
    status(entry->comment ? *entry->comment : std::string(kLibraryLabel) + m_list.DisplayName());
    if (entry->info) ShowLastSaved(m_doc, *entry->info, this, kIdLastSaved, kIdUserId, nullptr);
    // The mark belongs to one selection and is reset before the new entry's source is looked up.
    m_notAvailable = false;
    if (m_sameSource) return;
    const std::string& stored = entry->dataSource;
    if (stored.empty()) {
      setText(kIdSourceBox, resourceString(kStrNone));
    } else if (const int found = findStringExact(kIdSourceBox, -1, stored); found >= 0) {
      setCurSel(kIdSourceBox, found);
    } else {
      // The notice is added to the stored name and the whole is cut to 32 characters, so a name of
      // 30 leaves room for just two characters of the notice. The flag set next lets OK go back to
      // the uncut name.
      setText(kIdSourceBox, (stored + std::string(resourceString(kStrNotAvailable))).substr(0, size_t(kSourceMax)));
      m_notAvailable = true;
    }
  }

  // Before another file is chosen: a changed report (a Delete here may
  // have left it stored nowhere) is offered for saving. False: Cancel, or
  // the save did not happen.
  bool saveChangesFirst() {
    if (!m_doc.m_bReportLoaded || !m_doc.IsModified()) return true;
    const int answer = m_doc.messages().ShowMessageDialog(nullptr, m_doc.SaveChangesQuestion(),
                                                          resourceString(kStrOpenCaption), kMsgYesNoCancel);
    if (answer == kIdNo) return true;
    if (answer != kIdYes) return false;
    // Both strings are copies: the listing is closed and filled again below, and the save may
    // change the document's report name.
    const std::string library = m_list.Path(), current = m_doc.m_szReportPath;
    // The listing lets go of the library first, as the report may be saved into that very file.
    m_list.Close();
    const bool saved = m_doc.SaveCurrentReport(false) == 1;
    // The list is read again whether or not the save worked, since a new entry can move the rows.
    // The report is then found by name, not by its old index.
    if (fillFrom(library)) {
      const int at = findStringExact(kIdLibList, -1, current);
      if (at >= 0) setCurSel(kIdLibList, at);
      onSelect();
    }
    return saved;
  }

  void deleteReport() {
    const int at = curSel(kIdLibList);
    const LibraryDirectoryNode* entry = m_list.Entry(at);
    if (!entry) return;
    const std::string shown = m_list.Name(at);
    // The question shows the converted name, while the lookup needs the stored one. It is copied
    // because the entry is freed when the listing closes.
    const std::string stored(entry->Name());
    const std::string question = formatMessageText(resourceString(kStrDeleteReport), {shown});
    if (m_doc.messages().ShowMessageDialog(nullptr, question, resourceString(kStrDeleteCaption), kMsgYesNo) != kIdYes)
      return;
    const std::string libraryPath = m_list.Path();
    // The listing holds the library open for reading, so it is closed and the library opened anew
    // for writing.
    m_list.Close();
    std::string path = libraryPath;
    LibraryHandle* h = nullptr;
    if (m_doc.OpenReportLibrary(path, &h, 1, nullptr)) {
      ReportFiles& rf = m_doc.reportFiles();
      LibraryDirectoryNode* node = rf.FindLibraryEntry(h, stored);
      // A missing entry and a failed deletion are reported alike. The node is freed below in
      // either case, and closing can report an error of its own.
      if (!node || rf.DeleteLibraryEntryAndData(h, node) != 0) {
        m_doc.messages().ShowErrorFormat(resourceString(kStrDeleting), rf.LibraryErrorText());
      } else if (m_doc.m_bFromLibrary && m_doc.m_bReportLoaded && compareNoCase(stored, m_doc.m_szReportPath) == 0 &&
                 sameFile(libraryPath, m_doc.pathName())) {
        // The open report is no longer stored anywhere.
        m_doc.SetModifiedFlag(true);
      }
      ReportFiles::FreeLibraryNodes(node);
      if (rf.CloseLibrary(h) != 0) m_doc.messages().ShowErrorFormat(resourceString(kStrDeleting), rf.LibraryErrorText());
    }
    // The list is filled again even after a failed deletion, because the listing was closed before
    // the attempt.
    if (!fillFrom(libraryPath)) return;
    // The selection stays on the same row, or moves to the new last one: deleting row 4 of five
    // leaves four entries and selects row 3. An empty list gets no selection.
    if (count(kIdLibList) > 0) setCurSel(kIdLibList, std::min(at, count(kIdLibList) - 1));
    onSelect();
  }

  void copyReport() {
    const int at = curSel(kIdLibList);
    const LibraryDirectoryNode* entry = m_list.Entry(at);
    if (!entry) return;
    const std::string shown = m_list.Name(at);
    const std::string stored(entry->Name());
    if (isXbase()) status(shown);
    std::string target;
    // Asks again until a library other than the listed one can be opened for writing, or the user
    // cancels. The handle is closed straight away because CopyLibraryReport opens the target
    // itself.
    for (;;) {
      if (!m_doc.fileDialogs().PromptOpenFileName(dialogWindow(*this), nullptr, m_doc.m_settings.libraryDir,
                                                  isXbase() ? kFilterSaveAs : kFilterLibraries,
                                                  libraryExtension(m_list.Path()), kTitleCopyTo, kHelpCopyFile)) {
        if (isXbase()) status({});
        return;
      }
      target = m_doc.fileDialogs().ChosenPath();
      if (sameFile(target, m_list.Path())) {
        status(std::string(kLibraryLabel) + m_list.DisplayName());
        m_doc.messages().ShowErrorOwned(nullptr, resourceString(kStrCannotCopyHere));
        status({});
        continue;
      }
      std::string path = target;
      LibraryHandle* h = nullptr;
      if (m_doc.OpenReportLibrary(path, &h, 1, nullptr)) {
        m_doc.reportFiles().CloseLibrary(h);
        break;
      }
      if (path.empty()) m_doc.messages().ShowErrorOwned(nullptr, resourceString(kStrInvalidLibrary));
    }
    if (isXbase()) status({});
    // The display name lives in one buffer: taken before the next one.
    const char* shownTarget = m_doc.fileDialogs().DisplayFileName(target.c_str());
    const std::string to = shownTarget ? shownTarget : "";
    CopyReportNameDialog names(m_doc, shown, m_list.DisplayName(), to);
    if (names.doModal(dialogWindow(*this)) != 1) return;
    // The copy reads from the listed library.
    ReportFiles& rf = m_doc.reportFiles();
    // CopyLibraryReport takes its source from the document's current library, so the listed handle
    // stands in for it during the call. The old handle must be put back: the listing still owns
    // its own and will close it.
    LibraryHandle* kept = rf.m_pReportLibrary;
    rf.m_pReportLibrary = m_list.Handle();
    CopyLibraryReport(m_doc, target, stored, names.name());
    rf.m_pReportLibrary = kept;
  }

  bool m_sameSource = true;
  // True while the source box shows a stored name with the notice added, until the user changes
  // the box or selects another entry.
  bool m_notAvailable = false;
};

// Chooses a library and a report name but writes no report; the caller saves after OK under the
// name returned and the document's current path.
class SaveLibraryDialog : public LibraryDialogBase {
 public:
  explicit SaveLibraryDialog(CKesDoc& doc) : LibraryDialogBase(kSaveLibraryTemplate, doc) {}

  bool onInitDialog(intptr_t) override {
    if (!fillFrom(m_doc.m_szCurrentFilePath)) return true;
    std::string proposed;
    if (m_doc.m_bFromLibrary && !m_doc.m_szReportPath.empty()) {
      proposed = m_doc.m_szReportPath;
    } else if (!m_doc.pathName().empty()) {
      proposed = std::string(fileNamePart(m_doc.pathName()));
      const size_t dot = proposed.rfind('.');
      // Only the report extension of this edition is removed, in any case of letters. A name with
      // another extension, or with dots of its own, is proposed whole.
      if (dot != std::string::npos && equalNoCaseAscii(std::string_view(proposed).substr(dot + 1), editionNames().reportExt))
        proposed.resize(dot);
    }
    if (proposed.empty()) proposed = resourceString(kStrUntitled);
    setText(kIdSaveName, proposed.substr(0, size_t(kNameMax)));
    m_doc.dialogs().CenterDialog(*this);
    return true;
  }

  void onCommand(int id, Notify code) override {
    switch (id) {
      case kIdSaveName:
        if (code == Notify::SelChange) {
          // A name that was typed and not picked from the list has no entry, and an entry may have
          // no save information; both are passed over.
          if (const LibraryDirectoryNode* entry = m_list.Entry(curSel(kIdSaveName)); entry && entry->info)
            ShowLastSaved(m_doc, *entry->info, nullptr, 0, 0, entry->dataSource.c_str());
        }
        return;
      case kIdOpenLibrary:
        if (code == Notify::Clicked) {
          // Filling the list for another library resets the combo box, so the typed name is kept
          // and put back after a switch that left the dialog running.
          const std::string typed = text(kIdSaveName);
          if (switchLibrary(true) == 1 && !isEnded()) setText(kIdSaveName, typed);
        }
        return;
      case kIdDialogHelp:
        m_doc.dialogs().ShowDialogHelp(*this, kHelpSave);
        return;
      default:
        LibraryDialogBase::onCommand(id, code);
    }
  }

  void onOK() override {
    const std::string name = reportNameOf(text(kIdSaveName));
    if (name.empty()) {
      m_doc.messages().ShowErrorOwned(nullptr, resourceString(kStrInvalidName));
      setFocus(kIdSaveName);
      return;
    }
    // Names are compared without regard to case, so "Sales" asks before it replaces "SALES". Any
    // answer but Yes returns to the dialog with the name still in the box.
    if (m_list.Find(name) >= 0) {
      const std::string question = formatMessageText(resourceString(kStrOverwriteReport), {name});
      if (m_doc.messages().ShowMessageDialog(nullptr, question, resourceString(kStrSaveReport), kMsgYesNoCancel) !=
          kIdYes)
        return;
    }
    m_name = name;
    // The library is released before the dialog ends, so the save that follows does not meet a
    // handle still held by the listing.
    m_list.Close();
    endDialog(1);
  }

  void onCancel() override {
    m_list.Close();
    endDialog(0);
  }

  const std::string& name() const { return m_name; }

 private:
  std::string m_name;
};

}  // namespace

std::string ClipImageFilePath(const CKesDoc& doc, std::string typed) {
  // The limit applies to the text as typed; the extension and a folder added below can make the
  // result longer.
  typed = typed.substr(0, kMaxPath);
  while (!typed.empty() && typed.back() == ' ') typed.pop_back();
  typed.erase(0, typed.find_first_not_of(' '));
  std::replace(typed.begin(), typed.end(), '\\', '/');
  // Nothing typed, or a folder alone, gives an empty path, which the dialog reports as one that
  // cannot be saved.
  if (typed.empty() || typed.back() == '/') return {};
  const size_t slash = typed.rfind('/');
  // The dot is looked for after the last slash, so that one in a folder name does not count:
  // "pics.old/logo" becomes "pics.old/logo.bmp", while "logo.png" is left alone.
  if (typed.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos) typed += ".bmp";
  if (slash != std::string::npos) return typed;
  // A bare name: the picture folder, else the library folder, else the
  // data folder, else the program's.
  const SettingsValues& s = doc.m_settings;
  // The first folder that is set wins, whether or not it exists: "logo" with the picture folder
  // "/img" gives "/img/logo.bmp".
  for (const std::string* dir : {&s.imageDir, &s.libraryDir, &s.dataDir})
    if (!dir->empty()) return withSeparator(*dir) + typed;
  return withSeparator(programFolder()) + typed;
}

int RunClipImageDialog(CKesDoc& doc, int picture) {
  // Negative numbers are refused before the cast to an unsigned index. A number in range may still
  // belong to an empty slot, and the dialog needs a real item for its reference.
  if (picture < 0 || size_t(picture) >= doc.m_pictures.size() || !doc.m_pictures[size_t(picture)]) return 0;
  ClipImageDialog dlg(doc, *doc.m_pictures[size_t(picture)]);
  return dlg.doModal(doc.dialogs().GetFrameWindowHandle()) == 1 ? 1 : 0;
}

int RunOpenLibraryDialog(CKesDoc& doc) {
  OpenLibraryDialog dlg(doc);
  return dlg.doModal(doc.dialogs().GetFrameWindowHandle()) == 1 ? 1 : 0;
}

int RunSaveLibraryDialog(CKesDoc& doc, std::string& name) {
  SaveLibraryDialog dlg(doc);
  // The caller's name is left untouched unless the dialog ended with OK.
  if (dlg.doModal(doc.dialogs().GetFrameWindowHandle()) != 1) return 0;
  name = dlg.name();
  return 1;
}

void InstallLibraryDialogs(CKesDoc& doc) {
  CKesDoc::ReportLibraryLinks& links = doc.libraryLinks();
  // The callbacks hold the document by reference, so they must not be called once it is gone. Each
  // runs its dialog from start to finish and returns its 1 or 0.
  links.readEntry = [&doc] { return RunOpenLibraryDialog(doc); };
  links.saveEntry = [&doc](std::string& name) { return RunSaveLibraryDialog(doc, name); };
  links.clipImage = [&doc](int picture) { return RunClipImageDialog(doc, picture); };
}

}  // namespace kes
