// libFuzzer target of the user-function library loader. The first byte
// chooses the form of the rest: odd, a whole library file as it lies on
// disk; even, entries cut at 0xFF bytes, each a name length byte, the
// name and the entry's records, written through the library routines so
// that the loader reads well-formed chains of fuzzed records. The
// composite then loads the library through SyncUserFunctions.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "document/kes_doc.h"
#include "expr/user_function.h"
#include "platform/edition.h"
#include "platform/tempfiles.h"
#include "reportfile/report_files.h"

namespace {

void writeBytes(const std::string& path, const uint8_t* data, size_t size) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}

void writeEntries(kes::ReportFiles& files, const std::string& path, const uint8_t* data, size_t size) {
  using namespace kes;
  std::remove(path.c_str());
  std::string full;
  LibraryHandle* h = files.CreateLibrary(path, kLibShareDenyWrite, &full, kLibraryUserFunctions, 0);
  if (!h) return;
  size_t at = 0;
  for (int entries = 0; at < size && entries < 16; ++entries) {
    size_t end = at;
    while (end < size && data[end] != 0xFF) ++end;
    if (end == at) {
      at = end + 1;
      continue;
    }
    size_t nameLength = std::min<size_t>(data[at] % 12 + 1, end - at - 1);
    std::string name;
    for (size_t i = 0; i < nameLength; ++i) name += char('A' + data[at + 1 + i] % 26);
    size_t records = at + 1 + nameLength;
    int32_t chain = files.AllocLibraryChain(h);
    if (chain && !name.empty()) {
      files.SeekLibraryChain(h, chain);
      if (records < end) files.WriteLibraryEntry(h, uint32_t(end - records), data + records, false, false);
      LibraryDirectoryNode node;
      node.SetName(name);
      node.firstSlot = chain;
      files.AddLibraryEntry(h, &node);
    }
    at = end + 1;
  }
  files.CloseLibrary(h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kes;
  if (size < 1) return 0;
  static CKesDoc* doc = [] {
    // The user's library lives in the settings folder: a private one.
    setenv("KES_HOME", privateTempFolder().c_str(), 1);
    setEdition(Edition::Sql);
    auto* d = new CKesDoc;
    d->CreateReportObjects();
    d->composite()->expr().StartExpressionEngine();
    return d;
  }();
  CKesComposite* c = doc->composite();
  const std::string path = UserFunctionLibraryPath(false);
  if (data[0] & 1) writeBytes(path, data + 1, size - 1);
  else writeEntries(doc->reportFiles(), path, data + 1, size - 1);
  c->m_udfLibraryTime = {};
  c->SyncUserFunctions();
  c->expr().FreeAllUserFunctions();
  return 0;
}
