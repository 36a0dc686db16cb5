// libFuzzer target of the database container reader: the input is a
// container (.DBC) followed by its memo file (.DCT); the first two bytes
// say where the memo file's bytes begin. The container's tables are
// looked for beside it, where none exist unless the input names the
// container itself.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/xbase/doc_xbase.h"
#include "platform/paths.h"
#include "platform/tempfiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kes;
  if (size < 2) return 0;
  const size_t split = std::min(size - 2, size_t(data[0]) | (size_t(data[1]) << 8));
  const std::string folder = privateTempFolder();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  writeWholeFile(folder + "c.dbc", bytes.substr(2, split));
  writeWholeFile(folder + "c.DCT", bytes.substr(2 + split));
  KesDocXbase d;
  std::string failed;
  d.ReadContainerFile(folder + "c.dbc", &failed);
  d.FreeContainerTableList();
  return 0;
}
