/*
** CKesExport: the export settings of the document, made once with it:
** the export type, the file of each type, the bands, delimiters and flags
** of the record types, the HTML options and the viewer options, and the
** job block handed to record drivers. The type table names each export
** format with its driver protocol and default extension.
**
** File names: types that share a driver share a file (1 and 10 the DBF
** file, 2 to 4 the worksheet file); the HTML file is the HTML options'
** output name. FileOfType() is the one place that maps a type to its
** file.
**
** The run's members (the output of a run, the fields of a record export,
** mail, burst files and output names) are the export layer's: they are
** defined in export/, and the document reaches them only through the
** links that layer installs (m_runExport, m_prepareExportFile, ...).
*/
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output/record_job.h"
#include "platform/module.h"
#include "reportfile/report_writer.h"

class QFile;

namespace kes {

class CKesDoc;
class OutputFile;

enum ExportTypeCode : uint8_t {
  kExportTypeText = 0,
  kExportTypeXbase = 1,
  kExportTypeWorksheet = 2,
  kExportTypeWorksheetText3 = 3,
  kExportTypeWorksheetText4 = 4,
  kExportTypeRtf = 5,
  kExportTypeTextData = 6,
  kExportTypeMerge = 7,
  kExportTypeHtml = 8,
  kExportTypeViewer = 9,
  kExportTypeResultSet = 10,
};

// One row of the type table: the type's code, the string id of its name
// (0: the type has none and cannot be chosen) and a reserved word.
struct ExportTypeEntry {
  uint32_t code;
  uint32_t nameId;
  uint32_t reserved;
};

// The band codes an export band may hold: title, record, summary, group
// headers and footers.
inline bool isStoredExportBand(uint8_t band) {
  return band == 5 || band == 60 || band == 110 || (band >= 20 && band <= 27) || (band >= 70 && band <= 77);
}

// Delimiter kinds of the text-data and merge types.
enum : uint8_t { kDelimitComma = 1, kDelimitTab = 2, kDelimitFixed = 3, kDelimitCharacter = 4 };
// Flags of the text-data and merge settings.
enum : uint8_t { kDelimNamesFirst = 0x01, kDelimQuote = 0x02, kDelimDosCharset = 0x10 };
// Flags of the text type.
enum : uint8_t { kTextWindowsCharset = 0x01, kTextReturnsOncePerBand = 0x02 };

// A field as a record driver's column.
inline constexpr uint8_t kColumnDateTime = 1;  // column type of datetimes
struct ExportFieldDescription {
  const char* name = nullptr;  // the field's own name
  int32_t width = 0;           // in characters
  int32_t decimals = 0;        // numeric columns
  int32_t subtype = 0;         // worksheet and text data: the format
  uint8_t type = 0;            // 'C', 'N', 'D', 'L', 'M', 'T' or kColumnDateTime
};

struct FieldRecord;
struct LayoutItem;

// An exported field whose first ten characters a DBF column name shares
// with an earlier exported field: it is left out, the earlier one kept.
struct DbfNameClash {
  const FieldRecord* leftOut = nullptr;
  const FieldRecord* kept = nullptr;
};

class CKesExport {
 public:
  explicit CKesExport(CKesDoc* doc);
  // The settings of a new report: every file name emptied, type 0,
  // Windows character set without returns once per band, every band 60,
  // both delimiter kinds comma with field names on the first line, empty
  // separators, viewer options 1 and the HTML defaults.
  void ResetDefaults();
  // Exports the report with the current settings (without the sheet,
  // asking before overwriting): 0 when it was exported. The export layer
  // installs the run; without one nothing is exported (1).
  int RunExport();
  std::function<int(CKesExport&)> m_runExport;

  // ---- The export run (export/export_run.cpp) ----
  // Runs the report into the current type's file through its driver
  // (interactive: the export sheet first; askOverwrite: the question
  // before replacing a file): 0 after a refusal, a cancellation or a
  // failed record export, else 1; with mail asked for, the mail's result.
  int Export(int interactive, int askOverwrite);
  // Writes the report of a text, RTF or HTML export as one file per group
  // of the mail settings' burst level, each mailed to the recipient its
  // group's send-to field names and deleted before the next is written
  // under the same name; the last file stays. Other types export once.
  // The parameters were asked. Results as Export's, whatever the mails
  // answered: a file that could not be mailed is removed like a mailed
  // one and the run goes on, the failure said once; a file whose group
  // gives no address is kept (MailBurstFile).
  int RunBurstExport(int interactive, int askOverwrite);
  // The recipient of the burst file being written: the send-to field's
  // value at the last record written into it (a blank when the field is
  // missing or has no value); none until a record of this run named it.
  std::optional<std::string> m_burstRecipient;
  void SetBurstRecipient();
  // A burst run has said that a mail failed: later failures are not said.
  bool m_burstMailFailureSaid = false;
  // Mails a finished burst file to its group's address and answers true;
  // a group without one (its send-to value blank) has its file kept
  // instead, not mailed: the last under the export's name, file number n
  // (from 1) of the others beside it as "name~~n.ext" (the next number
  // free), and false. The files kept are said when the run ends.
  bool MailBurstFile(const std::string& path, int number, bool last);
  void SayBurstFilesKept();
  std::vector<std::string> m_burstKept;
  // The record export of a run: the output begun once the first record
  // is there, each record's fields handed to the driver. 0 when it
  // failed.
  int ExportRecords();
  // The Xbase edition's files made ready for a record export: the fields
  // shown outside the record band and the title, and the condition fields
  // of lines outside the record band, keep their previous values; no page
  // look-ahead; the files prepared (positioned unless the records come
  // sorted). 0, or 1 after "Insufficient memory".
  int PrepareXbaseRecordExport();
  // Whether the last export wrote its file through to the end (mail and
  // browser take only such a file).
  bool m_lastExportWritten = false;
  // Set once the run opened its output (PrepareExportFile succeeded).
  bool m_outputPrepared = false;
  // Loads an export driver for a required interface version (null after
  // telling the user); the application installs its driver loader here.
  std::function<ModuleHandle(const std::string& path, int requiredVersion)> m_loadDriver;
  // The Export (30060) and View Result Set (32787) commands, installed by
  // the export layer.
  std::function<void(uint32_t command)> m_exportCommand;
  // The export sheet (CKesDoc::ShowExportSheet), installed by the export
  // layer.
  std::function<int(CKesDoc&)> m_showSheet;

  // ---- The output of a run (export/export_file.cpp) ----
  // Opens what the driver writes into, once the run has its first record:
  // the text file (its handle in the job record), the viewer file and its
  // print job when its document has not begun them, the RTF or HTML file
  // emptied once, or the record driver's
  // begin with the item list, the filter and the describe callback. 1 to
  // go on, 0 after telling the user why not. Outside an export run: 1.
  int PrepareExportFile();
  // PrepareExportFile, installed by the export layer: the report run asks
  // for it through the document's run host. Without it there is nothing
  // to open (1).
  std::function<int(CKesExport&)> m_prepareExportFile;
  // The layout items in reading order, ended by a null: 0 when memory is
  // short.
  int BuildItemList(std::vector<const void*>& list) const;
  // Types 1 and 10: warns of fields whose DBF column names would clash
  // (dialog 10088): 1 to go on, 0 when the user cancelled.
  int CheckDbfFieldNames();
  std::vector<DbfNameClash> FindDbfNameClashes() const;
  // A field as the warning names it: "NAME", or its table's alias, "."
  // ("->" in the Xbase edition) and the name.
  std::string DbfWarningLine(const FieldRecord& field) const;
  // The warning of clashing names (dialog 10088), installed by the export
  // layer: 1 to go on without the fields left out, 0 cancelled (also
  // without the link).
  std::function<int(CKesExport&, const std::vector<DbfNameClash>&)> m_dbfNamesDialog;
  // Begins the current type's file (FileOfType): the name checked and a
  // temporary made beside it, which the drivers write (with a DBF's memo
  // file beside it). False after a message naming the file.
  bool BeginExportFile();
  // A page driver's file: the temporary opened for writing, its handle
  // id in the job field given (RTF and HTML; the text file's is set by
  // PrepareExportFile). False after a message.
  bool OpenPageExportFile(size_t jobField);
  // The viewer file and the print job that writes the report's pages into
  // it, once per export document: begun with the document, before the run
  // measures a line, so that its pages are the print's. False after a
  // message.
  bool BeginViewerFile();
  // Closes the files the export opened for its drivers (text, RTF, HTML,
  // viewer); a failed write is kept as the output file's reason.
  void CloseOutputFiles();
  // Ends the current file: complete, it replaces the file of its name;
  // else it is discarded. False after a message naming the file and the
  // system's reason when a write failed or the file could not be
  // replaced. A run without a file begun answers true.
  bool EndExportFile(bool complete);
  // A driver's own report of a failed write (its answer 0): the reason,
  // when no write of the program's files has given one.
  void ExportFileFailed(std::string_view reason);
  // The driver's end of a page export's document: the run's result handed
  // over (negative: the run failed, what the driver keeps beside the file
  // is dropped); a driver that could not finish marks the file failed,
  // with the problem it names in the job (an HTML page's picture). False
  // when it could not finish.
  bool EndPageDocument(bool runWent);
  // The callbacks handed to a record driver: the field filter of the
  // export whose output is being begun, and the null test of a value.
  static int32_t ExportFieldFilterCallback(const void* item);
  static int NullTestCallback(const void* field, const void* value);

  static constexpr std::array<ExportTypeEntry, 11> kTypes{{{0, 128, 0},
                                                           {1, 309, 0},
                                                           {2, 310, 0},
                                                           {3, 0, 0},
                                                           {4, 0, 0},
                                                           {5, 334, 0},
                                                           {6, 336, 0},
                                                           {7, 335, 0},
                                                           {8, 337, 0},
                                                           {9, 338, 0},
                                                           {10, 61206, 0}}};
  // Page types lay out pages (text, RTF, HTML, viewer); the others hand
  // records to a record driver.
  static bool IsPageType(int type);
  // The required interface version of the type's driver.
  static int DriverVersion(int type) { return type == kExportTypeHtml ? 2 : 1; }

  // The file the type writes (see the opening comment); types beyond the
  // table use the text file.
  std::string& FileOfType(int type);
  const std::string& FileOfType(int type) const;
  // The default extension of the type ("CSV", "SDF" or "TXT" for text
  // data by its delimiter kind).
  std::string DefaultExtension(int type) const;
  // Adds the current type's default extension when the name has none:
  // 0 when the name is the file of one of the report's tables (compared
  // by file identity), else 1 (export/export_run.cpp).
  int GetOutputName(std::string& name) const;
  // Whether the current type may write the file name (a DBF with its memo
  // file, an HTML page with its image folder): false after a message
  // naming the file that may not.
  bool CheckExportTargets(const std::string& name);
  // Copies the delimiter kind, separator and flags of the current type's
  // settings (text data for 6, merge otherwise) into the job block.
  void SetTextDataOptions();
  // The settings of the text-data (6) or merge (7) type.
  DelimitedExportSettings& DelimitedOf(int type) { return type == kExportTypeTextData ? m_textData : m_merge; }
  // The export band of the current type.
  uint8_t ExportBand() const;

  // ---- The fields of a record export (export/export_fields.cpp) ----
  // 1 when the record driver writes the item: with band-only a field item
  // of the export band (no page header or footer; memos only for text
  // data and merge; no times in a DBF), else a needed field that is no
  // memo (times only in a result set).
  int ExportFieldFilter(const LayoutItem& item) const;
  // What a band-only record export leaves out of the fields of its band
  // for their type (a memo outside text data and merge, a time in a DBF):
  // a line naming each, empty when nothing is left out.
  std::string FieldsLeftOutText() const;
  // The field as a column of a DBF file, a worksheet or a text-data file
  // (text data measures dates by their widest text, with four-digit
  // years unless [Export] CSVKeepDateFormats is 1): 1.
  static int DescribeDbfField(const FieldRecord& field, ExportFieldDescription& out);
  static int DescribeWorksheetField(const FieldRecord& field, ExportFieldDescription& out);
  int DescribeTextDataField(FieldRecord& field, ExportFieldDescription& out);
  // The date picture with every run of "y" written as "yyyy".
  static std::string FourDigitYearPicture(const std::string& picture);

  // ---- Mail and browser (export/export_mail.cpp) ----
  // Mails the file (a viewer file with its HTML page) by the report's
  // mail settings: 1 when it was handed over, else 0 after telling why.
  int MailExport(const std::string& path);
  // Takes the subject and message from their fields when set (the
  // subject's first 255 characters), hard spaces as blanks.
  void PrepareMailTexts();
  // Opens the file in the desktop's browser.
  void OpenInBrowser(const std::string& path);

  // ---- Mail and burst files (export/export_mail.cpp, export_run.cpp) ----
  // The recipients of an address text, read as a mail header reads its
  // mailboxes: separated by commas or semicolons outside a quoted name, a
  // comment and <address> ("Smith, John" <js@example.org> is one), plain
  // addresses by blanks too. The text ends at its first line break. A
  // text without any address gives one empty name (a group whose send-to
  // value is empty). Any length.
  static std::vector<std::string> MailRecipients(std::string_view addressText);
  // Whether a group break starts a new burst file: when the outermost
  // level that broke (0 the outermost group) is at or above the chosen
  // burst level, whose stored code is its level index plus ten.
  static bool BurstFileBreaks(int outermostBrokenLevel, int burstLevelCode);

  CKesDoc* m_pDoc;
  // The viewer file of a viewer export (a handle id; 0 none).
  uint32_t m_hPDIFile = 0;
  // Bit 0: export OLE objects (viewer).
  uint32_t m_viewerOptions = 1;
  DelimitedExportSettings m_merge{60, kDelimitComma, 0, {}};
  DelimitedExportSettings m_textData{60, kDelimitComma, 0, {}};
  HtmlExportOptions m_html;
  // What a page driver's job names by handle id while its document is
  // open (the HTML options, the report's name); released at its end.
  uint32_t m_jobHandles[2] = {0, 0};
  std::string m_jobReportName;
  void ReleaseJobHandles();
  RecordJobBlock m_recordJob;
  // 1 once the record driver's begin succeeded, until its end is called.
  int m_recordOutputStarted = 0;
  // The fields the record driver was given as its columns, in order, for
  // the messages that name a column it reports.
  std::vector<const FieldRecord*> m_recordColumns;
  // The file of the run under way, written through its temporary (null
  // between runs): what is written with it (an HTML page's pictures) is
  // handed to it.
  OutputFile* ExportOutput() const { return m_open.output.get(); }
  // Record runs export only the chosen band's fields (1) or every
  // needed field (0, result sets).
  int m_bandOnly = 1;
  uint8_t m_exportType = 0;
  uint8_t m_dbfBand = 60;
  uint8_t m_worksheetBand = 60;
  uint8_t m_textFlags = kTextWindowsCharset;
  // The file names by type; FileOfType() reads them.
  std::array<std::string, 11> m_files;

 private:
  // Export from the file name on; burst: as RunBurstExport.
  int RunExportOrBurst(int interactive, int askOverwrite, bool burst);
  int BeginRecordOutput(const std::string& name);
  // The files a page export has open; a copy of the settings opens none.
  struct OpenFiles {
    OpenFiles();
    ~OpenFiles();
    OpenFiles(const OpenFiles&);
    OpenFiles& operator=(const OpenFiles&);
    std::unique_ptr<QFile> text, viewer, page;
    bool pageFileCreated = false;
    // The file of the run under way, written through its temporary.
    std::shared_ptr<OutputFile> output;
    uint32_t pageId = 0;  // the handle id of page (RTF, HTML)
  };
  OpenFiles m_open;
};

}  // namespace kes
