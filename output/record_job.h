/*
** The record drivers' side of the export: the record job block the
** program shares with a record driver (DBF, worksheet, text data), the
** field description the program's describe callback fills for the
** driver at begin records, and the form of the values handed to put
** field. Little-endian, byte-packed; read and written through
** loadU32/storeU32 only.
**
** Values reach put field as zero-terminated Windows-1252 texts. The text
** data types get them formatted as the report shows them. The DBF and
** worksheet drivers get them in a plain form they convert themselves:
** numbers in C notation ("-1234.5"), dates as "YYYYMMDD", datetimes as
** "YYYYMMDDhhmmss", times as "hhmmss", logicals "T" or "F", texts as
** they are. A null state other than 0 means the value is empty (the
** worksheet's state 2 keeps the cell's text as given).
*/
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/bytes.h"

namespace kes {

inline constexpr size_t kRecordJobBlockSize = 334;

enum RecordJobField : uint16_t {
  kRecJobFile = 8,            // 16 bytes the driver keeps for its output file
  kRecJobStatus = 32,         // driver's status (RecordStatus; 7 set before each record, 10 stop)
  kRecJobFileName = 36,       // 260 bytes: export file name; the driver's error text on status 4
  kRecJobReplaced = 296,      // 32-bit, set by the driver: letters its file's code page lacks, written as '?'
  kRecJobTablePage = 300,     // 16-bit: the code page of the master table's text (0: none), which a DBF keeps first
  kRecJobFilePage = 302,      // 16-bit, set by the driver: the code page its file is written in
  kRecJobCutColumn = 304,     // 16-bit, set by the driver: the first column (1-based) whose figure it cut, 0 none
  kRecJobColumnsCut = 306,    // 16-bit, set by the driver: how many columns cut a figure
  kRecJobNamesLine = 309,     // nonzero: field names on the first line
  kRecJobDosCharset = 313,    // nonzero: OEM (437) character set
  kRecJobQuote = 317,         // nonzero: quote delimiter
  kRecJobDelimiterKind = 321, // byte: 1 comma, 2 tab, 3 fixed width, 4 separator text
  kRecJobSeparator = 322,     // 12 bytes, zero-terminated
};
inline constexpr size_t kRecJobFileNameSize = 260;
inline constexpr size_t kRecJobSeparatorSize = 12;

// Status values besides those of ordinal 1.
inline constexpr int32_t kRecStatusRecord = 7;
inline constexpr int32_t kRecStatusStop = 10;

// The job block as the program fills it for a record driver; the bytes
// not named above belong to the driver.
struct RecordJobBlock {
  std::array<uint8_t, kRecordJobBlockSize> bytes{};

  int32_t status() const { return int32_t(loadU32(bytes.data() + kRecJobStatus)); }
  uint32_t replacedLetters() const { return loadU32(bytes.data() + kRecJobReplaced); }
  void clearReplacedLetters() { storeU32(bytes.data() + kRecJobReplaced, 0); }
  uint16_t cutColumn() const { return loadU16(bytes.data() + kRecJobCutColumn); }
  uint16_t columnsCut() const { return loadU16(bytes.data() + kRecJobColumnsCut); }
  void clearCutColumns() {
    storeU16(bytes.data() + kRecJobCutColumn, 0);
    storeU16(bytes.data() + kRecJobColumnsCut, 0);
  }
  uint16_t filePage() const { return loadU16(bytes.data() + kRecJobFilePage); }
  void setTablePage(uint16_t page) { storeU16(bytes.data() + kRecJobTablePage, page); }
  void setStatus(int32_t status) { storeU32(bytes.data() + kRecJobStatus, uint32_t(status)); }
  std::string fileName() const {
    const char* p = reinterpret_cast<const char*>(bytes.data() + kRecJobFileName);
    return std::string(p, strnlen(p, kRecJobFileNameSize));
  }
  // The name, cut to 259 bytes, zero-terminated.
  void setFileName(const std::string& name) { setText(kRecJobFileName, kRecJobFileNameSize, name); }
  void setTextDataOptions(uint8_t kind, bool namesFirst, bool dosCharset, bool quote, const std::string& separator) {
    storeU32(bytes.data() + kRecJobNamesLine, namesFirst);
    storeU32(bytes.data() + kRecJobDosCharset, dosCharset);
    storeU32(bytes.data() + kRecJobQuote, quote);
    bytes[kRecJobDelimiterKind] = kind;
    setText(kRecJobSeparator, kRecJobSeparatorSize, separator);
  }
  uint8_t* data() { return bytes.data(); }

 private:
  void setText(size_t at, size_t size, const std::string& text) {
    std::fill_n(bytes.begin() + at, size, uint8_t(0));
    std::copy_n(text.begin(), std::min(text.size(), size - 1), bytes.begin() + at);
  }
};

// Delimiter kinds.
enum DelimiterKind : uint8_t { kDelimComma = 1, kDelimTab = 2, kDelimFixed = 3, kDelimText = 4 };

// The field description a describe callback fills (24 bytes).
inline constexpr size_t kFieldDescriptionSize = 24;
enum FieldDescriptionField : uint8_t {
  kDescName = 0,      // pointer to the field's zero-terminated name
  kDescWidth = 8,     // column width in characters
  kDescDecimals = 12, // numeric columns
  kDescSubtype = 16,  // format subtype (worksheet and text data)
  kDescType = 20,     // byte: 'C', 'N', 'D', 'L', 'M', 'T', or 1 for a datetime
};
inline constexpr uint8_t kDescTypeDateTime = 1;

// Format subtypes: numbers 1-6 by their format code (exponential,
// general, percent, fixed, currency, comma); dates and datetimes 7-11;
// times 12 (with seconds), 13 (without), 15 (the locale's form).
inline constexpr int32_t kSubTimeSeconds = 12, kSubTimeShort = 13, kSubTimeLocale = 15;

}  // namespace kes
