/*
** The report run over the document: the host that answers the run from
** the document and its composite, and CKesDoc::RunReport, which puts the
** value formatter, the sample pictures and the run together for one run
** to the driver in the document's slot.
*/
#include "document/report_run_host.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "data/xbase/composite_xbase.h"
#include "document/doc_group_run.h"
#include "document/kes_doc.h"
#include "resources/message_format.h"
#include "document/kes_export.h"
#include "document/rep_io.h"
#include "model/table_slot.h"
#include "output/html_paths.h"
#include "output/job_record.h"
#include "output/value_format.h"
#include "platform/edition.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/metafile.h"
#include "resources/strings.h"

namespace kes {

const BandLine& DocReportRunHost::bandLine(int line) const { return m_doc.bandLine(line); }

int DocReportRunHost::lastBandLine() const { return m_doc.lastBandLine(); }

int DocReportRunHost::StartPass(int, bool) {
  // Every pass reads the records from the start: the data layer runs the
  // query again (the Xbase layer prepares and rewinds its files).
  m_c.m_runMode = 3;
  m_c.m_runHasData = false;
  // The footer charts collect this pass's points; the header charts keep
  // theirs from before the run.
  m_c.ResetFooterCharts();
  // A report sorted here reads its records in the sorted record file's order.
  if (const int s = m_c.OpenRecordFileForRead(&m_doc.m_componentsFile)) return s;
  return m_c.OpenRunData(true);
}

bool DocReportRunHost::DigestsRecords() const { return m_doc.m_countedData.noted; }

void DocReportRunHost::NoteRecordsDigest(uint64_t digest) { m_doc.m_runRecordsDigest = digest; }

bool DocReportRunHost::PrepareExportFile() {
  CKesExport* e = m_doc.exportSettings();
  return !e || !e->m_prepareExportFile || e->m_prepareExportFile(*e) != 0;
}

void DocReportRunHost::ShowRunMessage(uint32_t stringId, long argument) {
  if (argument < 0) m_doc.messages().ShowMessageId(stringId);
  else m_doc.messages().ShowMessageFormat(resourceString(stringId), argument);
}

void DocReportRunHost::ShowRunText(std::string_view text) { m_doc.messages().ShowMessageText(text); }
void DocReportRunHost::ShowRunWarning(std::string_view text) { m_doc.messages().ShowWarningOwned(nullptr, text); }

void DocReportRunHost::EvaluatePageFields(int pageNo) {
  m_doc.m_nPageNo = pageNo;
  if (m_run) {
    m_doc.m_nReportPage = m_run->m_reportPage;
    m_doc.m_nCopyNo = m_run->m_copyNo;
  }
  // The calculations that read a page counter take the new page's, in
  // the current values and in the previous ones the footers show.
  m_c.EvaluateWithSwappedValues();
}

const FieldRecord* DocReportRunHost::CopiesField() const {
  const FieldRecord* f = m_c.FieldByIndex(uint32_t(m_doc.m_page.fieldIndex));
  return f && CKesDoc::isTotallableField(f) ? f : nullptr;
}

void DocReportRunHost::WaitForPage(bool last) {
  // By the last page every record is read: the preview shows the counts.
  if (last && m_doc.m_runMode == 0) m_c.ShowRunEndCounts();
  if (m_doc.m_previewWaitForPage) m_doc.m_previewWaitForPage(m_doc, last);
}

GroupTotals* DocReportRunHost::groupRun() { return &m_doc.groupRun().totals(); }

bool DocReportRunHost::RecordCacheOn() const { return m_c.m_recordCacheOn; }

int DocReportRunHost::BeginRecordCache() { return m_c.BeginRecordCache(); }

int DocReportRunHost::EndRecordCache() { return m_c.EndRecordCache(); }

// Progress goes to the document's progress dialog (copies are 1-based
// here, 0-based there).
void DocReportRunHost::PostRunProgress(int copy) { m_doc.PostRunProgress(copy - 1); }

void DocReportRunHost::PostProgress(int32_t records, int force) {
  m_doc.m_runRecordsProcessed = records;
  m_doc.PostProgress(force);
}

void DocReportRunHost::UpdateRunProgress(int32_t page) {
  m_doc.m_nReportPage = page;
  m_doc.UpdateRunProgress();
}

void CKesDoc::FillRunSettings(RunSettings& s) const {
  // The page records store these options as 0 when they are on.
  const PageRecordSettings& pr = m_reportFiles.m_pageRecord;
  s.suppressRecordLines = pr.recordLines == 0;
  s.compressLines = pr.compress == 0;
  s.recordCopies = std::max<int32_t>(1, pr.recordCopies);
  if (pr.linesPerInch > 0) s.linesPerInch = int16_t(pr.linesPerInch);
  s.headersInSummary = pr.summary == 0;
  s.breakRecordAcrossPages = pr.recordBreak == 0;
  s.fixedRecordHeight = PageMeasureTo720(pr.recordHeight);
  s.semicolonBreaksLine = isXbase() && pr.semicolon == 0;
  s.landscape = m_page.landscape != 0;
  s.metric = m_page.measureMode != 1;
  s.defaultFont = m_output.m_defaultFontIndex;
  s.defaultSize = m_docFonts.defaultSize;
  if (m_pExport) {
    s.exportType = m_pExport->m_exportType;
    s.exportOptions = m_pExport->m_viewerOptions;
    // An HTML export writes its charts as pictures of the options' type
    // into their folder.
    if (m_bExportRun && s.exportType == kExportTypeHtml) {
      const CKesExport& e = *m_pExport;
      s.htmlPage = e.FileOfType(kExportTypeHtml);
      s.htmlImageDir = HtmlPathHelper::ImageDirectoryFor(e.m_html.imageDirectory, s.htmlPage);
      s.htmlImageType = HtmlPathHelper::ImageType(e.m_html.imageFormat);
    }
  }
  if (m_pRepIO) {
    s.textNoPageBreaks = m_pRepIO->m_kept.mail.noMargins != 0;
  }
  RunUnits& u = s.units;
  u.screenX = gdi::screenDpiX();
  u.screenY = gdi::screenDpiY();
  if (m_output.m_pJobRecord) {
    // The resolution the driver converts the run's device values with: an
    // export driver's job keeps it at its own offsets, and the printer's
    // offsets there hold other bytes (the export file's name).
    size_t dpiX = kJobPrinterDpiX, dpiY = kJobPrinterDpiY;
    if (m_bExportRun && s.exportType == kExportTypeHtml) dpiX = kJobHtmlDpiX, dpiY = kJobHtmlDpiY;
    else if (m_bExportRun && s.exportType == kExportTypeRtf) dpiX = kJobRtfDpiX, dpiY = kJobRtfDpiY;
    const uint8_t* job = m_output.m_pJobRecord->data();
    if (jobInt(job, dpiX) > 0) u.deviceX = jobInt(job, dpiX);
    if (jobInt(job, dpiY) > 0) u.deviceY = jobInt(job, dpiY);
  }
  // The layout's own grid: the columns and rows its items stand on.
  u.columnsPerInch = m_nPitch > 0 ? m_nPitch : 10;
  u.pixelsPerColumn = ColumnWidthPixels();
  u.rowsPerInch = m_nLinesPerInch > 0 ? m_nLinesPerInch : 10;
  u.pixelsPerRow = LineHeightPixels();
  // Records laid across (the Record Layout's columns in Across order) and
  // Down-order columns step right by the record width, in 1/720 inch (a
  // report that sets none shares its printable width among them); a
  // record holds no more than the layout's 254 columns.
  s.across = std::max(1, pr.recordColumnsLess1 + 1);
  s.columnWidth = std::clamp(PageMeasureTo720(RecordColumnWidth()), 0, kLayoutColumns * 720 / u.columnsPerInch);
  s.printableRight = ColumnsToPixels(std::max(m_printableWidth, 0));
}

PictureSource DocReportRunHost::PictureFor(PictureItem& item) {
  PictureSource s;
  if (item.fieldIndex < 0) {
    s.index = uint32_t(m_doc.PictureIdentity(item));
    for (int k = 0; k < 4; ++k) s.rect[k] = item.frame[k];
    return s;
  }
  // The file name is the field's text as the item's band shows it.
  const FieldRecord* f = m_c.FieldByIndex(uint32_t(item.fieldIndex));
  const uint8_t* value = f && m_run && f->type() == 0 ? m_run->GetFieldValueForBand(f, bandLine(item.bandLine).kind)
                                                     : nullptr;
  size_t length = 0;
  if (value) {
    const size_t size = size_t(std::max(m_c.GetValueSize(f), 0));
    while (length < size && value[length]) ++length;
    while (length > 0 && value[length - 1] == ' ') --length;
  }
  m_doc.LoadFieldPicture(item, std::string_view(reinterpret_cast<const char*>(value), value ? length : 0));
  s.index = uint32_t(item.outputPicture);
  for (int k = 0; k < 4; ++k) s.rect[k] = item.outputRect[k];
  return s;
}

// An OLE object goes to the driver as its client item's painter with the
// item's scaling, sizes and drawing aspect.
// The handle table holds its own copy of the picture (a QPicture shares
// its data) while the driver plays it.
uint32_t DocReportRunHost::ChartPictureFor(ChartEntry& item, bool previousGroup) {
  std::shared_ptr<const gdi::Metafile> picture =
      m_doc.imbedChart(item, previousGroup, [this](const FieldRecord& field, int kind) {
        return m_run ? m_run->GetFieldValueForBand(&field, kind) : field.value;
      });
  return picture ? gdi::registerMetafile(std::make_unique<gdi::Metafile>(*picture)) : 0;
}

void DocReportRunHost::ReleaseChartPicture(uint32_t id) { gdi::deleteMetafile(id); }

OleSource DocReportRunHost::OleObjectFor(LayoutItem& item) {
  OleSource s;
  CKesCntrItem* client = m_doc.FindClientItemFor(item);
  if (!client) return s;
  CKesDoc::RegisterClientItem(*client);
  s.clientItem = client->painterId;
  s.scaling = client->scaling;
  for (int k = 0; k < 2; ++k) {
    s.natural[k] = client->natural[k];
    s.display[k] = client->display[k];
  }
  s.aspect = client->aspect;
  return s;
}

int CKesDoc::RunReport() { return RunReportOrPattern(false); }

int CKesDoc::RunTestPattern() { return RunReportOrPattern(true); }

ValueFormatSettings CKesDoc::RunValueFormatSettings() const {
  ValueFormatSettings formatSettings;
  formatSettings.trueText = m_settings.trueText;
  formatSettings.falseText = m_settings.falseText;
  formatSettings.fill = m_pComposite ? m_pComposite->m_hardSpace : formatSettings.fill;
  formatSettings.landscape = m_page.landscape != 0;
  return formatSettings;
}

int CKesDoc::WidestPrintedDate(FieldRecord* field, std::string* text) {
  const ValueFormatSettings formatSettings = RunValueFormatSettings();
  KesValueFormat format(m_settings.locale, m_dateText, m_timeText, m_output, formatSettings);
  return format.WidestDateText(field, text);
}

// Inserts are formatted as the run formats values, by a formatter of
// their own: an insert is made while the run's formatter may be in use.
size_t CKesDoc::FormatInsertValue(FieldRecord* field, char* out, size_t room) {
  if (room == 0) return 0;
  out[0] = 0;
  if (!field->value || !m_pComposite) return 0;
  m_insertFormatSettings = RunValueFormatSettings();
  if (!m_pInsertFormat)
    m_pInsertFormat = std::make_unique<KesValueFormat>(m_settings.locale, m_dateText, m_timeText, m_output,
                                                       m_insertFormatSettings);
  const bool text = (field->type() & (kKindNumeric | kKindDate | kKindTime | kKindDateTime)) == 0;
  const int width = field->width;
  if (text && field->type() != kKindLogical) field->width = m_pComposite->GetValueSize(field);
  uint8_t printed[kItemTextSize];
  const int n = m_pInsertFormat->FormatFieldValue(field, printed, nullptr, -1, kFormatCounted, nullptr);
  field->width = width;
  const size_t length = std::min(size_t(std::max(n, 0)), room - 1);
  std::memcpy(out, printed, length);
  out[length] = 0;
  return length;
}

int CKesDoc::RunReportOrPattern(bool testPattern) {
  return RunWithReportRun([testPattern](KesReportRun& run) {
    if (testPattern) run.RunTestPattern();
    else run.RunReport();
    return 1;
  }, testPattern);
}

int CKesDoc::RunRecordExport(RecordExportSink& sink, const RecordExportSettings& settings,
                             const std::function<int()>& prepareXbase) {
  int result = 0;
  RunWithReportRun([&](KesReportRun& run) { return result = run.ExportRecords(sink, settings); }, false,
                   prepareXbase, false);
  return result;
}

int CKesDoc::RunWithReportRun(const std::function<int(KesReportRun&)>& body, bool testPattern,
                              const std::function<int()>& prepareXbase, bool readsAhead) {
  CKesComposite* c = composite();
  if (!c) return kRunFailed;
  const ValueFormatSettings formatSettings = RunValueFormatSettings();
  KesValueFormat format(m_settings.locale, m_dateText, m_timeText, m_output, formatSettings);
  const KesDocPictures pictures = Pictures();
  DocReportRunHost host(*this, *c);
  KesReportRun run(m_output, host, *c, format, pictures);
  host.m_run = &run;
  run.m_settings = m_runSettings;
  // The Xbase engine holds the master file of a report read from a file;
  // the composite's slot exists only for one set up through File New.
  run.m_settings.hasMasterTable =
      isXbase() ? c->xbase().fileSlot(0) != nullptr : c->m_slots[0] && c->m_slots[0]->path[0];
  run.m_settings.topMargin = m_topMargin720;
  run.m_settings.bottomMargin = m_bottomMargin720;
  run.m_settings.preview = m_bPreviewOpen;
  run.m_settings.exporting = m_bExportRun;
  run.m_settings.bandColours = m_settings.bandColours != 0;
  FillRunSettings(run.m_settings);

  const int savedMode = c->m_runMode;
  const bool savedAccumulate = c->m_accumulateTotals;
  m_bRunActive = true;
  HandPicturesToDriver();
  // The fetch runs the group step: breaks, totals and their resets.
  c->m_accumulateTotals = true;
  if (testPattern || (!isXbase() && !readsAhead)) {
    body(run);
  } else if (!isXbase()) {
    if (BeginSqlReadAhead()) body(run);
    else m_output.EndRun(kRunFailed);
    EndSqlReadAhead();
  } else if ((prepareXbase ? prepareXbase() : PrepareXbaseRun()) == 0) {
    body(run);
    ResetXbaseFiles();
  } else {
    m_output.EndRun(kRunFailed);
  }
  if (!testPattern && m_runMode == 0) c->ShowRunEndCounts();
  m_bRunActive = false;
  FreeRunPictures();
  c->m_runMode = savedMode;
  c->m_runHasData = false;
  c->m_accumulateTotals = savedAccumulate;
  c->ResetRecordRange(true);
  m_runRecordsProcessed = run.m_recordsProcessed;
  m_runFoundNothing = run.m_foundNothing;
  return m_output.m_RunState;
}

}  // namespace kes
