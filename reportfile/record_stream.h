/*
** RecordStream: the record stream of a stored report.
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
**
** The file form is written while a stream file is set; otherwise the
** library form goes to the report library of the ReportFiles the stream
** was made with (its m_pReportLibrary), at that library's chain cursor.
** The stream knows records only as types, lengths and bytes: which
** members of a report become which records is the document's reader and
** writer's business (document/rep_io.h).
*/
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kes {

class ReportFiles;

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

// A record's data assembled in a caller's work buffer. A fixed buffer
// never takes bytes past its end: what does not fit marks it full, and a
// full buffer is refused when the record is written. A buffer made over a
// vector grows (the vector is emptied first and keeps its capacity, so a
// reused vector stops allocating once it has held the longest record).
class RecordBuffer {
 public:
  RecordBuffer(uint8_t* data, size_t capacity) : p_(data), cap_(capacity) {}
  explicit RecordBuffer(std::vector<uint8_t>& store) : grow_(&store) { store.clear(); }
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
  size_t size() const { return grow_ ? grow_->size() : n_; }
  const uint8_t* data() const { return grow_ ? grow_->data() : p_; }

 private:
  void put(const void* data, size_t n);
  uint8_t* p_ = nullptr;
  size_t cap_ = 0;
  std::vector<uint8_t>* grow_ = nullptr;
  size_t n_ = 0;
  bool full_ = false;
};

// Record type flags and the end record.
inline constexpr uint32_t kRecordTextFlag = 0x4000;     // file form text records
inline constexpr uint32_t kRecordVariantFlag = 0x8000;  // library form total-level fields
inline constexpr uint32_t kRecordEnd = 2;

class RecordStream {
 public:
  explicit RecordStream(ReportFiles& files) : m_files(files) {}

  bool IsFileForm() const { return m_pStreamFile != nullptr; }

  // One record: 0, or 1 when a write failed or the record is longer than
  // its length field can say (above 65,535 bytes; either form).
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

  // The "Contents" stream while a report file is written; none while a
  // library entry is written.
  RecordStreamFile* m_pStreamFile = nullptr;
  // Set when a value does not fit a narrowed field of the library form.
  int32_t m_nOverflow = 0;
  // Set when a record is longer than its length field can say.
  bool m_bRecordTooLong = false;

 private:
  int writeBytes(const void* data, size_t n);

  ReportFiles& m_files;
};

}  // namespace kes
