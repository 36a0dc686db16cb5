// Helpers of the record-stream tests: a stream file in memory (that can
// be made to fail), bytes as hex, a library chain read back and the
// records in it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "reportfile/record_stream.h"
#include "reportfile/report_files.h"

namespace kes::test {

struct MemoryStream : RecordStreamFile {
  std::string bytes;
  bool failing = false;
  bool Write(const void* data, size_t n) override {
    if (failing) return false;
    bytes.append(static_cast<const char*>(data), n);
    return true;
  }
};

// Bytes as upper-case hex pairs separated by blanks.
inline std::string hex(std::string_view s) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The bytes of a chain of the report library, padding included.
inline std::string readChain(ReportFiles& files, int32_t first) {
  std::string out;
  files.SeekLibraryChain(files.m_pReportLibrary, first);
  char c;
  while (files.ReadLibraryEntry(files.m_pReportLibrary, 1, &c) == 0) out += c;
  return out;
}

// Cuts a library chain's padding: the records' own lengths tell where the
// stream ends.
inline std::string recordsOf(const std::string& chain) {
  size_t at = 0;
  while (at + 4 <= chain.size()) {
    unsigned type = uint8_t(chain[at]) | uint8_t(chain[at + 1]) << 8;
    unsigned len = uint8_t(chain[at + 2]) | uint8_t(chain[at + 3]) << 8;
    if (type == 0) break;
    at += 4 + len;
  }
  return chain.substr(0, std::min(at, chain.size()));
}

}  // namespace kes::test
