/*
 * Writes a report as a sequence of typed records, into the "Contents" stream of a compound file or
 * into a slot chain of a library. WriteReportFile and WriteToLibrary prepare the destination and
 * both end in writeRep, which takes one snapshot of the document into m_data and calls the Put
 * methods in the order the records must have. The methods build records on the shared buffer
 * m_record or a ByteWriter and hand them to m_stream; a non-zero result stops the write. Fonts go
 * out before fields and layout items, because those refer to fonts by the index PutFonts assigns.
 * The file form stores wide values in one record where the library form uses narrower values
 * spread over several.
 */
#include "reportfile/report_writer.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

#include "platform/archive.h"
#include "platform/char_case.h"
#include "platform/compound_file.h"
#include "platform/paths.h"
#include "reportfile/report_files.h"
#include "reportfile/report_reader.h"
#include "reportfile/table_paths.h"

namespace kes {

namespace {

// Record types as they stand in the stored stream, so a number cannot be changed without losing
// existing reports. Names ending in Narrow belong to the library form and have a wider file-form
// partner, such as 113 and 122 for a data field or 78 and 127 for a box.
enum : uint32_t {
  kRecHeader = 1,
  kRecEnd = 2,
  kRecMasterAlias = 4,
  kRecCurrency = 21,
  kRecTrueText = 22,
  kRecFalseText = 23,
  kRecRelativeMaster = 30,
  kRecRecord33 = 33,
  kRecMasterPath = 52,
  kRecTextFile = 59,
  kRecTextFileEnd = 60,
  kRecFlagsPart = 62,
  kRecTextNarrow = 65,
  kRecPrinter = 75,
  kRecFont = 76,
  kRecPictureNarrow = 77,
  kRecBoxNarrow = 78,
  kRecFormatsNarrow = 79,
  kRecCharset = 81,
  kRecUserSql = 86,
  kRecPositionPart = 87,
  kRecScreen = 88,
  kRecExportText = 89,
  kRecDataSourceName = 91,
  kRecReportType = 97,
  kRecComment = 98,
  kRecFieldComment = 99,
  kRecExportXbase = 100,
  kRecExportWorksheet = 101,
  kRecExportCommand = 103,
  kRecDatabase = 104,
  kRecTableFlags = 105,
  kRecDataSource = 107,
  kRecQuote = 108,
  kRecCalcNarrow = 109,
  kRecTotalNarrow = 110,
  kRecRelation = 111,
  kRecDataFieldNarrow = 113,
  kRecJoinFirst = 114,
  kRecJoinMore = 115,
  kRecDuplicateNarrow = 116,
  kRecConditionNarrow = 117,
  kRecDatetimeAnswer = 118,
  kRecExportRtf = 119,
  kRecExportDelimited7 = 120,
  kRecExportDelimited6 = 121,
  kRecDataField = 122,
  kRecDuplicate = 123,
  kRecCalc = 124,
  kRecTotal = 125,
  kRecText = 126,
  kRecBox = 127,
  kRecPicture = 128,
  kRecFormats = 129,
  kRecConnect = 138,
  kRecDriver = 139,
  kRecExportViewer = 142,
  kRecHtmlOptions = 145,
  kRecChart = 146,
  kRecSerial = 147,
  kRecParameter = 149,
  kRecMail = 150,
  kRecFieldPicture = 151,
  kRecPasswords = 154,
  kRecValueList = 155,
};

constexpr uint8_t kRevision = 8, kMinorRevision = 2;
// Written with sizeof, so the terminating zero goes into the header record too: 8 bytes for this
// name.
constexpr char kPlatformName[] = "Windows";
// An item stores its font index in one byte, so indexes 0 to 255 are all that can be told apart.
constexpr int kMaxWrittenFonts = 256;
// Cut or deleted items may still hang in the document's lists; the writers of duplicates, texts,
// boxes, pictures and charts test this mask to leave them out.
constexpr uint32_t kItemNeverWritten = kItemCut | kItemDeleted;
constexpr uint32_t kNeededBit = kKindNeeded;

// Drops trailing blanks only; a text of nothing but blanks becomes empty. The result points into
// the caller's string, which must outlive it.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Applied to relative paths: no separator left means that both files lie in the same directory.
bool hasSeparator(std::string_view s) {
  return std::any_of(s.begin(), s.end(), isPathSeparator);
}

// Limits a text to n bytes; shorter texts pass unchanged.
std::string cut(std::string s, size_t n) {
  if (s.size() > n) s.resize(n);
  return s;
}

}  // namespace

// ---- Shared parts ----

uint8_t ReportWriter::WrittenFont(const LayoutItem& item) {
  // Translates the document's font number into the position of that font's record in the stream.
  // PutFonts must have run in this write, or the index is left from an earlier one. With no fonts,
  // or a typeface out of range, the item falls back to index 0.
  int n = m_host.FontCount();
  if (n == 0 || item.typeface < 0 || item.typeface >= n) return 0;
  return m_host.FontWrittenIndex(item.typeface);
}

// Distance from the item's baseline to its band's position. With the band at 500, bottom 480 and
// descent 20, the baseline is at 460 and the result 40. A baseline beyond the band's position
// gives 0 and not a negative offset.
int32_t ReportWriter::BaselineOffset(const LayoutItem& item) {
  int32_t v = m_host.BandPosition(item.bandLine) - (item.bottom - item.descent);
  return v < 0 ? 0 : v;
}

// Unlike BaselineOffset this may be negative: putBoxes clamps it to 0 itself, while PutCharts
// stores it as it is.
int32_t ReportWriter::TopOffset(const LayoutItem& item) { return m_host.BandPosition(item.bandLine) - item.top; }

// The layout half that opens the file-form records of fields and texts. Only the flag bits in
// 0x892 are kept. Edges are inclusive, so left 10 and right 109 are stored as left 10 and width
// 100. The result is 0 in every case and the callers ignore it; a failure shows up when the record
// is put.
int ReportWriter::PutItemPart(RecordBuffer& b, const LayoutItem& item) {
  b.u16(31);
  b.u32(item.itemFlags & 0x892);
  b.i32(item.pointSize);
  b.i32(item.fixedWidth);
  b.i32(item.left);
  b.i32(item.right - item.left + 1);
  b.i32(BaselineOffset(item));
  b.u8(WrittenFont(item));
  b.u8(item.colour);
  b.u8(item.bandLine);
  b.u8(item.length);
  b.u8(item.style);
  return 0;
}

// The field half of a file-form record, put straight after PutItemPart. Fields are identified by
// their index in the document, which is also what linked fields and join keys use, so the index
// must not change during a write.
void ReportWriter::PutFieldPart(RecordBuffer& b, const FieldRecord& f) {
  b.u16(32);
  b.i32(m_host.IndexOfField(&f));
  // The needed bit goes inverted into the file; the field keeps its own.
  b.u32(f.kind ^ kNeededBit);
  b.u32(f.options);
  b.u32(f.options2);
  b.i32(int32_t(f.format));
  b.i32(int32_t(f.format2));
  b.i32(f.width);
  b.u8(f.flags);
  // A parameter is stored with its designed default, and its decimals.
  b.u8(f.defaultText.empty() ? f.decimals : f.defaultDecimals);
}

// The library form's counterpart of PutFieldPart, with 16-bit and 8-bit values. It holds neither
// options nor format2; those follow in PutFlagsRecord, and the position in PutPositionRecord, so
// the three belong together. Of the style only the low four bits go in here: 0x13 is stored as
// 0x03.
void ReportWriter::PutLibraryFieldPart(RecordBuffer& b, const FieldRecord& f) {
  b.u16(m_stream.Narrow16(m_host.IndexOfField(&f)));
  b.u32(f.kind ^ kNeededBit);
  b.u16(f.flags);
  b.u16(m_stream.Narrow16(int64_t(f.format)));
  b.u8(f.bandLine);
  b.u8(uint32_t(m_host.CharacterColumn(f, true)));
  b.u8(f.style & 0x0F);
  b.u8(m_stream.Narrow8(f.width));
  b.u8(f.defaultText.empty() ? f.decimals : f.defaultDecimals);
}

// Second record of a library-form item. A text item passes no field and gets six zero bytes in
// place of the three 16-bit field values, which keeps the record the same length for both. The
// options appear twice: the low byte near the start, then the 16-bit value.
int ReportWriter::PutFlagsRecord(const LayoutItem& item, const FieldRecord* field) {
  RecordBuffer b(m_record);
  b.u8(item.itemFlags & 0x92);
  b.u8(WrittenFont(item));
  b.u8(field ? field->options & 0xFF : 0);
  b.u16(m_stream.Narrow16(item.pointSize));
  b.u16(m_stream.Narrow16(item.fixedWidth));
  b.u16(uint32_t(m_host.CharacterColumn(item, field != nullptr)));
  if (field) {
    b.u16(m_stream.Narrow16(field->options));
    b.u16(m_stream.Narrow16(field->options2));
    b.u16(m_stream.Narrow16(field->format2));
  } else {
    b.zeros(6);
  }
  return m_stream.PutRecord(kRecFlagsPart, b);
}

// Last of the library form's item records. With unchecked set, left and width are reduced to their
// low 16 bits without a range check, so a left of -5 is stored as 65531; the callers set it for
// fields carrying kFlagNewField. The baseline offset goes through Narrow16 either way.
int ReportWriter::PutPositionRecord(const LayoutItem& item, bool unchecked) {
  RecordBuffer b(m_record);
  const int32_t width = item.right - item.left + 1;
  b.u16(unchecked ? uint16_t(item.left) : m_stream.Narrow16(item.left));
  b.u16(unchecked ? uint16_t(width) : m_stream.Narrow16(width));
  b.u16(m_stream.Narrow16(BaselineOffset(item)));
  b.u8(item.colour);
  return m_stream.PutRecord(kRecPositionPart, b);
}

// ---- The write ----

int ReportWriter::PrepareWrite() {
  // Works out the one byte of record 33 and must therefore run before PutHeaderRecords. It starts
  // at 1 and drops to 0 for a needed memo field, a needed calculated field without code, any
  // export command, or a user SQL report.
  m_record33 = 1;
  for (const FieldRecord* f = m_data.fieldList; f; f = f->nextInList) {
    if ((f->kind & (kKindMemo | kKindNeeded)) == (kKindMemo | kKindNeeded)) m_record33 = 0;
    // The duplicate bit is in the mask so that a duplicate of a calculated field fails the
    // comparison below and does not clear the flag by its own empty code.
    const uint32_t calc = f->kind & (kKindNeeded | kKindCalculated | kKindDuplicate);
    if (calc == (kKindNeeded | kKindCalculated) && f->code.empty()) m_record33 = 0;
  }
  if (m_data.hasExportCommands || m_data.userSqlReport) m_record33 = 0;
  return 0;
}

// Puts the header record first, since the reader checks the first record before anything else. The
// date and time are local and come from the host's clock. The C library counts years from 1900 and
// months from 0, so tm_year 124 and tm_mon 0 are stored as 2024 and 1.
int ReportWriter::PutHeaderRecords() {
  const std::time_t clock = m_host.Clock();
  std::tm now{};
  localtime_r(&clock, &now);
  RecordBuffer b(m_record);
  b.u8(kRevision);
  b.u8(kMinorRevision);
  b.u16(uint32_t(now.tm_year + 1900));
  b.u8(uint32_t(now.tm_mon + 1));
  b.u8(uint32_t(now.tm_mday));
  b.u8(uint32_t(now.tm_hour));
  b.u8(uint32_t(now.tm_min));
  b.u8(uint32_t(now.tm_sec));
  b.bytes(kPlatformName, sizeof kPlatformName);
  if (m_stream.PutRecord(kRecHeader, b)) return 1;

  // The size includes the terminating zero. An empty comment writes no record at all.
  if (!m_data.comment.empty() &&
      m_stream.yxput(kRecComment, uint32_t(m_data.comment.size() + 1), m_data.comment.c_str()))
    return 1;
  if (m_stream.yxput(kRecRecord33, 1, &m_record33)) return 1;
  if (m_stream.yxput(kRecCharset, 1, &m_data.textFileCharset)) return 1;
  RecordBuffer t(m_record);
  // Bit 0x10 announces a password record. The condition has to stay the same as the one in
  // PutPasswordsRecord, or the flag and the record would disagree.
  const bool passwords = !m_data.designerPassword.empty() || !m_data.runtimePassword.empty();
  t.u16(passwords ? 0x10 : 0);
  t.u16(1);
  t.u32(m_data.hardSpace);
  if (m_stream.PutRecord(kRecReportType, t)) return 1;
  // The length is the declared size of the serial member, so changing that declaration changes the
  // stored record.
  return m_stream.yxput(kRecSerial, sizeof m_data.serial, m_data.serial);
}

// The two passwords in m_data only decide whether there is a record; the bytes stored are the
// strings StorePasswords hands back. If just one password is set, both strings are still written,
// each with its terminating zero, to keep the order clear.
int ReportWriter::PutPasswordsRecord() {
  if (m_data.designerPassword.empty() && m_data.runtimePassword.empty()) return 0;
  std::string designer, runtime;
  m_host.StorePasswords(designer, runtime);
  RecordBuffer b(m_record);
  b.bytes(designer.c_str(), designer.size() + 1);
  b.bytes(runtime.c_str(), runtime.size() + 1);
  return m_stream.PutRecord(kRecPasswords, b);
}

// Written for every report, also when no mail settings were made, as there is no test for empty
// ones. The values are stored without names, so their order and widths are the format.
int ReportWriter::PutMailSettingsRecord() {
  const ReportMailSettings& m = m_data.mail;
  RecordBuffer b(m_record);
  b.u16(m.autoSend);
  b.u16(m.burst);
  b.i32(m.recipientField);
  b.i32(m.burstGroupField);
  b.bytes(m.address.c_str(), m.address.size() + 1);
  b.bytes(m.subject.c_str(), m.subject.size() + 1);
  b.bytes(m.message.c_str(), m.message.size() + 1);
  b.i32(m.burstLevel);
  b.u16(m.noMargins);
  b.i32(m.subjectField);
  b.i32(m.messageField);
  return m_stream.PutRecord(kRecMail, b);
}

// Writes a font record for each font that a field or text item uses and tells the host its
// position in the stream. With four fonts of which 1 and 3 are used, font 1 gets index 0, font 3
// gets index 1, and the others are reset to 0. Once 256 are written, further used fonts also get 0
// and so share the first written font.
int ReportWriter::PutFonts() {
  const int n = m_host.FontCount();
  if (n <= 0) return 0;
  std::vector<bool> used(size_t(n), false);
  // Ignores a typeface outside the font table, the same range for which WrittenFont falls back to
  // 0.
  auto mark = [&](int32_t font) {
    if (font >= 0 && font < n) used[size_t(font)] = true;
  };
  for (const FieldRecord* f = m_data.fieldList; f; f = f->nextInList) mark(f->typeface);
  for (const TextItem* t = m_data.textItems; t; t = t->nextInList) mark(t->typeface);
  int written = 0;
  for (int j = 0; j < n; ++j) {
    if (written < kMaxWrittenFonts && used[size_t(j)]) {
      std::string face = m_host.FontFace(j);
      // The face name is stored without a terminating zero; the record length alone marks its end.
      if (m_stream.yxput(kRecFont, uint32_t(face.size()), face.data())) return 1;
      m_host.SetFontWrittenIndex(j, uint8_t(written++));
    } else {
      m_host.SetFontWrittenIndex(j, 0);
    }
  }
  return 0;
}

// Puts the format settings, the printer, the screen and the export settings. The two forms differ
// here only in the format record: its type, and the time picture in 32 bits or in 16.
int ReportWriter::PutWindowsRecords() {
  const bool wide = m_stream.IsFileForm();
  {
    RecordBuffer b(m_record);
    b.u8(uint8_t(m_data.decimal));
    b.u8(uint8_t(m_data.thousand));
    b.u8(m_data.negCurrency);
    m_stream.PutCountedString(b, m_data.longDate);
    m_stream.PutCountedString(b, m_data.shortDate);
    m_stream.PutCountedString(b, m_data.am);
    m_stream.PutCountedString(b, m_data.pm);
    b.u8(uint8_t(m_data.timeSeparator));
    if (wide)
      b.i32(m_data.timePicture);
    else
      b.u16(m_stream.Narrow16(m_data.timePicture));
    if (m_stream.PutRecord(wide ? kRecFormats : kRecFormatsNarrow, b)) return 1;
  }
  // A report without a printer device gets no printer record, even if a driver or port is set.
  if (!m_data.printerDevice.empty()) {
    RecordBuffer b(m_record);
    m_stream.PutCountedString(b, m_data.printerDevice);
    m_stream.PutCountedString(b, m_data.printerDriver);
    m_stream.PutString(b, m_data.printerPort);
    if (m_stream.PutRecord(kRecPrinter, b)) return 1;
  }
  {
    RecordBuffer b(m_record);
    b.u16(m_data.screenPixelsX);
    b.u16(m_data.screenPixelsY);
    b.u8(m_data.snapToGrid);
    b.u8(m_data.layoutLinesPerInch);
    // Two 16-bit values and two single bytes come before this one, which makes it the seventh
    // byte, where the reader looks for it. Anything new has to be added after it.
    b.u8(kPictureSizesInMeasure);
    if (m_stream.PutRecord(kRecScreen, b)) return 1;
  }
  const uint8_t type = m_data.exportType;
  // One export record: its export type, its own bytes, its output file.
  auto exportRecord = [&](uint32_t rec, const std::string& file, auto own) {
    if (file.empty()) return 0;
    RecordBuffer b(m_record);
    b.u8(type);
    own(b);
    m_stream.PutString(b, file);
    return m_stream.PutRecord(rec, b);
  };
  // Returns the callback that both delimited exports pass to exportRecord, as their records share
  // one layout. It refers to the settings in m_data and does not copy them.
  auto delimited = [&](const DelimitedExportSettings& d) {
    return [&](RecordBuffer& b) {
      b.u8(d.band);
      b.u8(d.kind);
      b.u8(d.options);
      m_stream.PutCountedString(b, d.separator);
    };
  };
  if (exportRecord(kRecExportText, m_data.fileText, [&](RecordBuffer& b) {
        b.u8(m_data.textExportOptions);
        b.u8(0);
      }) ||
      exportRecord(kRecExportWorksheet, m_data.fileWorksheet, [&](RecordBuffer& b) { b.u8(m_data.exportBand2); }) ||
      exportRecord(kRecExportXbase, m_data.fileXbase, [&](RecordBuffer& b) { b.u8(m_data.exportBand1); }) ||
      exportRecord(kRecExportRtf, m_data.fileRtf, [](RecordBuffer&) {}))
    return 1;
  // This record is built as an archive, with strings in archiveWriteString's form, so it cannot go
  // through exportRecord. Without an output name none of the other HTML settings are stored.
  if (!m_data.html.outputName.empty()) {
    const HtmlExportOptions& h = m_data.html;
    ByteWriter w;
    w.u8(type);
    w.i32(h.backgroundKind);
    w.i32(h.tableBorder);
    w.i32(h.borderWidth);
    archiveWriteString(w, h.backgroundImage);
    w.i32(int32_t(h.backgroundColour));
    archiveWriteString(w, h.outputName);
    archiveWriteString(w, h.secondName);
    w.i32(h.viewSettingA);
    archiveWriteString(w, h.imageDirectory);
    w.i32(h.openInBrowser);
    w.i32(h.viewSettingB);
    archiveWriteString(w, h.imageFormat);
    if (m_stream.yxput(kRecHtmlOptions, uint32_t(w.size()), w.buffer().data())) return 1;
  }
  return exportRecord(kRecExportViewer, m_data.fileViewer, [&](RecordBuffer& b) { b.u8(m_data.viewerOptions); }) ||
         exportRecord(kRecExportDelimited6, m_data.fileDelimited6, delimited(m_data.delimited6)) ||
         exportRecord(kRecExportDelimited7, m_data.fileDelimited7, delimited(m_data.delimited7));
}

// Export types from 100 up select a command slot: type 102 flags slot 2 as the chosen one, and any
// type below 100 flags none. Slots without data are skipped and the slot number is not stored, so
// only the order of the filled slots survives.
int ReportWriter::PutExportCommands() {
  const int selected = m_data.exportType >= 100 ? m_data.exportType - 100 : -1;
  for (int i = 0; i < int(m_data.exportCommands.size()); ++i) {
    const ExportCommandSlot& c = m_data.exportCommands[size_t(i)];
    if (c.data.empty()) continue;
    uint8_t flag[2] = {uint8_t(i == selected), 0};
    // The two strings count their terminating zero, so even an empty name or text is one byte
    // long. The data is stored as it is, and the {0, nullptr} entry ends the list.
    RecordPiece pieces[] = {{2, flag},
                            {uint32_t(c.name.size() + 1), c.name.c_str()},
                            {uint32_t(c.text.size() + 1), c.text.c_str()},
                            {uint32_t(c.data.size()), c.data.data()},
                            {0, nullptr}};
    if (m_stream.yxMultiPut(kRecExportCommand, pieces)) return 1;
  }
  return 0;
}

// Writes the whole record stream, for the file form with chain 0 and for a library entry with the
// number of its new chain. Steps are joined with ||, so after the first failure no later step
// runs. The host turns the outcome into the final result.
int ReportWriter::writeRep(int32_t chain) {
  // Both marks describe one write only; left over from an earlier save they would speak against
  // this one.
  m_stream.m_nOverflow = 0;
  m_stream.m_bRecordTooLong = false;
  {
    // Swapped with a fresh record, not assigned from a temporary: GCC's
    // optimised build misreads the latter as using an uninitialised string.
    ReportWriteData fresh;
    std::swap(m_data, fresh);
  }
  // The run state and the evaluation lists are made afresh before the
  // lists' heads are taken: a field that came to the head of a list (the
  // selection's fields go first) would otherwise be left out of the file.
  m_host.RefreshRunState();
  // Fields that the ordering could not place come back as a list of their own. They are written
  // after all the level lists, so that they are not lost.
  FieldRecord* unplaced = m_host.OrderByDependency();
  m_host.FillWriteData(m_data);
  m_sources = m_host.DataSources();
  const bool xbase = m_host.IsXbase();

  int r = PrepareWrite();
  r = r || PutHeaderRecords() || PutPasswordsRecord() || PutMailSettingsRecord();
  if (xbase) {
    // The Xbase engine's master file, index and scope records surround
    // the fonts.
    r = r || m_host.PutXbaseDataRecords(1) || PutFonts() || m_host.PutXbaseDataRecords(2);
  } else {
    r = r || PutDataSourceRecords(0);
    if (!r) {
      RecordBuffer b(m_record);
      b.u16(m_data.datetimeAnswer);
      r = m_stream.PutRecord(kRecDatetimeAnswer, b);
    }
    r = r || PutMasterTableRecords() || PutFonts();
  }
  // Alias of the master table, written outside the Xbase edition and only when there is one. The
  // related tables carry theirs in the relation record.
  if (!r && !xbase && m_data.tables[0] && m_data.tables[0]->alias[0])
    r = m_stream.PutStringRecord(kRecMasterAlias, m_data.tables[0]->alias);
  // The fields of prePass1 go out before the tables' own fields, while those of prePass2 are put
  // table by table inside the two table methods.
  r = r || PutTextFileTable() || weval(m_data.prePass1, 0, -1);
  r = r || (xbase ? PutXbaseTables() : PutTablesInJoinOrder());
  // Level lists go out from 7 down to 0, then 8 and 9, then the unplaced fields. The variant flag
  // is passed for the level lists only, and weval uses it just for library-form types.
  for (int level = 7; level >= 0 && !r; --level) r = weval(m_data.levelLists[size_t(level)], kRecordVariantFlag, -1);
  r = r || weval(m_data.levelLists[8], kRecordVariantFlag, -1) || weval(m_data.levelLists[9], kRecordVariantFlag, -1) ||
      weval(unplaced, 0, -1);
  r = r || m_host.PutBandSortRecords() || m_host.PutPageRecords() || m_host.PutCriteriaRecords();
  r = r || putText() || putBoxes() || PutCharts();
  if (!r) {
    RecordBuffer b(m_record);
    b.u8(m_data.currencyBefore ? 1 : 0);
    // The currency text has no terminating zero; its length follows from the record's length less
    // the leading byte.
    b.bytes(m_data.currency.data(), m_data.currency.size());
    r = m_stream.PutRecord(kRecCurrency, b) || m_stream.PutStringRecord(kRecTrueText, m_data.trueText) ||
        m_stream.PutStringRecord(kRecFalseText, m_data.falseText);
  }
  // The end record has no body. It comes last, as the reader stops there and what follows in the
  // stream is not read as a record.
  r = r || PutWindowsRecords() || PutExportCommands() || m_stream.yxput(kRecEnd, 0, nullptr);
  return m_host.WriteVerdict(r, chain);
}

// ---- Data sources and tables ----

int ReportWriter::PutDataSourceRecords(int slot) {
  // Puts the source a table slot is read from; slot 0 is the master. PutTablesInJoinOrder calls it
  // again for every related table, so in the file form the driver and connect records are repeated
  // for each. The connect text is the one without the login, cut to 255 bytes.
  if (!m_sources) return 1;
  ReportDataSources& s = *m_sources;
  if (m_stream.IsFileForm()) {
    if (m_stream.PutStringRecord(kRecDriver, s.DriverText()) ||
        m_stream.PutStringRecord(kRecConnect, cut(s.ConnectStringWithoutLogin(), 255)))
      return 1;
  }
  const std::string quote = cut(s.IdentifierQuote(), 10);
  // Only the first character of the identifier quote is stored, and 0 stands for none.
  const uint8_t quoteByte = quote.empty() ? 0 : uint8_t(quote[0]);
  // Name and database are stored together only where tables may come from different directories. A
  // user SQL report, or a file source with relative paths, stores just the current source's name.
  if (s.JoinAcrossDir() && !m_data.userSqlReport && !(m_data.relativePaths && s.IsFileDataSource())) {
    const TableSlot* t = m_data.tables[size_t(slot)];
    std::string name, database;
    if (!t || !s.DataSourceInfo(t->dataSource, name, database)) return 1;
    name = cut(name, 33);
    database = cut(database, 261);
    // Neither part may be empty here, as the pair would not identify a source; the write fails.
    if (name.empty() || database.empty()) return 1;
    if (m_stream.yxput(kRecQuote, 1, &quoteByte)) return 1;
    RecordBuffer b(m_record);
    m_stream.PutCountedString(b, name);
    m_stream.PutString(b, database);
    return m_stream.PutRecord(kRecDataSource, b);
  }
  std::string name;
  if (!s.CurrentDataSourceName(name)) return 1;
  return m_stream.yxput(kRecQuote, 1, &quoteByte) || m_stream.PutStringRecord(kRecDataSourceName, name);
}

// Tells whether a table's directory is the database of its data source, ignoring case. For
// C:\DATA\ORDERS.DBF and database c:\data the directory is C:\DATA and the result 1. A path
// without a directory also counts as inside. When sources cannot be joined across directories, or
// the database is unknown, the result is 0.
int ReportWriter::IsPathInDatabaseDir(const char* path, int slot) {
  if (!m_sources || !m_sources->JoinAcrossDir()) return 0;
  std::string_view p(path);
  size_t cutAt = p.find_last_of("\\/");
  if (cutAt == std::string_view::npos) return 1;
  std::string database;
  // The master's database is asked for directly; any other slot needs a lookup by its own data
  // source.
  if (slot == 0) {
    if (!m_sources->DatabaseName(database)) return 0;
  } else {
    std::string name;
    const TableSlot* t = m_data.tables[size_t(slot)];
    if (!t || !m_sources->DataSourceInfo(t->dataSource, name, database)) return 0;
  }
  std::string_view dir = p.substr(0, cutAt);
  const std::string quote = m_sources->IdentifierQuote();
  // Removes identifier quotes around the directory before comparing. The length test keeps a lone
  // quote character from counting as both ends, where size minus 2 would wrap around.
  if (!quote.empty() && dir.size() >= 2 && dir.front() == quote[0] && dir.back() == quote[0])
    dir = dir.substr(1, dir.size() - 2);
  return equalNoCase1252(dir, database) ? 1 : 0;
}

// Without a master table the path is taken relative to an empty one.
std::string ReportWriter::PathRelativeToMaster(const char* path) {
  const TableSlot* master = m_data.tables[0];
  return std::string(TablePaths::PathRelativeTo(path, master ? master->path : ""));
}

// Puts the master's flags, the user SQL and the path, in this order. The flags add up: 1 for a
// table in the database directory, 2 for a file source with relative paths, 4 for joins across
// directories, so all three give 7.
int ReportWriter::PutMasterTableRecords() {
  const TableSlot* master = m_data.tables[0];
  if (!master || !m_sources) return 1;
  ReportDataSources& s = *m_sources;
  const bool fileSource = s.IsFileDataSource();
  RecordBuffer b(m_record);
  b.u16((IsPathInDatabaseDir(master->path, 0) ? 0x01 : 0) | (fileSource && m_data.relativePaths ? 0x02 : 0) |
        (s.JoinAcrossDir() ? 0x04 : 0));
  if (m_stream.PutRecord(kRecTableFlags, b)) return 1;
  if (!m_data.userSql.empty() && m_stream.PutStringRecord(kRecUserSql, m_data.userSql)) return 1;
  if (fileSource) {
    // The report's path relative to the master has no separator when both lie in one directory.
    // That selects record type 30 in place of 52; the stored text is the master's path in both
    // cases.
    const bool besideReport = m_data.relativePaths && !hasSeparator(PathRelativeToMaster(m_data.reportPath.c_str()));
    return m_stream.PutStringRecord(besideReport ? kRecRelativeMaster : kRecMasterPath, master->path);
  }
  std::string database;
  // The database name is an extra: if the probe fails, the record is left out and the write goes
  // on. Only a failure to put the record ends it.
  if (!m_data.userSql.empty() && s.IsSqlServerSource() && s.ProbeStatement(database) == 0 &&
      m_stream.PutStringRecord(kRecDatabase, database))
    return 1;
  return m_stream.PutStringRecord(kRecMasterPath, master->path);
}

// Encloses the text file's fields between records 59 and 60. The fields are those of the result
// table slot. Without a text file path nothing is written and the result is 0.
int ReportWriter::PutTextFileTable() {
  if (m_data.textFilePath.empty()) return 0;
  RecordBuffer b(m_record);
  m_stream.PutCountedString(b, m_data.textFilePath);
  m_stream.PutString(b, m_data.textFileAlias);
  if (m_stream.PutRecord(kRecTextFile, b) || PutTableFields(kSlotResultTable)) return 1;
  return m_stream.yxput(kRecTextFileEnd, 0, nullptr);
}

// Goes through join levels 0 to 99 and, within a level, through the slots in order, so a table
// follows those of lower levels. A table whose level lies outside this range is not written.
int ReportWriter::PutTablesInJoinOrder() {
  for (int level = 0; level < 100; ++level) {
    for (int m = 0; m < int(m_data.tables.size()); ++m) {
      const TableSlot* t = m_data.tables[size_t(m)];
      if (!t || t->joinLevel != level) continue;
      // Slot 0 is skipped here because writeRep has already put the master's source and table
      // records; only its fields are still due.
      if (m != 0 && (PutDataSourceRecords(m) || PutRelatedTableRecords(m))) return 1;
      if (PutTableFields(m) || weval(m_data.prePass2, 0, m)) return 1;
    }
  }
  return 0;
}

// The master's fields come first, then each related slot in the order the host gives, with the
// relation ahead of the fields that depend on it.
int ReportWriter::PutXbaseTables() {
  if (PutTableFields(0) || weval(m_data.prePass2, 0, 0)) return 1;
  for (int slot : m_host.XbaseRelatedSlots())
    if (m_host.PutXbaseRelationRecords(slot) || PutTableFields(slot) || weval(m_data.prePass2, 0, slot)) return 1;
  return 0;
}

// Puts a related table's flags, its join pairs and its relation record. It uses m_sources without
// a test, relying on PutDataSourceRecords, which runs just before and fails when there are none.
// Flag 8 marks a table with the same data source as the master.
int ReportWriter::PutRelatedTableRecords(int m) {
  TableSlot& t = *m_data.tables[size_t(m)];
  const TableSlot* master = m_data.tables[0];
  const bool fileSource = m_sources->IsFileDataSource();
  {
    RecordBuffer b(m_record);
    b.u16((IsPathInDatabaseDir(t.path, m) ? 0x01 : 0) | (fileSource && m_data.relativePaths ? 0x02 : 0) |
          (m_sources->JoinAcrossDir() ? 0x04 : 0) | (master && master->dataSource == t.dataSource ? 0x08 : 0));
    if (m_stream.PutRecord(kRecTableFlags, b)) return 1;
  }
  const FieldRecord* parent = nullptr;
  bool first = true;
  int r = 0;
  // The first pair's record holds only the table's own field, since its parent field goes into the
  // relation record below. Later pairs hold both fields. With two pairs the result is one record
  // 114, one record 115 and then the relation record 111.
  forEachJoinPair(t, [&](JoinPair& pair) {
    const FieldRecord* p = m_host.FieldByIndex(pair.parentKey);
    const FieldRecord* own = m_host.FieldByIndex(pair.ownKey);
    // A key that leads to no field makes the write fail. The callback's true result ends the walk
    // over the pairs, and r carries the failure out of the lambda.
    if (!p || !own) return (r = 1) != 0;
    RecordBuffer b(m_record);
    if (first) {
      parent = p;
      b.u32(own->kind & 0x30304);
      m_stream.PutString(b, own->name);
      r = m_stream.PutRecord(kRecJoinFirst, b);
    } else {
      b.u32(p->kind & 0x3030C);
      b.u16(p->tableSlot);
      m_stream.PutCountedString(b, p->name);
      m_stream.PutString(b, own->name);
      r = m_stream.PutRecord(kRecJoinMore, b);
    }
    first = false;
    return r != 0;
  });
  if (r) return 1;
  RecordBuffer b(m_record);
  b.u8(uint32_t(m));
  b.u8(t.relationFlags);
  if (parent) {
    b.u8(parent->tableSlot);
    b.u32(parent->kind & 0x3030C);
  } else {
    // A table without join pairs has no parent field: 255 and all bits set take the place of its
    // slot and kind, and its name is empty.
    b.u8(255);
    b.u32(0xFFFFFFFF);
  }
  m_stream.PutCountedString(b, parent ? std::string_view(parent->name) : std::string_view());
  m_stream.PutCountedString(b, fileSource && m_data.relativePaths ? PathRelativeToMaster(t.path) : std::string(t.path));
  m_stream.PutCountedString(b, "");
  m_stream.PutString(b, t.alias);
  return m_stream.PutRecord(kRecRelation, b);
}

// Puts the plain columns of one table. Calculated fields, duplicates and totals are passed over
// because weval writes them, so no field is written twice. For the result table, fields marked as
// not being columns are left out as well. The file form needs one record per field, the library
// form three.
int ReportWriter::PutTableFields(int m) {
  for (const FieldRecord* f = m_data.fieldList; f; f = f->nextInList) {
    if (f->tableSlot != m || (f->kind & (kKindCalculated | kKindDuplicate)) || (f->flags & kFlagTotal)) continue;
    if (m == kSlotResultTable && (f->kind & kKindNotColumn)) continue;
    RecordBuffer b(m_record);
    if (m_stream.IsFileForm()) {
      PutItemPart(b, *f);
      PutFieldPart(b, *f);
      m_stream.PutString(b, f->name);
      if (m_stream.PutRecord(kRecDataField, b)) return 1;
      continue;
    }
    PutLibraryFieldPart(b, *f);
    m_stream.PutString(b, f->name);
    if (m_stream.PutRecord(kRecDataFieldNarrow, b) || PutFlagsRecord(*f, f) ||
        PutPositionRecord(*f, f->flags & kFlagNewField))
      return 1;
  }
  return 0;
}

// One record per list entry, each with its position and the total: three entries are numbered 0, 1
// and 2, each with a count of 3. An entry with a non-zero extended value has that value and three
// more texts in its record; others leave them out entirely. A missing or empty list writes
// nothing.
int ReportWriter::PutParameterValueList(const FieldRecord& f) {
  if (!f.valueList) return 0;
  const int32_t n = int32_t(f.valueList->size());
  for (int32_t i = 0; i < n; ++i) {
    const ValueListItem& item = (*f.valueList)[size_t(i)];
    RecordBuffer b(m_record);
    b.i32(i);
    b.i32(n);
    b.i32(item.kind);
    if (item.extended) b.i32(item.extended);
    m_stream.PutCountedString(b, item.value);
    m_stream.PutCountedString(b, item.description);
    if (item.extended) {
      m_stream.PutCountedString(b, item.text3);
      m_stream.PutCountedString(b, item.text4);
      m_stream.PutCountedString(b, item.text5);
    }
    if (m_stream.PutRecord(kRecValueList, b)) return 1;
  }
  return 0;
}

// Walks one evaluation list and writes its duplicates, calculated fields and totals; a plain
// column matches no branch and is left to PutTableFields. The duplicate test comes first, so a
// duplicate that also has the calculated bit is stored as a duplicate. The typeFlag is OR-ed into
// the library form's main record types only.
int ReportWriter::weval(FieldRecord* head, uint32_t typeFlag, int filter) {
  const bool wide = m_stream.IsFileForm();
  // A filter of -1 takes every field. Otherwise the slot must match, and slot 0 also takes the
  // slots from 128 up, which would match no table: filter 0 accepts slots 0 and 130, filter 2 only
  // slot 2.
  auto belongs = [filter](const FieldRecord& f) {
    return filter == -1 || filter == f.tableSlot || (filter == 0 && f.tableSlot >= 128);
  };
  // Records 62, 87 and, with a comment, 99 follow a field of the library form.
  auto narrowTail = [&](const FieldRecord& f, bool comment) {
    if (PutFlagsRecord(f, &f) || PutPositionRecord(f, f.flags & kFlagNewField)) return 1;
    if (comment && !f.comment.empty())
      return m_stream.yxput(kRecFieldComment, uint32_t(f.comment.size() + 1), f.comment.c_str());
    return 0;
  };
  for (FieldRecord* p = head; p; p = p->nextInOrder) {
    // The field being worked on in the editor is not part of the stored report.
    if (p == m_data.editWorkField) continue;
    const FieldRecord& f = *p;
    RecordBuffer b(m_record);
    if (f.kind & kKindDuplicate) {
      // Only duplicates are left out when cut or deleted. Calculated fields and totals are written
      // regardless of those flags.
      if ((f.itemFlags & kItemNeverWritten) || !belongs(f)) continue;
      if (wide) {
        PutItemPart(b, f);
        PutFieldPart(b, f);
        b.i32(f.linkedField);
        if (m_stream.PutRecord(kRecDuplicate, b)) return 1;
      } else {
        PutLibraryFieldPart(b, f);
        b.u16(m_stream.Narrow16(f.linkedField));
        if (m_stream.PutRecord(kRecDuplicateNarrow | typeFlag, b) || narrowTail(f, false)) return 1;
      }
    } else if (f.kind & kKindCalculated) {
      if (!belongs(f)) continue;
      if (wide) {
        PutItemPart(b, f);
        PutFieldPart(b, f);
        b.u8(f.tableSlot);
        m_stream.PutCountedString(b, f.name);
        m_stream.PutCountedString(b, f.comment);
        // A field with a default text, as a parameter may have, stores that text in place of its
        // current expression.
        m_stream.PutString(b, trimmed(f.defaultText.empty() ? f.expressionText : f.defaultText));
        if (m_stream.PutRecord(kRecCalc, b)) return 1;
        // The parameter record and its value list follow their calculated field directly, and
        // exist only in the file form. The field's record has been put by now, so m_record is free
        // for the next one.
        if (f.options2 & kOpt2Parameter) {
          RecordBuffer q(m_record);
          q.u8(f.paramFlags);
          q.i32(f.promptOrder);
          m_stream.PutCountedString(q, f.prompt);
          m_stream.PutCountedString(q, f.paramText1);
          m_stream.PutCountedString(q, f.paramText2);
          m_stream.PutString(q, trimmed(f.validationText));
          if (m_stream.PutRecord(kRecParameter, q)) return 1;
          if ((f.options2 & kOpt2ValueList) && PutParameterValueList(f)) return 1;
        }
      } else {
        PutLibraryFieldPart(b, f);
        b.u8(f.tableSlot);
        m_stream.PutCountedString(b, f.name);
        m_stream.PutString(b, trimmed(f.expressionText));
        if (m_stream.PutRecord(kRecCalcNarrow | typeFlag, b) || narrowTail(f, true)) return 1;
      }
    } else if (f.flags & kFlagTotal) {
      if (!belongs(f)) continue;
      const std::string_view condition = trimmed(f.conditionText);
      if (wide) {
        PutItemPart(b, f);
        PutFieldPart(b, f);
        b.i32(f.linkedField);
        b.u8(f.totalType);
        b.u8(f.resetLevel);
        b.u8(f.accumulation);
        b.u32(f.conditionKind);
        m_stream.PutCountedString(b, condition);
        m_stream.PutCountedString(b, f.name);
        m_stream.PutString(b, f.comment);
        if (m_stream.PutRecord(kRecTotal, b)) return 1;
      } else {
        // In the library form the condition is a record of its own ahead of the total. The test
        // uses the untrimmed text, so a condition of blanks still gives a record, with an empty
        // text.
        if (!f.conditionText.empty()) {
          RecordBuffer c(m_record);
          c.u32(f.conditionKind);
          m_stream.PutCountedString(c, condition);
          if (m_stream.PutRecord(kRecConditionNarrow, c)) return 1;
        }
        // A fresh record is started because the condition above was built on the same m_record.
        RecordBuffer t(m_record);
        PutLibraryFieldPart(t, f);
        t.u16(m_stream.Narrow16(f.linkedField));
        t.u8(f.totalType);
        t.u8(f.resetLevel);
        t.u8(f.accumulation);
        m_stream.PutString(t, f.name);
        if (m_stream.PutRecord(kRecTotalNarrow | typeFlag, t) || narrowTail(f, true)) return 1;
      }
    }
  }
  return 0;
}

// ---- Layout items ----

int ReportWriter::putText() {
  for (const TextItem* t = m_data.textItems; t; t = t->nextInList) {
    if (t->itemFlags & kItemNeverWritten) continue;
    RecordBuffer b(m_record);
    if (m_stream.IsFileForm()) {
      PutItemPart(b, *t);
      b.u8(t->textFlags);
      b.bytes(t->text.c_str(), t->text.size() + 1);
      if (m_stream.PutRecord(kRecText, b)) return 1;
      continue;
    }
    // The library form counts the text's bytes in one byte: a text of
    // more (letters outside Windows-1252 take several) cannot be saved
    // there whole, and the save is refused rather than cut.
    const std::string_view text = t->shownText();
    b.u8(t->bandLine);
    b.u8(uint32_t(m_host.CharacterColumn(*t, false)));
    b.u8(m_stream.Narrow8(int64_t(text.size())));
    b.u8(t->style);
    b.u8(t->textFlags);
    // At most 255 bytes are copied, the largest number the count byte can express. A text of 300
    // bytes is reported through the Narrow8 call above.
    b.bytes(text.data(), std::min<size_t>(text.size(), 0xFF));
    if (m_stream.PutRecord(kRecTextNarrow, b) || PutFlagsRecord(*t, nullptr) || PutPositionRecord(*t, false)) return 1;
  }
  return 0;
}

// Writes the boxes, then the pictures, each in the wide or the narrow layout.
int ReportWriter::putBoxes() {
  const bool wide = m_stream.IsFileForm();
  for (const BoxItem* x : m_data.boxes) {
    if (x->itemFlags & kItemNeverWritten) continue;
    int32_t lineHeight = 0;
    // A box exactly as high as a line of its automatic band is stored with height -1 and not with
    // a fixed measure. With top 100 and bottom 119 the height is 20, so a line height of 20 gives
    // -1.
    const int32_t height = m_host.AutomaticBandHeight(x->bandLine, &lineHeight) && lineHeight == x->bottom - x->top + 1
                               ? -1
                               : x->height;
    const int32_t top = std::max(TopOffset(*x), 0);
    const int32_t width = x->right - x->left + 1;
    // Packs the line width into the low half of the byte and the style into the high half: width 2
    // and style 1 give 0x12. The width must stay below 16, or it would run into the style.
    const uint8_t thickness = uint8_t(x->lineWidth | ((x->lineStyle & 0x0F) << 4));
    RecordBuffer b(m_record);
    if (wide) {
      b.u32(x->itemFlags & 0x142);
      b.i32(x->left);
      b.i32(top);
      b.u8(x->alignment);
      b.i32(height);
      b.i32(width);
      b.u8(x->borderFlags & 0xFF);
    } else {
      b.u16(x->itemFlags & 0x142);
      b.u16(m_stream.Narrow16(x->left));
      b.u16(m_stream.Narrow16(top));
      b.u8(x->alignment);
      b.u16(m_stream.Narrow16(height, true));
      b.u16(m_stream.Narrow16(width));
      b.u16(x->borderFlags);
    }
    b.u8(thickness);
    b.u8(x->pattern);
    b.u8(x->lineColour);
    b.u8(x->fillColour);
    b.u8(x->shadeBackground);
    b.u8(x->bandLine);
    if (m_stream.PutRecord(wide ? kRecBox : kRecBoxNarrow, b)) return 1;
  }
  for (const PictureItem* p : m_data.pictures) {
    if (p->itemFlags & kItemNeverWritten) continue;
    // Set to 1 when the picture lies in another directory than the report, that is, when the
    // relative path still has a separator. The path itself is stored as the item holds it.
    const uint8_t relative = hasSeparator(TablePaths::PathRelativeTo(p->path, m_data.reportPath)) ? 1 : 0;
    const int32_t top = std::max(TopOffset(*p), 0);
    RecordBuffer b(m_record);
    if (wide) {
      b.i32(p->left);
      b.i32(top);
      b.u8(p->alignment);
      b.i32(p->xinch);
      b.i32(p->yinch);
      for (int32_t v : p->frame) b.i32(v);
      b.u16(p->fitMode);
      b.u8(p->bandLine);
      b.u8(relative);
      m_stream.PutString(b, p->path);
      // A picture taken from a field has the field's index after its path and gets type 151; -1
      // marks a picture from a file, type 128. The library form has one type for both and stores
      // no index.
      if (p->fieldIndex != -1) b.i32(p->fieldIndex);
      if (m_stream.PutRecord(p->fieldIndex == -1 ? kRecPicture : kRecFieldPicture, b)) return 1;
    } else {
      b.u16(m_stream.Narrow16(p->left));
      b.u16(m_stream.Narrow16(top));
      b.u8(p->alignment);
      b.u16(m_stream.Narrow16(p->xinch));
      b.u16(m_stream.Narrow16(p->yinch));
      // The frame values are reduced to their low 16 bits without a range check, so -1 is stored
      // as 65535, while position and size go through Narrow16.
      for (int32_t v : p->frame) b.u16(uint16_t(v));
      b.u8(p->fitMode & 0xFF);
      b.u8(p->bandLine);
      b.u8(relative);
      m_stream.PutString(b, p->path);
      if (m_stream.PutRecord(kRecPictureNarrow, b)) return 1;
    }
  }
  return 0;
}

// Charts have the same layout in both forms. A fixed part with flags and position comes first,
// then whatever SerializeChart appends; if that reports failure, the write fails before the record
// is put.
int ReportWriter::PutCharts() {
  for (const ChartEntry* c : m_data.charts) {
    if (c->itemFlags & kItemNeverWritten) continue;
    ByteWriter w;
    w.i32(6);
    w.u32(c->itemFlags & 0x402);
    w.i32(c->left);
    w.i32(TopOffset(*c));
    w.u8(c->alignment);
    w.i32(c->chartWidth);
    w.i32(c->chartHeight);
    w.i32(c->left);
    w.i32(c->top);
    w.i32(c->right);
    w.i32(c->bottom);
    w.u8(c->bandLine);
    if (!m_host.SerializeChart(*c, w)) return 1;
    if (m_stream.yxput(kRecChart, uint32_t(w.size()), w.buffer().data())) return 1;
  }
  return 0;
}

// ---- Report files and library entries ----

int ReportWriter::WriteToStream(RecordStreamFile& contents) {
  // The stream is lent for this one write only. The pointer is cleared afterwards, as contents may
  // be gone by the time of the next write.
  m_stream.m_pStreamFile = &contents;
  int r = writeRep(0);
  m_stream.m_pStreamFile = nullptr;
  return r;
}

// Saves to a compound file and returns 0 when saved, 1 when not. The parts go in a fixed order:
// summary information, the "Contents" stream, then the object parts. Nothing counts as saved until
// Commit succeeds.
int ReportWriter::WriteReportFile(const std::string& path, SummaryInformation& summary) {
  int error = 0;
  // A failed save names the file and the system's reason; the old file
  // stays as it was.
  auto failed = [&](int e) {
    // A failure without a system error code is reported as an input/output error, so that the
    // message has a reason to show.
    m_host.ShowWritingReportError(fileProblem(path, e ? e : EIO).c_str());
    return 1;
  };
  std::unique_ptr<CompoundFileWriter> storage = CompoundFileWriter::Create(path, &error);
  if (!storage) return failed(error);
  // Passes the record stream's writes on to the compound file's open stream. It only refers to the
  // storage, which outlives it here.
  struct Contents : RecordStreamFile {
    CompoundFileWriter& out;
    explicit Contents(CompoundFileWriter& o) : out(o) {}
    bool Write(const void* data, size_t length) override { return out.Write(data, length); }
  } contents(*storage);
  m_host.SetWaitCursor(true);
  int r = WriteSummaryInfo(*storage, summary, fileTimeOf(m_host.Clock())) && storage->BeginStream("Contents") ? 0 : 1;
  r = r || WriteToStream(contents);
  r = r || !m_host.WriteObjectParts(*storage);
  m_host.SetWaitCursor(false);
  // Commit is tried only if every part was written; any failure on the way leads to Abort and the
  // message.
  if (r || !storage->Commit()) {
    storage->Abort();
    return failed(storage->error());
  }
  return 0;
}

// Saves to a library entry, new or existing, and returns 1 when saved and 0 when not, the reverse
// of WriteReportFile. The report goes into a new chain first and the entry is changed only after
// it is complete, so a failed write leaves an existing entry pointing at its old chain.
int ReportWriter::WriteToLibrary(std::string_view entryName) {
  m_host.SetWaitCursor(true);
  // Its destructor switches the wait cursor off on every return below.
  struct WaitCursorOff {
    ReportWriterHost& h;
    ~WaitCursorOff() { h.SetWaitCursor(false); }
  } restore{m_host};
  if (!m_host.OpenReportLibrary()) return 0;
  ReportFiles& rf = m_files;
  LibraryHandle* h = rf.m_pReportLibrary;
  // Common way out after the library is open: frees the node, closes the library and clears the
  // shared pointer to it. The node may be null. The message flag is off where the library's error
  // text is not to be shown from here.
  auto fail = [&](LibraryDirectoryNode* node, bool message) {
    if (message) m_host.ShowWritingReportError(rf.LibraryErrorText());
    delete node;
    rf.CloseLibrary(h);
    rf.m_pReportLibrary = nullptr;
    return 0;
  };
  LibraryDirectoryNode* node = rf.FindLibraryEntry(h, entryName);
  const bool replacing = node != nullptr;
  if (!node) {
    // Only "no such name" means that a new entry is wanted; any other error says that the
    // directory could not be searched.
    if (rf.LibraryError != kLibErrNoSuchName) return fail(nullptr, true);
    node = new LibraryDirectoryNode;
  }
  const int32_t chain = rf.AllocLibraryChain(h);
  if (chain <= 0) return fail(node, true);
  rf.SeekLibraryChain(h, chain);
  if (writeRep(chain) != 0) return fail(node, false);
  if (replacing) {
    const int32_t old = node->firstSlot;
    node->firstSlot = chain;
    // The old chain is freed only after the entry has been switched to the new one. In the other
    // order the entry could be left pointing at freed slots.
    if (rf.UpdateLibraryEntrySlot(h, node) != 0 || rf.FreeLibraryChain(h, old) != 0) return fail(node, true);
  } else {
    node->SetName(entryName);
    node->firstSlot = chain;
    if (rf.AddLibraryEntry(h, node) != 0) {
      // The message is shown before the chain is freed, because that is a further library call
      // which could replace the error text. The false below then avoids a second message.
      m_host.ShowWritingReportError(rf.LibraryErrorText());
      rf.FreeLibraryChain(h, chain);
      return fail(node, false);
    }
  }
  delete node;
  rf.CloseLibrary(h);
  rf.m_pReportLibrary = nullptr;
  return 1;
}

// Copies the twelve stored settings but not the values Apply derives from them, so Apply has to
// run on the copy before those are used. A new setting must be added here, in the comparison and
// in the HTML record of PutWindowsRecords.
void HtmlExportOptions::CopyFrom(const HtmlExportOptions& o) {
  backgroundKind = o.backgroundKind;
  tableBorder = o.tableBorder;
  borderWidth = o.borderWidth;
  backgroundImage = o.backgroundImage;
  backgroundColour = o.backgroundColour;
  outputName = o.outputName;
  secondName = o.secondName;
  viewSettingA = o.viewSettingA;
  imageDirectory = o.imageDirectory;
  openInBrowser = o.openInBrowser;
  viewSettingB = o.viewSettingB;
  imageFormat = o.imageFormat;
}

// Derives the values in effect from the stored settings: the image path limited to 260 bytes, the
// border width only when tableBorder is 1, otherwise 0, and the colour's three parts. Red is the
// lowest byte, so 0xC08040 gives red 64, green 128 and blue 192.
void HtmlExportOptions::Apply() {
  backgroundImagePath = backgroundImage.substr(0, 260);
  borderInEffect = tableBorder == 1 ? borderWidth : 0;
  backgroundRed = int32_t(backgroundColour & 0xFF);
  backgroundGreen = int32_t((backgroundColour >> 8) & 0xFF);
  backgroundBlue = int32_t((backgroundColour >> 16) & 0xFF);
}

// Compares the same twelve settings that CopyFrom copies. The derived values are left out, so two
// equal objects may differ in whether Apply has run.
bool HtmlExportOptions::operator==(const HtmlExportOptions& o) const {
  return backgroundKind == o.backgroundKind && tableBorder == o.tableBorder && borderWidth == o.borderWidth &&
         backgroundImage == o.backgroundImage && backgroundColour == o.backgroundColour &&
         outputName == o.outputName && secondName == o.secondName && viewSettingA == o.viewSettingA &&
         imageDirectory == o.imageDirectory && openInBrowser == o.openInBrowser &&
         viewSettingB == o.viewSettingB && imageFormat == o.imageFormat;
}

}  // namespace kes
