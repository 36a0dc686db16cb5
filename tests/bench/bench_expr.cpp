// The expression engine's per-record work: stack pushes and pops, the
// comparisons of the top two elements, typed comparison with the
// tolerance and the collation, wildcard matching and tokenizing.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "document/kes_doc.h"
#include "platform/edition.h"
#include "expr/collation.h"
#include "expr/expr_engine.h"
#include "expr/doc_expr.h"
#include "tests/support/testsupport.h"

using namespace kes;

namespace {

// The engine and the sort object both work on doc's composite, so doc is declared first and is
// destroyed after them.
struct Engine {
  CKesDoc doc;
  std::unique_ptr<ExprEngine> x;
  std::unique_ptr<KesDocExpr> d;
  std::vector<uint8_t> area = std::vector<uint8_t>(kWorkAreaSize);
  // With collated set, a small sort file is written and loaded that equates e with \xe9 and ae
  // with \xe6, the bytes in which the compared texts below differ. Without it the same texts run
  // under the collation as bindCollation leaves it.
  explicit Engine(bool collated) {
    setEdition(Edition::Sql);
    doc.CreateReportObjects();
    x = std::make_unique<ExprEngine>(doc.composite());
    d = std::make_unique<KesDocExpr>();
    d->BindSortTarget(doc.composite());
    x->PlaceValueStack(area.data(), area.size(), 8000);
    bindCollation(doc.composite());
    if (collated) {
      std::string path = kes::test::scratchDir("bench") + "/ksq.srt";
      kes::test::writeFile(path, "SRTCHARS=ANSI\r\ne=\xe9\r\nE=\xc9\r\nae=\xe6\r\n.<\xa7\r\n");
      d->LoadSortDefinitionFile(path);
    }
  }
  // The comparison is set outside this object, so it is put back here, or the next benchmark would
  // start with this one's.
  ~Engine() { useDefaultCompare(); }
};

// An item is one push with its pop, so 16 are counted per iteration, not 32.
void BM_PushPopNumbers(benchmark::State& state) {
  Engine e(false);
  for (auto _ : state) {
    e.x->ResetValueStack();
    for (int i = 0; i < 16; ++i) e.x->PushNumber(i);
    double sum = 0;
    for (int i = 0; i < 16; ++i) sum += e.x->PopNumber();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_PushPopNumbers);

// The second number is the next double above 1.0, so the two differ in their last bit and the
// tolerance has to decide. The reset gives each iteration an empty stack, whatever ValuesEqual
// leaves on it.
void BM_NumbersEqual(benchmark::State& state) {
  Engine e(false);
  for (auto _ : state) {
    e.x->ResetValueStack();
    e.x->PushNumber(1.0);
    e.x->PushNumber(1.0000000000000002);
    benchmark::DoNotOptimize(e.x->ValuesEqual());
  }
}
BENCHMARK(BM_NumbersEqual);

// The texts differ in the accented letter and in two trailing blanks. The sizes passed include the
// terminating zero, 24 and 22 bytes. Argument 1 loads the sort file, 0 doesn't.
void BM_StringsEqual(benchmark::State& state) {
  Engine e(state.range(0) != 0);
  const char a[] = "Smith and Jones, caf\xe9  ";
  const char b[] = "Smith and Jones, cafe";
  for (auto _ : state) {
    e.x->ResetValueStack();
    e.x->PushString(a, sizeof a);
    e.x->PushString(b, sizeof b);
    benchmark::DoNotOptimize(e.x->ValuesEqual());
  }
}
BENCHMARK(BM_StringsEqual)->Arg(0)->Arg(1);

// Both values have the same day number, so the day alone can't settle the comparison.
void BM_DateTimeCompare(benchmark::State& state) {
  Engine e(false);
  for (auto _ : state) {
    e.x->ResetValueStack();
    e.x->PushDate(146097);
    e.x->PushDateTime(146097, 3.6e9);
    benchmark::DoNotOptimize(e.x->CompareTopValues());
  }
}
BENCHMARK(BM_DateTimeCompare);

// Calls the hook directly, without the value stack; the engine is built only for the collation it
// sets up. The \xe6 stands against two letters, so the texts don't line up byte for byte.
void BM_SortCompare(benchmark::State& state) {
  Engine e(state.range(0) != 0);
  for (auto _ : state)
    benchmark::DoNotOptimize(SortCompareHook("Caesar and caf\xe9", "C\xe6sar and cafe"));
}
BENCHMARK(BM_SortCompare)->Arg(0)->Arg(1);

// The first "co" after an "and" is in "company", where the pattern ends too early, so the matcher
// has to go on to the final "co.".
void BM_WildcardMatch(benchmark::State& state) {
  Engine e(false);
  for (auto _ : state)
    benchmark::DoNotOptimize(wildcardMatch("*son*and*co?", "Jackson and sons and company and co."));
}
BENCHMARK(BM_WildcardMatch);

// The fields exist so that the names in the text can be found. The text is normalized once,
// outside the time, and each iteration tokenizes it from the start.
void BM_Tokenize(benchmark::State& state) {
  Engine e(false);
  CKesComposite* c = e.doc.composite();
  for (const char* name : {"AMOUNT", "PRICE", "QUANTITY", "NAME"}) {
    FieldRecord* f = c->NewFieldRecord();
    f->name = name;
    f->kind = kKindNumeric;
  }
  e.x->NormalizeExpressionText("IIF(AMOUNT > 100 .and. NAME = 'x y', PRICE * QUANTITY, 0) + {12/25/2001}");
  std::string text = e.x->compileText();
  std::vector<uint8_t> value(8005);
  for (auto _ : state) {
    // TokenizeExpression moves p along the text. The loop ends when it returns 11, and the limit
    // of 64 keeps it from running on if that never comes.
    const char* p = text.c_str();
    int size, n = 0;
    while (e.x->TokenizeExpression(&p, value.data(), value.size(), &size, true) != 11 && n < 64) ++n;
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_Tokenize);

}  // namespace
