// Evaluating calculated fields, the per-record cost of a report: one
// calculation mixing arithmetic, text and dates over a million rows of
// values, each row copied into the data fields' value buffers first as
// the fetch does; the same with a mix of built-ins; and the compile of
// the calculation.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/kes_doc.h"
#include "platform/edition.h"
#include "expr/collation.h"
#include "expr/expr_engine.h"

using namespace kes;

namespace {

constexpr int kRows = 1000000;
constexpr const char* kArithmetic = "PRICE * QTY - DISCOUNT / 100";
// Built-ins of every family: numbers, dates, strings, selection, pictures.
constexpr const char* kBuiltins =
    "ROUND(PRICE * QTY * 1.1, 2) + MOD(QTY, 7) + MONTH(ADDMONS(ORDERED, 1))"
    " + IIF(DAYSBTWN(SHIPPED, ORDERED) > 30 .OR. AT('RUSH', UPPER(NOTE)) > 0, 1, 0)"
    " + LEN(TRIM(NAME) + ', ' + CITY) + VAL(STR(DISCOUNT, 6, 2)) + LEN(TRANSFORM(PRICE, '@( 9,999.99'))"
    " + WDCOUNT(NOTE) + INLIST(CITY, 'Boston', 'Denver')";
// A gap of more than 30 days or a RUSH note takes the surcharge branch. In the generated rows the
// gap is i % 45, so 14 of every 45 rows pass on the dates and every fourth has the "RUSH order"
// note; both branches are therefore timed.
constexpr const char* kCalculation =
    "IIF(SHIPPED - ORDERED > 30 .OR. 'RUSH' $ NOTE, PRICE * QTY * 1.1, PRICE * QTY - DISCOUNT / 100)"
    " + IIF(NAME - ', ' + CITY = 'Smith, Boston', 1, 0)";

// The texts have one byte more than the widths 12, 12 and 20 given to their columns, for the
// terminating zero.
struct Row {
  double price, qty, discount;
  int32_t ordered, shipped;
  char name[13], city[13], note[21];
};

// Holds a document with one compiled calculation and the rows to feed it. The fields point into
// buffers, which owns the memory; each buffer is a heap array of its own, so the pointers stay
// good when the vector grows.
struct Report {
  CKesDoc doc;
  CKesComposite* c = nullptr;
  FieldRecord *price, *qty, *discount, *ordered, *shipped, *name, *city, *note, *calc;
  std::vector<Row> rows;
  std::vector<std::unique_ptr<uint8_t[]>> buffers;

  // The columns are made before the text is parsed because the text refers to them by name. The
  // rows come last and play no part in the compile.
  explicit Report(const char* text = kCalculation) {
    setEdition(Edition::Sql);
    doc.CreateReportObjects();
    c = doc.composite();
    c->expr().StartExpressionEngine();
    bindCollation(c);
    price = column("PRICE", kKindNumeric, 8);
    qty = column("QTY", kKindNumeric, 8);
    discount = column("DISCOUNT", kKindNumeric, 8);
    ordered = column("ORDERED", kKindDate, 8);
    shipped = column("SHIPPED", kKindDate, 8);
    name = column("NAME", 0, 12);
    city = column("CITY", 0, 12);
    note = column("NOTE", 0, 20);
    calc = c->NewFieldRecord();
    calc->name = "CALC";
    calc->kind = kKindCalculated | kKindNotColumn;
    int at, length, kind, linked;
    uint8_t level;
    if (c->expr().ParseExpression(text, &at, &length, &kind, &level, &linked, calc, nullptr, 1) != 0)
      std::abort();
    // The code is copied out of the engine's compile buffer, so the field keeps it when
    // BM_CompileCalculation parses again.
    calc->code.assign(c->expr().compileBuffer(), c->expr().compileBuffer() + length);
    // The result's kind is added to the calculated and not-a-column flags, which must stay set.
    calc->kind |= uint32_t(kind);
    c->expr().CheckExpressionTypes(calc->code.data(), calc);
    c->BuildFieldIndex();
    // evaluateRows reads the result as a double, so a calculation given here must be numeric.
    buffers.emplace_back(new uint8_t[16]());
    calc->value = buffers.back().get();
    static const char* const kNames[] = {"Smith", "Jones", "Brown", "Miller"};
    static const char* const kCities[] = {"Boston", "Denver", "Austin"};
    static const char* const kNotes[] = {"", "RUSH order", "call first", "rush"};
    rows.resize(kRows);
    // The values repeat with different periods, so the combinations vary while each run gets the
    // same rows. Row 31 has price 1 + 31 * 0.25 = 8.75, quantity 1 + 31 % 13 = 6 and a gap of 31
    // days, so the first IIF of kCalculation gives 8.75 * 6 * 1.1 = 57.75.
    for (int i = 0; i < kRows; ++i) {
      Row& r = rows[size_t(i)];
      r.price = 1 + i % 997 * 0.25;
      r.qty = 1 + i % 13;
      r.discount = i % 7;
      r.ordered = 146000 + i % 3650;
      r.shipped = r.ordered + i % 45;
      std::strcpy(r.name, kNames[i % 4]);
      std::strcpy(r.city, kCities[i % 3]);
      std::strcpy(r.note, kNotes[i % 4]);
    }
  }
  // Members are destroyed in reverse order, so buffers goes before doc. The value pointers are
  // cleared first, or the document would be left with fields pointing at freed memory.
  ~Report() {
    for (FieldRecord* f = c->firstField(); f; f = f->nextInList) f->value = nullptr;
    bindCollation(nullptr);
  }
  // Kind and width are set before the buffer size is asked for, since the size is worked out from
  // the record.
  FieldRecord* column(const char* n, uint32_t kind, int width) {
    FieldRecord* f = c->NewFieldRecord();
    f->name = n;
    f->kind = kind;
    f->width = f->columnWidth = width;
    buffers.emplace_back(new uint8_t[size_t(c->GetValueBufferSize(f))]());
    f->value = buffers.back().get();
    return f;
  }
  // Copies the whole text arrays, so the cost doesn't depend on the text's length. Each text
  // field's buffer must hold its width plus one byte.
  void load(const Row& r) {
    storeDouble(price->value, r.price);
    storeDouble(qty->value, r.qty);
    storeDouble(discount->value, r.discount);
    storeDay(ordered->value, r.ordered);
    storeDay(shipped->value, r.shipped);
    std::memcpy(name->value, r.name, sizeof r.name);
    std::memcpy(city->value, r.city, sizeof r.city);
    std::memcpy(note->value, r.note, sizeof r.note);
  }
};

// The report is built before the loop, so making the rows and compiling stay out of the time,
// while load is part of it. One iteration is a full pass over the million rows.
void evaluateRows(benchmark::State& state, const char* text) {
  Report report(text);
  double sum = 0;
  for (auto _ : state) {
    for (const Row& r : report.rows) {
      report.load(r);
      uint32_t null = 0;
      report.c->expr().RunCompiledExpression(report.calc->code.data(), report.calc->value, 0, &null, nullptr);
      sum += loadDouble(report.calc->value);
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kRows);
  // The inverted rate is seconds per row: 2 iterations in 0.5 s are 4,000,000 rows a second, or
  // 2.5e-7, which the console shows as 250n.
  state.counters["ns_per_row"] = benchmark::Counter(double(state.iterations()) * kRows,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Arithmetic, text and dates mixed: the figure to compare with.
void BM_EvaluateCalculationMillionRows(benchmark::State& state) { evaluateRows(state, kCalculation); }
BENCHMARK(BM_EvaluateCalculationMillionRows)->Unit(benchmark::kMillisecond);

// Arithmetic alone, for scale.
void BM_EvaluateArithmeticMillionRows(benchmark::State& state) { evaluateRows(state, kArithmetic); }
BENCHMARK(BM_EvaluateArithmeticMillionRows)->Unit(benchmark::kMillisecond);

// The built-in mix.
void BM_EvaluateBuiltinsMillionRows(benchmark::State& state) { evaluateRows(state, kBuiltins); }
BENCHMARK(BM_EvaluateBuiltinsMillionRows)->Unit(benchmark::kMillisecond);

// The constructor has already compiled the same text, so the type check here works on the code
// stored then, not on the buffer just filled.
void BM_CompileCalculation(benchmark::State& state) {
  Report report;
  int at, length, kind, linked;
  uint8_t level;
  for (auto _ : state) {
    benchmark::DoNotOptimize(report.c->expr().ParseExpression(kCalculation, &at, &length, &kind, &level, &linked,
                                                       report.calc, nullptr, 1));
    report.c->expr().CheckExpressionTypes(report.calc->code.data(), report.calc);
  }
}
BENCHMARK(BM_CompileCalculation);

}  // namespace
