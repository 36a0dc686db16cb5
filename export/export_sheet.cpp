/*
 * Runs the export property sheet: a type page, a mail page and a third tab that follows the chosen
 * export type. The type page copies the document's export settings into its own members, and each
 * click or list choice changes those members before Refresh redraws the controls from them. Pages
 * share one ExportSheetState, seeded when the type page is built and rewritten when that page is
 * left. Settings are written back in onApply, and ShowExportSheet then tells the caller whether an
 * export is still to be run.
 */
#include "export/export_sheet.h"

#include "composite/composite.h"
#include "composite/export_commands.h"
#include "document/kes_doc.h"
#include "document/kes_export.h"
#include "export/export_plugins.h"
#include "platform/ui/help.h"
#include "platform/ui/host.h"
#include "resources/strings.h"

namespace kes {

namespace {

enum : uint32_t { kStrExportCaption = 7052 };
enum : int { kHelpTypePage = 1141 };

// ---- Type and file, 25470 ----
enum : int {
  kIdcText = 1192, kIdcXbase = 1196, kIdcWorksheet = 1181, kIdcRtf = 1193, kIdcTextData = 1198, kIdcHtml = 1194,
  kIdcViewer = 1195, kIdcResultSet = 1175, kIdcComma = 1176, kIdcTab = 1178, kIdcFixed = 1180,
  kIdcCharacter = 1179, kIdcFileName = 1197, kIdcBrowse = 1027, kIdcCommands = 1199,
};
// Longest file name in chars: the edit control is given it as its limit, ShowValues cuts to it and
// onKillActive refuses more.
constexpr int kFileNameLimit = 260;
constexpr ControlDecl kTypeControls[] = {
    {-1, ControlKind::GroupBox, "Export Type", 0, 0, 0, QRect(8, 8, 220, 232)},
    {kIdcText, ControlKind::RadioButton, "Text", kCtlGroupStart, 0, 0, QRect(20, 30, 200, 22)},
    {kIdcRtf, ControlKind::RadioButton, "Rich Text RTF", 0, 0, 0, QRect(20, 56, 200, 22)},
    {kIdcHtml, ControlKind::RadioButton, "HTML", 0, 0, 0, QRect(20, 82, 200, 22)},
    {kIdcViewer, ControlKind::RadioButton, "Active X Viewer", 0, 0, 0, QRect(20, 108, 200, 22)},
    {kIdcXbase, ControlKind::RadioButton, "Xbase", 0, 0, 0, QRect(20, 134, 200, 22)},
    {kIdcResultSet, ControlKind::RadioButton, "Result Set", 0, 0, 0, QRect(20, 160, 200, 22)},
    {kIdcWorksheet, ControlKind::RadioButton, "Worksheet", 0, 0, 0, QRect(20, 186, 200, 22)},
    {kIdcTextData, ControlKind::RadioButton, "Text Data", 0, 0, 0, QRect(20, 212, 200, 22)},
    {-1, ControlKind::GroupBox, "Text Data", 0, 0, 0, QRect(236, 8, 220, 128)},
    {kIdcComma, ControlKind::RadioButton, "Comma Delimited", kCtlGroupStart, 0, 0, QRect(248, 30, 200, 22)},
    {kIdcTab, ControlKind::RadioButton, "Tab Delimited", 0, 0, 0, QRect(248, 56, 200, 22)},
    {kIdcFixed, ControlKind::RadioButton, "SDF Fixed Width", 0, 0, 0, QRect(248, 82, 200, 22)},
    {kIdcCharacter, ControlKind::RadioButton, "Character Delimited", 0, 0, 0, QRect(248, 108, 200, 22)},
    {-1, ControlKind::GroupBox, "Export Commands", kCtlGroupStart, 0, 0, QRect(236, 144, 220, 96)},
    {kIdcCommands, ControlKind::ListBox, "", 0, 0, 0, QRect(248, 164, 196, 68)},
    {-1, ControlKind::Static, "&File Name:", kCtlGroupStart, 0, 0, QRect(8, 252, 100, 18)},
    {kIdcFileName, ControlKind::Edit, "", 0, 0, kFileNameLimit, QRect(8, 272, 412, 24)},
    {kIdcBrowse, ControlKind::PushButton, "...", 0, 0, 0, QRect(424, 272, 32, 24)},
};
const DialogTemplate kTypeTemplate{"", 25470, "Export Type", kTypeControls, QSize(464, 306)};

constexpr int kTypeRadios[] = {kIdcText, kIdcRtf, kIdcHtml, kIdcViewer, kIdcXbase, kIdcResultSet, kIdcWorksheet, kIdcTextData};
// Order matters here: a button's position plus one is the delimiter kind, so kIdcTab at position 1
// stands for kind 2. Refresh and onCommand both count on this.
constexpr int kDelimiterRadios[] = {kIdcComma, kIdcTab, kIdcFixed, kIdcCharacter};  // kinds 1-4

// The type a radio stands for (Text Data: text data), -1 for another id.
int typeOfRadio(int id) {
  // Answered ahead of the table, so that a row sharing this radio cannot be returned in its place.
  // In the loop below the first matching row wins, and rows with radio 0 have no button.
  if (id == kIdcTextData) return kExportTypeTextData;
  for (size_t t = 0; t < kExportSheetTypes.size(); ++t)
    if (kExportSheetTypes[t].radio == id && id != 0) return int(t);
  return -1;
}

// Types whose name the path block keeps (the HTML name is the HTML
// options' own; 3 and 4 keep none).
bool keepsPathName(int type) {
  return type >= 0 && type <= kExportTypeResultSet && type != kExportTypeWorksheetText3 &&
         type != kExportTypeWorksheetText4 && type != kExportTypeHtml;
}

}  // namespace

// One state for the whole process, which outlives the sheet: a value that a new sheet does not
// overwrite is still there from the last one.
ExportSheetState& exportSheetState() {
  static ExportSheetState state;
  return state;
}

// Returns a reference, so the fallback has to be static. A type outside the table gets radio 0,
// filter 0 and no swap page, which Refresh turns into no radio checked and the file name disabled.
const ExportSheetType& exportSheetType(int type) {
  static constexpr ExportSheetType kNone{0, 0, kSwapNone};
  return type >= 0 && type < int(kExportSheetTypes.size()) ? kExportSheetTypes[size_t(type)] : kNone;
}

// For text data and merge the filter depends on the delimiter: comma gives 2670, tab and character
// share 2621. A kind outside the four, such as the -1 of a page not yet set up, falls through to
// the type's own filter in the table.
int exportFilterId(int type, int delimiterKind) {
  if (type == kExportTypeTextData || type == kExportTypeMerge) {
    switch (delimiterKind) {
      case kDelimitComma: return 2670;
      case kDelimitTab: case kDelimitCharacter: return 2621;
      case kDelimitFixed: return 2672;
      default: break;
    }
  }
  return exportSheetType(type).filterId;
}

// ---- every page ----------------------------------------------------------------

ExportSheetPage::ExportSheetPage(CKesDoc& doc, const DialogTemplate& t, int helpTopic)
    : PropertyPage(t), m_doc(doc), m_helpTopic(helpTopic) {}

void ExportSheetPage::onCommandHelp() { showHelpTopic(m_doc.dialogs().HelpFile(), uint32_t(m_helpTopic)); }

bool ExportSheetPage::onHelpInfo(int) {
  onCommandHelp();
  return true;
}

// Ignored while m_showing is set, and while the sheet's OK button is disabled, so an edit on
// another page does not mark it modified when there is nothing to export to.
void ExportSheetPage::NoteChange() {
  if (!m_showing && sheet() && sheet()->okEnabled()) setPageModified(true);
}

// ---- type and file ----------------------------------------------------------------

CExportTypePage::CExportTypePage(CKesDoc& doc) : ExportSheetPage(doc, kTypeTemplate, kHelpTypePage) {
  // The main ini file's export commands join the report's.
  int lastSlot = -1;
  LoadExportCommandList(doc, &lastSlot);
  CKesExport* e = doc.exportSettings();
  m_type = e ? e->m_exportType : 0;
  // -1 means no kind known yet. LoadName replaces it for text data and merge only; otherwise
  // onInitDialog settles on comma.
  m_delimiterKind = -1;
  LoadName();
  // The other pages read what the type page holds.
  state().fileName = m_fileName;
  state().currentType = m_type;
  // An unknown kind is held back, so the shared state keeps its earlier one instead of receiving
  // -1.
  if (m_delimiterKind >= 0) state().delimiterKind = m_delimiterKind;
}

// Replaces the page's name with the one stored for m_type, dropping unsaved typing. Types that
// store none, export commands among them, return early and leave the current name in place. For
// text data and merge it also overwrites m_delimiterKind.
void CExportTypePage::LoadName() {
  CKesExport* e = doc().exportSettings();
  if (!e || m_type < 0 || m_type > kExportTypeResultSet || m_type == kExportTypeWorksheetText3 ||
      m_type == kExportTypeWorksheetText4)
    return;
  m_fileName = e->FileOfType(m_type);
  if (m_type == kExportTypeTextData || m_type == kExportTypeMerge) m_delimiterKind = e->DelimitedOf(m_type).kind;
}

bool CExportTypePage::isCommand() const { return m_type >= kFirstExportCommandType; }

void CExportTypePage::FillCommands() {
  resetContent(kIdcCommands);
  CKesComposite* c = doc().composite();
  if (!c) return;
  // In slot order up to the first empty slot, as a name finds its type.
  CKesComposite::ExportCommandView v;
  // The index test stops at a gap: with commands in slots 0, 1 and 3, the third one found has
  // index 3 while the list holds 2 rows, so it is not added.
  for (bool more = c->FirstExportCommand(&v, true); more && v.index == int(count(kIdcCommands));
       more = c->NextExportCommand(&v, true))
    addString(kIdcCommands, v.slot->name);
}

// The list is filled before Refresh, which looks the chosen command up in it by name, and the
// comma default is set before Refresh so that a delimiter button can be checked.
bool CExportTypePage::onInitDialog(intptr_t param) {
  PropertyPage::onInitDialog(param);
  FillCommands();
  ShowValues();
  if (m_delimiterKind == -1) m_delimiterKind = kDelimitComma;
  Refresh();
  return true;
}

void CExportTypePage::ShowValues() {
  if (m_fileName.size() > size_t(kFileNameLimit)) m_fileName.resize(size_t(kFileNameLimit));
  setText(kIdcFileName, m_fileName);
}

void CExportTypePage::ReadValues() { m_fileName = text(kIdcFileName); }

// Derives every control's state from m_type and m_delimiterKind, so callers set those first. For
// text data with kind 2, the four delimiter buttons are enabled, the second is checked and the
// filter becomes 2621; for types other than text data and merge they are cleared and disabled.
void CExportTypePage::Refresh() {
  const int radio = exportSheetType(m_type).radio;
  for (int id : kTypeRadios) checkButton(id, id == radio ? 1 : 0);
  m_filterId = exportSheetType(m_type).filterId;
  const bool delimited = m_type == kExportTypeTextData || m_type == kExportTypeMerge;
  for (int k = 0; k < 4; ++k) {
    enable(kDelimiterRadios[k], delimited);
    checkButton(kDelimiterRadios[k], delimited && m_delimiterKind == k + 1 ? 1 : 0);
  }
  if (delimited) m_filterId = exportFilterId(m_type, m_delimiterKind);
  // A type without a file filter takes no file name here, so both the edit and its browse button
  // are disabled.
  enable(kIdcFileName, m_filterId > 0);
  enable(kIdcBrowse, m_filterId > 0);
  // The command chosen, or none while a type of the program's is.
  int row = -1;
  if (CKesComposite* c = doc().composite(); c && isCommand())
    if (const ExportCommand* chosen = c->GetExportCommand(m_type - kFirstExportCommandType))
      row = findStringExact(kIdcCommands, -1, chosen->name);
  setCurSel(kIdcCommands, row);
  // The cast gives null when the page is not in a CExportSheet, and the swap is then skipped.
  if (auto* s = dynamic_cast<CExportSheet*>(sheet())) s->ShowSwapPage(exportSheetType(m_type).swapKind);
}

void CExportTypePage::EnableExport() {
  // A command's plug-in names its own file.
  const bool named = !m_fileName.empty() || isCommand();
  if (sheet()) sheet()->enableOk(named);
  setPageModified(named);
}

void CExportTypePage::onCommand(int id, Notify code) {
  if (code == Notify::Clicked) {
    const int type = typeOfRadio(id);
    if (type >= 0) {
      m_type = type;
      LoadName();
      ShowValues();
      Refresh();
      return;
    }
    for (int k = 0; k < 4; ++k)
      if (id == kDelimiterRadios[k]) {
        // LoadName must come first: for text data and merge it resets m_delimiterKind to the
        // stored kind, which would undo the click if it ran after the assignment.
        LoadName();
        m_delimiterKind = k + 1;
        ShowValues();
        Refresh();
        return;
      }
    if (id == kIdcBrowse) return Browse();
  }
  if (id == kIdcCommands && code == Notify::SelChange) {
    CKesComposite* c = doc().composite();
    const int row = curSel(kIdcCommands);
    std::string name = row >= 0 ? itemText(kIdcCommands, row) : std::string();
    // Without a composite or a selected row the type is 0, which the next test turns away along
    // with names that match no command.
    const int type = c && row >= 0 ? c->FindExportCommandType(name) : 0;
    if (type < kFirstExportCommandType) return;
    m_type = type;
    // Shared at once, while a type picked by radio button reaches the state when the page is left.
    state().currentType = m_type;
    Refresh();
    return EnableExport();
  }
  if (id == kIdcFileName && code == Notify::Change) {
    ReadValues();
    return EnableExport();
  }
  ExportSheetPage::onCommand(id, code);
}

void CExportTypePage::Browse() {
  // Takes over what is typed so the file dialog opens on it. Cancelling keeps that text.
  ReadValues();
  FileDialogRequest r;
  r.save = true;
  r.title = "Export To:";
  r.fileName = m_fileName;
  r.filters = doc().fileDialogs().LoadFileFilter(uint32_t(m_filterId));
  r.flags = kOfnHideReadOnly | kOfnExplorer | kOfnPathMustExist;
  if (!dialogHost().runFileDialog(r, owner())) return;
  m_fileName = r.fileName;
  ShowValues();
  EnableExport();
}

bool CExportTypePage::onSetActive() {
  EnableExport();
  return true;
}

bool CExportTypePage::onKillActive() {
  ReadValues();
  // Checked before the shared state is touched, so a refused page change leaves the state as it
  // was.
  if (m_fileName.size() > size_t(kFileNameLimit)) return false;
  state().currentType = m_type;
  state().delimiterKind = m_delimiterKind;
  state().fileName = m_fileName;
  return true;
}

bool CExportTypePage::onApply() {
  CKesExport* e = doc().exportSettings();
  if (!e) return true;
  // Stored in one byte, so type numbers, those of export commands included, have to stay within
  // 255.
  e->m_exportType = uint8_t(m_type);
  // The command chosen is the one the report keeps as chosen.
  if (CKesComposite* c = doc().composite()) c->SelectExportCommand();
  if (keepsPathName(m_type)) e->FileOfType(m_type) = m_fileName;
  // The HTML name and the delimiter kind are the HTML and export options'
  // own; they are stored here too, so that Export pressed before their
  // tab was opened runs with what this page shows.
  if (m_type == kExportTypeHtml) e->m_html.outputName = m_fileName;
  // The range test keeps an unset kind out of the settings: -1 cast to uint8_t would be stored as
  // 255.
  if ((m_type == kExportTypeTextData || m_type == kExportTypeMerge) && m_delimiterKind >= kDelimitComma &&
      m_delimiterKind <= kDelimitCharacter)
    e->DelimitedOf(m_type).kind = uint8_t(m_delimiterKind);
  return true;
}

// ---- the sheet ------------------------------------------------------------------

CExportSheet::CExportSheet(CKesDoc& doc)
    : PropertySheet(resourceString(kStrExportCaption), doc.dialogs().MainWindow()),
      m_type(doc),
      m_mail(doc),
      m_options(doc),
      m_html(doc),
      m_viewer(doc) {
  addPage(&m_type);
  addPage(&m_mail);
  addPage(&m_options);
  // Must agree with the page just added at index 2, or ShowSwapPage would skip a swap that is
  // needed.
  m_swapKind = kSwapExportOptions;
  setOkText("&Export");
}

// The pages are members and are destroyed before the base sheet, so they are taken out first, last
// to first, leaving it no pointers to dead pages.
CExportSheet::~CExportSheet() {
  while (pageCount() > 0) removePage(pageCount() - 1);
}

void CExportSheet::onInitSheet() { enableOk(!m_type.fileName().empty() || m_type.type() >= kFirstExportCommandType); }

// Cleared on each press of Export, so that exported() afterwards speaks of this press alone.
bool CExportSheet::onOkPressed() {
  m_viewer.clearExported();
  return true;
}

// The swap page always sits at index 2, behind type and mail. Going from export options to HTML
// removes index 2 and adds the HTML page there; kSwapNone leaves two pages, and the next swap then
// finds nothing to remove.
void CExportSheet::ShowSwapPage(int kind) {
  if (kind == m_swapKind) return;
  constexpr int kSwapIndex = 2;
  if (pageCount() > kSwapIndex) removePage(kSwapIndex);
  if (kind == kSwapExportOptions) addPage(&m_options);
  if (kind == kSwapHtmlOptions) addPage(&m_html);
  if (kind == kSwapViewerDoc) addPage(&m_viewer);
  m_swapKind = kind;
}

// Returns 1 when the caller is to run the export, 0 when the sheet was cancelled or the viewer
// page has already exported.
int ShowExportSheet(CKesDoc& doc) {
  exportSheetState().fileName.clear();
  CExportSheet sheet(doc);
  if (sheet.doModal() != kIdOk) return 0;
  // The viewer page exports as it is accepted, but only once its tab has
  // been opened; otherwise the caller runs the export.
  return exportSheetState().currentType == kExportTypeViewer && sheet.viewerPage().exported() ? 0 : 1;
}

void InstallExportSheet(CKesDoc& doc) {
  // The hook captures nothing and works on the document passed at the call. A document without
  // export settings gets no hook.
  if (CKesExport* e = doc.exportSettings()) e->m_showSheet = [](CKesDoc& d) { return ShowExportSheet(d); };
}

}  // namespace kes
