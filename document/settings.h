/*
** Program settings: the keys of the main ini file read at start-up, the
** preferences, the WIN.INI [intl] locale values, the registry entries the
** program reads and writes about itself, the settings block of folders,
** the start-up checks (file handles, the SQL profile file) and the PDF
** driver interface binding.
**
** Values are read into one SettingsValues record that the document owns;
** the record knows nothing of windows. Settings are written back at the
** end only when they were loaded, so a failed start-up writes nothing.
*/
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "expr/locale_settings.h"
#include "platform/module.h"

namespace kes {

class CExplicitLibraryManager;

// Folders of the installation (the settings block).
struct SettingsBlock {
  std::string programDir;     // with trailing '/'
  std::string startDir;       // current folder at start-up
  std::string privateDir;     // writable folder of the installation
  std::string dictionaryDir;  // programDir + "tq/"
  std::string dictionaryTable;
  std::string dictionaryIndex;
};

struct SettingsValues {
  // [Save List] view and bar state (written back at the end).
  int actionBar = 1, formatBar = 1, fieldNames = 0, pasteArgs = 1;
  int showTopRuler = 1, showBottomRuler = 1, showLeftRuler = 1, showRightRuler = 1;
  int showGrid = 1, closeInsertDialog = 0, showCalcComment = 1;
  std::string lastReport;   // Report32
  std::string libraryPath;  // Library32
  // [Preferences]
  int fileNewMode = 0, fieldListsDictionary = 0, bandColours = 1, bandColoursTotals = 1;
  int scrollHorizontal = 1, scrollVertical = 1, sortFieldNames = 0, autoSaveMinutes = 0;
  int toolHelp = 1, useCommonDialogs = 0, previewWindowColour = 0;
  // Xbase edition: memos are edited by the Xbase memo editor (1) or another.
  int memoEditor = 1;
  // [Special] export flags, [Export]
  int txtXGray = 0, dbfXGray = 0, wksXGray = 0, rtfXGray = 0, wordXGray = 0, csvXGray = 0,
      htmlXGray = 0, viewXGray = 0;
  int csvKeepNumFormats = 0, csvKeepDateFormats = 0;

  // [Defaults] read by ReadPreferences
  uint8_t snapTo = 1;
  int defaultMeasure = 1;  // resolved: 0 metric, 1 U.S.
  uint16_t defaultPaper = 1;
  uint16_t bottomMargin = 50, leftMargin = 50, rightMargin = 50, topMargin = 50;
  uint8_t rulerPitch = 10, verticalRulerPitch = 10;
  uint16_t defaultPoints = 120;
  int defaultColour = 0;
  std::string faceName = "Arial";
  std::string falseText = "F", trueText = "T";
  std::string templateDir;
  std::string chartFontBase = "Arial", chartFontTitle = "Arial", chartFontAxis = "Arial",
              chartFontLabel = "Arial", chartFontLegend = "Arial";
  std::string printer;
  int chartPalette = 0, chartFontTitleSize = 0, chartFontAxisSize = 0, chartFontLabelSize = 0,
      chartFontLegendSize = 0;
  std::string dataDir, imageDir, lookupDir, imageExt, libraryDir, memoExt;
  int dictionary = 1;
  int floatCompTolerance = 3;  // -30..-10 sets the tolerance 10^value
  double numericTolerance = 0; // 10^floatCompTolerance when set, else 0
  // Xbase edition [Defaults]
  int allowW = 1;
  std::string indexExt;
  int ignoreU = 0, charFieldWidthSize = 1, softenDbfFields = 1;
  int blankThruDbFieldsOnly = 1;  // [Database]
  // [Database] and [Special] data-access switches
  int longCharLimit = 80, longCharWrap = 0, memoLimit = 30, memoWrap = 1;
  int useQeConnect = 0, alwaysKes = 0, datetimeCompatibility = 1;
  int charRaw = 0, asciiEditor = 1, doubleConnect = 0;
  int alwaysSelect = 0, alwaysLocalLog = 0, testJoin = 0, useDefaultDatabase = 0;
  long queryTimeout = 0;
  uint32_t sortPoolSize = 524288;
  int queryLibraryRevision = 2;

  LocaleSettings locale;
  SettingsBlock block;
  int fileHandles = 55;         // handles asked for
  bool loaded = false;          // set when start-up read them all
};

// Messages start-up shows: the id of a string-table text, and whether it
// is a warning (start-up goes on) or an error.
using SettingsMessage = std::function<void(uint32_t id, bool warning)>;

// Settings-block folders, private folder, ksqsql.ini check, file handles.
// False (after the message) when start-up cannot go on.
bool initStartupState(SettingsValues& s, const CExplicitLibraryManager& lm,
                      const SettingsMessage& message);
void readStartupKeys(SettingsValues& s, const CExplicitLibraryManager& lm);
void readPreferences(SettingsValues& s, const CExplicitLibraryManager& lm,
                     const SettingsMessage& message);
void readLocaleSettings(LocaleSettings& l);
// Writes the [Save List] keys back; nothing unless s.loaded.
void writeShutdownKeys(const SettingsValues& s, const CExplicitLibraryManager& lm);

// Raises the process's open-file limit towards count (clamped to 55..255
// by the caller) and answers how many it may now open.
int requestFileHandles(int count);

// Registry entries the program writes and reads about itself.
bool registerAppPath();
void readRegisteredOwner(std::string& owner, std::string& organisation);
// The user name the program knows: the registered owner, in the Xbase
// edition [User Info] UserName of the main ini file; empty when there is
// none or it is 64 characters or longer.
std::string programUserName();

// The PDF driver interface: loaded when [Defaults] PDFDriver is not 0,
// released with its owner at the latest (the interface has few printers
// to give out).
struct PdfDriverBinding {
  PdfDriverBinding() = default;
  PdfDriverBinding(const PdfDriverBinding&) = delete;
  PdfDriverBinding& operator=(const PdfDriverBinding&) = delete;
  ~PdfDriverBinding() { unload(); }
  ModuleHandle module = nullptr;
  uint32_t driver = 0;
  bool load(const CExplicitLibraryManager& lm);
  void unload();
};

}  // namespace kes
