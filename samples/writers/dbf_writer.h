/*
** Writer of dBASE, FoxPro, Visual FoxPro and dBASE 7 tables: the header
** with its field descriptors, and the stored forms of field values. The
** sample generator writes the demo's tables with it (a record at a time
** through DbfStream), and the engine's tests build small tables with it,
** damaged ones included (the header is plain bytes a test may change).
**
** Records are given as their bytes: the deletion flag, then each field's
** stored form in descriptor order (the value helpers below make them).
*/
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "samples/writers/index_files.h"

namespace kes::ixw {

struct DbfField {
  std::string name;
  char type = 'C';
  int length = 10;  // a 'C' field above 255 stores its high byte as the decimals
  int decimals = 0;
  uint8_t flags = 0;  // Visual FoxPro: 0x02 nullable
};

struct DbfLayout {
  uint8_t version = 0x03;
  std::vector<DbfField> fields;

  bool dbase7() const { return version == 0x04 || version == 0x8C; }
  uint32_t recordLength() const {
    uint32_t n = 1;
    for (const DbfField& f : fields) n += uint32_t(f.length);
    return n;
  }
  uint32_t headerLength() const {
    if (dbase7()) return uint32_t(68 + 48 * fields.size() + 1);
    // Visual FoxPro keeps 263 bytes for the container's path after the end.
    return uint32_t(32 + 32 * fields.size() + 1 + (version >= 0x30 && version <= 0x32 ? 263 : 0));
  }
};

inline std::string dbfHeader(const DbfLayout& s, uint32_t records) {
  std::string h(s.headerLength(), '\0');
  h[0] = char(s.version);
  h[1] = char(124);  // last update 2024-06-30
  h[2] = 6;
  h[3] = 30;
  put32(h, 4, records);
  put16(h, 8, uint16_t(h.size()));
  put16(h, 10, uint16_t(s.recordLength()));
  size_t at = s.dbase7() ? 68 : 32;
  uint32_t offset = 1;
  for (const DbfField& f : s.fields) {
    if (s.dbase7()) {
      putText(h, at, std::string_view(f.name).substr(0, 31));
      h[at + 32] = f.type;
      h[at + 33] = char(f.length & 0xFF);
      h[at + 34] = char(f.decimals);
      at += 48;
    } else {
      putText(h, at, std::string_view(f.name).substr(0, 10));
      h[at + 11] = f.type;
      put32(h, at + 12, offset);
      h[at + 16] = char(f.length & 0xFF);
      h[at + 17] = char(f.length > 255 ? f.length >> 8 : f.decimals);
      h[at + 18] = char(f.flags);
      at += 32;
    }
    offset += uint32_t(f.length);
  }
  h[at] = 0x0D;
  return h;
}

// A whole table: header, records and the end-of-file mark.
inline std::string dbfFile(const DbfLayout& s, const std::vector<std::string>& records) {
  std::string file = dbfHeader(s, uint32_t(records.size()));
  for (const std::string& r : records) {
    need(r.size() == s.recordLength(), "record length");
    file += r;
  }
  file += '\x1A';
  return file;
}

// ---------------------------------------------------------------- values

inline std::string charValue(std::string_view text, int length) {
  std::string v(text.substr(0, size_t(length)));
  v.resize(size_t(length), ' ');
  return v;
}

// Right-aligned with the decimals given; "*" fill when it does not fit.
inline std::string numberValue(double value, int length, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%*.*f", length, decimals, value);
  std::string v(text);
  return v.size() > size_t(length) ? std::string(size_t(length), '*') : v;
}

inline std::string dateValue(int year, int month, int day) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
  return text;
}

inline std::string logicalValue(bool value) { return value ? "T" : "F"; }

// A memo pointer of a dBASE III or FoxPro 2 table: the block number as
// ten digits, blanks for no memo.
inline std::string memoValue(uint32_t block) {
  if (block == 0) return std::string(10, ' ');
  char text[16];
  std::snprintf(text, sizeof text, "%10u", block);
  return text;
}

// Visual FoxPro binaries, little-endian.
inline std::string le32Value(uint32_t v) {
  std::string b(4, '\0');
  put32(b, 0, v);
  return b;
}
inline std::string currencyValue(int64_t tenThousandths) {
  std::string b(8, '\0');
  put32(b, 0, uint32_t(uint64_t(tenThousandths) & 0xFFFFFFFFu));
  put32(b, 4, uint32_t(uint64_t(tenThousandths) >> 32));
  return b;
}
inline std::string dateTimeValue(uint32_t julianDay, uint32_t milliseconds) {
  return le32Value(julianDay) + le32Value(milliseconds);
}

// The Julian day number of a calendar date.
inline uint32_t julianDay(int year, int month, int day) {
  int a = (14 - month) / 12, y = year + 4800 - a, m = month + 12 * a - 3;
  return uint32_t(day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045);
}

inline std::string recordBytes(bool deleted, const std::vector<std::string>& values) {
  std::string r(1, deleted ? '*' : ' ');
  for (const std::string& v : values) r += v;
  return r;
}

// ---------------------------------------------------------------- streaming

// Writes a table a record at a time; the header's record count is set
// when the stream closes.
class DbfStream {
 public:
  DbfStream(const std::string& path, const DbfLayout& layout) : m_spec(layout) {
    m_file = std::fopen(path.c_str(), "wb");
    need(m_file != nullptr, "cannot create table");
    std::string h = dbfHeader(layout, 0);
    std::fwrite(h.data(), 1, h.size(), m_file);
  }
  ~DbfStream() { close(); }
  DbfStream(const DbfStream&) = delete;
  DbfStream& operator=(const DbfStream&) = delete;

  void add(const std::string& record) {
    need(record.size() == m_spec.recordLength(), "record length");
    std::fwrite(record.data(), 1, record.size(), m_file);
    ++m_count;
  }
  uint32_t count() const { return m_count; }
  void close() {
    if (!m_file) return;
    std::fputc(0x1A, m_file);
    std::string n(4, '\0');
    put32(n, 0, m_count);
    std::fseek(m_file, 4, SEEK_SET);
    std::fwrite(n.data(), 1, 4, m_file);
    std::fclose(m_file);
    m_file = nullptr;
  }

 private:
  DbfLayout m_spec;
  std::FILE* m_file = nullptr;
  uint32_t m_count = 0;
};

}  // namespace kes::ixw
