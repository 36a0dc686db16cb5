/*
** The print job's start: the document's current printer kept valid, the
** printer's device settings read and adapted to the report (paper,
** orientation, paper source, copies), the printer device context made
** and measured, the job record's fields filled, the driver's document
** begun and, when printing, the spooler's document started.
**
** A printer is a system (CUPS) printer or the PDF printer, which always
** prints into a file. The settings the print dialog keeps are merged over
** the printer's defaults field by field (platform/gdi/devmode.h).
**
** The abort test of the spooler is the driver's: it looks at the job's
** abort flag at each page. The run pumps the user interface through
** pumpOneMessage, which handles waiting events at most every 20 ms.
*/
#include <QCoreApplication>
#include <algorithm>
#include <ctime>
#include <utility>

#include "document/print_job.h"

#include "document/kes_doc.h"
#include "document/kes_export.h"
#include "output/font_table.h"
#include "output/job_record.h"
#include "platform/char_case.h"
#include "platform/helpers.h"
#include "platform/library_manager.h"
#include "platform/output_file.h"
#include "platform/profile.h"
#include "resources/message_format.h"
#include "resources/strings.h"

namespace kes {

namespace {

constexpr uint32_t kStrNoPrinterLibrary = 624;
constexpr uint32_t kStrNoPrinterInfo = 628;
constexpr uint32_t kStrPrinterInit = 643;
constexpr uint32_t kStrUntitled = 120;
constexpr uint32_t kStrPrinterMissing = 61930;
constexpr int kPumpIntervalMs = 20;

std::string reportNameOr(const CKesDoc& doc, uint32_t fallback) {
  char name[260] = {};
  if (doc.GetReportDisplayName(name, sizeof name) && name[0]) return name;
  return std::string(resourceString(fallback));
}

int fontIndex(const FontTable& table, std::string_view face) {
  for (size_t i = 0; i < table.count(); ++i)
    if (equalNoCaseAscii(fontEntryFace(table.entry(i)), face)) return int(i);
  return -1;
}

}  // namespace

// A system printer is reached through CUPS under its own name; the PDF
// printer writes a file.
void CKesDoc::SetCurrentPrinter(const std::string& name) {
  const bool pdf = name == gdi::kPdfPrinterName;
  m_printerDevice = name;
  m_printerDriver = pdf ? "PDF" : "CUPS";
  m_printerPort = pdf ? std::string(gdi::kPdfPrinterPort) : name;
}

bool CKesDoc::PrintsPageRange() const {
  return m_runSettings.startPage > 1 || m_runSettings.endPage < kAllPagesEnd;
}

void CKesDoc::ClearPageRange() {
  m_runSettings.startPage = 1;
  m_runSettings.endPage = kNoEndingPage;
}

std::unique_ptr<gdi::DevMode> getPrinterDevMode(const std::string& deviceName, const std::vector<uint8_t>& stored,
                                                const std::function<bool(const std::string&)>& exists) {
  if (deviceName.empty() || !(exists ? exists(deviceName) : gdi::printerAvailable(deviceName))) return nullptr;
  auto dm = std::make_unique<gdi::DevMode>(gdi::printerDefaults(deviceName));
  if (!stored.empty()) gdi::mergeStoredDevMode(*dm, stored.data(), stored.size());
  return dm;
}

int16_t CKesDoc::GetDefaultPaperSource() const {
  std::unique_ptr<gdi::DevMode> dm = getPrinterDevMode(m_printerDevice, m_storedDevMode, m_printerExists);
  return dm ? dm->get(gdi::kDmDefaultSource) : 1;
}

int CKesDoc::SelectDefaultPrinter(int clearOnFailure) {
  const std::string name = gdi::defaultPrinterOrPdf();
  if (name.empty()) {
    if (clearOnFailure) m_printerDevice.clear();
    return 0;
  }
  SetCurrentPrinter(name);
  return 1;
}

bool CKesDoc::PrinterExists(const std::string& name) const {
  return m_printerExists ? m_printerExists(name) : gdi::printerAvailable(name);
}

void CKesDoc::CheckPrinterName() {
  // The name a report read gave is taken once: from here on the current
  // printer is the report's.
  const std::string named = std::exchange(m_reportPrinterName, std::string());
  const bool asDefault = equalNoCaseAscii(named, "default");
  if (!named.empty() && !asDefault && PrinterExists(named)) {
    SetCurrentPrinter(named);
    return;
  }
  if (asDefault || m_printerDevice.empty() || !PrinterExists(m_printerDevice)) {
    SelectDefaultPrinter(1);
    if (m_bReportLoaded) {
      m_page.paperSource = 1;
      m_page.collate = 1;
    }
  }
  // A printer this machine lacks is not replaced in silence.
  if (!named.empty() && !asDefault)
    messages().ShowWarning(formatMessageText(resourceString(kStrPrinterMissing),
                                             {FormatArg(named), FormatArg(m_printerDevice)}));
}

bool CKesDoc::RunMakesCopies(bool toFile) {
  CKesComposite* c = composite();
  return m_page.collate || m_page.copies < 2 || toFile || (c && c->expr().UsesCopyFunction());
}

int CKesDoc::StartPrintJob(int preview) {
  KesDocMessages& msg = messages();
  if (!m_output.m_hOutputDriver) {
    msg.ShowErrorFormat(resourceString(kStrNoPrinterLibrary), libraryManager().GetPrintDriverPath());
    return 0;
  }
  if (!m_printerDevice.empty()) m_jobDevMode = getPrinterDevMode(m_printerDevice, m_storedDevMode, m_printerExists);
  if (m_printerDevice.empty() || !m_jobDevMode) {
    msg.ShowError(resourceString(kStrNoPrinterInfo));
    return 0;
  }
  gdi::DevMode& dm = *m_jobDevMode;
  dm.set(gdi::kDmPaperSize, m_page.paperCode);
  const bool landscape = m_runMode != 2 && m_page.landscape == 1;
  const int leftMargin = m_runMode != 2 ? PageMeasureTo720(m_page.leftMargin) : 0;  // 1/720 inch
  const int pitch = m_runMode == 2 ? 10 : m_nPitch;

  uint32_t fields = dm.fields() & ~uint32_t(0x20F);
  if (m_page.paperCode == gdi::kPaperUser) {
    fields |= gdi::DM_PAPERLENGTH | gdi::DM_PAPERWIDTH;
    dm.set(gdi::kDmPaperLength, m_page.paperLength);
    dm.set(gdi::kDmPaperWidth, m_page.paperWidth);
  } else {
    fields |= gdi::DM_PAPERSIZE;
  }
  dm.set(gdi::kDmOrientation, landscape ? 2 : 1);
  dm.set(gdi::kDmDefaultSource, m_page.paperSource);
  fields |= gdi::DM_ORIENTATION | gdi::DM_DEFAULTSOURCE;

  // Copies: the report runs once per copy unless the printer can make
  // uncollated copies of one run.
  // A viewer export prints its pages into the viewer file, as PDF.
  const bool viewerExport = m_bExportRun && m_pExport && m_pExport->m_exportType == kExportViewer;
  const bool toFile = viewerExport || m_page.printDestination == 2 || m_printerDevice == gdi::kPdfPrinterName;
  if (!preview) {
    if (RunMakesCopies(toFile)) {
      dm.set(gdi::kDmCopies, 1);
      m_runSettings.copies = std::max<int16_t>(1, m_page.copies);
    } else {
      fields |= gdi::DM_COPIES | gdi::DM_COLLATE;
      dm.set(gdi::kDmCollate, 0);
      dm.set(gdi::kDmCopies, m_page.copies);
      m_runSettings.copies = 1;
    }
  }
  dm.setFields(fields);
  OutputJobRecord& job = *m_output.m_pJobRecord;
  job.set(kJobPrintQuality, dm.get(gdi::kDmPrintQuality));
  job.set(kJobPrinterYResolution, dm.get(gdi::kDmYResolution));

  // Print to file names its file; else the PDF printer writes the file
  // PrintReport found for it. A run that began its output file writes the
  // temporary, which replaces the file once the run is complete.
  const bool staged = toFile && m_printOutput && m_printOutput->active();
  const std::string outputFile = staged         ? m_printOutput->path()
                                 : viewerExport ? m_pExport->FileOfType(kExportViewer)
                                 : !toFile      ? std::string()
                                 : m_page.printDestination == 2 && !m_printFileName.empty() ? m_printFileName
                                                                                          : m_pdfOutputFile;
  // A file is written without the print system.
  std::unique_ptr<gdi::DeviceContext> dc =
      viewerExport        ? gdi::DeviceContext::forPdf(outputFile, gdi::settingsOf(dm))
      : m_createPrinterDC ? m_createPrinterDC(m_printerDevice, gdi::settingsOf(dm), outputFile)
      : m_printerDevice == gdi::kPdfPrinterName || !outputFile.empty()
          ? gdi::DeviceContext::forPdf(outputFile, gdi::settingsOf(dm))
          : gdi::DeviceContext::forPrinter(m_printerDevice, gdi::settingsOf(dm));
  if (!dc) {
    m_jobDevMode.reset();
    msg.ShowError(resourceString(kStrPrinterInit));
    return 0;
  }
  if (staged) dc->reportFailuresTo(m_printOutput);
  const int dpiX = std::max(1, dc->dpiX()), dpiY = std::max(1, dc->dpiY());
  const int physWidth = dc->physicalWidth(), physHeight = dc->physicalHeight();
  const int offX = dc->physicalOffsetX(), offY = dc->physicalOffsetY();
  const uint32_t dcId = gdi::registerDC(std::move(dc));

  const int32_t quality = job.get(kJobPrintQuality), yres = job.get(kJobPrinterYResolution);
  job.clear();
  job.set(kJobPrintQuality, quality);
  job.set(kJobPrinterYResolution, yres);
  CKesComposite* c = composite();
  job.set(kJobFillChar, c ? c->m_hardSpace : 183);
  job.set(kJobStoredPages, 1);
  const std::string ini = libraryManager().iniPath();
  job.set(kJobFastPrint, getPrivateProfileInt("Preferences", "FastPrint", 1, ini));
  job.set(kJobOverPrint, getPrivateProfileInt("Special", "OverPrint", 1, ini));
  job.set(kJobMinMemory, getPrivateProfileInt("Memory", "MinMem", 256, ini));
  job.set(kJobCourierIndex, fontIndex(m_output.m_FontTable, "Courier"));
  job.set(kJobCourierNewIndex, fontIndex(m_output.m_FontTable, "Courier New"));
  job.set(kJobPrinterFontCount, int32_t(m_output.m_FontTable.count()));
  job.set(kJobFontTable, int32_t(m_output.FontTableHandle()));
  job.setText(kJobLineDrawFace, 32, kLineDrawFace);
  job.set(kJobScreenDpiX, gdi::screenDpiX());
  job.set(kJobScreenDpiY, gdi::screenDpiY());
  job.set(kJobPrinterDC, int32_t(dcId));
  job.set(kJobPhysicalWidth, physWidth);
  job.set(kJobPhysicalHeight, physHeight);
  job.set(kJobPhysicalOffsetX, offX);
  job.set(kJobPhysicalOffsetY, offY);
  job.set(kJobPrinterDpiX, dpiX);
  job.set(kJobPrinterDpiY, dpiY);
  job.set(kJobTopOffset, int32_t(int64_t(offY) * 720 / dpiY));
  job.set(kJobPageHeight, int32_t(int64_t(physHeight - offY) * 720 / dpiY));
  job.set(kJobLeftMargin, std::max(0, int((int64_t(leftMargin) * dpiX + 360) / 720) - offX));
  job.set(kJobPitch, pitch);
  job.set(kJobPreviewFlag, preview ? 1 : 0);
  job.set(kJobZoomLevel, m_savedPreviewZoom);
  job.set(kJobZoomState, m_savedPreviewZoom == 2 ? kJobZoomDouble : kJobZoomFitWidth);
  job.set(kJobStartFlag, 1);

  uint8_t scratch[64] = {};
  char title[260] = {};
  if (m_bExportRun && m_pExport && m_pExport->m_exportType == kExportViewer) {
    const std::string name = reportNameOr(*this, kStrUntitled);
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 259), title);
  }
  DriverCall begin = m_output.CallDriver<kOrdBeginDoc>(static_cast<void*>(scratch), static_cast<void*>(title),
                                                       static_cast<const void*>(nullptr), 0);
  if (!begin.present || begin.result == 0) {
    gdi::deleteDC(dcId);
    job.set(kJobPrinterDC, 0);
    m_jobDevMode.reset();
    msg.ShowError(resourceString(kStrNoPrintMemory));
    return 0;
  }
  if (preview) return 1;

  gdi::DeviceContext* printer = gdi::dcFromHandle(dcId);
  const std::string docName = reportNameOr(*this, kStrUntitled);
  if (printer && printer->startDoc(docName, outputFile) >= 1) return 1;
  gdi::deleteDC(dcId);
  job.set(kJobPrinterDC, 0);
  // A file that could not be begun is named when its output ends.
  if (!(staged && m_printOutput->failed())) msg.ShowError(resourceString(kStrCannotStartJob));
  return 0;
}

int printAbortProc(CKesDoc& doc, int error) { return error == 0 && doc.output().m_RunState == kRunGoOn ? 1 : 0; }

void pumpOneMessage() {
  // The run polls once a record: the coarse clock reads in a few
  // nanoseconds and is fine enough for the interval.
  static int64_t last = -1;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  const int64_t ms = int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
  if (last >= 0 && ms - last < kPumpIntervalMs) return;
  last = ms;
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

bool pumpDocumentRun(void* document) {
  pumpOneMessage();
  return static_cast<CKesDoc*>(document)->output().m_RunState != kRunGoOn;
}

}  // namespace kes
