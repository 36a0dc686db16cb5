// The programs themselves over a million orders, unattended (/G) to the
// PDF printer, beside the sqlite3 command-line tool computing the same
// totals:
//
//   BM_Sqlite3Totals   sqlite3 counts and sums the orders by region and
//                      city, by region and in all, four GROUP BY queries
//                      joined by UNION ALL
//   BM_TotalsOnly      kxb over ORDERS.DBF and ksq over the same rows
//                      through ODBC (SQLite, StepAPI=1): the report sorted
//                      on region and city, a count and a sum of the totals
//                      in the city and region footers and the summary, the
//                      record lines suppressed (one page)
//   BM_Listing         the same report with every order printed
//
// Each time is the whole program's, start-up and exit included. The
// counters: ratio (a totals run's median time over sqlite3's), pages and
// pages_per_s (pages of the PDF written), peak_mb (the program's resident
// peak).
//
// The tables are written once per process into a scratch folder: the
// orders in random order of region and city, so that both programs sort.
// KES_BENCH_ROWS sets the number of orders (1000000 by default).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "samples/writers/dbf_writer.h"
#include "tests/support/testsupport.h"

namespace {

using namespace kes;

constexpr const char* kRegions[] = {"North", "South", "East", "West", "Central", "Coast"};
constexpr int kCitiesPerRegion = 12;

int64_t benchRows() {
  const char* v = std::getenv("KES_BENCH_ROWS");
  const long long n = v ? std::atoll(v) : 0;
  return n > 0 ? n : 1000000;
}

// The data, the settings folder and the report scripts of the process.
struct Setup {
  std::string dir, home, table, database;
  int64_t rows = 0;
  double sqliteSeconds = 0;  // sqlite3's median, once measured
};

void need(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "bench_programs: %s\n", what);
    std::abort();
  }
}

void exec(sqlite3* db, const char* sql) { need(sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK, sql); }

// The orders as a dBASE III table and as a SQLite table, the same rows.
void writeOrders(const Setup& s) {
  ixw::DbfLayout layout;
  layout.fields = {{"ORDNO", 'C', 8, 0}, {"REGION", 'C', 8, 0}, {"CITY", 'C', 16, 0},
                   {"ORDDATE", 'D', 8, 0}, {"TOTAL", 'N', 12, 2}};
  ixw::DbfStream dbf(s.table, layout);
  sqlite3* db = nullptr;
  need(sqlite3_open(s.database.c_str(), &db) == SQLITE_OK, "cannot create the database");
  exec(db, "CREATE TABLE orders (ordno CHAR(8), region CHAR(8), city CHAR(16), orddate DATE, total NUMERIC(12,2))");
  exec(db, "BEGIN");
  sqlite3_stmt* insert = nullptr;
  need(sqlite3_prepare_v2(db, "INSERT INTO orders VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr) == SQLITE_OK,
       "insert");
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  char ordno[24], city[24], date[16];
  for (int64_t n = 1; n <= s.rows; ++n) {
    const uint32_t c = next(uint32_t(std::size(kRegions)) * kCitiesPerRegion);
    const char* region = kRegions[c / kCitiesPerRegion];
    std::snprintf(ordno, sizeof ordno, "%08lld", static_cast<long long>(n));
    std::snprintf(city, sizeof city, "%s City %02u", region, c % kCitiesPerRegion);
    const double total = double(next(1000000)) / 100.0;
    const int month = int(1 + next(12)), day = int(1 + next(28));
    dbf.add(ixw::recordBytes(false, {ixw::charValue(ordno, 8), ixw::charValue(region, 8), ixw::charValue(city, 16),
                                     ixw::dateValue(2024, month, day), ixw::numberValue(total, 12, 2)}));
    std::snprintf(date, sizeof date, "2024-%02d-%02d", month, day);
    sqlite3_bind_text(insert, 1, ordno, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, region, -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 3, city, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 4, date, -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(insert, 5, total);
    need(sqlite3_step(insert) == SQLITE_DONE, "insert");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  exec(db, "COMMIT");
  sqlite3_close(db);
  dbf.close();
}

// The report over the orders: the [Report] lines name the data.
void writeScript(const std::string& path, const std::string& reportLines, bool recordLines) {
  std::ofstream out(path);
  out << "[Report]\n" << reportLines << "ReportName=Orders by region and city\n";
  if (!recordLines) out << "[RecordFormat]\nSuppressRecordLines=T\n";
  out << "[PageHeader]\nTextField=\"Orders by region and city\",F,0,0,B\n"
         "[Record]\n"
         "CharField=ORDNO,F,0\nCharField=CITY,F,1.0\nDateField=ORDDATE,F,2.6,0,,0\n"
         "NumField=TOTAL,F,4.4,2,,12,2,0\n"
         "[GroupFooter2]\n"
         "CharField=CITY,F,0.5\n"
         "CalcNum=CityCount,F,3.4,2,,8,0,0,0,TOTAL,2,E,T\n"
         "CalcNum=CitySum,F,5.4,2,,14,2,0,1,TOTAL,2,E,T\n"
         "[GroupFooter1]\n"
         "CharField=REGION,F,0.25,0,B\n"
         "CalcNum=RegionCount,F,3.4,2,B,8,0,0,0,TOTAL,1,E,T\n"
         "CalcNum=RegionSum,F,5.4,2,B,14,2,0,1,TOTAL,1,E,T\n"
         "[Summary]\n"
         "TextField=\"Grand total\",F,0,0,B\n"
         "CalcNum=GrandCount,F,3.4,2,B,8,0,0,0,TOTAL,G,E,T\n"
         "CalcNum=GrandSum,F,5.4,2,B,14,2,0,1,TOTAL,G,E,T\n"
         "[PageFooter]\n"
         "TextField=\"Page\",F,0\nCalcNum=PageNo,F,+0.1,0,,6,0,0,\"PAGENO()\"\n"
         "[Sort]\nSortField1=REGION\nSortOrder1=T\nSortField2=CITY\nSortOrder2=T\n";
}

Setup& setup() {
  static Setup s = [] {
    Setup n;
    n.rows = benchRows();
    n.dir = test::scratchDir("bench_programs");
    n.home = n.dir + "/home";
    need(std::system(("mkdir -p '" + n.home + "'").c_str()) == 0, "cannot make the settings folder");
    n.table = n.dir + "/ORDERS.DBF";
    n.database = n.dir + "/orders.db";
    writeOrders(n);
    const char* driver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
    std::ofstream(n.home + "/odbcinst.ini")
        << "[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver="
        << (access(driver, R_OK) == 0 ? driver : "libsqlite3odbc.so") << "\n";
    std::ofstream(n.home + "/odbc.ini") << "[ODBC Data Sources]\nOrders=SQLite3\n\n[Orders]\nDriver=SQLite3\n"
                                        << "Database=" << n.database << "\nStepAPI=1\n";
    // The PDF printer is the default printer; its port FILE: makes each
    // report print beside its script.
    std::ofstream(n.home + "/win.ini") << "[windows]\ndevice=Kestrin PDF Export,PDF,FILE:\n";
    for (bool records : {false, true}) {
      const std::string name = records ? "listing" : "totals";
      writeScript(n.dir + "/" + name + "_kxb.kss", "MasterTable=" + n.table + "\n", records);
      writeScript(n.dir + "/" + name + "_ksq.kss", "DataSource=Orders\nMasterTable=orders\n", records);
    }
    setenv("KES_HOME", n.home.c_str(), 1);
    setenv("ODBCSYSINI", n.home.c_str(), 1);
    setenv("ODBCINI", (n.home + "/odbc.ini").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return n;
  }();
  return s;
}

// Runs a program to its end: its exit code (-1 when it did not end
// normally), the seconds it took and its resident peak in megabytes.
struct Finished {
  int code = -1;
  double seconds = 0, peakMb = 0;
};

Finished runProgram(const std::vector<std::string>& argv, const std::string& output) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  Finished f;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (std::freopen(output.c_str(), "w", stdout) == nullptr) _exit(127);
    execvp(args[0], args.data());
    _exit(127);
  }
  if (pid < 0) return f;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return f;
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  f.peakMb = double(usage.ru_maxrss) / 1024.0;
  f.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return f;
}

// The pages of a PDF: its page objects ("/Type /Page", not "/Pages").
int64_t pdfPages(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string word = "/Type /Page";
  std::string chunk(1 << 20, '\0'), text;
  int64_t pages = 0;
  while (in) {
    in.read(chunk.data(), std::streamsize(chunk.size()));
    text.append(chunk, 0, size_t(in.gcount()));
    // A word in the last word's length of the text is looked at again
    // with the next chunk, where the character after it is known.
    for (size_t at = text.find(word); at != std::string::npos && at + word.size() < text.size();
         at = text.find(word, at + 1))
      if (text[at + word.size()] != 's') ++pages;
    text.erase(0, text.size() > word.size() ? text.size() - word.size() : 0);
  }
  return pages;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_Sqlite3Totals(benchmark::State& state) {
  Setup& s = setup();
  const std::string totals = "COUNT(*), SUM(total)";
  const std::string query = "SELECT region, city, " + totals + " FROM orders GROUP BY region, city UNION ALL " +
                            "SELECT region, NULL, " + totals + " FROM orders GROUP BY region UNION ALL " +
                            "SELECT NULL, NULL, " + totals + " FROM orders";
  std::vector<double> times;
  for (auto _ : state) {
    const Finished f = runProgram({"sqlite3", s.database, query}, s.dir + "/sqlite3.txt");
    if (f.code != 0) {
      state.SkipWithError("sqlite3 failed");
      break;
    }
    times.push_back(f.seconds);
    state.SetIterationTime(f.seconds);
  }
  s.sqliteSeconds = median(times);
  state.SetItemsProcessed(int64_t(state.iterations()) * s.rows);
}

// One program over one of the two reports: its median time, the pages of
// its PDF and, for the totals, the ratio to sqlite3's median.
void runReport(benchmark::State& state, const std::string& program, const std::string& report) {
  Setup& s = setup();
  const std::string script = s.dir + "/" + report + "_" + program + ".kss";
  const std::string pdf = s.dir + "/" + report + "_" + program + ".pdf";
  std::vector<double> times;
  double peak = 0;
  for (auto _ : state) {
    std::remove(pdf.c_str());
    const Finished f = runProgram({std::string(KES_BINARY_DIR) + "/bin/" + program, "/G", script},
                                  s.dir + "/" + program + ".txt");
    if (f.code != 0) {
      state.SkipWithError((program + " /G " + script + " failed").c_str());
      break;
    }
    times.push_back(f.seconds);
    peak = std::max(peak, f.peakMb);
    state.SetIterationTime(f.seconds);
  }
  const double seconds = median(times);
  const int64_t pages = pdfPages(pdf);
  state.counters["pages"] = double(pages);
  if (seconds > 0) state.counters["pages_per_s"] = double(pages) / seconds;
  if (report == "totals" && s.sqliteSeconds > 0 && seconds > 0) state.counters["ratio"] = seconds / s.sqliteSeconds;
  state.counters["peak_mb"] = peak;
  state.SetItemsProcessed(int64_t(state.iterations()) * s.rows);
}

// sqlite3 first: the programs' ratios are to its median.
const bool registered = [] {
  benchmark::RegisterBenchmark("BM_Sqlite3Totals", BM_Sqlite3Totals)
      ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
  for (const char* program : {"kxb", "ksq"})
    benchmark::RegisterBenchmark((std::string("BM_TotalsOnly/") + program).c_str(),
                                 [program](benchmark::State& st) { runReport(st, program, "totals"); })
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
  for (const char* program : {"kxb", "ksq"})
    benchmark::RegisterBenchmark((std::string("BM_Listing/") + program).c_str(),
                                 [program](benchmark::State& st) { runReport(st, program, "listing"); })
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
  return true;
}();

}  // namespace
