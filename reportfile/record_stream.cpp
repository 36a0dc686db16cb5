/*
 * Assembles report records in memory and writes them to a stream file or to a report library.
 * Callers fill a RecordBuffer, narrowing values for the library form on the way, and hand it to
 * PutRecord; that and the single-text routine end in yxMultiPut, which writes the header and then
 * the data through writeBytes. A failed write returns 1 at once, while a value that does not fit
 * only sets m_nOverflow and writing goes on. The caller therefore has to look at that flag after
 * the last record.
 */
#include "reportfile/record_stream.h"

#include <cstring>

#include "reportfile/report_files.h"

namespace kes {

namespace {
constexpr uint32_t kMaxRecordLength = 0xFFFF;
}  // namespace

void RecordBuffer::put(const void* data, size_t n) {
  if (grow_) {
    const uint8_t* b = static_cast<const uint8_t*>(data);
    grow_->insert(grow_->end(), b, b + n);
    return;
  }
  // n_ never exceeds cap_, so the subtraction cannot wrap, whereas n_ + n could. Once full, the
  // buffer also refuses smaller pieces that would fit, so its content is never a record with a gap
  // in the middle.
  if (full_ || n > cap_ - n_) {
    full_ = true;
    return;
  }
  if (n) std::memcpy(p_ + n_, data, n);
  n_ += n;
}

void RecordBuffer::zeros(size_t n) {
  if (grow_) {
    grow_->insert(grow_->end(), n, 0);
    return;
  }
  if (full_ || n > cap_ - n_) {
    full_ = true;
    return;
  }
  std::memset(p_ + n_, 0, n);
  n_ += n;
}

int RecordStream::writeBytes(const void* data, size_t n) {
  if (n == 0) return 0;
  if (IsFileForm()) return m_pStreamFile->Write(data, n) ? 0 : 1;
  return m_files.WriteLibraryEntry(m_files.m_pReportLibrary, uint32_t(n), data, false, false);
}

// The low 16 bits are returned even when the value does not fit: 70000 gives 4464 and sets the
// flag. An allowed -1 is stored as 0xFFFF. In the file form the flag is never touched.
uint16_t RecordStream::Narrow16(int64_t value, bool allowMinusOne) {
  if (!IsFileForm() && !(allowMinusOne && value == -1) && (value < 0 || value > 0xFFFF)) m_nOverflow = 1;
  return uint16_t(value);
}

uint8_t RecordStream::Narrow8(int64_t value) {
  if (!IsFileForm() && (value < 0 || value > 0xFF)) m_nOverflow = 1;
  return uint8_t(value);
}

int RecordStream::yxput(uint32_t type, uint32_t length, const void* data) {
  RecordPiece pieces[] = {{length, data}, {0, nullptr}};
  return yxMultiPut(type, pieces);
}

int RecordStream::yxMultiPut(uint32_t type, const RecordPiece* pieces) {
  // The sum is 64 bits wide so that large 32-bit piece lengths cannot wrap to a small total and
  // pass the limit.
  uint64_t total = 0;
  for (const RecordPiece* p = pieces; p->length; ++p) total += p->length;
  // The length field cannot say more: refuse rather than write a record
  // that no reader can find the end of.
  if (total > kMaxRecordLength) {
    m_bRecordTooLong = true;
    return 1;
  }
  if (!IsFileForm() && type > 0xFFFF) m_nOverflow = 1;
  // Type and length go out low byte first: type 5 with 300 bytes is 05 00 2C 01. Nothing is taken
  // back if a later piece fails, so the output then ends in a partial record.
  uint8_t head[4] = {uint8_t(type), uint8_t(type >> 8), uint8_t(total), uint8_t(total >> 8)};
  if (writeBytes(head, 2) || writeBytes(head + 2, 2)) return 1;
  for (const RecordPiece* p = pieces; p->length; ++p)
    if (writeBytes(p->data, p->length)) return 1;
  return 0;
}

void RecordStream::PutString(RecordBuffer& b, std::string_view text) {
  b.bytes(text.data(), text.size());
  if (IsFileForm()) b.u8(0);
}

void RecordStream::PutCountedString(RecordBuffer& b, std::string_view text) {
  // A count byte cannot hold more than 255: the save is refused instead of
  // writing a count that does not match the text.
  if (!IsFileForm()) b.u8(Narrow8(int64_t(text.size())));
  PutString(b, text);
}

int RecordStream::PutStringRecord(uint32_t type, std::string_view text) {
  if (IsFileForm()) {
    RecordPiece pieces[3] = {};
    int n = 0;
    // An empty text must not become a piece, because its length 0 would end the list before the
    // NUL. The NUL counts in the record length: "abc" gives 4.
    if (!text.empty()) pieces[n++] = {uint32_t(text.size()), text.data()};
    pieces[n] = {1, "\0"};
    return yxMultiPut(type | kRecordTextFlag, pieces);
  }
  return yxput(type, uint32_t(text.size()), text.data());
}

int RecordStream::PutRecord(uint32_t type, const RecordBuffer& b) {
  // A full buffer lacks bytes, so it is refused before its header is written.
  if (b.full()) {
    m_bRecordTooLong = true;
    return 1;
  }
  return yxput(type, uint32_t(b.size()), b.data());
}

}  // namespace kes
