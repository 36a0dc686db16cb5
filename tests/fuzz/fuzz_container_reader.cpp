// libFuzzer target of the database container reader: the input is a
// container (.DBC) followed by its memo file (.DCT); the first two bytes
// say where the memo file's bytes begin. The container's tables are
// looked for beside it, where none exist unless the input names the
// container itself.
#include <cstdint>
#include <cstdio>
#include <string>

#include "data/xbase/doc_xbase.h"
#include "platform/tempfiles.h"

namespace {

void writeContainerBytes(const std::string& path, const uint8_t* data, size_t size) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kes;
  if (size < 2) return 0;
  const size_t split = std::min(size - 2, size_t(data[0]) | (size_t(data[1]) << 8));
  const std::string folder = privateTempFolder();
  writeContainerBytes(folder + "c.dbc", data + 2, split);
  writeContainerBytes(folder + "c.DCT", data + 2 + split, size - 2 - split);
  KesDocXbase d;
  std::string failed;
  d.ReadContainerFile(folder + "c.dbc", &failed);
  d.FreeContainerTableList();
  return 0;
}
