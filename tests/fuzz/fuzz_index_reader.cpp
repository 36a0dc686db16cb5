// libFuzzer target of the index reader. The first byte picks the kind and
// the way the file is made: either the rest of the input is the file, or
// it is a list of byte patches over a sound multi-level index of that kind
// made by the fixture writer (which reaches the pages far more often than
// random bytes do). The reader then opens it, lists its tags, reads its
// header, seeks and steps both ways.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/files/index_reader.h"
#include "platform/tempfiles.h"
#include "samples/writers/index_files.h"

namespace {

using namespace kes;

struct Kind {
  const char* file;
  const char* tag;
  std::string seed;
};

std::vector<ixw::KeyEntry> seedKeys(bool numeric, int keyLength) {
  std::vector<ixw::KeyEntry> e;
  for (int i = 0; i < 60; ++i) {
    char k[16];
    std::snprintf(k, sizeof k, "K%03d", i * 3);
    std::string key = numeric ? (keyLength == 4 ? ixw::foxIntKey(i * 3 - 90)
                                                : ixw::foxDoubleKey(i * 1.5 - 40))
                              : ixw::textKey(k, keyLength);
    e.push_back({key, uint32_t(i + 1)});
  }
  return e;
}

std::vector<Kind>& kinds() {
  static std::vector<Kind> k = [] {
    ixw::TreeOptions tree{3};
    ixw::FoxSpec fox;
    fox.keyLength = 6;
    fox.tree = tree;
    ixw::FoxSpec foxNum = fox;
    foxNum.keyLength = 4;
    foxNum.type = 'N';
    ixw::FoxSpec desc = fox;
    desc.descending = true;
    auto text = seedKeys(false, 6);
    auto ints = seedKeys(true, 4);
    std::vector<ixw::KeyEntry> bcd;
    for (int i = 1; i <= 40; ++i) bcd.push_back({ixw::mdxNumberKey(i * 2.5), uint32_t(i)});
    ixw::FoxSpec bcdSpec = fox;
    bcdSpec.keyLength = 12;
    std::vector<ixw::KeyEntry> dates;
    for (int i = 0; i < 40; ++i) dates.push_back({ixw::kesxDateKey(2415385.0 + i * 10), uint32_t(i + 1)});
    return std::vector<Kind>{
        {"f.ndx", "", ixw::ndxFile(text, {6, false, false, "K", tree})},
        {"f.ntx", "", ixw::ntxFile(text, {6, 0, false, "K", tree})},
        {"f.idx", "", ixw::idxFile(text, fox)},
        {"c.idx", "", ixw::compactIdxFile(ints, foxNum)},
        {"f.cdx", "T", ixw::cdxFile({{"A", text, desc}, {"T", text, fox}, {"N", ints, foxNum}}, {1})},
        {"f.mdx", "T", ixw::mdxFile({{"T", bcd, bcdSpec, 'N'}, {"U", text, fox, 'C'}})},
        {"f.nsx", "T", ixw::nsxFile({{"T", text, fox, 'C', 3}, {"N", ints, foxNum, 'N'}})},
        {"f.kesx", "", ixw::kesxFile(dates, {4, 2, false, "D", tree})},
        {"f.wdx", "T", ixw::ndxFile(text, {6, false, false, "K", tree})},
    };
  }();
  return k;
}

// The process's private temporary folder, removed when the fuzzer ends.
std::string folder() { return kes::privateTempFolder(); }

void writeBytes(const std::string& path, const std::string& bytes) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

void exercise(KesCompositeIndexReader& r, IndexFile* ix, uint8_t flags) {
  IndexFile* list[1] = {ix};
  r.PrepareIndexBuffers(list, false);
  char key[kIndexKeyBufferSize];
  uint32_t rec = 0;
  char letter;
  std::string expression;
  int n;
  r.ReadIndexHeader(ix, &letter, &expression, &n, &n, &n, &n);
  const double numbers[] = {-1e300, -3.0, 0.0, 5.5, 42.0, 2415400.0, 1e300};
  const char* texts[] = {"", "K0", "K090  ", "K999  ", "\xFF\xFF"};
  for (int i = 0; i < 7; ++i) {
    if (flags & 0x40) {
      r.SeekIndexValue(ix, reinterpret_cast<const char*>(&numbers[i]), &rec, 8);
    } else if (i < 5) {
      // A numeric index takes 8 bytes of the value whatever its length.
      char value[16] = {};
      std::memcpy(value, texts[i], std::strlen(texts[i]));
      r.SeekIndexValue(ix, value, &rec, int(std::strlen(texts[i])));
    }
    r.IndexCurrentKey(ix, key, &rec);
    for (int s = 0; s < 8; ++s) r.IndexSkipNext(ix, key, &rec);
    for (int s = 0; s < 12; ++s) r.IndexSkipPrevious(ix, key, &rec);
  }
  const char zero[8] = {};
  r.SeekIndexValue(ix, zero, &rec, 0);
  for (int s = 0; s < 80 && r.IndexSkipNext(ix, key, &rec) == 0; ++s) {
  }
  for (int s = 0; s < 80 && r.IndexSkipPrevious(ix, key, &rec) == 0; ++s) {
  }
  r.FreeIndexKeyBuffers(list, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  auto& all = kinds();
  const Kind& kind = all[data[0] % all.size()];
  const bool patch = data[0] & 0x80;
  const uint8_t flags = data[1];
  std::string bytes;
  if (patch) {
    bytes = kind.seed;
    // Patches of four bytes: a 24-bit offset and the byte to put there.
    for (size_t i = 2; i + 4 <= size; i += 4) {
      size_t at = (size_t(data[i]) | size_t(data[i + 1]) << 8 | size_t(data[i + 2]) << 16) % bytes.size();
      bytes[at] = char(data[i + 3]);
    }
    if (flags & 0x20) bytes.resize(bytes.size() - (size % 700 < bytes.size() ? size % 700 : 0));
  } else {
    bytes.assign(reinterpret_cast<const char*>(data + 2), size - 2);
  }
  std::string path = folder() + kind.file;
  if (std::string(kind.file) == "f.wdx") {
    writeBytes(path, ixw::wdxListFile("WORKFILE", {"A", "T"}));
    writeBytes(folder() + ixw::wdxWorkName("WORKFILE", 1), bytes);
  } else {
    writeBytes(path, bytes);
  }

  KesCompositeIndexReader r;
  r.ansiData = flags & 1;
  r.keyCompareNoCase = (flags >> 1) & 1;
  IndexTagEntry* tags = nullptr;
  r.ListIndexTags(path, &tags);
  r.FreeIndexTagList();
  IndexFile* ix = nullptr;
  if (r.OpenIndex(path, &ix, 0, (flags & 4) ? "n" : kind.tag) == 0) {
    if (flags & 8) ix->keyType = (flags & 0x40) ? 'N' : 'C';
    if (flags & 0x10) ix->descending = 1;
    exercise(r, ix, flags);
    r.CloseIndex(ix);
  }
  return 0;
}
