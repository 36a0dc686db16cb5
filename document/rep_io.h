/*
** CKesRepIO: the report file reader and writer of the document, made once
** with the document. It holds the summary information written beside the
** report records and the flags the save flows exchange with the document.
**
** A stored report is a stream of records: u16 type, u16 length, then the
** data. The stream has two forms. The file form goes into the "Contents"
** stream of a compound report file: text records carry the type flag
** 0x4000 and a NUL, and several records have wide variants with 32-bit
** values. The library form goes into a slot chain of a report library:
** texts carry a count byte or nothing instead of a NUL, values are
** narrowed to 16 or 8 bits, and any value that does not fit sets the
** overflow flag, which refuses the whole save at the end. Every record is
** written through yxput, yxMultiPut and the text routines here.
*/
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "reportfile/table_paths.h"

namespace kes {

class CKesDoc;
class ReportFiles;

struct SummaryInformation {
  std::string author, lastAuthor, keywords, title, subject, comments;
  std::time_t created = 0;
};

// Where the file form of the records goes: the "Contents" stream of a
// compound report file, opened by the storage layer.
class RecordStreamFile {
 public:
  virtual ~RecordStreamFile() = default;
  // False when the bytes could not be written.
  virtual bool Write(const void* data, size_t length) = 0;
};

// One piece of a record written with yxMultiPut; a piece of length 0 ends
// the list.
struct RecordPiece {
  uint32_t length;
  const void* data;
};

// A record's data assembled in a caller's work buffer. It never writes
// past the buffer's end: what does not fit marks it full, and a full
// buffer is refused when the record is written.
class RecordBuffer {
 public:
  RecordBuffer(uint8_t* data, size_t capacity) : p_(data), cap_(capacity) {}
  void u8(uint32_t v) {
    uint8_t b = uint8_t(v);
    put(&b, 1);
  }
  void u16(uint32_t v) {
    uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    put(b, 2);
  }
  void u32(uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    put(b, 4);
  }
  void i32(int32_t v) { u32(uint32_t(v)); }
  void bytes(const void* data, size_t n) { put(data, n); }
  void zeros(size_t n);
  bool full() const { return full_; }
  size_t size() const { return n_; }
  const uint8_t* data() const { return p_; }

 private:
  void put(const void* data, size_t n);
  uint8_t* p_;
  size_t cap_;
  size_t n_ = 0;
  bool full_ = false;
};

// Record types of the records written here, with their flags.
inline constexpr uint32_t kRecordTextFlag = 0x4000;     // file form text records
inline constexpr uint32_t kRecordVariantFlag = 0x8000;  // library form total-level fields
inline constexpr uint32_t kRecordEnd = 2;

class CKesRepIO {
 public:
  explicit CKesRepIO(CKesDoc* doc);

  // Title "Untitled", the user as author, empty keywords, subject and
  // comments; the last author stays.
  void ResetSummaryInfo();
  // File > Properties: edits the summary information in the File
  // Properties dialog; true (and the document modified) on OK.
  bool EditProperties();

  // ---- Record stream ----
  // The file form is written while a stream file is set; otherwise the
  // library form goes to the document's report library at its cursor.
  bool IsFileForm() const { return m_pStreamFile != nullptr; }

  // One record: 0, or 1 when a write failed or the file form cannot hold
  // it (a length above 65,535).
  int yxput(uint32_t type, uint32_t length, const void* data);
  // One record made of pieces, the list ended by a piece of length 0.
  int yxMultiPut(uint32_t type, const RecordPiece* pieces);
  // A text ending its record: the characters, and a NUL in the file form.
  void PutString(RecordBuffer& b, std::string_view text);
  // A text inside a record: as PutString in the file form; a count byte
  // and the characters in the library form (over 255 characters sets the
  // overflow flag).
  void PutCountedString(RecordBuffer& b, std::string_view text);
  // A record holding one text.
  int PutStringRecord(uint32_t type, std::string_view text);
  // Writes a record assembled in a buffer.
  int PutRecord(uint32_t type, const RecordBuffer& b);

  // Values narrowed into 16 and 8 bits in the library form: the overflow
  // flag is set when the value does not fit (-1 passes when allowed).
  uint16_t Narrow16(int64_t value, bool allowMinusOne = false);
  uint8_t Narrow8(int64_t value);

  // The end of a write (after the end record): in the library form the
  // library is flushed, and a failed or refused save shows message 1150
  // (overflow) or 735 with the library error, and frees the new chain so
  // that the entry keeps its old contents. A file-form record too long for
  // its length field shows message 65001. Returns the write's result.
  int WriteVerdict(int result, int32_t chain);

  // ---- Records of band lines, sorting, page settings and criteria ----
  int PutBandSortRecords();
  int PutPageRecords();
  int PutCriteriaRecords();

  // ---- Table paths ----
  // The part after the last separator (the whole path without one).
  static std::string_view FileNamePart(std::string_view path);
  // The directory (given a separator when it lacks one) and the path's
  // file name part replace the path.
  static void ReplaceDirectory(std::string& path, std::string_view directory);
  static bool IsUncPath(std::string_view path);
  // Where the root ends: for a UNC path the separator after the share
  // (the end when none follows), after "C:" for a drive, 0 for a path
  // without a root.
  static size_t PathAfterRoot(std::string_view path);
  // A path that is only a root: "C:", "C:", "\SRV\SHARE", "/".
  static bool IsDriveRoot(std::string_view path);
  // The path as stored relative to a base file: the file name alone in
  // the base's directory, the path without its root on the base's drive
  // or share, else the whole path. A view into the path.
  static std::string_view PathRelativeTo(std::string_view path, std::string_view base);
  std::string_view PathRelativeToMaster(std::string_view path);
  // The table kind to open a stored table type with (Xbase edition: an
  // extension other than the default table extension selects the
  // alternative kinds unless overrideKind is set).
  int TableKindFromType(int storedType, std::string_view path, bool overrideKind = false);
  // Completes a stored path against the master table's; the table kind.
  int ResolveStoredPath(std::string& path);
  // Builds the path to try for a path mode (1 to 15) into the target's
  // path (the path buffer without a target): 0 built, 1 cancelled.
  int BuildTablePathByKind(int mode, TablePathTarget* target, std::string_view storedName, int status,
                           const char* message);
  // Lets the user locate a table: 0 chosen, 1 cancelled.
  int ResolveTablePath(TablePathTarget& target, int status, const char* message);
  // The attached text file that cannot be opened: 0 chosen, 1 cancelled.
  int LocateMissingFile(std::string& path, int status);
  // A picture file that cannot be opened: nonzero when another was chosen.
  int LocateMissingPicture(std::string& path);
  // 0 when the user chose another data source (try again), 1 otherwise.
  int OfferOtherDataSource();

  TablePathLinks m_pathLinks;
  // The path built when no table is given (settings slot 0 of the
  // document).
  std::string m_szPathBuffer;

  CKesDoc* m_pDoc;
  SummaryInformation m_summary;
  bool m_bSameAsLoad = false;
  bool m_bSaved = false;
  int m_flagA = 0, m_flagB = 1;
  uint8_t m_hardSpace = 183;

  // The "Contents" stream while a report file is written; none while a
  // library entry is written.
  RecordStreamFile* m_pStreamFile = nullptr;
  // Set when a value does not fit a narrowed field of the library form.
  int32_t m_nOverflow = 0;
  // Set when a file-form record is longer than its length field can say.
  bool m_bRecordTooLong = false;

 private:
  ReportFiles& reportFile();
  int writeBytes(const void* data, size_t n);
  std::string defaultDataDir();
  void showPrompt(const std::string& path);

  uint8_t m_workBuffer[1024] = {};
};

// The user name the program runs for (the author of new reports).
std::string currentUserName();

}  // namespace kes
