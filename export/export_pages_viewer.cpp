// CViewerDocPage "Export Options" of the viewer file: whether embedded
// objects are exported, and the HTML page that embeds the report viewer
// control and points it at the viewer file. Accepting the page runs the
// viewer export itself. The page text is what web servers and browsers
// receive: it is written byte for byte as given here.
#include <QFile>
#include <cstdio>

#include "document/kes_doc.h"
#include "document/kes_export.h"
#include "export/export_sheet.h"
#include "export/html_preview.h"
#include "platform/char_case.h"
#include "platform/edition.h"
#include "platform/library_manager.h"
#include "platform/profile.h"
#include "resources/strings.h"

namespace kes {

namespace {

enum : int { kHelpViewerPage = 1145 };
enum : uint32_t {
  kStrUrlRequired = 350, kStrControlUrl = 351, kStrHtmExtension = 353, kStrPageCreated = 354,
  kStrReplaceFile = 824, kStrCannotWrite = 1066,
};
enum : int {
  kIdcControlUrl = 200, kIdcInputUrl = 201, kIdcWidthPercent = 202, kIdcDocument = 203, kIdcHeightPercent = 204,
  kIdcImageUrl = 205, kIdcExportOle = 1016, kIdcCreate = 1018, kIdcPreview = 25465,
};
// Two characters keep a typed percentage at 99 or less. ShowValues uses the URL limit too, to cut
// texts to what the edits can hold.
constexpr int kUrlLimit = 260, kPercentLimit = 2;
constexpr char kDefaultControl[] = "kesprview.cab";

constexpr ControlDecl kViewerControls[] = {
    {kIdcExportOle, ControlKind::CheckBox, "Export &OLE objects", 0, 0, 0, QRect(8, 8, 240, 22)},
    {-1, ControlKind::Static, "C&ontrol URL:", 0, 0, 0, QRect(8, 42, 130, 18)},
    {kIdcControlUrl, ControlKind::Edit, "", 0, 0, kUrlLimit, QRect(140, 38, 316, 24)},
    {-1, ControlKind::Static, "I&nput File URL", 0, 0, 0, QRect(8, 72, 130, 18)},
    {kIdcInputUrl, ControlKind::Edit, "", 0, 0, kUrlLimit, QRect(140, 68, 316, 24)},
    {-1, ControlKind::Static, "&Image URL:", 0, 0, 0, QRect(8, 102, 130, 18)},
    {kIdcImageUrl, ControlKind::Edit, "", 0, 0, kUrlLimit, QRect(140, 98, 316, 24)},
    {-1, ControlKind::Static, "&Width %:", 0, 0, 0, QRect(8, 132, 70, 18)},
    {kIdcWidthPercent, ControlKind::Edit, "", kCtlNumber, 0, kPercentLimit, QRect(80, 128, 50, 24)},
    {-1, ControlKind::Static, "&Height %:", 0, 0, 0, QRect(150, 132, 70, 18)},
    {kIdcHeightPercent, ControlKind::Edit, "", kCtlNumber, 0, kPercentLimit, QRect(222, 128, 50, 24)},
    {-1, ControlKind::Static, "HTML &Document Name:", 0, 0, 0, QRect(8, 168, 200, 18)},
    {kIdcDocument, ControlKind::Edit, "", 0, 0, kUrlLimit, QRect(8, 188, 448, 24)},
    {kIdcPreview, ControlKind::PushButton, "&Preview HTML Document", 0, 0, 0, QRect(8, 226, 220, 28)},
    {kIdcCreate, ControlKind::PushButton, "&Create HTML Document", 0, 0, 0, QRect(236, 226, 220, 28)},
};
const DialogTemplate kViewerTemplate{"", 25476, "Export Options", kViewerControls, QSize(464, 306)};

// Reads the same "Defaults" section that CreateDocument writes, which is how a page starts with
// the locations used last.
std::string iniText(const char* key, const char* fallback, uint32_t size = kUrlLimit) {
  return profileString(libraryManager().iniPath(), "Defaults", key, fallback, size);
}

// A percentage of the ini: two characters at most, 10-95, else 85.
int iniPercent(const char* key) {
  // The bounds themselves are accepted: 9 gives 85, 10 stays 10, 95 stays 95 and 96 gives 85.
  const int value = profileIntFromText(iniText(key, "85", kPercentLimit + 1));
  return value < 10 || value > 95 ? 85 : value;
}

// The folder part of a path (up to its last separator) and its name.
size_t nameStart(const std::string& path) {
  // Both kinds of separator count. "C:\out\sales.pdi" gives 7, the position of "sales"; a path
  // that ends in a separator gives its length, so the name after it is empty.
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? 0 : slash + 1;
}
std::string nameWithoutExtension(const std::string& path) {
  std::string name = path.substr(nameStart(path));
  // The last dot decides: "q1.2.pdi" gives "q1.2". The folder is already cut off, so a dot in it
  // plays no part.
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// Counts the objects there is something to export from: empty slots are passed over, and so are
// items flagged as deleted or cut.
int countVisibleOleItems(const CKesDoc& doc) {
  int n = 0;
  for (const auto& item : doc.m_clientItems)
    if (item && !(item->item.itemFlags & kItemDeletedOrCut)) ++n;
  return n;
}

}  // namespace

// Builds the OBJECT and EMBED forms side by side and then puts the EMBED inside the OBJECT, where
// a browser that cannot use the outer tag falls back to it. A new parameter has to go into both
// strings.
std::string ViewerPageText(const ViewerPageValues& v) {
  constexpr char kClassId[] = "CLSID:5B2C8E41-9A7D-4C36-8E05-D1F37A6B9C20";
  constexpr char kVersion[] = "2,0,0,5";
  std::string head;
  // This is a size hint: the three URLs can appear twice, and 600 covers the fixed text. A longer
  // result still works, with a reallocation.
  head.reserve((v.imageUrl.size() + v.controlUrl.size() + v.inputUrl.size()) * 2 + 600);
  // Gives the start of a tag without its closing bracket, as "<OBJECT WIDTH=85% HEIGHT=85%",
  // because attributes follow. The percent signs are passed as characters so that snprintf does
  // not take them for formats.
  auto size = [&](const char* tag) {
    char line[64];
    std::snprintf(line, sizeof line, "<%s WIDTH=%d%c HEIGHT=%d%c", tag, v.width, '%', v.height, '%');
    return std::string(line);
  };
  head += "<HTML><HEAD>\r\n<TITLE>Report Viewer Control Document</TITLE>\r\n</HEAD><BODY>\r\n";
  head += size("OBJECT") + "\r\n";
  head += std::string("  CLASSID=\"") + kClassId + "\"\r\n";
  head += "  CODEBASE=\"" + v.controlUrl + "#Version=" + kVersion + "\">\r\n";
  head += "  <PARAM NAME=\"LanguageID\" VALUE=\"0409\">\r\n";
  head += "  <PARAM NAME=\"ReportURL\" VALUE=\"" + v.inputUrl + "\">\r\n";
  std::string embed = size("EMBED") + "\r\n";
  embed += std::string("  CLASSID=\"") + kClassId + "\"\r\n";
  embed += "  CODEBASE=\"" + v.controlUrl + "#Version=" + kVersion + "\"\r\n";
  embed += "  TYPE=\"application/oleobject\"\r\n";
  // The EMBED tag is left open, with no line end, since the image attribute may still follow; the
  // bracket comes after that.
  embed += "  PARAM_ReportURL=\"" + v.inputUrl + "\"";
  // An image URL of a single character counts as none, just as BuildPageText treats the input URL.
  if (v.imageUrl.size() > 1) {
    head += "  <PARAM NAME=\"ImagePath\" VALUE=\"" + v.imageUrl + "\">\r\n";
    embed += "\r\n  PARAM_ImagePath=\"" + v.imageUrl + "\"";
  }
  embed += ">\r\n";
  return head + embed + "</OBJECT>\r\n</BODY>\r\n</HTML>";
}

// Looks for the control's file name anywhere in the lower-cased URL, so a folder in front of it
// and capital letters are accepted.
bool ViewerControlUrlValid(std::string_view url) { return toLower1252(url).find("kesprview.cab") != std::string::npos; }

// Adds the viewer extension when the last part of the URL has no dot. "v1.2/sales" becomes
// "v1.2/sales.pdi", because its dot lies before the slash, while "sales.old" stays as it is. An
// empty text gives ".pdi".
std::string ViewerInputUrl(std::string url) {
  const size_t dot = url.rfind('.');
  const size_t slash = url.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) url += ".pdi";
  return url;
}

ViewerPageValues DefaultViewerPageValues(const std::string& viewerFile) {
  ViewerPageValues v;
  v.controlUrl = iniText("ControlLoc", kDefaultControl);
  v.imageUrl = iniText("ImageLoc", "");
  v.height = iniPercent("ViewerCtrlHeight");
  v.width = iniPercent("ViewerCtrlWidth");
  // Location and name are joined with nothing between them, so InputLoc must end in a separator;
  // CreateDocument stores it that way.
  v.inputUrl = iniText("InputLoc", "") + ViewerInputUrl(viewerFile.substr(nameStart(viewerFile)));
  return v;
}

CViewerDocPage::CViewerDocPage(CKesDoc& doc) : ExportSheetPage(doc, kViewerTemplate, kHelpViewerPage) {}

bool CViewerDocPage::onInitDialog(intptr_t param) {
  PropertyPage::onInitDialog(param);
  CKesExport* e = doc().exportSettings();
  const bool ole = countVisibleOleItems(doc()) > 0;
  // The stored bit is shown only when there are visible objects. Without them the box is cleared
  // and disabled, and onApply then leaves the stored bit alone.
  checkButton(kIdcExportOle, ole && e && (e->m_viewerOptions & 1) ? 1 : 0);
  enable(kIdcExportOle, ole);
  // The input URL made from the empty name is replaced at once by LoadNames; the control and image
  // URLs and the two percentages are kept.
  m_values = DefaultViewerPageValues({});
  LoadNames();
  ShowValues();
  return true;
}

std::string CViewerDocPage::ViewerFile() const {
  // The name on the type page is the one the export will write, stored
  // or not yet.
  if (state().currentType == kExportTypeViewer && !state().fileName.empty()) return state().fileName;
  // For another type, or with no name typed, the name stored for the viewer type counts. Without
  // export settings the result is empty, and LoadNames falls back to the report's name.
  CKesExport* e = doc().exportSettings();
  return e ? e->FileOfType(kExportTypeViewer) : std::string();
}

// Derives the document name and the input URL from one source. "C:\out\sales.pdi" gives the
// document "C:\out\sales.htm" and the input URL InputLoc followed by "sales.pdi".
void CViewerDocPage::LoadNames() {
  m_documentName = iniText("PdiDir", "");
  m_values.inputUrl = iniText("InputLoc", "");
  std::string name;
  // Kept even when it is empty, as onSetActive compares against it to see whether the viewer file
  // has changed.
  m_namesFrom = ViewerFile();
  if (!m_namesFrom.empty()) {
    m_documentName = m_namesFrom.substr(0, nameStart(m_namesFrom));
    name = nameWithoutExtension(m_namesFrom);
    m_values.inputUrl += ViewerInputUrl(m_namesFrom.substr(nameStart(m_namesFrom)));
  } else {
    // Without a viewer file the report's own name is used, placed after PdiDir for the document. A
    // report that has no path yet leaves the name empty, so both names end in the extension alone.
    if (!doc().pathName().empty()) name = nameWithoutExtension(doc().pathName());
    m_values.inputUrl += name + ".pdi";
  }
  m_documentName += name + ".htm";
}

// While the viewer file stays the same, names typed by the user survive a change of tab. A new
// file name replaces both the document name and the input URL.
bool CViewerDocPage::onSetActive() {
  // The viewer file was renamed on the type page since the names were made.
  if (ViewerFile() != m_namesFrom) {
    LoadNames();
    ShowValues();
  }
  return ExportSheetPage::onSetActive();
}

void CViewerDocPage::ShowValues() {
  m_showing = true;
  setText(kIdcControlUrl, m_values.controlUrl.substr(0, size_t(kUrlLimit)));
  setText(kIdcInputUrl, m_values.inputUrl.substr(0, size_t(kUrlLimit)));
  setText(kIdcImageUrl, m_values.imageUrl.substr(0, size_t(kUrlLimit)));
  setText(kIdcDocument, m_documentName.substr(0, size_t(kUrlLimit)));
  setInt(kIdcWidthPercent, m_values.width);
  setInt(kIdcHeightPercent, m_values.height);
  m_showing = false;
}

// BuildPageText and CreateDocument start with this call, so they work on what is in the edits now
// and not on what was last shown.
void CViewerDocPage::ReadValues() {
  m_values.controlUrl = text(kIdcControlUrl);
  m_values.inputUrl = text(kIdcInputUrl);
  m_values.imageUrl = text(kIdcImageUrl);
  m_documentName = text(kIdcDocument);
  m_values.width = int(intValue(kIdcWidthPercent, nullptr, false));
  m_values.height = int(intValue(kIdcHeightPercent, nullptr, false));
}

// The focus is set after the message has been shown, so the user returns to the edit that needs
// correcting.
void CViewerDocPage::Refuse(uint32_t message, int focus) {
  doc().messages().ShowMessageText(resourceString(message), owner());
  setFocus(focus);
}

// Serves both the preview and the creation of the page. On a refusal the user has been told, the
// result is false and the caller's string is untouched.
bool CViewerDocPage::BuildPageText(std::string& out) {
  ReadValues();
  if (!ViewerControlUrlValid(m_values.controlUrl)) {
    Refuse(kStrControlUrl, kIdcControlUrl);
    return false;
  }
  // This must come before the extension is added: ViewerInputUrl turns an empty text into ".pdi",
  // which would pass the test.
  if (m_values.inputUrl.size() <= 1) {
    Refuse(kStrUrlRequired, kIdcInputUrl);
    return false;
  }
  // Stored back in the member, so that the ShowValues call of the callers displays the completed
  // URL.
  m_values.inputUrl = ViewerInputUrl(m_values.inputUrl);
  out = ViewerPageText(m_values);
  return true;
}

// Checks the name, asks about replacing an existing file, builds the page and only then opens the
// file. Opening empties an old document, so it has to follow the last point at which the work can
// be refused.
bool CViewerDocPage::CreateDocument() {
  ReadValues();
  // The search starts at the second character, so something must stand before the extension:
  // ".htm" alone is refused, while "a.htm" and "A.HTML" pass.
  const size_t htm = toLower1252(m_documentName).find(".htm", 1);
  if (htm == std::string::npos) {
    Refuse(kStrHtmExtension, kIdcDocument);
    return false;
  }
  KesDocMessages& msg = doc().messages();
  if (doc().fileDialogs().CanReadFile(m_documentName.c_str())) {
    const std::string question = formatMessageText(resourceString(kStrReplaceFile), {m_documentName});
    if (msg.ShowMessageDialog(owner(), question, doc().dialogs().ProgramTitle(), kMsgYesNo) != kIdYes) {
      setFocus(kIdcDocument);
      return false;
    }
  }
  std::string page;
  if (!BuildPageText(page)) return false;
  QFile file(QString::fromLocal8Bit(m_documentName.c_str()));
  // The file is opened without text mode, so the line ends in the page go out unchanged. write may
  // fill just a buffer; flush makes a failing disk count before success is reported.
  const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                       file.write(page.data(), qint64(page.size())) == qint64(page.size()) && file.flush();
  file.close();
  if (written) {
    const std::string& ini = libraryManager().iniPath();
    const size_t slash = m_values.inputUrl.find_last_of("/\\");
    // The folder keeps its separator: "rep/sales.pdi" stores "rep/", to which LoadNames can append
    // a name directly. A URL without a separator stores an empty text.
    const std::string inputDir = slash == std::string::npos ? std::string() : m_values.inputUrl.substr(0, slash + 1);
    // The locations are remembered after a complete write only, so a refused or failed attempt
    // does not change what the next page starts with.
    writePrivateProfileString("Defaults", "HTMLPageDir", m_documentName.c_str(), ini);
    writePrivateProfileString("Defaults", "InputLoc", inputDir.c_str(), ini);
    writePrivateProfileString("Defaults", "ControlLoc", m_values.controlUrl.c_str(), ini);
    writePrivateProfileString("Defaults", "ImageLoc", m_values.imageUrl.c_str(), ini);
    msg.ShowMessageDialog(owner(), resourceString(kStrPageCreated), isXbase() ? "Kestrin for Windows" : "Lumatide",
                          kMsgInfo);
  } else {
    msg.ShowMessageText(formatMessageText(resourceString(kStrCannotWrite), {m_documentName}), owner());
    setFocus(kIdcDocument);
  }
  // Brings the input URL, as completed by BuildPageText, into its edit, whether or not the file
  // could be written.
  ShowValues();
  return written;
}

void CViewerDocPage::onCommand(int id, Notify code) {
  if (code == Notify::Clicked && id == kIdcPreview) {
    std::string page;
    if (BuildPageText(page)) {
      HtmlPreviewDialog preview(std::move(page), owner());
      preview.DoModal();
    }
    // Runs after a refusal too; the edits then get back the values just read from them.
    return ShowValues();
  }
  if (code == Notify::Clicked && id == kIdcCreate) {
    // The result is not needed here, as CreateDocument has shown its own messages and set the
    // focus.
    CreateDocument();
    return;
  }
  if (code == Notify::Clicked && id == kIdcExportOle) return NoteChange();
  ExportSheetPage::onCommand(id, code);
}

// Stores the objects option and runs the viewer export. The HTML document is not written here;
// that is left to the Create button. Without export settings the page is accepted and nothing is
// run.
bool CViewerDocPage::onApply() {
  CKesExport* e = doc().exportSettings();
  if (!e) return true;
  // A disabled box shows no choice of the user, so the stored bit is then left as it is.
  if (isEnabled(kIdcExportOle)) {
    // Bit 0 is the only one changed. Comparing with the earlier value keeps a document from being
    // marked as modified when the box was accepted unchanged.
    const uint32_t before = e->m_viewerOptions;
    if (isChecked(kIdcExportOle)) e->m_viewerOptions |= 1u;
    else e->m_viewerOptions &= ~1u;
    if (e->m_viewerOptions != before) doc().SetModifiedFlag(true);
  }
  // The type page has stored the type and the file before this page;
  // the sheet stays modal over the run.
  e->Export(0, 1);
  // Set once Export has returned, whatever came of it; the early return above leaves it as it was.
  m_exported = true;
  return true;
}

}  // namespace kes
