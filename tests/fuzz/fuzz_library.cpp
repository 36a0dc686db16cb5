// Report library files from arbitrary bytes: opening, listing, reading
// every entry and changing the directory must end in success or a library
// error, never in a crash or a read outside a buffer.
//
// An input whose first byte is even is the whole file. An odd first byte
// takes a small valid library (two entries, 512-byte slots) and writes the
// input's pairs (position, byte) into it, so that damage deep inside a
// real library is reached from an empty corpus.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "reportfile/report_files.h"
#include "platform/tempfiles.h"

namespace {


std::vector<uint8_t> validLibrary() {
  std::vector<uint8_t> b(4 * 512, 0);
  const uint8_t header[] = {0, 0, 0, 1, 3, 0, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 2, 8, 0};
  std::copy(std::begin(header), std::end(header), b.begin());
  const uint8_t directory[] = {0, 0, 0, 2, 0, 1, 2, 0, 0, 0, 'A', 1, 3, 0, 0, 0, 'B'};
  std::copy(std::begin(directory), std::end(directory), b.begin() + 512);
  for (int i = 0; i < 509; ++i) b[size_t(2 * 512 + 3 + i)] = uint8_t('a' + i % 26);
  for (int i = 0; i < 100; ++i) b[size_t(3 * 512 + 3 + i)] = uint8_t('0' + i % 10);
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // In the process's private temporary folder, removed when the fuzzer ends.
  static const std::string path = kes::privateTempFolder() + "library.kp6";
  static const std::vector<uint8_t> seed = validLibrary();
  std::vector<uint8_t> file;
  if (size > 0 && (data[0] & 1)) {
    file = seed;
    for (size_t i = 1; i + 2 < size; i += 3) file[(size_t(data[i]) << 8 | data[i + 1]) % file.size()] = data[i + 2];
  } else if (size > 0) {
    file.assign(data + 1, data + size);
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (!file.empty()) std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);

  kes::ReportFiles lib;
  int16_t kind = kes::kLibraryReports;
  kes::LibraryHandle* h = lib.OpenLibrary(path, kes::kLibShareDenyWrite, kes::kLibReadWrite, &kind, 512);
  if (!h) return 0;
  kes::LibraryDirectoryNode* list = lib.ReadLibraryDirectory(h);
  std::vector<char> buffer(4096);
  for (auto* n = list; n; n = n->next) {
    lib.SeekLibraryChain(h, n->firstSlot);
    lib.ReadLibraryEntry(h, uint32_t(buffer.size()), buffer.data());
  }
  if (list) {
    lib.RenameLibraryEntry(h, list, "renamed");
    lib.DeleteLibraryEntryAndData(h, list);
    int32_t chain = lib.AllocLibraryChain(h);
    if (chain) {
      lib.WriteLibraryEntry(h, 700, buffer.data(), true, false);
      kes::LibraryDirectoryNode node;
      node.SetName("new");
      node.firstSlot = chain;
      lib.AddLibraryEntry(h, &node);
    }
  }
  kes::ReportFiles::FreeLibraryNodes(list);
  lib.CloseLibrary(h);
  return 0;
}
