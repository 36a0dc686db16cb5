// Report library files from arbitrary bytes: opening, listing, reading
// every entry, and one change, must end in a library error or success,
// never in a crash or a read outside a buffer.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "document/kes_doc.h"
#include "reportfile/doc_report_file.h"

namespace {
struct FuzzDoc : kes::CKesDoc, kes::KesDocReportFile {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    char name[] = "/tmp/kes-fuzz-library-XXXXXX.kp6";
    int fd = mkstemps(name, 4);
    if (fd >= 0) close(fd);
    return std::string(name);
  }();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);

  FuzzDoc doc;
  int16_t kind = kes::kLibraryReports;
  kes::LibraryHandle* h = doc.OpenLibrary(path, kes::kLibShareDenyWrite, kes::kLibReadWrite, &kind, 512);
  if (!h) return 0;
  kes::LibraryDirectoryNode* list = doc.ReadLibraryDirectory(h);
  std::vector<char> buffer(4096);
  for (auto* n = list; n; n = n->next) {
    doc.SeekLibraryChain(h, n->firstSlot);
    doc.ReadLibraryEntry(h, uint32_t(buffer.size()), buffer.data());
  }
  if (list) {
    doc.RenameLibraryEntry(h, list, "renamed");
    doc.DeleteLibraryEntryAndData(h, list);
  }
  kes::KesDocReportFile::FreeLibraryNodes(list);
  doc.CloseLibrary(h);
  return 0;
}
