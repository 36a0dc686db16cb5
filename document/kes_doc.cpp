/*
 * Carries the document from construction to shutdown: it creates the composite and the file and
 * export services, loads and stores the settings, passes changes on to the views and runs outside
 * programs. CreateReportObjects should come before LoadSettings, because the steps that start the
 * expression engine and hand settings to the composite are skipped while there is no composite.
 * The composite's hooks find their way back to the document through its host, and the dialog layer
 * asks the document through links that the destructor clears again. Settings live in m_settings,
 * from which the composite is given copies.
 */
#include "document/kes_doc.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <vector>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

#include "charts/chart_upkeep.h"
#include "platform/helpers.h"
#include "platform/library_manager.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/edition.h"
#include "platform/codepage.h"
#include "platform/char_case.h"
#include "document/kes_export.h"
#include "platform/gdi/picture_table.h"
#include "document/rep_io.h"

namespace kes {

namespace {
constexpr const char* kCannotStartBrowser = "Cannot start the result set browser ";
}  // namespace

CKesDoc::CKesDoc() {
  // Engine messages come without an owner window, so ShowEngineText puts them on the main window.
  m_docExpr.BindMessages([this](const std::string& text) { ShowEngineText(nullptr, text.c_str()); });
  m_szLibraryExt = std::string(editionNames().libraryExt);
  m_bandLines.fill(BandLine{});
  BuildMessageMap();
  // What the dialog layer asks of the document. Each link reads the
  // document's state of the moment, so a settings change (the locale's
  // decimal character, the rulers) reaches the dialogs without more ado.
  KesDocUiLinks& links = m_ui.UiLinks();
  links.reportLoaded = [this] { return m_bReportLoaded; };
  links.previewShowing = [this] { return m_bPreviewOpen; };
  links.horizontalRulerShown = [this] { return m_settings.showTopRuler || m_settings.showBottomRuler; };
  links.updateViewsWithHint = [this](int hint) { UpdateViewsWithHint(hint); };
  links.decimalChar = [this] { return m_decimalChar; };
  InstallFileLinks();
}

CKesDoc::~CKesDoc() {
  // The Insert Field window stores its state in the document as it goes.
  m_ui.DropInsertFieldWindow();
  FreeExportCallbacks();
  if (!m_strCopyPath.empty()) unlink(m_strCopyPath.c_str());
  // This also deletes the result set files the browser was showing.
  TerminateHelperProcess();
  // The composite's fields may point at the layout stores: drop it first.
  m_pComposite.reset();
  // The services outlive the other members: their links to them go.
  m_ui.UiLinks() = KesDocUiLinks{};
  m_ui.FileLinks() = KesDocFileLinks{};
}

// Creates only what is still missing, so it may be called again after a partial failure. It
// returns true only when the composite, the file service and the export service all exist.
bool CKesDoc::CreateReportObjects() {
  if (!m_pComposite) {
    // With nothrow, a lack of memory for the object gives a null composite and a false result at
    // the end instead of an exception here.
    m_pComposite.reset(new (std::nothrow) CKesComposite(&m_compositeHost));
    m_docExpr.BindSortTarget(m_pComposite.get());
    if (m_pComposite) {
      m_pComposite->m_pfnGroupStep = DocGroupStep;
      InstallChartHooks(*m_pComposite);
      // The hooks set here capture nothing: each finds its document through the host it is handed,
      // so no pointer to the document is stored in them.
      m_pComposite->m_pfnFormatInsertValue = [](CKesComposite& c, FieldRecord* f, char* out, size_t room) {
        return DocCompositeHost::docOf(*c.host()).FormatInsertValue(f, out, room);
      };
      // The run's counters go to the document's status dialog.
      m_pComposite->m_pfnUpdateStatusDialog = [](CompositeHost& host, int caption, int label1, int label2, int label3,
                                                 const char* value1, const char* value2, const char* value3) {
        return DocCompositeHost::docOf(host).UpdateStatusDialog(caption, label1, label2, label3, value1, value2, value3);
      };
      // The pass under way (fetching, sorting, totaling, merging) and the
      // merge's count of files left go to the same dialog; the final counts
      // to the status line.
      m_pComposite->m_pfnPassStatus = [](CompositeHost& host, const char* text) {
        DocCompositeHost::docOf(host).ShowRunPhase(text);
      };
      m_pComposite->m_pfnRunStatusLine = [](CompositeHost& host, int label, const char* text) {
        DocCompositeHost::docOf(host).ShowRunStatusLine(label, text);
      };
      m_pComposite->m_pfnRunStatusText = [](CompositeHost& host, int label1, int label2, const char* value1,
                                            const char* value2, int prefixId) {
        DocCompositeHost::docOf(host).SetRunStatusText(label1, label2, value1, value2, prefixId);
      };
      // The search for calculations without code brings the whole run
      // state up to date first, not only the calculation passes.
      m_pComposite->expr().m_pfnRefreshRunState = [](EvalContext& context) {
        // The cast relies on the evaluation context being the composite itself. A composite
        // without a host has no run state to refresh.
        CompositeHost* host = static_cast<CKesComposite&>(context).host();
        if (!host) return;
        if (isXbase()) host->RefreshXbaseRunState(0);
        else host->RefreshRunState(0, 0);
      };
    }
  }
  if (!m_pRepIO) m_pRepIO = std::make_shared<CKesRepIO>(this);
  if (!m_pExport) m_pExport = std::make_shared<CKesExport>(this);
  return m_pComposite && m_pRepIO && m_pExport;
}

// While m_bTitleHeld is set the old title stays, but the caption is refreshed all the same.
void CKesDoc::SetTitle(const std::string& title) {
  if (!m_bTitleHeld) m_title = title;
  // The main window's caption names the report.
  if (dialogs().UiLinks().updateFrameTitle) dialogs().UiLinks().updateFrameTitle();
}

// Seeds rand from the clock, adding the seconds to the milliseconds left over: 1,500,250 ms gives
// 1500 + 250 = 1750. Each position then takes one random byte, kept if it is an ASCII letter and
// otherwise turned into a digit: 65 stays 'A', 200 becomes '0' because 200 % 10 is 0. The seeding
// also restarts the sequence for other users of rand in the program.
void CKesDoc::NewSerialNumber() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  std::srand(unsigned(ms / 1000 + ms % 1000));
  for (char& c : m_szSerialNumber) {
    unsigned char b = static_cast<unsigned char>(std::rand() & 0xFF);
    bool letter = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    c = letter ? char(b) : char('0' + b % 10);
  }
}

// ---- Views ----

void CKesDoc::AddView(CKesDocView* v, int role) { m_views.emplace_back(v, role); }

void CKesDoc::RemoveView(CKesDocView* v) {
  std::erase_if(m_views, [v](const auto& e) { return e.first == v; });
}

// The first view added with the role wins; null means no such view is open, which callers have to
// allow for.
CKesDocView* CKesDoc::view(int role) const {
  for (const auto& [v, r] : m_views)
    if (r == role) return v;
  return nullptr;
}

// The hint decides which view counts as the sender, and that view is not notified: 108 means the
// layout view, 109 the preview window, anything else the band pane. If the sender is not open, all
// views are told, with a null sender.
void CKesDoc::UpdateViewsWithHint(int hint) {
  CKesDocView* sender = view(hint == 108 ? kLayoutView : hint == 109 ? kPreviewWindow : kBandPane);
  // Walks a copy of the list, so that a view added or removed during OnUpdate does not upset the
  // loop.
  for (const auto& e : std::vector(m_views))
    if (e.first != sender) e.first->OnUpdate(sender, hint);
}

// Handles hints 106 and 110 only; others return at once. For 106 a left or top edge below 0 is
// raised to 0, so a left of -5 becomes 0 while the right edge stays.
void CKesDoc::UpdateViewsWithRect(int hint, CKesDocView::Rect rect) {
  int holder, skipped;
  if (hint == 106) {
    rect.left = std::max(rect.left, 0);
    rect.top = std::max(rect.top, 0);
    holder = kLayoutView;
    skipped = kBandPane;
  } else if (hint == 110) {
    holder = kPreviewWindow;
    skipped = kLayoutView;
  } else {
    return;
  }
  // Stored before any view is notified, because OnUpdate receives only the hint and not the
  // rectangle.
  if (CKesDocView* h = view(holder)) h->storedRect = rect;
  CKesDocView* sender = view(skipped);
  for (const auto& e : std::vector(m_views))
    if (e.first != sender) e.first->OnUpdate(sender, hint);
}

void CKesDoc::UpdateScrollBars() {
  if (CKesDocView* v = view(kLayoutView)) v->UpdateScrollBars();
}

void CKesDoc::RefreshAllPanes() {
  if (CKesDocView* v = view(kLayoutView)) v->RefreshAllPanes();
}

// ---- Outside programs ----

bool CKesDoc::TerminateHelperProcess() {
  // Stays true when no browser was started; otherwise it tells whether the browser has really
  // ended. The files are deleted in either case.
  bool ended = true;
  if (m_piResultBrowser.pid() > 0) {
    m_piResultBrowser.terminate();
    ended = !m_piResultBrowser.running();
  }
  // What the browser showed is no longer needed.
  for (const std::string& file : m_resultSetFiles) ::unlink(file.c_str());
  m_resultSetFiles.clear();
  return ended;
}

bool CKesDoc::StartResultBrowser(const std::string& file) {
  const std::string program = programFolder() + "kesbrowse";
  // From here on the document looks after the result file and its memo file. They are noted before
  // the start, so that TerminateHelperProcess deletes them after a successful start; a failed
  // start deletes them below.
  m_resultSetFiles = {file, dbtPathBeside(file)};
  // The browser's own output and messages are not this program's.
  m_piResultBrowser.setOutputDiscarded(true);
  if (m_piResultBrowser.start(program, {file})) return true;
  for (const std::string& shown : m_resultSetFiles) ::unlink(shown.c_str());
  m_resultSetFiles.clear();
  // Named as the other viewers that do not start are.
  const std::string& reason = m_piResultBrowser.error();
  messages().ShowError(kCannotStartBrowser + program + ": " + (reason.empty() ? std::string("not started") : reason));
  return false;
}

void CKesDoc::RunCatalogueProgram() {
  const char* name = isXbase() ? "mirvale" : "tessik";
  std::string program = libraryManager().programDirectory() + name;
  // Started from the program's folder with the catalogue text as its one
  // argument; not waited for.
  m_piCatalogue.start(program, {m_szCatalogueText}, libraryManager().programDirectory());
}

// ---- Settings ----

bool CKesDoc::InitStartupState() {
  // The expression engine's work area: one block, reserved once.
  if (m_pComposite) {
    // A non-zero result means failure. It is reported through the startup message, if one is set,
    // and ends the startup before any settings are read.
    int failed = isXbase() ? m_pComposite->expr().StartExpressionEngine(kXbaseWorkAreaSize, kXbaseLongestString)
                           : m_pComposite->expr().StartExpressionEngine();
    if (failed) {
      if (m_startupMessage) m_startupMessage(619, false);
      return false;
    }
  }
  if (!initStartupState(m_settings, libraryManager(), m_startupMessage)) return false;
  // The wildcards of SQL's LIKE: any run of characters, and exactly one character.
  m_manyWildcard = '%';
  m_oneWildcard = '_';
  // Startup does not depend on this load; it goes on and returns true whatever happens to the
  // driver.
  m_pdfDriver.load(libraryManager());
  return true;
}

// Reads the settings, then copies them into the composite where there is one. A later change in
// m_settings alone does not reach the composite; the value has to be copied again.
void CKesDoc::ReadPreferences() {
  readPreferences(m_settings, libraryManager(), m_startupMessage);
  const SettingsValues& s = m_settings;
  ReadDataSourceDefaults();
  if (CKesComposite* c = m_pComposite.get()) {
    c->expr().SetFloatCompTolerance(s.floatCompTolerance);
    c->m_sortPoolSize = s.sortPoolSize;
    c->m_longCharLimit = s.longCharLimit;
    c->m_longCharWrap = s.longCharWrap;
    c->m_memoLimit = s.memoLimit;
    c->m_memoWrap = s.memoWrap;
    c->m_useQeConnect = s.useQeConnect;
    c->m_alwaysKes = s.alwaysKes;
    c->m_alwaysSelect = s.alwaysSelect;
    c->m_alwaysLocalLog = s.alwaysLocalLog;
    c->m_testJoin = s.testJoin;
    c->m_useDefaultDatabase = s.useDefaultDatabase;
    c->m_queryTimeout = s.queryTimeout;
    c->m_asciiEditor = s.asciiEditor;
    c->m_charRaw = s.charRaw;
  }
  // Has to come before the settings are copied below, which take m_logicalWidth along. That list
  // is filled by position, so its order must match the members of the settings type.
  UpdateLogicalWidth();
  if (m_pComposite)
    m_pComposite->xbase().CopyXbaseSettings({s.charFieldWidthSize, s.indexExt, s.ignoreU, s.allowW,
                                             s.fileHandles, m_logicalWidth, s.softenDbfFields,
                                             s.blankThruDbFieldsOnly});
}

void CKesDoc::ReadLocaleSettings() {
  // Taken before the read overwrites it, so that old and new measure can be compared.
  const int oldMeasure = m_settings.locale.measure;
  readLocaleSettings(m_settings.locale);
  m_decimalChar = m_settings.locale.decimal;
  // A measure changed while the program runs converts what is stored in it.
  if (m_settings.loaded) ApplyMeasureChange(oldMeasure, m_settings.locale.measure);
}

// Stops only if the startup state fails; the later steps report nothing back. The order matters:
// the resolution is needed for the row unit, and the loaded flag goes up last.
bool CKesDoc::LoadSettings() {
  if (!InitStartupState()) return false;
  // Without a GUI application or a primary screen the resolution keeps the value it had.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()); app && app->primaryScreen())
    m_pixelsPerInchX = int(app->primaryScreen()->logicalDotsPerInchX());
  // A pitch of 0 is taken as 10, which also avoids a division by zero. Multiplying first keeps the
  // fraction: at 96 dpi, 96 / 10 alone would be cut to 9.
  m_rowUnit = uint16_t(kLayoutColumns * m_pixelsPerInchX / (m_nPitch ? m_nPitch : 10));
  ReadPreferences();
  ReadLocaleSettings();
  readStartupKeys(m_settings, libraryManager());
  m_bUseCommonDlg = m_settings.useCommonDialogs;
  if (m_pComposite) {
    m_docExpr.LoadSortDefinition();
    // DBCHARS=ANSI: every table holds ANSI text. Otherwise a table is DOS
    // text unless its header marks it as Windows text.
    m_pComposite->indexReader().ansiData = m_docExpr.m_dbChars == kSortCharsAnsi ? 1 : 0;
  }
  // Set only at the end, so that the first ReadLocaleSettings above does not treat the newly read
  // measure as a change and convert the stored values.
  m_settings.loaded = true;
  return true;
}

int CKesDoc::WriteIniInt(const char* section, const char* key, int value) {
  return writeProfileInt(libraryManager().iniPath(), section, key, value) ? 1 : 0;
}

// The file is written first, and the value in memory changes only if that worked, so a failed
// write leaves the setting as it was.
bool CKesDoc::StorePreference(int value, int& setting, const char* key) {
  if (!WriteIniInt("Preferences", key, value)) return false;
  setting = value;
  return true;
}

// The dialogs come in as callbacks; without one the answer is 0, as with the other Run methods
// below.
int CKesDoc::RunPreferences() { return m_runPreferences ? m_runPreferences(*this) : 0; }

int CKesDoc::RunStartDialog(bool open) { return m_runStartDialog ? m_runStartDialog(*this, open) : 0; }

int CKesDoc::RunFileSettings() {
  const int result = m_runFileSettings ? m_runFileSettings(*this) : 0;
  // Called after the dialog whatever its result, and also when there was no dialog to run.
  if (m_ui.UiLinks().syncCursor) m_ui.UiLinks().syncCursor(0);
  return result;
}

bool CKesDoc::WriteFileSettings() {
  m_ui.SetWaitCursor(true);
  const std::string ini = libraryManager().iniPath();
  const SettingsValues& s = m_settings;
  // The table holds pointers to the strings in m_settings, so the values written are those of this
  // moment and nothing is copied.
  const std::pair<const char*, const std::string*> keys[] = {
      {"LibDir", &s.libraryDir}, {"ImgDir", &s.imageDir}, {"LookupDir", &s.lookupDir},
      {"MemExt", &s.memoExt},    {"ImgExt", &s.imageExt}, {"TemplateDir", &s.templateDir},
  };
  bool ok = true;
  // The write stands before "&& ok" on purpose: turned round, the first failure would keep all
  // later keys from being written. The final result is true only if every write succeeded.
  for (const auto& [key, value] : keys) ok = writePrivateProfileString("Defaults", key, value->c_str(), ini) && ok;
  ok = writePrivateProfileString("Data Dictionary", "DataDict", s.block.dictionaryTable.c_str(), ini) && ok;
  ok = writePrivateProfileString("Data Dictionary", "DataDictIndex", s.block.dictionaryIndex.c_str(), ini) && ok;
  if (isXbase()) {
    ok = writePrivateProfileString("Defaults", "DataDir", s.dataDir.c_str(), ini) && ok;
    ok = writePrivateProfileString("Defaults", "IndExt", s.indexExt.c_str(), ini) && ok;
  }
  m_ui.SetWaitCursor(false);
  return ok;
}

int CKesDoc::RunDefaultSettings() { return m_runDefaultSettings ? m_runDefaultSettings(*this) : 0; }

// As in WriteFileSettings, a failed key does not stop the others but makes the result false.
bool CKesDoc::WriteDefaultSettings() {
  m_ui.SetWaitCursor(true);
  const SettingsValues& s = m_settings;
  const std::pair<const char*, int> numbers[] = {
      {"DefMeas", s.defaultMeasure}, {"PgLM", s.defaultPaper},   {"BotM", s.bottomMargin},
      {"LeftM", s.leftMargin},       {"RightM", s.rightMargin},  {"TopM", s.topMargin},
      {"RulPit", s.rulerPitch},      {"VRulPit", s.verticalRulerPitch}, {"Pts", s.defaultPoints},
      {"SnapTo", s.snapTo},          {"Color", s.defaultColour},
  };
  bool ok = true;
  for (const auto& [key, value] : numbers) ok = WriteIniInt("Defaults", key, value) && ok;
  const std::string ini = libraryManager().iniPath();
  const std::pair<const char*, const std::string*> texts[] = {
      {"FaceName", &s.faceName}, {"LogF", &s.falseText}, {"LogT", &s.trueText}};
  for (const auto& [key, value] : texts) ok = writePrivateProfileString("Defaults", key, value->c_str(), ini) && ok;
  if (isXbase()) ok = WriteIniInt("Defaults", "AllowW", s.allowW) && ok;
  m_ui.SetWaitCursor(false);
  // The true and false texts may have changed, and the logical width is derived from them. It is
  // brought up to date even when a write failed.
  UpdateLogicalWidth();
  return ok;
}

void CKesDoc::ShutdownDocument() {
  m_ui.SetWaitCursor(true);
  // Cleared first, so that whatever asks through the reportLoaded link during the steps below
  // hears that no report is loaded.
  m_bReportLoaded = false;
  writeShutdownKeys(m_settings, libraryManager());
  m_pdfDriver.unload();
  if (m_pComposite) m_pComposite->FreeValueBuffers();
  m_ui.SetWaitCursor(false);
}

// ---- Program-wide helpers ----

int CKesDoc::CountLeadingRepeats(std::string_view text) {
  // Starts at 1 because the first character always matches itself: "aab" goes to 2 at the second
  // 'a' and stops at 'b'. Empty text also gives 1, and the size test keeps text[0] from being
  // read.
  int n = 1;
  while (size_t(n) < text.size() && text[size_t(n)] == text[0]) ++n;
  return n;
}

// The width is that of the longer text, in bytes: "Yes" and "No" give 3. Call this whenever one of
// the two changes.
void CKesDoc::UpdateLogicalWidth() {
  m_logicalWidth = int(std::max(m_settings.trueText.size(), m_settings.falseText.size()));
}

void* CKesDoc::ProcessHeapAlloc(unsigned flags, size_t size) { return processHeapAlloc(flags, size); }
void* CKesDoc::ProcessHeapReAlloc(void* block, size_t size) { return processHeapReAlloc(block, size); }
int CKesDoc::ProcessHeapFree(void* block) { return processHeapFree(block); }
size_t CKesDoc::ProcessHeapSize(const void* block) { return processHeapSize(block); }

int CKesDoc::FieldLineDrawCode(int fontIndex, bool left) const {
  return kes::FieldLineDrawCode(m_output.m_FontTable, fontIndex, left);
}

// Code 0xFA is made a space before the conversion, since oemToAnsi would otherwise translate it
// like any other character. Afterwards every space within the item's length, typed ones included,
// becomes the composite's hard space, or 183 without a composite. Text beyond the length is
// converted but not filled. The count is taken before the conversion, so oemToAnsi must not
// shorten the text.
void CKesDoc::ConvertOemText(TextItem* item) const {
  std::string& t = item->text;
  size_t w = std::min<size_t>(item->length, t.size());
  for (size_t i = 0; i < w; ++i)
    if (static_cast<unsigned char>(t[i]) == 0xFA) t[i] = ' ';
  oemToAnsi(t);
  char fill = char(m_pComposite ? m_pComposite->m_hardSpace : 183);
  for (size_t i = 0; i < w; ++i)
    if (t[i] == ' ') t[i] = fill;
}

// Looks only at the last entry of the table, not at all faces. The stored count is capped at
// kFontMaxSizes so the loop stays inside the size list. Each size is one byte, so a pointSize
// above 255 never matches.
bool CKesDoc::FontEntryHasSize(int pointSize) const {
  if (m_output.m_FontTable.count() == 0) return false;
  const uint8_t* e = m_output.m_FontTable.entry(m_output.m_FontTable.count() - 1);
  int n = std::min<int>(e[kFontSizeCount], int(kFontMaxSizes));
  for (int i = 0; i < n; ++i)
    if (e[kFontSizes + i] == pointSize) return true;
  return false;
}

// True when the item has bit 0x40 and the override does not: item flags 0x41 give true with
// override 0 and false with override 0x40.
bool CKesDoc::TestItemKindFlag(const LayoutItem* item, uint32_t overrideFlags) {
  return (item->itemFlags & 0x40) && !(overrideFlags & 0x40);
}

// Counts the different fields that are sorted on, groups first. Groups end at the first -1, while
// a -1 among the sort fields is just skipped. Groups 5, 7, -1 with sort fields 7, -1, 9 give the
// keys 5, 7 and 9, so 3.
int CKesDoc::CombinedSortKeyCount() const {
  std::vector<int32_t> keys;
  for (const GroupLevelEntry& g : m_groups) {
    if (g.field == -1) break;
    if (std::find(keys.begin(), keys.end(), g.field) == keys.end()) keys.push_back(g.field);
  }
  for (const int32_t f : m_sortFields)
    if (f != -1 && std::find(keys.begin(), keys.end(), f) == keys.end()) keys.push_back(f);
  return int(keys.size());
}

// Unlike the count above, this passes over an empty group level and goes on with the next. A field
// also counts when a group is on a calculated field that has flag 0x40 and is linked to it;
// without a composite only direct matches are found.
bool CKesDoc::IsGroupField(int fieldId) const {
  for (const GroupLevelEntry& g : m_groups) {
    if (g.field == -1) continue;
    if (g.field == fieldId) return true;
    const FieldRecord* f = m_pComposite ? m_pComposite->FieldByIndex(uint32_t(g.field)) : nullptr;
    if (f && f->isCalculated() && (f->flags & 0x40) && f->linkedField == fieldId) return true;
  }
  return false;
}

void CKesDoc::ShowEngineText(QWidget* owner, const char* text) {
  m_ui.ShowErrorOwned(owner ? owner : m_ui.MainWindow(), text);
}

// False when no layout view has set the link, so the caller can tell that no edit was started.
bool CKesDoc::BeginTextEdit(int character) {
  return m_layoutViewLinks.beginTextEdit && m_layoutViewLinks.beginTextEdit(character);
}

void CKesDoc::EndTextEdit(bool commit) {
  if (m_layoutViewLinks.endTextEdit) m_layoutViewLinks.endTextEdit(commit);
}

}  // namespace kes
