// Reading the sample orders table scaled to a million records: open it
// into the master slot and convert every field of every record into its
// value. Beside it, in the same run, the time cat takes to copy the same
// file to /dev/null: the floor that reading the bytes alone costs.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>

#include "document/kes_doc.h"
#include "platform/edition.h"
#include "samples/sample_data.h"
#include "tests/bench/bench_xbase.h"
#include "tests/support/testsupport.h"

extern char** environ;

namespace {

using namespace kes;

constexpr int kOrders = 1000000;

const std::string& ordersTable() {
  static std::string path = [] {
    std::string folder = kes::test::scratchDir("bench-xbase");
    samples::writeOrders(folder, kOrders, false);
    return folder + "/ORDERS.DBF";
  }();
  return path;
}

// Seconds that cat takes to copy the file to /dev/null; negative when it
// cannot be run.
double catSeconds(const std::string& path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>("cat"), const_cast<char*>(path.c_str()), nullptr};
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int status = 0;
  bool ran = posix_spawnp(&pid, "cat", &actions, nullptr, argv, environ) == 0 &&
             waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  return ran ? std::chrono::duration<double>(end - start).count() : -1.0;
}

void BM_DecodeOrders(benchmark::State& state) {
  const std::string& path = ordersTable();
  CKesDoc doc;
  CKesComposite* c = kes::bench::xbaseComposite(doc, state);
  if (!c) return;
  int slot = -1;
  if (c->xbase().mfopen(path, &slot, true, nullptr) != 0 || c->PrepareFieldsForRun() != 0) {
    state.SkipWithError("cannot open the orders table");
    return;
  }
  XbaseFileSlot* s = c->xbase().fileSlot(slot);
  const uint32_t records = s->recordCount;
  double catTotal = 0;
  for (auto _ : state) {
    for (uint32_t r = 1; r <= records; ++r) {
      s->currentRecord = r;
      c->xbase().lmfrdflds(slot);
    }
    if (c->m_nStatus != 0) state.SkipWithError("a record could not be read");
    state.PauseTiming();
    catTotal += catSeconds(path);
    state.ResumeTiming();
  }
  state.counters["records/s"] =
      benchmark::Counter(double(records), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["cat_ms"] = benchmark::Counter(catTotal * 1000 / double(state.iterations()));
  state.counters["file_MB"] = double(std::filesystem::file_size(path)) / 1e6;
}
BENCHMARK(BM_DecodeOrders)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
