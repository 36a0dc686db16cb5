/*
** The export run: CKesExport::Export chooses the driver and the file of
** the export type, asks before replacing a file, swaps the driver into
** the document's one driver slot, runs the report through it (the page
** protocol through the report run, the record protocol record by record)
** and puts the printer library back.
**
** Invariants: every path that began the print run ends it, every path
** that loaded an export driver frees it and loads the printer library
** back into the slot, and every early exit clears the busy flag.
*/
#include "export/export_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "composite/composite.h"
#include "composite/export_commands.h"
#include "composite/run_abort.h"
#include "data/xbase/composite_xbase.h"
#include "document/kes_doc.h"
#include "document/kes_export.h"
#include "document/linked_indexes.h"
#include "resources/message_format.h"
#include "document/print_job.h"
#include "document/rep_io.h"
#include "export/export_plugins.h"
#include "export/html_entries.h"
#include "model/band_line.h"
#include "model/table_slot.h"
#include "output/driver_api.h"
#include "output/html_paths.h"
#include "output/driver_table.h"
#include "output/job_record.h"
#include "output/record_job.h"
#include "output/report_run.h"
#include "output/table_entry.h"
#include "platform/char_case.h"
#include "platform/codepage_tables.h"
#include "platform/edition.h"
#include "platform/gdi/dc.h"
#include "platform/handles.h"
#include "platform/helpers.h"
#include "platform/library_manager.h"
#include "platform/module.h"
#include "platform/ending.h"
#include "platform/file.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "resources/strings.h"

namespace kes {

namespace {

enum : uint32_t {
  kStrLettersReplaced = 61845,
  kStrExport = 315,
  kStrOverwrite = 181,
  kStrReportCanceled = 1023,
  kStrNoPrinters = 635,
  kStrNoMasterTable = 1113,
  kStrExportToReportTable = 1064,
  kStrNoPrinterInfo = 628,
  kStrResultSetName = 61205,
  kStrCannotWriteExport = 1066,
  kStrNotAFolder = 61863,
  kStrUnknownExportType = 1122,
};

constexpr std::string_view kFiguresCut =
    "Figures of %s are too wide for their column of the dBASE table: they were rounded to fewer decimals, or "
    "written as asterisks.";
constexpr std::string_view kFiguresCutInOneMore =
    "Figures of %s and of one other field are too wide for their columns of the dBASE table: they were rounded to "
    "fewer decimals, or written as asterisks.";
constexpr std::string_view kFiguresCutInMore =
    "Figures of %s and of %d other fields are too wide for their columns of the dBASE table: they were rounded to "
    "fewer decimals, or written as asterisks.";

// A code page as the messages name it.
std::string codePageName(uint16_t page) {
  const std::string number = std::to_string(page);
  if (isWindowsCodePage(page)) return "Windows-" + number;
  return (page >= 10000 ? "Macintosh " : "DOS ") + number;
}

// The file can be opened for reading.
bool isReadableFile(const std::string& path) { return fileReadProblem(path).empty(); }

// Page description block of ordinal 9 (the driver reads it by offset).
constexpr size_t kPageDescriptionSize = 32;
constexpr size_t kPdPageWidth = 12, kPdLeftMargin = 16;
// Words of the text job the program clears for the driver.
constexpr size_t kJobTextReserved24 = 24, kJobTextReserved28 = 28, kJobTextReserved32 = 32, kJobTextReserved72 = 72,
                 kJobTextReserved74 = 74;

// The driver library of each export type, in type order.
constexpr const char* kTypeDrivers[] = {"kestxtx", "kesdbfx", "keswksx", "keswksx", "keswksx", "kesrtfx",
                                        "kescsvx", "kescsvx", "keshtml", "kesviewx", "kesdbfx"};

std::string driverPathOf(int type) {
  const OutputDriverInfo* driver = findOutputDriver(kTypeDrivers[type >= 0 && type <= kExportTypeResultSet ? type : 0]);
  return driver ? locateOutputDriver(*driver) : std::string();
}

// A page measure in hundredths of an inch, the unit page drivers take.
int32_t hundredths(const CKesDoc& doc, int32_t value) {
  if (doc.m_page.measureMode == 1) return value;
  return int32_t(int64_t(doc.PageMeasureTo720(value)) * 100 / 720);
}
int32_t leftMarginHundredths(const CKesDoc& doc) { return hundredths(doc, doc.m_page.leftMargin); }

// The paper (tenths of a millimetre) in hundredths of an inch.
int32_t paperHundredths(int32_t tenthsMm) {
  return int32_t(ConvertUnits(uint16_t(tenthsMm), kLineHundredthsInch, kLineTenthsMm, false).value);
}

// A page export lays its pages out with the report's margins and pitch:
// a margin of 0 takes the default margin of the settings (converted to the
// report's measure), a pitch of 0 the default pitch or 10. The page
// settings keep them.
void applyPageDefaults(CKesDoc& doc) {
  const SettingsValues& s = doc.m_settings;
  const bool metricDefaults = s.defaultMeasure != 1, metricReport = doc.m_page.measureMode != 1;
  auto margin = [&](int32_t& value, uint16_t fallback) {
    if (value != 0) return;
    value = fallback;
    if (metricDefaults != metricReport)
      value = int32_t(ConvertUnits(fallback, metricReport ? kLineTenthsMm : kLineHundredthsInch,
                                   metricDefaults ? kLineTenthsMm : kLineHundredthsInch, false)
                          .value);
  };
  PageSettings& page = doc.m_page;
  margin(page.topMargin, s.topMargin);
  margin(page.bottomMargin, s.bottomMargin);
  margin(page.leftMargin, s.leftMargin);
  margin(page.rightMargin, s.rightMargin);
  if (doc.m_nPitch == 0) doc.m_nPitch = s.rulerPitch ? s.rulerPitch : 10;
  doc.RefreshPageMetrics();
}

// RTF and HTML pages are measured against the PDF printer: its resolution
// and the whole sheet printable.
constexpr int32_t kExportPrinterDpi = 600;

// The RTF driver's job: the file, the report's fonts and the page. The
// run makes the copies the printer would not (one document holds them).
void setRtfJob(CKesDoc& doc, OutputJobRecord& job, const std::string& file, int32_t hardSpace) {
  const KesDocOutput& out = doc.output();
  const bool landscape = doc.m_page.landscape;
  const int32_t width = paperHundredths(landscape ? doc.m_page.paperLength : doc.m_page.paperWidth);
  const int32_t height = paperHundredths(landscape ? doc.m_page.paperWidth : doc.m_page.paperLength);
  doc.m_runSettings.copies =
      doc.RunMakesCopies(doc.m_page.printDestination == 2) ? int16_t(std::max<int16_t>(1, doc.m_page.copies)) : 1;
  const int32_t physicalWidth = width * kExportPrinterDpi / 100, physicalHeight = height * kExportPrinterDpi / 100;
  const int32_t left = leftMarginHundredths(doc);
  job.set(kJobRtfHardSpace, hardSpace);
  job.set(kJobRtfLeftMargin, left);
  job.set(kJobRtfRightMargin, hundredths(doc, doc.m_page.rightMargin));
  job.set(kJobRtfTopMargin, hundredths(doc, doc.m_page.topMargin));
  job.set(kJobRtfBottomMargin, hundredths(doc, doc.m_page.bottomMargin));
  job.set(kJobRtfCourierIndex, doc.FindFontIndex("Courier", false));
  job.set(kJobRtfCourierNewIndex, doc.FindFontIndex("Courier New", false));
  job.setText(kJobRtfDefaultFace, kJobFaceNameSize, doc.m_settings.faceName);
  storeU16(job.data() + kJobRtfDefaultSize, doc.m_settings.defaultPoints);
  job.set(kJobRtfExportType, kExportTypeRtf);
  job.setText(kJobRtfFileName, kJobRtfFileNameSize, file);
  job.set(kJobRtfFontCount, int32_t(out.m_FontTable.count()));
  job.set(kJobRtfFontTable, int32_t(out.FontTableHandle()));
  job.set(kJobRtfLandscape, landscape ? 1 : 0);
  job.set(kJobRtfDpiX, kExportPrinterDpi);
  job.set(kJobRtfDpiY, kExportPrinterDpi);
  job.set(kJobRtfPhysicalWidth, physicalWidth);
  job.set(kJobRtfPhysicalHeight, physicalHeight);
  job.set(kJobRtfPhysicalOffsetX, 0);
  job.set(kJobRtfPhysicalOffsetY, 0);
  job.set(kJobRtfLeftMarginPixels, std::max(0, left * kExportPrinterDpi / 100));
  job.set(kJobRtfPrintableHeight, physicalHeight * 720 / kExportPrinterDpi);
  job.set(kJobRtfTopOffset, 0);
  job.set(kJobRtfPitch, doc.m_nPitch);
}

// The HTML driver's job: the file, the fonts, the page, and the export's
// HTML options and the report's name by their handle ids.
void setHtmlJob(CKesExport& e, OutputJobRecord& job, const std::string& file, int32_t hardSpace) {
  CKesDoc& doc = *e.m_pDoc;
  const KesDocOutput& out = doc.output();
  job.set(kJobHtmlHardSpace, hardSpace);
  job.set(kJobHtmlFontCount, int32_t(out.m_FontTable.count()));
  job.set(kJobHtmlFontTable, int32_t(out.FontTableHandle()));
  job.set(kJobHtmlDpiX, kExportPrinterDpi);
  job.set(kJobHtmlDpiY, kExportPrinterDpi);
  job.set(kJobHtmlLeftMargin, leftMarginHundredths(doc));
  job.set(kJobHtmlRightMargin, hundredths(doc, doc.m_page.rightMargin));
  job.set(kJobHtmlTopMargin, hundredths(doc, doc.m_page.topMargin));
  job.set(kJobHtmlBottomMargin, hundredths(doc, doc.m_page.bottomMargin));
  job.setText(kJobHtmlDefaultFace, kJobFaceNameSize, doc.m_settings.faceName);
  storeU16(job.data() + kJobHtmlDefaultSize, doc.m_settings.defaultPoints);
  job.set(kJobHtmlExportType, kExportTypeHtml);
  job.setText(kJobHtmlFileName, kJobHtmlFileNameSize, file);
  job.set(kJobHtmlLandscape, doc.m_page.landscape ? 1 : 0);
  e.ReleaseJobHandles();
  e.m_jobReportName = doc.title();
  e.m_jobHandles[0] = handleTable().add(&e.m_html);
  e.m_jobHandles[1] = handleTable().add(&e.m_jobReportName);
  job.set(kJobHtmlOptions, int32_t(e.m_jobHandles[0]));
  job.set(kJobHtmlReportName, int32_t(e.m_jobHandles[1]));
}

}  // namespace

bool CKesExport::EndPageDocument(bool runWent) {
  OutputJobRecord& job = *m_pDoc->output().m_pJobRecord;
  if (m_pDoc->output().CallDriver<kOrdEndDoc>(int32_t(runWent ? 0 : kRunFailed)).result != 0) return true;
  // The HTML driver names the picture that failed where the page's name
  // stood.
  const std::string named(m_exportType == kExportTypeHtml ? job.text(kJobHtmlFileName, kJobHtmlFileNameSize) : "");
  if (m_open.output && !named.empty() && named != FileOfType(m_exportType)) {
    m_open.output->FailWith(named);
  } else {
    // The file the program opened for the driver knows why.
    CloseOutputFiles();
    ExportFileFailed({});
  }
  return false;
}

int startExportJob(CKesExport& e, void* beginDocument) {
  CKesDoc& doc = *e.m_pDoc;
  OutputJobRecord& job = *doc.output().m_pJobRecord;
  const int type = e.m_exportType;
  // The viewer's document is the print job's: begun here, before the run
  // lays out a line, it measures the pages as a print does.
  if (type == kExportTypeViewer) {
    doc.m_bExportRun = true;
    const bool begun = e.BeginViewerFile();
    doc.m_bExportRun = begun;
    return begun ? 1 : 0;
  }

  // Layout positions are screen pixels: the run and the driver convert
  // them at the screen's resolution.
  if (!job.get(kJobScreenDpiX)) job.set(kJobScreenDpiX, gdi::screenDpiX());
  if (!job.get(kJobScreenDpiY)) job.set(kJobScreenDpiY, gdi::screenDpiY());
  uint8_t page[kPageDescriptionSize] = {};
  storeU32(page + kPdPageWidth, uint32_t(doc.m_page.landscape ? doc.m_page.paperLength : doc.m_page.paperWidth));
  storeU32(page + kPdLeftMargin, uint32_t(leftMarginHundredths(doc)));
  if (type == kExportTypeText) {
    const CKesComposite* c = doc.composite();
    const int32_t hardSpace = c ? c->m_hardSpace : 183;
    const bool dos = !(e.m_textFlags & kTextWindowsCharset);
    job.set(kJobTextHardSpace, hardSpace);
    job.set(kJobTextDriverHardSpace, dos ? 250 : hardSpace);
    job.set(kJobTextExportType, type);
    job.set(kJobTextFontCount, int32_t(doc.output().m_FontTable.count()));
    job.set(kJobTextPitch, doc.m_nPitch);
    for (size_t at : {kJobTextReserved24, kJobTextReserved28, kJobTextReserved32}) job.set(at, 0);
    job.set(kJobTextFontTable, int32_t(doc.output().FontTableHandle()));
    job.set(kJobTextCrOncePerBand, e.m_textFlags & kTextReturnsOncePerBand);
    storeU16(job.data() + kJobTextReserved72, 0);
    storeU16(job.data() + kJobTextReserved74, 0);
    // The line-draw face's place (80-111) holds the screen resolution the
    // run and the text driver measure with: it is left to them.
    if (doc.repIO() && doc.repIO()->m_kept.mail.noMargins) storeU32(page + kPdLeftMargin, 0);
  } else if (type == kExportTypeRtf || type == kExportTypeHtml) {
    applyPageDefaults(doc);
    storeU32(page + kPdLeftMargin, uint32_t(leftMarginHundredths(doc)));
    const CKesComposite* c = doc.composite();
    const int32_t hardSpace = c ? c->m_hardSpace : 183;
    if (type == kExportTypeRtf) setRtfJob(doc, job, e.FileOfType(type), hardSpace);
    else setHtmlJob(e, job, e.FileOfType(type), hardSpace);
    // The driver writes the file the export opens for it (the temporary
    // of the file named in the job, which the driver's paths start from).
    if (!e.OpenPageExportFile(type == kExportTypeRtf ? size_t(kJobRtfOutputFile) : size_t(kJobHtmlOutputFile))) return 0;
  }
  // The HTML driver reads the record band's entries while its document
  // begins; they are gone after.
  TableEntryList entries;
  uint32_t entriesId = 0;
  if (type == kExportTypeHtml) {
    int count = 0, columns = 1, step = 0;
    // The entries' image files are written with the page: one that cannot
    // be written fails the export before the driver begins.
    OutputFile* output = e.ExportOutput();
    if (!output) return 0;
    BuildHtmlRecordEntries(doc, entries, count, *output);
    if (output->failed()) return 0;
    HtmlRecordColumns(doc, columns, step);
    entriesId = handleTable().add(&entries);
    job.set(kJobHtmlRepeats, columns);
    job.set(kJobHtmlRepeatStep, step);
    job.set(kJobHtmlColumnCount, count);
    job.set(kJobHtmlColumns, int32_t(entriesId));
  }
  auto begin = reinterpret_cast<OrdinalFn<kOrdBeginDoc>::type>(beginDocument);
  const int32_t answer = begin(job.data(), page, doc.m_printerDevice.data(), doc.m_printerDriver.c_str(), 0);
  if (entriesId) {
    handleTable().remove(entriesId);
    job.set(kJobHtmlColumns, 0);
    job.set(kJobHtmlColumnCount, 0);
  }
  if (answer == 0) return 1;
  // Any other answer is the id of a text to show with the export file.
  const uint32_t id = uint32_t(answer < 0 ? -answer : answer);
  doc.messages().ShowErrorFormat(resourceString(id), e.FileOfType(type));
  return answer < 0 ? 0 : 1;
}

namespace {

// The record driver in the slot as the record export run writes to it:
// its put-field entry over the export's job block.
class DriverRecordSink final : public RecordExportSink {
 public:
  DriverRecordSink(CKesExport& e, RecordOrdinalFn<kRecPutField>::type put) : m_e(e), m_put(put) {}

  void BeginRecord() override { m_e.m_recordJob.setStatus(kRecStatusRecord); }

  int32_t PutField(const LayoutItem& item, const char* value, const char* name, int32_t state,
                   bool withState) override {
    if (!m_put) return m_e.m_recordJob.status();
    m_put(m_e.m_recordJob.data(), &item, value, name, state, &CKesExport::ExportFieldFilterCallback,
          withState ? &nullTest : nullptr);
    return m_e.m_recordJob.status();
  }

  // The driver leaves the system's reason where the file's name stood.
  void ShowWriteError() override {
    CKesDoc& doc = *m_e.m_pDoc;
    doc.messages().ShowErrorFormat(resourceString(kStrCannotWriteExport),
                                   fileProblem(m_e.FileOfType(m_e.m_exportType), m_e.m_recordJob.fileName()));
  }

 private:
  static int32_t nullTest(const void* field, const void* value) { return CKesExport::NullTestCallback(field, value); }

  CKesExport& m_e;
  RecordOrdinalFn<kRecPutField>::type m_put;
};

}  // namespace

int CKesExport::ExportRecords() {
  CKesDoc& doc = *m_pDoc;
  auto put = reinterpret_cast<RecordOrdinalFn<kRecPutField>::type>(doc.output().DriverEntry(kRecPutField));
  DriverRecordSink sink(*this, put);
  RecordExportSettings settings;
  settings.type = m_exportType;
  settings.band = ExportBand();
  settings.perLine = m_bandOnly != 0;
  settings.keepNumberFormats = doc.m_settings.csvKeepNumFormats != 0;
  settings.keepDateFormats = doc.m_settings.csvKeepDateFormats == 1;
  // With four-digit years the locale's short date picture writes each
  // year as four digits, for this export only.
  std::string& picture = doc.m_settings.locale.shortDate;
  const std::string savedPicture = picture;
  const bool textData = m_exportType == kExportTypeTextData || m_exportType == kExportTypeMerge;
  if (textData && doc.m_settings.csvKeepDateFormats == 2) picture = FourDigitYearPicture(picture);
  const int result = isXbase() ? doc.RunRecordExport(sink, settings, [this] { return PrepareXbaseRecordExport(); })
                               : doc.RunRecordExport(sink, settings);
  picture = savedPicture;
  return result;
}

int CKesExport::PrepareXbaseRecordExport() {
  CKesDoc& doc = *m_pDoc;
  CKesComposite& c = *doc.composite();
  doc.MarkFieldsInUse();
  c.m_recordCacheOn = false;
  c.CloseRecordCache();
  c.FreeValueBuffers();
  c.m_nStatus = 0;
  if (c.PrepareFieldsForRun() || c.xbase().PrepareFilesForRun(!c.m_savedRunSort.sorted)) {
    c.ShowXbasePreparationFailure();
    c.RelinkReadingOrderBack();
    doc.ResetXbaseFiles();
    return 1;
  }
  c.BuildFieldIndex();
  return 0;
}

namespace {


// A burst run's files: each group of the burst level gets its own
// document under the export's one name; a finished file is mailed to its
// group's recipient and deleted before the next is written. A report that
// prints its page count (LASTPAGE()) is laid out once before without
// files (counting), noting the page each file begins on: each file then
// prints the count of its own pages.
class BurstFiles final : public BurstRunHooks {
 public:
  BurstFiles(CKesExport& e, const std::string& name, bool& documentOpen, std::vector<int32_t>& fileStarts,
             bool counting)
      : m_e(e), m_name(name), m_documentOpen(documentOpen), m_fileStarts(fileStarts), m_counting(counting) {
    const CKesDoc& doc = *e.m_pDoc;
    m_levelCode = doc.repIO() ? doc.repIO()->m_kept.mail.burstLevel : 10;
    if (counting) m_fileStarts.clear();
  }

  // The pages of each file, from where each began and the last page.
  static std::vector<int32_t> PageCounts(const std::vector<int32_t>& starts, int32_t lastPage) {
    std::vector<int32_t> counts;
    for (size_t i = 0; i < starts.size(); ++i)
      counts.push_back((i + 1 < starts.size() ? starts[i + 1] : lastPage + 1) - starts[i]);
    return counts;
  }

  bool NextBurstFile(bool first) override {
    CKesDoc& doc = *m_e.m_pDoc;
    if (m_counting) {
      m_fileStarts.push_back(first ? 1 : doc.m_nReportPage);
      return true;
    }
    // Each file's page count, for its LASTPAGE().
    if (m_file < m_fileCounts.size()) doc.m_nLastPage = m_fileCounts[m_file];
    ++m_file;
    // The run began the first file's document.
    if (first) return true;
    m_e.EndPageDocument(true);
    m_e.ReleaseJobHandles();
    m_documentOpen = false;
    // The finished file replaces the one of its name before it is mailed.
    if (!m_e.EndExportFile(true)) return false;
    if (isReadableFile(m_name)) {
      // Mailed or not, the file goes before the next is written under its
      // name (a failed mail was said), and the run goes on; a file whose
      // group gives no address is kept under a name of its own.
      if (m_e.MailBurstFile(m_name, int(m_file) - 1, false)) std::remove(m_name.c_str());
    }
    if (void* begin = doc.output().DriverEntry(kOrdBeginDoc))
      if (!startExportJob(m_e, begin)) return false;
    m_documentOpen = true;
    return true;
  }

  bool BurstBreaks(int outermostBrokenLevel) const override {
    return CKesExport::BurstFileBreaks(outermostBrokenLevel, m_levelCode);
  }

  void SetBurstRecipient() override { m_e.SetBurstRecipient(); }

  std::vector<int32_t> m_fileCounts;

 private:
  CKesExport& m_e;
  const std::string& m_name;
  bool& m_documentOpen;
  std::vector<int32_t>& m_fileStarts;
  bool m_counting = false;
  size_t m_file = 0;
  int m_levelCode = 10;
};

// The report's parameters, and the Xbase edition's related indexes:
// false when the run is not to go on (a cancellation told).
bool askParameters(CKesDoc& doc) {
  const int asked = doc.PromptForParameters();
  if (asked == -1) doc.messages().ShowError(resourceString(kStrReportCanceled));
  if (asked == -1 || asked == 1) return false;
  return !isXbase() || BuildLinkedIndexesForRun(doc) == kRunGoOn;
}

// The types whose report is burst into files: text, RTF and HTML.
bool isBurstType(int type) {
  return type == kExportTypeText || type == kExportTypeRtf || type == kExportTypeHtml;
}

}  // namespace

int CKesExport::Export(int interactive, int askOverwrite) {
  if (!m_pDoc) return 0;
  CKesDoc& doc = *m_pDoc;

  // The sheet; the type is the one it leaves.
  if (interactive && !doc.ShowExportSheet()) {
    doc.m_busy = 0;
    return 0;
  }
  // An export command of the report or the main ini file: its plug-in
  // defines and runs it.
  if (m_exportType >= kFirstExportCommandType) {
    const CKesComposite* c = doc.composite();
    if (!c || !c->CurrentExportCommand()) {
      doc.messages().ShowErrorFormat(resourceString(kStrUnknownExportType), std::to_string(m_exportType));
      return 0;
    }
    return StartExportCommand(doc, m_exportType - kFirstExportCommandType);
  }
  // Mail with burst files: the parameters are asked here, the rest is
  // the burst run's.
  if (doc.m_bMailExport && doc.repIO() && doc.repIO()->m_kept.mail.burst) {
    if (!askParameters(doc)) return 0;
    return RunBurstExport(interactive, askOverwrite);
  }
  return RunExportOrBurst(interactive, askOverwrite, false);
}

int CKesExport::RunBurstExport(int interactive, int askOverwrite) {
  if (!m_pDoc) return 0;
  m_burstRecipient.reset();
  m_burstMailFailureSaid = false;
  m_burstKept.clear();
  const int result = RunExportOrBurst(interactive, askOverwrite, true);
  SayBurstFilesKept();
  return result;
}

int CKesExport::RunExportOrBurst(int interactive, int askOverwrite, bool burst) {
  // A run that does not see a request to end the program is ended for it.
  EndWatch watched;
  CKesDoc& doc = *m_pDoc;
  KesDocMessages& msg = doc.messages();
  const int type = m_exportType;
  // The protocol.
  const bool page = IsPageType(type);
  int result = 0;

  // Driver and file.
  const std::string driverPath = driverPathOf(type);
  if (type == kExportTypeViewer && interactive && doc.m_printerDevice.empty()) {
    msg.ShowError(resourceString(kStrNoPrinters));
    return 0;
  }
  // A record export needs data.
  if (!page) {
    const CKesComposite* c = doc.composite();
    const bool hasMaster = isXbase() ? c && c->xbase().fileSlot(0) != nullptr : c && c->m_slots[0] && c->m_slots[0]->path[0];
    if (!hasMaster) {
      msg.ShowError(resourceString(kStrNoMasterTable));
      return 0;
    }
  }
  // Parameters, and the Xbase edition's related indexes (a burst run
  // asked them before).
  if (!burst && !askParameters(doc)) return 0;
  // The checks before a run tell the user themselves.
  if ((page && doc.CheckNewPageLineObjects(1)) || !doc.ValidateBeforeRun()) return 0;

  // The run begins.
  doc.m_runMode = 0;
  doc.m_busy = 1;
  doc.m_runSettings.copies = 1;

  // The file name, with the type's extension when it has none. Whatever
  // the type, the file may not be one the report reads (a text file named
  // CUSTOMER.DBF would overwrite the table), nor anything but a file; a
  // DBF's memo file and an HTML page's image folder neither.
  std::string& name = FileOfType(type);
  EndExportFile(false);
  setFileExtension(name, DefaultExtension(type), false);
  // Records never go into one of the report's own tables.
  if (!page && !GetOutputName(name)) {
    msg.ShowError(resourceString(kStrExportToReportTable));
    doc.m_busy = 0;
    return 0;
  }
  if (!page && (type == kExportTypeTextData || type == kExportTypeMerge)) SetTextDataOptions();
  if (!CheckExportTargets(name)) {
    doc.m_busy = 0;
    return 0;
  }
  // Replace an existing file?
  if (askOverwrite && name != resourceString(kStrResultSetName) && isReadableFile(name)) {
    const std::string text = formatMessageText(resourceString(kStrOverwrite), {FormatArg(name)});
    if (msg.ShowMessageDialog(nullptr, text, resourceString(kStrExport), kMsgYesNoNo) != kIdYes) {
      doc.m_busy = 0;
      return 0;
    }
  }
  // Burst files: a file left under the name from an earlier export is
  // never mailed, as only a file the run completed is.
  const bool burstPass = burst && isBurstType(type);
  bool documentOpen = true;
  std::vector<int32_t> burstStarts;
  // The print run.
  const int overwriteAsked = type == kExportTypeResultSet ? 0 : askOverwrite;
  doc.dialogs().SetWaitCursor(true);
  // One pass of the export: true when it wrote its file through to the
  // end. A counting pass lays out every page and writes none, and its
  // file is never kept.
  auto runPass = [&](bool counting) {
    bool written = false;
    if (!doc.BeginPrintSession() || doc.output().m_RunState != kRunGoOn) {
      doc.EndPrintSession();
      EndExportFile(false);
      result = 0;
      return false;
    }
    // The export driver into the slot.
    ModuleHandle driver = m_loadDriver ? m_loadDriver(driverPath, DriverVersion(type)) : nullptr;
    if (!driver) {
      doc.dialogs().DefaultBeep();
      doc.m_busy = 0;
      msg.ShowError(resourceString(kStrNoPrinterInfo));
      doc.EndPrintSession();
      EndExportFile(false);
      result = 0;
      return false;
    }
    // The printer library stays loaded while the export driver holds the
    // slot, and goes back into it afterwards with its job: the export
    // types lay out other values over the same job bytes.
    ModuleHandle printer = doc.output().m_hOutputDriver;
    const OutputJobRecord printerJob = *doc.output().m_pJobRecord;
    doc.output().m_hOutputDriver = driver;
    m_outputPrepared = false;
    documentOpen = true;

    // Begin.
    result = 1;
    if (page) {
      // A driver that could not begin its document wrote no file: the
      // export failed, whatever the driver said.
      if (void* begin = doc.output().DriverEntry(kOrdBeginDoc)) doc.m_busy = startExportJob(*this, begin);
      if (!doc.m_busy) result = 0;
    } else {
      const bool both = doc.output().DriverEntry(kRecBeginRecords) && doc.output().DriverEntry(kRecPutField);
      doc.m_busy = both ? 1 : 0;
      // A record driver that cannot begin or take fields writes nothing:
      // saying so, rather than reporting an export that did not happen.
      if (!both) {
        msg.ShowError(resourceString(kStrCannotStartJob));
        result = 0;
      }
    }
    // Run.
    if (doc.m_busy) {
      doc.dialogs().EnableMainWindow(false);
      doc.m_exportFileName = name;  // the progress dialog names the file
      doc.OpenProgressDialog(1);
      doc.m_bExportRun = true;
      setRunAbortPump(&pumpDocumentRun, &doc);
      if (page) {
        // A run that ended with an error, or found no record to open
        // the file for (both told by the run), left no complete file:
        // the export failed.
        const int32_t start = doc.m_runSettings.startPage, end = doc.m_runSettings.endPage;
        if (counting) doc.m_runSettings.startPage = doc.m_runSettings.endPage = kNoEndingPage;
        if (burstPass) {
          BurstFiles files(*this, name, documentOpen, burstStarts, counting);
          if (!counting) files.m_fileCounts = BurstFiles::PageCounts(burstStarts, doc.m_nLastPage);
          doc.RunWithReportRun([&files](KesReportRun& run) {
            run.m_burst = &files;
            run.RunReport();
            return 1;
          }, false);
        } else {
          doc.RunReport();
        }
        doc.m_runSettings.startPage = start;
        doc.m_runSettings.endPage = end;
        // Pages that print a page total counted over other data would not
        // agree with it: the export fails, saying so.
        if (!counting && doc.output().m_RunState == kRunGoOn && !doc.RunMatchesCount())
          doc.output().EndRun(kRunFailed);
        written = doc.output().m_RunState == kRunGoOn && m_outputPrepared;
        if (!written) result = 0;
      } else {
        m_bandOnly = overwriteAsked;
        result = ExportRecords();
        m_bandOnly = 1;
        written = result != 0;
      }
      setRunAbortPump(nullptr, nullptr);
      doc.m_bExportRun = false;
      if (doc.output().m_RunState == kRunCancelled) {
        result = 0;
        written = false;
      }
    }
    // End. A driver that could not finish its file says so by its answer
    // (a record driver with the system's reason in the job block).
    if (page) {
      if (documentOpen) EndPageDocument(written);
      ReleaseJobHandles();
    } else if (m_recordOutputStarted) {
      if (auto end = reinterpret_cast<RecordOrdinalFn<kRecEndRecords>::type>(doc.output().DriverEntry(kRecEndRecords))) {
        if (!end(m_recordJob.data()) && m_recordJob.status() == kRecCannotWrite)
          ExportFileFailed(m_recordJob.fileName());
        else {
          // Letters the file's code page lacks, said once for the file;
          // figures too wide for their column, named by the first.
          if (const uint32_t replaced = m_recordJob.replacedLetters())
            msg.ShowWarningFormat2(resourceString(kStrLettersReplaced), replaced, codePageName(m_recordJob.filePage()));
          const size_t cut = m_recordJob.cutColumn(), more = m_recordJob.columnsCut();
          if (cut > 0 && cut <= m_recordColumns.size()) {
            const std::string field = DbfWarningLine(*m_recordColumns[cut - 1]);
            msg.ShowWarning(more > 2    ? formatMessageText(kFiguresCutInMore, {field, int(more - 1)})
                            : more == 2 ? formatMessageText(kFiguresCutInOneMore, {field})
                                        : formatMessageText(kFiguresCut, {field}));
          }
        }
      }
      m_recordOutputStarted = 0;
      m_recordColumns.clear();
    }
    doc.EndPrintSession();
    doc.EndProgressDialog();
    doc.dialogs().EnableMainWindow(true);
    // The file replaces the one of its name only when the run wrote it
    // through to the end.
    if (!EndExportFile(written && !counting)) {
      written = false;
      result = 0;
    }
    doc.output().m_hOutputDriver = printer;
    *doc.output().m_pJobRecord = printerJob;
    freeModule(driver);
    return written;
  };
  // A report that prints its page count (LASTPAGE()) is laid out once
  // more before, in the export's own pages: the count is that of the
  // pages the export writes (the pages of each file of a burst run), not
  // a page number that a group's Reset Page begins again.
  bool written = true;
  const CKesComposite* counted = doc.composite();
  doc.m_countedData = {};
  if (page && counted && counted->HasFlaggedField()) {
    doc.m_runFoundNothing = false;
    doc.NoteCountedData(true);
    written = runPass(true) && !doc.m_runFoundNothing;
    doc.NoteCountedData(false);
    doc.m_nLastPage = doc.m_nReportPage;
    if (!written) result = 0;
  }
  if (written) written = runPass(false);
  doc.dialogs().SetWaitCursor(false);
  // Afterwards: mail or browser only for a file this run wrote.
  doc.dialogs().SyncLayoutCursor();
  doc.m_busy = 0;
  m_lastExportWritten = written;
  if (!written) return result;
  // A burst run's result is its files', whatever the mails answered.
  if (doc.m_bMailExport && burst) {
    if (burstPass) MailBurstFile(name, 0, true);
    else MailExport(name);
    return result;
  }
  if (doc.m_bMailExport) return MailExport(name);
  if (type == kExportTypeHtml && m_html.openInBrowser) OpenInBrowser(name);
  return result;
}

// ---- Output names and burst files ----

bool CKesExport::CheckExportTargets(const std::string& name) {
  CKesDoc& doc = *m_pDoc;
  if (!doc.CheckOutputTarget(name)) return false;
  if ((m_exportType == kExportTypeXbase || m_exportType == kExportTypeResultSet) &&
      !doc.CheckOutputTarget(dbtPathBeside(name)))
    return false;
  if (m_exportType == kExportTypeHtml) {
    // The pictures go into a folder (made when missing); a file of that
    // name never takes them.
    const std::string images = HtmlPathHelper::ImageDirectoryFor(m_html.imageDirectory, name);
    struct stat st {};
    if (!images.empty() && ::stat(images.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
      doc.messages().ShowErrorFormat(resourceString(kStrNotAFolder), images);
      return false;
    }
  }
  return true;
}

int CKesExport::GetOutputName(std::string& name) const {
  setFileExtension(name, DefaultExtension(m_exportType), false);
  const CKesComposite* c = m_pDoc ? m_pDoc->composite() : nullptr;
  if (!c) return 1;
  for (int i = 0; i < 100; ++i) {
    const TableSlot* t = c->tableSlot(i);
    if (t && sameFile(t->path, name)) return 0;
  }
  return 1;
}

bool CKesExport::BurstFileBreaks(int outermostBrokenLevel, int burstLevelCode) {
  const int chosen = burstLevelCode - 10;
  // A code that names no level keeps the outermost group.
  return outermostBrokenLevel >= 0 && outermostBrokenLevel <= (chosen >= 0 && chosen < 8 ? chosen : 0);
}

}  // namespace kes
