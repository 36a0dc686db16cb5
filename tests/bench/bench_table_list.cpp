// "ListTables" over a SQLite source of 10,000 tables in the private ODBC
// set-up: the list filled from the driver's catalogue, the source just
// selected (target: under 0.5 s), and filled again from the table cache
// (target: under 50 ms). Each repetition opens the dialog and cancels it
// once the list is filled.
//
// Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <string>

#include "composite/composite.h"
#include "data/sql/composite_sql.h"
#include "document/kes_doc.h"
#include "platform/edition.h"
#include "platform/ui/dialog.h"
#include "platform/ui/scripted_host.h"
#include "tests/support/odbc_sandbox.h"

using namespace kes;

namespace {

constexpr int kTableCount = 10000;
constexpr int kIdTableList = 200;
constexpr const char* kSource = "KesOther";

// The tables, written once into the database file of the sandbox's
// "KesOther" source.
void writeTables(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
  if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  for (int i = 0; i < kTableCount; ++i) {
    // Names out of order, so that the list's sort has work to do.
    const std::string create = "CREATE TABLE IF NOT EXISTS t" + std::to_string((i * 7919) % kTableCount) +
                               " (id INTEGER, name TEXT)";
    if (sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  }
  if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  sqlite3_close(db);
}

struct TableListSetup {
  const test::OdbcSandbox& box = test::odbcSandbox();
  ScriptedDialogHost host;
  CKesDoc doc;
  CKesComposite* c = nullptr;
  KesCompositeSql* sql = nullptr;
  int listed = 0;
  TableListSetup() {
    setEdition(Edition::Sql);
    test::ensureApp();
    writeTables(box.otherDb);
    doc.CreateReportObjects();
    c = doc.composite();
    sql = new KesCompositeSql(doc, *c);
    c->SetDataAccess(sql);
    c->expr().StartExpressionEngine();
    if (sql->ConnectDataSource(kSource, 0, 1, nullptr) != 1) std::abort();
    sql->SelectDataSource(kSource);
    host.onDialog("ListTables", [this](Dialog& d) {
      listed = d.count(kIdTableList);
      d.userClick(kIdCancel);
    });
  }
  void run() {
    KesCompositeSql::TableListRequest request;
    request.listMode = 2;
    sql->RunTableListDialog(request);
  }
};

TableListSetup& setup() {
  static TableListSetup* s = new TableListSetup;
  return *s;
}

void BM_ListTablesFromTheCatalogue(benchmark::State& state) {
  TableListSetup& s = setup();
  for (auto _ : state) {
    state.PauseTiming();
    // Selecting the source again drops the table cache.
    s.sql->SelectDataSource(kSource);
    s.listed = 0;
    state.ResumeTiming();
    s.run();
  }
  if (s.listed < kTableCount) state.SkipWithError("the list lacks tables of the source");
}
BENCHMARK(BM_ListTablesFromTheCatalogue)->Unit(benchmark::kMillisecond);

void BM_ListTablesFromTheCache(benchmark::State& state) {
  TableListSetup& s = setup();
  s.sql->SelectDataSource(kSource);
  s.run();  // fills the cache
  for (auto _ : state) {
    s.listed = 0;
    s.run();
  }
  if (s.listed < kTableCount) state.SkipWithError("the list lacks tables of the source");
}
BENCHMARK(BM_ListTablesFromTheCache)->Unit(benchmark::kMillisecond);

}  // namespace
