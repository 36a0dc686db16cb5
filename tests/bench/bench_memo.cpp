// Memo windows filled over long memo texts with line breaks, embedded
// codes and field inserts: from a text held in memory, and from a FoxPro
// memo file read through the memo read cache. Bytes are the memo's own.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/kes_doc.h"
#include "model/table_slot.h"
#include "model/value_header.h"
#include "expr/value_model.h"
#include "platform/edition.h"
#include "platform/file.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

std::string memoText(size_t bytes) {
  static const char* kParts[] = {"The quarterly figures for ", "\\CUSTOMER\\", " were <B>excellent<N> and ",
                                 "\\AMOUNT\\", " above plan.\r\n", "<I>Note:<N> shipped << on time.\r\n\r\n",
                                 "<P12>Headline<D> text follows with several words ", "and a\ttab. "};
  std::string text;
  for (size_t i = 0; text.size() < bytes; ++i) text += kParts[i % 8];
  return text;
}

struct InMemory : MemoTextSource {
  std::string text;
  const uint8_t* TextInMemory(const FieldRecord&, int64_t* size) override {
    *size = int64_t(text.size());
    return reinterpret_cast<const uint8_t*>(text.data());
  }
  int ReadAt(const FieldRecord&, int64_t, uint8_t*, int) override { return -1; }
};

struct FptFile : MemoTextSource {
  CFile file;
  int ReadAt(const FieldRecord&, int64_t offset, uint8_t* out, int count) override {
    if (!file.Seek(offset)) return -1;
    return int(file.Read(out, size_t(count)));
  }
  int HeaderBytes(const FieldRecord&) const override { return 8; }
};

struct Report {
  CKesDoc doc;
  CKesComposite* c = nullptr;
  TableSlot slot;
  FieldRecord* memo = nullptr;
  std::vector<uint8_t> block = std::vector<uint8_t>(sizeof(ValueHeader) + kMemoWindowBytes + 2);
  std::vector<uint32_t> work = std::vector<uint32_t>(kMemoCells);
  uint8_t customer[32] = "Northwind Traders   ";
  uint8_t amount[8] = {};

  Report() {
    setEdition(Edition::Sql);
    doc.CreateReportObjects();
    c = doc.composite();
    std::strcpy(slot.alias, "ORD");
    c->m_slots[0] = &slot;
    FieldRecord* name = c->NewFieldRecord();
    name->name = "CUSTOMER";
    name->columnWidth = name->width = 20;
    name->kind = kKindNeeded;
    name->value = customer;
    FieldRecord* a = c->NewFieldRecord();
    a->name = "AMOUNT";
    a->kind = kKindNumeric | kKindNeeded;
    a->decimals = 2;
    storeDouble(a->value = amount, 1234.5);
    memo = c->NewFieldRecord();
    memo->name = "NOTES";
    memo->kind = kKindMemo;
    memo->format = 0x40;
    ValueHeader* h = new (block.data()) ValueHeader();
    h->workBuffer = work.data();
    memo->value = block.data() + sizeof(ValueHeader);
  }
  ~Report() {
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList) f->value = nullptr;
    c->SetMemoSource(nullptr);
    c->m_slots[0] = nullptr;
  }
  void place(int32_t start, int32_t limit) {
    ValueHeader* h = headerOf(memo->value);
    h->start = h->position = start;
    h->limit = limit;
  }
  // Prints the whole memo window by window, restarted as the engine
  // restarts a memo for a record (with attributes: read through once
  // first); the characters printed.
  size_t printAll(bool attributes) {
    if (attributes) {
      c->FillMemoWindow(memo, memo->value, -1, true);
      c->FillMemoWindow(memo, memo->value, 0, true);
    } else {
      CKesComposite::FillMemoForEngine(*c, memo, memo->value, -1);
    }
    size_t printed = 0;
    const int cell = attributes ? 2 : 1;
    for (;;) {
      int n = 0;
      while (n < kMemoCells && memo->value[n * cell]) ++n;
      if (n == 0) break;
      printed += size_t(n);
      c->FillMemoWindow(memo, memo->value, n, attributes);
    }
    return printed;
  }
};

void BM_MemoFromMemory(benchmark::State& state) {
  Report r;
  InMemory source;
  source.text = memoText(size_t(state.range(0)));
  r.c->SetMemoSource(&source);
  r.place(0, int32_t(source.text.size()));
  bool attributes = state.range(1) != 0;
  for (auto _ : state) benchmark::DoNotOptimize(r.printAll(attributes));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.text.size()));
}
BENCHMARK(BM_MemoFromMemory)->Args({64 * 1024, 0})->Args({64 * 1024, 1})->Args({1 << 20, 0});

void BM_MemoFromFptFile(benchmark::State& state) {
  Report r;
  std::string text = memoText(size_t(state.range(0)));
  // A FoxPro memo file: 512-byte header (next free block, block size 64),
  // then the memo's block: type 1 and length, big-endian, and the text.
  std::string bytes(512, '\0');
  bytes[6] = 0;
  bytes[7] = 64;
  uint32_t n = uint32_t(text.size());
  uint8_t head[8] = {0, 0, 0, 1, uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
  bytes.append(reinterpret_cast<char*>(head), 8);
  bytes += text;
  std::string path = kes::test::scratchDir("bench") + "/notes.fpt";
  kes::test::writeFile(path, bytes);
  FptFile source;
  source.file.Open(path, CFile::modeRead);
  r.c->SetMemoSource(&source);
  r.place(512, int32_t(text.size()));
  for (auto _ : state) benchmark::DoNotOptimize(r.printAll(false));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_MemoFromFptFile)->Arg(64 * 1024)->Arg(1 << 20);

}  // namespace
