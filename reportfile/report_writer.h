/*
** ReportWriter: writes a whole report as records (writeRep), in the file
** form into the "Contents" stream of a compound report file or in the
** library form into a new chain of a report library, and the protocol
** that makes such a chain a library entry only once it is complete.
**
** It knows no document. What it writes it asks of a ReportWriterHost,
** which the document implements: the report's fields, tables, layout
** items and settings as model records and plain values (ReportWriteData,
** filled once per write), the answers that need the document (font use,
** character columns, band positions, the run state), and the records the
** document writes itself (band lines, sorting, page settings, criteria).
** The data sources of the SQL edition are asked through ReportDataSources.
**
** Invariants: the write never changes what the report means. The needed
** bit of a field's kind is inverted in the written record only; texts are
** written without their trailing blanks and kept whole in memory. What the
** write does change are the fonts' written indexes. Each record is
** assembled in one growing buffer; only a record longer than its length
** field can say is refused.
*/
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "model/band_line.h"
#include "model/field_record.h"
#include "model/layout_item.h"
#include "model/table_slot.h"
#include "platform/bytes.h"
#include "reportfile/record_stream.h"
#include "reportfile/summary_info.h"

namespace kes {

class CompoundFileWriter;
class ReportFiles;

// The connection layer's answers about data sources (SQL edition).
class ReportDataSources {
 public:
  virtual ~ReportDataSources() = default;
  virtual std::string DriverText() = 0;
  virtual std::string ConnectStringWithoutLogin() = 0;
  virtual std::string IdentifierQuote() = 0;
  virtual int JoinAcrossDir() = 0;
  virtual bool IsFileDataSource() = 0;
  virtual bool IsSqlServerSource() = 0;
  // The data-source table's entry: false when the position holds none.
  virtual bool DataSourceInfo(int position, std::string& name, std::string& database) = 0;
  // False when there is no current data source.
  virtual bool CurrentDataSourceName(std::string& name) = 0;
  virtual bool DatabaseName(std::string& database) = 0;
  // The current database's name by the probe statement; 0 on success.
  virtual int ProbeStatement(std::string& database) = 0;
};

struct ReportMailSettings {
  uint16_t autoSend = 0, burst = 0;
  int32_t recipientField = -1, burstGroupField = -1;
  std::string address, subject, message;
  int32_t burstLevel = 0;
  uint16_t noMargins = 0;
  int32_t subjectField = -1, messageField = -1;
};

struct DelimitedExportSettings {
  uint8_t band = 0, kind = 1, options = 0;
  std::string separator;
};

// The HTML export's options: stored with the report, edited by the HTML
// options page and handed to the HTML driver. The edited members are
// stored in the order written below; the derived ones are filled by
// Apply() from them and never stored.
struct HtmlExportOptions {
  // A fresh record's derived members match its defaults (the white
  // background, not black), as a report that never stored options needs.
  HtmlExportOptions() { Apply(); }

  int32_t backgroundKind = 1;          // 0 background image, 1 background colour
  int32_t borderInEffect = 0;          // derived: table border width, 0 none
  std::string backgroundImagePath;     // derived: copy of backgroundImage
  int32_t backgroundRed = 0, backgroundGreen = 0, backgroundBlue = 0;  // derived
  int32_t tableBorder = 0;             // 0 "None", 1 "Width"
  int32_t borderWidth = 1;             // 1-100
  std::string backgroundImage;
  uint32_t backgroundColour = 0xFFFFFF;  // 0x00BBGGRR
  std::string outputName;              // the HTML file to write
  std::string secondName;              // stored, edited by no page
  int32_t viewSettingA = 0;
  std::string imageDirectory;          // receives the converted images
  int32_t openInBrowser = 1;
  int32_t viewSettingB = 1;
  std::string imageFormat = "JPG";     // extension of the converted images
  // Set at each HTML export's start, never stored: the background image
  // (converted to the image format when it had to be) as the page refers
  // to it; empty without a background image.
  std::string backgroundRelativePath;

  // Pictures are converted even when their file is of the image format
  // already (view setting A, which the options page stores as 0).
  bool convertAlways() const { return viewSettingA != 0; }

  // Copies the edited members of another record.
  void CopyFrom(const HtmlExportOptions& other);
  // Fills the derived members from the edited ones.
  void Apply();
  // Equal when all twelve edited members are.
  bool operator==(const HtmlExportOptions& other) const;
};

struct ExportCommandSlot {
  std::string name, text;
  std::vector<uint8_t> data;  // empty: the slot is not written
};

// The report as the writer reads it; the host fills it before each write.
struct ReportWriteData {
  // Fields: the list, and the level lists chained through nextInOrder.
  FieldRecord* fieldList = nullptr;
  FieldRecord* prePass1 = nullptr;
  FieldRecord* prePass2 = nullptr;
  std::array<FieldRecord*, 10> levelLists{};  // 0-7 group levels 1-8, 8 page, 9 report
  FieldRecord* editWorkField = nullptr;       // the expression editor's, never written
  std::array<TableSlot*, 100> tables{};
  bool hasExportCommands = false;

  // Layout.
  TextItem* textItems = nullptr;
  std::vector<BoxItem*> boxes;
  std::vector<PictureItem*> pictures;
  std::vector<ChartEntry*> charts;

  // Report-wide values.
  std::string comment;
  char serial[10] = {};
  uint8_t textFileCharset = 1;
  uint32_t hardSpace = 183;
  std::string designerPassword, runtimePassword;
  ReportMailSettings mail;
  uint16_t datetimeAnswer = 0;
  bool userSqlReport = false;
  bool relativePaths = false;
  std::string userSql;
  std::string textFilePath, textFileAlias;
  std::string reportPath;  // settings slot 4: the current report file or library

  // International formats.
  char decimal = '.', thousand = ',', timeSeparator = ':';
  uint8_t negCurrency = 0;
  bool currencyBefore = true;
  std::string currency = "$";
  std::string longDate, shortDate, am, pm;
  int32_t timePicture = 0;
  std::string trueText = "T", falseText = "F";

  // Printer, screen and grid.
  std::string printerDevice, printerDriver, printerPort;
  uint16_t screenPixelsX = 96, screenPixelsY = 96;
  uint8_t snapToGrid = 1, layoutLinesPerInch = 10;

  // Export settings and the output files of the settings block.
  uint8_t exportType = 0, textExportOptions = 1;
  uint8_t exportBand1 = 0, exportBand2 = 0, viewerOptions = 0;
  DelimitedExportSettings delimited6, delimited7;
  HtmlExportOptions html;
  std::string fileText, fileXbase, fileWorksheet, fileRtf, fileDelimited6, fileDelimited7, fileViewer;
  std::array<ExportCommandSlot, 30> exportCommands;
};

class ReportWriterHost {
 public:
  virtual ~ReportWriterHost() = default;
  virtual void FillWriteData(ReportWriteData& data) = 0;
  // Brings joins, totals and the needed bits up to date (before a save).
  virtual void RefreshRunState() = 0;
  // The calculations that cannot be placed in the evaluation order
  // (chained through nextInOrder; normally none).
  virtual FieldRecord* OrderByDependency() = 0;
  virtual int IndexOfField(const FieldRecord* field) = 0;
  virtual FieldRecord* FieldByIndex(int index) = 0;
  // Fonts of the document's font table.
  virtual int FontCount() = 0;
  virtual std::string FontFace(int font) = 0;
  virtual uint8_t FontWrittenIndex(int font) = 0;
  virtual void SetFontWrittenIndex(int font, uint8_t index) = 0;
  // The character column of an item in the library form.
  virtual int CharacterColumn(const LayoutItem& item, bool field) = 0;
  // The band line's run-time position (the items' top offsets count from it).
  virtual int32_t BandPosition(int line) = 0;
  // True with the computed height when the band line's height is automatic.
  virtual bool AutomaticBandHeight(int line, int32_t* height) = 0;
  // The stored forms of the two passwords, made just before they are written.
  virtual void StorePasswords(std::string& designer, std::string& runtime) = 0;
  // The chart object's own bytes.
  virtual bool SerializeChart(const ChartEntry& chart, ByteWriter& out) = 0;
  // Records the document writes itself: 0 on success.
  virtual int PutBandSortRecords() = 0;
  virtual int PutPageRecords() = 0;
  virtual int PutCriteriaRecords() = 0;
  // The end of a write: flush, messages, the new chain freed on failure.
  virtual int WriteVerdict(int result, int32_t chain) = 0;
  // SQL edition: none when there is no connection layer.
  virtual ReportDataSources* DataSources() = 0;
  // Xbase edition: its own data records in place of the SQL ones: step 1
  // the master table and its index (before the fonts), step 2 the scope
  // and the master's alias (after them); 0 on success.
  virtual bool IsXbase() = 0;
  virtual int PutXbaseDataRecords(int step) = 0;
  // The related tables' slots in the order their groups are written, and
  // the relation records of one (its fields follow from the writer).
  virtual std::vector<int> XbaseRelatedSlots() = 0;
  virtual int PutXbaseRelationRecords(int slot) = 0;
  // The time of the save (tests fix it).
  virtual std::time_t Clock() = 0;
  virtual void SetWaitCursor(bool on) = 0;
  // Library entries: opens the report library of the report path for
  // writing (its own messages on failure).
  virtual bool OpenReportLibrary() = 0;
  // 735 "%s writing report" with the library error text, or with the
  // report file and the reason its save failed.
  virtual void ShowWritingReportError(const char* what) = 0;
  // A report file only: what follows the records, written while
  // "Contents" is still the open stream (the embedded objects' parts after
  // the end record, then their storages). False when a write fails.
  virtual bool WriteObjectParts(CompoundFileWriter& storage) {
    (void)storage;
    return true;
  }
};

class ReportWriter {
 public:
  ReportWriter(ReportWriterHost& host, RecordStream& stream, ReportFiles& files)
      : m_host(host), m_stream(stream), m_files(files) {}

  // The whole report; 0 on success. chain is the new chain's first slot in
  // the library form, 0 in the file form.
  int writeRep(int32_t chain);
  // The file form into the "Contents" stream.
  int WriteToStream(RecordStreamFile& contents);
  // A whole report file: the summary information, then "Contents", into a
  // temporary file that replaces path only when complete. 0 on success;
  // on failure the old file is untouched.
  int WriteReportFile(const std::string& path, SummaryInformation& summary);
  // Into the library entry of that name: 1 on success, 0 on failure (the
  // entry is untouched).
  int WriteToLibrary(std::string_view entryName);

  // The record-33 flag of the last write.
  uint8_t m_record33 = 1;

 private:
  int PrepareWrite();
  int PutHeaderRecords();
  int PutPasswordsRecord();
  int PutMailSettingsRecord();
  int PutFonts();
  int PutWindowsRecords();
  int PutExportCommands();
  // Tables and fields.
  int PutDataSourceRecords(int slot);
  int PutMasterTableRecords();
  int PutTextFileTable();
  int PutTablesInJoinOrder();
  // The Xbase edition's tables: the master's fields, then each related
  // table's relation records and fields.
  int PutXbaseTables();
  int PutRelatedTableRecords(int slot);
  int PutTableFields(int slot);
  int weval(FieldRecord* head, uint32_t typeFlag, int filter);
  int PutParameterValueList(const FieldRecord& f);
  int PutItemPart(RecordBuffer& b, const LayoutItem& item);
  void PutFieldPart(RecordBuffer& b, const FieldRecord& f);
  void PutLibraryFieldPart(RecordBuffer& b, const FieldRecord& f);
  int PutFlagsRecord(const LayoutItem& item, const FieldRecord* field);
  int PutPositionRecord(const LayoutItem& item, bool unchecked);
  int IsPathInDatabaseDir(const char* path, int slot);
  std::string PathRelativeToMaster(const char* path);
  // Layout items.
  int putText();
  int putBoxes();
  int PutCharts();

  uint8_t WrittenFont(const LayoutItem& item);
  int32_t BaselineOffset(const LayoutItem& item);
  int32_t TopOffset(const LayoutItem& item);

  ReportWriterHost& m_host;
  RecordStream& m_stream;
  ReportFiles& m_files;
  ReportWriteData m_data;
  ReportDataSources* m_sources = nullptr;
  std::vector<uint8_t> m_record;  // the growing work buffer
};

}  // namespace kes
