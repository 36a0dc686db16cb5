// The smallest report the reader accepts: the header record of revision 8
// and the end record, as a report file or as a library entry's records.
#pragma once
#include <string>

#include "platform/compound_file.h"

namespace kes::test {

inline std::string minimalReportRecords() { return std::string("\x01\x00\x02\x00\x08\x00\x02\x00\x00\x00", 10); }

inline bool writeMinimalReportFile(const std::string& path) {
  int error = 0;
  auto w = CompoundFileWriter::Create(path, &error);
  const std::string records = minimalReportRecords();
  return w && w->BeginStream("Contents") && w->Write(records.data(), records.size()) && w->EndStream() &&
         w->Commit();
}

}  // namespace kes::test
