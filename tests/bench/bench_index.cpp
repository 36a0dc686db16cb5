// Seeks in index files of a million keys made by the fixture writer: a
// FoxPro CDX tag (compact leaves) and a Clipper NTX index, 100,000 random
// keys per iteration, half of them stored keys and half between two keys.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "data/files/index_reader.h"
#include "samples/writers/index_files.h"
#include "tests/support/testsupport.h"

namespace {

using namespace kes;
namespace ixw = kes::ixw;

// Times key lookups through the index reader. A static built on first use writes both index files
// and the probe list once, and both benchmarks share it, so that work stays outside the timed
// loops. Each benchmark then opens its file, prepares the key buffers, seeks every probe and
// compares the hits with the count known from the build.
constexpr int kKeys = 1000000;
constexpr int kProbes = 100000;

struct Files {
  std::string cdx, ntx;
  std::vector<std::string> probes;
  int stored = 0;  // probes that are stored keys
};

// Zero padding makes text order equal number order: 42 gives "00000042", which sorts before
// "00000100".
std::string keyOf(int n) {
  char k[16];
  std::snprintf(k, sizeof k, "%08d", n);
  return k;
}

const Files& files() {
  static Files f = [] {
    Files out;
    std::vector<ixw::KeyEntry> entries;
    entries.reserve(kKeys);
    // Only even numbers are stored, already ascending: i = 3 gives key "00000006" with record
    // number 4.
    for (int i = 0; i < kKeys; ++i) entries.push_back({keyOf(2 * i), uint32_t(i + 1)});
    std::string dir = kes::test::scratchDir("bench");
    ixw::FoxSpec fox;
    fox.keyLength = 8;
    out.cdx = dir + "/million.cdx";
    kes::test::writeFile(out.cdx, ixw::cdxFile({{"KEY", entries, fox}}));
    out.ntx = dir + "/million.ntx";
    kes::test::writeFile(out.ntx, ixw::ntxFile(entries, {8, 0, false, "KEY", {}}));
    // The fixed seed repeats the same probes on each run. An even n is a stored key; an odd one
    // such as 7 must miss.
    std::mt19937 rng(2024);
    for (int i = 0; i < kProbes; ++i) {
      int n = int(rng() % (2 * kKeys));
      out.stored += (n % 2 == 0);
      out.probes.push_back(keyOf(n));
    }
    return out;
  }();
  return f;
}

void seekAll(benchmark::State& state, const std::string& path, const char* tag, char keyType) {
  const Files& f = files();
  KesCompositeIndexReader reader;
  IndexFile* ix = nullptr;
  if (reader.OpenIndex(path, &ix, 0, tag) != 0) {
    state.SkipWithError("cannot open the index");
    return;
  }
  if (keyType) ix->keyType = uint8_t(keyType);
  IndexFile* list[1] = {ix};
  reader.PrepareIndexBuffers(list, false);
  for (auto _ : state) {
    int found = 0;
    uint32_t record = 0;
    for (const std::string& probe : f.probes) found += reader.SeekIndexKey(ix, probe.data(), &record) == 0;
    if (found != f.stored) state.SkipWithError("a seek went wrong");
    benchmark::DoNotOptimize(record);
  }
  state.counters["seeks/s"] =
      benchmark::Counter(double(kProbes), benchmark::Counter::kIsIterationInvariantRate);
  // The buffers are released while the index is still open.
  reader.FreeIndexKeyBuffers(list, false);
  reader.CloseIndex(ix);
}

void BM_SeekCdxMillion(benchmark::State& state) { seekAll(state, files().cdx, "KEY", 'C'); }
void BM_SeekNtxMillion(benchmark::State& state) { seekAll(state, files().ntx, "", 0); }

BENCHMARK(BM_SeekCdxMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeekNtxMillion)->Unit(benchmark::kMillisecond);

}  // namespace
