/*
** BIFF8 workbooks: the record types the worksheet driver and the
** spreadsheet add-ins write and read, and a walker over the records of a
** workbook stream. A record is a 16-bit type, a 16-bit length and that
** many bytes.
*/
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/bytes.h"

namespace kes::biff {

enum : uint16_t {
  kBof = 0x0809, kEof = 0x000A, kWindow1 = 0x003D, kFont = 0x0031, kFormat = 0x041E, kXf = 0x00E0,
  kStyle = 0x0293, kBoundSheet = 0x0085, kSst = 0x00FC, kContinue = 0x003C, kDimensions = 0x0200,
  kWindow2 = 0x023E, kNumber = 0x0203, kBoolErr = 0x0205, kLabelSst = 0x00FD, kCodepage = 0x0042,
  kLabel = 0x0204, kRk = 0x027E, kSupBook = 0x01AE, kExternSheet = 0x0017,
};

// The substream kinds of a BOF record.
enum : uint16_t { kBofGlobals = 0x0005, kBofWorksheet = 0x0010, kBofChart = 0x0020 };
// The sheet kinds of a BOUNDSHEET record.
enum : uint8_t { kSheetWorksheet = 0x00, kSheetChart = 0x02 };
// WINDOW2 flags: the sheet's tab is selected, the sheet is the one shown.
enum : uint16_t { kWindowSelected = 0x0200, kWindowShown = 0x0400 };

constexpr size_t kMaxRecordData = 8224;

// One record of a stream.
struct Record {
  uint16_t type = 0;
  size_t at = 0;  // offset of its header in the stream
  std::string_view body;
  size_t size() const { return 4 + body.size(); }
};

// Walks the records of a stream from an offset; next() is false at the
// end and on a record that runs past the end (then bad() is true).
class RecordWalker {
 public:
  explicit RecordWalker(std::string_view stream, size_t from = 0) : m_stream(stream), m_at(from) {}
  bool next(Record& r) {
    if (m_at >= m_stream.size()) return false;
    if (m_stream.size() - m_at < 4) return fail();
    const auto* p = reinterpret_cast<const uint8_t*>(m_stream.data() + m_at);
    const size_t length = loadU16(p + 2);
    if (m_stream.size() - m_at - 4 < length) return fail();
    r.type = loadU16(p);
    r.at = m_at;
    r.body = m_stream.substr(m_at + 4, length);
    m_at += 4 + length;
    return true;
  }
  bool bad() const { return m_bad; }

 private:
  bool fail() {
    m_bad = true;
    return false;
  }
  std::string_view m_stream;
  size_t m_at;
  bool m_bad = false;
};

}  // namespace kes::biff
