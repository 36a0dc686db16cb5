// A million rows of the samples' orders in a SQLite database, read three
// ways in one run: by the sqlite3 command-line tool ("SELECT * FROM
// orders" to /dev/null), by a bare ODBC loop (SQLFetch with every column
// bound as text), and by the report's record fetch over ODBC (the result
// set, the conversion into field values, the fetch pass), once with a
// scrollable result (the default, which logs every row for fetching it
// again) and once forward-only (AlwaysSelect). Each rate is rows per
// second; "max" is the best repetition. The repetitions of the four
// readers take turns in a random order, so that a drift in the machine's
// speed over seconds falls on all of them alike.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/sql/composite_sql.h"
#include "composite/composite.h"
#include "document/kes_doc.h"
#include "platform/edition.h"
#include "platform/odbc_entries.h"
#include "platform/ui/scripted_host.h"
#include "samples/sample_data.h"
#include "tests/support/odbc_sandbox.h"

using namespace kes;

namespace {

// A million rows; KES_BENCH_ROWS sets another count (a profiler's run).
const int kOrders = [] {
  const char* rows = std::getenv("KES_BENCH_ROWS");
  return rows && std::atoi(rows) > 0 ? std::atoi(rows) : 1000000;
}();

// The orders table of the sample database, a million rows, written into
// the file of the sandbox's source "KesTest" once.
const std::string& ordersDatabase() {
  static const std::string path = [] {
    const test::OdbcSandbox& box = test::odbcSandbox();
    sqlite3* db = nullptr;
    if (sqlite3_open(box.testDb.c_str(), &db) != SQLITE_OK) std::abort();
    const std::string key = "CHAR(" + std::to_string(samples::kOrderKeyWidth) + ")";
    std::string create = "CREATE TABLE orders (ordno " + key +
                         " PRIMARY KEY, custno INTEGER, orddate DATE, shipped INTEGER,"
                         " total NUMERIC(12,2), notes TEXT)";
    if (sqlite3_exec(db, "DROP TABLE IF EXISTS orders", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
      std::abort();
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO orders VALUES (?, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
    const int customers = samples::customerCount(kOrders);
    for (int n = 1; n <= kOrders; ++n) {
      samples::Order o = samples::makeOrder(n, customers);
      std::string key = samples::orderKey(n), date = samples::isoDate(o.date);
      sqlite3_bind_text(insert, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(insert, 2, o.customer);
      sqlite3_bind_text(insert, 3, date.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(insert, 4, o.shipped);
      sqlite3_bind_double(insert, 5, o.total);
      if (o.notes.empty()) sqlite3_bind_null(insert, 6);
      else sqlite3_bind_text(insert, 6, o.notes.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    sqlite3_close(db);
    return box.testDb;
  }();
  return path;
}

void rate(benchmark::State& state, int64_t rows) {
  state.counters["rows_per_s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(rows);
}

void BM_Sqlite3CommandLine(benchmark::State& state) {
  std::string command = "sqlite3 '" + ordersDatabase() + "' 'SELECT * FROM orders' > /dev/null";
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("sqlite3 failed");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  rate(state, int64_t(state.iterations()) * kOrders);
}

void BM_BareOdbcLoop(benchmark::State& state) {
  ordersDatabase();
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  odbc::SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  odbc::SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  odbc::SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  if (!SQL_SUCCEEDED(odbc::SQLDriverConnect(dbc, nullptr, (SQLCHAR*)"DSN=KesTest", SQL_NTS, nullptr, 0, nullptr,
                                      SQL_DRIVER_NOPROMPT)))
    std::abort();
  int64_t rows = 0;
  for (auto _ : state) {
    SQLHSTMT stmt = nullptr;
    odbc::SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    if (!SQL_SUCCEEDED(odbc::SQLExecDirect(stmt, (SQLCHAR*)"SELECT * FROM orders", SQL_NTS))) std::abort();
    SQLSMALLINT columns = 0;
    odbc::SQLNumResultCols(stmt, &columns);
    std::vector<std::vector<char>> buffers(size_t(columns), std::vector<char>(256));
    std::vector<SQLLEN> lengths(size_t(columns), 0);
    for (SQLSMALLINT i = 0; i < columns; ++i)
      odbc::SQLBindCol(stmt, SQLUSMALLINT(i + 1), SQL_C_CHAR, buffers[size_t(i)].data(), 256, &lengths[size_t(i)]);
    while (SQL_SUCCEEDED(odbc::SQLFetch(stmt))) ++rows;
    odbc::SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  }
  odbc::SQLDisconnect(dbc);
  odbc::SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  odbc::SQLFreeHandle(SQL_HANDLE_ENV, env);
  rate(state, rows);
}

// The report: the orders table as its master, every column needed.
void BM_RecordFetchOverOdbc(benchmark::State& state) {
  ordersDatabase();
  setEdition(Edition::Sql);
  test::ensureApp();
  ScriptedDialogHost host;
  CKesDoc doc;
  if (!doc.CreateReportObjects()) std::abort();
  CKesComposite* c = doc.composite();
  KesCompositeSql sql(doc, *c);
  c->SetDataAccess(&sql);
  if (sql.ConnectDataSource("KesTest", 0, 1, nullptr) != 1) std::abort();
  sql.SelectDataSource("KesTest");
  int slot = 0;
  if (c->AttachTable("orders", &slot, true, nullptr, 0, false, 0, nullptr) != 0) std::abort();
  c->m_alwaysSelect = int(state.range(0));
  int64_t rows = 0;
  for (auto _ : state) {
    if (sql.OpenResultSet() != 0) state.SkipWithError("open failed");
    int status;
    while ((status = c->FetchNextRecord(nullptr)) == 0) ++rows;
    if (status != 3075) state.SkipWithError("fetch failed");
    sql.CloseResultSet();
  }
  rate(state, rows);
  c->ClearDataModel();
  c->SetDataAccess(nullptr);
  sql.StopQueryLibrary();
}

double best(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

BENCHMARK(BM_Sqlite3CommandLine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)
    ->Repetitions(5)->ComputeStatistics("max", best);
BENCHMARK(BM_BareOdbcLoop)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)
    ->ComputeStatistics("max", best);
BENCHMARK(BM_RecordFetchOverOdbc)->ArgName("AlwaysSelect")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)
    ->Iterations(1)->Repetitions(5)->ComputeStatistics("max", best);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  int count = int(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
