// libFuzzer target of the memo reader: the first byte is the table's
// version byte, the next two the block number to read (and whether the
// rest of the input is appended to a sound memo file of that kind or is
// the whole file).
#include <cstdint>
#include <cstdio>
#include <string>

#include "data/files/memo_reader.h"
#include "platform/tempfiles.h"
#include "samples/writers/index_files.h"

namespace {

// The process's private temporary folder, removed when the fuzzer ends.
std::string folder() { return kes::privateTempFolder(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kes;
  namespace ixw = kes::ixw;
  if (size < 3) return 0;
  const uint8_t version = data[0];
  const uint32_t block = data[1] | (uint32_t(data[2] & 0x7F) << 8);
  const bool append = data[2] & 0x80;
  std::string rest(reinterpret_cast<const char*>(data + 3), size - 3);
  std::string bytes;
  const bool fox = version == 0xF5;
  if (append) {
    std::vector<std::string> memos = {"first", "second memo", rest.substr(0, rest.size() / 2)};
    bytes = fox ? ixw::fptFile(memos, 32).bytes
                : (version & 0x08) ? ixw::dbt4File(memos, 64).bytes : ixw::dbt3File(memos).bytes;
    bytes += rest;
  } else {
    bytes = rest;
  }
  std::string table = folder() + "t.dbf";
  if (FILE* f = std::fopen((folder() + (fox ? "t.FPT" : "t.DBT")).c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  KesAppMemoReader m;
  m.memoAnsiData = data[1] & 1;
  if (!m.OpenMemoFile(table, version)) return 0;
  for (uint32_t b : {block, uint32_t(1), uint32_t(2)}) {
    m.memoStartPosition = int64_t(b) * m.memoBlockSize;
    char c;
    int n = 0;
    for (int mode = kMemoStart; m.ReadMemoChar(&c, mode) != 0 && n < 100000; mode = kMemoContinue) ++n;
  }
  return 0;
}
