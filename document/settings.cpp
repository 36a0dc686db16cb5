/*
 * Gathers start-up settings from the main ini file, WIN.INI and the registry into one
 * SettingsValues record, writes view state back at the end, and binds the PDF driver. The order of
 * calls matters: initStartupState sets the dictionary paths that readPreferences takes as
 * defaults, and readPreferences sets the library folder that readStartupKeys falls back on.
 * writeShutdownKeys then stores what readStartupKeys read, under the same key names. The two
 * editions, told apart by isXbase(), read different keys and look in different places for the
 * user's name.
 */
#include "document/settings.h"

#include <algorithm>
#include <cmath>
#include <sys/resource.h>
#include <unistd.h>

#include "composite/record_sort.h"
#include "platform/library_manager.h"
#include "platform/edition.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/char_case.h"
#include "resources/strings.h"

namespace kes {

namespace {

// Reads of the main ini file.
struct Ini {
  // Held by reference, so the path string has to outlive the Ini object.
  const std::string& path;
  int integer(const char* section, const char* key, int def) const {
    return getPrivateProfileInt(section, key, def, path);
  }
  // A text of at most maxChars characters.
  std::string text(const char* section, const char* key, std::string_view def, uint32_t maxChars) const {
    // The size passed on is one more than the longest text wanted: a limit of 5 characters asks
    // for 6.
    return profileString(path, section, key, def, maxChars + 1);
  }
};

std::string winIniText(const char* key, const char* def, uint32_t maxChars) {
  return profileString(kWinIni, "intl", key, def, maxChars + 1);
}

// A default directory longer than 114 characters is reported and cut.
void limitDirectory(std::string& dir, uint32_t messageId, const SettingsMessage& message) {
  // A path of exactly 114 characters passes unchanged. A longer one is reported as an error
  // (warning is false), but reading goes on with the first 114 characters. The message is
  // optional, the cut is not.
  if (dir.size() > 114) {
    if (message) message(messageId, false);
    dir.resize(114);
  }
}

}  // namespace

// Works on the soft limit and leaves the hard one as it is. The answer is never more than count,
// which must not be negative because it is compared as an unsigned rlim_t.
int requestFileHandles(int count) {
  rlimit rl;
  // With the limit unreadable the answer is 0, which initStartupState treats as too few handles to
  // go on.
  if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return 0;
  if (rl.rlim_cur < rlim_t(count)) {
    rlimit want = rl;
    // A soft limit cannot go above the hard one, so the request is cut to it: with count 255 and a
    // hard limit of 100, 100 is asked for and answered.
    want.rlim_cur = rl.rlim_max == RLIM_INFINITY || rl.rlim_max >= rlim_t(count) ? rlim_t(count) : rl.rlim_max;
    // rl takes the new values only when the system accepted them; after a refusal the answer comes
    // from the old limit.
    if (setrlimit(RLIMIT_NOFILE, &want) == 0) rl = want;
  }
  // Comparing before the cast keeps a huge or unlimited soft limit from being squeezed into an
  // int.
  return rl.rlim_cur >= rlim_t(count) ? count : int(rl.rlim_cur);
}

// Fills the folder block, then checks the SQL profile file and the file handles. A missing profile
// file is a warning and start-up goes on; too few handles is the one case that answers false.
bool initStartupState(SettingsValues& s, const CExplicitLibraryManager& lm,
                      const SettingsMessage& message) {
  SettingsBlock& b = s.block;
  b.startDir = currentFolder();
  b.programDir = lm.programDirectory();
  // Joined without a separator, so programDirectory() has to end in '/'.
  b.dictionaryDir = b.programDir + "tq/";
  // These two paths are starting values: readPreferences passes them as defaults for DataDict and
  // DataDictIndex and overwrites them with the result.
  b.dictionaryTable = b.dictionaryDir + "dictfld.dbf";
  b.dictionaryIndex = b.dictionaryDir + "dictfld.cdx";

  std::string section = lm.GetLinkIniSection();
  // The name of the link section serves as the key too, so the folder stands in a key called like
  // its own section. Size 261 allows 260 characters.
  b.privateDir = profileString(lm.GetLinkIniPath(), section, section, "", 261);
  for (char& c : b.privateDir)
    if (c == '\\') c = '/';
  if (b.privateDir.empty()) {
    b.privateDir = b.programDir;
    // The right to write as the system grants it: nothing is made there to
    // find out.
    if (!isXbase() && access(b.privateDir.c_str(), W_OK) != 0) {
      // Asked for when the ini file names no private folder and the program folder is not
      // writable, outside the Xbase edition. A missing or empty value leaves the program folder in
      // place; a longer one is cut to 260 characters.
      if (auto v = regQueryString(RegRoot::LocalMachine, "SOFTWARE\\BRENMOOR\\Office", "VARNOPrivateDir");
          v && !v->empty())
        b.privateDir = v->substr(0, 260);
    }
  }
  b.privateDir = withSlash(b.privateDir);

  if (!isXbase()) {
    std::string sqlIni = lm.GetSqlIniPath();
    // A name containing '/' is tested as it stands; a bare file name is first turned into a full
    // path by profilePath.
    bool present = sqlIni.find('/') != std::string::npos ? pathExists(sqlIni)
                                                           : pathExists(profilePath(sqlIni));
    // The true marks a warning, so a missing profile file does not stop start-up.
    if (!present && message) message(1115, true);
  }

  // The key's name differs by edition and comes from editionNames(); a missing key reads as 0 and
  // so ends as 55.
  int handles = getPrivateProfileInt("Special", std::string(editionNames().handlesKey).c_str(), 0,
                                     lm.iniPath());
  // Zero and negative counts become 55 and counts above 255 become 255, while small positive ones
  // stay: 20 remains 20, 0 gives 55, 400 gives 255.
  if (handles <= 0) handles = 55;
  if (handles > 255) handles = 255;
  // Keeps the number asked for, not the number the system granted.
  s.fileHandles = handles;
  // Standard input, output and error normally take three descriptors, so a limit of 3 would leave
  // none for tables and reports. A failed limit query, answered as 0, ends here as well.
  if (requestFileHandles(handles) <= 3) {
    if (message) message(754, false);
    return false;
  }
  return true;
}

// Reads the defaults and data-access switches. Call it after initStartupState, whose dictionary
// paths it uses as defaults, and before readStartupKeys, which needs libraryDir.
void readPreferences(SettingsValues& s, const CExplicitLibraryManager& lm,
                     const SettingsMessage& message) {
  Ini ini{lm.iniPath()};
  const bool xbase = isXbase();
  if (xbase) {
    s.allowW = ini.integer("Defaults", "AllowW", 1);
    s.indexExt = ini.text("Defaults", "IndExt", "", 5);
    s.ignoreU = ini.integer("Defaults", "IgnoreU", 0);
  }
  s.snapTo = uint8_t(ini.integer("Defaults", "SnapTo", 1));
  // The default of -1 stands for "not set": a missing or negative DefMeas falls back to iMeasure
  // in WIN.INI, and to 1 if that is missing too.
  int meas = ini.integer("Defaults", "DefMeas", -1);
  if (meas < 0) meas = getProfileInt("intl", "iMeasure", 1);
  s.defaultMeasure = meas;
  s.defaultPaper = uint16_t(ini.integer("Defaults", "PgLM", 1));
  // The margin default depends on the measure just resolved, 50 for U.S. and 127 otherwise, so
  // this has to follow the DefMeas lines.
  int margin = meas == 1 ? 50 : 127;
  s.bottomMargin = uint16_t(ini.integer("Defaults", "BotM", margin));
  s.leftMargin = uint16_t(ini.integer("Defaults", "LeftM", margin));
  s.rightMargin = uint16_t(ini.integer("Defaults", "RightM", margin));
  s.topMargin = uint16_t(ini.integer("Defaults", "TopM", margin));
  s.rulerPitch = uint8_t(ini.integer("Defaults", "RulPit", 10));
  s.verticalRulerPitch = uint8_t(ini.integer("Defaults", "VRulPit", 10));
  s.defaultPoints = uint16_t(ini.integer("Defaults", "Pts", 120));
  // Read as unsigned so that one comparison covers both ends: 20 gives 15, and -1 turns into a
  // huge number and gives 15 too.
  unsigned colour = unsigned(ini.integer("Defaults", "Color", 0));
  s.defaultColour = colour > 15 ? 15 : int(colour);
  s.faceName = ini.text("Defaults", "FaceName", "Arial", 32);
  // The words for false and true default to string-table texts, so a missing key follows the
  // program's resources rather than a fixed word.
  s.falseText = ini.text("Defaults", "LogF", resourceString(160), 15);
  s.trueText = ini.text("Defaults", "LogT", resourceString(159), 15);
  s.templateDir = ini.text("Defaults", "TemplateDir", "", 260);
  s.chartFontBase = ini.text("Defaults", "ChartFontBase", "Arial", 31);
  s.chartFontTitle = ini.text("Defaults", "ChartFontTitle", "Arial", 31);
  s.chartFontAxis = ini.text("Defaults", "ChartFontAxis", "Arial", 31);
  s.chartFontLabel = ini.text("Defaults", "ChartFontLabel", "Arial", 31);
  s.chartFontLegend = ini.text("Defaults", "ChartFontLegend", "Arial", 31);
  s.printer = ini.text("Defaults", "Printer", "", 259);
  s.chartPalette = ini.integer("Defaults", "ChartPalette", 0);
  s.chartFontTitleSize = ini.integer("Defaults", "ChartFontTitleSize", 0);
  s.chartFontAxisSize = ini.integer("Defaults", "ChartFontAxisSize", 0);
  s.chartFontLabelSize = ini.integer("Defaults", "ChartFontLabelSize", 0);
  s.chartFontLegendSize = ini.integer("Defaults", "ChartFontLegendSize", 0);
  // Read and cut before the image, lookup and library folders because it is their default. A
  // folder that falls back on it is already within 114 characters and is not reported a second
  // time.
  s.dataDir = ini.text("Defaults", "DataDir", "", 260);
  limitDirectory(s.dataDir, 3595, message);
  s.imageDir = ini.text("Defaults", "ImgDir", s.dataDir, 260);
  limitDirectory(s.imageDir, 3596, message);
  s.lookupDir = ini.text("Defaults", "LookupDir", s.dataDir, 260);
  s.imageExt = ini.text("Defaults", "ImgExt", "", 5);
  s.libraryDir = ini.text("Defaults", "LibDir", s.dataDir, 260);
  limitDirectory(s.libraryDir, 3597, message);
  s.memoExt = ini.text("Defaults", "MemExt", "", 5);
  s.dictionary = ini.integer("Defaults", "Dictionary", 1);
  // The current value is its own default, so a missing key keeps the path initStartupState built
  // under the program folder.
  s.block.dictionaryTable = ini.text("Data Dictionary", "DataDict", s.block.dictionaryTable, 260);
  s.block.dictionaryIndex = ini.text("Data Dictionary", "DataDictIndex", s.block.dictionaryIndex, 260);
  if (xbase) {
    s.charFieldWidthSize = ini.integer("Defaults", "CharFldWidthSize", 1);
    s.softenDbfFields = ini.integer("Defaults", "SoftenDBFields", 1);
    s.blankThruDbFieldsOnly = ini.integer("Database", "BlankThruDBFieldsOnly", 1);
  }
  // Three cases: -30 to -10 is an exponent, so -12 gives a numericTolerance of 1e-12; 0 is stored
  // as 1; other values, such as the default 3, are stored as they are and leave numericTolerance
  // untouched.
  int tol = ini.integer("Defaults", "FloatCompTolerance", 3);
  if (tol >= -30 && tol <= -10) {
    s.numericTolerance = std::pow(10.0, tol);
  } else if (tol == 0) {
    tol = 1;
  }
  s.floatCompTolerance = tol;
  s.longCharLimit = ini.integer("Database", "LongCharLimit", 80);
  s.longCharWrap = ini.integer("Database", "LongCharWrap", 0);
  s.memoLimit = ini.integer("Database", "MemoLimit", 30);
  s.memoWrap = ini.integer("Database", "MemoWrap", 1);
  if (!xbase) {
    // The name of this key is itself a string-table text, copied into a string that lives through
    // the call.
    std::string useQe(resourceString(1156));
    s.useQeConnect = ini.integer("Database", useQe.c_str(), 0);
    s.alwaysKes = ini.integer("Database", "AlwaysKES", 0);
    s.datetimeCompatibility = ini.integer("Database", "DatetimeCompatibility", 1);
    s.charRaw = ini.integer("Special", "CharRaw", 0);
    s.asciiEditor = ini.integer("Special", "AsciiEditor", 1);
    s.doubleConnect = ini.integer("Special", "DoubleConnect", 0);
    s.alwaysSelect = ini.integer("Database", "AlwaysSelect", 0);
    s.alwaysLocalLog = ini.integer("Database", "AlwaysLocalLog", 0);
    s.testJoin = ini.integer("Database", "TestJoin", 0);
    s.useDefaultDatabase = ini.integer("Database", "UseDefaultDatabase", 0);
    // Fetched as text of up to 39 characters and converted by profileIntFromText, unlike the
    // neighbouring switches, which are read as integers.
    s.queryTimeout = profileIntFromText(ini.text("Database", "QueryTimeout", "0", 39));
  }
  // 0, or a size below it, the default; no more than a sort takes.
  const int pool = ini.integer("Special", "SortPoolSize", 0);
  // The sign is tested before the cast, since a negative size turned unsigned would be huge and
  // end up as kMostBudget instead of the default 0x80000.
  s.sortPoolSize = pool <= 0 ? 0x80000u : std::min(uint32_t(pool), RecordSorter::kMostBudget);

  if (!xbase) {
    s.queryLibraryRevision = 2;
    const char* keys[] = {"Software\\INTERSOLV\\QELIB.INI\\KSQ", "Software\\INTERSOLV\\QELIB.INI\\QELIB"};
    for (const char* key : keys) {
      // The first of the two keys that exists decides, even if it holds no Revision; the second is
      // looked at only when the first is absent.
      if (!regKeyExists(RegRoot::CurrentUser, key)) continue;
      auto rev = regQueryString(RegRoot::CurrentUser, key, "Revision");
      // Revision 1 needs the exact text "1"; any other text, or none, leaves 2.
      if (rev && rev->size() <= 20 && *rev == "1") s.queryLibraryRevision = 1;
      break;
    }
  }
}

// Reads the view state and preferences. Needs readPreferences first, because the search for a
// replacement library uses s.libraryDir.
void readStartupKeys(SettingsValues& s, const CExplicitLibraryManager& lm) {
  Ini ini{lm.iniPath()};
  // The defaults in this method repeat the initialisers in SettingsValues, so a missing key gives
  // the same value as a fresh record; change both together. The integer [Save List] keys are
  // written back by writeShutdownKeys, whose key names must match.
  s.actionBar = ini.integer("Save List", "ActionBar", 1);
  s.formatBar = ini.integer("Save List", "FormatBar", 1);
  s.fieldNames = ini.integer("Save List", "FieldNames", 0);
  s.pasteArgs = ini.integer("Save List", "PasteArgs", 1);
  s.showTopRuler = ini.integer("Save List", "ShTopHzRul", 1);
  s.showBottomRuler = ini.integer("Save List", "ShBotHzRul", 1);
  s.showLeftRuler = ini.integer("Save List", "ShLfVtRul", 1);
  s.showRightRuler = ini.integer("Save List", "ShRtVtRul", 1);
  s.showGrid = ini.integer("Save List", "ShGrd", 1);
  s.closeInsertDialog = ini.integer("Save List", "CloseInsDlg", 0);
  s.showCalcComment = ini.integer("Save List", "ShowCalcComment", 1);
  s.lastReport = ini.text("Save List", "Report32", "", 260);
  s.libraryPath = ini.text("Save List", "Library32", "", 260);
  // A remembered library that no longer exists is replaced by the STANDARD library in the library
  // folder, looked up without regard to case. Without a library folder the path becomes empty. A
  // path that was empty to begin with is left so.
  if (!s.libraryPath.empty() && !pathExists(s.libraryPath)) {
    std::string standard = "STANDARD." + std::string(editionNames().libraryExt);
    s.libraryPath = s.libraryDir.empty() ? std::string() : findFileNoCase(s.libraryDir, standard);
  }
  s.fileNewMode = ini.integer("Preferences", "FileNew", 0);
  s.fieldListsDictionary = ini.integer("Preferences", "FieldLists", 0);
  s.bandColours = ini.integer("Preferences", "BandClr", 1);
  s.bandColoursTotals = ini.integer("Preferences", "BandClr1", 1);
  s.scrollHorizontal = ini.integer("Preferences", "ScrBarHz", 1);
  s.scrollVertical = ini.integer("Preferences", "ScrBarVt", 1);
  s.sortFieldNames = ini.integer("Preferences", "SortFieldNames", 0);
  s.autoSaveMinutes = ini.integer("Preferences", "AutoSave", 0);
  s.toolHelp = ini.integer("Preferences", "ToolHelp", 1);
  s.useCommonDialogs = ini.integer("Preferences", "UseCommonDlg", 0);
  s.memoEditor = ini.integer("Preferences", "MemoEd", 1);
  s.txtXGray = ini.integer("Special", "TxtXGray", 0);
  s.dbfXGray = ini.integer("Special", "DbfXGray", 0);
  s.wksXGray = ini.integer("Special", "WksXGray", 0);
  s.rtfXGray = ini.integer("Special", "RtfXGray", 0);
  s.wordXGray = ini.integer("Special", "WordXGray", 0);
  s.csvXGray = ini.integer("Special", "CsvXGray", 0);
  s.htmlXGray = ini.integer("Special", "HtmlXGray", 0);
  s.viewXGray = ini.integer("Special", "ViewXGray", 0);
  s.csvKeepNumFormats = ini.integer("Export", "CSVKeepNumFormats", 0);
  s.csvKeepDateFormats = ini.integer("Export", "CSVKeepDateFormats", 0);
  s.previewWindowColour = ini.integer("Preferences", "PrevWinClr", 0);
}

// Takes the regional formats from the [intl] section of WIN.INI, with a U.S. style default for
// keys that are missing.
void readLocaleSettings(LocaleSettings& l) {
  l.measure = uint8_t(getProfileInt("intl", "iMeasure", 1));
  l.shortDate = winIniText("sShortDate", "M/D/Y", 79);
  l.longDate = winIniText("sLongDate", "MMMM d, yyyy", 79);
  // Drops a quoted blank at the very start of the format: "' 'dddd" becomes "dddd".
  if (l.longDate.rfind("' '", 0) == 0) l.longDate.erase(0, 3);
  l.am = toLowerAscii(winIniText("s1159", "am", 7));
  l.pm = toLowerAscii(winIniText("s2359", "pm", 7));
  std::string sep = winIniText("sTime", ":", 1);
  // One character is kept. A key that is present but empty gives a blank here, whereas the decimal
  // and thousand signs below return to '.' and ','.
  l.timeSeparator = sep.empty() ? ' ' : sep[0];
  // Bit 1 is always set, 2 is added for a non-zero iTime and 4 for a non-zero iTLZero. With both
  // keys missing the result is 1 + 4 = 5; with iTime=1 and iTLZero=1 it is 7.
  l.timeFlags = 1;
  if (getProfileInt("intl", "iTime", 0) != 0) l.timeFlags |= 2;
  if (getProfileInt("intl", "iTLZero", 1) != 0) l.timeFlags |= 4;
  l.negCurrency = uint8_t(getProfileInt("intl", "iNegCurr", 0));
  std::string dec = winIniText("sDecimal", ".", 1);
  l.decimal = dec.empty() ? '.' : dec[0];
  std::string th = winIniText("sThousand", ",", 1);
  l.thousand = th.empty() ? ',' : th[0];
  int iCurrency = getProfileInt("intl", "iCurrency", 0);
  // 0 and 2 put the symbol before the amount, 1 and 3 after it; 2 and 3 also want a blank between
  // them. That blank becomes part of the symbol: "$" is stored as "$ " for 2 and as " $" for 3.
  l.currencyBefore = iCurrency == 0 || iCurrency == 2;
  std::string cur = winIniText("sCurrency", "$", 15);
  if (iCurrency == 3) cur.insert(0, 1, ' ');
  if (iCurrency == 2) cur += ' ';
  // A symbol of 15 characters plus the added blank makes 16, so it is cut again. This comes before
  // currencyLength is taken, which therefore counts the blank.
  if (cur.size() > 15) cur.resize(15);
  l.currency = cur;
  l.currencyLength = uint8_t(cur.size());
}

// Writes the view state under the names readStartupKeys reads, plus IVer, which is always 2.
void writeShutdownKeys(const SettingsValues& s, const CExplicitLibraryManager& lm) {
  if (!s.loaded) return;
  const std::string& f = lm.iniPath();
  const std::pair<const char*, int> keys[] = {
      {"ActionBar", s.actionBar},       {"FormatBar", s.formatBar},
      {"FieldNames", s.fieldNames},     {"PasteArgs", s.pasteArgs},
      {"ShTopHzRul", s.showTopRuler},   {"ShBotHzRul", s.showBottomRuler},
      {"ShLfVtRul", s.showLeftRuler},   {"ShRtVtRul", s.showRightRuler},
      {"ShGrd", s.showGrid},            {"CloseInsDlg", s.closeInsertDialog},
      {"ShowCalcComment", s.showCalcComment}, {"IVer", 2}};
  for (const auto& [key, value] : keys) writeProfileInt(f, "Save List", key, value);
  // Empty paths are skipped, so an earlier entry in the ini file stays instead of being blanked.
  if (!s.libraryPath.empty()) writePrivateProfileString("Save List", "Library32", s.libraryPath.c_str(), f);
  if (!s.lastReport.empty()) writePrivateProfileString("Save List", "Report32", s.lastReport.c_str(), f);
}

bool registerAppPath() {
  std::string program = programPath();
  // When there is no '/', rfind gives npos, and adding 1 wraps to 0, so the whole text is the
  // name. "/opt/kes/run" gives "run".
  std::string name = program.substr(program.rfind('/') + 1);
  std::string key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + name;
  // If this write fails, the Path value is not attempted; if the second one fails, the first entry
  // remains and the answer is false.
  if (!regSetString(RegRoot::LocalMachine, key, "", program)) return false;
  return regSetString(RegRoot::LocalMachine, key, "Path", programFolder());
}

// Both texts are cleared first, so the Xbase edition and missing registry values answer with empty
// strings, not with what the caller passed in. The two values are looked up independently.
void readRegisteredOwner(std::string& owner, std::string& organisation) {
  owner.clear();
  organisation.clear();
  if (isXbase()) return;
  const char* key = "SOFTWARE\\Brenmoor\\Office";
  if (auto v = regQueryString(RegRoot::LocalMachine, key, "RegisteredOwner")) owner = *v;
  if (auto v = regQueryString(RegRoot::LocalMachine, key, "RegisteredOrganization")) organisation = *v;
}

std::string programUserName() {
  constexpr size_t kUserNameSize = 64;
  std::string owner;
  if (isXbase()) {
    owner = profileString(libraryManager().iniPath(), "User Info", "UserName", "", kUserNameSize);
  } else if (auto v = regQueryString(RegRoot::LocalMachine, "SOFTWARE\\Brenmoor\\Office", "RegisteredOwner")) {
    owner = *v;
  }
  // A name that is too long is dropped, not cut: 63 characters are returned, 64 give an empty
  // string.
  return owner.size() < kUserNameSize ? owner : std::string();
}

// Binds the module and starts its driver. On success both module and driver are set; on each
// failure path both are left empty. An earlier binding is released first, so calling it again does
// not leak a module.
bool PdfDriverBinding::load(const CExplicitLibraryManager& lm) {
  unload();
  if (getPrivateProfileInt("Defaults", "PDFDriver", 1, lm.iniPath()) == 0) return false;
  module = loadModule(lm.GetPdfInterfacePath());
  if (!module) return false;
  using InitFn = uint32_t (*)(const char*);
  std::string name(resourceString(2647));
  uint32_t handle = 0;
  if (auto init = reinterpret_cast<InitFn>(moduleSymbol(module, "PDFDriverInit"))) handle = init(name.c_str());
  // The second entry point is tried both when the first is not exported and when it answered 0.
  if (handle == 0)
    if (auto init = reinterpret_cast<InitFn>(moduleSymbol(module, "DriverInit"))) handle = init(name.c_str());
  if (handle == 0) {
    // unload() takes a non-null module to mean a running driver, so the module is freed and
    // cleared here; otherwise DriverEnd would later be called with handle 0.
    freeModule(module);
    module = nullptr;
    return false;
  }
  driver = handle;
  return true;
}

void PdfDriverBinding::unload() {
  // Makes a repeated call harmless, which load() and the destructor rely on.
  if (!module) return;
  using EndFn = void (*)(uint32_t);
  // DriverEnd has to run before freeModule, as its code lives in that module.
  if (auto end = reinterpret_cast<EndFn>(moduleSymbol(module, "DriverEnd"))) end(driver);
  freeModule(module);
  module = nullptr;
  driver = 0;
}

}  // namespace kes
