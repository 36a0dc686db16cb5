// Writes the demo's sample data into a folder:
//   dbase3/  CUSTOMER.DBF, ORDERS.DBF + ORDERS.DBT, LINES.DBF, each with
//            its .NTX (CUSTOMER on CUSTNO, ORDERS and LINES on ORDNO)
//   foxpro/  the same tables with ORDERS.FPT and .CDX indexes
//   sample.db  the same data as a SQLite database
// Usage: kes_samples FOLDER [ORDERS]   (3000 orders by default)
//
// With --reports it builds the sample reports over such a folder instead
// (see sample_reports.h):
//   kes_samples --reports SAMPLES OUT [SCRIPTS]
// SCRIPTS is the folder of the report scripts, samples/reports of the
// source tree by default.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "samples/sample_data.h"
#include "samples/sample_reports.h"

namespace {

using namespace kes::samples;

struct Database {
  sqlite3* db = nullptr;
  explicit Database(const std::string& path) {
    std::filesystem::remove(path);
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
      fail("cannot create the database");
  }
  ~Database() { sqlite3_close(db); }
  void fail(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no database"));
  }
  void exec(const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(sql);
  }
};

// One prepared INSERT, its values bound in order.
struct Insert {
  Database& d;
  sqlite3_stmt* s = nullptr;
  int column = 0;
  Insert(Database& database, const char* sql) : d(database) {
    if (sqlite3_prepare_v2(d.db, sql, -1, &s, nullptr) != SQLITE_OK) d.fail(sql);
  }
  ~Insert() { sqlite3_finalize(s); }
  Insert& operator<<(int v) {
    sqlite3_bind_int(s, ++column, v);
    return *this;
  }
  Insert& operator<<(double v) {
    sqlite3_bind_double(s, ++column, v);
    return *this;
  }
  Insert& operator<<(const std::string& v) {
    if (v.empty()) sqlite3_bind_null(s, ++column);
    else sqlite3_bind_text(s, ++column, v.c_str(), int(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  void run() {
    if (sqlite3_step(s) != SQLITE_DONE) d.fail("insert");
    sqlite3_reset(s);
    column = 0;
  }
};

void writeDatabase(const std::string& path, int orders) {
  Database d(path);
  d.exec("CREATE TABLE customer (custno INTEGER PRIMARY KEY, name VARCHAR(30), city VARCHAR(20),"
         " since DATE, credit NUMERIC(10,2), active INTEGER)");
  const std::string key = "CHAR(" + std::to_string(kOrderKeyWidth) + ")";
  d.exec(("CREATE TABLE orders (ordno " + key + " PRIMARY KEY, custno INTEGER REFERENCES customer,"
          " orddate DATE, shipped INTEGER, total NUMERIC(12,2), notes TEXT)").c_str());
  d.exec(("CREATE TABLE lines (ordno " + key + " REFERENCES orders, lineno INTEGER, item VARCHAR(24),"
          " qty INTEGER, price NUMERIC(9,2), PRIMARY KEY (ordno, lineno))").c_str());
  d.exec("BEGIN");
  {
    Insert c(d, "INSERT INTO customer VALUES (?, ?, ?, ?, ?, ?)");
    Insert o(d, "INSERT INTO orders VALUES (?, ?, ?, ?, ?, ?)");
    Insert l(d, "INSERT INTO lines VALUES (?, ?, ?, ?, ?)");
    const int customers = customerCount(orders);
    for (int n = 1; n <= customers; ++n) {
      Customer k = makeCustomer(n);
      (c << k.number << k.name << k.city << isoDate(k.since) << k.credit << int(k.active)).run();
    }
    for (int n = 1; n <= orders; ++n) {
      Order r = makeOrder(n, customers);
      (o << orderKey(n) << r.customer << isoDate(r.date) << int(r.shipped) << r.total << r.notes).run();
      for (const Line& x : r.lines) (l << orderKey(n) << x.lineNo << x.item << x.quantity << x.price).run();
    }
  }
  d.exec("COMMIT");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && argc <= 5 && std::string(argv[1]) == "--reports")
    return kes::samples::buildSampleReports(argv[2], argv[3], argc > 4 ? argv[4] : KES_SAMPLE_SCRIPTS);
  // No other options: anything that starts with '-' (--help included) gets the
  // usage text instead of becoming a folder.
  bool option = false;
  for (int i = 1; i < argc; ++i) option = option || argv[i][0] == '-';
  if (argc < 2 || argc > 3 || option) {
    std::fprintf(stderr, "usage: %s FOLDER [ORDERS]\n       %s --reports SAMPLES OUT [SCRIPTS]\n", argv[0], argv[0]);
    return 2;
  }
  std::string folder = argv[1];
  int orders = argc > 2 ? std::atoi(argv[2]) : 3000;
  if (orders < 1 || orders > 9999999) {
    std::fprintf(stderr, "%s: ORDERS must lie between 1 and 9999999\n", argv[0]);
    return 2;
  }
  try {
    for (const char* set : {"dbase3", "foxpro"}) std::filesystem::create_directories(folder + "/" + set);
    writeXbaseSet(folder + "/dbase3", orders, false);
    writeXbaseSet(folder + "/foxpro", orders, true);
    writeDatabase(folder + "/sample.db", orders);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  std::printf("samples: %d orders written to %s\n", orders, folder.c_str());
  return 0;
}
