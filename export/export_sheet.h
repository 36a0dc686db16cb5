/*
** CExportSheet "Export": the settings sheet the Export command shows
** before it runs. Its pages are built at once with the sheet: the type
** and file page, the mail page and the export options page; only three
** tabs show at a time, the third (the swap page) chosen by the export
** type: the export options page for the record and text types, the HTML
** options page for HTML, the viewer document page for the viewer file,
** none for the types 3 and 4 that only stored settings hold.
**
** ExportSheetState is what the pages share and what outlives a sheet:
** the type, delimiter kind and file name as last left on the type page.
** Each page reads its settings when the sheet is built and writes them
** back only when it is accepted (Export or Apply); a page whose tab was
** never opened writes nothing.
**
** The OK button reads "&Export" and, with Apply, is enabled only while
** the file name is not empty.
*/
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/property_sheet.h"
#include "reportfile/report_writer.h"

namespace kes {

class CKesDoc;

// The sheet state shared by the pages, kept from one sheet to the next.
struct ExportSheetState {
  int currentType = 0;
  int delimiterKind = 1;  // 1 comma, 2 tab, 3 fixed width, 4 character
  std::string fileName;
};
ExportSheetState& exportSheetState();

// The export types the type page offers and what goes with each: the
// radio, the browse filter (string id; 0 none), and the options page of
// the third tab (2 export options, 3 HTML options, 4 viewer document, 0
// none).
struct ExportSheetType {
  int radio;
  int filterId;
  int swapKind;
};
inline constexpr int kSwapNone = 0, kSwapExportOptions = 2, kSwapHtmlOptions = 3, kSwapViewerDoc = 4;
inline constexpr std::array<ExportSheetType, 11> kExportSheetTypes{{
    {1192, 2616, kSwapExportOptions},  // 0 text
    {1196, 2625, kSwapExportOptions},  // 1 Xbase
    {1181, 2620, kSwapExportOptions},  // 2 worksheet
    {0, 0, kSwapNone},                 // 3
    {0, 0, kSwapNone},                 // 4
    {1193, 2626, kSwapExportOptions},  // 5 RTF
    {1198, 0, kSwapExportOptions},     // 6 text data: by the delimiter kind
    {1198, 2616, kSwapExportOptions},  // 7 merge, shown as text data
    {1194, 2671, kSwapHtmlOptions},    // 8 HTML
    {1195, 2673, kSwapViewerDoc},      // 9 viewer file
    {1175, 2625, kSwapExportOptions},  // 10 result set
}};
// The type's row; a type beyond the table has none (radio 0, no filter).
const ExportSheetType& exportSheetType(int type);
// The browse filter of a type: for text data and merge by the delimiter
// kind (1 comma, 2 and 4 tab, 3 fixed width; any other the type's own).
int exportFilterId(int type, int delimiterKind);

class CExportSheet;

// Every page of the sheet: the document, the sheet state and its help
// topic; a change on it enables Apply while Export is enabled.
class ExportSheetPage : public PropertyPage {
 public:
  ExportSheetPage(CKesDoc& doc, const DialogTemplate& t, int helpTopic);
  void onCommandHelp() override;
  bool onHelpInfo(int focusId) override;

 protected:
  CKesDoc& doc() const { return m_doc; }
  static ExportSheetState& state() { return exportSheetState(); }
  // A control of the page changed: Apply follows Export. Not while the
  // page itself shows its values (m_showing).
  void NoteChange();
  bool m_showing = false;

 private:
  CKesDoc& m_doc;
  int m_helpTopic;
};

// The type and file page (25470).
class CExportTypePage : public ExportSheetPage {
 public:
  explicit CExportTypePage(CKesDoc& doc);

  bool onInitDialog(intptr_t param) override;
  void onCommand(int id, Notify code) override;
  bool onSetActive() override;
  bool onKillActive() override;
  bool onApply() override;

  int type() const { return m_type; }
  int delimiterKind() const { return m_delimiterKind; }
  const std::string& fileName() const { return m_fileName; }

 private:
  // The name (and, for text data and merge, the delimiter kind) of where
  // the type keeps it; types 3 and 4 keep the name as it is.
  void LoadName();
  void ReadValues();
  void ShowValues();
  void Refresh();
  void EnableExport();
  void Browse();
  // The list of export commands: the report's and the main ini file's,
  // chosen as the types 100 and on.
  void FillCommands();
  bool isCommand() const;

  int m_type = 0;
  int m_delimiterKind = 1;
  std::string m_fileName;
  int m_filterId = 0;
};

// The mail page (25471).
class CMailOptionsPage : public ExportSheetPage {
 public:
  explicit CMailOptionsPage(CKesDoc& doc);

  bool onInitDialog(intptr_t param) override;
  void onCommand(int id, Notify code) override;
  bool onSetActive() override;
  bool onKillActive() override;
  bool onApply() override;

  // "MAPI available": WIN.INI [MAIL] MAPI when present, else whether the
  // desktop's mail tool (xdg-email) is on the PATH.
  static bool MapiAvailable();
  // Whether a group level is offered for bursting: its group field is set
  // and it resets the page number.
  bool BurstLevelOffered(int level) const;
  // Bursting needs a text, RTF or HTML export and an offered level.
  bool BurstPossible() const;
  int mode() const { return m_mode; }

 private:
  // Burst possible again for the sheet's current type.
  void FollowType();
  void FillBurstLevels();
  void ShowValues();
  void ShowMode();
  void ReadValues();
  void ApplyEnabling();
  void ChooseField(int button);
  std::string FieldName(int field) const;

  bool m_mapiAvailable = false;
  bool m_burstPossible = false;
  int m_sendViaMapi = 0;
  int m_mode = 0;
  std::string m_subject, m_message, m_sendTo;
  int m_subjectField = -1, m_messageField = -1, m_sendToField = -1;
};

// The export options page (25474): the band of record exports and the
// text options.
class CExportOptionsPage : public ExportSheetPage {
 public:
  explicit CExportOptionsPage(CKesDoc& doc);

  bool onInitDialog(intptr_t param) override;
  void onCommand(int id, Notify code) override;
  void onDrawItem(DrawItemInfo& draw) override;
  bool onSetActive() override;
  bool onApply() override;

  // The colour a level combo's entry is drawn on (0x00BBGGRR): by kind
  // (header or footer) and level, white when the combo's kind is not the
  // band chosen or coloured totals and groupings are off.
  uint32_t EntryColour(bool footer, int level) const;
  // Whether the combo's entries show their text (not when its kind is not
  // the band chosen).
  bool EntryShown(bool footer) const;
  // The band code of a choice (0 title .. 4 group footer) and level.
  static int BandCode(int choice, int headerLevel, int footerLevel);

  int bandChoice() const { return m_band; }
  int headerLevel() const { return m_headerLevel; }
  int footerLevel() const { return m_footerLevel; }
  int groupLevels() const { return m_levels; }

 private:
  void LoadValues();
  int DefaultLevel(int firstKind) const;
  void ReadValues();
  void ShowValues();
  void ApplyEnabling();

  int m_band = 2;
  int m_returnsOnce = 0, m_noMargins = 0, m_dos = 0, m_quote = 0, m_namesFirst = 0;
  std::string m_separator;
  int m_levels = 0;
  int m_headerLevel = 1, m_footerLevel = 1;
  int m_loadedType = -1;
};

// The HTML options page (25475): image format and folder, opening the
// page in the browser, the table border and the background.
class CHtmlOptionsPage : public ExportSheetPage {
 public:
  explicit CHtmlOptionsPage(CKesDoc& doc);

  bool onInitDialog(intptr_t param) override;
  void onCommand(int id, Notify code) override;
  intptr_t onNotify(int id, const NotifyInfo& info) override;
  void onDrawItem(DrawItemInfo& draw) override;
  bool onKillActive() override;
  bool onApply() override;

  // The folder proposed for the images of an HTML file: beside it, named
  // after it without its extension.
  static std::string ProposedImageDirectory(const std::string& htmlName);
  const HtmlExportOptions& options() const { return m_options; }

 private:
  // False, after the range message, when the border width is not 1-100.
  bool ReadValues();
  void ShowValues();
  void ApplyBorderRule(bool focus);
  void ApplyBackgroundRule(bool focus);

  HtmlExportOptions m_options;
};

// The HTML page that embeds the report viewer control: the control's
// cabinet, the viewer file, the images' folder and the control's size in
// percent of the browser window.
struct ViewerPageValues {
  std::string controlUrl, inputUrl, imageUrl;
  int width = 85, height = 85;
};
// The page's text, lines ended by CR LF, nothing after "</HTML>"; the
// image line only for an image URL of more than one character.
std::string ViewerPageText(const ViewerPageValues& values);
// The control URL must name the control's cabinet (case ignored).
bool ViewerControlUrlValid(std::string_view url);
// A viewer file URL without an extension of its own gets ".pdi".
std::string ViewerInputUrl(std::string url);
// The page's values for a viewer file as the viewer page starts them:
// the ini's control, images and sizes, the ini's input folder before the
// file's name.
ViewerPageValues DefaultViewerPageValues(const std::string& viewerFile);

// The viewer document page (25476): exporting embedded objects, and the
// HTML page of the viewer file; accepting it runs the viewer export.
class CViewerDocPage : public ExportSheetPage {
 public:
  explicit CViewerDocPage(CKesDoc& doc);

  bool onInitDialog(intptr_t param) override;
  void onCommand(int id, Notify code) override;
  bool onSetActive() override;
  bool onApply() override;

  // Writes the page to the HTML document name: true when written.
  bool CreateDocument();
  const ViewerPageValues& values() const { return m_values; }
  // Whether accepting the page ran the export; cleared before each accept.
  bool exported() const { return m_exported; }
  void clearExported() { m_exported = false; }

 private:
  // The viewer file the names are made from: the type page's, else the
  // stored one.
  std::string ViewerFile() const;
  // The HTML document name and the input file URL, from the ini and the
  // viewer file (else the report's name).
  void LoadNames();
  // The page text, after the URL checks (false, with the message and the
  // focus on the field at fault).
  bool BuildPageText(std::string& out);
  void ReadValues();
  void ShowValues();
  void Refuse(uint32_t message, int focus);

  ViewerPageValues m_values;
  std::string m_documentName;
  std::string m_namesFrom;
  bool m_exported = false;
};

class CExportSheet : public PropertySheet {
 public:
  explicit CExportSheet(CKesDoc& doc);
  ~CExportSheet() override;

  void onInitSheet() override;
  bool onOkPressed() override;
  // Puts the options page of a kind in the third tab (none for 0).
  void ShowSwapPage(int kind);
  int swapKind() const { return m_swapKind; }

  CExportTypePage& typePage() { return m_type; }
  CMailOptionsPage& mailPage() { return m_mail; }
  CExportOptionsPage& optionsPage() { return m_options; }
  CHtmlOptionsPage& htmlPage() { return m_html; }
  CViewerDocPage& viewerPage() { return m_viewer; }

 private:
  CExportTypePage m_type;
  CMailOptionsPage m_mail;
  CExportOptionsPage m_options;
  CHtmlOptionsPage m_html;
  CViewerDocPage m_viewer;
  int m_swapKind = kSwapExportOptions;
};

// The sheet before an export: 1 when the user pressed Export and the
// export of the chosen type is to run now, 0 after Cancel (or for the
// viewer file when its own page ran the export as it was accepted).
int ShowExportSheet(CKesDoc& doc);
// Installs the sheet as the document's.
void InstallExportSheet(CKesDoc& doc);

}  // namespace kes
