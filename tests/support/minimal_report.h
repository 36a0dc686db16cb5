// The smallest report the reader accepts: the header record of revision 8
// and the end record, as a report file or as a library entry's records.
#pragma once
#include <string>

#include <initializer_list>

#include "platform/compound_file.h"
#include "reportfile/library_file.h"
#include "reportfile/report_files.h"

namespace kes::test {

inline std::string minimalReportRecords() { return std::string("\x01\x00\x02\x00\x08\x00\x02\x00\x00\x00", 10); }

inline bool writeMinimalReportFile(const std::string& path) {
  int error = 0;
  auto w = CompoundFileWriter::Create(path, &error);
  const std::string records = minimalReportRecords();
  return w && w->BeginStream("Contents") && w->Write(records.data(), records.size()) && w->EndStream() &&
         w->Commit();
}

// A report library (caller word 8; 2 a template library) holding the
// named entries, each the smallest report.
inline bool writeMinimalReportLibrary(const std::string& path, std::initializer_list<const char*> names,
                                      int16_t kind = 8) {
  ReportFiles files;
  LibraryHandle* h = files.CreateLibrary(path, kLibShareDenyWrite, nullptr, kind, 512);
  if (!h) return false;
  bool ok = true;
  for (const char* name : names) {
    const int32_t first = files.AllocLibraryChain(h);
    const std::string records = minimalReportRecords();
    LibraryDirectoryNode node;
    node.SetName(name);
    node.firstSlot = first;
    ok = ok && first != 0 &&
         files.WriteLibraryEntry(h, uint32_t(records.size()), records.data(), false, false) == 0 &&
         files.AddLibraryEntry(h, &node) == 0;
  }
  files.CloseLibrary(h);
  return ok;
}

}  // namespace kes::test
