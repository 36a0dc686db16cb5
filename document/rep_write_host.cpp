/*
** The document's side of saving: CKesRepIO answers the report writer
** (reportfile/report_writer.h) from the document, the composite and their
** settings, and hands it the records the document writes itself. The
** writer keeps nothing of the document between saves.
*/
#include <algorithm>
#include <ctime>
#include <iterator>

#include "charts/kes_chart.h"
#include "data/xbase/composite_xbase.h"
#include "composite/data_access.h"
#include "document/kes_doc.h"
#include "document/kes_export.h"
#include "document/rep_io.h"
#include "output/font_table.h"
#include "platform/edition.h"
#include "reportfile/report_writer.h"
#include "resources/strings.h"

namespace kes {

namespace {
constexpr char kCannotOpenLibrary[] = "Cannot open library file\r\n%s";
constexpr char kErrorOpeningReport[] = "Error opening report:\r\n%s";
}  // namespace

// Returns 1 with the open handle in *library, which the caller then holds. On 0 *library is null
// and path is empty, so a caller that still needs the name must pass a copy. Mode 1 opens for
// reading and writing, other modes for reading. An empty path fails without a message, and oem may
// be null.
int CKesDoc::OpenReportLibrary(std::string& path, LibraryHandle** library, int mode, bool* oem) {
  *library = nullptr;
  if (oem) *oem = false;
  if (path.empty()) return 0;
  // The kind goes in as a report library and is tested again after the call, since the library
  // found may be of another kind.
  int16_t kind = kLibraryReports;
  LibraryHandle* h = m_reportFiles.OpenLibrary(path, kLibShareDenyWrite, mode == 1 ? kLibReadWrite : kLibRead, &kind,
                                               512);
  if (!h) {
    // The status bar names the file that failed.
    const bool cannotOpen = m_reportFiles.LibraryError == kLibErrOpen;
    if (m_setStatusPrompt) m_setStatusPrompt(fileDialogs().DisplayFileName(path.c_str()));
    messages().ShowErrorFormat(cannotOpen ? kCannotOpenLibrary : kErrorOpeningReport, path.c_str());
    path.clear();
    return 0;
  }
  // An older OEM library is only read.
  if (kind != kLibraryReports && !(kind == kLibraryOemReports && mode != 1)) {
    // The library did open, so its handle must be given back before the refusal. No message is
    // shown on this path. An OEM library ends here in mode 1; in other modes it passes and sets
    // *oem.
    m_reportFiles.CloseLibrary(h);
    path.clear();
    return 0;
  }
  if (oem) *oem = kind == kLibraryOemReports;
  *library = h;
  return 1;
}

namespace {

// Stands between the writer and the document. It holds two references and no data of its own, so
// both objects must outlive it; what has to last between calls, such as the font numbers, sits in
// CKesRepIO.
class WriteHost : public ReportWriterHost {
 public:
  explicit WriteHost(CKesRepIO& io) : m_io(io), m_doc(*io.m_pDoc) {}

  // Expects a fresh d: the boxes, pictures and charts are appended to its lists, and
  // hasExportCommands is or-ed and not cleared first. The composite must exist, as it is used
  // without a test.
  void FillWriteData(ReportWriteData& d) override {
    CKesComposite& c = *m_doc.composite();
    d.fieldList = c.firstField();
    d.prePass1 = c.m_prePass1;
    d.prePass2 = c.m_prePass2;
    d.levelLists = c.m_levelLists;
    d.tables = c.m_slots;
    for (const ExportCommand* e : c.m_exportCommands) d.hasExportCommands = d.hasExportCommands || e;
    // The export commands go back with their data, in their slots.
    for (size_t i = 0; i < d.exportCommands.size() && i < c.m_exportCommands.size(); ++i) {
      const ExportCommand* e = c.m_exportCommands[i];
      // An empty slot leaves its entry untouched, so that a command keeps the same slot number on
      // both sides. The loop ends with the shorter of the two arrays.
      if (!e) continue;
      d.exportCommands[i].name = e->name;
      d.exportCommands[i].text = e->source;
      d.exportCommands[i].data = e->data;
    }
    d.textItems = m_doc.textItems();
    // The lists get plain pointers; the document goes on owning the objects and must not drop them
    // while the writer works.
    for (auto& x : m_doc.m_boxes) d.boxes.push_back(x.get());
    for (auto& p : m_doc.m_pictures) d.pictures.push_back(p.get());
    for (auto& e : m_doc.m_charts) d.charts.push_back(e.get());

    d.comment = m_io.m_summary.comments;
    // The whole source array is copied, so d.serial needs at least as much room.
    std::copy(std::begin(m_doc.m_szSerialNumber), std::end(m_doc.m_szSerialNumber), d.serial);
    // Fetched once, as the charset, the path and the alias of the text file are all taken from it
    // further down.
    TextFileSettings textFile;
    c.GetTextFileSettings(textFile);
    d.textFileCharset = uint8_t(textFile.charset);
    d.hardSpace = c.m_hardSpace;
    d.designerPassword = m_doc.m_strDesignerPassword;
    d.runtimePassword = m_doc.m_strRuntimePassword;
    d.datetimeAnswer = m_io.m_datetimeAnswer;
    d.userSqlReport = m_doc.m_bUserSqlReport;
    // The report's own statement goes with it: the reader opens the master
    // slot from it.
    if (const std::string* statement = c.dataAccess().ReportStatement()) d.userSql = *statement;
    d.relativePaths = m_doc.m_bRelativeTablePaths;
    d.textFilePath = textFile.path;
    d.textFileAlias = textFile.alias;
    // The target is set by WriteToStorage or WriteToLibrary before the writer runs; for a library
    // save it is the path of the library and not the entry name.
    d.reportPath = m_io.m_writeTarget;

    const LocaleSettings& l = m_doc.m_settings.locale;
    d.decimal = l.decimal;
    d.thousand = l.thousand;
    d.negCurrency = l.negCurrency;
    d.currencyBefore = l.currencyBefore;
    d.currency = l.currency;
    d.longDate = l.longDate;
    d.shortDate = l.shortDate;
    d.am = l.am;
    d.pm = l.pm;
    d.timeSeparator = l.timeSeparator;
    d.timePicture = l.timeFlags;
    d.trueText = m_doc.m_settings.trueText;
    d.falseText = m_doc.m_settings.falseText;
    d.screenPixelsX = uint16_t(m_doc.m_pixelsPerInchX);
    d.screenPixelsY = uint16_t(m_doc.ScreenDpiY());
    d.snapToGrid = m_doc.m_snapTo;
    d.layoutLinesPerInch = uint8_t(m_doc.m_nLinesPerInch);
    // Without export settings these members keep the values d came with.
    if (const CKesExport* e = m_doc.exportSettings()) {
      d.exportType = e->m_exportType;
      d.html = e->m_html;
      d.textExportOptions = e->m_textFlags;
      d.exportBand1 = e->m_dbfBand;
      d.exportBand2 = e->m_worksheetBand;
      d.viewerOptions = uint8_t(e->m_viewerOptions);
      d.delimited6 = e->m_textData;
      d.delimited7 = e->m_merge;
      d.fileText = e->FileOfType(kExportTypeText);
      d.fileXbase = e->FileOfType(kExportTypeXbase);
      d.fileWorksheet = e->FileOfType(kExportTypeWorksheet);
      d.fileRtf = e->FileOfType(kExportTypeRtf);
      d.fileDelimited6 = e->FileOfType(kExportTypeTextData);
      d.fileDelimited7 = e->FileOfType(kExportTypeMerge);
      d.fileViewer = e->FileOfType(kExportTypeViewer);
    }
    d.mail = m_io.m_kept.mail;
    // The current printer is the report's.
    d.printerDevice = m_doc.m_printerDevice;
    d.printerDriver = m_doc.m_printerDriver;
    d.printerPort = m_doc.m_printerPort;
  }
  void RefreshRunState() override { m_doc.RefreshRunState(1, 1); }
  FieldRecord* OrderByDependency() override { return m_doc.composite()->OrderByDependency(); }
  int IndexOfField(const FieldRecord* f) override { return m_doc.composite()->IndexOfField(f); }
  // A negative index means no field. It has to be caught before the cast, which would turn -1 into
  // 4294967295.
  FieldRecord* FieldByIndex(int i) override {
    return i < 0 ? nullptr : m_doc.composite()->FieldByIndex(uint32_t(i));
  }
  // Besides counting, this makes room for one written index per font. It must therefore run before
  // FontWrittenIndex and SetFontWrittenIndex, which index the vector unchecked. New places start
  // at 0, and places already there keep their values.
  int FontCount() override {
    const int n = int(m_doc.output().m_FontTable.count());
    m_io.m_fontWrittenIndex.resize(size_t(n), 0);
    return n;
  }
  std::string FontFace(int i) override {
    return std::string(fontEntryFace(m_doc.output().m_FontTable.entry(size_t(i))));
  }
  uint8_t FontWrittenIndex(int i) override { return m_io.m_fontWrittenIndex[size_t(i)]; }
  void SetFontWrittenIndex(int i, uint8_t v) override { m_io.m_fontWrittenIndex[size_t(i)] = v; }
  int CharacterColumn(const LayoutItem& item, bool) override { return item.column; }
  int32_t BandPosition(int line) override { return m_doc.bandLine(line).bottom; }
  // The height is handed out whatever the answer is; the result only says whether the line's mode
  // is 0, the automatic one.
  bool AutomaticBandHeight(int line, int32_t* height) override {
    const BandLine& b = m_doc.bandLine(line);
    *height = b.pixelHeight;
    return b.heightMode == 0;
  }
  // The report files object works out the stored forms from the two plain passwords and keeps them
  // in its own members, so they can be read only after the call.
  void StorePasswords(std::string& designer, std::string& runtime) override {
    ReportFiles& rf = m_doc.reportFiles();
    rf.StorePasswords(m_doc.m_strDesignerPassword, m_doc.m_strRuntimePassword);
    designer = rf.m_strDesignerStoredForm;
    runtime = rf.m_strRuntimeStoredForm;
  }
  // The chart body follows the entry's layout; an entry without a chart
  // object stores a chart without series, so the record still reads.
  bool SerializeChart(const ChartEntry& entry, ByteWriter& out) override {
    if (entry.chart) entry.chart->Serialize(out);
    else CKesChart(nullptr).Serialize(out);
    return true;
  }
  int PutBandSortRecords() override { return m_io.PutBandSortRecords(); }
  int PutPageRecords() override { return m_io.PutPageRecords(); }
  int PutCriteriaRecords() override { return m_io.PutCriteriaRecords(); }
  int WriteVerdict(int result, int32_t chain) override { return m_io.WriteVerdict(result, chain); }
  ReportDataSources* DataSources() override { return m_doc.composite()->dataAccess().reportDataSources(); }
  bool IsXbase() override { return isXbase(); }
  // Step 1 puts the master table and its index, any other step the scope and the alias. The table
  // has to come before the index, because the reader refuses an index record with no master record
  // before it, and the index before the scope, whose keys are read by the index's key type. A
  // failed put skips the rest of its step.
  int PutXbaseDataRecords(int step) override {
    if (step == 1) return m_io.WriteMasterTableRecords() || m_io.WriteMasterIndexRecord();
    if (m_io.WriteScopeRecords(true) || m_io.WriteScopeRecords(false)) return 1;
    // The alias record is put only for a master slot with an alias; otherwise the step ends well
    // without it.
    const XbaseFileSlot* m = m_doc.composite()->xbase().fileSlot(0);
    return m && m->alias[0] ? m_io.stream().PutStringRecord(4, m->alias) : 0;
  }
  std::vector<int> XbaseRelatedSlots() override { return m_io.XbaseRelationOrder(); }
  int PutXbaseRelationRecords(int slot) override { return m_io.WriteRelationRecords(slot, 0); }
  std::time_t Clock() override { return std::time(nullptr); }
  void SetWaitCursor(bool) override {}
  // Works on a copy of the target, because the document's method empties the path when it fails.
  // The handle is left in m_pReportLibrary of the report files on success; on failure that member
  // is not touched.
  bool OpenReportLibrary() override {
    std::string path = m_io.m_writeTarget;
    LibraryHandle* h = nullptr;
    if (!m_doc.OpenReportLibrary(path, &h, 1, nullptr)) return false;
    m_doc.reportFiles().m_pReportLibrary = h;
    return true;
  }
  // Shown with or without a main window: a save may come before one exists.
  void ShowWritingReportError(const char* what) override {
    m_doc.messages().ShowErrorOwnedFormat(m_doc.dialogs().MainWindow(), resourceString(735), what);
  }
  bool WriteObjectParts(CompoundFileWriter& storage) override { return m_doc.WriteClientItems(storage); }

 private:
  CKesRepIO& m_io;
  CKesDoc& m_doc;
};

}  // namespace

// The host must be declared before the writer: members are built in the order of declaration, and
// the writer is given a reference to the host. Destruction runs the other way, so the writer goes
// first.
struct CKesRepIO::WriterParts {
  WriteHost host;
  ReportWriter writer;
  WriterParts(CKesRepIO& io, RecordStream& stream, ReportFiles& files)
      : host(io), writer(host, stream, files) {}
};

// Defined where WriterParts is complete, so that the delete runs the destructors of both parts.
void CKesRepIO::WriterPartsDeleter::operator()(WriterParts* parts) const { delete parts; }

// The parts are made on first use and then kept, so later saves go through the same writer, bound
// to the same stream and report files.
ReportWriter& CKesRepIO::writer() {
  if (!m_writerParts) m_writerParts.reset(new WriterParts(*this, m_stream, m_pDoc->reportFiles()));
  return m_writerParts->writer;
}

// The target must be set before the writer starts, since the host and WriteMasterTableRecords both
// read it. A failed save also clears m_bSaved, even if an earlier one had set it.
int CKesRepIO::WriteToStorage(const std::string& path) {
  m_writeTarget = path;
  int r = writer().WriteReportFile(path, m_summary);
  m_bSaved = r == 0;
  return r;
}

// Here the target is the library that the host's OpenReportLibrary opens. Unlike WriteToStorage
// this leaves m_bSaved as it was.
int CKesRepIO::WriteToLibrary(const std::string& libraryPath, std::string_view entryName) {
  m_writeTarget = libraryPath;
  return writer().WriteToLibrary(entryName);
}

}  // namespace kes
