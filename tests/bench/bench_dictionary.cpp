// The data dictionary applied to a table of 250 fields from a field
// dictionary of 100,000 rows (the table's 250 among those of 400 other
// tables, with a calculation of the table's own and one for every table):
// the table opened into the master slot with the dictionary, and beside it
// without, so that the difference is the dictionary's share. The target
// for that share is 50 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "document/kes_doc.h"
#include "tests/bench/bench_xbase.h"
#include "tests/support/dictionary_files.h"

namespace {

using namespace kes;

constexpr int kFields = 250, kRows = 100000;

std::string fieldName(int i) {
  char name[12];
  std::snprintf(name, sizeof name, "F%03d", i);
  return name;
}

struct Files {
  std::string table;
  test::DictFiles dictionary;
};

const Files& files() {
  static Files made = [] {
    Files f;
    std::vector<test::DictRowSpec> rows;
    rows.reserve(kRows);
    // Other tables' rows fill the dictionary around the table's own.
    for (int t = 0; int(rows.size()) < kRows - kFields - 2; ++t) {
      const std::string table = "T" + std::to_string(t) + ".DBF";
      for (int i = 0; i < kFields && int(rows.size()) < kRows - kFields - 2; ++i) {
        rows.push_back(test::dictRow(table, fieldName(i), "other table"));
        rows.back().source.clear();
      }
    }
    for (int i = 0; i < kFields; ++i) {
      test::DictRowSpec r = test::dictRow("WIDE.DBF", fieldName(i), "Field " + std::to_string(i), i % 50 ? "F" : "T");
      r.source.clear();
      r.type = "N";
      r.formDisp = "C";
      r.sizeDisp = "12";
      r.alignDisp = "R";
      rows.push_back(r);
    }
    test::DictRowSpec own = test::dictRow("WIDE.DBF", "TWICE", "twice F001");
    own.source.clear();
    own.formula = "F001 * 2";
    test::DictRowSpec every = test::dictRow("", "EVERYWHERE", "for every table");
    every.source.clear();
    every.formula = "2 * 3";
    rows.push_back(own);
    rows.push_back(every);
    f.dictionary = test::writeFieldDictionary("bench-dictionary", rows);

    ixw::DbfLayout layout;
    std::vector<std::string> values;
    for (int i = 0; i < kFields; ++i) {
      layout.fields.push_back({fieldName(i), 'N', 8, 2});
      values.push_back("    1.00");
    }
    f.table = f.dictionary.dir + "/WIDE.DBF";
    test::writeFile(f.table, ixw::dbfFile(layout, {ixw::recordBytes(false, values)}));
    return f;
  }();
  return made;
}

void openWide(benchmark::State& state, bool dictionary) {
  const Files& f = files();
  CKesDoc doc;
  CKesComposite* c = bench::xbaseComposite(doc, state);
  if (!c || c->expr().StartExpressionEngine() != 0) return;
  doc.m_settings.dictionary = dictionary ? 1 : 0;
  test::useDictionary(doc.m_settings.block, f.dictionary);
  for (auto _ : state) {
    int slot = -1;
    if (c->xbase().mfopen(f.table, &slot, true, nullptr) != 0) {
      state.SkipWithError("cannot open the table");
      return;
    }
    state.PauseTiming();
    // The rows must have been found, or the time measures nothing.
    if (dictionary && (c->firstField() == nullptr || c->firstField()->name != "F001" ||
                       c->firstField()->comment != "Field 1")) {
      state.SkipWithError("the dictionary was not applied");
      return;
    }
    c->ClearDataModel();
    state.ResumeTiming();
  }
}

void BM_OpenWithDictionary(benchmark::State& state) { openWide(state, true); }
void BM_OpenWithoutDictionary(benchmark::State& state) { openWide(state, false); }

}  // namespace

BENCHMARK(BM_OpenWithDictionary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenWithoutDictionary)->Unit(benchmark::kMillisecond);
