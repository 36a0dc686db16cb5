/*
 * Carries the print settings from the document to the screen and back. PrintDialogState::Run
 * builds a PrintDlgRecord from the document, CommonPrintDialog fills its controls from that record
 * and writes it again in onOK, and Run copies it into the document only when the dialog was
 * answered with OK. What is printed, the print file name and the number of copies go straight from
 * onOK to the document. Both share the state object, whose members decide between 0, 1 and 3.
 * Device settings are kept as a DEVMODE byte block, converted by ReadDevMode and WriteDevMode.
 */
#include "dialogs/report/print_dialog.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "document/kes_doc.h"
#include "platform/bytes.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/devmode.h"
#include "platform/paths.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr uint32_t kHelpPrintDialog = 1023;
constexpr uint32_t kHelpPrintWhat = 1109;
constexpr uint32_t kHelpFileName = 1110;
constexpr uint32_t kHelpPreviewButton = 1111;
// Page numbers from the run settings are cut to this on their way into the record: an end page of
// 100000 enters it as 65535.
constexpr int kMaxPage = 65535;
// The highest number readPage takes from the page boxes: 65534 passes, 65535 is refused with a
// message.
constexpr int kLastPageAccepted = 65534;

using P = CommonPrintDialog;
// The fifth value ties a control to its group box: -1 is Printer, -2 the range, -3 Copies.
// Selection is declared disabled and nothing below enables it, but its number 1057 must stay
// between All and Pages, because checkRadioButton is given the two ends of the group.
constexpr ControlDecl kControls[] = {
    {-1, ControlKind::GroupBox, "Printer"},
    {-1, ControlKind::Static, "&Name:", 0, -1},
    {P::kIdPrinter, ControlKind::ComboDropList, "", kCtlSameRow, -1},
    {P::kIdProperties, ControlKind::PushButton, "&Properties", kCtlSameRow, -1},
    {P::kIdPrintToFile, ControlKind::CheckBox, "Print to fi&le", 0, -1},
    {P::kIdFileNameLabel, ControlKind::Static, "File &name:", kCtlSameRow, -1},
    {P::kIdFileName, ControlKind::Edit, "", kCtlSameRow, -1, 260},
    {P::kIdPrintWhatLabel, ControlKind::Static, "Print &what:"},
    {P::kIdPrintWhat, ControlKind::ComboDropList, "", kCtlSameRow},
    {-2, ControlKind::GroupBox, "Print range"},
    {P::kIdAll, ControlKind::RadioButton, "&All", kCtlGroupStart, -2},
    {P::kIdSelection, ControlKind::RadioButton, "&Selection", kCtlDisabled, -2},
    {P::kIdPages, ControlKind::RadioButton, "Pa&ges", 0, -2},
    {-1, ControlKind::Static, "&from:", kCtlSameRow, -2},
    {P::kIdFrom, ControlKind::Edit, "", kCtlSameRow, -2, 10},
    {-1, ControlKind::Static, "&to:", kCtlSameRow, -2},
    {P::kIdTo, ControlKind::Edit, "", kCtlSameRow, -2, 10},
    {-3, ControlKind::GroupBox, "Copies"},
    {-1, ControlKind::Static, "Number of &copies:", 0, -3},
    {P::kIdCopies, ControlKind::Edit, "", kCtlSameRow, -3, 5},
    {P::kIdCollate, ControlKind::CheckBox, "C&ollate", 0, -3},
    {kIdOk, ControlKind::DefPushButton, "OK"},
    {kIdCancel, ControlKind::PushButton, "Cancel", kCtlSameRow},
    {P::kIdPreview, ControlKind::PushButton, "Pre&view", kCtlSameRow},
    {P::kIdHelp, ControlKind::PushButton, "&Help", kCtlSameRow},
};
const DialogTemplate kTemplate{"CommonPrintDlg", 0, "Print", kControls};
// Must stay below kTemplate, which its constructor takes: objects of one source file are set up in
// the order they are defined.
const DialogTemplateRegistration kRegistration(kTemplate);

// The printer's Properties.
enum : int { kIdPaper = 100, kIdSource = 101, kIdPortrait = 102, kIdLandscape = 103, kIdResolution = 104 };
constexpr ControlDecl kPropertyControls[] = {
    {-1, ControlKind::Static, "Paper si&ze:"},
    {kIdPaper, ControlKind::ComboDropList, "", kCtlSameRow},
    {-1, ControlKind::Static, "Paper &source:"},
    {kIdSource, ControlKind::ComboDropList, "", kCtlSameRow},
    {-4, ControlKind::GroupBox, "Orientation"},
    {kIdPortrait, ControlKind::RadioButton, "P&ortrait", kCtlGroupStart, -4},
    {kIdLandscape, ControlKind::RadioButton, "&Landscape", 0, -4},
    {-1, ControlKind::Static, "&Resolution:"},
    {kIdResolution, ControlKind::ComboDropList, "", kCtlSameRow},
    {kIdOk, ControlKind::DefPushButton, "OK"},
    {kIdCancel, ControlKind::PushButton, "Cancel", kCtlSameRow},
};
const DialogTemplate kPropertyTemplate{"PrinterProperties", 0, "Properties", kPropertyControls};
const DialogTemplateRegistration kPropertyRegistration(kPropertyTemplate);

constexpr int kResolutions[] = {300, 600, 1200};

std::string loadString(uint32_t id) { return std::string(resourceString(id)); }

// Edits the caller's DevModeFields through a reference. The controls are filled from it in
// onInitDialog and only onOK writes to it, so Cancel leaves the settings untouched. The codes
// travel as item data, so the order of the lists does not matter.
class PrinterPropertiesDialog : public Dialog {
 public:
  PrinterPropertiesDialog(const std::string& printer, DevModeFields& fields)
      : Dialog(kPropertyTemplate), m_papers(gdi::printerPapersOrStandard(printer)), m_fields(fields) {}
  bool onInitDialog(intptr_t) override {
    for (const auto& p : m_papers) setItemData(kIdPaper, addString(kIdPaper, p.name), p.code);
    for (const auto& s : gdi::kPaperSources) setItemData(kIdSource, addString(kIdSource, s.name), s.code);
    for (int r : kResolutions) setItemData(kIdResolution, addString(kIdResolution, std::to_string(r) + " dpi"), r);
    selectData(kIdPaper, m_fields.paperSize);
    selectData(kIdSource, m_fields.defaultSource);
    selectData(kIdResolution, m_fields.yResolution);
    // A DEVMODE counts 1 as portrait and 2 as landscape; any value but 2 shows as portrait, and
    // onOK then stores 1.
    checkRadioButton(kIdPortrait, kIdLandscape, m_fields.orientation == 2 ? kIdLandscape : kIdPortrait);
    return true;
  }
  void onOK() override {
    // A list without a selection reads below 0, and its field then keeps the value it had.
    if (curSel(kIdPaper) >= 0) m_fields.paperSize = int(itemData(kIdPaper, curSel(kIdPaper)));
    if (curSel(kIdSource) >= 0) m_fields.defaultSource = int(itemData(kIdSource, curSel(kIdSource)));
    // One choice sets both fields: 600 dpi gives yResolution 600 and printQuality 600. Run
    // compares each with its value at opening.
    if (curSel(kIdResolution) >= 0)
      m_fields.yResolution = m_fields.printQuality = int(itemData(kIdResolution, curSel(kIdResolution)));
    m_fields.orientation = isChecked(kIdLandscape) ? 2 : 1;
    endDialog(kIdOk);
  }

 private:
  // Does not stop at the first hit, so of two papers with the same code the later one ends up
  // selected. Without a hit the selection is not touched.
  void selectData(int id, intptr_t data) {
    for (int i = 0; i < count(id); ++i)
      if (itemData(id, i) == data) setCurSel(id, i);
  }
  std::vector<gdi::PrinterPaper> m_papers;
  DevModeFields& m_fields;
};

}  // namespace

// ---- stored device settings ------------------------------------------------------

namespace {

// The bits that mark the DEVMODE members filled by toDevMode as set. A member added there needs
// its bit here, and a line in ReadDevMode to come back.
constexpr uint32_t kDialogFields = gdi::DM_ORIENTATION | gdi::DM_PAPERSIZE | gdi::DM_COPIES | gdi::DM_DEFAULTSOURCE |
                                   gdi::DM_PRINTQUALITY | gdi::DM_YRESOLUTION | gdi::DM_COLLATE;

gdi::DevMode toDevMode(const DevModeFields& f, const std::string& deviceName) {
  gdi::DevMode d;
  // The name field of a DEVMODE has 32 bytes; copying at most 31 characters leaves the last one
  // for the closing zero.
  std::copy_n(deviceName.begin(), std::min<size_t>(deviceName.size(), 31), d.bytes.begin());
  d.set(gdi::kDmSize, int(gdi::kDevModeSize));
  d.set(gdi::kDmOrientation, f.orientation);
  d.set(gdi::kDmPaperSize, f.paperSize);
  d.set(gdi::kDmCopies, f.copies);
  d.set(gdi::kDmDefaultSource, f.defaultSource);
  d.set(gdi::kDmPrintQuality, f.printQuality);
  d.set(gdi::kDmYResolution, f.yResolution);
  d.set(gdi::kDmCollate, f.collate);
  d.setFields(kDialogFields);
  return d;
}

}  // namespace

// Seeds a DEVMODE with the caller's fields, merges the stored block into it and copies the result
// back. When the merge refuses the block nothing is copied; Run relies on this and ignores the
// answer, so the printer's defaults stay.
bool ReadDevMode(const std::vector<uint8_t>& block, DevModeFields* fields) {
  gdi::DevMode d = toDevMode(*fields, "");
  if (!gdi::mergeStoredDevMode(d, block.data(), block.size())) return false;
  fields->orientation = d.get(gdi::kDmOrientation);
  fields->paperSize = d.get(gdi::kDmPaperSize);
  fields->copies = d.get(gdi::kDmCopies);
  fields->defaultSource = d.get(gdi::kDmDefaultSource);
  fields->printQuality = d.get(gdi::kDmPrintQuality);
  fields->yResolution = d.get(gdi::kDmYResolution);
  fields->collate = d.get(gdi::kDmCollate);
  return true;
}

// Grows a block that is too short and overwrites its beginning. A longer block keeps its length
// and the bytes behind the part written here.
void WriteDevMode(std::vector<uint8_t>& block, const DevModeFields& f, const std::string& deviceName) {
  const gdi::DevMode d = toDevMode(f, deviceName);
  if (block.size() < gdi::kDevModeSize) block.resize(gdi::kDevModeSize, 0);
  std::copy(d.bytes.begin(), d.bytes.end(), block.begin());
}

DevModeFields PrinterDefaults(const std::string& deviceName) {
  DevModeFields f;
  // Needs a list with at least one paper, since front() of an empty one is undefined. The other
  // fields keep the initial values of DevModeFields.
  f.paperSize = gdi::printerPapersOrStandard(deviceName).front().code;
  return f;
}

// ---- the dialog ----------------------------------------------------------------------

CommonPrintDialog::CommonPrintDialog(PrintDialogState& state) : Dialog(kTemplate), m_state(state) {}

// Fills the controls while m_initialised is still false, so that Change notices from the number
// boxes are not taken for the user's. The text to compare with is taken last, once the controls
// hold their opening values.
bool CommonPrintDialog::onInitDialog(intptr_t) {
  CKesDoc& doc = m_state.m_doc;
  const PrintDlgRecord& r = m_state.m_record;
  // The platform's part: printers, range, copies, collate, print to file.
  std::vector<std::string> printers = gdi::printerNames();
  printers.emplace_back(gdi::kPdfPrinterName);
  for (const std::string& p : printers) addString(kIdPrinter, p);
  selectString(kIdPrinter, -1, r.deviceName);
  if (r.flags & kPdPageNums) {
    checkRadioButton(kIdAll, kIdPages, kIdPages);
    setInt(kIdFrom, r.fromPage, false);
    setInt(kIdTo, r.toPage, false);
  } else {
    checkRadioButton(kIdAll, kIdPages, kIdAll);
  }
  setInt(kIdCopies, r.devMode.copies, false);
  checkButton(kIdCollate, (r.flags & kPdCollate) ? 1 : 0);
  checkButton(kIdPrintToFile, (r.flags & kPdPrintToFile) ? 1 : 0);
  // The system's part.
  for (uint32_t id : {kStrReport, kStrTestPattern, kStrReportSpecification}) addString(kIdPrintWhat, loadString(id));
  // The position in the list is the run mode itself: 0 report, 1 test pattern, 2 specification.
  // The order of the strings above must match it.
  setCurSel(kIdPrintWhat, doc.m_runMode);
  enable(kIdFileName, isChecked(kIdPrintToFile) != 0);
  if (doc.m_page.printDestination == 2) setText(kIdFileName, doc.m_printFileName);
  m_state.m_initialised = true;
  m_openedSettings = settingsShown();
  return true;
}

// The second printer with All chosen, nothing ticked, empty page boxes and one copy gives
// 1|1|0|0|0|||1. The file name, Print what and Properties are not in the text, so altering those
// alone does not turn Cancel into Close.
std::string CommonPrintDialog::settingsShown() {
  std::string shown = std::to_string(curSel(kIdPrinter));
  for (int id : {kIdAll, kIdPages, kIdCollate, kIdPrintToFile}) shown += isChecked(id) ? "|1" : "|0";
  for (int id : {kIdFrom, kIdTo, kIdCopies}) shown += "|" + text(id);
  return shown;
}

// Once set, m_changed stays set, even when the user puts the old values back; from then on
// onCancel takes the path that keeps the settings.
void CommonPrintDialog::markChanged() {
  if (m_state.m_changed || !m_state.m_initialised || settingsShown() == m_openedSettings) return;
  m_state.m_changed = true;
  setText(kIdCancel, loadString(kStrCloseButton));
}

// Preview, and Cancel after a change, both finish through a posted OK, with m_postedOk telling it
// from an OK the user pressed. Cases that return handle the command alone; those that break also
// pass it to the base class.
void CommonPrintDialog::onCommand(int id, Notify code) {
  CKesDoc& doc = m_state.m_doc;
  switch (id) {
    case kIdHelp:
      doc.dialogs().ShowDialogHelp(*this, kHelpPrintDialog);
      return;
    case kIdPreview:
      m_state.m_preview = true;
      m_postedOk = true;
      postCommand(kIdOk);
      return;
    case kIdOk:
      // Only an OK the user pressed drops the preview request, which may be left from a Preview
      // whose checks failed. The mark is cleared before onOK, since onOK can refuse and leave the
      // dialog open for another press.
      if (!m_postedOk) m_state.m_preview = false;
      m_postedOk = false;
      onOK();
      return;
    case kIdProperties:
      runProperties();
      return;
    case kIdPrintToFile:
      if (code != Notify::Clicked) break;
      markChanged();
      if (isChecked(kIdPrintToFile)) {
        enable(kIdFileName, true);
        setText(kIdFileName, doc.m_printFileName);
        setFocus(kIdFileName);
      } else {
        // Only the box is emptied; the document keeps its file name, which comes back when the box
        // is ticked again.
        setText(kIdFileName, "");
        enable(kIdFileName, false);
      }
      return;
    case kIdCollate:
    case kIdAll:
    case kIdPages:
      if (code == Notify::Clicked) markChanged();
      break;
    case kIdPrinter:
      if (code == Notify::SelChange) markChanged();
      break;
    case kIdFrom:
    case kIdTo:
    case kIdCopies:
      if (code == Notify::Change && m_state.m_initialised) markChanged();
      break;
    default:
      break;
  }
  Dialog::onCommand(id, code);
}

// False only for a number above the limit, after a message and with the focus moved there. An
// empty or unreadable box counts as good and leaves *value as it was, so the caller must set it
// first.
bool CommonPrintDialog::readPage(int id, int* value) {
  const std::string t = text(id, 10);
  if (t.empty()) return true;
  bool ok = false;
  const long v = intValue(id, &ok, false);
  if (ok && v > kLastPageAccepted) {
    m_state.m_doc.messages().ShowErrorOwned(nullptr, loadString(kStrPageTooLarge));
    setFocus(id);
    return false;
  }
  if (ok) *value = int(v);
  return true;
}

void CommonPrintDialog::onOK() {
  CKesDoc& doc = m_state.m_doc;
  PrintDlgRecord& r = m_state.m_record;
  // The hook's checks: the dialog stays open on a fault.
  if (curSel(kIdPrintWhat) >= 0) doc.m_runMode = curSel(kIdPrintWhat);
  if (isChecked(kIdPrintToFile)) {
    const std::string name = text(kIdFileName, 260);
    if (name.empty() || !doc.fileDialogs().TestFileCreatable(name.c_str(), nullptr)) {
      if (name.empty())
        doc.messages().ShowErrorOwned(nullptr, loadString(kStrNoPrintFileName));
      else
        doc.messages().ShowErrorOwnedFormat(nullptr, loadString(kStrCannotOpenFile), name.c_str());
      setFocus(kIdFileName);
      return;
    }
    // An absolute name still means the same file after a change of working directory. With /tmp as
    // the working directory, out/../a.prn becomes /tmp/a.prn. On an error the name stays as typed.
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(name, ec);
    doc.m_printFileName = ec ? name : full.lexically_normal().string();
  }
  // Read into locals, so that a good first page does not reach the record when the last page is
  // refused. The boxes are checked only while Pages is chosen.
  int from = r.fromPage, to = r.toPage;
  if (isChecked(kIdPages) && (!readPage(kIdFrom, &from) || !readPage(kIdTo, &to))) return;
  bool ok = false;
  const long copies = intValue(kIdCopies, &ok, false);
  // The report's copies, which the print job makes.
  doc.m_page.copies = int16_t(ok ? copies : 0);
  // -1 means no answer yet. After a Cancel with changes the result is already 0 and must stay so,
  // or the posted OK would print.
  if (m_state.m_result == -1) m_state.m_result = 1;
  // The platform's own OK: the record as the controls hold it.
  r.deviceName = curSel(kIdPrinter) >= 0 ? itemText(kIdPrinter, curSel(kIdPrinter)) : r.deviceName;
  r.flags = 0;
  if (isChecked(kIdPages)) {
    r.flags |= kPdPageNums;
    r.fromPage = from;
    r.toPage = to;
  }
  if (isChecked(kIdCollate)) r.flags |= kPdCollate;
  if (isChecked(kIdPrintToFile)) r.flags |= kPdPrintToFile;
  // An unreadable box gives 0 copies in the document but 1 in the record; Run raises that 0 to 1
  // when it next opens the dialog.
  r.devMode.copies = std::max(1, int(ok ? copies : 1));
  endDialog(kIdOk);
}

// Without a change the dialog ends and Run drops the record, edits made in Properties included.
// With one, the posted OK goes through onOK so that Run writes the settings back, while result 0
// keeps the report from printing.
void CommonPrintDialog::onCancel() {
  m_state.m_preview = false;
  m_state.m_result = 0;
  if (m_state.m_changed) {
    postCommand(kIdOk);
    m_postedOk = true;
    m_state.m_doc.SetModifiedFlag(true);
    return;
  }
  endDialog(kIdCancel);
}

// The help topic of the system's own controls; 0 for the platform's.
static uint32_t ownHelpTopic(int id) {
  switch (id) {
    case P::kIdPrintWhat: case P::kIdPrintWhatLabel: return kHelpPrintWhat;
    case P::kIdFileName: case P::kIdFileNameLabel: return kHelpFileName;
    case P::kIdPreview: return kHelpPreviewButton;
    default: return 0;
  }
}

bool CommonPrintDialog::onHelpInfo(int focusId) {
  const uint32_t topic = ownHelpTopic(focusId);
  if (!topic) return Dialog::onHelpInfo(focusId);
  m_state.m_doc.dialogs().OnDialogHelpInfo(focusId, focusId, topic);
  return true;
}

bool CommonPrintDialog::onContextMenu(int controlId, QPoint screenPoint) {
  const uint32_t topic = ownHelpTopic(controlId);
  if (!topic) return Dialog::onContextMenu(controlId, screenPoint);
  m_state.m_doc.dialogs().OnDialogContextMenu(*this, controlId, 0, controlId, topic);
  return true;
}

// Works on the printer now selected in the list, not the one the dialog opened with. OK there
// changes the record at once, but the document only if this dialog also ends with OK.
void CommonPrintDialog::runProperties() {
  PrinterPropertiesDialog props(curSel(kIdPrinter) >= 0 ? itemText(kIdPrinter, curSel(kIdPrinter)) : m_state.m_record.deviceName,
                                m_state.m_record.devMode);
  props.doModal(nullptr);
}

// ---- the run ---------------------------------------------------------------------------

int PrintDialogState::Run() {
  CKesDoc& doc = m_doc;
  // The report's printer, or the default one (the PDF printer when the
  // system has none).
  std::string device = doc.m_printerDevice;
  if (device.empty()) device = gdi::defaultPrinterOrPdf();
  if (!doc.PrinterExists(device)) {
    doc.messages().ShowErrorOwned(nullptr, loadString(kStrPrinterInfo));
    return 0;
  }
  // Its settings: the stored ones when they can be read, else its own.
  DevModeFields dm = PrinterDefaults(device);
  // The order matters: the page settings below override the stored paper, source, orientation and
  // copies, so the block contributes only resolution, print quality and collate.
  ReadDevMode(doc.m_storedDevMode, &dm);
  dm.paperSize = doc.m_page.paperCode;
  dm.defaultSource = doc.m_page.paperSource;
  dm.orientation = doc.m_page.landscape ? 2 : 1;
  dm.copies = std::max<int>(1, doc.m_page.copies);
  m_openYResolution = dm.yResolution;
  m_openQuality = dm.printQuality;

  m_record = PrintDlgRecord{};
  m_record.deviceName = device;
  m_record.devMode = dm;
  const int start = doc.m_runSettings.startPage, end = doc.m_runSettings.endPage;
  if (doc.PrintsPageRange()) m_record.flags |= kPdPageNums;
  if (doc.m_page.collate) m_record.flags |= kPdCollate;
  if (doc.m_page.printDestination == 2) m_record.flags |= kPdPrintToFile;
  m_record.fromPage = std::min(start, kMaxPage);
  m_record.toPage = std::min(end, kMaxPage);

  CommonPrintDialog dlg(*this);
  // The Begin and End calls must stay paired around doModal, so its answer is tested after both.
  doc.dialogs().BeginModalDialog();
  QWidget* owner = doc.dialogs().GetFrameWindowHandle() ? doc.dialogs().GetFrameWindowHandle()
                                                         : doc.dialogs().MainWindow();
  const int answer = dlg.doModal(owner);
  doc.dialogs().EndModalDialog();
  if (answer < 0) {
    doc.messages().ShowErrorOwned(nullptr, loadString(kStrNoCommonDialog));
    return 0;
  }
  if (answer != kIdOk) return 0;

  PrintDlgRecord& r = m_record;
  // The device names the dialog gives: the printer with its driver and port.
  const std::string before = doc.m_printerDevice, beforeDriver = doc.m_printerDriver;
  doc.SetCurrentPrinter(r.deviceName);
  r.driverName = doc.m_printerDriver;
  r.portName = doc.m_printerPort;
  const bool printerChanged = r.deviceName != before || r.driverName != beforeDriver;
  if (r.flags & kPdPageNums) {
    doc.m_runSettings.startPage = r.fromPage;
    doc.m_runSettings.endPage = r.toPage;
  } else {
    doc.m_runSettings.startPage = 1;
    doc.m_runSettings.endPage = kAllPagesEnd;
  }
  doc.m_page.collate = (r.flags & kPdCollate) != 0 ? 1 : 0;
  doc.m_page.printDestination = (r.flags & kPdPrintToFile) ? 2 : 0;
  doc.m_page.paperCode = uint16_t(r.devMode.paperSize);
  doc.m_page.paperSource = int16_t(r.devMode.defaultSource);
  doc.m_page.landscape = r.devMode.orientation == 2 ? 1 : 0;
  WriteDevMode(doc.m_storedDevMode, r.devMode, r.deviceName);
  // Paper, orientation or copies alone do not rebuild the font table. A document without a printer
  // name has an empty one to compare with, so its first OK counts as a change of printer.
  if (printerChanged || r.devMode.yResolution != m_openYResolution || r.devMode.printQuality != m_openQuality) {
    doc.ResetFontTable(true);
    m_fontTableReset = true;
    doc.SetModifiedFlag(true);
  }
  // A preview request wins over the result. A 0 here comes from a Cancel after a change, with the
  // settings already written back.
  return m_preview ? 3 : m_result;
}

int RunPrintDialog(CKesDoc& doc) {
  PrintDialogState state(doc);
  return state.Run();
}

}  // namespace kes
