/*
** The print dialog: the platform's common print dialog ("CommonPrintDlg",
** its standard controls under the platform's numbers) with the system's
** own additions - the "Print what:" list, the print-to-file name box 1155,
** Preview and Help - and the printer's Properties (paper, source,
** orientation, resolution) in a dialog of our own.
**
** The printers are the system's (CUPS) and the PDF printer. A run reads
** the report's print settings, shows the dialog, and on OK writes them
** back: the printer's names, the stored device settings, the page range,
** collate, the output and what is printed. Cancel after a change reads
** "Close": the settings are kept, the report is marked modified and
** nothing is printed. A click that leaves every setting as it was (the
** page range already chosen clicked again) is no change.
**
** The answer: 0 nothing to print, 1 print, 3 preview.
*/
#pragma once

#include <string>

#include "document/print_settings.h"
#include "platform/ui/dialog.h"

namespace kes {

class CKesDoc;

// The strings of the dialog.
inline constexpr uint32_t kStrReport = 131;
inline constexpr uint32_t kStrTestPattern = 117;
inline constexpr uint32_t kStrReportSpecification = 205;
inline constexpr uint32_t kStrCloseButton = 808;
inline constexpr uint32_t kStrNoPrintFileName = 781;
inline constexpr uint32_t kStrCannotOpenFile = 620;
inline constexpr uint32_t kStrPageTooLarge = 1141;
inline constexpr uint32_t kStrPrinterInfo = 628;
inline constexpr uint32_t kStrNoCommonDialog = 811;

// What the platform's dialog hands back, as its record does.
enum PrintDlgFlag : unsigned {
  kPdPageNums = 0x2,
  kPdCollate = 0x10,
  kPdPrintToFile = 0x20,
};
struct PrintDlgRecord {
  unsigned flags = 0;
  int fromPage = 1, toPage = 65535;
  std::string deviceName, driverName, portName;
  DevModeFields devMode;
};

class PrintDialogState;

class CommonPrintDialog : public Dialog {
 public:
  enum : int {
    kIdPrinter = 1139,
    kIdProperties = 1025,
    kIdPrintToFile = 1040,
    kIdAll = 1056,
    kIdSelection = 1057,
    kIdPages = 1058,
    kIdFrom = 1152,
    kIdTo = 1153,
    kIdCopies = 1154,
    kIdCollate = 1041,
    kIdPrintWhat = 1140,
    kIdPrintWhatLabel = 1200,
    kIdFileName = 1155,
    kIdFileNameLabel = 1201,
    kIdPreview = 1026,
    kIdHelp = 1038,
  };
  CommonPrintDialog(PrintDialogState& state);

  bool onInitDialog(intptr_t param) override;
  void onCommand(int id, Notify code) override;
  void onOK() override;
  void onCancel() override;
  bool onHelpInfo(int focusId) override;
  bool onContextMenu(int controlId, QPoint screenPoint) override;

 private:
  void markChanged();
  // The settings a change of the dialog's controls alters, as one text.
  std::string settingsShown();
  bool readPage(int id, int* value);
  void runProperties();

  PrintDialogState& m_state;
  bool m_postedOk = false;
  std::string m_openedSettings;
};

class PrintDialogState {
 public:
  explicit PrintDialogState(CKesDoc& doc) : m_doc(doc) {}
  // Shows the dialog and writes the settings back: 0, 1 or 3.
  int Run();

  CKesDoc& m_doc;
  PrintDlgRecord m_record;
  int m_result = -1;
  bool m_preview = false;
  bool m_changed = false;
  bool m_initialised = false;
  // The printer, its vertical resolution and print quality when the
  // dialog opened; whether the font table was rebuilt after it.
  int m_openYResolution = 0, m_openQuality = 0;
  bool m_fontTableReset = false;
};

// Runs the dialog (the document's m_runPrintDialog): 0, 1 or 3.
int RunPrintDialog(CKesDoc& doc);
// The printer's own settings: its first paper, portrait, one copy.
DevModeFields PrinterDefaults(const std::string& deviceName);

}  // namespace kes
