/*
** The document's side of reading a report: CKesRepIO answers the report
** reader (reportfile/report_reader.h). Each record the loop hands on is
** read within its own length; a record shorter than its layout or a text
** without its end ends the read as a damaged report.
*/
#include <algorithm>
#include <cstring>
#include <string_view>

#include "document/kes_doc.h"
#include "document/rep_io.h"
#include "document/rep_read_items.h"
#include "composite/report_read_sources.h"
#include "platform/bytes.h"
#include "platform/compound_file.h"
#include "platform/edition.h"
#include "reportfile/report_files.h"
#include "reportfile/report_reader.h"
#include "resources/strings.h"

namespace kes {

namespace {

// Report-level record types the document reads.
enum : uint32_t {
  kRdCurrency = 21,
  kRdTrueText = 22,
  kRdFalseText = 23,
  kRdFormatsNarrow = 79,
  kRdScreen = 88,
  kRdComment = 98,
  kRdOlderGeneration = 106,
  kRdDatetimeAnswer = 118,
  kRdFormats = 129,
  kRdSerial = 147,
};

class ReadHost : public ReportReaderHost {
 public:
  explicit ReadHost(CKesRepIO& io) : m_io(io), m_doc(*io.m_pDoc) {}

  void BeginRead() override {
    m_io.ResetSummaryInfo();
    m_doc.SetModifiedFlag(false);
  }
  void ResetReaderState(bool keepDataSource) override { m_io.ResetTableReadState(keepDataSource); }
  void ClearDataModel() override {
    CKesComposite& c = *m_doc.composite();
    c.ClearDataModel();
    // Record 81 sets the text file's character set again.
    c.SetTextFileCharset(0);
    c.m_criteria.clear();
  }
  void InstallFieldDeletedCallback() override {
    m_previousHook = m_doc.composite()->m_pfnFieldDeleted;
    m_doc.composite()->m_pfnFieldDeleted = &CKesRepIO::OnFieldDeleted;
  }
  void RestoreFieldDeletedCallback() override { m_doc.composite()->m_pfnFieldDeleted = m_previousHook; }
  int HandleRecord(RecordHandler handler, uint32_t type, const uint8_t* data, uint32_t length,
                   ReadContext& context) override {
    // The Xbase edition's table, master and relation records.
    if (isXbase() && (handler == RecordHandler::Join || handler == RecordHandler::MasterTable ||
                      handler == RecordHandler::DataSource)) {
      const int r = m_io.ReadXbaseRecord(int(handler), type, data, length, context.fileForm, context.revision);
      if (r == 4) {
        m_reader->EndRead(1, 0, 0);
        return 4;
      }
      return r == 0 ? 0 : m_reader->EndRead(1, r == -1, r == 3);
    }
    // Tables, data sources and fields.
    if (CKesRepIO::IsTableOrFieldRecord(int(handler), type) &&
        (handler == RecordHandler::FieldOrItem || !isXbase())) {
      const int r = m_io.ReadTableOrFieldRecord(int(handler), type, data, length, context.revision,
                                                context.minorRevision, context.fileForm, context.masterTableKind,
                                                context.identifierQuote, context.masterTableOpened,
                                                context.pathAsStored);
      return r == 0 ? 0 : m_reader->EndRead(1, r == -1, r == 3);
    }
    // Layout items, band lines, page settings, fonts and the settings of
    // rep_read_items.cpp.
    if (LayoutRecordReader::Owns(handler, type)) return m_layout->Read(type, data, length, context);
    if (handler != RecordHandler::ReportSettings && handler != RecordHandler::PageAndBand) return 0;
    ByteReader in(data, length);
    return ReportSetting(type, in, context) ? 0 : m_reader->EndRead(1, 1, 0);
  }
  int FinishRecords(ReadContext& context) override {
    if (isXbase() && m_io.FinishXbaseRead() != 0) return 1;
    return m_layout->Finish(context);
  }
  // The stored database name belongs to this read only: the next read
  // (or File New) must not switch to it. The Xbase edition keeps none.
  void EndReadState() override {
    if (isXbase()) return;
    if (ReportReadSources* sources = m_doc.composite()->dataAccess().reportReadSources())
      sources->SetDatabaseName("");
  }
  void DiscardReport() override {
    m_layout->Discard();
    m_doc.composite()->ClearDataModel();
  }
  void ShowWarning(const std::string& text) override { m_doc.messages().ShowWarning(text); }
  void ShowError(const std::string& text) override { m_doc.messages().ShowError(text); }
  void SetWaitCursor(bool) override {}
  bool IsXbase() override { return isXbase(); }

  ReportReader* m_reader = nullptr;
  LayoutRecordReader* m_layout = nullptr;

 private:
  // One report-level record (settings, formats, screen): false when it is
  // damaged. Types not read yet are passed over.
  bool ReportSetting(uint32_t type, ByteReader& in, ReadContext& context) {
    RecordTexts texts(in, context.fileForm);
    LocaleSettings& l = m_doc.m_settings.locale;
    switch (type) {
      case kRdComment: {
        // The comment is written with its NUL in either form.
        std::string text;
        if (!RecordTexts(in, true).last(text)) return false;
        m_io.m_summary.comments = text;
        return true;
      }
      case kRdSerial:
        if (in.size() < sizeof m_doc.m_szSerialNumber) return false;
        std::memcpy(m_doc.m_szSerialNumber, in.data(), sizeof m_doc.m_szSerialNumber);
        return true;
      case kRdDatetimeAnswer:
        m_io.m_datetimeAnswer = in.u16();
        m_io.m_tableRead.storedDatetimeAnswer = m_io.m_datetimeAnswer;
        return in.ok();
      case kRdOlderGeneration:
        m_io.m_tableRead.olderGeneration = true;
        return true;
      case kRdCurrency:
        l.currencyBefore = in.u8() != 0;
        l.currency.assign(in.view(in.remaining()));
        l.currencyLength = uint8_t(l.currency.size());
        return in.ok();
      case kRdTrueText:
        return texts.last(m_doc.m_settings.trueText);
      case kRdFalseText:
        return texts.last(m_doc.m_settings.falseText);
      case kRdFormats:
      case kRdFormatsNarrow: {
        l.decimal = char(in.u8());
        l.thousand = char(in.u8());
        l.negCurrency = in.u8();
        if (!texts.counted(l.longDate) || !texts.counted(l.shortDate) || !texts.counted(l.am) ||
            !texts.counted(l.pm))
          return false;
        l.timeSeparator = char(in.u8());
        l.timeFlags = uint8_t(type == kRdFormats ? in.u32() : in.u16());
        return in.ok();
      }
      case kRdScreen: {
        // The resolution of the screen the report was saved on, for the
        // fix-ups to rescale from; the grid's own settings.
        const uint16_t x = in.u16();
        const uint16_t y = in.u16();
        const uint8_t snap = in.u8();
        const uint8_t lines = in.u8();
        if (!in.ok()) return false;
        context.printerMetrics = {x, y};
        // A seventh byte of 1: the pictures' sizes are in the report's
        // measure. Reports saved before it was written keep pixels.
        context.pictureSizesInMeasure = !in.atEnd() && in.u8() == kPictureSizesInMeasure;
        m_doc.m_snapTo = snap;
        m_doc.m_nLinesPerInch = lines;
        return true;
      }
      default:
        return true;
    }
  }

  CKesRepIO& m_io;
  CKesDoc& m_doc;
  FieldDeletedHook m_previousHook = nullptr;
};

}  // namespace

int CKesRepIO::readRecords(RecordSource& source) {
  ReadHost host(*this);
  ReportReader reader(host, m_pDoc->reportFiles());
  LayoutRecordReader layout(*this, reader);
  host.m_reader = &reader;
  host.m_layout = &layout;
  m_reader = &reader;
  const int result = reader.ReadReport(source, m_bKeepDataSource);
  m_loadedRevision = reader.m_nRevision;
  m_loadedMinorRevision = reader.m_nMinorRevision;
  m_reader = nullptr;
  return result;
}

int CKesRepIO::ReadFromStorage(const std::string& path) {
  auto storage = CompoundFileReader::Open(path);
  std::string contents;
  if (!storage || !storage->ReadStream("Contents", contents)) return 4;
  MemoryRecordSource source(contents.data(), contents.size());
  m_readPath = path;
  const int result = readRecords(source);
  m_readPath.clear();
  // The embedded objects follow the end record.
  if (result == 0)
    m_pDoc->ReadClientItems(*storage, std::string_view(contents).substr(std::min(source.consumed(), contents.size())),
                            path);
  // The summary is read only after the records succeed; the comment read
  // from the records stays.
  std::string summary;
  if (result == 0 && storage->ReadStream("\005SummaryInformation", summary)) {
    const std::string comments = m_summary.comments;
    ReadSummaryInfo(summary, m_summary);
    m_summary.comments = comments;
  }
  return result;
}

int CKesRepIO::ReadFromLibraryEntry(int32_t firstSlot) {
  ReportFiles& files = m_pDoc->reportFiles();
  if (!files.m_pReportLibrary) return 4;
  LibraryRecordSource source(files, files.m_pReportLibrary, firstSlot);
  m_bOlderLibrary = files.m_pReportLibrary->kind == kLibraryOemReports;
  m_readPath = m_pDoc->m_szCurrentFilePath;
  const int result = readRecords(source);
  m_readPath.clear();
  m_bOlderLibrary = false;
  return result;
}

}  // namespace kes
