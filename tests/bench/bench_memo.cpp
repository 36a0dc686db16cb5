// Memo windows filled over long memo texts with line breaks, embedded
// codes and field inserts: from a text held in memory, and from the FoxPro
// memo file of a kxb table, read through the memo read cache. Bytes are
// the memo's own.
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
#include "samples/writers/dbf_writer.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

// Walks a memo field window by window until a window comes back empty, and reports throughput from
// the size of the source text. The memory case wires a document, a value block and a text source
// by hand; the file case writes a table and its memo to a scratch folder and lets the engine set
// up the field. In both, a fill with -1 restarts the memo and each later fill passes the number of
// characters just consumed. The sample text is made of whole parts, so it can run slightly past
// the size asked for.
std::string memoText(size_t bytes) {
  static const char* kParts[] = {"The quarterly figures for ", "\\CUSTOMER\\", " were <B>excellent<N> and ",
                                 "\\AMOUNT\\", " above plan.\r\n", "<I>Note:<N> shipped << on time.\r\n\r\n",
                                 "<P12>Headline<D> text follows with several words ", "and a\ttab. "};
  std::string text;
  for (size_t i = 0; text.size() < bytes; ++i) text += kParts[i % 8];
  return text;
}

// Hands out its own buffer whatever position is asked for, so the string must stay unchanged while
// windows are filled. ReadAt reports failure, as the text is already in memory.
struct InMemory : MemoTextSource {
  std::string text;
  const uint8_t* TextInMemory(const FieldRecord&, int64_t, int64_t, int64_t* size) override {
    *size = int64_t(text.size());
    return reinterpret_cast<const uint8_t*>(text.data());
  }
  int ReadAt(const FieldRecord&, int64_t, int64_t, uint8_t*, int) override { return -1; }
};

struct Report {
  CKesDoc doc;
  CKesComposite* c = nullptr;
  TableSlot slot;
  FieldRecord* memo = nullptr;
  // One allocation holds the header and, directly behind it, the window that the field's value
  // points to. It must not be resized once those pointers are taken.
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
  // The document is declared first and so is destroyed last, after the buffers and the slot. The
  // pointers to them are cleared here so that its destructor finds none left dangling.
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
    // The call with -1 reads the memo through, and the call with 0 then fills the first window
    // with nothing consumed yet.
    if (attributes) {
      c->FillMemoWindow(memo, memo->value, -1, true);
      c->FillMemoWindow(memo, memo->value, 0, true);
    } else {
      CKesComposite::FillMemoForEngine(*c, memo, memo->value, -1);
    }
    size_t printed = 0;
    // With attributes a character takes two bytes, so character 3 is tested at byte 6. The count n
    // stays in characters in both modes.
    const int cell = attributes ? 2 : 1;
    for (;;) {
      // A full window may have no zero cell, so the count also stops at kMemoCells.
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

// A kxb table's FoxPro memo, as a run prints it: the Xbase engine reads
// the table, the memo filler reads the .FPT through the memo read cache.
void BM_MemoFromFptFile(benchmark::State& state) {
  // The edition is global: it is set before the document is made and put back only after the inner
  // block has destroyed it, also when the table fails to open.
  setEdition(Edition::Xbase);
  {
    CKesDoc doc;
    doc.CreateReportObjects();
    CKesComposite* c = doc.composite();
    c->indexReader().ansiData = 1;
    const std::string text = memoText(size_t(state.range(0)));
    const std::string dir = kes::test::scratchDir("bench");
    ixw::MemoFile memo = ixw::fptFile({text});
    ixw::DbfLayout layout{0xF5, {{"CUSTOMER", 'C', 20}, {"AMOUNT", 'N', 10, 2}, {"NOTES", 'M', 10}}};
    // The record's NOTES value is the block number at which the memo writer placed the text, which
    // ties this row to the .fpt of the same base name.
    kes::test::writeFile(dir + "/notes.dbf",
                         ixw::dbfFile(layout, {ixw::recordBytes(false, {ixw::charValue("Northwind Traders", 20),
                                                                        ixw::numberValue(1234.5, 10, 2),
                                                                        ixw::memoValue(memo.blocks[0])})}));
    kes::test::writeFile(dir + "/notes.fpt", memo.bytes);
    int slot = -1;
    if (c->xbase().mfopen(dir + "/notes.dbf", &slot, true, nullptr) != 0 || c->PrepareFieldsForRun() != 0) {
      state.SkipWithError("table not opened");
    } else {
      // The single record is made current by hand before its fields are loaded, since no fetch
      // loop runs here.
      c->xbase().fileSlot(slot)->currentRecord = 1;
      c->xbase().lmfrdflds(slot);
      FieldRecord* notes = c->firstField();
      while (notes && notes->name != "NOTES") notes = notes->nextInList;
      for (auto _ : state) {
        size_t printed = 0;
        CKesComposite::FillMemoForEngine(*c, notes, notes->value, -1);
        // Without attributes a character is one byte, so strlen gives the count to pass on, and an
        // empty window ends the walk.
        for (int n; (n = int(std::strlen(reinterpret_cast<const char*>(notes->value)))) > 0;) {
          printed += size_t(n);
          c->FillMemoWindow(notes, notes->value, n, false);
        }
        benchmark::DoNotOptimize(printed);
      }
      state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    }
  }
  setEdition(Edition::Sql);
}
BENCHMARK(BM_MemoFromFptFile)->Arg(64 * 1024)->Arg(1 << 20);

}  // namespace
